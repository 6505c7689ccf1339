// What the family application does when something happens: the end of the
// launch and of the program (which auxiliary windows were open), the end of
// playback (a host's tempo, tapped tempo and fresh recordings into the
// arrangement), the global-effects panel kept in step, and the audio device's
// troubles. One table of names, tested in order; the first match decides.
#include "Common/UserInterface/Application/QVHarmovaApplication.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/UserInterface/Documents/QVArrangementDocument.h"
#include "Common/UserInterface/ImportExport/QVExportPanel.h"
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"
#include "Common/UserInterface/Panels/QVGlobalEffectsController.h"
#include "Common/UserInterface/Panels/QVOnlineHelp.h"
#include "Common/UserInterface/Panels/QVTransportBarController.h"
#include "Common/UserInterface/SoundFiles/QVFileBrowser.h"
#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTAudio/Devices/KTBridgeAudioDevice.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Mixer/KTReWireAudioProcessor.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerController.h"
#include "KTAudio/UserInterface/Panels/KTSystemLoadPanel.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Preferences/KTPreferencesPanel.h"
#include "KTUserInterface/Windows/KTWindow.h"
#include "Platform/System/PlatformJackCaller.h"

namespace {

// The English text is itself the argument of the lookup, so rewording a string in this file also
// changes what is looked up.
KTString* notificationText(const char* text) { return KTLocale::getUserLocalizedCString(text, "Application"); }

KTPreferences* notificationPreferences() { return KTPreferences::getDefaultPreferences(); }

// A missing key reads as the fallback.
bool preferenceFlag(const char* key, bool fallback)
{
    KTPreferences* preferences = notificationPreferences();
    // A stored object that is not a number is treated like a missing key.
    auto* number = preferences ? KTCast<KTNumber>(preferences->getObjectForKey(KTString::createWithCString(key))) : nullptr;
    return number ? number->getBoolValue() : fallback;
}

void storePreferenceFlag(const char* key, bool flag)
{
    if (KTPreferences* preferences = notificationPreferences())
        preferences->setObjectForKey(KTNumber::createWithBoolValue(flag), KTString::createWithCString(key));
}

// The open window of a controller of that class, or none. Asked of the open
// windows, so that no panel is made only to answer.
template <class Controller>
KTWindow* findPanelWindow()
{
    KTList* windows = KTWindow::getOpenWindows();
    for (int i = 0; windows && i < windows->getCount(); ++i) {
        auto* window = static_cast<KTWindow*>(windows->getObjectAtIndex(i));
        // The cast also accepts subclasses of the controller, and a window without a matching
        // controller is passed over. The first match in the order of the open windows is returned.
        if (dynamic_cast<Controller*>(window->getWindowController()))
            return window;
    }
    return nullptr;
}

template <class Controller>
bool isPanelVisible()
{
    KTWindow* window = findPanelWindow<Controller>();
    // No open window and an open but invisible one both read as hidden.
    return window && window->isVisible();
}

void nameTempoUndoStep(QVArrangement* arrangement)
{
    if (KTUndoManager* undo = arrangement->getUndoManager())
        undo->registerActionName(notificationText("Changing Tempo"));
}

void tellTimeScaleChanged(QVHarmovaApplication* application)
{
    // Callers change the arrangement's tempo or time map first and then call this, so that the
    // document reacts to the new values.
    if (QVArrangementDocument* document = application->getCurrentArrangementDocument())
        document->arrangementTimeScaleChanged();
}

using NotificationRule = bool (*)(QVHarmovaApplication*, KTNotification*);

// Returning true claims the notification without doing anything, which ends its handling here
// instead of passing it on.
bool ignoreNotification(QVHarmovaApplication*, KTNotification*) { return true; }

bool takeGlobalEffectsOfArrangement(QVHarmovaApplication* application, KTNotification*)
{
    // The panel's shared instance is asked for only when there is an arrangement to show. The
    // notification counts as handled either way.
    if (QVArrangement* arrangement = application->getCurrentArrangement())
        QVGlobalEffectsController::si()->takeParametersFromArrangement(arrangement);
    return true;
}

// Serves both the temporary and the final time-scale change, and refreshes only the tempo instead
// of the whole panel.
bool showTempoOfArrangement(QVHarmovaApplication* application, KTNotification*)
{
    if (QVArrangement* arrangement = application->getCurrentArrangement())
        QVGlobalEffectsController::si()->showTempo(arrangement);
    return true;
}

bool melodySelectionChanged(QVHarmovaApplication* application, KTNotification*)
{
    QVArrangement* arrangement = application->getCurrentArrangement();
    KTMenuItem* item = application->getTonalScoreDisplayMenuItem();
    // Without the menu item the effects panel is not refreshed either, since this test stands
    // before both steps.
    if (!arrangement || !item)
        return true;
    QVGlobalEffectsController::si()->takeParametersFromArrangement(arrangement);
    QVMelody* melody = application->getCurrentMelody();
    // With no current melody the item is unchecked.
    item->setChecked(melody && melody->notesHaveTonalMeaning());
    return true;
}

bool versionConflict(const char* message)
{
    KTApplication::getApplication()->runAlertPanel(notificationText("Audio"), notificationText(message), nullptr, nullptr, nullptr);
    return true;
}

bool bridgeNeedsTrackNames(QVHarmovaApplication* application, KTNotification*)
{
    QVArrangement* arrangement = application->getCurrentArrangement();
    QVArrangementDocument* document = application->getCurrentArrangementDocument();
    auto* bridge = dynamic_cast<KTBridgeAudioDevice*>(KTAudioDevice::_getDefaultDevice());
    // The cast gives null for any other kind of device, so names are sent only to a bridge device,
    // and only in client mode 2.
    if (arrangement && document && bridge && KTAudioTimeManager::getTimeManager()->getClientMode() == 2) {
        KTFilePath* path = document->getFilePath();
        // A document that has no file path yet reports null to the bridge.
        bridge->documentDidChangeFilePath(path ? path->getPosixPath() : nullptr);
        bridge->documentDidChangeTrackTitle(arrangement->getMixer());
    }
    return true;
}

// The rule's result becomes the result of handleFamilyNotification: true ends the handling, false
// leaves the notification to the caller.
struct NotificationReaction {
    const char* name;
    NotificationRule rule;
};

// The rules are plain function pointers, so a lambda here cannot capture anything and must reach
// its state through its two parameters. Where a member returns nothing, the comma expression calls
// it and then yields true.
const NotificationReaction kNotificationReactions[] = {
    {"KTApplicationFinishedLaunchingNotification",
        [](QVHarmovaApplication* a, KTNotification*) { return a->showAuxiliaryWindowsAfterLaunch(), true; }},
    {"ArrangementClickStateDidChangeNotification", ignoreNotification},
    // While the export renders, its stops are no playback of the user's: the
    // name goes on to the framework.
    {"KTAudioTimeManagerDidStopPlayingNotification",
        [](QVHarmovaApplication* a, KTNotification*) {
            if (a->isExporting())
                return false;
            a->takeTempoAndRecordingsAfterStop();
            return true;
        }},
    {"CurrentMelodySelectionDidChangeNotification", melodySelectionChanged},
    {"QVChangesMadeByRemoteControlNotification", takeGlobalEffectsOfArrangement},
    {"ArrangementTimeScaleDidTempChangeNotification", showTempoOfArrangement},
    {"ArrangementTimeScaleDidChangeNotification", showTempoOfArrangement},
    {"ArrangementPlayTempoDidChangeNotification", ignoreNotification},
    {"KTApplicationWillTerminateNotification", [](QVHarmovaApplication* a, KTNotification*) { return a->storeAuxiliaryWindowVisibility(), true; }},
    {"KTAudioDeviceBufferUnderrunNotification", [](QVHarmovaApplication* a, KTNotification*) { return a->alertBufferUnderrun(), true; }},
    {"QVTimeMakerDidChangeNotification", [](QVHarmovaApplication* a, KTNotification*) { return a->reloadTimeMarkerMenu(), true; }},
    {"KTMidiPortDefaultConfigurationChangedNotification",
        [](QVHarmovaApplication* a, KTNotification*) { return a->updateDefaultMidiInQueue(), true; }},
    {"KTAudioDeviceProcessingExceptionNotification",
        [](QVHarmovaApplication* a, KTNotification* n) { return a->handleAudioProcessingException(n), true; }},
    {"KTDefaultAudioDeviceDidChangeNotification",
        [](QVHarmovaApplication* a, KTNotification*) {
            KTAudioDevice* device = KTAudioDevice::getDefaultDevice();
            // The time manager and the mixer are each given the device, so both must be updated
            // together. Only the current arrangement's mixer is reached here.
            KTAudioTimeManager::getTimeManager()->setAudioDevice(device);
            if (QVArrangement* arrangement = a->getCurrentArrangement())
                if (KTAudioMixer* mixer = arrangement->getMixer())
                    mixer->setAudioDevice(device);
            return true;
        }},
    {"KTBridgeAudioDeviceVersionConflictNotification",
        [](QVHarmovaApplication*, KTNotification*) { return versionConflict("HarmvaBridge version conflict"); }},
    {"KTReWire2AudioDeviceVersionConflictNotification",
        [](QVHarmovaApplication*, KTNotification*) { return versionConflict("HarmvaReWireDevice version conflict"); }},
    {"KTBridgeAudioDeviceNeedTrackNamesNotification", bridgeNeedsTrackNames},
};

} // namespace

