// The family application's reactions to notifications and to failures: the
// table of names, the end of playback, the tempo rule of fresh recordings,
// the stored window visibility, the buffer-underrun and audio-exception
// alerts, the run-loop and fatal-error panels, low memory, the work after
// events and the document questions.
#include "MelodyViews/HrmvViewTestSupport.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/UserInterface/ImportExport/QVExportPanel.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTAudio/Midi/KTMidiComponent.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Runtime/KTScopeExit.h"
#include "KTFoundation/Runtime/KTMemory.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Events/KTTimer.h"
#include "KTUserInterface/Preferences/KTPreferencesPanel.h"
#include "Common/UserInterface/Panels/QVOnlineHelp.h"
#include "KTUserInterface/Windows/KTWindow.h"
#include "Platform/Events/PlatformFileDialogs.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using hrmvtest::HrmvViewTest;

// The notification is autoreleased, so callers use it within the current pool and do not release
// it. A null info suits notifications that carry no details.
KTNotification* failureNotification(const char* name, KTDictionary* info = nullptr)
{
    KTNotification* notification = static_cast<KTNotification*>(KTNewObject<KTNotification>()->autorelease());
    notification->setName(KTString::createWithCString(name));
    notification->setUserInfo(info);
    return notification;
}

// Orderly exits and fatal exits are counted apart, by the two handlers that SetUp installs, so a
// test can tell which way the program would have ended. The handlers are lambdas without captures,
// which is why the counters live outside the fixture.
int gFailureExits = 0;
int gFatalExits = 0;

// Counts the notifications of one name.
class FailureNotificationCounter : public KTObject {
public:
    int count = 0;
    void handleNotification(KTNotification*) override { ++count; }
};

// A device whose driver loads but which never runs.
class StuckNullDevice : public KTAudioNullDevice {
public:
    // Does nothing, so a driver reload that ends by starting the device still finds it stopped.
    void run() override {}
};

// Puts the process-wide pieces under the test's control: the preferences file, the default audio
// device and both ways of exiting. All of them outlive a single test, so whatever SetUp or a test
// body changes there has to be undone in TearDown.
class FamilyFailuresTest : public HrmvViewTest {
protected:
    void SetUp() override
    {
        // mkdtemp writes the unique name into its argument, so the pattern has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/family-failures-XXXXXX";
        folder = mkdtemp(pattern);
        // Set before the base class sets up, so that any preference touched there already goes to
        // the temporary folder.
        KTPreferences::setDefaultFilePath(KTFilePathForSystemPath((folder + "/preferences.plist").c_str()));
        HrmvViewTest::SetUp();
        application->initTimeManager();
        // Mode 0 is the starting point for the tests; the tempo rule's case of a host's client
        // sets 2 and returns to 0.
        KTAudioTimeManager::getTimeManager()->setClientMode(0);
        // The fixture holds its own reference until TearDown, so a test can make another device
        // the default and put this one back afterwards.
        device = KTNewObject<KTAudioNullDevice>();
        KTAudioDevice::setDefaultDevice(device);
        application->setCurrentHrmvViewController(controller);
        // The counters are globals and would otherwise carry the exits of an earlier test in the
        // same process.
        gFailureExits = gFatalExits = 0;
        // With exiting disabled and a handler registered, a quit raises a counter and the test
        // process goes on. The fatal path does not pass through that handler, so it gets a
        // function of its own.
        KTDisableExit();
        KTRegisterExitHandler([] { ++gFailureExits; });
        QVHarmovaApplication::setFatalExitFunction([] { ++gFatalExits; });
        // Drops alerts raised during the setup, so that tests count only their own.
        headless()->clearShownAlerts();
    }
    void TearDown() override
    {
        QVHarmovaApplication::setFatalExitFunction(nullptr);
        KTRegisterExitHandler(nullptr);
        KTReenableExit();
        // Handling a fatal error leaves the timers disabled; without this line the tests that
        // follow would run without them.
        KTTimer::_setTimersDisabled(false);
        // The exporting flag and the time map belong to shared objects, and the test of a stop
        // while exporting leaves both set.
        QVExportPanel::exportPanel()->setExporting(false);
        KTAudioTimeManager::getTimeManager()->setTimeMap(nullptr);
        application->setCurrentHrmvViewController(nullptr);
        HrmvViewTest::TearDown();
        // The device layer is reset first, and only then does the fixture give up its own
        // reference to the device.
        KTAudioDevice::_resetDevices();
        device->release();
        // The next test uses another folder, so the preferences loaded from this one are dropped
        // before the folder is deleted.
        KTPreferences::_resetDefaultPreferences();
        Platform::HeadlessFileDialogs::shared().reset();
        std::filesystem::remove_all(folder);
    }

