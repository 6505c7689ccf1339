// The family's preferences object: its singleton, defaults, cached switches,
// port choices, recording folder, detection sets and change reactions. The
// user actions and the panes have files of their own.
#include "Common/UserInterface/Application/QVPreferences.h"

#include "Common/Model/Analysis/QVDetectSoundfileParameters.h"
#include "Common/Model/Resynthesis/QVPlaySegStruct.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/UserInterface/Appearances/QVAppearance.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "Common/UserInterface/Preferences/QVDetectParametersPrefCtrl.h"
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"
#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTAudio/Devices/KTBridgeAudioDevice.h"
#include "KTAudio/Devices/KTReWire2AudioDevice.h"
#include "KTAudio/Midi/KTMidiPort.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Strings/KTGeometryStrings.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Controls/KTControl.h"
#include "KTUserInterface/Preferences/KTPreferenceController.h"
#include "KTUserInterface/Preferences/KTPreferencesPanel.h"
#include "KTUserInterface/Views/KTView.h"
#include "KTUserInterface/Windows/KTWindow.h"

// Keeps engine and interface settings in step with the stored preferences. A change notification
// enters through handleNotification, which reads the changed key and passes it to the panel or the
// store handler; the store handler then calls the update method for that key. Those methods read
// the store again rather than take a value from the notification, so they can also be called
// without one. State shared across calls is the installed singleton, its three cached switches and
// the flag that limits the restart alert. The cached switches hold false until
// reloadCachedSwitches has run.
KT_IMPLEMENT_CLASS(QVPreferences, KTObject)

namespace {
// Installed on the main thread at start, before the audio thread reads the
// switches through it.
QVPreferences* installedPreferences = nullptr;
// The restart alert for an advanced setting is shown once per run.
bool advancedSettingAlertShown = false;

// The result depends on the user's language. Stored values compared with it, such as "None", "All"
// or "C3", match only if they were written in the same wording.
KTString* preferencesText(const char* text) { return KTLocale::getUserLocalizedCString(text, "Preferences"); }

// Callers test the result for null and then fall back to a fixed value or leave the current
// setting alone.
KTPreferences* store() { return KTPreferences::getDefaultPreferences(); }

// Tests presence, not value: a stored false or 0 counts as set.
bool isMissing(KTPreferences* preferences, const char* key)
{
    return preferences->getObjectForKey(KTString::createWithCString(key)) == nullptr;
}

// Writes only when the key is absent, so a user's own choice survives each later start, and
// repeated calls change nothing.
void defaultObject(KTPreferences* preferences, const char* key, KTObject* value)
{
    if (isMissing(preferences, key))
        preferences->setObjectForKey(value, KTString::createWithCString(key));
}


// A subclass of the named class matches too; without a default device the answer is false.
bool isDefaultDeviceOfClass(const char* classname)
{
    KTAudioDevice* device = KTAudioDevice::_getDefaultDevice();
    return device && device->isKindOfClassWithName(KTString::createWithCString(classname));
}

// Selects which half of the MIDI port interface the shared helpers below use, so that input and
// output follow the same rules.
enum class PortSide { sources, destinations };

// Nothing for no store, no text or "None"; a list otherwise.
KTList* portsForKey(KTString* key, PortSide side)
{
    KTPreferences* preferences = store();
    // The cast turns a stored object of another type into null, which is then handled like a
    // missing text.
    KTString* text = preferences ? KTCast<KTString>(preferences->getObjectForKey(key)) : nullptr;
    if (!text || text->isEqualTo(preferencesText("None")))
        return nullptr;
    if (text->isEqualTo(preferencesText("All")))
        return side == PortSide::sources ? KTMidiPort::getSources() : KTMidiPort::getDestinations();
    // A description that matches no port, for example that of an unplugged device, gives an empty
    // list, whereas "None" gives null. Callers can tell the two apart.
    KTList* ports = KTList::createWithObjects(nullptr);
    KTMidiPort* port = side == PortSide::sources ? KTMidiPort::getSourceWithDescription(text)
                                                 : KTMidiPort::getDestinationWithDescription(text);
    if (port)
        ports->addObject(port);
    return ports;
}

// Default ports follow the stored text; nothing stored leaves them as they are.
void updateDefaultPorts(const char* key, PortSide side)
{
    KTPreferences* preferences = store();
    KTString* storedKey = KTString::createWithCString(key);
    // This test has to come before portsForKey, which returns null both for a missing key and for
    // "None". Here a missing key keeps the current default ports, while a stored "None" passes
    // null to the setter.
    if (!preferences || !preferences->getObjectForKey(storedKey))
        return;
    KTList* ports = portsForKey(storedKey, side);
    if (side == PortSide::sources)
        KTMidiPort::setDefaultSources(ports);
    else
        KTMidiPort::setDefaultDestinations(ports);
}
} // namespace

