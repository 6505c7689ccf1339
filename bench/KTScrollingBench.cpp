// Scrolling a 1000 x 800 clip view over a 4000 x 4000 document of lines and
// text, 1000 steps of 10 units down per iteration: by moving the pixels that
// stay visible and drawing the exposed strip, against redrawing the whole
// view at each step. Reports steps per second and pixels the document draws
// per step.
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/KTUserInterfaceStartUp.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Text/KTFont.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

namespace {

// Compares two ways of moving a document under a clip view, with scroll() as the common body and a
// flag to choose the way. LinesDocument adds the area of each rectangle it is asked to draw to
// this global, and scroll() divides the total by the number of steps. The total is therefore
// cleared after the first, untimed drawing and before the loop. As in any change of main loop, the
// window must go before the loop that serves it.
double gPixelsDrawn = 0;

// Rows of 20 units, each a line and a numbered text.
class LinesDocument : public KTView {
public:
    void drawRect(_KTRect rect) override
    {
        gPixelsDrawn += double(rect.width) * double(rect.height);
        KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
        context->setColor(KTColor::createWithRGBValues(1, 1, 1));
        context->fillRect(rect);
        context->setColor(KTColor::blackColor());
        if (KTFont* font = KTFont::getSystemFont())
            context->setFont(font);
        // Only rows that touch the rectangle are drawn. For a strip at y = 800 that is 10 high,
        // first is 40 and last is ceil(40.5) = 41; last is inclusive, so a row just past the edge
        // may be drawn too.
        const int first = int(std::floor(rect.y / 20));
        const int last = int(std::ceil((rect.y + rect.height) / 20));
        char text[32];
        for (int row = first; row <= last; ++row) {
            const float y = float(row * 20);
            context->strokeLine(rect.x, y, rect.x + rect.width, y);
            std::snprintf(text, sizeof text, "Row %d", row);
            context->drawString(KTString::createWithCString(text), 4, y + 15);
        }
    }
};

void scroll(benchmark::State& state, bool movingPixels)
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
        window->setContentSize(KTMakeSize(1000, 800));
        KTRef<KTClipView> clip = KTRef<KTClipView>::adopt(KTNewObject<KTClipView>());
        clip->setBackgroundColor(KTColor::createWithRGBValues(1, 1, 1));
        window->addView(clip.get());
        clip->setEnclosingFrame(KTMakeRect(0, 0, 1000, 800));
        KTRef<LinesDocument> document = KTRef<LinesDocument>::adopt(static_cast<LinesDocument*>((new LinesDocument)->_initNewObject()));
        document->setFrame(KTMakeRect(0, 0, 4000, 4000));
        clip->setDocumentView(document.get());
        KTRootView* root = window->getRootView();
        root->displayIfNeeded();
        int64_t steps = 0;
        // The display above has already added its area; without this reset it would count towards
        // the pixels per step.
        gPixelsDrawn = 0;
        for (auto _ : state) {
            // One pool serves a whole iteration, so autoreleased objects from 1,000 steps gather
            // before they are released.
            KTScopedAutoreleasePool stepPool;
            for (int i = 0; i < 1000; ++i) {
                const _KTPoint offset = clip->getDocumentViewOffset();
                // 3200 is the document height less the view height, 4000 - 800, and so the last
                // offset. From 3190 the step goes to 3200, and from there back to 0. That jump is
                // longer than the view is high, so none of the visible pixels can be kept; it
                // comes once in 321 steps.
                const _KTPoint next = KTMakePoint(0, offset.y + 10 > 3200 ? 0 : offset.y + 10);
                if (movingPixels) {
                    clip->scrollToOffset(next);
                } else {
                    clip->setDocumentViewOffset(next);
                    root->displayIfNeeded();
                }
                ++steps;
            }
        }
        // kIsRate divides the count by the elapsed time.
        state.counters["steps/s"] = benchmark::Counter(double(steps), benchmark::Counter::kIsRate);
        // Redrawing the whole view would give 1000 x 800 = 800,000 here, a bare strip of 10 units
        // 10,000. The test avoids a division by zero when no step ran.
        state.counters["pixels drawn/step"] = steps ? gPixelsDrawn / double(steps) : 0;
    }
    loop.reset();
    KTMainLoop::setMainLoop(previous);
}

void BM_ScrollByMovingPixels(benchmark::State& state) { scroll(state, true); }
void BM_ScrollByRedrawingTheWholeView(benchmark::State& state) { scroll(state, false); }

BENCHMARK(BM_ScrollByMovingPixels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollByRedrawingTheWholeView)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
