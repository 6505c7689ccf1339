// The combo box's item.
#include "KTUserInterface/Controls/KTComboBoxItem.h"

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Strings/KTString.h"

KT_IMPLEMENT_CLASS_WITH_SETUP(KTComboBoxItem, KTObject, KTComboBoxItem::setUpClassDescription)

void KTComboBoxItem::initObject()
{
    KTObject::initObject();
    KTAssign(_title, KTString::getEmptyString());
    _enabled = true;
    _shortCuts = KTNewObject<KTList>();
}

void KTComboBoxItem::releaseObjects()
{
    KTReleaseAndClear(_title);
    KTReleaseAndClear(_identifier);
    KTReleaseAndClear(_shortCuts);
    KTObject::releaseObjects();
}

void KTComboBoxItem::setUpClassDescription(KTClassDescription* d)
{
    KT_ATTRIBUTE_MEMBER(d, KTComboBoxItem, _title);
    KT_RELATIONSHIP_MEMBER(d, KTComboBoxItem, _identifier, "KTObject", false);
    KT_ATTRIBUTE_MEMBER(d, KTComboBoxItem, _enabled);
    KT_RELATIONSHIP_MEMBER(d, KTComboBoxItem, _shortCuts, "KTObject", true);
}

void KTComboBoxItem::encodeWithCoder(KTCoder* coder)
{
    KTObject::encodeWithCoder(coder);
    coder->encodeObject(_title);
    coder->encodeObject(_identifier);
    coder->encodeBool(_enabled);
    coder->encodeObject(_shortCuts);
}

void KTComboBoxItem::initWithCoder(KTCoder* coder)
{
    KTObject::initWithCoder(coder);
    KTString* title = KTCast<KTString>(coder->decodeObject());
    KTAssign(_title, title ? title : KTString::getEmptyString());
    KTAssign(_identifier, coder->decodeObject());
    _enabled = coder->decodeBool();
    if (KTList* shortCuts = KTCast<KTList>(coder->decodeObject()))
        KTAssign(_shortCuts, shortCuts);
}

void KTComboBoxItem::setTitle(KTString* title) { KTAssign(_title, title); }

void KTComboBoxItem::setIdentifier(KTObject* identifier) { KTAssign(_identifier, identifier); }

void KTComboBoxItem::setShortCuts(KTList* shortCuts) { KTAssign(_shortCuts, shortCuts); }
