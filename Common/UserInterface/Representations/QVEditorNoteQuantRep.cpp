/*
 * Draws the boxes and bars that show a note's quantized time, its assigned pitch and its formant
 * offset in the editor. The quantize and assignment classes share a base that holds the envelope,
 * has the subclass fill it when it is first needed, and renders box and outline from it. calcRects
 * must run before any drawing, since it sets the rectangle and amplitude scale that sampling uses,
 * and its shape branch drops envelope and images together. The formant bar stands apart: it has
 * neither envelope nor image and is stroked directly in draw.
 */
#include "Common/UserInterface/Representations/QVEditorNoteQuantRep.h"

#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/UserInterface/Appearances/QVAppearance.h"
#include "Common/UserInterface/MelodyViews/QVEditorView.h"
#include "Common/UserInterface/Representations/QVEditorNoteRep.h"
#include "Common/UserInterface/Representations/TZDrawFrame.h"
#include "Common/UserInterface/Representations/TZRepresentationTypes.h"
#include "KTFoundation/Runtime/KTObject.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"

#include <algorithm>
#include <cmath>

KT_IMPLEMENT_CLASS(QVEditorNoteTargetRep, QVNoteDisplayRep)
KT_IMPLEMENT_CLASS(QVEditorNoteQuantRep, QVEditorNoteTargetRep)
KT_IMPLEMENT_CLASS(QVEditorNoteAssignmentRep, QVEditorNoteTargetRep)
KT_IMPLEMENT_CLASS(QVEditorNoteFormantRep, QVNoteDisplayRep)

using QVEditorNoteDrawing::roundX;
using QVEditorNoteDrawing::roundY;

//==============================================================================
// The target box

void QVEditorNoteTargetRep::releaseObjects()
{
    // Each subclass supplies its own releasePictures for the image slots it owns; the envelope is
    // shared and is cleared here.
    releasePictures();
    _displayEnvelope.clear();
    QVNoteDisplayRep::releaseObjects();
}

// Only marks the state as invalid; the envelope and images go when calcRects next finds the shape
// bit.
void QVEditorNoteTargetRep::invalidateEnvelope() { invalidate(TZInvalidAll, TZInvalidateRegister); }

QVMelodyNote* QVEditorNoteTargetRep::getNote() { return dynamic_cast<QVMelodyNote*>(_displayedItem); }

QVEditorView* QVEditorNoteTargetRep::getEditorView() { return dynamic_cast<QVEditorView*>(getRepresentationView()); }

QVWaveSegment* QVEditorNoteTargetRep::getSegment()
{
    QVMelodyNote* note = getNote();
    return note ? note->containingWaveSegment() : nullptr;
}

