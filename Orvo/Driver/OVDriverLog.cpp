#include "Orvo/Driver/OVDriverLog.h"

#include "KTFoundation/Runtime/KTLog.h"
#include "Orvo/OVSentences.h"
#include "Platform/System/PlatformLibraryMessages.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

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
    if (_file)
        std::fclose(_file);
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

FILE* OVDriverLog::openFile()
{
    if (_file || _failed)
        return _file;
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path path(_path);
    fs::create_directories(path.parent_path(), error);
    const bool tooLong = fs::file_size(path, error) > kLogFileLimit && !error;
    errno = 0;
    _file = std::fopen(_path.c_str(), tooLong ? "w" : "a");
    if (!_file) {
        // Said once, before the first line that goes to standard error instead.
        const std::string reason = OVClauseOfSentence(errno ? std::strerror(errno) : "unknown fault");
        std::fprintf(stderr, "zephra: the log file %s cannot be made (%s), so what the instrument and the audio and MIDI "
                             "libraries report goes to standard error.\n",
            _path.c_str(), reason.c_str());
        _failed = true;
        return nullptr;
    }
    char when[32] = "";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local))
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    std::fprintf(_file, "--- zephra, process %d, %s\n", int(getpid()), when);
    return _file;
}

void OVDriverLog::writeLine(const char* line)
{
    std::lock_guard<std::mutex> hold(_mutex);
    FILE* file = _toStandardError ? nullptr : openFile();
    FILE* to = file ? file : stderr;
    std::fputs(line, to);
    std::fputc('\n', to);
    std::fflush(to);
}

void OVDriverLog::install()
{
    _installed = true;
    KTSetLogSink(&writeToDriverLog, this);
    Platform::setLibraryMessageHandler(&writeToDriverLog, this);
}
