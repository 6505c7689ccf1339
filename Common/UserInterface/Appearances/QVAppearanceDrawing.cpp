// What an appearance draws: the background tiles of the melody views and
// their time ruler, the separator and beat-division lines, note blobs, their
// outlines and pitch curves.
#include "Common/UserInterface/Appearances/QVAppearance.h"

#include "Common/UserInterface/Representations/TZColorTable.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTDrawPath.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"

#include <algorithm>
#include <cmath>

namespace {

// The picture laid over the time ruler's tiles.
constexpr int kRulerOverlayPicture = 13;
// Note blobs are drawn this far beyond the clip on either side.
constexpr float kClipSlack = 5;

KTGraphicsContext* context() { return KTGraphicsContext::getCurrentContext(); }

// Needs a current graphics context, because context() is dereferenced unchecked; the drawing
// methods return early without one before they come here or to drawBands.
void setColor(float red, float green, float blue) { context()->setColor(KTColor::createWithRGBValues(red, green, blue)); }

bool isWarm(QVNoteEditorKind kind) { return kind == 1 || kind == 3; }

// Symmetric grey lines from the top and bottom towards the middle of a
// tile: the band of the definition editor's assignment rows.
void drawBands(_KTSize size, float topFraction, float heightFraction, float scale, float offset, bool rootOfGrey)
{
    context()->setLineWidth(1);
    const int top = int(size.height * topFraction);
    int e = int(size.height * heightFraction);
    // An even height lets the rows pair up from both ends with none left over in the middle: 81
    // becomes 80.
    if (e % 2)
        e -= 1;
    const int bottom = top + e - 1;
    const int count = e / 2;
    // For a height of 100 with fractions 0.1 and 0.8, top is 10, bottom 89 and count 40: the first
    // pass strokes rows 10 and 89, the last rows 49 and 50. A count of 0 skips the loop, and with
    // it the division.
    for (int i = 0; i < count; ++i) {
        const float fraction = float(i) / count;
        const float g = (rootOfGrey ? std::sqrt(fraction) : fraction) * scale + offset;
        setColor(g, g, g);
        context()->strokeLine(0, float(top + i), size.width, float(top + i));
        context()->strokeLine(0, float(bottom - i), size.width, float(bottom - i));
    }
}

// The columns of a note picture that the clip asks for: [first, end), with
// at least one column and every envelope index inside the picture's columns.
bool noteColumns(_KTSize size, _KTRect clip, int* first, int* end)
{
    const int columns = int(size.width);
    if (columns < 1)
        return false;
    *first = 0;
    *end = columns - 1;
    const bool infinite = clip.x == KTInfiniteRect.x && clip.width == KTInfiniteRect.width;
    // The extra columns put the vertical edges that close a cut-off shape outside the clip, where
    // they do not show. With 100 columns and a clip from 20 that is 30 wide, clipEnd is 49 and the
    // range is 15 to 54, end excluded.
    if (!infinite) {
        const float clipEnd = clip.x + clip.width - 1;
        if (clipEnd < 0 || clip.x > columns - 1)
            return false;
        *first = clip.x <= 0 ? 0 : std::max(0, int(clip.x - kClipSlack));
        if (clipEnd < columns - 1)
            *end = std::min(*end, int(clipEnd + kClipSlack));
    }
    // A picture narrower than two columns still draws its one column.
    *first = std::min(*first, columns - 1);
    *end = std::clamp(*end, *first + 1, columns);
    // first was held to columns - 1 before the clamp, since otherwise the clamp's lower bound
    // could exceed its upper one. One column gives 0 and 1.
    return true;
}

} // namespace

//==============================================================================
// Background tiles and lines

