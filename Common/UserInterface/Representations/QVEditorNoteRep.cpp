/*
 * Draws a note in the editor as its loudness envelope mirrored about a middle line, with an
 * optional pitch curve over it. calcRects places the note in whole pixels from the segment's times
 * and the view's scale, and on a shape change it drops the sampled envelope, the cached pictures
 * and the curve. The draw methods choose a picture by editor mode and selection, then sample the
 * envelope and render into a cache slot if that slot is still empty. Rhythm notes share this
 * machinery and add a mark for inner notes. The current background rectangle must be set before
 * the pitch curve is drawn, because the curve replaces it and the selection rectangle may be taken
 * from it.
 */
#include "Common/UserInterface/Representations/QVEditorNoteRep.h"

#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Melody/QVRhythmNote.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/UserInterface/Appearances/QVAppearance.h"
#include "Common/UserInterface/MelodyViews/QVEditorView.h"
#include "Common/UserInterface/Representations/QVEditorMelodyRep.h"
#include "Common/UserInterface/Representations/TZColorTable.h"
#include "Common/UserInterface/Representations/TZRepresentationTypes.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTDrawPath.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTFoundation/Runtime/KTObject.h"

#include <algorithm>
#include <cmath>

KT_IMPLEMENT_CLASS(QVEditorNoteRep, QVNoteDisplayRep)
KT_IMPLEMENT_CLASS(QVEditorRhythmNoteRep, QVEditorNoteRep)

int QVEditorNoteDrawing::roundX(double v) { return v >= 0 ? int(v + 0.5) : int(v - 0.5); }

// Below zero this differs from roundX, so the two are not interchangeable: -1.6 becomes -1 here
// and -2 there.
int QVEditorNoteDrawing::roundY(double v) { return int(v + 0.5); }

// Fills one value per pixel column. The start of the queried range stays at t0 while its end
// grows: with t0 = 2 and a step of 0.01, column 3 asks for 2 to 2.04. The end is multiplied out
// from t0 and not summed up, so rounding errors do not pile up over a wide note.
void QVEditorNoteDrawing::sampleEnvelope(
    std::vector<float>& out, QVWaveSegment* segment, double t0, double step, int n, bool edited, float factor)
{
    // Clearing comes before the test, so a missing segment or a width of 0 leaves an empty vector,
    // which the drawing code takes to mean that there is no envelope yet.
    out.clear();
    if (!segment || n <= 0)
        return;
    out.resize(size_t(n));
    out[0] = segment->displayEnvelopeForExternalTimeRange(t0, t0 + step, false, edited) * factor;
    for (int i = 1; i < n; ++i)
        out[size_t(i)] = segment->displayEnvelopeForExternalTimeRange(t0, t0 + (i + 1) * step, true, edited) * factor;
}

// Has three ways through: draw the cached image, render a new image into the cache and draw that,
// or render straight into the current context. The render callback draws from (0, 0) in both
// cases. A null cache pointer means that the picture is rendered anew on each call.
void QVEditorNoteDrawing::drawPicture(TZDisplayRep* rep, _KTSize size, _KTPoint point, KTImage** cache, const std::function<void()>& render)
{
    if (cache && *cache) {
        (*cache)->drawAtPoint(point);
        return;
    }
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    if (!context)
        return;
    // A size below one pixel in either direction is not cached and goes to the direct way below.
    if (cache && rep->shouldCacheDrawings() && size.width >= 1 && size.height >= 1) {
        // The image is stored in the caller's slot once it is rendered, and the caller has to
        // release it, which releasePictures does for the note's four slots.
        KTImage* image = KTNewObject<KTImage>();
        image->initOffscreenBitmapWithSizeAndColorDepth(size, 32, true, QVAppearance::si()->getTransparentColor());
        image->lockFocus();
        render();
        image->unlockFocus();
        *cache = image;
        image->drawAtPoint(point);
        return;
    }
    // Moves the origin to the target point because render knows nothing of it. The opposite shift
    // afterwards takes the move back, as no state is saved here.
    context->translateByPoint(point);
    render();
    context->translateByPoint(KTMakePoint(-point.x, -point.y));
}

