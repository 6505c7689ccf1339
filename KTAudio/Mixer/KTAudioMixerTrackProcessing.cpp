// The track's work in a slice: filling its buffers, the equaliser and insert
// chains, the four summing paths with fader and balance, metering, device
// input and the MIDI of instrument tracks; and its start and stop.
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTAudio/Mixer/KTReWireAudioProcessor.h"

#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTAudio/Midi/KTMidiEventPacket.h"
#include "KTAudio/Midi/KTMidiQueue.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Mixer/KTAudioMixerInsert.h"
#include "KTAudio/Processors/KTAudioProcessor.h"
#include "KTAudio/Processors/KTAudioProcessorEvent.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Runtime/KTMemory.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// Balance: at the centre both sides pass whole; moving the pan attenuates
// only the far side, linearly, to nothing at the end stop.
inline float leftFactor(float pan) noexcept
{
    // A pan of 0.25 gives 0.75 here and 1.0 from rightFactor; a pan of -1 leaves this side at 1.0
    // and takes the right side to 0.
    return pan > 0.0f ? 1.0f - pan : 1.0f;
}
inline float rightFactor(float pan) noexcept
{
    return pan < 0.0f ? 1.0f + pan : 1.0f;
}
inline void clear(float* buffer, int32_t frames) noexcept
{
    std::memset(buffer, 0, size_t(frames) * sizeof(float));
}
} // namespace

//==============================================================================
// Start and stop (main thread)

void KTAudioMixerTrack::freeBuffers()
{
    // Each pointer is nulled once freed, so a second call, or one before any allocation, does
    // nothing. With _bufferFrames at 0 the slice methods that compare frames against it turn away
    // any slice of one frame or more.
    for (float** buffers : {_outBuffers, _recordingBuffers})
        for (int c = 0; c < 2; ++c) {
            if (buffers[c])
                KTFree(buffers[c]);
            buffers[c] = nullptr;
        }
    _bufferFrames = 0;
}

// Builds everything the audio thread needs, so that a slice finds its buffers and events ready. It
// can be called again without a didStop, because the old buffers are freed before new ones are
// made and _setupAndRunProcessor stops a processor that still runs.
void KTAudioMixerTrack::willRun()
{
    if (!_mixer)
        return;
    if (_isGoingToProcess)
        KTNotificationCenter::getDefaultCenter()->postNotification(KTAudioMixerWillStartProcessingNotificationFunc(), this);
    freeBuffers();
    const int32_t frames = std::max(_mixer->getSampleFramesPerCycle(), 0);
    for (float** buffers : {_outBuffers, _recordingBuffers})
        for (int c = 0; c < 2; ++c) {
            // At least one float is allocated even when the cycle size is 0, so the pointers can
            // be used while _bufferFrames still says 0. The memory is zeroed because a summing
            // path could read it before the first fill.
            buffers[c] = static_cast<float*>(KTMalloc(int64_t(sizeof(float)) * std::max(frames, 1)));
            std::memset(buffers[c], 0, sizeof(float) * size_t(std::max(frames, 1)));
        }
    _bufferFrames = frames;
    // The pool is made once and kept over later stops and starts. Other track types get one only
    // if they have MIDI readers by the time they start.
    if (!_eventPool && (_type == KTAudioMixerInstrumentTrack || !_midiReaders.empty())) {
        _eventPool = KTNewObject<KTList>();
        _eventPool->setCapacity(kSliceEventCapacity);
        KTMidiEvent* placeholder = KTMidiEvent::createEventWith1Byte(0xFE);
        for (int i = 0; i < kSliceEventCapacity; ++i) {
            KTRef<KTAudioProcessorEvent> event = KTRef<KTAudioProcessorEvent>::adopt(KTNewObject<KTAudioProcessorEvent>());
            // The placeholder only gives the object valid contents; drainMidiReader initialises it
            // again with the real event and frame offset.
            event->initWithMidiEvent(placeholder, 0);
            _eventPool->addObject(event.get());
        }
        // The processor may put its own queued events in front of the slice's.
        _midiEvents->setCapacity(kSliceEventCapacity * 2);
    }
    for (int i = 0; i < _inserts->getCount(); ++i)
        getInsertAtIndex(i)->willRun();
    for (int i = 0; i < _equalizers->getCount(); ++i)
        getEqualizerAtIndex(i)->willRun();
    _setupAndRunProcessor();
    if (_type == KTAudioMixerReWireTrack) {
        // If the device is not found here the track still starts, and prepareOutBuffers goes on
        // looking for it.
        if (!_reWireProcessor)
            KTAssign(_reWireProcessor, KTReWireAudioProcessor::getReWireAudioProcessorWithIdentifier(_reWireDeviceIdentifier));
        if (_reWireProcessor) {
            _reWireProcessor->setSampleFramesPerCycle(_mixer->getSampleFramesPerCycle());
            _reWireProcessor->setSampleRate(_mixer->getSampleRate());
            activateReWireChannels();
        }
    }
    _maxClippingUV = 0.0f;
    // With the countdown at 0, the first slice of an audio track that yields samples goes through
    // _resetBuffers.
    _silenceCountdown = 0;
    // Set last, because the slice methods return while it is false and so leave half-built buffers
    // and processors alone.
    _isRunning = true;
}

