// Clients of one process opened through Platform::openJackClient while other
// programs' clients come and go: the server runs every one of them, since a
// client that libjack left holding the futex of a gone client (through which
// the server could never wake it) is opened again before it is handed out.
#include "Platform/System/PlatformJackServer.h"
#include "Support/DummyJackServer.h"
#include "Support/KTSanitizers.h"
#include "Support/WaitUntil.h"

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <atomic>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

struct WakeUpCase {
    const char* maps;
    const char* server;
    const char* client;
    bool isMapped;
};

const char* const kOtherClients
    = "7f4ce5188000-7f4ce5189000 rw-s 00000000 00:1f 81778                      /dev/shm/jack_sem.0_studio_TwoA\n"
      "7f4ce518c000-7f4ce518d000 rw-s 00000000 00:1f 81773                      /dev/shm/jack_sem.0_studio_freewheel\n"
      "7f4ce518d000-7f4ce518e000 rw-s 00000000 00:1f 81771                      /dev/shm/jack_sem.0_studio_system\n";

std::string withLine(const char* path)
{
    return std::string(kOtherClients) + "7f4ce518b000-7f4ce518c000 rw-s 00000000 00:1f 81775                      "
        + path + "\n";
}

// A busy machine on one processor, for as long as it lives: the calling
// thread (and the threads it starts, libjack's among them) runs there, beside
// two programs that only compute and a loop that opens clients of another
// program's over and over (jack_lsp, as a patch bay or a session script
// does).
class BusyProcessor {
public:
    BusyProcessor()
    {
        pthread_getaffinity_np(pthread_self(), sizeof _before, &_before);
        int processor = 0;
        while (processor < CPU_SETSIZE && !CPU_ISSET(processor, &_before))
            ++processor;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(processor, &one);
        pthread_setaffinity_np(pthread_self(), sizeof one, &one);
        _processor = one;
    }
    // Starts the loops, on the server of the environment.
    void startLoops()
    {
        const char* loops[] = {"while :; do jack_lsp >/dev/null 2>&1; done", "while :; do jack_lsp >/dev/null 2>&1; done", "while :; do :; done"};
        // Each loop is a process group of its own, so that its end takes
        // along the jack_lsp it runs (one libjack left waiting for good
        // included).
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        for (const char* loop : loops) {
            const char* arguments[] = {"sh", "-c", loop, nullptr};
            pid_t pid = -1;
            if (posix_spawnp(&pid, "sh", nullptr, &attributes, const_cast<char**>(arguments), environ) == 0) {
                sched_setaffinity(pid, sizeof _processor, &_processor);
                _pids.push_back(pid);
            }
        }
        posix_spawnattr_destroy(&attributes);
    }
    ~BusyProcessor()
    {
        for (pid_t pid : _pids) {
            kill(-pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        pthread_setaffinity_np(pthread_self(), sizeof _before, &_before);
    }
    BusyProcessor(const BusyProcessor&) = delete;
    BusyProcessor& operator=(const BusyProcessor&) = delete;
    bool isBusy() const { return _pids.size() == 3; }

private:
    cpu_set_t _before;
    cpu_set_t _processor;
    std::vector<pid_t> _pids;
};

int countCycle(jack_nframes_t, void* cycles)
{
    static_cast<std::atomic<int>*>(cycles)->fetch_add(1);
    return 0;
}

} // namespace

TEST(JackServer, AClientIsTakenForWakeableOnlyWhenItsOwnFutexIsMapped)
{
    const WakeUpCase cases[] = {
        // The others' futexes only, and the client's own beside them.
        {"", "studio", "Zephra MIDI", false},
        {"/dev/shm/jack_sem.0_studio_Zephra MIDI", "studio", "Zephra MIDI", true},
        // The gone client's futex in its place, deleted with it, and none of
        // its own: the server never wakes it.
        {"/dev/shm/jack_sem.0_studio_lsp (deleted)", "studio", "Zephra MIDI", false},
        // Its own futex of an earlier opening, deleted when it closed.
        {"/dev/shm/jack_sem.0_studio_Zephra MIDI (deleted)", "studio", "Zephra MIDI", false},
        // A client of that name on another server, or of a longer name.
        {"/dev/shm/jack_sem.0_live_Zephra MIDI", "studio", "Zephra MIDI", false},
        {"/dev/shm/jack_sem.0_studio_Zephra MIDI-01", "studio", "Zephra MIDI", false},
        {"/dev/shm/jack_sem.0_studio_Zephra MIDI-01", "studio", "Zephra MIDI-01", true},
        // Another user's.
        {"/dev/shm/jack_sem.1000_studio_Zephra MIDI", "studio", "Zephra MIDI", false},
        // A server shared between users names it without the user.
        {"/dev/shm/jack_sem.studio_Zephra MIDI", "studio", "Zephra MIDI", true},
        // Slashes in a name are written as underscores.
        {"/dev/shm/jack_sem.0_studio_Keys_Left", "studio", "Keys/Left", true},
    };
    for (const WakeUpCase& c : cases) {
        const std::string maps = *c.maps ? withLine(c.maps) : std::string(kOtherClients);
        EXPECT_EQ(Platform::isJackClientWakeUpMapped(maps, 0, c.server, c.client), c.isMapped)
            << c.client << " on " << c.server << " in\n" << maps;
    }
    // A libjack that wakes its clients otherwise maps no such futex: nothing
    // is to be told from the maps then.
    EXPECT_TRUE(Platform::isJackClientWakeUpMapped(
        "55d0c0a00000-55d0c0a21000 rw-p 00000000 00:00 0                          [heap]\n", 0, "studio", "Zephra MIDI"));
}

TEST(JackServer, EverySecondClientOfAProcessOpenedWhileOtherClientsComeAndGoIsRun)
{
#if defined(KT_TEST_THREAD_SANITIZER)
    // The test makes other clients close while the first client opens, the
    // very moment libjack's notification thread reads the client's place
    // before the opening thread has mapped it: ThreadSanitizer reports that
    // race of libjack's own (both sides in libjack). The other builds run it.
    GTEST_SKIP() << "it provokes a race inside libjack, which ThreadSanitizer reports";
#endif
    // The server runs on the busy processor too.
    BusyProcessor busy;
    DummyJackServer server;
    if (!server.isStarted())
        GTEST_SKIP() << server.getWhyNotStarted();
    busy.startLoops();
    ASSERT_TRUE(busy.isBusy());
    // The first client of a process opens while the other clients come and
    // go; the second is given the places they leave.
    for (int round = 0; round < 60; ++round) {
        std::atomic<int> firstCycles{0};
        std::atomic<int> secondCycles{0};
        jack_client_t* first = Platform::openJackClient("zephra-test-first");
        ASSERT_NE(first, nullptr) << "round " << round << ":\n" << server.getOutput();
        jack_set_process_callback(first, &countCycle, &firstCycles);
        ASSERT_EQ(jack_activate(first), 0);
        jack_client_t* second = Platform::openJackClient("zephra-test-second");
        ASSERT_NE(second, nullptr) << "round " << round << ":\n" << server.getOutput();
        jack_set_process_callback(second, &countCycle, &secondCycles);
        ASSERT_EQ(jack_activate(second), 0);
        // Any client the server runs has its first cycle within periods; one
        // it cannot wake never has it.
        const bool isRun = waitUntil([&] { return secondCycles.load() > 0; }, std::chrono::seconds(5));
        const bool isFirstRun = firstCycles.load() > 0;
        jack_client_close(second);
        jack_client_close(first);
        ASSERT_TRUE(isRun) << "round " << round << ": the second client never ran (the first "
                           << (isFirstRun ? "did" : "did not either") << ")";
    }
}
