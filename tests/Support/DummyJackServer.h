// A JACK server of one test alone, with the dummy driver (no sound hardware):
// started in the constructor under a server name of this process, stopped in
// the destructor. Clients of the process reach it through the environment the
// constructor sets (JACK_DEFAULT_SERVER), and never start a server of their own.
//
//     DummyJackServer server({"-C", "0", "-P", "2"});   // plays only
//     if (!server.isStarted()) GTEST_SKIP() << "no jackd here";
#pragma once

#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

class DummyJackServer {
public:
    // The dummy driver's own options follow "-d dummy -r 48000 -p 256".
    explicit DummyJackServer(const std::vector<std::string>& driverOptions = {})
    {
        // A name of each server's own: a server started right after another
        // never meets what the earlier one left behind.
        static int started = 0;
        _name = "zephra-test-" + std::to_string(getpid()) + "-" + std::to_string(++started);
        setenv("JACK_DEFAULT_SERVER", _name.c_str(), 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        std::vector<std::string> words = {"jackd", "--no-realtime", "-n", _name, "-d", "dummy", "-r", "48000", "-p", "256"};
        words.insert(words.end(), driverOptions.begin(), driverOptions.end());
        std::vector<char*> arguments;
        for (std::string& word : words)
            arguments.push_back(word.data());
        arguments.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&_pid, "jackd", &actions, nullptr, arguments.data(), environ) != 0)
            _pid = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~DummyJackServer()
    {
        if (_pid > 0) {
            kill(_pid, SIGTERM);
            int status = 0;
            waitpid(_pid, &status, 0);
        }
        unsetenv("JACK_DEFAULT_SERVER");
        unsetenv("JACK_NO_START_SERVER");
        unsetenv("JACK_NO_AUDIO_RESERVATION");
    }
    DummyJackServer(const DummyJackServer&) = delete;
    DummyJackServer& operator=(const DummyJackServer&) = delete;
    bool isStarted() const { return _pid > 0; }

private:
    std::string _name;
    pid_t _pid = 0;
};
