/*
 * Builds a formatter from a property list and supplies the neutral answers that subclasses
 * override. The factory resolves the name under "class" to a class description, walks up its
 * superclasses to confirm that it descends from KTFormatter, then creates the object and copies
 * matching entries into it. A failed check ends in a log line and nullptr, before an object of the
 * named class exists.
 */
#include "KTFoundation/Formatters/KTFormatter.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTProperty.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"

KT_IMPLEMENT_CLASS(KTFormatter, KTObject)

namespace {
// The walk starts at the class itself, so KTFormatter passes too; a null description gives false.
bool describesFormatter(KTClassDescription* description)
{
    for (KTClassDescription* d = description; d; d = d->getSuperClassDescription())
        if (d == KTFormatter::getClassDescriptionOfClass())
            return true;
    return false;
}
} // namespace

KTFormatter* KTFormatter::createWithPropertyList(KTDictionary* plist)
{
    // Called on the failure paths alone, so a good plist is never turned into text; it also copes
    // with a null plist.
    auto described = [plist] { return plist ? plist->getObjectDescription()->getCString() : "(null)"; };
    KTObject* classname = plist ? plist->getObjectForKey(KTSTR("class")) : nullptr;
    if (!classname || !classname->isKindOfClassWithName(KTSTR("KTString"))) {
        KTLog("class not found in plist:%s", described());
        return nullptr;
    }
    KTClassDescription* description = KTClassDescription::getRegisteredClassDescriptionWithName(static_cast<KTString*>(classname));
    if (!description || !description->canCreateNewObjects()) {
        KTLog("class not registered from plist:%s", described());
        return nullptr;
    }
    // A plist from a file must not make objects of arbitrary classes; the
    // class is checked before anything of it is constructed.
    if (!describesFormatter(description)) {
        KTLog("class is no formatter in plist:%s", described());
        return nullptr;
    }
    // The cast relies on describesFormatter above. Autorelease gives up the creation reference, so
    // the caller gets an object it does not own.
    KTFormatter* formatter = static_cast<KTFormatter*>(description->newObject()->_initNewObject());
    formatter->autorelease();
    KTList* attributes = description->getAllAttributes();
    // The loop runs over the class's attributes, not over the plist, so entries that match no
    // attribute are ignored and attributes without an entry keep their initial value. plist cannot
    // be null here, because classname came out of it.
    for (int i = 0; attributes && i < attributes->getCount(); ++i) {
        KTString* key = static_cast<KTAttribute*>(attributes->getObjectAtIndex(i))->getKey();
        if (KTObject* value = key ? plist->getObjectForKey(key) : nullptr)
            formatter->setValueForKey(value, key);
    }
    return formatter;
}

KTString* KTFormatter::getStringForIntValue(int) { return nullptr; }
int KTFormatter::getIntValueForString(KTString*) { return 0; }
KTString* KTFormatter::getStringForFloatValue(float) { return nullptr; }
float KTFormatter::getFloatValueForString(KTString*) { return 0.0f; }
KTString* KTFormatter::getStringForStringValue(KTString* s) { return s; }
KTString* KTFormatter::getStringValueForObjectValue(KTObject*) { return nullptr; }
KTObject* KTFormatter::getObjectValueForStringValue(KTString*) { return nullptr; }
KTString* KTFormatter::getIncrementedValueForString(KTString*, int) { return nullptr; }
double KTFormatter::getIncrementTimeInterval() { return 0.333; }
bool KTFormatter::stringIsValid(KTString*) { return true; }
bool KTFormatter::charIsValid(char) { return true; }
bool KTFormatter::validateString(KTString*, KTDictionary**) { return true; }
