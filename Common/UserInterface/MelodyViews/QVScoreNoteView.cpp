// The score strip: its content, its mouse editing and its background.
#include "Common/UserInterface/MelodyViews/QVScoreNoteView.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/Model/TimeMap/QVTimeTrackClient.h"
#include "Common/UserInterface/MelodyViews/QVEditorView.h"
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"
#include "Common/UserInterface/Representations/QVScoreMelodyRep.h"
#include "Common/UserInterface/Representations/TZRepresentationTypes.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTUserInterface/Views/KTRulerView.h"

#include <cmath>

// Shows one melody as score notes on a staff and turns mouse drags into edits of the melody view
// it is attached to. setMelody builds the representation, which is also the strip's only record of
// the melody it shows. mouseDown finds the note under the pointer, mouseMoved turns the travel
// since the last step into edits according to the tool, and mouseUp ends the drag; the three share
// the last mouse point and the dragged note. Drawing takes its time scale from the melody view, so
// the bar lines line up with that view's content.
KT_IMPLEMENT_CLASS(QVScoreNoteView, TZRepresentationView)

namespace {

// The score-time drag never steps finer than a 32nd note.
constexpr int kMinimumDragGrid = 96;
// Vertical pointer travel for one pitch or assignment step.
constexpr float kVerticalStep = 6;
// Staff position 0 lies this far below the middle; the lines 6 pixels apart.
constexpr float kStaffBase = 18;
constexpr float kLineDistance = 6;


} // namespace

void QVScoreNoteView::setMelody(QVMelody* melody)
{
    // The old representation is disposed of before the new one is attached, so that the strip does
    // not show two melodies at once.
    if (TZDisplayRep* current = getSelectedRepresentation())
        current->disposeRepresentation();
    if (!melody) {
        setSelectedRepresentation(nullptr);
        return;
    }
    KTRef<QVScoreMelodyRep> rep = KTRef<QVScoreMelodyRep>::adopt(KTNewObject<QVScoreMelodyRep>());
    // The representation is tied to both sides: to the melody it displays and to this view that
    // draws it. The invalidation comes last, when the note sub-representations exist and can be
    // reached by the recursion.
    melody->addRepresentation(rep.get());
    addRepresentation(rep.get());
    rep->addSubRepresentationsOfType(TZRepresentationTypes::si()->representationTypeFor(QVScoreNoteRepType));
    setSelectedRepresentation(rep.get());
    rep->invalidate(TZInvalidAll, TZInvalidateRegister | TZInvalidateRecurse);
}

QVArrangement* QVScoreNoteView::getArrangement() { return _hrmvView ? _hrmvView->getArrangement() : nullptr; }

float QVScoreNoteView::getPixPerSecond() { return _hrmvView ? _hrmvView->getPixPerSecond() : 0; }

_KTPoint QVScoreNoteView::getContentAnchor()
{
    if (!_hrmvView)
        return KTMakePoint(0, 0);
    return KTMakePoint(_hrmvView->getContentAnchor().x, getBounds().height / 2);
}

bool QVScoreNoteView::notesHaveTonalMeaning()
{
    // The melody is read from the selected representation, so an empty strip answers false and
    // gets the single rhythm line.
    TZDisplayRep* rep = getSelectedRepresentation();
    auto* melody = rep ? dynamic_cast<QVMelody*>(rep->getDisplayedItem()) : nullptr;
    return melody && melody->notesHaveTonalMeaning();
}

bool QVScoreNoteView::shouldSelectNoteGroups() { return _hrmvView && _hrmvView->shouldSelectNoteGroups(); }

KTRulerView* QVScoreNoteView::getVerticalRulerView()
{
    auto* clip = dynamic_cast<KTClipView*>(getEnclosingClipView());
    return clip ? clip->getVerticalRulerView() : nullptr;
}

//==============================================================================
// Mouse

void QVScoreNoteView::mouseDown(_KTPoint point, int, int)
{
    if (!_hrmvView)
        return;
    _lastMousePoint = point;
    _draggedNote = nullptr;
    _hitScoreNoteRep = nullptr;
    KTList* types = KTList::createWithObjects(TZRepresentationTypes::si()->representationTypeFor(QVScoreNoteRepType), nullptr);
    KTList* roots = getObjectRepresentations();
    // Searches from the last root to the first and stops at the first hit, so among overlapping
    // roots the later one wins.
    for (int i = roots ? roots->getCount() - 1 : -1; i >= 0 && !_hitScoreNoteRep; --i)
        _hitScoreNoteRep = static_cast<TZDisplayRep*>(roots->getObjectAtIndex(i))->getRepresentationOfTypesAtPoint(types, point);
    // Without a note under the pointer there is no drag, and mouseMoved does nothing until the
    // next press. The release still moves the current position.
    auto* note = _hitScoreNoteRep ? dynamic_cast<QVMelodyNote*>(_hitScoreNoteRep->getDisplayedItem()) : nullptr;
    if (!note)
        return;
    _draggedNote = note;
    _hrmvView->selectSingleNote(note);
    setPositionToScoreTimeOfNote(note, 0);
}

