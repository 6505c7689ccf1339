// KTFileArchive, its paths and its files: opening with full validation of the
// records, the open form's in-place updates and the packed deployment.
#include "KTFoundation/Files/KTFileArchive.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Runtime/KTByteOrder.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTLock.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTDate.h"
#include "Platform/Values/PlatformLocalTime.h"

#include <climits>
#include <cstring>
#include <ctime>

// Keeps a tree of folders and files inside one archive file and presents it through path and
// stream objects. Opening reads the header and the records into a vector of entries and validates
// them; from then on an entry is known by its 1-based number, with 0 for the root, which has no
// record. A path holds either text still to be looked up or an entry number, and shares the
// archive's state and its recursive lock. A read stream draws on the path's entry, while a write
// stream gathers bytes in memory and puts them in the archive when it is closed. Appending writes
// the record and data first, then the count in the header, and moves the end offset last, so a
// step that fails can be undone by dropping the last entry.
KT_IMPLEMENT_CLASS(KTFileArchive, KTObject)
KT_IMPLEMENT_CLASS(KTFileArchiveFilePath, KTFilePath)
KT_IMPLEMENT_CLASS(KTFileArchiveFile, KTFile)

namespace {

// The top bit of an entry's size marks a folder. A packed folder with 3 children is stored as
// 0x8000000000000003; in the open form the low bits stay 0.
constexpr int64_t kDirectoryBit = INT64_MIN; // 0x8000000000000000
// Positions go through KTFile's 32-bit offsets.
constexpr int64_t kLargestArchive = INT32_MAX;

[[noreturn]] void raiseArchive(const char* name, const char* reason)
{
    // The reason goes through "%s" so that a percent sign in it is not taken as a format.
    KTException::raiseFormat(KTString::createWithCString(name), "%s", reason);
}
[[noreturn]] void raiseUnsupported(const char* reason) { raiseArchive("KTFileArchiveFormatNotSupportedException", reason); }
[[noreturn]] void raiseCorrupted(const char* reason) { raiseArchive("KTFileArchiveIsCorruptedException", reason); }
[[noreturn]] void raiseCannotWrite(const char* reason) { raiseArchive("KTFileArchiveCannotWriteArchiveException", reason); }

// Moves the file's position, so a caller sharing the file must hold the archive's lock and restore
// the position if others depend on it. A short read counts as failure.
bool readAt(KTFile* file, int64_t offset, void* bytes, int length)
{
    file->seekToFileOffset64(offset);
    int count = length;
    return file->readBytes(bytes, &count) && count == length;
}

bool writeAt(KTFile* file, int64_t offset, const void* bytes, int length)
{
    // Checked before seeking, so no byte lands past the limit. With offset 2147483000 and length
    // 700 the end would be 2147483700, above 2147483647, and nothing is written.
    if (offset + length > kLargestArchive)
        return false;
    file->seekToFileOffset64(offset);
    return file->writeBytes(bytes, length);
}

// Entry times are local wall-clock seconds, not UTC: the zone's offset is added to the Unix time.
// At Unix time 1000 in a zone one hour ahead, the result is 4600.
int64_t wallClockNow()
{
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    return int64_t(now) + int64_t(local.tm_gmtoff);
}

// Number 0 is the root and has no record, so callers handle it first. The reference points into
// the vector and is invalid once appendEntry has grown it; fetch it again after an append.
_FILE_ARCHIVE_DESCRIPTION& entryAt(_FILE_ARCHIVE_PRIVATE* fileArchive, uint32_t fileNumber)
{
    KTAssert(fileNumber > 0 && fileNumber <= uint32_t(fileArchive->_header._countOfEntries));
    return fileArchive->entries[fileNumber - 1];
}

bool isFile(_FILE_ARCHIVE_PRIVATE* fileArchive, uint32_t fileNumber)
{
    return fileNumber > 0 && fileNumber <= fileArchive->entries.size() && fileArchive->entries[fileNumber - 1].isFile();
}

// The root counts as a folder without an entry behind it. A number past the table gives false,
// which lets validateTable use this on parents it has not checked yet.
bool isDirectoryNumber(_FILE_ARCHIVE_PRIVATE* fileArchive, uint32_t fileNumber)
{
    return fileNumber == 0 || (fileNumber <= fileArchive->entries.size() && fileArchive->entries[fileNumber - 1].isDirectory());
}

// Layout, big-endian: length at 0, size at 8, storedLength at 16, wordA at 24, wordB at 28, parent
// at 32, up to 256 UTF-16 units of name at 36, time at 548, 556 bytes in total. It must match the
// offsets readHeaderAndTable uses.
void encodeRecord(const _FILE_ARCHIVE_DESCRIPTION& e, unsigned char* out)
{
    // Clearing first supplies the zero that ends a name shorter than 256 units, and keeps stack
    // bytes out of the file at 4 to 7, which no field fills.
    std::memset(out, 0, KTFileArchiveRecordLength);
    KTWriteBigEndian<uint32_t>(out, KTFileArchiveRecordLength);
    KTWriteBigEndian<int64_t>(out + 8, e.size);
    KTWriteBigEndian<int64_t>(out + 16, e.storedLength);
    KTWriteBigEndian<uint32_t>(out + 24, e.wordA);
    KTWriteBigEndian<uint32_t>(out + 28, e.wordB);
    KTWriteBigEndian<uint32_t>(out + 32, e.parent);
    // A longer name would be cut here without notice, so the code that creates entries refuses it
    // beforehand.
    const int length = e.name ? std::min(e.name->getLength(), KTFileArchiveNameLength) : 0;
    for (int i = 0; i < length; ++i)
        KTWriteBigEndian<uint16_t>(out + 36 + 2 * i, e.name->getCharacterAtIndex(i));
    KTWriteBigEndian<int64_t>(out + 548, e.modificationTime);
}

// Writes the record with the time set to now; the data follows the record.
// Records are always written at their shortest length; what a longer record
// held beyond it becomes data room, so the next record stays where it was.
bool writeRecord(_FILE_ARCHIVE_PRIVATE* fileArchive, _FILE_ARCHIVE_DESCRIPTION& e)
{
    e.modificationTime = wallClockNow();
    // With recordLength 600 and storedLength 100 the entry spans 700 bytes; it becomes 556 plus
    // 144, still 700. Without this the next record would be looked for 44 bytes too early.
    if (e.recordLength > uint32_t(KTFileArchiveRecordLength))
        e.storedLength += int64_t(e.recordLength) - KTFileArchiveRecordLength;
    e.recordLength = KTFileArchiveRecordLength;
    unsigned char record[KTFileArchiveRecordLength];
    encodeRecord(e, record);
    if (!writeAt(fileArchive->file, e.recordOffset, record, KTFileArchiveRecordLength))
        return false;
    e.dataOffset = e.recordOffset + KTFileArchiveRecordLength;
    return true;
}

// The count sits at offset 16 of the header. Reading stops after that many records, so for an
// appended entry this small write is what admits it to the archive.
bool writeCount(_FILE_ARCHIVE_PRIVATE* fileArchive, int32_t count)
{
    unsigned char bytes[4];
    KTWriteBigEndian<int32_t>(bytes, count);
    return writeAt(fileArchive->file, 16, bytes, 4);
}

// Marks an entry free on disk (its size becomes 0) and in memory.
bool freeEntry(_FILE_ARCHIVE_PRIVATE* fileArchive, _FILE_ARCHIVE_DESCRIPTION& e)
{
    // Touches just the size field at record offset 8. The storedLength stays, so a reader still
    // steps over the room and a later rewrite can reuse it. Memory follows only after the disk
    // write succeeded.
    const unsigned char zeros[8] = {};
    if (!writeAt(fileArchive->file, e.recordOffset + 8, zeros, 8))
        return false;
    e.size = 0;
    return true;
}

// Appends a cleared entry at the end offset; its number is the new count.
uint32_t appendEntry(_FILE_ARCHIVE_PRIVATE* fileArchive)
{
    _FILE_ARCHIVE_DESCRIPTION e;
    e.recordOffset = fileArchive->endOffset;
    // Growing the vector may move the entries, so references taken earlier are dead after this.
    // The end offset is left alone here: the caller advances it once everything is on disk, which
    // makes dropLastEntry a complete undo in memory.
    fileArchive->entries.push_back(e);
    fileArchive->_header._countOfEntries = int32_t(fileArchive->entries.size());
    return uint32_t(fileArchive->entries.size());
}

// Undoes appendEntry after a failed write. The entry owns a reference to its name, which has to be
// released before the entry goes.
void dropLastEntry(_FILE_ARCHIVE_PRIVATE* fileArchive)
{
    KTReleaseAndClear(fileArchive->entries.back().name);
    fileArchive->entries.pop_back();
    fileArchive->_header._countOfEntries = int32_t(fileArchive->entries.size());
}

// Null and empty names are refused. A slash would be split as a path separator, and a zero unit
// would end the name early when the record is read back.
bool isPlainName(KTString* name)
{
    const int length = name ? name->getLength() : 0;
    if (length == 0 || name->isEqualToCString(".") || name->isEqualToCString(".."))
        return false;
    for (int i = 0; i < length; ++i) {
        const unsigned short c = name->getCharacterAtIndex(i);
        if (c == '/' || c == 0)
            return false;
    }
    return true;
}

// The live child of parent with the name, or 0.
uint32_t findChild(_FILE_ARCHIVE_PRIVATE* fileArchive, uint32_t parent, KTString* name)
{
    // Linear search in record order; where two live entries share parent and name, the lower
    // number wins. Free entries still carry their old name and parent, hence the isLive test.
    for (size_t i = 0; i < fileArchive->entries.size(); ++i) {
        const _FILE_ARCHIVE_DESCRIPTION& e = fileArchive->entries[i];
        if (e.isLive() && e.parent == parent && e.name && e.name->isEqualTo(name))
            return uint32_t(i + 1);
    }
    return 0;
}

// Empty components vanish: "/a//b/" gives "a" and "b", and "/" gives an empty list, which callers
// take as the root. "." and ".." are ordinary names here and are not resolved.
KTList* splitPosixPath(KTString* posixPath)
{
    KTList* components = KTNewObject<KTList>();
    components->autorelease();
    const int length = posixPath->getLength();
    int start = 0;
    // Runs one step past the last character so that a final component without a trailing slash is
    // collected too.
    for (int i = 0; i <= length; ++i) {
        if (i < length && posixPath->getCharacterAtIndex(i) != '/')
            continue;
        if (i > start)
            components->addObject(posixPath->getSubstringWithRange(KTRange{start, i - start}));
        start = i + 1;
    }
    return components;
}

} // namespace

