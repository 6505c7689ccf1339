// OVInstrument: the instrument itself, the MIDI instrument that turns notes
// into the sound of the current program. It plays through a pool of 32
// OVVoices and one preview voice (OVAuxVoice), modulates the voices by eight
// automatable parameters over key zones, follows the host's tempo when the
// program asks, and puts the program gain and a soft limiter at 0.95 on the
// output.
//
//     OVInstrument* instrument = KTNewObject<OVInstrument>();   // with an empty program
//     instrument->init();                                        // the 32 voices
//     instrument->setOutputChannelFormat(KTAudioChannelFormatStereo);
//     instrument->setParameterAtIndex(0.5f, 2);
//
// The renderer guard: processSamples takes it with beginRender, which never
// waits and answers false while an edit holds the renderer off (that buffer
// then renders nothing and keeps its note-ons for the next one, and counts as
// silenced); a main-thread edit takes it with OVRenderHold, which holds the
// renderer off at once, yields until the buffer that renders then (if any)
// has ended, so it waits one buffer at most, and keeps the renderer off
// until it ends, so a buffer never sees an edit half made. A program is swapped, and the old one
// released, only while the renderer is held off. What a user does while
// playing takes no hold: key presses, tempo changes, parameters, a key's
// start, cycle and quantisation, and phrases put on keys (made apart and put
// in place with one pointer store) reach the renderer without one. After such a store, getRenderTicket tells when no
// buffer that could still see the old pointer runs any more, and
// waitForRunningBuffer waits for it without holding a buffer off. The preview
// voice is changed that way: unhooked, changed, hooked in again.
//
// Threads: the program, tempo, voice mode, parameter state and edits on the
// main thread; processSamples, startNote, stopNote, beginRender, endRender
// and the modulation queries on the audio thread; parameters are plain
// values written by either.
#pragma once

#include "KTAudio/Instruments/KTPolyMidiInstrument.h"
#include "KTFoundation/Threads/KTRelaxedValue.h"

#include <atomic>
#include <cstdint>
#include <vector>

class KTData;
class KTFilePath;
class KTList;
class OVAuxVoice;
class OVProgram;
class OVVoice;

// Stored as int32: 0 polyphonic, 1 monophonic, 2 not implemented.
using OVVoiceMode = int32_t;

// What reading a program file came to (OVInstrument::loadProgramFile).
enum OVProgramFileStatus : int32_t {
    OVProgramFileLoaded = 0,
    OVProgramFileMissing,     // nothing at the path
    OVProgramFileUnreadable,  // what is there cannot be read (the reason says why: a pipe, too large...)
    OVProgramFileNotAProgram, // the file holds no archived program
    OVProgramFileNotPlayable, // the program read cannot become current
    OVProgramFileRecordingNotFound, // a recording it plays is nowhere to be found and was not dropped
};

class OVInstrument : public KTPolyMidiInstrument {
    KT_DECLARE_CLASS(OVInstrument)
public:
    static constexpr int32_t kParameterCount = 8;
    // The soft limiter passes magnitudes up to this value unchanged.
    static constexpr float kLimiterKnee = 0.95f;
    // Change flags: 0 to 7 the parameters, then these.
    static constexpr int32_t kProgramChangedFlag = 9;
    static constexpr int32_t kPressedNotesChangedFlag = 10;
    static constexpr int32_t kHostTempoChangedFlag = 11;
    static constexpr int32_t kAuxVoiceFinishedFlag = 12;
    static constexpr int32_t kChangeFlagCount = 13;
    static constexpr uint8_t kNoNote = 128;

    // Separate voice buffers on, a new empty program made current, the
    // preview voice, no key held, every parameter 0, host tempo 120.
    void initObject() override;
    void releaseObjects() override;
    // A new autoreleased OVVoice.
    KTPolyMidiInstrumentVoice* createVoice() override;
    // The base's voices, and a table of them in a fixed order that the main
    // thread may walk while the audio thread reorders the voice list.
    void init() override;
    // Main thread: the pool's voices in the order they were made.
    const std::vector<OVVoice*>& getPoolVoices() const { return _poolVoices; }

    //==============================================================================
    // Audio processor

