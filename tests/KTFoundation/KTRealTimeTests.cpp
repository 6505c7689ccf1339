// The real-time check, the real-time mailbox, thread preparation and the
// callback barrier: what real-time work may and may not do, and how its
// notifications and failures reach the main thread.
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTCallbackBarrier.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMemory.h"
#include "KTFoundation/Runtime/KTRealTimeCheck.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTLock.h"
#include "KTFoundation/Threads/KTMainLoop.h"
#include "../Support/KTSanitizers.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Threads/KTRealTimeMailbox.h"
#include "KTFoundation/Threads/KTThread.h"
#include "KTTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Replaces the test executable's handler (which fails the test) while it lives,
// and records what it hears instead.
class ViolationRecorder {
public:
    // The call writes the current handler and its context into the two members before the new pair
    // takes over. Their nullptr initialisers run ahead of this body, so they don't wipe what is
    // stored here.
    ViolationRecorder() { KTSetRealTimeViolationHandler(&record, this, &_previous, &_previousContext); }
    // The recorder's own address is the handler's context, so the old pair must be back before the
    // object goes. Recorders that overlap have to end in reverse order of creation.
    ~ViolationRecorder() { KTSetRealTimeViolationHandler(_previous, _previousContext); }
    std::vector<std::string> what;
    std::string lastStack;

private:
    // Static, because the handler is a plain function pointer; the recorder travels in as the
    // context. It runs while the offending scope is still open and allocates for the strings, so
    // the tests that expect exactly one entry also rely on the handler's own allocations not being
    // reported.
    static void record(const char* what, const char* stack, void* context)
    {
        auto* self = static_cast<ViolationRecorder*>(context);
        self->what.emplace_back(what);
        // Only the newest stack is kept, while the names pile up in order.
        self->lastStack = stack;
    }
    KTRealTimeViolationHandler _previous = nullptr;
    void* _previousContext = nullptr;
};

} // namespace

// Out of line and exported, so that its name shows in the reported stack; the
// empty asm keeps the compiler from eliding the allocation.
__attribute__((noinline)) void allocateForTheStackTest()
{
    int* block = new int(7);
    asm volatile("" : : "r"(block) : "memory");
    delete block;
}

// The malloc counterpart of the function above. An unused malloc and free pair may be optimised
// away too, and then there would be nothing to report.
__attribute__((noinline)) void mallocForTheTest()
{
    void* block = std::malloc(16);
    asm volatile("" : : "r"(block) : "memory");
    std::free(block);
}

TEST(KTRealTimeCheck, EachForbiddenOperationIsReportedInsideAScopeOnly)
{
    // Both operands are made before a scope opens, so that a report can only come from the
    // operation under test.
    KTLock* lock = KTNewObject<KTLock>();
    KTException* exception = KTException::createWithNameReasonUserInfo(KTSTR("KTTestException"), KTSTR("on purpose"), nullptr);
    struct Case {
        const char* what;
        std::function<void()> operation;
    };
    // The text in each case is the report expected word for word as well as the trace label. An
    // operation must give exactly one report, so the KTFree after KTMalloc and the unlock after
    // lock may not add a second.
    std::vector<Case> cases = {
        {KT_TEST_OPERATOR_NEW_REPORT, [] { allocateForTheStackTest(); }},
        {"KTMalloc", [] { KTFree(KTMalloc(16)); }},
        {"KTLock::lock", [lock] { lock->lock(); lock->unlock(); }},
        {"KTLog", [] { KTLog("from real-time work"); }},
        {"KTException::raise", [exception] {
             // The raise is caught inside the operation, so control comes back to the loop and the
             // checks after it still run.
             KT_DURING
                 exception->raise();
             KT_HANDLER(caught)
             KT_ENDHANDLER
         }},
    };
#if !defined(KT_TEST_ADDRESS_SANITIZER)
    // AddressSanitizer puts its own malloc in place, so this case joins the list only in builds
    // without it.
    cases.push_back({"malloc", [] { mallocForTheTest(); }});
#endif
    LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new recorder for each case keeps the count of one from including reports of the case
        // before.
        ViolationRecorder recorder;
        c.operation();
        // The message after << is evaluated only when the check fails, so front() is not called on
        // an empty vector.
        EXPECT_TRUE(recorder.what.empty()) << "outside a scope: " << recorder.what.front();
        {
            KTRealTimeScope realTime;
            EXPECT_TRUE(KTIsInRealTimeScope());
            c.operation();
        }
        EXPECT_FALSE(KTIsInRealTimeScope());
        // ASSERT rather than EXPECT, because the next line indexes the vector and must not run
        // when it is empty.
        ASSERT_EQ(recorder.what.size(), 1u);
        EXPECT_EQ(recorder.what[0], c.what);
    }
    lock->release();
}

