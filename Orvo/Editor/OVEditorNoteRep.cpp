/*
 * Works out where a note's tube and envelope lie in the editor and draws them.
 * getNewBackgroundRect runs calcRects when position or shape is invalid; calcRects sets the
 * rectangles and, for a new shape, the envelope scale, and empties the column values. draw refills
 * these through _makeDispEnvelope when their count differs from the tube's width. Both
 * calculations ask involvedNotes which notes the tube spans.
 */
#include "Orvo/Editor/OVEditorNoteRep.h"

#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/UserInterface/Representations/TZRepresentationTypes.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "Orvo/Editor/OVAppearance.h"
#include "Orvo/Editor/OVEditorView.h"

#include <algorithm>
#include <cmath>

KT_IMPLEMENT_CLASS(OVEditorNoteRep, QVNoteDisplayRep)

namespace {

// Halves away from zero, as the time axis needs on both sides of zero.
int roundTubeX(double value) { return int(std::lround(value)); }

} // namespace

void OVEditorNoteRep::initObject()
{
    QVNoteDisplayRep::initObject();
    setRepresentationType(TZRepresentationTypes::si()->representationTypeFor(OVEditorNoteRepType));
}

void OVEditorNoteRep::releaseObjects()
{
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<float>().swap(_envelopeValues);
    QVNoteDisplayRep::releaseObjects();
}

OVEditorView* OVEditorNoteRep::getEditor() { return dynamic_cast<OVEditorView*>(getRepresentationView()); }

QVMelodyNote* OVEditorNoteRep::getNote() { return dynamic_cast<QVMelodyNote*>(_displayedItem); }

void OVEditorNoteRep::invalidateEnvelope() { invalidate(TZInvalidAll, TZInvalidateRegister); }

// Fills all four outputs on every path. By default they are the tube's own note three times, which
// can be null, and no members; callers therefore check the note first. The group's notes replace
// them only while groups are selected and the group is not empty.
void OVEditorNoteRep::involvedNotes(QVMelodyNote** first, QVMelodyNote** last, QVMelodyNote** pitch, KTList** members)
{
    QVMelodyNote* note = getNote();
    *first = *last = *pitch = note;
    *members = nullptr;
    OVEditorView* editor = getEditor();
    if (!note || !editor || !editor->shouldSelectNoteGroups() || !note->isNoteGroupMember())
        return;
    KTList* group = note->getContainingNoteGroup();
    if (!group || group->getCount() == 0)
        return;
    *first = static_cast<QVMelodyNote*>(group->getObjectAtIndex(0));
    *last = static_cast<QVMelodyNote*>(group->getLastObject());
    *pitch = note->getNoteGroupMainNote();
    *members = group;
}