namespace {

using QVEditorNoteDrawing::roundX;
using QVEditorNoteDrawing::roundY;

// These numbers are handed to the appearance as the drawing kind and also select the slot in
// getCachedImageOfKind, so both places must agree with them.
enum : int { kUnselected = 0, kMelodySelected = 1, kNoteSelected = 2, kPale = 3 };

void setTableColour(KTGraphicsContext* context, float position)
{
    TZColorTable* table = QVAppearance::si()->getNoteColorTable();
    const int size = table->size();
    const int index = std::clamp(int(size * position), 0, std::max(0, size - 1));
    float red = 0, green = 0, blue = 0;
    table->getRGB(index, &red, &green, &blue);
    context->setColor(KTColor::createWithRGBValues(red, green, blue));
}

_KTRect grownVertically(_KTRect rect, float by) { return KTMakeRect(rect.x, rect.y - by, rect.width, rect.height + 2 * by); }

} // namespace

void QVEditorNoteRep::initObject()
{
    QVNoteDisplayRep::initObject();
    setRepresentationType(TZRepresentationTypes::si()->representationTypeFor(QVEditorNoteRepType));
}

void QVEditorNoteRep::releaseObjects()
{
    releasePictures();
    KTReleaseAndClear(_pitchCurvePath);
    _displayEnvelope.clear();
    QVNoteDisplayRep::releaseObjects();
}

// Drawing tests just whether a slot is null, so clearing the pointers is what forces the next draw
// to render again.
void QVEditorNoteRep::releasePictures()
{
    KTReleaseAndClear(_unselectedImage);
    KTReleaseAndClear(_melodySelectedImage);
    KTReleaseAndClear(_noteSelectedImage);
    KTReleaseAndClear(_outlineImage);
}

// Kinds other than the first three, the pale one included, return the outline image. The pale
// picture has no slot of its own. The result is null until that picture has been drawn with
// caching on.
KTImage* QVEditorNoteRep::getCachedImageOfKind(int kind) const
{
    switch (kind) {
    case kUnselected: return _unselectedImage;
    case kMelodySelected: return _melodySelectedImage;
    case kNoteSelected: return _noteSelectedImage;
    default: return _outlineImage;
    }
}

// Null when the displayed item is not a note. The three getters below cast in the same way, so
// callers test the result.
QVNote* QVEditorNoteRep::getNote() { return dynamic_cast<QVNote*>(_displayedItem); }

QVEditorMelodyRep* QVEditorNoteRep::getMelodyRep() { return dynamic_cast<QVEditorMelodyRep*>(_superRepresentation); }

QVEditorView* QVEditorNoteRep::getEditorView() { return dynamic_cast<QVEditorView*>(getRepresentationView()); }

QVWaveSegment* QVEditorNoteRep::getSegment()
{
    QVNote* note = getNote();
    return note ? note->containingWaveSegment() : nullptr;
}

// In display time, not source time. A segment is found through the note, so a segment that is not
// null also means that getNote is not null.
double QVEditorNoteRep::noteStartTime()
{
    QVWaveSegment* segment = getSegment();
    return segment ? segment->displayExternalTimeForSourceTime(getNote()->startInSourceWave()) : 0;
}

// The curve is marked stale even while hidden, so that it is rebuilt when it is next shown. The
// redraw is requested just when the melody shows curves.
void QVEditorNoteRep::invalidatePitchCurve()
{
    _pitchCurveValid = false;
    QVEditorMelodyRep* melodyRep = getMelodyRep();
    if (melodyRep && melodyRep->wantsToShowPitchCurve())
        invalidate(TZInvalidRedraw, TZInvalidateRegister);
}

// Nothing is cleared here. The samples and pictures go when calcRects finds TZInvalidShape in the
// mask.
void QVEditorNoteRep::invalidateEnvelope() { invalidate(TZInvalidAll, TZInvalidateRegister); }

//==============================================================================
// Geometry

