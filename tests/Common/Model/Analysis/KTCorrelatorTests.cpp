/*
 * Checks correlation, interpolation and Fourier routines by computing the same result a second
 * way: direct sums, closed formulas, or another routine of the same family. Inputs are mostly
 * seeded random values. Many routines use arrays indexed from 1, so their buffers carry an unused
 * entry 0 and are one longer than the data. Work arrays and transform set-ups are kept between
 * calls, so some tests depend on the order of their calls, and the cache test runs in a thread of
 * its own.
 */
#include "../ModelTestSupport.h"

#include "Common/Model/Analysis/KTCorrelator.h"
#include "Common/Model/Analysis/KTCubicInterpolator.h"
#include "Common/Model/Analysis/KTTextbookFourier.h"
#include "KTFoundation/Runtime/KTException.h"

#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

class CorrelatorTest : public ModelTest {};

// Returns n values between -1 and 1. The seed fixes the sequence, so a failure repeats with the
// same data on the next run.
std::vector<float> randomValues(int n, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    std::vector<float> v(size_t(n), 0.0f);
    for (float& x : v)
        x = sample(random);
    return v;
}

// Cycle a is cycle b delayed by shift: the lag found is the shift, negative
// shifts as negative lags, as long as the search reaches it.
TEST_F(CorrelatorTest, CorrelationLagIsTheShiftBetweenTwoCycles)
{
    const int n = 64;
    const std::vector<float> b = randomValues(n, 3);
    struct Case {
        int shift;
        float fraction;
        int lag;
    } cases[] = {{5, 0.25f, 5}, {-3, 0.25f, -3}, {0, 0.1f, 0}, {31, 0.5f, 31}, {-20, 0.5f, -20}};
    for (const Case& c : cases) {
        std::vector<float> a(n);
        // The remainder of a negative number is negative in C++, hence the added n: for i = 0 and
        // shift 5, -5 becomes 59.
        for (int i = 0; i < n; ++i)
            a[size_t(i)] = b[size_t(((i - c.shift) % n + n) % n)];
        float maximum = -1;
        EXPECT_EQ(Correlator_findCorrelationLag(a.data(), b.data(), n, c.fraction, &maximum), c.lag) << c.shift;
        float energy = 0;
        for (float x : b)
            energy += x * x;
        // At the right lag each sample meets itself, so the maximum is the sum of squares, without
        // any scaling by n.
        EXPECT_NEAR(maximum, energy, 1e-3f * energy) << c.shift;
    }
}

TEST_F(CorrelatorTest, CorrelationLagSearchesOnlyNearZeroAndFindsNothingInSilence)
{
    const int n = 64;
    const std::vector<float> b = randomValues(n, 4), silent(n, 0.0f);
    std::vector<float> a(n);
    for (int i = 0; i < n; ++i)
        a[size_t(i)] = b[size_t((i - 20 + n) % n)];
    // Lags 0 to 5 and 58 to 63 only: the shift of 20 lies outside.
    const int lag = Correlator_findCorrelationLag(a.data(), b.data(), n, 0.1f, nullptr);
    EXPECT_TRUE(lag >= -6 && lag <= 5) << lag;
    float maximum = -1;
    // Each product with silence is zero, so no lag stands out: the answer is lag 0, and the
    // maximum is written as 0 over the -1.
    EXPECT_EQ(Correlator_findCorrelationLag(silent.data(), b.data(), n, 0.5f, &maximum), 0);
    EXPECT_EQ(maximum, 0.0f);
    // 48 is not a power of two, which the transform behind the search cannot take.
    EXPECT_NE(KTCatchException([&] { Correlator_findCorrelationLag(a.data(), b.data(), 48, 0.5f, nullptr); }), nullptr);
}

TEST_F(CorrelatorTest, CyclicCorrelationMatchesTheSumOverShiftedProducts)
{
    const int n = 64;
    std::vector<float> a = randomValues(n, 1), b = randomValues(n, 2), result(n);
    // The lag moves the first array forward, and indices wrap round at n. Swapping the arguments
    // would reverse the sign of the lags.
    Correlator_correlationFor_size_toResult(a.data(), b.data(), n, result.data());
    for (int lag = 0; lag < n; ++lag) {
        double expected = 0;
        for (int k = 0; k < n; ++k)
            expected += a[size_t((k + lag) % n)] * b[size_t(k)];
        EXPECT_NEAR(result[size_t(lag)], expected, 1e-4) << "lag " << lag;
    }
}

