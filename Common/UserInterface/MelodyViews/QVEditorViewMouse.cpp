// The note editor's mouse down and mouse up: which tool acts, what the click
// selects, the drag state the tool needs, the one-shot edits of a double click
// and what a gesture leaves for its release (the rubber-band selection, the
// octave flick of the correct-pitch tool, a pending formant alert, the cursor
// and the closing of the undo step).
#include "Common/UserInterface/MelodyViews/QVEditorView.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "Common/UserInterface/Documents/QVArrangementDocument.h"
#include "Common/UserInterface/Representations/QVEditorNoteRep.h"
#include "Common/UserInterface/Representations/QVEditorNoteTimeHandleRep.h"
#include "Common/UserInterface/Representations/TZDisplayRep.h"
#include "Common/UserInterface/Representations/TZRepresentationTypes.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Events/KTTimer.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Views/KTRulerView.h"

#include <cmath>

namespace {

// Shift extends or toggles the selection only while Option is up. With both keys down the click
// selects like a plain one, and mouseDown reads the pair as a sign to keep pitch snapping when
// copying to the neighbour track is enabled.
bool shiftWithoutOption(int flags) { return (flags & KTShiftKeyFlag) && !(flags & KTOptionKeyFlag); }

// Gives -1 both for a null representation and for one that carries no type, so callers can compare
// the result with a type constant without a null check.
int typeOf(TZDisplayRep* rep)
{
    KTNumber* type = rep ? rep->getRepresentationType() : nullptr;
    return type ? type->getIntValue() : -1;
}

// The cast gives null for a missing representation and also for one that displays something other
// than a note, so a single test of the result covers both cases.
QVMelodyNote* noteOf(TZDisplayRep* rep) { return rep ? dynamic_cast<QVMelodyNote*>(rep->getDisplayedItem()) : nullptr; }

QVMelody* melodyOf(TZDisplayRep* rep) { return rep ? dynamic_cast<QVMelody*>(rep->getDisplayedItem()) : nullptr; }

} // namespace

//==============================================================================
// Helpers the mouse and the inspector actions share

void QVEditorView::openEditIfNeeded(QVMelody* melody)
{
    // A drag that has already opened its edit must not open a second one. The flag is only read
    // here; resetDragState clears it at the start of a gesture.
    if (!_isDragEditing)
        editingStarted(melody, true, false);
}

void QVEditorView::nameStep(const char* name, bool freeze)
{
    // The English text doubles as the lookup key in the EditorWindow table, so changing a caller's
    // string also changes which translation is found.
    setActionNameAndFreezeInvocations(KTLocale::getUserLocalizedCString(name, "EditorWindow"), freeze);
}

void QVEditorView::showEditorAlert(const char* title, const char* message)
{
    // Without an application object the alert is dropped silently, so callers must finish their
    // own recovery and not count on the panel appearing.
    if (KTApplication* application = KTApplication::getApplication())
        application->runAlertPanel(KTLocale::getUserLocalizedCString(title, "EditorWindow"),
            KTLocale::getUserLocalizedCString(message, "EditorWindow"), KTLocale::getUserLocalizedCString("OK", "EditorWindow"), nullptr,
            nullptr);
}

void QVEditorView::showTimeChangeAlert() { showEditorAlert("Time Change", "This Time Change could not be Performed!"); }

void QVEditorView::restoreFeedbackPixels()
{
    // Drawing needs the focus lock, so the early return spares a lock when no band is on screen.
    // The flag is cleared last, which makes a second call do nothing.
    if (!_selectionRectOnScreen)
        return;
    lockFocus();
    clearSelectionRectIfNeeded();
    restoreRect();
    unlockFocus();
    _selectionRectOnScreen = false;
}

//==============================================================================
// Mouse down

