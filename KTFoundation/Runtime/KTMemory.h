// The framework's allocator and its lockable memory handles, with optional
// tracking of blocks and handles behind guard bytes.
//
// Threads: KTMalloc, KTFree and KTRealloc from any thread but a real-time one;
// handles belong to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

// A lockable memory handle: the usable size, a lock count and the block.
// Sizes are 64-bit, so that a whole sound file over 2 GB fits one block.
struct KTMemory {
    int64_t size;
    int lockCount;
    void* handle; // size + guard-size bytes
};

// Never answers nil: running out of memory ends the process.
void* KTMalloc(int64_t size);
// The same, all bytes 0; a large block comes as untouched zero pages, so
// what is never written costs no time.
void* KTCalloc(int64_t size);
void KTFree(void* block);
void* KTRealloc(void* block, int64_t size);

KTMemory* KTAllocateMemoryWithSize(int64_t size);
void KTMemoryLockAddress(KTMemory* memory);
void KTMemoryUnlockAddress(KTMemory* memory);
bool KTMemoryAddressIsLocked(KTMemory* memory);
bool KTMemoryAddressIsPhysicallyLocked(KTMemory* memory);
int64_t KTMemoryGetSize(KTMemory* memory);
void KTMemorySetSize(KTMemory* memory, int64_t size);
void KTMemoryDispose(KTMemory* memory);
inline void* KTMemoryGetAddress(KTMemory* memory) { return memory->handle; }

void KTMemoryInitializeDelayedUnlock();
void KTMemoryPerformDelayedUnlock();
int KTMemoryGetQueuedUnlockCount();

void KTMemoryRegisterLowMemoryHandler(void (*handler)(int));
// Whether memory is low now, and the forecast that it soon will be: this
// system has neither measure, so both answer false.
bool KTMemoryIsGettingLow();
bool KTMemoryExpectedToGetLow();
// For tests: what the two answer until set back to false.
void _KTMemorySetLowMemoryAnswers(bool isGettingLow, bool expectedToGetLow);
int KTMemoryLargestAvailableBlock();
void KTMemoryWillAllocate(int size);
void KTMemoryLogStatistics();
void KTEnableMemoryAccessFailureTracking();

//==============================================================================
// Tracking. The lists exist only when a diagnostic creates them.

void KTSetMemoryLeakSize(int guardSize);
int KTGetMemoryLeakSize();
void _KTCreateMemoryTrackingLists();
void KTMemoryDidAllocate(void* block, int64_t size);
void KTMemoryWillDeallocate(void* block);
void KTMemoryHandleDidAllocate(KTMemory* memory);
void KTMemoryHandleDidChangeSize(KTMemory* memory);
void KTMemoryHandleWillDeallocate(KTMemory* memory);
bool KTCheckAllocatedBlockForAccessFailure(void* block, int64_t size);
bool KTCheckMemoryHandleForAccessFailure(KTMemory* memory);
void KTFindMemoryAccessFailures();
