/*
 * Wraps the C heap in calls that end the process when memory runs out, and builds resizable,
 * lock-counted handles on top. KTMalloc, KTCalloc, KTFree and the handle functions report to the
 * tracking functions further down, which do nothing until _KTCreateMemoryTrackingLists has made
 * the lists. While tracking runs with a guard size above zero, guard bytes follow the usable
 * bytes, and a changed guard byte reveals a write past the end. The guard size has to be settled
 * before the first tracked allocation, because allocating, filling and checking each read its
 * current value.
 */
#include "KTFoundation/Runtime/KTMemory.h"

#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTRealTimeCheck.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// The tracking lists and the delayed-unlock queue are set up during start-up
// and touched from the main thread only, like the handlers.
static int gGuardSize = 0;
static std::vector<void*>* gTrackedBlocks = nullptr;
static std::vector<KTMemory*>* gTrackedHandles = nullptr;
// Running totals for the log: they grow with each recorded allocation and are not lowered when one
// is freed.
static int gTrackedBlockCount = 0;
static int gTrackedHandleCount = 0;
static bool gTrackingBusy = false;
static std::vector<KTMemory*>* gDelayedUnlocks = nullptr;
// Counts the handles queued since the queue was last emptied by KTMemoryInitializeDelayedUnlock or
// KTMemoryPerformDelayedUnlock.
static int gQueuedUnlockCount = 0;
static void (*gLowMemoryHandler)(int) = nullptr;

static constexpr unsigned char kGuardByte = 0xFE;

// The block must have been allocated with gGuardSize bytes beyond size. For size 100 and a guard
// of 16, bytes 100 to 115 are filled.
static void fillGuard(void* block, int64_t size)
{
    if (gGuardSize > 0)
        std::memset((char*)block + size, kGuardByte, size_t(gGuardSize));
}

static bool guardIsIntact(const void* block, int64_t size)
{
    const unsigned char* guard = (const unsigned char*)block + size;
    for (int i = 0; i < gGuardSize; ++i)
        if (guard[i] != kGuardByte)
            return false;
    return true;
}

void* KTMalloc(int64_t size)
{
    KTRealTimeCheckPoint("KTMalloc");
    if (size < 0)
        KTExitOnError("KTMalloc(): negative size %lld.", (long long)size);
    // The extra byte for size 0 keeps the request above zero without a guard, since malloc(0) may
    // return null, which the next test would take for exhausted memory.
    void* block = std::malloc(size_t(size) + size_t(gGuardSize) + (size == 0 ? 1 : 0));
    if (!block)
        KTExitOnErrorCode(-ENOMEM, "Out of memory. Cannot allocate %lld bytes", (long long)size);
    KTMemoryDidAllocate(block, size);
    return block;
}

void* KTCalloc(int64_t size)
{
    KTRealTimeCheckPoint("KTCalloc");
    if (size < 0)
        KTExitOnError("KTCalloc(): negative size %lld.", (long long)size);
    void* block = std::calloc(1, size_t(size) + size_t(gGuardSize) + (size == 0 ? 1 : 0));
    if (!block)
        KTExitOnErrorCode(-ENOMEM, "Out of memory. Cannot allocate %lld bytes", (long long)size);
    KTMemoryDidAllocate(block, size);
    return block;
}

void KTFree(void* block)
{
    // A null block is logged and ignored, so callers that expect null test for it first to keep
    // the log quiet.
    if (!block) {
        KTLog("KTFree(0)");
        return;
    }
    KTMemoryWillDeallocate(block);
    std::free(block);
}

void* KTRealloc(void* block, int64_t size)
{
    void* result = std::realloc(block, size_t(size > 0 ? size : 1));
    if (!result)
        KTExitOnErrorCode(-ENOMEM, "Out of memory. Cannot allocate %lld bytes", (long long)size);
    return result;
}

// Handle functions call this first, before they touch a field of the handle.
static void checkHandle(KTMemory* memory)
{
    if (!memory)
        KTExitOnError("KTMemoryHandle is nil.");
}

KTMemory* KTAllocateMemoryWithSize(int64_t size)
{
    if (size <= 0)
        KTExitOnError("KTAllocateMemoryWithSize(): size needs to be greater than 0.");
    // The KTMemory record comes from KTMalloc and is tracked as a block, while its data comes from
    // malloc directly and is tracked through the handle list. KTMemoryDispose has to free each the
    // same way.
    KTMemory* memory = (KTMemory*)KTMalloc(int(sizeof(KTMemory)));
    memory->size = size;
    memory->lockCount = 0;
    memory->handle = std::malloc(size_t(size) + size_t(gGuardSize));
    if (!memory->handle)
        KTExitOnError("Out of memory. Cannot allocate %lld bytes.", (long long)size);
    KTMemoryHandleDidAllocate(memory);
    return memory;
}

