// Transformation filters: the archive, the hand-over of the data to the play
// struct, and the filters measured between two recordings of one phrase.
#include "Resynthesis/WaveSegmentTestSupport.h"

#include "Common/Model/Resynthesis/QVTransformationFilter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Checks transformation filters as plain containers, through their archive, and as the result of
// measuring one recording against another. The measuring tests build two tones that differ only in
// their second harmonic, so the ratio or phase expected for each harmonic is known in advance.
// Values lie period after period, with one value per partial, or two when phases are used. The
// data can be read only between locking and unlocking, and the play struct borrows it in the same
// way along with its own tables.
TEST(TransformationFilterTest, NewFiltersAndCopiesHaveTheDefaultsAndNoData)
{
    KTRef<KTAutoreleasePool> pool = KTRef<KTAutoreleasePool>::adopt(KTNewObject<KTAutoreleasePool>());
    KTRef<QVTransformationFilter> filter = KTRef<QVTransformationFilter>::adopt(KTNewObject<QVTransformationFilter>());
    EXPECT_EQ(filter->getPartialCount(), 0);
    EXPECT_EQ(filter->getPeriodCount(), 0);
    EXPECT_FLOAT_EQ(filter->getBaseFrequency(), 100.0f);
    EXPECT_FALSE(filter->isUsingPhases());
    EXPECT_EQ(filter->getLockedTransformationData(), nullptr);

    filter->setPartialCount(256);
    filter->setIsUsingPhases(true);
    filter->makeTransformationDataWithSize(512);
    EXPECT_EQ(filter->getTransformationData()->getDataEncoding(), KTDataEncodingFloat32);
    QVTransformationFilter* copy = static_cast<QVTransformationFilter*>(filter->copy());
    EXPECT_EQ(copy->getPartialCount(), 0);
    EXPECT_FALSE(copy->isUsingPhases());
    EXPECT_EQ(copy->getTransformationData(), nullptr);
}

TEST(TransformationFilterTest, TheArchiveKeepsDataCountsAndThePhaseFormAndVersion0ReadsNoFlag)
{
    // Declared first and so destroyed last: the pool outlives the references made below it.
    KTRef<KTAutoreleasePool> pool = KTRef<KTAutoreleasePool>::adopt(KTNewObject<KTAutoreleasePool>());
    KTRef<QVTransformationFilter> filter = KTRef<QVTransformationFilter>::adopt(KTNewObject<QVTransformationFilter>());
    filter->setPartialCount(2);
    filter->setPeriodCount(3);
    filter->setBaseFrequency(220.0f);
    filter->setIsUsingPhases(true);
    // The size counts values, not bytes: 2 partials times 3 periods times 2 for the phase form is
    // 12.
    filter->makeTransformationDataWithSize(12);
    float* values = filter->getLockedTransformationData();
    // Each value differs, so the last one, 11 times 0.5 or 5.5, shows that the data came back
    // whole and in order.
    for (int i = 0; i < 12; ++i)
        values[i] = float(i) * 0.5f;
    filter->unlockTransformationData();

    QVTransformationFilter* back = archiveRoundTrip(filter.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getPartialCount(), 2);
    EXPECT_EQ(back->getPeriodCount(), 3);
    EXPECT_FLOAT_EQ(back->getBaseFrequency(), 220.0f);
    EXPECT_TRUE(back->isUsingPhases());
    ASSERT_EQ(back->getTransformationValueCount(), 12);
    const float* read = back->getLockedTransformationData();
    EXPECT_FLOAT_EQ(read[11], 5.5f);
    back->unlockTransformationData();

    // Version 0 has no phase flag: the values end with the base frequency.
    KTRef<ScriptedCoder> coder = KTRef<ScriptedCoder>::adopt(ScriptedCoder::make());
    coder->versions["QVTransformationFilter"] = 0;
    // The order is data, partial count, period count and base frequency. The cast makes the null
    // an object value, and an archive without data must still load its counts.
    coder->values.emplace_back(static_cast<KTObject*>(nullptr));
    coder->values.emplace_back(int32_t(256));
    coder->values.emplace_back(int32_t(4));
    coder->values.emplace_back(100.0f);
    KTRef<QVTransformationFilter> old = KTRef<QVTransformationFilter>::adopt(KTNewObject<QVTransformationFilter>());
    old->initWithCoder(coder.get());
    // Shows that the reader did not ask for a phase flag, which would have needed a fifth value.
    EXPECT_EQ(coder->position, coder->values.size());
    EXPECT_EQ(old->getPeriodCount(), 4);
    EXPECT_FALSE(old->isUsingPhases());
}

// Two recordings of one phrase: a 441 Hz tone (period 100 samples) whose
// second harmonic differs between them.
class TransformationFilterMeasureTest : public WaveSegmentTest {
protected:
    // The smoothing function is static, so it is cleared here rather than in the test. That way it
    // cannot reach later tests, even when an assertion ends the test early.
    void TearDown() override
    {
        QVTransformationFilter::setSmoothingAmountFunction(nullptr);
        WaveSegmentTest::TearDown();
    }

    AnalysedWave* makeTone(const std::string& name, double second, double secondPhase)
    {
        const int frames = 44100;
        std::vector<float> samples(static_cast<size_t>(frames));
        for (int i = 0; i < frames; ++i) {
            // 44100 / 441 makes a period exactly 100 samples, so measured periods fall on whole
            // samples. The first harmonic is always 0.4, and only the second takes its level and
            // phase from the arguments.
            const double x = 2 * M_PI * 441 * i / 44100.0;
            samples[size_t(i)] = float(0.4 * std::sin(x) + second * std::sin(2 * x + secondPhase));
        }
        AnalysedWave* tone = makeWaveWithSamples(samples, true, name);
        // One note: anchor 0.1 s, end 0.5 s, so 177 periods from the anchor.
        addNote(tone, 0.05, 0.1, 0.5, 6903.9f);
        return tone;
    }
};

