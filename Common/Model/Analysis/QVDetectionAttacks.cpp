/*
 * Finds sudden rises in band signals and turns them into a list of chosen note separations. Two
 * level followers give a quotient curve and attack peaks; the curves and peaks of a low and a high
 * band become raw separations, close pairs are united, and a greedy choice keeps strong,
 * well-spaced ones. Two further functions turn pitch regions into cutoff changes and filter a
 * curve with them. No state is kept between calls: results travel in the caller's arrays and
 * lists. Uniting needs its list in time order with levels and energy gains filled in, while the
 * peak search appends all low-band entries before the high-band ones and passes on only time,
 * value and kind.
 */
#include "Common/Model/Analysis/QVDetectionAttacks.h"

#include "Common/Model/Analysis/Filters.h"
#include "Common/Model/Analysis/QVDetectionRegion.h"
#include "Common/Model/Analysis/QVRawNoteSeparation.h"
#include "Common/Model/Melody/TZPosValue.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTLog.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace {

QVRawNoteSeparation* separationAt(KTList* list, int i) { return static_cast<QVRawNoteSeparation*>(list->getObjectAtIndex(i)); }
TZPosValue* pairAt(KTList* list, int i) { return static_cast<TZPosValue*>(list->getObjectAtIndex(i)); }

// Filters in place, so a caller that still needs the unfiltered curve must copy it first.
void lowPass(float* values, int count, float cutoff, double rate)
{
    Filters_separateSignalToHiAndLo(count, values, nullptr, values, -40, cutoff, 0.8f, float(rate));
}

} // namespace

// Compares the level just after each sample with the level just before it. In a full frame, steady
// sound has a mean quotient near 1, stored as about 0; an onset gives more, a decay less. The
// rates, halfLife and envelopeFloor must be above 0. envelope needs room for sampleCount values,
// quotient and rms for frameCount. With a null attackPeaks only the curves are filled.
void QVDetection_calcAttackQuotientCurve(float* envelope, int sampleCount, double sampleRate, int frameCount, double framesPerSecond,
    const float* band, float* quotient, float* rms, KTList* attackPeaks, float envelopeFloor, float halfLife)
{
    if (frameCount <= 0)
        return;
    const double hop = sampleRate / framesPerSecond;
    const int ringLength = std::max(int(2 * hop), 1);
    const float c = envelopeFloor;
    // The followers lose half their level in halfLife seconds: 0.01 s at 44100 samples per second
    // is 441 steps, and g to the power 441 is 0.5.
    const float g = float(std::exp(std::log(0.5) / (halfLife * sampleRate)));
    float e = c;
    // Running backwards lets envelope[i] sum up sample i and what follows it, fading with
    // distance. The floor makes silence divide as c / c = 1 further down instead of 0 / 0.
    for (int i = sampleCount - 1; i >= 0; --i) {
        e = std::max(c, e * g + std::fabs(band[i]));
        envelope[i] = e;
    }
    std::vector<float> ring(static_cast<size_t>(ringLength), 0.0f);
    // Frame k is centred on sample k * hop, so the frame boundaries lie half a hop off: with a hop
    // of 100 the frames end at samples 50, 150, 250 and so on.
    const long halfHop = long(hop * 0.5);
    int k = 0;
    long boundary = halfHop;
    double sumQ = 0, sumSquares = 0;
    float previous = -FLT_MAX, beforePrevious = -FLT_MAX;
    float f = c;
    int completed = 0;
    for (long j = 0; j < sampleCount && k < frameCount; ++j) {
        f = std::max(c, f * g + std::fabs(band[j]));
        const float q = envelope[j] / f;
        ring[size_t(j % ringLength)] = q;
        sumQ += q;
        sumSquares += double(band[j]) * band[j];
        if (j + 1 < boundary)
            continue;
        const float frameQuotient = float(sumQ / hop - 1);
        // Only the stored curve is capped. The peak test compares uncapped values, so frames of 6
        // and then 5 still count as a fall although both are stored as 4.
        quotient[k] = std::min(frameQuotient, 4.0f);
        rms[k] = float(std::sqrt(sumSquares / hop));
        // A peak shows one frame late, when the curve falls after a positive frame that was no
        // lower than its predecessor. Its time is that of the largest single-sample quotient,
        // which is finer than the frame grid.
        if (attackPeaks && previous > 0 && previous >= beforePrevious && frameQuotient < previous) {
            // The attack lies in the previous frame or this one: the two frames
            // that the ring still holds.
            const long from = std::max({0L, halfHop + long((k - 2) * hop), j - ringLength + 1});
            const long to = std::min(from + ringLength, j + 1);
            long best = -1;
            for (long i = from; i < to; ++i)
                if (best < 0 || ring[size_t(i % ringLength)] > ring[size_t(best % ringLength)])
                    best = i;
            if (best >= 0)
                attackPeaks->addObject(TZPosValue::createWith(double(best) / sampleRate, ring[size_t(best % ringLength)] - 1.0));
        }
        beforePrevious = previous;
        previous = frameQuotient;
        sumQ = sumSquares = 0;
        completed = ++k;
        boundary = halfHop + long(k * hop);
    }
    // When the signal ends before the last frame, the remaining frames repeat the last finished
    // one, or hold 0 if none was finished.
    for (int i = completed; i < frameCount; ++i) {
        quotient[i] = completed > 0 ? quotient[completed - 1] : 0.0f;
        rms[i] = completed > 0 ? rms[completed - 1] : 0.0f;
    }
}