//==============================================================================
// Entry queries

int64_t KTFileArchiveGetDate(_FILE_ARCHIVE_PRIVATE* fileArchive, uint32_t fileNumber)
{
    // The root has no stored time, so -1 stands for "none"; getModificationDate turns that into
    // null.
    return fileNumber == 0 ? -1 : entryAt(fileArchive, fileNumber).modificationTime;
}

KTString* KTFileArchiveGetName(_FILE_ARCHIVE_PRIVATE* fileArchive, uint32_t fileNumber)
{
    if (fileNumber == 0)
        return KTString::getEmptyString();
    KTString* name = entryAt(fileArchive, fileNumber).name;
    return name ? name : KTString::getEmptyString();
}

KTString* KTFileArchiveGetType(_FILE_ARCHIVE_PRIVATE* fileArchive, uint32_t fileNumber)
{
    if (fileNumber == 0)
        return KTString::getEmptyString();
    KTString* extension = KTFileArchiveGetName(fileArchive, fileNumber)->getFileExtension();
    return extension ? extension : KTString::getEmptyString();
}

int64_t KTFileArchiveGetFileSize(_FILE_ARCHIVE_PRIVATE* fileArchive, uint32_t fileNumber)
{
    if (fileNumber == 0)
        return 0;
    // A folder's size field holds the folder bit and must not reach callers as a length, so
    // folders report 0.
    const _FILE_ARCHIVE_DESCRIPTION& e = entryAt(fileArchive, fileNumber);
    return e.isFile() ? e.size : 0;
}

KTString* KTFileArchiveGetPosixPath(_FILE_ARCHIVE_PRIVATE* fileArchive, uint32_t fileNumber)
{
    if (fileNumber == 0)
        return KTSTR("/");
    KTList* names = KTNewObject<KTList>();
    names->autorelease();
    // Parents were checked to be acyclic when the archive opened.
    for (uint32_t n = fileNumber; n != 0; n = entryAt(fileArchive, n).parent)
        names->insertObjectAtIndex(KTFileArchiveGetName(fileArchive, n), 0);
    // The empty name in front produces the leading slash when joined: "", "a", "b" become "/a/b".
    names->insertObjectAtIndex(KTString::getEmptyString(), 0);
    return KTString::createWithComponentsJoinedByString(names, KTSTR("/"));
}

//==============================================================================
// KTFileArchive

KTFileArchive::KTFileArchive() : _private(new _FILE_ARCHIVE_PRIVATE) { _private->archive = this; }

// The entries outlive close and releaseObjects and go here, together with the state. Paths retain
// the archive, so their pointer to the state stays valid until then.
KTFileArchive::~KTFileArchive()
{
    clearEntries();
    delete _private;
}

void KTFileArchive::initObject()
{
    KTObject::initObject();
    // Recursive: path operations made under the lock resolve further paths.
    _private->lock = KTNewObject<KTRecursiveLock>();
}

void KTFileArchive::releaseObjects()
{
    // Closes the file if close was not called before. The state's file pointer is an unretained
    // alias of _file, so both are cleared together wherever the file goes away.
    if (_file) {
        _file->close();
        KTReleaseAndClear(_file);
        _private->file = nullptr;
    }
    KTReleaseAndClear(_private->lock);
    KTObject::releaseObjects();
}

void KTFileArchive::clearEntries()
{
    for (_FILE_ARCHIVE_DESCRIPTION& e : _private->entries)
        KTReleaseAndClear(e.name);
    _private->entries.clear();
    _private->_header._countOfEntries = 0;
}

KTFileArchive* KTFileArchive::createForReadingAtPath(KTFilePath* path)
{
    KTFileArchive* archive = KTNewObject<KTFileArchive>();
    // Autoreleased before the init runs, so an archive whose opening raises is still reclaimed.
    // The caller sees null for every kind of failure and loses the reason; use
    // initForReadingAtPath to get the exception.
    archive->autorelease();
    KTException* failure = KTCatchException([&] { archive->initForReadingAtPath(path); });
    return failure ? nullptr : archive;
}

void KTFileArchive::initForReadingAtPath(KTFilePath* path)
{
    KTAssert(_file == 0);
    // A null path and a file that cannot be opened end in the same exception.
    KTFile* file = path ? path->getFileForReading() : nullptr;
    if (!file)
        raiseArchive("KTFileArchiveCannotOpenArchiveException", "Cannot open archive.");
    initForReadingWithFileOfSize(file, path->getFileSize64());
}

// The given size, not the file's own idea of it, bounds the count, the positions and the data
// ranges checked while reading. On failure the passed file is closed as well, then the exception
// goes on to the caller.
void KTFileArchive::initForReadingWithFileOfSize(KTFile* file, int64_t size)
{
    KTAssert(_file == 0);
    KTAssert(file);
    KTAssign(_file, file);
    _private->file = file;
    _private->readOnly = true;
    _private->endOffset = size;
    KTException* failure = KTCatchException([&] { readHeaderAndTable(); });
    if (failure) {
        _file->close();
        KTReleaseAndClear(_file);
        _private->file = nullptr;
        clearEntries();
        failure->raise();
    }
}

