// KTCarbonAppearance: what each control hands the desktop theme's painter
// (kinds, states, values, adornments, ranges and rectangles), its palette,
// fonts and metrics, and the metal variant.
#include "KTUserInterface/Appearances/KTCarbonAppearance.h"

#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Text/KTFont.h"
#include "Platform/Graphics/PlatformGraphicsContext.h"
#include "Platform/Graphics/PlatformThemePainter.h"

#include <algorithm>
#include <climits>
#include <cmath>

// Draws controls by translating each control type, border, state and value into the kinds and
// ranges of the desktop theme's painter. Drawing methods build a small description and hand it to
// paint(), which picks the painter and skips the call when there is no cairo context. Buttons
// funnel through drawThemeButton(), while sliders, progress bars and scroll bars get their track
// and thumb together from drawControlKnob(). Types and styles not handled here fall through to
// KTAppearance. The painter choice is shared by all instances; the metal flag and the appearance
// state belong to each instance and are read at the moment of drawing.
KT_IMPLEMENT_CLASS(KTCarbonAppearance, KTAppearance)

namespace {

// Borrowed and shared by every instance. Whoever sets it must keep the painter alive until another
// one or null replaces it, since each theme call reads this pointer again.
Platform::ThemePainter* handedInPainter = nullptr;

Platform::ThemeRect themeRect(_KTRect r) { return Platform::ThemeRect{r.x, r.y, r.width, r.height}; }
// A negative n shrinks the rectangle: 100 by 20 at (10, 10) with n = -1 becomes 98 by 18 at (11,
// 11). Nothing stops the size from going below zero.
_KTRect grown(_KTRect r, float n) { return KTMakeRect(r.x - n, r.y - n, r.width + 2 * n, r.height + 2 * n); }

// The backend's cairo context of a focused context; nil when nothing can be
// drawn (the theme then draws nothing, as a failed theme call would).
cairo_t* cairoOf(KTGraphicsContext* context)
{
    PlatformGraphicsContext* backend = context ? context->_getPrivate().context : nullptr;
    return backend ? backend->getCairoContext() : nullptr;
}

// Runs one theme call on the context's cairo context.
template <class Call>
void paint(KTGraphicsContext* context, Call&& call)
{
    // The call runs before paint() returns and is not stored, so callers may capture their locals
    // by reference.
    if (cairo_t* cairo = cairoOf(context))
        call(*KTCarbonAppearance::_getThemePainter(), cairo);
}

// Asked of the painter in use on every call: a theme change, or another
// painter handed in, shows at once.
KTColor* brushColor(int brush)
{
    const Platform::ThemeColor c = KTCarbonAppearance::_getThemePainter()->getBrushColor(brush);
    return KTColor::createWithRGBValues(c.red, c.green, c.blue);
}

// Looked up afresh on every call: the font caches own their fonts, and their
// clean-up at the task's end releases them, so a pointer kept here would
// outlive the font. The name cache makes the look-up cheap.
KTFont* themeFont(int which, float size = 0)
{
    // Held by value so that the family string outlives the c_str() pointer used on the next line.
    const PlatformThemeFont theme = KTCarbonAppearance::_getThemePainter()->getThemeFont(which);
    KTString* family = KTString::createWithCStringAndEncoding(theme.family.c_str(), KTStringEncodingUTF8);
    // A family name that cannot be made into a string yields no font, so getSystemFont() and
    // getUserFont() can return null.
    if (!family)
        return nullptr;
    // A positive size overrides the theme's own, as getUserFont() does with 10; the default of 0
    // keeps the theme's size.
    return KTFont::getFontWithNameAndStyleOfHeight(family, theme.style, size > 0 ? size : float(theme.size));
}

// A scroller's maximum for the share of the view that the knob stands for;
// a share of 0 or above 1 has no sensible range and gets none.
int scrollerMaximum(float length, float size)
{
    // Written as a negated comparison so that a NaN share is caught here too, along with zero and
    // negative ones.
    if (!(size > 0))
        return 0;
    // The range is chosen so that length / (maximum + length) equals the share. With length 200
    // and size 0.25 the maximum is 800 - 200 = 600, and 200 / 800 is 0.25 again. A size of 1 gives
    // 0, and a size of 2 gives -100, which the clamp raises to 0.
    const double maximum = double(length) / size - length;
    // Clamped while still a double, because a tiny share would give a number that int cannot hold.
    // Stopping at half of INT_MAX also keeps the float product in drawControlKnob() convertible to
    // int: INT_MAX itself would round up to 2^31 as a float.
    return int(std::clamp(maximum, 0.0, double(INT_MAX / 2)));
}

int trackValue(float value) { return int(std::clamp(value, 0.0f, 1.0f) * 10000); }

} // namespace

