// Single-file archives ("KTFA"): exact header and record bytes, the open and
// packed forms, rewriting in place and by moving, and archives that lie.
#include "KTArchiveTestObjects.h"
#include "KTFileTestSupport.h"

#include "KTFoundation/Values/KTDate.h"
#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFile.h"
#include "KTFoundation/Files/KTFileArchive.h"
#include "KTFoundation/Files/KTFileType.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Reads the most significant byte first: 00 00 02 2C gives 2 * 256 + 44 = 556. The cast to
// unsigned char keeps bytes from 0x80 up from being sign-extended into the higher bits. A width of
// up to 8 fits the result, and the range has to lie inside the string.
uint64_t bigEndian(const std::string& bytes, size_t offset, int width)
{
    uint64_t value = 0;
    for (int i = 0; i < width; ++i)
        value = value << 8 | (unsigned char)bytes[offset + size_t(i)];
    return value;
}

// The counterpart of bigEndian: fills the field from its last byte backward and drops what does
// not fit the width. It overwrites in place, so the string must already reach that far and keeps
// its length.
void putBigEndian(std::string& bytes, size_t offset, uint64_t value, int width)
{
    for (int i = width - 1; i >= 0; --i, value >>= 8)
        bytes[offset + size_t(i)] = char(value & 0xFF);
}

// Gives the tests short ways to write and read entries of an archive in a temporary folder, and to
// look at its raw bytes once it is closed.
class FileArchiveTest : public TemporaryFolderTest {
protected:
    // Creates the archive if there is none and otherwise opens the existing one with its entries.
    // A packed archive opens too, but read-only, so callers that depend on writing check for it.
    // The archive is autoreleased; closing it is left to the caller.
    KTFileArchive* openForWriting(const std::string& name)
    {
        KTFileArchive* archive = KTNewObject<KTFileArchive>();
        archive->autorelease();
        archive->initForWritingAtPath(filePath(name));
        return archive;
    }
    static bool put(KTFileArchive* archive, const char* posixPath, const std::string& contents)
    {
        KTFile* file = archive->getFilePathWithPosixPath(str(posixPath))->getFileForWriting();
        if (!file)
            return false;
        // Empty contents skip the write and just open and close the file.
        const bool written = contents.empty() || file->writeBytes(contents.data(), int(contents.size()));
        // close comes first in the condition, so the file is closed even when writing failed.
        return file->close() && written;
    }
    // Answers "(none)" when the path cannot be opened for reading, as for a missing entry or a
    // folder. This keeps such a path apart from a file without bytes.
    static std::string get(KTFileArchive* archive, const char* posixPath)
    {
        KTFile* file = archive->getFilePathWithPosixPath(str(posixPath))->getFileForReading();
        if (!file)
            return "(none)";
        KTData* data = file->readDataToEndOfFile();
        file->close();
        std::vector<unsigned char> bytes = bytesOf(data);
        return std::string(bytes.begin(), bytes.end());
    }
    static int64_t recordOffsetOf(KTFileArchive* archive, const char* posixPath)
    {
        auto* path = static_cast<KTFileArchiveFilePath*>(archive->getFilePathWithPosixPath(str(posixPath)));
        // File numbers count from 1 and 0 means no entry, hence the subtraction for the index. The
        // offset shows whether a rewritten file stayed in its place; -1 stands for a path without
        // a record.
        return path->isResolved() && path->getFileNumber() ? archive->getPrivate()->entries[path->getFileNumber() - 1].recordOffset : -1;
    }
    // An archive with /Docs/a.txt ("hello") and /b ("xy"), closed.
    std::string makeSample(const std::string& name)
    {
        // The order of creation fixes the record numbers that other tests build on: /Docs is 1,
        // /Docs/a.txt is 2 and /b is 3.
        KTFileArchive* archive = openForWriting(name);
        EXPECT_TRUE(archive->getFilePathWithPosixPath(str("/Docs"))->createDirectory());
        EXPECT_TRUE(put(archive, "/Docs/a.txt", "hello"));
        EXPECT_TRUE(put(archive, "/b", "xy"));
        archive->close();
        return read(name);
    }
};

