// The family application as the time manager's delegate and transport: a
// family application whose current editor is a melody-view controller of a
// real arrangement document, playing through the offline device, buffer by
// buffer under the real-time check; and the same application without an
// editor, as the stand-alone instrument always is.
#include "FamilyMixerWindowTestSupport.h"
#include "KTAudio/KTAudioTestSupport.h"
#include "MelodyViews/HrmvViewTestSupport.h"

#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "KTUserInterface/Windows/KTWindow.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "Common/UserInterface/Panels/TZToneScaleController.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/UserInterface/Application/QVPreferences.h"
#include "KTAudio/Base/KTAudioTimeEnvironment.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "Common/Model/Resynthesis/QVPlaySegStruct.h"
#include "KTAudio/Midi/KTMidiClockSync.h"
#include "KTAudio/Midi/KTMidiPort.h"
#include "KTAudio/Midi/KTMidiTimeCodeSync.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "Platform/Midi/PlatformMidi.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "Common/UserInterface/Panels/QVGlobalEffectsController.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerController.h"
#include "KTUserInterface/Text/KTTextField.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using hrmvtest::TestHrmvView;

// Counts notifications by name, so that a test can tell one post from two and from none.
class NotificationCounter : public KTObject {
public:
    // operator[] starts a new name at 0. For the same reason a test may look up a name that was
    // never posted and read 0.
    void handleNotification(KTNotification* notification) override { ++counts[notification->getName()->getCString()]; }
    std::map<std::string, int> counts;
};

// Sets up a complete application with one document and one current editor, and replaces the
// hardware by a null device. Song time moves only when a test calls renderBuffer(), so each buffer
// can be checked against exact numbers. Preferences go to a temporary folder. State on the shared
// time manager and other process-wide objects outlives a test, which is why TearDown undoes it
// piece by piece.
class FamilyTransportTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp() overwrites the X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/family-transport-XXXXXX";
        folder = mkdtemp(pattern);
        // Set before the application is created, so that whatever it reads or stores on the way
        // goes to the temporary file.
        KTPreferences::setDefaultFilePath(KTFilePathForSystemPath((folder + "/preferences.plist").c_str()));
        application = KTNewObject<QVHarmovaApplication>();
        application->initTimeManager();
        manager = KTAudioTimeManager::getTimeManager();
        device = KTNewObject<KTAudioNullDevice>();
        device->setSampleRate(48000);
        device->setBufferSize(480);
        // The editors' mixers take the default device: this one, never hardware.
        KTAudioDevice::setDefaultDevice(device);
        device->run();
        manager->setAudioDevice(device);
        // Read back from the device, not taken from the constants above: 480 frames at 48000 Hz
        // give 0.01 s, the unit of the timing checks.
        kBuffer = double(device->getSampleFramesPerCycle()) / device->getSampleRate();
        document = newDocument();
        controller = newEditor(document);
        application->setCurrentHrmvViewController(controller);
        arrangement = document->getArrangement();
        // Registered only after the first editor has become current. The tests therefore count
        // from a settled state, and the same editor set again can be expected to leave the count
        // at 0.
        counter = KTRef<NotificationCounter>::adopt(static_cast<NotificationCounter*>((new NotificationCounter)->_initNewObject()));
        for (const char* name : {"QVCurrentArrangmentChangedNotification", "QVSyncMasterChangedNotification", "QVSyncSlaveChangedNotification",
                 "QVPunchInOutChangedNotification", "QVTimeDisplayModeChangedNotification"})
            KTNotificationCenter::getDefaultCenter()->registerObserver(counter.get(), KTString::createWithCString(name), nullptr);
    }

    void TearDown() override
    {
        // The counter goes first, so that the stop and the change of editor below no longer reach
        // it.
        KTNotificationCenter::getDefaultCenter()->unregisterObserver(counter.get(), nullptr, nullptr);
        // The manager is reached through a global accessor and was not made by the fixture, so
        // playback, cycle, play range and winding are put back by hand, whichever of them the test
        // touched.
        if (manager->isPlaying())
            manager->stop();
        manager->setCycleMode(0);
        manager->setPlayRange(KTAudioTimeStamp::createWithSongTime(0), nullptr);
        manager->setIsFastForwarding(false);
        manager->setIsRewinding(false);
        // Done before the editors are released, or the application would go on pointing at a
        // destroyed controller.
        application->setCurrentHrmvViewController(nullptr);
        // A mixer window made by a test goes with it: its window belongs to this test's loop.
        KTAudioMixerController::_resetDefaultMixerController();
        // Editors go before the documents they show. Both vectors hold one reference per entry,
        // given back here.
        for (QVHrmvViewController* editor : editors) {
            editor->close();
            editor->release();
        }
        for (QVArrangementDocument* made : documents)
            made->release();
        // The manager lets go of the device before it is stopped and released.
        manager->setAudioDevice(nullptr);
        device->stop();
        KTAudioDevice::_resetDevices();
        device->release();
        application->release();
        // Delivers what is still queued while the pool and the loop exist, so that nothing arrives
        // in the next test.
        KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
        // The preferences are reset before the folder with their file disappears.
        KTPreferences::_resetDefaultPreferences();
        std::filesystem::remove_all(folder);
    }

    // The reference from KTNewObject stays in documents until TearDown; the application is told of
    // the document besides.
    QVArrangementDocument* newDocument()
    {
        QVArrangementDocument* made = KTNewObject<QVArrangementDocument>();
        documents.push_back(made);
        application->addDocument(made);
        return made;
    }

    // Builds the window, puts a view into it, tells the controller which view is its own and only
    // then finishes the window with makeWindow(). The caller decides whether the editor becomes
    // current, and TearDown closes and releases it.
    QVHrmvViewController* newEditor(QVArrangementDocument* owner)
    {
        QVHrmvViewController* editor = KTNewObject<QVHrmvViewController>();
        KTWindow* window = editor->makeWindowWithStyle(KTClosableWindowMask);
        window->setContentSize(KTMakeSize(400, 200));
        owner->_addWindowController(editor);
        // This reference ends with the function, so the view lives on through the window and
        // controller it was handed to.
        KTRef<TestHrmvView> view = KTRef<TestHrmvView>::adopt(KTNewObject<TestHrmvView>());
        view->setFrame(KTMakeRect(0, 0, 400, 200));
        window->addView(view.get());
        editor->setHrmvView(view.get());
        editor->makeWindow();
        editors.push_back(editor);
        return editor;
    }

    // Plays from start (none: the range stays), stopping at stop when given.
    void playFrom(double start, double stop = -1, KTAudioTimeSynchronisationMode mode = 0)
    {
        // A negative stop becomes a null stop time. That matters for the cycle, which does not
        // wrap as long as a stop time is set.
        application->setTimeManagerPlayRange(KTAudioTimeStamp::createWithSongTime(start),
            stop >= 0 ? KTAudioTimeStamp::createWithSongTime(stop) : nullptr);
        manager->play(mode);
        // An ASSERT in a helper leaves only the helper; the calling test goes on.
        ASSERT_TRUE(manager->isPlaying());
    }

    // One buffer of the offline device, under the real-time check.
    double renderBuffer()
    {
        // ping() runs one cycle of the device. The time returned is that of the buffer just
        // played, at its start: after playFrom(10) the first call gives 10.
        runAsAudioThread([&] { device->ping(); });
        return manager->getCurrentTimeStamp()->getSongTime();
    }

    // The mixer window as the start-up makes it, strips from the shipped definitions.
    KTAudioMixerController* loadMixerWindow() { return loadFamilyMixerWindow(application); }

    // The titles of the installed strips, left to right, and those of the mixer's visible tracks.
    static std::pair<std::vector<std::string>, std::vector<std::string>> stripTitles(KTAudioMixerController* window, KTAudioMixer* mixer)
    {
        return {getShownStripTitles(window), getVisibleTrackTitles(mixer)};
    }

    void setCycle(double start, double end)
    {
        // The range is set before the mode, so cycling never starts with the range of an earlier
        // case.
        manager->setCycleRange(KTAudioTimeStamp::createWithSongTime(start), KTAudioTimeStamp::createWithSongTime(end));
        manager->setCycleMode(1);
    }

    // Members are destroyed in reverse order, so the pool and the loop, declared first, outlive
    // the counter's reference below.
    ScopedPool pool;
    HeadlessLoopScope loop;
    std::string folder;
    QVHarmovaApplication* application = nullptr;
    KTAudioTimeManager* manager = nullptr;
    KTAudioNullDevice* device = nullptr;
    QVArrangementDocument* document = nullptr;
    QVHrmvViewController* controller = nullptr;
    QVArrangement* arrangement = nullptr;
    KTRef<NotificationCounter> counter;
    // One buffer of the device in seconds; its output latency too.
    double kBuffer = 0;
    // Each entry stands for one reference that TearDown releases. A test that adds a document
    // itself must hand over a reference of its own.
    std::vector<QVArrangementDocument*> documents;
    std::vector<QVHrmvViewController*> editors;
};


