// The family's preferences object: the one installed object, the defaults
// written only where missing, the MIDI port choices, the cache durations, the
// recording resolution and folder, the detection sets and the reactions to
// changed preferences.
#include "FamilyPreferencesTestSupport.h"

#include "Common/Model/Analysis/QVDetectSoundfileParameters.h"
#include "Common/Model/Resynthesis/QVPlaySegStruct.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"
#include "KTAudio/Base/KTAudioBase.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/KTTestSupport.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Strings/KTGeometryStrings.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTUserInterface/Preferences/KTPreferenceController.h"
#include "KTUserInterface/Windows/KTWindow.h"
#include "Platform/Events/PlatformFileDialogs.h"

#include <cmath>
#include <fstream>

// The runtime class is defined once, here; the catalogue tests include the same support header and
// use the same application object without repeating this line.
KT_IMPLEMENT_CLASS(SwitchableFamilyApplication, QVHarmovaApplication)

namespace {

// Anything that is not a KTString comes back as "(nil)", so a missing or wrongly typed preference
// shows up as readable text in a failed comparison instead of a null dereference.
std::string textOf(KTObject* value)
{
    auto* string = KTCast<KTString>(value);
    return string ? string->getCString() : "(nil)";
}

// The preferences object learns of a change as the store announces it.
void announce(QVPreferences* preferences, const char* name, const char* key)
{
    // The dictionary has a single entry: under "key" stands the name of the preference that
    // changed.
    KTDictionary* info = KTDictionary::create();
    info->setObjectForKey(KTString::createWithCString(key), KTSTR("key"));
    KTRef<KTNotification> notification = KTRef<KTNotification>::adopt(KTNewObject<KTNotification>());
    notification->setName(KTString::createWithCString(name));
    notification->setUserInfo(info);
    // The handler is called directly and not through the notification center, so only this object
    // reacts, and its reaction is finished when announce() returns. The value must therefore be
    // stored before announce() is called.
    preferences->handleNotification(notification.get());
}

// A null list and an empty list both give an empty vector. A test that has to tell them apart
// compares the pointer itself, as the port cases below do.
std::vector<std::string> descriptionsOf(KTList* ports)
{
    std::vector<std::string> names;
    for (int i = 0; ports && i < ports->getCount(); ++i)
        names.push_back(textOf(static_cast<KTMidiPort*>(ports->getObjectAtIndex(i))->getDescription()));
    return names;
}

} // namespace

TEST_F(FamilyPreferencesTest, TheFirstInstalledObjectStaysInForce)
{
    QVPreferences* inForce = QVPreferences::si();
    ASSERT_NE(inForce, nullptr);
    EXPECT_EQ(QVPreferences::setSI(preferences.get()), inForce) << "a second object never replaces the first";
    EXPECT_EQ(QVPreferences::si(), inForce);
}

// The count of observers shows that the object registered and later left; the log, read in
// between, shows whether the center still sent a message to the dead object.
TEST_F(FamilyPreferencesTest, PreferencesThatObservedTheStoreStopWhenReleased)
{
    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    KTString* name = KTSTR("KTPreferencesDidChangeNotification");
    // The list of observers holds them: it goes before the count is answered.
    auto observers = [&] {
        KTScopedAutoreleasePool inner;
        return center->getObserversForNotificationNamed(name)->getCount();
    };
    // Other objects may observe the same notification, so the counts are compared with this
    // starting value and not with fixed numbers.
    const int before = observers();
    KTRef<QVPreferences> released = KTRef<QVPreferences>::adopt(KTNewObject<QVPreferences>());
    released->installPreferenceControllers();
    // This has to hold before the release is tried: without a registration the checks after it
    // would pass while proving nothing.
    ASSERT_EQ(observers(), before + 1);
    // Assigning an empty reference drops the one reference this test adopted.
    released = KTRef<QVPreferences>();

    LogCapture log;
    KTDictionary* info = KTDictionary::create();
    info->setObjectForKey(text("QVSomeOtherKey"), KTSTR("key"));
    // KTPostNow delivers during the call, so whatever a delivery logs is already captured when the
    // lines are read below.
    center->postNotification(name, store(), info, KTPostNow);
    for (const std::string& line : log.lines())
        EXPECT_EQ(line.find("Released object"), std::string::npos) << "the center still held the released preferences";
    EXPECT_EQ(observers(), before);
}

