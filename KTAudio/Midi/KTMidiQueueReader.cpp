/*
 * Walks whole packet lists with two indices, one for the packet and one for the event within it.
 * peekEvent moves past packets already read and answers the event under the indices; skipEvent
 * steps on, so an event peeked but not skipped is answered again. init must come before any
 * reading, since peekEvent uses the queue and the list without a check.
 */
#include "KTAudio/Midi/KTMidiQueueReader.h"

#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTAudio/Midi/KTMidiEventPacket.h"
#include "KTAudio/Midi/KTMidiQueue.h"
#include "KTFoundation/Collections/KTList.h"

void KTMidiQueueReader::init(KTMidiQueue* queue, int capacity)
{
    free();
    _queue = queue;
    _queue->retain();
    _taken = KTNewObject<KTList>();
    _taken->setCapacity(capacity);
    KTList* spare = KTNewObject<KTList>();
    spare->setCapacity(capacity);
    _queue->setSpareEventPacketList(spare);
    spare->release();
    _packetIndex = _eventIndex = 0;
}

void KTMidiQueueReader::free()
{
    KTReleaseAndClear(_taken);
    KTReleaseAndClear(_queue);
}

KTMidiEvent* KTMidiQueueReader::peekEvent(KTMidiEventPacket** packet) noexcept
{
    for (;;) {
        if (_packetIndex >= _taken->getCount()) {
            // All read: the list goes back to the queue for what arrived.
            KTList* received = _queue->swapReceivedEventPackets(_taken);
            if (!received)
                return nullptr;
            // The swap has taken over the reference to the old list, so the new one is stored
            // without a retain or release.
            _taken = received;
            _packetIndex = _eventIndex = 0;
            continue;
        }
        auto* current = static_cast<KTMidiEventPacket*>(_taken->getBytes()[_packetIndex]);
        KTList* events = current->getEvents();
        if (_eventIndex >= events->getCount()) {
            ++_packetIndex;
            _eventIndex = 0;
            continue;
        }
        *packet = current;
        return static_cast<KTMidiEvent*>(events->getBytes()[_eventIndex]);
    }
}

bool KTMidiQueueReader::isDrained()
{
    if (_queue && !_queue->isEmpty())
        return false;
    if (!_taken)
        return true;
    // The packet under way may be read to its end without peekEvent having
    // moved past it yet.
    const int count = _taken->getCount();
    // For an empty list count - 1 is -1, so index 0 fails both tests and the list counts as read.
    if (_packetIndex < count - 1)
        return false;
    if (_packetIndex == count - 1)
        return _eventIndex >= static_cast<KTMidiEventPacket*>(_taken->getBytes()[_packetIndex])->getEvents()->getCount();
    return true;
}
