// The custom association: a group or a value handed to any object by key.
#include "KTUserInterface/Bindings/KTCustomAssoc.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"

// Pushes a display group, or a value read from one, into an object through key-value coding. Data
// flows one way: a refresh of the group calls subjectChanged, which tries the displayGroup aspect
// first and value second, and breakConnection clears the slot again. Nothing is written while the
// object or the key is missing.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTCustomAssoc, KTAssociation, KTCustomAssoc::setUpClassDescription)

void KTCustomAssoc::setUpClassDescription(KTClassDescription* d) { KT_ATTRIBUTE_MEMBER(d, KTCustomAssoc, _objectsValueKey); }

void KTCustomAssoc::initObject() { KTAssociation::initObject(); }

void KTCustomAssoc::releaseObjects()
{
    KTReleaseAndClear(_objectsValueKey);
    KTAssociation::releaseObjects();
}

intptr_t KTCustomAssoc::invokeMethodWithArguments(const char* selector, KTStorage* arguments)
{
    return KTAssociation::invokeMethodWithArguments(selector, arguments);
}

KTString* KTCustomAssoc::getName() { return KTSTR("Custom"); }

bool KTCustomAssoc::isValidForObject(KTObject*) { return true; }

KTList* KTCustomAssoc::getAspects() { return KTList::createWithObjects(KTSTR("value"), KTSTR("displayGroup"), nullptr); }

KTList* KTCustomAssoc::getAspectSignatures() { return KTList::createWithObjects(KTSTR("1AM"), KTSTR(""), nullptr); }

void KTCustomAssoc::setObjectsValueKey(KTString* key) { KTAssign(_objectsValueKey, key); }

void KTCustomAssoc::subjectChanged()
{
    if (!_objectsValueKey || !_object)
        return;
    // setValueForKey runs the object's own code, which may drop the last reference to this
    // association; keep holds it until the method returns.
    KTRef<KTAssociation> keep = KTRef<KTAssociation>::retain(this);
    if (KTDisplayGroup* group = getDisplayGroupForAspect(KTSTR("displayGroup"))) {
        _object->setValueForKey(group, _objectsValueKey);
        return;
    }
    KTDisplayGroup* group = getDisplayGroupForAspect(KTSTR("value"));
    if (!group)
        return;
    KTString* keyPath = getDisplayGroupKeyForAspect(KTSTR("value"));
    // Without a key path the selected object itself is sent, which is nil when none or several are
    // selected.
    KTObject* value = keyPath ? group->getValueForKeyAtSelectedIndex(keyPath) : group->getSelectedObject();
    _object->setValueForKey(value, _objectsValueKey);
}

void KTCustomAssoc::breakConnection()
{
    // Must precede the base call, after which _object can no longer be counted on.
    if (_objectsValueKey && _object)
        _object->setValueForKey(nullptr, _objectsValueKey);
    KTAssociation::breakConnection();
}
