// KTTypedStream: the tagged value stream on data objects and on files.

#include "KTFoundation/Archives/KTTypedStream.h"

#include "KTFoundation/Files/KTFile.h"
#include "KTFoundation/Runtime/KTByteOrder.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMemory.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTData.h"

#include <climits>
#include <cstring>

KT_IMPLEMENT_CLASS(KTTypedStream, KTObject)

namespace {

constexpr char kIntTag = 'i';
constexpr char kFloatTag = 'f';
constexpr char kDoubleTag = 'd';
constexpr char kCharTag = 'c';
constexpr char kStringTag = '*';
constexpr char kBytesTag = 'b';
// Room a growing data object gets beyond what an item needs.
constexpr int kGrowth = 1024;

} // namespace

void KTTypedStream::releaseObjects()
{
    if (_data)
        _data->unlockAddress();
    KTReleaseAndClear(_data);
    KTReleaseAndClear(_file);
    KTObject::releaseObjects();
}

//==============================================================================
// Attaching

KTTypedStream* KTTypedStream::initWithDataForWriting(KTData* data)
{
    KTAssert(this != 0);
    if (_data)
        _data->unlockAddress();
    if (data)
        KTAssign(_data, data);
    else {
        KTData* fresh = KTNewObject<KTData>();
        KTAssign(_data, fresh);
        fresh->release();
    }
    _data->setLength(kGrowth);
    _position = 0;
    _data->lockAddress();
    return this;
}

KTTypedStream* KTTypedStream::initWithFileForWriting(KTFile* file)
{
    KTAssert(this != 0);
    if (!file)
        return nullptr;
    KTAssign(_file, file);
    _position = 0;
    _file->seekToFileOffset(0);
    return this;
}

KTTypedStream* KTTypedStream::initWithDataForReading(KTData* data)
{
    KTAssert(this != 0);
    KTAssert(data);
    if (_data)
        _data->unlockAddress();
    KTAssign(_data, data);
    _position = 0;
    _data->lockAddress();
    return this;
}

KTTypedStream* KTTypedStream::initWithFileForReading(KTFile* file)
{
    KTAssert(this != 0);
    if (!file)
        return nullptr;
    KTAssign(_file, file);
    _position = 0;
    return this;
}

//==============================================================================
// Writing

bool KTTypedStream::makeRoom(int64_t need)
{
    const int64_t end = int64_t(_position) + need;
    if (end < _data->getLength())
        return true;
    // A data object holds at most 2 GB: an item beyond that is refused.
    if (end + kGrowth > INT_MAX) {
        KTLog("KTTypedStream: an item of %lld bytes does not fit the data", (long long)need);
        return false;
    }
    _data->unlockAddress();
    _data->setLength(int(end + kGrowth));
    _data->lockAddress();
    return true;
}

bool KTTypedStream::storeItem(char tag, const unsigned char* payload, int width)
{
    if (!makeRoom(width + 1))
        return false;
    unsigned char* at = reinterpret_cast<unsigned char*>(_data->getBytes()) + _position;
    at[0] = (unsigned char)tag;
    std::memcpy(at + 1, payload, size_t(width));
    _position += width + 1;
    return true;
}

bool KTTypedStream::writeInt(int32_t value)
{
    KTAssert(_data || _file);
    if (_file)
        return _file->writeByte(kIntTag) && _file->writeInt(value);
    unsigned char payload[4];
    KTWriteBigEndian(payload, value);
    return storeItem(kIntTag, payload, 4);
}

bool KTTypedStream::writeFloat(float value)
{
    KTAssert(_data || _file);
    if (_file)
        return _file->writeByte(kFloatTag) && _file->writeFloat(value);
    unsigned char payload[4];
    KTWriteBigEndian(payload, value);
    return storeItem(kFloatTag, payload, 4);
}