void QVPreferences::initObject()
{
    KTObject::initObject();
    // The switches start as false without consulting the store; reloadCachedSwitches brings in the
    // stored values.
    _alwaysUseBestQuality = false;
    _processStereoChannelsSeparately = false;
    _considerOriginalScaleNotesOnScaleSnap = false;
}

void QVPreferences::releaseObjects()
{
    // The center does not retain its observers: once released, no change of
    // the store may reach this object.
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
    _resolutionRow = KTRef<KTObject>();
    KTObject::releaseObjects();
}

// Falls back to 1 only when nothing is stored. Testing for the object first lets a stored 0 be
// returned as 0 instead of being taken for a missing value.
int QVPreferences::getTempoFieldPrecision()
{
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    if (!preferences || !preferences->getObjectForKey(KTSTR("QVTempoFieldPrecision")))
        return 1;
    return preferences->getIntValueForKey(KTSTR("QVTempoFieldPrecision"));
}

// Creates a plain QVPreferences on first use if setSI has installed nothing before. There is no
// lock around the test and the creation, so the first call must not race with another.
QVPreferences* QVPreferences::si()
{
    if (!installedPreferences)
        installedPreferences = KTNewObject<QVPreferences>();
    return installedPreferences;
}

// The first object installed wins: a later one is ignored and not retained, and the caller gets
// the existing one back. Passing null is allowed and amounts to calling si(). An object to be used
// in place of the plain one must therefore be passed before anything calls si().
QVPreferences* QVPreferences::setSI(QVPreferences* preferences)
{
    if (!installedPreferences && preferences) {
        // This reference belongs to the global pointer and is given back in
        // _resetInstalledPreferences.
        preferences->retain();
        installedPreferences = preferences;
    }
    return si();
}

void QVPreferences::_resetInstalledPreferences()
{
    if (QVPreferences* preferences = installedPreferences) {
        // The pointer is cleared before the release, so code that runs during teardown can't reach
        // the dying object through it. The next si() call makes a new object.
        installedPreferences = nullptr;
        preferences->release();
    }
}

//==============================================================================
// Defaults

void QVPreferences::setupDefaults()
{
    KTPreferences* preferences = store();
    if (!preferences)
        return;
    // Window frames are stored as text made from the rectangle, not as a rectangle object.
    defaultObject(preferences, "QVFileBrowserControllerWindowFrame", KTStringFromRect(KTMakeRect(374, 418, 650, 350)));
    defaultObject(preferences, "QVFileBrowserShowsOverview", KTNumber::createWithBoolValue(true));
    defaultObject(preferences, "QVFileBrowserDisplayMode", KTNumber::createWithIntValue(2));
    defaultObject(preferences, "QVTransportBarControllerWindowFrame", KTStringFromRect(KTMakeRect(320, 686, 489, 82)));
    defaultObject(preferences, "QVShowInitialOnlineHelp", KTNumber::createWithBoolValue(true));
}

void QVPreferences::setupDefaultsForVersion() { QVDetectParametersPrefCtrl::createDefaultParameterSetsIfNecessary(); }

// Copies all three switches at once, whichever of them changed, so that readers of the cached
// values need no lookup in the store. Without a store the previous values stay.
void QVPreferences::reloadCachedSwitches()
{
    KTPreferences* preferences = store();
    if (!preferences)
        return;
    setAlwaysUseBestQuality(preferences->getBoolValueForKey(KTSTR("QVAlwaysUseBestQuality")));
    setProcessStereoChannelsSeparately(preferences->getBoolValueForKey(KTSTR("QVProcessStereoChannelsSeparately")));
    setConsiderOriginalScaleNotesOnScaleSnap(preferences->getBoolValueForKey(KTSTR("QVConsiderOriginalScaleNotesOnScaleSnap")));
}

//==============================================================================
// MIDI ports

KTList* QVPreferences::_getSourcePortsForString(KTString* key) { return portsForKey(key, PortSide::sources); }

KTList* QVPreferences::_getDestinationPortsForString(KTString* key) { return portsForKey(key, PortSide::destinations); }

