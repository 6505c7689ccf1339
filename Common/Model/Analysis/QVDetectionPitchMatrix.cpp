/*
 * Finds pitch candidates in a mono signal and narrows them down, with 60 bins to the octave.
 * QVDetection_findPitchMatrixPeaks makes one column per time step from stacked autocorrelations,
 * picks the column's peaks and rescores the strongest directly on the signal by a magnitude
 * difference measure. It appends one peak list per column, and the functions after it work on
 * those lists in place: they measure the pitch range, reweight, trim to the range and link
 * neighbouring columns. They read a list's first entry as the column's best, so each step has to
 * leave the order it means the next one to see. The layer tables are the shared state; everything
 * else lives in the caller's lists and buffers.
 */
#include "Common/Model/Analysis/QVDetectionPitchMatrix.h"

#include "Common/Model/Analysis/Filters.h"
#include "Common/Model/Analysis/KTCorrelator.h"
#include "Common/Model/Analysis/QVListSorting.h"
#include "Common/Model/Analysis/QVPitchMatrixPeak.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Each layer spans two octaves (120 bins of lag) and starts one octave above the layer before it,
// so seven layers reach bins 0 to 479.
constexpr int kLayerCount = 7;
constexpr int kLayerLength = 256;
constexpr int kLayerBins = 120;

// Lag and weight for each bin of a layer. Neighbouring layers overlap by an octave and are
// crossfaded there; the first layer has no partner below and the last none above, hence the three
// weight sets.
struct LayerTables {
    int lag[kLayerBins];
    float first[kLayerBins];
    float middle[kLayerBins];
    float last[kLayerBins];

    LayerTables()
    {
        for (int j = 0; j < kLayerBins; ++j) {
            // Lags fall from 128 at j = 0 through 64 at j = 60 to 32 at j = 119. Rounding makes
            // several neighbouring bins share a lag towards the top.
            lag[j] = int(128.0 / std::pow(2.0, j / 60.0) + 0.5);
            // A lag leaves 256 - lag overlapping pairs, so dividing by that count makes long and
            // short lags comparable: lag 128 is divided by 128, lag 64 by 192.
            const double mean = 1.0 / double(kLayerLength - lag[j]);
            // In an overlap the two weights add up to 1. Bin 75, for example, is j = 75 of layer 0
            // with 45/60 and j = 15 of layer 1 with 15/60.
            const double rising = j <= 60 ? j / 60.0 : 1.0;
            const double falling = j <= 60 ? 1.0 : (120 - j) / 60.0;
            first[j] = float(falling * mean);
            middle[j] = float((j <= 60 ? rising : falling) * mean);
            last[j] = float(rising * mean);
        }
    }
};

// Built once, on first use; a function-local static is initialised exactly
// once even when two analyses start together.
const LayerTables& layerTables()
{
    static const LayerTables tables;
    return tables;
}

// Rounds to nearest for values that are not negative; the truncating cast would round negative
// ones differently.
inline int matrixRoundToInt(double x) { return int(x + 0.5); }

KTList* columnAt(KTList* peakLists, int c) { return static_cast<KTList*>(peakLists->getObjectAtIndex(c)); }
QVPitchMatrixPeak* peakAt(KTList* column, int i) { return static_cast<QVPitchMatrixPeak*>(column->getObjectAtIndex(i)); }

// A null list counts as no columns, and a list shorter than columnCount limits the loops, so the
// callers can index without further checks.
int usableColumnCount(KTList* peakLists, int columnCount) { return peakLists ? std::min(columnCount, peakLists->getCount()) : 0; }

// Keeps the first index entries. A negative index empties the list; without the clamp the loop
// would go on removing from an empty one.
void removeFromIndex(KTList* list, int index)
{
    while (list->getCount() > std::max(index, 0))
        list->removeLastObject();
}

void postProgress(KTObject* sender, float progress)
{
    if (!sender)
        return;
    KTDictionary* info = KTDictionary::createWithObjectsAndKeys(KTNumber::createWithFloatValue(progress), KTSTR("progress"), nullptr);
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTCodingProgressNotification"), sender, info, KTPostNow);
}

inline float sampleOrZero(const float* signal, int count, long index) { return index >= 0 && index < count ? signal[index] : 0.0f; }

} // namespace