// Draws in the box's own coordinates, with 0, 0 at its top left corner, so the caller has to set
// up the target or the offset. The envelope outline is drawn in both modes; shading adds the
// filled bands and the border beneath it.
void QVEditorNoteTargetRep::renderTarget(bool shading)
{
    QVMelodyNote* note = getNote();
    QVEditorView* view = getEditorView();
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    if (!note || !view || !context || note->isSilenceOrNoise())
        return;
    if (_displayEnvelope.empty())
        _makeDispEnvelope();
    const float w = _appearanceRect.width, h = _appearanceRect.height;
    // The last column is left out, as in the clip of drawClipped: a box 151 wide uses 150 samples.
    // A shorter envelope ends the drawing here, because the loops below index it without a check.
    const int n = int(w - 1);
    if (n <= 0 || _displayEnvelope.size() < size_t(n))
        return;
    const bool grey = QVAppearance::si()->hasGrayBackground();
    KTColor* frame = grey ? KTColor::createWithRGBValues(0.2f, 0.2f, 0.2f) : KTColor::createWithRGBValues(0, 0, 1);
    if (shading) {
        // The number of bands grows with the square root of the note's size. With 0.5 pixels per
        // cent and a note height of 100 the root of 75 is cut to 8, which makes 10 bands.
        const int layers = int(std::sqrt(view->getCentHeight() * view->getNoteHeight() * 1.5f)) + 2;
        // Nested bands, lighter towards the edge.
        for (int k = 0; k < layers; ++k) {
            // With 10 layers r falls from 1 to 0.1. The first band fills the full height at level
            // 0.7 and the last is a thin strip in the middle at 0.97. The order has to run from
            // tall to thin, since each fill covers the middle of the one before.
            const float r = 1 - float(k) / layers;
            const float g = 1 - 0.3f * r;
            context->setColor(grey ? KTColor::createWithRGBValues(g, g, g) : KTColor::createWithRGBValues(g, g, 1));
            context->fillRect(KTMakeRect(0, (h - 1 - (h - 1) * r) / 2 + 1, w - 1, (h - 1) * r));
        }
        // The border follows the fills, which would otherwise paint over it.
        context->setColor(frame);
        context->strokeRect(KTMakeRect(0, 1, w - 1, h - 2));
    }
    const float mid = h / 2;
    context->setColor(frame);
    // One closed path: forward along the lower edge, back along the mirrored upper edge. Both ends
    // are drawn in to the centre line, so the shape closes even if the first or last sample is not
    // 0.
    context->openPath();
    context->moveTo(0, mid);
    for (int i = 0; i < n; ++i)
        context->lineTo(float(i), mid + _displayEnvelope[size_t(i)]);
    context->lineTo(float(n - 1), mid);
    for (int i = n - 1; i >= 0; --i)
        context->lineTo(float(i), mid - _displayEnvelope[size_t(i)]);
    context->lineTo(0, mid);
    context->strokeCurrentPath();
    context->disposePath();
}

// Renders into the given image. The two floats and the last char are ignored, as the size comes
// from _appearanceRect. An early return inside renderTarget still reaches unlockFocus.
void QVEditorNoteTargetRep::_drawImage(KTImage* image, float, float, char shading, char)
{
    if (!image)
        return;
    image->lockFocus();
    renderTarget(shading != 0);
    image->unlockFocus();
}

// Does the clipping and bookkeeping shared by the subclasses and calls the given member for the
// picture itself. The selection rectangle is reset and the drawing committed even without a
// graphics context.
void QVEditorNoteTargetRep::drawClipped(_KTRect rect, void (QVEditorNoteTargetRep::*picture)(_KTPoint))
{
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    if (context) {
        context->saveState();
        context->addClipRect(KTMakeRect(_appearanceRect.x, _appearanceRect.y, _appearanceRect.width - 1, _appearanceRect.height));
        QVNoteDisplayRep::draw(rect);
        (this->*picture)(KTMakePoint(_appearanceRect.x, _appearanceRect.y));
        context->restoreState();
    }
    _selectionRect = _appearanceRect;
    commitDrawing();
}

//==============================================================================
// Quantize target

void QVEditorNoteQuantRep::initObject()
{
    QVEditorNoteTargetRep::initObject();
    setRepresentationType(TZRepresentationTypes::si()->representationTypeFor(QVEditorNoteQuantRepType));
}

void QVEditorNoteQuantRep::releasePictures() { KTReleaseAndClear(_targetImage); }