void KTFileArchive::initForWritingAtPath(KTFilePath* filePath)
{
    KTAssert(_file == 0);
    KTAssert(filePath);
    KTAssert(filePath->isDirectory() == false);
    // A missing file and an empty one are both treated as a new archive.
    int64_t size = filePath->isFile() ? filePath->getFileSize64() : 0;
    if (size < 1) {
        // A new archive is its header, made whole before any entry is added.
        KTFile* header = filePath->getFileForWriting();
        if (!header)
            raiseArchive("KTFileArchiveCannotOpenArchiveException", "Cannot create archive.");
        // The bytes not named are zero: no entries, and a table flag of 0, which means the open
        // form that can be changed in place.
        unsigned char bytes[KTFileArchiveHeaderLength] = {'K', 'T', 'F', 'A'};
        KTWriteBigEndian<int32_t>(bytes + 4, KTFileArchiveHeaderLength);
        const bool written = header->writeBytes(bytes, KTFileArchiveHeaderLength);
        // The close comes first in the test so that the file is closed even when the write failed.
        if (!header->close() || !written)
            raiseCannotWrite("Cannot write archive header.");
        size = KTFileArchiveHeaderLength;
    }
    // The appending stream keeps the existing contents; the same stream is then used for reading
    // the table and for writes at arbitrary offsets.
    KTFile* file = KTFile::createForAppendingAtPath(filePath);
    if (!file)
        raiseArchive("KTFileArchiveCannotOpenArchiveException", "Cannot open archive.");
    file->seekToFileOffset(0);
    KTAssign(_file, file);
    _private->file = file;
    _private->endOffset = size;
    KTException* failure = KTCatchException([&] { readHeaderAndTable(); });
    if (failure) {
        _file->close();
        KTReleaseAndClear(_file);
        _private->file = nullptr;
        clearEntries();
        failure->raise();
    }
    // Packed archives have no room between records to update in place, so opening one for writing
    // still yields a read-only archive.
    _private->readOnly = _private->_header.tableFlag != 0;
}

void KTFileArchive::readHeaderAndTable()
{
    clearEntries();
    _FILE_ARCHIVE_PRIVATE* p = _private;
    // Comes before the first seek, because positions beyond 32 bits could not be carried by the
    // file operations.
    if (p->endOffset > kLargestArchive)
        raiseUnsupported("Archives beyond 2 GiB are not supported.");
    unsigned char header[KTFileArchiveHeaderLength];
    if (!readAt(_file, 0, header, KTFileArchiveHeaderLength) || std::memcmp(header, "KTFA", 4) != 0)
        raiseUnsupported("Not a file archive.");
    p->_header.headerLength = KTReadBigEndian<int32_t>(header + 4);
    p->_header.reserved = KTReadBigEndian<int32_t>(header + 8);
    p->_header.tableFlag = KTReadBigEndian<int32_t>(header + 12);
    const int32_t count = KTReadBigEndian<int32_t>(header + 16);
    // A longer header is accepted and its extra bytes are skipped, since the records start at
    // headerLength rather than at a fixed offset.
    if (p->_header.headerLength < KTFileArchiveHeaderLength)
        raiseUnsupported("Archive header too short.");
    // Every record takes 556 bytes of the file: a count that cannot fit is
    // refused before anything is allocated for it.
    if (count < 0 || p->_header.headerLength + int64_t(count) * KTFileArchiveRecordLength > p->endOffset)
        raiseUnsupported("Archive entry count does not fit the file.");
    if (p->_header.tableFlag != 0)
        p->readOnly = true;

    // Safe from huge allocations because of the test above: a count of 1000, for instance, has
    // already required 556000 bytes of file behind the header.
    p->entries.reserve(size_t(count));
    int64_t position = p->_header.headerLength;
    for (int32_t i = 0; i < count; ++i) {
        if (position > p->endOffset)
            raiseUnsupported("Archive record beyond the end of the file.");
        unsigned char record[KTFileArchiveRecordLength];
        if (!readAt(_file, position, record, KTFileArchiveRecordLength))
            raiseCorrupted("Archive record cut short.");
        _FILE_ARCHIVE_DESCRIPTION e;
        e.recordLength = KTReadBigEndian<uint32_t>(record);
        e.size = KTReadBigEndian<int64_t>(record + 8);
        e.storedLength = KTReadBigEndian<int64_t>(record + 16);
        e.wordA = KTReadBigEndian<uint32_t>(record + 24);
        e.wordB = KTReadBigEndian<uint32_t>(record + 28);
        e.parent = KTReadBigEndian<uint32_t>(record + 32);
        e.modificationTime = KTReadBigEndian<int64_t>(record + 548);
        unsigned short name[KTFileArchiveNameLength];
        int length = 0;
        // The length test runs first, so a name that fills all 256 units needs no ending zero and
        // nothing is read or stored past the field.
        while (length < KTFileArchiveNameLength && (name[length] = KTReadBigEndian<uint16_t>(record + 36 + 2 * length)) != 0)
            ++length;
        e.recordOffset = position;
        // The lower bound guarantees that the position advances by a whole record in each round;
        // the upper bound keeps the 64-bit sums below far from overflow.
        if (e.recordLength < uint32_t(KTFileArchiveRecordLength) || e.recordLength > uint32_t(kLargestArchive))
            raiseCorrupted("Archive record length out of range.");
        // In the open form each record is followed by its room: at position 1000 with recordLength
        // 556 and storedLength 100, data starts at 1556 and the next record at 1656. In the packed
        // form the next record is at 1556 and storedLength is the data's absolute offset.
        if (p->_header.tableFlag == 0) {
            if (e.storedLength < 0 || e.storedLength > kLargestArchive)
                raiseCorrupted("Archive data room out of range.");
            e.dataOffset = position + e.recordLength;
            position = position + e.recordLength + e.storedLength;
        } else {
            e.dataOffset = e.storedLength;
            position = position + e.recordLength;
        }
        e.name = KTString::createWithCharacters(name, length);
        // The vector owns this reference; clearEntries or dropLastEntry releases it. As the entry
        // is pushed at once, an exception in a later round still lets the caller's clearEntries
        // find it.
        e.name->retain();
        p->entries.push_back(e);
        p->_header._countOfEntries = int32_t(p->entries.size());
    }
    // Room claimed beyond the end would make the next appended record land
    // inside it, where no reader finds it again.
    if (p->_header.tableFlag == 0 && position > p->endOffset)
        raiseCorrupted("Archive data room beyond the end of the file.");
    // Needs the whole table, since a parent may have a higher number than its child.
    validateTable();
}

void KTFileArchive::validateTable()
{
    _FILE_ARCHIVE_PRIVATE* p = _private;
    const uint32_t count = uint32_t(p->entries.size());
    const int64_t tableEnd = p->_header.headerLength + int64_t(count) * KTFileArchiveRecordLength;
    // State of each number in the walk towards the root: not visited, part of the chain being
    // walked now, or proven to reach the root.
    enum class Reach : uint8_t { unknown, onChain, root };
    std::vector<Reach> reach(size_t(count) + 1, Reach::unknown);
    reach[0] = Reach::root;
    for (uint32_t n = 1; n <= count; ++n) {
        const _FILE_ARCHIVE_DESCRIPTION& e = p->entries[n - 1];
        // Free entries keep stale names and parents, so they are not judged.
        if (!e.isLive())
            continue;
        if (!isPlainName(e.name))
            raiseCorrupted("Archive entry with an unusable name.");
        // The parent must be the root or a live folder. This is why a folder may be freed only
        // after everything in it.
        if (e.parent > count || e.parent == n || !isDirectoryNumber(p, e.parent))
            raiseCorrupted("Archive entry with a bad parent.");
        if (e.isFile()) {
            const bool packed = p->_header.tableFlag != 0;
            // A packed entry has no separate room, as storedLength is its offset, so its size is
            // compared with itself. Its data must instead lie behind the whole table.
            const int64_t room = packed ? e.size : e.storedLength;
            const int64_t lowest = packed ? tableEnd : e.dataOffset;
            // The size is compared with the end first, so the subtraction cannot go below zero and
            // no sum can overflow. With an end of 2000 and a size of 300, the highest accepted
            // offset is 1700.
            if (e.size > room || e.dataOffset < lowest || e.size > p->endOffset || e.dataOffset > p->endOffset - e.size)
                raiseCorrupted("Archive entry data outside the file.");
        }
        // Each chain of folders must reach the root. A folder known to reach
        // it ends the walk, so every entry is walked once.
        std::vector<uint32_t> chain;
        uint32_t walk = n;
        // If entry 1 has parent 2 and entry 2 has parent 1, the walk marks 1, then 2, and meets 1
        // again as onChain. The loop ends there instead of circling.
        while (reach[walk] == Reach::unknown) {
            reach[walk] = Reach::onChain;
            chain.push_back(walk);
            // This parent may belong to an entry whose own turn has not come, so it is
            // range-checked before it is used as an index.
            walk = p->entries[walk - 1].parent;
            if (walk > count)
                raiseCorrupted("Archive entry with a bad parent.");
        }
        if (reach[walk] == Reach::onChain)
            raiseCorrupted("Archive folders form a cycle.");
        for (uint32_t member : chain)
            reach[member] = Reach::root;
    }
}

