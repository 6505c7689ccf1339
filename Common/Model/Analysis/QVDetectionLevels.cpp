/*
 * Turns sample data and per-frame curves into levels, silence, noise and energy regions, and
 * ratings of how percussive and rhythmic the detected separations are. The functions share no
 * state: each works on the caller's arrays and lists, and most smooth a curve before testing it,
 * on a private copy where the input is const. Data passes between them in matching forms, such as
 * the flags of the silence search, 0 for silent, which both noise searches accept, or the peak
 * list of the average level, whose times can place the spectrum windows. The region searches scan
 * once from left to right and close a region still open at the last frame there. The ratings at
 * the end expect separations and regions in time order.
 */
#include "Common/Model/Analysis/QVDetectionLevels.h"

#include "Common/Model/Analysis/Filters.h"
#include "Common/Model/Analysis/KTFastFourierTransformer.h"
#include "Common/Model/Analysis/QVDetectionPitchRegions.h"
#include "Common/Model/Analysis/QVDetectionRegion.h"
#include "Common/Model/Analysis/QVDetectionRegionMarkers.h"
#include "Common/Model/Analysis/QVPitchMatrixPeak.h"
#include "Common/Model/Analysis/QVRawNoteSeparation.h"
#include "Common/Model/Analysis/QVSourceWaveSampleReader.h"
#include "Common/Model/Melody/TZPosValue.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "KTAudio/Base/KTAudioBase.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Collections/KTList.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>
#include <vector>

namespace {

// Truncates after adding one half, which rounds correctly for the non-negative values passed here:
// 1.5 gives 2, 1.4 gives 1.
inline int roundToInt(double x) { return int(x + 0.5); }

QVRawNoteSeparation* levelSeparationAt(KTList* list, int i) { return static_cast<QVRawNoteSeparation*>(list->getObjectAtIndex(i)); }

// The first and end sample of frame k: frame 0 takes the first half hop,
// frame k the hop centred on sample k x hop.
inline long frameStart(int k, double hop) { return k == 0 ? 0 : long(hop * 0.5) + long((k - 1) * hop); }
// The end of frame k equals the start of frame k + 1, so no sample is skipped or counted twice.
// With a hop of 100 the frames cover 0 to 50, 50 to 150, 150 to 250.
inline long frameEnd(int k, double hop) { return long(hop * 0.5) + long(k * hop); }

void addRegion(KTList* regions, double start, double end, int kind)
{
    // A null list is allowed, for callers that want only the flags of the silence search.
    if (regions)
        regions->addObject(QVDetectionRegion::createWith(start, end, kind));
}

} // namespace

// Writes one rms value per frame and, if dc is given, the mean of the second signal minus the
// first. Without secondSamples the dc curve is zero before smoothing. With frameCount 0 or less
// both outputs stay untouched.
void QVDetection_calcRmsAndDCData(const float* samples, const float* secondSamples, KTObject* sourceWave, int sampleCount,
    double sampleRate, float* rms, float* dc, int frameCount, double framesPerSecond, int rmsWidth, int dcWidth)
{
    if (frameCount <= 0)
        return;
    // Kept as a double because the hop is rarely a whole number; the frame edges are computed from
    // k each time, so rounding errors do not add up over a long recording.
    const double hop = sampleRate / framesPerSecond;
    // Without samples the file is read through rings of the call's own (the
    // wave's own rings serve other readers, on other threads too), as the
    // mix the detection measures: the left channel alone would call silent
    // a recording whose sound is on the right, which is played and detected
    // all the same.
    std::optional<QVSourceWaveSampleReader> file;
    if (!samples) {
        file.emplace(KTCast<QVSourceWave>(sourceWave), QVSourceWaveSampleReader::detectionMixThroughOwnRings);
        // A reader that cannot read is dropped, which keeps the frame loop from running and leaves
        // the curves at zero.
        if (!file->canRead())
            file.reset();
    }
    int completed = 0;
    for (int k = 0; k < frameCount && (samples || file); ++k) {
        const long begin = frameStart(k, hop), end = frameEnd(k, hop);
        // A frame that would reach past the last sample is not measured in part; it and all later
        // ones are filled in below.
        if (end > sampleCount)
            break;
        double squares = 0, difference = 0;
        for (long i = begin; i < end; ++i) {
            const float value = samples ? samples[i] : (*file)(i);
            squares += double(value) * value;
            if (secondSamples)
                difference += secondSamples[i] - value;
        }
        // The divisor is the whole hop for every frame, including frame 0, which holds only about
        // half as many samples. A constant signal of 1 therefore gives about 0.71 in frame 0 and
        // about 1 in the others.
        rms[k] = float(std::sqrt(squares / hop));
        if (dc)
            dc[k] = float(difference / hop);
        completed = k + 1;
    }
    // Repeating the last measured frame avoids an artificial drop to zero at the end, which the
    // smoothing would spread backwards.
    for (int k = completed; k < frameCount; ++k) {
        rms[k] = completed > 0 ? rms[completed - 1] : 0.0f;
        if (dc)
            dc[k] = completed > 0 ? dc[completed - 1] : 0.0f;
    }
    Filters_filter(rms, frameCount, float(rmsWidth), 0);
    if (dc)
        Filters_filter(dc, frameCount, float(dcWidth), 0);
}

