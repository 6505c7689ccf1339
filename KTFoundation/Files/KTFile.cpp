// KTFile: byte streams over POSIX file descriptors and over KTData.

#include "KTFoundation/Files/KTFile.h"

#include "KTFoundation/Files/KTHFSFilePath.h"
#include "KTFoundation/Runtime/KTByteOrder.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTData.h"

#include "Platform/Files/PlatformFileInfo.h"
#include "Platform/Files/PlatformFileMetadata.h"
#include "Platform/Files/PlatformFileReading.h"
#include "Platform/Files/PlatformSafeFileWriter.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <string>

// Gives one stream interface over two backings: a file descriptor kept in _private, or a KTData
// tracked by _position and _logicalLength. When _private is set it wins, and the data branches run
// only without it. Typed reads and writes pass through readSwapped() and writeSwapped(), which
// apply the stream's byte order and then call readBytes() and writeBytes(). A stream must be
// closed to finish its work: close() renames a replacing file over its target, and over data it
// cuts the padded buffer back to the logical length. Most failures come back as false or null, but
// the path-based init methods raise, and the create functions turn that into null.
KT_IMPLEMENT_CLASS(KTFile, KTObject)

// The open file behind a stream. A stream that replaces a file writes into the
// writer's temporary file and renames it over the target on close.
struct KTFilePrivate {
    // Stays -1 until the file is open. For a replacing stream the descriptor belongs to writer, so
    // close() ends it through commit() or abort(); otherwise close() closes it directly.
    int descriptor = -1;
    bool isReplacing = false;
    // Once set it is not cleared: a single failed write makes close() abandon the replacement,
    // even if later writes succeed.
    bool writeFailed = false;
    int writeError = 0;
    // Set only in kWriting mode; kWritingDataFork replaces the contents without applying codes.
    bool setsCodes = false;
    Platform::TypeAndCreator codes;
    Platform::SafeFileWriter writer;
    // Kept because the codes are applied by path after the commit, when the new file stands at its
    // final place.
    std::string unixPath;
};

namespace {

// kWriting may create a file. The other three modes need an existing one that is not a directory,
// and openFile() checks this first.
enum OpenMode { kReading, kWriting, kWritingDataFork, kAppending };

// Step in bytes by which writeBytes() enlarges a data object, and the margin it keeps below
// INT_MAX so that rounding up cannot overflow.
constexpr int kDataGrowth = 16384;

[[noreturn]] void raiseCannotOpen(KTFilePath* path)
{
    // A path that is null or has no POSIX form is not asked for its last component; the empty
    // string stands in for the name.
    KTString* name = path && path->getPosixPath() ? path->getLastPathComponent() : KTString::getEmptyString();
    KTException::raiseFormat(KTSTR("KTFileException"), "Cannot open %@.", name);
}

// "Cannot open take.wav: it is a named pipe, not a file."
[[noreturn]] void raiseCannotOpenBecause(KTFilePath* path, const std::string& clause)
{
    KTString* name = path && path->getPosixPath() ? path->getLastPathComponent() : KTString::getEmptyString();
    KTException::raiseFormat(KTSTR("KTFileException"), "Cannot open %@: it %s.", name, clause.c_str());
}

// Gives log calls something to pass to %s even without a path. The text belongs to the path's
// string, so use it at once and do not keep it.
const char* posixPathText(KTFilePath* path)
{
    KTString* posixPath = path ? path->getPosixPath() : nullptr;
    return posixPath ? posixPath->getCString() : "";
}

// The first stream of the process lifts the soft limit on open files as far as
// the hard limit allows; an archive with many entries keeps many files open.
void raiseOpenFilesLimitOnce()
{
    static std::atomic<bool> attempted{false};
    // The atomic exchange lets exactly one caller through, even when several threads create their
    // first stream together. A failed attempt is not repeated.
    if (attempted.exchange(true))
        return;
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        KTLog("Increasing number of open files limit failed.");
        return;
    }
    // Only the soft limit changes. The result of setrlimit is ignored, so on refusal the process
    // goes on with its old limit.
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

// Runs an init method that may raise and turns the exception into a null result. The file is
// autoreleased before init runs, so a failed one needs no cleanup here.
KTFile* createOpened(void (KTFile::*init)(KTFilePath*), KTFilePath* path)
{
    KTFile* file = KTNewObject<KTFile>();
    file->autorelease();
    if (KTCatchException([&] { (file->*init)(path); }))
        return nullptr;
    return file;
}

// Counterpart of createOpened() for data. These init methods open nothing, so no exception is
// caught here.
KTFile* createOnData(void (KTFile::*init)(KTData*), KTData* data)
{
    // Positions in data are 32-bit: a data object over 2 GB is refused whole
    // rather than seen cut.
    if (data && data->getLength() > INT_MAX) {
        KTLog("KTFile: %lld bytes of data are too many for a file on data.", (long long)data->getLength());
        return nullptr;
    }
    KTFile* file = KTNewObject<KTFile>();
    file->autorelease();
    (file->*init)(data);
    return file;
}

} // namespace

