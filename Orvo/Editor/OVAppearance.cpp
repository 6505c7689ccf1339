// The instrument's appearance: tube images by zoom, the theme's colours and
// the drawing of notes, envelopes, grid tiles and lines.
#include "Orvo/Editor/OVAppearance.h"

#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Appearances/KTBitmapAppearance.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"

#include <algorithm>

// Draws the note editor's tubes, envelopes, tiles and lines from images and colours that are
// loaded together and then kept. updateImagesAndColors fills a table of three tube sizes and the
// stored theme colours; setCurrentCentHeight picks the table entry for the zoom, and
// drawOVEditorNote paints with that entry. The current entry is a pointer into the table, so it is
// cleared and looked up again whenever the table is rebuilt. Line and tile drawing does nothing
// without a graphics context, while note drawing raises an assertion.
KT_IMPLEMENT_CLASS(OVAppearance, QVAppearance)

namespace {

// Wide and high: a tube follows its note's length and a semitone's height.
constexpr int kTubeStretching = 18;

// The cast gives null when the current appearance is not a bitmap one, so a lookup then yields no
// colour. strokeAppearanceLine skips its line on a null colour.
KTColor* themeColor(const char* name)
{
    auto* theme = dynamic_cast<KTBitmapAppearance*>(KTAppearance::getCurrentAppearance());
    return theme ? theme->getColorWithName(KTString::createWithCString(name)) : nullptr;
}

// A null name is accepted and gives null, as for the smallest size, which has no bottom image. The
// reference taken here belongs to the table and is given back by releaseTubeImages.
KTImage* retainedTubeImage(const char* name)
{
    KTImage* image = name ? KTImage::createWithResourceNamed(KTString::createWithCString(name)) : nullptr;
    return image ? static_cast<KTImage*>(image->retain()) : nullptr;
}

KTGraphicsContext* requireAppearanceContext()
{
    KTGraphicsContext* gc = KTGraphicsContext::getCurrentContext();
    if (!gc)
        _KTRaiseAssertion(__LINE__, "Orvo/OVAppearance", "gc");
    return gc;
}

void strokeAppearanceLine(KTColor* color, float x0, float y0, float x1, float y1)
{
    KTGraphicsContext* gc = KTGraphicsContext::getCurrentContext();
    if (!gc || !color)
        return;
    // The saved state keeps this colour and line width out of whatever the caller draws next.
    gc->saveState();
    gc->setColor(color);
    gc->setLineWidth(1);
    gc->strokeLine(x0, y0, x1, y1);
    gc->restoreState();
}

} // namespace

void OVAppearance::initObject()
{
    QVAppearance::initObject();
    // The storage and its element size must be in place before updateImagesAndColors, which adds
    // the sets and takes a pointer to one of them.
    _tubeImageSets = KTNewObject<KTStorage>();
    _tubeImageSets->setElementSize(int(sizeof(OVTubeImageSet)));
    updateImagesAndColors();
}

void OVAppearance::releaseObjects()
{
    // The images go before the storage because they are reached only through its elements; with
    // the storage gone, releaseTubeImages would find nothing to release.
    releaseTubeImages();
    KTReleaseAndClear(_tubeImageSets);
    for (KTColor** color :
        {&_backgroundLineColor, &_greenLineColor, &_greenGridColor, &_cycleRangeColor, &_waveFillColor, &_waveBorderColor})
        KTReleaseAndClear(*color);
    QVAppearance::releaseObjects();
}

// Null whenever the selected family appearance is of another class, so callers must test the
// result.
OVAppearance* OVAppearance::si() { return dynamic_cast<OVAppearance*>(QVAppearance::si()); }

void OVAppearance::releaseTubeImages()
{
    // This pointer refers to an element of the storage, so it is dropped before the elements go.
    // The storage holds plain structs, which is why their image references are released by hand.
    _currentTubeImageSet = nullptr;
    for (int i = 0; _tubeImageSets && i < _tubeImageSets->getCount(); ++i) {
        auto* set = static_cast<OVTubeImageSet*>(_tubeImageSets->getElementAtIndex(i));
        KTReleaseAndClear(set->highlightImage);
        KTReleaseAndClear(set->bottomImage);
        KTReleaseAndClear(set->topImage);
    }
    if (_tubeImageSets)
        _tubeImageSets->removeAllElements();
}