bool QVHarmovaApplication::handleFamilyNotification(KTNotification* notification)
{
    KTString* name = notification ? notification->getName() : nullptr;
    // A null or unnamed notification is reported as not handled, as is a name that matches no
    // entry.
    if (!name)
        return false;
    for (const NotificationReaction& reaction : kNotificationReactions)
        if (name->isEqualToCString(reaction.name))
            return reaction.rule(this, notification);
    return false;
}

void QVHarmovaApplication::showAuxiliaryWindowsAfterLaunch()
{
    // The transport bar is the one panel whose fallback is true, so it appears when nothing has
    // been stored yet; the others stay closed until a stored flag says otherwise.
    if (_hasTransportBar && preferenceFlag("QVTransportIsVisible", true))
        QVTransportBarController::si()->showTransportPanel();
    if (_usesFileBrowser && preferenceFlag("QVFileBrowserShouldBeVisible", false))
        QVFileBrowserController::getFileBrowserController()->showPanel();
    if (preferenceFlag("QVGlobalEffectsIsVisible", false))
        QVGlobalEffectsController::si()->showGlobalEffectsPanel();
    if (preferenceFlag("QVSystemLoadPanelIsVisible", false))
        KTSystemLoadPanel::systemLoadPanel()->open();
}

void QVHarmovaApplication::takeTempoAndRecordingsAfterStop()
{
    // The order matters: the played time map comes first, then the tapped one, and the recordings
    // last, so that the files are inserted into an arrangement whose tempo is already settled.
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    QVArrangement* arrangement = getCurrentArrangement();
    const int clientMode = manager->getClientMode();

    if (KTList* map = manager->getTimeMap(); map && arrangement) {
        // A client with transfer switched off always gets adaptation 1; every other case uses the
        // user's current type. Client mode 2 without transfer therefore calls takeTimeMap with 2
        // and 1, while mode 0 passes 0 and the current type. This must be read before the transfer
        // is switched off below.
        const int adaptation = clientMode != 0 && !manager->isTimeMapTransferEnabled() ? 1 : getCurrentTimeAdaptationType();
        arrangement->takeTimeMap(map, clientMode != 0 ? 2 : 0, adaptation, 1.0, 1.0);
        tellTimeScaleChanged(this);
    }
    // Remembers the transfer state past the call that clears it, so the notification is posted
    // only after the change and listeners that ask then find transfer off.
    bool announceRecordingTempo = false;
    if (manager->isTimeMapTransferEnabled() && arrangement) {
        nameTempoUndoStep(arrangement);
        announceRecordingTempo = true;
    }
    // Switched off after every stop, even when there was no arrangement to take the map.
    manager->setTimeMapTransferEnabled(false);
    if (announceRecordingTempo)
        KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("QVRecordingExternalTempoEnabledChangedNotification"), this,
            nullptr, KTPostNow);

    // Without an arrangement the tapped list is kept and the cycle mode is not restored. An empty
    // list skips the time map but still goes through the clean-up below.
    if (_tapList && arrangement) {
        if (_tapList->getCount() > 0) {
            // In synchronisation mode 1 the taps are taken with 4 and 1 and are not remembered. In
            // the other modes they are taken with 3 and 0 and kept as the last tapping map.
            if (manager->getSynchronisationMode() == 1) {
                arrangement->takeTimeMap(_tapList, 4, 1, 1.0, 1.0);
            } else {
                arrangement->takeTimeMap(_tapList, 3, 0, 1.0, 1.0);
                // Must come before the release below, which clears _tapList and would leave
                // nothing to assign.
                KTAssign(_lastTempoTappingTimeMap, _tapList);
            }
            tellTimeScaleChanged(this);
            nameTempoUndoStep(arrangement);
        }
        KTReleaseAndClear(_tapList);
        _isMIDITempoTappingEnabled = false;
        // Raised only while the cycle mode from before the tapping is put back, so code run by
        // that call can tell this restore from another change.
        _isTakingCycle = true;
        manager->setCycleMode(_cycleModeBeforeTapping);
        _isTakingCycle = false;
        KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("QVRecordingExternalTempoEnabledChangedNotification"), this,
            nullptr, KTPostNow);
    }

    resetAllTimeRecordingMenuItems();

    KTList* recorded = arrangement ? arrangement->getTracksWhichHaveBeenRecorded() : nullptr;
    // The view is required because the quanta size below is read from it; without one the
    // recordings are not inserted here.
    if (!recorded || recorded->getCount() == 0 || !getCurrentHrmvView())
        return;
    // Asked before the insertion, because the answer depends on the arrangement having no filled
    // melodies, and inserting the files could change that.
    const bool tempoFromRecording = freshRecordingDeterminesTempo(arrangement, recorded->getCount());
    int quanta = getCurrentHrmvView()->getPreferredAssignQuantaSize();
    // Halves until the size is at most 1536: 6144 becomes 3072 and then 1536, and 2000 becomes
    // 1000. Smaller sizes pass unchanged.
    while (quanta > 1536)
        quanta /= 2;
    // An empty arrangement in client mode 2 takes the manager's tempo in its first time definition
    // before the files go in. A tempo of 0 is not taken.
    if (arrangement->isEmpty() && clientMode == 2 && manager->getTempo() != 0) {
        QVTimeTrack* timeTrack = arrangement->getTimeTrack();
        if (QVBarTimeDefinition* first = timeTrack ? timeTrack->getFirstTimeDefinition() : nullptr) {
            first->setTempo(manager->getTempo());
            tellTimeScaleChanged(this);
        }
    }
    arrangement->insertRecordedFiles(quanta, tempoFromRecording);
}

