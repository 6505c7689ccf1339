// The arrangement view's mouse: selecting notes, moving a melody in time or
// into the neighbouring band, dragging beats, adding bar sections, and the
// hand and zoom drags of the navigation keys.
#include "Common/UserInterface/MelodyViews/QVArrangementView.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "Common/UserInterface/Documents/QVArrangementDocument.h"
#include "Common/UserInterface/Representations/QVArrangementMelodyRep.h"
#include "Common/UserInterface/Representations/QVArrangementNoteRep.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Views/KTRulerView.h"

#include <cmath>
#include <cstdlib>

namespace {

// Bits of the key flags, tested with &, so several keys can be held at once: 12 is Shift with
// Option.
constexpr int kCommandKey = 2;
constexpr int kShiftKey = 4;
constexpr int kOptionKey = 8;

// Shift together with Option does not extend a selection as Shift alone does; in a drag to the
// neighbouring band it copies the notes instead of moving them.
bool optionShift(int flags) { return (flags & kOptionKey) && (flags & kShiftKey); }

_KTRect joined(_KTRect a, _KTRect b)
{
    // An empty rectangle does not take part in the union. Joining the zeroed _savedRect with one
    // at (50, 20) yields just the latter; otherwise the result would stretch to the view's origin.
    if (a.width <= 0 || a.height <= 0)
        return b;
    if (b.width <= 0 || b.height <= 0)
        return a;
    const float left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    const float right = std::max(a.x + a.width, b.x + b.width), bottom = std::max(a.y + a.height, b.y + b.height);
    return KTMakeRect(left, top, right - left, bottom - top);
}

_KTRect offsetRect(_KTRect rect, float dx, float dy) { return KTMakeRect(rect.x + dx, rect.y + dy, rect.width, rect.height); }

} // namespace

// Time 0 lies at the content anchor: with the anchor at 20 and 100 pixels per second, x = 270 is
// 2.5 seconds. Left of the anchor the result is negative.
double QVArrangementView::timeForX(float x) { return (x - getContentAnchor().x) / _pixPerSecond; }

float QVArrangementView::distanceToNearestBeat(float x, double* beat)
{
    QVTimeTrack* timeTrack = _arrangement ? _arrangement->getTimeTrack() : nullptr;
    // The huge distance fails any test for closeness, and beat is left unwritten. A caller that
    // has found a beat nearby can therefore rely on both the arrangement and its time track.
    if (!timeTrack)
        return 1e9f;
    const double nearest = timeTrack->getClosestBeatStartForExternalTime(timeForX(x));
    if (beat)
        *beat = nearest;
    return std::fabs(float(getContentAnchor().x + nearest * _pixPerSecond) - x);
}

void QVArrangementView::setToolCursor(int mode)
{
    KTCursor* cursor = _cursorForToolMode(mode);
    if (cursor != getCursor())
        setCursor(cursor);
}

void QVArrangementView::showTimeChangeFailure()
{
    showArrangementAlert("Time Change", "This Time Change could not be Performed!");
}

void QVArrangementView::redisplayTrackHeaders()
{
    if (KTRulerView* headers = getVerticalRulerView())
        headers->setNeedsDisplay();
}

