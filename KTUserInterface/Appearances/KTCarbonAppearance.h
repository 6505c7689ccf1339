// KTCarbonAppearance ("Aqua", identifier "CarbonAppearance"): the default
// appearance, the one that looks like the user's desktop. Buttons, check
// boxes, radio buttons, pop-ups, sliders, progress bars, scroll bars, text
// field frames, tabs, group boxes, focus rings and menu backgrounds are drawn
// by the desktop theme's painter (Platform/Graphics/PlatformThemePainter.h) in
// its small sizes; everything else is the simple appearance's drawing. Metal
// windows switch on its metal variant while they draw their background.
//
//     KTAppearance* theme = KTAppearance::getAppearanceWithIdentifier(KTSTR("CarbonAppearance"));
//
// The painter is GTK's over a display and the headless one without; tests
// hand in a recording painter. The appearance state is the window's
// activity: 1 draws buttons inactive, any non-zero state draws tracks inactive.
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Appearances/KTAppearance.h"

namespace Platform {
class ThemePainter;
}

class KTCarbonAppearance : public KTAppearance {
    KT_DECLARE_CLASS(KTCarbonAppearance)
public:
    KTCarbonAppearance();
    KTString* getTitle() override;
    KTString* getIdentifier() override;

    //==============================================================================
    // The desktop theme

    // Set by a metal window's root view around the drawing of its background.
    void setIsMetal(bool metal) { _isMetal = metal; }
    bool isMetal() const { return _isMetal; }
    // The painter every appearance of this class draws with: the one handed
    // in, else GTK's while the event loop runs over a display, else the
    // headless one. Not owned; nil goes back to the choice by display.
    static Platform::ThemePainter* _getThemePainter();
    // Only tests hand in a painter; the program draws with the display's.
    static void _setThemePainter(Platform::ThemePainter* painter);

    KTFont* getSystemFont() override;
    KTFont* getSmallSystemFont() override;
    KTFont* getUserFont() override;
    KTFont* getFixedWidthFont() override;

    KTColor* getDarkGrayColor() override;
    KTColor* getLightGrayColor() override;
    KTColor* getWindowBackgroundColor() override;
    KTColor* getSelectedTextBackgroundColor(KTControlType type, char enabled) override;
    KTColor* getMarkedTextBackgroundColor(KTControlType type, char enabled) override;
    KTColor* getMenuSelectedTextColor() override;
    KTColor* getMenuSelectedTextBackgroundColor() override;

    bool wantsWindowShadows() override;
    float getHorizontalTextMargin() override;
    float getHorizontalScrollerHeight() override;
    float getVerticalScrollerWidth() override;
    bool suggestsWindowBackgroundCaching() override;
    bool drawsClipViewInnerShadow() override;
    _KTSize getMenuCellSize(KTString* title, KTFont* font, bool withCheckMarkColumn) override;
    bool scrollBarUsesSingleArrows() override;

    void drawBorder(KTGraphicsContext* context, KTBorderStyle style, _KTRect rect) override;
    void addBorderPath(KTGraphicsContext* context, KTBorderStyle style, _KTRect rect) override;
    void drawKeyboardFocusIndicator(KTGraphicsContext* context, _KTRect rect) override;
    void drawWindowBackground(KTGraphicsContext* context, _KTRect rect, _KTRect dirtyRect) override;
    void drawMenuBackground(KTGraphicsContext* context, _KTRect rect, int flags) override;

    _KTRect getControlDrawingRect(KTControlType type, _KTRect rect) override;
    _KTRect getControlContentRect(KTControlType type, _KTRect rect) override;
    _KTRect getControlKnobRect(KTControlType type, _KTRect rect, float value, float size) override;
    void drawControlBackground(KTGraphicsContext* context, KTControlType type, _KTRect rect, KTBorderStyle border,
        KTButtonState state, char enabled, char pressed, char focused) override;
    void drawControlKnob(KTGraphicsContext* context, KTControlType type, _KTRect rect, float value, float size,
        char enabled, char pressed, char focused) override;
    void drawControlText(KTGraphicsContext* context, KTControlType type, _KTRect rect, KTString* text, KTFont* font,
        int alignment, char enabled, char pressed, char focused) override;

private:
    void drawThemeButton(KTGraphicsContext* context, KTControlType type, _KTRect rect, KTBorderStyle border,
        KTButtonState state, char enabled, char pressed, char focused);

    bool _isMetal = false;
};

KTObject* _KTNew_KTCarbonAppearance();