KTFile::KTFile() { raiseOpenFilesLimitOnce(); }

KTFile::~KTFile() { delete _private; }

// Closing comes first because close() still needs _filePath for its log message. A replacing
// stream released while open is therefore committed, unless a write failed. Over data only the
// lock is given back: the final length is set by close() or synchronize(), not here.
void KTFile::releaseObjects()
{
    if (_private)
        close();
    if (_dataLocked) {
        _data->unlockAddress();
        _dataLocked = false;
    }
    KTReleaseAndClear(_filePath);
    KTReleaseAndClear(_data);
    KTObject::releaseObjects();
}

//==============================================================================
// Opening

KTFile* KTFile::createForReadingAtPath(KTFilePath* path) { return createOpened(&KTFile::initForReadingAtPath, path); }
KTFile* KTFile::createForWritingAtPath(KTFilePath* path) { return createOpened(&KTFile::initForWritingAtPath, path); }
KTFile* KTFile::createForAppendingAtPath(KTFilePath* path) { return createOpened(&KTFile::initForAppendingAtPath, path); }
KTFile* KTFile::createForReadingData(KTData* data) { return createOnData(&KTFile::initForReadingData, data); }
KTFile* KTFile::createForWritingData(KTData* data) { return createOnData(&KTFile::initForWritingData, data); }
KTFile* KTFile::createForAppendingData(KTData* data) { return createOnData(&KTFile::initForAppendingData, data); }

// Like the other path-based init methods, raises KTFileException when the file cannot be opened;
// createForReadingAtPath() is the variant that returns null.
void KTFile::initForReadingAtPath(KTFilePath* filePath)
{
    KTAssert(filePath);
    openFile(filePath, kReading);
}

void KTFile::initForWritingAtPath(KTFilePath* filePath)
{
    KTAssert(filePath != 0);
    openFile(filePath, kWriting);
}

void KTFile::initForWritingDataForkAtPath(KTFilePath* filePath)
{
    KTAssert(filePath != 0);
    openFile(filePath, kWritingDataFork);
}

void KTFile::initForAppendingAtPath(KTFilePath* filePath)
{
    KTAssert(filePath);
    openFile(filePath, kAppending);
}