void QVAppearance::drawHrmvViewBackgroundTile(_KTSize size, QVKeyKind keyKind, int highlight, QVNoteEditorKind editorKind)
{
    KTGraphicsContext* gc = context();
    if (!gc)
        return;
    float b;
    if (keyKind == 2 && editorKind == 3)
        b = highlight ? 0.15f : 0.225f;
    else if (keyKind == 2)
        b = highlight ? 0.2f : 0.3f;
    else
        b = highlight ? 0.075f : 0.125f;
    gc->setLineWidth(5);
    // The bands replace the gradient, so b and the line width of 5 play no part in this tile.
    if (editorKind == 3 && keyKind == 1) {
        drawBands(size, 0.05f, 0.95f, 0.4f, 0.6f, true);
        return;
    }
    // Below 40 pixels the exponent exceeds 1 and makes b smaller, so narrow tiles have less
    // contrast: at width 10, 0.3 becomes about 0.2. d has to be taken after this.
    const float w = size.width;
    if (w < 40)
        b = float(std::pow(b, std::pow(40.0 / w, 0.2)));
    const float d = 1 - b;
    if (hasGrayBackground()) {
        float f = d + 0.01f * b;
        // Strokes are 5 wide and 1 apart, so each is overpainted except at its left edge; the
        // columns must go from left to right. Only the first third is graded: with width 100, b
        // 0.3 and no highlight, f climbs from about 0.78 to 0.88 and stays there.
        for (int x = 0; x < w; ++x) {
            if (x < 0.33f * w) {
                const float t = highlight ? (x + 0.5f) / w : (1.4f * x + 0.5f) / w;
                f = float(std::pow(t * b + d, 0.7));
            }
            isWarm(editorKind) ? setColor(1, f, f) : setColor(f, f, f);
            gc->strokeLine(float(x + 2), 0, float(x + 2), size.height);
        }
    } else {
        for (int x = 0; x < w; ++x) {
            const float g = ((x + 0.5f) / w) * b + d;
            isWarm(editorKind) ? setColor(1, g, g) : setColor(g, g, 1);
            gc->strokeLine(float(x + 2), 0, float(x + 2), size.height);
        }
    }
}

void QVAppearance::drawHrmvHorizRulerViewBackgroundTile(_KTSize size, int highlight, int type)
{
    drawHrmvHorizRulerViewBackgroundTile(size, highlight, type, 0);
}

void QVAppearance::drawHrmvHorizRulerViewBackgroundTile(_KTSize size, int highlight, int type, char red)
{
    KTGraphicsContext* gc = context();
    if (!gc)
        return;
    const float w = size.width;
    const float h = size.height;
    const float split = h - 13;
    float s, o;
    if (type == 1)
        s = highlight ? 0.2f : 0.4f, o = highlight ? 0.8f : 0.6f;
    else if (type == 2)
        s = highlight ? 0.35f : 0.6f, o = highlight ? 0.65f : 0.4f;
    else
        s = highlight ? 0.25f : 0.5f, o = highlight ? 0.75f : 0.5f;
    // Takes s and o by reference, so the second call paints with the values reassigned in between.
    // In every pair s + o is 1, which makes each ramp end almost white at the right.
    auto band = [&](float top, float bottom) {
        for (int x = 0; x < w; ++x) {
            const float v = ((x + 0.5f) / w) * s + o;
            red ? setColor(1, v, v) : setColor(v, v, v);
            gc->strokeLine(float(x + 2), top, float(x + 2), bottom);
        }
    };
    gc->setLineWidth(5);
    band(0, split);
    // With the flag set the lower band repeats the upper band's colours and the dividing line is
    // left out.
    if (!_sameColorsFlag) {
        if (type == 1)
            s = highlight ? 0.55f : 0.75f, o = highlight ? 0.45f : 0.25f;
        else if (type == 2)
            s = highlight ? 0.65f : 0.85f, o = highlight ? 0.35f : 0.15f;
        else
            s = highlight ? 0.6f : 0.8f, o = highlight ? 0.4f : 0.2f;
    }
    band(split, h);
    setColor(0.5f, 0.5f, 0.5f);
    gc->setLineWidth(1);
    if (!_sameColorsFlag)
        gc->strokeLine(0, h - 15, w, h - 15);
    if (KTImage* picture = KTImage::imageWithResourceId(kRulerOverlayPicture)) {
        // The picture is stretched for this call only; returning it to its own size keeps the
        // scale from staying on the image object.
        picture->scaleToSize(size);
        picture->compositeAtPoint(KTMakePoint(0, 0), 3);
        picture->scaleToOriginalSize();
    }
}

void QVAppearance::drawEditorViewSeparatorLine(float x0, float y0, float x1, float y1, QVNoteEditorKind editorKind)
{
    KTGraphicsContext* gc = context();
    if (!gc)
        return;
    gc->setLineWidth(1);
    if (editorKind == 1)
        setColor(1, 0.9f, 0.9f);
    else if (hasGrayBackground())
        setColor(0.9f, 0.9f, 0.9f);
    else
        setColor(0.9f, 0.9f, 1);
    gc->strokeLine(x0, y0, x1, y1);
}

