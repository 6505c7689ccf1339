// KTColor: creation, the fixed-point HSB conversion, drawing and archiving.
#include "KTUserInterface/Graphics/KTColor.h"

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"

#include <cmath>

// Creates, mixes, converts, draws and archives colours made of red, green, blue and alpha. The RGB
// and HSB factories meet in newColor, which limits the three colour channels to 0...1 but takes
// alpha as given. The plain factories return autoreleased objects, while the static ones leave the
// new reference with the caller, as the shared greys, black and white need. Drawing goes through
// the current graphics context, which must exist.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTColor, KTObject, KTColor::setUpClassDescription)

void KTColor::setUpClassDescription(KTClassDescription* d)
{
    KT_ATTRIBUTE_MEMBER(d, KTColor, _red);
    KT_ATTRIBUTE_MEMBER(d, KTColor, _green);
    KT_ATTRIBUTE_MEMBER(d, KTColor, _blue);
    KT_ATTRIBUTE_MEMBER(d, KTColor, _alpha);
}

namespace {

float clampUnit(float value)
{
    if (value < 0)
        return 0;
    return value > 1 ? 1 : value;
}

KTColor* newColor(float red, float green, float blue, float alpha)
{
    KTColor* color = KTNewObject<KTColor>();
    color->_setComponents(clampUnit(red), clampUnit(green), clampUnit(blue), alpha);
    return color;
}

} // namespace

//==============================================================================
// Creation

KTColor* KTColor::createWithRGBValues(float red, float green, float blue)
{
    return static_cast<KTColor*>(newColor(red, green, blue, 1)->autorelease());
}

KTColor* KTColor::createWithRGBAValues(float red, float green, float blue, float alpha)
{
    return static_cast<KTColor*>(newColor(red, green, blue, alpha)->autorelease());
}

KTColor* KTColor::createWithHSBValues(float hue, float saturation, float brightness)
{
    float red, green, blue;
    convertHSBToRGB(hue, saturation, brightness, &red, &green, &blue);
    return createWithRGBValues(red, green, blue);
}

KTColor* KTColor::createStaticWithRGBValues(float red, float green, float blue) { return newColor(red, green, blue, 1); }

KTColor* KTColor::createStaticWithHSBValues(float hue, float saturation, float brightness)
{
    float red, green, blue;
    convertHSBToRGB(hue, saturation, brightness, &red, &green, &blue);
    return createStaticWithRGBValues(red, green, blue);
}

KTColor* KTColor::crateStaticWithPrivateValue(int16_t value)
{
    // Only the private value is set; the channels keep what a new object starts with.
    KTColor* color = KTNewObject<KTColor>();
    color->_privateValue = value;
    return color;
}

KTColor* KTColor::createWithColors(KTColor* a, KTColor* b, float f)
{
    KTAssert(a != nullptr);
    KTAssert(b != nullptr);
    KTColor* color = KTNewObject<KTColor>();
    // Linear mixing: f = 0 gives a and f = 1 gives b, so red 0.2 and 0.6 with f = 0.25 give 0.3.
    // An f outside 0...1 runs past the two colours; the colour channels are then limited, alpha is
    // not.
    color->_setComponents(clampUnit(a->_red + (b->_red - a->_red) * f), clampUnit(a->_green + (b->_green - a->_green) * f),
        clampUnit(a->_blue + (b->_blue - a->_blue) * f), a->_alpha + (b->_alpha - a->_alpha) * f);
    return static_cast<KTColor*>(color->autorelease());
}

KTColor* KTColor::darkGrayColor()
{
    // Made on the first call and shared by all callers from then on, so a setter used on it would
    // change the colour everywhere.
    static KTColor* const color = createStaticWithRGBValues(0.333333f, 0.333333f, 0.333333f);
    return color;
}

KTColor* KTColor::lightGrayColor()
{
    static KTColor* const color = createStaticWithRGBValues(0.66666f, 0.66666f, 0.66666f);
    return color;
}

KTColor* KTColor::blackColor()
{
    static KTColor* const color = createStaticWithRGBValues(0, 0, 0);
    return color;
}

KTColor* KTColor::whiteColor()
{
    static KTColor* const color = createStaticWithRGBValues(1, 1, 1);
    return color;
}

//==============================================================================
// HSB

