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

class KTColor;
class KTDictionary;
class KTFilePath;
class KTFileType;
class KTFont;
class KTGraphicsContext;
class KTImage;
class KTList;
class KTString;

using KTAppearanceState = int;

// The type of a control as the appearances know it. The names are those by
// which appearance bundles refer to the types (KTControlTypeName).
using KTControlType = int;
enum : KTControlType {
    KTControlTypeGeneric = 0,
    KTControlTypePushButton = 1,
    KTControlTypeSwitchButton = 2,
    KTControlTypeRadioButton = 3,
    KTControlTypePopUpButton = 4,
    KTControlTypePullDownButton = 5,
    KTControlTypeColorWell = 6,
    KTControlTypeLabel = 7,
    KTControlTypeProgressBar = 8,
    KTControlTypeScroller = 9,
    KTControlTypeScrollerLeftButton = 10,
    KTControlTypeScrollerRightButton = 11,
    KTControlTypeScrollerUpButton = 12,
    KTControlTypeScrollerDownButton = 13,
    KTControlTypeSlider = 14,
    KTControlTypeCircularSlider = 15,
    KTControlTypeVolumeSlider = 16,
    KTControlTypeTextField = 17,
    KTControlTypeTextFieldArrowUp = 18,
    KTControlTypeTextFieldArrowDown = 19,
    KTControlTypeTriangle = 20,
    KTControlTypeSeparator = 21,
    KTControlTypeHeaderField = 22,
    KTControlTypeDataField = 23,
    KTControlTypeComboBox = 24,
    KTControlTypeComboBoxButton = 25,
    KTControlTypeHorizontalScroller = 35,
    KTControlTypeVerticalScroller = 36,
    KTControlTypeLevelMeter = 39,
    KTControlTypeSplitViewDevider = 40,
    KTControlTypeTab = 41,
    KTControlTypeFontWell = 42,
    // No bundle names from here on.
    KTControlTypeMenuCell = 43,
    KTControlTypeDefaultPushButton = 45,
};
// How many control types have names (0 "Generic" to 42 "FontWell").
inline constexpr int KTNamedControlTypeCount = 43;
// The bundle name of a type, or nil for a type without one.
const char* KTControlTypeName(KTControlType type);