TEST_F(FamilyPreferencesTest, TheDefaultsAreWrittenOnlyWhereTheirKeysAreMissing)
{
    set("QVFileBrowserDisplayMode", KTNumber::createWithIntValue(7));
    // The display mode was stored beforehand and must survive this call; the keys checked further
    // down were not set by this test and must receive their defaults.
    preferences->setupDefaults();
    EXPECT_EQ(store()->getIntValueForKey(KTSTR("QVFileBrowserDisplayMode")), 7) << "a stored value is kept";
    // Window frames are stored as text, so the expected rectangle goes through the same conversion
    // before the two are compared.
    EXPECT_EQ(textOf(stored("QVFileBrowserControllerWindowFrame")), textOf(KTStringFromRect(KTMakeRect(374, 418, 650, 350))));
    EXPECT_EQ(textOf(stored("QVTransportBarControllerWindowFrame")), textOf(KTStringFromRect(KTMakeRect(320, 686, 489, 82))));
    EXPECT_TRUE(store()->getBoolValueForKey(KTSTR("QVFileBrowserShowsOverview")));
    EXPECT_TRUE(store()->getBoolValueForKey(KTSTR("QVShowInitialOnlineHelp")));
}

TEST_F(FamilyPreferencesTest, PortTextsSelectNoneAllOneOrNoPort)
{
    // Two sources and one destination with different names: a list taken from the wrong direction
    // shows at once in the descriptions.
    Platform::InMemoryMidi::addSource("Keys");
    Platform::InMemoryMidi::addSource("Pads");
    Platform::InMemoryMidi::addDestination("Synth");
    struct Case {
        const char* stored;
        bool none;
        std::vector<std::string> sources;
    };
    // "None" and a missing value both give no list at all, while the name of a port that is not
    // present gives a list without entries. With "Keys" and "Pads" present, "All" yields both,
    // "Pads" yields one, and "Unplugged" yields an empty list that is not null.
    const Case cases[] = {
        {nullptr, true, {}},
        {"None", true, {}},
        {"All", false, {"Keys", "Pads"}},
        {"Pads", false, {"Pads"}},
        {"Unplugged", false, {}},
    };
    for (const Case& c : cases) {
        set("QVMidiClockMaster", c.stored ? text(c.stored) : nullptr);
        KTList* ports = preferences->getMidiClockMasterPorts();
        // This is the only check that separates "no port wanted" from "wanted port absent",
        // because descriptionsOf() turns both into an empty vector.
        EXPECT_EQ(ports == nullptr, c.none) << (c.stored ? c.stored : "missing");
        EXPECT_EQ(descriptionsOf(ports), c.sources) << (c.stored ? c.stored : "missing");
    }
    set("QVMTCSlave", text("All"));
    // Slave ports are destinations: the same word "All" that selected Keys and Pads for the clock
    // master selects Synth here.
    EXPECT_EQ(descriptionsOf(preferences->getMidiTimeCodeSlavePorts()), std::vector<std::string>{"Synth"});

    set("QVDefaultMidiOut", text("All"));
    // The stored choice reaches the default destinations of KTMidiPort through this update, so it
    // is called after each change and before they are read.
    preferences->updateDefaultMidiOut();
    EXPECT_EQ(descriptionsOf(KTMidiPort::getDefaultDestinations()), std::vector<std::string>{"Synth"});
    set("QVDefaultMidiOut", text("None"));
    preferences->updateDefaultMidiOut();
    EXPECT_TRUE(descriptionsOf(KTMidiPort::getDefaultDestinations()).empty());
}

TEST_F(FamilyPreferencesTest, TheMidiPortRowsAndThePreferencesNameNoneAndAllAlike)
{
    // Port choices are stored as text, so both string tables must translate these two words alike;
    // otherwise a choice made in a row could read as the name of a port.
    for (const char* word : {"None", "All"})
        EXPECT_EQ(textOf(KTLocale::getUserLocalizedCString(word, "MidiPreferences")), textOf(KTLocale::getUserLocalizedCString(word, "Preferences")));
}

