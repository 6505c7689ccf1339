// The main loop's wake-up and end-of-event work, and the headless loop that
// stands in for the application's event loop.
#include "KTFoundation/Threads/KTMainLoop.h"

#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTCallbackBarrier.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Threads/KTRealTimeMailbox.h"
#include "KTFoundation/Threads/KTRunLoopObserver.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTUndoManager.h"

#include <vector>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

// Read from any thread that wakes the loop: the release store and acquire load make sure that
// whoever sees the pointer also sees what was written before it was installed.
static std::atomic<KTMainLoop*> gMainLoop{nullptr};

KTMainLoop* KTMainLoop::getMainLoop() { return gMainLoop.load(std::memory_order_acquire); }
void KTMainLoop::setMainLoop(KTMainLoop* loop) { gMainLoop.store(loop, std::memory_order_release); }

// The living loops by identifier (main thread).
static std::map<uint64_t, KTMainLoop*>& liveLoops()
{
    static std::map<uint64_t, KTMainLoop*> loops;
    return loops;
}

// Only counts up, so an identifier kept by a timer's holder does not come to mean a later loop,
// even one at the same address. The first loop gets 1.
static uint64_t gLastLoopIdentifier = 0;

KTMainLoop::KTMainLoop()
    : _identifier(++gLastLoopIdentifier)
{
    liveLoops()[_identifier] = this;
}

KTMainLoop::~KTMainLoop() { liveLoops().erase(_identifier); }

KTMainLoop* KTMainLoop::getLoopWithIdentifier(uint64_t identifier)
{
    auto found = liveLoops().find(identifier);
    return found == liveLoops().end() ? nullptr : found->second;
}

static int gCurrentEventType = 0;

int KTMainLoop::getCurrentEventType() { return gCurrentEventType; }
void KTMainLoop::setCurrentEventType(int type) { gCurrentEventType = type; }

void KTMainLoop::didDispatchEvent(bool isCrossThreadNotificationEvent)
{
    // Real-time threads' notifications join the queue before it is fired.
    KTRealTimeMailbox::drainAll();
    KTCallbackBarrier::reportAll();
    passRunLoopState(KTRunLoopStateDidDispatchEvent);
    passRunLoopState(KTRunLoopStateDidDispatchEvents);
    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    if (center->hasQueuedNotifications()) {
        passRunLoopState(KTRunLoopStateWillFireNotifications);
        center->fireQueuedNotifications();
        passRunLoopState(KTRunLoopStateDidFireNotifications);
    }
    if (!isCrossThreadNotificationEvent)
        passRunLoopState(KTRunLoopStateWillCheckRedisplay);
    passRunLoopState(KTRunLoopStateWillDrainPool);
    // Drained after the notifications have fired, so what their observers autorelease goes with
    // this event.
    if (KTAutoreleasePool* pool = KTAutoreleasePool::autoreleasePool())
        pool->releaseCollectedObjects();
    passRunLoopState(KTRunLoopStateDidDrainPool);
    passRunLoopState(KTRunLoopStateWillWait);
    if (KTUndoManager* manager = KTUndoManager::getCurrentUndoManager())
        manager->newUndoFrame();
}

//==============================================================================
// Run-loop observers: one list per state, created by the first registration.
// Main thread only.

static KTList* gStateLists[KTRunLoopStateCount] = {};

// The list follows the state the observer reports at the time of the call, so an observer must
// report the same state when it leaves as when it joined.
static KTList* stateList(KTRunLoopObserver* observer)
{
    const int state = observer->getObservedState();
    KTAssert(state >= 0 && state < KTRunLoopStateCount);
    return gStateLists[state];
}

void KTMainLoop::registerRunLoopObserver(KTRunLoopObserver* observer)
{
    KTAssert(observer);
    // The lists are all created together, so the first one stands for the rest.
    if (!gStateLists[0])
        for (KTList*& list : gStateLists)
            list = KTNewObject<KTList>();
    stateList(observer)->addObject(observer);
}

