// KTCharacterFormat: attributes, their engine style, equality and decoding.
#include "KTUserInterface/Text/KTCharacterFormat.h"

#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Text/KTFont.h"
#include "KTUserInterface/Text/KTFontDescription.h"
#include "Platform/Text/PlatformTextStyle.h"

#include <cmath>

// Mirrors font, colour and rendering style into the engine style _private. A setter stores the
// attribute first and then calls its writer (fontDidChange, writeColor, writeRenderingOptions),
// which reads the member and creates the engine style if there is none yet. Decoding fills the
// members without the setters, so awakeAfterUsingCoder checks them and brings the engine style up
// to date itself. The font is kept both as an object and as a description; the description is
// archived, and the font is found from it again.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTCharacterFormat, KTObject, KTCharacterFormat::setUpClassDescription)
KT_IMPLEMENT_METHOD_TABLE(KTCharacterFormat, KTObject,
    KT_SETTER(KTCharacterFormat, "setFont", "KTFont *", setFont),
    KT_GETTER(KTCharacterFormat, "getFont", "KTFont *", getFont))

void KTCharacterFormat::setUpClassDescription(KTClassDescription* d)
{
    KT_RELATIONSHIP_MEMBER(d, KTCharacterFormat, _textColor, "KTColor", false);
    KT_ATTRIBUTE_MEMBER(d, KTCharacterFormat, _renderingStyle);
    KT_RELATIONSHIP_MEMBER(d, KTCharacterFormat, _fontDescription, "KTFontDescription", false);
}

namespace {

// initObject copies this value, so a later change leaves existing formats as they are.
KTRenderingStyle gDefaultRenderingStyle = 0;
KTColor* gDefaultTextColor = nullptr;
bool gAutosubstitutesFont = false;

int renderingOptionsOf(KTRenderingStyle style)
{
    switch (style) {
    case 1: return PlatformTextRenderingAntialiased;
    case 2: return PlatformTextRenderingAliased;
    default: return PlatformTextRenderingDefault;
    }
}

} // namespace

//==============================================================================
// Class-wide defaults

KTRenderingStyle KTCharacterFormat::getDefaultRenderingStyle() { return gDefaultRenderingStyle; }

void KTCharacterFormat::setDefaultRenderingStyle(KTRenderingStyle style) { gDefaultRenderingStyle = style; }

KTColor* KTCharacterFormat::getDefaultTextColor()
{
    if (!gDefaultTextColor)
        KTAssign(gDefaultTextColor, KTColor::createWithRGBValues(0, 0, 0));
    return gDefaultTextColor;
}

void KTCharacterFormat::setDefaultTextColor(KTColor* textColor)
{
    KTAssert(textColor);
    KTAssign(gDefaultTextColor, textColor);
}

void KTCharacterFormat::setAutosubstitutesFont(bool substitutes) { gAutosubstitutesFont = substitutes; }

bool KTCharacterFormat::autosubstitutesFont() { return gAutosubstitutesFont; }

//==============================================================================
// Lifecycle

void KTCharacterFormat::initObject()
{
    KTObject::initObject();
    if (!_private)
        _private = new PlatformTextStyle;
    setTextColor(getDefaultTextColor());
    // While the default is 0 this returns at once in a new format, as _renderingStyle starts at 0,
    // and the engine style keeps the options it was created with.
    setRenderingStyle(gDefaultRenderingStyle);
}

void KTCharacterFormat::releaseObjects()
{
    delete _private;
    _private = nullptr;
    KTReleaseAndClear(_font);
    KTReleaseAndClear(_textColor);
    KTReleaseAndClear(_fontDescription);
    KTObject::releaseObjects();
}

void KTCharacterFormat::initWithFont(KTFont* font)
{
    KTAssert(font);
    setFont(font);
}

//==============================================================================
// Attributes

void KTCharacterFormat::setFont(KTFont* font)
{
    KTAssert(font);
    KTAssign(_font, font);
    // Taken together with the font so that the description, which is the archived half, matches
    // it.
    KTAssign(_fontDescription, font->getFontDescription());
    fontDidChange();
}

