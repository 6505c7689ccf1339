#include "Platform/System/PlatformJackCaller.h"

#include "Platform/System/PlatformLibraryMessages.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace Platform {

namespace {
// The callers whose call under way has outlasted its limit. A process's
// callers all talk to the one server it uses: once one has found the server
// silent, the others' waiters are spared the wait (quitting closes the audio
// client and then the MIDI client, each of which would wait in turn).
std::atomic<int> gLateCallers{0};

// The cycles of the process's clients: a server that runs them answers,
// however long it takes over a request on a loaded machine.
std::atomic<int> gRunningClients{0};
std::atomic<int64_t> gLastCycleNanoseconds{0};

int64_t nowNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One stall of the server is told once, for the whole process: to the
// library messages, and to every caller's stall callback. It ends when the
// server answers again: its cycles run, or no call is late any more.
std::mutex gStallMutex;
bool gIsInStall = false;
int64_t gStallBegan = 0;
std::atomic<uint64_t> gStalls{0};
// No caller with a stall callback was there to hear the stall under way (the
// program's MIDI client was being opened again): the next caller that comes
// hears it.
bool gIsStallUntold = false;
// Never destroyed: callers held by other statics end during the process's
// exit, after this file's statics may have gone.
std::vector<std::weak_ptr<JackCaller::Shared>>& gCallers = *new std::vector<std::weak_ptr<JackCaller::Shared>>();

// The threads that run on past their caller's end, and their end.
struct LeftThreads {
    std::mutex mutex;
    std::condition_variable ended;
    int count = 0;
};
LeftThreads& gLeftThreads = *new LeftThreads;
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
    // Counted among the late callers until its call ends.
    bool isCountedLate = false;
    bool stopping = false;
    bool stopsWaiting = false;
    bool finished = false;
    // Counted among the threads left running by their caller.
    bool isLeftRunning = false;
    // Set before the watcher starts, read by the watcher alone.
    bool owesStallNotice = false;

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

namespace {

// Whether the server has stalled, as a caller with this limit sees it: its
// clients' cycles have not run for the limit, or a call has outlasted the
// limit while no client of the process runs (a client being opened). A call
// that is merely slow while the cycles run (a loaded machine, a server busy
// telling its other clients) is no stall: the server answers it in the end.
// A stall found here and not told yet is told now, on this thread.
void lookForStall(std::chrono::milliseconds limit, bool isThisCallLate)
{
    const bool anyLate = isThisCallLate || gLateCallers.load() > 0;
    const bool hasRunningClients = gRunningClients.load() > 0;
    const int64_t now = nowNanoseconds();
    const int64_t lastCycle = gLastCycleNanoseconds.load();
    const bool cyclesStopped = hasRunningClients && now - lastCycle > std::chrono::nanoseconds(limit).count();
    std::vector<std::shared_ptr<JackCaller::Shared>> told;
    {
        std::lock_guard<std::mutex> guard(gStallMutex);
        if (gIsInStall) {
            // Only an answer ends it, whatever limit the caller that looks
            // has: a cycle since it began, or no call late and no client
            // whose cycles are missed.
            if (lastCycle > gStallBegan || (!anyLate && !hasRunningClients))
                gIsInStall = false;
            return;
        }
        if (!cyclesStopped && !(anyLate && !hasRunningClients))
            return;
        gIsInStall = true;
        gStallBegan = now;
        gStalls.fetch_add(1);
        for (auto& weak : gCallers)
            if (auto caller = weak.lock(); caller && caller->stallCallback)
                told.push_back(std::move(caller));
        gIsStallUntold = told.empty();
    }
    reportLibraryMessage("The JACK server did not answer within " + std::to_string(std::max<int64_t>(1, limit.count() / 1000))
        + (limit.count() >= 2000 ? " seconds." : " second."));
    for (auto& caller : told)
        if (caller->stallCallback)
            caller->stallCallback();
}

} // namespace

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
        const bool wasLate = isCountedLate;
        if (isCountedLate) {
            isCountedLate = false;
            --gLateCallers;
        }
        changed.notify_all();
        // The server answered a call it had kept: that may end the stall,
        // also when no caller is left to look (the caller gave up on the
        // call and ended).
        if (wasLate) {
            lock.unlock();
            lookForStall(limit, false);
            lock.lock();
        }
    }
    finished = true;
    changed.notify_all();
    if (isLeftRunning) {
        // Its last libjack call has returned: none follows on this thread.
        std::lock_guard<std::mutex> guard(gLeftThreads.mutex);
        --gLeftThreads.count;
        gLeftThreads.ended.notify_all();
    }
}