TEST(KTRealTimeCheck, TheReportCarriesTheOffendingStack)
{
    ViolationRecorder recorder;
    {
        KTRealTimeScope realTime;
        allocateForTheStackTest();
    }
    ASSERT_EQ(recorder.what.size(), 1u);
    // A substring search, since the stack may show the mangled symbol:
    // _Z23allocateForTheStackTestv still contains the plain name.
    EXPECT_NE(recorder.lastStack.find("allocateForTheStackTest"), std::string::npos) << recorder.lastStack;
}

TEST(KTRealTimeCheck, ScopesNestAndTheCheckCanBeSuspended)
{
    ViolationRecorder recorder;
    {
        KTRealTimeScope outer;
        {
            // Ends at once while the outer scope is open. The check that follows shows that
            // closing an inner scope doesn't end the outer one.
            KTRealTimeScope inner;
        }
        EXPECT_TRUE(KTIsInRealTimeScope());
        {
            // Switches the check off for this block although the outer scope is still open; when
            // it ends, the scope counts again.
            KTRealTimeCheckSuspension suspension;
            EXPECT_FALSE(KTIsInRealTimeScope());
            allocateForTheStackTest();
        }
        EXPECT_TRUE(recorder.what.empty());
        allocateForTheStackTest();
    }
    // The allocation ran twice, once suspended and once not, and only the second may appear.
    EXPECT_EQ(recorder.what, (std::vector<std::string>{KT_TEST_OPERATOR_NEW_REPORT}));
}

TEST(KTRealTimeCheck, AThreadAdoptedInsideAScopeIsReportedAndAPreparedOneIsNot)
{
    std::vector<std::string> unprepared;
    std::vector<std::string> prepared;
    {
        ViolationRecorder recorder;
        // A std::thread is started without KTThread, so it begins unprepared. The recorder was
        // installed on the test's thread and still hears this one: the handler is shared between
        // threads.
        std::thread([] {
            KTRealTimeScope realTime;
            EXPECT_FALSE(KTThread::isCurrentThreadPrepared());
            KTThread::getCurrentThread();
        }).join();
        // Read after the join, so the worker can no longer be appending, and copied out before the
        // recorder ends with the block.
        unprepared = recorder.what;
    }
    {
        ViolationRecorder recorder;
        std::thread([] {
            // Must come before the scope: the setup that getCurrentThread would otherwise do on
            // first use is then already done.
            KTThread::prepareCurrentThread();
            KTRealTimeScope realTime;
            EXPECT_TRUE(KTThread::isCurrentThreadPrepared());
            EXPECT_NE(KTThread::getCurrentThread(), nullptr);
        }).join();
        prepared = recorder.what;
    }
    ASSERT_FALSE(unprepared.empty());
    // Only the first report is compared, as adopting the thread may set off further ones.
    EXPECT_EQ(unprepared[0], "KTThread::getCurrentThread adopting a thread");
    EXPECT_TRUE(prepared.empty());
}

//==============================================================================
// Real-time work that must pass the check

