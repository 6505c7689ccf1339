// Key-value coding: KTObject's reading and writing of values by key and key
// path through accessor methods called by name, cached get bindings and
// direct member access.
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTEditingContext.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTKeyValueBinding.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Runtime/KTObject.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"

#include <atomic>
#include <cstring>

static std::atomic<bool> gIsRuntimeClassEditorEnvironment{false};

void KTObject::setIsRuntimeClassEditorEnvironment(char isEditor) { gIsRuntimeClassEditorEnvironment = isEditor != 0; }
bool KTObject::isRuntimeClassEditorEnvironment() { return gIsRuntimeClassEditorEnvironment; }

namespace {

// The method name format applied to the key with its first character upper-cased.
KTString* methodNameForKey(const char* format, KTString* key)
{
    KTAssert(key);
    const char* text = key->getCString();
    const char first = text[0] ? char(KTString::getUppercaseCharacter((unsigned char)text[0])) : 0;
    return KTString::createWithFormat(format, first, text[0] ? text + 1 : "");
}

// True when the exception only says that the object does not answer selector,
// as the root's dispatcher raises it; any other exception came from inside an
// accessor that exists.
bool isUnansweredSelector(KTObject* target, KTException* exception, const char* selector)
{
    if (!exception->getName() || !exception->getName()->isEqualToCString("KTKeyValueCodingException"))
        return false;
    KTString* reason = exception->getReason();
    if (!reason)
        return false;
    KTClassDescription* description = target->getClassDescription();
    const char* classname = description && description->getClassname() ? description->getClassname()->getCString() : "";
    return reason->isEqualTo(KTString::createWithFormat("%s does not respond to selector %s", classname, selector));
}

// Invokes selector with one object argument and no result; true when it ran.
bool invokeSetter(KTObject* target, const char* selector, KTObject* value)
{
    KTMethodInvocation* call = KTMethodInvocation::createWithParameters(target, selector, "v@", value);
    return KTCatchException([&] { call->invoke(); }) == nullptr;
}

KTString* keyText(KTString* key) { return key ? key : KTString::getEmptyString(); }

} // namespace

//==============================================================================
// Method names

KTString* KTObject::getGetMethodNameForKey(KTString* key) { return methodNameForKey("get%c%s", key); }
KTString* KTObject::getSetMethodNameForKey(KTString* key) { return methodNameForKey("set%c%s", key); }
KTString* KTObject::getAddMethodNameForKey(KTString* key) { return methodNameForKey("addTo%c%s", key); }
KTString* KTObject::getRemoveMethodNameForKey(KTString* key) { return methodNameForKey("removeFrom%c%s", key); }

KTList* KTObject::getGetMethodNamesForKey(KTString* key)
{
    return KTList::createWithObjects(getGetMethodNameForKey(key), methodNameForKey("is%c%s", key), key, nullptr);
}

KTString* KTObject::getStoredSetMethodNameForKey(KTString* key)
{
    return KTString::createWithFormat("_%s", getSetMethodNameForKey(key)->getCString());
}

KTString* KTObject::getStoredGetMethodNameForKey(KTString* key)
{
    return KTString::createWithFormat("_%s", getGetMethodNameForKey(key)->getCString());
}

//==============================================================================
// Reading and writing one key