// A running processor is stopped first, so that cycle size, sample rate and channel formats change
// only while it stands still. It gets no input format, since the track asks it for output, in the
// track's own channel format.
void KTAudioMixerTrack::_setupAndRunProcessor()
{
    if (!_outProcessor || !_mixer)
        return;
    if (_outProcessor->isRunning())
        _outProcessor->stop();
    _outProcessor->setSampleFramesPerCycle(_mixer->getSampleFramesPerCycle());
    _outProcessor->setSampleRate(_mixer->getSampleRate());
    _outProcessor->setInputChannelFormat(KTAudioChannelFormatNone);
    _outProcessor->setOutputChannelFormat(_channelFormat);
    _outProcessor->run();
}

// Callers must have checked _reWireProcessor, which is used here without a test. A stereo track on
// channel 4 switches on 4 and 5; on the last channel it switches on that one alone, and a channel
// out of range switches on nothing.
void KTAudioMixerTrack::activateReWireChannels() noexcept
{
    const int32_t channel = _reWireDeviceChannel;
    if (channel < 0 || channel >= KTReWireAudioProcessor::kReWireAudioChannelCount)
        return;
    _reWireProcessor->setChannelWithIndexActive(channel, true);
    if (_channelFormat == KTAudioChannelFormatStereo && channel + 1 < KTReWireAudioProcessor::kReWireAudioChannelCount)
        _reWireProcessor->setChannelWithIndexActive(channel + 1, true);
}

// Takes the track down in the reverse order of willRun: ReWire, processor, equalisers, inserts,
// and the buffers only after all of them have stopped. _isRunning falls first so that slice
// methods return early, and a second call ends at once.
void KTAudioMixerTrack::didStop()
{
    if (!_isRunning)
        return;
    _isRunning = false;
    logAudioThreadEvents();
    if (_reWireProcessor) {
        _reWireProcessor->stop();
        _reWireProcessor->didStop();
    }
    if (_outProcessor && _outProcessor->isRunning())
        _outProcessor->stop();
    for (int i = 0; i < _equalizers->getCount(); ++i)
        getEqualizerAtIndex(i)->didStop();
    for (int i = 0; i < _inserts->getCount(); ++i)
        getInsertAtIndex(i)->didStop();
    _midiEvents->removeAllObjects();
    freeBuffers();
    if (_isGoingToProcess)
        KTNotificationCenter::getDefaultCenter()->postNotification(KTAudioMixerDidStopProcessingNotificationFunc(), this);
}

//==============================================================================
// Filling the buffers (audio thread)

void KTAudioMixerTrack::_clearOutBuffers() noexcept
{
    // Both channels of both sets are allocated together, so testing one pointer is enough. It
    // clears the full _bufferFrames and not just the current slice.
    if (!_outBuffers[0])
        return;
    for (int c = 0; c < 2; ++c) {
        clear(_outBuffers[c], _bufferFrames);
        clear(_recordingBuffers[c], _bufferFrames);
    }
}

