// The ordered object list: storage and growth, membership, searching, the
// identity hash index, equality, descriptions and archiving.
#include "KTFoundation/Collections/KTList.h"

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Collections/KTDescriptionGuard.h"
#include "KTFoundation/Collections/KTEnumerator.h"
#include "KTFoundation/Collections/KTHashTable.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMemory.h"
#include "KTFoundation/Strings/KTString.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Keeps object pointers in one contiguous array, in order, and takes or drops a reference on
// members as they enter and leave unless retaining is disabled. Single inserts and removals pass
// through insertObjectAtIndex() and removeObjectAtIndex(), while bulk changes move slots directly.
// An optional hash index maps a member's address to its positions, so each change to the array has
// to be matched in the index, either record by record or by a rebuild through _didChange().
// Identity searches use the index when it exists, and equality searches try identity first and
// then scan. Archives hold the count followed by the members in order.
KT_IMPLEMENT_CLASS(KTList, KTObject)

//==============================================================================
// Calls by name: a list answers its count and its members to key-value coding
// and to invocations built by name.

namespace {
// Element 0 of the arguments describes the result and element 1 carries the index. The member is
// returned as an integer as well, and is written to the result only if the caller supplied a
// location for it.
intptr_t invokeGetObjectAtIndex(KTObject* self, KTStorage* arguments, const char*)
{
    KTObject* member = static_cast<KTList*>(self)->getObjectAtIndex(KTGetTypedArgument<int>("int", 1, arguments));
    auto* result = static_cast<KTMethodInvocationArgument*>(arguments->getElementAtIndex(0));
    if (result->valueLocation)
        KTSetTypedMethodInvocationArgumentPointerAtIndex("KTObject *", 0, arguments, &member);
    return reinterpret_cast<intptr_t>(member);
}
} // namespace

KT_IMPLEMENT_METHOD_TABLE(KTList, KTObject,
    KT_HIDDEN_GETTER(KTList, "getCount", "int", getCount),
    KT_HIDDEN_METHOD("getObjectAtIndex", &invokeGetObjectAtIndex))

static void accountSlots(KTObject* list, long long oldSlots, long long newSlots)
{
    // Slots are charged to the list's class only while statistics are enabled. The size is cast to
    // a signed type because freeing gives a negative difference: from 8 slots to 0 with 8-byte
    // pointers must add -64, not a huge unsigned number.
    if (!KTAllocationStatisticsAreEnabled())
        return;
    if (KTClassDescription* description = list->getClassDescription())
        description->_addExtraBytes((newSlots - oldSlots) * (long long)sizeof(KTObject*));
}

//==============================================================================
// Hash index records: one per non-nil member, {member, its index}. Records are
// hashed by the member's address, which never changes while it is a member,
// and two records are equal only when both fields are.

namespace {
struct ListRecord {
    KTObject* object;
    // Not part of the hash, so indexMove() can change it in place without the record having to
    // move to another slot.
    int32_t index;
};
} // namespace

static uint32_t KTListHashFunction(const void* item)
{
    if (!item)
        return 0;
    uintptr_t address = uintptr_t(((const ListRecord*)item)->object);
    // The first shift drops the four lowest address bits, and the cast keeps the next 32. The
    // second term folds in the bits from 36 upwards that the cast cuts off. For address
    // 0x1000000020 the terms are 2 and 1, giving 3. Widening to 64 bits keeps the shift by 36
    // defined where pointers have 32 bits.
    return uint32_t(address >> 4) ^ uint32_t(uint64_t(address) >> 36);
}

// An object stored at positions 2 and 5 has two records with the same hash. Comparing the index
// too lets a removal or move address exactly one of them.
static int KTListIsEqualFunction(const void* stored, const void* searched)
{
    auto* a = (const ListRecord*)stored;
    auto* b = (const ListRecord*)searched;
    return a->object == b->object && a->index == b->index;
}

