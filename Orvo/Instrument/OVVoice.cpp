// OVVoice: starting a key's phrase, rendering it with gain ramps, panorama,
// modulation, cycle wrap, release fade and export, and ending it.
#include "Orvo/Instrument/OVVoice.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Resynthesis/QVHarmovaProcessor.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTRealTimeCheck.h"
#include "Orvo/Instrument/OVInstrument.h"
#include "Orvo/Programs/OVKeyMapping.h"
#include "Orvo/Programs/OVProgram.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Turns a key press into scaled and panned samples, with startNote, processSamples and didStopNote
// sharing _keyMapping, _playInfo and _timeStamp. startNote publishes the mapping, lends the
// track's processor the voice's own play info and puts the time stamp at the mapping's start. Each
// processSamples call works out fresh targets, renders at the stamp's song time, advances the
// stamp and then applies gain, release fade and export in that order. didStopNote gives the
// processor its arrangement's play info back and lets go of the mapping last. The target getters
// read _keyMapping, so it has to be published before they are asked. The wrap buffers are
// allocated in willRun and freed in didStop.
KT_IMPLEMENT_CLASS(OVVoice, KTPolyMidiInstrumentVoice)

namespace {

// One value for all voices, readable from any thread. Relaxed order is enough because no other
// data is handed over with it.
std::atomic<float> auditionGain{1.0f};
std::atomic<bool> auditioning{false};

// The largest output a voice is given: a bus of 16 channels, with room.
constexpr int kMaximumChannels = 64;

// NaN is tested first because std::clamp would pass it through: its comparisons with NaN are all
// false. Silence is the fallback, so a bad gain cannot reach the output.
float clampGain(float value) noexcept { return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 2.0f); }

// The fallback for NaN is 1, not 0, because the result is multiplied into the arrangement's pitch
// or formant, where 1 changes nothing.
float clampFactor(float value, float high) noexcept { return std::isnan(value) ? 1.0f : std::clamp(value, 0.0f, high); }

// A null arrangement or a null track list counts as 0 tracks, so callers can loop or test without
// checking for null themselves.
int trackCountOf(QVArrangement* arrangement) noexcept
{
    KTList* tracks = arrangement ? arrangement->getTracks() : nullptr;
    return tracks ? tracks->getCount() : 0;
}

// The index is not checked and the arrangement must not be null: callers ask trackCountOf first.
// The result may be null for a track without a processor.
QVHarmovaProcessor* processorOfTrack(QVArrangement* arrangement, int index) noexcept
{
    return static_cast<QVTrack*>(arrangement->getTracks()->getBytes()[index])->getProcessor();
}

double songTimeOf(KTAudioTimeStamp* stamp) noexcept
{
    return stamp && stamp->isSongTimeValid() ? stamp->getSongTime() : 0.0;
}

} // namespace

//==============================================================================
// Life cycle

void OVVoice::initObject()
{
    KTPolyMidiInstrumentVoice::initObject();
    _timeStamp = KTNewObject<KTAudioTimeStamp>();
    _timeStamp->setSongTime(0.0);
    _velocityFactor = 1.0f;
    _currentLeftGain = _currentRightGain = 1.0f;
}

void OVVoice::releaseObjects()
{
    releaseWrapBuffers();
    KTReleaseAndClear(_timeStamp);
    KTPolyMidiInstrumentVoice::releaseObjects();
}

void OVVoice::willRun()
{
    KTPolyMidiInstrumentVoice::willRun();
    // Frees the buffers of an earlier run first, so that a second willRun without a didStop does
    // not leak them.
    releaseWrapBuffers();
    // Sized from the device's buffer: the wrap renders one buffer.
    _wrapFrames = std::max<int32_t>(_sampleFramesPerCycle, 1);
    for (float*& buffer : _wrapBuffers)
        buffer = new float[size_t(_wrapFrames)]();
}

void OVVoice::didStop()
{
    KTPolyMidiInstrumentVoice::didStop();
    releaseWrapBuffers();
}

