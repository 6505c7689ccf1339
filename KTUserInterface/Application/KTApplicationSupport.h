// What the application's sources share: their assertion, which names the
// application as its source the way every report of a failed launch or
// application precondition reads, and the UTF-8 form handed to the platform.
//
// Threads: main thread.
#pragma once

#include "KTFoundation/Runtime/KTException.h"

#include <string>

class KTString;

#define KTApplicationAssert(condition, expression)                          \
    do {                                                                   \
        if (!(condition)) [[unlikely]]                                     \
            _KTRaiseAssertion(__LINE__, "KTApplication", expression);      \
    } while (0)

// The text as the toolkit shows it: always valid UTF-8 (KTDisplayTextForString);
// empty for nil.
std::string KTApplicationUTF8(KTString* string);

// Lets go of the diagnostics windows' controllers the application made; the
// application's end calls it, so that a later application makes its own.
void KTApplicationReleaseDiagnosticsControllers();
