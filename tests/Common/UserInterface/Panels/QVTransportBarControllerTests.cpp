// The transport bar's view from its shipped definition over a real
// arrangement on a headless loop: what it enables, how often it shows the
// play position, the synchronisation buttons, the meter's clip light, fields
// being edited and the actions it handles itself.
#include "KTAudio/KTAudioTestSupport.h"
#include "KTUITestSupport.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "Common/UserInterface/Panels/QVTransportBarController.h"
#include "KTAudio/Base/KTAudioBase.h"
#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTAudio/UserInterface/Meters/KTAudioMeterView.h"
#include "KTFoundation/Formatters/KTNumberFormatter.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Definitions/KTUIDLoader.h"
#include "KTUserInterface/Controls/KTSlider.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drives the transport bar's view controller by direct calls on a headless loop and reads back
// button states, field values, timers and the meter. The application subclass supplies an
// arrangement and a song time that tests set by hand, and it records the actions that reach it.
// The fixture opens the bar without an arrangement; a test calls makeArrangement first and, if it
// needs sound, feedFirstTrack after it, because that takes the mixer from the arrangement. The
// time manager is shared by the process, so its client mode is set back to 0 around each test.
class TransportBarTestApplication : public QVHarmovaApplication {
    KT_DECLARE_CLASS(TransportBarTestApplication)
public:
    QVArrangement* getCurrentArrangement() override { return arrangement; }
    double getCurrentDisplaySongTime() override { return songTime; }
    // The name is noted before the base class gets the action, so an arrival counts whatever the
    // base class then does with it.
    void handleAction(KTAction* action) override
    {
        handledActions.emplace_back(action->getName()->getCString());
        QVHarmovaApplication::handleAction(action);
    }
    QVArrangement* arrangement = nullptr; // not retained
    double songTime = 0;
    std::vector<std::string> handledActions;
};

KT_IMPLEMENT_CLASS(TransportBarTestApplication, QVHarmovaApplication)

// The same level on every output channel.
class LevelSource : public KTAudioProcessor {
public:
    // Read again for each buffer, so a value set between two pings holds from the next ping on.
    float level = 0.5f;
    void processSamples(float**, float** output, int32_t frames) override
    {
        for (int c = 0; c < getOutputChannelCount(); ++c)
            for (int32_t i = 0; i < frames; ++i)
                output[c][i] = level;
        setProcessedSampleRange(KTMakeRange(0, frames));
    }
};

// The shipped definitions and pictures, found once per process.
void findShippedResources(QVHarmovaApplication* application)
{
    KTFilePath* resources = KTFilePathForSystemPath(ZEPHRA_RESOURCES_DIR);
    // The search path is given to the loader by a static call, so once is enough. The directory,
    // in contrast, is registered with each test's new application.
    static bool searching = false;
    if (!searching) {
        KTUIDLoader::addSearchPath(resources);
        searching = true;
    }
    application->registerResourceDirectory(resources);
}