void KTMainLoop::unregisterRunLoopObserver(KTRunLoopObserver* observer)
{
    KTAssert(observer);
    if (!gStateLists[0])
        return;
    stateList(observer)->removeObjectIdenticalTo(observer);
}

void KTMainLoop::passRunLoopState(int state)
{
    KTAssert(state >= 0 && state < KTRunLoopStateCount);
    KTList* list = gStateLists[state];
    if (!list || list->getCount() == 0)
        return;
    // A snapshot, kept alive for the walk: observers leave and join as they run.
    std::vector<KTRunLoopObserver*> walk;
    walk.reserve(size_t(list->getCount()));
    // Taken from the end: observers registered as A, B, C are called C, B, A.
    for (int i = list->getCount() - 1; i >= 0; --i) {
        auto* observer = static_cast<KTRunLoopObserver*>(list->getObjectAtIndex(i));
        observer->retain();
        walk.push_back(observer);
    }
    // Gives back the retains on every way out of the walk, an exception from an observer included.
    struct ReleaseWalk {
        std::vector<KTRunLoopObserver*>& walk;
        ~ReleaseWalk()
        {
            for (KTRunLoopObserver* observer : walk)
                observer->release();
        }
    } releaseWalk{walk};
    // Checked again just before each call, since an observer called earlier may have unregistered
    // this one or changed its state. One that joins during the walk is first called on the next
    // pass.
    for (KTRunLoopObserver* observer : walk)
        if (observer->isRegistered() && observer->getObservedState() == state)
            observer->runLoopSwitchesState(state);
}

//==============================================================================

KTHeadlessMainLoop::KTHeadlessMainLoop()
{
    // Non-blocking, so that neither a wake-up nor the read after a poll can hang on the
    // descriptor; close-on-exec keeps it out of programs the process starts.
    _eventFD = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (_eventFD < 0)
        KTException::raiseFormat(KTSTR("KTInternalInconsistencyException"), "Cannot create the main loop's event descriptor: %s",
            std::strerror(errno));
}

KTHeadlessMainLoop::~KTHeadlessMainLoop()
{
    // Another loop may have been installed since; its pointer is left alone.
    if (KTMainLoop::getMainLoop() == this)
        KTMainLoop::setMainLoop(nullptr);
    if (_eventFD >= 0)
        close(_eventFD);
}

void KTHeadlessMainLoop::signalDescriptor() noexcept
{
    const uint64_t one = 1;
    // The counter only saturates after 2^64 - 2 unread signals; EAGAIN then
    // still leaves the descriptor readable, which is all a wake-up needs.
    ssize_t written;
    do
        written = write(_eventFD, &one, sizeof(one));
    while (written < 0 && errno == EINTR);
}

bool KTHeadlessMainLoop::wakeUp() noexcept
{
    if (_eventFD < 0)
        return false;
    // Counts requests, not writes: three wake-ups before the next dispatch add 3 here but give one
    // write and one notification event.
    _wakeUpCount.fetch_add(1, std::memory_order_acq_rel);
    // Wake-ups before the next dispatch share one write to the descriptor.
    if (!_isNotificationPending.exchange(true, std::memory_order_acq_rel))
        signalDescriptor();
    return true;
}

void KTHeadlessMainLoop::postEvent(Event event)
{
    {
        std::lock_guard<std::mutex> guard(_eventsMutex);
        _events.push_back(std::move(event));
    }
    // Signalled only after the event is queued. The other way round, the loop could wake to an
    // empty queue, use up the signal and leave the event waiting for a later one.
    signalDescriptor();
}

bool KTHeadlessMainLoop::waitForDescriptor(int timeoutMilliseconds)
{
    pollfd descriptor{_eventFD, POLLIN, 0};
    int ready;
    do
        ready = poll(&descriptor, 1, timeoutMilliseconds);
    while (ready < 0 && errno == EINTR);
    if (ready <= 0)
        return false;
    // One read takes the whole counter back to zero, so any number of signals ends in a single
    // wake-up.
    uint64_t count = 0;
    (void)!read(_eventFD, &count, sizeof(count));
    return true;
}

