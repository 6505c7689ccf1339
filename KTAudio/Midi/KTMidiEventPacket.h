// KTMidiEventPacket: MIDI bytes with a time stamp (seconds on the host clock,
// 0 meaning "now"), parsed into KTMidiEvents on demand. A packet made from a
// data object reads the bytes at each use, so that a sender may change them
// and send the same packet again.
//
// Parsing (KTMidiByteParser): a data byte without a status byte reuses the
// last channel status; system real-time bytes (F8 to FF) may stand anywhere
// and leave the running status alone; other system bytes cancel it; F0 up to
// F7 becomes one KTMidiSystemExclusiveEvent; data bytes without any status are
// dropped. A source port keeps one parser across its packets, so running
// status and system-exclusive messages continue from one packet into the next.
//
// Threads: made on one thread and handed on; not changed while others read it.
// A parser belongs to the thread that feeds it (a port's MIDI thread).
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

#include <cstdint>
#include <vector>

class KTData;
class KTList;
class KTMidiEvent;
class KTMidiPort;

// The state one stream of MIDI bytes carries from packet to packet.
class KTMidiByteParser {
public:
    // A system-exclusive message longer than this is dropped whole: a source
    // that never sends F7 must not grow the buffer without end.
    static constexpr int kMaximumSystemExclusiveLength = 1 << 16;

    // Appends the events that bytes complete to events, in order.
    void parseBytes(const uint8_t* bytes, int length, KTList* events);
    void reset();
    uint8_t getRunningStatus() const { return _runningStatus; }
    bool isInSystemExclusive() const { return _inSysex; }

private:
    uint8_t _runningStatus = 0;
    uint8_t _message[3] = {0, 0, 0};
    int _have = 0;
    int _need = 0;
    bool _inSysex = false;
    bool _sysexOverflowed = false;
    std::vector<uint8_t> _sysex;
};

class KTMidiEventPacket : public KTObject {
    KT_DECLARE_CLASS(KTMidiEventPacket)
public:
    void releaseObjects() override;

    KTMidiEventPacket* initWithEvent(KTMidiEvent* event, double timestamp);
    KTMidiEventPacket* initWithData(KTData* data, double timestamp);
    // The events that bytes complete in parser's stream (a port's packets).
    KTMidiEventPacket* initWithBytes(const uint8_t* bytes, int length, double timestamp, KTMidiByteParser* parser);
    static KTMidiEventPacket* createWithEvent(KTMidiEvent* event, double timestamp);
    // A shared packet of 128 note-offs (8n, note 0 to 127, velocity 64),
    // stamped 0; channels outside 0 to 15 raise "KTAssertionException".
    static KTMidiEventPacket* getAllNotesOffPacketForChannel(int channel);

    // The port whose MIDI the packet carries (not retained); none for packets
    // that senders make.
    void setSourcePort(KTMidiPort* port) { _sourcePort = port; }
    KTMidiPort* getSourcePort() const { return _sourcePort; }
    // True when the events are fixed (not read from a data object at each use).
    bool hasFixedEvents() const { return _data == nullptr; }
    // A packet with copies of the events, the time stamp and the source port.
    KTObject* copy() override;

    void setTimestamp(double seconds) { _timestamp = seconds; }
    double getTimestamp() const { return _timestamp; }
    // The events of the packet's bytes, in order.
    KTList* getEvents();

    // The events of bytes[0 .. length) on their own, autoreleased.
    static KTList* createEventsWithBytes(const uint8_t* bytes, int length);

private:
    double _timestamp = 0.0;
    KTMidiPort* _sourcePort = nullptr;
    KTList* _events = nullptr;
    KTData* _data = nullptr;
};

KTObject* _KTNew_KTMidiEventPacket();