// Bins are numbered upwards from the base frequency: the base itself gives 0, twice the base 60.
// The constant 1.442695041 is 1 / ln 2 and turns the natural logarithm into octaves.
int QVDetection_binForFrequency(double frequency)
{
    // Written as a negated comparison so that NaN is caught together with zero and negative
    // values. The result lies below every real bin, so as a lower limit it excludes nothing.
    if (!(frequency > 0))
        return -1000000;
    double x = std::log(frequency / kQVPitchMatrixBaseFrequency) * 1.442695041 * 60 + 0.5;
    // Clamped before the cast, because converting an infinite or huge double to int is undefined.
    return int(std::clamp(x, -1000000.0, 1000000.0));
}

double QVDetection_frequencyForBin(double bin) { return kQVPitchMatrixBaseFrequency * std::pow(2.0, bin / 60.0); }

// Builds the tables ahead of time. The call is optional, since every reader goes through
// layerTables(), which builds them when needed.
void QVDetection_calcCentPosArrays() { (void)layerTables(); }
const int* QVDetection_getLagTable() { return layerTables().lag; }
const float* QVDetection_getFirstLayerWeights() { return layerTables().first; }
const float* QVDetection_getMiddleLayerWeights() { return layerTables().middle; }
const float* QVDetection_getLastLayerWeights() { return layerTables().last; }

// Adds one column to bins 0 to 479 of column, which the caller must have cleared because the
// layers accumulate. Each layer resamples a window around centre to 256 values, with half the step
// of the layer before, and autocorrelates it, so the same few lags serve ever higher octaves.
// layerBuffer needs 256 floats; energy may be null.
void QVDetection_calcPitchMatrixColumnWithStackedAutocorrelation(float* column, const float* signal, int sampleCount, double centre,
    double layerStepFactor, float* layerBuffer, float* correlationBuffer, float* energy)
{
    const LayerTables& tables = layerTables();
    double energySum = 0;
    for (int layer = 0; layer < kLayerCount; ++layer) {
        // The step in source samples per value: with a layerStepFactor of 1 it runs 16, 8, 4, 2,
        // 1, 0.5, 0.25, so the windows shrink from 4096 to 64 samples.
        const double c = std::pow(2.0, 12 - layer) * 0.00390625 * layerStepFactor;
        // Near the start of the recording the window is shifted to begin at sample 0 instead of
        // being centred.
        double e = std::max(0.0, centre - kLayerLength * c * 0.5);
        // Chooses the resampling: 0 for steps below 0.6 (interpolate), 1 for the nearest sample,
        // otherwise the number of samples averaged per value, which also damps what the coarser
        // step could not represent.
        const int n = std::max(0, int(c + 0.4));
        // Cleared for each layer because the loop below breaks off at the end of the signal; the
        // values not reached must be silence, not remains of the previous layer.
        std::fill(layerBuffer, layerBuffer + kLayerLength, 0.0f);
        for (int v = 0; v < kLayerLength; ++v, e += c) {
            const long base = long(e);
            if (n == 1) {
                const long at = long(e + 0.5);
                if (at > sampleCount - 1)
                    break;
                layerBuffer[v] = signal[at];
            } else if (n > 1) {
                if (base > long(sampleCount) - n - 1)
                    break;
                double sum = 0;
                for (int k = 0; k < n; ++k)
                    sum += signal[base + k];
                layerBuffer[v] = float(sum / n);
            } else {
                if (base > long(sampleCount) - 2)
                    break;
                const float s0 = signal[base], s1 = signal[base + 1];
                layerBuffer[v] = s0 + float(e - double(base)) * (s1 - s0);
            }
        }
        Correlator_noncyclic_autocorrelation(layerBuffer, kLayerLength, correlationBuffer);
        const float* weights = layer == 0 ? tables.first : (layer == kLayerCount - 1 ? tables.last : tables.middle);
        for (int j = 0; j < kLayerBins; ++j)
            column[60 * layer + j] += correlationBuffer[tables.lag[j]] * weights[j];
        // Lag zero over the layer length is the layer's mean square. The average over the layers
        // is a squared level, which is why the caller compares it with the square of its RMS
        // threshold.
        energySum += correlationBuffer[0] / float(kLayerLength);
    }
    if (energy)
        *energy = float(energySum / kLayerCount);
}

