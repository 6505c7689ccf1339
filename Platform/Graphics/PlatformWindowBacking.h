// The pixels a window is drawn into: one ARGB32 image per window, kept with
// the window for its whole life, so that a partial redraw and a pixel scroll
// find the rest of the window as it was. flush shows them; the window layer's
// expose handler repaints from them.
//
//     // in the window layer's "draw" handler:
//     PlatformPaintWindowBacking(gdkWindow, cairoContext);
//
// Threads: main thread only, as every window.
#pragma once

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

// The window's backing pixels at the window's current size (content that fits
// is kept when the size changed), made on first use; nil without a window. The
// window keeps the surface; the caller does not release it.
cairo_surface_t* PlatformGetWindowBacking(void* platformWindow);
// Whether the window has backing pixels of its current size (an expose
// handler that finds none asks for the content to be drawn).
bool PlatformHasWindowBackingOfCurrentSize(void* platformWindow);
// Puts the backing pixels on the screen now.
void PlatformPresentWindowBacking(void* platformWindow);
// Paints the backing pixels into a cairo context of the window (an expose
// handler's). False when the window has none yet.
bool PlatformPaintWindowBacking(void* platformWindow, cairo_t* cairoContext);
