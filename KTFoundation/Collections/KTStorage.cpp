// The growable array of fixed-size elements: growth, access, changes,
// sorting and the two archive forms.
#include "KTFoundation/Collections/KTStorage.h"

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMemory.h"
#include "KTFoundation/Strings/KTString.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

// Manages one contiguous buffer of equal-sized slots that hold either the bytes of the elements or
// pointers to elements kept elsewhere. A storage is configured while empty, first the mode and
// then the element size, and then filled. The buffer may belong to the caller, so methods that
// write into it first call takeOwnershipOfBuffer, which replaces it by a private copy. _capacity
// is the reported room and _allocatedElements the room the memory really has. Encoding swaps bytes
// on a copy, while decoding checks the sizes, adopts a new buffer and swaps in place.
KT_IMPLEMENT_ROOT_CLASS(KTStorage)

static void accountBufferChange(KTObject* object, long long oldBytes, long long newBytes)
{
    if (!KTAllocationStatisticsAreEnabled())
        return;
    // The description receives the difference, so a shrinking buffer counts as a negative amount.
    if (KTClassDescription* description = object->getClassDescription())
        description->_addExtraBytes(newBytes - oldBytes);
}

KTStorage::~KTStorage()
{
    accountBufferChange(this, (long long)_elementSize * _capacity, 0);
    // A wrapped buffer stays with its caller. Elements stored by reference are not deleted either;
    // removeAndDeleteAllElements does that on request.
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
    // The size must be set before the capacity, which is counted in elements of that size. For
    // elements stored by reference the copy below duplicates the pointers, so both storages refer
    // to the same objects.
    setElementSize(source->_elementSize);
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
    _allocatedElements = count;
    // This keeps the buffer from being freed here and makes the next changing method copy it.
    // Until then the caller's bytes must stay alive.
    _ownsData = false;
}

// A new element size re-counts the buffer in elements of that size, so a
// buffer made for smaller elements is never overrun.
static void resizeElements(int32_t& elementSize, int32_t& capacity, int32_t& allocated, int size)
{
    if (size == elementSize)
        return;
    long long bytes = (long long)allocated * elementSize;
    // Ten allocated elements of 8 bytes are 80 bytes; for a size of 12 that leaves 6 whole
    // elements, and a capacity of 10 drops to 6. For a size of 4 there is room for 20 and the
    // capacity stays 10.
    allocated = int32_t(bytes / size);
    capacity = std::min(capacity, allocated);
    elementSize = size;
}

void KTStorage::setStoresElementsByReference(bool byReference)
{
    // Slots already filled would be read in the wrong mode after a switch, so it is allowed only
    // while empty. Switching back to values keeps the pointer size until setElementSize is called.
    KTAssert(_numElements == 0);
    _storesElementsByReference = byReference;
    if (byReference)
        resizeElements(_elementSize, _capacity, _allocatedElements, int(sizeof(void*)));
}

void KTStorage::setElementSize(int size)
{
    KTAssert(size > 0);
    resizeElements(_elementSize, _capacity, _allocatedElements, size);
}

void KTStorage::takeOwnershipOfBuffer()
{
    if (_ownsData)
        return;
    // A wrapped caller buffer is copied before it could ever be resized.
    size_t bytes = size_t(_capacity) * size_t(_elementSize);
    // malloc may return null for zero bytes, so at least one is requested and null can only mean
    // failure.
    void* copy = std::malloc(bytes > 0 ? bytes : 1);
    if (!copy)
        KTExitOnErrorCode(-12, "Out of memory. Cannot allocate %i bytes", int(bytes));
    if (bytes > 0)
        std::memcpy(copy, _dataPtr, bytes);
    _dataPtr = copy;
    _ownsData = true;
    _allocatedElements = _capacity;
}

void KTStorage::setCapacity(int capacity)
{
    KTAssert(capacity >= 0);
    // A smaller request is ignored; the capacity never shrinks here.
    if (_capacity >= capacity)
        return;
    // realloc accepts only memory from the malloc family, so a wrapped buffer has to be copied
    // first.
    takeOwnershipOfBuffer();
    int newCapacity = std::max(capacity, 8);
    if (newCapacity > _allocatedElements) {
        // With 8 slots allocated, a request for 9 allocates 16 and reports 9; the next request for
        // 10 then needs no realloc. Beyond 2^28 allocated elements the doubling stops, which keeps
        // the int arithmetic from overflowing.
        int allocated = std::max(newCapacity, _allocatedElements > (1 << 28) ? newCapacity : _allocatedElements * 2);
        void* grown = std::realloc(_dataPtr, size_t(allocated) * size_t(_elementSize));
        KTAssert(grown);
        _dataPtr = grown;
        _allocatedElements = allocated;
    }
    accountBufferChange(this, (long long)_elementSize * _capacity, (long long)_elementSize * newCapacity);
    _capacity = newCapacity;
}