//==============================================================================
// Per buffer

TEST_F(FamilyTransportTest, FreeRunningTimeAdvancesByTheTempoFactorAndShowsTheLatencyEarlier)
{
    // factor is the song time that passes per second of device time; set brings about the
    // condition that should yield it.
    struct Case {
        const char* name;
        std::function<void()> set;
        double factor;
    };
    // Factors multiply: an arrangement tempo of 2 with fast forward at 3 gives 6. Rewinding is a
    // negative factor, so time runs backwards.
    const Case cases[] = {
        {"plain", [] {}, 1},
        {"fast forward", [&] { manager->setIsFastForwarding(true); }, 3},
        {"rewind", [&] { manager->setIsRewinding(true); }, -3},
        {"temporary factor", [&] { application->setTemporaryTempoFactor(0.5); }, 0.5},
        {"arrangement tempo and fast forward", [&] { arrangement->setArrangementPlayTempo(2); manager->setIsFastForwarding(true); }, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        playFrom(10);
        // Applied when playback already runs but no buffer has been played, so the first buffer
        // must use it.
        c.set();
        // The first buffer starts at 10 whatever the factor. At factor 3 and 0.01 s it covers 0.03
        // s of song, so the display shows 9.97 and the next buffer starts at 10.03. Rewinding
        // mirrors this: the display shows 10.03 and the next buffer starts at 9.97.
        EXPECT_DOUBLE_EQ(renderBuffer(), 10);
        EXPECT_DOUBLE_EQ(manager->getCurrentBufferSongDuration(), c.factor * kBuffer);
        EXPECT_DOUBLE_EQ(application->getCurrentDisplaySongTime(), 10 - c.factor * kBuffer);
        EXPECT_DOUBLE_EQ(renderBuffer(), 10 + c.factor * kBuffer);
        EXPECT_TRUE(manager->getCurrentTimeStamp()->isBeatValid());
        // The beat must belong to the new song time; one left over from the buffer before would
        // show here.
        EXPECT_DOUBLE_EQ(manager->getCurrentTimeStamp()->getBeat(), arrangement->getTimeTrack()->getBeatForSongTime(10 + c.factor * kBuffer));
        // The cases share one manager and one arrangement, so each has to undo its settings or the
        // next factor would be multiplied by them.
        application->stop();
        manager->setIsFastForwarding(false);
        manager->setIsRewinding(false);
        application->setTemporaryTempoFactor(1);
        arrangement->setArrangementPlayTempo(1);
    }
    EXPECT_EQ(application->getSongTimeFaultCount(), 0u);
}

// The jump subtracts the cycle's length and does not go to its start, so the distance to the end
// is kept. With a buffer of 0.01 s and a cycle from 1 to 3, a buffer at 2.995 moves to 0.995 and
// one at 3.004 to 1.004.
TEST_F(FamilyTransportTest, ABufferStartingAroundTheCycleEndJumpsBackByExactlyTheCycleLength)
{
    struct Case {
        double cycleStart, cycleEnd, start, stop;
        bool wraps;
    };
    // The window is (end - duration, end + duration / 2).
    const double d = kBuffer;
    // For a cycle ending at 3 the window runs from 2.99 to 3.005, so 2.989 and 3.006 lie just
    // outside on either side. The two short cycles start inside the window and still must not
    // wrap; 2.01 - 2 comes out a little below 0.01 in doubles.
    const Case cases[] = {
        {1, 3, 3 - 0.5 * d, -1, true},
        {1, 3, 3 + 0.4 * d, -1, true},
        {1, 3, 3 - 1.1 * d, -1, false},
        {1, 3, 3 + 0.6 * d, -1, false},
        {3 - 0.008, 3, 3 - 0.5 * d, -1, false}, // a cycle of 0.008 s
        {2, 2.01, 2.01 - 0.5 * d, -1, false},    // 0.01 s, as near as doubles come
        {1, 3, 3 - 0.5 * d, 5, false},          // a stop time
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cycleStart << ".." << c.cycleEnd << " from " << c.start);
        setCycle(c.cycleStart, c.cycleEnd);
        playFrom(c.start, c.stop);
        // The very first buffer has to show the jump, as the start time itself lies in the window.
        EXPECT_DOUBLE_EQ(renderBuffer(), c.wraps ? c.start - (c.cycleEnd - c.cycleStart) : c.start);
        application->stop();
        manager->setCycleMode(0);
    }
}

