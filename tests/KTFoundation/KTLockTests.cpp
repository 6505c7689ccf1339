/*
 * Exercises the lock classes and the condition from several real threads, because holding a lock
 * means little to the thread that owns it. The lock tests probe from outside through one helper,
 * which reports whether a foreign thread could get in and leaves the lock as it found it. The
 * condition tests rest on signals being stored, so that signal and wait may come in either order.
 * Each object is created with one reference, which the test gives back at its end.
 */
#include "KTTestSupport.h"

#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTCondition.h"
#include "KTFoundation/Threads/KTLock.h"

#include <gtest/gtest.h>

#include <thread>

namespace {
// Joining before the return makes the write to taken visible here and keeps the captured
// references valid. A successful probe unlocks at once on the same thread, so the caller can probe
// again.
bool tryFromAnotherThread(KTLock* lock)
{
    bool taken = false;
    std::thread([&] {
        taken = lock->tryLock();
        if (taken)
            lock->unlock();
    }).join();
    return taken;
}
} // namespace

TEST(KTLock, TryLockTakesOnlyAFreeLock)
{
    KTLock* lock = KTNewObject<KTLock>();
    EXPECT_TRUE(lock->tryLock());
    EXPECT_FALSE(tryFromAnotherThread(lock));
    lock->unlock();
    EXPECT_TRUE(tryFromAnotherThread(lock));
    lock->release();
}

TEST(KTLock, GuardsSharedStateAcrossThreads)
{
    KTLock* lock = KTNewObject<KTLock>();
    long counter = 0;
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            KTLockGuard guard(lock);
            counter++;
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    // The increment is a separate read and write, so overlapping threads would lose counts. Two
    // threads of 20000 rounds reach 40000 only if the guard excludes them from each other.
    EXPECT_EQ(counter, 40000);
    lock->release();
}

TEST(KTLock, IsLockedIsNotOffered)
{
    ScopedPool pool;
    KTLock* lock = KTNewObject<KTLock>();
    KTException* exception = KTCatchException([&] { lock->isLocked(); });
    ASSERT_NE(exception, nullptr);
    EXPECT_STREQ(exception->getName()->getCString(), "KTNotImplementedException");
    EXPECT_STREQ(exception->getReason()->getCString(), "Function isLocked not implemented yet in KTFoundation/KTLock.");
    lock->release();
}

TEST(KTRecursiveLock, OwnerTakesItAgainAndOthersWaitForTheLastUnlock)
{
    auto* lock = KTNewObject<KTRecursiveLock>();
    lock->lock();
    lock->lock();
    EXPECT_TRUE(lock->tryLock());
    // Two lock calls and one successful tryLock make 3. Two unlocks bring it to 1, which still
    // shuts others out, and the third frees the lock.
    EXPECT_EQ(lock->_getLockLevel(), 3);
    lock->unlock();
    lock->unlock();
    EXPECT_FALSE(tryFromAnotherThread(lock));
    lock->unlock();
    EXPECT_TRUE(tryFromAnotherThread(lock));
    lock->release();
}

TEST(KTRecursiveLock, UnlockByAnotherThreadChangesNothing)
{
    auto* lock = KTNewObject<KTRecursiveLock>();
    lock->lock();
    // The foreign unlock is ignored without an exception, and the level stays at 1.
    std::thread([&] { lock->unlock(); }).join();
    EXPECT_EQ(lock->_getLockLevel(), 1);
    EXPECT_FALSE(tryFromAnotherThread(lock));
    lock->unlock();
    lock->release();
}

TEST(KTCondition, SignalsAreCounted)
{
    KTCondition* condition = KTNewObject<KTCondition>();
    EXPECT_TRUE(condition->signal());
    EXPECT_TRUE(condition->signal());
    // Both signals came before any wait. If they were merged into one, the second wait would block
    // forever.
    EXPECT_TRUE(condition->waitForSignal());
    EXPECT_TRUE(condition->waitForSignal());
    condition->release();
}

TEST(KTCondition, WakesAWaitingThread)
{
    KTCondition* ready = KTNewObject<KTCondition>();
    KTCondition* answer = KTNewObject<KTCondition>();
    int value = 0;
    std::thread worker([&] {
        ready->waitForSignal();
        value = 5;
        answer->signal();
    });
    ready->signal();
    answer->waitForSignal();
    EXPECT_EQ(value, 5);
    worker.join();
    ready->release();
    answer->release();
}