namespace {

// Keeps senders as bare pointers for comparison, without retaining them, so a test has to hold its
// senders until it has compared them.
class MailboxObserver : public KTObject {
public:
    void handleNotification(KTNotification* notification) override
    {
        names.push_back(KTStringToStd(notification->getName()));
        senders.push_back(notification->getSender());
    }
    static std::string KTStringToStd(KTString* s) { return s ? s->getCString() : ""; }
    std::vector<std::string> names;
    std::vector<KTObject*> senders;
};

// Puts a headless loop in place of the main loop, so notifications posted from elsewhere are
// delivered only when a test runs the loop, on the test's own thread.
class RealTimeMainLoopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousLoop = KTMainLoop::getMainLoop();
        KTMainLoop::setMainLoop(&loop);
        observer = static_cast<MailboxObserver*>((new MailboxObserver)->_initNewObject());
        KTNotificationCenter::getDefaultCenter()->registerObserver(observer, KTSTR("KTTestRealTimeNotification"), nullptr);
    }
    // The observer is unregistered before its release, and the previous main loop is restored
    // before the loop member is destroyed, so neither is left registered after its end.
    void TearDown() override
    {
        KTNotificationCenter::getDefaultCenter()->unregisterObserver(observer, nullptr, nullptr);
        observer->release();
        KTMainLoop::setMainLoop(previousLoop);
    }
    // Declared ahead of the loop and therefore destroyed after it, so a pool is still there while
    // the loop goes away.
    ScopedPool pool;
    KTHeadlessMainLoop loop;
    KTMainLoop* previousLoop = nullptr;
    MailboxObserver* observer = nullptr;
};

} // namespace

// The test executable's own handler is in force here: any violation fails it.
TEST_F(RealTimeMainLoopTest, DrainingAPoolReleasingAListAndPostingNeedNothingForbidden)
{
    // With the check disabled the rest would pass without proving anything, so the test stops
    // here.
    ASSERT_TRUE(KTIsRealTimeCheckEnabled());
    KTRealTimeMailbox mailbox(8);
    KTObject* sender = KTNewObject<KTObject>();
    KTString* name = KTSTR("KTTestRealTimeNotification");
    std::thread audio([&] {
        KTThread::prepareCurrentThread();
        KTAutoreleasePool* threadPool = KTNewObject<KTAutoreleasePool>();
        // Room is reserved before a scope opens, so that adding never has to grow the storage. At
        // most 8 of the 16 places are used, since each round drains the pool before the next one
        // fills it.
        threadPool->setCapacity(16);
        std::vector<KTObject*> objects;
        for (int i = 0; i < 8; ++i)
            objects.push_back(KTNewObject<KTObject>());
        KTList* list = KTNewObject<KTList>();
        list->setCapacity(8);
        for (int round = 0; round < 3; ++round) {
            // Opened anew in each round, so the setup above and the final releases below stay
            // outside real-time work.
            KTRealTimeScope realTime;
            for (KTObject* object : objects)
                object->retain()->autorelease();
            // Undoes the eight retains of this round: each object goes from 1 to 2 with the retain
            // and back to 1 here.
            threadPool->releaseCollectedObjects();
            EXPECT_EQ(threadPool->getCollectedCount(), 0);
            for (KTObject* object : objects)
                list->addObject(object);
            // Rounds 0 and 1 empty the list and use it again; round 2 releases it with its eight
            // objects inside, so freeing a filled list is checked under the scope as well.
            if (round == 2) {
                list->release();
                list = nullptr;
            } else {
                list->removeAllObjects();
            }
            mailbox.post(name, sender);
        }
        for (KTObject* object : objects) {
            // A count of 1 shows that the pool and the list gave back every reference they took.
            EXPECT_EQ(object->getRetainCount(), 1);
            object->release();
        }
        threadPool->release();
    });
    audio.join();

    EXPECT_TRUE(mailbox.isPending());
    // Three posts, one wake-up: while the mailbox is pending, later posts don't wake the loop
    // again.
    EXPECT_EQ(mailbox.getWakeUpCount(), 1u);
    EXPECT_TRUE(observer->names.empty());
    EXPECT_GE(loop.runOnce(1000), 1);
    // The three posts of one name and sender coalesce into one delivery.
    EXPECT_EQ(observer->names, (std::vector<std::string>{"KTTestRealTimeNotification"}));
    EXPECT_EQ(observer->senders, (std::vector<KTObject*>{sender}));
    EXPECT_FALSE(mailbox.isPending());
    sender->release();
}

