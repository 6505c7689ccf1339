/*
 * Records parameter changes and engine callbacks in plain members that a test reads afterwards.
 * The factory sizes the parameter store and reserves the change log before audio runs;
 * setParameterAtIndex then fills both, and processSamples either renders the ramp or lets the base
 * class process and scales its output by parameter 0.
 */
#include "KTAudioTestProcessors.h"

#include "KTAudio/Processors/KTAudioProcessorEvent.h"
#include "KTFoundation/Collections/KTList.h"

KT_IMPLEMENT_CLASS(KTTestProcessor, KTAudioProcessor)

KTTestProcessor* KTTestProcessor::make(int parameterCount, KTAudioChannelFormat in, KTAudioChannelFormat out)
{
    KTTestProcessor* processor = KTNewObject<KTTestProcessor>();
    processor->parameters.assign(size_t(parameterCount), 0.0f);
    // Room made beforehand: recording a change on the audio thread allocates nothing.
    processor->changes.reserve(8192);
    processor->setInputChannelFormat(in);
    processor->setOutputChannelFormat(out);
    return processor;
}

void KTTestProcessor::setParameterAtIndex(float value, int32_t index)
{
    // A decoded processor learns its parameters from the archive.
    if (index >= int(parameters.size()))
        parameters.resize(size_t(index) + 1, 0.0f);
    // A negative index skips the store, yet it is still logged in changes and passed to the base
    // class.
    if (index >= 0)
        parameters[size_t(index)] = value;
    changes.emplace_back(index, value);
    if (index == 0 && echoToParameter >= 0)
        enqueueEvent(KTAudioProcessorEvent::createWithWithParameter(echoToParameter, value, 0));
    KTAudioProcessor::setParameterAtIndex(value, index);
}

float KTTestProcessor::getParameterAtIndex(int32_t index)
{
    return index >= 0 && index < int(parameters.size()) ? parameters[size_t(index)] : 0.0f;
}

void KTTestProcessor::processSamples(float** input, float** output, int32_t frames)
{
    ++processCount;
    if (isSource) {
        // Channel 1, frame 0 gives 1001. Starting at 1 keeps the first sample apart from silence,
        // and values stay distinct between channels up to 1000 frames.
        for (int c = 0; c < getOutputChannelCount(); ++c)
            for (int k = 0; k < frames; ++k)
                output[c][k] = float(c * 1000 + k + 1);
        return;
    }
    KTAudioProcessor::processSamples(input, output, frames);
    // The gain works on what the base class left in output, so it has to come after that call.
    if (appliesGain)
        for (int c = 0; c < getOutputChannelCount(); ++c)
            for (int k = 0; k < frames; ++k)
                output[c][k] *= parameters.empty() ? 1.0f : parameters[0];
}

void KTTestProcessor::deviceWillRun(KTAudioProcessor* device)
{
    ++willRunCount;
    KTAudioProcessor::deviceWillRun(device);
}

void KTTestProcessor::deviceDidStop(KTAudioProcessor* device)
{
    ++didStopCount;
    KTAudioProcessor::deviceDidStop(device);
}

void KTTestProcessor::deviceWillChangeProperty(KTAudioProcessor*, KTModelObjectChangeKind*)
{
    ++propertyChangeCount;
}

void KTTestProcessor::releaseObjects()
{
    // The texts are released here, before the base class lets go of its own objects.
    KTReleaseAndClear(indexedTexts);
    KTAudioProcessor::releaseObjects();
}
