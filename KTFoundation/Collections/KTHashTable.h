// Open-addressing hash tables with prime capacities: the core table (a plain
// record with free functions, holding untyped item pointers), KTHashTable that
// wraps one, and KTObjectHashTable that holds objects matched by identity or
// by equality and owns references to them.
//
//     KTObjectHashTable* seen = KTObjectHashTable::createWithObjects(a, b, nullptr);
//     if (!seen->containsObject(c))
//         seen->insertObject(c);
//
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

#include <cstdint>

enum KTCoreHashTableType : int32_t {
    KTLinearProbe = 0,
    // The two other collision strategies are named but not built: every
    // operation on a table of these kinds ends the process with status 1.
    KTLinkedList = 1,
    KTHashingTwice = 2,
};

using KTCoreHashFunction = uint32_t (*)(const void* item);
using KTCoreIsEqualFunction = int (*)(const void* stored, const void* searched);
using KTCoreItemFunction = void (*)(void* item);

struct _KTCoreHashTable {
    KTCoreHashFunction hashFunction;
    void* secondFunction; // no operation reads it
    KTCoreIsEqualFunction isEqualFunction;
    KTCoreItemFunction retainFunction;
    KTCoreItemFunction releaseFunction;
    KTCoreHashTableType type;
    uint32_t capacity;
    uint32_t count;
    void** slots; // null marks an empty slot
};

//==============================================================================
// Core table

// A request of 0 takes the first capacity of the growth table (23); any other
// request is used exactly.
_KTCoreHashTable* KTCreateCoreHashTable(uint32_t capacity);
void KTFreeCoreHashTable(_KTCoreHashTable* table);
void KTResetCoreHashTable(_KTCoreHashTable* table);

void KTCoreHashTableSetHashFunction(_KTCoreHashTable* table, KTCoreHashFunction function);
void KTCoreHashTableSetIsEqualFunction(_KTCoreHashTable* table, KTCoreIsEqualFunction function);
void KTCoreHashTableSetRetainFunction(_KTCoreHashTable* table, KTCoreItemFunction function);
void KTCoreHashTableSetReleaseFunction(_KTCoreHashTable* table, KTCoreItemFunction function);
void KTCoreHashTableSetType(_KTCoreHashTable* table, KTCoreHashTableType type);
uint32_t KTCoreHashTableGetCount(_KTCoreHashTable* table);
uint32_t KTCoreHashTableGetCapacity(_KTCoreHashTable* table);

void* KTCoreHashTableGetItem(_KTCoreHashTable* table, const void* key);
// The content of a slot; a slot beyond the capacity ends the process (status 1).
void* KTCoreHashTableGetItemAtIndex(_KTCoreHashTable* table, uint32_t slot);
// Adds the item even when an equal one is stored.
void KTCoreHashTableInsertItem(_KTCoreHashTable* table, void* item);
// Replaces a stored equal item, or adds the item.
void KTCoreHashTableSetItem(_KTCoreHashTable* table, void* item);
// Removes every stored item equal to the key.
void KTCoreHashTableRemoveItem(_KTCoreHashTable* table, const void* key);
// Rehashes into exactly that many slots, but never into fewer than the items
// it holds.
void KTCoreHashTableResizeToCapacity(_KTCoreHashTable* table, uint32_t capacity);
void KTCoreHashTableLogDescription(_KTCoreHashTable* table);

// The first capacity of the growth table greater than n; 23 below 23; n itself
// when none is greater.
uint32_t KTCoreHashTableNextCapacity(uint32_t n);
uint32_t KTCoreHashTableGetMaxCapacity();

// With callFunctions false no retain or release function is called.
void _KTCoreHashTableInsertItem(_KTCoreHashTable* table, void* item, bool callFunctions);
void _KTCoreHashTableSetItem(_KTCoreHashTable* table, void* item, bool callFunctions);
void _KTCoreHashTableRemoveItem(_KTCoreHashTable* table, const void* key, bool callFunctions);

// The linear-probing variants that the functions above dispatch to.
void* KTCoreHashTableGetItemKTLinearProbe(_KTCoreHashTable* table, const void* key);
void* KTCoreHashTableGetItemAtIndexKTLinearProbe(_KTCoreHashTable* table, uint32_t slot);
void KTCoreHashTableInsertItemKTLinearProbe(_KTCoreHashTable* table, void* item, bool callFunctions);
void KTCoreHashTableSetItemKTLinearProbe(_KTCoreHashTable* table, void* item, bool callFunctions);
void KTCoreHashTableRemoveItemKTLinearProbe(_KTCoreHashTable* table, const void* key, bool callFunctions);
void KTCoreHashTableResizeToCapacityKTLinearProbe(_KTCoreHashTable* table, uint32_t capacity);
void KTResetHashTableKTLinearProbe(_KTCoreHashTable* table);
void KTFreeHashTableKTLinearProbe(_KTCoreHashTable* table);
void KTCoreHashTableLogDescriptionKTLinearProbe(_KTCoreHashTable* table);

//==============================================================================
// KTHashTable: one core table of raw pointers, matched by identity.

class KTHashTable : public KTObject {
    KT_DECLARE_CLASS(KTHashTable)
public:
    void initObject() override;
    void releaseObjects() override;

    virtual void initWithCapacity(int capacity);

    int getCapacity();
    int getCount();
    void insertItem(void* item);
    void removeItem(void* item);
    void setItem(void* item);
    void* getItem(const void* key);
    void* getItemAtIndex(int slot);
    void removeAllItems();

protected:
    _KTCoreHashTable* _table = nullptr;
};

//==============================================================================
// KTObjectHashTable: objects matched by identity or by equality, retained.

class KTObjectHashTable : public KTHashTable {
    KT_DECLARE_CLASS(KTObjectHashTable)
public:
    void releaseObjects() override;

    // An autoreleased equality table of capacity 8 holding the nil-terminated
    // arguments.
    static KTObjectHashTable* createWithObjects(KTObject* object, ...);

    void initWithCapacityRequieringIdentity(int capacity, bool identity);
    void disableRetainCounting() { _retainingDisabled = true; }
    bool requiresIdentity() const { return _requiresIdentity; }

    // An object already present is stored and referenced a second time.
    void insertObject(KTObject* object);
    void removeObject(KTObject* object);
    bool containsObject(KTObject* object);

private:
    bool _requiresIdentity = false;
    bool _retainingDisabled = false;
};

uint32_t KTObjectHashTableIdentityFunction(const void* item);
int KTObjectHashTableIsIdenticalFunction(const void* stored, const void* searched);
uint32_t KTObjectHashTableHashFunction(const void* item);
int KTObjectHashTableIsEqualFunction(const void* stored, const void* searched);

KTObject* _KTNew_KTHashTable();
KTObject* _KTNew_KTObjectHashTable();
