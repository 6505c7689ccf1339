// The note editor's own commands: pitch steps, splitting and combining,
// selecting by pitch, the clipboard, copies to the neighbouring track, score
// positions and the redetection of notes' pitch from their recording.
#include "Common/UserInterface/Application/QVNames.h"
#include "Common/UserInterface/MelodyViews/QVEditorView.h"

#include "Common/Model/Analysis/QVDetectSoundfileParameters.h"
#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Melody/QVPitchUnits.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/UserInterface/Application/QVPreferences.h"
#include "Common/UserInterface/Representations/TZDisplayRep.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Events/KTEvent.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {


// Looks up the text in the "EditorWindow" table. Undo step names and alert texts of this part go
// through here, so a new command name needs its entry under that table.
KTString* editorCommandText(const char* text) { return KTLocale::getUserLocalizedCString(text, "EditorWindow"); }

// Tools the note editor offers, and the commands it always allows.
constexpr const char* kAlwaysValid[] = {"QVSetSelectToolAction", "QVSetEditPitchToolAction", "QVSetPitchAlignToolAction",
    "QVSetPitchWideAlignToolAction", "QVSetEditFormantToolAction", "QVSetEditAmplitudeToolAction", "QVSetEditTimeToolAction",
    "QVSetEditTimeHandleToolAction", "QVSetNoteSeparationToolAction", "QVSetSegmentSeparationToolAction",
    "QVTogglePreviousToolAction", "QVIncreasePitchAction", "QVDecreasePitchAction", "QVSeparateNotesAction",
    "QVCombineNotesAction"};

// The cast is unchecked: the list must hold only notes, and the index must lie within its count.
// Callers test for an empty list before asking for index 0.
QVMelodyNote* noteIn(KTList* notes, int index) { return static_cast<QVMelodyNote*>(notes->getObjectAtIndex(index)); }

// Answers null for a null note and for a note without a segment. redetectPitchForNotes compares
// these pointers to tell whether two notes come from the same recording.
QVSourceWave* sourceWaveOf(QVMelodyNote* note)
{
    QVWaveSegment* segment = note ? note->containingWaveSegment() : nullptr;
    return segment ? segment->getSourceWave() : nullptr;
}

// Follows melody, base segment and recording to the detection parameters and gives null as soon as
// one link is missing. The sensitivity getters at the end turn that null into 0.
QVDetectSoundfileParameters* detectionParametersOf(QVMelody* melody)
{
    QVWaveSegment* segment = melody ? melody->baseWaveSegment() : nullptr;
    QVSourceWave* wave = segment ? segment->getSourceWave() : nullptr;
    return wave ? wave->getDetectSoundfileParameters() : nullptr;
}

} // namespace

//==============================================================================
// Dispatch

bool QVEditorView::validateActionName(KTString* name)
{
    // A name in the table is valid whatever the state of the view. Whether pitch editing is
    // enabled, or whether a note is selected, is decided later, in handleAction or in the command
    // itself.
    for (const char* valid : kAlwaysValid)
        if (QVIsNamed(name, valid))
            return true;
    // Selecting by pitch needs one note to take the pitch from, so these two are valid with
    // exactly one selected note: with none there is no model, with several there might be more
    // than one.
    if (QVIsNamed(name, "QVSelectSameNotesAction") || QVIsNamed(name, "QVSelectEqualNotesAction")) {
        KTList* selected = getSelectedNotes();
        return selected && selected->getCount() == 1;
    }
    // Names not settled here are left to the base view, so adding a command to this class means
    // adding it above this line.
    return QVHrmvView::validateActionName(name);
}

