// The linear-probing hash table and its two object wrappers. Removal repairs
// the probe run instead of leaving deletion markers, so look-ups stop at the
// first empty slot.
#include "KTFoundation/Collections/KTHashTable.h"

#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMemory.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>

KT_IMPLEMENT_CLASS(KTHashTable, KTObject)
KT_IMPLEMENT_CLASS(KTObjectHashTable, KTHashTable)

static const uint32_t kCapacities[] = {23, 53, 101, 251, 509, 1021, 2039, 4093, 8191, 16381, 32749, 65512, 131071,
    262139, 524287, 1048573, 2097143, 4194301, 8388593, 16777213, 33554393, 67108859, 134217689, 268435399,
    536870909, 1073741789, 0};

// Scans the ascending list for the first capacity strictly above n: 22 gives 23, and 23 gives 53.
// When nothing is larger, n itself comes back, and growForCollision reads that unchanged value as
// no room to grow.
uint32_t KTCoreHashTableNextCapacity(uint32_t n)
{
    for (const uint32_t* capacity = kCapacities; *capacity; ++capacity)
        if (*capacity > n)
            return *capacity;
    return n;
}

uint32_t KTCoreHashTableGetMaxCapacity()
{
    // Worked out on the first call and kept. The walk stops at the entry just before the 0
    // terminator, giving 1073741789, so the list must keep that 0 at its end.
    static const uint32_t maxCapacity = [] {
        const uint32_t* capacity = kCapacities;
        while (capacity[1])
            ++capacity;
        return *capacity;
    }();
    return maxCapacity;
}

static uint32_t standardHash(const void* item) { return uint32_t(uintptr_t(item)); }
static int standardIsEqual(const void* stored, const void* searched) { return stored == searched; }

// The kinds other than linear probing exist only by name.
static void requireLinearProbe(_KTCoreHashTable* table)
{
    if (table->type != KTLinearProbe)
        std::exit(1);
}

static void** allocateSlots(uint32_t capacity)
{
    // calloc zeroes the array, and a null slot is what marks an empty one. Both callers test for a
    // null result, and the array must go back through std::free.
    return (void**)std::calloc(capacity ? capacity : 1, sizeof(void*));
}

// The requested capacity is used as given, not rounded to an entry of kCapacities; only 0 is
// replaced, by 23. The new table compares raw addresses and has no retain or release function
// until one is set.
_KTCoreHashTable* KTCreateCoreHashTable(uint32_t capacity)
{
    if (capacity == 0)
        capacity = kCapacities[0];
    auto* table = (_KTCoreHashTable*)KTMalloc(int(sizeof(_KTCoreHashTable)));
    table->hashFunction = standardHash;
    table->secondFunction = nullptr;
    table->isEqualFunction = standardIsEqual;
    table->retainFunction = nullptr;
    table->releaseFunction = nullptr;
    table->type = KTLinearProbe;
    table->capacity = capacity;
    table->count = 0;
    table->slots = allocateSlots(capacity);
    if (!table->slots)
        KTExitOnErrorCode(-12, "Out of memory. Cannot allocate %i bytes", int(capacity * sizeof(void*)));
    return table;
}

// Stored items are not moved when the hash function changes, so set it while the table is empty;
// otherwise look-ups start at the wrong slot. It must give equal items equal hashes.
void KTCoreHashTableSetHashFunction(_KTCoreHashTable* table, KTCoreHashFunction function) { table->hashFunction = function; }
void KTCoreHashTableSetIsEqualFunction(_KTCoreHashTable* table, KTCoreIsEqualFunction function) { table->isEqualFunction = function; }
void KTCoreHashTableSetRetainFunction(_KTCoreHashTable* table, KTCoreItemFunction function) { table->retainFunction = function; }
void KTCoreHashTableSetReleaseFunction(_KTCoreHashTable* table, KTCoreItemFunction function) { table->releaseFunction = function; }
void KTCoreHashTableSetType(_KTCoreHashTable* table, KTCoreHashTableType type) { table->type = type; }
uint32_t KTCoreHashTableGetCount(_KTCoreHashTable* table) { return table->count; }
uint32_t KTCoreHashTableGetCapacity(_KTCoreHashTable* table) { return table->capacity; }

//==============================================================================
// Linear probing

