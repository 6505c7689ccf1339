/*
 * Checks that type and creator codes and resource forks stay with a file through copying,
 * renaming, moving, trashing, safe saving and removal. The values live either in file attributes
 * or in a side file next to the file, as setMetadataStorage() chooses; the parameterised fixture
 * runs its tests once per mode, and the second fixture works on side files alone. Tests tag a
 * file, run an operation, then read back with codesOf() and forkOf(). The storage setting is not
 * tied to a test's life, so both fixtures put it back to automatic.
 */
#include "Platform/Files/PlatformFileMetadata.h"

#include "Platform/Files/PlatformFileOps.h"
#include "Platform/Files/PlatformSafeFileWriter.h"
#include "Platform/Files/PlatformTrash.h"

#include "TemporaryFolder.h"

#include <cerrno>
#include <filesystem>
#include <functional>

#include <sys/stat.h>

using namespace Platform;
using namespace PlatformTesting;

namespace {

constexpr TypeAndCreator kText{makeFourCharCode("TEXT"), makeFourCharCode("ZeOv")};
constexpr TypeAndCreator kWave{makeFourCharCode("WAVE"), makeFourCharCode("ZeOv")};

// Gives a repeatable pattern, each byte 7 more than the one before, modulo 256: size 4 and seed 2
// give 2, 9, 16, 23. As 7 is odd the pattern repeats only after 256 bytes, so a fork shifted by a
// few bytes does not pass for the right one, and different seeds differ from the first byte on.
std::vector<std::uint8_t> makeFork(std::size_t size, std::uint8_t seed)
{
    std::vector<std::uint8_t> fork(size);
    for (std::size_t i = 0; i < size; ++i)
        fork[i] = std::uint8_t(seed + i * 7);
    return fork;
}

TypeAndCreator codesOf(const std::string& path)
{
    TypeAndCreator codes;
    EXPECT_EQ(getTypeAndCreator(path, codes), 0) << path;
    return codes;
}

std::vector<std::uint8_t> forkOf(const std::string& path)
{
    std::vector<std::uint8_t> fork;
    EXPECT_EQ(readResourceFork(path, fork), 0) << path;
    return fork;
}

} // namespace

namespace Platform {
// GoogleTest finds this by argument-dependent lookup, so it must stand in the namespace of
// MetadataStorage; elsewhere it would be ignored and failures would show a bare value.
void PrintTo(MetadataStorage storage, std::ostream* out)
{
    *out << (storage == MetadataStorage::automatic ? "automatic" : "sideFilesOnly");
}
} // namespace Platform

TEST(PlatformFourCharCode, FirstCharacterIsTheHighByte)
{
    // T, E, X, T are 0x54, 0x45, 0x58, 0x54, so the number reads in the same order as the text,
    // whatever the machine's byte order.
    static_assert(makeFourCharCode("TEXT") == 0x54455854);
    static_assert(makeFourCharCode("    ") == kBlankCode);
}

// Every behaviour runs against both places the values can live.
class PlatformFileMetadata : public TemporaryFolder, public ::testing::WithParamInterface<MetadataStorage> {
protected:
    void SetUp() override
    {
        TemporaryFolder::SetUp();
        setMetadataStorage(GetParam());
    }
    void TearDown() override
    {
        // Restored here rather than in the tests, as a failed ASSERT leaves the test body early
        // but TearDown() still runs.
        setMetadataStorage(MetadataStorage::automatic);
        TemporaryFolder::TearDown();
    }

    // A file with codes and a fork, in whichever store the mode picks.
    std::string makeTaggedFile(const std::string& name, const std::string& text, TypeAndCreator codes,
                               const std::vector<std::uint8_t>& fork)
    {
        const std::string file = path(name);
        writeText(file, text);
        EXPECT_EQ(setTypeAndCreator(file, codes), 0);
        EXPECT_EQ(writeResourceFork(file, fork), 0);
        return file;
    }
};

