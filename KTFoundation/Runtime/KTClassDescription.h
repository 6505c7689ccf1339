// KTClassDescription: the run-time record of one class (its name, superclass
// name, factory and archive version) and the registry that maps class names to
// these records and creates objects by class name.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

#include <atomic>

class KTLock;
class KTStorage;

// One member variable reachable by key: its offset and width in the object and
// its name, an underscore followed by the key.
struct KTMemberVariableInfo {
    int32_t offset;
    int32_t size;
    KTString* name;
};

class KTClassDescription : public KTObject {
    KT_DECLARE_CLASS(KTClassDescription)
public:
    using NewObjectFunction = KTObject* (*)();

    void initObject() override;
    void releaseObjects() override;
    KTString* getObjectDescription() override;

    //==============================================================================
    // The registry

    static KTClassDescription* registerClassDescription(KTString* classname, NewObjectFunction function, KTString* superClassname);
    static KTClassDescription* registerClassDescription(KTString* classname, NewObjectFunction function);
    static void registerClassDescription(KTClassDescription* description);
    // Nil for a name that is not registered (logged once the registry exists).
    static KTClassDescription* getRegisteredClassDescriptionWithName(KTString* classname);
    static KTList* getRegisteredClassDescriptions();

    //==============================================================================
    // Creation and identity

    // A constructed, not yet initialised instance; the caller initialises it.
    KTObject* newObject();
    bool canCreateNewObjects() const { return _newObjectFunction != nullptr; }
    void setNewObjectFunction(NewObjectFunction function);
    int getInstanceSize() const { return _instanceSize; }

    KTString* getClassname() const { return _classname; }
    void setClassname(KTString* classname);
    KTString* getSuperClassname() const { return _superClassname; }
    void setSuperClassname(KTString* superClassname);
    KTClassDescription* getSuperClassDescription();
    bool hasSuperClassWithName(KTString* classname);
    void setVersion(int version) { _version = version; }
    int getVersion() const { return _version; }

    //==============================================================================
    // Member variables

    void addRegisteredMemberVariable(KTMemberVariableInfo info);
    KTStorage* getRegisteredMemberVariables() const { return _registeredMemberVariables; }
    bool hasRegisteredMemberVariables();

    //==============================================================================
    // Allocation statistics

    void _didAllocateInstance(KTObject* instance);
    void _didDeallocateInstance(KTObject* instance);
    void _addExtraBytes(long long bytes);
    int getAllocationCount() const { return _allocationCount; }
    int getDeallocationCount() const { return _deallocationCount; }
    int getCurrentInstanceCount() const { return _allocationCount - _deallocationCount; }
    long long getExtraAllocatedBytes() const { return _extraBytes.load(); }
    KTList* getInstances() const { return _instances; }

private:
    KTString* _classname = nullptr;
    KTString* _superClassname = nullptr;
    NewObjectFunction _newObjectFunction = nullptr;
    int32_t _version = 0;
    int32_t _instanceSize = 0;
    KTStorage* _registeredMemberVariables = nullptr;
    KTClassDescription* _superClassDescription = nullptr;

    int32_t _allocationCount = 0;
    int32_t _deallocationCount = 0;
    // Lock-free: growing the instance list itself adds extra bytes.
    std::atomic<long long> _extraBytes{0};
    KTLock* _statisticsLock = nullptr;
    KTList* _instances = nullptr;
};

KTObject* _KTNew_KTClassDescription();