// The entries stay in memory, but paths and streaming reads test the state's file pointer and give
// up once it is null. Taking the lock lets a read in progress finish first. The archive must be
// open, so a second close is not allowed.
void KTFileArchive::close()
{
    KTAssert(_file);
    KTLockGuard guard(_private->lock);
    _file->close();
    KTReleaseAndClear(_file);
    _private->file = nullptr;
}

KTFilePath* KTFileArchive::getSourceFilePath() { return _file ? _file->getFilePath() : nullptr; }

KTFilePath* KTFileArchive::getRootFilePath() { return KTFileArchiveFilePath::createWithFileArchiveAndFileNumber(_private, 0); }

KTFilePath* KTFileArchive::getFilePathWithPosixPath(KTString* posixPath)
{
    return KTFileArchiveFilePath::createWithFileArchiveAndPosixPath(_private, posixPath);
}

bool KTFileArchive::deployToFilePath(KTFilePath* path)
{
    // Opened before the lock is taken. What the path held before stays in place until the target
    // is closed.
    KTFile* target = path ? path->getFileForWriting() : nullptr;
    if (!target)
        return false;
    bool ok = true;
    {
        KTLockGuard guard(_private->lock);
        _FILE_ARCHIVE_PRIVATE* p = _private;
        // Pre-order walk: a folder's record before those of its children.
        std::vector<uint32_t> order;
        // Maps old numbers to new ones; slot 0 stays 0, so children of the root keep the root as
        // parent.
        std::vector<uint32_t> newNumber(p->entries.size() + 1, 0);
        std::vector<uint32_t> stack{0};
        std::vector<std::vector<uint32_t>> children(p->entries.size() + 1);
        for (uint32_t n = 1; n <= p->entries.size(); ++n)
            if (p->entries[n - 1].isLive())
                children[p->entries[n - 1].parent].push_back(n);
        // The lambda receives itself as an argument because it cannot name itself. With 1 = /b
        // (folder), 2 = /a.txt and 3 = /b/c.txt the order is 1, 3, 2, so c.txt becomes number 2
        // and a.txt number 3. Free entries never enter the lists and their space is dropped.
        auto visit = [&](auto&& self, uint32_t parent) -> void {
            for (uint32_t child : children[parent]) {
                order.push_back(child);
                newNumber[child] = uint32_t(order.size());
                if (p->entries[child - 1].isDirectory())
                    self(self, child);
            }
        };
        visit(visit, 0);

        const int32_t count = int32_t(order.size());
        unsigned char header[KTFileArchiveHeaderLength] = {'K', 'T', 'F', 'A'};
        KTWriteBigEndian<int32_t>(header + 4, KTFileArchiveHeaderLength);
        // A nonzero table flag marks the packed form, which readers treat as read-only.
        KTWriteBigEndian<int32_t>(header + 12, 1);
        KTWriteBigEndian<int32_t>(header + 16, count);
        ok = target->writeBytes(header, KTFileArchiveHeaderLength);
        // Data starts right behind the table. From here the variable runs ahead through the sizes,
        // so that after the record loop it holds the length of the finished archive.
        int64_t dataOffset = KTFileArchiveHeaderLength + int64_t(count) * KTFileArchiveRecordLength;
        for (uint32_t n : order) {
            if (!ok)
                break;
            const _FILE_ARCHIVE_DESCRIPTION& source = p->entries[n - 1];
            // A shallow copy that borrows the name without retaining it; it is encoded and dropped
            // within this round. Time and both words carry over unchanged.
            _FILE_ARCHIVE_DESCRIPTION e = source;
            if (source.isDirectory()) {
                // The number of direct children goes into the low bits, below the folder bit.
                e.size = kDirectoryBit + int64_t(children[n].size());
                e.storedLength = 0;
            } else {
                e.storedLength = dataOffset;
                dataOffset += source.size;
            }
            // A parent stands before its children in the order, so its new number is already
            // known.
            e.parent = newNumber[source.parent];
            unsigned char record[KTFileArchiveRecordLength];
            encodeRecord(e, record);
            ok = target->writeBytes(record, KTFileArchiveRecordLength);
        }
        // Tested after the records, when the total is known, and before any file data is copied.
        if (ok && dataOffset > kLargestArchive)
            ok = false;
        char buffer[1024];
        // Must follow the same order as the record loop, because the offsets written there assume
        // it. The stored bytes are copied as they are, without calling the delegate; wordA and
        // wordB travel in the record beside them.
        for (uint32_t n : order) {
            const _FILE_ARCHIVE_DESCRIPTION& source = p->entries[n - 1];
            for (int64_t done = 0; ok && source.isFile() && done < source.size;) {
                const int chunk = int(std::min<int64_t>(sizeof buffer, source.size - done));
                ok = readAt(_file, source.dataOffset + done, buffer, chunk) && target->writeBytes(buffer, chunk);
                done += chunk;
            }
        }
    }
    // The file is deleted only if the close succeeded. After a failed close the path still has its
    // old contents, and deleting would destroy them.
    const bool closed = target->close();
    // A half-deployed archive must not pass for a whole one.
    if (!ok && closed)
        path->deleteFile();
    return ok && closed;
}

//==============================================================================
// KTFileArchiveFilePath

KTFileArchiveFilePath* KTFileArchiveFilePath::createWithFileArchiveAndPosixPath(_FILE_ARCHIVE_PRIVATE* state, KTString* posixPath)
{
    // The text must be absolute. The path need not exist: it is looked up at once if the archive
    // is open, and otherwise keeps its text for later attempts.
    KTAssert(state);
    KTAssert(posixPath);
    KTAssert(posixPath->getLength() > 0);
    KTAssert(posixPath->getCharacterAtIndex(0) == '/');
    KTFileArchiveFilePath* path = KTNewObject<KTFileArchiveFilePath>();
    path->_state = state;
    // The state belongs to the archive and dies with it, so the path keeps the archive alive;
    // releaseObjects gives this reference back.
    state->archive->retain();
    KTAssign(path->_posixPath, posixPath);
    path->autorelease();
    if (path->isOpen()) {
        KTLockGuard guard(state->lock);
        path->resolve();
    }
    return path;
}

KTFileArchiveFilePath* KTFileArchiveFilePath::createWithFileArchiveAndFileNumber(_FILE_ARCHIVE_PRIVATE* state, uint32_t number)
{
    KTAssert(state);
    KTFileArchiveFilePath* path = KTNewObject<KTFileArchiveFilePath>();
    path->_state = state;
    state->archive->retain();
    // With no text set, the path counts as resolved from the start. The number is taken as given.
    path->_number = number;
    path->autorelease();
    return path;
}

