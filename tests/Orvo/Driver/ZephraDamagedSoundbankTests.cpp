// The zephra program with a damaged demo bank, as a user meets it: run in a
// folder of its own with ZEPHRA_RESOURCES pointing at a damaged copy of the
// shipped resources, the offline render ends with a status of 1 to 125 and a
// sentence on stderr naming the bank and the phrase, never an abort and never
// "Wrote ... seconds".
#include "DamagedSoundbank.h"
#include "ZephraProcess.h"

#include "KTFoundation/Runtime/KTAutoreleasePool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// zephra in the folder with the arguments, its resources those of the folder,
// without a display.
ZephraRun runZephraOn(const fs::path& folder, const std::vector<std::string>& arguments)
{
    return runZephra(folder, arguments, std::chrono::seconds(120), ZephraLaunch{{}, {"ZEPHRA_RESOURCES=" + (folder / "resources").string()}});
}

class ZephraDamagedSoundbankTest : public testing::Test {
protected:
    ZephraProcessFolder home;
    const fs::path& folder = home.path;
    KTScopedAutoreleasePool pool;
};

TEST_F(ZephraDamagedSoundbankTest, AnOfflineRenderOfADamagedBankFailsWithASentenceNamingBankAndPhrase)
{
    const std::string resources = ZEPHRA_RESOURCES_DIR;
    const std::string recording = firstRecordingOfBank(resources + "/Soundbanks/ZephraDemo.zephra");
    ASSERT_FALSE(recording.empty());
    const std::string phrase = fs::path(recording).stem().string();
    for (BankDamage damage : {BankDamage::missingRecording, BankDamage::emptyRecord, BankDamage::waveWithoutFrames,
             BankDamage::waveCutInItsHeader, BankDamage::missingAnalysis, BankDamage::analysisDamagedInTheMiddle}) {
        SCOPED_TRACE(describeBankDamage(damage));
        fs::remove_all(folder / "resources");
        ASSERT_TRUE(makeDamagedResources(resources, (folder / "resources").string(), recording, damage));
        const ZephraRun run = runZephraOn(folder, {"--offline", "out.wav"});
        EXPECT_GE(run.status, 1) << run.errors;
        EXPECT_LE(run.status, 125) << run.errors;
        EXPECT_NE(run.errors.find("ZephraDemo.zephra"), std::string::npos) << run.errors;
        EXPECT_NE(run.errors.find(phrase), std::string::npos) << run.errors;
        EXPECT_EQ(run.output.find("Wrote"), std::string::npos) << run.output;
    }
}

TEST_F(ZephraDamagedSoundbankTest, ABankThatCannotBeOpenedIsNamedAndTheProgramFileIsNotBlamed)
{
    const std::string resources = ZEPHRA_RESOURCES_DIR;
    copyDemoResources(resources, (folder / "resources").string());
    const std::string bank = (folder / "resources/Soundbanks/ZephraDemo.zephra").string();
    const BankMember info = findBankMember(bank, "/Info.plist");
    ASSERT_GT(info.size, 0);
    BankBytes bytes(bank);
    bytes.fill(info.dataOffset, size_t(info.size), '<');
    ASSERT_TRUE(bytes.save());
    const std::string program = (folder / "resources/Programs/Demo.zphd").string();
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--offline", "out.wav"},
             std::vector<std::string>{program, "--offline", "out.wav"}}) {
        const ZephraRun run = runZephraOn(folder, arguments);
        EXPECT_GE(run.status, 1) << run.errors;
        EXPECT_LE(run.status, 125) << run.errors;
        EXPECT_NE(run.errors.find(bank + " has a damaged Info.plist"), std::string::npos) << run.errors;
        EXPECT_EQ(run.errors.find("Demo.zphd is damaged"), std::string::npos) << run.errors;
    }
}

