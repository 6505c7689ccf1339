/*
 * Checks the analysis filters against results worked out by hand or by a second, plainly written
 * implementation. Most of the filters work in place on the caller's array, so a test copies its
 * input first where it compares against it later. The recursive smoothing is measured against
 * referenceSmoothing, the other forms against short arrays whose results can be followed on paper.
 * The last tests cover fraction approximation and the work arrays each thread keeps for itself.
 */
#include "../ModelTestSupport.h"

#include "Common/Model/Analysis/Filters.h"
#include "Common/Model/Melody/TZPosValue.h"
#include "KTFoundation/Collections/KTList.h"

#include <cmath>
#include <thread>
#include <vector>

namespace {

class FiltersTest : public ModelTest {};

// The smoothing written out plainly from its definition, for comparison.
std::vector<double> referenceSmoothing(std::vector<double> x, double width, int marginType, double startMargin, double endMargin, bool both)
{
    const int n = int(x.size());
    // The decay per sample follows from the width: width 3 gives a = exp(-2.5 / 3), about 0.435.
    // The margin length m reverses that formula, so it comes out near the width, but never below
    // one sample.
    const double a = std::exp(-2.5 / width);
    const int m = std::max(1, int(-2.5 / std::log(a)));
    // Holds m margin samples, the n values and m more margin samples, so x[i] sits at p[m + i].
    std::vector<double> p(size_t(n + 2 * m));
    for (int i = 1; i <= m; ++i) {
        // Mirrored positions are held inside the data: a margin longer than the input repeats the
        // far end sample instead of indexing outside it.
        int before = std::min(i, n - 1), after = std::max(n - 1 - i, 0);
        double s = 0, e = 0;
        // Type 0 matches no case and leaves both margins at zero. Type 2 mirrors the values about
        // the end sample without repeating it. Type 3 also flips them around its height: x[0] =
        // 0.2 and x[1] = 1.5 put 2 * 0.2 - 1.5 = -1.1 before the start.
        switch (marginType) {
        case 1: s = x[0]; e = x[size_t(n - 1)]; break;
        case 2: s = x[size_t(before)]; e = x[size_t(after)]; break;
        case 3: s = 2 * x[0] - x[size_t(before)]; e = 2 * x[size_t(n - 1)] - x[size_t(after)]; break;
        case 4: s = startMargin; e = endMargin; break;
        }
        p[size_t(m - i)] = s;
        p[size_t(m + n - 1 + i)] = e;
    }
    for (int i = 0; i < n; ++i)
        p[size_t(m + i)] = x[size_t(i)];
    // Starting from the first padded sample, not from zero, makes the first output equal its
    // input, so no step is added at the beginning.
    double state = p[0];
    for (double& v : p) {
        state = a * state + (1 - a) * v;
        v = state;
    }
    // The backward pass carries on from the last forward state and runs over the margins too. It
    // undoes the delay of the forward pass.
    if (both)
        for (int i = n + 2 * m - 1; i >= 0; --i) {
            state = a * state + (1 - a) * p[size_t(i)];
            p[size_t(i)] = state;
        }
    return std::vector<double>(p.begin() + m, p.begin() + m + n);
}

TEST_F(FiltersTest, ZeroPhaseSmoothingFollowsItsDefinitionForEveryMarginType)
{
    std::vector<double> input = {0.2, 1.5, -0.4, 3.0, 2.2, 2.0, -1.0, 0.5, 0.7, 4.0, 1.0};
    for (int marginType = 0; marginType <= 4; ++marginType)
        for (bool both : {true, false}) {
            // Type 4 goes through the form that takes the two margin values. That form wants the
            // decay factor where the other takes the width, so exp(-2.5 / 3.0) stands for the same
            // width of 3. For types 0 to 3 the reference ignores the -2 and 5.
            std::vector<double> values = input;
            if (marginType == 4)
                Filters_filter_recursiveDouble(values.data(), int(values.size()), std::exp(-2.5 / 3.0), 4, -2.0, 5.0, both);
            else
                Filters_filter_double(values.data(), int(values.size()), 3.0, marginType, both);
            std::vector<double> expected = referenceSmoothing(input, 3.0, marginType, -2.0, 5.0, both);
            for (size_t i = 0; i < input.size(); ++i)
                EXPECT_NEAR(values[i], expected[i], 1e-9) << "margin " << marginType << " both " << both << " index " << i;
        }
}

TEST_F(FiltersTest, FloatAndDoubleSmoothingAgree)
{
    std::vector<float> f = {1, 4, 2, 8, 5, 7};
    std::vector<double> d(f.begin(), f.end());
    Filters_filter(f.data(), 6, 2.5f, 2);
    Filters_filter_double(d.data(), 6, 2.5, 2);
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(f[size_t(i)], d[size_t(i)], 1e-5);
}

TEST_F(FiltersTest, ConstantStaysWithRepeatedEdgesAndSagsTowardsZeroMargins)
{
    std::vector<float> edge(20, 3.0f), zeros(20, 3.0f);
    Filters_filter(edge.data(), 20, 4.0f, 1);
    Filters_filter(zeros.data(), 20, 4.0f, 0);
    for (float v : edge)
        EXPECT_NEAR(v, 3.0f, 1e-5);
    // Zeros beyond the ends pull the outer values down, while the middle is far enough away to
    // keep more of its height.
    EXPECT_LT(zeros.front(), 2.5f);
    EXPECT_LT(zeros.back(), 2.5f);
    EXPECT_GT(zeros[10], zeros.front());
}

TEST_F(FiltersTest, WidthsBelowOneLeaveEverySmoothingFormUnchanged)
{
    const std::vector<float> input = {1, 9, 2, 8};
    std::vector<float> a = input, b = input, c = input, d = input;
    Filters_filter(a.data(), 4, 0.5f, 1);
    Filters_filterOld(b.data(), 4, 0.9f, 1);
    Filters_filterWithMarginValues(c.data(), 4, 0.0f, 1, 1);
    Filters_filterWithMarginValuesOld(d.data(), 4, 0.99f, 1, 1);
    // Compared exactly, not within a tolerance: the values must come back untouched, and a width
    // of 0 counts as below one too.
    EXPECT_EQ(a, input);
    EXPECT_EQ(b, input);
    EXPECT_EQ(c, input);
    EXPECT_EQ(d, input);
}

TEST_F(FiltersTest, CosineWindowSmoothingIsANormalisedKernel)
{
    // Width 2: half length 1, taps cos(pi/4), 1, cos(pi/4).
    std::vector<float> values = {0, 0, 6, 0, 0};
    Filters_filterOld(values.data(), 5, 2.0f, 0);
    // The taps sum to about 2.414, so the single 6 spreads to about 1.757, 2.485 and 1.757, which
    // add up to 6 again. The outermost values lie two samples away and receive nothing.
    const float side = float(std::cos(M_PI / 4)), sum = 1 + 2 * side;
    EXPECT_NEAR(values[1], 6 * side / sum, 1e-5);
    EXPECT_NEAR(values[2], 6 / sum, 1e-5);
    EXPECT_NEAR(values[3], 6 * side / sum, 1e-5);
    EXPECT_NEAR(values[0], 0, 1e-6);
    std::vector<float> constant(8, 2.0f);
    Filters_filter_nonrecursive(constant.data(), 8, 3.0f, 1);
    for (float v : constant)
        EXPECT_NEAR(v, 2.0f, 1e-5);
}

TEST_F(FiltersTest, CurveFromPeaksAddsBumpsAndNormalises)
{
    KTList* peaks = KTList::createWithObjects(TZPosValue::createWith(2.4, 2.0), TZPosValue::createWith(7.0, 4.0), nullptr);
    std::vector<float> curve(10, -1.0f);
    int maximumIndex = -1;
    // The peak at 2.4 lands on index 2. Dividing by the highest peak turns the heights 2 and 4
    // into 0.5 and 1. The -1 the curve starts with must be gone even where no peak reaches, as at
    // index 0.
    Filters_makeFilteredCurveFromPeaks(curve.data(), 10, 2.0f, peaks, 1, &maximumIndex);
    EXPECT_EQ(maximumIndex, 7);
    EXPECT_FLOAT_EQ(curve[7], 1.0f);
    EXPECT_NEAR(curve[2], 0.5f, 1e-6);
    EXPECT_NEAR(curve[0], 0.0f, 1e-6);
    EXPECT_NEAR(curve[6], float(std::cos(M_PI / 4)), 1e-5);
}

TEST_F(FiltersTest, RunningMedians)
{
    std::vector<float> values = {5, 1, 9, 2, 8, 3};
    // With one neighbour on each side the inner medians are those of 5 1 9, 1 9 2, 9 2 8 and 2 8
    // 3. The first and last values have no full window and stay.
    Filters_medianFilter(values.data(), 6, 1);
    EXPECT_EQ(values, (std::vector<float>{5, 5, 2, 8, 3, 3}));

    std::vector<float> tooShort = {3, 1, 2};
    // Two neighbours on each side need five values; three are returned as they came.
    Filters_medianFilter(tooShort.data(), 3, 2);
    EXPECT_EQ(tooShort, (std::vector<float>{3, 1, 2}));

    // Windows of 1, 3, 5, ... at the start and shrinking the same way at the end.
    std::vector<float> fast = {9, 1, 5, 7, 3, 8, 2};
    Filters_medianFilterFastFloat(fast.data(), 7, 2);
    EXPECT_EQ(fast, (std::vector<float>{9, 5, 5, 5, 5, 3, 2}));
    std::vector<int> fastInt = {4, 0, 4, 0};
    // No window of five fits into four values, so the inner two use three values each: 4 0 4 gives
    // 4, and 0 4 0 gives 0.
    Filters_medianFilterFastInt(fastInt.data(), 4, 2);
    EXPECT_EQ(fastInt, (std::vector<int>{4, 4, 0, 0}));
}

TEST_F(FiltersTest, MedianOfAllValuesTakesTheUpperMiddle)
{
    const float even[] = {4, 1, 3, 2};
    const float odd[] = {7, -1, 3};
    // Sorted, the even case is 1 2 3 4, and the upper of the two middle values is 3. A count of
    // zero answers 0.
    EXPECT_FLOAT_EQ(Filters_medianOfAllValues(even, 4), 3);
    EXPECT_FLOAT_EQ(Filters_medianOfAllValues(odd, 3), 3);
    EXPECT_FLOAT_EQ(Filters_medianOfAllValues(odd, 0), 0);
}

TEST_F(FiltersTest, BandSplitSeparatesRumbleFromTone)
{
    const int n = 4410;
    const float rate = 44100;
    std::vector<float> low(n), high(n), input(n), lowOnly(n);
    for (int i = 0; i < n; ++i)
        input[size_t(i)] = 0.5f + std::sin(2 * float(M_PI) * 2000 * i / rate);
    Filters_separateSignalToHiAndLo(n, input.data(), high.data(), low.data(), -40, 200, 0.7f, rate, true);
    double highMean = 0;
    // Only the middle half is averaged, away from the ends. It spans 2205 samples, 100 whole
    // cycles of the tone, so the tone itself adds nothing and a remaining mean would be the 0.5
    // offset leaking through.
    for (int i = n / 4; i < 3 * n / 4; ++i)
        highMean += high[size_t(i)];
    highMean /= n / 2;
    EXPECT_NEAR(highMean, 0.0, 0.02);
    for (int i = 0; i < n; ++i)
        ASSERT_NEAR(low[size_t(i)] + high[size_t(i)], input[size_t(i)], 1e-6);
    // Only a low output: the tone goes, the offset stays.
    Filters_separateSignalToHiAndLo(n, input.data(), nullptr, lowOnly.data(), -40, 200, 0.7f, rate, true);
    for (int i = n / 4; i < 3 * n / 4; ++i)
        ASSERT_NEAR(lowOnly[size_t(i)], 0.5f, 0.05f) << i;
    // Without outputs nothing is touched.
    Filters_separateSignalToHiAndLo(n, input.data(), nullptr, nullptr, -40, 200, 0.7f, rate);
}

TEST_F(FiltersTest, MovingAverageAndMaximumAreCentred)
{
    std::vector<float> average = {0, 0, 4, 0, 0, 8, 0};
    // An even region reaches one value further forward than back: each result is the mean of a
    // value and its successor, so the 4 at index 2 shows up at 1 and 2.
    Filters_floatingDownsamplingWithRegionSize(average.data(), 7, 2);
    EXPECT_EQ(average, (std::vector<float>{0, 2, 2, 0, 4, 4, 0}));
    std::vector<float> maximum = {1, -5, 2, 0, 0, 0, 3};
    // The maximum is taken over magnitudes: -5 counts as 5 and reaches one place to either side.
    Filters_floatingMaximumWithRegionSize(maximum.data(), 7, 3);
    EXPECT_EQ(maximum, (std::vector<float>{5, 5, 5, 2, 0, 3, 3}));
    std::vector<float> untouched = {1, 2, 3};
    Filters_floatingMaximumWithRegionSize(untouched.data(), 3, 1);
    EXPECT_EQ(untouched, (std::vector<float>{1, 2, 3}));
}

TEST_F(FiltersTest, ContinuedFractions)
{
    struct Case {
        double x;
        int limit, numerator, denominator;
    };
    // The limit holds for numerator and denominator alike.
    for (Case c : {Case{0.75, 100, 3, 4}, Case{M_PI, 10, 3, 1}, Case{M_PI, 30, 22, 7}, Case{M_PI, 400, 355, 113}, Case{2.0, 10, 2, 1}}) {
        // For pi with limit 10 the next fraction, 22/7, fails on its numerator although 7 would
        // fit, so 3/1 remains.
        int p = 0, q = 0;
        KettenbruchWithNumberLimit(c.x, &p, &q, c.limit);
        EXPECT_EQ(p, c.numerator) << c.x;
        EXPECT_EQ(q, c.denominator) << c.x;
    }
    int p = -7, q = -7;
    // Zero has no expansion here and leaves the output as it was.
    KettenbruchFor(0, &p, &q, 5, 1);
    EXPECT_EQ(p, -7);
    KettenbruchFor(1.5, &p, &q, 0, 1);
    EXPECT_EQ(p, 1);
    EXPECT_EQ(q, 1);
    // Either bound ends the expansion. 3 misses pi by about 0.14, more than 0.1, so it goes on to
    // 22/7; in the last call the limit of 1 stops it at 3 long before the tolerance is met.
    KettenbruchFor(M_PI, &p, &q, 10, 0.1);
    EXPECT_EQ(p, 22);
    EXPECT_EQ(q, 7);
    KettenbruchFor(M_PI, &p, &q, 1, 0.0001);
    EXPECT_EQ(p, 3);
    EXPECT_EQ(q, 1);
}

TEST_F(FiltersTest, WorkArraysBelongToTheCallingThread)
{
    float* here = Filters_get_filteredValues_array(64);
    float* there = nullptr;
    // The first array is still held while the thread asks for its own, so equal addresses would
    // mean a shared array. The thread frees its array before it ends, so the pointer is only
    // compared, never read.
    std::thread([&] { there = Filters_get_filteredValues_array(64); Filters_free_filter_arrays(); }).join();
    EXPECT_NE(here, there);
    EXPECT_EQ(Filters_get_filteredValues_array(32), here);
    Filters_free_filter_arrays();
}

} // namespace