void OVAppearance::updateImagesAndColors()
{
    // The index has to be read before releaseTubeImages clears the pointer and empties the table.
    // It is -1 on the first run.
    const int previous = _currentTubeImageSet ? getCurrentTubeImageSetIndex() : -1;
    releaseTubeImages();
    const struct {
        const char* bottom;
        _KTRect bottomRect;
        const char* top;
        _KTRect topRect;
        float threshold, overTop, overBottom;
    } sizes[] = {
        {"tube_6_bottom", {8, 1, 104, 29}, "tube_6_top", {8, 1, 104, 29}, 0.24f, 2, 3},
        {"tube_12_bottom", {4, 0, 52, 15}, "tube_12_top", {4, 0, 52, 15}, 0.1f, 2, 3},
        {nullptr, {0, 0, 0, 0}, "tube_24", {2, 0, 23, 7}, 0.05f, 1, 1},
    };
    for (const auto& size : sizes) {
        // The values are matched by position, so their order must follow the fields of
        // OVTubeImageSet. The highlight image is retained once per set, which balances the one
        // release per set.
        const OVTubeImageSet set = {retainedTubeImage("tube_12_lightness"), KTMakeRect(15, 12, 52, 15), retainedTubeImage(size.bottom),
            size.bottomRect, retainedTubeImage(size.top), size.topRect, size.threshold, size.overTop, size.overBottom};
        _tubeImageSets->addElement(&set);
    }
    // A reload keeps the size in use: the table is rebuilt with the same three entries, so the old
    // index still fits. The first run takes the last, smallest set and adopts its threshold 0.05
    // as the zoom, the same pairing setCurrentCentHeight would make.
    const int index = previous >= 0 ? previous : _tubeImageSets->getCount() - 1;
    _currentTubeImageSet = static_cast<OVTubeImageSet*>(_tubeImageSets->getElementAtIndex(index));
    if (previous < 0)
        _currentCentHeight = _currentTubeImageSet->minimumCentHeight;

    KTAssign(_backgroundLineColor, themeColor("editorGidColor"));
    KTAssign(_greenLineColor, themeColor("lineColor"));
    KTAssign(_greenGridColor, themeColor("browserGidColor"));
    KTAssign(_cycleRangeColor, themeColor("cycleRangeColor"));
    KTAssign(_waveFillColor, themeColor("waveFillColor"));
    KTAssign(_waveBorderColor, themeColor("waveBorderColor"));
}

KTColor* OVAppearance::getSelectedWaveFillColor()
{
    // Asked of the theme on each call and not stored, so unlike the other colours it does not wait
    // for updateImagesAndColors.
    return KTAppearance::getCurrentAppearance()->getSelectedTextColor(KTControlTypeDataField, true);
}

//==============================================================================
// Tiles and lines

void OVAppearance::drawHrmvViewBackgroundTile(_KTSize size, QVKeyKind keyKind, int, QVNoteEditorKind)
{
    KTGraphicsContext* gc = KTGraphicsContext::getCurrentContext();
    if (!gc || keyKind != 2)
        return;
    gc->saveState();
    // At an alpha of 0.2 the black only darkens what is already there, which fits
    // backgroundTilesAreOpaque returning false.
    gc->setColor(KTColor::createWithRGBAValues(0, 0, 0, 0.2f));
    gc->fillRect(KTMakeRect(0, 0, size.width, size.height));
    gc->restoreState();
}

void OVAppearance::drawHrmvHorizRulerViewBackgroundTile(_KTSize size, int tile, int)
{
    // A line one unit wide centred on x = 0.5 covers exactly 0 to 1, the tile's first column.
    if (tile == 0)
        strokeAppearanceLine(_greenLineColor, 0.5f, 0, 0.5f, size.height);
}

void OVAppearance::drawEditorViewSeparatorLine(float x0, float y0, float x1, float y1, QVNoteEditorKind)
{
    strokeAppearanceLine(_backgroundLineColor, x0, y0, x1, y1);
}

void OVAppearance::drawEditorViewBeatDivisionLine(float x0, float y0, float x1, float y1)
{
    strokeAppearanceLine(_backgroundLineColor, x0, y0, x1, y1);
}

//==============================================================================
// Notes

void OVAppearance::setCurrentCentHeight(float pixelsPerCent)
{
    if (pixelsPerCent == _currentCentHeight || !_tubeImageSets || _tubeImageSets->getCount() == 0)
        return;
    _currentCentHeight = pixelsPerCent;
    const int count = _tubeImageSets->getCount();
    // The smallest set is the fallback when no threshold lies below the zoom. With thresholds 0.1
    // and 0.05 for sets 1 and 2, a zoom of 0.2 picks set 0, 0.07 picks set 1, and 0.05 picks set 2
    // because the comparison is strict.
    int chosen = count - 1;
    // A set serves the zooms above the next set's threshold; the first set's
    // own threshold is therefore never read.
    for (int i = 1; i < count; ++i)
        if (static_cast<OVTubeImageSet*>(_tubeImageSets->getElementAtIndex(i))->minimumCentHeight < pixelsPerCent) {
            chosen = i - 1;
            break;
        }
    _currentTubeImageSet = static_cast<OVTubeImageSet*>(_tubeImageSets->getElementAtIndex(chosen));
}

int OVAppearance::getCurrentTubeImageSetIndex() const
{
    return _tubeImageSets && _currentTubeImageSet ? _tubeImageSets->getIndexOfElement(_currentTubeImageSet) : -1;
}

