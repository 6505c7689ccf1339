// QVHarmovaProcessor: the short-time Fourier algorithm (a phase vocoder for
// polyphonic material). The source is analysed in overlapping frames at the
// positions the time table asks for; the frames are resynthesised into an
// overlap-add accumulator running at a fixed hop of N / 4, which is read
// back at a variable rate: that transposes. While the analysis advances by
// exactly one hop per synthesis hop the accumulator reproduces the source
// (pass-through); once it does not, the phases are carried from frame to
// frame (phase mode), the bins around each spectral peak locked to the
// peak's phase as the analysis relates them, until a note start restarts
// the accumulator from the new note's own frames, bin by bin as the note's
// phase-continue row asks, with a 100-sample crossfade so that attacks stay
// sharp.
#include "Common/Model/Resynthesis/QVHarmovaProcessor.h"
#include "Common/Model/Resynthesis/QVSynthesisSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace QVSynthesis;

namespace {

// The crossfade weights in startNote (steps of 0.01, ending at 99 - j) are written for exactly
// this count, and a note's trigger lies this many source samples before its anchor, so the number
// cannot change here alone.
constexpr int kCrossfadeSamples = 100;
// A phase-continue row has one byte per bin. The largest transform, 4096, gives a band of 1024
// bins, so an index below the band stays inside its row. Bin 0 is not phase-processed, which
// leaves byte 0 free to hold the mode of the whole row.
constexpr int kRowBytes = 1024;
// Stands in for a row when there is no mode table or the index is negative. Its zero mode makes
// startNote return at once and keeps runHop from substituting prepared note bins.
const uint8_t kZeroRow[kRowBytes] = {};

// What must survive from one call to the next, kept with the segment. The start block of
// _processPolyphonic sets it up whenever the segment is not marked as started; after that runHop,
// startNote and the control update each change their part of it.
struct QVFourierState {
    double noteFrequency;
    double noteStartTime;
    double nextNoteStartTime;
    double nextNoteAnchor;   // source sample of the next note's anchor
    double triggerPosition;  // source sample at which the pending note starts
    double readPosition;     // source samples
    // Source samples per output sample. It is aimed anew at each control update, so a deviation of
    // the read position is worked off over the following samples instead of adding up.
    double readIncrement;
    double readPoint;        // accumulator samples, below one hop
    // Accumulator samples consumed per output sample. At 2 a hop of 512 is used up after 256
    // output samples, so runHop is called twice as often and the sound is an octave higher than at
    // 1.
    double resamplingFactor;
    double resamplingStep;
    // Source sample at which the newest frame in the accumulators begins. The next hop measures
    // its advance from here, and missing synthesis phases are seeded from the frame at this place.
    int32_t lastAnalysisPosition;
    int32_t noteStartPosition;
    float gain, gainStep;
    float warpRatio, warpStep;
    Glide pitch;
    Glide formant;
    int32_t noteIndex;
    // Row of the note that starts next. It stays put when noteIndex moves on, because startNote
    // still has to read the row of the note now beginning; it is advanced after that.
    int32_t currentRow;
    bool notePending;
    // Says that runHop has yet to decide whether the next note needs preparing. The decision is
    // made once per note, when the anchor comes within the look-ahead span.
    bool nextHasStartPhases;
    // True while currentPhases and magnitudes describe the frame at lastAnalysisPosition.
    bool currentValid;
    // True while previousPhases describe the frame one analysis hop before the current one. Any
    // other use of that buffer has to clear this flag.
    bool previousValid;
    // True while synthesisPhases hold the phases of the newest frame in the accumulators. When
    // false, the next phase-processed hop seeds them from the analysis.
    bool synthesisValid;
    bool noteStartPrepared;
    // Once set it stays set: pass-through returns only with a full restart, either in startNote
    // for row mode 3 or when the segment starts anew.
    bool phaseMode;
    bool previousPhaseMode;
    bool counterPassDone;
};

// For unit phasors this adds the angles, which lets phases be carried forward without unwrapping
// them.
inline FCOMPLEX cmul(FCOMPLEX a, FCOMPLEX b) noexcept
{
    return {a.real * b.real - a.imag * b.imag, a.real * b.imag + a.imag * b.real};
}
// a / b for unit phasors: a times the conjugate of b.
inline FCOMPLEX cdivUnit(FCOMPLEX a, FCOMPLEX b) noexcept
{
    // No division is needed because 1 / b equals the conjugate of b when b has length one. For
    // another length the result is scaled by the square of that length, while its angle stays
    // right.
    return {a.real * b.real + a.imag * b.imag, a.imag * b.real - a.real * b.imag};
}
inline float magnitudeOf(FCOMPLEX a) noexcept { return std::sqrt(a.real * a.real + a.imag * a.imag); }
// Keeps a running product of unit phasors on the unit circle (one Newton step).
inline FCOMPLEX renormalised(FCOMPLEX a) noexcept
{
    // Good only for lengths already near one: a squared length of 1.02 gives k = 0.99 and a length
    // of about 0.9998, but a squared length of 3 gives k = 0 and wipes the phasor out. It
    // therefore has to follow each multiplication instead of being saved up.
    const float k = 1.5f - 0.5f * (a.real * a.real + a.imag * a.imag);
    return {a.real * k, a.imag * k};
}

// Phase locking. Each bin that is not a peak of the magnitudes takes, against
// the nearer of the peaks around it, the phase the analysis gives it, so
// that the bins of one partial stay in the relation the window gives them
// and sum to the partial's level; only the peaks carry their own phase
// advance. Without it every bin carries its phase alone, and a partial that
// begins after the phases began to be carried (the later strings of a strum,
// the later notes of an arpeggio) keeps its bins in whatever relation their
// phases held before it, and sounds some 5 to 20 dB too soft for as long as
// it rings. A bin is locked only to a peak whose advance over the hop is
// within 0.3 rad of its own (a fifth of a bin apart in frequency): a bin
// shared by two close partials keeps its own advance, as locking it to
// either would cancel the other.
constexpr float kLockedAdvanceCosine = 0.955f; // cos 0.3

// Expects synthesis to hold the advanced phase of each bin from 1 to count - 1 already, since a
// bin that fits neither neighbouring peak keeps what it has. Peaks are not written here, so a
// locked bin reads its peak's final phase whatever the order of the loop.
void lockToPeaks(const float* magnitudes, const FCOMPLEX* analysed, const FCOMPLEX* advances, FCOMPLEX* synthesis,
    int count) noexcept
{
    auto isPeak = [&](int k) {
        // Strict on the left and not on the right, so of several equal neighbours only the first
        // can be a peak. The tests on k come first to keep bin 0 and magnitudes[count] from being
        // read.
        return (k == 1 || magnitudes[k] > magnitudes[k - 1]) && (k + 1 == count || magnitudes[k] >= magnitudes[k + 1]);
    };
    auto peakFrom = [&](int k) {
        while (k < count && !isPeak(k))
            ++k;
        // Returns count when no peak is left, which lockedTo rejects as a partner.
        return k;
    };
    auto lockedTo = [&](int k, int peak) {
        if (peak < 0 || peak >= count)
            return false;
        // The angle of d is the difference between the two advances. Comparing phasors instead of
        // angles makes the wrap at half a turn harmless: advances of 179 and -179 degrees count as
        // 2 degrees apart.
        const FCOMPLEX d = cdivUnit(advances[k], advances[peak]);
        // Scaling the threshold by the length of d means that small departures from unit length do
        // not shift the 0.3 rad limit.
        if (d.real < kLockedAdvanceCosine * std::sqrt(d.real * d.real + d.imag * d.imag))
            return false;
        // Turns the bin by the angle that separates the peak's synthesised phase from its analysed
        // one. With the peak analysed at 40 degrees and synthesised at 100, a bin analysed at 220
        // degrees is set to 280.
        synthesis[k] = renormalised(cmul(cdivUnit(synthesis[peak], analysed[peak]), analysed[k]));
        return true;
    };
    int below = -1, above = peakFrom(1);
    for (int k = 1; k < count; ++k) {
        if (k > above) {
            below = above;
            above = peakFrom(k);
        }
        if (k == above)
            continue;
        // A tie goes to the lower peak. With peaks at bins 10 and 16, bins 11 to 13 try 10 first
        // and bins 14 and 15 try 16 first. Below the first peak or above the last there is just
        // one candidate.
        const bool belowNearer = below >= 0 && (above >= count || k - below <= above - k);
        // If the nearer peak moves at too different a rate the farther one is tried; if that fails
        // as well, the bin keeps its own advance.
        if (!lockedTo(k, belowNearer ? below : above))
            lockedTo(k, belowNearer ? above : below);
    }
}

// Accepts powers of two from 16 to 4096. The upper bound is what keeps the band within kRowBytes.
bool isFourierSize(int n) { return n >= 16 && n <= 4096 && (n & (n - 1)) == 0; }

// Everything one call needs, fixed for the call: sizes, channel layout,
// buffers and the reading of the source.
struct FourierContext {
    QVHarmovaProcessor* processor;
    QVPlaySegStruct* segment;
    // hop and band are both n / 4 and half is n / 2. Bins 1 to band - 1 are phase-processed; those
    // from band up to half keep their analysed phases.
    int n, hop, band, half;
    int reduction;
    double baseRatio;
    // Covers the same time as hop does in the frame, whatever the rate reduction. That is why a
    // phase advance measured over it can be applied unchanged to one synthesis hop.
    int analysisHop;  // source samples
    int readSpan;     // source samples
    float binWidth;
    float level;
    float levelFactor;
    double driftTolerance;
    double lookAheadSpan;
    int channels;
    bool mixToMono, midSide;
    bool formantCorrection;
    float formantWidth;
    const double* quarterTurns;
    const float* coherenceGains;
    KTFastFourierTransformer* fft;
    float* analysisWindow;
    float* synthesisWindow;
    float* startWindow;
    float* frames[2];
    FCOMPLEX* spectra[2];
    FCOMPLEX* previousPhases[2];
    // Also scratch space: startNote chains phases backwards in here and in noteStartAdvance, which
    // is allowed because a prepared note start has been used up by then.
    FCOMPLEX* noteStartPhases[2];
    // Valid from index -1 to n - 1. The extra sample in front is the left neighbour that
    // four-point interpolation needs when the read point is below 1.
    float* accumulators[2];
    float* magnitudes[2];
    float* noteStartMagnitudes[2];
    FCOMPLEX* upperBand[2];
    FCOMPLEX* currentPhases[2];
    FCOMPLEX* synthesisPhases[2];
    FCOMPLEX* phaseAdvance[2];
    FCOMPLEX* noteStartAdvance[2];
    uint8_t* counters;
    float* crossfade[2];