TEST_F(FileArchiveTest, NewArchiveIsTheBareHeader)
{
    KTFileArchive* archive = openForWriting("new.kfa");
    EXPECT_FALSE(archive->isReadOnly());
    archive->close();
    // The length is given because the text contains zero bytes, at which a plain literal would
    // end. Bytes 4 to 7 hold the header's own length, 0x14 = 20.
    EXPECT_EQ(read("new.kfa"), std::string("KTFA\0\0\0\x14\0\0\0\0\0\0\0\0\0\0\0\0", 20));
}

TEST_F(FileArchiveTest, OpenFormRecordsCarryTheirDataBehindThem)
{
    const std::string bytes = makeSample("sample.kfa");
    // Header, three records, then 5 bytes for "hello" and 2 for "xy": 20 + 1668 + 7 = 1695.
    ASSERT_EQ(bytes.size(), 20u + 3 * 556 + 5 + 2);
    EXPECT_EQ(bigEndian(bytes, 16, 4), 3u);
    // Positions within a record: its length at 0, the file size at 8, the room for data at 16, the
    // parent's number at 32, the name from 36 and a time at 548. The name field thus has 512
    // bytes, or 256 UTF-16 units.
    struct Record {
        size_t offset;
        uint64_t size, stored;
        uint32_t parent;
        std::string name;
    };
    // A record starts where the data of the one before it ends: 20, 576, and 576 + 556 + 5 = 1137.
    // Folders are marked by the top bit of the size and have no data. Parent 0 is the root; 1 is
    // the record of /Docs.
    const Record records[] = {
        {20, 0x8000000000000000ull, 0, 0, "Docs"},
        {20 + 556, 5, 5, 1, "a.txt"},
        {20 + 2 * 556 + 5, 2, 2, 0, "b"},
    };
    for (const Record& r : records) {
        EXPECT_EQ(bigEndian(bytes, r.offset, 4), 556u) << r.name;
        EXPECT_EQ(bigEndian(bytes, r.offset + 8, 8), r.size) << r.name;
        EXPECT_EQ(bigEndian(bytes, r.offset + 16, 8), r.stored) << r.name;
        EXPECT_EQ(bigEndian(bytes, r.offset + 32, 4), r.parent) << r.name;
        // Builds the big-endian UTF-16 form by putting a zero byte before each character, which is
        // right for ASCII names such as these.
        std::string utf16;
        for (char c : r.name)
            utf16 += std::string("\0", 1) + c;
        EXPECT_EQ(bytes.substr(r.offset + 36, utf16.size() + 2), utf16 + std::string("\0\0", 2)) << r.name;
        EXPECT_GT(bigEndian(bytes, r.offset + 548, 8), 1600000000u) << r.name;
    }
    EXPECT_EQ(bytes.substr(20 + 2 * 556, 5), "hello");
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "xy");
}

