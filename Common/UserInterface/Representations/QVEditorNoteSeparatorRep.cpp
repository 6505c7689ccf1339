/*
 * Places and draws the strips that mark where notes and wave segments start and end. Each
 * calcRects takes a time and a pitch from the displayed note, turns them into pixels through a
 * Geometry built on the spot, and stores one rectangle as appearance, selection and background
 * area. The draw methods paint from that stored rectangle, so calcRects must run again after a
 * change of scale, anchor or note. The offset subtracted from x in calcRects pairs with a column
 * offset in the drawing code, and the two must change together.
 */
#include "Common/UserInterface/Representations/QVEditorNoteSeparatorRep.h"

#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Melody/QVNote.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/UserInterface/MelodyViews/QVEditorView.h"
#include "Common/UserInterface/Representations/QVEditorNoteRep.h"
#include "Common/UserInterface/Representations/TZRepresentationTypes.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"

#include <algorithm>
#include <cmath>

KT_IMPLEMENT_CLASS(QVEditorNoteSeparatorRep, QVNoteDisplayRep)
KT_IMPLEMENT_CLASS(QVEditorRhythmNoteSepaRep, QVEditorNoteSeparatorRep)
KT_IMPLEMENT_CLASS(QVEditorSegmStartSepaRep, QVNoteDisplayRep)
KT_IMPLEMENT_CLASS(QVEditorSegmEndSepaRep, QVNoteDisplayRep)

using QVEditorNoteDrawing::roundX;
using QVEditorNoteDrawing::roundY;

namespace {

// Columns 0 to 6, with column 3 in the middle; the offsets 1, 3 and 6 used below rest on this
// width.
constexpr float kStripWidth = 7;

// Snapshot of the view's scale and the note's segment, taken for one calculation and not kept.
// Check valid() before xOfSourceTime, which dereferences the segment.
struct Geometry {
    QVNote* note = nullptr;
    QVWaveSegment* segment = nullptr;
    QVEditorView* view = nullptr;
    // Scale and anchor stay zero when the representation has no editor view.
    double pps = 0;
    float pxPerCent = 0;
    _KTPoint anchor = {0, 0};

    explicit Geometry(TZDisplayRep* rep)
    {
        note = dynamic_cast<QVNote*>(rep->getDisplayedItem());
        segment = note ? note->containingWaveSegment() : nullptr;
        view = dynamic_cast<QVEditorView*>(rep->getRepresentationView());
        if (view) {
            pps = view->getPixPerSecond();
            pxPerCent = view->getCentHeight();
            anchor = view->getContentAnchor();
        }
    }
    bool valid() const { return note && segment && view; }
    double xOfSourceTime(double t) const { return anchor.x + pps * segment->displayExternalTimeForSourceTime(t); }
    // Higher pitches get smaller y: with the anchor at 400 and 0.5 pixels per cent, 600 cents
    // lands on 100.
    int pitchY(float cents) const { return roundY(anchor.y - pxPerCent * cents); }
    // 200 cents above and below the pitch, at least one pixel.
    _KTRect strip(double x, float cents) const
    {
        // Reach and height are truncated separately, so the height can exceed twice the reach:
        // 0.253 pixels per cent gives a reach of 50 and a height of 101.
        const float reach = std::trunc(pxPerCent * 200);
        const float height = std::max(1.0f, std::trunc(pxPerCent * 400));
        return KTMakeRect(float(roundX(x)), float(pitchY(cents)) - reach, kStripWidth, height);
    }
};

void setColor(KTGraphicsContext* gc, float r, float g, float b) { gc->setColor(KTColor::createWithRGBValues(r, g, b)); }

// The two lines and the two flags of a segment separator; direction +1
// points right (a start), -1 left (an end).
void drawSegmentFlag(TZDisplayRep* rep, _KTRect r, bool start)
{
    KTGraphicsContext* gc = KTGraphicsContext::getCurrentContext();
    auto* view = dynamic_cast<QVEditorView*>(rep->getRepresentationView());
    if (!gc || !view)
        return;
    // Selection changes the colours only in separation mode; otherwise both states share the same
    // two greys.
    const bool separating = view->isEditNoteSeparationMode();
    const bool selected = rep->isSelected();
    float light[3] = {0.8f, 0.8f, 0.8f}, dark[3] = {0.5f, 0.5f, 0.5f};
    if (separating) {
        const float selectedLight[3] = {1, 0.5f, 0.5f}, unselectedLight[3] = {0.5f, 0.5f, 0.5f};
        const float selectedDark[3] = {1, 0, 0}, unselectedDark[3] = {0.1f, 0.1f, 0.1f};
        std::copy_n(selected ? selectedLight : unselectedLight, 3, light);
        std::copy_n(selected ? selectedDark : unselectedDark, 3, dark);
    }
    const float x = r.x, y = r.y, h = r.height;
    // The light line lies on the segment boundary and the dark one a pixel inside it. For a strip
    // at x = 100, a start has them at 101 and 102 with flag tips at 106; an end has them at 106
    // and 105 with tips at 101.
    const float lightX = start ? x + 1 : x + 6, darkX = start ? x + 2 : x + 5, tipX = start ? x + 6 : x + 1;
    gc->saveState();
    gc->setLineWidth(1);
    setColor(gc, light[0], light[1], light[2]);
    gc->strokeLine(lightX, y + 1, lightX, y + h - 2);
    setColor(gc, dark[0], dark[1], dark[2]);
    gc->strokeLine(darkX, y + 1, darkX, y + h - 2);
    // One triangle hangs from the strip's top and one stands on its bottom, each with an upright
    // side of 4 pixels along the dark line. They are filled in the dark colour, which is still set
    // from that line.
    for (const auto& [baseY, tipY] : {std::pair{y + 1, y + 5}, std::pair{y + h - 1, y + h - 5}}) {
        gc->openPath();
        gc->moveTo(darkX, baseY);
        gc->lineTo(tipX, baseY);
        gc->lineTo(darkX, tipY);
        gc->closePath();
        gc->fillCurrentPath();
    }
    gc->restoreState();
}

} // namespace

