/*
 * Keeps a per-thread count of open real-time scopes and turns a forbidden operation inside one
 * into a call to the installed handler. A check point runs on only when the thread is armed and
 * has not yet reported in this outermost scope; it then captures the stack and calls the handler
 * synchronously. Scope state is thread-local, while the switch and handler are process-wide
 * atomics.
 */
#include "KTFoundation/Runtime/KTRealTimeCheck.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <unistd.h>

// Plain thread-local integers: reading them allocates nothing, which matters
// because the allocation hooks read them from inside malloc.
static thread_local int tScopeDepth = 0;
static thread_local bool tIsReporting = false;
static thread_local bool tHasReportedInScope = false;

static std::atomic<bool> gIsEnabled{false};
static std::atomic<KTRealTimeViolationHandler> gHandler{nullptr};
static std::atomic<void*> gHandlerContext{nullptr};

KTRealTimeScope::KTRealTimeScope() noexcept
{
    // Only the step from 0 to 1 allows a new report; a nested scope, say 1 to 2, keeps the flag.
    if (tScopeDepth++ == 0)
        tHasReportedInScope = false;
}

KTRealTimeScope::~KTRealTimeScope() { --tScopeDepth; }

bool KTIsInRealTimeScope() noexcept { return tScopeDepth > 0; }

// Zeroing lifts the check at whatever depth, and the destructor restores that depth, so
// suspensions must end in reverse order.
KTRealTimeCheckSuspension::KTRealTimeCheckSuspension() noexcept : _savedDepth(tScopeDepth) { tScopeDepth = 0; }

KTRealTimeCheckSuspension::~KTRealTimeCheckSuspension() { tScopeDepth = _savedDepth; }

void KTSetRealTimeCheckEnabled(bool enabled) noexcept { gIsEnabled.store(enabled, std::memory_order_release); }

bool KTIsRealTimeCheckEnabled() noexcept { return gIsEnabled.load(std::memory_order_acquire); }

void KTSetRealTimeViolationHandler(KTRealTimeViolationHandler handler, void* context,
    KTRealTimeViolationHandler* previousHandler, void** previousContext) noexcept
{
    if (previousHandler)
        *previousHandler = gHandler.load(std::memory_order_acquire);
    if (previousContext)
        *previousContext = gHandlerContext.load(std::memory_order_acquire);
    gHandlerContext.store(context, std::memory_order_release);
    gHandler.store(handler, std::memory_order_release);
}

bool _KTRealTimeCheckIsArmed() noexcept
{
    // The thread-local depth comes first, so threads outside a scope never load the shared atomic.
    return tScopeDepth > 0 && !tIsReporting && gIsEnabled.load(std::memory_order_relaxed);
}

static void defaultHandler(const char* what, const char* stack, void*)
{
    std::fprintf(stderr, "Real-time violation: %s\n%s\n", what, stack);
    std::abort();
}

void KTRealTimeCheckPoint(const char* what) noexcept
{
    if (!_KTRealTimeCheckIsArmed() || tHasReportedInScope)
        return;
    tHasReportedInScope = true;
    // Reporting allocates (symbol names, the handler's own text): the thread
    // leaves the check until the report is made.
    tIsReporting = true;
    void* frames[64];
    int count = backtrace(frames, 64);
    char** symbols = backtrace_symbols(frames, count);
    // Starts at 1 for the terminator; symbols of 5 and 7 characters give 1 + 6 + 8 = 15. Frame 0,
    // this function itself, is skipped.
    size_t length = 1;
    for (int i = 1; symbols && i < count; ++i)
        length += std::strlen(symbols[i]) + 1;
    char* stack = static_cast<char*>(std::malloc(length));
    if (stack) {
        stack[0] = '\0';
        for (int i = 1; symbols && i < count; ++i) {
            std::strcat(stack, symbols[i]);
            std::strcat(stack, "\n");
        }
    }
    KTRealTimeViolationHandler handler = gHandler.load(std::memory_order_acquire);
    void* context = gHandlerContext.load(std::memory_order_acquire);
    if (!handler)
        handler = defaultHandler;
    handler(what, stack ? stack : "", context);
    std::free(stack);
    // backtrace_symbols returns one block holding the strings too, so one free suffices.
    std::free(symbols);
    tIsReporting = false;
}