// Can be called repeatedly, as the pointers are nulled. With _wrapFrames at 0 a later cycle wrap
// renders nothing into the missing buffers.
void OVVoice::releaseWrapBuffers()
{
    for (float*& buffer : _wrapBuffers) {
        delete[] buffer;
        buffer = nullptr;
    }
    _wrapFrames = 0;
}

OVInstrument* OVVoice::getInstrument() const
{
    return KTCast<OVInstrument>(_instrument);
}

//==============================================================================
// Audition

void OVVoice::setAuditionGain(float gain) { auditionGain.store(gain, std::memory_order_relaxed); }

float OVVoice::getAuditionGain() { return auditionGain.load(std::memory_order_relaxed); }

bool OVVoice::isAuditioning() { return auditioning.load(std::memory_order_relaxed); }

void OVVoice::setAuditioning(bool flag) { auditioning.store(flag, std::memory_order_relaxed); }

//==============================================================================
// Targets

float OVVoice::getTargetGain() const noexcept
{
    OVInstrument* instrument = getInstrument();
    if (!_keyMapping || !instrument)
        return 1.0f;
    // The product is limited, not its factors: velocity 127 (factor 1) with a mapping gain of 1.5
    // and a modulation of 2 gives 3, which becomes 2.
    return clampGain(_velocityFactor * _keyMapping->getGain()
        * instrument->getCurrentVolumeModulationForKey(_keyMapping->getKey()));
}

float OVVoice::getTargetPanorama() const noexcept
{
    OVInstrument* instrument = getInstrument();
    if (!_keyMapping || !instrument)
        return 0.0f;
    // The sum is limited, so a mapping at 0.8 with a modulation of 0.5 sits at 1, fully right.
    return std::clamp(_keyMapping->getPanorama() + instrument->getCurrentPanoramaModulationForKey(_keyMapping->getKey()),
        -1.0f, 1.0f);
}

float OVVoice::getTargetPitchFactor() const noexcept
{
    OVInstrument* instrument = getInstrument();
    if (!_keyMapping || !instrument)
        return 1.0f;
    return clampFactor(instrument->getCurrentPitchModulationForKey(_keyMapping->getKey()), 2.0f);
}

float OVVoice::getTargetFormantFactor() const noexcept
{
    OVInstrument* instrument = getInstrument();
    if (!_keyMapping || !instrument)
        return 1.0f;
    return clampFactor(instrument->getCurrentFormantModulationForKey(_keyMapping->getKey()), 4.0f);
}

void OVVoice::applyPanorama(float panorama, float* left, float* right) noexcept
{
    // Only the side away from the sound is lowered: 0.25 leaves right alone and scales left by
    // 0.75. Exactly -1 or 1 also silences the far side, through the scaling branches. The first
    // two branches keep values outside the range from producing a negative gain.
    if (panorama < -1.0f)
        *right = 0.0f;
    else if (panorama > 1.0f)
        *left = 0.0f;
    else if (panorama > 0.0f)
        *left *= 1.0f - panorama;
    else if (panorama < 0.0f)
        *right *= 1.0f + panorama;
}

//==============================================================================
// Starting and ending

