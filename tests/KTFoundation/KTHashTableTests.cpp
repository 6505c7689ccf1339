/*
 * Tests the pointer hash table, the tables for objects and raw pointers, and the list enumerator.
 * The plain table takes its hash, equality, retain and release as function pointers, and most
 * cases hash a small number to itself, so that home slots, collisions and growth can be worked out
 * by hand. The cases for object tables read retain counts to see what an entry holds. Recorded
 * retains and releases live in static vectors, which a case empties by making a Calls object
 * before it fills its table.
 */
#include "KTTestSupport.h"

#include "KTFoundation/Collections/KTEnumerator.h"
#include "KTFoundation/Collections/KTHashTable.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"

#include <gtest/gtest.h>

#include <set>

namespace {
// Items are small numbers cast to pointers; their hash is the number itself,
// so a test chooses every home slot.
void* item(uintptr_t n) { return (void*)n; }
uint32_t numberHash(const void* p) { return uint32_t(uintptr_t(p)); }
// Two items are equal when they agree below 1000: 5 and 1005 are equal items
// that are stored as different pointers.
int equalBelow1000(const void* a, const void* b) { return uintptr_t(a) % 1000 == uintptr_t(b) % 1000; }
uint32_t hashBelow1000(const void* p) { return uint32_t(uintptr_t(p) % 1000); }

// Only the hash is replaced here; a case that needs its own equality, retain or release must set
// it before the first insert. The caller frees the table.
_KTCoreHashTable* numberTable(uint32_t capacity)
{
    _KTCoreHashTable* table = KTCreateCoreHashTable(capacity);
    KTCoreHashTableSetHashFunction(table, numberHash);
    return table;
}

// The callbacks get the item and no context pointer, so the record has to be static. It outlives a
// test, which is why the constructor clears it.
struct Calls {
    static inline std::vector<uintptr_t> retained, released;
    static void retain(void* p) { retained.push_back(uintptr_t(p)); }
    static void release(void* p) { released.push_back(uintptr_t(p)); }
    Calls() { retained.clear(); released.clear(); }
};
} // namespace

