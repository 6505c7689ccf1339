/*
 * Pins down the bytes a KTTypedStream writes and how its readers behave on good, wrong, cut and
 * forged input. An item is one tag byte and a payload; String and Bytes items put a complete Int
 * item with their count between the two. Most tests write through one stream, take the bytes and
 * hand them to a fresh stream, once on a data object and once on a file, because the two back ends
 * must agree except where a test says otherwise. Failed reads answer false or null and do not
 * raise. StreamOnData and readerOf set up the streams, within the test's ScopedPool.
 */
#include "KTFileTestSupport.h"

#include "KTFoundation/Archives/KTTypedStream.h"
#include "KTFoundation/Files/KTFile.h"
#include "KTFoundation/Runtime/KTMemory.h"

#include <functional>

using Bytes = std::vector<unsigned char>;

// A stream on data that the test owns; written data is cut to what was written.
class StreamOnData {
public:
    // Given no data object, the stream makes one of its own, which written fetches with getData.
    StreamOnData() : stream(KTNewObject<KTTypedStream>()) { stream->initWithDataForWriting(nullptr); }
    explicit StreamOnData(KTData* data) : stream(KTNewObject<KTTypedStream>()) { stream->initWithDataForReading(data); }
    ~StreamOnData() { stream->release(); }
    // The data has spare room at its end while it is written, so it must be cut first; otherwise
    // the comparison would include bytes that are not part of any item. The cut falls at the
    // current position, so call this with the stream standing at its end.
    Bytes written()
    {
        stream->optimizeDataSize();
        return bytesOf(stream->getData());
    }
    // Lets a test write writer->writeInt(1) as if it held the stream itself.
    KTTypedStream* operator->() { return stream; }
    KTTypedStream* stream;
};