    // Hands the notification straight to the application, without the notification center, so no
    // other observer reacts and the reaction is complete on return. Tests that need to know
    // whether a name was taken call handleFamilyNotification() instead.
    void notify(const char* name, KTDictionary* info = nullptr)
    {
        KTNotification* notification = failureNotification(name, info);
        application->handleNotification(notification);
    }
    // Reading also clears: a second call answers only the alerts shown since the first. A test
    // that wants to look at the buttons must use getShownAlerts() before calling this.
    std::vector<std::string> alertTexts()
    {
        std::vector<std::string> texts;
        for (const auto& alert : headless()->getShownAlerts())
            texts.push_back(alert.title + " / " + alert.text);
        headless()->clearShownAlerts();
        return texts;
    }
    // Fetches the default preferences anew on each call, because a test may reset them in between
    // and a kept pointer would then be stale.
    KTObject* preference(const char* key) { return KTPreferences::getDefaultPreferences()->getObjectForKey(KTString::createWithCString(key)); }

    std::string folder;
    KTAudioNullDevice* device = nullptr;
};

// Calls handleFamilyNotification() directly because its result is the subject: true means the name
// ends here, false that it goes on to the framework. None of the notifications carries user info,
// so each reaction also has to cope with a null dictionary.
TEST_F(FamilyFailuresTest, EachObservedNameHasItsReactionAndOthersGoOn)
{
    // The two ignored names are taken (not passed on); unknown names are not.
    struct Case {
        const char* name;
        bool taken;
    };
    const Case cases[] = {
        {"ArrangementClickStateDidChangeNotification", true},
        {"ArrangementPlayTempoDidChangeNotification", true},
        {"QVChangesMadeByRemoteControlNotification", true},
        {"ArrangementTimeScaleDidChangeNotification", true},
        {"ArrangementTimeScaleDidTempChangeNotification", true},
        {"KTMidiPortDefaultConfigurationChangedNotification", true},
        {"KTBridgeAudioDeviceNeedTrackNamesNotification", true},
        {"SomethingElseNotification", false},
    };
    for (const Case& c : cases) {
        KTNotification* notification = failureNotification(c.name);
        EXPECT_EQ(application->handleFamilyNotification(notification), c.taken) << c.name;
    }
    EXPECT_TRUE(alertTexts().empty());
}

// The time map runs from beat 0 at song time 0 to beat 4 at song time 1, so there is material for
// a tempo change; the exporting flag is what holds it back. The test checks both the tempo and the
// undo steps, since a change would show in either.
TEST_F(FamilyFailuresTest, AStopWhileExportingChangesNoTempoMap)
{
    QVBarTimeDefinition* first = arrangement->getTimeTrack()->getFirstTimeDefinition();
    const double tempo = first->getTempo();
    KTAudioTimeStamp* stamp = KTAudioTimeStamp::createWithSongTime(0);
    stamp->setBeat(0);
    KTAudioTimeStamp* later = KTAudioTimeStamp::createWithSongTime(1);
    later->setBeat(4);
    // The trailing nullptr ends the variable argument list; without it the call would read past
    // the two stamps.
    KTAudioTimeManager::getTimeManager()->setTimeMap(KTList::createWithObjects(stamp, later, nullptr));
    QVExportPanel::exportPanel()->setExporting(true);
    KTNotification* stop = failureNotification("KTAudioTimeManagerDidStopPlayingNotification");
    EXPECT_FALSE(application->handleFamilyNotification(stop)) << "passed on to the framework";
    // The first time definition is fetched again, as a tempo change might have put a different
    // object in its place.
    EXPECT_DOUBLE_EQ(arrangement->getTimeTrack()->getFirstTimeDefinition()->getTempo(), tempo);
    EXPECT_TRUE(undoSteps().empty());
}