// Appends one list per column to peakLists, an empty one for a silent column, so that list index
// and timeIndex agree when peakLists starts out empty. matrix may be null; otherwise it must hold
// columnCount columns of kQVPitchMatrixBinCount floats. amdfBuffer is handed on to the rescoring
// and must be large enough for its windows.
void QVDetection_findPitchMatrixPeaks(const float* signal, int sampleCount, double sampleRate, const float* rms, int rmsFrameCount,
    double rmsFramesPerSecond, float rmsThreshold, KTList* peakLists, int columnCount, float* matrix, float octaveTilt,
    float relativeHeightLimit, int maximumPeakCount, int rescoredPeakCount, float referencePeriod, float fewestPeriods,
    float mostPeriods, float* amdfBuffer, float perOctaveFactor, char limitToRange, float upperFrequency, float lowerFrequency,
    KTObject* sourceWave)
{
    // The factor per bin whose 60th power is octaveTilt; octaveTilt must be positive for the
    // logarithm.
    const float tilt = float(std::exp(std::log(double(octaveTilt)) / 60));
    const double progressStep = columnCount > 0 ? 1.0 / columnCount : 1.0;
    float lastProgress = 0.1f;
    std::vector<float> workColumn(matrix ? 0 : kQVPitchMatrixBinCount);
    std::vector<float> layerBuffer(kLayerLength), correlationBuffer(2 * kLayerLength);
    const int upperBin = QVDetection_binForFrequency(upperFrequency), lowerBin = QVDetection_binForFrequency(lowerFrequency);
    KTRef<KTList> setAside = KTRef<KTList>::adopt(KTNewObject<KTList>());

    for (int c = 0; c < columnCount; ++c) {
        // Owned by the lists, not by the caller's autorelease pool: a long
        // recording makes tens of thousands of peaks.
        KTList* peaks = KTNewObject<KTList>();
        peakLists->addObject(peaks);
        peaks->release();
        float* v = matrix ? matrix + size_t(c) * kQVPitchMatrixBinCount : workColumn.data();
        std::fill(v, v + kQVPitchMatrixBinCount, 0.0f);
        const double time = c * kQVPitchMatrixColumnDuration;
        const double centre = sampleRate * time;
        // Stays 0 when the frame is too quiet or there are no RMS frames. The test further down
        // then fails even for a threshold of 0, and the column keeps its empty list.
        float energy = 0;
        if (rmsFrameCount > 0) {
            const int frame = std::clamp(int(time * rmsFramesPerSecond), 0, rmsFrameCount - 1);
            if (rms[frame] > rmsThreshold)
                QVDetection_calcPitchMatrixColumnWithStackedAutocorrelation(
                    v, signal, sampleCount, centre, sampleRate / 44100.0, layerBuffer.data(), correlationBuffer.data(), &energy);
        }
        if (energy > rmsThreshold * rmsThreshold) {
            // The zero-lag lobe rises towards the top: everything above the
            // highest bin that ends a positive lobe is cut away.
            int top = kQVPitchMatrixBinCount - 1;
            // If no bin goes from positive to zero or below, top stays at the last bin and nothing
            // is cut.
            for (int b = kQVPitchMatrixBinCount - 2; b >= 0; --b)
                if (v[b] > 0 && v[b + 1] <= 0) {
                    top = b;
                    std::fill(v + b + 1, v + kQVPitchMatrixBinCount, 0.0f);
                    break;
                }
            float factor = 1;
            // Goes from the top down, so the highest bin keeps its value and lower ones are scaled
            // step by step. With an octaveTilt of 0.9, a bin one octave below the top is
            // multiplied by 0.9, two octaves below by 0.81.
            for (int b = kQVPitchMatrixBinCount - 1; b >= 0; --b) {
                v[b] *= factor;
                factor *= tilt;
            }

            float previous = 0, columnMaximum = 0;
            int candidate = -1;
            bool open = false;
            // Each run of positive bins yields at most one peak, at its highest bin. previous
            // starts at 0 so that a run beginning in bin 0 opens as well.
            for (int k = 0; k <= top; ++k) {
                const float current = v[k];
                if (!open && previous <= 0 && current > 0) {
                    open = true;
                    candidate = k;
                } else if (open && current > v[candidate])
                    candidate = k;
                const bool closes = open && previous > 0 && current <= 0;
                // A run still open at top counts only if its maximum lies below the edge; if the
                // curve is highest at top itself, the true maximum is unknown and no peak is made.
                if (closes || (open && k == top && v[candidate] > v[top])) {
                    QVPitchMatrixPeak* peak = KTNewObject<QVPitchMatrixPeak>();
                    peak->timeIndex = c;
                    peak->pitchIndex = candidate;
                    peak->height = peak->correlationQuality = v[candidate];
                    peaks->addObject(peak);
                    peak->release();
                    columnMaximum = std::max(columnMaximum, v[candidate]);
                    open = false;
                }
                previous = current;
            }
            // Runs backwards so that a removal does not shift the entries still to be visited.
            // columnMaximum includes peaks outside the range: with a limit of 0.5 and a highest
            // peak of 0.8 out of range, peaks under 0.4 still go.
            for (int i = peaks->getCount() - 1; i >= 0; --i) {
                QVPitchMatrixPeak* peak = peakAt(peaks, i);
                const bool outside = limitToRange && (peak->pitchIndex > upperBin || peak->pitchIndex < lowerBin);
                if (outside || peak->height < relativeHeightLimit * columnMaximum)
                    peaks->removeObjectAtIndex(i);
            }
            QVSortListStably(peaks, &QVComparePitchMatrixPeaksByHeight, nullptr);
            removeFromIndex(peaks, maximumPeakCount);

            setAside->removeAllObjects();
            // Moves the tail aside. Taking from the end and inserting at the front preserves its
            // order, and adding before removing keeps the peak owned by a list throughout.
            while (peaks->getCount() > std::max(rescoredPeakCount, 0)) {
                setAside->insertObjectAtIndex(peaks->getLastObject(), 0);
                peaks->removeLastObject();
            }
            QVDetection_comparePeaksWithAmdfCorrelation(peaks, fewestPeriods, mostPeriods, referencePeriod, perOctaveFactor, centre,
                signal, sampleCount, sampleRate, amdfBuffer);
            QVSortListStably(peaks, &QVComparePitchMatrixPeaksByHeight, nullptr);
            // The rescored heights are on another scale than the autocorrelation heights, so the
            // two groups are not sorted together. The peaks set aside follow in their old order,
            // and the list as a whole need not be ordered by height.
            peaks->addObjectsFromList(setAside.get());
        }
        // This stage covers progress 0.1 to 0.3 and posts after steps of more than 0.01, so even a
        // long recording causes no more than about twenty notifications.
        const float progress = float(c * progressStep * 0.2 + 0.1);
        if (progress - lastProgress > 0.01f) {
            postProgress(sourceWave, progress);
            lastProgress = progress;
        }
    }
}

