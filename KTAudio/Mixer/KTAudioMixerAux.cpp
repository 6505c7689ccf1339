/*
 * Runs one aux bus as two steps of the mixer's slice. willRun takes the slice size from the mixer,
 * allocates a stereo input and output pair and starts the effect. prepareOutBuffers gathers the
 * track sends and renders the effect into the output pair, which
 * processSamplesForOutChannelAtIndex then adds to the main out, so the first must come before the
 * second in a slice. Both check _isRunning and _bufferFrames before they touch the buffers.
 * Archives carry the settings, but neither the buffers nor the running state.
 */
#include "KTAudio/Mixer/KTAudioMixerAux.h"

#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTAudio/Processors/KTAudioProcessor.h"
#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMemory.h"
#include "KTFoundation/Strings/KTString.h"

#include <cstring>
#include <initializer_list>

// The inverse calls registered below name their setters by these strings, so a name changed here
// must change there too.
KT_IMPLEMENT_CLASS(KTAudioMixerAux, KTModelObject)
KT_IMPLEMENT_METHOD_TABLE(KTAudioMixerAux, KTModelObject,
    KT_SETTER(KTAudioMixerAux, "_setMixer", "KTAudioMixer *", _setMixer),
    KT_SETTER(KTAudioMixerAux, "setProcessor", "KTAudioProcessor *", setProcessor),
    KT_SETTER(KTAudioMixerAux, "setGainFloatValue", "float", setGainFloatValue))

KTModelObjectChangeKind* KTAudioMixerAux::gainChangeKind()
{
    static KTModelObjectChangeKind* const kind = KTModelObjectChangeKind::createStaticWithName(KTSTR("gainChangeKind"));
    return kind;
}

KTModelObjectChangeKind* KTAudioMixerAux::processorChangeKind()
{
    static KTModelObjectChangeKind* const kind = KTModelObjectChangeKind::createStaticWithName(KTSTR("processorChangeKind"));
    return kind;
}

void KTAudioMixerAux::initObject()
{
    KTModelObject::initObject();
}

void KTAudioMixerAux::releaseObjects()
{
    // The effect is stopped while this object still holds its reference; the superclass is
    // released last.
    if (_processor && _processor->isRunning())
        _processor->stop();
    freeBuffers();
    KTReleaseAndClear(_processor);
    KTModelObject::releaseObjects();
}

KTModelObject* KTAudioMixerAux::getSuperobject()
{
    return _mixer;
}

// Class version 1: mixer reference, return gain, the processor in its plug-in
// form, pre-fader flag. Version 0 holds the processor as a plain object.
void KTAudioMixerAux::encodeWithCoder(KTCoder* coder)
{
    coder->setVersionForClassname(KTSTR("KTAudioMixerAux"), 1);
    KTModelObject::encodeWithCoder(coder);
    coder->encodeObjectReference(_mixer);
    coder->encodeFloat(_returnGain);
    KTAudioProcessor::encodePlugInWithCoder(_processor, coder);
    coder->encodeBool(_isPreFader);
}

void KTAudioMixerAux::initWithCoder(KTCoder* coder)
{
    KTModelObject::initWithCoder(coder);
    // Fields are read in the order encodeWithCoder writes them. The version decides just how the
    // processor is read; the mixer reference is decoded although its value is dropped, because the
    // fields after it would otherwise be read from the wrong place.
    const int version = coder->getVersionForClassname(KTSTR("KTAudioMixerAux"));
    // A back reference, set by the mixer that holds the aux when it wakes.
    coder->decodeObject();
    _mixer = nullptr;
    _returnGain = coder->decodeFloat();
    KTAudioProcessor* processor = version == 0 ? KTCast<KTAudioProcessor>(coder->decodeObject())
                                               : KTAudioProcessor::decodePlugInWithCoder(coder);
    // Archives are outside input: a mixer or device where the effect belongs is no effect.
    if (KTCast<KTAudioMixer>(processor) || KTCast<KTAudioDevice>(processor))
        processor = nullptr;
    KTAssign(_processor, processor);
    _isPreFader = coder->decodeBool();
}

void KTAudioMixerAux::_setMixer(KTAudioMixer* mixer)
{
    // Registered before the assignment, so that undo gets the former mixer, which is null for an
    // aux that had none.
    registerInverseMethodCall("_setMixer", "v@", _mixer);
    _mixer = mixer;
}

void KTAudioMixerAux::setGainFloatValue(float gain)
{
    registerAndFreezeInverseMethodCall("setGainFloatValue", "vf", double(_returnGain));
    _returnGain = gain;
    didChange(gainChangeKind());
}

void KTAudioMixerAux::setProcessor(KTAudioProcessor* processor)
{
    // The extra reference keeps the old effect alive when KTAssign drops the one held by the
    // field.
    KTRef<KTAudioProcessor> old = KTRef<KTAudioProcessor>::retain(_processor);
    if (_mixer)
        _mixer->_willEditObjectGraph();
    if (old.get() && old->isRunning())
        old->stop();
    // The new effect is configured and started before it becomes _processor. With a stopped mixer
    // it is merely stored, and willRun starts it later. Passing the current effect again stops it
    // and, in a running mixer, sets it up afresh.
    if (processor && _mixer && _mixer->isRunning())
        _setupAndRunProcessor(processor);
    KTAssign(_processor, processor);
    if (_mixer)
        _mixer->_didEditObjectGraph();
    // Kept for the rest of the main thread's event, as editors may still show it.
    if (old.get())
        old->retain()->autorelease();
    didChange(processorChangeKind());
}

