// Buttons over real GTK windows: a click put into GTK's queue on a push
// button sends its action once, and a pop-up button opens its menu as a real
// window that the Escape key closes. Needs a display (CI gives it a virtual
// one); without one the test is skipped, never passed.
#include "KTButtonTestSupport.h"
#include "GtkWindowTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "Platform/Events/PlatformGtkEventLoop.h"

#include <gtk/gtk.h>
#include <gdk/gdkkeysyms.h>

namespace {

// The caller owns the event and frees it. GDK's state field tells which buttons were down just
// before the event, so a press carries 0 and a release carries the button 1 mask.
GdkEvent* buttonEvent(GdkEventType type, GdkWindow* window, int x, int y)
{
    return createPointerEvent(type, window, x, y, type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0);
}

GdkEvent* escapeEvent(GdkWindow* window)
{
    return createKeyEvent(window, GDK_KEY_Escape, "\033");
}

// Answers null for a window without a drawing area, and also while the area is not realized,
// because GTK gives a widget its GdkWindow only then. Callers check before using it.
GdkWindow* drawingWindow(Platform::GtkEventLoop* loop, Platform::WindowIdentifier identifier)
{
    GtkWidget* area = static_cast<GtkWidget*>(loop->getWindowDrawingArea(identifier));
    return area ? gtk_widget_get_window(area) : nullptr;
}

struct MenuCloser {
    Platform::GtkEventLoop* loop;
    // Also tells the test whether the timer has already removed itself.
    bool sawMenu = false;
};

// Runs inside the pop-up's menu: once its window shows, sends it Escape.
gboolean closeMenu(gpointer data)
{
    auto* closer = static_cast<MenuCloser*>(data);
    for (Platform::WindowIdentifier identifier : closer->loop->getWindowsFrontToBack()) {
        if (closer->loop->getWindowTitle(identifier) != "Menu" || !closer->loop->isWindowVisible(identifier))
            continue;
        GdkWindow* window = drawingWindow(closer->loop, identifier);
        // The menu is listed as visible but not yet on screen, so the next tick tries again.
        if (!window || !gdk_window_is_viewable(window))
            return G_SOURCE_CONTINUE;
        closer->sawMenu = true;
        // GTK takes key events at the toplevel window and passes them on to the focus widget, so
        // the drawing area's own window would be the wrong target.
        GdkEvent* key = escapeEvent(gdk_window_get_toplevel(window));
        // Dispatches at once and does not take over the event, which is why it is freed
        // afterwards.
        gtk_main_do_event(key);
        gdk_event_free(key);
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

// Ends a wait that the events never reached, so a failure cannot hang.
gboolean giveUp(gpointer data)
{
    Platform::InputEvent deactivated;
    deactivated.kind = Platform::InputEvent::ApplicationDeactivated;
    static_cast<Platform::GtkEventLoop*>(data)->deliverInput(deactivated);
    return G_SOURCE_REMOVE;
}

TEST(KTButtonSmokeTest, AQueuedClickSendsOnceAndAPopUpMenuClosesOnEscape)
{
    // Declared first and so destroyed last: objects left to the pool outlive the display and
    // application scopes.
    ScopedPool pool;
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display to open a window on";
    auto* gtkLoop = static_cast<Platform::GtkEventLoop*>(display.loop->getPlatformLoop());
    RecordingApplicationScope application;
    {
        // The inner block releases the window, the buttons and the recorder while the application
        // and the display loop still exist.
        KTRef<KTWindow> window = KTRef<KTWindow>::adopt(KTNewObject<KTWindow>());
        window->initWithStyleMask(KTClosableWindowMask);
        window->setContentSize(KTMakeSize(240, 120));
        KTRef<TestButtonActionRecorder> recorder = KTRef<TestButtonActionRecorder>::adopt(KTNewObject<TestButtonActionRecorder>());
        KTRef<KTButton> button = KTRef<KTButton>::adopt(KTNewObject<KTButton>());
        button->setTitle(testString("Play"));
        button->setActionName(testString("play"));
        button->setResponder(recorder.get());
        button->setFrame(KTMakeRect(20, 20, 80, 24));
        window->addView(button.get());
        KTRef<KTPopUpButton> popUp = KTRef<KTPopUpButton>::adopt(KTNewObject<KTPopUpButton>());
        popUp->setItemTitles(KTList::createWithObjects(testString("WAVE"), testString("AIFF"), nullptr));
        popUp->setSelectedIndex(0);
        popUp->setActionName(testString("format"));
        popUp->setResponder(recorder.get());
        popUp->setFrame(KTMakeRect(20, 60, 120, 20));
        window->addView(popUp.get());
        window->orderFront();
        GdkWindow* gdkWindow = drawingWindow(gtkLoop, window->getPrivate());
        ASSERT_NE(gdkWindow, nullptr);
        // Events meant for a window that is not yet on screen would prove nothing, so the test
        // waits for it and then drains what showing it queued.
        ASSERT_TRUE(runUntil([&] { return gdk_window_is_viewable(gdkWindow); }));
        runPendingEvents();

        // One limit of 5 seconds covers both halves of the test, the queued click and the menu.
        const guint failsafe = g_timeout_add(5000, &giveUp, gtkLoop);
        for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
            // (50, 30) lies in the push button's frame, which spans 20 to 100 across and 20 to 44
            // down.
            GdkEvent* event = buttonEvent(type, gdkWindow, 50, 30);
            // GDK queues a copy, so the event can be freed right away. Press and release are both
            // queued before either is handled.
            gdk_event_put(event);
            gdk_event_free(event);
        }
        EXPECT_TRUE(runUntil([&] { return !recorder->received.empty(); }));
        // A second action still on its way would arrive here and break the comparison with exactly
        // one "play".
        runPendingEvents();
        EXPECT_EQ(recorder->received, std::vector<std::string>{"play"});
        EXPECT_FALSE(button->isPressed());

        MenuCloser closer{gtkLoop};
        // Must be set before the press: dispatching the press runs the menu and returns only after
        // it has closed, so nothing after that call could close it. The timer keeps the address of
        // a local, so it must be gone before the block ends.
        const guint closing = g_timeout_add(20, &closeMenu, &closer);
        GdkEvent* press = buttonEvent(GDK_BUTTON_PRESS, gdkWindow, 40, 70);
        gtk_main_do_event(press);
        gdk_event_free(press);
        // A closer that sent its key has returned G_SOURCE_REMOVE, and its id is no longer valid.
        // GLib complains about removing an unknown id.
        if (!closer.sawMenu)
            g_source_remove(closing);
        g_source_remove(failsafe);
        EXPECT_TRUE(closer.sawMenu);
        // A closed menu may still be listed, so the check is that it is hidden, not that it is
        // absent.
        for (Platform::WindowIdentifier identifier : gtkLoop->getWindowsFrontToBack())
            if (gtkLoop->getWindowTitle(identifier) == "Menu") {
                EXPECT_FALSE(gtkLoop->isWindowVisible(identifier));
            }
        EXPECT_EQ(recorder->received, std::vector<std::string>{"play"}) << "Escape chooses nothing";
        EXPECT_EQ(popUp->getSelectedIndex(), 0);
        window->close();
    }
}

} // namespace
