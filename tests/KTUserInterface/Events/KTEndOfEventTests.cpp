// The work after every event: the order of its steps, what each event type
// leaves out, what panels hold back, and the deferred work of a burst of
// distributed notifications.
#include "KTUITestSupport.h"

#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Events/KTEvent.h"

#include <gtest/gtest.h>

using Journal = std::vector<std::string>;

namespace {

// What an event leaves in the journal when nothing is queued and it goes no further than the
// display step. States 2 and 3 are absent because they appear around the delivery of a queued
// notification.
const Journal kUpToDisplay = {"state 0", "didDispatchEvents", "state 1", "state 4", "state 5", "display", "state 6"};

// Works on a copy, so the table rows do not change each other's expectation: {"idle"} gives the
// seven shared entries plus one.
Journal upToDisplayThen(std::initializer_list<const char*> rest)
{
    Journal journal = kUpToDisplay;
    journal.insert(journal.end(), rest.begin(), rest.end());
    return journal;
}

KTEvent* keyEvent() { return KTEvent::createKeyEventWithKeyDescription(KTSTR("A")); }

class EndOfEventTest : public testing::Test {
protected:
    ScopedPool pool;
    HeadlessLoopScope loop;
    RecordingApplicationScope application;
    // KTNewObject hands over a reference the caller owns; adopt takes it over, so the fixture
    // needs no release of its own.
    KTRef<TestNotificationObserver> observer = KTRef<TestNotificationObserver>::adopt(KTNewObject<TestNotificationObserver>());

    void SetUp() override
    {
        KTNotificationCenter::getDefaultCenter()->registerObserver(observer.get(), KTSTR("TestNotification"), nullptr);
    }
    void TearDown() override
    {
        // Unregistering comes before the last event, since that event delivers whatever is still
        // queued and the observer is about to go away.
        KTNotificationCenter::getDefaultCenter()->unregisterObserver(observer.get(), nullptr, nullptr);
        // No armed timer outlives the test's loop.
        KTEvent::didDispatchEvent(keyEvent());
    }
    // Posting only queues the notification. It reaches the observer inside the next
    // didDispatchEvent, between states 2 and 3.
    void queueNotification() { KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("TestNotification"), observer.get()); }
};

} // namespace

TEST_F(EndOfEventTest, AKeyEventPassesEveryStateInOrder)
{
    StateRecorder states;
    queueNotification();
    // Cleared after queueing, so the notification entry below can only come from the dispatch
    // itself.
    testJournal().clear();
    KTEvent::didDispatchEvent(keyEvent());
    EXPECT_EQ(testJournal(), (Journal{"state 0", "didDispatchEvents", "state 1", "state 2", "notification TestNotification", "state 3",
                                 "state 4", "state 5", "display", "state 6", "state 7", "state 8", "state 9", "idle"}));
}

TEST_F(EndOfEventTest, WhatEachKindOfEventLeavesOut)
{
    StateRecorder states;
    // A mouse down, a mouse move and a timer event stop after display, while a mouse up goes on
    // like a key event. The null row is the odd one: it reaches idle but skips states 7 to 9.
    const struct {
        KTEvent* event;
        Journal expected;
        const char* what;
    } cases[] = {
        {KTEvent::createMouseEventWith(KTMouseDownEvent, KTMakePoint(1, 1), 1, 1, 0), kUpToDisplay, "mouse down"},
        {KTEvent::createMouseEventWith(KTMouseMovedEvent, KTMakePoint(1, 1), 0, 0, 0), kUpToDisplay, "mouse moved"},
        {KTEvent::createTimerEvent(), kUpToDisplay, "timer"},
        {KTEvent::createMouseEventWith(KTMouseUpEvent, KTMakePoint(1, 1), 0, 1, 0),
            upToDisplayThen({"state 7", "state 8", "state 9", "idle"}), "mouse up"},
        {nullptr, upToDisplayThen({"idle"}), "no event: drain and idle without states 7 to 9"},
    };
    for (const auto& c : cases) {
        testJournal().clear();
        KTEvent::didDispatchEvent(c.event);
        EXPECT_EQ(testJournal(), c.expected) << c.what;
    }
}

TEST_F(EndOfEventTest, APanelHoldsBackTheDrainAndTheIdleStep)
{
    StateRecorder states;
    application->raisePanelLevel();
    // The cast gives both list elements the type KTEvent*, without which the braced list has no
    // single type to deduce.
    for (KTEvent* event : {keyEvent(), static_cast<KTEvent*>(nullptr)}) {
        testJournal().clear();
        KTEvent::didDispatchEvent(event);
        EXPECT_EQ(testJournal(), kUpToDisplay);
    }
    // The same key event reaches idle again once the level is down, so the panel holds the step
    // back only while it is raised.
    application->lowerPanelLevel();
    testJournal().clear();
    KTEvent::didDispatchEvent(keyEvent());
    EXPECT_EQ(testJournal().back(), "idle");
}

