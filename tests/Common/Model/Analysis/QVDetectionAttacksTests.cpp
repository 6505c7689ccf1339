/*
 * Tests the stages that find note attacks, first one at a time on small curves with known answers
 * and then chained on synthetic audio. Each band of the signal becomes a quotient curve with
 * attack peaks, the curves yield separations, and close separations of the two bands are merged. A
 * weighted choice then thins them out, and two scores are computed from what is left. Curves run
 * at 441 frames per second while positions are in seconds, so a frame index divided by 441 gives
 * its time. Several stages change the list they are given, which makes their order matter.
 */
#include "../ModelTestSupport.h"
#include "DetectionTestSupport.h"
#include "AnalysisSignals.h"

#include "Common/Model/Analysis/Filters.h"
#include "Common/Model/Analysis/QVDetectionAttacks.h"
#include "Common/Model/Analysis/QVDetectionLevels.h"
#include "Common/Model/Analysis/QVListSorting.h"
#include "Common/Model/Analysis/QVDetectionRegion.h"
#include "Common/Model/Analysis/QVRawNoteSeparation.h"
#include "Common/Model/Melody/TZPosValue.h"
#include "KTFoundation/Collections/KTList.h"

#include <cmath>
#include <vector>

using namespace analysis_signals;

namespace {

class AttacksTest : public ModelTest {};

// The cast is unchecked, so the list must hold TZPosValue objects, and the tests assert its count
// before they index it.
TZPosValue* pairAt(KTList* list, int i) { return static_cast<TZPosValue*>(list->getObjectAtIndex(i)); }

// Both low-energy fields are set to 1, so the separations of a test differ just in time, value and
// kind unless it changes more.
QVRawNoteSeparation* separation(double time, float value, int kind)
{
    QVRawNoteSeparation* s = QVRawNoteSeparation::createWith(time, value, kind);
    s->loEnergyGain = 1;
    s->loEnergyMaximum = 1;
    return s;
}

TEST_F(AttacksTest, QuotientPeaksFindTheClicksToTheSample)
{
    std::vector<float> clicks = clickTrain(0.1, 0.5);
    // Half a second spans 220.5 frames, which is cut to 220 and gets one more for the started
    // frame.
    const int n = int(clicks.size()), frames = int(0.5 * 441) + 1;
    std::vector<float> envelope(static_cast<size_t>(n)), quotient(static_cast<size_t>(frames)), rms(static_cast<size_t>(frames));
    KTList* peaks = KTList::createWithObjects(nullptr);
    QVDetection_calcAttackQuotientCurve(envelope.data(), n, kRate, frames, 441, clicks.data(), quotient.data(), rms.data(), peaks, 0.03f, 0.0025f);
    ASSERT_EQ(peaks->getCount(), 5);
    int i = 0;
    for (double t = 0.05; t < 0.5; t += 0.1, ++i) {
        // The time is cut down to a whole sample before the comparison, because 2 / kRate allows
        // no more than two samples of error.
        const double click = double(size_t(t * kRate)) / kRate;
        EXPECT_NEAR(pairAt(peaks, i)->position, click, 2 / kRate) << i;
        EXPECT_GT(pairAt(peaks, i)->value, 1) << i;
    }
    // The quotient is capped, so even a click out of silence does not exceed 4.
    for (float q : quotient)
        ASSERT_LE(q, 4.0f);
    // The first click at 0.05 s lies at frame 22.05, and the level is read one frame later. Frame
    // 5 is still in the silence before it.
    EXPECT_GT(rms[int(0.05 * 441) + 1], 0.05f);
    EXPECT_EQ(rms[5], 0.0f);

    // Too short to complete a frame: nothing to repeat.
    std::vector<float> tiny(20, 0.5f), tinyEnvelope(20), q(4, 9.0f), r(4, 9.0f);
    // The output buffers start at 9, so the zeros below show that the function writes them even
    // when no frame is completed.
    QVDetection_calcAttackQuotientCurve(tinyEnvelope.data(), 20, kRate, 4, 441, tiny.data(), q.data(), r.data(), peaks, 0.03f, 0.0025f);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(q[size_t(k)], 0.0f);
        EXPECT_EQ(r[size_t(k)], 0.0f);
    }
}

