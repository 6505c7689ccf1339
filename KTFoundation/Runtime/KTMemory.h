// The framework's allocator and its lockable memory handles, with optional
// tracking of blocks and handles behind guard bytes.
//
// Threads: KTMalloc, KTFree and KTRealloc from any thread but a real-time one;
// handles belong to one thread at a time.
#pragma once

#include <cstddef>

// A lockable memory handle: the usable size, a lock count and the block.
struct KTMemory {
    int size;
    int lockCount;
    void* handle; // size + guard-size bytes
};

// Never answers nil: running out of memory ends the process.
void* KTMalloc(int size);
void KTFree(void* block);
void* KTRealloc(void* block, int size);

KTMemory* KTAllocateMemoryWithSize(int size);
void KTMemoryLockAddress(KTMemory* memory);
void KTMemoryUnlockAddress(KTMemory* memory);
bool KTMemoryAddressIsLocked(KTMemory* memory);
bool KTMemoryAddressIsPhysicallyLocked(KTMemory* memory);
int KTMemoryGetSize(KTMemory* memory);
void KTMemorySetSize(KTMemory* memory, int size);
void KTMemoryDispose(KTMemory* memory);
inline void* KTMemoryGetAddress(KTMemory* memory) { return memory->handle; }

void KTMemoryInitializeDelayedUnlock();
void KTMemoryPerformDelayedUnlock();
int KTMemoryGetQueuedUnlockCount();

void KTMemoryRegisterLowMemoryHandler(void (*handler)(int));
bool KTMemoryIsGettingLow();
bool KTMemoryExpectedToGetLow();
int KTMemoryLargestAvailableBlock();
void KTMemoryWillAllocate(int size);
void KTMemoryLogStatistics();
void KTEnableMemoryAccessFailureTracking();

//==============================================================================
// Tracking. The lists exist only when a diagnostic creates them.

void KTSetMemoryLeakSize(int guardSize);
int KTGetMemoryLeakSize();
void _KTCreateMemoryTrackingLists();
void KTMemoryDidAllocate(void* block, int size);
void KTMemoryWillDeallocate(void* block);
void KTMemoryHandleDidAllocate(KTMemory* memory);
void KTMemoryHandleDidChangeSize(KTMemory* memory);
void KTMemoryHandleWillDeallocate(KTMemory* memory);
bool KTCheckAllocatedBlockForAccessFailure(void* block, int size);
bool KTCheckMemoryHandleForAccessFailure(KTMemory* memory);
void KTFindMemoryAccessFailures();