// Averages the local maxima in two passes: the first takes every positive maximum, the second only
// those above a fifth of that first average, so small ripples do not pull the level down. Maxima
// of 1, 1 and 0.1 average 0.7, the limit becomes 0.14, and the result is 1. The maxima of the
// second pass go to peaks, which is emptied first even if nothing is found; a curve without a
// positive maximum gives 0.
float QVDetection_findAveragePeakLevel(const float* values, int count, double valuesPerSecond, KTList* peaks)
{
    if (peaks)
        peaks->removeAllObjects();
    // Equality is allowed on the left side only, so a flat top counts once, at its last value: 1,
    // 2, 2, 1 has its maximum at index 2. It reads both neighbours, hence the loops leave out the
    // first and last value.
    auto isMaximum = [&](int j) { return values[j] - values[j - 1] >= 0 && values[j + 1] - values[j] < 0; };
    double sum = 0;
    int found = 0;
    for (int j = 1; j < count - 1; ++j)
        if (isMaximum(j) && values[j] > 0) {
            sum += values[j];
            ++found;
        }
    const float average = found > 0 ? float(sum / found) : 0.0f;
    double sum2 = 0;
    int found2 = 0;
    const float step = float(1 / valuesPerSecond);
    for (int j = 1; j < count - 1; ++j)
        if (isMaximum(j) && values[j] > 0.2f * average) {
            sum2 += values[j];
            ++found2;
            if (peaks)
                peaks->addObject(TZPosValue::createWith(double(float(j) * step), values[j]));
        }
    return found2 > 0 ? float(sum2 / found2) : average;
}

// Adds up the power spectra of one window per peak time and returns the frequency below which half
// of the summed magnitudes lie, a median rather than a weighted mean. A null or empty peak list
// gives 0.
float QVDetection_findSpectralBarycenter(const float* samples, int sampleCount, double sampleRate, KTList* peaks)
{
    constexpr int kSize = 1024, kHalf = kSize / 2;
    KTRef<KTFastFourierTransformer> fft = KTRef<KTFastFourierTransformer>::adopt(KTNewObject<KTFastFourierTransformer>());
    fft->initWithTableSize(kSize);
    const double ratio = sampleRate / 44000;
    // c is the number of source samples per window sample, a whole number or one over a whole
    // number, so that the window lasts about equally long at any sample rate. 44100 and 48000 give
    // 1, 88200 gives 2, 22050 gives 0.5; span is the window length in source samples.
    const double c = ratio > 1 ? double(roundToInt(ratio)) : 1.0 / roundToInt(1 / ratio);
    const int span = int(c * kSize);
    std::vector<float> window(kSize), spectrum(kSize);
    std::vector<double> power(kHalf, 0.0);
    auto sample = [&](long i) { return i >= 0 && i < sampleCount ? samples[i] : 0.0f; };
    for (int p = 0; peaks && p < peaks->getCount(); ++p) {
        const double time = static_cast<TZPosValue*>(peaks->getObjectAtIndex(p))->position;
        // A window longer than the signal starts at 0 and reads zeros past its end.
        const long start = std::max(0L, std::min(long(sampleRate * time), long(sampleCount) - span));
        if (c == 1) {
            for (int i = 0; i < kSize; ++i)
                window[size_t(i)] = sample(start + i);
        } else if (c > 1) {
            // Summing k neighbours instead of taking every k-th sample damps what lies above the
            // reduced range. The sums are not divided by k, since a common scale does not move the
            // half-way point.
            const int k = roundToInt(c);
            for (int i = 0; i < kSize; ++i) {
                float sum = 0;
                for (int j = 0; j < k; ++j)
                    sum += sample(start + long(i) * k + j);
                window[size_t(i)] = sum;
            }
        } else {
            const int k = roundToInt(1 / c);
            for (int i = 0; i < kSize; ++i) {
                // Linear interpolation between source samples: with k = 2, window sample 3 lies
                // half way between start + 1 and start + 2.
                const long at = start + i / k;
                const float x0 = sample(at), x1 = sample(at + 1);
                window[size_t(i)] = x0 + float(double(i % k) / k) * (x1 - x0);
            }
        }
        fft->performFFT(spectrum.data(), window.data());
        // Bin 0 stays at zero, so a constant offset in the signal has no influence. Power is added
        // over all windows and the root taken once afterwards, which gives louder windows more
        // weight.
        for (int bin = 1; bin < kHalf; ++bin) {
            const double re = spectrum[size_t(2 * bin)], im = spectrum[size_t(2 * bin + 1)];
            power[size_t(bin)] += re * re + im * im;
        }
    }
    double total = 0;
    for (double& value : power) {
        value = std::sqrt(value);
        total += value;
    }
    // With a total of 0 the test already holds at bin 0, so silence ends in 0 without a special
    // case.
    double running = 0;
    int g = 0;
    for (int bin = 0; bin < kHalf; ++bin) {
        running += power[size_t(bin)];
        if (running >= total / 2) {
            g = bin;
            break;
        }
    }
    // Dividing by c undoes the resampling: bin 10 at 88200 with c = 2 gives 10 * 88200 / 1024 / 2,
    // about 431, the same as bin 10 at 44100.
    return float(g * sampleRate / kSize / c);
}