TEST_F(RealTimeMainLoopTest, AFullMailboxDropsAndCountsAndTheNextPostWakesAgain)
{
    KTRealTimeMailbox mailbox(2);
    ASSERT_EQ(mailbox.getCapacity(), 2);
    // Three different senders keep the posts from coalescing, so the third really needs a third
    // place in a mailbox of two.
    KTObject* senders[3] = {KTNewObject<KTObject>(), KTNewObject<KTObject>(), KTNewObject<KTObject>()};
    KTString* name = KTSTR("KTTestRealTimeNotification");
    {
        KTRealTimeScope realTime;
        EXPECT_TRUE(mailbox.post(name, senders[0]));
        EXPECT_TRUE(mailbox.post(name, senders[1]));
        EXPECT_FALSE(mailbox.post(name, senders[2]));
    }
    EXPECT_EQ(mailbox.getDroppedCount(), 1u);
    EXPECT_EQ(loop.getWakeUpCount(), 1u);
    loop.runUntilIdle();
    EXPECT_EQ(observer->senders, (std::vector<KTObject*>{senders[0], senders[1]}));

    // The drain has freed the places and ended the pending state, so this post is accepted and
    // wakes the loop a second time.
    EXPECT_TRUE(mailbox.post(name, senders[2]));
    EXPECT_EQ(loop.getWakeUpCount(), 2u);
    loop.runUntilIdle();
    EXPECT_EQ(observer->senders.back(), senders[2]);
    for (KTObject* sender : senders)
        sender->release();
}

namespace {
// The user info of each delivery, kept.
class UserInfoObserver : public KTObject {
public:
    void handleNotification(KTNotification* notification) override
    {
        KTDictionary* info = notification->getUserInfo();
        if (info)
            info->retain();
        // A null user info is recorded too, so that an index in the vector matches the delivery of
        // the same number.
        infos.push_back(info);
    }
    void releaseObjects() override
    {
        for (KTDictionary* info : infos)
            if (info)
                info->release();
        infos.clear();
        KTObject::releaseObjects();
    }
    std::vector<KTDictionary*> infos;
};
} // namespace

TEST_F(RealTimeMainLoopTest, AnObjectPostedFromRealTimeWorkArrivesAsTheUserInfoAndIsLetGo)
{
    // adopt takes over the reference from KTNewObject without adding one, so resetting the KTRef
    // further down can free the observer and the dictionaries it keeps.
    KTRef<UserInfoObserver> infos = KTRef<UserInfoObserver>::adopt(KTNewObject<UserInfoObserver>());
    KTString* name = KTSTR("KTTestRealTimeUserInfoNotification");
    KTString* key = KTSTR("exception");
    // A name of its own, which the fixture's observer is not registered for.
    KTNotificationCenter::getDefaultCenter()->registerObserver(infos.get(), name, nullptr);
    KTObject* senders[2] = {KTNewObject<KTObject>(), KTNewObject<KTObject>()};
    KTObject* payload = KTNewObject<KTObject>();
    {
        KTRealTimeMailbox mailbox(4);
        {
            KTRealTimeScope realTime;
            EXPECT_TRUE(mailbox.postWithUserInfoObject(name, senders[0], key, payload));
            EXPECT_TRUE(mailbox.postWithUserInfoObject(name, senders[1], key, nullptr));
        }
        // One reference is the test's, the other the mailbox's.
        EXPECT_EQ(payload->getRetainCount(), 2) << "the mailbox holds it until the drain";
        loop.runUntilIdle();
        ASSERT_EQ(infos->infos.size(), 2u);
        ASSERT_NE(infos->infos[0], nullptr);
        EXPECT_EQ(infos->infos[0]->getObjectForKey(key), payload);
        ASSERT_NE(infos->infos[1], nullptr) << "a nil object gives an empty user info";
        EXPECT_EQ(infos->infos[1]->getCount(), 0);
        // The observer's dictionaries hold the payload, so it must be unregistered and freed
        // first; only then does the count tell whether the drain let go.
        KTNotificationCenter::getDefaultCenter()->unregisterObserver(infos.get(), nullptr, nullptr);
        infos = KTRef<UserInfoObserver>();
        EXPECT_EQ(payload->getRetainCount(), 1) << "the drain let go of it";

        // A mailbox that ends undrained lets go of what it holds.
        {
            KTRealTimeScope realTime;
            EXPECT_TRUE(mailbox.postWithUserInfoObject(name, senders[0], key, payload));
        }
        EXPECT_EQ(payload->getRetainCount(), 2);
    }
    EXPECT_EQ(payload->getRetainCount(), 1);
    payload->release();
    for (KTObject* sender : senders)
        sender->release();
}

