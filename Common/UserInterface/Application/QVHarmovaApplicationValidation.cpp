// Which family commands are enabled: the answer of last resort for every
// action of the family's menu bar. The names are kept in one table, built on
// the first question: the always-enabled names, then the conditional rows,
// each with the condition its names share; any other name is the framework's.
#include "Common/UserInterface/Application/QVHarmovaApplication.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Strings/KTString.h"

#include <iterator>
#include <string>
#include <unordered_map>

namespace {

// What the conditions read, taken once per question.
struct Context {
    // Borrowed pointers, valid for the one question they were collected for. All but the
    // application can be null, so each condition has to test what it reads. The two melodies can
    // differ: viewMelody is the one the view reports, melody the one the application reports.
    QVHarmovaApplication* application;
    QVArrangement* arrangement;
    QVHrmvView* view;
    QVMelody* viewMelody;
    QVMelody* melody;

    bool hasView() const { return view; }
    // False without a view, because the actions that use it need one to work on. A true result
    // therefore also proves that view is not null.
    bool noDefinition() const { return view && !view->isInAnyMelodyDefinitionMode(); }
    // The lenient partner of noDefinition(): without a view there is no definition mode in the
    // way, so it answers true. It suits actions that work on the arrangement or the current
    // melody, but it proves nothing about view.
    bool noDefinitionIfView() const { return !view || !view->isInAnyMelodyDefinitionMode(); }
    // Asks about the simple definition mode alone, so a view in another definition mode still
    // passes, unlike with noDefinition().
    bool noSimpleDefinition() const { return view && !view->isInSimpleMelodyDefinitionMode(); }
    bool viewMelodyNotEmpty() const { return view && viewMelody && !viewMelody->isEmpty(); }
    bool melodyNotEmpty() const { return melody && !melody->isEmpty(); }
    // Can be null, either for want of a view or from the view itself; hasSelection() covers that
    // case together with the empty list.
    KTList* selection() const { return view ? view->getSelectedNotes() : nullptr; }
    bool hasSelection() const
    {
        KTList* notes = selection();
        return notes && notes->getCount() > 0;
    }
    // Takes the melody as an argument because some rows ask about the view's melody and others
    // about the current one. Null gives false, so a row may use it as its only test of the
    // pointer.
    static bool single(QVMelody* of) { return of && !of->isComposedOfMultipleWaveSegments(); }
    bool bars() const
    {
        // At least two bar positions are needed: one position alone does not enclose a bar, so
        // tempo and signature actions on bars would have nothing to work on.
        QVTimeTrack* track = arrangement ? arrangement->getTimeTrack() : nullptr;
        return track && track->getBarPositions() && track->getBarPositions()->getCount() > 1;
    }
    bool noOtherRecording(int item) const
    {
        // The action's own menu item is left out of the search, so a checked item does not disable
        // itself and can be chosen again, while a different checked item blocks it. If the slot is
        // empty, null is passed and every checked item blocks.
        return !application->anyTimeRecordingMenuItemIsCheckedExcluding(application->getTimeRecordingMenuItemAtIndex(item));
    }
    // The pointer to the component is turned into a bool: null means that no clock can be
    // received, and the MIDI clock rows stay disabled.
    bool hasClockReceiver() const { return KTAudioTimeManager::getTimeManager()->getMidiClockMasterComponent(); }
    bool isClient() const { return KTAudioTimeManager::getTimeManager()->getClientMode() != 0; }
    // The editing rows: outside definition modes, a melody and selected notes.
    bool editsSelection() const { return noDefinition() && viewMelodyNotEmpty() && hasSelection(); }
};

using Condition = bool (*)(const Context&);

// Gives the first row a condition of the same kind as the others, so that lookup needs no special
// case for names that are always enabled.
bool always(const Context&) { return true; }

// One note, or two of which the last is silence or noise.
bool separatesTrillOrSlide(const Context& c)
{
    // The list is fetched before the view is tested, which works because selection() returns null
    // without a view. Definition modes are not asked about here, unlike in editsSelection().
    KTList* notes = c.selection();
    if (!c.viewMelodyNotEmpty() || !notes)
        return false;
    if (notes->getCount() == 1)
        return true;
    // The cast relies on the selection holding melody notes only. With exactly two notes the last
    // in list order is examined, so a note followed by noise passes, while noise followed by a
    // note does not. No notes, or three and more, give false.
    return notes->getCount() == 2 && static_cast<QVMelodyNote*>(notes->getLastObject())->isSilenceOrNoise();
}

// Follows the chain from the view's melody to its current note and that note's source wave, and
// gives false at the first missing link. The pool is asked last, with a wave that is known to
// exist, whether it may be written.
bool editsAdvancedDefinition(const Context& c)
{
    if (!c.noDefinition() || !c.viewMelodyNotEmpty())
        return false;
    QVMelodyNote* note = c.viewMelody->getCurrentMelodyNote();
    QVSourceWave* wave = note ? note->getSourceWave() : nullptr;
    return wave && QVSourceWavePool::si()->isAllowedToWriteSourceWave(wave);
}

// The initializer_list only points to its names. That works because the rows are brace-initialised
// in an array with static storage, which keeps the lists alive as long as the array; a Row put
// together from a temporary list would be left pointing to nothing.
struct Row {
    std::initializer_list<const char*> names;
    Condition enabled;
};

// In the order of the menus; the first row lists every always-enabled name.
const Row kRows[] = {
    {{"openDocumentation", "QVShowSlideShowAction", "QVShowManualAction", "QVOpenTutorialAction", "QVShowExperienceTourAction",
         "QVOpenFAQWebSiteAction", "QVOpenSupportWebSiteAction", "QVOpenBrevantWebSiteAction", "QVOpenUpdatesWebSiteAction",
         "QVOpenIMSTAWebSiteAction", "QVStartPlayingAction", "QVStopPlayingAction", "QVTogglePlayingAction", "QVPausePlayingAction",
         "QVToggleRecordingAction", "QVPlaySelectionAction", "QVPlayOriginalAction", "QVPlayDetectedPitchAction",
         "QVPlaySingleNoteStepAction", "QVPerformFastForewindAction", "QVPerformFastRewindAction", "QVGotoPreviousBarAction",
         "QVGotoNextBarAction", "QVMoveLocatorRangeBackwardAction", "QVMoveLocatorRangeForwardAction", "QVScrollToCurrentPositionAction",
         "QVToggleScrubStateAction", "QVScrubByValueDifferenceAction", "QVTogglePunchInAction", "QVTogglePunchOutAction",
         "QVToggleSyncMasterAction", "QVToggleSyncSlaveAction", "QVTakeLoopModeAction", "QVActivateClickAction",
         "QVTempoTappingNextNoteAction", "QVTempoTappingSixteenthBeatAction", "QVTempoTappingEighthBeatAction",
         "QVTempoTappingQuarterBeatAction", "QVTempoTappingHalfBeatAction", "QVSelectPreviousNoteAction", "QVSelectNextNoteAction",
         "QVSelectPreviousNoteExtendingAction", "QVSelectNextNoteExtendingAction", "QVSelectAndPlayPreviousNoteAction",
         "QVSelectAndPlayNextNoteAction", "KTMoveUp", "KTMoveDown", "KTMoveLeft", "KTMoveRight", "KTZoomToViewSize",
         "QVInvertNotesPitchRangeAction", "QVZeroNotesPitchRangeAction", "QVCompressNotesPitchRangeAction",
         "QVExpandNotesPitchRangeAction", "QVTakeQuantizeSizeAction", "QVTakeSnapModeAction", "QVToggleHumanizeNotesOnVoiceCopyAction",
         "QVSetAllNotesToAveragePositionAction", "QVSelectPlayAlgorithmAction", "QVHarmonizeHarmonyTargetTracksAction",
         "QVGenerateHarmonyTrackFromHarmonySourceTracksAction", "QVToggleAutoscrollingAction", "QVToggleAlwaysShowPitchCurveAction",
         "QVToggleAlwaysShowSeparationsAction", "QVToggleShouldSelectGroupAction", "QVSelectSmpteTypeAction",
         "QVSetSmpteIgnoreHoursAction", "QVSetMidiMode0Action", "QVSetMidiMode1Action", "QVSetMidiMode2Action",
         "QVSetMidiMode3Action", "QVSetMidiMode4Action", "QVToggleMidiEditsPolyTracksAction", "QVShowTransportBarAction",
         "QVShowGlobalOffsetsPanelAction", "QVShowSystemLoadAction", "QVShowFileBrowserAction",
         "QVShowFileBrowserAndSelectTourFolderAction", "QVShowToneScalePanelAction", "QVShowReWireDevicesAction",
         "QVShowSourceWavePoolAction", "QVShowSounbanksAction", "QVShowDetectionPreferencesAction", "QVShowMidiPortsPreferencesAction",
         "QVShowMidiRemoteControlPreferencesAction", "QVOpenMelodyDefinitionAction", "QVToggleSixTracksRecordingStateAction",
         "QVEmptyAllTracksAction", "QVDuplicateAllMelodiesAction", "QVDuplicateAllMelodiesActionWithOctaving",
         "QVDuplicateAllMelodiesActionWith12StringType", "QVTakeMelodyDetectSoundfileParametersFromSourceWavesAction",
         "QVGenerateTransformationFilterAction", "QVGenerateTransformationFilterFromNoteAction",
         "QVGenerateTransformationFilterUsingPhasesAction", "QVOpenTransformationFilterAction", "QVOpenTransformationFilterForAllAction",
         "QVSaveTransformationFilterAction", "QVSourceWaveTestAction", "QVRepeatTestDetectionAction",
         "QVTestTestParameterValueAndIndexAction", "QVShowTestParamPanelAction", "QVShowFormantMappingAction", "QVShowBezierViewAction",
         "QVShowWaveViewAction", "QVShowTestViewAction", "QVShowTestView2Action", "QVShowTestView3Action"},
        always},
    {{"QVGoToLeftLocatorAction", "QVGoToRightLocatorAction"},
        [](const Context& c) { return c.arrangement && KTAudioTimeManager::getTimeManager()->applicationCanSetPlayRange(); }},
    {{"QVTakeArrangementPortamentoAction"}, [](const Context& c) { return c.arrangement != nullptr; }},
    {{"QVShowMixerAction"}, [](const Context& c) { return c.application->getCurrentHrmvViewController() != nullptr; }},
    {{"QVToggleMelodyNotesHaveTonalMeaningAction"}, [](const Context& c) { return c.melody && c.melody->hasDetectedNotes(); }},
    {{"KTCloseDocument"}, [](const Context& c) { return c.application->getCurrentArrangementDocument() != nullptr; }},
    {{"QVSetMidiChannelMode0Action", "QVSetMidiChannelMode1Action"},
        [](const Context& c) {
            // MIDI modes 0, 2 and 3 rule both channel mode actions out; of the five modes that
            // have menu actions, 1 and 4 remain.
            const int mode = c.application->getMidiMode();
            return mode != 0 && mode != 2 && mode != 3;
        }},
    {{"QVSetMidiSendToolAction"}, [](const Context& c) { return c.view && c.view->getRepresentationViewType() != 3; }},
    {{"QVCorrectPitchAction", "QVApplyCorrectPitchAction", "QVQuantizeTempoAction", "QVApplyQuantizeTempoAction"},
        [](const Context& c) { return c.noDefinitionIfView() && c.melodyNotEmpty(); }},
    {{"QVEditAdvancedMelodyDefinitionAction"}, editsAdvancedDefinition},
    {{"QVResetBaseSourceWaveToCurrentMelodyStateAction"},
        [](const Context& c) { return c.noDefinition() && c.viewMelody && c.viewMelody->canResetBaseSourceWaveToCurrentMelodyState(); }},
    {{"QVResetDetectionToMelodicModeAction", "QVResetDetectionToPercussiveModeAction", "QVResetDetectionToPolyphonicModeAction",
         "QVRedetectWithCustomParametersAction"},
        [](const Context& c) { return c.viewMelodyNotEmpty() && Context::single(c.viewMelody); }},
    {{"QVSetAllToArrangementPropertiesAction"},
        [](const Context& c) { return c.noDefinition() && c.arrangement && c.arrangement->allMelodiesReflectOriginalSourceWave(); }},
    {{"QVArrTakeDoubleTempoAction", "QVArrTakeHalfTempoAction", "QVTakeTimeFromMidiFileAction"},
        [](const Context& c) { return c.arrangement != nullptr; }},
    {{"QVArrTakeDoubleTempoAndStretchAction", "QVArrTakeHalfTempoAndStretchAction", "QVTakeTimeFromMidiFileAndStretchAction"},
        [](const Context& c) { return c.noDefinitionIfView() && c.arrangement; }},
    {{"QVArrTakeEqualTempoAction", "QVSetFollowingBarsToSameTempoAction", "QVSetFollowingBarsToSameSignatureAction",
         "QVSetEqualBeatsInCurrentBarAction", "QVSetEqualBeatsInFollowingBarsAction", "QVSetSmoothTempoChangesAction"},
        [](const Context& c) { return c.bars(); }},
    {{"QVArrTakeEqualTempoAndStretchAction", "QVSetFollowingBarsToSameTempoAndStretchAction",
         "QVSetEqualBeatsInCurrentBarAndStretchAction", "QVSetEqualBeatsInFollowingBarsAndStretchAction",
         "QVSetSmoothTempoChangesAndStretchAction"},
        [](const Context& c) { return c.noDefinitionIfView() && c.bars(); }},
    {{"QVSetStartToSoundZeroAction", "QVDeriveTempoFromFileDurationAction"},
        [](const Context& c) { return c.melodyNotEmpty() && Context::single(c.melody); }},
    {{"QVDefineBarDurationFromSelectionAction", "QVReAssignScoreNotesAction"},
        [](const Context& c) { return c.viewMelodyNotEmpty() && c.hasSelection(); }},
    {{"QVTakeTimeFromMelodyDefinitionAction"}, [](const Context& c) { return c.melodyNotEmpty(); }},
    {{"QVTakeTimeFromMelodyDefinitionAndStretchAction"}, [](const Context& c) { return c.noDefinitionIfView() && c.melodyNotEmpty(); }},
    {{"QVTakeTimeFromMidiClockAction"},
        [](const Context& c) { return c.noOtherRecording(QVHarmovaApplication::kDefineTempoMidiClockItem) && c.hasClockReceiver(); }},
    {{"QVTakeTimeFromMidiClockAndStretchAction"},
        [](const Context& c) {
            // The same test as the row above, plus the definition mode check because this variant
            // also stretches. Each variant names its own menu item, so while one of the two is
            // checked the other is disabled.
            return c.noDefinitionIfView() && c.noOtherRecording(QVHarmovaApplication::kChangeTempoMidiClockItem) && c.hasClockReceiver();
        }},
    {{"QVTakeTimeFromHostApplicationAction"},
        [](const Context& c) { return c.noOtherRecording(QVHarmovaApplication::kHostTempoItem) && c.isClient(); }},
    {{"QVTakeTimeFromHostApplicationAndStretchAction"},
        [](const Context& c) {
            // Mirrors the MIDI clock pair: the stretching variant adds the definition mode check
            // and excludes its own item. isClient() takes the place of the clock test, as a tempo
            // can only come from a host when the client mode is not 0.
            return c.noDefinitionIfView() && c.noOtherRecording(QVHarmovaApplication::kHostTempoStretchingItem) && c.isClient();
        }},
    {{"QVTakeTimeFromTempoTappingAction"},
        [](const Context& c) { return c.noSimpleDefinition() && c.noOtherRecording(QVHarmovaApplication::kTempoTappingItem); }},
    {{"QVEnableTempoEditingByMovingBackgroundAction"}, [](const Context& c) { return c.noSimpleDefinition(); }},
    {{"QVToggleToneScaleChangesWillChangeAllNotesAction"}, [](const Context& c) { return c.arrangement && c.noDefinition(); }},
    {{"QVTimeAdaptOriginalToScoreAction"}, [](const Context& c) { return c.noDefinition() && Context::single(c.melody); }},
    {{"QVStretchByTwoAction", "QVReduceByTwoAction"}, [](const Context& c) { return c.noDefinition() && c.melodyNotEmpty(); }},
    {{"QVResetNotesPitchRelatedChangesAction"},
        [](const Context& c) {
            // The combined reset is enabled when at least one of its four parts has something to
            // reset. The rows below ask for the parts one at a time, so a new pitch-related part
            // needs both its own row and a place in this list.
            return c.editsSelection()
                && (c.viewMelody->pitchOfNotesCanBeReset() || c.viewMelody->noteAlignOfNotesCanBeReset()
                    || c.viewMelody->noteWideAlignOfNotesCanBeReset() || c.viewMelody->pitchTransitionOfNotesCanBeReset());
        }},
    {{"QVResetNotesPitchAction"}, [](const Context& c) { return c.editsSelection() && c.viewMelody->pitchOfNotesCanBeReset(); }},
    {{"QVResetNotesPitchAlignAction"}, [](const Context& c) { return c.editsSelection() && c.viewMelody->noteAlignOfNotesCanBeReset(); }},
    {{"QVResetNotesPitchWideAlignAction"},
        [](const Context& c) { return c.editsSelection() && c.viewMelody->noteWideAlignOfNotesCanBeReset(); }},
    {{"QVResetNotesPitchTransitionAction"},
        [](const Context& c) { return c.editsSelection() && c.viewMelody->pitchTransitionOfNotesCanBeReset(); }},
    {{"QVResetNotesFormantAction"}, [](const Context& c) { return c.editsSelection() && c.viewMelody->formantOfNotesCanBeReset(); }},
    {{"QVResetNotesFormantTransitionAction"},
        [](const Context& c) { return c.editsSelection() && c.viewMelody->formantTransitionOfNotesCanBeReset(); }},
    {{"QVResetNotesAmpAction"}, [](const Context& c) { return c.editsSelection() && c.viewMelody->ampOfNotesCanBeReset(); }},
    {{"QVResetNotesAmpTransitionAction"}, [](const Context& c) { return c.editsSelection() && c.viewMelody->ampTransitionOfNotesCanBeReset(); }},
    {{"QVResetNotesMuteAction"}, [](const Context& c) { return c.editsSelection() && c.viewMelody->muteStateOfNotesCanBeReset(); }},
    {{"QVResetNotesTimeCurveKeepingLengthAction", "QVResetNotesTimeCurveToOriginalAction"},
        [](const Context& c) { return c.editsSelection() && c.viewMelody->timeCurveOfNotesCanBeReset(); }},
    {{"QVResetNotesSpeedAngleAction"}, [](const Context& c) { return c.editsSelection() && c.viewMelody->speedAngleOfNotesCanBeReset(); }},
    {{"QVRandomizeNotesMelodyPositionsAction", "QVRandomizeNotesPitchPositionsAction", "QVMuteNotesAction",
         "QVRandomizeNotesTimeCourseAction"},
        [](const Context& c) { return c.editsSelection(); }},
    {{"QVSeparateTrillAction", "QVSeparateSlideAction"}, separatesTrillOrSlide},
    {{"QVIncreaseSeparationSensitivityAction", "QVDecreaseSeparationSensitivityAction", "QVTakeShouldSeparateByPitchAction"},
        [](const Context& c) { return c.viewMelodyNotEmpty(); }},
    {{"QVSeparateNotesToBeatsAction"},
        [](const Context& c) { return c.viewMelodyNotEmpty() && c.hasSelection() && c.view->getCurrentQuantizeQuanta() > 0; }},
    {{"QVSeparateNotesToBeatsWithTimeMapAction"},
        [](const Context& c) { return c.viewMelodyNotEmpty() && c.hasSelection() && c.application->getLastTempoTappingTimeMap(); }},
    {{"QVResetMelodyToDefinitionAction", "QVResetMelodyToDefinitionAndOriginalPositionAction"},
        [](const Context& c) { return c.noDefinition() && c.viewMelodyNotEmpty(); }},
};

// Turns the rows into a lookup by name. The static local is filled by the first caller and only
// read afterwards; the language makes other threads wait during that first call. The map is never
// deleted, so it can still be used while static objects are being destroyed at exit.
const std::unordered_map<std::string, Condition>& conditionsByName()
{
    static const auto* const table = [] {
        auto* made = new std::unordered_map<std::string, Condition>();
        for (const Row& row : kRows)
            for (const char* name : row.names)
                made->emplace(name, row.enabled);
        return made;
    }();
    return *table;
}

} // namespace

