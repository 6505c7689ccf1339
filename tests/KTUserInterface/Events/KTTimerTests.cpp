// Timers: the life of one-shot and repeating timers, what a fire runs, the
// switch that stops all fires, and failures inside a fire.
#include "KTUITestSupport.h"

#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTMethodTable.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Events/KTTimer.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Responders/KTResponder.h"

#include <gtest/gtest.h>

namespace {

// Set by the destructor of TestTrackedTimer and never cleared by it, so a test has to reset it
// before making its timer.
bool gTimerWasDeleted = false;
// Not an owning pointer. While it is set, each tick also journals whether that timer is valid, so
// it must be cleared once the timer is gone and before another tick can run.
KTTimer* gFiringTimer = nullptr;

class TestTrackedTimer : public KTTimer {
    KT_DECLARE_CLASS(TestTrackedTimer)
public:
    ~TestTrackedTimer() override { gTimerWasDeleted = true; }
};

class TestTimerTarget : public KTResponder {
    KT_DECLARE_CLASS(TestTimerTarget)
    KT_DECLARE_METHOD_TABLE()
public:
    // Reached by name through the method table entry below. It writes "tick " and the action's
    // name, so an action called "tick" gives "tick tick".
    void tick(KTAction* action)
    {
        testJournal().push_back(std::string("tick ") + action->getName()->getCString());
        if (gFiringTimer)
            testJournal().push_back(gFiringTimer->isValid() ? "valid" : "invalid");
    }
};

} // namespace

// These macros stand between two parts of the unnamed namespace, so what they define lands at
// global scope, where the classes are still visible.
KT_IMPLEMENT_CLASS(TestTrackedTimer, KTTimer)
KT_IMPLEMENT_CLASS(TestTimerTarget, KTResponder)
KT_IMPLEMENT_METHOD_TABLE(TestTimerTarget, KTResponder, KT_SETTER(TestTimerTarget, "tick", "KTAction *", tick))

namespace {

// The argument must be a C string and not null, because the journal builds a std::string from it.
void recordFunction(void* text) { testJournal().push_back(static_cast<const char*>(text)); }

// Members are destroyed in reverse order, so the pool, declared first, outlives the target, the
// application and the loop and can still take what they autorelease while going away.
class TimerTest : public testing::Test {
protected:
    ScopedPool pool;
    HeadlessLoopScope loop;
    RecordingApplicationScope application;
    KTRef<TestTimerTarget> target = KTRef<TestTimerTarget>::adopt(KTNewObject<TestTimerTarget>());
    void TearDown() override { gFiringTimer = nullptr; }
};

} // namespace

TEST_F(TimerTest, AOneShotTimerNobodyKeepsFiresOnceAndGoes)
{
    gTimerWasDeleted = false;
    {
        // Draining this pool and the explicit release give up the creator's hold. The timer must
        // survive both while its fire is still pending.
        ScopedPool creation;
        auto* timer = static_cast<KTTimer*>((new TestTrackedTimer)->_initNewObject());
        timer->initWithAction(KTSTR("tick"), target.get(), 0.5, false);
        timer->release();
        gFiringTimer = timer;
    }
    EXPECT_FALSE(gTimerWasDeleted);
    EXPECT_EQ(loop.advanceTime(0.4), 0);
    // The time is now 0.4 + 0.2 = 0.6, past the interval of 0.5, so exactly one fire is due.
    EXPECT_EQ(loop.advanceTime(0.2), 1);
    // "invalid" shows that a one-shot timer is already invalidated when its action runs, not
    // afterwards.
    EXPECT_EQ(testJournal(), (std::vector<std::string>{"tick tick", "invalid", "didDispatchEvents", "display"}));
    EXPECT_TRUE(gTimerWasDeleted);
    gFiringTimer = nullptr;
    EXPECT_EQ(loop.advanceTime(5), 0);
}

TEST_F(TimerTest, ARepeatingTimerOutlivesPoolDrainsUntilInvalidated)
{
    KTTimer* timer;
    {
        ScopedPool creation;
        timer = KTTimer::createWithFunction(&recordFunction, (void*)"fired", 0.25, true);
    }
    // With an interval of 0.25 the fires fall at 0.25, 0.5, 0.75 and 1.0; the 0.5 advanced further
    // down adds two more.
    EXPECT_EQ(loop.advanceTime(1.0), 4);
    // The processing that ends an unrelated event must leave a repeating timer valid.
    KTEvent::didDispatchEvent(KTEvent::createKeyEventWithKeyDescription(KTSTR("A")));
    EXPECT_TRUE(timer->isValid());
    EXPECT_EQ(loop.advanceTime(0.5), 2);
    {
        ScopedPool invalidation;
        timer->invalidate();
        // Invalidating a second time has to be accepted and change nothing.
        timer->invalidate();
    }
    EXPECT_EQ(loop.advanceTime(5), 0);
    EXPECT_EQ(loop.headless()->getTimerCount(), 0);
}

TEST_F(TimerTest, WithAFunctionAndAResponderOnlyTheFunctionRuns)
{
    KTTimer* timer = KTNewObject<KTTimer>();
    timer->initWithAction(KTSTR("tick"), target.get(), 1, false);
    // Both set-ups are made on one timer. Advancing by 2 passes the 1 second of the first and the
    // 0.1 of the second, yet only one fire is counted and the target's tick is missing from the
    // journal.
    timer->initWithFunction(&recordFunction, (void*)"function", 0.1, false);
    timer->release();
    testJournal().clear();
    EXPECT_EQ(loop.advanceTime(2), 1);
    EXPECT_EQ(testJournal(), (std::vector<std::string>{"function", "didDispatchEvents", "display"}));
}

