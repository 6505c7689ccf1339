// The zephra program with a damaged demo bank, as a user meets it: run in a
// folder of its own with ZEPHRA_RESOURCES pointing at a damaged copy of the
// shipped resources, the offline render ends with a status of 1 to 125 and a
// sentence on stderr naming the bank and the phrase, never an abort and never
// "Wrote ... seconds".
#include "DamagedSoundbank.h"

#include "KTFoundation/Runtime/KTAutoreleasePool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct DamagedRun {
    int status = -1; // the exit status, or 128 + the signal
    std::string out;
    std::string err;
};

std::string contentsOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// zephra in the folder with the arguments, its resources those of the folder,
// without a display; stdout and stderr apart.
DamagedRun runZephraOn(const fs::path& folder, const std::vector<std::string>& arguments)
{
    std::vector<std::string> environment = {"ZEPHRA_RESOURCES=" + (folder / "resources").string(), "HOME=" + folder.string(),
        "XDG_CONFIG_HOME=" + (folder / "config").string(), "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = {ZEPHRA_EXECUTABLE};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = (folder / "stdout.txt").string();
    const std::string err = (folder / "stderr.txt").string();
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    DamagedRun run;
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, ZEPHRA_EXECUTABLE, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = contentsOf(out);
    run.err = contentsOf(err);
    return run;
}

class ZephraDamagedSoundbankTest : public testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("zephra-damaged-" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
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
        const DamagedRun run = runZephraOn(folder, {"--offline", "out.wav"});
        EXPECT_GE(run.status, 1) << run.err;
        EXPECT_LE(run.status, 125) << run.err;
        EXPECT_NE(run.err.find("ZephraDemo.zephra"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(phrase), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("Wrote"), std::string::npos) << run.out;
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
        const DamagedRun run = runZephraOn(folder, arguments);
        EXPECT_GE(run.status, 1) << run.err;
        EXPECT_LE(run.status, 125) << run.err;
        EXPECT_NE(run.err.find(bank + " has a damaged Info.plist"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("Demo.zphd is damaged"), std::string::npos) << run.err;
    }
}

} // namespace
