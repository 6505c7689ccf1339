/*
 * Translates the framework's 1 to 63 priority scale to Linux scheduling and back, and wraps
 * yielding, sleeping and counting processors. The scheduler is the first authority on a thread's
 * priority; a locked map holds the number for threads set to timesharing or refused a real-time
 * policy. Setting a priority therefore ends either in the scheduler or in the map, and reading one
 * asks them in that order.
 */
#include "Platform/System/PlatformScheduling.h"

#include <cerrno>
#include <mutex>
#include <map>
#include <sched.h>
#include <time.h>
#include <unistd.h>

namespace Platform {

// Linux gives unprivileged timesharing threads no per-thread priority, so the
// framework's number is remembered here for threads that could not get a
// real-time policy. Only priority changes touch this map (never the audio path).
static std::mutex gRequestedLock;
// Callers hold gRequestedLock for as long as they use the map or an iterator into it.
static std::map<pthread_t, int>& requestedPriorities()
{
    static std::map<pthread_t, int> map;
    return map;
}

static int fifoPriorityFor(int priority)
{
    int lo = sched_get_priority_min(SCHED_FIFO);
    int hi = sched_get_priority_max(SCHED_FIFO);
    if (priority >= kTimeCriticalPriority)
        return hi;
    // With Linux's usual FIFO range of 1 to 99, priority 31 gives 1 + 31 * 98 / 63 = 49, the
    // division rounding down.
    int p = lo + (priority * (hi - lo)) / kTimeCriticalPriority;
    return p < lo ? lo : (p > hi ? hi : p);
}

int getThreadPriority(pthread_t thread)
{
    int policy = 0;
    sched_param param{};
    if (pthread_getschedparam(thread, &policy, &param) == 0 && (policy == SCHED_FIFO || policy == SCHED_RR)) {
        int lo = sched_get_priority_min(policy);
        int hi = sched_get_priority_max(policy);
        // Returning here for the top priority also keeps the division below from meeting hi equal
        // to lo.
        if (param.sched_priority >= hi)
            return kTimeCriticalPriority;
        int p = ((param.sched_priority - lo) * kTimeCriticalPriority) / (hi - lo);
        // The lowest real-time priority scales to 0, which is off the framework's scale, so it is
        // raised to 1.
        return p < 1 ? 1 : p;
    }
    std::lock_guard<std::mutex> guard(gRequestedLock);
    auto it = requestedPriorities().find(thread);
    return it == requestedPriorities().end() ? kDefaultThreadPriority : it->second;
}

int setThreadPriority(pthread_t thread, int priority, bool timesharing)
{
    if (priority < 1)
        priority = 1;
    if (priority > kTimeCriticalPriority)
        priority = kTimeCriticalPriority;
    int result = 0;
    if (!timesharing) {
        sched_param param{};
        param.sched_priority = fifoPriorityFor(priority);
        result = pthread_setschedparam(thread, SCHED_FIFO, &param);
        if (result == 0) {
            std::lock_guard<std::mutex> guard(gRequestedLock);
            // The scheduler now holds the priority; an entry left here would resurface if the
            // thread went back to timesharing by other means.
            requestedPriorities().erase(thread);
            return 0;
        }
    } else {
        sched_param param{};
        // SCHED_OTHER accepts only a static priority of 0, which the zeroed param supplies; the
        // requested number lives on in the map alone.
        pthread_setschedparam(thread, SCHED_OTHER, &param);
    }
    std::lock_guard<std::mutex> guard(gRequestedLock);
    // Reached for timesharing and for a refused SCHED_FIFO alike; in the second case result still
    // carries the error number.
    requestedPriorities()[thread] = priority;
    return result;
}

bool isThreadTimesharing(pthread_t thread)
{
    int policy = 0;
    sched_param param{};
    if (pthread_getschedparam(thread, &policy, &param) != 0)
        return true;
    return policy != SCHED_FIFO && policy != SCHED_RR;
}

void yieldProcessor() { sched_yield(); }

int sleepMilliseconds(long milliseconds)
{
    if (milliseconds <= 0) {
        sched_yield();
        return 0;
    }
    // The nanosecond part must stay below one second: 1500 ms becomes 1 s and 500000000 ns.
    timespec request{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    timespec remaining{};
    while (nanosleep(&request, &remaining) != 0) {
        if (errno != EINTR)
            return errno;
        // A signal cut the sleep short; only the time left is slept, so interruptions do not
        // restart the full wait.
        request = remaining;
    }
    return 0;
}

int getProcessorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask counts only processors this thread may run on: limited to 2 of 8, it gives
    // 2. The online count below serves when the mask cannot be read.
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n > 0)
            return n;
    }
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? int(n) : 1;
}

} // namespace Platform
