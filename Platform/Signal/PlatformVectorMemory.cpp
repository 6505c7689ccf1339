#include "Platform/Signal/PlatformVectorMemory.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>

// Anonymous mappings are page-aligned and zero-filled by the kernel, which is
// exactly the contract of the vector allocation.
void* PlatformAllocateVectorMemory(size_t byteCount) noexcept
{
    if (byteCount == 0)
        return nullptr;
    void* block = mmap(nullptr, byteCount, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
}

void PlatformFreeVectorMemory(void* block, size_t byteCount) noexcept
{
    if (block && byteCount)
        munmap(block, byteCount);
}

namespace {
std::atomic<bool> gResidencyUnavailable{false};
}

bool PlatformMakeMemoryResident(void* block, size_t byteCount) noexcept
{
    if (gResidencyUnavailable.load(std::memory_order_relaxed))
        return false;
#ifdef MADV_POPULATE_WRITE
    constexpr uintptr_t kPageBytes = 4096;
    const uintptr_t first = (reinterpret_cast<uintptr_t>(block) + kPageBytes - 1) / kPageBytes * kPageBytes;
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + byteCount) / kPageBytes * kPageBytes;
    if (!block || end <= first)
        return true;
    return madvise(reinterpret_cast<void*>(first), size_t(end - first), MADV_POPULATE_WRITE) == 0;
#else
    (void)block;
    (void)byteCount;
    return false;
#endif
}

bool PlatformCanMakeMemoryResident() noexcept
{
    if (gResidencyUnavailable.load(std::memory_order_relaxed))
        return false;
#ifdef MADV_POPULATE_WRITE
    // The system checks the request before it looks at the range: an empty
    // range answers whether the request exists, and touches nothing.
    static const bool available = madvise(nullptr, 0, MADV_POPULATE_WRITE) == 0;
    return available;
#else
    return false;
#endif
}

void PlatformSetMemoryResidencyUnavailableForTesting(bool unavailable) noexcept
{
    gResidencyUnavailable.store(unavailable, std::memory_order_relaxed);
}
