/*
 * Checks creating, listing, copying, moving, measuring and removing files and whole trees, with
 * the errno values that refusals return. The rule running through the tree tests is that an
 * operation acts on a symbolic link itself and does not go through it; makeTreeWithLinks() builds
 * a tree that would expose a breach. Several tests also check that what should not be touched
 * stayed as it was.
 */
#include "Platform/Files/PlatformFileOps.h"

#include "Platform/Files/PlatformFileInfo.h"

#include "TemporaryFolder.h"

#include <algorithm>
#include <unistd.h>

using namespace Platform;
using namespace PlatformTesting;

class PlatformFileOps : public TemporaryFolder {
protected:
    // inside/ holds files and links that lead out of it and round in a loop; outside/ must
    // survive anything done to inside/.
    void makeTreeWithLinks()
    {
        ASSERT_EQ(createDirectoryPath(path("inside/nested")), 0);
        ASSERT_EQ(createDirectoryPath(path("outside")), 0);
        writeText(path("inside/a"), std::string(100, 'a'));
        writeText(path("inside/nested/b"), std::string(20, 'b'));
        writeText(path("outside/big"), std::string(5000, 'x'));
        ASSERT_EQ(symlink(path("outside").c_str(), path("inside/toOutside").c_str()), 0);
        ASSERT_EQ(symlink(path("outside/big").c_str(), path("inside/toBig").c_str()), 0);
        // Leads from nested back to inside, so a walk that followed links would go round and
        // round.
        ASSERT_EQ(symlink("..", path("inside/nested/loop").c_str()), 0);
    }
};

TEST_F(PlatformFileOps, CreateFileRefusesATakenName)
{
    ASSERT_EQ(createFile(path("new")), 0);
    EXPECT_TRUE(getFileInfo(path("new")).isFile);
    // Text is put in first, so that a second create which emptied the file would show.
    writeText(path("new"), "keep");
    EXPECT_EQ(createFile(path("new")), EEXIST);
    EXPECT_EQ(readText(path("new")), "keep");
}

TEST_F(PlatformFileOps, CreateDirectoryPath)
{
    EXPECT_EQ(createDirectoryPath(path("a/b/c")), 0);
    EXPECT_TRUE(getFileInfo(path("a/b/c")).isDirectory);
    // A folder already there counts as success here, while createDirectory() below refuses it with
    // EEXIST.
    EXPECT_EQ(createDirectoryPath(path("a/b")), 0);
    writeText(path("a/file"), "x");
    // A file where a folder is needed gives ENOTDIR, whether it stands in the middle of the path
    // or at its end.
    EXPECT_EQ(createDirectoryPath(path("a/file/d")), ENOTDIR);
    EXPECT_EQ(createDirectoryPath(path("a/file")), ENOTDIR);
    EXPECT_EQ(createDirectory(path("a/b")), EEXIST);
}

TEST_F(PlatformFileOps, RemoveEntryTakesOneThing)
{
    ASSERT_EQ(createDirectoryPath(path("full/inner")), 0);
    // Folders must be emptied from the inside out; the failed call removes nothing, so the next
    // two can succeed.
    EXPECT_EQ(removeEntry(path("full")), ENOTEMPTY);
    EXPECT_EQ(removeEntry(path("full/inner")), 0);
    EXPECT_EQ(removeEntry(path("full")), 0);
    EXPECT_EQ(removeEntry(path("full")), ENOENT);

    // A link is removed, not what it points at.
    writeText(path("target"), "t");
    ASSERT_EQ(symlink("target", path("link").c_str()), 0);
    EXPECT_EQ(removeEntry(path("link")), 0);
    EXPECT_EQ(readText(path("target")), "t");
}

TEST_F(PlatformFileOps, RemoveTreeNeverFollowsLinks)
{
    makeTreeWithLinks();
    ASSERT_EQ(removeTree(path("inside")), 0);
    EXPECT_FALSE(existsNoFollow(path("inside")));
    // Reached through inside/toOutside, this file would be gone had the removal followed links.
    EXPECT_EQ(readText(path("outside/big")), std::string(5000, 'x'));
}

TEST_F(PlatformFileOps, RemoveTreeOfAFileOrALink)
{
    writeText(path("file"), "x");
    EXPECT_EQ(removeTree(path("file")), 0);
    ASSERT_EQ(createDirectory(path("folder")), 0);
    ASSERT_EQ(symlink("folder", path("link").c_str()), 0);
    EXPECT_EQ(removeTree(path("link")), 0);
    EXPECT_TRUE(getFileInfo(path("folder")).isDirectory);
    EXPECT_EQ(removeTree(path("missing")), ENOENT);
}

TEST_F(PlatformFileOps, TreeSizeCountsNestedFilesAndNoLinks)
{
    makeTreeWithLinks();
    // Starts at a value no size can have, so an output left unset fails the check.
    std::int64_t bytes = -1;
    ASSERT_EQ(getTreeSize(path("inside"), bytes), 0);
    // 100 bytes of a and 20 of nested/b. Following toOutside or toBig would add 5000 each, and
    // loop would count files again.
    EXPECT_EQ(bytes, 120);
    ASSERT_EQ(getTreeSize(path("inside/a"), bytes), 0);
    EXPECT_EQ(bytes, 100);
    ASSERT_EQ(getTreeSize(path("inside/toBig"), bytes), 0);
    // A link given as the root counts 0 as well, not the 5000 bytes of its target.
    EXPECT_EQ(bytes, 0);
}

