// The family's command enabling and dispatch: the table of names with and
// without a document, and the commands run by name as the menus send them.
#include "MelodyViews/HrmvViewTestSupport.h"

#include "Common/UserInterface/Panels/TZToneScaleController.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTFoundation/Runtime/KTBeepFunction.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/KTTestSupport.h"
#include "KTUserInterface/Responders/KTAction.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <cstdlib>
#include <filesystem>

namespace {

using hrmvtest::HrmvViewTest;

// Stands in for the controller's melody view: each action that reaches it is kept as text, so a
// test can compare names, values and order in a single vector comparison.
class InspectorView : public hrmvtest::TestHrmvView {
public:
    // The entry is the name, a space and the value with one decimal, so 2.5 becomes "Name 2.5" and
    // a plain forward "Name 0.0". The list argument is ignored.
    void handleInspectorAction(KTAction* action, float value, KTList*) override
    {
        char text[32];
        std::snprintf(text, sizeof text, " %.1f", value);
        received.push_back(std::string(action->getName()->getCString()) + text);
    }
    std::vector<std::string> received;
};

// Records the names of the notifications it is sent.
class PostedNotificationNames : public KTObject {
public:
    // Repeated names are kept, so comparing the vector with a single entry also fails when a
    // notification is posted twice.
    void handleNotification(KTNotification* notification) override { names.push_back(notification->getName()->getCString()); }
    std::vector<std::string> names;
};

// A plain global because the beep hook is a bare function pointer with no place for a context; a
// test using it must set it to zero first.
int gFamilyCommandBeeps = 0;
void countFamilyCommandBeep() { ++gFamilyCommandBeeps; }

// Records what the family application passes on to its melody view.
class FamilyCommandsTest : public HrmvViewTest {
protected:
    // The preferences path is set before the base fixture runs, so that a test's stored settings
    // go to its own temporary folder. The time manager is initialised before its client mode is
    // set and before the default device is replaced.
    void SetUp() override
    {
        // mkdtemp writes the final name into this buffer, so it has to be a modifiable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/family-commands-XXXXXX";
        folder = mkdtemp(pattern);
        KTPreferences::setDefaultFilePath(KTFilePathForSystemPath((folder + "/preferences.plist").c_str()));
        HrmvViewTest::SetUp();
        application->initTimeManager();
        // What the host commands enable hangs on the client mode, which the
        // process-wide time manager keeps from earlier suites.
        KTAudioTimeManager::getTimeManager()->setClientMode(0);
        // Editors' mixers take the default device: an offline one, never hardware.
        device = KTNewObject<KTAudioNullDevice>();
        KTAudioDevice::setDefaultDevice(device);
    }
    void TearDown() override
    {
        // The application lets go of the controller before the base fixture takes its objects
        // down. The device list is reset before this fixture's own reference to the device is
        // released, and the folder goes last, after the preferences stored in it have been reset.
        application->setCurrentHrmvViewController(nullptr);
        HrmvViewTest::TearDown();
        KTAudioDevice::_resetDevices();
        device->release();
        KTPreferences::_resetDefaultPreferences();
        std::filesystem::remove_all(folder);
    }

    // As a menu item with the tag sends it, with the user info's entries.
    void send(const char* name, int tag = 0, std::vector<std::pair<const char*, KTObject*>> info = {})
    {
        // The same name goes to the menu item and to the action. The tag is on the item alone, so
        // a command that depends on it has to read it through the action's sending item.
        KTMenuItem* item = KTMenuItem::createWithParameters(KTSTR("item"), KTString::createWithCString(name));
        item->setTag(tag);
        KTAction* action = KTAction::createWithName(KTString::createWithCString(name));
        action->setSendingMenuItem(item);
        // Pairs are written key first in the tests, while the dictionary call takes the value
        // first.
        for (auto [key, value] : info)
            action->getUserInfo()->setObjectForKey(value, KTString::createWithCString(key));
        application->handleAction(action);
    }

    // Asks by name alone, with no menu item, so a result depends on the application's state and
    // not on a sender.
    bool enabled(KTString* name) { return application->validateActionName(name); }