void QVEditorView::resetDragState()
{
    // These two slots hold recent vertical movement, which mouseUp adds up to recognise a flick. A
    // value left from an earlier gesture could turn a still click into an octave change.
    _lastVerticalDeltas[0] = _lastVerticalDeltas[1] = 0;
    _lastVerticalDeltaIndex = 0;
    _mouseDownHandled = false;
    _isDragEditing = false;
    _forwardHandleHit = _backHandleHit = false;
    _selectionRectOnScreen = false;
    _beatStartHit = false;
    _hitTimeDefinition = nullptr;
    _rubberBandActive = false;
    _mouseDraggingActive = false;
    _currentDragOffset = 0;
    _copiedPitchOffset = 0;
    _navigationDrag = false;
    _notesCopiedToNeighbourTrack = false;
    _formantAlertPending = false;
    // Unlike the other flags reset here, this one starts out true: a gesture may draw a rubber
    // band until something forbids it.
    _rubberBandAllowed = true;
    // mouseUp releases the two stretch members itself, so here they are normally null already. The
    // base selection is not released there and lives until this reset.
    KTReleaseAndClear(_stretchNotes);
    KTReleaseAndClear(_stretchCenterNote);
    KTReleaseAndClear(_rubberBandBaseSelection);
    _appliedSelectionRect = KTZeroRect;
    // The timer is invalidated before it is released, so it cannot fire into the new gesture with
    // the old gesture's rectangle.
    if (_selectionCheckTimer) {
        _selectionCheckTimer->invalidate();
        KTReleaseAndClear(_selectionCheckTimer);
    }
    _playsNotesOnPitchChange = false;
    _scrubbing = false;
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    KTAudioTimeManager* timeManager = KTAudioTimeManager::getTimeManager();
    // Notes sound on pitch changes only when the preference is set and the transport is stopped. A
    // missing time manager counts as stopped.
    if (preferences && preferences->getBoolValueForKey(KTSTR("QVShouldPlayNotesOnPitchChanges")))
        _playsNotesOnPitchChange = !(timeManager && timeManager->isPlaying());
}

void QVEditorView::mouseDown(_KTPoint point, int flags, int clickCount)
{
    // This has to come first, because the lines below and the two mouse-down handlers write into
    // the same members it clears.
    resetDragState();
    makeFirstResponder();
    _wantsPitchCurve = wantsToShowPitchCurve();
    _pitchCenterMode = _toolMode == QVCorrectPitchCenterTool;
    _mouseDownPoint = point;

    // Navigation is settled before the hit test, so scrolling or zooming leaves the selection, the
    // quantize settings and the melody's displays untouched. The zoom key is tested within
    // navigation mode and only picks the cursor here.
    if (navigationModeKeyPressed(flags)) {
        setCursor(_cursorForToolMode(zoomModeKeyPressed(flags) ? QVZoomTool : QVScrollTool));
        if (KTRootView* root = getRootView())
            root->setCurrentCursor(getCursor());
        _navigationDrag = true;
        _mouseDownHandled = true;
        return;
    }

    _dragToolMode = _toolMode;
    TZDisplayRep* hit = nullptr;
    TZDisplayRep* holder = nullptr;
    KTList* roots = getObjectRepresentations();
    // The search runs from the last root to the first and stops at the first hit, so a later root
    // wins where two overlap. With no root list the index starts at -1 and the loop is skipped.
    for (int i = roots ? roots->getCount() - 1 : -1; i >= 0 && !hit; --i) {
        auto* root = static_cast<TZDisplayRep*>(roots->getObjectAtIndex(i));
        hit = root->getRepresentationOfTypesAtPoint(_hitSubrepTypes, point);
        if (hit)
            holder = root;
    }

    // Option switches time quantizing off for the whole gesture by setting a step of 0. Otherwise
    // the step comes from the dynamic setting, which also looks at the modifier keys, or from the
    // current fixed one.
    const bool option = (flags & KTOptionKeyFlag) != 0;
    if (option)
        _dragQuantizeQuanta = 0;
    else
        _dragQuantizeQuanta = wantsDynamicQuantizeQuanta() ? getDynamicQuantizeQuanta(flags) : getCurrentQuantizeQuanta();
    // Option also turns pitch snapping off, with one exception: Shift and Option together keep the
    // snap mode while copying to the neighbour track is enabled. So Option alone gives 0, and
    // Shift with Option gives either _noteSnapMode or 0.
    _dragPitchSnapMode = _noteSnapMode;
    if (option && !((flags & KTShiftKeyFlag) && isCopyNotesToNeighbourTrackEnabled()))
        _dragPitchSnapMode = 0;

    // Here the acting tool is resolved before any selection happens, and the hit may be null.
    // While notes adapt to the tempo, the define tool is replaced by the edit tool, which steers
    // the later branches for beats and tempo changes.
    if (_tempoEditingByMovingBackgroundEnabled) {
        _dragToolMode = getActualUsedToolMode(_toolMode, hit, point, flags);
        if (_dragToolMode == QVDefineScoreTimeTool && isNoteAdaptionToTempoActive())
            _dragToolMode = QVEditScoreTimeTool;
    }

    _changedBarDefinitions->removeAllObjects();
    // Converts a view x to seconds from the content anchor. With the anchor at 100 and 50 pixels
    // per second, a click at x 350 gives 5 seconds.
    const double time = (point.x - getContentAnchor().x) / _pixPerSecond;
    disableFollowing();

    // The double click leaves before _hitRepresentation is cleared below, because it works on the
    // representation the first click stored. It also leaves _mouseDownHandled false, as
    // resetDragState set it.
    if (clickCount > 1) {
        doubleClick(time, point, flags);
        return;
    }
    notifyTimePosition(float(time));
    // Clearing this before the dispatch matters for the next click: after a click on empty space
    // it stays null, and that null sends a following double click to doubleClickOnEmptySpace.
    _hitRepresentation = nullptr;
    if (hit)
        mouseDownOnRepresentation(holder, hit, point, flags);
    else
        mouseDownOnEmptySpace(time, point, flags);
    _feedbackRect = KTZeroRect;
    _assignReferenceY = point.y;
    _mouseDownHandled = true;
    _quantizeStepAccumulator = 0;
}

