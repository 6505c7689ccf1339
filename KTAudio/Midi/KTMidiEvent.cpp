/*
 * Builds short MIDI messages in a fixed three-byte buffer and system-exclusive ones in an
 * allocated buffer, and reads both through the virtual getBytes and getLength. The status byte
 * decides the length, and data bytes beyond that length read as zero. The static creators return
 * autoreleased events, while copy returns one the caller owns. Time is converted both ways: beats
 * to and from song position, and SMPTE time to and from a full-frame message, with quarter frames
 * written as raw bytes.
 */
#include "KTAudio/Midi/KTMidiEvent.h"

#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTMemory.h"
#include "KTFoundation/Strings/KTString.h"

#include <cstring>

KT_IMPLEMENT_CLASS(KTMidiEvent, KTObject)
KT_IMPLEMENT_CLASS(KTMidiSystemExclusiveEvent, KTMidiEvent)

//==============================================================================
// KTMidiEvent

int KTMidiEvent::getLengthForStatus(uint8_t status)
{
    // Channel messages carry the channel in the low four bits, so it is masked off: C5 becomes C0
    // and has two bytes. Values below 80, which are no status bytes, also fall to the default of
    // 3.
    if (status < 0xF0) {
        switch (status & 0xF0) {
        case 0xC0:
        case 0xD0:
            return 2;
        default:
            return 3;
        }
    }
    switch (status) {
    case 0xF0:
        return 0;
    case 0xF1:
    case 0xF3:
        return 2;
    case 0xF2:
        return 3;
    default:
        return 1;
    }
}

KTMidiEvent* KTMidiEvent::initWith1Byte(uint8_t status)
{
    _bytes[0] = status;
    _bytes[1] = _bytes[2] = 0;
    _length = 1;
    return this;
}

KTMidiEvent* KTMidiEvent::initWith3Bytes(uint8_t status, uint8_t data1, uint8_t data2)
{
    _bytes[0] = status;
    _bytes[1] = data1;
    _bytes[2] = data2;
    const int length = getLengthForStatus(status);
    // F0 has no fixed length and is reported as 0; such an event keeps all three bytes.
    _length = length > 0 ? length : 3;
    return this;
}

KTMidiEvent* KTMidiEvent::initWithParameters(int status, int channel, int data1, int data2)
{
    KTAssert(channel >= 0 && channel <= 15);
    KTAssert(data1 >= 0 && data1 < 128);
    KTAssert(data2 >= 0 && data2 < 128);
    // The channel is merged with a bitwise or, so the low four bits of status must be clear: 90
    // with channel 3 gives 93, but 91 would give 93 as well.
    return initWith3Bytes(uint8_t(status | channel), uint8_t(data1), uint8_t(data2));
}

double KTMidiEvent::initWithSongPositionPointerForBeat(double beat, bool round)
{
    // The small addition keeps a beat that falls just short of a sixteenth through rounding error
    // from being truncated to the one before. Beat 1.1 is 4.4 sixteenths, so both modes give 4 and
    // answer 1.0; beat 1.2 is 4.8, which gives 5 with round and 4 without. A NaN beat fails the
    // comparison and counts as 0.
    double sixteenths = (beat > 0.0 ? beat * 4.0 : 0.0) + (round ? 0.5 : 0.00001);
    // Keeps the conversion to int defined for huge or infinite beats.
    if (!(sixteenths < 2147483647.0))
        sixteenths = 2147483647.0;
    const int value = int(sixteenths);
    // The low seven bits go first. Beat 33 is 132 sixteenths and is stored as F2 04 01.
    initWith3Bytes(0xF2, uint8_t(value & 127), uint8_t((value >> 7) & 127));
    return value / 4.0;
}

KTMidiEvent* KTMidiEvent::createEventWith1Byte(uint8_t status)
{
    KTMidiEvent* event = KTNewObject<KTMidiEvent>()->initWith1Byte(status);
    event->autorelease();
    return event;
}

KTMidiEvent* KTMidiEvent::createEventWith3Bytes(uint8_t status, uint8_t data1, uint8_t data2)
{
    KTMidiEvent* event = KTNewObject<KTMidiEvent>()->initWith3Bytes(status, data1, data2);
    event->autorelease();
    return event;
}

KTMidiEvent* KTMidiEvent::createNoteOnEvent(int channel, int note, int velocity)
{
    // initWithParameters can raise, so the reference owns the event until then and releases it on
    // the way out. After autorelease, detach gives up that ownership without a second release.
    KTRef<KTMidiEvent> event = KTRef<KTMidiEvent>::adopt(KTNewObject<KTMidiEvent>());
    event->initWithParameters(0x90, channel, note, velocity);
    event->autorelease();
    return event.detach();
}

KTMidiEvent* KTMidiEvent::createNoteOffEvent(int channel, int note, int velocity)
{
    KTRef<KTMidiEvent> event = KTRef<KTMidiEvent>::adopt(KTNewObject<KTMidiEvent>());
    event->initWithParameters(0x80, channel, note, velocity);
    event->autorelease();
    return event.detach();
}

// A time is spread over eight pieces, low half before high half for each field. 29 frames is 1D,
// so piece 0 writes F1 0D and piece 1 writes F1 11.
void KTMidiEvent::setBytesForMTCQuarterFrameMessageForTime(uint8_t* bytes, int piece, _KTSMPTETime time)
{
    int nibble;
    switch (piece & 7) {
    case 0:
        nibble = time.frames & 15;
        break;
    case 1:
        nibble = (time.frames >> 4) & 15;
        break;
    case 2:
        nibble = time.seconds & 15;
        break;
    case 3:
        nibble = (time.seconds >> 4) & 15;
        break;
    case 4:
        nibble = time.minutes & 15;
        break;
    case 5:
        nibble = (time.minutes >> 4) & 15;
        break;
    case 6:
        nibble = time.hours & 15;
        break;
    default:
        // The last piece shares its four bits between the top bit of the hours and the rate type.
        // Hour 17 with type 3 gives 1 | 6 = 7, so the second byte is 77.
        nibble = ((time.hours >> 4) & 1) | ((time.type & 3) << 1);
        break;
    }
    bytes[0] = 0xF1;
    bytes[1] = uint8_t(((piece & 7) << 4) | nibble);
}

