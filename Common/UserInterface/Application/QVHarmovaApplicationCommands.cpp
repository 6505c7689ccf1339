// The end of the responder chain: every family command that no view, window
// or document took, dispatched by name through one ordered table. The first
// rule whose name matches decides; a rule may pass the action on to the
// framework, which ends unknown names with its log line and a beep.
#include "Common/UserInterface/Application/QVHarmovaApplication.h"

#include "Common/Model/Analysis/QVDetectSoundfileParameters.h"
#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVMidiFileReaders.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/UserInterface/Application/QVPreferences.h"
#include "Common/UserInterface/Documents/QVArrangementDocument.h"
#include "Common/UserInterface/MelodyViews/QVDefEditorView.h"
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"
#include "Common/UserInterface/Panels/QVBezierViewController.h"
#include "Common/UserInterface/Panels/QVFormantMappingController.h"
#include "Common/UserInterface/Panels/QVGlobalEffectsController.h"
#include "Common/UserInterface/Panels/QVReWireDevicesController.h"
#include "Common/UserInterface/Panels/QVSoundbankController.h"
#include "Common/UserInterface/Panels/QVTestParamController.h"
#include "Common/UserInterface/Panels/QVTestWaveViewController.h"
#include "Common/UserInterface/Panels/QVTransportBarController.h"
#include "Common/UserInterface/Panels/TZToneScaleController.h"
#include "Common/UserInterface/SoundFiles/QVAudioFolderPanel.h"
#include "Common/UserInterface/SoundFiles/QVFileBrowser.h"
#include "KTAudio/Midi/KTMidiTimeCodeSync.h"
#include "KTAudio/MidiFiles/KTMidiFile.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerController.h"
#include "KTAudio/UserInterface/Panels/KTSystemLoadPanel.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Files/KTURL.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Application/KTWorkspace.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Preferences/KTPreferencesPanel.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Preferences/KTPreferencesPanel.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Windows/KTProgressPanel.h"

#include <string>
#include <unordered_map>

// The maker's web host and the trade association's home page come with the build.
#ifndef ZEPHRA_MAKER_WEB_HOST
#define ZEPHRA_MAKER_WEB_HOST "https://www.brevant.com"
#endif
#ifndef ZEPHRA_TRADE_ASSOCIATION_URL
// The build may supply its own address. It must be a C string, because it goes to
// createWithCString as it stands, with no path added.
#define ZEPHRA_TRADE_ASSOCIATION_URL "https://www.imsta.org"
#endif

