/*
 * Both clocks share one helper that folds a timespec into seconds: 2 s and 500000000 ns give 2.5.
 */
#include "Platform/System/PlatformClock.h"

#include <time.h>

namespace Platform {

static double readClock(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double getSystemUptime() { return readClock(CLOCK_MONOTONIC); }

double getWallClockTime() { return readClock(CLOCK_REALTIME); }

} // namespace Platform