// State 0 is the active look for both buttons and tracks.
KTCarbonAppearance::KTCarbonAppearance() { setState(0); }

KTString* KTCarbonAppearance::getTitle() { return KTSTR("Aqua"); }
KTString* KTCarbonAppearance::getIdentifier() { return KTSTR("CarbonAppearance"); }

Platform::ThemePainter* KTCarbonAppearance::_getThemePainter()
{
    // A painter handed in wins before the event loop is even looked at, so it applies with or
    // without a display.
    if (handedInPainter)
        return handedInPainter;
    // Having no current event loop counts as having no display and ends at the headless painter.
    KTEventLoop* loop = KTEventLoop::getCurrentEventLoop();
    if (loop && !loop->getHeadlessLoop())
        return &Platform::GtkThemePainter::shared();
    return &Platform::HeadlessThemePainter::shared();
}

void KTCarbonAppearance::_setThemePainter(Platform::ThemePainter* painter) { handedInPainter = painter; }

//==============================================================================
// Fonts

KTFont* KTCarbonAppearance::getSystemFont() { return themeFont(Platform::ThemeFontSmallSystem); }

KTFont* KTCarbonAppearance::getSmallSystemFont() { return getSystemFont(); }

// The family comes from the theme's views font, but the height is fixed at 10 whatever size the
// theme reports.
KTFont* KTCarbonAppearance::getUserFont() { return themeFont(Platform::ThemeFontViews, 10); }

KTFont* KTCarbonAppearance::getFixedWidthFont() { return KTFont::getFixedWidthFontOfHeight(10); }

//==============================================================================
// Colours

KTColor* KTCarbonAppearance::getDarkGrayColor()
{
    // Created on the first call and shared by later ones, unlike the brush colours below, which
    // are asked of the painter each time.
    static KTColor* color = KTColor::createStaticWithRGBValues(0.666666f, 0.666666f, 0.666666f);
    return color;
}

KTColor* KTCarbonAppearance::getLightGrayColor()
{
    static KTColor* color = KTColor::createStaticWithRGBValues(0.92f, 0.92f, 0.92f);
    return color;
}

KTColor* KTCarbonAppearance::getWindowBackgroundColor()
{
    static KTColor* color = KTColor::createStaticWithRGBValues(0.95f, 0.95f, 0.95f);
    return color;
}

// Type and enabled flag are ignored: every control shows the same selection colour, disabled ones
// included.
KTColor* KTCarbonAppearance::getSelectedTextBackgroundColor(KTControlType, char)
{
    return brushColor(Platform::ThemeBrushPrimaryHighlight);
}

KTColor* KTCarbonAppearance::getMarkedTextBackgroundColor(KTControlType, char) { return getLightGrayColor(); }
KTColor* KTCarbonAppearance::getMenuSelectedTextColor() { return getWhiteColor(); }

KTColor* KTCarbonAppearance::getMenuSelectedTextBackgroundColor() { return brushColor(Platform::ThemeBrushMenuSelected); }

//==============================================================================
// Metrics

bool KTCarbonAppearance::wantsWindowShadows() { return true; }
float KTCarbonAppearance::getHorizontalTextMargin() { return 4; }
float KTCarbonAppearance::getHorizontalScrollerHeight() { return 15; }
float KTCarbonAppearance::getVerticalScrollerWidth() { return 15; }
// Follows the metal flag as it is at the time of the call, so the answer changes with
// setIsMetal().
bool KTCarbonAppearance::suggestsWindowBackgroundCaching() { return _isMetal; }
bool KTCarbonAppearance::drawsClipViewInnerShadow() { return _isMetal; }
bool KTCarbonAppearance::scrollBarUsesSingleArrows() { return _getThemePainter()->getScrollBarArrowStyle() == 0; }

