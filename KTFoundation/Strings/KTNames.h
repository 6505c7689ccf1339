// Comparing a name that may be nil (an action's, a notification's, an aspect's,
// a key's) with the literal text a controller dispatches on.
#pragma once

#include "KTFoundation/Strings/KTString.h"

inline bool isNamed(KTString* name, const char* text) { return name && name->isEqualToCString(text); }