void QVAppearance::drawEditorViewBeatDivisionLine(float x0, float y0, float x1, float y1)
{
    KTGraphicsContext* gc = context();
    if (!gc)
        return;
    // Made once: the line colours follow the appearance of the first call.
    static KTColor* const line = hasGrayBackground() ? KTColor::createStaticWithRGBValues(0.85f, 0.85f, 0.85f)
                                                     : KTColor::createStaticWithRGBValues(0.85f, 0.85f, 1);
    static KTColor* const white = KTColor::createStaticWithRGBValues(1, 1, 1);
    gc->setLineWidth(1);
    gc->setColor(line);
    gc->strokeLine(x0, y0, x1, y1);
    gc->setColor(white);
    gc->strokeLine(x0 + 1, y0, x1 + 1, y1);
}

void QVAppearanceX::drawHrmvViewBackgroundTile(_KTSize size, QVKeyKind keyKind, int highlight, QVNoteEditorKind editorKind)
{
    KTGraphicsContext* gc = context();
    if (!gc)
        return;
    gc->setLineWidth(5);
    float base[3] = {0.8047619f, 0.61960787f, 0.56078434f};
    if (!isWarm(editorKind))
        getBackgroundColorPreference(base);
    // Without a highlight the base is darkened, most in blue: the warm base 0.80, 0.62, 0.56
    // becomes about 0.66, 0.47, 0.39.
    if (!highlight) {
        base[0] -= 0.14f;
        base[1] -= 0.15f;
        base[2] -= 0.17f;
    }
    const float w = size.width;
    for (int x = 0; x < w; ++x) {
        // l is how far the base moves towards white, 0 at the left edge. At x 1 of 100 it is
        // already 0.32 for black-key rows and 0.56 for the others.
        const float l = float(std::pow(x / w, keyKind == 2 ? 0.25 : 0.125));
        setColor(base[0] + l * (1 - base[0]), base[1] + l * (1 - base[1]), base[2] + l * (1 - base[2]));
        gc->strokeLine(float(x + 2), 0, float(x + 2), size.height);
    }
    // Unlike in the base class the bands lie over the gradient, which stays visible in the top and
    // bottom tenths; drawBands changes the line width, so it comes last.
    if (editorKind == 3 && keyKind == 1)
        drawBands(size, 0.1f, 0.8f, 0.2f, 0.8f, false);
}

void QVAppearanceX::drawEditorViewSeparatorLine(float x0, float y0, float x1, float y1, QVNoteEditorKind editorKind)
{
    KTGraphicsContext* gc = context();
    if (!gc)
        return;
    gc->setLineWidth(1);
    editorKind == 1 ? setColor(1, 0.8f, 0.8f) : setColor(0.76f, 0.8f, 0.9f);
    gc->strokeLine(x0, y0, x1, y1);
}

//==============================================================================
// Notes

void QVAppearance::drawEditorNote(_KTSize size, float* envelope, QVNoteSelectionKind kind, char muted, char filled,
    float noteHeight, float centHeight)
{
    KTGraphicsContext* gc = context();
    drawEditorNote(size, envelope, kind, muted, filled, noteHeight, centHeight, gc ? gc->getClipRect() : KTInfiniteRect);
}