static inline uint32_t homeSlot(_KTCoreHashTable* table, const void* item)
{
    // The result depends on the current capacity, so a slot number computed before a rehash is
    // stale afterwards. With 23 slots, hashes 5 and 28 both start at slot 5.
    return table->hashFunction(item) % table->capacity;
}

static inline uint32_t nextSlot(_KTCoreHashTable* table, uint32_t slot)
{
    return slot + 1 == table->capacity ? 0 : slot + 1;
}

// Puts an item into the first empty slot of its run; the table has one.
static void placeItem(_KTCoreHashTable* table, void* item)
{
    uint32_t slot = homeSlot(table, item);
    while (table->slots[slot])
        slot = nextSlot(table, slot);
    table->slots[slot] = item;
    table->count++;
}

// Moves the same pointers into the new array without retain or release calls, since ownership does
// not change. The count restarts at 0 because placeItem raises it once per item.
static void rehash(_KTCoreHashTable* table, uint32_t capacity)
{
    void** oldSlots = table->slots;
    uint32_t oldCapacity = table->capacity;
    void** slots = allocateSlots(capacity);
    if (!slots)
        KTExitOnErrorCode(-12, "Out of memory. Cannot allocate %i bytes", int(capacity * sizeof(void*)));
    table->slots = slots;
    table->capacity = capacity;
    table->count = 0;
    for (uint32_t i = 0; i < oldCapacity; ++i)
        if (oldSlots[i])
            placeItem(table, oldSlots[i]);
    std::free(oldSlots);
}

// Growth on a collision in a table that is about half full. A table with no
// empty slot left grows whatever its fill, so probing always ends.
static void growForCollision(_KTCoreHashTable* table)
{
    uint32_t maxCapacity = KTCoreHashTableGetMaxCapacity();
    // With 23 slots, 10 stored items give 2 * 10 + 2 = 22 and no growth; 11 give 24, so the table
    // moves to 53 slots. The new item is not yet in the count.
    if (table->capacity < maxCapacity && table->capacity < 2 * table->count + 2) {
        uint32_t capacity = KTCoreHashTableNextCapacity(table->capacity);
        if (capacity != table->capacity)
            rehash(table, capacity);
    }
    if (table->count >= table->capacity) {
        uint32_t capacity = KTCoreHashTableNextCapacity(table->capacity);
        if (capacity == table->capacity)
            KTExitOnError("KTCoreHashTable: Cannot add an item to a full table of %u slots.", table->capacity);
        rehash(table, capacity);
    }
}

void* KTCoreHashTableGetItemKTLinearProbe(_KTCoreHashTable* table, const void* key)
{
    // Starts at the key's home slot and returns the first equal item of the run. An empty slot
    // proves absence because removal closes gaps; the probe limit ends the search in a completely
    // full table, which a resize can leave behind.
    uint32_t slot = homeSlot(table, key);
    for (uint32_t probes = 0; probes < table->capacity; ++probes) {
        void* item = table->slots[slot];
        if (!item)
            return nullptr;
        if (table->isEqualFunction(item, key))
            return item;
        slot = nextSlot(table, slot);
    }
    return nullptr;
}

void* KTCoreHashTableGetItemAtIndexKTLinearProbe(_KTCoreHashTable* table, uint32_t slot)
{
    if (slot >= table->capacity)
        std::exit(1);
    return table->slots[slot];
}

void KTCoreHashTableInsertItemKTLinearProbe(_KTCoreHashTable* table, void* item, bool callFunctions)
{
    uint32_t slot = homeSlot(table, item);
    // Growth is considered only when the home slot is taken. An equal item is not looked for, so
    // inserting twice stores two entries. placeItem computes the home slot again because
    // growForCollision may have changed the capacity.
    if (table->slots[slot]) {
        growForCollision(table);
        placeItem(table, item);
    } else {
        table->slots[slot] = item;
        table->count++;
    }
    if (callFunctions && table->retainFunction)
        table->retainFunction(item);
}

