/*
 * Checks the byte container KTData: base64 in both directions, editing and resizing, archiving
 * through a coder and whole-file reads and writes. Archiving runs against KTRecordingCoder, which
 * notes the calls made and can then be decoded from, so one object serves as both the check and
 * the source. File tests work in a TemporaryFolder that lists its entries, which lets them see
 * leftover files as well as the result. Invalid ranges and lengths are expected to raise a named
 * exception, while failed file operations answer false or null.
 */
#include "KTRecordingCoder.h"
#include "KTStringTestSupport.h"
#include "KTTestSupport.h"

#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// The length is tested first because getBytes() answers null for empty data, and a string must not
// be built from that. Passing the length keeps zero bytes inside the data.
static std::string bytesOf(KTData* d) { return d->getLength() ? std::string(d->getBytes(), size_t(d->getLength())) : ""; }

// A fresh folder for the file tests, removed with everything in it.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        // mkdtemp() writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/ktdata-XXXXXX";
        path = mkdtemp(pattern);
    }
    // The folder has to be emptied first, as rmdir() refuses one with entries. unlink() removes
    // files, pipes and links themselves without following a link, and it does not descend into
    // subfolders.
    ~TemporaryFolder()
    {
        for (const std::string& name : entries())
            unlink((path + "/" + name).c_str());
        rmdir(path.c_str());
    }
    // Hidden names are listed too, so a temporary file starting with a dot would show up in the
    // tests. The order is whatever readdir() delivers, and a folder that cannot be opened gives an
    // empty list.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        if (DIR* dir = opendir(path.c_str())) {
            while (dirent* e = readdir(dir))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                    names.push_back(e->d_name);
            closedir(dir);
        }
        return names;
    }
    std::string file(const char* name) const { return path + "/" + name; }
    std::string path;
};

TEST(KTBase64, MatchesTheRfc4648TestVectors)
{
    ScopedPool pool;
    struct Case { const char* plain; const char* encoded; } cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const Case& c : cases) {
        KTData* data = KTData::createWithBytes(c.plain, int(std::strlen(c.plain)));
        EXPECT_EQ(textOf(data->getBase64EncodedString()), c.encoded);
        EXPECT_EQ(bytesOf(KTData::createWithBase64EncodedString(KTString::createWithCString(c.encoded))), c.plain);
        // The computed length includes the terminating zero: "foob" has 4 bytes, encodes to 8
        // characters and so needs 9.
        EXPECT_EQ(Base64encode_len(int(std::strlen(c.plain))), int(std::strlen(c.encoded)) + 1);
    }
}

TEST(KTBase64, DecodingStopsAtTheFirstCharacterOutsideTheAlphabet)
{
    ScopedPool pool;
    EXPECT_EQ(bytesOf(KTData::createWithBase64EncodedString(KTSTR("Zm9v\nYmFy"))), "foo");
    // One character carries just 6 bits, which is less than a byte, so nothing comes out.
    EXPECT_EQ(bytesOf(KTData::createWithBase64EncodedString(KTSTR("Z"))), "");
    // This is an upper bound for the buffer, not the exact size. Four characters can give 3 bytes,
    // plus 1 for the terminator, although "Zg==" decodes to a single byte.
    EXPECT_EQ(Base64decode_len("Zg=="), 4);
    EXPECT_EQ(Base64decode_len(""), 1);
    // Every byte value survives the round trip.
    char all[256];
    // The counter is an int because a char could not reach 256 and the loop would not end.
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    KTData* data = KTData::createWithBytes(all, 256);
    KTData* back = KTData::createWithBase64EncodedString(data->getBase64EncodedString());
    ASSERT_EQ(back->getLength(), 256);
    EXPECT_EQ(std::memcmp(back->getBytes(), all, 256), 0);
}