void QVEditorView::mouseDownOnRepresentation(TZDisplayRep* holder, TZDisplayRep* hit, _KTPoint point, int flags)
{
    const bool melodyChanged = setSelectedRepresentation(holder);
    _hitRepresentation = hit;
    // Shift toggles the item. When the click deselects it, _hitRepresentation becomes null too, so
    // the group selection, the display handling and the stretch setup below are all skipped for an
    // item that is no longer selected.
    if (shiftWithoutOption(flags)) {
        if (hit->isSelected()) {
            holder->deselectSubRepresentation(hit);
            _hitRepresentation = nullptr;
        } else {
            holder->selectSubRepresentation(hit);
        }
    } else if (!hit->isSelected()) {
        // A selected note keeps the whole selection, so that it can be dragged.
        holder->deselectAllSubRepresentations();
        holder->selectSubRepresentation(hit);
    }

    // This runs after the selection has changed and passes _hitRepresentation, not hit, so a note
    // just deselected with Shift counts as no hit when the tool and its cursor are chosen.
    if (shouldChangeToolModeDependingOnRepresentationHitPosition()) {
        _dragToolMode = getActualUsedToolMode(_toolMode, _hitRepresentation, point, flags);
        setCursor(_cursorForToolMode(_dragToolMode));
    }

    QVMelody* melody = melodyOf(holder);
    if (shouldSelectNoteGroups() && _hitRepresentation && melody && _dragToolMode != QVNoteSeparationTool
        && _dragToolMode != QVSegmentSeparationTool) {
        KTList* selected = getSelectedNotes();
        KTList* grouped = melody->getAllNotesIncludedInGroupsWithNotes(selected);
        // The selection is rebuilt only when the groups add notes. With 2 notes selected and 5 in
        // their groups, all 5 get selected; with 2 and 2 nothing is touched. The two separation
        // tools keep the plain selection.
        if (grouped && selected && grouped->getCount() > selected->getCount() && _currentMelodyRep) {
            _currentMelodyRep->deselectAllSubRepresentations();
            _currentMelodyRep->selectRepsOfTypesForItems(_hitSubrepTypes, grouped);
        }
    }

    if (_hitRepresentation && melody) {
        // Other views of the melody stay quiet until the gesture ends.
        KTList* views = KTList::createWithObjects(this, nullptr);
        if (KTView* score = getScoreNoteView())
            views->addObject(score);
        // mouseUp undoes this with reenableDisplays. A new early return there must not skip that
        // call, or the other views would stay disabled.
        melody->disableDisplaysExceptForViews(views);

        QVMelodyNote* note = noteOf(_hitRepresentation);
        if ((_dragToolMode == QVEditTimeTool || _dragToolMode == QVEditTimeStretchTool) && note) {
            if (_dragToolMode == QVEditTimeStretchTool) {
                // The hit position is relative to the representation: 0.3 stretches from the left
                // edge, while 0.5 and above stretch from the right.
                _stretchFromLeft = _hitRepresentation->getRelativeHitPosition().x < 0.5f;
                // The list is retained because it has to outlive this call and serve the whole
                // drag. mouseUp or the next resetDragState releases it.
                _stretchNotes = KTList::createWithList(getSelectedNotes());
                _stretchNotes->retain();
                // The centre is the note that starts at the grabbed boundary inside the selection.
                // With A, B and C selected, the right half of A and the left half of B both give
                // B. The outer edges, left of A and right of C, give none.
                if (_stretchNotes->getCount() > 1) {
                    QVMelodyNote* centre = nullptr;
                    if (_stretchFromLeft) {
                        if (note != _stretchNotes->getObjectAtIndex(0))
                            centre = note;
                    } else {
                        QVMelodyNote* next = note->nextNoteInMelody();
                        // The next note must itself be selected. A silence or noise that ends the
                        // melody does not count, so grabbing the right side of the note before it
                        // is treated as grabbing an outer edge.
                        if (next && _stretchNotes->containsObjectIdenticalTo(next) && !(next->isSilenceOrNoise() && next->isLastNoteInMelody()))
                            centre = next;
                    }
                    KTAssign(_stretchCenterNote, centre);
                }
            }
            QVArrangement* arrangement = getArrangement();
            QVTimeTrack* timeTrack = arrangement ? arrangement->getTimeTrack() : nullptr;
            // A step of 0 means no quantizing and leaves _quantizeStepDuration alone. A step of -1
            // stands for a whole bar, measured at the note's own time.
            if (_dragQuantizeQuanta != 0 && timeTrack) {
                if (_dragQuantizeQuanta == -1) {
                    _quantizeStepDuration = timeTrack->getBarDurationAtTime(note->timeAnchorInMelody());
                } else {
                    // The length in seconds of a step depends on the time map around the note, so
                    // it is taken as a difference of two times. For position 960 and a step of 240
                    // it is the time of 1200 minus the time of 960.
                    const int position = note->getCurrentScoreNotePositionQuanta();
                    _quantizeStepDuration = timeTrack->getTimeForQuanta(position + _dragQuantizeQuanta) - timeTrack->getTimeForQuanta(position);
                }
            }
        }
        if (_dragToolMode == 13) {
            // The forward handle is tested first and wins where both areas contain the point, so
            // at most one flag is set. mouseUp uses either flag to tell the melody that handle
            // editing has finished.
            if (auto* handles = dynamic_cast<QVEditorNoteTimeHandleRep*>(_hitRepresentation)) {
                _forwardHandleHit = handles->forwardHandleLocationHitByPoint(point);
                _backHandleHit = !_forwardHandleHit && handles->backHandleLocationHitByPoint(point);
            } else if (auto* end = dynamic_cast<QVEditorNoteBackHandleRep*>(_hitRepresentation)) {
                _backHandleHit = end->backHandleLocationHitByPoint(point);
            }
        }
    }
    updateInspectors(melodyChanged);
}