TEST_F(EndOfEventTest, ACallFromInsideReturnsAtOnce)
{
    KTRunLoopObserver* reentering = KTNewObject<KTRunLoopObserver>();
    reentering->setObservedState(KTRunLoopStateDidDispatchEvent);
    // Repeating keeps the observer registered after its first call. If the nested dispatch got
    // through, it would trigger the handler again and a second "re-entered" would show up.
    reentering->setIsRepeating(true);
    reentering->setHandler([](KTRunLoopObserver*, KTRunLoopState) {
        testJournal().push_back("re-entered");
        KTEvent::didDispatchEvent(keyEvent());
    });
    reentering->registerWithCurrentEventLoop();
    testJournal().clear();
    KTEvent::didDispatchEvent(keyEvent());
    // Must happen before TearDown, whose own key event would otherwise run the handler once more.
    reentering->unregisterFromCurrentEventLoop();
    reentering->release();
    EXPECT_EQ(testJournal(), (Journal{"re-entered", "didDispatchEvents", "display", "idle"}));
}

TEST_F(EndOfEventTest, ARaiseInsideDoesNotLeaveItBusy)
{
    application->raisesInDidDispatchEvents = true;
    // The exception leaves didDispatchEvent halfway. If the mark that turns nested calls away
    // stayed set, the second call would return at once and the journal would be empty.
    KTException* caught = KTCatchException([] { KTEvent::didDispatchEvent(keyEvent()); });
    ASSERT_NE(caught, nullptr);
    testJournal().clear();
    KTEvent::didDispatchEvent(keyEvent());
    EXPECT_EQ(testJournal(), (Journal{"didDispatchEvents", "display", "idle"}));
}

TEST_F(EndOfEventTest, ABurstOfDistributedNotificationsDefersTheRestOnce)
{
    // Each round delivers its notification immediately, so the count follows i + 1. Only display
    // and idle wait for the timer.
    for (int i = 0; i < 10; ++i) {
        queueNotification();
        KTEvent::didDispatchEvent(KTEvent::createDistributedNotificationEvent());
        EXPECT_EQ(observer->count, i + 1);
        EXPECT_TRUE(KTEvent::isDistributedNotificationTimerArmed());
        loop.advanceTime(0.005);
    }
    EXPECT_EQ(application->displayCount, 0);
    EXPECT_EQ(application->idleCount, 0);
    // Ten rounds of 5 ms put the clock at about 0.05 s. This step takes it to about 0.1 s with the
    // work still pending, and the next one to about 0.15 s, by which time it must have run.
    loop.advanceTime(0.05);
    EXPECT_EQ(application->idleCount, 0);
    testJournal().clear();
    loop.advanceTime(0.05);
    // The deferred work, then the timer fire's own work after the event.
    EXPECT_EQ(testJournal(), (Journal{"display", "idle", "didDispatchEvents", "display"}));
    EXPECT_FALSE(KTEvent::isDistributedNotificationTimerArmed());
    EXPECT_EQ(loop.headless()->getTimerCount(), 0);
}

TEST_F(EndOfEventTest, AKeyEventDuringTheBurstDoesTheWorkAtOnce)
{
    // Three rounds take only 15 ms, so the timer is still armed when the key event arrives.
    for (int i = 0; i < 3; ++i) {
        queueNotification();
        KTEvent::didDispatchEvent(KTEvent::createDistributedNotificationEvent());
        loop.advanceTime(0.005);
    }
    testJournal().clear();
    KTEvent::didDispatchEvent(keyEvent());
    EXPECT_EQ(testJournal(), (Journal{"didDispatchEvents", "display", "idle"}));
    EXPECT_FALSE(KTEvent::isDistributedNotificationTimerArmed());
    testJournal().clear();
    // advanceTime returns the number of timers fired. Zero over a whole second shows that the key
    // event removed the timer, and the work is not done twice.
    EXPECT_EQ(loop.advanceTime(1.0), 0);
    EXPECT_TRUE(testJournal().empty());
}

TEST_F(EndOfEventTest, ThePanelLevelDefersTheBurstsWork)
{
    queueNotification();
    KTEvent::didDispatchEvent(KTEvent::createDistributedNotificationEvent());
    // Raised after the event, when the timer is already armed. The clock then passes the 0.1 s
    // wait, and idle must still not run.
    application->raisePanelLevel();
    loop.advanceTime(0.2);
    EXPECT_EQ(application->idleCount, 0);
    // Lets the key event in TearDown go past the display step again.
    application->lowerPanelLevel();
}
