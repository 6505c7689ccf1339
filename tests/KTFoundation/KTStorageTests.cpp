/*
 * Checks a growable array of fixed-size elements that either keeps the pointers it is given or
 * copies the elements' bytes into its own buffer. byValue makes the copying kind and ints reads
 * its whole buffer back for comparison. Broken preconditions are recognised by the text of the
 * failed assertion, so rewording a condition in KTStorage also means changing the tests. The
 * archive tests encode into a coder held in memory, look at the values written and decode them
 * again.
 */
#include "KTMemoryCoder.h"
#include "KTTestSupport.h"

#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"

#include <gtest/gtest.h>

#include <thread>

namespace {
// Three 32-bit fields make 12 bytes without padding, so two records with equal fields also have
// equal bytes. The search test depends on that.
struct Record {
    int32_t a, b, c;
};

// The result is autoreleased, so a pool must be open and the caller does not release it. The mode
// has to be chosen first, as it cannot change once there are elements.
KTStorage* byValue(int elementSize)
{
    KTStorage* storage = KTNewObject<KTStorage>();
    storage->autorelease();
    storage->setStoresElementsByReference(false);
    storage->setElementSize(elementSize);
    return storage;
}

// Fits just by-value storages with 4-byte elements, because the count is in elements and not in
// bytes. The vector is a copy and does not follow later changes.
std::vector<int32_t> ints(KTStorage* storage)
{
    auto* data = (const int32_t*)storage->getBytes();
    return std::vector<int32_t>(data, data + storage->getCount());
}

// Reads just the first four bytes of an element, so larger elements are sorted by their first
// word. userData must point to an int, which counts the calls. Comparing instead of subtracting
// avoids overflow for values far apart.
int compareInts(void* a, void* b, void* userData)
{
    ++*(int*)userData;
    int32_t x = *(int32_t*)a, y = *(int32_t*)b;
    return x < y ? -1 : (x > y ? 1 : 0);
}
} // namespace

TEST(KTStorage, NewStorageHoldsPointersByReference)
{
    ScopedPool pool;
    KTStorage* storage = KTNewObject<KTStorage>();
    storage->autorelease();
    EXPECT_TRUE(storage->storesElementsByReference());
    EXPECT_EQ(storage->getElementSize(), int(sizeof(void*)));
    EXPECT_EQ(storage->getCount(), 0);
    EXPECT_EQ(storage->getCapacity(), 0);
    int x = 1;
    storage->addElement(&x);
    // The very address that was added comes back, not a copy of x.
    EXPECT_EQ(storage->getElementAtIndex(0), &x);
    EXPECT_EQ(assertedExpression(KTCatchException([&] { storage->setStoresElementsByReference(false); })), "_numElements == 0");
}

TEST(KTStorage, CapacityIsEightThenExact)
{
    ScopedPool pool;
    const struct {
        // The first element makes room for eight. Past that the capacity just follows the count,
        // so the ninth element gives 9 and the hundredth 100.
        int added, capacity;
    } cases[] = {{0, 0}, {3, 8}, {8, 8}, {9, 9}, {100, 100}};
    for (const auto& c : cases) {
        KTStorage* storage = byValue(4);
        for (int32_t i = 0; i < c.added; ++i)
            storage->addElement(&i);
        EXPECT_EQ(storage->getCapacity(), c.capacity) << c.added;
        EXPECT_EQ(ints(storage).size(), size_t(c.added));
        // back() on an empty vector is undefined, so the case without elements is left out.
        if (c.added) {
            EXPECT_EQ(ints(storage).back(), c.added - 1);
        }
    }
    KTStorage* storage = byValue(4);
    EXPECT_EQ(assertedExpression(KTCatchException([&] { storage->setCapacity(-1); })), "capacity >= 0");
}