// Gives pairs of start time and cutoff, never an empty list: without regions, the highest cutoff
// holds from time 0. A region whose cutoff differs by less than 1 from the last one added makes no
// new pair, so the earlier cutoff simply goes on.
KTList* QVDetection_getFilterFrequencyRegionsFromPitchRelevantRegions(KTList* regions, float pitchFactor, float highestCutoff,
    float lowestCutoff)
{
    KTList* result = KTList::createWithObjects(nullptr);
    float last = -100;
    double previousEnd = 0;
    for (int r = 0; regions && r < regions->getCount(); ++r) {
        QVDetectionRegion* region = static_cast<QVDetectionRegion*>(regions->getObjectAtIndex(r));
        const float cutoff = std::min(highestCutoff, std::max(lowestCutoff, pitchFactor * region->pitch));
        if (std::fabs(cutoff - last) >= 1) {
            // A change falls in the middle of the gap between two regions: an end at 2.0 and a
            // start at 2.4 give 2.2. The first cutoff starts at 0 so that it also covers what
            // precedes the first region.
            const double time = r == 0 ? 0.0 : (previousEnd + region->startTime) / 2;
            result->addObject(TZPosValue::createWith(time, cutoff));
            last = cutoff;
        }
        previousEnd = region->endTime;
    }
    if (result->getCount() == 0)
        result->addObject(TZPosValue::createWith(0, highestCutoff));
    return result;
}

