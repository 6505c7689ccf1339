// What the paragraph engine shares with the font registry: the Pango contexts
// every layout is made in and the Pango description of a family, style and
// size. Pango types stay inside Platform/Text.
//
// Threads: main thread only.
#pragma once

#include <pango/pangocairo.h>

// Which antialiasing a context's fonts are drawn with.
enum class PlatformTextAntialias { Default, On, Off };

// The shared context (72 dpi, whole-pixel metrics) for the antialiasing.
PangoContext* PlatformGetPangoContext(PlatformTextAntialias antialias);
// A new description the caller frees; size in points (pixels), fractional
// sizes kept. An unknown family gives the default sans-serif face.
PangoFontDescription* PlatformCreateFontDescription(int family, int style, double size);
