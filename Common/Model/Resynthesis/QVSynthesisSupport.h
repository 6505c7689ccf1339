// QVSynthesisSupport: the pieces the processed rendering algorithms share:
// the notes of a segment's event data, the pitch ratio and formant factor of
// the current note with their glide, the fade of the segment's limits,
// interpolated reads of the per-frame tables, and interpolated reads of the
// source rings. Everything is inline, allocation-free and lock-free.
//
//     QVSynthesis::NoteEvents notes(segment->eventData.load());
//     float p = QVSynthesis::pitchRatio(*segment, playInfo, notes.frequency(index));
//     float gain = QVSynthesis::tableValue(segment->outEnvelope, segment->frameCount, frame);
//
// Threads: the rendering thread (audio or export); pure functions of their
// arguments.
#pragma once

#include "Common/Model/Arrangement/QVPlayInfo.h"
#include "Common/Model/Resynthesis/QVPlaySegStruct.h"
#include "Common/Model/Resynthesis/QVTableInterpolation.h"
#include "KTAudio/Base/KTAudioBase.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTAudio/SoundFiles/KTSoundFileClient.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace QVSynthesis {

// The notes of a segment's event data: n records of six doubles after two
// leading values (the closing record is not a note).
class NoteEvents {
public:
    explicit NoteEvents(const double* events) noexcept
        : _records(events ? events + 2 : nullptr), _count(events ? std::max(0, int(events[0])) : 0)
    {
    }
    int count() const noexcept { return _count; }
    double frequency(int i) const noexcept { return _records[6 * i + 4]; }
    double startTime(int i) const noexcept { return _records[6 * i + 5]; }
    // Seconds after the segment's first source sample.
    double sourceAnchor(int i) const noexcept { return _records[6 * i + 1]; }
    // The last note whose start lies before the time (0 at or before the
    // first start, the last note after every start).
    int noteIndexAt(double songTime) const noexcept
    {
        int index = 0;
        for (int i = 1; i < _count; ++i)
            if (startTime(i) < songTime)
                index = i;
        return index;
    }

private:
    const double* _records;
    int _count;
};

// A time far beyond every song: the next note start of the last note.
constexpr double kNever = 1e30;

// A sample position as a whole sample index: positions come from tables and
// edits read from files, so one far outside any recording (or no number)
// becomes an index no ring refill can reach rather than an overflow.
inline int64_t sampleIndex(double position) noexcept
{
    constexpr double kFarthest = 4.0e18;
    if (!(position > -kFarthest))
        return position != position ? 0 : int64_t(-kFarthest);
    return position < kFarthest ? int64_t(position) : int64_t(kFarthest);
}

inline double nextNoteStart(const NoteEvents& notes, int index) noexcept
{
    return index + 1 < notes.count() ? notes.startTime(index + 1) : kNever;
}

// Without a melody link the segment follows the global play settings.
// Moves a grain algorithm's note to the one under the song time: the next
// note once its start has come, the previous one when playing backward before
// the current note's start; past the last note's end nothing follows.
template <class State>
inline void followNote(State& state, const NoteEvents& notes, double songTime, int direction) noexcept
{
    if (songTime >= state.nextNoteStartTime && state.noteIndex + 1 < notes.count()) {
        ++state.noteIndex;
    } else if (direction == -1 && state.noteIndex > 0 && state.noteStartTime > songTime) {
        --state.noteIndex;
    } else {
        if (songTime >= state.nextNoteStartTime)
            state.nextNoteStartTime = kNever;
        return;
    }
    state.noteFrequency = notes.frequency(state.noteIndex);
    state.noteStartTime = notes.startTime(state.noteIndex);
    state.nextNoteStartTime = nextNoteStart(notes, state.noteIndex);
}

inline bool takesGlobalOffsets(const QVPlaySegStruct& segment) noexcept
{
    return !segment.melodyTakesGlobalOffsets || segment.melodyTakesGlobalOffsets->load(std::memory_order_relaxed) != 0;
}

