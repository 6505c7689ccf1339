/*
 * Creates, removes, moves, copies and measures files and folders while keeping the metadata of
 * PlatformFileMetadata in step. Removing and measuring walk a tree through open folder
 * descriptors, and copying walks it by path; these walks look at an entry without following links
 * before deciding what to do with it. Metadata kept by name is adjusted only after the main
 * operation has succeeded. moveEntry builds on the others: it tries a rename and turns to copyTree
 * followed by removeTree when the two places are on different devices.
 */
#include "Platform/Files/PlatformFileOps.h"

#include "Platform/Files/PlatformFileInfo.h"
#include "Platform/Files/PlatformFileMetadata.h"
#include "Platform/Files/PlatformPaths.h"
#include "Platform/Files/PlatformSafeFileWriter.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace Platform {

namespace {

// Lets unique_ptr close the stream on every way out. closedir also closes the descriptor the
// stream was opened from.
struct DirectoryCloser {
    void operator()(DIR* directory) const { closedir(directory); }
};
using DirectoryHandle = std::unique_ptr<DIR, DirectoryCloser>;

// Owns a descriptor and closes it at the end of the scope; -1 stands for none. Copying is deleted
// because two owners would close the same number twice.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int newFd) : fd(newFd) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

EntryKind kindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return EntryKind::file;
    if (S_ISDIR(mode))
        return EntryKind::directory;
    if (S_ISLNK(mode))
        return EntryKind::symlink;
    return EntryKind::other;
}

// DT_UNKNOWN also ends up as other here; readEntries settles that case with a separate look at the
// entry.
EntryKind kindOf(unsigned char type)
{
    switch (type) {
    case DT_REG: return EntryKind::file;
    case DT_DIR: return EntryKind::directory;
    case DT_LNK: return EntryKind::symlink;
    default: return EntryKind::other;
    }
}

// Opens a folder below parentFd without following a link, so a link swapped in for a
// folder during a walk is refused instead of walked into.
DirectoryHandle openDirectoryAt(int parentFd, const char* name, int& error)
{
    const int fd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    // On success the stream owns fd and it must not be closed separately. On failure fd is still
    // ours, and errno is saved before close can change it.
    DIR* directory = fdopendir(fd);
    if (directory == nullptr) {
        error = errno;
        ::close(fd);
        return nullptr;
    }
    error = 0;
    return DirectoryHandle(directory);
}

// Names and kinds of a folder's entries; side files are included when asked (removing a
// folder must remove them too).
int readEntries(DIR* directory, bool includeSideFiles, std::vector<DirectoryEntry>& entries)
{
    entries.clear();
    const int fd = dirfd(directory);
    for (;;) {
        // readdir returns null both at the end and on failure, and only errno tells them apart. It
        // is cleared before each call, so the null case returns 0 at a normal end.
        errno = 0;
        const dirent* entry = readdir(directory);
        if (entry == nullptr)
            return errno;
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (!includeSideFiles && isMetadataSideFileName(name))
            continue;
        EntryKind kind = kindOf(entry->d_type);
        // Some file systems do not report a kind with the name. If the extra lookup fails too, the
        // entry is still listed, as other.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st;
            if (fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                kind = kindOf(st.st_mode);
        }
        // The name is copied because the next readdir may overwrite the buffer it points into.
        entries.push_back({std::string(name), kind});
    }
}