void QVScoreNoteView::setPositionToScoreTimeOfNote(QVMelodyNote* note, double offset)
{
    QVArrangement* arrangement = getArrangement();
    QVTimeTrack* timeTrack = arrangement ? arrangement->getTimeTrack() : nullptr;
    // This test also covers a missing melody view: getArrangement then returns null, so _hrmvView
    // is not used below.
    if (!timeTrack || !note)
        return;
    _hrmvView->setArrangementCurrentPos(float(timeTrack->getTimeForQuanta(note->getCurrentScoreNotePositionQuanta()) + offset));
}

void QVScoreNoteView::mouseMoved(_KTPoint point, _KTPoint, int keyFlags)
{
    if (!_hrmvView || !_draggedNote)
        return;
    const int mode = _hrmvView->getToolMode();
    if (mode == QVEditQuantizeTool || mode == QVAssignScoreNoteTool) {
        scoreTimeDrag(point, keyFlags);
    } else if (mode == QVEditPitchAssignmentTool && stepsVertically(point)) {
        // y grows downwards, so moving the pointer down gives -1 and moving it up gives 1.
        if (auto* editor = dynamic_cast<QVEditorView*>(_hrmvView))
            editor->offsetNoteAssignBy(point.y > _lastMousePoint.y ? -1 : 1);
        // The whole travel is used up by one step: a jump of 15 pixels moves one position, not
        // two. Shorter travel stays on the account until it adds up to 6.
        _lastMousePoint.y = point.y;
        setNeedsDisplay();
    }
    // Separate from the chain above, so it can follow a score-time drag in the same event. After
    // an assignment step the stored y equals the pointer's, so the same travel does not count
    // twice.
    if (_hrmvView->notePitchCanBeEditedInScoreNoteView() && stepsVertically(point)) {
        if (auto* editor = dynamic_cast<QVEditorView*>(_hrmvView))
            editor->moveSelectedNotesToNextPitchPosition(point.y > _lastMousePoint.y ? -1 : 1);
        _lastMousePoint.y = point.y;
        setNeedsDisplay();
    }
}

bool QVScoreNoteView::stepsVertically(_KTPoint point) { return std::fabs(point.y - _lastMousePoint.y) >= kVerticalStep; }

void QVScoreNoteView::scoreTimeDrag(_KTPoint point, int keyFlags)
{
    QVArrangement* arrangement = getArrangement();
    QVTimeTrack* timeTrack = arrangement ? arrangement->getTimeTrack() : nullptr;
    const float pixPerSecond = getPixPerSecond();
    if (!timeTrack || !(pixPerSecond > 0))
        return;
    // Travel in seconds since the last step, or since the press. The x of the last point is left
    // alone until a step is made, so slow movements add up.
    const double dt = (point.x - _lastMousePoint.x) / pixPerSecond;
    QVBarTimeDefinition* section = timeTrack->getBarTimeDefinitionForExternalTime(_draggedNote->timeAnchorInMelody());
    const double tempo = section ? section->getTempo() : 120;
    const int dq = int(dt * 3072 / 60 * tempo);

    // A finer grid is raised to the minimum: 24 becomes 96, while 384 stays.
    const int grid = std::max(_hrmvView->getDynamicQuantizeQuanta(keyFlags), kMinimumDragGrid);
    const int q = _draggedNote->getCurrentScoreNotePositionQuanta();
    const int s = timeTrack->getQuantaForTime(timeTrack->getTimeForQuanta(q), grid);
    // next and previous are the grid points on either side of the note, which need not lie on the
    // grid itself. With q 100, grid 96 and s 96 they are 192 and 96; with q 96 they are 192 and 0.
    int next = 0, previous = 0;
    if (s == q) {
        next = q + grid;
        previous = q - grid;
    } else if (s > q) {
        next = s;
        previous = s - grid;
    } else {
        next = s + grid;
        previous = s;
    }
    int step = 0;
    // The note moves only when the pointer has reached a neighbouring grid point, and then by the
    // exact distance to it. In the example with q 100 the step is 92 upwards or -4 downwards,
    // which also brings the note onto the grid.
    if (q + dq >= next)
        step = next - q;
    else if (q + dq <= previous)
        step = previous - q;
    auto* editor = dynamic_cast<QVEditorView*>(_hrmvView);
    if (step != 0 && editor) {
        editor->offsetScoreNotePositionBy(_draggedNote, step);
        _lastMousePoint.x = point.x;
    }
    // Between steps the current position follows the pointer by dt; after a step it sits on the
    // note's new score time.
    setPositionToScoreTimeOfNote(_draggedNote, step != 0 ? 0 : dt);
    setNeedsDisplay();
}

