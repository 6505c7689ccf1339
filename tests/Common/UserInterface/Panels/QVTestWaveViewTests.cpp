// The test wave window in a headless window beside a melody-view controller
// whose arrangement is the current one: following a time by whole periods,
// zooming and scrolling by dragging, clicks that set the position, and the
// forwarding that waits for a visible window.
#include "MelodyViews/HrmvViewTestSupport.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/UserInterface/Panels/QVTestWaveView.h"
#include "Common/UserInterface/Panels/QVTestWaveViewController.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTData.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace hrmvtest {
namespace {

// Keeps the wave window hidden until a test calls show, because the controller passes nothing on
// to the view before that.
class TestWaveWindowTest : public HrmvViewTest {
protected:
    void SetUp() override
    {
        HrmvViewTest::SetUp();
        application->setCurrentHrmvViewController(controller);
        wave = KTRef<QVTestWaveViewController>::adopt(KTNewObject<QVTestWaveViewController>());
        wave->activate();
        // A plain pointer into the controller's window; it must not be used after TearDown has let
        // the controller go.
        view = wave->getWaveView();
    }
    void TearDown() override
    {
        wave->closeWindow();
        wave = KTRef<QVTestWaveViewController>();
        application->setCurrentHrmvViewController(nullptr);
        HrmvViewTest::TearDown();
    }
    // The order is essential: parameters taken while the window is still hidden are dropped, so it
    // has to come to the front first.
    void show()
    {
        wave->orderWindowFront();
        wave->takeParametersFromArrangement(nullptr);
    }
    float visibleLeft() { return view->getVisibleRect().x; }

