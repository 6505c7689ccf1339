/*
 * Checks where the configuration, data, temporary, program and trash folders are found, and how
 * entries are moved into the trash. The first fixture points HOME into the test's temporary folder
 * and clears the variables that would override it, so expected paths can be written out in full.
 * The trash fixture builds on it with a helper that writes a file, trashes it and returns the name
 * it got there. Trashed names stay taken for the rest of a test, so the order of those calls
 * matters.
 */
#include "Platform/Files/PlatformSpecialFolders.h"

#include "Platform/Files/PlatformFileInfo.h"
#include "Platform/Files/PlatformPaths.h"
#include "Platform/Files/PlatformTrash.h"

#include "TemporaryFolder.h"

#include <cctype>
#include <unistd.h>

using namespace Platform;
using namespace PlatformTesting;

class PlatformSpecialFolders : public TemporaryFolder {
protected:
    void SetUp() override
    {
        TemporaryFolder::SetUp();
        environment.set("HOME", path("home"));
        // An empty optional means unset, a different case from the empty string tried further
        // down.
        environment.set("XDG_CONFIG_HOME", std::nullopt);
        environment.set("XDG_DATA_HOME", std::nullopt);
        environment.set("TMPDIR", std::nullopt);
    }
    ScopedEnvironment environment;
};

TEST_F(PlatformSpecialFolders, XdgFoldersFollowTheirVariables)
{
    struct Case {
        std::optional<std::string> value;
        std::string configuration;
        std::string data;
    };
    // Only an absolute value is taken, and then as it is: nothing like .config is added to it.
    // Unset, relative and empty values fall back to HOME.
    const Case cases[] = {
        {std::nullopt, path("home/.config"), path("home/.local/share")},
        {path("xdg"), path("xdg"), path("xdg")},
        {"relative/ignored", path("home/.config"), path("home/.local/share")},
        {"", path("home/.config"), path("home/.local/share")},
    };
    for (const auto& c : cases) {
        environment.set("XDG_CONFIG_HOME", c.value);
        environment.set("XDG_DATA_HOME", c.value);
        EXPECT_EQ(getConfigurationDirectory(), c.configuration) << c.value.value_or("(unset)");
        EXPECT_EQ(getDataDirectory(), c.data) << c.value.value_or("(unset)");
    }
    EXPECT_EQ(getHomeDirectory(), path("home"));
}

TEST_F(PlatformSpecialFolders, PreferencesFolderIsMadePrivate)
{
    const std::string folder = getPreferencesDirectory("Zephra");
    EXPECT_EQ(folder, path("home/.config/Zephra"));
    const auto info = getFileInfo(folder);
    EXPECT_TRUE(info.isDirectory);
    EXPECT_EQ(info.mode & 0777, 0700u);
    // The name must be a single path component; otherwise the answer is an empty string.
    EXPECT_EQ(getPreferencesDirectory("a/b"), "");
    EXPECT_EQ(getPreferencesDirectory(""), "");
}

TEST_F(PlatformSpecialFolders, TemporaryFolderIsMadeWhenMissing)
{
    EXPECT_EQ(getTemporaryDirectory(), "/tmp");
    // The test makes neither scratch nor tmp, so the call has to create both levels.
    environment.set("TMPDIR", path("scratch/tmp"));
    EXPECT_EQ(getTemporaryDirectory(), path("scratch/tmp"));
    EXPECT_TRUE(getFileInfo(path("scratch/tmp")).isDirectory);
}

TEST_F(PlatformSpecialFolders, ApplicationFolderHoldsTheRunningProgram)
{
    const std::string folder = getApplicationDirectory();
    std::string executable;
    ASSERT_EQ(readSymbolicLink("/proc/self/exe", executable), 0);
    EXPECT_EQ(joinPath(folder, getLastPathComponent(executable)), executable);
    EXPECT_TRUE(getFileInfo(executable).isFile);
}