INSTANTIATE_TEST_SUITE_P(Storage, PlatformFileMetadata,
                         ::testing::Values(MetadataStorage::automatic, MetadataStorage::sideFilesOnly),
                         [](const auto& info) {
                             return info.param == MetadataStorage::automatic ? "Automatic" : "SideFilesOnly";
                         });

TEST_P(PlatformFileMetadata, AbsentValuesAreBlankAndEmpty)
{
    writeText(path("plain"), "x");
    EXPECT_EQ(codesOf(path("plain")), TypeAndCreator());
    EXPECT_TRUE(forkOf(path("plain")).empty());
}

TEST_P(PlatformFileMetadata, ValuesRoundTripAndBlankingRemovesThem)
{
    const auto fork = makeFork(1000, 3);
    const std::string file = makeTaggedFile("song", "data", kText, fork);
    EXPECT_EQ(codesOf(file), kText);
    EXPECT_EQ(forkOf(file), fork);
    EXPECT_EQ(readText(file), "data");

    // Setting blank codes counts as removal; once the fork is gone too, nothing is left to store,
    // so the listing below shows the file alone.
    ASSERT_EQ(setTypeAndCreator(file, TypeAndCreator()), 0);
    ASSERT_EQ(removeResourceFork(file), 0);
    EXPECT_EQ(codesOf(file), TypeAndCreator());
    EXPECT_TRUE(forkOf(file).empty());
    EXPECT_EQ(namesOnDisk(root), std::vector<std::string>{"song"}); // no empty side file stays
}

TEST_P(PlatformFileMetadata, ForkLargerThanAnAttributeBlockIsKept)
{
    // ext4 holds user attributes within one block: the large fork needs the side file, and
    // neither the small value before it nor the large one must be read after a change.
    const auto small = makeFork(10, 1);
    // Linux also caps one attribute value at 65,536 bytes, so 300,000 bytes cannot be stored as a
    // single attribute there on any file system.
    const auto large = makeFork(300'000, 11);
    const std::string file = makeTaggedFile("large", "x", kWave, small);
    ASSERT_EQ(writeResourceFork(file, large), 0);
    EXPECT_EQ(forkOf(file), large);
    EXPECT_EQ(codesOf(file), kWave);

    // Going back to 12 bytes must retire the 300,000-byte value; were it left in a side file, a
    // later read could find it. The removal below must not bring either value back.
    const auto other = makeFork(12, 2);
    ASSERT_EQ(writeResourceFork(file, other), 0);
    EXPECT_EQ(forkOf(file), other);
    ASSERT_EQ(removeResourceFork(file), 0);
    EXPECT_TRUE(forkOf(file).empty());
}

TEST_P(PlatformFileMetadata, MissingFileIsRefusedWithoutLeavingASideFile)
{
    EXPECT_EQ(setTypeAndCreator(path("ghost"), kText), ENOENT);
    EXPECT_EQ(writeResourceFork(path("ghost"), makeFork(4, 0)), ENOENT);
    TypeAndCreator codes;
    EXPECT_EQ(getTypeAndCreator(path("ghost"), codes), ENOENT);
    // namesOnDisk() sees side files as well, so an empty result shows that the refused calls wrote
    // none.
    EXPECT_TRUE(namesOnDisk(root).empty());
}

TEST_P(PlatformFileMetadata, ListingHidesSideFiles)
{
    makeTaggedFile("one", "1", kText, makeFork(8, 0));
    std::vector<DirectoryEntry> entries;
    ASSERT_EQ(listDirectory(root, entries), 0);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "one");
}

