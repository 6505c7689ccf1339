// KTAppearance: the simple theme's drawing of every control type with lines,
// fills, discs and small arrows in its palette. Every colour goes through the
// receiver's own colour operations, so themes that fall back to this drawing
// keep their palettes.
#include "KTUserInterface/Appearances/KTAppearance.h"

#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"

#include <algorithm>
#include <cmath>

namespace {

// Draws the simple theme's controls through two methods: one paints bodies, borders, arrows and
// state marks, the other the moving part, such as a scroller's knob or a slider's mark.
// Button-like types share one branch, and other types have a case each. Scrollers and combo boxes
// draw their buttons by calling the background method again with the button's type. Colour and
// line width are state of the context and stay set until changed, so each drawing call depends on
// the settings before it, and a few steps save and restore them. Most knob positions come from
// getControlKnobRect.
_KTRect controlInset(_KTRect r, float n) { return KTMakeRect(r.x + n, r.y + n, r.width - 2 * n, r.height - 2 * n); }
// The last column inside the rectangle, not the edge after it: x 10 and width 20 give 29. Edge
// lines drawn there stay within the control.
float controlRightOf(_KTRect r) { return r.x + r.width - 1; }
float controlBottomOf(_KTRect r) { return r.y + r.height - 1; }

// A theme may answer no background colour for a type: nothing is filled then.
void fill(KTGraphicsContext* context, KTColor* color, _KTRect r)
{
    if (!color)
        return;
    context->setColor(color);
    context->fillRect(r);
}

// Takes the colour as given, without the nil test that fill has, and leaves it set on the context.
void disc(KTGraphicsContext* context, KTColor* color, float x, float y, float radius)
{
    context->setColor(color);
    context->fillCircle(KTMakePoint(x, y), radius);
}

// Types listed here are finished in the first branch of drawControlBackground and never reach its
// second switch, so a case for them there would have no effect.
bool isPushButtonFamily(KTControlType type)
{
    switch (type) {
    case KTControlTypePushButton:
    case KTControlTypePopUpButton:
    case KTControlTypePullDownButton:
    case KTControlTypeScrollerLeftButton:
    case KTControlTypeScrollerRightButton:
    case KTControlTypeScrollerUpButton:
    case KTControlTypeScrollerDownButton:
    case KTControlTypeTextFieldArrowUp:
    case KTControlTypeTextFieldArrowDown:
    case KTControlTypeHeaderField:
    case KTControlTypeDataField:
    case KTControlTypeComboBoxButton:
        return true;
    default:
        return false;
    }
}

} // namespace