// The table owns its records and frees them through this function. The member itself is not
// touched, because the list's own reference is separate from the index.
static void KTListFreeHashFunction(void* item) { KTFree(item); }

// Returns the lowest position of the object, or -1. It walks the slots directly instead of calling
// KTCoreHashTableGetItem(), whose comparison would also demand a matching index. The caller must
// make sure that the index exists.
int KTList::indexFind(KTObject* object)
{
    ListRecord key{object, 0};
    uint32_t capacity = _hashTable->capacity;
    // The zero in the key has no influence here, since only the address is hashed.
    uint32_t slot = KTListHashFunction(&key) % capacity;
    int found = -1;
    // Counting the probes ends the walk even when the table has no empty slot left.
    for (uint32_t probes = 0; probes < capacity; ++probes) {
        auto* record = (ListRecord*)_hashTable->slots[slot];
        if (!record)
            break;
        // The walk goes on after a match because duplicates lie in the same probe run in no
        // particular order. If the records for positions 5 and 2 are met in that order, found goes
        // from 5 to 2, which is what a scan from the front would return.
        if (record->object == object && (found < 0 || record->index < found))
            found = record->index;
        slot = slot + 1 == capacity ? 0 : slot + 1;
    }
    return found;
}

// Nil members get no record, and without an index the call does nothing, so callers need not test
// for either.
void KTList::indexAdd(KTObject* object, int index)
{
    if (!_hashTable || !object)
        return;
    auto* record = (ListRecord*)KTMalloc(int(sizeof(ListRecord)));
    record->object = object;
    record->index = index;
    // Passing false skips the table's functions. The record was just allocated for the table,
    // which takes it over as it is.
    _KTCoreHashTableInsertItem(_hashTable, record, false);
}

void KTList::indexRemove(KTObject* object, int index)
{
    if (!_hashTable || !object)
        return;
    // A temporary key is enough, as it only has to compare equal to the stored record.
    ListRecord key{object, index};
    KTCoreHashTableRemoveItem(_hashTable, &key);
}

// Rewrites the index of one existing record, which costs neither an allocation nor a rehash.
void KTList::indexMove(KTObject* object, int from, int to)
{
    if (!_hashTable || !object)
        return;
    ListRecord key{object, from};
    if (auto* record = (ListRecord*)KTCoreHashTableGetItem(_hashTable, &key))
        record->index = to;
}

void KTList::setHashingEnabled(bool enabled)
{
    if (!enabled) {
        if (_hashTable) {
            KTFreeCoreHashTable(_hashTable);
            _hashTable = nullptr;
        }
        return;
    }
    if (_hashTable)
        return;
    // An empty list asks for 0 and so gets the table's default capacity; otherwise the request is
    // the current member count.
    _hashTable = KTCreateCoreHashTable(uint32_t(_numElements));
    // The functions have to be set before the first indexAdd(), which already needs the hash
    // function to place a record.
    KTCoreHashTableSetHashFunction(_hashTable, KTListHashFunction);
    KTCoreHashTableSetIsEqualFunction(_hashTable, KTListIsEqualFunction);
    KTCoreHashTableSetReleaseFunction(_hashTable, KTListFreeHashFunction);
    for (int i = 0; i < _numElements; ++i)
        indexAdd(_dataPtr[i], i);
}

// Runs after the array has been shifted and the count raised, so the member now at k still has a
// record saying k - 1.
void KTList::_didInsertObjectAtIndex(int index)
{
    if (!_hashTable)
        return;
    // Going from the end down means the target position has already been vacated. With the same
    // object at 0 and 1 and an insert at 0, record 1 becomes 2 before record 0 becomes 1, so two
    // equal records never exist at once.
    for (int k = _numElements - 1; k > index; --k)
        indexMove(_dataPtr[k], k - 1, k);
    indexAdd(_dataPtr[index], index);
}

