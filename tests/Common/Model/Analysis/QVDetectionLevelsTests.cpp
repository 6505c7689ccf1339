#include "../ModelTestSupport.h"
#include "DetectionTestSupport.h"
#include "AnalysisSignals.h"

#include "Common/Model/Analysis/QVDetectionLevels.h"
#include "Common/Model/Analysis/QVDetectionRegion.h"
#include "Common/Model/Analysis/QVPitchMatrixPeak.h"
#include "Common/Model/Analysis/QVRawNoteSeparation.h"
#include "Common/Model/Melody/TZPosValue.h"
#include "KTFoundation/Collections/KTList.h"

#include <cmath>
#include <vector>

using namespace analysis_signals;

namespace {

class LevelsTest : public ModelTest {};

KTList* separationsAt(std::initializer_list<double> times, float value = 1)
{
    KTList* list = KTList::createWithObjects(nullptr);
    for (double t : times)
        list->addObject(QVRawNoteSeparation::createWith(t, value, QVRawNoteSeparation::kLowBandAttack));
    return list;
}

TEST_F(LevelsTest, RmsFramesAreCentredOnTheirHop)
{
    // 44100 / 441 = 100 samples a frame; frame 0 holds 50 of them.
    std::vector<float> ones(1000, 1.0f), twos(1000, 3.0f), rms(12), dc(12);
    QVDetection_calcRmsAndDCData(ones.data(), twos.data(), nullptr, 1000, 44100, rms.data(), dc.data(), 12, 441, 0, 0);
    EXPECT_FLOAT_EQ(rms[0], std::sqrt(0.5f));
    EXPECT_FLOAT_EQ(dc[0], 1.0f);
    for (int k = 1; k < 10; ++k) {
        EXPECT_FLOAT_EQ(rms[k], 1.0f) << k;
        EXPECT_FLOAT_EQ(dc[k], 2.0f) << k;
    }
    // Frame 10 would end at sample 1050: it and later frames repeat frame 9.
    EXPECT_FLOAT_EQ(rms[10], 1.0f);
    EXPECT_FLOAT_EQ(rms[11], 1.0f);

    std::vector<float> sine = tone(441, 0.1, 1, 1.0f);
    std::vector<float> track(45);
    QVDetection_calcRmsAndDCData(sine.data(), nullptr, nullptr, int(sine.size()), 44100, track.data(), nullptr, 45, 441, 0, 0);
    EXPECT_NEAR(track[20], std::sqrt(0.5), 1e-4);
}

TEST_F(LevelsTest, SignalShorterThanHalfAHopGivesZeros)
{
    std::vector<float> x(30, 1.0f), rms(5, 9.0f), dc(5, 9.0f);
    QVDetection_calcRmsAndDCData(x.data(), nullptr, nullptr, 30, 44100, rms.data(), dc.data(), 5, 441, 10, 0);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(rms[k], 0.0f);
        EXPECT_EQ(dc[k], 0.0f);
    }
}

TEST_F(LevelsTest, AveragePeakLevelCountsTheMaximaAboveAFifthOfTheirMean)
{
    KTList* peaks = KTList::createWithObjects(TZPosValue::createWith(9, 9), nullptr);
    std::vector<float> curve{0, 1, 0, 3, 0, 0.1f, 0, 0};
    // Pass 1: (1 + 3 + 0.1) / 3; pass 2 keeps 1 and 3.
    EXPECT_FLOAT_EQ(QVDetection_findAveragePeakLevel(curve.data(), 8, 10, peaks), 2.0f);
    ASSERT_EQ(peaks->getCount(), 2);
    EXPECT_NEAR(static_cast<TZPosValue*>(peaks->getObjectAtIndex(1))->position, 0.3, 1e-6);
    EXPECT_EQ(static_cast<TZPosValue*>(peaks->getObjectAtIndex(1))->value, 3);

    std::vector<float> constant(20, 0.5f);
    EXPECT_EQ(QVDetection_findAveragePeakLevel(constant.data(), 20, 441, peaks), 0.0f);
    EXPECT_EQ(peaks->getCount(), 0);
}

TEST_F(LevelsTest, SpectralBarycenterOfASineIsItsFrequency)
{
    // Bin 100 of a 1024-point transform at 44.1 kHz.
    const double f = 44100.0 * 100 / 1024;
    std::vector<float> x = tone(f, 0.2);
    KTList* peaks = KTList::createWithObjects(TZPosValue::createWith(0.05, 1), TZPosValue::createWith(0.1, 1), nullptr);
    EXPECT_NEAR(QVDetection_findSpectralBarycenter(x.data(), int(x.size()), 44100, peaks), f, 1e-3);
    // A window longer than the signal reads only the samples.
    std::vector<float> shortSignal = tone(f, 0.005);
    EXPECT_NEAR(QVDetection_findSpectralBarycenter(shortSignal.data(), int(shortSignal.size()), 44100, peaks), f, 200);
    // At 96 kHz two samples are summed per value.
    std::vector<float> high = tone(2000, 0.2, 1, 0.5f, 96000);
    EXPECT_NEAR(QVDetection_findSpectralBarycenter(high.data(), int(high.size()), 96000, peaks), 2000, 48000.0 / 1024);
}

