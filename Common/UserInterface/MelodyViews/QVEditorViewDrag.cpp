// The note editor's drags: each drag event of a gesture turns the pointer's
// movement into a model edit of the selected notes for the acting tool, names
// the gesture's one undo step and draws the outline feedback over saved
// pixels; on empty space it drags the rubber band or a beat, and with the
// navigation keys it scrolls or zooms.
#include "Common/UserInterface/MelodyViews/QVEditorView.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/UserInterface/Application/QVPreferences.h"
#include "Common/UserInterface/Representations/QVEditorNoteQuantRep.h"
#include "Common/UserInterface/Representations/QVEditorNoteRep.h"
#include "Common/UserInterface/Representations/QVEditorNoteSeparatorRep.h"
#include "Common/UserInterface/Representations/QVEditorNoteTimeHandleRep.h"
#include "Common/UserInterface/Representations/TZDisplayRep.h"
#include "Common/UserInterface/Representations/TZRepresentationTypes.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Events/KTTimer.h"
#include "KTUserInterface/Views/KTClipView.h"

#include <algorithm>
#include <cmath>

namespace {

// The rubber band re-selects at most this often.
constexpr double kSelectionCheckInterval = 0.07;
// The stretch outline never gets narrower than this.
constexpr float kMinimumOutlineWidth = 5;
// Pixels below which the value tools ignore an event's movement on their axis.
constexpr float kThreshold = 0.5f;

// Null if nothing was hit or if the representation shows something other than a note, so callers
// must check before using it.
QVMelodyNote* draggedNoteOf(TZDisplayRep* rep) { return rep ? dynamic_cast<QVMelodyNote*>(rep->getDisplayedItem()) : nullptr; }

// A rectangle with no width or no height counts as empty, wherever it lies.
bool isEmptyRect(_KTRect r) { return r.width <= 0 || r.height <= 0; }

// Lets KTZeroRect serve as the start of a growing rectangle: an empty operand is left out, so the
// zero rectangle's origin never gets into the union.
_KTRect joined(_KTRect a, _KTRect b)
{
    if (isEmptyRect(a))
        return b;
    if (isEmptyRect(b))
        return a;
    return KTUnionRect(a, b);
}

// Dragging left or up gives a negative width or height; the origin is moved so that both become
// positive. From (100, 80) with width -30 and height 20 this gives x 70, y 80, width 30, height
// 20.
_KTRect normalized(_KTPoint origin, float width, float height)
{
    _KTRect r = KTMakeRect(origin.x, origin.y, width, height);
    if (r.width < 0) {
        r.x += r.width;
        r.width = -r.width;
    }
    if (r.height < 0) {
        r.y += r.height;
        r.height = -r.height;
    }
    return r;
}

// The gain of a running amplitude offset: up linearly, down reciprocally, so
// that equal moves up and back cancel.
double gainForOffset(double offset) { return offset >= 0 ? 1 + offset : 1 / (1 + std::fabs(offset)); }

void fireSelectionCheck(void* view) { static_cast<QVHrmvView*>(view)->checkSelectionRect(true); }

} // namespace

//==============================================================================
// Outline feedback

void QVEditorView::dragOutline(float dx, float dy, bool scaled)
{
    // Draws the note's outline shifted by dx and dy from its resting place, the moving rectangle,
    // which stays unchanged here. Callers therefore pass the whole distance since the start, not
    // the movement of one event. No outline is drawn if the hit belongs to no note.
    QVEditorNoteRep* noteRep = hitNoteRep();
    if (!noteRep)
        return;
    lockFocus();
    // If an outline is on screen its saved pixels go back first. Otherwise this is the first
    // drawing of the gesture, which fixes the resting place.
    if (_selectionRectOnScreen) {
        restoreRect();
    } else {
        // The scaled outline's caller has set its rectangle already.
        if (!scaled)
            noteRep->setMovingRect(noteRep->getAppearanceRect());
        _feedbackRect = joined(_feedbackRect, noteRep->getAppearanceRect());
        _selectionRectOnScreen = true;
    }
    _KTRect moving = noteRep->getMovingRect();
    moving = KTMakeRect(moving.x + dx, moving.y + dy, moving.width, moving.height);
    // The rectangle only grows, so it covers the old and the new outline alike. The scaled outline
    // gets one pixel more on the left and on the right.
    _feedbackRect = joined(_feedbackRect, scaled ? KTMakeRect(moving.x - 1, moving.y, moving.width + 2, moving.height) : moving);
    // Saving has to come before drawing; the other way round the outline itself would be saved and
    // left behind at the next restore.
    saveRect(_feedbackRect);
    if (scaled)
        noteRep->drawScaledOutlineImageAtPoint(KTMakePoint(moving.x, moving.y));
    else
        noteRep->drawOutlineImageAtPoint(KTMakePoint(moving.x, moving.y));
    unlockFocus();
}

