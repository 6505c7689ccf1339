// What the menu sources share: the assertion that names its expression the way
// the menu classes report broken preconditions.
//
// Threads: main thread.
#pragma once

#include "KTFoundation/Runtime/KTException.h"

#define KTMenuAssert(condition, expression)                                 \
    do {                                                                   \
        if (!(condition)) [[unlikely]]                                     \
            _KTRaiseAssertion(__LINE__, __FILE__, expression);             \
    } while (0)
