/*
 * Turns separation times and values into a tempo and a bar origin. QVDetection_setDetectedTempo
 * writes to the time track only if QVDetection_findTempo succeeds; that function builds the pulse
 * curve, collects autocorrelation peaks from its blocks, lets QVDetection_chooseBeatLag pick the
 * period and compares the result with QVDetection_getTempoFromFileDuration. Two lag units are in
 * play: the correlator and the smoothed peak curve count in steps of two frames, the candidates
 * and the period in single frames of 1/441 s. The functions here keep no state of their own
 * between calls.
 */
#include "Common/Model/Analysis/QVTempoDetection.h"

#include "Common/Model/Analysis/Filters.h"
#include "Common/Model/Analysis/KTCorrelator.h"
#include "Common/Model/Analysis/QVDetectionAttacks.h"
#include "Common/Model/Analysis/QVRawNoteSeparation.h"
#include "Common/Model/Melody/TZPosValue.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTFoundation/Collections/KTList.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace {

constexpr double kFps = 441;
constexpr int kBlock = 2048;
// Both limits count steps of two frames: 55 is about 0.25 s and 1022 about 4.6 s. The upper one
// also keeps peak positions inside the 1024-entry curve.
constexpr int kFirstLag = int(441 * 0.5 * 0.25);
constexpr int kLastLag = 1022;

struct Ratio {
    int numerator = 0;
    double deviation = 1e9;
};

// The approximation n/d (numbers up to 8) of x / y and how far it is off
// (1 = exact, always at least 1).
Ratio ratioOf(double x, double y)
{
    Ratio r;
    if (!(x > 0) || !(y > 0))
        return r;
    int n = 0, d = 1;
    KettenbruchWithNumberLimit(x / y, &n, &d, 8);
    r.numerator = n;
    if (n >= 1 && d >= 1) {
        // For 441 and 220, x / y is 2.0045 and n/d is 2/1, so q is 0.998 and is turned over to
        // 1.002.
        double q = (double(n) / d) / (x / y);
        r.deviation = q < 1 ? 1 / q : q;
    }
    return r;
}

bool related(const Ratio& r) { return r.numerator >= 1 && r.deviation <= 1.01; }

} // namespace

double QVDetection_getTempoFromFileDuration(double duration)
{
    if (duration < 0.75)
        return 120;
    // 5 s goes 2.5, 1.25, 0.625 and gives 96. The loop ends above 0.375, so the result stays below
    // 160; 0.75 itself gives 80.
    while (duration > 0.75)
        duration *= 0.5;
    return 60 / duration;
}

double QVDetection_chooseBeatLag(const double* lags, const double* values, int count, int* divisor)
{
    *divisor = 1;
    if (count <= 0)
        return 0;
    auto groupOf = [&](int leader, int from, double* score) {
        std::vector<int> group{leader};
        *score = 0.02 * values[leader];
        for (int i = from; i < count; ++i) {
            if (i == leader)
                continue;
            Ratio r = ratioOf(lags[leader], lags[i]);
            if (related(r)) {
                group.push_back(i);
                *score += (1.02 - r.deviation) * values[i];
            }
        }
        return group;
    };
    double scoreA = 0;
    int best = 0;
    std::vector<int> group = groupOf(0, 1, &scoreA);
    if (count > 1) {
        Ratio r = ratioOf(lags[0], lags[1]);
        // Candidate 1 leads a group of its own only when it is unrelated to candidate 0. It must
        // win by more than rounding noise, so a tie stays with the stronger lag.
        if (r.numerator >= 1 && r.deviation > 1.01) {
            double scoreB = 0;
            std::vector<int> alternative = groupOf(1, 2, &scoreB);
            if (std::fabs(scoreB - scoreA) > 1e-7 && scoreB > scoreA) {
                best = 1;
                group = alternative;
            }
        }
    }
    // A ratio n/d means the leader spans n units where the other lag spans d, so E gathers a
    // common multiple of the numerators. A leader of 882 with 441 and 294 gives 2, then 3, so E is
    // 6 and the period 147. Combinations outside the table leave E as it is.
    int E = 1;
    for (size_t k = 1; k < group.size(); ++k) {
        const int n = ratioOf(lags[best], lags[group[k]]).numerator;
        switch (n) {
        case 2: if (E == 1 || E == 3) E *= 2; break;
        case 3: if (E == 1 || E == 2 || E == 4) E *= 3; break;
        case 4: if (E == 1 || E == 3) E *= 4; else if (E == 2) E = 4; break;
        case 5: if (E == 1) E = 5; break;
        case 6: if (E == 1 || E == 2 || E == 3) E = 6; break;
        case 7: if (E == 1) E = 7; break;
        case 8: if (E == 1 || E == 2 || E == 4) E = 8; break;
        default: break;
        }
    }
    *divisor = E;
    return lags[best] / E;
}

