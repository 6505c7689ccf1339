// KTParagraphFormat and KTParagraphTab: plain values with their archive keys.
#include "KTUserInterface/Text/KTParagraphFormat.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTUserInterface/Text/KTCharacterFormat.h"

// Stores the look of a paragraph and its tab stops as plain values. Most setters of the format
// return the format itself, so that calls can be chained. They only store and tell no layout, so a
// changed alignment reaches a paragraph layout only when the format is applied to it again.
KT_IMPLEMENT_CLASS(KTParagraphTab, KTObject)
KT_IMPLEMENT_CLASS_WITH_SETUP(KTParagraphFormat, KTObject, KTParagraphFormat::setUpClassDescription)

KTParagraphTab* KTParagraphTab::setLocation(float location)
{
    _location = location;
    return this;
}

float KTParagraphTab::getLocation() { return _location; }

KTParagraphTab* KTParagraphTab::setAlignment(int alignment)
{
    _alignment = alignment;
    return this;
}

int KTParagraphTab::getAlignment() { return _alignment; }

void KTParagraphFormat::setUpClassDescription(KTClassDescription* d)
{
    KT_ATTRIBUTE_MEMBER(d, KTParagraphFormat, _textAlignment);
    KT_ATTRIBUTE_MEMBER(d, KTParagraphFormat, _lineSpacing);
    KT_RELATIONSHIP_MEMBER(d, KTParagraphFormat, _defaultCharacterFormat, "KTCharacterFormat", false);
    KT_RELATIONSHIP_MEMBER(d, KTParagraphFormat, _tabs, "KTParagraphTab", true);
}

void KTParagraphFormat::initObject()
{
    KTObject::initObject();
    _textAlignment = 0;
    _lineSpacing = 2.0f;
    // An existing list is kept, so running this again neither leaks it nor loses its tabs.
    if (!_tabs)
        _tabs = KTNewObject<KTList>();
}

void KTParagraphFormat::releaseObjects()
{
    KTReleaseAndClear(_defaultCharacterFormat);
    KTReleaseAndClear(_tabs);
    KTObject::releaseObjects();
}

KTParagraphFormat* KTParagraphFormat::setTextAlignment(int alignment)
{
    _textAlignment = alignment;
    return this;
}

int KTParagraphFormat::getTextAlignment() { return _textAlignment; }

void KTParagraphFormat::setDefaultCharacterFormat(KTCharacterFormat* format) { KTAssign(_defaultCharacterFormat, format); }

// The result is null for an object of another class, and KTParagraphLayout::awakeAfterUsingCoder
// relies on that to replace an unusable format.
KTCharacterFormat* KTParagraphFormat::getDefaultCharacterFormat()
{
    // A decoded format may hold something else under the key.
    return KTCast<KTCharacterFormat>(_defaultCharacterFormat);
}

KTParagraphFormat* KTParagraphFormat::setLineSpacing(float spacing)
{
    _lineSpacing = spacing;
    return this;
}

float KTParagraphFormat::getLineSpacing() { return _lineSpacing; }

void KTParagraphFormat::addTab(KTParagraphTab* tab)
{
    // The list is missing on a format made without initObject, as decoded objects are, so it is
    // made on first use.
    if (!_tabs)
        _tabs = KTNewObject<KTList>();
    _tabs->addObject(tab);
}

void KTParagraphFormat::removeTab(KTParagraphTab* tab)
{
    if (_tabs)
        _tabs->removeObject(tab);
}

void KTParagraphFormat::setTabs(KTList* tabs)
{
    if (!_tabs)
        _tabs = KTNewObject<KTList>();
    _tabs->setObjects(tabs);
}

KTList* KTParagraphFormat::getTabs() { return _tabs; }

// No copy is made, so a change to the result changes this format too.
KTParagraphFormat* KTParagraphFormat::getNextParagraphFormat() { return this; }
