// Number texts that stored files and typed fields depend on are printed and
// read with the "C" conventions (a point before the decimals, no grouping),
// whatever locale the user's environment selects.
//
//     {
//         Platform::CNumericLocaleScope scope;
//         std::snprintf(buffer, sizeof buffer, "%0.2f", value);   // always "0.50"
//     }
//
// Threads: each scope changes only the calling thread's locale.
#pragma once

#include <locale.h>

namespace Platform {

class CNumericLocaleScope {
public:
    CNumericLocaleScope();
    ~CNumericLocaleScope();
    CNumericLocaleScope(const CNumericLocaleScope&) = delete;
    CNumericLocaleScope& operator=(const CNumericLocaleScope&) = delete;

private:
    locale_t _previous;
};

} // namespace Platform
