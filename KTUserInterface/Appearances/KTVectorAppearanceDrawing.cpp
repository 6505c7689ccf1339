// KTVectorAppearance: the drawing of controls, borders, boxes, menus and
// window backgrounds from rounded paths, gradients and engraved strokes (the
// same drawing done first in the grave colour a pixel or two lower).
#include "KTUserInterface/Appearances/KTVectorAppearance.h"

#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Appearances/KTVectorAppearanceShared.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTColorGradient.h"
#include "KTUserInterface/Graphics/KTDrawPath.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Text/KTFont.h"

#include <algorithm>
#include <cmath>

namespace {

// Angles are in radians and y grows downwards, so they run clockwise on screen: 0 is right, pi / 2
// is down, pi is left and 3 * pi / 2 is up.
constexpr float pi = 3.14159265f;

_KTRect inset(_KTRect r, float n) { return KTMakeRect(r.x + n, r.y + n, r.width - 2 * n, r.height - 2 * n); }

KTDrawPath* newPath()
{
    KTDrawPath* path = KTNewObject<KTDrawPath>();
    // The path belongs to the autorelease pool. Callers use it during the current drawing without
    // releasing it, and would have to retain it to keep it longer.
    path->autorelease();
    return path;
}

KTDrawPath* circlePath(float cx, float cy, float radius)
{
    KTDrawPath* path = newPath();
    // The path starts at the point for angle 0, exactly where the arc begins, so no stray line
    // leads into the circle.
    path->moveTo(cx + radius, cy);
    path->arcTo(cx, cy, radius, 0, 2 * pi, false);
    path->lineToFirstPoint();
    return path;
}

// Runs the drawing with the context's state saved around it.
template <class Draw>
void withSavedState(KTGraphicsContext* context, Draw&& draw)
{
    context->saveState();
    // An exception from the callback is held back until the state is restored and is then raised
    // again. No clip, shift, colour or line width set inside can leak into later drawing, even on
    // failure.
    KTException* failure = KTCatchException([&] { draw(); });
    context->restoreState();
    if (failure)
        failure->raise();
}

// The drawing first in the grave colour, shifted down, then as it is.
template <class Draw>
void engraved(KTGraphicsContext* context, KTColor* grave, float shift, Draw&& draw)
{
    // Paints just the shifted copy in the grave colour. The caller sets its own colour and draws
    // the sharp copy afterwards, on top. A line width set inside the callback is undone too.
    withSavedState(context, [&] {
        context->translateByPoint(KTMakePoint(0, shift));
        context->setColor(grave);
        draw();
    });
}

bool isVerticalScrollerPart(KTControlType type)
{
    return type == KTControlTypeScrollerUpButton || type == KTControlTypeScrollerDownButton || type == KTControlTypeVerticalScroller;
}

} // namespace

KTColor* KTVectorAppearance::borderColor(char enabled) { return enabled ? _controlBorderColor : _disabledControlBorderColor; }
KTColor* KTVectorAppearance::widgetColor(char enabled) { return enabled ? _controlWidgetColor : _disabledControlWidgetColor; }

//==============================================================================
// Paths

KTDrawPath* KTVectorAppearance::getDrawPathWithName(KTGraphicsContext*, KTString* name, float radius, _KTRect r)
{
    const float left = r.x;
    const float top = r.y;
    // Right and bottom are the last pixel inside the rectangle, not the edge after it: x = 10 and
    // width = 20 give 29. A one pixel stroke therefore stays within the rectangle.
    const float right = r.x + r.width - 1;
    const float bottom = r.y + r.height - 1;
    // Callers may pass a radius that is too large to get fully round ends: 20 on a rectangle of
    // 100 by 22 becomes 11. A negative radius becomes 0, which gives square corners.
    const float c = std::max(0.0f, std::min({radius, r.width / 2, r.height / 2}));
    KTDrawPath* path = newPath();
    // Both variants trace the same outline clockwise and differ in where they start. A null name
    // means the ordinary start on the top edge.
    const bool vertical = name && name->isEqualToCString("VerticalScroller");
    if (vertical) {
        path->moveTo(left, top + c);
        path->arcTo(left + c, top + c, c, pi, 3 * pi / 2, false);
    } else {
        path->moveTo(left + c, top);
    }
    path->lineTo(right - c, top);
    // The end angle 0 stands for a full turn here: the arc runs on clockwise from the top to the
    // right side, a quarter circle.
    path->arcTo(right - c, top + c, c, 3 * pi / 2, 0, false);
    path->lineTo(right, bottom - c);
    path->arcTo(right - c, bottom - c, c, 0, pi / 2, false);
    path->lineTo(left + c, bottom);
    path->arcTo(left + c, bottom - c, c, pi / 2, pi, false);
    if (!vertical) {
        path->lineTo(left, top + c);
        path->arcTo(left + c, top + c, c, pi, 3 * pi / 2, false);
    }
    // For "VerticalScroller" this closing line is the whole left side, since the top left corner
    // was already drawn at the start.
    path->lineToFirstPoint();
    return path;
}

