// KTData and the base64 functions.
#include "KTFoundation/Values/KTData.h"

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMemory.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Files/KTFile.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTHFSFilePath.h"
#include "KTFoundation/Files/KTSwapFile.h"
#include "KTFoundation/Files/KTURL.h"
#include "Platform/Files/PlatformFileReading.h"
#include "Platform/Files/PlatformSafeFileWriter.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

KT_IMPLEMENT_CLASS(KTData, KTObject)

static constexpr int64_t kMinimumCapacity = 16;

int64_t KTData::getCapacity() const { return _memoryHandle ? KTMemoryGetSize(_memoryHandle) : 0; }

void KTData::accountExtraBytes(long long oldBytes, long long newBytes)
{
    if (!KTAllocationStatisticsAreEnabled())
        return;
    if (KTClassDescription* description = getClassDescription())
        description->_addExtraBytes(newBytes - oldBytes);
}

void KTData::releaseObjects()
{
    if (_swappable) {
        KTSwapFile::getDefaultSwapFile()->unregisterData(this);
        _swappable = false;
    }
    if (_memoryHandle) {
        accountExtraBytes(getCapacity(), 0);
        KTMemoryDispose(_memoryHandle);
        _memoryHandle = nullptr;
    }
    _length = 0;
    KTObject::releaseObjects();
}

//==============================================================================
// Creation

KTData* KTData::createWithBytes(const void* bytes, int64_t byteSize)
{
    KTAssert(byteSize >= 0);
    if (byteSize > 0)
        KTAssert(bytes);
    KTData* data = KTNewObject<KTData>();
    data->autorelease();
    data->setLength(byteSize);
    if (byteSize > 0) {
        data->lockAddress();
        std::memcpy(data->getBytes(), bytes, size_t(byteSize));
        data->unlockAddress();
    }
    return data;
}

KTData* KTData::createWithSize(int64_t byteSize)
{
    KTAssert(byteSize >= 0);
    KTData* data = KTNewObject<KTData>();
    data->autorelease();
    data->setLength(byteSize);
    return data;
}

KTData* KTData::createWithBytesNoCopy(const void* bytes, int64_t length)
{
    KTData* data = KTNewObject<KTData>();
    data->autorelease();
    return data->initWithBytesNoCopy(bytes, length);
}

KTData* KTData::createWithData(KTData* other)
{
    KTData* data = KTNewObject<KTData>();
    data->autorelease();
    data->appendData(other);
    return data;
}

KTData* KTData::createWithContentsOfFile(const char* posixPath)
{
    if (!posixPath)
        return nullptr;
    KTData* data = KTNewObject<KTData>();
    data->autorelease();
    return data->initWithContentsOfFile(posixPath);
}

KTData* KTData::createWithContentsOfFile(KTString* posixPath)
{
    const std::optional<std::string> unixPath = KTHFSFilePath::getUnixPathOfString(posixPath);
    return unixPath ? createWithContentsOfFile(unixPath->c_str()) : nullptr;
}

KTData* KTData::createWithBase64EncodedString(KTString* text)
{
    KTAssert(text);
    const char* chars = text->getCString();
    int size = Base64decode_len(chars);
    char* buffer = static_cast<char*>(KTMalloc(size));
    int length = Base64decode(buffer, chars);
    KTData* data = createWithBytes(buffer, length);
    KTFree(buffer);
    return data;
}

KTData* KTData::initWithBytesNoCopy(const void* bytes, int64_t length)
{
    KTAssert(length >= 0);
    _wrappedBytes = static_cast<const char*>(bytes);
    _wrappedLength = length;
    return this;
}

