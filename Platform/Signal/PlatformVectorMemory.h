// Page-aligned, zero-filled blocks for vector work, straight from the
// operating system's virtual memory, and making memory resident ahead of use.
//
// Threads: any thread but the audio thread (the calls are system calls).
#pragma once

#include <cstddef>

// Nil when the system refuses; a request of 0 bytes answers nil.
void* PlatformAllocateVectorMemory(size_t byteCount) noexcept;
// byteCount must be the count the block was allocated with; nil is ignored.
void PlatformFreeVectorMemory(void* block, size_t byteCount) noexcept;
// Makes the whole pages within [block, block + byteCount) resident and
// writable without writing to them (their values stay, even while another
// thread writes there), so that the first write takes no page fault. False
// when the system cannot (the caller then touches the pages itself); the
// partial pages at both ends are the caller's.
bool PlatformMakeMemoryResident(void* block, size_t byteCount) noexcept;
// Whether the system has that request at all (asked without making anything
// resident). A caller that must not write into memory another thread may be
// using makes its pages resident by writing only where this is false, and
// only before the memory is shared.
bool PlatformCanMakeMemoryResident() noexcept;
// Tests: while on, the system is taken to lack the request (both calls above
// answer false), as older systems do.
void PlatformSetMemoryResidencyUnavailableForTesting(bool unavailable) noexcept;
