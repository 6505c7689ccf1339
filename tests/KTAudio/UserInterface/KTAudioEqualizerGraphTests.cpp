// The equaliser graph: its logarithmic frequency and decibel mapping, the
// empty graph's colours, hitting and dragging handles (the requested gain and
// frequency reach the equaliser as queued events, gain first), the flags that
// redraw it, and the window that follows the mixer's selection.
#include "KTAudioMixerUITestSupport.h"
#include "KTAudioTestSupport.h"
#include "KTAudioUITestSupport.h"

#include "KTAudio/Processors/KTParametricEqualizer.h"
#include "KTAudio/UserInterface/Equalizers/KTAudioEqualizerGraphCtrl.h"
#include "KTAudio/UserInterface/Equalizers/KTAudioEqualizerGraphView.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The parameters set on an equaliser, in order, kept without allocating.
struct ParameterJournal {
    // One recorded call. The value is kept as it was handed over, so for the frequency parameter
    // it is a logarithm and not a number of hertz.
    struct Set {
        int32_t index;
        float value;
    };
    Set sets[8] = {};
    int count = 0;
};

// Wraps an equaliser class so that a test can see the order of its parameter changes, not just the
// final state. The base still gets each call, so filtering, limits and getters behave as in the
// plain class.
template <class Base>
class Journaling : public Base {
public:
    void setParameterAtIndex(float value, int32_t index) override
    {
        // Entries past the eighth are dropped while the call itself still goes through. A test
        // that reads the newest entries from the end must therefore stay within eight sets per
        // equaliser; the drag test below makes two drags on its peak.
        if (journal.count < 8)
            journal.sets[journal.count++] = {index, value};
        Base::setParameterAtIndex(value, index);
    }
    ParameterJournal journal;
};

class KTAudioEqualizerGraphTest : public AudioUserInterfaceTest {
protected:
    // The view has a frame but belongs to no window. That is enough for the coordinate mapping and
    // for drawing into an image; a test that needs mouse events adds it to a window itself.
    KTRef<KTAudioEqualizerGraphView> graph(float width, float height)
    {
        KTRef<KTAudioEqualizerGraphView> view = KTRef<KTAudioEqualizerGraphView>::adopt(KTNewObject<KTAudioEqualizerGraphView>());
        view->setFrame(KTMakeRect(0, 0, width, height));
        return view;
    }
    // Gives the equaliser the sample rate 44100, whose half, 22050 Hz, is the right end of the
    // graph's axis. The rate is set before the frequency and the gain.
    template <class Equalizer>
    KTRef<Equalizer> equalizer(float frequency, float gain = 0)
    {
        KTRef<Equalizer> eq = KTRef<Equalizer>::adopt(KTNewObject<Equalizer>());
        eq->setSampleRate(44100);
        eq->setFreq(frequency);
        eq->setDbGain(gain);
        return eq;
    }
    // The pixel colours expected below belong to this appearance. As a member it lasts as long as
    // the fixture, and gtest makes a new fixture for each test.
    SimpleAppearanceScope simple;
};

