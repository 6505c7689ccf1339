// KTRetainCycleDetector: finds and breaks retain cycles among objects that
// were queued as candidates. The main thread's autorelease pools give it a turn
// after every drain.
#pragma once

class KTRetainCycleDetector {
public:
    // Works through the candidate queue, newest first; returns at once when
    // there are no candidates, so pools call it unconditionally.
    static void autoreleasePoolDidAutorelease();
    static int getCandidateCount();
};
