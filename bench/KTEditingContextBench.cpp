// Cost of a model change through an editing context: 10^5 changes in one
// event, then the event's announcement, for contexts of growing size. The time
// per change must not grow with the number of objects the context holds.
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTEditingContext.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTModelObject.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Values/KTNumber.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// A note class with a single registered attribute gives the benchmark something to change by key.
// The benchmark fills a context with notes, spreads its writes over them in turn, then has the
// context post what it gathered. Undo records and autoreleased objects from one round are thrown
// away before the next begins, so rounds don't build on each other.
class KTBenchEditedNote : public KTModelObject {
    KT_DECLARE_CLASS(KTBenchEditedNote)
public:
    int32_t _pitch = 0;
};

// The member goes in as "_pitch", while the benchmark writes through the key "pitch"; a renamed
// field needs both strings changed.
void setUpEditedNote(KTClassDescription* d) { KTAddAttributeMember(d, KT_MEMBER_OFFSET(KTBenchEditedNote, _pitch), "_pitch", 'i'); }

void startUp()
{
    // A static initialiser runs once, however often the benchmark is entered for its three sizes.
    static bool started = (KTFoundationStartUp(), true);
    (void)started;
}

constexpr int kChangesPerEvent = 100000;

} // namespace

KT_IMPLEMENT_CLASS_WITH_SETUP(KTBenchEditedNote, KTModelObject, setUpEditedNote)

static void BM_EditingContextChangesInOneEvent(benchmark::State& state)
{
    startUp();
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    KTEditingContext* context = KTNewObject<KTEditingContext>();
    const int objectCount = int(state.range(0));
    std::vector<KTBenchEditedNote*> notes;
    for (int i = 0; i < objectCount; ++i) {
        notes.push_back(KTNewObject<KTBenchEditedNote>());
        context->addObject(notes.back());
    }
    // Retained here because the same number serves every round; the matching release follows the
    // loop.
    KTNumber* value = static_cast<KTNumber*>(KTNumber::createWithIntValue(6000)->retain());
    KTString* key = KTSTR("pitch");
    for (auto _ : state) {
        KTAutoreleasePool* eventPool = KTNewObject<KTAutoreleasePool>();
        // With 1,000 notes each one is written 100 times per event, with 100,000 just once, so the
        // number of writes stays equal while the number of changed objects grows.
        for (int i = 0; i < kChangesPerEvent; ++i)
            notes[size_t(i % objectCount)]->_setValueForKeyDirectly(value, key, true);
        context->_postChangeNotifications();
        // Clearing the undo stack and draining the event's pool are kept out of the measured time.
        state.PauseTiming();
        context->getUndoManager()->clearStack();
        eventPool->release();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kChangesPerEvent);
    value->release();
    context->responderHierarchyWillBeReleased();
    // The vector holds bare pointers, so the references from creation are given back one by one
    // after the context has gone.
    context->release();
    for (KTBenchEditedNote* note : notes)
        note->release();
    pool->release();
}
BENCHMARK(BM_EditingContextChangesInOneEvent)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
