// The family's preference panes: the rows of the shared preferences window
// grouped into panes, the defaults of the keys they edit, and the settings
// that have no change reaction applied at start-up.
#include "Common/UserInterface/Application/QVPreferences.h"

#include "Common/Model/Scales/TZToneScale.h"
#include "Common/UserInterface/Appearances/QVAppearance.h"
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"
#include "Common/UserInterface/Preferences/QVDetectParametersPrefCtrl.h"
#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTAudio/Devices/KTBridgeAudioDevice.h"
#include "KTAudio/Midi/KTMidiDevice.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTAudio/UserInterface/Preferences/KTAudioClientDevicePrefCtrl.h"
#include "KTAudio/UserInterface/Preferences/KTAudioDevicePrefCtrl.h"
#include "KTAudio/UserInterface/Preferences/KTAudioPlugInPrefCtrl.h"
#include "KTAudio/UserInterface/Preferences/KTAudioSampleFormatFormatter.h"
#include "KTAudio/UserInterface/Preferences/KTMidiDevicesPrefCtrl.h"
#include "KTAudio/UserInterface/Preferences/KTMidiPortPrefCtrl.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Formatters/KTNumberFormatter.h"
#include "KTFoundation/Formatters/KTUnitFormatters.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Controls/KTControl.h"
#include "KTUserInterface/Preferences/KTPreferenceController.h"
#include "KTUserInterface/Preferences/KTPreferencesPanel.h"
#include "KTUserInterface/Preferences/KTShortCutPrefCtrl.h"
#include "KTUserInterface/Views/KTView.h"

#include <initializer_list>

namespace {

// The English text doubles as the lookup key in the locale table, so rewording a title here also
// changes which translation is found.
KTString* preferencesPaneText(const char* text) { return KTLocale::getUserLocalizedCString(text, "Preferences"); }
KTString* string(const char* text) { return KTString::createWithCString(text); }

// Builds the panes of one panel from one preferences store.
class PaneBuilder {
public:
    // Both pointers are borrowed, not retained. The builder lives on the stack of
    // installPreferenceControllers and must not outlive the store or the panel.
    PaneBuilder(KTPreferences* preferences, KTPreferencesPanel* panel) : _preferences(preferences), _panel(panel) {}

    // Keeps the localised title as the current group. Every row added afterwards goes to this
    // group until the next call, so setGroup has to come before the first add. Naming an earlier
    // title again, as is done with "Hardware", sends later rows back to that group.
    void setGroup(const char* title) { _group = preferencesPaneText(title); }
    KTString* getGroup() const { return _group; }

    // Writes the value only when the key has no object, so a choice stored in an earlier run
    // survives. A stored NO or 0 is an object too and is therefore kept.
    void defaultValue(const char* key, KTObject* value)
    {
        if (!_preferences->getObjectForKey(string(key)))
            _preferences->setObjectForKey(value, string(key));
    }
    void defaultBool(const char* key, bool value) { defaultValue(key, KTNumber::createWithBoolValue(value)); }
    void defaultInt(const char* key, int value) { defaultValue(key, KTNumber::createWithIntValue(value)); }
    // Unlike defaultValue this replaces what the user's store holds, so it suits values that must
    // be the same at each start or that have to be corrected.
    void forced(const char* key, KTObject* value) { _preferences->setObjectForKeyIfNeeded(value, string(key)); }