// Fills _outBuffers with the track's signal before fader and balance; the summing paths then read
// it and apply those themselves. It must therefore run before them in each slice. A slice longer
// than the allocated buffers is refused whole, not cut short.
void KTAudioMixerTrack::prepareOutBuffers(int32_t frames) noexcept
{
    if (!_isRunning || !_mixer || frames > _bufferFrames)
        return;
    const int channels = _channelFormat == KTAudioChannelFormatStereo ? 2 : 1;
    // A track that will not process still leaves silence behind, so nothing from an earlier slice
    // lingers in its buffers.
    if (!_isGoingToProcess) {
        for (int c = 0; c < channels; ++c) {
            clear(_outBuffers[c], frames);
            clear(_recordingBuffers[c], frames);
        }
        return;
    }
    // The raw arrays and counts are read once and used again by the chains at the end, so neither
    // list may change during the slice.
    const int equalizerCount = _equalizers->getCount();
    const int insertCount = _inserts->getCount();
    KTObject** equalizers = _equalizers->getBytes();
    KTObject** inserts = _inserts->getBytes();
    for (int i = 0; i < equalizerCount; ++i)
        _mixer->willProcessSamplesOfEmbeddedAudioProcessor(static_cast<KTAudioMixerInsert*>(equalizers[i])->getProcessor());
    for (int i = 0; i < insertCount; ++i)
        _mixer->willProcessSamplesOfEmbeddedAudioProcessor(static_cast<KTAudioMixerInsert*>(inserts[i])->getProcessor());

    switch (_type) {
    case KTAudioMixerAudioTrack:
        if (_isRecording) {
            // With play-through on, takeSamplesForInChannelAtIndex has already copied the device
            // input into _outBuffers, so clearing here would wipe it. Input must therefore be
            // delivered before this call.
            if (!_mixer->isPlayingThrough())
                for (int c = 0; c < channels; ++c) {
                    clear(_outBuffers[c], frames);
                    clear(_recordingBuffers[c], frames);
                }
            KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager();
            KTAudioTimeStamp* now = manager ? manager->getCurrentTimeStamp() : nullptr;
            if (manager && manager->isPlaying() && now && now->isSongTimeValid() && _outProcessor) {
                const double songTime = now->getSongTime();
                bool outside = false;
                if (_mixer->hasValidPunchRange()) {
                    KTAudioTimeStamp* in = _mixer->getPunchInTimeStamp();
                    KTAudioTimeStamp* out = _mixer->getPunchOutTimeStamp();
                    // Both comparisons are strict, so the end points count as inside. With a range
                    // of 10.0 to 20.0, a slice at 9.5 is outside and one at 10.0 is inside. No
                    // punch margin applies here, unlike in captureInput.
                    outside = (in && in->getSongTime() > songTime) || (out && songTime > out->getSongTime());
                }
                // While input is recorded inside the punch range the track's own material stays
                // silent; outside it, or in another recording mode, the processor runs in place on
                // the buffers.
                if (_mixer->getRecordingMode() != QVAudioMixerTrackInputRecording || outside)
                    _outProcessor->processSamples(_outBuffers, _outBuffers, frames);
            }
            _silenceCountdown = _silenceHold;
        } else if (_outProcessor && _mixer->isPlaying()) {
            _outProcessor->getOutput(_outBuffers, frames);
            // Output recording and the permanently processed track count as sounding even when the
            // processor yields nothing, so their slices always reach the chains and captureOutput.
            if (_outProcessor->getProcessedSampleRange().length > 0 || _isRecordingOutput || _isRecordingOutputEnabled
                || _mixer->getPermanentlyProcessedTrack() == this) {
                if (_silenceCountdown == 0)
                    _resetBuffers();
                _silenceCountdown = _silenceHold;
            } else if (_silenceCountdown == 0) {
                // The countdown lets equaliser and insert tails ring out. With a hold of 3, three
                // empty slices still pass through the chains while it falls to 2, 1 and 0; the
                // fourth returns here and skips them.
                return;
            } else {
                --_silenceCountdown;
            }
        } else {
            _clearOutBuffers();
        }
        break;
    case KTAudioMixerGroupTrack: {
        // Members add to the buffers, so these must start from zero. Each member's own buffers
        // must already be filled for this slice, or the group would mix what they held before. A
        // track routed to itself is left out, as it would add its buffer to itself.
        _clearOutBuffers();
        KTObject** tracks = _mixer->getTracks()->getBytes();
        const int count = _mixer->getTrackCount();
        for (int i = 0; i < count; ++i) {
            auto* track = static_cast<KTAudioMixerTrack*>(tracks[i]);
            if (track != this && track->_outGroupTrack == this)
                track->processSamplesForGroupTrack(this, _outBuffers, frames);
        }
        break;
    }
    case KTAudioMixerInstrumentTrack:
        if (_outProcessor) {
            // Events must reach the processor before getOutput renders them, and the list stays
            // filled until it returns, because the processor was given that very list.
            processMidi(frames);
            _mixer->willProcessSamplesOfEmbeddedAudioProcessor(_outProcessor);
            _outProcessor->getOutput(_outBuffers, frames);
            // The events go back to the pool.
            _midiEvents->removeAllObjects();
        } else {
            _clearOutBuffers();
        }
        break;
    case KTAudioMixerReWireTrack:
        if (!_reWireProcessor) {
            // Looked up again in every slice until the device is there; never waits.
            _reWireProcessor =
                KTReWireAudioProcessor::_findReWireAudioProcessorWithIdentifierWithoutWaiting(_reWireDeviceIdentifier);
            if (_reWireProcessor)
                activateReWireChannels();
        }
        if (_reWireProcessor)
            _reWireProcessor->processSamplesForChannelWithAudioFormat(_outBuffers, _reWireDeviceChannel, _channelFormat,
                frames);
        else
            _clearOutBuffers();
        break;
    default:
        _clearOutBuffers();
        break;
    }

    // Equalisers run before inserts, each working on the result of the one before it. Slots that
    // are empty, not running or bypassed leave the signal as it is.
    for (int i = 0; i < equalizerCount; ++i) {
        auto* slot = static_cast<KTAudioMixerInsert*>(equalizers[i]);
        KTAudioProcessor* processor = slot->getProcessor();
        if (!processor || !processor->isRunning() || slot->isBypassing())
            continue;
        // Input and output are the same buffers here, so a processor that cannot work in place is
        // skipped. The event is only noted, and logAudioThreadEvents prints it later, away from
        // the audio thread.
        if (processor->canProcessOnInputBuffers())
            processor->processSamples(_outBuffers, _outBuffers, frames);
        else
            noteAudioThreadEvent(kEqualizerCannotProcessInPlace);
    }
    for (int i = 0; i < insertCount; ++i) {
        auto* slot = static_cast<KTAudioMixerInsert*>(inserts[i]);
        KTAudioProcessor* processor = slot->getProcessor();
        if (!processor || !processor->isRunning() || slot->isBypassing())
            continue;
        if (processor->canProcessOnInputBuffers())
            processor->processSamples(_outBuffers, _outBuffers, frames);
        else
            noteAudioThreadEvent(kInsertCannotProcessInPlace);
    }
    // Recorded after the chains but before any summing path, so captureOutput applies fader and
    // balance on its own.
    if (_isRecordingOutput)
        captureOutput(frames);
}

