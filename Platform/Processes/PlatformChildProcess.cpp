/*
 * Starts programs with posix_spawn, collects how they ended, and gives the parent the pipe and
 * read helpers to talk to them. Typically createPipe makes a pipe, spawnChildProcess hands one end
 * to the child, and the parent closes its own copy of that end; while a copy of the write end
 * stays open, the reader sees no end of file. waitUntilReadable and readDescriptor then alternate
 * until a read gives 0, and a wait or poll collects the child. Nothing is remembered here: once an
 * end has been collected, asking again with that id finds no such child.
 */
#include "Platform/Processes/PlatformChildProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Platform {

namespace {

// A descriptor that already is 0, 1 or 2 would lose its close-on-exec flag
// only when dup2 copies it elsewhere, so such a descriptor is first moved
// above 2 (the copy is close-on-exec and closed by the caller).
int moveAboveStandard(int descriptor)
{
    if (descriptor < 0 || descriptor > 2)
        return descriptor;
    return fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
}

} // namespace

int spawnChildProcess(const char* path, const char* const* argv, const ChildDescriptors& descriptors, pid_t* pid)
{
    if (!path || !argv || !argv[0] || !pid)
        return EINVAL;
    // All three are moved before any dup2 is planned. With output 2 and error 1, copying 2 onto 1
    // first would destroy the source of the second copy.
    int sources[3] = {moveAboveStandard(descriptors.input), moveAboveStandard(descriptors.output),
        moveAboveStandard(descriptors.error)};
    const int given[3] = {descriptors.input, descriptors.output, descriptors.error};
    int error = 0;
    // A negative source is a failure only where a descriptor was given; -1 passes through
    // moveAboveStandard unchanged.
    for (int i = 0; i < 3; ++i)
        if (given[i] >= 0 && sources[i] < 0)
            error = errno ? errno : EBADF;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    // These record what was initialised, so that the cleanup destroys exactly that after a failure
    // at any step.
    bool haveActions = false, haveAttributes = false;
    if (error == 0)
        error = posix_spawn_file_actions_init(&actions);
    haveActions = error == 0;
    if (error == 0)
        error = posix_spawnattr_init(&attributes);
    haveAttributes = haveActions && error == 0;
    // The child performs the actions in the order added, so the copies onto 0, 1 and 2 must
    // precede the closing of everything from 3 up, which includes their sources.
    for (int i = 0; i < 3 && error == 0; ++i)
        if (sources[i] >= 0)
            error = posix_spawn_file_actions_adddup2(&actions, sources[i], i);
    // Nothing of ours but the three standard descriptors reaches the program.
    if (error == 0)
        error = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (error == 0) {
        // The child starts with no blocked signals and the default reaction to
        // the signals a parent commonly ignores or catches.
        sigset_t none, defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        for (int s : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGCHLD, SIGHUP, SIGUSR1, SIGUSR2})
            sigaddset(&defaults, s);
        // Both the signal mask and ignored signals would otherwise survive the exec into the new
        // program.
        error = posix_spawnattr_setsigmask(&attributes, &none);
        if (error == 0)
            error = posix_spawnattr_setsigdefault(&attributes, &defaults);
        // The two sets have no effect unless their flags are set.
        if (error == 0)
            error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    // posix_spawn returns the error number itself. It does not search PATH, and the child inherits
    // the parent's environment.
    if (error == 0)
        error = posix_spawn(pid, path, &actions, &attributes, const_cast<char* const*>(argv), environ);

    if (haveAttributes)
        posix_spawnattr_destroy(&attributes);
    if (haveActions)
        posix_spawn_file_actions_destroy(&actions);
    // Only the copies made here are closed; the caller's own descriptors stay open, on success and
    // on failure.
    for (int i = 0; i < 3; ++i)
        if (sources[i] >= 0 && sources[i] != given[i])
            ::close(sources[i]);
    return error;
}

// The code is written only for the two ended states: exit(3) stores 3, death by SIGKILL stores 9.
// Otherwise it keeps its old value.
static ChildState stateFromStatus(int status, int* code)
{
    if (WIFEXITED(status)) {
        *code = WEXITSTATUS(status);
        return ChildState::exited;
    }
    if (WIFSIGNALED(status)) {
        *code = WTERMSIG(status);
        return ChildState::signalled;
    }
    return ChildState::unknown;
}

ChildState pollChildProcess(pid_t pid, int* code)
{
    int status = 0;
    pid_t result;
    do
        result = waitpid(pid, &status, WNOHANG);
    while (result < 0 && errno == EINTR);
    // With WNOHANG, 0 means the child exists but has not ended yet.
    if (result == 0)
        return ChildState::running;
    if (result != pid)
        return ChildState::unknown;
    return stateFromStatus(status, code);
}

ChildState waitForChildProcess(pid_t pid, int* code)
{
    int status = 0;
    pid_t result;
    do
        result = waitpid(pid, &status, 0);
    while (result < 0 && errno == EINTR);
    if (result != pid)
        return ChildState::unknown;
    return stateFromStatus(status, code);
}

// Once a child has been collected its id can be given to another process, so signal it before
// that, not after.
int signalChildProcess(pid_t pid, int signalNumber)
{
    // 0 and negative ids name process groups: never ours to signal.
    if (pid <= 0)
        return ESRCH;
    return ::kill(pid, signalNumber) == 0 ? 0 : errno;
}

int createPipe(int descriptors[2]) { return ::pipe2(descriptors, O_CLOEXEC) == 0 ? 0 : errno; }

// Takes a reference so that the caller's variable becomes -1, and a second call cannot close a
// number reused meanwhile.
void closeDescriptor(int& descriptor)
{
    if (descriptor >= 0)
        ::close(descriptor);
    descriptor = -1;
}

ssize_t readDescriptor(int descriptor, void* bytes, size_t length)
{
    ssize_t n;
    do
        n = ::read(descriptor, bytes, length);
    while (n < 0 && errno == EINTR);
    return n;
}

int waitUntilReadable(int descriptor, int wakeDescriptor)
{
    pollfd fds[2] = {{descriptor, POLLIN, 0}, {wakeDescriptor, POLLIN, 0}};
    // Without a wake descriptor the second entry is left out of the poll.
    const nfds_t count = wakeDescriptor >= 0 ? 2 : 1;
    for (;;) {
        int n = ::poll(fds, count, -1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        // The wake descriptor is looked at first, so it wins when both are ready; the data stays
        // unread.
        if (count == 2 && fds[1].revents)
            return 0;
        // Any event counts, POLLHUP and POLLERR included, so the read that follows finds the end
        // or the error.
        if (fds[0].revents)
            return 1;
    }
}

// A single quote cannot be escaped inside single quotes, so the quoting is closed, an escaped
// quote added and the quoting reopened: it's becomes 'it'\''s'. An empty word becomes '', which
// the shell still counts as a word.
std::string quoteForShell(const std::string& word)
{
    std::string quoted = "'";
    for (char c : word) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += "'";
    return quoted;
}

} // namespace Platform
