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
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::uintmax_t kLogFileLimit = 1 << 20;

void writeToDriverLog(const char* line, void* log) { static_cast<OVDriverLog*>(log)->writeLine(line); }

} // namespace

OVDriverLog::OVDriverLog(std::string path, bool toStandardError)
    : _path(std::move(path)), _toStandardError(toStandardError || _path.empty())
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
    std::error_code error;
    const fs::path path(_path);
    fs::create_directories(path.parent_path(), error);
    // Opened without waiting: a named pipe nobody reads, a device or a
    // socket is no log file, and the program never waits on one.
    struct stat info = {};
    if (::stat(_path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        giveUpFile(Platform::SafeFileWriter::describeRefusal(_path, S_ISDIR(info.st_mode) ? EISDIR : Platform::SafeFileWriter::kNotRegularFile));
        return -1;
    }
    const bool tooLong = fs::file_size(path, error) > kLogFileLimit && !error;
    errno = 0;
    _file = ::open(_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (tooLong ? O_TRUNC : 0), 0644);
    if (_file < 0) {
        const int failure = errno;
        const std::string inTheWay = Platform::SafeFileWriter::findFileInTheWay(_path);
        giveUpFile(!inTheWay.empty() ? "cannot be made: " + inTheWay + " is a file, not a folder"
                                     : "cannot be made (" + OVClauseOfSentence(failure ? std::strerror(failure) : "unknown fault") + ")");
        return -1;
    }
    if (::fstat(_file, &info) != 0 || !S_ISREG(info.st_mode)) {
        giveUpFile(Platform::SafeFileWriter::describeRefusal(_path, Platform::SafeFileWriter::kNotRegularFile));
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
