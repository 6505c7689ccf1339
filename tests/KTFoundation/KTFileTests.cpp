/*
 * Exercises KTFile as one stream interface over two kinds of storage, KTData in memory and files
 * on disk. The first half writes to a data object, closes the stream and inspects the bytes; the
 * second does the same with files in the fixture's temporary folder and looks at them past the
 * stream. Closing is part of the contract in both: it trims data to its real length, and it puts a
 * rewritten file in the place of the old one. The two kinds differ on short reads, where data
 * gives what is left and a file gives nothing.
 */
#include "KTFileTestSupport.h"

#include "KTFoundation/Files/KTFile.h"

#include "Platform/Files/PlatformFileMetadata.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

using Platform::makeFourCharCode;
using Bytes = std::vector<unsigned char>;

//==============================================================================
// Streams on data

TEST(KTFile, TypedWritesAreBigEndianUnlessSwitched)
{
    ScopedPool pool;
    struct Case {
        int endian;
        Bytes expected;
    };
    // An endian of 1 puts the high byte first and 0 the low byte. The expected bytes are the int
    // 1, the short 0x1234 and the float 1.0, whose IEEE pattern is 0x3F800000; the float is
    // swapped as a whole like an integer.
    for (const Case& c : {Case{1, {0, 0, 0, 1, 0x12, 0x34, 0x3F, 0x80, 0, 0}}, Case{0, {1, 0, 0, 0, 0x34, 0x12, 0, 0, 0x80, 0x3F}}}) {
        KTData* data = KTData::createWithSize(0);
        KTFile* file = KTFile::createForWritingData(data);
        file->setEndian(c.endian);
        EXPECT_TRUE(file->writeInt(1));
        EXPECT_TRUE(file->writeShort(0x1234));
        EXPECT_TRUE(file->writeFloat(1.0f));
        // The comparison has to wait for this, since the data is longer than what was written
        // until the stream is closed.
        file->close();
        EXPECT_EQ(bytesOf(data), c.expected) << "endian " << c.endian;
    }
}

TEST(KTFile, EveryTypedValueRoundTripsInBothOrders)
{
    ScopedPool pool;
    for (int endian : {1, 0}) {
        KTData* data = KTData::createWithSize(0);
        KTFile* out = KTFile::createForWritingData(data);
        out->setEndian(endian);
        out->writeByte('z');
        out->writeShort(-2);
        out->writeInt(-123456789);
        out->writeFloat(-1.5f);
        out->writeDouble(3.25e300);
        out->writeSInt64(-(int64_t(1) << 50));
        out->close();
        // The sum of the sizes, 27, shows that values are packed without padding, although the
        // short starts at the odd offset 1.
        EXPECT_EQ(data->getLength(), 1 + 2 + 4 + 4 + 8 + 8);

        KTFile* in = KTFile::createForReadingData(data);
        in->setEndian(endian);
        char c = 0;
        int16_t s = 0;
        int32_t i = 0;
        float f = 0;
        double d = 0;
        int64_t l = 0;
        // The reads must come in the order of the writes, as nothing in the stream marks a value's
        // type. The chain stops at the first one that fails.
        EXPECT_TRUE(in->readByte(&c) && in->readShort(&s) && in->readInt(&i) && in->readFloat(&f) && in->readDouble(&d)
            && in->readSInt64(&l));
        EXPECT_EQ(c, 'z');
        EXPECT_EQ(s, -2);
        EXPECT_EQ(i, -123456789);
        EXPECT_EQ(f, -1.5f);
        EXPECT_EQ(d, 3.25e300);
        EXPECT_EQ(l, -(int64_t(1) << 50));
        // All 27 bytes are used up, so even a single byte more is refused.
        EXPECT_FALSE(in->readByte(&c));
    }
}

TEST(KTFile, ReadsOnDataTakeWhatIsLeft)
{
    ScopedPool pool;
    KTFile* file = KTFile::createForReadingData(dataOf({1, 2, 3, 4, 5, 6}));
    int32_t value = 0;
    EXPECT_TRUE(file->readInt(&value));
    // A typed value is read whole or not at all; the two bytes left do not make a partial int.
    EXPECT_FALSE(file->readInt(&value)) << "two bytes left";

    file = KTFile::createForReadingData(dataOf({1, 2, 3, 4}));
    char buffer[10];
    int count = 10;
    // The count goes in as the number wanted and comes back as the number read: 10 asked, 4
    // delivered, and still a success.
    EXPECT_TRUE(file->readBytes(buffer, &count));
    EXPECT_EQ(count, 4);
    count = 10;
    // With nothing left at all the same call fails and sets the count to 0, which is how a reading
    // loop knows where to stop.
    EXPECT_FALSE(file->readBytes(buffer, &count));
    EXPECT_EQ(count, 0);
}

