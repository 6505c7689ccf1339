// Calls by name against a direct virtual call, and KTString formatting against
// snprintf into a stack buffer.
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

namespace {
// A small receiver answers by comparing selector strings, and the benchmarks reach it directly,
// through one kept invocation, or through a new invocation per call. The remaining benchmarks
// format similar text with snprintf and with the framework's string class. Loops that create
// autoreleased objects swap their pool every 256 rounds, inside the timed region, so memory stays
// bounded and the cost of freeing is counted in the result.
void startUp()
{
    static bool started = (KTFoundationStartUp(), true);
    (void)started;
}

// A receiver that answers a few names, the last one being the one called, so
// that the by-name path pays for a realistic chain of comparisons.
class BenchReceiver : public KTObject {
public:
    virtual int32_t getLevel() { return level; }
    virtual void setLevel(int32_t value) { level = value; }

    // Names are tried in order, so "setLevel" matches on the third comparison and "getLevel" on
    // the fourth. Anything else goes to the base class; a new method needs its own branch above
    // that last line.
    intptr_t invokeMethodWithArguments(const char* selector, KTStorage* arguments) override
    {
        if (std::strcmp(selector, "getName") == 0)
            return 0;
        if (std::strcmp(selector, "getTitle") == 0)
            return 0;
        if (std::strcmp(selector, "setLevel") == 0) {
            // Index 1 is also the place of the i in the "vi" that the create-and-invoke benchmark
            // passes.
            setLevel(KTGetTypedArgument<int32_t>("int", 1, arguments));
            return 0;
        }
        // The typed result goes through the argument storage as well as the return value, so the
        // type name given here must fit what getLevel returns.
        if (std::strcmp(selector, "getLevel") == 0)
            return KTSetTypedResult("int", arguments, getLevel());
        return KTObject::invokeMethodWithArguments(selector, arguments);
    }

    int32_t level = 3;
};
} // namespace

static void BM_DirectVirtualCall(benchmark::State& state)
{
    startUp();
    BenchReceiver* receiver = KTNewObject<BenchReceiver>();
    // The pointer itself is volatile, so it's read again on each pass. The compiler can't assume
    // which object it names and turn the virtual call into a direct or inlined one.
    BenchReceiver* volatile through = receiver;
    for (auto _ : state)
        benchmark::DoNotOptimize(through->getLevel());
    receiver->release();
}
BENCHMARK(BM_DirectVirtualCall);

// A kept invocation invoked again, as the undo manager and get bindings do.
static void BM_InvokeMethodWithArgumentsByName(benchmark::State& state)
{
    startUp();
    BenchReceiver* receiver = KTNewObject<BenchReceiver>();
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    KTMethodInvocation* invocation = KTMethodInvocation::createWithParameters(receiver, "getLevel", "i", 0);
    // The retain has to come before the pool is released, since the invocation is used long after
    // that pool has gone.
    invocation->retain();
    pool->release();
    for (auto _ : state)
        benchmark::DoNotOptimize(invocation->invoke());
    invocation->release();
    receiver->release();
}
BENCHMARK(BM_InvokeMethodWithArgumentsByName);

// Building the invocation each time, as a one-off call by name does.
static void BM_CreateAndInvokeByName(benchmark::State& state)
{
    startUp();
    BenchReceiver* receiver = KTNewObject<BenchReceiver>();
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    int i = 0;
    for (auto _ : state) {
        // The counter doubles as the argument, so successive calls store different levels.
        KTMethodInvocation::createWithParameters(receiver, "setLevel", "vi", i++)->invoke();
        // i has already been incremented here, so the first swap comes after call 256, the next
        // after 512.
        if ((i & 255) == 0) {
            pool->release();
            pool = KTNewObject<KTAutoreleasePool>();
        }
    }
    // Frees what has gathered since the last swap, at most 255 rounds' worth, while the receiver
    // still holds its creation reference.
    pool->release();
    receiver->release();
}
BENCHMARK(BM_CreateAndInvokeByName);

static void BM_Snprintf(benchmark::State& state)
{
    // The buffer is reused and nothing is allocated by this code; the first text is "Track 0:
    // Drums at -6.50 dB", far below 256 bytes.
    char buffer[256];
    int i = 0;
    for (auto _ : state) {
        snprintf(buffer, sizeof buffer, "Track %d: %s at %.2f dB", i++, "Drums", -6.5);
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(BM_Snprintf);

static void BM_KTStringCreateWithFormat(benchmark::State& state)
{
    startUp();
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    int i = 0;
    for (auto _ : state) {
        // Same format and arguments as the snprintf loop, so the difference is the cost of making
        // a string object and later freeing it.
        benchmark::DoNotOptimize(KTString::createWithFormat("Track %d: %s at %.2f dB", i++, "Drums", -6.5));
        if ((i & 255) == 0) {
            pool->release();
            pool = KTNewObject<KTAutoreleasePool>();
        }
    }
    pool->release();
}
BENCHMARK(BM_KTStringCreateWithFormat);

static void BM_KTStringCreateWithFormatObject(benchmark::State& state)
{
    startUp();
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    // Made once before the loop, so only its insertion through %@ is timed, not its creation.
    KTString* name = KTString::createStaticWithConstCString("Drums");
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(KTString::createWithFormat("Track %d: %@", i++, name));
        if ((i & 255) == 0) {
            pool->release();
            pool = KTNewObject<KTAutoreleasePool>();
        }
    }
    pool->release();
}
BENCHMARK(BM_KTStringCreateWithFormatObject);