// The link works both ways: a cycle set on the time manager arrives in the arrangement, and
// switching the loop off at the application reaches the manager's cycle mode. Changing one
// direction must keep the other in step.
TEST_F(FamilyTransportTest, TheCycleOfTheTimeManagerIsMirroredIntoTheArrangement)
{
    setCycle(1.5, 4);
    EXPECT_DOUBLE_EQ(arrangement->getArrangementPlayRangeStartPos(), 1.5);
    EXPECT_DOUBLE_EQ(arrangement->getArrangementPlayRangeEndPos(), 4);
    EXPECT_TRUE(arrangement->getArrangementLoopMode());
    application->setArrangementLoopMode(false);
    EXPECT_EQ(manager->getCycleMode(), 0) << "and back";
}

// The follower, step by step as the transport computes it.
struct ScrubModel {
    // filtered is the smoothed target, lead the song time the coming buffer will cover, and t the
    // start of the current buffer.
    double filtered, lead = 0, rate = 1, previousRate = 1, t;
    double kBuffer;
    bool started = false;
    // Call it once per buffer, since each call moves the state on. Starting with filtered at 1 and
    // a first target of 1, t is 1 and lead stays 0. A target of 1.5 then gives filtered 1.1 and
    // lead 0.005, and the buffer after that starts at 1.005 with lead 0.0135.
    double step(double target)
    {
        // The first buffer goes straight to the target. Later ones begin where the lead of the
        // buffer before ended, so the song stays continuous.
        if (!started) {
            t = target;
            started = true;
        } else {
            t += lead;
        }
        // The order matters: the new lead is drawn towards the target as smoothed in this step,
        // not in the last one.
        filtered = 0.2 * target + 0.8 * filtered;
        lead = 0.95 * lead + 0.05 * (filtered - t);
        // If the coming buffer would reach or pass the target, playback stands still. The sign of
        // lead tells the direction, so both are covered, and a lead of 0 needs no correction.
        // Setting filtered to the target removes the remaining lag, which would otherwise start
        // the movement again.
        if ((lead > 0 && t + lead >= target) || (lead < 0 && t + lead <= target)) {
            lead = 0;
            filtered = target;
        }
        const double r = lead / kBuffer;
        // The raw rate is taken over at once only when it has barely changed since the last
        // buffer; otherwise it moves rate by one hundredth. previousRate may be replaced only
        // after this comparison.
        if (std::fabs(r - previousRate) < 0.001)
            rate = r;
        previousRate = r;
        rate = 0.01 * r + 0.99 * rate;
        return t;
    }
};

TEST_F(FamilyTransportTest, ScrubbingFollowsTheTargetWithTheSmoothingOfTheFollowerAndStopsAtIt)
{
    // The target has to be known before playback starts in mode 1: the play range begins at 0, yet
    // the first buffer is expected at 1.
    application->setScrubTime(1);
    playFrom(0, -1, 1);
    // Filled in order of declaration: filtered 1, lead 0, both rates 1, t 0. The first step
    // replaces t, and started keeps its default.
    ScrubModel model{1, 0, 1, 1, 0, kBuffer};
    // One buffer at 1, thirty-nine drawn towards 1.5, and a last one whose target is exactly its
    // own start. Any lead left there would overshoot, so it is cleared.
    constexpr int kBuffers = 41;
    for (int i = 0; i < kBuffers; ++i) {
        // The target jumps ahead, and last comes to where playback goes next.
        const double target = i == 0 ? 1 : i + 1 < kBuffers ? 1.5 : model.t + model.lead;
        application->setScrubTime(target);
        const double t = renderBuffer();
        // An ASSERT, because each buffer builds on the one before: after one deviation the rest
        // would fail as well and hide where it began.
        ASSERT_DOUBLE_EQ(t, model.step(target)) << "buffer " << i;
        ASSERT_DOUBLE_EQ(manager->getCurrentBufferSongDuration(), model.lead) << "buffer " << i;
        EXPECT_EQ(manager->getTempo(), std::round(manager->getTempo())) << "whole beats per minute while scrubbing";
    }
    EXPECT_EQ(model.lead, 0) << "the last target was reached within its buffer";
    EXPECT_EQ(manager->getCurrentBufferSongDuration(), 0);
    // With a lead of 0 the next start equals this one, which is why the following buffers are
    // compared for exact equality.
    const double reached = manager->getCurrentTimeStamp()->getSongTime();
    EXPECT_EQ(renderBuffer(), reached) << "playback stands at the target";
    EXPECT_EQ(renderBuffer(), reached);
}

// Stops through the manager and not through the application, so the clean-up has to come from the
// manager's own stop and work whoever stops it.
TEST_F(FamilyTransportTest, PlayStartPreparesAndStopReleasesAndClearsTheTemporaryModes)
{
    playFrom(2, 3);
    renderBuffer();
    // Takes effect here because playback runs; the same call while stopped leaves the mode off.
    application->setTemporaryScrubTimeMode(true);
    EXPECT_TRUE(application->isInTemporaryScrubTimeMode());
    // There is a stamp only between the start and the stop of playback, so users of it must be
    // ready for null.
    ASSERT_NE(application->getCurrentSongTimeStamp(), nullptr);
    EXPECT_DOUBLE_EQ(application->getCurrentSongTimeStamp()->getSongTime(), 2);
    manager->setIsFastForwarding(true);
    manager->stop();
    EXPECT_FALSE(application->isInTemporaryScrubTimeMode());
    EXPECT_FALSE(manager->isFastForwarding());
    EXPECT_EQ(manager->getPlayRangeStopTime(), nullptr) << "the stop time is removed at the stop";
    EXPECT_EQ(application->getCurrentSongTimeStamp(), nullptr);
}

//==============================================================================
// Without an editor, as in the instrument