void QVAppearance::drawEditorNote(_KTSize size, float* envelope, QVNoteSelectionKind kind, char muted, char filled,
    float noteHeight, float centHeight, _KTRect clip)
{
    KTGraphicsContext* gc = context();
    if (!gc)
        return;
    getNoteColorTable();
    const double height = 1.5 * double(noteHeight) * double(centHeight);
    // At least 2, so the divisions by rings are defined. A noteHeight of 200 and centHeight of 0.1
    // give a height of 30, hence 5 + 2 = 7 rings.
    const int rings = (height > 0 ? int(std::sqrt(height)) : 0) + 2;
    const float lightness = getUnselectedNoteLightness();

    // Ring colours are looked up at o plus r times the ring's fraction, the outline at o. Kind 0
    // with lightness 0.9 gives o 0.72 and r 0.28, a pale note; lightness 0 gives the colours of
    // kind 1. A filled, muted note of kind 2 loses its rings but keeps its outline, where kinds 0,
    // 1 and 3 shrink to a flat line.
    float o = 0, r = 1;
    bool drawsRings = true, flat = false;
    if (!filled) {
        r = 0.5f;
        drawsRings = false;
        flat = muted;
    } else if (kind == 0) {
        o = lightness * 0.8f;
        r = 1 - o;
        flat = muted;
    } else if (kind == 1) {
        flat = muted;
    } else if (kind == 2) {
        r = 0.5f;
        drawsRings = !muted;
    } else if (kind == 3) {
        o = 0.4f;
        r = 0.6f;
        flat = muted;
    }

    int first = 0, end = 0;
    if (!noteColumns(size, clip, &first, &end))
        return;
    const float mid = size.height * 0.5f;
    // Comes before the envelope test, so a flat note is drawn even when envelope is null, and it
    // spans the picture's width whatever the clip.
    if (flat) {
        gc->setColor(noteColorAt(o));
        gc->setLineWidth(1);
        gc->strokeLine(0, mid, float(int(size.width) - 1), mid);
        return;
    }
    if (!envelope)
        return;
    const int last = end - 1;
    if (drawsRings) {
        // Rings are filled from the full outline inwards, each on top of the last; the reverse
        // order would bury the inner ones.
        for (int j = 0; j < rings; ++j) {
            const float scale = 1 - float(j) / rings;
            // Inner rings sample fewer columns: the step is 1 for j 0 and 1, 2 for j 2 and 3 for j
            // 6.
            const int step = std::max(1, int(std::pow(j + 1.0, 0.7)));
            gc->setColor(noteColorAt(float(j) / rings * r + o));
            gc->moveTo(float(first), mid);
            for (int x = first; x < end; x += step)
                gc->lineTo(float(x), mid + scale * envelope[x]);
            // A step above 1 may pass over the last column, so it is added explicitly: from 0 to
            // 11 by 3 the loop stops at 9.
            gc->lineTo(float(last), mid + scale * envelope[last]);
            gc->lineTo(float(last), mid - scale * envelope[last]);
            for (int x = last; x >= first; x -= step)
                gc->lineTo(float(x), mid - scale * envelope[x]);
            gc->lineTo(float(first), mid);
            gc->closePath();
            gc->fillCurrentPath();
        }
    }
    gc->setColor(noteColorAt(o));
    gc->setLineWidth(1);
    gc->moveTo(float(first), mid);
    for (int x = first; x < end; ++x)
        gc->lineTo(float(x), mid + envelope[x]);
    gc->lineTo(float(last), mid);
    for (int x = last; x >= first; --x)
        gc->lineTo(float(x), mid - envelope[x]);
    gc->lineTo(float(first), mid);
    gc->closePath();
    gc->strokeCurrentPath();
}

void QVAppearance::drawScaledEditorOutlineNote(_KTSize size, float* envelope, float scale)
{
    KTGraphicsContext* gc = context();
    drawScaledEditorOutlineNote(size, envelope, scale, gc ? gc->getClipRect() : KTInfiniteRect);
}

void QVAppearance::drawScaledEditorOutlineNote(_KTSize size, float* envelope, float scale, _KTRect)
{
    KTGraphicsContext* gc = context();
    // Written so that a NaN scale is refused along with zero and negative ones, before anything is
    // divided by it.
    if (!gc || !envelope || !(scale > 0))
        return;
    // The envelope has a column per pixel of the unscaled picture.
    const int lastColumn = std::max(0, int(std::floor(size.width / scale + 0.001f)) - 1);
    // At scale 2, columns 0 and 1 both read envelope[0]. The bound stops the index from passing
    // the envelope's end, and the 0.001 keeps a quotient just under a whole number from losing a
    // column.
    auto at = [&](int j) { return envelope[std::min(int(j / scale), lastColumn)]; };
    const int last = int(size.width) - 2;
    const float mid = size.height * 0.5f;
    gc->setColor(noteColorAt(0));
    gc->setLineWidth(1);
    gc->moveTo(0, mid);
    for (int j = 0; j <= last; ++j)
        gc->lineTo(float(j), mid + at(j));
    gc->lineTo(float(last), mid);
    for (int i = last; i >= 0; --i)
        gc->lineTo(float(i), mid - at(i));
    gc->lineTo(0, mid);
    gc->strokeCurrentPath();
}

void QVAppearance::drawPitchCurve(KTDrawPath* path, char selected)
{
    KTGraphicsContext* gc = context();
    if (!gc || !path)
        return;
    // The wide light stroke goes first; in the other order it would cover the thin line.
    gc->setLineWidth(3);
    gc->setColor(selected ? KTColor::createWithRGBValues(1, 0.5f, 0.5f) : noteColorAt(0.9f));
    gc->strokePath(path);
    gc->setLineWidth(1);
    gc->setColor(selected ? KTColor::createWithRGBValues(1, 0, 0) : noteColorAt(0));
    gc->strokePath(path);
}
