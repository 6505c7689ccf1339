// Controls: shortening 200-character titles to 100 points, 10^3 times in
// each cropping mode. Every step of a crop measures the shortened string
// again, so this is the cost a table cell pays per over-long title.
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Text/KTFont.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// A context that only holds its state: measuring needs its font, nothing is drawn.
class MeasuringContext : public KTGraphicsContext {
public:
    void _applyFont(KTFont*) override {}
    void _applyColor(KTColor*) override {}
    void _applyLineWidth(float) override {}
    void _applyTransform(KTAffineTransform*) override {}
    void _applyClipRect(_KTRect) override {}
    void _applyAntialiasingEnabled(bool) override {}
    void _applyLockFocus() override {}
    void _applyUnlockFocus() override {}
    void _willSaveState() override {}
    void _didRestoreState() override {}
};

KTString* longTitle()
{
    static KTString* title = [] {
        std::string text;
        for (int i = 0; text.size() < 200; ++i)
            text += "Sound bank phrase " + std::to_string(i) + " ";
        text.resize(200);
        KTString* string = KTString::createWithCString(text.c_str());
        string->retain();
        return string;
    }();
    return title;
}

void BM_CropTitle(benchmark::State& state)
{
    static bool started = (KTFoundationStartUp(), true);
    (void)started;
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    KTRef<KTGraphicsContext> context = KTRef<KTGraphicsContext>::adopt(
        static_cast<KTGraphicsContext*>((new MeasuringContext)->_initNewObject()));
    context->setFont(KTFont::getFontWithNameAndStyleOfHeight(KTSTR("Helvetica"), 0, 12));
    KTRef<KTButton> button = KTRef<KTButton>::adopt(KTNewObject<KTButton>());
    button->setTextCropping(static_cast<KTTextCropping>(state.range(0)));
    KTString* title = longTitle();
    for (auto _ : state) {
        KTString* cropped = button->getCroppedTitle(title, context.get(), KTMakeSize(100, 20));
        benchmark::DoNotOptimize(cropped);
    }
    pool->release();
}
BENCHMARK(BM_CropTitle)->Arg(1)->Arg(2)->Arg(3)->Iterations(1000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