TEST_F(FileArchiveTest, ReadingPathsAndFiles)
{
    makeSample("sample.kfa");
    KTFileArchive* archive = KTFileArchive::createForReadingAtPath(filePath("sample.kfa"));
    ASSERT_NE(archive, nullptr);
    EXPECT_TRUE(archive->isReadOnly());
    // Repeated slashes collapse, so these all name the root. The root has no record of its own,
    // and therefore no time and no enclosing folder.
    for (const char* root : {"/", "//", "///"}) {
        auto* path = static_cast<KTFileArchiveFilePath*>(archive->getFilePathWithPosixPath(str(root)));
        EXPECT_TRUE(path->isDirectory()) << root;
        EXPECT_EQ(path->getDirectory(), nullptr) << root;
        EXPECT_EQ(path->getModificationTime(), -1) << root;
        EXPECT_EQ(path->getModificationDate(), nullptr) << root;
        EXPECT_EQ(textOf(path->getPosixPath()), "/") << root;
    }
    EXPECT_EQ(get(archive, "/Docs/a.txt"), "hello");
    // Entries keep local wall-clock seconds; their dates are local too.
    KTDate* written = archive->getFilePathWithPosixPath(str("/b"))->getModificationDate();
    ASSERT_NE(written, nullptr);
    // The sample was written moments ago. A date that mixed up local time and UTC would be off by
    // whole hours in most time zones and miss the 60 seconds.
    EXPECT_NEAR(written->getTimeIntervalSinceNow(), 0, 60);
    EXPECT_TRUE(written->isEqualTo(archive->getFilePathWithPosixPath(str("/b"))->getCreationDate()));
    EXPECT_EQ(archive->getFilePathWithPosixPath(str("/missing"))->getModificationDate(), nullptr);
    EXPECT_EQ(get(archive, "//Docs///a.txt"), "hello");
    EXPECT_EQ(get(archive, "/b"), "xy");
    EXPECT_EQ(get(archive, "/Docs"), "(none)");
    EXPECT_EQ(archive->getFilePathWithPosixPath(str("/Docs/a.txt"))->getFileSize(), 5);
    EXPECT_EQ(textOf(archive->getFilePathWithPosixPath(str("/Docs/a.txt"))->getDirectory()->getPosixPath()), "/Docs");
    KTList* content = archive->getRootFilePath()->getDirectoryContent();
    ASSERT_EQ(content->getCount(), 2);
    EXPECT_EQ(textOf(static_cast<KTFilePath*>(content->getObjectAtIndex(0))->getPosixPath()), "/Docs");
    EXPECT_EQ(textOf(static_cast<KTFilePath*>(content->getObjectAtIndex(1))->getPosixPath()), "/b");

    // A read past the end delivers what remains and answers false.
    KTFile* file = archive->getFilePathWithPosixPath(str("/Docs/a.txt"))->getFileForReading();
    char buffer[16] = {};
    // count goes in as the number of bytes wanted and comes back as the number delivered, so it
    // has to be set again before the next read. From offset 2 of "hello" 10 are wanted and 3
    // remain.
    int count = 3;
    EXPECT_TRUE(file->readBytes(buffer, &count));
    file->seekToFileOffset(2);
    count = 10;
    EXPECT_FALSE(file->readBytes(buffer, &count));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(std::string(buffer, 3), "llo");
    // A read at an offset reads all it asks for or nothing, and leaves the position alone.
    file->seekToFileOffset(1);
    char part[3] = {};
    // Offset 2 plus 3 bytes ends exactly at the file's 5 bytes and succeeds; offset 3 plus 3 would
    // need 6 and fails. The position stays at 1, where the seek put it.
    EXPECT_TRUE(file->readBytesAtOffset64(part, 2, 3));
    EXPECT_EQ(std::string(part, 3), "llo");
    EXPECT_FALSE(file->readBytesAtOffset64(part, 3, 3));
    EXPECT_EQ(file->getOffsetInFile64(), 1);
    file->close();
    // Paths answer as for a closed archive once it is closed.
    KTFilePath* kept = archive->getFilePathWithPosixPath(str("/b"));
    archive->close();
    EXPECT_FALSE(kept->isFile());
    EXPECT_EQ(kept->getPosixPath(), nullptr);
}

