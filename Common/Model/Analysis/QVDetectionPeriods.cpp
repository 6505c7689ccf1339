/*
 * Turns sample data, or the first channel of a wave's sound file, into per-frame tables of period,
 * tonality, cents and envelope level. The region pass hands each region to the single-stretch
 * tracker, which resamples the stretch into a thread's work buffer and lets FrameTracker carry the
 * period from one frame to the next. A fallback frequency travels along the region list, so the
 * order of the regions affects those that cannot be tracked. Once all regions are done, gaps in
 * the period table are closed and cents derived from it. The envelope pass can then use the
 * finished periods to size its peak windows and its smoothing.
 */
#include "Common/Model/Analysis/QVDetectionPeriods.h"

#include "Common/Model/Analysis/Filters.h"
#include "Common/Model/Analysis/QVDetectionRegion.h"
#include "Common/Model/Analysis/QVRawNoteSeparation.h"
#include "Common/Model/Analysis/QVSourceWaveSampleReader.h"
#include "Common/Model/Melody/QVPitchUnits.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "KTAudio/Base/KTAudioBase.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <vector>

namespace {

// Grown to the needed count plus 1000 and never shrunk until freed, so that
// the regions of one recording reuse one allocation.
struct TrackerBuffer {
    // The size is the usable length, not the length last asked for. Growing replaces the contents
    // with zeros, while a smaller request leaves old values in place, so a caller must write each
    // value before reading it.
    std::vector<float> values;
    float* get(size_t count)
    {
        // A first request for 5000 values allocates 6000, and a later one for 5900 reuses them.
        // Growth may move the storage, so a pointer from an earlier call is valid only until the
        // next larger request or release.
        if (count > values.size())
            values.assign(count + 1000, 0.0f);
        return values.data();
    }
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    void release() { std::vector<float>().swap(values); }
};
// Two buffers are needed because the comb step reads an untouched copy while it overwrites the
// resampled values.
thread_local TrackerBuffer gResampled, gCombed;

// Used where a region has no pitch and no earlier region gave one.
constexpr float kLastResortFrequency = 220.0f;

// The index is signed because windows may begin before the first sample.
inline float sampleOrZero(const float* signal, long count, long index) { return index >= 0 && index < count ? signal[index] : 0.0f; }

void postProgress(KTObject* sender, float progress)
{
    if (!sender)
        return;
    KTDictionary* info = KTDictionary::createWithObjectsAndKeys(KTNumber::createWithFloatValue(progress), KTSTR("progress"), nullptr);
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTCodingProgressNotification"), sender, info, KTPostNow);
}

// The resampled copy from start; sample(i) answers source value i (0 outside).
template <typename Sample>
void resampleFrom(float* destination, int count, long start, double step, Sample&& sample)
{
    if (step <= 0)
        return;
    if (step >= 1) {
        // Values are summed, not averaged, so the level grows with k. With step 3, destination[1]
        // is the sum of source values start + 3 to start + 5.
        const int k = int(step + 0.5);
        for (int j = 0; j < count; ++j) {
            const long first = start + long(j) * k;
            double sum = 0;
            for (int m = 0; m < k; ++m)
                sum += sample(first + m);
            destination[j] = float(sum);
        }
        return;
    }
    // With step 0.25, k is 4. Value j = 6 then lies in source interval start + 1 at m = 2, which
    // is halfway between its two samples.
    const int k = int(1.0 / step + 0.5);
    for (int j = 0; j < count; ++j) {
        const long i = start + j / k;
        const int m = j % k;
        const float x0 = sample(i);
        const float x1 = sample(i + 1);
        destination[j] = x0 + float(m * double(x1 - x0) * step);
    }
}

// The resampled copy from start, reading zeros outside the signal.
void resample(float* destination, int count, const float* source, long sourceCount, long start, double step)
{
    if (step >= 1) {
        const int k = int(step + 0.5);
        for (int j = 0; j < count; ++j) {
            const long first = start + long(j) * k;
            double sum = 0;
            // The whole block is tested once, so that blocks inside the signal are summed without
            // a test per sample. Only blocks that cross an end take the slower path, where outside
            // samples count as 0.
            if (first >= 0 && first + k <= sourceCount) {
                for (int m = 0; m < k; ++m)
                    sum += source[first + m];
            } else {
                for (int m = 0; m < k; ++m)
                    sum += sampleOrZero(source, sourceCount, first + m);
            }
            destination[j] = float(sum);
        }
        return;
    }
    resampleFrom(destination, count, start, step, [&](long i) { return sampleOrZero(source, sourceCount, i); });
}

// Channel 0 of a source wave's sound file, read through the wave's left ring.
QVSourceWaveSampleReader firstChannelOf(QVSourceWave* wave)
{
    return QVSourceWaveSampleReader(wave, QVSourceWaveSampleReader::firstChannelThroughWaveRing);
}

// Gives null both for an object that is not a source wave and for a wave whose reader cannot read,
// so callers need a single null test before they build their own reader.
QVSourceWave* readableWave(KTObject* sourceWave)
{
    QVSourceWave* wave = KTCast<QVSourceWave>(sourceWave);
    return wave && firstChannelOf(wave).canRead() ? wave : nullptr;
}

// One frame's AMDF evaluation over the resampled buffer.
struct FrameTracker {
    // Resampled values of the stretch, borrowed from the thread's work buffer; the tracker must
    // not outlive the next growth or release of that buffer.
    const float* buffer;
    int count;
    // Source samples per analysis frame, not resampled values.
    double hop;
    // The source sample that buffer[0] stands for; window positions are taken relative to it.
    long firstSample;
    // Source samples per resampled value. Dividing by it turns a period into a lag, and
    // multiplying turns a lag back into a period.
    double step;

