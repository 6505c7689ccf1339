// The drawing pass over a deep tree: 2000 views (50 columns of 40 views
// nested one inside the other) in a 1600 x 1000 window, 10^4 random
// invalidations, then one redisplay. Reports passes per second and how many
// views each pass visits (subviews missing every rectangle are skipped with
// their subtrees).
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

#include <vector>

namespace {

// Global because drawRect has no way to reach the benchmark's state. It counts drawRect calls, so
// a view drawn twice in a pass would count twice.
int64_t gVisited = 0;

class CountingView : public KTView {
public:
    // Fills just the rectangle it is handed, so the painting cost follows the invalidated area and
    // not the size of the view.
    void drawRect(_KTRect rect) override
    {
        ++gVisited;
        KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
        context->setColor(KTColor::lightGrayColor());
        context->fillRect(rect);
    }
};

void BM_NestedViewsRedisplayAfterRandomInvalidations(benchmark::State& state)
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
        window->setContentSize(KTMakeSize(1600, 1000));
        KTRootView* root = window->getRootView();
        std::vector<KTView*> views;
        constexpr int kColumns = 50, kDepth = 40;
        for (int column = 0; column < kColumns; ++column) {
            // Each column starts again at the root; within it, every new view becomes the parent
            // of the next, down to level 39, which is 200 high.
            KTView* parent = root;
            for (int level = 0; level < kDepth; ++level) {
                KTRef<CountingView> view = KTRef<CountingView>::adopt(static_cast<CountingView*>((new CountingView)->_initNewObject()));
                // Each level sits 1 in and 20 down, so the chain is a column of bands.
                view->setFrame(level == 0 ? KTMakeRect(float(column * 32), 0, 30, 1000)
                                          : KTMakeRect(1, 20, 30 - 2 * float(level) / kDepth, 1000 - 20 * float(level + 1)));
                parent->addSubview(view.get());
                // Plain pointers, kept valid by the view tree, since the local reference ends with
                // each turn of the loop. Index 868 is column 21, level 28 (21 * 40 + 28).
                views.push_back(view.get());
                parent = view.get();
            }
        }
        // Draws everything that building the tree invalidated, so that the first timed pass sees
        // only the random rectangles.
        root->displayIfNeeded();
        uint32_t seed = 12345;
        int64_t passes = 0;
        gVisited = 0;
        for (auto _ : state) {
            for (int i = 0; i < 10000; ++i) {
                // The seed runs on across iterations, so every pass gets different rectangles,
                // while each run repeats the same sequence.
                seed = seed * 1664525u + 1013904223u;
                KTView* view = views[seed % views.size()];
                // The offsets are 0 to 7, so the 6 by 6 rectangle ends at 13 at most and fits even
                // the smallest view. The first seed, 87,628,868, gives the offsets 4 and 1.
                view->setNeedsDisplayRect(KTMakeRect(float((seed >> 8) % 8), float((seed >> 12) % 8), 6, 6));
            }
            // The 10,000 invalidations above are timed together with this redisplay. With 2,000
            // views, each is hit about five times per pass.
            root->displayIfNeeded();
            ++passes;
        }
        // kIsRate divides the count by the elapsed time when the result is reported.
        state.counters["passes/s"] = benchmark::Counter(double(passes), benchmark::Counter::kIsRate);
        state.counters["views visited/pass"] = passes ? double(gVisited) / double(passes) : 0;
    }
    loop.reset();
    KTMainLoop::setMainLoop(previous);
}
BENCHMARK(BM_NestedViewsRedisplayAfterRandomInvalidations)->Unit(benchmark::kMillisecond);

} // namespace