TEST_F(FileArchiveTest, WritingDeletingAndRewriting)
{
    KTFileArchive* archive = openForWriting("w.kfa");
    EXPECT_TRUE(put(archive, "/empty", ""));
    EXPECT_FALSE(archive->getFilePathWithPosixPath(str("/empty"))->isFile()) << "a file of length 0 is a free entry";
    // Deleting something that does not exist counts as success.
    EXPECT_TRUE(archive->getFilePathWithPosixPath(str("/nothing"))->deleteFile());

    // /one gets 10 bytes of room, which the steps below rely on: "short" fits into it, and so do
    // the 9 bytes written to /three later.
    ASSERT_TRUE(put(archive, "/one", "1111111111"));
    ASSERT_TRUE(put(archive, "/two", "22"));
    const int64_t oneAt = recordOffsetOf(archive, "/one");
    ASSERT_TRUE(put(archive, "/one", "short"));
    EXPECT_EQ(recordOffsetOf(archive, "/one"), oneAt) << "data that fits keeps its place";
    EXPECT_EQ(get(archive, "/one"), "short");

    // Longer data moves: to the end while nothing free is large enough ...
    ASSERT_TRUE(put(archive, "/two", "a much longer text"));
    const int64_t twoAt = recordOffsetOf(archive, "/two");
    EXPECT_GT(twoAt, oneAt);
    EXPECT_EQ(get(archive, "/two"), "a much longer text");
    // ... and into the first free entry with room once there is one.
    ASSERT_TRUE(archive->getFilePathWithPosixPath(str("/one"))->deleteFile());
    ASSERT_TRUE(put(archive, "/three", "3"));
    ASSERT_TRUE(put(archive, "/three", "333333333"));
    // The entry freed by /one takes the 9 bytes although it last held the 5 of "short": shrinking
    // a file does not cost the entry its room.
    EXPECT_EQ(recordOffsetOf(archive, "/three"), oneAt);
    EXPECT_EQ(get(archive, "/three"), "333333333");

    // Creates the missing parent /d along with /d/e.
    ASSERT_TRUE(archive->getFilePathWithPosixPath(str("/d/e"))->createDirectory());
    ASSERT_TRUE(put(archive, "/d/e/f", "deep"));
    // /two is a file and cannot contain anything, so creating a folder below it fails.
    EXPECT_FALSE(archive->getFilePathWithPosixPath(str("/two/x"))->createDirectory());
    archive->close();

    // Opening the same path again keeps the contents. This checks that moved, rewritten and
    // deleted entries were really stored, not just held in memory.
    KTFileArchive* reopened = openForWriting("w.kfa");
    EXPECT_EQ(get(reopened, "/two"), "a much longer text");
    EXPECT_EQ(get(reopened, "/three"), "333333333");
    EXPECT_EQ(get(reopened, "/d/e/f"), "deep");
    EXPECT_EQ(get(reopened, "/one"), "(none)");
    // Deletes the folder with everything below it.
    EXPECT_TRUE(reopened->getFilePathWithPosixPath(str("/d"))->deleteDirectory());
    EXPECT_EQ(get(reopened, "/d/e/f"), "(none)");
    // Deleting the root empties the archive, while the root itself stays a folder.
    EXPECT_TRUE(reopened->getRootFilePath()->deleteDirectory());
    EXPECT_TRUE(reopened->getRootFilePath()->isDirectory());
    EXPECT_EQ(reopened->getRootFilePath()->getDirectoryContent()->getCount(), 0);
    reopened->close();
}

TEST_F(FileArchiveTest, DeployedArchiveIsPackedAndReadOnly)
{
    KTFileArchive* archive = openForWriting("open.kfa");
    ASSERT_TRUE(put(archive, "/z", "ZZ"));
    ASSERT_TRUE(archive->getFilePathWithPosixPath(str("/Piano"))->createDirectory());
    // Created between the entries that stay and deleted before packing, so that the open archive
    // has an unused entry which must not reach the packed one.
    ASSERT_TRUE(put(archive, "/gone", "x"));
    ASSERT_TRUE(put(archive, "/Piano/C3.aif", "c3c3"));
    ASSERT_TRUE(archive->getFilePathWithPosixPath(str("/gone"))->deleteFile());
    ASSERT_TRUE(archive->deployToFilePath(filePath("packed.kfa")));
    archive->close();

    const std::string bytes = read("packed.kfa");
    // The packed form puts the table of records in front and the data behind it: 20 + 3 * 556 =
    // 1688. Three records and 6 bytes of data show that neither the record nor the data of /gone
    // was copied.
    const size_t dataStart = 20 + 3 * 556;
    ASSERT_EQ(bytes.size(), dataStart + 2 + 4);
    // Against the open form, the field at byte 12 is 1, which marks the archive as packed. The
    // count at byte 16 is 3.
    EXPECT_EQ(bytes.substr(0, 20), std::string("KTFA\0\0\0\x14\0\0\0\0\0\0\0\1\0\0\0\3", 20));
    // Pre-order: /z, /Piano, /Piano/C3.aif; parents renumbered.
    EXPECT_EQ(bigEndian(bytes, 20 + 8, 8), 2u);
    // In the packed form the field at 16 holds the position of the data in the archive, not the
    // room behind the record. "ZZ" starts at 1688 and "c3c3" directly after it at 1690.
    EXPECT_EQ(bigEndian(bytes, 20 + 16, 8), dataStart);
    EXPECT_EQ(bigEndian(bytes, 20 + 556 + 8, 8), 0x8000000000000001ull);
    EXPECT_EQ(bigEndian(bytes, 20 + 2 * 556 + 16, 8), dataStart + 2);
    EXPECT_EQ(bigEndian(bytes, 20 + 2 * 556 + 32, 4), 2u);
    EXPECT_EQ(bytes.substr(dataStart), "ZZc3c3");

    // Asking to write does not fail for a packed archive. It opens read-only, and attempts to
    // change it are logged and answered with false.
    KTFileArchive* packed = openForWriting("packed.kfa");
    EXPECT_TRUE(packed->isReadOnly());
    LogCapture log;
    EXPECT_FALSE(packed->getFilePathWithPosixPath(str("/New"))->createDirectory());
    EXPECT_TRUE(log.contains("Archive is readonly"));
    EXPECT_EQ(get(packed, "/Piano/C3.aif"), "c3c3");
    EXPECT_EQ(get(packed, "/z"), "ZZ");

    // Copying out recreates the tree inside the target folder.
    std::filesystem::create_directory(path("out"));
    // The folder itself is created inside the target, so the file arrives at out/Piano/C3.aif, not
    // at out/C3.aif.
    EXPECT_TRUE(packed->getFilePathWithPosixPath(str("/Piano"))->copyToPath(filePath("out")));
    EXPECT_EQ(read("out/Piano/C3.aif"), "c3c3");
    packed->close();
}