TEST_F(FamilyTransportTest, WithoutAnArrangementTheDelegateAnswersTheDefaults)
{
    application->setCurrentHrmvViewController(nullptr);
    ASSERT_EQ(application->getCurrentArrangement(), nullptr);
    KTAudioTimeManagerDelegate* delegate = application;
    // With neither an arrangement nor a time environment, beats are converted at 120 per minute: 6
    // beats make 3 s. The environment at 90 below makes 4 s of them.
    manager->setCurrentTimeEnvironment(nullptr);
    EXPECT_DOUBLE_EQ(delegate->getSongTimeForBeat(manager, 6), 6 * 60.0 / 120);
    KTRef<KTAudioTimeEnvironment> environment = KTRef<KTAudioTimeEnvironment>::adopt(KTNewObject<KTAudioTimeEnvironment>());
    environment->setTempo(90);
    manager->setCurrentTimeEnvironment(environment.get());
    EXPECT_DOUBLE_EQ(delegate->getSongTimeForBeat(manager, 6), 6 * 60.0 / 90);
    EXPECT_DOUBLE_EQ(delegate->incrementSongTime(manager, 1.25, 2.5), 3.75);
    EXPECT_EQ(delegate->getSongTimeForBeatOrigin(), 0);
    // Taken away from the manager before the test's own reference to the environment ends.
    manager->setCurrentTimeEnvironment(nullptr);

    KTPreferences::getDefaultPreferences()->setObjectForKey(KTSTR("/tmp/recordings"), KTSTR("QVDefaultRecordingDirectory"));
    EXPECT_STREQ(delegate->getRecordingDirectory(manager)->getCString(), "/tmp/recordings");
    KTPreferences::getDefaultPreferences()->setObjectForKey(nullptr, KTSTR("QVDefaultRecordingDirectory"));

    application->setTimeManagerPlayRange(KTAudioTimeStamp::createWithSongTime(4), nullptr);
    manager->play();
    // Pinged directly, because renderBuffer() would read a song time that the stamp does not carry
    // here.
    device->ping();
    EXPECT_FALSE(manager->getCurrentTimeStamp()->isSongTimeValid()) << "the buffer callback leaves the stamp alone";
    EXPECT_EQ(application->getCurrentDisplaySongTime(), 0);
    manager->stop();

    // Without an arrangement these commands have nothing to act on and must simply return.
    application->stop();
    application->goToNextBar();
    application->setIsPunchingIn(false);
    application->handleJogWheel(3, 1.0, 1.0);
    EXPECT_EQ(application->getArrangementPlayRangeEndPos(), 0);
    // The neutral factor is 1 and not 0, as it multiplies the passing of time.
    EXPECT_EQ(application->getCurrentTempoFactor(), 1);
}

//==============================================================================
// Commands

TEST_F(FamilyTransportTest, JogEventsCloserThanTenMillisecondsAreIgnored)
{
    // The second argument is the time of the event, given by hand so that the spacing is exact.
    // Events at 1.0 and 1.011 count, the one at 1.005 does not. The last is only 6 ms after the
    // ignored event but 11 ms after the one that counted, so it tells the two ways of measuring
    // apart.
    arrangement->setArrangementCurrentPos(5);
    application->handleJogWheel(2, 1.0, 1.0);
    const double moved = arrangement->getArrangementCurrentPos();
    EXPECT_NE(moved, 5);
    application->handleJogWheel(2, 1.005, 1.0);
    EXPECT_EQ(arrangement->getArrangementCurrentPos(), moved);
    application->handleJogWheel(2, 1.011, 1.0);
    EXPECT_NE(arrangement->getArrangementCurrentPos(), moved) << "the ignored event did not update the last jog time";
}

TEST_F(FamilyTransportTest, TheFirstJogWhilePlayingOnlyEntersScrubbingWhichEndsAfterAPause)
{
    playFrom(3);
    renderBuffer();
    // The real clock is needed here, since restartAfterScrub() measures the pause against the
    // present and takes no time itself.
    const double now = KTAudioTimeManager::getSystemTime();
    // A known target, so that the checks can tell a jog that moved it from one that only entered
    // the mode.
    application->setScrubTime(3);
    application->handleJogWheel(4, now - 0.5, 1.0);
    EXPECT_TRUE(application->isInTemporaryScrubTimeMode());
    EXPECT_DOUBLE_EQ(application->getScrubTime(), 3) << "the first event moves nothing";
    application->restartAfterScrub();
    EXPECT_FALSE(application->isInTemporaryScrubTimeMode()) << "0.5 s after the last jog";

    // Scrubbing has ended, so this jog counts as a first one again and merely enters the mode. The
    // next, 0.05 s later, moves the target.
    application->handleJogWheel(4, now, 1.0);
    EXPECT_TRUE(application->isInTemporaryScrubTimeMode());
    application->handleJogWheel(4, now + 0.05, 1.0);
    EXPECT_GT(application->getScrubTime(), 3) << "the next one moves the target";
    // The last jog is too recent for the pause, so this call must leave scrubbing on.
    application->restartAfterScrub();
    EXPECT_TRUE(application->isInTemporaryScrubTimeMode());
}

// Each stop depends on where the last one left the position: from 4 to the range start at 2, and
// from there to the start of the sound. The third shows that it ends there and does not alternate
// with 2.
TEST_F(FamilyTransportTest, StopWhileStoppedGoesToThePlayRangeStartThenToTheSoundStart)
{
    arrangement->setArrangementPlayRange(2, 6, false);
    arrangement->setArrangementCurrentPos(4);
    application->stop();
    EXPECT_DOUBLE_EQ(arrangement->getArrangementCurrentPos(), 2);
    application->stop();
    EXPECT_DOUBLE_EQ(arrangement->getArrangementCurrentPos(), arrangement->getArrangementSoundStart());
    application->stop();
    EXPECT_DOUBLE_EQ(arrangement->getArrangementCurrentPos(), arrangement->getArrangementSoundStart());
}

