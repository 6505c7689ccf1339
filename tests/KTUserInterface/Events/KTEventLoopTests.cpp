// The framework's main loop: wake-ups from other threads dispatched as the
// distributed-notification event, the barrier in front of the platform loop,
// and the smoke test on the real GTK loop.
#include "KTUITestSupport.h"

#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTRealTimeCheck.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Events/KTTimer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace {

class NotificationFromWorker {
public:
    explicit NotificationFromWorker(KTObject* sender) : _sender(sender) {}
    void post()
    {
        std::thread worker([this] {
            KTNotificationCenter::getDistributedCenter()->postNotification(KTSTR("TestWorkerNotification"), _sender);
        });
        worker.join();
    }

private:
    KTObject* _sender;
};

} // namespace

TEST(KTEventLoop, AWorkersNotificationArrivesThroughTheWakeUp)
{
    ScopedPool pool;
    HeadlessLoopScope loop;
    RecordingApplicationScope application;
    KTRef<TestNotificationObserver> observer = KTRef<TestNotificationObserver>::adopt(KTNewObject<TestNotificationObserver>());
    KTNotificationCenter::getDefaultCenter()->registerObserver(observer.get(), KTSTR("TestWorkerNotification"), nullptr);
    NotificationFromWorker(observer.get()).post();
    EXPECT_EQ(observer->count, 0);
    EXPECT_EQ(loop.headless()->runOnce(1000), 1);
    EXPECT_EQ(observer->count, 1);
    // Dispatched as the distributed-notification event: the rest waits 0.1 s.
    EXPECT_TRUE(KTEvent::isDistributedNotificationTimerArmed());
    EXPECT_EQ(application->idleCount, 0);
    loop.advanceTime(0.1);
    EXPECT_EQ(application->idleCount, 1);
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(observer.get(), nullptr, nullptr);
}

// The event a loop dispatched last (one with the option key held here) is
// not taken for the event of a later loop: code that asks for the current
// event's keys would otherwise act as if the key were still held.
TEST(KTEventLoop, AnEventOfAnEndedOrReplacedLoopIsNoLongerCurrent)
{
    ScopedPool pool;
    auto dispatchedWithOption = [] {
        KTEvent::setCurrentEvent(KTEvent::createMouseEventWith(KTMouseUpEvent, KTMakePoint(0, 0), 1, KTPrimaryMouseButton, KTOptionKeyFlag));
    };
    {
        HeadlessLoopScope loop;
        dispatchedWithOption();
    }
    EXPECT_EQ(KTEvent::getCurrentEvent(), nullptr) << "the loop ended";
    EXPECT_EQ(KTEvent::getCurrentEventType(), 0);
    HeadlessLoopScope outer;
    dispatchedWithOption();
    std::unique_ptr<KTEventLoop> next = KTEventLoop::createHeadless();
    next->install();
    EXPECT_EQ(KTEvent::getCurrentEvent(), nullptr) << "another loop was installed";
    next.reset();
    outer.get()->install();
}

TEST(KTEventLoop, NothingUnwindsThroughThePlatformLoop)
{
    ScopedPool pool;
    HeadlessLoopScope loop;
    // Without an application the failure is only logged.
    {
        LogCapture log;
        KTEventLoop::callFromPlatform([](void*) { KTException::raiseFormat(KTSTR("TestException"), "no application"); }, nullptr);
        EXPECT_TRUE(log.contains("TestException no application") || log.contains("Realexception TestException no application"));
    }
    RecordingApplicationScope application;
    KTEventLoop::callFromPlatform([](void*) { KTException::raiseFormat(KTSTR("TestException"), "to the application"); }, nullptr);
    KTEventLoop::callFromPlatform([](void*) { throw std::runtime_error("foreign"); }, nullptr);
    EXPECT_EQ(application->runLoopExceptions, (std::vector<std::string>{"to the application"}));
}

//==============================================================================
// The real loop

namespace {

struct SmokeState {
    KTEventLoop* loop;
    std::vector<std::string> calls;
    int repeats = 0;
    KTObject* sender;
};
SmokeState* gSmoke = nullptr;

void once(void*) { gSmoke->calls.push_back("once"); }

void repeating(void*)
{
    gSmoke->calls.push_back("repeating");
    // The second fire lets a worker post; its notification wakes the loop.
    if (++gSmoke->repeats == 2)
        NotificationFromWorker(gSmoke->sender).post();
}

class SmokeObserver : public TestNotificationObserver {
public:
    void handleNotification(KTNotification* notification) override
    {
        TestNotificationObserver::handleNotification(notification);
        gSmoke->calls.push_back("notification");
        KTTimer::createWithFunction([](void*) {
            gSmoke->calls.push_back("quit");
            gSmoke->loop->quit();
        }, nullptr, 0.01, false);
    }
};

} // namespace

TEST(KTEventLoopWithDisplay, TimersWakeUpsAndQuitOnGtk)
{
    ScopedPool pool;
    // GTK's accessibility bridge talks D-Bus and keeps its buffers for the
    // life of the process; the test needs no accessibility.
    setenv("NO_AT_BRIDGE", "1", 0);
    std::unique_ptr<KTEventLoop> loop = KTEventLoop::createWithDisplay();
    if (!loop)
        GTEST_SKIP() << "no display";
    KTMainLoop* previous = KTMainLoop::getMainLoop();
    loop->install();
    KTRef<SmokeObserver> observer = KTRef<SmokeObserver>::adopt(static_cast<SmokeObserver*>((new SmokeObserver)->_initNewObject()));
    KTNotificationCenter::getDefaultCenter()->registerObserver(observer.get(), KTSTR("TestWorkerNotification"), nullptr);
    SmokeState state{loop.get(), {}, 0, observer.get()};
    gSmoke = &state;
    KTTimer::createWithFunction(&once, nullptr, 0, false);
    KTTimer* every = KTTimer::createWithFunction(&repeating, nullptr, 0.02, true);
    every->retain();
    loop->run();
    every->invalidate();
    every->release();
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(observer.get(), nullptr, nullptr);
    gSmoke = nullptr;
    // The distributed-notification timer may still be armed: let it go with the loop.
    KTEvent::didDispatchEvent(KTEvent::createKeyEventWithKeyDescription(KTSTR("A")));
    loop.reset();
    KTMainLoop::setMainLoop(previous);

    ASSERT_GE(state.calls.size(), 5u);
    EXPECT_EQ(state.calls[0], "once");
    EXPECT_EQ(state.calls[1], "repeating");
    EXPECT_EQ(state.calls[2], "repeating");
    EXPECT_EQ(std::count(state.calls.begin(), state.calls.end(), "notification"), 1);
    EXPECT_EQ(state.calls.back(), "quit");
    EXPECT_EQ(observer->count, 1);
}

TEST(KTEventLoop, TheWakeUpIsSafeOnTheAudioThread)
{
    ScopedPool pool;
    HeadlessLoopScope loop;
    bool posted = true;
    std::thread audio([&] {
        KTRealTimeScope realTime;
        for (int i = 0; i < 100; ++i)
            posted = loop.get()->wakeUp() && posted;
    });
    audio.join();
    EXPECT_TRUE(posted);
    EXPECT_EQ(loop.headless()->runOnce(0), 1);
    KTEvent::didDispatchEvent(KTEvent::createKeyEventWithKeyDescription(KTSTR("A")));
}
