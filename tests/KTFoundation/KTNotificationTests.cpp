/*
 * Checks how notifications travel from a post through a center to its observers, first on one
 * center, then between threads. In the single-center tests each post names a sender and the
 * observers write into one journal, so a test reads call order and call count from the same
 * vector. Immediate posts are checked straight away, while queued ones need
 * fireQueuedNotifications or a turn of the main loop first. The thread tests swap in a headless
 * loop, post through the distributed center and count wake-ups as well as deliveries. Objects are
 * mostly autoreleased into the fixture's pool, so rows in a center that outlives the test must be
 * unregistered before the pool goes.
 */
#include "KTStringTestSupport.h"
#include "KTTestSupport.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTMainLoop.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Threads/KTThread.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Every delivery goes into one shared journal, so the order across observers shows.
std::vector<std::string>* gJournal = nullptr;

// Records what it receives and can run a hook, which lets a test act from inside a delivery:
// unregister, post again, raise or damage an object. Journal entry and pointer are stored before
// the hook runs, so a delivery whose hook raises still counts.
class KTTestObserver : public KTObject {
public:
    explicit KTTestObserver(std::string label) : label(std::move(label)) {}
    void handleNotification(KTNotification* notification) override
    {
        if (gJournal && journals)
            gJournal->push_back(label + ":" + textOf(notification->getName()));
        // The raw pointer is kept without a retain. Tests only count these entries; reading
        // through one after the delivery would need a hold of its own.
        received.push_back(notification);
        if (onNotification)
            onNotification(notification);
    }
    std::string label;
    // Observers of other threads keep out of the main thread's journal.
    bool journals = true;
    std::vector<KTNotification*> received;
    std::function<void(KTNotification*)> onNotification;
};

// The caller owns nothing: the object's first hold goes to the current pool, so a pool must exist
// on the calling thread.
KTTestObserver* makeObserver(const std::string& label)
{
    auto* observer = static_cast<KTTestObserver*>((new KTTestObserver(label))->_initNewObject());
    observer->autorelease();
    return observer;
}

// For threads without an autorelease pool: the caller releases it.
KTTestObserver* makeObserverWithoutPool()
{
    auto* observer = static_cast<KTTestObserver*>((new KTTestObserver("thread"))->_initNewObject());
    // The journal is a plain vector without a lock, so an observer called on a poster thread must
    // not append to it. That also means the label "thread" never shows up in a result.
    observer->journals = false;
    return observer;
}

// Hands the sender over with its one initial hold belonging to the pool. Tests that compare or
// reduce retain counts build on that.
KTObject* makeSender()
{
    KTObject* sender = KTNewObject<KTObject>();
    sender->autorelease();
    return sender;
}

// A fresh center for each test, with the journal attached.
class NotificationCenterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        center = KTNewObject<KTNotificationCenter>();
        gJournal = &journal;
    }
    // The journal pointer is cleared first, so a late delivery could not write into a vector that
    // is about to be destroyed with the fixture.
    void TearDown() override
    {
        gJournal = nullptr;
        center->release();
    }
    // Declared first and therefore destroyed last. The center is released in TearDown, before the
    // pool lets go of the observers and senders registered with it.
    ScopedPool pool;
    KTNotificationCenter* center = nullptr;
    std::vector<std::string> journal;
};

} // namespace

// Registering the same observer twice makes two rows, and each row gets its own call. The rows for
// "Ping" are a, b, b in order of registration, so the walk from the newest gives b, b, a; the row
// for "Other" takes no part.
TEST_F(NotificationCenterTest, ObserversAreCalledLastRegisteredFirst)
{
    KTObject* sender = makeSender();
    KTTestObserver* a = makeObserver("a");
    KTTestObserver* b = makeObserver("b");
    center->registerObserver(a, KTSTR("Ping"), nullptr);
    center->registerObserver(b, KTSTR("Ping"), nullptr);
    center->registerObserver(b, KTSTR("Ping"), nullptr);
    center->registerObserver(a, KTSTR("Other"), nullptr);
    center->postNotification(KTSTR("Ping"), sender, nullptr, KTPostNow);
    EXPECT_EQ(journal, (std::vector<std::string>{"b:Ping", "b:Ping", "a:Ping"}));
    KTList* observers = center->getObserversForNotificationNamed(KTSTR("Ping"));
    ASSERT_EQ(observers->getCount(), 3);
    // The list comes in delivery order, not in registration order: a was registered first and sits
    // at the last index.
    EXPECT_EQ(observers->getObjectAtIndex(2), a);
}

