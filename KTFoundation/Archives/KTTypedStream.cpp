// KTTypedStream: the tagged value stream, laid out once over a byte channel
// with a data object and a file as its two back ends.

#include "KTFoundation/Archives/KTTypedStream.h"

#include "KTFoundation/Files/KTFile.h"
#include "KTFoundation/Runtime/KTByteOrder.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMemory.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTData.h"

#include <algorithm>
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
constexpr int64_t kGrowth = 1024;
// The tag and the count item of a String or Bytes item, with the slack the
// data grows by ahead of one.
constexpr int64_t kCountedHeader = 6;
constexpr int64_t kCountedNeed = 16;

// A data object, locked while attached: reads stop at its length, writes grow
// it in steps of at least kGrowth.
class DataChannel final : public KTTypedStream::Channel {
public:
    explicit DataChannel(KTData* data) : _data(data) { _data->lockAddress(); }
    ~DataChannel() override { _data->unlockAddress(); }

    bool read(void* bytes, int64_t count) override
    {
        if (count < 0 || count > getRemainingLength())
            return false;
        if (count > 0)
            std::memcpy(bytes, _data->getBytes() + _position, size_t(count));
        _position += count;
        return true;
    }
    bool write(const void* bytes, int64_t count) override
    {
        if (!reserve(count))
            return false;
        if (count > 0)
            std::memcpy(_data->getBytes() + _position, bytes, size_t(count));
        _position += count;
        return true;
    }
    bool reserve(int64_t need) override
    {
        const int64_t end = _position + need;
        if (end < _data->getLength())
            return true;
        setLength(end + kGrowth);
        // Wrapped bytes keep their length: what does not fit is refused.
        return end < _data->getLength();
    }
    int64_t getPosition() override { return _position; }
    void setPosition(int64_t position) override { _position = position; }
    int64_t getRemainingLength() override { return _data->getLength() - _position; }

    // Unlocked around the change, as a locked data object does not move.
    void setLength(int64_t length)
    {
        _data->unlockAddress();
        _data->setLength(length);
        _data->lockAddress();
    }
    KTData* getData() const { return _data; }

private:
    KTData* _data;
    int64_t _position = 0;
};

// A file from (and to) its current offset.
class FileChannel final : public KTTypedStream::Channel {
public:
    explicit FileChannel(KTFile* file) : _file(file) {}

    bool read(void* bytes, int64_t count) override
    {
        if (count < 0 || count > getRemainingLength() || count > INT_MAX)
            return false;
        int done = int(count);
        return count == 0 || (_file->readBytes(bytes, &done) && done == count);
    }
    bool write(const void* bytes, int64_t count) override
    {
        if (count < 0 || count > INT_MAX)
            return false;
        return count == 0 || _file->writeBytes(bytes, int(count));
    }
    int64_t getPosition() override { return _file->getOffsetInFile64(); }
    void setPosition(int64_t position) override { _file->seekToFileOffset64(position); }
    int64_t getRemainingLength() override { return _file->getRemainingLength(); }
    bool isBigEndian() override { return _file->getEndian() != 0; }

private:
    KTFile* _file;
};

// Puts the position back to where an item began unless the item was read
// whole.
class ItemRead {
public:
    explicit ItemRead(KTTypedStream::Channel* channel) : _channel(channel), _start(channel->getPosition()) {}
    ~ItemRead()
    {
        if (!_done)
            _channel->setPosition(_start);
    }
    bool succeed() { return _done = true; }

private:
    KTTypedStream::Channel* _channel;
    int64_t _start;
    bool _done = false;
};

// Payloads are laid out big-endian; a little-endian file takes them reversed.
void orderPayload(KTTypedStream::Channel* channel, unsigned char* payload, int width)
{
    if (!channel->isBigEndian())
        std::reverse(payload, payload + width);
}

} // namespace

void KTTypedStream::releaseObjects()
{
    attach(nullptr, nullptr);
    KTObject::releaseObjects();
}

void KTTypedStream::attach(KTData* data, KTFile* file)
{
    // The channel goes first: it unlocks the data it locked.
    delete _channel;
    _channel = nullptr;
    KTAssign(_data, data);
    KTAssign(_file, file);
    if (_file)
        _channel = new FileChannel(_file);
    else if (_data)
        _channel = new DataChannel(_data);
}