TEST_F(AttacksTest, FrequencyRegionsFollowThePitch)
{
    KTList* none = KTList::createWithObjects(nullptr);
    // Without regions a single entry at time 0 covers everything and takes the upper limit of 100.
    KTList* g = QVDetection_getFilterFrequencyRegionsFromPitchRelevantRegions(none, 1, 100, 16);
    ASSERT_EQ(g->getCount(), 1);
    EXPECT_EQ(pairAt(g, 0)->position, 0);
    EXPECT_EQ(pairAt(g, 0)->value, 100);

    // The factory takes no pitch, so it is assigned afterwards.
    auto region = [](double start, double end, float pitch) {
        QVDetectionRegion* r = QVDetectionRegion::createWith(start, end, QVDetectionRegion::kPitch);
        r->pitch = pitch;
        return r;
    };
    KTList* regions = KTList::createWithObjects(region(0.5, 1.0, 50), region(1.2, 1.5, 50.5f), region(2.0, 2.5, 80), region(3.0, 3.5, 440),
        region(4.0, 4.5, 5), nullptr);
    g = QVDetection_getFilterFrequencyRegionsFromPitchRelevantRegions(regions, 1, 100, 16);
    // Five regions give four entries, because 50.5 is too close to 50 to start a new one.
    ASSERT_EQ(g->getCount(), 4);
    EXPECT_EQ(pairAt(g, 0)->position, 0); // the first region starts the list at 0
    EXPECT_EQ(pairAt(g, 0)->value, 50);
    // A change is placed midway between two regions: (1.5 + 2.0) / 2 = 1.75. The 1.5 is the end of
    // the region that got no entry, so that region still counts for the position.
    EXPECT_EQ(pairAt(g, 1)->position, 1.75);
    EXPECT_EQ(pairAt(g, 1)->value, 80);
    // The pitch of 440 is limited to 100, and the pitch of 5 in the last region is raised to 16.
    EXPECT_EQ(pairAt(g, 2)->value, 100);
    EXPECT_EQ(pairAt(g, 3)->position, 3.75);
    EXPECT_EQ(pairAt(g, 3)->value, 16);
}

TEST_F(AttacksTest, RegionFilteringCrossFadesToAWholeCurve)
{
    // A shelving low-pass passes a constant: only the cross-fade weights show.
    const int n = 2000;
    std::vector<float> curve(n, 1.0f);
    // At 441 values per second the changes at 1.0 s and 3.0 s fall on indices 441 and 1323, well
    // inside the 2000 values.
    KTList* g = KTList::createWithObjects(TZPosValue::createWith(0, 20), TZPosValue::createWith(1.0, 40), TZPosValue::createWith(3.0, 10), nullptr);
    QVDetection_filterDataWithFrequencyRegions(curve.data(), n, 441, g, 0.02f, -30, 0.8f, 0, 0);
    for (int i = 0; i < n; ++i)
        ASSERT_NEAR(curve[size_t(i)], 1.0f, 1e-3) << i;

    std::vector<float> spikes(n, 0.0f);
    spikes[1000] = 5;
    // With these last two arguments the result is also held at or above 0.0001. The spike at index
    // 1000, about 2.27 s, lies in the middle stretch and must be smoothed from 5 to below 2.
    QVDetection_filterDataWithFrequencyRegions(spikes.data(), n, 441, g, 0.02f, -30, 0.8f, 1, 0.0001f);
    EXPECT_LT(spikes[1000], 2.0f);
    for (float v : spikes)
        ASSERT_GE(v, 0.0001f);
}

