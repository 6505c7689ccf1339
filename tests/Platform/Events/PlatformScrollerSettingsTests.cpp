// The desktop's scroll-bar click setting in the user's GTK settings file:
// missing, stored, other entries kept, a damaged file left alone.
#include "Platform/Events/PlatformScrollerSettings.h"

#include "../Files/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using namespace PlatformTesting;

// XDG_CONFIG_HOME points into a temporary folder, so the functions under test read and write a
// settings.ini there and not the user's own. The tests put a chosen text in that file, call the
// reader or the writer, and check the value returned or the text left on disk. A missing file is
// created by a write, but one that cannot be parsed is refused and stays unchanged.
class PlatformScrollerSettings : public TemporaryFolder {
protected:
    void SetUp() override
    {
        // The base class goes first because the next line uses its root.
        TemporaryFolder::SetUp();
        environment.set("XDG_CONFIG_HOME", root);
    }
    std::string settings() const { return root + "/gtk-3.0/settings.ini"; }
    ScopedEnvironment environment;
};

TEST_F(PlatformScrollerSettings, TheSettingIsReadFromTheDesktopsSettingsFile)
{
    EXPECT_EQ(Platform::getScrollerSettingsPath(), settings());
    struct Case {
        const char* text; // nullptr: no file
        // An empty optional means that no usable value is stored, which is different from a stored
        // false. A value such as "maybe" therefore counts as absent, not as false.
        std::optional<bool> expected;
    } cases[] = {
        {nullptr, std::nullopt},
        {"[Settings]\ngtk-theme-name=Adwaita\n", std::nullopt},
        {"[Settings]\ngtk-primary-button-warps-slider=true\n", true},
        {"[Settings]\ngtk-primary-button-warps-slider=false\n", false},
        {"[Settings]\ngtk-primary-button-warps-slider=maybe\n", std::nullopt},
        {"not a settings file at all", std::nullopt},
    };
    for (const Case& c : cases) {
        // Removes what the previous case wrote. The case without text then finds neither the file
        // nor its folder.
        std::filesystem::remove_all(root + "/gtk-3.0");
        if (c.text) {
            std::filesystem::create_directories(root + "/gtk-3.0");
            writeText(settings(), c.text);
        }
        EXPECT_EQ(Platform::readTrackClickJumps(), c.expected) << (c.text ? c.text : "no file");
    }
}

TEST_F(PlatformScrollerSettings, WritingKeepsTheFilesOtherEntries)
{
    ASSERT_TRUE(Platform::writeTrackClickJumps(true)) << "the folder is made";
    EXPECT_EQ(Platform::readTrackClickJumps(), true);

    // Replaces the file written above with one that lacks the setting, so the next write has to
    // add a line, not change one.
    writeText(settings(), "# mine\n[Settings]\ngtk-theme-name=Adwaita\n\n[Other]\nkey=1\n");
    ASSERT_TRUE(Platform::writeTrackClickJumps(false));
    EXPECT_EQ(Platform::readTrackClickJumps(), false);
    // A file that cannot be read becomes an empty text, and each search below then fails with the
    // name of the missing entry.
    const std::string text = readText(settings()).value_or("");
    for (const char* kept : {"# mine", "gtk-theme-name=Adwaita", "[Other]", "key=1"})
        EXPECT_NE(text.find(kept), std::string::npos) << kept;
    EXPECT_EQ(namesOnDisk(root + "/gtk-3.0"), std::vector<std::string>{"settings.ini"}) << "no temporary file left";
}

// The desktop's other programs read the same file: writing changes the
// setting's own line and no other byte, whatever line endings, spacing,
// comments or stray bytes the rest holds.
TEST_F(PlatformScrollerSettings, WritingChangesOnlyTheSettingsOwnLine)
{
    using namespace std::string_literals;
    // The cases fix where the setting goes. An existing line keeps its spacing and line ending but
    // loses a trailing comment: "= false # no" becomes "= true". A missing line is added directly
    // below the [Settings] heading, and a missing group is added at the end, after a line break if
    // the last line had none. When the group appears twice, the line is changed where it stands.
    struct Case {
        const char* what;
        // A std::string and not a char pointer, because one case contains a NUL byte. That literal
        // needs its s suffix, or the text would end at the NUL.
        std::string before;
        bool jumps;
        std::string after;
    } cases[] = {
        {"spaced entries and comments", "# mine\n[Settings]\ngtk-theme-name = Adwaita\ngtk-primary-button-warps-slider = false # no\n\n[Other]\nkey=1\n",
            true, "# mine\n[Settings]\ngtk-theme-name = Adwaita\ngtk-primary-button-warps-slider = true\n\n[Other]\nkey=1\n"},
        {"Windows line endings", "[Settings]\r\ngtk-primary-button-warps-slider=false\r\ngtk-theme-name=Adwaita\r\n", true,
            "[Settings]\r\ngtk-primary-button-warps-slider=true\r\ngtk-theme-name=Adwaita\r\n"},
        {"a carriage return before a NUL in another entry",
            "[Settings]\ngtk-theme-name=Adwaita\r\0x\ngtk-primary-button-warps-slider=true\n"s, false,
            "[Settings]\ngtk-theme-name=Adwaita\r\0x\ngtk-primary-button-warps-slider=false\n"s},
        {"the group without the setting", "[Settings]\ngtk-theme-name=Adwaita\n", true,
            "[Settings]\ngtk-primary-button-warps-slider=true\ngtk-theme-name=Adwaita\n"},
        {"the group's heading last, without a line ending", "[Settings]", false, "[Settings]\ngtk-primary-button-warps-slider=false\n"},
        {"no group, the setting named in another", "[Other]\ngtk-primary-button-warps-slider=false", true,
            "[Other]\ngtk-primary-button-warps-slider=false\n[Settings]\ngtk-primary-button-warps-slider=true\n"},
        {"the group twice, the setting in the second", "[Settings]\na=1\n[Settings]\ngtk-primary-button-warps-slider=false\n", true,
            "[Settings]\na=1\n[Settings]\ngtk-primary-button-warps-slider=true\n"},
    };
    std::filesystem::create_directories(root + "/gtk-3.0");
    for (const Case& c : cases) {
        writeText(settings(), c.before);
        EXPECT_TRUE(Platform::writeTrackClickJumps(c.jumps)) << c.what;
        EXPECT_EQ(readText(settings()), c.after) << c.what;
        // The exact text alone does not show that the reader accepts it, for instance with Windows
        // line endings or a repeated group, so the value is read back too.
        EXPECT_EQ(Platform::readTrackClickJumps(), c.jumps) << c.what;
    }
}

TEST_F(PlatformScrollerSettings, ADamagedFileIsNotOverwritten)
{
    std::filesystem::create_directories(root + "/gtk-3.0");
    writeText(settings(), "not a settings file at all");
    // The reader gives no value for this text, just as for a missing file, but the writer must
    // tell the two apart: it creates a missing file and returns false here.
    EXPECT_FALSE(Platform::writeTrackClickJumps(true));
    EXPECT_EQ(readText(settings()), "not a settings file at all");
}

} // namespace
