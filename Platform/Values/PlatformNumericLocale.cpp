#include "Platform/Values/PlatformNumericLocale.h"

namespace Platform {

static locale_t cLocale()
{
    // Made once and kept for the process: locales are never freed while a
    // thread may still use them.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

CNumericLocaleScope::CNumericLocaleScope() : _previous(uselocale(cLocale())) {}

CNumericLocaleScope::~CNumericLocaleScope() { uselocale(_previous); }

} // namespace Platform
