// What the tests that draw into real GTK windows share: running the main loop
// until something has happened, and painting a window from its backing store.
#pragma once

#include "Platform/Graphics/PlatformWindowBacking.h"

#include <gtk/gtk.h>

#include <chrono>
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