    // Quality of a lag: 1 for a window that repeats exactly with it.
    static double lagQuality(const float* x, int width, int lag, double deviation)
    {
        // The mean difference at the lag is set against twice the mean deviation, which makes the
        // result independent of level. For values alternating between 1 and -1 the deviation is 1:
        // lag 2 gives differences of 0 and quality 1, lag 1 gives differences of 2 and quality 0.
        // The lag must be below width and the deviation above 0, which evaluate ensures.
        double sum = 0;
        const int n = width - lag;
        for (int i = 0; i < n; ++i)
            sum += std::fabs(x[i] - x[i + lag]);
        return 1.0 - sum / (2.0 * n) / deviation;
    }

    // Evaluates frame m from the period L (samples) within [L / ratio, ratio L];
    // answers the new period (L when the search did not settle) and the quality.
    void evaluate(int m, double period, double ratio, double* newPeriod, double* quality) const
    {
        // Both bounds become whole lags. A period of 100 with ratio 1.06 and step 1 gives lags 94
        // to 106 and a window of 3 x 94 = 282 values.
        const int lo = int(std::lround(period / ratio / step));
        const int hi = int(std::lround(ratio * period / step));
        const int spanned = int(3.0 * lo);
        int width = std::max(spanned, 2);
        // The frame's source position is converted to a buffer index, and half the window is taken
        // off to centre it there.
        long start = long((hop * m - double(firstSample)) / step) - spanned / 2;
        if (spanned < 2)
            start -= 1;
        start = std::max(0L, start);
        if (width > count)
            width = count;
        // At the end of the stretch the window slides back instead of shrinking, as it is held at
        // 0 at the beginning. Frames close to a margin can therefore share one window.
        if (start + width > count)
            start = count - width;
        *newPeriod = period;
        *quality = 0.3333;
        if (width <= 0 || start < 0)
            return;
        const float* x = buffer + start;
        double mean = 0;
        for (int i = 0; i < width; ++i)
            mean += x[i];
        mean /= width;
        double deviation = 0;
        for (int i = 0; i < width; ++i)
            deviation += std::fabs(x[i] - mean);
        deviation /= width;
        // A nearly flat window would make the division by the deviation meaningless, and a lag of
        // half the window or more leaves too few pairs to compare. The incoming period and the
        // quality 0.3333 then stand.
        if (deviation <= 1e-4 || 2 * lo >= width || lo < 1)
            return;
        int best = lo;
        double bestQuality = lagQuality(x, width, lo, deviation);
        bool settled = false;
        // If the upper bound does not fit, only the lower one is rated: its quality is reported,
        // but the period stays as it came in.
        if (2 * hi < width) {
            // Halving search between the bounds: step from the best lag
            // towards the other side, turning whenever the tested lag wins.
            settled = true;
            int range = hi - lo;
            int direction = 1;
            const double q = lagQuality(x, width, hi, deviation);
            if (q > bestQuality) {
                best = hi;
                bestQuality = q;
                direction = -direction;
            }
            while (range > 1) {
                // For bounds 94 and 106 with 94 the better one, lag 100 is tested first. If it
                // wins, the search turns and tests 97, then 98 and 99 as long as 100 remains the
                // best. This rates a few lags instead of all 13, on the assumption that quality
                // has one main peak between the bounds.
                range = (range + 1) / 2;
                const int lag = best + direction * range;
                if (!(2 * lag < width && lag < width && lag >= 1)) {
                    settled = false;
                    break;
                }
                const double ql = lagQuality(x, width, lag, deviation);
                if (ql > bestQuality) {
                    best = lag;
                    bestQuality = ql;
                    direction = -direction;
                }
            }
        }
        // The lag goes back to source samples here, so the period's precision is one resampling
        // step.
        if (settled)
            *newPeriod = best * step;
        *quality = bestQuality;
    }
};

} // namespace