// Takes the commands that belong to the note editor and returns after each; what is not taken
// reaches the base class in the last line. A branch that returns without doing anything therefore
// swallows its command on purpose of its own condition.
void QVEditorView::handleAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    // The validity test is part of the condition: with no note or several notes selected the
    // command is not consumed here but goes on to the base class.
    if ((QVIsNamed(name, "QVSelectSameNotesAction") || QVIsNamed(name, "QVSelectEqualNotesAction")) && validateActionName(name)) {
        if (QVIsNamed(name, "QVSelectSameNotesAction"))
            selectSameNotes();
        else
            selectEqualNotes();
        return;
    }
    // Up combines and down splits, because the test for KTMoveUp is passed as the combine flag of
    // editNoteSeparation.
    if (QVIsNamed(name, "KTMoveUp") || QVIsNamed(name, "KTMoveDown")) {
        // The arrow keys split and combine in the separation tools only,
        // and never travel further up the chain.
        if ((isInAnyMelodyDefinitionMode() || _toolMode == QVNoteSeparationTool) && isEditingNoteSeparationsEnabled())
            editNoteSeparation(QVIsNamed(name, "KTMoveUp"));
        return;
    }
    // When pitch editing is disabled the command is still consumed, so the base class does not see
    // it.
    if (QVIsNamed(name, "QVIncreasePitchAction") || QVIsNamed(name, "QVDecreasePitchAction")) {
        if (isPitchEditingEnabled())
            editNotesPitch(QVIsNamed(name, "QVIncreasePitchAction"));
        return;
    }
    // These two depend on neither the tool nor the enabled test that the arrow keys pass through.
    // What stops them is the check at the top of editNoteSeparation, which returns without a
    // melody, a display or a selected note.
    if (QVIsNamed(name, "QVSeparateNotesAction") || QVIsNamed(name, "QVCombineNotesAction")) {
        editNoteSeparation(QVIsNamed(name, "QVCombineNotesAction"));
        return;
    }
    QVHrmvView::handleAction(action);
}

KTList* QVEditorView::getInvalidActionsNames()
{
    // Built on the first call and then shared by every editor view, so a caller that changed the
    // list would change it for all of them. The closing nullptr ends the argument list and must
    // stay last.
    static KTList* names = KTList::createStaticWithObjects(KTSTR("QVSetCorrectDefinitionToolAction"),
        KTSTR("QVSetRhythmNoteSeparationToolAction"), KTSTR("QVSetEditPitchAssignmentToolAction"),
        KTSTR("QVSetCorrectPitchCenterToolAction"), KTSTR("QVSetScrubPlaySoloToolAction"), KTSTR("QVSetEditScoreTimeToolAction"),
        KTSTR("QVSetDefineScoreTimeToolAction"), KTSTR("QVSetAssignScoreNoteToolAction"), KTSTR("QVSetMoveNoteAnchorToolAction"),
        KTSTR("QVSetTool1Action"), KTSTR("QVSetTool2Action"), KTSTR("QVSetTool3Action"), KTSTR("QVSetTool4Action"),
        KTSTR("QVSetTool5Action"), KTSTR("QVSetTool6Action"), KTSTR("QVSetTool7Action"), nullptr);
    return names;
}

//==============================================================================
// Pitch steps

void QVEditorView::editNotesPitch(bool up)
{
    QVMelody* melody = getCurrentMelody();
    if (!melody)
        return;
    // The sign is used in both branches: as the direction of a snapped step and as the numerator
    // of a free one.
    const int direction = up ? 1 : -1;
    // With a snap mode the notes go to the next position of that mode. Without one they move by
    // the cents that one screen pixel covers, so zooming in makes the step finer: at 0.5 pixels
    // per cent a step is 2 cents, at 2 pixels per cent half a cent. The test for a positive scale
    // keeps the division from meeting zero.
    if (_noteSnapMode != 0) {
        melody->moveSelectedNotesToNextPitchPosition(direction, _noteSnapMode,
            QVPreferences::si()->shouldConsiderOriginalScaleNotesOnScaleSnap(), _toneScale, getFormantFollowRatio());
    } else if (_pixPerCent > 0) {
        melody->addPitchOffsetToSelectedNotes(direction / _pixPerCent, 0, false, nullptr, getFormantFollowRatio());
    }
    setActionNameAndFreezeInvocations(editorCommandText("Changing Note Pitch"), true);
    // A key step resets the pitch correction at once. A snapped pitch drag moves notes on many
    // events and only sets _pitchCorrectionResetPending instead.
    melody->resetNotesPitchCorrection();
    updateInspectors(false);
}