void QVEditorView::mouseDownOnEmptySpace(double time, _KTPoint point, int flags)
{
    if (TZDisplayRep* selected = _selectedRepresentation) {
        // Shift keeps the selection and stores its representations as the base for a rubber band
        // that may follow. A plain click on empty space clears the selection instead.
        if (shiftWithoutOption(flags)) {
            if (KTList* reps = selected->getSelectedSubRepresentations()) {
                _rubberBandBaseSelection = KTList::createWithList(reps);
                _rubberBandBaseSelection->retain();
            }
        } else {
            selected->deselectAllSubRepresentations();
        }
    }
    QVArrangement* arrangement = getArrangement();
    QVTimeTrack* timeTrack = arrangement ? arrangement->getTimeTrack() : nullptr;
    if (timeTrack) {
        const double beat = timeTrack->getClosestBeatStartForExternalTime(time);
        // The distance to the nearest beat is measured in pixels, so the target stays equally wide
        // at every zoom. Less than 4 pixels means 0.04 seconds at 100 pixels per second, but 0.01
        // seconds at 400.
        if (std::fabs(float(beat * _pixPerSecond + getContentAnchor().x) - point.x) < 4) {
            _beatStartHit = true;
            // The lookup uses the beat's own time, not the clicked time, so a click slightly
            // before a beat still finds the definition that belongs to that beat.
            _hitTimeDefinition = timeTrack->getBarTimeDefinitionForExternalTime(beat);
            // The score's first beat anchors it: moving it would shift everything.
            if (_dragToolMode == QVEditScoreTimeTool && timeTrack->getQuantaForTime(beat, 384) == 0) {
                _beatStartHit = false;
                _hitTimeDefinition = nullptr;
            } else {
                // The state is saved before a drag can change the time map. mouseUp relies on it
                // when checkForTempoChange fails and undoTimeChanges has to restore the old tempo.
                arrangement->backupTimeState();
            }
            updateInspectors(false);
        }
    }
    updateInspectors(false);
}

//==============================================================================
// Double click: the acting tool's one-shot edit on the note of the first click

