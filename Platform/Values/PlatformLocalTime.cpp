/*
 * Derives local time by adding the C library's zone offset for a moment to the GMT wall clock.
 */
#include "Platform/Values/PlatformLocalTime.h"

#include "Platform/System/PlatformClock.h"

#include <ctime>
#include <mutex>

namespace Platform {

int32_t getSecondsFromGMTAt(int64_t unixSeconds)
{
    static std::once_flag zoneRead;
    // localtime_r, unlike localtime, need not read TZ itself.
    std::call_once(zoneRead, [] { tzset(); });
    const time_t moment = time_t(unixSeconds);
    tm local{};
    if (!localtime_r(&moment, &local))
        return 0;
    return int32_t(local.tm_gmtoff);
}

int32_t getSecondsFromGMT() { return getSecondsFromGMTAt(int64_t(getWallClockTime())); }

double getLocalTimeSinceReferenceDate()
{
    const double now = getWallClockTime();
    // With an offset of 3600, now = 978307200 gives 3600, one o'clock local.
    return now - kSecondsFrom1970To2001 + getSecondsFromGMTAt(int64_t(now));
}

} // namespace Platform
