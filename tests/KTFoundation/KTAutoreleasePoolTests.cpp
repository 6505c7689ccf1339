/*
 * Checks when an autorelease pool lets go of its objects, which pool receives them, and what it
 * refuses. Most tests fill a pool with tracked objects that write their tag to a vector when
 * destroyed, then drain or release the pool and compare the vector. Pools stack up per thread, and
 * a new one becomes the innermost at once, so the order of creating and releasing them matters.
 * The vector has to outlive the pool, since releasing the pool can still destroy objects. The last
 * test runs in a child process because it cleans up the current task.
 */
#include "KTTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTTask.h"
#include "KTFoundation/Threads/KTThread.h"
#include "../Support/KTUnshardedScope.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {
// Records the order of deletions; may autorelease a partner when it goes.
class TrackedObject : public KTObject {
    // Goes together with KT_IMPLEMENT_CLASS, which stands outside the unnamed namespace further
    // down.
    KT_DECLARE_CLASS(TrackedObject)
public:
    // Borrowed from the test; null means that the deletion is not recorded.
    std::vector<int>* deleted = nullptr;
    int tag = 0;
    // Not retained here. The reference that came with the partner is handed to the pool when this
    // object goes.
    KTObject* partnerToAutorelease = nullptr;

    void releaseObjects() override
    {
        // Runs while the pool is releasing this object, so the partner joins the pool in the
        // middle of its drain.
        if (partnerToAutorelease)
            partnerToAutorelease->autorelease();
        KTObject::releaseObjects();
    }
    ~TrackedObject() override
    {
        if (deleted)
            deleted->push_back(tag);
    }
};

// The caller owns the one reference returned and usually passes it on with autorelease().
TrackedObject* makeTracked(std::vector<int>& deleted, int tag)
{
    auto* object = KTNewObject<TrackedObject>();
    object->deleted = &deleted;
    object->tag = tag;
    return object;
}
} // namespace

KT_IMPLEMENT_CLASS(TrackedObject, KTObject)

TEST(KTAutoreleasePool, DrainReleasesInAutoreleaseOrder)
{
    std::vector<int> deleted;
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    for (int tag : {1, 2, 3})
        makeTracked(deleted, tag)->autorelease();
    pool->releaseCollectedObjects();
    EXPECT_EQ(deleted, (std::vector<int>{1, 2, 3}));
    pool->release();
}

TEST(KTAutoreleasePool, ThresholdDefersReleasesUntilThePoolGoes)
{
    std::vector<int> deleted;
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    // Four objects are fewer than the threshold of 10, so the explicit drain does nothing.
    // Releasing the pool ignores the threshold and frees them in order.
    pool->setThreshold(10);
    for (int tag : {1, 2, 3, 4})
        makeTracked(deleted, tag)->autorelease();
    pool->releaseCollectedObjects();
    EXPECT_TRUE(deleted.empty());
    pool->release();
    EXPECT_EQ(deleted, (std::vector<int>{1, 2, 3, 4}));
}

TEST(KTAutoreleasePool, ObjectsAutoreleasedDuringADrainGoInTheSameDrain)
{
    std::vector<int> deleted;
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    TrackedObject* first = makeTracked(deleted, 1);
    first->partnerToAutorelease = makeTracked(deleted, 2);
    first->autorelease();
    pool->releaseCollectedObjects();
    // Object 1 adds object 2 while it is being released. A drain that had fixed its count
    // beforehand would leave 2 in the pool.
    EXPECT_EQ(deleted, (std::vector<int>{1, 2}));
    EXPECT_EQ(pool->getCollectedCount(), 0);
    pool->release();
}

TEST(KTAutoreleasePool, TwiceAutoreleasedObjectIsReleasedTwice)
{
    std::vector<int> deleted;
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    TrackedObject* object = makeTracked(deleted, 7);
    // Makes two references for two autoreleases. A pool that listed the object once would release
    // it once and leave it alive, with the vector empty.
    object->retain();
    object->autorelease();
    object->autorelease();
    pool->releaseCollectedObjects();
    EXPECT_EQ(deleted, (std::vector<int>{7}));
    pool->release();
}