TEST_F(FamilyTransportTest, BarStepsGoToBarStartsAndBeforeTheFirstBar)
{
    QVTimeTrack* track = arrangement->getTimeTrack();
    // Bar 2, beat 3: a position inside a bar, so that a step to a bar's start differs from a step
    // by one bar's length.
    arrangement->setArrangementCurrentPos(track->getTimeForPositionValues(2, 3, 1, 0));
    application->goToNextBar();
    EXPECT_DOUBLE_EQ(arrangement->getArrangementCurrentPos(), track->getTimeForPositionValues(3, 1, 1, 0));
    // The position is now exactly on the start of bar 3, from where the step has to reach bar 2
    // and not stay.
    application->goToPreviousBar();
    EXPECT_DOUBLE_EQ(arrangement->getArrangementCurrentPos(), track->getTimeForPositionValues(2, 1, 1, 0));
    // The step goes to the bar before the one holding the position, not back to the start of that
    // one. From bar 1, beat 2 it therefore arrives at the bar before the first, written as -1.
    arrangement->setArrangementCurrentPos(track->getTimeForPositionValues(1, 2, 1, 0));
    application->goToPreviousBar();
    EXPECT_DOUBLE_EQ(arrangement->getArrangementCurrentPos(), track->getTimeForPositionValues(-1, 1, 1, 0));
}

// The range from 1 to 1.05 is 0.05 long, under the limit of 0.1. Both possible traces are checked:
// the position stays, and no undo step is added that the user would find empty.
TEST_F(FamilyTransportTest, GlobalOffsetsOverAPlayRangeShorterThanATenthDoNothing)
{
    arrangement->setArrangementPlayRange(1, 1.05, false);
    arrangement->setArrangementCurrentPos(3.3);
    const int steps = arrangement->getUndoManager()->getUndoActionNames()->getCount();
    application->applyGlobalOffsetsToArrangement(true);
    EXPECT_DOUBLE_EQ(arrangement->getArrangementCurrentPos(), 3.3);
    EXPECT_EQ(arrangement->getUndoManager()->getUndoActionNames()->getCount(), steps);
}

// Setting a flag to the value it has must stay silent, be that on or off. Punching in and out
// share one notification, so its count of 1 also shows that the unchanged punch-out flag posted
// nothing.
TEST_F(FamilyTransportTest, SyncAndPunchFlagsPostOnlyOnAChange)
{
    application->setIsSyncMaster(true);
    application->setIsSyncMaster(true);
    application->setIsSyncSlave(false);
    application->setIsPunchingIn(true);
    application->setIsPunchingIn(true);
    application->setIsPunchingOut(false);
    EXPECT_EQ(counter->counts["QVSyncMasterChangedNotification"], 1);
    EXPECT_EQ(counter->counts["QVSyncSlaveChangedNotification"], 0);
    EXPECT_EQ(counter->counts["QVPunchInOutChangedNotification"], 1);
    // Switched off again, so that the sync role does not stay behind on the shared manager.
    application->setIsSyncMaster(false);
}

//==============================================================================
// Sync components, recording folder and cache durations

TEST_F(FamilyTransportTest, SyncRolesJoinNewComponentsToThePortsOfThePreferences)
{
    // Only the stand-alone client mode has sync components; earlier suites may leave another.
    manager->setClientMode(0);
    // Closed and emptied before the switch to the in-memory system, and the two ports are added
    // before one is looked up, so only these two can be found.
    KTMidiPort::closeMidi();
    Platform::InMemoryMidi::reset();
    KTMidiPort::setUsesInMemoryMidiSystem(true);
    Platform::InMemoryMidi::addSource("Drum Machine");
    Platform::InMemoryMidi::addDestination("Sequencer");
    KTPreferences* store = KTPreferences::getDefaultPreferences();
    // The slave entries name where this application sends when it is master; the master entries
    // name what it listens to when it is slave. "None" yields no component at all, and "All"
    // accepts every source.
    store->setObjectForKey(KTSTR("Sequencer"), KTSTR("QVMidiClockSlave"));
    store->setObjectForKey(KTSTR("None"), KTSTR("QVMTCSlave"));
    store->setObjectForKey(KTSTR("All"), KTSTR("QVMidiClockMaster"));
    store->setObjectForKey(KTSTR("Drum Machine"), KTSTR("QVMTCMaster"));
    KTMidiPort* sequencer = KTMidiPort::getDestinationWithDescription(KTSTR("Sequencer"));
    ASSERT_NE(sequencer, nullptr);

    application->setIsSyncMaster(true);
    // Kept by a reference of its own: if it were freed at the next update, the new component could
    // get the same address and the comparison further down would mean nothing.
    KTRef<KTMidiComponent> clockOut = KTRef<KTMidiComponent>::retain(manager->getMidiClockSlaveComponent());
    ASSERT_NE(dynamic_cast<KTMidiClockSender*>(clockOut.get()), nullptr);
    ASSERT_EQ(clockOut->getDestinations()->getCount(), 1);
    EXPECT_EQ(clockOut->getDestinations()->getObjectAtIndex(0), sequencer);
    EXPECT_EQ(manager->getMidiTimeCodeSlaveComponent(), nullptr) << "no time-code port";
    EXPECT_EQ(manager->getMidiClockMasterComponent(), nullptr) << "not a slave";

    // Taking the slave role renews the sender of the master role too, so a pointer fetched earlier
    // must not be used after a change of role.
    application->setIsSyncSlave(true);
    // A receiver's one incoming connection comes from the source of its port text.
    auto sourceOf = [](KTMidiComponent* receiver) -> std::string {
        // Accepts a null receiver. The texts in brackets match no port, so a failed comparison
        // names its cause.
        KTList* connections = receiver ? receiver->getConnections() : nullptr;
        if (!connections || connections->getCount() != 1)
            return "(not one connection)";
        auto* port = dynamic_cast<KTMidiPort*>(static_cast<KTMidiConnection*>(connections->getObjectAtIndex(0))->getSource());
        return port ? port->getDescription()->getCString() : "(no port)";
    };
    // Held past the end of the role, so that its connections can still be counted once the manager
    // has dropped it.
    KTRef<KTMidiComponent> timeCodeIn = KTRef<KTMidiComponent>::retain(manager->getMidiTimeCodeMasterComponent());
    ASSERT_NE(dynamic_cast<KTMTCReceiver*>(timeCodeIn.get()), nullptr);
    EXPECT_EQ(sourceOf(timeCodeIn.get()), "Drum Machine");
    KTRef<KTMidiComponent> clockIn = KTRef<KTMidiComponent>::retain(manager->getMidiClockMasterComponent());
    ASSERT_NE(dynamic_cast<KTMidiClockReceiver*>(clockIn.get()), nullptr);
    EXPECT_EQ(sourceOf(clockIn.get()), "Drum Machine") << "every source for \"All\"";
    EXPECT_NE(manager->getMidiClockSlaveComponent(), clockOut.get()) << "each update makes new components";

    application->setIsSyncMaster(false);
    application->setIsSyncSlave(false);
    EXPECT_EQ(manager->getMidiClockSlaveComponent(), nullptr);
    EXPECT_EQ(manager->getMidiClockMasterComponent(), nullptr);
    EXPECT_EQ(manager->getMidiTimeCodeMasterComponent(), nullptr);
    EXPECT_EQ(timeCodeIn->getConnections()->getCount(), 0) << "the old receivers were disconnected";
    EXPECT_EQ(clockIn->getConnections()->getCount(), 0);
    // The ports live outside the fixture and would otherwise be found by later tests.
    KTMidiPort::closeMidi();
    Platform::InMemoryMidi::reset();
}

