// OVInstrument: the instrument itself, the MIDI instrument that plays the
// current program with its pool of voices. This header holds what programs,
// key mappings and parameter mappings ask of it: the current program, the
// tempo every key mapping follows, the voice mode, the eight automatable
// parameters and their key-zone modulation, the table of held keys, and the
// guard between the renderer and main-thread edits.
//
//     OVInstrument* instrument = KTNewObject<OVInstrument>();   // with an empty program
//     instrument->setParameterAtIndex(0.5f, 2);
//     float pitch = instrument->getCurrentPitchModulationForKey(60);
//
// The renderer guard: processSamples takes it with beginRender, which never
// waits and answers false while an edit holds the renderer off (that buffer
// then renders no voice); a main-thread edit takes it with OVRenderHold, which
// yields until no buffer renders and keeps the renderer off until it ends, so
// a buffer never sees an edit half made.
//
// Threads: the program, tempo, voice mode and edits on the main thread;
// beginRender, endRender and the modulation queries on the audio thread;
// parameters are plain values written by either.
#pragma once

#include "KTAudio/Instruments/KTPolyMidiInstrument.h"

#include <atomic>
#include <cstdint>

class OVProgram;

// Stored as int32: 0 polyphonic, 1 monophonic, 2 not implemented.
using OVVoiceMode = int32_t;

class OVInstrument : public KTPolyMidiInstrument {
    KT_DECLARE_CLASS(OVInstrument)
public:
    static constexpr int32_t kParameterCount = 8;

    // Separate voice buffers on, a new empty program made current, no key
    // held, every parameter 0.
    void initObject() override;
    void releaseObjects() override;
    // A new autoreleased OVVoice.
    KTPolyMidiInstrumentVoice* createVoice() override;

    //==============================================================================
    // Program, tempo and voice mode (main thread)

    OVProgram* getCurrentProgram() const { return _currentProgram; }
    // Fails an assertion for nil; tells the program it is current, gives its
    // key mappings the instrument's audio set-up and tempo, applies its voice
    // mode and raises change flag 9.
    void setCurrentProgram(OVProgram* program);
    double getTempo() const { return _tempo; }
    // Every key mapping of the program follows the tempo.
    void setTempo(double tempo);
    OVVoiceMode getVoiceMode() const;
    void setVoiceMode(OVVoiceMode mode);
    // Mode 2 raises "KTNotImplementedException".
    void updateVoiceMode();

    //==============================================================================
    // Parameters and their modulation

    int32_t getParameterCount() override { return kParameterCount; }
    // Stores the value and raises change flag index; no range check. An index
    // outside 0 to 7 is ignored.
    void setParameterAtIndex(float value, int32_t index) override;
    float getParameterAtIndex(int32_t index) override;

    // The factors of the parameters whose mappings reach the key: the product
    // of the values for volume, the sum of (2v - 1) for panorama, the product
    // of 2^(2v - 1) for pitch and formant; neutral without any.
    float getCurrentVolumeModulationForKey(uint8_t key) const noexcept;
    float getCurrentPanoramaModulationForKey(uint8_t key) const noexcept;
    float getCurrentPitchModulationForKey(uint8_t key) const noexcept;
    float getCurrentFormantModulationForKey(uint8_t key) const noexcept;

    //==============================================================================
    // Keys

    // 128 entries, 1 while the key is held.
    const uint8_t* getPressedNoteNumbers() const { return _pressedNotes; }
    // Rebuilds the table from the voices that hold a note; raises change flag 10.
    void updatePressedNoteNumbers();

    //==============================================================================
    // Renderer guard

    // Audio thread: false, at once, while an edit holds the renderer off.
    bool beginRender() noexcept;
    void endRender() noexcept;
    // Up while a buffer renders.
    bool isInRender() const noexcept { return (_renderState.load(std::memory_order_acquire) & kRendering) != 0; }
    // Main thread: yields until no buffer renders and keeps the renderer off
    // until the matching endEdit. Edits nest.
    void beginEdit();
    void endEdit();
    bool isRendererHeldOff() const noexcept { return (_renderState.load(std::memory_order_acquire) & kHeldOff) != 0; }

private:
    static constexpr uint32_t kRendering = 1;
    static constexpr uint32_t kHeldOff = 2;

    // The bits of the program's mask for the key, combined in index order in
    // single precision.
    float getProductOfOctaveFactors(int32_t mask) const noexcept;

    OVProgram* _currentProgram = nullptr;
    double _tempo = 120.0;
    float _parameters[kParameterCount] = {};
    uint8_t _pressedNotes[128] = {};
    std::atomic<uint32_t> _renderState{0};
    int32_t _editDepth = 0; // main thread only
};

// Holds the instrument's renderer off for its lifetime; nothing for nil.
//
//     OVRenderHold hold(mapping->getInstrument());
//     ... change what the voices read ...
class OVRenderHold {
public:
    explicit OVRenderHold(OVInstrument* instrument) : _instrument(instrument)
    {
        if (_instrument)
            _instrument->beginEdit();
    }
    ~OVRenderHold()
    {
        if (_instrument)
            _instrument->endEdit();
    }
    OVRenderHold(const OVRenderHold&) = delete;
    OVRenderHold& operator=(const OVRenderHold&) = delete;

private:
    OVInstrument* _instrument;
};

KTObject* _KTNew_OVInstrument();