// Must run before the array is shifted and the count lowered, because it reads the members at
// their old positions.
void KTList::_willRemoveObjectAtIndex(int index)
{
    if (!_hashTable)
        return;
    // The removal has to come before the moves. With the same object at 0 and 1, moving record 1
    // to 0 first would make two equal records, and the removal would then take both.
    indexRemove(_dataPtr[index], index);
    for (int k = index + 1; k < _numElements; ++k)
        indexMove(_dataPtr[k], k, k - 1);
}

// Rebuilds the whole index from the array, for changes that alter many positions at once, where
// moving records one by one would cost more.
void KTList::_didChange()
{
    if (!_hashTable)
        return;
    KTResetCoreHashTable(_hashTable);
    for (int i = 0; i < _numElements; ++i)
        indexAdd(_dataPtr[i], i);
}

//==============================================================================
// Lifecycle and creation

KTList::~KTList()
{
    // After releaseObjects() the capacity is 0 and the pointers are null, so nothing is accounted
    // or freed twice. Members are not released here; that is the work of releaseObjects().
    accountSlots(this, _capacity, 0);
    if (_hashTable)
        KTFreeCoreHashTable(_hashTable);
    std::free(_dataPtr);
}

void KTList::releaseObjects()
{
    // The list lets go of its slots before the releases, so that a member's
    // release that reaches back into the list finds it empty and consistent;
    // the slots are released in place, without a copy, so that releasing a
    // list allocates nothing.
    KTObject** members = _dataPtr;
    const int count = _numElements;
    accountSlots(this, _capacity, 0);
    _dataPtr = nullptr;
    _numElements = 0;
    _capacity = 0;
    _allocatedSlots = 0;
    setHashingEnabled(false);
    for (int i = 0; i < count; ++i)
        releaseMember(members[i]);
    std::free(members);
    KTObject::releaseObjects();
}

// Reads arguments up to the first nil, so the caller's argument list must end with one. A nil
// first object gives an empty list without reading further. A later argument that fails
// KTObjectCheck() is skipped and reading continues.
static KTList* fillWithArguments(KTList* list, KTObject* object, va_list arguments)
{
    if (!object)
        return list;
    list->addObject(object);
    while (KTObject* next = va_arg(arguments, KTObject*))
        if (KTObjectCheck(next))
            list->addObject(next);
    return list;
}

KTList* KTList::createWithObjects(KTObject* object, ...)
{
    KTList* list = KTNewObject<KTList>();
    va_list arguments;
    va_start(arguments, object);
    fillWithArguments(list, object, arguments);
    va_end(arguments);
    list->autorelease();
    return list;
}

// Unlike createWithObjects(), the result is not autoreleased, so the reference from its creation
// stays with the caller.
KTList* KTList::createStaticWithObjects(KTObject* object, ...)
{
    KTList* list = KTNewObject<KTList>();
    va_list arguments;
    va_start(arguments, object);
    fillWithArguments(list, object, arguments);
    va_end(arguments);
    return list;
}

// The result holds its own references to the members. A null list gives an empty result.
KTList* KTList::createWithList(KTList* list)
{
    KTList* result = KTNewObject<KTList>();
    result->addObjectsFromList(list);
    result->autorelease();
    return result;
}

// The same instance is returned on each call, so callers must not add to it: a member added
// through one would show up for the others.
KTList* KTList::getEmptyList()
{
    static KTList* empty = KTNewObject<KTList>();
    return empty;
}

//==============================================================================
// Access

bool KTList::checkIndex(int index, const char* operation)
{
    if (index >= 0 && index < _numElements) [[likely]]
        return true;
    KTExitOnError("KTList::%s(): Index %i out of range of %s.", operation, index, getObjectDescription()->getCString());
    return false;
}

KTObject* KTList::getObjectAtIndex(int index)
{
    if (!checkIndex(index, "getObjectAtIndex"))
        return nullptr;
    return _dataPtr[index];
}

// Despite the name, an index out of range is reported just as in getObjectAtIndex(), so callers
// must check the range themselves.
KTObject* KTList::tryToGetObjectAtIndex(int index) { return getObjectAtIndex(index); }