void QVDetection_copyIntegerExpanded(float* destination, int count, const float* source, double step)
{
    if (step <= 0 || !destination || !source)
        return;
    // With step 4, a count below 4 writes nothing.
    if (step >= 1 && count < int(step + 0.5))
        return;
    // The source length is not known here, so LONG_MAX switches the end test off. The caller must
    // provide all the values that count and step reach.
    resample(destination, count, source, LONG_MAX, 0, step);
}

void QVDetection_copyIntegerExpandedFromSoundFile(float* destination, int count, KTObject* sourceWave, long startSample, double step)
{
    if (step <= 0 || !destination || count <= 0)
        return;
    if (step >= 1 && count < int(step + 0.5))
        return;
    QVSourceWave* wave = readableWave(sourceWave);
    if (!wave)
        return;
    resampleFrom(destination, count, startSample, step, firstChannelOf(wave));
}

float QVDetection_diffSumFromAmdfComparison(const float* a, const float* b, int count)
{
    // The sum is kept in double so that small differences are not lost in a long float total.
    double sum = 0;
    for (int i = 0; i < count; ++i)
        sum += std::fabs(a[i] - b[i]);
    return float(sum);
}

void QVDetection_freeAmdfCalcSpace()
{
    // Must not run while a tracker on this thread still uses its buffers. The next tracked stretch
    // simply allocates again.
    gResampled.release();
    gCombed.release();
}