bool QVHarmovaApplication::freshRecordingDeterminesTempo(QVArrangement* arrangement, int recordedTracks)
{
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    KTList* melodies = arrangement ? arrangement->getNonEmptyMelodies() : nullptr;
    // Being a slave or a master does not matter by itself; it rules out a tempo from the recording
    // only when a matching clock or time code component is set.
    const bool slaveWithMaster = isSyncSlave() && (manager->getMidiClockMasterComponent() || manager->getMidiTimeCodeMasterComponent());
    const bool masterWithSlave = isSyncMaster() && (manager->getMidiTimeCodeSlaveComponent() || manager->getMidiClockSlaveComponent());
    // All conditions must hold: an arrangement with no filled melody, at most one recorded track,
    // no active click, client mode 0 and no sync partner. Two tracks recorded at once are enough
    // to refuse, whatever the preference says.
    if (!arrangement || (melodies && melodies->getCount() > 0) || recordedTracks > 1 || arrangement->isArrangementClickActive()
        || manager->getClientMode() != 0 || slaveWithMaster || masterWithSlave)
        return false;
    // Even then the user must have chosen it, as a missing preference reads as false.
    return preferenceFlag("NewArrangementFirstRecordingDeterminesTempo", false);
}

void QVHarmovaApplication::storeAuxiliaryWindowVisibility()
{
    // The shared help window only: a tutorial or a page opened on its own
    // says nothing about the help to show at the next start.
    QVOnlineHelp* help = QVOnlineHelp::getExistingOnlineHelp();
    // If no help object or window exists, the stored flag keeps its earlier value.
    if (KTWindow* window = help ? help->getWindow() : nullptr)
        storePreferenceFlag("QVShowInitialOnlineHelp", window->isVisible());
    // With no document open the mixer flag is left as stored, instead of being overwritten with
    // hidden.
    if (_hasMixerWindow && getAllArrangementDocuments()->getCount() > 0) {
        _mixerShouldBeVisible = isPanelVisible<KTAudioMixerController>();
        storePreferenceFlag("QVMixerShouldBeVisible", _mixerShouldBeVisible);
    }
    // Stored in every product: without a browser window it is stored hidden.
    storePreferenceFlag("QVFileBrowserShouldBeVisible", isPanelVisible<QVFileBrowserController>());
    // These flags are read from the open windows, so this must run before the windows are closed.
    if (_hasTransportBar) {
        storePreferenceFlag("QVTransportIsVisible", isPanelVisible<QVTransportBarController>());
        storePreferenceFlag("QVGlobalEffectsIsVisible", isPanelVisible<QVGlobalEffectsController>());
        storePreferenceFlag("QVSystemLoadPanelIsVisible", isPanelVisible<KTSystemLoadPanel>());
    }
    // Each "Retry" gives 0 and tries the closing again. Any other answer leaves the loop and lets
    // the program end with the subsystem still open.
    while (!KTReWireAudioProcessor::tryCloseReWireSubSystem()) {
        if (runAlertPanel(notificationText("ReWire Devices"),
                notificationText("Before quitting Harmova you should close all ReWire panel applications."), notificationText("Retry"),
                notificationText("Ignore"), nullptr, KTAlertAlternateAnswer)
            != 0)
            break;
    }
}