// Replaces quality and height of each peak by a comparison of the signal with itself one period
// later; the order of the list is left to the caller.
void QVDetection_comparePeaksWithAmdfCorrelation(KTList* peaks, float fewestPeriods, float mostPeriods, float referencePeriod,
    float perOctaveFactor, double centre, const float* signal, int sampleCount, double sampleRate, float* amdfBuffer)
{
    for (int i = 0; i < peaks->getCount(); ++i) {
        QVPitchMatrixPeak* peak = peakAt(peaks, i);
        const double octave = peak->pitchIndex / 60.0;
        const float period = float(sampleRate / (kQVPitchMatrixBaseFrequency * std::pow(2.0, octave)));
        // Higher pitches are measured over more periods, linearly from fewestPeriods at bin 0 to
        // mostPeriods at bin 480. With 3 and 11, bin 240 uses 7.
        const float periodCount = fewestPeriods + float(peak->pitchIndex / 480.0) * (mostPeriods - fewestPeriods);
        float quality = 0;
        QVDetection_iterateAmdfForBestCorrelation(period, referencePeriod, periodCount, centre, signal, sampleCount, amdfBuffer, &quality, nullptr);
        peak->correlationQuality = quality;
        // Favours higher octaves when perOctaveFactor is over 1: with 1.1, a peak at bin 120 gets
        // 1.21 times its quality. A factor of 1 makes height equal quality.
        peak->height = float(std::pow(double(perOctaveFactor), octave)) * quality;
    }
}