    // Reads the frame of the source starting at first (the read span) into
    // the per-channel frames, weighted by the window when given.
    bool read(int first, const float* window) const noexcept
    {
        // A false result travels up through analyse, runHop and startNote to the sample loop,
        // which then stops the segment.
        KTSoundFileClient* client = segment->getSoundFileClient();
        if (!client || !segment->ringBuffers || segment->ringBufferCount < 1)
            return false;
        // A start before the first source sample is moved to sample 0, so frames requested further
        // back than that near the beginning of the source have the same content.
        float* outputs[2] = {frames[0], frames[1]};
        return QVHarmovaProcessor::fillBuffersWithWindow(std::max(0, first), readSpan, reduction, window, n, outputs,
            client, segment->ringBuffers->rings, segment->ringBufferCount, KTSoundFile::getPreCacheDuration(),
            KTSoundFile::getPostCacheDuration(), mixToMono, midSide);
    }
    // The frame at first with the analysis window: spectra, and unit phases
    // and (when given) magnitudes of the processed band.
    bool analyse(int first, FCOMPLEX* const* phases, float* const* mags) const noexcept
    {
        // Overwrites frames and spectra as well as the phases asked for. Callers that go on to use
        // the spectrum must therefore make this call last, or save what they need first.
        if (!read(first, analysisWindow))
            return false;
        float* inputs[2] = {frames[0], frames[1]};
        QVHarmovaProcessor::getPhasesAndMagnitudes(inputs, channels, fft, 1, band, spectra, phases, mags);
        return true;
    }
    const uint8_t* row(int index) const noexcept
    {
        // The table is published by a release store elsewhere or is null; the acquire load makes
        // its contents visible along with the pointer.
        const uint8_t* modes = segment->phaseContinueModes.load(std::memory_order_acquire);
        return modes && index >= 0 ? modes + size_t(index) * kRowBytes : kZeroRow;
    }
    bool corrects(float warpRatio) const noexcept
    {
        // A warp within one percent of 1 is treated as none, which spares the extra transforms in
        // pass-through.
        return formantCorrection && (warpRatio < 0.99f || warpRatio > 1.01f);
    }
    // The factors that move the spectral envelope of the magnitudes (bins 1
    // to N/4 - 1) by the warp ratio, keeping their sum.
    const float* formantFactors(const float* mags, float warpRatio) const noexcept
    {
        // The result points into scratch buffer 3 and lasts until the next call. Buffer 0 is left
        // alone here because callers assemble their magnitudes in it.
        float* magnitudes = processor->getSingleBuffer(1);
        float* envelope = processor->getSingleBuffer(2);
        float* factors = processor->getSingleBuffer(3);
        magnitudes[0] = 0;
        for (int k = 1; k < band; ++k)
            magnitudes[k] = mags[k];
        std::memcpy(envelope, magnitudes, sizeof(float) * size_t(band));
        for (int k = 0; k < band; ++k)
            factors[k] = 1.0f;
        calcFormantAmpFactorsPoly(magnitudes, envelope, factors, band, warpRatio, formantWidth, binWidth);
        return factors;
    }
    // Transforms the frames, corrects the formants and transforms back.
    void correctFrames(float warpRatio) const noexcept
    {
        for (int c = 0; c < channels; ++c)
            fft->performFFT(reinterpret_cast<float*>(spectra[c]), frames[c]);
        // The factors come from channel 0 and are applied to both channels, so the correction does
        // not alter the balance between them. Bins from band upwards pass unchanged.
        float* mags = processor->getSingleBuffer(0);
        for (int k = 1; k < band; ++k)
            mags[k] = magnitudeOf(spectra[0][k]);
        const float* factors = formantFactors(mags, warpRatio);
        for (int c = 0; c < channels; ++c) {
            for (int k = 1; k < band; ++k) {
                spectra[c][k].real *= factors[k];
                spectra[c][k].imag *= factors[k];
            }
            fft->performInverseFFT(reinterpret_cast<const float*>(spectra[c]), frames[c]);
        }
    }
    // Adds frame x synthesis window into the accumulators, shifted left by
    // shift samples (the guard counts as inside), or replaces them.
    void addFrames(int shift, bool replace) const noexcept
    {
        for (int c = 0; c < channels; ++c) {
            float* acc = accumulators[c];
            const float* frame = frames[c];
            if (replace) {
                for (int j = 0; j < n; ++j)
                    acc[j] = frame[j] * synthesisWindow[j];
                // The replacing frame begins at index 0 and has no sample before it; the guard is
                // cleared so that nothing of the old material is left there.
                acc[-1] = 0;
                continue;
            }
            // Starting one sample early fills the guard. With n = 2048 and a shift of 512, frame
            // samples 511 to 2047 land at -1 to 1535, which places the frame one hop earlier in
            // time. With no shift the guard is left as it is.
            for (int j = std::max(0, shift - 1); j < n; ++j)
                acc[j - shift] += frame[j] * synthesisWindow[j];
        }
    }
    void inverseInto(int c) const noexcept
    {
        // Bin 0 takes no part in the phase processing, so it is cleared instead of letting a
        // leftover of the last analysis through.
        spectra[c][0] = {0, 0};
        fft->performInverseFFT(reinterpret_cast<const float*>(spectra[c]), frames[c]);
    }

