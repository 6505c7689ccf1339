// Native child windows: the fake server and the X11 one under GTK.
#include "Platform/Events/PlatformChildWindows.h"

#include "Platform/Events/PlatformGtkEventLoop.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <X11/Xlib.h>

#include <algorithm>

namespace Platform {

namespace {

// X11 takes positive sizes only.
unsigned int pixels(double extent) { return unsigned(std::max(1.0, extent)); }

} // namespace

HeadlessChildWindows& HeadlessChildWindows::shared()
{
    // Allocated once and kept for the life of the process, so no destructor runs at exit while
    // other static objects may still call it.
    static HeadlessChildWindows* const server = new HeadlessChildWindows;
    return *server;
}

int HeadlessChildWindows::createChild(WindowIdentifier host, const ScreenRect& frame, uint64_t& child)
{
    // Cleared first so that each failing return below leaves 0, which is not a valid child.
    child = 0;
    // A planned failure is used up by one call and comes before the host check. After
    // failNextCreate(-5611), a call with host 0 returns -5611 and the next such call returns
    // -5610.
    if (_failure != ChildWindowNoError) {
        const int status = _failure;
        _failure = ChildWindowNoError;
        return status;
    }
    if (!host)
        return ChildWindowUnknownHostError;
    child = _next++;
    _children[child] = Child{host, frame};
    return ChildWindowNoError;
}

void HeadlessChildWindows::setChildFrame(uint64_t child, const ScreenRect& frame)
{
    auto found = _children.find(child);
    if (found != _children.end())
        found->second.frame = frame;
}

void HeadlessChildWindows::destroyChild(uint64_t child) { _children.erase(child); }

void HeadlessChildWindows::reset()
{
    // The identifier counter keeps running, so a stale identifier from before the reset can't
    // match a child created after it.
    _children.clear();
    _failure = ChildWindowNoError;
}

bool GtkChildWindows::isAvailable(GtkEventLoop&)
{
    GdkDisplay* display = gdk_display_get_default();
    return display && GDK_IS_X11_DISPLAY(display);
}

int GtkChildWindows::createChild(WindowIdentifier host, const ScreenRect& frame, uint64_t& child)
{
    child = 0;
    auto* hostWidget = static_cast<GtkWidget*>(_loop.getWindowWidget(host));
    if (!hostWidget)
        return ChildWindowUnknownHostError;
    if (!GDK_IS_X11_DISPLAY(gtk_widget_get_display(hostWidget)))
        return ChildWindowCannotCreateError;
    // A GTK widget has no GdkWindow until it is realized, so without this a host not yet shown
    // would give a null parent.
    gtk_widget_realize(hostWidget);
    GdkWindow* parent = gtk_widget_get_window(hostWidget);
    if (!parent || !GDK_IS_X11_WINDOW(parent))
        return ChildWindowCannotCreateError;
    Display* display = GDK_DISPLAY_XDISPLAY(gtk_widget_get_display(hostWidget));
    // Position and size lose their fractions, and a size below one is raised to 1: 300.7 by 0.4
    // becomes 300 by 1. X11 rejects a zero extent with an error.
    const Window window = XCreateSimpleWindow(display, gdk_x11_window_get_xid(parent), int(frame.x), int(frame.y),
        pixels(frame.width), pixels(frame.height), 0, 0, BlackPixel(display, DefaultScreen(display)));
    if (!window)
        return ChildWindowCannotCreateError;
    XMapWindow(display, window);
    // Xlib buffers requests, so without the flush the window might not reach the server until some
    // later call.
    XFlush(display);
    child = uint64_t(window);
    // The display is kept with the child so that moving and destroying it need no lookup of the
    // host.
    _children[child] = display;
    return ChildWindowNoError;
}

void GtkChildWindows::setChildFrame(uint64_t child, const ScreenRect& frame)
{
    auto found = _children.find(child);
    if (found == _children.end())
        return;
    auto* display = static_cast<Display*>(found->second);
    XMoveResizeWindow(display, Window(child), int(frame.x), int(frame.y), pixels(frame.width), pixels(frame.height));
    XFlush(display);
}

void GtkChildWindows::destroyChild(uint64_t child)
{
    auto found = _children.find(child);
    if (found == _children.end())
        return;
    auto* display = static_cast<Display*>(found->second);
    // The display is read before the erase, which invalidates the iterator. With the entry gone, a
    // second destroy of the same child returns early and sends no request for a dead window.
    _children.erase(found);
    XDestroyWindow(display, Window(child));
    XFlush(display);
}

} // namespace Platform

#include "Platform/Events/PlatformX11MacrosEnd.h"
