// A JACK server of one test alone, with the dummy driver (no sound hardware):
// started in the constructor under a server name of this process, stopped in
// the destructor. Clients of the process reach it through the environment the
// constructor sets (JACK_DEFAULT_SERVER), and never start a server of their own.
//
//     DummyJackServer server({"-C", "0", "-P", "2"});   // plays only
//     if (!server.isStarted()) GTEST_SKIP() << "no jackd here";
//
// What jackd writes goes to a file of the server's, so that a server that
// ended at once can say why (getOutput).
#pragma once

#include <algorithm>
#include <fstream>
#include <iterator>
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
        _outputPath = "/tmp/" + _name + ".log";
        posix_spawn_file_actions_addopen(&actions, 1, _outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawnp(&_pid, "jackd", &actions, nullptr, arguments.data(), environ) != 0)
            _pid = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~DummyJackServer()
    {
        if (_pid > 0 && !hasExited()) {
            kill(_pid, SIGTERM);
            int status = 0;
            waitpid(_pid, &status, 0);
        }
        unlink(_outputPath.c_str());
        unsetenv("JACK_DEFAULT_SERVER");
        unsetenv("JACK_NO_START_SERVER");
        unsetenv("JACK_NO_AUDIO_RESERVATION");
    }
    DummyJackServer(const DummyJackServer&) = delete;
    DummyJackServer& operator=(const DummyJackServer&) = delete;
    bool isStarted() const { return _pid > 0; }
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
    std::string _name;
    std::string _outputPath;
    pid_t _pid = 0;
    bool _exited = false;
    int _status = 0;
};