    // The preview voice and the program's mappings get the rate, buffer size
    // and output format, then the pool's voices.
    void willRun() override;
    void didStop() override;
    // No input; a mono, stereo or 16-channel output (a bus of n counts as n).
    bool supportsChannelFormats(KTAudioChannelFormat input, KTAudioChannelFormat output) override;
    // "ZephraInstrument".
    KTString* getTitle() override;
    // "OVProcessorController".
    KTString* getControllerClassname() override;
    // With 16 channels the eight pairs "Zephra 1-2" to "Zephra 15-16", each
    // with "name" and "channelFormat" 2; else the base's layout.
    KTList* getOutputChannelLayout() override;
    int32_t getChangeFlagCount() override { return kChangeFlagCount; }
    // Dispatches the slice's events, renders the voices into the output,
    // follows the host tempo, adds the preview voice, and applies the
    // program gain and the limiter. The in-render flag is up throughout and
    // lowered on every way out.
    void processSamples(float** input, float** output, int32_t frames) override;
    void startNote(KTMidiEvent* event, int32_t sampleIndex) override;
    void stopNote(KTMidiEvent* event, int32_t sampleIndex) override;
    OVAuxVoice* getAuxVoice() const { return _auxVoice; }

    //==============================================================================
    // Program, tempo and voice mode (main thread)

    OVProgram* getCurrentProgram() const { return _currentProgram; }
    // Fails an assertion for nil; tells the program it is current, gives its
    // key mappings the instrument's audio set-up and tempo, applies its voice
    // mode and raises change flag 9. The swap happens with the renderer held
    // off: the sounding pool voices end at once, so the old program can go
    // at once, and the held keys are let go (releaseHeldKeys).
    void setCurrentProgram(OVProgram* program);
    double getTempo() const noexcept { return KTLoadRelaxed(_tempo); }
    // Every key mapping of the program follows the tempo; no buffer is held
    // off for it.
    void setTempo(double tempo);
    void setTempoInRenderThread(double tempo) noexcept;
    // The last valid tempo taken from the host's time environment.
    double getCurrentHostTempo() const noexcept { return KTLoadRelaxed(_currentHostTempo); }
    OVVoiceMode getVoiceMode() const;
    void setVoiceMode(OVVoiceMode mode);
    // Mode 2 raises "KTNotImplementedException".
    void updateVoiceMode();

    //==============================================================================
    // Parameters and their modulation

    int32_t getParameterCount() override { return kParameterCount; }
    // Stores the value clamped to [0, 1] (not a number: 0) and raises change
    // flag index. An index outside 0 to 7 is ignored.
    void setParameterAtIndex(float value, int32_t index) override;
    float getParameterAtIndex(int32_t index) override;
    // "Zephra Parameter 1" to "Zephra Parameter 8"; nil outside 0 to 7.
    KTString* getParameterTitleAtIndex(int32_t index) override;

    // The program archived with the parameter values in its user info under
    // "indexedParameters"; nil without a program.
    KTData* getParameterState() override;
    // Makes the archived program current and takes its "indexedParameters";
    // data that does not hold a program is logged and changes nothing.
    void setParameterState(KTData* state) override;
    // The same for a program already read from such data (a caller that had
    // to look at the program first need not read the data twice): lets its
    // key mappings finish their loading, makes it current and takes the
    // "indexedParameters" of its user info. Fails an assertion for nil.
    void setLoadedProgram(OVProgram* program);
    // Reads the program file at path and makes its program current, as
    // setLoadedProgram does; any other status leaves the current program.
    // The program's folder is where its recordings are looked for when they
    // are no longer where it names them (moved, copied or renamed along
    // with it). With dropsMissingRecordings a recording that cannot be found
    // anywhere leaves its phrase silent instead of the pool asking the user
    // whether to drop its notes. *missingRecordings lists the recordings
    // left out, dropped either way (the source-wave pool's records,
    // autoreleased). OVProgramFileRecordingNotFound: a recording was not
    // found and not dropped (the user cancelled the opening, or nobody was
    // there to ask). *reason, when the archive reader or the loading gave
    // one, says why a file was no program or could not play, or why it
    // could not be read (the end of a sentence naming the file: "is a named
    // pipe, not a file"). A file of more than kMostProgramFileBytes is
    // refused before it is read.
    static constexpr int64_t kMostProgramFileBytes = int64_t(256) << 20;
    OVProgramFileStatus loadProgramFile(KTFilePath* path, bool dropsMissingRecordings, KTString** reason,
        KTList** missingRecordings);
    // The same for a user in front of the window: a recording that cannot be
    // found is asked for ("Choose Sound File", "Cancel", "Drop notes") even
    // though the pool opens no panels by itself in this application.
    OVProgramFileStatus loadProgramFileAskingUser(KTFilePath* path, KTString** reason, KTList** missingRecordings);

    // The factors of the parameters whose mappings reach the key: the product
    // of the values for volume, the sum of (2v - 1) for panorama, the product
    // of 2^(2v - 1) for pitch and formant; neutral without any.
    float getCurrentVolumeModulationForKey(uint8_t key) const noexcept;
    float getCurrentPanoramaModulationForKey(uint8_t key) const noexcept;
    float getCurrentPitchModulationForKey(uint8_t key) const noexcept;
    float getCurrentFormantModulationForKey(uint8_t key) const noexcept;