KTObject* KTObject::getValueForKey(KTString* key)
{
    KTAssert(key);
    KTClassDescription* description = getClassDescription();
    if (auto* binding = static_cast<KTKeyValueGetBinding*>(description->getKeyValueGetBindingForKey(key)))
        return binding->getValueOfObject(this);

    KTList* names = getGetMethodNamesForKey(key);
    for (int i = 0; i < names->getCount(); ++i) {
        const char* selector = static_cast<KTString*>(names->getObjectAtIndex(i))->getCString();
        KTMethodInvocation* call = KTMethodInvocation::createWithParameters(this, selector, "@", (KTObject*)nullptr);
        KTObject* result = nullptr;
        KTException* failure = KTCatchException([&] {
            call->invoke();
            call->getReturnValue(&result);
        });
        if (failure) {
            // An accessor that exists and raises reaches the caller, as it does
            // once its binding is cached.
            if (!isUnansweredSelector(this, failure, selector))
                failure->raise();
            continue;
        }
        auto* binding = KTNewObject<KTMethodInvocationKeyValueGetBinding>();
        binding->initWithMethodInvocation(KTMethodInvocation::createWithParameters(this, selector, "@", (KTObject*)nullptr));
        description->registerKeyValueGetBindingForKey(binding, key);
        binding->release();
        return result;
    }

    if (!_isDirectMemberVariableAccessAllowed(key))
        return nullptr;
    KTObject* value = nullptr;
    if (KTCatchException([&] { value = _getValueForKeyDirectly(key); }))
        return nullptr;
    auto* binding = KTNewObject<KTDirectAccessKeyValueGetBinding>();
    binding->initWithMemberVariableInfo(description->getMemberVariableInfoForKey(key), description->getAttributeForKey(key),
        description->getRelationshipForKey(key));
    description->registerKeyValueGetBindingForKey(binding, key);
    binding->release();
    return value;
}

void KTObject::setValueForKey(KTObject* value, KTString* key)
{
    KTAssert(key);
    // A class editor edits through the undoable _editK operations, where the
    // object has one and an editing context to record the edit.
    if (isRuntimeClassEditorEnvironment() && KTEditingContext::getEditingContextForObject(this)) {
        KTString* editName = methodNameForKey("_edit%c%s", key);
        if (invokeSetter(this, editName->getCString(), value)) {
            KTLog("%s::%s() called.", getFlatObjectDescription()->getCString(), editName->getCString());
            return;
        }
    }
    if (invokeSetter(this, getSetMethodNameForKey(key)->getCString(), value))
        return;
    KTException* failure = KTCatchException([&] {
        if (_isDirectMemberVariableAccessAllowed(key))
            _setValueForKeyDirectly(value, key, true);
    });
    if (failure)
        KTLog("KTObject::setValueForKey(): Cannot set value for key %s of %s", keyText(key)->getCString(),
            getFlatObjectDescription()->getCString());
}

void KTObject::setScalarForKey(void* value, const char* type, KTString* key) { _setScalarForKeyDirectly(value, type, key); }
void* KTObject::getScalarForKey(const char* type, KTString* key) { return _getScalarForKeyDirectly(type, key); }

void KTObject::setStoredValueForKey(KTObject*, KTString* key)
{
    KTException::raiseFormat(KTSTR("KTKeyValueCodingException"), "Cannot set stored value for key %s", keyText(key)->getCString());
}

KTObject* KTObject::getStoredValueForKey(KTString* key)
{
    KTException::raiseFormat(KTSTR("KTKeyValueCodingException"), "Cannot get stored value for key %s", keyText(key)->getCString());
}

//==============================================================================
// Relationships

void KTObject::addObjectToRelationshipWithKey(KTObject* object, KTString* key)
{
    if (invokeSetter(this, getAddMethodNameForKey(key)->getCString(), object))
        return;
    if (!_isDirectMemberVariableAccessAllowed(key))
        return;
    if (KTCatchException([&] { _addObjectToRelationshipWithKeyDirectly(object, key, true); }))
        KTLog("Cannot add object to relationship with key %s", keyText(key)->getCString());
}

void KTObject::removeObjectFromRelationshipWithKey(KTObject* object, KTString* key)
{
    if (invokeSetter(this, getRemoveMethodNameForKey(key)->getCString(), object))
        return;
    if (!_isDirectMemberVariableAccessAllowed(key))
        return;
    if (KTCatchException([&] { _removeObjectFromRelationshipWithKeyDirectly(object, key, false); }))
        KTLog("Cannot remove object from relationship with key %s", keyText(key)->getCString());
}

