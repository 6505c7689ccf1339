/*
 * Finds the stretches of a recording that carry a pitch, gives each one a pitch, borders and
 * margins, and cleans the frame-wise pitch curve. Region finding multiplies amplitude by quality,
 * turns the result into markers, splits regions at quality dips and drops weak ones. Pitches come
 * from chains of linked peaks in the pitch matrix, so the neighbour search has to run on a peak
 * list before a best pitch is asked for. Attack peaks are tied to regions before margins are set.
 * In the frame-wise part, the sign of the tonality array carries the validity result from the
 * validity pass to the search for pitch changes.
 */
#include "Common/Model/Analysis/QVDetectionPitchRegions.h"

#include "Common/Model/Analysis/Filters.h"
#include "Common/Model/Analysis/QVDetectionLevels.h"
#include "Common/Model/Analysis/QVDetectionPitchMatrix.h"
#include "Common/Model/Analysis/QVDetectionRegion.h"
#include "Common/Model/Analysis/QVDetectionRegionMarkers.h"
#include "Common/Model/Analysis/QVListSorting.h"
#include "Common/Model/Analysis/QVPitchMatrixPeak.h"
#include "Common/Model/Analysis/QVRawNoteSeparation.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTLog.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace {

KTList* regionColumnAt(KTList* peakLists, int c) { return static_cast<KTList*>(peakLists->getObjectAtIndex(c)); }
QVPitchMatrixPeak* regionPeakAt(KTList* column, int i) { return static_cast<QVPitchMatrixPeak*>(column->getObjectAtIndex(i)); }
QVDetectionRegion* regionAt(KTList* regions, int i) { return static_cast<QVDetectionRegion*>(regions->getObjectAtIndex(i)); }
QVRawNoteSeparation* regionSeparationAt(KTList* list, int i) { return static_cast<QVRawNoteSeparation*>(list->getObjectAtIndex(i)); }

// A null list counts as zero columns, and a list shorter than columnCount limits the loops, so
// column indexes stay inside the list.
int usableRegionColumnCount(KTList* peakLists, int columnCount) { return peakLists ? std::min(columnCount, peakLists->getCount()) : 0; }

// The -1 time lies before any region that starts at 0 or later, which makes the margin pass search
// such a region again. The -1 pitch is what the preliminary pass tests for.
void noPitch(QVDetectionRegion* region)
{
    region->pitch = -1;
    region->bestPitchTime = -1;
}

} // namespace