void OVVoice::startNote(uint8_t key, uint8_t velocity, int32_t sampleIndex)
{
    // The flag is shared, so any note started here takes the audition gain out of every voice's
    // target.
    setAuditioning(false);
    OVInstrument* instrument = getInstrument();
    OVProgram* program = instrument ? instrument->getCurrentProgram() : nullptr;
    OVKeyMapping* mapping = program ? program->getMappingForKey(key) : nullptr;
    QVArrangement* arrangement = mapping ? mapping->getArrangement() : nullptr;
    // Returning before anything is published, and before the base class hears of the note, is what
    // keeps the voice free for another key.
    if (!arrangement || trackCountOf(arrangement) == 0)
        return;
    // Has to come before getTargetGain and the pitch and formant targets below, which return
    // neutral values while there is no mapping.
    publishKeyMapping(mapping);
    _rampSamplesLeft = 0;
    _leftGainStep = _rightGainStep = 0.0f;
    _velocityFactor = float(velocity) / 127.0f;

    const uint8_t mappingKey = mapping->getKey();
    const float gain = getTargetGain();
    // The gains jump to their targets instead of ramping, so the attack of the phrase is heard at
    // full level. The first buffer ramps only if its target differs from this one.
    _currentLeftGain = _currentRightGain = gain;
    if (instrument)
        applyPanorama(mapping->getPanorama() + instrument->getCurrentPanoramaModulationForKey(mappingKey),
            &_currentLeftGain, &_currentRightGain);

    KTAudioTimeManager* timeManager = mapping->getTimeManager();
    const double playTempo = arrangement->getArrangementPlayTempo();
    // Song time covered by one device buffer: 512 frames at 44100 Hz with a play tempo of 2 give
    // about 0.0232. processSamples sets it again from the real frame count.
    timeManager->setCurrentBufferSongDuration(double(_sampleFramesPerCycle) / getRenderSampleRate() * playTempo);
    timeManager->setCurrentTimeStamp(_timeStamp);
    _timeStamp->setSongTime(mapping->getStartSongTime());

    // The voice works on its own play info so that its modulated pitch and formant factors are not
    // written into the arrangement's.
    _playInfo = playInfoStruct::copyShared(*arrangement->getPlayInfo());
    _playInfo.pitchFactor = getTargetPitchFactor() * arrangement->getArrangementPitch();
    _playInfo.formantFactor = getTargetFormantFactor() * arrangement->getArrangementFormant();

    _processor = processorOfTrack(arrangement, 0);
    // The processor gets the address of _playInfo, which must therefore stay valid until
    // didStopNote hands it the arrangement's play info again. The time stamp and factors are set
    // before initProcess runs.
    if (_processor) {
        _processor->setPlayInfo(&_playInfo);
        _processor->initProcess();
    }
    timeManager->_setPlayingDirectly(true);
    KTPolyMidiInstrumentVoice::startNote(key, velocity, sampleIndex);
}

void OVVoice::didStopNote()
{
    // Kept in a local, since the mapping is still needed after the base class has ended the note.
    OVKeyMapping* mapping = _keyMapping;
    QVArrangement* arrangement = mapping ? mapping->getArrangement() : nullptr;
    if (mapping)
        mapping->getTimeManager()->_setPlayingDirectly(false);
    if (_processor && arrangement)
        _processor->setPlayInfo(arrangement->getPlayInfo());
    KTPolyMidiInstrumentVoice::didStopNote();
    if (arrangement && trackCountOf(arrangement) > 0)
        static_cast<QVTrack*>(arrangement->getTracks()->getBytes()[0])->resetRunningState();
    // A pool voice forgets a mapping it no longer plays, so that a parked
    // mapping released later leaves no pointer behind; the preview voice owns
    // its mappings.
    if (mapping && mapping->getVoice() != this)
        publishKeyMapping(nullptr);
}

void OVVoice::playingArrangementFinished() {}

//==============================================================================
// Rendering

void OVVoice::renderPhrase(float** pair, int32_t frames) noexcept
{
    // startNote stores the first track's processor here; the loop below runs only when that track
    // had none.
    if (_processor) {
        _processor->processSamples(pair, pair, frames);
        return;
    }
    // A phrase of several tracks (the preview's): every track's processor.
    QVArrangement* arrangement = _keyMapping ? _keyMapping->getArrangement() : nullptr;
    for (int i = 0; i < trackCountOf(arrangement); ++i)
        if (QVHarmovaProcessor* processor = processorOfTrack(arrangement, i))
            processor->processSamples(pair, pair, frames);
}