bool QVDetection_findTempo(KTList* separations, double duration, double* tempo, double* offset)
{
    if (!separations || !(duration > 0))
        return false;
    KTList* chosen = QVDetection_getDistanceWeightedSeparations(separations, nullptr, 0.1f, 0, 0.1f, 0.05f, 0.1f, 0, 0, 0, duration);
    const int pairCount = chosen ? chosen->getCount() : 0;
    std::vector<double> times(static_cast<size_t>(pairCount)), values(static_cast<size_t>(pairCount));
    for (int i = 0; i < pairCount; ++i) {
        auto* s = static_cast<QVRawNoteSeparation*>(chosen->getObjectAtIndex(i));
        times[size_t(i)] = s->peakTime;
        values[size_t(i)] = s->value;
    }

    // A long phrase is judged on its 30 s richest in separations.
    double start = 0, end = duration;
    if (duration > 30) {
        int bestPair = 0;
        double bestScore = 0;
        // Each pair is tried as the window's start and scored by the later pairs within 30 s,
        // capped at 10 so that one large value can't decide. The inner loop stops at the first
        // pair too late, which relies on ascending times. The factor favours early starts: 15 s
        // into 60 s it is 0.75.
        for (int i = 0; i < pairCount; ++i) {
            double score = 0;
            for (int j = i + 1; j < pairCount && times[size_t(j)] <= times[size_t(i)] + 30; ++j)
                score += std::min(values[size_t(j)], 10.0);
            score *= 1 - times[size_t(i)] / duration;
            if (score > bestScore) {
                bestScore = score;
                bestPair = i;
            }
        }
        start = pairCount > 0 ? times[size_t(bestPair)] : 0;
        if (start + 30 > duration)
            start = duration - 30;
        end = start + 30;
    }

    const int F = int(kFps * duration);
    std::vector<float> e(size_t(F) + 1, 0.0f);
    for (int i = 0; i < pairCount; ++i)
        e[size_t(std::clamp(int(times[size_t(i)] * kFps), 0, F))] = float(values[size_t(i)]);
    Filters_filter(e.data(), F + 1, 15, 0);
    const float top = *std::max_element(e.begin(), e.end());
    if (top > 0)
        for (float& v : e)
            v /= top;

    KTList* peaks = KTList::createWithObjects(nullptr);
    std::vector<float> x(kBlock), r(2 * kBlock);
    // One block per second of the window. Its 2048 samples take every second frame, so it spans
    // 4096 frames, about 9.3 s, around the centre.
    for (int k = 0;; ++k) {
        const double centre = k * kFps + kFps * start;
        if (!(centre < kFps * end))
            break;
        const int c = int(centre);
        double energy = 0;
        for (int i = 0; i < kBlock; ++i) {
            const int at = c - kBlock + 2 * i;
            x[size_t(i)] = at >= 0 && at <= F ? e[size_t(at)] : 0.0f;
            energy += double(x[size_t(i)]) * x[size_t(i)];
        }
        std::fill(r.begin(), r.end(), 0.0f);
        Correlator_correlationFor_size_toResult(x.data(), x.data(), kBlock, r.data());
        const double energyFloor = std::max(energy, 0.00001);
        const double power = std::pow(energyFloor, 9.5);
        const double normaliser = power < 0.00001 ? 100000 : 1 / power;
        int found = 0;
        for (int l = kFirstLag; l <= kLastLag && found < 100; ++l) {
            // The first lag is given a falling slope and so can't be a peak. On a flat top the
            // last lag counts, since the next value must be lower.
            const float slope = l == kFirstLag ? -1.0f : r[size_t(l)] - r[size_t(l - 1)];
            if (slope >= 0 && r[size_t(l)] > 0 && r[size_t(l + 1)] < r[size_t(l)]) {
                const double v = r[size_t(l)] / kBlock;
                peaks->addObject(TZPosValue::createWith(l, l * std::pow(v, 10) * normaliser));
                ++found;
            }
        }
    }
    double greatest = 0;
    for (int i = 0; i < peaks->getCount(); ++i)
        greatest = std::max(greatest, static_cast<TZPosValue*>(peaks->getObjectAtIndex(i))->value);
    KTList* kept = KTList::createWithObjects(nullptr);
    for (int i = 0; i < peaks->getCount(); ++i) {
        auto* p = static_cast<TZPosValue*>(peaks->getObjectAtIndex(i));
        const double v = greatest > 0 ? p->value / greatest : p->value;
        if (v >= 0.0001)
            kept->addObject(TZPosValue::createWith(p->position, v));
    }
    if (kept->getCount() == 0)
        return false;

    std::vector<float> curve(1024);
    Filters_makeFilteredCurveFromPeaks(curve.data(), 1024, 10, kept, 1, nullptr);
    KTList* candidates = KTList::createWithObjects(nullptr);
    // A top is the last point before a fall, and the rest of that fall is skipped. Doubling i - 1
    // turns the lag back into single frames.
    for (int i = 1; i < 1024; ++i) {
        if (curve[size_t(i)] < curve[size_t(i - 1)]) {
            if (curve[size_t(i - 1)] > 0.2f)
                candidates->addObject(TZPosValue::createWith(2.0 * (i - 1), curve[size_t(i - 1)]));
            while (i + 1 < 1024 && curve[size_t(i + 1)] < curve[size_t(i)])
                ++i;
        }
    }
    if (candidates->getCount() == 0)
        return false;
    candidates->sortByFunction(TZComparePosValuesByValueDescending, nullptr);
    std::vector<double> lags, strengths;
    for (int i = 0; i < candidates->getCount(); ++i) {
        auto* c = static_cast<TZPosValue*>(candidates->getObjectAtIndex(i));
        lags.push_back(c->position);
        strengths.push_back(c->value);
    }
    int divisor = 1;
    double P = QVDetection_chooseBeatLag(lags.data(), strengths.data(), int(lags.size()), &divisor);
    if (!(P > 0))
        return false;
    // The limits are 330.75 and 165.375 frames: a lag of 441 is halved to 220.5, which is 0.5 s or
    // 120 BPM. Halving stops above the lower limit, so the two loops can't undo each other.
    while (P > 0.75 * kFps)
        P *= 0.5;
    while (P < 0.375 * kFps)
        P *= 2;
    double foundTempo = 60 / (P / kFps);

    // The bar origin: the pulse folded on the beat period.
    const int n = std::max(1, int(P + 0.5));
    std::vector<float> folded(size_t(n), 0.0f);
    for (int k = 0; k <= F; ++k)
        folded[size_t(k % n)] += e[size_t(k)];
    // Three copies give the filter neighbours on both sides of the middle, so a peak at the seam
    // is smoothed like any other. The search covers exactly one period.
    std::vector<float> tripled(size_t(3 * n));
    for (int k = 0; k < 3 * n; ++k)
        tripled[size_t(k)] = folded[size_t(k % n)];
    Filters_filter(tripled.data(), 3 * n, 20, 0);
    int peakAt = n / 2;
    float peakValue = 0;
    for (int k = n / 2; k < n / 2 + n; ++k)
        if (tripled[size_t(k)] > peakValue) {
            peakValue = tripled[size_t(k)];
            peakAt = k;
        }
    // Wraps the peak to the nearer side of zero: with n = 220 a peak at 215 becomes -5 frames,
    // about -0.011 s.
    int phase = peakAt % n;
    if (phase > n / 2)
        phase -= n;
    double foundOffset = phase / kFps;

    if (duration <= 30) {
        const double t = QVDetection_getTempoFromFileDuration(duration);
        double q = t / foundTempo;
        if (q < 1)
            q = 1 / q;
        // Within 2 percent the length wins: 2.6 s gives 92.3077, rounded to 92.3, and the bar
        // origin moves to 0.
        if (q < 1.02) {
            foundTempo = int(10 * t + 0.5) / 10.0;
            foundOffset = 0;
        }
    }
    *tempo = foundTempo;
    *offset = foundOffset;
    return true;
}

bool QVDetection_setDetectedTempo(QVTimeTrack* timeTrack, KTList* separations, double duration)
{
    double tempo = 0, offset = 0;
    if (!timeTrack || !QVDetection_findTempo(separations, duration, &tempo, &offset))
        return false;
    QVBarTimeDefinition* section = KTNewObject<QVBarTimeDefinition>();
    section->autorelease();
    section->initWith(4, 4, tempo, offset);
    timeTrack->setAutodetectedTempo(section, section->getExternalTime());
    return true;
}
