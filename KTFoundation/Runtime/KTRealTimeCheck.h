// The real-time check: code that runs on the audio thread (or any thread that
// must never wait) marks its work with a KTRealTimeScope. The foundation's
// waiting and allocating paths (KTMalloc, KTLock::lock, KTLog, raising, adopting
// a thread) report a violation when they run inside a scope while the check is
// enabled. Test builds enable it and also catch operator new and malloc (link
// kt_realtime_test_check); a release build only keeps the per-thread flag.
//
//     void Engine::render(float* out, int frames) noexcept {
//         KTRealTimeScope realTime;      // from here on: no allocation, no lock waits, no log
//         ...
//     }
//
// Threads: the scope flag is per thread; the violation handler runs on the
// violating thread and may be replaced only while no scope is open.
#pragma once

// Marks the current thread as doing real-time work for the rest of a C++
// scope. Scopes nest; the thread leaves real-time work with the outermost one.
class KTRealTimeScope {
public:
    KTRealTimeScope() noexcept;
    ~KTRealTimeScope();
    KTRealTimeScope(const KTRealTimeScope&) = delete;
    KTRealTimeScope& operator=(const KTRealTimeScope&) = delete;
};

// True while the calling thread is inside a KTRealTimeScope. Allocates nothing.
bool KTIsInRealTimeScope() noexcept;

// Lifts the check for the rest of a C++ scope on the calling thread, for code
// that deliberately does what real-time work must not (a test's own assertions).
class KTRealTimeCheckSuspension {
public:
    KTRealTimeCheckSuspension() noexcept;
    ~KTRealTimeCheckSuspension();
    KTRealTimeCheckSuspension(const KTRealTimeCheckSuspension&) = delete;
    KTRealTimeCheckSuspension& operator=(const KTRealTimeCheckSuspension&) = delete;

private:
    int _savedDepth;
};

// what names the forbidden operation ("operator new", "KTLock::lock", ...);
// stack is the violating thread's call stack, one frame a line.
using KTRealTimeViolationHandler = void (*)(const char* what, const char* stack, void* context);

// Off by default. While off, scopes are only counted and nothing is reported.
void KTSetRealTimeCheckEnabled(bool enabled) noexcept;
bool KTIsRealTimeCheckEnabled() noexcept;
// Installs the handler that hears of violations; nil restores the default,
// which writes the report to standard error and aborts. Answers the previous
// handler and its context through the out-parameters when they are not nil.
// The program keeps the default; tests install a counter to see violations.
void KTSetRealTimeViolationHandler(KTRealTimeViolationHandler handler, void* context,
    KTRealTimeViolationHandler* previousHandler = nullptr, void** previousContext = nullptr) noexcept;

// Called by every operation that real-time work must not reach: reports a
// violation when the check is enabled and the thread is in a scope. One report
// per outermost scope, so that one fault (KTMalloc calling malloc) is not told twice.
void KTRealTimeCheckPoint(const char* what) noexcept;

// True when the calling thread is in a scope and the check is enabled; the
// inline test keeps the hooks cheap outside real-time work.
bool _KTRealTimeCheckIsArmed() noexcept;
