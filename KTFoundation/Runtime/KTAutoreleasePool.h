// KTAutoreleasePool: collects objects whose last release waits until the
// current unit of work is over. Each thread has its own stack of pools; the
// innermost one collects. Releasing a pool drains it completely and pops it.
//
//     KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();   // pushed
//     ... work that autoreleases ...
//     pool->release();                                              // drained, popped
//
// Threads: a pool belongs to the thread that created it.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

class KTAutoreleasePool : public KTObject {
    KT_DECLARE_CLASS(KTAutoreleasePool)
public:
    // The calling thread's innermost pool, or nil.
    static KTAutoreleasePool* autoreleasePool();

    void initObject() override;
    void release() override;
    // A pool is never autoreleased: logs and answers the pool.
    KTObject* autorelease() override;
    void releaseObjects() override;

    void autoreleaseObject(KTObject* object);
    // Releases the collected objects once at least the threshold is collected.
    void releaseCollectedObjects();
    void setThreshold(int numberOfObjects);
    int getThreshold();
    // Reserves room for capacity objects in both of the pool's lists; the
    // room survives drains, so a pool prepared this way drains and collects
    // up to capacity objects without allocating.
    void setCapacity(int capacity);
    int getCollectedCount();

private:
    void drain(int threshold);
    KTList* createCollectionList(int capacity);

    KTList* _collectedObjects = nullptr;
    // The list the next drain collects into while it releases the current one.
    KTList* _spareObjects = nullptr;
    int _threshold = 1;
};

KTObject* _KTNew_KTAutoreleasePool();
