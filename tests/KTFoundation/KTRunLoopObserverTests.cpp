/*
 * Drives run loop observers and timers on a headless main loop and checks which callbacks run, in
 * what order and how often. The fixture installs its own loop as the main loop, and observers
 * register with it through the current event loop. Each dispatched event walks the loop through
 * its states, and the handlers append one line per call to the shared gCalls, which a test then
 * compares with an exact list. The timer tests collect their fires in a TimerFires instead and
 * move the loop's clock by hand.
 */
#include "KTTestSupport.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTMainLoop.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Threads/KTRunLoopObserver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// What the observers of a test did, in order.
std::vector<std::string> gCalls;

// Its lines read "d delegate 0" where the handler's read "once handler 0", so a test can tell the
// two calls apart and see which came first.
class KTTestLoopDelegate : public KTObject, public KTRunLoopObserverDelegate {
public:
    std::string name;
    void runLoopSwitchesState(KTRunLoopObserver*, KTRunLoopState state) override
    {
        gCalls.push_back(name + " delegate " + std::to_string(state));
    }
};

void noteHandler(KTRunLoopObserver* observer, KTRunLoopState state)
{
    // The function has no state of its own, so the name comes from the user info; the observer
    // must be one that makeObserver has filled.
    auto* name = static_cast<KTString*>(observer->getUserInfo()->getObjectForKey(KTSTR("name")));
    gCalls.push_back(std::string(name->getCString()) + " handler " + std::to_string(state));
}

// The note comes first because unregistering may drop the last reference to the observer. Nothing
// may touch the observer after that call.
void leaveHandler(KTRunLoopObserver* observer, KTRunLoopState state)
{
    noteHandler(observer, state);
    observer->unregisterFromCurrentEventLoop();
}

// The caller owns the result and must release it. The state is set here, before registration,
// because the setter refuses to change it on a registered observer.
KTRunLoopObserver* makeObserver(const char* name, KTRunLoopState state, KTRunLoopObserver::Handler handler = noteHandler)
{
    KTRunLoopObserver* observer = KTNewObject<KTRunLoopObserver>();
    observer->setObservedState(state);
    observer->setHandler(handler);
    observer->getUserInfo()->setObjectForKey(KTString::createWithCString(name), KTSTR("name"));
    return observer;
}

class RunLoopObserverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The vector is global, so lines left by an earlier test would otherwise show up in this
        // one's comparison.
        gCalls.clear();
        KTMainLoop::setMainLoop(&loop);
    }
    // The loop is a member and dies with the fixture, so the main loop pointer has to be reset
    // before that.
    void TearDown() override { KTMainLoop::setMainLoop(nullptr); }
    // One dispatched event, with the end-of-event work.
    void dispatchEvent() { loop.postEvent([] {}), loop.runOnce(0); }

    // Members are destroyed in reverse order, so the pool declared first is still in place while
    // the loop is torn down.
    ScopedPool pool;
    KTHeadlessMainLoop loop;
};
} // namespace

TEST_F(RunLoopObserverTest, RepeatingObserversRunOncePerEventLastRegisteredFirst)
{
    KTRunLoopObserver* first = makeObserver("first", 4);
    KTRunLoopObserver* second = makeObserver("second", 4);
    // Registered last but observing a later state: the order of states comes first, and the
    // reversed order of registration counts only within one state.
    KTRunLoopObserver* late = makeObserver("late", 9);
    first->registerWithCurrentEventLoop();
    second->registerWithCurrentEventLoop();
    late->registerWithCurrentEventLoop();
    // Repeating is the default; makeObserver does not set it.
    EXPECT_TRUE(first->isRepeating());
    dispatchEvent();
    dispatchEvent();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"second handler 4", "first handler 4", "late handler 9", "second handler 4",
                          "first handler 4", "late handler 9"}));
    for (KTRunLoopObserver* observer : {first, second, late}) {
        observer->unregisterFromCurrentEventLoop();
        EXPECT_FALSE(observer->isRegistered());
        observer->release();
    }
    // With all three gone, a further event must leave no line at all.
    gCalls.clear();
    dispatchEvent();
    EXPECT_TRUE(gCalls.empty());
}