// Writes the share of the high band on a logarithmic scale fitted to the recording, and returns d,
// the summed total level over the summed high level in frames above the threshold. A frame with
// the average share gets 0, one where high equals total gets 1. With d = 4, high = total / 4 gives
// 0 and high = total / 16 gives -1, before smoothing.
float QVDetection_findHiToLoRmsRatio(const float* total, const float* high, float* ratio, int frameCount, double framesPerSecond,
    float threshold)
{
    double totalSum = 0, highSum = 0;
    for (int i = 0; i < frameCount; ++i)
        if (total[i] > threshold) {
            totalSum += total[i];
            highSum += high[i];
        }
    // Falls back to 1 if no frame passes the threshold or the high band is empty there; log d is
    // then 0 and the curve is set to 0 instead of dividing by it.
    const float d = totalSum > 0 && highSum > 0 ? float(totalSum / highSum) : 1.0f;
    const double logD = std::log(double(d));
    // Both levels are raised to at least 0.0001, which keeps the logarithm finite; a frame with
    // both below that floor comes out as 0.
    for (int i = 0; i < frameCount; ++i)
        ratio[i] = logD != 0 ? float(std::log(std::max(double(d) * high[i], 0.0001) / std::max(double(total[i]), 0.0001)) / logD) : 0.0f;
    Filters_filter_nonrecursive(ratio, frameCount, float(framesPerSecond / 441 * 2), 3);
    return d;
}

// Finds silence with two limits, so that a level hovering around the threshold does not split it.
// Silence opens when the smoothed level falls to the threshold and closes only above 1.5 times it.
// With a threshold of 0.01, a rise to 0.014 and back stays within one region. Both regions and
// nonSilent may be null.
void QVDetection_findSilenceRegions(KTList* regions, int* nonSilent, const float* level, int frameCount, double framesPerSecond,
    float minimumLength, float threshold)
{
    if (regions)
        regions->removeAllObjects();
    std::vector<int> ownFlags(nonSilent ? 0 : size_t(std::max(frameCount, 0)));
    int* flags = nonSilent ? nonSilent : ownFlags.data();
    if (frameCount <= 0)
        return;
    std::fill(flags, flags + frameCount, 1);
    std::vector<float> smooth(level, level + frameCount);
    Filters_filter(smooth.data(), frameCount, 5, 1);
    const float c = threshold;
    const int shortest = int(minimumLength * framesPerSecond);
    bool silent = smooth[0] <= c;
    int start = 0, end = 0;
    for (int i = 1; i < frameCount; ++i) {
        if (!silent && smooth[i - 1] > c && smooth[i] <= c) {
            silent = true;
            start = i;
        }
        // Remembers the latest rise through the threshold, so the region ends there and not at the
        // later frame that passes the upper limit. It has to precede the closing test, because a
        // sudden onset can pass both limits in one frame.
        if (smooth[i - 1] <= c && smooth[i] > c)
            end = i;
        if (silent && smooth[i] > 1.5f * c) {
            if (end - start > shortest) {
                std::fill(flags + start, flags + end, 0);
                addRegion(regions, start / framesPerSecond, end / framesPerSecond, QVDetectionRegion::kSilence);
            }
            silent = false;
        }
    }
    // Silence that lasts to the end is recorded whatever its length; the minimum applies only to
    // regions followed by sound.
    if (silent) {
        std::fill(flags + start, flags + frameCount, 0);
        addRegion(regions, start / framesPerSecond, frameCount / framesPerSecond, QVDetectionRegion::kSilence);
    }
}

