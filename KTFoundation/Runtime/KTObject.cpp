#include "KTFoundation/Runtime/KTObject.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Model/KTEditingContext.h"
#include "KTFoundation/Model/KTRelationship.h"

#include <cstdarg>

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Runtime/KTMethodTable.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTThread.h"

#include <atomic>
#include <cstdint>
#include <cstring>

static std::atomic<bool> gAllocationStatisticsEnabled{false};


KTObject::KTObject() : _retainCount(1), _state(kStateConstructed) {}

KTObject::~KTObject()
{
    if (KTThread::_getDeallocationDepth() == 0)
        KTLog("Warning: Deallocing object was not initiated by KTObject::release(). Maybe you have used s.th. like "
              "'KTObject myObject;' or 'delete myObject;'.");
}

KT_IMPLEMENT_ROOT_CLASS(KTObject)

bool _KTIsKindOfClassDescription(KTObject* object, KTClassDescription* description)
{
    for (KTClassDescription* d = object ? object->getClassDescription() : nullptr; d; d = d->getSuperClassDescription())
        if (d == description)
            return true;
    return false;
}

KTObject* KTObject::_initNewObject()
{
    initNewObject();
    return this;
}

KTObject* KTObject::_initNewObject(KTObject* argument)
{
    initNewObject(argument);
    return this;
}

//==============================================================================
// Class tests

bool KTObject::isMemberOfClassWithName(KTString* classname)
{
    KTAssert(classname);
    KTClassDescription* description = getClassDescription();
    if (!description) {
        KTLog("KTObject::isMemberOfClassWithName(): %s is missing a class description.",
            getObjectDescription()->getCString());
        return false;
    }
    return description == KTClassDescription::getRegisteredClassDescriptionWithName(classname);
}

bool KTObject::isKindOfClassWithName(KTString* classname)
{
    KTAssert(classname);
    for (KTClassDescription* d = getClassDescription(); d; d = d->getSuperClassDescription())
        if (d->getClassname() && d->getClassname()->isEqualTo(classname))
            return true;
    return false;
}

bool KTObject::isKindOfClassOfObject(KTObject* other)
{
    if (!other)
        return false;
    KTClassDescription* target = other->getClassDescription();
    for (KTClassDescription* d = getClassDescription(); d; d = d->getSuperClassDescription())
        if (d == target)
            return true;
    return false;
}

bool KTObject::isMemberOfClassOfObject(KTObject* other)
{
    return other && other->getClassDescription() == getClassDescription();
}

//==============================================================================
// Descriptions

KTString* KTObject::getObjectDescription()
{
    KTClassDescription* description = getClassDescription();
    if (description && description->getClassname())
        return KTString::createWithFormat("%s (0X%lX)", description->getClassname()->getCString(), (unsigned long)(uintptr_t)this);
    return KTString::createWithFormat("Object (0X%lX)", (unsigned long)(uintptr_t)this);
}

KTString* KTObject::getFlatObjectDescription() { return getObjectDescription(); }

KTString* KTObject::getOwnerObjectDescription() { return getDebugObjectDescription(); }

KTString* KTObject::getDebugObjectDescription()
{
    KTClassDescription* description = getClassDescription();
    if (description && description->getClassname())
        return KTString::createWithFormat("(%s*)0X%lX", description->getClassname()->getCString(), (unsigned long)(uintptr_t)this);
    return KTString::createWithFormat("(KTObject*)0X%lX", (unsigned long)(uintptr_t)this);
}

//==============================================================================
// Lifecycle

void KTObject::initObject()
{
    if (!gAllocationStatisticsEnabled.load(std::memory_order_relaxed))
        return;
    KTClassDescription* description = getClassDescription();
    if (!description)
        return;
    description->_didAllocateInstance(this);
    _state = kStateCounted;
}

void KTObject::initNewObject() { initObject(); }
void KTObject::initExistingObject() { initObject(); }