void KTObject::insertObjectIntoRelationshipWithKeyAtIndex(KTObject* object, KTString* key, int index)
{
    if (!_isDirectMemberVariableAccessAllowed(key))
        return;
    if (KTCatchException([&] { _insertObjectIntoRelationshipWithKeyAtIndexDirectly(object, key, index, true); }))
        KTLog("Cannot insert object to relationship with key %s at index:%d", keyText(key)->getCString(), index);
}

//==============================================================================
// Key paths

KTObject* KTObject::getValueForKeyPath(KTString* path)
{
    KTAssert(path);
    if (path->getIndexOfChar('.') < 0)
        return getValueForKey(path);
    KTList* keys = path->getComponentsSeparatedByString(KTSTR("."));
    KTObject* current = this;
    for (int i = 0; i < keys->getCount() && current; ++i) {
        auto* key = static_cast<KTString*>(keys->getObjectAtIndex(i));
        if (current->isKindOfClassWithName(KTSTR("KTList")))
            current = current->getValueForKeyFromList(key, static_cast<KTList*>(current));
        else
            current = current->getValueForKey(key);
    }
    return current;
}

void KTObject::setValueForKeyPath(KTObject* value, KTString* path)
{
    KTAssert(path);
    KTList* keys = path->getComponentsSeparatedByString(KTSTR("."));
    KTAssert(keys->getCount());
    auto* key = static_cast<KTString*>(keys->getLastObject());
    KTObject* target = this;
    if (keys->getCount() > 1) {
        KTList* head = KTList::createWithList(keys);
        head->removeLastObject();
        KTString* headPath = KTString::createWithComponentsJoinedByString(head, KTSTR("."));
        target = getValueForKeyPath(headPath);
        // A path through nil has no object to write to; like any failed
        // key-value write it is logged and goes no further.
        if (!target) {
            KTLog("KTObject::setValueForKeyPath(): Cannot set value for key path %s of %s: %s is nil",
                path->getCString(), getFlatObjectDescription()->getCString(), headPath->getCString());
            return;
        }
    }
    target->setValueForKey(value, key);
}

KTObject* KTObject::getValueForKeyFromList(KTString* key, KTList* list)
{
    KTAssert(key);
    KTAssert(list);
    if (key->isEqualToCString("count"))
        return KTNumber::createWithIntValue(list->getCount());
    KTList* values = KTNewObject<KTList>();
    values->autorelease();
    KTClassDescription* listClass = list->getClassDescription();
    for (int i = 0; i < list->getCount(); ++i) {
        KTObject* member = list->getObjectAtIndex(i);
        // A nil member has no values to contribute.
        if (!member)
            continue;
        KTObject* value = member->getValueForKey(key);
        if (!value)
            continue;
        bool isList = false;
        for (KTClassDescription* d = value->getClassDescription(); d && !isList; d = d->getSuperClassDescription())
            isList = d == listClass;
        if (isList) {
            auto* inner = static_cast<KTList*>(value);
            for (int j = 0; j < inner->getCount(); ++j)
                if (KTObject* element = inner->getObjectAtIndex(j); element && !values->containsObjectIdenticalTo(element))
                    values->addObject(element);
        } else if (!values->containsObjectIdenticalTo(value)) {
            values->addObject(value);
        }
    }
    return values->getCount() > 0 ? values : nullptr;
}

//==============================================================================
// Several keys at once

KTDictionary* KTObject::getValuesForKeys(KTList* keys)
{
    KTAssert(keys);
    KTDictionary* values = KTDictionary::create();
    for (int i = 0; i < keys->getCount(); ++i) {
        auto* key = static_cast<KTString*>(keys->getObjectAtIndex(i));
        if (KTObject* value = getValueForKey(key))
            values->setObjectForKey(value, key);
    }
    return values;
}

void KTObject::setValuesFromDictionary(KTDictionary* values)
{
    KTAssert(values);
    KTList* keys = KTList::createWithList(values->getAllKeys());
    for (int i = 0; i < keys->getCount(); ++i) {
        KTObject* key = keys->getObjectAtIndex(i);
        setValueForKey(values->getObjectForKey(key), static_cast<KTString*>(key));
    }
}