TEST_F(FamilyTransportTest, RecordingAnUnsavedArrangementWithoutAFolderAsksForOneAndARefusalKeepsItOff)
{
    KTPreferences::getDefaultPreferences()->setObjectForKey(nullptr, KTSTR("QVDefaultRecordingDirectory"));
    loop.headless()->clearShownAlerts();
    // Queued before the call, because the question is asked and answered inside setIsRecording().
    loop.headless()->queueAlertAnswer(Platform::AlertCancelButton);
    application->setIsRecording(true);
    ASSERT_EQ(loop.headless()->getShownAlerts().size(), 1u);
    // rfind() with position 0 tests for a beginning, so the alert may go on with further text.
    EXPECT_EQ(loop.headless()->getShownAlerts()[0].text.rfind("Please choose a folder to record audio files in unsaved arrangements.", 0), 0u);
    EXPECT_FALSE(application->isRecording());

    // With a folder there is nothing to ask.
    KTPreferences::getDefaultPreferences()->setObjectForKey(KTStringForSystemText(folder.c_str()), KTSTR("QVDefaultRecordingDirectory"));
    // Cleared, so that an empty list means no question was asked this time.
    loop.headless()->clearShownAlerts();
    application->setIsRecording(true);
    EXPECT_TRUE(loop.headless()->getShownAlerts().empty());
    EXPECT_TRUE(application->isRecording());
    application->setIsRecording(false);
}

TEST_F(FamilyTransportTest, LeavingRenderThreadStartsRestoresTheCacheDurationsOfThePreferences)
{
    // From a duration of 10 come 2 before, 8 after and 5 for the preload: the first two add up to
    // the whole, the last is half of it.
    KTPreferences::getDefaultPreferences()->setObjectForKey(KTNumber::createWithIntValue(10), KTSTR("QVAudioCacheDuration"));
    // Raises the durations to 3600 for as long as playback may start in the render thread. Its
    // counterpart must follow, or they stay that high.
    application->enableToStartPlaybackInRenderThread();
    EXPECT_EQ(KTSoundFile::getPreCacheDuration(), 3600);
    EXPECT_EQ(QVPlaySegStruct::getPreloadDuration(), 3600);
    application->redisableToStartPlaybackInRenderThread();
    EXPECT_TRUE(manager->isStartingPlaybackLimitedToMainThread());
    EXPECT_DOUBLE_EQ(KTSoundFile::getPreCacheDuration(), 2);
    EXPECT_DOUBLE_EQ(KTSoundFile::getPostCacheDuration(), 8);
    EXPECT_DOUBLE_EQ(QVPlaySegStruct::getPreloadDuration(), 5);
    // The durations are static and outlast the fixture. Removing the entry alone would leave them
    // as they are, so they are worked out anew afterwards.
    KTPreferences::getDefaultPreferences()->setObjectForKey(nullptr, KTSTR("QVAudioCacheDuration"));
    QVPreferences::si()->updateCacheDuration();
}

//==============================================================================
// Modes

TEST_F(FamilyTransportTest, TheMidiMenuShowsTheModeAndTheChannelMode)
{
    KTRef<KTMenu> menu = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
    for (int i = 0; i < 8; ++i)
        menu->addMenuItem(KTString::createWithFormat("%d", i), KTSTR("QVSetMidiModeAction"));
    // The application ticks the items by position: the low indices stand for the MIDI mode, items
    // 6 and 7 for channel modes 0 and 1.
    application->setMidiMenu(menu.get());
    // Renders the ticks as one text, so that a wrong tick shows up with its place: ".x....x." is
    // items 1 and 6.
    auto checks = [&] {
        std::string marks;
        for (int i = 0; i < 8; ++i)
            marks += menu->getItemAtIndex(i)->isChecked() ? 'x' : '.';
        return marks;
    };
    application->setMidiMode(1);
    EXPECT_EQ(checks(), ".x....x.");
    application->setMidiChannelMode(1);
    // In mode 3 neither channel item is ticked, although the channel mode is 1. Mode 4 brings the
    // tick back at item 7, so the channel mode was kept.
    application->setMidiMode(3);
    EXPECT_EQ(checks(), "...x....");
    application->setMidiMode(4);
    EXPECT_EQ(checks(), "....x..x");
    application->setMidiChannelMode(0);
    application->setMidiMode(2);
    EXPECT_EQ(checks(), "..x...x.");
    auto* stored = KTCast<KTNumber>(KTPreferences::getDefaultPreferences()->getObjectForKey(KTSTR("QVMidiInMode")));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->getIntValue(), 2);
    // The menu belongs to this test and must be taken away from the application before it goes.
    application->setMidiMenu(nullptr);
    application->setMidiMode(1);
}

// With nothing playing there is only the device to halt. The two calls belong together: without
// the exit the device would stay off.
TEST_F(FamilyTransportTest, ALongOperationWhileStoppedStopsOnlyTheDevice)
{
    EXPECT_TRUE(application->tryToEnterLongTermProcessing());
    EXPECT_FALSE(device->isRunning());
    EXPECT_FALSE(manager->isPlaying());
    application->exitLongTermProcessing();
    EXPECT_TRUE(device->isRunning());
}

//==============================================================================
// The current editor