// The cycle mode starts at 1 so that its restoring can be seen: 1 before, 0 while tapping, 1 again
// after the stop. With the mode at 0 from the beginning, a missing restore would go unnoticed.
TEST_F(FamilyFailuresTest, ZeroTapsStillEndTappingRestoreTheCycleAndAnnounce)
{
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    manager->setCycleMode(1);
    application->setMIDITempoTappingEnabled(true);
    // The qualified name calls the application class's own version without virtual dispatch, so an
    // override in the test's application class cannot step in.
    application->QVHarmovaApplication::audioTimeManagerWillStartPlaying(manager);
    ASSERT_NE(application->getTapList(), nullptr);
    EXPECT_EQ(manager->getCycleMode(), 0) << "tapping switches the cycle off";
    // The counter is made with a plain new and _initNewObject(), and the KTRef adopts that first
    // reference, so no release is needed here.
    KTRef<FailureNotificationCounter> counter = KTRef<FailureNotificationCounter>::adopt(
        static_cast<FailureNotificationCounter*>((new FailureNotificationCounter)->_initNewObject()));
    // Registered only now, so that announcements made while tapping was being switched on do not
    // count; exactly one has to come from the stop.
    KTNotificationCenter::getDefaultCenter()->registerObserver(counter.get(), KTSTR("QVRecordingExternalTempoEnabledChangedNotification"), nullptr);
    notify("KTAudioTimeManagerDidStopPlayingNotification");
    // Taken off the center before the counter goes out of scope, so the center is not left with an
    // observer that no longer exists.
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(counter.get(), nullptr, nullptr);
    EXPECT_EQ(application->getTapList(), nullptr);
    EXPECT_FALSE(application->isMIDITempoTappingEnabled());
    EXPECT_EQ(manager->getCycleMode(), 1);
    EXPECT_EQ(counter->count, 1);
    EXPECT_TRUE(undoSteps().empty()) << "no taps, no tempo change";
    // The time manager is shared between tests, so the cycle mode goes back to off.
    manager->setCycleMode(0);
}

// None of the four windows was opened, so each key must hold a stored false. The null check tells
// that apart from a key that was never written.
TEST_F(FamilyFailuresTest, TerminationStoresTheVisibilityOfTheAuxiliaryWindows)
{
    notify("KTApplicationWillTerminateNotification");
    for (const char* key : {"QVTransportIsVisible", "QVGlobalEffectsIsVisible", "QVSystemLoadPanelIsVisible", "QVFileBrowserShouldBeVisible"}) {
        auto* number = KTCast<KTNumber>(preference(key));
        ASSERT_NE(number, nullptr) << key;
        EXPECT_FALSE(number->getBoolValue()) << key;
    }
}

TEST_F(FamilyFailuresTest, TerminationStoresWhetherTheSharedHelpShowsWhateverATutorialWindowShows)
{
    // The shared help made here goes with this test's event loop.
    struct SharedHelpReset {
        // Being a destructor, this runs even when an ASSERT leaves the test early.
        ~SharedHelpReset() { QVOnlineHelp::_resetOnlineHelp(); }
    } resetSharedHelp;
    // Two help objects are needed: this private one plays a tutorial's window, the other is the
    // shared help. With both showing, true is stored; with only the tutorial left, false. An
    // answer based on any open help window would fail the second half.
    KTRef<QVOnlineHelp> tutorial = KTRef<QVOnlineHelp>::adopt(KTNewObject<QVOnlineHelp>());
    tutorial->orderWindowFront();
    QVOnlineHelp* help = QVOnlineHelp::getOnlineHelp();
    help->orderWindowFront();
    notify("KTApplicationWillTerminateNotification");
    auto* shown = KTCast<KTNumber>(preference("QVShowInitialOnlineHelp"));
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->getBoolValue());

    help->getWindow()->close();
    notify("KTApplicationWillTerminateNotification");
    shown = KTCast<KTNumber>(preference("QVShowInitialOnlineHelp"));
    ASSERT_NE(shown, nullptr);
    EXPECT_FALSE(shown->getBoolValue()) << "the tutorial's window still shows, the help does not";
    tutorial->close();
}

