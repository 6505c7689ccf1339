// 100,000 progress updates of the progress panel from 0 to 1, each followed
// by drawing what changed, as the open panel draws it. Only changes of more
// than half a percent redraw the bar, so about 200 of the updates draw.
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTUserInterface/KTUserInterfaceStartUp.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Controls/KTProgressBar.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Windows/KTProgressPanel.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Drives a progress panel through complete runs and draws after every step. The panel needs an
// event loop and a current appearance, so both are installed first and taken down last. All
// drawing goes through the root view of the panel's window.
constexpr int kUpdates = 100000;

void BM_ProgressPanelUpdates(benchmark::State& state)
{
    static bool started = (KTFoundationStartUp(), KTRegisterUserInterfaceClasses(), true);
    (void)started;
    KTScopedAutoreleasePool pool;
    KTMainLoop* previous = KTMainLoop::getMainLoop();
    std::unique_ptr<KTEventLoop> loop = KTEventLoop::createHeadless();
    loop->install();
    {
        KTRef<KTAppearance> appearance = KTRef<KTAppearance>::adopt(KTNewObject<KTAppearance>());
        KTAppearance::setCurrentAppearance(appearance.get());
        KTRef<KTProgressPanel> panel = KTRef<KTProgressPanel>::adopt(KTNewObject<KTProgressPanel>());
        panel->setCancelEnabled(true);
        KTRootView* root = panel->getWindow()->getRootView();
        // Draws everything once before the timing, so that the loop pays only for what the updates
        // change.
        root->display();
        for (auto _ : state) {
            KTScopedAutoreleasePool step;
            // The upper bound is included, so the last step is exactly 1.0; step 50,000 gives 0.5.
            // Both integers are small enough for a float to hold exactly.
            for (int i = 0; i <= kUpdates; ++i) {
                panel->setProgress(float(i) / float(kUpdates));
                root->displayIfNeeded();
            }
            // Returns the bar to the start and draws that too, so every pass begins from the same
            // picture.
            panel->setProgress(0);
            root->displayIfNeeded();
        }
        benchmark::DoNotOptimize(panel->getProgressBar()->getFloatValue());
        state.SetItemsProcessed(state.iterations() * int64_t(kUpdates));
        // The current appearance is cleared before the reference that owns it goes at the end of
        // the block.
        KTAppearance::setCurrentAppearance(nullptr);
    }
    // The headless loop goes only after the panel has been released; then the earlier main loop is
    // put back.
    loop.reset();
    KTMainLoop::setMainLoop(previous);
}
BENCHMARK(BM_ProgressPanelUpdates)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