KTFont* KTCharacterFormat::getFont()
{
    // A description whose font cannot be found leaves _font null, and the next call tries again.
    if (!_font && _fontDescription)
        if (KTFont* font = _fontDescription->getFont())
            setFont(font);
    return _font;
}

void KTCharacterFormat::fontDidChange()
{
    if (!_private)
        _private = new PlatformTextStyle;
    // Without a font record the engine style keeps the font and size it had.
    if (!_font || !_font->getPrivate())
        return;
    _private->setFont(_font->getPrivate()->font, _font->getPrivate()->face);
    // The size goes over in units of 1/65536: height 12 becomes 12 * 65536 = 786432. The product
    // is computed in double and clamped to 0 through 2147483647, so that it fits into int32_t.
    const double size = std::trunc(double(_font->getHeight()) * 65536.0);
    _private->setSize(int32_t(std::fmax(0.0, std::fmin(2147483647.0, size))));
}

void KTCharacterFormat::setTextColor(KTColor* color)
{
    KTAssign(_textColor, color);
    writeColor();
}

KTColor* KTCharacterFormat::getTextColor() { return _textColor; }

void KTCharacterFormat::writeColor()
{
    if (!_private)
        _private = new PlatformTextStyle;
    // A null colour is written as the default one, while _textColor stays null and getTextColor
    // goes on returning null.
    KTColor* color = KTCast<KTColor>(_textColor);
    if (!color)
        color = getDefaultTextColor();
    _private->setColor(color->getRedValue(), color->getGreenValue(), color->getBlueValue(), color->getAlphaValue());
}

KTRenderingStyle KTCharacterFormat::getRenderingStyle() { return _renderingStyle; }

void KTCharacterFormat::setRenderingStyle(KTRenderingStyle style)
{
    if (style == _renderingStyle)
        return;
    _renderingStyle = style;
    writeRenderingOptions();
}

void KTCharacterFormat::writeRenderingOptions()
{
    if (!_private)
        _private = new PlatformTextStyle;
    _private->setRenderingOptions(renderingOptionsOf(_renderingStyle));
}

//==============================================================================
// Equality and decoding

bool KTCharacterFormat::isEqualTo(KTObject* other)
{
    if (other == this)
        return true;
    // The exact class is compared, so an instance of a subclass does not equal a plain format, and
    // the cast below holds.
    if (!other || other->getClassDescription() != getClassDescription())
        return false;
    auto* format = static_cast<KTCharacterFormat*>(other);
    KTFont* otherFont = format->getFont();
    if (!(_font == otherFont || (_font && otherFont && _font->isEqualTo(otherFont))))
        return false;
    KTColor* otherColor = format->getTextColor();
    return _textColor == otherColor || (_textColor && otherColor && _textColor->isEqualTo(otherColor));
}

void KTCharacterFormat::awakeAfterUsingCoder(KTCoder* coder)
{
    KTObject::awakeAfterUsingCoder(coder);
    // An archive is outside input: members of another class than declared
    // count as missing.
    if (_textColor && !KTCast<KTColor>(_textColor))
        KTAssign(_textColor, getDefaultTextColor());
    if (_fontDescription && !KTCast<KTFontDescription>(_fontDescription))
        KTReleaseAndClear(_fontDescription);
    // The font lookup below goes through the description, so an archive without a usable one is
    // refused.
    KTAssert(_fontDescription);
    // Colour and rendering style were decoded into the members only; the
    // engine style takes them as well as the font.
    writeColor();
    // setRenderingStyle would return early here, as the member already holds the decoded value.
    writeRenderingOptions();
    // setFont also replaces the description. When the system font steps in, the family named in
    // the archive is gone from this format; without substitution _font stays null and the
    // description is kept, so getFont can look again later.
    if (KTFont* font = _fontDescription->getFont())
        setFont(font);
    else if (gAutosubstitutesFont)
        setFont(KTFont::getSystemFontOfHeight(_fontDescription->getHeight()));
}
