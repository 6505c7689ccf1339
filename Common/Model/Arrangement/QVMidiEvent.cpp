// QVMidiEvent: construction, the meta-event forms and the comparators.
#include "Common/Model/Arrangement/QVMidiEvent.h"

#include "KTFoundation/Runtime/KTClassDescription.h"

KT_IMPLEMENT_CLASS(QVMidiEvent, KTObject)

QVMidiEvent* QVMidiEvent::initWithBytes(int32_t time, int count, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4)
{
    // Event type and float value are left as they are, so a new event stays plain until
    // setEventType is called. Bytes past the count are zero.
    _time = time;
    _byteCount = count;
    _bytes[0] = b1;
    _bytes[1] = b2;
    _bytes[2] = b3;
    _bytes[3] = b4;
    return this;
}

QVMidiEvent* QVMidiEvent::initWith(int32_t time, uint8_t b1) { return initWithBytes(time, 1, b1, 0, 0, 0); }
QVMidiEvent* QVMidiEvent::initWith(int32_t time, uint8_t b1, uint8_t b2) { return initWithBytes(time, 2, b1, b2, 0, 0); }
QVMidiEvent* QVMidiEvent::initWith(int32_t time, uint8_t b1, uint8_t b2, uint8_t b3) { return initWithBytes(time, 3, b1, b2, b3, 0); }
QVMidiEvent* QVMidiEvent::initWith(int32_t time, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4) { return initWithBytes(time, 4, b1, b2, b3, b4); }

// The caller gets no ownership: an event that is to outlive the autorelease pool must be retained.
static QVMidiEvent* newAutoreleased() { return static_cast<QVMidiEvent*>(KTNewObject<QVMidiEvent>()->autorelease()); }

QVMidiEvent* QVMidiEvent::createWith(int32_t time, uint8_t b1, uint8_t b2, uint8_t b3) { return newAutoreleased()->initWith(time, b1, b2, b3); }

QVMidiEvent* QVMidiEvent::createTempo(int32_t time, float quarterNotesPerMinute)
{
    // The byte 127 does not reach a MIDI file: QVMidiFile writes a tempo event from its float
    // value alone.
    QVMidiEvent* event = newAutoreleased()->initWith(time, 127);
    event->setEventType(tempoEventType);
    event->setFloatValue(quarterNotesPerMinute);
    return event;
}

QVMidiEvent* QVMidiEvent::createTimeSignature(int32_t time, int numerator, int denominator)
{
    // 4 gives 2, 6 gives 3 (as 8 would), and 1 or less gives 0. Power is tested against 31 first,
    // so 1 is never shifted into the sign bit.
    uint8_t power = 0;
    while (power < 31 && (1 << power) < denominator)
        ++power;
    QVMidiEvent* event = newAutoreleased()->initWith(time, uint8_t(numerator), power, 24, 8);
    event->setEventType(timeSignatureEventType);
    return event;
}

QVMidiEvent* QVMidiEvent::createKeySignature(int32_t time, int sharps, bool minor)
{
    // Flats are negative and go in as two's complement: three flats, -3, become the byte 0xFD.
    QVMidiEvent* event = newAutoreleased()->initWith(time, uint8_t(int8_t(sharps)), minor ? 1 : 0);
    event->setEventType(keySignatureEventType);
    return event;
}

// Compares instead of subtracting, so times far apart cannot overflow into the wrong sign.
static int compareValues(long a, long b) { return a < b ? -1 : (a > b ? 1 : 0); }

int QVCompareMidiEventsByTimeAscending(KTObject* a, KTObject* b, void*)
{
    return compareValues(static_cast<QVMidiEvent*>(a)->getTimeQuanta(), static_cast<QVMidiEvent*>(b)->getTimeQuanta());
}

int QVCompareMidiEventsAscending(KTObject* a, KTObject* b, void* context)
{
    if (int byTime = QVCompareMidiEventsByTimeAscending(a, b, context))
        return byTime;
    return QVCompareMidiEventsByByte1Ascending(a, b, context);
}

int QVCompareMidiEventsByByte1Ascending(KTObject* a, KTObject* b, void*)
{
    // The channel nibble counts too: 0x8F sorts before 0x90, and 0x90 before 0x91.
    return compareValues(static_cast<QVMidiEvent*>(a)->getByte1(), static_cast<QVMidiEvent*>(b)->getByte1());
}
