#include "KTDisplayTestLock.h"

#include <gtest/gtest.h>

// After every other header: X11's make common words macros.
#include <X11/Xatom.h>
#include <gdk/gdkx.h>

#include <string>

namespace {

// The titles of this process's top-level windows the server shows, those a
// window manager would frame (not pop-ups, nor the windows GDK keeps for the
// drags it ran). Other programs on the display destroy their windows at any
// moment, also between the listing and the reading of one: the errors that
// gives are the caller's to trap.
std::string describeShownWindows(Display* display)
{
    std::string shown;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return shown;
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable
            || attributes.override_redirect)
            continue;
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        bool ours = false;
        if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) == Success
            && data) {
            ours = format == 32 && items == 1 && *reinterpret_cast<unsigned long*>(data) == static_cast<unsigned long>(getpid());
            XFree(data);
        }
        if (!ours)
            continue;
        char* name = nullptr;
        shown += std::string(shown.empty() ? "\"" : ", \"") + (XFetchName(display, children[i], &name) && name ? name : "") + "\" "
            + std::to_string(attributes.width) + "x" + std::to_string(attributes.height) + " at (" + std::to_string(attributes.x) + ","
            + std::to_string(attributes.y) + ")";
        if (name)
            XFree(name);
    }
    if (children)
        XFree(children);
    return shown;
}

} // namespace

void DisplayTestLock::settleDisplay()
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return;
    gdk_display_sync(display);
    gdk_x11_display_error_trap_push(display);
    const std::string shown = describeShownWindows(GDK_DISPLAY_XDISPLAY(display));
    gdk_x11_display_error_trap_pop_ignored(display);
    EXPECT_EQ(shown, "") << "windows of this test are still shown on the display";
}