// Measures how well the signal around centre repeats after period samples, trying three
// neighbouring lags. The signal is first resampled so that the lag stays near referencePeriod,
// which keeps cost and lag resolution similar for low and high pitches. workBuffer must hold all
// resampled values, about lag times periodCount; its size is not checked here. quality and
// bestPeriod may be null.
void QVDetection_iterateAmdfForBestCorrelation(float period, float referencePeriod, float periodCount, double centre,
    const float* signal, int sampleCount, float* workBuffer, float* quality, float* bestPeriod)
{
    if (period < 2 || referencePeriod < 2 || sampleCount < 2) {
        if (quality)
            *quality = 0;
        if (bestPeriod)
            *bestPeriod = period;
        return;
    }
    const double ratio = double(period) / referencePeriod;
    // A whole number of source samples per value above the reference, else a
    // whole number of values per source sample.
    const double e = ratio > 1 ? double(matrixRoundToInt(ratio)) : 1.0 / matrixRoundToInt(1.0 / ratio);
    const int lagLength = int(period / e + 0.5);
    int m = int(lagLength * double(periodCount));
    int span = int(m * e) + 1;
    // When the recording is shorter than the window, the whole of it is used and the number of
    // values is reduced to match.
    if (span > sampleCount) {
        span = sampleCount;
        m = int(sampleCount / e);
    }
    m = std::max(m, 2);
    long start = long(centre) - span / 2;
    // Shifts a window that would run past the end back into the signal; the clamp to 0 comes last
    // because a window as long as the signal would otherwise start at -1.
    if (start + span >= sampleCount)
        start = long(sampleCount) - span - 1;
    start = std::max(start, 0L);

    float* y = workBuffer;
    if (e == 1) {
        for (int i = 0; i < m; ++i)
            y[i] = sampleOrZero(signal, sampleCount, start + i);
    } else if (e > 1) {
        const int k = matrixRoundToInt(e);
        for (int i = 0; i < m; ++i) {
            double sum = 0;
            for (int j = 0; j < k; ++j)
                sum += sampleOrZero(signal, sampleCount, start + long(i) * k + j);
            // The sum need not be divided by k: the quality is a ratio to the deviation of the
            // same values, so a common scale cancels out.
            y[i] = float(sum);
        }
    } else {
        const int k = matrixRoundToInt(1 / e);
        for (int i = 0; i < m; ++i) {
            const long at = start + i / k;
            const float x0 = sampleOrZero(signal, sampleCount, at), x1 = sampleOrZero(signal, sampleCount, at + 1);
            y[i] = x0 + float((i % k) * e) * (x1 - x0);
        }
    }
    double mean = 0;
    for (int i = 0; i < m; ++i)
        mean += y[i];
    mean /= m;
    double deviation = 0;
    for (int i = 0; i < m; ++i)
        deviation += std::fabs(y[i] - mean);
    deviation /= m;

    // The result for a constant window, where the ratio below would divide by zero: a fixed low
    // quality at the nominal lag.
    float bestQuality = 0.3333f;
    int bestLag = lagLength;
    if (deviation > 0) {
        bestQuality = -10000;
        for (int lag = lagLength - 1; lag <= lagLength + 1; ++lag) {
            // A lag without overlapping pairs says nothing about the period.
            if (lag < 1 || lag >= m)
                continue;
            double a = 0;
            for (int i = 0; i < m - lag; ++i)
                a += std::fabs(y[i] - y[i + lag]);
            // Half the mean difference relative to the mean absolute deviation. An exact
            // repetition gives 1; a square wave of +1 and -1 compared half a period off has mean
            // difference 2 and deviation 1, which gives 0.
            const float q = float(1 - (a / (2.0 * (m - lag))) / deviation);
            if (q > bestQuality) {
                bestQuality = q;
                bestLag = lag;
            }
        }
        // No lag fitted into the window, so the start value is replaced by a neutral 0.
        if (bestQuality == -10000)
            bestQuality = 0;
    }
    if (quality)
        *quality = bestQuality;
    if (bestPeriod)
        *bestPeriod = float(e * bestLag);
}

