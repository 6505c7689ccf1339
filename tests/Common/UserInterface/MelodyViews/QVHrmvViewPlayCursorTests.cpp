// The play cursor of the melody views: its timer interval, the column saved
// under the line, page and smooth following, the transport's pending-stop
// and underrun flags, and the growth of the content ahead of the position;
// the pixels themselves are probed by the smoke test in a real window.
#include "EditorViewTestSupport.h"

#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTUserInterface/Controls/KTScroller.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <array>
#include <cmath>

namespace hrmvtest {

// A device whose every slice reports an underrun.
class UnderrunDevice : public KTAudioNullDevice {
    // Pairs with the KT_IMPLEMENT_CLASS line after the class. The device is created through
    // KTNewObject in the underrun test.
    KT_DECLARE_CLASS(UnderrunDevice)
public:
    // Answers true regardless of any real buffering, so one slice played by hand is enough to
    // raise the transport's underrun flag. The rest of the behaviour stays that of the null
    // device.
    bool hasBufferUnderrun() override { return true; }
};

KT_IMPLEMENT_CLASS(UnderrunDevice, KTAudioNullDevice)

namespace {

// Holds a view in front that shows its marker at 100 pixels a second, scrolled to the origin.
// Tests drive it by calling the tick themselves, with the time they choose, so results don't
// depend on a running timer.
class PlayCursorTest : public EditorViewTest {
protected:
    // The base set-up comes first because the lines after it use its melody, arrangement, view and
    // clip. Following starts switched off, and each test that needs it turns it on.
    void SetUp() override
    {
        EditorViewTest::SetUp();
        addNotes(melody, {6000, 6200, 6400});
        view->setArrangement(arrangement);
        view->setPixPerSecond(100);
        view->setFrontView(true);
        view->setShowsPositionMarker(true);
        clip->setDocumentViewOffset(KTMakePoint(0, 0));
        QVHrmvView::setVisibleRectFollowsPositionMarker(false);
        QVHrmvView::setFollowMode(0);
    }
    // The two follow settings are static, shared by all views. They are put back here so that a
    // test which changed them does not affect the next one.
    void TearDown() override
    {
        QVHrmvView::setVisibleRectFollowsPositionMarker(false);
        QVHrmvView::setFollowMode(0);
        EditorViewTest::TearDown();
    }
    // One timer tick with the transport at the time.
    void tickAt(double seconds)
    {
        // The tick takes both the playing state and the position from the application, so they are
        // set before it runs.
        application->playing = true;
        application->displayTime = seconds;
        view->updateAndDisplayPositionMarker();
    }
    // Inverse of the drawing rule, column = anchor + time * scale. At 100 pixels a second the
    // column 150 right of the anchor is 1.5 s. Callers add 0.001 s, a tenth of a pixel, so that a
    // rounding error cannot fall into the column before.
    double timeOfColumn(float x) { return (x - view->getContentAnchor().x) / view->getPixPerSecond(); }
    float visibleX() { return view->getVisibleRect().x; }
};

TEST_F(PlayCursorTest, TheIntervalIsOnePixelsTimeButAtLeastFiftyMillisecondsAndOneBuffer)
{
    KTAudioDevice* device = KTAudioDevice::getDefaultDevice();
    ASSERT_NE(device, nullptr);
    // The default device is shared beyond this test, so its buffer size and rate are remembered
    // here and restored after the cases.
    const int32_t savedFrames = device->getBufferSize();
    const double savedRate = device->getSampleRate();
    // The expected interval is the largest of one pixel's time, 0.05 s and one buffer. At 66
    // pixels a second a pixel takes 0.015 s, so 0.05 wins; at 10 it takes 0.1 s. With 20 pixels a
    // second, 2048 frames last 0.046 s and stay under 0.05, while 4096 last 0.093 s and decide.
    struct Case {
        float pixPerSecond;
        int32_t frames;
        double expected;
    } cases[] = {
        {66, 256, 0.05},
        {10, 256, 0.1},
        {20, 2048, 0.05},
        {20, 4096, 4096 / 44100.0},
    };
    for (const Case& c : cases) {
        device->setBufferSize(c.frames);
        device->setSampleRate(44100);
        view->setPixPerSecond(c.pixPerSecond);
        // Started again in each case without a stop in between, so a running cursor must also take
        // up the new interval.
        view->_startPlayCursor();
        EXPECT_TRUE(view->isPlayCursorRunning());
        EXPECT_NEAR(view->getPlayCursorTimerInterval(), c.expected, 1e-9) << c.pixPerSecond << " " << c.frames;
    }
    // The result tells whether a timer was running, hence true once and then false.
    EXPECT_TRUE(view->_stopPlayCursor());
    EXPECT_FALSE(view->_stopPlayCursor());
    device->setBufferSize(savedFrames);
    device->setSampleRate(savedRate);
    // A view that is not in front runs no timer.
    view->setFrontView(false);
    view->_startPlayCursor();
    EXPECT_FALSE(view->isPlayCursorRunning());
}

TEST_F(PlayCursorTest, TheTickMovesTheLineToTheExpectedColumnOnlyWhileItIsShown)
{
    view->getEffectiveWindow()->displayContent();
    const float x1 = view->getContentAnchor().x + 150, x2 = x1 + 40;
    tickAt(timeOfColumn(x1) + 0.001);
    EXPECT_EQ(view->getCurrentPositionMarkerCoord(), x1);
    EXPECT_EQ(view->getCurrentPositionMarkerCoord(), view->getExpectedPositionMarkerCoord());
    tickAt(timeOfColumn(x2) + 0.001);
    EXPECT_EQ(view->getCurrentPositionMarkerCoord(), x2);
    // A hidden marker is not moved by the tick.
    view->setShowsPositionMarker(false);
    tickAt(timeOfColumn(x1) + 0.001);
    EXPECT_EQ(view->getCurrentPositionMarkerCoord(), x2);
    // Zooming forgets the drawn line.
    view->QVHrmvView::_doZoom(1, 1, 2);
    // 999998 is what the coordinate reads while no line is drawn. The saved column has to go with
    // it, since its pixels belong to the old scale.
    EXPECT_EQ(view->getCurrentPositionMarkerCoord(), 999998);
    EXPECT_FALSE(view->_hasCachedRectForPositionMarker());
}

TEST_F(PlayCursorTest, PageFollowingPutsTheLineAQuarterOfTheWidthFromTheLeftEdge)
{
    QVHrmvView::setVisibleRectFollowsPositionMarker(true);
    const float width = view->getVisibleRect().width;
    // Lies 37 pixels beyond the right edge, which forces a page turn. With a width of 400 and the
    // view at 0, x is 437 and the visible area then starts at 437 - 100 = 337.
    const float x = visibleX() + width + 37;
    tickAt(timeOfColumn(x) + 0.001);
    EXPECT_EQ(visibleX(), x - std::trunc(width * 0.25f));
    // Back before the visible area: the line lands at the left edge.
    const float back = visibleX() - 100;
    tickAt(timeOfColumn(back) + 0.001);
    EXPECT_EQ(visibleX(), back);
}

TEST_F(PlayCursorTest, SmoothFollowingPullsTheLineBackToTheMiddleOnePercentATick)
{
    QVHrmvView::setVisibleRectFollowsPositionMarker(true);
    QVHrmvView::setFollowMode(1);
    const float width = view->getVisibleRect().width;
    // Just past the right edge, so following has to act. The first tick puts the factor, the
    // line's place as a share of the width, at 0.95.
    float x = visibleX() + width + 5;
    tickAt(timeOfColumn(x) + 0.001);
    EXPECT_FLOAT_EQ(view->getFollowFactor(), 0.95f);
    std::vector<float> factors;
    // Each tick moves the line one pixel and lowers the factor by 0.01. From 0.95 it needs 45
    // ticks to reach 0.5, so 60 ticks also cover the stretch where it must stay there.
    for (int i = 0; i < 60; ++i) {
        x += 1;
        tickAt(timeOfColumn(x) + 0.001);
        factors.push_back(view->getFollowFactor());
    }
    EXPECT_NEAR(factors[0], 0.94f, 1e-5);
    EXPECT_NEAR(factors[9], 0.85f, 1e-5);
    EXPECT_FLOAT_EQ(factors.back(), 0.5f) << "never below the middle";
    const _KTRect v = view->getVisibleRect();
    EXPECT_NEAR(x - v.x, (width - 1) * 0.5f, 1.0f) << "the line stays in the middle";
    // A jump left of the visible area sets the middle at once.
    view->setFollowFactorValue(0.8f);
    // A gradual step would only take the factor from 0.8 to 0.79, so reading 0.5 after a single
    // tick shows that the jump skips the gradual approach.
    tickAt(timeOfColumn(v.x - 300) + 0.001);
    EXPECT_FLOAT_EQ(view->getFollowFactor(), 0.5f);
}

TEST_F(PlayCursorTest, AUserScrollStopsFollowingUntilPlayStartsAgain)
{
    QVHrmvView::setVisibleRectFollowsPositionMarker(true);
    view->willScrollWithScroller(clip->getHorizontalScroller());
    EXPECT_TRUE(view->isFollowingDisabled());
    const float before = visibleX();
    // This position is 50 pixels past the right edge and would turn the page if following were
    // still active.
    tickAt(timeOfColumn(before + view->getVisibleRect().width + 50));
    EXPECT_EQ(visibleX(), before);
    view->transportDidStartPlaying();
    EXPECT_FALSE(view->isFollowingDisabled());
    EXPECT_TRUE(view->isPlayCursorRunning());
    // Starting playback also started the timer, so it is stopped before the fixture is torn down.
    view->_stopPlayCursor();
}

TEST_F(PlayCursorTest, APositionPastTheContentGrowsItToThePositionAndThirtySeconds)
{
    const float before = view->getMinimalDisplayedDuration();
    application->playing = true;
    application->displayTime = before + 12;
    // Called for its side effect: asking for the expected column is what extends the duration,
    // without a tick. From 60 s, a position at 72 s gives 102 s.
    view->getExpectedPositionMarkerCoord();
    EXPECT_FLOAT_EQ(view->getMinimalDisplayedDuration(), before + 12 + 30);
}

class TransportFlagsTest : public PlayCursorTest {
protected:
    // The time manager is shared, so it is stopped first and then loses its device, stop time and
    // time stamp, before the base class takes down the rest.
    void TearDown() override
    {
        KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
        if (manager->isPlaying())
            manager->stop();
        manager->setAudioDevice(nullptr);
        manager->setPlayRangeStopTime(nullptr);
        manager->setCurrentTimeStamp(nullptr);
        PlayCursorTest::TearDown();
    }
    // Plays the shared transport through one slice at the song time.
    void playSliceAt(double seconds)
    {
        KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
        manager->play(0);
        // The fixture keeps its own reference to the stamp, and TearDown clears it from the
        // manager before the fixture goes away.
        stamp = KTRef<KTAudioTimeStamp>::retain(KTAudioTimeStamp::createWithSongTime(seconds));
        manager->setCurrentTimeStamp(stamp.get());
        // The slice is bracketed by hand, with the stamp already set, so the flags are raised
        // without an audio thread. The tests check them before they tick.
        manager->willStartProcessing(64);
        manager->didStopProcessing();
    }
    KTRef<KTAudioTimeStamp> stamp;
};

TEST_F(TransportFlagsTest, ThePendingStopFlagStopsTheTransportOnTheTick)
{
    KTAudioTimeManager::getTimeManager()->setPlayRangeStopTime(KTAudioTimeStamp::createWithSongTime(4.0));
    playSliceAt(4.0);
    ASSERT_TRUE(KTAudioTimeManager::getTimeManager()->hasReachedPlayRangeStop());
    // The transport only raises the flag; the stop itself is requested by the view's tick, through
    // the application, and exactly once.
    tickAt(4.0);
    EXPECT_EQ(std::count(application->calls.begin(), application->calls.end(), "stop"), 1);
    EXPECT_TRUE(loop.headless()->getShownAlerts().empty()) << "reaching the stop time is no underrun";
}

TEST_F(TransportFlagsTest, AnUnderrunAlertsAndOffersThePreferencesASecondLater)
{
    KTRef<UnderrunDevice> device = KTRef<UnderrunDevice>::adopt(KTNewObject<UnderrunDevice>());
    KTAudioTimeManager::getTimeManager()->setAudioDevice(device.get());
    playSliceAt(1.0);
    ASSERT_TRUE(KTAudioTimeManager::getTimeManager()->hasBufferUnderrun());
    loop.headless()->clearShownAlerts();
    // Queued ahead of the tick because the alert is put up during it. The cancel button is the one
    // labelled "Open Preferences".
    loop.headless()->queueAlertAnswer(Platform::AlertCancelButton);
    tickAt(1.0);
    const auto& alerts = loop.headless()->getShownAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].text, "A buffer underun occured. Please increase the buffer size to avoid underruns.");
    EXPECT_EQ(alerts[0].defaultButton, "OK");
    EXPECT_EQ(alerts[0].cancelButton, "Open Preferences");
    // Checks on both sides of the one-second delay: nothing at 0.9 s, and the preferences opened
    // once by 1.1 s.
    loop.advanceTime(0.9);
    EXPECT_EQ(std::count(application->calls.begin(), application->calls.end(), "open preferences"), 0);
    loop.advanceTime(0.2);
    EXPECT_EQ(std::count(application->calls.begin(), application->calls.end(), "open preferences"), 1);
}

} // namespace
} // namespace hrmvtest
