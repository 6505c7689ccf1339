// What the tool inspectors send to every melody view: the time grid, the
// melody's MIDI sending, note assignment and separation, melody definition,
// and the resets and random edits of the selected notes. The tempo actions of
// the same operation are in QVHrmvViewTempo.cpp.
#include "Common/UserInterface/Application/QVNames.h"
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"

#include "Common/Model/Analysis/QVDetectSoundfileParameters.h"
#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Resynthesis/QVPlayAlgorithmParams.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "Common/UserInterface/Representations/TZDisplayRep.h"
#include "Common/UserInterface/Representations/TZRepresentationTypes.h"
#include "KTAudio/Midi/KTMidiPort.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Mixer/KTReWireAudioProcessor.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Views/KTRulerView.h"

#include <algorithm>
#include <cstring>

namespace {


// The grid sizes the grid pop-up offers, by item.
constexpr int kQuantizeSizes[] = {0, -1, 3072, 2048, 1536, 1024, 768, 512, 384, 256};

// The cast is unchecked: call it only on a list that holdsThreeNumbers has accepted.
float numberAt(KTList* list, int index) { return static_cast<KTNumber*>(list->getObjectAtIndex(index))->getFloatValue(); }

// Checks both count and element type, so that a malformed list from an inspector is caught before
// numberAt casts its entries.
bool holdsThreeNumbers(KTList* list)
{
    if (!list || list->getCount() != 3)
        return false;
    for (int i = 0; i < 3; ++i)
        if (!dynamic_cast<KTNumber*>(list->getObjectAtIndex(i)))
            return false;
    return true;
}

} // namespace

void QVHrmvView::invalidateQuantReps()
{
    // Marks the quantise representations of the current melody for rebuilding. Without a current
    // melody representation there is nothing to do.
    if (_currentMelodyRep)
        _currentMelodyRep->invalidateSubrepsOfType(TZInvalidAll, TZRepresentationTypes::si()->representationTypeFor(QVEditorNoteQuantRepType));
}

// Entry point for the inspector actions. True means that the action was recognised, not that
// something changed: several handlers return true on an empty selection or a cancelled question.
// False means that nobody here knows the name or that it needs a melody and there is none.
bool QVHrmvView::performMelodyInspectorAction(KTAction* action, float value, KTList* list)
{
    KTString* name = action ? action->getName() : nullptr;
    if (!name)
        return false;
    // Arrangement properties and the grid size belong to the view, not to a melody, so they are
    // tried before the test for a current melody.
    if (performArrangementPropertiesAction(name))
        return true;
    if (QVIsNamed(name, "QVTakeQuantizeSizeAction")) {
        const int item = int(value);
        // The value is an index into the table: item 2 selects 3072 and item 1 selects -1, the
        // whole-bar grid. An item outside the table leaves the grid as it was, though the display
        // is still refreshed.
        if (item >= 0 && item < int(std::size(kQuantizeSizes)))
            _quantizeQuanta = kQuantizeSizes[item];
        _displayIsCurrent = false;
        setNeedsDisplay();
        // The ruler is redrawn only if it shows the snap state; otherwise the new grid makes no
        // difference to it.
        if (KTRulerView* ruler = getHorizontalRulerView(); ruler && horizontalRulerReflectsBeatSnapState())
            ruler->display();
        updateInspectors(false);
        return true;
    }
    QVMelody* melody = getCurrentMelody();
    if (!melody)
        return false;
    KTList* selection = getSelectedNotes();
    // The handlers are tried in this order and the first to return true ends the search. A handler
    // must therefore return false for a name it does not know, or the ones after it are never
    // asked.
    return performPlayAlgorithmAction(name, value, melody, selection) || performMidiSendAction(name, value, list, melody) || performSeparationAction(name, melody, selection)
        || performDefinitionAction(name, melody, selection) || performResetAction(name, melody, selection);
}

//==============================================================================
// Playback algorithm

