// KTCallbackBarrier: the edge where C code (audio and MIDI callbacks, toolkit
// handlers) calls into the framework. A raise or any C++ exception inside is
// caught there and never unwinds through the C frames; the barrier keeps the
// failure's name and reason in fixed storage without allocating, wakes the main
// loop, and the main loop logs it after its next event, on the main thread.
//
//     static KTCallbackBarrier gRenderBarrier("audio render");      // main thread, at start-up
//     int renderCallback(void* out, unsigned frames, void* user) {   // called from C
//         return gRenderBarrier.call([&] { engine->render(out, frames); }) ? 0 : 1;
//     }
//
// Threads: one callback thread at a time calls a barrier; the main thread
// creates, reports and destroys it.
#pragma once

#include "KTFoundation/Runtime/KTException.h"

#include <atomic>
#include <exception>
#include <utility>

class KTCallbackBarrier {
public:
    // callbackName names the callback in the report; it must be a literal or
    // outlive the barrier.
    explicit KTCallbackBarrier(const char* callbackName);
    ~KTCallbackBarrier();
    KTCallbackBarrier(const KTCallbackBarrier&) = delete;
    KTCallbackBarrier& operator=(const KTCallbackBarrier&) = delete;

    // Runs body; true when it ran to its end, false when a failure stopped it.
    template <class Body>
    bool call(Body&& body) noexcept;

    // Failures caught so far, reported or not.
    int getFailureCount() const noexcept { return _failureCount.load(std::memory_order_acquire); }
    bool hasUnreportedFailure() const noexcept { return _slotState.load(std::memory_order_acquire) == kSlotFull; }
    // Main thread: logs the first unreported failure ("Exception in callback
    // <name>: <exception name> <reason>", with how many more were caught) and
    // frees its slot. True when there was one.
    bool reportFailure();
    // Main thread: reports every barrier's failure; the main loop calls it after each event.
    static int reportAll();

    const char* getCallbackName() const noexcept { return _callbackName; }

    void _recordFailure(const char* name, const char* reason) noexcept;

private:
    static constexpr int kSlotEmpty = 0;
    static constexpr int kSlotWriting = 1;
    static constexpr int kSlotFull = 2;

    const char* _callbackName;
    std::atomic<int> _failureCount{0};
    std::atomic<int> _reportedCount{0};
    std::atomic<int> _slotState{kSlotEmpty};
    char _name[64] = {};
    char _reason[256] = {};
    KTCallbackBarrier* _next = nullptr;
    KTCallbackBarrier* _previous = nullptr;
};

// The exception's name and reason as plain C strings ("" when absent).
void _KTDescribeException(KTException* exception, const char** name, const char** reason) noexcept;

template <class Body>
bool KTCallbackBarrier::call(Body&& body) noexcept
{
    try {
        KTException* caught = KTCatchException(std::forward<Body>(body));
        if (!caught)
            return true;
        const char* name;
        const char* reason;
        _KTDescribeException(caught, &name, &reason);
        _recordFailure(name, reason);
    } catch (const KTUncaughtExceptionSignal&) {
        _recordFailure("KTUncaughtExceptionSignal", "");
    } catch (const std::exception& exception) {
        _recordFailure("std::exception", exception.what());
    } catch (...) {
        _recordFailure("unknown C++ exception", "");
    }
    return false;
}
