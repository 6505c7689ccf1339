// The definition editor's inspector actions (bar grid, transitions,
// redistribution, tone scale, tuning and pitch assignments) and the writing
// of the corrected definition beside the sound file.
#include "Common/UserInterface/MelodyViews/QVDefEditorView.h"

#include "Common/Model/Analysis/QVKeyDetection.h"
#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Resynthesis/QVPlayAlgorithmParams.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Views/KTRulerView.h"

#include <cmath>

namespace {

// Applies the inspector's commands to the defined melody and its tone scale, and hands the
// corrected analysis to the source wave for writing. A command changes the melody or scale in
// place, refreshes what depends on it where needed, and ends in one shared step that closes the
// edit unless a drag is still running. Closing the window and the save command both write through
// writeDefinition, which takes the scale and time map the arrangement holds at that moment. Play
// factors and tool states that alter the melody or the map therefore have to be undone before it
// runs.
KTString* definitionWindowText(const char* text) { return KTLocale::getUserLocalizedCString(text, "DefinitionWindow"); }

// A play tempo or pitch factor this close to 1 counts as 1.
constexpr double kFactorTolerance = 0.0001;

// In these tools the arrangement's time map is the equal-tempo one, so saveQVD has to swap the
// real map in before writing and out again afterwards.
bool isScoreEditingTool(int tool) { return tool == QVAssignScoreNoteTool || tool == QVMoveNoteAnchorTool; }

// The cast is unchecked: the list may hold nothing but melody notes, and i must lie within it.
QVMelodyNote* noteAt(KTList* notes, int i) { return static_cast<QVMelodyNote*>(notes->getObjectAtIndex(i)); }

// Every note re-assigned from one scale to another, from the last to the first.
void reassignNotes(KTList* notes, TZToneScale* from, TZToneScale* to, bool keepsManual, float snapCents)
{
    // A null list starts the index at -1, as an empty one does, so neither enters the loop.
    for (int i = notes ? notes->getCount() - 1 : -1; i >= 0; --i)
        noteAt(notes, i)->updateNoteAssign(from, to, keepsManual, snapCents);
}

} // namespace

// The English name is also the lookup key of its translation, so rewording it at a call site
// changes which localized text is found.
void QVDefEditorView::nameUndoStep(const char* name) { setActionNameAndFreezeInvocations(definitionWindowText(name), true); }

void QVDefEditorView::toneScaleDisplayChanged()
{
    // The grid rows, the pitch ruler and the assignments follow the scale,
    // and so does the tone-scale panel, whichever scale it showed before.
    _displayIsCurrent = false;
    _backImageIsValid = false;
    invalidateVerticalRulerTiles();
    if (KTRulerView* ruler = getVerticalRulerView())
        ruler->setNeedsDisplay();
    setNeedsDisplay();
    _updateToneScaleDisplay();
}

// reassignNotes works note by note, so the melody is told once, after the whole batch, that its
// assignments changed.
void QVDefEditorView::invalidateAssignmentsAndInspectors()
{
    if (_definedMelody)
        _definedMelody->notesAssignmentsChanged();
    updateInspectors(false);
}

// The title is looked up here, but the message must arrive already localized and formatted.
// Without an application nothing is shown.
void QVDefEditorView::showAlert(const char* title, KTString* message)
{
    if (KTApplication* application = KTApplication::getApplication())
        application->runAlertPanel(definitionWindowText(title), message, definitionWindowText("OK"), nullptr, nullptr);
}

//==============================================================================
// Inspector actions

