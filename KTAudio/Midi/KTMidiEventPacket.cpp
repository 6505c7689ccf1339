#include "KTAudio/Midi/KTMidiEventPacket.h"

#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Values/KTData.h"

#include <vector>

KT_IMPLEMENT_CLASS(KTMidiEventPacket, KTObject)

void KTMidiEventPacket::releaseObjects()
{
    KTReleaseAndClear(_events);
    KTReleaseAndClear(_data);
    KTObject::releaseObjects();
}

KTMidiEventPacket* KTMidiEventPacket::initWithEvent(KTMidiEvent* event, double timestamp)
{
    KTAssert(event);
    KTReleaseAndClear(_data);
    KTReleaseAndClear(_events);
    _events = KTNewObject<KTList>();
    _events->addObject(event);
    _timestamp = timestamp;
    return this;
}

KTMidiEventPacket* KTMidiEventPacket::initWithData(KTData* data, double timestamp)
{
    KTAssert(data);
    KTReleaseAndClear(_events);
    KTAssign(_data, data);
    _timestamp = timestamp;
    return this;
}

KTMidiEventPacket* KTMidiEventPacket::createWithEvent(KTMidiEvent* event, double timestamp)
{
    KTRef<KTMidiEventPacket> packet = KTRef<KTMidiEventPacket>::adopt(KTNewObject<KTMidiEventPacket>());
    packet->initWithEvent(event, timestamp);
    packet->autorelease();
    return packet.detach();
}

KTList* KTMidiEventPacket::getEvents()
{
    if (_data)
        return createEventsWithBytes(reinterpret_cast<const uint8_t*>(_data->getBytes()), _data->getLength());
    return _events ? _events : KTList::createWithObjects(nullptr);
}

KTList* KTMidiEventPacket::createEventsWithBytes(const uint8_t* bytes, int length)
{
    KTList* events = KTList::createWithObjects(nullptr);
    uint8_t runningStatus = 0;
    uint8_t message[3] = {0, 0, 0};
    int have = 0, need = 0;
    std::vector<uint8_t> sysex;
    bool inSysex = false;
    for (int i = 0; i < length; ++i) {
        const uint8_t byte = bytes[i];
        if (byte >= 0xF8) {
            events->addObject(KTMidiEvent::createEventWith1Byte(byte));
            continue;
        }
        if (inSysex) {
            if (byte == 0xF7 || byte < 0x80) {
                sysex.push_back(byte);
                if (byte == 0xF7) {
                    KTMidiSystemExclusiveEvent* event = KTNewObject<KTMidiSystemExclusiveEvent>();
                    event->initWithBytes(sysex.data(), int(sysex.size()));
                    events->addObject(event);
                    event->release();
                    inSysex = false;
                }
                continue;
            }
            // Another status byte ends an unfinished message, which is dropped.
            inSysex = false;
        }
        if (byte == 0xF7) {
            // An end of exclusive without its start.
            runningStatus = 0;
            have = need = 0;
            continue;
        }
        if (byte == 0xF0) {
            sysex.assign(1, byte);
            inSysex = true;
            runningStatus = 0;
            need = 0;
            continue;
        }
        if (byte >= 0x80) {
            message[0] = byte;
            have = 1;
            need = KTMidiEvent::getLengthForStatus(byte);
            runningStatus = byte < 0xF0 ? byte : 0;
        } else {
            if (need == 0 || have == 0) {
                if (!runningStatus)
                    continue;
                message[0] = runningStatus;
                have = 1;
                need = KTMidiEvent::getLengthForStatus(runningStatus);
            }
            message[have++] = byte;
        }
        if (need > 0 && have == need) {
            if (need == 1)
                events->addObject(KTMidiEvent::createEventWith1Byte(message[0]));
            else
                events->addObject(KTMidiEvent::createEventWith3Bytes(message[0], message[1], need == 3 ? message[2] : 0));
            have = 0;
            if (!runningStatus)
                need = 0;
        }
    }
    return events;
}
