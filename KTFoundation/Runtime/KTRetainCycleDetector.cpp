#include "KTFoundation/Runtime/KTRetainCycleDetector.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"

#include <atomic>
#include <mutex>

KT_IMPLEMENT_CLASS(KTRetainCycleDetector, KTObject)

static constexpr int kInitialTableCapacity = 128;

// The candidate list lives for the whole run once made; the lock guards only
// the list, never an examination, because releases during a pass register
// new candidates.
static std::mutex gCandidatesLock;
static KTList* gCandidates = nullptr;
static KTObject* gCurrentObject = nullptr;
// Read without the lock by every drain, so that a drain without candidates
// costs one load.
static std::atomic<int> gCandidateCount{0};
// A pass opens a pool of its own; that pool's drain must not start another.
static bool gExamining = false;

void KTRetainCycleDetector::initObject()
{
    KTObject::initObject();
    _table = KTNewObject<KTStorage>();
    _table->setStoresElementsByReference(false);
    _table->setElementSize(int(sizeof(Entry)));
    _table->setCapacity(kInitialTableCapacity);
}

void KTRetainCycleDetector::releaseObjects()
{
    KTReleaseAndClear(_table);
    KTObject::releaseObjects();
}

//==============================================================================
// Candidates

void KTRetainCycleDetector::registerCandidate(KTObject* object)
{
    if (!object)
        return;
    std::lock_guard<std::mutex> guard(gCandidatesLock);
    if (object == gCurrentObject)
        return;
    if (!gCandidates)
        gCandidates = KTNewObject<KTList>();
    if (!gCandidates->containsObjectIdenticalTo(object)) {
        gCandidates->addObject(object);
        gCandidateCount.store(gCandidates->getCount(), std::memory_order_relaxed);
    }
}

int KTRetainCycleDetector::getCandidateCount() { return gCandidateCount.load(std::memory_order_relaxed); }

KTObject* KTRetainCycleDetector::getCurrentObject() { return gCurrentObject; }

// Takes the newest candidate out of the list and answers it with one
// reference of its own (the list's), or nil when the list is empty.
static KTObject* takeNextCandidate()
{
    std::lock_guard<std::mutex> guard(gCandidatesLock);
    if (!gCandidates || gCandidates->getCount() == 0)
        return nullptr;
    KTObject* candidate = gCandidates->getLastObject();
    gCurrentObject = candidate;
    candidate->retain();
    gCandidates->removeLastObject();
    gCandidateCount.store(gCandidates->getCount(), std::memory_order_relaxed);
    return candidate;
}

void KTRetainCycleDetector::autoreleasePoolDidAutorelease()
{
    if (gExamining || getCandidateCount() == 0)
        return;
    gExamining = true;
    // What the examination autoreleases must not land in the pool whose drain
    // called us: that pool may be on its way out.
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    while (KTObject* candidate = takeNextCandidate()) {
        // Our reference stands in for the list's: below 2 only the list held
        // it, so giving that up is all there is to do.
        if (candidate->getRetainCount() < 2) {
            candidate->release();
            continue;
        }
        candidate->release();
        KTRetainCycleDetector* detector = KTNewObject<KTRetainCycleDetector>();
        if (detector->isObjectEntryIntoRetainCycle(candidate))
            detector->breakRetainCycle(candidate);
        detector->release();
    }
    pool->release();
    gExamining = false;
}

//==============================================================================
// Examination

KTList* KTRetainCycleDetector::getRetainedObjects(KTObject* object)
{
    KTList* retained = nullptr;
    KTList* relationships = object->getClassDescription()->getAllRelationships();
    const int count = relationships ? relationships->getCount() : 0;
    for (int i = 0; i < count; i++) {
        auto* relationship = static_cast<KTRelationship*>(relationships->getObjectAtIndex(i));
        if (!relationship->sourceRetainsDestination())
            continue;
        KTString* key = relationship->getKey();
        KTObject* value = object->_isDirectMemberVariableAccessAllowed(key) ? object->_getValueForKeyDirectly(key)
                                                                            : object->getValueForKey(key);
        if (!value)
            continue;
        if (!retained) {
            retained = KTNewObject<KTList>();
            retained->disableRetainCounting();
            retained->autorelease();
        }
        if (value->getClassDescription() == KTList::getClassDescriptionOfClass()) {
            auto* list = static_cast<KTList*>(value);
            for (int j = 0; j < list->getCount(); j++)
                retained->addObject(list->getObjectAtIndex(j));
        } else {
            retained->addObject(value);
        }
    }
    return retained;
}

int KTRetainCycleDetector::getEntryCount() { return _table->getCount(); }

KTRetainCycleDetector::Entry* KTRetainCycleDetector::getEntryForObject(KTObject* object)
{
    const int count = _table->getCount();
    for (int i = 0; i < count; i++) {
        auto* entry = static_cast<Entry*>(_table->getElementAtIndex(i));
        if (entry->object == object)
            return entry;
    }
    return nullptr;
}

KTRetainCycleDetector::Entry* KTRetainCycleDetector::addEntryForObject(KTObject* object)
{
    Entry entry{object, object->getRetainCount()};
    _table->addElement(&entry);
    return static_cast<Entry*>(_table->getLastElement());
}

void KTRetainCycleDetector::simulateRelease(KTObject* object)
{
    Entry* entry = getEntryForObject(object);
    if (!entry)
        entry = addEntryForObject(object);
    entry->simulatedCount--;
    // Only the fall to exactly zero frees in the simulation, so an object's
    // references are given up at most once; the candidate itself is the one
    // being asked about, its references were given up already.
    if (entry->simulatedCount != 0 || entry == _table->getElementAtIndex(0))
        return;
    simulateReleaseObjects(object);
}

void KTRetainCycleDetector::simulateReleaseObjects(KTObject* object)
{
    KTList* retained = getRetainedObjects(object);
    if (!retained)
        return;
    // The table may grow inside, so elements are read by index, not kept.
    for (int i = 0; i < retained->getCount(); i++)
        simulateRelease(retained->getObjectAtIndex(i));
}

bool KTRetainCycleDetector::isObjectEntryIntoRetainCycle(KTObject* object)
{
    addEntryForObject(object);
    simulateReleaseObjects(object);
    const bool inRing = static_cast<Entry*>(_table->getElementAtIndex(0))->simulatedCount <= 0;
    _table->setElementCount(0);
    return inRing;
}

void KTRetainCycleDetector::breakRetainCycle(KTObject* object)
{
    object->retain();
    KTList* relationships = object->getClassDescription()->getAllRelationships();
    const int count = relationships ? relationships->getCount() : 0;
    for (int i = 0; i < count; i++) {
        auto* relationship = static_cast<KTRelationship*>(relationships->getObjectAtIndex(i));
        if (!relationship->sourceRetainsDestination() || relationship->isToMany())
            continue;
        KTString* key = relationship->getKey();
        if (KTCatchException([&] { object->_setValueForKeyDirectly(nullptr, key, 0); }))
            KTLog("KTRetainCycleDetector::breakRetainCycle() cannot beak connection %s:%s",
                object->getClassDescription()->getClassname()->getCString(), key->getCString());
    }
    object->release();
}
