#include "KTStringTestSupport.h"
#include "KTTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Model/KTQualifier.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTGeometry.h"
#include "KTFoundation/Strings/KTString.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {
// A list of one-letter strings, one per character.
KTList* lettersList(const char* letters)
{
    KTList* list = KTList::createWithObjects(nullptr);
    for (const char* c = letters; *c; ++c)
        list->addObject(KTString::createWithChar(*c));
    return list;
}

std::string letters(KTList* list)
{
    std::string out;
    for (int i = 0; i < list->getCount(); ++i)
        out += static_cast<KTString*>(list->getObjectAtIndex(i))->getCString();
    return out;
}

KTStorage* indexStorage(std::vector<int32_t> indexes)
{
    KTStorage* storage = KTNewObject<KTStorage>();
    storage->autorelease();
    storage->setStoresElementsByReference(false);
    storage->setElementSize(int(sizeof(int32_t)));
    for (int32_t index : indexes)
        storage->addElement(&index);
    return storage;
}

int compareText(KTObject* a, KTObject* b, void* calls)
{
    ++*static_cast<int*>(calls);
    return std::string(static_cast<KTString*>(a)->getCString()).compare(static_cast<KTString*>(b)->getCString());
}

// Accepts strings whose first letter is in the vowels.
class KTTestVowelQualifier : public KTQualifier {
public:
    bool isEmpty() override { return false; }
    bool evaluateWithObject(KTObject* object) override
    {
        return std::string("aeiou").find(static_cast<KTString*>(object)->getCString()[0]) != std::string::npos;
    }
};
} // namespace

TEST(KTListReordering, SingleMoves)
{
    ScopedPool pool;
    struct Case {
        int from;
        int to;
        const char* result;
    } cases[] = {
        {0, 4, "bcdea"}, {4, 1, "aebcd"}, {1, 9, "acdeb"}, {2, 2, "abcde"}, {3, 0, "dabce"},
    };
    for (const Case& c : cases) {
        KTList* list = lettersList("abcde");
        list->setHashingEnabled(true);
        list->moveObjectAtIndexToIndex(c.from, c.to);
        EXPECT_EQ(letters(list), c.result) << c.from << " -> " << c.to;
        // The hash index follows the new positions.
        for (int i = 0; i < list->getCount(); ++i)
            EXPECT_EQ(list->getIndexOfObjectIdenticalTo(list->getObjectAtIndex(i)), i);
    }
    KTList* list = lettersList("abcde");
    list->moveObjectToIndex(KTString::createWithCString("d"), 0);
    list->moveObjectTo0(KTString::createWithCString("e"));
    list->moveObjectToEnd(KTString::createWithCString("d"));
    list->moveObjectToEnd(KTString::createWithCString("z"));
    EXPECT_EQ(letters(list), "eabcd");
    list->moveObjectAtIndexToEnd(0);
    list->moveObjectAtIndexTo0(2);
    EXPECT_EQ(letters(list), "cabde");
}

TEST(KTListReordering, BlockMoves)
{
    ScopedPool pool;
    struct Case {
        std::vector<int32_t> indexes;
        int to;
        const char* result;
    } cases[] = {
        {{3, 4}, 1, "adebc"},
        {{0, 1}, 2, "cabde"},
        {{0, 1}, 4, "cdeab"},
        {{0, 3}, 2, "bcade"},
        {{1, 2}, 2, "abcde"},
        {{0, 2, 4}, 0, "acebd"},
        {{1, 3}, 9, "acebd"},
        {{4}, 0, "eabcd"},
        {{}, 3, "abcde"},
    };
    for (const Case& c : cases) {
        KTList* list = lettersList("abcde");
        list->moveObjectsAtIndexesToIndex(indexStorage(c.indexes), c.to);
        EXPECT_EQ(letters(list), c.result) << c.to;
    }
    // By objects: positions are found, sorted and moved as one block.
    KTList* list = lettersList("abcde");
    list->moveObjectsToIndex(KTList::createWithObjects(KTString::createWithCString("e"), KTString::createWithCString("d"), nullptr), 1);
    EXPECT_EQ(letters(list), "adebc");
    list->moveObjectsToIndex(KTList::createWithObjects(KTString::createWithCString("c"), nullptr), 0);
    list->moveObjectsToIndex(nullptr, 0);
    EXPECT_EQ(letters(list), "cadeb");
}

TEST(KTListReordering, MisplacedIndexesRaiseInsteadOfTouchingMemory)
{
    ScopedPool pool;
    KTList* list = lettersList("abc");
    LogCapture log;
    EXPECT_EQ(exceptionName(KTCatchException([&] { list->moveObjectAtIndexToIndex(3, 0); })), "KTAssertionException");
    EXPECT_EQ(exceptionName(KTCatchException([&] { list->moveObjectAtIndexToIndex(-1, 0); })), "KTAssertionException");
    EXPECT_EQ(exceptionName(KTCatchException([&] { list->moveObjectAtIndexToIndex(0, -1); })), "KTAssertionException");
    EXPECT_EQ(exceptionName(KTCatchException([&] { list->swapObjectsAtIndexes(0, 3); })), "KTAssertionException");
    EXPECT_EQ(exceptionName(KTCatchException([&] { list->moveObjectAtIndexTo0(5); })), "KTAssertionException");
    EXPECT_EQ(exceptionName(KTCatchException([&] { list->moveObjectToIndex(KTSTR("z"), 0); })), "KTAssertionException");
    EXPECT_EQ(exceptionName(KTCatchException([&] { list->moveObjectsAtIndexesToIndex(indexStorage({1, 7}), 0); })), "KTAssertionException");
    EXPECT_EQ(exceptionName(KTCatchException([&] { list->moveObjectsAtIndexesToIndex(indexStorage({2, 1}), 0); })), "KTAssertionException");
    EXPECT_EQ(letters(list), "abc");
}

