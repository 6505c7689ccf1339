// What the tests that draw into real GTK windows share: running the main loop
// until something has happened, and painting a window from its backing store.
#pragma once

#include "KTFoundation/Threads/KTMainLoop.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "Platform/Graphics/PlatformWindowBacking.h"

#include <gtk/gtk.h>

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <memory>
#include <thread>

// Runs the main loop until the condition holds or three seconds have passed;
// answers the condition.
template <class Condition>
bool runUntil(Condition condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!condition() && std::chrono::steady_clock::now() < end) {
        while (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

// A drawing area's "draw" handler that shows the window's backing store.
inline gboolean paintFromBacking(GtkWidget* widget, cairo_t* cairo, gpointer)
{
    PlatformPaintWindowBacking(gtk_widget_get_window(widget), cairo);
    return TRUE;
}

// The display's event loop as the main loop for the length of a test; the
// earlier main loop comes back at the end. `loop` is null without a display.
struct DisplayLoopScope {
    DisplayLoopScope()
    {
        g_setenv("NO_AT_BRIDGE", "1", FALSE);
        loop = KTEventLoop::createWithDisplay();
        if (loop) {
            previous = KTMainLoop::getMainLoop();
            loop->install();
        }
    }
    ~DisplayLoopScope()
    {
        if (!loop)
            return;
        loop.reset();
        KTMainLoop::setMainLoop(previous);
    }
    DisplayLoopScope(const DisplayLoopScope&) = delete;
    DisplayLoopScope& operator=(const DisplayLoopScope&) = delete;

    std::unique_ptr<KTEventLoop> loop;
    KTMainLoop* previous = nullptr;
};

// Holds the X clipboard of the display for the length of a test: test
// processes running at once on one display would take it from each other.
// Every test that owns or reads the real clipboard takes this lock first.
class ClipboardTestLock {
public:
    ClipboardTestLock()
    {
        const char* display = std::getenv("DISPLAY");
        std::string path = "/tmp/zephra-x-clipboard-" + std::to_string(getuid());
        for (const char* c = display ? display : ""; *c; ++c)
            path += (*c == '/' ? '_' : *c);
        _file = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (_file >= 0)
            ::flock(_file, LOCK_EX);
    }
    ~ClipboardTestLock()
    {
        if (_file >= 0)
            ::close(_file);
    }
    ClipboardTestLock(const ClipboardTestLock&) = delete;
    ClipboardTestLock& operator=(const ClipboardTestLock&) = delete;

private:
    int _file = -1;
};