TEST_F(PlatformSpecialFolders, TrashFolderHasFilesAndInfo)
{
    const std::string trash = getTrashDirectory();
    EXPECT_EQ(trash, path("home/.local/share/Trash"));
    EXPECT_TRUE(getFileInfo(trash + "/files").isDirectory);
    EXPECT_TRUE(getFileInfo(trash + "/info").isDirectory);
    EXPECT_EQ(getFileInfo(trash).mode & 0777, 0700u);
}

class PlatformTrash : public PlatformSpecialFolders {
protected:
    // Uses EXPECT because the ASSERT macros need a function returning void. The original is gone
    // afterwards, so the same name can be trashed again.
    std::string trashFile(const std::string& name)
    {
        writeText(path(name), name);
        std::string trashed;
        EXPECT_EQ(moveToTrash(path(name), &trashed), 0);
        EXPECT_FALSE(existsNoFollow(path(name)));
        return std::string(getLastPathComponent(trashed));
    }
    std::string trash() const { return root + "/home/.local/share/Trash"; }
};

TEST_F(PlatformTrash, InfoFileRecordsOriginalPathAndDate)
{
    ASSERT_EQ(trashFile("My Song #1.wav"), "My Song #1.wav");
    EXPECT_EQ(readText(trash() + "/files/My Song #1.wav"), "My Song #1.wav");
    const auto info = readText(trash() + "/info/My Song #1.wav.trashinfo");
    ASSERT_TRUE(info);
    const std::string pathLine = "Path=" + root + "/My%20Song%20%231.wav\n";
    const std::string head = "[Trash Info]\n" + pathLine + "DeletionDate=";
    ASSERT_TRUE(info->starts_with(head)) << *info;
    const std::string date = info->substr(head.size());
    // Each d stands for a digit and other characters must match exactly. The size check comes
    // first so that date[i] stays in range.
    const std::string layout = "dddd-dd-ddTdd:dd:dd\n"; // local time, as the Trash format asks
    ASSERT_EQ(date.size(), layout.size()) << date;
    for (std::size_t i = 0; i < layout.size(); ++i)
        EXPECT_TRUE(layout[i] == 'd' ? std::isdigit(static_cast<unsigned char>(date[i])) != 0 : date[i] == layout[i]) << date;
}

TEST_F(PlatformTrash, TakenNamesGiveWayToAlternates)
{
    EXPECT_EQ(trashFile("Song.wav"), "Song.wav");
    EXPECT_EQ(trashFile("Song.wav"), "Song.wav~");
    EXPECT_EQ(trashFile("Song.wav"), "Song.wav~1");
    EXPECT_EQ(trashFile("Song"), "Song");
    // Without an extension the mark follows a dot: Song gives Song.~, while Song.wav gave
    // Song.wav~.
    EXPECT_EQ(trashFile("Song"), "Song.~");
    // A name held by an info file alone (another program mid-way) is not reused.
    writeText(trash() + "/info/Song.~1.trashinfo", "");
    // Song and Song.~ are taken under files and Song.~1 under info, so the next free name is
    // Song.~2.
    EXPECT_EQ(trashFile("Song"), "Song.~2");
    EXPECT_EQ(namesOnDisk(trash() + "/files"),
              (std::vector<std::string>{"Song", "Song.wav", "Song.wav~", "Song.wav~1", "Song.~", "Song.~2"}));
}

TEST_F(PlatformTrash, FoldersAndLinksGoWhole)
{
    ASSERT_EQ(mkdir(path("album").c_str(), 0755), 0);
    writeText(path("album/track"), "t");
    ASSERT_EQ(symlink("album", path("shortcut").c_str()), 0);
    std::string trashed;
    ASSERT_EQ(moveToTrash(path("shortcut"), &trashed), 0);
    // The link's relative target does not resolve from inside the trash, so it must be examined
    // without following it.
    EXPECT_TRUE(getFileInfo(trashed, LinkPolicy::noFollow).isSymlink);
    ASSERT_EQ(moveToTrash(path("album"), &trashed), 0);
    EXPECT_EQ(readText(trashed + "/track"), "t");
    EXPECT_EQ(moveToTrash(path("album")), ENOENT);
    // Here trashed still names the album inside the trash, and what is already there is refused.
    EXPECT_EQ(moveToTrash(trashed), EINVAL);
}
