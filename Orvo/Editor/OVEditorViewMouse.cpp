// The gestures of the instrument's note editor: a click selects, a drag
// decides by its first movement whether it moves the selected notes in pitch
// or stretches them in time, and every drag is one undo step.
#include "Orvo/Editor/OVEditorView.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/UserInterface/Representations/TZRepresentationTypes.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Controls/KTControl.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "Orvo/Editor/OVEditorNoteRep.h"
#include "Orvo/Programs/OVKeyMapping.h"

#include <algorithm>
#include <cmath>

namespace {

// The outline shown during a quantized stretch is kept at least this wide, so it stays visible
// when the pointer crosses the note's other end.
constexpr float kFeedbackMinimumWidth = 5;

// Both the hit test and the rubber band pass this list, so a gesture finds and selects the same
// type of representation.
KTList* gestureNoteTypes() { return KTList::createWithObjects(TZRepresentationTypes::si()->representationTypeFor(OVEditorNoteRepType), nullptr); }

// The corners may come in any order: (30, 10) and (10, 40) give x 10, y 10, width 20, height 30,
// so a band can be drawn towards the upper left as well.
_KTRect rectSpanning(_KTPoint a, _KTPoint b)
{
    return KTMakeRect(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(a.x - b.x), std::fabs(a.y - b.y));
}

} // namespace

// Null both when nothing was hit and when the hit representation is of another class, so callers
// check the result before using it.
OVEditorNoteRep* OVEditorView::getHitNoteRep() { return dynamic_cast<OVEditorNoteRep*>(_hitRepresentation); }

// The tool mode keeps its value from the previous drag, so it counts here only once this gesture
// has decided its direction.
bool OVEditorView::isDraggingPitchInSteps() const
{
    return _handlingMouseEvent && _dragDirectionDecided && _toolMode == QVEditPitchTool && _gesturePitchSnapMode != 0;
}

void OVEditorView::nameAndFreeze(const char* name)
{
    setActionNameAndFreezeInvocations(KTLocale::getUserLocalizedCString(name, "EditorWindow"), true);
}

