// KTMidiQueue: a MIDI component that keeps the packets it receives until a
// reader takes them, event by event or packet by packet.
//
//     KTMidiQueue* queue = KTNewObject<KTMidiQueue>();
//     KTMidiConnection::connect(sourcePort, queue);
//     while (KTMidiEvent* event = queue->getNextEvent(&time, &port)) ...
//
// A packet whose bytes live in a data object (a sender that changes and
// resends one packet) is always stored as a copy; with copies on receipt
// every packet is.
//
// Threads: packets arrive on the MIDI, audio or main thread, under the queue's
// lock; readers on any thread take the lock only while the list changes. The
// audio thread never waits for it: it swaps the whole list with
// swapReceivedEventPackets, which only tries the lock.
#pragma once

#include "KTAudio/Midi/KTMidiComponent.h"

class KTLock;
class KTMidiEvent;
class KTMidiPort;
class KTString;

class KTMidiQueue : public KTMidiComponent {
    KT_DECLARE_CLASS(KTMidiQueue)
public:
    void initObject() override;
    void releaseObjects() override;

    void setCopiesOnReceipt(bool copies) { _copiesOnReceipt = copies; }
    bool isCopyingOnReceipt() const { return _copiesOnReceipt; }
    // Each received packet then posts "KTMidiQueueDidReceiveEventsNotification"
    // (sender the queue) through the distributed center.
    void setNotifiesOnReceipt(bool notifies) { _notifiesOnReceipt = notifies; }
    bool isNotifyingOnReceipt() const { return _notifiesOnReceipt; }

    // Appends the packet (or its copy) under the lock.
    void receiveEventPacket(KTMidiEventPacket* packet) override;

    // The oldest packet, removed (autoreleased); none when empty. Events of it
    // that getNextEvent already handed out are not handed out again.
    KTMidiEventPacket* getNextEventPacket();
    // The oldest event not yet handed out (autoreleased); none when empty.
    KTMidiEvent* getNextEvent();
    // The same, also answering its packet's time stamp and source port (none
    // when unknown); either pointer may be null.
    KTMidiEvent* getNextEvent(double* time, KTMidiPort** port);
    bool isEmpty();

    // Audio thread: when the lock is free and packets arrived, answers the
    // list of them and keeps emptyList (empty, with room) as the list to
    // fill; the reference to each list changes hands. None when the lock is
    // busy or nothing arrived; emptyList then stays the caller's.
    KTList* swapReceivedEventPackets(KTList* emptyList) noexcept;

private:
    KTList* _packets = nullptr;
    KTLock* _lock = nullptr;
    int _eventIndex = 0; // of the oldest packet: the events already handed out
    bool _copiesOnReceipt = false;
    bool _notifiesOnReceipt = false;
};

KTString* KTMidiQueueDidReceiveEventsNotificationFunc();

KTObject* _KTNew_KTMidiQueue();
