#include "Orvo/Driver/OVDriverLog.h"

#include "KTFoundation/Runtime/KTLog.h"
#include "Orvo/OVSentences.h"
#include "Platform/Files/PlatformSafeFileWriter.h"
#include "Platform/System/PlatformLibraryMessages.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <string>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::uintmax_t kLogFileLimit = 1 << 20;

void writeToDriverLog(const char* line, void* log) { static_cast<OVDriverLog*>(log)->writeLine(line); }

// Why an existing entry at the log's path is no log of this program's, as
// lstat described it; empty when the log may add to it.
std::string refusalOfExistingFile(const struct stat& info)
{
    if (S_ISLNK(info.st_mode))
        return "is a link, which the log never writes through";
    if (S_ISREG(info.st_mode) && info.st_nlink > 1)
        return "has other names too (a hard link), and the log writes only to a file of its own";
    // Root may write anything; it is held to the owner's write bit of its own
    // file and to some write bit of another's.
    const mode_t bits = geteuid() != 0 ? mode_t(S_IWUSR | S_IWGRP | S_IWOTH)
        : info.st_uid == 0            ? mode_t(S_IWUSR)
                                      : mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
    if ((info.st_mode & bits) == 0)
        return "is read-only";
    return std::string();
}

} // namespace

OVDriverLog::OVDriverLog(std::string path, bool toStandardError)
    : _path(std::move(path)), _toStandardError(toStandardError || _path.empty()), _askedForStandardError(toStandardError)
{
}

OVDriverLog::~OVDriverLog()
{
    if (_installed) {
        KTSetLogSink(nullptr, nullptr);
        Platform::setLibraryMessageHandler(nullptr, nullptr);
    }
    if (_file >= 0)
        ::close(_file);
}

std::string OVDriverLog::getDefaultPath()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    // The base directory specification asks for an absolute path; a relative
    // one is ignored.
    if (state && state[0] == '/')
        return std::string(state) + "/zephra/zephra.log";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.local/state/zephra/zephra.log";
    return std::string();
}

// Said once, when the log file is given up: why, and where the lines go
// instead.
void OVDriverLog::giveUpFile(const std::string& reason)
{
    std::fprintf(stderr, "zephra: the log file %s %s, so what the instrument and the audio and MIDI "
                         "libraries report goes to standard error.\n",
        _path.c_str(), reason.c_str());
    if (_file >= 0)
        ::close(_file);
    _file = -1;
    _failed = true;
}

int OVDriverLog::openFile()
{
    if (_file >= 0 || _failed)
        return _file;
    namespace fs = std::filesystem;
    std::error_code madeFolder;
    fs::create_directories(fs::path(_path).parent_path(), madeFolder);
    // Opened without waiting: a named pipe nobody reads, a device or a
    // socket is no log file, and the program never waits on one.
    struct stat info = {};
    if (::stat(_path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        giveUpFile(Platform::SafeFileWriter::describeRefusal(_path, S_ISDIR(info.st_mode) ? EISDIR : Platform::SafeFileWriter::kNotRegularFile));
        return -1;
    }
    // The log is only ever a file of its own: one that is a link, or that has
    // other names, is somebody's file, which the log neither writes to nor
    // starts afresh; nor one that is read-only, though root could write it.
    if (::lstat(_path.c_str(), &info) == 0) {
        if (const std::string reason = refusalOfExistingFile(info); !reason.empty()) {
            giveUpFile(reason);
            return -1;
        }
        // A file grown beyond its limit is kept as zephra.log.old, and the
        // run starts a new one.
        if (std::uintmax_t(info.st_size) > kLogFileLimit && ::rename(_path.c_str(), (_path + ".old").c_str()) != 0) {
            giveUpFile("is over a megabyte and cannot be renamed to " + fs::path(_path).filename().string() + ".old ("
                + OVClauseOfSentence(std::strerror(errno)) + ")");
            return -1;
        }
    }
    errno = 0;
    _file = ::open(_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (_file < 0) {
        // The folder that could not be made says why the file cannot be.
        const int failure = errno == ENOENT && madeFolder ? madeFolder.value() : errno;
        const std::string inTheWay = Platform::SafeFileWriter::findFileInTheWay(_path);
        giveUpFile(!inTheWay.empty() ? "cannot be made: " + inTheWay + " is a file, not a folder"
                   : failure == ELOOP ? "is a link, which the log never writes through"
                                      : "cannot be made (" + OVClauseOfSentence(failure ? std::strerror(failure) : "unknown fault") + ")");
        return -1;
    }
    if (::fstat(_file, &info) != 0 || !S_ISREG(info.st_mode)) {
        giveUpFile(Platform::SafeFileWriter::describeRefusal(_path, Platform::SafeFileWriter::kNotRegularFile));
        return -1;
    }
    if (const std::string reason = refusalOfExistingFile(info); !reason.empty()) {
        giveUpFile(reason);
        return -1;
    }
    char when[32] = "";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local))
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    char heading[96];
    std::snprintf(heading, sizeof heading, "--- zephra, process %d, %s\n", int(getpid()), when);
    writeToFile(heading, std::strlen(heading));
    return _file;
}

// The whole text, or the file is given up: a full disk drops the log with one
// sentence instead of losing lines without a word.
bool OVDriverLog::writeToFile(const char* text, size_t length)
{
    while (length > 0 && _file >= 0) {
        const ssize_t written = ::write(_file, text, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            const int failure = written < 0 ? errno : ENOSPC;
            giveUpFile("cannot be written (" + OVClauseOfSentence(std::strerror(failure)) + ")");
            return false;
        }
        text += written;
        length -= size_t(written);
    }
    return _file >= 0;
}

void OVDriverLog::writeLine(const char* line)
{
    std::lock_guard<std::mutex> hold(_mutex);
    if (!_toStandardError && openFile() >= 0) {
        std::string text(line);
        text += '\n';
        if (writeToFile(text.data(), text.size()))
            return;
    }
    // Without a log file, the framework's line for each exception raised is
    // no news on standard error: what failed is said in the program's own
    // sentence. Asked for, standard error has every line.
    if (!_askedForStandardError && std::strncmp(line, "Realexception ", 14) == 0)
        return;
    std::fputs(line, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void OVDriverLog::install()
{
    _installed = true;
    KTSetLogSink(&writeToDriverLog, this);
    Platform::setLibraryMessageHandler(&writeToDriverLog, this);
}