void QVDefEditorView::handleInspectorAction(KTAction* action, float value, KTList* list)
{
    KTString* name = action ? action->getName() : nullptr;
    // The branches below use the melody without testing it again, so a nameless action or an
    // editor without a melody goes to the note editor.
    if (!name || !_definedMelody) {
        QVEditorView::handleInspectorAction(action, value, list);
        return;
    }
    KTList* notes = _definedMelody->melodyNotes();
    // The commands change the contents of this scale object and do not replace it. The arrangement
    // holds the same object, which is how a new scale reaches writeDefinition.
    TZToneScale* scale = _toneScale;
    QVArrangement* arrangement = getArrangement();

    if (name->isEqualToCString("QVTimeMoveBackwardAction") || name->isEqualToCString("QVTimeMoveForwardAction")) {
        if (!arrangement)
            return;
        const int step = getCurrentQuantizeQuanta();
        // The map and the notes move by opposite amounts. With a step of 3072, moving backward
        // gives d = -3072: the time map shifts by -3072 and the notes are offset by +3072 to
        // compensate.
        const int d = name->isEqualToCString("QVTimeMoveBackwardAction") ? -step : step;
        arrangement->getTimeTrack()->offsetByQuanta(d);
        // A drag sends this action repeatedly; the edit is opened here only when no drag editing
        // is under way.
        if (!isDragEditing())
            editingStarted(_definedMelody, true, true);
        _definedMelody->offsetByQuantaCompensatingTimeTrackOffset(-d);
        getDocument_arrangementTimeScaleChanged();
        nameUndoStep("Moving Bar Start");
    } else if (name->isEqualToCString("QVTakeWantsTransitionAction")) {
        // The value is truncated before the test, so 0.9 switches transitions off and 1 switches
        // them on.
        _definedMelody->setNotesWantTransition(int(value) > 0);
        nameUndoStep("Changing Transition Mode");
    } else if (name->isEqualToCString("QVRedistributeNotesAction")) {
        // Each press flips the direction. It starts at 1, so the first press redistributes with
        // -1, the second with 1, and so on.
        _redistributionDirection = -_redistributionDirection;
        // Starting again from the original pitch keeps repeated presses from adding one
        // redistribution to another.
        _definedMelody->restoreOriginalPitch(notes, 0);
        _definedMelody->redistributeNotesAlternating(notes, 150, _redistributionDirection, 4, scale);
        _needsFullDisplay = true;
        setNeedsDisplay();
    } else if (name->isEqualToCString("QVResetRedistributedNotesAction")) {
        _definedMelody->restoreOriginalPitch(notes, 0);
        // Back at the initial direction, so the next redistribution begins with -1 again.
        _redistributionDirection = 1;
        _needsFullDisplay = true;
        setNeedsDisplay();
    } else if (name->isEqualToCString("QVTakeDiatonicSnapRangeAction")) {
        // Only stored: the range takes effect with the next command that uses snapCents(). The
        // default of 0.4 gives 50 * 0.4 = 20 cents.
        _diatonicAssignSnapRange = value;
    } else if (name->isEqualToCString("QVTakeScaleBaseNoteAction")) {
        if (scale)
            scale->setKeyBaseNote(int(value));
        toneScaleDisplayChanged();
        nameUndoStep("Changing Tone Scale");
    } else if (name->isEqualToCString("QVTakeScaleTuningOffsetAction")) {
        if (scale) {
            // Moving the notes needs the old and the new tuning side by side, so the new one is
            // built in a scratch scale that the reference frees at the end of the block. Changing
            // the scale directly would leave nothing to convert from.
            KTRef<TZToneScale> tuned = KTRef<TZToneScale>::adopt(KTNewObject<TZToneScale>());
            tuned->initForNoteCount(12);
            tuned->setScaleTo(scale);
            tuned->setTuningOffset(value);
            reassignNotes(notes, scale, tuned.get(), true, 0);
            // Must follow the reassignment, which still reads the old tuning from this object.
            scale->setScaleTo(tuned.get());
        }
        toneScaleDisplayChanged();
        invalidateAssignmentsAndInspectors();
        nameUndoStep("Changing Tone Scale");
    } else if (name->isEqualToCString("QVFindScaleAssumingStandardTuningAction")) {
        if (scale) {
            TZToneScale* standard = TZToneScale::defaultScale();
            // Key detection receives only the notes, so they are first assigned to the default
            // scale. Manual assignments are kept, and no snap range applies in this first pass.
            reassignNotes(notes, scale, standard, true, 0);
            TZToneScale* found = QVDetection_findKey(notes, nullptr);
            // The second pass goes from the default scale to the detected one, now with the user's
            // snap range. The editor's scale takes over the result only afterwards, since the
            // first pass needed its old contents.
            reassignNotes(notes, standard, found, true, snapCents());
            scale->setScaleTo(found);
            scale->setDefinitionState(2);
        }
        toneScaleDisplayChanged();
        invalidateAssignmentsAndInspectors();
        nameUndoStep("Changing Tone Scale");
    } else if (name->isEqualToCString("QVFindScaleAssumingOwnTuningAction")) {
        if (scale) {
            // Finds offset, key and note assignments in one call, so no separate reassignment
            // follows. The tuning-offset command below makes the same call with the third argument
            // true.
            scale->setScaleTo(QVDetection_findPitchOffsetAndKeyAndNoteAssign(notes, scale, false, snapCents()));
            scale->setDefinitionState(2);
        }
        toneScaleDisplayChanged();
        invalidateAssignmentsAndInspectors();
        nameUndoStep("Changing Tone Scale");
    } else if (name->isEqualToCString("QVFindTuningOffsetFromStandardTuning")) {
        // Truncated toward zero for the message only: 12.9 is shown as 12, and -0.7 as 0. Applying
        // the offset runs a detection of its own and does not use this number.
        const int deviation = int(QVDetection_findKeyPitchDeviation(notes));
        KTApplication* application = KTApplication::getApplication();
        // A translation of this text has to keep the %d, which the deviation fills.
        KTString* text = KTString::createWithFormat(
            definitionWindowText("A tuning offset of %d cent was detected. Do you want to apply the offset to the tone scale's definition?")->getCString(),
            deviation);
        // The first button answers 0. With no application to ask, the answer is 1 and the scale
        // stays as it is.
        const int answer =
            application ? application->runAlertPanel(definitionWindowText("Tuning Offset"), text, definitionWindowText("Apply"), definitionWindowText("Don't Apply"), nullptr, KTAlertAlternateAnswer) : 1;
        if (answer == 0 && scale) {
            scale->setScaleTo(QVDetection_findPitchOffsetAndKeyAndNoteAssign(notes, scale, true, snapCents()));
            scale->setDefinitionState(2);
            toneScaleDisplayChanged();
            invalidateAssignmentsAndInspectors();
            nameUndoStep("Changing Tone Scale");
        }
    } else if (name->isEqualToCString("QVFindNoteAssignsForCurrentTuningAction")) {
        // Manual assignments are cleared first and keepsManual is false, so hand-made choices are
        // not carried over. There is no scale to convert from, hence the null.
        _definedMelody->resetAllManualNoteAssignments();
        reassignNotes(notes, nullptr, scale, false, snapCents());
        toneScaleDisplayChanged();
        invalidateAssignmentsAndInspectors();
        nameUndoStep("Changing Note Assignments");
    } else if (name->isEqualToCString("QVResetAllManualNoteAssignsAction")) {
        _definedMelody->resetAllManualNoteAssignments();
    } else if (name->isEqualToCString("QVShowToneScalePanelAction")) {
        // The application's command dispatch brings up the tone-scale panel.
        if (KTApplication* application = KTApplication::getApplication())
            application->handleAction(action);
    } else {
        // Returns before the closing step below, which serves only the commands handled in this
        // method.
        QVEditorView::handleInspectorAction(action, value, list);
        return;
    }
    // While the current event is a mouse move or a timer tick the edit stays open, so a continuous
    // change is not finished once per intermediate value.
    const KTEventType type = KTEvent::getCurrentEventType();
    if (type != KTMouseMovedEvent && type != KTTimerEvent)
        editingFinished();
}