TEST_F(FileArchiveTest, ObjectGraphRoundTripInsideAnArchive)
{
    // The graph has a shared object and a cycle: root refers to child twice and child refers back
    // to root. Both have to survive the round trip.
    ArchiveNode* root = ArchiveNode::make(1);
    ArchiveNode* child = ArchiveNode::make(2);
    root->setFirst(child);
    root->setSecond(child);
    child->setFirst(root);
    KTFileArchive* archive = openForWriting("bank.kfa");
    ASSERT_TRUE(archive->getFilePathWithPosixPath(str("/Programs"))->createDirectory());
    KTArchiver* archiver = KTNewObject<KTArchiver>();
    EXPECT_TRUE(archiver->writeObjectToFile(root, archive->getFilePathWithPosixPath(str("/Programs/p1.prg"))));
    archiver->release();
    archive->close();

    // The first pass reads the archive as written. The second packs it and reads the packed one,
    // which has to give the same graph.
    for (bool packed : {false, true}) {
        KTFileArchive* reading = KTFileArchive::createForReadingAtPath(filePath("bank.kfa"));
        ASSERT_NE(reading, nullptr);
        if (packed) {
            ASSERT_TRUE(reading->deployToFilePath(filePath("packed.kfa")));
            reading->close();
            reading = KTFileArchive::createForReadingAtPath(filePath("packed.kfa"));
            ASSERT_NE(reading, nullptr);
        }
        KTUnarchiver* unarchiver = KTNewObject<KTUnarchiver>();
        auto* decoded = static_cast<ArchiveNode*>(
            unarchiver->getRootObjectWithContentsOfFile(reading->getFilePathWithPosixPath(str("/Programs/p1.prg"))));
        unarchiver->release();
        ASSERT_NE(decoded, nullptr);
        ASSERT_NE(decoded->first, nullptr);
        // Both references lead to one decoded object, not to two equal ones, and its own reference
        // leads back to the decoded root.
        EXPECT_EQ(decoded->first, decoded->second);
        EXPECT_EQ(static_cast<ArchiveNode*>(decoded->first)->first, decoded);
        // Opens the cycle between the decoded nodes, which otherwise keep referring to each other.
        static_cast<ArchiveNode*>(decoded->first)->clearLinks();
        reading->close();
    }
    // The original nodes form the same cycle, so it is opened before their references are given
    // up.
    child->clearLinks();
    root->release();
    child->release();
}

