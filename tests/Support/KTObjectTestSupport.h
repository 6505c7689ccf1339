// Short ways to make the objects a test works on: a new object held by a
// reference that releases it, and a string from C text.
#pragma once

#include "KTFoundation/Runtime/KTObject.h"
#include "KTFoundation/Strings/KTString.h"

template <class T>
KTRef<T> make()
{
    return KTRef<T>::adopt(KTNewObject<T>());
}

inline KTString* s(const char* text) { return KTString::createWithCString(text); }
