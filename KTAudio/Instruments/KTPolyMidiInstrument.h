// KTPolyMidiInstrument: a MIDI instrument with a pool of 32 voices, and
// KTPolyMidiInstrumentVoice, one voice of it. The voice list is kept in order
// of allocation: a started voice moves to the end, so the front holds the
// voice started longest ago.
//
//     instrument->init();                  // makes the voices with createVoice
//     // per slice, in processSamples: note-on -> getFreeVoice, else the
//     // least audible voice (stopped at once) -> voice->startNote(...)
//
// A free voice has the note 128. Stealing takes the first released voice,
// else the oldest; a note-off finds the newest voice on its key (a released
// voice still fading counts); the playing count never falls below 0.
//
// Threads: the voices belong to the audio thread while the instrument runs;
// init, formats and the voice mode on the main thread while it is stopped.
#pragma once

#include "KTAudio/Instruments/KTMidiInstrument.h"

class KTPolyMidiInstrument;

class KTPolyMidiInstrumentVoice : public KTAudioProcessor {
    KT_DECLARE_CLASS(KTPolyMidiInstrumentVoice)
public:
    static constexpr uint8_t kFreeNote = 128;

    void initObject() override;
    void releaseObjects() override;

    virtual void startNote(uint8_t key, uint8_t velocity, int32_t sampleIndex);
    virtual void stopNote(uint8_t velocity, int32_t sampleIndex);
    // The voice is free again.
    virtual void didStopNote();

    bool isPlaying() const { return _isPlaying; }
    bool isReleased() const { return _isReleased; }
    uint8_t getNoteNumber() const { return _note; }
    uint8_t getVelocity() const { return _velocity; }
    uint8_t getReleaseVelocity() const { return _releaseVelocity; }
    int32_t getStartSampleIndex() const { return _startSampleIndex; }
    int32_t getStopSampleIndex() const { return _stopSampleIndex; }
    KTPolyMidiInstrument* getInstrument() const { return _instrument; }
    void setInstrument(KTPolyMidiInstrument* instrument) { _instrument = instrument; }

    // With separate voice buffers: the voice's own output buffers.
    float** getVoiceBuffers() const { return _voiceBuffers; }
    // A voice writes into the buffers the instrument gives it.
    bool canProcessOnInputBuffers() override { return true; }
    bool requiresSeparateBuffers() override { return false; }
    void willRun() override;
    void didStop() override;
    // A voice renders into the buffers it is given; the base renders nothing.
    void processSamples(float** input, float** output, int32_t frames) override;

protected:
    void freeVoiceBuffers();

    KTPolyMidiInstrument* _instrument = nullptr; // not retained: it owns the voice
    uint8_t _note = kFreeNote;
    uint8_t _velocity = 0;
    uint8_t _releaseVelocity = 0;
    int32_t _startSampleIndex = 0;
    int32_t _stopSampleIndex = 0;
    bool _isReleased = false;
    bool _isPlaying = false;
    float** _voiceBuffers = nullptr;
    int32_t _voiceBufferFrames = 0;
    KTAudioChannelFormat _voiceBufferFormat = KTAudioChannelFormatNone;
};

class KTPolyMidiInstrument : public KTMidiInstrument {
    KT_DECLARE_CLASS(KTPolyMidiInstrument)
public:
    void initObject() override;
    void releaseObjects() override;

    virtual int getMaximumVoiceCount() { return 32; }
    // A new autoreleased voice; subclasses make their own kind.
    virtual KTPolyMidiInstrumentVoice* createVoice();
    // Makes getMaximumVoiceCount voices (once) and sets their instrument.
    virtual void init();

    KTList* getVoices() const { return _voices; }
    int getPlayingVoiceCount() const { return _playingCount; }
    KTPolyMidiInstrumentVoice* getFreeVoice();
    KTPolyMidiInstrumentVoice* getLeastAudibleVoice();
    KTPolyMidiInstrumentVoice* getPlayingVoiceForNoteNumber(uint8_t key);

    void startNote(KTMidiEvent* event, int32_t sampleIndex) override;
    void stopNote(KTMidiEvent* event, int32_t sampleIndex) override;
    void stopAllNotes(int32_t sampleIndex) override;

    void setUsesSeparateVoiceBuffers(bool separate) { _separateVoiceBuffers = separate; }
    bool usesSeparateVoiceBuffers() const { return _separateVoiceBuffers; }

    bool canProcessOnInputBuffers() override { return true; }
    void processSamples(float** input, float** output, int32_t frames) override;
    void willRun() override;
    void didStop() override;

protected:
    KTList* _voices = nullptr;
    int _playingCount = 0;
    bool _separateVoiceBuffers = false;
};

KTObject* _KTNew_KTPolyMidiInstrumentVoice();
KTObject* _KTNew_KTPolyMidiInstrument();
