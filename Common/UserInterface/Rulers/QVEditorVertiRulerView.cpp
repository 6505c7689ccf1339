// The note editor's pitch ruler: keyboard tile, octave numbers, key buttons.
#include "Common/UserInterface/Rulers/QVEditorVertiRulerView.h"

#include "Common/Model/Scales/TZToneScale.h"
#include "Common/UserInterface/MelodyViews/QVEditorView.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Text/KTFont.h"

#include <algorithm>
#include <cmath>

KT_IMPLEMENT_CLASS(QVEditorVertiRulerView, QVHrmvVertiRulerView)

namespace {

constexpr float kRulerWidth = 40;
constexpr float kTileGrey = 0.94f;
constexpr float kMaximumFontHeight = 12;
// The picture laid over the keys for their sheen.
constexpr int kKeySheenResourceId = 13;
constexpr KTCompositeMode kHalfOpacity = 3;


// Expects a step already reduced to 0 to 11, counted from the octave's lowest key; a step such as
// 13 would count as white.
bool isBlackKey(int step) { return step == 1 || step == 3 || step == 6 || step == 8 || step == 10; }

// A key picture (W + 1) × height: vertical strokes shading from left to
// right, the sheen picture over them.
KTImage* createKeyImage(float width, float height, float slope, float base)
{
    // The caller owns the returned image; makeBackImage adopts both key pictures into a KTRef.
    KTImage* image = KTNewObject<KTImage>();
    image->initOffscreenBitmapWithSizeAndColorDepth(KTMakeSize(width + 1, height), -2, false);
    // The focus has to be on the image before the current context is fetched, since the strokes go
    // to that context.
    image->lockFocus();
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    // Strokes five pixels wide, set one pixel apart, overlap and leave no gaps between the shades.
    context->setLineWidth(5);
    for (int i = 0; i < width + 1; ++i) {
        // With width 40, slope 0.7 and base 0.3 the grey runs from about 0.31 at i = 0 to 0.99 at
        // i = 39.
        context->setColor(KTColor::createWithWhiteValue(((i + 0.5f) / width) * slope + base));
        context->strokeLine(float(i + 2), 0, float(i + 2), height);
    }
    if (KTImage* sheen = KTImage::imageWithResourceId(kKeySheenResourceId)) {
        // The sheen is repeated downwards until the key is covered. The test step > 0 ends the
        // loop at once for a picture of height 0, which would otherwise never advance y.
        const float step = sheen->getSize().height;
        for (float y = 0; step > 0 && y < height; y += step)
            sheen->compositeAtPoint(KTMakePoint(0, y), kHalfOpacity);
    }
    context->setLineWidth(1);
    image->unlockFocus();
    return image;
}

// The label twice: a light shadow one pixel down and right, then the text.
void drawEmbossedLabel(KTGraphicsContext* context, KTString* label, _KTRect shadow, _KTRect text, bool free)
{
    // Free, which makeBackImage and drawBackgroundForRect derive from snap mode 0, gives paler
    // text and a paler shadow. Both callers must use the same rule, or the note name and its
    // octave number would differ in shade.
    context->setColor(KTColor::createWithWhiteValue(free ? 0.9f : 0.8f));
    context->drawStringInRect(label, shadow, 2);
    context->setColor(KTColor::createWithWhiteValue(free ? 0.5f : 0.333f));
    context->drawStringInRect(label, text, 2);
}

} // namespace

float QVEditorVertiRulerView::getRulerWidth() { return kRulerWidth; }

QVEditorView* QVEditorVertiRulerView::editor()
{
    // A null document view and one of another class both give null. Because a tone scale is
    // required too, makeBackImage can use the scale without checking it.
    auto* view = dynamic_cast<QVEditorView*>(getDocumentView());
    return view && view->getToneScale() ? view : nullptr;
}