void OVEditorNoteRep::calcRects()
{
    QVMelodyNote* note = getNote();
    OVEditorView* editor = getEditor();
    QVWaveSegment* segment = note ? note->containingWaveSegment() : nullptr;
    if (!segment || !editor)
        return;
    QVMelodyNote *first, *last, *pitchNote;
    KTList* members;
    involvedNotes(&first, &last, &pitchNote, &members);
    const double pps = editor->getPixPerSecond();
    const float ppc = editor->getCentHeight();
    const _KTPoint anchor = editor->getContentAnchor();
    OVAppearance* appearance = OVAppearance::si();
    const float noteHeightInCent = appearance ? appearance->getNoteHeightInCent() : 150.0f;
    const float envelopePow = appearance ? appearance->getNoteEnvelopePow() : 0.5f;

    QVWaveSegment* firstSegment = first->containingWaveSegment() ? first->containingWaveSegment() : segment;
    QVWaveSegment* lastSegment = last->containingWaveSegment() ? last->containingWaveSegment() : segment;
    // lround puts a start of -2.6 on -3, where int(value + 0.5) would give -2 and shift tubes left
    // of zero.
    const int startX = roundTubeX(firstSegment->displayExternalTimeForSourceTime(first->startInSourceWave()) * pps + anchor.x);
    const int endX = roundTubeX(lastSegment->displayExternalTimeForSourceTime(last->endInSourceWave()) * pps + anchor.x);
    // Both end columns count: 100 to 149 makes 50 pixels.
    const int width = std::max(1, endX - startX + 1);

    float envelopeHeight = _envelopeRect.height;
    // Runs for a changed shape only; a mere move keeps the old height and values. Clearing the
    // values makes their count differ from the tube's width, so the next draw that shows the
    // envelope builds them again.
    if (_invalidMask & TZInvalidShape) {
        _invalidMask &= ~TZInvalidShape;
        _envelopeScale = std::max(1.0f, ppc * noteHeightInCent) * 0.4f;
        float amplitude = note->getMaximumDisplayAmplitude();
        for (int i = 0; members && i < members->getCount(); ++i)
            amplitude = std::max(amplitude, static_cast<QVMelodyNote*>(members->getObjectAtIndex(i))->getMaximumDisplayAmplitude());
        // The half-height is rounded before it is doubled, so the total is even and lies evenly
        // about the centre. At 0.2 pixels per cent and a note height of 150 the scale is 30 * 0.4
        // = 12; amplitude 0.25 to the power 0.5 gives 6, and the height is 6 * 2 + 2 = 14.
        envelopeHeight = float(int(_envelopeScale * std::pow(std::max(0.0f, amplitude), envelopePow) + 0.5f) * 2 + 2);
        _envelopeValues.clear();
    }
    const int centreY = int(anchor.y - pitchNote->displayPitchCenter() * ppc + 0.5f);
    _envelopeRect = KTMakeRect(float(startX), float(centreY) - envelopeHeight / 2, float(width), std::max(1.0f, envelopeHeight));

    const int tubeHeight = int(ppc * 100 + 0.5f);
    float assigned = pitchNote->assignedPitchCenter(-1, editor->getToneScale());
    // A drag in pitch steps keeps the note on its step and leaves the way not
    // yet taken to the next step as the note's pitch correction, which is
    // folded away when the mouse comes up. Counted in, it slid the tube
    // against the pointer (dragged up, the note went down) until the step.
    if (editor->isDraggingPitchInSteps() && isSelected())
        assigned -= pitchNote->pitchCorrection();
    // Pitch grows upwards but y downwards, and half the tube leads from its centre to its top
    // edge: anchor 500, 0.2 pixels per cent and 1000 cents give 500 - 200 - 10 = 290.
    const int tubeY = int(anchor.y - ppc * assigned - 0.5f * float(tubeHeight) + 0.5f);
    _appearanceRect = _selectionRect = KTMakeRect(float(startX), float(tubeY), float(width), float(std::max(1, tubeHeight)));
    _newBackgroundRect = appearance ? appearance->getOVEditorNoteBackgroundRect(_appearanceRect, _envelopeRect)
                                    : _envelopeRect;
}

_KTRect OVEditorNoteRep::getNewBackgroundRect()
{
    // calcRects itself tests the shape bit to decide about the envelope height, so the bits are
    // cleared after the call, not before it.
    if (_invalidMask & (TZInvalidPosition | TZInvalidShape)) {
        calcRects();
        _invalidMask &= ~(TZInvalidPosition | TZInvalidShape);
        _backgroundRectHasChanged = true;
    }
    return QVNoteDisplayRep::getNewBackgroundRect();
}

float OVEditorNoteRep::readEnvelope(QVWaveSegment* segment, double t0, double t1, bool continues, bool withEdits)
{
    return segment->displayEnvelopeForExternalTimeRange(t0, t1, continues, withEdits);
}

