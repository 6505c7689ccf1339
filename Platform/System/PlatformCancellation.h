// Our code on threads that a library stops by cancelling them.
//
// libjack ends a client's process thread with pthread_cancel, asynchronous:
// the cancel may take effect at any instruction. Inside our code it would
// unwind into a catch-all or through a noexcept function, and the program
// would end ("FATAL: exception not rethrown", or std::terminate).
// callWithCancellationHeldOff runs a callback with cancellation disabled. A
// cancel that came meanwhile takes effect as the callback has returned, in a
// frame that holds nothing to clean up, and unwinds on into the library that
// asked for it.
//
// Threads: any thread; it changes only the calling thread's own state.
#pragma once

#include <pthread.h>

#include <type_traits>

namespace Platform {

// Answers what callback answers. The callback must not throw, and what it
// answers must need no clean-up: the cancel may unwind past it. Whoever calls
// this must not be noexcept and must hold nothing to clean up either.
template <typename Callback>
std::invoke_result_t<Callback&> callWithCancellationHeldOff(Callback& callback)
{
    using Result = std::invoke_result_t<Callback&>;
    static_assert(std::is_nothrow_invocable_v<Callback&>, "the callback must catch what it throws");
    static_assert(std::is_void_v<Result> || std::is_trivially_destructible_v<Result>,
        "a cancel may unwind past the answer");
    int previous = PTHREAD_CANCEL_ENABLE;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous);
    if constexpr (std::is_void_v<Result>) {
        callback();
        pthread_setcancelstate(previous, nullptr);
    } else {
        const Result result = callback();
        pthread_setcancelstate(previous, nullptr);
        return result;
    }
}

} // namespace Platform