// The hit may be a handle or a separator instead of the note's body. The note is taken from it,
// and the representation of that note's body is then looked up in the current display.
QVEditorNoteRep* QVEditorView::hitNoteRep()
{
    QVMelodyNote* note = draggedNoteOf(_hitRepresentation);
    if (!note || !_currentMelodyRep)
        return nullptr;
    return dynamic_cast<QVEditorNoteRep*>(
        _currentMelodyRep->getSubRepresentationForItem(note, TZRepresentationTypes::si()->representationTypeFor(QVEditorNoteRepType)));
}

void QVEditorView::resetOutlineToNote()
{
    // Puts the resting place back to where the note is drawn now. Needed after a stretch has
    // changed the note, or the outline would go on from the old shape.
    if (QVEditorNoteRep* noteRep = hitNoteRep())
        noteRep->setMovingRect(noteRep->getAppearanceRect());
}

//==============================================================================
// One drag event

void QVEditorView::mouseMoved(_KTPoint point, _KTPoint previousPoint, int flags)
{
    // Handles one event in a fixed order: navigation first, then the time display, then either the
    // edit of what was hit or the drag on empty space.
    const float dy = point.y - previousPoint.y;
    _mouseDraggingActive = true;
    // Keeps the vertical movement of the last two events; the index flips between 0 and 1. It is
    // recorded before the navigation test, so scrolling and zooming events count as well.
    _lastVerticalDeltas[_lastVerticalDeltaIndex] = dy;
    _lastVerticalDeltaIndex ^= 1;

    if (navigationDragged(point, previousPoint, flags))
        return;
    // The first event after the navigation key is released brings back the tool's cursor, and the
    // drag goes on as an edit.
    if (_navigationDrag) {
        setCursor(_cursorForToolMode(_toolMode));
        _navigationDrag = false;
    }
    // The pointer's time is reported even if the mouse down was not handled and nothing will be
    // edited.
    notifyTimePosition(float((point.x - getContentAnchor().x) / _pixPerSecond));
    if (!_mouseDownHandled || !_selectedRepresentation)
        return;
    QVMelody* melody = getCurrentMelody();
    if (_hitRepresentation) {
        if (melody)
            dragRepresentation(melody, point, previousPoint, flags);
    } else {
        dragEmptySpace(point, previousPoint, flags);
    }
    updateInspectors(false);
    // During a rubber band drag the notes are not edited, so the score view is not redrawn then.
    if (KTView* score = getScoreNoteView(); score && !_rubberBandActive)
        score->displayIfNeeded();
}

bool QVEditorView::navigationDragged(_KTPoint point, _KTPoint previousPoint, int flags)
{
    // False tells mouseMoved to carry on with the edit; nothing has been changed in that case.
    if (!navigationModeKeyPressed(flags))
        return false;
    _navigationDrag = true;
    auto* clip = dynamic_cast<KTClipView*>(getEnclosingClipView());
    // The view is scrolled by hand from here on, and automatic scrolling would work against it.
    if (clip)
        clip->setAutoscrollingEnabled(false);
    const float dx = point.x - previousPoint.x, dy = point.y - previousPoint.y;
    const _KTRect visible = getVisibleRect();
    if (zoomModeKeyPressed(flags)) {
        setCursor(_cursorForToolMode(QVZoomTool));
        // Zooming takes the rubber band away and forbids a new one, since its starting point on
        // screen no longer fits the content. dragEmptySpace checks the flag.
        setSelectionRect(KTZeroRect);
        _rubberBandAllowed = false;
        const _KTPoint anchor = getContentAnchor();
        // Remembers the time and pitch under the pointer and the pointer's place in the visible
        // area, all with the old scale, so they must be read before _doZoom.
        const double time = (previousPoint.x - anchor.x) / _pixPerSecond;
        const double cent = (anchor.y - previousPoint.y) / _pixPerCent;
        const float offsetX = previousPoint.x - visible.x, offsetY = previousPoint.y - visible.y;
        // The factor is a power of the distance, so moving back undoes it exactly: 100 pixels
        // right give about 1.65, 100 pixels left its reciprocal. Horizontal and vertical zoom are
        // independent.
        _doZoom(std::pow(1.005f, dx), std::pow(1.005f, dy), 3);
        const _KTPoint zoomed = getContentAnchor();
        const _KTRect now = getVisibleRect();
        // Scrolls so that the remembered point lies under the pointer again. With the anchor at 0
        // and 100 pixels per second, a pointer at 500 with the view starting at 300 means 5
        // seconds and an offset of 200; at 110 pixels per second the view must start at 550 - 200
        // = 350. Pitch is subtracted because y grows downwards.
        scrollRectToVisible(KTMakeRect(float(int(zoomed.x + _pixPerSecond * time - offsetX)), float(int(zoomed.y - _pixPerCent * cent - offsetY)),
            now.width, now.height));
        return true;
    }
    setCursor(_cursorForToolMode(QVScrollTool));
    // The view's origin moves against the pointer, so the content seems to stick to it. It is cut
    // to whole pixels.
    const _KTPoint origin = KTMakePoint(float(int(visible.x - dx)), float(int(visible.y - dy)));
    if (clip)
        clip->scrollToOffset(origin);
    else
        scrollRectToVisible(KTMakeRect(origin.x, origin.y, visible.width, visible.height));
    return true;
}