bool KTTypedStream::writeDouble(double value)
{
    KTAssert(_data || _file);
    if (_file)
        return _file->writeByte(kDoubleTag) && _file->writeDouble(value);
    unsigned char payload[8];
    KTWriteBigEndian(payload, value);
    return storeItem(kDoubleTag, payload, 8);
}

bool KTTypedStream::writeChar(char value)
{
    KTAssert(_data || _file);
    if (_file)
        return _file->writeByte(kCharTag) && _file->writeByte(value);
    const unsigned char payload = (unsigned char)value;
    return storeItem(kCharTag, &payload, 1);
}

bool KTTypedStream::writeCounted(char tag, const void* bytes, int length)
{
    if (_file)
        return _file->writeByte(tag) && _file->writeByte(kIntTag) && _file->writeInt(length)
            && _file->writeBytes(bytes, length);
    if (!makeRoom(int64_t(length) + 16))
        return false;
    unsigned char* at = reinterpret_cast<unsigned char*>(_data->getBytes()) + _position;
    at[0] = (unsigned char)tag;
    at[1] = (unsigned char)kIntTag;
    KTWriteBigEndian(at + 2, int32_t(length));
    if (length > 0)
        std::memcpy(at + 6, bytes, size_t(length));
    _position += 6 + length;
    return true;
}

bool KTTypedStream::writeString(KTString* s)
{
    KTAssert(_data || _file);
    KTAssert(s != 0);
    // The byte length of the 8-bit text, which is what is written; Mac OS Roman
    // has one byte per character, so any text round-trips.
    const char* text = s->getCString();
    return writeCounted(kStringTag, text, int(std::strlen(text)));
}

bool KTTypedStream::writeBytes(const void* bytes, int length)
{
    KTAssert(_data || _file);
    KTAssert(length >= 0);
    if (length > 0)
        KTAssert(bytes);
    return writeCounted(kBytesTag, bytes, length);
}

//==============================================================================
// Reading

bool KTTypedStream::loadItem(char tag, unsigned char* payload, int width, const char* dataLog, const char* fileLog)
{
    if (_file) {
        char found = 0;
        if (!_file->readByte(&found))
            return false;
        if (found != tag) {
            if (fileLog)
                KTLog("%s", fileLog);
            return false;
        }
        int count = width;
        return _file->readBytes(payload, &count) && count == width;
    }
    if (int64_t(_position) + 1 + width > _data->getLength())
        return false;
    const unsigned char* at = reinterpret_cast<const unsigned char*>(_data->getBytes()) + _position;
    if (char(at[0]) != tag) {
        if (dataLog)
            KTLog(dataLog, char(at[0]));
        return false;
    }
    std::memcpy(payload, at + 1, size_t(width));
    _position += width + 1;
    return true;
}

// A fixed-width item: its tag, then the value big-endian.
template <class T>
bool KTTypedStream::loadValue(char tag, T* value, const char* dataLog, const char* fileLog)
{
    unsigned char payload[sizeof(T)];
    if (!loadItem(tag, payload, int(sizeof(T)), dataLog, fileLog))
        return false;
    *value = KTReadBigEndian<T>(payload);
    return true;
}

bool KTTypedStream::readInt(int32_t* i)
{
    KTAssert(_data || _file);
    KTAssert(i);
    return loadValue(kIntTag, i, nullptr, nullptr);
}

bool KTTypedStream::readFloat(float* f)
{
    KTAssert(_data || _file);
    KTAssert(f);
    return loadValue(kFloatTag, f, "KTTypedStream inconsistency: Float expected, %c read.",
        "KTTypedStream inconsistency: Float expected.");
}

bool KTTypedStream::readDouble(double* f)
{
    KTAssert(_data || _file);
    KTAssert(f);
    return loadValue(kDoubleTag, f, "KTTypedStream inconsistency: Double expected, %c read.",
        "KTTypedStream inconsistency: Double expected.");
}

