// What `zephra` does with the user's files and why it says it cannot: a take
// of another user's rendered over by root stays theirs; what a folder's
// rules or a file's attributes forbid is refused before anything loads; every
// signal that would end the process stops a render as SIGTERM does; paths
// are taken as the system takes them; and each refusal names its true cause.
#include "DamagedSoundbank.h"
#include "ZephraProcess.h"

#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Values/KTData.h"
#include "Orvo/Programs/OVProgram.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr uid_t kOtherUser = 65534; // nobody: the second user of a machine the tests run on as root

// A Standard MIDI File (format 0, 480 ticks a quarter at 120 BPM) holding
// one key for the seconds given.
void writeHeldKey(const fs::path& path, double seconds)
{
    std::string track = {0, char(0x90), 60, 100};
    uint32_t ticks = uint32_t(seconds * 960);
    std::string delta(1, char(ticks & 0x7F));
    while (ticks >>= 7)
        delta.insert(delta.begin(), char(0x80 | (ticks & 0x7F)));
    track += delta + std::string{char(0x80), 60, 0, 0, char(0xFF), 0x2F, 0};
    std::string file = std::string("MThd\0\0\0\6\0\0\0\1\1\xE0", 14) + "MTrk";
    const uint32_t length = uint32_t(track.size());
    file += {char(length >> 24), char(length >> 16), char(length >> 8), char(length)};
    std::ofstream(path, std::ios::binary) << file << track;
}

std::string contentsOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> causesTemporaryFilesUnder(const fs::path& folder)
{
    std::vector<std::string> left;
    std::error_code ignored;
    for (auto entry = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, ignored);
         entry != fs::recursive_directory_iterator(); entry.increment(ignored))
        if (entry->path().filename().string().rfind(".zsave-", 0) == 0)
            left.push_back(entry->path().string());
    return left;
}

// Waits until a temporary file of the render is in the folder: the render
// is under way. False when the program ended first or the time ran out.
bool waitForTheRender(ZephraProcess& zephra, const fs::path& folder, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end && zephra.isRunning()) {
        if (!causesTemporaryFilesUnder(folder).empty())
            return true;
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

bool setAttributeFlags(const fs::path& at, int flags)
{
    const int file = open(at.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    const bool set = ioctl(file, FS_IOC_SETFLAGS, &flags) == 0;
    close(file);
    return set;
}

// Gives the folder and all in it to the other user.
void giveToOtherUser(const fs::path& folder)
{
    chown(folder.c_str(), kOtherUser, kOtherUser);
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        lchown(entry.path().c_str(), kOtherUser, kOtherUser);
}

} // namespace

// Every signal whose default action would end the process, sent while a
// render writes: the render stops as for SIGTERM, with 128 + the signal's
// number, what it rendered in place and no temporary file left. Its folder
// renamed meanwhile, nothing is put in place, the temporary file goes all
// the same and the sentence says why.
TEST(ZephraCausesTest, EverySignalThatWouldEndTheProcessStopsARenderAsSIGTERMDoes)
{
    struct Case {
        int signal;
        bool folderRenamed;
    } const cases[] = {
        {SIGTERM, false}, {SIGQUIT, false}, {SIGUSR1, false}, {SIGUSR2, false}, {SIGALRM, false}, {SIGPIPE, false},
        {SIGXFSZ, false}, {SIGVTALRM, false}, {SIGPROF, false}, {SIGTERM, true}, {SIGUSR1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.folderRenamed ? ", the folder renamed" : ""));
        ZephraProcessFolder home;
        const fs::path work = home.path / "work", moved = home.path / "moved";
        fs::create_directory(work);
        writeHeldKey(work / "held.mid", 600);
        ZephraProcess zephra(home, {"--midi", "held.mid", "--offline", "take.wav"}, nullptr, ZephraLaunch{work, {}});
        ASSERT_TRUE(zephra.started());
        const bool rendering = waitForTheRender(zephra, work, 120s);
        if (rendering && c.folderRenamed)
            fs::rename(work, moved);
        if (rendering)
            kill(zephra.getPid(), c.signal);
        int status = 0;
        ASSERT_TRUE(zephra.waitForExit(120s, &status));
        ASSERT_TRUE(rendering) << zephra.getOutput() << zephra.getErrors();
        ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself";
        const fs::path folder = c.folderRenamed ? moved : work;
        if (c.folderRenamed) {
            EXPECT_EQ(WEXITSTATUS(status), 1);
            EXPECT_NE(zephra.getErrors().find("could not be finished: it is in the folder " + work.string() + ", which does not exist."),
                std::string::npos)
                << zephra.getErrors();
            EXPECT_FALSE(fs::exists(folder / "take.wav"));
        } else {
            EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal) << zephra.getErrors();
            EXPECT_NE(zephra.getOutput().find("Stopped: wrote "), std::string::npos) << zephra.getOutput();
            EXPECT_EQ(zephra.getErrors(), "");
            EXPECT_TRUE(fs::exists(folder / "take.wav"));
        }
        EXPECT_EQ(causesTemporaryFilesUnder(home.path), std::vector<std::string>());
    }
}