//==============================================================================
// Closing and saving

bool QVDefEditorView::resetGlobalFactors(double* tempo, float* pitch)
{
    // Both results are set on every path, and a factor that was not reset is reported as exactly
    // 1. Callers can therefore compare with 1 to see what has to be put back.
    QVArrangement* arrangement = getArrangement();
    *tempo = 1;
    *pitch = 1;
    if (!arrangement)
        return false;
    bool reset = false;
    // A tempo of 1.00005 is within the tolerance: it stays in the arrangement and is reported as
    // 1. A tempo of 1.02 is handed back to the caller and then reset.
    if (std::fabs(arrangement->getArrangementPlayTempo() - 1) > kFactorTolerance) {
        *tempo = arrangement->getArrangementPlayTempo();
        arrangement->setArrangementPlayTempo(1);
        arrangement->arrangementPlayTempoEditingFinished();
        reset = true;
    }
    if (std::fabs(arrangement->getArrangementPitch() - 1) > kFactorTolerance) {
        *pitch = arrangement->getArrangementPitch();
        arrangement->setArrangementPitch(1);
        arrangement->arrangementPitchEditingFinished();
        reset = true;
    }
    return reset;
}

// Copies whatever the arrangement holds now, so a caller must first end the score tools'
// equal-tempo display. The wave is updated before the file is written, so after a failure the wave
// already has the new values while the file does not.
bool QVDefEditorView::writeDefinition(bool dropsEditedNotes)
{
    QVSourceWave* wave = _definedSourceWave;
    QVArrangement* arrangement = getArrangement();
    if (!wave)
        return false;
    // Without an arrangement the wave keeps its own scale and time map, and the rest is still
    // written.
    if (arrangement) {
        wave->setToneScaleTo(arrangement->getToneScale());
        wave->setTimeTrackTo(arrangement->getTimeTrack());
    }
    // A melody without a base segment, or a segment without an algorithm, leaves the wave's play
    // algorithm as it was.
    QVWaveSegment* segment = _definedMelody ? _definedMelody->baseWaveSegment() : nullptr;
    if (segment && segment->getPlayAlgorithm())
        wave->setPlayAlgorithm(segment->getPlayAlgorithm()->copyParams());
    // Closing passes true because the edited notes are finished with. The save command passes
    // false because the window goes on editing them.
    wave->takeNotesFromEditedNotes(dropsEditedNotes);
    // The corrected values now count as the definition, so the old backup goes. saveQVD takes a
    // fresh one after this call.
    wave->releasePitchDetectionBackup();
    wave->setDefinitionNeedsChecking(false);
    QVSourceWavePool* pool = QVSourceWavePool::si();
    // A missing pool is treated like a failed write and alerted.
    if (pool && pool->writeSourceWaveToFile(wave))
        return true;
    KTFilePath* path = wave->getSoundFilePath();
    KTString* shown = path && path->getPosixPath() ? path->getPosixPath() : KTSTR("");
    showAlert("Save", KTString::createWithFormat(definitionWindowText("Saving melody definition of %s failed.")->getCString(), shown->getCString()));
    return false;
}

