// Typed streams from arbitrary bytes. The first byte n gives the count of the
// following bytes that choose the reads (kind and, for Bytes, the expected
// count); the rest is the stream. The same reads on a data object and on a
// file must agree item by item (answer, value and position), never crash and
// never allocate more than the stream holds; what was read writes back and
// reads again to the same items.
#include "FuzzSupport.h"

#include "KTFoundation/Archives/KTTypedStream.h"
#include "KTFoundation/Files/KTFile.h"
#include "KTFoundation/Runtime/KTMemory.h"
#include "KTFoundation/Values/KTData.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Item {
    int kind = 0;
    bool ok = false;
    int64_t end = 0; // the position after the read
    std::string value; // the value's bytes
    bool operator==(const Item& other) const
    {
        return kind == other.kind && ok == other.ok && value == other.value;
    }
};

template <class T>
std::string bytesOf(const T& value)
{
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

Item readOne(KTTypedStream* stream, uint8_t choice)
{
    Item item;
    item.kind = choice % 7;
    switch (item.kind) {
    case 0: {
        int32_t i = 0;
        item.ok = stream->readInt(&i);
        item.value = bytesOf(i);
        break;
    }
    case 1: {
        float f = 0;
        item.ok = stream->readFloat(&f);
        item.value = bytesOf(f);
        break;
    }
    case 2: {
        double d = 0;
        item.ok = stream->readDouble(&d);
        item.value = bytesOf(d);
        break;
    }
    case 3: {
        char c = 0;
        item.ok = stream->readChar(&c);
        item.value = bytesOf(c);
        break;
    }
    case 4: {
        KTRef<KTString> s = KTRef<KTString>::adopt(KTNewObject<KTString>());
        item.ok = stream->readString(s.get());
        if (item.ok)
            item.value = s->getCString();
        break;
    }
    case 5: {
        // An expected count from the choice, so that matches happen.
        const int count = choice / 7;
        std::vector<char> buffer(size_t(count) + 1);
        item.ok = stream->readBytes(buffer.data(), count);
        if (item.ok)
            item.value.assign(buffer.data(), size_t(count));
        break;
    }
    default: {
        int length = 0;
        char* block = stream->readBytesWithReturnedLength(&length);
        item.ok = block != nullptr;
        if ((block == nullptr) != (length == -1))
            std::abort();
        if (block) {
            item.value.assign(block, size_t(length));
            KTFree(block);
        }
        break;
    }
    }
    if (!item.ok)
        item.value.clear();
    item.end = stream->getLocation();
    return item;
}

std::vector<Item> readAll(KTTypedStream* stream, const uint8_t* choices, size_t count)
{
    std::vector<Item> items;
    for (size_t i = 0; i < count; ++i)
        items.push_back(readOne(stream, choices[i]));
    return items;
}

void writeItem(KTTypedStream* stream, const Item& item)
{
    switch (item.kind) {
    case 0: {
        int32_t i;
        std::memcpy(&i, item.value.data(), sizeof i);
        stream->writeInt(i);
        break;
    }
    case 1: {
        float f;
        std::memcpy(&f, item.value.data(), sizeof f);
        stream->writeFloat(f);
        break;
    }
    case 2: {
        double d;
        std::memcpy(&d, item.value.data(), sizeof d);
        stream->writeDouble(d);
        break;
    }
    case 3:
        stream->writeChar(item.value[0]);
        break;
    case 4:
        stream->writeString(KTString::createWithChars(item.value.data(), int(item.value.size())));
        break;
    default:
        stream->writeBytes(item.value.data(), int(item.value.size()));
        break;
    }
}

} // namespace

ZEPHRA_FUZZ_TARGET(fuzz_typed_stream)(const uint8_t* data, size_t size)
{
    fuzzStartUp();
    FuzzPool pool;
    if (size == 0)
        return 0;
    const size_t choiceCount = std::min<size_t>(data[0], size - 1);
    const uint8_t* choices = data + 1;
    KTData* bytes = KTData::createWithBytes(data + 1 + choiceCount, int64_t(size - 1 - choiceCount));

    KTRef<KTTypedStream> onData = KTRef<KTTypedStream>::adopt(KTNewObject<KTTypedStream>());
    onData->initWithDataForReading(bytes);
    const std::vector<Item> fromData = readAll(onData.get(), choices, choiceCount);

    KTRef<KTTypedStream> onFile = KTRef<KTTypedStream>::adopt(KTNewObject<KTTypedStream>());
    onFile->initWithFileForReading(KTFile::createForReadingData(bytes));
    const std::vector<Item> fromFile = readAll(onFile.get(), choices, choiceCount);
    for (size_t i = 0; i < choiceCount; ++i)
        if (!(fromData[i] == fromFile[i]) || fromData[i].end != fromFile[i].end)
            std::abort();

    // What was read writes back and reads again the same.
    std::vector<uint8_t> kept;
    std::vector<Item> written;
    for (size_t i = 0; i < choiceCount; ++i)
        if (fromData[i].ok) {
            kept.push_back(choices[i]);
            written.push_back(fromData[i]);
        }
    KTRef<KTTypedStream> writer = KTRef<KTTypedStream>::adopt(KTNewObject<KTTypedStream>());
    writer->initWithDataForWriting(nullptr);
    for (const Item& item : written)
        writeItem(writer.get(), item);
    writer->optimizeDataSize();
    KTRef<KTTypedStream> again = KTRef<KTTypedStream>::adopt(KTNewObject<KTTypedStream>());
    again->initWithDataForReading(writer->getData());
    const std::vector<Item> reread = readAll(again.get(), kept.data(), kept.size());
    if (reread != written)
        std::abort();
    return 0;
}
