// KTEventLoop: the main thread's event loop of a program with a user
// interface, over Platform/Events: GTK 3 wherever a display can be opened,
// the headless loop in tests and tools. It is the foundation's KTMainLoop, so
// the distributed notification center, the real-time mailboxes and the file
// cache reach it: a wake-up is dispatched as the distributed-notification
// event, and the foundation's timers are KTTimers, each fire followed by the
// end-of-event processing.
//
//     std::unique_ptr<KTEventLoop> loop = KTEventLoop::createWithDisplay();
//     if (!loop) loop = KTEventLoop::createHeadless();
//     loop->install();
//     loop->run();                 // until a timer or an action calls quit()
//
// Every call from the platform loop goes through one barrier: an exception
// never unwinds through the loop's C frames; it is logged and handed to the
// application's run-loop exception handling once an application exists.
//
// Threads: wakeUp from any thread, the audio thread included (one eventfd
// write); everything else on the main thread.
#pragma once

#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Threads/KTMainLoop.h"

#include <cstdint>
#include <map>
#include <memory>

namespace Platform {
class EventLoop;
class HeadlessEventLoop;
} // namespace Platform

class KTTimer;

class KTEventLoop : public KTMainLoop {
public:
    using Callback = void (*)(void* info);

    explicit KTEventLoop(std::unique_ptr<Platform::EventLoop> platformLoop);
    // Uninstalls itself and invalidates the timers it made for addTimer; the
    // event it dispatched last is no longer the current event.
    ~KTEventLoop() override;

    // Over GTK 3; nil when no display can be opened.
    static std::unique_ptr<KTEventLoop> createWithDisplay();
    static std::unique_ptr<KTEventLoop> createHeadless();

    // Makes this the main thread's loop: the loop timers install into and the
    // main loop that the foundation wakes. An event another loop dispatched is
    // no longer the current event.
    void install();
    static KTEventLoop* getCurrentEventLoop();
    // Each loop's number, never reused, and the live loop of a number (nil
    // once it is gone), so that a timer outliving its loop stays harmless.
    uint64_t getSerialNumber() const { return _serialNumber; }
    static KTEventLoop* getEventLoopWithSerialNumber(uint64_t serialNumber);

    Platform::EventLoop* getPlatformLoop() const { return _platformLoop.get(); }
    // Nil over GTK.
    Platform::HeadlessEventLoop* getHeadlessLoop() const;

    //==============================================================================
    // Running

    // Runs until quit() ends this run; runs nest.
    void run();
    void quit();
    int getRunDepth() const;

    //==============================================================================
    // The foundation's main loop

    bool wakeUp() noexcept override;
    // A function timer (KTTimer) that the loop keeps until it is removed or,
    // for a one-shot timer, until it fired.
    uint64_t addTimer(double seconds, bool repeats, TimerFunction function, void* info) override;
    void removeTimer(uint64_t timer) override;

    //==============================================================================
    // What KTTimer installs: a platform timer whose call runs behind the barrier.

    uint64_t addPlatformTimer(double seconds, bool repeats, Callback function, void* info);
    void removePlatformTimer(uint64_t timer);

    // The barrier: runs function(info), catches what it raises or throws, logs
    // it and hands a raised exception to the application's handling.
    static void callFromPlatform(Callback function, void* info) noexcept;

private:
    struct PlatformTimer;
    struct LoopTimer;
    static void platformTimerDidFire(void* info);
    static void loopTimerDidFire(void* info);
    static void wakeUpDidArrive(void* info);

    uint64_t _serialNumber = 0;
    std::unique_ptr<Platform::EventLoop> _platformLoop;
    std::map<uint64_t, std::unique_ptr<PlatformTimer>> _platformTimers;
    uint64_t _lastLoopTimer = 0;
    std::map<uint64_t, std::unique_ptr<LoopTimer>> _loopTimers;
};

// Runs body in an autorelease pool with the given threshold. When body raises,
// the pool is released all the same and the exception is raised on from the
// enclosing pool, which keeps it alive for the handler.
template <class Body>
void KTRunInAutoreleasePool(int threshold, Body&& body)
{
    struct PoolGuard {
        KTAutoreleasePool* pool;
        ~PoolGuard()
        {
            if (pool)
                pool->release();
        }
    } guard{KTNewObject<KTAutoreleasePool>()};
    guard.pool->setThreshold(threshold);
    KTException* caught = KTCatchException(body);
    if (!caught)
        return;
    caught->retain();
    guard.pool->release();
    guard.pool = nullptr;
    caught->autorelease();
    caught->raise();
}
