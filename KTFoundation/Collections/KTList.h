// KTList: the framework's ordered array of objects. A list owns its members
// (adding retains, removing releases at once) unless retain counting is
// switched off, and refuses nil members unless told to allow them. An optional
// hash index makes identity searches fast in large lists.
//
//     KTList* names = KTList::createWithObjects(KTSTR("a"), KTSTR("b"), nullptr);
//     names->addObject(KTSTR("c"));
//     int where = names->getIndexOfObject(KTString::createWithCString("b")); // 1
//
// Threads: one thread changes it at a time; once unchanged, any number of threads may read it.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTMethodTable.h"
#include "KTFoundation/Runtime/KTObject.h"

struct _KTCoreHashTable;
struct KTRange;
class KTEnumerator;
class KTQualifier;
class KTStorage;

class KTList : public KTObject {
    KT_DECLARE_CLASS(KTList)
    KT_DECLARE_METHOD_TABLE()
public:
    using CompareFunction = int (*)(KTObject* a, KTObject* b, void* context);

    ~KTList() override;
    void releaseObjects() override;

    //==============================================================================
    // Creation

    // The nil-terminated arguments; after the first only live objects are taken.
    static KTList* createWithObjects(KTObject* object, ...);
    // The same, owned by the caller: for lists kept for the life of the process.
    static KTList* createStaticWithObjects(KTObject* object, ...);
    static KTList* createWithList(KTList* list);
    // One shared empty list; callers must not change it.
    static KTList* getEmptyList();

    //==============================================================================
    // Access

    int getCount() const { return _numElements; }
    KTObject* getObjectAtIndex(int index);
    KTObject* tryToGetObjectAtIndex(int index);
    KTObject* getFirstObject() { return _numElements > 0 ? _dataPtr[0] : nullptr; }
    KTObject* getLastObject();
    // The member array itself, valid until the list next changes.
    KTObject** getBytes() const { return _dataPtr; }
    // An autoreleased enumerator over the members of this moment.
    KTEnumerator* getEnumerator();
    // The reported capacity is exact (at least 8, then one slot per member);
    // the memory underneath grows geometrically.
    void setCapacity(int capacity);
    int getCapacity() const { return _capacity; }
    void _checkForNewSize() { setCapacity(_numElements); }
    void _checkForNewSize(int count) { setCapacity(count); }

    //==============================================================================
    // Changes

    void addObject(KTObject* object);
    void insertObjectAtIndex(KTObject* object, int index);
    void addObjectIfAbsent(KTObject* object);
    // A list added to itself adds one copy of its members.
    void addObjectsFromList(KTList* list);
    void addObjectsFromListIfAbsent(KTList* list);
    void insertObjectsAtIndex(KTList* list, int index);
    void setObjects(KTList* list);
    // The replaced member is autoreleased, not released.
    void setObjectAtIndex(KTObject* object, int index);
    void removeObjectAtIndex(int index);
    void removeLastObject();
    void removeObject(KTObject* object);
    void removeObjectIdenticalTo(KTObject* object);
    void removeAllObjects();
    void replaceObjectWithObject(KTObject* oldObject, KTObject* newObject);
    void replaceObjectIdenticalToWithObject(KTObject* oldObject, KTObject* newObject);

    //==============================================================================
    // Searching (nil is never found)

    int getIndexOfObjectIdenticalTo(KTObject* object);
    // Identity first, then the searched object's isEqualTo with each member.
    int getIndexOfObject(KTObject* object);
    bool containsObjectIdenticalTo(KTObject* object) { return getIndexOfObjectIdenticalTo(object) >= 0; }
    bool containsObject(KTObject* object) { return getIndexOfObject(object) >= 0; }
    bool doesContain(KTObject* object) override { return containsObject(object); }
    bool containsObjects(KTList* list);
    bool containsObjectsIdenticalTo(KTList* list);

    //==============================================================================
    // Flags, hash index and ordering