namespace {



// Writes one user setting to the default preferences. Where no preferences object exists the write
// is skipped silently, so the callers' switches still work for the session but nothing is kept.
void store(const char* key, KTObject* value)
{
    // setObjectForKey takes the value first and the key second, the reverse of this helper's own
    // parameters.
    if (KTPreferences* preferences = KTPreferences::getDefaultPreferences())
        preferences->setObjectForKey(value, KTString::createWithCString(key));
}

// Announces a changed setting to observers. The callers here change the state and its menu check
// first and post afterwards, so an observer that asks the sender back reads the new value.
void post(const char* name, KTObject* sender)
{
    KTNotificationCenter::getDefaultCenter()->postNotification(KTString::createWithCString(name), sender, nullptr, KTPostNow);
}

// A rule answers false to pass the action on to the framework.
using Rule = bool (*)(QVHarmovaApplication*, KTAction*);

// The 72 note, tempo and detection commands the current melody view carries out.
constexpr const char* kForwardedNames[] = {"QVTakeShouldUseSuboctaveOnRedetection", "QVTakeShouldUseCombFilterOnRedetection",
    "QVToggleShouldMakeGroupOnTrillOrSlideSeparationAction", "QVSelectGroupMainNoteAction", "QVSetNoteToGroupMainNoteAction",
    "QVSelectNoteGroupAction", "QVUngroupNotesAction", "QVMakeNoteGroupAction", "QVSeparateNotesToBeatsWithTimeMapAction",
    "QVSeparateNotesToBeatsAction", "QVTakeShouldSeparateByPitchAction", "QVDecreaseSeparationSensitivityAction",
    "QVIncreaseSeparationSensitivityAction", "QVSeparateSlideAction", "QVSeparateTrillAction", "QVReAssignScoreNotesAction",
    "QVResetAllManualNoteAssignsAction", "QVFindNoteAssignsForCurrentTuningAction", "QVFindTuningOffsetFromStandardTuning",
    "QVFindScaleAssumingOwnTuningAction", "QVFindScaleAssumingStandardTuningAction", "QVShowToneScalePanelAction",
    "QVRandomizeNotesTimeCourseAction", "QVResetNotesSpeedAngleAction", "QVResetNotesQuantizeAction",
    "QVResetNotesTimeCurveToOriginalAction", "QVResetNotesTimeCurveKeepingLengthAction", "QVMuteNotesAction", "QVResetNotesMuteAction",
    "QVResetNotesAmpTransitionAction", "QVResetNotesAmpAction", "QVResetNotesFormantTransitionAction", "QVResetNotesFormantAction",
    "QVRandomizeNotesPitchPositionsAction", "QVRandomizeNotesMelodyPositionsAction", "QVResetNotesPitchTransitionAction",
    "QVResetNotesPitchWideAlignAction", "QVResetNotesPitchAlignAction", "QVResetNotesPitchAction", "QVResetNotesPitchRelatedChangesAction",
    "QVSetAllToArrangementPropertiesAction", "QVResetMelodyToDefinitionAndOriginalPositionAction", "QVResetMelodyToDefinitionAction",
    "QVEditAdvancedMelodyDefinitionAction", "QVReduceByThreeAction", "QVStretchByThreeAction", "QVReduceByTwoAction",
    "QVStretchByTwoAction", "QVTimeAdaptOriginalToScoreAction", "QVTakeToneScaleFromArrangementAction",
    "QVTakeTimeFromMelodyDefinitionAndStretchAction", "QVSetSmoothTempoChangesAndStretchAction",
    "QVSetEqualBeatsInFollowingBarsAndStretchAction", "QVSetEqualBeatsInCurrentBarAndStretchAction",
    "QVSetFollowingBarsToSameTempoAndStretchAction", "QVArrTakeEqualTempoAndStretchAction", "QVArrTakeHalfTempoAndStretchAction",
    "QVArrTakeDoubleTempoAndStretchAction", "QVTakeTimeFromArrangementAction", "QVTakeTimeFromMelodyDefinitionAction",
    "QVSetSmoothTempoChangesAction", "QVSetEqualBeatsInFollowingBarsAction", "QVSetEqualBeatsInCurrentBarAction",
    "QVSetFollowingBarsToSameSignatureAction", "QVSetFollowingBarsToSameTempoAction", "QVDeriveTempoFromFileDurationAction",
    "QVDefineBarDurationFromSelectionAction", "QVSetStartToSoundZeroAction", "QVOptimizeTempoAction", "QVArrTakeEqualTempoAction",
    "QVArrTakeHalfTempoAction", "QVArrTakeDoubleTempoAction"};

// Shared rule of all the names in kForwardedNames. It hands over the action itself, so the view
// can tell the commands apart by the action's name; the zero value and null argument carry no
// information.
bool forwardToMelodyView(QVHarmovaApplication* application, KTAction* action)
{
    if (QVHrmvView* view = application->getCurrentHrmvView())
        view->handleInspectorAction(action, 0.0f, nullptr);
    // True even when there is no view: the command is known and merely has nothing to act on, so
    // it must not end in the framework's handling of unknown names.
    return true;
}

// Consumes a command without doing anything. Names mapped to it, such as QVPausePlayingAction,
// count as handled and stay out of the framework's log line and beep.
bool accept(QVHarmovaApplication*, KTAction*) { return true; }

//==============================================================================
// Display switches

bool toggleAlwaysShow(QVHarmovaApplication* application, bool separations)
{
    // The application flips its flag and the menu check and returns the new state, so the value
    // stored below cannot differ from what the menu shows.
    const bool flag = application->toggleAlwaysShowOption(separations);
    store(separations ? "QVAlwaysShowSeparations" : "QVAlwaysShowPitchCurve", KTNumber::createWithBoolValue(flag));
    // The option belongs to the application, not to one window, so every open editor view has to
    // be told and not just the current one.
    KTList* views = application->getAllOpenEditorViews();
    for (int i = views->getCount() - 1; i >= 0; --i)
        static_cast<QVHrmvView*>(views->getObjectAtIndex(i))->displayOptionsChanged();
    return true;
}

// The sender's tag is used directly as the SMPTE type, so menu items must carry the type as their
// tag. The choice reaches four places: the application, the menu checks, the preferences and the
// running timecode sender.
bool selectSmpteType(QVHarmovaApplication* application, KTAction* action)
{
    const int type = action->getSenderTag();
    application->setSmpteType(type);
    // The first four items act as radio buttons, with the item's index equal to its type. Tag 2,
    // for example, checks item 2 and clears 0, 1 and 3; items beyond the fourth keep their check.
    // A shorter menu is not overrun.
    if (KTMenu* menu = application->getSmpteMenu())
        for (int i = 0; i < 4 && i < menu->getItemCount(); ++i)
            menu->getItemAtIndex(i)->setChecked(i == type);
    store("QVSmpteType", KTNumber::createWithIntValue(type));
    // The slave component may be absent or of another class. dynamic_cast gives null in both
    // cases, and the type then waits in the application and the preferences.
    if (auto* sender = dynamic_cast<KTMTCSender*>(KTAudioTimeManager::getTimeManager()->getMidiTimeCodeSlaveComponent()))
        sender->setSmpteType(type);
    post("QVTimeDisplayModeChangedNotification", application);
    return true;
}

// Sets the portamento time of the current arrangement from a menu tag. The menu check moves even
// without an arrangement; only the time itself and the undo name need one.
bool takeArrangementPortamento(QVHarmovaApplication* application, KTAction* action)
{
    const int tag = action->getSenderTag();
    // Tag 0 gives 0.001 seconds, tag 2 gives 0.1, and any other tag, 1 included, gives 0.03.
    const float seconds = tag == 0 ? 0.001f : tag == 2 ? 0.1f : 0.03f;
    // Here the whole menu is one radio group, so the items' order must match their tags. A tag
    // outside the menu leaves all items unchecked.
    if (KTMenu* menu = application->getPortamentoMenu())
        for (int i = 0; i < menu->getItemCount(); ++i)
            menu->getItemAtIndex(i)->setChecked(i == tag);
    if (QVArrangement* arrangement = application->getCurrentArrangement()) {
        arrangement->setArrangementPortamentoTime(seconds);
        // The name is registered after the change, so that it labels the undo step the change has
        // just made. An arrangement without an undo manager keeps the new time unnamed.
        if (KTUndoManager* undo = arrangement->getUndoManager())
            undo->registerActionName(QVHarmovaApplication::getLocalizedText("Portamento Change"));
    }
    return true;
}

//==============================================================================
// Transport

bool startPlaying(QVHarmovaApplication* application, KTAction*)
{
    // Playing needs both an arrangement and a transport that allows it now. If either is missing
    // the command is still consumed, without a message.
    if (application->getCurrentArrangement() && KTAudioTimeManager::getTimeManager()->applicationCanPlay())
        application->play();
    return true;
}

// Counterpart of startPlaying with the same two conditions. togglePlaying calls it as well, so a
// condition added here applies to both commands.
bool stopPlaying(QVHarmovaApplication* application, KTAction*)
{
    if (application->getCurrentArrangement() && KTAudioTimeManager::getTimeManager()->applicationCanStop())
        application->stop();
    return true;
}

// Stops when the transport runs and otherwise starts it, under the same conditions as the separate
// start and stop commands.
bool togglePlaying(QVHarmovaApplication* application, KTAction* action)
{
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    // The transport's own state decides, not a flag kept here, so the toggle stays right when
    // playing was started or ended by something else.
    if (manager->isPlaying())
        return stopPlaying(application, action);
    if (application->getCurrentArrangement() && manager->applicationCanPlay()) {
        // The client mode selects the form of play: mode 1 asks for synchronisation mode 2
        // explicitly, while other modes leave the choice to play() without an argument.
        // startPlaying makes no such distinction.
        if (manager->getClientMode() == 1)
            application->play(KTAudioTimeSynchronisationMode(2));
        else
            application->play();
    }
    return true;
}

// Switches input recording on or off for the current arrangement's mixer. Without an arrangement
// or a mixer nothing happens.
bool toggleRecording(QVHarmovaApplication* application, KTAction*)
{
    QVArrangement* arrangement = application->getCurrentArrangement();
    KTAudioMixer* mixer = arrangement ? arrangement->getMixer() : nullptr;
    if (!mixer)
        return true;
    // The first visible track, or null when the mixer shows none. It is looked up once because
    // both the on and the off branch may have to arm or disarm it.
    KTAudioMixerTrack* first = mixer->getVisibleTrackCount() > 0 ? mixer->getVisibleTrackAtIndex(0) : nullptr;
    // The mixer's mode is the state that gets toggled. This branch comes before the
    // isRecordingEnabled test, so a running recording can be ended even after recording has been
    // disabled.
    if (mixer->getRecordingMode() == QVAudioMixerTrackInputRecording) {
        application->setIsRecording(false);
        // Mirrors the arming below: the first track is released only if the setting ties it to the
        // record command. Tracks armed in other ways are left alone.
        if (application->recordingActivatesTheFirstTrack() && first)
            first->setIsRecording(false);
        return true;
    }
    // Only the way into recording is subject to this test.
    if (!application->isRecordingEnabled())
        return true;
    mixer->setIsPlayingThrough(false);
    // The track is armed before the application enters recording, so the first track is already
    // set when recording begins.
    if (application->recordingActivatesTheFirstTrack() && first)
        first->setIsRecording(true);
    application->setIsRecording(true);
    // If the transport is already running, the cycle is switched off at once through
    // suspendCycleForRecording. With a stopped transport the cycle is left as it is here.
    if (KTAudioTimeManager::getTimeManager()->isPlaying())
        application->suspendCycleForRecording();
    return true;
}

// "keyPressed" YES or NO holds or releases; a menu command toggles.
bool windFast(QVHarmovaApplication* application, KTAction* action, bool forward)
{
    KTDictionary* info = action->getUserInfo();
    // A missing user info, a missing key or a value of another type all give null, which selects
    // the toggling behaviour below.
    auto* pressed = info ? KTCast<KTNumber>(info->getObjectForKey(KTSTR("keyPressed"))) : nullptr;
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    // With a key event the wanted state is the event's own, so a repeated press does not flip it.
    // Without one the present state of the same direction is negated: a menu command during fast
    // forward ends it.
    const bool on = pressed ? pressed->getBoolValue() : !(forward ? manager->isFastForwarding() : manager->isRewinding());
    forward ? application->performFastForward(on) : application->performFastRewind(on);
    return true;
}

// Moves the position to the left or right locator, or to the start or end of the sound if the
// position is already at the locator. Left and right differ only in which pair of positions is
// read.
bool goToLocator(QVHarmovaApplication* application, bool left)
{
    QVArrangement* arrangement = application->getCurrentArrangement();
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    // A client whose play range may not be set here keeps its position; the command is consumed
    // all the same.
    if (!arrangement || !manager->applicationCanSetPlayRange())
        return true;
    const double locator = left ? arrangement->getArrangementPlayRangeStartPos() : arrangement->getArrangementPlayRangeEndPos();
    const double sound = left ? arrangement->getArrangementSoundStart() : arrangement->getArrangementSoundEnd();
    const double position = arrangement->getArrangementCurrentPos();
    // With the left locator at 4 and the sound starting at 1, position 7 goes to 4, position 4
    // goes to 1, and position 1 stays there. The comparison is exact, so a position slightly
    // beside the locator goes to the locator first.
    const double target = position == locator || position == sound ? sound : locator;
    if (!manager->isPlaying()) {
        // A standing transport needs only the new position; no permission to stop or play is asked
        // for.
        application->setArrangementCurrentPos(target);
    } else if (manager->applicationCanStop() && manager->applicationCanPlay()) {
        // A running transport is stopped, moved and started again, in this order. Both permissions
        // are tested before the stop, since stopping without being allowed to play again would
        // leave the user in silence.
        manager->stop();
        application->setArrangementCurrentPosAndScrollIfNeeded(target, true);
        application->play();
    }
    return true;
}

// Turns the absolute values of a controller into jog steps by subtracting the value seen last.
bool scrubByValueDifference(QVHarmovaApplication* application, KTAction* action)
{
    KTDictionary* info = action->getUserInfo();
    auto* number = info ? KTCast<KTNumber>(info->getObjectForKey(KTSTR("value"))) : nullptr;
    // Adding 0.5 before the truncation rounds a non-negative value to the nearest integer: 64.4
    // becomes 64 and 64.6 becomes 65. A missing or foreign value counts as 0.
    const int value = number ? int(number->getFloatValue() + 0.5f) : 0;
    // Reading the old value and storing the new one is a single call, so each event is measured
    // against the one before it. After 60, a value of 64 gives a step of 4.
    int delta = value - application->exchangeLastScrubValue(value);
    // A controller at the end of its range repeats the same value while it is still being turned.
    // The upper half, from 64, then steps forward by 1 and the lower half back by 1, so scrubbing
    // goes on at the stops.
    if (delta == 0)
        delta = value > 63 ? 1 : -1;
    application->handleJogWheel(delta, KTAudioTimeManager::getSystemTime(), 15.0);
    return true;
}

// Enters or leaves playing in synchronisation mode 1. Playing in another mode does not count as
// scrubbing and is replaced by it.
bool toggleScrubState(QVHarmovaApplication* application, KTAction*)
{
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    // Two cases lead into scrubbing: a standing transport, and one playing in another mode. Only
    // playing that is already in mode 1 takes the other branch and stops.
    if (!manager->isPlaying() || manager->getSynchronisationMode() != 1) {
        // Normal playing has to end first, because the mode is given to play() when it starts.
        if (manager->isPlaying())
            application->stop();
        application->play(KTAudioTimeSynchronisationMode(1));
    } else {
        application->stop();
    }
    return true;
}

// Common body of the MIDI clock and host tempo commands. They differ in the menu item to check and
// in the adaptation, which is 0 for taking the tempo and 1 for taking it and stretching.
bool takeTimeFromExternalClock(QVHarmovaApplication* application, int item, int adaptation)
{
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    manager->setTimeMapTransferEnabled(!manager->isTimeMapTransferEnabled());
    application->setCurrentTimeAdaptationType(adaptation);
    // The check is read back from the manager instead of being computed here, so the menu shows
    // the state that the manager really holds.
    if (KTMenuItem* menuItem = application->getTimeRecordingMenuItemAtIndex(item))
        menuItem->setChecked(manager->isTimeMapTransferEnabled());
    post("QVRecordingExternalTempoEnabledChangedNotification", application);
    return true;
}

// Toggles the taking of tempo from taps. Unlike the clock commands it has no stretching form, so
// the adaptation type is always set to 0.
bool takeTimeFromTempoTapping(QVHarmovaApplication* application, KTAction*)
{
    application->setMIDITempoTappingEnabled(!application->isMIDITempoTappingEnabled());
    application->setCurrentTimeAdaptationType(0);
    if (KTMenuItem* item = application->getTimeRecordingMenuItemAtIndex(QVHarmovaApplication::kTempoTappingItem))
        item->setChecked(application->isMIDITempoTappingEnabled());
    application->performEnableTempoEditingByMovingBackground(true);
    post("QVRecordingExternalTempoEnabledChangedNotification", application);
    return true;
}

// Switching a sync role on with no port to sync through first offers the
// MIDI port settings; the role changes whatever the answer.
bool toggleSyncRole(QVHarmovaApplication* application, bool master)
{
    // The role's state before the command. It is read once, so that the alert and the switch at
    // the end work from the same value.
    const bool current = master ? application->isSyncMaster() : application->isSyncSlave();
    QVPreferences* preferences = QVPreferences::si();
    // A null list and an empty one mean the same here: no port has been chosen.
    auto none = [](KTList* ports) { return !ports || ports->getCount() == 0; };
    // A master sends, so the ports that matter are those of its slaves, and the reverse holds for
    // a slave. One port for either MIDI clock or timecode is enough; both lists must be empty to
    // count as none. Without a preferences object no missing port is reported.
    const bool noPorts = preferences
        && (master ? none(preferences->getMidiClockSlavePorts()) && none(preferences->getMidiTimeCodeSlavePorts())
                   : none(preferences->getMidiClockMasterPorts()) && none(preferences->getMidiTimeCodeMasterPorts()));
    // The question comes only when the role is being switched on. Switching it off needs no port.
    if (!current && noPorts) {
        const int answer = application->runAlertPanel(QVHarmovaApplication::getLocalizedText(master ? "Send MIDI Sync" : "Receive MIDI Sync"),
            QVHarmovaApplication::getLocalizedText(master ? "Please Select a MIDI Port for Sync Output" : "Please Select a MIDI Port for Sync Input"),
            QVHarmovaApplication::getLocalizedText("Open Port Settings"), QVHarmovaApplication::getLocalizedText("Cancel"), nullptr, KTAlertAlternateAnswer);
        // Answer 0 stands for the first button, the one that opens the port settings. Any other
        // answer skips the panel and goes on to the role change.
        if (answer == 0) {
            KTPreferencesPanel* panel = KTPreferencesPanel::getDefaultPreferencesController();
            // The panel comes to the front before the group is chosen, the same order as in
            // showPreferencesGroup.
            panel->orderFront();
            panel->chooseGroupWithTitle(KTLocale::getUserLocalizedCString("MIDI Ports", "Preferences"));
        }
    }
    if (master)
        application->setIsSyncMaster(!current);
    else
        application->setIsSyncSlave(!current);
    return true;
}

// Passes one tap to the tempo detection. The quanta give the note value of the tap; in the command
// table they halve from 6144 through 3072 and 1536 to 768, with 0 for the next-note command.
bool tapTempo(QVHarmovaApplication* application, KTAction* action, int quanta)
{
    // The tap's moment is asked for by way of the action itself, not read from the clock at this
    // point, because tempo follows from the distance between taps and a delay in dispatch would
    // distort it.
    application->handleTempoTapping(quanta, application->getTimeOfAction(action), true);
    return true;
}

// The tempo map of a Standard MIDI File. A file that cannot be read leaves
// the arrangement's tempo as it was: a partial map would replace it with
// whatever was read before the fault.
bool takeTimeFromMidiFile(QVHarmovaApplication* application, int adaptation)
{
    // Tested before the open panel appears, so the user is not asked for a file that nothing could
    // use.
    QVArrangement* arrangement = application->getCurrentArrangement();
    if (!arrangement)
        return true;
    // The trailing null ends the variable argument list of file types; without it the call would
    // read past its arguments.
    KTList* chosen = application->runOpenPanel(nullptr, KTList::createWithObjects(KTMidiFile::getMidiFileType(), nullptr), false, false);
    // No list, or any number of files other than one, ends the command with the tempo untouched.
    if (!chosen || chosen->getCount() != 1)
        return true;
    auto* path = static_cast<KTFilePath*>(chosen->getObjectAtIndex(0));
    // The reference takes over the new reader, so it is released on the failure return as well as
    // at the normal end.
    KTRef<QVMidiFileTimeMapReader> reader = KTRef<QVMidiFileTimeMapReader>::adopt(KTNewObject<QVMidiFileTimeMapReader>());
    // The exception is caught around the reading alone and turned into a value. The arrangement is
    // first changed after this block, which is how a failed read leaves it whole.
    if (KTException* failure = KTCatchException([&] { reader->initWithMidiFile(path); })) {
        KTString* reason = failure->getReason();
        // The %@ in the translated text is filled with the failure's reason, or with an empty
        // string when there is none. A translation has to keep exactly that one placeholder.
        application->runAlertPanel(nullptr, KTString::createWithFormat(QVHarmovaApplication::getLocalizedText("Cannot read midi file. %@")->getCString(), reason ? reason : KTSTR("")),
            nullptr, nullptr, nullptr);
        return true;
    }
    // The adaptation comes from the command table: 0 takes the tempo only, 1 also stretches.
    arrangement->takeTimeMap(reader->getTimeMap(), 1, adaptation, 1.0, 1.0);
    // The document is informed after the arrangement has its new map, so whatever it refreshes is
    // based on the new time scale.
    if (QVArrangementDocument* document = application->getCurrentArrangementDocument())
        document->arrangementTimeScaleChanged();
    if (KTUndoManager* undo = arrangement->getUndoManager())
        undo->registerActionName(QVHarmovaApplication::getLocalizedText("Changing Tempo"));
    return true;
}

//==============================================================================
// Analysis and notation

// What the analysis commands work on: the current melody view's melody, not
// empty and cut from one recording, and the view's definition modes.
struct AnalysedMelody {
    // Null when no melody view is current; both mode flags are false then.
    QVHrmvView* view = nullptr;
    // Set last, after all the other checks. A non-null melody therefore guarantees a view and a
    // wave too, and callers test this pointer alone.
    QVMelody* melody = nullptr;
    QVSourceWave* wave = nullptr;
    // May be null although the melody is set, since the path is not among the checks. fileName
    // covers that case.
    KTFilePath* path = nullptr;
    bool advancedDefinition = false;
    bool anyDefinition = false;