    //==============================================================================
    // Keys

    // 128 entries, 1 while the key is held. The audio thread writes them:
    // other threads read them through copyPressedNoteNumbers.
    const uint8_t* getPressedNoteNumbers() const { return _pressedNotes; }
    // Any thread: the 128 entries, each read atomically.
    void copyPressedNoteNumbers(uint8_t* into) const noexcept
    {
        for (int key = 0; key < 128; ++key)
            into[key] = KTLoadRelaxed(_pressedNotes[key]);
    }
    uint8_t getLastPressedNoteNumber() const noexcept { return KTLoadRelaxed(_lastPressedNote); }
    void setLastPressedNoteNumber(uint8_t key) noexcept { KTStoreRelaxed(_lastPressedNote, key); }
    // Rebuilds the table from the voices that hold a note; raises change flag 10.
    void updatePressedNoteNumbers();
    // Main thread: a held key is let go as its note-off would let it go: a
    // note-off goes into the instrument's event queue, so the key's voice
    // fades in the next buffer and the key is drawn up. Nothing for a key
    // that is not held.
    void releaseKey(uint8_t key);
    void releaseHeldKeys();

    //==============================================================================
    // Renderer guard

    // Audio thread: false, at once, while an edit holds the renderer off.
    bool beginRender() noexcept;
    void endRender() noexcept;
    // Up while a buffer renders.
    bool isInRender() const noexcept { return (_renderState.load(std::memory_order_acquire) & kRendering) != 0; }
    // Any thread: the buffers rendered to their end so far.
    uint64_t getRenderedBufferCount() const noexcept { return _renderState.load() >> kEpochShift; }
    // Main thread, after a pointer the voices read was replaced: the rendered
    // buffer count from which on no buffer that could still have read the
    // old pointer runs.
    uint64_t getRenderTicket() const noexcept
    {
        // Read with a read-modify-write that changes nothing: a buffer that
        // begins after it synchronises with it, so it sees every pointer
        // stored before, even one stored with release order only.
        const uint64_t state = _renderState.fetch_add(0);
        return (state >> kEpochShift) + (state & kRendering);
    }
    // Main thread: yields until the buffer that renders now, if any, has
    // ended; holds no buffer off. What the voices could reach only through a
    // pointer unhooked before the call is then out of every buffer's reach.
    void waitForRunningBuffer() const;
    // Any thread: the buffers left silent because an edit held the renderer off.
    uint64_t getSilencedBufferCount() const noexcept { return _silencedBufferCount.load(std::memory_order_relaxed); }
    // Main thread: holds the renderer off at once, yields until the buffer
    // that renders now (if any) has ended, and keeps the renderer off until
    // the matching endEdit. Edits nest.
    void beginEdit();
    void endEdit();
    bool isRendererHeldOff() const noexcept { return (_renderState.load(std::memory_order_acquire) & kHeldOff) != 0; }

private:
    // A note-on that arrived while an edit held the renderer off; it starts
    // at the beginning of the next rendered buffer.
    struct PendingNote {
        uint8_t key;
        uint8_t velocity;
    };
    static constexpr int kPendingNoteCapacity = 32;

    // The guard's state: the two flags, and above them the count of buffers
    // rendered to their end.
    static constexpr uint64_t kRendering = 1;
    static constexpr uint64_t kHeldOff = 2;
    static constexpr int kEpochShift = 2;

    // The bits of the program's mask for the key, combined in index order in
    // single precision.
    float getProductOfOctaveFactors(int32_t mask) const noexcept;
    // The note-on of the pool: the voice on the key restarts, else the base's
    // choice of a free, released or oldest voice.
    void startVoiceForKey(uint8_t key, uint8_t velocity, int32_t sampleIndex);
    void startPendingNotes();
    // Ends every pool voice at once (the renderer held off).
    void endPoolVoices();
    void applyHostTempo() noexcept;
    void applyGainAndLimiter(float** output, int32_t frames) noexcept;

    OVProgram* _currentProgram = nullptr;
    double _tempo = 120.0;
    float _parameters[kParameterCount] = {};
    uint8_t _pressedNotes[128] = {};
    uint8_t _lastPressedNote = kNoNote;
    double _currentHostTempo = 120.0;
    OVAuxVoice* _auxVoice = nullptr;
    PendingNote _pendingNotes[kPendingNoteCapacity] = {};
    int _pendingNoteCount = 0;
    bool _renderHeldOff = false; // audio thread: this buffer was refused
    mutable std::atomic<uint64_t> _renderState{0};
    std::atomic<uint64_t> _silencedBufferCount{0};
    int32_t _editDepth = 0; // main thread only
    std::vector<OVVoice*> _poolVoices; // not retained: the voice list holds them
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
