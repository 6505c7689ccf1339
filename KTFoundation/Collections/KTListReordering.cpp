// KTList's reordering, moves between lists and derived lists. Reordering only
// permutes the member array, so the hash index, where there is one, is
// rebuilt afterwards instead of being kept current move by move.
#include "KTFoundation/Collections/KTList.h"

#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Model/KTQualifier.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTGeometry.h"
#include "KTFoundation/Values/KTValueConversion.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

//==============================================================================
// Reordering

void KTList::moveObjectAtIndexToIndex(int from, int to)
{
    KTAssert(from >= 0 && from < _numElements);
    KTAssert(to >= 0);
    // Because from is a valid position, the list has at least one member and the clamp cannot give
    // -1. With 4 members a target of 9 becomes 3.
    to = std::min(to, _numElements - 1);
    if (from == to)
        return;
    KTObject* moved = _dataPtr[from];
    // The members between the two positions shift one slot toward from. In A B C D, moving 1 to 3
    // gives A C D B and moving 3 to 1 gives A D B C. Source and destination overlap, hence
    // memmove.
    if (from < to)
        std::memmove(_dataPtr + from, _dataPtr + from + 1, size_t(to - from) * sizeof(KTObject*));
    else
        std::memmove(_dataPtr + to + 1, _dataPtr + to, size_t(from - to) * sizeof(KTObject*));
    _dataPtr[to] = moved;
    _didChange();
}

// The search also accepts an equal member, so the member moved may be another object than the
// argument. Unlike moveObjectTo0 and moveObjectToEnd, a non-member raises here.
void KTList::moveObjectToIndex(KTObject* object, int to)
{
    int oldIndex = getIndexOfObject(object);
    KTAssert(oldIndex != -1);
    moveObjectAtIndexToIndex(oldIndex, to);
}

void KTList::moveObjectAtIndexTo0(int fromIndex)
{
    KTAssert(fromIndex < _numElements);
    KTAssert(fromIndex >= 0);
    moveObjectAtIndexToIndex(fromIndex, 0);
}

void KTList::moveObjectAtIndexToEnd(int fromIndex)
{
    KTAssert(fromIndex < _numElements);
    KTAssert(fromIndex >= 0);
    moveObjectAtIndexToIndex(fromIndex, _numElements - 1);
}

void KTList::moveObjectTo0(KTObject* object)
{
    int index = getIndexOfObject(object);
    if (index >= 0)
        moveObjectAtIndexTo0(index);
}

void KTList::moveObjectToEnd(KTObject* object)
{
    int index = getIndexOfObject(object);
    if (index >= 0)
        moveObjectAtIndexToEnd(index);
}

static int32_t indexAt(KTStorage* indexes, int i)
{
    int32_t value;
    std::memcpy(&value, indexes->getElementAtIndex(i), sizeof(value));
    return value;
}

void KTList::moveObjectsAtIndexesToIndex(KTStorage* indexes, int to)
{
    KTAssert(indexes);
    KTAssert(to >= 0);
    const int n = indexes->getCount();
    if (n == 0)
        return;
    // All positions are checked before the first move, so an unsorted, repeated or out-of-range
    // position raises while the order is still untouched.
    for (int i = 0; i < n; ++i) {
        const int32_t index = indexAt(indexes, i);
        KTAssert(index >= 0 && index < _numElements);
        KTAssert(i == 0 || index > indexAt(indexes, i - 1));
    }
    // Gather the members behind the first one, in their order; each gathered
    // member that passes the target moves the target on with the member it
    // designated.
    const int first = indexAt(indexes, 0);
    int p = first;
    for (int i = 1; i < n; ++i) {
        const int x = indexAt(indexes, i);
        // In A B C D E with positions 1 and 3 and target 2, moving D from 3 to 2 pushes C to 3, so
        // to becomes 3 and still designates C. Such a move disturbs no slot behind x, so the
        // positions not yet visited stay right.
        if (x > to && p < to)
            ++to;
        ++p;
        moveObjectAtIndexToIndex(x, p);
    }
    // Place the gathered block.
    if (first > to) {
        // Each move shifts slots no further than first + k, so the next block member is still at
        // first + k + 1. Moving the block C D of A B C D to 0 goes through C A B D to C D A B.
        for (int k = 0; k < n; ++k)
            moveObjectAtIndexToIndex(first + k, to + k);
    } else if (first + n <= to) {
        // Taking a member out at first pulls the next one into its place, and inserting at to
        // pushes those already placed to the left, so the order holds: A B D C E with target 3
        // goes through A D C B E to A C B D E. With a target past the end, a block already there
        // rotates n times, back to its own order.
        for (int k = 0; k < n; ++k)
            moveObjectAtIndexToIndex(first, to);
    }
}

// The order inside objects has no effect, since the positions are sorted and the block follows
// this list's order. With several objects, two that resolve to the same position raise the
// assertion in moveObjectsAtIndexesToIndex.
void KTList::moveObjectsToIndex(KTList* objects, int to)
{
    if (!objects || objects->getCount() == 0)
        return;
    if (objects->getCount() == 1) {
        moveObjectToIndex(objects->getFirstObject(), to);
        return;
    }
    KTRef<KTStorage> indexes = KTRef<KTStorage>::adopt(KTNewObject<KTStorage>());
    // Storing by value makes addElement copy the four bytes; by reference it would keep the
    // address of the loop's local variable.
    indexes->setStoresElementsByReference(false);
    indexes->setElementSize(int(sizeof(int32_t)));
    for (int i = 0; i < objects->getCount(); ++i) {
        int32_t oldIndex = getIndexOfObject(objects->getObjectAtIndex(i));
        KTAssert(oldIndex != -1);
        indexes->addElement(&oldIndex);
    }
    indexes->sortByFunction(KTIntStorageComparisonFunction, nullptr);
    moveObjectsAtIndexesToIndex(indexes.get(), to);
}

