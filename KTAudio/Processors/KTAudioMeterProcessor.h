// KTAudioMeterProcessor: passes its input through and remembers, per channel,
// the largest magnitude since the last reset; level meters poll and reset it.
//
// Threads: processSamples on the audio thread; getMaxUVOfChannelAtIndex and
// resetMaxUV on the main thread without a lock (a reset racing a slice may be
// lost for that slice).
#pragma once

#include "KTAudio/Processors/KTAudioProcessor.h"

class KTAudioMeterProcessor : public KTAudioProcessor {
    KT_DECLARE_CLASS(KTAudioMeterProcessor)
public:
    static constexpr int kMeteredChannelCount = 255;

    // 0.0 for an index outside 0 .. 254.
    float getMaxUVOfChannelAtIndex(int index) const;
    void resetMaxUV();

    bool canProcessOnInputBuffers() override;
    void willRun() override;
    void resetBuffers() override;
    void processSamples(float** input, float** output, int32_t frames) override;

private:
    float _maxUV[kMeteredChannelCount] = {};
};

KTObject* _KTNew_KTAudioMeterProcessor();
