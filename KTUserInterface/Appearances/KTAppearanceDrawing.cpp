// KTAppearance: the simple theme's metrics, rectangles, borders, boxes, text,
// menus, indicators, window backgrounds and the inner shadow of clip views.
#include "KTUserInterface/Appearances/KTAppearance.h"

#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Text/KTFont.h"

#include <cmath>

namespace {

// Shrinks the rectangle by n on every side (KTInsetRect grows it).
_KTRect inset(_KTRect r, float n) { return KTMakeRect(r.x + n, r.y + n, r.width - 2 * n, r.height - 2 * n); }
// Gives the coordinate of the last pixel column inside the rectangle, not the first one past it: x
// 10 with width 5 gives 14. Lines stroked at rightOf and bottomOf therefore stay within the
// rectangle.
float rightOf(_KTRect r) { return r.x + r.width - 1; }
float bottomOf(_KTRect r) { return r.y + r.height - 1; }

// A missing font measures 0, so the height sums built on it still give a usable number instead of
// following a null pointer.
float fontHeight(KTFont* font) { return font ? font->getHeight() : 0; }

} // namespace

//==============================================================================
// Arrows

void KTAppearance::_drawArrow(KTGraphicsContext* context, KTEdge edge, _KTPoint point, float s)
{
    // Adding 0.5 before the cut to int rounds a non-negative coordinate to the nearest whole one:
    // 12.4 becomes 12 and 12.5 becomes 13. The arrow then has the same shape wherever its point
    // falls.
    const float px = float(int(point.x + 0.5f));
    const float py = float(int(point.y + 0.5f));
    context->openPath();
    // The base runs 2 * s long through the point, across the pointing direction, and the tip lies
    // s away towards the edge. With s = 4 at (20, 10), KTEdgeTop gives the corners (16, 10), (24,
    // 10) and (20, 6). An edge value not named here points right.
    switch (edge) {
    case KTEdgeTop:
        context->moveTo(px - s, py);
        context->lineTo(px + s, py);
        context->lineTo(px, py - s);
        break;
    case KTEdgeBottom:
        context->moveTo(px - s, py);
        context->lineTo(px + s, py);
        context->lineTo(px, py + s);
        break;
    case KTEdgeLeft:
        context->moveTo(px, py - s);
        context->lineTo(px, py + s);
        context->lineTo(px - s, py);
        break;
    default:
        context->moveTo(px, py - s);
        context->lineTo(px, py + s);
        context->lineTo(px + s, py);
        break;
    }
    // The triangle is filled in whatever colour the context holds, so the caller sets the colour
    // first, as drawMenuCell does. The path opened above is disposed of here, which keeps it out
    // of later drawing.
    context->closePath();
    context->fillCurrentPath();
    context->disposePath();
}

//==============================================================================
// Borders and boxes

float KTAppearance::getBorderWidth(KTBorderStyle style, KTEdge)
{
    // The edge argument plays no part: a style has the same width on its four sides. Styles
    // outside the list, among them 13 and 14 of addBorderPath, take no room from the content.
    switch (style) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 8:
        return 1;
    default:
        return 0;
    }
}

// Takes the border off side by side, so the four edges may differ in width. For style 1 the
// rectangle (0, 0, 100, 20) becomes (1, 1, 98, 18).
_KTRect KTAppearance::getContentRectForBorderStyle(KTBorderStyle style, _KTRect r)
{
    const float left = getBorderWidth(style, KTEdgeLeft);
    const float right = getBorderWidth(style, KTEdgeRight);
    const float top = getBorderWidth(style, KTEdgeTop);
    const float bottom = getBorderWidth(style, KTEdgeBottom);
    return KTMakeRect(r.x + left, r.y + top, r.width - left - right, r.height - top - bottom);
}