// With the shadow width of 15, a tube at (100, 50) sized 200 by 20 grows to (85, 35) sized 230 by
// 50. The union then covers an envelope that reaches further still.
_KTRect OVAppearance::getOVEditorNoteBackgroundRect(_KTRect tube, _KTRect envelopeRect)
{
    const float shadow = getMaxShadowWidth();
    return KTUnionRect(KTMakeRect(tube.x - shadow, tube.y - shadow, tube.width + 2 * shadow, tube.height + 2 * shadow), envelopeRect);
}

void OVAppearance::drawOVEditorNote(_KTRect tube, _KTRect envelopeRect, const float* values, int selectionKind, bool muted, bool flag, int level)
{
    KTGraphicsContext* gc = requireAppearanceContext();
    drawOVEditorNote(tube, envelopeRect, values, selectionKind, muted, flag, level, gc->getClipRect());
}

// One call paints one layer, so a whole note takes a call for each level from 0 to 3. Ascending
// order puts the envelope between the tube's back and its glass.
void OVAppearance::drawOVEditorNote(
    _KTRect tube, _KTRect envelopeRect, const float* values, int selectionKind, bool, bool, int level, _KTRect)
{
    KTGraphicsContext* gc = requireAppearanceContext();
    const OVTubeImageSet* set = _currentTubeImageSet;
    if (!set)
        return;
    // From here on the origin is the tube's corner. The shift is undone by the opposite one at the
    // end and not by a saved state, so a return added in between would displace later drawing.
    gc->translateByPoint(KTMakePoint(tube.x, tube.y));
    // The image reaches beyond the note by the set's overhangs: with 2 above and 3 below, a tube
    // 20 high gives a frame from -2 to 23.
    const _KTRect frame = KTMakeRect(0, -set->topOverhang, tube.width, tube.height + set->topOverhang + set->bottomOverhang);
    switch (level) {
    case 0:
        if (selectionKind == 2)
            KTBitmapAppearance::drawImageInRect(set->highlightImage, set->highlightStretchRect, frame, kTubeStretching);
        break;
    case 1:
        if (set->bottomImage)
            KTBitmapAppearance::drawImageInRect(set->bottomImage, set->bottomStretchRect, frame, kTubeStretching);
        break;
    case 2:
        if (values) {
            // The envelope has its own rectangle, so the origin moves by the difference between
            // the two corners and back again afterwards.
            const _KTPoint offset = KTMakePoint(envelopeRect.x - tube.x, envelopeRect.y - tube.y);
            gc->translateByPoint(offset);
            drawNoteEnvelope(KTMakeSize(envelopeRect.width, envelopeRect.height), values);
            gc->translateByPoint(KTMakePoint(-offset.x, -offset.y));
        }
        break;
    case 3:
        KTBitmapAppearance::drawImageInRect(set->topImage, set->topStretchRect, frame, kTubeStretching);
        break;
    default:
        break;
    }
    gc->translateByPoint(KTMakePoint(-tube.x, -tube.y));
}

void OVAppearance::drawNoteEnvelope(_KTSize size, const float* values)
{
    KTGraphicsContext* gc = requireAppearanceContext();
    // The width is cut to whole columns, and the values are half heights in the units of the size,
    // measured from the middle line m.
    const int n = int(size.width);
    const float m = 0.5f * size.height;
    if (!values || n < 1)
        return;
    gc->saveState();
    if (n == 1) {
        // The outline needs two columns; a single one is its own bar.
        if (_waveFillColor)
            gc->setColor(_waveFillColor);
        // With a height of 20 and a value of 6, m is 10 and the bar runs from 4 to 16.
        gc->fillRect(KTMakeRect(0, m - values[0], 1, 2 * values[0]));
        gc->restoreState();
        return;
    }
    // The outline runs through columns 0 to n - 2: a width of 5 makes last 3, so values[0] to
    // values[3] shape it.
    const int last = n - 2;
    // The fill comes first so that the border drawn in the second pass stays visible on top. Both
    // passes go along m + value to the right and return along m - value.
    for (int pass = 0; pass < 2; ++pass) {
        const bool stroke = pass == 1;
        KTColor* color = stroke ? _waveBorderColor : _waveFillColor;
        // Without a theme colour the pass still draws, in whatever colour the context holds.
        if (color)
            gc->setColor(color);
        gc->setLineWidth(1);
        gc->openPath();
        gc->moveTo(0, m);
        for (int i = 0; i <= last; ++i)
            gc->lineTo(float(i), m + values[i]);
        if (stroke)
            gc->lineTo(float(last), m);
        gc->lineTo(float(last), m - values[last]);
        for (int i = last; i >= 0; --i)
            gc->lineTo(float(i), m - values[i]);
        gc->lineTo(0, m);
        if (stroke) {
            gc->strokeCurrentPath();
        } else {
            gc->closePath();
            gc->fillCurrentPath();
        }
    }
    gc->restoreState();
}
