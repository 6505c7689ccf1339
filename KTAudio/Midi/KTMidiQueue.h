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
// swapReceivedEventPackets, which only tries the lock, and never releases the
// packets it read: the next arrival from a thread that is not real-time does.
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
    // list of them in exchange for readList, the list the caller read to its
    // end (or an empty one with room); the reference to each list changes
    // hands. The packets of readList are released later by a thread that is
    // not real-time, which then hands the emptied list back as the one to
    // fill; only when no such thread fed the queue since the last exchange
    // (real-time senders alone) are they released here. None when the lock
    // is busy or nothing arrived; readList then stays the caller's.
    KTList* swapReceivedEventPackets(KTList* readList) noexcept;
    // Main thread, before the audio thread reads: a list with room that the
    // queue fills once the audio thread has handed back a read one.
    void setSpareEventPacketList(KTList* emptyList);

private:
    // Releases the packets the audio thread read; not on a real-time thread.
    void recycleReadEventPackets();

    KTList* _packets = nullptr;
    KTList* _readPackets = nullptr; // read to its end on the audio thread, packets still held
    KTList* _spareList = nullptr;   // emptied again: the next list to fill
    KTLock* _lock = nullptr;
    int _eventIndex = 0; // of the oldest packet: the events already handed out
    bool _copiesOnReceipt = false;
    bool _notifiesOnReceipt = false;
};

KTString* KTMidiQueueDidReceiveEventsNotificationFunc();

KTObject* _KTNew_KTMidiQueue();