TEST(KTListReordering, SwapInvertAndShake)
{
    ScopedPool pool;
    KTList* list = lettersList("abcde");
    list->swapObjectsAtIndexes(0, 4);
    EXPECT_EQ(letters(list), "ebcda");
    list->invertOrder();
    EXPECT_EQ(letters(list), "adcbe");
    KTList* one = lettersList("a");
    one->shake();
    EXPECT_EQ(letters(one), "a");
    lettersList("")->shake();
    // Over many shakes of a pair each order appears, so the last position takes
    // part in the exchanges.
    std::srand(7);
    int swapped = 0;
    for (int i = 0; i < 50; ++i) {
        KTList* pair = lettersList("ab");
        pair->shake();
        swapped += letters(pair) == "ba";
    }
    EXPECT_GT(swapped, 0);
    EXPECT_LT(swapped, 50);
    KTList* many = lettersList("abcdefghij");
    many->shake();
    std::string shaken = letters(many);
    std::sort(shaken.begin(), shaken.end());
    EXPECT_EQ(shaken, "abcdefghij");
}

TEST(KTListReordering, SortingAnOrderedListCallsOnlyThePairs)
{
    ScopedPool pool;
    int calls = 0;
    KTList* list = lettersList("abcd");
    list->sortByFunction(compareText, &calls);
    EXPECT_EQ(calls, 3);
    KTList* sorted = lettersList("dbca")->getSortedListUsingFunction(compareText, &calls);
    EXPECT_EQ(letters(sorted), "abcd");
    KTList* unsorted = lettersList("cab");
    KTList* copy = unsorted->getSortedListUsingFunction(compareText, &calls);
    EXPECT_EQ(letters(unsorted), "cab");
    unsorted->takeOrderFromList(copy);
    EXPECT_EQ(letters(unsorted), "abc");
    EXPECT_EQ(exceptionName(KTCatchException([&] { unsorted->takeOrderFromList(lettersList("ab")); })), "KTAssertionException");
    // Sorting without a function names the function's parameter.
    KTException* unnamed = KTCatchException([&] { unsorted->sortByFunction(nullptr, nullptr); });
    ASSERT_NE(unnamed, nullptr);
    std::string reason = unnamed->getReason()->getCString();
    EXPECT_EQ(reason.substr(reason.size() - 9), ": compar.") << reason;
}

TEST(KTListReordering, MovingMembersBetweenLists)
{
    ScopedPool pool;
    KTList* source = lettersList("xyz");
    KTList* target = lettersList("ab");
    source->addObjectAtIndexToList(0, target);
    source->transferObjectAtIndexToList(1, target);
    source->transferObjectToList(KTString::createWithCString("q"), target);
    source->addObjectToList(KTString::createWithCString("z"), target);
    EXPECT_EQ(letters(source), "xz");
    EXPECT_EQ(letters(target), "abxyz");

    KTString* x = static_cast<KTString*>(source->getFirstObject());
    const int count = x->getRetainCount();
    KTList* front = lettersList("ab");
    source->transferObjectsToListAtIndex(front, 0);
    EXPECT_EQ(letters(front), "xzab");
    EXPECT_EQ(source->getCount(), 0);
    EXPECT_EQ(x->getRetainCount(), count);
    LogCapture log;
    EXPECT_EQ(exceptionName(KTCatchException([&] { lettersList("q")->transferObjectsToListAtIndex(front, 1); })), "KTNotImplementedException");
}

TEST(KTListReordering, DerivedLists)
{
    ScopedPool pool;
    KTList* list = lettersList("abcde");
    EXPECT_EQ(letters(list->getSublistWithRange(KTMakeRange(1, 3))), "bcd");
    EXPECT_EQ(letters(list->getInvertedList()), "edcba");
    EXPECT_EQ(letters(list->getListByAddingObject(KTSTR("f"))), "abcdef");
    EXPECT_EQ(letters(list->getListByRemovingObject(KTString::createWithCString("c"))), "abde");
    EXPECT_EQ(letters(list->getListByInsertingObjectAtIndex(KTSTR("z"), 1)), "azbcde");
    EXPECT_EQ(letters(list), "abcde");
    EXPECT_EQ(list->getFilteredListUsingQualifier(nullptr), list);
    EXPECT_EQ(list->getFilteredListUsingQualifier(KTAndQualifier::createWithQualifierList(KTList::getEmptyList())), list);
    KTTestVowelQualifier* vowels = new KTTestVowelQualifier;
    vowels->_initNewObject();
    KTList* filtered = list->getFilteredListUsingQualifier(vowels);
    EXPECT_NE(filtered, list);
    EXPECT_EQ(letters(filtered), "ae");
    vowels->release();
}