TEST(KTTypedStream, ExactBytesOfEachItem)
{
    ScopedPool pool;
    struct Case {
        const char* what;
        std::function<void(KTTypedStream*)> write;
        Bytes expected;
    };
    // Payloads are big-endian, so Int -2 is the tag and then FF FF FF FE, and floating point
    // values are stored as their IEEE 754 bits. String "abc" takes 1 + 5 + 3 = 9 bytes: its tag,
    // the count as an Int item with a tag of its own, and the text without a closing zero. An
    // empty String or Bytes item still takes six bytes.
    const Case cases[] = {
        {"Int 1", [](KTTypedStream* s) { s->writeInt(1); }, {0x69, 0, 0, 0, 1}},
        {"Int -2", [](KTTypedStream* s) { s->writeInt(-2); }, {0x69, 0xFF, 0xFF, 0xFF, 0xFE}},
        {"Float 1", [](KTTypedStream* s) { s->writeFloat(1.0f); }, {0x66, 0x3F, 0x80, 0, 0}},
        {"Double 1", [](KTTypedStream* s) { s->writeDouble(1.0); }, {0x64, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
        {"Char", [](KTTypedStream* s) { s->writeChar('x'); }, {0x63, 'x'}},
        {"String abc", [](KTTypedStream* s) { s->writeString(KTSTR("abc")); }, {0x2A, 0x69, 0, 0, 0, 3, 'a', 'b', 'c'}},
        {"empty String", [](KTTypedStream* s) { s->writeString(KTSTR("")); }, {0x2A, 0x69, 0, 0, 0, 0}},
        {"Bytes", [](KTTypedStream* s) { s->writeBytes("\x01\x02", 2); }, {0x62, 0x69, 0, 0, 0, 2, 1, 2}},
        {"no Bytes", [](KTTypedStream* s) { s->writeBytes(nullptr, 0); }, {0x62, 0x69, 0, 0, 0, 0}},
        // U+00E9 is one Mac OS Roman byte, 0x8E: the count is of bytes written.
        {"String é", [](KTTypedStream* s) { s->writeString(KTString::createWithCStringAndEncoding("\xC3\xA9", KTStringEncodingUTF8)); },
            {0x2A, 0x69, 0, 0, 0, 1, 0x8E}},
        // Text that Mac OS Roman cannot hold is written as UTF-8.
        {"String 録", [](KTTypedStream* s) { s->writeString(KTString::createWithCString("\xE9\x8C\xB2")); },
            {0x2A, 0x69, 0, 0, 0, 3, 0xE9, 0x8C, 0xB2}},
    };
    for (const Case& c : cases) {
        StreamOnData stream;
        c.write(stream.stream);
        EXPECT_EQ(stream.written(), c.expected) << c.what;
    }
}

TEST(KTTypedStream, FileAndDataStreamsWriteTheSameBytes)
{
    ScopedPool pool;
    // One function feeds both back ends, so a difference can only come from them. The values are
    // picked to show damage: -1e-300 would become zero if it passed through a float, and '\xFF' is
    // negative where char is signed.
    auto writeAll = [](KTTypedStream* s) {
        s->writeInt(-7);
        s->writeFloat(0.25f);
        s->writeDouble(-1e-300);
        s->writeChar('\xFF');
        // The literal is split before the 'e', which is a hex digit and would otherwise be read as
        // part of the escape \x9F.
        s->writeString(KTString::createWithCStringAndEncoding("Gr\xC3\xBC\xC3\x9F" "e", KTStringEncodingUTF8));
        s->writeBytes("\0\1\2", 3);
    };
    StreamOnData onData;
    writeAll(onData.stream);
    const Bytes expected = onData.written();

    // The file starts from empty data and gets no spare room, so its bytes are compared without
    // the cut that a data stream needs.
    KTData* fileData = KTData::createWithSize(0);
    KTFile* file = KTFile::createForWritingData(fileData);
    KTTypedStream* onFile = KTNewObject<KTTypedStream>();
    ASSERT_EQ(onFile->initWithFileForWriting(file), onFile);
    writeAll(onFile);
    file->close();
    onFile->release();
    EXPECT_EQ(bytesOf(fileData), expected);

    // And both read it back, non-ASCII text exactly.
    for (bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "file" : "data");
        KTTypedStream* in = KTNewObject<KTTypedStream>();
        if (fromFile)
            in->initWithFileForReading(KTFile::createForReadingData(dataOf(expected)));
        else
            in->initWithDataForReading(dataOf(expected));
        int32_t i = 0;
        float f = 0;
        double d = 0;
        char c = 0;
        KTString* s = KTNewObject<KTString>();
        char bytes[3] = {};
        // Items must be read in the order they were written, as nothing but their place in the
        // stream identifies them. The chain stops at the first read that fails.
        EXPECT_TRUE(in->readInt(&i) && in->readFloat(&f) && in->readDouble(&d) && in->readChar(&c) && in->readString(s)
            && in->readBytes(bytes, 3));
        EXPECT_EQ(i, -7);
        EXPECT_EQ(f, 0.25f);
        EXPECT_EQ(d, -1e-300);
        EXPECT_EQ(c, '\xFF');
        char* utf8 = s->getCStringWithEncoding(KTStringEncodingUTF8);
        EXPECT_STREQ(utf8, "Gr\xC3\xBC\xC3\x9F" "e");
        // getCStringWithEncoding hands out a copy that belongs to the caller.
        KTFree(utf8);
        EXPECT_EQ(std::string(bytes, 3), std::string("\0\1\2", 3));
        // All items have been used up, so one more read answers false.
        EXPECT_FALSE(in->readInt(&i));
        s->release();
        in->release();
    }
}

TEST(KTTypedStream, DataGrowsInSteps)
{
    ScopedPool pool;
    KTData* data = KTData::createWithSize(1000);
    KTTypedStream* stream = KTNewObject<KTTypedStream>();
    stream->initWithDataForWriting(data);
    // Opening for writing raised the 1000 bytes to 1024.
    EXPECT_EQ(data->getLength(), 1024);
    stream->setLocation(1019);
    stream->writeInt(1);
    // An Int needs 5 bytes and 1019 + 5 is exactly 1024. Reaching the length is enough to grow,
    // not only passing it, and the new length is 1019 + 5 + 1024 = 2048.
    EXPECT_EQ(data->getLength(), 1019 + 1029) << "position + 5 reached the length";
    stream->setLocation(0);
    stream->writeDouble(2.0);
    stream->optimizeDataSize();
    // The cut falls at the current position, not at the furthest byte written. After going back to
    // 0 and writing a Double of 1 + 8 bytes, the Int at 1019 is lost.
    EXPECT_EQ(data->getLength(), 9);
    std::vector<char> big(3000, 'b');
    stream->writeBytes(big.data(), 3000);
    // Growth is measured from the position before the item, which is 9, and comes to 4049 bytes in
    // all.
    EXPECT_EQ(data->getLength(), 9 + 3000 + 1040);
    stream->_setMinimumDataSize(9000);
    // The same step is added to a minimum that is asked for: 9000 + 1024.
    EXPECT_EQ(data->getLength(), 10024);
    stream->release();
}

// A stream over the bytes, on a data object or on a file holding them.
static KTTypedStream* readerOf(const Bytes& bytes, bool fromFile)
{
    // The stream is autoreleased, so a caller needs a pool and must not release it.
    KTTypedStream* in = KTNewObject<KTTypedStream>();
    in->autorelease();
    if (fromFile)
        in->initWithFileForReading(KTFile::createForReadingData(dataOf(bytes)));
    else
        in->initWithDataForReading(dataOf(bytes));
    return in;
}

// Both back ends log the same line for a wrong tag and leave the item to be
// read again.
TEST(KTTypedStream, WrongTagsFailOnDataAndFilesAndOnlyDataNamesTheByteFound)
{
    // The nine bytes are just what a Double item takes, the longest of the plain ones.
    ScopedPool pool;
    // Room after the Int, so that a longer item would fit and the tag decides.
    const Bytes anInt = {0x69, 0, 0, 0, 1, 0, 0, 0, 0};
    struct Case {
        const char* expectedLogOnData;
        const char* expectedLogOnFile;
        std::function<bool(KTTypedStream*)> read;
    };
    char c;
    float f;
    double d;
    char buffer[4];
    int length = 0;
    // The Float, Double and Char readers name the tag they found when they read from data. The
    // String and Bytes readers log one shared line, which says String even when Bytes were asked
    // for.
    const Case cases[] = {
        {"KTTypedStream inconsistency: Float expected, i read.", "KTTypedStream inconsistency: Float expected.",
            [&](KTTypedStream* s) { return s->readFloat(&f); }},
        {"KTTypedStream inconsistency: Double expected, i read.", "KTTypedStream inconsistency: Double expected.",
            [&](KTTypedStream* s) { return s->readDouble(&d); }},
        {"KTTypedStream inconsistency: Char expected, i read.", "KTTypedStream inconsistency: Char expected.",
            [&](KTTypedStream* s) { return s->readChar(&c); }},
        {"KTTypedStream inconsistency: String expected.", "KTTypedStream inconsistency: String expected.",
            [&](KTTypedStream* s) { return s->readString(KTString::createWithCString("")); }},
        {"KTTypedStream inconsistency: String expected.", "KTTypedStream inconsistency: String expected.",
            [&](KTTypedStream* s) { return s->readBytes(buffer, 4); }},
        {"KTTypedStream inconsistency: String expected.", "KTTypedStream inconsistency: String expected.",
            [&](KTTypedStream* s) { return s->readBytesWithReturnedLength(&length) != nullptr; }},
    };
    for (bool fromFile : {false, true}) {
        for (const Case& testCase : cases) {
            const char* expectedLog = fromFile ? testCase.expectedLogOnFile : testCase.expectedLogOnData;
            SCOPED_TRACE(std::string(expectedLog) + (fromFile ? " file" : " data"));
            LogCapture log;
            KTTypedStream* stream = readerOf(anInt, fromFile);
            EXPECT_FALSE(testCase.read(stream));
            // Comparing the whole list also shows that nothing else was logged.
            EXPECT_EQ(log.lines(), std::vector<std::string>{expectedLog});
            int32_t i = 0;
            // The refused item can still be read with the right call, so a caller may try one kind
            // after another.
            EXPECT_TRUE(stream->readInt(&i) && i == 1) << "the failed read moved the position";
        }
        LogCapture log;
        int32_t i = 0;
        // Unlike the other readers, readInt logs nothing, on either back end, when it meets
        // another kind of item.
        EXPECT_FALSE(readerOf({0x63, 'x'}, fromFile)->readInt(&i));
        EXPECT_TRUE(log.lines().empty()) << "readInt fails silently";
    }
}

TEST(KTTypedStream, BytesOfTheWrongCount)
{
    ScopedPool pool;
    StreamOnData writer;
    std::vector<char> sixteen(16, 's');
    // The stored count is 16. Asking for 8 must fail, not deliver the first half, and must leave
    // the position before the item, so that the read of 16 below succeeds.
    writer->writeBytes(sixteen.data(), 16);
    const Bytes written = writer.written();
    for (bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "file" : "data");
        LogCapture log;
        KTTypedStream* reader = readerOf(written, fromFile);
        char buffer[8];
        EXPECT_FALSE(reader->readBytes(buffer, 8));
        EXPECT_TRUE(log.contains("KTTypedStream inconsistency: Bytes of length 8 expected."));
        char all[16];
        EXPECT_TRUE(reader->readBytes(all, 16)) << "a failed count check leaves the item to read";
    }
}

