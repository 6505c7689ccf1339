// The note editor's representations over a recorded phrase in a headless
// 1600 × 1000 window: the first draw of 1,000 note blobs (envelopes sampled
// and pictures made) and their redraw from the cached pictures, a vertical
// zoom step that rebuilds every blob's shape, and a pitch transition whose
// two notes' best pitch positions lie 2,000 analysis frames apart. Each is
// reported with the share of a 16 ms frame it takes.
#include "QVEditorViewBenchSupport.h"

#include "Common/UserInterface/Representations/QVEditorMelodyRep.h"
#include "Common/UserInterface/Representations/TZDisplayRep.h"
#include "Common/UserInterface/Representations/TZRepresentationTypes.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace editorbench;

constexpr int kBlobs = 1000;

std::vector<TZDisplayRep*> repsOfType(EditorBenchScene& scene, int typeNumber)
{
    std::vector<TZDisplayRep*> reps;
    KTNumber* type = TZRepresentationTypes::si()->representationTypeFor(typeNumber);
    QVMelody* melody = scene.view->getCurrentMelody();
    for (int i = 0; melody && i < melody->melodyNotes()->getCount(); ++i)
        if (TZDisplayRep* rep = scene.view->getCurrentMelodyRep()->getSubRepresentationForItem(melody->noteAt(i), type))
            reps.push_back(rep);
    return reps;
}

// Every blob at its own place, into the offscreen picture (most fall outside
// it and are clipped; their pictures are made all the same).
void drawBlobs(EditorBenchScene& scene, const std::vector<TZDisplayRep*>& blobs)
{
    const _KTRect visible = scene.view->getVisibleRect();
    scene.target->lockFocus();
    KTGraphicsContext::getCurrentContext()->translateByPoint(KTMakePoint(-visible.x, -visible.y));
    for (TZDisplayRep* blob : blobs) {
        blob->getNewBackgroundRect();
        blob->draw(blob->getAppearanceRect());
    }
    scene.target->unlockFocus();
}

void BM_FirstDrawOf1000Blobs(benchmark::State& state)
{
    KTScopedAutoreleasePool pool;
    EditorBenchScene scene({.notes = kBlobs, .recorded = true});
    const std::vector<TZDisplayRep*> blobs = repsOfType(scene, QVEditorNoteRepType);
    if (blobs.size() != size_t(kBlobs))
        state.SkipWithError("the blobs are missing");
    for (auto _ : state) {
        state.PauseTiming();
        for (TZDisplayRep* blob : blobs)
            blob->invalidate(TZInvalidShape, TZInvalidateRegister);
        state.ResumeTiming();
        KTScopedAutoreleasePool framePool;
        drawBlobs(scene, blobs);
    }
    reportFrames(state);
}
BENCHMARK(BM_FirstDrawOf1000Blobs)->Unit(benchmark::kMillisecond);

void BM_CachedRedrawOf1000Blobs(benchmark::State& state)
{
    KTScopedAutoreleasePool pool;
    EditorBenchScene scene({.notes = kBlobs, .recorded = true});
    const std::vector<TZDisplayRep*> blobs = repsOfType(scene, QVEditorNoteRepType);
    if (blobs.size() != size_t(kBlobs))
        state.SkipWithError("the blobs are missing");
    drawBlobs(scene, blobs);
    for (auto _ : state) {
        KTScopedAutoreleasePool framePool;
        drawBlobs(scene, blobs);
    }
    reportFrames(state);
}
BENCHMARK(BM_CachedRedrawOf1000Blobs)->Unit(benchmark::kMillisecond);

// A vertical zoom step and the new rectangle of every blob it reshaped.
void BM_ZoomStepRebuildsEveryShape(benchmark::State& state)
{
    KTScopedAutoreleasePool pool;
    EditorBenchScene scene({.notes = kBlobs, .recorded = true});
    const std::vector<TZDisplayRep*> blobs = repsOfType(scene, QVEditorNoteRepType);
    bool in = true;
    for (auto _ : state) {
        KTScopedAutoreleasePool framePool;
        scene.view->_doZoom(1, in ? 1.4142136f : 0.70710700f, 1);
        for (TZDisplayRep* blob : blobs)
            benchmark::DoNotOptimize(blob->getNewBackgroundRect());
        in = !in;
    }
    reportFrames(state);
}
BENCHMARK(BM_ZoomStepRebuildsEveryShape)->Unit(benchmark::kMillisecond);

// Two notes of 2,000 frames each at 441 frames a second: the transition
// integrates the note-blend table across the 2,000 frames between their best
// pitch positions each time it is drawn.
void BM_PitchTransitionAcross2000Frames(benchmark::State& state)
{
    KTScopedAutoreleasePool pool;
    EditorBenchScene scene({.notes = 2, .noteLength = 2000 / 441.0, .recorded = true});
    QVMelody* melody = scene.view->getCurrentMelody();
    melody->noteAt(0)->setWantsPitchTransition(true);
    melody->noteAt(0)->setBestPitchPosition(0.6);
    melody->noteAt(1)->setBestPitchPosition(0.6 + 2000 / 441.0);
    scene.view->setToolMode(QVEditPitchTransitionTool);
    const std::vector<TZDisplayRep*> transitions = repsOfType(scene, QVEditorNotePitchTransRepType);
    if (transitions.empty()) {
        state.SkipWithError("the first note wants no pitch transition");
        return;
    }
    TZDisplayRep* transition = transitions.front();
    const _KTRect visible = scene.view->getVisibleRect();
    for (auto _ : state) {
        KTScopedAutoreleasePool framePool;
        transition->invalidate(TZInvalidAll, TZInvalidateRegister);
        scene.target->lockFocus();
        KTGraphicsContext::getCurrentContext()->translateByPoint(KTMakePoint(-visible.x, -visible.y));
        transition->getNewBackgroundRect();
        transition->draw(transition->getAppearanceRect());
        scene.target->unlockFocus();
    }
    reportFrames(state);
}
BENCHMARK(BM_PitchTransitionAcross2000Frames)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