bool QVHrmvView::performPlayAlgorithmAction(KTString* name, float value, QVMelody* melody, KTList* selection)
{
    // Actions that choose an item use the truncated number, continuous ones the float value.
    const int number = int(value);
    // The QVSelect actions set one property of new settings; the segments
    // complete the rest from their own.
    KTRef<QVPlayAlgorithmParams> params = KTRef<QVPlayAlgorithmParams>::adopt(KTNewObject<QVPlayAlgorithmParams>());
    // Stays true for the names that fill in params, which are handed over together further down.
    // The others change the melody directly and clear it.
    bool select = true;
    if (QVIsNamed(name, "QVSelectPlaybackModeAction"))
        params->setPlaybackMode(number);
    else if (QVIsNamed(name, "QVSelectTimeModeAction")) {
        // One pop-up covers two settings. Numbers up to 7 are the time mode itself, and those from
        // 8 on are the time mode for plain playback, so 9 sets plain mode 1.
        if (number <= 7)
            params->setTimeMode(number);
        else
            params->setTimeModeForPlainPlayback(number - 8);
    } else if (QVIsNamed(name, "QVSelectPlayAlgorithmAction"))
        params->setAlgorithm(number);
    else if (QVIsNamed(name, "QVSelectFourierSizeAction"))
        params->setFourierSize(number != 0 ? 2048 : 4096);
    else {
        // These act on the melody at once, for the given selection. A name that matches none of
        // them returns false before an undo step is named, so the next handler gets an untouched
        // melody.
        select = false;
        if (QVIsNamed(name, "QVTakeFormantCorrectionAction"))
            melody->offsetPlayAlgoFormantCorrectionBy(value, selection);
        else if (QVIsNamed(name, "QVTakePeriodMultipleAction"))
            melody->offsetPlayAlgoPeriodMultipleBy(number, selection);
        else if (QVIsNamed(name, "QVTakeAttackValueAction"))
            melody->setPlayAlgoAttack(value, selection);
        else if (QVIsNamed(name, "QVTakeFormantResolutionAction"))
            melody->setPlayAlgoFormantResolution(value, selection);
        else if (QVIsNamed(name, "QVTakeStretchPositionRatioAction"))
            melody->offsetPlayAlgoStretchPositionRatioBy(value, selection);
        else if (QVIsNamed(name, "QVTakeStretchScalePowAction"))
            melody->offsetPlayAlgoStretchScalePowBy(value, selection);
        else if (QVIsNamed(name, "QVTakeOverallDecayFactorAction"))
            melody->offsetPlayAlgoOverallDecayFactorBy(value, selection);
        else if (QVIsNamed(name, "QVTakeReleaseRampTimeAction"))
            melody->offsetPlayAlgoReleaseRampTimeBy(value, selection);
        else
            return false;
    }
    // A single call applies the one property that was set above; params is released when the
    // method ends.
    if (select) {
        params->setPlayAlgorithmState(2);
        melody->setPlayAlgorithm(params.get(), selection);
    }
    // Reached by both ways of changing the algorithm, so each recognised action names its undo
    // step here.
    nameUndoStep("Changing Algorithm");
    updateInspectors(true);

    auto* application = dynamic_cast<QVHarmovaApplication*>(KTApplication::getApplication());
    if (QVIsNamed(name, "QVSelectTimeModeAction") && application && application->playAlgorithmDeterminesNoteDisplayMode()) {
        // A rhythm-only time mode makes the notes rhythm notes.
        const bool tonal = (number >= 8 ? number - 8 : number) != 1;
        // The source wave and the melody carry the same flag and are set together. Segment and
        // wave may be missing, in which case the melody alone is changed.
        if (QVWaveSegment* segment = melody->baseWaveSegment())
            if (QVSourceWave* wave = segment->getSourceWave())
                wave->setNotesHaveTonalMeaning(tonal);
        melody->setNotesHaveTonalMeaning(tonal);
        invalidateScoreNoteView();
        // The vertical ruler is redrawn because the notes' tonal meaning has changed.
        if (KTRulerView* ruler = getVerticalRulerView())
            ruler->setNeedsDisplay();
    }
    // In a melody of several segments the settings belong to whole segments, so the selection is
    // widened to show what was affected: with one note selected in a segment of twelve, all twelve
    // are passed on.
    if (melody->isComposedOfMultipleWaveSegments() && selection && selection->getCount() && _currentMelodyRep) {
        KTList* segments = melody->waveSegmentsForNotes(selection);
        KTList* notes = KTList::createWithObjects(nullptr);
        for (int i = 0; i < segments->getCount(); ++i)
            notes->addObjectsFromList(static_cast<QVWaveSegment*>(segments->getObjectAtIndex(i))->getNotes());
        _currentMelodyRep->selectRepsOfTypesForItems(_hitSubrepTypes, notes);
    }
    return true;
}

