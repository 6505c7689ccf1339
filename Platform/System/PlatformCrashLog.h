// The crash log: a handler of the fatal signals that appends one entry per
// crash to "<process name>.crash.log" in the user's state folder, so that the
// next run can offer the entry in a bug report. Every entry begins with a line
// of ten asterisks, which is how readers tell the newest one; it names the
// process, its version, the signal and the time, then the crashing thread's
// stack, one frame a line as "module(symbol+offset)[address]" (a symbol
// only where the module exports it; the offset in the module otherwise, for
// addr2line).
//
//     Platform::installCrashHandler("Zephra", "1.5.1.2");   // once, early at start-up
//     std::string path = Platform::getCrashLogPath("Zephra");
//
// The handler uses only async-signal-safe calls (open, write, close, time,
// sigaction, raise) on buffers prepared at installation, and the C library's
// stack walk, whose unwinder is loaded at installation, so that it neither
// loads a library nor allocates in the handler; then it lets the signal take
// its default course, so the process still ends and dumps as it would.
//
// A crash from a stack overflow is logged too on the installing thread, whose
// handler runs on a stack of its own; other threads' overflows end the
// process without an entry.
//
// Threads: install from the main thread before other threads start.
#pragma once

#include <string>
#include <string_view>

namespace Platform {

// The log's path for a process name; empty without a state folder or for a
// name that is empty or holds a '/'.
std::string getCrashLogPath(std::string_view processName);

// Installs the handler for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT; the
// state folder is made here, never in the handler. The version (at most 255
// bytes kept) is written into every entry. False when there is no usable log
// path.
bool installCrashHandler(std::string_view processName, std::string_view version = {});
// Puts the signals' previous handlers back.
void uninstallCrashHandler();

// Appends an entry for the signal as the handler does, for tests and for a
// fatal path that ends the process itself. Async-signal-safe.
void writeCrashLogEntry(int signalNumber);

} // namespace Platform