TEST_F(ZephraDamagedSoundbankTest, ABankThatIsNoArchiveIsToldInOneSentenceOfTheProgramsForm)
{
    const std::string resources = ZEPHRA_RESOURCES_DIR;
    copyDemoResources(resources, (folder / "resources").string());
    const std::string bank = (folder / "resources/Soundbanks/ZephraDemo.zephra").string();
    fs::remove(bank);
    std::ofstream(bank) << "a list of phrases, not a sound bank";
    const ZephraRun run = runZephraOn(folder, {"--offline", "out.wav"});
    EXPECT_EQ(run.status, 2) << run.errors;
    EXPECT_EQ(run.errors.rfind("zephra: the sound bank " + bank + " cannot be opened: ", 0), 0u) << run.errors;
    EXPECT_EQ(run.errors.find(".."), std::string::npos) << run.errors;
    EXPECT_EQ(sentencesOutOfForm(run.errors), "");
    EXPECT_FALSE(fs::exists(folder / "out.wav"));
}

} // namespace

namespace {

// A partial older copy of the shipped bank beside it, named to sort before
// or after it: the demo renders from the bank that holds its recordings, and
// one sentence names both banks and the one that plays.
TEST_F(ZephraDamagedSoundbankTest, TwoBanksOfOneIdentifierAreNamedInOneSentenceAndTheOneHoldingTheProgramPlays)
{
    const std::string resources = ZEPHRA_RESOURCES_DIR;
    const std::string recording = firstRecordingOfBank(resources + "/Soundbanks/ZephraDemo.zephra");
    ASSERT_FALSE(recording.empty());
    struct {
        const char* copy;
        const char* why;
    } const cases[] = {
        {"A.zephra", "as it holds the recordings the program names"},
        {"Zz.zephra", "the first by name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.copy);
        fs::remove_all(folder / "resources");
        copyDemoResources(resources, (folder / "resources").string());
        const fs::path shipped = folder / "resources/Soundbanks/ZephraDemo.zephra";
        const fs::path copy = folder / "resources/Soundbanks" / c.copy;
        fs::copy_file(shipped, copy);
        BankBytes bytes(copy.string());
        bytes.renameRecord(findBankMember(copy.string(), recording));
        ASSERT_TRUE(bytes.save());
        fs::remove(folder / "out.wav");
        const ZephraRun run = runZephraOn(folder, {"--offline", "out.wav"});
        EXPECT_EQ(run.status, 0) << run.errors;
        const std::string first = (c.copy[0] == 'A' ? copy : shipped).string();
        const std::string second = (c.copy[0] == 'A' ? shipped : copy).string();
        EXPECT_EQ(run.errors, "zephra: the sound banks " + first + " and " + second + " have the one identifier "
                + "org.zephra.demo: " + shipped.string() + " plays, " + c.why + ".\n");
        EXPECT_NE(run.output.find("Wrote"), std::string::npos) << run.output;
    }
}

} // namespace

namespace {

// Installed, zephra finds its resources beside itself: in the prefix's
// Resources (where the installation puts them) or share/zephra, not in the
// source tree it was built from, which may be gone.
TEST_F(ZephraDamagedSoundbankTest, AnInstalledZephraRendersTheDemoFromTheResourcesBesideIt)
{
    for (const char* layout : {"Resources", "share/zephra"}) {
        SCOPED_TRACE(layout);
        const fs::path prefix = folder / "prefix";
        fs::remove_all(prefix);
        fs::create_directories(prefix / "bin");
        std::error_code notLinked;
        fs::create_hard_link(ZEPHRA_EXECUTABLE, prefix / "bin/zephra", notLinked);
        if (notLinked)
            fs::copy_file(ZEPHRA_EXECUTABLE, prefix / "bin/zephra");
        copyDemoResources(ZEPHRA_RESOURCES_DIR, (prefix / layout).string());
        ZephraLaunch launch;
        launch.executable = (prefix / "bin/zephra").string();
        const ZephraRun run = runZephra(folder, {"--offline", "out.wav"}, std::chrono::seconds(120), launch);
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_NE(run.output.find("Rendering " + (prefix / layout / "Performances/DemoPerformance.mid").string() + " offline"),
            std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find("Wrote 9.5 seconds"), std::string::npos) << run.output;
    }
}

} // namespace
