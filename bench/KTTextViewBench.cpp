// Typing into a text view of 50 KB: 1000 keystrokes at the end and in the
// middle of the text, each followed by the layout the next question about the
// text needs (the whole paragraph is laid out again on every key). Reports the
// per-key latency's median and 99th percentile in microseconds.
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/KTUserInterfaceStartUp.h"
#include "KTUserInterface/Text/KTFont.h"
#include "KTUserInterface/Text/KTTextView.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kKeystrokes = 1000;
constexpr int kTextBytes = 50 * 1024;

void startUp()
{
    static bool started = (KTFoundationStartUp(), KTRegisterUserInterfaceClasses(), true);
    (void)started;
}

// Lines of prose about 60 characters long, 50 KB in all.
const std::string& fiftyKilobytes()
{
    static const std::string text = [] {
        std::string t;
        char line[96];
        for (int i = 0; t.size() < size_t(kTextBytes); ++i) {
            std::snprintf(line, sizeof line, "Phrase %05d sustains its bowed note over the held chord.\n", i);
            t += line;
        }
        t.resize(size_t(kTextBytes));
        return t;
    }();
    return text;
}

void typeKeystrokes(benchmark::State& state, bool inTheMiddle)
{
    startUp();
    KTFont* font = KTFont::getFontWithNameAndStyleOfHeight(KTSTR("Helvetica"), 0, 12);
    std::vector<double> latencies;
    latencies.reserve(size_t(kKeystrokes));
    for (auto _ : state) {
        KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
        KTTextView* view = KTNewObject<KTTextView>();
        view->setFrame(KTMakeRect(0, 0, 400, 100));
        view->setFont(font);
        view->setEditable(true);
        view->setSelectable(true);
        view->setString(KTString::createWithCString(fiftyKilobytes().c_str()));
        const int length = view->getString()->getLength();
        view->setSelectedRange(KTMakeRange(inTheMiddle ? length / 2 : length, 0));
        latencies.clear();
        for (int i = 0; i < kKeystrokes; ++i) {
            const auto start = std::chrono::steady_clock::now();
            view->handleCharacterInput(static_cast<unsigned short>('a' + i % 26));
            benchmark::DoNotOptimize(view->getLineCount());
            const auto end = std::chrono::steady_clock::now();
            latencies.push_back(std::chrono::duration<double, std::micro>(end - start).count());
            if (i % 100 == 99)
                pool->releaseCollectedObjects();
        }
        view->release();
        pool->release();
    }
    std::sort(latencies.begin(), latencies.end());
    state.counters["p50_us"] = latencies[latencies.size() / 2];
    state.counters["p99_us"] = latencies[latencies.size() * 99 / 100];
}

void BM_TypingAtTheEndOf50KB(benchmark::State& state) { typeKeystrokes(state, false); }
BENCHMARK(BM_TypingAtTheEndOf50KB)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_TypingInTheMiddleOf50KB(benchmark::State& state) { typeKeystrokes(state, true); }
BENCHMARK(BM_TypingInTheMiddleOf50KB)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
