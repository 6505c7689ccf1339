/*
 * Places one note in its track's band and draws it as an envelope shape. calcRects finds the
 * rectangle and the envelope's scale, and drops the envelope and cached images when the shape is
 * invalid. draw picks a look by selection state; _drawRectAtPoint then uses that look's image, or
 * fills the envelope if it is empty and has _drawRect paint it. The envelope holds one scaled
 * value per pixel of width, so it fits only the layout it was made for. All notes of a track share
 * the melody's pitch range, so one note can cause the whole track to be laid out again.
 */
#include "Common/UserInterface/Representations/QVArrangementNoteRep.h"

#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/UserInterface/Appearances/QVAppearance.h"
#include "Common/UserInterface/MelodyViews/QVArrangementView.h"
#include "Common/UserInterface/Representations/QVArrangementMelodyRep.h"
#include "Common/UserInterface/Representations/TZColorTable.h"
#include "Common/UserInterface/Representations/TZRepresentationTypes.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"

#include <algorithm>
#include <cmath>

KT_IMPLEMENT_CLASS(QVArrangementNoteRep, QVNoteDisplayRep)

namespace {

// A note this far outside the known pitch range makes the melody look again.
constexpr float kRangeSlackCents = 50;

void setTableColor(KTGraphicsContext* context, TZColorTable* table, int index)
{
    float red = 0, green = 0, blue = 0;
    table->getRGB(index, &red, &green, &blue);
    context->setColor(KTColor::createWithRGBValues(red, green, blue));
}

} // namespace

void QVArrangementNoteRep::initObject()
{
    QVNoteDisplayRep::initObject();
    setRepresentationType(TZRepresentationTypes::si()->representationTypeFor(QVArrangementNoteRepType));
}

void QVArrangementNoteRep::releaseObjects()
{
    releaseCachedLooks();
    QVNoteDisplayRep::releaseObjects();
}

void QVArrangementNoteRep::releaseCachedLooks()
{
    KTReleaseAndClear(_unselectedImage);
    KTReleaseAndClear(_melodySelectedImage);
    KTReleaseAndClear(_noteSelectedImage);
    KTReleaseAndClear(_outlineImage);
}

void QVArrangementNoteRep::invalidate(int aspects, int mode) { QVNoteDisplayRep::invalidate(aspects, mode); }

void QVArrangementNoteRep::invalidateEnvelope() { invalidate(TZInvalidAll, TZInvalidateRegister); }

QVArrangementMelodyRep* QVArrangementNoteRep::getMelodyRep()
{
    return dynamic_cast<QVArrangementMelodyRep*>(_superRepresentation);
}

float QVArrangementNoteRep::getUnselectedColorStart()
{
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    KTString* key = KTSTR("QVUnselectedNoteLightness");
    // Asking for the object first tells a stored 0 from no value. A stored 0.5 gives 0.4; the
    // default 0.72 equals a stored 0.9.
    if (preferences && preferences->getObjectForKey(key))
        return 0.8f * preferences->getFloatValueForKey(key);
    return 0.72f;
}

//==============================================================================
// Geometry