// Marks frames where the smoothed ratio exceeds the smoothed validity, the latter raised to at
// least 0.6 beforehand. A region opens when the difference rises above 0 and closes once it drops
// below -0.05; regions must not be null, nonSilent may be.
void QVDetection_findNoiseRegions(KTList* regions, const float* ratio, const float* tonality, const float* validity,
    const int* nonSilent, int frameCount, double framesPerSecond, float validityWidth, float ratioWidth, float minimumExcess,
    float minimumLength, KTObject*)
{
    regions->removeAllObjects();
    if (frameCount <= 0)
        return;
    const int n = frameCount;
    std::vector<float> valid(validity, validity + n), share(ratio, ratio + n), diff(static_cast<size_t>(n));
    for (float& v : valid)
        v = std::max(v, 0.6f);
    Filters_filter(valid.data(), n, validityWidth, 1);
    Filters_filter(share.data(), n, ratioWidth, 1);
    // These overrides come after the smoothing so that they act on exactly their own frames. A
    // tonal frame needs a ratio above 1 to count as noise, and a silent one has its ratio set to
    // 0.
    for (int i = 0; i < n; ++i) {
        if (tonality[i] > 1e-6f)
            valid[size_t(i)] = 1;
        if (nonSilent && nonSilent[i] == 0)
            share[size_t(i)] = 0;
        diff[size_t(i)] = share[size_t(i)] - valid[size_t(i)];
    }
    const int shortest = int(framesPerSecond * minimumLength);
    bool open = diff[0] > 0;
    int opening = 0, end = 0;
    for (int i = 1; i < n; ++i) {
        if (!open && diff[size_t(i - 1)] <= 0 && diff[size_t(i)] > 0) {
            open = true;
            opening = i;
        }
        // As in the silence search, the end is the last crossing of 0, while the lower limit only
        // decides when the region is finished; a short dip to -0.03 does not split it.
        if (diff[size_t(i - 1)] > 0 && diff[size_t(i)] <= 0)
            end = i;
        if (open && diff[size_t(i)] < -0.05f) {
            double excess = 0;
            for (int k = opening; k < end; ++k)
                excess += diff[size_t(k)];
            // A region must be both long and clear enough. The excess is a sum over frames, so 50
            // frames with a ratio of 0.8 against a validity of 0.6 reach 10.
            if (excess > minimumExcess && end - opening > shortest)
                addRegion(regions, opening / framesPerSecond, end / framesPerSecond, QVDetectionRegion::kNoise);
            open = false;
        }
    }
    if (open)
        addRegion(regions, opening / framesPerSecond, n / framesPerSecond, QVDetectionRegion::kNoise);
}

// A finer search without the second limit: a region closes at the first frame whose difference is
// no longer positive, so close bursts stay separate. Tonality and the two minimum values are not
// used; the length limits are fixed below.
void QVDetection_findNoiseRegions_detailedVersion(KTList* regions, const float* ratio, const float*, const float* validity,
    const int* nonSilent, int frameCount, double framesPerSecond, float validityWidth, float ratioWidth, float, float, KTObject*)
{
    regions->removeAllObjects();
    if (frameCount <= 0)
        return;
    const int n = frameCount;
    std::vector<float> valid(validity, validity + n), share(ratio, ratio + n), diff(static_cast<size_t>(n));
    Filters_filter(valid.data(), n, validityWidth, 1);
    Filters_filter(share.data(), n, ratioWidth, 1);
    for (int i = 0; i < n; ++i) {
        if (nonSilent && nonSilent[i] == 0)
            share[size_t(i)] = 0;
        // The score rises with the ratio and falls with the validity, which is then subtracted
        // again and so counts twice. A ratio of 0.4 gives a difference of 0.8 - 0.6 = 0.2 at
        // validity 0.6, but 0.6 - 0.8 = -0.2 at 0.8. The cap of 0.9 rules out noise at a validity
        // of 0.9 or more.
        float score = 1 - (valid[size_t(i)] - share[size_t(i)]);
        if (share[size_t(i)] < 0.001f)
            score = 0;
        score = std::min(score, 0.9f);
        diff[size_t(i)] = score - valid[size_t(i)];
    }
    const int h = int(framesPerSecond * 0.01);
    bool open = diff[0] > 0;
    int opening = 0, end = 0;
    for (int i = 1; i < n; ++i) {
        if (!open && diff[size_t(i - 1)] <= 0 && diff[size_t(i)] > 0) {
            open = true;
            opening = i;
        }
        if (diff[size_t(i - 1)] > 0 && diff[size_t(i)] <= 0)
            end = i;
        if (open && diff[size_t(i)] <= 0) {
            const int length = end - opening;
            // Regions of at least 10 ms are kept, shorter ones only if longer than half of that
            // and followed by a frame that is not silent. At 441 frames per second h is 4, so 3
            // frames pass before sound but not before silence.
            if (length >= h || (length > h / 2 && (!nonSilent || nonSilent[i] != 0)))
                addRegion(regions, opening / framesPerSecond, end / framesPerSecond, QVDetectionRegion::kNoise);
            open = false;
        }
    }
    if (open)
        addRegion(regions, opening / framesPerSecond, n / framesPerSecond, QVDetectionRegion::kNoise);
}