// A master is a device whose clock is received, so its port is looked up among the sources; a
// slave is sent to, so its port comes from the destinations. The time code pair below follows the
// same rule.
KTList* QVPreferences::getMidiClockMasterPorts() { return _getSourcePortsForString(KTSTR("QVMidiClockMaster")); }

KTList* QVPreferences::getMidiClockSlavePorts() { return _getDestinationPortsForString(KTSTR("QVMidiClockSlave")); }

KTList* QVPreferences::getMidiTimeCodeMasterPorts() { return _getSourcePortsForString(KTSTR("QVMTCMaster")); }

KTList* QVPreferences::getMidiTimeCodeSlavePorts() { return _getDestinationPortsForString(KTSTR("QVMTCSlave")); }

// Leaves the default sources unchanged if the user has never stored a choice; the output
// counterpart does the same for the destinations.
void QVPreferences::updateDefaultMidiIn() { updateDefaultPorts("QVDefaultMidiIn", PortSide::sources); }

void QVPreferences::updateDefaultMidiOut() { updateDefaultPorts("QVDefaultMidiOut", PortSide::destinations); }

//==============================================================================
// Derived engine settings

void QVPreferences::updateCacheDuration()
{
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    // The durations are left alone while playback may start outside the main thread.
    if (!manager->isStartingPlaybackLimitedToMainThread())
        return;
    KTPreferences* preferences = store();
    const double duration = preferences ? preferences->getDoubleValueForKey(KTSTR("QVAudioCacheDuration")) : 0;
    // A missing store, a missing value and a stored 0 all lead to the fixed durations in the other
    // branch.
    if (duration != 0) {
        // One fifth of the duration goes before and four fifths after, with half of it as preload.
        // A stored 10 gives 10 / 5 = 2, 10 / 5 * 4 = 8 and 10 * 0.5 = 5.
        KTSoundFile::setDefaultPreCacheDuration(duration / 5);
        KTSoundFile::setDefaultPostCacheDuration(duration / 5 * 4);
        QVPlaySegStruct::setPreloadDuration(duration * 0.5);
    } else {
        KTSoundFile::setDefaultPreCacheDuration(2);
        KTSoundFile::setDefaultPostCacheDuration(2);
        QVPlaySegStruct::setPreloadDuration(4);
    }
}

// Hands the same value to both device classes so that they can't differ; without a store it is 0.
void QVPreferences::updateHostLatencyOption()
{
    KTPreferences* preferences = store();
    const float latency = preferences ? preferences->getFloatValueForKey(KTSTR("QVHostLatencyOption")) : 0;
    KTReWire2AudioDevice::setHostLatency(latency);
    KTBridgeAudioDevice::setHostLatency(latency);
}

void QVPreferences::updateEnableToStartPlaybackInRenderThread()
{
    KTPreferences* preferences = store();
    QVHarmovaApplication* application = QVHarmovaApplication::getFamilyApplication();
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    // The stored wish alone is not enough: the default device must also be of the ReWire class.
    // With the option on and another device as default, the result is false and the mode is turned
    // off again below.
    const bool wanted = preferences && preferences->getBoolValueForKey(KTSTR("QVEnableToStartPlaybackInRenderThread"))
        && isDefaultDeviceOfClass("KTReWire2AudioDevice");
    if (!application)
        return;
    if (wanted) {
        // The application is called only when the mode really has to change, so running this
        // method again with the same settings does nothing.
        if (manager->isStartingPlaybackLimitedToMainThread())
            application->enableToStartPlaybackInRenderThread();
    } else if (!manager->isStartingPlaybackLimitedToMainThread()) {
        application->redisableToStartPlaybackInRenderThread();
    }
}

//==============================================================================
// Recording

KTFilePath* QVPreferences::getDefaultRecordingPath()
{
    KTPreferences* preferences = store();
    KTObject* stored = preferences ? preferences->getObjectForKey(KTSTR("QVDefaultRecordingDirectory")) : nullptr;
    // The store may hold the folder as a path object, which is what chooseDefaultRecordingPath
    // writes, or as POSIX text. Both are accepted; empty text counts as no folder. Existence is
    // not checked here but in isDefaultRecordingPathAvailable.
    if (auto* path = KTCast<KTFilePath>(stored))
        return path;
    auto* text = KTCast<KTString>(stored);
    return text && text->getLength() > 0 ? KTFilePath::createWithPosixPath(text) : nullptr;
}

bool QVPreferences::isDefaultRecordingPathAvailable()
{
    KTFilePath* folder = getDefaultRecordingPath();
    return folder && folder->isDirectory();
}

