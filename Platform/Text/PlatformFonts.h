// PlatformFonts: the installed font families under small numbers, their
// metrics, and the theme's system fonts. A family number stays the same for
// the life of the process; 0 is never a family. Besides the installed
// families the registry knows a few names that programs written for other
// desktops ask for ("Helvetica", "Geneva", "Courier", "Gill Sans", "Lucida
// Grande") and the theme's own fonts, which fontconfig resolves to the
// nearest installed face.
//
//     int family = PlatformFindFontFamily("Helvetica");           // 0: unknown
//     PlatformFontMetrics m = PlatformGetFontMetrics(family, 1, 12);   // bold, 12 points
//
// One unit is one pixel: text is measured at 72 dpi, so a 12-point font is
// 12 pixels high.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Style bits: 1 bold, 2 italic.
enum : int {
    PlatformFontBold = 1,
    PlatformFontItalic = 2,
};

// In whole points.
struct PlatformFontMetrics {
    int16_t ascent;
    int16_t descent;
    int16_t widMax;   // the widest character's advance
    int16_t leading;  // the gap between lines the font asks for
};

struct PlatformThemeFont {
    std::string family;
    int size;   // points
    int style;  // style bits
};

// The family of a name (case-insensitive), or 0 when none is known.
int PlatformFindFontFamily(const char* name);
// The name a family is known under; false for an unknown number.
bool PlatformGetFontFamilyName(int family, std::string& name);
// Every installed family in a stable order (the aliases are not installed
// families and are not listed).
std::vector<std::string> PlatformGetFontFamilyNames();
// The metrics of a family, style and size; zeros for an unknown family.
PlatformFontMetrics PlatformGetFontMetrics(int family, int style, int size);

// The theme's system font, or its small system font. Without desktop settings
// (the default, and always without a display) both are fixed: "Sans" at 13
// and at 11 points, plain. With them, the desktop's interface font and, for
// the small one, the same family two points smaller (at least 6).
PlatformThemeFont PlatformGetThemeFont(bool small);
// Whether the theme fonts and the font panel come from the desktop (GTK's
// settings and font chooser) or are the fixed, scripted ones.
void PlatformTextSetUsesDesktop(bool usesDesktop);
bool PlatformTextUsesDesktop();
// Changes whenever the theme fonts may have changed: their source, or the
// desktop's interface font once it was asked for. What was made from the
// theme fonts holds while it stays the same.
unsigned PlatformGetThemeFontGeneration();