// Differs from editNotesPitch in what happens without snapping: this one falls back to snap mode
// 3, so it asks for a pitch position in any case and never moves by a pixel's worth of cents.
void QVEditorView::moveSelectedNotesToNextPitchPosition(int direction)
{
    QVMelody* melody = getCurrentMelody();
    if (!melody)
        return;
    QVPreferences* preferences = QVPreferences::si();
    // Without a preferences object the original scale notes are not considered.
    const bool considerOriginal = preferences && preferences->shouldConsiderOriginalScaleNotesOnScaleSnap();
    melody->moveSelectedNotesToNextPitchPosition(direction, _noteSnapMode != 0 ? _noteSnapMode : 3, considerOriginal,
        _toneScale, getFormantFollowRatio());
    setActionNameAndFreezeInvocations(editorCommandText("Changing Note Pitch"), true);
    melody->resetNotesPitchCorrection();
    updateInspectors(false);
}

void QVEditorView::offsetNoteAssignBy(int steps)
{
    QVMelody* melody = getCurrentMelody();
    if (!melody)
        return;
    melody->offsetNoteAssignBy(steps);
    setActionNameAndFreezeInvocations(editorCommandText("Assigning Note Pitch"), true);
    // Marks only the subrepresentations of one type for redrawing, so the rest of the melody's
    // picture is kept.
    if (_currentMelodyRep)
        _currentMelodyRep->invalidateSubrepsOfType(2, KTNumber::createWithIntValue(18));
    updateInspectors(false);
}

//==============================================================================
// Splitting and combining

void QVEditorView::editNoteSeparation(bool combine)
{
    // Chooses the notes to act on, makes them the selection, runs the model edit on that selection
    // and then places the cursor. The returns all come before editingStarted, so that call is
    // always matched by editingFinished; keep it so when adding checks.
    QVMelody* melody = getCurrentMelody();
    TZDisplayRep* rep = _currentMelodyRep;
    KTList* selected = getSelectedNotes();
    if (!melody || !rep || !selected || selected->getCount() == 0)
        return;
    // The selection is cleared further down while `first` and, when combining several notes,
    // `notes` still refer to this list. The reference keeps the list alive until the method ends.
    KTRef<KTList> keepSelected = KTRef<KTList>::retain(selected);
    QVMelodyNote* first = noteIn(selected, 0);
    KTList* notes = nullptr;
    double cursor = 0;
    if (combine) {
        const int count = selected->getCount();
        // One note alone has nothing to combine with, and a following silence or noise does not
        // count as a partner. In both cases the note is joined to the one before it: with A B C in
        // the melody, selecting B takes A and B, while selecting B and C takes just these two.
        if (count == 1 || (count == 2 && noteIn(selected, 1)->isSilenceOrNoise())) {
            QVMelodyNote* previous = first->previousNoteInMelody();
            // The melody's first note has no partner in front. Nothing has been changed yet, so
            // leaving here also leaves the selection as it was.
            if (!previous)
                return;
            notes = KTList::createWithObjects(previous, first, nullptr);
            // The start time is read before the edit, since afterwards the notes may no longer be
            // what they were. It is the start of the earliest note taking part.
            cursor = previous->externalTimeStart();
        } else {
            notes = selected;
            cursor = first->externalTimeStart();
        }
    } else {
        // A split works on the first selected note only, even when more are selected.
        notes = KTList::createWithObjects(first, nullptr);
        cursor = first->externalTimeStart();
    }
    // The model methods below take no notes but work on the selected ones, so the selection has to
    // be made equal to `notes` first.
    rep->deselectAllSubRepresentations();
    rep->selectRepsOfTypesForItems(_hitSubrepTypes, notes);
    editingStarted(melody, true, false);
    if (combine) {
        // The undo step gets its name only if the model did combine something. The selection is
        // cleared and the cursor placed either way.
        if (melody->combineSelectedNotes(getPreferredAssignQuantaSize()))
            setActionNameAndFreezeInvocations(editorCommandText("Combining Notes"), true);
        rep->deselectAllSubRepresentations();
        setArrangementCurrentPos(float(cursor));
    } else {
        KTList* changed = melody->splitSelectedNoteClosestToTime(0, -1, getPreferredAssignQuantaSize());
        // If no note was split, the name, the follow-up work and the cursor move are left out and
        // the first note stays selected.
        if (changed && changed->getCount() > 0) {
            processNotesAfterSeparationChange(changed);
            setActionNameAndFreezeInvocations(editorCommandText("Splitting Note"), true);
            rep->deselectAllSubRepresentations();
            setArrangementCurrentPos(float(cursor));
        }
    }
    editingFinished();
    updateInspectors(false);
    invalidateScoreNoteView();
}