// Returns true only after a folder has been stored. A cancelled alert or panel, a selection of
// more or less than one item, or an item that isn't a directory leaves the preference as it was.
bool QVPreferences::chooseDefaultRecordingPath()
{
    KTApplication* application = KTApplication::getApplication();
    KTPreferences* preferences = store();
    if (!application || !preferences)
        return false;
    const int answer = application->runAlertPanel(nullptr,
        preferencesText("Please choose a folder to record audio files in unsaved arrangements. You can change this setting in the recording preferences later."),
        preferencesText("Choose Folder"), preferencesText("Cancel"), nullptr, KTAlertAlternateAnswer);
    // Answer 0 goes on to the folder panel; every other answer ends the attempt.
    if (answer != 0)
        return false;
    KTList* chosen = application->runOpenPanel(nullptr, nullptr, true, false);
    if (!chosen || chosen->getCount() != 1)
        return false;
    auto* folder = KTCast<KTFilePath>(chosen->getObjectAtIndex(0));
    if (!folder || !folder->isDirectory())
        return false;
    preferences->setObjectForKey(folder, KTSTR("QVDefaultRecordingDirectory"));
    return true;
}

// The cast is unchecked, so _resolutionRow may only ever hold a KTPopUpPrefCtrl or nothing.
// Callers must expect null.
KTPopUpPrefCtrl* QVPreferences::getResolutionPreferenceController() const
{
    return static_cast<KTPopUpPrefCtrl*>(_resolutionRow.get());
}

// Works out which sample formats the default file format and the application allow, moves the
// stored choice if it is no longer among them, and refills the popup row if there is one.
void QVPreferences::updateRecordingResolution()
{
    // The supported formats are copied into a list of its own, because entries are removed below
    // and the list handed out by KTSoundFile must not change.
    KTList* formats = KTList::createWithObjects(nullptr);
    if (KTList* supported = KTSoundFile::getSampleFormatsForFileFormat(KTAudioMixer::getDefaultSoundFileFormat()))
        formats->addObjectsFromList(supported);
    QVHarmovaApplication* application = QVHarmovaApplication::getFamilyApplication();
    // Without an application the limit is 32 bits per sample.
    const int maximumBits = application ? application->getMaximumSoundBitResolution() : 32;
    // Runs from the end so that a removal doesn't shift entries still to be visited. With a
    // maximum of 24 and formats of 16, 24 and 32 bits, only the 32-bit one goes. Entries that
    // aren't numbers are dropped too.
    for (int i = formats->getCount() - 1; i >= 0; --i) {
        auto* format = KTCast<KTNumber>(formats->getObjectAtIndex(i));
        if (!format || KTAudioBitsPerSampleForFormat(KTAudioSampleFormat(format->getIntValue())) > maximumBits)
            formats->removeObjectAtIndex(i);
    }
    KTNumber* current = KTNumber::createWithIntValue(int32_t(KTAudioMixer::getDefaultSampleFormat()));
    // A current format that was filtered out is replaced by the last one left in the list; one
    // that is still allowed is not touched.
    if (KTPreferences* preferences = store(); preferences && !formats->containsObject(current))
        preferences->setObjectForKey(formats->getLastObject(), KTSTR("KTAudioMixerDefaultSoundFileSampleFormat"));
    if (KTPopUpPrefCtrl* row = getResolutionPreferenceController())
        row->setValues(formats);
}

//==============================================================================
// Detection parameter sets

KTList* QVPreferences::getDetectSoundFileParameterSets()
{
    KTPreferences* preferences = store();
    // Null means no store, no stored sets or a stored object that isn't a list.
    return preferences ? KTCast<KTList>(preferences->getObjectForKey(KTSTR("QVDetectSoundFileParameterSets"))) : nullptr;
}

void QVPreferences::setDetectSoundFileParameterSets(KTList* sets)
{
    if (KTPreferences* preferences = store())
        preferences->setObjectForKey(sets, KTSTR("QVDetectSoundFileParameterSets"));
}

QVDetectSoundfileParameters* QVPreferences::getSelectedDetectSoundFileParameterSet()
{
    return QVDetectSoundfileParameters::getSelectedParameterSetInPreferences();
}