// Compares a lightly smoothed level with a slower version of itself and leaves the choice of
// region boundaries to the marker search. An empty curve just clears the list.
void QVDetection_findEnergyRelevantRegions(KTList* regions, const float* level, int frameCount, double framesPerSecond,
    float minimumLength, float ratioThreshold, float ratioFloor, float levelFloor, float shortWidth, float longWidth, KTObject*)
{
    if (frameCount <= 0) {
        regions->removeAllObjects();
        return;
    }
    std::vector<float> shortCurve(level, level + frameCount);
    Filters_filter(shortCurve.data(), frameCount, shortWidth, 0);
    // The slow curve starts from the smoothed one, not from the raw level, so the two differ only
    // by the second filter.
    std::vector<float> longCurve(shortCurve);
    Filters_filter(longCurve.data(), frameCount, longWidth, 0);
    std::vector<QVDetectionRegionMarker> markers = QVDetection_findRegionMarkers(
        shortCurve.data(), longCurve.data(), frameCount, framesPerSecond, minimumLength, ratioThreshold, ratioFloor, levelFloor);
    QVDetection_addRegionsForMarkers(regions, markers, frameCount, framesPerSecond, QVDetectionRegion::kEnergy);
}

// Fills in the energy fields of every separation from the low and high level curves around its
// peak. All frame indices are clamped, so peaks close to either end of the recording use the
// frames that exist.
void QVDetection_findEnergySlopeAndEffect(KTList* separations, const float* low, const float* high, int frameCount,
    double framesPerSecond, float afterWindow, float beforeWindow)
{
    if (frameCount <= 0)
        return;
    // At least one frame, since the gains are divided by this number.
    const int before = std::max(int(beforeWindow * framesPerSecond), 1);
    const int after = std::max(int(afterWindow * framesPerSecond), 1);
    const int last = frameCount - 1;
    for (int s = 0; s < separations->getCount(); ++s) {
        QVRawNoteSeparation* separation = levelSeparationAt(separations, s);
        const int p = int(framesPerSecond * separation->peakTime) + 1;
        const int beforeStart = std::clamp(p - before, 0, last);
        const int beforeEnd = p > last ? frameCount : std::max(p, 0);
        double lowBefore = 0, highBefore = 0;
        // m and h are running averages in which each new frame weighs one half. They start at the
        // first frame before the peak, so they have settled on the earlier level when the peak is
        // reached.
        float m = low[beforeStart], h = high[beforeStart];
        for (int i = beforeStart; i < beforeEnd; ++i) {
            lowBefore += low[i];
            highBefore += high[i];
            m = (m + low[i]) / 2;
            h = (h + high[i]) / 2;
        }
        double lowAfter = 0, highAfter = 0;
        float maximum = -FLT_MAX, effect = 0;
        const int afterEnd = std::min(p + after, last);
        for (int i = std::max(p, 0), k = 0; i < afterEnd; ++i, ++k) {
            // The sums stop after as many frames as the window before the peak has, so that the
            // gains compare equal spans; the maximum and the effect use the whole later window.
            if (k < before) {
                lowAfter += low[i];
                highAfter += high[i];
            }
            m = (m + low[i]) / 2;
            h = (h + high[i]) / 2;
            maximum = std::max(maximum, m);
            // Keeps the latest low average that lay below the high one, or 0 if that never happens
            // after the peak.
            if (m < h)
                effect = m;
        }
        const int at = std::clamp(p, 0, last);
        separation->levelAtPeak = at == 0 ? low[0] : (low[at] + low[at - 1]) / 2;
        separation->loEnergyMaximum = maximum == -FLT_MAX ? m : maximum;
        separation->energyEffect = effect;
        // The lower of the level at the peak and the mean before it is the reference, so a
        // preceding sound that is dying away does not hide the gain. With 0.5 after, 0.4 before
        // and 0.2 at the peak, the gain is 0.3.
        separation->loEnergyGain = float(lowAfter / before - std::min(double(separation->levelAtPeak), lowBefore / before));
        separation->hiEnergyGain = float((highAfter - highBefore) / before);
    }
}