// Prepares the event's movement in the units the tools need and hands it to the acting tool. Most
// tools work with the movement since the last event; outlines and thresholds use the distance
// since mouse down.
void QVEditorView::dragRepresentation(QVMelody* melody, _KTPoint point, _KTPoint previousPoint, int flags)
{
    QVMelodyNote* note = draggedNoteOf(_hitRepresentation);
    const float dx = point.x - previousPoint.x, dy = point.y - previousPoint.y;
    const float dyT = point.y - _mouseDownPoint.y;
    // Positive upwards, since y grows downwards while pitch rises: 10 pixels up at 0.5 pixels per
    // cent are 20 cents.
    const float cents = (previousPoint.y - point.y) / _pixPerCent;
    const bool vertical = std::fabs(dy) >= kThreshold;
    const bool horizontal = std::fabs(dx) >= kThreshold;
    const int assignQuanta = getPreferredAssignQuantaSize();
    const double time = (point.x - getContentAnchor().x) / _pixPerSecond;

    switch (_dragToolMode) {
    case QVNoteSeparationTool:
    case QVSegmentSeparationTool:
        // Gets both distances: the whole one for the separator line that is only shown, the
        // event's own for segment edges that move at once.
        dragSeparator(melody, note, point.x - _mouseDownPoint.x, dx);
        return;
    case QVEditPitchTool: {
        const bool optionShift = (flags & KTOptionKeyFlag) && (flags & KTShiftKeyFlag);
        // With Option and Shift held, the drag first copies the notes to the neighbouring track.
        // Until the pointer is more than 2 pixels away from mouse down nothing happens, as the
        // direction is not yet clear.
        if (optionShift && isCopyNotesToNeighbourTrackEnabled() && !_notesCopiedToNeighbourTrack) {
            if (std::fabs(dyT) > 2) {
                // Down copies to the track below.
                if (copySelectedNotesToNeighbourTrack(false, dyT >= 0, true, true, false) && _currentMelodyRep)
                    _hitRepresentation = _currentMelodyRep->getRepresentationOfTypesAtPoint(_hitSubrepTypes, _mouseDownPoint);
                // Set whether or not the copy succeeded, so it is tried once per gesture and later
                // events go on to the ordinary pitch drag.
                _notesCopiedToNeighbourTrack = true;
                _copiedPitchOffset = dyT;
            }
            return;
        }
        // The edit is opened at the first real change and not at mouse down, so a click without
        // movement opens none. The other tools do the same after their thresholds.
        openEditIfNeeded(melody);
        // Done once per gesture: while pitch is dragged only the current display keeps following
        // the melody.
        if (!_displaysDisabledForDrag && _currentMelodyRep) {
            melody->disableDisplaysConditionallyExcept(_currentMelodyRep);
            _displaysDisabledForDrag = true;
        }
        startScrubbing(time);
        // Without snapping the notes follow the pointer and are redrawn themselves, so no outline
        // is needed.
        if (_dragPitchSnapMode == 0) {
            melody->addPitchOffsetToSelectedNotes(cents, 0, false, nullptr, getFormantFollowRatio());
            _currentDragOffset += cents;
        } else {
            float fromY = previousPoint.y;
            // Happens on the first snapped event. If mouse down was at 50 and the copy was made at
            // 60, an event at 63 counts from 50, giving 13 pixels and not 3. Afterwards the stored
            // distance is zero and cannot count twice.
            if (!_selectionRectOnScreen) {
                // The movement made before an Option+Shift copy counts towards the first step.
                fromY -= _copiedPitchOffset;
                _copiedPitchOffset = 0;
                _assignReferenceY = _mouseDownPoint.y;
            }
            const float snapCents = (fromY - point.y) / _pixPerCent;
            dragOutline(0, point.y - _assignReferenceY, false);
            _currentDragOffset += snapCents;
            // The outline follows every event, but the notes move only when a new snap position is
            // reached, which the result reports. Only then is the picture redrawn and the outline
            // started again from the pointer.
            if (melody->addPitchOffsetToSelectedNotes(snapCents, _dragPitchSnapMode,
                    QVPreferences::si()->shouldConsiderOriginalScaleNotesOnScaleSnap(), getToneScale(), getFormantFollowRatio())) {
                // The picture under the outline changed: save it anew.
                restoreFeedbackPixels();
                displayIfNeeded();
                _feedbackRect = KTZeroRect;
                _assignReferenceY = point.y;
                dragOutline(0, 0, false);
            }
            _pitchCorrectionResetPending = true;
        }
        nameStep("Changing Note Pitch", true);
        return;
    }
    case QVCorrectDetectedPitchTool:
        if (!vertical)
            return;
        openEditIfNeeded(melody);
        // Changes the correction of the detected pitch, not the played pitch.
        // redetectPitchForNotes later reads this correction to choose its pitch range.
        melody->addPitchPitchDetectCorrectionToSelectedNotes(cents);
        _currentDragOffset += cents;
        nameStep("Redetecting Note Pitch", false);
        return;
    case QVPitchAlignTool:
    case QVPitchWideAlignTool:
        if (!vertical)
            return;
        openEditIfNeeded(melody);
        // Both tools turn 200 cents of movement into a rate change of 1, so 20 cents give 0.1.
        if (_dragToolMode == QVPitchAlignTool)
            melody->offsetNoteCurveAlignRateBy(cents * 0.005f);
        else
            melody->offsetNoteCurveWideAlignRateBy(cents * 0.005f);
        _currentDragOffset += cents * 0.005f;
        nameStep(_dragToolMode == QVPitchAlignTool ? "Changing Pitch Modulation" : "Changing Pitch Drift", true);
        return;
    case QVEditTimeTool:
    case QVEditTimeStretchTool:
        if (!horizontal)
            return;
        // With a grid set, notes move in whole steps and an outline shows the movement in between;
        // without one they follow the pointer directly.
        if (_dragQuantizeQuanta != 0) {
            if (note)
                dragGridSteps(melody, note, dx, point);
            return;
        }
        if (_dragToolMode == QVEditTimeStretchTool && !_stretchNotes)
            return;
        openEditIfNeeded(melody);
        if (_dragToolMode == QVEditTimeTool) {
            melody->moveSelectedNotesBy(dx / _pixPerSecond, true, assignQuanta);
        } else if (_stretchCenterNote) {
            // The horizontal part is this event's movement, the vertical part the whole distance
            // since mouse down: 100 cents upwards give 0.2. The melody gets a copy of the list, so
            // the gesture's own list stays the same for the next event.
            melody->stretchNotesByMovingCenterNoteBy(KTList::createWithList(_stretchNotes), _stretchCenterNote, dx / _pixPerSecond,
                -dyT / _pixPerCent * 0.002, assignQuanta);
        } else {
            melody->stretchNotesBy(KTList::createWithList(_stretchNotes), _stretchFromLeft, dx / _pixPerSecond, assignQuanta);
        }
        invalidateQuantReps();
        nameStep(_dragToolMode == QVEditTimeTool ? "Moving Note Time" : "Stretching Note Time", true);
        return;
    case QVEditQuantizeTool:
        // The larger movement decides: mostly vertical changes the quantize ratio, by 10
        // percentage points for 20 cents, and mostly horizontal changes the beat. An event with
        // equal movements does nothing.
        if (std::fabs(dy) > std::fabs(dx)) {
            openEditIfNeeded(melody);
            melody->offsetSelectedNotesQuantizeRatioByPercentPoints(cents * 0.5f, getCurrentQuantizeMasterMelody());
            nameStep("Changing Note Quantize", true);
            if (note)
                dragBeatAssignment(note, point, flags);
        } else if (std::fabs(dx) > std::fabs(dy) && note) {
            dragBeatAssignment(note, point, flags);
        }
        return;
    case QVAssignScoreNoteTool:
        if (note)
            dragBeatAssignment(note, point, flags);
        return;
    case QVEditFormantTool:
        if (!vertical || !note)
            return;
        // A note whose algorithm cannot change formants is not edited and no edit is opened; only
        // the flag for the alert is set, so nothing interrupts the drag.
        if (!note->playAlgorithmCanChangeFormants()) {
            _formantAlertPending = true;
            return;
        }
        openEditIfNeeded(melody);
        melody->offsetNoteFormantByCent(cents);
        _currentDragOffset += cents;
        nameStep("Changing Note Formant", true);
        return;
    // The running offset is turned into a gain, and the melody gets the ratio of the new gain to
    // the old one. Going from 0 to 0.5 multiplies by 1.5; going on to -0.5 multiplies by about
    // 0.444, which leaves 1 / 1.5 overall. Returning to 0 restores the starting level.
    case QVEditAmplitudeTool: {
        if (!vertical)
            return;
        openEditIfNeeded(melody);
        const double before = _currentDragOffset;
        const double after = before + cents * 0.01;
        melody->offsetNoteAmplitudeByFactor(float(gainForOffset(after) / gainForOffset(before)));
        _currentDragOffset = float(after);
        nameStep("Changing Note Amplitude", true);
        return;
    }
    case QVEditPitchAssignmentTool:
        if (!vertical)
            return;
        openEditIfNeeded(melody);
        dragAssignment(melody, point);
        return;
    case QVCorrectPitchCenterTool:
        if (!vertical)
            return;
        openEditIfNeeded(melody);
        // The sign is the reverse of `cents`: here a movement downwards is positive.
        melody->correctOriginalPitchCenterBy(dy / _pixPerCent);
        nameStep("Changing Note Center", true);
        return;
    case QVEditPitchTransitionTool:
        if (!isPitchTransitionEditingEnabled() || !vertical)
            return;
        openEditIfNeeded(melody);
        // Passed in pixels, upwards positive, unlike the neighbouring tools, which pass cents or a
        // fraction of them.
        melody->offsetNotePitchTransitionBy(previousPoint.y - point.y);
        nameStep("Changing Pitch Transition", true);
        return;
    case QVEditFormantTransitionTool:
    case QVEditAmpTransitionTool:
        if (!vertical)
            return;
        openEditIfNeeded(melody);
        if (_dragToolMode == QVEditFormantTransitionTool)
            melody->offsetNoteFormantTransitionBy(cents * 0.001f);
        else
            melody->offsetNoteAmpTransitionBy(cents * 0.001f);
        nameStep(_dragToolMode == QVEditFormantTransitionTool ? "Changing Formant Transition" : "Changing Amplitude Transition", true);
        return;
    case 13:
        dragTimeHandle(melody, dx, dy);
        return;
    case QVMoveNoteAnchorTool:
        if (!horizontal || !note)
            return;
        openEditIfNeeded(melody);
        // Negative, because dragging to the right moves the anchor to an earlier place in the
        // recording.
        melody->offsetNoteTimeAnchorInSourceWaveBy(note, -dx / _pixPerSecond);
        nameStep("Correcting Note Beat", true);
        return;
    default:
        return;
    }
}