void KTCoreHashTableSetItemKTLinearProbe(_KTCoreHashTable* table, void* item, bool callFunctions)
{
    uint32_t slot = homeSlot(table, item);
    // An equal item would have the same home slot, and runs have no gaps, so an empty home slot
    // proves there is nothing to replace.
    if (!table->slots[slot]) {
        table->slots[slot] = item;
        table->count++;
        if (callFunctions && table->retainFunction)
            table->retainFunction(item);
        return;
    }
    // Runs before the search, so even a call that only replaces an item can enlarge the table. The
    // home slot is then computed again for the new capacity.
    growForCollision(table);
    slot = homeSlot(table, item);
    for (uint32_t probes = 0; probes < table->capacity; ++probes) {
        void* stored = table->slots[slot];
        if (!stored)
            break;
        if (table->isEqualFunction(stored, item)) {
            table->slots[slot] = item;
            // The new item is retained before the old one is released: when both are the same
            // object, the reverse order could free it while the slot still points to it.
            if (callFunctions && table->retainFunction)
                table->retainFunction(item);
            if (callFunctions && table->releaseFunction)
                table->releaseFunction(stored);
            return;
        }
        slot = nextSlot(table, slot);
    }
    placeItem(table, item);
    if (callFunctions && table->retainFunction)
        table->retainFunction(item);
}

// Finds the first equal item, then empties the slots from there to the end of the run, putting
// unequal items back through placeItem. With 23 slots and hashes 5 and 28 in slots 5 and 6,
// removing the first clears slot 5, then takes 28 out of slot 6 and places it in slot 5, where its
// look-up begins.
void KTCoreHashTableRemoveItemKTLinearProbe(_KTCoreHashTable* table, const void* key, bool callFunctions)
{
    uint32_t slot = homeSlot(table, key);
    uint32_t probes = 0;
    for (; probes < table->capacity; ++probes) {
        void* item = table->slots[slot];
        if (!item)
            return;
        if (table->isEqualFunction(item, key))
            break;
        slot = nextSlot(table, slot);
    }
    if (probes == table->capacity)
        return;
    // Take out the rest of the run; equal items go, the others are placed
    // again so that the run keeps no gap.
    for (uint32_t steps = 0; steps < table->capacity; ++steps) {
        void* item = table->slots[slot];
        if (!item)
            break;
        table->slots[slot] = nullptr;
        table->count--;
        if (table->isEqualFunction(item, key)) {
            if (callFunctions && table->releaseFunction)
                table->releaseFunction(item);
        } else {
            placeItem(table, item);
        }
        slot = nextSlot(table, slot);
    }
}

// Other capacities are taken as given, also for shrinking. When the request is raised to the
// count, the table ends up exactly full; the next insert then meets a taken home slot and goes
// through growForCollision.
void KTCoreHashTableResizeToCapacityKTLinearProbe(_KTCoreHashTable* table, uint32_t capacity)
{
    // Fewer slots than items would lose items.
    if (capacity < table->count)
        capacity = table->count;
    if (capacity == 0)
        capacity = kCapacities[0];
    if (capacity != table->capacity)
        rehash(table, capacity);
}

// Keeps the slot array and its capacity for reuse. Each slot is emptied before its item is handed
// to the release function.
void KTResetHashTableKTLinearProbe(_KTCoreHashTable* table)
{
    for (uint32_t i = 0; i < table->capacity; ++i) {
        void* item = table->slots[i];
        table->slots[i] = nullptr;
        if (item && table->releaseFunction)
            table->releaseFunction(item);
    }
    table->count = 0;
}

void KTFreeHashTableKTLinearProbe(_KTCoreHashTable* table)
{
    if (table->releaseFunction)
        for (uint32_t i = 0; i < table->capacity; ++i)
            if (table->slots[i])
                table->releaseFunction(table->slots[i]);
    // The slots came from calloc and the table from KTMalloc, so each goes back through its own
    // matching call.
    std::free(table->slots);
    KTFree(table);
}

void KTCoreHashTableLogDescriptionKTLinearProbe(_KTCoreHashTable* table)
{
    KTLog("capacity:%d\n", int(table->capacity));
    KTLog("used:%d\n", int(table->count));
    for (uint32_t i = 0; i < table->capacity; ++i)
        if (table->slots[i])
            KTLog("%d\n", int(i));
}

//==============================================================================
// Dispatch on the table's kind

void KTFreeCoreHashTable(_KTCoreHashTable* table)
{
    requireLinearProbe(table);
    KTFreeHashTableKTLinearProbe(table);
}

void KTResetCoreHashTable(_KTCoreHashTable* table)
{
    requireLinearProbe(table);
    KTResetHashTableKTLinearProbe(table);
}