TEST(KTAutoreleasePool, InnermostPoolFollowsTheStack)
{
    // Starts as a non-null marker, so the null expected below proves that the thread ran and had
    // no pool.
    KTAutoreleasePool* seenOnFreshThread = reinterpret_cast<KTAutoreleasePool*>(1);
    std::thread([&] { seenOnFreshThread = KTAutoreleasePool::autoreleasePool(); }).join();
    EXPECT_EQ(seenOnFreshThread, nullptr);

    KTAutoreleasePool* outer = KTNewObject<KTAutoreleasePool>();
    KTAutoreleasePool* inner = KTNewObject<KTAutoreleasePool>();
    EXPECT_EQ(KTAutoreleasePool::autoreleasePool(), inner);
    inner->release();
    EXPECT_EQ(KTAutoreleasePool::autoreleasePool(), outer);
    outer->release();
}

TEST(KTAutoreleasePool, PoolRefusesToBeAutoreleased)
{
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    LogCapture log;
    // The call logs a message and returns the pool itself, which stays the innermost one with its
    // reference count unchanged for the release below.
    EXPECT_EQ(pool->autorelease(), pool);
    EXPECT_TRUE(log.contains("Cannot autorelease an KTAutoreleasePool"));
    EXPECT_EQ(KTAutoreleasePool::autoreleasePool(), pool);
    pool->release();
}

TEST(KTAutoreleasePool, ThresholdBelowOneIsAnAssertion)
{
    ScopedPool scoped;
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    KTException* exception = KTCatchException([&] { pool->setThreshold(0); });
    ASSERT_NE(exception, nullptr);
    EXPECT_STREQ(exception->getName()->getCString(), "KTAssertionException");
    EXPECT_NE(std::string(exception->getReason()->getCString()).find("numberOfObjects >= 1"), std::string::npos);
    // The exception may belong to the pool released next, so an extra reference carries it past
    // that point.
    exception->retain();
    pool->release();
    exception->release();
}

TEST(KTAutoreleasePool, DamagedObjectsAreSkipped)
{
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    KTObject* object = KTNewObject<KTObject>();
    // Gives a live object the state of a released one, which the pool takes for damage.
    object->_setStateWord(KTObject::kStateReleased);
    LogCapture log;
    pool->autoreleaseObject(object);
    EXPECT_TRUE(log.contains("Autoreleasing damaged object"));
    EXPECT_EQ(pool->getCollectedCount(), 0);
    // The pool did not take the reference, so the test still owns it. The state is put back first
    // so that release() finds an ordinary object.
    object->_setStateWord(KTObject::kStateConstructed);
    object->release();
    pool->release();
}

TEST(KTAutoreleasePool, EachThreadDrainsItsOwnPool)
{
    std::vector<int> deleted;
    std::thread([&] {
        KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
        makeTracked(deleted, 1)->autorelease();
        EXPECT_FALSE(KTThread::getCurrentThread()->isMainThread());
        // Released on the thread that created it. The join then ensures that the vector is
        // complete before it is read.
        pool->release();
    }).join();
    EXPECT_EQ(deleted, (std::vector<int>{1}));
}

// The task's clean-up ends the process's life: it runs in a child.
static void startUpAgainAfterTheCleanUpInChild()
{
    KTFoundationStartUp();
    KTTask::getCurrentTask()->cleanUp();
    // Each marker is printed when its step succeeded, so the output shows which step failed.
    if (!KTAutoreleasePool::autoreleasePool())
        std::fprintf(stderr, "[first pool released]");
    KTAutoreleasePool* again = KTFoundationStartUp();
    // The new pool must exist, be the innermost, and be returned again by another start-up call
    // instead of being replaced.
    if (again && again == KTAutoreleasePool::autoreleasePool() && KTFoundationStartUp() == again)
        std::fprintf(stderr, "[new first pool]");
    {
        LogCapture log;
        KTNewObject<KTObject>()->autorelease();
        // Any line logged during the autorelease suppresses the marker.
        if (log.lines().empty())
            std::fprintf(stderr, "[autoreleased]");
    }
    std::exit(0);
}

TEST(KTAutoreleasePoolDeathTest, AfterTheTasksCleanUpTheStartUpMakesANewFirstPool)
{
    // The child runs this test alone, whichever shard asked for it.
    KTUnshardedScope unsharded;
    // The markers must follow one another directly and end the output; text before them is
    // allowed.
    EXPECT_EXIT(startUpAgainAfterTheCleanUpInChild(), ::testing::ExitedWithCode(0),
        "\\[first pool released\\]\\[new first pool\\]\\[autoreleased\\]$");
}
