// Short ways to make strings and data and to read them back in the foundation
// tests, shared so that every test reads the same.
#pragma once

#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTData.h"

#include <string>
#include <vector>

inline KTString* str(const char* text) { return KTString::createWithCString(text); }
inline std::string textOf(KTString* s) { return s ? std::string(s->getCString(), size_t(s->getLength())) : "(nil)"; }
inline std::string exceptionName(KTException* e) { return e ? textOf(e->getName()) : "(none)"; }
inline KTData* dataOf(const std::vector<unsigned char>& bytes) { return KTData::createWithBytes(bytes.data(), int(bytes.size())); }
inline KTData* dataOfText(const std::string& text) { return KTData::createWithBytes(text.data(), int(text.size())); }