KTData* KTData::initWithContentsOfFile(const char* posixPath)
{
    if (!posixPath)
        return nullptr;
    // Without waiting for a writer of a named pipe: what is opened is looked
    // at, and only a regular file within the bound is read.
    int descriptor = ::open(posixPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0)
        return nullptr;
    struct stat info;
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) || int64_t(info.st_size) > kMostWholeFileBytes) {
        ::close(descriptor);
        return nullptr;
    }
    const int64_t size = int64_t(info.st_size);
    bool ok = true;
    if (size > 0) {
        setLength(size);
        lockAddress();
        char* bytes = getBytes();
        int64_t done = 0;
        while (done < size) {
            ssize_t n = ::read(descriptor, bytes + done, size_t(size - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ok = false;
                break;
            }
            done += n;
        }
        unlockAddress();
    }
    ::close(descriptor);
    return ok ? this : nullptr;
}

void KTData::setCanSwap(bool canSwap)
{
    if (canSwap == _swappable)
        return;
    KTSwapFile* swapFile = KTSwapFile::getDefaultSwapFile();
    if (canSwap) {
        swapFile->registerData(this);
    } else {
        if (_swappedOut)
            swapFile->swapIn(this);
        swapFile->unregisterData(this);
    }
    _swappable = canSwap;
}

KTData* KTData::createWithContentsOfURL(KTURL* url, KTString*)
{
    if (!url || !url->getStringValue())
        return nullptr;
    // CoreFoundation's error numbers, which callers may know from the log.
    constexpr int kUnknownSchemeError = -11;
    constexpr int kResourceNotFoundError = -12;
    KTString* text = url->getStringValue();
    KTFilePath* path = nullptr;
    int error = kUnknownSchemeError;
    if (text->containsString(KTSTR("://")) && url->getProtocol()->isCaseInsensitiveEqualTo(KTSTR("file"))
        && url->getPathName()->containsChar('/')) {
        path = url->getFilePath();
        error = kResourceNotFoundError;
    }
    KTData* data = path ? createWithContentsOfFile(path) : nullptr;
    if (!data)
        KTLog("CFURLCreateDataAndPropertiesFromResource failed with error:%d for url:%s", error, text->getCString());
    return data;
}

KTData* KTDataWithBytes(void* bytes, int64_t byteSize) { return KTData::createWithBytes(bytes, byteSize); }
KTData* KTDataWithSize(int64_t byteSize) { return KTData::createWithSize(byteSize); }
KTData* KTDataWithContentsOfFile(const char* posixPath) { return KTData::createWithContentsOfFile(posixPath); }

//==============================================================================
// Access and editing

char* KTData::getBytes()
{
    if (_wrappedBytes)
        return const_cast<char*>(_wrappedBytes);
    if (!_memoryHandle) {
        KTLog("KTData::bytes(). Data object doesn't have alloced memory yet.");
        return nullptr;
    }
    return static_cast<char*>(KTMemoryGetAddress(_memoryHandle));
}

int64_t KTData::getLength() const
{
    if (_wrappedBytes)
        return _wrappedLength;
    return _memoryHandle ? _length : 0;
}

void KTData::setLength(int64_t length)
{
    KTAssert(length >= 0);
    // Wrapped bytes have a fixed length.
    if (_wrappedBytes)
        return;
    if (_memoryHandle) {
        if (KTMemoryAddressIsLocked(_memoryHandle))
            KTExitOnError("KTData: Cannot change size while beeing locked.");
        const int64_t capacity = getCapacity();
        if (length > capacity) {
            const int64_t newCapacity = std::max<int64_t>(capacity * 2, length);
            KTMemorySetSize(_memoryHandle, newCapacity);
            accountExtraBytes(capacity, newCapacity);
            std::memset(static_cast<char*>(KTMemoryGetAddress(_memoryHandle)) + capacity, 0, size_t(newCapacity - capacity));
        }
        _length = length;
        return;
    }
    if (length == 0)
        return;
    const int64_t capacity = std::max(length, kMinimumCapacity);
    _memoryHandle = KTAllocateMemoryWithSize(capacity);
    accountExtraBytes(0, capacity);
    std::memset(KTMemoryGetAddress(_memoryHandle), 0, size_t(capacity));
    _length = length;
}