// Works on a filtered copy of the peak lists, so peaks at or above the upper edge cannot lead a
// column, while peakLists keeps its own columns. One amplitude and one quality value per column
// feed the region search, and each region then gets a chain-averaged pitch. qualityOut may be
// null.
void QVDetection_findPreliminaryPitchRelevantRegions(KTList* regions, KTList* peakLists, KTList* workingCopy, int columnCount,
    int consideredCount, float barycenter, float upperEdge, float, float amplitudeFloor, const float* signal, int sampleCount,
    double sampleRate, float* qualityOut, int frameCount, double framesPerSecond, KTObject* sourceWave)
{
    const int columns = usableRegionColumnCount(peakLists, columnCount);
    const int upperBin = QVDetection_binForFrequency(upperEdge);
    workingCopy->removeAllObjects();
    for (int c = 0; c < columns; ++c) {
        KTList* source = regionColumnAt(peakLists, c);
        KTList* copy = KTNewObject<KTList>();
        for (int i = 0; i < source->getCount(); ++i)
            if (regionPeakAt(source, i)->pitchIndex < upperBin)
                copy->addObject(regionPeakAt(source, i));
        workingCopy->addObject(copy);
        copy->release();
    }

    std::vector<float> amplitude(static_cast<size_t>(columns)), quality(static_cast<size_t>(columns));
    // m survives from column to column: a column without peaks uses the bin of the last one that
    // had any, and the barycenter's bin before that. With bin 180 at 44100 Hz the period is 256
    // samples, so half becomes 537 / 2 = 268.
    int m = QVDetection_binForFrequency(barycenter);
    for (int c = 0; c < columns; ++c) {
        KTList* copy = regionColumnAt(workingCopy, c);
        if (copy->getCount() > 0)
            m = regionPeakAt(copy, 0)->pitchIndex;
        // About one period of the column's pitch on either side.
        const long half = long(float(sampleRate / QVDetection_frequencyForBin(m)) * 2.1f) / 2;
        const long centre = long(c * 0.02 * sampleRate);
        const long from = std::max(0L, centre - half), to = std::min(long(sampleCount), centre + half);
        double sum = 0;
        for (long i = from; i < to; ++i)
            sum += std::fabs(signal[i]);
        // A column centred beyond the signal's end has to <= from; it gets amplitude 0 instead of
        // a division by zero or a negative count.
        amplitude[size_t(c)] = to > from ? float(sum / double(to - from)) : 0.0f;
        quality[size_t(c)] = copy->getCount() > 0 ? regionPeakAt(copy, 0)->correlationQuality : 0.0f;
    }
    Filters_filter(amplitude.data(), columns, 4, 0, false);
    Filters_filter_nonrecursive(quality.data(), columns, 2, 1);

    // Three periods of the barycenter, but at least one column: 100 Hz gives 0.03 s, while 200 Hz
    // would give 0.015 s and is raised to 0.02 s.
    const float minimumLength = barycenter > 0 ? std::max(3 / barycenter, 0.02f) : 0.02f;
    // The rate of 50 values per second is the matrix's 20 ms column spacing and must change
    // together with it. Without a ratio curve the amplitude is not damped, and the quality width
    // of 0 skips the extra quality smoothing.
    QVDetection_findPitchRelevantRegions(regions, amplitude.data(), nullptr, quality.data(), columns, 50, minimumLength, 0.75f, 1,
        amplitudeFloor, 0.6f, 0, 0, 8, 5, sourceWave);
    // Ranks and links have to be set on the filtered columns before the loop below, because the
    // chain search follows nextNeighbour and valueRank.
    QVDetection_findPitchPeakNeighbours(workingCopy, columns, consideredCount);
    // A region without a pitch inherits the one before it, or the barycenter at the start. With a
    // barycenter of 150 Hz, results of -1, 200, -1 become 150, 200, 200.
    float handedOn = barycenter;
    for (int r = 0; r < regions->getCount(); ++r) {
        QVDetectionRegion* region = regionAt(regions, r);
        QVDetection_findBestPitchInPitchPeaksList(workingCopy, columns, region, 1);
        if (region->pitch <= 0)
            region->pitch = handedOn;
        else
            handedOn = region->pitch;
    }

    if (!qualityOut)
        return;
    // Resamples the column curve to the frame rate by linear interpolation. At 100 frames per
    // second frame 3 gives t = 1.5, halfway between columns 1 and 2. From the last column on, k
    // and t are pinned so that the result is exactly the last value.
    for (int i = 0; i < frameCount; ++i) {
        if (columns < 2) {
            qualityOut[i] = columns == 1 ? quality[0] : 0.0f;
            continue;
        }
        double t = i / framesPerSecond / 0.02;
        int k = int(t);
        if (k > columns - 2) {
            k = columns - 2;
            t = columns - 1;
        }
        qualityOut[i] = float(quality[size_t(k)] + (t - k) * (quality[size_t(k + 1)] - quality[size_t(k)]));
    }
}

