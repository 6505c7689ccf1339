// The user's own files and places as `zephra` finds them: a read-only take, a
// named pipe, a link to a device, a read-only folder, a stop before the render
// began, a terminal's hang-up ignored under nohup. Nothing the user has is
// replaced unless the new file is whole and the user may write there; what
// stands in the way gets one sentence.
#include "ZephraProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// A WAVE file of the user's: 16-bit stereo, a second of a pattern.
std::string userTakeBytes()
{
    const uint32_t frames = 44100, data = frames * 4;
    auto word = [](uint32_t value, int width) {
        std::string bytes;
        for (int i = 0; i < width; ++i)
            bytes += char((value >> (8 * i)) & 0xFF);
        return bytes;
    };
    std::string bytes = "RIFF" + word(36 + data, 4) + "WAVEfmt " + word(16, 4) + word(1, 2) + word(2, 2) + word(44100, 4)
        + word(44100 * 4, 4) + word(4, 2) + word(16, 2) + "data" + word(data, 4);
    for (uint32_t i = 0; i < data; ++i)
        bytes += char(i * 7);
    return bytes;
}

void writeUserTake(const fs::path& path, fs::perms permissions = fs::perms(0644))
{
    std::ofstream(path, std::ios::binary) << userTakeBytes();
    fs::permissions(path, permissions);
}

// What stands at a path, read without opening it: its kind and permission
// bits, and for a regular file its length and a hash of its bytes. A pipe or a device is never opened.
std::string userEntryState(const fs::path& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return "nothing";
    std::string state = std::to_string(st.st_mode) + ":" + std::to_string(st.st_rdev);
    if (S_ISREG(st.st_mode)) {
        std::ifstream in(path, std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(in), {});
        state += ":" + std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>()(bytes));
    }
    return state;
}

std::vector<std::string> temporaryFilesUnder(const fs::path& folder)
{
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied))
        if (entry.path().filename().string().rfind(".zsave-", 0) == 0)
            left.push_back(entry.path().string());
    return left;
}

bool bindUserSocket(const fs::path& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.string().size() >= sizeof address.sun_path)
        return false;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    const int socketFile = socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound = socketFile >= 0 && bind(socketFile, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (socketFile >= 0)
        close(socketFile);
    return bound;
}

} // namespace

