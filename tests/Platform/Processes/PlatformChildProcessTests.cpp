// Starting children without a shell: what they inherit and how they end.
#include "Platform/Processes/PlatformChildProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// Both expectations must hold for the result to mean anything: the spawn succeeded and the child
// ended by exiting, not by a signal. The value is then the script's own exit status.
int runShell(const std::string& script, const Platform::ChildDescriptors& descriptors = {})
{
    const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
    pid_t pid = 0;
    EXPECT_EQ(Platform::spawnChildProcess("/bin/sh", argv, descriptors, &pid), 0);
    int code = -1;
    EXPECT_EQ(Platform::waitForChildProcess(pid, &code), Platform::ChildState::exited);
    return code;
}

} // namespace

TEST(PlatformChildProcess, OnlyTheStandardDescriptorsReachTheChild)
{
    int leaky = open("/dev/null", O_RDONLY); // deliberately without close-on-exec
    ASSERT_GE(leaky, 3);
    // In the shell, /proc/self is the shell itself, so test -e looks at the child's own descriptor
    // table. It exits with 1 when the number is not open there and with 0 when it leaked.
    EXPECT_EQ(runShell("test -e /proc/self/fd/" + std::to_string(leaky)), 1);
    close(leaky);
}

TEST(PlatformChildProcess, RedirectionWorksEvenFromTheStandardNumbers)
{
    int ends[2];
    ASSERT_EQ(Platform::createPipe(ends), 0);
    EXPECT_EQ(fcntl(ends[0], F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    Platform::ChildDescriptors descriptors;
    descriptors.output = ends[1];
    EXPECT_EQ(runShell("printf abc", descriptors), 0);
    // The child has already exited, so this was the last write end. A read past the three bytes
    // meets end of file instead of blocking.
    Platform::closeDescriptor(ends[1]);
    char buffer[8] = {};
    EXPECT_EQ(Platform::readDescriptor(ends[0], buffer, sizeof(buffer)), 3);
    EXPECT_EQ(std::string(buffer), "abc");
    Platform::closeDescriptor(ends[0]);
    EXPECT_EQ(ends[0], -1);
}

TEST(PlatformChildProcess, SignalsAndFailedStartsAreReported)
{
    const char* argv[] = {"/bin/sleep", "30", nullptr};
    pid_t pid = 0;
    ASSERT_EQ(Platform::spawnChildProcess("/bin/sleep", argv, {}, &pid), 0);
    int code = 0;
    EXPECT_EQ(Platform::pollChildProcess(pid, &code), Platform::ChildState::running);
    EXPECT_EQ(Platform::signalChildProcess(pid, SIGKILL), 0);
    EXPECT_EQ(Platform::waitForChildProcess(pid, &code), Platform::ChildState::signalled);
    EXPECT_EQ(code, SIGKILL);
    // The wait above collected the child, so its pid no longer names one to report on.
    EXPECT_EQ(Platform::pollChildProcess(pid, &code), Platform::ChildState::unknown);
    EXPECT_NE(Platform::signalChildProcess(0, SIGTERM), 0) << "never a process group";

    const char* missing[] = {"/nonexistent/tool", nullptr};
    EXPECT_EQ(Platform::spawnChildProcess("/nonexistent/tool", missing, {}, &pid), ENOENT);
}

TEST(PlatformChildProcess, ShellQuotingKeepsEveryWordWhole)
{
    EXPECT_EQ(Platform::quoteForShell("plain"), "'plain'");
    // A single quote cannot appear inside single quotes, so the word is closed, an escaped quote
    // added and the quoting reopened: 'it' then \' then 's'.
    EXPECT_EQ(Platform::quoteForShell("it's"), "'it'\\''s'");
    EXPECT_EQ(Platform::quoteForShell(""), "''");
}