//==============================================================================
// Selecting

void QVEditorView::selectSameNotes()
{
    QVMelody* melody = getCurrentMelody();
    if (!melody)
        return;
    // The pitch comes from the current selection, so the notes must be collected before the
    // selection is cleared below.
    KTList* notes = melody->getAllNotesWithSameNoteAndOctaveAsSelected();
    // The one selected note is expected among the matches, so a list of one means there is no
    // other, and the selection is left alone. Clearing first makes the matches replace the
    // selection instead of adding to it.
    if (_currentMelodyRep && notes && notes->getCount() > 1) {
        _currentMelodyRep->deselectAllSubRepresentations();
        _currentMelodyRep->selectRepsOfTypesForItems(_hitSubrepTypes, notes);
    }
    if (_currentMelodyRep)
        updateInspectors(false);
}

void QVEditorView::selectEqualNotes()
{
    QVMelody* melody = getCurrentMelody();
    if (!melody)
        return;
    // The steps are those of selectSameNotes; just the query differs, which here does not ask for
    // the same octave. A change to how matches are selected belongs in both.
    KTList* notes = melody->getAllNotesWithSameNoteAsSelected();
    if (_currentMelodyRep && notes && notes->getCount() > 1) {
        _currentMelodyRep->deselectAllSubRepresentations();
        _currentMelodyRep->selectRepsOfTypesForItems(_hitSubrepTypes, notes);
    }
    if (_currentMelodyRep)
        updateInspectors(false);
}

void QVEditorView::_selectAll()
{
    if (!_currentMelodyRep)
        return;
    // Goes through the display's representations, not through the melody, so a display is all it
    // needs.
    _currentMelodyRep->selectAllSubRepresentations();
    updateInspectors(false);
}

//==============================================================================
// Clipboard

KTList* QVEditorView::getStartOrEndNotesToCut()
{
    // Gives the selected range if cutting it trims the melody at one end, otherwise null. Of the
    // notes A B C D, the ranges A B and C D qualify; B C touches neither end, and A to D touches
    // both and would leave nothing.
    QVMelody* melody = getCurrentMelody();
    KTList* all = melody ? melody->melodyNotes() : nullptr;
    // With a single note the first is also the last, so no cut could leave a note behind.
    if (!all || all->getCount() <= 1)
        return nullptr;
    KTList* range = melody->getMelodyNotesInSelectionRange(true);
    if (!range || range->getCount() == 0)
        return nullptr;
    const bool hasFirst = range->containsObjectIdenticalTo(all->getObjectAtIndex(0));
    const bool hasLast = range->containsObjectIdenticalTo(all->getObjectAtIndex(all->getCount() - 1));
    // True for exactly one of the two ends, which rules out both the middle and the whole melody.
    return hasFirst != hasLast ? range : nullptr;
}