// Opens the descriptor for the given mode or raises. The new state is built in a local unique_ptr
// and handed to the stream only at the end, so a failed open leaves _private and _filePath as they
// were.
void KTFile::openFile(KTFilePath* filePath, int mode)
{
    // Paths of other kinds (inside archives) open streams of their own.
    if (!filePath->isKindOfClassWithName(KTSTR("KTHFSFilePath")))
        raiseCannotOpen(filePath);
    KTHFSFilePath* hfsFilepath = static_cast<KTHFSFilePath*>(filePath);
    std::optional<std::string> unixPath = hfsFilepath->getUnixPath();
    // Freed by the unwinding when opening fails.
    auto state = std::make_unique<KTFilePrivate>();
    // Does not return: it raises, so code after a fail() call can rely on the tested condition
    // being false.
    auto fail = [&]() { raiseCannotOpen(filePath); };

    // kWriting is left out because its target need not exist yet.
    if (mode == kReading || mode == kAppending || mode == kWritingDataFork) {
        if (mode == kAppending)
            KTAssert(hfsFilepath->getFSRefPtr());
        if (!unixPath || !hfsFilepath->getFSRefPtr() || hfsFilepath->isDirectory())
            fail();
    }

    if (mode == kReading) {
        // Without waiting for a writer of a named pipe, and only a regular
        // file: a pipe or a device put where a file was is told, never read.
        Platform::ReadingFile opened = Platform::openFileForReading(*unixPath, INT64_MAX);
        if (!opened.isOpen()) {
            // The specific message is used only when something was found at the path and it is not
            // a regular file. Other failures get the plain message.
            if (opened.getKind() != 0 && !opened.isRegularFile())
                raiseCannotOpenBecause(filePath, Platform::getReadingProblemClause(opened, "a file"));
            fail();
        }
        // Takes the descriptor over from the local reader object, so that it outlives this block.
        state->descriptor = opened.releaseDescriptor();
        // Reads of a regular file never wait; later reads go as usual.
        ::fcntl(state->descriptor, F_SETFL, ::fcntl(state->descriptor, F_GETFL) & ~O_NONBLOCK);
    } else if (mode == kAppending) {
        // Without O_CREAT a missing file is an error. O_APPEND is not used either: the position is
        // put at the end once, below, and later seeks may move it to overwrite earlier bytes.
        state->descriptor = ::open(unixPath->c_str(), O_RDWR | O_CLOEXEC);
        if (state->descriptor < 0)
            fail();
        if (mode == kAppending && lseek(state->descriptor, 0, SEEK_END) < 0) {
            ::close(state->descriptor);
            fail();
        }
    } else {
        Platform::SafeFileWriter::Options options;
        if (mode == kWriting) {
            // Taken before anything is written, so that the new file carries them.
            state->codes.type = hfsFilepath->getOSFileType();
            state->codes.creator = hfsFilepath->getOSCreatorType();
            if (state->codes.creator == 0)
                state->codes.creator = Platform::kBlankCode;
            state->setsCodes = true;
            // A bare name ("phrase.wav") has no folder in its path: it is
            // made in the current folder.
            KTAssert(hfsFilepath->getPosixPath());
            KTString* name = hfsFilepath->getLastPathComponent();
            KTAssert(name);
            KTAssert(name->getLength() > 0);
        }
        if (!unixPath)
            fail();
        // Zero means success; any other value is an error number for the log. From here until the
        // commit, writes go to the writer's file and the target keeps its old contents.
        const int error = state->writer.open(*unixPath, options);
        if (error != 0) {
            KTLog("HFS: Cannot create spec %s (%i)", posixPathText(filePath), error);
            fail();
        }
        state->descriptor = state->writer.getFileDescriptor();
        state->isReplacing = true;
    }
    state->unixPath = *unixPath;
    delete _private;
    _private = state.release();
    KTAssign(_filePath, filePath);
}

// Makes data the backing and locks it. An earlier data object is unlocked before KTAssign replaces
// it, since afterwards _data no longer points to it. _dataLocked also marks the stream as open for
// writing.
void KTFile::attachData(KTData* data)
{
    KTAssert(data);
    if (_dataLocked) {
        _data->unlockAddress();
        _dataLocked = false;
    }
    KTAssign(_data, data);
    _data->lockAddress();
    _dataLocked = true;
}

void KTFile::initForReadingData(KTData* data)
{
    attachData(data);
    _position = 0;
    _logicalLength = data->getLength();
}

// The data keeps its old bytes and length for now; only the logical length starts at zero. Closing
// after writing 4 bytes over a 100-byte object leaves it 4 bytes long.
void KTFile::initForWritingData(KTData* data)
{
    attachData(data);
    _position = 0;
    _logicalLength = 0;
}