// The outline follows the pointer while the notes move in whole grid steps. The movement not yet
// used for a step is kept in _quantizeStepAccumulator, in seconds.
void QVEditorView::dragGridSteps(QVMelody* melody, QVMelodyNote* note, float dx, _KTPoint point)
{
    const bool stretching = _dragToolMode == QVEditTimeStretchTool;
    if (!stretching) {
        dragOutline(point.x - _mouseDownPoint.x, 0, false);
    } else if (QVEditorNoteRep* noteRep = hitNoteRep()) {
        // Grabbed at the left the outline's left edge follows the pointer, at
        // the right its right edge; it never gets narrower than 5 pixels.
        if (!_selectionRectOnScreen)
            noteRep->setMovingRect(noteRep->getAppearanceRect());
        _KTRect moving = noteRep->getMovingRect();
        const _KTRect appearance = noteRep->getAppearanceRect();
        // Moving the left edge must take from the width what it adds to x, so that the right edge
        // stays put. An event that would bring the edge too close to the right one is left out.
        if (_stretchFromLeft) {
            if (moving.x + dx < appearance.x + appearance.width - 1 - kMinimumOutlineWidth) {
                moving.x += dx;
                moving.width -= dx;
            }
        } else if (point.x < moving.x + kMinimumOutlineWidth) {
            moving.x = point.x - kMinimumOutlineWidth;
        } else {
            moving.width += dx;
        }
        moving.width = std::max(moving.width, kMinimumOutlineWidth);
        noteRep->setMovingRect(moving);
        // The moving rectangle already holds the new place and size, so there is no further shift
        // to add.
        dragOutline(0, 0, true);
    }

    _quantizeStepAccumulator += dx / _pixPerSecond;
    // A degenerate time-map section gives steps of no length: no step can be taken.
    if (!(_quantizeStepDuration > 0) || !(std::fabs(_quantizeStepAccumulator) > _quantizeStepDuration))
        return;
    // Whole steps only, cut towards zero and given the sign back: 0.6 seconds with steps of 0.25
    // make 2 steps, -0.6 make -2.
    const int steps = int(std::fabs(_quantizeStepAccumulator) / _quantizeStepDuration) * (_quantizeStepAccumulator < 0 ? -1 : 1);
    openEditIfNeeded(melody);
    const int assignQuanta = getPreferredAssignQuantaSize();
    bool changed = false;
    if (!stretching) {
        int quanta = _dragQuantizeQuanta;
        // -1 stands for whole bars, whose length depends on where the note lies and is therefore
        // asked for at its anchor. Without a time track the length is 0 and nothing moves.
        if (quanta == -1) {
            QVArrangement* arrangement = getArrangement();
            QVTimeTrack* timeTrack = arrangement ? arrangement->getTimeTrack() : nullptr;
            quanta = timeTrack ? timeTrack->getBarQuantaAtTime(note->timeAnchorInMelody()) : 0;
        }
        changed = quanta != 0 && melody->moveSelectedNotesByQuanta(quanta * steps, assignQuanta) != 0;
        nameStep("Moving Note Time", true);
    } else if (_stretchNotes) {
        const double seconds = steps * _quantizeStepDuration;
        if (_stretchCenterNote)
            changed = melody->stretchNotesByMovingCenterNoteBy(KTList::createWithList(_stretchNotes), _stretchCenterNote, seconds, 0, assignQuanta) != 0;
        else
            changed = melody->stretchNotesBy(KTList::createWithList(_stretchNotes), _stretchFromLeft, seconds, assignQuanta);
        nameStep("Stretching Note Time", true);
    }
    // If the melody refuses the move, the accumulator is kept in full and the steps are tried
    // again with the next event.
    if (!changed)
        return;
    // Takes off only the time of the steps made. In the example of 0.6 seconds, 0.1 remains
    // towards the next step.
    _quantizeStepAccumulator -= steps * _quantizeStepDuration;
    // The old outline is removed before the changed notes are drawn. Then the fresh pixels are
    // saved, because the next event's dragOutline starts by putting saved pixels back and would
    // otherwise bring back the old picture.
    lockFocus();
    restoreRect();
    unlockFocus();
    if (stretching) {
        setNeedsDisplay();
        resetOutlineToNote();
    }
    displayIfNeeded();
    if (_selectionRectOnScreen) {
        lockFocus();
        saveRect(_feedbackRect);
        unlockFocus();
    }
}