void QVEditorNoteRep::calcRects()
{
    // Without a note, segment or view the rectangles keep their last values.
    QVNote* note = getNote();
    QVWaveSegment* segment = getSegment();
    QVEditorView* view = getEditorView();
    if (!note || !segment || !view)
        return;
    const double pps = view->getPixPerSecond();
    const _KTPoint anchor = view->getContentAnchor();
    const double xs = anchor.x + pps * segment->displayExternalTimeForSourceTime(note->startInSourceWave());
    const double xe = anchor.x + pps * segment->displayExternalTimeForSourceTime(note->endInSourceWave());
    const int left = roundX(xs);
    // Both edges are rounded on their own and the end column is counted in: edges at 10.2 and 14.6
    // give left 10, right 15 and width 6. The draw methods clip the last column off, so a
    // following note that starts at 15 does not share it. A very short note still gets one column.
    const int width = std::max(1, roundX(xe) - left + 1);
    float height = _appearanceRect.height;
    // A plain move skips this block and keeps the height, envelope and pictures, which do not
    // depend on the position.
    if (_invalidMask & TZInvalidShape) {
        _invalidMask &= ~TZInvalidShape;
        _amplitudeScale = std::max(1.0f, view->getCentHeight() * view->getNoteHeight()) * 0.4f;
        // The height is even, so its half is a whole number of pixels, and 11 pixels are left
        // above and below the loudest point. With a scale of 8 and an amplitude of 1.5 the peak is
        // 12 pixels and the height 2 * 12 + 22 = 46.
        height = float(2 * roundY(note->getMaximumDisplayAmplitude() * _amplitudeScale) + 22);
        // The samples already contain the amplitude scale, so a new scale makes both them and the
        // pictures rendered from them stale.
        _displayEnvelope.clear();
        releasePictures();
        _pitchCurveValid = false;
    }
    height = std::max(1.0f, height);
    auto* melodyNote = dynamic_cast<QVMelodyNote*>(note);
    const float pitch = view->isCorrectDetectedPitchMode() && melodyNote && melodyNote->hasTonalMeaning()
        ? melodyNote->displayPitchCenterWithPitchDetectCorrection()
        : note->displayPitchCenter();
    // Screen y grows downward, so a higher pitch gives a smaller y. With the anchor at 400, a cent
    // height of 0.1 and a pitch of 600, the centre is at 340, and a height of 46 puts the top at
    // 317.
    const int centreY = roundY(anchor.y - view->getCentHeight() * pitch);
    const float top = float(centreY) - height / 2;
    _appearanceRect = _selectionRect = KTMakeRect(float(left), top, float(width), height);
    _newBackgroundRect = KTMakeRect(float(left - 1), top - 1, float(width + 2), height + 2);
}

bool QVEditorNoteRep::showsPitchCurve()
{
    QVEditorMelodyRep* melodyRep = getMelodyRep();
    auto* note = dynamic_cast<QVMelodyNote*>(getNote());
    return melodyRep && melodyRep->wantsToShowPitchCurve() && note && !note->isSilenceOrNoise() && note->hasTonalMeaning();
}

_KTRect QVEditorNoteRep::rectWithPitchCurve()
{
    QVEditorView* view = getEditorView();
    const float anchorY = view ? view->getContentAnchor().y : 0;
    // The stored curve bounds mix two origins: x is already a view position, while y is relative
    // to the content anchor. A curve from -352 to -340 with the anchor at 400 therefore covers 48
    // to 60.
    const _KTRect curve = KTMakeRect(_pitchCurveBounds.x, _pitchCurveBounds.y + anchorY, _pitchCurveBounds.width, _pitchCurveBounds.height);
    return grownVertically(KTUnionRect(_appearanceRect, curve), 3);
}

_KTRect QVEditorNoteRep::getNewBackgroundRect()
{
    // The rectangles come before the curve, because _makePitchCurve takes its column count and
    // left edge from _appearanceRect.
    if (_invalidMask & (TZInvalidPosition | TZInvalidShape)) {
        calcRects();
        _invalidMask &= ~(TZInvalidPosition | TZInvalidShape);
        _backgroundRectHasChanged = true;
    }
    if (showsPitchCurve() && !_pitchCurveValid && getSegment()) {
        _makePitchCurve();
        _newBackgroundRect = rectWithPitchCurve();
        _backgroundRectHasChanged = true;
    }
    return QVNoteDisplayRep::getNewBackgroundRect();
}