void QVEditorView::doubleClick(double time, _KTPoint point, int flags)
{
    TZDisplayRep* hit = _hitRepresentation;
    if (!hit) {
        doubleClickOnEmptySpace(time, point, flags);
        return;
    }
    TZDisplayRep* holder = hit->getRootRepresentation();
    QVMelody* melody = melodyOf(holder);
    if (!holder || !melody)
        return;
    if (shouldChangeToolModeDependingOnRepresentationHitPosition()) {
        _dragToolMode = getActualUsedToolMode(_toolMode, hit, point, flags);
        setCursor(_cursorForToolMode(_dragToolMode));
    }
    const int hitType = typeOf(hit);
    QVMelodyNote* note = noteOf(hit);
    const int assignQuanta = getPreferredAssignQuantaSize();
    QVMelody* master = getCurrentQuantizeMasterMelody();

    switch (_dragToolMode) {
    case QVNoteSeparationTool: {
        KTList* selected = getSelectedNotes();
        const int count = selected->getCount();
        // A segment boundary, or a combine that found nothing to combine,
        // goes on to the segment edits.
        bool toSegments = true;
        // Stays true when a combine fails or when the hit is neither a note nor a note separator.
        // The segment step further down then gets its turn.
        if (hitType == QVEditorNoteSeparatorRepType) {
            editingStarted(melody, true, true);
            if (melody->combineSelectedNoteWithPrevious(assignQuanta)) {
                _hitRepresentation = nullptr;
                nameStep("Combining Notes", true);
                toSegments = false;
            }
        } else if (hitType == QVEditorNoteRepType
            && (count == 1 || (count == 2 && static_cast<QVMelodyNote*>(selected->getObjectAtIndex(1))->isSilenceOrNoise()))) {
            // One selected note is split. Two also count as one when the second is silence or
            // noise, so a note selected together with its trailing pause is split and not
            // combined.
            openEditIfNeeded(melody);
            // The tolerance is ten pixels turned into seconds: 0.1 seconds at 100 pixels per
            // second, and less when zoomed in.
            if (KTList* changed = melody->splitSelectedNoteClosestToTime(time, 10 / _pixPerSecond, assignQuanta)) {
                processNotesAfterSeparationChange(changed);
                nameStep("Splitting Note", true);
            }
            // Cleared even when no split was made, so a double click inside a single note does not
            // fall through to joining segments.
            toSegments = false;
        } else if (hitType == QVEditorNoteRepType && count > 1) {
            openEditIfNeeded(melody);
            if (melody->combineSelectedNotes(assignQuanta)) {
                // The combined notes may get new representations, so the old pointer is dropped
                // and mouseUp cannot treat it as the item being dragged.
                _hitRepresentation = nullptr;
                nameStep("Combining Notes", true);
                toSegments = false;
            }
        }
        if (toSegments && isSegmentSeparationEnabled()) {
            combineSegmentsAfterDoubleClick(melody, hit);
            _hitRepresentation = nullptr;
        }
        break;
    }
    case QVSegmentSeparationTool:
        if (!isSegmentSeparationEnabled())
            break;
        if (hitType == QVEditorNoteSeparatorRepType) {
            editingStarted(melody, true, true);
            if (melody->splitSegmentAtSelectedNote())
                nameStep("Splitting Segment", true);
        } else {
            combineSegmentsAfterDoubleClick(melody, hit);
        }
        _hitRepresentation = nullptr;
        break;
    case QVEditPitchTool:
        // Requires the pitch tool to be the chosen tool, not merely the one resolved from the hit
        // position. Snap modes 1 and 3 map to kind 1, and other nonzero modes map to kind 2.
        if (melody->notesHaveTonalMeaning() && _noteSnapMode != 0 && _toolMode == QVEditPitchTool) {
            openEditIfNeeded(melody);
            const int kind = (_noteSnapMode == 1 || _noteSnapMode == 3) ? 1 : 2;
            melody->snapNotesToAssignedPositions(getSelectedNotes(), kind, getToneScale(), 0);
            nameStep("Changing Note Pitch", true);
        }
        break;
    case QVCorrectDetectedPitchTool: {
        KTList* selected = getSelectedNotes();
        if (selected && selected->getCount() > 0 && redetectPitchForNotes(selected) != 0) {
            nameStep("Redetecting Note Pitch", true);
            if (KTView* score = getScoreNoteView())
                score->setNeedsDisplay();
        }
        break;
    }
    case QVAssignScoreNoteTool: {
        KTList* selected = getSelectedNotes();
        if (!selected || selected->getCount() == 0)
            break;
        // The beats the recording's own time map gives, shown unquantized and back.
        melody->setNotesQuantizeRatioTo(0, true, nullptr);
        melody->findOriginalScoreNotePositions(selected, assignQuanta);
        melody->setNotesQuantizeRatioTo(1.0f, true, nullptr);
        invalidateQuantReps();
        if (KTView* score = getScoreNoteView())
            score->setNeedsDisplay();
        nameStep("Changing Note Assignment", true);
        break;
    }
    case QVPitchAlignTool:
        if (note) {
            openEditIfNeeded(melody);
            // The clicked note decides the new value. A rate within 0.001 of 1 goes to 0 and
            // anything else goes to 1, so a partial rate of 0.4 is first completed to 1.
            melody->setNoteCurveAlignRate(std::fabs(note->noteCurveAlignRate() - 1) >= 0.001f ? 1 : 0);
            nameStep("Changing Pitch Modulation", true);
        }
        break;
    case QVPitchWideAlignTool:
        if (note) {
            openEditIfNeeded(melody);
            // The test is the other way round from the align tool: any rate of at least 0.001 goes
            // to 0, and only a rate near 0 goes to 1. Here a partial 0.4 is removed, not
            // completed.
            melody->setNoteCurveWideAlignRate(std::fabs(note->noteCurveWideAlignRate()) >= 0.001f ? 0 : 1);
            nameStep("Changing Pitch Drift", true);
        }
        break;
    case QVEditTimeTool:
        melody->setNotesQuantizeRatioTo1AndFreeze(master);
        nameStep("Changing Note Quantize", true);
        break;
    case QVEditQuantizeTool:
        melody->offsetSelectedNotesQuantizeRatioByPercentPoints(0, master);
        nameStep("Changing Note Quantize", true);
        break;
    case QVEditFormantTool:
        melody->resetNotesFormant();
        nameStep("Resetting Notes Formants", true);
        break;
    case QVEditAmplitudeTool:
        openEditIfNeeded(melody);
        melody->toggleMuteStateforSelectedNotes();
        nameStep("Muting Note", true);
        break;
    case QVEditPitchTransitionTool:
        // The clicked note's state decides the direction of the switch. If the transition itself
        // was clicked and is now turned off, its representation must not remain the hit.
        if (note && note->wantsPitchTransition()) {
            melody->setNotesWantTransition(false);
            if (hitType == QVEditorNotePitchTransRepType)
                _hitRepresentation = nullptr;
        } else {
            melody->setNotesWantTransition(true);
        }
        nameStep("Changing Transition Mode", true);
        break;
    default:
        break;
    }
}