class TransportBarTest : public testing::Test {
protected:
    void SetUp() override
    {
        manager = KTAudioTimeManager::getTimeManager();
        // The manager outlives a single test, and a mode left over from an earlier one could
        // disable buttons here: mode 2, for instance, disables punching.
        manager->setClientMode(0);
        application = KTNewObject<TransportBarTestApplication>();
        // This has to come before makeWindow, as the bar's view is built from a shipped definition
        // that must be found by then.
        findShippedResources(application);
        controller = KTNewObject<QVTransportBarController>();
        controller->makeWindow();
        bar = controller->getViewController();
        ASSERT_NE(bar, nullptr);
    }
    void TearDown() override
    {
        manager->setClientMode(0);
        // The bar lets go of the arrangement while that still exists; only then are the window,
        // the device and the arrangement taken down.
        bar->setArrangement(nullptr);
        controller->close();
        controller->release();
        // Only tests that called feedFirstTrack have a device. It is stopped before the mixer
        // loses it, and the mixer is reached through the arrangement, so this precedes the release
        // below.
        if (arrangement && device) {
            device->stop();
            arrangement->getMixer()->setAudioDevice(nullptr);
        }
        // This plain pointer holds no reference, so it is cleared before the fixture drops its own
        // reference, which may free the arrangement.
        application->arrangement = nullptr;
        arrangement = KTRef<QVArrangement>();
        application->release();
    }
    // The first mixer track plays source on the null device.
    void feedFirstTrack(LevelSource* source)
    {
        device = KTRef<KTAudioNullDevice>::adopt(KTNewObject<KTAudioNullDevice>());
        device->setBufferSize(64);
        device->loadDriver();
        KTAudioMixer* mixer = arrangement->getMixer();
        mixer->setReflectsTimeManager(false);
        mixer->setAudioDevice(device.get());
        mixer->getVisibleTrackAtIndex(0)->setOutProcessor(source);
        // Running comes last, once the driver is loaded and the mixer and source are connected.
        device->run();
    }
    // Requests one buffer in the role of the audio thread. A test calls it after changing the
    // source's level and before _updateMeter, which would otherwise still show the earlier level.
    void ping() { runAsAudioThread([this] { device->ping(); }); }
    QVArrangement* makeArrangement(double tempo)
    {
        arrangement = KTRef<QVArrangement>::adopt(KTNewObject<QVArrangement>());
        arrangement->createUndoManager();
        arrangement->addTrack();
        // The tempo is set before the bar is given the arrangement, so the bar finds it in place
        // from the start.
        arrangement->getTimeTrack()->getBarTimeDefinitionForExternalTime(0)->setTempo(tempo);
        application->arrangement = arrangement.get();
        bar->setArrangement(arrangement.get());
        return arrangement.get();
    }
    // Gives the bar an action that carries a name and, if passed, a sender. It goes straight to
    // the bar, which has to recognise it by the name.
    void perform(const char* name, KTControl* sender = nullptr)
    {
        KTRef<KTAction> action = KTRef<KTAction>::adopt(KTNewObject<KTAction>());
        action->setName(KTString::createWithCString(name));
        if (sender)
            action->setSendingControl(sender);
        bar->handleAction(action.get());
    }

    // Members are destroyed in reverse order, so the device and arrangement references below are
    // dropped while the loop and this pool still stand.
    ScopedPool pool;
    HeadlessLoopScope loop;
    KTAudioTimeManager* manager = nullptr;
    TransportBarTestApplication* application = nullptr;
    QVTransportBarController* controller = nullptr;
    QVTransportBarViewController* bar = nullptr;
    KTRef<QVArrangement> arrangement;
    KTRef<KTAudioNullDevice> device;
};

TEST_F(TransportBarTest, TheDefinitionConnectsEveryOutlet)
{
    // The casts let outlets of different classes share one list. Only their connection is checked,
    // and a null one is reported without saying which it was, while the rest are still checked.
    for (void* outlet : {(void*)bar->getPlayButton(), (void*)bar->getStopButton(), (void*)bar->getRecordButton(),
             (void*)bar->getRewindButton(), (void*)bar->getForewindButton(), (void*)bar->getCycleButton(),
             (void*)bar->getGoToLeftLocatorButton(), (void*)bar->getGoToRightLocatorButton(),
             (void*)bar->getPunchInButton(), (void*)bar->getPunchOutButton(), (void*)bar->getSyncMasterButton(),
             (void*)bar->getSyncSlaveButton(), (void*)bar->getSyncMasterItem(), (void*)bar->getSyncSlaveItem(),
             (void*)bar->getVolumeSlider(), (void*)bar->getClickSlider(), (void*)bar->getMeterView(),
             (void*)bar->getPlayPositionField(), (void*)bar->getTempoField()})
        EXPECT_NE(outlet, nullptr);
    EXPECT_NE(KTCast<KTSlider>(bar->getClickSlider()), nullptr) << "a slider is what the click level is set with";
}