void QVEditorVertiRulerView::setLabelFont(QVEditorView* view)
{
    // A semitone has 100 cents, so the text takes up to 80 percent of its height: 0.1 pixels per
    // cent give a height of 8, while 0.2 would give 16 and is cut to 12. The font goes to the
    // current context, so the focus must already be on the target.
    const float height = std::min(kMaximumFontHeight, std::round(80 * view->getCentHeight()));
    KTGraphicsContext::getCurrentContext()->setFont(KTFont::getSystemFontOfHeight(height));
}

KTString* QVEditorVertiRulerView::getLabelForKey(int k)
{
    QVEditorView* view = editor();
    TZToneScale* scale = view ? view->getToneScale() : nullptr;
    KTString* name = scale ? scale->getRelativeNoteNameForNote(k) : nullptr;
    if (!name)
        return nullptr;
    // A name was found, so view and scale are both non-null from here on.
    if (view->verticalRulerShowsActiveScaleButtons())
        return k == scale->keyBaseNote() && scale->isThirdMinor() ? KTString::createWithFormat("%sm", name->getCString()) : name;
    // The octave number is centred in the same band with three leading
    // spaces, so the two stand apart.
    return k == 0 ? KTString::createWithFormat("%s   ", name->getCString()) : name;
}

void QVEditorVertiRulerView::drawRect(_KTRect rect)
{
    QVHrmvVertiRulerView::drawRect(rect);
    drawSeperatorLineInRect(rect);
}

void QVEditorVertiRulerView::drawSeperatorLineInRect(_KTRect r)
{
    QVEditorView* view = editor();
    if (!view || view->verticalRulerShowsActiveScaleButtons())
        return;
    const float w = getRulerWidth();
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    context->setLineWidth(1);
    context->setColor(KTColor::createWithWhiteValue(0.666f));
    // The last row of the rectangle is y + height - 1. With the width of 40 the grey line lies at
    // x = 38 and the black one at x = 39.
    context->strokeLine(w - 2, r.y, w - 2, r.y + r.height - 1);
    context->setColor(KTColor::createWithRGBValues(0, 0, 0));
    context->strokeLine(w - 1, r.y, w - 1, r.y + r.height - 1);
}

void QVEditorVertiRulerView::makeBackImage()
{
    // Emptied before the editor is checked, so that without an editor no old keyboard stays in the
    // list.
    _backgroundTiles->removeAllObjects();
    QVEditorView* view = editor();
    if (!view)
        return;
    TZToneScale* scale = view->getToneScale();
    const float w = getRulerWidth();
    const bool buttons = view->verticalRulerShowsActiveScaleButtons();
    const bool free = view->getNoteSnapMode() == 0;
    const int octave = view->getOctaveHeight();
    _tileRect = KTMakeRect(0, 0, w, float(octave));

    // Thirteen boundaries enclose twelve keys: key k reaches from y[k + 1] at its top to y[k] at
    // its bottom, so the values fall as k rises.
    float y[13];
    const float tallest = view->calcOctaveKeyBoundaries(y);

    KTRef<KTImage> blackKey, whiteKey;
    // One picture per colour, made for the tallest key, serves all keys of that colour. In button
    // mode both stay null, and the loop below moves on before it would use them.
    if (!buttons) {
        blackKey = KTRef<KTImage>::adopt(createKeyImage(w, tallest + 2, free ? 0.7f : 0.8f, free ? 0.3f : 0.2f));
        whiteKey = KTRef<KTImage>::adopt(createKeyImage(w, tallest + 2, free ? 0.3f : 0.5f, free ? 0.7f : 0.5f));
    }

    KTRef<KTImage> tile = KTRef<KTImage>::adopt(KTNewObject<KTImage>());
    tile->initOffscreenBitmapWithSizeAndColorDepth(KTMakeSize(w, float(octave)), -1, false);
    tile->lockFocus();
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    context->setColor(KTColor::createWithWhiteValue(kTileGrey));
    context->fillRect(_tileRect);
    // Must follow lockFocus, because the font is set on whichever context is current.
    setLabelFont(view);
    const int keyBase = scale->keyBaseNote();
    // Keys are drawn from the top of the tile downwards. A key picture is taller than its key and
    // hangs over the lower edge; the next key drawn covers that overhang.
    for (int k = 11; k >= 0; --k) {
        const float top = y[k + 1], bottom = y[k];
        KTString* name = getLabelForKey(k);
        if (buttons) {
            const _KTRect band = KTMakeRect(0, top, w, bottom - top);
            getAppearance()->drawControlBackground(context, KTControlTypePushButton, band, 4, k == keyBase ? 1 : 0, true, false, false);
            context->setColor(KTColor::createWithRGBValues(0, 0, 0));
            context->drawStringInRect(name, band, 2);
            continue;
        }
        (isBlackKey(k) ? blackKey : whiteKey)->drawAtPoint(KTMakePoint(0, top));
        // The band of note 0 is kept so that drawBackgroundForRect can place a number beside this
        // name in each octave.
        if (k == 0)
            _octaveLabelRect = KTMakeRect(0, top, w, bottom - top);
        drawEmbossedLabel(context, name, KTMakeRect(1, top + 1, w + 1, bottom - top + 1), KTMakeRect(0, top, w + 1, bottom - top + 1), free);
    }
    // The separating lines come after the loop, since the key pictures would paint over them.
    if (!buttons) {
        context->setLineWidth(1);
        context->setColor(KTColor::createWithWhiteValue(kTileGrey));
        for (int j = 0; j <= 12; ++j)
            context->strokeLine(0, y[j], w, y[j]);
    }
    tile->unlockFocus();
    _backgroundTiles->addObject(tile->createImageWithColorDepth(-2));
    _tilesAreValid = true;
}