bool QVDetection_trackPitchInPitchTimeRange(const float* signal, KTObject* sourceWave, int sampleCount, double sampleRate, float* periods,
    float* tonality, int frameCount, double framesPerSecond, float resolution, float slopeLimit, float pitch, double startTime,
    double marginStart, double marginEnd, char doublePeriod, char search, float* fallbackFrequency, char comb)
{
    const double r = framesPerSecond;
    const double S = sampleRate;
    const double hop = S / r;
    // The wanted number of values per period. The lower limit on resolution prevents a division by
    // zero.
    const float N = float(int(1730.0f / std::max(resolution, 1e-3f)));
    // The largest period ratio between neighbouring frames. The limit counts cents per
    // millisecond: 5 at 100 frames per second allows 50 cents per frame, a ratio of about 1.029.
    const double slopeRatio = std::pow(2.0, (slopeLimit * 1000.0 / r) * 0.000833333);
    // With the double-period flag the search runs on twice the period, and this factor halves each
    // result before it is stored. Whatever reads periods[] back into the search must divide by it
    // again.
    const double factor = doublePeriod ? 0.5 : 1.0;
    if (doublePeriod)
        pitch *= 0.5f;
    const int Fa = std::max(0, int(r * marginStart));
    // A stretch outside the table yields Fb <= Fa, and then neither the tracker nor the fallback
    // writes a frame.
    const int Fb = std::min(int(r * marginEnd), frameCount);
    const long C = std::max(0L, long(marginStart * S));
    const long endSample = std::min(long(marginEnd * S), long(sampleCount));

    // Without a signal the stretch is read from the source wave's sound file.
    QVSourceWave* wave = signal ? nullptr : readableWave(sourceWave);
    bool tracked = false;
    if (pitch > 0 && (signal || wave) && Fb > Fa && endSample > C) {
        const double P = S / pitch;
        // The step is always a whole number or one divided by a whole number, so that the rounding
        // inside the resampler reproduces it exactly. With resolution 10, N is 173: at 44100 Hz a
        // pitch of 100 Hz has a period of 441 and gets step 3, while 1000 Hz has 44.1 and gets
        // step 0.25.
        const double G = P / N > 1 ? std::round(P / N) : 1.0 / std::round(N / P);
        const int M = int(double(endSample - C) / G);
        if (M > 0) {
            float* buffer = gResampled.get(size_t(M));
            if (signal)
                resample(buffer, M, signal, sampleCount, C, G);
            else
                resampleFrom(buffer, M, C, G, firstChannelOf(wave));
            if (comb) {
                const int shift = int(std::lround(P / G));
                float* original = gCombed.get(size_t(M));
                // The copy is needed because averaging in place would mix values already averaged
                // into later ones. Within one period of either end the missing neighbour adds
                // nothing, so the level falls there.
                std::copy(buffer, buffer + M, original);
                for (int i = 0; i < M; ++i) {
                    float value = 0.5f * original[i];
                    if (i - shift >= 0)
                        value += 0.25f * original[i - shift];
                    if (i + shift < M)
                        value += 0.25f * original[i + shift];
                    buffer[i] = value;
                }
            }
            const FrameTracker tracker{buffer, M, hop, C, G};
            // A start time outside the margins moves to the nearest frame of the stretch. The
            // clamp needs Fb > Fa, which was tested above.
            const int F = std::clamp(int(r * startTime), Fa, Fb - 1);
            double sumQuality = 0, sumPeriod = 0;
            auto store = [&](int m, double period, double quality) {
                // The floor keeps tracked frames above the 1e-6 that marks untracked ones, and
                // keeps the weight sum above 0.
                const float q = float(std::max(quality, 1e-4));
                periods[m] = float(period * factor);
                tonality[m] = q;
                sumQuality += q;
                sumPeriod += q * period;
            };
            double L = P;
            int first = F;
            bool settledStart = true;
            if (search) {
                // Settle the first frame: evaluate again from each new lag until
                // the lag repeats or, after the fourth try, turns back.
                settledStart = false;
                int previousLag = -1, lastDirection = 0;
                double found = L, quality = 0;
                // If eight evaluations do not settle, the whole stretch counts as untracked and
                // gets the fallback period.
                for (int evaluation = 1; evaluation <= 8; ++evaluation) {
                    tracker.evaluate(F, L, 1.06, &found, &quality);
                    const int lag = int(std::lround(found / G));
                    const int direction = previousLag < 0 || lag == previousLag ? 0 : (lag > previousLag ? 1 : -1);
                    // An evaluation that keeps its input period gives the same lag in the next
                    // round and so ends the loop as settled.
                    if (lag == previousLag || (evaluation > 4 && lastDirection != 0 && direction != 0 && direction != lastDirection)) {
                        settledStart = true;
                        break;
                    }
                    lastDirection = direction;
                    previousLag = lag;
                    L = found;
                }
                if (settledStart) {
                    L = found;
                    store(F, L, quality);
                    // Frame F is already stored; evaluating it again below would count it twice in
                    // the weighted mean. Without the search, F is the first frame of the forward
                    // loop.
                    first = F + 1;
                }
            }
            if (settledStart) {
                for (int m = first; m < Fb; ++m) {
                    double next, quality;
                    tracker.evaluate(m, L, slopeRatio, &next, &quality);
                    L = next;
                    store(m, L, quality);
                }
                // The backward pass restarts from the period found at F, not from where the
                // forward pass ended. It therefore has to come after F is stored.
                L = periods[F] / factor;
                for (int m = F - 1; m >= Fa; --m) {
                    double next, quality;
                    tracker.evaluate(m, L, slopeRatio, &next, &quality);
                    L = next;
                    store(m, L, quality);
                }
                tracked = true;
                // Periods of 100 at quality 0.9 and 110 at quality 0.1 average to 101, which is
                // about 436.6 Hz at 44100 Hz.
                if (sumQuality > 0 && sumPeriod > 0 && fallbackFrequency)
                    *fallbackFrequency = float(S / (sumPeriod / sumQuality * factor));
            }
        }
    }
    if (!tracked) {
        // The fallback frequency is only read here, so a failed stretch passes on the pitch of the
        // last tracked one.
        const float frequency = fallbackFrequency && *fallbackFrequency > 0 ? *fallbackFrequency : kLastResortFrequency;
        for (int m = Fa; m < Fb; ++m) {
            periods[m] = float(S / frequency);
            tonality[m] = 1e-6f;
        }
    }
    return tracked;
}