// Resets the gesture's state, picks the snapping, finds the hit note, adjusts the selection and
// prepares the stretch. The drag methods rely on the hit, the snap mode and the quantize step
// chosen here until the next mouse-down.
void OVEditorView::mouseDown(_KTPoint point, int flags, int clickCount)
{
    _handlingMouseEvent = true;
    makeFirstResponder();
    _mouseDownPoint = point;
    _mouseDownRegistered = false;
    _pixelsSaved = false;
    _mouseDraggingActive = false;
    _currentDragOffset = 0;
    _dragDirectionDecided = false;
    _pitchChanged = false;
    _quantizeStepSeconds = 0;
    disableFollowing();

    // With Option held, zero in both modes means free movement: dragPitch passes the raw cents on
    // and dragStretch the raw seconds.
    if (flags & KTOptionKeyFlag) {
        _gesturePitchSnapMode = 0;
        _gestureQuantizeQuanta = 0;
    } else {
        // Without a snap pop-up the mode is 4, the same as for any pop-up value other than 0.
        _gesturePitchSnapMode = _snapModePopUp && _snapModePopUp->getIntValue() == 0 ? 3 : 4;
        _gestureQuantizeQuanta = getCurrentQuantizeQuanta();
    }

    _hitRepresentation = nullptr;
    KTList* types = gestureNoteTypes();
    KTList* roots = getObjectRepresentations();
    // Runs from the last root to the first and stops at the first hit. A missing list starts at
    // -1, so the loop body does not run.
    for (int i = roots ? roots->getCount() - 1 : -1; i >= 0 && !_hitRepresentation; --i)
        _hitRepresentation = static_cast<TZDisplayRep*>(roots->getObjectAtIndex(i))->getRepresentationOfTypesAtPoint(types, point);

    TZDisplayRep* melodyRep = _currentMelodyRep;
    if (_hitRepresentation && melodyRep) {
        // Shift toggles the hit note. Deselecting it also clears the hit, so a drag that follows
        // draws a rubber band instead of moving the remaining notes.
        if (flags & KTShiftKeyFlag) {
            if (_hitRepresentation->isSelected()) {
                melodyRep->deselectSubRepresentation(_hitRepresentation);
                _hitRepresentation = nullptr;
            } else {
                melodyRep->selectSubRepresentation(_hitRepresentation);
            }
        } else if (!_hitRepresentation->isSelected()) {
            // Reached for an unselected note only. Pressing on a note that is already selected
            // leaves the selection alone, so that a drag can edit all of it.
            melodyRep->deselectAllSubRepresentations();
            melodyRep->selectSubRepresentation(_hitRepresentation);
        }
        OVEditorNoteRep* hit = getHitNoteRep();
        QVMelodyNote* note = hit ? hit->getNote() : nullptr;
        QVArrangement* arrangement = getArrangement();
        QVTimeTrack* timeTrack = arrangement ? arrangement->getTimeTrack() : nullptr;
        if (note && timeTrack && _gestureQuantizeQuanta != 0) {
            // A quantize value of -1 stands for a whole bar, measured at the hit note's time.
            // Other values are measured from the note's score position, so the step in seconds
            // follows the time track there and then holds for the whole drag.
            if (_gestureQuantizeQuanta == -1) {
                _quantizeStepSeconds = timeTrack->getBarDurationAtTime(note->timeAnchorInMelody());
            } else {
                const int p = note->getCurrentScoreNotePositionQuanta();
                _quantizeStepSeconds = timeTrack->getTimeForQuanta(p + _gestureQuantizeQuanta) - timeTrack->getTimeForQuanta(p);
            }
        }
        // The half of the note that was pressed decides which end a stretch moves: the left half
        // its start, the right half its end.
        if (hit)
            _stretchFromStart = hit->getRelativeHitPosition().x < 0.5f;
    } else if (melodyRep) {
        _hitRepresentation = nullptr;
        if (clickCount == 2)
            _selectAll();
        else
            melodyRep->deselectAllSubRepresentations();
    }

    setSelectionRect(KTZeroRect);
    // Set after the hit and the selection are settled, because mouseMoved edits nothing until it
    // is true.
    _mouseDownRegistered = true;
    _accumulatedTimeOffset = 0;
    updateInvalidDisplayRectsFromInvalidReps();
}

void OVEditorView::mouseMoved(_KTPoint point, _KTPoint previousPoint, int)
{
    if (!getArrangement())
        return;
    _mouseDraggingActive = true;
    if (!_mouseDownRegistered || !_currentMelodyRep)
        return;
    const float dx = point.x - _mouseDownPoint.x;
    const float dy = point.y - _mouseDownPoint.y;
    // Without a hit the drag is a rubber band, and no direction is decided for it.
    if (!_hitRepresentation) {
        dragRubberBand(point);
        updateInvalidDisplayRectsFromInvalidReps();
        return;
    }
    // The larger movement wins once it exceeds one point: dx 3 and dy -1 stretch, dx 1 and dy -4
    // change pitch. A tie such as 2 and 2 returns and waits for the next movement. Once decided,
    // the direction holds until the next mouse-down.
    if (!_dragDirectionDecided) {
        if (std::fabs(dx) > 1 && std::fabs(dx) > std::fabs(dy))
            _toolMode = QVEditTimeStretchTool;
        else if (std::fabs(dy) > 1 && std::fabs(dy) > std::fabs(dx))
            _toolMode = QVEditPitchTool;
        else
            return;
        _dragDirectionDecided = true;
        // Counts the movement made while the direction was still open, so the first edit starts
        // from where the mouse went down.
        previousPoint = _mouseDownPoint;
    }
    if (_toolMode == QVEditPitchTool)
        dragPitch(point, previousPoint);
    else if (_toolMode == QVEditTimeStretchTool)
        dragStretch(point, previousPoint);
    updateInvalidDisplayRectsFromInvalidReps();
}