// Builds a histogram over 96 semitones from the first peak of each column and reads the pitch
// range from it. The value given out as barycenter is normally the position of the histogram's
// maximum, not a weighted mean. level is relative to that maximum. Each output may be null.
void QVDetection_findPitchBarycenter(KTList* peakLists, int columnCount, float level, float* barycenter, float* highestPeak,
    float* halfLevelEdge, float* upperEdge, float* lowerEdge, float* rangeTop, float* rangeBottom, KTObject*)
{
    constexpr int kBins = 96;
    float h[kBins] = {};
    const int columns = usableColumnCount(peakLists, columnCount);
    for (int c = 0; c < columns; ++c) {
        KTList* peaks = columnAt(peakLists, c);
        if (peaks->getCount() == 0)
            continue;
        QVPitchMatrixPeak* best = peakAt(peaks, 0);
        const float excess = best->correlationQuality - 0.5f;
        // Five bins make a semitone. A column votes with its quality above 0.5, so unclear pitches
        // add nothing: 0.9 counts 0.4, 0.45 counts 0.
        if (excess > 0)
            h[std::clamp(best->pitchIndex / 5, 0, kBins - 1)] += excess;
    }
    // Zeros beyond both ends, so that the extreme semitones are not favoured.
    Filters_filter(h, kBins, 12, 0);
    int e = int(std::max_element(h, h + kBins) - h);
    if (h[e] > 0) {
        const float maximum = h[e];
        for (float& value : h)
            value /= maximum;
    }
    const float x = level;
    // The lowest local maximum above level; 0 when there is none or when the main maximum is
    // itself in semitone 0. The search for hi mirrors it from the top and falls back to lo.
    int lo = 0;
    if (e > 0)
        for (int s = 1; s <= 94; ++s)
            if (h[s] - h[s - 1] >= 0 && h[s + 1] - h[s] < 0 && h[s] > x) {
                lo = s;
                break;
            }
    int hi = lo;
    if (e == kBins - 1)
        hi = kBins - 1;
    else
        for (int s = 94; s >= 1; --s)
            if (h[s] - h[s + 1] >= 0 && h[s - 1] - h[s] < 0 && h[s] > x) {
                hi = s;
                break;
            }
    int upper = kBins - 1;
    if (hi < kBins - 1) {
        // A low outer hump needs a lower threshold than level, or the edge would sit right beside
        // it: with level 0.3, a hump of 0.5 uses 0.25 and one of 0.8 uses 0.3.
        const float threshold = std::min(x, h[hi] * 0.5f);
        for (int s = hi + 1; s < kBins; ++s)
            if (h[s] < threshold) {
                upper = s;
                break;
            }
    }
    int lower = 0;
    if (lo > 0) {
        const float threshold = std::min(x, h[lo] * 0.5f);
        for (int s = lo - 1; s >= 0; --s)
            if (h[s] < threshold) {
                lower = s;
                break;
            }
    }
    // The first semitone below lo that falls under half the maximum, or 0 if none does. When the
    // hump at lo does not reach one half, lo itself is taken.
    int half = lo;
    if (h[lo] >= 0.5f) {
        half = 0;
        for (int s = lo - 1; s >= 0; --s)
            if (h[s] < 0.5f) {
                half = s;
                break;
            }
    }
    int top, bottom;
    auto aroundCentre = [&] {
        top = e > 88 ? kBins - 1 : e + 6;
        bottom = e <= 5 ? 0 : e - 6;
    };
    // Lowers the water level around the maximum in steps of 0.1 until the part above it spans at
    // least 12 semitones. A span of 12 or 13 is taken as the range; if the last step jumped
    // further, say from 9 to 15, the range is six semitones either side of the centre.
    if (lower < e && e < upper) {
        float w = 0.9f;
        int up = e, down = e;
        for (;;) {
            while (up <= 94 && h[up] > w)
                ++up;
            while (down > 0 && h[down] > w)
                --down;
            if (up - down > 11)
                break;
            w -= 0.1f;
        }
        if (up - down <= 13) {
            top = up;
            bottom = down;
        } else
            aroundCentre();
    } else {
        // The maximum does not lie strictly between the edges, so the middle of the edges replaces
        // it. An all-zero histogram with a level of 0 or more ends here with edges 0 and 95,
        // centre 47 and range 41 to 53.
        e = (lower + upper) / 2;
        aroundCentre();
    }
    auto hz = [](int s) { return float(kQVPitchMatrixBaseFrequency * std::pow(2.0, s / 12.0)); };
    if (barycenter)
        *barycenter = hz(e);
    if (highestPeak)
        *highestPeak = hz(hi);
    if (halfLevelEdge)
        *halfLevelEdge = hz(half);
    if (upperEdge)
        *upperEdge = hz(upper);
    if (lowerEdge)
        *lowerEdge = hz(lower);
    if (rangeTop)
        *rangeTop = hz(top);
    if (rangeBottom)
        *rangeBottom = hz(bottom);
}

