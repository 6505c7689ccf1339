// Speed of the model layer's hot paths: a change nobody listens to, a direct
// member write, and recording plus closing an undo step.
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTModelObject.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Values/KTNumber.h"

#include <benchmark/benchmark.h>

namespace {

// Measures three small model operations on a note with a single integer attribute. setUpNote
// describes that attribute to the runtime, which lets the write benchmark reach it by key instead
// of by member name. Each benchmark creates its own note and keeps creation and release outside
// the timed loop.
class KTBenchNote : public KTModelObject {
    KT_DECLARE_CLASS(KTBenchNote)
public:
    int32_t _pitch = 0;
};

void startUp()
{
    static bool started = (KTFoundationStartUp(), true);
    (void)started;
}

// The member is registered as _pitch, while the benchmarks address it by the key "pitch", without
// the underscore.
void setUpNote(KTClassDescription* d) { KT_ATTRIBUTE_MEMBER(d, KTBenchNote, _pitch); }

} // namespace

KT_IMPLEMENT_CLASS_WITH_SETUP(KTBenchNote, KTModelObject, setUpNote)

static void BM_DidChangeWithoutListeners(benchmark::State& state)
{
    startUp();
    KTBenchNote* note = KTNewObject<KTBenchNote>();
    KTModelObjectChangeKind* kind = KTModelObjectChangeKind::createStaticWithName(KTSTR("pitchChangeKind"));
    // No listener is ever added to the note, so the loop times only the cost of announcing a
    // change.
    for (auto _ : state)
        note->didChange(kind);
    kind->release();
    note->release();
}
BENCHMARK(BM_DidChangeWithoutListeners);

static void BM_DirectIntWrite(benchmark::State& state)
{
    startUp();
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    KTBenchNote* note = KTNewObject<KTBenchNote>();
    // The number is boxed once before the loop, so the timing covers the keyed write and not the
    // creation of a KTNumber. The extra reference is given back before the pool goes.
    KTNumber* value = static_cast<KTNumber*>(KTNumber::createWithIntValue(6000)->retain());
    for (auto _ : state)
        note->_setValueForKeyDirectly(value, KTSTR("pitch"), true);
    value->release();
    note->release();
    pool->release();
}
BENCHMARK(BM_DirectIntWrite);

static void BM_UndoRecordAndClose(benchmark::State& state)
{
    startUp();
    KTUndoManager* manager = KTNewObject<KTUndoManager>();
    KTBenchNote* note = KTNewObject<KTBenchNote>();
    // Each pass records one call and then starts a new frame, so every frame that is closed holds
    // exactly one recorded call.
    for (auto _ : state) {
        manager->registerMethodMethodCallForObject(note, "setValueForKey", "v@@", nullptr, KTSTR("pitch"));
        manager->newUndoFrame();
    }
    manager->release();
    note->release();
}
BENCHMARK(BM_UndoRecordAndClose);
