#include "KTFoundation/Collections/KTList.h"

#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

KT_IMPLEMENT_CLASS(KTList, KTObject)

static void accountSlots(KTObject* list, long long oldSlots, long long newSlots)
{
    if (!KTAllocationStatisticsAreEnabled())
        return;
    if (KTClassDescription* description = list->getClassDescription())
        description->_addExtraBytes((newSlots - oldSlots) * (long long)sizeof(KTObject*));
}

KTList::~KTList()
{
    accountSlots(this, _capacity, 0);
    std::free(_dataPtr);
}

void KTList::releaseObjects()
{
    removeAllObjects();
    KTObject::releaseObjects();
}

KTList* KTList::createWithList(KTList* list)
{
    KTList* result = KTNewObject<KTList>();
    result->addObjectsFromList(list);
    result->autorelease();
    return result;
}

void KTList::checkObject(KTObject* object, const char* operation)
{
    if (!object && !_allowsNullObjects)
        KTExitOnError("KTList::%s(): Cannot add a nil object to %s.", operation, getDebugObjectDescription()->getCString());
}

void KTList::checkIndex(int index, const char* operation)
{
    if (index < 0 || index >= _numElements)
        KTExitOnError("KTList::%s(): Index %i out of range of %s.", operation, index, getDebugObjectDescription()->getCString());
}

KTObject* KTList::getObjectAtIndex(int index)
{
    checkIndex(index, "getObjectAtIndex");
    return _dataPtr[index];
}

void KTList::setCapacity(int capacity)
{
    if (capacity < 1 || _capacity >= capacity)
        return;
    int newCapacity = std::max(capacity, 8);
    auto* grown = (KTObject**)std::realloc(_dataPtr, size_t(newCapacity) * sizeof(KTObject*));
    if (!grown)
        KTExitOnErrorCode(-12, "Out of memory. Cannot allocate %i bytes", int(size_t(newCapacity) * sizeof(KTObject*)));
    _dataPtr = grown;
    accountSlots(this, _capacity, newCapacity);
    _capacity = newCapacity;
}

void KTList::addObject(KTObject* object) { insertObjectAtIndex(object, _numElements); }

void KTList::insertObjectAtIndex(KTObject* object, int index)
{
    checkObject(object, "insertObjectAtIndex");
    if (index < 0 || index > _numElements)
        KTExitOnError("KTList::insertObjectAtIndex(): Index %i out of range of %s.", index, getDebugObjectDescription()->getCString());
    if (_numElements + 1 > _capacity)
        setCapacity(_numElements + 1);
    if (index < _numElements)
        std::memmove(_dataPtr + index + 1, _dataPtr + index, size_t(_numElements - index) * sizeof(KTObject*));
    _dataPtr[index] = object;
    _numElements++;
    if (object && !_retainingDisabled)
        object->retain();
}

void KTList::addObjectsFromList(KTList* list)
{
    if (!list)
        return;
    // A list appended to itself appends one copy of its members.
    std::vector<KTObject*> members(list->_dataPtr, list->_dataPtr + list->_numElements);
    setCapacity(_numElements + int(members.size()));
    for (KTObject* member : members)
        addObject(member);
}

void KTList::removeObjectAtIndex(int index)
{
    checkIndex(index, "removeObjectAtIndex");
    KTObject* object = _dataPtr[index];
    if (index < _numElements - 1)
        std::memmove(_dataPtr + index, _dataPtr + index + 1, size_t(_numElements - index - 1) * sizeof(KTObject*));
    _numElements--;
    if (object && !_retainingDisabled)
        object->release();
}

void KTList::removeLastObject()
{
    if (_numElements > 0)
        removeObjectAtIndex(_numElements - 1);
}

void KTList::removeObject(KTObject* object)
{
    int index = getIndexOfObject(object);
    if (index < 0)
        KTExitOnError("KTList::removeObject(): Object is not in %s.", getDebugObjectDescription()->getCString());
    removeObjectAtIndex(index);
}

void KTList::removeObjectIdenticalTo(KTObject* object)
{
    int index = getIndexOfObjectIdenticalTo(object);
    if (index < 0)
        KTExitOnError("KTList::removeObjectIdenticalTo(): Object is not in %s.", getDebugObjectDescription()->getCString());
    removeObjectAtIndex(index);
}

void KTList::removeAllObjects()
{
    while (_numElements > 0) {
        KTObject* object = _dataPtr[--_numElements];
        if (object && !_retainingDisabled)
            object->release();
    }
}

int KTList::getIndexOfObjectIdenticalTo(KTObject* object)
{
    if (!object)
        return -1;
    for (int i = 0; i < _numElements; ++i)
        if (_dataPtr[i] == object)
            return i;
    return -1;
}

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

void KTList::sortByFunction(CompareFunction function, void* context)
{
    KTAssert(function);
    bool ordered = true;
    for (int i = 0; i + 1 < _numElements && ordered; ++i)
        ordered = function(_dataPtr[i], _dataPtr[i + 1], context) <= 0;
    if (ordered)
        return;
    std::sort(_dataPtr, _dataPtr + _numElements,
        [&](KTObject* a, KTObject* b) { return function(a, b, context) < 0; });
}
