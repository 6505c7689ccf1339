// Per-thread notification centers and the distributed center that carries
// notifications from any thread to the main thread.
//
// Only a center's idle queue is shared between threads (under the queue lock);
// its observer table belongs to its own thread. Lock order: the thread map's
// lock before any queue lock.
#include "KTFoundation/Threads/KTNotificationCenter.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTLock.h"
#include "KTFoundation/Threads/KTMainLoop.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTThread.h"

KT_IMPLEMENT_CLASS(KTNotificationCenter, KTObject)
KT_IMPLEMENT_CLASS(KTDistributedNotificationCenter, KTNotificationCenter)

namespace {
KTNotificationObserverEntry* entryAt(KTStorage* table, int index)
{
    return static_cast<KTNotificationObserverEntry*>(table->getElementAtIndex(index));
}

// A name's hash that cannot change while it is registered, else -1.
int64_t fixedHashOfName(KTString* name) { return name && !name->isMutable() ? int64_t(name->getHash()) : -1; }
} // namespace

void KTNotificationCenter::initObject()
{
    KTObject::initObject();
    _idleQueue = KTNewObject<KTList>();
    _queueLock = KTNewObject<KTLock>();
    _observers = KTNewObject<KTStorage>();
    _observers->setStoresElementsByReference(false);
    _observers->setElementSize(int(sizeof(KTNotificationObserverEntry)));
    _observersLock = KTNewObject<KTLock>();
}

void KTNotificationCenter::releaseObjects()
{
    if (_observers)
        for (int i = 0; i < _observers->getCount(); ++i)
            if (KTString* name = entryAt(_observers, i)->notificationName)
                name->release();
    KTReleaseAndClear(_observers);
    _observerCount.store(0, std::memory_order_release);
    KTReleaseAndClear(_idleQueue);
    KTReleaseAndClear(_observersLock);
    KTReleaseAndClear(_queueLock);
    KTObject::releaseObjects();
}

KTString* KTNotificationCenter::getObjectDescription()
{
    int count = 0;
    if (_idleQueue) {
        KTLockGuard guard(_queueLock);
        count = _idleQueue->getCount();
    }
    return KTString::createWithFormat("NotificationCenter (%i notifications left)", count);
}

KTNotificationCenter* KTNotificationCenter::getDefaultCenter()
{
    return KTThread::getCurrentThread()->getNotificationCenter();
}

KTDistributedNotificationCenter* KTNotificationCenter::getDistributedCenter()
{
    return KTDistributedNotificationCenter::getDefaultCenter();
}

//==============================================================================
// Posting

void KTNotificationCenter::postNotification(KTString* name, KTObject* sender)
{
    postNotification(name, sender, nullptr, KTPostWhenIdle, 3);
}

void KTNotificationCenter::postNotification(KTString* name, KTObject* sender, KTDictionary* userInfo)
{
    postNotification(name, sender, userInfo, KTPostWhenIdle, 3);
}

void KTNotificationCenter::postNotification(KTString* name, KTObject* sender, KTDictionary* userInfo, int style)
{
    postNotification(name, sender, userInfo, style, 3);
}

void KTNotificationCenter::postNotification(KTString* name, KTObject* sender, KTDictionary* userInfo, int style, int coalescing)
{
    KTAssert(_idleQueue);
    if (!name) {
        KTLog("KTNotificationCenter: Cannot post notification with notificationName == 0");
        return;
    }
    if (!sender) {
        KTLog("KTNotificationCenter: Cannot post notification with sender == 0");
        return;
    }
    if (_observerCount.load(std::memory_order_acquire) == 0)
        return;
    KTObjectCheck(sender);

    // Held so that an observer's exception, which passes through an
    // immediate post, does not keep the notification and its sender alive.
    KTRef<KTNotification> held = KTRef<KTNotification>::adopt(KTNewObject<KTNotification>());
    KTNotification* notification = held.get();
    notification->setName(name);
    notification->setSender(sender);
    notification->setUserInfo(userInfo);
    switch (style) {
    case KTPostASAP:
        KTLog("postNotification(..., KTPostASAP) is obsolete. Use KTNotificationCenter::getDistributedCenter()");
        break;
    case KTPostNow:
        _fireNotification(notification);
        break;
    case KTPostWhenIdle: {
        KTLockGuard guard(_queueLock);
        if (coalescing & KTNotificationCoalescingOnName) {
            const bool sameSenderOnly = (coalescing & KTNotificationCoalescingOnSender) != 0;
            for (int i = _idleQueue->getCount() - 1; i >= 0; --i) {
                auto* queued = static_cast<KTNotification*>(_idleQueue->getObjectAtIndex(i));
                if (queued->getName()->isEqualTo(name) && (!sameSenderOnly || queued->getSender() == sender))
                    _idleQueue->removeObjectAtIndex(i);
            }
        }
        _idleQueue->addObject(notification);
        break;
    }
    default: break;
    }
}

void KTNotificationCenter::_postNotificationWithData(KTData*) {}

//==============================================================================
// Observers

void KTNotificationCenter::registerObserver(KTObject* anObserver, KTString* notificationName, KTObject* sender)
{
    KTAssert(anObserver);
    KTAssert(notificationName);
    KTAssert(_observers);
    notificationName->retain();
    KTNotificationObserverEntry entry{anObserver, notificationName, sender, fixedHashOfName(notificationName)};
    KTLockGuard guard(_observersLock);
    _observers->addElement(&entry);
    _observerCount.store(_observers->getCount(), std::memory_order_release);
}