_KTSize KTCarbonAppearance::getMenuCellSize(KTString* title, KTFont* font, bool withCheckMarkColumn)
{
    _KTSize size = KTAppearance::getMenuCellSize(title, font, withCheckMarkColumn);
    size.height += 2;
    return size;
}

//==============================================================================
// Borders, focus, windows and menus

void KTCarbonAppearance::drawBorder(KTGraphicsContext* context, KTBorderStyle style, _KTRect r)
{
    using namespace Platform;
    // Styles without a case here get the simple appearance's border.
    switch (style) {
    case 2:
        paint(context, [&](ThemePainter& p, cairo_t* c) {
            p.drawFrame(c, themeRect(grown(r, -1)), ThemeFrameListBox, ThemeStateActive, false);
        });
        break;
    case 8:
        paint(context, [&](ThemePainter& p, cairo_t* c) { p.drawFrame(c, themeRect(r), ThemeFrameTextField, ThemeStateActive, false); });
        break;
    case 3:
        paint(context, [&](ThemePainter& p, cairo_t* c) {
            // A box under 3 units in either direction is drawn as a separator line, which is how a
            // very thin box serves as a rule between controls.
            if (r.height < 3 || r.width < 3)
                p.drawSeparator(c, themeRect(r), ThemeStateActive);
            else
                p.drawGroupBox(c, themeRect(r), 0, ThemeStateActive);
        });
        break;
    case 11:
        paint(context, [&](ThemePainter& p, cairo_t* c) {
            // The pane reaches 8 above the rectangle and 1 beyond it on the other three sides. For
            // 100 by 50 at (10, 20) it is 102 by 59 at (9, 12), ending at 111 across and 71 down.
            p.drawTabPane(c, themeRect(KTMakeRect(r.x - 1, r.y - 8, r.width + 2, r.height + 9)), ThemeStateActive);
        });
        break;
    default:
        KTAppearance::drawBorder(context, style, r);
        break;
    }
}

void KTCarbonAppearance::addBorderPath(KTGraphicsContext* context, KTBorderStyle style, _KTRect r)
{
    // Styles 13 and 14 share one capsule outline; all others use the inherited path.
    if (style != 13 && style != 14) {
        KTAppearance::addBorderPath(context, style, r);
        return;
    }
    constexpr float pi = 3.14159265f;
    // For 100 by 20 at the origin, h is 10 and right is 89. The path starts at (89, 0), rounds the
    // right end to (89, 20), rounds the left end about (10, 10) up to (10, 0), and returns along
    // the top. The rightmost point is 99, one short of the width. A square takes this branch as
    // well.
    if (r.width >= r.height) {
        const float h = r.height / 2;
        const float right = r.x + r.width - 1 - h;
        context->moveTo(right, r.y);
        context->arcTo(right, r.y + h, h, -pi / 2, pi / 2, false);
        context->arcTo(r.x + h, r.y + h, h, pi / 2, 3 * pi / 2, false);
        context->lineTo(right, r.y);
    } else {
        // A vertical capsule: round ends at the top and at the bottom.
        const float w = r.width / 2;
        // The one-unit inset is at the bottom here: a height of 100 and a width of 20 put the
        // lower arc's centre at 89 and its lowest point at 99.
        const float bottom = r.y + r.height - 1 - w;
        context->moveTo(r.x, r.y + w);
        context->arcTo(r.x + w, r.y + w, w, pi, 2 * pi, false);
        context->arcTo(r.x + w, bottom, w, 0, pi, false);
        context->lineTo(r.x, r.y + w);
    }
    context->closePath();
}

void KTCarbonAppearance::drawKeyboardFocusIndicator(KTGraphicsContext* context, _KTRect r)
{
    paint(context, [&](Platform::ThemePainter& p, cairo_t* c) { p.drawFocusRect(c, themeRect(r), true); });
}