// Markers cut the time line: one with a negative value opens a gap, any other opens a region, and
// each stretch lasts until the next marker or the end. amplitude and quality hold n values, as
// does ratio unless it is null.
void QVDetection_findPitchRelevantRegions(KTList* regions, const float* amplitude, const float* ratio, const float* quality, int n,
    double valuesPerSecond, float minimumLength, float ratioThreshold, float ratioFloor, float amplitudeFloor, float levelFactor,
    float shortWidth, float qualityWidth, float longWidth, float marginWidth, KTObject*)
{
    if (n <= 0) {
        regions->removeAllObjects();
        return;
    }
    const double rate = valuesPerSecond;
    std::vector<float> shortCurve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // Quality below 0.4 silences the frame whatever its amplitude. A ratio of 0.25 scales the
        // rest by 0.75, and a ratio above 1 turns the product negative. The floor of 1e-5 catches
        // both, so the curve stays positive.
        float s = (quality[i] < 0.4f ? 1e-5f : amplitude[i]) * quality[i];
        if (ratio && ratio[i] > 0)
            s *= 1 - ratio[i];
        shortCurve[size_t(i)] = std::max(s, 1e-5f);
    }
    Filters_filter(shortCurve.data(), n, shortWidth, 0);
    // The long curve starts from the short curve after its filtering, so it is a further smoothing
    // of the same data and the two can be compared frame by frame.
    std::vector<float> longCurve(shortCurve);
    Filters_filter(longCurve.data(), n, longWidth, 0);
    std::vector<QVDetectionRegionMarker> markers = QVDetection_findRegionMarkers(
        shortCurve.data(), longCurve.data(), n, rate, minimumLength, ratioThreshold, ratioFloor, amplitudeFloor);

    std::vector<float> qc(quality, quality + n);
    if (qualityWidth > 1)
        Filters_filter(qc.data(), n, qualityWidth, 0);

    // Splitting at dips of the quality; the region curves stay in one buffer
    // that is 0 outside the regions, for the validation level below.
    std::vector<float> curve(static_cast<size_t>(n), 0.0f);
    // guard keeps splits about 41 ms away from both region ends, and reach is the search distance
    // around a dip. At 441 values per second they are 18 and 9 frames; guard is at least 1 so that
    // i - 1 and i + 1 stay inside the region.
    const int guard = std::max(int(rate * 0.041), 1), reach = int(rate * 0.021);
    // Reads the marker list at call time, so a marker inserted by a split immediately shortens the
    // region in front of it.
    auto regionEnd = [&](size_t j) { return j + 1 < markers.size() ? std::min(int(markers[j + 1].position + 0.5), n) : n; };
    // After a split j stays put, so the shortened left part is filtered and examined again; only
    // when it no longer splits does the loop reach the right part. Splits lie strictly inside the
    // region, so the parts keep shrinking and the loop ends.
    for (size_t j = 0; j < markers.size();) {
        if (markers[j].value < 0) {
            ++j;
            continue;
        }
        const int k0 = int(markers[j].position + 0.5), e = regionEnd(j);
        if (e - k0 < 1) {
            ++j;
            continue;
        }
        float* rc = curve.data() + k0;
        std::copy(qc.begin() + k0, qc.begin() + e, rc);
        Filters_filterWithMarginValues(rc, e - k0, marginWidth, 0.8f * rc[0], 0.8f * rc[e - k0 - 1]);
        int split = -1;
        float largestExcess = -FLT_MAX;
        int largestAt = -1;
        for (int i = k0 + guard; i <= e - guard - 1 && split < 0; ++i) {
            // A minimum of the smoothed curve only points to the place; the split goes to the
            // lowest qc value near it. That frame must respect the guards and either lie more than
            // 0.02 under the smoothed curve or belong to a window spanning more than 0.05.
            if (curve[size_t(i)] <= curve[size_t(i - 1)] && curve[size_t(i + 1)] > curve[size_t(i)]) {
                const int from = std::max(0, i - reach), to = std::min(n - 1, i + reach - 2);
                float lowest = FLT_MAX, highest = -FLT_MAX;
                int m = -1;
                for (int k = from; k <= to; ++k) {
                    if (qc[size_t(k)] < lowest) {
                        lowest = qc[size_t(k)];
                        m = k;
                    }
                    highest = std::max(highest, qc[size_t(k)]);
                }
                if (m >= k0 + guard && m < e - guard && (curve[size_t(m)] - qc[size_t(m)] > 0.02f || highest - lowest > 0.05f))
                    split = m;
            }
            // Remembered as a fallback: if no minimum is accepted, the region is split where qc
            // lies deepest under the smoothed curve, provided the gap exceeds 0.05.
            const float excess = curve[size_t(i)] - qc[size_t(i)];
            if (excess > largestExcess) {
                largestExcess = excess;
                largestAt = i;
            }
        }
        if (split < 0 && largestExcess > 0.05f)
            split = largestAt;
        if (split > k0)
            markers.insert(markers.begin() + long(j) + 1, QVDetectionRegionMarker{double(split), 1});
        else
            ++j;
    }

    // The level adapts to the recording but never drops under 0.4: with a factor of 0.6 an average
    // of 0.9 gives 0.54, while 0.5 would give 0.3 and becomes 0.4.
    const float level = std::max(QVDetection_findAveragePeakLevel(curve.data(), n, rate, nullptr) * levelFactor, 0.4f);
    for (size_t j = 0; j < markers.size(); ++j) {
        if (markers[j].value < 0)
            continue;
        const int k0 = int(markers[j].position + 0.5), e = regionEnd(j);
        bool exceeds = false;
        for (int i = k0; i < e && !exceeds; ++i)
            exceeds = qc[size_t(i)] > level;
        // A region without a single frame above the level becomes a gap. Its marker stays in the
        // list, because it still ends the region before it.
        if (!exceeds)
            markers[j].value = -1;
    }
    QVDetection_addRegionsForMarkers(regions, markers, n, rate, QVDetectionRegion::kPitch);
}