void KTFileArchiveFilePath::releaseObjects()
{
    KTReleaseAndClear(_posixPath);
    if (_state) {
        _state->archive->release();
        // The release may have been the last one and freed the state, so the pointer must not be
        // used after it.
        _state = nullptr;
    }
    KTFilePath::releaseObjects();
}

bool KTFileArchiveFilePath::isOpen() const { return _state && _state->file; }

void KTFileArchiveFilePath::resolve()
{
    // Call with the archive's lock held. While _posixPath is set the path is unresolved and
    // _number means nothing; once it is null, _number is the entry.
    if (!_posixPath || !isOpen())
        return;
    // A number from before the archive changed may have been freed since.
    uint32_t number = 0;
    KTList* components = splitPosixPath(_posixPath);
    for (int i = 0; i < components->getCount(); ++i) {
        number = findChild(_state, number, static_cast<KTString*>(components->getObjectAtIndex(i)));
        // A miss leaves the text in place, so the next operation looks again and finds an entry
        // created in the meantime.
        if (number == 0)
            return;
    }
    _number = number;
    KTReleaseAndClear(_posixPath);
}

bool KTFileArchiveFilePath::isEqualTo(KTObject* other)
{
    if (!other || other->getClassDescription() != getClassDescription())
        return false;
    auto* that = static_cast<KTFileArchiveFilePath*>(other);
    // If either path still has text, both are compared as text, and getPosixPath may resolve them
    // on the way. A closed archive gives null and hence false. Two resolved paths need the same
    // archive and the same number.
    if (_posixPath || that->_posixPath) {
        KTString* mine = getPosixPath();
        KTString* theirs = that->getPosixPath();
        return mine && theirs && mine->isEqualTo(theirs);
    }
    return _state == that->_state && _number == that->_number;
}

KTString* KTFileArchiveFilePath::getPosixPath()
{
    if (!isOpen())
        return nullptr;
    KTLockGuard guard(_state->lock);
    // For an entry that exists, the answer is rebuilt from the records, so "/a//b/" comes back as
    // "/a/b". Text that leads nowhere is returned as it was given.
    resolve();
    if (_posixPath)
        return _posixPath;
    return KTFileArchiveGetPosixPath(_state, _number);
}

bool KTFileArchiveFilePath::isFile()
{
    if (!isOpen())
        return false;
    KTLockGuard guard(_state->lock);
    resolve();
    // The leading :: picks the function at the top of this file; plain isFile would name this
    // member.
    return !_posixPath && ::isFile(_state, _number);
}

bool KTFileArchiveFilePath::isDirectory()
{
    if (!isOpen())
        return false;
    KTLockGuard guard(_state->lock);
    resolve();
    return !_posixPath && isDirectoryNumber(_state, _number);
}

int64_t KTFileArchiveFilePath::getFileSize64()
{
    if (!isOpen())
        return 0;
    KTLockGuard guard(_state->lock);
    resolve();
    return (!_posixPath && ::isFile(_state, _number)) ? KTFileArchiveGetFileSize(_state, _number) : 0;
}

KTString* KTFileArchiveFilePath::getHFSType() { return nullptr; }

KTDate* KTFileArchiveFilePath::getCreationDate() { return getModificationDate(); }

KTDate* KTFileArchiveFilePath::getModificationDate()
{
    const int64_t seconds = getModificationTime();
    // Covers the -1 for "no time"; a stored time before 1970 is negative too and also yields null.
    if (seconds < 0)
        return nullptr;
    // Entries keep local wall-clock seconds since 1970.
    return KTDate::createDateWithDistanceFromReferenceDate(double(seconds) - Platform::kSecondsFrom1970To2001);
}

int64_t KTFileArchiveFilePath::getModificationTime()
{
    if (!isOpen())
        return -1;
    KTLockGuard guard(_state->lock);
    resolve();
    return (_posixPath || _number == 0) ? -1 : KTFileArchiveGetDate(_state, _number);
}

KTList* KTFileArchiveFilePath::getDirectoryContent()
{
    if (!isOpen())
        return nullptr;
    // Null means the archive is closed; an empty list stands for an empty folder as well as for a
    // path that is not a folder.
    KTList* content = KTNewObject<KTList>();
    content->autorelease();
    KTLockGuard guard(_state->lock);
    resolve();
    if (_posixPath || !isDirectoryNumber(_state, _number))
        return content;
    for (uint32_t n = 1; n <= _state->entries.size(); ++n) {
        const _FILE_ARCHIVE_DESCRIPTION& e = _state->entries[n - 1];
        if (e.isLive() && e.parent == _number)
            content->addObject(createWithFileArchiveAndFileNumber(_state, n));
    }
    return content;
}

KTFilePath* KTFileArchiveFilePath::getDirectory()
{
    if (!isOpen())
        return nullptr;
    KTLockGuard guard(_state->lock);
    resolve();
    // An unresolved path finds its parent by text: "/a/b" gives "/a", and an empty result is
    // replaced by "/". Text shorter than two characters is the root, which has no parent.
    if (_posixPath) {
        KTString* parent = _posixPath->getStringByDeletingLastPathComponent();
        if (!parent || parent->getLength() == 0)
            parent = KTSTR("/");
        return _posixPath->getLength() < 2 ? nullptr : createWithFileArchiveAndPosixPath(_state, parent);
    }
    if (_number == 0)
        return nullptr;
    return createWithFileArchiveAndFileNumber(_state, entryAt(_state, _number).parent);
}

KTFilePath* KTFileArchiveFilePath::getRootDirectory() { return createWithFileArchiveAndFileNumber(_state, 0); }

KTFilePath* KTFileArchiveFilePath::getPathToFileWithNameAndType(KTString* name, KTString* type)
{
    // The folder must exist for this one, unlike getSubpath. The name is used as it stands and
    // must already include any extension.
    if (!isDirectory() || !name)
        return nullptr;
    KTString* base = getPosixPath();
    // The root's path is already "/", so joining it with another slash would give "//name".
    KTString* joined = base->getLength() > 1 ? KTString::createWithFormat("%@/%@", base, name) : KTString::createWithFormat("/%@", name);
    return createWithFileArchiveAndPosixPath(_state, joined);
}

KTFilePath* KTFileArchiveFilePath::getSubpath(KTString* name)
{
    KTString* base = getPosixPath();
    if (!base || !name)
        return nullptr;
    // Works for folders that do not exist yet, so a deeper path can be built first and created
    // later.
    KTString* joined = base->getLength() > 1 ? KTString::createWithFormat("%@/%@", base, name) : KTString::createWithFormat("/%@", name);
    return createWithFileArchiveAndPosixPath(_state, joined);
}

// Every change starts here, under the archive's lock: a read-only archive
// refuses it, otherwise the path is resolved against the current records.
bool KTFileArchiveFilePath::resolveForChange()
{
    if (_state->readOnly) {
        KTLog("Archive is readonly");
        return false;
    }
    resolve();
    return true;
}

bool KTFileArchiveFilePath::deleteFile()
{
    if (!isOpen())
        return false;
    KTLockGuard guard(_state->lock);
    if (!resolveForChange())
        return false;
    // Nothing there to delete counts as success, whereas deleteDirectory answers false for a
    // missing folder.
    if (_posixPath)
        return true;
    if (!::isFile(_state, _number))
        return false;
    // Taken while the number still denotes this file. Afterwards the path goes back to text,
    // because the freed number may be given to another entry; writing to the path then creates the
    // file anew.
    KTString* former = KTFileArchiveGetPosixPath(_state, _number);
    if (!freeEntry(_state, entryAt(_state, _number)))
        raiseCannotWrite("Cannot free archive entry.");
    KTAssign(_posixPath, former);
    return true;
}