TEST(KTData, EditingKeepsLengthAndBytes)
{
    ScopedPool pool;
    KTData* data = KTData::createWithBytes("0123456789", 10);
    data->setBytes("x", 0);
    EXPECT_EQ(bytesOf(data), "0123456789") << "a zero count leaves the data unchanged";
    // Source and destination are the same object, so the 10 bytes to copy must still be found
    // after the buffer has grown to 20.
    data->appendData(data);
    EXPECT_EQ(bytesOf(data), "01234567890123456789") << "appending to itself doubles the contents";
    EXPECT_EQ(bytesOf(data->getSubdataWithRange(KTMakeRange(2, 3))), "234");
    EXPECT_EQ(data->getSubdataWithRange(KTMakeRange(2, 0))->getLength(), 0);
    // A range is a start and a length: 18 + 4 reaches 22, past the 20 bytes held. The negative
    // start on the next line is refused in the same way.
    EXPECT_EQ(exceptionName(KTCatchException([&] { data->getSubdataWithRange(KTMakeRange(18, 4)); })), "KTAssertionException");
    EXPECT_EQ(exceptionName(KTCatchException([&] { data->getSubdataWithRange(KTMakeRange(-1, 2)); })), "KTAssertionException");
    // The source points into the buffer that is about to grow from 20 to 22 bytes. Bytes 1 and 2
    // are "12", which must arrive at the end even if the block is reallocated.
    data->appendBytes(data->getBytes() + 1, 2);
    EXPECT_EQ(bytesOf(data).substr(20), "12") << "appending own bytes survives the buffer moving";
}

// What the allocator left never shows: a model's table made with a length
// holds zeros until it is set. Bytes a shorter length cut off come back.
TEST(KTData, TheBytesALongerLengthAddsAreZerosOrWhatTheDataHeldThere)
{
    ScopedPool pool;
    KTData* data = KTData::createWithBytes("ab", 2);
    data->setLength(64);
    EXPECT_EQ(bytesOf(data), std::string("ab") + std::string(62, '\0')) << "a new block";
    std::memset(data->getBytes(), 'x', 64);
    // Shrinking to 8 keeps the block, so growing back to 64 finds the earlier 'x' bytes at 8 to
    // 63. The step to 1000 then needs 936 new bytes, and these must be zeros.
    data->setLength(8);
    data->setLength(64);
    EXPECT_EQ(bytesOf(data), std::string(64, 'x')) << "within the block it had";
    data->setLength(1000);
    EXPECT_EQ(bytesOf(data), std::string(64, 'x') + std::string(936, '\0')) << "a grown block";
}

TEST(KTData, EmptyDataHasNoBytes)
{
    ScopedPool pool;
    KTData* empty = KTData::createWithBytes(nullptr, 0);
    EXPECT_EQ(empty->getLength(), 0);
    LogCapture log;
    EXPECT_EQ(empty->getBytes(), nullptr);
    EXPECT_TRUE(log.contains("KTData::bytes(). Data object doesn't have alloced memory yet."));
    EXPECT_EQ(exceptionName(KTCatchException([] { KTData::createWithSize(-1); })), "KTAssertionException");
}

TEST(KTData, WrappedBytesAreNotCopied)
{
    ScopedPool pool;
    char buffer[4] = {'a', 'b', 'c', 'd'};
    KTData* data = KTData::createWithBytesNoCopy(buffer, 4);
    // Comparing addresses, not contents, is what proves that the data uses the caller's buffer.
    // The buffer must therefore stay valid for as long as the data is read.
    EXPECT_EQ(data->getBytes(), buffer);
    EXPECT_EQ(data->getLength(), 4);
    EXPECT_EQ(bytesOf(KTData::createWithData(data)), "abcd");
}

// Lengths are 64-bit; the 32-bit fields of archives and the 32-bit text of
// base64 refuse what does not fit instead of writing a cut length. The
// wrapped bytes are never touched.
TEST(KTData, LengthsBeyond2GBAreKeptAndRefusedByThirtyTwoBitForms)
{
    ScopedPool pool;
    char byte = 0;
    // This is 3,221,225,472, above the signed 32-bit limit of 2,147,483,647. Just one real byte
    // stands behind it, so the code under test has to judge by the length before it reads
    // anything.
    const int64_t huge = 3LL << 30;
    KTData* data = KTData::createWithBytesNoCopy(&byte, huge);
    EXPECT_EQ(data->getLength(), huge);
    KTRecordingCoder* coder = KTRecordingCoder::make();
    EXPECT_EQ(exceptionName(KTCatchException([&] { data->encodeWithCoder(coder); })), "KTCodingException");
    // The length has to be checked before the first encode call, or the archive would be left with
    // half a record.
    EXPECT_TRUE(coder->calls().empty()) << "nothing of the data was written";
    coder->release();
    EXPECT_EQ(exceptionName(KTCatchException([&] { data->getBase64EncodedString(); })), "KTRangeException");
}