// The take made read-only while it is rendered over: the finished file is
// not put in its place, and the sentence says why, with status 1.
TEST(ZephraCausesTest, ATakeMadeReadOnlyDuringTheRenderIsKeptWithItsCause)
{
    ZephraProcessFolder home;
    // Long enough to be under way whatever else the machine does.
    writeHeldKey(home.path / "held.mid", 1200);
    std::ofstream(home.path / "take.wav") << "";
    ZephraProcess zephra(home, {"--midi", "held.mid", "--offline", "take.wav"}, nullptr);
    ASSERT_TRUE(zephra.started());
    const bool rendering = waitForTheRender(zephra, home.path, 120s);
    if (rendering)
        fs::permissions(home.path / "take.wav", fs::perms(0444));
    EXPECT_EQ(zephra.waitForExitStatus(120s), 1) << zephra.getOutput() << zephra.getErrors();
    ASSERT_TRUE(rendering) << zephra.getOutput();
    EXPECT_EQ(zephra.getErrors(), "zephra: the sound file " + (home.path / "take.wav").string()
            + " could not be finished: it is read-only. Nothing was written.\n");
    EXPECT_EQ(fs::file_size(home.path / "take.wav"), 0u);
    EXPECT_EQ(causesTemporaryFilesUnder(home.path), std::vector<std::string>());
}

// Started with SIGINT and SIGQUIT ignored (a script's `zephra ... &`) or
// SIGHUP (nohup), the program goes on ignoring them: the render ends whole.
TEST(ZephraCausesTest, SignalsIgnoredAtTheStartStayIgnored)
{
    for (const int ignored : {SIGINT, SIGQUIT, SIGHUP}) {
        SCOPED_TRACE(strsignal(ignored));
        ZephraProcessFolder home;
        writeHeldKey(home.path / "held.mid", 60);
        ZephraLaunch launch;
        launch.signalsIgnored = {SIGINT, SIGQUIT, SIGHUP};
        ZephraProcess zephra(home, {"--midi", "held.mid", "--offline", "take.wav"}, nullptr, launch);
        ASSERT_TRUE(zephra.started());
        const bool rendering = waitForTheRender(zephra, home.path, 120s);
        if (rendering)
            kill(zephra.getPid(), ignored);
        EXPECT_EQ(zephra.waitForExitStatus(120s), 0) << zephra.getErrors();
        ASSERT_TRUE(rendering) << zephra.getOutput();
        EXPECT_NE(zephra.getOutput().find("Wrote 62.0 seconds to "), std::string::npos) << zephra.getOutput();
    }
}