TEST(ZephraUserFilesTest, ARenderNeverReplacesWhatTheUserMayNotWriteOrWhatIsNoFile)
{
    struct Case {
        const char* what;
        const char* output;  // given after --offline
        const char* watched; // what must stay as it was
        std::function<bool(const fs::path&)> make; // false: cannot be made by this user
        const char* said;
    };
    auto readOnlyTake = [](const fs::path& folder) { return writeUserTake(folder / "take.wav", fs::perms(0444)), true; };
    auto pipe = [](const fs::path& folder) { return mkfifo((folder / "pipe.wav").c_str(), 0644) == 0; };
    const std::vector<Case> cases = {
        {"a read-only take", "take.wav", "take.wav", readOnlyTake, "take.wav is read-only, so the render does not write over it."},
        {"a link to a read-only take", "link.wav", "take.wav",
            [&](const fs::path& folder) { return readOnlyTake(folder) && symlink("take.wav", (folder / "link.wav").c_str()) == 0; },
            "link.wav is read-only, so the render does not write over it."},
        {"a named pipe", "pipe.wav", "pipe.wav", pipe, "pipe.wav is a named pipe, not a file, so the render does not write over it."},
        {"a link to a named pipe", "to-pipe.wav", "pipe.wav",
            [&](const fs::path& folder) { return pipe(folder) && symlink("pipe.wav", (folder / "to-pipe.wav").c_str()) == 0; },
            "to-pipe.wav is a link to a named pipe"},
        {"a socket", "socket.wav", "socket.wav", [](const fs::path& folder) { return bindUserSocket(folder / "socket.wav"); },
            "socket.wav is a socket, not a file"},
        // A device node of the test's own, never the machine's /dev/null.
        {"a link to a device", "to-device.wav", "device",
            [](const fs::path& folder) {
                return mknod((folder / "device").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0
                    && symlink("device", (folder / "to-device.wav").c_str()) == 0;
            },
            "to-device.wav is a link to a device"},
        {"a read-only folder", "locked/take.wav", "locked",
            [](const fs::path& folder) {
                fs::create_directory(folder / "locked");
                fs::permissions(folder / "locked", fs::perms(0555));
                return true;
            },
            "which is read-only, so the render cannot be written."},
        {"an extension alone", ".wav", ".wav", [](const fs::path&) { return true; }, ".wav names no file, only an extension"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZephraProcessFolder folder;
        if (!c.make(folder.path))
            continue; // a device node needs a right the user running the tests may not have
        const std::string before = userEntryState(folder.path / c.watched);
        const ZephraRun run = runZephra(folder, {"--headless", "--offline", c.output, "--seconds", "1"}, 60s);
        EXPECT_EQ(run.status, 2) << run.output << run.errors;
        EXPECT_NE(run.errors.find(c.said), std::string::npos) << run.errors;
        EXPECT_EQ(sentencesOutOfForm(run.errors), "");
        EXPECT_EQ(run.output, "") << "refused before anything is loaded";
        EXPECT_EQ(userEntryState(folder.path / c.watched), before);
        fs::permissions(folder.path, fs::perms::owner_all, fs::perm_options::add);
        if (fs::exists(folder.path / "locked"))
            fs::permissions(folder.path / "locked", fs::perms(0755));
        EXPECT_EQ(temporaryFilesUnder(folder.path), std::vector<std::string>());
    }
}

namespace {

// `zephra` whose standard output is a pipe the test fills before the start:
// the program's first flush of its output, just after it has said which
// program it plays and before it renders, waits until the test reads. The
// signals it handles are in place by then.
class HeldZephra {
public:
    HeldZephra(const fs::path& home, const std::vector<std::string>& arguments, bool hangUpIgnored)
    {
        int output[2];
        if (pipe2(output, O_CLOEXEC) != 0)
            return;
        _output = output[0];
        fcntl(output[1], F_SETFL, O_NONBLOCK);
        const std::string filler(4096, '#');
        while (::write(output[1], filler.data(), filler.size()) > 0) {
        }
        fcntl(output[1], F_SETFL, 0);
        ZephraLaunch launch;
        launch.standardOutput = output[1];
        launch.hangUpIgnored = hangUpIgnored;
        _zephra = std::make_unique<ZephraProcess>(home, arguments, nullptr, launch);
        close(output[1]);
    }
    ~HeldZephra()
    {
        _zephra.reset();
        if (_output >= 0)
            close(_output);
    }
    HeldZephra(const HeldZephra&) = delete;
    HeldZephra& operator=(const HeldZephra&) = delete;

    bool started() const { return _zephra && _zephra->started() && _output >= 0; }
    ZephraProcess& process() { return *_zephra; }

    // Waits until the program's main thread waits to write to its standard
    // output, or ended; true in the first case.
    bool waitUntilHeld(std::chrono::seconds limit)
    {
        const std::string held = std::to_string(SYS_write) + " 0x1 ";
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end && _zephra->isRunning()) {
            std::ifstream call("/proc/" + std::to_string(_zephra->getPid()) + "/syscall");
            std::string line;
            if (std::getline(call, line) && line.rfind(held, 0) == 0)
                return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
    // Reads its output to the end, then waits for it: its exit status, -1 when
    // a signal ended it or it did not end.
    int finish(std::string* said)
    {
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = ::read(_output, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR);)
            if (n > 0)
                text.append(buffer, size_t(n));
        const size_t filled = text.find_first_not_of('#');
        *said = filled == std::string::npos ? std::string() : text.substr(filled);
        return _zephra->waitForExitStatus(60s);
    }

private:
    std::unique_ptr<ZephraProcess> _zephra;
    int _output = -1;
};

} // namespace

// Ctrl-C, SIGTERM or a closed terminal after the program is loaded but before
// the render wrote a frame: the take it was to replace stays as it was, and
// the program says so. Under nohup a hang-up is not a stop.
TEST(ZephraUserFilesTest, AStopBeforeTheRenderBeganLeavesTheTakeAsItWas)
{
    struct {
        int signal;
        bool hangUpIgnored;
        bool takeThere;
        int status;
        const char* said;
    } const cases[] = {
        {SIGINT, false, true, 130, "Stopped before anything was rendered: "},
        {SIGTERM, false, true, 143, "Stopped before anything was rendered: "},
        {SIGHUP, false, true, 129, "Stopped before anything was rendered: "},
        {SIGINT, false, false, 130, "Stopped before anything was rendered: nothing was written to "},
        {SIGHUP, true, true, 0, "Wrote 1.0 seconds to "},
        // Every other signal whose default would end the process.
        {SIGQUIT, false, true, 131, "Stopped before anything was rendered: "},
        {SIGUSR1, false, true, 138, "Stopped before anything was rendered: "},
        {SIGUSR2, false, true, 140, "Stopped before anything was rendered: "},
        {SIGALRM, false, true, 142, "Stopped before anything was rendered: "},
        {SIGPIPE, false, true, 141, "Stopped before anything was rendered: "},
        {SIGXFSZ, false, true, 153, "Stopped before anything was rendered: "},
        {SIGVTALRM, false, true, 154, "Stopped before anything was rendered: "},
        {SIGPROF, false, true, 155, "Stopped before anything was rendered: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.signal) + (c.hangUpIgnored ? " ignored at start" : "")
            + (c.takeThere ? "" : " without a take"));
        ZephraProcessFolder folder;
        if (c.takeThere)
            writeUserTake(folder.path / "take.wav");
        const std::string before = userEntryState(folder.path / "take.wav");
        HeldZephra zephra(folder, {"--headless", "--offline", "take.wav", "--seconds", "1"}, c.hangUpIgnored);
        ASSERT_TRUE(zephra.started());
        const bool held = zephra.waitUntilHeld(120s);
        if (held)
            kill(zephra.process().getPid(), c.signal);
        std::string said;
        const int status = zephra.finish(&said);
        const std::string told = zephra.process().getErrors();
        ASSERT_TRUE(held) << said << told;
        EXPECT_EQ(status, c.status) << said << told;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        if (c.status != 0) {
            EXPECT_EQ(userEntryState(folder.path / "take.wav"), before);
            if (c.takeThere) {
                EXPECT_NE(said.find("take.wav is as it was."), std::string::npos) << said;
            }
        } else {
            EXPECT_NE(userEntryState(folder.path / "take.wav"), before) << "the render went on";
        }
        EXPECT_EQ(temporaryFilesUnder(folder.path), std::vector<std::string>());
    }
}

// A file where the settings' folder belongs: the window says so in one
// sentence naming it and opens with settings in memory, instead of failing
// an assertion and showing the internal-error alert.
TEST(ZephraUserFilesTest, AFileWhereTheSettingsFolderBelongsIsNamedAndTheWindowGoesOn)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        GTEST_SKIP() << "the window needs a display";
    for (const char* inTheWay : {"config", "config/ZephraInstrument"}) {
        SCOPED_TRACE(inTheWay);
        ZephraProcessFolder folder;
        fs::create_directories((folder.path / inTheWay).parent_path());
        std::ofstream(folder.path / inTheWay) << "notes, not settings";
        ZephraProcess zephra(folder, {"--window"}, display);
        ASSERT_TRUE(zephra.started());
        const std::string said = "zephra: ~/" + std::string(inTheWay)
            + " is a file, so the settings cannot be kept: changes last only until the program ends.\n";
        const auto end = std::chrono::steady_clock::now() + 120s;
        while (zephra.isRunning() && zephra.getErrors().find(said) == std::string::npos
            && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(20ms);
        EXPECT_NE(zephra.getErrors().find(said), std::string::npos) << zephra.getErrors();
        EXPECT_TRUE(zephra.isRunning()) << "the window goes on";
        kill(zephra.getPid(), SIGINT);
        int status = 0;
        EXPECT_TRUE(zephra.waitForExit(60s, &status));
        std::ifstream log(folder.path / ".local/state/zephra/zephra.log");
        const std::string logged((std::istreambuf_iterator<char>(log)), {});
        EXPECT_EQ(logged.find("Assertion failed"), std::string::npos) << logged;
        const std::string line = said.substr(std::string("zephra: ").size());
        EXPECT_NE(logged.find(line), std::string::npos) << logged;
        EXPECT_EQ(logged.find(line), logged.rfind(line)) << "said once";
        std::ifstream kept(folder.path / inTheWay);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "notes, not settings");
    }
}