// A segment boundary joins the segments on its sides; the segment tool also
// joins the segments of a multiple selection. True when segments were joined.
bool QVEditorView::combineSegmentsAfterDoubleClick(QVMelody* melody, TZDisplayRep* hit)
{
    const int hitType = typeOf(hit);
    KTList* selected = getSelectedNotes();
    QVMelodyNote* last = selected && selected->getCount() ? static_cast<QVMelodyNote*>(selected->getLastObject()) : nullptr;
    if (hitType == QVEditorSegmEndSepaRepType || hitType == QVEditorSegmStartSepaRepType) {
        const bool atEnd = hitType == QVEditorSegmEndSepaRepType;
        // An end boundary pairs the last selected note with the one after it, a start boundary
        // with the one before it. At the melody's first or last note there may be no neighbour,
        // and then nothing is joined.
        QVMelodyNote* neighbour = last ? (atEnd ? last->nextNoteInMelody() : last->previousNoteInMelody()) : nullptr;
        if (!neighbour)
            return false;
        // The neighbour goes in on its own side to keep the notes in melody order: C becomes C, D
        // at an end boundary and B, C at a start boundary.
        KTList* notes = KTList::createWithList(selected);
        if (atEnd)
            notes->addObject(neighbour);
        else
            notes->insertObjectAtIndex(neighbour, 0);
        // The melody combines whatever is selected, so the widened list has to become the
        // selection before the call below.
        if (_currentMelodyRep) {
            _currentMelodyRep->deselectAllSubRepresentations();
            _currentMelodyRep->selectRepsOfTypesForItems(_hitSubrepTypes, notes);
        }
    } else if (_dragToolMode != QVSegmentSeparationTool || !selected || selected->getCount() < 2) {
        return false;
    }
    openEditIfNeeded(melody);
    const int result = melody->combineSegmentsAtSelectedNotes();
    // The result drives two independent tests: 1 names the step, 2 names it and also shows the
    // alert, anything above 2 shows only the alert, and 0 does neither.
    if (result == 1 || result == 2)
        nameStep("Combining Segments", true);
    if (result >= 2) {
        showEditorAlert("Combine Segments", "Segments don't fit for combining!");
        _abortsMouseTracking = true;
    }
    return result == 1 || result == 2;
}

