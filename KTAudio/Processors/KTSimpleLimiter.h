// KTSimpleLimiter: a per-sample soft limiter. Below the knee the signal passes
// unchanged; above it the magnitude bends smoothly towards 1.0, so that no
// sample reaches full scale. The curve is also a class operation, which the
// instrument applies to its summed output.
//
//     float y = KTSimpleLimiter::getLimitedValue(x, 0.95f, 1.0f);
//
// Threads: processSamples on the audio thread; the parameters from the main
// thread without a lock (each a single float, written whole).
#pragma once

#include "KTAudio/Processors/KTAudioProcessor.h"

class KTSimpleLimiter : public KTAudioProcessor {
    KT_DECLARE_CLASS(KTSimpleLimiter)
    KT_DECLARE_METHOD_TABLE()
public:
    // The knee's upper bound: the curve divides by 1 - knee.
    static constexpr float kMaximumKnee = 0.99f;

    // The third argument is accepted and not used (callers pass 1.0).
    static float getLimitedValue(float value, float knee, float ceiling) noexcept;

    void setGain(float gain) { _gain = gain; }
    float getGain() const { return _gain; }
    // Clamped to 0 .. kMaximumKnee.
    void setKnee(float knee);
    float getKnee() const { return _knee; }

    int32_t getParameterCount() override;
    void setParameterAtIndex(float value, int32_t index) override;
    float getParameterAtIndex(int32_t index) override;
    float getParameterMaxValueAtIndex(int32_t index) override;
    KTString* getParameterTitleAtIndex(int32_t index) override;
    bool canProcessOnInputBuffers() override;
    bool supportsChannelFormats(KTAudioChannelFormat input, KTAudioChannelFormat output) override;
    KTString* getTitle() override;
    void processSamples(float** input, float** output, int32_t frames) override;

    static void setUpClassDescription(KTClassDescription* d);

private:
    float _knee = 0.95f;
    float _gain = 1.0f;
};

KTObject* _KTNew_KTSimpleLimiter();