void QVHarmovaApplication::alertBufferUnderrun()
{
    // Further underruns can be reported while the alert is up. They are dropped, so one alert does
    // not open on top of another.
    if (_isShowingUnderrunAlert)
        return;
    _isShowingUnderrunAlert = true;
    const int answer = runAlertPanel(notificationText("Audio Device"),
        notificationText("A buffer underun occured. Please increase the buffer size to avoid underruns."), notificationText("OK"),
        notificationText("Preferences"), nullptr, KTAlertDefaultAnswer);
    // Cleared before the preferences open, so an underrun from then on is reported again.
    _isShowingUnderrunAlert = false;
    // Answer 1 is the second button, "Preferences"; "OK" does nothing more.
    if (answer == 1) {
        KTPreferencesPanel* preferences = KTPreferencesPanel::getDefaultPreferencesController();
        preferences->orderFront();
        preferences->chooseGroupWithTitle(KTSTR("Hardware"));
    }
}

bool QVHarmovaApplication::saveAsBeforeQuitting()
{
    // A document whose save was cancelled is asked about again by the quit.
    if (QVArrangementDocument* document = getCurrentArrangementDocument())
        document->saveAs();
    // The result is the same with no document, a finished save or a cancelled one, so it tells the
    // caller nothing about whether the work was saved.
    return true;
}