void KTCarbonAppearance::drawWindowBackground(KTGraphicsContext* context, _KTRect r, _KTRect)
{
    // The white must go down before the theme call, or it would cover the theme's background. The
    // whole rectangle is filled, as the dirty rectangle is not used. The context must not be null
    // here, although paint() itself accepts null.
    context->setColor(getWhiteColor());
    context->fillRect(r);
    paint(context, [&](Platform::ThemePainter& p, cairo_t* c) {
        if (_isMetal)
            p.drawBackground(c, themeRect(r), Platform::ThemeBackgroundMetal, Platform::ThemeStateActive);
        else
            p.drawMenuBackground(c, themeRect(r), Platform::ThemeMenuTypePullDown);
    });
}

void KTCarbonAppearance::drawMenuBackground(KTGraphicsContext* context, _KTRect r, int)
{
    paint(context, [&](Platform::ThemePainter& p, cairo_t* c) { p.drawMenuBackground(c, themeRect(r), Platform::ThemeMenuTypePullDown); });
}

//==============================================================================
// Rectangles

_KTRect KTCarbonAppearance::getControlDrawingRect(KTControlType type, _KTRect r)
{
    // The listed types draw outside their bounds, so an 80 by 20 button is given 86 by 26. A type
    // that starts drawing past its rectangle needs a case here.
    switch (type) {
    case KTControlTypePushButton:
    case KTControlTypeSwitchButton:
    case KTControlTypeRadioButton:
    case KTControlTypePopUpButton:
    case KTControlTypePullDownButton:
    case KTControlTypeProgressBar:
    case KTControlTypeTextField:
    case KTControlTypeComboBox:
    case KTControlTypeTab:
    case KTControlTypeDefaultPushButton:
        // Room for the theme's shadows and focus rings.
        return grown(r, 3);
    default:
        return r;
    }
}

_KTRect KTCarbonAppearance::getControlContentRect(KTControlType type, _KTRect r)
{
    _KTRect c = KTAppearance::getControlContentRect(type, r);
    if (type == KTControlTypePullDownButton) {
        // The theme's pull-down has no arrow area of its own.
        c.width += r.height;
    } else if (type == KTControlTypeScroller) {
        // A horizontal bar gives up 5 at its start and 1 at its end; a vertical one gives up 5 at
        // the top only. A square bar counts as vertical.
        if (r.width > r.height) {
            c.x += 5;
            c.width -= 6;
        } else {
            c.y += 5;
            c.height -= 5;
        }
    }
    return c;
}

_KTRect KTCarbonAppearance::getControlKnobRect(KTControlType type, _KTRect r, float value, float size)
{
    if (type != KTControlTypeScroller)
        return KTAppearance::getControlKnobRect(type, r, value, size);
    // The knob travels within the content rectangle, not the full bounds, so changes to the
    // scroller insets move it too.
    _KTRect c = getControlContentRect(type, r);
    if (c.width > c.height) {
        // The knob is never shorter than 1.75 times the bar's thickness. In a content area of 200
        // by 16, a share of 0.25 gives 50, while 0.05 would give 10 and is raised to 28.
        const float knob = std::max(1.75f * c.height, size * c.width);
        // The position is worked out before the width is replaced, since the travel is the full
        // width less the knob: 200 - 50 = 150, so a value of 0.5 moves the knob by 75. The value
        // is not clamped here, and one outside 0 to 1 puts the knob outside the track.
        c.x += value * (c.width - knob);
        c.width = knob;
    } else {
        const float knob = std::max(1.75f * c.width, size * c.height);
        c.y += value * (c.height - knob);
        c.height = knob;
    }
    return c;
}

//==============================================================================
// Controls