void KTData::setBytes(const void* bytes, int64_t byteSize)
{
    KTAssert(byteSize >= 0);
    if (byteSize == 0)
        return;
    KTAssert(bytes);
    setLength(byteSize);
    lockAddress();
    std::memmove(getBytes(), bytes, size_t(byteSize));
    unlockAddress();
}

void KTData::appendBytes(const void* someBytes, int64_t count)
{
    KTAssert(someBytes);
    KTAssert(count >= 0);
    if (count == 0 || _wrappedBytes)
        return;
    const int64_t old = getLength();
    KTAssert(count <= INT64_MAX - old);
    // The source may lie inside this data's own buffer, which growing moves.
    const char* source = static_cast<const char*>(someBytes);
    char* current = _memoryHandle ? static_cast<char*>(KTMemoryGetAddress(_memoryHandle)) : nullptr;
    bool isOwn = current && source >= current && source < current + getCapacity();
    ptrdiff_t offset = isOwn ? source - current : 0;
    setLength(old + count);
    lockAddress();
    char* bytes = getBytes();
    std::memmove(bytes + old, isOwn ? bytes + offset : source, size_t(count));
    unlockAddress();
}

void KTData::appendData(KTData* data)
{
    KTAssert(data);
    const int64_t count = data->getLength();
    if (count == 0 || _wrappedBytes)
        return;
    const int64_t old = getLength();
    KTAssert(count <= INT64_MAX - old);
    // Resized before either side is locked; appending a data to itself then
    // copies its first half.
    setLength(old + count);
    lockAddress();
    data->lockAddress();
    std::memmove(getBytes() + old, data->getBytes(), size_t(count));
    data->unlockAddress();
    unlockAddress();
}

KTData* KTData::getSubdataWithRange(KTRange range)
{
    KTAssert(range.location >= 0 && range.length >= 0);
    KTAssert(getLength() >= int64_t(range.location) + range.length);
    if (range.length == 0)
        return createWithSize(0);
    return createWithBytes(getBytes() + range.location, range.length);
}

void KTData::lockAddress()
{
    if (_wrappedBytes || !_memoryHandle)
        return;
    if (_swappedOut)
        KTSwapFile::getDefaultSwapFile()->swapIn(this);
    KTMemoryLockAddress(_memoryHandle);
}

void KTData::unlockAddress()
{
    if (_wrappedBytes || !_memoryHandle)
        return;
    KTMemoryUnlockAddress(_memoryHandle);
}

void KTData::_swapEndian()
{
    const int64_t length = getLength();
    if (length > 0 && _dataEncoding != KTDataEncodingRaw)
        KTSwapArray(getBytes(), length, _dataEncoding);
}

//==============================================================================
// Files

bool KTData::writeToFile(const char* posixPath) { return writeToFile(posixPath, false); }

bool KTData::writeToFile(const char* posixPath, bool)
{
    if (!posixPath)
        return false;
    // Every write is atomic: the old contents stay until the new are complete.
    Platform::SafeFileWriter writer;
    if (writer.open(posixPath) != 0)
        return false;
    const int64_t length = getLength();
    int error = 0;
    if (length > 0) {
        lockAddress();
        error = writer.write(getBytes(), size_t(length));
        unlockAddress();
    }
    if (error != 0) {
        writer.abort();
        return false;
    }
    return writer.commit() == 0;
}

bool KTData::writeToFile(KTFilePath* path) { return writeToFile(path, false); }

bool KTData::writeToFile(KTFilePath* path, bool)
{
    if (!path)
        return false;
    KTFile* file = path->getFileForWriting();
    if (!file)
        return false;
    const bool written = file->writeData(this);
    // close puts the new contents in place, or keeps the old file when the
    // write failed.
    return file->close() && written;
}

KTData* KTData::createWithContentsOfFile(KTFilePath* path)
{
    return createWithContentsOfFile(path, kMostWholeFileBytes, nullptr, "a file");
}