//==============================================================================
// Between two notes (13)

void QVEditorNoteSeparatorRep::initObject()
{
    QVNoteDisplayRep::initObject();
    setRepresentationType(TZRepresentationTypes::si()->representationTypeFor(QVEditorNoteSeparatorRepType));
}

QVNote* QVEditorNoteSeparatorRep::getNote() { return dynamic_cast<QVNote*>(_displayedItem); }

QVEditorView* QVEditorNoteSeparatorRep::getEditorView() { return dynamic_cast<QVEditorView*>(getRepresentationView()); }

// Does not check the geometry itself; the caller must have found it valid.
void QVEditorNoteSeparatorRep::setStrip(double x, float cents)
{
    const Geometry g(this);
    _appearanceRect = _selectionRect = _newBackgroundRect = g.strip(x, cents);
}

// Covers 200 cents beyond the outer one of the two pitches on either side. With 0.5 pixels per
// cent and the notes at y 300 and 200, the strip starts at 100 and is 300 high, ending at 400. If
// the geometry is not valid, the old rectangles stay.
void QVEditorNoteSeparatorRep::calcRects()
{
    const Geometry g(this);
    if (!g.valid())
        return;
    // Three pixels to the left puts the strip's middle column on the note's start.
    const double x = g.xOfSourceTime(g.note->startInSourceWave()) - 3;
    const int own = g.pitchY(g.note->displayPitchCenter());
    QVMelodyNote* previous = g.note->previousNoteInMelody();
    // Without a previous note both pitches coincide and the strip shrinks to the plain 400 cents.
    const int other = previous ? g.pitchY(previous->displayPitchCenter()) : own;
    const float reach = std::trunc(g.pxPerCent * 200);
    const float height = std::max(1.0f, std::trunc(g.pxPerCent * 400) + float(std::abs(own - other)));
    _appearanceRect = _selectionRect = _newBackgroundRect = KTMakeRect(float(roundX(x)), float(std::min(own, other)) - reach, kStripWidth, height);
}

// Takes its place from the stored appearance rectangle, not from the note.
void QVEditorNoteSeparatorRep::strokeMiddleLine(float r, float g, float b)
{
    KTGraphicsContext* gc = KTGraphicsContext::getCurrentContext();
    if (!gc)
        return;
    const _KTRect a = _appearanceRect;
    gc->saveState();
    gc->setLineWidth(1);
    setColor(gc, r, g, b);
    gc->strokeLine(a.x + 3, a.y + 1, a.x + 3, a.y + a.height - 1);
    gc->restoreState();
}