void KTColor::convertHSBToRGB(float hue, float saturation, float brightness, float* red, float* green, float* blue)
{
    // Without saturation the hue has no effect. The brightness is passed on as it is, neither
    // limited nor rounded to the fixed-point steps.
    if (saturation == 0) {
        *red = *green = *blue = brightness;
        return;
    }
    constexpr uint32_t kUnit = 32760;  // 8 × 4095
    // Values outside 0...1 would leave the 16-bit range of the fixed point;
    // they are taken at the nearest end instead.
    auto toFixed = [](float value) -> uint16_t {
        // Written as a negated test so that NaN also becomes 0; converting NaN to an integer is
        // undefined.
        if (!(value > 0))
            return 0;
        if (value > 1)
            value = 1;
        // The added 1/65520 is half a fixed-point step, so the truncating cast rounds to the
        // nearest step: 0.5 becomes 16380.5 and then 16380.
        return uint16_t((value + 1.0f / 65520.0f) * float(kUnit));
    };
    // Multiplies two fractions of kUnit. The largest product, 32760 × 32760 = 1073217600, fits in
    // 32 bits, and dividing by 8 and then 4095 brings it back to 32760.
    auto product = [](uint32_t a, uint32_t b) -> uint32_t { return (a * b / 8) / 4095; };

    const uint32_t v = toFixed(brightness);
    const uint32_t s = toFixed(saturation);
    const float sixHue = 6 * hue;
    // The sector of the colour circle. The range test comes before the cast because converting a
    // float too large for int is undefined. Hue 1 gives sector 6 with fraction 0, which the
    // default case turns into the same colour as hue 0; negative hues end there too, as their
    // fraction becomes 0.
    const int i = std::isfinite(sixHue) && std::fabs(sixHue) < 1e9f ? int(sixHue) : 0;
    const uint32_t f = toFixed(std::isfinite(sixHue) ? sixHue - float(i) : 0);
    // p is the lowest channel, q the one falling through the sector and t the one rising.
    const uint32_t p = product(kUnit - s, v);
    const uint32_t q = product(v, kUnit - product(f, s));
    // Derived from the rounded p and q instead of a third product. q never exceeds v, so the
    // unsigned subtraction cannot wrap.
    const uint32_t t = v + p - q;
    uint32_t r, g, b;
    // Hue 0.25 at full saturation and brightness has sector 1 and f = 16380, so p = 0 and q =
    // 16380; the result is red 0.5, green 1, blue 0.
    switch (i) {
    case 1: r = q; g = v; b = p; break;
    case 2: r = p; g = v; b = t; break;
    case 3: r = p; g = q; b = v; break;
    case 4: r = t; g = p; b = v; break;
    case 5: r = v; g = p; b = q; break;
    default: r = v; g = t; b = p; break;
    }
    *red = float(r) / float(kUnit);
    *green = float(g) / float(kUnit);
    *blue = float(b) / float(kUnit);
}

//==============================================================================
// Components

void KTColor::setRedValue(float value) { _red = clampUnit(value); }

void KTColor::setGreenValue(float value) { _green = clampUnit(value); }

void KTColor::setBlueValue(float value) { _blue = clampUnit(value); }

// Stores the values unchecked; newColor and createWithColors limit the colour channels before
// calling it.
void KTColor::_setComponents(float red, float green, float blue, float alpha)
{
    _red = red;
    _green = green;
    _blue = blue;
    _alpha = alpha;
}

//==============================================================================
// Drawing

void KTColor::set()
{
    KTGraphicsContext* gc = KTGraphicsContext::getCurrentContext();
    KTAssert(gc);
    // The context receives a new colour with alpha 1, so this object's alpha is not passed on;
    // fillRect hands over the object itself.
    gc->setColor(createWithRGBValues(_red, _green, _blue));
}

bool KTColor::isSolid() { return true; }

void KTColor::fillRect(_KTRect rect)
{
    KTGraphicsContext* gc = KTGraphicsContext::getCurrentContext();
    KTAssert(gc);
    gc->setColor(this);
    gc->fillRect(rect);
}

// Keeps this colour's own channels and leaves the receiver unchanged; only the new object has
// alpha 0.5.
KTColor* KTColor::getBlackAlphaColor() { return createWithRGBAValues(_red, _green, _blue, 0.5f); }

bool KTColor::isEqualTo(KTObject* other)
{
    if (!other || !other->isKindOfClassOfObject(this))
        return false;
    if (other == this)
        return true;
    auto* color = static_cast<KTColor*>(other);
    // Alpha takes no part, so a colour equals its own half-transparent version from
    // getBlackAlphaColor.
    return _red == color->_red && _green == color->_green && _blue == color->_blue;
}

//==============================================================================
// Archiving

void KTColor::encodeWithCoder(KTCoder* coder)
{
    KTObject::encodeWithCoder(coder);
    // Version 1 marks an archive that includes alpha. The four floats carry no names, so their
    // order must stay the same as in initWithCoder.
    coder->setVersionForClassname(KTSTR("KTColor"), 1);
    coder->encodeFloat(_red);
    coder->encodeFloat(_green);
    coder->encodeFloat(_blue);
    coder->encodeFloat(_alpha);
}

void KTColor::initWithCoder(KTCoder* coder)
{
    KTObject::initWithCoder(coder);
    const int version = coder->getVersionForClassname(KTSTR("KTColor"));
    _red = coder->decodeFloat();
    _green = coder->decodeFloat();
    _blue = coder->decodeFloat();
    // A version 0 archive holds only three floats; reading a fourth would take data that is not
    // the colour's. Alpha then keeps the value the object already had.
    if (version > 0)
        _alpha = coder->decodeFloat();
}