    KTRef<QVTestWaveViewController> wave;
    QVTestWaveView* view = nullptr;
};

TEST_F(TestWaveWindowTest, NothingReachesTheViewWhileTheWindowIsHidden)
{
    // SetUp has already activated the controller, so this second call checks that the same view is
    // kept.
    wave->activate();
    EXPECT_EQ(wave->getWaveView(), view) << "the window is made once";
    wave->takeParametersFromArrangement(nullptr);
    wave->setTime(0.5);
    EXPECT_EQ(view->getArrangement(), nullptr);
    EXPECT_EQ(view->getCurrentTime(), 0);

    show();
    EXPECT_EQ(view->getArrangement(), arrangement);
    EXPECT_EQ(visibleLeft(), QVTestWaveView::kLeadPixels) << "time 0 at the left edge";
    // The view starts at 1600 pixels for a second. Of the 2000 extra pixels 1000 lie before time
    // 0, which is why the clicks below add 1000 to their x.
    EXPECT_EQ(view->getFrame().width, float(1600 * view->getDuration() + 2000));
}

TEST_F(TestWaveWindowTest, WithSyncPhaseTheViewMovesByWholePeriodsOnly)
{
    show();
    wave->getSyncPhaseButton()->setIntValue(1);
    // With a period of exactly 1, the distances in the table read as seconds and as periods alike.
    ASSERT_EQ(view->getPeriod(), 1.0);
    // Each step starts where the one before ended. The distance is rounded down to whole periods:
    // 0.6 gives 0, 2.4 gives 2, then 2.9 - 2.0 = 0.9 gives 0, and 0.4 - 2.0 = -1.6 gives -2, which
    // leads back to 0.
    const struct {
        double to;
        double expected;
    } steps[] = {
        {0.6, 0.0},   // less than a period away: stays
        {2.4, 2.0},   // 2.4 periods: exactly 2
        {2.9, 2.0},
        {0.4, 0.0},   // back 1.6 periods: 2
    };
    for (const auto& s : steps) {
        wave->setTime(s.to);
        EXPECT_EQ(view->getCurrentTime(), s.expected) << "to " << s.to;
    }
    wave->getSyncPhaseButton()->setIntValue(0);
    wave->setTime(1.3);
    // The time passes through a float on its way, and 1.3 has no exact binary form, so a
    // comparison with the double 1.3 would fail.
    EXPECT_EQ(view->getCurrentTime(), double(1.3f)) << "without sync phase it follows";
}

TEST_F(TestWaveWindowTest, AMainlyVerticalDragZoomsAndAHorizontalOneScrolls)
{
    show();
    const struct {
        const char* name;
        int flags;
        // The factor for ten pixels of vertical movement: a plain drag grows by 2 percent a pixel,
        // about 1.219 in all, and with option by 0.1 percent, about 1.010. Shift leaves the scale
        // alone.
        double factor;
    } cases[] = {
        {"plain", 0, std::pow(1.02, 10)},
        {"option", KTOptionKeyFlag, std::pow(1.001, 10)},
        {"shift", KTShiftKeyFlag, 1.0},
    };
    for (const auto& c : cases) {
        // Read anew for each case, because the zoom adds up: 1600 becomes about 1950 after the
        // plain drag, and the option drag starts from there.
        const double before = view->getPixelsPerSecond();
        view->mouseMoved(KTMakePoint(1300, 290), KTMakePoint(1300, 300), c.flags);
        EXPECT_NEAR(view->getPixelsPerSecond(), before * c.factor, 1e-9 * before) << c.name;
        EXPECT_NEAR(view->getFrame().width, view->getPixelsPerSecond() * view->getDuration() + 2000, 0.01) << c.name;
    }

    const double pixelsPerSecond = view->getPixelsPerSecond();
    const float left = visibleLeft();
    // The first point is the new position, the second the one before. The pointer goes 20 pixels
    // left and 2 up, so the drag counts as horizontal and the visible part moves 20 pixels to the
    // right.
    view->mouseMoved(KTMakePoint(1280, 300), KTMakePoint(1300, 302), 0);
    EXPECT_EQ(view->getPixelsPerSecond(), pixelsPerSecond);
    EXPECT_NEAR(visibleLeft(), left + 20, 0.5) << "the time under the pointer follows it";
    const _KTRect visible = view->getVisibleRect();
    // After scrolling, the current time is that of the middle of the visible part: its x less the
    // 1000 leading pixels, divided by the scale.
    EXPECT_NEAR(view->getCurrentTime(), (visible.x + visible.width / 2 - 1000) / pixelsPerSecond, 1e-6);
}

TEST_F(TestWaveWindowTest, AClickSetsThePositionOnlyWhileStopped)
{
    show();
    // x is 1000 + 1.5 * 1600 = 3400, which the view turns back into 1.5 seconds.
    view->mouseDown(KTMakePoint(1000 + 1.5f * 1600, 100), 0, 1);
    EXPECT_DOUBLE_EQ(arrangement->getArrangementCurrentPos(), 1.5);
    application->playing = true;
    // A click at 0.25 seconds, far from 1.5, so a position that moved during playback could not be
    // missed.
    view->mouseDown(KTMakePoint(1000 + 0.25f * 1600, 100), 0, 1);
    EXPECT_DOUBLE_EQ(arrangement->getArrangementCurrentPos(), 1.5);
    application->playing = false;
}

TEST_F(TestWaveWindowTest, TheTimeBeforeZeroIsGrey)
{
    show();
    // Brings the stretch before time 0 into sight, since a pixel can be read only from what the
    // window has drawn.
    view->scrollRectToVisible(KTMakeRect(0, 0, 10, 10));
    KTWindow* window = wave->getWindow();
    window->getRootView()->setNeedsDisplay();
    window->getRootView()->displayIfNeeded();
    // Takes view coordinates and converts them at the time of the call, so the same x stays
    // correct after scrolling.
    auto pixel = [&](float x, float y) {
        const _KTPoint at = view->transformPointToRootView(KTMakePoint(x, y));
        return headless()->getWindowPixel(window->getPrivate(), int(at.x), int(at.y));
    };
    // x = 500 is (500 - 1000) / 1600, about -0.31 seconds. The white pixel below at 1550 lies at
    // about 0.34 seconds.
    EXPECT_EQ(pixel(500, 100), 0xFFB3B3B3u);
    view->scrollRectToVisible(KTMakeRect(1400, 0, 200, 10));
    window->getRootView()->setNeedsDisplay();
    window->getRootView()->displayIfNeeded();
    const _KTRect visible = view->getVisibleRect();
    // Makes sure that x = 1550 is really on screen; otherwise the pixel would come from somewhere
    // outside the visible part.
    ASSERT_GT(visible.x + visible.width, 1560);
    EXPECT_EQ(pixel(1550, 100), 0xFFFFFFFFu);
}

// A recording of its own, analysed as a steady tone of 100-sample periods,
// whose one detected note lies where it was recorded.
class DetectedWave : public QVSourceWave {
public:
    // Sets the flag of the base class directly, so the recording counts as analysed although no
    // detection has run.
    void setDetected(bool flag) { _hasDetectedNotes = flag; }
};

TEST_F(TestWaveWindowTest, ClicksLogTheSourceDistanceAndItsFrequency)
{
    char pattern[] = "/tmp/zephra-test-wave-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    QVSourceWavePool::si()->_resetForTesting();
    QVSourceWavePool::si()->setAutorunsPanels(false);
    {
        // Two seconds of a 441 Hz sine at half amplitude. At 44100 samples a second one period is
        // exactly 100 samples, the value written into the period table below.
        std::vector<float> samples(2 * 44100);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = float(0.5 * std::sin(2 * M_PI * 441 * double(i) / 44100.0));
        float* channels[] = {samples.data()};
        KTFilePath* file = KTFilePathForSystemPath((folder + "/tone.wav").c_str());
        KTRef<KTSoundFile> out = KTRef<KTSoundFile>::adopt(KTNewObject<KTSoundFile>());
        out->initForWritingAtPathWithFormat(file, KTSoundFileFormatWAVE, 1, 44100, KTAudioSampleFormatFloatLE, 0, nullptr);
        out->appendSamples(channels, int(samples.size()));
        // The file must be complete before the recording opens it a few lines further down.
        out->close();
        auto* recording = new DetectedWave;
        recording->_initNewObject();
        KTRef<DetectedWave> keep = KTRef<DetectedWave>::adopt(recording);
        ASSERT_TRUE(recording->openSoundFileAndPool(nullptr, file));
        recording->makeDataTables();
        KTData* periods = recording->origPeriods();
        periods->lockAddress();
        // The length is in bytes, and four of them make one float. The data is locked while the
        // raw pointer is in use.
        for (int64_t k = 0; k < periods->getLength() / 4; ++k)
            reinterpret_cast<float*>(periods->getBytes())[k] = 100.0f;
        periods->unlockAddress();
        recording->setDetected(true);
        KTRef<QVMelodyNote> detected = KTRef<QVMelodyNote>::adopt(KTNewObject<QVMelodyNote>());
        detected->initWithValues(0.0, 0.5, 2.0, 6903.9f);
        detected->setContainingSourceWave(recording);
        recording->getNotes()->addObject(detected.get());
        KTRef<QVWaveSegment> segment = KTRef<QVWaveSegment>::adopt(KTNewObject<QVWaveSegment>());
        // init hands back the object itself on success, so any other result ends the test here.
        ASSERT_EQ(segment->initFromSourceWave(recording, nullptr, nullptr), segment.get());
        // Inserted at the note's own time anchor, so that times in the melody and in the recording
        // agree; the check before the first click relies on this.
        segment->insertInMelodyAtTimeAfterNote(melody, segment->firstNote()->timeAnchorInMelody(), nullptr);
        segment->validate();
        showMelody();
        ASSERT_EQ(application->getCurrentMelody(), melody);
        ASSERT_NE(melody->baseWaveSegment(), nullptr);
        show();

        struct Line {
            double dist, freq;
        };
        auto click = [&](double t) {
            // Lives for a single click, so lines of earlier clicks are not searched again.
            LogCapture log;
            view->mouseDown(KTMakePoint(float(1000 + t * 1600), 100), 0, 1);
            Line line{0, 0};
            for (const std::string& text : log.lines()) {
                int pos = 0, distSamples = 0;
                double at = 0, l = 0, r = 0;
                if (std::sscanf(text.c_str(), "  pos: %d  %lf   dist: %d  %lf   freq: %lf   l: %lf   r: %lf", &pos, &at, &distSamples, &line.dist,
                        &line.freq, &l, &r) == 7)
                    return line;
            }
            // Reached when no line gave all seven numbers. The failure is recorded, and the
            // unfinished line goes back so that the test can carry on.
            ADD_FAILURE() << "no click line";
            return line;
        };
        const double first = melody->baseWaveSegment()->sourceTimeForExternalTime(1.0);
        ASSERT_NEAR(first, 1.0, 1e-4) << "the note plays where it was recorded";
        // Sets the starting point. Its own distance refers to no earlier click of this test and is
        // ignored.
        click(1.0);
        const Line closer = click(0.995);
        // The distance is the earlier time less the new one: 1.0 - 0.995 = 0.005 seconds. Its
        // reciprocal is the frequency, 200, and clicking back again turns the sign of both.
        EXPECT_NEAR(closer.dist, 0.005, 1e-5);
        EXPECT_NEAR(closer.freq, 200, 0.5);
        const Line back = click(1.0);
        EXPECT_NEAR(back.dist, -0.005, 1e-5);
        EXPECT_NEAR(back.freq, -200, 0.5);
        EXPECT_EQ(view->getLastClickedSourceTime(), first);

        // The tone is drawn in black around the middle line, half way up.
        view->scrollRectToVisible(KTMakeRect(2600, 0, 100, 10));
        KTWindow* window = wave->getWindow();
        window->getRootView()->setNeedsDisplay();
        window->getRootView()->displayIfNeeded();
        const float height = view->getBounds().height;
        int dark = 0;
        for (float y = 0; y < height; y += 1) {
            const _KTPoint at = view->transformPointToRootView(KTMakePoint(2650, y));
            const uint32_t pixel = headless()->getWindowPixel(window->getPrivate(), int(at.x), int(at.y));
            // Looks at the three colour bytes and leaves out the top one. All must be below 0x40,
            // so grey and coloured pixels do not count as the curve.
            if ((pixel & 0xFF) < 0x40 && ((pixel >> 8) & 0xFF) < 0x40 && ((pixel >> 16) & 0xFF) < 0x40) {
                ++dark;
                // Half amplitude around the middle line spans 0.25 to 0.75 of the height; the
                // limits 0.2 and 0.8 leave room for the width of the line.
                EXPECT_GT(y, height * 0.2f) << "within half the height's swing";
                EXPECT_LT(y, height * 0.8f);
            }
        }
        EXPECT_GT(dark, 0) << "the samples are drawn";

        // The representations go before the notes they show. The queued notifications are then
        // fired while the recording and the segment are still held by this block.
        melody->disposeRepresentations();
        melodyRep = KTRef<TestMelodyRep>();
        melody->disposeNotes();
        KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    }
    // Comes after the inner block, when the references held there are gone, and before the folder
    // with the sound file is deleted.
    QVSourceWavePool::si()->_resetForTesting();
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace hrmvtest
