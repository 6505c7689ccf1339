// Cursors over GDK: a pixbuf of the picture, a cursor of the default display.
#include "Platform/Graphics/PlatformCursor.h"

#include <gdk/gdk.h>

#include <climits>
#include <cstring>

void* PlatformCreateCursor(const uint8_t* rgba, int width, int height, int hotSpotX, int hotSpotY)
{
    // Sizes outside 1 to 1024 are refused before anything is allocated.
    if (!rgba || width <= 0 || height <= 0 || width > 1024 || height > 1024)
        return nullptr;
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
    if (!pixbuf)
        return nullptr;
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    // The source rows are packed at width × 4 bytes, while the pixbuf may pad its rows to a longer
    // stride, so each row is copied on its own.
    for (int y = 0; y < height; ++y)
        std::memcpy(pixels + size_t(y) * size_t(stride), rgba + size_t(y) * size_t(width) * 4, size_t(width) * 4);
    // GDK wants a hot spot that lies on a pixel of the picture. In a 16 pixel wide one, 20 becomes
    // 15 and -3 becomes 0.
    const int x = hotSpotX < 0 ? 0 : (hotSpotX >= width ? width - 1 : hotSpotX);
    const int y = hotSpotY < 0 ? 0 : (hotSpotY >= height ? height - 1 : hotSpotY);
    GdkCursor* cursor = gdk_cursor_new_from_pixbuf(display, pixbuf, x, y);
    // Only the cursor is handed out, so the reference to the pixbuf ends here.
    g_object_unref(pixbuf);
    return cursor;
}

void PlatformReleaseCursor(void* cursor)
{
    if (cursor)
        g_object_unref(static_cast<GdkCursor*>(cursor));
}

void PlatformSetWindowCursor(void* platformWindow, void* cursor)
{
    if (platformWindow)
        gdk_window_set_cursor(static_cast<GdkWindow*>(platformWindow), static_cast<GdkCursor*>(cursor));
}
