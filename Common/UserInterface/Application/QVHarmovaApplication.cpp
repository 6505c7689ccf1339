// The family application: its start-up steps, its temporary playback
// switches and its answers as the resynthesis engine's host.
#include "Common/UserInterface/Application/QVHarmovaApplication.h"

#include "Common/UserInterface/Application/QVAudioPlugInHostDelegate.h"
#include "Common/UserInterface/Application/QVPreferences.h"
#include "Common/UserInterface/Appearances/QVAppearance.h"
#include "Common/UserInterface/Documents/QVArrangementDocument.h"
#include "Common/UserInterface/EditorWindows/QVHrmvViewController.h"
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"
#include "Common/UserInterface/ImportExport/QVExportPanel.h"
#include "Common/UserInterface/Panels/QVOnlineHelp.h"
#include "Common/UserInterface/Panels/QVSetupAssistant.h"
#include "Common/UserInterface/Panels/QVTransportBarController.h"
#include "Common/UserInterface/Representations/TZRepresentationTypes.h"
#include "Common/Model/Arrangement/QVArrangementPlayer.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Resynthesis/KTHannWindows.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "Common/Model/Soundbanks/QVSoundbank.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTAudio/Devices/KTBridgeAudioDevice.h"
#include "KTAudio/Devices/KTClientDeviceSupport.h"
#include "KTAudio/Devices/KTReWire2AudioDevice.h"
#include "KTAudio/Devices/KTReWireAudioDevice.h"
#include "KTAudio/Devices/KTVstPipeAudioDevice.h"
#include "KTAudio/Midi/KTMidiClockSync.h"
#include "KTAudio/Midi/KTMidiComponent.h"
#include "KTAudio/Midi/KTMidiPort.h"
#include "KTAudio/Midi/KTMidiQueue.h"
#include "KTAudio/Midi/KTMidiTimeCodeSync.h"
#include "KTAudio/MidiFiles/KTMidiFile.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Mixer/KTAudioMixerAux.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTAudio/PlugIns/KTAudioPlugInDescription.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerController.h"
#include "KTAudio/UserInterface/Panels/KTSoundFileRegionPanel.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Threads/KTRealTimeMailbox.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Controls/KTSlider.h"
#include "KTUserInterface/Diagnostics/KTBetaChecklistDocument.h"
#include "KTUserInterface/Diagnostics/KTBugReport.h"
#include "KTUserInterface/Diagnostics/KTBugReportWindowController.h"
#include "KTUserInterface/Events/KTTimer.h"
#include "KTUserInterface/Graphics/KTImageFile.h"
#include "KTUserInterface/Preferences/KTShortCutPrefCtrl.h"
#include "Platform/Values/PlatformIdentifiers.h"

#include <cstdlib>
#include "Common/Model/Analysis/QVNoteDetection.h"
#include "Common/UserInterface/Application/QVGeneralNotesPasteboardHost.h"
#include "Common/UserInterface/Application/QVSharedProgressPanelHost.h"
#include "Common/Model/Arrangement/QVArrangement.h"
#include "KTAudio/Mixer/KTAudioMixer.h"

// Starts the application up, takes it down again and answers questions that the engine, the client
// devices and the notification centre put to it. initObject installs this object behind several
// process-wide hooks, and releaseObjects takes those hooks out again. In between, awake runs the
// start-up steps in a fixed order: preferences, time manager, devices, plug-ins, mixer, MIDI, then
// the running device and the documents. Later steps read what earlier ones set, so the order
// matters. Once awake has set _hasFinishedLaunching, files can be opened, and notifications drive
// the rest through handleNotification.
KT_IMPLEMENT_CLASS(QVHarmovaApplication, KTApplication)

namespace {
// Made on the main thread together with the application, so that the audio
// thread's questions never create them.
QVExportPanel* exportPanelOfApplication = nullptr;
// Kept as a plain pointer so that the quality questions below read it directly and need no call to
// si(). It is null until initObject runs, and those questions then answer false.
QVPreferences* preferencesOfApplication = nullptr;

// The pool asks the application about analysis files of a newer version.
int askApplicationAboutFutureDefinitionFile(KTFilePath* path)
{
    // The cast gives null when the running application is of another class, and the pool then gets
    // 0 as its answer without the user being asked.
    auto* application = KTCast<QVHarmovaApplication>(KTApplication::getApplication());
    return application ? application->asksUserToTryOpenFutureQVD(path) : 0;
}

// Note detection asks the application whether notes reach the file's ends.
bool askApplicationWhetherNotesExtendToFileLimits()
{
    auto* application = KTCast<QVHarmovaApplication>(KTApplication::getApplication());
    return application && application->wantsNotesToExtendToSoundfileLimits();
}

// The client devices ask whether a document is open before they lay out the mixer for a host.
bool applicationHasDocument()
{
    // Both the application and its document list may be missing, and each case counts as no open
    // document. The list includes documents of every kind, not just arrangements.
    KTApplication* application = KTApplication::getApplication();
    KTList* documents = application ? application->getDocuments() : nullptr;
    return documents && documents->getCount() > 0;
}
} // namespace

// Several texts fetched here serve as format strings, so a translation has to keep the same %@
// placeholders in the same order. "Last time you have used %@ %@..." receives the title first and
// the stored version second.
KTString* QVHarmovaApplication::getLocalizedText(const char* text)
{
    return KTLocale::getUserLocalizedCString(text, "Application");
}