    // Takes over the caller's reference to a new row. Title and key are set before the panel
    // receives the row, and either may be left out for rows that bring their own.
    template <class Row>
    Row* add(Row* row, const char* title = nullptr, const char* key = nullptr)
    {
        if (title)
            row->setTitle(preferencesPaneText(title));
        if (key)
            row->setKey(string(key));
        _panel->addPreferenceController(_group, row);
        // The panel now holds the row, so the builder gives up its own reference. The pointer
        // returned is borrowed: callers may go on configuring the row, but must retain it to keep
        // it longer, as is done for the resolution row.
        row->release();
        return row;
    }
    // Makes the row itself and hands it to the overload above. A call such as
    // add<KTBoolPrefCtrl>(title, key) lands here because a text pointer does not convert to a row
    // pointer.
    template <class Row>
    Row* add(const char* title = nullptr, const char* key = nullptr)
    {
        return add(KTNewObject<Row>(), title, key);
    }
    KTBoolPrefCtrl* addBool(const char* title, const char* key) { return add<KTBoolPrefCtrl>(title, key); }
    // The values are what the store receives under the key. What the user reads comes from a
    // formatter or a list of titles that the caller sets on the returned row; without either the
    // values themselves have to be presentable, as the format and language names are.
    KTPopUpPrefCtrl* addPopUp(const char* title, const char* key, KTList* values)
    {
        KTPopUpPrefCtrl* row = add<KTPopUpPrefCtrl>(title, key);
        row->setValues(values);
        return row;
    }

private:
    KTPreferences* _preferences;
    KTPreferencesPanel* _panel;
    KTString* _group = nullptr;
};

KTList* floats(std::initializer_list<float> values)
{
    // The null only ends the argument list, so this makes an empty list to be filled below.
    KTList* list = KTList::createWithObjects(nullptr);
    for (float value : values)
        list->addObject(KTNumber::createWithFloatValue(value));
    return list;
}

KTList* ints(std::initializer_list<int> values)
{
    KTList* list = KTList::createWithObjects(nullptr);
    for (int value : values)
        list->addObject(KTNumber::createWithIntValue(value));
    return list;
}

KTList* localizedTitles(std::initializer_list<const char*> titles)
{
    KTList* list = KTList::createWithObjects(nullptr);
    for (const char* title : titles)
        list->addObject(preferencesPaneText(title));
    return list;
}

// The formatter is autoreleased, so a caller may pass it straight to a row and need not release
// it. Without a unit only the number is shown, with the given count of decimal places.
KTNumberFormatter* numberFormatter(const char* unit, int precision)
{
    KTNumberFormatter* formatter = KTNewObject<KTNumberFormatter>();
    formatter->autorelease();
    if (unit)
        formatter->setUnitString(preferencesPaneText(unit));
    formatter->setPrecision(precision);
    return formatter;
}

// The class is asked for by name, so this file needs no header for each device class. A missing
// device belongs to no class and gives false.
bool isDefaultDeviceOfClass(KTAudioDevice* device, const char* classname)
{
    return device && device->isKindOfClassWithName(string(classname));
}

// Compares with the localised names because the pop-up stores its localised title and not a
// number. "C3" gives 2, "C4" gives 1; "C5", a missing value and an unknown name all give 0.
int octaveDifferenceForName(KTString* name)
{
    if (name && name->isEqualTo(preferencesPaneText("C3")))
        return 2;
    if (name && name->isEqualTo(preferencesPaneText("C4")))
        return 1;
    return 0;
}

} // namespace

// Shared by the ReWire and Bridge panes, and open to other callers with a group of their own. It
// stores 0 ms when nothing is stored, adds the row, and then applies the setting through
// updateHostLatencyOption, so the latency is in force without the user touching the slider.
void QVPreferences::installHostLatencyCtrl(KTPreferences* preferences, KTPreferencesPanel* panel, KTString* groupTitle)
{
    if (!preferences->getObjectForKey(KTSTR("QVHostLatencyOption")))
        preferences->setObjectForKey(KTNumber::createWithFloatValue(0), KTSTR("QVHostLatencyOption"));
    KTNumberFormatter* formatter = numberFormatter("ms", 0);
    // The limits belong to the formatter, which the row takes as its range for both the slider and
    // the text field.
    formatter->setMinFloatValue(0);
    formatter->setMaxFloatValue(2000);
    KTFloatPrefCtrl* row = KTNewObject<KTFloatPrefCtrl>();
    row->setTitle(preferencesPaneText("Host latency:"));
    row->setKey(KTSTR("QVHostLatencyOption"));
    row->setShowTextField(true);
    row->setShowSlider(true);
    row->setRangeFormatter(formatter);
    panel->addPreferenceController(groupTitle, row);
    row->release();
    updateHostLatencyOption();
}