void KTVectorAppearance::addBorderPath(KTGraphicsContext* context, KTBorderStyle style, _KTRect r)
{
    // Styles 13 and 14 are a pill with half circles at both ends. The outline is added to the
    // context's current path and not painted, so the caller still has to clip, fill or stroke.
    if (style != 13 && style != 14) {
        KTAppearance::addBorderPath(context, style, r);
        return;
    }
    const float h = r.height / 2;
    // This is the x of the right cap's centre, not of the right edge. With x = 0, width 40 and
    // height 20, the caps are centred at 10 and 29 and the outline ends at 39.
    const float right = r.x + r.width - 1 - h;
    context->moveTo(right, r.y);
    context->arcTo(right, r.y + h, h, -pi / 2, pi / 2, false);
    context->arcTo(r.x + h, r.y + h, h, pi / 2, 3 * pi / 2, false);
    context->lineTo(right, r.y);
}

// Builds the shadow by stroking the outline again and again inside its own clip, each time one
// pixel further and fainter. Direction 1 moves the strokes to the right, any other value moves
// them down. A depth of 1 or less draws nothing.
void KTVectorAppearance::drawInnerShadowForPath(KTGraphicsContext* context, KTDrawPath* path, int direction)
{
    const float depth = _innerShadowDepth;
    // Both ends of the fade share the same red, green and blue, so just the opacity changes
    // between them. The alpha of the shadow colour itself is not used.
    KTColor* opaque = KTColor::createWithRGBAValues(_shadowColor->getRedValue(), _shadowColor->getGreenValue(), _shadowColor->getBlueValue(), 1);
    KTColor* clear = KTColor::createWithRGBAValues(_shadowColor->getRedValue(), _shadowColor->getGreenValue(), _shadowColor->getBlueValue(), 0);
    withSavedState(context, [&] {
        context->addClipPath(path);
        context->setLineWidth(1);
        // A depth beyond any window would only spend time.
        const float steps = std::min(depth, 256.0f);
        // With a depth of 8 there are seven strokes, blended at 1/8 to 7/8 of the way to clear.
        // The limit of 256 cuts the number of strokes but not the fade, which is still measured
        // against the full depth.
        for (float a = 1; a < steps; a += 1) {
            // The shifts add up because the state is not restored between strokes: stroke number n
            // lies n pixels from the outline.
            context->translateByPoint(direction == 1 ? KTMakePoint(1, 0) : KTMakePoint(0, 1));
            context->setColor(KTColorGradient::_getGradientColorWithColors(opaque, clear, a / depth));
            context->strokePath(path);
        }
    });
}

void KTVectorAppearance::drawBallControl(KTGraphicsContext* context, _KTPoint centre, float radius, char enabled, KTColor* fill)
{
    KTDrawPath* circle = circlePath(centre.x, centre.y, radius);
    withSavedState(context, [&] {
        context->addClipPath(circle);
        context->setColor(fill);
        // The rectangle is much taller than the ball: for radius 10 it runs from 42 above the
        // centre to 18 below, so its middle lies 12 above the centre. The clip keeps the fill
        // inside the circle.
        context->fillRect(KTMakeRect(centre.x - radius, centre.y - radius - 3.2f * radius, 2 * radius, 6 * radius));
    });
    // The outline is stroked after the clip is gone, otherwise its outer half would be cut off.
    // The line width and colour set here stay set in the context.
    context->setLineWidth(1);
    context->setColor(borderColor(enabled));
    context->strokePath(circle);
}

_KTPoint KTVectorAppearance::getSliderKnobCenter(_KTRect r, float radius, float value)
{
    // The travel is shortened by the radius at both ends so the ball stays inside the rectangle.
    // With x = 0, width 100, radius 5.5 and value 0.5 it runs from 6.5 to 92.5 and gives 49.5. The
    // value is not limited here, so callers pass 0 to 1.
    const float start = r.x + radius + 1;
    const float end = r.x + r.width - (radius + 2);
    return KTMakePoint(start + (end - start) * value, r.y + r.height / 2);
}

