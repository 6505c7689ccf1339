// The direct algorithms of the resynthesis processor: unprocessed source
// playback (the recording at its own speed from the point under the song
// time) and sample playback (the recording read through the segment's time
// table like a varispeed sampler). Both keep the amplitude edits and the
// fades, refill the rings every 100 samples and, during an export, write the
// target source wave's period and tonality tables.
#include "Common/Model/Resynthesis/QVHarmovaProcessor.h"

#include "Common/Model/Resynthesis/QVTableInterpolation.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTAudio/SoundFiles/KTSoundFileClient.h"

#include <algorithm>
#include <cmath>

namespace {

// Written into target frames that no segment covers: negative in sign, yet so close to zero that
// its magnitude counts for almost nothing.
constexpr float kNoPitchTonality = -0.000001f;

// Indices stay absolute source positions throughout; the mask folds them into the ring. Nothing
// here checks that the sample was loaded, so the refill must already cover each index read.
// Positions before the file's start read as silence.
inline float tap(const KTAudioRingBuffer* ring, int64_t index) noexcept
{
    return index < 0 ? 0.0f : ring->samples[index & ring->mask];
}

// One tap of the source: the channel, or the mean of both when a stereo
// source plays into a mono output (halved after interpolating, below).
struct SourceTaps {
    const KTAudioRingBuffer* left;
    const KTAudioRingBuffer* right; // null for a mono source
    // Set only when a right ring exists, so mixed() never reaches a null ring through it.
    bool sumChannels;

    float channel(int64_t index, int which) const noexcept { return tap(which ? right : left, index); }
    float mixed(int64_t index) const noexcept { return sumChannels ? tap(left, index) + tap(right, index) : tap(left, index); }
};

// Cubic through four neighbours at -1, 0, 1 and 2, evaluated at x between b and c. At x = 0 it
// returns b exactly; at x = 0.5 the weights are -0.0625, 0.5625, 0.5625 and -0.0625. The negative
// weights let the result overshoot its inputs.
inline float lagrange(float a, float b, float c, float d, float x) noexcept
{
    const float wa = -x * (x - 1) * (x - 2) / 6;
    const float wb = (x + 1) * (x - 1) * (x - 2) / 2;
    const float wc = -(x + 1) * x * (x - 2) / 2;
    const float wd = (x + 1) * x * (x - 1) / 6;
    return wa * a + wb * b + wc * c + wd * d;
}

} // namespace

void QVHarmovaProcessor::_processOriginalPlay() { processDirectPlay<false>(); }

void QVHarmovaProcessor::_processSamplePlay() { processDirectPlay<true>(); }