//==============================================================================
// Summing paths (audio thread)

bool KTAudioMixerTrack::hasSamplesForOutChannelAtIndex(int32_t channel) noexcept
{
    if (!_isGoingToProcess || !_mixer)
        return false;
    if (_isRoutedToMainOut && _mixer->isChannelAtIndexMainOut(channel))
        return true;
    if (_outGroupTrack)
        return false;
    // The range is half open: a first channel of 2 with a count of 2 covers channels 2 and 3.
    return !_isRoutedToMainOut && channel >= _outChannelFirstIndex && channel < _outChannelFirstIndex + _outChannelCount;
}

void KTAudioMixerTrack::raisePeak(float peak) noexcept
{
    // A meter resetting between the load and the exchange keeps this peak for its next read.
    float current = _maxUV.load(std::memory_order_relaxed);
    // A failed exchange loads the stored value into current, so the test is made afresh and the
    // loop ends once the stored peak is at least as high. A spurious failure just goes round
    // again.
    while (peak > current && !_maxUV.compare_exchange_weak(current, peak, std::memory_order_acq_rel))
        ;
}

// While the track is armed the meter shows device input, raised in takeSamplesForInChannelAtIndex,
// so output peaks are ignored. _maxClippingUV only rises here and goes back to 0 in willRun.
void KTAudioMixerTrack::meter(float peak) noexcept
{
    if (!_tracksMaxUV || _isRecording)
        return;
    raisePeak(peak);
    if (peak > _maxClippingUV)
        _maxClippingUV = peak;
}