TEST_F(LevelsTest, HiToLoRatioIsZeroAtTheAverageShareAndOneWhenAllIsHigh)
{
    // 200 frames per second leaves the smoothing width below 1.
    std::vector<float> total{1, 1, 1, 1}, high{0.5f, 1, 0.25f, 0.25f}, ratio(4);
    const float d = QVDetection_findHiToLoRmsRatio(total.data(), high.data(), ratio.data(), 4, 200, 0.5f);
    EXPECT_FLOAT_EQ(d, 2.0f);
    EXPECT_NEAR(ratio[0], 0, 1e-6);
    EXPECT_NEAR(ratio[1], 1, 1e-6);
    EXPECT_NEAR(ratio[2], -1, 1e-6);

    // D = 1 leaves the log-ratio without a scale: the curve is neutral.
    for (std::vector<float> h : {std::vector<float>{1, 1, 1, 1}, std::vector<float>{0, 0, 0, 0}}) {
        EXPECT_EQ(QVDetection_findHiToLoRmsRatio(total.data(), h.data(), ratio.data(), 4, 441, 0.5f), 1.0f);
        for (float r : ratio)
            EXPECT_EQ(r, 0.0f);
    }
    EXPECT_EQ(QVDetection_findHiToLoRmsRatio(total.data(), high.data(), ratio.data(), 4, 441, 2.0f), 1.0f);
}

TEST_F(LevelsTest, SilenceRegionsAndFlags)
{
    const double rate = 100;
    struct Case {
        const char* name;
        std::vector<float> level;
        int regions;
        double start, end;
    };
    std::vector<Case> cases = {
        {"one silence", plateaus({{1, 50}, {0, 50}, {1, 50}}), 1, 0.5, 1.0},
        // Back above the threshold but never above 1.5 times it: still silent.
        {"hysteresis", plateaus({{1, 50}, {0, 40}, {0.12f, 20}, {0, 20}, {1, 50}}), 1, 0.5, 1.3},
        {"too short", plateaus({{1, 50}, {0, 3}, {1, 50}}), 0, 0, 0},
        {"open at the end", plateaus({{1, 50}, {0, 30}}), 1, 0.5, 0.8},
        {"silent from the start", plateaus({{0, 30}, {1, 50}}), 1, 0.0, 0.3},
    };
    for (const Case& c : cases) {
        KTList* regions = KTList::createWithObjects(QVDetectionRegion::createWith(0, 1, 0), nullptr);
        std::vector<int> flags(c.level.size(), 7);
        const int n = int(c.level.size());
        QVDetection_findSilenceRegions(regions, flags.data(), c.level.data(), n, rate, 0.05f, 0.1f);
        ASSERT_EQ(regions->getCount(), c.regions) << c.name;
        if (c.regions == 0) {
            for (int f : flags)
                EXPECT_EQ(f, 1) << c.name;
            continue;
        }
        QVDetectionRegion* region = regionAt(regions, 0);
        EXPECT_EQ(region->kind, QVDetectionRegion::kSilence);
        EXPECT_NEAR(region->startTime, c.start, 0.04) << c.name;
        EXPECT_NEAR(region->endTime, c.end, 0.04) << c.name;
        const int from = int(region->startTime * rate + 0.5), to = int(region->endTime * rate + 0.5);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(flags[size_t(i)], i >= from && i < to ? 0 : 1) << c.name << " " << i;
    }
    // The flags alone, and the regions alone.
    std::vector<float> level = plateaus({{1, 50}, {0, 50}, {1, 50}});
    QVDetection_findSilenceRegions(nullptr, nullptr, level.data(), 150, rate, 0.05f, 0.1f);
}