    // A fresh accumulator: the frame at first weighted by the start window,
    // as if the source had been overlap-added all along.
    bool startAccumulators(int first, float warpRatio) const noexcept
    {
        const bool correcting = corrects(warpRatio);
        // When formants are corrected the frame is read unweighted and the start window is applied
        // after the inverse transform. Weighting first would let the correction disturb the shape
        // that later frames have to overlap with.
        if (!read(first, correcting ? nullptr : startWindow))
            return false;
        if (correcting) {
            correctFrames(warpRatio);
            for (int c = 0; c < channels; ++c)
                for (int j = 0; j < n; ++j)
                    frames[c][j] *= startWindow[j];
        }
        for (int c = 0; c < channels; ++c) {
            float* acc = accumulators[c];
            std::memcpy(acc, frames[c], sizeof(float) * size_t(n));
            // There is no earlier sample to put in the guard, so the first one is repeated and the
            // interpolation sees no jump.
            acc[-1] = acc[0];
        }
        return true;
    }

    bool runHop(QVFourierState& state) const noexcept;
    bool startNote(QVFourierState& state) const noexcept;
};

// One synthesis hop: the accumulators move on by N / 4 and take the next
// frame, passed through or phase-processed.
bool FourierContext::runHop(QVFourierState& state) const noexcept
{
    const QVHarmovaProcessor& p = *processor;
    const int h = hop;
    const int I = analysisHop;
    for (int c = 0; c < channels; ++c) {
        float* acc = accumulators[c];
        // Moves the guard along: with n = 2048 and h = 512, the 1537 samples at 511 to 2047 go to
        // -1 to 1535, and the last 512 are then cleared for the new frame. The ranges overlap,
        // hence memmove.
        std::memmove(acc - 1, acc - 1 + h, sizeof(float) * size_t(n + 1 - h));
        std::memset(acc + n - h, 0, sizeof(float) * size_t(h));
    }

    // The analysis position: on the grid of analysis hops through the last
    // one, or (slow and phase-processed) wherever the read position is.
    int x;
    // Rounds to the nearest whole number of analysis hops. With I = 512 and the last frame at
    // 10000, a read position of 10700 gives (700 + 256) / 512 = 1 and x = 10512, while 10780 gives
    // 2 hops. Small deviations of the read position thus leave the advance at exactly I, which
    // pass-through depends on.
    if ((p.speed >= 0.5f && !p.slowMode) || !state.phaseMode) {
        const int64_t distance = int64_t(state.readPosition) - state.lastAnalysisPosition + I / 2;
        x = state.lastAnalysisPosition + int(distance / I) * I;
    } else {
        // At slow speeds the grid would repeat frames and then jump; following the read position
        // lets the magnitudes change smoothly. The previous frame usually has to be analysed
        // separately then.
        x = int(state.readPosition);
    }
    const uint8_t* currentRow = row(state.currentRow);

    // Prepare the phases of an upcoming note start.
    if (state.nextHasStartPhases && p.speed > 0 && state.nextNoteAnchor - x < lookAheadSpan) {
        // Estimates how far past the anchor pass-through would be when the read position gets
        // there. With the anchor at 20000, read position and x at 19000, speed and time scale 1
        // and an octave up, it would run 2000 samples in that time and end 1000 too far.
        const double drift = double(int((state.nextNoteAnchor - state.readPosition) / (p.speed * segment->timeScale)
                                 * (state.resamplingFactor / baseRatio)))
            + x - state.nextNoteAnchor;
        // If pass-through will meet the anchor closely enough, nothing is prepared and the source
        // simply runs on into the next note.
        if (state.phaseMode || std::fabs(drift) > driftTolerance) {
            if (p.bestQuality || !state.currentValid) {
                const int anchor = int(state.nextNoteAnchor);
                // Takes the frame that ends at the anchor and the one a hop before it. Their
                // magnitudes and phase advance let the flagged bins go on sounding up to the note
                // start without its attack being smeared in ahead of time.
                if (!analyse(anchor - readSpan - I, previousPhases, nullptr))
                    return false;
                if (!analyse(anchor - readSpan, noteStartPhases, noteStartMagnitudes))
                    return false;
                for (int c = 0; c < channels; ++c)
                    for (int k = 1; k < band; ++k)
                        noteStartAdvance[c][k] = cdivUnit(noteStartPhases[c][k], previousPhases[c][k]);
                // previousPhases now belong to the frames near the anchor and no longer to the hop
                // before x.
                state.previousValid = false;
            } else {
                // The cheaper way: the last analysed frame supplies the magnitudes and advance to
                // hold, with no further transform.
                for (int c = 0; c < channels; ++c) {
                    std::memcpy(noteStartMagnitudes[c], magnitudes[c], sizeof(float) * size_t(band));
                    std::memcpy(noteStartAdvance[c], phaseAdvance[c], sizeof(FCOMPLEX) * size_t(band));
                }
            }
            state.noteStartPrepared = true;
            // startNote acts in phase mode only, so a prepared note start has to switch it on.
            state.phaseMode = true;
        }
        state.nextHasStartPhases = false;
    }
    if (p.direction == -1)
        state.noteStartPrepared = false;

    // What stays valid: an advance of one analysis hop makes the current
    // phases the previous ones.
    const int advance = x - state.lastAnalysisPosition;
    if (advance != 0) {
        if (advance == I && state.currentValid) {
            for (int c = 0; c < channels; ++c)
                std::memcpy(previousPhases[c], currentPhases[c], sizeof(FCOMPLEX) * size_t(band));
            state.previousValid = true;
        } else {
            state.previousValid = false;
        }
        // After any movement the stored phases describe another position; they have either been
        // handed on as the previous ones or are of no more use.
        state.currentValid = false;
    }
    if (advance != I)
        state.phaseMode = true;
    // Pass-through hops do not keep phases up to date, so on a change of mode the frames are
    // analysed again and the synthesis phases seeded anew.
    if (state.phaseMode != state.previousPhaseMode)
        state.currentValid = state.previousValid = state.synthesisValid = false;

    // Coherence counters.
    if (state.phaseMode && !state.counterPassDone) {
        state.counterPassDone = true;
        for (int k = 0; k < band; ++k) {
            if (counters[k] <= 3)
                ++counters[k];
            else if (counters[k] == 4)
                state.counterPassDone = false;
        }
    }

    const bool correcting = corrects(state.warpRatio);
    if (!state.phaseMode) {
        if (!read(x, analysisWindow))
            return false;
        if (correcting)
            correctFrames(state.warpRatio);
        addFrames(0, false);
    } else {
        // The previous frame goes first because the spectra must end up holding the frame at x,
        // whose upper bins are saved below.
        if (!state.previousValid) {
            if (!analyse(x - I, previousPhases, nullptr))
                return false;
            state.previousValid = true;
        }
        if (!analyse(x, currentPhases, magnitudes))
            return false;
        state.currentValid = true;
        for (int c = 0; c < channels; ++c)
            for (int k = 1; k < band; ++k)
                phaseAdvance[c][k] = cdivUnit(currentPhases[c][k], previousPhases[c][k]);
        const bool noteBins = state.noteStartPrepared && currentRow[0] != 0;
        // Saved here because seeding may run another analysis and the output is built in the same
        // spectra. With a prepared note start the copy is skipped, and the upper band holds the
        // last one stored.
        if (!noteBins)
            for (int c = 0; c < channels; ++c)
                std::memcpy(upperBand[c] + band, spectra[c] + band, sizeof(FCOMPLEX) * size_t(half - band));
        // The seed is the analysed phase of the frame last added, at lastAnalysisPosition, so the
        // advance applied below continues it. Depending on x that frame is the current one, the
        // previous one, or one that must be analysed now.
        if (!state.synthesisValid) {
            if (x == state.lastAnalysisPosition) {
                for (int c = 0; c < channels; ++c)
                    std::memcpy(synthesisPhases[c], currentPhases[c], sizeof(FCOMPLEX) * size_t(band));
            } else if (x == state.lastAnalysisPosition + I) {
                for (int c = 0; c < channels; ++c)
                    std::memcpy(synthesisPhases[c], previousPhases[c], sizeof(FCOMPLEX) * size_t(band));
            } else if (!analyse(state.lastAnalysisPosition, synthesisPhases, nullptr)) {
                return false;
            }
            state.synthesisValid = true;
        }
        const float* factors = nullptr;
        if (correcting) {
            float* mags = processor->getSingleBuffer(0);
            for (int k = 1; k < band; ++k)
                mags[k] = noteBins && currentRow[k] ? noteStartMagnitudes[0][k] : magnitudes[0][k];
            factors = formantFactors(mags, state.warpRatio);
        }
        // Reading at a factor above 1 raises frequencies by that factor, and whatever passes half
        // the output rate would alias. With n = 2048 and a factor of 2, bins from 512 up are
        // cleared; at 1 or below the whole half spectrum stays.
        const int L = std::min(half, int(half / state.resamplingFactor));
        const int K = std::min(band, L);
        for (int c = 0; c < channels; ++c) {
            FCOMPLEX* out = spectra[c];
            FCOMPLEX* synthesis = synthesisPhases[c];
            // Flagged bins move on by the held advance of the prepared frame, so they continue as
            // a steady tone while the others follow the source.
            for (int k = 1; k < K; ++k)
                synthesis[k] = renormalised(cmul(synthesis[k], noteBins && currentRow[k] ? noteStartAdvance[c][k] : phaseAdvance[c][k]));
            // Before a prepared note start the flagged bins carry the note's
            // own start frame, which the current frame's peaks do not describe.
            if (!noteBins)
                lockToPeaks(magnitudes[c], currentPhases[c], phaseAdvance[c], synthesis, K);
            for (int k = 1; k < K; ++k) {
                const float g = coherenceGains[std::min<int>(counters[k], 4)] * (factors ? factors[k] : 1.0f);
                const float m = g * (noteBins && currentRow[k] ? noteStartMagnitudes[c][k] : magnitudes[c][k]);
                out[k] = {m * synthesis[k].real, m * synthesis[k].imag};
            }
            for (int k = std::max(K, 1); k < L; ++k)
                out[k] = upperBand[c][k];
            for (int k = std::max(L, 1); k < half; ++k)
                out[k] = {0, 0};
            inverseInto(c);
        }
        addFrames(0, false);
    }

    while (state.readPoint >= h)
        state.readPoint -= h;
    state.previousPhaseMode = state.phaseMode;
    // Recorded at the end because the advance and the seeding above still need the old position.
    state.lastAnalysisPosition = x;
    return true;
}

// A note start: the accumulators restart from the note's own frames, fully
// or bin by bin as its phase-continue row asks, crossfaded from the old
// material over 100 samples.
bool FourierContext::startNote(QVFourierState& state) const noexcept
{
    const uint8_t* currentRow = row(state.currentRow);
    // Nothing to restart: the row does not ask for it, play is not forwards, or the accumulators
    // are in pass-through and carry the source's own attack already.
    if (!(currentRow[0] != 0 && state.phaseMode && processor->direction == 1))
        return true;
    const int h = hop;
    const int I = analysisHop;
    const int stored = std::min(kCrossfadeSamples, n + 1);
    // Saves the old material from one sample before the read point. The new read point falls below
    // 1, so crossfade[c][0] lines up with the new guard sample and both sides of the fade are
    // aligned.
    const int from = int(state.readPoint);
    for (int c = 0; c < channels; ++c) {
        const float* base = accumulators[c] - 1;
        for (int j = 0; j < stored; ++j)
            crossfade[c][j] = from + j <= n ? base[from + j] : 0.0f;
    }
    state.noteStartPosition = int(state.readPosition);
    // The share of a hop already read out, needed below to turn the old phases on to this moment.
    // It must be taken before the read point is overwritten.
    const float phi = float(int(state.readPoint)) / float(h);
    // Accumulator index 0 now stands for the whole part of the read position, so just the fraction
    // is left to read.
    state.readPoint = state.readPosition - std::floor(state.readPosition);

    // Mode 3 gives up the old phases in all bins and goes back to pass-through. Other non-zero
    // modes decide bin by bin and stay in phase mode.
    if (currentRow[0] == 3) {
        if (!startAccumulators(state.noteStartPosition, state.warpRatio))
            return false;
        state.synthesisValid = false;
        state.phaseMode = state.previousPhaseMode = state.counterPassDone = false;
    } else {
        if (!analyse(state.noteStartPosition, currentPhases, magnitudes))
            return false;
        const float* factors = corrects(state.warpRatio) ? formantFactors(magnitudes[0], state.warpRatio) : nullptr;
        for (int c = 0; c < channels; ++c) {
            FCOMPLEX* synthesis = synthesisPhases[c];
            FCOMPLEX* spectrum = spectra[c];
            for (int k = 1; k < band; ++k) {
                const float f = factors ? factors[k] : 1.0f;
                // A flagged bin takes the new note's own phase. An unflagged one takes the new
                // magnitude but keeps the phase that was already sounding, so a held partial runs
                // through the note start unbroken.
                if (currentRow[k]) {
                    synthesis[k] = currentPhases[c][k];
                    spectrum[k] = {spectrum[k].real * f, spectrum[k].imag * f};
                    counters[k] = 0;
                    state.counterPassDone = false;
                } else {
                    const double e = quarterTurns[k];
                    const FCOMPLEX a = phaseAdvance[c][k];
                    // Unwraps the measured advance around the table's value for this bin, whose
                    // sign is opposite. With e = 5 pi and a measured 0.8 pi, v is -5.8 pi, m
                    // becomes -6 and w 0.2 pi; the full advance is then -5.2 pi, and half a hop
                    // turns the phase by -2.6 pi. The wrapped angle could not be scaled by phi
                    // like this.
                    const double v = -std::atan2(double(a.imag), double(a.real)) - e;
                    int m = int(v / M_PI);
                    // Makes m even, away from zero, so that whole turns are removed and w stays
                    // within half a turn either way.
                    m = m >= 0 ? m + (m & 1) : (m & ~1);
                    const double w = v - m * M_PI;
                    const double angle = -phi * (e + w);
                    synthesis[k] = renormalised(cmul(synthesis[k], {float(std::cos(angle)), float(std::sin(angle))}));
                    const float mag = magnitudes[c][k] * f;
                    spectrum[k] = {mag * synthesis[k].real, mag * synthesis[k].imag};
                }
            }
            inverseInto(c);
        }
        addFrames(0, true);

        // Prime the accumulators with the three frames before the note
        // start, their phases chained back from the note's.
        FCOMPLEX* const* chain = noteStartPhases;
        FCOMPLEX* const* later = noteStartAdvance;
        for (int c = 0; c < channels; ++c) {
            std::memcpy(chain[c], synthesisPhases[c], sizeof(FCOMPLEX) * size_t(band));
            std::memcpy(later[c], currentPhases[c], sizeof(FCOMPLEX) * size_t(band));
        }
        // Frames of n samples at a hop of n / 4 overlap four deep, so the first samples need the
        // three frames before this one too. Without them the note would fade in over its first
        // hops.
        for (int i = 1; i <= 3; ++i) {
            if (!analyse(state.noteStartPosition - i * I, previousPhases, magnitudes))
                return false;
            for (int c = 0; c < channels; ++c) {
                FCOMPLEX* spectrum = spectra[c];
                for (int k = 1; k < band; ++k) {
                    const float f = factors ? factors[k] : 1.0f;
                    if (currentRow[k]) {
                        spectrum[k] = {spectrum[k].real * f, spectrum[k].imag * f};
                    } else {
                        // Steps the phase back by the analysed difference between the two frames.
                        // If the later frame was analysed at 90 degrees, the earlier at 30, and
                        // the chain stands at 200, it goes to 140.
                        chain[c][k] = renormalised(cmul(chain[c][k], cdivUnit(previousPhases[c][k], later[c][k])));
                        const float mag = magnitudes[c][k] * f;
                        spectrum[k] = {mag * chain[c][k].real, mag * chain[c][k].imag};
                    }
                    // Done for flagged bins too, so that later describes one and the same frame
                    // throughout.
                    later[c][k] = previousPhases[c][k];
                }
                inverseInto(c);
            }
            addFrames(i * h, false);
        }
        state.synthesisValid = true;
    }

    for (int c = 0; c < channels; ++c) {
        float* base = accumulators[c] - 1;
        // The two weights add up to one: 0.01 and 0.99 at the first sample, 1 and 0 at the
        // hundredth. The fade counts accumulator samples, so in output samples it gets shorter as
        // the resampling factor rises.
        for (int j = 0; j < stored; ++j)
            base[j] = base[j] * float(j + 1) * 0.01f + crossfade[c][j] * float(99 - j) * 0.01f;
    }
    state.lastAnalysisPosition = state.noteStartPosition;
    // The priming loop has overwritten the magnitudes and previousPhases, so the next hop must
    // analyse afresh.
    state.currentValid = state.previousValid = false;
    return true;
}

} // namespace