//==============================================================================
// Envelope and pitch curve

void QVEditorNoteRep::makeDisplayEnvelopeIfNeeded()
{
    // Empty stands for not yet sampled. If sampling is not possible the vector stays empty and the
    // next draw tries again.
    if (_displayEnvelope.empty())
        _makeDispEnvelope();
}

void QVEditorNoteRep::_makeDispEnvelope()
{
    _displayEnvelope.clear();
    QVNote* note = getNote();
    QVWaveSegment* segment = getSegment();
    QVEditorView* view = getEditorView();
    const int n = int(_appearanceRect.width);
    if (!segment || !view || view->getPixPerSecond() <= 0 || n <= 0)
        return;
    const double dt = 1.0 / view->getPixPerSecond();
    const double t0 = noteStartTime();
    const bool muted = note->isMuted();
    // A muted note still shows the shape it would have.
    float factor = _amplitudeScale;
    // Muted notes are sampled with the edited flag off, so the note's own amplitude is multiplied
    // in here instead. A note that is not a melody note uses a factor of 1.
    if (muted) {
        auto* melodyNote = dynamic_cast<QVMelodyNote*>(note);
        factor *= melodyNote ? melodyNote->amplitude() : 1.0f;
    }
    QVEditorNoteDrawing::sampleEnvelope(_displayEnvelope, segment, t0, dt, n, !muted, factor);
}

void QVEditorNoteRep::_makePitchCurve()
{
    QVWaveSegment* segment = getSegment();
    QVEditorView* view = getEditorView();
    if (!segment || !view)
        return;
    segment->validateOutCent();
    // Both arrays stay locked until the end of the method, where those that are not null are
    // unlocked. A return added in between would leave them locked.
    float* outCent = segment->getLockedOutCent();
    float* tonality = segment->getLockedOrigTonality();
    KTReleaseAndClear(_pitchCurvePath);
    _pitchCurvePath = KTNewObject<KTDrawPath>();
    const float pxPerCent = view->getCentHeight();
    const int n = int(_appearanceRect.width);
    const int frames = segment->getParameterDataSize();
    const float step = float(1.0 / view->getPixPerSecond());
    float t = float(noteStartTime());
    float smallest = 1e9f, largest = -1e9f;
    bool voiced = false;
    for (int i = 0; outCent && tonality && i < n; ++i, t += step) {
        const int k = segment->displayDataIndexforExternalTime(t);
        // A column outside the data or without tonality breaks the line. If columns 0 to 2 and 4
        // are voiced, the path is a move to 0, lines to 1 and 2, then a move to 4, so nothing
        // bridges column 3.
        if (k < 0 || k >= frames || tonality[k] < 1e-6f) {
            voiced = false;
            continue;
        }
        // The path's x counts from the note's left edge and its y from the content anchor.
        // _drawPitchCurve adds both origins when it draws.
        const float y = -outCent[k] * pxPerCent;
        if (voiced)
            _pitchCurvePath->lineTo(float(i), y);
        else
            _pitchCurvePath->moveTo(float(i), y);
        voiced = true;
        smallest = std::min(smallest, y);
        largest = std::max(largest, y);
    }
    // With no voiced column the start values are still crossed over, and the bounds become a flat
    // strip at the anchor's height.
    if (smallest > largest)
        smallest = largest = 0;
    // The casts cut toward zero: -60.7 to -48.2 gives y = -60 and a height of 12. The lost
    // fractions are under one pixel and lie within the 3 pixels that rectWithPitchCurve adds.
    _pitchCurveBounds = KTMakeRect(_appearanceRect.x, float(int(smallest)), _appearanceRect.width, float(int(largest) - int(smallest)));
    if (tonality)
        segment->unlockOrigTonality();
    if (outCent)
        segment->unlockOutCent();
    _pitchCurveValid = true;
}

