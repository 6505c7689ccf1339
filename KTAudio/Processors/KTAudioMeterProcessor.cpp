/*
 * Keeps a running peak per channel in atomics that the render raises and readers fetch or clear
 * without a lock. Starting the processor or resetting its buffers clears the peaks.
 */
#include "KTAudio/Processors/KTAudioMeterProcessor.h"

#include <algorithm>
#include <cmath>

KT_IMPLEMENT_ROOT_CLASS(KTAudioMeterProcessor)

float KTAudioMeterProcessor::getMaxUVOfChannelAtIndex(int index) const
{
    if (index < 0 || index >= kMeteredChannelCount)
        return 0.0f;
    return _maxUV[index].load(std::memory_order_relaxed);
}

float KTAudioMeterProcessor::getAndResetMaxUVOfChannelAtIndex(int index)
{
    if (index < 0 || index >= kMeteredChannelCount)
        return 0.0f;
    return _maxUV[index].exchange(0.0f, std::memory_order_acq_rel);
}

void KTAudioMeterProcessor::resetMaxUV()
{
    for (std::atomic<float>& peak : _maxUV)
        peak.store(0.0f, std::memory_order_relaxed);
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
    // Channels past the table's end still pass through, unmetered.
    const int channels = std::min(getInputChannelCount(), kMeteredChannelCount);
    for (int c = 0; c < channels; ++c) {
        float peak = 0.0f;
        // Magnitudes count, so -0.8 beats 0.5; a NaN sample fails the comparison and leaves peak
        // unchanged.
        for (int32_t k = 0; k < frames; ++k)
            peak = std::max(peak, std::fabs(input[c][k]));
        // Only ever raised here; a reader's exchange in between keeps this peak for its next read.
        float current = _maxUV[c].load(std::memory_order_relaxed);
        // A failed exchange reloads current. With peak 0.5 over a stored 0.3, a reader's reset
        // makes current 0.0 and the retry stores 0.5.
        while (peak > current && !_maxUV[c].compare_exchange_weak(current, peak, std::memory_order_acq_rel))
            ;
    }
    KTAudioProcessor::processSamples(input, output, frames);
}
