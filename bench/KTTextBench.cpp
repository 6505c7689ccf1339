// Text: laying out a paragraph of 10^4 lines in a 400-point container, and
// measuring 10^5 window titles of 20 characters with KTFont::getSizeOfString,
// each against Pango used directly for the same work. Compare the pairs.
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Text/KTFont.h"
#include "KTUserInterface/Text/KTLayoutContainer.h"
#include "KTUserInterface/Text/KTParagraphLayout.h"

#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kLines = 10000;
constexpr int kTitles = 100000;

// Starts the foundation only, as these benchmarks create fonts, strings and layouts but no views
// or windows.
void startUp()
{
    static bool started = (KTFoundationStartUp(), true);
    (void)started;
}

// Each line fits in 400 points, so the paragraph has exactly kLines lines.
const std::string& longParagraph()
{
    // Built once and kept until the process ends, so pointers into it stay valid for every
    // benchmark. Each line is 33 bytes with its newline, 330,000 bytes in all.
    static const std::string text = [] {
        std::string t;
        char line[64];
        for (int i = 0; i < kLines; ++i) {
            std::snprintf(line, sizeof line, "Line %05d of the long paragraph\n", i);
            t += line;
        }
        return t;
    }();
    return text;
}

// Returns 64 different titles of 20 characters. The callers cycle through them, so each is
// measured 1,562 or 1,563 times per iteration, and both sides of the comparison profit alike from
// anything cached for repeated text.
std::vector<std::string> titles()
{
    std::vector<std::string> result;
    char title[32];
    for (int i = 0; i < 64; ++i) {
        std::snprintf(title, sizeof title, "Untitled Program %03d", i);
        result.emplace_back(title);
    }
    return result;
}

// Starts the runtime before asking for the font, so callers fetch the font first and only then
// create strings.
KTFont* benchFont()
{
    startUp();
    return KTFont::getFontWithNameAndStyleOfHeight(KTSTR("Helvetica"), 0, 12);
}

// One context shared by all Pango benchmarks and never released, so font lookups stay warm between
// iterations.
PangoContext* pangoContext()
{
    static PangoContext* const context = [] {
        PangoFontMap* map = pango_cairo_font_map_new();
        // At 72 dpi a point equals a pixel, which makes Pango's 400 wide the same measure as the
        // 400 points of the other layout.
        pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(map), 72);
        return pango_font_map_create_context(map);
    }();
    return context;
}

PangoFontDescription* pangoFont()
{
    // The px suffix gives an absolute size that the resolution doesn't scale. The second family is
    // the fallback where Helvetica isn't installed.
    static PangoFontDescription* const description = pango_font_description_from_string("Helvetica,sans-serif 12px");
    return description;
}

void BM_ParagraphLayoutOf10000Lines(benchmark::State& state)
{
    KTFont* font = benchFont();
    // Made outside the loop, so that creating the string isn't measured; its bytes belong to
    // longParagraph().
    KTString* text = KTString::createStaticWithConstCString(longParagraph().c_str());
    for (auto _ : state) {
        // Created before the layout and released after it, so it also takes in what the layout's
        // release leaves behind.
        KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
        KTParagraphLayout* layout = KTNewObject<KTParagraphLayout>();
        layout->initWithStringAndFont(text, font);
        layout->getContainer()->setWidth(400);
        // Marks the whole text as not laid out once the width is set, so that the line count below
        // has to come from a complete layout at 400 points.
        layout->invalidateLayoutInCharacterRange(layout->getEntireCharacterRange());
        benchmark::DoNotOptimize(layout->getLineCount());
        layout->release();
        pool->release();
    }
}
BENCHMARK(BM_ParagraphLayoutOf10000Lines)->Unit(benchmark::kMillisecond);

void BM_PangoLayoutOf10000Lines(benchmark::State& state)
{
    const std::string& text = longParagraph();
    for (auto _ : state) {
        PangoLayout* layout = pango_layout_new(pangoContext());
        pango_layout_set_font_description(layout, pangoFont());
        // Pango takes widths in units of 1/1024 point: 400 * 1024 = 409,600.
        pango_layout_set_width(layout, 400 * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_text(layout, text.data(), int(text.size()));
        // Pango lays out lazily, so this question is what triggers the work being measured.
        benchmark::DoNotOptimize(pango_layout_get_line_count(layout));
        g_object_unref(layout);
    }
}
BENCHMARK(BM_PangoLayoutOf10000Lines)->Unit(benchmark::kMillisecond);

void BM_SizeOf100000Titles(benchmark::State& state)
{
    KTFont* font = benchFont();
    std::vector<KTString*> strings;
    for (const std::string& title : titles())
        strings.push_back(KTString::createStaticWithConstCString(title.c_str()));
    for (auto _ : state) {
        KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
        float width = 0;
        for (int i = 0; i < kTitles; ++i) {
            width += font->getSizeOfString(strings[std::size_t(i) % strings.size()]).width;
            // True at i = 999, 1999 and so on up to 99,999: the pool is emptied 100 times per
            // iteration, which bounds the memory held by temporary objects. The cost counts as
            // part of the measuring.
            if (i % 1000 == 999)
                pool->releaseCollectedObjects();
        }
        benchmark::DoNotOptimize(width);
        pool->release();
    }
}
BENCHMARK(BM_SizeOf100000Titles)->Unit(benchmark::kMillisecond);

void BM_PangoSizeOf100000Titles(benchmark::State& state)
{
    const std::vector<std::string> all = titles();
    for (auto _ : state) {
        int width = 0;
        for (int i = 0; i < kTitles; ++i) {
            const std::string& title = all[std::size_t(i) % all.size()];
            // A new layout for each title, with no width set, so nothing wraps and no earlier
            // result can be reused from the layout itself.
            PangoLayout* layout = pango_layout_new(pangoContext());
            pango_layout_set_font_description(layout, pangoFont());
            pango_layout_set_text(layout, title.data(), int(title.size()));
            int w = 0, h = 0;
            pango_layout_get_size(layout, &w, &h);
            width += w;
            g_object_unref(layout);
        }
        benchmark::DoNotOptimize(width);
    }
}
BENCHMARK(BM_PangoSizeOf100000Titles)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