// Every prefix of a valid stream shorter than the whole: the read that runs
// into the cut fails cleanly, on data and on files, and nothing raises.
TEST(KTTypedStream, TruncatedItemsFailWithoutRaising)
{
    ScopedPool pool;
    StreamOnData writer;
    writer->writeInt(1);
    writer->writeDouble(2);
    writer->writeString(KTSTR("text"));
    writer->writeBytes("abcdef", 6);
    const Bytes whole = writer.written();
    // The items take 5, 9, 10 and 12 bytes, 36 together. The cuts run from 0 to 35 and so fall on
    // tags, counts and payloads, as well as on the borders between items.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        for (bool fromFile : {false, true}) {
            SCOPED_TRACE(std::to_string(cut) + (fromFile ? " file" : " data"));
            KTData* data = dataOf(Bytes(whole.begin(), whole.begin() + long(cut)));
            KTTypedStream* in = KTNewObject<KTTypedStream>();
            if (fromFile)
                in->initWithFileForReading(KTFile::createForReadingData(data));
            else
                in->initWithDataForReading(data);
            int32_t i;
            double d;
            KTString* s = KTNewObject<KTString>();
            int length = 0;
            char* bytes = nullptr;
            bool all = false;
            // Null from KTCatchException means that nothing was raised. The chain must fail
            // somewhere for every cut, since at least the last byte is lacking.
            EXPECT_EQ(KTCatchException([&] {
                all = in->readInt(&i) && in->readDouble(&d) && in->readString(s)
                    && (bytes = in->readBytesWithReturnedLength(&length)) != nullptr;
            }),
                nullptr);
            EXPECT_FALSE(all);
            // Beyond 24 bytes the first three items are whole, as 5 + 9 + 10 = 24, so the last
            // read was reached and must have set length to -1. With a cut below 24 the chain stops
            // earlier and length keeps its 0.
            if (!bytes && cut > 24) {
                EXPECT_EQ(length, -1);
            }
            if (bytes)
                KTFree(bytes);
            s->release();
            in->release();
        }
    }
    // The closest miss: an Int item takes five bytes and only four are there.
    StreamOnData exactlyFourBytes(dataOf({0x69, 0, 0, 0}));
    int32_t i;
    EXPECT_FALSE(exactlyFourBytes->readInt(&i));
}