TEST_F(FamilyPreferencesTest, TheCacheDurationSetsTheCachesAndThePreload)
{
    struct Case {
        KTObject* duration;
        double pre, post, preload;
    };
    // A positive duration is split into one fifth before and four fifths after, and half of it is
    // preloaded: 10 gives 2, 8 and 5, and 2.5 gives 0.5, 2 and 1.25. Zero and a missing value
    // don't follow that rule but fall back to 2, 2 and 4.
    const Case cases[] = {
        {KTNumber::createWithIntValue(10), 2, 8, 5},
        {KTNumber::createWithFloatValue(2.5f), 0.5, 2, 1.25},
        {KTNumber::createWithIntValue(0), 2, 2, 4},
        {nullptr, 2, 2, 4},
    };
    for (const Case& c : cases) {
        set("QVAudioCacheDuration", c.duration);
        preferences->updateCacheDuration();
        EXPECT_DOUBLE_EQ(KTSoundFile::getPreCacheDuration(), c.pre);
        EXPECT_DOUBLE_EQ(KTSoundFile::getPostCacheDuration(), c.post);
        EXPECT_DOUBLE_EQ(QVPlaySegStruct::getPreloadDuration(), c.preload);
    }
    // A host that starts playback on the render thread keeps its long caches.
    KTAudioTimeManager::getTimeManager()->setIsStartingPlaybackLimitedToMainThread(false);
    set("QVAudioCacheDuration", KTNumber::createWithIntValue(10));
    preferences->updateCacheDuration();
    // With a stored 10 this value is 2 in either mode, so it can't tell them apart. The preload
    // does: it stays at 4 where the split would have given 5.
    EXPECT_DOUBLE_EQ(KTSoundFile::getPreCacheDuration(), 2);
    EXPECT_DOUBLE_EQ(QVPlaySegStruct::getPreloadDuration(), 4);
}

TEST_F(FamilyPreferencesTest, TheResolutionListDropsFormatsAboveTheApplicationsBits)
{
    // The same 32 bit format is stored in both passes. It exceeds the limit only in the 16 bit
    // pass, and there the stored value has to be replaced.
    for (int bits : {32, 16}) {
        // The limit is set before the controllers are installed, because the list of formats is
        // filled during installation.
        application->maximumBits = bits;
        set("KTAudioMixerDefaultSoundFileSampleFormat", KTNumber::createWithIntValue(int(KTAudioSampleFormatInt32)));
        preferences->installPreferenceControllers();
        KTPopUpPrefCtrl* resolution = preferences->getResolutionPreferenceController();
        ASSERT_NE(resolution, nullptr);
        KTList* values = resolution->getValues();
        // An empty list would let the loop below pass without checking a single format.
        ASSERT_GT(values->getCount(), 0);
        for (int i = 0; i < values->getCount(); ++i)
            EXPECT_LE(KTAudioBitsPerSampleForFormat(KTAudioSampleFormat(KTCast<KTNumber>(values->getObjectAtIndex(i))->getIntValue())), bits);
        auto* chosen = KTCast<KTNumber>(stored("KTAudioMixerDefaultSoundFileSampleFormat"));
        ASSERT_NE(chosen, nullptr);
        EXPECT_TRUE(values->containsObject(chosen)) << "a format the list lacks is replaced by the list's last";
        // The shared panel is dropped after each pass, so the rows of the 32 bit pass are not
        // carried into the 16 bit one.
        KTPreferencesPanel::_resetDefaultPreferencesController();
    }
}

// Three attempts in a row: the alert is cancelled, then the alert is confirmed but the folder
// dialog cancelled, then both are answered. Only the last may return true and store a folder.
TEST_F(FamilyPreferencesTest, TheUserChoosesTheRecordingFolderOrNothingChanges)
{
    EXPECT_FALSE(preferences->isDefaultRecordingPathAvailable());
    // Answers are queued before the call, since the alert and the dialog ask for them while the
    // call is still running.
    loop.headless()->queueAlertAnswer(Platform::AlertCancelButton);
    EXPECT_FALSE(preferences->chooseDefaultRecordingPath());
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0].text,
        "Please choose a folder to record audio files in unsaved arrangements. You can change this setting in the recording preferences later.");
    EXPECT_EQ(alerts()[0].defaultButton, "Choose Folder");
    EXPECT_EQ(alerts()[0].cancelButton, "Cancel");

    loop.headless()->queueAlertAnswer(Platform::AlertDefaultButton);
    Platform::HeadlessFileDialogs::shared().queueCancel();
    EXPECT_FALSE(preferences->chooseDefaultRecordingPath());
    // Still nothing is stored after both ways of cancelling, so the folder found at the end can
    // come only from the third attempt.
    EXPECT_EQ(stored("QVDefaultRecordingDirectory"), nullptr);

    const std::string recordings = folder + "/Recordings";
    std::filesystem::create_directory(recordings);
    loop.headless()->queueAlertAnswer(Platform::AlertDefaultButton);
    Platform::HeadlessFileDialogs::shared().queueOpenAnswer({recordings});
    EXPECT_TRUE(preferences->chooseDefaultRecordingPath());
    // Stored as the "Recording" pane's row stores and shows it.
    auto* chosen = KTCast<KTFilePath>(stored("QVDefaultRecordingDirectory"));
    // The cast fails for plain text, so this also proves that the choice is stored as a file path
    // object.
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(textOf(chosen->getPosixPath()), recordings);
    EXPECT_TRUE(preferences->isDefaultRecordingPathAvailable());
}