// The order matters: play factors and tool state are undone first, then the definition is written
// or discarded, and the note editor's closing comes last because it disposes of the
// representations and the inspector.
void QVDefEditorView::windowWillClose()
{
    double tempo = 1;
    float pitch = 1;
    // The old factors are not used here: unlike saveQVD, closing has no reason to put them back.
    resetGlobalFactors(&tempo, &pitch);
    // The tool is left as if select had been chosen, before writeDefinition can read the
    // arrangement and the notes.
    _resetToolModeProperties(_currentMelodyRep, _toolMode, QVSelectTool, _toolMode);
    setCursor(_cursorForToolMode(QVSelectTool));

    if (_definedSourceWave) {
        bool save = false;
        if (hasChanges()) {
            KTApplication* application = KTApplication::getApplication();
            // Only the first button, answer 0, saves. Without an application the changes take the
            // discarding path.
            save = application
                && application->runAlertPanel(definitionWindowText("Definition"), definitionWindowText("Save melody definition?"), definitionWindowText("Save"),
                       definitionWindowText("Don't save"), nullptr, KTAlertNoHarmlessAnswer)
                    == 0;
        }
        if (save) {
            // A failed write is alerted inside this call, and the window closes all the same.
            writeDefinition(true);
        } else {
            QVSourceWave* wave = _definedSourceWave;
            // Also runs when nothing was changed. The values must be restored before the backup
            // that holds them is released.
            wave->restorePitchDetectionValues();
            wave->releasePitchDetectionBackup();
            wave->takeEditedNotesFromWaveSegment(nullptr);
            // The wave is written even though no edit was accepted, because the cleared checking
            // mark has to reach the file. By now the detected values have been restored, so the
            // rejected corrections to them are not written.
            if (wave->definitionNeedsChecking() || wave->hasAmplitudeValuesOver1NeedsChecking()) {
                wave->setDefinitionNeedsChecking(false);
                if (QVSourceWavePool* pool = QVSourceWavePool::si())
                    pool->writeSourceWaveToFile(wave);
            }
        }
    }
    QVEditorView::windowWillClose();
}

