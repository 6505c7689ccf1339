// Editing the note editor, 1600 × 1000 pixels, over a melody of 2,000 notes
// in a headless window: one pitch-drag event (the model change, the
// invalidation and the redraw of the dirty area), one amplitude-slider event
// of an inspector, and a rubber-band check over all notes. Each is reported
// with the share of a 16 ms frame it takes.
#include "QVCommonUserInterfaceBenchSupport.h"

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

constexpr int kNotes = 2000;
constexpr double kNoteLength = 0.25;
constexpr double kFrameSeconds = 0.016;

// The note-editor window's inspector strip along the top.
class BenchEditorController : public QVHrmvViewController {
public:
    _KTRect getInspectorFrame() override { return KTMakeRect(0, 0, 1600, 20); }
};

struct Scene {
    Scene()
    {
        startCommonUserInterfaceBench();
        loop = KTEventLoop::createHeadless();
        loop->install();
        application = KTNewObject<QVHarmovaApplication>();
        application->registerResourceDirectory(KTFilePath::createWithPosixPath(KTSTR(ZEPHRA_RESOURCES_DIR)));
        document = KTNewObject<QVArrangementDocument>();
        QVMelody* melody = document->getArrangement()->getTrackAtIndex(0)->getMelody();
        for (int i = 0; i < kNotes; ++i) {
            auto* note = KTNewObject<QVMelodyNote>();
            note->initWithValues(i * kNoteLength, i * kNoteLength, (i + 1) * kNoteLength, 6000 + (i % 24) * 100);
            note->setMaximumEnergy(0.5f, i * kNoteLength);
            melody->_insertNoteAtIndex(note, i);
            note->release();
        }
        controller = static_cast<BenchEditorController*>((new BenchEditorController)->_initNewObject());
        KTWindow* window = controller->makeWindowWithStyle(0);
        window->setContentSize(KTMakeSize(1600, 1000));
        document->_addWindowController(controller);
        view = KTNewObject<QVEditorView>();
        view->setFrame(KTMakeRect(0, 0, 40000, 4000));
        clip = KTNewObject<KTClipView>();
        window->addView(clip);
        clip->setDocumentView(view);
        clip->setEnclosingFrame(KTMakeRect(0, 0, 1600, 1000));
        controller->setHrmvView(view);
        controller->makeWindow();
        view->setArrangement(document->getArrangement());
        target = KTNewObject<KTImage>();
        target->initOffscreenBitmapWithSizeAndColorDepth(KTMakeSize(1600, 1000), -2, false);
    }
    ~Scene()
    {
        target->release();
        controller->close();
        controller->release();
        view->release();
        clip->release();
        document->release();
        application->release();
        loop.reset();
    }
    // The visible area's background, drawn into an offscreen picture.
    void draw()
    {
        const _KTRect visible = view->getVisibleRect();
        target->lockFocus();
        KTGraphicsContext::getCurrentContext()->translateByPoint(KTMakePoint(-visible.x, -visible.y));
        view->drawBackgroundForRect(visible, view->getBackImages());
        target->unlockFocus();
    }

    std::unique_ptr<KTEventLoop> loop;
    QVHarmovaApplication* application = nullptr;
    QVArrangementDocument* document = nullptr;
    BenchEditorController* controller = nullptr;
    QVEditorView* view = nullptr;
    KTClipView* clip = nullptr;
    KTImage* target = nullptr;
};

