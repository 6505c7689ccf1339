// The run-loop exception panel end to end on GTK: a timer's work raises
// during the loop, the real "Internal Error" dialog opens with its three
// buttons, a synthetic Return answers "Ignore", and the loop goes on to
// handle the next event. Needs a display (CI gives it a virtual one);
// without one the test is skipped, never passed.
#include "GtkWindowTestSupport.h"

#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Events/KTTimer.h"
#include "Platform/Events/PlatformGtkEventLoop.h"

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Shared by the test and its timeout callbacks: the test supplies the borrowed loop,
// pressReturnInInternalError fills in the rest, and the expectations read it once run() has
// returned.
struct InternalErrorPress {
    Platform::GtkEventLoop* loop;
    bool sent = false;
    std::string title;
    std::string text;
    std::string buttons;
};

// At namespace scope so that the exit handler, a lambda without captures, can count into it.
int gInternalErrorExits = 0;

// Waits until the alert is on screen, reads it and presses Return in it.
gboolean pressReturnInInternalError(gpointer data)
{
    auto* press = static_cast<InternalErrorPress*>(data);
    auto* dialog = static_cast<GtkWidget*>(press->loop->getRunningAlertWidget());
    // Polled by a repeating timeout: until the dialog exists and is mapped, keeping the source
    // means another try at the next tick.
    if (!dialog || !gtk_widget_get_mapped(dialog))
        return G_SOURCE_CONTINUE;
    gchar* title = nullptr;
    gchar* text = nullptr;
    // g_object_get hands back allocated copies, hence the g_free calls below once the strings are
    // stored.
    g_object_get(dialog, "text", &title, "secondary-text", &text, nullptr);
    press->title = title ? title : "";
    press->text = text ? text : "";
    g_free(title);
    g_free(text);
    // The button for response 100 serves only to find the container that holds all the buttons;
    // their labels are then joined in child order, as in "Quit,Save & Quit,Ignore".
    GtkWidget* box = gtk_widget_get_parent(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), 100));
    GList* children = gtk_container_get_children(GTK_CONTAINER(box));
    for (GList* item = children; item; item = item->next)
        if (GTK_IS_BUTTON(item->data))
            press->buttons += std::string(press->buttons.empty() ? "" : ",") + gtk_button_get_label(GTK_BUTTON(item->data));
    // Frees the list cells alone; the buttons still belong to the dialog.
    g_list_free(children);
    GdkWindow* window = gtk_widget_get_window(dialog);
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    // gdk_event_free drops the event's reference to its window, so the event needs one of its own.
    event->key.window = GDK_WINDOW(g_object_ref(window));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = GDK_KEY_Return;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    // GTK's key bindings work from the hardware keycode and group as well as the keyval, so both
    // come from the display's keymap.
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_window_get_display(window)), GDK_KEY_Return, &keys, &count) && count > 0) {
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

TEST(FamilyFailuresSmokeTest, AnExceptionDuringTheLoopShowsInternalErrorAndIgnoreGoesOn)
{
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display";
    KTScopedAutoreleasePool pool;
    KTDisableExit();
    gInternalErrorExits = 0;
    KTRegisterExitHandler([] { ++gInternalErrorExits; });
    // Restores the exit handling on every way out of the test, including an early return or an
    // exception.
    struct ExitRestorer {
        ~ExitRestorer()
        {
            KTRegisterExitHandler(nullptr);
            KTReenableExit();
        }
    } exitRestorer;
    KTRef<QVHarmovaApplication> application = KTRef<QVHarmovaApplication>::adopt(KTNewObject<QVHarmovaApplication>());
    auto* gtkLoop = static_cast<Platform::GtkEventLoop*>(display.loop->getPlatformLoop());
    InternalErrorPress press{gtkLoop, false, {}, {}, {}};
    // Keeps a dialog that Return did not close from hanging the test: after ten seconds it is
    // answered with response 102.
    const guint watchdog = g_timeout_add(10000, [](gpointer data) -> gboolean {
        if (auto* dialog = static_cast<GtkWidget*>(static_cast<InternalErrorPress*>(data)->loop->getRunningAlertWidget()))
            gtk_dialog_response(GTK_DIALOG(dialog), 102);
        return G_SOURCE_REMOVE;
    }, &press);
    g_timeout_add(20, &pressReturnInInternalError, &press);
    static int handledAfter = 0;
    // The static's initializer runs only once per process, so a repeated run needs this reset.
    handledAfter = 0;
    KTRef<KTTimer> raising = KTRef<KTTimer>::retain(KTTimer::createWithFunction(
        [](void*) { KTException::raiseFormat(KTSTR("KTInternalInconsistencyException"), "%s", "broken list"); }, nullptr, 0.01, false));
    // Due at 0.4 s, well after the raise at 0.01 s. It fires only if the loop outlives the
    // exception, and its quit() is what lets run() return.
    KTRef<KTTimer> next = KTRef<KTTimer>::retain(KTTimer::createWithFunction(
        [](void* loop) {
            ++handledAfter;
            static_cast<KTEventLoop*>(loop)->quit();
        },
        display.loop.get(), 0.4, false));
    display.loop->run();
    g_source_remove(watchdog);
    EXPECT_TRUE(press.sent);
    EXPECT_EQ(press.title, "Internal Error");
    EXPECT_EQ(press.text, "Runloop exception KTInternalInconsistencyException, reason: broken list");
    EXPECT_EQ(press.buttons, "Quit,Save & Quit,Ignore");
    EXPECT_EQ(handledAfter, 1) << "the loop handled the next event";
    // Ignore must carry on without reaching the exit handler.
    EXPECT_EQ(gInternalErrorExits, 0);
}

} // namespace