void OVEditorNoteRep::_makeDispEnvelope()
{
    _envelopeValues.clear();
    QVMelodyNote* note = getNote();
    OVEditorView* editor = getEditor();
    QVWaveSegment* segment = note ? note->containingWaveSegment() : nullptr;
    const int n = int(_appearanceRect.width);
    if (!segment || !editor || editor->getPixPerSecond() <= 0 || n <= 0)
        return;
    QVMelodyNote *first, *last, *pitchNote;
    KTList* members;
    involvedNotes(&first, &last, &pitchNote, &members);
    // A muted note still shows the shape it would have, at its own level.
    const bool muted = pitchNote->isMuted();
    // A muted note is read without edits below, so its own amplitude is multiplied in here.
    const float factor = muted ? _envelopeScale * pitchNote->amplitude() : _envelopeScale;
    QVWaveSegment* firstSegment = first->containingWaveSegment() ? first->containingWaveSegment() : segment;
    const double t0 = firstSegment->displayExternalTimeForSourceTime(first->startInSourceWave());
    const double step = 1.0 / editor->getPixPerSecond();
    OVAppearance* appearance = OVAppearance::si();
    const float power = appearance ? appearance->getNoteEnvelopePow() : 0.5f;
    _envelopeValues.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        // Each column's range starts at t0 and ends one pixel further: at 100 pixels per second
        // column 0 ends 0.01 s after t0, column 2 0.03 s after. From the second column on the scan
        // continues, so columns must be read from left to right.
        const float value = readEnvelope(segment, t0, t0 + (i + 1) * step, i > 0, !muted);
        // A negative base with a fractional exponent would make pow return NaN, hence the floor at
        // zero.
        _envelopeValues[size_t(i)] = std::pow(std::max(0.0f, value), power) * factor;
    }
}

void OVEditorNoteRep::draw(_KTRect rect)
{
    KTGraphicsContext* gc = KTGraphicsContext::getCurrentContext();
    OVEditorView* editor = getEditor();
    OVAppearance* appearance = OVAppearance::si();
    if (!gc || !editor || !appearance || !getNote()) {
        commitDrawing();
        return;
    }
    const int level = editor->getCurrentDrawingLevel();
    gc->saveState();
    gc->addClipRect(_newBackgroundRect);
    QVNoteDisplayRep::draw(rect);
    const float* values = nullptr;
    if (editor->shouldShowEnvelope()) {
        // A stretch changes the width without touching the amplitude: the
        // values then no longer fit the tube and are built again.
        if (_envelopeValues.size() != size_t(std::max(0, int(_appearanceRect.width))))
            _makeDispEnvelope();
        values = _envelopeValues.empty() ? nullptr : _envelopeValues.data();
    }
    appearance->drawOVEditorNote(_appearanceRect, _envelopeRect, values, _isSelected ? 2 : 1, getNote()->isMuted(), true, level);
    gc->restoreState();
    commitDrawing();
    _selectionRect = _appearanceRect;
}

void OVEditorNoteRep::drawOutlineImageAtPoint(_KTPoint point)
{
    KTGraphicsContext* gc = KTGraphicsContext::getCurrentContext();
    OVAppearance* appearance = OVAppearance::si();
    if (!gc || !appearance)
        return;
    // The appearance gets a size only, so the origin moves to the point and back again; a return
    // in between would leave later drawing shifted.
    gc->translateByPoint(point);
    appearance->drawOVEditorNoteOutline(KTMakeSize(_appearanceRect.width, _appearanceRect.height));
    gc->translateByPoint(KTMakePoint(-point.x, -point.y));
}

void OVEditorNoteRep::drawScaledOutlineImageAtPoint(_KTPoint point)
{
    KTGraphicsContext* gc = KTGraphicsContext::getCurrentContext();
    OVAppearance* appearance = OVAppearance::si();
    if (!gc || !appearance)
        return;
    gc->translateByPoint(point);
    // The size comes from the rectangle last given to setMovingRect, not from the tube.
    appearance->drawOVEditorNoteOutline(KTMakeSize(_movingRect.width, _movingRect.height));
    gc->translateByPoint(KTMakePoint(-point.x, -point.y));
}