void KTAppearance::drawBorder(KTGraphicsContext* context, KTBorderStyle style, _KTRect r)
{
    // The far lines use the last column and row inside r. With r.x + r.width they would fall one
    // unit outside, beyond the area the content rectangle is computed from.
    const float right = rightOf(r);
    const float bottom = bottomOf(r);
    context->setLineWidth(1);
    switch (style) {
    case 1:
        context->setColor(getBlackColor());
        context->strokeRect(r);
        break;
    // Black goes on the top and left first and dark gray on the right and bottom after it, so the
    // gray is the later colour at the two corners the pairs share.
    case 2:
    case 8:
        context->setColor(getBlackColor());
        context->strokeLine(r.x, r.y, right, r.y);
        context->strokeLine(r.x, r.y, r.x, bottom);
        context->setColor(getDarkGrayColor());
        context->strokeLine(right, r.y, right, bottom);
        context->strokeLine(r.x, bottom, right, bottom);
        break;
    case 3:
        context->setColor(getDarkGrayColor());
        context->strokeRect(r);
        break;
    // The raised look: black below and to the right, dark gray above and to the left, then a white
    // highlight one unit further in along the top and left. drawMenuBackground relies on style 4
    // for its frame.
    case 4:
    case 5: {
        context->setColor(getBlackColor());
        context->strokeLine(right, r.y, right, bottom);
        context->strokeLine(r.x, bottom, right, bottom);
        context->setColor(getDarkGrayColor());
        context->strokeLine(r.x, r.y, right, r.y);
        context->strokeLine(r.x, r.y, r.x, bottom);
        const _KTRect in = inset(r, 1);
        context->setColor(getWhiteColor());
        context->strokeLine(in.x, in.y, rightOf(in), in.y);
        context->strokeLine(in.x, in.y, in.x, bottomOf(in));
        break;
    }
    default:
        break;
    }
}

void KTAppearance::addBorderPath(KTGraphicsContext* context, KTBorderStyle style, _KTRect r)
{
    // For other styles the context's current path is left as it was. The method neither opens,
    // paints nor disposes of a path, so the caller does that around the call.
    if (style != 13 && style != 14)
        return;
    // Follows the same last-pixel coordinates as drawBorder, so a path added here and a border
    // stroked there cover the same outline.
    context->moveTo(r.x, r.y);
    context->lineTo(rightOf(r), r.y);
    context->lineTo(rightOf(r), bottomOf(r));
    context->lineTo(r.x, bottomOf(r));
    context->lineTo(r.x, r.y);
    context->closePath();
}

_KTRect KTAppearance::getBoxDrawingRect(KTBorderStyle, _KTRect r, KTString* title)
{
    // A null title and an empty one count alike as no title, and the box keeps the full rectangle.
    // drawBox makes the same test, and the two have to agree.
    if (!title || title->getLength() == 0)
        return r;
    // Height of the title strip. A system font 13 high gives 17: the box starts 17 lower and is 17
    // shorter, so its bottom edge stays put. drawBox repeats this formula, so a change to one
    // needs the same change in the other.
    const float t = std::floor(fontHeight(getSystemFont()) + 4);
    return KTMakeRect(r.x, r.y + t, r.width, r.height - t);
}

void KTAppearance::drawBox(KTGraphicsContext* context, KTBorderStyle style, _KTRect r, KTString* title)
{
    // Expects r to be what getBoxDrawingRect returned, with the title strip already taken off,
    // since the title is drawn above r and not inside it.
    drawBorder(context, style, r);
    if (!title || title->getLength() == 0)
        return;
    const float t = std::floor(fontHeight(getSystemFont()) + 4);
    context->setColor(getBlackColor());
    context->setFont(getSystemFont());
    // Places the title in the strip that ends at the box's top edge, indented by half the strip's
    // height: 8 for a strip of 17. The 0x10 bit is the one getControlTextRect reads as keeping
    // text at the top.
    context->drawStringInRect(title, KTMakeRect(r.x + std::floor(t / 2), r.y - t, r.width, t), 0x10);
}

//==============================================================================
// Rectangles

