// KTColor: the framework's colour value, red, green, blue and alpha as floats
// (red, green and blue kept within 0 to 1, alpha as given). The graphics
// context holds one as its current colour; gradients (KTColorGradient.h) are
// colours that are not solid and fill rectangles themselves.
//
//     KTColor* red = KTColor::createWithRGBValues(1, 0, 0);     // autoreleased
//     KTGraphicsContext::getCurrentContext()->setColor(red);
//     KTColor::lightGrayColor()->fillRect(KTMakeRect(0, 0, 10, 10));
//
// Archive: class version 1 writes the four components as floats; version 0
// archives have no alpha and read it as 1.
//
// Threads: main thread only (the named and shared colours are made on first
// use without a lock).
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTGeometry.h"

#include <cstdint>

class KTColor : public KTObject {
    KT_DECLARE_CLASS(KTColor)
public:
    static void setUpClassDescription(KTClassDescription* d);

    //==============================================================================
    // Creation

    // Autoreleased; red, green and blue clamped to 0...1, alpha 1.
    static KTColor* createWithRGBValues(float red, float green, float blue);
    // A grey of the given brightness, 0 (black) to 1 (white).
    static KTColor* createWithWhiteValue(float white) { return createWithRGBValues(white, white, white); }
    // The same clamping; alpha kept as given.
    static KTColor* createWithRGBAValues(float red, float green, float blue, float alpha);
    static KTColor* createWithHSBValues(float hue, float saturation, float brightness);
    // Never released: for colours kept for the life of the process.
    static KTColor* createStaticWithRGBValues(float red, float green, float blue);
    static KTColor* createStaticWithHSBValues(float hue, float saturation, float brightness);
    static KTColor* crateStaticWithPrivateValue(int16_t value);
    // Autoreleased: a + (b - a) f for each component, red, green and blue
    // clamped to 0...1, alpha not.
    static KTColor* createWithColors(KTColor* a, KTColor* b, float f);

    // The named colours, made once.
    static KTColor* darkGrayColor();
    static KTColor* lightGrayColor();
    static KTColor* blackColor();
    static KTColor* whiteColor();

    // Hue, saturation and brightness to red, green and blue, worked in the
    // desktop platform's fixed point so that results match it to the bit.
    // Saturation and brightness are taken within 0...1; a hue of 1 or more,
    // or below 0, gives the colours of hue 0.
    static void convertHSBToRGB(float hue, float saturation, float brightness, float* red, float* green, float* blue);

    //==============================================================================
    // Components

    float getRedValue() const { return _red; }
    float getGreenValue() const { return _green; }
    float getBlueValue() const { return _blue; }
    float getAlphaValue() const { return _alpha; }
    void setRedValue(float value);
    void setGreenValue(float value);
    void setBlueValue(float value);
    void setAlphaValue(float value) { _alpha = value; }
    // All four as they are, without clamping (the gradients' interpolations).
    void _setComponents(float red, float green, float blue, float alpha);

    //==============================================================================
    // Drawing

    // Makes an opaque copy of the colour the current context's colour.
    void set();
    virtual bool isSolid();
    // Fills the rectangle in the current graphics context, which must exist.
    virtual void fillRect(_KTRect rect);
    // The same red, green and blue with alpha 0.5, autoreleased.
    virtual KTColor* getBlackAlphaColor();

    // Red, green and blue alike; alpha takes no part.
    bool isEqualTo(KTObject* other) override;
    void initWithCoder(KTCoder* coder) override;
    void encodeWithCoder(KTCoder* coder) override;

private:
    float _red = 0;
    float _green = 0;
    float _blue = 0;
    float _alpha = 1;
    int16_t _privateValue = 0;
};

KTObject* _KTNew_KTColor();
