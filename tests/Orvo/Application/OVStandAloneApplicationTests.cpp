// The stand-alone instrument's start-up: the order of its steps and launch
// progress, the audio chain on the null device with MIDI from an in-memory
// source, the one window and what closing it does, the close-instrument
// action and a change of the default device.
#include "StandAloneTestSupport.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "KTFoundation/Files/KTFileArchive.h"
#include "Common/UserInterface/Representations/TZRepresentationTypes.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTAudio/Midi/KTMidiAudioEventMapper.h"
#include "KTFoundation/Runtime/KTRealTimeCheck.h"
#include "KTUserInterface/Controls/KTSlider.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTScopeExit.h"
#include "Platform/System/PlatformJackCaller.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTTextView.h"
#include "KTUserInterface/Windows/KTWindow.h"
#include "Orvo/Panel/OVProcessorController.h"
#include "Orvo/Driver/OVInstrumentDriver.h"
#include "Orvo/Programs/OVProgram.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Values/KTData.h"
#include "Platform/Events/PlatformFileDialogs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

// One list takes both the application's steps and the launch progress, so their order relative to
// each other can be checked. It is a local static, built at first use, and lives as long as the
// process; a test that needs an empty one clears it.
std::vector<std::string>& standAloneJournal()
{
    static std::vector<std::string> journal;
    return journal;
}

KT_IMPLEMENT_CLASS(RecordingStandAloneApplication, OVStandAloneApplication)
KT_IMPLEMENT_CLASS(LaunchProgressRecorder, KTObject)

void LaunchProgressRecorder::handleNotification(KTNotification* notification)
{
    // The device layer reports its own progress; only the application's counts here.
    if (notification->getSender() != KTApplication::getApplication())
        return;
    // The user info may be missing altogether; message and progress are then both null, which is
    // recorded below as the end of the launch.
    KTDictionary* info = notification->getUserInfo();
    auto* message = info ? KTCast<KTString>(info->getObjectForKey(KTSTR("message"))) : nullptr;
    auto* progress = info ? KTCast<KTNumber>(info->getObjectForKey(KTSTR("progress"))) : nullptr;
    // Either value alone still counts as progress. The end is told by the absence of both.
    if (!message && !progress) {
        standAloneJournal().push_back("launch end");
        return;
    }
    char text[32];
    // Two decimals keep float rounding out of the comparison: 0.7 becomes "0.70". A message
    // without a number is written as -1.00, as the hardware search shows in the expected list.
    std::snprintf(text, sizeof text, "%.2f", progress ? progress->getFloatValue() : -1.0f);
    standAloneJournal().push_back(std::string("progress ") + text + " " + (message ? message->getCString() : ""));
}

namespace {

// Gives the largest absolute sample in the device's current output buffers, so silence is exactly
// 0. It reads two channels whatever the device's format, so the device must have at least two.
float peakOf(KTAudioNullDevice* device)
{
    float peak = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < device->getBufferSize(); ++i)
            peak = std::max(peak, std::fabs(device->getDeviceOutputBuffers()[c][i]));
    return peak;
}