// Moves the note's score position to the next grid line once the pointer has gone far enough, by
// at most one line per event.
void QVEditorView::dragBeatAssignment(QVMelodyNote* note, _KTPoint point, int flags)
{
    QVArrangement* arrangement = getArrangement();
    QVTimeTrack* timeTrack = arrangement ? arrangement->getTimeTrack() : nullptr;
    if (!timeTrack)
        return;
    QVBarTimeDefinition* section = timeTrack->getBarTimeDefinitionForExternalTime(note->timeAnchorInMelody());
    const double dt = (point.x - _mouseDownPoint.x) / _pixPerSecond;
    // Turns the distance into quanta at the tempo of the note's section: half a second at tempo
    // 120 gives 3072. Without a section the distance counts as 0 and the position stays.
    const int dq = section ? int(dt * 3072 / 60 * section->getTempo()) : 0;
    int grid = wantsDynamicQuantizeQuanta() ? getDynamicQuantizeQuanta(flags) : _quantizeQuanta;
    // The lower bound also keeps a grid of 0 from making both neighbours equal to the position
    // itself.
    grid = std::max(grid, 96);
    const int p = note->getCurrentScoreNotePositionQuanta();
    const int r = timeTrack->getQuantaForTime(timeTrack->getTimeForQuanta(p), grid);
    // Finds the grid lines on both sides of p. With a grid of 768 and p at 1000, r at 768 gives
    // 768 and 1536; if p lies on the grid, the neighbours are one grid step away on each side.
    int lower = p - grid, upper = p + grid;
    if (r < p) {
        lower = r;
        upper = r + grid;
    } else if (r > p) {
        lower = r - grid;
        upper = r;
    }
    // The step is taken when the dragged position reaches the neighbour: in the example at 536
    // quanta to the right. Mouse down is then moved to the pointer, so the next step is measured
    // from here.
    if (p + dq >= upper) {
        offsetScoreNotePositionBy(note, upper - p);
        _mouseDownPoint.x = point.x;
        nameStep("Assigning Note Beat", true);
    } else if (lower >= p + dq) {
        offsetScoreNotePositionBy(note, lower - p);
        _mouseDownPoint.x = point.x;
        nameStep("Assigning Note Beat", true);
    }
    arrangement->setArrangementCurrentPos(dt + timeTrack->getTimeForQuanta(note->getCurrentScoreNotePositionQuanta()));
}

