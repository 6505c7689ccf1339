#include "KTFoundation/Collections/KTStorage.h"

#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMemory.h"

#include <algorithm>
#include <cstring>
#include <vector>

KT_IMPLEMENT_ROOT_CLASS(KTStorage)

static void accountBufferChange(KTObject* object, long long oldBytes, long long newBytes)
{
    if (!KTAllocationStatisticsAreEnabled())
        return;
    if (KTClassDescription* description = object->getClassDescription())
        description->_addExtraBytes(newBytes - oldBytes);
}

KTStorage::~KTStorage()
{
    accountBufferChange(this, (long long)_elementSize * _capacity, 0);
    if (_ownsData && _dataPtr)
        std::free(_dataPtr);
}

KTStorage* KTStorage::createWithStorage(KTStorage* storage)
{
    KTAssert(storage);
    KTStorage* result = KTNewObject<KTStorage>();
    result->initWithStorage(storage);
    result->autorelease();
    return result;
}

KTStorage* KTStorage::createWithBytesNoCopy(const void* bytes, int count, int elementSize)
{
    KTStorage* result = KTNewObject<KTStorage>();
    result->initWithBytesNoCopy(bytes, count, elementSize);
    result->autorelease();
    return result;
}

void KTStorage::initWithStorage(KTStorage* source)
{
    KTAssert(_numElements == 0);
    _storesElementsByReference = source->_storesElementsByReference;
    _elementSize = source->_elementSize;
    _dataEncoding = source->_dataEncoding;
    setCapacity(source->_numElements);
    if (source->_numElements > 0)
        std::memcpy(_dataPtr, source->_dataPtr, size_t(source->_numElements) * size_t(_elementSize));
    _numElements = source->_numElements;
}

void KTStorage::initWithBytesNoCopy(const void* bytes, int count, int elementSize)
{
    KTAssert(_numElements == 0);
    KTAssert(elementSize > 0);
    KTAssert(count >= 0);
    if (_ownsData && _dataPtr)
        std::free(_dataPtr);
    _storesElementsByReference = true;
    _elementSize = elementSize;
    _dataPtr = const_cast<void*>(bytes);
    _numElements = count;
    _capacity = count;
    _ownsData = false;
}

void KTStorage::setStoresElementsByReference(bool byReference)
{
    KTAssert(this != 0);
    KTAssert(_numElements == 0);
    _storesElementsByReference = byReference;
    if (byReference)
        _elementSize = int32_t(sizeof(void*));
}

void KTStorage::setElementSize(int size)
{
    KTAssert(this != 0);
    KTAssert(size > 0);
    _elementSize = size;
}

void KTStorage::takeOwnershipOfBuffer()
{
    if (_ownsData)
        return;
    // A wrapped caller buffer is copied before it could ever be resized.
    size_t bytes = size_t(_capacity) * size_t(_elementSize);
    void* copy = std::malloc(bytes > 0 ? bytes : 1);
    if (!copy)
        KTExitOnErrorCode(-12, "Out of memory. Cannot allocate %i bytes", int(bytes));
    if (bytes > 0)
        std::memcpy(copy, _dataPtr, bytes);
    _dataPtr = copy;
    _ownsData = true;
}

void KTStorage::setCapacity(int capacity)
{
    KTAssert(capacity >= 0);
    if (_capacity >= capacity)
        return;
    takeOwnershipOfBuffer();
    int newCapacity = std::max(capacity, 8);
    void* grown = std::realloc(_dataPtr, size_t(newCapacity) * size_t(_elementSize));
    KTAssert(grown);
    _dataPtr = grown;
    accountBufferChange(this, (long long)_elementSize * _capacity, (long long)_elementSize * newCapacity);
    _capacity = newCapacity;
}

void KTStorage::setElementCount(int count)
{
    KTAssert(count >= 0);
    if (count > _capacity)
        setCapacity(count);
    _numElements = count;
}