// Follows the best peaks from column to column as chains, drops the short chains and lets the one
// with the highest smoothed quality supply the pitch. The peaks need current ranks and links and
// best-first columns. With average set, the pitch is the mean over the chain instead of that of
// its strongest peak. Null means that the region was marked as having no pitch.
QVPitchMatrixPeak* QVDetection_findBestPitchInPitchPeaksList(KTList* peakLists, int columnCount, QVDetectionRegion* region, char average)
{
    const int columns = usableRegionColumnCount(peakLists, columnCount);
    const int first = std::max(0, int(region->startTime / 0.02));
    // The end column is exclusive, and a column is included once the region covers at least 0.3 of
    // it. A region from 0.11 to 0.21 s runs over columns 5 to 10, since 10.5 + 0.7 truncates to
    // 11.
    const int end = std::min(int(region->endTime / 0.02 + 0.7), columns);
    std::vector<std::vector<QVPitchMatrixPeak*>> chains;
    bool inChain = false;
    int rank = 0;
    size_t longest = 0;
    for (int c = first; c < end; ++c) {
        KTList* peaks = regionColumnAt(peakLists, c);
        const int count = peaks->getCount();
        if (count == 0)
            continue;
        // rank is used as a list position and was predicted from the previous column's link, so it
        // is brought back into range when this column is shorter.
        if (rank >= count) {
            rank = count - 1;
            KTLog("Debug Warning: QVDetection_findBestPitchInPitchPeaksList, valueRankIndex");
        }
        QVPitchMatrixPeak* peak = regionPeakAt(peaks, rank);
        if (!inChain) {
            chains.emplace_back();
            inChain = true;
        }
        chains.back().push_back(peak);
        longest = std::max(longest, chains.back().size());
        QVPitchMatrixPeak* next = peak->nextNeighbour;
        const bool nextColumnEmpty = c + 1 < end && regionColumnAt(peakLists, c + 1)->getCount() == 0;
        // A chain goes on if the linked peak leads its column. It may also pass through a
        // second-ranked peak, but only for one column: the two links after it must both have rank
        // 0. Otherwise the next column with peaks starts a new chain from its leader.
        if (next && next->valueRank == 0)
            rank = 0;
        else if (next && next->valueRank == 1 && next->nextNeighbour && next->nextNeighbour->valueRank == 0
            && next->nextNeighbour->nextNeighbour && next->nextNeighbour->nextNeighbour->valueRank == 0)
            rank = 1;
        else if (!next && nextColumnEmpty)
            // A gap of empty columns does not break the chain.
            rank = 0;
        else {
            rank = 0;
            inChain = false;
        }
    }
    // Keeps chains of at least 70 percent of the longest: 10 columns demand 7, and 3 demand 2. Two
    // is a special case, as 1.4 would truncate to 1 and let single peaks compete with a real pair.
    const size_t shortest = longest == 2 ? 2 : size_t(0.7 * double(longest));
    std::erase_if(chains, [&](const std::vector<QVPitchMatrixPeak*>& chain) { return chain.size() < shortest; });

    const std::vector<QVPitchMatrixPeak*>* winner = nullptr;
    // A lone chain wins unseen. Among several, smoothing the qualities first keeps one outlying
    // peak from deciding, and the earlier chain wins a tie.
    if (chains.size() == 1)
        winner = &chains[0];
    else if (chains.size() > 1) {
        float best = 0;
        std::vector<float> qualities;
        for (const std::vector<QVPitchMatrixPeak*>& chain : chains) {
            qualities.clear();
            for (QVPitchMatrixPeak* peak : chain)
                qualities.push_back(peak->correlationQuality);
            Filters_filter(qualities.data(), int(qualities.size()), 3, 1);
            for (float q : qualities)
                if (q > best) {
                    best = q;
                    winner = &chain;
                }
        }
    }
    QVPitchMatrixPeak* result = nullptr;
    // The raw quality decides within the winner. If none of its peaks exceeds 0.4 the region ends
    // up without a pitch, even though a chain was found.
    if (winner)
        for (QVPitchMatrixPeak* peak : *winner)
            if (peak->correlationQuality > 0.4f && (!result || peak->correlationQuality > result->correlationQuality))
                result = peak;
    if (!result) {
        noPitch(region);
        return nullptr;
    }
    double bin = result->pitchIndex;
    // Averaging bins is averaging on a logarithmic scale: bins 180 and 182 give 181. The time
    // stored below is still that of the strongest peak.
    if (average) {
        double sum = 0;
        for (QVPitchMatrixPeak* peak : *winner)
            sum += peak->pitchIndex;
        bin = sum / double(winner->size());
    }
    region->pitch = float(QVDetection_frequencyForBin(bin));
    region->bestPitchTime = result->timeIndex * 0.02;
    return result;
}

