// Help pages: reading and laying out a long page (400 sections of a
// heading, two paragraphs with emphasis and links, and a short list) at a
// window's width, and drawing the first screen of it. Reading and layout
// happen whenever a page is shown or the window changes width; drawing on
// every scroll step.
#include "Platform/Graphics/PlatformGraphicsContext.h"
#include "Platform/Graphics/PlatformImageSurface.h"
#include "Platform/Html/PlatformHtmlDocument.h"
#include "Platform/Html/PlatformHtmlLayout.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSections = 400;

const std::string& longPage()
{
    static const std::string page = [] {
        std::string html = "<html><head><title>Zephra help</title></head><body>";
        for (int i = 0; i < kSections; ++i) {
            const std::string n = std::to_string(i);
            html += "<h2 id=s" + n + ">Section " + n + "</h2>";
            html += "<p>The instrument plays a <b>phrase</b> for every key; see <a href='keys.html#k" + n
                + "'>the keys</a> and the <i>sound banks</i> for what each one holds. Press a key to hear it.</p>";
            html += "<p>Phrases follow the tempo of the arrangement &mdash; change it in the <tt>Tempo</tt> field.</p>";
            html += "<ul><li>First point<li>Second <a href='more.html'>point</a><li>Third point</ul>";
        }
        return html + "</body></html>";
    }();
    return page;
}

void BM_ReadLongHelpPage(benchmark::State& state)
{
    const std::string& page = longPage();
    for (auto _ : state)
        benchmark::DoNotOptimize(Platform::parseHtml(page.data(), page.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(page.size()));
}
BENCHMARK(BM_ReadLongHelpPage)->Unit(benchmark::kMillisecond);

void BM_LayOutLongHelpPage(benchmark::State& state)
{
    const Platform::HtmlDocument document = Platform::parseHtml(longPage().data(), longPage().size());
    for (auto _ : state) {
        Platform::HtmlPageLayout layout;
        layout.setDocument(document, {});
        layout.layOut(double(state.range(0)));
        benchmark::DoNotOptimize(layout.getHeight());
    }
}
BENCHMARK(BM_LayOutLongHelpPage)->Arg(400)->Arg(800)->Unit(benchmark::kMillisecond);

void BM_DrawFirstScreenOfLongHelpPage(benchmark::State& state)
{
    const Platform::HtmlDocument document = Platform::parseHtml(longPage().data(), longPage().size());
    Platform::HtmlPageLayout layout;
    layout.setDocument(document, {});
    layout.layOut(600);
    PlatformImageSurface surface(600, 400, 0);
    PlatformGraphicsContext* context = PlatformGraphicsContext::createForImageSurface(&surface);
    for (auto _ : state) {
        layout.draw(context, 0, 0, Platform::HtmlRect{0, 0, 600, 400}, [](int link) { return link % 3 == 0; });
        context->flush();
    }
    context->release();
}
BENCHMARK(BM_DrawFirstScreenOfLongHelpPage)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