uint8_t KTMidiEvent::getStatus()
{
    const uint8_t status = getBytes()[0];
    return status >= 0xF0 ? status : uint8_t(status & 0xF0);
}

uint8_t KTMidiEvent::getChannel()
{
    // Meaningful for channel messages only; for a system message these bits are part of the
    // status, so F2 would answer 2.
    return getBytes()[0] & 0x0F;
}

const uint8_t* KTMidiEvent::getBytes()
{
    return _bytes;
}

int KTMidiEvent::getLength()
{
    return _length;
}

uint8_t KTMidiEvent::getDataByte(int position)
{
    // A two-byte message still stores the third byte it was given, but the length test hides it,
    // so getVelocity of a program change is 0.
    return position < getLength() ? getBytes()[position] : 0;
}

bool KTMidiEvent::indicatesNoteOn()
{
    return getStatus() == 0x90 && getVelocity() > 0;
}

bool KTMidiEvent::indicatesNoteOff()
{
    const uint8_t status = getStatus();
    // MIDI lets a note-on with velocity 0 stand for a note-off, so it counts here and not in
    // indicatesNoteOn.
    return status == 0x80 || (status == 0x90 && getVelocity() == 0);
}

double KTMidiEvent::getSongPositionPointerBeat()
{
    // Puts the two seven-bit halves together again: F2 04 01 gives 128 + 4 = 132 sixteenths, which
    // is beat 33.
    return double((getDataByte(2) << 7) | getDataByte(1)) * 0.25;
}

KTObject* KTMidiEvent::copy()
{
    KTMidiEvent* event = KTNewObject<KTMidiEvent>();
    std::memcpy(event->_bytes, _bytes, sizeof(_bytes));
    event->_length = _length;
    return event;
}

KTString* KTMidiEvent::getObjectDescription()
{
    KTString* text = KTString::createWithCString("KTMidiEvent:");
    const uint8_t* bytes = getBytes();
    for (int i = 0, n = getLength(); i < n; ++i)
        text = KTString::createWithFormat("%s %02X", text->getCString(), bytes[i]);
    return text;
}

//==============================================================================
// KTMidiSystemExclusiveEvent

KTMidiSystemExclusiveEvent::~KTMidiSystemExclusiveEvent()
{
    if (_sysexBytes)
        KTFree(_sysexBytes);
}

void KTMidiSystemExclusiveEvent::releaseObjects()
{
    if (_sysexBytes)
        KTFree(_sysexBytes);
    // The destructor frees the buffer too, so the pointer must be cleared here to avoid a double
    // free.
    _sysexBytes = nullptr;
    _sysexLength = 0;
    KTMidiEvent::releaseObjects();
}

KTMidiSystemExclusiveEvent* KTMidiSystemExclusiveEvent::initWithBytes(const uint8_t* bytes, int length)
{
    KTAssert(length >= 0);
    // A message of the same length reuses its bytes, so a sender can rewrite
    // a prepared message on the audio thread without allocating.
    if (!_sysexBytes || length != _sysexLength) {
        if (_sysexBytes)
            KTFree(_sysexBytes);
        // At least one byte is allocated, so an empty message has a valid pointer as well.
        _sysexBytes = static_cast<uint8_t*>(KTMalloc(length > 0 ? length : 1));
    }
    if (length > 0)
        std::memcpy(_sysexBytes, bytes, size_t(length));
    _sysexLength = length;
    return this;
}

KTMidiSystemExclusiveEvent* KTMidiSystemExclusiveEvent::initWithFullFrameSMPTETime(_KTSMPTETime time)
{
    // The rate type sits above the five hour bits: type 3 and hour 17 give 60 | 11 = 71, which
    // getFullFrameSMPTETime splits back into 3 and 17.
    const uint8_t bytes[10] = {0xF0, 0x7F, 0x00, 0x01, 0x01, uint8_t(((time.type << 5) & 0x60) | (time.hours & 0x1F)),
        uint8_t(time.minutes & 127), uint8_t(time.seconds & 127), uint8_t(time.frames & 127), 0xF7};
    return initWithBytes(bytes, 10);
}

bool KTMidiSystemExclusiveEvent::isFullFrameSMPTETime()
{
    // The length is tested first, so the bytes are read only when ten of them exist.
    return _sysexLength == 10 && _sysexBytes[1] == 0x7F && _sysexBytes[3] == 0x01;
}

_KTSMPTETime KTMidiSystemExclusiveEvent::getFullFrameSMPTETime()
{
    _KTSMPTETime time = {};
    if (!isFullFrameSMPTETime())
        return time;
    time.type = uint32_t(_sysexBytes[5] >> 5);
    time.hours = int16_t(_sysexBytes[5] & 0x1F);
    time.minutes = _sysexBytes[6];
    time.seconds = _sysexBytes[7];
    time.frames = _sysexBytes[8];
    return time;
}

KTObject* KTMidiSystemExclusiveEvent::copy()
{
    KTMidiSystemExclusiveEvent* event = KTNewObject<KTMidiSystemExclusiveEvent>();
    event->initWithBytes(_sysexBytes, _sysexLength);
    return event;
}
