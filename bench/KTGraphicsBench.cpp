// Drawing: the gradients' one-line-per-band fills of a 1000 × 1000 rectangle
// against cairo's own gradient patterns over the same area, and the state
// stack's save, set colour, restore cycle. Each pair paints the same
// surface; compare their times.
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTUserInterface/Graphics/KTColorGradient.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "Platform/Graphics/PlatformGraphicsContext.h"
#include "Platform/Graphics/PlatformImageSurface.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>

namespace {

// Gradient fills through the framework's context are timed beside plain cairo fills with matching
// colour stops, and a last benchmark times the state stack alone. All of them draw on a canvas
// that owns a surface and a focused context, built before the timed loop and torn down after it.
// The cairo variants take the cairo_t out of that same context, so both sides of a pair reach the
// same kind of surface. Each fill ends with a surface flush, which puts any pending drawing inside
// the measured time.
constexpr int kSide = 1000;
constexpr int kStateCycles = 100000;

void startUp()
{
    static bool started = (KTFoundationStartUp(), true);
    (void)started;
}

// A focused context over a kSide × kSide surface.
struct Canvas {
    Canvas() : surface(kSide, kSide, 255)
    {
        startUp();
        KTGrahicsContextPrivate target{};
        // This reference is only needed until gc has been made from it, and is given back below;
        // later code gets to the context through gc.
        target.context = PlatformGraphicsContext::createForImageSurface(&surface);
        gc = KTGraphicsContext::createWithGraphicsContextPrivate(target);
        // Balanced by the release in the destructor, so the canvas doesn't depend on an
        // autorelease pool to keep gc.
        gc->retain();
        target.context->release();
        gc->lockFocus();
    }
    ~Canvas()
    {
        // Focus is given up before the reference. The surface is a member, so it's destroyed after
        // this body and is still there while gc goes.
        gc->unlockFocus();
        gc->release();
    }
    PlatformImageSurface surface;
    KTGraphicsContext* gc;
};

KTColorGradient* makeGradient(bool radial)
{
    KTColorGradient* g = radial ? KTNewObject<KTRadialColorGradient>() : KTNewObject<KTColorGradient>();
    // Two stops share position 0.5, which makes a hard edge: white runs to red in the inner half,
    // then green runs to black. The nullptr ends the list of colour and position pairs.
    if (radial)
        g->initWithColorsAndPositions(KTColor::whiteColor(), 0.0, KTColor::createStaticWithRGBValues(1, 0, 0), 0.5,
            KTColor::createStaticWithRGBValues(0, 1, 0), 0.5, KTColor::blackColor(), 1.0, nullptr);
    else
        g->initWithColorsAndPositions(KTColor::whiteColor(), 0.0, KTColor::blackColor(), 1.0, nullptr);
    return g;
}

void BM_LinearGradientFill(benchmark::State& state)
{
    Canvas canvas;
    KTColorGradient* g = makeGradient(false);
    for (auto _ : state) {
        // Set inside the loop, as cairo_set_source is in the cairo variant, so both pay for
        // choosing the source on each fill.
        canvas.gc->setColor(g);
        canvas.gc->fillRect(KTMakeRect(0, 0, kSide, kSide));
        cairo_surface_flush(canvas.surface.getBackendSurface());
    }
    g->release();
}
BENCHMARK(BM_LinearGradientFill)->Unit(benchmark::kMillisecond);

void BM_CairoLinearPatternFill(benchmark::State& state)
{
    Canvas canvas;
    // Borrowed from the canvas, so it isn't destroyed here.
    cairo_t* cairo = canvas.gc->_getPrivate().context->getCairoContext();
    // The axis runs along y from 0 to 1000 with x fixed, so the colour is constant across a row,
    // white at y = 0 and black at y = 1000.
    cairo_pattern_t* pattern = cairo_pattern_create_linear(0, 0, 0, kSide);
    cairo_pattern_add_color_stop_rgb(pattern, 0, 1, 1, 1);
    cairo_pattern_add_color_stop_rgb(pattern, 1, 0, 0, 0);
    for (auto _ : state) {
        cairo_set_source(cairo, pattern);
        cairo_rectangle(cairo, 0, 0, kSide, kSide);
        cairo_fill(cairo);
        cairo_surface_flush(canvas.surface.getBackendSurface());
    }
    // The cairo_t holds its own reference to its current source, so dropping this one while the
    // canvas still lives is fine.
    cairo_pattern_destroy(pattern);
}
BENCHMARK(BM_CairoLinearPatternFill)->Unit(benchmark::kMillisecond);

void BM_RadialGradientFill(benchmark::State& state)
{
    Canvas canvas;
    KTColorGradient* g = makeGradient(true);
    for (auto _ : state) {
        canvas.gc->setColor(g);
        canvas.gc->fillRect(KTMakeRect(0, 0, kSide, kSide));
        cairo_surface_flush(canvas.surface.getBackendSurface());
    }
    g->release();
}
BENCHMARK(BM_RadialGradientFill)->Unit(benchmark::kMillisecond);

void BM_CairoRadialPatternFill(benchmark::State& state)
{
    Canvas canvas;
    cairo_t* cairo = canvas.gc->_getPrivate().context->getCairoContext();
    const double centre = kSide / 2.0;
    // The distance from the centre to a corner, about 707.1 for a side of 1000, so the last stop
    // lands on the corners and the whole square lies within the gradient.
    const double reach = std::sqrt(2.0) * centre;
    cairo_pattern_t* pattern = cairo_pattern_create_radial(centre, centre, 0, centre, centre, reach);
    cairo_pattern_add_color_stop_rgb(pattern, 0, 1, 1, 1);
    // Cairo keeps stops with equal offsets in the order they were added, so red must come before
    // green. The edge lies at half the reach, about 353.6 from the centre.
    cairo_pattern_add_color_stop_rgb(pattern, 0.5, 1, 0, 0);
    cairo_pattern_add_color_stop_rgb(pattern, 0.5, 0, 1, 0);
    cairo_pattern_add_color_stop_rgb(pattern, 1, 0, 0, 0);
    for (auto _ : state) {
        cairo_set_source(cairo, pattern);
        cairo_rectangle(cairo, 0, 0, kSide, kSide);
        cairo_fill(cairo);
        cairo_surface_flush(canvas.surface.getBackendSurface());
    }
    cairo_pattern_destroy(pattern);
}
BENCHMARK(BM_CairoRadialPatternFill)->Unit(benchmark::kMillisecond);

void BM_SaveSetColourRestore(benchmark::State& state)
{
    Canvas canvas;
    KTColor* colors[2] = {KTColor::whiteColor(), KTColor::blackColor()};
    for (auto _ : state) {
        for (int i = 0; i < kStateCycles; ++i) {
            canvas.gc->saveState();
            // Alternates white and black, so consecutive cycles never set the same colour.
            canvas.gc->setColor(colors[i & 1]);
            canvas.gc->restoreState();
        }
    }
    state.SetItemsProcessed(state.iterations() * kStateCycles);
}
BENCHMARK(BM_SaveSetColourRestore)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