void KTHeadlessMainLoop::dispatch(const Event& event)
{
    KTScopedAutoreleasePool pool;
    if (event)
        event();
    // An empty event stands for the cross-thread notification: nothing is called, and only the
    // end-of-event work runs. It runs inside the pool opened above, which it finds as the current
    // one.
    KTMainLoop::didDispatchEvent(!event);
}

int KTHeadlessMainLoop::runOnce(int timeoutMilliseconds)
{
    // The answer is not needed: the queue and the flag are looked at after a timeout too.
    waitForDescriptor(timeoutMilliseconds);
    // What was posted before the descriptor was read is dispatched now; what
    // arrives later signals the descriptor again for the next round.
    std::deque<Event> events;
    {
        std::lock_guard<std::mutex> guard(_eventsMutex);
        // Taken out whole so that events run without the mutex. An event may post another, which
        // would otherwise lock the same mutex twice; the new one waits for the next round.
        events.swap(_events);
    }
    int dispatched = 0;
    for (const Event& event : events) {
        dispatch(event);
        ++dispatched;
    }
    // Cleared before the dispatch: a wake-up that arrives during it sets the flag again and writes
    // to the descriptor, so it gets its own round. Clearing afterwards could lose it.
    if (_isNotificationPending.exchange(false, std::memory_order_acq_rel)) {
        _notificationEventCount.fetch_add(1, std::memory_order_acq_rel);
        dispatch(nullptr);
        ++dispatched;
    }
    return dispatched;
}

uint64_t KTHeadlessMainLoop::addTimer(double seconds, bool repeats, TimerFunction function, void* info)
{
    KTAssert(function != nullptr);
    // A repeating timer of no interval would fall due forever at one instant.
    double interval = seconds > 0 ? seconds : 0;
    KTAssert(!repeats || interval > 0);
    // Incremented first, so 0 stays free to mean no timer.
    uint64_t timer = ++_lastTimer;
    _timers.emplace(timer, Timer{_time + interval, interval, repeats, function, info});
    return timer;
}

void KTHeadlessMainLoop::removeTimer(uint64_t timer) { _timers.erase(timer); }

int KTHeadlessMainLoop::advanceTime(double seconds)
{
    // A negative step counts as 0, which still fires timers that are already due, such as one
    // added with 0 seconds.
    double endTime = _time + (seconds > 0 ? seconds : 0);
    int fired = 0;
    for (;;) {
        // The earliest due timer, the first added among equals; found afresh
        // after each fire, since a call may add or remove timers.
        auto next = _timers.end();
        for (auto it = _timers.begin(); it != _timers.end(); ++it)
            if (it->second.dueTime <= endTime && (next == _timers.end() || it->second.dueTime < next->second.dueTime))
                next = it;
        if (next == _timers.end())
            break;
        // A copy, because the entry may be erased below or removed by the timer's own call while
        // the function and info are still needed.
        Timer fire = next->second;
        // The clock stands at the due time during the call. A timer of 0.5 seconds added by a call
        // at 1.0 falls due at 1.5, and still fires in this advance if it ends at 2.0.
        _time = fire.dueTime;
        // Moved on before the call, and from the due time rather than the end time, so no fire is
        // skipped: an interval of 0.25 advanced from 0 by 1 fires at 0.25, 0.5, 0.75 and 1.0.
        if (fire.repeats)
            next->second.dueTime += fire.interval;
        else
            _timers.erase(next);
        dispatch([&fire] { fire.function(fire.info); });
        ++fired;
    }
    // Reached even when nothing fell due, so later timers count from here.
    _time = endTime;
    return fired;
}

int KTHeadlessMainLoop::runUntilIdle()
{
    int total = 0;
    // Events posted by the events of one round are taken by the next, so this ends only when a
    // round dispatches nothing. Timers are not fired here; they need advanceTime.
    while (int dispatched = runOnce(0))
        total += dispatched;
    return total;
}
