// What the note editor's tool inspectors send: the values of their fields,
// sliders and buttons applied to the selected notes, to the detection of the
// edited recording or to the editor's settings. A slider sends a stream of
// values while it is dragged (during mouse drags and timer events) and a last
// one when it is let go; the stream becomes one undo step that applies the
// difference between successive values.
#include "Common/UserInterface/Application/QVNames.h"
#include "Common/UserInterface/MelodyViews/QVEditorView.h"

#include "Common/Model/Analysis/QVDetectSoundfileParameters.h"
#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/UserInterface/Application/QVPreferences.h"
#include "Common/UserInterface/Representations/TZDisplayRep.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Responders/KTAction.h"

#include <cmath>

namespace {

// The actions that need a current melody with selected notes; without them
// they do nothing at all.
constexpr const char* kNotesActions[] = {
    "QVRandomizeNotesTimeCourseAction",
    "QVResetNotesSpeedAngleAction",
    "QVResetNotesQuantizeAction",
    "QVResetNotesTimeCurveToOriginalAction",
    "QVResetNotesTimeCurveKeepingLengthAction",
    "QVResetNotesMuteAction",
    "QVResetNotesAmpTransitionAction",
    "QVResetNotesAmpAction",
    "QVResetNotesFormantTransitionAction",
    "QVResetNotesFormantAction",
    "QVRandomizeNotesPitchPositionsAction",
    "QVRandomizeNotesMelodyPositionsAction",
    "QVResetNotesPitchTransitionAction",
    "QVResetNotesPitchWideAlignAction",
    "QVResetNotesPitchAlignAction",
    "QVResetNotesPitchAction",
    "QVResetNotesPitchRelatedChangesAction",
    "QVTimeMoveForwardAction",
    "QVTimeMoveBackwardAction",
    "QVTakeNoteNameAction",
    "QVTakeCentOffsetAction",
    "QVTakeWantsTransitionAction",
    "QVTakePitchAlignmentAction",
    "QVTakeAmpOffsetAction",
    "QVTakeFormantOffsetAction",
    "QVTakeSpeedAngleOffsetAction",
    "QVTakeQuantizeAmountAction",
    "QVTakeDetectionSensitivityAction",
};

// Cents per natural-log unit of a frequency ratio: 1200 / ln 2.
constexpr double kCentsPerLogRatio = 1731.234049;


// Compares against each table entry in turn. The answer decides which path handleInspectorAction
// takes, so a name added to the table needs selected notes and must be handled by
// performNotesInspectorAction or the base class.
bool isNotesAction(KTString* name)
{
    for (const char* notesAction : kNotesActions)
        if (QVIsNamed(name, notesAction))
            return true;
    return false;
}

} // namespace

// Tries the note actions first, then the detection and editor settings, and passes what remains to
// the base class. All three paths end in finishInspectorEdit, except where a note action lacks its
// selection or reports that the ending must not run.
void QVEditorView::handleInspectorAction(KTAction* action, float value, KTList* list)
{
    KTString* name = action ? action->getName() : nullptr;
    if (!name || !getArrangement())
        return;
    // The value itself does not tell whether more will follow, so the event being handled decides:
    // mouse moves and timer events mean a streamed value, and other events a final one.
    const KTEventType type = KTEvent::getCurrentEventType();
    const bool continuous = type == KTMouseMovedEvent || type == KTTimerEvent;
    // Recorded only while no edit is open, so during a drag it keeps telling how the edit began.
    // The cent offset action compares it with the current value's kind.
    if (!_isDragEditing)
        _inspectorEditIsContinuous = continuous;

    if (isNotesAction(name)) {
        QVMelody* melody = getCurrentMelody();
        KTList* selected = getSelectedNotes();
        if (!melody || !selected || selected->getCount() == 0)
            return;
        // False leaves the edit open for the next streamed value.
        if (!performNotesInspectorAction(name, value, list, continuous))
            return;
    } else if (!performDetectionInspectorAction(name, value)) {
        QVHrmvView::handleInspectorAction(action, value, list);
    }
    finishInspectorEdit(continuous);
}

// Closes the undo step on a final value and then carries out the postponed pitch correction reset.
// Streamed note-name changes do not get here, because their action returns false, so their reset
// waits for the last value.
void QVEditorView::finishInspectorEdit(bool continuous)
{
    if (!continuous)
        editingFinished();
    QVMelody* melody = getCurrentMelody();
    if (melody && _pitchCorrectionResetPending) {
        // Snapped note-name changes keep their corrections until the step ends.
        freezeInvocations(true);
        melody->resetNotesPitchCorrection();
        _pitchCorrectionResetPending = false;
    }
}

