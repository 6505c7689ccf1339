/*
 * Passes failures from a callback thread to the main thread through one fixed slot per barrier.
 * The callback's side takes the slot from empty through writing to full, and reportFailure empties
 * it after copying the text, so the atomic state decides who may touch the buffers. Barriers link
 * themselves into a global list under a mutex, and reportAll walks that list.
 */
#include "KTFoundation/Runtime/KTCallbackBarrier.h"

#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTMainLoop.h"

#include <cstring>
#include <mutex>

// The barriers the main loop reports on; callbacks never touch the list.
static std::recursive_mutex gBarriersMutex;
static KTCallbackBarrier* gFirstBarrier = nullptr;

KTCallbackBarrier::KTCallbackBarrier(const char* callbackName) : _callbackName(callbackName ? callbackName : "")
{
    std::lock_guard<std::recursive_mutex> guard(gBarriersMutex);
    _next = gFirstBarrier;
    if (_next)
        _next->_previous = this;
    gFirstBarrier = this;
}

KTCallbackBarrier::~KTCallbackBarrier()
{
    std::lock_guard<std::recursive_mutex> guard(gBarriersMutex);
    if (_previous)
        _previous->_next = _next;
    else
        gFirstBarrier = _next;
    if (_next)
        _next->_previous = _previous;
}

void _KTDescribeException(KTException* exception, const char** name, const char** reason) noexcept
{
    *name = "";
    *reason = "";
    if (!exception)
        return;
    if (KTString* text = exception->getName())
        *name = text->getCString();
    if (KTString* text = exception->getReason())
        *reason = text->getCString();
}

// Cuts text that does not fit: a 64-byte buffer takes at most 63 bytes and the terminator. size
// must be at least 1; a null source gives an empty string.
static void copyText(char* destination, size_t size, const char* source) noexcept
{
    size_t length = source ? std::strlen(source) : 0;
    if (length >= size)
        length = size - 1;
    if (length)
        std::memcpy(destination, source, length);
    destination[length] = '\0';
}

void KTCallbackBarrier::_recordFailure(const char* name, const char* reason) noexcept
{
    _failureCount.fetch_add(1, std::memory_order_acq_rel);
    // The first failure since the last report keeps the slot; later ones are
    // only counted until the main thread has read it.
    int expected = kSlotEmpty;
    if (_slotState.compare_exchange_strong(expected, kSlotWriting, std::memory_order_acq_rel)) {
        copyText(_name, sizeof(_name), name);
        copyText(_reason, sizeof(_reason), reason);
        _slotState.store(kSlotFull, std::memory_order_release);
    }
    // The wake-up follows the store of the full state, so the loop it wakes can find the text.
    // Without a main loop the failure stays in its slot until a later report.
    if (KTMainLoop* loop = KTMainLoop::getMainLoop())
        loop->wakeUp();
}

bool KTCallbackBarrier::reportFailure()
{
    if (_slotState.load(std::memory_order_acquire) != kSlotFull)
        return false;
    // The text is copied out before the slot is marked empty, because from then on a callback may
    // overwrite it.
    char name[sizeof(_name)];
    char reason[sizeof(_reason)];
    std::memcpy(name, _name, sizeof(name));
    std::memcpy(reason, _reason, sizeof(reason));
    const int count = _failureCount.load(std::memory_order_acquire);
    // Three failures since the last report give 3, logged as the first one and 2 more. The result
    // can also be 0, when the previous report already counted a failure that filled the slot only
    // after that report had emptied it.
    const int unreported = count - _reportedCount.exchange(count, std::memory_order_acq_rel);
    _slotState.store(kSlotEmpty, std::memory_order_release);
    const char* separator = reason[0] ? " " : "";
    if (unreported > 1)
        KTLog("Exception in callback %s: %s%s%s (and %i more)", _callbackName, name, separator, reason, unreported - 1);
    else
        KTLog("Exception in callback %s: %s%s%s", _callbackName, name, separator, reason);
    return true;
}

// Answers how many barriers logged something, not how many failures there were.
int KTCallbackBarrier::reportAll()
{
    std::lock_guard<std::recursive_mutex> guard(gBarriersMutex);
    int reported = 0;
    for (KTCallbackBarrier* barrier = gFirstBarrier; barrier; barrier = barrier->_next)
        reported += barrier->reportFailure() ? 1 : 0;
    return reported;
}
