// The local wall clock as the framework's dates count it: seconds since
// 2001-01-01 00:00:00 of the local time zone, so that calendar arithmetic on
// the value needs no zone. The zone comes from the environment (TZ) and is
// read once per process.
//
// Threads: any thread, once the first call has returned.
#pragma once

#include <cstdint>

namespace Platform {

// Seconds from 1970-01-01 to 2001-01-01, both GMT.
inline constexpr double kSecondsFrom1970To2001 = 978307200.0;

// The present local wall-clock time in seconds since 2001-01-01 00:00:00.
double getLocalTimeSinceReferenceDate();

// The local zone's offset from GMT, in seconds, at the present moment.
int32_t getSecondsFromGMT();

// The offset at the given moment (seconds since 1970, GMT), daylight saving
// included, for converting file times into local wall-clock values.
int32_t getSecondsFromGMTAt(int64_t unixSeconds);

} // namespace Platform
