/*
 * Pairs a timestamp with MIDI events, held either as a list or as raw data that is parsed when the
 * events are asked for. Each initialiser drops the form it does not use, so a packet has one
 * source of events at a time. The byte parser turns a stream into events and keeps unfinished
 * messages and running status in its members. Using one parser for successive packets therefore
 * joins messages split between them, while packets made from data are parsed on their own.
 */
#include "KTAudio/Midi/KTMidiEventPacket.h"

#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Values/KTData.h"

#include <mutex>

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
    // Raw data is parsed afresh on each call, so the events are new objects every time and changes
    // to the returned list are lost. Without data the packet's own list is returned, and editing
    // it edits the packet.
    if (_data)
        return createEventsWithBytes(reinterpret_cast<const uint8_t*>(_data->getBytes()), _data->getLength());
    return _events ? _events : KTList::createWithObjects(nullptr);
}

KTMidiEventPacket* KTMidiEventPacket::initWithBytes(const uint8_t* bytes, int length, double timestamp,
    KTMidiByteParser* parser)
{
    // The caller's parser may hold the start of a message from earlier bytes. A message completed
    // here belongs to this packet and its timestamp; one left unfinished appears in a later
    // packet.
    KTAssert(parser);
    KTReleaseAndClear(_data);
    KTReleaseAndClear(_events);
    _events = KTNewObject<KTList>();
    parser->parseBytes(bytes, length, _events);
    _timestamp = timestamp;
    return this;
}

// The packet for a channel is made once, shared by all callers and kept for good, so it must not
// be changed. It holds 128 note-offs, one for each note; for channel 3 they start with 83 00 40.
KTMidiEventPacket* KTMidiEventPacket::getAllNotesOffPacketForChannel(int channel)
{
    KTAssert(channel >= 0 && channel <= 15);
    static KTMidiEventPacket* packets[16] = {};
    static std::mutex made;
    // Two threads asking for the same channel at once would otherwise both build a packet, and one
    // would leak.
    std::lock_guard<std::mutex> guard(made);
    if (!packets[channel]) {
        KTMidiEventPacket* packet = KTNewObject<KTMidiEventPacket>();
        packet->_events = KTNewObject<KTList>();
        packet->_events->setCapacity(128);
        for (int note = 0; note < 128; ++note)
            packet->_events->addObject(KTMidiEvent::createEventWith3Bytes(uint8_t(0x80 | channel), uint8_t(note), 64));
        packets[channel] = packet;
    }
    return packets[channel];
}

KTObject* KTMidiEventPacket::copy()
{
    KTRef<KTMidiEventPacket> packet = KTRef<KTMidiEventPacket>::adopt(KTNewObject<KTMidiEventPacket>());
    // Reading through getEvents makes the copy hold an event list even when this packet holds raw
    // data. The events are copied too, so neither packet sees changes to the other's.
    KTList* events = getEvents();
    packet->_events = KTNewObject<KTList>();
    packet->_events->setCapacity(events->getCount());
    for (int i = 0; i < events->getCount(); ++i) {
        KTRef<KTObject> event = KTRef<KTObject>::adopt(events->getObjectAtIndex(i)->copy());
        packet->_events->addObject(event.get());
    }
    packet->_timestamp = _timestamp;
    packet->_sourcePort = _sourcePort;
    return packet.detach();
}

KTList* KTMidiEventPacket::createEventsWithBytes(const uint8_t* bytes, int length)
{
    KTList* events = KTList::createWithObjects(nullptr);
    KTMidiByteParser parser;
    parser.parseBytes(bytes, length, events);
    return events;
}

//==============================================================================
// KTMidiByteParser

void KTMidiByteParser::reset()
{
    // Forgets any partial message and the running status, so data bytes are ignored until the next
    // status byte.
    _runningStatus = 0;
    _have = _need = 0;
    _inSysex = _sysexOverflowed = false;
    _sysex.clear();
}

void KTMidiByteParser::parseBytes(const uint8_t* bytes, int length, KTList* events)
{
    for (int i = 0; i < length; ++i) {
        const uint8_t byte = bytes[i];
        // Real-time bytes may arrive in the middle of any message. They become events at once and
        // leave the parse state alone: 93 3C F8 64 gives the F8 first and then the whole note-on.
        if (byte >= 0xF8) {
            events->addObject(KTMidiEvent::createEventWith1Byte(byte));
            continue;
        }
        if (_inSysex) {
            if (byte == 0xF7 || byte < 0x80) {
                // A message past the maximum is still read to its end but then dropped whole, so
                // its remaining bytes are not taken for other messages. The limit counts F0 and
                // F7.
                if (int(_sysex.size()) < kMaximumSystemExclusiveLength)
                    _sysex.push_back(byte);
                else
                    _sysexOverflowed = true;
                if (byte == 0xF7) {
                    if (!_sysexOverflowed) {
                        KTRef<KTMidiSystemExclusiveEvent> event =
                            KTRef<KTMidiSystemExclusiveEvent>::adopt(KTNewObject<KTMidiSystemExclusiveEvent>());
                        event->initWithBytes(_sysex.data(), int(_sysex.size()));
                        events->addObject(event.get());
                    }
                    _inSysex = _sysexOverflowed = false;
                    _sysex.clear();
                }
                continue;
            }
            // Another status byte ends an unfinished message, which is dropped.
            _inSysex = _sysexOverflowed = false;
            // No continue here: the status byte that broke off the message is handled below as the
            // start of its own.
            _sysex.clear();
        }
        if (byte == 0xF7) {
            // An end of exclusive without its start.
            _runningStatus = 0;
            _have = _need = 0;
            continue;
        }
        if (byte == 0xF0) {
            _sysex.assign(1, byte);
            _inSysex = true;
            // System exclusive cancels running status, so stray data bytes after it are skipped.
            _runningStatus = 0;
            _have = _need = 0;
            continue;
        }
        if (byte >= 0x80) {
            _message[0] = byte;
            _have = 1;
            _need = KTMidiEvent::getLengthForStatus(byte);
            // Only channel messages set a running status. A system message clears it, and its own
            // data is counted by _need.
            _runningStatus = byte < 0xF0 ? byte : 0;
        } else {
            // A data byte with no message open starts one from the running status. After 93 3C 64
            // the bytes 3E 64 give a second note-on, 93 3E 64; without a running status the byte
            // is skipped.
            if (_need == 0 || _have == 0) {
                if (!_runningStatus)
                    continue;
                _message[0] = _runningStatus;
                _have = 1;
                _need = KTMidiEvent::getLengthForStatus(_runningStatus);
            }
            _message[_have++] = byte;
        }
        if (_need > 0 && _have == _need) {
            // A status byte that needs no data is complete at once. For a two-byte message 0 is
            // passed as the last byte, because _message[2] can still hold data of an earlier
            // message.
            if (_need == 1)
                events->addObject(KTMidiEvent::createEventWith1Byte(_message[0]));
            else
                events->addObject(KTMidiEvent::createEventWith3Bytes(_message[0], _message[1], _need == 3 ? _message[2] : 0));
            // Clearing the count makes the next data byte reopen the message from the running
            // status. After a system message _need is cleared as well.
            _have = 0;
            if (!_runningStatus)
                _need = 0;
        }
    }
}