bool KTFileArchiveFilePath::deleteDirectory()
{
    if (!isOpen())
        return false;
    KTLockGuard guard(_state->lock);
    if (!resolveForChange())
        return false;
    if (_posixPath || !isDirectoryNumber(_state, _number))
        return false;
    KTString* former = KTFileArchiveGetPosixPath(_state, _number);
    // Depth first: the contents of a folder are freed before the folder. If the work stops
    // halfway, no live entry is left under a freed parent, which would make validateTable refuse
    // the archive. What was freed by then stays freed.
    auto freeTree = [&](auto&& self, uint32_t directory) -> bool {
        for (uint32_t n = 1; n <= _state->entries.size(); ++n) {
            _FILE_ARCHIVE_DESCRIPTION& e = _state->entries[n - 1];
            if (!e.isLive() || e.parent != directory)
                continue;
            if (e.isDirectory() && !self(self, n))
                return false;
            if (!freeEntry(_state, _state->entries[n - 1]))
                return false;
        }
        return true;
    };
    if (!freeTree(freeTree, _number))
        return false;
    // The root has no record to free, so deleting it empties the archive and the path stays valid.
    if (_number != 0) {
        if (!freeEntry(_state, entryAt(_state, _number)))
            return false;
        KTAssign(_posixPath, former);
    }
    return true;
}

bool KTFileArchiveFilePath::createDirectory()
{
    if (!isOpen())
        return false;
    KTLockGuard guard(_state->lock);
    return createDirectoryLocked();
}

// The caller holds the lock. appendWrittenData uses this too, to make the folders of a new file.
bool KTFileArchiveFilePath::createDirectoryLocked()
{
    if (!resolveForChange())
        return false;
    // Already an entry: true for a folder, false for a file.
    if (!_posixPath)
        return isDirectoryNumber(_state, _number);
    KTList* components = splitPosixPath(_posixPath);
    uint32_t parent = 0;
    // Descends one name at a time. For "/a/b/c" with "/a" present, b is created under a and then c
    // under b. Folders created before a later name fails are kept.
    for (int i = 0; i < components->getCount(); ++i) {
        auto* component = static_cast<KTString*>(components->getObjectAtIndex(i));
        if (uint32_t existing = findChild(_state, parent, component)) {
            if (!_state->entries[existing - 1].isDirectory()) {
                KTLog("createDirectory failed, subpath '%s' already exits as file", component->getCString());
                return false;
            }
            parent = existing;
            continue;
        }
        if (!isPlainName(component) || component->getLength() > KTFileArchiveNameLength) {
            KTLog("createDirectory failed, subpath '%s' is not a valid name", component->getCString());
            return false;
        }
        uint32_t number = 0;
        // Reuses a free entry without data room, as a folder needs none. Free entries with room
        // are left for rewriteWrittenData, which looks for exactly those.
        for (uint32_t n = 1; n <= _state->entries.size() && number == 0; ++n)
            if (!_state->entries[n - 1].isLive() && _state->entries[n - 1].storedLength == 0)
                number = n;
        bool appended = false;
        if (number == 0) {
            if (_state->endOffset + KTFileArchiveRecordLength > kLargestArchive)
                raiseCannotWrite("Archive would grow beyond 2 GiB.");
            number = appendEntry(_state);
            appended = true;
        }
        // Fetched after appendEntry, which may have moved the vector's contents.
        _FILE_ARCHIVE_DESCRIPTION& e = _state->entries[number - 1];
        e.parent = parent;
        e.size = kDirectoryBit;
        // writeRecord adds to this whatever a reused record held beyond 556 bytes, so the space is
        // still accounted for.
        e.storedLength = 0;
        e.wordA = e.wordB = 0;
        KTAssign(e.name, component);
        // The record is complete before the count makes it part of the archive.
        if (!writeRecord(_state, e) || (appended && !writeCount(_state, _state->_header._countOfEntries))) {
            KTLog("createDirectory failed in writing data, archive is damaged now");
            if (appended)
                dropLastEntry(_state);
            else
                e.size = 0;
            return false;
        }
        // A reused entry lies inside the archive and does not change its end.
        if (appended)
            _state->endOffset += KTFileArchiveRecordLength;
        parent = number;
    }
    // The path now denotes the last folder, created or found, and its text is no longer needed.
    _number = parent;
    KTReleaseAndClear(_posixPath);
    return true;
}

bool KTFileArchiveFilePath::moveToPath(KTFilePath* target)
{
    if (!KTFilePath::moveToPath(target))
        return false;
    KTString* moved = target ? target->getPosixPath() : nullptr;
    // After the base class has done the move, the path follows the target by its text. The old
    // number is dropped and the entry is looked up at the next use.
    if (moved && target->isKindOfClassWithName(KTSTR("KTFileArchiveFilePath"))) {
        KTAssign(_posixPath, moved);
        _number = 0;
    }
    return true;
}

// Looks in this archive for an entry with this path's last name inside the other path's folder.
// The folder's path must be absolute, since creating a path from text requires a leading slash.
KTFilePath* KTFileArchiveFilePath::findFileNextTo(KTFilePath* other)
{
    KTFilePath* directory = other ? other->getDirectory() : nullptr;
    KTString* directoryPath = directory ? directory->getPosixPath() : nullptr;
    KTString* name = getPosixPath() ? getLastPathComponent() : nullptr;
    if (!directoryPath || !name || directoryPath->getLength() == 0 || directoryPath->getCharacterAtIndex(0) != '/')
        return nullptr;
    KTFilePath* candidate = createWithFileArchiveAndPosixPath(_state, directoryPath->getStringByAppendingLastPathComponent(name));
    return (candidate->isFile() || candidate->isDirectory()) ? candidate : nullptr;
}

KTFilePath* KTFileArchiveFilePath::findFileWithNameAndType(KTString* name, KTString* type)
{
    KTList* content = getDirectoryContent();
    for (int i = 0; content && i < content->getCount(); ++i) {
        auto* entry = static_cast<KTFileArchiveFilePath*>(content->getObjectAtIndex(i));
        if (!entry->isFile())
            continue;
        KTString* entryName = KTFileArchiveGetName(_state, entry->_number);
        KTString* extension = entryName->getFileExtension();
        // Without a type the entry must have no extension. So name "a" with type "txt" finds
        // "a.txt", as does name "a.txt" with that type, while name "a" without a type finds "a"
        // but not "a.txt".
        const bool typeMatches = (type && type->getLength() > 0) ? (extension && extension->isEqualTo(type))
                                                                 : (!extension || extension->getLength() == 0);
        if (typeMatches && name && (entryName->isEqualTo(name) || entryName->getStringByDeletingFileExtension()->isEqualTo(name)))
            return entry;
    }
    return nullptr;
}

KTList* KTFileArchiveFilePath::getFilePathsForType(KTFileType* type)
{
    KTList* found = KTNewObject<KTList>();
    found->autorelease();
    KTList* content = getDirectoryContent();
    KTList* extensions = type ? type->getExtensions() : nullptr;
    for (int i = 0; content && extensions && i < content->getCount(); ++i) {
        auto* entry = static_cast<KTFileArchiveFilePath*>(content->getObjectAtIndex(i));
        // The test is on the extension alone, so a folder with a matching extension is listed too.
        KTString* extension = KTFileArchiveGetType(_state, entry->_number);
        if (extensions->containsObject(extension))
            found->addObject(entry);
    }
    return found;
}