TEST(KTTypedStream, ForgedLengthsAreRefusedBeforeAnyAllocation)
{
    ScopedPool pool;
    // The count claims 0x7FFFFFF0, over two thousand million bytes, where three follow. The second
    // count is -1, which a test for "more than is left" would let through when done with signed
    // numbers, so negative counts need a check of their own.
    const Bytes forgedBytes = {0x62, 0x69, 0x7F, 0xFF, 0xFF, 0xF0, 1, 2, 3};
    const Bytes negative = {0x62, 0x69, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3};
    const Bytes forgedString = {0x2A, 0x69, 0x7F, 0xFF, 0xFF, 0xF0, 'a'};
    for (const Bytes& bytes : {forgedBytes, negative}) {
        for (bool fromFile : {false, true}) {
            KTTypedStream* in = KTNewObject<KTTypedStream>();
            if (fromFile)
                in->initWithFileForReading(KTFile::createForReadingData(dataOf(bytes)));
            else
                in->initWithDataForReading(dataOf(bytes));
            int length = 0;
            EXPECT_EQ(in->readBytesWithReturnedLength(&length), nullptr);
            // Every failure sets the length to -1, so it cannot be taken for an empty item with
            // length 0.
            EXPECT_EQ(length, -1);
            in->release();
        }
    }
    for (bool fromFile : {false, true}) {
        KTTypedStream* in = KTNewObject<KTTypedStream>();
        if (fromFile)
            in->initWithFileForReading(KTFile::createForReadingData(dataOf(forgedString)));
        else
            in->initWithDataForReading(dataOf(forgedString));
        KTString* s = KTNewObject<KTString>();
        // A String's count is read like that of a Bytes item and needs the same check against what
        // is left.
        EXPECT_FALSE(in->readString(s));
        s->release();
        in->release();
    }
}