// Renders from the cursors until samplesLeft is 0 or the segment stops. Every 100 samples a
// control step recomputes fade, gain slope, read speed and ring contents; between steps only
// additions and taps run. The template flag is fixed at compile time, so the per-sample branches
// on it cost nothing.
template <bool kSamplePlayback>
void QVHarmovaProcessor::processDirectPlay()
{
    QVPlaySegStruct* segment = currentPlaySegment;
    const double* timeTable = KTLoadAcquire(segment->timeTable);
    const float* envelope = KTLoadAcquire(segment->outEnvelope);
    const int frameCount = segment->frameCount;
    const KTAudioRingBuffer* leftRing = segment->ringBuffers ? segment->ringBuffers->rings[0] : nullptr;
    // Clearing started makes a later control step derive the position from the song time again
    // instead of continuing from an old one.
    if (!timeTable || !envelope || frameCount < 1 || !leftRing) {
        segment->started.store(false);
        return;
    }
    const KTAudioRingBuffer* rightRing = segment->stereo ? segment->ringBuffers->rings[1] : nullptr;
    KTSoundFileClient* client = segment->getSoundFileClient();
    const bool stereoOutput = rightCursor != nullptr;
    const SourceTaps taps{leftRing, rightRing, rightRing && !stereoOutput};
    // Each channel of a stereo source goes to its own output; otherwise one
    // value (the channel, or the two summed) goes to every output.
    const int valueCount = rightRing && stereoOutput ? 2 : 1;
    // Taps are summed unscaled, so the halving happens once per output value rather than once per
    // tap.
    const float mixScale = taps.sumChannels ? 0.5f : 1.0f;

    const double outputRate = _sampleRate > 0 ? _sampleRate : 44100.0;
    // Source samples consumed per output sample: 96000 Hz into 48000 Hz gives 2.
    const double rateRatio = segment->sourceSampleRate / outputRate;
    // At equal rates the position moves by exactly one sample per output sample, so whole samples
    // are copied and interpolation is skipped. Sample playback is excluded because its speed
    // changes with the time table.
    const bool copiesSamples = !kSamplePlayback && std::fabs(segment->sourceSampleRate - outputRate) < 0.1;
    const bool clamps = bestQuality && segment->sourceWithinUnitRange;
    const double offset = segment->sourceSampleOffset;
    const double count = segment->sourceSampleCount;
    const double tableRate = segment->tableRate;
    const double timeScale = segment->timeScale;
    // Song time covered by one control period. Fade and envelope are evaluated this far ahead,
    // because the gain ramp only arrives at its target when the period ends.
    const double lookAheadSeconds = kControlPeriod * songSecondsPerSample;
    const double preCache = KTSoundFile::getPreCacheDuration();
    const double postCache = KTSoundFile::getPostCacheDuration();

    QVDirectPlayState& state = algorithmStateOf<QVDirectPlayState>(segment);
    int32_t countdown = segment->parameterUpdateCountdown;
    int32_t refillCountdown = segment->bufferRefillCountdown;
    double tableTime = segment->tableTime;
    double readPosition = state.readPosition;
    double readIncrement = state.readIncrement;
    int32_t integerPosition = state.integerReadPosition;
    float gain = state.gain;
    float gainStep = state.gainStep;
    // The loop works on local copies, so each exit below has to call this; otherwise the next
    // buffer would resume from the values of the previous one.
    auto saveState = [&] {
        segment->parameterUpdateCountdown = countdown;
        segment->bufferRefillCountdown = refillCountdown;
        segment->tableTime = tableTime;
        state.readPosition = readPosition;
        state.readIncrement = readIncrement;
        state.integerReadPosition = integerPosition;
        state.gain = gain;
        state.gainStep = gainStep;
    };

    while (samplesLeft > 0) {
        // The countdown is kept in the segment, so control periods run across buffer borders: with
        // 64-frame buffers, a step on frame 0 is followed by one on frame 36 of the next buffer.
        if (countdown == 0) {
            if (!segment->started.load()) {
                double sourceFrame;
                if (!kSamplePlayback) {
                    tableTime = currentSongTime - segment->timeStart;
                    // Maps elapsed time linearly onto the segment's source range. With 200 frames
                    // at 100 per second and 88200 source samples, 0.5 s is frame 50, a quarter of
                    // the way, so sample 22050 after the offset.
                    readPosition = offset + count * (tableTime * tableRate / frameCount);
                    integerPosition = int32_t(readPosition + 0.5);
                    sourceFrame = tableTime * tableRate;
                } else {
                    tableTime = (currentSongTime - segment->timeStart) * timeScale;
                    const double fraction = QVInterpolateTable(timeTable, tableTime * tableRate, frameCount);
                    readPosition = offset + count * fraction;
                    readIncrement = rateRatio;
                    sourceFrame = frameCount * fraction;
                }
                // The position was just computed from the song time, so a correction meant for the
                // former position no longer applies.
                segment->pendingTimeCorrection = 0;
                segment->hasPendingTimeCorrection.store(false);
                segment->started.store(true);
                if (isWritingTarget(segment))
                    initTargetWriting(segment, sourceFrame, kSamplePlayback ? 1.0f : float(rateRatio));
                // Forces a refill in this same step, before the first tap at the new position.
                // Nothing in this loop raises the counter again, so later control steps refill
                // too. The zero gain makes the sound ramp up over one period instead of clicking.
                refillCountdown = 0;
                gain = 0;
            }
            // Tested only at control steps, so up to 99 samples may run past limitEnd; the
            // look-ahead fade has by then aimed the gain at 0. The countdown is still 0 on this
            // exit, so the next call begins with a control step.
            if (currentSongTime < segment->limitStart || currentSongTime > segment->limitEnd) {
                segment->started.store(false);
                saveState();
                return;
            }
            if (!kSamplePlayback && segment->hasPendingTimeCorrection.load()) {
                const double correction = segment->pendingTimeCorrection;
                // Large corrections are spread out, a tenth per step: 0.02 s moves the table time
                // by 0.002 and leaves 0.018. Once 2 ms or less remains, the rest is applied at
                // once and the flag cleared.
                if (std::fabs(correction) > 0.002) {
                    tableTime += 0.1 * correction;
                    segment->pendingTimeCorrection = correction - 0.1 * correction;
                } else {
                    tableTime += correction;
                    segment->pendingTimeCorrection = 0;
                    segment->hasPendingTimeCorrection.store(false);
                }
            }
            const double lookAhead = currentSongTime + lookAheadSeconds;
            float fade = 1;
            // With limitStart 10, fade-in end 10.5 and look-ahead 10.1, the factor is 0.2.
            if (segment->fadeInEndLimit > lookAhead) {
                const float span = float(segment->fadeInEndLimit - segment->limitStart);
                fade = span > 0 ? std::max(0.0f, float(lookAhead - segment->limitStart) / span) : 0.0f;
            }
            // Replaces the fade-in factor rather than multiplying it, so the fade-out wins where
            // both overlap. A fade-out of zero length gives 0 and ramps the gain down over the
            // last period.
            if (lookAhead > segment->fadeOutStartLimit) {
                const float span = float(segment->limitEnd - segment->fadeOutStartLimit);
                fade = span > 0 ? std::max(0.0f, float(segment->limitEnd - lookAhead) / span) : 0.0f;
            }
            double envelopeFrame;
            if (!kSamplePlayback) {
                envelopeFrame = (tableTime + lookAheadSeconds) * tableRate;
            } else {
                // Taken afresh from the song time at each step, so the per-sample additions below
                // cannot build up drift.
                tableTime = (currentSongTime - segment->timeStart) * timeScale;
                const double frame = (tableTime + lookAheadSeconds * timeScale) * tableRate;
                const double fraction = QVInterpolateTable(timeTable, frame, frameCount);
                envelopeFrame = frameCount * fraction;
                // Chooses the speed that reaches the table's position at the end of the period:
                // 150 samples away with a timeStep of 0.01 gives 1.5 per sample. Measuring from
                // the actual read position absorbs any error left by the last period. A time table
                // running backwards gives a negative speed.
                readIncrement = (offset + count * fraction - readPosition) * timeStep;
            }
            envelopeFrame = QVClampTableFrame(envelopeFrame, frameCount);
            // Starts from the gain actually reached, so the ramp is continuous: from 0.5 to a
            // target of 0.8 the step is 0.003 over 100 samples.
            gainStep = (fade * float(QVInterpolateTable(envelope, envelopeFrame, frameCount)) - gain) * controlReciprocal;
            if (refillCountdown == 0) {
                const double ahead = kSamplePlayback ? kControlPeriod * readIncrement : kControlPeriod * rateRatio;
                // Keeps a margin of 1000 samples on both sides of the stretch about to be read. At
                // position 5000 and speed 1.5 the range is 4000 to 6150; at speed -1.5 the start
                // moves back to 3850 and the end is 6000.
                int64_t firstSample = int64_t(readPosition) - 1000;
                if (ahead < 0)
                    firstSample -= int64_t(std::fabs(ahead));
                firstSample = std::max<int64_t>(0, firstSample);
                const int fillCount = int(std::fabs(ahead)) + 2000;
                // A missing client counts as a failed fill. Both channels request the same range,
                // so their rings stay aligned.
                bool filled = client
                    && client->fillRingBufferOfChannelForRange(segment->ringBuffers->rings[0], 0, firstSample,
                        fillCount, preCache, postCache);
                if (filled && rightRing)
                    filled = client->fillRingBufferOfChannelForRange(segment->ringBuffers->rings[1], 1, firstSample,
                        fillCount, preCache, postCache);
                if (!filled) {
                    // The main thread's upkeep prepares it again.
                    buffersDidUnderrun(segment);
                    saveState();
                    return;
                }
            }
            if (isWritingTarget(segment))
                writeTargetFrames(segment, envelopeFrame, kSamplePlayback ? float(readIncrement) : float(rateRatio));
            // One less than the period, because the sample rendered in this pass is the first of
            // the 100.
            countdown = kControlPeriod - 1;
        } else {
            --countdown;
        }

        float values[2];
        if (copiesSamples) {
            for (int v = 0; v < valueCount; ++v)
                values[v] = valueCount == 2 ? taps.channel(integerPosition, v) : taps.mixed(integerPosition) * mixScale;
        } else {
            // Floor rather than truncation keeps x between 0 and 1 for negative positions as well.
            const double floorPosition = std::floor(readPosition);
            const int64_t i = int64_t(floorPosition);
            const float x = float(readPosition - floorPosition);
            for (int v = 0; v < valueCount; ++v) {
                auto at = [&](int64_t k) { return valueCount == 2 ? taps.channel(k, v) : taps.mixed(k); };
                float value;
                if (bestQuality) {
                    value = lagrange(at(i - 1), at(i), at(i + 1), at(i + 2), x) * mixScale;
                    // Undoes the cubic's overshoot, but only for sources marked as lying within -1
                    // to 1; louder ones keep their peaks.
                    if (clamps)
                        value = std::clamp(value, -1.0f, 1.0f);
                } else {
                    value = i < 0 ? 0.0f : (at(i) + (at(i + 1) - at(i)) * x) * mixScale;
                }
                values[v] = value;
            }
        }
        *leftCursor++ += gain * values[0];
        // Picks the second channel when there are two values, otherwise repeats the single one.
        // The cursor is null for mono output.
        if (rightCursor)
            *rightCursor++ += gain * values[valueCount - 1];

        // Song time, samplesLeft and the cursors must advance together, as
        // getCurrentOutputSampleIndex derives the export position from samplesLeft.
        currentSongTime += songSecondsPerSample;
        --samplesLeft;
        if (!kSamplePlayback) {
            tableTime += songSecondsPerSample;
            readPosition += rateRatio;
            ++integerPosition;
        } else {
            tableTime += songSecondsPerSample * timeScale;
            readPosition += readIncrement;
        }
        gain += gainStep;
    }
    saveState();
}