void KTMemoryLockAddress(KTMemory* memory)
{
    checkHandle(memory);
    memory->lockCount++;
}

void KTMemoryUnlockAddress(KTMemory* memory)
{
    checkHandle(memory);
    if (memory->lockCount > 0)
        memory->lockCount--;
    // Queues the handle once, however often it is locked and unlocked before the queue is emptied.
    // Without a queue the count alone decides.
    if (memory->lockCount == 0 && gDelayedUnlocks) {
        for (KTMemory* queued : *gDelayedUnlocks)
            if (queued == memory)
                return;
        gDelayedUnlocks->push_back(memory);
        gQueuedUnlockCount++;
    }
}

bool KTMemoryAddressIsLocked(KTMemory* memory)
{
    checkHandle(memory);
    return memory->lockCount > 0;
}

// Stays true after the last unlock for as long as the handle waits in the queue, whereas
// KTMemoryAddressIsLocked turns false at once.
bool KTMemoryAddressIsPhysicallyLocked(KTMemory* memory)
{
    checkHandle(memory);
    if (memory->lockCount > 0)
        return true;
    if (gDelayedUnlocks)
        for (KTMemory* queued : *gDelayedUnlocks)
            if (queued == memory)
                return true;
    return false;
}

int64_t KTMemoryGetSize(KTMemory* memory)
{
    checkHandle(memory);
    return memory->size;
}

// Moves the data to a new block on each call, even when shrinking, so an address fetched earlier
// with KTMemoryGetAddress is stale afterwards and must be fetched again. Going from 100 to 40
// bytes keeps the first 40; going from 40 to 100 keeps 40 and leaves the other 60 uninitialized.
void KTMemorySetSize(KTMemory* memory, int64_t size)
{
    checkHandle(memory);
    // The added byte keeps the request above zero when both size and guard are 0.
    void* block = std::malloc(size_t(size > 0 ? size : 0) + size_t(gGuardSize) + 1);
    if (!block)
        KTExitOnError("Out of memory. Cannot modify size from %lld to %lld bytes.", (long long)memory->size, (long long)size);
    const int64_t keep = memory->size < size ? memory->size : size;
    if (keep > 0)
        std::memcpy(block, memory->handle, size_t(keep));
    std::free(memory->handle);
    memory->handle = block;
    memory->size = size;
    // The guard has to be written again, because it now belongs after the new size in the new
    // block.
    KTMemoryHandleDidChangeSize(memory);
}

void KTMemoryDispose(KTMemory* memory)
{
    checkHandle(memory);
    // Has to run before the block is freed, since it reads the guard bytes behind the data.
    KTMemoryHandleWillDeallocate(memory);
    // Takes the handle out of the queue, which would otherwise keep a pointer to freed memory.
    if (gDelayedUnlocks) {
        for (size_t i = 0; i < gDelayedUnlocks->size(); ++i)
            if ((*gDelayedUnlocks)[i] == memory) {
                gDelayedUnlocks->erase(gDelayedUnlocks->begin() + long(i));
                break;
            }
    }
    std::free(memory->handle);
    KTFree(memory);
}

void KTMemoryInitializeDelayedUnlock()
{
    if (!gDelayedUnlocks)
        gDelayedUnlocks = new std::vector<KTMemory*>();
    gDelayedUnlocks->clear();
    gQueuedUnlockCount = 0;
}

void KTMemoryPerformDelayedUnlock()
{
    if (!gDelayedUnlocks)
        return;
    // Unlocking is a bookkeeping step only: handles never move in this process.
    gDelayedUnlocks->clear();
    gQueuedUnlockCount = 0;
}

int KTMemoryGetQueuedUnlockCount() { return gQueuedUnlockCount; }

void KTMemoryRegisterLowMemoryHandler(void (*handler)(int)) { gLowMemoryHandler = handler; }
// Relaxed order suffices as neither flag publishes other data. A reader may see one new answer
// beside one old one.
static std::atomic<bool> gIsGettingLow{false};
static std::atomic<bool> gExpectedToGetLow{false};

bool KTMemoryIsGettingLow() { return gIsGettingLow.load(std::memory_order_relaxed); }
bool KTMemoryExpectedToGetLow() { return gExpectedToGetLow.load(std::memory_order_relaxed); }

void _KTMemorySetLowMemoryAnswers(bool isGettingLow, bool expectedToGetLow)
{
    gIsGettingLow.store(isGettingLow, std::memory_order_relaxed);
    gExpectedToGetLow.store(expectedToGetLow, std::memory_order_relaxed);
}

