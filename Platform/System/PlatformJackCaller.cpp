#include "Platform/System/PlatformJackCaller.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace Platform {

namespace {
// The callers whose call under way has outlasted its limit. A process's
// callers all talk to the one server it uses: once one has found the server
// silent, the others' waiters are spared the wait (quitting closes the audio
// client and then the MIDI client, each of which would wait in turn).
std::atomic<int> gLateCallers{0};
} // namespace

struct JackCaller::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> calls;
    std::function<void()> idleCall;
    std::chrono::milliseconds idleInterval{0};
    std::function<void()> stallCallback;
    std::chrono::milliseconds limit{0};
    // The start of the call under way; zero between calls.
    std::chrono::steady_clock::time_point busySince{};
    bool stallTold = false;
    // Counted among the late callers until its call ends.
    bool isCountedLate = false;
    bool stopping = false;
    bool stopsWaiting = false;
    bool finished = false;

    void run();
    void watch();
    // With the mutex held.
    bool isLate() const
    {
        return busySince != std::chrono::steady_clock::time_point{}
            && std::chrono::steady_clock::now() - busySince > limit;
    }
    void countAsLate()
    {
        if (!isCountedLate && busySince != std::chrono::steady_clock::time_point{}) {
            isCountedLate = true;
            ++gLateCallers;
        }
    }
};

void JackCaller::Shared::run()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        if (calls.empty()) {
            if (stopping)
                break;
            const bool woken = changed.wait_for(lock, idleInterval, [this] { return !calls.empty() || stopping; });
            if (woken || !idleCall)
                continue;
        }
        std::function<void()> next;
        if (!calls.empty()) {
            next = std::move(calls.front());
            calls.pop_front();
        }
        busySince = std::chrono::steady_clock::now();
        lock.unlock();
        if (next)
            next();
        else
            idleCall();
        next = nullptr;
        lock.lock();
        busySince = {};
        stallTold = false;
        if (isCountedLate) {
            isCountedLate = false;
            --gLateCallers;
        }
        changed.notify_all();
    }
    finished = true;
    changed.notify_all();
}

void JackCaller::Shared::watch()
{
    std::unique_lock<std::mutex> lock(mutex);
    const auto look = std::min(limit, std::chrono::milliseconds(100));
    while (!stopping) {
        changed.wait_for(lock, look);
        const bool late = isLate();
        if (late)
            countAsLate();
        if (late && !stallTold && !stopping) {
            stallTold = true;
            if (stallCallback) {
                lock.unlock();
                stallCallback();
                lock.lock();
            }
        }
    }
}

JackCaller::JackCaller(std::chrono::milliseconds limit, std::function<void()> idleCall,
    std::chrono::milliseconds idleInterval, std::function<void()> stallCallback)
    : _limit(limit), _shared(std::make_shared<Shared>())
{
    _shared->limit = limit;
    _shared->idleCall = std::move(idleCall);
    _shared->idleInterval = idleInterval.count() > 0 ? idleInterval : std::chrono::milliseconds(100);
    _shared->stallCallback = std::move(stallCallback);
    // The thread keeps what it works on for as long as it runs, which may be
    // beyond the caller's end.
    _thread = std::thread([shared = _shared] { shared->run(); });
    _monitor = std::thread([shared = _shared] { shared->watch(); });
}

JackCaller::~JackCaller()
{
    std::unique_lock<std::mutex> lock(_shared->mutex);
    _shared->stopping = true;
    _shared->stopsWaiting = true;
    _shared->changed.notify_all();
    lock.unlock();
    _monitor.join();
    lock.lock();
    // A call that has outlasted the limit already, here or in another caller,
    // waits on a server that does not answer: the end does not wait for it.
    const bool isServerSilent = _shared->isLate() || gLateCallers.load() > 0;
    const bool finished = _shared->finished
        || (!isServerSilent && _shared->changed.wait_for(lock, _limit, [this] { return _shared->finished; }));
    // The call it gave up on is late from now on, for the other callers too.
    if (!finished)
        _shared->countAsLate();
    lock.unlock();
    if (finished)
        _thread.join();
    else
        _thread.detach();
}

void JackCaller::post(std::function<void()> call)
{
    std::lock_guard<std::mutex> guard(_shared->mutex);
    _shared->calls.push_back(std::move(call));
    _shared->changed.notify_all();
}

bool JackCaller::call(std::function<void()> call)
{
    Shared& shared = *_shared;
    auto done = std::make_shared<bool>(false);
    std::unique_lock<std::mutex> lock(shared.mutex);
    if (shared.stopsWaiting)
        return false;
    // The run loop holds no lock while a call runs, and tells the waiters
    // once the call has returned.
    shared.calls.push_back([&shared, done, call = std::move(call)] {
        call();
        std::lock_guard<std::mutex> guard(shared.mutex);
        *done = true;
    });
    shared.changed.notify_all();
    // Behind a call that has outlasted the limit already, here or in another
    // caller, the server is known not to answer: the waiter does not wait.
    const bool isServerSilent = shared.isLate() || gLateCallers.load() > 0;
    if (!isServerSilent) {
        if (shared.changed.wait_for(lock, _limit, [&] { return *done || shared.stopsWaiting; })) {
            if (*done)
                return true;
        } else {
            // A whole limit without an answer: the call under way is late.
            shared.countAsLate();
        }
    }
    // The waiter that gave up tells it, unless it was told already.
    if (!shared.stopsWaiting && !shared.stallTold) {
        shared.stallTold = true;
        lock.unlock();
        if (shared.stallCallback)
            shared.stallCallback();
    }
    return false;
}

bool JackCaller::isStalled()
{
    std::lock_guard<std::mutex> guard(_shared->mutex);
    // Found late here, it counts for the other callers at once, not only
    // when the watcher next looks.
    const bool late = _shared->isLate();
    if (late)
        _shared->countAsLate();
    return late;
}

void JackCaller::stopWaiting()
{
    std::lock_guard<std::mutex> guard(_shared->mutex);
    _shared->stopsWaiting = true;
    _shared->changed.notify_all();
}

} // namespace Platform