void QVEditorNoteRep::_drawPitchCurve()
{
    auto* note = dynamic_cast<QVMelodyNote*>(getNote());
    QVEditorView* view = getEditorView();
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    if (!note || !view || !context || note->isSilenceOrNoise() || !note->hasTonalMeaning())
        return;
    if (!_pitchCurveValid)
        _makePitchCurve();
    // Still null if _makePitchCurve had to give up for lack of a segment.
    if (!_pitchCurvePath)
        return;
    // Replaces the rectangle set by draw, so that the background on record includes the curve,
    // which can lie well outside the note's box.
    _currentBackgroundRect = rectWithPitchCurve();
    const _KTRect clip = _currentBackgroundRect;
    const _KTPoint origin = KTMakePoint(_appearanceRect.x, view->getContentAnchor().y);
    context->saveState();
    context->addClipRect(KTMakeRect(clip.x, clip.y, clip.width - 1, clip.height - 1));
    context->translateByPoint(origin);
    QVAppearance::si()->drawPitchCurve(_pitchCurvePath, view->wantsPitchCurveInAlertMode());
    context->translateByPoint(KTMakePoint(-origin.x, -origin.y));
    context->restoreState();
}

//==============================================================================
// Pictures

void QVEditorNoteRep::renderPicture(int kind, bool filled)
{
    QVEditorView* view = getEditorView();
    QVNote* note = getNote();
    // The envelope is passed on as a bare pointer with no length, so it must hold a value for each
    // column of the width. A width of 0 would pass the first size test with an empty vector, hence
    // the second one.
    if (!view || !note || _displayEnvelope.size() < size_t(std::max(0, int(_appearanceRect.width))) || _displayEnvelope.empty())
        return;
    QVAppearance::si()->drawEditorNote(KTMakeSize(_appearanceRect.width, _appearanceRect.height), _displayEnvelope.data(), kind,
        note->isMuted(), filled, view->getNoteHeight(), view->getCentHeight());
}

void QVEditorNoteRep::drawPicture(_KTPoint point, int kind, bool filled, KTImage** cache)
{
    // The envelope is not needed if a finished picture exists, so sampling is skipped then.
    if (!cache || !*cache)
        makeDisplayEnvelopeIfNeeded();
    QVEditorNoteDrawing::drawPicture(
        this, KTMakeSize(_appearanceRect.width, _appearanceRect.height), point, cache, [&] { renderPicture(kind, filled); });
}

void QVEditorNoteRep::drawUnselectedImageAtPoint(_KTPoint point) { drawPicture(point, kUnselected, true, &_unselectedImage); }

void QVEditorNoteRep::drawMelodySelectedImageAtPoint(_KTPoint point) { drawPicture(point, kMelodySelected, true, &_melodySelectedImage); }

void QVEditorNoteRep::drawNoteSelectedImageAtPoint(_KTPoint point) { drawPicture(point, kNoteSelected, true, &_noteSelectedImage); }

void QVEditorNoteRep::drawOutlineImageAtPoint(_KTPoint point) { drawPicture(point, kNoteSelected, false, &_outlineImage); }

void QVEditorNoteRep::drawPaleImageAtPoint(_KTPoint point) { drawPicture(point, kPale, true, nullptr); }

void QVEditorNoteRep::drawScaledOutlineImageAtPoint(_KTPoint point)
{
    makeDisplayEnvelopeIfNeeded();
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    if (!context || _displayEnvelope.empty() || _appearanceRect.width <= 0)
        return;
    context->translateByPoint(point);
    // The envelope keeps the columns of the undragged note, and the last argument stretches them:
    // a moving width of 150 over a width of 100 gives 1.5. The test above keeps the divisor from
    // being 0.
    QVAppearance::si()->drawScaledEditorOutlineNote(KTMakeSize(_movingRect.width, _movingRect.height), _displayEnvelope.data(),
        _movingRect.width / _appearanceRect.width);
    context->translateByPoint(KTMakePoint(-point.x, -point.y));
}