// Works from the bottom up, since a folder can be removed only when empty. Each level holds one
// descriptor open while its contents are removed.
int removeTreeAt(int parentFd, const char* name)
{
    struct stat st;
    if (fstatat(parentFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (!S_ISDIR(st.st_mode))
        return unlinkat(parentFd, name, 0) == 0 ? 0 : errno;

    int error = 0;
    {
        // The inner scope closes the folder before it is removed itself.
        DirectoryHandle directory = openDirectoryAt(parentFd, name, error);
        if (!directory)
            return error;
        std::vector<DirectoryEntry> entries;
        // The list is complete before the first removal, so deleting does not disturb the reading.
        // Side files are included, or the folder would not become empty.
        if ((error = readEntries(directory.get(), true, entries)) != 0)
            return error;
        for (const auto& entry : entries)
            if ((error = removeTreeAt(dirfd(directory.get()), entry.name.c_str())) != 0 && error != ENOENT)
                return error;
    }
    return unlinkat(parentFd, name, AT_REMOVEDIR) == 0 ? 0 : errno;
}

// Adds to bytes instead of setting it, so the recursion shares one total and the caller must start
// it at 0.
int sizeOfTreeAt(int parentFd, const char* name, std::int64_t& bytes)
{
    struct stat st;
    if (fstatat(parentFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    // st_size is the length of the data, not the disk space used. A file with two hard links in
    // the tree counts twice.
    if (S_ISREG(st.st_mode))
        bytes += st.st_size;
    if (!S_ISDIR(st.st_mode))
        return 0;
    int error = 0;
    DirectoryHandle directory = openDirectoryAt(parentFd, name, error);
    if (!directory)
        return error;
    std::vector<DirectoryEntry> entries;
    if ((error = readEntries(directory.get(), false, entries)) != 0)
        return error;
    for (const auto& entry : entries)
        if ((error = sizeOfTreeAt(dirfd(directory.get()), entry.name.c_str(), bytes)) != 0 && error != ENOENT)
            return error;
    return 0;
}

int copyData(int from, int to)
{
    // copy_file_range lets the file system share or offload the copy; not every pair of file
    // systems supports it, and then plain reads and writes do the job.
    bool fallBack = false;
    for (;;) {
        // Null offsets make the call use and advance both descriptors' own positions. One call
        // copies at most 1 GiB and may copy less, so the loop runs until 0 marks the end.
        const ssize_t copied = copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
        if (copied == 0)
            return 0;
        if (copied < 0) {
            if (errno == EINTR)
                continue;
            // The plain loop below continues from the current positions, so even a refusal after
            // some data was copied repeats and skips nothing.
            if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) {
                fallBack = true;
                break;
            }
            return errno;
        }
    }
    if (fallBack) {
        std::vector<char> buffer(1 << 16);
        for (;;) {
            const ssize_t count = read(from, buffer.data(), buffer.size());
            if (count < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            if (count == 0)
                return 0;
            // write may take less than it is given: if 40000 of 65536 bytes go out, the next round
            // sends the remaining 25536 from offset 40000.
            for (ssize_t done = 0; done < count;) {
                const ssize_t written = write(to, buffer.data() + done, std::size_t(count - done));
                if (written < 0) {
                    if (errno == EINTR)
                        continue;
                    return errno;
                }
                done += written;
            }
        }
    }
    return 0;
}

int setTimes(const std::string& path, const struct stat& source)
{
    // Access time first, then modification time, the order utimensat expects.
    const timespec times[2] = {source.st_atim, source.st_mtim};
    return utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

int copySymbolicLink(const std::string& from, const std::string& to)
{
    std::string target;
    if (const int error = readSymbolicLink(from, target); error != 0)
        return error;
    struct stat existing;
    // symlink cannot replace an existing name, so a file or link there is removed first, together
    // with its side file, which would otherwise attach to the new link. A folder is refused.
    if (lstat(to.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode))
            return EISDIR;
        if (unlink(to.c_str()) != 0)
            return errno;
        removeMetadataSideFile(to);
    }
    return symlink(target.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Copies one entry by its kind and calls itself for a folder's contents. It does not check for
// copying a folder into itself; copyTree does that once at the top.
int copyTreeEntry(const std::string& from, const std::string& to)
{
    struct stat st;
    if (lstat(from.c_str(), &st) != 0)
        return errno;
    if (S_ISLNK(st.st_mode))
        return copySymbolicLink(from, to);
    if (S_ISREG(st.st_mode))
        return copyFile(from, to);
    if (!S_ISDIR(st.st_mode))
        return ENOTSUP; // devices, pipes and sockets are not copied as if they were files

    // Owner-writable while filling it, the source's own bits once it is full.
    if (mkdir(to.c_str(), 0700) != 0) {
        const int error = errno;
        struct stat existing;
        // An existing folder is merged into. lstat makes a link to a folder fail here, so the copy
        // is not written through it.
        if (error != EEXIST || lstat(to.c_str(), &existing) != 0 || !S_ISDIR(existing.st_mode))
            return error;
    }
    std::vector<DirectoryEntry> entries;
    // The listing leaves out side files; copyMetadata recreates the values for each file and
    // folder under its new name.
    if (const int error = listDirectory(from, entries); error != 0)
        return error;
    for (const auto& entry : entries)
        if (const int error = copyTreeEntry(joinPath(from, entry.name), joinPath(to, entry.name)); error != 0)
            return error;
    if (const int error = copyMetadata(from, to); error != 0)
        return error;
    // The mask strips the file type and keeps the permission, set-id and sticky bits: 040755
    // becomes 0755. It waits until the folder is full because the source's bits may forbid
    // writing.
    if (chmod(to.c_str(), st.st_mode & 07777) != 0)
        return errno;
    // Last, because adding entries has changed the folder's modification time.
    return setTimes(to, st);
}

// Whether 'inner' lies in or is 'outer', after resolving links in both; 'inner' need not exist.
bool isInside(const std::string& inner, const std::string& outer)
{
    std::string resolvedOuter;
    std::string resolvedParent;
    if (resolvePath(outer, resolvedOuter) != 0 || resolvePath(getParentPath(inner), resolvedParent) != 0)
        return false;
    // The last name is joined back as written, since only the parent was resolved.
    const std::string resolvedInner = joinPath(resolvedParent, getLastPathComponent(inner));
    return resolvedInner == resolvedOuter || resolvedInner.starts_with(joinPath(resolvedOuter, ""));
}

} // namespace

int createFile(const std::string& path)
{
    // O_EXCL makes the check and the creation one step, and a link at that name also counts as
    // taken. The umask reduces the 0666.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    ::close(fd);
    // A side file left by something that once had this name must not give it codes.
    removeMetadataSideFile(path);
    return 0;
}

int createDirectory(const std::string& path) { return mkdir(path.c_str(), 0777) == 0 ? 0 : errno; }

int createDirectoryPath(const std::string& path)
{
    struct stat st;
    // stat follows links, so a link to a folder serves as a folder on the way.
    if (stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (errno != ENOENT)
        return errno;
    const std::string parent = getParentPath(path);
    // Ends the recursion at a path that is its own parent. For "/a/b/c" with only "/a" present, it
    // climbs to "/a", then makes "/a/b" and "/a/b/c" on the way back.
    if (parent != path)
        if (const int error = createDirectoryPath(parent); error != 0)
            return error;
    const int error = createDirectory(path);
    return error == EEXIST ? 0 : error; // made by someone else meanwhile
}

int removeEntry(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return errno;
    if ((S_ISDIR(st.st_mode) ? rmdir(path.c_str()) : unlink(path.c_str())) != 0)
        return errno;
    // Reached only when the entry is gone, so a failed removal keeps its metadata.
    return removeMetadataSideFile(path);
}

int removeTree(const std::string& path)
{
    if (const int error = removeTreeAt(AT_FDCWD, path.c_str()); error != 0)
        return error;
    // The side file of the top entry lies beside it, outside the tree just removed, so it needs
    // its own step.
    return removeMetadataSideFile(path);
}

int renameEntry(const std::string& from, const std::string& to)
{
    if (rename(from.c_str(), to.c_str()) != 0)
        return errno;
    return moveMetadataSideFile(from, to);
}

int moveEntry(const std::string& from, const std::string& to)
{
    const int error = renameEntry(from, to);
    // Success and other errors end here; only a move between devices goes on to copy.
    if (error != EXDEV)
        return error;

    struct stat source;
    struct stat destination;
    if (lstat(from.c_str(), &source) != 0)
        return errno;
    // destination is filled in only when this is true, so each later use tests destinationExisted
    // first.
    const bool destinationExisted = lstat(to.c_str(), &destination) == 0;
    // The same refusals rename(2) would give on one device.
    if (destinationExisted && S_ISDIR(source.st_mode) != S_ISDIR(destination.st_mode))
        return S_ISDIR(source.st_mode) ? ENOTDIR : EISDIR;
    if (destinationExisted && S_ISDIR(destination.st_mode)) {
        std::vector<DirectoryEntry> entries;
        if (const int listError = listDirectory(to, entries); listError != 0)
            return listError;
        if (!entries.empty())
            return ENOTEMPTY;
    }
    if (const int copyError = copyTree(from, to); copyError != 0) {
        // Clears a partial copy, including one made in a folder that was empty before. A file that
        // already stood at 'to' is not removed.
        if (!destinationExisted || S_ISDIR(destination.st_mode))
            removeTree(to);
        return copyError;
    }
    // The original goes only after the whole copy has succeeded.
    return removeTree(from);
}

int copyFile(const std::string& from, const std::string& to)
{
    const Descriptor source(open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (source.fd < 0)
        return errno;
    struct stat st;
    // Asks the open descriptor, not the path, so the mode and times belong to the very file being
    // read.
    if (fstat(source.fd, &st) != 0)
        return errno;
    if (S_ISDIR(st.st_mode))
        return EISDIR;

    SafeFileWriter writer;
    // The target's old codes and fork are not kept, because copyMetadata sets the source's
    // afterwards.
    int error = writer.open(to, {.keepTypeAndCreator = false, .keepResourceFork = false});
    if (error == 0)
        error = copyData(source.fd, writer.getFileDescriptor());
    // Mode and times are set before commit, so the file appears under its name already complete.
    // The times come after the data, since writing would change them.
    if (error == 0 && fchmod(writer.getFileDescriptor(), st.st_mode & 07777) != 0)
        error = errno;
    if (error == 0) {
        const timespec times[2] = {st.st_atim, st.st_mtim};
        if (futimens(writer.getFileDescriptor(), times) != 0)
            error = errno;
    }
    if (error == 0)
        error = writer.commit();
    // Works by path, so it has to wait until commit has put the new file in place.
    if (error == 0)
        error = copyMetadata(from, writer.getTargetPath());
    return error;
}

int copyTree(const std::string& from, const std::string& to)
{
    struct stat st;
    if (lstat(from.c_str(), &st) != 0)
        return errno;
    if (S_ISDIR(st.st_mode) && isInside(to, from))
        return EINVAL; // the copy would grow with itself
    return copyTreeEntry(from, to);
}

int listDirectory(const std::string& path, std::vector<DirectoryEntry>& entries)
{
    entries.clear();
    DIR* directory = opendir(path.c_str());
    if (directory == nullptr)
        return errno;
    // Takes over the stream at once, so it is closed however readEntries ends.
    const DirectoryHandle handle(directory);
    return readEntries(directory, false, entries);
}

int getTreeSize(const std::string& path, std::int64_t& bytes)
{
    // Starts the total that sizeOfTreeAt adds to; after an error it holds what was counted so far.
    bytes = 0;
    return sizeOfTreeAt(AT_FDCWD, path.c_str(), bytes);
}

} // namespace Platform
