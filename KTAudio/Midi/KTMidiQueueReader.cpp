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
    _spare = KTNewObject<KTList>();
    _taken->setCapacity(capacity);
    _spare->setCapacity(capacity);
    _packetIndex = _eventIndex = 0;
}

void KTMidiQueueReader::free()
{
    KTReleaseAndClear(_taken);
    KTReleaseAndClear(_spare);
    KTReleaseAndClear(_queue);
}

KTMidiEvent* KTMidiQueueReader::peekEvent(KTMidiEventPacket** packet) noexcept
{
    for (;;) {
        if (_packetIndex >= _taken->getCount()) {
            // All read: the emptied list becomes the next spare.
            _taken->removeAllObjects();
            _packetIndex = _eventIndex = 0;
            KTList* received = _queue->swapReceivedEventPackets(_spare);
            if (!received)
                return nullptr;
            _spare = _taken;
            _taken = received;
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