void KTList::swapObjectsAtIndexes(int i, int j)
{
    KTAssert(i >= 0 && i < _numElements);
    KTAssert(j >= 0 && j < _numElements);
    if (i == j)
        return;
    std::swap(_dataPtr[i], _dataPtr[j]);
    _didChange();
}

void KTList::invertOrder()
{
    std::reverse(_dataPtr, _dataPtr + _numElements);
    _didChange();
}

// Every position, the last one included, can be drawn on both sides of an
// exchange.
void KTList::shake()
{
    const int count = _numElements;
    if (count == 0)
        return;
    // Dividing by RAND_MAX + 1 keeps the quotient below 1, so 4 members give positions 0 to 3; the
    // min guards against rounding up to count.
    auto draw = [count] { return std::min(count - 1, int(double(std::rand()) / (double(RAND_MAX) + 1.0) * count)); };
    for (int round = 0; round < count; ++round) {
        const int a = draw();
        const int b = draw();
        std::swap(_dataPtr[a], _dataPtr[b]);
    }
    _didChange();
}

void KTList::takeOrderFromList(KTList* otherList)
{
    KTAssert(otherList);
    KTAssert(otherList->getCount() == getCount());
    if (otherList == this)
        return;
    // The other list must hold exactly this list's members in some order. A foreign or repeated
    // pointer would put the references this list owns out of step with the members it later
    // releases.
    std::memcpy(_dataPtr, otherList->_dataPtr, size_t(_numElements) * sizeof(KTObject*));
    _didChange();
}

//==============================================================================
// Moving members to other lists

void KTList::addObjectAtIndexToList(int index, KTList* targetList)
{
    KTAssert(targetList);
    targetList->addObject(getObjectAtIndex(index));
}

void KTList::addObjectToList(KTObject* object, KTList* targetList)
{
    int index = getIndexOfObject(object);
    if (index >= 0)
        addObjectAtIndexToList(index, targetList);
}

void KTList::transferObjectAtIndexToList(int index, KTList* targetList)
{
    KTAssert(targetList);
    // Adding comes first, so a target that retains holds its own reference before this list drops
    // the one it has.
    targetList->addObject(getObjectAtIndex(index));
    removeObjectAtIndex(index);
}

void KTList::transferObjectToList(KTObject* object, KTList* targetList)
{
    int index = getIndexOfObject(object);
    if (index >= 0)
        transferObjectAtIndexToList(index, targetList);
}

void KTList::transferObjectsToListAtIndex(KTList* targetList, int index)
{
    if (_numElements == 0)
        return;
    if (index != 0)
        KTNotImplemented("transferObjectsToListAtIndex", "KTFoundation/KTList");
    KTAssert(targetList);
    // The references change hands without a retain or release, so both lists must agree on whether
    // they own their members.
    KTAssert(_retainingDisabled == targetList->_retainingDisabled);
    KTAssert(targetList != this);
    const int moved = _numElements;
    const int existing = targetList->_numElements;
    targetList->setCapacity(existing + moved);
    targetList->reserveSlots(existing + moved);
    // For a target X Y and three members A B C, X and Y slide to slots 3 and 4 and the newcomers
    // fill 0 to 2. The slots must be reserved before this.
    std::memmove(targetList->_dataPtr + moved, targetList->_dataPtr, size_t(existing) * sizeof(KTObject*));
    std::memcpy(targetList->_dataPtr, _dataPtr, size_t(moved) * sizeof(KTObject*));
    targetList->_numElements = existing + moved;
    // The count is cleared without releasing anything, because the target now owns the references.
    // Both counts are final before either list is told of the change.
    _numElements = 0;
    _didChange();
    targetList->_didChange();
}

//==============================================================================
// Derived lists

static KTList* newAutoreleasedList()
{
    KTList* list = KTNewObject<KTList>();
    list->autorelease();
    return list;
}

KTList* KTList::getSublistWithRange(KTRange range)
{
    KTList* sublist = newAutoreleasedList();
    for (int i = range.location; i < range.location + range.length; ++i)
        sublist->addObject(getObjectAtIndex(i));
    return sublist;
}

KTList* KTList::getSortedListUsingFunction(CompareFunction function, void* context)
{
    KTList* sorted = createWithList(this);
    sorted->sortByFunction(function, context);
    return sorted;
}

KTList* KTList::getInvertedList()
{
    KTList* inverted = createWithList(this);
    inverted->invertOrder();
    return inverted;
}

KTList* KTList::getListByAddingObject(KTObject* object)
{
    KTList* copy = createWithList(this);
    copy->addObject(object);
    return copy;
}

KTList* KTList::getListByRemovingObject(KTObject* object)
{
    KTList* copy = createWithList(this);
    // Removing an object that is not a member is the same fatal error as on the list itself, not
    // an unchanged copy.
    copy->removeObject(object);
    return copy;
}

KTList* KTList::getListByInsertingObjectAtIndex(KTObject* object, int index)
{
    KTList* copy = createWithList(this);
    copy->insertObjectAtIndex(object, index);
    return copy;
}

KTList* KTList::getFilteredListUsingQualifier(KTQualifier* qualifier)
{
    // The result here is the live list and not a copy, so a caller that changes the result changes
    // this list too.
    if (!qualifier || qualifier->isEmpty())
        return this;
    KTList* filtered = newAutoreleasedList();
    for (int i = 0; i < _numElements; ++i)
        if (qualifier->evaluateWithObject(_dataPtr[i]))
            filtered->addObject(_dataPtr[i]);
    return filtered;
}
