// Typing into a text view of 2, 10 and 50 KB: keystrokes at the end and in
// the middle of the text, each followed by the layout the next question about
// the text needs. Beside each, the same keystrokes into a bare Pango layout
// of the same text, laid out whole after every key (what a text view that
// lays out everything again would at least pay). Reports the per-key
// latency's median and 99th percentile in microseconds; the goal is a key
// under 16 ms (one frame) at 50 KB.
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/KTUserInterfaceStartUp.h"
#include "KTUserInterface/Text/KTFont.h"
#include "KTUserInterface/Text/KTTextView.h"

#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kKeystrokes = 500;

void startUp()
{
    static bool started = (KTFoundationStartUp(), KTRegisterUserInterfaceClasses(), true);
    (void)started;
}

// Lines of prose about 60 characters long, the given size in all.
const std::string& proseOf(int bytes)
{
    static std::map<int, std::string> texts;
    std::string& t = texts[bytes];
    if (t.empty()) {
        char line[96];
        for (int i = 0; t.size() < size_t(bytes); ++i) {
            std::snprintf(line, sizeof line, "Phrase %05d sustains its bowed note over the held chord.\n", i);
            t += line;
        }
        t.resize(size_t(bytes));
    }
    return t;
}

void reportLatencies(benchmark::State& state, std::vector<double>& latencies)
{
    std::sort(latencies.begin(), latencies.end());
    state.counters["p50_us"] = latencies[latencies.size() / 2];
    state.counters["p99_us"] = latencies[latencies.size() * 99 / 100];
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
        view->setString(KTString::createWithCString(proseOf(int(state.range(0)) * 1024).c_str()));
        const int length = view->getString()->getLength();
        view->setSelectedRange(KTMakeRange(inTheMiddle ? length / 2 : length, 0));
        benchmark::DoNotOptimize(view->getLineCount());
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
    reportLatencies(state, latencies);
}

// The same keystrokes into a bare Pango layout 400 points wide at 72 dpi.
void typeIntoPango(benchmark::State& state, bool inTheMiddle)
{
    PangoFontMap* map = pango_cairo_font_map_new();
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(map), 72);
    PangoContext* context = pango_font_map_create_context(map);
    PangoFontDescription* description = pango_font_description_from_string("Helvetica,sans-serif 12px");
    std::vector<double> latencies;
    latencies.reserve(size_t(kKeystrokes));
    for (auto _ : state) {
        std::string text = proseOf(int(state.range(0)) * 1024);
        PangoLayout* layout = pango_layout_new(context);
        pango_layout_set_font_description(layout, description);
        pango_layout_set_width(layout, 400 * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_text(layout, text.data(), int(text.size()));
        benchmark::DoNotOptimize(pango_layout_get_line_count(layout));
        std::size_t caret = inTheMiddle ? text.size() / 2 : text.size();
        latencies.clear();
        for (int i = 0; i < kKeystrokes; ++i) {
            const auto start = std::chrono::steady_clock::now();
            text.insert(caret++, 1, char('a' + i % 26));
            pango_layout_set_text(layout, text.data(), int(text.size()));
            benchmark::DoNotOptimize(pango_layout_get_line_count(layout));
            const auto end = std::chrono::steady_clock::now();
            latencies.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        }
        g_object_unref(layout);
    }
    pango_font_description_free(description);
    g_object_unref(context);
    g_object_unref(map);
    reportLatencies(state, latencies);
}

void BM_TypingAtTheEnd(benchmark::State& state) { typeKeystrokes(state, false); }
BENCHMARK(BM_TypingAtTheEnd)->Arg(2)->Arg(10)->Arg(50)->ArgName("KB")->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_TypingInTheMiddle(benchmark::State& state) { typeKeystrokes(state, true); }
BENCHMARK(BM_TypingInTheMiddle)->Arg(2)->Arg(10)->Arg(50)->ArgName("KB")->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PangoTypingAtTheEnd(benchmark::State& state) { typeIntoPango(state, false); }
BENCHMARK(BM_PangoTypingAtTheEnd)->Arg(2)->Arg(10)->Arg(50)->ArgName("KB")->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PangoTypingInTheMiddle(benchmark::State& state) { typeIntoPango(state, true); }
BENCHMARK(BM_PangoTypingInTheMiddle)->Arg(2)->Arg(10)->Arg(50)->ArgName("KB")->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