void QVEditorView::_delete()
{
    // A definition can be trimmed only at its start or its end.
    if (isInAnyMelodyDefinitionMode() && !getStartOrEndNotesToCut())
        return;
    // Nothing selected cuts nothing and leaves no empty step in the undo list.
    QVMelody* melody = getCurrentMelody();
    if (!melody || melody->getSelectedNotes()->getCount() == 0)
        return;
    editingStarted(melody, true, true);
    // The argument is what sets this apart from _cut outside the definition modes; the steps
    // around it are the same in both and should be kept alike.
    melody->cutSelectedNotes(false);
    editingFinished();
    updateInspectors(false);
    invalidateScoreNoteView();
}

void QVEditorView::_cut()
{
    // In the definition modes a cut is a plain delete, under the same rule that only the start or
    // the end may go.
    if (isInAnyMelodyDefinitionMode()) {
        _delete();
        return;
    }
    QVMelody* melody = getCurrentMelody();
    if (!melody || melody->getSelectedNotes()->getCount() == 0)
        return;
    editingStarted(melody, true, true);
    melody->cutSelectedNotes(true);
    editingFinished();
    updateInspectors(false);
    invalidateScoreNoteView();
}

void QVEditorView::_copy()
{
    QVMelody* melody = getCurrentMelody();
    // Copying is refused in the definition modes, as pasting is.
    if (isInAnyMelodyDefinitionMode() || !melody)
        return;
    melody->copySelectedNotesToPasteboard();
    updateInspectors(false);
}

void QVEditorView::_paste(bool replaceSelection)
{
    QVMelody* melody = getCurrentMelody();
    if (isInAnyMelodyDefinitionMode() || !melody)
        return;
    // The melody is used again after the edit has been closed and the notes adapted, so a
    // reference is held for the whole method.
    KTRef<QVMelody> keep = KTRef<QVMelody>::retain(melody);
    editingStarted(melody, true, true);
    const double time = currentPosition();
    int grid = getCurrentQuantizeQuanta();
    const bool adapt = isNoteAdaptionToTempoActive();
    // The grid is dropped only if neither beat snapping nor tempo adaption is active. With
    // adaption the current grid is passed on even when snapping is off.
    if (!adapt && !isBeatSnapActive())
        grid = 0;
    // Starts out as the paste position, so the cursor stays in place if the insertion reports no
    // other end.
    double endTime = time;
    int result = 0;
    KTList* notes = melody->insertNotesFromPasteboardAtTime(time, grid, adapt, &endTime, false, replaceSelection, &result,
        getPreferredAssignQuantaSize());
    // The edit is closed before the result is looked at, so no alert is shown while it is still
    // open.
    editingFinished();
    const char* message = nullptr;
    // Codes with a message raise an alert and leave the cursor alone; 0 is success and moves it. A
    // code in neither group, such as 2, does nothing but refresh the score view and the
    // inspectors.
    switch (result) {
    case 1:
        message = "Nothing to paste!";
        break;
    case 3:
        message = "Pasted note is too long to replace selection!";
        break;
    case 4:
        message = "Not enough space after paste position!";
        break;
    case 5:
    case 6:
        message = "Not enough space to paste!";
        break;
    default:
        break;
    }
    if (message) {
        if (KTApplication* application = KTApplication::getApplication())
            application->runAlertPanel(editorCommandText("Paste"), editorCommandText(message), editorCommandText("OK"), nullptr, nullptr);
    } else if (result == 0) {
        // Pasted notes are fitted to this view's scale only under scale snapping with the ruler's
        // scale buttons showing, and never when they replace a selection. The scale stored with
        // the notes must also differ in base note or steps, otherwise they fit already.
        if (notes && notes->getCount() > 0 && isScaleSnapActive() && !replaceSelection && verticalRulerShowsActiveScaleButtons()) {
            KTDictionary* contents = QVMelody::getNotesPasteboard();
            auto* scale = contents ? KTCast<TZToneScale>(contents->getObjectForKey(KTSTR("ToneScale"))) : nullptr;
            if (scale && _toneScale
                && (scale->keyBaseNote() != _toneScale->keyBaseNote() || !scale->hasSameScaleNoteSteps(_toneScale)))
                processInsertedNotes(notes, melody);
        }
        displayIfNeeded();
        // The cursor goes to the end of what was pasted, and the view scrolls only if that place
        // is out of sight.
        setArrangementCurrentPos(float(endTime));
        scrollSongTimeToCenterIfInvisible(endTime);
    }
    invalidateScoreNoteView();
    updateInspectors(false);
}