// The base class is set up first because the steps after it register and publish this object. Each
// global hook installed here has its counterpart in releaseObjects, so a hook added here needs a
// line there too, or it would go on pointing at a destroyed application.
void QVHarmovaApplication::initObject()
{
    KTApplication::initObject();
    _timeStamp = KTNewObject<KTAudioTimeStamp>();
    _mainTimeStamp = KTNewObject<KTAudioTimeStamp>();
    _mailbox = new KTRealTimeMailbox(4);
    // The last argument limits this registration to notifications sent by the application itself.
    // The other registrations by name pass nullptr there.
    KTNotificationCenter::getDefaultCenter()->registerObserver(this, KTSTR("QVHarmovaApplicationSongTimeFaultNotification"), this);
    // Holds the help windows that openDocumentWithContentsOfFile creates. Their local references
    // end with that call, so this list is what keeps them open.
    _tutorialWindows = KTNewObject<KTList>();
    exportPanelOfApplication = QVExportPanel::exportPanel();
    preferencesOfApplication = QVPreferences::si();
    // From here on the engine may ask isExporting and the quality questions, so the panel and
    // preferences pointers are fetched before this line.
    QVResynthesisHost::setHost(this);
    QVSourceWavePool::setFutureDefinitionFileFunction(&askApplicationAboutFutureDefinitionFile);
    QVDetection_setNotesExtendToFileLimitsFunction(&askApplicationWhetherNotesExtendToFileLimits);
    QVProgressPanelHost::setHost(QVSharedProgressPanelHost::si());
    QVNotesPasteboardHost::setHost(QVGeneralNotesPasteboardHost::si());
    // Plug-in hosting asks this application, no longer the headless default.
    KTAudioPlugInHostDelegate::setDelegate(QVAudioPlugInHostDelegate::getSharedDelegate());
    // A host lays out the mixer only for an open document.
    KTClientDeviceSetDocumentQuery(&applicationHasDocument);
    installModelAnswers();
}

// Undoes initObject and whatever start-up added, and can run on an application that never got as
// far as awake: the existing time manager is looked up without creating one, and members still
// null are skipped. Outside references to this object go first, the owned objects after them, and
// the base class last.
void QVHarmovaApplication::releaseObjects()
{
    // The time manager keeps a plain pointer to its delegate.
    if (KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager())
        if (manager->getAudioTimeManagerDelegate() == static_cast<KTAudioTimeManagerDelegate*>(this))
            manager->setAudioTimeManagerDelegate(nullptr);
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
    // The queue is cut off from what feeds it before the reference is given up, so no MIDI port
    // goes on delivering into a queue the application has let go of.
    if (_defaultMidiInQueue)
        _defaultMidiInQueue->disconnect();
    KTReleaseAndClear(_defaultMidiInQueue);
    KTReleaseAndClear(_mixer);
    // The time tracks own their cursors: forgetting them is enough.
    _timeTrackClient.store(nullptr);
    _preparedTimeTrackClient = nullptr;
    _preparedTimeTrack = nullptr;
    _playingTimeTrack = nullptr;
    stopPlaySegmentUpdateTimer();
    // The loop runs over the addresses of the members, not over their values, so that
    // KTReleaseAndClear sets the members themselves to null. Each timer is invalidated before its
    // release, since a timer still scheduled could otherwise fire at an application that is being
    // torn down.
    for (KTTimer** timer : {&_singleNoteStepTimer, &_restartAfterScrubTimer, &_tempoTappingTimers[0], &_tempoTappingTimers[1]})
        if (*timer) {
            (*timer)->invalidate();
            KTReleaseAndClear(*timer);
        }
    KTReleaseAndClear(_tapList);
    KTReleaseAndClear(_lastTempoTappingTimeMap);
    KTReleaseAndClear(_timeStamp);
    KTReleaseAndClear(_mainTimeStamp);
    delete _mailbox;
    _mailbox = nullptr;
    KTReleaseAndClear(_tutorialWindows);
    _currentHrmvViewController = nullptr;
    // The hooks are global. They are cleared only while this object is still the engine's host, so
    // destroying one application leaves the hooks of another that has taken over untouched.
    if (QVResynthesisHost::getHost() == this) {
        QVResynthesisHost::setHost(nullptr);
        QVSourceWavePool::setFutureDefinitionFileFunction(nullptr);
        QVDetection_setNotesExtendToFileLimitsFunction(nullptr);
        QVProgressPanelHost::setHost(nullptr);
        QVNotesPasteboardHost::setHost(nullptr);
        removeModelAnswers();
    }
    // The plug-in delegate is a shared object and not this application, so it needs a test of its
    // own. If some other delegate has been set meanwhile, it stays.
    if (KTAudioPlugInHostDelegate::getDelegate() == QVAudioPlugInHostDelegate::getSharedDelegate())
        KTAudioPlugInHostDelegate::setDelegate(nullptr);
    if (KTApplication::getApplication() == this)
        KTClientDeviceSetDocumentQuery(nullptr);
    KTApplication::releaseObjects();
}

// Reads the pointer saved by initObject and creates nothing, which lets the audio thread call it.
// Before initObject has run the answer is false.
bool QVHarmovaApplication::isExporting() const noexcept
{
    return exportPanelOfApplication && exportPanelOfApplication->isExporting();
}

bool QVHarmovaApplication::alwaysUseBestQuality() const noexcept
{
    return preferencesOfApplication && preferencesOfApplication->alwaysUseBestQuality();
}

bool QVHarmovaApplication::processStereoChannelsSeparately() const noexcept
{
    return preferencesOfApplication && preferencesOfApplication->processStereoChannelsSeparately();
}