TEST_F(StandAloneTest, AwakeRunsTheInstrumentsStepsInItsOrderAndOpensTheOnlyWindow)
{
    // The three defaults are set to values other than the expected ones first, so the checks after
    // awake prove that the start sets them: 16 must become 8 and 4, and false must become true.
    KTSlider::setDefaultFineTuningKeyFlags(16);
    KTSlider::setDefaultDefaultKeyFlags(16);
    KTTextView::setDefaultContextMenuEnabled(false);
    // The default is global and would outlast the test. The scope exit puts it back even when a
    // failed ASSERT leaves the function early.
    KTScopeExit menuOffAgain([] { KTTextView::setDefaultContextMenuEnabled(false); });
    application->awake();
    // The whole sequence is compared, so an added, missing or moved step fails. Progress lines
    // stand where they were reported: "initMIDI" is entered before its 0.70 is told, and the
    // caches and the appearance follow the end of the launch.
    const std::vector<std::string> expected = {
        "createPreferences",
        "initTimeManager",
        "registerAudioDevices",
        // The hardware search, told through the application's host delegate.
        "progress -1.00 Searching for CoreAudio Hardware",
        "setupUserActions",
        "runAudioDeviceSetupAssistantIfNeeded",
        "initMIDI",
        "progress 0.70 Setting up MIDI",
        "runAudioDevice",
        "progress 0.85 Setting up Audio Hardware",
        "progress 0.90 Setting up application",
        "registerAppearances",
        "installPreferenceControllers",
        "setupMainMenu",
        "registerRepresentationTypes",
        "registerInitalObervers",
        "setupDefaultMidiInQueue",
        "checkApplicationVersion",
        "setupOpenRecentMenu",
        "openInitialOnlineHelp",
        "launch end",
        "setupCaches",
        "setupAppearance",
    };
    EXPECT_EQ(steps(), expected) << "never the family's own steps the instrument leaves out";
    EXPECT_EQ(KTSlider::getDefaultFineTuningKeyFlags(), 8);
    EXPECT_EQ(KTSlider::getDefaultDefaultKeyFlags(), 4) << "Shift, not the family's Command";
    EXPECT_TRUE(KTTextView::isDefaultContextMenuEnabled()) << "the instrument's text views offer Cut, Copy and Paste";

    KTList* types = TZRepresentationTypes::si()->getRepresentationTypes();
    std::vector<int> numbers;
    for (int i = 0; i < types->getCount(); ++i)
        numbers.push_back(static_cast<KTNumber*>(types->getObjectAtIndex(i))->getIntValue());
    // Order counts as much as content: 1 to 23 rising, then 25 ahead of 24, then 26 and 27, which
    // makes 27 types.
    std::vector<int> expectedTypes;
    for (int t = 1; t <= 23; ++t)
        expectedTypes.push_back(t);
    expectedTypes.insert(expectedTypes.end(), {25, 24, 26, 27});
    EXPECT_EQ(numbers, expectedTypes);

    KTAudioProcessorPanel* panel = KTAudioProcessorPanel::getPanelForAudioProcessor(application->getInstrument());
    ASSERT_NE(panel, nullptr);
    EXPECT_NE(KTCast<OVProcessorController>(panel->getController()), nullptr);
    // An ASSERT, as the next line reads the window at index 0.
    ASSERT_EQ(application->getOpenWindows()->getCount(), 1);
    EXPECT_EQ(application->getOpenWindows()->getObjectAtIndex(0), panel->getWindow());
    EXPECT_EQ(textOf(panel->getWindow()->getTitle()), "ZephraInstrument");
    // Without hardware the null device plays, after its alert; MIDI opened.
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0].text, "No device available.");
}

TEST_F(StandAloneTest, ClosingThePanelWindowTerminatesAndClosingAnotherDoesNot)
{
    // Two windows are closed in turn, and the last journal entry tells after each whether the
    // application reacted.
    application->awake();
    KTRef<KTWindow> other = KTRef<KTWindow>::adopt(KTNewObject<KTWindow>());
    other->initWithStyleMask(7);
    other->orderFront();
    other->close();
    // A reaction to the close may still wait in the queue. Unless it is delivered here, the check
    // below could pass merely because nothing had arrived yet.
    KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    EXPECT_EQ(standAloneJournal().back(), "setupAppearance") << "another window's close changes nothing";
    KTAudioProcessorPanel::getPanelForAudioProcessor(application->getInstrument())->getWindow()->close();
    KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    EXPECT_EQ(standAloneJournal().back(), "terminate");
}