_KTRect KTAppearance::getControlTextRect(KTControlType, _KTRect r, KTFont* font, int alignment)
{
    // Two units more than the font height. The result is one line high, whatever the height of the
    // control.
    const float textHeight = fontHeight(font) + 2;
    // Bit 0x10 leaves the text at the top, 0x20 puts it at the bottom, and neither centres it;
    // 0x10 wins if both are set. For r.height 21 and a font 13 high, textHeight is 15, so y moves
    // by 3 when centred and by 6 at the bottom. Text taller than the control gives a negative
    // shift and sticks out above it.
    if (!(alignment & 0x10))
        r.y += (alignment & 0x20) ? std::floor(r.height - textHeight) : std::floor((r.height - textHeight) / 2);
    r.height = textHeight;
    return r;
}

_KTRect KTAppearance::getControlContentRect(KTControlType type, _KTRect r)
{
    const float m = getHorizontalTextMargin();
    switch (type) {
    // A square as wide as the control is high is kept free at the right end before the common text
    // margins apply. With a margin of 2, (0, 0, 100, 20) shrinks to a width of 80 and ends as (4,
    // 2, 72, 16).
    case KTControlTypePopUpButton:
    case KTControlTypePullDownButton:
        r.width -= r.height;
        [[fallthrough]];
    case KTControlTypePushButton:
    case KTControlTypeTextField:
    case KTControlTypeHeaderField:
    case KTControlTypeDataField:
        return inset(KTMakeRect(r.x + m, r.y, r.width - 2 * m, r.height), 2);
    // The square at the left end, with the control's height as its side, is left for the button
    // mark; the label gets the rest.
    case KTControlTypeSwitchButton:
    case KTControlTypeRadioButton:
        return KTMakeRect(r.x + r.height, r.y, r.width - r.height, r.height);
    case KTControlTypeProgressBar:
    case KTControlTypeSlider:
    case KTControlTypeVolumeSlider:
    case KTControlTypeLevelMeter:
        return inset(r, 1);
    case KTControlTypeScroller:
    case KTControlTypeHorizontalScroller:
    case KTControlTypeVerticalScroller:
        // Room for two square buttons comes off the far end alone, where getControlKnobRect puts
        // the pair if single arrows are off. A 200 by 16 scroller keeps 168, and after the inset
        // the track is (1, 1, 166, 14). A square rectangle counts as vertical.
        if (scrollersHaveButtons()) {
            if (r.width > r.height)
                r.width -= 2 * r.height;
            else
                r.height -= 2 * r.width;
        }
        return inset(r, 1);
    // Unlike the pop-up case, the square taken off has the inner height as its side. With a margin
    // of 2, (0, 0, 100, 20) gives an inner (2, 2, 96, 16) and a text area of (4, 2, 76, 16).
    case KTControlTypeComboBox: {
        const _KTRect in = inset(r, 2);
        return KTMakeRect(in.x + m, in.y, in.width - in.height - 2 * m, in.height);
    }
    default:
        return r;
    }
}