    // Collects the objects once at the start of a command, so the questions, the analysis and the
    // refresh all concern the same melody even if the current view changes meanwhile.
    explicit AnalysedMelody(QVHarmovaApplication* application) : view(application->getCurrentHrmvView())
    {
        if (!view)
            return;
        advancedDefinition = view->isInAdvancedMelodyDefinitionMode();
        anyDefinition = view->isInAnyMelodyDefinitionMode();
        QVMelody* current = view->getCurrentMelody();
        // A melody made of several wave segments has no single recording to analyse again, and an
        // empty one has nothing to rebuild, so both count as no target.
        if (!current || current->isEmpty() || current->isComposedOfMultipleWaveSegments())
            return;
        // Past the test above there is one recording, and the base segment leads to it. A missing
        // segment or wave ends the search with the melody still null.
        QVWaveSegment* segment = current->baseWaveSegment();
        wave = segment ? segment->getSourceWave() : nullptr;
        if (!wave)
            return;
        melody = current;
        path = wave->getSoundFilePath();
    }
    // Name for messages, never null. The callers ask the result for its C string without testing
    // it.
    KTString* fileName() const
    {
        KTString* name = path ? path->getLastPathComponent() : nullptr;
        return name ? name : KTSTR("");
    }
};

// Closes the progress panel when the analysis raises, so that the run loop's
// failure handling does not report over a panel left open.
class AnalysisProgressGuard {
public:
    // Keeps a plain pointer and does not own the panel, which has to outlive the guard.
    explicit AnalysisProgressGuard(KTProgressPanel* panel) : _panel(panel) {}
    // Runs on the normal way out as well, where the flag keeps it from closing the panel, so that
    // the delayed closing can follow.
    ~AnalysisProgressGuard()
    {
        if (!_finished)
            _panel->close();
    }
    // To be called as the last step inside the guarded scope. Anything that raises before it leads
    // to the immediate close.
    void finished() { _finished = true; }
    // A copy would close the same panel a second time from its own destructor.
    AnalysisProgressGuard(const AnalysisProgressGuard&) = delete;
    AnalysisProgressGuard& operator=(const AnalysisProgressGuard&) = delete;

private:
    KTProgressPanel* _panel;
    bool _finished = false;
};

// Analyses the recording again under the progress panel and rebuilds the
// melody from it; false when the sound file could no longer be read.
bool reanalyse(const AnalysedMelody& target, QVDetectSoundfileParameters* parameters)
{
    KTProgressPanel* panel = KTProgressPanel::getProgressPanel();
    panel->setProgress(0);
    // The user cannot break off from the panel, so the wave is not left half analysed by a cancel.
    panel->setCancelEnabled(false);
    panel->setTitle(QVHarmovaApplication::getLocalizedText("Open"));
    panel->setText(KTString::createWithFormat(QVHarmovaApplication::getLocalizedText("Redetecting %s")->getCString(), target.fileName()->getCString()));
    panel->open();
    QVSourceWave* analysed = nullptr;
    {
        // The inner scope ends the guard's work before closeDelayed. An exception from the
        // analysis leaves through the destructor and never reaches the lines below.
        AnalysisProgressGuard guard(panel);
        // The existing wave object is analysed anew in place, and the code below keeps using
        // target.wave. The returned pointer serves only as the sign of success.
        analysed = target.wave->initFromSoundFilePath(nullptr, target.path, parameters);
        guard.finished();
    }
    // Closed on failure too, before the result is tested, so neither outcome leaves the panel
    // open. The delay lets the finished state be seen for a moment.
    panel->closeDelayed(1.0);
    if (!analysed)
        return false;
    // In either definition mode the arrangement follows the time of the recording being defined,
    // so it takes the new time track. It does so before the melody is rebuilt.
    if (target.anyDefinition)
        if (QVArrangement* arrangement = target.view->getArrangement())
            arrangement->setArrangementTimeTrackTo(target.wave->getTimeTrack());
    // The melody's notes come from the former analysis and are replaced by those of the new one.
    target.melody->resetFromSourceWave(target.wave);
    // Has to follow the reset: the base segment is fetched again here, so the wave receives the
    // notes of the rebuilt melody and not the ones from before.
    if (target.advancedDefinition)
        target.wave->takeEditedNotesFromWaveSegment(target.melody->baseWaveSegment());
    return true;
}

// Stops a playing transport for the analysis and plays again after it.
class PlaybackPause {
public:
    // The state is recorded before the stop, because afterwards it could no longer be told whether
    // the transport had been running.
    PlaybackPause() : _wasPlaying(KTAudioTimeManager::getTimeManager()->isPlaying())
    {
        if (_wasPlaying)
            KTAudioTimeManager::getTimeManager()->stop();
    }
    // An explicit call and not a destructor, so each way out of a command after the pause was made
    // has to reach it. A transport that stood still before is not started.
    void resume()
    {
        if (_wasPlaying)
            KTAudioTimeManager::getTimeManager()->play();
    }

private:
    bool _wasPlaying;
};

// Makes the melody's present state the stored definition of its recording, after asking. The
// commands for this are refused in the definition modes, where the view counts as having no
// melody.
bool resetBaseSourceWaveToCurrentMelodyState(QVHarmovaApplication* application, KTAction*)
{
    QVHrmvView* view = application->getCurrentHrmvView();
    QVMelody* melody = view && !view->isInAnyMelodyDefinitionMode() ? view->getCurrentMelody() : nullptr;
    // The melody itself judges whether its state can be written back. The test comes before the
    // question, so the user never confirms something that cannot be done.
    if (!melody || !melody->canResetBaseSourceWaveToCurrentMelodyState())
        return true;
    QVWaveSegment* segment = melody->baseWaveSegment();
    // The path is needed only for the file name in the question. A missing segment, wave or path
    // shortens the text but does not stop the command.
    KTFilePath* path = segment && segment->getSourceWave() ? segment->getSourceWave()->getSoundFilePath() : nullptr;
    KTString* name = path ? path->getLastPathComponent() : nullptr;
    const char* text = QVHarmovaApplication::getLocalizedText("Do You Really Want to Set the QVD File for %s to the Current Definition State?")->getCString();
    // Only answer 0, the first button, goes on; every other answer changes nothing.
    if (application->runAlertPanel(QVHarmovaApplication::getLocalizedText("Save QVD"), KTString::createWithFormat(text, name ? name->getCString() : ""),
            QVHarmovaApplication::getLocalizedText("Save QVD"), QVHarmovaApplication::getLocalizedText("Cancel"), nullptr, KTAlertAlternateAnswer)
        == 0)
        melody->resetBaseSourceWaveToCurrentMelodyState();
    return true;
}

// Analyses the current recording again with the parameter set that belongs to its file, after a
// confirmation that names the set.
bool redetectWithCustomParameters(QVHarmovaApplication* application, KTAction*)
{
    const AnalysedMelody target(application);
    if (!target.melody)
        return true;
    QVDetectSoundfileParameters* parameters = QVDetectSoundfileParameters::createWithCustomParametersForFilePath(target.path);
    KTString* title = parameters ? parameters->getTitle() : nullptr;
    // Missing parameters, a set without a title and the set with the internal automatic name are
    // all presented as automatic. This also keeps the internal name out of the question, and title
    // is known to be non-null in the other branch.
    const bool automatic = !title || title->isEqualTo(KTSTR("QVAutomaticSoundfileParameters"));
    // The two texts differ in their number of %s placeholders, one for the file and a second for
    // the set. Translations must keep the number and the order.
    KTString* text = automatic
        ? KTString::createWithFormat(QVHarmovaApplication::getLocalizedText("Do You Really Want to Redetect File \"%s\" with Automatic Parameters?")->getCString(),
              target.fileName()->getCString())
        : KTString::createWithFormat(
              QVHarmovaApplication::getLocalizedText("Do You Really Want to Redetect File \"%s\" with Parameter Set \"%s\"?")->getCString(),
              target.fileName()->getCString(), title->getCString());
    if (application->runAlertPanel(QVHarmovaApplication::getLocalizedText("Redetect Audio File"), text, QVHarmovaApplication::getLocalizedText("Yes"),
            QVHarmovaApplication::getLocalizedText("Cancel"), nullptr, KTAlertAlternateAnswer)
        != 0)
        return true;
    // Created only after the confirmation, so a cancelled question does not interrupt playing.
    PlaybackPause pause;
    // If the sound file could not be read, the melody was not rebuilt, so the view and the undo
    // stack stay as they are.
    if (reanalyse(target, parameters)) {
        target.view->invalidateScoreNoteView();
        // The analysis under the melody changed: its old edits cannot be undone onto it.
        if (KTUndoManager* undo = target.melody->getUndoManager())
            undo->clearStack();
    }
    // Reached after success and failure alike, so a failed read does not leave the transport
    // stopped.
    pause.resume();
    return true;
}

// Analyses of version 25 and older are reset by analysing again with the
// mode's parameters; newer ones by the source wave itself.
bool resetDetectionToMode(QVHarmovaApplication* application, int mode)
{
    // Unlike the redetection with custom parameters, this command asks no question; without a
    // usable melody it simply ends.
    const AnalysedMelody target(application);
    if (!target.melody)
        return true;
    PlaybackPause pause;
    // The table passes 0 for melodic, 1 for percussive and 2 for polyphonic. Version 26 is the
    // first that takes the short way through the wave.
    if (target.wave->getVersion() > 25) {
        target.wave->resetDetectionToMode(mode);
    } else {
        KTRef<QVDetectSoundfileParameters> parameters = KTRef<QVDetectSoundfileParameters>::adopt(KTNewObject<QVDetectSoundfileParameters>());
        // The wave's current parameters are the starting point and have to be copied first. Copied
        // later, they would overwrite the time track and the mode settings made below.
        if (QVDetectSoundfileParameters* current = target.wave->getDetectSoundfileParameters())
            parameters->takeValuesFrom(current);
        // The time track of the present analysis is carried over, so the new analysis works with
        // the time already defined.
        parameters->setTimeTrack(target.wave->getTimeTrack());
        // Three settings hang on this flag. Mode 0 gives tonal meaning and adapted pitch
        // transitions without the event-based algorithm; mode 1 gives the event-based algorithm
        // without the other two.
        const bool melodic = mode == 0;
        parameters->setNoteSeparationMode(mode);
        parameters->setNotesHaveTonalMeaning(melodic);
        parameters->setShouldAdaptPitchTransition(melodic);
        parameters->setWantsEventBasedPlayAlgorithm(!melodic);
        reanalyse(target, parameters.get());
    }
    target.view->invalidateScoreNoteView();
    pause.resume();
    return true;
}

// The new value has to reach the melody, an open definition editor, the menu check and the view's
// score display. The melody is found through the application, so the command also works when no
// view is current.
bool toggleMelodyNotesHaveTonalMeaning(QVHarmovaApplication* application, KTAction*)
{
    QVMelody* melody = application->getCurrentMelody();
    if (!melody)
        return true;
    const bool tonal = !melody->notesHaveTonalMeaning();
    melody->setNotesHaveTonalMeaning(tonal);
    QVHrmvView* view = application->getCurrentHrmvView();
    // The editor holds this setting as well. Representation type 3 is tested first, and the cast
    // then makes sure that the view really is a definition editor.
    if (view && view->getRepresentationViewType() == 3)
        if (auto* editor = dynamic_cast<QVDefEditorView*>(view))
            editor->setNotesHaveTonalMeaning(tonal);
    if (KTMenuItem* item = application->getTonalScoreDisplayMenuItem())
        item->setChecked(tonal);
    // Refreshed last, after melody and editor agree on the new value, so that the notation and the
    // inspectors are not built from the old one.
    if (view) {
        view->updateScoreNoteRepresentations();
        view->updateInspectors(true);
    }
    return true;
}

//==============================================================================
// Windows, help and web pages

// A toggle whose state is its menu item's check; without the item the
// action goes on to the framework.
bool toggleCheckedItem(KTMenuItem* item, const char* key)
{
    // The false return becomes the rule's result, which lets handleAction go on to the framework.
    // Callers return at once on false and may use the item without a test after true.
    if (!item)
        return false;
    // Flipped before it is stored, so the preferences receive the new state.
    item->setChecked(!item->isChecked());
    store(key, KTNumber::createWithBoolValue(item->isChecked()));
    return true;
}

// Opens the preferences at one group. The title is the untranslated key and has to match an
// existing group once translated.
bool showPreferencesGroup(const char* title)
{
    KTPreferencesPanel* panel = KTPreferencesPanel::getDefaultPreferencesController();
    panel->orderFront();
    panel->chooseGroupWithTitle(QVHarmovaApplication::getLocalizedText(title));
    return true;
}

// Opens an address with the desktop. A null address, or one that gives no URL, is ignored, so
// callers need not test what they pass.
void openAddress(KTString* address)
{
    if (KTURL* url = address ? KTURL::createWithStringValue(address) : nullptr)
        KTWorkspace::getWorkspace()->openURL(url);
}

// A page of the maker's web host; a translation may name another address.
bool openMakerPage(const char* path)
{
    // The complete address, host and path together, is the key of the translation. Changing the
    // host or a path therefore changes the key, and existing translations under the old one no
    // longer apply.
    openAddress(QVHarmovaApplication::getLocalizedText((std::string(ZEPHRA_MAKER_WEB_HOST) + path).c_str()));
    return true;
}

// Builds the address of the update page from the title and the version number. Title My App and
// version 12 give MyApp12.html below the updateCheck folder.
bool openUpdatesPage(QVHarmovaApplication* application)
{
    KTString* title = application->getTitle();
    std::string address = std::string(ZEPHRA_MAKER_WEB_HOST) + "/support/updateCheck/" + (title ? title->getCString() : "")
        + std::to_string(QVHarmovaApplication::getVersionNumber()->getIntValue()) + ".html";
    // Titles may contain blanks, which have no place in a URL. They are removed from the whole
    // address, not encoded, so the page names on the server must be written without them.
    std::erase(address, ' ');
    openAddress(KTString::createWithCString(address.c_str()));
    return true;
}

// Opens the manual of the installation if there is one; a missing folder or file ends quietly.
bool showManual(QVHarmovaApplication* application)
{
    KTFilePath* folder = application->getInstallFolder();
    KTFilePath* manual = folder ? folder->getSubpath(KTSTR("Manual")) : nullptr;
    // Manual may be a folder with Manual.pdf in it or the document itself. For a folder the path
    // moves on to the file, and otherwise it stays as it is.
    if (manual && manual->isDirectory())
        manual = manual->getSubpath(KTSTR("Manual.pdf"));
    // Tests the final path in both cases, so a Manual folder without the document in it opens
    // nothing.
    if (manual && manual->isFile())
        application->openFileWithDesktop(manual);
    return true;
}

// The panel opens in any case. The tour folder is only a preselection and is left out when it was
// not asked for or is not installed.
bool showFileBrowser(QVHarmovaApplication* application, bool selectTour)
{
    QVFileBrowserController* browser = QVFileBrowserController::getFileBrowserController();
    browser->showPanel();
    KTFilePath* folder = selectTour ? application->getInstallFolder() : nullptr;
    KTFilePath* tour = folder ? folder->getSubpath(KTSTR("Tour")) : nullptr;
    if (tour && tour->isDirectory())
        browser->selectFilePathAndRootPath(tour);
    return true;
}

// The menu item's title is the key to the tutorial's folder. An action that did not come from a
// menu item, or a title without a folder, opens nothing.
bool openTutorialOfItem(QVHarmovaApplication* application, KTAction* action)
{
    KTMenuItem* item = action->getSendingMenuItem();
    if (KTFilePath* root = item ? application->getTutorialRootPathForTitle(item->getTitle()) : nullptr)
        application->openTutorial(root);
    return true;
}

// One row of the dispatch table. Rows written as a call, a comma and true run the call and then
// report the action as handled, which fits methods that return nothing.
struct Command {
    // Compared in full and with regard to case. Spellings such as QVShowSounbanksAction are part
    // of the contract with menus and scripts, so correcting one here would cut off its senders.
    const char* name;
    // A plain function pointer. The lambdas in the table convert to it only because they capture
    // nothing; a rule needing more has to get it from the application or the action.
    Rule rule;
};

// In dispatch order: the tone-scale panel comes before the forwarded names.
const Command kCommands[] = {
    // Display switches
    {"QVToggleAutoscrollingAction",
        [](QVHarmovaApplication* a, KTAction*) {
            KTMenuItem* item = a->getAutoscrollingMenuItem();
            // Flips and stores the check first. The code after it reads the new state from the
            // item, which is non-null from here on.
            if (!toggleCheckedItem(item, "KTFollowCursor"))
                return false;
            QVHrmvView::setVisibleRectFollowsPositionMarker(item->isChecked());
            // Only switching on needs the view: a view that had left off following has to take it
            // up again. When switched off, the class-wide setting above is enough.
            if (QVHrmvView* view = a->getCurrentHrmvView(); view && item->isChecked())
                view->reenableFollowing();
            return true;
        }},
    {"QVToggleShouldSelectGroupAction",
        [](QVHarmovaApplication* a, KTAction*) {
            KTMenuItem* item = a->getCompoundNotesMenuItem();
            if (!toggleCheckedItem(item, "KTShouldSelectNoteGroups"))
                return false;
            QVHrmvView::setShouldSelectNoteGroups(item->isChecked());
            post("QVWantsNoteGroupSelectionChangedNotification", a);
            return true;
        }},
    {"QVToggleAlwaysShowPitchCurveAction", [](QVHarmovaApplication* a, KTAction*) { return toggleAlwaysShow(a, false); }},
    {"QVToggleAlwaysShowSeparationsAction", [](QVHarmovaApplication* a, KTAction*) { return toggleAlwaysShow(a, true); }},
    {"QVToggleTimeDisplayModeAction", accept},
    {"QVSelectSmpteTypeAction", selectSmpteType},
    {"QVSetSmpteIgnoreHoursAction",
        [](QVHarmovaApplication* a, KTAction*) {
            // The application's own flag is the source of the new state. The preferences and a
            // running receiver take the same value from it.
            const bool flag = a->toggleIgnoresMtcHours();
            store("QVSmpteIgnoreHours", KTNumber::createWithBoolValue(flag));
            // Null when there is no master component or it is not a timecode receiver; the setting
            // is then only remembered.
            if (auto* receiver = dynamic_cast<KTMTCReceiver*>(KTAudioTimeManager::getTimeManager()->getMidiTimeCodeMasterComponent()))
                receiver->setIgnoreHours(flag);
            return true;
        }},
    {"QVTakeArrangementPortamentoAction", takeArrangementPortamento},
    // Windows and panels
    {"QVShowMixerAction",
        [](QVHarmovaApplication* a, KTAction*) {
            // The mixer belongs to an open melody window, so the panel needs a current view
            // controller besides the build's mixer.
            if (a->hasMixerWindow() && a->getCurrentHrmvViewController())
                KTAudioMixerController::defaultMixerController()->showPanel();
            return true;
        }},
    {"QVShowSystemLoadAction",
        [](QVHarmovaApplication*, KTAction*) {
            KTSystemLoadPanel::systemLoadPanel()->open();
            return true;
        }},
    {"QVShowTransportBarAction",
        [](QVHarmovaApplication* a, KTAction*) {
            // An application without a transport bar does not claim the command; false hands it to
            // the framework.
            if (!a->hasTransportBar())
                return false;
            QVTransportBarController::si()->showTransportPanel();
            return true;
        }},
    {"QVShowFileBrowserAction", [](QVHarmovaApplication* a, KTAction*) { return showFileBrowser(a, false); }},
    {"QVShowFileBrowserAndSelectTourFolderAction", [](QVHarmovaApplication* a, KTAction*) { return showFileBrowser(a, true); }},
    {"QVShowGlobalOffsetsPanelAction",
        [](QVHarmovaApplication*, KTAction*) { return QVGlobalEffectsController::si()->showGlobalEffectsPanel(), true; }},
    {"QVShowSounbanksAction",
        [](QVHarmovaApplication*, KTAction*) { return QVSoundbankController::getSoundbankController()->orderWindowFront(), true; }},
    {"QVShowReWireDevicesAction",
        [](QVHarmovaApplication*, KTAction*) { return QVReWireDevicesController::getReWireDevicesPanel()->orderWindowFront(), true; }},
    {"QVShowSourceWavePoolAction",
        [](QVHarmovaApplication*, KTAction*) { return QVAudioFolderPanel::getAudioFolderPanel()->orderWindowFront(), true; }},
    {"QVShowBezierViewAction",
        [](QVHarmovaApplication*, KTAction*) {
            // The controller is activated before its window is shown, as with the wave view
            // further down.
            QVBezierViewController::si()->activate();
            QVBezierViewController::si()->showBezierWindow();
            return true;
        }},
    {"QVShowTestParamPanelAction", [](QVHarmovaApplication*, KTAction*) { return QVTestParamController::si()->showPanel(), true; }},
    {"QVShowFormantMappingAction",
        [](QVHarmovaApplication*, KTAction*) { return QVFormantMappingController::si()->orderWindowFront(), true; }},
    {"QVShowWaveViewAction",
        [](QVHarmovaApplication*, KTAction*) {
            QVTestWaveViewController::si()->activate();
            QVTestWaveViewController::si()->orderWindowFront();
            return true;
        }},
    {"QVShowMidiPortsPreferencesAction", [](QVHarmovaApplication*, KTAction*) { return showPreferencesGroup("MIDI Ports"); }},
    {"QVShowMidiRemoteControlPreferencesAction",
        [](QVHarmovaApplication*, KTAction*) { return showPreferencesGroup("MIDI Remote Control"); }},
    {"QVShowDetectionPreferencesAction", [](QVHarmovaApplication*, KTAction*) { return showPreferencesGroup("Detection"); }},
    {"QVOpenMelodyDefinitionAction", [](QVHarmovaApplication* a, KTAction*) { return a->openQVD(), true; }},
    // Help and web pages
    {"QVOpenBrevantWebSiteAction", [](QVHarmovaApplication*, KTAction*) { return openMakerPage("/cms/index.php?L=0"); }},
    {"QVOpenSupportWebSiteAction", [](QVHarmovaApplication*, KTAction*) { return openMakerPage("/cms/index.php?id=support&L=0"); }},
    {"QVOpenFAQWebSiteAction", [](QVHarmovaApplication*, KTAction*) { return openMakerPage("/cms/index.php?id=faq&L=0"); }},
    {"QVOpenUpdatesWebSiteAction", [](QVHarmovaApplication* a, KTAction*) { return openUpdatesPage(a); }},
    {"QVOpenIMSTAWebSiteAction",
        [](QVHarmovaApplication*, KTAction*) { return openAddress(KTString::createWithCString(ZEPHRA_TRADE_ASSOCIATION_URL)), true; }},
    {"QVShowExperienceTourAction", [](QVHarmovaApplication* a, KTAction*) { return a->openOnlineHelp(), true; }},
    {"QVShowSlideShowAction", [](QVHarmovaApplication* a, KTAction*) { return a->openSlideShow(-1, false), true; }},
    {"QVOpenTutorialAction", openTutorialOfItem},
    {"openDocumentation", [](QVHarmovaApplication* a, KTAction* action) { return a->openDocumentation(action), true; }},
    {"QVShowManualAction", [](QVHarmovaApplication* a, KTAction*) { return showManual(a); }},
    {"QVShowToneScalePanelAction",
        [](QVHarmovaApplication* a, KTAction*) {
            // The same name also stands in kForwardedNames. This row is entered first, so the
            // application shows the panel and the forwarded entry has no effect on dispatch.
            a->showToneScalePanel();
            return true;
        }},
    {"KTCloseDocument",
        [](QVHarmovaApplication* a, KTAction*) {
            if (QVArrangementDocument* document = a->getCurrentArrangementDocument())
                if (document->shouldCloseWindowController(nullptr))
                    document->close();
            return true;
        }},
    // MIDI settings
    {"QVSetMidiMode0Action", [](QVHarmovaApplication* a, KTAction*) { return a->setMidiMode(0), true; }},
    {"QVSetMidiMode1Action", [](QVHarmovaApplication* a, KTAction*) { return a->setMidiMode(1), true; }},
    {"QVSetMidiMode2Action", [](QVHarmovaApplication* a, KTAction*) { return a->setMidiMode(2), true; }},
    {"QVSetMidiMode3Action", [](QVHarmovaApplication* a, KTAction*) { return a->setMidiMode(3), true; }},
    {"QVSetMidiMode4Action", [](QVHarmovaApplication* a, KTAction*) { return a->setMidiMode(4), true; }},
    {"QVSetMidiChannelMode0Action", [](QVHarmovaApplication* a, KTAction*) { return a->setMidiChannelMode(0), true; }},
    {"QVSetMidiChannelMode1Action", [](QVHarmovaApplication* a, KTAction*) { return a->setMidiChannelMode(1), true; }},
    {"QVToggleMidiEditsPolyTracksAction", [](QVHarmovaApplication* a, KTAction*) { return a->toggleMidiEditsPolyTracks(), true; }},
    // Arrangement tools and developer actions
    {"QVSetAllNotesToAveragePositionAction",
        [](QVHarmovaApplication* a, KTAction*) {
            if (QVMelody* melody = a->getCurrentMelody())
                melody->moveAllNotesToAveragePosition();
            return true;
        }},
    {"QVTakeMelodyDetectSoundfileParametersFromSourceWavesAction",
        [](QVHarmovaApplication* a, KTAction*) { return a->takeMelodyDetectSoundfileParametersFromSourceWaves(), true; }},
    {"QVToggleSixTracksRecordingStateAction", [](QVHarmovaApplication* a, KTAction*) { return a->toggleSixTracksRecordingState(), true; }},
    {"QVEmptyAllTracksAction", [](QVHarmovaApplication* a, KTAction*) { return a->emptyAllTracks(), true; }},
    {"QVDuplicateAllMelodiesAction", [](QVHarmovaApplication* a, KTAction*) { return a->duplicateAllMelodiesWithOctaving(-1), true; }},
    {"QVDuplicateAllMelodiesActionWithOctaving",
        [](QVHarmovaApplication* a, KTAction*) { return a->duplicateAllMelodiesWithOctaving(0), true; }},
    {"QVDuplicateAllMelodiesActionWith12StringType",
        [](QVHarmovaApplication* a, KTAction*) { return a->duplicateAllMelodiesWithOctaving(2), true; }},
    {"QVRepeatTestDetectionAction", accept},
    {"QVSourceWaveTestAction", accept},
    {"QVShowTestViewAction", accept},
    {"QVShowTestView2Action", accept},
    {"QVShowTestView3Action", accept},
    {"QVTestTestParameterValueAndIndexAction", accept},
    // Play and record
    {"QVStartPlayingAction", startPlaying},
    {"QVStopPlayingAction", stopPlaying},
    {"QVTogglePlayingAction", togglePlaying},
    {"QVPausePlayingAction", accept},
    {"QVToggleRecordingAction", toggleRecording},
    {"QVActivateClickAction",
        [](QVHarmovaApplication* a, KTAction*) {
            // The click is a property of the arrangement and is toggled there directly, without a
            // detour through the application.
            if (QVArrangement* arrangement = a->getCurrentArrangement())
                arrangement->setArrangementClickActive(!arrangement->isArrangementClickActive());
            return true;
        }},
    {"QVTakeLoopModeAction",
        [](QVHarmovaApplication* a, KTAction*) {
            // The present mode is read from the arrangement but set through the application's own
            // method. Without an arrangement there is no mode to negate.
            if (QVArrangement* arrangement = a->getCurrentArrangement())
                a->setArrangementLoopMode(!arrangement->getArrangementLoopMode());
            return true;
        }},
    {"QVTogglePunchInAction", [](QVHarmovaApplication* a, KTAction*) { return a->setIsPunchingIn(!a->isPunchingIn()), true; }},
    {"QVTogglePunchOutAction", [](QVHarmovaApplication* a, KTAction*) { return a->setIsPunchingOut(!a->isPunchingOut()), true; }},
    {"QVPlaySingleNoteStepAction", [](QVHarmovaApplication* a, KTAction*) { return a->playSingleNoteStep(), true; }},
    // Winding and locators
    {"QVPerformFastForewindAction", [](QVHarmovaApplication* a, KTAction* action) { return windFast(a, action, true); }},
    {"QVPerformFastRewindAction", [](QVHarmovaApplication* a, KTAction* action) { return windFast(a, action, false); }},
    {"QVGoToLeftLocatorAction", [](QVHarmovaApplication* a, KTAction*) { return goToLocator(a, true); }},
    {"QVGoToRightLocatorAction", [](QVHarmovaApplication* a, KTAction*) { return goToLocator(a, false); }},
    {"QVMoveLocatorRangeForwardAction",
        [](QVHarmovaApplication* a, KTAction*) {
            // The first argument is the direction: 1 moves the range forward, and the backward
            // command passes -1.
            if (QVArrangement* arrangement = a->getCurrentArrangement())
                arrangement->moveArrangementPlayRange(1, true);
            return true;
        }},
    {"QVMoveLocatorRangeBackwardAction",
        [](QVHarmovaApplication* a, KTAction*) {
            if (QVArrangement* arrangement = a->getCurrentArrangement())
                arrangement->moveArrangementPlayRange(-1, true);
            return true;
        }},
    {"QVGotoNextBarAction", [](QVHarmovaApplication* a, KTAction*) { return a->goToNextBar(), true; }},
    {"QVGotoPreviousBarAction", [](QVHarmovaApplication* a, KTAction*) { return a->goToPreviousBar(), true; }},
    // Synchronisation and scrubbing
    {"QVToggleSyncHostTransportAction",
        [](QVHarmovaApplication*, KTAction* action) {
            // The item's check is the state being toggled, so the command does nothing when it
            // does not come from a menu item.
            if (KTMenuItem* item = action->getSendingMenuItem()) {
                KTAudioTimeManager::getTimeManager()->setSyncsHostTransport(!item->isChecked());
                // Read back from the manager, so the check shows what it actually took over.
                item->setChecked(KTAudioTimeManager::getTimeManager()->syncsHostTransport());
            }
            return true;
        }},
    {"QVToggleSyncMasterAction", [](QVHarmovaApplication* a, KTAction*) { return toggleSyncRole(a, true); }},
    {"QVToggleSyncSlaveAction", [](QVHarmovaApplication* a, KTAction*) { return toggleSyncRole(a, false); }},
    {"QVScrubByValueDifferenceAction", scrubByValueDifference},
    {"QVToggleScrubStateAction", toggleScrubState},
    // Tempo capture
    {"QVTakeTimeFromMidiClockAction",
        [](QVHarmovaApplication* a, KTAction*) { return takeTimeFromExternalClock(a, QVHarmovaApplication::kDefineTempoMidiClockItem, 0); }},
    {"QVTakeTimeFromMidiClockAndStretchAction",
        [](QVHarmovaApplication* a, KTAction*) { return takeTimeFromExternalClock(a, QVHarmovaApplication::kChangeTempoMidiClockItem, 1); }},
    {"QVTakeTimeFromHostApplicationAction",
        [](QVHarmovaApplication* a, KTAction*) { return takeTimeFromExternalClock(a, QVHarmovaApplication::kHostTempoItem, 0); }},
    {"QVTakeTimeFromHostApplicationAndStretchAction",
        [](QVHarmovaApplication* a, KTAction*) { return takeTimeFromExternalClock(a, QVHarmovaApplication::kHostTempoStretchingItem, 1); }},
    {"QVTakeTimeFromTempoTappingAction", takeTimeFromTempoTapping},
    {"QVEnableTempoEditingByMovingBackgroundAction",
        [](QVHarmovaApplication* a, KTAction*) {
            // The state is read from the current view, and the application's method carries out
            // the change. Without a view there is nothing to negate.
            if (QVHrmvView* view = a->getCurrentHrmvView())
                a->performEnableTempoEditingByMovingBackground(!view->isTempoEditingByMovingBackgroundEnabled());
            return true;
        }},
    {"QVTempoTappingHalfBeatAction", [](QVHarmovaApplication* a, KTAction* action) { return tapTempo(a, action, 6144); }},
    {"QVTempoTappingQuarterBeatAction", [](QVHarmovaApplication* a, KTAction* action) { return tapTempo(a, action, 3072); }},
    {"QVTempoTappingEighthBeatAction", [](QVHarmovaApplication* a, KTAction* action) { return tapTempo(a, action, 1536); }},
    {"QVTempoTappingSixteenthBeatAction", [](QVHarmovaApplication* a, KTAction* action) { return tapTempo(a, action, 768); }},
    {"QVTempoTappingNextNoteAction", [](QVHarmovaApplication* a, KTAction* action) { return tapTempo(a, action, 0); }},
    {"QVTakeTimeFromMidiFileAction", [](QVHarmovaApplication* a, KTAction*) { return takeTimeFromMidiFile(a, 0); }},
    {"QVTakeTimeFromMidiFileAndStretchAction", [](QVHarmovaApplication* a, KTAction*) { return takeTimeFromMidiFile(a, 1); }},
    // Analysis and notation
    {"QVResetBaseSourceWaveToCurrentMelodyStateAction", resetBaseSourceWaveToCurrentMelodyState},
    {"QVRedetectWithCustomParametersAction", redetectWithCustomParameters},
    {"QVResetDetectionToMelodicModeAction", [](QVHarmovaApplication* a, KTAction*) { return resetDetectionToMode(a, 0); }},
    {"QVResetDetectionToPercussiveModeAction", [](QVHarmovaApplication* a, KTAction*) { return resetDetectionToMode(a, 1); }},
    {"QVResetDetectionToPolyphonicModeAction", [](QVHarmovaApplication* a, KTAction*) { return resetDetectionToMode(a, 2); }},
    {"QVToggleMelodyNotesHaveTonalMeaningAction", toggleMelodyNotesHaveTonalMeaning},
    {"QVToggleToneScaleChangesWillChangeAllNotesAction",
        [](QVHarmovaApplication* a, KTAction*) {
            if (QVArrangement* arrangement = a->getCurrentArrangement()) {
                // The negated value is kept in a local, so the arrangement and the menu check are
                // sure to receive the same one.
                const bool changesAll = !arrangement->toneScaleChangesWillChangeAllNotes();
                arrangement->setToneScaleChangesWillChangeAllNotes(changesAll);
                if (KTMenuItem* item = a->getToneScaleChangesMenuItem())
                    item->setChecked(changesAll);
            }
            return true;
        }},
    // Transformation filters of the current melody
    {"QVGenerateTransformationFilterAction",
        [](QVHarmovaApplication* a, KTAction*) { return a->generateTransformationFilterFromParallelRecording(), true; }},
    {"QVGenerateTransformationFilterFromNoteAction",
        [](QVHarmovaApplication* a, KTAction*) { return a->generateTransformationFilterFromOtherNote(), true; }},
    {"QVGenerateTransformationFilterUsingPhasesAction",
        [](QVHarmovaApplication* a, KTAction*) { return a->generateTransformationFilterFromOtherNoteUsingPhases(), true; }},
    {"QVOpenTransformationFilterAction", [](QVHarmovaApplication* a, KTAction*) { return a->openTransformationFilter(), true; }},
    {"QVOpenTransformationFilterForAllAction", [](QVHarmovaApplication* a, KTAction*) { return a->openTransformationFilterForAllTracks(), true; }},
    {"QVSaveTransformationFilterAction", [](QVHarmovaApplication* a, KTAction*) { return a->saveTransformationFilter(), true; }},
    // The batch actions of action scripts
    {"SetConfigurationParameters", [](QVHarmovaApplication* a, KTAction* action) { return a->takeConfigurationParameters(action), true; }},
    {"CheckIfAllSoundfilePathsAreValid",
        [](QVHarmovaApplication* a, KTAction* action) { return a->checkIfAllSoundfilePathsAreValid(action), true; }},
    {"CheckIfAllSoundfilesAreReadyToProcess",
        [](QVHarmovaApplication* a, KTAction* action) { return a->checkIfAllSoundfilesAreReadyToProcess(action), true; }},
    {"RunDefinitionEditorForAllSoundfiles",
        [](QVHarmovaApplication* a, KTAction* action) { return a->startBatchDefinitionEditing(action), true; }},
    {"DetectSoundfile", [](QVHarmovaApplication* a, KTAction* action) { return a->handleDetectSoundfileAction(action), true; }},
    {"ProcessSoundfile", [](QVHarmovaApplication* a, KTAction* action) { return a->handleProcessSoundfileAction(action), true; }},
    {"NewArrangementForProcessing",
        [](QVHarmovaApplication* a, KTAction* action) { return a->handleNewArrangementForProcessingAction(action), true; }},
    {"AddSoundfileForProcessing",
        [](QVHarmovaApplication* a, KTAction* action) { return a->handleAddSoundfileForProcessingAction(action), true; }},
    {"RunArrangementForUserEditing",
        [](QVHarmovaApplication* a, KTAction* action) { return a->handleRunArrangementForUserEditingAction(action), true; }},
    // The play algorithm of the current melody, as its index plus one half.
    {"QVSelectPlayAlgorithmAction",
        [](QVHarmovaApplication* a, KTAction* action) {
            // Tag 2 is sent as 2.5. The half keeps the value well inside its step, so that cutting
            // it off gives 2 again and no float error can slip to the index below.
            if (QVHrmvView* view = a->getCurrentHrmvView())
                view->handleInspectorAction(action, float(action->getSenderTag()) + 0.5f, nullptr);
            return true;
        }},
};

// Gives the lookup table from name to rule, built from kCommands and kForwardedNames on the first
// call and reused afterwards.
const std::unordered_map<std::string, Rule>& rulesByName()
{
    // A local static is built once, even when several threads arrive together. The map is
    // allocated and never freed, so it remains usable while other static objects are being
    // destroyed at exit.
    static const auto* const table = [] {
        auto* made = new std::unordered_map<std::string, Rule>();
        // emplace keeps the first rule of a name: the table's order decides.
        for (const Command& command : kCommands)
            made->emplace(command.name, command.rule);
        // Entered after the commands, so a name found in both lists keeps its own rule and is not
        // forwarded.
        for (const char* name : kForwardedNames)
            made->emplace(name, forwardToMelodyView);
        return made;
    }();
    return *table;
}

} // namespace

