/*
 * Walks a private array of retained object pointers that initWithObjectArray fills and
 * releaseObjects gives back; in between, getNextObject only moves an index forward, so the walk
 * cannot be restarted.
 */
#include "KTFoundation/Collections/KTEnumerator.h"

#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTMemory.h"

#include <cstring>

KT_IMPLEMENT_CLASS(KTEnumerator, KTObject)

void KTEnumerator::initObject() { KTObject::initObject(); }

void KTEnumerator::releaseObjects()
{
    if (_snapshot) {
        KTObject** snapshot = _snapshot;
        int count = _count;
        // The fields are cleared before the releases, so code reached from a member's release
        // finds an empty enumerator.
        _snapshot = nullptr;
        _count = 0;
        _index = 0;
        for (int i = 0; i < count; ++i)
            if (snapshot[i])
                snapshot[i]->release();
        KTFree(snapshot);
    }
    KTObject::releaseObjects();
}

void KTEnumerator::initWithObjectArray(KTObject* const* objects, int count)
{
    KTAssert(count >= 0);
    KTAssert(_snapshot == 0);
    // A count of 0 still asks for room for one pointer, so _snapshot also marks an empty
    // enumerator as initialised.
    _snapshot = (KTObject**)KTMalloc(int(sizeof(KTObject*)) * (count > 0 ? count : 1));
    if (count > 0)
        std::memcpy(_snapshot, objects, sizeof(KTObject*) * size_t(count));
    for (int i = 0; i < count; ++i)
        if (_snapshot[i])
            _snapshot[i]->retain();
    _count = count;
    _index = 0;
}

void KTEnumerator::initWithList(KTList*)
{
    KTNotImplemented("initWithList", "KTFoundation/KTEnumerator");
}

KTEnumerator* KTEnumerator::createWithList(KTList* list)
{
    KTEnumerator* enumerator = KTNewObject<KTEnumerator>();
    // Autoreleased before the init call, which raises, so the pool still owns the object then.
    enumerator->autorelease();
    enumerator->initWithList(list);
    return enumerator;
}

KTObject* KTEnumerator::getNextObject()
{
    if (_index >= _count)
        return nullptr;
    return _snapshot[_index++];
}