TEST_F(TransportBarTest, WithoutAnArrangementEveryTransportButtonIsDisabledAndTheVolumeShowsOne)
{
    EXPECT_STREQ(controller->getWindow()->getTitle()->getCString(), "Transport Bar");
    ASSERT_NE(bar->getMeterTimer(), nullptr) << "the meter runs while the bar observes the transport";
    for (KTButton* button : {bar->getPlayButton(), bar->getStopButton(), bar->getRecordButton(), bar->getRewindButton(),
             bar->getForewindButton(), bar->getCycleButton(), bar->getGoToLeftLocatorButton(),
             bar->getGoToRightLocatorButton(), bar->getPunchInButton(), bar->getPunchOutButton(),
             bar->getSyncMasterButton(), bar->getSyncSlaveButton()})
        EXPECT_FALSE(button->isEnabled());
    EXPECT_FLOAT_EQ(bar->getVolumeSlider()->getFloatValue(), 1);
    EXPECT_FLOAT_EQ(bar->getClickSlider()->getFloatValue(), 0);

    // The same bar now gets an arrangement, which shows that the buttons follow it. Play stands
    // for the plain transport buttons, punch in for those that also depend on the client mode.
    makeArrangement(120);
    EXPECT_TRUE(bar->getPlayButton()->isEnabled());
    EXPECT_TRUE(bar->getPunchInButton()->isEnabled());
}

TEST_F(TransportBarTest, ThePlayPositionIsShownEveryQuarterBeatButNeverMoreOftenThanTwentyTimesASecond)
{
    struct Case {
        double tempo;
        double interval;
    };
    // A quarter beat lasts 60 / tempo / 4 seconds: 0.125 at 120 BPM and 0.25 at 60 BPM. At 600 BPM
    // it would be 0.025, so the lower limit of 1 / 20 = 0.05 seconds applies instead.
    for (Case c : {Case{120, 0.125}, Case{600, 0.05}, Case{60, 0.25}}) {
        makeArrangement(c.tempo);
        // The notification is called by hand, so no transport runs. The timer exists only between
        // the start and stop notifications, and the interval is read while it does.
        bar->_audioTimeManagerDidStartPlaying();
        ASSERT_NE(bar->getPlayPositionTimer(), nullptr);
        EXPECT_NEAR(bar->getPlayPositionTimerInterval(), c.interval, 1e-9) << c.tempo << " BPM";
        EXPECT_EQ(bar->getPlayButton()->getIntValue(), 1);
        bar->_audioTimeManagerDidStopPlaying();
        EXPECT_EQ(bar->getPlayPositionTimer(), nullptr);
        EXPECT_EQ(bar->getPlayButton()->getIntValue(), 0);
    }
}

TEST_F(TransportBarTest, ClientModesSetTheSynchronisationButtons)
{
    makeArrangement(120);
    // Mode 2 switches the slave button on and checks its menu item, yet both synchronisation
    // buttons are disabled: they show the state but cannot be pressed to change it.
    manager->setClientMode(2);
    bar->_updateButtonEnabledStates();
    EXPECT_EQ(bar->getSyncMasterButton()->getIntValue(), 0);
    EXPECT_FALSE(bar->getSyncMasterButton()->isEnabled());
    EXPECT_EQ(bar->getSyncSlaveButton()->getIntValue(), 1);
    EXPECT_FALSE(bar->getSyncSlaveButton()->isEnabled());
    EXPECT_FALSE(bar->getSyncMasterItem()->isChecked());
    EXPECT_TRUE(bar->getSyncSlaveItem()->isChecked());
    EXPECT_FALSE(bar->getSyncSlaveItem()->isEnabled());
    EXPECT_FALSE(bar->getPunchInButton()->isEnabled()) << "punching needs the stand-alone engine";

    // Mode 1 differs in that the master button can be pressed, while the slave button stays
    // disabled. The update is called again so that the buttons are brought in line with the new
    // mode before they are read.
    manager->setClientMode(1);
    bar->_updateButtonEnabledStates();
    EXPECT_TRUE(bar->getSyncMasterButton()->isEnabled());
    EXPECT_FALSE(bar->getSyncSlaveButton()->isEnabled());
}