void KTCarbonAppearance::drawThemeButton(KTGraphicsContext* context, KTControlType type, _KTRect r, KTBorderStyle border,
    KTButtonState state, char enabled, char pressed, char focused)
{
    using namespace Platform;
    ThemeButton button;
    // An appearance state of 1 overrides everything else, so a pressed button is still drawn
    // inactive. After that, disabled beats pressed.
    if (getState() == 1)
        button.state = ThemeStateInactive;
    else if (type == KTControlTypeCircularSlider)
        button.state = enabled ? ThemeStateActive : ThemeStateInactive;
    else
        button.state = enabled && pressed ? ThemeStatePressed : enabled ? ThemeStateActive : ThemeStateInactive;
    switch (type) {
    case KTControlTypePushButton:
    case KTControlTypeDefaultPushButton:
        // Border 4 or 6 selects the small bevel, 5 the rounded bevel, and any other border the
        // ordinary push button. The combo box relies on 5 for its arrow end.
        button.kind = border == 4 || border == 6 ? ThemeButtonSmallBevel : border == 5 ? ThemeButtonRoundedBevel : ThemeButtonPush;
        break;
    case KTControlTypeSwitchButton:
        button.kind = ThemeButtonSmallCheckBox;
        break;
    case KTControlTypeRadioButton:
        button.kind = ThemeButtonSmallRadio;
        break;
    case KTControlTypePopUpButton:
        button.kind = ThemeButtonPopUp;
        break;
    case KTControlTypePullDownButton:
        button.kind = border == 4 || border == 6 ? ThemeButtonSmallBevel : ThemeButtonRoundedBevel;
        break;
    case KTControlTypeCircularSlider:
        // The limit of 24 is repeated in drawControlKnob(), where it selects the mark's radius.
        // Both must agree, or the mark will not fit the button kind drawn beneath it.
        if (r.height >= 24) {
            button.kind = ThemeButtonRound;
        } else {
            button.kind = ThemeButtonRadio;
            r.x += 1;
        }
        break;
    case KTControlTypeTextFieldArrowUp:
    case KTControlTypeTextFieldArrowDown:
        button.kind = ThemeButtonArrow;
        break;
    default:
        button.kind = ThemeButtonSmallBevel;
        break;
    }
    // Only -1 and 1 are special; any other state is drawn as off.
    button.value = state == -1 ? ThemeValueMixed : state == 1 ? ThemeValueOn : ThemeValueOff;
    // The default adornment takes precedence, so a focused default button gets no focus adornment.
    button.adornment = type == KTControlTypeDefaultPushButton ? ThemeAdornmentDefault : focused ? ThemeAdornmentFocus : ThemeAdornmentNone;
    paint(context, [&](ThemePainter& p, cairo_t* c) { p.drawButton(c, themeRect(r), button); });
    // The arrow is drawn after the button so that it lies on top. Its point is 8 in from the right
    // and bottom edges: (72, 12) for an 80 by 20 button at the origin.
    if (type == KTControlTypePullDownButton) {
        context->setColor(getBlackColor());
        _drawArrow(context, KTEdgeBottom, KTMakePoint(r.x + r.width - 1 - 7, r.y + r.height - 1 - 7), 4);
    }
}

