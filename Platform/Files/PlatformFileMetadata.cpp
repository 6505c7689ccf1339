/*
 * Stores, reads, copies and removes a file's type and creator codes and its resource fork as named
 * byte values. The public functions turn codes and forks into bytes and hand them to readValue,
 * writeValue and removeValue, which choose between an extended attribute and a side file. A side
 * file is changed by reading its records into a list, editing the list and writing it back whole
 * through SafeFileWriter. The storage mode is the one piece of state the functions share.
 */
#include "Platform/Files/PlatformFileMetadata.h"

#include "Platform/Files/PlatformFileReading.h"
#include "Platform/Files/PlatformPaths.h"
#include "Platform/Files/PlatformSafeFileWriter.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <utility>

namespace Platform {

namespace {

// Linux lets ordinary programs set attributes only under "user.". The same full names label the
// records in a side file, so changing one would orphan values in both places.
constexpr const char* kTypeCreatorAttribute = "user.zephra.typecreator";
constexpr const char* kResourceForkAttribute = "user.zephra.resourcefork";
constexpr std::string_view kSideFilePrefix = ".zattrs.";
// Four plain characters with no terminating zero, so it is compared with memcmp and a length of 4,
// never as a C string.
constexpr char kSideFileMagic[4] = {'Z', 'X', 'A', '1'};

// Relaxed reads are enough: the mode stands alone and no other data is published through it.
std::atomic<MetadataStorage> storage{MetadataStorage::automatic};

using Bytes = std::vector<std::uint8_t>;
using AttributeList = std::vector<std::pair<std::string, Bytes>>;

bool usesExtendedAttributes() { return storage.load(std::memory_order_relaxed) == MetadataStorage::automatic; }

bool isUnsupported(int error) { return error == ENOTSUP || error == EOPNOTSUPP; }

// The attribute cannot be kept in this file system's attribute area, but a side file can hold it.
bool shouldUseSideFile(int error) { return isUnsupported(error) || error == E2BIG || error == ENOSPC || error == ERANGE; }

// Sets error only on failure. The side-file paths need this check because a missing side file
// counts as an empty list, which would make a missing file look like one without metadata.
bool pathExists(const std::string& path, int& error)
{
    struct stat st;
    if (stat(path.c_str(), &st) == 0)
        return true;
    error = errno;
    return false;
}

// 0 and the value, ENODATA when absent, or another errno.
int readExtendedAttribute(const std::string& path, const char* name, Bytes& value)
{
    for (;;) {
        // A null buffer of size 0 asks only for the length. If that says 8 and the value grows to
        // 12 before the second call, getxattr fails with ERANGE and the loop starts over.
        const ssize_t size = getxattr(path.c_str(), name, nullptr, 0);
        if (size < 0)
            return errno;
        value.resize(std::size_t(size));
        const ssize_t read = getxattr(path.c_str(), name, value.data(), value.size());
        if (read >= 0) {
            // The value may also have shrunk between the calls, so the buffer is cut to the length
            // really read.
            value.resize(std::size_t(read));
            return 0;
        }
        if (errno != ERANGE) // grown between the two calls: ask again
            return errno;
    }
}

// ------------------------------------------------------------------ side files

void appendBigEndian(Bytes& out, std::uint64_t value, int width)
{
    // Highest byte first: 0x1234 with width 2 shifts by 8 and appends 0x12, then shifts by 0 and
    // appends 0x34. Bits above the width are dropped.
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(value >> shift));
}

std::uint64_t readBigEndian(const std::uint8_t* bytes, int width)
{
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

// A side file holds a type and creator and at most a resource fork, which
// cannot pass 16 MB: anything larger, or anything but a regular file (a named
// pipe or a link to a device put in its place), is refused before it is read.
constexpr std::int64_t kMostSideFileBytes = (std::int64_t(16) << 20) + 4096;

int readWholeFile(const std::string& path, Bytes& contents)
{
    // The limit comes to 16,781,312 bytes. With both values stored, everything but the fork takes
    // 79 bytes: 4 of magic, 41 for the codes' record and 34 for the fork's name and lengths, so
    // the extra 4096 is ample.
    return readWholeRegularFile(path, kMostSideFileBytes, contents, nullptr, "a side file");
}

// A missing side file is an empty list; a damaged one is EBADMSG rather than a guess.
int readSideFile(const std::string& path, AttributeList& attributes)
{
    attributes.clear();
    Bytes contents;
    const int error = readWholeFile(getMetadataSideFilePath(path), contents);
    if (error == ENOENT)
        return 0;
    if (error != 0)
        return error;
    if (contents.size() < 4 || std::memcmp(contents.data(), kSideFileMagic, 4) != 0)
        return EBADMSG;
    std::size_t at = 4;
    while (at < contents.size()) {
        if (contents.size() - at < 2)
            return EBADMSG;
        const std::size_t nameLength = std::size_t(readBigEndian(&contents[at], 2));
        at += 2;
        // The 8 covers the value length that follows the name, so the read of that length below
        // stays in bounds too. nameLength is at most 65535, so the sum cannot overflow.
        if (contents.size() - at < nameLength + 8)
            return EBADMSG;
        std::string name(reinterpret_cast<const char*>(&contents[at]), nameLength);
        at += nameLength;
        const std::uint64_t valueLength = readBigEndian(&contents[at], 8);
        at += 8;
        // Compared with what remains instead of added to the position, so a huge length from a
        // damaged file cannot wrap round and pass.
        if (contents.size() - at < valueLength)
            return EBADMSG;
        attributes.emplace_back(std::move(name), Bytes(contents.begin() + std::ptrdiff_t(at),
                                                       contents.begin() + std::ptrdiff_t(at + valueLength)));
        at += std::size_t(valueLength);
    }
    return 0;
}

int writeSideFile(const std::string& path, const AttributeList& attributes)
{
    const std::string sidePath = getMetadataSideFilePath(path);
    // A file without stored values has no side file at all; one that is already missing counts as
    // removed.
    if (attributes.empty())
        return (unlink(sidePath.c_str()) == 0 || errno == ENOENT) ? 0 : errno;

    // A side file holding only the codes is 45 bytes: magic 4, name length 2, name 23, value
    // length 8, value 8.
    Bytes contents(kSideFileMagic, kSideFileMagic + 4);
    for (const auto& [name, value] : attributes) {
        appendBigEndian(contents, name.size(), 2);
        contents.insert(contents.end(), name.begin(), name.end());
        appendBigEndian(contents, value.size(), 8);
        contents.insert(contents.end(), value.begin(), value.end());
    }
    SafeFileWriter writer;
    // The side file is itself metadata and has no codes or fork of its own to carry over. Each
    // later step runs only if the one before succeeded, so the first error is the one returned.
    int error = writer.open(sidePath, {.keepTypeAndCreator = false, .keepResourceFork = false});
    if (error == 0)
        error = writer.write(contents.data(), contents.size());
    if (error == 0)
        error = writer.commit();
    return error;
}

// Gives end() when the name is absent. The iterator is mutable because callers overwrite, move out
// or erase the record it points to.
AttributeList::iterator find(AttributeList& attributes, const char* name)
{
    auto it = attributes.begin();
    while (it != attributes.end() && it->first != name)
        ++it;
    return it;
}

// Takes the value out of the side file, when there is one that holds it.
int removeFromSideFile(const std::string& path, const char* name)
{
    struct stat st;
    if (lstat(getMetadataSideFilePath(path).c_str(), &st) != 0)
        return 0;
    AttributeList attributes;
    if (const int error = readSideFile(path, attributes); error != 0)
        return error;
    const auto it = find(attributes, name);
    if (it == attributes.end())
        return 0;
    // Erasing the last record leaves an empty list, for which writeSideFile deletes the file.
    attributes.erase(it);
    return writeSideFile(path, attributes);
}

// ------------------------------------------------------------------ one named value

int readValue(const std::string& path, const char* name, Bytes& value, bool& found)
{
    // Both results are reset first, so a value left from an earlier call cannot pass for this
    // file's.
    found = false;
    value.clear();
    if (usesExtendedAttributes()) {
        const int error = readExtendedAttribute(path, name, value);
        if (error == 0) {
            found = true;
            return 0;
        }
        // No such attribute, or no attribute support, means the value may still be in the side
        // file. Other errors, such as ENOENT for a missing file, end the search.
        if (error != ENODATA && !isUnsupported(error))
            return error;
    } else if (int error = 0; !pathExists(path, error)) {
        return error;
    }
    AttributeList attributes;
    if (const int error = readSideFile(path, attributes); error != 0)
        return error;
    if (const auto it = find(attributes, name); it != attributes.end()) {
        value = std::move(it->second);
        found = true;
    }
    return 0;
}

int writeValue(const std::string& path, const char* name, const Bytes& value)
{
    if (usesExtendedAttributes()) {
        // Once the attribute holds the value, a copy in the side file is out of date and is
        // dropped. Left there, it would reappear as soon as reads used side files only.
        if (setxattr(path.c_str(), name, value.data(), value.size(), 0) == 0)
            return removeFromSideFile(path, name);
        const int error = errno;
        if (!shouldUseSideFile(error))
            return error;
        // An older, smaller value may still sit in the attribute and would be read first.
        removexattr(path.c_str(), name);
    } else if (int error = 0; !pathExists(path, error)) {
        return error;
    }
    AttributeList attributes;
    // A damaged side file stops the write here, so it is not overwritten and its other values are
    // not lost.
    if (const int error = readSideFile(path, attributes); error != 0)
        return error;
    // Replacing in place keeps one record per name and leaves the other value as it was.
    if (const auto it = find(attributes, name); it != attributes.end())
        it->second = value;
    else
        attributes.emplace_back(name, value);
    return writeSideFile(path, attributes);
}

int removeValue(const std::string& path, const char* name)
{
    if (usesExtendedAttributes()) {
        // A value that is not there is no error. The side file is cleared afterwards as well,
        // since the value may be in either place.
        if (removexattr(path.c_str(), name) != 0 && errno != ENODATA && !isUnsupported(errno))
            return errno;
    } else if (int error = 0; !pathExists(path, error)) {
        return error;
    }
    return removeFromSideFile(path, name);
}

int copyValue(const std::string& from, const std::string& to, const char* name)
{
    Bytes value;
    bool found = false;
    if (const int error = readValue(from, name, value, found); error != 0)
        return error;
    // Finding nothing at the source is also copied: the destination loses its own value.
    return found ? writeValue(to, name, value) : removeValue(to, name);
}

} // namespace

// Affects later calls only and moves nothing already stored. Under sideFilesOnly a value held just
// in an attribute reads as absent.
void setMetadataStorage(MetadataStorage newStorage) { storage.store(newStorage); }

MetadataStorage getMetadataStorage() { return storage.load(); }

int getTypeAndCreator(const std::string& path, TypeAndCreator& codes)
{
    codes = TypeAndCreator();
    Bytes value;
    bool found = false;
    if (const int error = readValue(path, kTypeCreatorAttribute, value, found); error != 0)
        return error;
    if (!found)
        return 0;
    // Two codes of four bytes each; any other length is reported as damage and the codes stay
    // blank. The bytes 54 45 58 54 in front give the type 0x54455854, 'TEXT'.
    if (value.size() != 8)
        return EBADMSG;
    codes.type = std::uint32_t(readBigEndian(value.data(), 4));
    codes.creator = std::uint32_t(readBigEndian(value.data() + 4, 4));
    return 0;
}

int setTypeAndCreator(const std::string& path, const TypeAndCreator& codes)
{
    // A file with nothing stored reads as two blanks anyway. If just one code is blank, the pair
    // is stored in full.
    if (codes == TypeAndCreator())
        return removeValue(path, kTypeCreatorAttribute);
    Bytes value;
    appendBigEndian(value, codes.type, 4);
    appendBigEndian(value, codes.creator, 4);
    return writeValue(path, kTypeCreatorAttribute, value);
}

int readResourceFork(const std::string& path, std::vector<std::uint8_t>& fork)
{
    bool found = false;
    // found can be dropped because readValue leaves the fork empty when there is none.
    return readValue(path, kResourceForkAttribute, fork, found);
}

int writeResourceFork(const std::string& path, const std::vector<std::uint8_t>& fork)
{
    if (fork.empty())
        return removeValue(path, kResourceForkAttribute);
    return writeValue(path, kResourceForkAttribute, fork);
}

int removeResourceFork(const std::string& path) { return removeValue(path, kResourceForkAttribute); }

int copyMetadata(const std::string& from, const std::string& to)
{
    // The codes go first, so a failure on the fork leaves the destination with the new codes
    // already set.
    if (const int error = copyValue(from, to, kTypeCreatorAttribute); error != 0)
        return error;
    return copyValue(from, to, kResourceForkAttribute);
}

int moveMetadataSideFile(const std::string& from, const std::string& to)
{
    const std::string fromSide = getMetadataSideFilePath(from);
    const std::string toSide = getMetadataSideFilePath(to);
    struct stat st;
    // Attributes travel with the file itself; only the side file is tied to a name. rename also
    // replaces a stale side file at the new name.
    if (lstat(fromSide.c_str(), &st) == 0)
        return rename(fromSide.c_str(), toSide.c_str()) == 0 ? 0 : errno;
    return (unlink(toSide.c_str()) == 0 || errno == ENOENT) ? 0 : errno;
}

int removeMetadataSideFile(const std::string& path)
{
    return (unlink(getMetadataSideFilePath(path).c_str()) == 0 || errno == ENOENT) ? 0 : errno;
}

int keepMetadataOnReplace(const std::string& target, int replacementDescriptor, bool includeResourceFork)
{
    if (!usesExtendedAttributes())
        return 0;
    const char* names[] = {kTypeCreatorAttribute, includeResourceFork ? kResourceForkAttribute : nullptr};
    for (const char* name : names) {
        if (name == nullptr)
            continue;
        Bytes value;
        // Read by path but written through the descriptor, because the replacement does not have
        // the target's name yet.
        const int error = readExtendedAttribute(target, name, value);
        if (error == ENODATA || isUnsupported(error))
            continue;
        if (error != 0)
            return error;
        if (fsetxattr(replacementDescriptor, name, value.data(), value.size(), 0) != 0)
            return errno;
    }
    return 0;
}

std::string getMetadataSideFilePath(std::string_view path)
{
    // For "report.txt" the name becomes ".zattrs.report.txt", in the same folder.
    std::string name(kSideFilePrefix);
    name += getLastPathComponent(path);
    return joinPath(getParentPath(path), name);
}

bool isMetadataSideFileName(std::string_view name) { return name.starts_with(kSideFilePrefix); }

} // namespace Platform