KTDrawPath* KTVectorAppearance::getSliderBackgroundDrawPath(_KTRect r, float radius, float value)
{
    const float t = _sliderLineThickness;
    const float left = r.x - t;
    const float right = r.x + r.width - 1 + t;
    // Rounding to a whole pixel keeps both long edges of the groove at the same height whatever
    // the slider's height is.
    const float cy = std::floor(r.y + r.height / 2);
    const float top = cy - t;
    const float bottom = cy + t;
    const float cx = getSliderKnobCenter(r, radius, value).x;
    // The bulge is a little wider than the ball, so a rim of groove shows around it. Near the
    // right end it shrinks to fit: with the ball at 91, radius 7 and the right end at 99, 8.4
    // becomes 8.
    float c = 1.2f * radius;
    if (cx + c > right)
        c = right - cx;
    KTDrawPath* path = newPath();
    path->moveTo(left, top);
    path->lineTo(cx - 1.8f * radius, top);
    // The upper half circle runs clockwise from left to right over the ball; the lower one further
    // down runs back from right to left, so the outline keeps one direction.
    path->arcTo(cx, top, c, pi, 2 * pi, false);
    path->lineTo(right, top);
    path->lineTo(right, bottom);
    path->lineTo(std::min(right, cx + 1.8f * radius), bottom);
    path->arcTo(cx, bottom, c, 0, pi, false);
    path->lineTo(left, bottom);
    path->lineTo(left, top);
    path->lineToFirstPoint();
    return path;
}

//==============================================================================
// Bezels

void KTVectorAppearance::drawBezel(KTGraphicsContext* context, KTControlType type, _KTRect r, KTBorderStyle border,
    KTButtonState state, char enabled, char pressed)
{
    // Just styles 4 to 8 are drawn here; the rest go to the base class, with the focus flag passed
    // as false.
    if (border < 4 || border > 8) {
        KTAppearance::drawControlBackground(context, type, r, border, state, enabled, pressed, false);
        return;
    }
    context->setLineWidth(1);
    if (border == 8) {
        const float radius = _textFieldBorderRadius;
        KTDrawPath* path = getDrawPathWithName(context, nullptr, radius, r);
        // The layers of a text field depend on their order: engraved outline, background, inner
        // shadow, then the border over the shadow's edge, and last the top edge in its own colour.
        engraved(context, _controlGraveColor, 1, [&] { context->strokePath(path); });
        withSavedState(context, [&] {
            context->addClipPath(path);
            context->setColor(_textFieldBackgroundColor);
            context->fillRect(r);
            drawInnerShadowForPath(context, path, 0);
        });
        context->setLineWidth(1);
        context->setColor(borderColor(enabled));
        context->strokePath(path);
        withSavedState(context, [&] {
            // The strip is one pixel high and leaves out the corners: with radius 2 and width 100
            // it covers x from 2 to 98, so the curved parts keep the normal border colour.
            context->addClipRect(KTMakeRect(r.x + radius, r.y, r.width - 2 * radius, 1));
            context->setColor(_graveTopBorderColor);
            context->strokePath(path);
        });
        return;
    }
    // Style 6 has square corners and style 7 takes the panel radius. A panel radius larger than
    // half the button is cut down by getDrawPathWithName.
    const float radius = border == 4 ? _squareButtonBorderRadius : border == 5 ? _roundedButtonBorderRadius : border == 6 ? 0 : _panelButtonBorderRadius;
    KTDrawPath* path = getDrawPathWithName(context, nullptr, radius, r);
    engraved(context, _controlGraveColor, 1, [&] { context->strokePath(path); });
    // Pressed wins over selected, and a state other than 1 counts as not selected.
    KTColorGradient* fill = pressed ? _pressedButtonBackgroundColor : state == 1 ? _selectedButtonBackgroundColor : _buttonBackgroundColor;
    // Vertical scroller parts and tall bezels get the gradient turned by a quarter. The limit is
    // strict: 10 by 21 is turned, 10 by 20 is not.
    const bool rotated = isVerticalScrollerPart(type) || r.height > 2 * r.width;
    withSavedState(context, [&] {
        context->addClipPath(path);
        if (rotated)
            fill->rotateBy(-pi / 2);
        // The gradient is an attribute shared by all controls and is turned in place. It must be
        // turned back even when drawing fails, or every later control would use the turned
        // gradient and the turns would add up.
        KTException* failure = KTCatchException([&] {
            context->setColor(fill);
            // For type 46 the fill is laid out over twice the height, and the clip shows its upper
            // half.
            context->fillRect(type == 46 ? KTMakeRect(r.x, r.y, r.width, 2 * r.height) : r);
            // Type 1000 keeps the gradient as a band of 10 pixels at the top and bottom and is
            // plain light grey between: a height of 60 leaves 40 grey.
            if (type == 1000) {
                context->setColor(_lightGrayColor);
                context->fillRect(KTMakeRect(r.x, r.y + 10, r.width, r.height - 20));
            }
        });
        if (rotated)
            fill->rotateBy(pi / 2);
        if (failure)
            failure->raise();
    });
    context->setLineWidth(1);
    context->setColor(borderColor(enabled));
    context->strokePath(path);

    const float cx = r.x + r.width / 2;
    const float cy = r.y + r.height / 2;
    switch (type) {
    case KTControlTypePopUpButton: {
        // The arrows sit in the middle of a square at the right end: x = 0, width 100 and height
        // 20 put them at 90.
        const float ax = r.x + r.width - r.height / 2;
        auto arrows = [&] {
            _drawArrow(context, KTEdgeTop, KTMakePoint(ax, cy - 1), 3);
            _drawArrow(context, KTEdgeBottom, KTMakePoint(ax, cy + 1), 3);
        };
        engraved(context, _controlGraveColor, 1, arrows);
        context->setColor(widgetColor(enabled));
        arrows();
        break;
    }
    case KTControlTypePullDownButton: {
        auto arrow = [&] { _drawArrow(context, KTEdgeBottom, KTMakePoint(r.x + r.width - 8, r.y + r.height - 8), 3); };
        engraved(context, _controlGraveColor, 1, arrow);
        context->setColor(widgetColor(enabled));
        arrow();
        break;
    }
    case KTControlTypeScrollerLeftButton:
        context->setColor(widgetColor(enabled));
        // Each scroller arrow is moved 1.5, half its size of 3, against the direction it points
        // in, to balance it around the button's centre.
        _drawArrow(context, KTEdgeLeft, KTMakePoint(cx + 1.5f, cy), 3);
        break;
    case KTControlTypeScrollerRightButton:
        context->setColor(widgetColor(enabled));
        _drawArrow(context, KTEdgeRight, KTMakePoint(cx - 1.5f, cy), 3);
        break;
    case KTControlTypeScrollerUpButton:
        context->setColor(widgetColor(enabled));
        _drawArrow(context, KTEdgeTop, KTMakePoint(cx, cy + 1.5f), 3);
        break;
    case KTControlTypeScrollerDownButton:
        context->setColor(widgetColor(enabled));
        _drawArrow(context, KTEdgeBottom, KTMakePoint(cx, cy - 1.5f), 3);
        break;
    default:
        break;
    }
}