// The selection is remembered by title, not as the set itself, and null passes a null title to the
// store. Choosing a set also turns off the stored question about custom detection parameters.
void QVPreferences::setSelectedDetectSoundFileParameterSet(QVDetectSoundfileParameters* set)
{
    KTPreferences* preferences = store();
    if (!preferences)
        return;
    preferences->setObjectForKey(set ? set->getTitle() : nullptr, KTSTR("QVSelectedDetectSoundFileParameterSetTitle"));
    preferences->setObjectForKey(KTNumber::createWithBoolValue(false), KTSTR("QVAskIfCustomDetectionParametersAreActive"));
}

//==============================================================================
// Change handling

void QVPreferences::_resetAdvancedSettingAlert() { advancedSettingAlertShown = false; }

void QVPreferences::advancedSettingDidChange()
{
    if (advancedSettingAlertShown)
        return;
    // The alert is for changes made while the preferences window is on screen. A change that
    // arrives while it is hidden returns before the flag is set, so it doesn't use up the one
    // alert of this run.
    KTWindow* window = KTPreferencesPanel::getDefaultPreferencesController()->getWindow();
    KTApplication* application = KTApplication::getApplication();
    if (!window || !window->isVisible() || !application)
        return;
    // Set before the alert runs: another change handled while the alert is open then returns at
    // the first test instead of opening a second one.
    advancedSettingAlertShown = true;
    application->runAlertPanel(preferencesText("Advanced Settings"),
        preferencesText("Please restart the application for the changed advanced setting to take effect."), nullptr, nullptr, nullptr);
}

// Both notifications carry the changed key in their user info. One without a usable key, or with
// another name, is ignored.
void QVPreferences::handleNotification(KTNotification* notification)
{
    KTDictionary* info = notification->getUserInfo();
    KTString* key = info ? KTCast<KTString>(info->getObjectForKey(KTSTR("key"))) : nullptr;
    if (!key)
        return;
    if (notification->getName()->isEqualTo(KTSTR("KTPreferencesPanelDidChangeNotification")))
        handlePanelChange(key);
    else if (notification->getName()->isEqualTo(KTSTR("KTPreferencesDidChangeNotification")))
        handleStoreChange(key);
}

// Handles changes made in the preferences panel that need a message to the user; effects on the
// engine belong to handleStoreChange.
void QVPreferences::handlePanelChange(KTString* key)
{
    KTApplication* application = KTApplication::getApplication();
    KTPreferences* preferences = store();
    if (key->isEqualTo(KTSTR("KTPreferredLocaleLanguage"))) {
        KTString* language = preferences ? KTCast<KTString>(preferences->getObjectForKey(key)) : nullptr;
        KTLocale* locale = language ? KTLocale::getLocaleWithLanguage(language) : nullptr;
        // The locale is switched only if one exists for the stored language and it isn't already
        // in use. The restart message appears in either case and is looked up after the switch.
        if (locale && locale != KTLocale::getUserLocale())
            KTLocale::setUserLocale(locale);
        if (application)
            application->runAlertPanel(nullptr, preferencesText("Restart the application for the changes to take effect."), nullptr,
                nullptr, nullptr);
    } else if (key->isEqualTo(KTSTR("KTAudioMixerDefaultMasterGain")) && application) {
        application->runAlertPanel(preferencesText("Master Fader Default"),
            preferencesText("The master fader default position does effect new arrangements only. Use the mixer to change the gain of the current or saved arrangements."),
            nullptr, nullptr, nullptr);
    }
}