//==============================================================================
// Start and stop

void KTAudioMixerAux::freeBuffers()
{
    // Pointers and frame count are reset together, so a second call does nothing and a later slice
    // of one frame or more fails the _bufferFrames test.
    for (float** buffers : {_inBuffers, _outBuffers})
        for (int c = 0; c < 2; ++c) {
            if (buffers[c])
                KTFree(buffers[c]);
            buffers[c] = nullptr;
        }
    _bufferFrames = 0;
}

void KTAudioMixerAux::willRun()
{
    // Buffers of an earlier run go first, as the slice size may have changed. With 512 frames,
    // four zeroed buffers of 2048 bytes are made; with no mixer or no frames, none are made and
    // the effect is not started.
    freeBuffers();
    const int32_t frames = _mixer ? _mixer->getSampleFramesPerCycle() : 0;
    if (frames <= 0)
        return;
    for (float** buffers : {_inBuffers, _outBuffers})
        for (int c = 0; c < 2; ++c) {
            buffers[c] = static_cast<float*>(KTMalloc(int64_t(sizeof(float)) * frames));
            std::memset(buffers[c], 0, sizeof(float) * size_t(frames));
        }
    _bufferFrames = frames;
    _setupAndRunProcessor();
    _isRunning = true;
}

void KTAudioMixerAux::didStop()
{
    // The flag goes down before the buffers are freed, since the audio methods test it before
    // using the pointers.
    _isRunning = false;
    if (_processor && _processor->isRunning())
        _processor->stop();
    freeBuffers();
}

void KTAudioMixerAux::_setupAndRunProcessor(KTAudioProcessor* processor)
{
    if (!processor || !_mixer)
        return;
    if (processor->isRunning())
        processor->stop();
    processor->setSampleFramesPerCycle(_mixer->getSampleFramesPerCycle());
    processor->setSampleRate(_mixer->getSampleRate());
    KTAudioChannelFormat input;
    // Stereo input is preferred and mono is the fallback; the output is stereo in both cases
    // because the return path reads two sides. An effect that supports neither stays in the aux
    // but is not run, so prepareOutBuffers leaves silence.
    if (processor->supportsChannelFormats(KTAudioChannelFormatStereo, KTAudioChannelFormatStereo))
        input = KTAudioChannelFormatStereo;
    else if (processor->supportsChannelFormats(KTAudioChannelFormatMono, KTAudioChannelFormatStereo))
        input = KTAudioChannelFormatMono;
    else {
        KTLog("MixerAux: %s does not support mono->stereo or stereo->stereo channel format.",
            processor->getObjectDescription()->getCString());
        return;
    }
    processor->setInputChannelFormat(input);
    processor->setOutputChannelFormat(KTAudioChannelFormatStereo);
    processor->run();
}

//==============================================================================
// The slice

void KTAudioMixerAux::prepareOutBuffers(int32_t frames) noexcept
{
    if (!_isRunning || frames > _bufferFrames)
        return;
    // Cleared before the checks below, so that an aux without a running effect returns silence and
    // not the previous slice. The inputs must start at zero because the sends of several tracks
    // are gathered in them.
    for (int c = 0; c < 2; ++c) {
        std::memset(_inBuffers[c], 0, size_t(frames) * sizeof(float));
        std::memset(_outBuffers[c], 0, size_t(frames) * sizeof(float));
    }
    if (!_processor || !_processor->isRunning() || !_mixer)
        return;
    // Tracks address their sends by the position of the aux in the mixer, so it is looked up for
    // each slice; a negative index means the mixer does not hold this aux.
    const int32_t index = _mixer->getIndexOfAux(this);
    if (index < 0)
        return;
    const int32_t n = _processor->getInputChannelCount();
    KTObject** tracks = _mixer->getTracks()->getBytes();
    const int32_t count = _mixer->getTrackCount();
    for (int i = 0; i < count; ++i) {
        auto* track = static_cast<KTAudioMixerTrack*>(tracks[i]);
        if (track->hasSamplesForAuxAtIndex(index))
            track->processSamplesForAuxAtIndex(_inBuffers, index, n, _isPreFader, frames);
    }
    _mixer->processSamplesOfEmbeddedAudioProcessor(_processor, _inBuffers, _outBuffers, frames);
}

bool KTAudioMixerAux::hasSamplesForOutChannelAtIndex(int32_t channel) noexcept
{
    return _isRunning && _mixer && _mixer->isChannelAtIndexMainOut(channel);
}

void KTAudioMixerAux::processSamplesForOutChannelAtIndex(float* buffer, int32_t channel, int32_t frames) noexcept
{
    if (!_isRunning || !_mixer || frames > _bufferFrames)
        return;
    // Maps a mixer channel to a side of the output pair: if the main out starts at channel 2,
    // channel 3 gives side 1, and channel 4 gives 2 and is ignored.
    const int32_t side = channel - _mixer->getMainOutChannelFirstIndex();
    if (side < 0 || side > 1)
        return;
    const float* source = _outBuffers[side];
    // Read once, so one gain holds for the whole slice. The loop adds to the buffer and so keeps
    // what is already mixed there.
    const float gain = _returnGain;
    for (int32_t s = 0; s < frames; ++s)
        buffer[s] += gain * source[s];
}