// Tests re-entrance. The first notification is still waiting in its alert when the queued step
// sends ten more, and none of those may open or postpone another alert. Answer 1 then chooses the
// button that opens the preferences window.
TEST_F(FamilyFailuresTest, TenUnderrunsDuringOneAlertGiveOneAlertAndPreferencesOpensHardware)
{
    // Starts without a shared panel, so a window opened by an earlier test cannot pass for the one
    // expected here.
    KTPreferencesPanel::_resetDefaultPreferencesController();
    headless()->queueAlertAnswer(1, [&] {
        for (int i = 0; i < 10; ++i)
            notify("KTAudioDeviceBufferUnderrunNotification");
    });
    notify("KTAudioDeviceBufferUnderrunNotification");
    // Compared letter for letter, so a change to the application's wording has to be made here as
    // well.
    const std::vector<std::string> expected = {
        "Audio Device / A buffer underun occured. Please increase the buffer size to avoid underruns."};
    EXPECT_EQ(alertTexts(), expected);
    KTPreferencesPanel* panel = KTPreferencesPanel::getDefaultPreferencesController();
    ASSERT_NE(panel->getWindow(), nullptr);
    EXPECT_TRUE(panel->getWindow()->isVisible());
    panel->getWindow()->close();
    // The next underrun alerts again.
    notify("KTAudioDeviceBufferUnderrunNotification");
    EXPECT_EQ(alertTexts().size(), 1u);
    KTPreferencesPanel::_resetDefaultPreferencesController();
}

// The exception travels in the user info under "exception", and its reason ends the alert's text:
// here "boom". Without user info the text stops after the blank, as the test with the stuck device
// expects.
TEST_F(FamilyFailuresTest, AnAudioExceptionStopsTheDeviceAndReloadsItsDriver)
{
    device->loadDriver();
    device->run();
    ASSERT_TRUE(device->isRunning());
    KTDictionary* info = KTDictionary::create();
    info->setObjectForKey(KTException::createWithNameReasonUserInfo(KTSTR("KTAudioException"), KTSTR("boom"), nullptr), KTSTR("exception"));
    // The step runs while the alert is up, the only moment at which the stop can be seen; once the
    // alert is answered with 0 the device is running again.
    headless()->queueAlertAnswer(0, [&] { EXPECT_FALSE(device->isRunning()) << "stopped before the question"; });
    notify("KTAudioDeviceProcessingExceptionNotification", info);
    const std::vector<std::string> expected = {"Audio / Processing audio caused a fatal error. boom"};
    EXPECT_EQ(alertTexts(), expected);
    EXPECT_TRUE(device->isRunning()) << "reloaded and running again";
    device->stop();
}

// "Save As & Quit" sits where neither Escape nor the close box can choose
// it: dismissed, the alert reloads the driver and ends nothing.
TEST_F(FamilyFailuresTest, DismissingTheAudioAlertReloadsTheDriverAndEndsNothing)
{
    device->loadDriver();
    device->run();
    headless()->queueAlertAnswer(Platform::AlertDismissed, [&] { EXPECT_FALSE(device->isRunning()); });
    notify("KTAudioDeviceProcessingExceptionNotification");
    ASSERT_EQ(headless()->getShownAlerts().size(), 1u);
    // Kept as a copy, so the checks below do not depend on the list of shown alerts staying
    // unchanged.
    const Platform::AlertRequest alert = headless()->getShownAlerts()[0];
    EXPECT_EQ(alert.defaultButton, "Reload device driver");
    EXPECT_EQ(alert.cancelButton, "");
    EXPECT_EQ(alert.otherButton, "Save As & Quit");
    EXPECT_TRUE(device->isRunning()) << "reloaded and running again";
    EXPECT_FALSE(application->isTerminating());
    EXPECT_EQ(gFailureExits, 0);
    device->stop();
}

