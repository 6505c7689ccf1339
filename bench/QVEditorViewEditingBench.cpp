// Editing the note editor, 1600 × 1000 pixels, over a melody of 2,000 notes
// in a headless window: one pitch-drag event (the model change, the
// invalidation and the redraw of the dirty area), one amplitude-slider event
// of an inspector, and a rubber-band check over all notes. Each is reported
// with the share of a 16 ms frame it takes.
#include "QVEditorViewBenchSupport.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/QVCommonModelStartUp.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "Common/UserInterface/Documents/QVArrangementDocument.h"
#include "Common/UserInterface/EditorWindows/QVHrmvViewController.h"
#include "Common/UserInterface/MelodyViews/QVEditorView.h"
#include "Common/UserInterface/QVCommonUserInterfaceStartUp.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/KTUserInterfaceStartUp.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Windows/KTWindow.h"
#include "Common/UserInterface/Representations/TZDisplayRep.h"
#include "Common/UserInterface/Representations/TZRepresentationTypes.h"
#include "KTFoundation/Collections/KTList.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace editorbench;

// The middle of a note's blob in the visible area.
_KTPoint visibleNoteMiddle(EditorBenchScene& scene)
{
    const _KTRect visible = scene.view->getVisibleRect();
    KTList* notes = scene.view->getCurrentMelody()->melodyNotes();
    KTNumber* noteType = TZRepresentationTypes::si()->representationTypeFor(QVEditorNoteRepType);
    // Takes the first note, in melody order, whose blob has a width and its middle inside the
    // visible area. A blob at (100, 200) of 40 × 20 gives (120, 210).
    for (int i = 0; i < notes->getCount(); ++i) {
        TZDisplayRep* rep = scene.view->getCurrentMelodyRep()->getSubRepresentationForItem(
            static_cast<TZDisplayedItem*>(notes->getObjectAtIndex(i)), noteType);
        // A note without a representation gets the zero rectangle, whose width of 0 fails the test
        // below.
        const _KTRect r = rep ? rep->getAppearanceRect() : KTZeroRect;
        if (r.width > 0 && KTPointInRect(KTMakePoint(r.x + 0.5f * r.width, r.y + 0.5f * r.height), visible))
            return KTMakePoint(r.x + 0.5f * r.width, r.y + 0.5f * r.height);
    }
    // With no such blob the middle of the visible area serves, so the caller gets a point inside
    // the view in either case.
    return KTMakePoint(visible.x + 0.5f * visible.width, visible.y + 0.5f * visible.height);
}

// Plays one long drag: a press before the loop, one move with its redraw in each iteration, and
// the release after it. The cost of press and release is not timed.
void BM_PitchDragEvent(benchmark::State& state)
{
    KTScopedAutoreleasePool pool;
    EditorBenchScene scene;
    scene.view->setCurrentNoteSnapMode(0);
    scene.view->setToolMode(QVEditPitchTool);
    // Draws the window once beforehand, so that the first timed event does not also pay for the
    // window's first display.
    scene.view->getEffectiveWindow()->displayContent();
    const _KTPoint start = visibleNoteMiddle(scene);
    scene.view->mouseDown(start, 0, 1);
    // The notes have no recordings to shape their blobs: the press takes the
    // first visible note as a press on its blob would.
    KTList* notes = scene.view->getCurrentMelody()->melodyNotes();
    // The list of objects ends with a null pointer.
    KTList* first = KTList::createWithObjects(notes->getObjectAtIndex(0), nullptr);
    scene.view->getCurrentMelodyRep()->selectRepsOfTypesForItems(scene.view->getHitSubrepTypes(), first);
    // Comes after the press, which sets its own hit from the point it was given; the moves below
    // are meant to drag the first note.
    scene.view->setHitRepresentation(scene.view->getCurrentMelodyRep()->getSubRepresentationForItem(
        static_cast<TZDisplayedItem*>(notes->getObjectAtIndex(0)), TZRepresentationTypes::si()->representationTypeFor(QVEditorNoteRepType)));
    _KTPoint previous = start;
    bool up = true;
    for (auto _ : state) {
        KTScopedAutoreleasePool framePool;
        // Alternates between 2 above the start and the start itself. Each event thus moves by 2,
        // yet the note never drifts away, however many iterations run.
        const _KTPoint next = KTMakePoint(start.x, up ? start.y - 2 : start.y);
        scene.view->mouseMoved(next, previous, 0);
        scene.view->getEffectiveWindow()->displayContent();
        // Each move takes the point before it as well, so this has to follow every event; the
        // release after the loop uses the last one.
        previous = next;
        up = !up;
    }
    scene.view->mouseUp(previous, 0);
    reportFrames(state);
}
BENCHMARK(BM_PitchDragEvent)->Unit(benchmark::kMillisecond);

// Times the action alone: nothing in the loop asks the window to draw. All notes are selected
// first, so one event concerns all 2,000 of them.
void BM_AmplitudeSliderEvent(benchmark::State& state)
{
    KTScopedAutoreleasePool pool;
    EditorBenchScene scene;
    scene.view->setToolMode(QVEditAmplitudeTool);
    scene.view->getCurrentMelodyRep()->selectRepsOfTypesForItems(scene.view->getHitSubrepTypes(), scene.view->getCurrentMelody()->melodyNotes());
    // A mouse-moved event is made current for the whole loop, as it would be while a slider is
    // dragged, and is taken away again afterwards so that it does not outlast the benchmark.
    KTEvent::setCurrentEvent(KTEvent::createMouseEventWith(KTMouseMovedEvent, KTMakePoint(0, 0), 0, KTPrimaryMouseButton, 0));
    KTAction* action = KTAction::createWithName(KTSTR("QVTakeAmpOffsetAction"));
    // Held by a reference of its own across the iterations and released after the loop.
    action->retain();
    bool up = true;
    for (auto _ : state) {
        KTScopedAutoreleasePool framePool;
        // Switching between 1.1 and 1.0 gives every event a value different from the last one.
        scene.view->handleInspectorAction(action, up ? 1.1f : 1.0f, nullptr);
        up = !up;
    }
    KTEvent::setCurrentEvent(nullptr);
    action->release();
    reportFrames(state);
}
BENCHMARK(BM_AmplitudeSliderEvent)->Unit(benchmark::kMillisecond);

// Times the selection check without a redraw.
void BM_RubberBandCheck(benchmark::State& state)
{
    KTScopedAutoreleasePool pool;
    EditorBenchScene scene;
    const _KTRect visible = scene.view->getVisibleRect();
    bool wide = true;
    for (auto _ : state) {
        KTScopedAutoreleasePool framePool;
        // The rectangle switches between the full and half the visible width, 1600 and 800 for a
        // view that fills the clip, so each check meets a changed rectangle. Its origin and height
        // stay the same.
        scene.view->setSelectionRect(KTMakeRect(visible.x, visible.y, wide ? visible.width : 0.5f * visible.width, visible.height));
        scene.view->checkSelectionRect(false);
        wide = !wide;
    }
    reportFrames(state);
}
BENCHMARK(BM_RubberBandCheck)->Unit(benchmark::kMillisecond);

} // namespace

// Defines main, so this file makes a program of its own and cannot be linked with another file
// that uses the macro.
BENCHMARK_MAIN();