//==============================================================================
// Scrollers

void KTVectorAppearance::drawScroller(KTGraphicsContext* context, KTControlType type, _KTRect r, KTButtonState, char enabled, char pressed)
{
    const bool vertical = type == KTControlTypeVerticalScroller;
    const float m = _scrollerMargin;
    const KTControlType first = vertical ? KTControlTypeScrollerUpButton : KTControlTypeScrollerLeftButton;
    const KTControlType second = vertical ? KTControlTypeScrollerDownButton : KTControlTypeScrollerRightButton;
    _KTRect firstRect = getControlKnobRect(first, r, 0, 0);
    // The first button is lengthened by three margins towards the start of the scroller, 15 pixels
    // with the default margin of 5. The track is painted later and covers whatever it overlaps.
    if (vertical) {
        firstRect.y -= 3 * m;
        firstRect.height += 3 * m;
    } else {
        firstRect.x -= 3 * m;
        firstRect.width += 3 * m;
    }
    // The pressed value names the part: 3 is the up or left button, 2 the down or right one. Other
    // values leave both drawn as not pressed.
    drawBezel(context, first, firstRect, 4, 0, enabled, pressed == 3);
    drawBezel(context, second, getControlKnobRect(second, r, 0, 0), 4, 0, enabled, pressed == 2);
    // A cap at the start of the scroller, never shown as pressed, which also has to be drawn
    // before the track that lies over it.
    if (vertical)
        drawBezel(context, KTControlTypeScrollerUpButton, KTMakeRect(r.x, r.y, r.width, 5 * m), 4, 0, enabled, false);
    else
        drawBezel(context, KTControlTypeScrollerRightButton, KTMakeRect(r.x, r.y, 3 * m, r.height), 4, 0, enabled, false);

    const _KTRect track = getControlContentRect(type, r);
    // For a vertical track half the height is far too large, and the path method cuts it to half
    // the width: a track of 12 by 200 asks for 100 and gets 6, a full half circle.
    KTDrawPath* path = vertical ? getDrawPathWithName(context, KTSTR("VerticalScroller"), std::floor(track.height / 2), track)
                                : getDrawPathWithName(context, nullptr, std::floor(r.height / 2), track);
    withSavedState(context, [&] {
        context->addClipPath(path);
        context->setColor(_scrollerBackgroundColor);
        context->fillRect(track);
    });
    // The shadow falls across the track: to the right in a vertical one, downwards in a horizontal
    // one. It comes before the border so that the border stays crisp.
    drawInnerShadowForPath(context, path, vertical ? 1 : 0);
    context->setLineWidth(1);
    context->setColor(borderColor(enabled));
    context->strokePath(path);
}

