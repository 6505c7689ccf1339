// The lock every window test holds looks at the display's top-level windows
// as it lets go. Other programs on the display open and close windows while
// it looks (test processes starting and ending make and destroy GDK's hidden
// windows at any moment): a window that goes between the listing and the
// reading of its attributes must not end the test process.
#include "GtkWindowTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

// After every other header: X11's make common words macros.
#include <gdk/gdkx.h>

namespace {

TEST(DisplayTestLockSmokeTest, LettingGoWhileAnotherProgramsWindowsComeAndGoEndsNothing)
{
    {
        // Opens GTK's display, which stays open for the process.
        DisplayLoopScope display;
        if (!display.loop)
            GTEST_SKIP() << "no display to open a window on";
    }
    const std::string name = gdk_display_get_name(gdk_display_get_default());
    std::atomic<bool> stop{false};
    std::atomic<int> made{0};
    // A second connection stands for another program.
    std::thread other([&] {
        Display* x = XOpenDisplay(name.c_str());
        if (!x) {
            made = -1;
            return;
        }
        // A few windows live at a time, so that the lock's listing finds
        // windows that are destroyed before it reads them.
        std::array<Window, 8> windows{};
        for (size_t i = 0; !stop; i = (i + 1) % windows.size()) {
            if (windows[i])
                XDestroyWindow(x, windows[i]);
            windows[i] = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 10, 10, 0, 0, 0);
            XMapWindow(x, windows[i]);
            XSync(x, False);
            ++made;
        }
        XCloseDisplay(x);
    });
    while (made.load() == 0)
        std::this_thread::yield();
    ASSERT_GT(made.load(), 0) << "the second connection to " << name << " failed";
    // Each lock let go lists the windows and reads each one's attributes.
    for (int i = 0; i < 400; ++i)
        DisplayTestLock lock;
    stop = true;
    other.join();
}

} // namespace