// Filters the curve in place, each region with its own cutoff, and cross-fades at the boundaries.
// The region pairs must be in ascending time. Without values or regions the curve stays as it is.
void QVDetection_filterDataWithFrequencyRegions(float* curve, int count, double valuesPerSecond, KTList* frequencyRegions,
    float crossFade, float gainDB, float q, char useFloor, float floorValue)
{
    const int n = count;
    const int regionCount = frequencyRegions ? frequencyRegions->getCount() : 0;
    if (n <= 0 || regionCount == 0)
        return;
    const double rate = valuesPerSecond;
    const int fade = int(crossFade * rate);
    std::vector<int> position(static_cast<size_t>(regionCount));
    for (int j = 0; j < regionCount; ++j)
        position[size_t(j)] = std::clamp(int(rate * pairAt(frequencyRegions, j)->position + 0.5), 0, n);
    // Stretches j and j + 2 share a copy and must not overlap, so an extension takes at most half
    // of the region between them. With boundaries at 100 and 300 and a long fade, stretch 0 ends
    // at 200 at the latest and stretch 2 starts there at the earliest.
    auto stretchStart = [&](int j) {
        const int g = position[size_t(j)];
        return j == 0 ? g : std::max(0, g - std::min((g - position[size_t(j - 1)]) / 2, fade));
    };
    auto regionEnd = [&](int j) { return j + 1 < regionCount ? position[size_t(j + 1)] : n; };
    auto stretchEnd = [&](int j) {
        const int h = regionEnd(j);
        int o = 0;
        if (j + 1 < regionCount)
            o = j + 2 < regionCount ? std::min((position[size_t(j + 2)] - h) / 2, fade) : fade;
        return std::clamp(h + o, 0, n);
    };
    // Alternate regions go to alternate copies, so that neighbouring
    // stretches may overlap for the cross-fade.
    std::vector<float> copies[2] = {std::vector<float>(curve, curve + n), std::vector<float>(curve, curve + n)};
    for (int j = 0; j < regionCount; ++j) {
        const int s = stretchStart(j), e = stretchEnd(j);
        // Each pass starts from the steady state of its first value: a start
        // from rest would pull every stretch towards 0 at both ends and dent
        // the rebuilt curve at every region boundary.
        if (e > s)
            Filters_separateSignalToHiAndLo(e - s, copies[j % 2].data() + s, nullptr, copies[j % 2].data() + s, gainDB,
                float(pairAt(frequencyRegions, j)->value), q, float(rate), true);
    }
    // The curve may be cleared because both copies were taken from it. Values before the first
    // region's position get no contribution and stay 0, so the first pair should lie at time 0.
    std::fill(curve, curve + n, 0.0f);
    for (int j = 0; j < regionCount; ++j) {
        const std::vector<float>& copy = copies[j % 2];
        const int s = stretchStart(j), e = stretchEnd(j);
        if (e <= s)
            continue;
        const int g = position[size_t(j)], h = regionEnd(j);
        // Each ramp is mirrored about its boundary. With a boundary at 100 and an overlap of 20 on
        // both sides, both ramps run from 80 to 120; at 90 the old stretch weighs 0.75 and the new
        // one 0.25, together 1. The outer ends of the curve get no ramp.
        const int fadeInEnd = std::clamp(2 * g - s, s, e);
        const int fullEnd = std::clamp(2 * h - e, fadeInEnd, e);
        const float fadeInLength = float(std::max(fadeInEnd - s, 1)), fadeOutLength = float(std::max(e - fullEnd, 1));
        for (int i = s; i < fadeInEnd; ++i)
            curve[i] += copy[size_t(i)] * float(i - s) / fadeInLength;
        for (int i = fadeInEnd; i < fullEnd; ++i)
            curve[i] += copy[size_t(i)];
        for (int i = fullEnd; i < e; ++i)
            curve[i] += copy[size_t(i)] * (1 - float(i - fullEnd) / fadeOutLength);
    }
    if (useFloor)
        for (int i = 0; i < n; ++i)
            curve[i] = std::max(curve[i], floorValue);
}

// Overwrites both curves with what rises above their slow trend, then makes a separation from each
// positive stretch that lasts long enough. Both peak lists must be in ascending time, and either
// may be null.
void QVDetection_findAttackPeaksInQuotientCurves(float* lowCurve, float* highCurve, int frameCount, double framesPerSecond,
    KTList* lowAttackPeaks, KTList* highAttackPeaks, KTList* separations, float halfLevelEdge, float minimumStretch)
{
    const int n = frameCount;
    if (n <= 0)
        return;
    const double rate = framesPerSecond;
    // An edge of 40 gives 12, raised to 15; 80 gives 24; 150 gives 45, lowered to 30.
    const float cutoff = std::clamp(0.3f * halfLevelEdge, 15.0f, 30.0f);
    std::vector<float> slow(static_cast<size_t>(n));
    for (float* curve : {lowCurve, highCurve}) {
        std::copy(curve, curve + n, slow.begin());
        lowPass(slow.data(), n, cutoff, rate);
        for (int i = 0; i < n; ++i)
            curve[i] -= slow[size_t(i)];
    }
    // The trend of the larger curve is taken from both, so a band that stays well below the other
    // hardly gets above 0.
    for (int i = 0; i < n; ++i)
        slow[size_t(i)] = std::max(lowCurve[i], highCurve[i]);
    lowPass(slow.data(), n, 7, rate);
    for (int i = 0; i < n; ++i) {
        lowCurve[i] -= slow[size_t(i)];
        highCurve[i] -= slow[size_t(i)];
    }

    // A stretch must be longer than this: 0.125 s at 100 frames per second gives 12, so 12 frames
    // are dropped and 13 kept.
    const int shortest = int(minimumStretch * rate);
    struct Pass {
        float* curve;
        KTList* peaks;
        int kind;
    };
    for (Pass pass : {Pass{lowCurve, lowAttackPeaks, QVRawNoteSeparation::kLowBandAttack},
             Pass{highCurve, highAttackPeaks, QVRawNoteSeparation::kHighBandAttack}}) {
        const float* x = pass.curve;
        const int peakCount = pass.peaks ? pass.peaks->getCount() : 0;
        // The read position only moves forward, since stretches and peaks both ascend in time. An
        // opening of 0 serves a curve that is already positive at its first frame.
        int read = 0, opening = 0;
        for (int j = 1; j < n; ++j) {
            if (x[j - 1] <= 0 && x[j] > 0)
                opening = j;
            if (!(x[j - 1] > 0 && x[j] <= 0))
                continue;
            if (j - opening <= shortest)
                continue;
            int w = opening;
            for (int i = opening; i < j; ++i)
                if (x[i] > x[w])
                    w = i;
            const float a = x[w];
            if (!(a > 0))
                continue;
            TZPosValue* strongest = nullptr;
            for (; read < peakCount; ++read) {
                TZPosValue* peak = pairAt(pass.peaks, read);
                if (peak->position > j / rate)
                    break;
                if (peak->position > opening / rate && (!strongest || peak->value > strongest->value))
                    strongest = peak;
            }
            // The strongest attack peak inside the stretch gives the more exact time; without one,
            // the highest frame does. The value is the curve's height in either case.
            const double time = strongest && strongest->value >= 0 ? strongest->position : w / rate;
            separations->addObject(QVRawNoteSeparation::createWith(time, a, pass.kind));
        }
    }
}

