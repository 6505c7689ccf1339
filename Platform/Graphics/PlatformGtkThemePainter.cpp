// GtkThemePainter: the controls drawn by GTK 3's style rendering with the
// user's theme. GTK draws widgets from style contexts; here each call builds
// the chain of CSS nodes that GTK's own widget would have (a check button's
// "checkbutton > check", a scale's "scale > contents > trough > slider" and
// so on), so the theme's rules for those widgets apply without any widget.
#include "Platform/Graphics/PlatformThemePainter.h"

#include "Platform/Graphics/PlatformThemePainterSupport.h"

#include <algorithm>
#include <cmath>
#include <gtk/gtk.h>
#include <initializer_list>

namespace Platform {

namespace {

// Neither member owns anything. The array behind the class list lives only until the end of the
// expression that wrote it, so nodes are written directly in the call to styleFor and not stored.
struct Node {
    const char* name;
    std::initializer_list<const char*> classes;
};

// The style context of the last node of the chain, each node a child of the
// one before, all in the given state. The caller unrefs the answer, which
// keeps its parents alive.
GtkStyleContext* styleFor(std::initializer_list<Node> nodes, GtkStateFlags state)
{
    GtkStyleContext* parent = nullptr;
    for (const Node& node : nodes) {
        // Every context needs the full path from the root to its own node. The parent's path
        // belongs to the parent, so it is copied before a node is appended.
        GtkWidgetPath* path = parent ? gtk_widget_path_copy(gtk_style_context_get_path(parent)) : gtk_widget_path_new();
        // There is no widget behind the node, hence no type. The theme's selectors find it by the
        // object name and classes set next, where -1 means the node just appended.
        gtk_widget_path_append_type(path, G_TYPE_NONE);
        gtk_widget_path_iter_set_object_name(path, -1, node.name);
        for (const char* styleClass : node.classes)
            gtk_widget_path_iter_add_class(path, -1, styleClass);
        // The state goes on the path's node and on the context below, for each node of the chain.
        // A theme rule that tests a parent, such as an insensitive scale around its trough,
        // therefore matches too.
        gtk_widget_path_iter_set_state(path, -1, state);
        GtkStyleContext* context = gtk_style_context_new();
        gtk_style_context_set_path(context, path);
        gtk_style_context_set_parent(context, parent);
        gtk_style_context_set_state(context, state);
        gtk_widget_path_unref(path);
        // The new context holds its own reference to its parent, so the one from the previous
        // round is dropped. At the end only the last context is left to the caller, and for an
        // empty list the answer is null.
        if (parent)
            g_object_unref(parent);
        parent = context;
    }
    return parent;
}

// The rectangle less the node's margin, as GTK's widgets place their boxes.
ThemeRect withoutMargin(GtkStyleContext* context, const ThemeRect& r)
{
    GtkBorder margin{};
    gtk_style_context_get_margin(context, gtk_style_context_get_state(context), &margin);
    ThemeRect inner{r.x + margin.left, r.y + margin.top, r.width - margin.left - margin.right, r.height - margin.top - margin.bottom};
    // A margin that would leave less than one pixel is ignored as a whole: a slider 10 wide with
    // margins of 5 on both sides is drawn at its full 10 and does not vanish.
    if (inner.width < 1 || inner.height < 1)
        return r;
    return inner;
}

// The background goes first, since the frame's border has to lie on top of it.
void renderBox(GtkStyleContext* context, cairo_t* cairo, const ThemeRect& r)
{
    gtk_render_background(context, cairo, r.x, r.y, r.width, r.height);
    gtk_render_frame(context, cairo, r.x, r.y, r.width, r.height);
}

// State and value are separate groups of which each gives at most one flag, and focus adds its
// own. A pressed, switched-on, focused button gets ACTIVE, CHECKED and FOCUSED together, while an
// inactive one is never ACTIVE.
GtkStateFlags buttonState(const ThemeButton& button)
{
    int flags = GTK_STATE_FLAG_NORMAL;
    if (button.state == ThemeStateInactive)
        flags |= GTK_STATE_FLAG_INSENSITIVE;
    else if (button.state == ThemeStatePressed)
        flags |= GTK_STATE_FLAG_ACTIVE;
    if (button.value == ThemeValueOn)
        flags |= GTK_STATE_FLAG_CHECKED;
    else if (button.value == ThemeValueMixed)
        flags |= GTK_STATE_FLAG_INCONSISTENT;
    if (button.adornment == ThemeAdornmentFocus)
        flags |= GTK_STATE_FLAG_FOCUSED;
    return GtkStateFlags(flags);
}

// Disabled and inactive differ here: the first uses the theme's insensitive look, the second the
// look of a window in the background. Pressing is left out, as it concerns the thumb alone and is
// added in drawTrack.
GtkStateFlags trackState(const ThemeTrack& track)
{
    switch (track.enableState) {
    case ThemeTrackDisabled:
        return GTK_STATE_FLAG_INSENSITIVE;
    case ThemeTrackInactive:
        return GTK_STATE_FLAG_BACKDROP;
    default:
        return GTK_STATE_FLAG_NORMAL;
    }
}

// A filled triangle in the node's text colour, twice as wide as it is high. With size 3 around
// (50, 10) it runs from 47 to 53 at y 8.5, with its tip at y 11.5. The source colour stays
// changed, so the caller saves and restores around it.
void drawArrowDown(GtkStyleContext* context, cairo_t* cairo, double cx, double cy, double size)
{
    GdkRGBA color{};
    gtk_style_context_get_color(context, gtk_style_context_get_state(context), &color);
    gdk_cairo_set_source_rgba(cairo, &color);
    cairo_move_to(cairo, cx - size, cy - size / 2);
    cairo_line_to(cairo, cx + size, cy - size / 2);
    cairo_line_to(cairo, cx, cy + size / 2);
    cairo_close_path(cairo);
    cairo_fill(cairo);
}

} // namespace

GtkThemePainter& GtkThemePainter::shared()
{
    static GtkThemePainter painter;
    return painter;
}

void GtkThemePainter::drawButton(cairo_t* cairo, const ThemeRect& r, const ThemeButton& button)
{
    cairo_save(cairo);
    const GtkStateFlags state = buttonState(button);
    // Each branch below sets this, because the focus ring and the final unref after the switch
    // both use it.
    GtkStyleContext* context = nullptr;
    switch (button.kind) {
    case ThemeButtonSmallCheckBox:
    case ThemeButtonSmallRadio:
    case ThemeButtonRadio: {
        // The two radio kinds share the other branch and differ from the check box in their nodes
        // and in the mark drawn.
        const bool check = button.kind == ThemeButtonSmallCheckBox;
        context = check ? styleFor({{"checkbutton", {}}, {"check", {}}}, state) : styleFor({{"radiobutton", {}}, {"radio", {}}}, state);
        const ThemeRect box = ThemeSupport::checkBoxRect(r, 14);
        // The box comes first and the mark over it in the same rectangle. Whether a tick, a dash
        // or nothing appears follows from the CHECKED and INCONSISTENT flags already in the
        // context.
        renderBox(context, cairo, box);
        if (check)
            gtk_render_check(context, cairo, box.x, box.y, box.width, box.height);
        else
            gtk_render_option(context, cairo, box.x, box.y, box.width, box.height);
        break;
    }
    default: {
        switch (button.kind) {
        case ThemeButtonRound:
            context = styleFor({{"button", {"circular"}}}, state);
            break;
        case ThemeButtonPopUp:
            // The theme styles a combo box's button through its parents, so the whole chain is
            // needed and not just a button node.
            context = styleFor({{"combobox", {}}, {"box", {"linked"}}, {"button", {"combo"}}}, state);
            break;
        default:
            // The default look applies to the kinds that reach this branch. Round and pop-up
            // buttons ignore that adornment.
            context = button.adornment == ThemeAdornmentDefault ? styleFor({{"button", {"default", "suggested-action"}}}, state)
                                                                : styleFor({{"button", {}}}, state);
            break;
        }
        renderBox(context, cairo, r);
        // The arrow is centred in a square at the right end. A pop-up of 100 × 20 at the origin
        // gets it around (90, 10). An arrow button narrower than it is high, say 16 × 20, gets it
        // at x 8, its own middle.
        if (button.kind == ThemeButtonPopUp || button.kind == ThemeButtonArrow)
            drawArrowDown(context, cairo, r.x + r.width - std::min(r.height, r.width) / 2, r.y + r.height / 2, 3);
        break;
    }
    }
    // The ring goes around the whole rectangle, for check boxes and radio buttons too, where the
    // box takes up only a part of it.
    if (button.adornment == ThemeAdornmentFocus)
        gtk_render_focus(context, cairo, r.x, r.y, r.width, r.height);
    g_object_unref(context);
    cairo_restore(cairo);
}

void GtkThemePainter::drawTrack(cairo_t* cairo, const ThemeTrack& track)
{
    cairo_save(cairo);
    const bool horizontal = (track.attributes & ThemeTrackHorizontal) != 0;
    const char* orientation = horizontal ? "horizontal" : "vertical";
    const GtkStateFlags state = trackState(track);
    // Only the slider chains use this state, so pressing the thumb leaves the separately drawn
    // trough unchanged. NORMAL is 0 and adds nothing to the track's state.
    const GtkStateFlags thumbState =
        GtkStateFlags(state | ((track.pressState & ThemeTrackPressedThumb) ? GTK_STATE_FLAG_ACTIVE : GTK_STATE_FLAG_NORMAL));
    const ThemeRect& b = track.bounds;
    // For a progress bar this rectangle is the filled part, for the other kinds the piece that the
    // user drags.
    const ThemeRect thumb = ThemeTrackThumbRect(track);
    switch (track.kind) {
    case ThemeTrackProgressBar: {
        GtkStyleContext* trough = styleFor({{"progressbar", {orientation}}, {"trough", {}}}, state);
        renderBox(trough, cairo, b);
        g_object_unref(trough);
        // Near zero progress the filled part is narrower than a pixel, and only the empty trough
        // is shown.
        if (thumb.width >= 1 && thumb.height >= 1) {
            GtkStyleContext* progress = styleFor({{"progressbar", {orientation}}, {"trough", {}}, {"progress", {"left"}}}, state);
            renderBox(progress, cairo, thumb);
            g_object_unref(progress);
        }
        break;
    }
    case ThemeTrackScrollBar: {
        GtkStyleContext* trough = styleFor({{"scrollbar", {orientation}}, {"contents", {}}, {"trough", {}}}, state);
        renderBox(trough, cairo, b);
        g_object_unref(trough);
        if (track.attributes & ThemeTrackShowThumb) {
            GtkStyleContext* slider = styleFor({{"scrollbar", {orientation}}, {"contents", {}}, {"trough", {}}, {"slider", {}}}, thumbState);
            // A scroll bar's slider gives up the theme's margin and so sits inside its trough. The
            // scale's slider further down is drawn at the thumb's full size.
            const ThemeRect r = withoutMargin(slider, thumb);
            renderBox(slider, cairo, r);
            gtk_render_slider(slider, cairo, r.x, r.y, r.width, r.height, horizontal ? GTK_ORIENTATION_HORIZONTAL : GTK_ORIENTATION_VERTICAL);
            g_object_unref(slider);
        }
        break;
    }
    default: {
        // The trough is a thin groove along the middle, as a scale draws it.
        GtkStyleContext* trough = styleFor({{"scale", {orientation}}, {"contents", {}}, {"trough", {}}}, state);
        const double thick = 4;
        // The groove is 4 thick and stops 2 short of each end. Bounds of 100 × 20 at the origin
        // give x 2, y 8, width 96, height 4. For a height of 21, floor turns 8.5 into 8, which
        // keeps the edges on whole pixels.
        const ThemeRect groove = horizontal ? ThemeRect{b.x + 2, b.y + std::floor((b.height - thick) / 2), b.width - 4, thick}
                                            : ThemeRect{b.x + std::floor((b.width - thick) / 2), b.y + 2, thick, b.height - 4};
        renderBox(trough, cairo, groove);
        g_object_unref(trough);
        if (track.attributes & ThemeTrackShowThumb) {
            GtkStyleContext* slider = styleFor({{"scale", {orientation}}, {"contents", {}}, {"trough", {}}, {"slider", {}}}, thumbState);
            // Drawn after the trough so that it covers the groove, with both calls using the same
            // rectangle.
            renderBox(slider, cairo, thumb);
            gtk_render_slider(slider, cairo, thumb.x, thumb.y, thumb.width, thumb.height,
                horizontal ? GTK_ORIENTATION_HORIZONTAL : GTK_ORIENTATION_VERTICAL);
            g_object_unref(slider);
        }
        break;
    }
    }
    cairo_restore(cairo);
}

void GtkThemePainter::drawFrame(cairo_t* cairo, const ThemeRect& r, int kind, int state, bool focused)
{
    cairo_save(cairo);
    // Inactive means the look of a background window here, not the insensitive one that
    // buttonState picks.
    int flags = state == ThemeStateInactive ? GTK_STATE_FLAG_BACKDROP : GTK_STATE_FLAG_NORMAL;
    if (focused)
        flags |= GTK_STATE_FLAG_FOCUSED;
    GtkStyleContext* context =
        kind == ThemeFrameTextField ? styleFor({{"entry", {}}}, GtkStateFlags(flags)) : styleFor({{"frame", {}}, {"border", {}}}, GtkStateFlags(flags));
    // Only the border is drawn, so whatever already fills the inside stays visible.
    gtk_render_frame(context, cairo, r.x, r.y, r.width, r.height);
    g_object_unref(context);
    cairo_restore(cairo);
}

// The unnamed parameter, the kind, has no influence: each group box gets the same nodes as a frame
// that is not a text field.
void GtkThemePainter::drawGroupBox(cairo_t* cairo, const ThemeRect& r, int, int state)
{
    cairo_save(cairo);
    GtkStyleContext* context =
        styleFor({{"frame", {}}, {"border", {}}}, state == ThemeStateInactive ? GTK_STATE_FLAG_BACKDROP : GTK_STATE_FLAG_NORMAL);
    gtk_render_frame(context, cairo, r.x, r.y, r.width, r.height);
    g_object_unref(context);
    cairo_restore(cairo);
}

void GtkThemePainter::drawSeparator(cairo_t* cairo, const ThemeRect& r, int state)
{
    cairo_save(cairo);
    // The longer side decides the direction, and a square counts as horizontal.
    const bool horizontal = r.width >= r.height;
    GtkStyleContext* context = styleFor({{"separator", {horizontal ? "horizontal" : "vertical"}}},
        state == ThemeStateInactive ? GTK_STATE_FLAG_BACKDROP : GTK_STATE_FLAG_NORMAL);
    // The line is one pixel thick and centred across the shorter side. In a height of 6, floor
    // turns 2.5 into 2, so the line fills a whole row and is not smeared over two.
    const ThemeRect line = horizontal ? ThemeRect{r.x, r.y + std::floor((r.height - 1) / 2), r.width, 1}
                                      : ThemeRect{r.x + std::floor((r.width - 1) / 2), r.y, 1, r.height};
    renderBox(context, cairo, line);
    g_object_unref(context);
    cairo_restore(cairo);
}

void GtkThemePainter::drawTabPane(cairo_t* cairo, const ThemeRect& r, int state)
{
    cairo_save(cairo);
    // The pane takes its filling from the stack node and its border from the notebook around it,
    // so two contexts are needed. Just the filling follows the state; the border is always drawn
    // as normal. The filling goes first so that it does not cover the border.
    GtkStyleContext* context =
        styleFor({{"notebook", {"frame"}}, {"stack", {}}}, state == ThemeStateInactive ? GTK_STATE_FLAG_BACKDROP : GTK_STATE_FLAG_NORMAL);
    gtk_render_background(context, cairo, r.x, r.y, r.width, r.height);
    g_object_unref(context);
    GtkStyleContext* frame = styleFor({{"notebook", {"frame"}}}, GTK_STATE_FLAG_NORMAL);
    gtk_render_frame(frame, cairo, r.x, r.y, r.width, r.height);
    g_object_unref(frame);
    cairo_restore(cairo);
}

void GtkThemePainter::drawTab(cairo_t* cairo, const ThemeRect& r, const ThemeTab& tab)
{
    cairo_save(cairo);
    // The theme marks the front tab with the checked state. Every other style is drawn as a plain
    // tab behind it.
    int flags = tab.style == ThemeTabFront ? GTK_STATE_FLAG_CHECKED : GTK_STATE_FLAG_NORMAL;
    if (tab.adornment == ThemeAdornmentFocus)
        flags |= GTK_STATE_FLAG_FOCUSED;
    // The header always carries the class for tabs along the top edge, so the theme shapes the tab
    // for that side.
    GtkStyleContext* context = styleFor({{"notebook", {"frame"}}, {"header", {"top"}}, {"tabs", {}}, {"tab", {}}}, GtkStateFlags(flags));
    renderBox(context, cairo, r);
    if (tab.adornment == ThemeAdornmentFocus)
        gtk_render_focus(context, cairo, r.x, r.y, r.width, r.height);
    g_object_unref(context);
    cairo_restore(cairo);
}

void GtkThemePainter::drawFocusRect(cairo_t* cairo, const ThemeRect& r, bool focused)
{
    if (!focused)
        return;
    cairo_save(cairo);
    GtkStyleContext* context = styleFor({{"button", {}}}, GTK_STATE_FLAG_FOCUSED);
    // The ring lies 2 outside the rectangle on every side: 50 × 20 at (10, 10) becomes 54 × 24 at
    // (8, 8). It reaches beyond the control, so the clip has to leave room for it.
    gtk_render_focus(context, cairo, r.x - 2, r.y - 2, r.width + 4, r.height + 4);
    g_object_unref(context);
    cairo_restore(cairo);
}

void GtkThemePainter::drawBackground(cairo_t* cairo, const ThemeRect& r, int kind, int state)
{
    cairo_save(cairo);
    // The metal look ignores the state. The other kinds share the theme's window background, which
    // does follow it.
    if (kind == ThemeBackgroundMetal) {
        // GTK themes have no metal windows; the look is our own, as the headless one.
        ThemeSupport::drawMetalBackground(cairo, r);
    } else {
        GtkStyleContext* context =
            styleFor({{"window", {"background"}}}, state == ThemeStateInactive ? GTK_STATE_FLAG_BACKDROP : GTK_STATE_FLAG_NORMAL);
        gtk_render_background(context, cairo, r.x, r.y, r.width, r.height);
        g_object_unref(context);
    }
    cairo_restore(cairo);
}

void GtkThemePainter::drawMenuBackground(cairo_t* cairo, const ThemeRect& r, int)
{
    cairo_save(cairo);
    // The menu node sits in a popup window node, as themes may style menus through that parent.
    // The unnamed parameter is not used, and the state is always normal.
    GtkStyleContext* context = styleFor({{"window", {"background", "popup"}}, {"menu", {}}}, GTK_STATE_FLAG_NORMAL);
    gtk_render_background(context, cairo, r.x, r.y, r.width, r.height);
    g_object_unref(context);
    cairo_restore(cairo);
}

PlatformThemeFont GtkThemePainter::getThemeFont(int font)
{
    // Starts from a complete answer, so that a missing setting or an unreadable font name still
    // gives a usable font.
    PlatformThemeFont answer = HeadlessThemePainter::shared().getThemeFont(font);
    gchar* name = nullptr;
    // g_object_get hands over a newly allocated string, freed once Pango has parsed it. Without
    // default settings the name stays null.
    if (GtkSettings* settings = gtk_settings_get_default())
        g_object_get(settings, "gtk-font-name", &name, nullptr);
    if (!name)
        return answer;
    PangoFontDescription* description = pango_font_description_from_string(name);
    g_free(name);
    const char* family = pango_font_description_get_family(description);
    // Pango counts sizes in units of 1/1024, so "Sans 11" is stored as 11264 and gives 11. The
    // division drops fractions: 10.5 gives 10. A name without a size gives 0, and the headless
    // font is kept.
    const int size = pango_font_description_get_size(description) / PANGO_SCALE;
    if (family && *family && size > 0) {
        answer.family = family;
        // The small font is 2 below the user's size but not under 6, so 11 gives 9 and 7 gives 6.
        answer.size = font == ThemeFontSmallSystem ? std::max(6, size - 2) : size;
        // Weights heavier than bold count as bold too, and oblique counts as italic.
        answer.style = (pango_font_description_get_weight(description) >= PANGO_WEIGHT_BOLD ? PlatformFontBold : 0)
            | (pango_font_description_get_style(description) != PANGO_STYLE_NORMAL ? PlatformFontItalic : 0);
    }
    pango_font_description_free(description);
    return answer;
}

ThemeColor GtkThemePainter::getBrushColor(int brush)
{
    GtkStyleContext* context = styleFor({{"window", {"background"}}}, GTK_STATE_FLAG_NORMAL);
    GdkRGBA color{};
    // When the theme defines this colour, it is the answer for every brush. The brush number
    // matters only in the fallback. The colour was copied into the local variable, so the context
    // can be released before it is used.
    const bool found = gtk_style_context_lookup_color(context, "theme_selected_bg_color", &color);
    g_object_unref(context);
    if (!found)
        return HeadlessThemePainter::shared().getBrushColor(brush);
    return ThemeColor{float(color.red), float(color.green), float(color.blue)};
}

// GTK scroll bars have at most one stepper at each end.
int GtkThemePainter::getScrollBarArrowStyle() { return 0; }

} // namespace Platform