void QVArrangementView::mouseDown(_KTPoint point, int flags, int clickCount)
{
    // The press settles what the drag will do: the selected band, the hit note or beat, and the
    // effective tool. mouseMoved only reads these choices or cancels them, and mouseUp clears
    // them, so whatever an earlier drag left is reset first.
    makeFirstResponder();
    _mouseDownPoint = point;
    _beatStartHit = false;
    _hitTimeDefinition = nullptr;
    _pixelsSaved = false;
    _isDragEditing = false;
    _mouseDraggingActive = true;
    _rubberBandAllowed = true;
    if (_changedBarDefinitions)
        _changedBarDefinitions->removeAllObjects();
    // Balances the retain in takeHitBackground.
    KTReleaseAndClear(_rubberBandBaseSelection);
    const double time = timeForX(point.x);

    // With a navigation key down the press changes neither selection nor tool; mouseMoved tests
    // the keys again on each move.
    if (navigationModeKeyPressed(flags)) {
        setToolCursor(zoomModeKeyPressed(flags) ? QVZoomTool : QVScrollTool);
        if (KTRootView* root = getRootView())
            root->setCurrentCursor(getCursor());
        return;
    }

    _effectiveToolMode = _toolMode;
    disableFollowing();

    TZDisplayRep* hitNote = nullptr;
    bool selectionChanged = false;
    // Searched from the end of the list, so that of overlapping representations the later one
    // wins. The band is selected only when one of its notes is hit.
    for (int i = _representations->getCount() - 1; i >= 0 && !hitNote; --i) {
        auto* rep = static_cast<TZDisplayRep*>(_representations->getObjectAtIndex(i));
        hitNote = rep->getRepresentationOfTypesAtPoint(_hitSubrepTypes, point);
        if (hitNote)
            selectionChanged = setSelectedRepresentation(rep);
    }

    auto* document = dynamic_cast<QVArrangementDocument*>(getDocument());
    if (_tempoEditingByMovingBackgroundEnabled) {
        // This result decides double clicks and drags on the background; for a single click on a
        // note takeHitNote works the tool out again.
        _effectiveToolMode = getActualUsedToolMode(_toolMode, hitNote, point, flags);
        if (_effectiveToolMode == QVDefineScoreTimeTool && document && document->isNoteAdaptionToTempoActive())
            _effectiveToolMode = QVEditScoreTimeTool;
    }

    // A repeated click never starts a drag of its own, so the hit handling below is skipped.
    if (clickCount > 1 && _currentMelodyRep) {
        if (hitNote) {
            openEditorOrDetect(getCurrentMelody(), KTCast<QVMelodyNote>(hitNote->getDisplayedItem()));
            return;
        }
        if (_effectiveToolMode == QVEditScoreTimeTool || _effectiveToolMode == QVDefineScoreTimeTool)
            toggleBarSectionAt(time, flags);
        return;
    }

    _hitRepresentation = nullptr;
    if (hitNote)
        takeHitNote(hitNote, point, flags, selectionChanged);
    else
        takeHitBackground(point, flags);
    // An empty _savedRect tells dragOutline that its next call is the first of a drag.
    _savedRect = KTMakeRect(0, 0, 0, 0);
    _accumulatedMove = 0;
}

void QVArrangementView::toggleBarSectionAt(double time, int flags)
{
    auto* application = dynamic_cast<QVHarmovaApplication*>(KTApplication::getApplication());
    QVTimeTrack* timeTrack = _arrangement ? _arrangement->getTimeTrack() : nullptr;
    if (!application || !application->handlesMultipleTempoDefinitions() || !timeTrack)
        return;
    // The backup must come before the bar change, as undoTimeChanges goes back to it. mouseDown
    // calls this with one of the two score time tools only, and the branch that can fail belongs
    // to QVEditScoreTimeTool, for which the backup is taken here.
    if (isNoteAdaptionToTempoActive() || _effectiveToolMode == QVEditScoreTimeTool)
        _arrangement->backupTimeState();
    KTList* changed = timeTrack->addOrRemoveBarDefinitionAtTime(time, !(flags & kOptionKey));
    if (changed && changed->getCount() > 0) {
        // The define tool has the melodies' score positions found again, while the edit tool
        // adapts the melodies to the new score time. Only the latter can fail; it is then undone
        // and reported, and the document is told of the time scale in either case.
        if (_effectiveToolMode == QVDefineScoreTimeTool) {
            findAllMelodiesScorePositions(changed);
        } else if (!adaptAllMelodiesToChangedScoreTime(nullptr, true, changed)) {
            _arrangement->undoTimeChanges();
            showTimeChangeFailure();
        }
        if (auto* document = dynamic_cast<QVArrangementDocument*>(getDocument()))
            document->arrangementTimeScaleChanged();
    } else {
        setNeedsDisplay();
        if (KTRulerView* ruler = getHorizontalRulerView())
            ruler->setNeedsDisplay();
    }
    setActionNameAndFreezeInvocations(KTLocale::getUserLocalizedCString("Setting Tempo Change", "ArrangementWindow"), true);
}

