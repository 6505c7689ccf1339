// Help pages as the HTML renderer reads them from disk: arbitrary bytes are
// read into blocks, laid out, drawn and hit-tested. Every link a run or an
// image names must exist, list indentation stays under its ceiling, and
// nothing the page says may crash the layout or the drawing.
#include "FuzzSupport.h"

#include "Platform/Graphics/PlatformGraphicsContext.h"
#include "Platform/Graphics/PlatformImageSurface.h"
#include "Platform/Html/PlatformHtmlDocument.h"
#include "Platform/Html/PlatformHtmlLayout.h"

#include <memory>
#include <vector>

static int laysOutHelpPage(const uint8_t* data, size_t size);

// The page's fonts: every block kind once, laid out and drawn.
static void warmUpHelpPage()
{
    fuzzLoadFontCaches();
    static const char page[] = "<h1>a</h1><h2>b</h2><h3>c</h3><h4>d</h4><p>e <b>f</b> <i>g</i> <tt>h</tt> <code>i</code></p>"
                               "<ul><li>j</li></ul><ol><li>k</li></ol><pre>l</pre><hr><blockquote>m</blockquote>";
    laysOutHelpPage(reinterpret_cast<const uint8_t*>(page), sizeof(page) - 1);
}

[[maybe_unused]] static const bool helpPageWarmUp = fuzzSetWarmUp(&warmUpHelpPage);

ZEPHRA_FUZZ_TARGET(fuzz_help_page)(const uint8_t* data, size_t size)
{
    return laysOutHelpPage(data, size);
}

static int laysOutHelpPage(const uint8_t* data, size_t size)
{
    fuzzStartUp();
    const Platform::HtmlDocument page = Platform::parseHtml(reinterpret_cast<const char*>(data), size);
    const int links = int(page.links.size());
    for (const Platform::HtmlBlock& block : page.blocks) {
        if (block.link >= links || block.listDepth < 0 || block.listDepth > 32)
            std::abort();
        for (const Platform::HtmlRun& run : block.runs)
            if (run.link >= links)
                std::abort();
    }
    Platform::HtmlPageLayout layout;
    layout.setDocument(page, std::vector<std::shared_ptr<PlatformImageSurface>>(page.blocks.size()));
    layout.layOut(120);
    PlatformImageSurface surface(120, 80, 0);
    PlatformGraphicsContext* context = PlatformGraphicsContext::createForImageSurface(&surface);
    layout.draw(context, 0, 0, Platform::HtmlRect{0, 0, 120, 80}, [](int link) { return link % 2 == 0; });
    context->release();
    for (int y = 0; y < 80; y += 7)
        if (layout.getLinkAt(30, y) >= links)
            std::abort();
    return 0;
}