TEST(KTTypedStream, BytesWithReturnedLength)
{
    ScopedPool pool;
    StreamOnData writer;
    writer->writeBytes(nullptr, 0);
    writer->writeChar('c');
    const Bytes bytes = writer.written();
    for (bool fromFile : {false, true}) {
        KTTypedStream* in = KTNewObject<KTTypedStream>();
        if (fromFile)
            in->initWithFileForReading(KTFile::createForReadingData(dataOf(bytes)));
        else
            in->initWithDataForReading(dataOf(bytes));
        // Starts at 99 so that the 0 below must have been stored by the call.
        int length = 99;
        char* empty = in->readBytesWithReturnedLength(&length);
        // An empty item gives a real pointer that the caller has to free. Null is kept for
        // failure, as the Char item below shows.
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(length, 0);
        KTFree(empty);
        LogCapture log;
        EXPECT_EQ(in->readBytesWithReturnedLength(&length), nullptr) << "a Char item";
        EXPECT_EQ(length, -1);
        in->release();
    }
}

TEST(KTTypedStream, FilesStartWhereTheyAreForReadingAndAtZeroForWriting)
{
    ScopedPool pool;
    StreamOnData writer;
    writer->writeInt(1);
    writer->writeInt(2);
    KTFile* file = KTFile::createForReadingData(dataOf(writer.written()));
    // Five bytes skip the first Int. The stream takes the file where it stands, so the first value
    // read is 2.
    file->seekToFileOffset(5);
    KTTypedStream* in = KTNewObject<KTTypedStream>();
    in->initWithFileForReading(file);
    int32_t value = 0;
    EXPECT_TRUE(in->readInt(&value));
    EXPECT_EQ(value, 2);
    in->release();

    KTData* target = KTData::createWithSize(0);
    KTFile* out = KTFile::createForWritingData(target);
    // These bytes leave the file at position 8. Opening it for writing goes back to 0 but does not
    // empty it: the two-byte Char item replaces two of the eight and the other six stay.
    out->writeBytes("xxxxxxxx", 8);
    KTTypedStream* stream = KTNewObject<KTTypedStream>();
    stream->initWithFileForWriting(out);
    EXPECT_EQ(stream->getLocation(), 0);
    stream->writeChar('y');
    out->close();
    EXPECT_EQ(bytesOf(target), (Bytes{0x63, 'y', 'x', 'x', 'x', 'x', 'x', 'x'}));
    stream->release();

    KTTypedStream* unattached = KTNewObject<KTTypedStream>();
    // A null file makes the call answer null and the object stays usable, while null data raises
    // an assertion. Writing to a stream that was never attached raises as well.
    EXPECT_EQ(unattached->initWithFileForReading(nullptr), nullptr);
    EXPECT_EQ(exceptionName(KTCatchException([&] { unattached->writeInt(1); })), "KTAssertionException");
    EXPECT_EQ(exceptionName(KTCatchException([&] { unattached->initWithDataForReading(nullptr); })), "KTAssertionException");
    unattached->release();
}

TEST(KTTypedStream, ReadingLeavesTheDataAsItWas)
{
    ScopedPool pool;
    KTData* data = dataOf({0x69, 0, 0, 0, 1});
    StreamOnData reader(data);
    int32_t value;
    EXPECT_TRUE(reader->readInt(&value));
    // Growing the data belongs to writing. A reader that did the same would turn these five bytes
    // into a longer object behind its owner's back.
    EXPECT_EQ(bytesOf(data), (Bytes{0x69, 0, 0, 0, 1}));
}

