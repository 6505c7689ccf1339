// Page-aligned, zero-filled blocks for vector work, straight from the
// operating system's virtual memory.
//
// Threads: any thread but the audio thread (both calls are system calls).
#pragma once

#include <cstddef>

// Nil when the system refuses; a request of 0 bytes answers nil.
void* PlatformAllocateVectorMemory(size_t byteCount) noexcept;
// byteCount must be the count the block was allocated with; nil is ignored.
void PlatformFreeVectorMemory(void* block, size_t byteCount) noexcept;