TEST_F(StandAloneTest, MidiFromASourceReachesTheInstrumentThroughTheChainOnTheDefaultDevice)
{
    application->awake();
    OVInstrument* played = application->getInstrument();
    KTMidiAudioEventMapper* mapper = application->getMapper();
    KTAudioNullDevice* device = nullDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(played->getVoices()->getCount(), 32);
    EXPECT_EQ(played->getOutputChannelFormat(), 2);
    EXPECT_EQ(played->getInputChannelFormat(), 0);
    EXPECT_EQ(mapper->getOutputChannelFormat(), 2);
    EXPECT_EQ(mapper->getInputChannelFormat(), 2);
    // The chain is linked from its end: the device pulls from the mapper, and the mapper pulls
    // from the instrument. Each previousProcessor names the source one step nearer the instrument.
    EXPECT_EQ(mapper->previousProcessor(), played);
    EXPECT_EQ(device->previousProcessor(), mapper);
    EXPECT_EQ(mapper->getMidiQueues()->getCount(), 1) << "every source: the one keyboard";
    ASSERT_TRUE(device->isRunning());
    EXPECT_TRUE(played->isRunning()) << "the device ran already, so the instrument runs with it";
    EXPECT_EQ(played->getSampleFramesPerCycle(), device->getBufferSize());

    // mapPhrase is told a key and a phrase but no instrument, so the fixture's own instrument is
    // first set to the one the application plays.
    instrument = KTRef<OVInstrument>::retain(played);
    played->getCurrentProgram()->setGainFloatValue(1.0f);
    mapPhrase(60, makePhrase(1.0));
    std::vector<float> peaks;
    // Five peaks are taken, one before the note and four after it, so the vector does not grow
    // while the device is being pinged.
    peaks.reserve(8);
    // Only the device's cycle runs inside the real-time scope. Measuring and storing the peak stay
    // outside, since they belong to the test and not to the audio path.
    auto ping = [&] {
        {
            KTRealTimeScope realTime;
            device->ping();
        }
        peaks.push_back(peakOf(device));
    };
    ping();
    // A note-on in the first MIDI channel for key 60, where the phrase was mapped, at full
    // velocity.
    send({0x90, 60, 127});
    for (int i = 0; i < 4; ++i)
        ping();
    // The mapper hands the note to the instrument for the buffer after the
    // one during which it arrived.
    EXPECT_EQ(peaks[0], 0.0f);
    // peaks[0] was taken before the note was sent, and peaks[1] is the buffer during which it
    // arrived; peaks[2] is the first that can carry sound.
    EXPECT_EQ(peaks[1], 0.0f);
    EXPECT_GT(peaks[2], 0.1f);

    // A second start builds no second connection.
    KTRef<KTMidiAudioEventMapper> connected = KTRef<KTMidiAudioEventMapper>::retain(mapper);
    // After this call the application holds another mapper, while the device keeps the one it was
    // connected to. The reference retained above keeps that first mapper alive for the
    // comparisons.
    application->runAudioDevice();
    EXPECT_EQ(device->previousProcessor(), connected.get());
    EXPECT_NE(application->getMapper(), connected.get());
    // The application no longer hands out this mapper, so the test takes it out of the chain
    // itself.
    connected->disconnect();
}

TEST_F(StandAloneTest, CloseInstrumentLetsTheInstrumentGoAndKeepsThePanel)
{
    application->awake();
    // The application lets go of the instrument in the action. This reference keeps it alive, so
    // its running state can be read and its panel found afterwards.
    KTRef<OVInstrument> closed = KTRef<OVInstrument>::retain(application->getInstrument());
    KTAudioProcessorPanel* panel = KTAudioProcessorPanel::getPanelForAudioProcessor(closed.get());
    application->handleAction(KTAction::createWithName(KTSTR("CloseInstrument")));
    EXPECT_EQ(application->getInstrument(), nullptr);
    EXPECT_FALSE(closed->isRunning());
    EXPECT_EQ(application->getMapper()->previousProcessor(), nullptr) << "the device pulls the mapper alone";
    EXPECT_TRUE(panel->getWindow()->isVisible());
    EXPECT_TRUE(application->validateActionName(KTSTR("CloseInstrument")));
    // With the instrument already gone the action must still be harmless, and it stays enabled.
    application->handleAction(KTAction::createWithName(KTSTR("CloseInstrument")));
    EXPECT_TRUE(application->validateActionName(KTSTR("CloseInstrument")));
    EXPECT_FALSE(application->validateActionName(KTSTR("NoSuchAction")));
    // The panel has outlived the application's hold on the instrument, so the test closes it,
    // using the retained instrument as the key.
    KTAudioProcessorPanel::closePanelForAudioProcessor(closed.get());
}