// A file switched to little-endian carries the payloads, the counts of String
// and Bytes items among them, in its own order; a data object always big-endian.
TEST(KTTypedStream, AFileStreamFollowsTheFilesByteOrder)
{
    ScopedPool pool;
    KTData* target = KTData::createWithSize(0);
    KTFile* out = KTFile::createForWritingData(target);
    // Zero selects little-endian. The order belongs to the file, not to the stream, which passes
    // its values through the file.
    out->setEndian(0);
    KTTypedStream* writer = KTNewObject<KTTypedStream>();
    writer->initWithFileForWriting(out);
    EXPECT_TRUE(writer->writeInt(1) && writer->writeFloat(1.0f) && writer->writeDouble(1.0) && writer->writeChar('x')
        && writer->writeString(KTSTR("ab")) && writer->writeBytes("\x01", 1));
    out->close();
    writer->release();
    // Tags are single bytes and do not change. Int 1 becomes 01 00 00 00, Float 1 becomes 00 00 80
    // 3F, and the String's count of 2 becomes 02 00 00 00, while the text keeps its order.
    const Bytes littleEndian = {0x69, 1, 0, 0, 0, 0x66, 0, 0, 0x80, 0x3F, 0x64, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0x63, 'x',
        0x2A, 0x69, 2, 0, 0, 0, 'a', 'b', 0x62, 0x69, 1, 0, 0, 0, 1};
    EXPECT_EQ(bytesOf(target), littleEndian);

    KTFile* in = KTFile::createForReadingData(dataOf(littleEndian));
    // Nothing in the bytes tells their order, so whoever reads the file has to set it again.
    in->setEndian(0);
    KTTypedStream* reader = KTNewObject<KTTypedStream>();
    reader->initWithFileForReading(in);
    int32_t i = 0;
    float f = 0;
    double d = 0;
    char c = 0;
    KTString* s = KTNewObject<KTString>();
    char byte = 0;
    EXPECT_TRUE(reader->readInt(&i) && reader->readFloat(&f) && reader->readDouble(&d) && reader->readChar(&c)
        && reader->readString(s) && reader->readBytes(&byte, 1));
    EXPECT_EQ(i, 1);
    EXPECT_EQ(f, 1.0f);
    EXPECT_EQ(d, 1.0);
    EXPECT_EQ(c, 'x');
    EXPECT_TRUE(s->isEqualToCString("ab"));
    EXPECT_EQ(byte, 1);
    s->release();
    reader->release();

    // The same bytes on a big-endian file read as other values.
    int32_t asBigEndian = 0;
    EXPECT_TRUE(readerOf(littleEndian, true)->readInt(&asBigEndian));
    // The payload 01 00 00 00 read from the other end is 16777216. It is not reported as an error,
    // since the tag matches and the length is right.
    EXPECT_EQ(asBigEndian, 0x01000000);
}

// A file judges the tag as soon as it has read it, so a cut item of the wrong
// kind is told; on data a cut item fails silently whatever its tag.
TEST(KTTypedStream, ACutItemOfTheWrongKindIsLoggedOnAFileOnly)
{
    ScopedPool pool;
    const Bytes cutInt = {0x69, 0, 0};
    float f = 0;
    double d = 0;
    for (bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "file" : "data");
        LogCapture log;
        // Each read gets a fresh reader, so both meet the cut item at its start.
        EXPECT_FALSE(readerOf(cutInt, fromFile)->readFloat(&f));
        EXPECT_FALSE(readerOf(cutInt, fromFile)->readDouble(&d));
        // On data the length is checked before the tag: three bytes are too few for a Float or a
        // Double, so the reader gives up without looking at the kind. The file sees the wrong tag
        // first and logs one line for each read.
        const std::vector<std::string> expected = fromFile
            ? std::vector<std::string>{"KTTypedStream inconsistency: Float expected.", "KTTypedStream inconsistency: Double expected."}
            : std::vector<std::string>{};
        EXPECT_EQ(log.lines(), expected);
    }
    // The right tag with a cut payload fails without a log on both.
    LogCapture log;
    EXPECT_FALSE(readerOf({0x66, 0, 0}, true)->readFloat(&f));
    EXPECT_TRUE(log.lines().empty());
}
