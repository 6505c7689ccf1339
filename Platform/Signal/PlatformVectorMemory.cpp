#include "Platform/Signal/PlatformVectorMemory.h"

#include <sys/mman.h>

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
