// Window backing pixels over GDK: an ARGB32 image kept as the window's data.
#include "Platform/Graphics/PlatformWindowBacking.h"

#include <gdk/gdk.h>

#include <algorithm>

namespace {

// Keeps a cairo image surface attached to each GdkWindow as object data under one key.
// PlatformGetWindowBacking makes the surface, or replaces it when the window's size has changed,
// and the other functions only look up what is stored. Presenting opens a GDK draw frame and
// paints through PlatformPaintWindowBacking, the same path an expose handler takes.
constexpr const char* kBackingKey = "zephra-window-backing";

cairo_surface_t* getStoredBacking(GdkWindow* window)
{
    return static_cast<cairo_surface_t*>(g_object_get_data(G_OBJECT(window), kBackingKey));
}

// The type check reads the object behind the pointer, so the pointer must be null or still refer
// to a live object.
GdkWindow* windowOf(void* platformWindow)
{
    return platformWindow && GDK_IS_WINDOW(platformWindow) ? GDK_WINDOW(platformWindow) : nullptr;
}

} // namespace

cairo_surface_t* PlatformGetWindowBacking(void* platformWindow)
{
    GdkWindow* window = windowOf(platformWindow);
    if (!window || gdk_window_is_destroyed(window))
        return nullptr;
    const int width = std::max(1, gdk_window_get_width(window));
    const int height = std::max(1, gdk_window_get_height(window));
    cairo_surface_t* old = getStoredBacking(window);
    if (old && cairo_image_surface_get_width(old) == width && cairo_image_surface_get_height(old) == height)
        return old;
    cairo_surface_t* backing = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // cairo reports failure through an error surface instead of null, and that surface must be
    // released too. The old backing stays stored.
    if (cairo_surface_status(backing) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(backing);
        return nullptr;
    }
    if (old) {
        // What fits of the old pixels stays, so a resized window keeps its
        // content until it is redrawn.
        cairo_t* cairo = cairo_create(backing);
        // SOURCE copies alpha as it is instead of blending with what lies below.
        cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cairo, old, 0, 0);
        cairo_paint(cairo);
        cairo_destroy(cairo);
    }
    // The window owns the surface from here on and destroys it with itself.
    g_object_set_data_full(G_OBJECT(window), kBackingKey, backing, reinterpret_cast<GDestroyNotify>(cairo_surface_destroy));
    // Replacing the data has released the old surface, so a pointer fetched before a resize must
    // not be used again without a reference of one's own.
    return backing;
}

bool PlatformHasWindowBackingOfCurrentSize(void* platformWindow)
{
    GdkWindow* window = windowOf(platformWindow);
    cairo_surface_t* backing = window ? getStoredBacking(window) : nullptr;
    return backing && cairo_image_surface_get_width(backing) == gdk_window_get_width(window)
        && cairo_image_surface_get_height(backing) == gdk_window_get_height(window);
}

bool PlatformPaintWindowBacking(void* platformWindow, cairo_t* cairoContext)
{
    GdkWindow* window = windowOf(platformWindow);
    cairo_surface_t* backing = window ? getStoredBacking(window) : nullptr;
    if (!backing || !cairoContext)
        return false;
    cairo_save(cairoContext);
    cairo_set_operator(cairoContext, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cairoContext, backing, 0, 0);
    cairo_paint(cairoContext);
    cairo_restore(cairoContext);
    return true;
}

void PlatformPresentWindowBacking(void* platformWindow)
{
    GdkWindow* window = windowOf(platformWindow);
    if (!window || gdk_window_is_destroyed(window) || !getStoredBacking(window))
        return;
    cairo_surface_flush(getStoredBacking(window));
    // The region belongs to the caller of this GDK function, hence the destroy below.
    cairo_region_t* region = gdk_window_get_visible_region(window);
    GdkDrawingContext* drawing = gdk_window_begin_draw_frame(window, region);
    PlatformPaintWindowBacking(window, gdk_drawing_context_get_cairo_context(drawing));
    gdk_window_end_draw_frame(window, drawing);
    cairo_region_destroy(region);
    // Sends the queued requests to the display now instead of waiting for the main loop.
    gdk_display_flush(gdk_window_get_display(window));
}