// A state of 1 means on and -1 means mixed, which only the switch and radio buttons show. The
// border argument is ignored, as each type chooses its own border.
void KTAppearance::drawControlBackground(KTGraphicsContext* context, KTControlType type, _KTRect r, KTBorderStyle border,
    KTButtonState state, char enabled, char pressed, char focused)
{
    (void)border;
    // The ring lies outside the control: a rectangle at 10, 10 of 80 by 20 is stroked at 8, 8 with
    // 84 by 24, so the later fill does not cover it. Saving the state keeps the line width of 2
    // from reaching the lines that follow.
    if (type == KTControlTypePushButton && focused) {
        context->saveState();
        context->setLineWidth(2);
        context->setColor(getKeyboardFocusIndicatorColor());
        context->strokeRect(controlInset(r, -2));
        context->restoreState();
    }
    // Depends on the order of the enum: types after the split view divider get no background here.
    if (type > KTControlTypeSplitViewDevider)
        return;
    const float right = controlRightOf(r);
    const float bottom = controlBottomOf(r);

    if (isPushButtonFamily(type)) {
        // A button that is on takes this mix whether or not it is enabled or pressed; the theme's
        // background colour is asked for only in the other states.
        fill(context,
            state == 1 ? KTColor::createWithColors(getDarkGrayColor(), getLightGrayColor(), 0.5f)
                       : getControlBackgroundColor(type, enabled, pressed),
            r);
        // A pressed button gets its edges by hand: black at the top and left, dark gray at the
        // right and bottom, and a white line one pixel further in on those last two sides.
        if (pressed) {
            context->setLineWidth(1);
            context->setColor(getBlackColor());
            context->strokeLine(r.x, r.y, right, r.y);
            context->strokeLine(r.x, r.y, r.x, bottom);
            context->setColor(getDarkGrayColor());
            context->strokeLine(right, r.y, right, bottom);
            context->strokeLine(r.x, bottom, right, bottom);
            const _KTRect in = controlInset(r, 1);
            context->setColor(getWhiteColor());
            context->strokeLine(controlRightOf(in), in.y, controlRightOf(in), controlBottomOf(in));
            context->strokeLine(in.x, controlBottomOf(in), controlRightOf(in), controlBottomOf(in));
        } else {
            drawBorder(context, 4, r);
        }
        // Centres the arrow in a square at the right end. For a button of 100 by 20 at the origin,
        // right is 99 and bottom 19, so the centre is 89, 9; in a 20 by 20 scroller button it is
        // 9, 9.
        const float cx = right - r.height / 2;
        const float cy = bottom - r.height / 2;
        context->setColor(getBlackColor());
        switch (type) {
        case KTControlTypePullDownButton:
            _drawArrow(context, KTEdgeBottom, KTMakePoint(cx, cy), 5);
            break;
        case KTControlTypePopUpButton:
            _drawArrow(context, KTEdgeTop, KTMakePoint(cx, cy - 1), 3);
            _drawArrow(context, KTEdgeBottom, KTMakePoint(cx, cy + 1), 3);
            break;
        // Each scroller arrow is moved one pixel against the direction it points in.
        case KTControlTypeScrollerLeftButton:
            _drawArrow(context, KTEdgeLeft, KTMakePoint(cx + 1, cy), 3);
            break;
        case KTControlTypeScrollerRightButton:
            _drawArrow(context, KTEdgeRight, KTMakePoint(cx - 1, cy), 3);
            break;
        case KTControlTypeScrollerUpButton:
            _drawArrow(context, KTEdgeTop, KTMakePoint(cx, cy + 1), 3);
            break;
        case KTControlTypeScrollerDownButton:
        case KTControlTypeComboBoxButton:
            _drawArrow(context, KTEdgeBottom, KTMakePoint(cx, cy - 1), 3);
            break;
        default:
            break;
        }
        // Drawn one pixel outside the button on every side. Like the colour test for arrow
        // buttons, this needs the four types to be adjacent in the enum.
        if (type >= KTControlTypeScrollerLeftButton && type <= KTControlTypeScrollerDownButton)
            drawBorder(context, 1, controlInset(r, -1));
        return;
    }

    switch (type) {
    case KTControlTypeSwitchButton: {
        const _KTRect square = KTMakeRect(r.x, r.y, r.height, r.height);
        // The inset always leaves a box of 12 by 12 in the middle of the square: a height of 18
        // gives an inset of 3, and a height of 10 gives -1, which enlarges the square instead.
        const _KTRect box = controlInset(square, (r.height - 12) / 2);
        context->setColor(getControlKnobColor(type, enabled, pressed));
        context->fillRect(box);
        drawBorder(context, 4, box);
        context->setLineWidth(2);
        context->setColor(enabled ? getBlackColor() : getDarkGrayColor());
        if (state == 1) {
            // Two strokes form the tick. The long one ends at 13, one pixel beyond the box of 12,
            // so the tick overhangs its upper right corner.
            context->strokeLine(box.x + 3, box.y + 4, box.x + 6, box.y + 7);
            context->strokeLine(box.x + 6, box.y + 7, box.x + 13, box.y);
        } else if (state == -1) {
            // The mixed mark is centred: 2 + 8 + 2 across and 5 + 2 + 5 down make the 12 of the
            // box.
            context->fillRect(KTMakeRect(box.x + 2, box.y + 5, 8, 2));
        }
        break;
    }
    case KTControlTypeRadioButton: {
        const float cx = r.x + r.height / 2;
        const float cy = r.y + r.height / 2;
        // The radius is 5 at most and shrinks in low cells. A height of 18 gives half 8, radius 5
        // and dot 3; a height of 10 gives half 4, radius 4 and dot 2.
        const int half = int(r.height) / 2 - 1;
        const float s = float(std::min(5, half));
        // Four discs, each shifted by a pixel, form the rim, and the fifth covers their middle.
        // The order is essential, since each disc paints over the ones before it.
        disc(context, getDarkGrayColor(), cx - 1, cy + 1, s);
        disc(context, getDarkGrayColor(), cx + 1, cy - 1, s);
        disc(context, getBlackColor(), cx - 1, cy - 1, s);
        disc(context, getWhiteColor(), cx + 1, cy + 1, s);
        disc(context, getControlKnobColor(type, enabled, pressed), cx, cy, s);
        const float dot = half >= 5 ? 3 : s - 2;
        KTColor* mark = enabled ? getBlackColor() : getDarkGrayColor();
        if (state == 1) {
            disc(context, mark, cx, cy, dot);
        } else if (state == -1) {
            context->setColor(mark);
            context->fillRect(KTMakeRect(cx - dot, cy - 1, 2 * dot, 3));
        }
        break;
    }
    case KTControlTypeProgressBar:
    case KTControlTypeSlider:
    case KTControlTypeVolumeSlider:
    case KTControlTypeLevelMeter:
        fill(context, getControlBackgroundColor(type, enabled, pressed), r);
        // When on, a red quarter marks one end: the top of a vertical control, or the right of a
        // horizontal one, where a width of 100 gives 25 starting at 75. It goes on after the fill
        // and before the border, which stays visible over it.
        if (state == 1) {
            context->setColor(KTColor::createWithRGBValues(0.8f, 0.1f, 0.2f));
            if (r.height > r.width)
                context->fillRect(KTMakeRect(r.x, r.y, r.width, r.height / 4));
            else
                context->fillRect(KTMakeRect(r.x + r.width * 3 / 4, r.y, r.width / 4, r.height));
        }
        drawBorder(context, 2, r);
        break;
    case KTControlTypeScroller:
    case KTControlTypeHorizontalScroller:
    case KTControlTypeVerticalScroller: {
        const bool vertical = r.height > r.width;
        const KTControlType first = vertical ? KTControlTypeScrollerUpButton : KTControlTypeScrollerLeftButton;
        const KTControlType second = vertical ? KTControlTypeScrollerDownButton : KTControlTypeScrollerRightButton;
        // For scrollers, pressed is a code and not a plain flag: 3 shows the first button pressed
        // and 2 the second, while other values leave both up. The nested calls end in the button
        // branch, so they go no deeper.
        drawControlBackground(context, first, getControlKnobRect(first, r, 0, 0), 4, 0, enabled, pressed == 3, false);
        drawControlBackground(context, second, getControlKnobRect(second, r, 0, 0), 4, 0, enabled, pressed == 2, false);
        // The track keeps the scroller's origin and gives up two squares at its far end for the
        // buttons: 16 by 200 leaves a track of 168.
        _KTRect track = r;
        if (vertical)
            track.height -= 2 * r.width;
        else
            track.width -= 2 * r.height;
        fill(context, getControlBackgroundColor(type, enabled, pressed), track);
        drawBorder(context, 2, track);
        break;
    }
    case KTControlTypeCircularSlider: {
        const float cx = r.x + r.height / 2;
        const float cy = r.y + r.height / 2;
        // The rim is built as for the radio button but with white at the upper left and black at
        // the lower right, which makes the dial look raised. A height of 33 gives a radius of 16
        // and a face of 14.
        const float s = float(int(r.height) / 2);
        disc(context, getDarkGrayColor(), cx - 1, cy + 1, s);
        disc(context, getDarkGrayColor(), cx + 1, cy - 1, s);
        disc(context, getWhiteColor(), cx - 1, cy - 1, s);
        disc(context, getBlackColor(), cx + 1, cy + 1, s);
        disc(context, getControlKnobColor(type, enabled, pressed), cx, cy, s - 2);
        break;
    }
    case KTControlTypeTextField:
        fill(context, getControlBackgroundColor(type, enabled, pressed), r);
        drawBorder(context, 8, r);
        break;
    case KTControlTypeTriangle:
        context->saveState();
        context->setColor(getControlKnobColor(type, enabled, pressed));
        // The triangle points down when on and right otherwise.
        _drawArrow(context, state == 1 ? KTEdgeBottom : KTEdgeRight, KTMakePoint(right - r.height / 2, bottom - r.height / 2), 5);
        context->restoreState();
        break;
    case KTControlTypeSeparator:
        context->setColor(getWindowBackgroundColor());
        context->fillRect(r);
        drawBorder(context, 3, r);
        break;
    case KTControlTypeComboBox: {
        fill(context, getControlBackgroundColor(type, enabled, pressed), r);
        drawBorder(context, 8, r);
        // A square at the right end, shrunk by 1 on each side and then moved right by 1. In a box
        // of 100 by 20 it covers 82 to 100 across and 1 to 19 down, so it meets the right edge and
        // is drawn over the border there.
        _KTRect button = controlInset(KTMakeRect(r.x + r.width - r.height, r.y, r.height, r.height), 1);
        button.x += 1;
        drawControlBackground(context, KTControlTypeComboBoxButton, button, 4, state, enabled, pressed, false);
        break;
    }
    case KTControlTypeSplitViewDevider: {
        // Only a pressed divider is filled; otherwise what lies behind it shows between the grip
        // lines.
        if (pressed) {
            context->setColor(getDarkGrayColor());
            context->fillRect(r);
            drawBorder(context, 4, r);
        }
        context->saveState();
        context->translateByPoint(KTMakePoint(r.x, r.y));
        context->setLineWidth(1);
        for (int pair = 0; pair < 3; ++pair) {
            // The grip is three pairs of a white and a black line, 20 long, running along the
            // longer side. At 200 by 10 the black lines are at 3, 5 and 7 with the white ones just
            // above, from 90 to 110. The casts to int keep the coordinates whole.
            if (r.width >= r.height) {
                const float y = float(int(r.height / 2) - 2 + 2 * pair);
                const float x = float(int(r.width / 2 - 10));
                context->setColor(getWhiteColor());
                context->strokeLine(x, y - 1, x + 20, y - 1);
                context->setColor(getBlackColor());
                context->strokeLine(x, y, x + 20, y);
            } else {
                const float x = float(int(r.width / 2) - 2 + 2 * pair);
                const float y = float(int(r.height / 2 - 10));
                context->setColor(getWhiteColor());
                context->strokeLine(x - 1, y, x - 1, y + 20);
                context->setColor(getBlackColor());
                context->strokeLine(x, y, x, y + 20);
            }
        }
        context->restoreState();
        break;
    }
    default:
        break;
    }
}

