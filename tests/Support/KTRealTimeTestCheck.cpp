// Turns the real-time check on for a test executable: a violation inside a
// KTRealTimeScope fails the running test with the violating stack. So that an
// allocation anywhere under a scope is caught, not only KTMalloc's, linking
// this file also replaces operator new and, in builds without a sanitizer,
// malloc, calloc and realloc. ThreadSanitizer's runtime defines operator new
// itself and owns malloc: there the check hears of every allocation, by
// operator new or by malloc, through the runtime's allocation hook instead.
#include "KTFoundation/Runtime/KTRealTimeCheck.h"
#include "KTSanitizers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace {

void failRunningTest(const char* what, const char* stack, void*)
{
    ADD_FAILURE() << "Real-time work did what it must not: " << what << "\n" << stack;
}

struct EnableCheck {
    EnableCheck()
    {
        KTSetRealTimeViolationHandler(failRunningTest, nullptr);
        KTSetRealTimeCheckEnabled(true);
    }
} gEnableCheck;

#if !defined(KT_TEST_THREAD_SANITIZER)
void* allocateOrThrow(std::size_t size)
{
    if (_KTRealTimeCheckIsArmed())
        KTRealTimeCheckPoint("operator new");
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    if (_KTRealTimeCheckIsArmed())
        KTRealTimeCheckPoint("operator new");
    std::size_t align = std::size_t(alignment) < sizeof(void*) ? sizeof(void*) : std::size_t(alignment);
    void* block = nullptr;
    if (posix_memalign(&block, align, size ? size : 1) != 0)
        throw std::bad_alloc();
    return block;
}

#endif

} // namespace

#if !defined(KT_TEST_THREAD_SANITIZER)
void* operator new(std::size_t size) { return allocateOrThrow(size); }
void* operator new[](std::size_t size) { return allocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocateOrThrow(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void* operator new(std::size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try {
        return allocateAligned(size, alignment);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t& tag) noexcept
{
    return operator new(size, alignment, tag);
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }
#endif

#if defined(KT_TEST_THREAD_SANITIZER)
// Called by the runtime after every allocation it makes for the program.
extern "C" void __sanitizer_malloc_hook(const volatile void*, std::size_t)
{
    if (_KTRealTimeCheckIsArmed())
        KTRealTimeCheckPoint(KT_TEST_OPERATOR_NEW_REPORT);
}
#endif

#if !defined(KT_SANITIZER_OWNS_MALLOC) && defined(__GLIBC__)
// glibc's own entry points; the replacements below only add the check.
extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);
extern "C" void* __libc_realloc(void* block, std::size_t size);

extern "C" void* malloc(std::size_t size)
{
    if (_KTRealTimeCheckIsArmed())
        KTRealTimeCheckPoint("malloc");
    return __libc_malloc(size);
}

extern "C" void* calloc(std::size_t count, std::size_t size)
{
    if (_KTRealTimeCheckIsArmed())
        KTRealTimeCheckPoint("calloc");
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* block, std::size_t size)
{
    if (_KTRealTimeCheckIsArmed())
        KTRealTimeCheckPoint("realloc");
    return __libc_realloc(block, size);
}
#endif