void QVEditorNoteRep::drawEnvelopeShape(float colourPosition, float colourSpread, bool glow)
{
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    QVEditorView* view = getEditorView();
    const int n = int(_appearanceRect.width);
    if (!context || !view || n <= 0 || _displayEnvelope.size() < size_t(n))
        return;
    const float mid = _appearanceRect.height / 2;
    const std::vector<float>& envelope = _displayEnvelope;
    if (glow) {
        // A taller note gets more layers: a product of 20 gives int(sqrt(30)) + 2 = 7. Each layer
        // is flatter than the one before and is painted over it, its colour moving along the table
        // by the spread.
        const int layers = int(std::sqrt(view->getCentHeight() * view->getNoteHeight() * 1.5f)) + 2;
        for (int k = 0; k < layers; ++k) {
            // Inner layers use fewer points: the step is 1 for the first two layers, 2 for the
            // third and 3 for the seventh.
            const int step = std::max(1, int(std::pow(float(k + 1), 0.7f)));
            const float w = 1 - float(k) / layers;
            setTableColour(context, colourPosition + float(k) / layers * colourSpread);
            context->openPath();
            context->moveTo(0, mid);
            for (int i = 0; i < n; i += step)
                context->lineTo(float(i), mid + w * envelope[size_t(i)]);
            // The step may jump over the last column, so it is added by hand to close the shape at
            // the full width.
            context->lineTo(float(n - 1), mid + w * envelope[size_t(n - 1)]);
            context->lineTo(float(n - 1), mid - w * envelope[size_t(n - 1)]);
            // Starts at the largest multiple of the step, so the way back uses the same columns as
            // the way out: 9 columns with a step of 3 start at 6.
            for (int i = (n - 1) / step * step; i >= 0; i -= step)
                context->lineTo(float(i), mid - w * envelope[size_t(i)]);
            context->lineTo(0, mid);
            context->closePath();
            context->fillCurrentPath();
            context->disposePath();
        }
    }
    // The outline comes after the layers so that they do not cover it. It uses each column
    // whatever the layers skipped.
    setTableColour(context, colourPosition);
    context->setLineWidth(1);
    context->openPath();
    context->moveTo(0, mid);
    for (int i = 0; i < n; ++i)
        context->lineTo(float(i), mid + envelope[size_t(i)]);
    context->lineTo(float(n - 1), mid);
    for (int i = n - 1; i >= 0; --i)
        context->lineTo(float(i), mid - envelope[size_t(i)]);
    context->lineTo(0, mid);
    context->strokeCurrentPath();
    context->disposePath();
}

void QVEditorNoteRep::_drawImage(KTImage* image, float colourPosition, float colourSpread, char glow, char lineOnly)
{
    if (!image)
        return;
    makeDisplayEnvelopeIfNeeded();
    image->lockFocus();
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    // Line-only mode draws a flat line at half height and does not use the samples.
    if (lineOnly) {
        const float mid = _appearanceRect.height / 2;
        setTableColour(context, colourPosition);
        context->setLineWidth(1);
        context->strokeLine(0, mid, float(int(_appearanceRect.width)), mid);
    } else {
        drawEnvelopeShape(colourPosition, colourSpread, glow != 0);
    }
    image->unlockFocus();
}

//==============================================================================
// Drawing

void QVEditorNoteRep::commitNoteDrawing()
{
    _backgroundRectHasChanged = false;
    QVEditorView* view = getEditorView();
    // Uses _currentBackgroundRect, so draw must have set it, and the curve must have had its
    // chance to enlarge it, before this is called.
    _selectionRect = view && view->isCorrectPitchCenterMode() ? _currentBackgroundRect : _appearanceRect;
}