void QVEditorNoteQuantRep::calcRects()
{
    QVMelodyNote* note = getNote();
    QVWaveSegment* segment = getSegment();
    QVEditorView* view = getEditorView();
    if (!note || !segment || !view)
        return;
    const double pps = view->getPixPerSecond();
    const float pxPerCent = view->getCentHeight();
    const _KTPoint anchor = view->getContentAnchor();
    QVMelody* master = view->getCurrentQuantizeMasterMelody();
    QVMelodyNote* next = note->nextNoteInSegment();
    // Pixel position of the anchor as displayed now; xq below is the same anchor after quantizing.
    const double xAnchor = anchor.x + pps * segment->displayExternalTimeForSourceTime(note->timeAnchorInSourceWave());
    const double quantized = note->getQuantizedPositionForQuantizeMaster(master);
    const double xq = anchor.x + pps * quantized;
    // The note ends where the quantized next note will start. If the next anchor goes to 3.0 s and
    // lies 0.1 s after its note's start, this one ends at 2.9 s. The last note of a segment has no
    // such limit and adds its own anchorDistDurationInMelody.
    const double xEnd = next
        ? anchor.x + pps * (next->getQuantizedPositionForQuantizeMaster(master) - (next->timeAnchorInMelody() - next->externalTimeStart()))
        : anchor.x + pps * (quantized + note->anchorDistDurationInMelody());
    // A note whose anchor lies at (or past) its end has no span to stretch.
    const double span = anchor.x + pps * segment->displayExternalTimeForSourceTime(note->endInSourceWave()) - xAnchor;
    // Compares the lengths from anchor to end after and before quantizing: 120 pixels over 80 give
    // 1.5. If the next note is quantized to before this anchor, the ratio turns negative and the
    // width falls to 1.
    _stretchRatio = span > 0 ? float((xEnd - xq) / span) : 1.0f;
    // The box begins at the quantized anchor, not at the note's start, so what sounds before the
    // anchor is not shown.
    const int left = roundX(xq);
    const int width = std::max(1, roundX(xEnd) - left + 1);
    // Has to precede the height below, which multiplies by the scale set here.
    if (_invalidMask & TZInvalidShape) {
        _invalidMask &= ~TZInvalidShape;
        _amplitudeScale = pxPerCent * view->getNoteHeight() * 0.4f;
        _displayEnvelope.clear();
        releasePictures();
    }
    // With 0.5 pixels per cent and scale 20, an amplitude of 0.8 gives 32 + 30 = 62 pixels. An
    // amplitude of 0.1 gives only 34 and is raised to 50 by the next step.
    int height = 2 * roundY(note->getMaximumDisplayAmplitude() * _amplitudeScale) + int(pxPerCent * 60);
    // Never lower than a semitone.
    if (pxPerCent * 100 > height)
        height = roundY(pxPerCent * 100);
    height = std::max(1, height);
    const float top = float(roundY(anchor.y - pxPerCent * note->displayPitchCenter())) - float(height) / 2;
    _appearanceRect = _selectionRect = KTMakeRect(float(left), top, float(width), float(height));
    _newBackgroundRect = KTMakeRect(float(left - 1), top - 1, float(width + 2), float(height + 2));
}

void QVEditorNoteQuantRep::_makeDispEnvelope()
{
    QVMelodyNote* note = getNote();
    QVWaveSegment* segment = getSegment();
    QVEditorView* view = getEditorView();
    _displayEnvelope.clear();
    // A ratio of 0 or less comes from a target that ends at or before its anchor. It would make
    // the sampling step infinite or negative, so the envelope stays empty and renderTarget draws
    // nothing.
    if (!note || !segment || !view || view->getPixPerSecond() <= 0 || _stretchRatio <= 0)
        return;
    const bool muted = note->isMuted();
    const float factor = _amplitudeScale * (muted ? note->amplitude() : 1.0f);
    // Sampling starts at the anchor to match the left edge set in calcRects.
    const double t0 = segment->displayExternalTimeForSourceTime(note->timeAnchorInSourceWave());
    QVEditorNoteDrawing::sampleEnvelope(
        _displayEnvelope, segment, t0, 1.0 / view->getPixPerSecond() / _stretchRatio, int(_appearanceRect.width), !muted, factor);
}

void QVEditorNoteQuantRep::drawAssignmentImageAtPoint(_KTPoint point)
{
    QVEditorNoteDrawing::drawPicture(
        this, KTMakeSize(_appearanceRect.width, _appearanceRect.height), point, &_targetImage, [this] { renderTarget(true); });
}

// Draws through the appearance rather than renderTarget, and passes no cache slot, so this class
// keeps no image of the outline between calls.
void QVEditorNoteQuantRep::drawOutlineImageAtPoint(_KTPoint point)
{
    QVMelodyNote* note = getNote();
    QVEditorView* view = getEditorView();
    if (!note || !view || note->isSilenceOrNoise())
        return;
    if (_displayEnvelope.empty())
        _makeDispEnvelope();
    // The sampler may have had nothing to work with; the pointer of an empty envelope must not
    // reach drawEditorNote.
    if (_displayEnvelope.empty())
        return;
    QVEditorNoteDrawing::drawPicture(this, KTMakeSize(_appearanceRect.width, _appearanceRect.height), point, nullptr, [&] {
        QVAppearance::si()->drawEditorNote(KTMakeSize(_appearanceRect.width, _appearanceRect.height), _displayEnvelope.data(), 2,
            note->isMuted(), false, view->getNoteHeight(), view->getCentHeight());
    });
}