void QVArrangementView::takeHitNote(TZDisplayRep* hitNote, _KTPoint point, int flags, bool selectionChanged)
{
    // mouseDown has just selected the band of the hit note, so this is the note's own melody
    // representation.
    TZDisplayRep* melodyRep = _selectedRepresentation;
    _hitRepresentation = hitNote;
    if ((flags & kShiftKey) && !optionShift(flags)) {
        if (hitNote->isSelected()) {
            melodyRep->deselectSubRepresentation(hitNote);
            // A note that Shift has just deselected must not be dragged along, so it no longer
            // counts as hit.
            _hitRepresentation = nullptr;
        } else {
            melodyRep->selectSubRepresentation(hitNote);
        }
    } else if (!hitNote->isSelected()) {
        // A plain click replaces the selection only if the note was not part of it; pressing on a
        // selected note keeps the others selected for the drag.
        melodyRep->deselectAllSubRepresentations();
        melodyRep->selectSubRepresentation(hitNote);
    }
    _effectiveToolMode = getActualUsedToolMode(_toolMode, _hitRepresentation, point, flags);
    setToolCursor(_effectiveToolMode);
    QVMelody* melody = melodyRep ? dynamic_cast<QVMelody*>(melodyRep->getDisplayedItem()) : nullptr;
    if (shouldSelectNoteGroups() && _hitRepresentation && melody && _currentMelodyRep) {
        KTList* selected = melody->getSelectedNotes();
        // Selecting one note of a group takes in the whole group; nothing is reselected when the
        // groups add no notes.
        KTList* grouped = melody->getAllNotesIncludedInGroupsWithNotes(selected);
        if (grouped && selected && grouped->getCount() > selected->getCount())
            _currentMelodyRep->selectRepsOfTypesForItems(_hitSubrepTypes, grouped);
    }
    QVTimeTrack* timeTrack = _arrangement ? _arrangement->getTimeTrack() : nullptr;
    auto* note = dynamic_cast<QVMelodyNote*>(hitNote->getDisplayedItem());
    if (_effectiveToolMode == QVEditTimeTool && isBeatSnapActive(flags) && timeTrack && note) {
        const int quanta = getCurrentQuantizeQuanta();
        if (quanta == -1) {
            // A quantize setting of -1 stands for whole bars, so the step is the length of the bar
            // at the note.
            _moveStep = float(timeTrack->getBarDurationAtTime(note->timeAnchorInMelody()));
        } else {
            const int position = note->getCurrentScoreNotePositionQuanta();
            // Taken as the difference of two times because the tempo can vary: if the note's
            // position lies at 2.0 seconds and the one a step later at 2.5, _moveStep is 0.5.
            _moveStep = float(timeTrack->getTimeForQuanta(position + quanta) - timeTrack->getTimeForQuanta(position));
        }
    }
    if (selectionChanged)
        redisplayTrackHeaders();
}

void QVArrangementView::takeHitBackground(_KTPoint point, int flags)
{
    if (TZDisplayRep* melodyRep = _selectedRepresentation) {
        if ((flags & kShiftKey) && !optionShift(flags)) {
            // A band that never held a selection has no list to start from.
            if (KTList* selected = melodyRep->getSelectedSubRepresentations()) {
                // Shift on the background keeps the present selection as the base of the rubber
                // band. It is retained for the length of the drag and released at the next press.
                _rubberBandBaseSelection = KTList::createWithList(selected);
                _rubberBandBaseSelection->retain();
            }
        } else {
            melodyRep->deselectAllSubRepresentations();
        }
    }
    double beat = 0;
    // A beat is grabbed from less than 4 pixels away; farther off the drag becomes a rubber band
    // or, with a score time tool, does nothing.
    if (distanceToNearestBeat(point.x, &beat) >= 4)
        return;
    QVTimeTrack* timeTrack = _arrangement->getTimeTrack();
    _beatStartHit = true;
    _hitTimeDefinition = timeTrack->getBarTimeDefinitionForExternalTime(beat);
    if (_effectiveToolMode == QVEditScoreTimeTool && timeTrack->getQuantaForTime(beat, 384) == 0) {
        // The first beat anchors the score; moving it would shift everything.
        _beatStartHit = false;
        _hitTimeDefinition = nullptr;
    } else {
        // Saved at the press, before any beat moves, so that mouseUp can still return to this
        // state.
        _arrangement->backupTimeState();
    }
    updateInspectors(false);
}