// Merges neighbours of opposite bands that lie close together, with a separate distance for each
// order. After a merge the survivor stands at index i and the loop steps past it, so it takes in
// no second partner.
void QVDetection_uniteCloseHiAnLoPeaks(KTList* separations, float lowThenHighDistance, float highThenLowDistance)
{
    constexpr int kLow = QVRawNoteSeparation::kLowBandAttack, kHigh = QVRawNoteSeparation::kHighBandAttack;
    for (int i = 0; i + 1 < separations->getCount(); ++i) {
        QVRawNoteSeparation* p = separationAt(separations, i);
        QVRawNoteSeparation* n = separationAt(separations, i + 1);
        const double gap = n->peakTime - p->peakTime;
        bool unite = (p->kind == kLow && n->kind == kHigh && gap < lowThenHighDistance)
            || (p->kind == kHigh && n->kind == kLow && gap < highThenLowDistance);
        if (unite && i + 2 < separations->getCount()) {
            QVRawNoteSeparation* t = separationAt(separations, i + 2);
            // The middle entry is left for a nearer partner: with times 1.00, 1.03 and 1.04, the
            // first gap of 0.03 loses to 0.01, and the next round tests the later pair.
            if (n->kind != t->kind && t->peakTime - n->peakTime < gap)
                unite = false;
        }
        if (!unite)
            continue;
        // A high level at the peak counts against an entry: a level of 0.5 leaves a quarter of the
        // score, a level of 1 nothing. On equal scores the later entry survives.
        auto score = [](QVRawNoteSeparation* s) {
            const float quiet = 1 - s->levelAtPeak;
            return s->loEnergyGain * s->value * quiet * quiet;
        };
        QVRawNoteSeparation* survivor = score(p) > score(n) ? p : n;
        QVRawNoteSeparation* other = survivor == p ? n : p;
        // When the high band came first but the low-band entry survives, the note still starts at
        // the earlier peak.
        if (p->kind == kHigh && survivor == n) {
            n->noteStartTime = p->peakTime;
            n->partnerValue = p->value;
        }
        survivor->value = std::max(survivor->value, other->value);
        survivor->levelAtPeak = std::max(survivor->levelAtPeak, other->levelAtPeak);
        survivor->loEnergyGain = std::max(survivor->loEnergyGain, other->loEnergyGain);
        survivor->hiEnergyGain = std::max(survivor->hiEnergyGain, other->hiEnergyGain);
        survivor->loEnergyMaximum = std::max(survivor->loEnergyMaximum, other->loEnergyMaximum);
        survivor->energyEffect = std::max(survivor->energyEffect, other->energyEffect);
        survivor->kind |= other->kind;
        // Removal comes last because the lines above still read the other entry.
        separations->removeObjectIdenticalTo(other);
    }
}