void* KTCoreHashTableGetItem(_KTCoreHashTable* table, const void* key)
{
    requireLinearProbe(table);
    return KTCoreHashTableGetItemKTLinearProbe(table, key);
}

void* KTCoreHashTableGetItemAtIndex(_KTCoreHashTable* table, uint32_t slot)
{
    requireLinearProbe(table);
    return KTCoreHashTableGetItemAtIndexKTLinearProbe(table, slot);
}

void _KTCoreHashTableInsertItem(_KTCoreHashTable* table, void* item, bool callFunctions)
{
    requireLinearProbe(table);
    KTCoreHashTableInsertItemKTLinearProbe(table, item, callFunctions);
}

void _KTCoreHashTableSetItem(_KTCoreHashTable* table, void* item, bool callFunctions)
{
    requireLinearProbe(table);
    KTCoreHashTableSetItemKTLinearProbe(table, item, callFunctions);
}

void _KTCoreHashTableRemoveItem(_KTCoreHashTable* table, const void* key, bool callFunctions)
{
    requireLinearProbe(table);
    KTCoreHashTableRemoveItemKTLinearProbe(table, key, callFunctions);
}

void KTCoreHashTableInsertItem(_KTCoreHashTable* table, void* item) { _KTCoreHashTableInsertItem(table, item, true); }
void KTCoreHashTableSetItem(_KTCoreHashTable* table, void* item) { _KTCoreHashTableSetItem(table, item, true); }
void KTCoreHashTableRemoveItem(_KTCoreHashTable* table, const void* key) { _KTCoreHashTableRemoveItem(table, key, true); }

void KTCoreHashTableResizeToCapacity(_KTCoreHashTable* table, uint32_t capacity)
{
    requireLinearProbe(table);
    KTCoreHashTableResizeToCapacityKTLinearProbe(table, capacity);
}

void KTCoreHashTableLogDescription(_KTCoreHashTable* table)
{
    requireLinearProbe(table);
    KTCoreHashTableLogDescriptionKTLinearProbe(table);
}

//==============================================================================
// KTHashTable

void KTHashTable::initObject() { KTObject::initObject(); }

void KTHashTable::releaseObjects()
{
    if (_table) {
        KTFreeCoreHashTable(_table);
        _table = nullptr;
    }
    KTObject::releaseObjects();
}

void KTHashTable::initWithCapacity(int capacity)
{
    if (_table)
        KTFreeCoreHashTable(_table);
    _table = KTCreateCoreHashTable(capacity > 0 ? uint32_t(capacity) : 0);
}

int KTHashTable::getCapacity() { return _table ? int(_table->capacity) : 0; }
int KTHashTable::getCount() { return _table ? int(_table->count) : 0; }

void KTHashTable::insertItem(void* item)
{
    KTAssert(_table);
    KTAssert(item);
    KTCoreHashTableInsertItem(_table, item);
}

void KTHashTable::removeItem(void* item)
{
    KTAssert(_table);
    if (item)
        KTCoreHashTableRemoveItem(_table, item);
}

void KTHashTable::setItem(void* item)
{
    KTAssert(_table);
    KTAssert(item);
    KTCoreHashTableSetItem(_table, item);
}

void* KTHashTable::getItem(const void* key)
{
    KTAssert(_table);
    return key ? KTCoreHashTableGetItem(_table, key) : nullptr;
}

void* KTHashTable::getItemAtIndex(int slot)
{
    KTAssert(_table);
    // A negative slot becomes a very large unsigned number, -1 giving 4294967295, and so fails the
    // range test that ends the process.
    return KTCoreHashTableGetItemAtIndex(_table, uint32_t(slot));
}

void KTHashTable::removeAllItems()
{
    if (_table)
        KTResetCoreHashTable(_table);
}

//==============================================================================
// KTObjectHashTable

uint32_t KTObjectHashTableIdentityFunction(const void* item) { return uint32_t(uintptr_t(item)); }

int KTObjectHashTableIsIdenticalFunction(const void* stored, const void* searched) { return stored == searched; }

// getHash() must agree with isEqualTo() and stay the same while the object is stored; otherwise a
// look-up can start at another home slot and miss the object.
uint32_t KTObjectHashTableHashFunction(const void* item)
{
    return item ? ((KTObject*)item)->getHash() : 0;
}

