// Thread scheduling in place of the desktop platform's thread policies:
// priorities on the framework's scale (1 lowest, 63 time-critical), yielding,
// sleeping and the processor count.
//
// Threads: any thread; the requested priorities are kept under a lock.
#pragma once

#include <pthread.h>

namespace Platform {

// The framework's priority scale. Ordinary threads run at the default
// priority; kTimeCriticalPriority asks for a fixed real-time priority.
constexpr int kDefaultThreadPriority = 31;
constexpr int kTimeCriticalPriority = 63;

// The priority of a thread on the framework's scale; never 0.
int getThreadPriority(pthread_t thread);

// Sets a thread's priority. kTimeCriticalPriority asks for SCHED_FIFO; when
// the process may not use real-time scheduling, the thread keeps timesharing
// and the request is remembered so that getThreadPriority reports it.
// Answers 0 or the error number of the refused scheduler call.
int setThreadPriority(pthread_t thread, int priority, bool timesharing);

// Whether the thread runs under timesharing (not a fixed real-time policy).
bool isThreadTimesharing(pthread_t thread);

void yieldProcessor();

// Blocks the calling thread for whole milliseconds; 0 only yields.
// Answers 0, or the error number of a failed sleep.
int sleepMilliseconds(long milliseconds);

// Processors available to this process; at least 1.
int getProcessorCount();

} // namespace Platform