void QVScoreNoteView::mouseUp(_KTPoint point, int)
{
    if (!_hrmvView)
        return;
    if (_draggedNote) {
        // Takes back the offset left by an unfinished step. When the time scale is valid, the
        // clicked time taken below replaces this position.
        setPositionToScoreTimeOfNote(_draggedNote, 0);
        setNeedsDisplay();
    }
    _draggedNote = nullptr;
    // The melody view takes the clicked time, so that its marker and the
    // window's controls follow.
    const float pixPerSecond = getPixPerSecond();
    if (pixPerSecond > 0)
        _hrmvView->takeCurrentPosition((point.x - getContentAnchor().x) / pixPerSecond);
}

//==============================================================================
// Background

float QVScoreNoteView::gradientGreyAtRow(float y, float height)
{
    // The fifth root brightens quickly near the top: row 0 is 0.7, a 32nd of the height already
    // 0.85, the last row 1. Negative rows are raised to 0 because the power of a negative number
    // with this exponent is not a number.
    return height > 0 ? 0.7f + 0.3f * std::pow(std::max(y, 0.0f) / height, 0.2f) : 0.7f;
}

void QVScoreNoteView::drawGradientRows(KTGraphicsContext* context, _KTRect rect, float height)
{
    context->setLineWidth(1);
    // The rows lie on whole pixels from the strip's top, not from rect's, so partial redraws match
    // up. A rect from 10.5 with height 20 draws rows 10 to 30.
    for (int y = std::max(0, int(std::floor(rect.y))); y <= int(height) && y < rect.y + rect.height; ++y) {
        context->setColor(KTColor::createWithWhiteValue(gradientGreyAtRow(float(y), height)));
        context->strokeLine(rect.x - 1, float(y), rect.x + rect.width, float(y));
    }
}

void QVScoreNoteView::drawStaffLines(KTGraphicsContext* context, _KTRect rect, float height, bool tonal)
{
    const float left = rect.x - 1;
    const float right = rect.x + rect.width;
    context->setLineWidth(1);
    context->setColor(KTColor::createWithWhiteValue(0.666f));
    context->strokeLine(left, height - 2, right, height - 2);
    context->setColor(KTColor::createWithWhiteValue(0));
    context->strokeLine(left, height - 1, right, height - 1);
    // In a strip 100 high the staff lines fall on 62, 56, 50, 44 and 38, so the third one is the
    // middle line.
    const float middle = height / 2;
    if (tonal)
        for (int i = 1; i <= 5; ++i)
            context->strokeLine(left, middle + kStaffBase - kLineDistance * i, right, middle + kStaffBase - kLineDistance * i);
    else
        context->strokeLine(left, middle, right, middle);
}

void QVScoreNoteView::drawBackgroundForRect(_KTRect rect, KTList*)
{
    QVArrangement* arrangement = getArrangement();
    QVTimeTrack* timeTrack = arrangement ? arrangement->getTimeTrack() : nullptr;
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    if (!timeTrack || !context)
        return;
    const float height = getBounds().height;
    context->saveState();
    // The rows and lines begin a pixel left of rect; the clip keeps them from painting outside it.
    context->addClipRect(rect);
    drawGradientRows(context, rect, height);
    drawStaffLines(context, rect, height, notesHaveTonalMeaning());

    const float pixPerSecond = getPixPerSecond();
    if (pixPerSecond > 0) {
        const float anchorX = getContentAnchor().x;
        // Ten pixels are added on both sides, so that a bar line at the very edge of rect is not
        // lost to rounding.
        const double from = (rect.x - 10 - anchorX) / pixPerSecond;
        const double to = (rect.x + rect.width + 10 - anchorX) / pixPerSecond;
        context->setColor(KTColor::createWithWhiteValue(0.3f));
        // The client keeps the place in the bar sequence while the loop walks forward. It belongs
        // to this method until it is handed back to the time track after the loop.
        QVTimeTrackClient* client = timeTrack->createTimeTrackClient();
        double barStart = 0;
        int bar = 0;
        bool startsSection = false;
        client->getBarStartTimeAndNumberForExternalTime(from, &barStart, &bar, &startsSection);
        // A degenerate map that does not advance would loop for ever.
        for (int guard = 0; barStart < to && guard < 100000; ++guard) {
            // Rounds to the nearest whole pixel: 99.6 is drawn at 100.
            const float x = std::floor(float(barStart * pixPerSecond + anchorX + 0.5f));
            context->strokeLine(x, 0, x, height - 2);
            const double previous = barStart;
            client->getNextBarStartTime(&barStart, &bar, &startsSection);
            if (!(barStart > previous))
                break;
        }
        timeTrack->deleteTimeTrackClient(client);
    }
    context->restoreState();
}