//==============================================================================
// Transport

void QVHarmovaApplication::validateWaveSegmentsAndMelodies()
{
    // This is the live list of invalid segments, not a copy. The loop ends only because validate
    // removes the segment from it; a validate that left its segment in place would make this loop
    // run forever. The melodies below follow the same rule.
    KTList* segments = QVWaveSegment::getInvalidWaveSegments();
    // Validating takes a segment out of the list, last first.
    while (segments && segments->getCount() > 0)
        static_cast<QVWaveSegment*>(segments->getLastObject())->validate();
    KTList* invalid = QVMelody::getInvalidMelodies();
    // Validating takes a melody out of the list.
    while (invalid && invalid->getCount() > 0)
        static_cast<QVMelody*>(invalid->getLastObject())->validate();
}

//==============================================================================
// Start-up

namespace {


// This code's version, against which the stored one is compared.
constexpr const char* kApplicationVersion = "1.5";

} // namespace

// Both parts are optional: a null message or a negative progress leaves its key out of the
// dictionary. loadTransportBar passes -1 and so changes only the text, while awake's 0.9 sends
// both. The values passed during start-up rise from 0.1 to 0.9, so a step that moves needs a new
// value.
void QVHarmovaApplication::postLaunchProgress(KTString* message, double progress)
{
    KTDictionary* userInfo = KTDictionary::create();
    if (message)
        userInfo->setObjectForKey(message, KTSTR("message"));
    if (progress >= 0)
        userInfo->setObjectForKey(KTNumber::createWithFloatValue(float(progress)), KTSTR("progress"));
    // Posted at once and not queued, because awake keeps the main thread busy and a queued message
    // would arrive after the step it announces.
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTApplicationLaunchingNotification"), this, userInfo, KTPostNow);
}

// An empty dictionary under the same name marks the end of launching. A progress message with
// neither text nor value would look just the same, so postLaunchProgress should be given at least
// one of them.
void QVHarmovaApplication::postLaunchEnd()
{
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTApplicationLaunchingNotification"), this,
        KTDictionary::create(), KTPostNow);
}

// Runs the whole start-up once, on the main thread. Moving a step needs care: setupUserActions
// relies on the preferences, the setup assistant on the switches set by registerAudioDevices, and
// runAudioDevice comes after the mixer and MIDI so that both exist when the device starts.
void QVHarmovaApplication::awake()
{
    // Seeds std::rand for the whole process, so that its sequence differs from one run to the
    // next. The zero is only a defined starting value for the bytes that are filled in.
    unsigned int seed = 0;
    Platform::fillWithRandomBytes(&seed, sizeof seed);
    std::srand(seed);
    KTAutoreleasePool::autoreleasePool()->setCapacity(65536);
    // File types come before the steps that may open documents or read files, since those look
    // types up by extension.
    registerFileTypes();
    setupVersion(nullptr);
    showLaunchPanel();

    createPreferences();
    KTCreateAllHannWindows();
    initTimeManager();
    loadTransportBar();
    registerAudioDevices();
    setupUserActions();
    runAudioDeviceSetupAssistantIfNeeded();
    loadAudioPlugIns();
    loadMixer();
    initMIDI();
    runAudioDevice();
    postLaunchProgress(KTSTR("Setting up application"), 0.9);

    registerAppearances();
    installPreferenceControllers();
    setupMainMenu();
    registerRepresentationTypes();
    registerInitalObervers();
    setupDefaultMidiInQueue();
    checkApplicationVersion();
    checkApplicationHealth();
    setupOpenRecentMenu();
    openEmptyStartupDocumentIfNeeded();
    openInitialOnlineHelp();

    KTSlider::setDefaultFineTuningKeyFlags(8);
    KTSlider::setDefaultDefaultKeyFlags(2);
    KTSoundFileRegionPanel::setAlternateNameExtension(KTSTR(".hrmv"));
    // The panel is hidden by a short timer and not directly, so the event loop gets to run first.
    // The flag is cleared right away, which keeps the hiding from being scheduled again.
    if (_isShowingLaunchPanel) {
        KTTimer::createWithAction(KTSTR("KTHideInfoPanel"), this, 0.1, false);
        _isShowingLaunchPanel = false;
    }
    postLaunchEnd();
    // Set last on purpose: openDocumentWithContentsOfFile refuses every path until this is true,
    // so no file opens on a half-built application.
    _hasFinishedLaunching = true;
}

void QVHarmovaApplication::setupVersion(KTString*) {}

void QVHarmovaApplication::showLaunchPanel()
{
    showInfoPanel();
    _isShowingLaunchPanel = true;
}

// Announces every file type the application knows. The getters for the definition and shortcut
// types return one shared object each, so the registry and KTShortCutPrefCtrl work with the very
// same shortcut type.
void QVHarmovaApplication::registerFileTypes()
{
    KTFileType::registerFileTypes(getReadableFileTypes());
    KTFileType::registerFileType(getQVDFileType());
    KTFileType::registerFileType(getTextFileType());
    KTMidiFile::registerFileTypes();
    KTImageFile::registerFileTypes();
    KTFileType::registerFileType(getShortCutFileType());
    KTFileType::registerFileType(QVSoundbank::getFileType());
    KTFileType::registerFileTypes(TZToneScale::getReadableFileTypes());
    KTShortCutPrefCtrl::setFileType(getShortCutFileType());
    KTFileType::registerFileType(KTBetaChecklistDocument::getTemplateFileType());
    KTFileType::registerFileType(KTBetaChecklistDocument::getFileType());
    KTFileType::registerFileType(KTBugReportDocument::getFileType());
}