TEST_F(FamilyPreferencesTest, TheRecordingFolderIsReadAsTheRowStoresItAndAsEarlierTextWas)
{
    const std::string recordings = folder + "/Recordings";
    std::filesystem::create_directory(recordings);
    const std::string file = folder + "/takes.txt";
    // The temporary stream is closed at the end of this statement, so the file exists on disk
    // before the cases run.
    std::ofstream(file) << "x";
    struct Case {
        std::string path;
        bool asFilePath;
        bool available;
    };
    // Reading a folder and having it available are separate matters: a missing folder and an
    // ordinary file are both read back with their full path, yet neither counts as available. Only
    // an existing directory does, in either stored form.
    const Case cases[] = {{recordings, true, true}, {recordings, false, true}, {folder + "/missing", true, false},
        {folder + "/missing", false, false}, {file, true, false}, {"", false, false}};
    for (const Case& c : cases) {
        set("QVDefaultRecordingDirectory",
            c.asFilePath ? static_cast<KTObject*>(pathOf(c.path)) : static_cast<KTObject*>(text(c.path.c_str())));
        EXPECT_EQ(preferences->isDefaultRecordingPathAvailable(), c.available) << c.path << (c.asFilePath ? " as path" : " as text");
        KTFilePath* read = preferences->getDefaultRecordingPath();
        // A null path counts as empty text here, so the case with the empty string accepts either
        // no path object or one with an empty path.
        EXPECT_EQ(read ? textOf(read->getPosixPath()) : std::string(), c.path);
    }
}

TEST_F(FamilyPreferencesTest, AMissingRecordingFolderIsCreatedAndOnlySuccessIsReported)
{
    // As text, and as the file path the "Recording" pane's row stores.
    for (const bool asFilePath : {false, true}) {
        // Each pass expects exactly one alert, so the one from the pass before has to go first.
        loop.headless()->clearShownAlerts();
        // Each pass has its own folder, because a folder left by the first pass would leave the
        // second nothing to create. The parents "New" and "Row" don't exist either, so the whole
        // chain of directories has to be made.
        const std::string made = folder + (asFilePath ? "/Row/Takes" : "/New/Takes");
        set("QVDefaultRecordingDirectory", asFilePath ? static_cast<KTObject*>(pathOf(made)) : static_cast<KTObject*>(text(made.c_str())));
        announce(preferences.get(), "KTPreferencesDidChangeNotification", "QVDefaultRecordingDirectory");
        EXPECT_TRUE(std::filesystem::is_directory(made)) << made;
        ASSERT_EQ(alerts().size(), 1u);
        EXPECT_EQ(alerts()[0].title, "Recording");
        EXPECT_EQ(alerts()[0].text, "Default recording directory created.");
    }

    // Without this the alert of the last successful pass would still be listed and the check for
    // silence would fail. The path used next lies in /proc, where Linux lets no process create
    // directories.
    loop.headless()->clearShownAlerts();
    set("QVDefaultRecordingDirectory", text("/proc/no-such-place/takes"));
    announce(preferences.get(), "KTPreferencesDidChangeNotification", "QVDefaultRecordingDirectory");
    EXPECT_TRUE(alerts().empty()) << "a folder that cannot be made says nothing";
}

TEST_F(FamilyPreferencesTest, ChangedDisplayPreferencesReachTheViewsAndScales)
{
    struct FollowCase {
        int stored;
        int followMode;
    };
    // The stored number and the follow mode are not the same: 0 becomes 1 and 1 becomes 0. A
    // number outside the two, such as 5, also ends as 0.
    for (FollowCase c : {FollowCase{0, 1}, FollowCase{1, 0}, FollowCase{5, 0}}) {
        set("QVFollowModeNumber", KTNumber::createWithIntValue(c.stored));
        announce(preferences.get(), "KTPreferencesDidChangeNotification", "QVFollowModeNumber");
        EXPECT_EQ(QVHrmvView::getFollowMode(), c.followMode) << c.stored;
    }
    struct OctaveCase {
        const char* name;
        int difference;
    };
    // The difference is 5 minus the octave in the name, so "C3" gives 2 and "C5" gives 0. A name
    // that is not known gives 0 as well. "X" follows "C5", so its 0 is also what the case before
    // left behind.
    for (OctaveCase c : {OctaveCase{"C3", 2}, OctaveCase{"C4", 1}, OctaveCase{"C5", 0}, OctaveCase{"X", 0}}) {
        set("QVMidiOctaveToNamedOctaveDifference", text(c.name));
        announce(preferences.get(), "KTPreferencesDidChangeNotification", "QVMidiOctaveToNamedOctaveDifference");
        EXPECT_EQ(TZToneScale::getMidiOctaveToNamedOctaveDifference(), c.difference) << c.name;
    }
    // The difference belongs to the class and outlives this test, so the 0 of the last case is
    // replaced by 1 here.
    TZToneScale::setMidiOctaveToNamedOctaveDifference(1);

    set("QVAlwaysUseBestQuality", KTNumber::createWithBoolValue(true));
    // Storing the value is not enough: the getter answers from its copy until the change is
    // announced, so it is still false although the store already says true.
    EXPECT_FALSE(preferences->alwaysUseBestQuality()) << "the switch is a cached copy";
    announce(preferences.get(), "KTPreferencesDidChangeNotification", "QVAlwaysUseBestQuality");
    EXPECT_TRUE(preferences->alwaysUseBestQuality());
}