//==============================================================================
// MIDI sending

bool QVHrmvView::performMidiSendAction(KTString* name, float value, KTList* list, QVMelody* melody)
{
    // Channel, port and range are whole numbers, so the value is truncated once for all of them.
    const int number = int(value);
    if (QVIsNamed(name, "QVSetShouldSendMidiAction"))
        melody->setShouldSendMidi(number);
    else if (QVIsNamed(name, "QVSetMidiSendChannelAction"))
        melody->setMidiSendChannel(number);
    else if (QVIsNamed(name, "QVSetMidiSendPortIdentifierAction")) {
        // The value counts: 0 off, then the MIDI destinations, then the
        // instrument tracks, then the host bus's MIDI entries.
        KTList* ports = KTMidiPort::getDestinations();
        // A missing port list counts as empty, and the tracks then begin at value 1.
        const int portCount = ports ? ports->getCount() : 0;
        // With 3 ports and 2 tracks, value 2 is port index 1, value 4 is track 0 and value 6 is
        // host bus entry 0. Port, track and host bus name exclude one another, so choosing one
        // clears the others first.
        if (number <= 0) {
            melody->setShouldSendMidi(0);
            melody->setMidiSendPortIdentifier(nullptr);
            melody->setMidiSendInstrumentTrack(nullptr);
            melody->setMidiSendReWireIdentifier(nullptr);
        } else if (number <= portCount) {
            melody->setMidiSendReWireIdentifier(nullptr);
            melody->setMidiSendInstrumentTrack(nullptr);
            // Value 0 is taken by "off", so the first port is value 1.
            melody->setMidiSendPortIdentifier(static_cast<KTMidiPort*>(ports->getObjectAtIndex(number - 1))->getIdentifier());
        } else {
            melody->setMidiSendPortIdentifier(nullptr);
            // Now counted from 0 at the first instrument track. The branch guarantees that number
            // is above portCount, so the result is not negative.
            const int track = number - portCount - 1;
            QVArrangement* arrangement = getArrangement();
            KTAudioMixer* mixer = arrangement ? arrangement->getMixer() : nullptr;
            KTList* tracks = mixer ? mixer->getInstrumentTracks() : nullptr;
            // Without an arrangement, a mixer or tracks the count is 0, and the host bus entries
            // follow directly after the ports.
            const int trackCount = tracks ? tracks->getCount() : 0;
            if (track < trackCount) {
                melody->setMidiSendReWireIdentifier(nullptr);
                melody->setMidiSendInstrumentTrack(tracks->getObjectAtIndex(track));
            } else {
                melody->setMidiSendInstrumentTrack(nullptr);
                const int entry = track - trackCount;
                KTList* identifiers = KTReWireAudioProcessor::getCurrentMidiSendReWireIdentifiers();
                // An entry within the current identifiers is looked up by index. Past their end,
                // the first element of the action's list supplies the name, if there is a list.
                if (identifiers && entry < identifiers->getCount())
                    melody->setMidiSendReWireIdentifier(static_cast<KTString*>(identifiers->getObjectAtIndex(entry)));
                else if (list && list->getCount() > 0)
                    melody->setMidiSendReWireIdentifier(dynamic_cast<KTString*>(list->getObjectAtIndex(0)));
            }
        }
    } else if (QVIsNamed(name, "QVSetVelocityMapValuesAction") || QVIsNamed(name, "QVSetEnvelopeMapValuesAction")) {
        // A list of the wrong length is no edit at all.
        if (!holdsThreeNumbers(list))
            return true;
        if (QVIsNamed(name, "QVSetVelocityMapValuesAction"))
            melody->setVelocityMapValues(numberAt(list, 0), numberAt(list, 1), numberAt(list, 2));
        else
            melody->setEnvelopeMapValues(numberAt(list, 0), numberAt(list, 1), numberAt(list, 2));
    } else if (QVIsNamed(name, "QVSetShouldUsePitchBendAction"))
        melody->setShouldUsePitchBend(value != 0);
    else if (QVIsNamed(name, "QVSetPitchBendRangeAction"))
        melody->setPitchBendRange(number);
    else if (QVIsNamed(name, "QVSetPitchBendModeAction"))
        melody->setPitchBendMode(number);
    else if (QVIsNamed(name, "QVSetShouldUseEnvelopeAction"))
        melody->setShouldUseEnvelope(value != 0);
    else if (QVIsNamed(name, "QVSetEnvelopeCtrlNumAction"))
        melody->setEnvelopeCtrlNum(number);
    else if (QVIsNamed(name, "QVSetStartEnvelopeFactorAction"))
        melody->setStartEnvelopeFactor(value);
    else
        return false;
    nameUndoStep("Changing Midi Send Mode");
    updateInspectors(true);
    return true;
}

