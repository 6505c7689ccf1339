#include "../ModelTestSupport.h"
#include "AnalysisSignals.h"

#include "Common/Model/Analysis/QVDetectionPeriods.h"
#include "Common/Model/Analysis/QVDetectionRegion.h"
#include "Common/Model/Analysis/QVRawNoteSeparation.h"
#include "Common/Model/Melody/QVPitchUnits.h"
#include "KTFoundation/Collections/KTList.h"

#include <cmath>
#include <vector>

namespace {

using namespace analysis_signals;

class PeriodsTest : public ModelTest {
protected:
    void TearDown() override
    {
        QVDetection_freeAmdfCalcSpace();
        ModelTest::TearDown();
    }
};

struct Tables {
    std::vector<float> periods, tonality, cents;
    explicit Tables(int frames) : periods(size_t(frames), 0.0f), tonality(size_t(frames), 0.0f), cents(size_t(frames), 0.0f) {}
};

int frameCountFor(const std::vector<float>& x) { return int(441.0 * double(x.size()) / kRate) + 1; }

KTList* oneRegion(double start, double end, float pitch, double bestTime)
{
    QVDetectionRegion* region = QVDetectionRegion::createWith(start, end, QVDetectionRegion::kPitch);
    region->pitch = pitch;
    region->bestPitchTime = bestTime;
    return KTList::createWithObjects(region, nullptr);
}

TEST_F(PeriodsTest, ResampledCopiesSumOrInterpolate)
{
    const float source[] = {1, 2, 3, 4, 5, 6, 7};
    float out[6] = {};
    QVDetection_copyIntegerExpanded(out, 3, source, 2.0);
    EXPECT_EQ(std::vector<float>(out, out + 3), (std::vector<float>{3, 7, 11}));
    QVDetection_copyIntegerExpanded(out, 6, source, 1.0 / 3);
    EXPECT_NEAR(out[0], 1, 1e-6);
    EXPECT_NEAR(out[1], 1 + 1.0 / 3, 1e-6);
    EXPECT_NEAR(out[3], 2, 1e-6);
    float untouched[2] = {-1, -1};
    QVDetection_copyIntegerExpanded(untouched, 1, source, 2.0);
    QVDetection_copyIntegerExpanded(untouched, 2, source, 0.0);
    EXPECT_EQ(untouched[0], -1);
    EXPECT_FLOAT_EQ(QVDetection_diffSumFromAmdfComparison(source, source + 1, 3), 3);
}

// A glide is followed within the slope limit, forwards and backwards from
// the best-pitch frame, at low and high pitches (both resampling directions).
TEST_F(PeriodsTest, TracksGlidingTonesInBothDirections)
{
    for (double f0 : {90.0, 330.0, 880.0}) {
        std::vector<float> x;
        // One second rising by a fifth, with its phase running continuously.
        double phase = 0;
        for (int i = 0; i < 44100; ++i) {
            const double f = f0 * std::pow(1.5, i / 44100.0);
            phase += 2 * M_PI * f / kRate;
            x.push_back(float(0.5 * std::sin(phase) + 0.2 * std::sin(2 * phase) + 0.1 * std::sin(3 * phase)));
        }
        const int F = frameCountFor(x);
        Tables t(F);
        KTList* regions = oneRegion(0, 1.0, float(f0 * std::pow(1.5, 0.5)), 0.5);
        QVDetection_trackPitchInPitchRelevantRegions(x.data(), nullptr, int(x.size()), kRate, regions, t.periods.data(), t.tonality.data(), t.cents.data(), F, 441, 5, 20, 200);
        for (int i = 20; i < F - 20; i += 37) {
            const double expected = f0 * std::pow(1.5, i / 441.0);
            EXPECT_NEAR(cents(kRate / t.periods[size_t(i)], expected), 0, 10) << f0 << " Hz at frame " << i;
            EXPECT_GT(t.tonality[size_t(i)], 0.9f);
            EXPECT_NEAR(t.cents[size_t(i)], centForPeri(t.periods[size_t(i)], float(kRate)), 0.01);
        }
    }
}

TEST_F(PeriodsTest, UntrackedStretchesTakeTheFallback)
{
    std::vector<float> x = tone(220, 0.5, 4);
    const int F = frameCountFor(x);
    // No region: the barycenter everywhere, tonality -1e-6.
    Tables none(F);
    KTList* empty = KTList::createWithObjects(nullptr);
    QVDetection_trackPitchInPitchRelevantRegions(x.data(), nullptr, int(x.size()), kRate, empty, none.periods.data(), none.tonality.data(), none.cents.data(), F, 441, 5, 20, 441);
    for (int i = 0; i < F; ++i) {
        ASSERT_FLOAT_EQ(none.periods[size_t(i)], 100.0f);
        ASSERT_FLOAT_EQ(none.tonality[size_t(i)], -1e-6f);
    }
    // A region without a pitch: the fallback over its margins, tonality 1e-6.
    Tables t(F);
    float fallback = 441;
    EXPECT_FALSE(QVDetection_trackPitchInPitchTimeRange(x.data(), nullptr, int(x.size()), kRate, t.periods.data(), t.tonality.data(), F, 441, 5, 20, 0, 0.2, 0.1, 0.3, 0, 0, &fallback, 0));
    EXPECT_FLOAT_EQ(t.periods[60], 100.0f);
    EXPECT_FLOAT_EQ(t.tonality[60], 1e-6f);
    EXPECT_EQ(t.periods[20], 0.0f);
    // A tracked stretch hands its pitch on as the next fallback.
    EXPECT_TRUE(QVDetection_trackPitchInPitchTimeRange(x.data(), nullptr, int(x.size()), kRate, t.periods.data(), t.tonality.data(), F, 441, 5, 20, 215, 0.2, 0.1, 0.3, 0, 0, &fallback, 0));
    EXPECT_NEAR(cents(fallback, 220), 0, 5);
}

TEST_F(PeriodsTest, SilentWindowKeepsThePeriodWithThirdQuality)
{
    std::vector<float> x(size_t(kRate / 2), 0.0f);
    const int F = frameCountFor(x);
    Tables t(F);
    float fallback = 100;
    EXPECT_TRUE(QVDetection_trackPitchInPitchTimeRange(x.data(), nullptr, int(x.size()), kRate, t.periods.data(), t.tonality.data(), F, 441, 5, 20, 300, 0.2, 0, 0.5, 0, 0, &fallback, 0));
    EXPECT_NEAR(t.periods[100], kRate / 300, 1e-3);
    EXPECT_FLOAT_EQ(t.tonality[100], 0.3333f);
}

// Re-detection: the search mode finds a pitch 5 % off the proposal; the
// double-period flag stores half the followed period; the comb filter keeps
// the pitch.
TEST_F(PeriodsTest, SearchModeSettlesOnTheNearbyPeriod)
{
    std::vector<float> x = tone(250, 0.6, 5);
    const int F = frameCountFor(x);
    for (char doublePeriod : {0, 1})
        for (char comb : {0, 1}) {
            Tables t(F);
            float fallback = 100;
            ASSERT_TRUE(QVDetection_trackPitchInPitchTimeRange(x.data(), nullptr, int(x.size()), kRate, t.periods.data(), t.tonality.data(), F, 441, 5, 20, 250 * 1.04f, 0.3, 0.05, 0.55, doublePeriod, 1, &fallback, comb));
            EXPECT_NEAR(cents(kRate / t.periods[130], 250), 0, 8) << int(doublePeriod) << int(comb);
            EXPECT_NEAR(cents(fallback, 250), 0, 8);
        }
}

TEST_F(PeriodsTest, EnvelopeFollowsPeaksAndNeverCrossesASeparation)
{
    std::vector<float> x = tone(200, 0.5, 3, 0.1f);
    appendTone(x, 200, 0.5, 3, 0.8f);
    const int F = frameCountFor(x);
    std::vector<float> periods(size_t(F), float(kRate / 200)), envelope(size_t(F), 0.0f);
    KTList* separations = KTList::createWithObjects(QVRawNoteSeparation::createWith(0.5, 1, 1), nullptr);
    float maximum = 0;
    QVDetection_findAmpEnvelope(x.data(), nullptr, int(x.size()), kRate, envelope.data(), periods.data(), F, 441, separations, &maximum);
    float quietPeak = 0, loudPeak = 0;
    for (size_t i = 0; i < x.size(); ++i)
        (i < x.size() / 2 ? quietPeak : loudPeak) = std::max(i < x.size() / 2 ? quietPeak : loudPeak, std::fabs(x[i]));
    EXPECT_FLOAT_EQ(maximum, loudPeak);
    EXPECT_NEAR(envelope[100], quietPeak, 0.02f * quietPeak);
    EXPECT_NEAR(envelope[350], loudPeak, 0.02f * loudPeak);
    // The frame just before the separation does not see the loud note.
    EXPECT_LT(envelope[219], 1.2f * quietPeak);
    // The frame just after it is already loud: the attack is not smoothed away.
    EXPECT_GT(envelope[222], 0.8f * loudPeak);

    std::vector<float> silence(4410, 0.0f);
    std::vector<float> flat(11, 100.0f), quiet(11, 0.0f);
    QVDetection_findAmpEnvelope(silence.data(), nullptr, 4410, kRate, quiet.data(), flat.data(), 11, 441, nullptr, &maximum);
    for (float v : quiet)
        EXPECT_GE(v, 1e-4f);
    EXPECT_FLOAT_EQ(maximum, 1e-4f);
}

} // namespace