void QVHarmovaApplication::createPreferences()
{
    // adopt takes over the reference that KTNewObject returns, so the local reference gives it
    // back at the end of this method and the object then lives on by the hold that setSI takes.
    KTRef<QVPreferences> preferences = KTRef<QVPreferences>::adopt(KTNewObject<QVPreferences>());
    QVPreferences::setSI(preferences.get())->setupDefaults();
}

// The manager does not retain its delegate, so releaseObjects has to withdraw it before this
// application goes away.
void QVHarmovaApplication::initTimeManager() { KTAudioTimeManager::getTimeManager()->setAudioTimeManagerDelegate(this); }

void QVHarmovaApplication::loadTransportBar()
{
    postLaunchProgress(QVHarmovaApplication::getLocalizedText("Setup Transport"), -1);
    QVTransportBarController::si();
}

void QVHarmovaApplication::registerAudioDevices()
{
    // The channel count and the support switches are set before registerDevices, so that
    // registration already sees them. runAudioDeviceSetupAssistantIfNeeded reads the ReWire and
    // VstPipe switches again later.
    KTReWire2AudioDevice::setMaxChannelCount(8);
    KTAudioDevice::setReWireSlaveSupportEnabled(true);
    KTAudioDevice::setVstPipeSlaveSupportEnabled(true);
    KTAudioDevice::setIOMasterSupportEnabled(true);
    postLaunchProgress(QVHarmovaApplication::getLocalizedText("Checking Hardware"), 0.1);
    KTAudioDevice::registerDevices();
}

void QVHarmovaApplication::loadAudioPlugIns()
{
    postLaunchProgress(QVHarmovaApplication::getLocalizedText("Loading Audio Plugins"), 0.2);
    // Has to come before the two calls below, because they start the scan that can make use of
    // this list. A null list, as returned by getWellKnownPlugInBinaries here, names no binaries.
    KTAudioPlugInDescription::setWellKnownBinaries(getWellKnownPlugInBinaries());
    // Asking for them makes the catalogue scan the installed plug-ins.
    KTAudioPlugInDescription::getEffectPlugInDescriptions();
    KTAudioPlugInDescription::getInstrumentPlugInDescriptions();
}

KTList* QVHarmovaApplication::getWellKnownPlugInBinaries() { return nullptr; }

// The mixer that plays while no arrangement is current.
void QVHarmovaApplication::loadMixer()
{
    KTAudioMixerController::registerClasses();
    postLaunchProgress(QVHarmovaApplication::getLocalizedText("Loading Audio Mixer"), 0.5);
    // Builds a mixer with a player, eight tracks, one insert, one equalizer and one aux. The local
    // references are released at the end of the method, so the mixer must keep its own hold on
    // each part.
    KTRef<KTAudioMixer> mixer = KTRef<KTAudioMixer>::adopt(KTNewObject<KTAudioMixer>());
    KTRef<QVArrangementPlayer> player = KTRef<QVArrangementPlayer>::adopt(KTNewObject<QVArrangementPlayer>());
    mixer->setAudioFilePlayer(player.get());
    for (int i = 0; i < 8; ++i) {
        KTRef<KTAudioMixerTrack> track = KTRef<KTAudioMixerTrack>::adopt(KTNewObject<KTAudioMixerTrack>());
        mixer->_addTrack(track.get());
    }
    mixer->addNewInsert();
    mixer->addNewEqualizer();
    KTRef<KTAudioMixerAux> aux = KTRef<KTAudioMixerAux>::adopt(KTNewObject<KTAudioMixerAux>());
    mixer->_addAux(aux.get());
    // The mixer window configures itself from the mixer once, then shows none
    // until an arrangement becomes current.
    KTAudioMixerController* window = _hasMixerWindow ? KTAudioMixerController::defaultMixerController() : nullptr;
    if (window)
        window->setMixer(mixer.get());
    // Gives the member a reference of its own, which releaseObjects returns. Without it the mixer
    // would go when the local reference ends.
    KTAssign(_mixer, mixer.get());
    if (window)
        window->setMixer(nullptr);
    connectMixerToDefaultAudioDevice(_mixer);
}

void QVHarmovaApplication::initMIDI()
{
    postLaunchProgress(KTSTR("Setting up MIDI"), 0.7);
    // Asking for both port lists here brings any MIDI failure out at a known moment. The exception
    // becomes an alert and start-up carries on without MIDI. The reason may be missing, so an
    // empty string stands in for the format's %@.
    KTException* failure = KTCatchException([] {
        KTMidiPort::getSources();
        KTMidiPort::getDestinations();
    });
    if (failure) {
        KTString* reason = failure->getReason() ? failure->getReason() : KTSTR("");
        runAlertPanel(nullptr, KTString::createWithFormatString(QVHarmovaApplication::getLocalizedText("Midi disabled: %@"), reason),
            nullptr, nullptr, nullptr);
    }
}