TEST_P(PlatformFileMetadata, CopyGivesTheDestinationExactlyTheSourcesValues)
{
    const auto fork = makeFork(5000, 9);
    const std::string source = makeTaggedFile("source", "source data", kText, fork);
    const std::string other = makeTaggedFile("plainSource", "plain", TypeAndCreator(), {});
    const std::string destination = makeTaggedFile("destination", "old", kWave, makeFork(3, 1));

    ASSERT_EQ(copyFile(source, path("copy")), 0);
    EXPECT_EQ(codesOf(path("copy")), kText);
    EXPECT_EQ(forkOf(path("copy")), fork);
    EXPECT_EQ(readText(path("copy")), "source data");

    // A copy over a tagged file must not keep the old file's codes or fork.
    ASSERT_EQ(copyFile(other, destination), 0);
    EXPECT_EQ(codesOf(destination), TypeAndCreator());
    EXPECT_TRUE(forkOf(destination).empty());
    EXPECT_EQ(readText(destination), "plain");
}

TEST_P(PlatformFileMetadata, RenameCarriesValuesAndDropsThoseOfTheReplacedFile)
{
    const auto fork = makeFork(64, 5);
    const std::string tagged = makeTaggedFile("tagged", "t", kText, fork);
    ASSERT_EQ(renameEntry(tagged, path("renamed")), 0);
    EXPECT_EQ(codesOf(path("renamed")), kText);
    EXPECT_EQ(forkOf(path("renamed")), fork);

    // Renaming an untagged file over the tagged one: the result is untagged.
    writeText(path("untagged"), "u");
    // The destination's values must go even though the source has none to put over them; a side
    // file left for "renamed" would attach the old codes to the new content.
    ASSERT_EQ(renameEntry(path("untagged"), path("renamed")), 0);
    EXPECT_EQ(codesOf(path("renamed")), TypeAndCreator());
    EXPECT_TRUE(forkOf(path("renamed")).empty());
    EXPECT_EQ(namesOnDisk(root), std::vector<std::string>{"renamed"});
}

TEST_P(PlatformFileMetadata, RemovingAFileRemovesItsValues)
{
    makeTaggedFile("doomed", "d", kText, makeFork(16, 0));
    ASSERT_EQ(removeEntry(path("doomed")), 0);
    // A side file left behind would be picked up by the next file of this name, which the second
    // half checks.
    EXPECT_TRUE(namesOnDisk(root).empty());

    // A new file of the same name starts untagged.
    ASSERT_EQ(createFile(path("doomed")), 0);
    EXPECT_EQ(codesOf(path("doomed")), TypeAndCreator());
}

TEST_P(PlatformFileMetadata, TreeCopyAndRemovalHandleEveryLevel)
{
    ASSERT_EQ(createDirectoryPath(path("tree/inner")), 0);
    writeText(path("tree/inner/leaf"), "leaf");
    ASSERT_EQ(setTypeAndCreator(path("tree/inner/leaf"), kWave), 0);
    ASSERT_EQ(writeResourceFork(path("tree/inner/leaf"), makeFork(20, 2)), 0);
    // Folders carry codes too, so a tree copy has to take them along at inner levels.
    ASSERT_EQ(setTypeAndCreator(path("tree/inner"), kText), 0);

    ASSERT_EQ(copyTree(path("tree"), path("copy")), 0);
    EXPECT_EQ(codesOf(path("copy/inner/leaf")), kWave);
    EXPECT_EQ(forkOf(path("copy/inner/leaf")), makeFork(20, 2));
    EXPECT_EQ(codesOf(path("copy/inner")), kText);

    // Side files inside the tree are on disk though hidden from listDirectory(); were they
    // skipped, their folders would not be empty and could not be removed.
    ASSERT_EQ(removeTree(path("tree")), 0);
    ASSERT_EQ(removeTree(path("copy")), 0);
    EXPECT_TRUE(namesOnDisk(root).empty());
}