void QVEditorNoteQuantRep::draw(_KTRect rect)
{
    // The cast turns a member of the subclass into one of the base. That is valid because
    // drawClipped calls it on this same object, which is a QVEditorNoteQuantRep.
    drawClipped(rect, static_cast<void (QVEditorNoteTargetRep::*)(_KTPoint)>(&QVEditorNoteQuantRep::drawAssignmentImageAtPoint));
}

//==============================================================================
// Assignment box

void QVEditorNoteAssignmentRep::initObject()
{
    QVEditorNoteTargetRep::initObject();
    setRepresentationType(TZRepresentationTypes::si()->representationTypeFor(QVEditorNoteAssignmentRepType));
}

void QVEditorNoteAssignmentRep::releasePictures()
{
    KTReleaseAndClear(_assignmentImage);
    KTReleaseAndClear(_outlineImage);
}

// Keeps the note's displayed start and end and moves only its pitch, so this class needs no
// stretch ratio.
void QVEditorNoteAssignmentRep::calcRects()
{
    QVMelodyNote* note = getNote();
    QVWaveSegment* segment = getSegment();
    QVEditorView* view = getEditorView();
    if (!note || !segment || !view)
        return;
    const double pps = view->getPixPerSecond();
    const float pxPerCent = view->getCentHeight();
    const _KTPoint anchor = view->getContentAnchor();
    const int snap = view->getNoteSnapMode();
    // Snap mode 0 passes no scale on to assignedPitchCenter.
    TZToneScale* scale = snap != 0 ? view->getToneScale() : nullptr;
    const int left = roundX(anchor.x + pps * segment->displayExternalTimeForSourceTime(note->startInSourceWave()));
    const int width = std::max(1, roundX(anchor.x + pps * segment->displayExternalTimeForSourceTime(note->endInSourceWave())) - left);
    if (_invalidMask & TZInvalidShape) {
        _invalidMask &= ~TZInvalidShape;
        _amplitudeScale = pxPerCent * view->getNoteHeight() * 0.4f;
        _displayEnvelope.clear();
        releasePictures();
    }
    // Always one semitone high, however loud the note is: 50 pixels at 0.5 pixels per cent.
    const int height = std::max(1, roundY(pxPerCent * 100));
    // Higher pitches lie further up, at smaller y. With the anchor at 400, an assigned pitch of
    // 300 cents and a height of 50, the top is 400 - 150 - 25 = 225.
    const int top = roundY(anchor.y - pxPerCent * note->assignedPitchCenter(snap, scale) - height / 2.0);
    _appearanceRect = _selectionRect = KTMakeRect(float(left), float(top), float(width), float(height));
    _newBackgroundRect = KTMakeRect(float(left - 1), float(top - 1), float(width + 2), float(height + 2));
}

void QVEditorNoteAssignmentRep::_makeDispEnvelope()
{
    QVMelodyNote* note = getNote();
    QVWaveSegment* segment = getSegment();
    QVEditorView* view = getEditorView();
    _displayEnvelope.clear();
    if (!note || !segment || !view || view->getPixPerSecond() <= 0)
        return;
    // Steps exactly one pixel's time per column. Muting is not looked at, so a muted note gets the
    // same shape as a sounding one.
    QVEditorNoteDrawing::sampleEnvelope(_displayEnvelope, segment, segment->displayExternalTimeForSourceTime(note->startInSourceWave()),
        1.0 / view->getPixPerSecond(), int(_appearanceRect.width), true, _amplitudeScale);
}

void QVEditorNoteAssignmentRep::drawAssignmentImageAtPoint(_KTPoint point)
{
    QVEditorNoteDrawing::drawPicture(
        this, KTMakeSize(_appearanceRect.width, _appearanceRect.height), point, &_assignmentImage, [this] { renderTarget(true); });
}