// A row with a sender only matches posts from that very object. Name and sender of a post are both
// required, and a post that lacks one is logged and dropped instead of raising.
TEST_F(NotificationCenterTest, SenderFilterAndMandatoryFields)
{
    KTObject* mine = makeSender();
    KTObject* other = makeSender();
    KTTestObserver* observer = makeObserver("o");
    center->registerObserver(observer, KTSTR("Ping"), mine);
    center->postNotification(KTSTR("Ping"), other, nullptr, KTPostNow);
    center->postNotification(KTSTR("Ping"), mine, nullptr, KTPostNow);
    EXPECT_EQ(journal.size(), 1u);

    // The capture starts after the two valid posts, so the comparison below sees just the lines of
    // the three refused ones.
    LogCapture log;
    center->postNotification(nullptr, mine, nullptr, KTPostNow);
    center->postNotification(KTSTR("Ping"), nullptr, nullptr, KTPostNow);
    center->postNotification(KTSTR("Ping"), mine, nullptr, KTPostASAP);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "KTNotificationCenter: Cannot post notification with notificationName == 0",
                               "KTNotificationCenter: Cannot post notification with sender == 0",
                               "postNotification(..., KTPostASAP) is obsolete. Use KTNotificationCenter::getDistributedCenter()",
                           }));
    EXPECT_EQ(journal.size(), 1u);
}

TEST_F(NotificationCenterTest, PostingWithoutObserversQueuesNothing)
{
    KTObject* sender = makeSender();
    // Without a style argument a post is queued rather than delivered at once, provided that some
    // observer wants it.
    center->postNotification(KTSTR("Ping"), sender);
    EXPECT_FALSE(center->hasQueuedNotifications());
    // Registered too late: the earlier post was dropped, not kept.
    KTTestObserver* observer = makeObserver("o");
    center->registerObserver(observer, KTSTR("Ping"), nullptr);
    center->fireQueuedNotifications();
    EXPECT_TRUE(journal.empty());
}

// The last argument of the post decides which queued notifications merge. With 3 they must agree
// in name and sender: s1, s2, s1 leaves two. With 1 the name is enough and the same posts leave
// one. With 0 nothing merges, and neither does it with 2, even for two equal posts.
TEST_F(NotificationCenterTest, Coalescing)
{
    KTObject* s1 = makeSender();
    KTObject* s2 = makeSender();
    KTTestObserver* observer = makeObserver("o");
    center->registerObserver(observer, KTSTR("Ping"), nullptr);
    struct Case {
        int coalescing;
        std::vector<KTObject*> senders;
        size_t delivered;
        KTObject* lastSender;
    } cases[] = {
        {3, {s1, s1, s1}, 1, s1},
        {0, {s1, s1, s1}, 3, s1},
        {1, {s1, s2, s1}, 1, s1},
        {3, {s1, s2, s1}, 2, s1},
        {2, {s1, s1}, 2, s1},
    };
    for (const Case& c : cases) {
        // One observer and one center serve all cases, so each case must start with an empty
        // record and an empty queue; the fire at the end of the previous round provides the
        // latter.
        observer->received.clear();
        for (KTObject* sender : c.senders)
            center->postNotification(KTSTR("Ping"), sender, nullptr, KTPostWhenIdle, c.coalescing);
        EXPECT_TRUE(center->hasQueuedNotifications());
        // The description counts what is waiting, so this shows that merging happens while posting
        // and not only when the queue is fired.
        EXPECT_EQ(textOf(center->getObjectDescription()),
            "NotificationCenter (" + std::to_string(c.delivered) + " notifications left)");
        center->fireQueuedNotifications();
        EXPECT_FALSE(center->hasQueuedNotifications());
        ASSERT_EQ(observer->received.size(), c.delivered) << "coalescing " << c.coalescing;
    }
}