// The template's body exists only in this source file, so both forms are instantiated here.
template void QVHarmovaProcessor::processDirectPlay<false>();
template void QVHarmovaProcessor::processDirectPlay<true>();

//==============================================================================
// Export hand-over

bool QVHarmovaProcessor::isWritingTarget(const QVPlaySegStruct* segment) const noexcept
{
    return _targetPeriods && _targetTonality && _targetDataSize > 0 && segment->origTonality && segment->origPeriods;
}

double QVHarmovaProcessor::targetPositionForOutputSample(int64_t sample) const noexcept
{
    // With 441 target frames per second and 44100 Hz output, sample 4410 lies at frame position
    // 44.1.
    const double outputRate = _sampleRate > 0 ? _sampleRate : 44100.0;
    return std::max(0.0, double(sample) / outputRate) * _targetFramesPerSecond;
}

int QVHarmovaProcessor::targetFrameForPosition(double position) const noexcept
{
    // The limit is applied before the conversion to int, so a position far beyond the table ends
    // on its last frame. It needs a table that is not empty, which isWritingTarget checks.
    return int(std::min(std::floor(position), double(_targetDataSize - 1)));
}

// Runs when a segment starts, before its first writeTargetFrames. It fills the frames since the
// last write as unpitched and stores the starting values from which the next write interpolates.
void QVHarmovaProcessor::initTargetWriting(const QVPlaySegStruct* segment, double sourceFrame, float playbackRatio) noexcept
{
    const int frameCount = segment->frameCount;
    const double position = targetPositionForOutputSample(getCurrentOutputSampleIndex());
    const int frame = targetFrameForPosition(position);
    float period = float(QVInterpolateTable(segment->origPeriods, sourceFrame, frameCount));
    // Faster playback shortens the period: a ratio of 2 turns 100 into 50. A ratio of 0 or less
    // leaves it undivided.
    if (playbackRatio > 0)
        period /= playbackRatio;
    // The gap repeats the last written period, or this segment's own when nothing has been written
    // yet.
    const float fill = _lastWrittenTargetDataIndex >= 0 ? _targetPeriods[_lastWrittenTargetDataIndex] : period;
    for (int k = _lastWrittenTargetDataIndex + 1; k <= frame; ++k) {
        _targetPeriods[k] = fill;
        _targetTonality[k] = kNoPitchTonality;
    }
    const double clamped = QVClampTableFrame(sourceFrame, frameCount);
    const int j = int(clamped);
    const double fraction = clamped - j;
    const float* tonality = segment->origTonality;
    lastWrittenTargetPeriod = period;
    // Interpolates magnitudes only, since the sign of a tonality is a separate mark that would
    // otherwise pull the value through zero.
    lastWrittenTargetTonality = float(std::fabs(tonality[j]) + (std::fabs(tonality[j + 1]) - std::fabs(tonality[j])) * fraction);
    // Never moves back, so frames written earlier are not written again.
    _lastWrittenTargetDataIndex = std::max(_lastWrittenTargetDataIndex, frame);
    lastWrittenTargetPosition = position;
}

