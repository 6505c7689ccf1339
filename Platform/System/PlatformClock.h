// The system clock that the framework's time stamps are read from.
//
// Threads: any thread, the real-time one included (no allocation or lock).
#pragma once

namespace Platform {

// Seconds since the system started, from a monotonic clock.
double getSystemUptime();

// Seconds since the Unix epoch, from the wall clock.
double getWallClockTime();

} // namespace Platform