// Turns a value into the moving part of a control. value and size are fractions expected between 0
// and 1 and aren't clamped here, so a value of 1.2 would carry the part past its track.
_KTRect KTAppearance::getControlKnobRect(KTControlType type, _KTRect r, float value, float size)
{
    switch (type) {
    case KTControlTypeProgressBar: {
        // The filled part grows from the left edge of the content: 0.25 of a 98 wide content is
        // 24.5. The width isn't rounded, unlike that of the level meter.
        _KTRect c = getControlContentRect(type, r);
        c.width *= value;
        return c;
    }
    case KTControlTypeScroller:
    case KTControlTypeHorizontalScroller:
    case KTControlTypeVerticalScroller: {
        _KTRect c = getControlContentRect(type, r);
        if (c.width > c.height) {
            // The knob is at least as long as the track is thick, so a tiny size still leaves
            // something to grab. On a 166 by 14 track, size 0.05 asks for 8.3 and gets 14. The
            // value is spread over the 152 that remain, so 0.5 moves the knob by 76 and 1 brings
            // it flush with the end.
            const float knob = std::max(c.height, size * c.width);
            c.x += value * (c.width - knob);
            c.width = knob;
        } else {
            const float knob = std::max(c.width, size * c.height);
            c.y += value * (c.height - knob);
            c.height = knob;
        }
        return c;
    }
    case KTControlTypeSlider:
    case KTControlTypeVolumeSlider: {
        _KTRect c = getControlContentRect(type, r);
        // The knob is a square with the track's thickness as its side and ignores size. Taking
        // that side off the travel keeps the knob inside the track at value 1.
        if (c.width > c.height) {
            c.x += value * (c.width - c.height);
            c.width = c.height;
        } else {
            c.y += value * (c.height - c.width);
            c.height = c.width;
        }
        return c;
    }
    case KTControlTypeLevelMeter: {
        _KTRect c = getControlContentRect(type, r);
        // An upright meter fills from the bottom: the cut height is taken off the top by moving y
        // down. At 0.5 of 98 the bar is 49 high and starts 49 lower. Truncation keeps its length
        // in whole units.
        if (c.height > c.width) {
            const float height = float(int(value * c.height));
            c.y += c.height - height;
            c.height = height;
        } else {
            c.width = float(int(value * c.width));
        }
        return c;
    }
    // r is the whole scroller here, not its content. The right button takes the last square. The
    // left one goes to the start with single arrows, and otherwise sits directly before the right
    // one: for 200 by 16 they start at 168 and 184.
    case KTControlTypeScrollerLeftButton:
    case KTControlTypeScrollerRightButton:
        if (type == KTControlTypeScrollerRightButton)
            return KTMakeRect(r.x + r.width - r.height, r.y, r.height, r.height);
        if (scrollBarUsesSingleArrows())
            return KTMakeRect(r.x, r.y, r.height, r.height);
        return KTMakeRect(r.x + r.width - 2 * r.height, r.y, r.height, r.height);
    // The same layout turned upright, with the width as the side of the squares.
    case KTControlTypeScrollerUpButton:
    case KTControlTypeScrollerDownButton:
        if (type == KTControlTypeScrollerDownButton)
            return KTMakeRect(r.x, r.y + r.height - r.width, r.width, r.width);
        if (scrollBarUsesSingleArrows())
            return KTMakeRect(r.x, r.y, r.width, r.width);
        return KTMakeRect(r.x, r.y + r.height - 2 * r.width, r.width, r.width);
    default:
        return r;
    }
}

// By default a control draws exactly within its own rectangle. KTBitmapAppearance enlarges the
// result for images that reach beyond the control.
_KTRect KTAppearance::getControlDrawingRect(KTControlType, _KTRect r) { return r; }

_KTRect KTAppearance::getKeyboardFocusIndicatorDrawingRect(KTControlType type, _KTRect r)
{
    // A negative inset grows the rectangle, here by 3 on each side. It starts from the drawing
    // rectangle so that the ring also surrounds anything drawn outside the control.
    return inset(getControlDrawingRect(type, r), -3);
}

//==============================================================================
// Metrics

bool KTAppearance::isControlBackgroundOpaque(KTControlType, _KTRect) { return false; }
// While this is false, both arrows sit together at the far end of the scroller, which is the end
// where getControlContentRect takes its room.
bool KTAppearance::scrollBarUsesSingleArrows() { return false; }
float KTAppearance::getHorizontalScrollerHeight() { return 16; }
float KTAppearance::getVerticalScrollerWidth() { return 16; }
bool KTAppearance::scrollersHaveButtons() { return true; }
float KTAppearance::getBorderWidthForEmbeddedScollers() { return 0; }
_KTSize KTAppearance::getControlMinimumSize(KTControlType) { return KTMakeSize(0, 0); }
_KTSize KTAppearance::getControlRecommendedSize(KTControlType) { return KTMakeSize(21, 21); }
// Large enough to act as no limit in practice.
_KTSize KTAppearance::getControlMaximumSize(KTControlType) { return KTMakeSize(99999, 99999); }
_KTSize KTAppearance::getPressedButtonTextOffset() { return KTMakeSize(1, 1); }
// Shared by the content rectangles, the menu cell size and the menu cell drawing. The last two
// have to use the same value, or titles no longer fit the measured cells.
float KTAppearance::getHorizontalTextMargin() { return 2; }
bool KTAppearance::wantsWindowShadows() { return false; }
bool KTAppearance::suggestsWindowBackgroundCaching() { return false; }
bool KTAppearance::drawsClipViewInnerShadow() { return false; }
// Doubles as the number of rings drawBackgroundForClippedView strokes, one unit apart. Zero or
// less switches the shadow off.
float KTAppearance::getClipViewInnerShadowWidth() { return 20; }

