#include "KTFoundation/Threads/KTRealTimeMailbox.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTMainLoop.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"

#include <mutex>

// The mailboxes the main loop drains. The lock guards the list alone and is
// never held while a drain posts: posting takes the thread map's lock, which
// a thread may hold while it frees a mailbox, so holding both in turn would
// take them in both orders.
static std::mutex gMailboxesMutex;
static KTRealTimeMailbox* gFirstMailbox = nullptr;
// While drainAll posts a mailbox's notifications: that mailbox, the one it
// goes on with, and whether the drained one was freed meanwhile (by whatever
// the posts released), in which case its drain stops at once.
static std::atomic<KTRealTimeMailbox*> gDrainedMailbox{nullptr};
static KTRealTimeMailbox* gNextToDrain = nullptr;
static std::atomic<bool> gDrainedMailboxWasFreed{false};

KTRealTimeMailbox::KTRealTimeMailbox(int capacity)
{
    uint32_t size = 2;
    while (size < uint32_t(capacity > 0 ? capacity : 1) && size < (1u << 30))
        size <<= 1;
    _entries = std::make_unique<Entry[]>(size);
    _mask = size - 1;
    std::lock_guard<std::mutex> guard(gMailboxesMutex);
    _next = gFirstMailbox;
    if (_next)
        _next->_previous = this;
    gFirstMailbox = this;
}

KTRealTimeMailbox::~KTRealTimeMailbox()
{
    for (uint32_t tail = _tail.load(std::memory_order_relaxed); tail != _head.load(std::memory_order_acquire); ++tail)
        if (KTObject* object = _entries[tail & _mask].object)
            object->release();
    std::lock_guard<std::mutex> guard(gMailboxesMutex);
    if (gNextToDrain == this)
        gNextToDrain = _next;
    if (gDrainedMailbox.load(std::memory_order_relaxed) == this) {
        gDrainedMailbox.store(nullptr, std::memory_order_relaxed);
        gDrainedMailboxWasFreed.store(true, std::memory_order_relaxed);
    }
    if (_previous)
        _previous->_next = _next;
    else
        gFirstMailbox = _next;
    if (_next)
        _next->_previous = _previous;
}

bool KTRealTimeMailbox::post(KTString* name, KTObject* sender) noexcept
{
    return append(Entry{name, sender, nullptr, nullptr});
}

bool KTRealTimeMailbox::postWithUserInfoObject(KTString* name, KTObject* sender, KTString* key, KTObject* object) noexcept
{
    return append(Entry{name, sender, key, object});
}

bool KTRealTimeMailbox::append(const Entry& entry) noexcept
{
    const uint32_t head = _head.load(std::memory_order_relaxed);
    const uint32_t tail = _tail.load(std::memory_order_acquire);
    const bool hasRoom = head - tail <= _mask;
    if (hasRoom) {
        if (entry.object)
            entry.object->retain();
        _entries[head & _mask] = entry;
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
        // Only drainAll's drains can lose their mailbox here, and they learn
        // it without touching the mailbox.
        const bool isDrainedByAll = gDrainedMailbox.load(std::memory_order_relaxed) == this;
        if (entry.key) {
            KTDictionary* userInfo = KTDictionary::create();
            if (entry.object) {
                userInfo->setObjectForKey(entry.object, entry.key);
                entry.object->release();
            }
            center->postNotification(entry.name, entry.sender, userInfo);
        } else {
            center->postNotification(entry.name, entry.sender);
        }
        ++posted;
        if (isDrainedByAll && gDrainedMailboxWasFreed.load(std::memory_order_relaxed))
            break;
    }
    return posted;
}

int KTRealTimeMailbox::drainAll()
{
    int posted = 0;
    std::unique_lock<std::mutex> guard(gMailboxesMutex);
    for (KTRealTimeMailbox* mailbox = gFirstMailbox; mailbox; mailbox = gNextToDrain) {
        gDrainedMailbox.store(mailbox, std::memory_order_relaxed);
        gNextToDrain = mailbox->_next;
        gDrainedMailboxWasFreed.store(false, std::memory_order_relaxed);
        guard.unlock();
        posted += mailbox->drain();
        guard.lock();
    }
    gDrainedMailbox.store(nullptr, std::memory_order_relaxed);
    gNextToDrain = nullptr;
    return posted;
}
