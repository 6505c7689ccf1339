#include "KTFoundation/Threads/KTRealTimeMailbox.h"

#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTMainLoop.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"

#include <mutex>

// The mailboxes the main loop drains. Only the main thread and constructors
// touch the list, never a producer; the lock is recursive because an observer
// reached by a drain may create or destroy a mailbox.
static std::recursive_mutex gMailboxesMutex;
static KTRealTimeMailbox* gFirstMailbox = nullptr;

KTRealTimeMailbox::KTRealTimeMailbox(int capacity)
{
    uint32_t size = 2;
    while (size < uint32_t(capacity > 0 ? capacity : 1) && size < (1u << 30))
        size <<= 1;
    _entries = std::make_unique<Entry[]>(size);
    _mask = size - 1;
    std::lock_guard<std::recursive_mutex> guard(gMailboxesMutex);
    _next = gFirstMailbox;
    if (_next)
        _next->_previous = this;
    gFirstMailbox = this;
}

KTRealTimeMailbox::~KTRealTimeMailbox()
{
    std::lock_guard<std::recursive_mutex> guard(gMailboxesMutex);
    if (_previous)
        _previous->_next = _next;
    else
        gFirstMailbox = _next;
    if (_next)
        _next->_previous = _previous;
}

bool KTRealTimeMailbox::post(KTString* name, KTObject* sender) noexcept
{
    const uint32_t head = _head.load(std::memory_order_relaxed);
    const uint32_t tail = _tail.load(std::memory_order_acquire);
    const bool hasRoom = head - tail <= _mask;
    if (hasRoom) {
        _entries[head & _mask] = Entry{name, sender};
        _head.store(head + 1, std::memory_order_release);
    } else {
        _droppedCount.fetch_add(1, std::memory_order_relaxed);
    }
    // Only the post that turns the flag on wakes the loop; the drain turns it
    // off before it reads the ring, so no post is left behind unseen.
    if (!_isPending.exchange(true, std::memory_order_acq_rel)) {
        _wakeUpCount.fetch_add(1, std::memory_order_relaxed);
        if (KTMainLoop* loop = KTMainLoop::getMainLoop())
            loop->wakeUp();
    }
    return hasRoom;
}

int KTRealTimeMailbox::drain()
{
    if (!_isPending.exchange(false, std::memory_order_acq_rel))
        return 0;
    int posted = 0;
    KTDistributedNotificationCenter* center = KTNotificationCenter::getDistributedCenter();
    for (;;) {
        const uint32_t tail = _tail.load(std::memory_order_relaxed);
        if (tail == _head.load(std::memory_order_acquire))
            break;
        Entry entry = _entries[tail & _mask];
        _tail.store(tail + 1, std::memory_order_release);
        center->postNotification(entry.name, entry.sender);
        ++posted;
    }
    return posted;
}

int KTRealTimeMailbox::drainAll()
{
    std::lock_guard<std::recursive_mutex> guard(gMailboxesMutex);
    int posted = 0;
    for (KTRealTimeMailbox* mailbox = gFirstMailbox; mailbox; mailbox = mailbox->_next)
        posted += mailbox->drain();
    return posted;
}