// The instrument's model asks the started program: how many tracks an
// arrangement may have, and whose undo manager an analysis edits with.
TEST_F(StandAloneTest, TheStartedInstrumentAnswersWhatItsModelAsks)
{
    application->awake();
    EXPECT_EQ(QVArrangement::getMaximumNumberOfMelodyTracks(), application->getMaximumNumberOfMelodyTracks());
    KTRef<QVSourceWave> wave = KTRef<QVSourceWave>::adopt(KTNewObject<QVSourceWave>());
    KTRef<QVArrangement> arrangement = KTRef<QVArrangement>::adopt(KTNewObject<QVArrangement>());
    // Needed for the comparison below to mean something: with no undo manager on either side, null
    // would equal null.
    arrangement->createUndoManager();
    application->setCurrentArrangement(arrangement.get());
    EXPECT_EQ(wave->getUndoManager(), arrangement->getUndoManager());
    // The wave has no undo manager of its own and follows the current arrangement, so clearing
    // that takes the answer away. It also leaves the application without the arrangement before
    // the test's reference ends.
    application->setCurrentArrangement(nullptr);
    EXPECT_EQ(wave->getUndoManager(), nullptr);
}

TEST_F(StandAloneTest, AChangeOfTheDefaultDeviceStopsAndDetachesBeforeAttachingAndRunning)
{
    application->awake();
    KTAudioNullDevice* device = nullDevice();
    OVInstrument* played = application->getInstrument();
    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    // The "Hardware" pane posts these around replacing the device.
    KTRef<KTObject> pane = KTRef<KTObject>::adopt(KTNewObject<KTObject>());
    // KTPostNow delivers before the call returns, so the device's state can be checked on the next
    // line without firing the queue. A plain object can stand for the pane, as the application
    // goes by the notification's name.
    center->postNotification(KTSTR("KTAudioDevicePrefCtrlWillChangeDefaultDevice"), pane.get(), nullptr, KTPostNow);
    EXPECT_FALSE(device->isRunning());
    EXPECT_EQ(device->previousProcessor(), nullptr);
    // The second notification undoes the first: the same mapper is attached again, then the device
    // runs. The instrument stays the same object throughout.
    center->postNotification(KTSTR("KTAudioDevicePrefCtrlDidChangeDefaultDevice"), pane.get(), nullptr, KTPostNow);
    EXPECT_EQ(device->previousProcessor(), application->getMapper());
    EXPECT_TRUE(device->isRunning());
    EXPECT_EQ(application->getInstrument(), played) << "the instrument is not made again";
}

} // namespace