//==============================================================================
// Attaching

KTTypedStream* KTTypedStream::initWithDataForWriting(KTData* data)
{
    KTRef<KTData> target = data ? KTRef<KTData>::retain(data) : KTRef<KTData>::adopt(KTNewObject<KTData>());
    attach(target.get(), nullptr);
    static_cast<DataChannel*>(_channel)->setLength(kGrowth);
    return this;
}

KTTypedStream* KTTypedStream::initWithFileForWriting(KTFile* file)
{
    if (!file)
        return nullptr;
    attach(nullptr, file);
    _channel->setPosition(0);
    return this;
}

KTTypedStream* KTTypedStream::initWithDataForReading(KTData* data)
{
    KTAssert(data);
    attach(data, nullptr);
    return this;
}

KTTypedStream* KTTypedStream::initWithFileForReading(KTFile* file)
{
    if (!file)
        return nullptr;
    attach(nullptr, file);
    return this;
}

//==============================================================================
// Writing

bool KTTypedStream::writeItem(char tag, const unsigned char* payload, int width)
{
    const unsigned char tagByte = (unsigned char)tag;
    return _channel->reserve(1 + width) && _channel->write(&tagByte, 1) && _channel->write(payload, width);
}

bool KTTypedStream::writeInt(int32_t value)
{
    KTAssert(_data || _file);
    unsigned char payload[4];
    KTWriteBigEndian(payload, value);
    orderPayload(_channel, payload, 4);
    return writeItem(kIntTag, payload, 4);
}

bool KTTypedStream::writeFloat(float value)
{
    KTAssert(_data || _file);
    unsigned char payload[4];
    KTWriteBigEndian(payload, value);
    orderPayload(_channel, payload, 4);
    return writeItem(kFloatTag, payload, 4);
}

bool KTTypedStream::writeDouble(double value)
{
    KTAssert(_data || _file);
    unsigned char payload[8];
    KTWriteBigEndian(payload, value);
    orderPayload(_channel, payload, 8);
    return writeItem(kDoubleTag, payload, 8);
}

bool KTTypedStream::writeChar(char value)
{
    KTAssert(_data || _file);
    const unsigned char payload = (unsigned char)value;
    return writeItem(kCharTag, &payload, 1);
}

bool KTTypedStream::writeCounted(char tag, const void* bytes, int length)
{
    unsigned char header[kCountedHeader];
    header[0] = (unsigned char)tag;
    header[1] = (unsigned char)kIntTag;
    KTWriteBigEndian(header + 2, int32_t(length));
    orderPayload(_channel, header + 2, 4);
    return _channel->reserve(int64_t(length) + kCountedNeed) && _channel->write(header, kCountedHeader)
        && _channel->write(bytes, length);
}