TEST_F(CorrelatorTest, OneBasedFormShiftsEveryArrayByOne)
{
    const int n = 16;
    std::vector<float> a = randomValues(n + 1, 3), b = randomValues(n + 1, 4), ans(n + 1), zeroBased(n);
    // Index 0 of each array is padding. Passing data() + 1 to the zero-based form hands it the
    // same n values, so ans[1] must equal lag 0.
    correl(a.data(), b.data(), n, ans.data());
    Correlator_correlationFor_size_toResult(a.data() + 1, b.data() + 1, n, zeroBased.data());
    for (int j = 1; j <= n; ++j)
        EXPECT_FLOAT_EQ(ans[size_t(j)], zeroBased[size_t(j - 1)]);
}

TEST_F(CorrelatorTest, AutocorrelationPeaksAtLagZero)
{
    const int n = 128;
    std::vector<float> a = randomValues(n, 5), result(n);
    // Lag 0 is the sum of squares, which no other lag can exceed. It is strictly larger here
    // because random values do not repeat within the cycle.
    Correlator_autocorrelationFor_size_toResult(a.data(), n, result.data());
    for (int lag = 1; lag < n; ++lag)
        EXPECT_LT(result[size_t(lag)], result[0]);
}

TEST_F(CorrelatorTest, NonCyclicAutocorrelationOfAShortSignal)
{
    std::vector<float> data = {0, 1, 2, 3, 0}; // from index 1
    std::vector<float> ans(2 * 4 + 2, -1.0f);
    // For 1 2 3 0 the lags give 1 + 4 + 9 = 14, 2 + 6 = 8 and 3. A cyclic sum would add 3 * 1 at
    // lag 2 and give 6. The result array has room for twice the values, although only five lags
    // are compared.
    noncyclic_autocorrel(data.data(), 4, ans.data());
    const float expected[] = {14, 8, 3, 0, 0};
    for (int k = 0; k < 5; ++k)
        EXPECT_NEAR(ans[size_t(k + 1)], expected[k], 1e-5) << "lag " << k;
}

TEST_F(CorrelatorTest, CosineTransformMatchesItsDefinitionAndInvertsItself)
{
    const int n = 32;
    // The transform takes n + 1 values, from index 1 to n + 1, so with the unused entry 0 the
    // array needs n + 2.
    std::vector<float> y = randomValues(n + 2, 6), original = y;
    cosft1(y.data(), n);
    for (int k = 0; k <= n; ++k) {
        // The two end values count half, and the last one changes sign with k because cos(pi * k)
        // is 1 or -1.
        double expected = 0.5 * (original[1] + (k % 2 ? -1 : 1) * original[size_t(n + 1)]);
        for (int j = 1; j < n; ++j)
            expected += original[size_t(j + 1)] * std::cos(M_PI * j * k / n);
        EXPECT_NEAR(y[size_t(k + 1)], expected, 1e-4) << k;
    }
    // Applying the transform twice multiplies the values by n / 2, so a factor of 2 / n brings
    // them back.
    cosft1(y.data(), n);
    for (int k = 0; k <= n; ++k)
        EXPECT_NEAR(y[size_t(k + 1)] * 2.0f / n, original[size_t(k + 1)], 1e-4) << k;
}

TEST_F(CorrelatorTest, UnsupportedSizesRaiseTheMathException)
{
    std::vector<float> a(20000), b(20000), r(40000);
    // 4 is a power of two but too small, 12 is not a power of two, and 16384 is too large. The
    // buffers hold even the largest size, so a size that slipped through would still stay inside
    // them.
    for (int n : {4, 12, 16384}) {
        KTException* caught = KTCatchException([&] { Correlator_correlationFor_size_toResult(a.data(), b.data(), n, r.data()); });
        ASSERT_NE(caught, nullptr) << n;
        EXPECT_STREQ(caught->getName()->getCString(), "KTMathException");
    }
    // The non-cyclic form transforms twice the values.
    EXPECT_NE(KTCatchException([&] { Correlator_noncyclic_autocorrelation(a.data(), 8192, r.data()); }), nullptr);
}