void QVArrangementView::mouseMoved(_KTPoint point, _KTPoint previous, int flags)
{
    // Offsets from the press, used for outlines, thresholds and the rubber band; steps since the
    // last move are taken from previous.
    const float dx = point.x - _mouseDownPoint.x;
    const float dy = point.y - _mouseDownPoint.y;
    if (navigationModeKeyPressed(flags)) {
        auto* clip = dynamic_cast<KTClipView*>(getEnclosingClipView());
        // The hand and zoom drags scroll by themselves; mouseUp switches autoscrolling on again.
        if (clip)
            clip->setAutoscrollingEnabled(false);
        if (zoomModeKeyPressed(flags))
            zoomDrag(point, previous);
        else
            handDrag(point, previous, clip);
        return;
    }
    setToolCursor(_effectiveToolMode);
    if (!_mouseDraggingActive || !_selectedRepresentation)
        return;
    if (_hitRepresentation) {
        auto* melody = dynamic_cast<QVMelody*>(_selectedRepresentation->getDisplayedItem());
        auto* noteRep = dynamic_cast<QVArrangementNoteRep*>(_hitRepresentation);
        if (!melody || !noteRep)
            return;
        if (_effectiveToolMode == QVSelectTool && melody->hasDetectedNotes()) {
            // Here the outline follows the pointer vertically only; the sideways offset is applied
            // once, when the outline first appears.
            dragOutline(noteRep, KTMakePoint(0, point.y - previous.y), KTMakePoint(0, dy), dx, 0);
            // Half the standard height decides, whatever the band's own height is: at 80 the notes
            // change track after more than 40 pixels.
            if (std::fabs(dy) > float(_standardTrackHeight) * 0.5f) {
                // The saved pixels are put back first, as the copy changes the bands they were
                // taken from.
                dropSavedPixels();
                display();
                copySelectedNotesToNeighbourTrackInDirection(!optionShift(flags), dy >= 0 ? 1 : -1, false, false);
                // One drag crosses one band only; further moves are ignored until the next press.
                _mouseDraggingActive = false;
            }
        } else if (_effectiveToolMode == QVEditTimeTool) {
            moveMelodyInTime(melody, noteRep, point, previous, flags);
        } else {
            return;
        }
    } else if (_effectiveToolMode == QVEditScoreTimeTool || _effectiveToolMode == QVDefineScoreTimeTool) {
        if (!_beatStartHit)
            return;
        // The beat is moved piecewise from the last pointer position. A step that fails ends the
        // beat drag, and later moves return above.
        if (!modifyTimeByMovingBeat(timeForX(previous.x), timeForX(point.x), !(flags & kOptionKey)))
            _beatStartHit = false;
        setActionNameAndFreezeInvocations(KTLocale::getUserLocalizedCString("Changing Tempo", "ArrangementWindow"), false);
    } else if (_rubberBandAllowed) {
        _pixelsSaved = true;
        _KTRect band = KTMakeRect(_mouseDownPoint.x, _mouseDownPoint.y, dx, dy);
        // A drag to the left or upwards gives negative sizes and is turned round: from (100, 80)
        // to (60, 50) the band becomes x 60, y 50, width 40, height 30.
        if (band.width < 0) {
            band.x += band.width;
            band.width = -band.width;
        }
        if (band.height < 0) {
            band.y += band.height;
            band.height = -band.height;
        }
        // The base selection is null unless Shift was held at the press.
        if (_currentMelodyRep)
            _currentMelodyRep->selectSubRepresentationsInRect(band, _hitSubrepTypes, _rubberBandBaseSelection);
        // Through the setter, which redraws the old and the new outline: set
        // directly, the band showed only where selected notes happened to be
        // redrawn, and its old outlines stayed on screen.
        setSelectionRect(band);
    }
    updateInspectors(false);
}

