// The get bindings that key-value coding caches per class and key.
#include "KTFoundation/Runtime/KTKeyValueBinding.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTProperty.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"

KT_IMPLEMENT_CLASS(KTKeyValueGetBinding, KTObject)
KT_IMPLEMENT_CLASS(KTMethodInvocationKeyValueGetBinding, KTKeyValueGetBinding)
KT_IMPLEMENT_CLASS(KTDirectAccessKeyValueGetBinding, KTKeyValueGetBinding)
KT_IMPLEMENT_CLASS(KTKeyValueSetBinding, KTObject)

KTObject* KTKeyValueGetBinding::getValueOfObject(KTObject*)
{
    KTNotImplemented("getValueOfObject", "KTFoundation/KTKeyValueBinding");
}

//==============================================================================

void KTMethodInvocationKeyValueGetBinding::releaseObjects()
{
    KTReleaseAndClear(_invocation);
    KTKeyValueGetBinding::releaseObjects();
}

KTMethodInvocationKeyValueGetBinding* KTMethodInvocationKeyValueGetBinding::initWithMethodInvocation(KTMethodInvocation* invocation)
{
    KTAssign(_invocation, invocation);
    if (_invocation)
        _invocation->setTarget(nullptr);
    return this;
}

namespace {
// Clears the invocation's target however the call ends, so the binding never
// keeps an object alive or calls a stale one.
struct TargetScope {
    KTMethodInvocation* invocation;
    bool* isInvoking;
    TargetScope(KTMethodInvocation* i, KTObject* target, bool* flag) : invocation(i), isInvoking(flag)
    {
        invocation->setTarget(target);
        *isInvoking = true;
    }
    ~TargetScope()
    {
        invocation->setTarget(nullptr);
        *isInvoking = false;
    }
};
} // namespace

KTObject* KTMethodInvocationKeyValueGetBinding::getValueOfObject(KTObject* object)
{
    KTAssert(_invocation);
    KTObject* result = nullptr;
    if (_isInvoking) {
        KTMethodInvocation* own = KTMethodInvocation::createWithParameters(
            object, _invocation->getSelector(), _invocation->getMethodSignature(), (KTObject*)nullptr);
        own->invoke();
        own->getReturnValue(&result);
        return result;
    }
    TargetScope scope(_invocation, object, &_isInvoking);
    _invocation->invoke();
    _invocation->getReturnValue(&result);
    return result;
}

//==============================================================================

void KTDirectAccessKeyValueGetBinding::releaseObjects()
{
    KTReleaseAndClear(_attribute);
    KTReleaseAndClear(_relationship);
    KTKeyValueGetBinding::releaseObjects();
}

KTDirectAccessKeyValueGetBinding* KTDirectAccessKeyValueGetBinding::initWithMemberVariableInfo(
    KTMemberVariableInfo* info, KTAttribute* attribute, KTRelationship* relationship)
{
    KTAssert(info);
    _info = *info;
    KTAssign(_attribute, attribute);
    KTAssign(_relationship, relationship);
    return this;
}

KTObject* KTDirectAccessKeyValueGetBinding::getValueOfObject(KTObject* object)
{
    return object->_getValueForMemberVariableDirectly(&_info, _attribute, _relationship);
}

//==============================================================================

void KTKeyValueSetBinding::setValueOfObject(KTObject*, KTObject*) {}
