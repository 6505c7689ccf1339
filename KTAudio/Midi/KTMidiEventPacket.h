// KTMidiEventPacket: MIDI bytes with a time stamp (seconds on the host clock,
// 0 meaning "now"), parsed into KTMidiEvents on demand. A packet made from a
// data object reads the bytes at each use, so that a sender may change them
// and send the same packet again.
//
// Parsing within one packet: a data byte without a status byte reuses the
// last channel status; system real-time bytes (F8 to FF) may stand anywhere
// and leave the running status alone; other system bytes cancel it; F0 up to
// F7 becomes one KTMidiSystemExclusiveEvent; data bytes without any status and
// an unfinished message are dropped.
//
// Threads: made on one thread and handed on; not changed while others read it.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

#include <cstdint>

class KTData;
class KTList;
class KTMidiEvent;

class KTMidiEventPacket : public KTObject {
    KT_DECLARE_CLASS(KTMidiEventPacket)
public:
    void releaseObjects() override;

    KTMidiEventPacket* initWithEvent(KTMidiEvent* event, double timestamp);
    KTMidiEventPacket* initWithData(KTData* data, double timestamp);
    static KTMidiEventPacket* createWithEvent(KTMidiEvent* event, double timestamp);

    void setTimestamp(double seconds) { _timestamp = seconds; }
    double getTimestamp() const { return _timestamp; }
    // The events of the packet's bytes, in order.
    KTList* getEvents();

    // The events of bytes[0 .. length), autoreleased.
    static KTList* createEventsWithBytes(const uint8_t* bytes, int length);

private:
    double _timestamp = 0.0;
    KTList* _events = nullptr;
    KTData* _data = nullptr;
};

KTObject* _KTNew_KTMidiEventPacket();
