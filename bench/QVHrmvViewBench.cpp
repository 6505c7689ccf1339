// The melody view over a melody of 2,000 notes in a headless window: the
// hover (hit test, tool choice and cursor per mouse move) across the notes,
// and 10,000 commands dispatched by name (tool changes, the tool box's
// notices, note stepping).
#include "QVCommonUserInterfaceBenchSupport.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/QVCommonModelStartUp.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "Common/UserInterface/Documents/QVArrangementDocument.h"
#include "Common/UserInterface/EditorWindows/QVHrmvViewController.h"
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"
#include "Common/UserInterface/QVCommonUserInterfaceStartUp.h"
#include "Common/UserInterface/Representations/QVMelodyDisplayRep.h"
#include "Common/UserInterface/Representations/QVNoteDisplayRep.h"
#include "Common/UserInterface/Representations/TZRepresentationTypes.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/KTUserInterfaceStartUp.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kNotes = 2000;
constexpr double kNoteLength = 0.25;
constexpr int kCommands = 10000;

KTNumber* noteType() { return TZRepresentationTypes::si()->representationTypeFor(QVEditorNoteRepType); }

// A note across its time at the view's scale, 40 pixels high at the top.
class BenchNoteRep : public QVNoteDisplayRep {
public:
    bool shouldKnowHitPosition() override { return true; }
    void calcRects() override
    {
        auto* note = static_cast<QVMelodyNote*>(_displayedItem);
        auto* view = static_cast<QVHrmvView*>(getRepresentationView());
        const float pps = view->getPixPerSecond();
        _appearanceRect = _selectionRect = _newBackgroundRect = KTMakeRect(view->getContentAnchor().x + float(note->externalTimeStart()) * pps,
            0, float(note->externalTimeEnd() - note->externalTimeStart()) * pps, 40);
        _invalidMask &= ~TZInvalidShape;
    }
    void setType(KTNumber* type) { setRepresentationType(type); }
};

class BenchMelodyRep : public QVMelodyDisplayRep {
public:
    KTList* _displayedSubItemsForType(KTNumber*) override { return static_cast<QVMelody*>(_displayedItem)->melodyNotes(); }
    TZDisplayRep* _newSubrepForType(KTNumber* type) override
    {
        auto* rep = static_cast<BenchNoteRep*>((new BenchNoteRep)->_initNewObject());
        rep->setType(type);
        return rep;
    }
    bool subrepsAreSelectable() override { return true; }
    void calcRects() override
    {
        _appearanceRect = _selectionRect = _newBackgroundRect = getRepresentationView()->getBounds();
        _invalidMask &= ~TZInvalidShape;
    }
};

class BenchView : public QVHrmvView {
public:
    bool shouldChangeToolModeDependingOnRepresentationHitPosition() override { return true; }
    void _updateSubrepTypes() override
    {
        _hitSubrepTypes->removeAllObjects();
        _hitSubrepTypes->addObject(noteType());
    }
};

// The window, its controller, the document and the view over the melody.
struct Scene {
    Scene()
    {
        startCommonUserInterfaceBench();
        loop = KTEventLoop::createHeadless();
        loop->install();
        application = KTNewObject<QVHarmovaApplication>();
        application->registerResourceDirectory(KTFilePathForSystemPath(ZEPHRA_RESOURCES_DIR));
        document = KTNewObject<QVArrangementDocument>();
        melody = document->getArrangement()->getTrackAtIndex(0)->getMelody();
        for (int i = 0; i < kNotes; ++i) {
            auto* note = KTNewObject<QVMelodyNote>();
            note->initWithValues(i * kNoteLength, i * kNoteLength, (i + 1) * kNoteLength, 6000 + (i % 24) * 100);
            melody->_insertNoteAtIndex(note, i);
            note->release();
        }
        controller = KTNewObject<QVHrmvViewController>();
        KTWindow* window = controller->makeWindowWithStyle(0);
        window->setContentSize(KTMakeSize(800, 300));
        document->_addWindowController(controller);
        view = static_cast<BenchView*>((new BenchView)->_initNewObject());
        view->setFrame(KTMakeRect(0, 0, float(kNotes * kNoteLength * 66 + 100), 300));
        view->setAutosizeToRepresentations(false);
        window->addView(view);
        controller->setHrmvView(view);
        rep = static_cast<BenchMelodyRep*>((new BenchMelodyRep)->_initNewObject());
        melody->addRepresentation(rep);
        view->addRepresentation(rep);
        view->setSelectedRepresentation(rep);
        view->setToolMode(QVEditPitchTool);
        view->setToolMode(QVSelectTool);
        rep->addSubRepresentationsOfType(noteType());
    }
    ~Scene()
    {
        melody->disposeRepresentations();
        rep->release();
        view->release();
        controller->close();
        controller->release();
        document->release();
        application->release();
        loop.reset();
    }

    std::unique_ptr<KTEventLoop> loop;
    QVHarmovaApplication* application = nullptr;
    QVArrangementDocument* document = nullptr;
    QVMelody* melody = nullptr;
    QVHrmvViewController* controller = nullptr;
    BenchView* view = nullptr;
    BenchMelodyRep* rep = nullptr;
};

void BM_HoverAcrossTheNotes(benchmark::State& state)
{
    KTScopedAutoreleasePool pool;
    Scene scene;
    const float width = float(kNotes * kNoteLength * 66);
    float x = 0;
    for (auto _ : state) {
        KTScopedAutoreleasePool eventPool;
        // Across the notes at a prime step, at heights in and out of the band.
        x += 7.3f;
        if (x >= width)
            x -= width;
        scene.view->mouseMovedWithoutClick(KTMakePoint(x, float(int(x) % 40)), 0);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HoverAcrossTheNotes)->Unit(benchmark::kMicrosecond);

void BM_TenThousandCommandsByName(benchmark::State& state)
{
    KTScopedAutoreleasePool pool;
    Scene scene;
    std::vector<KTAction*> actions;
    for (const char* name : {"QVSetEditPitchToolAction", "QVSetEditTimeToolAction", "QVTogglePreviousToolAction",
             "KTToolBoxWillOpen", "KTToolBoxDidClose", "QVSelectNextNoteAction", "QVSetSelectToolAction"}) {
        KTAction* action = KTAction::createWithName(KTString::createWithCString(name));
        action->retain();
        actions.push_back(action);
    }
    for (auto _ : state) {
        KTScopedAutoreleasePool eventPool;
        for (int i = 0; i < kCommands; ++i)
            scene.view->handleAction(actions[size_t(i) % actions.size()]);
    }
    for (KTAction* action : actions)
        action->release();
    state.SetItemsProcessed(state.iterations() * kCommands);
}
BENCHMARK(BM_TenThousandCommandsByName)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
