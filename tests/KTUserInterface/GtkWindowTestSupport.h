// What the tests that draw into real GTK windows share: running the main loop
// until something has happened, and painting a window from its backing store.
#pragma once

#include "KTFoundation/Threads/KTMainLoop.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Windows/KTWindow.h"
#include "Platform/Events/PlatformGtkEventLoop.h"
#include "Platform/Graphics/PlatformWindowBacking.h"
#include "Support/KTDisplayTestLock.h"

#include <gtk/gtk.h>


#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <memory>
#include <thread>

// Runs the main loop until the condition holds; answers the condition. The
// limit is no timing of the test's own: it only turns a condition that never
// comes into a failure rather than a hang, however loaded the machine.
template <class Condition>
bool runUntil(Condition condition)
{
    // Answers what the condition was when it was last looked at: asked again,
    // a window manager may have taken the window on meanwhile.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool isMet = condition();
    while (!isMet && std::chrono::steady_clock::now() < end) {
        while (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        isMet = condition();
    }
    return isMet;
}

// Handles the events GTK holds until none is pending, or for at most three
// seconds where a source keeps itself ready: a test relies on a condition of
// its own afterwards (runUntil), never on the queue being empty.
inline void runPendingEvents()
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (gtk_events_pending() && std::chrono::steady_clock::now() < end) {
        gtk_main_iteration_do(FALSE);
        if (!gtk_events_pending())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// A drawing area's "draw" handler that shows the window's backing store.
inline gboolean paintFromBacking(GtkWidget* widget, cairo_t* cairo, gpointer)
{
    PlatformPaintWindowBacking(gtk_widget_get_window(widget), cairo);
    return TRUE;
}

// Tells the window's top-level widget that it has the keyboard focus, as
// the X server does when the user activates it.
inline void giveFocusTo(GdkWindow* window)
{
    GdkWindow* top = gdk_window_get_toplevel(window);
    GdkEvent* focus = gdk_event_new(GDK_FOCUS_CHANGE);
    focus->focus_change.window = GDK_WINDOW(g_object_ref(top));
    focus->focus_change.send_event = TRUE;
    focus->focus_change.in = TRUE;
    gdk_event_set_device(focus, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_window_get_display(top))));
    gtk_main_do_event(focus);
    gdk_event_free(focus);
}

// A synthetic pointer event for a window as GDK makes them: motion, press
// or release of the first button at (x, y) in the window, with the state.
// A press gives its window the focus first: a press into a program without
// the focus only activates it, and other test processes on the display
// take the real focus whenever they show a window.
inline GdkEvent* createPointerEvent(GdkEventType type, GdkWindow* window, int x, int y, guint state)
{
    if (type == GDK_BUTTON_PRESS || type == GDK_2BUTTON_PRESS || type == GDK_3BUTTON_PRESS)
        giveFocusTo(window);
    GdkEvent* event = gdk_event_new(type);
    int originX = 0, originY = 0;
    gdk_window_get_origin(window, &originX, &originY);
    if (type == GDK_MOTION_NOTIFY) {
        event->motion.window = GDK_WINDOW(g_object_ref(window));
        event->motion.send_event = TRUE;
        event->motion.time = GDK_CURRENT_TIME;
        event->motion.x = x;
        event->motion.y = y;
        event->motion.x_root = originX + x;
        event->motion.y_root = originY + y;
        event->motion.state = state;
    } else {
        event->button.window = GDK_WINDOW(g_object_ref(window));
        event->button.send_event = TRUE;
        event->button.time = GDK_CURRENT_TIME;
        event->button.x = x;
        event->button.y = y;
        event->button.x_root = originX + x;
        event->button.y_root = originY + y;
        event->button.button = 1;
        event->button.state = state;
    }
    gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window))));
    return event;
}

// A key press for a window as the keyboard would make it, with the key's
// code in the current layout.
inline GdkEvent* createKeyEvent(GdkWindow* window, guint keyval, const char* text)
{
    GdkEvent* key = gdk_event_new(GDK_KEY_PRESS);
    key->key.window = GDK_WINDOW(g_object_ref(window));
    key->key.send_event = TRUE;
    key->key.time = GDK_CURRENT_TIME;
    key->key.keyval = keyval;
    key->key.string = g_strdup(text);
    key->key.length = gint(std::strlen(text));
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_window_get_display(window)), keyval, &keys, &count) && count > 0)
        key->key.hardware_keycode = guint16(keys[0].keycode);
    g_free(keys);
    gdk_event_set_device(key, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_window_get_display(window))));
    return key;
}

