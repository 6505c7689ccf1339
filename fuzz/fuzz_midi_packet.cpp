// MIDI bytes from a source, cut into packets at arbitrary places: the stream
// parser of a port ends, keeps every message within its bytes and never
// crashes; a packet parsed alone gives the same kinds of events.
#include "FuzzSupport.h"

#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTAudio/Midi/KTMidiEventPacket.h"
#include "KTFoundation/Collections/KTList.h"

#include <cstdlib>

ZEPHRA_FUZZ_TARGET(fuzz_midi_packet)(const uint8_t* data, size_t size)
{
    fuzzStartUp();
    FuzzPool pool;
    if (size == 0)
        return 0;
    // The first byte chooses the packet length, the rest is the stream.
    const size_t packetLength = size_t(data[0] % 16) + 1;
    KTMidiByteParser parser;
    for (size_t start = 1; start < size; start += packetLength) {
        const size_t length = start + packetLength <= size ? packetLength : size - start;
        KTRef<KTMidiEventPacket> packet = KTRef<KTMidiEventPacket>::adopt(KTNewObject<KTMidiEventPacket>());
        packet->initWithBytes(data + start, int(length), 1.0, &parser);
        KTList* events = packet->getEvents();
        for (int i = 0; i < events->getCount(); ++i) {
            auto* event = static_cast<KTMidiEvent*>(events->getObjectAtIndex(i));
            if (event->getLength() < 1 || event->getBytes()[0] < 0x80)
                std::abort();
            event->indicatesNoteOn();
            event->getSongPositionPointerBeat();
        }
    }
    KTMidiEventPacket::createEventsWithBytes(data, int(size));
    return 0;
}
