#include "KTTestSupport.h"

#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTCondition.h"
#include "KTFoundation/Threads/KTThread.h"
#include "Platform/System/PlatformScheduling.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

namespace {
int countMapEntries()
{
    KTThread::threadIterationWillStart();
    int count = KTThread::getThreadCount();
    KTThread::threadIterationDidStop();
    return count;
}

struct StartedWork {
    KTCondition* done = nullptr;
    KTThread* seenThread = nullptr;
    bool wasInMap = false;
    bool wasRunning = false;
};

void runStartedWork(void* argument)
{
    auto* work = static_cast<StartedWork*>(argument);
    work->seenThread = KTThread::getCurrentThread();
    work->wasInMap = work->seenThread->_getMapEntry() != nullptr;
    work->wasRunning = work->seenThread->isRunning();
    work->done->signal();
}

// A started thread that ran runStartedWork, once its function has returned;
// null when it could not be started or never ran.
KTThread* runStartedWorkToItsEnd(StartedWork& work)
{
    work.done = KTNewObject<KTCondition>();
    KTThread* thread = KTThread::detachThreadWithFunction(runStartedWork, &work);
    if (!thread || !work.done->waitForSignal())
        return nullptr;
    while (thread->isRunning())
        KTThread::yieldToOtherThread();
    return thread;
}
} // namespace

TEST(KTThread, CurrentThreadIsOneObjectPerThread)
{
    KTThread* main = KTThread::getCurrentThread();
    EXPECT_EQ(KTThread::getCurrentThread(), main);
    EXPECT_TRUE(main->isMainThread());
    KTThread* other = nullptr;
    std::thread([&] { other = KTThread::getCurrentThread(); }).join();
    EXPECT_NE(other, nullptr);
    EXPECT_NE(other, main);
}

TEST(KTThread, AdoptedThreadsLeaveTheMapWhenTheyEnd)
{
    // Threads an earlier test started may still be ending: the map's count
    // can only fall meanwhile, so this test looks at its own threads.
    const int before = countMapEntries();
    const int threads = 2000; // more than the map holds
    std::atomic<int> entered{0};
    for (int i = 0; i < threads; ++i)
        std::thread([&] {
            if (KTThread::getCurrentThread()->_getMapEntry())
                ++entered;
        }).join();
    EXPECT_EQ(entered.load(), threads) << "each thread found room: the ended ones had left";
    EXPECT_LE(countMapEntries(), before) << "none was left behind";
}

TEST(KTThread, StartedThreadIsInTheMapBeforeItsFunctionRuns)
{
    StartedWork work;
    KTThread* thread = runStartedWorkToItsEnd(work);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(work.seenThread, thread);
    EXPECT_TRUE(work.wasInMap);
    EXPECT_TRUE(work.wasRunning);
    // Releasing the owner's object frees the entry for the next thread.
    int before = countMapEntries();
    thread->release();
    EXPECT_EQ(countMapEntries(), before - 1);
    work.done->release();
}

TEST(KTThread, AThreadGivenTheIdentifierOfAStartedThreadThatEndedIsAThreadOfItsOwn)
{
    // A thread's identifier is given again once the thread has ended.
    StartedWork work;
    KTThread* ended = runStartedWorkToItsEnd(work);
    ASSERT_NE(ended, nullptr);
    const pthread_t endedID = ended->getThreadID();
    // The ended thread leaves its identifier free only once it has returned
    // from its last call, and the library gives it again to a thread started
    // after the ones that ended since: threads are started many at a time,
    // until some were given it.
    int given = 0;
    for (int round = 0; round < 100 && given == 0; ++round) {
        constexpr int kAtOnce = 16;
        std::array<KTThread*, kAtOnce> seen{};
        std::array<bool, kAtOnce> isGivenTheID{};
        std::vector<std::thread> threads;
        for (int i = 0; i < kAtOnce; ++i)
            threads.emplace_back([&, i] {
                isGivenTheID[size_t(i)] = pthread_equal(pthread_self(), endedID) != 0;
                seen[size_t(i)] = KTThread::getCurrentThread();
            });
        for (std::thread& thread : threads)
            thread.join();
        for (int i = 0; i < kAtOnce; ++i) {
            given += isGivenTheID[size_t(i)] ? 1 : 0;
            EXPECT_NE(seen[size_t(i)], ended) << "a thread " << (isGivenTheID[size_t(i)] ? "given the ended thread's identifier " : "")
                                               << "was handed the ended thread's object";
        }
    }
    ended->release();
    work.done->release();
    if (given == 0)
        GTEST_SKIP() << "no thread here was given the ended thread's identifier";
}

TEST(KTThread, IndexPastTheUsedEntriesIsNil)
{
    KTThread::threadIterationWillStart();
    int count = KTThread::getThreadCount();
    EXPECT_NE(KTThread::getThreadAtIndex(0), nullptr);
    EXPECT_EQ(KTThread::getThreadAtIndex(count), nullptr);
    KTThread::threadIterationDidStop();
}

TEST(KTThread, SleepingRefusesNegativeTimes)
{
    ScopedPool pool;
    KTThread::sleepCurrentThread(0);
    KTThread::sleepCurrentThread(0.0004);
    KTException* exception = KTCatchException([] { KTThread::sleepCurrentThread(-1); });
    ASSERT_NE(exception, nullptr);
    EXPECT_NE(std::string(exception->getReason()->getCString()).find("seconds >= 0"), std::string::npos);
}

TEST(KTThread, TimeCriticalPriorityReadsBack)
{
    KTThread* thread = nullptr;
    int priority = 0;
    std::thread([&] {
        thread = KTThread::getCurrentThread();
        thread->setThreadPriority(Platform::kTimeCriticalPriority);
        priority = thread->getThreadPriority();
    }).join();
    EXPECT_EQ(priority, Platform::kTimeCriticalPriority);
}

TEST(KTThread, ProcessorCountIsPositive)
{
    EXPECT_GE(KTThread::getCountOfActiveProcessors(), 1);
}