// A note separation only shows where it would go (the move is made at mouse
// up); a segment's start or end moves with every event.
void QVEditorView::dragSeparator(QVMelody* melody, QVMelodyNote* note, float dxT, float dx)
{
    // Relies on a hit representation being set, which mouseMoved has checked. One without a type
    // becomes -1 and matches none of the cases.
    const int type = _hitRepresentation->getRepresentationType() ? _hitRepresentation->getRepresentationType()->getIntValue() : -1;
    if (type == QVEditorNoteSeparatorRepType) {
        auto* separator = dynamic_cast<QVEditorNoteSeparatorRep*>(_hitRepresentation);
        if (!separator || !note)
            return;
        lockFocus();
        if (_selectionRectOnScreen) {
            restoreRect();
        } else {
            separator->setMovingRect(separator->getAppearanceRect());
            _selectionRectOnScreen = true;
        }
        // The separator's rectangle stays at its resting place, so the whole distance is added. If
        // the note may not start there, no line is drawn, and as the old one has been removed
        // already the line disappears.
        if (melody->mayNoteStartMoveBy(note, dxT / _pixPerSecond)) {
            const _KTRect r = separator->getMovingRect();
            const _KTRect moved = KTMakeRect(r.x + dxT, r.y, r.width, r.height);
            _feedbackRect = joined(_feedbackRect, moved);
            saveRect(_feedbackRect);
            separator->drawMovingLine(moved);
        }
        unlockFocus();
        return;
    }
    // Only the start and end edges of a segment are left to handle; other hits do nothing and open
    // no edit.
    if (type != QVEditorSegmStartSepaRepType && type != QVEditorSegmEndSepaRepType)
        return;
    openEditIfNeeded(melody);
    if (type == QVEditorSegmStartSepaRepType)
        melody->moveSelectedSegmentStartBy(dx / _pixPerSecond, getPreferredAssignQuantaSize());
    else
        melody->moveSelectedSegmentEndBy(dx / _pixPerSecond);
    nameStep("Moving Segment Separation", true);
}

