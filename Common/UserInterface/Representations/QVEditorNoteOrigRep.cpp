/*
 * Draws a note's blob over the span it gets when its source times are read in one time map and
 * played back in another. calcRects turns the two maps into a pixel span, a stretch ratio and an
 * amplitude scale. makeDisplayEnvelope samples the source with those values, and drawPicture hands
 * the samples to the appearance and keeps one image for each look. Envelope and images are dropped
 * together when the shape is invalid and are rebuilt at the next drawing, so calcRects must have
 * run first.
 */
#include "Common/UserInterface/Representations/QVEditorNoteOrigRep.h"

#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/UserInterface/Appearances/QVAppearance.h"
#include "Common/UserInterface/MelodyViews/QVDefEditorView.h"
#include "Common/UserInterface/Representations/QVEditorNoteRep.h"
#include "Common/UserInterface/Representations/TZRepresentationTypes.h"
#include "KTFoundation/Runtime/KTObject.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"

#include <algorithm>

KT_IMPLEMENT_CLASS(QVEditorNoteOrigRep, QVNoteDisplayRep)

using QVEditorNoteDrawing::roundX;
using QVEditorNoteDrawing::roundY;

void QVEditorNoteOrigRep::initObject()
{
    QVNoteDisplayRep::initObject();
    setRepresentationType(TZRepresentationTypes::si()->representationTypeFor(QVEditorNoteOrigRepType));
}

void QVEditorNoteOrigRep::releaseObjects()
{
    releasePictures();
    _displayEnvelope.clear();
    QVNoteDisplayRep::releaseObjects();
}

// Leaves both slots null, which drawPicture takes as the sign that the envelope is needed again.
void QVEditorNoteOrigRep::releasePictures()
{
    KTReleaseAndClear(_selectedImage);
    KTReleaseAndClear(_unselectedImage);
}

// Frees nothing itself; the work waits for the TZInvalidShape branch of calcRects.
void QVEditorNoteOrigRep::invalidateEnvelope() { invalidate(TZInvalidAll, TZInvalidateRegister); }

QVMelodyNote* QVEditorNoteOrigRep::getNote() { return dynamic_cast<QVMelodyNote*>(_displayedItem); }

QVDefEditorView* QVEditorNoteOrigRep::getDefinitionView() { return dynamic_cast<QVDefEditorView*>(getRepresentationView()); }

QVWaveSegment* QVEditorNoteOrigRep::getSegment()
{
    QVMelodyNote* note = getNote();
    return note ? note->containingWaveSegment() : nullptr;
}

void QVEditorNoteOrigRep::calcRects()
{
    QVMelodyNote* note = getNote();
    QVWaveSegment* segment = getSegment();
    QVDefEditorView* view = getDefinitionView();
    QVTimeTrack* saved = view ? view->getSavedTimeTrack() : nullptr;
    QVTimeTrack* current = view ? view->getCurrentTimeTrack() : nullptr;
    if (!note || !segment || !saved || !current)
        return;
    const double pps = view->getPixPerSecond();
    const float pxPerCent = view->getCentHeight();
    const _KTPoint anchor = view->getContentAnchor();
    // The recording's beats are counted in the saved map and played in the current one.
    const int qs = saved->getQuantaForTime(float(note->startInSourceWave()), 1);
    const int qe = saved->getQuantaForTime(float(note->endInSourceWave()), 1);
    // If the saved map has a quantum at 2.0 s and the current one has it at 2.4 s, then at 100
    // pixels per second the edge lies 240 pixels right of the anchor, not 200.
    const double xs = anchor.x + pps * current->getTimeForQuanta(qs);
    const double xe = anchor.x + pps * current->getTimeForQuanta(qe);
    QVMelodyNote* next = note->nextNoteInSegment();
    const double spanStart = anchor.x + pps * note->externalTimeStart();
    // The displayed span runs to the start of the next note, so a gap between the two counts as
    // part of this note.
    const double spanEnd = anchor.x + pps * (next ? next->externalTimeStart() : note->externalTimeEnd());
    // A note of no displayed length has nothing to stretch.
    _stretchRatio = spanEnd - spanStart > 0 ? float((xe - xs) / (spanEnd - spanStart)) : 1.0f;
    // Written as a negation so that a NaN is caught as well as zero and negative ratios. The ratio
    // must stay positive because makeDisplayEnvelope divides by it.
    if (!(_stretchRatio > 0))
        _stretchRatio = 1;
    const int left = roundX(xs);
    // One column more than the span, which draw clips off again: edges at 240 and 390 give width
    // 151, of which 150 columns show.
    const int width = std::max(1, roundX(xe) - left + 1);
    float height = _appearanceRect.height;
    // Without this bit the height, scale, envelope and images of the last pass are kept. With 0.5
    // pixels per cent and a note height of 100 the scale is 20, so an amplitude of 0.8 gives a
    // height of 34.
    if (_invalidMask & TZInvalidShape) {
        _invalidMask &= ~TZInvalidShape;
        _amplitudeScale = std::max(1.0f, pxPerCent * view->getNoteHeight()) * 0.4f;
        height = float(2 * roundY(note->getMaximumDisplayAmplitude() * _amplitudeScale) + 2);
        _displayEnvelope.clear();
        releasePictures();
    }
    height = std::max(1.0f, height);
    const float top = float(roundY(anchor.y - pxPerCent * note->displayPitchCenter())) - height / 2;
    _appearanceRect = _selectionRect = KTMakeRect(float(left), top, float(width), height);
    _newBackgroundRect = KTMakeRect(float(left - 1), top - 1, float(width + 2), height + 2);
}