TEST(KTFile, DataGrowsInBlocksAndTakesItsLengthOnClose)
{
    ScopedPool pool;
    struct Case {
        int written;
        int grownTo;
    };
    // The data grows in blocks of 16384 bytes. A write that fills a block exactly already brings
    // the next one: 16383 bytes stay within 16384, but 16384 bytes lead to 32768.
    for (const Case& c : {Case{1, 16384}, Case{16383, 16384}, Case{16384, 32768}}) {
        KTData* data = KTData::createWithSize(0);
        KTFile* file = KTFile::createForWritingData(data);
        std::vector<char> bytes(size_t(c.written), 'x');
        EXPECT_TRUE(file->writeBytes(bytes.data(), c.written));
        // Before closing, the length is that of the blocks and not of the contents, so it must not
        // be taken for the amount written.
        EXPECT_EQ(data->getLength(), c.grownTo) << c.written;
        file->close();
        EXPECT_EQ(data->getLength(), c.written);
    }
}

TEST(KTFile, AppendingAndWritingOnExistingData)
{
    ScopedPool pool;
    Bytes ten(10, 7);
    KTData* appended = dataOf(ten);
    KTFile* file = KTFile::createForAppendingData(appended);
    file->writeBytes("abc", 3);
    file->close();
    EXPECT_EQ(appended->getLength(), 13);
    // The first new byte stands directly behind the ten old ones, at index 10.
    EXPECT_EQ(appended->getBytes()[10], 'a');

    KTData* rewritten = dataOf(ten);
    file = KTFile::createForWritingData(rewritten);
    file->writeBytes("abc", 3);
    file->close();
    // Opening for writing starts afresh: three bytes remain, and the seven old ones behind them
    // are gone after closing.
    EXPECT_EQ(bytesOf(rewritten), (Bytes{'a', 'b', 'c'}));
}

TEST(KTFile, SeekingBeyondTheEndOfDataZeroFillsTheGap)
{
    ScopedPool pool;
    KTData* data = KTData::createWithSize(0);
    KTFile* file = KTFile::createForWritingData(data);
    // Seeking past the end is allowed. The write that follows lands at offset 4, and offsets 0 to
    // 3 are filled with zeros.
    file->seekToFileOffset(4);
    file->writeByte(9);
    file->close();
    EXPECT_EQ(bytesOf(data), (Bytes{0, 0, 0, 0, 9}));
}

TEST(KTFile, ContractViolationsAreAssertions)
{
    ScopedPool pool;
    KTFile* file = KTFile::createForReadingData(dataOf({1}));
    // Writing zero bytes succeeds with a null buffer, and even on a stream opened for reading, so
    // callers need no special case for empty contents.
    EXPECT_TRUE(file->writeBytes(nullptr, 0));
    EXPECT_EQ(exceptionName(KTCatchException([&] { file->readDataOfLength(-1); })), "KTAssertionException");
    EXPECT_EQ(exceptionName(KTCatchException([&] { file->seekToFileOffset(-1); })), "KTAssertionException");
    EXPECT_EQ(exceptionName(KTCatchException([&] { file->writeBytes("x", -1); })), "KTAssertionException");
    EXPECT_EQ(exceptionName(KTCatchException([&] { file->readInt(nullptr); })), "KTAssertionException");
    // An object on which no init method was called has no storage behind it, and even asking for
    // the position is an assertion.
    KTFile* closed = KTNewObject<KTFile>();
    EXPECT_EQ(exceptionName(KTCatchException([&] { closed->getOffsetInFile(); })), "KTAssertionException");
    EXPECT_EQ(exceptionName(KTCatchException([&] { closed->synchronize(); })), "KTAssertionException");
    closed->release();
}

//==============================================================================
// Streams on files

using KTFileOnDiskTest = TemporaryFolderTest;

TEST_F(KTFileOnDiskTest, ReadsOnFilesAreAllOrNothing)
{
    write("a", "abcd");
    KTFile* file = KTFile::createForReadingAtPath(filePath("a"));
    ASSERT_NE(file, nullptr);
    char buffer[10] = {};
    int count = 10;
    // The same request succeeds with 4 bytes on data. On a file it fails, gives no bytes and sets
    // the count to 0.
    EXPECT_FALSE(file->readBytes(buffer, &count));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(file->getOffsetInFile(), 0) << "a failed read leaves the position";
    count = 3;
    EXPECT_TRUE(file->readBytes(buffer, &count));
    EXPECT_EQ(std::string(buffer, 3), "abc");
    int32_t value = 0;
    // One byte is left after the three, too few for an int.
    EXPECT_FALSE(file->readInt(&value));
    file->close();
}

