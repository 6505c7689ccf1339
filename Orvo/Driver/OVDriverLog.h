// OVDriverLog: where the `zephra` program's diagnostics go. Standard error
// carries the program's own sentences; the framework's log lines and what the
// audio and MIDI libraries print go to a log file in the user's state folder
// ($XDG_STATE_HOME/zephra/zephra.log, else ~/.local/state/zephra/zephra.log),
// or to standard error when the user asks for them there. Without a file
// (none can be made, or no home names its place) standard error gets the
// lines but those of exceptions raised, which the program's sentences tell.
//
//     OVDriverLog log(OVDriverLog::getDefaultPath(), toStandardError);
//     log.install();   // before the first line is logged
//
// The file is made with the first line a run logs, which a line naming the
// run precedes; a file grown beyond a megabyte is kept as zephra.log.old and
// a new one begun. It is opened without waiting and only when it is a regular
// file of its own: a named pipe, a device or a socket at its path, a link
// (symbolic or hard: the file is somebody's, never written through nor
// truncated), a read-only file (for root too), a file where its folder
// belongs, a folder that cannot be made or a write that fails (a full disk)
// gives the file up with one sentence on standard error that names the
// cause, and the lines go there instead; the program goes on.
//
// Threads: made and installed on the main thread; any thread but a real-time
// one writes lines.
#pragma once

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

class OVDriverLog {
public:
    // An empty path, or toStandardError, writes to standard error.
    OVDriverLog(std::string path, bool toStandardError);
    ~OVDriverLog();
    OVDriverLog(const OVDriverLog&) = delete;
    OVDriverLog& operator=(const OVDriverLog&) = delete;

    // The log file of the user whose environment the process has; empty when
    // neither XDG_STATE_HOME nor HOME names a folder.
    static std::string getDefaultPath();

    const std::string& getPath() const { return _path; }
    bool isToStandardError() const { return _toStandardError; }
    // Whether lines go to the file: not to standard error, and the file could
    // be made (or has not been tried yet).
    bool isWritingToFile() const { return !_toStandardError && !_failed.load(); }

    // Writes one line. A file that cannot be made or written sends the line,
    // and every later one, to standard error instead, after one sentence that
    // says why.
    void writeLine(const char* line);

    // Makes this log the framework's log sink and the libraries' message
    // handler; the destructor gives the framework's log back to standard output.
    void install();

private:
    int openFile();
    bool writeToFile(const char* text, size_t length);
    void giveUpFile(const std::string& reason);

    std::string _path;
    bool _toStandardError;
    bool _askedForStandardError;
    bool _installed = false;
    std::mutex _mutex;
    int _file = -1;
    std::atomic<bool> _failed{false};
};
