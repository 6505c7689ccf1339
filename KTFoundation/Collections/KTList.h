// KTList: the framework's ordered array of objects. A list owns its members
// (adding retains, removing releases at once) unless retain counting is
// switched off, and refuses nil members unless told to allow them.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

class KTList : public KTObject {
    KT_DECLARE_CLASS(KTList)
public:
    using CompareFunction = int (*)(KTObject* a, KTObject* b, void* context);

    ~KTList() override;
    void releaseObjects() override;

    static KTList* createWithList(KTList* list);

    //==============================================================================
    // Access

    int getCount() const { return _numElements; }
    KTObject* getObjectAtIndex(int index);
    KTObject* getFirstObject() { return _numElements > 0 ? _dataPtr[0] : nullptr; }
    KTObject* getLastObject() { return _numElements > 0 ? _dataPtr[_numElements - 1] : nullptr; }
    KTObject** getBytes() const { return _dataPtr; }
    void setCapacity(int capacity);
    int getCapacity() const { return _capacity; }

    //==============================================================================
    // Changes

    void addObject(KTObject* object);
    void insertObjectAtIndex(KTObject* object, int index);
    void addObjectsFromList(KTList* list);
    void removeObjectAtIndex(int index);
    void removeLastObject();
    void removeObject(KTObject* object);
    void removeObjectIdenticalTo(KTObject* object);
    void removeAllObjects();

    //==============================================================================
    // Searching

    int getIndexOfObjectIdenticalTo(KTObject* object);
    int getIndexOfObject(KTObject* object);
    bool containsObjectIdenticalTo(KTObject* object) { return getIndexOfObjectIdenticalTo(object) >= 0; }
    bool containsObject(KTObject* object) { return getIndexOfObject(object) >= 0; }

    //==============================================================================
    // Flags and ordering

    void disableRetainCounting() { _retainingDisabled = true; }
    bool isRetainCountingDisabled() const { return _retainingDisabled; }
    void setAllowsNullObjects(bool allows) { _allowsNullObjects = allows; }
    bool allowsNullObjects() const { return _allowsNullObjects; }
    // Sorts in place; an already ordered list keeps its order exactly.
    void sortByFunction(CompareFunction function, void* context);

private:
    void checkObject(KTObject* object, const char* operation);
    void checkIndex(int index, const char* operation);

    KTObject** _dataPtr = nullptr;
    int32_t _numElements = 0;
    int32_t _capacity = 0;
    bool _retainingDisabled = false;
    bool _allowsNullObjects = false;
    void* _hashTable = nullptr;
};

KTObject* _KTNew_KTList();
