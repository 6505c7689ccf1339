// Callbacks on threads a library cancels asynchronously, as libjack ends its
// clients' threads: a cancel that reaches the thread inside the callback
// takes effect only once the callback has returned.
#include "Platform/System/PlatformCancellation.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// The C library's own cancel signal, which pthread_cancel sends to a thread
// it finds asynchronously cancellable. Sent by the thread to itself inside
// the callback, it stands for a canceller that looked just before the
// callback began.
constexpr int kCancelSignal = 32;

struct Cancelled {
    bool isCallbackFinished = false;
};

void* runCancelledInsideTheCallback(void* argument)
{
    auto* cancelled = static_cast<Cancelled*>(argument);
    pthread_setcanceltype(PTHREAD_CANCEL_ASYNCHRONOUS, nullptr);
    auto callback = [cancelled]() noexcept {
        syscall(SYS_tgkill, getpid(), syscall(SYS_gettid), kCancelSignal);
        // Work the callback does after the cancel came, up to its end.
        volatile int work = 0;
        for (int i = 0; i < 1000000; ++i)
            work = work + i;
        cancelled->isCallbackFinished = true;
    };
    Platform::callWithCancellationHeldOff(callback);
    // A cancel that came meanwhile has ended the thread at the return.
    for (;;)
        pause();
    return nullptr;
}

} // namespace

TEST(PlatformCancellation, ACancelSignalledInsideTheCallbackEndsTheThreadOnlyAfterIt)
{
    // In a child of its own: a cancel that unwound inside the callback would
    // end the process (its noexcept frame).
    EXPECT_EXIT(
        {
            // The C library takes up its cancel signal at its first cancel.
            pthread_t first;
            if (pthread_create(&first, nullptr, [](void*) -> void* { for (;;) pause(); }, nullptr) != 0)
                std::_Exit(2);
            pthread_cancel(first);
            pthread_join(first, nullptr);
            Cancelled cancelled;
            pthread_t thread;
            if (pthread_create(&thread, nullptr, &runCancelledInsideTheCallback, &cancelled) != 0)
                std::_Exit(2);
            void* result = nullptr;
            pthread_join(thread, &result);
            std::_Exit(result == PTHREAD_CANCELED && cancelled.isCallbackFinished ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
