// A real GTK window end to end: a view filling a rectangle red reads back red
// from the X server, and a synthetic click and key reach the view with their
// location and flags. Needs a display (CI gives it a virtual one); without one
// the test is skipped, never passed.
#include "Views/KTViewTestSupport.h"
#include "GtkWindowTestSupport.h"

#include "KTUserInterface/Events/KTEventLoop.h"
#include "Platform/Events/PlatformGtkEventLoop.h"

#include <gtk/gtk.h>

#include <array>
#include <chrono>
#include <thread>

namespace {

GdkEvent* buttonEvent(GdkEventType type, GdkWindow* window, int x, int y, guint state)
{
    return createPointerEvent(type, window, x, y, state);
}

TEST(KTWindowSmokeTest, AViewDrawsIntoTheWindowAndReceivesAClickAndAKey)
{
    ScopedPool pool;
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display to open a window on";
    KTEventLoop* loop = display.loop.get();
    {
        RecordingApplicationScope application;
        auto* gtkLoop = static_cast<Platform::GtkEventLoop*>(loop->getPlatformLoop());
        KTRef<KTWindow> window = KTRef<KTWindow>::adopt(KTNewObject<KTWindow>());
        window->initWithStyleMask(KTClosableWindowMask);
        KTRef<TestRecordingView> view = KTRef<TestRecordingView>::adopt(KTNewObject<TestRecordingView>());
        view->setFrame(KTMakeRect(10, 20, 40, 30));
        view->red = 1;
        window->addView(view.get());
        window->getRootView()->setFirstResponder(view.get());
        window->orderFront();
        GtkWidget* area = static_cast<GtkWidget*>(gtkLoop->getWindowDrawingArea(window->getPrivate()));
        ASSERT_NE(area, nullptr);
        GdkWindow* areaWindow = gtk_widget_get_window(area);
        ASSERT_TRUE(runUntil([&] { return gdk_window_is_viewable(areaWindow); }));
        runPendingEvents();
        window->displayContent();
        runPendingEvents();
        gdk_display_sync(gdk_window_get_display(areaWindow));

        GdkPixbuf* pixels = gdk_pixbuf_get_from_window(areaWindow, 0, 0, 60, 60);
        ASSERT_NE(pixels, nullptr);
        auto at = [&](int x, int y) {
            const guchar* p = gdk_pixbuf_read_pixels(pixels) + y * gdk_pixbuf_get_rowstride(pixels) + x * gdk_pixbuf_get_n_channels(pixels);
            return std::array<int, 3>{p[0], p[1], p[2]};
        };
        EXPECT_EQ(at(15, 25), (std::array<int, 3>{255, 0, 0}));
        EXPECT_EQ(at(49, 49), (std::array<int, 3>{255, 0, 0}));
        EXPECT_NE(at(5, 5), (std::array<int, 3>{255, 0, 0}));
        g_object_unref(pixels);

        view->log.clear();
        // The release waits in the queue for the tracking loop the press starts.
        GdkEvent* release = buttonEvent(GDK_BUTTON_RELEASE, areaWindow, 17, 27, GDK_SHIFT_MASK | GDK_BUTTON1_MASK);
        gdk_event_put(release);
        gdk_event_free(release);
        GdkEvent* press = buttonEvent(GDK_BUTTON_PRESS, areaWindow, 15, 25, GDK_SHIFT_MASK);
        gtk_main_do_event(press);
        gdk_event_free(press);
        ASSERT_GE(view->log.size(), 2u);
        EXPECT_EQ(view->log[0], "down 5,5 flags 4 clicks 1");
        EXPECT_EQ(view->log.back(), "up 7,7");

        GdkWindow* topWindow = gtk_widget_get_window(GTK_WIDGET(gtkLoop->getWindowWidget(window->getPrivate())));
        GdkEvent* key = gdk_event_new(GDK_KEY_PRESS);
        key->key.window = GDK_WINDOW(g_object_ref(topWindow));
        key->key.send_event = TRUE;
        key->key.time = GDK_CURRENT_TIME;
        key->key.keyval = GDK_KEY_a;
        key->key.state = GDK_CONTROL_MASK;
        key->key.string = g_strdup("a");
        key->key.length = 1;
        GdkKeymapKey* keys = nullptr;
        gint count = 0;
        if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_window_get_display(topWindow)), GDK_KEY_a, &keys, &count) && count > 0)
            key->key.hardware_keycode = guint16(keys[0].keycode);
        g_free(keys);
        gdk_event_set_device(key, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_window_get_display(topWindow))));
        gtk_main_do_event(key);
        gdk_event_free(key);
        EXPECT_EQ(view->log.back(), "key a flags 2");

        window->close();
    }
}

// The focus leaving the program's last window is judged once the GLib loop is
// idle; a loop destroyed before then must take that check with it, or the
// next test's loop calls into the freed one.
TEST(KTWindowSmokeTest, AGtkLoopDestroyedWhileTheFocusLeavesLeavesNoCheckBehind)
{
    DisplayTestLock displayLock;
    std::unique_ptr<Platform::GtkEventLoop> loop = Platform::GtkEventLoop::create();
    if (!loop)
        GTEST_SKIP() << "no display to open a window on";
    const Platform::WindowIdentifier window = loop->createWindow(Platform::WindowStyle());
    loop->showWindow(window);
    GtkWidget* top = gtk_widget_get_toplevel(static_cast<GtkWidget*>(loop->getWindowDrawingArea(window)));
    ASSERT_NE(gtk_widget_get_window(top), nullptr);
    for (const bool in : {true, false}) {
        GdkEvent* focus = gdk_event_new(GDK_FOCUS_CHANGE);
        focus->focus_change.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(top)));
        focus->focus_change.send_event = TRUE;
        focus->focus_change.in = in;
        gtk_widget_send_focus_change(top, focus);
        gdk_event_free(focus);
    }
    void* gone = loop.get();
    loop.reset();
    EXPECT_EQ(g_main_context_find_source_by_user_data(nullptr, gone), nullptr);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

} // namespace