// Paths as the system takes them: ".." is the parent of what is before it
// (nothing where a folder is missing, a link's target's parent), and a link
// to nothing is not written through, as cp refuses it. Refusals come with
// status 2 before anything loads.
TEST(ZephraCausesTest, PathsAreTakenAsTheSystemTakesThem)
{
    struct Case {
        const char* what;
        const char* output;
        std::function<void(const fs::path&)> make;
        int status;
        const char* said;     // on standard error; empty: nothing
        const char* written;  // the file the render made, else nullptr
        const char* notMade;  // what must not be there after
    } const cases[] = {
        {"through a missing folder", "nodir/../take.wav", [](const fs::path&) {}, 2,
            "the folder {}/nodir does not exist, so {}/nodir/../take.wav cannot be written.", nullptr, "take.wav"},
        {"through a link", "link/../z.wav",
            [](const fs::path& at) {
                fs::create_directories(at / "far/sub");
                fs::create_directory_symlink("far/sub", at / "link");
            },
            0, "", "far/z.wav", "z.wav"},
        {"a link to nothing", "take.wav", [](const fs::path& at) { fs::create_symlink("notes.txt", at / "take.wav"); }, 2,
            "{}/take.wav is a link to notes.txt, which does not exist, so the render does not write through it.", nullptr,
            "notes.txt"},
        {"a link into a missing folder", "take.wav",
            [](const fs::path& at) { fs::create_symlink("gone/take.wav", at / "take.wav"); }, 2,
            "{}/take.wav is a link to gone/take.wav, which does not exist, so the render does not write through it.", nullptr,
            "gone"},
        {"a link to an empty file of another kind", "take.wav",
            [](const fs::path& at) {
                std::ofstream(at / "notes.txt");
                fs::create_symlink("notes.txt", at / "take.wav");
            },
            2, "{}/take.wav is a link to {}/notes.txt, which does not end in .wav: a render writes WAVE files only.", nullptr,
            nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZephraProcessFolder home;
        c.make(home.path);
        const ZephraRun run = runZephra(home, {"--offline", c.output, "--seconds", "0.2"}, 120s);
        std::string said = c.said;
        for (size_t at; (at = said.find("{}")) != std::string::npos;)
            said.replace(at, 2, home.path.string());
        EXPECT_EQ(run.status, c.status) << run.output << run.errors;
        EXPECT_EQ(run.errors, said.empty() ? "" : "zephra: " + said + "\n");
        if (c.status == 2) {
            EXPECT_EQ(run.output, "") << "refused before anything loads";
        }
        if (c.written) {
            EXPECT_EQ(contentsOf(home.path / c.written).rfind("RIFF", 0), 0u);
        }
        if (c.notMade) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(home.path / c.notMade))) << c.notMade;
        }
        if (std::string(c.what) == "a link to an empty file of another kind") {
            EXPECT_EQ(fs::file_size(home.path / "notes.txt"), 0u);
        }
        EXPECT_EQ(causesTemporaryFilesUnder(home.path), std::vector<std::string>());
    }
}

// Root rendering over a take of another user's leaves it that user's, with
// its group and bits, and the user may write it again.
TEST(ZephraCausesTest, RootRenderingOverAUsersTakeLeavesItTheUsers)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "rendering over another user's file needs root";
    ZephraProcessFolder home;
    fs::permissions(home.path, fs::perms(0755));
    const fs::path work = home.path / "work";
    fs::create_directory(work);
    ASSERT_EQ(runZephra(home, {"--offline", "take.wav", "--seconds", "0.1"}, 120s, {work, {}}).status, 0);
    ASSERT_EQ(chmod((work / "take.wav").c_str(), 0640), 0);
    giveToOtherUser(work);
    const ZephraRun run = runZephra(home, {"--offline", "take.wav", "--seconds", "0.3"}, 120s, {work, {}});
    EXPECT_EQ(run.status, 0) << run.errors;
    struct stat st;
    ASSERT_EQ(stat((work / "take.wav").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kOtherUser);
    EXPECT_EQ(st.st_gid, kOtherUser);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_GT(fs::file_size(work / "take.wav"), 0.3 * 44100 * 4);
}

