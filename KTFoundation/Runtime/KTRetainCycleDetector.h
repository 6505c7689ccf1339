// KTRetainCycleDetector: finds and cuts rings of objects that retain each other
// through the relationships their class descriptions declare. Objects that may
// end up in a ring register as candidates when they are released while still
// held elsewhere; after each drain of a main-thread autorelease pool every
// candidate is examined on a private table of simulated retain counts, and a
// candidate held only by objects it keeps alive itself has its retaining
// to-one relationships set to nil, so that ordinary release frees the ring.
//
//     void MyInspector::release()
//     {
//         if (getRetainCount() > 1)
//             KTRetainCycleDetector::registerCandidate(this);
//         KTObject::release();
//     }
//
// References held outside declared relationships are invisible to it.
//
// Threads: candidates may be registered from any thread (the list is guarded);
// examination runs only on the main thread, at the end of a pool drain.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

#include <cstdint>

class KTList;
class KTStorage;

class KTRetainCycleDetector : public KTObject {
    KT_DECLARE_CLASS(KTRetainCycleDetector)
public:
    // One row of the count table: the object (not retained) and its retain
    // count as the simulation has lowered it.
    struct Entry {
        KTObject* object;
        intptr_t simulatedCount;
    };

    void initObject() override;
    void releaseObjects() override;

    //==============================================================================
    // Candidates

    // Appends object to the candidate list (which retains it) unless it is
    // there already or is the candidate being examined.
    static void registerCandidate(KTObject* object);
    // Examines and empties the candidate list; returns at once when it is
    // empty, so pools call it unconditionally.
    static void autoreleasePoolDidAutorelease();
    static int getCandidateCount();
    // The candidate most recently taken from the list (not retained).
    static KTObject* getCurrentObject();

    //==============================================================================
    // Examination of one candidate

    // The objects object retains through its declared retaining relationships
    // (a list's elements in place of the list), in relationship order, as an
    // autoreleased list that does not retain them; nil when there are none.
    KTList* getRetainedObjects(KTObject* object);
    Entry* getEntryForObject(KTObject* object);
    Entry* addEntryForObject(KTObject* object);
    void simulateRelease(KTObject* object);
    void simulateReleaseObjects(KTObject* object);
    // True when giving up the candidate's own references would free it: every
    // remaining reference comes from objects it keeps alive. Empties the table.
    bool isObjectEntryIntoRetainCycle(KTObject* object);
    // Sets every retaining to-one relationship of object to nil; to-many
    // relationships are left alone.
    void breakRetainCycle(KTObject* object);

    int getEntryCount();

private:
    KTStorage* _table = nullptr;
};

KTObject* _KTNew_KTRetainCycleDetector();