TEST_F(AttacksTest, PositiveStretchesBecomeSeparations)
{
    const int n = 600;
    std::vector<float> low(n, 0.0f), high(n, 0.0f);
    // A triangle over frames 200 to 211 that rises from about 0.08 to 0.92. Its tip would lie at
    // 205.5, between two frames, hence the tolerance of 1.5 frames further down.
    for (int i = 0; i < 12; ++i)
        low[size_t(200 + i)] = 1 - std::fabs(i - 5.5f) / 6;
    for (int i = 0; i < 12; ++i)
        high[size_t(400 + i)] = 1 - std::fabs(i - 5.5f) / 6;
    KTList* lowPeaks = KTList::createWithObjects(nullptr);
    // The strongest peak, 5 at 0.1 s, lies outside the stretch of frames 400 to 411 and must be
    // ignored. Of the two inside, frame 404 with 3 beats frame 403 with 2.
    KTList* highPeaks = KTList::createWithObjects(TZPosValue::createWith(0.1, 5), TZPosValue::createWith(403 / 441.0, 2),
        TZPosValue::createWith(404 / 441.0, 3), nullptr);
    KTList* separations = KTList::createWithObjects(nullptr);
    QVDetection_findAttackPeaksInQuotientCurves(low.data(), high.data(), n, 441, lowPeaks, highPeaks, separations, 100, 0.007f);
    // The high-passing leaves faint ripples, which the detection drops by value.
    for (int i = separations->getCount() - 1; i >= 0; --i)
        if (separationAt(separations, i)->value < 0.1f)
            separations->removeObjectAtIndex(i);
    ASSERT_EQ(separations->getCount(), 2);
    // Without an attack peak the separation lies at the stretch's maximum.
    EXPECT_EQ(separationAt(separations, 0)->kind, QVRawNoteSeparation::kLowBandAttack);
    EXPECT_NEAR(separationAt(separations, 0)->peakTime, 205.5 / 441, 1.5 / 441);
    EXPECT_GT(separationAt(separations, 0)->value, 0);
    // With attack peaks inside, the strongest gives the time.
    EXPECT_EQ(separationAt(separations, 1)->kind, QVRawNoteSeparation::kHighBandAttack);
    EXPECT_DOUBLE_EQ(separationAt(separations, 1)->peakTime, 404 / 441.0);
}

TEST_F(AttacksTest, CloseLowAndHighPeaksUnite)
{
    struct Case {
        int firstKind, secondKind;
        double gap;
        bool united;
    };
    // The permitted gap depends on the order: kind 1 followed by kind 2 may lie up to 0.025 s
    // apart, kind 2 followed by kind 1 just 0.01 s. Two of the same kind stay apart even at 0.005
    // s.
    for (Case c : {Case{1, 2, 0.02, true}, Case{1, 2, 0.03, false}, Case{2, 1, 0.008, true}, Case{2, 1, 0.015, false}, Case{1, 1, 0.005, false}}) {
        KTList* list = KTList::createWithObjects(separation(1.0, 0.5f, c.firstKind), separation(1.0 + c.gap, 0.9f, c.secondKind), nullptr);
        // Set on the first separation alone, to see that the merged one keeps it although the
        // second supplies the time.
        separationAt(list, 0)->levelAtPeak = 0.3f;
        QVDetection_uniteCloseHiAnLoPeaks(list, 0.025f, 0.01f);
        ASSERT_EQ(list->getCount(), c.united ? 1 : 2) << c.firstKind << " " << c.gap;
        if (!c.united)
            continue;
        QVRawNoteSeparation* survivor = separationAt(list, 0);
        // Kind 3 marks a separation merged from kinds 1 and 2.
        EXPECT_EQ(survivor->kind, 3);
        EXPECT_EQ(survivor->value, 0.9f);
        EXPECT_EQ(survivor->levelAtPeak, 0.3f);
        EXPECT_DOUBLE_EQ(survivor->peakTime, 1.0 + c.gap); // the second scores higher
        // When kind 2 came first, its time of 1.0 survives as the start of the note and its value
        // of 0.5 as the partner value, while the peak time moves to the second.
        if (c.firstKind == 2) {
            EXPECT_EQ(survivor->noteStartTime, 1.0);
            EXPECT_EQ(survivor->partnerValue, 0.5f);
        }
    }
    // A pair is skipped when the second lies nearer to a third of the other kind.
    KTList* three = KTList::createWithObjects(separation(1.0, 1, 1), separation(1.02, 1, 2), separation(1.025, 1, 1), nullptr);
    // The first two are 0.02 s apart and would qualify, but the middle one lies just 0.005 s from
    // the last. So those two merge and the first stays as it was.
    QVDetection_uniteCloseHiAnLoPeaks(three, 0.025f, 0.01f);
    ASSERT_EQ(three->getCount(), 2);
    EXPECT_EQ(separationAt(three, 0)->peakTime, 1.0);
    EXPECT_EQ(separationAt(three, 1)->kind, 3);
}