// Value and size are handed to getControlKnobRect, which places the moving part; the level meter
// uses size as a second value. Types without a case have no moving part and draw nothing.
void KTAppearance::drawControlKnob(KTGraphicsContext* context, KTControlType type, _KTRect r, float value, float size,
    char enabled, char pressed, char)
{
    switch (type) {
    case KTControlTypeProgressBar: {
        const _KTRect bar = getControlKnobRect(type, r, value, size);
        // A bar narrower than 2 is left out, so a value near zero shows no stray sliver of border.
        if (bar.width >= 2) {
            context->setColor(getControlKnobColor(type, enabled, pressed));
            context->fillRect(bar);
            drawBorder(context, 4, bar);
        }
        break;
    }
    case KTControlTypeScroller:
    case KTControlTypeHorizontalScroller:
    case KTControlTypeVerticalScroller: {
        const _KTRect knob = getControlKnobRect(type, r, value, size);
        context->setColor(getControlKnobColor(type, enabled, pressed));
        context->fillRect(knob);
        drawBorder(context, 4, controlInset(knob, -1));
        drawBorder(context, 1, controlInset(knob, -1));
        break;
    }
    case KTControlTypeSlider:
    case KTControlTypeVolumeSlider: {
        const _KTRect knob = getControlKnobRect(type, r, value, size);
        context->setColor(getControlKnobColor(type, enabled, pressed));
        context->fillRect(knob);
        drawBorder(context, 4, knob);
        break;
    }
    case KTControlTypeCircularSlider: {
        const float cx = r.x + r.height / 2;
        const float cy = r.y + r.height / 2;
        // Stays 5 below half the height, so the mark lies inside the dial's face: a height of 32
        // gives 11, while the face has a radius of 14.
        const float radius = float(int(r.height) / 2 - 5);
        // Turns 0 to 1 into about -135 to +135 degrees, measured from straight up. A value of 0.5
        // points up, 0 to the lower left and 1 to the lower right, leaving a gap of 90 degrees at
        // the bottom.
        const double angle = (value - 0.5) * 3.141 * 0.5 * 3;
        const float mx = cx + float(std::sin(angle)) * radius;
        const float my = cy - float(std::cos(angle)) * radius;
        // The white disc partly covers the black one, leaving a dark edge at the upper left.
        disc(context, getBlackColor(), mx, my, 2);
        disc(context, getWhiteColor(), mx + 1, my + 1, 2);
        break;
    }
    case KTControlTypeLevelMeter: {
        const _KTRect level = getControlKnobRect(type, r, value, 0);
        const bool vertical = r.height > r.width;
        if ((vertical ? level.height : level.width) >= 2) {
            context->setColor(getControlKnobColor(type, enabled, false));
            context->fillRect(level);
        }
        // Size carries the peak here and is turned into a rectangle just as the level was. Only a
        // strip of 2 at the end of that rectangle is painted, so the level underneath stays
        // visible.
        const _KTRect peak = getControlKnobRect(type, r, size, 0);
        if ((vertical ? peak.height : peak.width) >= 2) {
            context->setColor(getControlKnobColor(type, enabled, true));
            // A vertical meter's strip lies at the top of the peak rectangle, a horizontal one's
            // directly after its right end.
            context->fillRect(vertical ? KTMakeRect(peak.x, peak.y, peak.width, 2) : KTMakeRect(peak.x + peak.width, peak.y, 2, peak.height));
        }
        break;
    }
    default:
        break;
    }
}
