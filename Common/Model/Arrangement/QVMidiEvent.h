// QVMidiEvent: a MIDI or meta event timed in quanta (3072 to the quarter
// note), as the MIDI export and the melody-definition files write them. A
// plain event holds up to four bytes, the first its status byte; the meta
// events keep their parameters in the bytes and, for a tempo, the tempo in
// quarter notes per minute as the float value.
//
//     QVMidiEvent* on = QVMidiEvent::createWith(0, 0x90, 60, 100);   // autoreleased
//     on->setChannel(3);                                              // 0x93
//
// Threads: any; an event belongs to the thread that made it.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

#include <cstdint>

class QVMidiEvent : public KTObject {
    KT_DECLARE_CLASS(QVMidiEvent)
public:
    // The meta kinds; any other value is a plain MIDI event.
    enum : int32_t { plainEventType = -1, tempoEventType = 9, timeSignatureEventType = 11, keySignatureEventType = 12 };
    static constexpr int kQuantaPerQuarterNote = 3072;

    QVMidiEvent* initWith(int32_t time, uint8_t b1);
    QVMidiEvent* initWith(int32_t time, uint8_t b1, uint8_t b2);
    QVMidiEvent* initWith(int32_t time, uint8_t b1, uint8_t b2, uint8_t b3);
    QVMidiEvent* initWith(int32_t time, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4);
    // Autoreleased forms.
    static QVMidiEvent* createWith(int32_t time, uint8_t b1, uint8_t b2, uint8_t b3);
    static QVMidiEvent* createTempo(int32_t time, float quarterNotesPerMinute);
    // The denominator is written as the smallest power p with 2^p >= it.
    static QVMidiEvent* createTimeSignature(int32_t time, int numerator, int denominator);
    static QVMidiEvent* createKeySignature(int32_t time, int sharps, bool minor);

    void setTimeQuanta(int32_t time) { _time = time; }
    int32_t getTimeQuanta() const { return _time; }
    int32_t getByteCount() const { return _byteCount; }
    uint8_t getByte1() const { return _bytes[0]; }
    uint8_t getByte2() const { return _bytes[1]; }
    uint8_t getByte3() const { return _bytes[2]; }
    uint8_t getByte4() const { return _bytes[3]; }
    const uint8_t* getBytes() const { return _bytes; }
    void setFloatValue(float value) { _floatValue = value; }
    float getFloatValue() const { return _floatValue; }
    void setEventType(int32_t type) { _eventType = type; }
    int32_t getEventType() const { return _eventType; }
    // Byte 1 keeps its high nibble.
    void setChannel(uint8_t channel) { _bytes[0] = uint8_t((_bytes[0] & 0xF0) | (channel & 0x0F)); }
    uint8_t getChannel() const { return _bytes[0] & 0x0F; }

private:
    QVMidiEvent* initWithBytes(int32_t time, int count, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4);

    int32_t _time = 0;
    int32_t _byteCount = 0;
    uint8_t _bytes[4] = {};
    int32_t _eventType = plainEventType;
    float _floatValue = 0;
};

// List comparators (-1, 0, 1) for KTList::sortByFunction.
// By time.
int QVCompareMidiEventsByTimeAscending(KTObject* a, KTObject* b, void* context);
// By time, then by byte 1 unsigned: note-offs before note-ons before
// controllers and pitch bends at one time.
int QVCompareMidiEventsAscending(KTObject* a, KTObject* b, void* context);
int QVCompareMidiEventsByByte1Ascending(KTObject* a, KTObject* b, void* context);

KTObject* _KTNew_QVMidiEvent();
