// An overlayed view in a real GTK window: its overlay is an X11 window at the
// view's place on the screen, and it follows the host window when that moves.
// Needs a display (CI gives it a virtual one); without one the test is
// skipped, never passed.
#include "GtkWindowTestSupport.h"
#include "Views/KTViewTestSupport.h"

#include "KTUserInterface/Views/KTOverlayedView.h"
#include "Platform/Events/PlatformGtkEventLoop.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace {

// Where the X server has the window's top-left corner, in root coordinates.
bool x11Origin(uint64_t xid, int& x, int& y)
{
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    Window child = 0;
    XSync(display, False);
    return XTranslateCoordinates(display, Window(xid), DefaultRootWindow(display), 0, 0, &x, &y, &child) != 0;
}

TEST(KTOverlayedViewSmokeTest, TheOverlayIsAnX11WindowOverTheViewThatFollowsItsHost)
{
    ScopedPool pool;
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display to open a window on";
    if (!GDK_IS_X11_DISPLAY(gdk_display_get_default()))
        GTEST_SKIP() << "overlays need GTK's X11 backend";
    {
        RecordingApplicationScope application;
        KTRef<KTWindow> window = KTRef<KTWindow>::adopt(KTNewObject<KTWindow>());
        window->initWithStyleMask(KTClosableWindowMask);
        window->setContentSize(KTMakeSize(320, 200));
        window->moveTo(KTMakePoint(120, 140));
        window->orderFront();
        auto* gtkLoop = static_cast<Platform::GtkEventLoop*>(display.loop->getPlatformLoop());
        auto* widget = static_cast<GtkWidget*>(gtkLoop->getWindowWidget(window->getPrivate()));
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(runUntil([&] { return gtk_widget_get_mapped(widget) != 0; }));
        runPendingEvents();

        KTRef<KTOverlayedView> view = KTRef<KTOverlayedView>::adopt(KTNewObject<KTOverlayedView>());
        view->setFrame(KTMakeRect(50, 40, 200, 100));
        window->addView(view.get());
        ASSERT_TRUE(view->isOpen());
        const uint64_t xid = view->getNativeWindow();
        ASSERT_NE(xid, 0u);
        // Under a window manager the overlay is shown, framed and placed in
        // steps of the manager's own: the test waits for the whole of it.
        auto expectOverView = [&](const char* when) {
            const _KTPoint place = view->transformPointToScreen(KTMakePoint(0, 0));
            Display* xDisplay = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
            int x = 0, y = 0;
            XWindowAttributes attributes{};
            EXPECT_TRUE(runUntil([&] {
                return x11Origin(xid, x, y) && XGetWindowAttributes(xDisplay, Window(xid), &attributes)
                    && attributes.map_state == IsViewable && x == int(place.x) && y == int(place.y)
                    && attributes.width == 200 && attributes.height == 100;
            })) << when << ": the overlay is at " << x << ", " << y << " (" << attributes.width << " by "
                << attributes.height << ", map state " << attributes.map_state << "), the view at " << place.x
                << ", " << place.y << " (200 by 100, viewable)";
        };
        expectOverView("opened");

        window->moveTo(KTMakePoint(260, 220));
        ASSERT_TRUE(runUntil([&] { return window->getWindowLocation().x == 260; }));
        expectOverView("after the host moved");

        view->removeFromSuperview();
        EXPECT_FALSE(view->isOpen());
        window->close();
    }
}

} // namespace