// The walk has to cope with rows vanishing under it. Losing the row being served must not skip the
// next one, and a row removed before its turn must not be called.
TEST_F(NotificationCenterTest, UnregisteringDuringTheWalk)
{
    KTObject* sender = makeSender();
    KTTestObserver* a = makeObserver("a");
    KTTestObserver* b = makeObserver("b");
    KTTestObserver* c = makeObserver("c");
    center->registerObserver(a, KTSTR("Ping"), nullptr);
    center->registerObserver(b, KTSTR("Ping"), nullptr);
    center->registerObserver(c, KTSTR("Ping"), nullptr);
    // c is called first; it unregisters itself and b is still called after it.
    c->onNotification = [&](KTNotification*) { center->unregisterObserver(c, KTSTR("Ping"), nullptr); };
    center->postNotification(KTSTR("Ping"), sender, nullptr, KTPostNow);
    EXPECT_EQ(journal, (std::vector<std::string>{"c:Ping", "b:Ping", "a:Ping"}));

    // An observer that removes every observer ends the walk.
    journal.clear();
    // Only a and b are left by now, and b is called first as the newer one. It removes a, which is
    // still waiting for its call, and then itself, so the journal ends with b's entry.
    b->onNotification = [&](KTNotification*) {
        // Null for name and sender matches every row of the observer.
        center->unregisterObserver(a, nullptr, nullptr);
        center->unregisterObserver(b, nullptr, nullptr);
    };
    center->postNotification(KTSTR("Ping"), sender, nullptr, KTPostNow);
    EXPECT_EQ(journal, (std::vector<std::string>{"b:Ping"}));
    EXPECT_EQ(center->getObserversForNotificationNamed(KTSTR("Ping"))->getCount(), 0);
}

// Three rows for one observer: "Ping" from s1, "Ping" from s2 and "Pong" from anyone. The first
// removal takes exactly the row that matches in both name and sender.
TEST_F(NotificationCenterTest, UnregisterByNameAndSender)
{
    KTObject* s1 = makeSender();
    KTObject* s2 = makeSender();
    KTTestObserver* o = makeObserver("o");
    center->registerObserver(o, KTSTR("Ping"), s1);
    center->registerObserver(o, KTSTR("Ping"), s2);
    center->registerObserver(o, KTSTR("Pong"), nullptr);
    center->unregisterObserver(o, KTSTR("Ping"), s1);
    EXPECT_EQ(center->getObserversForNotificationNamed(KTSTR("Ping"))->getCount(), 1);
    // A null name stands for every name, so the remaining "Ping" row of s2 goes. The "Pong" row
    // goes too: it was registered without a sender, and such a row also matches a removal that
    // names one.
    center->unregisterObserver(o, nullptr, s2);
    EXPECT_EQ(center->getObserversForNotificationNamed(KTSTR("Ping"))->getCount(), 0);
    EXPECT_EQ(center->getObserversForNotificationNamed(KTSTR("Pong"))->getCount(), 0);
}

// A notification queued by an observer during a drain is delivered by the same call of
// fireQueuedNotifications, after the one that caused it.
TEST_F(NotificationCenterTest, ObserversPostingWhileTheQueueDrains)
{
    KTObject* sender = makeSender();
    KTTestObserver* o = makeObserver("o");
    center->registerObserver(o, KTSTR("First"), nullptr);
    center->registerObserver(o, KTSTR("Second"), nullptr);
    o->onNotification = [&](KTNotification* n) {
        // The name check ends the chain. Without it, the delivery of "Second" would post another
        // "Second", and so on with every delivery.
        if (textOf(n->getName()) == "First")
            center->postNotification(KTSTR("Second"), sender);
    };
    center->postNotification(KTSTR("First"), sender);
    center->fireQueuedNotifications();
    EXPECT_EQ(journal, (std::vector<std::string>{"o:First", "o:Second"}));
}

