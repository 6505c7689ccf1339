// The level meter: levels pushed in whole-pixel bars with a falling peak mark,
// the bars' places, the clip light a click clears, what the simple
// appearance draws, and a meter polling a meter processor that the null
// device runs under the real-time check.
#include "KTAudioMixerUITestSupport.h"
#include "KTAudioTestSupport.h"
#include "KTAudioUITestSupport.h"

#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTAudio/Processors/KTAudioMeterProcessor.h"
#include "KTAudio/UserInterface/Meters/KTAudioMeterView.h"
#include "KTUserInterface/Events/KTTimer.h"

#include <gtest/gtest.h>

namespace {

class KTAudioMeterViewTest : public AudioUserInterfaceTest {
protected:
    // Makes a meter with the default maximum 1.3 that is not in a window. Bar positions are whole
    // pixels cut off, not rounded, so the height chosen decides the expected numbers.
    KTRef<KTAudioMeterView> meter(float width, float height)
    {
        KTRef<KTAudioMeterView> view = KTRef<KTAudioMeterView>::adopt(KTNewObject<KTAudioMeterView>());
        view->setFrame(KTMakeRect(0, 0, width, height));
        return view;
    }
    SimpleAppearanceScope simple;
};

TEST_F(KTAudioMeterViewTest, PushedLevelsFallByAStepAndRiseAtOnceAndFillTheBarByTheMaximum)
{
    // The pushes are sent in order to channel 0, then the level and the bar are compared. The bar
    // is level / 1.3 * 100 without its fraction: 0.45 gives 34.6 and so 34, 0.48 gives 36.9 and so
    // 36.
    struct Case {
        const char* what;
        std::vector<float> pushes;
        float level;
        int bar;
    };
    const Case cases[] = {
        {"2.5 is held as 2; at the maximum 1.3 the bar is full", {2.5f}, 2.0f, 100},
        {"a lower value lets the level fall by 0.05", {0.5f, 0.48f}, 0.45f, 34},
        {"the level ends below the value for one call, then takes it", {0.5f, 0.48f, 0.48f}, 0.48f, 36},
        {"a negative value counts as 0", {-0.3f}, 0.0f, 0},
        {"a fall does not go below 0", {0.02f, -1.0f}, 0.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new view for each case, because the level depends on what was pushed before.
        KTRef<KTAudioMeterView> view = meter(10, 100);
        for (float value : c.pushes)
            view->setFloatValueForChannelAtIndex(value, 0);
        EXPECT_NEAR(view->getLevelOfChannelAtIndex(0), c.level, 1e-6);
        EXPECT_EQ(view->getBarPositionOfChannelAtIndex(0), c.bar);
    }
}

TEST_F(KTAudioMeterViewTest, APeakIsHeldForTwentyCallsThenFallsOnePixelPerCall)
{
    // With 130 pixels for the maximum 1.3, a level of 1.0 stands at exactly 100, and a fall of
    // 0.05 moves the bar by 5 pixels. The bar thus sinks faster than the mark and cannot hold it
    // up.
    KTRef<KTAudioMeterView> view = meter(10, 130);
    view->setFloatValueForChannelAtIndex(1.0f, 0);
    ASSERT_EQ(view->getPeakPositionOfChannelAtIndex(0), 100);
    // The bar falls away below the mark.
    for (int call = 1; call <= 19; ++call) {
        // The call that raised the mark counts as the first of the twenty, so these nineteen leave
        // it alone and the next one moves it to 99.
        view->setFloatValueForChannelAtIndex(0.0f, 0);
        EXPECT_EQ(view->getPeakPositionOfChannelAtIndex(0), 100) << "call " << call << " after the raising one";
    }
    view->setFloatValueForChannelAtIndex(0.0f, 0);
    EXPECT_EQ(view->getPeakPositionOfChannelAtIndex(0), 99);
    view->setFloatValueForChannelAtIndex(0.0f, 0);
    EXPECT_EQ(view->getPeakPositionOfChannelAtIndex(0), 98);
    // A bar above the mark raises it and starts the hold again.
    view->setFloatValueForChannelAtIndex(1.3f, 0);
    EXPECT_EQ(view->getPeakPositionOfChannelAtIndex(0), 130);
    view->setFloatValueForChannelAtIndex(0.0f, 0);
    EXPECT_EQ(view->getPeakPositionOfChannelAtIndex(0), 130);
}

TEST_F(KTAudioMeterViewTest, BarsTakeEveryOtherSlotAcrossAndAHorizontalMeterMeasuresItsHeight)
{
    KTRef<KTAudioMeterView> bus = meter(50, 100);
    bus->setChannelFormat(0x103);
    EXPECT_EQ(bus->getBarCount(), 3);
    EXPECT_TRUE(bus->isVertical());
    for (int i = 0; i < 3; ++i) {
        // Three bars and the two gaps between them make five slots of 50 / 5 = 10 pixels. The bars
        // take slots 0, 2 and 4, which puts them at x 0, 20 and 40.
        const _KTRect bar = bus->getRectOfBarAtIndex(i);
        EXPECT_FLOAT_EQ(bar.x, 20.0f * float(i)) << "bar " << i;
        EXPECT_FLOAT_EQ(bar.width, 10.0f);
        EXPECT_FLOAT_EQ(bar.height, 100.0f);
    }
    KTRef<KTAudioMeterView> wide = meter(200, 10);
    EXPECT_TRUE(wide->isHorizontal());
    wide->setFloatValueForChannelAtIndex(2.0f, 0);
    // Although the meter lies flat, its position is scaled by the height of 10 and not by the
    // width of 200: 2.0 is above the maximum and gives 10, and 0.65 / 1.3 * 10 gives 5.
    EXPECT_EQ(wide->getBarPositionOfChannelAtIndex(0), 10);
    // Without the reset the level 2.0 would merely fall by one step to 1.95, and the bar would
    // stay full.
    wide->reset();
    wide->setFloatValueForChannelAtIndex(0.65f, 0);
    EXPECT_EQ(wide->getBarPositionOfChannelAtIndex(0), 5);
}

// Runs reaching outside the 255 stored channels would write past them.
TEST_F(KTAudioMeterViewTest, RunsOutsideTheStoredChannelsAreIgnoredWhole)
{
    KTRef<KTAudioMeterView> view = meter(10, 100);
    const float values[3] = {1.0f, 1.0f, 1.0f};
    struct Case {
        int first;
        int count;
    };
    // Valid channels are 0 to 254, so first + count may be at most 255. A run that was cut to fit
    // instead of refused would show here: -1 + 2 would still reach channel 0, and 254 + 2 channel
    // 254. The array holds three values, so the run of 256 must be refused before anything is
    // read.
    for (const Case& c : {Case{-1, 2}, Case{254, 2}, Case{255, 1}, Case{253, 3}, Case{0, 256}}) {
        view->setFloatValuesForChannelAtIndexes(values, c.first, c.count);
        EXPECT_EQ(view->getBarPositionOfChannelAtIndex(0), 0) << c.first << " + " << c.count;
        EXPECT_EQ(view->getBarPositionOfChannelAtIndex(254), 0) << c.first << " + " << c.count;
    }
    // 253 + 2 is exactly 255 and is accepted. The level 1.0 then gives 1.0 / 1.3 * 100 = 76.9, so
    // 76.
    view->setFloatValuesForChannelAtIndexes(values, 253, 2);
    EXPECT_EQ(view->getBarPositionOfChannelAtIndex(254), 76) << "the last two channels are in range";
}

TEST_F(KTAudioMeterViewTest, AClickInsideIsConsumedAndClearsALitClipLight)
{
    KTRef<KTWindow> window = makeWindow();
    KTRef<KTAudioMeterView> view = meter(10, 100);
    // The meter covers x 20 to 30, and the screen point (225, 150) is (25, 50) in the content,
    // inside it. The recording view ends at x 19; its empty log shows that none of the clicks was
    // handed on to it.
    view->setFrame(KTMakeRect(20, 0, 10, 100));
    window->addView(view.get());
    window->orderFront();
    TestRecordingView* behind = addView(window.get(), KTMakeRect(0, 0, 19, 100));
    // Screen coordinates: the window's content is at (200, 100).
    headless()->deliverInputEvent(mouseRecord(Platform::InputEvent::MouseDown, window.get(), 225, 150));
    headless()->deliverInputEvent(mouseRecord(Platform::InputEvent::MouseUp, window.get(), 225, 150));
    EXPECT_FALSE(view->showsClipLight());
    view->setShowsClipLight(true);
    headless()->deliverInputEvent(mouseRecord(Platform::InputEvent::MouseDown, window.get(), 225, 150));
    headless()->deliverInputEvent(mouseRecord(Platform::InputEvent::MouseUp, window.get(), 225, 150));
    EXPECT_FALSE(view->showsClipLight());
    EXPECT_TRUE(behind->log.empty());
    window->close();
}

TEST_F(KTAudioMeterViewTest, TheSimpleAppearanceDrawsTheBarThePeakMarkAndTheClipLight)
{
    KTRef<KTAudioMeterView> view = meter(10, 100);
    // With the maximum at 1.0 a level of 0.5 is half the height. y grows downwards, so the bar
    // fills y 50 to 100, and the peak mark lies on its top edge at 50.
    view->setMaxFloatValue(1.0f);
    view->setFloatValueForChannelAtIndex(0.5f, 0);
    view->setFloatValueForChannelAtIndex(0.5f, 0);
    ASSERT_EQ(view->getBarPositionOfChannelAtIndex(0), 50);
    KTRef<KTImage> dark = drawnImageOf(view.get());
    const Rgb8 white = rgbOf(1, 1, 1);
    const Rgb8 track = rgbOf(0.7125f, 0.7375f, 0.725f);
    for (int y : {60, 75, 97})
        EXPECT_TRUE(isNear(rgbAt(dark.get(), 5, y), white)) << "the bar at y " << y;
    for (int y : {5, 25, 45})
        EXPECT_TRUE(isNear(rgbAt(dark.get(), 5, y), track)) << "above the bar at y " << y;
    EXPECT_TRUE(isNear(rgbAt(dark.get(), 5, 50), rgbOf(0, 0, 0))) << "the peak mark";

    view->setShowsClipLight(true);
    KTRef<KTImage> lit = drawnImageOf(view.get());
    // The light covers the top quarter, y 0 to 25, and is drawn over the track there; row 40 must
    // look as it did before.
    for (int y : {4, 12, 22})
        EXPECT_TRUE(isNear(rgbAt(lit.get(), 5, y), rgbOf(0.8f, 0.1f, 0.2f))) << "the clip light at y " << y;
    EXPECT_TRUE(isNear(rgbAt(lit.get(), 5, 40), track)) << "below the top quarter";
}

TEST_F(KTAudioMeterViewTest, APolledMeterMovesWithATonePlayedThroughItsMeterProcessor)
{
    KTRef<SineSource> source = KTRef<SineSource>::adopt(KTNewObject<SineSource>());
    source->setOutputChannelFormat(KTAudioChannelFormatStereo);
    KTRef<KTAudioMeterProcessor> processor = KTRef<KTAudioMeterProcessor>::adopt(KTNewObject<KTAudioMeterProcessor>());
    processor->setInputChannelFormat(KTAudioChannelFormatStereo);
    processor->setOutputChannelFormat(KTAudioChannelFormatStereo);
    KTRef<KTAudioNullDevice> device = KTRef<KTAudioNullDevice>::adopt(KTNewObject<KTAudioNullDevice>());
    device->loadDriver();
    // The chain is source, meter processor, device, with stereo set on each link before
    // connecting. The device pulls the sound through when it is pinged, so the processor sees the
    // samples on the way.
    KTAudioProcessor::connectProcessors(source.get(), processor.get());
    KTAudioProcessor::connectProcessors(processor.get(), device.get());
    device->run();

    KTRef<KTAudioMeterView> view = meter(10, 100);
    view->setChannelFormat(KTAudioChannelFormatStereo);
    view->setProcessor(processor.get());
    view->run();
    ASSERT_NE(view->getTimer(), nullptr);
    for (int cycle = 0; cycle < 4; ++cycle)
        runAsAudioThread([&] { device->ping(); });
    // This advance must hold a single tick. With a second one the level would already have fallen
    // to 0.45 and the bar to 34 instead of 38.
    loop.advanceTime(0.05);
    // The tone's peak 0.5 of the maximum 1.3.
    EXPECT_EQ(view->getBarPositionOfChannelAtIndex(0), 38);
    EXPECT_EQ(view->getBarPositionOfChannelAtIndex(1), 38);
    EXPECT_EQ(processor->getMaxUVOfChannelAtIndex(0), 0.0f) << "the tick took and reset the peak";
    // Silence: the bars fall a step per tick.
    source->amplitude = 0;
    // One silent cycle and one tick lower the level from 0.5 to 0.45, and 0.45 / 1.3 * 100 gives
    // 34.
    runAsAudioThread([&] { device->ping(); });
    loop.advanceTime(0.05);
    EXPECT_EQ(view->getBarPositionOfChannelAtIndex(0), 34);
    // Taken down from the reader to the source: the view stops polling, the device stops running,
    // and then the connections are undone.
    view->stop();
    EXPECT_EQ(view->getTimer(), nullptr);
    device->stop();
    KTAudioProcessor::disconnectProcessors(processor.get(), device.get());
    KTAudioProcessor::disconnectProcessors(source.get(), processor.get());
}

} // namespace