// 0 top, 1 bottom, 2 left, 3 right.
using KTEdge = int;
enum : KTEdge { KTEdgeTop = 0, KTEdgeBottom = 1, KTEdgeLeft = 2, KTEdgeRight = 3 };
// 0 none, 1 black line, 2 and 8 sunken, 3 grey line, 4 and 5 raised, 6 and 7
// none; 13 and 14 have an outline path. Themes give other values a look.
using KTBorderStyle = int;
// A button's integer value: 0 off, 1 on, -1 mixed.
using KTButtonState = int;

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
    // Set-up, bundles and the rest of the registry

    void initObject() override;
    void releaseObjects() override;
    // Follows "KTAppearanceTitle" in the preferences (the first registered
    // appearance observes them).
    void handleNotification(KTNotification* notification) override;
    // Called once on a bundle appearance with the path of its "Info.plist";
    // raises "KTAppearanceException" when the bundle cannot be used.
    virtual void initWithFilePath(KTFilePath* infoPlist);
    // Opens an editor for the appearance; nothing in the simple one.
    virtual void runEditor();
    // The registry's titles in order, a new autoreleased list.
    static KTList* getRegisteredTitles();
    // The appearance with identifier "CarbonAppearance".
    static KTAppearance* getNativeAppearance();
    // The application's resource folder, then "Appearances" in the
    // application's data folder; folders that cannot be formed are left out.
    static KTList* getSearchDirectories();
    // The ".appearance" folders directly inside the search folders.
    static KTList* getDirectories();
    // "KT Appearance", extension "appearance"; made once.
    static KTFileType* getFileType();

    //==============================================================================
    // Fonts (the simple appearance: Helvetica 12 and 10, Courier 12; a font
    // that cannot be made is nil and asked for again next time)

    virtual KTFont* getSystemFont();
    virtual KTFont* getSmallSystemFont();
    virtual KTFont* getUserFont();
    virtual KTFont* getFixedWidthFont();
    virtual KTFont* getLargeFont();

    //==============================================================================
    // Colours. Every derived colour goes through the receiver's own palette
    // operations, so a theme that changes the palette changes them all.

    virtual KTColor* getBlackColor();
    virtual KTColor* getWhiteColor();
    virtual KTColor* getDarkGrayColor();
    virtual KTColor* getLightGrayColor();
    // Nil for nil or an unknown identifier.
    virtual KTColor* getColorForIdentifier(KTString* identifier);
    // Both must be non-nil (assertion).
    virtual void setColorForIdentifier(KTColor* color, KTString* identifier);
    virtual KTColor* getWindowBackgroundColor();
    virtual KTColor* getWindowBorderColor();
    virtual KTColor* getControlBackgroundColor(KTControlType type, char enabled, char pressed);
    virtual KTColor* getControlKnobColor(KTControlType type, char enabled, char pressed);
    virtual KTColor* getControlTextColor(KTControlType type, char enabled, char pressed);
    virtual KTColor* getSelectedTextBackgroundColor(KTControlType type, char enabled);
    virtual KTColor* getMarkedTextBackgroundColor(KTControlType type, char enabled);
    virtual KTColor* getSelectedTextColor(KTControlType type, char enabled);
    virtual KTColor* getGridColor();
    virtual KTColor* getKeyboardFocusIndicatorColor();
    virtual KTColor* getMenuBackgroundColor();
    virtual KTColor* getMenuTextColor();
    virtual KTColor* getMenuSelectedTextColor();
    virtual KTColor* getMenuSelectedTextBackgroundColor();
    virtual KTColor* getClipViewBackgroundColor();
    virtual KTColor* getDraggingDestinationIndicatorColor();
    // Overrides the text colour of labels and control titles while set
    // (retained); a button with a title colour of its own sets it around its
    // title and sets nil again.
    void setControlTextColor(KTColor* color);
    KTColor* getControlTextColor() const { return _controlTextColor; }

    //==============================================================================
    // Borders and boxes. Drawing operations draw into the context they are
    // given and leave its colour, line width and font changed; those that
    // translate or clip save and restore its state around it.

    virtual void drawBorder(KTGraphicsContext* context, KTBorderStyle style, _KTRect rect);
    // 1 for styles 1, 2, 3, 4, 5 and 8; else 0.
    virtual float getBorderWidth(KTBorderStyle style, KTEdge edge);
    virtual _KTRect getContentRectForBorderStyle(KTBorderStyle style, _KTRect rect);
    // Adds the outline of styles 13 and 14 to the context's current path.
    virtual void addBorderPath(KTGraphicsContext* context, KTBorderStyle style, _KTRect rect);
    virtual void drawBox(KTGraphicsContext* context, KTBorderStyle style, _KTRect rect, KTString* title);
    // A titled box starts below its title.
    virtual _KTRect getBoxDrawingRect(KTBorderStyle style, _KTRect rect, KTString* title);

    //==============================================================================
    // Controls. The flags are enabled, pressed and focused; for scrollers the
    // pressed argument is the pressed part (1 knob, 2 down or right arrow, 3
    // up or left arrow). An alignment of 255 is the type's default.

    virtual void drawControlBackground(KTGraphicsContext* context, KTControlType type, _KTRect rect, KTBorderStyle border,
        KTButtonState state, char enabled, char pressed, char focused);
    // value: the position from 0 to 1; size: the knob's share of a scroller's
    // track, or a level meter's peak.
    virtual void drawControlKnob(KTGraphicsContext* context, KTControlType type, _KTRect rect, float value, float size,
        char enabled, char pressed, char focused);
    virtual void drawControlText(KTGraphicsContext* context, KTControlType type, _KTRect rect, KTString* text, KTFont* font,
        int alignment, char enabled, char pressed, char focused);
    virtual void drawKeyboardFocusIndicator(KTGraphicsContext* context, _KTRect rect);
    virtual void drawInvalidIndicator(KTGraphicsContext* context, KTControlType type, _KTRect rect);
    virtual void drawDraggingDestinationIndicator(KTGraphicsContext* context, _KTRect rect);
    // A 13 × 13 red disc with a white exclamation mark, made once.
    virtual KTImage* getInvalidIndicatorImage();
    // Overlaps the control's top right corner.
    virtual _KTRect getInvalidIndicatorRect(KTGraphicsContext* context, KTControlType type, _KTRect rect);
    virtual _KTRect getControlContentRect(KTControlType type, _KTRect rect);
    virtual _KTRect getControlDrawingRect(KTControlType type, _KTRect rect);
    virtual _KTRect getKeyboardFocusIndicatorDrawingRect(KTControlType type, _KTRect rect);
    virtual _KTRect getControlKnobRect(KTControlType type, _KTRect rect, float value, float size);
    // The line of text in the rectangle placed by the alignment's vertical
    // bits (0x10 top, 0x20 bottom, else centred).
    _KTRect getControlTextRect(KTControlType type, _KTRect rect, KTFont* font, int alignment);
    virtual bool isControlBackgroundOpaque(KTControlType type, _KTRect rect);
    virtual bool scrollBarUsesSingleArrows();
    virtual float getHorizontalScrollerHeight();
    virtual float getVerticalScrollerWidth();
    virtual bool scrollersHaveButtons();
    virtual float getBorderWidthForEmbeddedScollers();
    virtual _KTSize getControlMinimumSize(KTControlType type);
    virtual _KTSize getControlRecommendedSize(KTControlType type);
    virtual _KTSize getControlMaximumSize(KTControlType type);
    virtual _KTSize getPressedButtonTextOffset();
    // 0 (left) for text and data fields, combo boxes and menu cells; else 2.
    virtual int getDefaultTextAlignment(KTControlType type);
    virtual float getHorizontalTextMargin();

    //==============================================================================
    // Windows, menus and clipped views

    virtual void drawWindowBackground(KTGraphicsContext* context, _KTRect rect, _KTRect dirtyRect);
    virtual void drawWindowFrame(KTGraphicsContext* context, _KTRect rect, int flags, _KTRect dirtyRect);
    virtual bool wantsWindowShadows();
    virtual bool suggestsWindowBackgroundCaching();
    // The title "-" is a separator.
    virtual _KTSize getMenuCellSize(KTString* title, KTFont* font, bool withCheckMarkColumn);
    virtual void drawMenuBackground(KTGraphicsContext* context, _KTRect rect, int flags);
    // The submenu arrow points right.
    virtual void drawMenuCell(KTGraphicsContext* context, _KTRect rect, KTString* title, KTFont* font, int alignment,
        bool hasSubmenu, bool enabled, bool selected, bool checked, bool withCheckMarkColumn);
    virtual void drawMenuCell(KTGraphicsContext* context, _KTRect rect, KTString* title, KTFont* font, int alignment,
        bool hasSubmenu, bool enabled, bool selected, bool checked, bool withCheckMarkColumn, KTEdge arrowEdge);
    virtual void drawCheckMark(KTGraphicsContext* context, _KTRect rect, bool enabled, bool checked, bool selected);
    virtual bool drawsClipViewInnerShadow();
    // Rings fading from the edge colour into the colour over the shadow width.
    virtual void drawBackgroundForClippedView(KTGraphicsContext* context, _KTRect rect, _KTRect visibleRect, KTColor* color);
    virtual float getClipViewInnerShadowWidth();

    // A filled triangle of size s pointing towards the edge, its base through
    // the point, in the context's current colour.
    static void _drawArrow(KTGraphicsContext* context, KTEdge edge, _KTPoint point, float size);

private:
    KTAppearanceState _state = 0;
    KTColor* _controlTextColor = nullptr;
    KTDictionary* _colors = nullptr;
};

KTObject* _KTNew_KTAppearance();

// Makes nil current and empties the registry, as the task's clean-up does,
// so that tests can start again from no appearances.
void _KTAppearanceResetRegistry();
