#include "Platform/Files/PlatformSafeFileWriter.h"

#include "Platform/Files/PlatformFileInfo.h"
#include "Platform/Files/PlatformPaths.h"

#include "TemporaryFolder.h"

#include <unistd.h>

using namespace Platform;
using namespace PlatformTesting;

class PlatformSafeFileWriter : public TemporaryFolder {};

TEST_F(PlatformSafeFileWriter, TargetKeepsItsContentsUntilCommit)
{
    writeText(path("doc"), "old contents");
    SafeFileWriter writer;
    ASSERT_EQ(writer.open(path("doc")), 0);
    ASSERT_EQ(writer.write("new", 3), 0);
    EXPECT_EQ(readText(path("doc")), "old contents");
    EXPECT_EQ(getParentPath(writer.getTemporaryPath()), root);

    ASSERT_EQ(writer.commit(), 0);
    EXPECT_EQ(readText(path("doc")), "new");
    EXPECT_EQ(namesOnDisk(root), std::vector<std::string>{"doc"});
    EXPECT_FALSE(writer.isOpen());
    EXPECT_EQ(writer.commit(), EBADF);
}

TEST_F(PlatformSafeFileWriter, AbandonedWriterLeavesTheTargetAndNoTemporaryFile)
{
    writeText(path("doc"), "old");
    {
        SafeFileWriter writer;
        ASSERT_EQ(writer.open(path("doc")), 0);
        ASSERT_EQ(writer.write("partial", 7), 0);
    }
    EXPECT_EQ(readText(path("doc")), "old");
    EXPECT_EQ(namesOnDisk(root), std::vector<std::string>{"doc"});

    SafeFileWriter aborted;
    ASSERT_EQ(aborted.open(path("fresh")), 0);
    aborted.abort();
    EXPECT_EQ(namesOnDisk(root), std::vector<std::string>{"doc"});
}

TEST_F(PlatformSafeFileWriter, DescriptorIsSeekableForPatching)
{
    SafeFileWriter writer;
    ASSERT_EQ(writer.open(path("patched")), 0);
    ASSERT_EQ(writer.write("xxxxBODY", 8), 0);
    ASSERT_EQ(lseek(writer.getFileDescriptor(), 0, SEEK_SET), 0);
    ASSERT_EQ(writer.write("HEAD", 4), 0);
    char back[8];
    ASSERT_EQ(pread(writer.getFileDescriptor(), back, 8, 0), 8);
    ASSERT_EQ(writer.commit(), 0);
    EXPECT_EQ(readText(path("patched")), "HEADBODY");
}

TEST_F(PlatformSafeFileWriter, PermissionsOfTheReplacedFileStayAndNewFilesFollowTheUmask)
{
    writeText(path("private"), "p");
    ASSERT_EQ(chmod(path("private").c_str(), 0640), 0);
    const mode_t oldMask = umask(027);
    SafeFileWriter replacing, creating;
    ASSERT_EQ(replacing.open(path("private")), 0);
    ASSERT_EQ(creating.open(path("created")), 0);
    ASSERT_EQ(replacing.commit(), 0);
    ASSERT_EQ(creating.commit(), 0);
    umask(oldMask);
    EXPECT_EQ(getFileInfo(path("private")).mode & 07777, 0640u);
    EXPECT_EQ(getFileInfo(path("created")).mode & 07777, 0640u);
}

TEST_F(PlatformSafeFileWriter, WritingThroughALinkKeepsTheLink)
{
    ASSERT_EQ(mkdir(path("real").c_str(), 0755), 0);
    writeText(path("real/file"), "old");
    ASSERT_EQ(symlink("real/file", path("link").c_str()), 0);
    ASSERT_EQ(symlink("real/later", path("dangling").c_str()), 0);

    for (const char* name : {"link", "dangling"}) {
        SafeFileWriter writer;
        ASSERT_EQ(writer.open(path(name)), 0);
        ASSERT_EQ(writer.write("new", 3), 0);
        ASSERT_EQ(writer.commit(), 0);
        EXPECT_TRUE(getFileInfo(path(name), LinkPolicy::noFollow).isSymlink) << name;
        EXPECT_EQ(readText(path(name)), "new") << name;
    }
    EXPECT_EQ(readText(path("real/later")), "new");
}

TEST_F(PlatformSafeFileWriter, RefusesFoldersAndMissingFolders)
{
    SafeFileWriter writer;
    EXPECT_EQ(writer.open(root), EISDIR);
    EXPECT_EQ(writer.open(path("missing/file")), ENOENT);
    EXPECT_FALSE(writer.isOpen());
    EXPECT_EQ(writer.write("x", 1), EBADF);
}

TEST_F(PlatformSafeFileWriter, MovedWriterOwnsTheTemporaryFile)
{
    SafeFileWriter first;
    ASSERT_EQ(first.open(path("moved")), 0);
    SafeFileWriter second = std::move(first);
    EXPECT_FALSE(first.isOpen());
    ASSERT_EQ(second.write("ok", 2), 0);
    ASSERT_EQ(second.commit(), 0);
    EXPECT_EQ(readText(path("moved")), "ok");
}
