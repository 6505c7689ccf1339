// A mouse cursor made from straight red, green, blue and alpha pixels and a
// hot spot, and showing one in a window. The window layer calls these when a
// root view shows its cursor.
//
//     void* cursor = PlatformCreateCursor(rgba, 16, 16, 3, 4);   // nil headless
//     PlatformSetWindowCursor(gdkWindow, cursor);                  // nil: the arrow
//     PlatformReleaseCursor(cursor);                               // the window keeps its own reference
//
// Threads: main thread only, as every window.
#pragma once

#include <cstdint>

// A new cursor (a GdkCursor) of the default display, owned by the caller; nil
// without a display or for an empty size. Rows from the top, width × 4 bytes
// each; the hot spot is clamped into the picture.
void* PlatformCreateCursor(const uint8_t* rgba, int width, int height, int hotSpotX, int hotSpotY);
void PlatformReleaseCursor(void* cursor);
// Shows the cursor while the mouse is over the window (a GdkWindow); nil
// shows the platform's arrow.
void PlatformSetWindowCursor(void* platformWindow, void* cursor);
