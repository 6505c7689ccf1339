// Key-value coding and cross-thread notifications: a cached getValueForKey
// against the direct getter it ends in, and the latency of a distributed post
// from another thread until the main thread's observer runs (median and 99.9th
// percentile over many round trips).
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTMainLoop.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Threads/KTRealTimeMailbox.h"
#include "KTFoundation/Threads/KTThread.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {
void startUp()
{
    static bool started = (KTFoundationStartUp(), true);
    (void)started;
}

class KTBenchTrack : public KTObject {
public:
    KTString* getTitle() { return _title; }
    intptr_t invokeMethodWithArguments(const char* selector, KTStorage* arguments) override
    {
        if (std::strcmp(selector, "getTitle") == 0)
            return KTSetTypedResult("KTString *", arguments, getTitle());
        return KTObject::invokeMethodWithArguments(selector, arguments);
    }
    KTString* _title = KTSTR("Intro");
};

using Clock = std::chrono::steady_clock;

class KTBenchObserver : public KTObject {
public:
    void handleNotification(KTNotification*) override
    {
        latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - postedAt.load()).count());
        delivered.fetch_add(1, std::memory_order_release);
    }
    std::atomic<Clock::time_point> postedAt{};
    std::atomic<int> delivered{0};
    std::vector<double> latencies;
};
} // namespace

static void BM_KeyValueCachedGetValueForKey(benchmark::State& state)
{
    startUp();
    auto* track = static_cast<KTBenchTrack*>((new KTBenchTrack)->_initNewObject());
    KTString* key = KTSTR("title");
    track->getValueForKey(key);  // caches the binding
    for (auto _ : state)
        benchmark::DoNotOptimize(track->getValueForKey(key));
    track->release();
}
BENCHMARK(BM_KeyValueCachedGetValueForKey);

static void BM_KeyValueDirectGetter(benchmark::State& state)
{
    startUp();
    auto* track = static_cast<KTBenchTrack*>((new KTBenchTrack)->_initNewObject());
    KTBenchTrack* volatile target = track;
    for (auto _ : state)
        benchmark::DoNotOptimize(target->getTitle());
    track->release();
}
BENCHMARK(BM_KeyValueDirectGetter);

// One round trip per post: the poster thread waits until the main thread's
// observer has run before it posts again, so each sample is one wake-up.
static void BM_DistributedPostLatency(benchmark::State& state)
{
    startUp();
    KTHeadlessMainLoop loop;
    KTMainLoop* previous = KTMainLoop::getMainLoop();
    KTMainLoop::setMainLoop(&loop);
    auto* observer = static_cast<KTBenchObserver*>((new KTBenchObserver)->_initNewObject());
    KTObject* sender = KTNewObject<KTObject>();
    KTString* name = KTSTR("KTBenchLatencyNotification");
    KTNotificationCenter::getDefaultCenter()->registerObserver(observer, name, nullptr);

    const int posts = int(state.range(0));
    for (auto _ : state) {
        observer->latencies.clear();
        observer->latencies.reserve(size_t(posts));
        observer->delivered = 0;
        std::atomic<bool> done{false};
        std::thread poster([&] {
            for (int i = 0; i < posts; ++i) {
                observer->postedAt = Clock::now();
                KTNotificationCenter::getDistributedCenter()->postNotification(name, sender);
                while (observer->delivered.load(std::memory_order_acquire) <= i)
                    std::this_thread::yield();
            }
            done = true;
        });
        while (!done.load())
            loop.runOnce(5);
        poster.join();
    }
    std::vector<double> sorted = observer->latencies;
    std::sort(sorted.begin(), sorted.end());
    if (!sorted.empty()) {
        state.counters["median_us"] = sorted[sorted.size() / 2];
        state.counters["p999_us"] = sorted[std::min(sorted.size() - 1, size_t(double(sorted.size()) * 0.999))];
    }
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(observer, nullptr, nullptr);
    KTMainLoop::setMainLoop(previous);
    observer->release();
    sender->release();
}
BENCHMARK(BM_DistributedPostLatency)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The cost on the posting thread alone, which is what the audio thread pays
// for each notification it hands over. The loop drains between batches,
// outside the timed region.
static void BM_RealTimeMailboxPost(benchmark::State& state)
{
    startUp();
    KTHeadlessMainLoop loop;
    KTMainLoop* previous = KTMainLoop::getMainLoop();
    KTMainLoop::setMainLoop(&loop);
    KTRealTimeMailbox mailbox(1024);
    KTObject* sender = KTNewObject<KTObject>();
    KTString* name = KTSTR("KTBenchMailboxNotification");
    int posted = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(mailbox.post(name, sender));
        if (++posted == 1000) {
            state.PauseTiming();
            loop.runUntilIdle();
            posted = 0;
            state.ResumeTiming();
        }
    }
    loop.runUntilIdle();
    KTMainLoop::setMainLoop(previous);
    sender->release();
}
BENCHMARK(BM_RealTimeMailboxPost);