TEST_F(KTFileOnDiskTest, ReadingToTheEnd)
{
    write("a", "0123456789");
    KTFile* file = KTFile::createForReadingAtPath(filePath("a"));
    file->seekToFileOffset(4);
    KTData* rest = file->readDataToEndOfFile();
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(std::string(rest->getBytes(), size_t(rest->getLength())), "456789");
    EXPECT_EQ(file->getOffsetInFile(), 10);
    // At the end of the file the rest is an empty data object. Null is kept for failures, as with
    // the oversized request below.
    KTData* empty = file->readDataToEndOfFile();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getLength(), 0);
    EXPECT_EQ(file->seekToEndOfFile(), 10);
    // A length taken from a forged file costs no allocation beyond the file.
    file->seekToFileOffset(0);
    // Asks for almost 2 GiB from a file of ten bytes; the request is refused as a whole and not
    // shortened to what is there.
    EXPECT_EQ(file->readDataOfLength(0x7FFFFFF0), nullptr);
    file->close();
}

TEST_F(KTFileOnDiskTest, OpeningFailures)
{
    // Appending needs an existing file and does not create one, whereas writing does. Neither
    // makes missing folders.
    EXPECT_EQ(KTFile::createForAppendingAtPath(filePath("missing")), nullptr);
    EXPECT_EQ(KTFile::createForReadingAtPath(filePath("missing")), nullptr);
    EXPECT_EQ(KTFile::createForWritingAtPath(filePath("no/such/folder/file")), nullptr);
    std::filesystem::create_directory(path("folder"));
    EXPECT_EQ(KTFile::createForWritingAtPath(filePath("folder")), nullptr);
    EXPECT_EQ(KTFile::createForReadingAtPath(filePath("folder")), nullptr);

    KTFile* file = KTNewObject<KTFile>();
    // The create calls above answer null on failure. The init method raises instead, and the
    // exception is where the reason can be read.
    KTException* failure = KTCatchException([&] { file->initForReadingAtPath(filePath("missing")); });
    EXPECT_EQ(exceptionName(failure), "KTFileException");
    // The message carries the file's name without its folder.
    EXPECT_EQ(textOf(failure->getReason()), "Cannot open missing.");
    file->release();
}

TEST_F(KTFileOnDiskTest, WritingReplacesTheOldFileOnlyWhenClosed)
{
    write("doc", "old contents");
    ASSERT_EQ(Platform::setTypeAndCreator(path("doc"), {makeFourCharCode("TEXT"), makeFourCharCode("ttxt")}), 0);
    KTFile* file = KTFile::createForWritingAtPath(filePath("doc"));
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->writeBytes("new", 3));
    // The file is read past the stream while that is still open; until close() a reader sees the
    // old contents complete.
    EXPECT_EQ(read("doc"), "old contents") << "untouched until the new contents are complete";
    EXPECT_TRUE(file->close());
    EXPECT_EQ(read("doc"), "new");
    Platform::TypeAndCreator codes;
    ASSERT_EQ(Platform::getTypeAndCreator(path("doc"), codes), 0);
    // The codes belonged to the old file, so replacing it has to carry them over to the new one.
    EXPECT_EQ(codes.type, makeFourCharCode("TEXT"));
    EXPECT_EQ(codes.creator, makeFourCharCode("ttxt"));
    EXPECT_EQ(std::filesystem::directory_iterator(root) == std::filesystem::directory_iterator(), false);
    int entries = 0;
    // Counts the entries in the folder, leaving out those whose names begin with ".zattrs.". rfind
    // with a start position of 0 can match at the beginning only, which makes it a test for a
    // prefix.
    for (auto& entry : std::filesystem::directory_iterator(root))
        entries += entry.path().filename().string().rfind(".zattrs.", 0) == 0 ? 0 : 1;
    EXPECT_EQ(entries, 1) << "no temporary file is left behind";
}

TEST_F(KTFileOnDiskTest, ABareNameIsCreatedInTheCurrentFolder)
{
    // A user types "phrase.wav": the file belongs in the folder the program runs in.
    const std::filesystem::path saved = std::filesystem::current_path();
    // The current folder belongs to the whole process, so it is changed for as short a time as
    // possible.
    std::filesystem::current_path(root);
    KTFilePath* bare = KTFilePath::createWithPosixPath(KTSTR("phrase.wav"));
    KTFile* file = nullptr;
    // An exception is caught here so that the folder is restored below in that case too; the
    // outcome is checked afterwards.
    KTException* failure = KTCatchException([&] { file = KTFile::createForWritingAtPath(bare); });
    bool closed = false;
    if (file) {
        file->writeBytes("RIFF", 4);
        closed = file->close();
    }
    // Restored before the checks, so that a failing one cannot leave later tests in a folder about
    // to be deleted.
    std::filesystem::current_path(saved);
    EXPECT_EQ(failure, nullptr);
    EXPECT_TRUE(closed);
    EXPECT_EQ(read("phrase.wav"), "RIFF");
}

