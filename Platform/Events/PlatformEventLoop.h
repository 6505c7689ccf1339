// The main thread's event loop as the framework sees it: run and quit (runs
// nest), one-shot and repeating timers in seconds that call back on the main
// thread, and a wake-up that any thread posts without allocating or locking.
// Two backends: the GTK loop (PlatformGtkEventLoop.h) wherever the program
// runs with a display, and the headless loop below, whose timers run on a
// clock that tests advance.
//
//     Platform::HeadlessEventLoop loop;
//     loop.setWakeUpHandler(&deliverNotifications, nullptr);
//     uint64_t timer = loop.addTimer(0.2, true, &fill, cache);
//     loop.advanceTime(0.5);          // fill runs twice, no sleeping
//     loop.removeTimer(timer);
//
// Callbacks are plain functions: the framework wraps each in its own exception
// barrier, so nothing unwinds through the loop (the GTK backend's frames are C).
//
// Threads: wakeUp (and the headless postEvent) from any thread, the audio
// thread included for wakeUp; everything else on the thread that runs the loop.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

namespace Platform {

class EventLoop {
public:
    using Callback = void (*)(void* info);

    EventLoop() = default;
    virtual ~EventLoop() = default;
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // ------------------------------------------------------------------ running
    // Dispatches until quit() is called for this run; a run entered from a
    // callback nests inside the outer one, and quit ends the innermost.
    virtual void run() = 0;
    virtual void quit() = 0;
    // How many runs are active (0 outside run).
    virtual int getRunDepth() const = 0;

    // ------------------------------------------------------------------ timers
    // function(info) on the loop's thread, first after seconds (negative counts
    // as 0) and, when repeating, every seconds after that until removed. A
    // repeating timer of 0 seconds fires once per turn of the loop. Answers
    // the timer's identifier, never 0. Removing an unknown or removed timer,
    // or a timer from inside its own call, is allowed.
    virtual uint64_t addTimer(double seconds, bool repeats, Callback function, void* info) = 0;
    virtual void removeTimer(uint64_t timer) = 0;
    virtual int getTimerCount() const = 0;

    // ------------------------------------------------------------------ wake-up
    // Any thread: makes the loop call the wake-up handler soon, once for every
    // burst of wake-ups posted before the call. One write to an eventfd: no
    // allocation, no lock. False when it could not be posted.
    bool wakeUp() noexcept;
    // Set before the loop runs.
    void setWakeUpHandler(Callback handler, void* info);
    uint64_t getWakeUpCount() const noexcept { return _wakeUpCount.load(std::memory_order_acquire); }

protected:
    // The descriptor the backend watches; opened by openWakeUpDescriptor.
    int getWakeUpDescriptor() const { return _wakeUpDescriptor; }
    // Answers 0 or the errno of eventfd.
    int openWakeUpDescriptor();
    void closeWakeUpDescriptor();
    // Reads the descriptor, clears the pending flag and calls the handler when
    // a wake-up was pending. True when it called.
    bool deliverWakeUp();
    bool isWakeUpPending() const noexcept { return _isWakeUpPending.load(std::memory_order_acquire); }

private:
    int _wakeUpDescriptor = -1;
    std::atomic<bool> _isWakeUpPending{false};
    std::atomic<uint64_t> _wakeUpCount{0};
    Callback _wakeUpHandler = nullptr;
    void* _wakeUpInfo = nullptr;
};

// The loop without a display: posted events in an in-process queue, timers on
// a virtual clock that moves only when asked to.
class HeadlessEventLoop : public EventLoop {
public:
    using Event = std::function<void()>;

    // A descriptor that cannot be opened leaves wakeUp answering false.
    HeadlessEventLoop();
    ~HeadlessEventLoop() override;

    // Dispatches posted events and wake-ups; when nothing is pending it moves
    // the clock to the next timer and fires it, and with no timer either it
    // waits for another thread's post or wake-up.
    void run() override;
    void quit() override;
    int getRunDepth() const override { return int(_quitRequests.size()); }

    uint64_t addTimer(double seconds, bool repeats, Callback function, void* info) override;
    void removeTimer(uint64_t timer) override;
    int getTimerCount() const override { return int(_timers.size()); }

    // ------------------------------------------------------------------ the test's controls
    // Seconds since the loop was made, on the virtual clock.
    double getTime() const { return _time; }
    // Moves the clock on by seconds, firing every timer that falls due on the
    // way in the order of their due times (the first added among equals; a
    // repeating one as often as it falls due, one of 0 seconds once). Answers
    // the number of fires.
    int advanceTime(double seconds);
    // Any thread: queues an event for the next dispatch.
    void postEvent(Event event);
    // Waits up to timeoutMilliseconds (0: not at all, -1: without limit) for a
    // post or wake-up, then dispatches the posted events in order and the
    // wake-up handler once when a wake-up is pending. Due 0-second timers fire
    // too. Answers the number of dispatches.
    int runOnce(int timeoutMilliseconds);

private:
    struct Timer {
        double dueTime;
        double interval;
        bool repeats;
        Callback function;
        void* info;
        uint64_t lastTurn;
    };
    bool waitForDescriptor(int timeoutMilliseconds);
    // Fires the earliest timer due at or before endTime; false when none is.
    bool fireNextTimer(double endTime);

    std::mutex _eventsMutex;
    std::deque<Event> _events;
    double _time = 0;
    uint64_t _lastTimer = 0;
    // Each advance or turn is one turn; a 0-second repeating timer fires once per turn.
    uint64_t _turn = 0;
    std::map<uint64_t, Timer> _timers;
    // One flag per active run, innermost last.
    std::deque<bool> _quitRequests;
};

} // namespace Platform