TEST_F(CorrelatorTest, WorkTablesGrowButKeepTheirSizeForSmallerRequests)
{
    float* first = Correlator_get_auxTable1(1000);
    first[999] = 5;
    // A smaller request answers the same pointer. After the larger request below, first is no
    // longer used, since growing may move the table.
    EXPECT_EQ(Correlator_get_auxTable1(10), first);
    float* grown = Correlator_get_auxTable1(5000);
    grown[4999] = 1; // addressable
    EXPECT_NE(Correlator_get_correlator_array(4), grown);
}

TEST(CubicInterpolation, PassesThroughTheInnerValuesAndReproducesCubics)
{
    EXPECT_FLOAT_EQ(KTInterpolateEquidistantValuesCubically(3, 5, -2, 8, 0), 5);
    EXPECT_FLOAT_EQ(KTInterpolateEquidistantValuesCubically(3, 5, -2, 8, 1), -2);
    // Four points determine exactly one cubic, so sampling one at -1, 0, 1 and 2 must give it back
    // anywhere between the middle two.
    auto cubic = [](float x) { return 0.5f * x * x * x - x * x + 2 * x - 1; };
    for (float t : {0.25f, 0.5f, 0.8f})
        EXPECT_NEAR(KTInterpolateEquidistantValuesCubically(cubic(-1), cubic(0), cubic(1), cubic(2), t), cubic(t), 1e-5);
}

TEST(CubicInterpolation, NaturalSplineHasZeroCurvatureAtItsEndsAndOnALine)
{
    // Points count from 1, so entry 0 is a filler. The line is y = 2x + 1 with uneven steps. The
    // 100 and -100 leave no trace: the curvature stays zero at the ends as well as inside.
    _KTPoint line[6] = {{}, {0, 1}, {1, 3}, {2, 5}, {4, 9}, {5, 11}};
    float second[6] = {};
    KTCubicInterpolator::_spline(line, 5, 100, -100, second);
    for (int i = 1; i <= 5; ++i)
        EXPECT_NEAR(second[i], 0.0f, 1e-5);
    // y = x^2 sampled at 0..4: the inner curvatures of the natural spline
    // solve the tridiagonal system with zero ends.
    _KTPoint parabola[6] = {{}, {0, 0}, {1, 1}, {2, 4}, {3, 9}, {4, 16}};
    KTCubicInterpolator::_spline(parabola, 5, 0, 0, second);
    EXPECT_FLOAT_EQ(second[1], 0);
    EXPECT_FLOAT_EQ(second[5], 0);
    // 4 m2 + m3 = 12, m2 + 4 m3 + m4 = 12, m3 + 4 m4 = 12.
    EXPECT_NEAR(second[2], 18.0f / 7, 1e-5);
    // By symmetry m2 = m4, so 2 m2 + 4 m3 = 12 together with the first equation gives m2 = 18/7
    // and m3 = 12/7. The true curvature of 2 is missed on both sides because the ends are forced
    // to zero.
    EXPECT_NEAR(second[3], 12.0f / 7, 1e-5);
    EXPECT_NEAR(second[4], 18.0f / 7, 1e-5);
}

TEST_F(CorrelatorTest, VectorsAreTheCorrelatorArrayIndexedFromTheirLowestIndex)
{
    struct Case {
        int lowest, highest;
    } cases[] = {{1, 10}, {0, 5}, {-3, 5}, {1, 1}};
    for (const Case& c : cases) {
        float* v = vector(c.lowest, c.highest);
        ASSERT_NE(v, nullptr) << c.lowest << ".." << c.highest;
        float* array = Correlator_get_correlator_array(0);
        // The pointer is moved so that the lowest index falls on array[1]. For -3..5, v[-3] is
        // array[1] and v[5] is array[9]. Two vectors taken at once would therefore share the same
        // memory.
        EXPECT_EQ(&v[c.lowest], &array[1]) << c.lowest << ".." << c.highest;
        v[c.highest] = 7.5f;
        EXPECT_EQ(array[c.highest - c.lowest + 1], 7.5f);
        // Releasing a vector neither frees nor clears the array, as the checks that follow show.
        free_vector(v, c.lowest, c.highest);
        // The shared array lives on for the next caller.
        EXPECT_EQ(Correlator_get_correlator_array(0), array);
        EXPECT_EQ(array[c.highest - c.lowest + 1], 7.5f);
    }
    LogLines log;
    // A lowest index of 2 and a range that runs backwards are both refused with null, and each
    // adds one line to the log.
    EXPECT_EQ(vector(2, 5), nullptr);
    EXPECT_EQ(vector(5, 1), nullptr);
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_NE(log.lines[0].find("allocation failure in vector()"), std::string::npos) << log.lines[0];
}

} // namespace