void OVVoice::processSamples(float** input, float** output, int32_t frames)
{
    // These early returns come before _inRender is raised, so the flag cannot be left standing.
    if (!_isPlaying || !_keyMapping || frames <= 0 || !output)
        return;
    const int channelCount = std::min(getOutputChannelCount(), kMaximumChannels);
    if (channelCount <= 0)
        return;
    if (_startSampleIndex != 0) {
        // The note starts inside this buffer: only the rest is rendered.
        const int32_t offset = std::clamp(_startSampleIndex, 0, frames - 1);
        // Cleared before the call below, which would otherwise recurse without end. An index past
        // the buffer was clamped to its last frame: 600 in a buffer of 512 becomes 511, leaving
        // one frame to render.
        _startSampleIndex = 0;
        float* shifted[kMaximumChannels];
        for (int c = 0; c < channelCount; ++c)
            shifted[c] = output[c] + offset;
        processSamples(input, shifted, frames - offset);
        return;
    }
    _inRender.store(true, std::memory_order_release);
    OVKeyMapping* mapping = _keyMapping;
    QVArrangement* arrangement = mapping->getArrangement();

    // The output pair.
    const int first = mapping->getFirstOutputChannelndex();
    float* pair[2] = {nullptr, nullptr};
    // Both channels of the pair must exist: with 8 channels, 6 is the last valid first channel,
    // and 7 or a negative number falls back to channels 0 and 1. A mono output leaves pair[1]
    // null, which the later steps test for.
    if (first >= 0 && first < channelCount - 1) {
        pair[0] = output[first];
        pair[1] = output[first + 1];
    } else if (channelCount == 1) {
        pair[0] = output[0];
    } else {
        pair[0] = output[0];
        pair[1] = output[1];
    }

    // Target gains; a change starts a new ramp from the current gains.
    float target = getTargetGain();
    if (isAuditioning())
        target *= getAuditionGain();
    float targetLeft = target, targetRight = target;
    if (channelCount > 1)
        applyPanorama(getTargetPanorama(), &targetLeft, &targetRight);
    // While a ramp runs it is restarted only by a new target, so that a
    // change takes 441 samples whatever the buffer size.
    const float fromLeft = _rampSamplesLeft > 0 ? _targetLeftGain : _currentLeftGain;
    const float fromRight = _rampSamplesLeft > 0 ? _targetRightGain : _currentRightGain;
    // While a ramp runs, the comparison is with its goal, because the current gain differs from
    // the target until the end. A new goal in mid-ramp starts from the gain reached so far, so
    // there is no jump. From 1.0 to 0.5 the step is -0.5 / 441, about -0.00113 per sample.
    if (!(targetLeft == fromLeft) || !(targetRight == fromRight)) {
        _rampSamplesLeft = kGainRampSamples;
        _targetLeftGain = targetLeft;
        _targetRightGain = targetRight;
        _rightGainStep = (targetRight - _currentRightGain) / float(kGainRampSamples);
        _leftGainStep = (targetLeft - _currentLeftGain) / float(kGainRampSamples);
    }

    // Tempo and modulation of this buffer.
    KTAudioTimeManager* timeManager = mapping->getTimeManager();
    const double playTempo = arrangement ? arrangement->getArrangementPlayTempo() : 1.0;
    const double bufferDuration = double(frames) / getRenderSampleRate() * playTempo;
    // Set before rendering and read back for the wrap below, so both use the song time of this
    // buffer's actual length.
    timeManager->setCurrentBufferSongDuration(bufferDuration);
    timeManager->_setTempo(playTempo);
    if (arrangement) {
        _playInfo.pitchFactor = getTargetPitchFactor() * arrangement->getArrangementPitch();
        _playInfo.formantFactor = getTargetFormantFactor() * arrangement->getArrangementFormant();
    }

    // Renders at the stamp's present song time; the stamp moves on only afterwards.
    renderPhrase(pair, frames);

    // Advance, wrapping around the cycle.
    double t1 = songTimeOf(_timeStamp) + bufferDuration;
    const double cycleStart = mapping->getCycleStartSongTime();
    const double cycleEnd = mapping->getCycleEndSongTime();
    const double cycleLength = cycleEnd - cycleStart;
    const double duration = timeManager->getCurrentBufferSongDuration();
    // Ending exactly on the cycle end does not wrap yet; the next buffer does. The minimum length
    // keeps an empty or tiny cycle from wrapping at every buffer.
    if ((timeManager->getCycleMode() == 1 || _continues) && cycleLength > 0.01 && t1 > cycleEnd) {
        // The start of this buffer moved back by one cycle. With a cycle from 0 to 4 and a buffer
        // of 0.5 starting at 3.75, t1 is 4.25 and w is -0.25. The second rendering then runs from
        // -0.25 to 0.25, in step with the first, and t1 ends at 0.25.
        const double w = t1 - cycleLength - duration;
        if (_continues)
            playingArrangementFinished();
        _timeStamp->setSongTime(w);
        const int32_t wrapped = std::min(frames, _wrapFrames);
        for (int c = 0; c < 2 && _wrapBuffers[c]; ++c)
            std::memset(_wrapBuffers[c], 0, size_t(wrapped) * sizeof(float));
        // Must follow the setSongTime above, which places this second rendering one cycle earlier.
        if (_processor && wrapped > 0)
            _processor->processSamples(_wrapBuffers, _wrapBuffers, wrapped);
        float a = 1.0f, b = 0.0f;
        const float step = 1.0f / float(frames);
        for (int32_t i = 0; i < frames; ++i) {
            const float w0 = i < wrapped ? _wrapBuffers[0][i] : 0.0f;
            // The sound running past the cycle end fades out while the wrapped sound fades in. The
            // weights add up to 1 throughout, apart from rounding.
            pair[0][i] = a * pair[0][i] + b * w0;
            if (pair[1]) {
                const float w1 = i < wrapped ? _wrapBuffers[1][i] : 0.0f;
                pair[1][i] = a * pair[1][i] + b * w1;
            }
            a -= step;
            b += step;
        }
        t1 = w + duration;
    }
    _timeStamp->setSongTime(t1);

    // Gain, in the pass that runs the ramp.
    for (int32_t i = 0; i < frames; ++i) {
        // This scales all that is in the pair, so the buffers must hold nothing but this voice's
        // sound.
        pair[0][i] *= _currentLeftGain;
        if (pair[1])
            pair[1][i] *= _currentRightGain;
        if (_rampSamplesLeft > 0) {
            _currentRightGain += _rightGainStep;
            _currentLeftGain += _leftGainStep;
            // Setting the exact targets removes the rounding error of 441 additions. Otherwise the
            // comparison at the next buffer would see a difference and start another ramp.
            if (--_rampSamplesLeft == 0) {
                _currentLeftGain = _targetLeftGain;
                _currentRightGain = _targetRightGain;
            }
        }
    }

    // Release fade from the start of the buffer, silence after it.
    if (_isReleased) {
        // With 512 frames the fade takes 64 samples, from a factor of 1 down to 1/64, and the
        // other 448 are zeroed. A buffer of 32 frames fades over all 32 in steps of 1/32.
        const int32_t fade = std::min(frames, kReleaseFadeSamples);
        const float step = 1.0f / float(fade);
        for (float* channel : pair) {
            if (!channel)
                continue;
            float g = 1.0f;
            for (int32_t i = 0; i < fade; ++i) {
                channel[i] *= g;
                g -= step;
            }
            std::memset(channel + fade, 0, size_t(frames - fade) * sizeof(float));
        }
    }

    // Export: the audio thread only queues; an offline export may write.
    KTSoundFile* exportFile = mapping->getExportSoundFile();
    const int32_t exportLeft = mapping->getExportFramesLeft();
    if (exportFile && exportLeft > 0) {
        // Taken after gain and fade, so the file gets the sound as it is played. With 300 frames
        // left and a buffer of 512, 300 are passed on and the count reaches 0, which ends the
        // export.
        const int32_t count = std::min(frames, exportLeft);
        // A mono output gives its one channel to both sides of the file.
        float* channels[2] = {pair[0], pair[1] ? pair[1] : pair[0]};
        bool written = exportFile->appendSamplesAsynchronously(channels, count);
        if (!written && !KTIsInRealTimeScope()) {
            exportFile->appendSamples(channels, count);
            written = true;
        }
        // The count falls only when the samples were queued or written.
        if (written)
            mapping->setExportFramesLeft(exportLeft - count);
    }

    // The voice ends in the buffer that fades it, after the export has used the mapping, because
    // didStopNote may let go of it.
    if (_isReleased)
        didStopNote();
    // Lowered last, so that a thread that sees isInRender false also sees everything this buffer
    // wrote, including the end of the note.
    _inRender.store(false, std::memory_order_release);
}
