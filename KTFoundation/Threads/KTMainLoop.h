// KTMainLoop: the main thread's event loop as the foundation needs it: a way
// for any thread to wake it, and the work it runs after every dispatched event.
// The application shell installs its real loop; until then, and in tests,
// KTHeadlessMainLoop stands in: an event queue and an eventfd that the loop polls.
//
//     KTHeadlessMainLoop loop;
//     KTMainLoop::setMainLoop(&loop);
//     ... another thread posts through the distributed notification center ...
//     loop.runOnce(1000);   // wakes, dispatches, fires the queued notifications
//
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

class KTMainLoop {
public:
    KTMainLoop() = default;
    virtual ~KTMainLoop() = default;
    KTMainLoop(const KTMainLoop&) = delete;
    KTMainLoop& operator=(const KTMainLoop&) = delete;

    // Any thread, the audio thread included: asks the loop to dispatch a
    // cross-thread notification event soon. Allocates nothing and takes no
    // lock. False when the wake-up could not be posted.
    virtual bool wakeUp() noexcept = 0;

    // The loop that the distributed notification center wakes; nil until one
    // is installed.
    static KTMainLoop* getMainLoop();
    static void setMainLoop(KTMainLoop* loop);

    // Main thread, after each dispatched event: drains the real-time
    // mailboxes, reports failures caught at callback barriers and fires the
    // main thread's queued notifications. The caller provides the event's
    // autorelease pool.
    static void didDispatchEvent();
};

class KTHeadlessMainLoop : public KTMainLoop {
public:
    using Event = std::function<void()>;

    // Opens the eventfd; a failure raises "KTInternalInconsistencyException".
    KTHeadlessMainLoop();
    ~KTHeadlessMainLoop() override;

    bool wakeUp() noexcept override;

    // Any thread: queues an event for the main thread's next dispatch.
    void postEvent(Event event);

    // Main thread: waits up to timeoutMilliseconds (0 does not wait, -1 waits
    // without limit) for something to dispatch, then dispatches the posted
    // events in order and, after a wake-up, one cross-thread notification
    // event. Each event runs in its own autorelease pool, followed by the
    // end-of-event work. Answers the number of events dispatched.
    int runOnce(int timeoutMilliseconds);
    // Dispatches until nothing is pending, without waiting.
    int runUntilIdle();

    int getFileDescriptor() const { return _eventFD; }
    // Wake-ups requested so far, from any thread.
    uint64_t getWakeUpCount() const { return _wakeUpCount.load(std::memory_order_acquire); }
    // Cross-thread notification events dispatched so far.
    uint64_t getNotificationEventCount() const { return _notificationEventCount.load(std::memory_order_acquire); }

private:
    void signalDescriptor() noexcept;
    bool waitForDescriptor(int timeoutMilliseconds);
    void dispatch(const Event& event);

    int _eventFD = -1;
    std::atomic<bool> _isNotificationPending{false};
    std::atomic<uint64_t> _wakeUpCount{0};
    std::atomic<uint64_t> _notificationEventCount{0};
    std::mutex _eventsMutex;
    std::deque<Event> _events;
};
