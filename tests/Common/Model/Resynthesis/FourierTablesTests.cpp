// The Hann-window store, the blend tables, the per-size synthesis tables and
// the double-precision real FFT.
#include "ModelTestSupport.h"

#include "Common/Model/Resynthesis/KTHannWindows.h"
#include "Common/Model/Resynthesis/QVHarmovaProcessor.h"
#include "Common/Model/Resynthesis/QVSupportingTables.h"
#include "KTFoundation/Runtime/KTException.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

namespace {

// Fills the Hann window store before each test, since the tests read windows straight from it. The
// base SetUp runs first so that the autorelease pool is already open.
class FourierTablesTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        KTCreateAllHannWindows();
    }
};

TEST_F(FourierTablesTest, StoredWindowsLieAtTheirOffsetsAndSumToOne)
{
    // Windows of the even sizes 2, 4, 6 and so on lie back to back, so size n starts at 2 + 4 +
    // ... + (n - 2) = (n / 2 - 1) x (n / 2). That gives offset 2 for size 4, 7 x 8 = 56 for size
    // 16 and 127 x 128 for size 256.
    const float* first = KTGetStoredHannWindowOfSize(2);
    EXPECT_FLOAT_EQ(first[0], 0.0f);
    EXPECT_FLOAT_EQ(first[1], 1.0f);
    const float* four = KTGetStoredHannWindowOfSize(4);
    EXPECT_EQ(four, first + 2);
    EXPECT_NEAR(four[0], 0.0f, 1e-7);
    // The plain Hann values 0, 0.5, 1, 0.5 add up to 2; divided by that sum they become 0, 0.25,
    // 0.5, 0.25.
    EXPECT_FLOAT_EQ(four[1], 0.25f);
    EXPECT_FLOAT_EQ(four[2], 0.5f);
    EXPECT_FLOAT_EQ(four[3], 0.25f);
    EXPECT_EQ(KTGetStoredHannWindowOfSize(16), first + 56);
    // Requests below the smallest window get the first one, for sizes as for negative side counts.
    // Seven side values mean size 16: a zero, seven values, the centre and seven more.
    EXPECT_EQ(KTGetStoredHannWindowOfSize(0), first);
    EXPECT_EQ(KTGetStoredHannWindowWithSideValuesCount(-3), first);
    EXPECT_EQ(KTGetStoredHannWindowWithSideValuesCount(7), first + 56);
    EXPECT_EQ(KTGetStoredHannWindowOfSize(256), first + 127 * 128);
    // Past the store the largest window answers, not memory behind it.
    EXPECT_EQ(KTGetStoredHannWindowOfSize(1024), first + 127 * 128);
    for (int n : {2, 8, 64, 256}) {
        // The start value 0.0 makes accumulate add in double, so the tolerance covers the stored
        // floats and not the rounding of the sum.
        const float* w = KTGetStoredHannWindowOfSize(n);
        EXPECT_NEAR(std::accumulate(w, w + n, 0.0), 1.0, 1e-5) << n;
    }
    // All windows together hold 2 + 4 + ... + 256 = 128 x 129 = 16512 values, so this index is the
    // one right after the last window.
    EXPECT_FLOAT_EQ(first[16512], 0.0f);
}

TEST_F(FourierTablesTest, TheBigWindowIsAPeriodicHannWindowClosedByZero)
{
    const float* big = KTGetBigHannWindow();
    ASSERT_NE(big, nullptr);
    // The size counts one period without the closing zero, so the array holds 16385 values and
    // index 16384 may be read.
    EXPECT_EQ(KTGetBigHannWindowSize(), 16384);
    EXPECT_FLOAT_EQ(big[0], 0.0f);
    EXPECT_FLOAT_EQ(big[8192], 1.0f);
    EXPECT_NEAR(big[4096], 0.5f, 1e-6);
    EXPECT_GT(big[16383], 0.0f);
    EXPECT_FLOAT_EQ(big[16384], 0.0f);

    // Unlike the stored windows this one is not scaled to a sum of 1: it follows 0.5 - 0.5 x cos(2
    // pi i / 8), for example 0.5 - 0.3535534 = 0.1464466 at i = 1, and peaks at 1.
    std::vector<float> window(9);
    KTCalculateHannWindowWithSize(window.data(), 8, false);
    const float expected[] = {0.0f, 0.1464466f, 0.5f, 0.8535534f, 1.0f, 0.8535534f, 0.5f, 0.1464466f};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(window[i], expected[i], 1e-6) << i;
}