TEST_F(RunLoopObserverTest, ANonRepeatingObserverFiresOnceAndLetsGoOfItsDelegate)
{
    // Created with plain new, so the object's own initialisation has to be called by hand before
    // it is used or retained.
    KTTestLoopDelegate* delegate = new KTTestLoopDelegate;
    delegate->_initNewObject();
    delegate->name = "d";
    KTRunLoopObserver* once = makeObserver("once", 0);
    once->setIsRepeating(false);
    once->setDelegate(delegate);
    // One reference belongs to the test and one was taken by setDelegate.
    EXPECT_EQ(delegate->getRetainCount(), 2);
    once->registerWithCurrentEventLoop();
    dispatchEvent();
    dispatchEvent();
    // Two events were dispatched but there is one pair of lines, and the delegate is told before
    // the handler.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"d delegate 0", "once handler 0"}));
    EXPECT_FALSE(once->isRegistered());
    EXPECT_EQ(once->getDelegate(), nullptr);
    // Firing has also dropped the observer's reference, which leaves the test's own.
    EXPECT_EQ(delegate->getRetainCount(), 1);
    // Its owner's usual unregistering afterwards is harmless.
    once->unregisterFromCurrentEventLoop();
    once->release();
    delegate->release();
}

TEST_F(RunLoopObserverTest, StatesPassInOrderAndNotificationStatesOnlyWithQueuedNotifications)
{
    std::vector<KTRunLoopObserver*> observers;
    for (int state = 0; state < KTRunLoopStateCount; ++state) {
        KTRunLoopObserver* observer = makeObserver("s", state);
        observer->registerWithCurrentEventLoop();
        observers.push_back(observer);
    }
    dispatchEvent();
    // States 2 and 3 are missing because no notification is queued; 5 and 6 do not occur in this
    // test's events at all.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"s handler 0", "s handler 1", "s handler 4", "s handler 7", "s handler 8",
                          "s handler 9"}));
    gCalls.clear();
    KTObject* listener = KTNewObject<KTObject>();
    KTNotificationCenter::getDefaultCenter()->registerObserver(listener, KTSTR("KTTestQueued"), nullptr);
    // Posted from inside the event, so that the notification is waiting when the same pass of the
    // loop gets to states 2 and 3.
    loop.postEvent([] { KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTTestQueued"), KTSTR("sender")); });
    loop.runOnce(0);
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(listener, nullptr, nullptr);
    listener->release();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"s handler 0", "s handler 1", "s handler 2", "s handler 3", "s handler 4",
                          "s handler 7", "s handler 8", "s handler 9"}));
    // A cross-thread notification event skips the redisplay check.
    gCalls.clear();
    loop.wakeUp();
    loop.runOnce(0);
    // Compared with the plain event above, state 4 alone is missing.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"s handler 0", "s handler 1", "s handler 7", "s handler 8", "s handler 9"}));
    for (KTRunLoopObserver* observer : observers) {
        observer->unregisterFromCurrentEventLoop();
        observer->release();
    }
}

TEST_F(RunLoopObserverTest, LeavingDuringTheWalkDisturbsNoOne)
{
    KTRunLoopObserver* a = makeObserver("a", 4);
    KTRunLoopObserver* leaving = makeObserver("leaving", 4, leaveHandler);
    KTRunLoopObserver* c = makeObserver("c", 4);
    a->registerWithCurrentEventLoop();
    // Registered between the other two, so it also runs between them. A walk upset by its removal
    // would skip "a" or run an observer twice.
    leaving->registerWithCurrentEventLoop();
    c->registerWithCurrentEventLoop();
    leaving->release(); // the loop's list holds it until it leaves
    dispatchEvent();
    dispatchEvent();
    // The first event gives c, leaving, a, and the second c, a.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"c handler 4", "leaving handler 4", "a handler 4", "c handler 4", "a handler 4"}));
    for (KTRunLoopObserver* observer : {a, c}) {
        observer->unregisterFromCurrentEventLoop();
        observer->release();
    }
}

TEST_F(RunLoopObserverTest, StateAndPositionalRegistration)
{
    KTRunLoopObserver* observer = makeObserver("x", 2);
    // Both calls must return the same dictionary, or the name stored by makeObserver would be lost
    // to the handler.
    EXPECT_EQ(observer->getUserInfo(), observer->getUserInfo());
    observer->setObservedState(6);
    EXPECT_EQ(observer->getObservedState(), 6);
    observer->registerWithCurrentEventLoop();
    LogCapture log;
    // Changing 2 to 6 was allowed before registration; now the setter asserts and the state stays
    // fixed until the observer leaves.
    KTException* refused = KTCatchException([&] { observer->setObservedState(1); });
    ASSERT_NE(refused, nullptr);
    EXPECT_TRUE(refused->getName()->isEqualToCString("KTAssertionException"));
    EXPECT_NE(std::string(refused->getReason()->getCString()).find("!isRegistered()"), std::string::npos);
    KTException* positional = KTCatchException([&] { observer->registerWithCurrentEventLoopAfterObserver(observer); });
    ASSERT_NE(positional, nullptr);
    EXPECT_TRUE(positional->getName()->isEqualToCString("KTNotImplementedException"));
    observer->unregisterFromCurrentEventLoop();
    observer->release();
}

