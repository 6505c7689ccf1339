// KTObject: the root of every framework class. Reference counting with a
// two-phase creation (construct, then initialise) and a two-phase destruction
// (release the members, then delete), class identity through the class's
// KTClassDescription, descriptions for the log, equality and ordering hooks
// and the coding hooks used by the archivers.
//
//     KTList* list = (KTList*)(new KTList)->_initNewObject();  // owned, count 1
//     list->autorelease();                                      // given to the pool
//
//
// Threads: retain and release are atomic and may be called from any thread;
// everything else belongs to whichever thread owns the object.
#pragma once

#include <atomic>
#include <cstdint>

class KTClassDescription;
class KTCoder;
class KTString;
class KTList;
class KTDictionary;
class KTNotification;
class KTGlobalID;
class KTStorage;
class KTAttribute;
class KTMethodTable;
class KTRelationship;
class KTEditingContext;
struct KTMemberVariableInfo;

class KTObject {
public:
    // State words that tell live objects from released ones.
    static constexpr uint32_t kStateConstructed = 0xFFFFFF00u;
    static constexpr uint32_t kStateCounted = 0xFFFFFF01u;
    static constexpr uint32_t kStateLiveMax = 0xFFFFFF02u;
    static constexpr uint32_t kStateReleased = 0xFFFFFFF0u;

    KTObject();
    virtual ~KTObject();

    KTObject(const KTObject&) = delete;
    KTObject& operator=(const KTObject&) = delete;

    //==============================================================================
    // Creation and class identity

    KTObject* _initNewObject();
    KTObject* _initNewObject(KTObject* argument);

    static KTClassDescription* getClassDescriptionOfClass();
    virtual KTClassDescription* getClassDescription();

    bool isMemberOfClassWithName(KTString* classname);
    bool isKindOfClassWithName(KTString* classname);
    bool isKindOfClassOfObject(KTObject* other);
    bool isMemberOfClassOfObject(KTObject* other);

    //==============================================================================
    // Descriptions

    virtual KTString* getObjectDescription();
    virtual KTString* getFlatObjectDescription();
    virtual KTString* getOwnerObjectDescription();
    virtual KTString* getDebugObjectDescription();

    //==============================================================================
    // Lifecycle

    virtual void initObject();
    virtual void initNewObject();
    virtual void initExistingObject();
    virtual KTObject* retain();
    virtual void release();
    virtual KTObject* autorelease();
    // Releases the member objects; every override releases its own members and
    // calls the base version last. It may run more than once (a failed archive
    // read runs it to break cycles among what it made), so an override leaves
    // what it released cleared.
    virtual void releaseObjects();

    virtual void initNewObject(KTObject* argument);
    virtual void initExistingObject(KTObject* argument);
    virtual void initObject(KTObject* argument);
    virtual KTObject* retain(KTObject* argument);
    virtual void release(KTObject* argument);
    virtual KTObject* autorelease(KTObject* argument);

    int getRetainCount() const { return _retainCount.load(std::memory_order_relaxed); }
    uint32_t _getStateWord() const { return _state; }
    // Lets diagnostics and tests mark an object; the runtime sets it itself.
    void _setStateWord(uint32_t state) { _state = state; }

    //==============================================================================
    // Copying and coding

    virtual KTObject* copy(KTObject* argument);
    virtual void initWithCoder(KTCoder* coder);
    virtual void encodeWithCoder(KTCoder* coder);
    virtual KTClassDescription* getEncodedClassDescription();
    virtual void replaceObjectsInCoder(KTCoder* coder);
    virtual void awakeAfterUsingCoder(KTCoder* coder);
    virtual bool isMutable();
    virtual KTObject* copy();

    //==============================================================================
    // Equality and ordering

    virtual bool isEqualTo(KTObject* other);
    virtual void handleNotification(KTNotification* notification);
    virtual unsigned getHash();
    // -1, 0 or 1; the root orders only an object against itself or an equal one.
    virtual int compareTo(KTObject* other);
    virtual bool isLessThan(KTObject* other);
    virtual bool isLessThanOrEqualTo(KTObject* other);
    virtual bool isGreaterThanOrEqualTo(KTObject* other);
    virtual bool isGreaterThan(KTObject* other);
    virtual bool isNotEqualTo(KTObject* other);
    virtual bool doesContain(KTObject* other);
    virtual bool isLike(KTObject* other);
    virtual bool isCaseInsensitiveLike(KTObject* other);
    virtual bool isCaseInsensitiveEqualTo(KTObject* other);
    virtual KTGlobalID* getGlobalID();

    //==============================================================================
    // Key-value coding
    // A key is served by accessor methods called by name (getK, isK, k; setK),
    // then by the member variable the class registered for it. The first way
    // that answers a read is remembered per class and key. Reads of a missing
    // key answer nil and failed writes are only logged.