TEST_F(FourierTablesTest, BlendAndModifyTablesAndTheCrossFade)
{
    QVSupportingTables* tables = QVSupportingTables::si();
    EXPECT_EQ(tables, QVSupportingTables::si());
    ASSERT_EQ(tables->getBlendTableSize(), 1024);
    ASSERT_EQ(tables->getModifyTableSize(), 1024);
    const float* blend = tables->getBlendTable();
    const float* modify = tables->getModifyTable();
    EXPECT_FLOAT_EQ(blend[0], 0.0f);
    EXPECT_FLOAT_EQ(blend[512], 0.5f);
    // The blend curve stops just short of 1, which would belong to index 1024, one past the table.
    EXPECT_LT(blend[1023], 1.0f);
    EXPECT_GT(blend[1023], 0.99999f);
    EXPECT_FLOAT_EQ(modify[0], 0.0f);
    EXPECT_FLOAT_EQ(modify[512], 1.0f);

    float values[4];
    // Four values step through the 1024 entries by 256, so value i is 1 + (0.5 - 1) x blend[256 x
    // i]. The third reads blend[512] = 0.5 and gives 0.75. The end value 0.5 is not reached within
    // the run, hence the last check.
    QVBlendValues(values, 4, 1.0f, 0.5f);
    EXPECT_FLOAT_EQ(values[0], 1.0f);
    EXPECT_NEAR(values[1], 1.0f - 0.5f * blend[256], 1e-7);
    EXPECT_NEAR(values[2], 0.75f, 1e-7);
    EXPECT_GT(values[3], 0.5f);
}

