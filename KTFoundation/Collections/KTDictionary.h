// KTDictionary: maps key objects to values and keeps its entries in the order
// in which their keys were first inserted. Keys are matched by equality.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

class KTStorage;

class KTDictionary : public KTObject {
    KT_DECLARE_CLASS(KTDictionary)
public:
    void initObject() override;
    void releaseObjects() override;

    static KTDictionary* create();

    KTObject* getObjectForKey(KTObject* key);
    void setObjectForKey(KTObject* object, KTObject* key);
    void removeObjectForKey(KTObject* key);
    bool containsKey(KTObject* key);
    int getCount();
    // The lists themselves, in insertion order; callers must not change them.
    KTList* getAllKeys() { return _keys; }
    KTList* getAllObjects() { return _objects; }

private:
    int getIndexOfKey(KTObject* key);

    KTList* _keys = nullptr;
    KTList* _objects = nullptr;
    KTStorage* _hashIndex = nullptr;
};

KTObject* _KTNew_KTDictionary();
