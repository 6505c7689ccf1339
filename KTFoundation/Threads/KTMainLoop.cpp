// The main loop's wake-up and end-of-event work, and the headless loop that
// stands in for the application's event loop.
#include "KTFoundation/Threads/KTMainLoop.h"

#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTCallbackBarrier.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Threads/KTRealTimeMailbox.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

static std::atomic<KTMainLoop*> gMainLoop{nullptr};

KTMainLoop* KTMainLoop::getMainLoop() { return gMainLoop.load(std::memory_order_acquire); }
void KTMainLoop::setMainLoop(KTMainLoop* loop) { gMainLoop.store(loop, std::memory_order_release); }

void KTMainLoop::didDispatchEvent()
{
    // Real-time threads' notifications join the queue before it is fired.
    KTRealTimeMailbox::drainAll();
    KTCallbackBarrier::reportAll();
    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    if (center->hasQueuedNotifications())
        center->fireQueuedNotifications();
}

//==============================================================================

KTHeadlessMainLoop::KTHeadlessMainLoop()
{
    _eventFD = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (_eventFD < 0)
        KTException::raiseFormat(KTSTR("KTInternalInconsistencyException"), "Cannot create the main loop's event descriptor: %s",
            std::strerror(errno));
}

KTHeadlessMainLoop::~KTHeadlessMainLoop()
{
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
    uint64_t count = 0;
    (void)!read(_eventFD, &count, sizeof(count));
    return true;
}

void KTHeadlessMainLoop::dispatch(const Event& event)
{
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    struct PoolScope {
        KTAutoreleasePool* pool;
        ~PoolScope() { pool->release(); }
    } scope{pool};
    if (event)
        event();
    KTMainLoop::didDispatchEvent();
}

int KTHeadlessMainLoop::runOnce(int timeoutMilliseconds)
{
    waitForDescriptor(timeoutMilliseconds);
    // What was posted before the descriptor was read is dispatched now; what
    // arrives later signals the descriptor again for the next round.
    std::deque<Event> events;
    {
        std::lock_guard<std::mutex> guard(_eventsMutex);
        events.swap(_events);
    }
    int dispatched = 0;
    for (const Event& event : events) {
        dispatch(event);
        ++dispatched;
    }
    if (_isNotificationPending.exchange(false, std::memory_order_acq_rel)) {
        _notificationEventCount.fetch_add(1, std::memory_order_acq_rel);
        dispatch(nullptr);
        ++dispatched;
    }
    return dispatched;
}

int KTHeadlessMainLoop::runUntilIdle()
{
    int total = 0;
    while (int dispatched = runOnce(0))
        total += dispatched;
    return total;
}
