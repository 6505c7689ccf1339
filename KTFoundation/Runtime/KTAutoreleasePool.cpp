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

KTList* KTAutoreleasePool::createCollectionList()
{
    KTList* list = KTNewObject<KTList>();
    list->disableRetainCounting();
    list->setCapacity(kCollectionCapacity);
    return list;
}

void KTAutoreleasePool::initObject()
{
    KTAssert(this != 0);
    KTObject::initObject();
    KTThread::getCurrentThread()->_getAutoreleasePoolStack()->addObject(this);
    _threshold = 1;
}

void KTAutoreleasePool::autoreleaseObject(KTObject* autoreleasedObject)
{
    KTAssert(this != 0);
    KTAssert(autoreleasedObject);
    if (!KTObjectCheck(autoreleasedObject)) {
        KTLog("Autoreleasing damaged object");
        return;
    }
    if (!_collectedObjects)
        _collectedObjects = createCollectionList();
    _collectedObjects->addObject(autoreleasedObject);
}

void KTAutoreleasePool::drain(int threshold)
{
    if (!_collectedObjects)
        return;
    if (!KTMemoryIsGettingLow() && _collectedObjects->getCount() < threshold)
        return;
    while (_collectedObjects->getCount() >= threshold && _collectedObjects->getCount() > 0) {
        // Objects autoreleased by these releases land in the fresh list.
        KTList* detached = _collectedObjects;
        _collectedObjects = createCollectionList();
        int count = detached->getCount();
        for (int i = 0; i < count; ++i) {
            KTObject* object = detached->getObjectAtIndex(i);
            if (KTObjectCheck(object))
                object->release();
            else
                KTLog("KTAutoreleasePool skips releasing the damaged object.");
        }
        detached->release();
    }
    // The main thread's drains are where the retain-cycle detector gets its turn.
    if (KTThread::getCurrentThread()->isMainThread())
        KTRetainCycleDetector::autoreleasePoolDidAutorelease();
}

void KTAutoreleasePool::releaseCollectedObjects()
{
    KTAssert(this != 0);
    drain(_threshold);
}

void KTAutoreleasePool::setThreshold(int numberOfObjects)
{
    KTAssert(this != 0);
    KTAssert(numberOfObjects >= 1);
    _threshold = numberOfObjects;
}

int KTAutoreleasePool::getThreshold()
{
    KTAssert(this != 0);
    return _threshold;
}

void KTAutoreleasePool::setCapacity(int capacity)
{
    KTAssert(this != 0);
    if (!_collectedObjects)
        _collectedObjects = createCollectionList();
    _collectedObjects->setCapacity(capacity);
}

int KTAutoreleasePool::getCollectedCount()
{
    return _collectedObjects ? _collectedObjects->getCount() : 0;
}

void KTAutoreleasePool::release()
{
    KTAssert(this != 0);
    KTObject::release();
}

KTObject* KTAutoreleasePool::autorelease()
{
    KTAssert(this != 0);
    KTLog("Cannot autorelease an KTAutoreleasePool");
    return this;
}

void KTAutoreleasePool::releaseObjects()
{
    KTAssert(this != 0);
    drain(1);
    KTThread::getCurrentThread()->_getAutoreleasePoolStack()->removeObjectIdenticalTo(this);
    KTReleaseAndClear(_collectedObjects);
    KTObject::releaseObjects();
}