// "Save As & Quit" in the audio alert saves the program through the save
// panel of the panel's "Save...": a cancelled panel, or a file that cannot be
// written (said in an alert of its own), quits nothing and asks again, where
// Escape reloads the driver; a written file quits. The saved file holds the
// program as the instrument plays it.
TEST_F(StandAloneTest, SaveAsAndQuitInTheAudioAlertQuitsOnlyOnceTheProgramIsWritten)
{
    // mkdtemp writes the chosen name over the six X's, so the pattern must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/zephra-save-as-quit-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    // A folder under the program's file name makes the write fail whatever the user's rights are.
    std::filesystem::create_directory(folder + "/Taken.zphd");
    // Queued dialog answers are shared by the process and would reach the next test. The removal
    // takes an error code, so it does not throw while the scope is being left.
    KTScopeExit removeFolder([&] {
        Platform::HeadlessFileDialogs::shared().reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
    application->awake();
    OVProgram* program = application->getInstrument()->getCurrentProgram();
    ASSERT_NE(program, nullptr);
    // The edited title has to survive the attempts that quit nothing and be in the program when it
    // is written.
    program->setTitle(KTSTR("Edited"));
    const std::string audioAlert = "Audio / Processing audio caused a fatal error. The JACK server did not answer within 2 seconds.";
    // The answers are used up one per alert, in order. In the folder case the first chooses "Save
    // As & Quit", the second acknowledges the failed write and the third dismisses the repeated
    // question, so three answers meet three alerts.
    const struct {
        const char* name;
        std::string chosen;
        std::vector<int> answers;
        std::vector<std::string> shown;
        bool quits;
    } cases[] = {
        {"cancelled", "", {Platform::AlertOtherButton, Platform::AlertDismissed}, {audioAlert, audioAlert}, false},
        {"a folder in the way", folder + "/Taken.zphd",
            {Platform::AlertOtherButton, Platform::AlertDefaultButton, Platform::AlertDismissed},
            {audioAlert, "The program could not be saved as '" + folder + "/Taken.zphd'. / The file is a folder.", audioAlert}, false},
        // The test's quit ends nothing, as a quit refused at its own question:
        // the program goes on, stopped, and the question is put again.
        {"written", folder + "/Saved.zphd", {Platform::AlertOtherButton, Platform::AlertDismissed}, {audioAlert, audioAlert}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The journal and the alerts are emptied for each case, because the alerts are compared as
        // a whole list and a "terminate" left from before would count as this case's.
        standAloneJournal().clear();
        eventLoop->headless()->clearShownAlerts();
        // An empty path stands for a cancelled save panel. One panel answer is queued per case, as
        // the save is chosen once in each.
        if (c.chosen.empty())
            Platform::HeadlessFileDialogs::shared().queueCancel();
        else
            Platform::HeadlessFileDialogs::shared().queueSaveAnswer(c.chosen);
        for (int answer : c.answers)
            eventLoop->headless()->queueAlertAnswer(answer);
        KTNotification* stall = static_cast<KTNotification*>(KTNewObject<KTNotification>()->autorelease());
        stall->setName(KTSTR("KTAudioDeviceProcessingExceptionNotification"));
        // The list runs object first, then its key, and the closing nullptr ends it.
        stall->setUserInfo(KTDictionary::createWithObjectsAndKeys(KTSTR("The JACK server did not answer within 2 seconds."), KTSTR("exception"), nullptr));
        // The handler is called directly and returns once the last question is answered, so the
        // list of alerts is complete on the next line.
        application->handleNotification(stall);
        std::vector<std::string> shown;
        for (const Platform::AlertRequest& alert : alerts())
            shown.push_back(alert.title + " / " + alert.text);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(std::find(standAloneJournal().begin(), standAloneJournal().end(), "terminate") != standAloneJournal().end(), c.quits);
        // Compared as a pointer: reloading the driver must not swap the edited program for a new
        // one.
        EXPECT_EQ(application->getInstrument()->getCurrentProgram(), program);
        EXPECT_TRUE(nullDevice() && nullDevice()->isRunning()) << "the device plays again after a reload";
    }
    // Read as raw bytes: binary mode and stream-buffer iterators keep white space as it is, and
    // the length given below carries zero bytes through the comparison.
    std::ifstream saved(folder + "/Saved.zphd", std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    KTData* state = application->getInstrument()->getParameterState();
    EXPECT_EQ(written, std::string(static_cast<const char*>(state->getBytes()), size_t(state->getLength())));
}

// A JACK server's stall the program hears of only once the server has
// answered again (its own main thread starved on a loaded machine) is told
// as what happened, without the fatal error's choice: the device plays on.
// The same sentence of a failure that is no stall is the fatal error.
TEST_F(StandAloneTest, AServerThatAnsweredAgainIsToldAsLateNotAsAFatalError)
{
    application->awake();
    // The milder wording is for a server that is answering now, so the test needs this to hold
    // before the first case.
    ASSERT_FALSE(Platform::isJackServerStalled());
    const char* sentence = "The JACK server did not answer within 2 seconds.";
    const struct {
        const char* name;
        bool isStall;
        std::string shown;
    } cases[] = {
        {"a stall that is over", true,
            std::string("Audio / ") + sentence + " It has answered again since: the sound may have stopped for a moment, and it plays on."},
        {"a failure that is no stall", false, std::string("Audio / Processing audio caused a fatal error. ") + sentence},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        eventLoop->headless()->clearShownAlerts();
        eventLoop->headless()->queueAlertAnswer(Platform::AlertDefaultButton);
        // Checked at the start of each case too, so that the same check at the end speaks for this
        // case and not for a device that had stopped before.
        ASSERT_TRUE(nullDevice() && nullDevice()->isRunning());
        KTNotification* stall = static_cast<KTNotification*>(KTNewObject<KTNotification>()->autorelease());
        stall->setName(KTSTR("KTAudioDeviceProcessingExceptionNotification"));
        KTString* reason = KTString::createWithCString(sentence);
        // The two notifications carry the same sentence and differ in the "serverStall" entry
        // alone, so that entry decides which alert is shown.
        stall->setUserInfo(c.isStall ? KTDictionary::createWithObjectsAndKeys(reason, KTSTR("exception"), KTNumber::createWithBoolValue(true),
                                           KTSTR("serverStall"), nullptr)
                                     : KTDictionary::createWithObjectsAndKeys(reason, KTSTR("exception"), nullptr));
        application->handleNotification(stall);
        ASSERT_EQ(alerts().size(), 1u);
        EXPECT_EQ(alerts()[0].title + " / " + alerts()[0].text, c.shown);
        // An empty label means the button is not offered, so it must be empty exactly when the
        // failure was a stall.
        EXPECT_EQ(alerts()[0].otherButton.empty(), c.isStall) << "a late answer offers no \"Save As & Quit\"";
        EXPECT_TRUE(nullDevice() && nullDevice()->isRunning());
    }
}

namespace {
// Kept outside the test because the exit handler is a lambda without captures and can reach only
// such a variable.
int gRunLoopFailureExits = 0;
}

// The run-loop panel's "Save & Quit", which Escape answers too, saves the
// program through the panel's "Save...": a cancelled panel leaves the
// program running with its edit; a written file ends the run as a failed one.
TEST_F(StandAloneTest, SaveAndQuitAfterARunLoopExceptionSavesTheProgramOrQuitsNothing)
{
    char pattern[] = "/tmp/zephra-run-loop-save-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    // The count outlives the test, so a repeated run in the same process would start from the last
    // result.
    gRunLoopFailureExits = 0;
    // With exit disabled, a quit reaches the handler and comes back, so the test can count it and
    // then read the file it left.
    KTDisableExit();
    KTRegisterExitHandler([] { ++gRunLoopFailureExits; });
    // Takes the handler away before exit works again, so a later quit does not add to this test's
    // count.
    KTScopeExit restore([&] {
        KTRegisterExitHandler(nullptr);
        KTReenableExit();
        Platform::HeadlessFileDialogs::shared().reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
    application->awake();
    OVProgram* program = application->getInstrument()->getCurrentProgram();
    ASSERT_NE(program, nullptr);
    program->setTitle(KTSTR("Edited"));
    // Hands the exception to the application's run-loop handler without throwing it, and with no
    // reason or user info, which the handler has to accept.
    auto fail = [&] {
        application->handleRunLoopException(KTException::createWithNameReasonUserInfo(KTSTR("KTRangeException"), nullptr, nullptr));
    };
    // Escape and the close box answer "Ignore": no save panel, nothing quits.
    eventLoop->headless()->queueAlertAnswer(Platform::AlertDismissed);
    // No save panel should open here. The answer is queued all the same, so that a panel opened by
    // mistake would write the file and be found out below.
    Platform::HeadlessFileDialogs::shared().queueSaveAnswer(folder + "/Dismissed.zphd");
    fail();
    EXPECT_EQ(gRunLoopFailureExits, 0) << "a dismissed alert quits nothing";
    EXPECT_FALSE(std::filesystem::exists(folder + "/Dismissed.zphd"));
    EXPECT_EQ(application->getInstrument()->getCurrentProgram(), program);
    // The unused answer has to go; otherwise the next save panel would take that path instead of
    // the cancel queued below.
    Platform::HeadlessFileDialogs::shared().reset();
    eventLoop->headless()->queueAlertAnswer(1);
    Platform::HeadlessFileDialogs::shared().queueCancel();
    fail();
    EXPECT_EQ(gRunLoopFailureExits, 0) << "a cancelled save quits nothing";
    EXPECT_EQ(application->getInstrument()->getCurrentProgram(), program);
    eventLoop->headless()->queueAlertAnswer(1);
    Platform::HeadlessFileDialogs::shared().queueSaveAnswer(folder + "/Saved.zphd");
    fail();
    // Exactly one exit over all three failures: neither the dismissed alert nor the cancelled save
    // may have added one.
    EXPECT_EQ(gRunLoopFailureExits, 1);
    std::ifstream saved(folder + "/Saved.zphd", std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    KTData* state = application->getInstrument()->getParameterState();
    EXPECT_EQ(written, std::string(static_cast<const char*>(state->getBytes()), size_t(state->getLength())));
}

TEST_F(StandAloneTest, AProgramFileThatIsMissingOrNoProgramLeavesTheEmptyProgramAndNamesTheFile)
{
    application->awake();
    // Kept as a pointer to show below that a failed load leaves this very object in place.
    OVProgram* empty = application->getInstrument()->getCurrentProgram();
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the file is loaded.
    std::ofstream(path("notes.zphd")) << "not an archive";
    // A pipe exists but has no writer here; a plain blocking open for reading would hang the test.
    ASSERT_EQ(mkfifo(path("pipe.zphd").c_str(), 0644), 0);
    struct Case {
        std::string file;
        std::string line;
    };
    // Three failures with three sentences: nothing at the path, a readable file with the wrong
    // content, and something that exists but cannot be read as a file.
    const Case cases[] = {
        {path("missing.zphd"), "The program file " + path("missing.zphd") + " does not exist: the program stays empty."},
        {path("notes.zphd"), "The file " + path("notes.zphd") + " is no Zephra program: the program stays empty."},
        // Opened without waiting for a writer, and never read.
        {path("pipe.zphd"), "The program file " + path("pipe.zphd") + " cannot be read: the program stays empty."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // A new capture for each file, so a line logged for the one before cannot satisfy this
        // check.
        LogCapture log;
        EXPECT_FALSE(application->loadProgramFile(posixFilePath(c.file)));
        EXPECT_TRUE(log.contains(c.line)) << (log.lines().empty() ? "(no line)" : log.lines().back());
        // The same program with no key mappings: a failed load neither replaces it nor leaves part
        // of a file in it.
        EXPECT_EQ(application->getInstrument()->getCurrentProgram(), empty);
        EXPECT_EQ(empty->getKeyMappings()->getCount(), 0);
    }
}

namespace {

// Searches the texts, not the titles, and gives the first match. Without one it returns a note
// naming what was sought, so a failed comparison prints the reason instead of an empty string.
std::string firstAlertWith(const std::vector<Platform::AlertRequest>& shown, const std::string& part)
{
    for (const Platform::AlertRequest& alert : shown)
        if (alert.text.find(part) != std::string::npos)
            return alert.text;
    return "(no alert with \"" + part + "\")";
}

} // namespace

// The window says what the command line says: a program file that cannot be
// played, and a registered bank that cannot be opened, each get an alert with
// the very sentence the zephra program prints without a window.
TEST_F(StandAloneTest, AProgramOrRegisteredBankThatCannotBeUsedGetsTheCommandLinesSentenceInAnAlert)
{
    std::ofstream(path("Broken.zephra")) << "a list of phrases, not a sound bank";
    KTList* registered = KTList::createWithObjects(nullptr);
    KTDictionary* entry = KTDictionary::create();
    entry->setObjectForKey(KTStringForSystemText(path("Broken.zephra")), KTSTR("path"));
    registered->addObject(entry);
    // The registry has to be in the preferences before awake, which opens the banks registered
    // there and shows the alert checked below.
    preferences()->setObjectForKey(registered, KTSTR("registeredSoundbanks"));
    application->awake();
    // A second driver, apart from the application's window, supplies the sentences the alerts are
    // compared with, so no wording is written out here.
    KTRef<OVInstrumentDriver> driver = KTRef<OVInstrumentDriver>::adopt(KTNewObject<OVInstrumentDriver>());
    std::filesystem::create_directories(path("banks"));
    // The driver is given a folder of banks, so the broken bank is copied into one of its own.
    std::filesystem::copy_file(path("Broken.zephra"), path("banks/Broken.zephra"));
    driver->registerDemoSoundbanks(posixFilePath(path("banks")));
    ASSERT_EQ(driver->getSoundbankProblems()->getCount(), 1);
    std::string told = KTSystemTextForString(static_cast<KTString*>(driver->getSoundbankProblems()->getObjectAtIndex(0)));
    const std::string banks = "/banks/";
    // The two sentences differ in the path alone. Taking out the folder turns
    // ".../banks/Broken.zephra" into ".../Broken.zephra", the path the application was given. If
    // the driver's sentence did not name the folder, replace would throw.
    told.replace(told.find(banks), banks.size(), "/");
    EXPECT_EQ(firstAlertWith(alerts(), "Broken.zephra"), told);

    std::ofstream(path("notes.zphd")) << "not an archive";
    // Opening the stream is enough to create a file of zero bytes, a case apart from one with the
    // wrong content.
    std::ofstream(path("empty.zphd"));
    for (const std::string& file : {path("missing.zphd"), path("notes.zphd"), path("empty.zphd")}) {
        SCOPED_TRACE(file);
        // Alerts from the start and from the file before are dropped, so the count of one below
        // belongs to this load.
        eventLoop->headless()->clearShownAlerts();
        EXPECT_FALSE(application->loadProgramFile(posixFilePath(file)));
        // Declared anew for each file, so a message from the previous load cannot pass for this
        // one's.
        KTString* error = nullptr;
        EXPECT_FALSE(driver->loadProgramFile(posixFilePath(file), &error));
        ASSERT_NE(error, nullptr);
        ASSERT_EQ(alerts().size(), 1u);
        EXPECT_EQ(alerts()[0].text, KTSystemTextForString(error));
    }
}

// ZEPHRA_RESOURCES names the folder of the sound banks for the window as for
// the command line: its banks play for the run, over the registry's of the
// same identifier, and one that cannot be opened gets its alert; the
// registry the user made stays as it was.
TEST_F(StandAloneTest, TheBanksOfTheFolderZephraResourcesNamesPlayInTheWindow)
{
    // The accented letter and the space take the path through the conversions between system text
    // and the program's strings.
    const std::string resources = path("Zéphyr resources");
    std::filesystem::create_directories(resources + "/Soundbanks");
    // The copy has the same identifier as the shipped bank, so its path is what tells below which
    // of the two was registered.
    const std::string copy = resources + "/Soundbanks/ZephraDemo.zephra";
    std::filesystem::copy_file(std::string(ZEPHRA_RESOURCES_DIR) + "/Soundbanks/ZephraDemo.zephra", copy);
    std::ofstream(resources + "/Soundbanks/Broken.zephra") << "a list of phrases, not a sound bank";
    // Set before awake, which looks for the folder. The variable belongs to the whole process, so
    // the scope exit removes it for later tests.
    ASSERT_EQ(setenv("ZEPHRA_RESOURCES", resources.c_str(), 1), 0);
    KTScopeExit unset([] { unsetenv("ZEPHRA_RESOURCES"); });
    application->awake();
    KTFileArchive* demo = QVSourceWavePool::si()->getFileArchiveRegisteredUnderIdentifier(KTSTR("org.zephra.demo"));
    ASSERT_NE(demo, nullptr);
    ASSERT_NE(demo->getSourceFilePath(), nullptr);
    EXPECT_EQ(KTSystemTextForString(demo->getSourceFilePath()->getPosixPath()), copy);
    // rfind from position 0 can match at the start alone, so this asks whether the alert begins
    // with the sentence. The reason that follows is left open.
    EXPECT_NE(firstAlertWith(alerts(), "Broken.zephra").rfind("The sound bank " + resources + "/Soundbanks/Broken.zephra cannot be opened", 0),
        std::string::npos)
        << firstAlertWith(alerts(), "Broken.zephra");
    // The list may be absent if nothing was stored; the loop's condition then ends it at once,
    // which is a pass.
    KTList* stored = KTCast<KTList>(preferences()->getObjectForKey(KTSTR("registeredSoundbanks")));
    for (int i = 0; stored && i < stored->getCount(); ++i) {
        auto* entry = KTCast<KTDictionary>(stored->getObjectAtIndex(i));
        // An entry without a readable path counts as an empty string, which differs from the
        // copy's path, so the check looks for that path alone.
        KTString* storedPath = entry ? KTCast<KTString>(entry->getObjectForKey(KTSTR("path"))) : nullptr;
        EXPECT_NE(storedPath ? KTSystemTextForString(storedPath) : "", copy) << "the run's banks are not stored";
    }
}