void QVHarmovaApplication::runAudioDeviceSetupAssistantIfNeeded()
{
    // A device chosen before, or a host application to play in, leaves
    // nothing to set up.
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    // Reads the stored name and does not ask for the default device, so the check itself opens no
    // hardware. A missing preference store, a missing entry and an empty name all count as nothing
    // chosen, and the assistant may then run.
    KTString* chosen = preferences ? preferences->getStringValueForKey(KTSTR("KTDefaultAudioDeviceName")) : nullptr;
    if (chosen && chosen->getLength() > 0)
        return;
    // A running mixer application supplies the device, so the user is not asked. Each kind of host
    // counts only while its support switch is on.
    if (KTAudioDevice::isReWireSlaveSupportEnabled()
        && (KTReWireAudioDevice::isMixerApplicationRunning() || KTReWire2AudioDevice::isMixerApplicationRunning()))
        return;
    if (KTAudioDevice::isVstPipeSlaveSupportEnabled()
        && (KTBridgeAudioDevice::isMixerApplicationRunning() || KTVstPipeAudioDevice::isMixerApplicationRunning()))
        return;
    KTRef<QVSetupAssistant> assistant = KTRef<QVSetupAssistant>::adopt(KTNewObject<QVSetupAssistant>());
    assistant->runModal();
    // Its window goes with it, however the modal loop ended.
    if (assistant->isWindowVisible())
        assistant->closeWindow();
}

void QVHarmovaApplication::runAudioDevice()
{
    postLaunchProgress(KTSTR("Setting up Audio Hardware"), 0.85);
    // The observers are registered before the driver loads, so a fault or version conflict
    // reported during loading already reaches handleNotification.
    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    for (const char* name : {"KTAudioDeviceProcessingExceptionNotification", "KTDefaultAudioDeviceDidChangeNotification",
             "KTBridgeAudioDeviceVersionConflictNotification", "KTReWire2AudioDeviceVersionConflictNotification",
             "KTBridgeAudioDeviceNeedTrackNamesNotification"})
        center->registerObserver(this, KTString::createWithCString(name), nullptr);
    KTAudioDevice* device = KTAudioDevice::getDefaultDevice();
    // The time manager gets the device even when it is null. The driver steps are then skipped,
    // and the host check further down fails as well, because a dynamic_cast of null gives null.
    KTAudioTimeManager::getTimeManager()->setAudioDevice(device);
    if (device) {
        // The driver has to be loaded before the device can run. Both states are tested first
        // because something else may already have started the device.
        if (!device->isDriverLoaded())
            device->loadDriver();
        if (!device->isRunning())
            device->run();
    }
    // Playing in a host, recordings of unsaved arrangements need a folder.
    if ((dynamic_cast<KTVstPipeAudioDevice*>(device) || dynamic_cast<KTBridgeAudioDevice*>(device)) && QVPreferences::si()
        && !QVPreferences::si()->isDefaultRecordingPathAvailable() && !QVPreferences::si()->chooseDefaultRecordingPath()) {
        // Reached only inside a host, with no recording folder available and the first chooser
        // cancelled. The user gets one more try after this alert. A second cancel ends the
        // application and skips the sync setup, while choosing a folder either time continues
        // normally.
        runAlertPanel(nullptr, KTSTR("To use the HarmovaBridge you have to set the this folder."), nullptr, nullptr, nullptr);
        if (!QVPreferences::si()->chooseDefaultRecordingPath()) {
            terminate();
            return;
        }
    }
    updateTimeManagerSync();
}

void QVHarmovaApplication::registerAppearances()
{
    QVAppearance::registerAppearanceWithTitle(KTSTR("QVAppearance"), KTSTR("Gray"));
    QVAppearance::registerAppearanceWithTitle(KTSTR("QVAppearanceBlue"), KTSTR("Blue"));
    QVAppearance::registerAppearanceWithTitle(KTSTR("QVAppearanceX"), KTSTR("Custom"));
}

void QVHarmovaApplication::setupUserActions() { QVPreferences::si()->setupUserActions(); }

void QVHarmovaApplication::installPreferenceControllers() { QVPreferences::si()->installPreferenceControllers(); }

void QVHarmovaApplication::registerRepresentationTypes() { TZRepresentationTypes::registerStandardTypes(); }

// A null sender means that the notification is accepted from any object. Notifications under these
// names that were posted in earlier start-up steps do not arrive through this registration.
void QVHarmovaApplication::registerInitalObervers()
{
    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    for (const char* name : {"KTApplicationFinishedLaunchingNotification", "ArrangementClickStateDidChangeNotification",
             "KTAudioTimeManagerDidStopPlayingNotification", "CurrentMelodySelectionDidChangeNotification",
             "QVChangesMadeByRemoteControlNotification", "ArrangementPlayTempoDidChangeNotification",
             "ArrangementTimeScaleDidTempChangeNotification", "ArrangementTimeScaleDidChangeNotification",
             "KTApplicationWillTerminateNotification", "KTAudioDeviceBufferUnderrunNotification",
             "QVTimeMakerDidChangeNotification", "KTMidiPortDefaultConfigurationChangedNotification"})
        center->registerObserver(this, KTString::createWithCString(name), nullptr);
}

// Replaces the application's MIDI input queue and can be called again. The old queue loses its
// observer and its connections before it is released, so events are not handled twice or sent to a
// dead queue.
void QVHarmovaApplication::setupDefaultMidiInQueue()
{
    KTMidiQueue* queue = KTNewObject<KTMidiQueue>();
    queue->setNotifiesOnReceipt(true);
    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    if (_defaultMidiInQueue) {
        center->unregisterObserver(this, KTMidiQueueDidReceiveEventsNotificationFunc(), _defaultMidiInQueue);
        _defaultMidiInQueue->disconnect();
    }
    KTReleaseAndClear(_defaultMidiInQueue);
    // No retain is needed: KTNewObject already returned an owned reference, and the member now
    // takes it over.
    _defaultMidiInQueue = queue;
    // Whatever no melody view reads is let go of, or every key played would
    // stay in the queue for the whole session.
    center->registerObserver(this, KTMidiQueueDidReceiveEventsNotificationFunc(), queue);
    updateDefaultMidiInQueue();
}