void QVArrangementView::handDrag(_KTPoint point, _KTPoint previous, KTClipView* clip)
{
    setToolCursor(QVScrollTool);
    const _KTRect visible = getVisibleRect();
    // The origin moves against the pointer so that the content follows the hand: 12 pixels to the
    // right turn a left edge of 300 into 288.
    const _KTPoint origin = KTMakePoint(float(int(visible.x - (point.x - previous.x))), float(int(visible.y - (point.y - previous.y))));
    if (clip)
        clip->scrollToOffset(origin);
    else
        scrollRectToVisible(KTMakeRect(origin.x, origin.y, visible.width, visible.height));
}

void QVArrangementView::zoomDrag(_KTPoint point, _KTPoint previous)
{
    setToolCursor(QVZoomTool);
    setSelectionRect(KTZeroRect);
    // If the navigation keys are let go during the drag, no rubber band starts from the old press
    // point.
    _rubberBandAllowed = false;
    const _KTRect visible = getVisibleRect();
    const _KTPoint anchor = getContentAnchor();
    // Time and row under the pointer are noted before the zoom, along with their distance from the
    // visible edges, so that the same spot can be scrolled back under the pointer.
    const double time = timeForX(previous.x);
    const float row = (anchor.y - previous.y) / float(_standardTrackHeight);
    const float fromLeft = previous.x - visible.x, fromTop = previous.y - visible.y;
    const float mx = point.x - previous.x, my = point.y - previous.y;
    if (std::fabs(mx) > std::fabs(my)) {
        // The factor grows by half a percent per pixel: 100 pixels to the right give about 1.65,
        // 100 to the left about 0.61.
        _doZoom(std::pow(1.005f, mx), 1, 2);
    } else if (std::fabs(my) > std::fabs(mx)) {
        // A vertical drag resizes only the band under the pointer. When both distances are equal
        // nothing is zoomed.
        if (QVArrangementMelodyRep* grown = trackRepForYCoord(previous.y)) {
            grown->offsetTrackHeightBy(my);
            forEachTrack([grown](QVArrangementMelodyRep* rep) { rep->invalidate(rep == grown ? -1 : 2, 2); });
            setNeedsDisplay();
            redisplayTrackHeaders();
        }
    }
    // Read again, since the zoom may have moved the anchor. With the anchor at 0, a time of 2
    // seconds and 50 pixels from the left edge, going from 100 to 110 pixels per second moves the
    // visible left edge from 150 to 170.
    const _KTPoint newAnchor = getContentAnchor();
    scrollVisibleRectTo(float(int(newAnchor.x + _pixPerSecond * time - fromLeft)),
        float(int(newAnchor.y - float(_standardTrackHeight) * row - fromTop)));
}

void QVArrangementView::dragOutline(QVArrangementNoteRep* noteRep, _KTPoint step, _KTPoint total, float firstShift, float widen)
{
    // The first call only records where the outline starts; each later one first wipes the
    // previous outline by restoring the pixels beneath it. The moving rectangle keeps its starting
    // place, and the total offset is added when drawing.
    if (_savedRect.width <= 0 || _savedRect.height <= 0) {
        _KTRect first = noteRep->getAppearanceRect();
        first = KTMakeRect(first.x - widen + firstShift, first.y, first.width + 2 * widen, first.height);
        noteRep->setMovingRect(first);
        _savedRect = joined(_savedRect, first);
    } else {
        restoreRect();
    }
    _savedRect = joined(offsetRect(_savedRect, step.x, step.y), offsetRect(noteRep->getMovingRect(), total.x, total.y));
    // The pixels must be saved before the outline is drawn over them, or the next restore would
    // bring the outline back.
    saveRect(_savedRect);
    _pixelsSaved = true;
    const _KTRect moving = noteRep->getMovingRect();
    noteRep->drawOutlineImageAtPoint(KTMakePoint(moving.x + total.x, moving.y + total.y));
}