void QVEditorNoteRep::draw(_KTRect rect)
{
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    QVEditorView* view = getEditorView();
    QVNote* note = getNote();
    QVEditorMelodyRep* melodyRep = getMelodyRep();
    if (!context || !view || !note) {
        commitDrawing();
        return;
    }
    const bool melodySelected = melodyRep && melodyRep->isSelected();
    const _KTPoint origin = KTMakePoint(_appearanceRect.x, _appearanceRect.y);
    auto* melodyNote = dynamic_cast<QVMelodyNote*>(note);
    context->saveState();
    context->addClipRect(KTMakeRect(_appearanceRect.x, _appearanceRect.y, _appearanceRect.width - 1, _appearanceRect.height));
    QVNoteDisplayRep::draw(rect);
    // The quantize tool shows where the note is now under where it will go.
    if (view->isEditQuantizeMode()) {
        if (_isSelected)
            drawMelodySelectedImageAtPoint(origin);
        else if (melodySelected)
            drawPaleImageAtPoint(origin);
        else
            drawUnselectedImageAtPoint(origin);
    }
    // This chain also runs in quantize mode, where its picture goes over the one just drawn. The
    // first matching mode wins, so the plain selection tests at the end count just when no special
    // mode applies.
    if (view->isPlayAssignmentMode()) {
        if (_isSelected)
            drawNoteSelectedImageAtPoint(origin);
        else if (melodyNote && melodyNote->isScaleNote(nullptr))
            drawMelodySelectedImageAtPoint(origin);
        else
            drawUnselectedImageAtPoint(origin);
    } else if (view->wantsPaleNotes()) {
        if (_isSelected)
            drawMelodySelectedImageAtPoint(origin);
        else
            drawUnselectedImageAtPoint(origin);
    } else if (view->isAssignScoreNoteMode() || view->isEditRhythmNoteSeparationMode()) {
        // Selection makes no difference in these two modes.
        drawOutlineImageAtPoint(origin);
    } else if (_isSelected) {
        drawNoteSelectedImageAtPoint(origin);
    } else if (melodySelected) {
        drawMelodySelectedImageAtPoint(origin);
    } else {
        drawUnselectedImageAtPoint(origin);
    }
    // The clip to the note's box has to end here, since the pitch curve may run above or below it.
    context->restoreState();
    _currentBackgroundRect = _newBackgroundRect;
    if (melodyRep && melodyRep->wantsToShowPitchCurve() && !note->isMuted())
        _drawPitchCurve();
    commitNoteDrawing();
    // The definition tools show which notes are silence and which are noise.
    if (view->isInAnyMelodyDefinitionMode() && melodyNote && (melodyNote->isSilence() || melodyNote->getNoteType() == 2)) {
        context->saveState();
        // Silence is tested first, so a silent note is framed in red even if its type is 2.
        context->setColor(melodyNote->isSilence() ? KTColor::createWithRGBValues(1, 0, 0) : KTColor::createWithRGBValues(0, 0, 1));
        context->strokeRect(_appearanceRect);
        context->restoreState();
    }
    _invalidMask = 0;
}

//==============================================================================
// Rhythm notes

void QVEditorRhythmNoteRep::initObject()
{
    // The base method sets the type of an ordinary note, so the rhythm type has to be set after
    // it.
    QVEditorNoteRep::initObject();
    setRepresentationType(TZRepresentationTypes::si()->representationTypeFor(QVEditorRhythmNoteRepType));
}

void QVEditorRhythmNoteRep::_drawImage(KTImage* image, float colourPosition, float colourSpread, char glow, char lineOnly)
{
    (void)lineOnly;
    if (!image)
        return;
    makeDisplayEnvelopeIfNeeded();
    image->lockFocus();
    drawEnvelopeShape(colourPosition, colourSpread, glow != 0);
    auto* rhythm = dynamic_cast<QVRhythmNote*>(getNote());
    KTList* notes = rhythm ? rhythm->melodyNotes() : nullptr;
    const int n = int(_appearanceRect.width);
    const double start = rhythm ? rhythm->startInSourceWave() : 0;
    const double length = rhythm ? rhythm->endInSourceWave() - start : 0;
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    // A group of no length has no inner places to mark.
    if (notes && notes->getCount() > 1 && length > 0 && n > 0 && _displayEnvelope.size() >= size_t(n)) {
        const float mid = _appearanceRect.height / 2;
        // Counting starts at 1, so the group's first note gets no mark.
        for (int i = 1; i < notes->getCount(); ++i) {
            // The cast is unchecked and relies on the list holding melody notes.
            auto* inner = static_cast<QVMelodyNote*>(notes->getObjectAtIndex(i));
            // A note starting at the group's very end marks the last column.
            const int c = std::clamp(int((inner->startInSourceWave() - start) / length * n + 0.5), 0, n - 1);
            // The mark is as tall as the envelope in its column and uses the colour and line width
            // that drawEnvelopeShape set last. With 100 columns, a note halfway through the group
            // lands in column 50, and one at the very end gives 100, clamped to 99.
            context->strokeLine(float(c), mid + _displayEnvelope[size_t(c)], float(c), mid - _displayEnvelope[size_t(c)]);
        }
    }
    image->unlockFocus();
}