TEST_F(TransportBarTest, SynchronisedPlaybackLocksTheTempoFieldUntilTheStop)
{
    makeArrangement(120);
    KTNumberFormatter* tempo = bar->getTempoFormatter();
    for (KTAudioTimeSynchronisationMode mode : {1, 2}) {
        // Here the manager itself is started and nothing is called on the bar, so the locked field
        // also proves that the bar hears of the start and, further down, of the stop.
        manager->play(mode);
        ASSERT_TRUE(manager->isPlaying());
        EXPECT_FALSE(bar->getTempoField()->isEnabled()) << "mode " << mode;
        // The formatter's minimum moves together with the lock, from 15 down to -960. The stop has
        // to restore 15 as well as enable the field, or the editable field would be left with the
        // wider range.
        EXPECT_FLOAT_EQ(tempo->getMinFloatValue(), -960);
        manager->stop();
        ASSERT_FALSE(manager->isPlaying());
        EXPECT_TRUE(bar->getTempoField()->isEnabled());
        EXPECT_FLOAT_EQ(tempo->getMinFloatValue(), 15);
    }
    // Mode 0 is the counterpart: the transport plays, but neither the field nor the formatter's
    // minimum changes.
    manager->play(0);
    EXPECT_TRUE(bar->getTempoField()->isEnabled()) << "the bar's own transport leaves the tempo editable";
    EXPECT_FLOAT_EQ(tempo->getMinFloatValue(), 15);
    manager->stop();
}

TEST_F(TransportBarTest, TempoActionsGoUpTheChainOnlyWhileTheBarSkipsThem)
{
    makeArrangement(120);
    // How far up the chain the action went: to the application, or to its
    // end, which logs it as not handled.
    auto passedOn = [&] {
        std::vector<std::string> lines;
        // The sink is a plain function pointer, so the lambda captures nothing and reaches the
        // list through the context argument.
        KTSetLogSink([](const char* line, void* context) { static_cast<std::vector<std::string>*>(context)->emplace_back(line); }, &lines);
        // Names recorded by an earlier call would otherwise count as a success of this one.
        application->handledActions.clear();
        KTRef<KTAction> action = KTRef<KTAction>::adopt(KTNewObject<KTAction>());
        action->setName(KTSTR("QVTransportBarSetTempoAction"));
        bar->handleAction(action.get());
        // The sink was given the address of a local list, so it is removed before that list goes
        // out of scope.
        KTSetLogSink(nullptr, nullptr);
        // The section at the last shown position goes with the action either way.
        EXPECT_NE(action->getUserInfo()->getObjectForKey(KTSTR("barTimeDefinition")), nullptr);
        // Either sign is enough. The log has to hold exactly this one line, so any further line
        // logged meanwhile would fail the comparison.
        return !application->handledActions.empty() || lines == std::vector<std::string>{"Action QVTransportBarSetTempoAction not handled"};
    };
    // Skipping is how a new bar starts out, and a skipped tempo action is passed on. With skipping
    // turned off the action ends at the bar: the application records nothing and the log lacks the
    // line.
    EXPECT_TRUE(bar->skipsHandleTempoActions());
    EXPECT_TRUE(passedOn());
    bar->setSkipsHandleTempoActions(false);
    EXPECT_FALSE(passedOn()) << "ignored while the bar does not skip tempo actions";
}

TEST_F(TransportBarTest, AMainOutPeakAboveFullScaleLatchesTheClipLight)
{
    makeArrangement(120);
    KTRef<LevelSource> source = KTRef<LevelSource>::adopt(KTNewObject<LevelSource>());
    source->level = 0.5f;
    feedFirstTrack(source.get());
    KTAudioMeterView* meter = bar->getMeterView();
    ping();
    bar->_updateMeter();
    // This asks only that the level arrives, with 0.1 well below the source's 0.5, and not for an
    // exact reading.
    EXPECT_GT(meter->getLevelOfChannelAtIndex(0), 0.1f);
    EXPECT_FALSE(meter->showsClipLight());

    // Above fader position 1.0 on the main out.
    source->level = KTFactorForAudioFader(1.0f) * 1.2f;
    ping();
    bar->_updateMeter();
    EXPECT_TRUE(meter->showsClipLight());
    // With silence at the source no new peak can light the lamp, so only the latch can keep it on.
    source->level = 0;
    ping();
    bar->_updateMeter();
    EXPECT_TRUE(meter->showsClipLight()) << "the light stays on after the peak has passed";
}