bool KTTypedStream::writeString(KTString* s)
{
    KTAssert(_data || _file);
    KTAssert(s != 0);
    // The byte length of the 8-bit text, which is what is written: Mac OS
    // Roman as ever, UTF-8 for text that it cannot hold.
    const std::string text = s->getFileCString();
    return writeCounted(kStringTag, text.data(), int(text.size()));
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

bool KTTypedStream::readItem(char tag, unsigned char* payload, int width, const char* kind)
{
    ItemRead item(_channel);
    unsigned char found = 0;
    // On data the whole item must be there before its tag is judged, so that a
    // cut stream fails silently whatever its last byte is; a file judges the
    // tag as soon as it is read, and its cut payload then fails the item.
    if (_channel->getRemainingLength() < (_file ? 1 : 1 + width) || !_channel->read(&found, 1))
        return false;
    if (char(found) != tag) {
        if (kind) {
            // A data stream names the byte it found; a file stream only the kind it expected.
            if (_file)
                KTLog("KTTypedStream inconsistency: %s expected.", kind);
            else
                KTLog("KTTypedStream inconsistency: %s expected, %c read.", kind, char(found));
        }
        return false;
    }
    return _channel->read(payload, width) && item.succeed();
}

// A fixed-width item: its tag, then the value big-endian.
template <class T>
bool KTTypedStream::readValue(char tag, T* value, const char* kind)
{
    unsigned char payload[sizeof(T)];
    if (!readItem(tag, payload, int(sizeof(T)), kind))
        return false;
    orderPayload(_channel, payload, int(sizeof(T)));
    *value = KTReadBigEndian<T>(payload);
    return true;
}

bool KTTypedStream::readInt(int32_t* i)
{
    KTAssert(_data || _file);
    KTAssert(i);
    return readValue(kIntTag, i, nullptr);
}

bool KTTypedStream::readFloat(float* f)
{
    KTAssert(_data || _file);
    KTAssert(f);
    return readValue(kFloatTag, f, "Float");
}

bool KTTypedStream::readDouble(double* f)
{
    KTAssert(_data || _file);
    KTAssert(f);
    return readValue(kDoubleTag, f, "Double");
}

bool KTTypedStream::readChar(char* c)
{
    KTAssert(_data || _file);
    KTAssert(c);
    unsigned char payload = 0;
    if (!readItem(kCharTag, &payload, 1, "Char"))
        return false;
    *c = char(payload);
    return true;
}

bool KTTypedStream::readCountedHeader(char tag, int32_t* count, const char* log)
{
    unsigned char found = 0;
    if (!_channel->read(&found, 1))
        return false;
    if (char(found) != tag) {
        KTLog("%s", log);
        return false;
    }
    // A forged count must not make the reader allocate what the stream does
    // not hold.
    return readInt(count) && *count >= 0 && *count <= _channel->getRemainingLength();
}

bool KTTypedStream::readString(KTString* s)
{
    KTAssert(_data || _file);
    KTAssert(s);
    ItemRead item(_channel);
    int32_t count = 0;
    if (!readCountedHeader(kStringTag, &count, "KTTypedStream inconsistency: String expected."))
        return false;
    char* text = (char*)KTMalloc(count + 1);
    const bool ok = _channel->read(text, count);
    if (ok) {
        text[count] = 0;
        s->setCStringWithLength(text, count);
    }
    KTFree(text);
    return ok && item.succeed();
}

bool KTTypedStream::readBytes(void* bytes, int length)
{
    KTAssert(_data || _file);
    KTAssert(length >= 0);
    if (length > 0)
        KTAssert(bytes);
    ItemRead item(_channel);
    int32_t count = 0;
    if (!readCountedHeader(kBytesTag, &count, "KTTypedStream inconsistency: String expected."))
        return false;
    if (count != length) {
        KTLog("KTTypedStream inconsistency: Bytes of length %i expected.", length);
        return false;
    }
    return _channel->read(bytes, count) && item.succeed();
}

char* KTTypedStream::readBytesWithReturnedLength(int* length)
{
    KTAssert(_data || _file);
    KTAssert(length);
    *length = -1;
    ItemRead item(_channel);
    int32_t count = 0;
    if (!readCountedHeader(kBytesTag, &count, "KTTypedStream inconsistency: String expected."))
        return nullptr;
    char* block = (char*)KTMalloc(count);
    if (!_channel->read(block, count)) {
        KTFree(block);
        return nullptr;
    }
    item.succeed();
    *length = count;
    return block;
}

//==============================================================================
// Positioning

int64_t KTTypedStream::getLocation()
{
    KTAssert(_data || _file);
    return _channel->getPosition();
}

int64_t KTTypedStream::getRemainingLength()
{
    KTAssert(_data || _file);
    return _channel->getRemainingLength();
}

void KTTypedStream::setLocation(int64_t offset)
{
    KTAssert(_data || _file);
    KTAssert(offset >= 0);
    _channel->setPosition(offset);
}

void KTTypedStream::optimizeDataSize()
{
    KTAssert(_data || _file);
    if (_file)
        return;
    auto* channel = static_cast<DataChannel*>(_channel);
    channel->setLength(channel->getPosition());
}

void KTTypedStream::_setMinimumDataSize(int64_t size)
{
    KTAssert(_data || _file);
    if (_file || _data->getLength() > size)
        return;
    static_cast<DataChannel*>(_channel)->setLength(size + kGrowth);
}
