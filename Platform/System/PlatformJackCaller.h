// A thread of its own for the libjack calls that wait on the JACK server
// (opening and closing a client, registering, connecting and removing ports).
// A server that is stalled (stopped by a debugger or a signal, starved on a
// loaded machine) answers such a call late or never, and libjack has no time
// limit of its own: the thread that asked would wait with it. Calls run here
// one at a time in the order they were posted; whoever needs a call's end
// waits for it up to the time limit and then goes on without it. A call that
// has run longer than the limit (or a wait for one that gave up) is told
// once, through the stall callback, until a call ends again. Between calls an idle call runs at its interval
// (a look at the server's ports, say).
//
//     Platform::JackCaller caller(std::chrono::milliseconds(2000), {}, {}, [] { /* the server does not answer */ });
//     if (!caller.call([&] { client = jack_client_open(...); })) { /* not within the limit: it ends later */ }
//     caller.post([=] { jack_port_unregister(client, port); });
//
// The destructor lets the calls still queued run, and waits for them up to the
// limit (not at all behind a call that has outlasted it already, in this caller or
// another); a thread that has not finished by then goes on alone and ends after
// its last call. What the calls use must therefore be kept by the calls
// themselves (a shared pointer captured in them).
//
// Threads: post, call and isStalled from any thread; the calls, the idle call
// and the stall callback run on threads of the caller's own.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace Platform {

class JackCaller {
public:
    JackCaller(std::chrono::milliseconds limit, std::function<void()> idleCall, std::chrono::milliseconds idleInterval,
        std::function<void()> stallCallback);
    ~JackCaller();
    JackCaller(const JackCaller&) = delete;
    JackCaller& operator=(const JackCaller&) = delete;

    // Queues the call and returns at once.
    void post(std::function<void()> call);
    // Queues the call and waits until it has run: false when it has not ended
    // within the limit (it still runs later) or the caller is closing; false
    // at once behind a call that has outlasted the limit already.
    bool call(std::function<void()> call);
    // Whether the call under way has run longer than the limit; one that has
    // counts as late for every caller's waiter from then on.
    bool isStalled();
    // The end of every wait in call(): false at once from then on. For the
    // owner about to close, so that no thread of its own waits on.
    void stopWaiting();

    std::chrono::milliseconds getLimit() const { return _limit; }

    struct Shared;

private:
    const std::chrono::milliseconds _limit;
    std::shared_ptr<Shared> _shared;
    std::thread _thread;
    std::thread _monitor;
};

} // namespace Platform