void* KTStorage::getElementAtIndex(int index)
{
    KTAssert(index >= 0);
    KTAssert(index < _numElements);
    return elementInSlot(slotAt(index));
}

void* KTStorage::getLastElement()
{
    return _numElements > 0 ? elementInSlot(slotAt(_numElements - 1)) : nullptr;
}

int KTStorage::getIndexOfElement(const void* anElement)
{
    KTAssert(anElement);
    for (int i = 0; i < _numElements; ++i) {
        void* slot = slotAt(i);
        if (_storesElementsByReference ? *(void**)slot == anElement : std::memcmp(slot, anElement, size_t(_elementSize)) == 0)
            return i;
    }
    return -1;
}

void KTStorage::insertElementAtIndex(const void* element, int index)
{
    KTAssert(element);
    KTAssert(index >= 0);
    KTAssert(index <= _numElements);
    if (_numElements + 1 > _capacity)
        setCapacity(_numElements + 1);
    else
        takeOwnershipOfBuffer();
    if (index < _numElements)
        std::memmove(slotAt(index + 1), slotAt(index), size_t(_numElements - index) * size_t(_elementSize));
    if (_storesElementsByReference)
        *(const void**)slotAt(index) = element;
    else
        std::memcpy(slotAt(index), element, size_t(_elementSize));
    _numElements++;
}

void KTStorage::addElement(const void* element) { insertElementAtIndex(element, _numElements); }

void KTStorage::addElementIfAbsent(const void* element)
{
    if (!containsElement(element))
        addElement(element);
}

void KTStorage::setElementAtIndex(const void* element, int index)
{
    KTAssert(element);
    KTAssert(index >= 0);
    KTAssert(index < _numElements);
    takeOwnershipOfBuffer();
    std::memcpy(slotAt(index), element, size_t(_elementSize));
}

void KTStorage::removeElementAtIndex(int index)
{
    KTAssert(index >= 0);
    KTAssert(index < _numElements);
    takeOwnershipOfBuffer();
    if (index < _numElements - 1)
        std::memmove(slotAt(index), slotAt(index + 1), size_t(_numElements - index - 1) * size_t(_elementSize));
    _numElements--;
}

void KTStorage::removeElement(const void* element)
{
    int index = getIndexOfElement(element);
    if (index >= 0)
        removeElementAtIndex(index);
}

void KTStorage::removeLastElement()
{
    if (_numElements > 0)
        _numElements--;
}

void KTStorage::removeAllElements() { _numElements = 0; }

void KTStorage::clearElements()
{
    if (_numElements == 0)
        return;
    takeOwnershipOfBuffer();
    std::memset(_dataPtr, 0, size_t(_numElements) * size_t(_elementSize));
}

void KTStorage::sortByFunction(CompareFunction compar, void* userData)
{
    KTAssert(compar);
    bool ordered = true;
    for (int i = 0; i + 1 < _numElements && ordered; ++i)
        ordered = compar(elementInSlot(slotAt(i)), elementInSlot(slotAt(i + 1)), userData) <= 0;
    if (ordered)
        return;
    takeOwnershipOfBuffer();
    // Sort an index permutation, then move the element bytes once.
    std::vector<int> order(static_cast<size_t>(_numElements));
    for (int i = 0; i < _numElements; ++i)
        order[size_t(i)] = i;
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return compar(elementInSlot(slotAt(a)), elementInSlot(slotAt(b)), userData) < 0;
    });
    size_t bytes = size_t(_numElements) * size_t(_elementSize);
    std::vector<char> sorted(bytes);
    for (int i = 0; i < _numElements; ++i)
        std::memcpy(sorted.data() + size_t(i) * size_t(_elementSize), slotAt(order[size_t(i)]), size_t(_elementSize));
    std::memcpy(_dataPtr, sorted.data(), bytes);
}

KTObject* KTStorage::copy()
{
    KTNotImplemented("copy", "KTFoundation/KTStorage");
}