TEST_P(PlatformFileMetadata, SafeWriteKeepsWhatItIsAskedToKeep)
{
    const auto fork = makeFork(40, 4);
    struct Case {
        SafeFileWriter::Options options;
        TypeAndCreator codes;
        bool forkKept;
    };
    const Case cases[] = {
        {{.keepTypeAndCreator = true, .keepResourceFork = true}, kText, true},
        {{.keepTypeAndCreator = true, .keepResourceFork = false}, kText, false},
        {{.keepTypeAndCreator = false, .keepResourceFork = false}, TypeAndCreator(), false},
    };
    int index = 0;
    for (const auto& c : cases) {
        // Each case saves over its own file, saved0 to saved2, so values kept or dropped by one
        // case cannot affect the next.
        const std::string file = makeTaggedFile("saved" + std::to_string(index++), "old", kText, fork);
        SafeFileWriter writer;
        ASSERT_EQ(writer.open(file, c.options), 0);
        ASSERT_EQ(writer.write("new", 3), 0);
        ASSERT_EQ(writer.commit(), 0);
        EXPECT_EQ(readText(file), "new");
        EXPECT_EQ(codesOf(file), c.codes) << file;
        EXPECT_EQ(forkOf(file), c.forkKept ? fork : std::vector<std::uint8_t>()) << file;
    }
}

TEST_P(PlatformFileMetadata, TrashKeepsValues)
{
    ScopedEnvironment environment;
    // Sends the trash into the temporary folder, so the test leaves the user's own trash alone; it
    // has to be set before moveToTrash().
    environment.set("XDG_DATA_HOME", path("data"));
    const auto fork = makeFork(12, 8);
    const std::string file = makeTaggedFile("Song.wav", "s", kWave, fork);
    std::string trashed;
    ASSERT_EQ(moveToTrash(file, &trashed), 0);
    EXPECT_EQ(codesOf(trashed), kWave);
    EXPECT_EQ(forkOf(trashed), fork);
}