void KTCarbonAppearance::drawControlBackground(KTGraphicsContext* context, KTControlType type, _KTRect r, KTBorderStyle border,
    KTButtonState state, char enabled, char pressed, char focused)
{
    using namespace Platform;
    switch (type) {
    case KTControlTypePushButton:
    case KTControlTypeDefaultPushButton:
    case KTControlTypeSwitchButton:
    case KTControlTypeRadioButton:
    case KTControlTypePopUpButton:
    case KTControlTypePullDownButton:
    case KTControlTypeCircularSlider:
    case KTControlTypeTextFieldArrowUp:
    case KTControlTypeTextFieldArrowDown:
    case KTControlTypeHeaderField:
    case KTControlTypeComboBoxButton:
        drawThemeButton(context, type, r, border, state, enabled, pressed, focused);
        break;
    case KTControlTypeProgressBar:
    case KTControlTypeScrollerLeftButton:
    case KTControlTypeScrollerRightButton:
    case KTControlTypeScrollerUpButton:
    case KTControlTypeScrollerDownButton:
    case KTControlTypeSlider:
    case KTControlTypeVolumeSlider:
        // The track is drawn with the knob; arrows belong to the scroll bar.
        break;
    case KTControlTypeScroller:
        // Draws an empty track through the knob code: a share of 1 gives a maximum of length -
        // length = 0, which leaves no range to scroll.
        drawControlKnob(context, KTControlTypeScroller, r, 0, 1, false, false, false);
        break;
    case KTControlTypeTextField:
        // No background colour means no fill, only the frame. The fill comes first so that the
        // frame stays visible over it.
        if (KTColor* background = getControlBackgroundColor(type, enabled, pressed)) {
            context->setColor(background);
            context->fillRect(r);
        }
        paint(context, [&](ThemePainter& p, cairo_t* c) { p.drawFrame(c, themeRect(r), ThemeFrameTextField, ThemeStateInactive, focused); });
        break;
    case KTControlTypeComboBox: {
        // The button is made wider than the control and clipped, so that only its right end shows.
        // For 100 by 20 at the origin it spans -20 to 100, the clip starts at 80, and the text
        // field then takes 0 to 80.
        const _KTRect button = KTMakeRect(r.x - r.height, r.y - 1, r.width + r.height, r.height + 1);
        context->saveState();
        context->addClipRect(KTMakeRect(r.x + r.width - r.height, r.y - 1, r.height + 1, r.height + 2));
        drawThemeButton(context, KTControlTypePushButton, button, 5, 0, true, false, focused);
        // The clip has to be lifted before the arrow and the text field are drawn, as the field
        // lies wholly to the left of it.
        context->restoreState();
        context->setColor(getBlackColor());
        _drawArrow(context, KTEdgeBottom, KTMakePoint(r.x + r.width - r.height / 2, r.y + r.height / 2 - 1), 4);
        // Calls back into this method once, so the field part gets the same fill and frame as a
        // plain text field.
        drawControlBackground(context, KTControlTypeTextField, KTMakeRect(r.x, r.y, r.width - r.height, r.height), border, state,
            enabled, pressed, focused);
        break;
    }
    case KTControlTypeTab: {
        ThemeTab tab;
        tab.style = state == 1 ? ThemeTabFront : ThemeTabNonFront;
        tab.direction = ThemeTabNorth;
        tab.adornment = focused ? ThemeAdornmentFocus : ThemeAdornmentNone;
        // The tab is set 2 down and made 7 shorter, which leaves 5 free below it: a height of 24
        // is drawn from 2 to 19.
        paint(context, [&](ThemePainter& p, cairo_t* c) { p.drawTab(c, themeRect(KTMakeRect(r.x, r.y + 2, r.width, r.height - 7)), tab); });
        break;
    }
    default:
        KTAppearance::drawControlBackground(context, type, r, border, state, enabled, pressed, focused);
        break;
    }
}

