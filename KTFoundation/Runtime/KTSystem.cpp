/*
 * Answers the system uptime, keeps a process-wide count of nested real-time sections and cuts
 * source paths down to file names.
 */
#include "KTFoundation/Runtime/KTSystem.h"

#include "Platform/System/PlatformClock.h"

#include <atomic>
#include <cstring>

// Touched by the processing thread of the one running audio device only.
static std::atomic<int> gInterruptLevel{0};

double KTSystemTime() { return Platform::getSystemUptime(); }

void KTInterruptLevelWasEntered() { gInterruptLevel.fetch_add(1, std::memory_order_relaxed); }

void KTInterruptLevelWillExit()
{
    int level = gInterruptLevel.load(std::memory_order_relaxed);
    // An exit without a matching entry leaves the count at 0 instead of making it negative.
    if (level > 0)
        gInterruptLevel.store(level - 1, std::memory_order_relaxed);
}

bool KTIsRunningAtInterruptLevel() { return gInterruptLevel.load(std::memory_order_relaxed) > 0; }

const char* KTNameOfFilenameInCPath(const char* path)
{
    size_t length = std::strlen(path);
    // Keeps the unsigned length - 2 below from wrapping round for an empty or one-character path.
    if (length < 3)
        return path;
    for (size_t i = length - 2; i >= 1; --i)
        if (path[i] == '/' || path[i] == '\\')
            return path + i + 1;
    return path;
}