// The grabbed handle follows the pointer: the ratio of its new to its old
// length and (where angles may be edited) the turn between them.
void QVEditorView::dragTimeHandle(QVMelody* melody, float dx, float dy)
{
    QVMelodyNote* note = draggedNoteOf(_hitRepresentation);
    auto* startRep = dynamic_cast<QVEditorNoteTimeHandleRep*>(_hitRepresentation);
    auto* endRep = dynamic_cast<QVEditorNoteBackHandleRep*>(_hitRepresentation);
    if (!note || (!startRep && !endRep) || (!_forwardHandleHit && !_backHandleHit))
        return;
    // The last event's change moved the handles: their places first.
    _hitRepresentation->getNewBackgroundRect();
    // The start representation has a handle on both sides; the one of the note's end has just a
    // back handle, so forward can only be true for the first.
    const bool forward = startRep && _forwardHandleHit;
    const _KTPoint c = startRep ? startRep->centerLocation() : endRep->centerLocation();
    const _KTPoint h = forward ? startRep->forwardHandleLocation() : startRep ? startRep->backHandleLocation() : endRep->backHandleLocation();
    const _KTPoint moved = KTMakePoint(h.x + dx, h.y + dy);
    // Both formulas give 0 for a level handle on its own side and grow as the line through the
    // centre turns anticlockwise, so the forward handle going up and the back handle going down
    // are both positive.
    auto angleOf = [&](_KTPoint p) { return forward ? std::atan2(c.y - p.y, p.x - c.x) : std::atan2(p.y - c.y, c.x - p.x); };
    // At least one pixel, so that a handle lying on the centre cannot cause a division by zero.
    auto lengthOf = [&](_KTPoint p) { return std::max(1.0, double(std::hypot(p.x - c.x, p.y - c.y))); };
    // A ratio, so it can be applied to any length: a handle pulled from 40 to 50 pixels gives
    // 1.25.
    const double ratio = lengthOf(moved) / lengthOf(h);
    const double angle = isTimeHandleAngleEditingEnabled() ? angleOf(moved) - angleOf(h) : 0;
    openEditIfNeeded(melody);
    // Changes to the start handles go to all selected notes, those to the end handle only to the
    // note that was hit.
    if (startRep) {
        melody->changeTimeHandleForSelectedNotesBy(ratio, angle, forward);
        nameStep("Changing Note Attack", false);
    } else {
        melody->changeEndTimeHandleForNoteBy(note, ratio, angle);
        nameStep("Changing Note Decay", false);
    }
}