TEST(KTStorage, InsertingAndRemovingWithinTheRange)
{
    ScopedPool pool;
    KTStorage* storage = byValue(4);
    for (int32_t v : {1, 2, 3})
        storage->addElement(&v);
    int32_t v = 9;
    // An index equal to the count is valid and appends; with five elements, 6 is the first index
    // refused below.
    storage->insertElementAtIndex(&v, 3);
    storage->insertElementAtIndex(&v, 0);
    EXPECT_EQ(ints(storage), (std::vector<int32_t>{9, 1, 2, 3, 9}));
    EXPECT_EQ(assertedExpression(KTCatchException([&] { storage->insertElementAtIndex(&v, 6); })), "index <= _numElements");
    EXPECT_EQ(assertedExpression(KTCatchException([&] { storage->getElementAtIndex(5); })), "index < _numElements");
    // The lower bound has an assertion of its own, so a negative index is not reported as being
    // too large.
    EXPECT_EQ(assertedExpression(KTCatchException([&] { storage->getElementAtIndex(-1); })), "index >= 0");
    EXPECT_EQ(assertedSource(KTCatchException([&] { storage->getElementAtIndex(-1); })), "KTStorage");
    storage->removeElementAtIndex(0);
    // The element is found by its bytes. 1, 2, 3, 9 loses the 9 here and the 3 in the next call.
    storage->removeElement(&v);
    storage->removeLastElement();
    EXPECT_EQ(ints(storage), (std::vector<int32_t>{1, 2}));
    int32_t five = 5;
    storage->setElementAtIndex(&five, 1);
    // An equal element is already there, so nothing is added.
    storage->addElementIfAbsent(&five);
    EXPECT_EQ(ints(storage), (std::vector<int32_t>{1, 5}));
    EXPECT_EQ(*(int32_t*)storage->getLastElement(), 5);

    void* buffer = storage->getBytes();
    storage->removeAllElements();
    EXPECT_EQ(storage->getCount(), 0);
    // Emptying keeps the buffer for reuse.
    EXPECT_EQ(storage->getBytes(), buffer);
    // An empty storage answers null here, whereas getElementAtIndex asserts on a bad index.
    EXPECT_EQ(storage->getLastElement(), nullptr);
}

TEST(KTStorage, SearchesCompareAllBytesOrThePointer)
{
    ScopedPool pool;
    KTStorage* records = byValue(sizeof(Record));
    // r2 differs from r1 in the last field alone, so a search that compared less than all 12 bytes
    // would find it by mistake.
    Record r1{1, 2, 3}, r2{1, 2, 4};
    records->addElement(&r1);
    Record probe{1, 2, 3};
    EXPECT_EQ(records->getIndexOfElement(&probe), 0);
    EXPECT_EQ(records->getIndexOfElement(&r2), -1);

    KTStorage* pointers = KTNewObject<KTStorage>();
    pointers->autorelease();
    pointers->addElement(&r1);
    EXPECT_EQ(pointers->getIndexOfElement(&r1), 0);
    // The contents equal those of r1, but by reference it is the address that counts.
    EXPECT_EQ(pointers->getIndexOfElement(&probe), -1);
    EXPECT_EQ(assertedExpression(KTCatchException([&] { pointers->getIndexOfElement(nullptr); })), "anElement");
}

TEST(KTStorage, SortingAnOrderedStorageChangesNothing)
{
    ScopedPool pool;
    KTStorage* storage = byValue(8);
    // Equal keys in the first word; the second word shows their order.
    int32_t pairs[][2] = {{1, 0}, {2, 1}, {2, 2}, {3, 3}};
    for (auto& pair : pairs)
        storage->addElement(pair);
    int calls = 0;
    storage->sortByFunction(compareInts, &calls);
    // Three comparisons cover the neighbouring pairs of four elements. Any further call would mean
    // that the sort did not stop at finding them in order.
    EXPECT_EQ(calls, 3);
    auto* data = (int32_t(*)[2])storage->getBytes();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(data[i][1], i);

    KTStorage* shuffled = byValue(4);
    for (int32_t v : {5, 3, 9, 1, 7})
        shuffled->addElement(&v);
    shuffled->sortByFunction(compareInts, &calls);
    EXPECT_EQ(ints(shuffled), (std::vector<int32_t>{1, 3, 5, 7, 9}));
    EXPECT_EQ(assertedExpression(KTCatchException([&] { shuffled->sortByFunction(nullptr, nullptr); })), "compar");
}

