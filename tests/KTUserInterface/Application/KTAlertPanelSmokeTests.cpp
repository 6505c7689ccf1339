// The real alert end to end: a three-button GtkMessageDialog opens through the
// application's alert panel, a synthetic Return answers the default button
// and a synthetic Escape the cancel button, and the panel and alert levels
// are back at 0 afterwards. Needs a display (CI gives it a virtual one);
// without one the test is skipped, never passed.
#include "GtkWindowTestSupport.h"
#include "KTApplicationTestSupport.h"

#include "Platform/Events/PlatformGtkEventLoop.h"

#include <gtk/gtk.h>

#include <gtest/gtest.h>

namespace {

struct KeyPress {
    Platform::GtkEventLoop* loop;
    guint keyval;
    bool sent = false;
    std::string shownButtons;
};

// Waits until the alert is on screen, then presses the key in it.
gboolean pressKeyInAlert(gpointer data)
{
    auto* press = static_cast<KeyPress*>(data);
    auto* dialog = static_cast<GtkWidget*>(press->loop->getRunningAlertWidget());
    if (!dialog || !gtk_widget_get_mapped(dialog))
        return G_SOURCE_CONTINUE;
    // The buttons' box, in the order the user sees them.
    GtkWidget* box = gtk_widget_get_parent(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), 100));
    GList* buttons = gtk_container_get_children(GTK_CONTAINER(box));
    for (GList* item = buttons; item; item = item->next)
        if (GTK_IS_BUTTON(item->data))
            press->shownButtons += std::string(press->shownButtons.empty() ? "" : ",") + gtk_button_get_label(GTK_BUTTON(item->data));
    g_list_free(buttons);

    GdkWindow* window = gtk_widget_get_window(dialog);
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(window));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = press->keyval;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    // Key bindings match the hardware key, not only the symbol.
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_window_get_display(window)), press->keyval, &keys, &count) && count > 0) {
        event->key.hardware_keycode = guint16(keys[0].keycode);
        event->key.group = guint8(keys[0].group);
    }
    g_free(keys);
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_window_get_display(window))));
    gtk_main_do_event(event);
    gdk_event_free(event);
    press->sent = true;
    return G_SOURCE_REMOVE;
}

TEST(KTAlertPanelSmokeTest, ThreeButtonAlertAnswersReturnAndEscape)
{
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display";
    KTEventLoop* loop = display.loop.get();
    KTScopedAutoreleasePool pool;
    KTApplication* application = KTNewObject<KTApplication>();
    ASSERT_EQ(KTApplication::getApplication(), application);
    auto* gtkLoop = static_cast<Platform::GtkEventLoop*>(loop->getPlatformLoop());

    const struct {
        guint keyval;
        int answer;
    } cases[] = {{GDK_KEY_Return, 0}, {GDK_KEY_Escape, 1}};
    for (const auto& c : cases) {
        KeyPress press{gtkLoop, c.keyval, false, {}};
        // A safety net: an alert that ignores the key must not hang the run.
        const guint watchdog = g_timeout_add(10000, [](gpointer data) -> gboolean {
            if (auto* dialog = static_cast<GtkWidget*>(static_cast<KeyPress*>(data)->loop->getRunningAlertWidget()))
                gtk_dialog_response(GTK_DIALOG(dialog), 102);
            return G_SOURCE_REMOVE;
        }, &press);
        g_timeout_add(20, &pressKeyInAlert, &press);
        const int answer = application->runAlertPanel(str("Quit"), str("At least one document has unsaved changes."), str("Show"),
            str("Cancel"), str("Discard"));
        g_source_remove(watchdog);
        EXPECT_TRUE(press.sent);
        EXPECT_EQ(answer, c.answer) << c.keyval;
        EXPECT_EQ(press.shownButtons, "Discard,Cancel,Show");
        EXPECT_EQ(application->getPanelLevel(), 0);
        EXPECT_EQ(application->getAlertLevel(), 0);
    }
    application->release();
}

} // namespace