// Rates each separation by the stretch that follows it, up to the next separation or 150 ms, in
// two ways: how early half of its summed level has passed, and how fast the high band falls from
// its peak. Both means are then joined into one value; no separations give 0.
float QVDetection_findPercussiveQuality(KTList* separations, const float* total, const float* high, int frameCount,
    double framesPerSecond, float highBandWeight)
{
    const int count = separations->getCount();
    if (count == 0)
        return 0;
    const int window = std::max(int(framesPerSecond * 0.15), 1);
    const double decaySpan = framesPerSecond * 0.06;
    double shareSum = 0, termSum = 0;
    std::vector<double> cumulative(size_t(std::max(window, 1)));
    for (int s = 0; s < count; ++s) {
        const int start = int(framesPerSecond * levelSeparationAt(separations, s)->peakTime) + 1;
        const int next = s + 1 < count ? std::min(int(framesPerSecond * levelSeparationAt(separations, s + 1)->peakTime) + 1, frameCount)
                                       : frameCount;
        const int length = std::min(next - start, window);
        if (length <= 0 || start < 0) {
            // The term 1 means no decay, so a stretch without frames adds nothing to the decay
            // rating while still counting in the mean.
            shareSum += double(std::min(length, 0)) / window;
            termSum += 1;
            continue;
        }
        const int half = length / 2;
        float peak = -FLT_MAX, steepest = 0, steepValue = 0;
        int peakIndex = 0, steepIndex = 0;
        double sum = 0;
        for (int k = 0; k < length; ++k) {
            const float h = high[start + k];
            // The peak is searched in the first half only, leaving room for a decay behind it.
            // Slopes are measured from the peak, so a new peak discards the steepest one found so
            // far.
            if (k < half && h >= peak) {
                peak = h;
                peakIndex = k;
                steepest = 0;
                steepIndex = 0;
            } else if (k > peakIndex) {
                const float slope = (peak - h) / float(k - peakIndex);
                if (slope > steepest) {
                    steepest = slope;
                    steepIndex = k;
                    steepValue = h;
                }
            }
            sum += double(h) * highBandWeight + total[start + k];
            cumulative[size_t(k)] = sum;
        }
        const double target = cumulative[size_t(length - 1)] / 2;
        // Stays at length if the sum never passes the target, as in a stretch of zeros. Otherwise
        // the loop picks whichever of the two frames around the half-way point has the closer sum.
        int halfIndex = length;
        if (cumulative[0] > target)
            halfIndex = 0;
        else
            for (int k = 1; k < length; ++k)
                if (cumulative[size_t(k)] > target) {
                    halfIndex = target - cumulative[size_t(k - 1)] < cumulative[size_t(k)] - target ? k - 1 : k;
                    break;
                }
        shareSum += double(halfIndex) / window;
        const int n = steepIndex - peakIndex / 2;
        // Converts the measured fall to a common span of 60 ms, assuming it goes on at the same
        // rate: a drop to one half within 30 ms becomes 0.25. Without a usable peak or fall the
        // term is 1.
        termSum += n > 0 && peak > 0 ? std::pow(std::max(0.0, double(steepValue) / peak), decaySpan / n) : 1.0;
    }
    // Maps the mean half-way share to a range from 1 for a share of 0 down to 0 for 0.55 and more.
    // An even level over the full window has a share near 0.5 and so rates low.
    const double t = std::pow(std::max(0.0, (1 - shareSum / count - 0.45) / 0.55), 0.7);
    const double l = 1 - termSum / count;
    // The stronger of the two signs counts double, so one clear sign is enough for a high value:
    // 0.9 and 0.3 give about 0.7.
    return float((2 * std::max(t, l) + std::min(t, l)) * 0.33333);
}

