// The object runtime's hot paths against their plain C++ equivalents:
// retain/release against an intrusive count, autorelease plus drain, the
// current-thread look-up against a thread_local pointer, and a protected block
// that does not raise against a bare try/catch.
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Threads/KTThread.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <stdexcept>

namespace {
// Sets each runtime operation beside a plain C++ counterpart, so that the difference between two
// times shows the cost of the runtime. The benchmarks that use KT objects or macros call startUp()
// first; the plain ones need no set-up. The counterparts keep their work alive with
// DoNotOptimize(), as the compiler could otherwise drop it.
struct IntrusiveCounted {
    std::atomic<int> count{1};
    void retain() { count.fetch_add(1, std::memory_order_relaxed); }
    // fetch_sub() returns the count before the subtraction, so 1 means that this call gave up the
    // last reference.
    bool release() { return count.fetch_sub(1, std::memory_order_acq_rel) == 1; }
};

thread_local int* tPlainPointer = nullptr;

void startUp()
{
    static bool started = (KTFoundationStartUp(), true);
    (void)started;
}
} // namespace

static void BM_KTObjectRetainRelease(benchmark::State& state)
{
    startUp();
    // The creator's reference is held through the loop, so the count moves between 1 and 2 and the
    // object is not freed until the release after it.
    KTObject* object = KTNewObject<KTObject>();
    for (auto _ : state) {
        object->retain();
        object->release();
    }
    object->release();
}
BENCHMARK(BM_KTObjectRetainRelease);

static void BM_IntrusiveCountRetainRelease(benchmark::State& state)
{
    auto* object = new IntrusiveCounted;
    for (auto _ : state) {
        object->retain();
        // The count goes 1, 2, 1, so this yields false and the delete after the loop frees the
        // object.
        benchmark::DoNotOptimize(object->release());
    }
    delete object;
}
BENCHMARK(BM_IntrusiveCountRetainRelease);

static void BM_AutoreleaseAndDrain(benchmark::State& state)
{
    startUp();
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    const int batch = int(state.range(0));
    KTObject* object = KTNewObject<KTObject>();
    for (auto _ : state) {
        // The same object enters the pool batch times, each entry matched by a retain, so the
        // drain brings its count back to 1.
        for (int i = 0; i < batch; ++i)
            object->retain()->autorelease();
        pool->releaseCollectedObjects();
    }
    // Counting objects and not iterations makes the rates for batches of 16 and 1,024 comparable.
    state.SetItemsProcessed(state.iterations() * batch);
    object->release();
    pool->release();
}
BENCHMARK(BM_AutoreleaseAndDrain)->Arg(16)->Arg(1024);

static void BM_CurrentThreadLookup(benchmark::State& state)
{
    startUp();
    for (auto _ : state)
        benchmark::DoNotOptimize(KTThread::getCurrentThread());
}
BENCHMARK(BM_CurrentThreadLookup);

static void BM_ThreadLocalPointer(benchmark::State& state)
{
    int value = 0;
    tPlainPointer = &value;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tPlainPointer);
        // Tells the compiler that memory may have changed, so the pointer is read again in each
        // iteration.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ThreadLocalPointer);

static void BM_ProtectedBlockWithoutRaise(benchmark::State& state)
{
    startUp();
    int counter = 0;
    for (auto _ : state) {
        KT_DURING
            benchmark::DoNotOptimize(++counter);
        KT_HANDLER(exception)
            benchmark::DoNotOptimize(exception);
        KT_ENDHANDLER
    }
}
BENCHMARK(BM_ProtectedBlockWithoutRaise);

static void BM_BareTryCatch(benchmark::State& state)
{
    int counter = 0;
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(++counter);
        } catch (const std::exception& e) {
            benchmark::DoNotOptimize(&e);
        }
    }
}
BENCHMARK(BM_BareTryCatch);

BENCHMARK_MAIN();
