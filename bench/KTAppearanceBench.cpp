// Appearances: stretching a small image over a large frame (a 5 × 5 image over
// 400 × 300, a 9 × 24 button image over 200 × 24), each beside the same pixels
// drawn one piece per replicated pixel column, row and centre pixel; and a
// redraw of 200 controls skinned by the shipped green look.
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Appearances/KTBitmapAppearance.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// Times stretching a small generated image over a larger frame through KTBitmapAppearance, the
// same picture built by hand from many small draws, and a repaint of 200 controls from an
// appearance loaded off disk. All drawing goes to an offscreen image whose focus is locked before
// the timed loop and unlocked after it. Each benchmark calls startUp first and keeps an
// autorelease pool open until its last line.
void startUp()
{
    // The comma expression runs the start-up and yields true; as the initialiser of a static local
    // it runs once per process, however many benchmarks call this.
    static bool started = (KTFoundationStartUp(), true);
    (void)started;
}

KTImage* rampImage(int width, int height)
{
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        // i is a byte offset that moves by 4, so red climbs 28 and green 12 per pixel, both
        // wrapping at 256: pixel 10 has i = 40, giving red 280 - 256 = 24 and green 120.
        pixels[i] = uint8_t(i * 7);
        pixels[i + 1] = uint8_t(i * 3);
        pixels[i + 2] = 200;
        pixels[i + 3] = 255;
    }
    return KTImage::createWithRGBAValuesAndSize(pixels.data(), KTMakeSize(float(width), float(height)));
}

// The same pixels as drawImageInRect with stretching 18, one draw per piece.
void drawPixelByPixel(KTImage* image, _KTRect frame)
{
    const int iw = int(image->getSize().width), ih = int(image->getSize().height);
    int fx, mx, sx, cx, lx, fy, my, sy, cy, ly;
    // Per axis, f is the width of the leading piece, m the source column or row that is repeated,
    // c how often it is repeated, and l the width of the trailing piece.
    KTBitmapAppearance_measureSubImageSizes(iw, int(frame.width), fx, mx, sx, cx, lx);
    KTBitmapAppearance_measureSubImageSizes(ih, int(frame.height), fy, my, sy, cy, ly);
    // Trailing pieces are placed from the far edge: with a 400 wide frame at x = 0 and lx = 2,
    // right is 398.
    const float right = frame.x + frame.width - float(lx), bottom = frame.y + frame.height - float(ly);
    // The four corners are drawn once each at their own size and never stretched.
    image->drawRectAtPoint(KTMakeRect(0, 0, float(fx), float(fy)), KTMakePoint(frame.x, frame.y));
    image->drawRectAtPoint(KTMakeRect(float(iw - lx), 0, float(lx), float(fy)), KTMakePoint(right, frame.y));
    image->drawRectAtPoint(KTMakeRect(0, float(ih - ly), float(fx), float(ly)), KTMakePoint(frame.x, bottom));
    image->drawRectAtPoint(KTMakeRect(float(iw - lx), float(ih - ly), float(lx), float(ly)), KTMakePoint(right, bottom));
    // Top and bottom edges: source column mx, one pixel wide, is laid down cx times between the
    // corners.
    for (int i = 0; i < cx; ++i) {
        image->drawRectAtPoint(KTMakeRect(float(mx), 0, 1, float(fy)), KTMakePoint(frame.x + float(fx + i), frame.y));
        image->drawRectAtPoint(KTMakeRect(float(mx), float(ih - ly), 1, float(ly)), KTMakePoint(frame.x + float(fx + i), bottom));
    }
    for (int j = 0; j < cy; ++j) {
        image->drawRectAtPoint(KTMakeRect(0, float(my), float(fx), 1), KTMakePoint(frame.x, frame.y + float(fy + j)));
        image->drawRectAtPoint(KTMakeRect(float(iw - lx), float(my), float(lx), 1), KTMakePoint(right, frame.y + float(fy + j)));
    }
    // The centre repeats one source pixel cx * cy times and dominates the cost. If the corners
    // take 4 pixels per axis, a 400 x 300 frame needs 396 * 296 = 117,216 draws here.
    for (int i = 0; i < cx; ++i)
        for (int j = 0; j < cy; ++j)
            image->drawRectAtPoint(KTMakeRect(float(mx), float(my), 1, 1), KTMakePoint(frame.x + float(fx + i), frame.y + float(fy + j)));
}

// Both variants share this setup, and the flag is a compile-time constant, so the choice inside
// the loop adds no run-time decision to the timing.
template <bool pixelByPixel>
void BM_StretchImage(benchmark::State& state)
{
    startUp();
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    const int imageWidth = int(state.range(0)), imageHeight = int(state.range(1));
    const _KTRect frame = KTMakeRect(0, 0, float(state.range(2)), float(state.range(3)));
    KTImage* image = rampImage(imageWidth, imageHeight);
    KTImage* target = KTImage::createOffscreenBitmapWithSizeForRootView(KTMakeSize(frame.width, frame.height), nullptr);
    target->lockFocus();
    for (auto _ : state) {
        if (pixelByPixel)
            drawPixelByPixel(image, frame);
        else
            KTBitmapAppearance::drawImageInRect(image, image->getBounds(), frame, 18);
    }
    target->unlockFocus();
    pool->release();
}
// Arguments are image width, image height, frame width and frame height; both registrations must
// keep the same sets for their rows to be comparable.
BENCHMARK_TEMPLATE(BM_StretchImage, false)->Args({5, 5, 400, 300})->Args({9, 24, 200, 24})->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_StretchImage, true)->Args({5, 5, 400, 300})->Args({9, 24, 200, 24})->Unit(benchmark::kMicrosecond);

void BM_Redraw200SkinnedControls(benchmark::State& state)
{
    startUp();
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    KTBitmapAppearance* green = KTNewObject<KTBitmapAppearance>();
    green->initWithFilePath(KTFilePathForSystemPath(ZEPHRA_RESOURCES_DIR "/Green.appearance/Info.plist"));
    KTImage* target = KTImage::createOffscreenBitmapWithSizeForRootView(KTMakeSize(800, 600), nullptr);
    target->lockFocus();
    KTGraphicsContext* gc = KTGraphicsContext::getCurrentContext();
    const KTControlType types[] = {1, 2, 4, 5, 14, 15, 22, 23, 41, 32};
    for (auto _ : state) {
        green->drawWindowBackground(gc, KTMakeRect(0, 0, 800, 600), KTMakeRect(0, 0, 800, 600));
        for (int i = 0; i < 200; ++i) {
            const KTControlType type = types[i % 10];
            // Ten columns 80 apart and twenty rows 30 apart: control 137 sits in column 7, row 13,
            // at (560, 390). The last row starts at 570, so even a 24 high control ends inside the
            // 600 high target.
            const _KTRect r = KTMakeRect(float(i % 10) * 80, float(i / 10) * 30, 72, type == 15 ? 24 : 20);
            green->drawControlBackground(gc, type, r, 0, i % 2, true, i % 7 == 0, false);
            // Two of the ten types also get a knob, so 40 of the 200 controls cost a second draw;
            // the value passed steps from 0.0 to 1.0 in tenths.
            if (type == 14 || type == 15)
                green->drawControlKnob(gc, type, r, float(i % 11) / 10, 1, true, false, false);
        }
    }
    target->unlockFocus();
    green->release();
    pool->release();
}
BENCHMARK(BM_Redraw200SkinnedControls)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