// Measures how much of the spacing between separations falls on one dominant interval, its double
// and its half. Three passes collect intervals in different ways and the best share wins. Five
// separations or fewer give a neutral 0.5.
float QVDetection_findRhythmicQuality(KTList* separations, double framesPerSecond)
{
    const int count = separations->getCount();
    if (count <= 5)
        return 0.5f;
    std::vector<double> times;
    const double first = levelSeparationAt(separations, 0)->peakTime;
    // Roughly the first ten seconds are enough; the first time beyond them is still included.
    for (int i = 0; i < count; ++i) {
        times.push_back(levelSeparationAt(separations, i)->peakTime);
        if (times.back() > first + 10)
            break;
    }
    const int last = int(times.size()) - 1;
    const double rate = framesPerSecond;
    KTRef<KTList> intervals = KTRef<KTList>::adopt(KTNewObject<KTList>());
    double dominant = 0, best = 0;
    for (int pass = 0; pass < 3; ++pass) {
        intervals->removeAllObjects();
        double largest = 0;
        auto add = [&](double interval) {
            // The offset of 10 frames leaves room for the spread of a peak below its position; it
            // is taken off again when dominant is computed, and the 20 extra frames of the curve
            // make room at both ends.
            intervals->addObject(TZPosValue::createWith(interval * rate + 10, 1));
            largest = std::max(largest, interval);
        };
        if (pass == 0) {
            for (int q = 0; q < last; ++q)
                add(times[size_t(q + 1)] - times[size_t(q)]);
        } else if (pass == 1) {
            for (int q = 0; q < last; ++q) {
                add(times[size_t(q + 1)] - times[size_t(q)]);
                if (q + 2 <= last)
                    add(times[size_t(q + 2)] - times[size_t(q)]);
            }
        } else {
            // The last pass uses the dominant interval of the pass before: two neighbouring
            // intervals that together come within a tenth of it are merged into one, so an extra
            // separation between two beats does no harm.
            for (int q = 0; q < last;) {
                const double twice = q + 2 <= last ? times[size_t(q + 2)] - times[size_t(q)] : -1;
                if (twice >= 0 && std::fabs(twice - dominant) <= 0.1 * dominant) {
                    add(twice);
                    q += 2;
                } else {
                    add(times[size_t(q + 1)] - times[size_t(q)]);
                    q += 1;
                }
            }
        }
        if (!(largest > 0))
            break;
        const int length = int(largest * rate) + 20;
        std::vector<float> curve(static_cast<size_t>(length));
        int maximumIndex = -1;
        Filters_makeFilteredCurveFromPeaks(curve.data(), length, 10, intervals.get(), 1, &maximumIndex);
        if (maximumIndex < 0)
            break;
        dominant = (maximumIndex - 10) / rate;
        if (!(dominant > 0))
            break;
        double whole = 0;
        for (float v : curve)
            whole += v;
        double around = 0;
        for (double f : {2 * dominant, dominant, dominant / 2}) {
            if (f < 0.07)
                break;
            // Because of the offset, 21 frames from f * rate are centred on the interval f. For
            // 0.5 s at 441 frames per second these are 220 to 240, around position 230.
            const int from = int(f * rate);
            for (int i = from; i < std::min(from + 21, length); ++i)
                around += curve[size_t(i)];
        }
        best = std::max(best, whole > 0 ? around / whole : 0.0);
    }
    intervals->removeAllObjects();
    return float(best);
}