// Sets each region's pitch and deletes regions whose pitch is not believable. Pitches inside the
// range pass on length, or on quality plus a link; pitches outside it need both length and a
// quality that rises with the distance from the barycenter.
void QVDetection_findBestPitchInPitchRelevantRegionsAndRemoveInvalidRegions(KTList* regions, KTList* peakLists, int columnCount,
    int consideredCount, float barycenter, float upperEdge, float lowerEdge)
{
    const int columns = usableRegionColumnCount(peakLists, columnCount);
    QVDetection_findPitchPeakNeighbours(peakLists, columns, consideredCount);
    const int centreBin = QVDetection_binForFrequency(barycenter), upperBin = QVDetection_binForFrequency(upperEdge),
              lowerBin = QVDetection_binForFrequency(lowerEdge);
    for (int r = 0; r < regions->getCount();) {
        QVDetectionRegion* region = regionAt(regions, r);
        QVPitchMatrixPeak* peak = QVDetection_findBestPitchInPitchPeaksList(peakLists, columns, region, 0);
        bool keep = false;
        if (peak) {
            const int p = peak->pitchIndex;
            // Zero inside the range, edges included. Outside it, the distance is counted from the
            // barycenter and not from the edge that was crossed.
            const int t = p > upperBin ? p - centreBin : (p < lowerBin ? centreBin - p : 0);
            const double length = region->endTime - region->startTime;
            if (t <= 0)
                keep = length >= 0.05
                    || (peak->correlationQuality >= 0.65f && (peak->previousNeighbour || peak->nextNeighbour));
            else if (length >= 0.05) {
                // Each octave of 60 bins costs 0.1 of quality: a pitch 30 bins from the barycenter
                // needs 0.70 instead of 0.65.
                keep = peak->correlationQuality - (t / 60.0f) * 0.1f >= 0.65f;
                if (!keep && peak->timeIndex >= 0 && peak->timeIndex < columns) {
                    // The strongest in-range candidate of the same column stands in.
                    KTList* column = regionColumnAt(peakLists, peak->timeIndex);
                    QVPitchMatrixPeak* stand = nullptr;
                    for (int i = 0; i < column->getCount(); ++i) {
                        QVPitchMatrixPeak* other = regionPeakAt(column, i);
                        if (other->pitchIndex > lowerBin && other->pitchIndex < upperBin && other->correlationQuality > 0
                            && (!stand || other->correlationQuality > stand->correlationQuality))
                            stand = other;
                    }
                    if (stand) {
                        region->pitch = float(QVDetection_frequencyForBin(stand->pitchIndex));
                        keep = true;
                    }
                }
            }
        }
        // Removal moves the next region to index r, so r advances only when the region is kept.
        if (keep)
            ++r;
        else
            regions->removeObjectAtIndex(r);
    }
}

// Gives each region of the given kind its best-scoring separation near the start, or null. One
// index walks through the separations for all regions, so both lists must be in ascending time
// order, and no separation can serve two regions.
void QVDetection_findAssociatedAttackPeaksInDetectionRegions(KTList* regions, KTList* separations, int kind, float valueThreshold,
    float searchWidth, double duration)
{
    const int count = separations ? separations->getCount() : 0;
    int index = 0;
    bool hasPrevious = false;
    double previousStart = 0;
    for (int r = 0; r < regions->getCount(); ++r) {
        QVDetectionRegion* region = regionAt(regions, r);
        const double start = region->startTime;
        // Regions of another kind keep their attackPeak, but their start still limits how far back
        // the next region may look.
        if (region->kind != kind) {
            hasPrevious = true;
            previousStart = start;
            continue;
        }
        double from = std::max(0.0, start - searchWidth);
        if (hasPrevious)
            from = std::max(from, (start + previousStart) / 2);
        // For a region from 1.0 to 1.4 s, a previous start at 0.9 s and a width of 0.08 s, the
        // window runs from 0.95 s (halfway to the previous start) to 1.08 s.
        const double to = std::min({(start + region->endTime) / 2, start + searchWidth, duration});
        float bestScore = -1000;
        QVRawNoteSeparation* best = nullptr;
        for (; index < count; ++index) {
            QVRawNoteSeparation* s = regionSeparationAt(separations, index);
            // Leaves index on the first separation past the window, so that the next region can
            // still consider it.
            if (s->peakTime > to)
                break;
            if (s->peakTime > from && s->value > valueThreshold) {
                const float gain = kind == QVDetectionRegion::kNoise ? s->hiEnergyGain : s->loEnergyGain;
                // Nearness fades linearly to 0 at searchWidth: 0.02 s away with a width of 0.08 s
                // weighs 0.75, which then multiplies value and gain.
                const float score = float(1 - std::fabs(start - s->peakTime) / searchWidth) * s->value * gain;
                if (score > bestScore) {
                    bestScore = score;
                    best = s;
                }
            }
        }
        region->attackPeak = best;
        hasPrevious = true;
        previousStart = start;
    }
}