// False when the action is over and the common ending must not run.
bool QVEditorView::performNotesInspectorAction(KTString* name, float value, KTList* list, bool continuous)
{
    // The caller has checked the melody and the non-empty selection, so neither is tested again.
    // The first selected note supplies the start value when it is the only one.
    QVMelody* melody = getCurrentMelody();
    KTList* selected = getSelectedNotes();
    auto* reference = static_cast<QVMelodyNote*>(selected->getObjectAtIndex(0));
    const bool single = selected->getCount() == 1;
    TZToneScale* scale = melody->scaleOrDefault(nullptr);
    const int assignQuanta = getPreferredAssignQuantaSize();
    const float followRatio = getFormantFollowRatio();
    auto openBracket = [&](float start) {
        // An edit already open keeps the start value left by the previous streamed value. Taking a
        // new one would count part of the movement twice.
        if (_isDragEditing)
            return;
        editingStarted(melody, true, false);
        _inspectorStartValue = start;
    };
    auto takeDelta = [&](float newValue) {
        // Returns the step since the last value and makes the new value the next start. From 6000,
        // the values 6100 and 6300 give steps of 100 and 200, which add up to the full 300.
        const float delta = newValue - _inspectorStartValue;
        _inspectorStartValue = newValue;
        return delta;
    };
    // The value edits that end here: the inspectors refresh after the last value.
    auto ends = [&]() {
        // False for streamed values makes handleInspectorAction return before finishInspectorEdit,
        // so the whole drag stays one step.
        if (continuous)
            return false;
        updateInspectors(false);
        return true;
    };

    if (QVIsNamed(name, "QVTimeMoveForwardAction") || QVIsNamed(name, "QVTimeMoveBackwardAction")) {
        int quanta = getCurrentQuantizeQuanta();
        // A setting of -1 asks for the length of the bar at the first selected note's anchor.
        // Without a time track the distance is 0.
        if (quanta == -1) {
            QVTimeTrack* timeTrack = getArrangement()->getTimeTrack();
            quanta = timeTrack ? timeTrack->getBarQuantaAtTime(reference->timeAnchorInMelody()) : 0;
        }
        melody->moveSelectedNotesByQuanta(QVIsNamed(name, "QVTimeMoveForwardAction") ? quanta : -quanta, assignQuanta);
        nameStep("Moving Note Time", true);
        return true;
    }
    if (QVIsNamed(name, "QVTakeNoteNameAction")) {
        // In the definition modes the value is set outright rather than added as a difference, so
        // no start value is needed. The field counts semitones and the melody takes cents, hence
        // the factor 100.
        if (isInAnyMelodyDefinitionMode()) {
            melody->setNotesOriginalDisplayPitchCenter(selected, value * 100);
            nameStep("Changing Note Display Pitch", true);
            return true;
        }
        // A single note's field shows its absolute note, and several notes share a relative value
        // that starts at 0. One note at 60 set to 62 gives 6200 - 6000 = 200 cents; several notes
        // with the value 2 also move by 200.
        openBracket(single ? 100.0f * scale->closestNoteForCent(reference->pitchCenter()) : 0);
        const float delta = takeDelta(value * 100);
        if (delta != 0) {
            if (_noteSnapMode != 0) {
                // The size is rounded without its sign, which is put back in the call, so up and
                // down round alike: a difference of -200 gives 2 and then -2 steps.
                const int steps = int(std::fabs(delta) / 100 + 0.5f);
                melody->moveSelectedNotesToNextPitchPosition(delta > 0 ? steps : -steps, _noteSnapMode,
                    QVPreferences::si()->shouldConsiderOriginalScaleNotesOnScaleSnap(), getToneScale(), followRatio);
                // Only marks the reset. Doing it here would drop the corrections between two
                // streamed values of the same drag.
                _pitchCorrectionResetPending = true;
            } else {
                melody->addPitchOffsetToSelectedNotes(delta, 0, false, nullptr, followRatio);
            }
        }
        nameStep("Changing Note Pitch", true);
        return ends();
    }
    if (QVIsNamed(name, "QVTakeCentOffsetAction")) {
        const float centre = reference->pitchCenter();
        // For one note the start is its distance from the closest scale note: a centre at 6012
        // cents with that note at 6000 starts at 12. Several notes start at 0 and move together by
        // the change.
        openBracket(single ? centre - scale->centForNote(scale->closestNoteForCent(centre)) : 0);
        // A slider's last value repeats the last streamed one: it is applied
        // only by a bracket that final values opened.
        if (continuous != _inspectorEditIsContinuous) {
            if (continuous)
                return false;
            updateInspectors(false);
            return true;
        }
        // The melody reports whether the pitch changed. A single note's inspector then follows
        // during the drag, while for several notes it waits for the final value.
        const bool changed = melody->addPitchOffsetToSelectedNotes(takeDelta(value), 0, false, nullptr, followRatio);
        nameStep("Changing Note Pitch", true);
        if ((changed && single) || !continuous)
            updateInspectors(false);
        return !continuous;
    }
    if (QVIsNamed(name, "QVTakeWantsTransitionAction")) {
        // The value is cut to a whole number first, so anything below 1 switches the transition
        // off.
        melody->setNotesWantTransition(int(value) > 0);
        nameStep("Changing Transition Mode", true);
        return true;
    }
    if (QVIsNamed(name, "QVTakePitchAlignmentAction")) {
        // One action serves two inspectors, and the tool in use picks the rate. Drift is started
        // from one minus its rate, so a rate of 0.25 gives a start of 0.75.
        const bool modulation = _toolMode == QVPitchAlignTool;
        openBracket(single ? (modulation ? reference->noteCurveAlignRate() : 1 - reference->noteCurveWideAlignRate()) : 0);
        const float delta = takeDelta(value);
        if (modulation)
            melody->offsetNoteCurveAlignRateBy(delta);
        else
            melody->offsetNoteCurveWideAlignRateBy(delta);
        nameStep(modulation ? "Changing Pitch Modulation" : "Changing Pitch Drift", true);
        return ends();
    }
    if (QVIsNamed(name, "QVTakeAmpOffsetAction") || QVIsNamed(name, "QVTakeFormantOffsetAction")) {
        const bool amplitude = QVIsNamed(name, "QVTakeAmpOffsetAction");
        // These edits work by ratio, so several notes start at the neutral factor 1 instead of 0.
        openBracket(single ? (amplitude ? reference->amplitude() : reference->formant()) : 1);
        const float start = _inspectorStartValue;
        // The start moves on even when no ratio can be formed, so that the next value is measured
        // from this one.
        _inspectorStartValue = value;
        // A silent start gives no ratio to scale by; the next value has one.
        if (start > 0 && value > 0) {
            // Amplitude takes the ratio directly: from 0.5 to 1 is a factor of 2. The formant
            // takes cents, where the same doubling is ln 2 times 1731.234, or 1200.
            if (amplitude)
                melody->offsetNoteAmplitudeByFactor(value / start);
            else
                melody->offsetNoteFormantByCent(float(std::log(double(value) / start) * kCentsPerLogRatio));
        }
        nameStep(amplitude ? "Changing Note Amplitude" : "Changing Note Formant", true);
        return ends();
    }
    if (QVIsNamed(name, "QVTakeSpeedAngleOffsetAction")) {
        openBracket(single ? float(reference->getManualEditedSpeedAngleRatio()) : 0);
        melody->offsetNotesSpeedAngleBy(selected, takeDelta(value));
        nameStep("Changing Note Attack", true);
        // The melody's time handle edit is completed once, after the last value. Streamed values
        // also return true here, but finishInspectorEdit leaves the step open for them.
        if (!continuous) {
            melody->changeTimeHandleEditingFinished();
            updateInspectors(false);
        }
        return true;
    }
    if (QVIsNamed(name, "QVTakeQuantizeAmountAction")) {
        // Sets the ratio outright, so repeated values do not add up and no start value is kept.
        melody->setNotesQuantizeRatioTo(value, false, getCurrentQuantizeMasterMelody());
        nameStep("Changing Note Quantize", true);
        return true;
    }
    if (QVIsNamed(name, "QVTakeDetectionSensitivityAction")) {
        // Each link may be null, and outside the definition modes the chain starts as null. The
        // action then counts as handled without changing anything.
        QVWaveSegment* segment = isInAnyMelodyDefinitionMode() ? melody->baseWaveSegment() : nullptr;
        QVSourceWave* wave = segment ? segment->getSourceWave() : nullptr;
        QVDetectSoundfileParameters* parameters = wave ? wave->getDetectSoundfileParameters() : nullptr;
        if (!parameters)
            return true;
        // Stored before the notes are detected again so that the new value is in place for that
        // run. It stays stored even if no step is named, which happens only when the redetection
        // returns 3.
        parameters->setPitchDetectionSensitivity(value);
        // The selected notes are detected again with the new sensitivity.
        if (selected && selected->getCount() > 0 && redetectPitchForNotes(selected) == 3)
            nameStep("Redetecting Note Pitch", true);
        return true;
    }
    // The resets and random edits of the selected notes are the melody view's.
    QVHrmvView::handleInspectorAction(KTAction::createWithName(name), value, list);
    // The base class has handled the name, and true lets the common ending run after it.
    return true;
}