TEST_F(FamilyPreferencesTest, TheRestartAlertComesAtMostOnceAndOnlyWithTheWindowVisible)
{
    // This first announcement must not use up the single alert, which is still expected once the
    // window is visible.
    announce(preferences.get(), "KTPreferencesDidChangeNotification", "KTLoggingEnabled");
    EXPECT_TRUE(alerts().empty()) << "no alert while the preferences window is closed";
    KTPreferencesPanel* panel = KTPreferencesPanel::getDefaultPreferencesController();
    KTRef<KTBoolPrefCtrl> row = KTRef<KTBoolPrefCtrl>::adopt(KTNewObject<KTBoolPrefCtrl>());
    row->setKey(KTSTR("KTLoggingEnabled"));
    row->setTitle(KTSTR("Logging"));
    panel->addPreferenceController(KTSTR("Other"), row.get());
    panel->orderFront();
    // If the window did not show, the alert would be missing for the wrong reason, so the test
    // stops here.
    ASSERT_TRUE(panel->getWindow() && panel->getWindow()->isVisible());
    announce(preferences.get(), "KTPreferencesDidChangeNotification", "KTLoggingEnabled");
    announce(preferences.get(), "KTPreferencesDidChangeNotification", "KTLoggingEnabled");
    // Two announcements with the window visible, but one alert.
    EXPECT_EQ(alerts().size(), 1u);
    panel->getWindow()->close();
}

TEST_F(FamilyPreferencesTest, ASelectedDetectionSetIsFoundByItsTitle)
{
    preferences->setupDefaultsForVersion();
    KTList* sets = preferences->getDetectSoundFileParameterSets();
    ASSERT_NE(sets, nullptr);
    // The expected number follows the polyphonic switch, which other tests change, instead of
    // relying on one setting.
    EXPECT_EQ(sets->getCount(), QVHarmovaProcessor::isPolyphonicAlgorithmEnabled() ? 3 : 2);
    // A set whose title repeats an earlier one's is never the selected one.
    KTRef<QVDetectSoundfileParameters> twin = KTRef<QVDetectSoundfileParameters>::adopt(KTNewObject<QVDetectSoundfileParameters>());
    auto* first = static_cast<QVDetectSoundfileParameters*>(sets->getObjectAtIndex(0));
    twin->setTitle(first->getTitle());
    // The twin goes straight into the list the getter returned. The count at the end includes it,
    // so this must be the list the preferences work with and not a copy.
    sets->addObject(twin.get());
    set("QVAskIfCustomDetectionParametersAreActive", KTNumber::createWithBoolValue(true));
    preferences->setSelectedDetectSoundFileParameterSet(twin.get());
    // The selection is kept as a title and looked up from the front. Twin and first set share a
    // title, so selecting the twin answers with the set at index 0.
    EXPECT_EQ(preferences->getSelectedDetectSoundFileParameterSet(), first);
    // The flag was set to true just before, so false here shows that selecting a set clears it.
    EXPECT_FALSE(store()->getBoolValueForKey(KTSTR("QVAskIfCustomDetectionParametersAreActive")));
    preferences->setSelectedDetectSoundFileParameterSet(nullptr);
    EXPECT_EQ(stored("QVSelectedDetectSoundFileParameterSetTitle"), nullptr);
    EXPECT_EQ(preferences->getSelectedDetectSoundFileParameterSet(), nullptr);

    // The count includes the added twin. Had the second setup written the default sets again, the
    // number would drop by one.
    const int count = sets->getCount();
    preferences->setupDefaultsForVersion();
    EXPECT_EQ(preferences->getDetectSoundFileParameterSets()->getCount(), count) << "stored sets are kept";
}