// Reweights the peaks of a low-pitched recording by octave and sorts again. Nothing happens when
// barycenter is above referenceFrequency, not positive or NaN.
void QVDetection_increaseHighOctavePreferenceForLowerPitchBarycenter(KTList* peakLists, int columnCount, int keptCount,
    float barycenter, float baseFactor, float factorSlope, float referenceFrequency, float upperEdge, float lowerEdge)
{
    if (barycenter > referenceFrequency || !(barycenter > 0))
        return;
    // The factor per octave grows with the distance below the reference: with base 1.1 and slope
    // 0.05, a barycenter two octaves below it gives 1.2.
    const double g = baseFactor + factorSlope * std::log2(double(referenceFrequency) / barycenter);
    const double upperOctave = std::log2(upperEdge / kQVPitchMatrixBaseFrequency);
    const int lowerBin = QVDetection_binForFrequency(lowerEdge), upperBin = QVDetection_binForFrequency(upperEdge);
    const int columns = usableColumnCount(peakLists, columnCount);
    KTRef<KTList> setAside = KTRef<KTList>::adopt(KTNewObject<KTList>());
    for (int c = 0; c < columns; ++c) {
        KTList* peaks = columnAt(peakLists, c);
        if (peaks->getCount() == 0)
            continue;
        setAside->removeAllObjects();
        const int firstBin = peakAt(peaks, 0)->pitchIndex;
        // When the best peak lies between the edges, just the first keptCount peaks compete again.
        // Otherwise nothing is set aside and every peak of the column gets a chance to replace it.
        if (firstBin > lowerBin && firstBin < upperBin)
            while (peaks->getCount() > std::max(keptCount, 0)) {
                setAside->insertObjectAtIndex(peaks->getLastObject(), 0);
                peaks->removeLastObject();
            }
        for (int i = 0; i < peaks->getCount(); ++i) {
            QVPitchMatrixPeak* peak = peakAt(peaks, i);
            double v = peak->pitchIndex / 60.0;
            // The preference is mirrored at the upper edge, so peaks beyond it lose weight again:
            // with the edge at octave 5, a peak at 5.5 is weighted like one at 4.5.
            if (v > upperOctave)
                v = 2 * upperOctave - v;
            // Computed from the quality, not from the old height, so earlier weightings do not
            // accumulate.
            peak->height = float(std::pow(g, v)) * peak->correlationQuality;
        }
        QVSortListStably(peaks, &QVComparePitchMatrixPeaksByHeight, nullptr);
        peaks->addObjectsFromList(setAside.get());
    }
}

// Trims each column to keptCount peaks, but first, if none of those lies in the range, puts the
// best later peak that does into the last kept place. The range limits themselves count as
// outside. keptCount is raised to at least 1 so that this place exists.
void QVDetection_keepAtLeastOnePeakInDetectedPitchRange(KTList* peakLists, int columnCount, int keptCount, float barycenter,
    float rangeTop, float rangeBottom, const float* signal, int sampleCount, double sampleRate, float referencePeriod,
    float fewestPeriods, float mostPeriods, float* amdfBuffer, char dropOutside)
{
    const int topBin = QVDetection_binForFrequency(rangeTop), bottomBin = QVDetection_binForFrequency(rangeBottom);
    const int centreBin = QVDetection_binForFrequency(barycenter);
    auto inRange = [&](QVPitchMatrixPeak* peak) { return peak->pitchIndex > bottomBin && peak->pitchIndex < topBin; };
    const int kept = std::max(keptCount, 1);
    const int columns = usableColumnCount(peakLists, columnCount);
    KTRef<KTList> candidates = KTRef<KTList>::adopt(KTNewObject<KTList>());
    for (int c = 0; c < columns; ++c) {
        KTList* peaks = columnAt(peakLists, c);
        const int count = peaks->getCount();
        bool hasInRange = false;
        for (int i = 0; i < std::min(kept, count); ++i)
            hasInRange = hasInRange || inRange(peakAt(peaks, i));
        if (count > kept && !hasInRange) {
            candidates->removeAllObjects();
            for (int i = kept; i < count; ++i)
                if (inRange(peakAt(peaks, i)))
                    candidates->addObject(peakAt(peaks, i));
            if (candidates->getCount() > 0) {
                // A factor of 1 sets the heights to the plain quality. The later peaks may never
                // have been rescored, so this also puts them on one scale before they are
                // compared.
                QVDetection_comparePeaksWithAmdfCorrelation(candidates.get(), fewestPeriods, mostPeriods, referencePeriod, 1.0f,
                    c * kQVPitchMatrixColumnDuration * sampleRate, signal, sampleCount, sampleRate, amdfBuffer);
                for (int i = 0; i < candidates->getCount(); ++i) {
                    QVPitchMatrixPeak* peak = peakAt(candidates.get(), i);
                    // Falls linearly to 0 at 120 bins, two octaves from the centre: 30 bins away
                    // leaves 0.75 of the height.
                    peak->height *= std::max(0.0f, 1 - float(std::abs(peak->pitchIndex - centreBin)) * 0.008333334f);
                }
                QVSortListStably(candidates.get(), &QVComparePitchMatrixPeaksByHeight, nullptr);
                // The best candidate now appears twice; trimming drops its old place.
                peaks->insertObjectAtIndex(candidates->getFirstObject(), kept - 1);
            }
        }
        removeFromIndex(peaks, kept);
        // Removes from the front until the first peak is in the range. Peaks behind it may still
        // lie outside, and a column can end up empty.
        if (dropOutside)
            while (peaks->getCount() > 0 && !inRange(peakAt(peaks, 0)))
                peaks->removeObjectAtIndex(0);
    }
}

