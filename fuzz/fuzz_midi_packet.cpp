// MIDI bytes from a source, cut into packets at arbitrary places: the stream
// parser of a port ends, keeps every message within its bytes and never
// crashes; a packet parsed alone gives the same kinds of events. Every event
// then goes where a source's events go: described, copied, read as time code,
// and performed by a controller device that maps every kind of event.
#include "FuzzSupport.h"

#include "KTAudio/Midi/KTMidiControllerDevice.h"
#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTAudio/Midi/KTMidiEventPacket.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Values/KTData.h"

#include <cstdlib>

namespace {

int gMidiPacketActions = 0;

void countMidiPacketAction(KTString*, KTDictionary*, void*) { ++gMidiPacketActions; }

// A device with a mapping of every kind on channel 0 and 9, in two banks, as
// a user sets one up; made once for the process.
KTMidiControllerDevice* midiPacketDevice()
{
    static KTMidiControllerDevice* device = [] {
        KTMidiControllerDevice* made = KTNewObject<KTMidiControllerDevice>();
        const int32_t kinds[] = {KTMidiControllerMappingEventClassController, KTMidiControllerMappingEventClassNote,
            KTMidiControllerMappingEventClassProgramChange, KTMidiControllerMappingEventClassPitchBend};
        const char* const actions[] = {"KTMidiControllerSelectNextBankAction", "setVolume", "KTMidiControllerSelectBankByValueAction",
            "setPitch"};
        int index = 0;
        for (int channel : {0, 9}) {
            for (int kind = 0; kind < 4; ++kind, ++index) {
                made->makeNewMapping();
                made->setMappingEventClassOfMappingsAtIndex(kinds[kind], index);
                made->setMidiChannelOfMappingsAtIndex(channel, index);
                made->setMidiControllerNumberOfMappingsAtIndex(7 + kind, index);
                auto* mapping = static_cast<KTMidiControllerMapping*>(made->getCurrentBank()->getMappings()->getObjectAtIndex(index));
                mapping->setActionName(KTString::createWithCString(actions[kind]));
            }
        }
        made->makeNewBank();
        KTMidiControllerDevice::setActionDispatcher(&countMidiPacketAction, nullptr);
        return made;
    }();
    return device;
}

void checkAndPerform(KTMidiEvent* event)
{
    if (event->getLength() < 1 || event->getBytes()[0] < 0x80)
        std::abort();
    event->indicatesNoteOn();
    event->indicatesNoteOff();
    event->getSongPositionPointerBeat();
    event->getSmpteQuarterFrameMessage();
    event->getObjectDescription();
    KTRef<KTObject> copy = KTRef<KTObject>::adopt(event->copy());
    auto* copied = KTCast<KTMidiEvent>(copy.get());
    if (!copied || copied->getLength() != event->getLength())
        std::abort();
    if (auto* sysex = KTCast<KTMidiSystemExclusiveEvent>(event); sysex && sysex->isFullFrameSMPTETime())
        sysex->getFullFrameSMPTETime();
    KTMidiControllerDevice* device = midiPacketDevice();
    if (device->mapsMidiEvent(event) != (device->getMappingForMidiEvent(event) != nullptr))
        std::abort();
    device->processMidiEvent(event);
    if (device->getCurrentBankIndex() < 0 || device->getCurrentBankIndex() >= device->getBanks()->getCount())
        std::abort();
}

} // namespace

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
        packet->initWithBytes(data + start, int(length), double(start) / 1000.0, &parser);
        KTList* events = packet->getEvents();
        for (int i = 0; i < events->getCount(); ++i)
            checkAndPerform(static_cast<KTMidiEvent*>(events->getObjectAtIndex(i)));
    }
    // The whole stream as one stored packet, as a queue keeps it.
    KTRef<KTMidiEventPacket> stored = KTRef<KTMidiEventPacket>::adopt(KTNewObject<KTMidiEventPacket>());
    stored->initWithData(KTData::createWithBytes(data, int64_t(size)), 0.5);
    KTRef<KTObject> copy = KTRef<KTObject>::adopt(stored->copy());
    KTList* events = static_cast<KTMidiEventPacket*>(copy.get())->getEvents();
    for (int i = 0; i < events->getCount(); ++i)
        checkAndPerform(static_cast<KTMidiEvent*>(events->getObjectAtIndex(i)));
    return 0;
}