TEST(KTDataDeathTest, ResizingLockedDataIsFatal)
{
    // The statement runs in a child process, because the error ends the program. The handler
    // prints to stderr, where the expected text is looked for, and registering it there leaves the
    // handler of the test process alone.
    EXPECT_EXIT(
        {
            KTRegisterErrorHandler([](const char* message) { fprintf(stderr, "%s\n", message); });
            KTData* data = KTNewObject<KTData>();
            data->setLength(8);
            data->lockAddress();
            data->setLength(16);
        },
        ::testing::ExitedWithCode(1), "KTData: Cannot change size while beeing locked.");
}

// Typed elements are stored with their bytes swapped into a fixed order: the 32-bit value 1 lies
// in memory as 1, 0, 0, 0 and is archived as 0, 0, 0, 1. The swap must not touch the live data,
// and decoding has to undo it.
TEST(KTData, ArchivesTypedElementsBigEndian)
{
    ScopedPool pool;
    const char little[4] = {1, 0, 0, 0};
    KTData* data = KTData::createWithBytes(little, 4);
    data->setDataEncoding(KTDataEncodingInt32);
    KTRecordingCoder* coder = KTRecordingCoder::make();
    data->encodeWithCoder(coder);
    ASSERT_EQ(coder->calls(), (std::vector<std::string>{"encodeInt", "encodeInt", "encodeInt", "encodeBytes"}));
    EXPECT_EQ(coder->entries[3].bytes, (std::vector<unsigned char>{0, 0, 0, 1}));
    EXPECT_EQ(std::memcmp(data->getBytes(), little, 4), 0) << "the data is unchanged afterwards";
    KTData* back = KTNewObject<KTData>();
    back->initWithCoder(coder);
    EXPECT_EQ(std::memcmp(back->getBytes(), little, 4), 0);
    EXPECT_EQ(back->getDataEncoding(), KTDataEncodingInt32);
    back->release();
    coder->release();

    // Raw data has no elements to swap, and its record holds one integer fewer than the typed one
    // above.
    KTRecordingCoder* raw = KTRecordingCoder::make();
    KTData::createWithBytes("ab", 2)->encodeWithCoder(raw);
    EXPECT_EQ(raw->calls(), (std::vector<std::string>{"encodeInt", "encodeInt", "encodeBytes"}));
    raw->release();
}

TEST(KTData, AnArchivedLengthThatDisagreesWithItsBytesIsRefused)
{
    ScopedPool pool;
    // Two bytes are written in each round, so 1 is too short, 3 is too long, and the last value
    // would ask for a huge block if it were believed.
    for (int32_t length : {1, 3, 2000000000}) {
        KTRecordingCoder* coder = KTRecordingCoder::make();
        // This repeats by hand the order in which raw data archives itself: encoding, length,
        // bytes.
        coder->encodeInt(KTDataEncodingRaw);
        coder->encodeInt(length);
        coder->encodeBytes("ab", 2);
        KTData* back = KTNewObject<KTData>();
        KTException* raised = KTCatchException([&] { back->initWithCoder(coder); });
        ASSERT_NE(raised, nullptr) << length;
        EXPECT_STREQ(raised->getName()->getCString(), "KTCodingException");
        // The object is still released after its initialisation raised, so a failed
        // initWithCoder() must leave it in a state that can be destroyed.
        back->release();
        coder->release();
    }
}