// Each refusal names its true cause, in one sentence of the program's form,
// with no usage line after a command that was well formed: another user's
// file in a shared sticky folder and an append-only take (before anything
// loads), a removed current folder, a demo program that is a pipe, a state
// folder the user may not write, a standard output that is closed.
TEST(ZephraCausesTest, EachRefusalNamesItsTrueCause)
{
    struct Case {
        const char* what;
        bool needsRoot;
        // Makes the case in the home; the arguments and the launch to run it with.
        std::function<void(const fs::path&, std::vector<std::string>*, ZephraLaunch*)> make;
        int status;
        const char* said; // a line of standard error, "{}" the home
        bool outputEmpty;
        const char* kept; // a file that must stay as it was
    } const cases[] = {
        {"another user's file in a sticky folder", true,
            [](const fs::path& at, std::vector<std::string>* arguments, ZephraLaunch* launch) {
                fs::create_directory(at / "shared");
                fs::permissions(at / "shared", fs::perms(01777));
                std::ofstream(at / "shared/take.wav");
                fs::permissions(at / "shared/take.wav", fs::perms(0666));
                fs::create_directory(at / "state");
                chown((at / "state").c_str(), kOtherUser, kOtherUser);
                *arguments = {"--offline", "shared/take.wav", "--seconds", "0.2"};
                launch->user = kOtherUser;
                launch->environment = {"XDG_STATE_HOME=" + (at / "state").string()};
            },
            2,
            "zephra: {}/shared/take.wav is another user's file in the shared folder {}/shared, where only its owner may "
            "replace it, so the render does not write over it.",
            true, "shared/take.wav"},
        {"an append-only take", true,
            [](const fs::path& at, std::vector<std::string>* arguments, ZephraLaunch*) {
                std::ofstream(at / "take.wav");
                setAttributeFlags(at / "take.wav", FS_APPEND_FL);
                *arguments = {"--offline", "take.wav", "--seconds", "0.2"};
            },
            2, "zephra: {}/take.wav is append-only (chattr +a), so the render does not write over it.", true, "take.wav"},
        {"a removed current folder", false,
            [](const fs::path& at, std::vector<std::string>* arguments, ZephraLaunch* launch) {
                fs::create_directory(at / "gone");
                launch->workingFolder = at / "gone";
                launch->executable = "/bin/sh";
                *arguments = {"-c", "rmdir \"$PWD\" && exec \"$0\" --offline take.wav --seconds 0.2", ZEPHRA_EXECUTABLE};
            },
            2, "zephra: the current folder has been removed, so take.wav cannot be written.", true, nullptr},
        {"a demo program that is a pipe", false,
            [](const fs::path& at, std::vector<std::string>* arguments, ZephraLaunch* launch) {
                copyDemoResources(ZEPHRA_RESOURCES_DIR, (at / "resources").string());
                fs::remove(at / "resources/Programs/Demo.zphd");
                mkfifo((at / "resources/Programs/Demo.zphd").c_str(), 0644);
                launch->environment = {"ZEPHRA_RESOURCES=" + (at / "resources").string()};
                *arguments = {"--offline", "take.wav", "--seconds", "0.2"};
            },
            2, "zephra: the demo program {}/resources/Programs/Demo.zphd is a named pipe, not a file.", true, nullptr},
        {"a state folder the user may not write", false,
            [](const fs::path& at, std::vector<std::string>* arguments, ZephraLaunch* launch) {
                fs::create_directory(at / "state");
                fs::permissions(at / "state", fs::perms(0555));
                std::ofstream(at / "notes.mid") << "notes, not MIDI";
                if (geteuid() == 0) {
                    giveToOtherUser(at);
                    launch->user = kOtherUser;
                }
                launch->environment = {"XDG_STATE_HOME=" + (at / "state").string()};
                *arguments = {"--midi", "notes.mid", "--offline", "take.wav"};
            },
            2,
            "zephra: the log file {}/state/zephra/zephra.log cannot be made (permission denied), so what the instrument and "
            "the audio and MIDI libraries report goes to standard error.",
            false, nullptr},
        {"a closed standard output", false,
            [](const fs::path&, std::vector<std::string>* arguments, ZephraLaunch* launch) {
                launch->standardOutputClosed = true;
                *arguments = {"--offline", "take.wav", "--seconds", "0.2"};
            },
            1, "zephra: what the program had to say could not be written to standard output (it is closed).", true,
            nullptr},
        // `zephra ... | head`: the render is whole, the output's failure told.
        {"a pipe nobody reads as standard output", false,
            [](const fs::path&, std::vector<std::string>* arguments, ZephraLaunch* launch) {
                int ends[2];
                if (pipe2(ends, O_CLOEXEC) == 0) {
                    close(ends[0]);
                    launch->standardOutput = ends[1];
                }
                *arguments = {"--offline", "take.wav", "--seconds", "0.2"};
            },
            1, "zephra: what the program had to say could not be written to standard output (broken pipe).", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && geteuid() != 0)
            continue; // another user's file and file attributes need root
        ZephraProcessFolder home;
        fs::permissions(home.path, fs::perms(0755));
        std::vector<std::string> arguments;
        ZephraLaunch launch;
        c.make(home.path, &arguments, &launch);
        const std::string before = c.kept ? contentsOf(home.path / c.kept) : std::string();
        const ZephraRun run = runZephra(home, arguments, 120s, launch);
        if (launch.standardOutput >= 0)
            close(launch.standardOutput);
        if (c.kept)
            setAttributeFlags(home.path / c.kept, 0);
        std::string said = c.said;
        for (size_t at; (at = said.find("{}")) != std::string::npos;)
            said.replace(at, 2, home.path.string());
        EXPECT_EQ(run.status, c.status) << run.output << run.errors;
        EXPECT_NE(run.errors.find(said + "\n"), std::string::npos) << run.errors;
        EXPECT_EQ(sentencesOutOfForm(run.errors), "");
        EXPECT_EQ(run.errors.find("usage: zephra"), std::string::npos) << run.errors;
        EXPECT_EQ(run.errors.find("Realexception"), std::string::npos) << "no log file, no debug lines: " << run.errors;
        if (c.outputEmpty) {
            EXPECT_EQ(run.output, "");
        }
        if (c.kept) {
            EXPECT_EQ(contentsOf(home.path / c.kept), before);
        }
        std::error_code ignored;
        fs::permissions(home.path / "state", fs::perms(0755), ignored);
        EXPECT_EQ(causesTemporaryFilesUnder(home.path), std::vector<std::string>());
    }
}