//==============================================================================
// Neighbouring tracks and score positions

bool QVEditorView::copySelectedNotesToNeighbourTrack(bool cut, bool downward, bool checkTarget, bool humanize, bool)
{
    // Turns down into direction 1 and up into -1, and reports whether any copies came back. The
    // last parameter has no name because it is ignored.
    return copySelectedNotesToNeighbourTrackInDirection(cut, downward ? 1 : -1, checkTarget, humanize) != nullptr;
}

KTList* QVEditorView::copySelectedNotesToNeighbourTrackInDirection(bool cut, int direction, bool checkTarget, bool humanize)
{
    KTList* selected = getSelectedNotes();
    QVArrangement* arrangement = getArrangement();
    if (!isCopyNotesToNeighbourTrackEnabled() || !arrangement || !selected || selected->getCount() == 0)
        return nullptr;
    KTList* copies = arrangement->copyNotesToNeighbourTrack(selected, cut, direction, checkTarget, humanize, false);
    if (!copies || copies->getCount() == 0)
        return nullptr;
    // The list is known not to be empty here, so the first copy can tell which melody received the
    // notes.
    QVMelody* target = noteIn(copies, 0)->containingMelody();
    // The receiving melody becomes the selected one if this view shows it already; otherwise it is
    // added to the view.
    if (TZDisplayRep* root = rootForMelody(target))
        setSelectedRepresentation(root);
    else if (target)
        addMelodyWithoutSizeChanges(target);
    // Read after the target was selected or added, since the copies are to be selected in the
    // display that is current now.
    if (_currentMelodyRep) {
        _currentMelodyRep->deselectAllSubRepresentations();
        _currentMelodyRep->selectRepsOfTypesForItems(_hitSubrepTypes, copies);
    }
    return copies;
}

void QVEditorView::offsetScoreNotePositionBy(QVMelodyNote* note, int quanta)
{
    QVMelody* melody = getCurrentMelody();
    if (!melody)
        return;
    // Each call opens and closes an edit of its own. dragBeatAssignment calls this once for each
    // grid step it takes.
    editingStarted(melody, true, true);
    melody->offsetCurrentScoreNotePositionBy(note, quanta);
    editingFinished();
    setNeedsDisplay();
}

//==============================================================================
// Pitch redetection

int QVEditorView::redetectPitchForSelectedNotes()
{
    QVMelody* melody = getCurrentMelody();
    KTList* selected = melody ? getSelectedNotes() : nullptr;
    // With no melody or no selection the answer is 0, the same as when no detection was run.
    return selected && selected->getCount() > 0 ? redetectPitchForNotes(selected) : 0;
}

