// The log on standard output and the orderly end of the process on fatal
// errors. Texts inside the framework are Mac OS Roman; the log converts them to
// UTF-8 on their way to the terminal.
//
// Threads: any thread but a real-time one logs; lines are written whole under
// the log lock.
#pragma once

#include <cstdarg>

class KTFilePath;

// Writes one formatted line (C library printf rules, no %@) to standard output.
// Formats of 8192 characters or more are written unformatted.
void KTLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void KTLogv(const char* format, va_list arguments);
// Writes one line exactly as given.
void KTLogText(const char* text);
// Writes one formatted line whose text is the system's own bytes (file names,
// which need not be UTF-8), kept as they are: the log then names the file that
// is there, as standard error does. KTLog reads a line that is not UTF-8 as Mac
// OS Roman text, which is right for the framework's older text only.
void KTLogSystemText(const char* format, ...) __attribute__((format(printf, 1, 2)));
void KTDisableLog();
void KTReenableLog();
bool KTIsLogEnabled();

void KTSetLogFilePath(KTFilePath* path);
KTFilePath* KTGetLogFilePath();

// Where log lines go; standard output unless a test captures them.
using KTLogSink = void (*)(const char* utf8Line, void* context);
void KTSetLogSink(KTLogSink sink, void* context);

//==============================================================================
// Fatal errors and exit

// The application registers its fatal-error handler at start-up.
void KTRegisterErrorHandler(void (*handler)(const char* message));
// Run by KTExit and KTExitOnError before the process ends. The program
// registers none; tests register one to see that an exit was asked for.
void KTRegisterExitHandler(void (*handler)());
void KTDisableExit();
void KTReenableExit();
bool KTIsExitDisabled();
// Calls the exit handler and ends the process with the current task's
// termination status (returns only while exit is disabled).
void KTExit();
// KTExit for an end caused by an error: the process reports a failure.
void KTExitWithFailure();
// Logs the message, calls the error and exit handlers and ends the process
// (returns only while exit is disabled). A second fatal error while the first
// is handled is ignored.
void KTExitOnError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void KTExitOnErrorCode(int code, const char* format, ...) __attribute__((format(printf, 2, 3)));
void KTBeep();

// Lets tests run fatal paths more than once in one process.
void _KTResetExitInProgress();
