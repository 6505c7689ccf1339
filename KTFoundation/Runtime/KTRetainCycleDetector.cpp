#include "KTFoundation/Runtime/KTRetainCycleDetector.h"

// The candidate queue is filled by the diagnostics; until a candidate arrives
// there is nothing to examine.
static int gCandidateCount = 0;

void KTRetainCycleDetector::autoreleasePoolDidAutorelease()
{
    if (gCandidateCount == 0)
        return;
}

int KTRetainCycleDetector::getCandidateCount() { return gCandidateCount; }