// Called once for each output channel and adds to what the buffer holds, so the caller must have
// cleared it. Tracks in a group add nothing here, as their signal arrives through the group's own
// buffers.
void KTAudioMixerTrack::processSamplesForOutChannelAtIndex(float* buffer, int32_t channel, int32_t frames) noexcept
{
    if (!_isRunning || !_isGoingToProcess || isIdle() || _outGroupTrack || frames > _bufferFrames || !_mixer)
        return;
    int32_t f, c;
    if (_isRoutedToMainOut) {
        f = _mixer->getMainOutChannelFirstIndex();
        c = _mixer->getMainOutChannelCount();
    } else {
        f = _outChannelFirstIndex;
        c = _outChannelCount;
    }
    const float g = _gain;
    const bool stereo = _channelFormat == KTAudioChannelFormatStereo;
    float peak = 0.0f;
    // Only a two-channel output uses the balance. With first channel 2, pan 0.5 and gain 0.8,
    // channel 2 gets the left signal times 0.4 and channel 3 the right times 0.8. A mono track
    // feeds its one buffer to both sides.
    if (c == 2) {
        const float* source;
        float factor;
        if (channel == f) {
            source = _outBuffers[0];
            factor = leftFactor(_pan) * g;
        } else if (channel == f + 1) {
            source = stereo ? _outBuffers[1] : _outBuffers[0];
            factor = rightFactor(_pan) * g;
        } else {
            return;
        }
        for (int32_t s = 0; s < frames; ++s) {
            const float value = factor * source[s];
            buffer[s] += value;
            peak = std::max(peak, std::fabs(value));
        }
    } else {
        // With any other channel count only the first channel receives the track, and the pan has
        // no effect.
        if (channel != f)
            return;
        if (stereo) {
            // Halving the sum keeps the level: two equal channels come out as loud as either one
            // alone.
            const float half = 0.5f * g;
            for (int32_t s = 0; s < frames; ++s) {
                const float value = half * (_outBuffers[0][s] + _outBuffers[1][s]);
                buffer[s] += value;
                peak = std::max(peak, std::fabs(value));
            }
        } else {
            for (int32_t s = 0; s < frames; ++s) {
                const float value = g * _outBuffers[0][s];
                buffer[s] += value;
                peak = std::max(peak, std::fabs(value));
            }
        }
    }
    meter(peak);
}

// n is the number of aux channels; values other than 1 and 2 add nothing. Sends do not touch the
// meter, so a track with several sends is not metered again for each.
void KTAudioMixerTrack::processSamplesForAuxAtIndex(float** auxBuffers, int32_t auxIndex, int32_t n, bool isPreFader,
    int32_t frames) noexcept
{
    if (!_isRunning || !_isGoingToProcess || frames > _bufferFrames)
        return;
    if (auxIndex < 0 || auxIndex >= _auxGains->getCount())
        return;
    const float send = static_cast<const float*>(_auxGains->getBytes())[auxIndex];
    // With a send of 0.5 and a fader at 0.5, a pre-fader send passes 0.5 and a post-fader one
    // 0.25. The balance applies to both kinds.
    const float s = isPreFader ? send : send * _gain;
    const float l = leftFactor(_pan), r = rightFactor(_pan);
    const bool stereo = _channelFormat == KTAudioChannelFormatStereo;
    if (n == 1) {
        float* target = auxBuffers[0];
        if (!stereo) {
            for (int32_t i = 0; i < frames; ++i)
                target[i] += s * _outBuffers[0][i];
        } else {
            // Dividing by l + r makes a weighted average, so equal channels come out at exactly s
            // at any pan from -1 to 1. At pan 0.5 the result is (0.5 L + R) / 1.5 times s. Within
            // that range the sum is at least 1; the test avoids a division by zero at a pan of 2,
            // where l is -1 and r is 1.
            const float k = l + r > 0.0f ? s / (l + r) : 0.0f;
            for (int32_t i = 0; i < frames; ++i)
                target[i] += k * (l * _outBuffers[0][i] + r * _outBuffers[1][i]);
        }
    } else if (n == 2) {
        const float* right = stereo ? _outBuffers[1] : _outBuffers[0];
        for (int32_t i = 0; i < frames; ++i) {
            auxBuffers[0][i] += s * l * _outBuffers[0][i];
            auxBuffers[1][i] += s * r * right[i];
        }
    }
}