    std::string folder;
    KTAudioNullDevice* device = nullptr;
};

TEST_F(FamilyCommandsTest, WithoutADocumentOnlyTheAlwaysEnabledNamesAreEnabled)
{
    // The fixture's window became main and made its controller current.
    application->setCurrentHrmvViewController(nullptr);
    // Both lists come from the application itself, so a name added to either is covered here
    // without a change to the test.
    KTList* always = QVHarmovaApplication::getAlwaysEnabledActionNames();
    KTList* conditional = QVHarmovaApplication::getConditionalActionNames();
    // Guards the loop below, which would pass without checking anything if the list came back
    // empty.
    ASSERT_GT(always->getCount(), 100);
    for (int i = 0; i < always->getCount(); ++i)
        EXPECT_TRUE(enabled(static_cast<KTString*>(always->getObjectAtIndex(i)))) << static_cast<KTString*>(always->getObjectAtIndex(i))->getCString();
    // Channel modes depend on the MIDI-in mode alone: a mode without channels.
    application->setMidiMode(0);
    for (int i = 0; i < conditional->getCount(); ++i)
        EXPECT_FALSE(enabled(static_cast<KTString*>(conditional->getObjectAtIndex(i))))
            << static_cast<KTString*>(conditional->getObjectAtIndex(i))->getCString();
    // Mode 1 is put back, the mode the channel test also leaves behind.
    application->setMidiMode(1);
}

TEST_F(FamilyCommandsTest, ChannelModesOnlyInMidiInModesOneAndFour)
{
    // Runs modes 0 to 4 and expects false, true, false, false, true. One channel action is asked,
    // as a sample of the group.
    for (int mode = 0; mode <= 4; ++mode) {
        application->setMidiMode(mode);
        EXPECT_EQ(enabled(KTSTR("QVSetMidiChannelMode0Action")), mode == 1 || mode == 4) << "mode " << mode;
    }
    application->setMidiMode(1);
}

TEST_F(FamilyCommandsTest, WithAnEditorTheArrangementCommandsAreEnabled)
{
    // The counterpart of the test without a document: with the controller current, the
    // arrangement, mixer and close commands turn on, while a command that needs a shown melody
    // stays off.
    application->setCurrentHrmvViewController(controller);
    EXPECT_TRUE(enabled(KTSTR("QVTakeArrangementPortamentoAction")));
    EXPECT_TRUE(enabled(KTSTR("QVShowMixerAction")));
    EXPECT_TRUE(enabled(KTSTR("KTCloseDocument")));
    EXPECT_FALSE(enabled(KTSTR("QVSeparateTrillAction"))) << "no melody shown";
}

TEST_F(FamilyCommandsTest, PortamentoTagsSetTheirTimesAndChecks)
{
    application->setCurrentHrmvViewController(controller);
    // KTNewObject hands over a reference, which adopt takes without adding another, so the menu
    // ends with this test.
    KTRef<KTMenu> menu = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
    for (const char* title : {"Short", "Medium", "Long"})
        menu->addMenuItem(KTString::createWithCString(title), KTSTR("QVTakeArrangementPortamentoAction"));
    application->setPortamentoMenu(menu.get());
    // Tags 0, 1 and 2 give 0.001, 0.03 and 0.1 seconds. Tag 5 has no item and falls back to the
    // 0.03 of tag 1, yet no item is checked for it.
    for (auto [tag, seconds] : {std::pair{0, 0.001f}, {1, 0.03f}, {2, 0.1f}, {5, 0.03f}}) {
        SCOPED_TRACE(tag);
        send("QVTakeArrangementPortamentoAction", tag);
        EXPECT_FLOAT_EQ(arrangement->getArrangementPortamentoTime(), seconds);
        // Looks at all three items each round, so a check left over from the previous tag fails as
        // well. For tag 5 the comparison is false for each index, so all three must be unchecked.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(menu->getItemAtIndex(i)->isChecked(), i == tag);
        // Starts a new frame before the next undo is looked at, so that each round reads the name
        // of a finished step.
        undo()->newUndoFrame();
        ASSERT_NE(undo()->getNextUndoActionName(), nullptr);
        EXPECT_STREQ(undo()->getNextUndoActionName()->getCString(), "Undo Portamento Change");
    }
    // The application's menu is cleared before the test's own reference to it ends.
    application->setPortamentoMenu(nullptr);
}

TEST_F(FamilyCommandsTest, SmpteTypeChecksItsItemStoresItAndAnnounces)
{
    KTRef<KTMenu> menu = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
    for (const char* title : {"24", "25", "29.97 df", "30"})
        menu->addMenuItem(KTString::createWithCString(title), KTSTR("QVSelectSmpteTypeAction"));
    // The item index equals the tag sent below: tag 3 has to check the fourth item, "30".
    application->setSmpteMenu(menu.get());
    KTRef<PostedNotificationNames> posted = KTRef<PostedNotificationNames>::adopt(new PostedNotificationNames);
    // Made with plain new instead of KTNewObject, so the object's own initialisation has to be
    // called by hand before it is registered.
    posted->_initNewObject();
    KTNotificationCenter::getDefaultCenter()->registerObserver(posted.get(), KTSTR("QVTimeDisplayModeChangedNotification"), nullptr);
    send("QVSelectSmpteTypeAction", 3);
    // Unregistered before the expectations and before the observer goes out of scope, so the
    // notification centre is not left with an observer that has been freed.
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(posted.get(), nullptr, nullptr);
    EXPECT_EQ(posted->names, std::vector<std::string>{"QVTimeDisplayModeChangedNotification"});
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(menu->getItemAtIndex(i)->isChecked(), i == 3);
    // The choice is read back twice, from the stored preference and through the application's
    // getter, since the two could disagree.
    EXPECT_EQ(KTPreferences::getDefaultPreferences()->getIntValueForKey(KTSTR("QVSmpteType")), 3);
    EXPECT_EQ(application->getSmpteType(), 3);
    application->setSmpteMenu(nullptr);
}

TEST_F(FamilyCommandsTest, ThePlayAlgorithmReachesTheViewAsItsIndexPlusAHalfAndForwardedNamesWithZero)
{
    // The new object is initialised by hand and the result cast back to the recording type,
    // because the test reads its received list later.
    KTRef<InspectorView> recording = KTRef<InspectorView>::adopt(static_cast<InspectorView*>((new InspectorView)->_initNewObject()));
    controller->setHrmvView(recording.get());
    application->setCurrentHrmvViewController(controller);
    // Tag 2 has to arrive as 2.5, index plus a half. The next command carries no tag and arrives
    // as 0.0, and the third must leave no entry in the view at all.
    send("QVSelectPlayAlgorithmAction", 2);
    send("QVResetNotesPitchAction");
    send("QVShowToneScalePanelAction");
    EXPECT_EQ(recording->received, (std::vector<std::string>{"QVSelectPlayAlgorithmAction 2.5", "QVResetNotesPitchAction 0.0"}))
        << "the tone-scale panel is the application's own";
    application->setCurrentHrmvViewController(nullptr);
    // Puts the fixture's own view back before the recording one ends, so that teardown finds the
    // controller as SetUp left it.
    controller->setHrmvView(view);
    // The shared panel outlives the test: the window it opened goes with it.
    TZToneScaleController::si()->close();
}

TEST_F(FamilyCommandsTest, EveryForwardedNameReachesTheViewWithZero)
{
    KTRef<InspectorView> recording = KTRef<InspectorView>::adopt(static_cast<InspectorView*>((new InspectorView)->_initNewObject()));
    controller->setHrmvView(recording.get());
    application->setCurrentHrmvViewController(controller);
    KTList* names = QVHarmovaApplication::getForwardedActionNames();
    // Pins the length of the list: whoever adds or removes a forwarded name has to change this
    // number as well.
    ASSERT_EQ(names->getCount(), 72);
    std::vector<std::string> expected;
    for (int i = 0; i < names->getCount(); ++i) {
        const std::string name = static_cast<KTString*>(names->getObjectAtIndex(i))->getCString();
        // The tone-scale panel has its own rule before the list (the test above).
        if (name == "QVShowToneScalePanelAction")
            continue;
        // The name is sent without a tag or user info, so the expected entry is the bare name
        // followed by " 0.0".
        send(name.c_str());
        expected.push_back(name + " 0.0");
    }
    // The whole vectors are compared, so a name that is lost, doubled or delivered out of turn
    // fails, not just a wrong value.
    EXPECT_EQ(recording->received, expected);
    application->setCurrentHrmvViewController(nullptr);
    controller->setHrmvView(view);
}

TEST_F(FamilyCommandsTest, AnUnknownNameIsLoggedOnceAndBeeps)
{
    gFamilyCommandBeeps = 0;
    KTSetBeepFunction(&countFamilyCommandBeep);
    {
        // The capture lives in its own block, so it covers this one command and ends before the
        // beep count is looked at.
        LogCapture log;
        send("QVNoSuchCommandAction");
        EXPECT_EQ(log.count("Action QVNoSuchCommandAction not handled"), 1);
    }
    // The counting function is taken out again, so beeps in later tests do not reach this counter.
    KTSetBeepFunction(nullptr);
    EXPECT_EQ(gFamilyCommandBeeps, 1);
}

TEST_F(FamilyCommandsTest, ACheckedTempoRecordingItemDisablesTheOtherSourcesNeverItself)
{
    application->setCurrentHrmvViewController(controller);
    std::vector<KTRef<KTMenuItem>> items;
    for (int i = 0; i < 5; ++i) {
        // All five items carry the same action name, so what tells the sources apart is the index
        // each is registered under and not its action.
        items.push_back(KTRef<KTMenuItem>::retain(KTMenuItem::createWithParameters(KTSTR("source"), KTSTR("QVTakeTimeFromTempoTappingAction"))));
        application->setTimeRecordingMenuItemAtIndex(items.back().get(), i);
    }
    EXPECT_TRUE(enabled(KTSTR("QVTakeTimeFromTempoTappingAction")));
    // With the tapping item itself checked, its command stays enabled, so the user can switch it
    // off again. Once the check moves to the MIDI clock item, the same command is disabled.
    items[QVHarmovaApplication::kTempoTappingItem]->setChecked(true);
    EXPECT_TRUE(enabled(KTSTR("QVTakeTimeFromTempoTappingAction"))) << "its own check";
    items[QVHarmovaApplication::kTempoTappingItem]->setChecked(false);
    items[QVHarmovaApplication::kDefineTempoMidiClockItem]->setChecked(true);
    EXPECT_FALSE(enabled(KTSTR("QVTakeTimeFromTempoTappingAction"))) << "the MIDI clock records";
    // The slots are cleared because the items belong to the local vector and end with this test.
    for (int i = 0; i < 5; ++i)
        application->setTimeRecordingMenuItemAtIndex(nullptr, i);
}

TEST_F(FamilyCommandsTest, ResettingTheTimeRecordingItemsUnchecksEachThatExists)
{
    std::vector<KTRef<KTMenuItem>> items;
    for (int i = 0; i < 5; ++i) {
        items.push_back(KTRef<KTMenuItem>::retain(KTMenuItem::createWithParameters(KTSTR("source"), KTSTR("QVTakeTimeFromTempoTappingAction"))));
        // The host-tempo item is checked too but never handed to the application. It works as a
        // control: the reset has to cope with its empty slot, and the item has to keep its check.
        items.back()->setChecked(true);
        // The menu bar makes no host-tempo items.
        if (i != QVHarmovaApplication::kHostTempoItem)
            application->setTimeRecordingMenuItemAtIndex(items.back().get(), i);
    }
    application->resetAllTimeRecordingMenuItems();
    // Expects four unchecked items and one still checked, the one the application was never given.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(items[i]->isChecked(), i == QVHarmovaApplication::kHostTempoItem) << "item " << i;
    for (int i = 0; i < 5; ++i)
        application->setTimeRecordingMenuItemAtIndex(nullptr, i);
}

TEST_F(FamilyCommandsTest, TheAlwaysShowSwitchesWorkWithoutTheirItemsAndStoreThePreference)
{
    // The starting state is read rather than assumed. The test then holds for either default,
    // since it asks for the opposite of whatever was there.
    const bool before = application->alwaysWantsToShowPitchCurve();
    send("QVToggleAlwaysShowPitchCurveAction");
    EXPECT_NE(application->alwaysWantsToShowPitchCurve(), before);
    // The stored integer is turned into a truth value before the comparison, so that it can be set
    // against the negated starting state.
    EXPECT_EQ(KTPreferences::getDefaultPreferences()->getIntValueForKey(KTSTR("QVAlwaysShowPitchCurve")) != 0, !before);
}

TEST_F(FamilyCommandsTest, TogglePlayingInClientModeOnePlaysSynchronously)
{
    application->setCurrentHrmvViewController(controller);
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    manager->setClientMode(1);
    send("QVTogglePlayingAction");
    // The mode goes back to 0 between the two commands, so that the second one shows the ordinary
    // path, and so that the process-wide manager is left in the mode SetUp chose.
    manager->setClientMode(0);
    send("QVTogglePlayingAction");
    // The work after each event validates what changed; only the transport calls count here.
    std::erase(application->calls, std::string("validate"));
    // The first entry comes from client mode 1, which passes play mode 2. The second comes from
    // mode 0, which calls plain play.
    EXPECT_EQ(application->calls, (std::vector<std::string>{"play mode 2", "play"}));
}

TEST_F(FamilyCommandsTest, WindingFollowsKeyPressedOrToggles)
{
    application->setCurrentHrmvViewController(controller);
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    // With a keyPressed entry the command follows the key: true starts the rewind and false ends
    // it. Without the entry, as for the fast-forward commands below, each call reverses the
    // present state.
    send("QVPerformFastRewindAction", 0, {{"keyPressed", KTNumber::createWithBoolValue(true)}});
    EXPECT_TRUE(manager->isRewinding());
    send("QVPerformFastRewindAction", 0, {{"keyPressed", KTNumber::createWithBoolValue(false)}});
    EXPECT_FALSE(manager->isRewinding());
    send("QVPerformFastForewindAction");
    EXPECT_TRUE(manager->isFastForwarding()) << "a menu command toggles";
    send("QVPerformFastForewindAction");
    EXPECT_FALSE(manager->isFastForwarding());
}

TEST_F(FamilyCommandsTest, TheLeftLocatorTwiceGoesToTheLocatorThenToTheSoundStart)
{
    application->setCurrentHrmvViewController(controller);
    addNotes({6000, 6200}, 1, 0.5);
    arrangement->setArrangementPlayRange(2, 3, false);
    // The position starts inside the range from 2 to 3. The first command goes back from 2.7 to
    // the left locator at 2; the second finds the position already there and moves on to the start
    // of the sound.
    arrangement->setArrangementCurrentPos(2.7);
    send("QVGoToLeftLocatorAction");
    EXPECT_DOUBLE_EQ(arrangement->getArrangementCurrentPos(), 2);
    send("QVGoToLeftLocatorAction");
    EXPECT_DOUBLE_EQ(arrangement->getArrangementCurrentPos(), arrangement->getArrangementSoundStart());
}

TEST_F(FamilyCommandsTest, ScrubValuesGiveDeltasOfTheirDifferenceOrOneTowardsTheMiddle)
{
    // Stopped, each jog moves the position the way of its delta (64, 2, then +1).
    application->setCurrentHrmvViewController(controller);
    double last = 100;
    arrangement->setArrangementCurrentPos(last);
    for (float value : {64.f, 66.f, 66.f}) {
        SCOPED_TRACE(value);
        // The jog wheel takes the clock's time and ignores events 10 ms apart.
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        send("QVScrubByValueDifferenceAction", 0, {{"value", KTNumber::createWithFloatValue(value)}});
        EXPECT_GT(arrangement->getArrangementCurrentPos(), last);
        // Each round is measured against the one before, so the third jog has to move on as well,
        // although its value of 66 equals the last one and the difference is zero.
        last = arrangement->getArrangementCurrentPos();
    }
    // The exchange hands back the value kept from the last jog while passing in a new one, 10.
    EXPECT_EQ(application->exchangeLastScrubValue(10), 66) << "the value is kept for the next difference";
}

TEST_F(FamilyCommandsTest, RecordingWhilePlayingSuspendsTheCycleUntilTheStop)
{
    application->setCurrentHrmvViewController(controller);
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    // Recordings are directed into the test's temporary folder, which TearDown deletes.
    KTPreferences::getDefaultPreferences()->setObjectForKey(KTStringForSystemText(folder.c_str()), KTSTR("QVDefaultRecordingDirectory"));
    manager->setCycleRange(KTAudioTimeStamp::createWithSongTime(0), KTAudioTimeStamp::createWithSongTime(2));
    manager->setCycleMode(1);
    manager->setPlayRange(KTAudioTimeStamp::createWithSongTime(0), nullptr);
    manager->play();
    ASSERT_TRUE(manager->isPlaying());
    // Recording is switched on while the transport already runs. The manager's cycle mode must
    // drop from 1 to 0 while the arrangement still reports its loop, and stopping must bring the 1
    // back.
    send("QVToggleRecordingAction");
    EXPECT_TRUE(application->isRecording());
    EXPECT_EQ(manager->getCycleMode(), 0);
    EXPECT_TRUE(arrangement->getArrangementLoopMode()) << "the arrangement keeps its loop";
    manager->stop();
    EXPECT_EQ(manager->getCycleMode(), 1) << "the cycle returns at the stop";
    // Recording and the cycle are switched off by hand, because the time manager is shared by the
    // whole process.
    application->setIsRecording(false);
    manager->setCycleMode(0);
}

TEST_F(FamilyCommandsTest, TempoTapsRecordTheirQuantaWhilePlaying)
{
    application->setCurrentHrmvViewController(controller);
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    application->setMIDITempoTappingEnabled(true);
    manager->setPlayRange(KTAudioTimeStamp::createWithSongTime(0), nullptr);
    manager->play();
    ASSERT_TRUE(manager->isPlaying());
    // Six commands give five taps. The half beat is recorded at 0 and adds 2, the quarter at 2
    // adds 1, the eighth at 3 adds 0.5 and the sixteenth at 3.5 adds 0.25. The next-note tap adds
    // nothing, so the last quarter stands at 3.75.
    for (const char* name : {"QVTempoTappingHalfBeatAction", "QVTempoTappingQuarterBeatAction", "QVTempoTappingEighthBeatAction",
             "QVTempoTappingSixteenthBeatAction", "QVTempoTappingNextNoteAction", "QVTempoTappingQuarterBeatAction"})
        send(name);
    KTList* taps = application->getTapList();
    ASSERT_NE(taps, nullptr);
    std::vector<double> beats;
    for (int i = 0; i < taps->getCount(); ++i)
        beats.push_back(static_cast<KTAudioTimeStamp*>(taps->getObjectAtIndex(i))->getBeat());
    // Each tap stands at the quanta before it; the next-note tap (0 quanta) records nothing.
    EXPECT_EQ(beats, (std::vector<double>{0, 2, 3, 3.5, 3.75}));
    manager->stop();
    application->setMIDITempoTappingEnabled(false);
}

TEST_F(FamilyCommandsTest, ATrillSeparatesFromOneNoteOrTwoWhoseLastIsSilence)
{
    application->setCurrentHrmvViewController(controller);
    addNotes({6000, 6200, 6400});
    // The melody has to be shown before notes are selected; with none shown this command is
    // disabled whatever else holds.
    showMelody();
    select({0});
    EXPECT_TRUE(enabled(KTSTR("QVSeparateTrillAction")));
    select({0, 1});
    EXPECT_FALSE(enabled(KTSTR("QVSeparateTrillAction"))) << "the second is a pitched note";
    select({0, 1, 2});
    EXPECT_FALSE(enabled(KTSTR("QVSeparateTrillAction")));
}

TEST_F(FamilyCommandsTest, ASyncRoleWithoutPortsOffersThePortSettingsAndIsSwitchedAnyway)
{
    // A reference to the headless platform's own list, so its size grows as commands raise alerts
    // and needs no second fetch.
    const auto& alerts = loop.headless()->getShownAlerts();
    loop.headless()->clearShownAlerts();
    // The answer is queued before the command that raises the alert. Cancel declines the port
    // settings, yet the role is expected to be switched on.
    loop.headless()->queueAlertAnswer(Platform::AlertCancelButton);
    send("QVToggleSyncMasterAction");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "Send MIDI Sync");
    EXPECT_EQ(alerts[0].text, "Please Select a MIDI Port for Sync Output");
    EXPECT_TRUE(application->isSyncMaster());
    send("QVToggleSyncMasterAction");
    EXPECT_EQ(alerts.size(), 1u) << "switching off asks nothing";
    EXPECT_FALSE(application->isSyncMaster());

    loop.headless()->queueAlertAnswer(Platform::AlertCancelButton);
    send("QVToggleSyncSlaveAction");
    // The list has not been cleared since the first alert, so the second one is found at index 1.
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[1].title, "Receive MIDI Sync");
    EXPECT_EQ(alerts[1].text, "Please Select a MIDI Port for Sync Input");
    EXPECT_TRUE(application->isSyncSlave());
    send("QVToggleSyncSlaveAction");
}

} // namespace
