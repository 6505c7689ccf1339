// A full redraw of an icons view of 500 icons of 1024 x 1024 pixels in the
// default cells (4 columns of 98 x 60 in a 412-wide view), each image scaled
// into its cell on every draw. Eight distinct images stand for the 500 so
// that the pixels (4 MB each) fit any machine; every item scales its own on
// each draw as if it were alone.
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTUserInterface/KTUserInterfaceStartUp.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Views/KTIconsView.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

KTImage* gradientImage(int shade)
{
    constexpr int side = 1024;
    std::vector<uint8_t> pixels(size_t(side) * side * 4);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            uint8_t* p = &pixels[(size_t(y) * side + size_t(x)) * 4];
            p[0] = uint8_t(x / 4);
            p[1] = uint8_t(y / 4);
            p[2] = uint8_t(shade * 32);
            p[3] = 255;
        }
    return KTImage::createWithRGBAValuesAndSize(pixels.data(), KTMakeSize(side, side));
}

void BM_IconsViewRedrawOf500LargeImages(benchmark::State& state)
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
        KTRef<KTIconsView> icons = KTRef<KTIconsView>::adopt(KTNewObject<KTIconsView>());
        icons->setFrame(KTMakeRect(0, 0, 412, 100));
        std::vector<KTRef<KTImage>> images;
        for (int i = 0; i < 8; ++i)
            images.push_back(KTRef<KTImage>::retain(gradientImage(i)));
        for (int i = 0; i < 500; ++i)
            icons->addItem(KTIconsViewItem::createWithTitleAndImage(nullptr, images[size_t(i) % images.size()].get()));
        icons->sizeToFit();
        window->setContentSize(KTMakeSize(412, icons->getFrame().height));
        window->addView(icons.get());
        KTRootView* root = window->getRootView();
        root->displayIfNeeded();
        for (auto _ : state) {
            icons->setNeedsDisplay();
            root->displayIfNeeded();
        }
        state.counters["icons"] = benchmark::Counter(500.0 * double(state.iterations()), benchmark::Counter::kIsRate);
    }
    loop.reset();
    KTMainLoop::setMainLoop(previous);
}

} // namespace

BENCHMARK(BM_IconsViewRedrawOf500LargeImages)->Unit(benchmark::kMillisecond);