TEST(KTStorage, SortingByReferencePassesTheElements)
{
    ScopedPool pool;
    int32_t values[] = {30, 10, 20};
    KTStorage* storage = KTNewObject<KTStorage>();
    storage->autorelease();
    for (int32_t& v : values)
        storage->addElement(&v);
    int calls = 0;
    // The function gets the element pointers and not the addresses of the slots that hold them, so
    // compareInts works unchanged in both modes.
    storage->sortByFunction(compareInts, &calls);
    // Just the pointers were reordered; the array still has 10 in its second place and 30 in its
    // first.
    EXPECT_EQ(storage->getElementAtIndex(0), &values[1]);
    EXPECT_EQ(storage->getElementAtIndex(2), &values[0]);
}

TEST(KTStorage, TwoThreadsSortAtOnce)
{
    auto sortMany = [](int32_t offset, bool* ok) {
        // Each thread needs a pool of its own for the storages that byValue autoreleases.
        ScopedPool pool;
        for (int round = 0; round < 200; ++round) {
            KTStorage* storage = byValue(4);
            for (int32_t i = 0; i < 64; ++i) {
                // 37 and 64 have no common factor, so i * 37 % 64 takes each value from 0 to 63
                // once, starting 0, 37, 10, 47. The sorted result must therefore be offset + i.
                int32_t v = offset + (i * 37) % 64;
                storage->addElement(&v);
            }
            int calls = 0;
            storage->sortByFunction(compareInts, &calls);
            std::vector<int32_t> sorted = ints(storage);
            for (int32_t i = 0; i < 64; ++i)
                if (sorted[size_t(i)] != offset + i)
                    *ok = false;
        }
    };
    // Each thread writes its own flag, and they are read after both joins, so the flags need no
    // lock.
    bool okA = true, okB = true;
    std::thread a(sortMany, 0, &okA);
    // The offset of 1000 keeps the two ranges apart, so an element that strayed in from the other
    // sort would show.
    std::thread b(sortMany, 1000, &okB);
    a.join();
    b.join();
    EXPECT_TRUE(okA);
    EXPECT_TRUE(okB);
}

TEST(KTStorage, AWrappedBufferIsCopiedBeforeItChanges)
{
    ScopedPool pool;
    int32_t caller[3] = {4, 5, 6};
    // Three elements of four bytes each. Until the first change the storage works directly on the
    // caller's array, which must stay alive for that time.
    KTStorage* storage = KTStorage::createWithBytesNoCopy(caller, 3, 4);
    EXPECT_EQ(storage->getBytes(), caller);
    EXPECT_EQ(storage->getCapacity(), 3);
    int32_t seven = 7;
    EXPECT_EQ(*(int32_t*)storage->getElementAtIndex(2), 6);
    // The fourth element does not fit the wrapped array, so the storage moves to a buffer of its
    // own.
    storage->addElement(&seven);
    // Removing shifts the remaining elements down. Done in the caller's array, this would turn 4,
    // 5, 6 into 5, 6 and a leftover.
    storage->removeElementAtIndex(0);
    EXPECT_NE(storage->getBytes(), (void*)caller);
    EXPECT_EQ(ints(storage), (std::vector<int32_t>{5, 6, 7}));
    EXPECT_EQ(caller[0], 4);
    EXPECT_EQ(caller[1], 5);
    EXPECT_EQ(caller[2], 6);
}

TEST(KTStorage, CopiesAnotherStorage)
{
    ScopedPool pool;
    KTStorage* source = byValue(4);
    for (int32_t v : {1, 2, 3})
        source->addElement(&v);
    source->setDataEncoding(KTDataEncodingInt32);
    // Element size, mode and encoding come along with the bytes, but the buffer is separate.
    KTStorage* copy = KTStorage::createWithStorage(source);
    EXPECT_EQ(ints(copy), ints(source));
    EXPECT_NE(copy->getBytes(), source->getBytes());
    EXPECT_EQ(copy->getDataEncoding(), KTDataEncodingInt32);
    EXPECT_FALSE(copy->storesElementsByReference());
    EXPECT_EQ(assertedExpression(KTCatchException([&] { KTStorage::createWithStorage(nullptr); })), "storage");
    // The general copy method is not implemented for storages; createWithStorage is the way to
    // duplicate one.
    KTException* notBuilt = KTCatchException([&] { copy->copy(); });
    ASSERT_NE(notBuilt, nullptr);
    EXPECT_STREQ(notBuilt->getName()->getCString(), "KTNotImplementedException");
}