// Drops the notes' manual corrections and has the recording detect their pitch again, using those
// corrections as a hint for the pitch range. The result is 3 if detection ran and 0 if not;
// corrections may have been reset in the second case too.
int QVEditorView::redetectPitchForNotes(KTList* notes)
{
    QVMelody* melody = getCurrentMelody();
    if (!melody || !notes || notes->getCount() == 0)
        return 0;
    KTEvent* event = KTEvent::getCurrentEvent();
    // Holding Option while giving the command forces the redetection. Without a current event it
    // is not forced.
    const bool force = event && (event->getKeyFlags() & KTOptionKeyFlag);
    // Where pitch has no tonal meaning there is nothing to detect, so the corrections are merely
    // taken back.
    if (!melody->notesHaveTonalMeaning()) {
        for (int i = 0; i < notes->getCount(); ++i)
            noteIn(notes, i)->resetPitchDetectCorrection();
        return 0;
    }
    // A copy, because notes are removed from it below and the caller's list may be the selection
    // itself.
    KTRef<KTList> given = KTRef<KTList>::retain(KTList::createWithList(notes));
    // Gathers the notes whose tables must be refreshed at the end, whether they were detected
    // again or only reset.
    KTRef<KTList> changed = KTRef<KTList>::retain(KTList::createWithObjects(nullptr));
    QVSourceWave* wave = sourceWaveOf(noteIn(given.get(), 0));
    // Notes of another recording than the first note's are only reset.
    while (given->getCount() > 0 && sourceWaveOf(noteIn(given.get(), given->getCount() - 1)) != wave) {
        QVMelodyNote* last = noteIn(given.get(), given->getCount() - 1);
        last->resetPitchDetectCorrection();
        changed->addObject(last);
        given->removeObjectAtIndex(given->getCount() - 1);
    }
    QVDetectSoundfileParameters* parameters = wave ? wave->getDetectSoundfileParameters() : nullptr;
    // Without parameters no detection is possible, but notes already reset above still need their
    // tables updated.
    if (!parameters || given->getCount() == 0) {
        if (changed->getCount() > 0)
            melody->invalidateAndUpdateParameterTables(changed.get(), 1, 3);
        return 0;
    }

    // The detection range takes in every note to detect.
    float highest = 0, lowest = 0;
    for (int i = 0; i < given->getCount(); ++i) {
        QVMelodyNote* note = noteIn(given.get(), i);
        // The correction is added to the original centre, so the range is widened to where the
        // user put the note and not just to where it was first detected. The first note sets both
        // bounds, so the initial zeros never count.
        const float frequency = freqForCent(note->originalPitchCenter() + note->pitchDetectCorrection());
        highest = i == 0 ? frequency : std::max(highest, frequency);
        lowest = i == 0 ? frequency : std::min(lowest, frequency);
    }
    // Must come before the wave redetects, which works with these same parameters.
    widenPitchLimitsForFrequencies(parameters, lowest, highest);

    KTList* all = melody->melodyNotes();
    std::vector<int> indexes;
    // Notes are turned into positions in the melody, and those not found there are left out.
    // Sorting and removing duplicates is needed by getRedetectionRuns, which expects rising
    // positions.
    for (int i = 0; i < given->getCount(); ++i)
        if (const int index = all->getIndexOfObjectIdenticalTo(given->getObjectAtIndex(i)); index >= 0)
            indexes.push_back(index);
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());

    // Neighbours of a note whose detection was corrected by more than a
    // fourth take part: the correction may have come from them.
    auto growsInto = [](QVMelodyNote* note, QVMelodyNote* neighbour, bool incision) {
        // 500 cents make a fourth; a correction of exactly 500 does not yet count. Silences and
        // noises take no part, and an incision between the two notes keeps them apart.
        return neighbour && !neighbour->isSilenceOrNoise() && !note->isSilenceOrNoise() && std::fabs(note->pitchDetectCorrection()) > 500
            && !incision;
    };
    // Each run is widened by at most one neighbour on either side and then detected as a whole.
    // Runs lie at least three positions apart, so with adjacent neighbours two of them cannot
    // meet: positions 4 and 7 grow to 4 to 5 and 6 to 7.
    for (const auto& [runFirst, runLast] : getRedetectionRuns(indexes)) {
        int first = runFirst, last = runLast;
        QVMelodyNote* firstNote = static_cast<QVMelodyNote*>(all->getObjectAtIndex(first));
        QVMelodyNote* previous = firstNote->previousNoteInSegment();
        // A neighbour already in `changed` was dealt with before and is not taken in again. The
        // index test allows the run to grow to the left only.
        if (growsInto(firstNote, previous, firstNote->isIncisionAtStart()) && !changed->containsObjectIdenticalTo(previous))
            if (const int index = all->getIndexOfObjectIdenticalTo(previous); index >= 0 && index < first)
                first = index;
        QVMelodyNote* lastNote = static_cast<QVMelodyNote*>(all->getObjectAtIndex(last));
        QVMelodyNote* next = lastNote->nextNoteInSegment();
        if (growsInto(lastNote, next, lastNote->isIncisionAtEnd()))
            if (const int index = all->getIndexOfObjectIdenticalTo(next); index > last)
                last = index;
        KTRef<KTList> group = KTRef<KTList>::retain(KTList::createWithObjects(nullptr));
        // Takes every note from first to last, including one lying between two requested notes, so
        // that the group has no gap.
        for (int k = first; k <= last; ++k) {
            KTObject* note = all->getObjectAtIndex(k);
            group->addObject(note);
            if (!changed->containsObjectIdenticalTo(note))
                changed->addObject(note);
        }
        wave->redetectPitchForNotes(group.get(), parameters->getPitchDetectionSensitivity(), _usesCombFilterOnRedetection,
            _usesSuboctaveOnRedetection, force);
        // The corrections are cleared after the detection, not before. The properties follow in a
        // second pass, when no note of the group carries its old correction any more.
        for (int k = group->getCount() - 1; k >= 0; --k)
            noteIn(group.get(), k)->resetPitchDetectCorrection();
        for (int k = group->getCount() - 1; k >= 0; --k)
            noteIn(group.get(), k)->findNoteProperties();
    }
    // One update for all the runs together, including the notes that were only reset.
    melody->invalidateAndUpdateParameterTables(changed.get(), 1, 3);
    setNeedsDisplay();
    return 3;
}

