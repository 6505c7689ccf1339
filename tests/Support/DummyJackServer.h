// A JACK server of one test alone, with the dummy driver (no sound hardware):
// started in the constructor under a server name of this process, which
// returns once the server listens for clients; stopped in the destructor, or
// when the thread that started it ends. Clients of the process reach it
// through the environment the constructor sets (JACK_DEFAULT_SERVER), and
// never start a server of their own; the constructor and the destructor
// change the environment only once no client of an earlier test is still
// being opened on a thread its owner left.
//
//     DummyJackServer server({"-C", "0", "-P", "2"});   // plays only
//     if (!server.isStarted()) GTEST_SKIP() << "no jackd here";
//
// isStarted() is true once the server answers a client; a server that could
// not be started says why in jackd's own words (getWhyNotStarted), which is
// what a test that skips tells:
//
//     if (!server.isStarted()) GTEST_SKIP() << server.getWhyNotStarted();
//
// What jackd writes goes to a file of the server's (getOutput).
//
// libjack has places for eight servers on a machine, and a jackd started
// while all are taken ends at once ("Too many servers already active"). The
// test processes of a user that run at once share six of them: a server waits
// for one of the six to be free, and holds it while it lives; the second
// server of a process that holds one takes one of the other two instead of
// waiting. Servers of other programs may hold the rest: a jackd that finds no
// place is started again until one is free, for two minutes at most.
#pragma once

#include "Platform/System/PlatformJackCaller.h"
#include "Platform/System/PlatformJackServer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <jack/jack.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// One of the places for test servers, each a byte of a lock file of the
// user's, locked by this holder while it lives. The lock goes with the open
// file, so a process that ends, however it ends, gives its place up.
//
// A holder waits for a place only while its process holds none: a test with
// two servers that waited for its second while holding its first could wait
// for good on another such test waiting for it. One that does not wait has no
// place (hasPlace() false); its server then takes one of libjack's places the
// test processes leave to others, or waits for one as for another program's.
class DummyJackServerPlace {
public:
    explicit DummyJackServerPlace(const std::string& path = "/tmp/zephra-test-jack-" + std::to_string(getuid()))
    {
        _file = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (_file < 0)
            return;
        {
            std::lock_guard<std::mutex> guard(heldMutex());
            for (int place = 0; place < kPlaces; ++place)
                if (lock(place, F_OFD_SETLK)) {
                    ++heldHere();
                    return;
                }
            if (heldHere() > 0)
                return;
        }
        // All are taken, none by this process: this waits for one of them.
        if (lock(int(getpid() % kPlaces), F_OFD_SETLKW)) {
            std::lock_guard<std::mutex> guard(heldMutex());
            ++heldHere();
        }
    }
    ~DummyJackServerPlace()
    {
        if (_file < 0)
            return;
        ::close(_file);
        if (_place >= 0) {
            std::lock_guard<std::mutex> guard(heldMutex());
            --heldHere();
        }
    }
    DummyJackServerPlace(const DummyJackServerPlace&) = delete;
    DummyJackServerPlace& operator=(const DummyJackServerPlace&) = delete;

    bool hasPlace() const { return _place >= 0; }

    static constexpr int kPlaces = 6;

private:
    bool lock(int place, int command)
    {
        struct flock range = {};
        range.l_type = F_WRLCK;
        range.l_whence = SEEK_SET;
        range.l_start = place;
        range.l_len = 1;
        while (fcntl(_file, command, &range) != 0)
            if (errno != EINTR)
                return false;
        _place = place;
        return true;
    }
    // How many places this process's holders have, shared by its threads.
    static std::mutex& heldMutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static int& heldHere()
    {
        static int held = 0;
        return held;
    }
    int _file = -1;
    int _place = -1;
};