void OVEditorView::dragRubberBand(_KTPoint point)
{
    _pixelsSaved = true;
    // Spans from the mouse-down point, not from the previous one, so the band shrinks again when
    // the pointer moves back.
    const _KTRect band = rectSpanning(_mouseDownPoint, point);
    _currentMelodyRep->selectSubRepresentationsInRect(band, gestureNoteTypes());
    setSelectionRect(band);
}

void OVEditorView::dragPitch(_KTPoint point, _KTPoint previousPoint)
{
    const float ddy = point.y - previousPoint.y;
    if (std::fabs(ddy) < 0.5f)
        return;
    QVMelody* melody = getMelody();
    OVEditorNoteRep* hit = getHitNoteRep();
    KTList* notes = getSelectedNotes();
    if (!melody || !hit || notes->getCount() == 0)
        return;
    // Upward movement, towards smaller y, raises the pitch: from y 200 to 190 at 0.1 pixels per
    // cent gives +100 cents.
    const float cents = (previousPoint.y - point.y) / _pixPerCent;
    // Free movement edits all selected notes at once and shows no outline. It leaves _pitchChanged
    // alone, so mouse-up resets no pitch correction for it.
    if (_gesturePitchSnapMode == 0) {
        melody->addPitchOffsetToNotes(notes, cents, 0, false, nullptr, 0);
        nameAndFreeze("Changing Note Pitch");
        _currentDragOffset += cents;
        updatePlayTables();
        return;
    }
    _currentDragOffset += cents;
    KTList* hitNotes = KTList::createWithObjects(hit->getNote(), nullptr);
    KTList* others = KTList::createWithList(notes);
    // The hit note has its own call below, so it must leave this list or it would be moved twice.
    others->removeObject(hit->getNote());
    bool changed = melody->addPitchOffsetToNotes(hitNotes, cents, _gesturePitchSnapMode, false, getToneScale(), 0);
    // The call stands to the left of the ||, so the other notes are moved even when the hit note
    // has already reported a change.
    if (others->getCount() > 0)
        changed = melody->addPitchOffsetToNotes(others, cents, _gesturePitchSnapMode, true, getToneScale(), 0) || changed;
    _KTRect moving = hit->getAppearanceRect();
    moving.y += point.y - _mouseDownPoint.y;
    if (changed)
        updatePlayTables();
    // Every snapped step leaves a correction towards its step, even one that
    // stays on the step it had: mouse-up folds it into the offset, or the
    // next drag would start from where this one's pointer ended.
    _pitchChanged = true;
    showFeedback(moving, false);
    nameAndFreeze("Changing Note Pitch");
}

void OVEditorView::dragStretch(_KTPoint point, _KTPoint previousPoint)
{
    const float ddx = point.x - previousPoint.x;
    if (std::fabs(ddx) < 0.5f)
        return;
    QVMelody* melody = getMelody();
    OVEditorNoteRep* hit = getHitNoteRep();
    KTList* notes = getSelectedNotes();
    if (!melody || !hit || notes->getCount() == 0)
        return;
    // At 100 pixels per second, a movement of 5 pixels is 0.05 seconds.
    const double seconds = ddx / _pixPerSecond;
    if (_gestureQuantizeQuanta == 0) {
        if (melody->stretchNotesBy(notes, _stretchFromStart, seconds, 0))
            updatePlayTables();
        nameAndFreeze("Stretching Note Time");
        return;
    }
    _accumulatedTimeOffset += seconds;
    const _KTRect tube = hit->getAppearanceRect();
    _KTRect moving = tube;
    const float totalDx = point.x - _mouseDownPoint.x;
    if (_stretchFromStart) {
        // The right edge stays fixed. A tube at x 100 with width 40, dragged 50 to the right, has
        // its end at 140, so the outline stops at x 135 with width 5.
        const float end = tube.x + tube.width;
        moving.x = std::min(tube.x + totalDx, end - kFeedbackMinimumWidth);
        moving.width = end - moving.x;
    } else if (point.x < tube.x + kFeedbackMinimumWidth) {
        // The pointer has come within the minimum width of the tube's start or passed it, so the
        // narrow outline follows the pointer, ending at its x.
        moving.x = point.x - kFeedbackMinimumWidth;
        moving.width = kFeedbackMinimumWidth;
    } else {
        moving.width = std::max(kFeedbackMinimumWidth, tube.width + totalDx);
    }
    bool changed = false;
    // Movement adds up until it exceeds one step, then a single step is applied in its direction:
    // with a step of 0.25 s, -0.3 s stretches by -0.25 s. If the melody refuses, the sum is kept
    // and the next movement tries again. A step of 0 shows the outline without editing.
    if (_quantizeStepSeconds > 0 && std::fabs(_accumulatedTimeOffset) > _quantizeStepSeconds) {
        const double step = _accumulatedTimeOffset < 0 ? -_quantizeStepSeconds : _quantizeStepSeconds;
        changed = melody->stretchNotesBy(notes, _stretchFromStart, step, 0);
        nameAndFreeze("Stretching Note Time");
        if (changed) {
            _accumulatedTimeOffset = 0;
            updatePlayTables();
        }
    }
    showFeedback(moving, true);
}

