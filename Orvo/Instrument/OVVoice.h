// OVVoice: one voice of the instrument's pool. On a note-on it looks up the
// key's mapping in the current program and plays the mapping's phrase through
// the resynthesis processor of the phrase's first track. Per buffer it ramps
// its gain towards velocity x mapping gain x volume modulation (441 samples),
// places the sound on the mapping's output pair with its panorama, follows the
// pitch and formant modulation, wraps around the mapping's cycle with a
// one-buffer crossfade, fades out over at most 64 samples after note-off and
// feeds the mapping's export file while an export runs.
//
//     voice->startNote(60, 100, 0);                  // audio thread, from the instrument
//     voice->processSamples(buffers, buffers, 512);  // adds into its cleared buffers
//
// A voice does not retain the mapping it plays: the program parks a mapping it
// gives up until no voice plays it. The preview voice (OVAuxVoice) derives
// from this class.
//
// Threads: startNote, processSamples, didStopNote and playingArrangementFinished
// on the audio thread; willRun, didStop and setAuditionGain on the main thread
// while the instrument's renderer is held off or stopped.
#pragma once

#include "Common/Model/Arrangement/QVPlayInfo.h"
#include "KTAudio/Instruments/KTPolyMidiInstrument.h"

#include <atomic>
#include <cstdint>

class KTAudioTimeStamp;
class OVInstrument;
class OVKeyMapping;
class QVHarmovaProcessor;

class OVVoice : public KTPolyMidiInstrumentVoice {
    KT_DECLARE_CLASS(OVVoice)
public:
    // Samples over which a change of the target gains is ramped.
    static constexpr int32_t kGainRampSamples = 441;
    // The longest fade after a note-off.
    static constexpr int32_t kReleaseFadeSamples = 64;

    void initObject() override;
    void releaseObjects() override;
    // The base's buffers, and the two wrap buffers sized to the buffer size.
    void willRun() override;
    void didStop() override;

    // Nil when the voice belongs to no OVInstrument.
    OVInstrument* getInstrument() const;
    // Not retained by a pool voice: the program parks a mapping it gives up
    // until no voice renders it.
    OVKeyMapping* getKeyMapping() const noexcept
    {
        return std::atomic_ref<OVKeyMapping*>(const_cast<OVKeyMapping*&>(_keyMapping)).load(std::memory_order_acquire);
    }
    void setKeyMapping(OVKeyMapping* mapping) { publishKeyMapping(mapping); }
    // Any thread: whether the voice may still render the mapping. A pool
    // voice lets go of its mapping, after its last use of it, when it ends.
    bool isUsingKeyMapping(OVKeyMapping* mapping) const
    {
        return mapping && getKeyMapping() == mapping;
    }

    //==============================================================================
    // Notes (audio thread)

    // A key without a mapping (or whose mapping has no phrase) leaves the
    // voice free.
    void startNote(uint8_t key, uint8_t velocity, int32_t sampleIndex) override;
    // Adds the voice's sound into the output pair of output.
    void processSamples(float** input, float** output, int32_t frames) override;
    void didStopNote() override;
    // Ends the voice at once.
    void performStop() { didStopNote(); }
    // At a cycle end while the continue flag is up; nothing here.
    virtual void playingArrangementFinished();

    //==============================================================================
    // Targets: velocity x mapping gain x volume modulation in [0, 2], mapping
    // panorama + panorama modulation in [-1, 1], pitch modulation in [0, 2],
    // formant modulation in [0, 4]; neutral without mapping or instrument. A
    // gain that is not a number is 0, a pitch or formant factor 1.

    float getTargetGain() const noexcept;
    float getTargetPanorama() const noexcept;
    float getTargetPitchFactor() const noexcept;
    float getTargetFormantFactor() const noexcept;

    //==============================================================================
    // State, for the instrument, the panel and tests

    float getCurrentLeftGain() const { return _currentLeftGain; }
    float getCurrentRightGain() const { return _currentRightGain; }
    int32_t getRampSamplesLeft() const { return _rampSamplesLeft; }
    float getVelocityFactor() const { return _velocityFactor; }
    KTAudioTimeStamp* getTimeStamp() const { return _timeStamp; }
    QVHarmovaProcessor* getProcessor() const { return _processor; }
    const playInfoStruct* getPlayInfo() const { return &_playInfo; }
    bool isInRender() const noexcept { return _inRender.load(std::memory_order_acquire); }
    bool getContinueFlag() const { return _continues; }
    void setContinueFlag(bool flag) { _continues = flag; }
    int32_t getWrapBufferFrames() const { return _wrapFrames; }

    void incrementStartCount() { ++_startCount; }
    void decrementStartCount()
    {
        if (_startCount > 0)
            --_startCount;
    }
    int32_t getStartCount() const { return _startCount; }

    //==============================================================================
    // Audition: while a preview runs, every voice's target includes the
    // audition gain. Plain values shared by all voices.

    static void setAuditionGain(float gain);
    static float getAuditionGain();
    static bool isAuditioning();
    static void setAuditioning(bool flag);

protected:
    // Gains of the pair from a gain and a panorama: beyond -1 the right
    // channel is silent, beyond 1 the left; in between the far side is scaled.
    static void applyPanorama(float panorama, float* left, float* right) noexcept;
    // Renders the phrase's tracks into the pair (or into the wrap buffers).
    void renderPhrase(float** pair, int32_t frames) noexcept;
    void releaseWrapBuffers();
    // Stores the mapping so that another thread asking isUsingKeyMapping
    // sees every use of the one before it done.
    void publishKeyMapping(OVKeyMapping* mapping) noexcept
    {
        std::atomic_ref<OVKeyMapping*>(_keyMapping).store(mapping, std::memory_order_release);
    }
    // The sample rate, or 44.1 kHz before the instrument ran.
    double getRenderSampleRate() const noexcept { return _sampleRate > 0.0 ? _sampleRate : 44100.0; }

    OVKeyMapping* _keyMapping = nullptr;
    KTAudioTimeStamp* _timeStamp = nullptr;
    QVHarmovaProcessor* _processor = nullptr; // not retained: the phrase's first track owns it
    float _currentLeftGain = 1.0f;
    float _currentRightGain = 1.0f;
    playInfoStruct _playInfo;
    std::atomic<bool> _inRender{false};
    int32_t _startCount = 0;
    float _velocityFactor = 1.0f;
    float _rightGainStep = 0.0f;
    float _leftGainStep = 0.0f;
    int32_t _rampSamplesLeft = 0;
    // The gains the running ramp leads to.
    float _targetLeftGain = 1.0f;
    float _targetRightGain = 1.0f;
    bool _continues = false;
    float* _wrapBuffers[2] = {};
    int32_t _wrapFrames = 0;
};

KTObject* _KTNew_OVVoice();