void QVEditorNoteOrigRep::makeDisplayEnvelope()
{
    _displayEnvelope.clear();
    QVMelodyNote* note = getNote();
    QVWaveSegment* segment = getSegment();
    QVDefEditorView* view = getDefinitionView();
    if (!note || !segment || !view || view->getPixPerSecond() <= 0)
        return;
    // A muted note still shows the shape it would have.
    const bool muted = note->isMuted();
    // For a muted note the sampler's flag is false and the note's own amplitude goes into the
    // factor instead. Both follow the same test and have to change together.
    const float factor = _amplitudeScale * (muted ? note->amplitude() : 1.0f);
    const double t0 = segment->displayExternalTimeForSourceTime(note->startInSourceWave());
    // One sample per pixel column, with the time step shortened by the stretch. At 100 pixels per
    // second and ratio 2 the step is 0.005 s, so 200 columns cover 1 s.
    QVEditorNoteDrawing::sampleEnvelope(
        _displayEnvelope, segment, t0, 1.0 / view->getPixPerSecond() / _stretchRatio, int(_appearanceRect.width), !muted, factor);
}

void QVEditorNoteOrigRep::drawPicture(_KTPoint point, int kind, KTImage** cache)
{
    QVMelodyNote* note = getNote();
    QVDefEditorView* view = getDefinitionView();
    if (!note || !view)
        return;
    // A cached image is placed without sampling the source again.
    if (!*cache && _displayEnvelope.empty())
        makeDisplayEnvelope();
    const _KTSize size = KTMakeSize(_appearanceRect.width, _appearanceRect.height);
    QVEditorNoteDrawing::drawPicture(this, size, point, cache, [&] {
        // drawEditorNote gets a bare pointer and the size but no sample count, so an envelope
        // shorter than the width must not reach it.
        if (_displayEnvelope.size() < size_t(std::max(1, int(size.width))))
            return;
        QVAppearance::si()->drawEditorNote(size, _displayEnvelope.data(), kind, note->isMuted(), true, view->getNoteHeight(), view->getCentHeight());
    });
}

// Silence and noise are not filtered out here, so a selected one still shows its shape.
void QVEditorNoteOrigRep::drawSelectedImageAtPoint(_KTPoint point) { drawPicture(point, 1, &_selectedImage); }

void QVEditorNoteOrigRep::drawUnselectedImageAtPoint(_KTPoint point)
{
    QVMelodyNote* note = getNote();
    if (note && note->isSilenceOrNoise())
        return;
    drawPicture(point, 3, &_unselectedImage);
}

void QVEditorNoteOrigRep::draw(_KTRect rect)
{
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    if (context) {
        context->saveState();
        // Cuts off the extra column added by calcRects. The clip must stay between saveState and
        // restoreState, or it would limit whatever is drawn next.
        context->addClipRect(KTMakeRect(_appearanceRect.x, _appearanceRect.y, _appearanceRect.width - 1, _appearanceRect.height));
        QVNoteDisplayRep::draw(rect);
        const _KTPoint origin = KTMakePoint(_appearanceRect.x, _appearanceRect.y);
        if (_isSelected)
            drawSelectedImageAtPoint(origin);
        else
            drawUnselectedImageAtPoint(origin);
        context->restoreState();
    }
    _selectionRect = _appearanceRect;
    commitDrawing();
}
