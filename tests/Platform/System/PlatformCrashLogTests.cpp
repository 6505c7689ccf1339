// The crash log: a fatal signal appends an entry that begins with the line of
// asterisks and holds the version and the crashing thread's stack, and the
// process still ends by that signal.
#include "Platform/System/PlatformCrashLog.h"

#include "../Files/TemporaryFolder.h"

#include <csignal>
#include <sstream>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

using namespace Platform;
using namespace PlatformTesting;

namespace {

class PlatformCrashLog : public TemporaryFolder {
protected:
    void SetUp() override
    {
        TemporaryFolder::SetUp();
        environment.set("HOME", path("home"));
        environment.set("XDG_STATE_HOME", std::nullopt);
    }
    // Runs a child that installs the handler and dies of the signal; answers
    // the signal that ended it, or -1.
    int crashChild(int signalNumber, const char* version = "2.7.1")
    {
        const pid_t child = fork();
        if (child == 0) {
            if (!installCrashHandler("Player", version))
                _exit(3);
            raise(signalNumber);
            _exit(4);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
    }
    std::string logPath() { return path("home") + "/.local/state/Player.crash.log"; }
    ScopedEnvironment environment;
};

// Never reached: keeps the compiler from seeing the recursion as endless.
volatile int gCrashLogDepthLimit = -1;

// Recurses until the stack is gone.
int overflowTheStack(int depth)
{
    volatile char frame[1024];
    frame[0] = char(depth);
    if (depth == gCrashLogDepthLimit)
        return frame[0];
    return overflowTheStack(depth + 1) + frame[0];
}

size_t countOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        count++;
    return count;
}

} // namespace

TEST_F(PlatformCrashLog, EachFatalSignalAppendsAnEntryAndStillEndsTheProcess)
{
    EXPECT_EQ(crashChild(SIGSEGV), SIGSEGV);
    EXPECT_EQ(crashChild(SIGABRT), SIGABRT);
    const std::optional<std::string> log = readText(logPath());
    ASSERT_TRUE(log);
    EXPECT_EQ(log->rfind("**********\nProcess: Player\n", 0), 0u);
    EXPECT_EQ(countOf(*log, "**********"), 2u);
    EXPECT_NE(log->find("Signal: 11 (SIGSEGV)"), std::string::npos);
    EXPECT_NE(log->find("Signal: 6 (SIGABRT)"), std::string::npos);
    EXPECT_LT(log->find("SIGSEGV"), log->find("SIGABRT"));
}

// The lines of the entry's stack: from the line after "Backtrace:" to the
// first empty one.
std::vector<std::string> framesOf(const std::string& log)
{
    std::vector<std::string> frames;
    const size_t start = log.find("\nBacktrace:\n");
    if (start == std::string::npos)
        return frames;
    std::istringstream lines(log.substr(start + 12));
    for (std::string line; std::getline(lines, line) && !line.empty();)
        frames.push_back(line);
    return frames;
}

TEST_F(PlatformCrashLog, AnEntryHoldsTheVersionAndTheStackOfTheCrash)
{
    ASSERT_EQ(crashChild(SIGSEGV), SIGSEGV);
    const std::optional<std::string> log = readText(logPath());
    ASSERT_TRUE(log);
    EXPECT_NE(log->find("\nVersion: 2.7.1\n"), std::string::npos) << *log;
    const std::vector<std::string> frames = framesOf(*log);
    // The handler, the signal's return, raise, the child's test code, the test runner.
    ASSERT_GE(frames.size(), 5u) << *log;
    int inThisProgram = 0;
    for (const std::string& frame : frames) {
        // Every frame names its address, and its module where one is known.
        EXPECT_NE(frame.find(")[0x"), std::string::npos) << frame;
        inThisProgram += frame.find("zephra_platform_tests(") != std::string::npos ? 1 : 0;
    }
    // The crashing code's own frames, by module and offset.
    EXPECT_GE(inThisProgram, 2) << *log;
    // The signal's own frame lies in the C library, named by symbol.
    EXPECT_NE(log->find("libc.so.6("), std::string::npos) << *log;
}

TEST_F(PlatformCrashLog, AStackOverflowLeavesAnEntryWithItsStack)
{
    const pid_t child = fork();
    if (child == 0) {
        if (!installCrashHandler("Player", "2.7.1"))
            _exit(3);
        _exit(overflowTheStack(0) == 0 ? 4 : 5);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    const std::optional<std::string> log = readText(logPath());
    ASSERT_TRUE(log) << "no entry: the handler had no stack to run on";
    EXPECT_NE(log->find("Signal: 11 (SIGSEGV)"), std::string::npos) << *log;
    EXPECT_GE(framesOf(*log).size(), 5u) << *log;
}

TEST_F(PlatformCrashLog, AnEntryWithoutAVersionSaysSo)
{
    ASSERT_EQ(crashChild(SIGBUS, ""), SIGBUS);
    const std::optional<std::string> log = readText(logPath());
    ASSERT_TRUE(log);
    EXPECT_NE(log->find("\nVersion: unknown\n"), std::string::npos) << *log;
    EXPECT_GE(framesOf(*log).size(), 5u) << *log;
}

TEST_F(PlatformCrashLog, TheLogLiesInTheStateFolder)
{
    EXPECT_EQ(getCrashLogPath("Player"), path("home") + "/.local/state/Player.crash.log");
    environment.set("XDG_STATE_HOME", path("state"));
    EXPECT_EQ(getCrashLogPath("Player"), path("state") + "/Player.crash.log");
    environment.set("XDG_STATE_HOME", "relative/state");
    EXPECT_EQ(getCrashLogPath("Player"), path("home") + "/.local/state/Player.crash.log");
    for (const char* name : {"", "../Player", "a/b"})
        EXPECT_EQ(getCrashLogPath(name), "") << name;
}

TEST_F(PlatformCrashLog, ALinkPlantedAtTheLogsPlaceIsNotWrittenThrough)
{
    std::filesystem::create_directories(path("home") + "/.local/state");
    writeText(path("victim"), "keep");
    ASSERT_EQ(symlink(path("victim").c_str(), logPath().c_str()), 0);
    ASSERT_TRUE(installCrashHandler("Player"));
    writeCrashLogEntry(SIGSEGV);
    uninstallCrashHandler();
    EXPECT_EQ(readText(path("victim")), "keep");
}