// Looks the name up before collecting anything, so null and unknown names go to the base class
// without a view, melody or arrangement being fetched.
bool QVHarmovaApplication::validateActionName(KTString* name)
{
    if (!name)
        return KTApplication::validateActionName(name);
    const auto& conditions = conditionsByName();
    // The lookup compares whole names exactly, including case, so the text in a row has to match
    // the action name letter for letter; a misspelt one falls through to the base class.
    const auto found = conditions.find(name->getCString());
    if (found == conditions.end())
        return KTApplication::validateActionName(name);
    // Fetched once and used for both view and viewMelody, so the two always belong together within
    // one question.
    QVHrmvView* view = getCurrentHrmvView();
    // The values are assigned by position and must follow the order of the fields. The last two
    // have the same type, so swapping them would compile and quietly make rows ask about the wrong
    // melody.
    const Context context{this, getCurrentArrangement(), view, view ? view->getCurrentMelody() : nullptr, getCurrentMelody()};
    return found->second(context);
}

// Relies on the always-enabled names being row 0; putting another row in front would change what
// both list functions return. The list starts out empty and is made anew for each call.
KTList* QVHarmovaApplication::getAlwaysEnabledActionNames()
{
    KTList* names = KTList::createWithObjects(nullptr);
    for (const char* name : kRows[0].names)
        names->addObject(KTString::createWithCString(name));
    return names;
}

KTList* QVHarmovaApplication::getConditionalActionNames()
{
    KTList* names = KTList::createWithObjects(nullptr);
    // Starts at 1 to leave out the always-enabled row, so the two functions together cover the
    // whole table. Names come in row order, and the conditions are not evaluated: a listed name
    // may be enabled or disabled at the moment.
    for (size_t i = 1; i < std::size(kRows); ++i)
        for (const char* name : kRows[i].names)
            names->addObject(KTString::createWithCString(name));
    return names;
}
