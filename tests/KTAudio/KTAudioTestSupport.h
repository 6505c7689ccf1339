// Helpers shared by the audio tests: running a block as the audio thread
// would, and reading the condition out of an assertion.
#pragma once

#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTRealTimeCheck.h"
#include "KTFoundation/Strings/KTString.h"

#include <string>

// Runs body as one slice of the audio thread runs it: under the real-time
// check, so that allocating, waiting for a lock, logging or raising inside
// fails the test.
template <class Body>
void runAsAudioThread(Body&& body)
{
    KTRealTimeScope realTime;
    body();
}

// The condition text of an assertion exception raised by body, "" when none.
template <class Body>
std::string assertionRaisedBy(Body&& body)
{
    KTException* exception = KTCatchException(body);
    if (!exception || std::string(exception->getName()->getCString()) != "KTAssertionException")
        return "";
    std::string reason = exception->getReason()->getCString();
    size_t colon = reason.rfind(": ");
    if (colon == std::string::npos)
        return reason;
    return reason.substr(colon + 2, reason.size() - colon - 3);
}