bool KTTypedStream::readChar(char* c)
{
    KTAssert(_data || _file);
    KTAssert(c);
    unsigned char payload = 0;
    if (!loadItem(kCharTag, &payload, 1, "KTTypedStream inconsistency: Char expected, %c read.",
            "KTTypedStream inconsistency: Char expected."))
        return false;
    *c = char(payload);
    return true;
}

bool KTTypedStream::readCountedHeader(char tag, int32_t* count)
{
    if (_file) {
        char found = 0;
        if (!_file->readByte(&found))
            return false;
        if (found != tag) {
            KTLog("KTTypedStream inconsistency: String expected.");
            return false;
        }
        // A forged count must not make the reader allocate what the file
        // does not hold.
        return readInt(count) && *count >= 0 && *count <= _file->getRemainingLength();
    }
    if (_position >= _data->getLength())
        return false;
    if (_data->getBytes()[_position] != tag) {
        KTLog("KTTypedStream inconsistency: String expected.");
        return false;
    }
    const int32_t start = _position;
    ++_position;
    if (!readInt(count) || *count < 0 || int64_t(_position) + *count > _data->getLength()) {
        _position = start;
        return false;
    }
    return true;
}

bool KTTypedStream::readString(KTString* s)
{
    KTAssert(_data || _file);
    KTAssert(s);
    int32_t count = 0;
    if (!readCountedHeader(kStringTag, &count))
        return false;
    if (_file) {
        char* text = (char*)KTMalloc(count + 1);
        int read = count;
        const bool ok = count == 0 || (_file->readBytes(text, &read) && read == count);
        text[ok ? count : 0] = 0;
        if (ok)
            s->setCStringWithLength(text, count);
        KTFree(text);
        return ok;
    }
    s->setCStringWithLength(_data->getBytes() + _position, count);
    _position += count;
    return true;
}

bool KTTypedStream::readBytes(void* bytes, int length)
{
    KTAssert(_data || _file);
    KTAssert(length >= 0);
    if (length > 0)
        KTAssert(bytes);
    const int32_t start = _position;
    int32_t count = 0;
    if (!readCountedHeader(kBytesTag, &count))
        return false;
    if (count != length) {
        KTLog("KTTypedStream inconsistency: Bytes of length %i expected.", length);
        if (!_file)
            _position = start;
        return false;
    }
    if (count == 0)
        return true;
    if (_file) {
        int read = count;
        return _file->readBytes(bytes, &read) && read == count;
    }
    std::memcpy(bytes, _data->getBytes() + _position, size_t(count));
    _position += count;
    return true;
}

char* KTTypedStream::readBytesWithReturnedLength(int* length)
{
    KTAssert(_data || _file);
    KTAssert(length);
    int32_t count = 0;
    if (!readCountedHeader(kBytesTag, &count)) {
        *length = -1;
        return nullptr;
    }
    char* block = (char*)KTMalloc(count);
    if (_file) {
        int read = count;
        if (count > 0 && !(_file->readBytes(block, &read) && read == count)) {
            KTFree(block);
            *length = -1;
            return nullptr;
        }
    } else {
        if (count > 0)
            std::memcpy(block, _data->getBytes() + _position, size_t(count));
        _position += count;
    }
    *length = count;
    return block;
}

//==============================================================================
// Positioning

int KTTypedStream::getLocation()
{
    KTAssert(_data || _file);
    return _file ? _file->getOffsetInFile() : _position;
}

void KTTypedStream::setLocation(int offset)
{
    KTAssert(_data || _file);
    KTAssert(offset >= 0);
    if (_file)
        _file->seekToFileOffset(offset);
    else
        _position = offset;
}

void KTTypedStream::optimizeDataSize()
{
    KTAssert(_data || _file);
    if (_file)
        return;
    _data->unlockAddress();
    _data->setLength(_position);
    _data->lockAddress();
}

void KTTypedStream::_setMinimumDataSize(int size)
{
    KTAssert(_data || _file);
    if (_file || _data->getLength() > size)
        return;
    _data->unlockAddress();
    _data->setLength(size + kGrowth);
    _data->lockAddress();
}