void KTVectorAppearance::drawScrollerKnob(KTGraphicsContext* context, KTControlType type, _KTRect r, float value, float size, char enabled)
{
    const bool vertical = type == KTControlTypeVerticalScroller;
    const _KTRect c = getControlContentRect(type, r);
    value = std::clamp(value, 0.0f, 1.0f);
    _KTRect knob;
    if (vertical) {
        // The knob is never shorter than the track is wide, so it stays visible for long
        // documents. In a track of 12 by 200 a size of 0.25 gives 50, and value 0.5 puts it 75
        // down; a size of 0.01 would give 2 and becomes 12.
        const float length = std::max(c.width, c.height * size);
        knob = KTMakeRect(c.x, c.y + (c.height - length) * value, c.width, length);
    } else {
        const float length = std::max(c.height, c.width * size);
        knob = KTMakeRect(c.x + (c.width - length) * value, c.y, length, c.height);
    }
    // The margin is taken off after the length and position are worked out, so a gap remains
    // around the knob at both ends of its travel.
    const _KTRect in = inset(knob, _scrollerKnobMargin);
    KTDrawPath* path = getDrawPathWithName(context, vertical ? KTSTR("VerticalScroller") : nullptr, std::floor(in.height / 2), in);
    withSavedState(context, [&] {
        context->addClipPath(path);
        if (vertical)
            _scrollerKnobBackgroundColor->rotateBy(-pi / 2);
        // As in drawBezel, the shared gradient has to be turned back before a failure is raised
        // again.
        KTException* failure = KTCatchException([&] {
            context->setColor(_scrollerKnobBackgroundColor);
            context->fillRect(in);
        });
        if (vertical)
            _scrollerKnobBackgroundColor->rotateBy(pi / 2);
        if (failure)
            failure->raise();
    });
    context->setLineWidth(1);
    context->setColor(borderColor(enabled));
    context->strokePath(path);
}

//==============================================================================
// Controls

void KTVectorAppearance::drawControlBackground(KTGraphicsContext* context, KTControlType type, _KTRect r, KTBorderStyle border,
    KTButtonState state, char enabled, char pressed, char focused)
{
    switch (type) {
    case KTControlTypeSwitchButton: {
        // The box is 12 pixels wide and centred in the height, with the same distance from the
        // left: a height of 18 places it 3 pixels in. Rounding down keeps it on whole pixels.
        const _KTRect square =
            KTMakeRect(std::floor(r.x + (r.height - 12) / 2), std::floor(r.y + (r.height - 12) / 2), 12, 12);
        // The base class is named explicitly to get its colour instead of this class's override.
        // It lies beneath the bezel.
        context->setColor(KTAppearance::getControlKnobColor(type, enabled, pressed));
        context->fillRect(square);
        drawBezel(context, KTControlTypePushButton, square, 4, state, enabled, pressed);
        if (state == 1) {
            context->setLineWidth(2);
            context->setColor(widgetColor(enabled));
            // The two strokes of the tick meet at (6, 7) in the box, and the long one ends one
            // pixel beyond its right side.
            context->strokeLine(square.x + 3, square.y + 4, square.x + 6, square.y + 7);
            context->strokeLine(square.x + 6, square.y + 7, square.x + 13, square.y);
        }
        break;
    }
    case KTControlTypeRadioButton: {
        const float cx = std::floor(r.x + r.height / 2);
        const float cy = std::floor(r.y + r.height / 2);
        KTDrawPath* circle = circlePath(cx, cy, 6);
        engraved(context, _controlGraveColor, 2, [&] { context->fillPath(circle); });
        withSavedState(context, [&] {
            context->addClipPath(circle);
            context->setColor(_radioButtonBackgroundColor);
            // The rectangle starts 24 above the centre and ends 12 below, so its middle lies at
            // the top of the circle, as with the balls.
            context->fillRect(KTMakeRect(cx - 6, cy - 24, 12, 36));
        });
        context->setLineWidth(1);
        context->setColor(borderColor(enabled));
        context->strokePath(circle);
        if (state == 1)
            withSavedState(context, [&] {
                // The dot is half a pixel lower than the button, and its fill rectangle ends
                // exactly at its lower edge, 4.5 below the centre.
                context->addClipPath(circlePath(cx, cy + 0.5f, 4));
                context->setColor(enabled ? _ballWidgetFillColor : _disabledBallWidgetFillColor);
                context->fillRect(KTMakeRect(cx - 4, cy - 11.5f, 8, 16));
            });
        break;
    }
    case KTControlTypeScroller:
        // A scroller without a stated direction is horizontal if it is wider than high; a square
        // one is vertical. drawControlKnob makes the same choice, and the two must agree or knob
        // and track would not match.
        drawScroller(context, r.width > r.height ? KTControlTypeHorizontalScroller : KTControlTypeVerticalScroller, r, state, enabled, pressed);
        break;
    case KTControlTypeHorizontalScroller:
    case KTControlTypeVerticalScroller:
        drawScroller(context, type, r, state, enabled, pressed);
        break;
    // The groove bulges around the ball and so needs the value, which this method does not get.
    // drawControlKnob draws groove and ball together.
    case KTControlTypeSlider:
        break;
    case KTControlTypeCircularSlider: {
        const float cx = std::floor(r.x + r.height / 2);
        const float cy = std::floor(r.y + r.height / 2);
        const float radius = std::floor(r.height / 2);
        engraved(context, _controlGraveColor, 2, [&] { context->fillCircle(KTMakePoint(cx, cy), radius); });
        drawBallControl(context, KTMakePoint(cx, cy), radius, enabled, enabled ? _ballFillColor : _disabledBallFillColor);
        break;
    }
    case KTControlTypeTab:
        withSavedState(context, [&] {
            // The clip is set before the shift and so stays in place. The bezel moves down by 2
            // and its lower border falls outside, which leaves the tab open at the bottom.
            context->addClipRect(r);
            context->translateByPoint(KTMakePoint(0, 2));
            drawBezel(context, KTControlTypePushButton, r, 5, state, enabled, pressed);
        });
        break;
    default:
        drawBezel(context, type, r, border, state, enabled, pressed);
        break;
    }
    (void)focused;
}

