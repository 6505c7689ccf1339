// Redisplay of a full window: 10^3 views in a 1024 x 768 root view, redrawn
// after 10^3 scattered invalidations (which the root view folds into one
// union pass once 16 are collected).
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTUserInterface/KTUserInterfaceStartUp.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Views/KTView.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <benchmark/benchmark.h>

namespace {

// Times how long a window's root view takes to redraw after many of its small subviews are marked.
// The views form a grid, are drawn once untimed, and are then marked at random and redrawn with
// one displayIfNeeded() per iteration. The event loop is installed before the window is made and
// goes only after the window's scope has ended; the earlier main loop is then put back.
class FilledView : public KTView {
public:
    void drawRect(_KTRect) override
    {
        KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
        context->setColor(KTColor::lightGrayColor());
        context->fillRect(getBounds());
    }
};

void BM_RootViewRedisplayAfterScatteredInvalidations(benchmark::State& state)
{
    static bool started = (KTFoundationStartUp(), KTRegisterUserInterfaceClasses(), true);
    (void)started;
    KTScopedAutoreleasePool pool;
    KTMainLoop* previous = KTMainLoop::getMainLoop();
    std::unique_ptr<KTEventLoop> loop = KTEventLoop::createHeadless();
    loop->install();
    {
        KTRef<KTWindow> window = KTRef<KTWindow>::adopt(KTNewObject<KTWindow>());
        window->initWithStyleMask(KTClosableWindowMask);
        window->setContentSize(KTMakeSize(1024, 768));
        KTRootView* root = window->getRootView();
        root->setDoubleBufferingDisabled(false);
        // These are bare pointers: each KTRef below ends with its turn of the loop, so the views
        // live on through the root view's hold on them.
        std::vector<KTView*> views;
        for (int i = 0; i < 1000; ++i) {
            KTRef<FilledView> view = KTRef<FilledView>::adopt(KTNewObject<FilledView>());
            // Forty views to a row, 25 rows, with gaps and no overlap. View 999 sits in column 39,
            // row 24, at (979, 724), and ends at (999, 748), inside the window.
            view->setFrame(KTMakeRect(float((i % 40) * 25 + 4), float((i / 40) * 30 + 4), 20, 24));
            root->addSubview(view.get());
            views.push_back(view.get());
        }
        root->displayIfNeeded();
        uint32_t seed = 12345;
        for (auto _ : state) {
            for (int i = 0; i < 1000; ++i) {
                // Unsigned arithmetic wraps, and the fixed seed repeats the same sequence in each
                // run. A view may be drawn twice in a round, others not at all.
                seed = seed * 1664525u + 1013904223u;
                views[seed % views.size()]->setNeedsDisplay();
            }
            root->displayIfNeeded();
        }
    }
    loop.reset();
    KTMainLoop::setMainLoop(previous);
}
BENCHMARK(BM_RootViewRedisplayAfterScatteredInvalidations)->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
