// A thread of its own for the libjack calls that wait on the JACK server
// (opening and closing a client, registering, connecting and removing ports).
// A server that is stalled (stopped by a debugger or a signal, starved on a
// loaded machine) answers such a call late or never, and libjack has no time
// limit of its own: the thread that asked would wait with it. Calls run here
// one at a time in the order they were posted; whoever needs a call's end
// waits for it up to the time limit and then goes on without it. Between
// calls an idle call runs at its interval (a look at the server's ports, say).
//
// The server has stalled when the process's running clients (see
// JackRunningClient) have had no cycle for the limit, or, while none runs, a
// call has outlasted the limit. A call that is slow while the cycles run (a
// loaded machine, a server busy telling its other clients) is no stall: the
// server answers it in the end. A stall is told once for the whole process,
// "The JACK server did not answer within 2 seconds." to the library messages
// and to the stall callback of every caller there is, and ends when the
// server answers again (its cycles run, or no call is late any more); only a
// new stall is told again. A stall that began while no caller with a stall
// callback was there (the one it would have reached was closing) is told to
// the first such caller that comes while it lasts.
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
// Threads: post, call and isStalled from any thread; the calls and the idle
// call run on a thread of the caller's own, the stall callback on whichever
// caller's thread found the stall (or a waiter's), and may run once more while
// the caller ends: it keeps what it uses itself. The free functions below from
// any thread; noteJackCycle and JackRunningClient from JACK's threads too,
// the process thread included (they neither wait nor allocate).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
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

// Waits until no caller's thread runs on past its caller's end (the caller
// ended while a server kept its call), up to the limit; false when one still
// runs then. libjack reads the process's environment as it opens a client:
// whoever changes the environment (a test naming its own server) waits here
// first, so that no such thread reads it meanwhile.
bool waitForJackCallersLeftRunning(std::chrono::milliseconds limit);

// A cycle of a client of the process: called by every process callback.
void noteJackCycle() noexcept;

// One client of the process whose cycles the server runs from its activation
// (start) to its deactivation, its close or its server's going (stop).
class JackRunningClient {
public:
    JackRunningClient() = default;
    ~JackRunningClient() { stop(); }
    JackRunningClient(const JackRunningClient&) = delete;
    JackRunningClient& operator=(const JackRunningClient&) = delete;
    void start() noexcept;
    void stop() noexcept;

private:
    std::atomic<bool> _isCounted{false};
};

// Whether a running client of the process has had a cycle within the span:
// the server runs the process's clients.
bool haveJackClientsCycledWithin(std::chrono::milliseconds span);

// How many stalls have been told in this process so far, for an owner that
// tells its user itself (a program without a window, on standard error).
uint64_t getJackStallCount();
// Whether the server has stalled and not answered again since; a stall
// whose clients have all gone, with no call late, is over, as is one after
// which the clients' cycles ran again.
bool isJackServerStalled();

} // namespace Platform