void KTVectorAppearance::drawControlKnob(KTGraphicsContext* context, KTControlType type, _KTRect r, float value, float size,
    char enabled, char pressed, char focused)
{
    switch (type) {
    case KTControlTypeScroller:
        drawScrollerKnob(context, r.width > r.height ? KTControlTypeHorizontalScroller : KTControlTypeVerticalScroller, r, value, size, enabled);
        break;
    case KTControlTypeHorizontalScroller:
    case KTControlTypeVerticalScroller:
        drawScrollerKnob(context, type, r, value, size, enabled);
        break;
    case KTControlTypeSlider: {
        // Both the ball's size and its place come from the value, so it is limited first. The
        // radius grows from 4 at value 0 to 7 at value 1.
        value = std::clamp(value, 0.0f, 1.0f);
        const float radius = 3 * value + 4;
        KTDrawPath* groove = getSliderBackgroundDrawPath(r, radius, value);
        engraved(context, _controlGraveColor, 1, [&] {
            context->setLineWidth(2);
            context->strokePath(groove);
        });
        context->setColor(_lightGrayColor);
        context->fillPath(groove);
        context->setLineWidth(1);
        context->setColor(borderColor(enabled));
        context->strokePath(groove);
        drawBallControl(context, getSliderKnobCenter(r, radius, value), radius, enabled,
            enabled ? _ballWidgetFillColor : _disabledBallWidgetFillColor);
        break;
    }
    case KTControlTypeCircularSlider: {
        // The height is halved as a whole number: 33 gives 16 and then a radius of 14.
        const float radius = float(int(r.height) / 2 - 2);
        const float cx = r.x + r.height / 2;
        const float cy = r.y + r.height / 2;
        float from;
        float to;
        if (size == 1) {
            // With size 1 the pie fills clockwise from the lower left, -5 * pi / 4, over the top
            // to the lower right, pi / 4, at value 1. Value 0 still sweeps 0.01 of the range, so
            // the pie has an area.
            from = -5 * pi / 4;
            to = std::max(value, 0.01f) * 1.5f * pi - 5 * pi / 4;
        } else {
            // Otherwise the pie grows from the top to either side of the middle value: 0 sweeps
            // three eighths of a turn to the left, 1 the same to the right. At 0.5 a thin sliver
            // of 0.01 radians remains.
            from = -pi / 2;
            float sweep = (value - 0.5f) * 1.5f * pi;
            if (std::fabs(sweep) < 0.01f)
                sweep = sweep < 0 ? -0.01f : 0.01f;
            to = from + sweep;
        }
        KTDrawPath* pie = newPath();
        pie->moveTo(cx, cy);
        // The last argument makes the arc run backwards when the end lies before the start, as for
        // values below 0.5. Without it the arc would go the long way round.
        pie->arcTo(cx, cy, radius + 1.5f, from, to, to < from);
        pie->lineToFirstPoint();
        const float ballRadius = std::floor(r.height / 2);
        withSavedState(context, [&] {
            // The engraved copy is shifted by 2 pixels and is clipped to the ball so that it does
            // not spill over the edge.
            context->addClipPath(circlePath(std::floor(r.x + r.height / 2), std::floor(r.y + r.height / 2), ballRadius));
            engraved(context, _controlGraveColor, 2, [&] { context->fillPath(pie); });
        });
        withSavedState(context, [&] {
            context->addClipPath(pie);
            context->setColor(enabled ? _ballWidgetFillColor : _disabledBallWidgetFillColor);
            context->fillRect(KTMakeRect(cx - radius, cy - radius - 3.2f * radius, 2 * radius, 6 * radius));
        });
        break;
    }
    default:
        KTAppearance::drawControlKnob(context, type, r, value, size, enabled, pressed, focused);
        break;
    }
}