void QVEditorView::doubleClickOnEmptySpace(double time, _KTPoint point, int flags)
{
    if (_dragToolMode == QVEditPitchAssignmentTool) {
        TZToneScale* scale = getToneScale();
        if (!scale)
            return;
        // Pitch rises as y falls, hence anchor minus point. With the anchor at 600, a click at 360
        // and 0.2 pixels per cent, the result is 1200 cents, which the scale maps to its closest
        // note.
        const int n = scale->closestNoteForCent((getContentAnchor().y - point.y) / _pixPerCent);
        // Only a note the key already uses can become the base. A double click on any other pitch
        // changes nothing.
        if (scale->isKeyUsedNote(n)) {
            scale->setKeyBaseNoteKeepingCurrentKeyUsedNotes(n);
            scale->setDefinitionState(2);
            invalidateVerticalRulerTiles();
            setNeedsDisplay();
            _updateToneScaleDisplay();
        }
        return;
    }
    if (_dragToolMode != QVEditScoreTimeTool && _dragToolMode != QVDefineScoreTimeTool)
        return;
    auto* application = dynamic_cast<QVHarmovaApplication*>(KTApplication::getApplication());
    QVArrangement* arrangement = getArrangement();
    QVTimeTrack* timeTrack = arrangement ? arrangement->getTimeTrack() : nullptr;
    if (!application || !application->handlesMultipleTempoDefinitions() || !timeTrack)
        return;
    // The backup must come before the bar definition changes, since the edit branch below restores
    // it when the melodies cannot follow the new time.
    if (isNoteAdaptionToTempoActive() || _dragToolMode == QVEditScoreTimeTool)
        arrangement->backupTimeState();
    KTList* changed = timeTrack->addOrRemoveBarDefinitionAtTime(time, !(flags & KTOptionKeyFlag));
    if (changed && changed->getCount() > 0) {
        // The define tool keeps the notes and looks up their score positions against the new bars.
        // The edit tool moves the melodies to the changed time instead, and that can fail.
        if (_dragToolMode == QVDefineScoreTimeTool) {
            findAllMelodiesScorePositions(changed);
        } else if (!adaptAllMelodiesToChangedScoreTime(nullptr, true, changed)) {
            arrangement->undoTimeChanges();
            showTimeChangeAlert();
        }
        getDocument_arrangementTimeScaleChanged();
    } else {
        setNeedsDisplay();
        if (KTRulerView* ruler = getHorizontalRulerView())
            ruler->setNeedsDisplay();
    }
    nameStep("Setting Tempo Change", true);
}

//==============================================================================
// Mouse up