// Called by the group's prepareOutBuffers, which has already checked that this track belongs to
// it; here only the presence of some group is tested. This is where grouped tracks are metered,
// since the output path turns them away.
void KTAudioMixerTrack::processSamplesForGroupTrack(KTAudioMixerTrack* group, float** groupBuffers, int32_t frames) noexcept
{
    if (!_isRunning || !_isGoingToProcess || !_outGroupTrack || frames > _bufferFrames)
        return;
    const int d = group->_channelFormat == KTAudioChannelFormatStereo ? 2 : 1;
    const float g = _gain;
    const float l = leftFactor(_pan), r = rightFactor(_pan);
    const bool stereo = _channelFormat == KTAudioChannelFormatStereo;
    float peak = 0.0f;
    // Folding to mono follows the same weighted average as the aux sends. A mono track into a mono
    // group ignores the pan.
    if (d == 1) {
        float* target = groupBuffers[0];
        if (!stereo) {
            for (int32_t i = 0; i < frames; ++i) {
                const float value = g * _outBuffers[0][i];
                target[i] += value;
                peak = std::max(peak, std::fabs(value));
            }
        } else {
            const float k = l + r > 0.0f ? g / (l + r) : 0.0f;
            for (int32_t i = 0; i < frames; ++i) {
                const float value = k * (l * _outBuffers[0][i] + r * _outBuffers[1][i]);
                target[i] += value;
                peak = std::max(peak, std::fabs(value));
            }
        }
    } else {
        const float* right = stereo ? _outBuffers[1] : _outBuffers[0];
        for (int32_t i = 0; i < frames; ++i) {
            const float left = l * g * _outBuffers[0][i];
            const float rightValue = r * g * right[i];
            groupBuffers[0][i] += left;
            groupBuffers[1][i] += rightValue;
            peak = std::max(peak, std::max(std::fabs(left), std::fabs(rightValue)));
        }
    }
    meter(peak);
}

// Writes fader and balance into the buffers themselves. The summing paths multiply by them too, so
// using both on the same frames applies them twice. The range must fit: with 512 buffer frames,
// offset 256 and 256 frames pass, while offset 257 is refused.
void KTAudioMixerTrack::applyGainAndPanoramaToOutBuffers(int32_t offset, int32_t frames) noexcept
{
    if (!_isRunning || !_isGoingToProcess || isIdle() || !_outProcessor || frames < 1 || offset < 0
        || offset + frames > _bufferFrames)
        return;
    float factors[2] = {_gain, _gain};
    if (_channelFormat == KTAudioChannelFormatStereo) {
        if (_pan > 0.0f)
            factors[0] = _gain * (1.0f - _pan);
        if (_pan < 0.0f)
            factors[1] = _gain * (_pan + 1.0f);
    }
    const int channels = _channelFormat == KTAudioChannelFormatStereo ? 2 : 1;
    for (int c = 0; c < channels; ++c) {
        // A factor of exactly 1 would change nothing, so the channel is skipped.
        if (factors[c] == 1.0f)
            continue;
        float* buffer = _outBuffers[c] + offset;
        for (int32_t i = 0; i < frames; ++i)
            buffer[i] *= factors[c];
    }
}

//==============================================================================
// Device input (audio thread)

bool KTAudioMixerTrack::takesSamplesForInChannelAtIndex(int32_t channel) noexcept
{
    // Only the first input channel answers true, because the block for it carries all of the
    // track's channels at once.
    return _isRecording && channel == _inChannelFirstIndex;
}