TEST_F(PlatformFileOps, CopyTreeCopiesLinksAsLinks)
{
    makeTreeWithLinks();
    ASSERT_EQ(chmod(path("inside/nested").c_str(), 0750), 0);
    ASSERT_EQ(copyTree(path("inside"), path("copy")), 0);

    EXPECT_EQ(readText(path("copy/a")), std::string(100, 'a'));
    EXPECT_EQ(readText(path("copy/nested/b")), std::string(20, 'b'));
    EXPECT_TRUE(getFileInfo(path("copy/toOutside"), LinkPolicy::noFollow).isSymlink);
    // The text is copied as it stands, so the copied loop now leads to copy/, not back to inside/.
    EXPECT_EQ(std::filesystem::read_symlink(path("copy/nested/loop")), "..");
    EXPECT_EQ(std::filesystem::read_symlink(path("copy/toBig")), path("outside/big"));
    EXPECT_EQ(getFileInfo(path("copy/nested")).mode & 07777, 0750u);
    EXPECT_EQ(namesOnDisk(path("outside")), std::vector<std::string>{"big"});
}

TEST_F(PlatformFileOps, CopyTreeIntoItselfIsRefused)
{
    makeTreeWithLinks();
    // The new folder would lie within the tree being walked, so the copy could keep finding its
    // own output.
    EXPECT_EQ(copyTree(path("inside"), path("inside/nested/copy")), EINVAL);
    EXPECT_EQ(copyTree(path("inside"), path("inside")), EINVAL);
    // Also when the way in goes through a link.
    ASSERT_EQ(symlink(path("inside").c_str(), path("alias").c_str()), 0);
    // The text of alias/copy does not begin with that of inside, so comparing path texts is not
    // enough; the link has to be resolved to see where the destination lies.
    EXPECT_EQ(copyTree(path("inside"), path("alias/copy")), EINVAL);
    EXPECT_FALSE(existsNoFollow(path("inside/nested/copy")));
}

TEST_F(PlatformFileOps, CopyTreeMergesIntoAnExistingFolder)
{
    ASSERT_EQ(createDirectoryPath(path("source")), 0);
    writeText(path("source/new"), "new");
    writeText(path("source/shared"), "from source");
    ASSERT_EQ(createDirectoryPath(path("target/source")), 0);
    writeText(path("target/source/own"), "own");
    writeText(path("target/source/shared"), "old");
    ASSERT_EQ(copyTree(path("source"), path("target/source")), 0);
    // new is added, own has no counterpart in the source and stays, and shared is replaced.
    EXPECT_EQ(namesOnDisk(path("target/source")), (std::vector<std::string>{"new", "own", "shared"}));
    EXPECT_EQ(readText(path("target/source/shared")), "from source");
}

TEST_F(PlatformFileOps, CopyFileKeepsDataModeAndModificationTime)
{
    std::string data(300'000, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = char(i * 31);
    writeText(path("source"), data);
    ASSERT_EQ(chmod(path("source").c_str(), 0604), 0);
    // Set after the content is written, because writing would move the time on.
    ASSERT_EQ(setModificationTime(path("source"), 1'234'567'890.0), 0);

    ASSERT_EQ(copyFile(path("source"), path("copy")), 0);
    EXPECT_EQ(readText(path("copy")), data);
    const auto info = getFileInfo(path("copy"));
    EXPECT_EQ(info.mode & 07777, 0604u);
    EXPECT_DOUBLE_EQ(info.modificationTime, 1'234'567'890.0);

    EXPECT_EQ(copyFile(path("missing"), path("copy")), ENOENT);
    // A copy that fails must leave the file already at the destination as it was.
    EXPECT_EQ(readText(path("copy")), data);
    ASSERT_EQ(createDirectory(path("folder")), 0);
    EXPECT_EQ(copyFile(path("folder"), path("copy2")), EISDIR);
    EXPECT_EQ(copyFile(path("source"), path("folder")), EISDIR);
}

TEST_F(PlatformFileOps, RenameAndMoveOnOneDevice)
{
    writeText(path("one"), "1");
    writeText(path("two"), "2");
    ASSERT_EQ(renameEntry(path("one"), path("two")), 0);
    EXPECT_EQ(readText(path("two")), "1");
    EXPECT_FALSE(existsNoFollow(path("one")));
    EXPECT_EQ(renameEntry(path("one"), path("three")), ENOENT);

    ASSERT_EQ(createDirectoryPath(path("folder/inner")), 0);
    const auto inode = getFileInfo(path("folder")).inode;
    ASSERT_EQ(moveEntry(path("folder"), path("moved")), 0);
    EXPECT_EQ(getFileInfo(path("moved")).inode, inode); // renamed, not copied
    EXPECT_TRUE(getFileInfo(path("moved/inner")).isDirectory);
}

TEST_F(PlatformFileOps, ListingGivesNamesAndKindsOfTheEntriesThemselves)
{
    writeText(path("file"), "x");
    ASSERT_EQ(createDirectory(path("folder")), 0);
    ASSERT_EQ(symlink("folder", path("link").c_str()), 0);
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);

    std::vector<DirectoryEntry> entries;
    ASSERT_EQ(listDirectory(root, entries), 0);
    // Directory entries come in no fixed order, so they are sorted before being compared by
    // position.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    ASSERT_EQ(entries.size(), 4u);
    const std::pair<const char*, EntryKind> expected[] = {
        {"file", EntryKind::file}, {"folder", EntryKind::directory}, {"link", EntryKind::symlink}, {"pipe", EntryKind::other}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(entries[i].name, expected[i].first);
        EXPECT_EQ(entries[i].kind, expected[i].second) << entries[i].name;
    }
    EXPECT_EQ(listDirectory(path("file"), entries), ENOTDIR);
    // entries still held four items from the first call; a failure must clear them, so that no
    // caller takes old names for new.
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(copyTree(path("pipe"), path("pipeCopy")), ENOTSUP);
}