KTData* KTData::createWithContentsOfFile(KTFilePath* path, int64_t mostBytes, KTString** problem, const char* what)
{
    if (problem)
        *problem = nullptr;
    if (!path)
        return nullptr;
    const auto tell = [&](const std::string& clause) -> KTData* {
        if (problem)
            *problem = KTStringForSystemText(clause);
        return nullptr;
    };
    KTHFSFilePath* hfsPath = path->isKindOfClassWithName(KTSTR("KTHFSFilePath")) ? static_cast<KTHFSFilePath*>(path)
                                                                                 : nullptr;
    const std::optional<std::string> unixPath = hfsPath ? hfsPath->getUnixPath() : std::nullopt;
    if (unixPath) {
        Platform::ReadingFile opened = Platform::openFileForReading(*unixPath, mostBytes);
        if (!opened.isOpen())
            return tell(Platform::getReadingProblemClause(opened, what));
        KTData* data = KTNewObject<KTData>();
        data->autorelease();
        const int64_t size = opened.getSize();
        if (size > 0) {
            data->setLength(size);
            data->lockAddress();
            const int error = Platform::readFully(opened.getDescriptor(), data->getBytes(), size_t(size), 0);
            data->unlockAddress();
            if (error != 0)
                return tell(error == EIO ? std::string("cannot be read (it changed while it was read)")
                                         : "cannot be read (" + std::string(std::strerror(error)) + ")");
        }
        return data;
    }
    // Paths of other kinds (inside archives) read through their own streams.
    KTFile* file = path->getFileForReading();
    if (!file)
        return tell("cannot be read");
    KTData* data = nullptr;
    if (file->getRemainingLength() <= mostBytes)
        data = file->readDataToEndOfFile();
    file->close();
    if (!data)
        return tell("holds more than the " + Platform::getByteCountText(mostBytes) + " " + what + " can hold");
    return data;
}

bool KTData::writeToFile(KTString* posixPath) { return writeToFile(posixPath, false); }

bool KTData::writeToFile(KTString* posixPath, bool atomically)
{
    const std::optional<std::string> unixPath = KTHFSFilePath::getUnixPathOfString(posixPath);
    return unixPath ? writeToFile(unixPath->c_str(), atomically) : false;
}

KTString* KTData::getBase64EncodedString()
{
    // The text is a string of 32-bit length: larger data has no such form.
    if (getLength() > int64_t(INT_MAX) / 4 * 3 - 3)
        KTException::raiseFormat(KTSTR("KTRangeException"), "KTData: %lld bytes are too many for base64 text.", (long long)getLength());
    const int length = int(getLength());
    char* text = static_cast<char*>(KTMalloc(Base64encode_len(length)));
    Base64encode(text, length > 0 ? getBytes() : "", length);
    KTString* string = KTString::createWithCString(text);
    KTFree(text);
    return string;
}

//==============================================================================
// Archives hold the elements big-endian.

void KTData::encodeWithCoder(KTCoder* coder)
{
    // Archives store the length in 32 bits: larger data is refused whole.
    if (getLength() > INT_MAX)
        KTException::raiseFormat(KTSTR("KTCodingException"), "KTData: %lld bytes do not fit an archive.", (long long)getLength());
    coder->encodeInt(_dataEncoding);
    lockAddress();
    if (_dataEncoding != KTDataEncodingRaw) {
        coder->encodeInt(1);
        _swapEndian();
    }
    const int length = int(getLength());
    coder->encodeInt(length);
    coder->encodeBytes(length > 0 ? getBytes() : "", length);
    if (_dataEncoding != KTDataEncodingRaw)
        _swapEndian();
    unlockAddress();
}