TEST(KTStorage, ChangingTheElementSizeNeverOverrunsTheBuffer)
{
    ScopedPool pool;
    KTStorage* storage = byValue(1);
    char c = 'x';
    // Eight one-byte elements bring the capacity to eight, which is a buffer of 8 bytes.
    for (int i = 0; i < 8; ++i)
        storage->addElement(&c);
    storage->removeAllElements();
    // Emptying kept the buffer, and eight records need 96 bytes. A capacity still counted in the
    // old element size would let the loop below write past the end.
    storage->setElementSize(sizeof(Record));
    Record r{1, 2, 3};
    for (int i = 0; i < 8; ++i)
        storage->addElement(&r);
    EXPECT_EQ(((Record*)storage->getBytes())[7].c, 3);
}

TEST(KTStorage, DeletingReferencedElements)
{
    ScopedPool pool;
    KTStorage* storage = KTNewObject<KTStorage>();
    storage->autorelease();
    // The elements must come from new, because the storage deletes them itself in the calls below.
    storage->addElement(new int(1));
    storage->addElement(new int(2));
    storage->addElement(new int(3));
    storage->removeAndDeleteElementAtIndex(1);
    // The 3 has moved down into the gap.
    EXPECT_EQ(*(int*)storage->getElementAtIndex(1), 3);
    storage->removeAndDeleteAllElements();
    EXPECT_EQ(storage->getCount(), 0);
}

TEST(KTStorage, ClearingZeroesTheElementsInUse)
{
    ScopedPool pool;
    KTStorage* storage = byValue(4);
    // Raises the count without supplying values, so the elements are not read until clearElements
    // has zeroed them.
    storage->setElementCount(3);
    storage->clearElements();
    EXPECT_EQ(ints(storage), (std::vector<int32_t>{0, 0, 0}));
    storage->setElementCount(1);
    EXPECT_EQ(storage->getCount(), 1);
    // Neither the exact count of 3 nor the later shrinking shows in the capacity, which stays at
    // eight.
    EXPECT_EQ(storage->getCapacity(), 8);
}

//==============================================================================
// Archives

TEST(KTStorageArchive, BinaryFormWritesBigEndianAndLeavesItsBytes)
{
    ScopedPool pool;
    KTStorage* storage = byValue(4);
    for (int32_t v : {0x01020304, 0x0A0B0C0D})
        storage->addElement(&v);
    // The encoding tells the coder how wide the units are whose byte order has to be fixed; raw
    // data would be written as it lies in memory.
    storage->setDataEncoding(KTDataEncodingInt32);
    KTMemoryCoder* coder = KTNewMemoryCoder();
    storage->encodeWithCoder(coder);
    EXPECT_EQ(coder->versions["KTStorage"], 1);
    // The order is element size, count, encoding and bytes, and decoding depends on it.
    ASSERT_EQ(coder->values.size(), 4u);
    EXPECT_EQ(std::get<int64_t>(coder->values[0]), 4);
    EXPECT_EQ(std::get<int64_t>(coder->values[1]), 2);
    EXPECT_EQ(std::get<int64_t>(coder->values[2]), 1);
    // The highest byte comes first. On a little-endian machine 0x01020304 lies in memory as 4, 3,
    // 2, 1, so the bytes have to be swapped for writing.
    EXPECT_EQ(std::get<KTMemoryCoder::Bytes>(coder->values[3]),
        (KTMemoryCoder::Bytes{1, 2, 3, 4, 0x0A, 0x0B, 0x0C, 0x0D}));
    // Any swapping must not show in the storage itself, which still has to hold its values after
    // being encoded.
    EXPECT_EQ(ints(storage), (std::vector<int32_t>{0x01020304, 0x0A0B0C0D}));

    KTStorage* decoded = KTNewObject<KTStorage>();
    // A new storage is by reference; decoding switches it to by value.
    decoded->initWithCoder(coder);
    EXPECT_FALSE(decoded->storesElementsByReference());
    EXPECT_EQ(ints(decoded), ints(storage));
    EXPECT_EQ(decoded->getDataEncoding(), KTDataEncodingInt32);
    decoded->release();
    coder->release();
}