// A sound bank whose name is not UTF-8: the log names it by its bytes, as
// standard error does, so that the name it gives is the file's.
TEST(ZephraCausesTest, ANameThatIsNotUTF8IsLoggedByItsBytes)
{
    KTScopedAutoreleasePool pool;
    ZephraProcessFolder home;
    copyDemoResources(ZEPHRA_RESOURCES_DIR, (home.path / "resources").string());
    const fs::path bank = home.path / "resources/Soundbanks/caf\xE9.zephra";
    std::ofstream(bank) << "a list of phrases, not a sound bank";
    const ZephraRun run = runZephra(home, {"--offline", "take.wav", "--seconds", "0.2"}, 120s,
        ZephraLaunch{{}, {"ZEPHRA_RESOURCES=" + (home.path / "resources").string()}});
    EXPECT_NE(run.errors.find("zephra: the sound bank " + bank.string() + " cannot be opened: "), std::string::npos)
        << run.errors;
    const std::string log = contentsOf(home.path / ".local/state/zephra/zephra.log");
    EXPECT_NE(log.find("Soundbank " + bank.string() + " cannot be opened: "), std::string::npos) << log;
    EXPECT_EQ(log.find("\xEF\xBF\xBD"), std::string::npos) << "no replacement character: " << log;
}

// A program whose title holds a NUL or another control character: the title
// is said whole, each such character as an escape.
TEST(ZephraCausesTest, AProgramsTitleIsSaidWhole)
{
    KTScopedAutoreleasePool pool;
    ZephraProcessFolder home;
    KTRef<OVProgram> program = KTRef<OVProgram>::adopt(KTNewObject<OVProgram>());
    program->setTitle(KTStringForSystemText(std::string_view("Strings\0Pad\x1b[2J", 15)));
    KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
    KTData* bytes = archiver->getDataForRootObject(program.get());
    std::ofstream(home.path / "titled.zphd", std::ios::binary)
        .write(static_cast<const char*>(bytes->getBytes()), std::streamsize(bytes->getLength()));
    const ZephraRun run = runZephra(home, {"titled.zphd", "--offline", "take.wav", "--seconds", "0.1"}, 120s);
    EXPECT_EQ(run.output.rfind("Program \"Strings\\0Pad\\x1b[2J\" with 0 mapped keys.\n", 0), 0u) << run.output << run.errors;
}