// Lays margins over the whole duration without holes: the end of one is the start of the next,
// carried in e. The regions must be in time order, and the peak lists need their ranks and links
// for the repeated pitch search.
void QVDetection_findPitchRelevantRegionMargins(KTList* regions, KTList* peakLists, int columnCount, const float* amplitude,
    int frameCount, double framesPerSecond, KTList* separations, float valueThreshold, float searchWidth, double duration)
{
    // Has to come first, since the border between two regions prefers the note start of the next
    // region's attack peak.
    QVDetection_findAssociatedAttackPeaksInDetectionRegions(regions, separations, QVDetectionRegion::kPitch, valueThreshold, searchWidth, duration);
    double e = 0;
    const int count = regions->getCount();
    for (int r = 0; r < count; ++r) {
        QVDetectionRegion* region = regionAt(regions, r);
        region->marginStartTime = e;
        if (r == count - 1)
            e = duration;
        else {
            QVDetectionRegion* next = regionAt(regions, r + 1);
            if (next->attackPeak)
                e = next->attackPeak->noteStartTime;
            else {
                e = next->startTime;
                // Gaps under 10 ms are not searched; the border then stays at the next region's
                // start. Among equally quiet frames the first one wins.
                if (e - region->endTime >= 0.01) {
                    // The quietest frame of the gap divides it.
                    const int from = std::max(0, int(framesPerSecond * region->endTime));
                    const int to = std::min(frameCount - 1, int(framesPerSecond * e) - 1);
                    int quietest = -1;
                    for (int i = from; i <= to; ++i)
                        if (quietest < 0 || amplitude[i] < amplitude[quietest])
                            quietest = i;
                    if (quietest >= 0)
                        e = quietest / framesPerSecond;
                }
            }
        }
        region->marginEndTime = e;
        // An attack may put the border inside a region, so the region is cut back to its margins.
        if (region->marginStartTime > region->startTime)
            region->startTime = region->marginStartTime;
        if (region->marginEndTime < region->endTime)
            region->endTime = region->marginEndTime;
        // Cutting may have removed the moment the pitch was taken from. The search then runs again
        // on the new borders and can also end with no pitch.
        if (region->bestPitchTime < region->startTime || region->bestPitchTime > region->endTime)
            QVDetection_findBestPitchInPitchPeaksList(peakLists, columnCount, region, 0);
    }
}

namespace {

struct ValidityMarker {
    double position;
    double area;
};

} // namespace

// Leaves the magnitude of tonality and writes the verdict into its sign, negative meaning invalid.
// validity may be null, in which case a local buffer is used; nonSilent may be null too, and then
// no frame counts as silent. Array indexes are absolute frames, not offsets from firstFrame.
void QVDetection_findPitchValidity(float* validity, float* tonality, const float* cents, const int* nonSilent, int firstFrame,
    int endFrame, double framesPerSecond, float maximumSlope)
{
    const int first = std::max(firstFrame, 0), end = endFrame;
    if (end <= first)
        return;
    const double rate = framesPerSecond;
    std::vector<float> own(validity ? 0 : size_t(end));
    float* v = validity ? validity : own.data();
    // Clears signs left by an earlier run; otherwise the square roots would see negative values
    // and the marking at the end would flip them back.
    for (int i = first; i < end; ++i)
        tonality[i] = std::fabs(tonality[i]);
    v[first] = std::sqrt(tonality[first]);
    // Makes the penalty independent of the frame rate. At 441 frames per second a step of 40 cents
    // leaves c = 0.6 if the limit allows it; at 882 the same step per frame is twice as steep and
    // leaves 0.2.
    const double slopeLimit = maximumSlope * 1000 / rate, slopeScale = rate * 0.01 / 441;
    for (int i = first + 1; i < end; ++i) {
        const double c = std::max(0.0, 1 - std::min(slopeLimit, double(std::fabs(cents[i] - cents[i - 1]))) * slopeScale);
        // A silent frame counts as tonality 0.3, so it reaches at most 0.55 before filtering,
        // below the 0.75 threshold.
        v[i] = float(std::sqrt(c * (!nonSilent || nonSilent[i] ? tonality[i] : 0.3)));
    }
    Filters_filter(v + first, end - first, float(rate / 441 * 5), 1);

    std::vector<ValidityMarker> markers;
    double area = v[first] - 0.75, total = area;
    for (int i = first + 1; i < end; ++i) {
        if ((v[i - 1] > 0.75f) != (v[i] > 0.75f)) {
            markers.push_back({i + 0.5, area});
            area = 0;
        }
        area += v[i] - 0.75;
        total += v[i] - 0.75;
    }
    double trailingArea = area;

    // Weak stretches (little area or short) merge with their neighbours.
    const int shortest = int(rate * 0.03);
    const double smallest = rate * 0.1 / 441;
    auto stretchStart = [&](size_t j) { return j == 0 ? double(first) : markers[j - 1].position; };
    auto isWeak = [&](double a, double length) { return std::fabs(a) < smallest || length < shortest; };
    long remembered = -1;
    // Folding a weak stretch joins it with both neighbours, which lie on the other side of the
    // threshold: areas 5, -0.05 and 4 become one stretch of 8.95. At 441 frames per second, weak
    // means under 13 frames or an area under 0.1.
    for (size_t j = 0; j < markers.size();) {
        const double length = markers[j].position - stretchStart(j);
        if (!isWeak(markers[j].area, length)) {
            remembered = -1;
            ++j;
            continue;
        }
        const bool hasNext = j + 1 < markers.size();
        const double nextLength = (hasNext ? markers[j + 1].position : double(end)) - markers[j].position;
        const double nextArea = hasNext ? markers[j + 1].area : trailingArea;
        // If the next stretch is weak and even shorter, it is folded first. remembered holds the
        // first stretch put off this way, so the loop can return to it after the merge.
        if (isWeak(nextArea, nextLength) && nextLength < length) {
            if (remembered < 0)
                remembered = long(j);
            ++j;
            continue;
        }
        double merged = markers[j].area + (j > 0 ? markers[j - 1].area : 0.0);
        if (hasNext)
            markers[j + 1].area += merged;
        else
            trailingArea += merged;
        // Removes the borders on both sides of the weak stretch. The first stretch has no left
        // border, so only its right one goes.
        const size_t from = j > 0 ? j - 1 : j;
        markers.erase(markers.begin() + long(from), markers.begin() + long(j) + 1);
        j = remembered >= 0 ? std::min(size_t(remembered), from) : from;
        remembered = -1;
    }

    // Valid stretches take in the neighbouring frames that continue their pitch.
    const int keep = shortest / 2;
    for (size_t j = 0; j < markers.size();) {
        const int f = int(markers[j].position);
        const double previous = j > 0 ? markers[j - 1].position : double(first);
        const double next = j + 1 < markers.size() ? markers[j + 1].position : double(end);
        double moved = markers[j].position;
        // The end of a valid stretch moves right while v stays above 0.7 and the pitch within 30
        // cents of a frame just before the border. If fewer than keep frames of the invalid
        // stretch remain, both of its borders go and the valid stretches join.
        if (markers[j].area > 0) {
            const float reference = f < 3 ? cents[std::min(f, end - 1)] : cents[f - 2];
            for (int k = f; k < end && v[k] > 0.7f && std::fabs(cents[k] - reference) < 30; ++k)
                moved = k + 1 + 0.5;
            if (next - moved < keep && j + 1 < markers.size()) {
                markers.erase(markers.begin() + long(j), markers.begin() + long(j) + 2);
                continue;
            }
        } else if (f > first && v[f - 1] > 0.7f) {
            const float reference = cents[f - 1];
            for (int k = f - 1; k > first && v[k] > 0.7f && std::fabs(cents[k] - reference) < 30; --k)
                moved = k + 0.5;
            if (moved - previous < keep && j > 0) {
                markers.erase(markers.begin() + long(j) - 1, markers.begin() + long(j) + 1);
                --j;
                continue;
            }
        }
        markers[j].position = moved;
        ++j;
    }

    // Negates instead of assigning, so the ranges passed in must not overlap: a second call on a
    // frame would make it valid again.
    auto markInvalid = [&](int from, int to) {
        for (int i = std::max(from, first); i < std::min(to, end); ++i)
            tonality[i] = -tonality[i];
    };
    // No crossing means one single stretch, judged by the sign of its total.
    if (markers.empty()) {
        if (total < 0)
            markInvalid(first, end);
        return;
    }
    int from = first;
    for (const ValidityMarker& marker : markers) {
        const int to = int(marker.position);
        if (marker.area < 0)
            markInvalid(from, to);
        // Never moves backwards, which keeps the ranges disjoint even if a shifted border falls
        // before the previous one.
        from = std::max(from, to);
    }
    // The stretch behind the last marker has none of its own. It lies on the opposite side of the
    // threshold, so it is invalid after a valid one.
    if (markers.back().area > 0)
        markInvalid(from, end);
}

