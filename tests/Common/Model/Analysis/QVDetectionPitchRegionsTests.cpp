/*
 * Checks the stages that turn peak lists and frame curves into regions, margins, pitch validity
 * and pitch-change separations. Input is built by hand as plateaus, peak lists or separations, so
 * the expected times follow from frame numbers at 441 frames a second or from 20 ms columns.
 * Several tests call a stage twice on the same objects, to show that it clears or replaces its
 * earlier results. Peak lists must have their neighbours linked before the best-pitch search is
 * called directly, because that search follows the links.
 */
#include "../ModelTestSupport.h"
#include "DetectionTestSupport.h"
#include "AnalysisSignals.h"

#include "Common/Model/Analysis/QVDetectionPitchMatrix.h"
#include "Common/Model/Analysis/QVDetectionPitchRegions.h"
#include "Common/Model/Analysis/QVDetectionRegion.h"
#include "Common/Model/Analysis/QVPitchMatrixPeak.h"
#include "Common/Model/Analysis/QVRawNoteSeparation.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "KTFoundation/Collections/KTList.h"

#include <cmath>
#include <vector>

namespace {

class PitchRegionsTest : public ModelTest {};

// The amplitude is 1 in every frame, so the product of amplitude and quality is the quality itself
// and the plateaus alone shape the regions.
void findRegions(KTList* regions, const std::vector<float>& quality)
{
    const int n = int(quality.size());
    std::vector<float> amplitude(size_t(n), 1.0f);
    QVDetection_findPitchRelevantRegions(regions, amplitude.data(), nullptr, quality.data(), n, 441, 0.02f, 0.8f, 1, 0.05f, 0.6f, 5, 0, 60, 30, nullptr);
}

TEST_F(PitchRegionsTest, RegionWhereAmplitudeTimesQualityStandsOut)
{
    KTList* regions = KTList::createWithObjects(nullptr);
    findRegions(regions, plateaus({{0, 100}, {0.9f, 300}, {0, 200}}));
    ASSERT_EQ(regions->getCount(), 1);
    EXPECT_EQ(regionAt(regions, 0)->kind, QVDetectionRegion::kPitch);
    // The plateau runs from frame 100 to frame 400, about 0.227 to 0.907 s. Ten frames of
    // tolerance, some 23 ms, allow for smoothing at the edges.
    EXPECT_NEAR(regionAt(regions, 0)->startTime, 100 / 441.0, 10 / 441.0);
    EXPECT_NEAR(regionAt(regions, 0)->endTime, 400 / 441.0, 10 / 441.0);
    // Margins equal the region's own times until QVDetection_findPitchRelevantRegionMargins widens
    // them.
    EXPECT_EQ(regionAt(regions, 0)->marginStartTime, regionAt(regions, 0)->startTime);

    // The list still holds the region found above. A count of 0 shows that the function empties it
    // before adding its own.
    findRegions(regions, std::vector<float>(600, 0.0f));
    EXPECT_EQ(regions->getCount(), 0);
}

TEST_F(PitchRegionsTest, QualityStepSplitsTheRegionWhereTheNextBegins)
{
    KTList* regions = KTList::createWithObjects(nullptr);
    findRegions(regions, plateaus({{0, 100}, {0.95f, 200}, {0.6f, 200}, {0, 100}}));
    ASSERT_EQ(regions->getCount(), 2);
    EXPECT_NEAR(regionAt(regions, 1)->startTime, 300 / 441.0, 10 / 441.0);
    // The first region ends exactly where the second starts, so the split leaves neither a gap nor
    // an overlap.
    EXPECT_DOUBLE_EQ(regionAt(regions, 0)->endTime, regionAt(regions, 1)->startTime);
}

TEST_F(PitchRegionsTest, BestPitchFollowsOneChainAcrossEmptyColumns)
{
    std::vector<std::vector<std::pair<int, float>>> columns(10, {{200, 0.8f}, {100, 0.5f}});
    // The empty column 4 breaks the direct links, and the chain must continue beyond it. Column 6
    // holds the strongest peak, one bin higher.
    columns[4] = {};
    columns[6] = {{201, 0.9f}, {100, 0.5f}};
    KTList* lists = makePeakLists(columns);
    QVDetection_findPitchPeakNeighbours(lists, 10, 4);
    QVDetectionRegion* region = QVDetectionRegion::createWith(0, 0.19, QVDetectionRegion::kPitch);
    QVPitchMatrixPeak* best = QVDetection_findBestPitchInPitchPeaksList(lists, 10, region, 0);
    ASSERT_NE(best, nullptr);
    EXPECT_EQ(best->pitchIndex, 201);
    // Column 6 times 0.02 s is 0.12 s, the time of the strongest peak and not of the region's
    // start.
    EXPECT_NEAR(region->bestPitchTime, 0.12, 1e-9);
    EXPECT_FLOAT_EQ(region->pitch, float(QVDetection_frequencyForBin(201)));
    // Averaging takes the chain's mean bin: eight columns at 200, one at 201.
    QVDetection_findBestPitchInPitchPeaksList(lists, 10, region, 1);
    EXPECT_NEAR(region->pitch, QVDetection_frequencyForBin(200 + 1 / 9.0), 1e-3);
}

TEST_F(PitchRegionsTest, BestPitchOfTheStrongerChainAndNoneBelowTheQualityFloor)
{
    std::vector<std::vector<std::pair<int, float>>> columns;
    // The two halves are 100 bins apart and cannot link, so they form two chains of five columns,
    // and the one with quality 0.9 wins.
    for (int c = 0; c < 10; ++c)
        columns.push_back({{c < 5 ? 200 : 300, c < 5 ? 0.6f : 0.9f}});
    KTList* lists = makePeakLists(columns);
    QVDetection_findPitchPeakNeighbours(lists, 10, 4);
    QVDetectionRegion* region = QVDetectionRegion::createWith(0, 0.19, QVDetectionRegion::kPitch);
    QVPitchMatrixPeak* best = QVDetection_findBestPitchInPitchPeaksList(lists, 10, region, 0);
    ASSERT_NE(best, nullptr);
    EXPECT_EQ(best->pitchIndex, 300);

    KTList* weak = makePeakLists(std::vector<std::vector<std::pair<int, float>>>(6, {{200, 0.4f}}));
    QVDetection_findPitchPeakNeighbours(weak, 6, 4);
    // The region still carries the pitch of bin 300 from the search above. A failed search returns
    // null and must reset both fields to -1, or a caller would read the old pitch.
    EXPECT_EQ(QVDetection_findBestPitchInPitchPeaksList(weak, 6, region, 0), nullptr);
    EXPECT_EQ(region->pitch, -1);
    EXPECT_EQ(region->bestPitchTime, -1);
}

TEST_F(PitchRegionsTest, ImplausibleRegionsAreRemoved)
{
    const float barycenter = float(QVDetection_frequencyForBin(200));
    // The range reaches 30 bins, or six semitones, to either side of the barycenter, so bin 235 is
    // 5 bins above it and bin 205 inside.
    const float upper = float(QVDetection_frequencyForBin(230)), lower = float(QVDetection_frequencyForBin(170));
    struct Case {
        const char* name;
        std::vector<std::vector<std::pair<int, float>>> columns;
        double length;
        bool kept;
        // Read only for a region that is kept; the removed cases put 0 here.
        int pitchBin;
    };
    std::vector<Case> cases = {
        {"long in range", {{{200, 0.5f}}, {{200, 0.5f}}, {{200, 0.5f}}}, 0.06, true, 200},
        {"short, strong, linked", {{{200, 0.7f}}, {{200, 0.7f}}}, 0.04, true, 200},
        {"short, weak", {{{200, 0.6f}}, {{200, 0.6f}}}, 0.04, false, 0},
        {"short, strong, alone", {{{200, 0.7f}}}, 0.019, false, 0},
        // 35 bins above the barycenter costs 35/60 x 0.1 of the quality.
        {"above, strong enough", {{{235, 0.71f}}, {{235, 0.71f}}, {{235, 0.71f}}}, 0.06, true, 235},
        {"above, stand-in", {{{235, 0.7f}, {205, 0.3f}}, {{235, 0.7f}, {205, 0.3f}}, {{235, 0.7f}, {205, 0.3f}}}, 0.06, true, 205},
        {"above, no stand-in", {{{235, 0.7f}}, {{235, 0.7f}}, {{235, 0.7f}}}, 0.06, false, 0},
        {"above and short", {{{235, 0.9f}}, {{235, 0.9f}}}, 0.04, false, 0},
    };
    for (const Case& c : cases) {
        KTList* lists = makePeakLists(c.columns);
        KTList* regions = KTList::createWithObjects(QVDetectionRegion::createWith(0, c.length, QVDetectionRegion::kPitch), nullptr);
        QVDetection_findBestPitchInPitchRelevantRegionsAndRemoveInvalidRegions(regions, lists, int(c.columns.size()), 4, barycenter, upper, lower);
        ASSERT_EQ(regions->getCount(), c.kept ? 1 : 0) << c.name;
        if (c.kept) {
            EXPECT_FLOAT_EQ(regionAt(regions, 0)->pitch, float(QVDetection_frequencyForBin(c.pitchBin))) << c.name;
        }
    }
}

TEST_F(PitchRegionsTest, AttackPeaksAreAssociatedOncePerRegion)
{
    KTList* separations = KTList::createWithObjects(nullptr);
    // The low-band and high-band gains add up to 1, so a separation that counts fully for a pitch
    // region counts nothing for a noise region.
    for (auto [time, value, gain] : {std::tuple{0.45, 0.9f, 1.0f}, {0.49, 0.8f, 1.0f}, {0.52, 0.2f, 1.0f}, {1.0, 0.9f, 0.5f}, {1.02, 0.9f, 1.0f}}) {
        QVRawNoteSeparation* s = QVRawNoteSeparation::createWith(time, value, 1);
        s->loEnergyGain = gain;
        s->hiEnergyGain = 1 - gain;
        separations->addObject(s);
    }
    KTList* regions = KTList::createWithObjects(QVDetectionRegion::createWith(0.5, 0.9, QVDetectionRegion::kPitch),
        QVDetectionRegion::createWith(0.95, 0.99, QVDetectionRegion::kSilence), QVDetectionRegion::createWith(1.01, 1.5, QVDetectionRegion::kPitch),
        nullptr);
    // For the region starting at 1.01 the separation at 1.0 scores 0.857 * 0.9 * 0.5 = 0.386 and
    // the one at 1.02 scores 0.857 * 0.9 * 1 = 0.771. The silence region is of another kind and
    // gets no attack.
    QVDetection_findAssociatedAttackPeaksInDetectionRegions(regions, separations, QVDetectionRegion::kPitch, 0.3f, 0.07f, 2.0);
    // Scores (1 - distance / 0.07) x value x gain: 0.45 gives 0.257, 0.49 gives 0.686.
    EXPECT_EQ(regionAt(regions, 0)->attackPeak, separationAt(separations, 1));
    EXPECT_EQ(regionAt(regions, 1)->attackPeak, nullptr);
    // From the midpoint with the silence's start (0.98) to 1.01 + 0.07.
    EXPECT_EQ(regionAt(regions, 2)->attackPeak, separationAt(separations, 4));

    // Noise regions score by the high-band gain.
    KTList* noise = KTList::createWithObjects(QVDetectionRegion::createWith(1.0, 1.5, QVDetectionRegion::kNoise), nullptr);
    // At 1.0 the separation scores 1 * 0.9 * 0.5 = 0.45. The one at 1.02 has a high-band gain of 0
    // and drops out, so the choice is the reverse of the pitch case.
    QVDetection_findAssociatedAttackPeaksInDetectionRegions(noise, separations, QVDetectionRegion::kNoise, 0.3f, 0.07f, 2.0);
    EXPECT_EQ(regionAt(noise, 0)->attackPeak, separationAt(separations, 3));
}

TEST_F(PitchRegionsTest, MarginsMeetAtAttacksOrAtTheQuietestFrame)
{
    std::vector<float> amplitude(441, 1.0f);
    // Two equally quiet frames lie in the gap between 0.4 and 0.5 s; the margin goes to the first
    // of them, frame 200 at about 0.454 s.
    amplitude[200] = 0.1f;
    amplitude[201] = 0.1f;
    QVRawNoteSeparation* attack = QVRawNoteSeparation::createWith(0.7, 1, 1);
    // The note starts before the attack's peak at 0.7. The margins must meet at this earlier time,
    // so that the attack belongs to the following region.
    attack->noteStartTime = 0.69;
    attack->loEnergyGain = 1;
    KTList* separations = KTList::createWithObjects(attack, nullptr);
    KTList* regions = KTList::createWithObjects(QVDetectionRegion::createWith(0.1, 0.4, QVDetectionRegion::kPitch),
        QVDetectionRegion::createWith(0.5, 0.6, QVDetectionRegion::kPitch), QVDetectionRegion::createWith(0.7, 0.9, QVDetectionRegion::kPitch),
        nullptr);
    KTList* lists = makePeakLists({});
    QVDetection_findPitchRelevantRegionMargins(regions, lists, 0, amplitude.data(), 441, 441, separations, 0.7f, 0.07f, 1.0);
    // With no region before the first or after the last, the outer margins extend to 0 and to the
    // duration of 1.0 s.
    EXPECT_EQ(regionAt(regions, 0)->marginStartTime, 0);
    EXPECT_NEAR(regionAt(regions, 0)->marginEndTime, 200 / 441.0, 1e-9);
    EXPECT_NEAR(regionAt(regions, 1)->marginStartTime, 200 / 441.0, 1e-9);
    EXPECT_EQ(regionAt(regions, 1)->marginEndTime, 0.69);
    EXPECT_EQ(regionAt(regions, 2)->marginStartTime, 0.69);
    EXPECT_EQ(regionAt(regions, 2)->marginEndTime, 1.0);
    EXPECT_EQ(regionAt(regions, 2)->attackPeak, attack);
    // Only the margins move; the regions' own start and end stay as they were.
    EXPECT_EQ(regionAt(regions, 1)->endTime, 0.6);
    EXPECT_EQ(regionAt(regions, 0)->startTime, 0.1);
}

TEST_F(PitchRegionsTest, PitchValidityMarksUnsteadyAndToneless)
{
    const int n = 600;
    std::vector<float> tonality(n, 0.9f), cents(n, 6000.0f), validity(n);
    std::vector<int> flags(n, 1);
    // Frames 250 to 350 jump by 200 cents each: the slope factor drops to 0.5465.
    for (int i = 250; i < 350; ++i) {
        cents[size_t(i)] = i % 2 ? 6200.0f : 6000.0f;
        tonality[size_t(i)] = -0.3f;
    }
    // The verdict is written as the sign of the tonality: positive for valid, negative for not.
    // The magnitude survives, as 0.3 does here. Frames 100 and 500 are checked because they lie
    // far from the unsteady stretch.
    QVDetection_findPitchValidity(validity.data(), tonality.data(), cents.data(), flags.data(), 0, n, 441, 20);
    EXPECT_GT(tonality[100], 0);
    EXPECT_GT(tonality[500], 0);
    EXPECT_LT(tonality[300], 0);
    EXPECT_FLOAT_EQ(std::fabs(tonality[300]), 0.3f);
    EXPECT_GT(validity[100], 0.9f);
    EXPECT_LT(validity[300], 0.6f);

    // No crossing of 0.75 at all: valid when the total area is not negative.
    std::vector<float> steady(n, 0.9f), flat(n, 6000.0f);
    // The validity output may be null; the signs are still written to the tonality.
    QVDetection_findPitchValidity(nullptr, steady.data(), flat.data(), flags.data(), 0, n, 441, 20);
    for (float t : steady)
        ASSERT_GT(t, 0);
    // A tonality of 0.2 is above zero and yet marked, so the area is not counted from zero but
    // from a higher level.
    std::vector<float> faint(n, 0.2f);
    QVDetection_findPitchValidity(nullptr, faint.data(), flat.data(), flags.data(), 0, n, 441, 20);
    for (float t : faint)
        ASSERT_LT(t, 0);
}

TEST_F(PitchRegionsTest, PitchCurveKeepsTheJumpAtASeparation)
{
    const int n = 400;
    std::vector<float> periods = plateaus({{100, 200}, {50, 200}}), cents(n);
    // Placed exactly on frame 200, where the period changes from 100 to 50 samples. Filtering must
    // stop there on both sides.
    KTList* separations = KTList::createWithObjects(QVRawNoteSeparation::createWith(200 / 441.0, 1, 1), nullptr);
    QVDetection_filterPitchCurve(periods.data(), cents.data(), 0, n, 441, separations, 44100);
    EXPECT_NEAR(periods[199], 100, 1e-3);
    EXPECT_NEAR(periods[200], 50, 1e-3);
    // The cents output follows from rate / period: 44100 / 100 = 441 Hz and 44100 / 50 = 882 Hz.
    EXPECT_NEAR(cents[100], tsCentForFreq(441), 1e-2);
    EXPECT_NEAR(cents[300], tsCentForFreq(882), 1e-2);

    // A fresh curve is needed because the filter overwrites its input. Without a separation the
    // shorter periods pull frame 199 below 95.
    std::vector<float> blurred = plateaus({{100, 200}, {50, 200}});
    KTList* none = KTList::createWithObjects(nullptr);
    QVDetection_filterPitchCurve(blurred.data(), cents.data(), 0, n, 441, none, 44100);
    EXPECT_LT(blurred[199], 95);
}

TEST_F(PitchRegionsTest, PitchChangeBecomesAKind8Separation)
{
    const int n = 600;
    std::vector<float> cents = plateaus({{6000, 300}, {6300, 300}}), tonality(n, 0.8f);
    // The list starts out of order and with an old separation of kind 8 at 0.2. That one must go,
    // the new one at frame 300 (about 0.68 s) comes in, and the result is sorted as 0.1, 0.68,
    // 0.9.
    KTList* separations = KTList::createWithObjects(QVRawNoteSeparation::createWith(0.9, 1, 1), QVRawNoteSeparation::createWith(0.2, 1, 8),
        QVRawNoteSeparation::createWith(0.1, 1, 2), nullptr);
    KTList* regions = KTList::createWithObjects(QVDetectionRegion::createWith(0, 599 / 441.0, QVDetectionRegion::kPitch), nullptr);
    QVDetection_findPitchSeparations(separations, regions, cents.data(), tonality.data(), n, 441);
    ASSERT_EQ(separations->getCount(), 3);
    EXPECT_EQ(separationAt(separations, 0)->peakTime, 0.1);
    QVRawNoteSeparation* change = separationAt(separations, 1);
    EXPECT_EQ(change->kind, QVRawNoteSeparation::kPitchChange);
    EXPECT_NEAR(change->peakTime, 300 / 441.0, 5 / 441.0);
    EXPECT_GT(change->value, 0.1f);
    EXPECT_EQ(separationAt(separations, 2)->peakTime, 0.9);

    // Without a valid pitch there nothing is eligible.
    std::vector<float> invalid(n, -0.8f);
    // A negative tonality marks the pitch as not valid. The change found by the first call is
    // removed and none is added, which leaves the two separations of other kinds.
    QVDetection_findPitchSeparations(separations, regions, cents.data(), invalid.data(), n, 441);
    EXPECT_EQ(separations->getCount(), 2);
}

} // namespace