// Returns true for each name it knows, even if the action could not be carried out, and false only
// for names that belong to the base class. Returning false for a known name would have it handled
// a second time there.
bool QVEditorView::performDetectionInspectorAction(KTString* name, float value)
{
    if (QVIsNamed(name, "QVSelectEditedMelodyAction")) {
        // Track indexes start at 0, so a negative value is free to mean that the selection is
        // removed.
        if (value >= 0)
            selectMelodyWithTrackIndex(int(value));
        else
            removeSelectedMelody();
        return true;
    }
    if (QVIsNamed(name, "QVSelectPlayedTracksAction")) {
        setPlayedTracksMode(int(value));
        return true;
    }
    if (QVIsNamed(name, "QVTakeQuantizeSourceAction")) {
        QVArrangement* arrangement = getArrangement();
        // Here 0 stands for no master track and tracks count from 1, so the value 3 picks the
        // track at index 2.
        const int track = int(value);
        arrangement->setQuantizeMasterTrack(track >= 1 ? arrangement->getTrackAtIndex(track - 1) : nullptr);
        invalidateQuantReps();
        setNeedsDisplay();
        return true;
    }
    if (QVIsNamed(name, "QVTakeShouldUseSuboctaveOnRedetection") || QVIsNamed(name, "QVTakeShouldUseCombFilterOnRedetection")) {
        // The reference picks the field to change. The button only toggles it, so the value sent
        // is ignored.
        bool& flag = QVIsNamed(name, "QVTakeShouldUseSuboctaveOnRedetection") ? _usesSuboctaveOnRedetection : _usesCombFilterOnRedetection;
        flag = !flag;
        updateInspectors(true);
        return true;
    }
    // The names are sorted out before melody and wave are looked up, so that an unknown name
    // reaches the base class even without a melody.
    const bool separation = QVIsNamed(name, "QVTakeSeparationSensitivityAction");
    const bool silence = QVIsNamed(name, "QVTakeSilenceLimitAction");
    const bool byPitch = QVIsNamed(name, "QVTakeShouldSeparateByPitchAction");
    const bool mode = QVIsNamed(name, "QVTakeSeparationModeAction");
    if (!separation && !silence && !byPitch && !mode)
        return false;
    QVMelody* melody = getCurrentMelody();
    QVWaveSegment* segment = melody && isInAnyMelodyDefinitionMode() ? melody->baseWaveSegment() : nullptr;
    QVSourceWave* wave = segment ? segment->getSourceWave() : nullptr;
    // Without a wave, or when checkForValidNoteSeparations declines, the settings stay as they are
    // and the notes are not separated again.
    if (!wave || !checkForValidNoteSeparations(wave))
        return true;
    // The silence limit belongs to the wave, so it can be set even without parameters. The
    // by-pitch switch maps in reverse: a value above 0.5 selects mode 0 and a lower one mode 1,
    // while the mode action passes its number through.
    QVDetectSoundfileParameters* parameters = wave->getDetectSoundfileParameters();
    if (separation && parameters)
        parameters->setSeparationPeakLimit(value);
    else if (silence)
        wave->setSilenceNoteLimit(value);
    else if (byPitch && parameters)
        parameters->setNoteSeparationMode(value <= 0.5f ? 1 : 0);
    else if (mode && parameters)
        parameters->setNoteSeparationMode(int(value));
    // Must follow the setters, since it builds the separations from the stored settings; the score
    // note view is refreshed after that to show the result.
    wave->reSeparateNotes();
    invalidateScoreNoteView();
    return true;
}