// An exception from an observer passes through the drain to the caller. The center must not remain
// in a draining state afterwards, or later posts would stay undelivered.
TEST_F(NotificationCenterTest, AnObserverExceptionLeavesTheQueueUsable)
{
    KTObject* sender = makeSender();
    KTTestObserver* o = makeObserver("o");
    center->registerObserver(o, KTSTR("Ping"), nullptr);
    o->onNotification = [](KTNotification*) { KTException::raiseFormat(KTSTR("KTTestObserverException"), "failed"); };
    center->postNotification(KTSTR("Ping"), sender);
    EXPECT_NE(KTCatchException([&] { center->fireQueuedNotifications(); }), nullptr);
    o->onNotification = nullptr;
    center->postNotification(KTSTR("Ping"), sender);
    center->fireQueuedNotifications();
    // One entry comes from the delivery that raised, journaled before its hook ran, and one from
    // the post after it. A queue stuck by the exception would leave this at 1.
    EXPECT_EQ(journal.size(), 2u);
}

TEST_F(NotificationCenterTest, AnObserverExceptionDuringAnImmediatePostLetsTheSenderGo)
{
    KTObject* sender = makeSender();
    KTTestObserver* o = makeObserver("o");
    center->registerObserver(o, KTSTR("Ping"), nullptr);
    o->onNotification = [](KTNotification*) { KTException::raiseFormat(KTSTR("KTTestObserverException"), "failed"); };
    // Read after registering and right before the post, so a difference in the last check can only
    // come from a hold the post left behind.
    const int before = sender->getRetainCount();
    EXPECT_NE(KTCatchException([&] { center->postNotification(KTSTR("Ping"), sender, nullptr, KTPostNow); }), nullptr);
    EXPECT_EQ(sender->getRetainCount(), before) << "the notification is gone with the sender it held";
}

// Damage is simulated through the state word: kStateReleased makes a living object look like a
// freed one. The first half damages an observer, the second a sender. In both cases the state is
// put back before the pool releases the object.
TEST_F(NotificationCenterTest, DamagedObserversAndSenders)
{
    KTObject* sender = makeSender();
    KTTestObserver* healthy = makeObserver("healthy");
    KTTestObserver* damaged = makeObserver("damaged");
    center->registerObserver(healthy, KTSTR("Ping"), nullptr);
    center->registerObserver(damaged, KTSTR("Ping"), nullptr);
    // The damaged observer is the newer row and would be called first, so the healthy one is only
    // reached if the walk goes on after the bad row.
    damaged->_setStateWord(KTObject::kStateReleased);
    LogCapture log;
    center->postNotification(KTSTR("Ping"), sender, nullptr, KTPostNow);
    damaged->_setStateWord(KTObject::kStateConstructed);
    EXPECT_EQ(journal, (std::vector<std::string>{"healthy:Ping"}));
    // The bad row was removed by the delivery and not just passed over; only the healthy
    // observer's row is left.
    EXPECT_EQ(center->getObserversForNotificationNamed(KTSTR("Ping"))->getCount(), 1);

    journal.clear();
    // Built by hand so that the sender can be set while healthy and damaged before delivery
    // starts. The direct call of _fireNotification then meets it in that state.
    KTNotification* n = KTNewObject<KTNotification>();
    n->setName(KTSTR("Ping"));
    n->setSender(sender);
    sender->_setStateWord(KTObject::kStateReleased);
    center->_fireNotification(n);
    EXPECT_TRUE(log.contains("The sender of a notification is damaged, so we skip sending the notification."));
    EXPECT_TRUE(journal.empty());
    // The repair has to come before the release below, because the notification gives up its hold
    // on the sender when it goes.
    sender->_setStateWord(KTObject::kStateConstructed);
    n->release();
}