TEST_F(FileArchiveTest, DamagedArchivesAreRefusedWhenOpened)
{
    const std::string good = makeSample("sample.kfa");
    // The records that get damaged: /Docs at 20 and /Docs/a.txt at 576. /b follows at 1137.
    const size_t dirRecord = 20, fileRecord = 20 + 556;
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        const char* exception;
    };
    auto setName = [](std::string& b, size_t record, const std::u16string& name) {
        // Writes all 256 units of the field, zeros behind the new name, so nothing of the old name
        // is left over. Names have to be shorter than 256 units to keep a terminating zero.
        for (size_t i = 0; i < 256; ++i)
            putBigEndian(b, record + 36 + 2 * i, i < name.size() ? name[i] : 0, 2);
    };
    const char* unsupported = "KTFileArchiveFormatNotSupportedException";
    const char* corrupted = "KTFileArchiveIsCorruptedException";
    // Each entry breaks one rule of the sample. A size of 6 exceeds the 5 bytes of room of a.txt;
    // parent 2 makes that file the folder of /Docs; parent 9 lies beyond the 3 records. The cases
    // for packed data first set the field at byte 12 to 1, after which the field at 16 is read as
    // a data position: 0 points into the header, and the archive's length points behind its last
    // byte.
    const Case cases[] = {
        {"wrong magic", [](std::string& b) { b[3] = 'B'; }, unsupported},
        {"header shorter than 20", [](std::string& b) { putBigEndian(b, 4, 19, 4); }, unsupported},
        {"count beyond the file", [](std::string& b) { putBigEndian(b, 16, 0x7FFFFFFF, 4); }, unsupported},
        {"negative count", [](std::string& b) { putBigEndian(b, 16, 0xFFFFFFFF, 4); }, unsupported},
        {"record beyond the end", [](std::string& b) { putBigEndian(b, fileRecord + 16, 0x10000, 8); }, unsupported},
        // The folder claims room that puts the next record 100 bytes before the end.
        {"record cut short", [](std::string& b) { putBigEndian(b, dirRecord + 16, b.size() - 100 - 576, 8); }, corrupted},
        {"parent out of range", [](std::string& b) { putBigEndian(b, fileRecord + 32, 9, 4); }, corrupted},
        {"parent is a file", [](std::string& b) { putBigEndian(b, dirRecord + 32, 2, 4); }, corrupted},
        {"own parent", [](std::string& b) { putBigEndian(b, dirRecord + 32, 1, 4); }, corrupted},
        {"empty name", [&](std::string& b) { setName(b, fileRecord, u""); }, corrupted},
        {"dot-dot name", [&](std::string& b) { setName(b, dirRecord, u".."); }, corrupted},
        {"dot name", [&](std::string& b) { setName(b, fileRecord, u"."); }, corrupted},
        {"name with a slash", [&](std::string& b) { setName(b, fileRecord, u"../../x"); }, corrupted},
        {"size beyond its room", [](std::string& b) { putBigEndian(b, fileRecord + 8, 6, 8); }, corrupted},
        {"record length below 556", [](std::string& b) { putBigEndian(b, fileRecord, 100, 4); }, corrupted},
        {"packed data beyond the end", [](std::string& b) { putBigEndian(b, 12, 1, 4); putBigEndian(b, fileRecord + 16, b.size(), 8); }, corrupted},
        {"last room beyond the end", [](std::string& b) { putBigEndian(b, 20 + 2 * 556 + 5 + 16, 0x7FFFFFFF, 8); }, corrupted},
        {"packed data inside the table", [](std::string& b) { putBigEndian(b, 12, 1, 4); putBigEndian(b, fileRecord + 16, 0, 8); }, corrupted},
    };
    for (const Case& c : cases) {
        // Starts from the intact bytes each time, so that damages do not add up.
        std::string bytes = good;
        c.damage(bytes);
        write("bad.kfa", bytes);
        KTFileArchive* archive = KTNewObject<KTFileArchive>();
        // The two ways of opening report differently: initForReadingAtPath raises with the precise
        // name, createForReadingAtPath answers null. After the raise the archive is not open, but
        // it still has to be released.
        KTException* raised = KTCatchException([&] { archive->initForReadingAtPath(filePath("bad.kfa")); });
        EXPECT_EQ(exceptionName(raised), c.exception) << c.what;
        EXPECT_FALSE(archive->isOpen()) << c.what;
        archive->release();
        EXPECT_EQ(KTFileArchive::createForReadingAtPath(filePath("bad.kfa")), nullptr) << c.what;
    }
    // A cycle between two folders.
    KTFileArchive* cyclic = openForWriting("cycle.kfa");
    ASSERT_TRUE(cyclic->getFilePathWithPosixPath(str("/a/b"))->createDirectory());
    cyclic->close();
    std::string bytes = read("cycle.kfa");
    // /a is record 1 and /a/b is record 2 with parent 1. Giving record 1 the parent 2 closes the
    // loop 1, 2, 1, in which the search for the root would not end. Both parents are existing
    // folders, so checking them one by one does not find this.
    putBigEndian(bytes, 20 + 32, 2, 4);
    write("cycle.kfa", bytes);
    KTFileArchive* archive = KTNewObject<KTFileArchive>();
    EXPECT_EQ(exceptionName(KTCatchException([&] { archive->initForReadingAtPath(filePath("cycle.kfa")); })), "KTFileArchiveIsCorruptedException");
    archive->release();
    // A file that does not exist has its own exception, apart from those for damaged contents.
    KTFileArchive* unopened = KTNewObject<KTFileArchive>();
    EXPECT_EQ(exceptionName(KTCatchException([&] { unopened->initForReadingAtPath(filePath("absent.kfa")); })),
        "KTFileArchiveCannotOpenArchiveException");
    unopened->release();
}