TEST_F(FourierTablesTest, SynthesisTablesPerSizeAndTheirOverlapSums)
{
    KTRef<QVHarmovaProcessor> processor = KTRef<QVHarmovaProcessor>::adopt(KTNewObject<QVHarmovaProcessor>());
    KTFastFourierTransformer* fft = nullptr;
    float *w1 = nullptr, *w2 = nullptr, *overlap = nullptr;
    EXPECT_EQ(processor->setTransformerAndTablesForFourierSynthesis(16, &fft, &w1, &w2, &overlap), 16);
    ASSERT_NE(fft, nullptr);
    EXPECT_EQ(fft->getTableSize(), 16);
    EXPECT_FLOAT_EQ(w1[8], 1.0f);
    EXPECT_FLOAT_EQ(w1[16], 0.0f);
    // The synthesis window is scaled by 2/3 because the squares of a Hann window taken at four
    // hops of a quarter window add up to 1.5.
    EXPECT_FLOAT_EQ(w2[8], 0.6666667f);
    // (0 + 0.25 + 1 + 0.25) x 0.6666667
    EXPECT_NEAR(overlap[0], 1.0f, 1e-6);
    // Where all four hops overlap the sum is 1; later elements only take the
    // products that lie inside the window.
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(overlap[k], 1.0f, 1e-5) << k;
    // From the second hop on fewer products remain: three for k = 4 to 7, two for 8 to 11, one for
    // 12 to 15. At k = 8 the sum is (1 + 0.25) x 2/3, about 0.833.
    for (int k = 4; k < 16; ++k) {
        float expected = 0;
        for (int m = 0; k + 4 * m < 16; ++m)
            expected += w1[k + 4 * m] * w2[k + 4 * m];
        EXPECT_FLOAT_EQ(overlap[k], expected) << k;
    }

    for (int n = 32; n <= 4096; n *= 2) {
        float* sum = nullptr;
        // Null may be passed for each result the caller does not want. Index n / 8 lies in the
        // middle of the first hop, where all four products count.
        processor->setTransformerAndTablesForFourierSynthesis(n, nullptr, nullptr, nullptr, &sum);
        EXPECT_NEAR(sum[n / 8], 1.0f, 1e-4) << n;
    }
    EXPECT_EQ(processor->getCurrentFourierWorkSize(), 4096);
    // A smaller request must not shrink the work size, which stays at the largest size asked for
    // so far.
    processor->setTransformerAndTablesForFourierSynthesis(1024, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(processor->getCurrentFourierWorkSize(), 4096);
    ASSERT_NE(processor->getSpectrumBuffer(2, 1), nullptr);
    // 4096 real values pack into 2048 complex ones, so 2047 is the last element that the buffer
    // needs for this work size.
    EXPECT_EQ(processor->getSpectrumBuffer(2, 1)[2047].real, 0.0f);

    // The class-wide tables are shared between processors.
    KTRef<QVHarmovaProcessor> other = KTRef<QVHarmovaProcessor>::adopt(KTNewObject<QVHarmovaProcessor>());
    float* again = nullptr;
    other->setTransformerAndTablesForFourierSynthesis(16, nullptr, &again, nullptr, nullptr);
    EXPECT_EQ(again, w1);
}

// Processors share the plans of each size: a processor released first takes
// nothing from another one, whose transforms of every size still give the
// bits of a transformer of its own.
TEST_F(FourierTablesTest, AProcessorReleasedFirstLeavesAnotherOnesTransformsAsTheyWere)
{
    KTRef<QVHarmovaProcessor> first = KTRef<QVHarmovaProcessor>::adopt(KTNewObject<QVHarmovaProcessor>());
    KTRef<QVHarmovaProcessor> second = KTRef<QVHarmovaProcessor>::adopt(KTNewObject<QVHarmovaProcessor>());
    KTFastFourierTransformer* unused = nullptr;
    first->setTransformerAndTablesForFourierSynthesis(4096, &unused, nullptr, nullptr, nullptr);
    // Assigning an empty reference gives up the first processor here, before the second one has
    // asked for any size.
    first = KTRef<QVHarmovaProcessor>();
    for (int n = 4096; n >= 16; n /= 2) {
        KTFastFourierTransformer* fft = nullptr;
        second->setTransformerAndTablesForFourierSynthesis(n, &fft, nullptr, nullptr, nullptr);
        KTRef<KTFastFourierTransformer> alone = KTRef<KTFastFourierTransformer>::adopt(KTNewObject<KTFastFourierTransformer>());
        alone->initWithTableSize(n);
        std::vector<float> x(size_t(n), 0.0f), a(size_t(n), 0.0f), b(size_t(n), 0.0f);
        // Neither frequency is a whole number of periods in n samples, so the signal spreads over
        // the bins and the comparison has more than a few peaks to go by.
        for (int i = 0; i < n; ++i)
            x[size_t(i)] = float(std::sin(0.37 * i) + 0.25 * std::cos(1.9 * i));
        fft->performFFT(a.data(), x.data());
        alone->performFFT(b.data(), x.data());
        // Vector equality has no tolerance: a single differing value fails the size.
        EXPECT_EQ(a, b) << n;
        // Destination and source are the same array, so this covers the inverse transform in place
        // as well.
        fft->performInverseFFT(a.data(), a.data());
        alone->performInverseFFT(b.data(), b.data());
        EXPECT_EQ(a, b) << n;
    }
}

TEST_F(FourierTablesTest, SizesOutsideTheNineRaiseTheMathException)
{
    KTRef<QVHarmovaProcessor> processor = KTRef<QVHarmovaProcessor>::adopt(KTNewObject<QVHarmovaProcessor>());
    // Read before the failing calls, to show at the end that a refused size leaves the work size
    // alone.
    const int workSize = processor->getCurrentFourierWorkSize();
    // 8192 and 8 are the powers of two just outside 16 to 4096; 1000 lies inside that range but is
    // no power of two.
    for (int n : {8192, 8, 0, 1000}) {
        KTException* caught = KTCatchException([&] {
            processor->setTransformerAndTablesForFourierSynthesis(n, nullptr, nullptr, nullptr, nullptr);
        });
        ASSERT_NE(caught, nullptr) << n;
        EXPECT_STREQ(caught->getName()->getCString(), "KTMathException");
        EXPECT_EQ(std::string(caught->getReason()->getCString()),
            "Inappropriate table size for FFT (" + std::to_string(n) + ")!");
    }
    EXPECT_EQ(processor->getCurrentFourierWorkSize(), workSize);
}

TEST_F(FourierTablesTest, DoubleFFTShowsASineOfAmplitudeAAsMagnitudeAAndInvertsExactly)
{
    const int n = 256;
    // The spectrum holds n / 2 + 1 pairs of real and imaginary part, 258 doubles for 256 samples,
    // with bin k at 2k and 2k + 1. The sine of 5 periods is thus found at 10 and 11, the cosine of
    // 17 at 34 and 35.
    std::vector<double> samples(n), spectrum(n + 2), back(n + 2);
    for (int i = 0; i < n; ++i)
        samples[i] = 0.7 * std::sin(2 * M_PI * 5 * i / n) + 0.2 * std::cos(2 * M_PI * 17 * i / n) + 0.1;
    FourierTransformer_transformToFreq(n, samples.data(), spectrum.data());
    double amp = 0, phase = 0;
    FourierTransformer_getAmp_phase_forReal_imag(&amp, &phase, spectrum[10], spectrum[11]);
    EXPECT_NEAR(amp, 0.7, 1e-12);
    FourierTransformer_getAmp_phase_forReal_imag(&amp, &phase, spectrum[34], spectrum[35]);
    EXPECT_NEAR(amp, 0.2, 1e-12);
    // Phase is measured against a cosine, so the cosine has phase 0.
    EXPECT_NEAR(phase, 0.0, 1e-9);
    EXPECT_NEAR(spectrum[0], 0.2, 1e-12); // the DC bin is scaled by 2 / n too
    EXPECT_EQ(spectrum[1], 0.0);
    // The first and the last bin of a real signal have no imaginary part; n + 1 is the last bin's.
    EXPECT_EQ(spectrum[n + 1], 0.0);
    FourierTransformer_getAmp_phase_forReal_imag(&amp, &phase, spectrum[20], spectrum[21]);
    EXPECT_NEAR(amp, 0.0, 1e-12);

    // The inverse undoes the forward scaling by itself, so the samples come back without a factor.
    // Only the first n values of the output are compared.
    FourierTransformer_transformToTime(n, back.data(), spectrum.data());
    for (int i = 0; i < n; ++i)
        ASSERT_NEAR(back[i], samples[i], 1e-12) << i;

    double re = 0, im = 0;
    FourierTransformer_getReal_imag_forAmp_phase(&re, &im, 2.0, M_PI / 2);
    EXPECT_NEAR(re, 0.0, 1e-12);
    EXPECT_NEAR(im, 2.0, 1e-12);
}

TEST_F(FourierTablesTest, TheFloatTransformerAndTheDoubleOneAgree)
{
    const int n = 64;
    KTRef<KTFastFourierTransformer> fft = KTRef<KTFastFourierTransformer>::adopt(KTNewObject<KTFastFourierTransformer>());
    fft->initWithTableSize(n);
    std::vector<float> samples(n), packed(n);
    std::vector<double> doubles(n), spectrum(n + 2);
    for (int i = 0; i < n; ++i) {
        samples[i] = float(0.5 * std::sin(2 * M_PI * 3 * i / n + 0.4));
        // Copied from the rounded float, so that both transforms start from identical input.
        doubles[i] = samples[i];
    }
    fft->performFFT(packed.data(), samples.data());
    FourierTransformer_transformToFreq(n, doubles.data(), spectrum.data());
    // The float result has only 64 values against 66 and cannot hold both end bins as full pairs,
    // so just bins 1 to 31, which share their positions, are compared.
    for (int k = 1; k < n / 2; ++k) {
        EXPECT_NEAR(packed[2 * k], spectrum[2 * k], 1e-5) << k;
        EXPECT_NEAR(packed[2 * k + 1], spectrum[2 * k + 1], 1e-5) << k;
    }
}

TEST_F(FourierTablesTest, SourceReadingWithEachSampleRateReduction)
{
    EXPECT_EQ(QVHarmovaProcessor::getSampleRateReductionForSourceSampleRate(22050), 0);
    EXPECT_EQ(QVHarmovaProcessor::getSampleRateReductionForSourceSampleRate(44100), 1);
    EXPECT_EQ(QVHarmovaProcessor::getSampleRateReductionForSourceSampleRate(96000), 2);
    EXPECT_EQ(QVHarmovaProcessor::getSampleRateReductionForSourceSampleRate(192000), 4);

    KTAudioRingBuffer* ring = KTCreateAudioRingBuffer(8);
    for (int i = 0; i < 8; ++i)
        ring->samples[i] = float(i);
    float out[8] = {};
    // Reading four samples from index 6 of a ring of 8 wraps around after 7.
    QVHarmovaProcessor::readSourceData(ring, 6, 4, out, 1);
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{6, 7, 0, 1}));
    // With reduction 2 each output is the sum, not the mean, of two neighbours: 0 + 1, 2 + 3, 4 +
    // 5. Three outputs use up six samples.
    QVHarmovaProcessor::readSourceData(ring, 0, 3, out, 2);
    EXPECT_EQ(std::vector<float>(out, out + 3), (std::vector<float>{1, 5, 9}));
    // Reduction 0 doubles the rate: every second output is the midpoint of two samples. Six
    // outputs come from samples 2, 3 and 4 alone, so the last one repeats 4 instead of reaching
    // for the next sample.
    QVHarmovaProcessor::readSourceData(ring, 2, 6, out, 0);
    EXPECT_EQ(std::vector<float>(out, out + 6), (std::vector<float>{2, 2.5f, 3, 3.5f, 4, 4}));
    QVHarmovaProcessor::readSourceData(nullptr, 0, 4, out, 1);
    KTDisposeAudioRingBuffer(ring);
}

} // namespace
