// The family's preference panes: the group order for each kind of default
// audio device, the defaults the panes write (forced ones included), the
// settings applied at installation and the remote-control device classes.
#include "FamilyPreferencesTestSupport.h"

#include "Common/UserInterface/MelodyViews/QVHrmvView.h"
#include "KTAudio/Devices/KTBridgeAudioDevice.h"
#include "KTAudio/Devices/KTReWire2AudioDevice.h"
#include "KTAudio/UserInterface/Preferences/KTMidiDevicesPrefCtrl.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTUserInterface/Preferences/KTPreferenceController.h"

namespace {

// A null list gives an empty vector, so a group that does not exist shows up as a failed
// comparison rather than a crash. The cast is unchecked: every element must be a KTString.
std::vector<std::string> stringsOf(KTList* list)
{
    std::vector<std::string> strings;
    for (int i = 0; list && i < list->getCount(); ++i)
        strings.push_back(static_cast<KTString*>(list->getObjectAtIndex(i))->getCString());
    return strings;
}

// The tests compare this as a whole vector, so a changed order fails just as a missing title does.
const std::vector<std::string> kHardwareGroups = {"Hardware", "Recording", "Appearance", "New Arrangements", "Plug Ins", "MIDI Ports",
    "MIDI Remote Control", "Detection", "Short Cuts", "Other"};

// Both helpers look at the shared default preferences controller, not at an object of the fixture,
// so what install() builds stays visible to rowTitlesOf() afterwards.
class PanesTest : public FamilyPreferencesTest {
protected:
    // Call this only after the default device and the stored values of the case are in place,
    // because the installation acts on both. User actions are set up before the controllers.
    std::vector<std::string> install()
    {
        preferences->setupUserActions();
        preferences->installPreferenceControllers();
        return stringsOf(KTPreferencesPanel::getDefaultPreferencesController()->getGroupTitles());
    }
    // A row without a title is listed as "(page)" instead of being skipped, so the size of the
    // result is still the number of rows.
    std::vector<std::string> rowTitlesOf(const char* group)
    {
        KTList* rows = KTPreferencesPanel::getDefaultPreferencesController()->getPreferenceControllersForGroupTitle(text(group));
        std::vector<std::string> titles;
        for (int i = 0; rows && i < rows->getCount(); ++i) {
            KTString* title = static_cast<KTPreferenceController*>(rows->getObjectAtIndex(i))->getTitle();
            titles.push_back(title ? title->getCString() : "(page)");
        }
        return titles;
    }
};

} // namespace

TEST_F(PanesTest, AHardwareDeviceGivesTheTenGroupsInOrder)
{
    // The group order depends on the default device, so without one the comparison below would say
    // nothing about the hardware case.
    ASSERT_NE(KTAudioDevice::getDefaultDevice(), nullptr);
    EXPECT_EQ(install(), kHardwareGroups);
    EXPECT_EQ(KTPreferencesPanel::getDefaultPreferencesController()->getLabelWidth(), 170);
    EXPECT_EQ(rowTitlesOf("Hardware").size(), 2u) << "the device page and the file cache";
}

TEST_F(PanesTest, AClientDeviceOfAHostPutsItsOwnGroupFirst)
{
    struct Case {
        const char* classname;
        const char* first;
    };
    for (Case c : {Case{"KTReWire2AudioDevice", "ReWire"}, Case{"KTBridgeAudioDevice", "Bridge"}}) {
        // The casts to KTObject* give both branches of the conditional one common type; KTCast
        // then goes back down to the device type.
        KTRef<KTAudioDevice> device = KTRef<KTAudioDevice>::adopt(KTCast<KTAudioDevice>(
            std::string(c.classname) == "KTReWire2AudioDevice" ? static_cast<KTObject*>(KTNewObject<KTReWire2AudioDevice>())
                                                               : static_cast<KTObject*>(KTNewObject<KTBridgeAudioDevice>())));
        KTAudioDevice::setDefaultDevice(device.get());
        // A copy, so that the insertion leaves the shared constant alone for the next pass:
        // "ReWire", "Hardware", ... "Other" makes eleven titles.
        std::vector<std::string> expected = kHardwareGroups;
        expected.insert(expected.begin(), c.first);
        EXPECT_EQ(install(), expected) << c.classname;
        EXPECT_EQ(rowTitlesOf("Hardware"), std::vector<std::string>{"File Cache:"}) << "no device page for " << c.classname;
        EXPECT_TRUE(store()->getBoolValueForKey(KTSTR("QVEnableToStartPlaybackInRenderThread")));
        EXPECT_NE(stored("QVHostLatencyOption"), nullptr);
        // Both passes run in one test on the same preferences object, so the devices, the shared
        // controller, the observer registrations and the playback flag are reset by hand before
        // install() runs again.
        KTAudioDevice::_resetDevices();
        KTPreferencesPanel::_resetDefaultPreferencesController();
        KTNotificationCenter::getDefaultCenter()->unregisterObserver(preferences.get(), nullptr, nullptr);
        KTAudioTimeManager::getTimeManager()->setIsStartingPlaybackLimitedToMainThread(true);
    }
}