//==============================================================================
// Note assignment and separation

bool QVHrmvView::performSeparationAction(KTString* name, QVMelody* melody, KTList* selection)
{
    // The same assign size that a file drop uses, so notes reassigned here follow the same
    // resolution as newly inserted ones.
    const int quanta = getPreferredAssignQuantaSize();
    if (QVIsNamed(name, "QVReAssignScoreNotesAction")) {
        // Without selected notes the action is taken but does nothing.
        if (!selection || selection->getCount() == 0)
            return true;
        if (_isInAdvancedMelodyDefinitionMode) {
            // The assignment tool finds the positions on the recording's own
            // timing, so the notes are unquantised while it looks.
            const bool assigning = getToolMode() == 38;
            if (assigning)
                melody->setNotesQuantizeRatioTo(0, true, nullptr);
            melody->findOriginalScoreNotePositions(selection, quanta);
            if (assigning)
                melody->setNotesQuantizeRatioTo(1, true, nullptr);
        } else {
            // Outside the advanced definition mode the search starts from the notes' current
            // positions instead of the original ones.
            melody->findCurrentScoreNotePositions(selection, quanta);
        }
        // The assigned positions have changed, so the quantise representations built from the old
        // ones are stale.
        invalidateQuantReps();
        nameUndoStep("Changing Note Assignment");
        invalidateScoreNoteView();
        updateInspectors(false);
        return true;
    }
    // Both directions share one branch and differ only in the sign of the step.
    const bool increase = QVIsNamed(name, "QVIncreaseSeparationSensitivityAction");
    if (increase || QVIsNamed(name, "QVDecreaseSeparationSensitivityAction")) {
        // With no notes selected the change applies to all source waves of the melody.
        KTList* waves = selection && selection->getCount() ? melody->sourceWavesForNotes(selection) : melody->getAllSourceWaves();
        for (int i = 0; i < waves->getCount(); ++i) {
            auto* wave = static_cast<QVSourceWave*>(waves->getObjectAtIndex(i));
            // The wave takes over the melody's tonal flag before the check and the new separation,
            // so both run with the setting the user sees.
            wave->setNotesHaveTonalMeaning(melody->notesHaveTonalMeaning());
            // A wave that fails the check or has no parameters is skipped, and the rest are still
            // processed.
            if (!checkForValidNoteSeparations(wave))
                continue;
            QVDetectSoundfileParameters* parameters = wave->getDetectSoundfileParameters();
            if (!parameters)
                continue;
            const float limit = parameters->getSeparationPeakLimit() + (increase ? 0.2f : -0.2f);
            // Steps of 0.2 stop at the ends of 0 to 2: 1.9 goes up to 2.0, not 2.1, and 0.1 goes
            // down to 0.
            parameters->setSeparationPeakLimit(std::clamp(limit, 0.0f, 2.0f));
            wave->reSeparateNotes();
        }
        invalidateScoreNoteView();
        return true;
    }
    // The remaining names go on to the note separation actions, whose answer also decides whether
    // the later handlers are asked.
    return performNoteSeparationAction(name, melody, selection);
}