// libjack's registry of the servers on the machine, in shared memory: a
// header of six 32-bit words (the fifth its length) and eight places, each a
// process id and the server's name. Open while this holds the registry's
// own lock (libjack's semaphore), which servers take for a moment as they
// start and end; one held longer is left to its holder (isOpen() false).
class JackServerRegistry {
public:
    static constexpr size_t kPlaces = 8;
    JackServerRegistry()
    {
        constexpr uint32_t kMagic = 0x4a41434b; // "KCAJ"
        _file = ::open("/dev/shm/jack-shm-registry", O_RDWR | O_CLOEXEC);
        uint32_t header[6] = {};
        if (_file < 0 || pread(_file, header, sizeof header, 0) != ssize_t(sizeof header) || header[0] != kMagic
            || header[4] <= kPlacesAt || (header[4] - kPlacesAt) / kPlaces < sizeof(pid_t) + 1)
            return;
        _placeLength = (header[4] - kPlacesAt) / kPlaces;
        _lock = semget(0x282929, 1, 0);
        struct sembuf take = {0, -1, SEM_UNDO};
        const struct timespec patience = {5, 0};
        int taken = -1;
        while (_lock >= 0 && (taken = semtimedop(_lock, &take, 1, &patience)) != 0 && errno == EINTR) {
        }
        _isLocked = taken == 0;
    }
    ~JackServerRegistry()
    {
        if (_isLocked) {
            struct sembuf give = {0, 1, SEM_UNDO};
            semop(_lock, &give, 1);
        }
        if (_file >= 0)
            ::close(_file);
    }
    JackServerRegistry(const JackServerRegistry&) = delete;
    JackServerRegistry& operator=(const JackServerRegistry&) = delete;
    bool isOpen() const { return _isLocked; }
    // The process of the server in a place; 0 for a free one.
    pid_t getPid(size_t place) const
    {
        pid_t pid = 0;
        return _isLocked && pread(_file, &pid, sizeof pid, at(place)) == ssize_t(sizeof pid) ? pid : 0;
    }
    // Fills a place (pid 0 and no name free it); true when written.
    bool setPlace(size_t place, pid_t pid, const std::string& name)
    {
        std::vector<char> entry(_placeLength, 0);
        std::memcpy(entry.data(), &pid, sizeof pid);
        std::memcpy(entry.data() + sizeof pid, name.data(), std::min(name.size(), _placeLength - sizeof pid - 1));
        return _isLocked && pwrite(_file, entry.data(), entry.size(), at(place)) == ssize_t(entry.size());
    }

private:
    static constexpr size_t kPlacesAt = 24;
    off_t at(size_t place) const { return off_t(kPlacesAt + place * _placeLength); }
    int _file = -1;
    int _lock = -1;
    bool _isLocked = false;
    size_t _placeLength = 0;
};