void QVEditorRhythmNoteRep::draw(_KTRect rect)
{
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    QVEditorView* view = getEditorView();
    QVEditorMelodyRep* melodyRep = getMelodyRep();
    if (!context || !view || !getNote()) {
        commitDrawing();
        return;
    }
    const _KTPoint origin = KTMakePoint(_appearanceRect.x, _appearanceRect.y);
    context->saveState();
    context->addClipRect(KTMakeRect(_appearanceRect.x, _appearanceRect.y, _appearanceRect.width - 1, _appearanceRect.height));
    QVNoteDisplayRep::draw(rect);
    // Unlike an ordinary note, a rhythm note has one special mode, which shows the outline whether
    // or not it is selected, and it draws no pitch curve.
    if (view->isEditNoteSeparationMode())
        drawOutlineImageAtPoint(origin);
    else if (_isSelected)
        drawNoteSelectedImageAtPoint(origin);
    else if (melodyRep && melodyRep->isSelected())
        drawMelodySelectedImageAtPoint(origin);
    else
        drawUnselectedImageAtPoint(origin);
    context->restoreState();
    _currentBackgroundRect = _newBackgroundRect;
    commitNoteDrawing();
    _invalidMask = 0;
}

//==============================================================================
// Diagnostics

void QVEditorNoteRep::_drawParameterCurve()
{
    QVNote* note = getNote();
    QVWaveSegment* segment = getSegment();
    QVEditorView* view = getEditorView();
    KTGraphicsContext* gc = KTGraphicsContext::getCurrentContext();
    // Written as a negated comparison so that a scale that is not a number is refused as well as
    // zero and negative ones.
    if (!note || !segment || !view || !gc || !(view->getPixPerSecond() > 0))
        return;
    const int size = segment->getParameterDataSize();
    const float* values = segment->getLockedSourceTestData1();
    if (!values || size <= 0) {
        // A lock that succeeded must be undone even when there is no data to draw.
        if (values)
            segment->unlockSourceTestData1();
        return;
    }
    const _KTRect visible = view->getVisibleRect();
    // Values are plotted over the height of the visible area, not of the note: 0 lies in the
    // middle, 1 at the top and -1 at the bottom. With the top at 0 and a height of 400, 0.5 is
    // drawn at y = 100.
    const float middle = visible.y + visible.height / 2, half = visible.height / 2;
    const int columns = int(_appearanceRect.width);
    gc->saveState();
    gc->setColor(KTColor::createWithRGBValues(0, 1, 0));
    gc->setLineWidth(1);
    gc->openPath();
    for (int c = 0; c < columns; ++c) {
        // Columns past the end of the data repeat the last value.
        const int index = std::min(size - 1, segment->dataIndexForSourceTime(note->startInSourceWave() + c / view->getPixPerSecond()));
        const float x = _appearanceRect.x + c, y = middle - half * values[index];
        if (c == 0)
            gc->moveTo(x, y);
        else
            gc->lineTo(x, y);
    }
    // A single column leaves a path with just a start point, so there is no line to stroke.
    if (columns > 1)
        gc->strokeCurrentPath();
    gc->disposePath();
    gc->restoreState();
    segment->unlockSourceTestData1();
}