//==============================================================================
// Callback barrier

TEST_F(RealTimeMainLoopTest, ACallbackBarrierStopsEveryKindOfFailureAndTheMainLoopReportsIt)
{
    KTCallbackBarrier barrier("test callback");
    struct Case {
        const char* label;
        std::function<void()> body;
        std::string expectedLine;
    };
    const std::vector<Case> cases = {
        {"raise", [] { KTException::raiseFormat(KTSTR("KTTestException"), "broken %i", 7); },
            "Exception in callback test callback: KTTestException broken 7"},
        {"std::exception", [] { throw std::runtime_error("bad state"); },
            "Exception in callback test callback: std::exception bad state"},
        {"anything else", [] { throw 42; }, "Exception in callback test callback: unknown C++ exception"},
    };
    int expectedFailures = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Starts as true, so the false expected below can only come from the barrier.
        bool finished = true;
        std::thread callbackThread([&] {
            KTThread::prepareCurrentThread();
            ScopedPool threadPool;
            LogCapture quiet;  // the raise's own log line
            // An exception that left the thread's function would end the process through
            // std::terminate; the barrier turns it into a false result.
            finished = barrier.call(c.body);
        });
        callbackThread.join();
        EXPECT_FALSE(finished);
        // The count runs on through 1, 2 and 3: reporting a failure clears the unreported state
        // but not the total.
        EXPECT_EQ(barrier.getFailureCount(), ++expectedFailures);
        EXPECT_TRUE(barrier.hasUnreportedFailure());
        // Created after the callback thread has ended, so it hears only what the main loop logs.
        LogCapture log;
        loop.runUntilIdle();
        EXPECT_TRUE(log.contains(c.expectedLine)) << (log.lines().empty() ? "" : log.lines().back());
        EXPECT_FALSE(barrier.hasUnreportedFailure());
    }
    EXPECT_TRUE(barrier.call([] {}));
    EXPECT_EQ(barrier.getFailureCount(), expectedFailures);
}

TEST(KTCallbackBarrier, FailuresBeforeTheReportAreCountedInIt)
{
    KTCallbackBarrier barrier("burst");
    for (int i = 0; i < 3; ++i)
        barrier.call([] { throw std::runtime_error("again"); });
    LogCapture log;
    // Counts reports, not failures: three failures of one barrier make one line, the first named
    // and "2 more" added. The second call finds nothing left and returns 0.
    EXPECT_EQ(KTCallbackBarrier::reportAll(), 1);
    EXPECT_TRUE(log.contains("Exception in callback burst: std::exception again (and 2 more)"));
    EXPECT_EQ(KTCallbackBarrier::reportAll(), 0);
}
