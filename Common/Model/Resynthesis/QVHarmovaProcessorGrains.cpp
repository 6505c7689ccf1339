// QVHarmovaProcessor: the pitch-synchronous grain algorithm. Every grain is a
// Hann-windowed, seamlessly looped stretch of the source's current period
// (or of a fixed multiple of periods); grains follow each other at the
// target period, each reads its period at the speed that puts the formants
// where they are asked, and the read position walks through the source as
// the time table says. So pitch, formants and timing move independently.
#include "Common/Model/Resynthesis/KTHannWindows.h"
#include "Common/Model/Resynthesis/QVHarmovaProcessor.h"
#include "Common/Model/Resynthesis/QVSynthesisSupport.h"

#include <algorithm>
#include <cmath>

using namespace QVSynthesis;

namespace {

struct QVPosfofState {
    double noteFrequency;
    double noteStartTime;
    double nextNoteStartTime;
    double readPosition;
    double readIncrement;
    double grainClock;
    double grainOnset;
    double periodMark;
    double sourcePeriod, sourcePeriodStep;
    double synthesisPeriod, synthesisPeriodStep;
    double formantPeriod, formantPeriodStep;
    double halfLength, halfLengthStep;
    float gain, gainStep;
    Glide pitch;
    Glide formant;
    int32_t noteIndex;
    // The source periods the period mark went since it last looked at the
    // pulse, and the note whose first update put it there.
    double pulsePeriods;
    int32_t markNote;
};

// The grain half-length for a formant period F and a synthesis period R:
// R when F > R, else R (F / R)^e with e = min(1, R / F - 1), so F itself for
// F <= R / 2, rising smoothly to R as F nears R; never below 2.
double grainHalfLength(double formantPeriod, double synthesisPeriod)
{
    double g = synthesisPeriod;
    if (formantPeriod <= synthesisPeriod) {
        const double rho = formantPeriod / synthesisPeriod;
        const double e = std::min(1.0, 1.0 / rho - 1.0);
        g = synthesisPeriod * std::pow(rho, e);
    }
    return std::max(2.0, g);
}

struct GrainPeriods {
    double source;
    double synthesis;
    double formant;
    double halfLength;
};

GrainPeriods grainPeriodsAt(const QVPlaySegStruct& segment, double sourceFrame, double p, double q, int multiple)
{
    GrainPeriods periods;
    const int frames = segment.frameCount;
    periods.source = std::max(1.0, multiple * tableValue(segment.origPeriods, frames, sourceFrame));
    const double frequency = tableValue(segment.outFrequency.load(std::memory_order_acquire), frames, sourceFrame);
    const double lo = periods.source / 16, hi = periods.source * 16;
    const double natural = frequency > 0 && p > 0 ? multiple * segment.sourceSampleRate / (frequency * p) : periods.source;
    periods.synthesis = std::max(2.0, std::clamp(natural, lo, hi));
    periods.formant = std::clamp(multiple * q * tableValue(KTLoadAcquire(segment.outFormantsFof), frames, sourceFrame), lo, hi);
    periods.halfLength = grainHalfLength(periods.formant, periods.synthesis);
    return periods;
}

} // namespace

