// PlatformFontPanel: GTK's font chooser dialog kept open between picks, or the
// scripted panel.
#include "Platform/Text/PlatformFontPanel.h"

#include "Platform/Text/PlatformFonts.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace {

// What the static methods and the GTK callbacks share, one instance for the whole process. The
// scripted panel uses only the flag for its visibility; the desktop panel uses the dialog.
struct PanelState {
    PlatformFontPanel::Handler handler = nullptr;
    void* info = nullptr;
    // The last font set or picked. It is kept even while no dialog exists, so a font set before
    // the first showing is not lost.
    PlatformFontSelection selection;
    bool isScriptedVisible = false;
    // Null until the first desktop showing; after that the same widget is hidden and shown again.
    GtkWidget* dialog = nullptr;
};

PanelState& state()
{
    static PanelState shared;
    return shared;
}

// Asked afresh on each call, not remembered, and true only with both desktop fonts and an open
// display.
bool usesDesktopPanel() { return PlatformTextUsesDesktop() && gdk_display_get_default() != nullptr; }

// The selection is lent for the length of the call, and may be a local of the caller: a handler
// that wants it later must copy it. Without a handler the event is dropped.
void deliver(int kind, const PlatformFontSelection* selection)
{
    if (state().handler)
        state().handler(state().info, kind, selection);
}

PlatformFontSelection selectionOfDescription(const PangoFontDescription* description)
{
    PlatformFontSelection selection;
    if (const char* family = pango_font_description_get_family(description))
        selection.family = family;
    // Weights from bold upwards set the bold bit, so semibold counts as regular; oblique counts as
    // italic, as any style but normal does.
    selection.style = (pango_font_description_get_weight(description) >= PANGO_WEIGHT_BOLD ? PlatformFontBold : 0)
        | (pango_font_description_get_style(description) != PANGO_STYLE_NORMAL ? PlatformFontItalic : 0);
    // Pango counts in 1/PANGO_SCALE of a point, and the division drops fractions: 12.5 points
    // become 12.
    selection.size = pango_font_description_get_size(description) / PANGO_SCALE;
    return selection;
}

void applySelectionToDialog()
{
    PanelState& s = state();
    // Without a family there is nothing to choose, so the dialog keeps the font it shows.
    if (!s.dialog || s.selection.family.empty())
        return;
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, s.selection.family.c_str());
    pango_font_description_set_weight(description, (s.selection.style & PlatformFontBold) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(description, (s.selection.style & PlatformFontItalic) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    // A selection left at its default size of 0 is shown at 1 point.
    pango_font_description_set_size(description, std::max(1, s.selection.size) * PANGO_SCALE);
    gtk_font_chooser_set_font_desc(GTK_FONT_CHOOSER(s.dialog), description);
    pango_font_description_free(description);
}

// "Select" hands the font over and leaves the panel open, as a font panel
// does; closing it in any other way is the panel's closing.
void onResponse(GtkDialog* dialog, gint response, gpointer)
{
    if (response == GTK_RESPONSE_OK) {
        // The description belongs to this code and must be freed; that may come before the
        // delivery because the family has been copied into a string. Null means no font is chosen,
        // and no event is sent.
        if (PangoFontDescription* description = gtk_font_chooser_get_font_desc(GTK_FONT_CHOOSER(dialog))) {
            const PlatformFontSelection selection = selectionOfDescription(description);
            pango_font_description_free(description);
            // Stored before the handler runs, so getSelection called from inside it already
            // answers the new pick.
            state().selection = selection;
            deliver(PlatformFontPanel::Selected, &selection);
        }
        return;
    }
    gtk_widget_hide(GTK_WIDGET(dialog));
    deliver(PlatformFontPanel::Closed, nullptr);
}

gboolean onDelete(GtkWidget* widget, GdkEvent*, gpointer)
{
    gtk_widget_hide(widget);
    deliver(PlatformFontPanel::Closed, nullptr);
    return TRUE;  // kept for the next showing
}

} // namespace

void PlatformFontPanel::setHandler(Handler handler, void* info)
{
    state().handler = handler;
    state().info = info;
}

// Updates an existing dialog too, but does not itself call the handler.
void PlatformFontPanel::setSelection(const PlatformFontSelection& selection)
{
    state().selection = selection;
    applySelectionToDialog();
}

PlatformFontSelection PlatformFontPanel::getSelection() { return state().selection; }

bool PlatformFontPanel::isVisible()
{
    PanelState& s = state();
    // The user can close the dialog without hide being called, so the widget itself is asked.
    if (usesDesktopPanel())
        return s.dialog && gtk_widget_get_visible(s.dialog);
    return s.isScriptedVisible;
}

void PlatformFontPanel::show()
{
    PanelState& s = state();
    if (!usesDesktopPanel()) {
        s.isScriptedVisible = true;
        return;
    }
    // Built once, with its signals connected once: connecting them at each showing would deliver
    // every pick several times.
    if (!s.dialog) {
        s.dialog = gtk_font_chooser_dialog_new("Fonts", nullptr);
        gtk_window_set_modal(GTK_WINDOW(s.dialog), FALSE);
        g_signal_connect(s.dialog, "response", G_CALLBACK(onResponse), nullptr);
        g_signal_connect(s.dialog, "delete-event", G_CALLBACK(onDelete), nullptr);
    }
    // Needed at each showing: a new dialog has not seen the selection yet, and a reused one may
    // still show a font the user browsed to without picking.
    applySelectionToDialog();
    gtk_widget_show(s.dialog);
}

// Hiding from the program sends no Closed event of its own; both kinds of panel are covered,
// whichever is in use.
void PlatformFontPanel::hide()
{
    PanelState& s = state();
    s.isScriptedVisible = false;
    if (s.dialog)
        gtk_widget_hide(s.dialog);
}

// Follows the order of a real pick, storing first and delivering second, and does not require the
// panel to be shown.
void PlatformFontPanel::deliverScriptedSelection(const PlatformFontSelection& selection)
{
    if (usesDesktopPanel())
        return;
    state().selection = selection;
    deliver(Selected, &selection);
}

void PlatformFontPanel::deliverScriptedClose()
{
    if (usesDesktopPanel())
        return;
    // Cleared before the delivery, so a handler that asks isVisible hears false and may call show
    // again.
    state().isScriptedVisible = false;
    deliver(Closed, nullptr);
}