// Adds the segment's sound to the output cursors until samplesLeft is used up. Control values are
// aimed at intervals and move linearly in between; startNote and runHop renew the accumulators
// when the read position or the read point calls for it. A failure clears the started flag, so a
// later call begins with the start block.
void QVHarmovaProcessor::_processPolyphonic()
{
    QVPlaySegStruct* segment = currentPlaySegment;
    QVFourierState& state = algorithmStateOf<QVFourierState>(segment);
    const NoteEvents notes(segment->eventData.load(std::memory_order_acquire));
    const playInfoStruct* info = getPlayInfo();
    const double outputRate = getSampleRate();
    const double sourceRate = segment->sourceSampleRate;
    const double offset = segment->sourceSampleOffset;
    const double count = segment->sourceSampleCount;
    const int frameCount = segment->frameCount;
    const float* outFrequency = segment->outFrequency.load(std::memory_order_acquire);

    int n = segment->fourierSize;
    if (!isFourierSize(n))
        n = 2048;
    if (n > segment->getFourierSizeOfWorkBuffers() || n > getCurrentFourierWorkSize() || !KTLoadAcquire(segment->timeTable)
        || notes.count() < 1 || !segment->ringBuffers || segment->ringBufferCount < 1) {
        segment->started.store(false);
        return;
    }

    // Configuration.
    FourierContext context{};
    context.processor = this;
    context.segment = segment;
    context.quarterTurns = getQuarterTurnTable();
    context.coherenceGains = getStretchFactorTable();
    context.n = n;
    context.hop = n / 4;
    context.band = n / 4;
    context.half = n / 2;
    const bool stereoSource = segment->ringBufferCount > 1;
    const bool stereoOutput = rightCursor != nullptr;
    context.channels = 1;
    context.level = 1.0f;
    if (stereoSource && !stereoOutput) {
        context.mixToMono = true;
    } else if (stereoSource) {
        context.channels = 2;
        if (!processStereoChannelsSeparately) {
            context.midSide = true;
            // The two channels are decoded further down as a plain sum and difference, which
            // doubles the level; the half makes up for that.
            context.level = 0.5f;
        }
    }
    context.formantCorrection = isPolyphonicAlgorithmEnabled() && segment->formantResolution > 0.01f;
    context.formantWidth = context.formantCorrection
        ? getAttackCurveTable()[std::clamp(int(segment->formantResolution * 200), 0, 199)]
        : 400.0f;
    const int r = getSampleRateReductionForSourceSampleRate(sourceRate);
    context.reduction = r;
    // In both branches a frame has n samples and moves by hop samples, and only the source span
    // behind it differs. From 96000 to 48000 with r = 2 and n = 2048, baseRatio is 1, the analysis
    // hop 1024 and the span 4096. In the other branch a frame covers n / 2 source samples, so the
    // ratio doubles.
    if (r >= 1) {
        context.baseRatio = sourceRate / outputRate / r;
        context.analysisHop = context.hop * r;
        context.readSpan = n * r;
        context.binWidth = float(sourceRate / r / n);
    } else {
        context.baseRatio = 2 * sourceRate / outputRate;
        context.analysisHop = context.hop / 2;
        context.readSpan = n / 2;
        context.binWidth = float(2 * sourceRate / n);
    }
    context.levelFactor = r >= 2 ? 1.0f / float(r) : 1.0f;
    // 100 samples at 44100, scaled to the source rate: about 109 at 48000.
    context.driftTolerance = sourceRate * 100 / 44100;
    // An attack value of 0.5 or more looks a full read span ahead; 0.25 looks half a span ahead.
    context.lookAheadSpan = context.readSpan * std::min(1.0, 2.0 * segment->attack);
    setTransformerAndTablesForFourierSynthesis(n, &context.fft, &context.analysisWindow, &context.synthesisWindow,
        &context.startWindow);
    for (int c = 0; c < 2; ++c) {
        context.frames[c] = getSampleBuffer(0, c);
        context.spectra[c] = getSpectrumBuffer(0, c);
        context.previousPhases[c] = getSpectrumBuffer(1, c);
        context.noteStartPhases[c] = getSpectrumBuffer(2, c);
        context.accumulators[c] = segment->getAccumulator(c);
        context.magnitudes[c] = segment->getMagnitudes(0, c);
        context.noteStartMagnitudes[c] = segment->getMagnitudes(1, c);
        context.upperBand[c] = segment->getComplexBuffer(0, c);
        context.currentPhases[c] = segment->getComplexBuffer(1, c);
        context.synthesisPhases[c] = segment->getComplexBuffer(2, c);
        context.phaseAdvance[c] = segment->getComplexBuffer(3, c);
        context.noteStartAdvance[c] = segment->getComplexBuffer(4, c);
        context.crossfade[c] = getSmallBuffer(c);
    }
    context.counters = reinterpret_cast<uint8_t*>(segment->getSharedBuffer());
    const int h = context.hop;
    const float rate = glideRate(info, outputRate);
    const bool lagrange = bestQuality;
    const int rowCount = notes.count();
    // After the last note the index stays on the last row, so it does not run past the table.
    auto rowAfter = [&](int index) { return std::min(index + 1, rowCount - 1); };
    auto anchorSample = [&](int index) {
        return index < notes.count() ? offset + int(sourceRate * notes.sourceAnchor(index)) : kNever;
    };
    auto stop = [&]() {
        segment->started.store(false);
        segment->prepared.store(false);
    };
    auto transposition = [&](double sourceFrame, float p) {
        const double period = tableValue(segment->origPeriods, frameCount, sourceFrame);
        const double frequency = tableValue(outFrequency, frameCount, sourceFrame);
        // sourceRate / period is the source's own frequency, so this is wanted over present
        // frequency. A period of 100 samples at 44100 is 441 Hz; a target of 882 gives 2, times p.
        // Where either value is missing, p alone applies.
        const double t = period > 0 && frequency > 0 ? period * frequency / sourceRate * p : p;
        // Four octaves either way. The lower limit also keeps the resampling factor above zero,
        // which runHop divides by.
        return std::clamp(t, 0.0625, 16.0);
    };
    auto warpAt = [&](double sourceFrame, double t, float q) {
        const double period = tableValue(segment->origPeriods, frameCount, sourceFrame);
        const double fof = tableValue(KTLoadAcquire(segment->outFormantsFof), frameCount, sourceFrame);
        // Includes the transposition because reading the accumulators faster or slower moves the
        // formants with the pitch. With t = 2, q = 0.5 and no formant data the ratio is 1 and no
        // correction takes place.
        return float(period > 0 && fof > 0 ? t * q * fof / period : t * q);
    };

    while (samplesLeft > 0) {
        // A note change forces a control update at once instead of waiting for the countdown.
        const bool noteChange = currentSongTime >= state.nextNoteStartTime
            || (direction == -1 && state.noteIndex > 0 && currentSongTime < state.noteStartTime);
        if (segment->parameterUpdateCountdown <= 0 || noteChange || !segment->started.load(std::memory_order_relaxed)) {
            segment->parameterUpdateCountdown = kControlPeriod;
            if (!segment->started.load(std::memory_order_relaxed)) {
                state.noteIndex = notes.noteIndexAt(currentSongTime);
                state.noteFrequency = notes.frequency(state.noteIndex);
                state.noteStartTime = notes.startTime(state.noteIndex);
                state.nextNoteStartTime = nextNoteStart(notes, state.noteIndex);
                state.nextNoteAnchor = anchorSample(state.noteIndex + 1);
                state.currentRow = rowAfter(state.noteIndex);
                const float p = pitchRatio(*segment, info, state.noteFrequency);
                const float q = formantFactor(*segment, info, p);
                const double s = sourceFraction(*segment, (currentSongTime - segment->timeStart) * segment->timeScale);
                state.readPosition = offset + count * s;
                state.noteStartPosition = int(state.readPosition);
                state.readPoint = state.readPosition - std::floor(state.readPosition);
                std::memset(context.counters, 0, size_t(context.band));
                const double sourceFrame = frameCount * s;
                const double t = transposition(sourceFrame, p);
                // Set directly, without a ramp, as there is no earlier value to glide from. The
                // gain in contrast starts at 0 and rises to its target, which avoids a click.
                state.resamplingFactor = context.baseRatio * t;
                state.warpRatio = warpAt(sourceFrame, t, q);
                segment->pendingTimeCorrection = 0;
                segment->hasPendingTimeCorrection.store(false);
                segment->started.store(true);
                for (int c = 0; c < context.channels; ++c) {
                    std::memset(context.accumulators[c] - 1, 0, sizeof(float) * size_t(n + 1));
                    // A hop with a prepared note start reads the upper band without storing a new
                    // one, so it must hold defined values from the beginning.
                    std::memset(context.upperBand[c], 0, sizeof(FCOMPLEX) * size_t(context.half));
                }
                if (!context.startAccumulators(state.noteStartPosition, state.warpRatio)) {
                    stop();
                    return;
                }
                if (isWritingTarget(segment))
                    initTargetWriting(segment, sourceFrame, targetPlaybackRatio(*segment, sourceFrame, p, outputRate));
                state.lastAnalysisPosition = state.noteStartPosition;
                state.pitch.reset(p);
                state.formant.reset(q);
                state.notePending = true;
                state.nextHasStartPhases = true;
                state.currentValid = state.previousValid = state.synthesisValid = false;
                state.noteStartPrepared = state.phaseMode = state.previousPhaseMode = state.counterPassDone = false;
                // Lies before any source sample, so the pending start is taken up on the first
                // pass. Phase mode is off then, so startNote changes nothing and just the row
                // bookkeeping is done.
                state.triggerPosition = -1;
                state.gain = state.gainStep = 0;
                state.resamplingStep = 0;
                state.warpStep = 0;
                state.readIncrement = 0;
            }
            segment->tableTime = (currentSongTime - segment->timeStart) * segment->timeScale;
            if (currentSongTime < segment->limitStart || currentSongTime > segment->limitEnd) {
                segment->started.store(false);
                return;
            }
            if (currentSongTime >= state.nextNoteStartTime && state.noteIndex + 1 < notes.count()) {
                ++state.noteIndex;
                state.noteFrequency = notes.frequency(state.noteIndex);
                // Starts the note ahead of its anchor by the length of the crossfade, to have the
                // old material faded out around the attack.
                state.triggerPosition = anchorSample(state.noteIndex) - kCrossfadeSamples;
                state.nextNoteAnchor = anchorSample(state.noteIndex + 1);
                state.noteStartTime = notes.startTime(state.noteIndex);
                state.nextNoteStartTime = nextNoteStart(notes, state.noteIndex);
                state.notePending = true;
            } else if (direction == -1 && state.noteIndex > 0 && currentSongTime < state.noteStartTime) {
                // Stepping back sets no pending start, because startNote restarts for forward play
                // only.
                --state.noteIndex;
                state.noteFrequency = notes.frequency(state.noteIndex);
                state.nextNoteAnchor = anchorSample(state.noteIndex + 1);
                state.noteStartTime = notes.startTime(state.noteIndex);
                state.nextNoteStartTime = nextNoteStart(notes, state.noteIndex);
            } else if (currentSongTime >= state.nextNoteStartTime) {
                // The last note has no successor; without this the note-change test would force a
                // control update on each remaining sample.
                state.nextNoteStartTime = kNever;
            }
            const float p = pitchRatio(*segment, info, state.noteFrequency);
            state.pitch.update(p, rate);
            state.formant.update(formantFactor(*segment, info, p), rate);

            const double lookAhead = currentSongTime + kControlPeriod * songSecondsPerSample;
            const float b = fadeFactor(*segment, lookAhead);
            // When the fade has nearly silenced the segment, the next note is put off so that it
            // does not begin in the tail.
            if (b < 0.1f)
                state.nextNoteStartTime = std::max(state.nextNoteStartTime, lookAhead);
            const double s = sourceFraction(*segment, segment->tableTime + kControlPeriod * songSecondsPerSample * segment->timeScale);
            // A hundredth of the way from where the position really is to where it should be at
            // the end of the period. The resampling, warp and gain steps are formed alike, so
            // their errors do not accumulate either.
            state.readIncrement = (offset + count * s - state.readPosition) * 0.01;
            const double sourceFrame = frameCount * s;
            const double t = transposition(sourceFrame, state.pitch.current);
            state.resamplingStep = 0.01 * (context.baseRatio * t - state.resamplingFactor);
            state.warpStep = 0.01f * (warpAt(sourceFrame, t, state.formant.current) - state.warpRatio);
            const double envelope = tableValue(KTLoadAcquire(segment->outEnvelope), frameCount, sourceFrame);
            state.gainStep = float(0.01 * (context.level * context.levelFactor * b * envelope - state.gain));
            if (isWritingTarget(segment))
                writeTargetFrames(segment, sourceFrame,
                    targetPlaybackRatio(*segment, sourceFrame, state.pitch.current, outputRate));
        }

        // A pending note start once the read position reaches its trigger.
        if (state.notePending && state.readPosition >= state.triggerPosition) {
            if (!context.startNote(state)) {
                stop();
                return;
            }
            state.currentRow = rowAfter(state.noteIndex);
            // Only a row with a non-zero mode restarts the accumulators, so for others there is
            // nothing to prepare.
            state.nextHasStartPhases = context.row(state.currentRow)[0] != 0;
            state.notePending = false;
            // Ends the substitution of flagged bins in runHop; the buffers behind it may have
            // served as scratch in startNote.
            state.noteStartPrepared = false;
        }

        // Read the accumulators at the read point.
        float values[2] = {0, 0};
        // The read point is below one hop here, so the neighbours read below, from i - 1 to i + 2,
        // lie between the guard and the later part of the accumulator.
        const int i = int(state.readPoint);
        const float x = float(state.readPoint - i);
        for (int c = 0; c < context.channels; ++c) {
            const float* acc = context.accumulators[c];
            if (lagrange) {
                // Four-point Lagrange interpolation. At x = 0 it returns b exactly; at x = 0.5 the
                // weights are -1/16, 9/16, 9/16 and -1/16.
                const float a = acc[i - 1], b = acc[i], cc = acc[i + 1], d = acc[i + 2];
                values[c] = -x * (x - 1) * (x - 2) / 6 * a + (x + 1) * (x - 1) * (x - 2) / 2 * b
                    - (x + 1) * x * (x - 2) / 2 * cc + (x + 1) * x * (x - 1) / 6 * d;
            } else {
                values[c] = acc[i] + (acc[i + 1] - acc[i]) * x;
            }
        }
        float left = values[0];
        float right = context.channels > 1 ? values[1] : values[0];
        if (context.midSide) {
            left = values[0] + values[1];
            right = values[0] - values[1];
        }
        // Changed phases can add up to higher peaks than the source had, so a source known to stay
        // within range is limited again. Pass-through keeps the source's waveform and is added as
        // it is.
        if (state.phaseMode && segment->sourceWithinUnitRange) {
            const float l = getClipLimitedValue(state.gain * left);
            *leftCursor++ += l;
            if (rightCursor)
                *rightCursor++ += context.channels > 1 ? getClipLimitedValue(state.gain * right) : l;
        } else {
            *leftCursor++ += state.gain * left;
            if (rightCursor)
                *rightCursor++ += state.gain * right;
        }

        state.readPosition += state.readIncrement;
        state.readPoint += state.resamplingFactor;
        // The hop runs after the read point has crossed it and before the next sample is read, so
        // the interpolation does not meet an accumulator that lacks its newest frame.
        if (state.readPoint >= h && !context.runHop(state)) {
            stop();
            return;
        }
        state.gain += state.gainStep;
        state.resamplingFactor += state.resamplingStep;
        state.warpRatio += state.warpStep;
        segment->tableTime += songSecondsPerSample * segment->timeScale;
        currentSongTime += songSecondsPerSample;
        --segment->parameterUpdateCountdown;
        --samplesLeft;
    }
}