TEST_F(TimerTest, EachFireEndsWithTheTimerEventsProcessing)
{
    StateRecorder states;
    // An interval of 0 is due at once, so a single runOnce needs no advance of time.
    KTTimer::createWithFunction(&recordFunction, (void*)"fired", 0, false);
    testJournal().clear();
    EXPECT_EQ(loop.headless()->runOnce(0), 1);
    EXPECT_EQ(testJournal(), (std::vector<std::string>{"fired", "state 0", "didDispatchEvents", "state 1", "state 4", "state 5",
                                 "display", "state 6"}));
}

TEST_F(TimerTest, DisabledTimersIgnoreTheirFires)
{
    KTTimer* timer = KTTimer::createWithFunction(&recordFunction, (void*)"fired", 0.1, true);
    // The test keeps its own reference because it asks the timer questions later; the release at
    // the end balances it.
    timer->retain();
    KTTimer::disableTimers();
    testJournal().clear();
    loop.advanceTime(1);
    // The switch is static and would stop the timers of later tests, so it is turned back before
    // the first expectation.
    KTTimer::_setTimersDisabled(false);
    EXPECT_TRUE(testJournal().empty());
    EXPECT_TRUE(timer->isValid());
    // The second advanced covers about ten periods. Ignored fires neither invalidate the timer nor
    // take it out of the loop.
    EXPECT_EQ(loop.headless()->getTimerCount(), 1);
    timer->invalidate();
    timer->release();
}

TEST_F(TimerTest, MissingArgumentsRaiseTheAssertion)
{
    // Each expression is the text of the failed condition, which the reason has to contain.
    const struct {
        std::function<void()> make;
        const char* expression;
    } cases[] = {
        {[&] { KTTimer::createWithAction(nullptr, target.get(), 1, false); }, "actionName != 0"},
        {[&] { KTTimer::createWithAction(KTSTR("tick"), nullptr, 1, false); }, "handler != 0"},
        {[&] { KTTimer::createWithFunction(nullptr, nullptr, 1, false); }, "func != 0"},
    };
    for (const auto& c : cases) {
        KTException* caught = KTCatchException(c.make);
        ASSERT_NE(caught, nullptr) << c.expression;
        EXPECT_NE(std::string(caught->getReason()->getCString()).find(c.expression), std::string::npos) << caught->getReason()->getCString();
    }
}

TEST(KTTimerWithoutLoop, SetUpWithoutAnEventLoopRaisesAndStaysValid)
{
    ScopedPool pool;
    // This test runs without the fixture and so without its loop. The main loop found here is put
    // back at the end, whatever the set-up did to it.
    KTMainLoop* previous = KTMainLoop::getMainLoop();
    ASSERT_EQ(KTEventLoop::getCurrentEventLoop(), nullptr);
    KTTimer* timer = KTNewObject<KTTimer>();
    KTException* caught = KTCatchException([&] { timer->initWithFunction(&recordFunction, nullptr, 1, false); });
    ASSERT_NE(caught, nullptr);
    EXPECT_NE(std::string(caught->getReason()->getCString()).find("_private != 0"), std::string::npos);
    // The failed set-up does not invalidate the timer, so the test does that itself before
    // releasing it.
    EXPECT_TRUE(timer->isValid());
    timer->invalidate();
    timer->release();
    KTMainLoop::setMainLoop(previous);
}

TEST_F(TimerTest, ARaiseInAFireReleasesItsPoolAndReachesTheLoopsHandler)
{
    KTTimer::createWithFunction([](void*) { KTException::raiseFormat(KTSTR("TestException"), "fire failed"); }, nullptr, 0.1, false);
    // Remembered to show that the raise leaves no inner pool current: after the fire, the same
    // pool has to be on top again.
    KTAutoreleasePool* outer = KTAutoreleasePool::autoreleasePool();
    loop.advanceTime(1);
    EXPECT_EQ(KTAutoreleasePool::autoreleasePool(), outer);
    // The exception goes to the application's handler and does not come out of advanceTime.
    EXPECT_EQ(application->runLoopExceptions, (std::vector<std::string>{"fire failed"}));
    // The loop goes on: the next timer fires.
    KTTimer::createWithFunction(&recordFunction, (void*)"next", 0.1, false);
    testJournal().clear();
    loop.advanceTime(1);
    EXPECT_EQ(testJournal().front(), "next");
}

TEST_F(TimerTest, TheFoundationsTimersAreTimersOfTheLoop)
{
    // Static because a lambda passed as a plain function pointer cannot capture a local. It is
    // reset below since a static keeps its value if the test is repeated.
    static int fires;
    fires = 0;
    const uint64_t repeating = loop.get()->addTimer(0.2, true, [](void*) { ++fires; }, nullptr);
    const uint64_t once = loop.get()->addTimer(0.3, false, [](void*) { fires += 100; }, nullptr);
    testJournal().clear();
    loop.advanceTime(1.0);
    // Five repeating fires within 1.0 add 5 and the single one adds 100. The sum shows both counts
    // at once.
    EXPECT_EQ(fires, 105);
    // Each fire was an event: the application was told every time.
    EXPECT_EQ(std::count(testJournal().begin(), testJournal().end(), "didDispatchEvents"), 6);
    // Removing a timer that has already fired, or one already removed, has to be accepted.
    loop.get()->removeTimer(once);
    loop.get()->removeTimer(repeating);
    loop.get()->removeTimer(repeating);
    EXPECT_EQ(loop.advanceTime(1.0), 0);
}