TEST(KTStorageArchive, VersionZeroHasNoEncodingAndNoSwap)
{
    ScopedPool pool;
    KTMemoryCoder* coder = KTNewMemoryCoder();
    coder->versions["KTStorage"] = 0;
    // The old form lacks the encoding: element size 2, two elements, then the four bytes.
    coder->values = {int64_t(2), int64_t(2), KTMemoryCoder::Bytes{1, 2, 3, 4}};
    KTStorage* decoded = KTNewObject<KTStorage>();
    decoded->initWithCoder(coder);
    EXPECT_EQ(decoded->getDataEncoding(), KTDataEncodingRaw);
    EXPECT_EQ(decoded->getCount(), 2);
    // Without an encoding the bytes are taken as they are, so the first one stays 1 on any
    // machine.
    EXPECT_EQ(((unsigned char*)decoded->getBytes())[0], 1);
    // More elements than bytes is refused rather than read past the block.
    coder->rewind();
    // Three elements of two bytes claim 6 bytes, but the block has 4.
    coder->values[1] = int64_t(3);
    EXPECT_NE(assertedExpression(KTCatchException([&] { decoded->initWithCoder(coder); })), "");
    decoded->release();
    coder->release();
}

TEST(KTStorageArchive, KeyedFormAndByReferenceRefusal)
{
    ScopedPool pool;
    KTStorage* storage = byValue(2);
    for (int16_t v : {0x0102, 0x0304})
        storage->addElement(&v);
    storage->setDataEncoding(KTDataEncodingInt16);
    EXPECT_TRUE(storage->_isDirectCodingEnabled());
    KTMemoryCoder* coder = KTNewMemoryCoder(true);
    storage->_encodeWithCoderDirectly(coder);
    // In this form the values are found by name and not by position, so the names are part of the
    // format.
    EXPECT_EQ(std::get<int64_t>(coder->keyed["elementSize"]), 2);
    EXPECT_EQ(std::get<int64_t>(coder->keyed["numElements"]), 2);
    EXPECT_EQ(std::get<int64_t>(coder->keyed["encoding"]), 3);
    // The two 16-bit values 0x0102 and 0x0304, each with its high byte first.
    EXPECT_EQ(std::get<KTMemoryCoder::Bytes>(coder->keyed["bytes"]), (KTMemoryCoder::Bytes{1, 2, 3, 4}));
    KTStorage* decoded = KTNewObject<KTStorage>();
    decoded->_initWithCoderDirectly(coder);
    EXPECT_EQ(((int16_t*)decoded->getBytes())[1], 0x0304);
    // Decoding allocates exactly what the archive holds and not the usual first eight.
    EXPECT_EQ(decoded->getCapacity(), 2);
    decoded->release();

    KTStorage* references = KTNewObject<KTStorage>();
    references->autorelease();
    // The buffer of such a storage holds addresses, which would mean nothing when read back, so
    // encoding is refused.
    EXPECT_EQ(assertedExpression(KTCatchException([&] { references->_encodeWithCoderDirectly(coder); })),
        "_storesElementsByReference == 0");
    coder->release();
}

TEST(KTStorageDeathTest, EncodingAByReferenceStorageEndsTheProcess)
{
    // Where the keyed form asserts, this one reports a fatal error, so it is run in a child
    // process. The child exits with 7 just when the message was logged and no value reached the
    // coder.
    EXPECT_EXIT(
        {
            ScopedPool pool;
            LogCapture log;
            KTDisableExit();
            KTStorage* storage = KTNewObject<KTStorage>();
            KTMemoryCoder* coder = KTNewMemoryCoder();
            storage->encodeWithCoder(coder);
            std::exit(log.contains("KTStorage::encodeWithCoder(): Cannot encode a storage which is refering to it's elements.")
                        && coder->values.empty() ? 7 : 8);
        },
        ::testing::ExitedWithCode(7), "");
}
