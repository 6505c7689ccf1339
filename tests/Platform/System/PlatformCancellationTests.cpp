// Callbacks on threads a library cancels asynchronously, as libjack ends its
// clients' threads: a cancel that reaches the thread inside the callback
// leaves the callback to run to its end.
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

void* runCancelledInsideTheCallback(void*)
{
    pthread_setcanceltype(PTHREAD_CANCEL_ASYNCHRONOUS, nullptr);
    auto callback = []() noexcept {
        syscall(SYS_tgkill, getpid(), syscall(SYS_gettid), kCancelSignal);
        // Work the callback does after the cancel came; a cancel that
        // unwound in here would end the process through this noexcept frame.
        volatile int work = 0;
        for (int i = 0; i < 1000000; ++i)
            work = work + i;
        std::_Exit(0);
    };
    Platform::callWithCancellationHeldOff(callback);
    return nullptr;
}

} // namespace

TEST(PlatformCancellation, ACancelSignalledInsideTheCallbackLeavesItToRunToItsEnd)
{
    EXPECT_EXIT(
        {
            // The C library takes up its cancel signal at its first cancel;
            // this one, held off, never takes effect.
            pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
            pthread_cancel(pthread_self());
            pthread_t thread;
            if (pthread_create(&thread, nullptr, &runCancelledInsideTheCallback, nullptr) != 0)
                std::_Exit(2);
            pthread_join(thread, nullptr);
            std::_Exit(1);
        },
        testing::ExitedWithCode(0), "");
}