void KTData::initWithCoder(KTCoder* coder)
{
    _dataEncoding = KTDataEncoding(coder->decodeInt());
    int marker = _dataEncoding != KTDataEncodingRaw ? coder->decodeInt() : 0;
    int length = coder->decodeInt();
    if (length < 0)
        KTException::raiseFormat(KTSTR("KTCodingException"), "KTData: negative length %d in archive.", length);
    // The block carries its own length, which the stream checks against the
    // bytes it holds before anything is allocated; the archived length only
    // has to agree with it.
    int stored = -1;
    char* block = coder->decodeBytesWithReturnedLength(&stored);
    if (!block || stored != length) {
        if (block)
            KTFree(block);
        KTException::raiseFormat(KTSTR("KTCodingException"), "KTData: archived length %d does not match its %d bytes.", length, stored);
    }
    setLength(length);
    if (length > 0) {
        lockAddress();
        std::memcpy(getBytes(), block, size_t(length));
        if (_dataEncoding != KTDataEncodingRaw && marker == 1)
            _swapEndian();
        unlockAddress();
    }
    KTFree(block);
}

//==============================================================================
// Base64

static const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 64 for characters outside the alphabet.
static unsigned char base64ValueOf(unsigned char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return 64;
}

int Base64encode_len(int len) { return ((len + 2) / 3) * 4 + 1; }

int Base64encode(char* out, const char* in, int len)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(in);
    char* p = out;
    int i = 0;
    for (; i + 2 < len; i += 3) {
        *p++ = kBase64Alphabet[bytes[i] >> 2];
        *p++ = kBase64Alphabet[((bytes[i] & 0x03) << 4) | (bytes[i + 1] >> 4)];
        *p++ = kBase64Alphabet[((bytes[i + 1] & 0x0F) << 2) | (bytes[i + 2] >> 6)];
        *p++ = kBase64Alphabet[bytes[i + 2] & 0x3F];
    }
    if (i < len) {
        *p++ = kBase64Alphabet[bytes[i] >> 2];
        if (i + 1 == len) {
            *p++ = kBase64Alphabet[(bytes[i] & 0x03) << 4];
            *p++ = '=';
        } else {
            *p++ = kBase64Alphabet[((bytes[i] & 0x03) << 4) | (bytes[i + 1] >> 4)];
            *p++ = kBase64Alphabet[(bytes[i + 1] & 0x0F) << 2];
        }
        *p++ = '=';
    }
    *p++ = 0;
    return int(p - out);
}

static int leadingAlphabetCount(const char* text)
{
    int n = 0;
    while (base64ValueOf(static_cast<unsigned char>(text[n])) < 64)
        ++n;
    return n;
}

int Base64decode_len(const char* text) { return ((leadingAlphabetCount(text) + 3) / 4) * 3 + 1; }

int Base64decode(char* out, const char* text)
{
    int n = leadingAlphabetCount(text);
    const unsigned char* in = reinterpret_cast<const unsigned char*>(text);
    unsigned char* p = reinterpret_cast<unsigned char*>(out);
    int i = 0;
    for (; i + 3 < n; i += 4) {
        unsigned v0 = base64ValueOf(in[i]), v1 = base64ValueOf(in[i + 1]);
        unsigned v2 = base64ValueOf(in[i + 2]), v3 = base64ValueOf(in[i + 3]);
        *p++ = static_cast<unsigned char>((v0 << 2) | (v1 >> 4));
        *p++ = static_cast<unsigned char>((v1 << 4) | (v2 >> 2));
        *p++ = static_cast<unsigned char>((v2 << 6) | v3);
    }
    int rest = n - i;
    if (rest >= 2) {
        unsigned v0 = base64ValueOf(in[i]), v1 = base64ValueOf(in[i + 1]);
        *p++ = static_cast<unsigned char>((v0 << 2) | (v1 >> 4));
        if (rest == 3) {
            unsigned v2 = base64ValueOf(in[i + 2]);
            *p++ = static_cast<unsigned char>((v1 << 4) | (v2 >> 2));
        }
    }
    *p = 0;
    return int(p - reinterpret_cast<unsigned char*>(out));
}