TEST(KTCoreHashTable, NextCapacityFollowsTheTable)
{
    // The next capacity is strictly above the argument within the table's steps: 22 gives 23, but
    // 23 gives 53. From the largest step on the argument comes back unchanged, so a caller must
    // not take the result as proof of growth.
    const struct {
        uint32_t n, next;
    } cases[] = {
        {0, 23}, {22, 23}, {23, 53}, {53, 101}, {100, 101}, {16381, 32749}, {32749, 65512}, {65512, 131071},
        {536870909, 1073741789}, {1073741789, 1073741789}, {4000000000u, 4000000000u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KTCoreHashTableNextCapacity(c.n), c.next) << c.n;
    EXPECT_EQ(KTCoreHashTableGetMaxCapacity(), 1073741789u);
}

TEST(KTCoreHashTable, CreationUsesTheRequestedCapacityExactly)
{
    // Zero stands for the default of 23 slots, while 5 is taken as it is and not rounded up to a
    // step.
    _KTCoreHashTable* zero = KTCreateCoreHashTable(0);
    _KTCoreHashTable* five = KTCreateCoreHashTable(5);
    EXPECT_EQ(KTCoreHashTableGetCapacity(zero), 23u);
    EXPECT_EQ(KTCoreHashTableGetCapacity(five), 5u);
    EXPECT_EQ(KTCoreHashTableGetCount(five), 0u);
    KTFreeCoreHashTable(zero);
    KTFreeCoreHashTable(five);
}

TEST(KTCoreHashTable, GrowsOnlyAtACollisionInAHalfFullTable)
{
    // Eleven items in their own home slots, then a collision: 23 < 2 * 11 + 2.
    _KTCoreHashTable* table = numberTable(23);
    for (uintptr_t n = 1; n <= 11; ++n)
        KTCoreHashTableInsertItem(table, item(n));
    EXPECT_EQ(KTCoreHashTableGetCapacity(table), 23u);
    // 24 mod 23 is 1, the home slot of item 1. With 11 items stored, 23 < 24 holds, so this
    // collision moves the table to the next step, 53.
    KTCoreHashTableInsertItem(table, item(1 + 23));
    EXPECT_EQ(KTCoreHashTableGetCapacity(table), 53u);
    for (uintptr_t n = 1; n <= 11; ++n)
        EXPECT_EQ(KTCoreHashTableGetItem(table, item(n)), item(n));
    EXPECT_EQ(KTCoreHashTableGetItem(table, item(24)), item(24));
    KTFreeCoreHashTable(table);

    // Ten items: 23 is not below 22, so the collision only probes on.
    table = numberTable(23);
    for (uintptr_t n = 1; n <= 10; ++n)
        KTCoreHashTableInsertItem(table, item(n));
    // The same collision with 2 * 10 + 2 = 22: the item passes the occupied slots 1 to 10 and the
    // capacity stays.
    KTCoreHashTableInsertItem(table, item(1 + 23));
    EXPECT_EQ(KTCoreHashTableGetCapacity(table), 23u);
    EXPECT_EQ(KTCoreHashTableGetCount(table), 11u);
    KTFreeCoreHashTable(table);
}

TEST(KTCoreHashTable, DuplicatesAreKeptAndRemovedTogether)
{
    Calls calls;
    _KTCoreHashTable* table = numberTable(23);
    KTCoreHashTableSetRetainFunction(table, Calls::retain);
    KTCoreHashTableSetReleaseFunction(table, Calls::release);
    KTCoreHashTableInsertItem(table, item(7));
    KTCoreHashTableInsertItem(table, item(7));
    EXPECT_EQ(KTCoreHashTableGetCount(table), 2u);
    // One call takes out both entries, so release runs once for each retain and the two records
    // match.
    KTCoreHashTableRemoveItem(table, item(7));
    EXPECT_EQ(KTCoreHashTableGetCount(table), 0u);
    EXPECT_EQ(Calls::retained, (std::vector<uintptr_t>{7, 7}));
    EXPECT_EQ(Calls::released, (std::vector<uintptr_t>{7, 7}));
    KTFreeCoreHashTable(table);
}

TEST(KTCoreHashTable, SettingReplacesAnEqualItem)
{
    Calls calls;
    _KTCoreHashTable* table = KTCreateCoreHashTable(23);
    KTCoreHashTableSetHashFunction(table, hashBelow1000);
    KTCoreHashTableSetIsEqualFunction(table, equalBelow1000);
    KTCoreHashTableSetRetainFunction(table, Calls::retain);
    KTCoreHashTableSetReleaseFunction(table, Calls::release);
    KTCoreHashTableInsertItem(table, item(5));
    // 28 mod 23 is 5, so the two items form a run although they are not equal below 1000. The
    // later replacement of 5 must leave 28 alone.
    KTCoreHashTableInsertItem(table, item(28)); // collides with 5
    KTCoreHashTableSetItem(table, item(1005));
    EXPECT_EQ(KTCoreHashTableGetCount(table), 2u);
    EXPECT_EQ(KTCoreHashTableGetItem(table, item(5)), item(1005));
    EXPECT_EQ(Calls::released, (std::vector<uintptr_t>{5}));
    // Nothing equal to 6 is stored, so setting acts as an insert and the count rises from 2 to 3.
    KTCoreHashTableSetItem(table, item(6));
    EXPECT_EQ(KTCoreHashTableGetCount(table), 3u);
    KTFreeCoreHashTable(table);
}

TEST(KTCoreHashTable, RemovingFromTheMiddleOfARunKeepsTheRunFindable)
{
    // 3, 26, 49 and 72 share home slot 3 and fill 3 to 6; 4 and 5 follow
    // theirs into the run. Removing 26 must leave every other item findable.
    _KTCoreHashTable* table = numberTable(23);
    // When a probe moves on by one slot, 3 to 8 fill in the order 3, 26, 4, 49, 5, 72. Emptying
    // the slot of 26 without moving later items would end the search for 4, 49, 5 and 72 too
    // early.
    for (uintptr_t n : {3, 26, 4, 49, 5, 72})
        _KTCoreHashTableInsertItem(table, item(n), false);
    ASSERT_EQ(KTCoreHashTableGetCapacity(table), 23u);
    KTCoreHashTableRemoveItem(table, item(26));
    EXPECT_EQ(KTCoreHashTableGetItem(table, item(26)), nullptr);
    for (uintptr_t n : {3, 4, 49, 5, 72})
        EXPECT_EQ(KTCoreHashTableGetItem(table, item(n)), item(n)) << n;
    EXPECT_EQ(KTCoreHashTableGetCount(table), 5u);
    KTFreeCoreHashTable(table);
}

TEST(KTCoreHashTable, AFullTableNeitherLoopsOnAMissingKeyNorOnInsert)
{
    // Three items in their own home slots fill a table of three without any
    // collision, so it never grew.
    _KTCoreHashTable* table = numberTable(3);
    // Modulo 3 these have the home slots 0, 1 and 2, so no slot is left empty to end a search.
    for (uintptr_t n : {3, 4, 5})
        KTCoreHashTableInsertItem(table, item(n));
    ASSERT_EQ(KTCoreHashTableGetCapacity(table), 3u);
    EXPECT_EQ(KTCoreHashTableGetItem(table, item(6)), nullptr);
    KTCoreHashTableRemoveItem(table, item(6));
    EXPECT_EQ(KTCoreHashTableGetCount(table), 3u);
    // 6 shares home slot 0 with 3 and finds no free slot, so the table has to grow before it can
    // store the item.
    KTCoreHashTableSetItem(table, item(6));
    EXPECT_EQ(KTCoreHashTableGetCount(table), 4u);
    EXPECT_GT(KTCoreHashTableGetCapacity(table), 3u);
    for (uintptr_t n : {3, 4, 5, 6})
        EXPECT_EQ(KTCoreHashTableGetItem(table, item(n)), item(n));
    KTFreeCoreHashTable(table);

    // Removing from a full table repairs the whole ring and ends.
    table = numberTable(3);
    for (uintptr_t n : {3, 4, 5})
        KTCoreHashTableInsertItem(table, item(n));
    // A repair that runs until it meets an empty slot would find only the one just emptied, so it
    // has to stop after one turn of the ring.
    KTCoreHashTableRemoveItem(table, item(4));
    EXPECT_EQ(KTCoreHashTableGetItem(table, item(3)), item(3));
    EXPECT_EQ(KTCoreHashTableGetItem(table, item(5)), item(5));
    KTFreeCoreHashTable(table);
}

TEST(KTCoreHashTable, ResizeNeverDropsItems)
{
    _KTCoreHashTable* table = numberTable(23);
    for (uintptr_t n = 1; n <= 6; ++n)
        KTCoreHashTableInsertItem(table, item(n));
    // Two slots cannot hold six items; the request may not cost any of them, whatever capacity
    // results.
    KTCoreHashTableResizeToCapacity(table, 2);
    EXPECT_EQ(KTCoreHashTableGetCount(table), 6u);
    for (uintptr_t n = 1; n <= 6; ++n)
        EXPECT_EQ(KTCoreHashTableGetItem(table, item(n)), item(n));
    KTFreeCoreHashTable(table);
}

TEST(KTCoreHashTable, ResetReleasesAndKeepsTheCapacity)
{
    Calls calls;
    _KTCoreHashTable* table = numberTable(53);
    KTCoreHashTableSetReleaseFunction(table, Calls::release);
    KTCoreHashTableInsertItem(table, item(1));
    KTCoreHashTableInsertItem(table, item(2));
    KTResetCoreHashTable(table);
    EXPECT_EQ(KTCoreHashTableGetCount(table), 0u);
    EXPECT_EQ(KTCoreHashTableGetCapacity(table), 53u);
    // Compared as sets, because the order in which slots are released is not part of the rule.
    EXPECT_EQ(std::set<uintptr_t>(Calls::released.begin(), Calls::released.end()), (std::set<uintptr_t>{1, 2}));
    KTFreeCoreHashTable(table);
}

TEST(KTCoreHashTable, LogDescriptionListsOccupiedSlots)
{
    LogCapture log;
    _KTCoreHashTable* table = numberTable(23);
    KTCoreHashTableInsertItem(table, item(4));
    // 27 mod 23 is 4, which is taken, so the item goes to slot 5. The log lists slot numbers and
    // not items, hence 4 and 5.
    KTCoreHashTableInsertItem(table, item(27));
    KTCoreHashTableLogDescription(table);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"capacity:23\n", "used:2\n", "4\n", "5\n"}));
    KTFreeCoreHashTable(table);
}