// Serves three ends in turn: the input meter, play-through into _outBuffers, and the recording
// file. captureInput makes its own decision, so a block can be metered and heard without being
// kept.
void KTAudioMixerTrack::takeSamplesForInChannelAtIndex(float** input, int32_t, KTAudioChannelFormat format,
    int32_t frames) noexcept
{
    if (!_isRunning || !_mixer || frames > _bufferFrames)
        return;
    const int channels = KTAudioChannelCountForFormat(format);
    if (_tracksMaxUV && _isRecording) {
        float peak = 0.0f;
        for (int c = 0; c < channels; ++c)
            for (int32_t i = 0; i < frames; ++i)
                peak = std::max(peak, std::fabs(input[c][i]));
        raisePeak(peak);
    }
    if (_isRecording && _mixer->isPlayingThrough()) {
        std::memcpy(_outBuffers[0], input[0], size_t(frames) * sizeof(float));
        // A mono input is copied to both sides, so a stereo track does not play old samples on the
        // right.
        if (_channelFormat == KTAudioChannelFormatStereo)
            std::memcpy(_outBuffers[1], channels >= 2 ? input[1] : input[0], size_t(frames) * sizeof(float));
    }
    captureInput(input, frames);
}

//==============================================================================
// MIDI of instrument tracks (audio thread)

KTAudioProcessorEvent* KTAudioMixerTrack::takePooledEvent() noexcept
{
    return KTAudioProcessorEvent::takeFreeEventFromPool(_eventPool, &_poolIndex);
}

// Moves events from one reader into _midiEvents until the reader is empty, the list is full or the
// pool has no free event. The capacity is shared, so readers drained earlier take their room
// first.
void KTAudioMixerTrack::drainMidiReader(KTMidiQueueReader& reader, int32_t frames, bool timed, double sliceStart, double rate) noexcept
{
    KTMidiEventPacket* packet = nullptr;
    while (_midiEvents->getCount() < kSliceEventCapacity) {
        // The event is only peeked at until a pooled object is in hand; if none is free it stays
        // in the queue for a later slice instead of being lost.
        KTMidiEvent* midi = reader.peekEvent(&packet);
        if (!midi)
            return;
        KTAudioProcessorEvent* event = takePooledEvent();
        if (!event)
            return;
        reader.skipEvent();
        int32_t offset = 0;
        if (timed) {
            // At 44100 Hz, an event 0.005 s after the slice's start gives 220.5 and lands on frame
            // 220. Events that are late, or lie beyond the slice, go to frame 0.
            const double position = std::trunc((packet->getTimestamp() - sliceStart) * rate);
            // The comparisons also turn NaN into the slice's start.
            offset = position >= 0.0 && position < double(frames) ? int32_t(position) : 0;
        }
        event->initWithMidiEvent(midi, offset);
        // Processors read a slice's events in frame order; among equal frames
        // the order of arrival stays.
        int index = _midiEvents->getCount();
        KTObject** slots = _midiEvents->getBytes();
        // The search runs from the end, so events already in order need no step back. With 0, 64
        // and 128 listed, a new 64 goes between the old 64 and 128.
        while (index > 0 && static_cast<KTAudioProcessorEvent*>(slots[index - 1])->getSampleIndex() > offset)
            --index;
        _midiEvents->insertObjectAtIndex(event, index);
    }
}

void KTAudioMixerTrack::processMidi(int32_t frames) noexcept
{
    // Emptied before the processor test, so events never carry over from an earlier slice.
    _midiEvents->removeAllObjects();
    if (!_outProcessor)
        return;
    KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager();
    KTAudioTimeStamp* stamp = manager ? manager->getCurrentTimeStamp() : nullptr;
    const double rate = _mixer->getSampleRate();
    // Offsets need a valid system time and a positive rate, which also guards the division below.
    // Without them every event goes to frame 0.
    bool timed = stamp && stamp->isSystemTimeValid() && rate > 0.0;
    const double start = timed ? stamp->getSystemTime() : 0.0;
    if (timed && start + double(frames) / rate == 0.0)
        timed = false;
    // The instrument's own queue and the system sources go to the processor
    // together: handing it the sources' events in place of the queue's would
    // drop every note the arrangement sends while a keyboard is connected.
    // The instrument's own queue is timed; system sources play at the slice's start.
    for (size_t i = 0; i < _midiReaders.size(); ++i) {
        const bool isInQueue = _midiReaders[i].getQueue() == _midiInQueue;
        drainMidiReader(_midiReaders[i], frames, timed && isInQueue, start, rate);
    }
    _outProcessor->setTimeStampForNextProcessingSlice(nullptr);
    _outProcessor->setTimeEnvironmentForNextProcessingSlice(nullptr);
    _outProcessor->setEventsForNextProcessingSlice(_midiEvents);
}