// Needs a slot of its own, since this picture lacks the bands and border of the assignment image.
void QVEditorNoteAssignmentRep::drawOutlineImageAtPoint(_KTPoint point)
{
    QVEditorNoteDrawing::drawPicture(
        this, KTMakeSize(_appearanceRect.width, _appearanceRect.height), point, &_outlineImage, [this] { renderTarget(false); });
}

void QVEditorNoteAssignmentRep::draw(_KTRect rect)
{
    drawClipped(rect, static_cast<void (QVEditorNoteTargetRep::*)(_KTPoint)>(&QVEditorNoteAssignmentRep::drawAssignmentImageAtPoint));
}

//==============================================================================
// Formant bar

void QVEditorNoteFormantRep::initObject()
{
    QVNoteDisplayRep::initObject();
    setRepresentationType(TZRepresentationTypes::si()->representationTypeFor(QVEditorNoteFormantRepType));
}

void QVEditorNoteFormantRep::calcRects()
{
    auto* note = dynamic_cast<QVMelodyNote*>(_displayedItem);
    QVWaveSegment* segment = note ? note->containingWaveSegment() : nullptr;
    auto* view = dynamic_cast<QVEditorView*>(getRepresentationView());
    if (!note || !segment || !view)
        return;
    const double pps = view->getPixPerSecond();
    const _KTPoint anchor = view->getContentAnchor();
    // Two pixels are taken off at each end, which keeps the bars of adjoining notes apart. A note
    // shown from 100 to 160 gets a bar from 102 to 158.
    const int left = roundX(anchor.x + pps * segment->displayExternalTimeForSourceTime(note->startInSourceWave()) + 2);
    const int right = roundX(anchor.x + pps * segment->displayExternalTimeForSourceTime(note->endInSourceWave()) - 2);
    // A note of about 4 pixels or less gets a bar that is neither drawn nor hit.
    const int width = right - left;
    // When the play algorithm can't change formants, the offset is ignored and the bar rests at
    // the note's pitch centre.
    const float offset = note->playAlgorithmCanChangeFormants() ? note->formantOffsetInCent() : 0;
    // The final 4 centres the bar of height 8 on its pitch. With the anchor at 400, offset 100,
    // pitch centre 300 and 0.5 pixels per cent, the top is 196.
    const int top = roundY(anchor.y - (offset + note->displayPitchCenter()) * view->getCentHeight()) - 4;
    _appearanceRect = _newBackgroundRect = KTMakeRect(float(left), float(top), float(width), 8);
    // The area that can be hit reaches 4 pixels beyond the visible bar above and below, as 8
    // pixels are hard to grab.
    _selectionRect = KTMakeRect(float(left), float(top - 4), float(width), 16);
}

void QVEditorNoteFormantRep::draw(_KTRect rect)
{
    QVNoteDisplayRep::draw(rect);
    auto* note = dynamic_cast<QVMelodyNote*>(_displayedItem);
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    const _KTRect r = _appearanceRect;
    if (note && context && !note->isSilenceOrNoise() && r.width > 0) {
        // A selected note whose formants can't be changed gets the plain frame without the
        // coloured line.
        if (_isSelected && note->playAlgorithmCanChangeFormants()) {
            context->saveState();
            // The 3 pixel line goes first so that the 1 pixel line stays visible on top of it. The
            // saved state keeps colour and line width from carrying over into the frame below.
            QVAppearance::si()->setColorForSelectedFormantBar(false);
            context->setLineWidth(3);
            context->strokeLine(r.x + 2, r.y + 4, r.x + r.width - 3, r.y + 4);
            QVAppearance::si()->setColorForSelectedFormantBar(true);
            context->setLineWidth(1);
            context->strokeLine(r.x + 2, r.y + 4, r.x + r.width - 3, r.y + 4);
            context->restoreState();
        }
        TZDrawFrame(KTMakeRect(r.x, r.y, r.width - 1, r.height - 1), TZFrameRaised);
    }
    commitDrawing();
}