KTFile* KTFileArchiveFilePath::getFileForReading()
{
    // Also resolves the path, so _number is valid below.
    if (!isFile())
        return nullptr;
    KTFileArchiveFile* file = KTNewObject<KTFileArchiveFile>();
    file->autorelease();
    KTAssign(file->_fileArchiveFilePath, this);
    // Entries of a read-only archive do not move or change, so they can be streamed from the
    // archive's file. The delegate is not called on this route.
    if (_state->readOnly) {
        file->initWithFile(_state->file);
        return file;
    }
    KTData* data = nullptr;
    {
        KTLockGuard guard(_state->lock);
        const _FILE_ARCHIVE_DESCRIPTION& e = entryAt(_state, _number);
        KTAssert(::isFile(_state, _number) == true);
        // In a writable archive a later save may overwrite or move the entry, so the reader gets
        // its own copy in memory. The size fits an int because the archive is limited to
        // 2147483647 bytes.
        data = KTData::createWithSize(int(e.size));
        data->lockAddress();
        const bool read = readAt(_state->file, e.dataOffset, data->getBytes(), int(e.size));
        // Unlocked before the failure is raised, so the exception does not leave the data locked.
        data->unlockAddress();
        if (!read)
            raiseArchive("KTFileArchiveCannotReadArchiveException", "Cannot read archived file.");
        // wordB comes before wordA, the same order in which fileArchiveWillStoreData fills them on
        // saving. Both calls must keep it.
        if (KTFileArchiveDelegate* delegate = _state->archive->getDelegate())
            data = delegate->fileArchiveDidLoadData(data, e.name, e.wordB, e.wordA);
    }
    file->initForReadingData(data);
    return file;
}

KTFile* KTFileArchiveFilePath::getFileForWriting()
{
    if (!isOpen() || isDirectory())
        return nullptr;
    KTFileArchiveFile* file = KTNewObject<KTFileArchiveFile>();
    file->autorelease();
    KTAssign(file->_fileArchiveFilePath, this);
    file->_writing = true;
    // The stream holds its own reference to the buffer, because storeWrittenData reads it after
    // KTFile::close has ended the write.
    KTAssign(file->_writtenData, KTData::createWithSize(0));
    file->initForWritingData(file->_writtenData);
    return file;
}

KTFile* KTFileArchiveFilePath::getFileForAppending()
{
    if (!isOpen() || isDirectory())
        return nullptr;
    KTData* existing = nullptr;
    if (isFile()) {
        KTFile* reading = getFileForReading();
        // The present contents come through getFileForReading, so a writable archive's delegate
        // has already processed them. On close the old and the added bytes are stored together as
        // one new version.
        existing = reading ? reading->readDataToEndOfFile() : nullptr;
        if (reading)
            reading->close();
    }
    KTFileArchiveFile* file = KTNewObject<KTFileArchiveFile>();
    file->autorelease();
    KTAssign(file->_fileArchiveFilePath, this);
    file->_writing = true;
    KTAssign(file->_writtenData, existing ? KTData::createWithData(existing) : KTData::createWithSize(0));
    file->initForAppendingData(file->_writtenData);
    return file;
}

//==============================================================================
// KTFileArchiveFile

void KTFileArchiveFile::releaseObjects()
{
    // A shared file belongs to the archive and other readers, so it is released here but not
    // closed.
    if (_readingFile && !_shared)
        _readingFile->close();
    KTReleaseAndClear(_readingFile);
    KTReleaseAndClear(_fileArchiveFilePath);
    KTReleaseAndClear(_writtenData);
    KTFile::releaseObjects();
}

KTFilePath* KTFileArchiveFile::getFilePath() { return _fileArchiveFilePath; }

_FILE_ARCHIVE_DESCRIPTION* KTFileArchiveFile::getFileArchiveDescription()
{
    // isFile resolves the path first, which makes _number usable. The pointer leads into the
    // vector and is good only until an entry is appended.
    if (!_fileArchiveFilePath || !_fileArchiveFilePath->isOpen() || !_fileArchiveFilePath->isFile())
        return nullptr;
    return &entryAt(_fileArchiveFilePath->_state, _fileArchiveFilePath->_number);
}

void KTFileArchiveFile::initWithFile(KTFile* file)
{
    _FILE_ARCHIVE_PRIVATE* state = _fileArchiveFilePath->_state;
    _streaming = true;
    _readOffset = 0;
    _shared = true;
    KTAssign(_readingFile, file);
    // Prefers a file opened for this stream, which needs no saving and restoring of positions.
    // Without a descriptor or path, when single use is forced, or when opening fails, the
    // archive's own file is shared.
    if (!state->archive->getForceSingleFileUse() && file->getFileDescriptor() >= 0 && file->getFilePath()) {
        if (KTFile* own = file->getFilePath()->getFileForReading()) {
            KTAssign(_readingFile, own);
            _shared = false;
        }
    }
    KTAssert(_readingFile != 0);
}

bool KTFileArchiveFile::readBytes(void* bytes, int* length)
{
    if (!_streaming)
        return KTFile::readBytes(bytes, length);
    KTAssert(bytes);
    KTAssert(length);
    _FILE_ARCHIVE_PRIVATE* state = _fileArchiveFilePath->_state;
    if (*length < 0) {
        *length = 0;
        return false;
    }
    KTLockGuard guard(state->lock);
    // The archive may have been closed since this stream was opened; the entries would still be
    // there, but not the file.
    if (!state->file) {
        *length = 0;
        return false;
    }
    const _FILE_ARCHIVE_DESCRIPTION& e = entryAt(state, _fileArchiveFilePath->_number);
    const int wanted = *length;
    // With size 100, position 90 and 20 bytes wanted, 10 are read, *length becomes 10 and the
    // answer is false. The lower bound of 0 serves a position that was set beyond the end.
    const int count = int(std::max<int64_t>(0, std::min<int64_t>(wanted, e.size - _readOffset)));
    bool read = true;
    if (count > 0) {
        // A shared file is put back where it was for the other readers.
        const int64_t saved = _shared ? _readingFile->getOffsetInFile64() : 0;
        read = readAt(_readingFile, e.dataOffset + _readOffset, bytes, count);
        if (_shared)
            _readingFile->seekToFileOffset64(saved);
    }
    *length = read ? count : 0;
    // A failed read leaves the position where it was, so it can be repeated.
    if (read)
        _readOffset += count;
    return read && count == wanted;
}

bool KTFileArchiveFile::readBytesAtOffset64(void* bytes, int64_t offset, int length)
{
    if (!_streaming)
        return KTFile::readBytesAtOffset64(bytes, offset, length);
    KTAssert(bytes);
    _FILE_ARCHIVE_PRIVATE* state = _fileArchiveFilePath->_state;
    if (offset < 0 || length < 0)
        return false;
    KTLockGuard guard(state->lock);
    if (!state->file)
        return false;
    const _FILE_ARCHIVE_DESCRIPTION& e = entryAt(state, _fileArchiveFilePath->_number);
    // All or nothing, unlike readBytes: a range reaching past the entry is refused, so bytes of
    // the following entry are not handed out.
    if (offset + length > e.size)
        return false;
    // A positioned read of the archive's file: the stream's position and the
    // shared file's stay where they are.
    return length == 0 || _readingFile->readBytesAtOffset64(bytes, e.dataOffset + offset, length);
}

void KTFileArchiveFile::synchronize()
{
    if (!_streaming)
        KTFile::synchronize();
}

int64_t KTFileArchiveFile::getOffsetInFile64() { return _streaming ? _readOffset : KTFile::getOffsetInFile64(); }

int64_t KTFileArchiveFile::seekToEndOfFile64()
{
    if (!_streaming)
        return KTFile::seekToEndOfFile64();
    _readOffset = _fileArchiveFilePath->getFileSize64();
    return _readOffset;
}

void KTFileArchiveFile::seekToFileOffset64(int64_t offset)
{
    if (!_streaming) {
        KTFile::seekToFileOffset64(offset);
        return;
    }
    KTAssert(offset >= 0);
    // A position beyond the end is allowed; reads there give 0 bytes and getRemainingLength
    // answers 0 rather than a negative number.
    _readOffset = offset;
}

int64_t KTFileArchiveFile::getRemainingLength()
{
    if (!_streaming)
        return KTFile::getRemainingLength();
    return std::max<int64_t>(0, _fileArchiveFilePath->getFileSize64() - _readOffset);
}