TEST_F(KTFileOnDiskTest, ANewFileTakesThePathsTypeAndTheDefaultCreator)
{
    const uint32_t saved = KTHFSFilePath::getDefaultCreatorType();
    KTHFSFilePath::setDefaultCreatorType(makeFourCharCode("ZPHR"));
    KTHFSFilePath* path = filePath("new.txt");
    // The file does not exist yet, so the type waits in the path object and is put on the file
    // when the stream creates it.
    path->setHFSType(str("TEXT"));
    KTFile* file = KTFile::createForWritingAtPath(path);
    ASSERT_NE(file, nullptr);
    file->writeInt(5);
    EXPECT_TRUE(file->close());
    KTHFSFilePath::setDefaultCreatorType(saved);
    Platform::TypeAndCreator codes;
    ASSERT_EQ(Platform::getTypeAndCreator(this->path("new.txt"), codes), 0);
    EXPECT_EQ(codes.type, makeFourCharCode("TEXT"));
    // The path names no creator of its own, so the file gets the default that was in force while
    // it was written.
    EXPECT_EQ(codes.creator, makeFourCharCode("ZPHR"));
}

TEST_F(KTFileOnDiskTest, RewritingTheDataKeepsTheResourceFork)
{
    write("doc", "old");
    ASSERT_EQ(Platform::writeResourceFork(path("doc"), {9, 8}), 0);
    KTFile* file = KTNewObject<KTFile>();
    // This init method replaces the data alone; the resource fork written above must come through
    // unchanged.
    file->initForWritingDataForkAtPath(filePath("doc"));
    file->writeBytes("fresh", 5);
    EXPECT_TRUE(file->close());
    file->release();
    EXPECT_EQ(read("doc"), "fresh");
    std::vector<uint8_t> fork;
    ASSERT_EQ(Platform::readResourceFork(path("doc"), fork), 0);
    EXPECT_EQ(fork, (std::vector<uint8_t>{9, 8}));
}

TEST_F(KTFileOnDiskTest, AppendingAddsToTheEnd)
{
    write("log", "ab");
    KTFile* file = KTFile::createForAppendingAtPath(filePath("log"));
    ASSERT_NE(file, nullptr);
    // The stream starts behind the two existing bytes, so the first write needs no seek.
    EXPECT_EQ(file->getOffsetInFile(), 2);
    file->writeBytes("cd", 2);
    file->close();
    EXPECT_EQ(read("log"), "abcd");
}

TEST_F(KTFileOnDiskTest, OffsetsBeyondThirtyTwoBitsAreRefused)
{
    const int fd = ::open(path("big").c_str(), O_CREAT | O_WRONLY, 0600);
    // This is 2147483658, eleven more than an int can hold.
    const int64_t size = (int64_t(1) << 31) + 10;
    const bool sparse = fd >= 0 && ftruncate(fd, off_t(size)) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!sparse)
        GTEST_SKIP() << "no sparse files here";
    KTFile* file = KTFile::createForReadingAtPath(filePath("big"));
    ASSERT_NE(file, nullptr);
    LogCapture log;
    // Only the answer is refused: the position has moved, as the 64-bit call on the next line
    // shows.
    EXPECT_EQ(file->seekToEndOfFile(), -1);
    EXPECT_EQ(file->getOffsetInFile64(), size);
    EXPECT_EQ(file->getOffsetInFile(), -1);
    EXPECT_EQ(log.lines().size(), 2u);
    // At the end nothing remains to be read, so the large offset does no harm and the result is
    // empty, not null.
    EXPECT_EQ(file->readDataToEndOfFile()->getLength(), 0);
    file->seekToFileOffset(0);
    // From the start the rest exceeds what a data object's int length can express, so the read
    // fails instead of returning a part.
    EXPECT_EQ(file->readDataToEndOfFile(), nullptr) << "more than one data object holds";
    file->close();
}

TEST_F(KTFileOnDiskTest, DataReadsAndWritesThroughFilePaths)
{
    KTData* data = KTData::createWithBytes("payload", 7);
    EXPECT_TRUE(data->writeToFile(filePath("out")));
    EXPECT_EQ(read("out"), "payload");
    KTData* back = KTData::createWithContentsOfFile(static_cast<KTFilePath*>(filePath("out")));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::string(back->getBytes(), 7), "payload");
    // A missing file gives null on reading, and a missing folder gives false on writing; neither
    // raises, unlike KTFile's init methods.
    EXPECT_EQ(KTData::createWithContentsOfFile(static_cast<KTFilePath*>(filePath("missing"))), nullptr);
    EXPECT_FALSE(data->writeToFile(filePath("no/folder/out")));
}