// The value drawControlText and drawMenuCell put in when they're given an alignment of 255.
int KTAppearance::getDefaultTextAlignment(KTControlType type)
{
    switch (type) {
    case KTControlTypeTextField:
    case KTControlTypeDataField:
    case KTControlTypeComboBox:
    case KTControlTypeMenuCell:
        return 0;
    default:
        return 2;
    }
}

//==============================================================================
// Text

void KTAppearance::drawControlText(KTGraphicsContext* context, KTControlType type, _KTRect r, KTString* text, KTFont* font,
    int alignment, char enabled, char pressed, char)
{
    // 255 stands for the type's default and must be replaced before any bit is tested: it has 0x10
    // and 0x20 set and would otherwise be read as a vertical placement.
    if (alignment == 255)
        alignment = getDefaultTextAlignment(type);
    if (!font)
        font = getSystemFont();
    // A label uses its rectangle as given, with no margins and no vertical placement, so the mask
    // drops the placement bits 0x10 and 0x20. It isn't grayed when disabled.
    if (type == KTControlTypeLabel) {
        context->setColor(_controlTextColor ? _controlTextColor : getBlackColor());
        context->setFont(font);
        context->drawStringInRect(text, r, alignment & 0x0F);
        return;
    }
    // Types outside this list draw no text here. Menu cells are among them, since drawMenuCell
    // draws their titles itself.
    switch (type) {
    case KTControlTypePushButton:
    case KTControlTypeSwitchButton:
    case KTControlTypeRadioButton:
    case KTControlTypePopUpButton:
    case KTControlTypePullDownButton:
    case KTControlTypeTextField:
    case KTControlTypeHeaderField:
    case KTControlTypeDataField:
    case KTControlTypeComboBox:
    case KTControlTypeTab:
    case KTControlTypeDefaultPushButton:
        break;
    default:
        return;
    }
    // The shift is applied before the text rectangle is derived, so the text moves as a whole and
    // keeps its size. r is a copy, and the caller's rectangle stays as it was.
    if (type == KTControlTypePushButton && pressed) {
        const _KTSize offset = getPressedButtonTextOffset();
        r.x += offset.width;
        r.y += offset.height;
    }
    // Two steps: the content rectangle settles the horizontal limits, then the text rectangle
    // picks the line's vertical place within them.
    const _KTRect textRect = getControlTextRect(type, getControlContentRect(type, r), font, alignment);
    // A colour set in _controlTextColor wins even for a disabled control; the choice between black
    // and dark gray applies only without one.
    context->setColor(_controlTextColor ? _controlTextColor : enabled ? getBlackColor() : getDarkGrayColor());
    context->setFont(font);
    context->drawStringInRect(text, textRect, alignment);
}

//==============================================================================
// Menus

_KTSize KTAppearance::getMenuCellSize(KTString* title, KTFont* font, bool withCheckMarkColumn)
{
    if (!font)
        font = getSystemFont();
    // A title of "-" is a separator and gets a third of the normal height, cut to a whole number:
    // a font 13 high gives 17, and a separator 5.
    float height = fontHeight(font) + 4;
    if (title && title->isEqualToCString("-"))
        height = float(int(height / 3));
    float width = (font ? font->getSizeOfString(title).width : 0) + 18;
    // The same margin + 12 that drawMenuCell takes from the text for its check mark column.
    if (withCheckMarkColumn)
        width += getHorizontalTextMargin() + 12;
    // Leaves space at the right end, where drawMenuCell puts the submenu arrow. For a title 50
    // wide in a cell 17 high with a check mark column, the width is 50 + 18 + 14 + 8 = 90.
    width += float(int(height / 2));
    return KTMakeSize(width, height);
}

void KTAppearance::drawMenuBackground(KTGraphicsContext* context, _KTRect r, int)
{
    // The fill covers the whole rectangle, edges included, so the border has to follow it.
    context->setColor(getMenuBackgroundColor());
    context->fillRect(r);
    drawBorder(context, 4, r);
}

