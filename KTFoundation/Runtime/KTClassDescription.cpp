#include "KTFoundation/Runtime/KTClassDescription.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTLock.h"

KT_IMPLEMENT_CLASS(KTClassDescription, KTObject)

// The name map; registration happens on the main thread during start-up, later
// look-ups only read it.
static KTDictionary* gClassDescriptions = nullptr;
static KTList* gRegistrationOrder = nullptr;

static void createClassDescriptions()
{
    if (gClassDescriptions)
        return;
    gClassDescriptions = KTNewObject<KTDictionary>();
    gRegistrationOrder = KTNewObject<KTList>();
}

KTClassDescription* _KTRegisterClass(_KTClassSlot& slot, const char* classname, KTObject* (*factory)(),
    const char* superClassname, void (*setup)(KTClassDescription*))
{
    if (slot.description)
        return slot.description;
    if (slot.isRegistering)
        return nullptr;
    slot.isRegistering = true;
    KTString* name = KTString::createStaticWithConstCString(classname);
    KTClassDescription* description = superClassname
        ? KTClassDescription::registerClassDescription(name, factory, KTString::createStaticWithConstCString(superClassname))
        : KTClassDescription::registerClassDescription(name, factory);
    slot.description = description;
    if (setup)
        setup(description);
    slot.isRegistering = false;
    return description;
}

//==============================================================================

void KTClassDescription::initObject()
{
    KTObject::initObject();
    _statisticsLock = KTNewObject<KTLock>();
    _instances = KTNewObject<KTList>();
    _instances->disableRetainCounting();
}

void KTClassDescription::releaseObjects()
{
    KTReleaseAndClear(_classname);
    KTReleaseAndClear(_superClassname);
    KTReleaseAndClear(_registeredMemberVariables);
    KTReleaseAndClear(_superClassDescription);
    KTReleaseAndClear(_statisticsLock);
    KTReleaseAndClear(_instances);
    KTObject::releaseObjects();
}

KTString* KTClassDescription::getObjectDescription()
{
    return _classname ? _classname : KTSTR("ClassDescription");
}

KTClassDescription* KTClassDescription::registerClassDescription(KTString* classname, NewObjectFunction function, KTString* superClassname)
{
    KTAssert(classname);
    KTAssert(function);
    KTClassDescription* description = KTNewObject<KTClassDescription>();
    description->setClassname(classname);
    description->setSuperClassname(superClassname);
    description->_newObjectFunction = function;
    registerClassDescription(description);
    description->release();
    return description;
}

KTClassDescription* KTClassDescription::registerClassDescription(KTString* classname, NewObjectFunction function)
{
    return registerClassDescription(classname, function, nullptr);
}

void KTClassDescription::registerClassDescription(KTClassDescription* description)
{
    KTAssert(description);
    createClassDescriptions();
    gClassDescriptions->setObjectForKey(description, description->getClassname());
    if (!gRegistrationOrder->containsObjectIdenticalTo(description))
        gRegistrationOrder->addObject(description);
}

KTClassDescription* KTClassDescription::getRegisteredClassDescriptionWithName(KTString* classname)
{
    if (!gClassDescriptions || !classname)
        return nullptr;
    auto* description = static_cast<KTClassDescription*>(gClassDescriptions->getObjectForKey(classname));
    if (!description)
        KTLog("Class with name %s not registered.", classname->getCString());
    return description;
}

KTList* KTClassDescription::getRegisteredClassDescriptions()
{
    createClassDescriptions();
    return gClassDescriptions->getAllObjects();
}

//==============================================================================

KTObject* KTClassDescription::newObject()
{
    NewObjectFunction function = _newObjectFunction;
    if (!function && _classname) {
        KTClassDescription* registered = getRegisteredClassDescriptionWithName(_classname);
        if (registered && registered != this)
            function = registered->_newObjectFunction;
    }
    if (!function) {
        KTExitOnError("Cannot create new object of class %s. No function available.", _classname ? _classname->getCString() : "");
        return nullptr;
    }
    return function();
}

void KTClassDescription::setNewObjectFunction(NewObjectFunction function)
{
    KTAssert(function);
    _newObjectFunction = function;
}

void KTClassDescription::setClassname(KTString* classname)
{
    KTAssert(this != 0);
    KTAssign(_classname, classname);
}

void KTClassDescription::setSuperClassname(KTString* superClassname)
{
    KTAssert(this != 0);
    KTAssign(_superClassname, superClassname);
}

KTClassDescription* KTClassDescription::getSuperClassDescription()
{
    if (!_superClassDescription && _superClassname)
        KTAssign(_superClassDescription, getRegisteredClassDescriptionWithName(_superClassname));
    return _superClassDescription;
}

bool KTClassDescription::hasSuperClassWithName(KTString* classname)
{
    for (KTClassDescription* d = getSuperClassDescription(); d; d = d->getSuperClassDescription())
        if (d->getClassname() && d->getClassname()->isEqualTo(classname))
            return true;
    return false;
}

//==============================================================================

void KTClassDescription::addRegisteredMemberVariable(KTMemberVariableInfo info)
{
    if (!_registeredMemberVariables) {
        _registeredMemberVariables = KTNewObject<KTStorage>();
        _registeredMemberVariables->setStoresElementsByReference(false);
        _registeredMemberVariables->setElementSize(int(sizeof(KTMemberVariableInfo)));
    }
    _registeredMemberVariables->addElement(&info);
}

bool KTClassDescription::hasRegisteredMemberVariables()
{
    for (KTClassDescription* d = this; d; d = d->getSuperClassDescription())
        if (d->_registeredMemberVariables && d->_registeredMemberVariables->getCount() > 0)
            return true;
    return false;
}

//==============================================================================

void KTClassDescription::_didAllocateInstance(KTObject* instance)
{
    if (!_statisticsLock)
        return;
    KTLockGuard guard(_statisticsLock);
    _allocationCount++;
    _instances->addObject(instance);
}

void KTClassDescription::_didDeallocateInstance(KTObject* instance)
{
    if (!_statisticsLock)
        return;
    KTLockGuard guard(_statisticsLock);
    _deallocationCount++;
    int index = _instances->getIndexOfObjectIdenticalTo(instance);
    if (index >= 0)
        _instances->removeObjectAtIndex(index);
}

void KTClassDescription::_addExtraBytes(long long bytes)
{
    _extraBytes.fetch_add(bytes, std::memory_order_relaxed);
}
