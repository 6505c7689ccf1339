// The instrument's pitch ruler: note names on an octave tile and pitch-row selection.
#include "Orvo/Editor/OVEditorVertiRulerView.h"

#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/UserInterface/Rulers/QVHrmvRulerView.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Text/KTFont.h"
#include "Orvo/Editor/OVAppearance.h"
#include "Orvo/Editor/OVEditorView.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

KT_IMPLEMENT_CLASS(OVEditorVertiRulerView, QVEditorVertiRulerView)

void OVEditorVertiRulerView::initObject()
{
    QVEditorVertiRulerView::initObject();
    KTNotificationCenter::getDefaultCenter()->registerObserver(this, KTSTR("KTAppearanceChangedNotification"), nullptr);
}

void OVEditorVertiRulerView::releaseObjects()
{
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, KTSTR("KTAppearanceChangedNotification"), nullptr);
    QVEditorVertiRulerView::releaseObjects();
}

void OVEditorVertiRulerView::handleNotification(KTNotification* notification)
{
    if (notification && notification->getName() && notification->getName()->isEqualToCString("KTAppearanceChangedNotification")) {
        // Label colour and font are painted into the tile, so a redraw alone would show the old
        // look; the tile has to be built again.
        invalidateBackgroundTiles();
        setNeedsDisplay();
        return;
    }
    QVEditorVertiRulerView::handleNotification(notification);
}

void OVEditorVertiRulerView::makeBackImage()
{
    // The old tile goes first, so the early return below leaves no labels behind.
    _backgroundTiles->removeAllObjects();
    auto* view = dynamic_cast<OVEditorView*>(getDocumentView());
    TZToneScale* scale = view ? view->getToneScale() : nullptr;
    // Without a phrase the ruler names no pitches: the names of the phrase
    // shown before would stand beside an empty editor.
    if (!view || !view->getArrangement() || !scale || scale->notesPerOctave() < 12)
        return;
    const float width = getRulerWidth();
    const float ppc = view->getCentHeight();
    const int octave = std::max(1, int(std::lround(1200 * ppc)));
    _tileRect = KTMakeRect(0, 0, width, float(octave));

    float y[13];
    // Lane edges in pixels from the tile's top, higher notes nearer zero. At 0.2 pixels per cent
    // the octave is 240 high, and in equal temperament y[0] is 240, y[1] is 220 and y[12] is 0.
    for (int k = 0; k <= 12; ++k)
        y[k] = float(octave - int((scale->centForNote(k) - scale->centForNote(0)) * ppc + 0.5f));
    // Puts y[12] exactly at 0, so the lanes fill the tile even when the scale's octave is not 1200
    // cents. With note 12 at 1210 cents y[12] starts as -2; the edges above note 0 then move down
    // by 2 and the lane of note 0 gets 2 pixels lower in height.
    const float shift = y[12];
    for (int k = 1; k <= 12; ++k)
        y[k] -= shift;
    y[0] = float(octave);

    KTRef<KTImage> tile = KTRef<KTImage>::adopt(KTNewObject<KTImage>());
    tile->initOffscreenBitmapWithSizeAndColorDepth(KTMakeSize(width, float(octave)), 32, true);
    tile->lockFocus();
    KTGraphicsContext* gc = KTGraphicsContext::getCurrentContext();
    const bool antialiasing = gc->isAntialiasingEnabled();
    gc->setAntialiasingEnabled(true);
    KTFont* font = getLabelFont(float(int(100 * ppc + 0.5f)));
    if (font)
        gc->setFont(font);
    OVAppearance* appearance = OVAppearance::si();
    gc->setColor(appearance && appearance->getGreenLineColor() ? appearance->getGreenLineColor() : KTColor::createWithRGBValues(1, 1, 1));
    for (int k = 11; k >= 0; --k) {
        const float top = y[k + 1], bottom = y[k];
        KTString* name = scale->getRelativeNoteNameForNote(k);
        if (k == 0) {
            name = KTString::createWithFormat("%s   ", name ? name->getCString() : "");
            _octaveLabelRect = KTMakeRect(0, top, width, bottom - top);
        }
        // Drawn whole where it stands, not clipped two pixels inside its
        // lane: that cut the top and bottom rows of the glyphs ("E" lost its
        // lower bar and read "F").
        if (name && font) {
            const _KTRect text = getLabelRect(font->getSizeOfString(name), top, bottom, width, float(octave));
            gc->drawString(name, text.x, text.y + font->getAscender());
        }
    }
    gc->setAntialiasingEnabled(antialiasing);
    tile->unlockFocus();
    for (int k = 0; k <= 12; ++k)
        _stepY[k] = y[k];
    // Sorts ink rows by lane and reads the tile's pixels, so it has to come after _stepY is filled
    // and the labels are drawn.
    measureLabelInk(tile.get());
    _backgroundTiles->addObject(tile.get());
    _tilesAreValid = true;
}

