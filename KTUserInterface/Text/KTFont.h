// KTFont: the framework's font, a font family with a style and a point size
// together with the metrics of that combination. Fonts are shared values: each
// comes from a class-wide cache (by name, style and height; the system font
// and the fixed-width font by height), so two requests for the same font give
// the same object, and fonts compare by identity.
//
//     KTFont* font = KTFont::getFontWithNameAndStyleOfHeight(KTSTR("Helvetica"), KTFontStyleBold, 12);
//     _KTSize size = font->getSizeOfString(KTSTR("Zephra"));
//     KTFont::showFontPanel(font);    // picks reach the focused font well
//
// One unit is one pixel: a 12-point font is 12 pixels high. The family number
// of the record is the platform registry's (PlatformFonts.h), valid for the
// process: an archived font keeps its family and style, not its size.
//
// Threads: main thread only; the caches are not locked.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTGeometry.h"

#include <cstdint>

class KTFontDescription;
class KTFontWell;
class KTString;
struct PlatformFontSelection;

// Style flags of a font.
using KTFontStyle = int;
enum : int {
    KTFontStyleBold = 1,
    KTFontStyleItalic = 2,
};

// The platform font record: family, style bits (bit 0 bold, bit 1 italic),
// point size and the metrics of the three.
struct CarbonFont {
    int16_t font;
    int16_t face;
    int16_t size;
    int16_t ascent;
    int16_t descent;
    int16_t widMax;
    int16_t leading;
};
static_assert(sizeof(CarbonFont) == 14, "the record is 14 bytes");

class KTFont : public KTObject {
    KT_DECLARE_CLASS(KTFont)
public:
    KTFont();
    ~KTFont() override;
    void releaseObjects() override;
    void initWithCoder(KTCoder* coder) override;
    void encodeWithCoder(KTCoder* coder) override;

    //==============================================================================
    // Shared fonts: each answers a cached font the caller does not own.

    // Nil when no family has the name; a nil name raises "fontNameString != 0".
    static KTFont* getFontWithNameAndStyleOfHeight(KTString* name, KTFontStyle style, float height);
    // The theme's system font: 0 its own size, 10 the small system font,
    // 9 and 8 "Geneva", any other height the system family at that height.
    static KTFont* getSystemFontOfHeight(float height);
    static KTFont* getSystemFont();
    static KTFont* getSmallSystemFont();
    // The current appearance's user font (that of the appearance current at
    // the call, so a change of appearance reaches the next caller); the
    // height is not used.
    static KTFont* getUserFontOfHeight(float height);
    // Bold "Courier"; height 0 is the theme system font's size.
    static KTFont* getFixedWidthFontOfHeight(float height);
    // Every installed family, without the hidden ones (names beginning with "."); autoreleased.
    static KTList* getFontNames();
    // The current graphics context's font; asserts a current context.
    static KTFont* getCurrentFont();
    // The number of live fonts.
    static int getInstanceCount();

    //==============================================================================
    // Related fonts, each from the cache

    KTFont* getFontWithName(KTString* newName);
    KTFont* getFontOfHeight(float height);
    KTFont* getFontByAddingFontStyle(KTFontStyle style);
    KTFont* getFontByRemovingFontStyle(KTFontStyle style);

    //==============================================================================
    // Queries

    // A new autoreleased string; nil for a family the registry does not know.
    KTString* getName();
    // The point size, not a line height.
    float getHeight();
    float getAscender();
    // The point size less the ascent.
    float getDescender();
    KTFontStyle getFontStyleMask();
    // Made once and kept.
    KTFontDescription* getFontDescription();
    const CarbonFont* getPrivate() const { return _private; }

    // Makes the font the current graphics context's; asserts a current context.
    void set();
    void restore() {}

    //==============================================================================
    // Measuring

    // The size the string takes when laid out in this font: (0, point size)
    // for nil or the empty string; lines break only at hard breaks and at
    // 10000 points.
    _KTSize getSizeOfString(KTString* string);
    // The width of the character and the height of its one-character string.
    _KTSize getSizeOfCharacter(unsigned short character, unsigned short nextCharacter);
    KTString* getCuttedStringToFitSize(KTString* string, _KTSize size) { return string; }

    // A copy of a complete record, for fonts made outside the caches.
    void initWithPrivate(const CarbonFont& record);

    //==============================================================================
    // The font panel

    // Shows the desktop's font panel with font (may be nil) as its selection;
    // its picks go to the focused font well and to "KTFondChanged".
    static void showFontPanel(KTFont* font);
    // Makes this font the panel's selection without showing the panel.
    void initializeFontPanel();
    // What a pick in the panel does: the font of the pick goes to the font
    // well (which then sends its action) and "KTFondChanged" is posted with
    // {"newFont": font}. The end-of-event work follows.
    static void postFontSelectionEvent(const PlatformFontSelection& selection, KTFontWell* fontWell);

private:
    void makeCharacterSizes();

    CarbonFont* _private = nullptr;
    _KTSize* _characterSizes = nullptr;
    KTFontDescription* _fontDescription = nullptr;
};

KTObject* _KTNew_KTFont();

// Fills the record's metrics from its family, style and size.
void KTSetupCarbonFont(CarbonFont* record);
// Empties the name and system-font caches at the task's clean-up.
void KTFontCleanUpHandler(void* argument);
// The font panel's events: 1 closed (the focused font well is cleared), 2 a
// pick (postFontSelectionEvent with the focused font well).
void KTFontPanelEventHandler(void* info, int kind, const PlatformFontSelection* selection);