TEST(KTCoreHashTableDeathTest, KindsThatAreNotBuiltEndTheProcess)
{
    // The statement runs in a child process, so the exit with status 1 does not end the test run.
    EXPECT_EXIT(
        {
            _KTCoreHashTable* table = KTCreateCoreHashTable(23);
            KTCoreHashTableSetType(table, KTLinkedList);
            KTCoreHashTableGetItem(table, item(1));
        },
        ::testing::ExitedWithCode(1), "");
    // Slots are numbered from 0, so 23 is the first index past the end of a table with 23 slots.
    EXPECT_EXIT(
        {
            _KTCoreHashTable* table = KTCreateCoreHashTable(23);
            KTCoreHashTableGetItemAtIndex(table, 23);
        },
        ::testing::ExitedWithCode(1), "");
}

//==============================================================================
// The object tables

TEST(KTObjectHashTable, EqualityTableFindsEqualStringsAndRetainsEachEntry)
{
    ScopedPool pool;
    KTString* first = KTString::createWithCString("tempo");
    KTString* twin = KTString::createWithCString("tempo");
    KTObjectHashTable* table = KTObjectHashTable::createWithObjects(first, nullptr);
    // Taken while the table already holds one entry. The insert adds one retain, and removing both
    // entries takes off two, which ends at one below this number.
    int before = first->getRetainCount();
    EXPECT_TRUE(table->containsObject(twin));
    table->insertObject(first);
    EXPECT_EQ(first->getRetainCount(), before + 1);
    EXPECT_EQ(table->getCount(), 2);
    table->removeObject(twin);
    EXPECT_EQ(table->getCount(), 0);
    EXPECT_EQ(first->getRetainCount(), before - 1);
    EXPECT_FALSE(table->containsObject(first));
}