TEST_F(FamilyFailuresTest, AReloadThatLeavesTheDeviceStoppedSaysSo)
{
    KTRef<StuckNullDevice> stuck = KTRef<StuckNullDevice>::adopt(static_cast<StuckNullDevice*>((new StuckNullDevice)->_initNewObject()));
    KTAudioDevice::setDefaultDevice(stuck.get());
    // No answer is queued and no exception is passed, so the first text ends in a blank. The
    // second alert appears because the device is still not running after the reload.
    notify("KTAudioDeviceProcessingExceptionNotification");
    const std::vector<std::string> expected = {"Audio / Processing audio caused a fatal error. ", "Audio / Cannot reload audio device driver."};
    EXPECT_EQ(alertTexts(), expected);
    // The fixture's device becomes the default again before the local one goes out of scope.
    KTAudioDevice::setDefaultDevice(device);
}

TEST_F(FamilyFailuresTest, TheRunLoopPanelNamesTheExceptionAndIgnoreOrEscapeGoesOn)
{
    // Answers count the buttons: 0 is the default button "Ignore", 1 the cancel button "Save &
    // Quit" and 2 the other button "Quit". AlertDismissed stands apart from all three.
    headless()->queueAlertAnswer(0);
    // The exception has a name but a null reason, so the text must end after "reason: " and not
    // fail.
    application->handleRunLoopException(KTException::createWithNameReasonUserInfo(KTSTR("KTRangeException"), nullptr, nullptr));
    ASSERT_EQ(headless()->getShownAlerts().size(), 1u);
    const Platform::AlertRequest alert = headless()->getShownAlerts()[0];
    EXPECT_EQ(alert.title, "Internal Error");
    EXPECT_EQ(alert.text, "Runloop exception KTRangeException, reason: ");
    EXPECT_EQ(alert.defaultButton, "Ignore");
    EXPECT_EQ(alert.cancelButton, "Save & Quit");
    EXPECT_EQ(alert.otherButton, "Quit");
    EXPECT_EQ(gFailureExits, 0);
    // Escape and the close box ignore it too: they used to answer the second
    // button, "Save & Quit".
    document->setHasChangesOutsideUndo(true);
    headless()->queueAlertAnswer(Platform::AlertDismissed);
    // A file name is waiting, so if the dismissed alert did save, Dismissed.hva would appear. Its
    // absence is therefore proof that no save was run.
    Platform::HeadlessFileDialogs::shared().queueSaveAnswer(folder + "/Dismissed.hva");
    application->handleRunLoopException(KTException::createWithNameReasonUserInfo(KTSTR("X"), KTSTR("why"), nullptr));
    EXPECT_EQ(gFailureExits, 0);
    EXPECT_FALSE(std::filesystem::exists(folder + "/Dismissed.hva"));
    EXPECT_TRUE(document->hasChanges());
    // Removes the save answer that nobody used, so it cannot answer a later dialog.
    Platform::HeadlessFileDialogs::shared().reset();
    headless()->queueAlertAnswer(2);
    application->handleRunLoopException(KTException::createWithNameReasonUserInfo(KTSTR("X"), KTSTR("why"), nullptr));
    EXPECT_EQ(gFailureExits, 1) << "Quit exits";
}

// Two rounds with the same alert answer 1. The cancelled save must leave the exit counter at 0 and
// the document changed; the second save writes its file and brings the counter to 1, so the whole
// test sees one exit.
TEST_F(FamilyFailuresTest, SaveAndQuitWithACancelledSaveKeepsTheProgramAndItsChanges)
{
    document->setHasChangesOutsideUndo(true);
    headless()->queueAlertAnswer(1);
    Platform::HeadlessFileDialogs::shared().queueCancel();
    application->handleRunLoopException(KTException::createWithNameReasonUserInfo(KTSTR("X"), KTSTR("why"), nullptr));
    EXPECT_EQ(gFailureExits, 0);
    EXPECT_TRUE(document->hasChanges());
    // The saving state has to end with the cancelled dialog too, not just with a save that
    // succeeded.
    EXPECT_FALSE(QVHarmovaApplication::isSavingAfterRunLoopException());
    // A save that wrote the file quits.
    headless()->queueAlertAnswer(1);
    Platform::HeadlessFileDialogs::shared().queueSaveAnswer(folder + "/Saved.hva");
    application->handleRunLoopException(KTException::createWithNameReasonUserInfo(KTSTR("X"), KTSTR("why"), nullptr));
    EXPECT_TRUE(std::filesystem::exists(folder + "/Saved.hva"));
    EXPECT_EQ(gFailureExits, 1);
}