KTObject* KTList::getLastObject()
{
    KTAssert(_numElements >= 0);
    return _numElements > 0 ? _dataPtr[_numElements - 1] : nullptr;
}

KTEnumerator* KTList::getEnumerator()
{
    KTEnumerator* enumerator = KTNewObject<KTEnumerator>();
    enumerator->autorelease();
    enumerator->initWithObjectArray(_dataPtr, _numElements);
    return enumerator;
}

// Grows the memory that is really allocated, which may be ahead of _capacity. Doubling keeps
// repeated appends cheap: with 8 slots allocated, a request for 9 allocates 16, and the next
// reallocation comes with the 17th member.
void KTList::reserveSlots(int count)
{
    if (count <= _allocatedSlots)
        return;
    // Above 2^28 slots the doubling is dropped so that it cannot overflow an int, and the exact
    // request is used.
    int slots = std::max({count, _allocatedSlots > (1 << 28) ? count : _allocatedSlots * 2, 8});
    auto* grown = (KTObject**)std::realloc(_dataPtr, size_t(slots) * sizeof(KTObject*));
    KTAssert(grown);
    _dataPtr = grown;
    _allocatedSlots = slots;
}

// Only ever raises the capacity, to at least 8. This is the figure used for accounting: a ninth
// member raises _capacity from 8 to 9, even though reserveSlots() has allocated 16.
void KTList::setCapacity(int capacity)
{
    if (capacity < 1 || _capacity >= capacity)
        return;
    int newCapacity = std::max(capacity, 8);
    reserveSlots(newCapacity);
    accountSlots(this, _capacity, newCapacity);
    _capacity = newCapacity;
}

//==============================================================================
// Changes

void KTList::addObject(KTObject* object)
{
    if (!object && !_allowsNullObjects) {
        KTExitOnError("KTList::addObject(): Cannot add nil object to %s.", getObjectDescription()->getCString());
        return;
    }
    insertObjectAtIndex(object, _numElements);
}

void KTList::insertObjectAtIndex(KTObject* object, int index)
{
    if (!object && !_allowsNullObjects) {
        KTExitOnError("KTList::insertObjectAtIndex(): Cannot insert nil object into %s.", getObjectDescription()->getCString());
        return;
    }
    // An index equal to the count is valid and appends, which is how addObject() uses this method.
    if (index < 0 || index > _numElements) {
        KTExitOnError("KTList::insertObjectAtIndex(): Index %i out of range of %s.", index, getObjectDescription()->getCString());
        return;
    }
    if (_numElements + 1 > _capacity)
        setCapacity(_numElements + 1);
    if (index < _numElements)
        std::memmove(_dataPtr + index + 1, _dataPtr + index, size_t(_numElements - index) * sizeof(KTObject*));
    _dataPtr[index] = object;
    _numElements++;
    retainMember(object);
    // The index is updated last because _didInsertObjectAtIndex() relies on the shifted array and
    // the new count.
    if (_hashTable)
        _didInsertObjectAtIndex(index);
}

void KTList::addObjectIfAbsent(KTObject* object)
{
    if (!object && !_allowsNullObjects) {
        KTExitOnError("KTList::addObjectIfAbsent(): Cannot add nil object into %s.", getObjectDescription()->getCString());
        return;
    }
    if (getIndexOfObject(object) < 0)
        addObject(object);
}

void KTList::addObjectsFromList(KTList* list)
{
    if (!list || list->_numElements == 0)
        return;
    if (list == this) {
        // One copy of the members as they are now.
        KTList* copy = createWithList(this);
        addObjectsFromList(copy);
        return;
    }
    int count = list->_numElements;
    // An empty list has no positions to shift and no index records, so the slots can be copied in
    // one block. References and records are then added member by member.
    if (_numElements == 0) {
        setCapacity(count);
        std::memcpy(_dataPtr, list->_dataPtr, size_t(count) * sizeof(KTObject*));
        _numElements = count;
        for (int i = 0; i < count; ++i) {
            retainMember(_dataPtr[i]);
            indexAdd(_dataPtr[i], i);
        }
        return;
    }
    for (int i = 0; i < count; ++i)
        addObject(list->_dataPtr[i]);
}