void OVEditorView::showFeedback(_KTRect moving, bool stretch)
{
    OVEditorNoteRep* hit = getHitNoteRep();
    if (!hit)
        return;
    // Read before the new rectangle is set, so that the area covers both the old and the new
    // outline. A width of 0 means that this drag has shown none yet.
    const _KTRect previous = hit->getMovingRect();
    hit->setMovingRect(moving);
    _KTRect area = previous.width > 0 ? KTUnionRect(previous, moving) : moving;
    if (stretch)
        area = KTMakeRect(area.x - 1, area.y, area.width + 2, area.height);
    if (!getRootView())
        return;
    // The saved pixels go back first, then what the movement changed is drawn
    // at once and the pixels are saved again. Drawn only when a step was
    // taken, the rest was left to the end of the event, after this save: the
    // next movement then put older pixels back over the newer drawing, and
    // pieces of a note's glow and curve stood beside it until the mouse came
    // up (a snapped movement still changes the note's pitch correction).
    lockFocus();
    if (_pixelsSaved)
        restoreRect();
    unlockFocus();
    updateInvalidDisplayRectsFromInvalidReps();
    displayIfNeeded();
    lockFocus();
    _savedRect = area;
    // Must come before the outline is drawn: the saved pixels then hold the view without it, and
    // restoring them erases it.
    saveRect(area);
    _pixelsSaved = true;
    if (stretch)
        hit->drawScaledOutlineImageAtPoint(KTMakePoint(moving.x, moving.y));
    else
        hit->drawOutlineImageAtPoint(KTMakePoint(moving.x, moving.y));
    unlockFocus();
}

void OVEditorView::mouseUp(_KTPoint, int)
{
    setSelectionRect(KTZeroRect);
    if (_pixelsSaved) {
        // Takes the last outline off the view. Without a root view there is nothing to restore,
        // but the flag is cleared all the same.
        if (getRootView()) {
            lockFocus();
            restoreRect();
            unlockFocus();
        }
        _pixelsSaved = false;
    }
    // An empty moving rectangle tells showFeedback in the next drag that there is no earlier
    // outline to cover.
    if (OVEditorNoteRep* hit = getHitNoteRep())
        hit->setMovingRect(KTZeroRect);
    QVMelody* melody = getMelody();
    if (_currentMelodyRep && _pitchChanged && melody) {
        freezeInvocations(true);
        melody->resetNotesPitchCorrection();
        _pitchChanged = false;
    }
    _mouseDraggingActive = false;
    _currentDragOffset = 0;
    updateInvalidDisplayRectsFromInvalidReps();
    setNeedsDisplay();
    // Cleared last, so isHandlingMouseEvent still answers true during the clean-up above.
    _handlingMouseEvent = false;
}
