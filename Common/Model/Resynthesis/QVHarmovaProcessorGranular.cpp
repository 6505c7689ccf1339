// QVHarmovaProcessor: the granular algorithm (pitch-synchronous overlap-add
// with resampled grains). Each grain is a Hann-windowed stretch of the
// source centred on a source mark that advances in whole source periods
// along the time table; grain centres follow each other every target period
// (the pitch), and each grain reads the source at the speed that puts the
// formants where they are asked. Up to four grains sound at once.
#include "Common/Model/Resynthesis/KTHannWindows.h"
#include "Common/Model/Resynthesis/QVHarmovaProcessor.h"
#include "Common/Model/Resynthesis/QVSynthesisSupport.h"

#include <algorithm>
#include <cmath>

using namespace QVSynthesis;

namespace {

constexpr int kGrainSlots = 4;

struct QVGrainSlot {
    double readPosition;
    double readStep;
    float windowPosition;
    float windowStep;
    int32_t active;
};

struct QVGranularState {
    QVGrainSlot slots[kGrainSlots];
    double noteFrequency;
    double noteStartTime;
    double nextNoteStartTime;
    double grainClock;
    // The prepared next grain: its start on the grain clock, where and how
    // fast it reads, and the running sum of synthesis periods (its centre).
    double nextStartTime;
    double nextReadStart;
    double nextReadStep;
    double centreSum;
    double sourceMark;
    double synthesisPeriod;
    float nextWindowStep;
    float gain, gainStep;
    Glide pitch;
    Glide formant;
    int32_t noteIndex;
    int32_t lastSlot;
    // The source periods the marks went since they last looked at the
    // pulse, and the note whose first grain was centred on it.
    double pulsePeriods;
    int32_t markNote;
};

// The grain of a source frame: periods, reading ratio and half-length.
struct GrainShape {
    double sourcePeriod;
    double synthesisPeriod;
    double formantPeriod;
    double rho;
    double halfLength;
};

GrainShape grainShapeAt(const QVPlaySegStruct& segment, double sourceFrame, double p, double q, int multiple, bool firstGrain)
{
    GrainShape shape;
    const int frames = segment.frameCount;
    // A period or factor of no number (a damaged file's) stands as the source's own period.
    const double period = multiple * tableValue(segment.origPeriods, frames, sourceFrame);
    shape.sourcePeriod = std::isfinite(period) ? std::max(1.0, period) : 1.0;
    const double frequency = tableValue(segment.outFrequency.load(std::memory_order_acquire), frames, sourceFrame);
    const double lo = shape.sourcePeriod / 16, hi = shape.sourcePeriod * 16;
    const double natural = frequency > 0 && p > 0 ? multiple * segment.sourceSampleRate / (frequency * p) : shape.sourcePeriod;
    shape.synthesisPeriod = std::isfinite(natural) ? std::clamp(natural, lo, hi) : shape.sourcePeriod;
    const double formant = multiple * q * tableValue(KTLoadAcquire(segment.outFormantsFof), frames, sourceFrame);
    shape.formantPeriod = std::isfinite(formant) ? std::clamp(formant, lo, hi) : shape.sourcePeriod;
    shape.rho = shape.sourcePeriod / shape.formantPeriod;
    const double f = shape.formantPeriod, r = shape.synthesisPeriod;
    if (f < r) {
        const double ratio = f / r;
        const double e = std::max(0.0, std::min(1.0, 1.0 / ratio - 1.0));
        shape.halfLength = r * std::pow(ratio, e);
    } else {
        shape.halfLength = firstGrain ? r : std::min(f, 2 * r);
    }
    shape.halfLength = std::max(1.0, shape.halfLength);
    return shape;
}

} // namespace

