#include "Platform/System/PlatformCrashLog.h"

#include "Platform/Files/PlatformFileOps.h"
#include "Platform/Files/PlatformPaths.h"
#include "Platform/Files/PlatformSpecialFolders.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace Platform {

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kSignalCount = int(sizeof(kFatalSignals) / sizeof(kFatalSignals[0]));

// Prepared at installation: the handler may not allocate.
char gLogPath[4096];
char gProcessName[256];
char gVersion[256];
// The stack is walked into this buffer, which keeps the handler's frame small.
constexpr int kMaximumFrames = 128;
void* gFrames[kMaximumFrames];
struct sigaction gPreviousActions[kSignalCount];
bool gInstalled = false;
// A thread that overflowed its stack has none left to run the handler on:
// the installing thread's handler runs on this one.
alignas(16) char gSignalStack[64 * 1024];

void writeAll(int fd, const char* text, size_t length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, text, length);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        text += n;
        length -= size_t(n);
    }
}

void writeText(int fd, const char* text) { writeAll(fd, text, std::strlen(text)); }

// Decimal digits without the formatting functions, which are not safe here.
void writeNumber(int fd, long long value)
{
    char digits[24];
    int at = int(sizeof(digits));
    const bool negative = value < 0;
    unsigned long long rest = negative ? 0ull - (unsigned long long)value : (unsigned long long)value;
    do {
        digits[--at] = char('0' + rest % 10);
        rest /= 10;
    } while (rest > 0 && at > 1);
    if (negative)
        digits[--at] = '-';
    writeAll(fd, digits + at, sizeof(digits) - size_t(at));
}

const char* signalName(int signalNumber)
{
    switch (signalNumber) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

void handleFatalSignal(int signalNumber)
{
    const int savedErrno = errno;
    writeCrashLogEntry(signalNumber);
    // SA_RESETHAND gave the signal its default action back: raising it again
    // ends the process the way the signal would have.
    errno = savedErrno;
    ::raise(signalNumber);
}

bool copyInto(char* buffer, size_t size, std::string_view text)
{
    if (text.size() + 1 > size)
        return false;
    if (!text.empty())
        std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = 0;
    return true;
}

} // namespace

std::string getCrashLogPath(std::string_view processName)
{
    if (processName.empty() || processName.find('/') != std::string_view::npos)
        return {};
    const std::string folder = getStateDirectory();
    if (folder.empty())
        return {};
    std::string name(processName);
    name += ".crash.log";
    return joinPath(folder, name);
}

bool installCrashHandler(std::string_view processName, std::string_view version)
{
    const std::string path = getCrashLogPath(processName);
    if (path.empty() || createDirectoryPath(getParentPath(path)) != 0)
        return false;
    if (!copyInto(gLogPath, sizeof(gLogPath), path) || !copyInto(gProcessName, sizeof(gProcessName), processName))
        return false;
    copyInto(gVersion, sizeof(gVersion), version.substr(0, sizeof(gVersion) - 1));
    // The first walk loads the unwinder, which allocates: done here, so that
    // the handler's walk does neither.
    ::backtrace(gFrames, kMaximumFrames);
    if (gInstalled)
        return true;
    stack_t signalStack;
    std::memset(&signalStack, 0, sizeof(signalStack));
    signalStack.ss_sp = gSignalStack;
    signalStack.ss_size = sizeof(gSignalStack);
    sigaltstack(&signalStack, nullptr);
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = handleFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
    for (int i = 0; i < kSignalCount; i++)
        sigaction(kFatalSignals[i], &action, &gPreviousActions[i]);
    gInstalled = true;
    return true;
}

void uninstallCrashHandler()
{
    if (!gInstalled)
        return;
    for (int i = 0; i < kSignalCount; i++)
        sigaction(kFatalSignals[i], &gPreviousActions[i], nullptr);
    gInstalled = false;
}

void writeCrashLogEntry(int signalNumber)
{
    if (gLogPath[0] == 0)
        return;
    // O_NOFOLLOW: a link planted at the log's place is not written through.
    const int fd = ::open(gLogPath, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    writeText(fd, "**********\nProcess: ");
    writeText(fd, gProcessName);
    writeText(fd, "\nProcess ID: ");
    writeNumber(fd, (long long)::getpid());
    writeText(fd, "\nSignal: ");
    writeNumber(fd, signalNumber);
    writeText(fd, " (");
    writeText(fd, signalName(signalNumber));
    writeText(fd, ")\nVersion: ");
    writeText(fd, gVersion[0] ? gVersion : "unknown");
    writeText(fd, "\nTime: ");
    writeNumber(fd, (long long)::time(nullptr));
    writeText(fd, " seconds since 1970\nBacktrace:\n");
    // From this function outward: the handler, the signal's return frame,
    // then the frames that were running when the signal came.
    const int frames = ::backtrace(gFrames, kMaximumFrames);
    if (frames > 0)
        ::backtrace_symbols_fd(gFrames, frames, fd);
    writeText(fd, "\n");
    ::close(fd);
}

} // namespace Platform