// Smooths the periods piece by piece, cutting at jumps near separations so that a note change is
// not blurred, and then derives cents from the smoothed periods. Periods are in samples; those at
// or below 0 give 0 cents.
void QVDetection_filterPitchCurve(float* periods, float* cents, int firstFrame, int endFrame, double framesPerSecond,
    KTList* separations, double sampleRate)
{
    const int first = std::max(firstFrame, 0), end = endFrame;
    if (end <= first)
        return;
    const float width = float(framesPerSecond / 441 * 5);
    int d = first;
    for (int s = 0; separations && s < separations->getCount(); ++s) {
        const int e = int(framesPerSecond * regionSeparationAt(separations, s)->peakTime);
        // Keeps the nine frames tested below, and the one before them, inside the range.
        if (!(e - 5 > first && e + 5 < end))
            continue;
        // Only a jump of more than 10 samples cuts the curve. h is the first frame after the
        // largest jump and must lie past the previous cut, so no piece is empty.
        float largest = 10;
        int h = -1;
        for (int j = e - 4; j <= e + 4; ++j) {
            const float jump = std::fabs(periods[j] - periods[j - 1]);
            if (jump > largest) {
                largest = jump;
                h = j;
            }
        }
        if (h > d) {
            Filters_filter(periods + d, h - d, width, 1);
            d = h;
        }
    }
    Filters_filter(periods + d, end - d, width, 1);
    for (int i = first; i < end; ++i)
        cents[i] = periods[i] > 0 ? tsCentForFreq(float(sampleRate / periods[i])) : 0.0f;
}

