// KTRealTimeMailbox: how a real-time thread (the audio thread, a MIDI callback)
// hands notifications to the main thread. A post writes into a ring
// preallocated at construction, takes no lock and allocates nothing; the post
// that turns the mailbox's pending flag on also wakes the main loop, and later
// posts before the next drain do not touch the loop's descriptor again. The
// main loop drains every mailbox after each dispatched event and posts each
// notification through the distributed center, on the main thread. A post
// may carry one object, which the drain hands on as the user info {key: object}.
//
//     KTRealTimeMailbox mailbox(32);                                  // main thread
//     mailbox.post(gOverloadName, engine);                            // audio thread
//     // ... next main-loop event: observers of the name hear from engine
//
// Threads: one producer thread posts; the main thread creates, drains and destroys.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

class KTObject;
class KTString;

class KTRealTimeMailbox {
public:
    // capacity is rounded up to a power of two.
    explicit KTRealTimeMailbox(int capacity = 64);
    ~KTRealTimeMailbox();
    KTRealTimeMailbox(const KTRealTimeMailbox&) = delete;
    KTRealTimeMailbox& operator=(const KTRealTimeMailbox&) = delete;

    // Producer thread: queues the notification name from sender. Neither is
    // retained: name must be interned before real-time work starts (KTSTR at
    // start-up) and sender must outlive the mailbox. False when the ring is
    // full; the post is then dropped and counted.
    bool post(KTString* name, KTObject* sender) noexcept;
    // As post, with the user info {key: object} that the drain builds on the
    // main thread (an empty one for a nil object). key must be interned like
    // name; object is retained (which allocates nothing) and let go by the
    // drain, or by the mailbox's end when it was never drained.
    bool postWithUserInfoObject(KTString* name, KTObject* sender, KTString* key, KTObject* object) noexcept;

    // Main thread: posts every queued notification through the distributed
    // center (idle queue, coalescing on name and sender) and answers how many.
    int drain();
    // Main thread: drains every mailbox; the main loop calls it after each event.
    static int drainAll();

    bool isPending() const noexcept { return _isPending.load(std::memory_order_acquire); }
    int getCapacity() const noexcept { return int(_mask + 1); }
    uint64_t getDroppedCount() const noexcept { return _droppedCount.load(std::memory_order_relaxed); }
    // Posts that woke the main loop so far.
    uint64_t getWakeUpCount() const noexcept { return _wakeUpCount.load(std::memory_order_relaxed); }

private:
    struct Entry {
        KTString* name;
        KTObject* sender;
        // Nil for a post without user info.
        KTString* key;
        // Retained; may be nil with a key.
        KTObject* object;
    };
    bool append(const Entry& entry) noexcept;

    std::unique_ptr<Entry[]> _entries;
    uint32_t _mask = 0;
    // Written by the producer only.
    alignas(64) std::atomic<uint32_t> _head{0};
    // Written by the main thread only.
    alignas(64) std::atomic<uint32_t> _tail{0};
    alignas(64) std::atomic<bool> _isPending{false};
    std::atomic<uint64_t> _droppedCount{0};
    std::atomic<uint64_t> _wakeUpCount{0};
    KTRealTimeMailbox* _next = nullptr;
    KTRealTimeMailbox* _previous = nullptr;
};
