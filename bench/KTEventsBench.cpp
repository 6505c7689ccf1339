// The user interface's hottest paths: the end-of-event processing after every
// key event with ten run-loop observers, and actions dispatched by name up a
// chain of ten responders (the top one answers, the nine below are skipped by
// their class's memory of unanswered names).
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Runtime/KTMethodTable.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTRunLoopObserver.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/KTUserInterfaceStartUp.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Responders/KTResponder.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Two benchmarks share this start-up and otherwise build their own objects. The first registers
// observers with the current event loop and reports the same key event as dispatched over and
// over. The second links responders by hand and sends an action in at the bottom, to be found by
// name in the top one's method table. Both do 100,000 operations per iteration and report them as
// items.
void startUp()
{
    static bool started = (KTFoundationStartUp(), KTRegisterUserInterfaceClasses(), true);
    (void)started;
}

long gObserverCalls = 0;
void countCall(KTRunLoopObserver*, KTRunLoopState) { ++gObserverCalls; }

// A link adds no method table, so it has no entry for "zoomIn" and an action has to travel on
// through getSuperresponder.
class BenchLink : public KTResponder {
    KT_DECLARE_CLASS(BenchLink)
public:
    KTResponder* getSuperresponder() override { return next; }
    // A bare pointer that retains nothing: the benchmark must keep the next responder alive for as
    // long as actions are sent.
    KTResponder* next = nullptr;
};

class BenchTop : public BenchLink {
    KT_DECLARE_CLASS(BenchTop)
    KT_DECLARE_METHOD_TABLE()
public:
    // Reached by name through the table entry below; the count gives the call a visible effect.
    void zoomIn(KTAction*) { ++handled; }
    long handled = 0;
};

} // namespace

KT_IMPLEMENT_CLASS(BenchLink, KTResponder)
KT_IMPLEMENT_CLASS(BenchTop, BenchLink)
KT_IMPLEMENT_METHOD_TABLE(BenchTop, BenchLink, KT_SETTER(BenchTop, "zoomIn", "KTAction *", zoomIn))

static void BM_EndOfEventProcessingOfKeyEvents(benchmark::State& state)
{
    startUp();
    KTScopedAutoreleasePool pool;
    std::vector<KTRunLoopObserver*> observers;
    for (int i = 0; i < 10; ++i) {
        KTRunLoopObserver* observer = KTNewObject<KTRunLoopObserver>();
        // The ten observers get the state numbers 0 to 9, one each, and share one handler.
        observer->setObservedState(i);
        observer->setIsRepeating(true);
        observer->setHandler(&countCall);
        observer->registerWithCurrentEventLoop();
        observers.push_back(observer);
    }
    // Made once and kept by the surrounding pool, so creating the event isn't part of the measured
    // time.
    KTEvent* key = KTEvent::createKeyEventWithKeyDescription(KTSTR("Command-S"));
    for (auto _ : state)
        for (int i = 0; i < 100000; ++i)
            KTEvent::didDispatchEvent(key);
    state.SetItemsProcessed(state.iterations() * 100000);
    for (KTRunLoopObserver* observer : observers) {
        // Unregistering comes first, so that the loop isn't left with an observer whose creation
        // reference has been given back.
        observer->unregisterFromCurrentEventLoop();
        observer->release();
    }
    benchmark::DoNotOptimize(gObserverCalls);
}
BENCHMARK(BM_EndOfEventProcessingOfKeyEvents)->Unit(benchmark::kMillisecond);

static void BM_ActionsByNameUpTenResponders(benchmark::State& state)
{
    startUp();
    KTScopedAutoreleasePool pool;
    BenchTop* top = KTNewObject<BenchTop>();
    std::vector<BenchLink*> links;
    // The chain is built from the top down. The first link points to top, the second to the first,
    // and after nine rounds next is the bottom link, where the actions go in.
    KTResponder* next = top;
    for (int i = 0; i < 9; ++i) {
        BenchLink* link = KTNewObject<BenchLink>();
        link->next = next;
        links.push_back(link);
        next = link;
    }
    KTAction* action = KTAction::createWithName(KTSTR("zoomIn"));
    for (auto _ : state) {
        KTScopedAutoreleasePool inner;
        // The drain falls at i = 0, 1024, 2048 and so on, 98 times in 100,000 dispatches, so
        // autoreleased objects from at most 1,024 dispatches pile up.
        for (int i = 0; i < 100000; ++i) {
            next->handleAction(action);
            // The invocations are autoreleased: drain like the loop does after each event.
            if ((i & 1023) == 0)
                inner.get()->releaseCollectedObjects();
        }
    }
    state.SetItemsProcessed(state.iterations() * 100000);
    benchmark::DoNotOptimize(top->handled);
    for (BenchLink* link : links)
        link->release();
    top->release();
}
BENCHMARK(BM_ActionsByNameUpTenResponders)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