TEST_F(AttacksTest, DistanceWeightedChoicePrefersStrongAndDistant)
{
    KTList* list = KTList::createWithObjects(separation(0.5, 1, 1), separation(0.52, 0.9f, 2), separation(1.5, 0.5f, 1), separation(2.0, 0.05f, 1),
        separation(2.5, 1, 8), nullptr);
    // The entry at 0.52 loses to its stronger neighbour 0.02 s earlier, and the one at 2.0 is too
    // weak with 0.05. Kind 8 does not take part while the three arguments before the duration are
    // 0.
    KTList* chosen = QVDetection_getDistanceWeightedSeparations(list, nullptr, 0.1f, 0, 0.1f, 0.05f, 0.1f, 0, 0, 0, 3.0);
    ASSERT_EQ(chosen->getCount(), 2);
    EXPECT_EQ(separationAt(chosen, 0)->peakTime, 0.5);
    EXPECT_EQ(separationAt(chosen, 1)->peakTime, 1.5);

    // The earlier choice goes in as a second list and pitch now has weight, so the entry of kind 8
    // at 2.5 joins the two already chosen.
    KTList* withPitch = QVDetection_getDistanceWeightedSeparations(list, chosen, 0.1f, 0, 0.1f, 0.05f, 0.1f, 1, 0.5f, 0.8f, 3.0);
    ASSERT_EQ(withPitch->getCount(), 3);
    EXPECT_EQ(separationAt(withPitch, 2)->kind, 8);

    KTList* strong = QVDetection_getStrongSeparations(list, 0.6f, 0, 3.0, 3.0);
    ASSERT_EQ(strong->getCount(), 1);
    EXPECT_EQ(separationAt(strong, 0)->peakTime, 0.5);
    // Moving the third argument from 0 to 0.6 s shuts out the separation at 0.5, and nothing takes
    // its place, not even the kind 8 entry of value 1.
    EXPECT_EQ(QVDetection_getStrongSeparations(list, 0.6f, 0.6, 3.0, 3.0)->getCount(), 0);
}

// The attack and level stages as the detection runs them: two bands, their
// quotient curves, separations, energy measures and the distance-weighted
// choice, then the percussive and rhythmic qualities.
struct Attacks {
    KTList* chosen = nullptr;
    float percussive = 0, rhythmic = 0;

