// The headless and recording theme painters: a plain, flat desktop look drawn
// with cairo alone, so that offscreen drawing and tests see every control.
#include "Platform/Graphics/PlatformThemePainter.h"

#include "Platform/Graphics/PlatformThemePainterSupport.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>

namespace Platform {

// Draws flat controls with cairo and, in a second painter, also logs each request. Track geometry
// is computed apart from drawing: ThemeTrackThumbRect turns value, limits and view size into a
// rectangle, and drawTrack paints from it. The ThemeSupport and local helpers add shapes and
// change the source and line width freely, because the HeadlessThemePainter methods that use them
// wrap their drawing in cairo_save and cairo_restore. RecordingThemePainter appends a Call to its
// list and then runs the headless version, so a recorded control is drawn the same way as an
// unrecorded one.
ThemeRect ThemeTrackThumbRect(const ThemeTrack& track)
{
    const ThemeRect& b = track.bounds;
    const bool horizontal = (track.attributes & ThemeTrackHorizontal) != 0;
    const double length = horizontal ? b.width : b.height;
    const double thickness = horizontal ? b.height : b.width;
    const double range = double(track.maximum) - double(track.minimum);
    // A value outside the limits lands on the nearer end, and an empty or reversed range gives 0
    // instead of a division by zero.
    const double position = range > 0 ? std::clamp((double(track.value) - track.minimum) / range, 0.0, 1.0) : 0.0;
    double start = 0;
    double size = 0;
    switch (track.kind) {
    case ThemeTrackProgressBar:
        // Here the rectangle is the filled part, not a thumb: a value of 50 in 0 to 200 on a bar
        // 100 long fills 25 from the start.
        size = length * position;
        break;
    case ThemeTrackScrollBar: {
        // The thumb takes the share of the track that the view takes of the whole content. With
        // length 200, range 300 and view 100, it is 200 × 100 / 400 = 50 long; at value 150 above
        // the minimum it starts at (200 - 50) × 0.5 = 75.
        const double whole = range + std::max(0, track.viewSize);
        size = whole > 0 ? length * std::max(0, track.viewSize) / whole : length;
        // The thumb is kept at least as long as the bar is thick. The inner min matters on a very
        // short bar: std::clamp requires its lower bound not to exceed the upper one.
        size = std::clamp(size, std::min(thickness, length), length);
        start = (length - size) * position;
        break;
    }
    default:
        // Other kinds get a square thumb that travels over length minus its own size, so it stays
        // inside the bounds at both ends.
        size = std::min(thickness, length);
        start = (length - size) * position;
        break;
    }
    return horizontal ? ThemeRect{b.x + start, b.y, size, b.height} : ThemeRect{b.x, b.y + start, b.width, size};
}

namespace ThemeSupport {

void roundedRect(cairo_t* cairo, const ThemeRect& r, double radius)
{
    // A radius above half of the shorter side would make the corner arcs overlap, so it is cut
    // down; a 20 × 6 rectangle gets at most 3.
    radius = std::max(0.0, std::min({radius, r.width / 2, r.height / 2}));
    const double right = r.x + r.width;
    const double bottom = r.y + r.height;
    // Without a new subpath, cairo_arc would draw a line from any earlier current point to the
    // first corner. Between the corners that same joining line is wanted: it forms the straight
    // sides.
    cairo_new_sub_path(cairo);
    cairo_arc(cairo, right - radius, r.y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cairo, right - radius, bottom - radius, radius, 0, M_PI / 2);
    cairo_arc(cairo, r.x + radius, bottom - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cairo, r.x + radius, r.y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cairo);
}

// Changes the source and line width without restoring them, so the caller does the saving.
void drawMetalBackground(cairo_t* cairo, const ThemeRect& r)
{
    // Brushed metal: darker at both sides, light in the middle, with faint
    // horizontal streaks.
    cairo_pattern_t* shade = cairo_pattern_create_linear(r.x, 0, r.x + r.width, 0);
    cairo_pattern_add_color_stop_rgb(shade, 0, 0.62, 0.62, 0.64);
    cairo_pattern_add_color_stop_rgb(shade, 0.5, 0.86, 0.86, 0.87);
    cairo_pattern_add_color_stop_rgb(shade, 1, 0.62, 0.62, 0.64);
    cairo_rectangle(cairo, r.x, r.y, r.width, r.height);
    cairo_set_source(cairo, shade);
    cairo_fill(cairo);
    // cairo_set_source holds its own reference, so this one can be dropped as soon as the gradient
    // is no longer needed here.
    cairo_pattern_destroy(shade);
    cairo_set_line_width(cairo, 1);
    // A line one unit wide centred on a half coordinate fills one whole pixel row instead of
    // blurring over two. From r.y = 10 the streaks lie at 10.5, 13.5 and so on.
    for (double y = std::floor(r.y) + 0.5; y < r.y + r.height; y += 3) {
        cairo_move_to(cairo, r.x, y);
        cairo_line_to(cairo, r.x + r.width, y);
    }
    cairo_set_source_rgba(cairo, 1, 1, 1, 0.08);
    cairo_stroke(cairo);
}

// Places the box in the leading square of the control, not in its middle, leaving the rest of a
// wide control free. For a 100 × 20 control at the origin and side 12, both offsets are floor((20
// - 12) / 2) = 4. The floor keeps offsets whole, so edges stay sharp when the control itself sits
// on whole pixels.
ThemeRect checkBoxRect(const ThemeRect& r, double side)
{
    side = std::min({side, r.height, r.width});
    return ThemeRect{r.x + std::floor((std::min(r.height, r.width) - side) / 2), r.y + std::floor((r.height - side) / 2), side, side};
}

} // namespace ThemeSupport

namespace {

using ThemeSupport::roundedRect;

struct Shade {
    double red, green, blue;
};

// Marks, progress, default borders and focus rings share this colour, and getBrushColor returns it
// too; changing it changes them together.
constexpr Shade kHighlight{0.21, 0.47, 0.84};
constexpr Shade kBorder{0.55, 0.56, 0.58};
constexpr Shade kFace{0.93, 0.93, 0.92};
constexpr Shade kPressedFace{0.78, 0.79, 0.80};
constexpr Shade kTrough{0.80, 0.81, 0.82};

void setShade(cairo_t* cairo, Shade shade, double alpha = 1) { cairo_set_source_rgba(cairo, shade.red, shade.green, shade.blue, alpha); }

// An inactive control is drawn faded.
double alphaOf(bool active) { return active ? 1.0 : 0.45; }

// The outline is inset by half a pixel so that its one-pixel border stays within r: from x = 10
// and width 20 it runs from 10.5 to 29.5, and the stroke covers 10 to 30.
void fillAndStroke(cairo_t* cairo, const ThemeRect& r, double radius, Shade face, Shade border, double alpha)
{
    roundedRect(cairo, ThemeRect{r.x + 0.5, r.y + 0.5, r.width - 1, r.height - 1}, radius);
    setShade(cairo, face, alpha);
    // The path has to survive the fill, because the stroke below uses it again.
    cairo_fill_preserve(cairo);
    setShade(cairo, border, alpha);
    cairo_set_line_width(cairo, 1);
    cairo_stroke(cairo);
}

// Fills with whatever source the caller has set. The triangle is twice size wide and size high, so
// size 3 gives 6 × 3.
void arrowDown(cairo_t* cairo, double cx, double cy, double size)
{
    cairo_move_to(cairo, cx - size, cy - size / 2);
    cairo_line_to(cairo, cx + size, cy - size / 2);
    cairo_line_to(cairo, cx, cy + size / 2);
    cairo_close_path(cairo);
    cairo_fill(cairo);
}

} // namespace

HeadlessThemePainter& HeadlessThemePainter::shared()
{
    // Built on the first call and initialised once even when several threads arrive together.
    static HeadlessThemePainter painter;
    return painter;
}

void HeadlessThemePainter::drawButton(cairo_t* cairo, const ThemeRect& r, const ThemeButton& button)
{
    cairo_save(cairo);
    const bool active = button.state != ThemeStateInactive;
    const double alpha = alphaOf(active);
    switch (button.kind) {
    case ThemeButtonSmallCheckBox: {
        const ThemeRect box = ThemeSupport::checkBoxRect(r, 12);
        // On and mixed both fill the box with the highlight, which the white mark below needs to
        // be visible.
        fillAndStroke(cairo, box, 2, button.value == ThemeValueOff ? Shade{1, 1, 1} : kHighlight, kBorder, alpha);
        cairo_set_source_rgba(cairo, 1, 1, 1, alpha);
        cairo_set_line_width(cairo, 2);
        if (button.value == ThemeValueOn) {
            // In a 12 × 12 box the tick runs through (3, 6), (5, 8.5) and (9, 3), measured from
            // the corner of the box.
            cairo_move_to(cairo, box.x + 3, box.y + box.height / 2);
            cairo_line_to(cairo, box.x + box.width / 2 - 1, box.y + box.height - 3.5);
            cairo_line_to(cairo, box.x + box.width - 3, box.y + 3);
            cairo_stroke(cairo);
        } else if (button.value == ThemeValueMixed) {
            cairo_rectangle(cairo, box.x + 3, box.y + box.height / 2 - 1, box.width - 6, 2);
            cairo_fill(cairo);
        }
        break;
    }
    case ThemeButtonSmallRadio:
    case ThemeButtonRadio:
    case ThemeButtonRound: {
        // Radio buttons stop at 12 however large the control is; the round button uses the whole
        // shorter side.
        const double side = button.kind == ThemeButtonRound ? std::min(r.width, r.height) : std::min(12.0, std::min(r.width, r.height));
        const ThemeRect box = ThemeSupport::checkBoxRect(r, side);
        const double cx = box.x + box.width / 2;
        const double cy = box.y + box.height / 2;
        // A round button shows no mark whatever its value is.
        const bool marked = button.kind != ThemeButtonRound && button.value != ThemeValueOff;
        cairo_arc(cairo, cx, cy, box.width / 2 - 0.5, 0, 2 * M_PI);
        // The mark outranks the press: a radio that is on keeps its highlight colour while
        // pressed, and only an unmarked one turns grey.
        setShade(cairo, marked ? kHighlight : button.state == ThemeStatePressed ? kPressedFace : Shade{1, 1, 1}, alpha);
        cairo_fill_preserve(cairo);
        setShade(cairo, kBorder, alpha);
        cairo_set_line_width(cairo, 1);
        cairo_stroke(cairo);
        if (marked) {
            cairo_set_source_rgba(cairo, 1, 1, 1, alpha);
            // The stroke above has emptied the path, so the dot starts fresh with no line leading
            // to it. Values other than on and off get a dash.
            if (button.value == ThemeValueOn)
                cairo_arc(cairo, cx, cy, box.width / 5, 0, 2 * M_PI);
            else
                cairo_rectangle(cairo, cx - box.width / 4, cy - 1, box.width / 2, 2);
            cairo_fill(cairo);
        }
        break;
    }
    default: {
        const double radius = button.kind == ThemeButtonSmallBevel ? 1 : button.kind == ThemeButtonRoundedBevel ? 3 : 4;
        // A button whose value is on looks held down even when it is not pressed.
        const bool down = button.state == ThemeStatePressed || button.value == ThemeValueOn;
        fillAndStroke(cairo, r, radius, down ? kPressedFace : kFace, button.adornment == ThemeAdornmentDefault ? kHighlight : kBorder, alpha);
        if (button.kind == ThemeButtonPopUp || button.kind == ThemeButtonArrow) {
            setShade(cairo, Shade{0.2, 0.2, 0.2}, alpha);
            // The arrow is centred in a square at the right end: for an 80 × 20 button at the
            // origin it sits at (70, 10).
            arrowDown(cairo, r.x + r.width - std::min(r.height, r.width) / 2, r.y + r.height / 2, 3);
        }
        break;
    }
    }
    // The ring comes last, over the control, and goes round the whole rectangle even when only a
    // small box was drawn. Its line is centred 1.5 outside and is 2 wide, so it reaches 2.5 beyond
    // r and is cut off if the clip ends at the bounds.
    if (button.adornment == ThemeAdornmentFocus) {
        roundedRect(cairo, ThemeRect{r.x - 1.5, r.y - 1.5, r.width + 3, r.height + 3}, 4);
        setShade(cairo, kHighlight, 0.6);
        cairo_set_line_width(cairo, 2);
        cairo_stroke(cairo);
    }
    cairo_restore(cairo);
}

void HeadlessThemePainter::drawTrack(cairo_t* cairo, const ThemeTrack& track)
{
    cairo_save(cairo);
    const ThemeRect& b = track.bounds;
    const bool horizontal = (track.attributes & ThemeTrackHorizontal) != 0;
    const double alpha = alphaOf(track.enableState == ThemeTrackActive);
    const ThemeRect thumb = ThemeTrackThumbRect(track);
    const bool thumbPressed = (track.pressState & ThemeTrackPressedThumb) != 0;
    switch (track.kind) {
    case ThemeTrackProgressBar:
        fillAndStroke(cairo, b, 3, kTrough, kBorder, alpha);
        // Nothing is drawn for a fill thinner than one pixel, so a bar at its minimum shows only
        // the trough.
        if (thumb.width >= 1 && thumb.height >= 1) {
            roundedRect(cairo, thumb, 3);
            setShade(cairo, kHighlight, alpha);
            cairo_fill(cairo);
        }
        break;
    case ThemeTrackScrollBar:
        cairo_rectangle(cairo, b.x, b.y, b.width, b.height);
        setShade(cairo, Shade{0.95, 0.95, 0.95}, alpha);
        cairo_fill(cairo);
        // The trough is drawn either way; the thumb needs its attribute bit.
        if (track.attributes & ThemeTrackShowThumb) {
            // The visible thumb is 3 smaller on each side than its computed rectangle: 9 across in
            // a bar 15 thick.
            roundedRect(cairo, ThemeRect{thumb.x + 3, thumb.y + 3, thumb.width - 6, thumb.height - 6}, 4);
            setShade(cairo, thumbPressed ? Shade{0.35, 0.35, 0.37} : Shade{0.55, 0.56, 0.58}, alpha);
            cairo_fill(cairo);
        }
        break;
    default: {
        // A thin groove along the middle, the part before the thumb highlighted.
        const double thick = 4;
        // The floor puts the groove on whole pixels: in a height of 21 it starts floor(17 / 2) = 8
        // below the top.
        const ThemeRect groove = horizontal ? ThemeRect{b.x + 2, b.y + std::floor((b.height - thick) / 2), b.width - 4, thick}
                                            : ThemeRect{b.x + std::floor((b.width - thick) / 2), b.y + 2, thick, b.height - 4};
        fillAndStroke(cairo, groove, 2, kTrough, kBorder, alpha);
        const ThemeRect done = horizontal ? ThemeRect{groove.x, groove.y, thumb.x + thumb.width / 2 - groove.x, groove.height}
                                          : ThemeRect{groove.x, thumb.y + thumb.height / 2, groove.width, groove.y + groove.height - thumb.y - thumb.height / 2};
        // The highlight ends at the middle of the thumb, hidden beneath it when the thumb is
        // shown. It can come out empty near an end, and is then skipped.
        if (done.width > 0 && done.height > 0) {
            roundedRect(cairo, done, 2);
            setShade(cairo, kHighlight, alpha);
            cairo_fill(cairo);
        }
        if (track.attributes & ThemeTrackShowThumb) {
            // Half a pixel less leaves room for the border stroke; the lower limit of 1 keeps the
            // radius positive for a tiny thumb.
            const double radius = std::min(thumb.width, thumb.height) / 2 - 0.5;
            cairo_arc(cairo, thumb.x + thumb.width / 2, thumb.y + thumb.height / 2, std::max(1.0, radius), 0, 2 * M_PI);
            setShade(cairo, thumbPressed ? kPressedFace : Shade{1, 1, 1}, alpha);
            cairo_fill_preserve(cairo);
            setShade(cairo, kBorder, alpha);
            cairo_set_line_width(cairo, 1);
            cairo_stroke(cairo);
        }
        break;
    }
    }
    cairo_restore(cairo);
}

void HeadlessThemePainter::drawFrame(cairo_t* cairo, const ThemeRect& r, int kind, int state, bool focused)
{
    cairo_save(cairo);
    cairo_rectangle(cairo, r.x + 0.5, r.y + 0.5, r.width - 1, r.height - 1);
    // A list box frame keeps full strength even when inactive; other kinds fade.
    setShade(cairo, focused ? kHighlight : kBorder, alphaOf(state != ThemeStateInactive || kind == ThemeFrameListBox));
    cairo_set_line_width(cairo, 1);
    cairo_stroke(cairo);
    cairo_restore(cairo);
}

// The kind is ignored. The 6% black fill does not depend on the state, so only the border fades,
// and nested boxes grow darker because each tints what lies below it.
void HeadlessThemePainter::drawGroupBox(cairo_t* cairo, const ThemeRect& r, int, int state)
{
    cairo_save(cairo);
    roundedRect(cairo, ThemeRect{r.x + 0.5, r.y + 0.5, r.width - 1, r.height - 1}, 4);
    setShade(cairo, Shade{0, 0, 0}, 0.06);
    cairo_fill_preserve(cairo);
    setShade(cairo, kBorder, alphaOf(state != ThemeStateInactive));
    cairo_set_line_width(cairo, 1);
    cairo_stroke(cairo);
    cairo_restore(cairo);
}

void HeadlessThemePainter::drawSeparator(cairo_t* cairo, const ThemeRect& r, int state)
{
    cairo_save(cairo);
    setShade(cairo, kBorder, alphaOf(state != ThemeStateInactive));
    // The direction comes from the shape alone, a square counting as horizontal. In a height of 10
    // the line is drawn floor(9 / 2) = 4 below the top.
    if (r.width >= r.height)
        cairo_rectangle(cairo, r.x, r.y + std::floor((r.height - 1) / 2), r.width, 1);
    else
        cairo_rectangle(cairo, r.x + std::floor((r.width - 1) / 2), r.y, 1, r.height);
    cairo_fill(cairo);
    cairo_restore(cairo);
}

void HeadlessThemePainter::drawTabPane(cairo_t* cairo, const ThemeRect& r, int state)
{
    cairo_save(cairo);
    cairo_rectangle(cairo, r.x + 0.5, r.y + 0.5, r.width - 1, r.height - 1);
    // The face is opaque whatever the state and covers what was there; only the border fades.
    setShade(cairo, Shade{0.97, 0.97, 0.97});
    cairo_fill_preserve(cairo);
    setShade(cairo, kBorder, alphaOf(state != ThemeStateInactive));
    cairo_set_line_width(cairo, 1);
    cairo_stroke(cairo);
    cairo_restore(cairo);
}

void HeadlessThemePainter::drawTab(cairo_t* cairo, const ThemeRect& r, const ThemeTab& tab)
{
    cairo_save(cairo);
    const bool front = tab.style == ThemeTabFront;
    // Any style other than front gets the plain face, and the alpha of 1 means that no tab is
    // faded.
    fillAndStroke(cairo, r, 3, front ? Shade{1, 1, 1} : kFace, kBorder, 1);
    if (front) {
        setShade(cairo, kHighlight);
        // The strip starts one pixel in, so that it leaves the border visible.
        cairo_rectangle(cairo, r.x + 1, r.y + 1, r.width - 2, 2);
        cairo_fill(cairo);
    }
    if (tab.adornment == ThemeAdornmentFocus) {
        roundedRect(cairo, ThemeRect{r.x - 1.5, r.y - 1.5, r.width + 3, r.height + 3}, 4);
        setShade(cairo, kHighlight, 0.6);
        cairo_set_line_width(cairo, 2);
        cairo_stroke(cairo);
    }
    cairo_restore(cairo);
}

void HeadlessThemePainter::drawFocusRect(cairo_t* cairo, const ThemeRect& r, bool focused)
{
    // Returning before cairo_save keeps the save and restore calls balanced.
    if (!focused)
        return;
    cairo_save(cairo);
    roundedRect(cairo, ThemeRect{r.x - 1.5, r.y - 1.5, r.width + 3, r.height + 3}, 3);
    setShade(cairo, kHighlight, 0.6);
    cairo_set_line_width(cairo, 2);
    cairo_stroke(cairo);
    cairo_restore(cairo);
}

// The state has no effect here, and any kind other than metal gets the flat grey that menus use as
// well.
void HeadlessThemePainter::drawBackground(cairo_t* cairo, const ThemeRect& r, int kind, int)
{
    cairo_save(cairo);
    if (kind == ThemeBackgroundMetal) {
        ThemeSupport::drawMetalBackground(cairo, r);
    } else {
        cairo_rectangle(cairo, r.x, r.y, r.width, r.height);
        cairo_set_source_rgb(cairo, 0.95, 0.95, 0.95);
        cairo_fill(cairo);
    }
    cairo_restore(cairo);
}

void HeadlessThemePainter::drawMenuBackground(cairo_t* cairo, const ThemeRect& r, int)
{
    cairo_save(cairo);
    cairo_rectangle(cairo, r.x, r.y, r.width, r.height);
    cairo_set_source_rgb(cairo, 0.95, 0.95, 0.95);
    cairo_fill(cairo);
    cairo_restore(cairo);
}

// Two outcomes only: the small system font, or one common font for every other number.
PlatformThemeFont HeadlessThemePainter::getThemeFont(int font) { return PlatformGetThemeFont(font == ThemeFontSmallSystem); }

// The brush number is ignored.
ThemeColor HeadlessThemePainter::getBrushColor(int) { return ThemeColor{float(kHighlight.red), float(kHighlight.green), float(kHighlight.blue)}; }

int HeadlessThemePainter::getScrollBarArrowStyle() { return 0; }

//==============================================================================
// Recording

void RecordingThemePainter::drawButton(cairo_t* cairo, const ThemeRect& rect, const ThemeButton& button)
{
    Call call{Kind::Button, rect, button, {}, {}};
    // The state is copied out of the button, so that a button can be checked through the same
    // field as a frame or separator.
    call.state = button.state;
    calls.push_back(call);
    // The class name in front is essential: a plain drawButton call would come back to this method
    // and never end.
    HeadlessThemePainter::drawButton(cairo, rect, button);
}

void RecordingThemePainter::drawTrack(cairo_t* cairo, const ThemeTrack& track)
{
    // The bounds are stored a second time as the rectangle of the call, so that code searching the
    // list by position needs no special case for tracks.
    calls.push_back(Call{Kind::Track, track.bounds, {}, track, {}});
    HeadlessThemePainter::drawTrack(cairo, track);
}

void RecordingThemePainter::drawFrame(cairo_t* cairo, const ThemeRect& rect, int kind, int state, bool focused)
{
    // The last three values are matched by position, so the order of the fields in Call must stay
    // in step with these lists.
    calls.push_back(Call{Kind::Frame, rect, {}, {}, {}, kind, state, focused});
    HeadlessThemePainter::drawFrame(cairo, rect, kind, state, focused);
}

void RecordingThemePainter::drawGroupBox(cairo_t* cairo, const ThemeRect& rect, int kind, int state)
{
    calls.push_back(Call{Kind::GroupBox, rect, {}, {}, {}, kind, state});
    HeadlessThemePainter::drawGroupBox(cairo, rect, kind, state);
}

void RecordingThemePainter::drawSeparator(cairo_t* cairo, const ThemeRect& rect, int state)
{
    // The 0 fills the place of the kind, which a separator does not have, so that the state lands
    // in its own field.
    calls.push_back(Call{Kind::Separator, rect, {}, {}, {}, 0, state});
    HeadlessThemePainter::drawSeparator(cairo, rect, state);
}

void RecordingThemePainter::drawTabPane(cairo_t* cairo, const ThemeRect& rect, int state)
{
    calls.push_back(Call{Kind::TabPane, rect, {}, {}, {}, 0, state});
    HeadlessThemePainter::drawTabPane(cairo, rect, state);
}

void RecordingThemePainter::drawTab(cairo_t* cairo, const ThemeRect& rect, const ThemeTab& tab)
{
    calls.push_back(Call{Kind::Tab, rect, {}, {}, tab});
    HeadlessThemePainter::drawTab(cairo, rect, tab);
}

void RecordingThemePainter::drawFocusRect(cairo_t* cairo, const ThemeRect& rect, bool focused)
{
    // Recorded even when focused is false and nothing gets drawn, so the list shows requests
    // rather than visible results.
    calls.push_back(Call{Kind::FocusRect, rect, {}, {}, {}, 0, 0, focused});
    HeadlessThemePainter::drawFocusRect(cairo, rect, focused);
}

void RecordingThemePainter::drawBackground(cairo_t* cairo, const ThemeRect& rect, int kind, int state)
{
    calls.push_back(Call{Kind::Background, rect, {}, {}, {}, kind, state});
    HeadlessThemePainter::drawBackground(cairo, rect, kind, state);
}

void RecordingThemePainter::drawMenuBackground(cairo_t* cairo, const ThemeRect& rect, int menuType)
{
    // The menu type is kept in the field that holds the kind for other calls.
    calls.push_back(Call{Kind::MenuBackground, rect, {}, {}, {}, menuType});
    HeadlessThemePainter::drawMenuBackground(cairo, rect, menuType);
}

} // namespace Platform