void KTList::addObjectsFromListIfAbsent(KTList* list)
{
    if (!list)
        return;
    // Walking a copy keeps the source from growing during the loop. Each test sees the members
    // added so far, so a source of a, a adds a only once.
    KTList* source = list == this ? createWithList(this) : list;
    for (int i = 0; i < source->_numElements; ++i)
        addObjectIfAbsent(source->_dataPtr[i]);
}

void KTList::insertObjectsAtIndex(KTList* list, int index)
{
    if (!list)
        return;
    if (index < 0 || index > _numElements) {
        KTExitOnError("KTList::insertObjectAtIndex(): Index %i out of range of %s.", index, getObjectDescription()->getCString());
        return;
    }
    KTList* source = list == this ? createWithList(this) : list;
    int count = source->_numElements;
    if (count == 0)
        return;
    // The source is checked in full before anything moves, so a rejected nil leaves this list
    // unchanged.
    if (!_allowsNullObjects)
        for (int i = 0; i < count; ++i)
            if (!source->_dataPtr[i]) {
                KTExitOnError("KTList::insertObjectAtIndex(): Cannot insert nil object into %s.", getObjectDescription()->getCString());
                return;
            }
    setCapacity(_numElements + count);
    // Opens a gap of count slots. Inserting x, y at 1 into a, b, c, d moves three pointers from 1
    // to 3, and the copy then gives a, x, y, b, c, d.
    std::memmove(_dataPtr + index + count, _dataPtr + index, size_t(_numElements - index) * sizeof(KTObject*));
    std::memcpy(_dataPtr + index, source->_dataPtr, size_t(count) * sizeof(KTObject*));
    _numElements += count;
    for (int i = 0; i < count; ++i)
        retainMember(source->_dataPtr[i]);
    _didChange();
}

void KTList::setObjects(KTList* list)
{
    // A list set to itself already holds its members.
    if (list == this)
        return;
    // A null list therefore just empties this one.
    removeAllObjects();
    addObjectsFromList(list);
}

void KTList::setObjectAtIndex(KTObject* object, int index)
{
    if (!checkIndex(index, "setObjectAtIndex"))
        return;
    KTObject* old = _dataPtr[index];
    if (old == object)
        return;
    if (!object && !_allowsNullObjects) {
        KTExitOnError("KTList::insertObjectAtIndex(): Cannot insert nil object into %s.", getObjectDescription()->getCString());
        return;
    }
    // The old record must go while the old member's position is still known to be this one. Other
    // positions do not change, so no other record needs moving.
    indexRemove(old, index);
    retainMember(object);
    _dataPtr[index] = object;
    indexAdd(object, index);
    // The old member is autoreleased rather than released at once, so a caller that still holds
    // its pointer can use it until the pool drains. With retaining disabled the list held no
    // reference to give up.
    if (old && !_retainingDisabled)
        old->autorelease();
}

void KTList::removeObjectAtIndex(int index)
{
    if (!checkIndex(index, "removeObjectAtIndex"))
        return;
    KTObject* object = _dataPtr[index];
    if (_hashTable)
        _willRemoveObjectAtIndex(index);
    if (index < _numElements - 1)
        std::memmove(_dataPtr + index, _dataPtr + index + 1, size_t(_numElements - index - 1) * sizeof(KTObject*));
    _numElements--;
    // The release comes last, when array, count and index agree again, since it may destroy the
    // object and run code that reaches back into the list.
    releaseMember(object);
}

void KTList::removeLastObject()
{
    if (_numElements > 0)
        removeObjectAtIndex(_numElements - 1);
}

static const char* describeForMessage(KTObject* object)
{
    return object ? object->getObjectDescription()->getCString() : "nil";
}

