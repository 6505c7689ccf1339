// KTAppearance: the theme through which controls, borders, menus and window
// backgrounds are drawn, and the registry of themes with the one current
// theme. KTAppearance itself is the simple appearance ("Simple Appearance"),
// a complete plain theme without images of its own.
//
//     KTAppearance* theme = KTAppearance::getCurrentAppearance();   // registers on first call
//     KTImage* play = theme ? theme->getImageWithName(KTSTR("Play")) : nullptr;
//
// Nothing holds an appearance across a switch: views ask for the current one
// each time they draw, so a switch takes effect at the next redraw.
//
// Threads: main thread only; the registry and the current appearance are
// unguarded.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTGeometry.h"

class KTFont;
class KTGraphicsContext;
class KTImage;
class KTList;
class KTString;

using KTAppearanceState = int;

class KTAppearance : public KTObject {
    KT_DECLARE_CLASS(KTAppearance)
public:
    KTAppearance();

    //==============================================================================
    // The registry and the current appearance

    // On the first call (and after nil was made current) registers the
    // appearances and picks the native one ("CarbonAppearance"), or the one
    // whose title the preference "KTAppearanceTitle" names; while no native
    // appearance is registered the first registered one serves.
    static KTAppearance* getCurrentAppearance();
    // Hooks, then "KTAppearanceChangedNotification" with the new appearance
    // as sender (none for nil).
    static void setCurrentAppearance(KTAppearance* appearance);
    // The built-in appearances, in order.
    static void registerAppearances();
    static void registerAppearance(KTAppearance* appearance);
    // The registry itself, made empty on first use.
    static KTList* getRegisteredAppearances();
    // Nil, after log lines naming the registered identifiers, when none matches.
    static KTAppearance* getAppearanceWithIdentifier(KTObject* identifier);

    //==============================================================================
    // Identity and hooks

    virtual KTString* getTitle();
    virtual KTString* getIdentifier();
    virtual void willResignCurrentAppearance();
    virtual void willBecomeCurrentAppearance();
    virtual void setState(KTAppearanceState state) { _state = state; }
    virtual KTAppearanceState getState() { return _state; }

    //==============================================================================
    // Images

    // The theme's image of the name; nil in the simple appearance.
    virtual KTImage* getImageWithName(KTString* name);

    //==============================================================================
    // Menus

    // The font of menus and controls: the system font.
    virtual KTFont* getSystemFont();
    // One item's cell: the title's width with margins (wider with a check
    // column, and a column for the submenu arrow), its line height; the title
    // "-" of a separator gives a lower cell.
    virtual _KTSize getMenuCellSize(KTString* title, KTFont* font, bool hasCheckColumn);
    // Fills with the menu background and draws a border.
    virtual void drawMenuBackground(KTGraphicsContext* context, _KTRect rect, int itemCount);
    // One item; alignment 255 is the menu's default (left).
    virtual void drawMenuCell(KTGraphicsContext* context, _KTRect rect, KTString* title, KTFont* font, int alignment,
        bool hasSubmenu, bool isEnabled, bool isHighlighted, bool isChecked, bool hasCheckColumn);

private:
    KTAppearanceState _state = 0;
};

KTObject* _KTNew_KTAppearance();