TEST_F(KTAudioEqualizerGraphTest, FrequenciesLieOnALogarithmicAxisFromEightHertzToTheTopOfTheBand)
{
    KTRef<KTAudioEqualizerGraphView> view = graph(300, 200);
    // The axis is x = width * ln(f / 8) / ln(22050 / 8). For 659.2551 Hz that is 300 * 4.412 /
    // 7.922 = 167.1.
    EXPECT_NEAR(view->getXCoordForFrequency(659.2551f), 167.1f, 0.05f);
    // The middle of a logarithmic axis is the geometric mean of its ends: the square root of 8 *
    // 22050 is 420.
    EXPECT_NEAR(view->getFrequencyForXCoord(150), 420.0f, 0.5f);
    EXPECT_NEAR(view->getXCoordForFrequency(8), 0.0f, 1e-3);
    EXPECT_NEAR(view->getXCoordForFrequency(22050), 300.0f, 1e-2);
    struct Case {
        float y;
        float db;
    };
    // The height of 200 spans 48 dB with 0 dB in the middle, so db = 24 - 48 * y / 200. For y 75
    // that is 24 - 18 = 6.
    for (const Case& c : {Case{100, 0}, Case{0, 24}, Case{200, -24}, Case{75, 6}})
        EXPECT_NEAR(view->getDbGainForPoint(KTMakePoint(10, c.y)), c.db, 1e-4) << "y " << c.y;
    // Without equalisers the curve is the centre line.
    EXPECT_FLOAT_EQ(view->getYCoordForFrequency(1000), 100.0f);
    // At its centre frequency a peaking filter reaches its full gain, so the curve stands at (24 -
    // 12) / 48 * 200 = 50. The handle must lie on the curve at the same place.
    KTRef<KTPeakingEqualizer> peak = equalizer<KTPeakingEqualizer>(1000, 12);
    view->addParametricEqualizer(peak.get());
    EXPECT_NEAR(view->getYCoordForFrequency(1000), 50.0f, 1.0f) << "+12 dB at its own frequency";
    const _KTPoint handle = view->getPointForProcessor(peak.get());
    EXPECT_NEAR(handle.x, view->getXCoordForFrequency(1000), 1e-3);
    EXPECT_NEAR(handle.y, 50.0f, 1.0f);
    view->removeAllParametricEqualizers();
}

TEST_F(KTAudioEqualizerGraphTest, WithoutEqualisersTheCentreLineLiesOverAFilledLowerHalf)
{
    KTRef<KTAudioEqualizerGraphView> view = graph(300, 200);
    KTRef<KTImage> image = drawnImageOf(view.get());
    const Rgb8 background = rgbOf(0, 0.1f, 0);
    const Rgb8 fill = rgbOf(0, 0.2f, 0);
    const Rgb8 line = rgbOf(0.666f, 1, 0.666f);
    // Clear of the grid (x multiples of 60, the lines every 6 dB) and its labels.
    for (int x : {100, 150, 250}) {
        EXPECT_TRUE(isNear(rgbAt(image.get(), x, 62), background)) << "above, x " << x;
        EXPECT_TRUE(isNear(rgbAt(image.get(), x, 88), background)) << "above, x " << x;
        EXPECT_TRUE(isNear(rgbAt(image.get(), x, 110), fill)) << "below, x " << x;
        EXPECT_TRUE(isNear(rgbAt(image.get(), x, 140), fill)) << "below, x " << x;
        EXPECT_TRUE(isNear(rgbAt(image.get(), x, 99), line)) << "the curve, x " << x;
    }
    // x 120 is twice 60, so a vertical grid line runs here, and row 62 keeps clear of the
    // horizontal ones.
    EXPECT_TRUE(isNear(rgbAt(image.get(), 120, 62), rgbOf(0, 0.666f, 0))) << "a grid line";
}