void QVHarmovaApplication::discardUnreadMidiInput()
{
    if (!_defaultMidiInQueue)
        return;
    // The front melody view observes the queue and drains it itself, before
    // or after this; only without one are the events dropped here.
    KTList* observers = KTNotificationCenter::getDefaultCenter()->getObserversForNotificationNamed(KTMidiQueueDidReceiveEventsNotificationFunc());
    for (int i = 0; i < observers->getCount(); ++i)
        if (dynamic_cast<QVHrmvView*>(observers->getObjectAtIndex(i)))
            return;
    // Each call takes one packet out, and null means that the queue is empty. The packets are
    // thrown away, so the loop has no body.
    while (_defaultMidiInQueue->getNextEventPacket()) {
    }
}

void QVHarmovaApplication::checkApplicationVersion()
{
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    KTString* key = KTSTR("QVApplicationVersion");
    KTString* thisVersion = KTString::createWithCString(kApplicationVersion);
    // A stored value that is not a string is treated like none at all, and no warning appears,
    // just as on a first start.
    KTString* stored = preferences ? KTCast<KTString>(preferences->getObjectForKey(key)) : nullptr;
    // By float value, as the versions were always compared: "1.10" is older than "1.5".
    if (stored && stored->getFloatValue() > thisVersion->getFloatValue()) {
        KTString* title = KTString::createWithFormat("%@ %s", getTitle(), kApplicationVersion);
        KTString* message = KTString::createWithFormatString(
            QVHarmovaApplication::getLocalizedText("Last time you have used %@ %@. It is recommended to quit this application and to use the newer version."),
            getTitle(), stored);
        // Answer 0 is the first button, Quit. With "1.6" stored and 1.5 running, 1.6 is greater
        // than 1.5 and the question appears; with "1.5" or "1.4" stored the check passes silently.
        if (runAlertPanel(title, message, QVHarmovaApplication::getLocalizedText("Quit"), QVHarmovaApplication::getLocalizedText("Continue anyway"), nullptr, KTAlertAlternateAnswer) == 0) {
            KTBugReportWindowController::applicationWillTerminate();
            // Exiting here bypasses the usual termination, so the preferences are written
            // explicitly. The return keeps the older version number from being stored over the
            // newer one.
            preferences->storeNow();
            KTExit();
            return;
        }
    }
    if (preferences)
        preferences->setObjectForKeyIfNeeded(thisVersion, key);
}

void QVHarmovaApplication::checkApplicationHealth() {}

void QVHarmovaApplication::setupOpenRecentMenu() {}

void QVHarmovaApplication::openEmptyStartupDocumentIfNeeded()
{
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    const bool wanted = preferences && preferences->getBoolValueForKey(KTSTR("QVCreateEmptyDocumentOnStartup"));
    // The bridge can ask for an empty document even when the user's preference is off. Either wish
    // is enough, but an arrangement that is already open cancels both.
    const bool forBridge = KTBridgeAudioDevice::autoOpenEmptyDocument();
    if ((!wanted && !forBridge) || getAllArrangementDocuments()->getCount() > 0)
        return;
    newDocument();
    // The list is fetched again because newDocument may have failed to add anything. When it
    // worked, the last entry is the new document.
    KTList* documents = getAllArrangementDocuments();
    if (documents->getCount() == 0)
        return;
    // This mark lets openDocumentWithContentsOfFile close the untouched document once the user
    // opens a real file.
    static_cast<QVArrangementDocument*>(documents->getLastObject())->setIsStartupDocument(true);
    if (forBridge)
        setOpensStartupDocumentInEditor(true);
}


//==============================================================================
// Notifications

void QVHarmovaApplication::handleNotification(KTNotification* notification)
{
    // The family's table answers the click, tempo, MIDI port and audio device
    // names before anything here.
    if (handleFamilyNotification(notification))
        return;
    KTString* name = notification->getName();
    if (name->isEqualTo(KTSTR("QVHarmovaApplicationSongTimeFaultNotification"))) {
        logSongTimeFault();
        return;
    }
    if (name->isEqualTo(KTMidiQueueDidReceiveEventsNotificationFunc())) {
        // A queue event from any other sender is ignored here and still counts as handled, so it
        // does not go on to the base class.
        if (notification->getSender() == _defaultMidiInQueue)
            discardUnreadMidiInput();
        return;
    }
    KTApplication::handleNotification(notification);
}

//==============================================================================
// MIDI in and the sync components

namespace {

// A new sync component joined to every port of the list: ports feed a
// receiver, a sender feeds the ports. None without ports.
template <typename Component>
KTRef<Component> syncComponentForPorts(KTList* ports, bool receives)
{
    // A null or empty port list gives an empty reference. updateTimeManagerSync hands that on as
    // null, which clears the matching slot in the time manager.
    if (!ports || ports->getCount() == 0)
        return KTRef<Component>();
    KTRef<Component> component = KTRef<Component>::adopt(KTNewObject<Component>());
    for (int i = 0; i < ports->getCount(); ++i) {
        auto* port = static_cast<KTMidiComponent*>(ports->getObjectAtIndex(i));
        if (receives)
            KTMidiConnection::connect(port, component.get());
        else
            KTMidiConnection::connect(component.get(), port);
    }
    return component;
}

} // namespace

