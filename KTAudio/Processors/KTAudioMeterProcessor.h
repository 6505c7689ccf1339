// KTAudioMeterProcessor: passes its input through and remembers, per channel,
// the largest magnitude since the last reset; level meters poll and reset it.
//
// Threads: processSamples on the audio thread; the readers on the main thread
// without a lock. getAndResetMaxUVOfChannelAtIndex reads and resets a channel
// in one exchange, so no peak the slice raises in between is lost; resetMaxUV
// alone may lose the peak of a slice that races it.
#pragma once

#include "KTAudio/Processors/KTAudioProcessor.h"

#include <atomic>

class KTAudioMeterProcessor : public KTAudioProcessor {
    KT_DECLARE_CLASS(KTAudioMeterProcessor)
public:
    static constexpr int kMeteredChannelCount = 255;

    // 0.0 for an index outside 0 .. 254.
    float getMaxUVOfChannelAtIndex(int index) const;
    // The peak since the last reset, the channel then at 0; 0.0 outside 0 .. 254.
    float getAndResetMaxUVOfChannelAtIndex(int index);
    void resetMaxUV();

    bool canProcessOnInputBuffers() override;
    void willRun() override;
    void resetBuffers() override;
    void processSamples(float** input, float** output, int32_t frames) override;

private:
    std::atomic<float> _maxUV[kMeteredChannelCount] = {};
};

KTObject* _KTNew_KTAudioMeterProcessor();