KTObject* KTObject::retain()
{
    _retainCount.fetch_add(1, std::memory_order_relaxed);
    return this;
}

void KTObject::release()
{
    if (_retainCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    releaseObjects();
    if (_state == kStateCounted) {
        if (KTClassDescription* description = getClassDescription())
            description->_didDeallocateInstance(this);
    }
    _state = kStateReleased;
    _retainCount.store(0, std::memory_order_relaxed);
    KTThread::_enterDeallocation();
    delete this;
    KTThread::_leaveDeallocation();
}

KTObject* KTObject::autorelease()
{
    KTAutoreleasePool* pool = KTAutoreleasePool::autoreleasePool();
    if (pool)
        pool->autoreleaseObject(this);
    else
        KTLog("No autorelease pool in place. Cannot autorelease");
    return this;
}

void KTObject::releaseObjects() {}

void KTObject::initNewObject(KTObject*) { initNewObject(); }
void KTObject::initExistingObject(KTObject*) { initExistingObject(); }
void KTObject::initObject(KTObject*) { initObject(); }
KTObject* KTObject::retain(KTObject*) { return retain(); }
void KTObject::release(KTObject*) { release(); }
KTObject* KTObject::autorelease(KTObject*) { return autorelease(); }

//==============================================================================
// Copying and coding

KTObject* KTObject::copy()
{
    KTClassDescription* description = getClassDescription();
    if (!description)
        return nullptr;
    KTObject* copy = description->newObject();
    copy->initNewObject();
    return copy;
}

KTObject* KTObject::copy(KTObject* argument)
{
    KTClassDescription* description = getClassDescription();
    if (!description)
        return nullptr;
    KTObject* copy = description->newObject();
    copy->initObject(argument);
    return copy;
}

// With a keyed coder, direct coding completes the object here and the signal
// tells the key-value archives that its coding is done.
void KTObject::initWithCoder(KTCoder* coder)
{
    if (coder && coder->supportsKeyedDecoding() && _isDirectCodingEnabled()) {
        _initWithCoderDirectly(coder);
        KTException::raise(KTSTR("KTCodingDoneSignal"));
    }
}

void KTObject::encodeWithCoder(KTCoder* coder)
{
    if (coder && coder->supportsKeyedEncoding() && _isDirectCodingEnabled()) {
        _encodeWithCoderDirectly(coder);
        KTException::raise(KTSTR("KTCodingDoneSignal"));
    }
}

//==============================================================================
// Change hooks. Editing contexts pick the changes up; without one an object
// has nobody to tell.

void KTObject::registerInverseMethodCall(const char* methodName, const char* signature, ...)
{
    KTEditingContext* context = KTEditingContext::getEditingContextForObject(this);
    if (!context)
        return;
    va_list arguments;
    va_start(arguments, signature);
    context->registerMethodMethodCallForObjectWithArguments(this, methodName, signature, arguments);
    va_end(arguments);
}

void KTObject::willSetScalarForKey(void* value, const char* type, KTString* key)
{
    if (KTEditingContext* context = KTEditingContext::getEditingContextForObject(this))
        context->objectWillSetScalarForKey(this, key, value, type);
}

void KTObject::willSetValueForKey(KTObject* value, KTString* key)
{
    if (KTEditingContext* context = KTEditingContext::getEditingContextForObject(this))
        context->objectWillSetValueForKey(this, key, value);
}

void KTObject::willAddObjectToRelationshipWithKey(KTObject* object, KTString* key)
{
    if (KTEditingContext* context = KTEditingContext::getEditingContextForObject(this))
        context->objectWillAddObjectToRelationshipWithKey(this, key, object);
}

void KTObject::willInsertObjectIntoRelationshipWithKeyAtIndex(KTObject* object, KTString* key, int index)
{
    if (KTEditingContext* context = KTEditingContext::getEditingContextForObject(this))
        context->objectWillInsertObjectInRelationshipWithKeyAtIndex(this, key, object, index);
}

void KTObject::willRemoveObjectFromRelationshipWithKey(KTObject* object, KTString* key)
{
    if (KTEditingContext* context = KTEditingContext::getEditingContextForObject(this))
        context->objectWillRemoveObjectFromRelationshipWithKey(this, key, object);
}

void KTObject::willChange()
{
    if (KTEditingContext* context = KTEditingContext::getEditingContextForObject(this))
        context->objectWillChange(this);
}

KTEditingContext** KTObject::getEditingContextReference() { return nullptr; }

//==============================================================================
// Owned objects and validation

bool KTObject::ownsDestinationOfRelationship(KTRelationship* relationship) { return relationship->sourceOwnsDestination(); }

KTList* KTObject::getDirectlyOwnedObjects()
{
    KTClassDescription* description = getClassDescription();
    KTList* relationships = description ? description->getAllRelationships() : nullptr;
    KTList* owned = nullptr;
    auto add = [&](KTObject* member) {
        if (!owned) {
            owned = KTNewObject<KTList>();
            owned->autorelease();
        }
        if (!owned->containsObjectIdenticalTo(member))
            owned->addObject(member);
    };
    for (int i = 0; relationships && i < relationships->getCount(); ++i) {
        auto* relationship = static_cast<KTRelationship*>(relationships->getObjectAtIndex(i));
        if (!ownsDestinationOfRelationship(relationship))
            continue;
        KTObject* value = getValueForKey(relationship->getKey());
        if (!value || value->isFault())
            continue;
        if (relationship->getDestinationCardinality().maximum < 2) {
            add(value);
            continue;
        }
        auto* list = dynamic_cast<KTList*>(value);
        for (int j = 0; list && j < list->getCount(); ++j)
            if (KTObject* member = list->getObjectAtIndex(j))
                add(member);
    }
    return owned;
}

KTList* KTObject::getOwnedObjects()
{
    KTList* owned = KTNewObject<KTList>();
    owned->autorelease();
    return _getOwnedObjects(owned);
}

KTList* KTObject::_getOwnedObjects(KTList* into)
{
    KTList* direct = getDirectlyOwnedObjects();
    for (int i = 0; direct && i < direct->getCount(); ++i) {
        KTObject* member = direct->getObjectAtIndex(i);
        if (into->containsObjectIdenticalTo(member))
            continue;
        into->addObject(member);
        member->_getOwnedObjects(into);
    }
    return into;
}

void KTObject::addToDirectlyOwnedObjects(KTObject*) {}

void KTObject::removeFromDirectlyOwnedObjects(KTObject* object)
{
    KTClassDescription* description = getClassDescription();
    KTList* relationships = description ? description->getAllRelationships() : nullptr;
    for (int i = 0; relationships && i < relationships->getCount(); ++i) {
        auto* relationship = static_cast<KTRelationship*>(relationships->getObjectAtIndex(i));
        if (!ownsDestinationOfRelationship(relationship))
            continue;
        KTString* key = relationship->getKey();
        const KTCardinality cardinality = relationship->getDestinationCardinality();
        if (cardinality.maximum > 1) {
            auto* list = dynamic_cast<KTList*>(getValueForKey(key));
            if (list && list->containsObjectIdenticalTo(object))
                removeObjectFromRelationshipWithKey(object, key);
        } else if (cardinality.minimum == 0 && getValueForKey(key) == object) {
            setValueForKey(nullptr, key);
        }
    }
}

bool KTObject::performValidation(KTDictionary**) { return true; }

KTList* KTObject::getObjectValidationRelevantKeys() { return nullptr; }

KTDictionary* KTObject::getValidationResult()
{
    if (KTEditingContext* context = KTEditingContext::getEditingContextForObject(this))
        return context->getValidationForObject(this);
    KTDictionary* details = nullptr;
    if (performValidation(&details))
        return nullptr;
    return details ? details : KTDictionary::create();
}
bool KTObject::isFault() { return false; }
KTClassDescription* KTObject::getEncodedClassDescription() { return getClassDescription(); }
void KTObject::replaceObjectsInCoder(KTCoder*) {}
void KTObject::awakeAfterUsingCoder(KTCoder*) {}
bool KTObject::isMutable() { return true; }

//==============================================================================
// Equality and ordering

bool KTObject::isEqualTo(KTObject* other) { return other == this; }
void KTObject::handleNotification(KTNotification*) {}
unsigned KTObject::getHash() { return unsigned(uintptr_t(this)); }

int KTObject::compareTo(KTObject* other)
{
    KTAssert(other);
    if (other == this || isEqualTo(other))
        return 0;
    KTNotImplemented("compareTo", "KTFoundation/KTObject");
}

bool KTObject::isLessThan(KTObject* other) { return compareTo(other) == -1; }
bool KTObject::isLessThanOrEqualTo(KTObject* other)
{
    int r = compareTo(other);
    return r == -1 || r == 0;
}
bool KTObject::isGreaterThanOrEqualTo(KTObject* other)
{
    int r = compareTo(other);
    return r == 0 || r == 1;
}
bool KTObject::isGreaterThan(KTObject* other) { return compareTo(other) == 1; }
bool KTObject::isNotEqualTo(KTObject* other) { return other && !isEqualTo(other); }

bool KTObject::doesContain(KTObject*)
{
    KTException::raiseFormat(KTSTR("KTInternalInconsistencyException"), "its only allowed for containers");
}

bool KTObject::isLike(KTObject*)
{
    KTException::raiseFormat(KTSTR("KTInternalInconsistencyException"), "its only allowed for strings");
}

bool KTObject::isCaseInsensitiveLike(KTObject* other) { return KTObject::isLike(other); }
bool KTObject::isCaseInsensitiveEqualTo(KTObject* other) { return KTObject::isLike(other); }
KTGlobalID* KTObject::getGlobalID() { return nullptr; }

//==============================================================================

bool KTObjectCheck(KTObject* object)
{
    if (!object)
        return true;
    uint32_t state = object->_getStateWord();
    if (state == KTObject::kStateReleased) {
        KTLog("On address %lx: Released object detected.", (unsigned long)(uintptr_t)object);
        return false;
    }
    if (state >= KTObject::kStateConstructed && state <= KTObject::kStateLiveMax)
        return true;
    KTLog("On address %lx: Refering to some memory which is not representing an object.", (unsigned long)(uintptr_t)object);
    return false;
}

void KTEnableAllocationStatistics() { gAllocationStatisticsEnabled = true; }
bool KTAllocationStatisticsAreEnabled() { return gAllocationStatisticsEnabled; }

int KTCompareClassDescriptionsByObjectCount(KTObject* a, KTObject* b, void*)
{
    int ca = static_cast<KTClassDescription*>(a)->getCurrentInstanceCount();
    int cb = static_cast<KTClassDescription*>(b)->getCurrentInstanceCount();
    return ca > cb ? 1 : (ca < cb ? -1 : 0);
}

void KTLogAllocationStatistics()
{
    if (!gAllocationStatisticsEnabled)
        KTLog("Allocation Statistics are disabled.");
    KTList* descriptions = KTList::createWithList(KTClassDescription::getRegisteredClassDescriptions());
    descriptions->sortByFunction(KTCompareClassDescriptionsByObjectCount, nullptr);
    KTLog("Currnt Allocs Classname");
    int currentSum = 0;
    int allocationSum = 0;
    for (int i = 0; i < descriptions->getCount(); ++i) {
        auto* d = static_cast<KTClassDescription*>(descriptions->getObjectAtIndex(i));
        int current = d->getCurrentInstanceCount();
        int allocated = d->getAllocationCount();
        KTLog("% 6i % 6i %s", current, allocated, d->getClassname() ? d->getClassname()->getCString() : "");
        currentSum += current;
        allocationSum += allocated;
    }
    KTLog("------ ------");
    KTLog("% 6i % 6i", currentSum, allocationSum);
}

//==============================================================================
// Calls by name. The root's names form one table, tested in this order.

namespace {

template <class T>
intptr_t storeResult(const char* typeName, KTStorage* arguments, T value)
{
    KTSetTypedMethodInvocationArgumentPointerAtIndex(typeName, 0, arguments, &value);
    return intptr_t(value);
}

KTObject* objectArgument(int index, KTStorage* arguments)
{
    return KTGetTypedArgument<KTObject*>("KTObject *", index, arguments);
}

KTString* stringArgument(int index, KTStorage* arguments)
{
    return KTGetTypedArgument<KTString*>("KTString *", index, arguments);
}

// Stores the object into record 0 only when the caller gave it a place.
intptr_t storeObjectResult(KTStorage* arguments, KTObject* value)
{
    auto* result = static_cast<KTMethodInvocationArgument*>(arguments->getElementAtIndex(0));
    if (result->valueLocation)
        KTSetTypedMethodInvocationArgumentPointerAtIndex("KTObject *", 0, arguments, &value);
    return intptr_t(value);
}

const KTMethodEntry kRootMethods[] = {
    {"isMemberOfClassWithName",
        [](KTObject* self, KTStorage* arguments, const char*) -> intptr_t {
            auto* classname = *static_cast<KTString**>(KTGetTypedMethodInvocationArgumentPointerAtIndex("KTString *", 1, arguments));
            bool answer = self->isMemberOfClassWithName(classname);
            auto* result = static_cast<KTMethodInvocationArgument*>(arguments->getElementAtIndex(0));
            if (result->valueLocation)
                KTSetTypedMethodInvocationArgumentPointerAtIndex("bool", 0, arguments, &answer);
            return answer;
        }, "", true},
    {"getObjectDescription",
        [](KTObject* self, KTStorage* arguments, const char*) -> intptr_t {
            return storeResult("KTString *", arguments, self->getObjectDescription());
        }, "", true},
    {"initObject",
        [](KTObject* self, KTStorage*, const char*) -> intptr_t {
            self->initObject();
            return 0;
        }, "", true},
    {"setValueForKey",
        [](KTObject* self, KTStorage* arguments, const char*) -> intptr_t {
            self->setValueForKey(objectArgument(1, arguments), stringArgument(2, arguments));
            return 0;
        }},
    {"addObjectToRelationshipWithKey",
        [](KTObject* self, KTStorage* arguments, const char*) -> intptr_t {
            self->addObjectToRelationshipWithKey(objectArgument(1, arguments), stringArgument(2, arguments));
            return 0;
        }},
    {"removeObjectFromRelationshipWithKey",
        [](KTObject* self, KTStorage* arguments, const char*) -> intptr_t {
            self->removeObjectFromRelationshipWithKey(objectArgument(1, arguments), stringArgument(2, arguments));
            return 0;
        }},
    {"_setValueForKeyDirectly",
        [](KTObject* self, KTStorage* arguments, const char*) -> intptr_t {
            KTObject* value = objectArgument(1, arguments);
            KTString* key = stringArgument(2, arguments);
            self->_setValueForKeyDirectly(value, key, KTGetTypedArgument<char>("char", 3, arguments));
            return 0;
        }, "", true},
    {"setValueForKeyPath",
        [](KTObject* self, KTStorage* arguments, const char*) -> intptr_t {
            self->setValueForKeyPath(objectArgument(1, arguments), stringArgument(2, arguments));
            return 0;
        }},
    {"_addObjectToRelationshipWithKeyDirectly",
        [](KTObject* self, KTStorage* arguments, const char*) -> intptr_t {
            KTObject* object = objectArgument(1, arguments);
            KTString* key = stringArgument(2, arguments);
            self->_addObjectToRelationshipWithKeyDirectly(object, key, KTGetTypedArgument<char>("char", 3, arguments));
            return 0;
        }},
    {"_removeObjectFromRelationshipWithKeyDirectly",
        [](KTObject* self, KTStorage* arguments, const char*) -> intptr_t {
            KTObject* object = objectArgument(1, arguments);
            KTString* key = stringArgument(2, arguments);
            self->_removeObjectFromRelationshipWithKeyDirectly(object, key, KTGetTypedArgument<char>("char", 3, arguments));
            return 0;
        }},
    // The inverse call a direct remove registers for undo.
    {"_insertObjectIntoRelationshipWithKeyAtIndexDirectly",
        [](KTObject* self, KTStorage* arguments, const char*) -> intptr_t {
            KTObject* object = objectArgument(1, arguments);
            KTString* key = stringArgument(2, arguments);
            int index = KTGetTypedArgument<int>("int", 3, arguments);
            self->_insertObjectIntoRelationshipWithKeyAtIndexDirectly(object, key, index, KTGetTypedArgument<char>("char", 4, arguments));
            return 0;
        }},
    {"getValueForKey",
        [](KTObject* self, KTStorage* arguments, const char*) -> intptr_t {
            return storeObjectResult(arguments, self->getValueForKey(stringArgument(1, arguments)));
        }},
    {"getValueForKeyPath",
        [](KTObject* self, KTStorage* arguments, const char*) -> intptr_t {
            return storeObjectResult(arguments, self->getValueForKeyPath(stringArgument(1, arguments)));
        }},
    {"_getValueForKeyDirectly",
        [](KTObject* self, KTStorage* arguments, const char*) -> intptr_t {
            return storeObjectResult(arguments, self->_getValueForKeyDirectly(stringArgument(1, arguments)));
        }},
    {"getDirectlyOwnedObjects",
        [](KTObject* self, KTStorage* arguments, const char*) -> intptr_t {
            return storeResult("KTList *", arguments, self->getDirectlyOwnedObjects());
        }},
    {"getOwnedObjects",
        [](KTObject* self, KTStorage* arguments, const char*) -> intptr_t {
            return storeResult("KTList *", arguments, self->getOwnedObjects());
        }},
    {"addToDirectlyOwnedObjects",
        [](KTObject* self, KTStorage* arguments, const char*) -> intptr_t {
            self->addToDirectlyOwnedObjects(objectArgument(1, arguments));
            return 0;
        }},
    {"removeFromDirectlyOwnedObjects",
        [](KTObject* self, KTStorage* arguments, const char*) -> intptr_t {
            self->removeFromDirectlyOwnedObjects(objectArgument(1, arguments));
            return 0;
        }},
    {"getClassDescription",
        [](KTObject* self, KTStorage* arguments, const char*) -> intptr_t {
            return storeResult("KTClassDescription *", arguments, self->getClassDescription());
        }},
    {"getGlobalID",
        [](KTObject* self, KTStorage* arguments, const char*) -> intptr_t {
            return storeResult("KTGlobalID *", arguments, self->getGlobalID());
        }},
};
} // namespace

const KTMethodTable* KTObject::getMethodTableOfClass()
{
    static const KTMethodTable table(kRootMethods, nullptr);
    return &table;
}

const KTMethodTable* KTObject::getMethodTable() { return getMethodTableOfClass(); }

intptr_t KTObject::invokeMethodWithArguments(const char* selector, KTStorage* arguments)
{
    KTAssert(selector);
    KTAssert(arguments);
    if (const KTMethodEntry* entry = getMethodTable()->find(selector))
        return entry->invoke(this, arguments, entry->typeName);
    KTClassDescription* description = getClassDescription();
    const char* classname = description && description->getClassname() ? description->getClassname()->getCString() : "";
    KTException::raiseFormat(KTSTR("KTKeyValueCodingException"), "%s does not respond to selector %s", classname, selector);
}

bool KTObject::respondsToSelector(const char* selector)
{
    KTAssert(selector);
    const KTMethodEntry* entry = getMethodTable()->find(selector);
    return entry && entry->isAnnounced;
}