// Looks the action up by name and runs its rule. There are three ways on to the framework: an
// action that is null or has no name, a name not in the table, and a rule that answers false.
void QVHarmovaApplication::handleAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    if (name) {
        const auto& rules = rulesByName();
        const auto found = rules.find(name->getCString());
        // The rule runs inside the condition, after the test that a rule was found. Its answer
        // alone decides whether the action ends here.
        if (found != rules.end() && found->second(this, action))
            return;
    }
    KTApplication::handleAction(action);
}

// Builds a new list on each call from the same array that dispatch uses, so the two cannot drift
// apart. It includes QVShowToneScalePanelAction, although the application's own rule takes that
// name first.
KTList* QVHarmovaApplication::getForwardedActionNames()
{
    // The null is the end mark of the argument list, so the list starts empty.
    KTList* names = KTList::createWithObjects(nullptr);
    for (const char* name : kForwardedNames)
        names->addObject(KTString::createWithCString(name));
    return names;
}

// Flips one of the two always-show flags and returns its new state. It touches only the flag and
// the menu check; storing the state and informing the views is left to toggleAlwaysShow.
bool QVHarmovaApplication::toggleAlwaysShowOption(bool separations)
{
    // A reference and not a copy, so the negation below changes the member itself.
    bool& flag = separations ? _alwaysShowNoteSeparations : _alwaysShowPitchCurve;
    flag = !flag;
    if (KTMenuItem* item = separations ? _separationsMenuItem : _pitchCurveMenuItem)
        item->setChecked(flag);
    return flag;
}