namespace {

class TextbookFourierTest : public ModelTest {};

TEST_F(TextbookFourierTest, RealTransformsInTheTextbookLayoutAgreeAndInvert)
{
    const int n = 64;
    std::vector<float> x = randomValues(n + 1, 9), a = x, b = x;
    drealft(a.data(), n, 1);
    drealftvDSP(b.data(), n, 1);
    double dc = 0;
    for (int i = 1; i <= n; ++i)
        dc += x[size_t(i)];
    // Entry 1 holds the plain sum. The real and imaginary parts of bin k follow at 2k + 1 and 2k +
    // 2, so bin 3 is found at 7 and 8. The imaginary part uses +sin, the sign of the textbook's
    // forward transform.
    EXPECT_NEAR(a[1], dc, 1e-4);
    double re3 = 0, im3 = 0;
    for (int i = 0; i < n; ++i) {
        re3 += x[size_t(i + 1)] * std::cos(2 * M_PI * 3 * i / n);
        im3 += x[size_t(i + 1)] * std::sin(2 * M_PI * 3 * i / n);
    }
    EXPECT_NEAR(a[7], re3, 1e-4);
    EXPECT_NEAR(a[8], im3, 1e-4);
    for (int i = 1; i <= n; ++i)
        EXPECT_NEAR(a[size_t(i)], b[size_t(i)], 1e-4) << i;
    drealft(a.data(), n, -1);
    drealftvDSP(b.data(), n, -1);
    for (int i = 1; i <= n; ++i) {
        // Forward and back multiplies the values by n / 2, here 32; the caller has to divide it
        // out.
        EXPECT_NEAR(a[size_t(i)], n / 2 * x[size_t(i)], 1e-3) << i;
        EXPECT_NEAR(b[size_t(i)], n / 2 * x[size_t(i)], 1e-3) << i;
    }
}

TEST_F(TextbookFourierTest, TheSetUpCacheKeepsFourSizesAndSetsUpAnewTheOneLeastInUse)
{
    // Each step: the size asked for, the entry that answers, and the sizes
    // the four entries hold afterwards (the ages are those before the step).
    // A thread of its own starts with an empty cache.
    struct Step {
        int size, entry;
        int held[4];
    } steps[] = {
        {8, 0, {8, 0, 0, 0}},
        {16, 1, {8, 16, 0, 0}},
        {32, 2, {8, 16, 32, 0}},
        {64, 3, {8, 16, 32, 64}},
        {8, 0, {8, 16, 32, 64}},       // ages 1 2 3 4: found
        {128, 3, {8, 16, 32, 128}},    // ages 4 2 3 4: none of age 0 or 1, the last entry
        {256, 1, {8, 256, 32, 128}},   // ages 3 1 2 4: the last of age 1
        {512, 2, {8, 256, 512, 128}},  // ages 2 4 1 3
        {16, 0, {16, 256, 512, 128}},  // ages 1 3 4 2
        {1024, 3, {16, 256, 512, 1024}}, // ages 4 2 3 1
    };
    std::thread([&] {
        // The exceptions raised below go into this thread's own pool.
        KTAutoreleasePool* threadPool = KTNewObject<KTAutoreleasePool>();
        // In the empty cache the first request fills entry 0, so base is the start of the four
        // entries and the differences below are indices. The first step then finds size 8 already
        // there.
        KTFFTCacheEntry* base = fftCacheForSize(8);
        for (const Step& step : steps) {
            // The ages listed above show the rule: a new set-up gets age 4 and lowers the others
            // by one, while a hit sets its own age to 4 and leaves the others alone. After 8 is
            // found again two entries have age 4 and none has age 1, which is why 128 takes the
            // last entry.
            KTFFTCacheEntry* entry = fftCacheForSize(step.size);
            EXPECT_EQ(entry - base, step.entry) << step.size;
            EXPECT_EQ(entry->size, step.size);
            EXPECT_EQ(entry->halfSize, step.size / 2);
            EXPECT_EQ(entry->age, 4);
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(base[i].size, step.held[i]) << "after " << step.size << ", entry " << i;
        }
        // The transform runs on the entry it is given.
        std::vector<float> x = randomValues(8192 + 1, 12), y = x;
        // 8192 is the largest size that works. Its round trip scales by 4096, and checking each
        // 511th value is enough to cover the whole length.
        drealftvDSP(y.data(), 8192, 1);
        drealftvDSP(y.data(), 8192, -1);
        for (int i = 1; i <= 8192; i += 511)
            EXPECT_NEAR(y[size_t(i)], 4096 * x[size_t(i)], 2e-2) << i;
        for (int size : {4, 6, 16384}) {
            KTException* caught = KTCatchException([&] { fftCacheForSize(size); });
            if (!caught) {
                // A fatal assertion would return from the thread's function here and skip the
                // release of the pool below.
                ADD_FAILURE() << size << " raised nothing";
                continue;
            }
            EXPECT_STREQ(caught->getName()->getCString(), "KTMathException");
        }
        // The caught exceptions belong to this pool, so it may go only after their names have been
        // read.
        threadPool->release();
    }).join();
}

TEST_F(TextbookFourierTest, TwoTransformsAtOnceAndTheirCorrelation)
{
    const int n = 32;
    std::vector<float> a = randomValues(n + 1, 10), b = randomValues(n + 1, 11);
    std::vector<float> f1(2 * n + 1), f2(2 * n + 1), single(2 * n + 1, 0.0f);
    twofft(a.data(), b.data(), f1.data(), f2.data(), n);
    // Complex values are stored as real and imaginary pairs from index 1, so b goes to the odd
    // indices and the imaginary parts stay zero.
    for (int i = 0; i < n; ++i)
        single[size_t(2 * i + 1)] = b[size_t(i + 1)];
    // The second spectrum from the combined transform must match the one b gets when transformed
    // alone; a mistake in separating the two would show as a trace of a.
    dfour1(single.data(), n, 1);
    for (int i = 1; i <= 2 * n; ++i)
        EXPECT_NEAR(f2[size_t(i)], single[size_t(i)], 1e-4) << i;
    std::vector<float> viaTwo(n + 1), viaPlatform(n + 1);
    // correl is compared with the zero-based correlation in a test above, so agreement here ties
    // this form to the same sums.
    correl_orig(a.data(), b.data(), n, viaTwo.data());
    correl(a.data(), b.data(), n, viaPlatform.data());
    for (int j = 1; j <= n; ++j)
        EXPECT_NEAR(viaTwo[size_t(j)], viaPlatform[size_t(j)], 1e-4) << j;
}

TEST_F(TextbookFourierTest, ScaledSingleTransformsPutNyquistLastAndRestoreTheSamples)
{
    const int n = 16;
    // The spectrum takes n + 2 floats: n / 2 + 1 pairs, with the highest frequency in a pair of
    // its own at n and n + 1.
    std::vector<float> x(n, 0.5f), out(n + 2), back(n);
    for (int i = 0; i < n; i += 2)
        x[size_t(i)] += 0.25f;
    // Even samples are 0.75 and odd ones 0.5. The mean is 0.625, and the alternating sum is 8 *
    // 0.25 = 2, which 2/16 scales to 0.25.
    KTSingleNormalFft(x.data(), out.data(), n);
    EXPECT_NEAR(out[0], 2 * 0.625f, 1e-5); // (2/n) sum: twice the mean
    EXPECT_EQ(out[1], 0);
    EXPECT_NEAR(out[size_t(n)], 0.25f, 1e-5); // (2/n) times the alternating sum
    EXPECT_EQ(out[size_t(n + 1)], 0);
    // The destination comes first here, whereas the forward call takes the source first. No
    // further scaling is needed to get the samples back.
    KTSingleInverseFft(back.data(), out.data(), n);
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(back[size_t(i)], x[size_t(i)], 1e-5) << i;
}

} // namespace
