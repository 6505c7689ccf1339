// KTMetalAppearance ("Metal", identifier "MetalAppearance"): a built-in theme
// drawn by the framework itself: a brushed-metal window background (a tiled
// "MetalBG" image under a shading overlay), grey gradients on buttons and
// bars, a blue glow inside pushed-in push buttons, a shaded knob disc and
// Gill Sans fonts. Everything else is the simple appearance's drawing in
// this theme's palette.
//
//     KTAppearance* theme = KTAppearance::getAppearanceWithIdentifier(KTSTR("MetalAppearance"));
//
// The gradients, the glow image, the tile and the overlay are made once for
// the process.
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Appearances/KTAppearance.h"

class KTImage;

using KTCompositeMode = int;

class KTMetalAppearance : public KTAppearance {
    KT_DECLARE_CLASS(KTMetalAppearance)
public:
    void initObject() override;
    KTString* getTitle() override;
    KTString* getIdentifier() override;

    //==============================================================================
    // Palette, fonts and metrics

    KTColor* getDarkGrayColor() override;
    KTColor* getLightGrayColor() override;
    // Enabled push, switch, radio, pop-up and pull-down buttons: the pressed
    // or the raised gradient.
    KTColor* getControlBackgroundColor(KTControlType type, char enabled, char pressed) override;
    // Enabled progress bars, sliders and volume sliders: the raised gradient.
    KTColor* getControlKnobColor(KTControlType type, char enabled, char pressed) override;
    // "Gill Sans" 12 and 10, "Courier" 12; nil where the family is missing.
    KTFont* getSystemFont() override;
    KTFont* getSmallSystemFont() override;
    KTFont* getUserFont() override;
    KTFont* getFixedWidthFont() override;
    bool wantsWindowShadows() override;
    bool suggestsWindowBackgroundCaching() override;

    //==============================================================================
    // Drawing

    void drawControlBackground(KTGraphicsContext* context, KTControlType type, _KTRect rect, KTBorderStyle border,
        KTButtonState state, char enabled, char pressed, char focused) override;
    void drawControlKnob(KTGraphicsContext* context, KTControlType type, _KTRect rect, float value, float size,
        char enabled, char pressed, char focused) override;
    // The "MetalBG" tile (else the image of resource id 13) repeated over the
    // rectangles that meet the dirty one, under the shading overlay.
    void drawWindowBackground(KTGraphicsContext* context, _KTRect rect, _KTRect dirtyRect) override;

    //==============================================================================
    // Operations of this theme

    // Nothing in this theme.
    virtual void compositeBorderedImage(KTImage* image, _KTRect rect, KTCompositeMode mode);
    // The blue glow of a pushed-in button, scaled over the rectangle.
    virtual void fillOnStateButton(KTGraphicsContext* context, _KTRect rect);

    // The raised and pressed gradients (made by the first initObject).
    static KTColor* _getRaisedGradient();
    static KTColor* _getPressedGradient();
};

KTObject* _KTNew_KTMetalAppearance();

// Forgets the window background's tile, so that tests can look it up again.
void _KTMetalAppearanceResetImages();