class DummyJackServer {
public:
    // The dummy driver's own options follow "-d dummy -r 48000 -p 256".
    explicit DummyJackServer(const std::vector<std::string>& driverOptions = {})
    {
        // A name of each server's own: a server started right after another
        // never meets what the earlier one left behind.
        static int started = 0;
        _name = "zephra-test-" + std::to_string(getpid()) + "-" + std::to_string(++started);
        waitForClientsBeingOpened();
        setenv("JACK_DEFAULT_SERVER", _name.c_str(), 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        _outputPath = "/tmp/" + _name + ".log";
        _driverOptions = driverOptions;
        start();
    }
    ~DummyJackServer()
    {
        stop();
        unlink(_outputPath.c_str());
        waitForClientsBeingOpened();
        unsetenv("JACK_DEFAULT_SERVER");
        unsetenv("JACK_NO_START_SERVER");
        unsetenv("JACK_NO_AUDIO_RESERVATION");
    }
    DummyJackServer(const DummyJackServer&) = delete;
    DummyJackServer& operator=(const DummyJackServer&) = delete;
    // Stops the server and starts it again under the same name, as a user
    // who restarts it does, with the driver options given (those it had
    // when nil); true once the new one answers.
    bool startAgain(const std::vector<std::string>* driverOptions = nullptr)
    {
        stop();
        if (driverOptions)
            _driverOptions = *driverOptions;
        start();
        return isStarted();
    }
    // Whether the server runs and has answered a client.
    bool isStarted() const { return _answers; }
    // Why the server is not there, in jackd's words when it ran.
    std::string getWhyNotStarted()
    {
        if (_pid <= 0)
            return "no JACK server (jackd) can be started here";
        return "the JACK server did not start here:\n" + getOutput();
    }
    pid_t getPid() const { return _pid; }
    // Stops the server as a user does (SIGTERM) and waits until it has ended:
    // what it wrote is complete then.
    void stop()
    {
        if (_pid > 0 && !hasExited()) {
            kill(_pid, SIGTERM);
            if (waitpid(_pid, &_status, 0) == _pid)
                _exited = true;
        }
    }
    // How much the server has written so far, to look at what it writes later.
    size_t getOutputSize()
    {
        struct stat file;
        return stat(_outputPath.c_str(), &file) == 0 ? size_t(file.st_size) : 0;
    }
    // The lines of the server's output that tell of clients it had to clean
    // up after, because their process ended with them open: a socket that
    // broke, a notification that failed, a deactivation or removal it forced,
    // and, from `from` on (where the clients' process had ended), any line
    // about a client whose name begins with `clients` (a cycle it did not
    // finish). A loaded machine makes the dummy server report late cycles of
    // live clients too; only the last kind names a client that is gone.
    // A notification whose answer the server could not read because its read
    // was interrupted is no clean-up: Linux interrupts a socket read that has
    // a time limit when the process is stopped and continued (SIGSTOP,
    // SIGCONT), as tests of a stalled server do, whatever the client did.
    // Nor is a failed notification of the clients already there (notification
    // 0), which the server sends a client as it opens and after which it
    // refuses that client: the client went, or answered too late, while it
    // was being opened, as this server's probe does on a loaded machine,
    // never a client that had run. Complete once the server has stopped.
    std::string getCleanUpLines(size_t from, const std::string& clients)
    {
        std::istringstream output(getOutput());
        std::vector<std::pair<std::string, bool>> all; // each line, and whether it lies from `from` on
        size_t at = 0;
        for (std::string line; std::getline(output, line); at += line.size() + 1)
            all.emplace_back(line, at >= from);
        auto says = [&all](size_t index, const char* part) {
            return index < all.size() && all[index].first.find(part) != std::string::npos;
        };
        std::string lines;
        for (size_t i = 0; i < all.size(); ++i) {
            if (says(i, "err = Interrupted system call")) {
                // The read, then what the server makes of it.
                while (says(i + 1, "Could not read notification result") || says(i + 1, "ClientNotify fails")) {
                    const bool last = says(i + 1, "ClientNotify fails");
                    ++i;
                    if (last)
                        break;
                }
                continue;
            }
            // The server telling a client as it opens of the clients already
            // there, and refusing it because it did not answer: whatever the
            // socket said first (a broken pipe, a read that timed out), the
            // client refused is the new one, never one that had run.
            auto refusesNewClient = [&](size_t index) {
                return says(index, "ClientNotify fails") && says(index, " notification = 0 ")
                    && says(index + 1, "NotifyAddClient new_client fails");
            };
            if (refusesNewClient(i) || (says(i, "Broken pipe") && refusesNewClient(i + 1))) {
                i += refusesNewClient(i) ? 1 : 2;
                continue;
            }
            const auto& [line, afterEnd] = all[i];
            bool reaped = afterEnd && line.find(clients) != std::string::npos;
            for (const char* sign : {"Broken pipe", "ClientNotify fails", "ClientDeactivate", "ClientKill"})
                reaped = reaped || line.find(sign) != std::string::npos;
            if (reaped)
                lines += line + "\n";
        }
        return lines;
    }
    // Whether jackd has ended, without waiting.
    bool hasExited()
    {
        if (_pid > 0 && !_exited && waitpid(_pid, &_status, WNOHANG) == _pid)
            _exited = true;
        return _exited;
    }
    // What jackd has written so far, and how it ended if it has.
    std::string getOutput()
    {
        std::ifstream in(_outputPath);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // jackd's usage text holds a NUL where it names a bad option.
        std::replace(text.begin(), text.end(), '\0', '?');
        if (hasExited())
            text += WIFEXITED(_status) ? "(jackd exited with status " + std::to_string(WEXITSTATUS(_status)) + ")"
                                       : "(jackd ended by signal " + std::to_string(WTERMSIG(_status)) + ")";
        return text;
    }

private:
    // libjack reads the environment as it opens a client, and a client of an
    // earlier test may still be being opened on a thread its owner left (the
    // program's MIDI client, on a server that had stopped answering): the
    // environment changes only once no such thread is left. Its server has
    // been stopped or runs again by now, so the call ends soon.
    static void waitForClientsBeingOpened() { Platform::waitForJackCallersLeftRunning(std::chrono::minutes(1)); }
    // Starts jackd, waiting for a place while other programs' servers hold
    // them all, and then until it answers.
    void start()
    {
        _pid = 0;
        _exited = false;
        _answers = false;
        const auto placeFree = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (launch(_driverOptions) && hasExited() && isWithoutPlace() && std::chrono::steady_clock::now() < placeFree) {
            // A place of a server whose process has ended is free; nothing
            // tells when a live one ends: jackd is asked again a moment
            // after, as a user would.
            if (!freePlacesOfEndedServers())
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            _pid = 0;
            _exited = false;
        }
        _answers = _pid > 0 && waitUntilAnswering();
    }
    // Runs jackd (false when it cannot be run) and waits until it listens
    // for clients or has ended.
    bool launch(const std::vector<std::string>& driverOptions)
    {
        std::vector<std::string> words = {"jackd", "--no-realtime", "-n", _name, "-d", "dummy", "-r", "48000", "-p", "256"};
        words.insert(words.end(), driverOptions.begin(), driverOptions.end());
        std::vector<char*> arguments;
        for (std::string& word : words)
            arguments.push_back(word.data());
        arguments.push_back(nullptr);
        const int output = open(_outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
        if (output < 0)
            return false;
        // The server ends with the thread that starts it, even when the test
        // process crashes: a server left running would hold one of the few
        // places libjack has for servers, and later tests could start none.
        // A jackd that cannot be run at all writes its errno to the pipe,
        // which closes unwritten once jackd runs.
        int failure[2];
        if (pipe2(failure, O_CLOEXEC) != 0) {
            close(output);
            return false;
        }
        const pid_t parent = getpid();
        const pid_t child = fork();
        if (child == 0) {
            // Only async-signal-safe calls until jackd runs.
            if (prctl(PR_SET_PDEATHSIG, SIGTERM) == 0 && getppid() == parent && dup2(output, 1) >= 0 && dup2(output, 2) >= 0)
                execvp("jackd", arguments.data());
            const int error = errno;
            [[maybe_unused]] const ssize_t written = write(failure[1], &error, sizeof error);
            _exit(127);
        }
        close(output);
        close(failure[1]);
        int error = 0;
        ssize_t got;
        while ((got = read(failure[0], &error, sizeof error)) < 0 && errno == EINTR) {
        }
        close(failure[0]);
        if (child > 0 && got > 0) {
            waitpid(child, nullptr, 0);
            return false;
        }
        _pid = child > 0 ? child : 0;
        if (_pid <= 0)
            return false;
        waitUntilListening();
        return true;
    }
    // libjack gives a server's place in its registry back when the server
    // ends as it should; a jackd that was killed, or ended in a way that
    // skipped that, keeps its place for good, and a new server takes over
    // only a place of its own name. The places of servers whose process is
    // gone are cleared here; true when one was.
    static bool freePlacesOfEndedServers()
    {
        JackServerRegistry registry;
        bool freed = false;
        for (size_t place = 0; registry.isOpen() && place < JackServerRegistry::kPlaces; ++place) {
            const pid_t pid = registry.getPid(place);
            if (pid > 0 && kill(pid, 0) != 0 && errno == ESRCH)
                freed = registry.setPlace(place, 0, "") || freed;
        }
        return freed;
    }
    // Whether jackd ended because every place for a server was taken.
    bool isWithoutPlace()
    {
        return getOutput().find("Too many servers already active") != std::string::npos;
    }
    // Waits until a client of the test's can open on the server, as the
    // program's will (a fresh server takes clients a moment after it listens,
    // longer on a loaded machine); false when jackd ended first or never answers.
    // While the program under test still holds a client of a server that went
    // away, no client may open in the process (libjack would free that one):
    // the server listening is all there is to wait for then.
    bool waitUntilAnswering()
    {
        if (Platform::isJackClientOfGoneServerOpen())
            return !hasExited();
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!hasExited() && std::chrono::steady_clock::now() < until) {
            if (jack_client_t* probe = jack_client_open("zephra-test-probe", JackNoStartServer, nullptr)) {
                jack_client_close(probe);
                return !hasExited();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // Waits until the server listens for clients, or has ended. Before it
    // listens, jackd sets up libjack's metadata files, which every client
    // opens as well: a client that opened them while the server still made
    // them could crash on them (SIGBUS in libdb).
    void waitUntilListening()
    {
        if (_pid <= 0)
            return;
        const std::string socket = "/dev/shm/jack_" + _name + "_" + std::to_string(getuid()) + "_0";
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        struct stat found;
        while (stat(socket.c_str(), &found) != 0 && !hasExited() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    DummyJackServerPlace _place;
    std::string _name;
    std::string _outputPath;
    std::vector<std::string> _driverOptions;
    pid_t _pid = 0;
    bool _exited = false;
    bool _answers = false;
    int _status = 0;
};