void KTList::removeObject(KTObject* object)
{
    if (!object && !_allowsNullObjects) {
        KTExitOnError("KTList::removeObject(): Cannot remove nil object from %s.", getObjectDescription()->getCString());
        return;
    }
    int index = getIndexOfObject(object);
    if (index < 0) {
        KTExitOnError("KTList::removeObject(): Object %s not in list %s.", describeForMessage(object),
            getObjectDescription()->getCString());
        return;
    }
    removeObjectAtIndex(index);
}

void KTList::removeObjectIdenticalTo(KTObject* object)
{
    if (!object && !_allowsNullObjects) {
        KTExitOnError("KTList::removeObjectIdenticalTo(): Cannot remove nil object from %s.", getObjectDescription()->getCString());
        return;
    }
    int index = getIndexOfObjectIdenticalTo(object);
    if (index < 0) {
        KTExitOnError("KTList::removeObjectIdenticalTo(): Object %s not in list %s.", describeForMessage(object),
            getObjectDescription()->getCString());
        return;
    }
    removeObjectAtIndex(index);
}

void KTList::removeAllObjects()
{
    // The index is emptied before the first release, so that a search made during a release finds
    // no record of a member already gone.
    if (_hashTable)
        KTResetCoreHashTable(_hashTable);
    while (_numElements > 0) {
        // The count drops before the release, so the member being released is no longer part of
        // the list. The capacity is kept for later additions.
        KTObject* object = _dataPtr[--_numElements];
        releaseMember(object);
    }
}

void KTList::replaceObjectWithObject(KTObject* oldObject, KTObject* newObject)
{
    KTAssert(oldObject);
    KTAssert(newObject);
    if (oldObject == newObject)
        return;
    // Replaces each equal member, not just the first. Because setObjectAtIndex() autoreleases,
    // oldObject can still be compared in later passes even if the list held its last reference.
    for (int i = 0; i < _numElements; ++i) {
        KTObject* member = _dataPtr[i];
        if (member && (member == oldObject || oldObject->isEqualTo(member)))
            setObjectAtIndex(newObject, i);
    }
}

void KTList::replaceObjectIdenticalToWithObject(KTObject* oldObject, KTObject* newObject)
{
    KTAssert(oldObject);
    KTAssert(newObject);
    if (oldObject == newObject)
        return;
    for (int i = 0; i < _numElements; ++i)
        if (_dataPtr[i] == oldObject)
            setObjectAtIndex(newObject, i);
}

//==============================================================================
// Searching

int KTList::getIndexOfObjectIdenticalTo(KTObject* object)
{
    // Nil is reported as not found even in a list that allows nil members. Therefore
    // addObjectIfAbsent() adds a further nil each time in such a list.
    if (!object)
        return -1;
    if (_hashTable)
        return indexFind(object);
    for (int i = 0; i < _numElements; ++i)
        if (_dataPtr[i] == object)
            return i;
    return -1;
}

// An identical member wins over an equal one that stands earlier. If position 0 holds an equal
// object and position 1 the object itself, the result is 1.
int KTList::getIndexOfObject(KTObject* object)
{
    if (!object)
        return -1;
    int index = getIndexOfObjectIdenticalTo(object);
    if (index >= 0)
        return index;
    for (int i = 0; i < _numElements; ++i)
        if (_dataPtr[i] && object->isEqualTo(_dataPtr[i]))
            return i;
    return -1;
}

bool KTList::containsObjects(KTList* list)
{
    if (!list)
        return true;
    for (int i = 0; i < list->_numElements; ++i)
        if (getIndexOfObject(list->_dataPtr[i]) < 0)
            return false;
    return true;
}

bool KTList::containsObjectsIdenticalTo(KTList* list)
{
    if (!list)
        return true;
    for (int i = 0; i < list->_numElements; ++i)
        if (getIndexOfObjectIdenticalTo(list->_dataPtr[i]) < 0)
            return false;
    return true;
}