void JackCaller::Shared::watch()
{
    std::unique_lock<std::mutex> lock(mutex);
    const auto look = std::min(limit, std::chrono::milliseconds(100));
    if (owesStallNotice && stallCallback) {
        lock.unlock();
        if (isJackServerStalled())
            stallCallback();
        lock.lock();
    }
    while (!stopping) {
        changed.wait_for(lock, look);
        if (stopping)
            break;
        const bool late = isLate();
        if (late)
            countAsLate();
        lock.unlock();
        lookForStall(limit, late);
        lock.lock();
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
    {
        std::lock_guard<std::mutex> guard(gStallMutex);
        gCallers.erase(std::remove_if(gCallers.begin(), gCallers.end(), [](const auto& weak) { return weak.expired(); }),
            gCallers.end());
        gCallers.push_back(_shared);
        // A stall whose clients have all gone, with no call left late, has
        // nothing more to wait for: whatever comes now is a new one.
        if (gIsInStall && gLateCallers.load() == 0 && gRunningClients.load() == 0)
            gIsInStall = false;
        if (gIsInStall && gIsStallUntold && _shared->stallCallback) {
            gIsStallUntold = false;
            _shared->owesStallNotice = true;
        }
    }
    // The thread keeps what it works on for as long as it runs, which may be
    // beyond the caller's end.
    _thread = std::thread([shared = _shared] { shared->run(); });
    _monitor = std::thread([shared = _shared] { shared->watch(); });
}

JackCaller::~JackCaller()
{
    {
        // A stall found from now on is not this caller's to hear.
        std::lock_guard<std::mutex> guard(gStallMutex);
        gCallers.erase(std::remove_if(gCallers.begin(), gCallers.end(),
                           [this](const auto& weak) { return weak.expired() || weak.lock() == _shared; }),
            gCallers.end());
    }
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
    if (!finished) {
        _shared->countAsLate();
        // Under the caller's mutex, before the thread can finish.
        _shared->isLeftRunning = true;
        std::lock_guard<std::mutex> guard(gLeftThreads.mutex);
        ++gLeftThreads.count;
    }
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
    // The waiter that gave up looks at once whether the server stalled,
    // rather than when the watcher next looks.
    const bool late = shared.isLate();
    const bool stopsWaiting = shared.stopsWaiting;
    lock.unlock();
    if (!stopsWaiting)
        lookForStall(_limit, late);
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

bool waitForJackCallersLeftRunning(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(gLeftThreads.mutex);
    return gLeftThreads.ended.wait_for(lock, limit, [] { return gLeftThreads.count == 0; });
}

void noteJackCycle() noexcept
{
    gLastCycleNanoseconds.store(nowNanoseconds(), std::memory_order_relaxed);
}

void JackRunningClient::start() noexcept
{
    if (!_isCounted.exchange(true)) {
        // Its first cycle comes a moment after its activation.
        noteJackCycle();
        gRunningClients.fetch_add(1);
    }
}

void JackRunningClient::stop() noexcept
{
    if (_isCounted.exchange(false))
        gRunningClients.fetch_sub(1);
}

bool haveJackClientsCycledWithin(std::chrono::milliseconds span)
{
    return gRunningClients.load() > 0
        && nowNanoseconds() - gLastCycleNanoseconds.load() <= std::chrono::nanoseconds(span).count();
}

uint64_t getJackStallCount()
{
    return gStalls.load();
}

bool isJackServerStalled()
{
    std::lock_guard<std::mutex> guard(gStallMutex);
    // A stall whose clients have all gone, with no call left late, has
    // nothing more to wait for, also when no caller is left to look (the
    // owner closed everything while the server was still silent).
    if (gIsInStall && gLateCallers.load() == 0 && gRunningClients.load() == 0)
        gIsInStall = false;
    // Nor is a stall after which the clients' cycles ran again: the server
    // answers, whether or not a watcher has looked since.
    if (gIsInStall && gLastCycleNanoseconds.load() > gStallBegan)
        gIsInStall = false;
    return gIsInStall;
}

} // namespace Platform