    virtual void setScalarForKey(void* value, const char* type, KTString* key);
    virtual void* getScalarForKey(const char* type, KTString* key);
    virtual void setValueForKey(KTObject* value, KTString* key);
    virtual KTObject* getValueForKey(KTString* key);
    virtual void setValueForKeyPath(KTObject* value, KTString* path);
    virtual KTObject* getValueForKeyPath(KTString* path);
    // The values of the list's members for key, flattened one level, without
    // duplicates; "count" answers the number of members.
    virtual KTObject* getValueForKeyFromList(KTString* key, KTList* list);
    virtual void addObjectToRelationshipWithKey(KTObject* object, KTString* key);
    virtual void insertObjectIntoRelationshipWithKeyAtIndex(KTObject* object, KTString* key, int index);
    virtual void removeObjectFromRelationshipWithKey(KTObject* object, KTString* key);
    virtual KTString* getSetMethodNameForKey(KTString* key);
    virtual KTString* getGetMethodNameForKey(KTString* key);
    virtual KTList* getGetMethodNamesForKey(KTString* key);
    virtual KTString* getAddMethodNameForKey(KTString* key);
    virtual KTString* getRemoveMethodNameForKey(KTString* key);
    virtual KTString* getStoredSetMethodNameForKey(KTString* key);
    virtual KTString* getStoredGetMethodNameForKey(KTString* key);
    virtual void setStoredValueForKey(KTObject* value, KTString* key);
    virtual KTObject* getStoredValueForKey(KTString* key);
    virtual KTDictionary* getValuesForKeys(KTList* keys);
    virtual void setValuesFromDictionary(KTDictionary* values);

    // Class-editor mode: setValueForKey first tries _editK on objects that have
    // an editing context.
    static void setIsRuntimeClassEditorEnvironment(char isEditor);
    static bool isRuntimeClassEditorEnvironment();

    //==============================================================================
    // Direct member access: members registered in the class description, read
    // and written by key without accessor methods.

    virtual bool _isDirectMemberVariableAccessAllowed();
    virtual bool _isDirectMemberVariableAccessAllowed(KTString* key);
    virtual void _setValueForKeyDirectly(KTObject* value, KTString* key, char inverse);
    virtual KTObject* _getValueForKeyDirectly(KTString* key);
    virtual KTObject* _getValueForKeyPathDirectly(KTString* path);
    virtual KTObject* _getValueForMemberVariableDirectly(KTMemberVariableInfo* info, KTAttribute* attribute, KTRelationship* relationship);
    virtual void _addObjectToRelationshipWithKeyDirectly(KTObject* object, KTString* key, char inverse);
    virtual void _insertObjectIntoRelationshipWithKeyAtIndexDirectly(KTObject* object, KTString* key, int index, char inverse);
    virtual void _removeObjectFromRelationshipWithKeyDirectly(KTObject* object, KTString* key, char inverse);
    virtual void _setScalarForKeyDirectly(void* value, const char* type, KTString* key);
    virtual void* _getScalarForKeyDirectly(const char* type, KTString* key);

    // Direct-access policy; the forms with a key ask the forms without, so a
    // class may decide per key.
    virtual bool _isDirectMemberVariablePostingChanges();
    virtual bool _isDirectMemberVariablePostingChanges(KTString* key);
    virtual bool _isDirectMemberVariableAccessRegisteringInverseMethodCalls();
    virtual bool _isDirectMemberVariableAccessRegisteringInverseMethodCalls(KTString* key);

    // Direct coding: the registered members archived by key, for coders that
    // support keyed coding.
    virtual bool _isDirectCodingEnabled();
    virtual void _initWithCoderDirectly(KTCoder* coder);
    virtual void _encodeWithCoderDirectly(KTCoder* coder);
    virtual KTList* _getKeysToBeEncodedDirectly(KTCoder* coder);

    //==============================================================================
    // Change hooks: called before a change; they pass it to the object's
    // editing context and do nothing without one.

    // The variable arguments follow the signature after its result character.
    virtual void registerInverseMethodCall(const char* methodName, const char* signature, ...);
    virtual void willSetScalarForKey(void* value, const char* type, KTString* key);
    virtual void willSetValueForKey(KTObject* value, KTString* key);
    virtual void willAddObjectToRelationshipWithKey(KTObject* object, KTString* key);
    virtual void willInsertObjectIntoRelationshipWithKeyAtIndex(KTObject* object, KTString* key, int index);
    virtual void willRemoveObjectFromRelationshipWithKey(KTObject* object, KTString* key);
    virtual void willChange();
    // The place in the object where its editing context is kept; nil for
    // classes that keep none (their context is found in the contexts' map).
    virtual KTEditingContext** getEditingContextReference();
    // A fault stands in for an object that is not loaded yet; direct edits of
    // a fault list change nothing.
    virtual bool isFault();