TEST_F(TransportBarTest, FirstTrackRecordingMetersTheTrackAndLightsAboveNinetyPerCentWithoutLatching)
{
    makeArrangement(120);
    KTRef<LevelSource> source = KTRef<LevelSource>::adopt(KTNewObject<LevelSource>());
    // The levels are chosen as fader positions and converted to sample factors: 0.95 lies above
    // the limit of 0.9, and 0.5 further down lies below it.
    source->level = KTFactorForAudioFader(0.95f);
    feedFirstTrack(source.get());
    KTAudioMixer* mixer = arrangement->getMixer();
    mixer->getVisibleTrackAtIndex(0)->setTracksMaxUV(true);
    // Metering the first track is set up on two sides: input recording in the mixer, and the
    // application's setting that recording activates the first track. Both are in place before the
    // meter is updated.
    mixer->setRecordingMode(QVAudioMixerTrackInputRecording);
    application->setRecordingActivatesTheFirstTrack(true);
    ping();
    bar->_updateMeter();
    EXPECT_TRUE(bar->getMeterView()->showsClipLight());
    source->level = KTFactorForAudioFader(0.5f);
    ping();
    bar->_updateMeter();
    EXPECT_FALSE(bar->getMeterView()->showsClipLight()) << "no latching while the first track is metered";
    // Recording is switched off while the mixer and its device are still connected, before
    // TearDown separates them.
    mixer->setRecordingMode(QVAudioMixerNoRecording);
}

TEST_F(TransportBarTest, AFieldBeingEditedIsNotOverwritten)
{
    makeArrangement(120);
    // The bar takes the time to show from the application, so setting it here moves the position
    // without a running transport.
    application->songTime = 1;
    bar->_showPlayPosition();
    EXPECT_FLOAT_EQ(bar->getTempoField()->getFloatValue(), 120);
    EXPECT_DOUBLE_EQ(bar->getLastShownPlayPosition(), 1);
    KTTextField* tempo = bar->getTempoField();
    controller->orderWindowFront();
    tempo->startEditing();
    ASSERT_TRUE(tempo->isEditing());
    // Tempo and song time both change during the edit. The field has to keep 120 and the last
    // shown position 1, so the update is held back as a whole.
    arrangement->getTimeTrack()->getBarTimeDefinitionForExternalTime(0)->setTempo(90);
    application->songTime = 2;
    bar->_showPlayPosition();
    EXPECT_FLOAT_EQ(tempo->getFloatValue(), 120);
    EXPECT_DOUBLE_EQ(bar->getLastShownPlayPosition(), 1) << "nor does the last shown position move";
    tempo->stopEditing();
    // Nothing from the edit stays behind: one more call after it ends is enough to bring in the 90
    // set meanwhile.
    bar->_showPlayPosition();
    EXPECT_FLOAT_EQ(tempo->getFloatValue(), 90);
}

TEST_F(TransportBarTest, TheActionsTheBarHandlesItself)
{
    makeArrangement(120);
    // The slider holds a fader position and the track a gain factor, so the action has to convert:
    // position 0.5 is stored as KTFactorForAudioFader(0.5f).
    bar->getVolumeSlider()->setFloatValue(0.5f);
    perform("QVTransportBarVolumeAction");
    EXPECT_FLOAT_EQ(arrangement->getMixer()->getVisibleTrackAtIndex(0)->getGainFloatValue(), KTFactorForAudioFader(0.5f));

    // The mode is read first because the action toggles it. If it was off, it has to be on
    // afterwards and the cycle button has to show 1.
    const bool looping = arrangement->getArrangementLoopMode();
    perform("QVTakeLoopModeAction");
    EXPECT_NE(arrangement->getArrangementLoopMode(), looping);
    EXPECT_EQ(bar->getCycleButton()->getIntValue(), looping ? 0 : 1);

    std::vector<std::string> lines;
    KTSetLogSink([](const char* line, void* context) { static_cast<std::vector<std::string>*>(context)->emplace_back(line); }, &lines);
    // The bar still recognises this action, but answers it with a single log line, and the
    // comparison allows no other.
    perform("QVPausePlayingAction");
    KTSetLogSink(nullptr, nullptr);
    EXPECT_EQ(lines, std::vector<std::string>{"QVPausePlayingAction not supported anymore."});
}

} // namespace