void QVArrangementView::moveMelodyInTime(QVMelody* melody, QVArrangementNoteRep* noteRep, _KTPoint point, _KTPoint previous, int flags)
{
    const float step = point.x - previous.x;
    if (!isBeatSnapActive(flags)) {
        // Editing is opened by the first actual change, not by the press, so a mere click opens
        // none.
        if (!_isDragEditing)
            editingStarted(melody, true, false);
        melody->moveBy(step / _pixPerSecond, getPreferredAssignQuantaSize());
        setActionNameAndFreezeInvocations(KTLocale::getUserLocalizedCString("Moving Melody", "ArrangementWindow"), true);
        return;
    }
    // With snapping the outline follows each move, but the melody itself waits until more than one
    // step has been gathered.
    dragOutline(noteRep, KTMakePoint(step, 0), KTMakePoint(point.x - _mouseDownPoint.x, 0), 0, 1);
    _accumulatedMove += step / _pixPerSecond;
    // The first test also guards the division below against a step of zero.
    if (!(_moveStep > 0) || !(std::fabs(_accumulatedMove) > _moveStep))
        return;
    // Whole steps only, with the sign of the movement: -1.3 seconds at a step of 0.5 gives -2.
    const int steps = int(std::fabs(_accumulatedMove) / _moveStep) * (_accumulatedMove < 0 ? -1 : 1);
    if (!_isDragEditing)
        editingStarted(melody, true, false);
    const int quanta = getCurrentQuantizeQuanta();
    if (quanta == -1) {
        // The melody reads only a single step of -1 as a bar: several bars
        // go one at a time, each of its own length.
        for (int i = 0; i < std::abs(steps); ++i)
            melody->moveByQuanta(steps < 0 ? 1 : -1);
    } else {
        melody->moveByQuanta(steps * quanta);
    }
    setActionNameAndFreezeInvocations(KTLocale::getUserLocalizedCString("Moving Melody", "ArrangementWindow"), true);
    // The rest is carried over to the next move: after two steps of 0.5 to the left, -1.3 becomes
    // -0.3.
    _accumulatedMove -= float(steps) * _moveStep;
    // The outline is taken off, the moved melody drawn, and the fresh pixels saved in its place;
    // without the last step the next restore would paint the melody's old position back.
    restoreRect();
    display();
    saveRect(_savedRect);
}

void QVArrangementView::dropSavedPixels()
{
    // Cleared at the end, so that the call in mouseUp does nothing after mouseMoved has already
    // put the pixels back.
    if (!_pixelsSaved)
        return;
    lockFocus();
    setSelectionRect(KTZeroRect);
    restoreRect();
    unlockFocus();
    _pixelsSaved = false;
}

void QVArrangementView::mouseUp(_KTPoint point, int flags)
{
    // The hit is kept only if it is the current melody's representation or one lying directly in
    // it.
    if (_hitRepresentation && _currentMelodyRep != _hitRepresentation && _hitRepresentation->getSuperRepresentation() != _currentMelodyRep)
        _hitRepresentation = nullptr;
    _beatStartHit = false;
    _hitTimeDefinition = nullptr;
    setSelectionRect(KTZeroRect);
    double time = timeForX(point.x);
    dropSavedPixels();
    _savedRect = KTMakeRect(0, 0, 0, 0);
    // A tempo change that fails the check is rolled back as a whole to the state saved at the
    // press.
    if (!checkForTempoChange() && _arrangement) {
        _arrangement->undoTimeChanges();
        if (auto* document = dynamic_cast<QVArrangementDocument*>(getDocument()))
            document->arrangementTimeScaleChanged();
        showTimeChangeFailure();
    }
    // The play position goes to the first selected note of the current melody, otherwise to the
    // release point; with Command held it stays where it was.
    if (QVMelody* melody = getCurrentMelody())
        if (QVMelodyNote* note = melody->getFirstSelectedMelodyNote())
            time = note->timeAnchorInMelody();
    if (!(flags & kCommandKey) && _arrangement)
        _arrangement->setArrangementCurrentPos(time);
    // The tool chosen for this drag ends with it, and the cursor returns to that of the set tool.
    _effectiveToolMode = _toolMode;
    setToolCursor(_toolMode);
    if (auto* clip = dynamic_cast<KTClipView*>(getEnclosingClipView()))
        clip->setAutoscrollingEnabled(true);
    editingFinished();
    updateInspectors(false);
}