// The assignment's outline, moved vertically from its resting place by dy,
// over the saved pixels.
void QVEditorView::dragAssignmentOutline(float dy)
{
    auto* rep = dynamic_cast<QVEditorNoteAssignmentRep*>(_hitRepresentation);
    if (!rep)
        return;
    lockFocus();
    // Works like dragOutline: put the old pixels back, or on the first drawing fix the resting
    // place, which is brought up to date before it is read.
    if (_selectionRectOnScreen) {
        restoreRect();
    } else {
        rep->getNewBackgroundRect();
        rep->setMovingRect(rep->getAppearanceRect());
        _feedbackRect = joined(_feedbackRect, rep->getAppearanceRect());
        _selectionRectOnScreen = true;
    }
    // On whole pixels, so that the saved pixels go back where they were taken.
    const _KTRect r = rep->getMovingRect();
    const _KTRect moved = KTMakeRect(r.x, r.y + std::round(dy), r.width, r.height);
    _feedbackRect = joined(_feedbackRect, moved);
    // Saved before drawing, so that the outline is not among the saved pixels.
    saveRect(_feedbackRect);
    rep->drawOutlineImageAtPoint(KTMakePoint(moved.x, moved.y));
    unlockFocus();
}

void QVEditorView::dragAssignment(QVMelody* melody, _KTPoint point)
{
    // The outline follows each event, also those that do not lead to a step.
    dragAssignmentOutline(point.y - _assignReferenceY);
    // Cents from the reference to the pointer, positive upwards. Up to 60 the assignment stays as
    // it is.
    float steps = (_assignReferenceY - point.y) / _pixPerCent;
    if (std::fabs(steps) <= 60)
        return;
    // After a step the pointer sits 40 cents inside the next band.
    if (steps > 0) {
        // The new reference lies 40 cents beyond the pointer. Going on in the same direction thus
        // takes more than 100 cents to the next step, turning back more than 20, so small
        // movements do not make the note flip.
        _assignReferenceY = point.y - 40 * _pixPerCent;
        // Adding 50 before the cut in the division rounds to the nearest semitone: 61 becomes 111
        // and one step, 149 still one, 150 becomes 200 and two steps. Downwards the same holds
        // with the sign reversed.
        steps += 50;
    } else {
        _assignReferenceY = point.y + 40 * _pixPerCent;
        steps -= 50;
    }
    melody->offsetNoteAssignBy(int(steps / 100));
    nameStep("Assigning Note Pitch", true);
    if (_currentMelodyRep)
        _currentMelodyRep->invalidateSubrepsOfType(TZInvalidPosition, TZRepresentationTypes::si()->representationTypeFor(QVEditorNoteAssignmentRepType));
    // The picture under the outline changed: the outline starts again from
    // the assignment's new place, over pixels saved anew.
    restoreFeedbackPixels();
    displayIfNeeded();
    _feedbackRect = KTZeroRect;
    dragAssignmentOutline(point.y - _assignReferenceY);
}

void QVEditorView::dragEmptySpace(_KTPoint point, _KTPoint previousPoint, int flags)
{
    if (_dragToolMode == QVEditScoreTimeTool || _dragToolMode == QVDefineScoreTimeTool) {
        // On empty space these tools work only if the drag began on a beat.
        if (!_beatStartHit)
            return;
        const float anchorX = getContentAnchor().x;
        // The beat is moved from the pointer's last time to its present one. The last argument is
        // true unless Option is held. If the move fails, the beat counts as no longer held and
        // later events are ignored.
        if (!modifyTimeByMovingBeat((previousPoint.x - anchorX) / _pixPerSecond, (point.x - anchorX) / _pixPerSecond, !(flags & KTOptionKeyFlag)))
            _beatStartHit = false;
        nameStep("Changing Tempo", false);
        return;
    }
    // Zooming during the drag clears this flag, after which no rubber band appears.
    if (!_rubberBandAllowed)
        return;
    _rubberBandActive = true;
    _selectionRectOnScreen = true;
    // Always spans from mouse down to the pointer, so it can shrink and change sides during the
    // drag.
    setSelectionRect(normalized(_mouseDownPoint, point.x - _mouseDownPoint.x, point.y - _mouseDownPoint.y));
    // A timer is made only when none is set, so fast events do not each cause a new check of the
    // selection. The view takes its own reference to it, which has to be given back when the timer
    // is dropped.
    if (!_selectionCheckTimer) {
        _selectionCheckInterval = kSelectionCheckInterval;
        _selectionCheckTimer = KTTimer::createWithFunction(&fireSelectionCheck, this, kSelectionCheckInterval, false);
        _selectionCheckTimer->retain();
    }
}