void OVEditorVertiRulerView::measureLabelInk(KTImage* tile)
{
    // Each inked row belongs to the label whose lane centre is nearest.
    for (int k = 0; k < 12; ++k) {
        // Equal top and bottom mean a label without ink; getEdgeLabel relies on this.
        _labelInkTop[k] = 0;
        _labelInkBottom[k] = 0;
    }
    const _KTSize size = tile->getSize();
    bool found[12] = {};
    for (int row = 0; row < int(size.height); ++row) {
        bool inked = false;
        for (int x = 0; x < int(size.width) && !inked; ++x) {
            uint8_t red = 0, green = 0, blue = 0, alpha = 0;
            tile->getRGBABytesAtPoint(x, row, &red, &green, &blue, &alpha);
            // Even faint smoothed edges count as ink, so the tile has to stay transparent apart
            // from its labels.
            inked = alpha != 0;
        }
        if (!inked)
            continue;
        int nearest = 0;
        float distance = 0;
        for (int k = 0; k < 12; ++k) {
            // Distance between the middle of the row and that of the lane. The extra 1 matches
            // getLabelRect, whose lane is one pixel taller: for edges 220 and 240 the centre is
            // 230.5, the middle of row 230.
            const float d = std::fabs((_stepY[k + 1] + _stepY[k] + 1) * 0.5f - (float(row) + 0.5f));
            if (k == 0 || d < distance) {
                nearest = k;
                distance = d;
            }
        }
        if (!found[nearest]) {
            found[nearest] = true;
            _labelInkTop[nearest] = float(row);
        }
        // The end is exclusive: ink in rows 224 to 235 is kept as 224 and 236.
        _labelInkBottom[nearest] = float(row + 1);
    }
}

//==============================================================================
// The labels at the edges of the visible part

float OVEditorVertiRulerView::getTileTopAtOrAbove(float y)
{
    const float h = _tileRect.height;
    const _KTPoint a = adaptTileOffset(documentContentAnchor());
    const _KTPoint o = adaptTileOffset(documentTileOffset());
    const float origin = a.y + o.y;
    // floor rather than a cast, so that rows above the origin work too: origin 100, h 240 and y 50
    // give -140. h must be above zero, which getEdgeLabel checks before it calls.
    return origin + std::floor((y - origin) / h) * h;
}

// Finds the label at the top or bottom edge of the visible part and, if the edge cuts its ink, the
// place where it can stand whole. Without a valid tile or ink the default label comes back; the
// shown position is set only for a cut label.
OVEditorVertiRulerView::EdgeLabel OVEditorVertiRulerView::getEdgeLabel(_KTRect visible, bool atTop)
{
    EdgeLabel label;
    const float h = _tileRect.height;
    if (!_tilesAreValid || !(h > 0) || visible.height <= 0)
        return label;
    const float top = visible.y, bottom = visible.y + visible.height;
    const float row = atTop ? top : bottom - 1;
    const float base = getTileTopAtOrAbove(row);
    int k = 0;
    // Climbs from the lowest lane while the row lies above the lane's upper edge: 225 rows into
    // the tile, with _stepY[1] at 220, it stops at step 0; at 10 rows, with _stepY[11] at 20, it
    // reaches step 11.
    while (k < 11 && !(row - base >= _stepY[k + 1]))
        ++k;
    if (_labelInkBottom[k] <= _labelInkTop[k])
        return label;
    label.step = k;
    label.inkTop = base + _labelInkTop[k];
    label.inkBottom = base + _labelInkBottom[k];
    if (atTop ? label.inkTop >= top : label.inkBottom <= bottom)
        return label;
    label.isCut = true;
    const float height = label.inkBottom - label.inkTop;
    // The label inward of it, whose ink the moved one must keep clear of.
    const int inner = atTop ? (k == 0 ? 11 : k - 1) : (k == 11 ? 0 : k + 1);
    // Inward of the top edge lies the next lower note, inward of the bottom edge the next higher
    // one. Across the octave the neighbour sits in another tile: below step 0 comes step 11 one
    // tile down (base + h), above step 11 comes step 0 one tile up (base - h).
    const float innerBase = atTop ? (k == 0 ? base + h : base) : (k == 11 ? base - h : base);
    const bool innerInked = _labelInkBottom[inner] > _labelInkTop[inner];
    if (atTop) {
        label.shownTop = top;
        // The label must fit the visible height and end at least kEdgeLabelGap above the
        // neighbour's ink; otherwise it is left out rather than drawn too close.
        label.isShown = height <= visible.height
            && (!innerInked || top + height + kEdgeLabelGap <= innerBase + _labelInkTop[inner]);
    } else {
        label.shownTop = bottom - height;
        label.isShown = height <= visible.height
            && (!innerInked || innerBase + _labelInkBottom[inner] + kEdgeLabelGap <= bottom - height);
    }
    return label;
}

