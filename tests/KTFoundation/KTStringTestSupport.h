// Short ways to make strings and data and to read them back in the foundation
// tests, shared so that every test reads the same.
#pragma once

#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTData.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

inline KTString* str(const char* text) { return KTString::createWithCString(text); }
// The string's UTF-8 bytes: as many as it has characters for ASCII text (a zero
// byte among them kept), more for letters beyond ASCII.
inline std::string textOf(KTString* s)
{
    if (!s)
        return "(nil)";
    const char* bytes = s->getCString();
    return std::string(bytes, std::max(std::strlen(bytes), size_t(s->getLength())));
}
inline std::string exceptionName(KTException* e) { return e ? textOf(e->getName()) : "(none)"; }
inline KTData* dataOf(const std::vector<unsigned char>& bytes) { return KTData::createWithBytes(bytes.data(), int(bytes.size())); }
inline KTData* dataOfText(const std::string& text) { return KTData::createWithBytes(text.data(), int(text.size())); }
