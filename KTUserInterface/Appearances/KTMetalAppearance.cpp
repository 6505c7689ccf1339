// KTMetalAppearance: the brushed-metal theme's palette, gradients, knob disc,
// button glow and window background.
#include "KTUserInterface/Appearances/KTMetalAppearance.h"

#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTColorGradient.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Text/KTFont.h"

#include <cmath>

// Restyles KTAppearance by overriding some of its methods and handing the remaining cases back to
// it. The first initObject mixes two gradients from the palette getters, and the colour getters
// then supply them for enabled buttons, bars and sliders. The circular slider's disc, the volume
// slider's grip line, the glow of pushed-in buttons and the window background are drawn here. The
// glow and the window overlay are rendered offscreen through makeImage on first use and rescaled
// for each drawing. All of these objects are file-level and shared by every instance, so the
// instance that first makes one decides its colours.
KT_IMPLEMENT_CLASS(KTMetalAppearance, KTAppearance)

namespace {

KTColorGradient* raisedGradient = nullptr;
KTColorGradient* pressedGradient = nullptr;
KTImage* glowImage = nullptr;
KTImage* overlayImage = nullptr;
KTImage* tileImage = nullptr;
// Set even when no tile was found, so a missing image is not searched for again at every window
// drawing.
bool tileLookedUp = false;

constexpr float kGlowSide = 41;

// The size shrinks by 2n: 30 by 20 inset by 3 becomes 24 by 14. A small rectangle can come out
// empty or negative.
_KTRect inset(_KTRect r, float n) { return KTMakeRect(r.x + n, r.y + n, r.width - 2 * n, r.height - 2 * n); }

KTFont* fontNamed(const char* family, float height)
{
    return KTFont::getFontWithNameAndStyleOfHeight(KTString::createWithCString(family), 0, height);
}

// The fraction is the weight of the second colour. With 0.4 the dark end lies 40% of the way from
// 0.85 to 0.4, about 0.67; with 0.2 it is about 0.76, which makes the pressed gradient flatter.
// The caller owns the result.
KTColorGradient* makeGradient(KTAppearance* palette, float fraction)
{
    KTColorGradient* gradient = KTNewObject<KTColorGradient>();
    KTColor* light = palette->getLightGrayColor();
    gradient->initWithColorsAndPositions(KTColor::createWithColors(light, palette->getWhiteColor(), fraction), 0.0,
        KTColor::createWithColors(light, palette->getDarkGrayColor(), fraction), 1.0, nullptr);
    return gradient;
}

// A range test, so it depends on the order of the enumerators: a type inserted between these two
// would get the gradients as well.
bool isGradientButton(KTControlType type) { return type >= KTControlTypePushButton && type <= KTControlTypePullDownButton; }

// Draws into an offscreen image of the size and answers it (kept by the caller).
template <class Draw>
KTImage* makeImage(_KTSize size, Draw&& draw)
{
    KTImage* image = KTNewObject<KTImage>();
    image->initOffscreenBitmapWithSize(size);
    image->lockFocus();
    // The exception is held back until the focus is unlocked and the image released. The caller's
    // static then stays null, and the next drawing tries again.
    KTException* failure = KTCatchException([&] { draw(KTGraphicsContext::getCurrentContext()); });
    image->unlockFocus();
    if (failure) {
        image->release();
        failure->raise();
    }
    return image;
}

} // namespace

void _KTMetalAppearanceResetImages()
{
    // The tile and its flag go together: with the flag left set, the background would be drawn
    // without a tile from then on. The glow and the overlay are kept.
    KTReleaseAndClear(tileImage);
    tileLookedUp = false;
}

void KTMetalAppearance::initObject()
{
    KTAppearance::initObject();
    if (!raisedGradient) {
        raisedGradient = makeGradient(this, 0.4f);
        pressedGradient = makeGradient(this, 0.2f);
    }
}

KTColor* KTMetalAppearance::_getRaisedGradient() { return raisedGradient; }
KTColor* KTMetalAppearance::_getPressedGradient() { return pressedGradient; }

KTString* KTMetalAppearance::getTitle() { return KTSTR("Metal"); }
KTString* KTMetalAppearance::getIdentifier() { return KTSTR("MetalAppearance"); }

//==============================================================================
// Palette, fonts and metrics