void KTCarbonAppearance::drawControlKnob(KTGraphicsContext* context, KTControlType type, _KTRect r, float value, float size,
    char enabled, char pressed, char focused)
{
    using namespace Platform;
    const int trackEnableState = getState() != 0 ? ThemeTrackInactive : ThemeTrackActive;
    ThemeTrack track;
    track.bounds = themeRect(r);
    switch (type) {
    case KTControlTypeProgressBar:
    case KTControlTypeSlider:
        track.kind = type == KTControlTypeProgressBar ? ThemeTrackProgressBar : ThemeTrackSmallSlider;
        track.maximum = 10000;
        track.value = trackValue(value);
        track.attributes = ThemeTrackShowThumb | (r.width > r.height ? ThemeTrackHorizontal : 0);
        // Disabled takes precedence over the inactive window state for progress bars and sliders.
        // The scroller and volume slider cases do not look at the enabled flag at all.
        track.enableState = !enabled ? ThemeTrackDisabled : trackEnableState;
        track.pressState = pressed ? ThemeTrackPressedThumb : 0;
        break;
    case KTControlTypeScroller: {
        const float length = std::max(r.width, r.height);
        track.kind = ThemeTrackScrollBar;
        track.maximum = scrollerMaximum(length, size);
        // With a maximum of 600, a value of 0.5 gives 300. A maximum of 0 pins the thumb at the
        // start whatever the value.
        track.value = int(track.maximum * std::clamp(value, 0.0f, 1.0f));
        // The view size is in the same units as the maximum; scrollerMaximum() depends on it being
        // the bar's longer side for the thumb's share to come out right.
        track.viewSize = int(length);
        track.attributes = r.width > r.height ? ThemeTrackHorizontal | ThemeTrackShowThumb : ThemeTrackShowThumb;
        track.enableState = trackEnableState;
        // For scrollers, pressed is a part code, not a flag: 1 is the thumb, 2 the down arrow, 3
        // the up arrow, and anything else means nothing is pressed.
        track.pressState = pressed == 1 ? ThemeTrackPressedThumb : pressed == 2 ? ThemeTrackPressedDownArrow : pressed == 3 ? ThemeTrackPressedUpArrow : 0;
        break;
    }
    case KTControlTypeVolumeSlider:
        track.kind = ThemeTrackSlider;
        track.bounds.height -= 1;
        track.maximum = 10000;
        track.value = trackValue(value);
        track.attributes = ThemeTrackShowThumb;
        track.enableState = trackEnableState;
        track.thumbDirection = 1;
        track.pressState = pressed ? ThemeTrackPressedThumb : 0;
        break;
    case KTControlTypeCircularSlider: {
        // The simple mark, drawn inside the theme's round button.
        const float cx = r.x + r.height / 2;
        const float cy = r.y + r.height / 2;
        // Half the height less a margin of 8 for the round button or 7 for the small one: a height
        // of 32 gives a radius of 8, and 20 gives 3.
        const float radius = float(r.height >= 24 ? int(r.height) / 2 - 5 - 3 : int(r.height) / 2 - 4 - 3);
        // Sweeps about 270 degrees with the middle value at the top: 0 gives roughly -135 degrees,
        // 0.5 gives 0 and 1 gives roughly 135. The sine and negated cosine below turn this into
        // clockwise movement.
        const double angle = (value - 0.5) * 3.141 * 0.5 * 3;
        const float mx = cx + float(std::sin(angle)) * radius;
        const float my = cy - float(std::cos(angle)) * radius;
        context->setColor(getBlackColor());
        context->fillCircle(KTMakePoint(mx, my), 2);
        // The white dot, shifted by one, covers most of the black one and leaves a dark edge at
        // the upper left, so the order of the two fills matters.
        context->setColor(getWhiteColor());
        context->fillCircle(KTMakePoint(mx + 1, my + 1), 2);
        return;
    }
    case KTControlTypeScrollerLeftButton:
    case KTControlTypeScrollerRightButton:
    case KTControlTypeScrollerUpButton:
    case KTControlTypeScrollerDownButton:
        return;
    default:
        KTAppearance::drawControlKnob(context, type, r, value, size, enabled, pressed, focused);
        return;
    }
    // Reached only by the cases that filled in the track; the others have returned, so a new case
    // must either complete the track or return.
    paint(context, [&](ThemePainter& p, cairo_t* c) { p.drawTrack(c, track); });
}

void KTCarbonAppearance::drawControlText(KTGraphicsContext* context, KTControlType type, _KTRect r, KTString* text, KTFont* font,
    int alignment, char enabled, char pressed, char focused)
{
    // The default push button is not included here, so its text takes the inherited path.
    if (type != KTControlTypePushButton && type != KTControlTypeTab) {
        KTAppearance::drawControlText(context, type, r, text, font, alignment, enabled, pressed, focused);
        return;
    }
    _KTRect content = getControlContentRect(type, r);
    // Shortened because the tab itself is drawn shorter than its rectangle in
    // drawControlBackground().
    if (type == KTControlTypeTab)
        content.height -= 4;
    // The font and the alignment must both be settled before getControlTextRect(), which takes
    // them to place the text.
    if (!font)
        font = getSystemFont();
    // 255 stands for no explicit alignment and is replaced by the type's default.
    if (alignment == 255)
        alignment = getDefaultTextAlignment(type);
    // Only the enabled flag affects the text colour on this path; pressed and focused do not.
    context->setColor(enabled ? getBlackColor() : getDarkGrayColor());
    context->setFont(font);
    context->drawStringInRect(text, getControlTextRect(type, content, font, alignment), alignment);
}