bool KTFileArchiveFile::close()
{
    if (_streaming) {
        // The stream's own file is closed, a shared one just released, so the archive and its
        // other readers carry on.
        if (_readingFile && !_shared)
            _readingFile->close();
        KTReleaseAndClear(_readingFile);
        _streaming = false;
        return true;
    }
    const bool closed = KTFile::close();
    if (!_writing)
        return closed;
    // Cleared before storing, so a second close does not store the data again, even if storing
    // raises an exception.
    _writing = false;
    storeWrittenData();
    return closed;
}

void KTFileArchiveFile::storeWrittenData()
{
    KTFileArchiveFilePath* path = _fileArchiveFilePath;
    _FILE_ARCHIVE_PRIVATE* state = path->_state;
    if (!path->isOpen())
        return;
    KTLockGuard guard(state->lock);
    // Whether the file is new or existing is decided now, not when the stream was opened: an entry
    // created under this text in the meantime is rewritten instead of doubled.
    if (!path->resolveForChange())
        return;
    KTData* data = _writtenData ? _writtenData : KTData::createWithSize(0);
    if (path->_posixPath)
        appendWrittenData(data);
    else
        rewriteWrittenData(data);
}

// A new file: its folders first, then one appended entry.
void KTFileArchiveFile::appendWrittenData(KTData* data)
{
    KTFileArchiveFilePath* path = _fileArchiveFilePath;
    _FILE_ARCHIVE_PRIVATE* state = path->_state;
    uint32_t wordA = 0, wordB = 0;
    KTString* name = path->_posixPath->getLastPathComponent();
    KTString* directoryPart = path->_posixPath->getStringByDeletingLastPathComponent();
    uint32_t parent = 0;
    // A folder part of "/" or nothing leaves the parent at 0, the root.
    if (directoryPart && directoryPart->getLength() >= 2) {
        KTFileArchiveFilePath* directory = KTFileArchiveFilePath::createWithFileArchiveAndPosixPath(state, directoryPart);
        // May append folder entries and move the end offset, so it has to come before the size
        // check and before this file's own entry is made.
        if (!directory->createDirectoryLocked()) {
            KTLog("createFileData failed, can't create directory '%s'", directoryPart->getCString());
            return;
        }
        parent = directory->_number;
    }
    KTAssert(name && isPlainName(name));
    if (name->getLength() > KTFileArchiveNameLength)
        raiseCannotWrite("Archive names are limited to 256 characters.");
    // The delegate may answer other data than it was given and may fill the two words. The length
    // is therefore taken afterwards.
    if (KTFileArchiveDelegate* delegate = state->archive->getDelegate())
        data = delegate->fileArchiveWillStoreData(data, name, &wordB, &wordA);
    const int length = data->getLength();
    if (state->endOffset + KTFileArchiveRecordLength + length > kLargestArchive)
        raiseCannotWrite("Archive would grow beyond 2 GiB.");
    const uint32_t number = appendEntry(state);
    _FILE_ARCHIVE_DESCRIPTION& e = state->entries[number - 1];
    KTAssign(e.name, name);
    e.parent = parent;
    e.size = e.storedLength = length;
    e.wordA = wordA;
    e.wordB = wordB;
    data->lockAddress();
    // The record goes first because writeRecord sets the dataOffset the second write uses. With
    // the end at 5000 and 300 bytes, the record is at 5000, the data at 5556 and the new end is
    // 5856.
    const bool written = writeRecord(state, e)
        && (length == 0 || writeAt(state->file, e.dataOffset, data->getBytes(), length));
    data->unlockAddress();
    // The count comes last: until it is written the archive ends before
    // the new entry, whatever happened to it.
    if (!written || !writeCount(state, state->_header._countOfEntries)) {
        dropLastEntry(state);
        if (!written)
            raiseCannotWrite("Cannot write archived file.");
        return;
    }
    state->endOffset += KTFileArchiveRecordLength + length;
    path->_number = number;
    KTReleaseAndClear(path->_posixPath);
}

// An existing file: in its own room when the data fits, otherwise moved to a
// free room that fits or to a new entry at the end.
void KTFileArchiveFile::rewriteWrittenData(KTData* data)
{
    KTFileArchiveFilePath* path = _fileArchiveFilePath;
    _FILE_ARCHIVE_PRIVATE* state = path->_state;
    uint32_t wordA = 0, wordB = 0;
    const uint32_t oldNumber = path->_number;
    KTAssert(oldNumber > 0 && oldNumber <= uint32_t(state->_header._countOfEntries));
    // Valid until appendEntry is called below; the branch that may append fetches the entry again
    // as source.
    _FILE_ARCHIVE_DESCRIPTION& old = state->entries[oldNumber - 1];
    if (KTFileArchiveDelegate* delegate = state->archive->getDelegate())
        data = delegate->fileArchiveWillStoreData(data, old.name, &wordB, &wordA);
    const int length = data->getLength();
    data->lockAddress();
    auto writeEntry = [&](_FILE_ARCHIVE_DESCRIPTION& e) {
        e.size = length;
        e.wordA = wordA;
        e.wordB = wordB;
        // Data before record: the record makes the new size visible only
        // once the bytes it describes are there.
        const int64_t dataOffset = e.recordOffset + KTFileArchiveRecordLength;
        // The offset is computed from the record's start, since e.dataOffset may still lie behind
        // a longer record that writeRecord is about to shorten to 556 bytes.
        return (length == 0 || writeAt(state->file, dataOffset, data->getBytes(), length)) && writeRecord(state, e);
    };
    // The room includes what the record has beyond 556 bytes: recordLength 600 and storedLength
    // 100 leave 144 bytes for data.
    const int64_t oldRoom = int64_t(old.recordLength) + old.storedLength - KTFileArchiveRecordLength;
    bool written = false;
    if (length <= oldRoom) {
        // Kept because writeEntry sets the new size before it writes; on failure the entry in
        // memory gets its former size back.
        const int64_t oldSize = old.size;
        written = writeEntry(old);
        if (!written)
            old.size = oldSize;
    } else {
        // Moves: the new place is complete before the old entry is freed.
        uint32_t number = 0;
        for (uint32_t n = 1; n <= state->entries.size() && number == 0; ++n) {
            const _FILE_ARCHIVE_DESCRIPTION& e = state->entries[n - 1];
            // First fit, not best fit. A free room of 1000 bytes taken for 900 keeps its
            // storedLength of 1000, so the next record is still found and the file can grow by 100
            // in place.
            if (!e.isLive() && e.storedLength != 0 && int64_t(e.recordLength) + e.storedLength - KTFileArchiveRecordLength >= length)
                number = n;
        }
        bool appended = false;
        if (number == 0) {
            if (state->endOffset + KTFileArchiveRecordLength + length > kLargestArchive) {
                data->unlockAddress();
                raiseCannotWrite("Archive would grow beyond 2 GiB.");
            }
            number = appendEntry(state);
            // The room must be set before the record is written, since readers use it to step over
            // the data to the next record.
            state->entries[number - 1].storedLength = length;
            appended = true;
        }
        _FILE_ARCHIVE_DESCRIPTION& target = state->entries[number - 1];
        _FILE_ARCHIVE_DESCRIPTION& source = state->entries[oldNumber - 1];
        KTAssign(target.name, source.name);
        target.parent = source.parent;
        // A reused entry is already within the count, so the header changes only for an appended
        // one.
        written = writeEntry(target) && (!appended || writeCount(state, state->_header._countOfEntries));
        if (written) {
            // Done before the old entry is freed: the new one is already part of the archive,
            // whether or not freeing succeeds.
            if (appended)
                state->endOffset += KTFileArchiveRecordLength + length;
            written = freeEntry(state, state->entries[oldNumber - 1]);
            // The path follows the file to its new number, even if freeing the old entry failed
            // and an exception is raised below.
            path->_number = number;
        } else if (appended) {
            dropLastEntry(state);
        } else {
            // The reused entry goes back to being free in memory, with its room kept for a later
            // attempt.
            state->entries[number - 1].size = 0;
        }
    }
    data->unlockAddress();
    if (!written)
        raiseCannotWrite("Cannot write archived file.");
}