// Flips the flag, matches the menu check if the item exists, and returns the new state for the
// rule to store and pass on to the receiver.
bool QVHarmovaApplication::toggleIgnoresMtcHours()
{
    _ignoresMtcHours = !_ignoresMtcHours;
    if (_ignoreHoursMenuItem)
        _ignoreHoursMenuItem->setChecked(_ignoresMtcHours);
    return _ignoresMtcHours;
}

// Stores the new value and returns the one before it, so no caller can read the old value and
// forget to replace it.
int QVHarmovaApplication::exchangeLastScrubValue(int value)
{
    const int last = _lastScrubValue;
    _lastScrubValue = value;
    return last;
}

// Switches the transport's cycle off for a recording and remembers having done so. toggleRecording
// calls it when recording begins on a running transport.
void QVHarmovaApplication::suspendCycleForRecording()
{
    // Set only while the cycle mode is being changed, so code that runs during the call can tell
    // this change from one made by the user. It has to be cleared straight afterwards.
    _isTakingCycle = true;
    KTAudioTimeManager::getTimeManager()->setCycleMode(0);
    _isTakingCycle = false;
    // Outlasts the call, unlike the flag above: it records that the cycle is off because of a
    // recording and not by the user's choice.
    _isCycleSuspendedForRecording = true;
}

void QVHarmovaApplication::openFileWithDesktop(KTFilePath* file)
{
    // The workspace escapes the path once, as a file URL must be ("file://"
    // and the percent-encoded path): blanks, "#" and "%" of folder names
    // reach the desktop intact. An address escaped here would be escaped again.
    KTString* path = file ? file->getPosixPath() : nullptr;
    if (path && path->getLength() > 0)
        openAddress(KTString::createWithFormat("file://localhost%@", path));
}