KTColor* KTMetalAppearance::getDarkGrayColor()
{
    static KTColor* color = KTColor::createStaticWithRGBValues(0.4f, 0.4f, 0.4f);
    return color;
}

KTColor* KTMetalAppearance::getLightGrayColor()
{
    static KTColor* color = KTColor::createStaticWithRGBValues(0.85f, 0.85f, 0.85f);
    return color;
}

KTColor* KTMetalAppearance::getControlBackgroundColor(KTControlType type, char enabled, char pressed)
{
    if (enabled && isGradientButton(type) && raisedGradient)
        return pressed ? pressedGradient : raisedGradient;
    return KTAppearance::getControlBackgroundColor(type, enabled, pressed);
}

KTColor* KTMetalAppearance::getControlKnobColor(KTControlType type, char enabled, char pressed)
{
    if (enabled && raisedGradient
        && (type == KTControlTypeProgressBar || type == KTControlTypeSlider || type == KTControlTypeVolumeSlider))
        return raisedGradient;
    return KTAppearance::getControlKnobColor(type, enabled, pressed);
}

KTFont* KTMetalAppearance::getSystemFont() { return fontNamed("Gill Sans", 12); }
KTFont* KTMetalAppearance::getUserFont() { return fontNamed("Gill Sans", 12); }
KTFont* KTMetalAppearance::getSmallSystemFont() { return fontNamed("Gill Sans", 10); }
KTFont* KTMetalAppearance::getFixedWidthFont() { return fontNamed("Courier", 12); }
bool KTMetalAppearance::wantsWindowShadows() { return true; }
bool KTMetalAppearance::suggestsWindowBackgroundCaching() { return true; }

//==============================================================================
// Controls

void KTMetalAppearance::drawControlBackground(KTGraphicsContext* context, KTControlType type, _KTRect r, KTBorderStyle border,
    KTButtonState state, char enabled, char pressed, char focused)
{
    if (type == KTControlTypeCircularSlider) {
        const float cx = r.x + r.height / 2;
        const float cy = r.y + r.height / 2;
        // Half of the whole-number height less 2, which leaves room for the rims shifted by one: a
        // height of 24 gives 10. At a height of 4 or less nothing is drawn, which also keeps the
        // division by s below from meeting zero.
        const float s = float(int(r.height)) * 0.5f - 2;
        if (!(s > 0))
            return;
        const struct {
            float dx, dy;
            KTColor* color;
        } rims[] = {{-1, 1, getDarkGrayColor()}, {1, -1, getDarkGrayColor()}, {-1, -1, getDarkGrayColor()}, {1, 1, getBlackColor()}};
        for (const auto& rim : rims) {
            context->setColor(rim.color);
            context->fillCircle(KTMakePoint(cx + rim.dx, cy + rim.dy), s);
        }
        // Grey at the rim turning to white at a highlight up and to the left.
        KTColor* rim = KTColor::createWithColors(getDarkGrayColor(), getLightGrayColor(), 0.75f);
        const int n = int(s);
        // Each circle is 1 smaller than the last and its centre moves 0.6 left and up, about 0.85
        // along the diagonal. As that is less than 1, each circle stays inside the one before. For
        // s = 10 the weight of the rim colour falls from 10/10 to 1/10.
        for (int i = 0; i < n; ++i) {
            context->setColor(KTColor::createWithColors(getWhiteColor(), rim, float(n - i) / s));
            context->fillCircle(KTMakePoint(cx - 0.6f * float(i), cy - 0.6f * float(i)), float(n - i));
        }
        return;
    }
    if (type == KTControlTypeVolumeSlider) {
        KTAppearance::drawControlBackground(context, type, KTMakeRect(r.x + (r.width - 6) / 2, r.y, 6, r.height), border, state,
            enabled, pressed, focused);
        return;
    }
    KTAppearance::drawControlBackground(context, type, r, border, state, enabled, pressed, focused);
    // Drawn after the inherited background so that the glow lies on top, and inset by 1 to leave
    // the button's edge visible.
    if (type == KTControlTypePushButton && state == 1)
        fillOnStateButton(context, inset(r, 1));
}