namespace {
// One sort's comparison, handed to qsort_r: a user function need not be a
// strict weak ordering, and nothing is shared between sorts.
struct SortContext {
    KTList::CompareFunction function;
    void* context;
};

int compareMembers(const void* a, const void* b, void* context)
{
    // The sort passes pointers to slots, so each has to be dereferenced once to reach the member.
    auto* sort = (SortContext*)context;
    return sort->function(*(KTObject* const*)a, *(KTObject* const*)b, sort->context);
}
} // namespace

void KTList::sortByFunction(CompareFunction compar, void* context)
{
    KTAssert(compar);
    // A list whose neighbours are already in order is left untouched, which also covers lists of
    // zero or one member and spares the index a rebuild.
    bool ordered = true;
    for (int i = 0; i + 1 < _numElements && ordered; ++i)
        ordered = compar(_dataPtr[i], _dataPtr[i + 1], context) <= 0;
    if (ordered)
        return;
    SortContext sort{compar, context};
    qsort_r(_dataPtr, size_t(_numElements), sizeof(KTObject*), compareMembers, &sort);
    // Sorting only rearranges the pointers, so references stay as they are, but the recorded
    // positions have to be rebuilt.
    _didChange();
}

//==============================================================================
// Equality and descriptions

bool KTList::isEqualTo(KTObject* other)
{
    if (!other)
        return false;
    if (other == this)
        return true;
    // Both lists must be of exactly the same class; a subclass instance with equal members is not
    // equal.
    if (other->getClassDescription() != getClassDescription())
        return false;
    auto* list = static_cast<KTList*>(other);
    if (list->_numElements != _numElements)
        return false;
    for (int i = 0; i < _numElements; ++i) {
        KTObject* mine = _dataPtr[i];
        KTObject* theirs = list->_dataPtr[i];
        // A nil member matches only a nil at the same position, and isEqualTo() is not called on
        // either side.
        if (!mine || !theirs) {
            if (mine != theirs)
                return false;
            continue;
        }
        if (!mine->isEqualTo(theirs))
            return false;
    }
    return true;
}

KTString* KTList::getObjectDescription()
{
    // A list that contains itself, directly or through a member, would recurse without end. The
    // inner call gives the flat form with address and count instead.
    KTDescriptionGuard guard(this);
    if (guard.isReentered())
        return getFlatObjectDescription();
    KTString* text = KTNewObject<KTString>();
    text->appendCString("(");
    // Up to four members share one line, as in (a, b); from five on, each further member starts a
    // new indented line.
    const char* separator = _numElements <= 4 ? ", " : ",\n  ";
    for (int i = 0; i < _numElements; ++i) {
        if (i > 0)
            text->appendCString(separator);
        KTObject* member = _dataPtr[i];
        if (!member || !KTObjectCheck(member))
            text->appendCString("NotAnObject");
        else
            text->appendString(member->getObjectDescription());
    }
    text->appendCString(")");
    text->makeImmutable();
    text->autorelease();
    return text;
}

KTString* KTList::getFlatObjectDescription()
{
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "KTList (0X%lX)(%i)", (unsigned long)(uintptr_t)this, _numElements);
    return KTString::createWithCString(buffer);
}

KTString* KTList::getOwnerObjectDescription() { return KTObject::getOwnerObjectDescription(); }

//==============================================================================
// Archiving

static KTString* keyForIndex(int index)
{
    static KTString* const keys[13] = {KTSTR("0"), KTSTR("1"), KTSTR("2"), KTSTR("3"), KTSTR("4"), KTSTR("5"),
        KTSTR("6"), KTSTR("7"), KTSTR("8"), KTSTR("9"), KTSTR("10"), KTSTR("11"), KTSTR("12")};
    if (index >= 0 && index < 13)
        return keys[index];
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "%i", index);
    return KTString::createWithCString(buffer);
}

