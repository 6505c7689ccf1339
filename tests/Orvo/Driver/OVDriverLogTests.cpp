// The zephra program's log: its file in the user's state folder, made with
// the first line, a file grown too long started afresh, and the framework's
// log and the libraries' messages both reaching it once it is installed.
#include "Orvo/Driver/OVDriverLog.h"

#include "../../Platform/Files/TemporaryFolder.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "Platform/System/PlatformLibraryMessages.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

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

    // The next run adds to it; the one after a megabyte keeps it as
    // zephra.log.old, whole, and begins a new one.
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
            EXPECT_EQ(std::filesystem::file_size(file + ".old"), before);
        }
        EXPECT_EQ(after->size() < before, tooLong) << after->size() << " " << before;
        EXPECT_EQ(after->substr(after->size() - 9), "next run\n");
    }
}

// A log that is somebody's file: a symbolic or a hard link to a file of the
// user's, or a read-only log (for root too). None is written to, truncated or
// renamed, however long; one sentence says why and the lines go to standard
// error.
TEST_F(DriverLogTest, ALinkedOrReadOnlyLogIsLeftAsItWas)
{
    const std::string notes(1300 * 1000, 'n'); // over the limit a log is begun afresh at
    struct {
        const char* what;
        int (*make)(const char* notes, const char* log);
        const char* clause;
    } const cases[] = {
        {"a symbolic link", [](const char* to, const char* log) { return symlink(to, log); },
            "is a link, which the log never writes through"},
        {"a hard link", [](const char* to, const char* log) { return link(to, log); },
            "has other names too (a hard link), and the log writes only to a file of its own"},
        {"a read-only log", [](const char* to, const char* log) { return rename(to, log) == 0 ? chmod(log, 0444) : -1; },
            "is read-only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = path(std::to_string(&c - cases));
        std::filesystem::create_directories(folder);
        const std::string kept = folder + "/notes.txt", file = folder + "/zephra.log";
        writeText(kept, notes);
        ASSERT_EQ(c.make(kept.c_str(), file.c_str()), 0);
        const std::string watched = std::filesystem::exists(kept) ? kept : file;
        OVDriverLog log(file, false);
        testing::internal::CaptureStderr();
        log.writeLine("first line");
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said, "zephra: the log file " + file + " " + c.clause
                + ", so what the instrument and the audio and MIDI libraries report goes to standard error.\nfirst line\n");
        EXPECT_EQ(readText(watched), notes);
        EXPECT_FALSE(std::filesystem::exists(file + ".old"));
    }
}

// A state folder the user may not write: the sentence says so, as mkdir
// would, instead of "no such file or directory".
TEST_F(DriverLogTest, AStateFolderThatCannotBeMadeIsToldWithItsCause)
{
    const std::string state = path("state");
    std::filesystem::create_directories(state);
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    ASSERT_EQ(chmod(state.c_str(), 0555), 0);
    int errors[2];
    ASSERT_EQ(pipe(errors), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(errors[0]);
        dup2(errors[1], STDERR_FILENO);
        // Root may make folders anywhere: the case is an ordinary user's.
        if (geteuid() == 0 && (chown(state.c_str(), 65534, 65534) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(1);
        OVDriverLog log(state + "/zephra/zephra.log", false);
        log.writeLine("first line");
        _exit(0);
    }
    close(errors[1]);
    std::string said;
    char buffer[512];
    for (ssize_t n; (n = read(errors[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, size_t(n));
    close(errors[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(said, "zephra: the log file " + state + "/zephra/zephra.log cannot be made (permission denied), so what the "
                    "instrument and the audio and MIDI libraries report goes to standard error.\nfirst line\n");
    chmod(state.c_str(), 0755);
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
                " cannot be made: " + path("state") + " is a file, not a folder, so what the instrument and the audio and "
                "MIDI libraries report goes to standard error.\n";
        EXPECT_EQ(testing::internal::GetCapturedStderr(), said + "Decoding QVMelodyNote failed.\n") << asked;
    }
    EXPECT_FALSE(std::filesystem::exists(path("other")));
}

// What is no log file is never waited on: a named pipe nobody reads (the
// program would wait for a reader for good), a link to one, a socket. Each is
// said once, the pipe stays a pipe, and the lines go to standard error.
TEST_F(DriverLogTest, ALogThatIsNoFileIsGivenUpAtOnceWithOneSentence)
{
    struct {
        const char* name;
        const char* made;
        const char* clause;
    } const cases[] = {
        {"pipe.log", "pipe", "is a named pipe, not a file"},
        {"link.log", "link", "is a link to a named pipe ("},
        {"socket.log", "socket", "is a socket, not a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = path(c.name);
        if (std::string(c.made) == "pipe") {
            ASSERT_EQ(mkfifo(file.c_str(), 0644), 0);
        } else if (std::string(c.made) == "link") {
            ASSERT_EQ(mkfifo(path("target-pipe").c_str(), 0644), 0);
            ASSERT_EQ(symlink("target-pipe", file.c_str()), 0);
        } else {
            const int socketFile = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            ASSERT_LT(file.size(), sizeof address.sun_path);
            std::snprintf(address.sun_path, sizeof address.sun_path, "%s", file.c_str());
            ASSERT_EQ(bind(socketFile, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            close(socketFile);
        }
        OVDriverLog log(file, false);
        testing::internal::CaptureStderr();
        log.writeLine("first line");
        log.writeLine("second line");
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said.rfind("zephra: the log file " + file + " " + c.clause, 0), 0u) << said;
        EXPECT_NE(said.find("so what the instrument and the audio and MIDI libraries report goes to standard error.\nfirst "
                            "line\nsecond line\n"),
            std::string::npos)
            << said;
        EXPECT_FALSE(log.isWritingToFile());
        struct stat st;
        ASSERT_EQ(lstat(path(std::string(c.made) == "link" ? "target-pipe" : c.name).c_str(), &st), 0);
        EXPECT_FALSE(S_ISREG(st.st_mode)) << "what was there stays";
    }
}

// A write the disk refuses (here the file-size limit a full disk stands for)
// gives the file up with one sentence; the lines go on to standard error.
TEST_F(DriverLogTest, AWriteThatFailsGivesTheFileUpWithOneSentence)
{
    const std::string file = path("zephra.log");
    writeText(file, "--- an earlier run\n");
    // Standard error is a pipe: the limit holds for every file the child writes.
    int errors[2];
    ASSERT_EQ(pipe(errors), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(errors[0]);
        dup2(errors[1], STDERR_FILENO);
        signal(SIGXFSZ, SIG_IGN);
        struct stat st;
        stat(file.c_str(), &st);
        const rlimit limit = {rlim_t(st.st_size), RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &limit);
        OVDriverLog log(file, false);
        log.writeLine("a line the disk refuses");
        log.writeLine("the next line");
        _exit(log.isWritingToFile() ? 1 : 0);
    }
    close(errors[1]);
    std::string said;
    char buffer[512];
    for (ssize_t n; (n = read(errors[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, size_t(n));
    close(errors[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(said,
        "zephra: the log file " + file
            + " cannot be written (file too large), so what the instrument and the audio and MIDI libraries report goes to "
              "standard error.\na line the disk refuses\nthe next line\n");
    EXPECT_EQ(readText(file), "--- an earlier run\n");
}

} // namespace
