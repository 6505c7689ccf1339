// KTAudioTimeEnvironment: the musical surroundings of one processing slice
// (tempo, cycle range, time signature, transport state), each with a validity
// flag. Filled by the transport or by a host application and handed to
// processors for their next slice.
//
// Threads: belongs to the thread that fills it and hands it over; no locks.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

#include <cstdint>

class KTAudioTimeEnvironment : public KTObject {
    KT_DECLARE_CLASS(KTAudioTimeEnvironment)
public:
    void initObject() override;
    void releaseObjects() override;

    // Clears the four validity flags; values and the cycle's activity stay.
    KTAudioTimeEnvironment* reset();

    //==============================================================================
    // Tempo in beats per minute

    void setTempo(double tempo);
    double getTempo();
    bool isTempoValid() const { return _flags.tempoIsValid; }

    //==============================================================================
    // Cycle in beats; active takes the lowest bit of the argument.

    void setCycle(double startBeat, double endBeat, int active);
    double getCycleStartBeat();
    double getCycleEndBeat();
    bool isCycleActive();
    bool isCycleValid() const { return _flags.cycleIsValid; }

    //==============================================================================
    // Time signature: readable without validity.

    void setTimeSignature(int32_t numerator, int32_t denominator);
    void getTimeSignature(int32_t* numerator, int32_t* denominator) const;
    int32_t getTimeSignatureNumerator() const { return _timeSignatureNumerator; }
    int32_t getTimeSignatureDenominator() const { return _timeSignatureDenominator; }
    bool isTimeSignatureValid() const { return _flags.timeSignatureIsValid; }

    //==============================================================================
    // Transport

    void setTransportPlaying(bool playing);
    bool isTransportPlaying();
    bool isTransportPlayingValid() const { return _flags.transportPlayingIsValid; }

private:
    double _tempo = 0.0;
    double _cycleStartBeat = 0.0;
    double _cycleEndBeat = 0.0;
    int32_t _timeSignatureNumerator = 0;
    int32_t _timeSignatureDenominator = 0;
    bool _transportPlaying = false;
    struct {
        uint8_t tempoIsValid : 1;
        uint8_t cycleIsValid : 1;
        uint8_t cycleIsActive : 1;
        uint8_t timeSignatureIsValid : 1;
        uint8_t transportPlayingIsValid : 1;
        uint8_t unused : 3;
    } _flags = {};
};

KTObject* _KTNew_KTAudioTimeEnvironment();
