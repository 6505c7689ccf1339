// KTFontDescription: the values, the archive keys and the looked-up font.
#include "KTUserInterface/Text/KTFontDescription.h"

#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Text/KTFont.h"

KT_IMPLEMENT_CLASS_WITH_SETUP(KTFontDescription, KTObject, KTFontDescription::setUpClassDescription)

void KTFontDescription::setUpClassDescription(KTClassDescription* d)
{
    KT_RELATIONSHIP_MEMBER(d, KTFontDescription, _name, "KTString", false);
    KT_ATTRIBUTE_MEMBER(d, KTFontDescription, _height);
    KT_ATTRIBUTE_MEMBER(d, KTFontDescription, _style);
}

void KTFontDescription::releaseObjects()
{
    KTReleaseAndClear(_name);
    KTReleaseAndClear(_font);
    KTObject::releaseObjects();
}

void KTFontDescription::setName(KTString* name)
{
    KTReleaseAndClear(_font);
    KTAssign(_name, name);
}

void KTFontDescription::setHeight(float height)
{
    KTReleaseAndClear(_font);
    _height = height;
}

void KTFontDescription::setStyleMask(int mask)
{
    KTReleaseAndClear(_font);
    _style = mask;
}

KTFont* KTFontDescription::getFont()
{
    // A decoded description may name no family at all: no font, not a failure.
    if (!_font)
        if (KTString* name = KTCast<KTString>(_name))
            KTAssign(_font, KTFont::getFontWithNameAndStyleOfHeight(name, _style, _height));
    return _font;
}

void KTFontDescription::setFont(KTFont* font) { KTAssign(_font, font); }
