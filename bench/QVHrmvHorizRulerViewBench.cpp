// The time ruler above a melody view over a 10-minute arrangement (tempo
// sections every 20 bars, a marker a minute): one 800-pixel strip redrawn per
// scroll step while the view scrolls across the arrangement, at 750 pixels per
// second (labels, grid and every beat drawn) and at 10 (beats thinned out).
#include "QVCommonUserInterfaceBenchSupport.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/QVCommonModelStartUp.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeMarker.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "Common/UserInterface/Documents/QVArrangementDocument.h"
#include "Common/UserInterface/EditorWindows/QVHrmvViewController.h"
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"
#include "Common/UserInterface/QVCommonUserInterfaceStartUp.h"
#include "Common/UserInterface/Rulers/QVHrmvHorizRulerView.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/KTUserInterfaceStartUp.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTUserInterface/Windows/KTWindow.h"
#include "Platform/Graphics/PlatformGraphicsContext.h"
#include "Platform/Graphics/PlatformImageSurface.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr double kDuration = 600;
constexpr float kStripWidth = 800;
constexpr float kScrollStep = 53;

class BenchView : public QVHrmvView {
public:
    void setPixPerSecond(float value) { _pixPerSecond = value; }
};

struct Scene {
    explicit Scene(float pixPerSecond)
    {
        startCommonUserInterfaceBench();
        loop = KTEventLoop::createHeadless();
        loop->install();
        application = KTNewObject<QVHarmovaApplication>();
        application->registerResourceDirectory(KTFilePathForSystemPath(ZEPHRA_RESOURCES_DIR));
        document = KTNewObject<QVArrangementDocument>();
        QVArrangement* arrangement = document->getArrangement();
        QVTimeTrack* timeTrack = arrangement->getTimeTrack();
        for (int section = 1; section < 15; ++section) {
            QVBarTimeDefinition* last = timeTrack->getLastTimeDefinition();
            timeTrack->addOrRemoveBarDefinitionAtTime(last->getExternalTime() + 20 * last->getBarDuration(), false);
            timeTrack->setTempo(timeTrack->getLastTimeDefinition(), 100 + 5 * section, true);
        }
        for (int minute = 0; minute < 10; ++minute) {
            auto* marker = KTNewObject<QVTimeMarker>();
            marker->setTitle(KTString::createWithFormat("Part %d", minute + 1));
            timeTrack->addTimeMarker(marker);
            marker->setStartTime(minute * 60 + 1);
            marker->setEndTime(minute * 60 + 30);
            marker->release();
        }
        arrangement->setSoundStartTime(0);
        arrangement->setSoundEndTime(kDuration);
        arrangement->setArrangementPlayRange(30, 90, false);
        controller = KTNewObject<QVHrmvViewController>();
        KTWindow* window = controller->makeWindowWithStyle(0);
        window->setContentSize(KTMakeSize(kStripWidth, 300));
        document->_addWindowController(controller);
        clip = KTNewObject<KTClipView>();
        window->addView(clip);
        clip->setEnclosingFrame(KTMakeRect(0, 0, kStripWidth, 300));
        view = static_cast<BenchView*>((new BenchView)->_initNewObject());
        view->setPixPerSecond(pixPerSecond);
        view->setContentAnchor(KTMakePoint(100, 0));
        width = float(kDuration * pixPerSecond + 200);
        view->setFrame(KTMakeRect(0, 0, width, 300));
        view->setAutosizeToRepresentations(false);
        clip->setDocumentView(view);
        controller->setHrmvView(view);
        ruler = KTNewObject<QVHrmvHorizRulerView>();
        clip->setHorizontalRulerView(ruler);
    }
    ~Scene()
    {
        ruler->release();
        view->release();
        clip->release();
        controller->close();
        controller->release();
        document->release();
        application->release();
        loop.reset();
    }

    std::unique_ptr<KTEventLoop> loop;
    QVHarmovaApplication* application = nullptr;
    QVArrangementDocument* document = nullptr;
    QVHrmvViewController* controller = nullptr;
    KTClipView* clip = nullptr;
    BenchView* view = nullptr;
    QVHrmvHorizRulerView* ruler = nullptr;
    float width = 0;
};

void BM_TimeRulerRedrawWhileScrolling(benchmark::State& state)
{
    KTScopedAutoreleasePool pool;
    Scene scene(float(state.range(0)));
    PlatformImageSurface surface(int(kStripWidth), 40, 0);
    KTGrahicsContextPrivate target{};
    target.context = PlatformGraphicsContext::createForImageSurface(&surface);
    KTGraphicsContext* gc = KTGraphicsContext::createWithGraphicsContextPrivate(target);
    gc->retain();
    target.context->release();
    float x = 0;
    for (auto _ : state) {
        KTScopedAutoreleasePool eventPool;
        x += kScrollStep;
        if (x + kStripWidth > scene.width)
            x = 0;
        gc->lockFocus();
        gc->translateByPoint(KTMakePoint(-x, 0));
        scene.ruler->drawRect(KTMakeRect(x, 0, kStripWidth, 32));
        gc->resetTransform();
        gc->unlockFocus();
    }
    gc->release();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TimeRulerRedrawWhileScrolling)->Arg(750)->Arg(10)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
