#include "Orvo/Driver/OVDriverLog.h"

#include "KTFoundation/Runtime/KTLog.h"
#include "Platform/System/PlatformLibraryMessages.h"

#include <cstdint>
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
    _file = std::fopen(_path.c_str(), tooLong ? "w" : "a");
    if (!_file) {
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