void KTAppearance::drawMenuCell(KTGraphicsContext* context, _KTRect r, KTString* title, KTFont* font, int alignment,
    bool hasSubmenu, bool enabled, bool selected, bool checked, bool withCheckMarkColumn)
{
    // Menus that don't say where their submenus open get an arrow pointing right.
    drawMenuCell(context, r, title, font, alignment, hasSubmenu, enabled, selected, checked, withCheckMarkColumn, KTEdgeRight);
}

void KTAppearance::drawMenuCell(KTGraphicsContext* context, _KTRect r, KTString* title, KTFont* font, int alignment,
    bool hasSubmenu, bool enabled, bool selected, bool checked, bool withCheckMarkColumn, KTEdge arrowEdge)
{
    const float m = getHorizontalTextMargin();
    const _KTRect c = inset(r, 1);
    if (alignment == 255)
        alignment = getDefaultTextAlignment(KTControlTypeMenuCell);
    KTColor* textColor;
    // Selection is tested before the enabled state, so a selected cell uses the selected colours
    // even when disabled. The extra unit of height takes the highlight down to the lower edge of
    // r.
    if (selected) {
        context->setColor(getMenuSelectedTextBackgroundColor());
        context->fillRect(KTMakeRect(c.x, c.y, c.width, c.height + 1));
        textColor = getMenuSelectedTextColor();
    } else if (enabled) {
        textColor = getMenuTextColor();
    } else {
        // Disabled text is an even mix of the menu's text and background colours, so it fades
        // towards whatever background the theme has.
        textColor = KTColor::createWithColors(getMenuTextColor(), getMenuBackgroundColor(), 0.5f);
    }
    // The text lies two units inside r plus the margin. For a cell 100 wide and a margin of 2,
    // textWidth is 92, and 78 once the check mark column is taken off.
    const _KTRect t = inset(c, 1);
    float textX = t.x + m;
    float textWidth = t.width - 2 * m;
    if (!font)
        font = getSystemFont();
    // The column is set aside whether or not this cell is checked, which keeps the titles of a
    // menu in line. drawCheckMark itself draws nothing for an unchecked cell.
    if (withCheckMarkColumn) {
        drawCheckMark(context, KTMakeRect(textX, t.y, 12, t.height), enabled, checked, selected);
        textX += m + 12;
        textWidth -= m + 12;
    }
    if (!title || !title->isEqualToCString("-")) {
        context->setColor(textColor);
        context->setFont(font);
        context->drawStringInRect(title, KTMakeRect(textX, t.y, textWidth, t.height), alignment);
    }
    // The colour is set again because the title branch may have been skipped and _drawArrow fills
    // with the context's current colour.
    if (hasSubmenu) {
        context->setColor(textColor);
        _drawArrow(context, arrowEdge, KTMakePoint(textX + textWidth - 1 - t.height / 2, t.y + t.height / 2), 4);
    }
}

void KTAppearance::drawCheckMark(KTGraphicsContext* context, _KTRect r, bool enabled, bool checked, bool)
{
    if (!checked)
        return;
    context->setLineWidth(2);
    context->setColor(enabled ? getBlackColor() : getDarkGrayColor());
    // A short stroke down to the low point and a long one up to the right, at fixed offsets from
    // the top left corner. They span 1 to 11 across, within the 12 wide column drawMenuCell
    // passes, and don't follow the height of r.
    context->strokeLine(r.x + 1, r.y + 7, r.x + 4, r.y + 10);
    context->strokeLine(r.x + 4, r.y + 10, r.x + 11, r.y + 3);
}

//==============================================================================
// Indicators

void KTAppearance::drawKeyboardFocusIndicator(KTGraphicsContext*, _KTRect) {}

