// The zephra program's log: its file in the user's state folder, made with
// the first line, a file grown too long started afresh, and the framework's
// log and the libraries' messages both reaching it once it is installed.
#include "Orvo/Driver/OVDriverLog.h"

#include "../../Platform/Files/TemporaryFolder.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "Platform/System/PlatformLibraryMessages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using PlatformTesting::readText;
using PlatformTesting::ScopedEnvironment;
using PlatformTesting::TemporaryFolder;
using PlatformTesting::writeText;

class DriverLogTest : public TemporaryFolder {};

TEST_F(DriverLogTest, TheFileIsInTheStateFolderOfTheEnvironment)
{
    struct {
        std::optional<std::string> stateHome, home;
        std::string path;
    } const cases[] = {
        {"/var/state", "/home/ann", "/var/state/zephra/zephra.log"},
        {std::nullopt, "/home/ann", "/home/ann/.local/state/zephra/zephra.log"},
        {"", "/home/ann", "/home/ann/.local/state/zephra/zephra.log"},
        {"relative/state", "/home/ann", "/home/ann/.local/state/zephra/zephra.log"},
        {std::nullopt, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        ScopedEnvironment environment;
        environment.set("XDG_STATE_HOME", c.stateHome);
        environment.set("HOME", c.home);
        EXPECT_EQ(OVDriverLog::getDefaultPath(), c.path) << c.stateHome.value_or("(unset)");
    }
}

TEST_F(DriverLogTest, TheFileIsMadeWithTheFirstLineAndTheInstalledLogTakesEveryLine)
{
    const std::string file = path("state/zephra/zephra.log");
    {
        OVDriverLog log(file, false);
        log.install();
        EXPECT_FALSE(std::filesystem::exists(file)) << "a run that logs nothing leaves no file";
        KTLog("Realexception %s %s", "KTFileException", "Cannot open song.mid.");
        Platform::reportLibraryMessage("ALSA lib confmisc.c:855:(parse_card) cannot find card '0'");
    }
    const std::optional<std::string> text = readText(file);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->rfind("--- zephra, process ", 0), 0u) << *text;
    EXPECT_NE(text->find("\nRealexception KTFileException Cannot open song.mid.\n"), std::string::npos) << *text;
    EXPECT_NE(text->find("\nALSA lib confmisc.c:855:(parse_card) cannot find card '0'\n"), std::string::npos) << *text;

    // The next run adds to it; the one after a megabyte starts it afresh.
    for (const bool tooLong : {false, true}) {
        if (tooLong)
            std::filesystem::resize_file(file, (1 << 20) + 1);
        const auto before = std::filesystem::file_size(file);
        OVDriverLog log(file, false);
        log.writeLine("next run");
        const std::optional<std::string> after = readText(file);
        ASSERT_TRUE(after);
        if (tooLong) {
            EXPECT_EQ(after->rfind("--- zephra, process ", 0), 0u);
        }
        EXPECT_EQ(after->size() < before, tooLong) << after->size() << " " << before;
        EXPECT_EQ(after->substr(after->size() - 9), "next run\n");
    }
}

TEST_F(DriverLogTest, LinesGoToStandardErrorWhenAskedOrWhenTheFileCannotBeMade)
{
    writeText(path("state"), "a file where the folder would go");
    for (const bool asked : {true, false}) {
        OVDriverLog log(path(asked ? "other/zephra.log" : "state/zephra/zephra.log"), asked);
        testing::internal::CaptureStderr();
        log.writeLine("Decoding QVMelodyNote failed.");
        // A file that cannot be made is said once, before its first line.
        const std::string said = asked ? "" : "zephra: the log file " + path("state/zephra/zephra.log") +
                " cannot be made (not a directory), so what the instrument and the audio and MIDI libraries report goes to "
                "standard error.\n";
        EXPECT_EQ(testing::internal::GetCapturedStderr(), said + "Decoding QVMelodyNote failed.\n") << asked;
    }
    EXPECT_FALSE(std::filesystem::exists(path("other")));
}

} // namespace