void KTFile::initForAppendingData(KTData* data)
{
    attachData(data);
    _position = data->getLength();
    _logicalLength = data->getLength();
}

//==============================================================================
// Reading

bool KTFile::readBytes(void* bytes, int* length)
{
    KTAssert(bytes);
    KTAssert(length);
    KTAssert(*length >= 0);
    if (_private) {
        const int fd = _private->descriptor;
        // If the position cannot be read, start is negative, the loop is skipped and the read
        // fails.
        const off_t start = lseek(fd, 0, SEEK_CUR);
        size_t done = 0;
        const size_t wanted = size_t(*length);
        while (start >= 0 && done < wanted) {
            // pread takes an explicit offset and leaves the descriptor's position alone, so a read
            // that fails halfway has nothing to undo. The position moves once, by the lseek after
            // the loop.
            const ssize_t n = pread(fd, static_cast<char*>(bytes) + done, wanted - done, start + off_t(done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += size_t(n);
        }
        // All or nothing: a read that runs past the end fails whole and leaves
        // the position where it was.
        if (start < 0 || done < wanted || lseek(fd, start + off_t(done), SEEK_SET) < 0) {
            *length = 0;
            return false;
        }
        return true;
    }
    if (!_data || _position >= _logicalLength) {
        *length = 0;
        return false;
    }
    // Unlike a file, data gives what it has: with 4 bytes left and 8 asked for, 4 are copied,
    // *length becomes 4 and the result is true. Callers that need the full count must compare
    // *length.
    const int count = std::min(*length, _logicalLength - _position);
    std::memcpy(bytes, _data->getBytes() + _position, size_t(count));
    _position += count;
    *length = count;
    return count > 0;
}

// Reads one value of at most 8 bytes, the size of the buffer. With swap, the bytes are first
// brought to big-endian order and then decoded to the machine's order: 34 12 from a little-endian
// stream is reversed to 12 34 and read as 0x1234. On failure value is left untouched.
bool KTFile::readSwapped(void* value, int width, bool swap)
{
    unsigned char buffer[8];
    int count = width;
    // The count is checked as well because a read over data may succeed with fewer bytes than
    // asked for.
    if (!readBytes(buffer, &count) || count != width)
        return false;
    if (!_byteOrder)
        std::reverse(buffer, buffer + width);
    // Big-endian bytes now, whatever the stream's order.
    switch (swap ? width : 1) {
    case 2: { int16_t v = KTReadBigEndian<int16_t>(buffer); std::memcpy(value, &v, 2); break; }
    case 4: { int32_t v = KTReadBigEndian<int32_t>(buffer); std::memcpy(value, &v, 4); break; }
    case 8: { int64_t v = KTReadBigEndian<int64_t>(buffer); std::memcpy(value, &v, 8); break; }
    default: std::memcpy(value, buffer, size_t(width)); break;
    }
    return true;
}

// Reads exactly length bytes at offset and leaves the stream's position unchanged. Over a file it
// does so by never using the position; a failed read may still have filled part of the buffer.
bool KTFile::readBytesAtOffset64(void* bytes, int64_t offset, int length)
{
    KTAssert(bytes);
    KTAssert(offset >= 0 && length >= 0);
    if (_private) {
        size_t done = 0;
        const size_t wanted = size_t(length);
        while (done < wanted) {
            const ssize_t n = pread(_private->descriptor, static_cast<char*>(bytes) + done, wanted - done,
                off_t(offset) + off_t(done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += size_t(n);
        }
        return true;
    }
    if (!_data)
        return false;
    // Over data: through the position, put back after.
    const int64_t position = getOffsetInFile64();
    seekToFileOffset64(offset);
    int count = length;
    const bool read = readBytes(bytes, &count) && count == length;
    seekToFileOffset64(position);
    return read;
}

bool KTFile::readByte(char* c)
{
    KTAssert(c != 0);
    return readSwapped(c, 1, false);
}

bool KTFile::readShort(int16_t* s)
{
    KTAssert(s != 0);
    return readSwapped(s, 2, true);
}

bool KTFile::readInt(int32_t* i)
{
    KTAssert(i != 0);
    return readSwapped(i, 4, true);
}

// The four bytes are swapped as an integer and copied as raw bits, so no numeric conversion takes
// place.
bool KTFile::readFloat(float* f)
{
    KTAssert(f != 0);
    return readSwapped(f, 4, true);
}

bool KTFile::readDouble(double* f)
{
    KTAssert(f != 0);
    return readSwapped(f, 8, true);
}

bool KTFile::readSInt64(int64_t* s)
{
    KTAssert(s != 0);
    return readSwapped(s, 8, true);
}

// A length of zero gives an empty object, while a non-zero length at the end gives null. With 4
// bytes left and 10 asked for, a file gives null but data gives an object of 4 bytes.
KTData* KTFile::readDataOfLength(int length)
{
    KTAssert(length >= 0);
    if (length == 0)
        return KTData::createWithSize(0);
    // A length read from a file is not trusted with an allocation larger than
    // what is left to read.
    const int64_t remaining = getRemainingLength();
    if (remaining <= 0)
        return nullptr;
    if (_private && length > remaining)
        return nullptr;
    // The limit matters only over data, since a file with too little left has already returned
    // null.
    const int size = int(std::min<int64_t>(length, remaining));
    KTData* data = KTData::createWithSize(size);
    data->lockAddress();
    int count = size;
    const bool read = readBytes(data->getBytes(), &count);
    data->unlockAddress();
    if (!read)
        return nullptr;
    data->setLength(count);
    return data;
}

KTData* KTFile::readDataToEndOfFile()
{
    // May be negative when the position was moved past the end. It is then raised to 0 below,
    // which yields an empty object, and the position returns to the end.
    const int64_t remaining = getRemainingLength();
    if (remaining > INT_MAX) {
        KTLog("KTFile::readDataToEndOfFile(): %lld bytes of '%s' do not fit one data object", (long long)remaining,
            posixPathText(_filePath));
        return nullptr;
    }
    KTData* data = readDataOfLength(int(std::max<int64_t>(remaining, 0)));
    if (data)
        seekToEndOfFile64();
    return data;
}

//==============================================================================
// Writing

bool KTFile::writeBytes(const void* bytes, int length)
{
    KTAssert(length >= 0);
    if (length == 0)
        return true;
    KTAssert(bytes != 0);
    if (_private) {
        const char* next = static_cast<const char*>(bytes);
        size_t left = size_t(length);
        // write may take fewer bytes than offered, so the loop goes on from where it stopped.
        // After a failure the bytes already taken stay written.
        while (left > 0) {
            const ssize_t n = ::write(_private->descriptor, next, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // Remembered for close(), which then keeps the old file and reports this error
                // instead of renaming.
                _private->writeFailed = true;
                // A write that takes nothing without an error has met a full disk.
                _private->writeError = n < 0 ? errno : ENOSPC;
                return false;
            }
            next += n;
            left -= size_t(n);
        }
        return true;
    }
    // A closed data stream has given its data its length and writes no more.
    if (!_data || !_dataLocked)
        return false;
    // Added in 64 bits so that the sum cannot overflow before it is compared with the limit.
    const int64_t end = int64_t(_position) + length;
    if (end > INT_MAX - kDataGrowth)
        return false;
    if (_data->getLength() < end) {
        // The length before growing marks where the new bytes start; from there on they are
        // zeroed.
        const int oldLength = _data->getLength();
        _data->unlockAddress();
        // Rounds up to the next multiple of 16384, always beyond end: an end of 100 gives 16384,
        // an end of 16384 gives 32768. Many small writes thus share one enlargement, and the
        // surplus is cut off by close() or synchronize().
        _data->setLength(int(end / kDataGrowth * kDataGrowth + kDataGrowth));
        _data->lockAddress();
        // Data wrapped around foreign bytes cannot grow.
        if (_data->getLength() < end)
            return false;
        std::memset(_data->getBytes() + oldLength, 0, size_t(_data->getLength() - oldLength));
    }
    // After a seek past the logical end, the gap may still hold old bytes of the data. Seeking to
    // 10 in a fresh writing stream and writing 4 bytes zeroes bytes 0 to 9 and makes the logical
    // length 14.
    if (_position > _logicalLength)
        std::memset(_data->getBytes() + _logicalLength, 0, size_t(_position - _logicalLength));
    std::memcpy(_data->getBytes() + _position, bytes, size_t(length));
    _position = int32_t(end);
    // Overwriting in the middle does not shorten the stream: 4 bytes written at position 10 of 100
    // leave the length at 100.
    _logicalLength = std::max(_logicalLength, _position);
    return true;
}

// Reverse of readSwapped(): the value is laid out big-endian, then turned round for a
// little-endian stream, so 0x1234 goes out as 12 34 or as 34 12. The width must not exceed 8.
bool KTFile::writeSwapped(const void* value, int width, bool swap)
{
    unsigned char buffer[8];
    switch (swap ? width : 1) {
    case 2: { int16_t v; std::memcpy(&v, value, 2); KTWriteBigEndian(buffer, v); break; }
    case 4: { int32_t v; std::memcpy(&v, value, 4); KTWriteBigEndian(buffer, v); break; }
    case 8: { int64_t v; std::memcpy(&v, value, 8); KTWriteBigEndian(buffer, v); break; }
    default: std::memcpy(buffer, value, size_t(width)); break;
    }
    if (!_byteOrder)
        std::reverse(buffer, buffer + width);
    return writeBytes(buffer, width);
}

bool KTFile::writeByte(char c) { return writeSwapped(&c, 1, false); }
bool KTFile::writeShort(int16_t s) { return writeSwapped(&s, 2, true); }
bool KTFile::writeInt(int32_t i) { return writeSwapped(&i, 4, true); }
bool KTFile::writeFloat(float f) { return writeSwapped(&f, 4, true); }
bool KTFile::writeDouble(double f) { return writeSwapped(&f, 8, true); }
bool KTFile::writeSInt64(int64_t s) { return writeSwapped(&s, 8, true); }

bool KTFile::writeData(KTData* data)
{
    KTAssert(data != 0);
    if (data->getLength() == 0)
        return true;
    // One write takes a 32-bit count: larger data goes in pieces.
    data->lockAddress();
    bool written = true;
    // Stops at the first piece that fails; the pieces before it stay written.
    for (int64_t done = 0; written && done < data->getLength();) {
        const int piece = int(std::min<int64_t>(data->getLength() - done, INT_MAX));
        written = writeBytes(data->getBytes() + done, piece);
        done += piece;
    }
    data->unlockAddress();
    return written;
}

//==============================================================================
// Position and control

int64_t KTFile::getOffsetInFile64()
{
    if (_data && !_private)
        return _position;
    KTAssert(_private);
    const off_t offset = lseek(_private->descriptor, 0, SEEK_CUR);
    // A failed lseek is reported as 0, so callers cannot tell it from the start of the file.
    return offset < 0 ? 0 : int64_t(offset);
}

int64_t KTFile::seekToEndOfFile64()
{
    if (_data && !_private) {
        // The end is the logical length, not the length of the data object, which may include
        // padding from growth.
        _position = _logicalLength;
        return _position;
    }
    KTAssert(_private);
    const off_t offset = lseek(_private->descriptor, 0, SEEK_END);
    return offset < 0 ? 0 : int64_t(offset);
}

void KTFile::seekToFileOffset64(int64_t offset)
{
    KTAssert(offset >= 0);
    if (_data && !_private) {
        // A data object holds at most 2 GB: an offset beyond is refused.
        if (offset > INT_MAX) {
            KTLog("KTFile::seekToFileOffset(): offset %lld beyond the 32-bit range of data", (long long)offset);
            return;
        }
        // An offset past the logical end is accepted. Reads there fail, and a write fills the gap
        // with zeros.
        _position = int32_t(offset);
        return;
    }
    KTAssert(_private);
    lseek(_private->descriptor, off_t(offset), SEEK_SET);
}

// Serves the 32-bit variants of the offset methods: an offset over INT_MAX is logged and becomes
// -1 instead of being cut.
static int narrowOffset(int64_t offset, const char* operation, KTFilePath* path)
{
    if (offset <= INT_MAX)
        return int(offset);
    KTLog("KTFile::%s(): offset %lld of '%s' does not fit 32 bits", operation, (long long)offset, posixPathText(path));
    return -1;
}

int KTFile::getOffsetInFile() { return narrowOffset(getOffsetInFile64(), "getOffsetInFile", _filePath); }
// The seek is done before the result is narrowed, so the position is at the end even when -1 is
// returned.
int KTFile::seekToEndOfFile() { return narrowOffset(seekToEndOfFile64(), "seekToEndOfFile", _filePath); }

void KTFile::seekToFileOffset(int offset)
{
    KTAssert(offset >= 0);
    seekToFileOffset64(offset);
}

// Finds the end by seeking there and back, so it moves the position for a moment. The result is
// negative when the position lies past the end, and 0 for a stream with no backing.
int64_t KTFile::getRemainingLength()
{
    if (!_private && !_data)
        return 0;
    const int64_t position = getOffsetInFile64();
    const int64_t end = seekToEndOfFile64();
    seekToFileOffset64(position);
    return end - position;
}

// Over data, trims the padding so that the object shows exactly what was written, and locks it
// again so that writing can go on. For a replacing stream it flushes the writer's file but does
// not rename it.
void KTFile::synchronize()
{
    if (_data && !_private) {
        if (_dataLocked) {
            _data->unlockAddress();
            _data->setLength(_logicalLength);
            _data->lockAddress();
        }
        return;
    }
    KTAssert(_private);
    if (fsync(_private->descriptor) != 0)
        KTLog("Cannot sync file. (%i)", errno);
}

// Ends the stream and returns whether its result was stored. For a file the error is also kept in
// _closeError and left in errno. Calling it again is harmless: _private is already null and the
// data is already unlocked.
bool KTFile::close()
{
    if (_private) {
        KTFilePrivate* state = _private;
        // Detached before the work starts, so the stream counts as closed whatever the outcome,
        // and a second close() cannot commit or close the descriptor again.
        _private = nullptr;
        int error = 0;
        if (state->isReplacing) {
            // What failed to be written is never put in place of the old file.
            if (state->writeFailed) {
                state->writer.abort();
                error = state->writeError != 0 ? state->writeError : EIO;
            } else if ((error = state->writer.commit()) == 0 && state->setsCodes)
                Platform::setTypeAndCreator(state->unixPath, state->codes);
        } else if (::close(state->descriptor) != 0)
            error = errno;
        delete state;
        _closeError = error;
        if (error != 0) {
            KTLog("HFS: Cannot close file %s (%i)", posixPathText(_filePath), error);
            // The caller names the cause: errno is the close's, the commit's or the rename's.
            errno = error;
        }
        return error == 0;
    }
    if (_data) {
        if (_dataLocked) {
            _data->unlockAddress();
            _dataLocked = false;
        }
        // A stream that was only read has equal lengths here, so its data is not touched.
        if (_data->getLength() != _logicalLength)
            _data->setLength(_logicalLength);
    }
    return true;
}

KTFilePath* KTFile::getFilePath() { return _filePath; }

// Over data there is no descriptor and the result is 0. For a replacing stream it is the
// descriptor of the writer's temporary file, and it stays owned by the stream.
int KTFile::getFileDescriptor()
{
    if (_data && !_private)
        return 0;
    KTAssert(_private);
    return _private->descriptor;
}