// Reduces all regions to six numbers on pitch, gaps and attacks. Without regions none of the
// outputs is written, so the caller has to set them beforehand.
void QVDetection_findPropertiesInEnergyRelevantRegions(KTList* regions, KTList* peakLists, int columnCount, KTList* separations,
    float attackThreshold, double duration, float* meanPitchQuality, float* pitchChangeRate, float* pitchRange, float* medianDuty,
    float* medianAttackValue, float* attackShare)
{
    const int count = regions->getCount();
    if (count == 0)
        return;
    const int columns = peakLists ? std::min(columnCount, peakLists->getCount()) : 0;
    std::vector<float> duties;
    double stepSum = 0, rangeSum = 0, qualitySum = 0;
    int steps = 0, middleSum = 0, qualityColumns = 0;
    for (int r = 0; r < count; ++r) {
        QVDetectionRegion* region = static_cast<QVDetectionRegion*>(regions->getObjectAtIndex(r));
        // The duty is the region's length over the distance to the next start, taken only for gaps
        // under 2 s: a region from 0 to 0.4 followed by one at 0.5 gives 0.8.
        if (r + 1 < count) {
            QVDetectionRegion* next = static_cast<QVDetectionRegion*>(regions->getObjectAtIndex(r + 1));
            if (next->startTime - region->endTime < 2 && next->startTime > region->startTime)
                duties.push_back(float((region->endTime - region->startTime) / (next->startTime - region->startTime)));
        }
        const int firstColumn = std::max(0, int(region->startTime / 0.02));
        // Columns are 20 ms long, and the last one counts if the region covers at least about a
        // third of it. With a null peakLists columns is 0, which also keeps the quality loop below
        // from reading the list.
        const int endColumn = std::min(columns, int(region->endTime / 0.02 + 0.7));
        QVPitchMatrixPeak* best = columns > 0 ? QVDetection_findBestPitchInPitchPeaksList(peakLists, columns, region, 0) : nullptr;
        if (best) {
            // Follows the neighbour links from the best peak in both directions, giving a pitch
            // track in time order that stays within the region's columns.
            std::vector<QVPitchMatrixPeak*> chain{best};
            for (QVPitchMatrixPeak* p = best->previousNeighbour; p && p->timeIndex >= firstColumn; p = p->previousNeighbour)
                chain.insert(chain.begin(), p);
            for (QVPitchMatrixPeak* p = best->nextNeighbour; p && p->timeIndex < endColumn; p = p->nextNeighbour)
                chain.push_back(p);
            // A single peak has no pitch step, so the better neighbour is borrowed if its quality
            // is above 0.1, even though it may lie outside the region.
            if (chain.size() == 1) {
                QVPitchMatrixPeak* before = best->previousNeighbour;
                QVPitchMatrixPeak* after = best->nextNeighbour;
                const float qb = before ? before->correlationQuality : -FLT_MAX, qa = after ? after->correlationQuality : -FLT_MAX;
                if (qb > 0.1f && qb >= qa)
                    chain.insert(chain.begin(), before);
                else if (qa > 0.1f)
                    chain.push_back(after);
            }
            const int n = int(chain.size());
            if (n >= 2) {
                // Steps are summed over all regions and scaled at the end: an average of one pitch
                // index per step gives 1 / 60 * 1200 / 0.02 / 1000 = 1.
                for (int i = 1; i < n; ++i) {
                    stepSum += std::abs(chain[size_t(i)]->pitchIndex - chain[size_t(i - 1)]->pitchIndex);
                    ++steps;
                }
                int lowest = INT32_MAX, highest = INT32_MIN, middle = 0;
                // Leaves out a quarter of the track at each end, where the pitch often slides: of
                // 8 peaks, 2 to 5 are used. The range is weighted with their number, so long
                // regions count for more.
                for (int i = n / 4; i <= n - n / 4 - 1; ++i) {
                    lowest = std::min(lowest, chain[size_t(i)]->pitchIndex);
                    highest = std::max(highest, chain[size_t(i)]->pitchIndex);
                    ++middle;
                }
                if (middle > 0) {
                    rangeSum += double(highest - lowest) * middle;
                    middleSum += middle;
                }
            }
        }
        // Uses the first peak of each column; a column without peaks counts as 0.3 and still
        // enters the mean.
        for (int c = firstColumn; c < endColumn; ++c) {
            KTList* peaks = static_cast<KTList*>(peakLists->getObjectAtIndex(c));
            qualitySum += peaks->getCount() > 0 ? static_cast<QVPitchMatrixPeak*>(peaks->getObjectAtIndex(0))->correlationQuality : 0.3f;
            ++qualityColumns;
        }
    }
    *meanPitchQuality = qualityColumns > 0 ? float(qualitySum / qualityColumns) : 0.001f;
    *pitchChangeRate = steps > 0 ? float((stepSum / steps / 60) * 1200 / 0.02 / 1000) : 100.0f;
    *pitchRange = middleSum > 0 ? float((rangeSum / middleSum / 60) * 1200) : 20000.0f;
    // Sorted for the median, which for an even count is the upper of the two middle values.
    std::stable_sort(duties.begin(), duties.end());
    *medianDuty = duties.empty() ? 0.01f : duties[duties.size() / 2];

    // Comes before the loop below, which reads each region's attackPeak.
    QVDetection_findAssociatedAttackPeaksInDetectionRegions(regions, separations, QVDetectionRegion::kEnergy, attackThreshold, 0.07f, duration);
    std::vector<float> attacks;
    int withAttack = 0;
    for (int r = 0; r < count; ++r) {
        QVDetectionRegion* region = static_cast<QVDetectionRegion*>(regions->getObjectAtIndex(r));
        if (region->kind != QVDetectionRegion::kEnergy)
            continue;
        // A region without an attack peak enters the median as 0.01 and lowers the share, so
        // missing attacks weigh on both results.
        attacks.push_back(region->attackPeak ? region->attackPeak->value : 0.01f);
        withAttack += region->attackPeak ? 1 : 0;
    }
    std::stable_sort(attacks.begin(), attacks.end());
    *medianAttackValue = attacks.empty() ? 0.01f : attacks[attacks.size() / 2];
    *attackShare = attacks.empty() ? 0.0f : float(withAttack) / float(attacks.size());
}

// Only the first three values decide; the others are accepted but not used.
bool QVDetection_determineIfPercussive(float percussiveQuality, float rhythmicQuality, float meanPitchQuality, float, float, float,
    float, float)
{
    // The mean of both ratings has to beat the pitch quality by a tenth. With 0.6 and 0.7 it is
    // 0.65, which passes at a pitch quality of 0.5 (limit 0.55) but not at 0.6 (limit 0.66).
    const float a = (percussiveQuality + rhythmicQuality) / 2;
    // a / q > 1.1 without dividing by a mean pitch quality of 0.
    return (percussiveQuality > 0.7f || a > 0.6f) && a > 1.1f * meanPitchQuality;
}