// A damaged observer goes at the first delivery that meets it, also when it
// observes another name than the one posted.
TEST_F(NotificationCenterTest, ADamagedObserverOfAnotherNameIsRemovedByAnyDelivery)
{
    KTObject* sender = makeSender();
    KTTestObserver* healthy = makeObserver("healthy");
    KTTestObserver* damaged = makeObserver("damaged");
    center->registerObserver(healthy, KTSTR("Ping"), nullptr);
    center->registerObserver(damaged, KTSTR("Pong"), nullptr);
    center->registerObserver(damaged, KTSTR("Pang"), sender);
    damaged->_setStateWord(KTObject::kStateReleased);
    center->postNotification(KTSTR("Ping"), sender, nullptr, KTPostNow);
    // Repaired before the posts of "Pong" and "Pang" below. If those reach nobody, it is because
    // the rows are gone and not because a damaged observer was skipped.
    damaged->_setStateWord(KTObject::kStateConstructed);
    EXPECT_EQ(journal, (std::vector<std::string>{"healthy:Ping"}));
    EXPECT_EQ(center->getObserversForNotificationNamed(KTSTR("Pong"))->getCount(), 0);
    EXPECT_EQ(center->getObserversForNotificationNamed(KTSTR("Pang"))->getCount(), 0);
    center->postNotification(KTSTR("Pong"), sender, nullptr, KTPostNow);
    center->postNotification(KTSTR("Pang"), sender, nullptr, KTPostNow);
    EXPECT_EQ(journal, (std::vector<std::string>{"healthy:Ping"})) << "the repaired observer is no longer registered";
    EXPECT_EQ(center->getObserversForNotificationNamed(KTSTR("Ping"))->getCount(), 1);
}

// The sender is examined again between observers, not just once at the start. The breaking
// observer is registered last and so called first; the other one must not be handed a notification
// whose sender went bad in the meantime.
TEST_F(NotificationCenterTest, ASenderDamagedByAnObserverEndsTheDelivery)
{
    // One hold of this object belongs to the pool. The loop near the end therefore stops at a
    // count of 1; releasing further would leave the pool with a freed object.
    KTObject* sender = makeSender();
    KTTestObserver* first = makeObserver("first");
    KTTestObserver* breaking = makeObserver("breaking");
    center->registerObserver(first, KTSTR("Ping"), nullptr);
    center->registerObserver(breaking, KTSTR("Ping"), nullptr);
    breaking->onNotification = [&](KTNotification*) { sender->_setStateWord(KTObject::kStateReleased); };
    LogCapture log;
    center->postNotification(KTSTR("Ping"), sender, nullptr, KTPostNow);
    sender->_setStateWord(KTObject::kStateConstructed);
    // The center keeps its hold on a sender it found damaged; the test undoes
    // the damage, so it gives that hold back.
    while (sender->getRetainCount() > 1)
        sender->release();
    EXPECT_EQ(journal, (std::vector<std::string>{"breaking:Ping"}));
    EXPECT_TRUE(log.contains("The sender of a notification is damaged, so we skip sending the notification."));
}

// The center compares names by text at the time of each post. A registered name string is not
// frozen: changing it later changes which posts its row matches.
TEST_F(NotificationCenterTest, NamesMatchByTheirTextWhetherMutableOrNot)
{
    KTObject* sender = makeSender();
    KTString* mutableName = KTNewObject<KTString>();
    mutableName->autorelease();
    mutableName->appendString(KTSTR("Pi"));
    ASSERT_TRUE(mutableName->isMutable());
    KTTestObserver* byMutable = makeObserver("mutable");
    KTTestObserver* byFixed = makeObserver("fixed");
    center->registerObserver(byMutable, mutableName, nullptr);
    center->registerObserver(byFixed, KTSTR("Ping"), nullptr);
    // Registered as "Pi", then changed: the row follows the name's text.
    mutableName->appendString(KTSTR("ng"));
    center->postNotification(KTSTR("Ping"), sender, nullptr, KTPostNow);
    KTString* postedName = KTNewObject<KTString>();
    postedName->autorelease();
    postedName->appendString(KTSTR("Ping"));
    // A different, mutable string object with equal text matches both rows, so neither identity
    // nor mutability counts.
    center->postNotification(postedName, sender, nullptr, KTPostNow);
    center->postNotification(KTSTR("Pi"), sender, nullptr, KTPostNow);
    // Two posts reach both rows, the newer "fixed" first each time. The post of "Pi" adds nothing,
    // since the row registered under that text now reads "Ping".
    EXPECT_EQ(journal, (std::vector<std::string>{"fixed:Ping", "mutable:Ping", "fixed:Ping", "mutable:Ping"}));
}

