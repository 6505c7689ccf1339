// Drawing the GTK and the headless theme painters share: rounded outlines,
// the brushed-metal window background (GTK themes have none) and the square
// of a check box or radio button inside its control's rectangle.
//
// Threads: as the painters, main thread only.
#pragma once

#include "Platform/Graphics/PlatformThemePainter.h"

namespace Platform::ThemeSupport {

// Adds a closed outline with corners of the radius (limited to half the sides).
void roundedRect(cairo_t* cairo, const ThemeRect& rect, double radius);
void drawMetalBackground(cairo_t* cairo, const ThemeRect& rect);
// A square of the side (at most the rectangle's height and width) at the
// left end of the rectangle, centred in the leftmost square and whole pixels.
ThemeRect checkBoxRect(const ThemeRect& rect, double side);

} // namespace Platform::ThemeSupport
