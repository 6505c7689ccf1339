// The instrument's preferences: one "Hardware" pane with the audio-device
// page, labels 120 wide, none of the family's defaults written and the
// family's action catalogue registered all the same.
#include "StandAloneTestSupport.h"

#include "KTAudio/UserInterface/Preferences/KTAudioDevicePrefCtrl.h"
#include "KTUserInterface/Preferences/KTPreferencesPanel.h"
#include "KTUserInterface/Responders/KTActionPool.h"
#include "Orvo/Application/OVPreferences.h"

// The panel controller and the action pool are shared by the whole process, so the counts below
// hold only for a panel and a pool that start out empty.
TEST_F(StandAloneTest, TheInstrumentShowsOneHardwarePaneAndWritesNoFamilyDefault)
{
    // Both resets come before awake, which fills them again. Groups left by an earlier test would
    // otherwise be counted with this application's.
    KTPreferencesPanel::_resetDefaultPreferencesController();
    KTActionPool::_resetActionPool();
    application->awake();
    KTPreferencesPanel* panel = KTPreferencesPanel::getDefaultPreferencesController();
    KTList* groups = panel->getGroupTitles();
    ASSERT_EQ(groups->getCount(), 1);
    EXPECT_STREQ(static_cast<KTString*>(groups->getObjectAtIndex(0))->getCString(), "Hardware");
    KTList* rows = panel->getPreferenceControllersForGroupTitle(KTSTR("Hardware"));
    ASSERT_EQ(rows->getCount(), 1);
    EXPECT_NE(KTCast<KTAudioDevicePrefCtrl>(rows->getObjectAtIndex(0)), nullptr);
    EXPECT_EQ(panel->getLabelWidth(), 120);
    // A null object means that nothing was stored under the key, which a stored zero or false
    // would not give.
    for (const char* key : {"QVFileBrowserDisplayMode", "QVShowInitialOnlineHelp", "QVAudioCacheDuration", "QVMaximumUndoLevels",
             "QVAppearanceStyle"})
        EXPECT_EQ(preferences()->getObjectForKey(KTString::createWithCString(key)), nullptr) << key;
    EXPECT_NE(KTCast<OVPreferences>(QVPreferences::si()), nullptr);
    KTActionPool* pool = KTActionPool::getActionPool();
    for (const char* group : {"QVMixerActionGroup", "QVTransportActionGroup", "QVControllerActionGroup"})
        EXPECT_NE(pool->getActionGroupForIdentifier(KTString::createWithCString(group)), nullptr) << group;
    // The space at the end is part of the name asked for; trimmed, it would be a different key.
    EXPECT_NE(pool->getActionRegistrationForActionName(KTSTR("QVScrollToLeftLocatorAction ")), nullptr);
    // Leaves no pane of this application behind for the next test.
    KTPreferencesPanel::_resetDefaultPreferencesController();
}