    explicit Attacks(const std::vector<float>& x)
    {
        // Computed like the frame count in the click test: whole frames plus one.
        const int n = int(x.size()), frames = int(441 * n / kRate) + 1;
        const double duration = n / kRate;
        std::vector<float> high(static_cast<size_t>(n)), low(static_cast<size_t>(n)), work(static_cast<size_t>(n));
        // The high band comes before the low band in these arguments, whereas the peak search and
        // the energy stage below take low before high. Swapped buffers would still compile.
        Filters_separateSignalToHiAndLo(n, x.data(), high.data(), low.data(), -18, 2000, 0.8f, float(kRate));
        std::vector<float> highCurve(static_cast<size_t>(frames)), lowCurve(static_cast<size_t>(frames));
        std::vector<float> highRms(static_cast<size_t>(frames)), lowRms(static_cast<size_t>(frames));
        KTList* highPeaks = KTList::createWithObjects(nullptr);
        KTList* lowPeaks = KTList::createWithObjects(nullptr);
        // The work buffer is scratch space that both bands can use in turn, since nothing reads it
        // between the calls.
        QVDetection_calcAttackQuotientCurve(work.data(), n, kRate, frames, 441, high.data(), highCurve.data(), highRms.data(), highPeaks, 0.03f, 0.0025f);
        QVDetection_calcAttackQuotientCurve(work.data(), n, kRate, frames, 441, low.data(), lowCurve.data(), lowRms.data(), lowPeaks, 0.8f, 0.0025f);
        KTList* separations = KTList::createWithObjects(nullptr);
        QVDetection_findAttackPeaksInQuotientCurves(lowCurve.data(), highCurve.data(), frames, 441, lowPeaks, highPeaks, separations, 200, 0.007f);
        // The uniting step looks for partners among separations that are close in time, so the
        // entries of both bands are put into one order by position first.
        QVSortListStably(separations, &QVCompareRawNoteSeparationsByPositionAscending, nullptr);
        // Weak ripples go before the merge, so they cannot become partners. Walking from the end
        // keeps a removal from shifting entries that have not been visited yet.
        for (int i = separations->getCount() - 1; i >= 0; --i)
            if (separationAt(separations, i)->value < 0.08f)
                separations->removeObjectAtIndex(i);
        QVDetection_findEnergySlopeAndEffect(separations, lowRms.data(), highRms.data(), frames, 441, 0.03f, 0.01f);
        QVDetection_uniteCloseHiAnLoPeaks(separations, 0.025f, 0.01f);
        std::vector<float> total(static_cast<size_t>(frames)), ratio(static_cast<size_t>(frames));
        for (int i = 0; i < frames; ++i)
            total[size_t(i)] = lowRms[size_t(i)] + highRms[size_t(i)];
        // A copy is smoothed because the unsmoothed total is needed again for the ratio and for
        // the percussive score.
        std::vector<float> smooth(total);
        Filters_filter(smooth.data(), frames, 60, 0);
        // The lower bound of 0.001 keeps the divisions below from hitting zero when the signal is
        // silent.
        const float level = std::max(QVDetection_findAveragePeakLevel(smooth.data(), frames, 441, nullptr), 0.001f);
        const float rho = QVDetection_findHiToLoRmsRatio(total.data(), highRms.data(), ratio.data(), frames, 441, 0.2f * level);
        // Relates the energies to the level of the recording before the choice weighs them. With a
        // level of 0.5 and a rho of 2, the low maximum is doubled and the effect is multiplied by
        // 4.
        for (int i = 0; i < separations->getCount(); ++i) {
            separationAt(separations, i)->loEnergyMaximum /= level;
            separationAt(separations, i)->energyEffect *= rho / level;
        }
        // There is no earlier choice here and the pitch arguments are 0, so attacks alone decide.
        chosen = QVDetection_getDistanceWeightedSeparations(separations, nullptr, 0.1f, 0, 0.1f, 0.05f, 0.1f, 0, 0, 0, duration);
        percussive = QVDetection_findPercussiveQuality(chosen, total.data(), highRms.data(), frames, 441, rho);
        rhythmic = QVDetection_findRhythmicQuality(chosen, 441);
    }
};

TEST_F(AttacksTest, ClickTrainIsPercussiveAndRhythmic)
{
    std::vector<float> clicks = clickTrain(0.125, 1.6);
    Attacks a(clicks);
    // Clicks start at 0.05 s and repeat every 0.125 s up to 1.55 s, which makes 13. The count is
    // asserted because the loop indexes the list.
    ASSERT_EQ(a.chosen->getCount(), 13);
    int i = 0;
    for (double t = 0.05; t < 1.6; t += 0.125, ++i)
        EXPECT_NEAR(separationAt(a.chosen, i)->peakTime, t, 0.001) << i;
    EXPECT_GT(a.percussive, 0.9f);
    EXPECT_GT(a.rhythmic, 0.9f);

    std::vector<float> legato;
    // Four tones of 0.4 s follow each other without a click between them, as the opposite case to
    // the train.
    for (double f0 : {220.0, 247.0, 262.0, 294.0})
        appendTone(legato, f0, 0.4, 4, 0.4f);
    Attacks b(legato);
    EXPECT_LT(b.chosen->getCount(), 5);
    // The rhythmic score has to be exactly 0.5 here, while the scores of the clicks just have to
    // pass 0.9.
    EXPECT_EQ(b.rhythmic, 0.5f);
    EXPECT_LT(b.percussive, 0.8f);
}

} // namespace