TEST(KTNotification, Descriptions)
{
    ScopedPool pool;
    KTNotification* n = KTNewObject<KTNotification>();
    n->autorelease();
    // An unnamed notification contributes an empty name, which explains the leading space.
    EXPECT_EQ(textOf(n->getObjectDescription()), " from anyone with no special information");
    n->setName(KTSTR("Ping"));
    n->setSender(KTSTR("me"));
    n->setUserInfo(KTDictionary::create());
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    // The text of the user info that follows is left open.
    EXPECT_EQ(textOf(n->getObjectDescription()).rfind("Ping from me with ", 0), 0u);
    char expected[64];
    // The address is cut down to an unsigned int, so on a 64-bit platform the expected text holds
    // its lower half only.
    std::snprintf(expected, sizeof(expected), "0x%x Ping", unsigned(uintptr_t(n)));
    EXPECT_EQ(textOf(n->getFlatObjectDescription()), expected);
}

//==============================================================================
// Across threads

namespace {

// The main thread's center with the headless loop installed, restored after.
class DistributedNotificationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousLoop = KTMainLoop::getMainLoop();
        KTMainLoop::setMainLoop(&loop);
        gJournal = &journal;
    }
    // The loop is a member of the fixture, so the previous one must be back in place before this
    // object is destroyed.
    void TearDown() override
    {
        gJournal = nullptr;
        KTMainLoop::setMainLoop(previousLoop);
    }
    ScopedPool pool;
    KTHeadlessMainLoop loop;
    KTMainLoop* previousLoop = nullptr;
    std::vector<std::string> journal;
};

} // namespace

// The distributed center hands a post from a foreign thread to the main loop: the poster wakes the
// loop, and the main thread delivers when it runs the event.
TEST_F(DistributedNotificationTest, APostFromAnotherThreadReachesTheMainThreadAfterOneWakeUp)
{
    KTObject* sender = makeSender();
    KTTestObserver* observer = makeObserver("main");
    KTNotificationCenter* mainCenter = KTNotificationCenter::getDefaultCenter();
    // The test is only meaningful if the test runner's thread counts as the main thread, so it
    // stops here otherwise.
    ASSERT_TRUE(KTThread::getCurrentThread()->isMainThread());
    mainCenter->registerObserver(observer, KTSTR("KTTestCrossThreadNotification"), nullptr);

    std::thread poster([&] {
        KTNotificationCenter::getDistributedCenter()->postNotification(KTSTR("KTTestCrossThreadNotification"), sender);
    });
    // Joining before the checks makes the wake-up count final and shows that the post itself
    // delivered nothing.
    poster.join();
    EXPECT_EQ(loop.getWakeUpCount(), 1u);
    EXPECT_TRUE(journal.empty());  // nothing is delivered before the loop runs

    EXPECT_EQ(loop.runOnce(1000), 1);
    EXPECT_EQ(journal, (std::vector<std::string>{"main:KTTestCrossThreadNotification"}));
    EXPECT_EQ(loop.getNotificationEventCount(), 1u);
    EXPECT_EQ(loop.runUntilIdle(), 0);
    // The fixture did not create this center, so a row left in it could outlast the observer,
    // which goes with the pool.
    mainCenter->unregisterObserver(observer, nullptr, nullptr);
}