// The image is painted on the first call and kept for the rest of the run, so the returned pointer
// is shared and callers don't release it.
KTImage* KTAppearance::getInvalidIndicatorImage()
{
    static KTImage* image = [] {
        KTImage* made = KTNewObject<KTImage>();
        made->initOffscreenBitmapWithSize(KTMakeSize(13, 13));
        // Focus is locked before the current context is fetched, so that the drawing lands in the
        // bitmap. The unlock below must match it, or later drawing would still go there.
        made->lockFocus();
        KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
        context->setColor(KTColor::createWithRGBValues(1, 0, 0));
        context->fillCircle(KTMakePoint(7, 7), 5);
        context->setColor(KTColor::createWithRGBValues(1, 1, 1));
        context->setLineWidth(2);
        context->strokeLine(7, 4, 7, 7);
        context->strokeLine(7, 8, 7, 10);
        made->unlockFocus();
        return made;
    }();
    return image;
}

_KTRect KTAppearance::getInvalidIndicatorRect(KTGraphicsContext*, KTControlType, _KTRect r)
{
    const _KTSize size = getInvalidIndicatorImage()->getSize();
    // Hangs the image over the control's top right corner, 3 beyond the right edge and 5 above the
    // top. For (0, 0, 100, 20) and the 13 by 13 image that is x = 90, y = -5.
    return KTMakeRect(r.x + r.width + 3 - size.width, r.y - 5, size.width, size.height);
}

void KTAppearance::drawInvalidIndicator(KTGraphicsContext* context, KTControlType type, _KTRect r)
{
    const _KTRect where = getInvalidIndicatorRect(context, type, r);
    getInvalidIndicatorImage()->drawAtPoint(KTMakePoint(where.x, where.y));
}

void KTAppearance::drawDraggingDestinationIndicator(KTGraphicsContext* context, _KTRect r)
{
    context->setColor(getDraggingDestinationIndicatorColor());
    // The width of 3 stays set on the context afterwards, which is why other strokes such as
    // drawBorder set their own.
    context->setLineWidth(3);
    context->strokeRect(r);
}

//==============================================================================
// Windows and clipped views

void KTAppearance::drawWindowBackground(KTGraphicsContext* context, _KTRect rect, _KTRect)
{
    // Fills the whole rectangle; the second rectangle isn't used to limit the work.
    context->setColor(getWindowBackgroundColor());
    context->fillRect(rect);
}

void KTAppearance::drawWindowFrame(KTGraphicsContext*, _KTRect, int, _KTRect) {}

void KTAppearance::drawBackgroundForClippedView(KTGraphicsContext* context, _KTRect, _KTRect r, KTColor* color)
{
    // Written as a negated comparison, so that a width that is not a number also draws nothing.
    const float n = getClipViewInnerShadowWidth();
    if (!(n > 0))
        return;
    // The outermost ring has this colour, and the rings inside it move towards the view's own
    // colour. With no colour given both ends are the same, and the rings are one even tone.
    static KTColor* edge = KTColor::createStaticWithRGBValues(0.6f, 0.65f, 0.7f);
    const float toRed = color ? color->getRedValue() : edge->getRedValue();
    const float toGreen = color ? color->getGreenValue() : edge->getGreenValue();
    const float toBlue = color ? color->getBlueValue() : edge->getBlueValue();
    // The 10 extra units push the lower side of the first rings below r, so the shadow is weaker
    // along the bottom than along the top.
    _KTRect ring = KTMakeRect(r.x, r.y, r.width, r.height + 10);
    context->setLineWidth(1);
    for (int i = 0; i < n; ++i) {
        // The square root makes the colour change quickly at the edge and slowly further in. With
        // n = 20, ring 0 has f = 0, ring 5 already 0.5 and ring 19 about 0.97.
        const float f = std::sqrt(float(i) / n);
        context->setColor(KTColor::createWithRGBValues(edge->getRedValue() + (toRed - edge->getRedValue()) * f,
            edge->getGreenValue() + (toGreen - edge->getGreenValue()) * f, edge->getBlueValue() + (toBlue - edge->getBlueValue()) * f));
        context->strokeRect(ring);
        ring = inset(ring, 1);
        // On every fourth ring the sideways part of the inset is undone, so the sides close in
        // more slowly than the top. After 20 rings the top has moved by 20 and each side by 15.
        if (i % 4 == 0) {
            ring.x -= 1;
            ring.width += 2;
        }
    }
}