// Paints the tiles between the cut labels first, then copies each cut label from the tile to its
// shown place. One that cannot be shown simply leaves its rows without a label.
void OVEditorVertiRulerView::drawBackgroundForRect(_KTRect rect, KTList* tiles)
{
    const _KTRect visible = getVisibleRect();
    const EdgeLabel top = getEdgeLabel(visible, true);
    const EdgeLabel bottom = getEdgeLabel(visible, false);
    // The tiles as they stand, without the rows of a label cut by an edge.
    float from = rect.y, to = rect.y + rect.height;
    if (top.isCut)
        from = std::max(from, top.inkBottom);
    if (bottom.isCut)
        to = std::min(to, bottom.inkTop);
    if (to > from)
        QVHrmvRulerView::drawBackgroundForRect(KTMakeRect(rect.x, from, rect.width, to - from), tiles);
    if (!tiles || tiles->getCount() == 0)
        return;
    auto* image = static_cast<KTImage*>(tiles->getObjectAtIndex(0));
    for (const EdgeLabel* label : {&top, &bottom}) {
        if (!label->isCut || !label->isShown)
            continue;
        const float height = label->inkBottom - label->inkTop;
        const float first = std::max(label->shownTop, rect.y);
        const float last = std::min(label->shownTop + height, rect.y + rect.height);
        // Copies only the part of the label inside rect: with the label shown at 100 and rect
        // starting at 104, the copy begins 4 rows below the label's first ink row in the tile.
        if (last > first)
            image->drawRectAtPoint(KTMakeRect(0, _labelInkTop[label->step] + first - label->shownTop, _tileRect.width, last - first),
                KTMakePoint(0, first));
    }
}

KTFont* OVEditorVertiRulerView::getLabelFont(float laneHeight)
{
    KTAppearance* theme = KTAppearance::getCurrentAppearance();
    KTFont* font = theme ? theme->getUserFont() : KTFont::getSystemFont();
    // The usual font gives way only when it is taller than the lane; the minimum of 1 keeps the
    // requested height positive.
    if (font && font->getHeight() > laneHeight)
        font = KTFont::getUserFontOfHeight(std::max(1.0f, laneHeight));
    return font;
}

_KTRect OVEditorVertiRulerView::getLabelRect(_KTSize text, float top, float bottom, float width, float tileHeight)
{
    const _KTRect lane = KTMakeRect(1, top, width + 1, bottom - top + 1);
    // Centred on the lane also when the line is taller than the lane (at
    // strong zoom-outs): its glyphs then still lie inside the lane, the line's
    // leading reaching beyond; pushed inside the tile it would cover the next
    // label.
    (void)tileHeight;
    const float y = lane.y + (lane.height - text.height) * 0.5f;
    // Centred, then moved 5 to the right: a ruler 40 wide and a text 10 wide give x = 1 + 15.5 + 5
    // = 21.5.
    return KTMakeRect(lane.x + (lane.width - text.width) * 0.5f + 5, y, text.width, text.height);
}

void OVEditorVertiRulerView::drawSeperatorLineInRect(_KTRect)
{
    OVAppearance* appearance = OVAppearance::si();
    KTGraphicsContext* gc = KTGraphicsContext::getCurrentContext();
    if (!gc || !appearance || !appearance->getGreenLineColor())
        return;
    const _KTRect bounds = getBounds();
    const float x = bounds.width - 1;
    gc->saveState();
    gc->setColor(appearance->getGreenLineColor());
    gc->setLineWidth(1);
    gc->strokeLine(x, bounds.y, x, bounds.y + bounds.height);
    gc->restoreState();
}

void OVEditorVertiRulerView::mouseDown(_KTPoint point, int, int)
{
    auto* view = dynamic_cast<OVEditorView*>(getDocumentView());
    QVMelody* melody = view ? view->getMelody() : nullptr;
    if (!melody)
        return;
    const float cent = view->getCentForViewY(point.y);
    // Adding 50 rounds to the nearest semitone: 5949 cents give 59, 5950 give 60.
    const int semitone = int((cent + 50) / 100);
    KTList* notes = KTList::createWithObjects(nullptr);
    KTList* all = melody->melodyNotes();
    for (int i = 0; all && i < all->getCount(); ++i) {
        auto* note = static_cast<QVMelodyNote*>(all->getObjectAtIndex(i));
        if (!note->isSilenceOrNoise() && note->assignedScaleNote(0, view->getToneScale()) == semitone)
            notes->addObject(note);
    }
    // A row without matching notes passes on an empty list, not null.
    view->selectNotes(notes);
}

intptr_t OVEditorVertiRulerView::invokeMethodWithArguments(const char* selector, KTStorage* arguments)
{
    // Goes to KTView directly, past the ruler classes in between.
    return KTView::invokeMethodWithArguments(selector, arguments);
}