void QVDetection_trackPitchInPitchRelevantRegions(const float* signal, KTObject* sourceWave, int sampleCount, double sampleRate,
    KTList* regions, float* periods, float* tonality, float* cents, int frameCount, double framesPerSecond, float resolution,
    float slopeLimit, float barycenter)
{
    if ((!signal && !sourceWave) || frameCount <= 0)
        return;
    const double r = framesPerSecond;
    const float baseFrequency = barycenter > 0 ? barycenter : kLastResortFrequency;
    const int count = regions ? regions->getCount() : 0;
    if (count == 0) {
        for (int i = 0; i < frameCount; ++i) {
            periods[i] = float(sampleRate / baseFrequency);
            tonality[i] = -1e-6f;
        }
    } else {
        // Starts at the barycenter and is replaced by the mean pitch of each tracked region, for
        // use by later regions that fail.
        float fallback = baseFrequency;
        float lastPosted = 0.5f;
        double earliest = 1e300, latest = -1e300;
        for (int index = 0; index < count; ++index) {
            auto* region = static_cast<QVDetectionRegion*>(regions->getObjectAtIndex(index));
            // Where margins overlap, the later region in the list overwrites the frames of the
            // earlier one.
            QVDetection_trackPitchInPitchTimeRange(signal, sourceWave, sampleCount, sampleRate, periods, tonality, frameCount, r,
                resolution, slopeLimit, region->pitch, region->bestPitchTime, region->marginStartTime, region->marginEndTime, 0, 0,
                &fallback, 0);
            earliest = std::min(earliest, region->marginStartTime);
            latest = std::max(latest, region->marginEndTime);
            const float progress = 0.5f + float(index) / float(count) * 0.4f;
            // Small steps are held back so that a long region list does not flood the observers.
            // With 4 regions, 0.6, 0.7 and 0.8 are posted.
            if (progress > lastPosted + 0.01f) {
                postProgress(sourceWave, progress);
                lastPosted = progress;
            }
        }
        // Uses the same rounding as the tracker's first frame, so periods[head] is the earliest
        // tracked value, and it is copied back to frame 0.
        const int head = std::clamp(int(r * earliest), 0, frameCount - 1);
        for (int i = 0; i < head; ++i)
            periods[i] = periods[head];
        // The lower limit of 1 keeps tail - 1 a valid index.
        const int tail = std::clamp(int(r * latest), 1, frameCount);
        for (int i = tail; i < frameCount; ++i)
            periods[i] = periods[tail - 1];
    }
    // Frames between regions that no margin reached keep the period before
    // them; a period must stay positive for the cent table.
    float last = float(sampleRate / baseFrequency);
    for (int i = 0; i < frameCount; ++i) {
        // Unreached frames are recognised by a period that is not positive or not finite, so the
        // caller must pass a table that holds such values, zeros for instance. Tonality is not
        // filled in here.
        if (!(periods[i] > 0) || !std::isfinite(periods[i]))
            periods[i] = last;
        last = periods[i];
        cents[i] = centForPeri(periods[i], float(sampleRate));
    }
}

