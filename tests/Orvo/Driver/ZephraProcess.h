// The program `zephra` started as a process by the tests of the program
// itself, the way a user's shell starts it: in a folder of the test's own that
// stands for the user's home (preferences, state and caches go there), its
// standard output and error in files there, with the environment of the test
// process but for the user's folders, the resources folder and the display,
// which the test chooses.
//
//     ZephraProcessFolder folder;
//     ZephraProcess zephra(folder.path, {"--headless", "--seconds", "6"}, nullptr);
//     ...
//     int status = 0;
//     zephra.waitForExit(60s, &status);
//
// A run without a display that the test only waits for is runZephra().
#pragma once

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// A folder of the test's own, standing for a user who never ran Zephra;
// removed with everything in it when the test is done.
class ZephraProcessFolder {
public:
    ZephraProcessFolder()
    {
        static int made = 0;
        path = std::filesystem::temp_directory_path() / ("zephra-run-" + std::to_string(getpid()) + "-" + std::to_string(made++));
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~ZephraProcessFolder() { std::filesystem::remove_all(path); }
    ZephraProcessFolder(const ZephraProcessFolder&) = delete;
    ZephraProcessFolder& operator=(const ZephraProcessFolder&) = delete;
    // The folder serves where a run's home is asked for.
    operator const std::filesystem::path&() const { return path; }
    std::filesystem::path path;
};

// Where a run starts, when not in its home, the variables it gets beyond
// the inherited ones ("NAME=value"; ZEPHRA_RESOURCES among them), and the
// largest file it may write (bytes; 0: the test process's own limit), as a
// shell's `ulimit -f` sets it.
// A descriptor given as standardOutput is where the output goes instead of
// "output.txt" (a pipe the test reads); hangUpIgnored starts the program with
// SIGHUP ignored, as nohup does.
struct ZephraLaunch {
    std::filesystem::path workingFolder;
    std::vector<std::string> environment;
    rlim_t fileSizeLimit = 0;
    std::string executable = {}; // empty: the zephra of the build
    int standardOutput = -1;
    bool hangUpIgnored = false;
    std::vector<int> signalsIgnored = {}; // ignored at the start, as a shell's `zephra ... &` ignores SIGINT and SIGQUIT
    uid_t user = 0;                       // 0: the test's own; else the user (and their group) the program runs as
    bool standardOutputClosed = false;    // started with standard output closed (`zephra >&-`)
};

// `zephra` running with the arguments, its home the folder given, its output
// and errors in "output.txt" and "errors.txt" there, its input empty; the
// display is the one given, or none. Killed if still running when it goes.
class ZephraProcess {
public:
    ZephraProcess(const std::filesystem::path& home, const std::vector<std::string>& arguments, const char* display,
        const ZephraLaunch& launch = {})
        : _output(home / "output.txt"), _errors(home / "errors.txt")
    {
        const std::string working = launch.workingFolder.empty() ? home.string() : launch.workingFolder.string();
        const std::string output = _output.string();
        const std::string errors = _errors.string();
        // Everything the child needs is made before the fork: the test
        // process has threads, so the child only calls what is safe then.
        std::vector<std::string> environment;
        for (char** entry = environ; *entry; ++entry) {
            const std::string variable = *entry;
            const std::string name = variable.substr(0, variable.find('='));
            // A variable the launch gives is the launch's alone.
            const bool given = std::any_of(launch.environment.begin(), launch.environment.end(),
                [&](const std::string& set) { return set.rfind(name + "=", 0) == 0; });
            if (given)
                continue;
            // What the program writes to standard error is the test's to
            // read: the leak checker of a sanitizer build keeps its list of
            // the suppressions it used to itself.
            if (name == "LSAN_OPTIONS")
                environment.push_back(variable + ":print_suppressions=0");
            else if (name != "HOME" && name.rfind("XDG_", 0) != 0 && name != "ZEPHRA_RESOURCES" && name != "DISPLAY"
                && name != "WAYLAND_DISPLAY")
                environment.push_back(variable);
        }
        environment.push_back("HOME=" + home.string());
        environment.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
        environment.push_back("XDG_DATA_HOME=" + (home / "data").string());
        environment.push_back("XDG_CACHE_HOME=" + (home / "cache").string());
        if (display)
            environment.push_back(std::string("DISPLAY=") + display);
        environment.insert(environment.end(), launch.environment.begin(), launch.environment.end());
        std::vector<const char*> envp;
        for (const std::string& variable : environment)
            envp.push_back(variable.c_str());
        envp.push_back(nullptr);
        std::vector<const char*> argv = {launch.executable.empty() ? ZEPHRA_EXECUTABLE : launch.executable.c_str()};
        for (const std::string& argument : arguments)
            argv.push_back(argument.c_str());
        argv.push_back(nullptr);
        _pid = fork();
        if (_pid != 0)
            return;
        if (chdir(working.c_str()) != 0)
            _exit(126);
        if (launch.fileSizeLimit > 0) {
            const rlimit limit = {launch.fileSizeLimit, launch.fileSizeLimit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                _exit(126);
        }
        const int in = open("/dev/null", O_RDONLY);
        const int out = launch.standardOutput >= 0 ? launch.standardOutput : open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0)
            _exit(126);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        if (launch.standardOutputClosed)
            close(STDOUT_FILENO);
        // The program starts as a shell starts it: every signal at its
        // default and none blocked, whatever the test process set for its
        // own (an ignored SIGPIPE would be inherited), but those the launch
        // ignores.
        for (const int stop : {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGXFSZ, SIGVTALRM, SIGPROF})
            signal(stop, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (launch.hangUpIgnored)
            signal(SIGHUP, SIG_IGN);
        for (const int ignored : launch.signalsIgnored)
            signal(ignored, SIG_IGN);
        if (launch.user != 0 && (setgroups(0, nullptr) != 0 || setgid(launch.user) != 0 || setuid(launch.user) != 0))
            _exit(126);
        execve(argv[0], const_cast<char* const*>(argv.data()), const_cast<char* const*>(envp.data()));
        _exit(127);
    }

    ~ZephraProcess()
    {
        if (_pid > 0 && !_exited) {
            kill(_pid, SIGKILL);
            waitpid(_pid, nullptr, 0);
        }
    }
    ZephraProcess(const ZephraProcess&) = delete;
    ZephraProcess& operator=(const ZephraProcess&) = delete;

    bool started() const { return _pid > 0; }
    pid_t getPid() const { return _pid; }

    // Whether it ended within the time; its wait status then.
    bool waitForExit(std::chrono::seconds limit, int* status)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (!isRunning()) {
                *status = _status;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // Its exit status once it ended within the time; -1 when it did not end
    // or ended by a signal.
    int waitForExitStatus(std::chrono::seconds limit)
    {
        int status = 0;
        return waitForExit(limit, &status) && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    bool isRunning()
    {
        if (_exited || _pid <= 0)
            return false;
        if (waitpid(_pid, &_status, WNOHANG) == _pid) {
            _exited = true;
            return false;
        }
        return true;
    }

    // What it wrote to standard output, and to standard error.
    std::string getOutput() const { return contentsOf(_output); }
    std::string getErrors() const { return contentsOf(_errors); }

private:
    static std::string contentsOf(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path _output;
    std::filesystem::path _errors;
    pid_t _pid = -1;
    bool _exited = false;
    int _status = 0;
};

// A run without a display, waited for: its exit status (-1 when it did not
// end within the time or ended by a signal), output and errors.
struct ZephraRun {
    int status = -1;
    std::string output;
    std::string errors;
};

// Whether every line of standard error that is one of the program's own
// sentences has their one form: "zephra: ", a beginning in lower case (a word
// in capitals such as MIDI aside) and one full stop at the end. The lines
// that have not, else empty.
inline std::string sentencesOutOfForm(const std::string& errors)
{
    std::string wrong;
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("zephra: ", 0) != 0)
            continue;
        const std::string sentence = line.substr(8);
        const bool capitalWord = sentence.size() > 1 && std::isupper(static_cast<unsigned char>(sentence[0]))
            && std::isupper(static_cast<unsigned char>(sentence[1]));
        const bool lowerStart = !sentence.empty() && (!std::isupper(static_cast<unsigned char>(sentence[0])) || capitalWord);
        const bool oneStop = sentence.size() > 1 && sentence.back() == '.' && sentence[sentence.size() - 2] != '.';
        if (!lowerStart || !oneStop)
            wrong += line + "\n";
    }
    return wrong;
}

inline ZephraRun runZephra(const std::filesystem::path& home, const std::vector<std::string>& arguments,
    std::chrono::seconds limit = std::chrono::seconds(120), const ZephraLaunch& launch = {})
{
    ZephraProcess zephra(home, arguments, nullptr, launch);
    ZephraRun run;
    if (!zephra.started())
        return run;
    run.status = zephra.waitForExitStatus(limit);
    run.output = zephra.getOutput();
    run.errors = zephra.getErrors();
    return run;
}