void KTMetalAppearance::drawControlKnob(KTGraphicsContext* context, KTControlType type, _KTRect r, float value, float size,
    char enabled, char pressed, char focused)
{
    KTAppearance::drawControlKnob(context, type, r, value, size, enabled, pressed, focused);
    if (type != KTControlTypeVolumeSlider)
        return;
    const _KTRect knob = inset(getControlKnobRect(type, r, value, size), 3);
    // A dark line with a white one directly below reads as a groove across the middle of the knob.
    const float y = knob.y + knob.height / 2 - 1;
    context->setLineWidth(1);
    context->setColor(getDarkGrayColor());
    context->strokeLine(knob.x, y, knob.x + knob.width - 1, y);
    context->setColor(getWhiteColor());
    context->strokeLine(knob.x, y + 1, knob.x + knob.width - 1, y + 1);
}

void KTMetalAppearance::compositeBorderedImage(KTImage*, _KTRect, KTCompositeMode) {}

void KTMetalAppearance::fillOnStateButton(KTGraphicsContext*, _KTRect r)
{
    if (!(r.width > 0) || !(r.height > 0))
        return;
    if (!glowImage) {
        // Centred on the image itself, so the glow fits every button it is
        // scaled to, wherever that button lies.
        glowImage = makeImage(KTMakeSize(kGlowSide, kGlowSide), [this](KTGraphicsContext* gc) {
            KTColor* blue = KTColor::createWithRGBValues(0.5f, 0.6f, 1);
            // Painted from the outside in, each smaller circle covering the middle of the last:
            // sizes run from 42 down to 2 while the weight of blue falls from 21/21 to 1/21.
            for (int i = 0; i <= 20; ++i) {
                gc->setColor(KTColor::createWithColors(getWhiteColor(), blue, float(21 - i) / 21));
                gc->fillCircle(KTMakePoint(kGlowSide / 2, kGlowSide / 2), float(42 - 2 * i));
            }
        });
    }
    // The one glow image serves all buttons and may still have the size of the last one, so it is
    // scaled on every call.
    glowImage->scaleToSize(KTMakeSize(r.width, r.height));
    glowImage->compositeAtPoint(KTMakePoint(r.x, r.y), 2);
}

//==============================================================================
// Window background

void KTMetalAppearance::drawWindowBackground(KTGraphicsContext*, _KTRect r, _KTRect dirty)
{
    if (!tileLookedUp) {
        tileLookedUp = true;
        tileImage = KTImage::createWithResourceNamed(KTSTR("MetalBG"));
        if (!tileImage)
            tileImage = KTImage::createWithResourceId(13);
        if (tileImage)
            tileImage->retain();
    }
    if (!overlayImage) {
        overlayImage = makeImage(KTMakeSize(512, 128), [this](KTGraphicsContext* gc) {
            gc->setLineWidth(1);
            // Lines are drawn in pairs from both sides towards the middle at 256, dark at the
            // edges and lighter inwards. The last weight is 256/259, just short of the full light
            // grey.
            for (int i = 0; i <= 256; ++i) {
                gc->setColor(KTColor::createWithColors(getDarkGrayColor(), getLightGrayColor(), float(i) / 259));
                gc->strokeLine(float(i), 0, float(i), 128);
                gc->strokeLine(float(512 - i), 0, float(512 - i), 128);
            }
        });
    }
    const _KTSize tile = tileImage ? tileImage->getSize() : KTMakeSize(0, 0);
    // An empty tile must not reach the loops below, since a step of 0 would never end them.
    const bool tiled = tile.width > 0 && tile.height > 0;
    if (tiled) {
        tileImage->scaleToOriginalSize();
        // Tiles are laid from 0, 0 and r gives only the extent: for a width of 200 and a tile 64
        // wide, x takes 0, 64, 128 and 192. Tiles outside the dirty rectangle are skipped.
        for (float y = 0; y < r.height - 1; y += tile.height)
            for (float x = 0; x < r.width - 1; x += tile.width)
                if (KTIntersectsRect(KTMakeRect(x, y, tile.width, tile.height), dirty))
                    tileImage->drawAtPoint(KTMakePoint(x, y));
    }
    overlayImage->scaleToSize(KTMakeSize(r.width, r.height));
    // Without a tile there is nothing to shade, so the overlay itself becomes the background.
    if (tiled)
        overlayImage->compositeAtPoint(KTMakePoint(0, 0), 3);
    else
        overlayImage->drawAtPoint(KTMakePoint(0, 0));
}