void reportFrames(benchmark::State& state)
{
    state.counters["frameShare"] = benchmark::Counter(double(state.iterations()) * kFrameSeconds,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The middle of a note's blob in the visible area.
_KTPoint visibleNoteMiddle(Scene& scene)
{
    const _KTRect visible = scene.view->getVisibleRect();
    KTList* notes = scene.view->getCurrentMelody()->melodyNotes();
    KTNumber* noteType = TZRepresentationTypes::si()->representationTypeFor(QVEditorNoteRepType);
    for (int i = 0; i < notes->getCount(); ++i) {
        TZDisplayRep* rep = scene.view->getCurrentMelodyRep()->getSubRepresentationForItem(
            static_cast<TZDisplayedItem*>(notes->getObjectAtIndex(i)), noteType);
        const _KTRect r = rep ? rep->getAppearanceRect() : KTZeroRect;
        if (r.width > 0 && KTPointInRect(KTMakePoint(r.x + 0.5f * r.width, r.y + 0.5f * r.height), visible))
            return KTMakePoint(r.x + 0.5f * r.width, r.y + 0.5f * r.height);
    }
    return KTMakePoint(visible.x + 0.5f * visible.width, visible.y + 0.5f * visible.height);
}

void BM_PitchDragEvent(benchmark::State& state)
{
    KTScopedAutoreleasePool pool;
    Scene scene;
    scene.view->setCurrentNoteSnapMode(0);
    scene.view->setToolMode(QVEditPitchTool);
    scene.view->getEffectiveWindow()->displayContent();
    const _KTPoint start = visibleNoteMiddle(scene);
    scene.view->mouseDown(start, 0, 1);
    // The notes have no recordings to shape their blobs: the press takes the
    // first visible note as a press on its blob would.
    KTList* notes = scene.view->getCurrentMelody()->melodyNotes();
    KTList* first = KTList::createWithObjects(notes->getObjectAtIndex(0), nullptr);
    scene.view->getCurrentMelodyRep()->selectRepsOfTypesForItems(scene.view->getHitSubrepTypes(), first);
    scene.view->setHitRepresentation(scene.view->getCurrentMelodyRep()->getSubRepresentationForItem(
        static_cast<TZDisplayedItem*>(notes->getObjectAtIndex(0)), TZRepresentationTypes::si()->representationTypeFor(QVEditorNoteRepType)));
    _KTPoint previous = start;
    bool up = true;
    for (auto _ : state) {
        KTScopedAutoreleasePool framePool;
        const _KTPoint next = KTMakePoint(start.x, up ? start.y - 2 : start.y);
        scene.view->mouseMoved(next, previous, 0);
        scene.view->getEffectiveWindow()->displayContent();
        previous = next;
        up = !up;
    }
    scene.view->mouseUp(previous, 0);
    reportFrames(state);
}
BENCHMARK(BM_PitchDragEvent)->Unit(benchmark::kMillisecond);

void BM_AmplitudeSliderEvent(benchmark::State& state)
{
    KTScopedAutoreleasePool pool;
    Scene scene;
    scene.view->setToolMode(QVEditAmplitudeTool);
    scene.view->getCurrentMelodyRep()->selectRepsOfTypesForItems(scene.view->getHitSubrepTypes(), scene.view->getCurrentMelody()->melodyNotes());
    KTEvent::setCurrentEvent(KTEvent::createMouseEventWith(KTMouseMovedEvent, KTMakePoint(0, 0), 0, KTPrimaryMouseButton, 0));
    KTAction* action = KTAction::createWithName(KTSTR("QVTakeAmpOffsetAction"));
    action->retain();
    bool up = true;
    for (auto _ : state) {
        KTScopedAutoreleasePool framePool;
        scene.view->handleInspectorAction(action, up ? 1.1f : 1.0f, nullptr);
        up = !up;
    }
    KTEvent::setCurrentEvent(nullptr);
    action->release();
    reportFrames(state);
}
BENCHMARK(BM_AmplitudeSliderEvent)->Unit(benchmark::kMillisecond);

void BM_RubberBandCheck(benchmark::State& state)
{
    KTScopedAutoreleasePool pool;
    Scene scene;
    const _KTRect visible = scene.view->getVisibleRect();
    bool wide = true;
    for (auto _ : state) {
        KTScopedAutoreleasePool framePool;
        scene.view->setSelectionRect(KTMakeRect(visible.x, visible.y, wide ? visible.width : 0.5f * visible.width, visible.height));
        scene.view->checkSelectionRect(false);
        wide = !wide;
    }
    reportFrames(state);
}
BENCHMARK(BM_RubberBandCheck)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