void QVArrangementNoteRep::calcRects()
{
    auto* note = dynamic_cast<QVMelodyNote*>(_displayedItem);
    QVWaveSegment* segment = note ? note->containingWaveSegment() : nullptr;
    QVMelody* melody = note ? note->containingMelody() : nullptr;
    QVArrangementMelodyRep* melodyRep = getMelodyRep();
    QVArrangementView* view = melodyRep ? melodyRep->getArrangementView() : nullptr;
    // Without a segment, melody or view the rectangles keep their last values.
    if (!segment || !melody || !view)
        return;
    const double pixPerSecond = view->getPixPerSecond();
    const double anchorX = view->getContentAnchor().x;
    const int left = int(std::lround(segment->displayExternalTimeForSourceTime(note->startInSourceWave()) * pixPerSecond + anchorX));
    const int right = int(std::lround(segment->displayExternalTimeForSourceTime(note->endInSourceWave()) * pixPerSecond + anchorX));
    // Both end pixels belong to the note: left 10 and right 19 make a width of 10. Even the
    // shortest note keeps one pixel.
    const int width = std::max(1, right - left + 1);

    const int trackHeight = melodyRep->getTrackHeight();
    const int origin = melodyRep->getVerticalOrigin();
    const int bottom = origin + trackHeight;
    const bool showsPitch = melodyRep->wantsToShowPitch();
    // Leaves 3 pixels free at the top and at the bottom of the band.
    const int usable = trackHeight - 6;
    const float pitch = note->displayPitchCenter();
    // The request is taken over into a local flag and cleared, and layOut clears that flag in
    // turn, so a request rebuilds the shape once.
    bool shapeChanged = (_invalidMask & TZInvalidShape) != 0;
    _invalidMask &= ~TZInvalidShape;
    int y = 0;
    // Band, height and top for the melody's current pitch range.
    auto layOut = [&]() {
        // With a track height of 106, 100 pixels are usable. A range of 1200 cents divides them by
        // 13 to the power 0.3, about 2.16, which gives a note band of 46.
        const float minPitch = melody->minNotePitch();
        // The minimum of 1 keeps a melody on a single pitch from dividing by zero further down.
        const float range = std::max(1.0f, melody->maxNotePitch() - minPitch);
        // Wider-ranged melodies get flatter note bands.
        const int band = showsPitch ? int(std::floor(usable / std::pow(range / 100 + 1, 0.3))) : trackHeight - 12;
        if (shapeChanged) {
            // Continuing with band 46 and a note height of 1, the scale is 18.4. An amplitude of
            // 0.5 then gives 2 * 9 + 2 = 20 pixels, below the limit of 106 - 12 = 94.
            _envelopeScale = float(std::max(1, band)) * 0.4f * view->getNoteHeight();
            _height = std::min(trackHeight - 12, 2 * int(std::floor(note->getMaximumDisplayAmplitude() * _envelopeScale + 0.5f)) + 2);
            // The old envelope carries the old scale and the images the old height. Both are made
            // again at the next drawing.
            _displayEnvelope.clear();
            releaseCachedLooks();
            shapeChanged = false;
        }
        // In a very low track the limit above can reach zero or less.
        _height = std::max(1, _height);
        if (!showsPitch)
            return origin + trackHeight / 2 - _height / 2;
        // With origin 0 and the same numbers the lowest pitch is centred at 106 - 3 - 23 = 80, and
        // 54 pixels are left to move in. A pitch in the middle of the range goes up by 27 to 53,
        // so a height of 20 puts the top at 43. The highest pitch is centred at 26, where its band
        // of 46 just meets the upper margin of 3.
        return int(std::floor(bottom - 3 - band / 2.0)) - int(std::floor(std::max(0, usable - band) * (pitch - minPitch) / range + 0.5))
            - _height / 2;
    };
    y = layOut();
    if (showsPitch) {
        const bool outside = pitch > melody->maxNotePitch() + kRangeSlackCents || pitch < melody->minNotePitch() - kRangeSlackCents;
        // Searching the melody for its range is kept to notes that have moved, or were never
        // placed, and that can affect the range: those at its ends or clearly outside it.
        if ((!_hasTop || y != _top) && (note == melody->highestNote() || note == melody->lowestNote() || outside)) {
            if (view->isConditionallyDisabled())
                view->disableDisplay();
            melody->findPitchRange();
            // The melody may have found its new range by itself already: what
            // counts is the range the track was laid out with.
            if (melodyRep->takePitchRange(melody->minNotePitch(), melody->maxNotePitch())) {
                melodyRep->invalidate(TZInvalidShape, TZInvalidateRecurse);
                // This note is laid out now; the others follow at their next query.
                shapeChanged = true;
                // layOut reads the range from the melody on every call, so this second run places
                // the note by the new one.
                y = layOut();
            }
        }
        // A pitch may lie up to 50 cents outside the range without a new search; these limits keep
        // such a note inside the band.
        if (y <= origin)
            y = origin + 1;
        if (y + _height >= bottom)
            y = bottom - _height - 1;
    }
    _hasTop = true;
    _top = y;
    _appearanceRect = _selectionRect = KTMakeRect(float(left), float(y), float(width), float(_height));
    _newBackgroundRect = KTMakeRect(float(left - 1), float(y - 1), float(width + 2), float(_height + 2));
}