// The note and the registered action name give the undo manager something to list under "Last
// actions". Only the head of the stored text is compared, built from the alert's own text; the
// list that follows it is left open.
TEST_F(FamilyFailuresTest, AFatalErrorStoresTheErrorAndTheLastActionsBeforeEnding)
{
    addNotes({6000});
    undo()->registerActionName(KTSTR("Move Note"));
    headless()->queueAlertAnswer(0);
    application->handleFatalError(KTSTR("broken"));
    ASSERT_EQ(headless()->getShownAlerts().size(), 1u);
    const Platform::AlertRequest alert = headless()->getShownAlerts()[0];
    EXPECT_EQ(alert.title, "Fatal Error");
    EXPECT_EQ(alert.defaultButton, "Quit");
    EXPECT_EQ(alert.cancelButton, "Try to Save");
    // Timers stay disabled after the handler, which is why TearDown enables them again.
    EXPECT_TRUE(KTTimer::areTimersDisabled());
    EXPECT_EQ(gFatalExits, 1);
    EXPECT_EQ(gFailureExits, 0) << "no orderly termination";
    auto* stored = KTCast<KTString>(preference("KTAssertionDescription"));
    ASSERT_NE(stored, nullptr);
    const std::string text = stored->getCString();
    const std::string head = "Error: " + alert.text + "\n\nLast actions:\n";
    EXPECT_EQ(text.substr(0, head.size()), head);
    // Written at once: a fresh read of the file holds it.
    KTPreferences::_resetDefaultPreferences();
    // The path is given again after the reset, so the lookup below loads the same file and not one
    // from another place.
    KTPreferences::setDefaultFilePath(KTFilePathForSystemPath((folder + "/preferences.plist").c_str()));
    EXPECT_NE(preference("KTAssertionDescription"), nullptr);
}

// Taking the current controller away leaves the application without a document. There is then
// nothing to save and no action to list, so the second button is empty and the stored text lacks
// its "Last actions" part.
TEST_F(FamilyFailuresTest, AFatalErrorWithoutADocumentOffersOnlyQuit)
{
    application->setCurrentHrmvViewController(nullptr);
    application->handleFatalError(KTSTR("broken"));
    ASSERT_EQ(headless()->getShownAlerts().size(), 1u);
    EXPECT_EQ(headless()->getShownAlerts()[0].cancelButton, "");
    auto* stored = KTCast<KTString>(preference("KTAssertionDescription"));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(std::string(stored->getCString()).find("Last actions"), std::string::npos);
    EXPECT_EQ(gFatalExits, 1);
}

TEST_F(FamilyFailuresTest, WithoutTheChangedDocumentsCheckBothPanelsAnswerDiscardUnasked)
{
    // The document has changes, so there would be a reason to ask; only the switched-off check
    // explains the silence.
    document->setHasChangesOutsideUndo(true);
    application->setShouldCheckChangedDocuments(false);
    EXPECT_EQ(application->runShouldCloseDocumentPanel(document), 2);
    EXPECT_EQ(application->runShouldTerminateApplicationPanel(), 2);
    EXPECT_TRUE(headless()->getShownAlerts().empty());
    application->setShouldCheckChangedDocuments(true);
    // The queued answer 1 differs from the unasked 2, so the result shows that the panel really
    // was shown.
    headless()->queueAlertAnswer(1);
    EXPECT_EQ(application->runShouldCloseDocumentPanel(document), 1) << "asked again";
}