void QVDefEditorView::saveQVD()
{
    QVSourceWave* wave = _definedSourceWave;
    if (!wave || !_definedMelody)
        return;
    // An unchanged definition is still written when the wave is marked for checking or has
    // amplitude values over 1 to check.
    if (!hasChanges() && !wave->definitionNeedsChecking() && !wave->hasAmplitudeValuesOver1NeedsChecking())
        return;
    double tempo = 1;
    float pitch = 1;
    const bool factorsReset = resetGlobalFactors(&tempo, &pitch);

    // The file holds the real time map, the source positions and the detected pitches.
    const int tool = _toolMode;
    QVArrangement* arrangement = getArrangement();
    // Quantizing is taken back first, then the real map returns to the arrangement, and then the
    // notes go to their source positions. The map's contents are copied, so the arrangement keeps
    // its own map object.
    if (isScoreEditingTool(tool) && arrangement) {
        _definedMelody->setNotesQuantizeRatioTo(0, true, nullptr);
        arrangement->getTimeTrack()->initFromTimeTrack(_savedTimeTrack);
        _definedMelody->resetAllNotesToSourcePosition();
    } else if (tool == QVCorrectPitchCenterTool) {
        // The mode is off only during the write and is switched on again below.
        _definedMelody->setCorrectPitchCenterMode(false);
    } else if (tool == QVEditPitchTransitionTool) {
        // The original pitch is restored before writing and not changed back afterwards, so the
        // view needs a full redraw.
        _definedMelody->restoreOriginalPitch(_definedMelody->melodyNotes(), 0);
        _needsFullDisplay = true;
    }

    const bool written = writeDefinition(false);
    // writeDefinition released the previous backup. With this new one, closing later without
    // saving returns to the values as they are now.
    wave->backupPitchDetectionValues();

    if (isScoreEditingTool(tool) && arrangement) {
        _definedMelody->setNotesQuantizeRatioTo(1, true, nullptr);
        // The real map has to be stored before setEqualTempo overwrites it. In the opposite order
        // the equal-tempo map would be kept as the real one.
        _savedTimeTrack->initFromTimeTrack(arrangement->getTimeTrack());
        arrangement->getTimeTrack()->setEqualTempo();
        _definedMelody->adaptNotesToScorePositionForBarDefRange(true, nullptr);
        _needsFullDisplay = true;
    } else if (tool == QVCorrectPitchCenterTool) {
        _definedMelody->setCorrectPitchCenterMode(true);
        _needsFullDisplay = true;
    }
    // Only a factor that was really reset is set again. With tempo 1.25 and pitch 1 before the
    // save, the tempo returns to 1.25 and the pitch is left alone.
    if (factorsReset && arrangement) {
        if (tempo != 1)
            arrangement->setArrangementPlayTempo(tempo);
        if (pitch != 1)
            arrangement->setArrangementPitch(pitch);
        _needsFullDisplay = true;
    }
    setNeedsDisplay();
    // A definition that did not reach the file stays unsaved, so that
    // closing the window asks again.
    if (!written)
        return;
    if (KTUndoManager* undo = getUndoManager())
        undo->clearStack();
    _definitionChanged = false;
}