void KTVectorAppearance::drawControlText(KTGraphicsContext* context, KTControlType type, _KTRect r, KTString* text, KTFont* font,
    int alignment, char enabled, char pressed, char focused)
{
    // The range test depends on the order of the control types: a type added between push button
    // and pull-down button gets engraved text too.
    const bool engravedText = (type >= KTControlTypePushButton && type <= KTControlTypePullDownButton) || type == KTControlTypeLabel
        || type == KTControlTypeDefaultPushButton || type == 1000;
    if (!engravedText) {
        KTAppearance::drawControlText(context, type, r, text, font, alignment, enabled, pressed, focused);
        return;
    }
    if (type == 1000)
        type = KTControlTypePushButton;
    // A caller's own title colour stays the colour of the text itself.
    KTRef<KTColor> own = KTRef<KTColor>::retain(getControlTextColor());
    // The text colour is state of the appearance, not of the context, so restoring the context
    // would not bring it back. It is put back by hand before the final text is drawn and before a
    // failure is raised.
    setControlTextColor(_controlGraveColor);
    // Three copies one pixel down, two of them half a pixel to the sides, make the engraving
    // slightly wider than the letters.
    const _KTPoint shadows[] = {{0, 1}, {-0.5f, 1}, {0.5f, 1}};
    KTException* failure = KTCatchException([&] {
        for (const _KTPoint offset : shadows)
            KTAppearance::drawControlText(context, type, KTMakeRect(r.x + offset.x, r.y + offset.y, r.width, r.height), text, font,
                alignment, enabled, pressed, focused);
    });
    setControlTextColor(own.get());
    if (failure)
        failure->raise();
    KTAppearance::drawControlText(context, type, r, text, font, alignment, enabled, pressed, focused);
}

//==============================================================================
// Borders, boxes, menus and windows

void KTVectorAppearance::drawBorder(KTGraphicsContext* context, KTBorderStyle style, _KTRect r)
{
    switch (style) {
    case 2:
        context->setLineWidth(1);
        context->setColor(_graveBorderColor);
        context->strokeRect(r);
        context->setColor(_controlGraveColor);
        // The grave line is drawn one row below the rectangle, so this border needs a free pixel
        // beneath it.
        context->strokeLine(r.x, r.y + r.height, r.x + r.width - 1, r.y + r.height);
        break;
    case 3: {
        const float radius = _separatorBorderRadius;
        KTDrawPath* path = getDrawPathWithName(context, nullptr, radius, r);
        withSavedState(context, [&] {
            context->addClipPath(path);
            context->setColor(_separatorBorderFillColor);
            context->fillRect(r);
            drawInnerShadowForPath(context, path, 0);
        });
        withSavedState(context, [&] {
            context->translateByPoint(KTMakePoint(0, 1));
            // The clip leaves just the lower end: with radius 8 and height 100 it starts at 92.
            // The highlight therefore shows along the bottom edge and its corners and not along
            // the sides or top.
            context->addClipRect(KTMakeRect(r.x, r.y + r.height - radius, r.width, radius + 2));
            context->setLineWidth(1);
            context->setColor(_controlGraveColor);
            context->strokePath(path);
        });
        context->setLineWidth(1);
        context->setColor(_controlBorderColor);
        context->strokePath(path);
        break;
    }
    case 4:
    case 5:
        context->setLineWidth(1);
        context->setColor(_controlBorderColor);
        // These are the radii drawBezel uses for the same styles, so a plain border fits around a
        // button's bezel.
        context->strokePath(getDrawPathWithName(context, nullptr, style == 4 ? _squareButtonBorderRadius : _roundedButtonBorderRadius, r));
        break;
    default:
        KTAppearance::drawBorder(context, style, r);
        break;
    }
}