    //==============================================================================
    // Owned objects: the destinations of the relationships the object owns

    // Each once, in relationship order; nil when there are none.
    virtual KTList* getDirectlyOwnedObjects();
    // The whole owned graph, depth first, each once (cycles end).
    virtual KTList* getOwnedObjects();
    virtual KTList* _getOwnedObjects(KTList* into);
    virtual bool ownsDestinationOfRelationship(KTRelationship* relationship);
    // A hook for classes whose owned objects are not all in relationships;
    // nothing here.
    virtual void addToDirectlyOwnedObjects(KTObject* object);
    // Takes the object out of every owning to-many relationship and clears
    // every optional owning to-one relationship that holds it; mandatory
    // to-one relationships keep it.
    virtual void removeFromDirectlyOwnedObjects(KTObject* object);

    //==============================================================================
    // Validation

    // True when valid; a failing object may hand back a dictionary of details.
    virtual bool performValidation(KTDictionary** details);
    // The keys whose changes call for validating the object again; nil here.
    virtual KTList* getObjectValidationRelevantKeys();
    // Nil when valid; with an editing context, the context's recorded result.
    KTDictionary* getValidationResult();

    //==============================================================================
    // Calls by name

    // Carries out the operation called selector with the typed records of
    // arguments (record 0 the result, records 1 to n the arguments) and answers
    // the result as a machine word, 0 for operations without one. The names
    // come from the class's method table (KTMethodTable.h) and its ancestors';
    // the root raises "KTKeyValueCodingException" for a name no table has.
    virtual intptr_t invokeMethodWithArguments(const char* selector, KTStorage* arguments);
    // True when the method table that has the name announces it.
    virtual bool respondsToSelector(const char* selector);
    static const KTMethodTable* getMethodTableOfClass();
    virtual const KTMethodTable* getMethodTable();

protected:
    std::atomic<int32_t> _retainCount;
    uint32_t _state;
};

// Tells whether a pointer shows a live object; nil passes. Logs what it finds
// wrong with a released or foreign pointer.
bool KTObjectCheck(KTObject* object);

void KTEnableAllocationStatistics();
bool KTAllocationStatisticsAreEnabled();
void KTLogAllocationStatistics();
int KTCompareClassDescriptionsByObjectCount(KTObject* a, KTObject* b, void* context);

KTObject* _KTNew_KTObject();

// Holds one reference to a KTObject for C++ call sites, so that early returns
// and exceptions cannot leak. The protocol underneath stays retain/release.
template <class T>
class KTRef {
public:
    KTRef() = default;
    // Takes over a reference the caller owns (new + _initNewObject, copy, retain).
    static KTRef adopt(T* object) { KTRef r; r._object = object; return r; }
    // Retains an object the caller does not own.
    static KTRef retain(T* object) { if (object) object->retain(); return adopt(object); }
    KTRef(const KTRef& other) : _object(other._object) { if (_object) _object->retain(); }
    KTRef(KTRef&& other) noexcept : _object(other._object) { other._object = nullptr; }
    KTRef& operator=(KTRef other) noexcept { T* t = _object; _object = other._object; other._object = t; return *this; }
    ~KTRef() { if (_object) _object->release(); }

    T* get() const { return _object; }
    T* operator->() const { return _object; }
    explicit operator bool() const { return _object != nullptr; }
    // Gives the reference back to the caller.
    T* detach() { T* t = _object; _object = nullptr; return t; }

private:
    T* _object = nullptr;
};

// Stores value in an owning field: retains the new value and releases the old
// one; storing the same object again changes nothing.
template <class Field, class Value>
inline void KTAssign(Field*& field, Value* value)
{
    if (field == value)
        return;
    if (value)
        value->retain();
    Field* old = field;
    field = value;
    if (old)
        old->release();
}

template <class Field>
inline void KTReleaseAndClear(Field*& field)
{
    Field* old = field;
    field = nullptr;
    if (old)
        old->release();
}

// True when object's class is described by description or descends from it.
bool _KTIsKindOfClassDescription(KTObject* object, KTClassDescription* description);

// The object as a T when its class is T or a subclass of T, compared by class
// description; nil otherwise and for nil. The checked way to narrow an object
// that came from outside (a file, a dictionary, a call by name).
//
//     if (KTString* name = KTCast<KTString>(dictionary->getObjectForKey(key))) ...
template <class T>
inline T* KTCast(KTObject* object)
{
    if (object && _KTIsKindOfClassDescription(object, T::getClassDescriptionOfClass()))
        return static_cast<T*>(object);
    return nullptr;
}

// Creates and initialises an object of class T: the caller owns the result.
template <class T>
inline T* KTNewObject()
{
    return static_cast<T*>((new T)->_initNewObject());
}
