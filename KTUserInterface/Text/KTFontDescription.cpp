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
    _describesOwner = false;
    KTAssign(_name, name);
}

void KTFontDescription::setHeight(float height)
{
    KTReleaseAndClear(_font);
    _describesOwner = false;
    _height = height;
}

void KTFontDescription::setStyleMask(int mask)
{
    KTReleaseAndClear(_font);
    _describesOwner = false;
    _style = mask;
}

KTFont* KTFontDescription::getFont()
{
    if (_font)
        return _font;
    if (_describesOwner && _ownerFont)
        return _ownerFont;
    // A decoded description may name no family at all: no font, not a failure.
    KTString* name = KTCast<KTString>(_name);
    if (!name)
        return nullptr;
    KTFont* found = KTFont::getFontWithNameAndStyleOfHeight(name, _style, _height);
    // Kept unless it is the owner, which keeps this description.
    if (found != _ownerFont)
        KTAssign(_font, found);
    return found;
}

void KTFontDescription::setFont(KTFont* font)
{
    if (font && font == _ownerFont) {
        KTReleaseAndClear(_font);
        _describesOwner = true;
    } else
        KTAssign(_font, font);
}
