// KTMidiEvent: one MIDI message, a status byte and up to two data bytes;
// KTMidiSystemExclusiveEvent holds a whole system-exclusive message.
//
//     KTMidiEvent* on = KTMidiEvent::createNoteOnEvent(3, 60, 100);  // 93 3C 64
//     on->getStatus();   // 0x90: the channel bits cleared
//     on->getChannel();  // 3
//
// Threads: an event does not change after its initialisation and may be read
// on any thread.
#pragma once

#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

#include <cstdint>

class KTMidiEvent : public KTObject {
    KT_DECLARE_CLASS(KTMidiEvent)
public:
    //==============================================================================
    // Construction

    // A one-byte system real-time message.
    KTMidiEvent* initWith1Byte(uint8_t status);
    // No checks; the length follows from the status byte.
    KTMidiEvent* initWith3Bytes(uint8_t status, uint8_t data1, uint8_t data2);
    // Raises "KTAssertionException" for a channel above 15 or a data byte of
    // 128 or more; the status byte becomes status | channel.
    KTMidiEvent* initWithParameters(int status, int channel, int data1, int data2);
    // Stores F2 and the 14-bit position in sixteenth notes of beat (0 for a
    // negative beat), rounded to the nearest with round, else truncated;
    // answers the beat the message stands for.
    double initWithSongPositionPointerForBeat(double beat, bool round);

    static KTMidiEvent* createEventWith1Byte(uint8_t status);
    static KTMidiEvent* createEventWith3Bytes(uint8_t status, uint8_t data1, uint8_t data2);
    static KTMidiEvent* createNoteOnEvent(int channel, int note, int velocity);
    static KTMidiEvent* createNoteOffEvent(int channel, int note, int velocity);
    // Writes the two bytes of MTC quarter frame piece (0 to 7) of time.
    static void setBytesForMTCQuarterFrameMessageForTime(uint8_t* bytes, int piece, _KTSMPTETime time);

    // Number of bytes of a message with this status; 0 for system exclusive.
    static int getLengthForStatus(uint8_t status);

    //==============================================================================
    // Queries

    // A channel message's status without the channel bits; a system message's whole byte.
    uint8_t getStatus();
    uint8_t getChannel();
    virtual const uint8_t* getBytes();
    virtual int getLength();
    virtual bool isSystemExclusive() { return false; }

    uint8_t getNoteNumber() { return getDataByte(1); }
    uint8_t getVelocity() { return getDataByte(2); }
    uint8_t getControllerNumber() { return getDataByte(1); }
    uint8_t getControllerValue() { return getDataByte(2); }
    bool indicatesNoteOn();
    bool indicatesNoteOff();
    double getSongPositionPointerBeat();
    int getSmpteQuarterFrameMessage() { return getDataByte(1) >> 4; }
    int getSmpteQuarterFrameValue() { return getDataByte(1) & 15; }

    KTObject* copy() override;
    KTString* getObjectDescription() override;

protected:
    uint8_t getDataByte(int position);

    uint8_t _bytes[3] = {0, 0, 0};
    int32_t _length = 0;
};

class KTMidiSystemExclusiveEvent : public KTMidiEvent {
    KT_DECLARE_CLASS(KTMidiSystemExclusiveEvent)
public:
    ~KTMidiSystemExclusiveEvent() override;
    void releaseObjects() override;

    // Keeps a copy of the bytes, F0 and F7 included; allocates only when the
    // length changes.
    KTMidiSystemExclusiveEvent* initWithBytes(const uint8_t* bytes, int length);
    // F0 7F 00 01 01 hr mn sc fr F7, the rate type in bits 5 and 6 of hr.
    KTMidiSystemExclusiveEvent* initWithFullFrameSMPTETime(_KTSMPTETime time);

    const uint8_t* getBytes() override { return _sysexBytes; }
    int getLength() override { return _sysexLength; }
    bool isSystemExclusive() override { return true; }

    bool isFullFrameSMPTETime();
    // An all-zero record when the message is not a full frame.
    _KTSMPTETime getFullFrameSMPTETime();

    KTObject* copy() override;

private:
    uint8_t* _sysexBytes = nullptr;
    int32_t _sysexLength = 0;
};

KTObject* _KTNew_KTMidiEvent();
KTObject* _KTNew_KTMidiSystemExclusiveEvent();