// Takes the best-scoring candidate again and again, starting from the chosen entries, which must
// be in ascending peak time for the binary search. Entries already chosen are skipped by identity.
// Pitch-only entries take part only when withPitch is set.
KTList* QVDetection_getDistanceWeightedSeparations(KTList* separations, KTList* chosen, float minimumScore, float valueFloor,
    float energyThreshold, float attackDistance, float pitchDistance, char withPitch, float pitchValueThreshold, float pitchWeight,
    double duration)
{
    constexpr int kAttackKinds = 0x33;
    auto isPitchOnly = [](QVRawNoteSeparation* s) { return !(s->kind & kAttackKinds) && (s->kind & QVRawNoteSeparation::kPitchChange); };
    std::vector<QVRawNoteSeparation*> result;
    for (int i = 0; chosen && i < chosen->getCount(); ++i)
        result.push_back(separationAt(chosen, i));
    std::vector<QVRawNoteSeparation*> candidates;
    for (int i = 0; separations && i < separations->getCount(); ++i) {
        QVRawNoteSeparation* s = separationAt(separations, i);
        if (std::find(result.begin(), result.end(), s) != result.end())
            continue;
        const bool attack = (s->kind & kAttackKinds) && s->value > valueFloor
            && (s->loEnergyMaximum > energyThreshold || s->energyEffect > energyThreshold);
        const bool pitch = withPitch && isPitchOnly(s) && s->value > pitchValueThreshold;
        if (attack || pitch)
            candidates.push_back(s);
    }
    // A lower minimum score also softens the distance penalty: 0.1 gives an exponent of 1, 0.01
    // about 0.5, so a quarter of the full distance then weighs about 0.5 instead of 0.25.
    const double exponent = std::min(1.0, std::pow(10.0 * minimumScore, 0.3));
    // The index of the first result at or after the time, and the distance
    // to the results on either side.
    auto place = [&](QVRawNoteSeparation* s, double* distance) {
        size_t at = size_t(std::lower_bound(result.begin(), result.end(), s->peakTime,
                               [](QVRawNoteSeparation* r, double time) { return r->peakTime < time; })
            - result.begin());
        // Without an earlier result the neighbour is assumed 0.7 s before the sound, so its
        // beginning costs no weight.
        const double before = at > 0 ? s->noteStartTime - result[at - 1]->peakTime : s->noteStartTime + 0.7;
        const double after = (at < result.size() ? result[at]->noteStartTime : duration) - s->peakTime;
        *distance = std::min(before, after);
        return at;
    };
    while (!candidates.empty()) {
        // Scores are worked out anew each round because every insertion changes the distances. At
        // 0.35 s and an exponent of 1, a value of 0.3 scores 0.15.
        double bestScore = minimumScore;
        size_t best = candidates.size();
        for (size_t c = 0; c < candidates.size(); ++c) {
            double distance;
            place(candidates[c], &distance);
            const double d = std::max(0.0, distance / 0.7);
            const double weight = d < 1 ? std::pow(d, exponent) : 1.0;
            const double score = weight * candidates[c]->value * (isPitchOnly(candidates[c]) ? pitchWeight : 1.0f);
            if (score > bestScore) {
                bestScore = score;
                best = c;
            }
        }
        if (best == candidates.size())
            break;
        QVRawNoteSeparation* taken = candidates[best];
        // The candidate goes even if it proves too close below, so each round shortens the list
        // and the loop ends.
        candidates.erase(candidates.begin() + long(best));
        double distance;
        const size_t at = place(taken, &distance);
        if (distance > (isPitchOnly(taken) ? pitchDistance : attackDistance))
            result.insert(result.begin() + long(at), taken);
    }
    KTList* list = KTList::createWithObjects(nullptr);
    for (size_t i = 0; i < result.size(); ++i) {
        // Equal or falling times are only logged; the entry stays in the list.
        if (i > 0 && !(result[i]->peakTime > result[i - 1]->peakTime))
            KTLog("SEPARATION POSITION ERROR: %d  %f", int(i), result[i]->peakTime);
        list->addObject(result[i]);
    }
    return list;
}

KTList* QVDetection_getStrongSeparations(KTList* separations, float valueThreshold, double fromTime, double toTime, double duration)
{
    // The choice covers the whole sound before the time window is applied, so neighbours outside
    // the window still count. The window includes fromTime but not toTime, so adjoining windows
    // share no entry.
    KTList* chosen = QVDetection_getDistanceWeightedSeparations(separations, nullptr, 0.1f, 0, 0.1f, 0.05f, 0.1f, 0, 0, 0, duration);
    KTList* strong = KTList::createWithObjects(nullptr);
    for (int i = 0; i < chosen->getCount(); ++i) {
        QVRawNoteSeparation* s = separationAt(chosen, i);
        if (s->value > valueThreshold && fromTime <= s->peakTime && s->peakTime < toTime)
            strong->addObject(s);
    }
    return strong;
}