void QVHarmovaApplication::handleAudioProcessingException(KTNotification* notification)
{
    // A JACK server that stopped answering and has answered again by the
    // time the program hears of it (a loaded machine starved the server or
    // this program) lost the sound of that moment and nothing else: the
    // device plays on, and the user is told what happened, not of a fatal error.
    KTDictionary* stallInfo = notification ? notification->getUserInfo() : nullptr;
    // Both parts are needed: the notification must carry the stall mark and the server must be
    // answering now. If it is still stalled, the code goes on to stop the device and offer the
    // reload.
    if (stallInfo && stallInfo->getObjectForKey(KTSTR("serverStall")) && !Platform::isJackServerStalled()) {
        auto* said = KTCast<KTString>(stallInfo->getObjectForKey(KTSTR("exception")));
        runAlertPanel(notificationText("Audio"),
            KTString::createWithFormatString(notificationText("%@ It has answered again since: the sound may have stopped for a moment, and it plays on."),
                said ? said : KTSTR("")),
            nullptr, nullptr, nullptr);
        // Leaves before the transport and the device are touched, which is what lets the sound
        // play on.
        return;
    }
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    // The transport stops before the device, as in tryToEnterLongTermProcessing, but without
    // asking whether the application can stop it.
    if (manager->isPlaying())
        manager->stop();
    KTAudioDevice* device = KTAudioDevice::_getDefaultDevice();
    if (device && device->isRunning())
        device->stop();
    KTDictionary* info = notification ? notification->getUserInfo() : nullptr;
    KTObject* cause = info ? info->getObjectForKey(KTSTR("exception")) : nullptr;
    KTString* reason = nullptr;
    // The cause may arrive as an exception object or as plain text. Anything else leaves the
    // reason null, and the message then ends with an empty text.
    if (auto* exception = KTCast<KTException>(cause))
        reason = exception->getReason();
    else if (auto* text = KTCast<KTString>(cause))
        reason = text;
    KTString* message = KTString::createWithFormatString(notificationText("Processing audio caused a fatal error. %@"), reason ? reason : KTSTR(""));
    // Escape and the close box reload the driver and never end the program.
    // A save the user cancelled,
    // or one that failed, puts the question again: the work is still unsaved.
    for (;;) {
        // The second button is null, so the choices shown are answer 0, the reload, and answer 2,
        // save and quit.
        const int answer = runAlertPanel(notificationText("Audio"), message, notificationText("Reload device driver"), nullptr,
            notificationText("Save As & Quit"), KTAlertDefaultAnswer);
        // Leaving the loop leads to the reload below, so every answer other than 2 reloads the
        // driver.
        if (answer != 2)
            break;
        if (!saveAsBeforeQuitting())
            continue;
        terminate();
        // A quit refused at its own question (a document's "Cancel") leaves
        // the program as it was: stopped, with the question open.
        if (isTerminating())
            return;
    }
    // Reached only when the user chose to reload. If there was no device at the start,
    // getDefaultDevice is asked for one now.
    if (!device)
        device = KTAudioDevice::getDefaultDevice();
    if (device) {
        // A loaded driver is unloaded first, so that the load below starts afresh.
        if (device->isDriverLoaded())
            device->unloadDriver();
        device->loadDriver();
        // A driver that failed to load is not run, which leaves the device idle for the test
        // below.
        if (device->isDriverLoaded())
            device->run();
    }
    // One test covers three failures: no device at all, a driver that did not load, and a device
    // that did not start.
    if (!device || !device->isRunning())
        runAlertPanel(notificationText("Audio"), notificationText("Cannot reload audio device driver."), nullptr, nullptr, nullptr);
}