void QVEditorView::mouseUp(_KTPoint point, int flags)
{
    // Edits may have replaced the representations since mouse down. Only a hit still inside the
    // current melody's tree is kept, and the tests on _hitRepresentation below depend on that.
    if (_hitRepresentation && !(_currentMelodyRep && _currentMelodyRep->isOrContainsRepresentation(_hitRepresentation)))
        _hitRepresentation = nullptr;
    _beatStartHit = false;
    _hitTimeDefinition = nullptr;
    KTReleaseAndClear(_stretchNotes);
    KTReleaseAndClear(_stretchCenterNote);
    stopScrubbing();

    // A timer still pending means the last rectangle may not have been applied yet. It is checked
    // here one final time, before setSelectionRect wipes it.
    if (_selectionCheckTimer) {
        _selectionCheckTimer->invalidate();
        KTReleaseAndClear(_selectionCheckTimer);
        checkSelectionRect(false);
    }
    setSelectionRect(KTZeroRect);
    restoreFeedbackPixels();

    if (!checkForTempoChange()) {
        if (QVArrangement* arrangement = getArrangement())
            arrangement->undoTimeChanges();
        getDocument_arrangementTimeScaleChanged();
        showTimeChangeAlert();
    }

    QVMelody* melody = getCurrentMelody();
    if (melody) {
        QVMelodyNote* separated = noteOf(_hitRepresentation);
        const float moved = point.x - _mouseDownPoint.x;
        // The separator is moved in the melody only on release, and only for a movement above 0.1
        // pixels, so a plain click edits nothing. Dragging 30 pixels at 100 pixels per second
        // moves the note start by 0.3 seconds.
        if ((_dragToolMode == QVNoteSeparationTool || _dragToolMode == QVSegmentSeparationTool) && std::fabs(moved) > 0.1f && separated
            && typeOf(_hitRepresentation) == QVEditorNoteSeparatorRepType) {
            openEditIfNeeded(melody);
            if (KTList* changed = melody->moveNoteStartBy(separated, moved / _pixPerSecond, getPreferredAssignQuantaSize());
                changed && changed->getCount() > 0) {
                processNotesAfterSeparationChange(changed);
                nameStep("Moving Note Separation", true);
            }
        }
        if ((_dragToolMode == QVEditTimeTool || _dragToolMode == QVEditTimeStretchTool) && !_hitRepresentation && _rubberBandActive
            && getSelectedNotes()->getCount() > 0) {
            // Moving tools select whole time ranges: every note in the band's span.
            KTList* inRange = melody->_getMelodyNotesInSelectionRange(false);
            _currentMelodyRep->deselectAllSubRepresentations();
            if (inRange)
                _currentMelodyRep->selectRepsOfTypesForItems(_hitSubrepTypes, inRange);
        }
        melody->reenableDisplays();
        if (_forwardHandleHit || _backHandleHit)
            melody->changeTimeHandleEditingFinished();
        // The reset waits for the release, and invocations are frozen before it runs. The flag is
        // cleared at once so that the next gesture does not repeat it.
        if (_pitchCorrectionResetPending) {
            freezeInvocations(true);
            melody->resetNotesPitchCorrection();
            _pitchCorrectionResetPending = false;
        }
    }

    double time = (point.x - getContentAnchor().x) / _pixPerSecond;
    // The arrangement position goes to the start of the first selected note, and to the released x
    // only when nothing is selected. Holding the navigation keys at release leaves the position
    // alone.
    if (QVMelodyNote* first = melody ? melody->getFirstSelectedMelodyNote() : nullptr)
        time = first->timeAnchorInMelody();
    if (!navigationModeKeyPressed(flags))
        if (QVArrangement* arrangement = getArrangement())
            arrangement->setArrangementCurrentPos(time);

    // A quick flick up or down after correcting a detected pitch means the
    // detection missed by an octave.
    QVMelodyNote* hitNote = noteOf(_hitRepresentation);
    if (hitNote && melody && _dragToolMode == QVCorrectDetectedPitchTool && std::fabs(hitNote->pitchDetectCorrection()) > 1) {
        // The last two vertical deltas are added, so 7 and 5 give 12 and set a correction of -1200
        // cents, one octave. A sum from -10 to 10 keeps the correction, but the notes are still
        // detected again.
        const float flick = _lastVerticalDeltas[0] + _lastVerticalDeltas[1];
        if (flick > 10)
            melody->setPitchPitchDetectCorrectionForSelectedNotes(-1200);
        else if (flick < -10)
            melody->setPitchPitchDetectCorrectionForSelectedNotes(1200);
        // The corrected pitch guides the detection of the notes again.
        if (KTList* selected = getSelectedNotes(); selected && selected->getCount() > 0)
            redetectPitchForNotes(selected);
    }

    if (_formantAlertPending) {
        showEditorAlert("Edit Formants", "The selected Play Algorithm doesn't support Formant Changes!");
        _formantAlertPending = false;
    }

    _navigationDrag = false;
    TZDisplayRep* under = _currentMelodyRep ? _currentMelodyRep->getRepresentationOfTypesAtPoint(_hitSubrepTypes, point) : nullptr;
    // The cursor is worked out from the chosen tool and whatever lies under the pointer now.
    // _dragToolMode goes back to the chosen tool only here, after its last use above.
    setCursor(_cursorForToolMode(getActualUsedToolMode(_toolMode, under, point, flags)));
    _dragToolMode = _toolMode;

    if (auto* clip = dynamic_cast<KTClipView*>(getEnclosingClipView()))
        clip->setAutoscrollingEnabled(true);
    // Ends the edit after all the changes above, including the octave correction, so that they
    // belong to the same gesture. Further edits in this method must go before it.
    editingFinished();
    _mouseDraggingActive = false;
    _currentDragOffset = 0;
    updateInspectors(false);
    if (KTView* score = getScoreNoteView())
        score->displayIfNeeded();
}
