// The remembered ways of reading a key: each class description keeps, per key,
// the binding that answered the first successful read, so that later reads on
// any instance of the class skip the search for a method or member.
//
//     KTKeyValueGetBinding* b = (KTKeyValueGetBinding*)d->getKeyValueGetBindingForKey(key);
//     KTObject* value = b->getValueOfObject(object);
//
#pragma once

#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

class KTMethodInvocation;

class KTKeyValueGetBinding : public KTObject {
    KT_DECLARE_CLASS(KTKeyValueGetBinding)
public:
    // The base raises "KTNotImplementedException".
    virtual KTObject* getValueOfObject(KTObject* object);
};

// Reads through an accessor method called by name.
class KTMethodInvocationKeyValueGetBinding : public KTKeyValueGetBinding {
    KT_DECLARE_CLASS(KTMethodInvocationKeyValueGetBinding)
public:
    void releaseObjects() override;
    // Keeps the invocation and clears its target.
    KTMethodInvocationKeyValueGetBinding* initWithMethodInvocation(KTMethodInvocation* invocation);
    // Exceptions of the accessor reach the caller.
    KTObject* getValueOfObject(KTObject* object) override;
    KTMethodInvocation* getMethodInvocation() const { return _invocation; }

private:
    KTMethodInvocation* _invocation = nullptr;
    // Set while the shared invocation runs: an accessor that reads the same key
    // of another instance gets an invocation of its own.
    bool _isInvoking = false;
};

// Reads a registered member variable directly.
class KTDirectAccessKeyValueGetBinding : public KTKeyValueGetBinding {
    KT_DECLARE_CLASS(KTDirectAccessKeyValueGetBinding)
public:
    void releaseObjects() override;
    KTDirectAccessKeyValueGetBinding* initWithMemberVariableInfo(KTMemberVariableInfo* info, KTAttribute* attribute, KTRelationship* relationship);
    KTObject* getValueOfObject(KTObject* object) override;

private:
    KTMemberVariableInfo _info{};
    KTAttribute* _attribute = nullptr;
    KTRelationship* _relationship = nullptr;
};

// Nothing creates set bindings: every write looks for its way again.
class KTKeyValueSetBinding : public KTObject {
    KT_DECLARE_CLASS(KTKeyValueSetBinding)
public:
    virtual void setValueOfObject(KTObject* object, KTObject* value);
};

KTObject* _KTNew_KTKeyValueGetBinding();
KTObject* _KTNew_KTMethodInvocationKeyValueGetBinding();
KTObject* _KTNew_KTDirectAccessKeyValueGetBinding();
KTObject* _KTNew_KTKeyValueSetBinding();