//==============================================================================
// Melody definition

bool QVHrmvView::performDefinitionAction(KTString* name, QVMelody* melody, KTList* selection)
{
    // The definition editor's own actions come first; only names it does not take are compared
    // with the two resets.
    if (performDefinitionEditorAction(name, melody))
        return true;
    // The two reset actions differ only in this flag, which is passed on to each segment.
    const bool keepPosition = QVIsNamed(name, "QVResetMelodyToDefinitionAndOriginalPositionAction");
    if (!keepPosition && !QVIsNamed(name, "QVResetMelodyToDefinitionAction"))
        return false;
    // The reset works on whole segments, so the notes are first reduced to their distinct
    // segments: five notes from two segments give two resets. Collecting them up front also means
    // that the loop does not walk a note list while the notes are being replaced.
    KTList* segments = KTList::createWithObjects(nullptr);
    KTList* notes = selection && selection->getCount() ? selection : melody->melodyNotes();
    for (int i = 0; notes && i < notes->getCount(); ++i) {
        QVWaveSegment* segment = static_cast<QVMelodyNote*>(notes->getObjectAtIndex(i))->containingWaveSegment();
        // Compared by identity, because two different segments must both be kept even if they were
        // equal in content.
        if (segment && !segments->containsObjectIdenticalTo(segment))
            segments->addObject(segment);
    }
    // With nothing to reset the user is not asked.
    if (segments->getCount() == 0)
        return true;
    // The question matches the extent of the reset: the whole melody by default, or one or several
    // segments if notes are selected in a melody made of more than one.
    const char* text = "Do you really want to reset all notes to original state?";
    if (selection && selection->getCount() && melody->isComposedOfMultipleWaveSegments())
        text = segments->getCount() == 1 ? "Do you really want to reset the selected melody segment to its original state?"
                                         : "Do you really want to reset all selected melody segments to their original state?";
    KTApplication* application = KTApplication::getApplication();
    // Without an application the question cannot be put, so nothing is reset.
    if (!application)
        return true;
    const int answer = application->runAlertPanel(KTLocale::getUserLocalizedCString("Reset to Original", "Melody"),
        KTLocale::getUserLocalizedCString(text, "Melody"), KTLocale::getUserLocalizedCString("Yes", "Melody"),
        KTLocale::getUserLocalizedCString("Cancel", "Melody"), nullptr, KTAlertAlternateAnswer);
    // The reset goes ahead only on answer 0. Any other answer leaves the notes alone, but the
    // action still counts as handled.
    if (answer != 0)
        return true;
    for (int i = 0; i < segments->getCount(); ++i)
        static_cast<QVWaveSegment*>(segments->getObjectAtIndex(i))->takeNotesFromDetectedSourceWave(keepPosition, true);
    // Runs once, after all the segments have taken their notes, so it sees the finished state of
    // the melody.
    melody->checkTakeDetectedNotesFromWaveSegmentForSkippedCheck();
    nameUndoStep("Reset to Original");
    return true;
}

//==============================================================================
// Resets and random edits