// Rebuilds the clock and time code connections from the current sync flags and preferences, so it
// can be called after any change to them. It does nothing unless the manager's client mode is 0.
void QVHarmovaApplication::updateTimeManagerSync()
{
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    if (manager->getClientMode() != 0)
        return;
    KTMidiComponent* current[] = {manager->getMidiClockMasterComponent(), manager->getMidiClockSlaveComponent(),
        manager->getMidiTimeCodeMasterComponent(), manager->getMidiTimeCodeSlaveComponent()};
    // The old components leave their ports before new ones are joined. Otherwise a port could feed
    // an old and a new receiver at once, or get its clock from two senders.
    for (KTMidiComponent* component : current)
        if (component)
            component->disconnect();
    QVPreferences* preferences = QVPreferences::si();
    // As slave the transport follows the clock or time code that arrives; as
    // master it sends its own.
    KTRef<KTMidiClockReceiver> clockIn = syncComponentForPorts<KTMidiClockReceiver>(
        _isSyncSlave && preferences ? preferences->getMidiClockMasterPorts() : nullptr, true);
    KTRef<KTMidiClockSender> clockOut = syncComponentForPorts<KTMidiClockSender>(
        _isSyncMaster && preferences ? preferences->getMidiClockSlavePorts() : nullptr, false);
    KTRef<KTMTCReceiver> timeCodeIn = syncComponentForPorts<KTMTCReceiver>(
        _isSyncSlave && preferences ? preferences->getMidiTimeCodeMasterPorts() : nullptr, true);
    KTRef<KTMTCSender> timeCodeOut = syncComponentForPorts<KTMTCSender>(
        _isSyncMaster && preferences ? preferences->getMidiTimeCodeSlavePorts() : nullptr, false);
    if (timeCodeIn)
        timeCodeIn->setIgnoreHours(_smpteIgnoresHours);
    if (timeCodeOut)
        timeCodeOut->setSmpteType(getSmpteType());
    // The slots are named after the role of the other side: the master slot takes our receiver,
    // which listens to an outside master, and the slave slot takes our sender. With syncing off
    // both are null, which removes the previous components.
    manager->setMidiClockMasterComponent(clockIn.get());
    manager->setMidiClockSlaveComponent(clockOut.get());
    manager->setMidiTimeCodeMasterComponent(timeCodeIn.get());
    manager->setMidiTimeCodeSlaveComponent(timeCodeOut.get());
}

//==============================================================================
// Identity, file types and locale

KTString* QVHarmovaApplication::getCreatorTypeString() { return KTSTR("HRMV"); }

KTFileType* QVHarmovaApplication::getArrangementFileType() { return QVArrangementDocument::getArrangementFileType(); }

namespace {

// Returns an owned object, which the callers keep in a static for the life of the process. The
// title is translated when the type is made, so it stays in the language in use at that first
// call.
KTFileType* makeFamilyFileType(const char* title, const char* identifier, const char* extension, const char* hfsType)
{
    KTFileType* type = KTNewObject<KTFileType>();
    type->setTitle(QVHarmovaApplication::getLocalizedText(title));
    type->setIdentifier(KTString::createWithCString(identifier));
    type->addExtension(KTString::createWithCString(extension));
    type->addHFSType(KTString::createWithCString(hfsType));
    return type;
}

} // namespace

KTFileType* QVHarmovaApplication::getQVDFileType()
{
    // The same title as the arrangement type.
    static KTFileType* const type = makeFamilyFileType("Harmova Arrangement", "com.harmova.melodydefinition", "qvd", "HVDD");
    return type;
}

KTFileType* QVHarmovaApplication::getShortCutFileType()
{
    static KTFileType* const type = makeFamilyFileType("Harmova Keyboard Shortcuts", "com.harmova.keyboardshortcuts", "shortcuts", "HVSC");
    return type;
}

KTList* QVHarmovaApplication::getReadableFileTypes()
{
    // Built on the first call and shared afterwards, so callers must not change the list. Its HTML
    // and XML entries are not opened as documents: openDocumentWithContentsOfFile shows the one as
    // a help page and runs the other as a script.
    static KTList* const types = [] {
        KTList* list = KTNewObject<KTList>();
        list->addObject(getArrangementFileType());
        list->addObject(getHtmlFileType());
        list->addObject(getXmlFileType());
        list->addObjectsFromList(KTSoundFile::getReadableFileTypes());
        return list;
    }();
    return types;
}

KTNumber* QVHarmovaApplication::getVersionNumber() { return KTNumber::createWithIntValue(0x31353132); }

KTNumber* QVHarmovaApplication::getQVDVersionNumber() { return KTNumber::createWithIntValue(0x32363133); }

KTDictionary* QVHarmovaApplication::getInfoDictionary()
{
    static KTDictionary* const info = [] {
        KTDictionary* d = KTNewObject<KTDictionary>();
        d->setObjectForKey(KTSTR("Harmova"), KTSTR("KTTitleInfo"));
        d->setObjectForKey(KTSTR("Brevant Software"), KTSTR("KTVendorInfo"));
        d->setObjectForKey(KTSTR("Copyright Brevant Software. All rights reserved."), KTSTR("KTCopyrightInfo"));
        KTString* version = KTString::createWithFormat("Version: %c.%c.%c.%c", '1', '5', '1', '2');
        d->setObjectForKey(KTString::createWithFormat("%@\nHarmova by the Brevant Software team\nBrevant Software\n", version),
            KTSTR("KTInfoPanelInfo"));
        return d;
    }();
    return info;
}