TEST_F(LevelsTest, NoiseRegionsWhereTheHighShareExceedsTheValidity)
{
    const int n = 400;
    std::vector<float> ratio = plateaus({{0, 100}, {0.9f, 100}, {0, 200}}), validity(n, 0.0f), tonality(n, 0.0f);
    std::vector<int> flags(n, 1);
    KTList* regions = KTList::createWithObjects(nullptr);
    QVDetection_findNoiseRegions(regions, ratio.data(), tonality.data(), validity.data(), flags.data(), n, 441, 10, 5, 0.5f, 0.015f, nullptr);
    ASSERT_EQ(regions->getCount(), 1);
    EXPECT_EQ(regionAt(regions, 0)->kind, QVDetectionRegion::kNoise);
    EXPECT_NEAR(regionAt(regions, 0)->startTime, 100 / 441.0, 10 / 441.0);
    EXPECT_NEAR(regionAt(regions, 0)->endTime, 200 / 441.0, 10 / 441.0);

    // A valid pitch or silence there: no noise.
    std::vector<float> tonal(n, 0.5f);
    QVDetection_findNoiseRegions(regions, ratio.data(), tonal.data(), validity.data(), flags.data(), n, 441, 10, 5, 0.5f, 0.015f, nullptr);
    EXPECT_EQ(regions->getCount(), 0);
    std::vector<int> silent(n, 0);
    QVDetection_findNoiseRegions(regions, ratio.data(), tonality.data(), validity.data(), silent.data(), n, 441, 10, 5, 0.5f, 0.015f, nullptr);
    EXPECT_EQ(regions->getCount(), 0);

    // Noise open at the end runs to the last frame.
    std::vector<float> late = plateaus({{0, 300}, {0.9f, 100}});
    QVDetection_findNoiseRegions(regions, late.data(), tonality.data(), validity.data(), flags.data(), n, 441, 10, 5, 0.5f, 0.015f, nullptr);
    ASSERT_EQ(regions->getCount(), 1);
    EXPECT_DOUBLE_EQ(regionAt(regions, 0)->endTime, n / 441.0);

    QVDetection_findNoiseRegions_detailedVersion(
        regions, ratio.data(), tonality.data(), validity.data(), flags.data(), n, 441, 10, 5, 0.5f, 0.015f, nullptr);
    ASSERT_EQ(regions->getCount(), 1);
    // Without the validity floor the smoothed ratio's tail opens the stretch earlier.
    EXPECT_NEAR(regionAt(regions, 0)->startTime, 100 / 441.0, 20 / 441.0);
}

TEST_F(LevelsTest, EnergyRegionsAtLevelBursts)
{
    std::vector<float> level = plateaus({{0.01f, 200}, {1, 60}, {0.01f, 200}, {1, 60}, {0.01f, 200}});
    KTList* regions = KTList::createWithObjects(nullptr);
    QVDetection_findEnergyRelevantRegions(regions, level.data(), int(level.size()), 441, 0.02f, 0.9f, 1.1f, 0.05f, 5, 60, nullptr);
    ASSERT_EQ(regions->getCount(), 2);
    EXPECT_EQ(regionAt(regions, 0)->kind, QVDetectionRegion::kEnergy);
    EXPECT_NEAR(regionAt(regions, 0)->startTime, 200 / 441.0, 10 / 441.0);
    EXPECT_NEAR(regionAt(regions, 1)->startTime, 460 / 441.0, 10 / 441.0);

    // A region open at the end runs to the last frame.
    std::vector<float> rising = plateaus({{0.01f, 200}, {1, 100}});
    QVDetection_findEnergyRelevantRegions(regions, rising.data(), 300, 441, 0.02f, 0.9f, 1.1f, 0.05f, 5, 60, nullptr);
    ASSERT_EQ(regions->getCount(), 1);
    EXPECT_NEAR(regionAt(regions, 0)->endTime, 299 / 441.0, 1e-6);
}

TEST_F(LevelsTest, EnergySlopeAtASeparation)
{
    // 441 frames a second: 4 frames before, 13 after.
    std::vector<float> low = plateaus({{0.1f, 100}, {1, 100}}), high = plateaus({{0.2f, 100}, {0.6f, 100}});
    KTList* separations = separationsAt({99 / 441.0, 10 / 441.0});
    QVDetection_findEnergySlopeAndEffect(separations, low.data(), high.data(), 200, 441, 0.03f, 0.01f);
    auto* step = static_cast<QVRawNoteSeparation*>(separations->getObjectAtIndex(0));
    EXPECT_FLOAT_EQ(step->levelAtPeak, 0.55f);
    EXPECT_NEAR(step->loEnergyGain, 1 - 0.1, 1e-5);
    EXPECT_NEAR(step->hiEnergyGain, 0.4, 1e-5);
    EXPECT_GT(step->loEnergyMaximum, 0.99f);
    EXPECT_EQ(step->energyEffect, 0.0f);
    auto* flat = static_cast<QVRawNoteSeparation*>(separations->getObjectAtIndex(1));
    EXPECT_NEAR(flat->loEnergyGain, 0, 1e-6);
    EXPECT_NEAR(flat->hiEnergyGain, 0, 1e-6);
    EXPECT_FLOAT_EQ(flat->energyEffect, 0.1f); // the low band stays under the high one

    // Separations at and past either end read only the curves.
    KTList* edges = separationsAt({0, 199 / 441.0, 5.0, -1.0});
    QVDetection_findEnergySlopeAndEffect(edges, low.data(), high.data(), 200, 441, 0.03f, 0.01f);
}

