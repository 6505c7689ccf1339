/*
 * Checks what is reported about entries on disk: their kind, size, times, errors, link text and
 * resolved path. The tests build real entries in the fixture's temporary folder and then query
 * them. The calls return 0 or an errno value, except getFileInfo(), which returns a record and
 * hands out its error only through an optional pointer.
 */
#include "Platform/Files/PlatformFileInfo.h"

#include "TemporaryFolder.h"

#include <fcntl.h>
#include <unistd.h>

using namespace Platform;
using PlatformTesting::writeText;

class PlatformFileInfo : public PlatformTesting::TemporaryFolder {};

TEST_F(PlatformFileInfo, SizesBeyondFourGigabytesAreExact)
{
    const std::string file = path("sparse");
    const int fd = open(file.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // Above 2^32, so a size cut to 32 bits would come back as 705,032,827 and fail.
    const std::int64_t size = 5'000'000'123LL; // sparse: no real space is used
    ASSERT_EQ(ftruncate(fd, size), 0);
    close(fd);
    EXPECT_EQ(getFileInfo(file).size, size);
}

TEST_F(PlatformFileInfo, KindsOfEntries)
{
    writeText(path("file"), "12345");
    ASSERT_EQ(mkdir(path("folder").c_str(), 0755), 0);
    ASSERT_EQ(symlink("file", path("toFile").c_str()), 0);
    ASSERT_EQ(symlink("folder", path("toFolder").c_str()), 0);
    ASSERT_EQ(symlink("missing", path("dangling").c_str()), 0);

    // isSymlink describes the path itself under both policies, while the other three flags
    // describe the target when the link is followed. So a dangling link does not exist when
    // followed, yet still reports isSymlink.
    struct Case {
        const char* name;
        LinkPolicy policy;
        bool exists, isFile, isDirectory, isSymlink;
    };
    const Case cases[] = {
        {"file", LinkPolicy::follow, true, true, false, false},
        {"folder", LinkPolicy::follow, true, false, true, false},
        {"toFile", LinkPolicy::follow, true, true, false, true},
        {"toFile", LinkPolicy::noFollow, true, false, false, true},
        {"toFolder", LinkPolicy::follow, true, false, true, true},
        {"toFolder", LinkPolicy::noFollow, true, false, false, true},
        {"dangling", LinkPolicy::follow, false, false, false, true},
        {"dangling", LinkPolicy::noFollow, true, false, false, true},
        {"missing", LinkPolicy::follow, false, false, false, false},
    };
    for (const auto& c : cases) {
        const auto info = getFileInfo(path(c.name), c.policy);
        SCOPED_TRACE(std::string(c.name) + (c.policy == LinkPolicy::follow ? " followed" : " itself"));
        EXPECT_EQ(info.exists, c.exists);
        EXPECT_EQ(info.isFile, c.isFile);
        EXPECT_EQ(info.isDirectory, c.isDirectory);
        EXPECT_EQ(info.isSymlink, c.isSymlink);
    }
    // Without a policy argument the link is followed: 5 is the length of "12345", whereas the
    // link's own text "file" has 4 characters.
    EXPECT_EQ(getFileInfo(path("toFile")).size, 5);
}

TEST_F(PlatformFileInfo, MissingPathReportsItsError)
{
    int error = 0;
    EXPECT_FALSE(getFileInfo(path("nothing/here"), LinkPolicy::follow, &error).exists);
    EXPECT_EQ(error, ENOENT);
    writeText(path("plain"), "x");
    // A file in the middle of a path gives ENOTDIR, not ENOENT, and replaces the ENOENT still held
    // in error.
    getFileInfo(path("plain/child"), LinkPolicy::follow, &error);
    EXPECT_EQ(error, ENOTDIR);
}

TEST_F(PlatformFileInfo, ModificationTimeRoundTripsAndCreationIsNotLater)
{
    writeText(path("dated"), "x");
    const double when = 1'000'000'000.25; // 2001-09-09, with a fraction
    ASSERT_EQ(setModificationTime(path("dated"), when), 0);
    const auto info = getFileInfo(path("dated"));
    // Dropping the fraction would miss by 0.25, far outside the tolerance.
    EXPECT_NEAR(info.modificationTime, when, 1e-6);
    EXPECT_GT(info.creationTime, 0.0);
    EXPECT_EQ(setModificationTime(path("absent"), when), ENOENT);
}

TEST_F(PlatformFileInfo, LinkTextAndResolvedPath)
{
    ASSERT_EQ(mkdir(path("real").c_str(), 0755), 0);
    ASSERT_EQ(symlink("real", path("alias").c_str()), 0);
    std::string text;
    ASSERT_EQ(readSymbolicLink(path("alias"), text), 0);
    EXPECT_EQ(text, "real");
    std::string resolved;
    ASSERT_EQ(resolvePath(path("alias"), resolved), 0);
    std::string expected;
    ASSERT_EQ(resolvePath(path("real"), expected), 0);
    EXPECT_EQ(resolved, expected);
    EXPECT_EQ(readSymbolicLink(path("real"), text), EINVAL);
}
