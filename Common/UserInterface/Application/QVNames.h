#pragma once

#include "KTFoundation/Strings/KTString.h"

// Whether the name of an action, a notification or a control (null for none)
// is `text`: the question every command and notification handler asks.
inline bool QVIsNamed(KTString* name, const char* text) { return name && name->isEqualToCString(text); }