bool QVHrmvView::performResetAction(KTString* name, QVMelody* melody, KTList* selection)
{
    // Time resets are tried first; what they do not take is compared with the names below.
    if (performTimeResetAction(name, melody))
        return true;
    const bool selected = selection && selection->getCount() > 0;
    // Bits that say what has to be brought up to date after the edit. They can be combined, and
    // the shared ending tests them one by one, so a new action only has to choose its bits and its
    // undo name.
    enum After { refresh = 1, score = 2, quant = 4 };
    const char* step = nullptr;
    // Refreshing the inspectors is the default, which a branch replaces if it needs more or less.
    int after = refresh;
    if (QVIsNamed(name, "QVStretchByTwoAction") || QVIsNamed(name, "QVReduceByTwoAction") || QVIsNamed(name, "QVStretchByThreeAction")
        || QVIsNamed(name, "QVReduceByThreeAction")) {
        // The action's name is passed on, so one call serves all four names and the melody tells
        // the factors apart itself.
        melody->stretchAllNotesQuantized(name);
        step = "Changing Notes Time";
        after = 0;
    } else if (QVIsNamed(name, "QVResetNotesPitchRelatedChangesAction")) {
        melody->restoreAllPitchRelatedChanges(0);
        step = "Resetting Notes Pitch Related Changes";
        // Pitch edits change what the score shows, so they ask for the score view as well as the
        // inspectors.
        after = refresh | score;
    } else if (QVIsNamed(name, "QVResetNotesPitchAction")) {
        melody->restoreOriginalPitch(0);
        step = "Resetting Notes Pitch";
        after = refresh | score;
    } else if (QVIsNamed(name, "QVResetNotesPitchAlignAction")) {
        melody->resetNotesNoteAlign();
        step = "Resetting Pitch Modulation";
    } else if (QVIsNamed(name, "QVResetNotesPitchWideAlignAction")) {
        melody->resetNotesNoteWideAlign();
        step = "Resetting Pitch Drift";
    } else if (QVIsNamed(name, "QVResetNotesPitchTransitionAction")) {
        melody->resetNotePitchTransition();
        step = "Resetting Pitch Transition";
    } else if (QVIsNamed(name, "QVRandomizeNotesPitchPositionsAction") || QVIsNamed(name, "QVRandomizeNotesMelodyPositionsAction")) {
        if (selected) {
            // The pitch variant scatters by 5 with snap mode 0, while the melody variant scatters
            // by 150 and follows the view's note snap mode.
            if (QVIsNamed(name, "QVRandomizeNotesPitchPositionsAction"))
                melody->offsetNotesPitchByRandom(selection, 5, 0, nullptr);
            else
                melody->offsetNotesPitchByRandom(selection, 150, _noteSnapMode, nullptr);
        }
        step = "Randomizing Pitch Positions";
        after = refresh | score;
    } else if (QVIsNamed(name, "QVResetNotesFormantAction")) {
        melody->resetNotesFormant();
        step = "Resetting Notes Formants";
    } else if (QVIsNamed(name, "QVResetNotesFormantTransitionAction")) {
        melody->resetNoteFormantTransition();
        step = "Resetting Formant Transition";
    } else if (QVIsNamed(name, "QVResetNotesAmpAction")) {
        melody->resetNotesAmp();
        step = "Resetting Notes Amplitude";
    } else if (QVIsNamed(name, "QVResetNotesAmpTransitionAction")) {
        melody->resetNoteAmpTransition();
        step = "Resetting Amplitude Transition";
    } else if (QVIsNamed(name, "QVMuteNotesAction")) {
        melody->muteSelectedNotes();
        step = "Muting Notes";
    } else if (QVIsNamed(name, "QVResetNotesMuteAction")) {
        melody->resetNotesMute();
        step = "Unmuting Notes";
    } else if (QVIsNamed(name, "QVResetNotesQuantizeAction")) {
        melody->quantizeSelectedNotes(false, nullptr);
        step = "Resetting Notes Quantise";
    } else if (QVIsNamed(name, "QVResetNotesSpeedAngleAction")) {
        melody->resetNotesSpeedAngle();
        step = "Resetting Notes Attack";
    } else if (QVIsNamed(name, "QVRandomizeNotesTimeCourseAction")) {
        if (selected) {
            // The attack is varied only where time handles can be edited, and that edit is closed
            // before the notes are moved. Elsewhere the notes are just moved.
            if (canEditTimeHandles()) {
                melody->offsetNotesSpeedAngleByRandom(selection, 0.3);
                melody->changeTimeHandleEditingFinished();
            }
            melody->moveNotesByRandom(selection, 0.01);
        }
        step = "Randomizing Time Course";
    } else {
        // Leaves before the shared ending, so step has been set by a branch whenever the code
        // below uses it.
        return false;
    }
    // Named after the edit, and before the views and inspectors are refreshed.
    nameUndoStep(step);
    if (after & quant)
        invalidateQuantReps();
    if (after & score)
        invalidateScoreNoteView();
    if (after & refresh)
        updateInspectors(false);
    return true;
}
