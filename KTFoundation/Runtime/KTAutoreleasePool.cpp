/*
 * Collected objects sit in a list that does not retain them, so each entry stands for one release
 * still owed. A drain swaps that list for an empty spare and then pays the releases; objects
 * autoreleased meanwhile go into the swapped-in list and get another round if they reach the
 * threshold. Creating a pool pushes it on its thread's stack, and tearing it down drains with
 * threshold 1, whatever threshold was set, before popping it.
 */
#include "KTFoundation/Runtime/KTAutoreleasePool.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMemory.h"
#include "KTFoundation/Runtime/KTRetainCycleDetector.h"
#include "KTFoundation/Threads/KTThread.h"

KT_IMPLEMENT_CLASS(KTAutoreleasePool, KTObject)

static constexpr int kCollectionCapacity = 1024;

KTAutoreleasePool* KTAutoreleasePool::autoreleasePool()
{
    KTList* stack = KTThread::getCurrentThread()->_getAutoreleasePoolStack();
    if (!stack)
        return nullptr;
    return static_cast<KTAutoreleasePool*>(stack->getLastObject());
}

KTList* KTAutoreleasePool::createCollectionList(int capacity)
{
    KTList* list = KTNewObject<KTList>();
    // With retain counting on, adding and emptying would retain and release the members on top of
    // the one release the pool owes them.
    list->disableRetainCounting();
    list->setCapacity(capacity);
    return list;
}

void KTAutoreleasePool::initObject()
{
    KTObject::initObject();
    KTThread::getCurrentThread()->_getAutoreleasePoolStack()->addObject(this);
    _threshold = 1;
}

void KTAutoreleasePool::autoreleaseObject(KTObject* autoreleasedObject)
{
    KTAssert(autoreleasedObject);
    // A damaged object is not collected, so no release follows for it. The drain checks again,
    // because an object can be damaged while it waits.
    if (!KTObjectCheck(autoreleasedObject)) {
        KTLog("Autoreleasing damaged object");
        return;
    }
    if (!_collectedObjects)
        _collectedObjects = createCollectionList(kCollectionCapacity);
    _collectedObjects->addObject(autoreleasedObject);
}

void KTAutoreleasePool::drain(int threshold)
{
    if (!_collectedObjects)
        return;
    if (!KTMemoryIsGettingLow() && _collectedObjects->getCount() < threshold)
        return;
    // With a threshold of 5 and 7 objects collected, all 7 are released; if that autoreleases 3
    // more, the loop ends and those 3 wait for a later drain. The second test keeps a threshold of
    // 0 from spinning on an empty list.
    while (_collectedObjects->getCount() >= threshold && _collectedObjects->getCount() > 0) {
        // Objects autoreleased by these releases land in the other list; the
        // two lists take turns, so a drain allocates nothing once both exist.
        KTList* detached = _collectedObjects;
        if (!_spareObjects)
            _spareObjects = createCollectionList(detached->getCapacity());
        _collectedObjects = _spareObjects;
        _spareObjects = nullptr;
        int count = detached->getCount();
        for (int i = 0; i < count; ++i) {
            KTObject* object = detached->getObjectAtIndex(i);
            if (KTObjectCheck(object))
                object->release();
            else
                KTLog("KTAutoreleasePool skips releasing the damaged object.");
        }
        // The list does not retain its members: emptying it releases nothing.
        detached->removeAllObjects();
        // A release above can drain this same pool again or call setCapacity, which leaves a spare
        // in place. The detached list is then surplus and has to be released.
        if (_spareObjects)
            detached->release();
        else
            _spareObjects = detached;
    }
    // The main thread's drains are where the retain-cycle detector gets its turn.
    if (KTThread::getCurrentThread()->isMainThread())
        KTRetainCycleDetector::autoreleasePoolDidAutorelease();
}

void KTAutoreleasePool::releaseCollectedObjects()
{
    drain(_threshold);
}

void KTAutoreleasePool::setThreshold(int numberOfObjects)
{
    KTAssert(numberOfObjects >= 1);
    _threshold = numberOfObjects;
}

int KTAutoreleasePool::getThreshold()
{
    return _threshold;
}

void KTAutoreleasePool::setCapacity(int capacity)
{
    // Both lists get the capacity now, so that neither grows in a drain.
    if (!_collectedObjects)
        _collectedObjects = createCollectionList(capacity);
    if (!_spareObjects)
        _spareObjects = createCollectionList(capacity);
    _collectedObjects->setCapacity(capacity);
    _spareObjects->setCapacity(capacity);
}

int KTAutoreleasePool::getCollectedCount()
{
    return _collectedObjects ? _collectedObjects->getCount() : 0;
}

void KTAutoreleasePool::release()
{
    KTObject::release();
}

KTObject* KTAutoreleasePool::autorelease()
{
    KTLog("Cannot autorelease an KTAutoreleasePool");
    return this;
}

void KTAutoreleasePool::releaseObjects()
{
    // Draining comes before popping so that, while this pool is innermost, objects autoreleased by
    // these releases still land here and are released in the same loop.
    drain(1);
    KTThread::getCurrentThread()->_getAutoreleasePoolStack()->removeObjectIdenticalTo(this);
    KTReleaseAndClear(_collectedObjects);
    KTReleaseAndClear(_spareObjects);
    KTObject::releaseObjects();
}
