// A MIDI source on the test's JACK server as a user starts one: a
// `jack_midiseq` process whose port "<name>:out" plays key 60 (velocity 64)
// at the start of every tenth of a second for half of it. Started in the
// constructor, killed in the destructor or by stop(); a source of another
// process, so that the test's process holds no client but those under test.
// What it writes is kept while it lives (getOutput), for a test that fails
// to tell.
//
//     JackMidiSequencer keys("keys");
//     if (!keys.isStarted()) GTEST_SKIP() << "no jack_midiseq here";
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

class JackMidiSequencer {
public:
    explicit JackMidiSequencer(const std::string& name) : _name(name)
    {
        std::vector<std::string> words = {"jack_midiseq", name, "4800", "0", "60", "2400"};
        std::vector<char*> arguments;
        for (std::string& word : words)
            arguments.push_back(word.data());
        arguments.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        _outputPath = "/tmp/zephra-test-" + std::to_string(getpid()) + "-" + name + ".midiseq.log";
        posix_spawn_file_actions_addopen(&actions, 1, _outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = 0;
        if (posix_spawnp(&pid, "jack_midiseq", &actions, nullptr, arguments.data(), environ) == 0)
            _pid = pid;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~JackMidiSequencer()
    {
        stop(SIGKILL);
        unlink(_outputPath.c_str());
    }
    JackMidiSequencer(const JackMidiSequencer&) = delete;
    JackMidiSequencer& operator=(const JackMidiSequencer&) = delete;

    bool isStarted() const { return _pid > 0; }
    pid_t getPid() const { return _pid; }
    // What jack_midiseq has written so far, and whether it still runs.
    std::string getOutput() const
    {
        std::ifstream in(_outputPath);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Looked at without reaping it: stop() still waits for it.
        siginfo_t ended{};
        const bool runs = _pid > 0 && waitid(P_PID, id_t(_pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == 0;
        return text + (runs ? "(jack_midiseq runs)" : "(jack_midiseq has ended)");
    }
    // The source's full JACK port name.
    std::string getPortName() const { return _name + ":out"; }
    // Ends the process (SIGTERM: as a user does; SIGKILL: its client is
    // never closed) and waits for it.
    void stop(int signal = SIGTERM)
    {
        if (_pid <= 0)
            return;
        kill(_pid, signal);
        int status = 0;
        waitpid(_pid, &status, 0);
        _pid = 0;
    }

private:
    std::string _name;
    std::string _outputPath;
    pid_t _pid = 0;
};
