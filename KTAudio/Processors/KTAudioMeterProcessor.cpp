#include "KTAudio/Processors/KTAudioMeterProcessor.h"

#include <algorithm>
#include <cmath>

KT_IMPLEMENT_ROOT_CLASS(KTAudioMeterProcessor)

float KTAudioMeterProcessor::getMaxUVOfChannelAtIndex(int index) const
{
    if (index < 0 || index >= kMeteredChannelCount)
        return 0.0f;
    return _maxUV[index];
}

void KTAudioMeterProcessor::resetMaxUV()
{
    std::fill(std::begin(_maxUV), std::end(_maxUV), 0.0f);
}

bool KTAudioMeterProcessor::canProcessOnInputBuffers()
{
    return true;
}

void KTAudioMeterProcessor::willRun()
{
    resetMaxUV();
}

void KTAudioMeterProcessor::resetBuffers()
{
    resetMaxUV();
}

void KTAudioMeterProcessor::processSamples(float** input, float** output, int32_t frames)
{
    const int channels = std::min(getInputChannelCount(), kMeteredChannelCount);
    for (int c = 0; c < channels; ++c) {
        float peak = _maxUV[c];
        for (int32_t k = 0; k < frames; ++k)
            peak = std::max(peak, std::fabs(input[c][k]));
        _maxUV[c] = peak;
    }
    KTAudioProcessor::processSamples(input, output, frames);
}