int KTMemoryLargestAvailableBlock()
{
    FILE* file = std::fopen("/proc/meminfo", "r");
    if (!file)
        return INT_MAX;
    // Stays -1 if the MemAvailable line is never found; like a file that cannot be opened, that
    // yields INT_MAX, meaning no known limit.
    char line[256];
    long long kilobytes = -1;
    while (std::fgets(line, sizeof(line), file))
        if (std::sscanf(line, "MemAvailable: %lld kB", &kilobytes) == 1)
            break;
    std::fclose(file);
    if (kilobytes < 0)
        return INT_MAX;
    // Computed in 64 bits and then capped: 1000000 kB gives 1024000000 bytes, while 4000000 kB
    // exceeds the int range and gives INT_MAX.
    long long bytes = kilobytes * 1024;
    return bytes > INT_MAX ? INT_MAX : int(bytes);
}

void KTMemoryWillAllocate(int) {}
void KTMemoryLogStatistics() {}
void KTEnableMemoryAccessFailureTracking() {}

//==============================================================================

void KTSetMemoryLeakSize(int guardSize) { gGuardSize = guardSize > 0 ? guardSize : 0; }
int KTGetMemoryLeakSize() { return gGuardSize; }

void _KTCreateMemoryTrackingLists()
{
    if (!gTrackedBlocks)
        gTrackedBlocks = new std::vector<void*>();
    if (!gTrackedHandles)
        gTrackedHandles = new std::vector<KTMemory*>();
}

namespace {
// Keeps a tracking step from recursing when it allocates or frees itself.
struct TrackingGuard {
    bool entered;
    // A nested instance finds the flag set, records that it did not enter, and leaves the flag for
    // the outer instance to clear.
    TrackingGuard() : entered(!gTrackingBusy) { if (entered) gTrackingBusy = true; }
    ~TrackingGuard() { if (entered) gTrackingBusy = false; }
};
} // namespace

void KTMemoryDidAllocate(void* block, int64_t size)
{
    if (!gTrackedBlocks)
        return;
    TrackingGuard guard;
    if (!guard.entered)
        return;
    gTrackedBlocks->push_back(block);
    fillGuard(block, size);
    gTrackedBlockCount++;
}

void KTMemoryWillDeallocate(void* block)
{
    if (!gTrackedBlocks)
        return;
    TrackingGuard guard;
    if (!guard.entered)
        return;
    // Searches from the newest entry, so short-lived blocks are found quickly. The test i-- > 0
    // lets the unsigned index stop after entry 0 without wrapping into the loop body.
    for (size_t i = gTrackedBlocks->size(); i-- > 0;)
        if ((*gTrackedBlocks)[i] == block) {
            gTrackedBlocks->erase(gTrackedBlocks->begin() + long(i));
            break;
        }
}

void KTMemoryHandleDidAllocate(KTMemory* memory)
{
    if (!gTrackedHandles)
        return;
    TrackingGuard guard;
    if (!guard.entered)
        return;
    gTrackedHandles->push_back(memory);
    fillGuard(memory->handle, memory->size);
    gTrackedHandleCount++;
}

void KTMemoryHandleDidChangeSize(KTMemory* memory)
{
    // The list needs no change, because it holds the KTMemory pointer, which stays the same when
    // the data moves.
    if (gTrackedHandles)
        fillGuard(memory->handle, memory->size);
}

void KTMemoryHandleWillDeallocate(KTMemory* memory)
{
    if (!gTrackedHandles)
        return;
    TrackingGuard guard;
    if (!guard.entered)
        return;
    // Despite the wording of the log line, a broken guard means that something wrote past the end
    // of the data, not that a free was missed.
    if (!guardIsIntact(memory->handle, memory->size))
        KTLog("On dealloc: Memory leak at handle %lx detected.", (unsigned long)(uintptr_t)memory);
    for (size_t i = 0; i < gTrackedHandles->size(); ++i)
        if ((*gTrackedHandles)[i] == memory) {
            gTrackedHandles->erase(gTrackedHandles->begin() + long(i));
            break;
        }
}

// The answer means something only for a block whose guard was filled, that is, one recorded while
// the lists existed, and size must be the size it was allocated with.
bool KTCheckAllocatedBlockForAccessFailure(void* block, int64_t size)
{
    return gGuardSize == 0 || guardIsIntact(block, size);
}

bool KTCheckMemoryHandleForAccessFailure(KTMemory* memory)
{
    checkHandle(memory);
    return gGuardSize == 0 || guardIsIntact(memory->handle, memory->size);
}

void KTFindMemoryAccessFailures()
{
    if (!gTrackedBlocks || !gTrackedHandles)
        return;
    for (KTMemory* memory : *gTrackedHandles)
        if (!KTCheckMemoryHandleForAccessFailure(memory))
            KTLog("Memory leak at handle %lx detected.", (unsigned long)(uintptr_t)memory);
    // The first figure is what is alive now, the total is everything recorded since the lists were
    // made.
    KTLog("%i handles checked. (%i total)", int(gTrackedHandles->size()), gTrackedHandleCount);
    KTLog("%i memory blocks checked. (%i total)", int(gTrackedBlocks->size()), gTrackedBlockCount);
}
