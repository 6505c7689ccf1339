// OVVoice: one voice of the instrument's pool, which renders the phrase of
// the key mapping of the key it plays. This header holds what programs and
// key mappings ask of it: its instrument and the key mapping it renders.
//
// Threads: the key mapping changes on the audio thread when a note starts;
// the main thread reads it only while the instrument's renderer is held off.
#pragma once

#include "KTAudio/Instruments/KTPolyMidiInstrument.h"

class OVInstrument;
class OVKeyMapping;

class OVVoice : public KTPolyMidiInstrumentVoice {
    KT_DECLARE_CLASS(OVVoice)
public:
    // Nil when the voice belongs to no OVInstrument.
    OVInstrument* getInstrument() const;
    // Not retained by a pool voice: the program parks a mapping it gives up
    // until no voice renders it.
    OVKeyMapping* getKeyMapping() const { return _keyMapping; }
    void setKeyMapping(OVKeyMapping* mapping) { _keyMapping = mapping; }
    // Whether the voice may still render the mapping: it plays it.
    bool isUsingKeyMapping(OVKeyMapping* mapping) const { return mapping && _keyMapping == mapping && isPlaying(); }

protected:
    OVKeyMapping* _keyMapping = nullptr;
};

KTObject* _KTNew_OVVoice();