void QVHarmovaProcessor::_processGranular()
{
    QVPlaySegStruct* segment = currentPlaySegment;
    QVGranularState& state = algorithmStateOf<QVGranularState>(segment);
    const NoteEvents notes(segment->eventData.load(std::memory_order_acquire));
    const playInfoStruct* info = getPlayInfo();
    const double outputRate = getSampleRate();
    const double sourceRate = segment->sourceSampleRate;
    const double clockStep = sourceRate / outputRate;
    const double outputPerSource = outputRate / sourceRate;
    const int multiple = std::max(1, int(segment->periodMultiple));
    const float rate = glideRate(info, outputRate);
    const SourceReader reader(*segment, bestQuality, rightCursor != nullptr);
    const float* window = KTGetBigHannWindow();
    const bool stereo = reader.isStereoSource();
    const double offset = segment->sourceSampleOffset;
    const double count = segment->sourceSampleCount;
    if (!reader.isValid() || !KTLoadAcquire(segment->timeTable) || notes.count() < 1 || !window) {
        segment->started.store(false);
        return;
    }

    if (!segment->started.load(std::memory_order_relaxed)) {
        state.noteIndex = notes.noteIndexAt(currentSongTime);
        state.noteFrequency = notes.frequency(state.noteIndex);
        state.noteStartTime = notes.startTime(state.noteIndex);
        state.nextNoteStartTime = nextNoteStart(notes, state.noteIndex);
        const float p = pitchRatio(*segment, info, state.noteFrequency);
        state.pitch.reset(p);
        state.formant.reset(formantFactor(*segment, info, p));
        // The first grain is centred one synthesis period ahead.
        double tableTime = (currentSongTime - segment->timeStart) * segment->timeScale;
        double sourceFrame = segment->frameCount * sourceFraction(*segment, tableTime);
        const double frequency = tableValue(segment->outFrequency.load(std::memory_order_acquire), segment->frameCount, sourceFrame);
        const double r0 = frequency > 0 ? multiple * sourceRate / (frequency * p) : 0.0;
        tableTime += r0 * outputPerSource * songSecondsPerSample * segment->timeScale;
        const double s = sourceFraction(*segment, tableTime);
        sourceFrame = segment->frameCount * s;
        const GrainShape shape = grainShapeAt(*segment, sourceFrame, p, state.formant.current, multiple, true);
        state.synthesisPeriod = shape.synthesisPeriod;
        state.sourceMark = offset + count * s;
        // The rings hold the first grain and the period around its mark.
        const double reach = shape.rho * shape.halfLength + shape.sourcePeriod;
        if (!refillRings(*segment, std::max<int64_t>(0, sampleIndex(state.sourceMark - reach - 1000)), sampleIndex(2 * reach + 2000))) {
            segment->started.store(false);
            segment->prepared.store(false);
            return;
        }
        state.sourceMark += reader.pulseOffset(state.sourceMark, shape.sourcePeriod / multiple);
        state.markNote = state.noteIndex;
        state.pulsePeriods = 0;
        state.nextReadStart = state.sourceMark - shape.rho * shape.halfLength;
        state.nextReadStep = shape.rho * clockStep;
        state.nextWindowStep = float(8192.0 / shape.halfLength * clockStep);
        state.centreSum = shape.synthesisPeriod;
        state.nextStartTime = shape.synthesisPeriod - shape.halfLength;
        state.gain = float(tableValue(KTLoadAcquire(segment->outEnvelope), segment->frameCount, sourceFrame));
        state.gainStep = 0;
        for (QVGrainSlot& slot : state.slots)
            slot.active = 0;
        state.lastSlot = 0;
        state.grainClock = 0;
        segment->bufferRefillCountdown = 0;
        segment->parameterUpdateCountdown = 0;
        segment->pendingTimeCorrection = 0;
        segment->hasPendingTimeCorrection.store(false);
        segment->started.store(true);
        if (isWritingTarget(segment))
            initTargetWriting(segment, sourceFrame, targetPlaybackRatio(*segment, sourceFrame, p, outputRate));
    }

    while (samplesLeft > 0) {
        const bool grainDue = state.grainClock >= state.nextStartTime;
        const bool noteChange = currentSongTime >= state.nextNoteStartTime
            || (direction == -1 && state.noteIndex > 0 && state.noteStartTime > currentSongTime);
        if (segment->parameterUpdateCountdown <= 0 || grainDue || noteChange) {
            segment->tableTime = (currentSongTime - segment->timeStart) * segment->timeScale;
            if (currentSongTime < segment->limitStart || currentSongTime > segment->limitEnd) {
                segment->started.store(false);
                return;
            }
            followNote(state, notes, currentSongTime, direction);
            const float p = pitchRatio(*segment, info, state.noteFrequency);
            state.pitch.update(p, rate);
            state.formant.update(formantFactor(*segment, info, p), rate);

            if (grainDue) {
                QVGrainSlot& slot = state.slots[(state.lastSlot + 1) % kGrainSlots];
                state.lastSlot = (state.lastSlot + 1) % kGrainSlots;
                const double overshoot = (state.grainClock - state.nextStartTime) * outputPerSource;
                slot.active = 1;
                slot.readPosition = state.nextReadStart + overshoot * state.nextReadStep;
                slot.readStep = state.nextReadStep;
                slot.windowPosition = float(overshoot * state.nextWindowStep);
                slot.windowStep = state.nextWindowStep;
                const double startedReadStart = state.nextReadStart;

                // Prepare the next grain one synthesis period ahead.
                const double ahead = segment->tableTime
                    + state.synthesisPeriod * outputPerSource * songSecondsPerSample * segment->timeScale;
                const double s = sourceFraction(*segment, ahead);
                const GrainShape shape = grainShapeAt(*segment, segment->frameCount * s, state.pitch.current,
                    state.formant.current, multiple, false);
                state.synthesisPeriod = shape.synthesisPeriod;
                const double target = offset + count * s;
                const double periods = std::round((target - state.sourceMark) / shape.sourcePeriod);
                state.sourceMark += periods * shape.sourcePeriod;

                // The rings hold the running grains, the period around the
                // new mark and the grain read from it.
                double lowest = std::min(startedReadStart, state.sourceMark - shape.sourcePeriod);
                double highest = std::max(startedReadStart, state.sourceMark + shape.sourcePeriod);
                for (const QVGrainSlot& other : state.slots)
                    if (other.active) {
                        lowest = std::min(lowest, other.readPosition);
                        highest = std::max(highest, other.readPosition);
                    }
                const int64_t first = std::max<int64_t>(0, sampleIndex(lowest - 1000));
                const int64_t last = sampleIndex(highest + shape.rho * shape.halfLength * 2 + 1000);
                if (!refillRings(*segment, first, std::max<int64_t>(1, last - first))) {
                    segment->started.store(false);
                    segment->prepared.store(false);
                    return;
                }

                // The first grain of a note is centred on the pulse of its
                // period, so that a grain holds one pulse whole rather than
                // the halves of two (their sum would cancel the frequencies
                // halfway between the source's harmonics, where a
                // transposed pitch puts its own); the marks after it follow
                // the pulse only within a tolerance, so that each grain
                // holds the waveform in the phase the grain before held (a
                // mark that jumped with a wandering pulse would move the
                // output's pitch with it).
                state.pulsePeriods += std::max(1.0, std::fabs(periods) * multiple);
                state.sourceMark += reader.pulseMove(state.sourceMark, shape.sourcePeriod / multiple,
                    state.noteIndex != state.markNote, state.pulsePeriods);
                state.markNote = state.noteIndex;
                state.nextReadStart = state.sourceMark - shape.rho * shape.halfLength;
                state.nextReadStep = shape.rho * clockStep;
                state.nextWindowStep = float(8192.0 / shape.halfLength * clockStep);
                state.centreSum += shape.synthesisPeriod;
                state.nextStartTime = state.centreSum - shape.halfLength;
            }

            const double lookAhead = currentSongTime + kControlPeriod * songSecondsPerSample;
            const float b = fadeFactor(*segment, lookAhead);
            if (b < 0.1f) {
                state.nextNoteStartTime = std::max(state.nextNoteStartTime, lookAhead);
                state.nextStartTime = std::max(state.nextStartTime, state.grainClock + kControlPeriod * clockStep);
            }
            const double s = sourceFraction(*segment, segment->tableTime + kControlPeriod * songSecondsPerSample * segment->timeScale);
            const double envelope = tableValue(KTLoadAcquire(segment->outEnvelope), segment->frameCount, segment->frameCount * s);
            state.gainStep = float((b * envelope - state.gain) * 0.01);
            if (isWritingTarget(segment))
                writeTargetFrames(segment, segment->frameCount * s,
                    targetPlaybackRatio(*segment, segment->frameCount * s, state.pitch.current, outputRate));
            segment->parameterUpdateCountdown = kControlPeriod;
        }

        float left = 0, right = 0;
        for (QVGrainSlot& slot : state.slots) {
            if (!slot.active)
                continue;
            const int index = std::clamp(int(slot.windowPosition), 0, 16384);
            const float w = window[index];
            float l, r;
            reader.read(slot.readPosition, l, r);
            left += w * l;
            right += w * r;
            slot.readPosition += slot.readStep;
            slot.windowPosition += slot.windowStep;
            if (index > 16383)
                slot.active = 0;
        }
        *leftCursor++ += state.gain * left;
        if (rightCursor)
            *rightCursor++ += state.gain * (stereo ? right : left);

        state.gain += state.gainStep;
        state.grainClock += clockStep;
        segment->tableTime += songSecondsPerSample * segment->timeScale;
        currentSongTime += songSecondsPerSample;
        --segment->parameterUpdateCountdown;
        --samplesLeft;
    }
}