TEST_F(FamilyFailuresTest, LowMemoryDropsTheViewsCachedGeometryOnlyWhenTheMemoryLayerSaysSo)
{
    // Restores the memory layer's answers however the test ends, as they apply to the whole
    // process.
    KTScopeExit answersAgain([] { _KTMemorySetLowMemoryAnswers(false, false); });
    const struct {
        int kind;
        bool isGettingLow, expectedToGetLow;
        bool drops;
    } cases[] = {
        // What this system's memory layer answers: a report alone drops nothing.
        {0, false, false, false},
        {1, false, false, false},
        // Kind 0 follows the forecast, kind 1 the present state.
        {0, false, true, true},
        {0, true, false, false},
        {1, true, false, true},
        {1, false, true, false},
        {2, true, true, false},
    };
    for (const auto& c : cases) {
        _KTMemorySetLowMemoryAnswers(c.isGettingLow, c.expectedToGetLow);
        // Repeated for every case: a round that drops the geometry leaves needsFullDisplay() true,
        // and the next would inherit it. The row {1, true, false} drops, for instance, and {1,
        // false, true} right after it must read false.
        view->setDisplayFlags(true);
        application->memoryIsGettingLow(c.kind);
        EXPECT_EQ(view->needsFullDisplay(), c.drops) << "kind " << c.kind << ", low " << c.isGettingLow << ", expected " << c.expectedToGetLow;
    }
}

TEST_F(FamilyFailuresTest, AfterEveryEventSegmentsAndMelodiesAreValidated)
{
    // Forgets the calls recorded during the setup, so that the first entry comes from
    // didDispatchEvents().
    application->calls.clear();
    application->didDispatchEvents();
    // An ASSERT, because front() on an empty vector is undefined.
    ASSERT_FALSE(application->calls.empty());
    EXPECT_EQ(application->calls.front(), "validate");
}

} // namespace

// Each row switches on one obstacle, asks, and takes it away again, so a wrong answer points to a
// single condition. The first row has no obstacle and is the one expected to answer true.
TEST_F(FamilyFailuresTest, OnlyAFirstRecordingOfOneTrackAloneInTheArrangementSetsTheTempo)
{
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    // One component serves both rows that need one, as clock master and as time-code slave; it has
    // to outlive the loop because the closures refer to it.
    KTRef<KTMidiComponent> clock = KTRef<KTMidiComponent>::adopt(KTNewObject<KTMidiComponent>());
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::function<void()> restore;
        int recordedTracks;
        bool determines;
    };
    // The order counts: the last row adds notes and restores nothing, so any row placed after it
    // would no longer find an empty arrangement.
    const Case cases[] = {
        {"one track into an empty arrangement", [] {}, [] {}, 1, true},
        {"two tracks at once", [] {}, [] {}, 2, false},
        {"with the click on", [&] { arrangement->setArrangementClickActive(true); }, [&] { arrangement->setArrangementClickActive(false); },
            1, false},
        {"as a host's client", [&] { manager->setClientMode(2); }, [&] { manager->setClientMode(0); }, 1, false},
        {"following a MIDI clock",
            [&] {
                application->setIsSyncSlave(true);
                manager->setMidiClockMasterComponent(clock.get());
            },
            [&] {
                manager->setMidiClockMasterComponent(nullptr);
                application->setIsSyncSlave(false);
            },
            1, false},
        {"driving a time-code slave",
            [&] {
                application->setIsSyncMaster(true);
                manager->setMidiTimeCodeSlaveComponent(clock.get());
            },
            [&] {
                manager->setMidiTimeCodeSlaveComponent(nullptr);
                application->setIsSyncMaster(false);
            },
            1, false},
        {"beside notes already there", [&] { addNotes({6000}); }, [] {}, 1, false},
    };
    // Asked before the preference is stored, under the same conditions as the first row. It
    // answers false here and true in the loop, so the preference alone makes the difference.
    EXPECT_FALSE(application->freshRecordingDeterminesTempo(arrangement, 1)) << "the preference is off unless set";
    KTPreferences::getDefaultPreferences()->setObjectForKey(KTNumber::createWithBoolValue(true), KTSTR("NewArrangementFirstRecordingDeterminesTempo"));
    for (const Case& c : cases) {
        c.arrange();
        EXPECT_EQ(application->freshRecordingDeterminesTempo(arrangement, c.recordedTracks), c.determines) << c.what;
        c.restore();
    }
}
