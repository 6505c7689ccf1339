// KTStorage: a growable array of fixed-size elements, held by value (copies of
// their bytes) or by reference (pointers to elements that live elsewhere).
//
//     KTStorage* rects = KTNewObject<KTStorage>();
//     rects->setStoresElementsByReference(false);
//     rects->setElementSize(sizeof(_KTRect));
//     rects->addElement(&rect);
//
#pragma once

#include "KTFoundation/Runtime/KTByteOrder.h"
#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

class KTStorage : public KTObject {
    KT_DECLARE_CLASS(KTStorage)
public:
    using CompareFunction = int (*)(void* a, void* b, void* userData);

    ~KTStorage() override;

    static KTStorage* createWithStorage(KTStorage* source);
    static KTStorage* createWithBytesNoCopy(const void* bytes, int count, int elementSize);
    void initWithStorage(KTStorage* source);
    void initWithBytesNoCopy(const void* bytes, int count, int elementSize);

    //==============================================================================
    // Configuration

    void setStoresElementsByReference(bool byReference);
    bool storesElementsByReference() const { return _storesElementsByReference; }
    void setElementSize(int size);
    int getElementSize() const { return _elementSize; }
    void setDataEncoding(KTDataEncoding encoding) { _dataEncoding = encoding; }
    KTDataEncoding getDataEncoding() const { return _dataEncoding; }
    // The reported capacity is exact (at least 8, then one element per
    // insertion); the memory underneath grows geometrically.
    void setCapacity(int capacity);
    int getCapacity() const { return _capacity; }
    void setElementCount(int count);
    int getCount() const { return _numElements; }

    //==============================================================================
    // Access

    void* getElementAtIndex(int index);
    void* getLastElement();
    void* getBytes() const { return _dataPtr; }
    int getIndexOfElement(const void* element);
    bool containsElement(const void* element) { return getIndexOfElement(element) >= 0; }

    //==============================================================================
    // Changes

    void insertElementAtIndex(const void* element, int index);
    void addElement(const void* element);
    void addElementIfAbsent(const void* element);
    void setElementAtIndex(const void* element, int index);
    void removeElementAtIndex(int index);
    void removeElement(const void* element);
    void removeLastElement();
    // By reference, first deletes the element (allocated with new).
    void removeAndDeleteElementAtIndex(int index);
    void removeAllElements();
    void removeAndDeleteAllElements();
    void clearElements();
    // Sorts in place; an already ordered storage is left exactly as it is.
    void sortByFunction(CompareFunction compar, void* userData);

    KTObject* copy() override;

    //==============================================================================
    // Coding: only a storage that holds its elements by value can be archived;
    // its bytes are written big-endian according to the data encoding.

    void encodeWithCoder(KTCoder* coder) override;
    void initWithCoder(KTCoder* coder) override;
    bool _isDirectCodingEnabled() override { return true; }
    void _encodeWithCoderDirectly(KTCoder* coder) override;
    void _initWithCoderDirectly(KTCoder* coder) override;

private:
    void* slotAt(int index) const { return (char*)_dataPtr + size_t(index) * size_t(_elementSize); }
    // Slots hold pointers only when they are pointer-sized: a wrapped array
    // of smaller or larger elements (createWithBytesNoCopy) is read in place.
    bool holdsPointers() const { return _storesElementsByReference && _elementSize == int32_t(sizeof(void*)); }
    void* elementInSlot(void* slot) const { return holdsPointers() ? *(void**)slot : slot; }
    // Makes sure the storage owns a buffer it may grow.
    void takeOwnershipOfBuffer();
    void adoptBuffer(void* buffer, int count);

    void* _dataPtr = nullptr;
    int32_t _numElements = 0;
    int32_t _capacity = 0;
    int32_t _elementSize = int32_t(sizeof(void*));
    bool _storesElementsByReference = true;
    bool _ownsData = true;
    KTDataEncoding _dataEncoding = KTDataEncodingRaw;
    int32_t _allocatedElements = 0;
};

KTObject* _KTNew_KTStorage();
