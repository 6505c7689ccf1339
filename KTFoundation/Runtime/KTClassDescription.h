// KTClassDescription: the run-time record of one class (its name, superclass
// name, factory, archive version, attributes, relationships, action names and
// member-variable table) and the registry that maps class names to these
// records and creates objects by class name.
//
//     KTClassDescription* d = KTClassDescription::getRegisteredClassDescriptionWithName(KTSTR("KTList"));
//     KTObject* list = d->newObject();   // constructed, not initialised
//     list->_initNewObject();
//
// Registration happens on the main thread at start-up; the registry takes no
// lock, and later look-ups only read it.
//
// Threads: registration on the main thread at start-up; look-ups from any
// thread afterwards.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTMethodTable.h"
#include "KTFoundation/Runtime/KTObject.h"

#include <atomic>
#include <cstddef>

class KTAttribute;
class KTClassModel;
class KTDictionary;
class KTLock;
class KTObjectHashTable;
class KTProperty;
class KTRelationship;
class KTStorage;

// One member variable reachable by key: its offset and width in the object and
// its name, an underscore followed by the key (an interned string).
struct KTMemberVariableInfo {
    int32_t offset;
    int32_t size;
    KTString* name;
};

class KTClassDescription : public KTObject {
    KT_DECLARE_CLASS(KTClassDescription)
    KT_DECLARE_METHOD_TABLE()
public:
    using NewObjectFunction = KTObject* (*)();

    KTString* getObjectDescription() override;
    void initObject() override;
    void releaseObjects() override;
    void initWithCoder(KTCoder* coder) override;
    void encodeWithCoder(KTCoder* coder) override;
    void awakeAfterUsingCoder(KTCoder* coder) override;

    //==============================================================================
    // The registry

    static KTClassDescription* registerClassDescription(KTString* classname, NewObjectFunction newObjectFunction, KTString* superClassname);
    static KTClassDescription* registerClassDescription(KTString* classname, NewObjectFunction newObjectFunction);
    static void registerClassDescription(KTClassDescription* d);
    // Nil for a name that is not registered (logged once the registry exists).
    static KTClassDescription* getRegisteredClassDescriptionWithName(KTString* classname);
    static KTList* getRegisteredClassDescriptions();
    static KTClassModel* getRuntimeClassModel();
    static void registerAdditionalClassModel(KTClassModel* model);
    static void unregisterAdditionalClassModel(KTClassModel* model);
    // The nearest common ancestor; nil for a nil or empty list.
    static KTClassDescription* getCommonClassDescriptionForClassDescriptions(KTList* descriptions);
    static KTClassDescription* getCommonClassDescriptionForObjects(KTList* objects);
    // A copy for editing, without factory, version, member table or caches.
    static KTClassDescription* createWithClassDescription(KTClassDescription* d);

    //==============================================================================
    // Creation

    // A constructed, not yet initialised instance that the caller owns and
    // initialises. A class that is not registered raises
    // "KTInvalidArgumentException": class names come from files.
    KTObject* newObject();
    bool canCreateNewObjects() const { return _newObjectFunction != nullptr; }
    void setNewObjectFunction(NewObjectFunction function);
    int getInstanceSize();

    //==============================================================================
    // Plain accessors

    KTString* getClassname() const { return _classname; }
    void setClassname(KTString* classname);
    KTString* getSuperClassname() const { return _superClassname; }
    void setSuperClassname(KTString* superClassname);
    KTList* getAttributes() const { return _attributes; }
    KTList* getRelationships() const { return _relationships; }
    KTList* getActionNames() const { return _actionNames; }
    KTClassModel* getClassModel() const { return _classModel; }
    // Not retained: the model holds its descriptions.
    void setClassModel(KTClassModel* model) { _classModel = model; }
    void setIsAttributeClass(bool isAttributeClass) { _isAttributeClass = isAttributeClass; }
    bool isAttributeClass() const { return _isAttributeClass; }
    void setVersion(int version) { _version = version; }
    int getVersion() const { return _version; }

    //==============================================================================
    // Undoable edits for the class-model editor: each registers its inverse
    // call under its own name before it changes the field. A renamed class
    // tells its class model, which renames the references to it.

    void _editClassname(KTString* classname);
    void _editSuperClassname(KTString* superClassname);
    void _editIsAttributeClass(bool isAttributeClass);
    void _editVersion(int version);
    void _editAttributes(KTList* attributes);
    void _editRelationships(KTList* relationships);
    void _editActionNames(KTList* names);

    //==============================================================================
    // Building a description

    void addAttribute(KTAttribute* attribute);
    void addRelationship(KTRelationship* relationship);
    void removeAttribute(KTAttribute* attribute);
    void removeRelationship(KTRelationship* relationship);
    void addActionName(KTString* name);
    void addRegisteredMemberVariable(KTMemberVariableInfo info);
    void setAttributes(KTList* attributes);
    void setRelationships(KTList* relationships);
    void setActionNames(KTList* names);
    [[noreturn]] void setOutlets(KTList* outlets);

    //==============================================================================
    // Along the superclass chain