void KTVectorAppearance::drawBox(KTGraphicsContext* context, KTBorderStyle style, _KTRect r, KTString* title)
{
    drawBorder(context, style, r);
    if (!title || title->getLength() == 0)
        return;
    KTFont* system = getSystemFont();
    KTFont* font = system ? system->getFontByAddingFontStyle(KTFontStyleBold) : nullptr;
    const float t = font ? font->getSizeOfString(title).width : 0;
    context->setLineWidth(1);
    context->setColor(getWindowBackgroundColor());
    // Paints over the top border to make a gap for the title. With x = 0, width 200 and a title 60
    // wide it runs from 70 to 130. Without a font the width counts as 0.
    context->strokeLine(r.x + r.width / 2 - t / 2, r.y, r.x + r.width / 2 + t / 2, r.y);
    context->setColor(_blackColor);
    if (font)
        context->setFont(font);
    // The text rectangle is 12 high and centred on the top edge, so the title sits on the border
    // line and reaches 6 pixels above the box.
    context->drawStringInRect(title, KTMakeRect(r.x, r.y - 6, r.width, 12), 18);
}

void KTVectorAppearance::drawMenuBackground(KTGraphicsContext* context, _KTRect r, int)
{
    context->setColor(_menuBackgroundColor);
    context->fillRect(r);
}

void KTVectorAppearance::drawWindowBackground(KTGraphicsContext*, _KTRect r, _KTRect dirty)
{
    KTVectorAppearanceShared& shared = KTVectorAppearanceShared::get();
    if (!shared.textureLookedUp) {
        // Set before the search, so a missing texture is looked for once and not at every redraw.
        shared.textureLookedUp = true;
        shared.texture = KTImage::createWithResourceNamed(KTSTR("MetalBG"));
        if (!shared.texture)
            shared.texture = KTImage::createWithResourceId(13);
        // The texture outlives this drawing pass in the shared state, so it needs a reference of
        // its own.
        if (shared.texture)
            shared.texture->retain();
    }
    if (!shared.windowBitmap || !shared.windowBitmapValid) {
        // The old bitmap goes first and the pointer is cleared. If drawing the new one fails,
        // nothing half finished is kept and the next call tries again.
        KTReleaseAndClear(shared.windowBitmap);
        KTImage* bitmap = KTNewObject<KTImage>();
        bitmap->initOffscreenBitmapWithSize(KTMakeSize(512, 128));
        bitmap->lockFocus();
        // Drawing goes to the bitmap while it holds the focus. The failure is caught so that
        // unlockFocus runs in either case and later drawing does not end up in the bitmap.
        KTException* failure = KTCatchException([&] {
            KTGraphicsContext* gc = KTGraphicsContext::getCurrentContext();
            gc->setLineWidth(1);
            for (int i = 0; i <= 256; ++i) {
                // The columns are drawn in mirrored pairs from both sides to the middle: i = 128
                // colours columns 128 and 384 with a blend of 128 / 259, about 0.49. The middle
                // column reaches about 0.99 of the centre colour.
                gc->setColor(KTColor::createWithColors(_windowFillBorderColor, _windowFillCenterColor, float(i) / 259));
                gc->strokeLine(float(i), 0, float(i), 128);
                gc->strokeLine(float(512 - i), 0, float(512 - i), 128);
            }
        });
        bitmap->unlockFocus();
        if (failure) {
            bitmap->release();
            failure->raise();
        }
        shared.windowBitmap = bitmap;
        shared.windowBitmapValid = true;
    }
    KTImage* texture = shared.texture;
    const _KTSize tile = texture ? texture->getSize() : KTMakeSize(0, 0);
    // A tile without width or height would never advance the loops below, so such a texture is
    // treated as missing.
    const bool tiled = tile.width > 0 && tile.height > 0;
    if (tiled) {
        texture->scaleToOriginalSize();
        // Tiles are laid from the origin, whatever part is dirty, so the pattern stays in line
        // between partial redraws. Tiles outside the dirty rectangle are skipped.
        for (float y = 0; y < r.height; y += tile.height)
            for (float x = 0; x < r.width; x += tile.width)
                if (KTIntersectsRect(KTMakeRect(x, y, tile.width, tile.height), dirty))
                    texture->drawAtPoint(KTMakePoint(x, y));
    }
    // One bitmap serves windows of every size: it is stretched to the window at each call, so a
    // resize does not need it drawn again.
    shared.windowBitmap->scaleToSize(KTMakeSize(r.width, r.height));
    if (tiled) {
        // Over a texture the gradient is composited, twice, so that the tiles stay part of the
        // result. Without one it is drawn directly as the whole background.
        shared.windowBitmap->compositeAtPoint(KTMakePoint(0, 0), 3);
        shared.windowBitmap->compositeAtPoint(KTMakePoint(0, 0), 3);
    } else {
        shared.windowBitmap->drawAtPoint(KTMakePoint(0, 0));
    }
}
