// The retain-cycle detector: a pass over 1, 100 and 1,000 candidates, each in
// a ring of three objects that retain each other, and a pool drain with no
// candidate (what every main-thread drain pays).
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Runtime/KTRetainCycleDetector.h"

#include <benchmark/benchmark.h>

namespace {

class BenchRingNode : public KTObject {
    KT_DECLARE_CLASS(BenchRingNode)
public:
    void releaseObjects() override
    {
        KTReleaseAndClear(_next);
        KTObject::releaseObjects();
    }
    KTObject* _next = nullptr;
};

void setUpBenchRingNode(KTClassDescription* d) { KT_RELATIONSHIP_MEMBER(d, BenchRingNode, _next, "BenchRingNode", false); }

void startUp()
{
    static bool started = (KTFoundationStartUp(), true);
    (void)started;
}

// a -> b -> c -> a, with a registered as its outside holder lets go.
void registerRing()
{
    BenchRingNode* a = KTNewObject<BenchRingNode>();
    BenchRingNode* b = KTNewObject<BenchRingNode>();
    BenchRingNode* c = KTNewObject<BenchRingNode>();
    KTAssign(a->_next, static_cast<KTObject*>(b));
    KTAssign(b->_next, static_cast<KTObject*>(c));
    KTAssign(c->_next, static_cast<KTObject*>(a));
    b->release();
    c->release();
    KTRetainCycleDetector::registerCandidate(a);
    a->release();
}

} // namespace

KT_IMPLEMENT_CLASS_WITH_SETUP(BenchRingNode, KTObject, setUpBenchRingNode)

static void BM_KTRetainCycleDetectorPassOverRings(benchmark::State& state)
{
    startUp();
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < state.range(0); i++)
            registerRing();
        state.ResumeTiming();
        KTRetainCycleDetector::autoreleasePoolDidAutorelease();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_KTRetainCycleDetectorPassOverRings)->Arg(1)->Arg(100)->Arg(1000);

static void BM_KTAutoreleasePoolDrainWithoutCandidates(benchmark::State& state)
{
    startUp();
    // One object in the pool, so that the drain runs and asks the detector.
    for (auto _ : state) {
        KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
        KTNewObject<KTObject>()->autorelease();
        pool->release();
    }
}
BENCHMARK(BM_KTAutoreleasePoolDrainWithoutCandidates);
BENCHMARK_MAIN();