TEST_F(KTAudioEqualizerGraphTest, AHandleIsHitStrictlyWithinFourPixelsAcrossAndTheEarlierWins)
{
    KTRef<KTAudioEqualizerGraphView> view = graph(300, 200);
    KTRef<KTPeakingEqualizer> first = equalizer<KTPeakingEqualizer>(1000);
    KTRef<KTPeakingEqualizer> second = equalizer<KTPeakingEqualizer>(1040);
    view->addParametricEqualizer(first.get());
    view->addParametricEqualizer(second.get());
    const float x1 = view->getXCoordForFrequency(1000);
    const float x2 = view->getXCoordForFrequency(1040);
    // The cases need overlapping handles. From 1000 to 1040 Hz is 300 * ln(1.04) / 7.922, about
    // 1.5 pixels, so a point on the second handle is also within reach of the first. At x2 + 3.9
    // the first is about 5.4 pixels away and the second alone is hit.
    ASSERT_LT(x2 - x1, 4.0f);
    struct Case {
        float x;
        float y;
        KTParametricEqualizer* hit;
    };
    const Case cases[] = {
        {x1, 0, first.get()},                 // the y is not tested
        {x2, 150, first.get()},               // both within reach: the earlier
        {x2 + 3.9f, 100, second.get()},
        {x2 + 4.0f, 100, nullptr},            // strictly within
        {x1 - 4.0f, 100, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(view->getProcessorForPoint(KTMakePoint(c.x, c.y)), c.hit) << "x " << c.x;
    view->removeAllParametricEqualizers();
}

TEST_F(KTAudioEqualizerGraphTest, DraggingAHandleQueuesGainThenFrequencyWithinTheirLimits)
{
    KTRef<KTWindow> window = makeWindow(KTClosableWindowMask);
    window->setContentSize(KTMakeSize(300, 200));
    KTRef<KTAudioEqualizerGraphView> view = graph(300, 200);
    window->addView(view.get());
    window->orderFront();
    auto shelf = KTRef<Journaling<KTHiShelfEqualizer>>::adopt(KTNewObject<Journaling<KTHiShelfEqualizer>>());
    auto peak = KTRef<Journaling<KTPeakingEqualizer>>::adopt(KTNewObject<Journaling<KTPeakingEqualizer>>());
    for (KTParametricEqualizer* eq : {static_cast<KTParametricEqualizer*>(shelf.get()), static_cast<KTParametricEqualizer*>(peak.get())})
        eq->setSampleRate(44100);
    shelf->setFreq(100);
    peak->setFreq(5000);
    view->addParametricEqualizer(shelf.get());
    view->addParametricEqualizer(peak.get());

    // Each row gives the point where the drag ends, in the view's coordinates, and the values the
    // equaliser must hold afterwards. The target may lie outside the view: y 260 asks for 24 - 48
    // * 260 / 200 = -38.4 dB, which the limit turns into -18.
    struct Case {
        const char* what;
        KTParametricEqualizer* equalizer;
        float toX;
        float toY;
        float gain;
        float frequency;
    };
    const Case cases[] = {
        {"a shelf to the top asks +48 and gets +18", shelf.get(), view->getXCoordForFrequency(100), 0, 18, 100},
        {"a peak to the top asks +24 and gets +18", peak.get(), view->getXCoordForFrequency(5000), 0, 18, 5000},
        {"a peak below the bottom gets -18, the lowest frequency left of the view", peak.get(), -40, 260, -18, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ParameterJournal& journal = c.equalizer == shelf.get() ? shelf->journal : peak->journal;
        // Asked anew in each round, since a drag moves the handle. The third case picks the peak
        // up where the second left it, at +18 dB.
        const _KTPoint handle = view->getPointForProcessor(c.equalizer);
        // Screen coordinates: the window's content is at (200, 100).
        headless()->postInputEvent(mouseRecord(Platform::InputEvent::MouseDragged, window.get(), 200 + c.toX, 100 + c.toY));
        // The drag and the release are put in the queue before the press is delivered, so that
        // they are waiting when the press is handled. Delivered after it, they would come too late
        // for a handler that follows the mouse until the button goes up.
        headless()->postInputEvent(mouseRecord(Platform::InputEvent::MouseUp, window.get(), 200 + c.toX, 100 + c.toY));
        headless()->deliverInputEvent(mouseRecord(Platform::InputEvent::MouseDown, window.get(), 200 + handle.x, 100 + handle.y));
        EXPECT_EQ(view->getCurrentParametricEqualizer(), c.equalizer);
        // The drag has merely queued its events. Evaluating them here, in the role of the audio
        // thread, is what calls setParameterAtIndex and fills the journal.
        runAsAudioThread([&] { c.equalizer->evaluateParameterEvents(); });
        const int count = journal.count;
        const ParameterJournal::Set* sets = journal.sets;
        ASSERT_GE(count, 2);
        // Counting from the end leaves out whatever was recorded earlier, such as the previous
        // drag of the same peak. Index 0 is the gain and index 1 the frequency, which travels as a
        // logarithm and is compared in that form.
        EXPECT_EQ(sets[count - 2].index, 0);
        EXPECT_NEAR(sets[count - 2].value, c.gain, 1e-4);
        EXPECT_EQ(sets[count - 1].index, 1);
        EXPECT_NEAR(sets[count - 1].value, KTParametricEqualizer::getLogFreqForFreq(c.frequency), 1e-3);
        EXPECT_NEAR(c.equalizer->getDbGain(), c.gain, 1e-4);
    }
    view->removeAllParametricEqualizers();
    window->close();
}

TEST_F(KTAudioEqualizerGraphTest, FlagsSetByTheEqualisersRedrawTheGraphOnceAtTheNextTick)
{
    KTRef<KTAudioEqualizerGraphView> view = graph(300, 200);
    KTRef<KTPeakingEqualizer> peak = equalizer<KTPeakingEqualizer>(1000);
    view->addParametricEqualizer(peak.get());
    // Retained because removing the equalisers below takes the storage out of the view's list,
    // while the last check still reads it.
    KTRef<KTStorage> storage = KTRef<KTStorage>::retain(static_cast<KTStorage*>(view->getChangeFlagStorages()->getObjectAtIndex(0)));
    runAsAudioThread([&] { peak->setChangeFlag(1, 1); });
    EXPECT_EQ(KTAudioProcessor::getChangeFlag(storage.get(), 1), 1);
    // The virtual clock moves by hand, so before this line the flag stays set and the view has had
    // no chance to answer it.
    loop.advanceTime(0.05);
    EXPECT_EQ(KTAudioProcessor::getChangeFlag(storage.get(), 1), 0) << "the tick cleared it";
    view->removeAllParametricEqualizers();
    EXPECT_EQ(view->getChangeFlagStorages()->getCount(), 0);
    runAsAudioThread([&] { peak->setChangeFlag(1, 1); });
    EXPECT_EQ(KTAudioProcessor::getChangeFlag(storage.get(), 1), 0) << "unregistered: the processor no longer writes it";
}

TEST_F(KTAudioEqualizerGraphTest, TheWindowFollowsTheMixersSelectedEqualisers)
{
    KTRef<KTAudioEqualizerGraphCtrl> controller = KTRef<KTAudioEqualizerGraphCtrl>::adopt(KTNewObject<KTAudioEqualizerGraphCtrl>());
    controller->showWindow();
    KTWindow* window = controller->getWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getStyleMask(), 5);
    EXPECT_EQ(window->getContentSize().width, 300);
    EXPECT_EQ(window->getContentSize().height, 200);
    EXPECT_TRUE(window->isWidthSizable() && window->isHeightSizable());
    KTAudioEqualizerGraphView* view = controller->getGraphView();
    EXPECT_EQ(view->getAutoresizingMask(), 18);

    KTRef<KTLoShelfEqualizer> low = equalizer<KTLoShelfEqualizer>(100);
    KTRef<KTPeakingEqualizer> mid = equalizer<KTPeakingEqualizer>(1000);
    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    KTString* name = KTSTR("KTAudioMixerSelectedEqualizerNotification");
    KTList* processors = KTList::createWithObjects(low.get(), mid.get(), nullptr);
    // The sender is the low shelf but the user info names the peak as current, so the check below
    // shows that the current one comes from the user info. The checks follow at once, which
    // requires the post to deliver before it returns.
    center->postNotification(name, low.get(),
        KTDictionary::createWithObjectsAndKeys(KTSTR("Bass"), KTSTR("title"), processors, KTSTR("processors"), mid.get(),
            KTSTR("currentProcessor"), nullptr), 3);
    EXPECT_TRUE(view->getParametricEqualizers()->isEqualTo(processors));
    EXPECT_EQ(view->getChangeFlagStorages()->getCount(), 2);
    EXPECT_EQ(view->getCurrentParametricEqualizer(), mid.get());
    EXPECT_STREQ(window->getTitle()->getCString(), "EQ: Bass");

    // A selection without "processors" empties the graph; the current one then counts no more.
    center->postNotification(name, low.get(), KTDictionary::createWithObjectsAndKeys(KTSTR("Drums"), KTSTR("title"), nullptr), 3);
    EXPECT_EQ(view->getParametricEqualizers()->getCount(), 0);
    EXPECT_EQ(view->getCurrentParametricEqualizer(), nullptr);
    EXPECT_STREQ(window->getTitle()->getCString(), "EQ: Drums");
    // No user info at all must be accepted too; the mixer's EQ section announces this when a track
    // has no active equaliser left.
    center->postNotification(name, low.get(), nullptr, 3);
    EXPECT_EQ(view->getParametricEqualizers()->getCount(), 0);
    controller->close();
}

} // namespace
