/*
 * Stores received packets in order under _lock and hands them out as whole packets, as single
 * events, or all at once by exchanging lists with a reader that must not wait. _eventIndex counts
 * the events already taken from the first packet and returns to 0 when that packet leaves. In the
 * exchange, a used list goes to _readPackets, is emptied by recycleReadEventPackets outside
 * real-time code, and returns as _spareList for a later exchange.
 */
#include "KTAudio/Midi/KTMidiQueue.h"

#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTAudio/Midi/KTMidiEventPacket.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTRealTimeCheck.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTLock.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"

KT_IMPLEMENT_CLASS(KTMidiQueue, KTMidiComponent)

KTString* KTMidiQueueDidReceiveEventsNotificationFunc()
{
    return KTSTR("KTMidiQueueDidReceiveEventsNotification");
}

void KTMidiQueue::initObject()
{
    KTMidiComponent::initObject();
    _packets = KTNewObject<KTList>();
    _lock = KTNewObject<KTLock>();
}

void KTMidiQueue::releaseObjects()
{
    KTReleaseAndClear(_packets);
    KTReleaseAndClear(_readPackets);
    KTReleaseAndClear(_spareList);
    KTReleaseAndClear(_lock);
    KTMidiComponent::releaseObjects();
}

// Copying and recycling are done before the lock is taken, which keeps the locked part short for a
// reader that only tries the lock. The notification is posted after it is released, so an observer
// may read the queue at once.
void KTMidiQueue::receiveEventPacket(KTMidiEventPacket* packet)
{
    KTAssert(packet);
    KTRef<KTMidiEventPacket> stored = KTRef<KTMidiEventPacket>::retain(packet);
    // The sender of a data packet changes its bytes once it was sent.
    if (_copiesOnReceipt || !packet->hasFixedEvents())
        stored = KTRef<KTMidiEventPacket>::adopt(static_cast<KTMidiEventPacket*>(packet->copy()));
    if (!KTIsInRealTimeScope())
        recycleReadEventPackets();
    {
        KTLockGuard guard(_lock);
        _packets->addObject(stored.get());
    }
    if (_notifiesOnReceipt)
        KTNotificationCenter::getDistributedCenter()->postNotification(KTMidiQueueDidReceiveEventsNotificationFunc(), this);
}

KTMidiEventPacket* KTMidiQueue::getNextEventPacket()
{
    KTRef<KTMidiEventPacket> packet;
    {
        KTLockGuard guard(_lock);
        if (_packets->getCount() == 0)
            return nullptr;
        packet = KTRef<KTMidiEventPacket>::retain(static_cast<KTMidiEventPacket*>(_packets->getObjectAtIndex(0)));
        _packets->removeObjectAtIndex(0);
        const int handedOut = _eventIndex;
        _eventIndex = 0;
        // With one of three events already taken, the caller gets a copy holding the last two. The
        // stored packet may be shared with its sender, so its own list is not cut.
        if (handedOut > 0) {
            // What is left of a packet whose first events were taken one by one.
            KTRef<KTMidiEventPacket> rest = KTRef<KTMidiEventPacket>::adopt(static_cast<KTMidiEventPacket*>(packet->copy()));
            KTList* events = rest->getEvents();
            for (int i = 0; i < handedOut && events->getCount() > 0; ++i)
                events->removeObjectAtIndex(0);
            packet = rest;
        }
    }
    // The pool takes over the reference held here, and detach keeps KTRef from releasing it as
    // well.
    packet->autorelease();
    return packet.detach();
}

KTMidiEvent* KTMidiQueue::getNextEvent()
{
    return getNextEvent(nullptr, nullptr);
}

// Leaves time and port unchanged when no event is found. A packet leaves with its last event, and
// packets without events are skipped.
KTMidiEvent* KTMidiQueue::getNextEvent(double* time, KTMidiPort** port)
{
    KTRef<KTMidiEvent> event;
    {
        KTLockGuard guard(_lock);
        while (_packets->getCount() > 0) {
            auto* packet = static_cast<KTMidiEventPacket*>(_packets->getObjectAtIndex(0));
            KTList* events = packet->getEvents();
            if (_eventIndex < events->getCount()) {
                event = KTRef<KTMidiEvent>::retain(static_cast<KTMidiEvent*>(events->getObjectAtIndex(_eventIndex++)));
                if (time)
                    *time = packet->getTimestamp();
                if (port)
                    *port = packet->getSourcePort();
                if (_eventIndex >= events->getCount()) {
                    _packets->removeObjectAtIndex(0);
                    _eventIndex = 0;
                }
                break;
            }
            _packets->removeObjectAtIndex(0);
            _eventIndex = 0;
        }
    }
    if (!event)
        return nullptr;
    event->autorelease();
    return event.detach();
}

// Counts packets, not events: a stored packet without events makes this false although
// getNextEvent may return null.
bool KTMidiQueue::isEmpty()
{
    KTLockGuard guard(_lock);
    return _packets->getCount() == 0;
}

// Needed once before the exchange can avoid releasing packets on the reader's thread: recycling
// only returns lists, and without a first spare none ever enters the cycle.
void KTMidiQueue::setSpareEventPacketList(KTList* emptyList)
{
    KTAssert(emptyList && emptyList->getCount() == 0);
    emptyList->retain();
    KTList* previous;
    {
        KTLockGuard guard(_lock);
        previous = _spareList;
        _spareList = emptyList;
    }
    if (previous)
        previous->release();
}

// Between the two locked parts the list belongs to this thread alone. If a spare was set
// meanwhile, the emptied list is released.
void KTMidiQueue::recycleReadEventPackets()
{
    KTList* read;
    {
        KTLockGuard guard(_lock);
        if (!_readPackets)
            return;
        read = _readPackets;
        _readPackets = nullptr;
    }
    // The last references to the packets may go here, outside the lock.
    read->removeAllObjects();
    {
        KTLockGuard guard(_lock);
        if (!_spareList) {
            _spareList = read;
            read = nullptr;
        }
    }
    if (read)
        read->release();
}

// Null means nothing waiting or the lock was busy; the caller then keeps readList and the packets
// stay queued. Otherwise ownership crosses over: the queue takes readList, and the caller owns the
// returned list and passes it in next time.
KTList* KTMidiQueue::swapReceivedEventPackets(KTList* readList) noexcept
{
    if (!readList || !_lock->tryLock())
        return nullptr;
    KTList* taken = nullptr;
    if (_packets->getCount() > 0) {
        KTList* nextToFill = readList;
        if (readList->getCount() > 0) {
            if (_spareList && !_readPackets) {
                // With three read packets in readList and two waiting, the three are parked here,
                // the spare becomes the list to fill, and the two are returned.
                _readPackets = readList;
                nextToFill = _spareList;
                _spareList = nullptr;
            } else {
                // Nothing but real-time threads fed the queue since the last
                // exchange, so nobody else would ever release these.
                readList->removeAllObjects();
            }
        }
        taken = _packets;
        _packets = nextToFill;
        // The reader takes whole packets; one that events were taken from is
        // handed over whole (the event-by-event readers are not the audio thread's).
        _eventIndex = 0;
    }
    _lock->unlock();
    return taken;
}