void KTList::encodeWithCoder(KTCoder* coder)
{
    KTObject::encodeWithCoder(coder);
    if (coder->supportsKeyedEncoding()) {
        coder->encodeIntForKey(_numElements, KTSTR("count"));
        for (int i = 0; i < _numElements; ++i)
            coder->encodeObjectForKey(_dataPtr[i], keyForIndex(i));
        return;
    }
    // The reader uses this version to decide which flags to expect. The order of flags, count and
    // members must match initWithCoder(), because this form has no keys to find values by.
    coder->setVersionForClassname(KTSTR("KTList"), 3);
    coder->encodeBool(_retainingDisabled);
    coder->encodeBool(_allowsNullObjects);
    coder->encodeInt(_numElements);
    for (int i = 0; i < _numElements; ++i)
        coder->encodeObject(_dataPtr[i]);
}

// Counts come from the archive: they may reserve only a bounded room, and a
// nil where none is allowed (a damaged or cut archive) fails the whole read
// with the line adding it would have logged, instead of ending the process or
// handing back a shorter list as if it were whole. Keyed readers pass
// exceptions on to their caller; the binary reader fails on a cancel.
bool KTList::addDecodedObject(KTCoder* coder, KTObject* object)
{
    // A nil that is allowed is added like any other member, so positions after it are preserved.
    if (object || _allowsNullObjects) {
        addObject(object);
        return true;
    }
    // Named without its members: some may be decoded only in part.
    KTLog("KTList::addObject(): Cannot add nil object to %s.", KTObject::getObjectDescription()->getCString());
    KTString* reason = KTSTR("KTList::initWithCoder(): damaged archive, member missing.");
    if (coder->supportsKeyedDecoding())
        KTException::raiseFormat(KTSTR("KTCodingException"), "%s", reason->getCString());
    // The cancel tells the coder that the read failed, and returning false stops the caller's loop
    // before it decodes another member.
    coder->cancelCodingWithReason(reason);
    return false;
}

void KTList::initWithCoder(KTCoder* coder)
{
    KTObject::initWithCoder(coder);
    if (coder->supportsKeyedDecoding()) {
        int count = coder->decodeIntForKey(KTSTR("count"));
        // Limits only the room reserved ahead: a count of 10000 reserves 4096 slots and the rest
        // grows as members arrive. A negative count becomes 0, which setCapacity() ignores, and
        // the loop does not run.
        setCapacity(std::max(0, std::min(count, 4096)));
        for (int i = 0; i < count && addDecodedObject(coder, coder->decodeObjectForKey(keyForIndex(i))); ++i)
            ;
        return;
    }
    int version = coder->getVersionForClassname(KTSTR("KTList"));
    // Version 1 has neither flag, version 2 has the first and version 3 has both. Reading a flag
    // that was not written would shift everything after it. The flags come before the members
    // because addDecodedObject() consults _allowsNullObjects.
    if (version > 1)
        _retainingDisabled = coder->decodeBool();
    if (version > 2)
        _allowsNullObjects = coder->decodeBool();
    int count = coder->decodeInt();
    // A count the rest of the archive cannot hold fails the read at once,
    // instead of reading past the end for every member it names.
    auto* binary = KTCast<KTUnarchiver>(coder);
    // For other coders -1 stands for an unknown limit and the check below is skipped.
    const int64_t left = binary ? binary->getMaximumCountOfObjectsLeftToDecode() : -1;
    if (left >= 0 && count > left) {
        KTLog("KTList::initWithCoder(): %d members, of which the archive can hold %lld.", count, (long long)left);
        coder->cancelCodingWithReason(KTSTR("KTList::initWithCoder(): damaged archive, more members than it holds."));
        return;
    }
    setCapacity(std::max(0, std::min(count, 4096)));
    // The work is done in the condition: the count is tested before an object is decoded, and the
    // first member that fails ends the loop.
    for (int i = 0; i < count && addDecodedObject(coder, coder->decodeObject()); ++i)
        ;
}
