// KTNotificationCenter: one per thread; delivers notifications to the observers
// registered for their name (and optionally their sender), either at once or
// when the thread drains its idle queue. KTDistributedNotificationCenter is how
// other threads reach the main thread: it queues into every thread's center and
// wakes the main loop.
//
//     center->registerObserver(panel, KTSTR("KTMidiSetupChangedNotification"), nil);
//     KTNotificationCenter::getDistributedCenter()->postNotification(
//         KTSTR("KTMidiSetupChangedNotification"), client);   // from the MIDI thread
//
//
// Threads: a center's observers belong to its own thread; any thread posts
// through the distributed center (never the audio thread: it uses
// KTRealTimeMailbox).
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

#include <atomic>
#include <cstdint>

class KTData;
class KTDistributedNotificationCenter;
class KTLock;
class KTNotification;

enum KTPostingStyle : int32_t {
    KTPostWhenIdle = 1,
    // Obsolete: refused with a log line.
    KTPostASAP = 2,
    KTPostNow = 3,
};

// Coalescing mask: 1 drops queued notifications of the same name; 2 together
// with 1 only those of the same name and sender.
enum : int32_t {
    KTNotificationCoalescingOnName = 1,
    KTNotificationCoalescingOnSender = 2,
};

// One row of the observer table; the center retains only the name.
// nameHash is the name's hash when the name is immutable, else -1.
struct KTNotificationObserverEntry {
    KTObject* observer;
    KTString* notificationName;
    KTObject* sender;
    int64_t nameHash;
};

class KTNotificationCenter : public KTObject {
    KT_DECLARE_CLASS(KTNotificationCenter)
public:
    KTString* getObjectDescription() override;
    void initObject() override;
    void releaseObjects() override;

    // The calling thread's center, created on first use.
    static KTNotificationCenter* getDefaultCenter();
    static KTDistributedNotificationCenter* getDistributedCenter();

    // The short forms post when idle with coalescing 3. A sender is mandatory.
    virtual void postNotification(KTString* name, KTObject* sender);
    virtual void postNotification(KTString* name, KTObject* sender, KTDictionary* userInfo);
    virtual void postNotification(KTString* name, KTObject* sender, KTDictionary* userInfo, int style);
    virtual void postNotification(KTString* name, KTObject* sender, KTDictionary* userInfo, int style, int coalescing);
    // The observer is not retained and must unregister before it is released.
    // A nil sender observes every sender.
    virtual void registerObserver(KTObject* observer, KTString* name, KTObject* sender);
    // A nil name removes every entry of the observer.
    virtual void unregisterObserver(KTObject* observer, KTString* name, KTObject* sender);
    virtual void applicationDidBecomeIdle();
    // Delivers the idle queue, oldest first, including what observers queue
    // while it runs.
    virtual void fireQueuedNotifications();
    virtual bool hasQueuedNotifications();

    // Last registered first.
    KTList* getObserversForNotificationNamed(KTString* name);
    void _postNotificationWithData(KTData* data);
    // Calls the observers of the notification's name and sender, last
    // registered first; an observer of that name found released on the way
    // is unregistered, and a released sender ends the delivery with a log line.
    void _fireNotification(KTNotification* notification);

protected:
    KTList* _idleQueue = nullptr;
    KTLock* _queueLock = nullptr;
    KTStorage* _observers = nullptr;
    KTLock* _observersLock = nullptr;
    // The table's size for posters on other threads, which must not read the
    // table itself while its own thread changes it.
    std::atomic<int32_t> _observerCount{0};
};

class KTDistributedNotificationCenter : public KTNotificationCenter {
    KT_DECLARE_CLASS(KTDistributedNotificationCenter)
public:
    // The single instance.
    static KTDistributedNotificationCenter* getDefaultCenter();

    using KTNotificationCenter::postNotification;
    // Queues into every thread's existing center (posting now is refused) and,
    // off the main thread, wakes the main loop once.
    void postNotification(KTString* name, KTObject* sender, KTDictionary* userInfo, int style, int coalescing) override;
    // Forwarded to the calling thread's own center.
    void registerObserver(KTObject* observer, KTString* name, KTObject* sender) override;
    void unregisterObserver(KTObject* observer, KTString* name, KTObject* sender) override;
};

KTObject* _KTNew_KTNotificationCenter();
KTObject* _KTNew_KTDistributedNotificationCenter();