//==============================================================================
// Drawing

void QVArrangementNoteRep::_makeDispEnvelope()
{
    _displayEnvelope.clear();
    auto* note = dynamic_cast<QVMelodyNote*>(_displayedItem);
    QVWaveSegment* segment = note ? note->containingWaveSegment() : nullptr;
    QVArrangementMelodyRep* melodyRep = getMelodyRep();
    QVArrangementView* view = melodyRep ? melodyRep->getArrangementView() : nullptr;
    const int width = int(_appearanceRect.width);
    // Returning here leaves the envelope empty, and _drawRect then draws nothing because it finds
    // too few values.
    if (!segment || !view || view->getPixPerSecond() <= 0 || width <= 0)
        return;
    const double pixPerSecond = view->getPixPerSecond();
    const double start = segment->displayExternalTimeForSourceTime(note->startInSourceWave());
    _displayEnvelope.resize(size_t(width));
    // The start stays the same and the end moves on by a pixel: at 100 pixels per second, pixel 0
    // asks for the first 0.01 seconds and pixel 4 for the first 0.05.
    for (int i = 0; i < width; ++i)
        _displayEnvelope[size_t(i)]
            = segment->displayEnvelopeForExternalTimeRange(start, start + (i + 1) / pixPerSecond, i > 0, true) * _envelopeScale;
}

void QVArrangementNoteRep::_drawRect(_KTRect rect, float colorStart, float colorRange, bool filled)
{
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    QVArrangementMelodyRep* melodyRep = getMelodyRep();
    const int width = int(rect.width);
    // The loops below index the envelope up to width - 1, so it must hold at least that many
    // values.
    if (!context || !melodyRep || width <= 0 || _displayEnvelope.size() < size_t(width))
        return;
    TZColorTable* table = QVAppearance::si()->getNoteColorTable();
    const int n = table->size();
    const float mid = rect.height * 0.5f;
    const std::vector<float>& envelope = _displayEnvelope;
    if (filled) {
        // The fill is a stack of ever flatter shapes, each painted over the one before. A track
        // height of 100 gives floor(sqrt(75)) + 2 = 10 of them.
        const int layers = int(std::floor(std::sqrt(melodyRep->getTrackHeight() * 0.75))) + 2;
        for (int k = 0; k < layers; ++k) {
            // k / layers stays below 1, so the index stays inside the table as long as start and
            // range add up to no more than 1. In a table of 100, start 0.72 and range 0.28 give
            // entry 86 for layer 5 of 10.
            setTableColor(context, table, int(std::floor((colorStart + colorRange * float(k) / layers) * n)));
            const float f = 1 - float(k) / layers;
            // Inner layers use fewer points: the step is 1 for the first layer and 5 for the
            // tenth.
            const int step = std::max(1, int(std::floor(std::pow(k + 1, 0.7))));
            context->openPath();
            context->moveTo(0, mid);
            for (int x = 0; x < width; x += step)
                context->lineTo(float(x), mid + f * envelope[size_t(x)]);
            // A step above 1 can miss the last pixel, so the right edge is added by itself: width
            // 12 with step 5 visits 0, 5 and 10, then 11.
            context->lineTo(float(width - 1), mid + f * envelope[size_t(width - 1)]);
            context->lineTo(float(width - 1), mid - f * envelope[size_t(width - 1)]);
            // Starts at the largest multiple of the step, here 11 / 5 * 5 = 10, so that the lower
            // edge uses the same points as the upper one.
            for (int x = (width - 1) / step * step; x >= 0; x -= step)
                context->lineTo(float(x), mid - f * envelope[size_t(x)]);
            context->closePath();
            context->fillCurrentPath();
            context->disposePath();
        }
    }
    // Drawn after the fill so that the contour lies on top, and with a point at every pixel
    // whatever the steps above were.
    setTableColor(context, table, int(std::floor(n * colorStart)));
    context->setLineWidth(1);
    context->openPath();
    context->moveTo(0, mid);
    for (int x = 0; x < width; ++x)
        context->lineTo(float(x), mid + envelope[size_t(x)]);
    context->lineTo(float(width - 1), mid);
    for (int x = width - 1; x >= 0; --x)
        context->lineTo(float(x), mid - envelope[size_t(x)]);
    context->closePath();
    context->strokeCurrentPath();
    context->disposePath();
}