TEST_P(PlatformFileMetadata, MoveAcrossDevicesKeepsTheTree)
{
    // Needs a second device; /dev/shm is a tmpfs on most Linux systems.
    struct stat shm, here;
    // The order matters: st_dev is compared only after both stat() calls have filled their
    // structs. On one device a plain rename would do, and moving by copy and removal would not be
    // tested.
    if (stat("/dev/shm", &shm) != 0 || stat(root.c_str(), &here) != 0 || shm.st_dev == here.st_dev
        || access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second writable device";
    std::string other = "/dev/shm/zephra-move-XXXXXX";
    // mkdtemp() writes the unique name over the six X characters in place, so other names the real
    // folder from here on.
    ASSERT_NE(mkdtemp(other.data()), nullptr);
    // This folder lies outside the fixture's root, so it needs its own cleanup; the destructor
    // also runs when an ASSERT returns early.
    struct Cleanup {
        std::string folder;
        ~Cleanup() { std::filesystem::remove_all(folder); }
    } cleanup{other};

    ASSERT_EQ(createDirectoryPath(path("album/disc")), 0);
    writeText(path("album/disc/track"), "music");
    ASSERT_EQ(setTypeAndCreator(path("album/disc/track"), kWave), 0);
    ASSERT_EQ(writeResourceFork(path("album/disc/track"), makeFork(30, 6)), 0);
    ASSERT_EQ(symlink("disc/track", path("album/link").c_str()), 0);
    ASSERT_EQ(chmod(path("album/disc/track").c_str(), 0640), 0);

    const std::string destination = other + "/album";
    ASSERT_EQ(moveEntry(path("album"), destination), 0);
    EXPECT_FALSE(existsNoFollow(path("album")));
    EXPECT_EQ(readText(destination + "/disc/track"), "music");
    EXPECT_EQ(codesOf(destination + "/disc/track"), kWave);
    EXPECT_EQ(forkOf(destination + "/disc/track"), makeFork(30, 6));
    EXPECT_EQ(std::filesystem::read_symlink(destination + "/link"), "disc/track");
    struct stat track;
    ASSERT_EQ(stat((destination + "/disc/track").c_str(), &track), 0);
    // The mask drops the file type bits, leaving the permissions that a copy has to set for
    // itself, as no rename carries them over.
    EXPECT_EQ(track.st_mode & 07777, 0640u);
    EXPECT_TRUE(namesOnDisk(root).empty());

    // And a single file back again.
    ASSERT_EQ(moveEntry(destination + "/disc/track", path("track")), 0);
    EXPECT_EQ(codesOf(path("track")), kWave);
    EXPECT_EQ(forkOf(path("track")), makeFork(30, 6));
}

// Fixed to side files because these tests write, replace or look for the side file itself, which
// the automatic mode need not use.
class PlatformMetadataSideFile : public TemporaryFolder {
protected:
    void SetUp() override
    {
        TemporaryFolder::SetUp();
        setMetadataStorage(MetadataStorage::sideFilesOnly);
    }
    void TearDown() override
    {
        setMetadataStorage(MetadataStorage::automatic);
        TemporaryFolder::TearDown();
    }
};

TEST_F(PlatformMetadataSideFile, DamagedSideFileIsReportedNotGuessed)
{
    writeText(path("file"), "x");
    // The lengths are given explicitly because the strings contain zero bytes, at which a plain
    // literal would end. The second claims a name of 9 bytes and has 2; the third claims a value
    // of 9 bytes and has 1.
    const std::string damaged[] = {
        std::string("ZXA0", 4),                   // unknown format
        std::string("ZXA1\x00\x09na", 8),         // name runs past the end
        std::string("ZXA1\x00\x01n\x00\x00\x00\x00\x00\x00\x00\x09v", 16), // value runs past the end
    };
    for (const auto& bytes : damaged) {
        writeText(getMetadataSideFilePath(path("file")), bytes);
        TypeAndCreator codes;
        EXPECT_EQ(getTypeAndCreator(path("file"), codes), EBADMSG);
    }
}

// What stands where a side file goes and is none is refused at once, never
// waited on nor read without end: a pipe nobody writes, a link to an endless
// device, a side file larger than a resource fork can make it.
TEST_F(PlatformMetadataSideFile, WhatIsNoSideFileIsRefusedWithoutWaitingOrReadingItAll)
{
    writeText(path("file"), "x");
    const std::string side = getMetadataSideFilePath(path("file"));
    // The cases share one path, so make() runs only when its turn comes and the loop clears the
    // path afterwards.
    const struct {
        const char* what;
        std::function<void()> make;
        int error;
    } cases[] = {
        {"a named pipe", [&] { ASSERT_EQ(mkfifo(side.c_str(), 0644), 0); }, EINVAL},
        {"a link to an endless device", [&] { std::filesystem::create_symlink("/dev/zero", side); }, EINVAL},
        {"a folder", [&] { std::filesystem::create_directory(side); }, EINVAL},
        {"a side file of 17 MB", [&] {
             // Starts with the mark the reader knows, so that the refusal is owed to the size
             // alone; resize_file() then extends the file to 17,825,792 bytes without the test
             // writing them.
             writeText(side, "ZXA1");
             std::filesystem::resize_file(side, 17u << 20);
         }, EFBIG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        TypeAndCreator codes;
        EXPECT_EQ(getTypeAndCreator(path("file"), codes), c.error);
        std::vector<std::uint8_t> fork;
        EXPECT_EQ(readResourceFork(path("file"), fork), c.error);
        // remove() takes a link itself, not its target, and an empty folder too, so one call
        // clears each case.
        std::filesystem::remove(side);
    }
}

TEST_F(PlatformMetadataSideFile, SideFileSitsBesideTheFileUnderItsName)
{
    writeText(path("Song.wav"), "x");
    ASSERT_EQ(setTypeAndCreator(path("Song.wav"), kWave), 0);
    EXPECT_EQ(namesOnDisk(root), (std::vector<std::string>{".zattrs.Song.wav", "Song.wav"}));
    EXPECT_TRUE(isMetadataSideFileName(".zattrs.Song.wav"));
    EXPECT_FALSE(isMetadataSideFileName("Song.wav"));
}