// Queues the event behind those GTK holds, and frees it.
inline void putEvent(GdkEvent* event)
{
    gdk_event_put(event);
    gdk_event_free(event);
}

// The display's event loop as the main loop for the length of a test; the
// earlier loops come back at the end. `loop` is null without a display.
// A window opened on the display must be closed before the scope ends: its
// views would go on observing notifications and draw into a window the
// display no longer has in the tests after it.
// What a test program does before each display loop opens (its main sets it).
// The family's programs resolve the default audio device there: found inside
// the loop, a missing device would be told in a real alert nobody answers.
inline void (*&displayLoopWillOpenHook())()
{
    static void (*hook)() = nullptr;
    return hook;
}

struct DisplayLoopScope {
    DisplayLoopScope()
    {
        g_setenv("NO_AT_BRIDGE", "1", FALSE);
        if (displayLoopWillOpenHook())
            displayLoopWillOpenHook()();
        loop = KTEventLoop::createWithDisplay();
        if (loop) {
            previous = KTMainLoop::getMainLoop();
            previousEventLoop = KTEventLoop::getCurrentEventLoop();
            loop->install();
        }
    }
    ~DisplayLoopScope()
    {
        if (!loop)
            return;
        loop.reset();
        if (previousEventLoop)
            previousEventLoop->install();
        KTMainLoop::setMainLoop(previous);
    }
    DisplayLoopScope(const DisplayLoopScope&) = delete;
    DisplayLoopScope& operator=(const DisplayLoopScope&) = delete;

    DisplayTestLock displayLock;
    std::unique_ptr<KTEventLoop> loop;
    KTMainLoop* previous = nullptr;
    KTEventLoop* previousEventLoop = nullptr;
};

using Rgb = std::array<int, 3>;

// Shows the window on the display, draws its content and waits until the X
// server holds the pixels; answers the drawing area's GDK window, or null
// when the window never became viewable. Under a window manager the window
// stays above every other (_NET_WM_STATE_ABOVE): a window another test
// process shows meanwhile never covers the pixels the test reads back.
inline GdkWindow* showAndDrawWindow(KTEventLoop* loop, KTWindow* window)
{
    auto* gtkLoop = static_cast<Platform::GtkEventLoop*>(loop->getPlatformLoop());
    window->orderFront();
    auto* area = static_cast<GtkWidget*>(gtkLoop->getWindowDrawingArea(window->getPrivate()));
    if (!area)
        return nullptr;
    if (GtkWidget* shown = gtk_widget_get_toplevel(area); shown && GTK_IS_WINDOW(shown))
        gtk_window_set_keep_above(GTK_WINDOW(shown), TRUE);
    GdkWindow* areaWindow = gtk_widget_get_window(area);
    if (!runUntil([&] { return gdk_window_is_viewable(areaWindow); }))
        return nullptr;
    runPendingEvents();
    window->displayContent();
    runPendingEvents();
    gdk_display_sync(gdk_window_get_display(areaWindow));
    return areaWindow;
}

// The colour of one pixel of a GDK window as the X server holds it.
inline Rgb readPixel(GdkWindow* window, int x, int y)
{
    GdkPixbuf* pixels = gdk_pixbuf_get_from_window(window, x, y, 1, 1);
    const guchar* p = gdk_pixbuf_read_pixels(pixels);
    const Rgb rgb{p[0], p[1], p[2]};
    g_object_unref(pixels);
    return rgb;
}

// A wheel step over a window at (x, y) in the window, with the state.
inline GdkEvent* createScrollEvent(GdkWindow* window, int x, int y, GdkScrollDirection direction, guint state)
{
    GdkEvent* event = gdk_event_new(GDK_SCROLL);
    int originX = 0, originY = 0;
    gdk_window_get_origin(window, &originX, &originY);
    event->scroll.window = GDK_WINDOW(g_object_ref(window));
    event->scroll.send_event = TRUE;
    event->scroll.time = GDK_CURRENT_TIME;
    event->scroll.x = x;
    event->scroll.y = y;
    event->scroll.x_root = originX + x;
    event->scroll.y_root = originY + y;
    event->scroll.direction = direction;
    event->scroll.state = state;
    gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window))));
    return event;
}
