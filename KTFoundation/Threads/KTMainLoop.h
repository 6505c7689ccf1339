// KTMainLoop: the main thread's event loop as the foundation needs it: a way
// for any thread to wake it, timers that call back on the main thread, and the
// work it runs after every dispatched event. The application shell installs its
// real loop; until then, and in tests, KTHeadlessMainLoop stands in: an event
// queue and an eventfd that the loop polls, and timers on a clock that the
// test advances.
//
//     KTHeadlessMainLoop loop;
//     KTMainLoop::setMainLoop(&loop);
//     ... another thread posts through the distributed notification center ...
//     loop.runOnce(1000);   // wakes, dispatches, fires the queued notifications
//
//
// Threads: wakeUp from any thread, the audio thread included; everything else
// on the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

class KTRunLoopObserver;

class KTMainLoop {
public:
    KTMainLoop();
    virtual ~KTMainLoop();
    KTMainLoop(const KTMainLoop&) = delete;
    KTMainLoop& operator=(const KTMainLoop&) = delete;

    // Any thread, the audio thread included: asks the loop to dispatch a
    // cross-thread notification event soon. Allocates nothing and takes no
    // lock. False when the wake-up could not be posted.
    virtual bool wakeUp() noexcept = 0;

    // Main thread: a timer that calls function(info) on the main thread, first
    // after seconds (0 included) and, when it repeats, every seconds after
    // that, until it is removed. Each fire is an event: it runs in its own
    // autorelease pool, followed by the end-of-event work. Answers the timer's
    // identifier, never 0. Removing an unknown or already removed timer, or a
    // timer from inside its own call, is allowed.
    using TimerFunction = void (*)(void* info);
    virtual uint64_t addTimer(double seconds, bool repeats, TimerFunction function, void* info) = 0;
    virtual void removeTimer(uint64_t timer) = 0;

    // Main thread: the type of the event being dispatched, 0 when none is. The
    // shell sets it around each dispatch (5 is a mouse moved or dragged, 3 a
    // timer), so that model code can tell a continuing gesture from a final
    // change.
    static int getCurrentEventType();
    static void setCurrentEventType(int type);

    // The loop that the distributed notification center wakes; nil until one
    // is installed.
    static KTMainLoop* getMainLoop();
    static void setMainLoop(KTMainLoop* loop);

    // Main thread, after each dispatched event: drains the real-time
    // mailboxes and reports failures caught at callback barriers, then passes
    // the run-loop states 0 to 9 in order, calling the observers of each, last registered first.
    // Queued notifications fire between states 2 and 3 (both passed only when
    // there are any), state 4 is skipped after a cross-thread notification
    // event, the current autorelease pool is drained between states 7 and 8
    // (the caller provides the event's pool), and after state 9 the current
    // undo manager closes its step, so that each event's changes undo as one.
    // Windows are the application shell's: it passes states 5 and 6 itself.
    static void didDispatchEvent(bool isCrossThreadNotificationEvent = false);

    // The ten state lists that run-loop observers join; the foundation's
    // start-up installs these as the observers' registration functions.
    // Unregistering an observer that no list holds ends the process.
    static void registerRunLoopObserver(KTRunLoopObserver* observer);
    static void unregisterRunLoopObserver(KTRunLoopObserver* observer);
    // Calls the observers registered for state, last registered first; one
    // that leaves during the walk is not called afterwards.
    static void passRunLoopState(int state);

    // Main thread: an identifier no other loop of the process ever has, and
    // the loop that has it while it lives (nil once it is gone), for holders
    // of timers that may outlive the loop they were added to.
    uint64_t getIdentifier() const { return _identifier; }
    static KTMainLoop* getLoopWithIdentifier(uint64_t identifier);

private:
    uint64_t _identifier;
};

class KTHeadlessMainLoop : public KTMainLoop {
public:
    using Event = std::function<void()>;

    // Opens the eventfd; a failure raises "KTInternalInconsistencyException".
    KTHeadlessMainLoop();
    ~KTHeadlessMainLoop() override;

    bool wakeUp() noexcept override;
    uint64_t addTimer(double seconds, bool repeats, TimerFunction function, void* info) override;
    void removeTimer(uint64_t timer) override;

    // Main thread: the timers' clock, in seconds from the loop's creation. It
    // moves only when the test advances it, so timers are tested without
    // sleeping: advanceTime fires every timer that falls due on the way, in
    // the order of their due times (a repeating one as often as it falls due),
    // and answers the number of fires.
    double getTime() const { return _time; }
    int advanceTime(double seconds);
    int getTimerCount() const { return static_cast<int>(_timers.size()); }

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

    struct Timer {
        double dueTime;
        double interval;
        bool repeats;
        TimerFunction function;
        void* info;
    };
    double _time = 0;
    uint64_t _lastTimer = 0;
    std::map<uint64_t, Timer> _timers;
};