// Drops peaks on or beyond the limits, unlike the range test in QVDetection_findPitchMatrixPeaks,
// which keeps peaks exactly on them. The order of the rest is unchanged and a column may become
// empty.
void QVDetection_limitPitchMatrixPeaksToPitchRange(KTList* peakLists, int columnCount, float upperFrequency, float lowerFrequency)
{
    const int upperBin = QVDetection_binForFrequency(upperFrequency), lowerBin = QVDetection_binForFrequency(lowerFrequency);
    const int columns = usableColumnCount(peakLists, columnCount);
    for (int c = 0; c < columns; ++c) {
        KTList* peaks = columnAt(peakLists, c);
        for (int i = peaks->getCount() - 1; i >= 0; --i) {
            const int bin = peakAt(peaks, i)->pitchIndex;
            if (!(bin > lowerBin && bin < upperBin))
                peaks->removeObjectAtIndex(i);
        }
    }
}

// Links the first consideredCount peaks of each column to the nearest peaks of the next one,
// forming pitch paths. valueRank records the list position, so sorting and trimming must be
// finished before.
void QVDetection_findPitchPeakNeighbours(KTList* peakLists, int columnCount, int consideredCount)
{
    const int columns = usableColumnCount(peakLists, columnCount);
    // All links are reset in a pass of their own, because linking column c also writes into column
    // c + 1, and a reset in the same loop would erase that.
    for (int c = 0; c < columns; ++c) {
        KTList* peaks = columnAt(peakLists, c);
        for (int i = 0; i < std::min(peaks->getCount(), consideredCount); ++i) {
            QVPitchMatrixPeak* peak = peakAt(peaks, i);
            peak->valueRank = i;
            peak->nextNeighbour = peak->previousNeighbour = nullptr;
            peak->hasPredecessor = false;
        }
    }
    for (int c = 0; c + 1 < columns; ++c) {
        KTList* peaks = columnAt(peakLists, c);
        KTList* next = columnAt(peakLists, c + 1);
        const int nextCount = std::min(next->getCount(), consideredCount);
        for (int i = 0; i < std::min(peaks->getCount(), consideredCount); ++i) {
            QVPitchMatrixPeak* p = peakAt(peaks, i);
            QVPitchMatrixPeak* closest = nullptr;
            // Only distances up to 19 bins, just under four semitones, are linked.
            int closestDistance = 20;
            for (int j = 0; j < nextCount; ++j) {
                QVPitchMatrixPeak* q = peakAt(next, j);
                const int distance = std::abs(p->pitchIndex - q->pitchIndex);
                // A peak is given to one predecessor at most, and better ranked peaks choose
                // first: if bins 100 and 105 precede a single peak at 106, the first ranked of
                // them gets it even if it is the one at 100, and the other stays unlinked. At
                // equal distance the better ranked successor wins.
                if (!q->hasPredecessor && distance < closestDistance) {
                    closest = q;
                    closestDistance = distance;
                }
            }
            if (closest) {
                p->nextNeighbour = closest;
                closest->previousNeighbour = p;
                closest->hasPredecessor = true;
            }
        }
    }
}