TEST_F(FileArchiveTest, LongerRecordsStayConsistentWhenTheirFileIsRewritten)
{
    // Records may be longer than 556 bytes: the first one here is 600, and
    // its file's data follows the longer record.
    KTFileArchive* archive = openForWriting("long.kfa");
    ASSERT_TRUE(put(archive, "/x", "0123456789"));
    // The neighbour behind /x. Its record is found through the length and room of the entry before
    // it, so it becomes unreadable if a rewrite leaves these inconsistent.
    ASSERT_TRUE(put(archive, "/y", "yy"));
    archive->close();
    std::string bytes = read("long.kfa");
    // The new length and the 44 inserted bytes belong together: 556 + 44 = 600. The data of /x
    // moves to 20 + 600 = 620, and the record of /y starts behind its 10 bytes, at 630.
    putBigEndian(bytes, 20, 600, 4);
    bytes.insert(20 + 556, std::string(44, '\0'));
    write("long.kfa", bytes);

    struct Case {
        const char* what;
        std::string contents;
    };
    // The room is the 10 bytes of data plus the 44 by which the record is longer than 556, so 54
    // in all. The last text has 61 bytes and has to move.
    const Case cases[] = {
        {"fits the record's own room", "abc"},
        {"fills the room the longer record leaves", std::string(54, 'r')},
        {"needs more room and moves", "a text longer than the fifty-four bytes of room the entry has"},
    };
    // The cases work on the same file one after the other, so their order counts: the first finds
    // the record as it was lengthened, the others what the rewrite before them left.
    for (const Case& c : cases) {
        const std::string& contents = c.contents;
        KTFileArchive* writing = openForWriting("long.kfa");
        ASSERT_TRUE(writing->isOpen()) << c.what;
        ASSERT_TRUE(put(writing, "/x", contents)) << c.what;
        writing->close();
        // Opened anew, so that the checks see the stored bytes. Opening also verifies the records,
        // which would refuse an archive whose lengths no longer add up.
        KTFileArchive* reading = KTFileArchive::createForReadingAtPath(filePath("long.kfa"));
        ASSERT_NE(reading, nullptr) << c.what;
        EXPECT_EQ(get(reading, "/x"), contents) << c.what;
        EXPECT_EQ(get(reading, "/y"), "yy") << c.what;
        reading->close();
    }
}

TEST_F(FileArchiveTest, ArchivePathsAnswerByType)
{
    KTFileType* program = KTNewObject<KTFileType>();
    program->autorelease();
    program->setIdentifier(str("test.archive.program"));
    // The type is tied to its files by the extension alone, so the entries need no other mark to
    // be found.
    program->addExtension(str("tkprg"));
    KTFileArchive* archive = openForWriting("typed.kfa");
    ASSERT_TRUE(put(archive, "/a.tkprg", "1"));
    ASSERT_TRUE(put(archive, "/b.txt", "2"));
    ASSERT_TRUE(put(archive, "/c.tkprg", "3"));
    // Finds the two entries with that extension in the order they were written and passes over
    // /b.txt between them.
    KTList* found = archive->getRootFilePath()->getFilePathsForType(program);
    ASSERT_EQ(found->getCount(), 2);
    EXPECT_EQ(textOf(static_cast<KTFilePath*>(found->getObjectAtIndex(1))->getPosixPath()), "/c.tkprg");
    // The name is given without its extension, and the extension takes the place of the type.
    KTFilePath* byName = archive->getRootFilePath()->findFileWithNameAndType(str("b"), str("txt"));
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(textOf(byName->getPosixPath()), "/b.txt");
    archive->close();
}

} // namespace
