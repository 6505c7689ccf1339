// Lets a reader that builds a dictionary entry by entry skip the dictionary's
// key search for keys it has certainly not met before: equal strings always
// have equal 8-bit text, so a text not seen yet is a new key. Keys whose text
// was seen go through the dictionary's own search, which decides.
#pragma once

#include "KTFoundation/Strings/KTString.h"

#include <string>
#include <unordered_set>

class KTNewKeyFilter {
public:
    bool isNew(KTString* key) { return _seen.insert(std::string(key->getCString())).second; }

private:
    std::unordered_set<std::string> _seen;
};