TEST_F(LevelsTest, PercussiveQualityOfDecaysAndSustains)
{
    const int n = 441 * 2;
    KTList* separations = separationsAt({0.1, 0.4, 0.7, 1.0, 1.3, 1.6});
    std::vector<float> decays(n, 0.0f), sustains(n, 0.0f);
    for (int s = 0; s < 6; ++s) {
        const int at = int((0.1 + 0.3 * s) * 441) + 1;
        for (int k = 0; k < 120 && at + k < n; ++k) {
            decays[size_t(at + k)] = std::exp(-k / 5.0f);
            sustains[size_t(at + k)] = std::min(1.0f, k / 40.0f);
        }
    }
    const float percussive = QVDetection_findPercussiveQuality(separations, decays.data(), decays.data(), n, 441, 1);
    const float sustained = QVDetection_findPercussiveQuality(separations, sustains.data(), sustains.data(), n, 441, 1);
    EXPECT_GT(percussive, 0.7f);
    EXPECT_LT(sustained, 0.4f);
    KTList* none = KTList::createWithObjects(nullptr);
    EXPECT_EQ(QVDetection_findPercussiveQuality(none, decays.data(), decays.data(), n, 441, 1), 0.0f);
}

TEST_F(LevelsTest, RhythmicQualityOfRegularAndIrregularSeparations)
{
    EXPECT_EQ(QVDetection_findRhythmicQuality(separationsAt({0.1, 0.5, 0.9, 1.3, 1.7}), 441), 0.5f);
    KTList* regular = KTList::createWithObjects(nullptr);
    for (int i = 0; i < 24; ++i)
        regular->addObject(QVRawNoteSeparation::createWith(0.1 + 0.5 * i, 1, 1));
    KTList* irregular = separationsAt({0.1, 0.23, 0.61, 0.7, 1.41, 1.52, 2.3, 2.61, 3.5, 3.57, 4.4});
    const float steady = QVDetection_findRhythmicQuality(regular, 441);
    EXPECT_GT(steady, 0.9f);
    EXPECT_LT(QVDetection_findRhythmicQuality(irregular, 441), steady - 0.2f);
}

TEST_F(LevelsTest, PercussiveDecision)
{
    struct Case {
        float percussive, rhythmic, pitchQuality;
        bool expected;
    };
    for (Case c : {Case{0.8f, 0.2f, 0.3f, true}, Case{0.8f, 0.2f, 0.5f, false}, Case{0.65f, 0.6f, 0.5f, true}, Case{0.6f, 0.5f, 0.1f, false},
             Case{0.75f, 0.5f, 0.0f, true}})
        EXPECT_EQ(QVDetection_determineIfPercussive(c.percussive, c.rhythmic, c.pitchQuality, 0, 0, 0, 0, 0), c.expected)
            << c.percussive << " " << c.rhythmic << " " << c.pitchQuality;
}

TEST_F(LevelsTest, EnergyRegionProperties)
{
    float values[6] = {-1, -1, -1, -1, -1, -1};
    KTList* none = KTList::createWithObjects(nullptr);
    KTList* peakLists = KTList::createWithObjects(nullptr);
    QVDetection_findPropertiesInEnergyRelevantRegions(none, peakLists, 0, none, 0.35f, 1, &values[0], &values[1], &values[2], &values[3],
        &values[4], &values[5]);
    for (float v : values)
        EXPECT_EQ(v, -1);

    // Two regions of 0.2 s every 0.4 s over empty columns; an attack at the second.
    for (int c = 0; c < 50; ++c)
        peakLists->addObject(KTList::createWithObjects(nullptr));
    KTList* regions = KTList::createWithObjects(
        QVDetectionRegion::createWith(0.1, 0.3, QVDetectionRegion::kEnergy), QVDetectionRegion::createWith(0.5, 0.7, QVDetectionRegion::kEnergy), nullptr);
    KTList* separations = separationsAt({0.5}, 0.9f);
    static_cast<QVRawNoteSeparation*>(separations->getObjectAtIndex(0))->loEnergyGain = 1;
    QVDetection_findPropertiesInEnergyRelevantRegions(regions, peakLists, 50, separations, 0.35f, 1, &values[0], &values[1], &values[2],
        &values[3], &values[4], &values[5]);
    EXPECT_FLOAT_EQ(values[0], 0.3f); // empty columns count 0.3
    EXPECT_FLOAT_EQ(values[1], 100);
    EXPECT_FLOAT_EQ(values[2], 20000);
    EXPECT_NEAR(values[3], 0.5f, 1e-6);
    EXPECT_FLOAT_EQ(values[4], 0.9f);
    EXPECT_FLOAT_EQ(values[5], 0.5f);
}

} // namespace