// Writes the frames up to the end of the coming control period, matching the look-ahead of the
// source frame passed in, on a straight line from the last stored values to the new ones.
void QVHarmovaProcessor::writeTargetFrames(const QVPlaySegStruct* segment, double sourceFrame, float playbackRatio) noexcept
{
    const double position = targetPositionForOutputSample(getCurrentOutputSampleIndex() + kControlPeriod);
    const int frame = targetFrameForPosition(position);
    // Returning before the stored values change lets the next step interpolate over the longer
    // span. The ratio is a divisor below, so 0 must stop here.
    if (frame <= _lastWrittenTargetDataIndex || playbackRatio == 0)
        return;
    const int frameCount = segment->frameCount;
    const float period = float(QVInterpolateTable(segment->origPeriods, sourceFrame, frameCount)) / playbackRatio;
    const double clamped = QVClampTableFrame(sourceFrame, frameCount);
    const int j = int(clamped);
    const double fraction = clamped - j;
    const float* tonality = segment->origTonality;
    const float magnitude = float(std::fabs(tonality[j]) + (std::fabs(tonality[j + 1]) - std::fabs(tonality[j])) * fraction);
    // One negative neighbour is enough to mark the whole run negative, so the mark is not blended
    // away between two source frames.
    const float sign = tonality[j + 1] < 0 || tonality[j] < 0 ? -1.0f : 1.0f;
    const double span = position - lastWrittenTargetPosition;
    for (int k = _lastWrittenTargetDataIndex + 1; k <= frame; ++k) {
        // From position 10.2 to 11.2, frame 11 gets a = 0.8, so periods 100 and 110 give 108.
        // Without a positive span the new value is taken directly.
        const float a = span > 0 ? float((k - lastWrittenTargetPosition) / span) : 1.0f;
        _targetPeriods[k] = lastWrittenTargetPeriod + (period - lastWrittenTargetPeriod) * a;
        _targetTonality[k] = (lastWrittenTargetTonality + (magnitude - lastWrittenTargetTonality) * a) * sign;
    }
    lastWrittenTargetPeriod = period;
    lastWrittenTargetTonality = magnitude;
    // Keeps the fractional position rather than the frame number, so the next line starts exactly
    // where this one ended.
    lastWrittenTargetPosition = position;
    _lastWrittenTargetDataIndex = frame;
}