void QVEditorVertiRulerView::drawBackgroundForRect(_KTRect r, KTList* tiles)
{
    QVHrmvVertiRulerView::drawBackgroundForRect(r, tiles);
    QVEditorView* view = editor();
    // Both _tileRect and _octaveLabelRect are set while the tile is made, so with an empty list
    // there is no position to draw at.
    if (!view || view->verticalRulerShowsActiveScaleButtons() || !tiles || tiles->getCount() == 0)
        return;
    const bool free = view->getNoteSnapMode() == 0;
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    setLabelFont(view);
    const _KTRect l = _octaveLabelRect;
    const float h = _tileRect.height;
    const _KTPoint a = adaptTileOffset(documentContentAnchor());
    const _KTPoint o = adaptTileOffset(documentTileOffset());
    // Turns the octave index into the number shown: with a difference of 1, index 5 reads 4 and
    // index 0 reads -1.
    const int difference = TZToneScale::getMidiOctaveToNamedOctaveDifference();
    for (int i = 0; i < 12; ++i) {
        // Each higher octave lies one tile height further up. With h = 240, a.y + o.y = 2880 and
        // l.y = 220, octave 0 has its band at 2860 and octave 1 at 2620.
        const _KTRect band = KTMakeRect(l.x, a.y - h + o.y + l.y - i * h, l.width, l.height);
        if (!KTIntersectsRect(band, r))
            continue;
        KTString* number = KTString::createWithFormat("   %d", i - difference);
        drawEmbossedLabel(context, number, KTMakeRect(band.x + 1, band.y + 1, band.width + 1, band.height + 1),
            KTMakeRect(band.x, band.y, band.width + 1, band.height + 1), free);
    }
}

void QVEditorVertiRulerView::mouseDown(_KTPoint point, int keyFlags, int)
{
    QVEditorView* view = editor();
    if (!view || !view->verticalRulerShowsActiveScaleButtons())
        return;
    // The highlighted button and the minor suffix are painted into the tile, so a change of key
    // needs a new tile and not just a repaint.
    invalidateBackgroundTiles();
    setNeedsDisplay();
    // The nearest semitone, also below note 0 where rounding toward zero
    // would hand half of each button to its neighbour.
    const int semitone = int(std::floor((view->getCentForViewY(point.y) + 50) / 100));
    // The remainder of a negative number is negative in C++, hence the second step: -130 cents
    // give semitone -1 and note 11, while 6040 cents give semitone 60 and note 0.
    const int note = ((semitone % 12) + 12) % 12;
    view->takeBaseKey(note, (keyFlags & KTShiftKeyFlag) != 0);
}