// On the main thread the post goes straight into that thread's own queue, so no wake-up is needed;
// delivery then waits for the next event to finish.
TEST_F(DistributedNotificationTest, APostFromTheMainThreadDoesNotWakeTheLoop)
{
    KTObject* sender = makeSender();
    KTTestObserver* observer = makeObserver("main");
    KTNotificationCenter* mainCenter = KTNotificationCenter::getDefaultCenter();
    mainCenter->registerObserver(observer, KTSTR("KTTestLocalNotification"), nullptr);
    KTNotificationCenter::getDistributedCenter()->postNotification(KTSTR("KTTestLocalNotification"), sender);
    EXPECT_EQ(loop.getWakeUpCount(), 0u);
    EXPECT_TRUE(mainCenter->hasQueuedNotifications());
    // Any dispatched event runs the end-of-event work, which drains the queue.
    loop.postEvent([] {});
    EXPECT_EQ(loop.runOnce(0), 1);
    EXPECT_EQ(journal.size(), 1u);

    LogCapture log;
    KTNotificationCenter::getDistributedCenter()->postNotification(KTSTR("KTTestLocalNotification"), sender, nullptr, KTPostNow);
    EXPECT_TRUE(log.contains("KTDistributedNotificationCenter::postNotification(..., KTPostNow) is not supported. Use KTPostWhenIdle."));
    mainCenter->unregisterObserver(observer, nullptr, nullptr);
}

// Many posts from several threads: each wakes once, the main thread sees every
// notification once, coalescing aside, and the other threads' centers get their
// copies too.
TEST_F(DistributedNotificationTest, ManyThreadsPostingWhileTheMainLoopRuns)
{
    KTObject* sender = makeSender();
    KTTestObserver* observer = makeObserver("main");
    KTNotificationCenter* mainCenter = KTNotificationCenter::getDefaultCenter();
    mainCenter->registerObserver(observer, KTSTR("KTTestBurstNotification"), nullptr);

    // Four threads with 200 posts each make 800, the number expected below for wake-ups and for
    // deliveries alike.
    constexpr int kThreads = 4;
    constexpr int kPosts = 200;
    std::atomic<int> running{kThreads};
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([&] {
            // Each poster has a center of its own, which receives the copies.
            KTTestObserver* local = makeObserverWithoutPool();
            KTNotificationCenter::getDistributedCenter()->registerObserver(local, KTSTR("KTTestBurstNotification"), nullptr);
            // Name and sender are the same in all posts, so coalescing is switched off with 0;
            // otherwise waiting posts could merge and the total would depend on timing.
            for (int i = 0; i < kPosts; ++i)
                KTNotificationCenter::getDistributedCenter()->postNotification(
                    KTSTR("KTTestBurstNotification"), sender, nullptr, KTPostWhenIdle, 0);
            // No loop runs on this thread, so the copies in its own center are delivered by hand,
            // while the local observer is still registered and alive.
            KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
            KTNotificationCenter::getDistributedCenter()->unregisterObserver(local, nullptr, nullptr);
            local->release();
            // Counted down as the last step, so the main thread keeps serving its loop until each
            // poster is through with its work.
            running--;
        });
    while (running.load() > 0)
        loop.runOnce(10);
    for (std::thread& poster : posters)
        poster.join();
    // The last posts may arrive after the final turn of the loop above. With all threads joined no
    // more can follow, so running until idle collects the rest.
    loop.runUntilIdle();
    EXPECT_EQ(loop.getWakeUpCount(), uint64_t(kThreads * kPosts));
    EXPECT_EQ(observer->received.size(), size_t(kThreads * kPosts));
    EXPECT_FALSE(mainCenter->hasQueuedNotifications());
    mainCenter->unregisterObserver(observer, nullptr, nullptr);
}

TEST_F(DistributedNotificationTest, RegisteringThroughTheDistributedCenterUsesTheCallersCenter)
{
    KTTestObserver* observer = makeObserver("o");
    KTNotificationCenter::getDistributedCenter()->registerObserver(observer, KTSTR("KTTestRegistration"), nullptr);
    EXPECT_EQ(KTNotificationCenter::getDefaultCenter()->getObserversForNotificationNamed(KTSTR("KTTestRegistration"))->getCount(), 1);
    KTNotificationCenter::getDistributedCenter()->unregisterObserver(observer, nullptr, nullptr);
    EXPECT_EQ(KTNotificationCenter::getDefaultCenter()->getObserversForNotificationNamed(KTSTR("KTTestRegistration"))->getCount(), 0);
    // Asking twice must give the same center; a new one for each call would lose the registrations
    // made before.
    EXPECT_EQ(KTThread::getCurrentThread()->getNotificationCenter(), KTThread::getCurrentThread()->getNotificationCenter());
}
