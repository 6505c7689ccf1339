#include "Platform/System/PlatformJackCaller.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace Platform {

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
    bool stopping = false;
    bool stopsWaiting = false;
    bool finished = false;

    void run();
    void watch();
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
        const bool late = busySince != std::chrono::steady_clock::time_point{}
            && std::chrono::steady_clock::now() - busySince > limit;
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
    // A call that has outlasted the limit already waits on a server that
    // does not answer: the end does not wait for it again.
    const bool isLate = _shared->busySince != std::chrono::steady_clock::time_point{}
        && std::chrono::steady_clock::now() - _shared->busySince > _limit;
    const bool finished = _shared->finished
        || (!isLate && _shared->changed.wait_for(lock, _limit, [this] { return _shared->finished; }));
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
    if (shared.changed.wait_for(lock, _limit, [&] { return *done || shared.stopsWaiting; }) && *done)
        return true;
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
    return _shared->busySince != std::chrono::steady_clock::time_point{}
        && std::chrono::steady_clock::now() - _shared->busySince > _limit;
}

void JackCaller::stopWaiting()
{
    std::lock_guard<std::mutex> guard(_shared->mutex);
    _shared->stopsWaiting = true;
    _shared->changed.notify_all();
}

} // namespace Platform