// Pale display takes precedence over separation mode, and a selected separator turns red only in
// the latter.
void QVEditorNoteSeparatorRep::draw(_KTRect rect)
{
    QVNoteDisplayRep::draw(rect);
    QVEditorView* view = getEditorView();
    if (view && view->wantsPaleNotes())
        strokeMiddleLine(0, 0, 0);
    else if (view && view->isEditNoteSeparationMode())
        _isSelected ? strokeMiddleLine(1, 0, 0) : strokeMiddleLine(0.3f, 0.3f, 0.3f);
    else
        strokeMiddleLine(0.6f, 0.6f, 0.6f);
    commitDrawing();
}

// Draws at the rectangle passed in, not at the stored one, so the dragged line can appear away
// from the separator's own place. It is red whatever the selection, and does not call
// commitDrawing.
void QVEditorNoteSeparatorRep::drawMovingLine(_KTRect rect)
{
    KTGraphicsContext* gc = KTGraphicsContext::getCurrentContext();
    if (!gc)
        return;
    gc->saveState();
    gc->setLineWidth(1);
    setColor(gc, 1, 0, 0);
    gc->strokeLine(rect.x + 3, rect.y + 1, rect.x + 3, rect.y + rect.height - 1);
    gc->restoreState();
}

//==============================================================================
// At a rhythm note's anchor (17)

void QVEditorRhythmNoteSepaRep::initObject()
{
    // The base class sets its own type first, so this type has to be set after it.
    QVEditorNoteSeparatorRep::initObject();
    setRepresentationType(TZRepresentationTypes::si()->representationTypeFor(QVEditorRhythmNoteSeparatorRepType));
}

void QVEditorRhythmNoteSepaRep::calcRects()
{
    const Geometry g(this);
    if (!g.valid())
        return;
    // The strip surrounds this note's pitch alone; the previous note plays no part, unlike in the
    // base class.
    setStrip(g.xOfSourceTime(g.note->timeAnchorInSourceWave()) - 3, g.note->displayPitchCenter());
}

void QVEditorRhythmNoteSepaRep::draw(_KTRect rect)
{
    // Skips the direct base class on purpose of order: its draw would stroke a line of its own and
    // commit before this one is drawn.
    QVNoteDisplayRep::draw(rect);
    QVNote* note = getNote();
    // A note of silence or noise gets no line, though calcRects still gives it a strip and a
    // selection area.
    if (note && !note->isSilenceOrNoise())
        _isSelected ? strokeMiddleLine(1, 0, 0) : strokeMiddleLine(0.5f, 0.5f, 0.5f);
    commitDrawing();
}

//==============================================================================
// A wave segment's start (21) and end (22)

void QVEditorSegmStartSepaRep::initObject()
{
    QVNoteDisplayRep::initObject();
    setRepresentationType(TZRepresentationTypes::si()->representationTypeFor(QVEditorSegmStartSepaRepType));
}

void QVEditorSegmStartSepaRep::calcRects()
{
    const Geometry g(this);
    if (!g.valid())
        return;
    // One pixel to the left, because the flag's light line is in column 1 and must fall on the
    // segment's start.
    _appearanceRect = _selectionRect = _newBackgroundRect =
        g.strip(g.xOfSourceTime(g.note->startInSourceWave()) - 1, g.note->displayPitchCenter());
}

void QVEditorSegmStartSepaRep::draw(_KTRect rect)
{
    QVNoteDisplayRep::draw(rect);
    drawSegmentFlag(this, _appearanceRect, true);
    commitDrawing();
}

void QVEditorSegmEndSepaRep::initObject()
{
    QVNoteDisplayRep::initObject();
    setRepresentationType(TZRepresentationTypes::si()->representationTypeFor(QVEditorSegmEndSepaRepType));
}

void QVEditorSegmEndSepaRep::calcRects()
{
    const Geometry g(this);
    if (!g.valid())
        return;
    // Six pixels to the left, because an end flag has its light line in column 6; the strip thus
    // lies inside the segment, before its end.
    _appearanceRect = _selectionRect = _newBackgroundRect =
        g.strip(g.xOfSourceTime(g.note->endInSourceWave()) - 6, g.note->displayPitchCenter());
}

void QVEditorSegmEndSepaRep::draw(_KTRect rect)
{
    QVNoteDisplayRep::draw(rect);
    drawSegmentFlag(this, _appearanceRect, false);
    commitDrawing();
}
