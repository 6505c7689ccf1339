// The colour picker over GtkColorChooserDialog, and the scripted one.
#include "Platform/Events/PlatformColorPicker.h"

#include <gtk/gtk.h>

#include <utility>

namespace Platform {

namespace {

// The dialog of the innermost running picker, or null when none is running.
GtkWidget* gRunningPicker = nullptr;

// Lives on the stack of runColorPicker and is reached from the signal handler by pointer, so the
// handler must be disconnected before that function returns.
struct LiveReport {
    const ColorPickerRequest* request = nullptr;
    PickerColor last;
    bool hasReported = false;
};

PickerColor colorOf(const GdkRGBA& rgba) { return PickerColor{rgba.red, rgba.green, rgba.blue, rgba.alpha}; }

void report(LiveReport& live, const PickerColor& color)
{
    if (live.hasReported && live.last == color)
        return;
    // Recorded before the callback runs, so a notification of the same colour arriving during the
    // callback is dropped.
    live.last = color;
    live.hasReported = true;
    if (!live.request->picked)
        return;
    try {
        live.request->picked(color);
    } catch (...) {
        // Nothing may unwind through GTK's frames.
    }
}

void colorDidChange(GObject* dialog, GParamSpec*, gpointer data)
{
    GdkRGBA rgba;
    gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(dialog), &rgba);
    report(*static_cast<LiveReport*>(data), colorOf(rgba));
}

} // namespace

void* GtkColorPicker::getRunningDialogWidget() { return gRunningPicker; }

bool GtkColorPicker::runColorPicker(const ColorPickerRequest& request, PickerColor& chosen)
{
    GtkWidget* dialog = gtk_color_chooser_dialog_new(request.prompt.c_str(), nullptr);
    if (!dialog)
        return false;
    GtkColorChooser* chooser = GTK_COLOR_CHOOSER(dialog);
    gtk_color_chooser_set_use_alpha(chooser, FALSE);
    const GdkRGBA start{request.start.red, request.start.green, request.start.blue, 1.0};
    gtk_color_chooser_set_rgba(chooser, &start);
    // Seeded as if the start colour had been reported: accepting the dialog unchanged returns true
    // without calling picked. The handler is connected after the colour is set, so that setting
    // isn't reported either.
    LiveReport live{&request, colorOf(start), true};
    const gulong handler = g_signal_connect(dialog, "notify::rgba", G_CALLBACK(&colorDidChange), &live);
    // A callback may open another picker while this one runs; restoring the saved value makes the
    // outer dialog current again.
    GtkWidget* previous = gRunningPicker;
    gRunningPicker = dialog;
    const int response = gtk_dialog_run(GTK_DIALOG(dialog));
    gRunningPicker = previous;
    g_signal_handler_disconnect(dialog, handler);
    bool accepted = false;
    // Another response leaves chosen untouched, though colours already reported while the dialog
    // ran are not taken back.
    if (response == GTK_RESPONSE_OK) {
        GdkRGBA rgba;
        gtk_color_chooser_get_rgba(chooser, &rgba);
        chosen = colorOf(rgba);
        // The dialog does not announce every way of choosing (a swatch
        // activated by a double click): the caller hears the final one too.
        report(live, chosen);
        accepted = true;
    }
    gtk_widget_destroy(dialog);
    return accepted;
}

//==============================================================================
// Scripted

HeadlessColorPicker& HeadlessColorPicker::shared()
{
    static HeadlessColorPicker picker;
    return picker;
}

void HeadlessColorPicker::queuePicks(std::vector<PickerColor> picks, bool chooses) { _scripts.push_back({std::move(picks), chooses}); }

void HeadlessColorPicker::reset()
{
    _scripts.clear();
    _duringPicker = nullptr;
    _records.clear();
}

bool HeadlessColorPicker::runColorPicker(const ColorPickerRequest& request, PickerColor& chosen)
{
    // The callback is left out of the record, so nothing it captured is kept alive. The request is
    // recorded even when no script is queued.
    _records.push_back(ColorPickerRequest{request.prompt, request.start, nullptr});
    // Taken out before it is called, so the step runs once and may install another for the next
    // picker. It runs before the queue is checked, so it can still queue the script for this run.
    std::function<void()> step = std::move(_duringPicker);
    _duringPicker = nullptr;
    if (step)
        step();
    if (_scripts.empty())
        return false;
    Script script = std::move(_scripts.front());
    // Removed before its picks are reported, so a picker opened from the callback takes the next
    // script.
    _scripts.pop_front();
    for (const PickerColor& pick : script.picks)
        if (request.picked)
            request.picked(pick);
    // Picks of red then blue are both reported in either case; only with chooses set does the call
    // return true, with blue as the chosen colour.
    if (!script.chooses || script.picks.empty())
        return false;
    chosen = script.picks.back();
    return true;
}

} // namespace Platform
