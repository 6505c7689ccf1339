// KTEnumerator: walks a snapshot of a list's members taken when it was made,
// so changing the list afterwards does not disturb the walk.
//
//     KTEnumerator* members = list->getEnumerator();
//     while (KTObject* member = members->getNextObject())
//         use(member);
//
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

class KTEnumerator : public KTObject {
    KT_DECLARE_CLASS(KTEnumerator)
public:
    void initObject() override;
    void releaseObjects() override;

    // Copies the member pointers and retains every non-nil one.
    void initWithObjectArray(KTObject* const* objects, int count);
    // Not built: both raise "KTNotImplementedException".
    void initWithList(KTList* list);
    static KTEnumerator* createWithList(KTList* list);

    // The next member, nil at the end; a nil member also answers nil.
    KTObject* getNextObject();

private:
    KTObject** _snapshot = nullptr;
    int32_t _index = 0;
    int32_t _count = 0;
};

KTObject* _KTNew_KTEnumerator();