void KTNotificationCenter::unregisterObserver(KTObject* anObserver, KTString* notificationName, KTObject* sender)
{
    KTAssert(anObserver);
    KTAssert(_observers);
    KTLockGuard guard(_observersLock);
    for (int i = _observers->getCount() - 1; i >= 0; --i) {
        KTNotificationObserverEntry entry = *entryAt(_observers, i);
        if (entry.observer != anObserver)
            continue;
        if (notificationName) {
            if (!entry.notificationName->isEqualTo(notificationName))
                continue;
            if (sender && entry.sender != sender)
                continue;
        }
        _observers->removeElementAtIndex(i);
        entry.notificationName->release();
    }
    _observerCount.store(_observers->getCount(), std::memory_order_release);
}

KTList* KTNotificationCenter::getObserversForNotificationNamed(KTString* name)
{
    KTList* observers = KTNewObject<KTList>();
    observers->autorelease();
    if (!_observers || !name)
        return observers;
    for (int i = _observers->getCount() - 1; i >= 0; --i) {
        KTNotificationObserverEntry* entry = entryAt(_observers, i);
        if (entry->notificationName->isEqualTo(name) && KTObjectCheck(entry->observer))
            observers->addObject(entry->observer);
    }
    return observers;
}

//==============================================================================
// Delivery

// Observers may register and unregister while they are called: the walk goes
// on from where it stood, never past the table's end, and skips entries added
// behind it.
void KTNotificationCenter::_fireNotification(KTNotification* n)
{
    KTAssert(n);
    KTAssert(_observers);
    KTString* name = n->getName();
    const int64_t nameHash = fixedHashOfName(name);
    // The sender can only be damaged by an observer: it is checked before
    // the first and after every call.
    bool senderChecked = false;
    int i = _observers->getCount() - 1;
    while (i >= 0) {
        if (!senderChecked) {
            if (!KTObjectCheck(n->getSender())) {
                KTLog("The sender of a notification is damaged, so we skip sending the notification.");
                return;
            }
            senderChecked = true;
        }
        KTNotificationObserverEntry entry = *entryAt(_observers, i);
        // Every post sweeps out damaged observers, whatever they observe, so
        // one that was released without unregistering does not wait for a
        // notification of its own name to be dropped. The fixed hashes spare
        // the text comparison for rows of other names.
        if (!KTObjectCheck(entry.observer)) {
            unregisterObserver(entry.observer, nullptr, nullptr);
        } else if ((entry.nameHash < 0 || nameHash < 0 || entry.nameHash == nameHash) && entry.notificationName->isEqualTo(name)
            && (!entry.sender || entry.sender == n->getSender())) {
            entry.observer->handleNotification(n);
            senderChecked = false;
        }
        const int count = _observers->getCount();
        i = i > count ? count - 1 : i - 1;
    }
}

void KTNotificationCenter::fireQueuedNotifications()
{
    KTAssert(_idleQueue);
    for (;;) {
        KTNotification* notification = nullptr;
        {
            KTLockGuard guard(_queueLock);
            if (_idleQueue->getCount() == 0)
                return;
            notification = static_cast<KTNotification*>(_idleQueue->getObjectAtIndex(0));
            notification->retain();
            _idleQueue->removeObjectAtIndex(0);
        }
        // The queue lock is not held while observers run, so they may post;
        // an observer's exception passes through and leaves the rest queued.
        KTRef<KTNotification> held = KTRef<KTNotification>::adopt(notification);
        _fireNotification(notification);
    }
}

bool KTNotificationCenter::hasQueuedNotifications()
{
    if (!_idleQueue)
        return false;
    KTLockGuard guard(_queueLock);
    return _idleQueue->getCount() > 0;
}

void KTNotificationCenter::applicationDidBecomeIdle()
{
    KTLog("KTNotificationCenter::applicationDidBecomeIdle() is deprecated. Use fireQueuedNotifications()");
    fireQueuedNotifications();
}

//==============================================================================
// The distributed center

KTDistributedNotificationCenter* KTDistributedNotificationCenter::getDefaultCenter()
{
    static KTDistributedNotificationCenter* const center = KTNewObject<KTDistributedNotificationCenter>();
    return center;
}

void KTDistributedNotificationCenter::postNotification(KTString* name, KTObject* sender, KTDictionary* userInfo, int style, int coalescing)
{
    if (style == KTPostNow) {
        KTLog("KTDistributedNotificationCenter::postNotification(..., KTPostNow) is not supported. Use KTPostWhenIdle.");
        return;
    }
    // Asked before the map is locked: a thread's first request adopts it,
    // which needs the map's lock itself.
    const bool isMainThread = KTThread::getCurrentThread()->isMainThread();
    {
        KTThread::threadIterationWillStart();
        struct IterationScope {
            ~IterationScope() { KTThread::threadIterationDidStop(); }
        } iteration;
        const int count = KTThread::getThreadCount();
        for (int i = 0; i < count; ++i) {
            KTThread* thread = KTThread::getThreadAtIndex(i);
            if (KTNotificationCenter* center = thread ? thread->_getExistingNotificationCenter() : nullptr)
                center->postNotification(name, sender, userInfo, style, coalescing);
        }
    }
    if (isMainThread)
        return;
    if (KTMainLoop* loop = KTMainLoop::getMainLoop())
        if (!loop->wakeUp())
            KTLog("Cannot post notification event");
}

void KTDistributedNotificationCenter::registerObserver(KTObject* observer, KTString* name, KTObject* sender)
{
    KTNotificationCenter* center = KTThread::getCurrentThread()->getNotificationCenter();
    KTAssert(center);
    center->registerObserver(observer, name, sender);
}

void KTDistributedNotificationCenter::unregisterObserver(KTObject* observer, KTString* name, KTObject* sender)
{
    KTNotificationCenter* center = KTThread::getCurrentThread()->getNotificationCenter();
    KTAssert(center);
    center->unregisterObserver(observer, name, sender);
}