KTDictionary* QVHarmovaApplication::getDefaultLocaleDictionary()
{
    KTDictionary* dictionary = KTApplication::getDefaultLocaleDictionary();
    // Covers the seven letters, each natural, sharp and flat, which makes 21 names. Enharmonic
    // pairs such as C# and Db stay separate entries. getToneTitles reads them under the same key,
    // so the two keys have to match.
    KTList* titles = KTList::createWithObjects(nullptr);
    for (const char* title : {"C", "C#", "Db", "D", "D#", "Eb", "E", "E#", "Fb", "F", "F#", "Gb", "G", "G#", "Ab", "A", "A#",
             "Bb", "B", "B#", "Cb"})
        titles->addObject(KTString::createWithCString(title));
    dictionary->setObjectForKey(titles, KTSTR("ToneTitles"));
    return dictionary;
}

KTList* QVHarmovaApplication::getToneTitles()
{
    static KTList* titles = nullptr;
    // Once found, the list is reused for the rest of the run, so a later change of locale has no
    // effect on it. A failed lookup is not remembered and is tried again on the next call.
    if (titles)
        return titles;
    KTLocale* locale = KTLocale::getUserLocale();
    KTList* found = locale ? KTCast<KTList>(locale->getObjectForKey(KTSTR("ToneTitles"))) : nullptr;
    if (!found) {
        KTExitOnError("Tone titles not defined.");
        return nullptr;
    }
    // The extra reference keeps the cached list alive even if the locale drops its own dictionary.
    titles = static_cast<KTList*>(found->retain());
    return titles;
}

bool QVHarmovaApplication::hasStartupDocument()
{
    KTList* documents = getDocuments();
    int arrangements = 0;
    QVArrangementDocument* first = nullptr;
    for (int i = 0; documents && i < documents->getCount(); ++i)
        if (auto* document = KTCast<QVArrangementDocument>(documents->getObjectAtIndex(i))) {
            if (!first)
                first = document;
            ++arrangements;
        }
    // Only the first arrangement is examined; a second may be open, changed or not. With no
    // arrangement the count test fails first, so the null pointer is never used.
    return (arrangements == 1 || arrangements == 2) && first->isStartupDocument() && !first->hasChanges();
}

// Handles three kinds of file: a page gets a help window, a script runs after confirmation, and
// everything else goes to the base class as a document. It returns false before start-up has
// finished, for a null path, when the user declines a script and when a script throws.
bool QVHarmovaApplication::openDocumentWithContentsOfFile(KTFilePath* path)
{
    if (!_hasFinishedLaunching || !path)
        return false;
    // The alert's end of event drains the pool the caller's path may be in.
    KTRef<KTFilePath> keptPath = KTRef<KTFilePath>::retain(path);
    KTFileType* type = path->getFileType();
    if (type && type->isEqualTo(getHtmlFileType())) {
        // A page handed over opens in a help window of its own, kept with
        // the tutorials' windows for as long as the application runs.
        KTRef<QVOnlineHelp> window = KTRef<QVOnlineHelp>::adopt(KTNewObject<QVOnlineHelp>());
        window->setRootFilePath(path);
        window->orderWindowFront();
        _tutorialWindows->addObject(window.get());
        return true;
    }
    if (type && type->isEqualTo(getXmlFileType())) {
        // A script overwrites files where it says: it runs only once the user
        // has seen which file it is.
        KTString* question = KTString::createWithFormatString(QVHarmovaApplication::getLocalizedText("Do you want to run the script %@?"),
            path->getLastPathComponent());
        if (runAlertPanel(QVHarmovaApplication::getLocalizedText("Open Script"), question, QVHarmovaApplication::getLocalizedText("Run"),
                QVHarmovaApplication::getLocalizedText("Cancel"), nullptr, KTAlertAlternateAnswer) != 0)
            return false;
        bool opened = false;
        // An exception thrown by the script is caught here and shown in an alert, so it does not
        // travel up into the caller that handed over the file.
        KTException* failure = KTCatchException([&] { opened = openScriptWithContentsOfFile(path); });
        if (failure) {
            runAlertPanel(QVHarmovaApplication::getLocalizedText("Open Script"),
                KTString::createWithFormatString(QVHarmovaApplication::getLocalizedText("Cannot open script: %@"),
                    failure->getReason() ? failure->getReason() : KTSTR("")),
                nullptr, nullptr, nullptr);
            return false;
        }
        return true;
    }
    // The startup document has to be found before the new file opens, because afterwards the count
    // is no longer 1. It qualifies only as the sole document and without changes, so no work of
    // the user's is closed.
    QVArrangementDocument* startup = nullptr;
    KTList* documents = getDocuments();
    if (documents && documents->getCount() == 1)
        if (auto* document = KTCast<QVArrangementDocument>(documents->getObjectAtIndex(0)))
            if (document->isStartupDocument() && !document->hasChanges())
                startup = document;
    // Holds the document across the open call, during which it might otherwise be released,
    // leaving the pointer used below dangling. A null pointer is fine here and just gives an empty
    // reference.
    KTRef<QVArrangementDocument> kept = KTRef<QVArrangementDocument>::retain(startup);
    const bool opened = KTApplication::openDocumentWithContentsOfFile(path);
    // The empty document is closed only after a successful open. When the file cannot be opened,
    // the user keeps the document that was there.
    if (opened && startup)
        startup->close();
    return opened;
}