// The pitch ratio of the note: realtime pitch over its frequency (1 without
// a realtime pitch), the global pitch factor, the melody's pitch ratio.
inline float pitchRatio(const QVPlaySegStruct& segment, const playInfoStruct* info, double noteFrequency) noexcept
{
    double p = 1.0;
    const float realtime = segment.melodyRealtimePitch ? segment.melodyRealtimePitch->load(std::memory_order_relaxed) : 0.0f;
    if (realtime > 0 && noteFrequency > 0)
        p = realtime / noteFrequency;
    if (info && takesGlobalOffsets(segment))
        p *= KTLoadRelaxed(info->pitchFactor);
    if (segment.melodyPitchRatio)
        p *= segment.melodyPitchRatio->load(std::memory_order_relaxed);
    return float(p);
}

// The formant factor: 1 / p^(1 - c), over the global formant factor and the
// melody's formant ratio.
inline float formantFactor(const QVPlaySegStruct& segment, const playInfoStruct* info, float p) noexcept
{
    double q = p > 0 ? 1.0 / std::pow(double(p), 1.0 - double(segment.formantCorrection)) : 1.0;
    const float global = info && takesGlobalOffsets(segment) ? KTLoadRelaxed(info->formantFactor) : 0.0f;
    if (global > 0)
        q /= global;
    if (segment.melodyFormantRatio) {
        const float ratio = segment.melodyFormantRatio->load(std::memory_order_relaxed);
        if (ratio > 0)
            q /= ratio;
    }
    return float(q);
}

// The per-update step toward a new value over the portamento time.
inline float glideRate(const playInfoStruct* info, double outputRate) noexcept
{
    const double portamento = std::max(0.0001, info ? double(KTLoadRelaxed(info->portamentoTime)) : 0.0);
    return float(100.0 / (portamento * outputRate));
}

// A value that glides to its target in equal steps, one per update; a new
// target is taken only when it differs by more than 0.05 %.
struct Glide {
    float current;
    float target;
    float step;

    void reset(float value) noexcept { current = target = value, step = 0; }
    void update(float value, float rate) noexcept
    {
        if (value > 0 && target > 0 && (value / target > 1.0005f || target / value > 1.0005f)) {
            step = (value - current) * rate;
            target = value;
        }
        current += step;
        if ((step > 0 && current > target) || (step < 0 && current < target)) {
            current = target;
            step = 0;
        }
    }
};

// The fade of the segment's limits at a song time: the fade-in between the
// limit start and the fade-in end limit, replaced by the fade-out between the
// fade-out start limit and the limit end; spans in single precision.
inline float fadeFactor(const QVPlaySegStruct& segment, double time) noexcept
{
    float b = 1.0f;
    if (segment.fadeInEndLimit > time) {
        const float span = float(segment.fadeInEndLimit - segment.limitStart);
        b = span > 0 ? std::max(0.0f, float(time - segment.limitStart) / span) : 0.0f;
    }
    if (time > segment.fadeOutStartLimit) {
        const float span = float(segment.limitEnd - segment.fadeOutStartLimit);
        b = span > 0 ? std::max(0.0f, float(segment.limitEnd - time) / span) : 0.0f;
    }
    return b;
}

// A per-frame table read linearly at a frame (clamped to the frames; the
// closing entry past the last frame is read by the interpolation). 0 for a
// missing table.
template <class T>
inline double tableValue(const T* table, int frameCount, double frame) noexcept
{
    if (!table || frameCount < 1)
        return 0.0;
    return QVInterpolateTable(table, frame, frameCount);
}

// The table frame of a table time (seconds after the time start).
inline double tableFrame(const QVPlaySegStruct& segment, double tableTime) noexcept
{
    return QVClampTableFrame(tableTime * segment.tableRate, segment.frameCount);
}

// The source position fraction (of the source sample count) at a table time.
inline double sourceFraction(const QVPlaySegStruct& segment, double tableTime) noexcept
{
    return tableValue(KTLoadAcquire(segment.timeTable), segment.frameCount, tableFrame(segment, tableTime));
}