void QVHarmovaProcessor::_processPosfof()
{
    QVPlaySegStruct* segment = currentPlaySegment;
    QVPosfofState& state = algorithmStateOf<QVPosfofState>(segment);
    const NoteEvents notes(segment->eventData.load(std::memory_order_acquire));
    const playInfoStruct* info = getPlayInfo();
    const double outputRate = getSampleRate();
    const double sourceRate = segment->sourceSampleRate;
    const double clockStep = sourceRate / outputRate;
    const int multiple = std::max(1, int(segment->periodMultiple));
    const float rate = glideRate(info, outputRate);
    const SourceReader reader(*segment, bestQuality, rightCursor != nullptr);
    const float* window = KTGetBigHannWindow();
    const bool stereo = reader.isStereoSource();
    if (!reader.isValid() || !KTLoadAcquire(segment->timeTable) || notes.count() < 1 || !window) {
        segment->started.store(false);
        return;
    }

    while (samplesLeft > 0) {
        const bool noteChange = currentSongTime >= state.nextNoteStartTime
            || (direction == -1 && state.noteIndex > 0 && state.noteStartTime > currentSongTime);
        if (segment->parameterUpdateCountdown <= 0 || noteChange || !segment->started.load(std::memory_order_relaxed)) {
            segment->parameterUpdateCountdown = kControlPeriod;
            const bool starting = !segment->started.load(std::memory_order_relaxed);
            if (starting) {
                segment->bufferRefillCountdown = 0;
                state.grainClock = state.grainOnset = 0;
                state.gain = state.gainStep = 0;
                state.noteIndex = notes.noteIndexAt(currentSongTime);
                state.noteFrequency = notes.frequency(state.noteIndex);
                state.noteStartTime = notes.startTime(state.noteIndex);
                state.nextNoteStartTime = nextNoteStart(notes, state.noteIndex);
                const float p = pitchRatio(*segment, info, state.noteFrequency);
                state.pitch.reset(p);
                state.formant.reset(formantFactor(*segment, info, p));
                const double s = sourceFraction(*segment, (currentSongTime - segment->timeStart) * segment->timeScale);
                const GrainPeriods periods = grainPeriodsAt(*segment, std::floor(segment->frameCount * s), p,
                    state.formant.current, multiple);
                state.sourcePeriod = periods.source;
                state.synthesisPeriod = periods.synthesis;
                state.formantPeriod = periods.formant;
                state.halfLength = periods.halfLength;
                state.sourcePeriodStep = state.synthesisPeriodStep = state.formantPeriodStep = state.halfLengthStep = 0;
                state.readPosition = segment->sourceSampleOffset + segment->sourceSampleCount * s;
                state.readIncrement = 0;
                state.periodMark = state.readPosition;
                segment->pendingTimeCorrection = 0;
                segment->hasPendingTimeCorrection.store(false);
                segment->started.store(true);
                if (isWritingTarget(segment)) {
                    const double frame = std::floor(segment->frameCount * s);
                    initTargetWriting(segment, frame, targetPlaybackRatio(*segment, frame, p, outputRate));
                }
            }
            if (currentSongTime < segment->limitStart || currentSongTime > segment->limitEnd) {
                segment->started.store(false);
                return;
            }
            // Note tracking: only the pitch ratio's denominator changes.
            followNote(state, notes, currentSongTime, direction);
            const float p = pitchRatio(*segment, info, state.noteFrequency);
            state.pitch.update(p, rate);
            state.formant.update(formantFactor(*segment, info, p), rate);

            const double lookAhead = currentSongTime + kControlPeriod * songSecondsPerSample;
            const float b = fadeFactor(*segment, lookAhead);
            if (b < 0.1f)
                state.nextNoteStartTime = std::max(state.nextNoteStartTime, lookAhead);

            segment->tableTime = (currentSongTime - segment->timeStart) * segment->timeScale;
            const double s = sourceFraction(*segment, segment->tableTime + kControlPeriod * songSecondsPerSample * segment->timeScale);
            const double sourceFrame = segment->frameCount * s;
            const GrainPeriods target = grainPeriodsAt(*segment, sourceFrame, state.pitch.current, state.formant.current, multiple);
            const double destination = segment->sourceSampleOffset + segment->sourceSampleCount * s;
            const double ahead = destination - state.readPosition;
            state.readIncrement = ahead * 0.01;
            state.sourcePeriodStep = (target.source - state.sourcePeriod) * 0.01;
            state.synthesisPeriodStep = (target.synthesis - state.synthesisPeriod) * 0.01;
            state.formantPeriodStep = (target.formant - state.formantPeriod) * 0.01;
            state.halfLengthStep = (target.halfLength - state.halfLength) * 0.01;
            const double envelope = tableValue(KTLoadAcquire(segment->outEnvelope), segment->frameCount, sourceFrame);
            state.gainStep = float((b * envelope - state.gain) * 0.01);

            // The rings hold the stretch the grains read until the next update.
            const double span = std::max(state.sourcePeriod, std::fabs(target.source));
            const int64_t first = sampleIndex(state.readPosition - span - 1000 - (ahead < 0 ? std::fabs(ahead) : 0.0));
            const int64_t count = sampleIndex(span + (ahead + span) + 2000);
            if (!refillRings(*segment, std::max<int64_t>(0, first), std::max<int64_t>(count, 1))) {
                segment->started.store(false);
                segment->prepared.store(false);
                return;
            }
            // Grains are centred on the period mark: at the start of a note
            // it is put on the pulse of its period, so that a grain holds
            // one pulse whole rather than the halves of two, which would
            // cancel the frequencies halfway between the source's
            // harmonics, where a transposed pitch puts its own; after that
            // it follows the pulse only within a tolerance, so that the
            // grains keep the waveform's phase where the pulse wanders from
            // period to period (a mark that jumped with it would move the
            // output's pitch).
            state.pulsePeriods += kControlPeriod * clockStep * multiple / state.sourcePeriod;
            state.periodMark += reader.pulseMove(state.periodMark, state.sourcePeriod / multiple,
                starting || state.noteIndex != state.markNote, state.pulsePeriods);
            state.markNote = state.noteIndex;
            while (state.readPosition - state.periodMark > state.sourcePeriod)
                state.periodMark += state.sourcePeriod;
            while (state.periodMark > state.readPosition)
                state.periodMark -= state.sourcePeriod;
            if (isWritingTarget(segment))
                writeTargetFrames(segment, sourceFrame,
                    targetPlaybackRatio(*segment, sourceFrame, state.pitch.current, outputRate));
        }

        // Grain timing: a new grain every synthesis period of the grain clock.
        double d = state.grainClock - state.grainOnset;
        if (d > state.synthesisPeriod) {
            state.grainOnset += state.synthesisPeriod;
            d = state.grainClock - state.grainOnset;
        }
        const double sourcePeriod = state.sourcePeriod;
        const double u = (state.readPosition - state.periodMark) / sourcePeriod;
        const double g = state.halfLength;
        float left = 0, right = 0;
        auto addGrain = [&](double t) {
            const int index = std::clamp(int(8192.0 / g * t + 8192.0), 0, 16384);
            const float w = window[index];
            double a = t / state.formantPeriod - u;
            a -= std::floor(a);
            const double y = state.readPosition + sourcePeriod * a;
            float l0, r0, l1, r1;
            reader.read(y, l0, r0);
            reader.read(y - sourcePeriod, l1, r1);
            const float fa = float(a);
            left += w * ((1 - fa) * l0 + fa * l1);
            right += w * ((1 - fa) * r0 + fa * r1);
        };
        if (d < g)
            addGrain(d);
        if (d > state.synthesisPeriod - g)
            addGrain(d - state.synthesisPeriod);

        *leftCursor++ += state.gain * left;
        if (rightCursor)
            *rightCursor++ += state.gain * (stereo ? right : left);

        state.readPosition += state.readIncrement;
        state.sourcePeriod = std::max(1.0, state.sourcePeriod + state.sourcePeriodStep);
        while (state.readPosition - state.periodMark > state.sourcePeriod)
            state.periodMark += state.sourcePeriod;
        while (state.periodMark > state.readPosition)
            state.periodMark -= state.sourcePeriod;
        state.grainClock += clockStep;
        state.gain += state.gainStep;
        state.synthesisPeriod = std::max(2.0, state.synthesisPeriod + state.synthesisPeriodStep);
        state.formantPeriod += state.formantPeriodStep;
        state.halfLength = std::max(2.0, state.halfLength + state.halfLengthStep);
        segment->tableTime += songSecondsPerSample * segment->timeScale;
        currentSongTime += songSecondsPerSample;
        --segment->parameterUpdateCountdown;
        --samplesLeft;
    }
}