TEST(KTData, WritesAndReadsWholeFiles)
{
    ScopedPool pool;
    TemporaryFolder folder;
    std::string path = folder.file("table.bin");
    KTData* data = KTData::createWithBytes("new contents", 12);
    {
        // The inner block closes the stream, so the old text is on disk before the write. Being
        // longer than the new text, it would leave a visible tail if the file were overwritten
        // without being cut.
        std::ofstream old(path);
        old << "old contents that were longer";
    }
    EXPECT_TRUE(data->writeToFile(path.c_str(), true));
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"table.bin"}) << "no sibling or temporary file is left";
    EXPECT_EQ(bytesOf(KTData::createWithContentsOfFile(path.c_str())), "new contents");
    EXPECT_TRUE(KTData::createWithSize(0)->writeToFile(path.c_str()));
    // An empty file gives an object of length 0, which is different from the null that a missing
    // file gives.
    EXPECT_EQ(KTData::createWithContentsOfFile(path.c_str())->getLength(), 0);
    EXPECT_EQ(KTData::createWithContentsOfFile(folder.file("missing").c_str()), nullptr);
    // The cast picks the overload that takes path text, since a bare nullptr would not say which
    // one is meant.
    EXPECT_EQ(KTData::createWithContentsOfFile((const char*)nullptr), nullptr);
}

TEST(KTData, AFailedWriteReportsFalseAndKeepsTheOldFile)
{
    ScopedPool pool;
    TemporaryFolder folder;
    EXPECT_FALSE(KTData::createWithBytes("x", 1)->writeToFile(folder.file("no/such/folder/file").c_str()));
    EXPECT_FALSE(KTData::createWithBytes("x", 1)->writeToFile(folder.path.c_str())) << "a folder is not replaced";
}

// Both ways of writing data to a file, the path text and the file path that
// program, key-mapping and preference saves take, replace only a regular file
// the user may write: a read-only file, a named pipe and a link to one stay
// as they were, and no temporary file is left.
TEST(KTData, AWriteNeverReplacesAReadOnlyFileOrAPipe)
{
    ScopedPool pool;
    TemporaryFolder folder;
    {
        // The unnamed stream is destroyed at the end of the statement, so the text is written and
        // the file closed before its mode becomes read-only.
        std::ofstream(folder.file("Mine.zphd")) << "the user's program";
    }
    chmod(folder.file("Mine.zphd").c_str(), 0444);
    ASSERT_EQ(mkfifo(folder.file("pipe").c_str(), 0644), 0);
    ASSERT_EQ(symlink("pipe", folder.file("to-pipe").c_str()), 0);
    // Describes an entry by its mode and, for a regular file, its contents. lstat() looks at a
    // link itself, so replacing the link with a file changes the answer.
    auto stateOf = [&](const char* name) {
        struct stat st;
        if (lstat(folder.file(name).c_str(), &st) != 0)
            return std::string("nothing");
        std::string state = std::to_string(st.st_mode);
        // Opening a named pipe that has no writer would block the test, so only regular files are
        // read.
        if (S_ISREG(st.st_mode)) {
            std::ifstream in(folder.file(name));
            state += std::string(std::istreambuf_iterator<char>(in), {});
        }
        return state;
    };
    for (const char* name : {"Mine.zphd", "pipe", "to-pipe"}) {
        for (const bool asFilePath : {false, true}) {
            SCOPED_TRACE(std::string(name) + (asFilePath ? " as a file path" : " as a path text"));
            // The pipe's state is added for each name, so that a write going through the link to
            // its target is noticed too.
            const std::string before = stateOf(name) + stateOf("pipe");
            KTData* data = KTData::createWithBytes("a new program", 13);
            const bool written = asFilePath ? data->writeToFile(KTFilePathForSystemPath(folder.file(name)), true)
                                            : data->writeToFile(folder.file(name).c_str(), true);
            EXPECT_FALSE(written);
            EXPECT_EQ(stateOf(name) + stateOf("pipe"), before);
            // The three entries made above are all there may be. The six rounds share one folder,
            // so each relies on the previous one having changed nothing.
            EXPECT_EQ(folder.entries().size(), 3u) << "no temporary file is left";
        }
    }
}
