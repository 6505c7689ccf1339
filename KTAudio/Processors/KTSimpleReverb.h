// KTSimpleReverb: the built-in reverberation processor, a Schroeder–Moorer
// reverberator in the Freeverb arrangement. The input, summed to mono, feeds
// eight damped comb filters per output channel in parallel, then four
// all-pass filters in series; the right channel's delay lines are 23 samples
// longer than the left's, and the width mixes the two wet signals.
//
//     KTRef<KTSimpleReverb> reverb = KTRef<KTSimpleReverb>::adopt(KTNewObject<KTSimpleReverb>());
//     reverb->setRoomSize(0.8f);
//     reverb->setWet(0.25f);
//
// Every delay line lives inside the object: after construction the reverb
// allocates nothing.
//
// Threads: as KTAudioProcessor; a setter may run on the main thread while the
// audio thread processes (each value is one float).
#pragma once

#include "KTAudio/Processors/KTAudioProcessor.h"

#include <cstdint>

// One damped comb filter over a delay line it does not own.
class KTSimpleReverbCombFilter {
public:
    void setbuffer(float* buffer, int32_t size);
    void mute();
    void setdamp(float damp);
    float getdamp() const { return damp1; }
    void setfeedback(float value) { feedback = value; }
    float getfeedback() const { return feedback; }

    float process(float input)
    {
        float output = buffer[bufferIndex];
        filterStore = output * damp2 + filterStore * damp1;
        buffer[bufferIndex] = input + filterStore * feedback;
        if (++bufferIndex >= bufferSize)
            bufferIndex = 0;
        return output;
    }

    float feedback = 0;
    float filterStore = 0;
    float damp1 = 0;
    float damp2 = 1;
    float* buffer = nullptr;
    int32_t bufferSize = 0;
    int32_t bufferIndex = 0;
};

// One all-pass filter over a delay line it does not own.
class KTSimpleReverbAllPassFilter {
public:
    void setbuffer(float* buffer, int32_t size);
    void mute();
    void setfeedback(float value) { feedback = value; }
    float getfeedback() const { return feedback; }

    float process(float input)
    {
        float buffered = buffer[bufferIndex];
        buffer[bufferIndex] = input + buffered * feedback;
        if (++bufferIndex >= bufferSize)
            bufferIndex = 0;
        return buffered - input;
    }

    float feedback = 0;
    float* buffer = nullptr;
    int32_t bufferSize = 0;
    int32_t bufferIndex = 0;
};

class KTSimpleReverb : public KTAudioProcessor {
    KT_DECLARE_CLASS(KTSimpleReverb)
public:
    static constexpr int kCombCount = 8;
    static constexpr int kAllPassCount = 4;
    static constexpr int kStereoSpread = 23;
    static constexpr int32_t kCombLengths[kCombCount] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    static constexpr int32_t kAllPassLengths[kAllPassCount] = {556, 441, 341, 225};
    // The wet level of a new reverb, as a parameter value.
    static constexpr float initialWet = 1.0f / 3.0f;

    void initObject() override;
    void awakeAfterUsingCoder(KTCoder* coder) override;

    // Parameter values: each setter maps its value to the stored one and, but
    // for the dry level, recomputes the filters.
    void setRoomSize(float value);
    void setGain(float value);
    void setDamp(float value);
    void setWet(float value);
    void setDry(float value);
    void setWidth(float value);
    // 0.5 or more freezes the tail: full feedback, no damping, no muting.
    void setMode(float value);
    float getRoomSize() const;
    float getGain() const;
    float getDamp() const;
    float getWet() const;
    float getDry() const;
    float getWidth() const;
    float getMode() const;

    // Zeroes every delay line unless frozen.
    void mute();

    void willRun() override;
    void didStop() override;
    void resetBuffers() override;
    bool canProcessOnInputBuffers() override;
    KTString* getTitle() override;
    void processSamples(float** input, float** output, int32_t frames) override;

    // Only the room size is announced; indices 1 to 5 work when addressed.
    int32_t getParameterCount() override;
    void setParameterAtIndex(float value, int32_t index) override;
    float getParameterAtIndex(int32_t index) override;
    KTString* getParameterTitleAtIndex(int32_t index) override;
    KTString* getParameterValueStringAtIndexForValue(int32_t index, float value) override;
    KTString* getParameterUnitStringAtIndex(int32_t index) override;

private:
    void _update();
    bool isFrozen() const { return _mode >= 0.5f; }
    void restoreDefaults();

    float _gain = 0;
    float _roomSize = 0;
    float _roomSizeInEffect = 0;
    float _damp = 0;
    float _dampInEffect = 0;
    float _wet = 0;
    float _wet1 = 0;
    float _wet2 = 0;
    float _dry = 0;
    float _width = 0;
    float _mode = 0;
    KTSimpleReverbCombFilter _combLeft[kCombCount];
    KTSimpleReverbCombFilter _combRight[kCombCount];
    KTSimpleReverbAllPassFilter _allPassLeft[kAllPassCount];
    KTSimpleReverbAllPassFilter _allPassRight[kAllPassCount];

    // Both sides of every filter's delay line.
    static constexpr int32_t kDelayLineLength = 2 * (1116 + 1188 + 1277 + 1356 + 1422 + 1491 + 1557 + 1617)
        + 2 * (556 + 441 + 341 + 225) + (kCombCount + kAllPassCount) * kStereoSpread;
    float _delayLines[kDelayLineLength] = {};
};

KTObject* _KTNew_KTSimpleReverb();
