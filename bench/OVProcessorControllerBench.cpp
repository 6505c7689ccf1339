// The instrument panel's hot paths on the panel the stand-alone instrument
// opens (headless loop, headless audio, the program's resources): one poll
// with all 13 change flags raised, and a full redraw of the key table with
// its drawn keyboard into an image surface.
#include "OVBenchSupport.h"

#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "Orvo/Panel/OVKeyboardTableView.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

ovbench::BenchPanel& panel() { return ovbench::benchPanel("panel"); }

void BM_IdleWithEveryChangeFlagRaised(benchmark::State& state)
{
    ovbench::BenchPanel& p = panel();
    for (auto _ : state) {
        KTScopedAutoreleasePool pool;
        for (int flag = 0; flag < OVInstrument::kChangeFlagCount; ++flag)
            p.instrument->setChangeFlag(flag, 1);
        p.controller->idle();
    }
}
BENCHMARK(BM_IdleWithEveryChangeFlagRaised)->Unit(benchmark::kMicrosecond);

void BM_KeyTableFullRedraw(benchmark::State& state)
{
    ovbench::BenchPanel& p = panel();
    OVKeyboardTableView* table = p.controller->getKeyTableView();
    const _KTRect bounds = table->getBounds();
    ovbench::BenchImageContext target(KTMakeSize(bounds.width, bounds.height));
    uint8_t held[128] = {};
    held[24] = held[31] = 1;
    table->setHighlightedRowsArray(held);
    for (auto _ : state) {
        KTScopedAutoreleasePool pool;
        table->drawRect(bounds);
    }
}
BENCHMARK(BM_KeyTableFullRedraw)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