// Replaces the separations of kind kPitchChange and leaves the other kinds alone. A change is
// placed at the peak of the cents difference, if that frame is eligible, and the list is sorted
// again on both ways out.
void QVDetection_findPitchSeparations(KTList* separations, KTList* regions, const float* cents, const float* tonality, int frameCount,
    double framesPerSecond)
{
    // Runs backwards so that a removal does not shift the entries still to be visited.
    for (int i = separations->getCount() - 1; i >= 0; --i)
        if (regionSeparationAt(separations, i)->kind == QVRawNoteSeparation::kPitchChange)
            separations->removeObjectAtIndex(i);
    const int n = frameCount;
    if (n < 3) {
        QVSortListStably(separations, &QVCompareRawNoteSeparationsByPositionAscending, nullptr);
        return;
    }
    const double rate = framesPerSecond;
    const int edge = int(rate * 0.05);

    // Valid runs, without their first and last frames, may carry a change.
    std::vector<char> eligible(static_cast<size_t>(n), 0);
    for (int i = 0; i < n;) {
        if (!(tonality[i] > 0)) {
            ++i;
            continue;
        }
        int j = i;
        while (j < n && tonality[j] > 0)
            ++j;
        const int length = j - i;
        if (length >= edge) {
            // At 441 frames per second edge is 22: a run of 100 frames loses 22 at each end, one
            // of 40 loses 13. A run that reaches the last frame is not trimmed at either end.
            const int trim = j == n ? 0 : (length < 3 * edge ? length / 3 : edge);
            std::fill(eligible.begin() + (i + trim), eligible.begin() + (j - trim), 1);
        }
        i = j;
    }
    for (int r = 0; regions && r + 1 < regions->getCount(); ++r) {
        QVDetectionRegion* region = regionAt(regions, r);
        if (!regionAt(regions, r + 1)->attackPeak)
            continue;
        // Where the next region has an attack, that attack already marks the border. The last 50
        // ms of this region, or its last third if shorter, and the rest of its margin are
        // therefore closed to pitch changes.
        const int endFrame = int(rate * region->endTime), startFrame = int(rate * region->startTime);
        const int from = std::max(0, endFrame - std::min(edge, (endFrame - startFrame) / 3));
        const int to = std::min(n - 1, int(rate * region->marginEndTime) - 1);
        for (int k = from; k <= to; ++k)
            eligible[size_t(k)] = 0;
    }

    const int lag = int(rate * 0.0227);
    std::vector<float> change(static_cast<size_t>(n), 0.0f);
    // Compares frames about 23 ms apart and stores the difference midway between them, so a step
    // peaks at its own position. The unit is semitones, capped at 4 so that huge leaps do not
    // dominate the smoothing.
    for (int k = std::max(lag, 1); k < n; ++k)
        change[size_t(k - lag / 2)] = std::min(std::fabs(cents[k] - cents[k - lag]) * 0.01f, 4.0f);
    for (int k = std::max(0, n - lag / 2); k < n; ++k)
        change[size_t(k)] = 0;
    Filters_filter(change.data(), n, float(rate / 441 * 5), 0);
    // The slower curve decides where one bump ends and the next begins; the faster one then gives
    // the exact frame and height within those borders.
    std::vector<float> slow(change);
    Filters_filter(slow.data(), n, float(rate / 441 * 30), 0);

    bool open = false;
    int previousClose = 0;
    for (int i = 1; i <= n - 2; ++i) {
        const bool minimum = slow[size_t(i)] <= slow[size_t(i - 1)] && slow[size_t(i + 1)] > slow[size_t(i)];
        const bool maximum = slow[size_t(i)] >= slow[size_t(i - 1)] && slow[size_t(i + 1)] < slow[size_t(i)];
        // A bump opened by a maximum is closed at the next minimum, or at the last tested frame so
        // that a bump at the end is not lost.
        if (open && (minimum || i == n - 2)) {
            float lowest = FLT_MAX, highest = -FLT_MAX;
            int m = previousClose;
            for (int k = previousClose; k <= i; ++k) {
                lowest = std::min(lowest, change[size_t(k)]);
                if (change[size_t(k)] > highest) {
                    highest = change[size_t(k)];
                    m = k;
                }
            }
            // The bump must rise more than 0.1 semitone above the lowest value in its span, and
            // that height becomes the separation's value. The span ends here even if the bump is
            // rejected.
            if (eligible[size_t(m)] && highest - lowest > 0.1f)
                separations->addObject(QVRawNoteSeparation::createWith(m * (1 / rate), highest - lowest, QVRawNoteSeparation::kPitchChange));
            previousClose = i;
            open = false;
        }
        if (!open && maximum)
            open = true;
    }
    QVSortListStably(separations, &QVCompareRawNoteSeparationsByPositionAscending, nullptr);
}