TEST(KTObjectHashTable, IdentityTableFindsOnlyTheSameObject)
{
    ScopedPool pool;
    KTString* first = KTString::createWithCString("pitch");
    KTString* twin = KTString::createWithCString("pitch");
    KTObjectHashTable* table = KTNewObject<KTObjectHashTable>();
    table->initWithCapacityRequieringIdentity(0, true);
    table->insertObject(first);
    EXPECT_TRUE(table->requiresIdentity());
    EXPECT_TRUE(table->containsObject(first));
    EXPECT_FALSE(table->containsObject(twin));
    // The twin has the same text but is another object, so nothing is removed.
    table->removeObject(twin);
    EXPECT_EQ(table->getCount(), 1);
    int count = first->getRetainCount();
    table->release();
    EXPECT_EQ(first->getRetainCount(), count - 1);
}

TEST(KTObjectHashTable, RemovingTheLastReferenceToTheKeyIsSafe)
{
    ScopedPool pool;
    KTString* only = KTNewObject<KTString>();
    only->appendCString("gone");
    KTObjectHashTable* table = KTNewObject<KTObjectHashTable>();
    table->initWithCapacityRequieringIdentity(8, false);
    table->insertObject(only);
    table->insertObject(only);
    only->release(); // the table holds the last two references
    // The key is also the stored object. Its last reference goes with the second entry, so the
    // removal must not touch the key after it has let go of both.
    table->removeObject(only);
    EXPECT_EQ(table->getCount(), 0);
    table->release();
}

TEST(KTHashTable, HoldsRawPointersByIdentity)
{
    KTHashTable* table = KTNewObject<KTHashTable>();
    table->initWithCapacity(5);
    int a = 0, b = 0;
    table->insertItem(&a);
    // Setting the pointer that is already stored replaces it, so the count stays at 1 where a
    // second insert would have made it 2.
    table->setItem(&a);
    EXPECT_EQ(table->getCount(), 1);
    EXPECT_EQ(table->getItem(&a), &a);
    EXPECT_EQ(table->getItem(&b), nullptr);
    table->removeAllItems();
    EXPECT_EQ(table->getCount(), 0);
    // Emptying the table keeps the slots it was created with.
    EXPECT_EQ(table->getCapacity(), 5);
    table->release();
}

TEST(KTEnumerator, WalksASnapshotAndStopsAtNil)
{
    ScopedPool pool;
    KTString* a = KTString::createWithCString("a");
    KTString* b = KTString::createWithCString("b");
    KTList* list = KTNewObject<KTList>();
    list->setAllowsNullObjects(true);
    list->addObject(a);
    list->addObject(nullptr);
    list->addObject(b);
    // The enumerator must hold its own copy of the contents, as the list is emptied and released
    // before the first step.
    KTEnumerator* enumerator = list->getEnumerator();
    list->removeAllObjects();
    list->release();
    EXPECT_EQ(enumerator->getNextObject(), a);
    // This null is the stored element, not the end. A loop that runs until null would stop here
    // and miss the last string.
    EXPECT_EQ(enumerator->getNextObject(), nullptr);
    EXPECT_EQ(enumerator->getNextObject(), b);
    EXPECT_EQ(enumerator->getNextObject(), nullptr);
}

TEST(KTEnumerator, CreatingFromAListIsNotBuilt)
{
    ScopedPool pool;
    // KTCatchException hands back the raised exception, or null if nothing was raised, so the name
    // and reason can be checked afterwards.
    KTException* caught = KTCatchException([] { KTEnumerator::createWithList(KTList::getEmptyList()); });
    ASSERT_NE(caught, nullptr);
    EXPECT_STREQ(caught->getName()->getCString(), "KTNotImplementedException");
    EXPECT_STREQ(caught->getReason()->getCString(), "Function initWithList not implemented yet in KTFoundation/KTEnumerator.");
}