void QVArrangementNoteRep::_drawRectAtPoint(
    _KTRect rect, _KTPoint point, float colorStart, float colorRange, bool filled, KTImage** cacheSlot)
{
    // The image is used without comparing size or colours, so each look needs its own slot, and a
    // change of shape has to empty the slots through releaseCachedLooks.
    if (*cacheSlot) {
        (*cacheSlot)->drawAtPoint(point);
        return;
    }
    if (_displayEnvelope.empty())
        _makeDispEnvelope();
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    if (!context)
        return;
    if (shouldCacheDrawings() && rect.width >= 1 && rect.height >= 1) {
        KTImage* image = KTNewObject<KTImage>();
        image->initOffscreenBitmapWithSizeAndColorDepth(
            KTMakeSize(rect.width, rect.height), 32, true, QVAppearance::si()->getTransparentColor());
        // _drawRect asks for the current context itself, so between these two calls it paints into
        // the image. It draws from 0, 0, which is why the direct path below has to translate to
        // the point first.
        image->lockFocus();
        _drawRect(rect, colorStart, colorRange, filled);
        image->unlockFocus();
        *cacheSlot = image;
        image->drawAtPoint(point);
        return;
    }
    context->saveState();
    context->translateByPoint(point);
    _drawRect(rect, colorStart, colorRange, filled);
    context->restoreState();
}

void QVArrangementNoteRep::drawUnselectedImageAtPoint(_KTPoint point)
{
    // The range runs to the end of the colour table: by default an unselected note uses the last
    // 28 percent, a selected melody the whole table and a selected note its first half.
    const float start = getUnselectedColorStart();
    _drawRectAtPoint(_appearanceRect, point, start, 1 - start, true, &_unselectedImage);
}

void QVArrangementNoteRep::drawMelodySelectedImageAtPoint(_KTPoint point)
{
    _drawRectAtPoint(_appearanceRect, point, 0, 1, true, &_melodySelectedImage);
}

void QVArrangementNoteRep::drawNoteSelectedImageAtPoint(_KTPoint point)
{
    _drawRectAtPoint(_appearanceRect, point, 0, 0.5f, true, &_noteSelectedImage);
}

void QVArrangementNoteRep::drawOutlineImageAtPoint(_KTPoint point)
{
    _drawRectAtPoint(_appearanceRect, point, 0, 0.5f, false, &_outlineImage);
}

void QVArrangementNoteRep::draw(_KTRect rect)
{
    QVNoteDisplayRep::draw(rect);
    QVArrangementMelodyRep* melodyRep = getMelodyRep();
    const _KTPoint origin = KTMakePoint(_appearanceRect.x, _appearanceRect.y);
    if (melodyRep && melodyRep->wantsToShowScoreNotes()) {
        // While the track shows score notes, a selected note's envelope takes the melody look, and
        // the melody's own selection does not change it.
        if (_isSelected)
            drawMelodySelectedImageAtPoint(origin);
        else
            drawUnselectedImageAtPoint(origin);
    } else if (_isSelected) {
        // Tested before the melody's selection, so that a selected note stands out within a
        // selected melody.
        drawNoteSelectedImageAtPoint(origin);
    } else if (melodyRep && melodyRep->isSelected()) {
        drawMelodySelectedImageAtPoint(origin);
    } else {
        drawUnselectedImageAtPoint(origin);
    }
    commitDrawing();
}
