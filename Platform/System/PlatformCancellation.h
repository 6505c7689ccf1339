// Our code on threads that a library stops by cancelling them.
//
// libjack ends a client's process thread with pthread_cancel, asynchronous:
// the cancel may take effect at any instruction. Inside our code it would
// unwind into a catch-all or through a noexcept function, and the program
// would end ("FATAL: exception not rethrown", or std::terminate).
// callWithCancellationHeldOff runs a callback with cancellation disabled and
// deferred. A cancel that came meanwhile takes effect as the callback has
// returned, in a frame that holds nothing to clean up, and unwinds on into
// the library that asked for it. Disabling alone is not enough: a canceller
// that found the thread still asynchronous sends its signal, and the C
// library acts on that signal by the thread's cancel type, not its state, so
// it would unwind inside the callback; with the type deferred it only marks
// the thread cancelled.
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
    int previousType = PTHREAD_CANCEL_DEFERRED;
    int previousState = PTHREAD_CANCEL_ENABLE;
    pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, &previousType);
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previousState);
    callback();
    pthread_setcancelstate(previousState, nullptr);
    pthread_setcanceltype(previousType, nullptr);
}

} // namespace Platform