// Works in two stages. The first is a chain in which one branch at most runs; the second is a row
// of separate tests. Within the second, the order around the null check matters, because it
// decides what happens when a key has been removed.
void QVPreferences::handleStoreChange(KTString* key)
{
    KTPreferences* preferences = store();
    if (!preferences)
        return;
    auto is = [key](const char* name) { return key->isEqualTo(KTString::createWithCString(name)); };
    // Read once for the null check and the text casts below; the numeric and boolean settings are
    // fetched again by key.
    KTObject* stored = preferences->getObjectForKey(key);

    // The first of these that matches.
    if (is("KTAudioMixerDefaultSoundFileFormat")) {
        // Another file format may support other sample formats, so the resolution choices have to
        // be worked out again.
        updateRecordingResolution();
    } else if (is("QVAlwaysUseBestQuality") || is("QVProcessStereoChannelsSeparately")
        || is("QVConsiderOriginalScaleNotesOnScaleSnap")) {
        reloadCachedSwitches();
    } else if (is("QVDefaultRecordingDirectory")) {
        KTFilePath* folder = getDefaultRecordingPath();
        // Only success is reported: a folder that cannot be made says nothing.
        if (folder && !folder->isFile() && !folder->isDirectory() && folder->createDirectoryPath())
            if (KTApplication* application = KTApplication::getApplication())
                application->runAlertPanel(preferencesText("Recording"), preferencesText("Default recording directory created."), nullptr,
                    nullptr, nullptr);
    }

    // Then every one that matches.
    QVHarmovaApplication* application = QVHarmovaApplication::getFamilyApplication();
    // The tests from here to the null check also run when the key was removed, since the methods
    // they call deal with a missing value themselves. Removing QVAudioCacheDuration, for instance,
    // brings back the fixed durations of 2, 2 and 4.
    if (is("QVDefaultMidiOut"))
        updateDefaultMidiOut();
    if (is("QVDefaultMidiIn"))
        updateDefaultMidiIn();
    if ((is("QVMidiClockMaster") || is("QVMidiClockSlave") || is("QVMTCMaster") || is("QVMTCSlave")) && application)
        application->updateTimeManagerSync();
    if (is("KTLoggingEnabled"))
        advancedSettingDidChange();
    if (is("QVAudioCacheDuration"))
        updateCacheDuration();
    if (is("QVEnableToStartPlaybackInRenderThread"))
        updateEnableToStartPlaybackInRenderThread();
    // Below this point a removed key has no effect. Without this return, the boolean and numeric
    // reads would apply a value nobody stored.
    if (!stored)
        return;
    if (is("QVAppearanceStyle"))
        if (auto* title = KTCast<KTString>(stored))
            QVAppearance::selectAppearanceWithTitle(title);
    // If there is no default device the change is not applied here, though the value stays in the
    // store.
    if (is("QVAudioDeviceSampleRate"))
        if (KTAudioDevice* device = KTAudioDevice::_getDefaultDevice())
            device->setSampleRate(preferences->getDoubleValueForKey(key));
    if (is("QVAudioDeviceBufferSize"))
        if (KTAudioDevice* device = KTAudioDevice::_getDefaultDevice())
            device->setBufferSize(preferences->getIntValueForKey(key));
    if (is("QVEnableToolTips"))
        KTView::setToolTipsEnabled(preferences->getBoolValueForKey(key));
    if (is("QVEnableRealtimeToolTips"))
        KTControl::setRealtimeToolTipsEnabled(preferences->getBoolValueForKey(key));
    if (is("QVFollowModeNumber")) {
        // The sense is inverted: a stored 0 gives mode 1, and any other number gives mode 0. The
        // next call takes its value from KTFollowCursor, not from the key that changed.
        QVHrmvView::setFollowMode(preferences->getIntValueForKey(key) == 0 ? 1 : 0);
        QVHrmvView::setVisibleRectFollowsPositionMarker(preferences->getBoolValueForKey(KTSTR("KTFollowCursor")));
    }
    if (is("QVMidiOctaveToNamedOctaveDifference")) {
        auto* name = KTCast<KTString>(stored);
        // "C3" gives 2, "C4" gives 1 and anything else, including an object that isn't text, gives
        // 0. MIDI note 60 shows the idea: 60 / 12 is octave 5, 5 - 2 names it C3 and 5 - 1 names
        // it C4.
        TZToneScale::setMidiOctaveToNamedOctaveDifference(
            name && name->isEqualTo(preferencesText("C3")) ? 2 : name && name->isEqualTo(preferencesText("C4")) ? 1 : 0);
    }
    if (is("QVAutoswitchHardwareDeviceEnabled")) {
        // Running playback is stopped before the device option changes underneath it. A missing
        // time manager counts as not playing, and the option is still set.
        KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager();
        if (manager && manager->isPlaying() && application)
            application->stop();
        KTBridgeAudioDevice::setAutoswitchHardwareDeviceEnabled(preferences->getBoolValueForKey(key));
    }
    if (is("QVHostLatencyOption"))
        updateHostLatencyOption();
}

// Leaves the dictionary passed in unchanged and returns a copy with the two limits added,
// replacing any already there. Null is accepted and gives a dictionary with just the limits. The
// order of the limits is not checked, so the caller must pass the smaller one first.
KTDictionary* DictWithMinAndMaxValue(KTDictionary* dictionary, float minValue, float maxValue)
{
    KTDictionary* copy = dictionary ? KTDictionary::createWithDictionary(dictionary) : KTDictionary::create();
    copy->setObjectForKey(KTNumber::createWithFloatValue(minValue), KTSTR("minValue"));
    copy->setObjectForKey(KTNumber::createWithFloatValue(maxValue), KTSTR("maxValue"));
    return copy;
}
