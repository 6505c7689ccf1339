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

// The callback must not throw. Whoever calls this must not be noexcept and
// must hold nothing to clean up: a cancel that came meanwhile unwinds through
// it on the way back into the library.
template <typename Callback>
void callWithCancellationHeldOff(Callback& callback)
{
    static_assert(std::is_nothrow_invocable_r_v<void, Callback&>, "the callback must catch what it throws");
    int previous = PTHREAD_CANCEL_ENABLE;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous);
    callback();
    pthread_setcancelstate(previous, nullptr);
}

} // namespace Platform