TEST(KTRunLoopObserver, WithoutALoopNothingRegisters)
{
    ScopedPool pool;
    // These functions are shared by the whole process. Without them registering does nothing, and
    // the later unregistering must cope with an observer that was never registered.
    KTRunLoopObserver::_setRunLoopRegistationFunctions(nullptr, nullptr);
    KTRunLoopObserver* observer = makeObserver("x", 4);
    observer->registerWithCurrentEventLoop();
    EXPECT_FALSE(observer->isRegistered());
    observer->unregisterFromCurrentEventLoop();
    observer->release();
    // Put back for the tests that follow, whose observers could not register otherwise.
    KTRunLoopObserver::_setRunLoopRegistationFunctions(&KTMainLoop::registerRunLoopObserver, &KTMainLoop::unregisterRunLoopObserver);
}

// Timers of the headless loop run on its own clock: a test advances it and
// sees exactly the fires that fall due, in due order.
struct TimerFires {
    KTHeadlessMainLoop* loop;
    std::vector<std::string> names;
    // The timer's id, filled in once addTimer has returned it, so that the callback can remove its
    // own timer.
    uint64_t repeating = 0;
};

static void fireOnce(void* info) { static_cast<TimerFires*>(info)->names.push_back("once"); }
static void fireNow(void* info) { static_cast<TimerFires*>(info)->names.push_back("now"); }
static void fireRepeating(void* info)
{
    auto* fires = static_cast<TimerFires*>(info);
    // Tenths of a second rounded to the nearest whole: 0.4 becomes 4.5 and is cut to 4. Adding 0.5
    // absorbs small errors from summing 0.2.
    fires->names.push_back("repeat@" + std::to_string(static_cast<int>(fires->loop->getTime() * 10 + 0.5)));
    // The third fire removes its own timer.
    if (fires->names.size() == 5)
        fires->loop->removeTimer(fires->repeating);
}

TEST_F(RunLoopObserverTest, TimersFireInDueOrderOnTheLoopsClock)
{
    TimerFires fires{&loop, {}};
    uint64_t once = loop.addTimer(0.5, false, fireOnce, &fires);
    fires.repeating = loop.addTimer(0.2, true, fireRepeating, &fires);
    loop.addTimer(0, false, fireNow, &fires);
    EXPECT_NE(once, 0u);

    // A delay of zero is due at once, even though the clock does not move. The result is the
    // number of fires.
    EXPECT_EQ(loop.advanceTime(0), 1);
    EXPECT_EQ(fires.names, (std::vector<std::string>{"now"}));
    EXPECT_EQ(loop.advanceTime(1.0), 4);
    // The repeating timer fires at 0.2, 0.4 and 0.6, with the single one between at 0.5. Its third
    // fire is the fifth entry, where it removes itself, so nothing comes at 0.8 or 1.0.
    EXPECT_EQ(fires.names, (std::vector<std::string>{"now", "repeat@2", "repeat@4", "once", "repeat@6"}));
    EXPECT_EQ(loop.getTimerCount(), 0);
    EXPECT_DOUBLE_EQ(loop.getTime(), 1.0);
    // This timer has already fired and gone; removing its id again must do no harm.
    loop.removeTimer(once);
}

TEST_F(RunLoopObserverTest, EachTimerFireEndsLikeAnEvent)
{
    TimerFires fires{&loop, {}};
    KTRunLoopObserver* late = makeObserver("late", 9);
    late->registerWithCurrentEventLoop();
    loop.addTimer(0.1, false, fireOnce, &fires);
    loop.advanceTime(0.1);
    EXPECT_EQ(fires.names, (std::vector<std::string>{"once"}));
    // No event was posted, yet the observer of state 9 ran once, after the single fire.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"late handler 9"}));
    late->unregisterFromCurrentEventLoop();
    late->release();
}