int KTObjectHashTableIsEqualFunction(const void* stored, const void* searched)
{
    if (!stored || !searched)
        return stored == searched;
    return ((KTObject*)stored)->isEqualTo((KTObject*)searched);
}

void KTObjectHashTable::releaseObjects()
{
    // With retaining disabled the table does not own its objects, so none is released here. The
    // flag must not change while objects are stored, or retains and releases stop matching.
    if (_table && !_retainingDisabled) {
        // Emptied first, so that a release that reaches back into the table
        // finds nothing half-released.
        std::vector<KTObject*> stored;
        for (uint32_t i = 0; i < _table->capacity; ++i)
            if (_table->slots[i])
                stored.push_back((KTObject*)_table->slots[i]);
        KTResetCoreHashTable(_table);
        for (KTObject* object : stored)
            object->release();
    }
    KTHashTable::releaseObjects();
}

// The argument list must end with a null KTObject pointer; a null first argument gives an empty
// table. Later arguments that fail KTObjectCheck are skipped without ending the list, and equal
// objects are all kept.
KTObjectHashTable* KTObjectHashTable::createWithObjects(KTObject* object, ...)
{
    KTObjectHashTable* table = KTNewObject<KTObjectHashTable>();
    // With 8 slots, a colliding insert does not grow the table while 3 objects are stored, since 2
    // * 3 + 2 = 8; with 4 stored it moves to 23 slots.
    table->initWithCapacityRequieringIdentity(8, false);
    if (object) {
        table->insertObject(object);
        va_list arguments;
        va_start(arguments, object);
        while (KTObject* next = va_arg(arguments, KTObject*))
            if (KTObjectCheck(next))
                table->insertObject(next);
        va_end(arguments);
    }
    table->autorelease();
    return table;
}

// Hash and equality functions are switched as a pair, because a match is only found among items
// sharing a run. Call this before inserting objects, as initWithCapacity replaces the core table.
void KTObjectHashTable::initWithCapacityRequieringIdentity(int capacity, bool identity)
{
    initWithCapacity(capacity);
    _requiresIdentity = identity;
    if (identity) {
        KTCoreHashTableSetHashFunction(_table, KTObjectHashTableIdentityFunction);
        KTCoreHashTableSetIsEqualFunction(_table, KTObjectHashTableIsIdenticalFunction);
    } else {
        KTCoreHashTableSetHashFunction(_table, KTObjectHashTableHashFunction);
        KTCoreHashTableSetIsEqualFunction(_table, KTObjectHashTableIsEqualFunction);
    }
}

void KTObjectHashTable::insertObject(KTObject* object)
{
    KTAssert(_table);
    if (!object)
        return;
    // One retain is taken per entry, so inserting an object twice retains it twice. The false
    // passed below keeps the core table from calling a retain function of its own.
    if (!_retainingDisabled)
        object->retain();
    _KTCoreHashTableInsertItem(_table, object, false);
}

void KTObjectHashTable::removeObject(KTObject* object)
{
    KTAssert(_table);
    if (!object)
        return;
    // The removed entries are released only after the table is repaired: a
    // release may free the very object still used as the key.
    std::vector<KTObject*> removed;
    // The hash chosen here must be the one initWithCapacityRequieringIdentity installed, or this
    // walk would collect other entries than the core removal takes out.
    uint32_t slot = KTObjectHashTableHashFunction(object) % _table->capacity;
    if (_requiresIdentity)
        slot = KTObjectHashTableIdentityFunction(object) % _table->capacity;
    // Collects each equal entry in the run, since the core removal drops all duplicates and each
    // one holds its own retain.
    for (uint32_t probes = 0; probes < _table->capacity && _table->slots[slot]; ++probes) {
        if (_table->isEqualFunction(_table->slots[slot], object))
            removed.push_back((KTObject*)_table->slots[slot]);
        slot = slot + 1 == _table->capacity ? 0 : slot + 1;
    }
    if (removed.empty())
        return;
    _KTCoreHashTableRemoveItem(_table, object, false);
    if (!_retainingDisabled)
        for (KTObject* entry : removed)
            entry->release();
}

bool KTObjectHashTable::containsObject(KTObject* object)
{
    KTAssert(_table);
    if (!object)
        return false;
    void* found = KTCoreHashTableGetItem(_table, object);
    return _requiresIdentity ? found == object : found != nullptr;
}