// The playback ratio under which the export hand-over writes the period of
// the output pitch, output rate / (output frequency x p), for the source
// frame: the original period over it gives that period. 0 (nothing written)
// without a period or frequency.
inline float targetPlaybackRatio(const QVPlaySegStruct& segment, double sourceFrame, double p, double outputRate) noexcept
{
    const double period = tableValue(segment.origPeriods, segment.frameCount, sourceFrame);
    const double frequency = tableValue(segment.outFrequency.load(std::memory_order_acquire), segment.frameCount, sourceFrame);
    return period > 0 && frequency > 0 && p > 0 ? float(period * frequency * p / outputRate) : 0.0f;
}

// Reads the source rings at fractional positions: 4-point Lagrange with best
// quality (clamped to [-1, 1] when the source lies within unit range), else
// linear; positions before the file start read 0; a stereo source is mixed
// to mono for a mono output, or read per channel for a stereo output.
class SourceReader {
public:
    SourceReader(const QVPlaySegStruct& segment, bool bestQuality, bool stereoOutput) noexcept
    {
        const QVRingBufferPair* pair = segment.ringBuffers;
        _left = pair && segment.ringBufferCount > 0 ? pair->rings[0] : nullptr;
        _right = pair && segment.ringBufferCount > 1 ? pair->rings[1] : nullptr;
        _stereoSource = _left && _right;
        _mixToMono = _stereoSource && !stereoOutput;
        _lagrange = bestQuality;
        _clamps = bestQuality && segment.sourceWithinUnitRange;
    }
    bool isValid() const noexcept { return _left != nullptr; }
    bool isStereoSource() const noexcept { return _stereoSource; }

    // The (mixed) first channel and, for a stereo source into a stereo
    // output, the right channel.
    void read(double position, float& left, float& right) const noexcept
    {
        const double base = std::floor(position);
        const int64_t i = int64_t(base);
        const float x = float(position - base);
        if (_mixToMono) {
            left = 0.5f * interpolate(i, x, true);
            if (_clamps)
                left = std::clamp(left, -1.0f, 1.0f);
            right = left;
            return;
        }
        left = interpolate(i, x, false, _left);
        right = _stereoSource ? interpolate(i, x, false, _right) : left;
        if (_clamps) {
            left = std::clamp(left, -1.0f, 1.0f);
            right = std::clamp(right, -1.0f, 1.0f);
        }
    }

    // The distance from a source position to the pulse of the period around
    // it: the centre of the period's energy, the angle of the first Fourier
    // coefficient of the squared samples over one period centred on the
    // position, as a part of the period. For a periodic sound it is the same
    // pulse wherever the period is taken. 0 when the period holds no energy,
    // or no pulse to speak of (the energy spread evenly, as a sine's).
    double pulseOffset(double position, double period) const noexcept
    {
        // A period beyond a second of samples (a damaged analysis's) has no pulse to find.
        if (!(period >= 2) || period > kLongestPulsePeriod)
            return 0.0;
        const int64_t first = int64_t(std::ceil(position - period / 2));
        const int64_t count = int64_t(period);
        const double turn = 2 * M_PI / period;
        const double stepCos = std::cos(turn), stepSin = std::sin(turn);
        double phaseCos = std::cos(turn * (double(first) - position)), phaseSin = std::sin(turn * (double(first) - position));
        double energy = 0, real = 0, imaginary = 0;
        for (int64_t i = first; i < first + count; ++i) {
            const float value = _stereoSource ? tap(_left, i) + tap(_right, i) : tap(_left, i);
            const double squared = double(value) * value;
            energy += squared;
            real += squared * phaseCos;
            imaginary += squared * phaseSin;
            const double c = phaseCos * stepCos - phaseSin * stepSin;
            phaseSin = phaseSin * stepCos + phaseCos * stepSin;
            phaseCos = c;
        }
        if (!(energy > 0) || std::hypot(real, imaginary) < kPulseShare * energy)
            return 0.0;
        return std::atan2(imaginary, real) / turn;
    }