TEST_F(PanesTest, TheInstallationCorrectsStoredValuesAndWritesMissingDefaults)
{
    set("QVAppearanceStyle", text("Classic"));
    set("QVFollowModeNumber", KTNumber::createWithIntValue(5));
    // Stored as true because false is expected below: a pass then shows that the installation
    // overwrites an existing value.
    for (const char* key : {"QVTestAlternativeAlgorithm", "QVFastArchiveAccessEnabled", "KTSoundFileReadsAllFileTypes"})
        set(key, KTNumber::createWithBoolValue(true));
    set("QVFormantFollowRatio", KTNumber::createWithFloatValue(0.7f));
    set("QVAlwaysUseBestQuality", KTNumber::createWithBoolValue(true));
    // Any depth other than 50 would do; it makes the later check prove that the installation set
    // the value.
    KTUndoManager::setDefaultNumberOfLevels(3);
    install();

    EXPECT_STREQ(KTCast<KTString>(stored("QVAppearanceStyle"))->getCString(), "Gray");
    // The stored number and the view's mode count differently: the 5 set above becomes 1 in the
    // store, while the view reports 0.
    EXPECT_EQ(store()->getIntValueForKey(KTSTR("QVFollowModeNumber")), 1);
    EXPECT_EQ(QVHrmvView::getFollowMode(), 0) << "page per page";
    // Three of these six keys were set to true above; the other three were not touched by this
    // test.
    for (const char* key : {"QVTestAlternativeAlgorithm", "QVAlwaysRedetectOpenedSourceWavesForTest", "QVFastArchiveAccessEnabled",
             "QVWritePeriodsToQVD", "KTSoundFileReadsAllFileTypes", "QVResetFromOriginalMelodyOnScaleChanges"})
        EXPECT_FALSE(store()->getBoolValueForKey(text(key))) << key;
    EXPECT_EQ(store()->getFloatValueForKey(KTSTR("QVFormantFollowRatio")), 0.0f);
    EXPECT_EQ(KTUndoManager::getDefaultNumberOfLevels(), 50) << "no stored depth: 50";
    EXPECT_EQ(store()->getIntValueForKey(KTSTR("QVAudioCacheDuration")), 10);
    EXPECT_TRUE(store()->getBoolValueForKey(KTSTR("KTFollowCursor")));
    EXPECT_TRUE(store()->getBoolValueForKey(KTSTR("autoCreateBugReportAfterCrash")));
    // Asks for the stored object itself, since a bool result could not tell a missing key from a
    // stored false.
    EXPECT_EQ(stored("QVShowsProToolsMenu"), nullptr) << "a row without a default";
    // This value was set before install() and has to survive it, unlike the forced ones above.
    EXPECT_TRUE(preferences->alwaysUseBestQuality()) << "the cached switches are read";
    EXPECT_TRUE(preferences->shouldConsiderOriginalScaleNotesOnScaleSnap());
    EXPECT_FALSE(preferences->processStereoChannelsSeparately());
    EXPECT_NEAR(store()->getFloatValueForKey(KTSTR("KTAudioMixerDefaultMasterGain")), 0.501f, 0.001f);
}

TEST_F(PanesTest, TheRemoteControlPageOffersFourDeviceClassesAndAutorunIsOn)
{
    // Switched off first, so that the last check on it can only pass if the installation switches
    // it on.
    KTMidiDevice::setAutorunEnabled(false);
    install();
    KTList* rows = KTPreferencesPanel::getDefaultPreferencesController()->getPreferenceControllersForGroupTitle(KTSTR("MIDI Remote Control"));
    // An assertion that stops the test, because row 0 is fetched next.
    ASSERT_EQ(rows->getCount(), 1);
    auto* page = KTCast<KTMidiDevicesPrefCtrl>(rows->getObjectAtIndex(0));
    ASSERT_NE(page, nullptr);
    // Class names and titles are parallel lists: index 3 pairs QVRemoteMixerSAC with "Radikal SAC
    // Control", so a new class needs its title at the same position. The parentheses around the
    // expected vector keep the macro from splitting it at its commas.
    EXPECT_EQ(stringsOf(page->getAvailableControllerClassnames()),
        (std::vector<std::string>{"KTMidiControllerDevice", "QVRemoteMixerMackie", "QVRemoteMixerLogic", "QVRemoteMixerSAC"}));
    EXPECT_EQ(stringsOf(page->getAvailableControllerTitles()),
        (std::vector<std::string>{"Generic Controller", "Mackie Control", "Logic Control", "Radikal SAC Control"}));
    EXPECT_TRUE(KTMidiDevice::isAutorunEnabled());
    EXPECT_EQ(rowTitlesOf("MIDI Ports"), (std::vector<std::string>{"Default Input:", "Default Output:", "MIDI Time Code In:",
                                             "MIDI Time Code Out:", "MIDI Clock In:", "MIDI Clock Out:"}));
}
