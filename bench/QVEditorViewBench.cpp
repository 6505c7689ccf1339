// The note editor, 1600 × 1000 pixels, over a melody of 2,000 notes in a
// headless window: the first draw of its visible area (tile images made, then
// the pitch grid drawn), a redraw from the cached tiles, and a vertical zoom
// step, which rescales and re-places every shape. Each is reported with the
// share of a 16 ms frame it takes.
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
#include "KTUserInterface/Windows/KTWindow.h"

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

void BM_FirstDraw(benchmark::State& state)
{
    KTScopedAutoreleasePool pool;
    Scene scene;
    for (auto _ : state) {
        KTScopedAutoreleasePool framePool;
        scene.view->makeBackImage();
        scene.draw();
    }
    reportFrames(state);
}
BENCHMARK(BM_FirstDraw)->Unit(benchmark::kMillisecond);

void BM_CachedRedraw(benchmark::State& state)
{
    KTScopedAutoreleasePool pool;
    Scene scene;
    scene.view->makeBackImage();
    for (auto _ : state) {
        KTScopedAutoreleasePool framePool;
        scene.draw();
    }
    reportFrames(state);
}
BENCHMARK(BM_CachedRedraw)->Unit(benchmark::kMillisecond);

void BM_VerticalZoomStep(benchmark::State& state)
{
    KTScopedAutoreleasePool pool;
    Scene scene;
    bool in = true;
    for (auto _ : state) {
        KTScopedAutoreleasePool framePool;
        scene.view->_doZoom(1, in ? 1.4142136f : 0.70710700f, 1);
        in = !in;
    }
    reportFrames(state);
}
BENCHMARK(BM_VerticalZoomStep)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