// Repeats one pattern for most settings: write the default, add the row, then apply the stored
// value where the setting needs it at start-up. The default has to come first, since the apply
// step reads the store and would otherwise find nothing on a first run.
void QVPreferences::installPreferenceControllers()
{
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    KTPreferencesPanel* panel = KTPreferencesPanel::getDefaultPreferencesController();
    // Without a store no row is added and no observer is registered, so later changes are not
    // followed either.
    if (!preferences)
        return;
    PaneBuilder pane(preferences, panel);
    panel->setLabelWidth(170);
    panel->setWindowWidth(450);

    // The device page follows the kind of the default device: a client
    // device of a host has its own page, a bridge or ReWire 2 device none.
    KTAudioDevice* device = KTAudioDevice::_getDefaultDevice();
    // Without a default device all three flags are false, and the ordinary audio device page is
    // added below so that the user can pick one.
    const bool isReWire2 = isDefaultDeviceOfClass(device, "KTReWire2AudioDevice");
    const bool isBridge = isDefaultDeviceOfClass(device, "KTBridgeAudioDevice");
    const bool isClient = isDefaultDeviceOfClass(device, "KTVstPipeAudioDevice") || isDefaultDeviceOfClass(device, "KTReWireAudioDevice");
    pane.setGroup("Hardware");
    if (isClient)
        pane.add<KTAudioClientDevicePrefCtrl>();
    else if (!isReWire2 && !isBridge)
        pane.add<KTAudioDevicePrefCtrl>();

    if (isReWire2) {
        pane.setGroup("ReWire");
        pane.defaultBool("QVEnableToStartPlaybackInRenderThread", true);
        pane.addBool("Fast Playback Start (loads audio file into RAM)", "QVEnableToStartPlaybackInRenderThread");
        updateEnableToStartPlaybackInRenderThread();
        pane.defaultBool("QVOpeningFilesTakesTempoFromReWireHost", true);
        pane.addBool("Opening files takes tempo from ReWire host.", "QVOpeningFilesTakesTempoFromReWireHost");
        installHostLatencyCtrl(preferences, panel, pane.getGroup());
    }
    if (isBridge) {
        pane.setGroup("Bridge");
        pane.defaultBool("QVEnableToStartPlaybackInRenderThread", true);
        pane.addBool("Fast Playback Start (loads audio file into RAM)", "QVEnableToStartPlaybackInRenderThread");
        updateEnableToStartPlaybackInRenderThread();
        pane.addBool("Use hardware when playing back asynchronously.", "QVAutoswitchHardwareDeviceEnabled");
        // Only a stored YES is passed on. With NO or no value the device class keeps the state it
        // already has, and no default is written for this key.
        if (preferences->getBoolValueForKey(KTSTR("QVAutoswitchHardwareDeviceEnabled")))
            KTBridgeAudioDevice::setAutoswitchHardwareDeviceEnabled(true);
        pane.defaultValue("QVHostLatencyOption", KTNumber::createWithFloatValue(0));
        installHostLatencyCtrl(preferences, panel, pane.getGroup());
    }

    // Returns to the group opened at the top, so the cache row follows the device page. For a
    // bridge or ReWire 2 device it is the only row this method puts there.
    pane.setGroup("Hardware");
    pane.defaultInt("QVAudioCacheDuration", 10);
    pane.addPopUp("File Cache:", "QVAudioCacheDuration", floats({2.5f, 5, 10, 15, 20}))->setFormatter(numberFormatter("sec", 0));
    updateCacheDuration();

    pane.setGroup("Recording");
    // The format is stored by its title, not its number. Default and pop-up entries both come from
    // getTitleForFormat, so the default matches an entry as long as the preferred format is among
    // the writable ones.
    pane.defaultValue("KTAudioMixerDefaultSoundFileFormat", KTSoundFile::getTitleForFormat(KTSoundFile::getPreferredFileFormat()));
    KTList* formatTitles = KTList::createWithObjects(nullptr);
    KTList* writable = KTSoundFile::getWritableFileFormats();
    // A missing list of writable formats leaves the pop-up empty, and an entry that is not a
    // number is skipped.
    for (int i = 0; writable && i < writable->getCount(); ++i)
        if (auto* format = KTCast<KTNumber>(writable->getObjectAtIndex(i)))
            formatTitles->addObject(KTSoundFile::getTitleForFormat(KTSoundFileFormat(format->getIntValue())));
    pane.addPopUp("File Format:", "KTAudioMixerDefaultSoundFileFormat", formatTitles);
    pane.defaultInt("KTAudioMixerDefaultSoundFileSampleFormat", 64);
    KTRef<KTAudioSampleFormatFormatter> sampleFormats = KTRef<KTAudioSampleFormatFormatter>::adopt(KTNewObject<KTAudioSampleFormatFormatter>());
    // Added without values, since these depend on the chosen file format and are supplied by
    // updateRecordingResolution. That call must come after the default format is stored and after
    // _resolutionRow is set, because it fills the row from the one and reaches it through the
    // other.
    KTPopUpPrefCtrl* resolution = pane.add<KTPopUpPrefCtrl>("Resolution:", "KTAudioMixerDefaultSoundFileSampleFormat");
    _resolutionRow = KTRef<KTObject>::retain(resolution);
    resolution->setFormatter(sampleFormats.get());
    updateRecordingResolution();
    KTFilePathPrefCtrl* folder = pane.add<KTFilePathPrefCtrl>("Audio Folder for unsaved Arrangements:", "QVDefaultRecordingDirectory");
    folder->setFileTypes(nullptr);
    // The user can replace the folder in this row but not clear it. No default is written here, so
    // the key may stay missing until a folder is chosen.
    folder->setAllowsToSetNullValue(false);
    folder->setAllowsToCreateNewFile(false);

    pane.setGroup("Appearance");
    KTString* style = KTCast<KTString>(preferences->getObjectForKey(KTSTR("QVAppearanceStyle")));
    // A missing style, a value that is not text, and "Classic" all become "Gray"; any other stored
    // name is kept.
    if (!style || style->isEqualTo(KTSTR("Classic")))
        pane.forced("QVAppearanceStyle", KTSTR("Gray"));
    pane.addPopUp("Style:", "QVAppearanceStyle", QVAppearance::getTitlesOfAppearances());
    pane.add<KTColorPrefCtrl>("Background:", "QVBackgroundColor");
    pane.add<KTColorPrefCtrl>("Note:", "QVNoteColor");
    pane.add<KTColorPrefCtrl>("Note Border:", "QVNoteBorderColor");
    pane.addPopUp("Brightness:", "QVNoteBrightness", floats({0.25f, 0.5f, 1, 1.5f, 2, 2.5f}))->setFormatter(numberFormatter(nullptr, 1));
    pane.defaultValue("QVUnselectedNoteLightness", KTNumber::createWithFloatValue(0.8f));
    pane.addPopUp("Unselected:", "QVUnselectedNoteLightness", floats({0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f}))
        ->setFormatter(numberFormatter(nullptr, 1));
    pane.defaultBool("KTFollowCursor", true);
    // Reduces the stored mode to 0 or 1, the two values the pop-up offers. A missing key or a
    // stored 2 becomes 1, while a stored 0 stays.
    if (preferences->getObjectForKey(KTSTR("QVFollowModeNumber")) == nullptr || preferences->getIntValueForKey(KTSTR("QVFollowModeNumber")) != 0)
        pane.forced("QVFollowModeNumber", KTNumber::createWithIntValue(1));
    pane.addPopUp("Autoscrolling:", "QVFollowModeNumber", ints({0, 1}))->setTitles(localizedTitles({"Smooth", "Page per Page"}));
    // The view counts the other way round from the store: stored 0 ("Smooth") is passed as 1, and
    // stored 1 ("Page per Page") as 0. Keep this swap if either numbering is touched.
    QVHrmvView::setFollowMode(preferences->getIntValueForKey(KTSTR("QVFollowModeNumber")) == 0 ? 1 : 0);
    pane.defaultValue("QVMidiOctaveToNamedOctaveDifference", preferencesPaneText("C4"));
    pane.addPopUp("Mid C (262) Name:", "QVMidiOctaveToNamedOctaveDifference", localizedTitles({"C3", "C4", "C5"}));
    // On a first run the default "C4" stored just above is read back here and gives a difference
    // of 1.
    TZToneScale::setMidiOctaveToNamedOctaveDifference(
        octaveDifferenceForName(KTCast<KTString>(preferences->getObjectForKey(KTSTR("QVMidiOctaveToNamedOctaveDifference")))));
    pane.defaultInt("QVTempoFieldPrecision", 1);
    // Values and titles are matched by position, so both lists need the same length and order: 0
    // shows "123" and 3 shows "123.456". The value is the number of decimal places that
    // getTempoFieldPrecision answers.
    pane.addPopUp("Tempo Display Format:", "QVTempoFieldPrecision", ints({0, 1, 2, 3}))
        ->setTitles(KTList::createWithObjects(KTSTR("123"), KTSTR("123.4"), KTSTR("123.45"), KTSTR("123.456"), nullptr));
    pane.defaultBool("QVEnableToolTips", true);
    pane.addBool("Show Tool Tips", "QVEnableToolTips");
    KTView::setToolTipsEnabled(preferences->getBoolValueForKey(KTSTR("QVEnableToolTips")));
    pane.defaultBool("QVEnableRealtimeToolTips", true);
    pane.addBool("Show Slider Values while Editing", "QVEnableRealtimeToolTips");
    KTControl::setRealtimeToolTipsEnabled(preferences->getBoolValueForKey(KTSTR("QVEnableRealtimeToolTips")));

    pane.setGroup("New Arrangements");
    KTRef<KTDecibelFormatter> decibels = KTRef<KTDecibelFormatter>::adopt(KTNewObject<KTDecibelFormatter>());
    decibels->setPrecision(0);
    // Both gains are derived by the formatter that later displays them. Using the same variables
    // for the default and the pop-up makes the stored default equal to one of the offered values;
    // separately typed decimals could differ by rounding.
    const float minus6 = decibels->getFloatValueForString(KTSTR("-6 db"));
    const float minus12 = decibels->getFloatValueForString(KTSTR("-12 db"));
    pane.defaultValue("KTAudioMixerDefaultMasterGain", KTNumber::createWithFloatValue(minus6));
    pane.addPopUp("Master Fader Default:", "KTAudioMixerDefaultMasterGain", floats({1.0f, minus6, minus12}))->setFormatter(decibels.get());
    pane.defaultInt("NewArrangementBackgroundShowsBarsAndBeats", 0);
    // Stored as a position in the titles: 0 is bars and beats, 1 seconds, 2 SMPTE. Inserting a
    // title in the middle would change the meaning of values already stored.
    pane.addPopUp("Time Background:", "NewArrangementBackgroundShowsBarsAndBeats", ints({0, 1, 2}))
        ->setTitles(localizedTitles({"Bars & Beats", "Seconds", "SMPTE"}));
    pane.defaultBool("NewArrangementBeatSnapActive", true);
    pane.addBool("Beat Snap active", "NewArrangementBeatSnapActive");
    pane.defaultBool("NewArrangementPitchSnapActive", true);
    pane.addBool("Pitch Snap active", "NewArrangementPitchSnapActive");
    pane.defaultBool("NewArrangementCycleActive", true);
    pane.addBool("Cycle active", "NewArrangementCycleActive");
    pane.defaultBool("NewArrangementFirstRecordingDeterminesTempo", false);
    pane.addBool("First Recording determines Tempo", "NewArrangementFirstRecordingDeterminesTempo");

    pane.setGroup("Plug Ins");
    pane.add<KTAudioPlugInPrefCtrl>();
    panel->setPreferenceControllerHeightSizable(pane.getGroup(), true);

    updateDefaultMidiIn();
    updateDefaultMidiOut();

    pane.setGroup("MIDI Ports");
    struct PortRow {
        const char* title;
        const char* key;
        bool sources;
    };
    // The flag selects which ports the row offers. The inputs, including the time code and clock
    // masters that this program follows, list MIDI sources; the outputs list destinations.
    for (const PortRow& port : {PortRow{"Default Input:", "QVDefaultMidiIn", true}, PortRow{"Default Output:", "QVDefaultMidiOut", false},
             PortRow{"MIDI Time Code In:", "QVMTCMaster", true}, PortRow{"MIDI Time Code Out:", "QVMTCSlave", false},
             PortRow{"MIDI Clock In:", "QVMidiClockMaster", true}, PortRow{"MIDI Clock Out:", "QVMidiClockSlave", false}}) {
        KTMidiPortPrefCtrl* row = pane.add<KTMidiPortPrefCtrl>(port.title, port.key);
        if (port.sources)
            row->setupWithMidiSoures();
        else
            row->setupWithMidiDestinations();
    }

    pane.setGroup("MIDI Remote Control");
    KTMidiDevicesPrefCtrl* devices = pane.add<KTMidiDevicesPrefCtrl>();
    // Device classes are registered by name together with the title the user sees, so the name
    // must match the class exactly, while the title may be translated.
    devices->registerMidiDeviceClassWithTitle(KTSTR("KTMidiControllerDevice"), preferencesPaneText("Generic Controller"));
    devices->registerMidiDeviceClassWithTitle(KTSTR("QVRemoteMixerMackie"), preferencesPaneText("Mackie Control"));
    devices->registerMidiDeviceClassWithTitle(KTSTR("QVRemoteMixerLogic"), preferencesPaneText("Logic Control"));
    devices->registerMidiDeviceClassWithTitle(KTSTR("QVRemoteMixerSAC"), preferencesPaneText("Radikal SAC Control"));
    // Autorun is switched on before the devices are requested. The list that getMidiDevices
    // answers is not used here; the call is made for its effect.
    KTMidiDevice::setAutorunEnabled(true);
    KTMidiDevice::getMidiDevices();

    pane.setGroup("Detection");
    pane.add<QVDetectParametersPrefCtrl>();

    pane.setGroup("Short Cuts");
    pane.add<KTShortCutPrefCtrl>();
    panel->setPreferenceControllerHeightSizable(pane.getGroup(), true);

    pane.setGroup("Other");
    pane.defaultValue("KTPreferredLocaleLanguage", KTLocale::getDefaultLanguage());
    pane.addPopUp("Language:", "KTPreferredLocaleLanguage", KTLocale::getLanguages());
    pane.defaultInt("QVMaximumUndoLevels", 50);
    pane.addPopUp("Undo:", "QVMaximumUndoLevels", ints({1, 10, 25, 50, 100, 500}))->setFormatter(numberFormatter("Levels", 0));
    // Read back from the store rather than passed as 50, so that a number the user chose earlier
    // takes effect.
    KTUndoManager::setDefaultNumberOfLevels(preferences->getIntValueForKey(KTSTR("QVMaximumUndoLevels")));
    pane.defaultBool("QVShouldPlayNotesOnPitchChanges", true);
    pane.addBool("Monitor Note Pitch on Editing", "QVShouldPlayNotesOnPitchChanges");
    pane.defaultBool("QVAlwaysUseBestQuality", false);
    pane.addBool("Always use maximum processing quality", "QVAlwaysUseBestQuality");
    pane.defaultBool("QVProcessStereoChannelsSeparately", false);
    pane.addBool("Process Stereo Channels Separately", "QVProcessStereoChannelsSeparately");
    pane.defaultBool("QVConsiderOriginalScaleNotesOnScaleSnap", true);
    pane.addBool("Consider Original Scale Notes on Scale Snap", "QVConsiderOriginalScaleNotesOnScaleSnap");
    // Must follow the three defaults above. The cached scale snap flag begins as false although
    // its default is YES, so on a first run an earlier reload would find no value for it.
    reloadCachedSwitches();
    pane.defaultBool("QVShouldMakeGroupOnTrillOrSlideSeparation", true);
    pane.addBool("Make Group on Trill or Slide Separation", "QVShouldMakeGroupOnTrillOrSlideSeparation");
    pane.defaultBool("QVOpenDefineEditorOnDoubleClickInTunebay", false);
    pane.addBool("Double Click in Tunebay opens File in QVD Editor", "QVOpenDefineEditorOnDoubleClickInTunebay");
    pane.defaultBool("QVUpdateQVDsToLatestFormat", false);
    pane.addBool("Update QVDs on Saving Arrangement", "QVUpdateQVDsToLatestFormat");
    pane.defaultBool("QVUpdateQVDsInTunebay", false);
    pane.addBool("Auto-Update QVDs in Tunebay", "QVUpdateQVDsInTunebay");
    pane.addBool("Enable Spot to ProTools", "QVShowsProToolsMenu");

    // Test switches of development builds never survive into a user's run.
    for (const char* key : {"QVTestAlternativeAlgorithm", "QVAlwaysRedetectOpenedSourceWavesForTest", "QVFastArchiveAccessEnabled",
             "QVWritePeriodsToQVD", "KTSoundFileReadsAllFileTypes", "QVResetFromOriginalMelodyOnScaleChanges"})
        pane.forced(key, KTNumber::createWithBoolValue(false));
    // Written back to 0 at each start, so a ratio stored during a run does not carry over into the
    // next.
    pane.forced("QVFormantFollowRatio", KTNumber::createWithFloatValue(0));
    if (!preferences->getValueForKey(KTSTR("autoCreateBugReportAfterCrash")))
        preferences->setObjectForKey(KTNumber::createWithBoolValue(true), KTSTR("autoCreateBugReportAfterCrash"));

    // Registered at the end, when the defaults are stored and the rows exist, so that
    // handleNotification finds both in place when a change arrives.
    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    center->registerObserver(this, KTSTR("KTPreferencesDidChangeNotification"), nullptr);
    center->registerObserver(this, KTSTR("KTPreferencesPanelDidChangeNotification"), nullptr);
    updateCacheDuration();
}