void KTStorage::setElementCount(int count)
{
    KTAssert(count >= 0);
    if (count > _capacity)
        setCapacity(count);
    // Raising the count writes nothing, so the added slots hold whatever was in memory until the
    // caller fills them.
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
        // Stored pointers are compared by address, values byte by byte, so padding bytes inside a
        // struct take part in the comparison.
        if (holdsPointers() ? *(void**)slot == anElement : std::memcmp(slot, anElement, size_t(_elementSize)) == 0)
            return i;
    }
    return -1;
}

void KTStorage::insertElementAtIndex(const void* element, int index)
{
    KTAssert(element);
    KTAssert(index >= 0);
    KTAssert(index <= _numElements);
    // setCapacity makes the private copy itself when it has to grow. The other branch matters
    // after removeLastElement on a wrapped buffer, which leaves a free slot in memory that still
    // belongs to the caller.
    if (_numElements + 1 > _capacity)
        setCapacity(_numElements + 1);
    else
        takeOwnershipOfBuffer();
    // Inserting at 1 among 4 elements moves 3 of them up one slot; appending moves none.
    if (index < _numElements)
        std::memmove(slotAt(index + 1), slotAt(index), size_t(_numElements - index) * size_t(_elementSize));
    if (holdsPointers())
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

void KTStorage::removeAndDeleteElementAtIndex(int index)
{
    KTAssert(index >= 0);
    KTAssert(index < _numElements);
    // The pointer is read and deleted before the removal overwrites its slot. ::operator delete
    // runs no destructor, so the elements must come from ::operator new and need no cleanup of
    // their own.
    if (holdsPointers())
        ::operator delete(*(void**)slotAt(index));
    removeElementAtIndex(index);
}

void KTStorage::removeAndDeleteAllElements()
{
    if (holdsPointers())
        for (int i = 0; i < _numElements; ++i)
            ::operator delete(*(void**)slotAt(i));
    _numElements = 0;
}

void KTStorage::removeElement(const void* element)
{
    int index = getIndexOfElement(element);
    if (index >= 0)
        removeElementAtIndex(index);
}

void KTStorage::removeLastElement()
{
    // Only the count changes, so a wrapped buffer needs no copy.
    if (_numElements > 0)
        _numElements--;
}

void KTStorage::removeAllElements() { _numElements = 0; }

void KTStorage::clearElements()
{
    if (_numElements == 0)
        return;
    takeOwnershipOfBuffer();
    // The count stays, so elements stored by value become zero bytes and stored pointers become
    // null.
    std::memset(_dataPtr, 0, size_t(_numElements) * size_t(_elementSize));
}

namespace {
// The comparison of one sort, handed to qsort_r; nothing is shared between
// sorts, so two threads may sort at once.
struct StorageSortContext {
    KTStorage::CompareFunction compar;
    void* userData;
    bool byReference;
};

int compareSlots(const void* a, const void* b, void* context)
{
    auto* sort = (StorageSortContext*)context;
    // qsort_r passes slot addresses. In pointer mode one dereference yields the element, so the
    // caller's function gets the same kind of argument as in the check in sortByFunction.
    void* elementA = sort->byReference ? *(void* const*)a : const_cast<void*>(a);
    void* elementB = sort->byReference ? *(void* const*)b : const_cast<void*>(b);
    return sort->compar(elementA, elementB, sort->userData);
}
} // namespace

void KTStorage::sortByFunction(CompareFunction compar, void* userData)
{
    KTAssert(compar);
    // Neighbours are compared first: 1 2 2 5 returns at once, with equal elements in place and a
    // wrapped buffer not copied. Otherwise qsort_r sorts, and it does not promise to keep the
    // order of equal elements.
    bool ordered = true;
    for (int i = 0; i + 1 < _numElements && ordered; ++i)
        ordered = compar(elementInSlot(slotAt(i)), elementInSlot(slotAt(i + 1)), userData) <= 0;
    if (ordered)
        return;
    takeOwnershipOfBuffer();
    StorageSortContext context{compar, userData, holdsPointers()};
    qsort_r(_dataPtr, size_t(_numElements), size_t(_elementSize), compareSlots, &context);
}

KTObject* KTStorage::copy()
{
    KTNotImplemented("copy", "KTFoundation/KTStorage");
}

//==============================================================================
// Coding

void KTStorage::adoptBuffer(void* buffer, int count)
{
    // The buffer must come from malloc, since this class releases it with free, and _elementSize
    // must already be set for the accounting.
    if (_ownsData && _dataPtr)
        std::free(_dataPtr);
    accountBufferChange(this, (long long)_elementSize * _capacity, (long long)_elementSize * count);
    _dataPtr = buffer;
    _ownsData = true;
    _numElements = count;
    _capacity = count;
    _allocatedElements = count;
}

void KTStorage::encodeWithCoder(KTCoder* coder)
{
    // Stored addresses would mean nothing to a later reader, so only values are archived.
    if (_storesElementsByReference) {
        KTExitOnError("KTStorage::encodeWithCoder(): Cannot encode a storage which is refering to it's elements.");
        return;
    }
    // The version tells initWithCoder that an encoding value follows the count. The values carry
    // no keys, so both methods must keep the same order.
    coder->setVersionForClassname(KTSTR("KTStorage"), 1);
    coder->encodeInt(_elementSize);
    coder->encodeInt(_numElements);
    coder->encodeInt(_dataEncoding);
    int bytes = _elementSize * _numElements;
    // Swapped on a copy: a wrapped caller buffer is never written to.
    std::vector<char> swapped((const char*)_dataPtr, (const char*)_dataPtr + bytes);
    KTSwapArray(swapped.data(), bytes, _dataEncoding);
    coder->encodeBytes(swapped.data(), bytes);
}

// The element count that a decoded block of bytes can really hold.
static int checkedCount(int elementSize, int count, int blockLength)
{
    if (elementSize <= 0 || count < 0 || blockLength < 0)
        _KTRaiseAssertion(__LINE__, __FILE__, "elementSize > 0 && numElements >= 0");
    // The product is formed in 64 bits because 65536 times 65536 would not fit an int. Ten
    // elements of 4 bytes against a block of 36 raise, since 40 is more than 36.
    if ((long long)elementSize * count > blockLength)
        _KTRaiseAssertion(__LINE__, __FILE__, "elementSize * numElements <= length");
    return count;
}

void KTStorage::initWithCoder(KTCoder* coder)
{
    int version = coder->getVersionForClassname(KTSTR("KTStorage"));
    _storesElementsByReference = false;
    int elementSize = coder->decodeInt();
    int count = coder->decodeInt();
    KTDataEncoding encoding = KTDataEncodingRaw;
    // Version 0 archives have no encoding value; reading one anyway would misplace the reads after
    // it.
    if (version > 0)
        encoding = KTDataEncoding(coder->decodeInt());
    int length = 0;
    char* block = coder->decodeBytesWithReturnedLength(&length);
    // This repeats the conditions of checkedCount so that the block is freed before checkedCount
    // raises and leaves the method.
    if (elementSize <= 0 || count < 0 || (long long)elementSize * count > length) {
        if (block)
            KTFree(block);
        checkedCount(elementSize, count, length);
    }
    _elementSize = elementSize;
    _dataEncoding = encoding;
    // The coder's block is KTMalloc'ed; the storage frees with free().
    void* buffer = std::malloc(size_t(std::max(length, 1)));
    if (block && length > 0)
        std::memcpy(buffer, block, size_t(length));
    if (block)
        KTFree(block);
    adoptBuffer(buffer, count);
    // The swap follows the adoption because it works on the storage's own buffer and count.
    KTSwapArray((char*)_dataPtr, _elementSize * _numElements, _dataEncoding);
}

void KTStorage::_encodeWithCoderDirectly(KTCoder* coder)
{
    KTAssert(_storesElementsByReference == 0);
    coder->encodeIntForKey(_elementSize, KTSTR("elementSize"));
    coder->encodeIntForKey(_numElements, KTSTR("numElements"));
    coder->encodeIntForKey(_dataEncoding, KTSTR("encoding"));
    int bytes = _elementSize * _numElements;
    std::vector<char> swapped((const char*)_dataPtr, (const char*)_dataPtr + bytes);
    KTSwapArray(swapped.data(), bytes, _dataEncoding);
    coder->encodeBytesForKey(swapped.data(), bytes, KTSTR("bytes"));
}

void KTStorage::_initWithCoderDirectly(KTCoder* coder)
{
    _storesElementsByReference = false;
    int elementSize = coder->decodeIntForKey(KTSTR("elementSize"));
    int count = coder->decodeIntForKey(KTSTR("numElements"));
    KTDataEncoding encoding = KTDataEncoding(coder->decodeIntForKey(KTSTR("encoding")));
    int length = 0;
    const char* bytes = coder->decodeBytesWithReturnedLengthForKey(&length, KTSTR("bytes"));
    // Without a block the length is zero, so checkedCount accepts only a count of zero.
    if (!bytes)
        length = 0;
    // An empty archive without a usable element size gets the pointer size, which passes the check
    // below.
    if (count == 0 && elementSize <= 0)
        elementSize = int(sizeof(void*));
    // The check comes before the allocation, so nothing has to be freed when it raises.
    checkedCount(elementSize, count, length);
    _elementSize = elementSize;
    _dataEncoding = encoding;
    size_t used = size_t(elementSize) * size_t(count);
    void* buffer = std::malloc(std::max(used, size_t(1)));
    // Only the bytes the elements need are copied, and a longer block is cut off. The decoded
    // block is not freed here, unlike in initWithCoder.
    if (used)
        std::memcpy(buffer, bytes, used);
    adoptBuffer(buffer, count);
    KTSwapArray((char*)_dataPtr, _elementSize * _numElements, _dataEncoding);
}