TEST_F(TransformationFilterMeasureTest, AParallelRecordingGivesTheMagnitudeRatioOfEachHarmonicPerPeriod)
{
    QVWaveSegment* segment = makeSegment(makeTone("a.wav", 0.2, 0));
    QVWaveSegment* other = makeSegment(makeTone("b.wav", 0.4, 0));
    segment->calculateTransformationFilterFromParallelRecording(other);
    QVTransformationFilter* filter = KTCast<QVTransformationFilter>(segment->getTransformationFilter());
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->getPartialCount(), 256);
    // The last twentieth of the periods is left out: 177 times 0.95 is 168.15, so 168 periods are
    // kept.
    EXPECT_EQ(filter->getPeriodCount(), int(177 * 0.95));
    EXPECT_FALSE(filter->isUsingPhases());
    ASSERT_EQ(filter->getTransformationValueCount(), 256 * filter->getPeriodCount());
    const float* data = filter->getLockedTransformationData();
    // The first period, one in the middle and the last, 167, so that an error at either end shows.
    for (int period : {0, 80, filter->getPeriodCount() - 1}) {
        // The ratio is the other recording over this segment: 0.4 / 0.4 for the first harmonic and
        // 0.4 / 0.2 for the second.
        EXPECT_NEAR(data[period * 256 + 0], 1.0f, 0.01f) << period;
        EXPECT_NEAR(data[period * 256 + 1], 2.0f, 0.02f) << period;
    }
    filter->unlockTransformationData();

    // The play struct takes the data with its tables.
    QVPlaySegStruct* play = segment->playStruct();
    // Locking the play struct's tables also fetches the filter data and its counts, and unlocking
    // drops the pointer again.
    play->lockPlaySegmentTables();
    EXPECT_NE(play->transformationData, nullptr);
    EXPECT_EQ(play->transformationPeriodCount, filter->getPeriodCount());
    EXPECT_EQ(play->transformationPartialCount, 256);
    play->unlockPlaySegmentTables();
    EXPECT_EQ(play->transformationData, nullptr);
}

TEST_F(TransformationFilterMeasureTest, ThePhaseFormHoldsRatioAndPhaseDifferencePairs)
{
    QVWaveSegment* segment = makeSegment(makeTone("a.wav", 0.2, 0));
    QVWaveSegment* other = makeSegment(makeTone("b.wav", 0.2, M_PI / 2));
    segment->calculateTransformationFilterFromOtherNoteUsingPhases(other);
    QVTransformationFilter* filter = KTCast<QVTransformationFilter>(segment->getTransformationFilter());
    ASSERT_NE(filter, nullptr);
    EXPECT_TRUE(filter->isUsingPhases());
    // 256 partials with two values each make 512 per period. The second harmonic's ratio is at
    // index 2 and its phase difference at index 3.
    ASSERT_EQ(filter->getTransformationValueCount(), 512 * filter->getPeriodCount());
    const float* data = filter->getLockedTransformationData();
    const int period = 10;
    EXPECT_NEAR(data[period * 512 + 0], 1.0f, 0.01f);
    // A phase difference may be off by whole turns, so the remainder brings it to the range around
    // zero before comparing.
    EXPECT_NEAR(std::remainder(data[period * 512 + 1], 2 * M_PI), 0.0, 0.01);
    EXPECT_NEAR(data[period * 512 + 2], 1.0f, 0.01f);
    // Only the size of the quarter turn is checked. The absolute value leaves its sign open.
    EXPECT_NEAR(std::fabs(std::remainder(data[period * 512 + 3], 2 * M_PI)), M_PI / 2, 0.02);
    filter->unlockTransformationData();
}

TEST_F(TransformationFilterMeasureTest, NothingIsMeasuredAgainstItselfNothingOrSilence)
{
    AnalysedWave* wave = makeTone("a.wav", 0.2, 0);
    QVWaveSegment* segment = makeSegment(wave);
    segment->calculateTransformationFilterFromParallelRecording(nullptr);
    segment->calculateTransformationFilterFromParallelRecording(segment);
    segment->calculateTransformationFilterFromOtherNoteUsingPhases(segment);
    segment->calculateTransformationFilterFromOtherNote(makeSegment(makeTone("b.wav", 0.4, 0)));
    // One check covers all four calls above: none of them may have left a filter on the segment.
    EXPECT_EQ(segment->getTransformationFilter(), nullptr);
}

TEST_F(TransformationFilterMeasureTest, SmoothingKeepsASteadyRatio)
{
    QVWaveSegment* segment = makeSegment(makeTone("a.wav", 0.2, 0));
    QVWaveSegment* other = makeSegment(makeTone("b.wav", 0.4, 0));
    // Must be set before measuring, because the smoothing is applied while the filter is
    // calculated.
    QVTransformationFilter::setSmoothingAmountFunction([] { return 0.5f; });
    segment->calculateTransformationFilterFromParallelRecording(other);
    QVTransformationFilter* filter = KTCast<QVTransformationFilter>(segment->getTransformationFilter());
    ASSERT_NE(filter, nullptr);
    const float* data = filter->getLockedTransformationData();
    // Steady input stays steady through the median and the smoother.
    EXPECT_NEAR(data[50 * 256 + 1], 2.0f, 0.02f);
    filter->unlockTransformationData();
}

} // namespace
