#include "../ModelTestSupport.h"

#include "Common/Model/Analysis/KTCorrelator.h"
#include "Common/Model/Analysis/KTCubicInterpolator.h"
#include "KTFoundation/Runtime/KTException.h"

#include <cmath>
#include <random>
#include <vector>

namespace {

class CorrelatorTest : public ModelTest {};

std::vector<float> randomValues(int n, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    std::vector<float> v(size_t(n), 0.0f);
    for (float& x : v)
        x = sample(random);
    return v;
}

TEST_F(CorrelatorTest, CyclicCorrelationMatchesTheSumOverShiftedProducts)
{
    const int n = 64;
    std::vector<float> a = randomValues(n, 1), b = randomValues(n, 2), result(n);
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
    correl(a.data(), b.data(), n, ans.data());
    Correlator_correlationFor_size_toResult(a.data() + 1, b.data() + 1, n, zeroBased.data());
    for (int j = 1; j <= n; ++j)
        EXPECT_FLOAT_EQ(ans[size_t(j)], zeroBased[size_t(j - 1)]);
}

TEST_F(CorrelatorTest, AutocorrelationPeaksAtLagZero)
{
    const int n = 128;
    std::vector<float> a = randomValues(n, 5), result(n);
    Correlator_autocorrelationFor_size_toResult(a.data(), n, result.data());
    for (int lag = 1; lag < n; ++lag)
        EXPECT_LT(result[size_t(lag)], result[0]);
}

TEST_F(CorrelatorTest, NonCyclicAutocorrelationOfAShortSignal)
{
    std::vector<float> data = {0, 1, 2, 3, 0}; // from index 1
    std::vector<float> ans(2 * 4 + 2, -1.0f);
    noncyclic_autocorrel(data.data(), 4, ans.data());
    const float expected[] = {14, 8, 3, 0, 0};
    for (int k = 0; k < 5; ++k)
        EXPECT_NEAR(ans[size_t(k + 1)], expected[k], 1e-5) << "lag " << k;
}

TEST_F(CorrelatorTest, CosineTransformMatchesItsDefinitionAndInvertsItself)
{
    const int n = 32;
    std::vector<float> y = randomValues(n + 2, 6), original = y;
    cosft1(y.data(), n);
    for (int k = 0; k <= n; ++k) {
        double expected = 0.5 * (original[1] + (k % 2 ? -1 : 1) * original[size_t(n + 1)]);
        for (int j = 1; j < n; ++j)
            expected += original[size_t(j + 1)] * std::cos(M_PI * j * k / n);
        EXPECT_NEAR(y[size_t(k + 1)], expected, 1e-4) << k;
    }
    cosft1(y.data(), n);
    for (int k = 0; k <= n; ++k)
        EXPECT_NEAR(y[size_t(k + 1)] * 2.0f / n, original[size_t(k + 1)], 1e-4) << k;
}

TEST_F(CorrelatorTest, UnsupportedSizesRaiseTheMathException)
{
    std::vector<float> a(20000), b(20000), r(40000);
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
    EXPECT_EQ(Correlator_get_auxTable1(10), first);
    float* grown = Correlator_get_auxTable1(5000);
    grown[4999] = 1; // addressable
    EXPECT_NE(Correlator_get_correlator_array(4), grown);
}

TEST(CubicInterpolation, PassesThroughTheInnerValuesAndReproducesCubics)
{
    EXPECT_FLOAT_EQ(KTInterpolateEquidistantValuesCubically(3, 5, -2, 8, 0), 5);
    EXPECT_FLOAT_EQ(KTInterpolateEquidistantValuesCubically(3, 5, -2, 8, 1), -2);
    auto cubic = [](float x) { return 0.5f * x * x * x - x * x + 2 * x - 1; };
    for (float t : {0.25f, 0.5f, 0.8f})
        EXPECT_NEAR(KTInterpolateEquidistantValuesCubically(cubic(-1), cubic(0), cubic(1), cubic(2), t), cubic(t), 1e-5);
}

TEST(CubicInterpolation, NaturalSplineHasZeroCurvatureAtItsEndsAndOnALine)
{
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
    EXPECT_NEAR(second[3], 12.0f / 7, 1e-5);
    EXPECT_NEAR(second[4], 18.0f / 7, 1e-5);
}

} // namespace