    KTClassDescription* getSuperClassDescription();
    // True when a proper ancestor has that name.
    bool hasSuperClassWithName(KTString* classname);
    KTList* getAllAttributes();
    KTList* getAllRelationships();
    KTList* getAllActionNames();
    KTList* getAllProperties();
    KTList* getAllRelationshipNames();
    // Built on the first call and kept.
    KTList* getAllPersistentKeys();
    // The own outlets first, then the ancestors'.
    KTList* getAllOutlets();
    KTList* getRelationshipNames();
    KTList* getOutlets();

    //==============================================================================
    // Look-ups by key

    KTAttribute* getAttributeForKey(KTString* key);
    KTRelationship* getRelationshipForKey(KTString* key);
    KTProperty* getPropertyForKey(KTString* key);
    void invalidateRelationshipCache();
    KTMemberVariableInfo* getMemberVariableInfoForKey(KTString* key);
    KTMemberVariableInfo* getRegisteredMemberVariableWithName(KTString* name);
    KTStorage* getRegisteredMemberVariables() const { return _registeredMemberVariables; }
    bool hasRegisteredMemberVariables();
    void setPotentialValuesForKey(KTList* values, KTString* key);
    KTList* getPotentialValuesForKey(KTString* key);

    //==============================================================================
    // Class names and relationships between classes

    KTClassDescription* getClassDescriptionForClassname(KTString* classname);
    KTClassDescription* getDestinationClassDescriptionForRelationship(KTRelationship* relationship);
    KTClassDescription* getDestinationClassDescriptionForKey(KTString* key);
    KTClassDescription* getDestinationClassDescriptionForKeyPath(KTString* path);
    KTList* getRelationshipsToClassDescription(KTClassDescription* d);
    KTList* getAllRelationshipsToClassDescription(KTClassDescription* d);
    KTRelationship* getInverseRelationshipForKey(KTString* key);

    //==============================================================================
    // Key paths

    // Raises "KTInternalInconsistencyException" for a key that is neither
    // attribute nor relationship.
    void registerPropertyPath(KTString* path);
    KTList* getPropertyPathForKeyPath(KTString* path);
    void unregisterAllPropertyPaths();
    KTString* getKeyPathForPropertyPath(KTList* properties);
    KTString* getKeyPathAfterKeyPath(KTString* path, KTString* prefix);
    bool isAttributePath(KTString* path);
    bool isRelationshipPath(KTString* path);
    bool isToMany(KTString* path);
    KTProperty* getLastProperty(KTString* path);
    KTString* getKeyPathIncludingFirstRelationship(KTString* path, bool toMany);

    //==============================================================================
    // Titles ("isAttributeClass" gives "Is Attribute Class")

    KTString* getTitleForKey(KTString* key);
    KTString* getTitleForKeyPath(KTString* path);
    KTString* getTitle();

    //==============================================================================
    // Caches of other layers

    void registerKeyValueGetBindingForKey(KTObject* binding, KTString* key);
    KTObject* getKeyValueGetBindingForKey(KTString* key);
    void unregisterAllKeyValueGetBindings();
    // Action names a responder failed to invoke on instances of this class.
    void addInvalidSelector(KTString* selector);
    bool isSelectorInvalid(KTString* selector);
    // Forgets the marks, so instances are offered every name again (after
    // methods were added to the class, or to start a test afresh).
    void removeAllInvalidSelectors();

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

    // Lists this class's own members, properties and actions at registration.
    static void _setUpDescription(KTClassDescription* d);

private:
    KTList* getCachedPropertyPath(KTString* path);

    KTString* _classname = nullptr;
    KTString* _superClassname = nullptr;
    NewObjectFunction _newObjectFunction = nullptr;
    int32_t _version = 0;
    int32_t _instanceSize = 0;
    KTList* _attributes = nullptr;
    KTList* _relationships = nullptr;
    KTList* _actionNames = nullptr;
    KTStorage* _registeredMemberVariables = nullptr;
    bool _isAttributeClass = false;
    KTClassModel* _classModel = nullptr;
    KTList* _persistentKeys = nullptr;
    KTClassDescription* _superClassDescription = nullptr;
    KTDictionary* _relationshipCache = nullptr;
    KTDictionary* _keyValueGetBindings = nullptr;
    KTDictionary* _propertyPaths = nullptr;
    // Matched by equality; a list until the hash table of objects arrives.
    KTList* _invalidSelectors = nullptr;

    int32_t _allocationCount = 0;
    int32_t _deallocationCount = 0;
    // Lock-free: growing the instance list itself adds extra bytes.
    std::atomic<long long> _extraBytes{0};
    KTLock* _statisticsLock = nullptr;
    KTList* _instances = nullptr;
};

KTObject* _KTNew_KTClassDescription();

// The byte offset of a member, for member-variable records.
#define KT_MEMBER_OFFSET(Class, member)                                            \
    ([]() -> int32_t {                                                             \
        _Pragma("GCC diagnostic push")                                             \
        _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"")                   \
        return int32_t(offsetof(Class, member));                                   \
        _Pragma("GCC diagnostic pop")                                              \
    }())