    void disableRetainCounting() { _retainingDisabled = true; }
    bool isRetainCountingDisabled() const { return _retainingDisabled; }
    void setAllowsNullObjects(bool allows) { _allowsNullObjects = allows; }
    bool allowsNullObjects() const { return _allowsNullObjects; }
    // The index is kept current by every change of the list.
    void setHashingEnabled(bool enabled);
    bool isHashingEnabled() const { return _hashTable != nullptr; }
    // For callers that change the member array directly.
    void _didInsertObjectAtIndex(int index);
    void _willRemoveObjectAtIndex(int index);
    void _didChange();

    //==============================================================================
    // Reordering: members change places, none is retained or released. Indexes
    // out of range raise the assertion exception; a target at or beyond the
    // last position means the last position.

    // Removes the member at from and inserts it at to in the shortened list.
    void moveObjectAtIndexToIndex(int from, int to);
    void moveObjectToIndex(KTObject* object, int to);
    void moveObjectAtIndexTo0(int fromIndex);
    void moveObjectAtIndexToEnd(int fromIndex);
    // An object that is not a member changes nothing.
    void moveObjectTo0(KTObject* object);
    void moveObjectToEnd(KTObject* object);
    // Moves the members as one block, in their order, to to: afterwards the
    // block starts at to when it came from behind, ends at to when it came
    // from before, and stays put when to falls inside it (the drop of a
    // selection of table rows).
    void moveObjectsToIndex(KTList* objects, int to);
    // The same for int32 positions, sorted ascending without duplicates.
    void moveObjectsAtIndexesToIndex(KTStorage* indexes, int to);
    void swapObjectsAtIndexes(int i, int j);
    void invertOrder();
    // Shuffles with the C library's rand, so a seeded run repeats.
    void shake();
    // Sorts in place; an already ordered list keeps its order exactly.
    void sortByFunction(CompareFunction function, void* context);
    // Copies the other list's member pointers over this list's without any
    // retain or release: gives a list the order of a sorted copy of itself.
    void takeOrderFromList(KTList* otherList);

    //==============================================================================
    // Moving members to other lists

    void addObjectAtIndexToList(int index, KTList* targetList);
    void addObjectToList(KTObject* object, KTList* targetList);
    void transferObjectAtIndexToList(int index, KTList* targetList);
    void transferObjectToList(KTObject* object, KTList* targetList);
    // Moves every member, with its reference, to the front of the target and
    // leaves this list empty. Only index 0 is supported.
    void transferObjectsToListAtIndex(KTList* targetList, int index);

    //==============================================================================
    // Derived lists, new and autoreleased

    KTList* getSublistWithRange(KTRange range);
    KTList* getSortedListUsingFunction(CompareFunction function, void* context);
    KTList* getInvertedList();
    KTList* getListByAddingObject(KTObject* object);
    KTList* getListByRemovingObject(KTObject* object);
    KTList* getListByInsertingObjectAtIndex(KTObject* object, int index);
    // The members the qualifier accepts, in order; without a qualifier, or
    // with an empty one, this list itself.
    virtual KTList* getFilteredListUsingQualifier(KTQualifier* qualifier);

    //==============================================================================
    // Equality, descriptions and archiving

    bool isEqualTo(KTObject* other) override;
    KTString* getObjectDescription() override;
    KTString* getFlatObjectDescription() override;
    KTString* getOwnerObjectDescription() override;
    void encodeWithCoder(KTCoder* coder) override;
    void initWithCoder(KTCoder* coder) override;

private:
    bool checkIndex(int index, const char* operation);
    bool addDecodedObject(KTCoder* coder, KTObject* object);
    void retainMember(KTObject* object) { if (object && !_retainingDisabled) object->retain(); }
    void releaseMember(KTObject* object) { if (object && !_retainingDisabled) object->release(); }
    void reserveSlots(int count);
    void indexAdd(KTObject* object, int index);
    void indexRemove(KTObject* object, int index);
    void indexMove(KTObject* object, int from, int to);
    int indexFind(KTObject* object);

    KTObject** _dataPtr = nullptr;
    int32_t _numElements = 0;
    int32_t _capacity = 0;
    bool _retainingDisabled = false;
    bool _allowsNullObjects = false;
    _KTCoreHashTable* _hashTable = nullptr;
    int32_t _allocatedSlots = 0;
};

KTObject* _KTNew_KTList();
