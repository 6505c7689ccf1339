// KTMidiInstrument: the base of MIDI-driven processors. At the start of each
// slice it applies the parameter events and dispatches the slice's MIDI events
// in order to startNote, stopNote, stopAllNotes (controllers 123, all notes
// off, and 120, all sound off) and processChannelStatusEvent; subclasses
// render.
//
// A note-on with velocity 0 is a note-off. In monophonic voice mode every
// note-on first stops all notes.
//
// Threads: the dispatch and the note operations run on the audio thread
// inside processSamples; set-up and the voice mode on the main thread while
// the instrument is stopped.
#pragma once

#include "KTAudio/Processors/KTAudioProcessor.h"

class KTMidiEvent;

// 0 polyphonic, 1 monophonic.
enum : int32_t {
    KTInstrumentVoiceModePolyphonic = 0,
    KTInstrumentVoiceModeMonophonic = 1,
};

class KTMidiInstrument : public KTAudioProcessor {
    KT_DECLARE_CLASS(KTMidiInstrument)
public:
    // Applies the parameter events, then hands every MIDI event of the slice
    // to the operation below that matches it.
    virtual void dispatchProcessorEvents();

    virtual void startNote(KTMidiEvent* event, int32_t sampleIndex);
    virtual void stopNote(KTMidiEvent* event, int32_t sampleIndex);
    virtual void stopAllNotes(int32_t sampleIndex);
    // Channel messages other than notes and controllers 120 and 123; empty here.
    virtual void processChannelStatusEvent(KTMidiEvent* event, int32_t sampleIndex);
    // Sets the parameter.
    virtual void processParameterEvent(KTAudioProcessorEvent* event);

    void setInstrumentVoiceMode(int32_t mode) { _voiceMode = mode; }
    int32_t getInstrumentVoiceMode() const { return _voiceMode; }

    // Dispatches; renders nothing.
    void processSamples(float** input, float** output, int32_t frames) override;

protected:
    int32_t _voiceMode = KTInstrumentVoiceModePolyphonic;
};

KTObject* _KTNew_KTMidiInstrument();