// Joins positions that are one or two apart into runs, each given by its first and last position.
// The input must be rising; an empty input gives no runs. For 2, 4, 5, 9 the result is 2 to 5 and
// 9 to 9.
std::vector<std::pair<int, int>> QVEditorView::getRedetectionRuns(const std::vector<int>& indexes)
{
    std::vector<std::pair<int, int>> runs;
    for (size_t i = 0; i < indexes.size();) {
        size_t j = i;
        // A distance of two leaves one note in between, which then belongs to the run; a distance
        // of three starts a new run.
        while (j + 1 < indexes.size() && indexes[j + 1] < indexes[j] + 3)
            ++j;
        runs.push_back({indexes[i], indexes[j]});
        i = j + 1;
    }
    return runs;
}

void QVEditorView::widenPitchLimitsForFrequencies(QVDetectSoundfileParameters* parameters, float lowest, float highest)
{
    if (!parameters)
        return;
    // A limit is moved only if a note lies beyond it, and then 5 percent further: with a limit of
    // 400 and a note at 440 it becomes 462. The range is never narrowed here.
    if (highest > parameters->getHighPitchLimit())
        parameters->setHighPitchLimit(highest * 1.05f);
    // The same downwards: a limit of 120 and a note at 100 give 95.
    if (lowest < parameters->getLowPitchLimit())
        parameters->setLowPitchLimit(lowest * 0.95f);
}

// Reads the value from the recording of the melody's base segment. 0 also stands for no melody or
// no recording, so a caller cannot tell that from a stored 0.
float QVEditorView::getPitchDetectionSensitivity()
{
    QVDetectSoundfileParameters* parameters = detectionParametersOf(getCurrentMelody());
    return parameters ? parameters->getPitchDetectionSensitivity() : 0;
}

float QVEditorView::getSeparationSensitivity()
{
    QVDetectSoundfileParameters* parameters = detectionParametersOf(getCurrentMelody());
    return parameters ? parameters->getSeparationPeakLimit() : 0;
}

float QVEditorView::getSilenceNoteLimit()
{
    QVDetectSoundfileParameters* parameters = detectionParametersOf(getCurrentMelody());
    return parameters ? parameters->getSilenceNoteLimit() : 0;
}

// As with the values above, 0 is given both for a missing recording and for a mode that is itself
// 0.
int QVEditorView::getNoteSeparationMode()
{
    QVDetectSoundfileParameters* parameters = detectionParametersOf(getCurrentMelody());
    return parameters ? parameters->getNoteSeparationMode() : 0;
}