    // How far a mark that went on by whole periods moves toward the pulse
    // of the period around it, `periods` source periods after it last did:
    // a quarter of the distance a period, and at most a thousandth of a
    // period (under two cents' worth) for each period gone by. So the mark
    // keeps the phase whole periods give it, each grain holding the
    // waveform in the phase its predecessor held, and the output keeps the
    // pitch of its grain spacing even where the pulse itself wanders from
    // period to period (a bowed string, a breathy voice, a chorus of voices,
    // whose energy centre swings round the period as their partials beat),
    // while a period read within two cents of the sound's own does not
    // carry the mark off the pulse over a long note, where the grains
    // would lose level.
    double pulseFollowing(double position, double period, double periods) const noexcept
    {
        const double offset = pulseOffset(position, period);
        const double share = std::min(1.0, kPulseFollowing * periods);
        const double tolerance = std::min(0.5, kPulseTolerance * periods) * period;
        return std::clamp(share * offset, -tolerance, tolerance);
    }

    // The source periods between two looks at the pulse of a mark.
    static constexpr double kPulseFollowingPeriods = 8;

    // How far a mark moves: onto the pulse of its period where a note starts
    // (snap), else following it as above once kPulseFollowingPeriods have
    // gone by since the mark last looked; periodsSince counts them, and
    // starts again from 0 with each look.
    double pulseMove(double position, double period, bool snap, double& periodsSince) const noexcept
    {
        if (!snap && periodsSince < kPulseFollowingPeriods)
            return 0.0;
        const double moved = snap ? pulseOffset(position, period) : pulseFollowing(position, period, periodsSince);
        periodsSince = 0;
        return moved;
    }

private:
    // The part of the distance to the pulse a mark moves a period, and the
    // part of a period it moves at most a period.
    static constexpr double kPulseFollowing = 0.25;
    static constexpr double kPulseTolerance = 0.001;
    // The share of a period's energy below which it holds no pulse.
    static constexpr double kPulseShare = 0.05;
    static constexpr double kLongestPulsePeriod = 192000;

    static float tap(const KTAudioRingBuffer* ring, int64_t i) noexcept
    {
        return i < 0 ? 0.0f : ring->samples[i & ring->mask];
    }
    float tapOf(int64_t i, bool mixed, const KTAudioRingBuffer* ring) const noexcept
    {
        return mixed ? tap(_left, i) + tap(_right, i) : tap(ring, i);
    }
    float interpolate(int64_t i, float x, bool mixed, const KTAudioRingBuffer* ring = nullptr) const noexcept
    {
        if (_lagrange) {
            const float a = tapOf(i - 1, mixed, ring), b = tapOf(i, mixed, ring);
            const float c = tapOf(i + 1, mixed, ring), d = tapOf(i + 2, mixed, ring);
            return -x * (x - 1) * (x - 2) / 6 * a + (x + 1) * (x - 1) * (x - 2) / 2 * b
                - (x + 1) * x * (x - 2) / 2 * c + (x + 1) * x * (x - 1) / 6 * d;
        }
        const float a = tapOf(i, mixed, ring), b = tapOf(i + 1, mixed, ring);
        return a + (b - a) * x;
    }

    const KTAudioRingBuffer* _left = nullptr;
    const KTAudioRingBuffer* _right = nullptr;
    bool _stereoSource = false;
    bool _mixToMono = false;
    bool _lagrange = false;
    bool _clamps = false;
};

// Fills the segment's rings for the source range from its sound-file client;
// false when the client is missing or its cache does not hold the range.
inline bool refillRings(QVPlaySegStruct& segment, int64_t first, int64_t count) noexcept
{
    KTSoundFileClient* client = segment.getSoundFileClient();
    if (!client || !segment.ringBuffers || segment.ringBufferCount < 1)
        return false;
    first = std::max<int64_t>(0, first);
    const double before = KTSoundFile::getPreCacheDuration();
    const double after = KTSoundFile::getPostCacheDuration();
    for (int channel = 0; channel < segment.ringBufferCount; ++channel) {
        KTAudioRingBuffer* ring = segment.ringBuffers->rings[channel];
        if (!ring)
            continue;
        const int n = int(std::clamp<int64_t>(count, 1, ring->size));
        if (!client->fillRingBufferOfChannelForRange(ring, channel, first, n, before, after))
            return false;
    }
    return true;
}

} // namespace QVSynthesis