TEST_F(FamilyTransportTest, TheSameEditorTwiceChangesOnlyTheMenuChecks)
{
    KTRef<KTMenuItem> item = KTRef<KTMenuItem>::retain(KTMenuItem::createWithParameters(KTSTR("Tempo"), KTSTR("x")));
    application->setTempoEditingMenuItem(item.get());
    // Changed on the view behind the application's back. Setting the same editor again must read
    // it anew without announcing a new arrangement.
    controller->getHrmvView()->setTempoEditingByMovingBackgroundEnabled(true);
    application->setCurrentHrmvViewController(controller);
    EXPECT_TRUE(item->isChecked());
    EXPECT_EQ(counter->counts["QVCurrentArrangmentChangedNotification"], 0);
    // Detached before the test's reference to the item ends.
    application->setTempoEditingMenuItem(nullptr);
}

// What counts is the arrangement and not the editor. A second editor on the same document leaves
// playback running and posts nothing; one on another document stops it, posts once and moves the
// device.
TEST_F(FamilyTransportTest, TwoEditorsOfOneArrangementKeepPlaybackAnotherArrangementStopsItAndTakesTheDevice)
{
    QVHrmvViewController* second = newEditor(document);
    playFrom(1);
    application->setCurrentHrmvViewController(second);
    EXPECT_TRUE(manager->isPlaying());
    EXPECT_EQ(counter->counts["QVCurrentArrangmentChangedNotification"], 0);

    QVArrangementDocument* other = newDocument();
    QVHrmvViewController* third = newEditor(other);
    application->setCurrentHrmvViewController(third);
    EXPECT_FALSE(manager->isPlaying());
    EXPECT_EQ(counter->counts["QVCurrentArrangmentChangedNotification"], 1);
    EXPECT_EQ(application->getCurrentArrangement(), other->getArrangement());
    // The device serves one mixer at a time, so the old one has to give it up for the new one to
    // have it.
    EXPECT_EQ(arrangement->getMixer()->getAudioDevice(), nullptr) << "the old mixer gave the device up";
    EXPECT_EQ(other->getArrangement()->getMixer()->getAudioDevice(), device);
}

TEST_F(FamilyTransportTest, TheMixerWindowShowsTheCurrentArrangementsStripsAndNeitherArrangementChanges)
{
    // The fixture's editor became current before the window existed.
    application->setCurrentHrmvViewController(nullptr);
    KTAudioMixerController* window = loadMixerWindow();
    ASSERT_NE(window, nullptr);
    QVArrangementDocument* other = newDocument();
    KTRef<QVTrack> added = KTRef<QVTrack>::adopt(KTNewObject<QVTrack>());
    // The extra track named "Bass" makes the two mixers differ.
    other->getArrangement()->insertTrackAtIndex(added.get(), 0);
    added->getMixerTrack()->setTitle(KTSTR("Bass"));
    QVHrmvViewController* otherEditor = newEditor(other);
    for (QVArrangementDocument* made : {document, other}) {
        // Starts both documents from an empty undo stack, as the setup above was itself an edit.
        made->getUndoManager()->clearStack();
        ASSERT_FALSE(made->hasChanges());
    }
    // If both showed the same strips, a window stuck on the wrong mixer would pass.
    ASSERT_NE(stripTitles(window, other->getArrangement()->getMixer()).second, stripTitles(window, arrangement->getMixer()).second);

    // There and back again: the return to the first arrangement shows that the window builds its
    // strips anew and keeps none of the other's.
    for (auto [editor, made] : {std::pair{controller, document}, {otherEditor, other}, {controller, document}}) {
        application->setCurrentHrmvViewController(editor);
        KTAudioMixer* mixer = made->getArrangement()->getMixer();
        EXPECT_EQ(window->getMixer(), mixer);
        auto [shown, tracks] = stripTitles(window, mixer);
        // Needed besides the comparison, since two empty lists would be equal as well.
        EXPECT_FALSE(shown.empty());
        EXPECT_EQ(shown, tracks);
        // The event loop closes the step of the event.
        for (QVArrangementDocument* each : {document, other}) {
            // Closing the frame turns anything recorded during the switch into a step, which
            // canUndo() would then report.
            each->getUndoManager()->newUndoFrame();
            EXPECT_FALSE(each->getUndoManager()->canUndo()) << "showing a mixer is no edit";
            EXPECT_FALSE(each->hasChanges());
        }
    }
    application->setCurrentHrmvViewController(nullptr);
    EXPECT_EQ(window->getMixer(), nullptr);
}

TEST_F(FamilyTransportTest, TheMixerWindowHiddenWithTheLastArrangementComesBackWithTheNext)
{
    KTAudioMixerController* window = loadMixerWindow();
    ASSERT_NE(window, nullptr);
    application->setCurrentHrmvViewController(nullptr);
    application->setCurrentHrmvViewController(controller);
    // Both wishes are tried: a window shown by the user comes back, one the user hid stays hidden.
    for (bool shown : {true, false}) {
        SCOPED_TRACE(shown);
        if (shown)
            window->showPanel();
        else
            window->hidePanel();
        // Without an arrangement the window is hidden in either case, while mixerShouldBeVisible()
        // remembers the user's wish for the next one.
        application->setCurrentHrmvViewController(nullptr);
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(application->mixerShouldBeVisible(), shown);
        application->setCurrentHrmvViewController(controller);
        EXPECT_EQ(window->isVisible(), shown);
        EXPECT_EQ(window->getMixer(), arrangement->getMixer());
    }
}

TEST_F(FamilyTransportTest, TheOffsetsPanelShowsTheTempoOfTheArrangementMadeCurrent)
{
    QVArrangementDocument* other = newDocument();
    // A new editor's window comes to the front: its editor is the current one.
    QVHrmvViewController* otherEditor = newEditor(other);
    // Two different tempos, so that the panel's field tells which arrangement it was read from.
    arrangement->getTimeTrack()->getFirstTimeDefinition()->setTempo(100);
    other->getArrangement()->getTimeTrack()->getFirstTimeDefinition()->setTempo(140);
    application->setCurrentHrmvViewController(controller);
    // The shared panel lives for the process (its window may belong to an
    // earlier test's loop, so it is not brought to the front here): it reads
    // the current arrangement as showing it does.
    QVGlobalEffectsController* panel = QVGlobalEffectsController::si();
    panel->takeParametersFromCurrentArrangement();
    ASSERT_FLOAT_EQ(panel->getTempoField()->getFloatValue(), 100);
    // The panel is not asked to read again in this loop: the change of editor alone has to refresh
    // the field.
    for (auto [editor, tempo] : {std::pair{otherEditor, 140.0f}, {controller, 100.0f}}) {
        application->setCurrentHrmvViewController(editor);
        EXPECT_FLOAT_EQ(panel->getTempoField()->getFloatValue(), tempo);
    }
}