void QVDetection_findAmpEnvelope(const float* signal, KTObject* sourceWave, int sampleCount, double sampleRate, float* envelope,
    const float* periods, int frameCount, double framesPerSecond, KTList* separations, float* maximumAmplitude)
{
    if (frameCount <= 0)
        return;
    // Without a signal channel 0 is read from the source wave's sound file,
    // and each window's mean is taken off before its peaks are found.
    QVSourceWave* wave = signal ? nullptr : readableWave(sourceWave);
    // Stays empty when a signal is given or the wave cannot be read; the loop below tests it to
    // choose the source.
    std::optional<QVSourceWaveSampleReader> reader;
    if (wave)
        reader.emplace(wave, QVSourceWaveSampleReader::firstChannelThroughWaveRing);
    std::vector<float> window;
    const double r = framesPerSecond;
    const double h = sampleRate / r;
    std::vector<double> times;
    const int separationCount = separations ? separations->getCount() : 0;
    for (int k = 0; k < separationCount; ++k)
        times.push_back(static_cast<QVRawNoteSeparation*>(separations->getObjectAtIndex(k))->peakTime);
    // The cuts are walked once in ascending order, so the times are sorted here whatever the order
    // of the list.
    std::sort(times.begin(), times.end());
    std::vector<long> cuts;
    for (double t : times)
        cuts.push_back(long(sampleRate * t));

    float maximum = 1e-4f;
    float previous = 1e-4f;
    size_t next = 0;
    // With no source the length is 0, every window is empty and the null pointer is never read;
    // the envelope then stays at its floor.
    const long N = signal || wave ? sampleCount : 0;
    for (int i = 0; i < frameCount; ++i) {
        const long c = std::min(long(i * h), N);
        // The window reaches at least one period to each side, so that it holds a peak, and at
        // least one frame, so that no sample between frames is skipped.
        const long A = std::max(long(periods ? periods[i] : 0), long(h));
        // A cut exactly at the centre counts as passed and bounds the window on the left. Centres
        // never decrease, so the index never has to go back.
        while (next < cuts.size() && cuts[next] <= c)
            ++next;
        const long lastCut = next > 0 ? std::max(0L, cuts[next - 1]) : 0;
        const long nextCut = next < cuts.size() ? std::min(N, cuts[next]) : N;
        // With a cut at 1000, a centre at 1100 and a reach of 441, the window would start at 659
        // and is moved to 1000. The beginning of the signal acts as a cut as well.
        long start = c - A;
        const bool leftCut = start < lastCut;
        if (leftCut)
            start = lastCut;
        long end = std::min(N, c + A);
        const bool rightCut = c + A > nextCut;
        if (rightCut)
            end = std::min(end, nextCut);
        const float* x = signal;
        long first = 0;
        if (reader && end > start) {
            window.resize(size_t(end - start));
            double mean = 0;
            for (long j = start; j < end; ++j)
                mean += window[size_t(j - start)] = (*reader)(j);
            mean /= double(end - start);
            for (float& value : window)
                value -= float(mean);
            x = window.data();
            // The window buffer begins at start, so the peak loops subtract this offset; for a
            // signal in memory it is 0.
            first = start;
        }
        float leftPeak = 1e-4f, rightPeak = 1e-4f;
        long leftAt = c, rightAt = c;
        for (long j = start; j < c; ++j) {
            const float a = std::fabs(x[j - first]);
            if (a > leftPeak) {
                leftPeak = a;
                leftAt = j;
            }
        }
        for (long j = c; j < end; ++j) {
            const float a = std::fabs(x[j - first]);
            if (a > rightPeak) {
                rightPeak = a;
                rightAt = j;
            }
        }
        maximum = std::max({maximum, leftPeak, rightPeak});
        // A shortened window may hold less than a period and miss the peak, so the previous
        // frame's value serves as a lower limit on that side. Without it the envelope could dip at
        // a separation.
        if (leftCut)
            leftPeak = std::max(leftPeak, previous);
        if (rightCut)
            rightPeak = std::max(rightPeak, previous);
        float value;
        // The line between the two peaks is read at the centre: 0.4 found 30 samples before and
        // 0.8 found 10 samples after give 0.4 + 0.4 x 30 / 40 = 0.7. The other branch is reached
        // only when both positions are the centre itself.
        if (leftAt < rightAt)
            value = leftPeak + (rightPeak - leftPeak) * float(double(c - leftAt) / double(rightAt - leftAt));
        else
            value = std::max(leftPeak, rightPeak);
        envelope[i] = std::max(value, 1e-4f);
        previous = envelope[i];
    }
    if (maximumAmplitude)
        *maximumAmplitude = maximum;

    if (separationCount == 0) {
        Filters_filter(envelope, frameCount, float(10 * (r / 441)), 1);
    } else {
        // Each segment is smoothed from its attack on, so that the attack stays sharp.
        std::vector<int> bounds{0};
        // A segment begins at the frame after its separation. Two separations within one frame
        // give equal bounds, and the empty segment between them is skipped below.
        for (double t : times)
            bounds.push_back(std::clamp(int(r * t) + 1, 0, frameCount));
        bounds.push_back(frameCount);
        for (size_t k = 0; k + 1 < bounds.size(); ++k) {
            const int a = bounds[k], b = bounds[k + 1];
            if (b <= a)
                continue;
            // The period at the segment's middle frame stands for the whole segment. Without a
            // period table it is 0 and the minimum of 6 sets the width.
            const float period = periods ? periods[(a + b) / 2] : 0.0f;
            const float width = float(std::max(6.0, 2.0 * period / h) * (r / 441));
            int from = a;
            float largestRise = 0;
            // Looks for the steepest rise among the first six steps. For 0.1, 0.1, 0.7, 0.8 that
            // is the step to the third value, so smoothing starts there and the two quiet frames
            // before the attack stay as they are. Without a rise it starts at the segment's first
            // frame.
            for (int j = a + 1; j < std::min(a + 7, b); ++j) {
                if (envelope[j] - envelope[j - 1] > largestRise) {
                    largestRise = envelope[j] - envelope[j - 1];
                    from = j;
                }
            }
            Filters_filter(envelope + from, b - from, width, 3);
        }
    }
    // The floor is applied again so that it holds for the finished table whatever the smoothing
    // produced.
    for (int i = 0; i < frameCount; ++i)
        envelope[i] = std::max(envelope[i], 1e-4f);
}