TEST_F(FamilyTransportTest, ThePortamentoMenuChecksTheArrangementsPortamentoClass)
{
    KTRef<KTMenu> menu = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
    for (const char* title : {"short", "medium", "long"})
        menu->addMenuItem(KTString::createWithCString(title), KTSTR("QVSetPortamentoAction"));
    application->setPortamentoMenu(menu.get());
    // The values lie on the limits of the classes: 0.009 is still short, exactly 0.01 is already
    // medium, and 0.05 is long. The lower limit thus belongs to its class.
    for (auto [seconds, index] : {std::pair{0.009f, 0}, {0.01f, 1}, {0.05f, 2}}) {
        SCOPED_TRACE(seconds);
        // Set before the document joins the application, whose arrangement
        // window then makes it current.
        QVArrangementDocument* made = KTNewObject<QVArrangementDocument>();
        // Made without newDocument(), so it has to be entered here for TearDown to release.
        documents.push_back(made);
        made->getArrangement()->setArrangementPortamentoTime(seconds);
        application->addDocument(made);
        application->setCurrentHrmvViewController(newEditor(made));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(menu->getItemAtIndex(i)->isChecked(), i == index) << "item " << i;
    }
    // The application must not keep the menu, which ends with this test.
    application->setPortamentoMenu(nullptr);
}

TEST_F(FamilyTransportTest, ANewArrangementStartsAtTheReWireHostsTempoOnlyWhenAskedTo)
{
    struct Case {
        bool takesHostTempo;
        int clientMode;
        double hostTempo;
        bool taken;
    };
    // The first case meets all conditions. Each of the others breaks one: the preference is off,
    // the client mode is 2 or 0, or the host reports no tempo.
    const Case cases[] = {{true, 3, 97, true}, {false, 3, 97, false}, {true, 2, 97, false}, {true, 0, 97, false}, {true, 3, 0, false}};
    for (const Case& c : cases) {
        KTPreferences::getDefaultPreferences()->setObjectForKey(KTNumber::createWithBoolValue(c.takesHostTempo),
            KTSTR("QVOpeningFilesTakesTempoFromReWireHost"));
        manager->setClientMode(c.clientMode);
        manager->_setTempo(c.hostTempo);
        // Mode and tempo are read during this call, so both must be set before it. The mode goes
        // back straight after, ahead of the ASSERT that could leave the test.
        application->newDocument();
        manager->setClientMode(0);
        auto* made = KTCast<QVArrangementDocument>(application->getDocuments()->getLastObject());
        ASSERT_TRUE(made && made != document);
        // The application made this document, so the list needs a reference of its own to release
        // later.
        documents.push_back(static_cast<QVArrangementDocument*>(made->retain()));
        const double tempo = made->getArrangement()->getTimeTrack()->getFirstTimeDefinition()->getTempo();
        // Works in both directions: a document that ignores the host must not have 97 either.
        EXPECT_EQ(tempo == 97, c.taken) << "mode " << c.clientMode << " tempo " << tempo;
        if (c.taken) {
            EXPECT_FALSE(made->getUndoManager()->canUndo()) << "the host's tempo is no step to undo";
        }
    }
}

TEST_F(FamilyTransportTest, ATrackWithoutANoteEditorGetsOneShowingItsMelodyInFront)
{
    // The fixture's editor is no note editor: the document has none. The
    // new one's tool images come from the shipped resources.
    ASSERT_EQ(application->getAnyEditorControllerOfCurrentArrangement(), nullptr);
    application->registerResourceDirectory(KTFilePathForSystemPath(ZEPHRA_RESOURCES_DIR));
    KTRef<QVMelody> melody = KTRef<QVMelody>::adopt(KTNewObject<QVMelody>());
    melody->initEmptyWithName(KTSTR("Tapped"));
    KTRef<QVTrack> track = KTRef<QVTrack>::adopt(KTNewObject<QVTrack>());
    // The track gets its melody before it joins the arrangement, so the editor opened below finds
    // it there.
    track->setMelody(melody.get());
    arrangement->insertTrackAtIndex(track.get(), 0);
    application->openEditorForTrackAtIndex(0, nullptr);
    // Looked up by the melody, which proves that the new editor shows this track and not merely
    // that one was opened.
    QVHrmvViewController* editor = application->getEditorControllerContainingMelody(melody.get());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getHrmvView()->getCurrentMelody(), melody.get());
    EXPECT_TRUE(editor->getWindow() && editor->getWindow()->isVisible());
    // This editor was not made by newEditor() and is missing from the fixture's list, so the test
    // closes it itself.
    editor->close();
}

// The panel is never told of a change: its scale has to follow the current editor. Without one it
// still returns a scale, so its users need not expect null.
TEST_F(FamilyTransportTest, TheToneScalePanelShowsTheCurrentArrangementsScale)
{
    TZToneScaleController* scales = TZToneScaleController::si();
    EXPECT_EQ(scales->currentScale(), arrangement->getToneScale());
    QVArrangementDocument* other = newDocument();
    application->setCurrentHrmvViewController(newEditor(other));
    EXPECT_EQ(scales->currentScale(), other->getArrangement()->getToneScale());
    application->setCurrentHrmvViewController(nullptr);
    ASSERT_NE(scales->currentScale(), nullptr);
    EXPECT_NE(scales->currentScale(), arrangement->getToneScale()) << "without an arrangement the panel shows a scale of its own";
    EXPECT_NE(scales->currentScale(), other->getArrangement()->getToneScale());
}

// The start-up document gives way only when exactly one other is open. With two others all three
// stay; once one is removed, the next call closes it and a single document is left.
TEST_F(FamilyTransportTest, AnUnchangedStartUpDocumentClosesBesideOneOtherDocumentOnly)
{
    document->setIsStartupDocument(true);
    newDocument();
    newDocument();
    application->closeStartupDocumentIfNeeded();
    EXPECT_EQ(application->getAllArrangementDocuments()->getCount(), 3) << "beside two others it stays";
    // Only the application forgets this document. The entry in documents stays valid, as it holds
    // a reference until TearDown.
    application->removeDocument(documents.back());
    application->closeStartupDocumentIfNeeded();
    EXPECT_EQ(application->getAllArrangementDocuments()->getCount(), 1);
    EXPECT_FALSE(application->getAllArrangementDocuments()->containsObject(document));
}

} // namespace
