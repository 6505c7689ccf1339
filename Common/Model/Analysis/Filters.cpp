/*
 * Smooths, ranks and splits sampled curves, and approximates numbers by fractions. The file-local
 * templates do the work for float and double, while the exported functions pick the type, the
 * margin handling and the directions. Both smoothing filters first extend their input into the
 * thread's padded array, and the cosine code also builds its taps in the kernel array. The getters
 * return these same arrays, so a filter call overwrites what a caller left in them. The band
 * split, the moving windows and the running medians keep their state in locals instead.
 */
#include "Common/Model/Analysis/Filters.h"

#include "Common/Model/Melody/TZPosValue.h"
#include "KTFoundation/Collections/KTList.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

template <class T>
struct WorkArray {
    std::vector<T> values;
    // Grows to exactly the count asked for; the contents are not cleared.
    T* get(int count)
    {
        // A request that fits returns the same pointer with its old contents; one that grows the
        // array invalidates the pointers handed out before.
        if (count > int(values.size())) {
            // Dropping the old block first means that both blocks never exist together and that
            // resize has no old values to move.
            values = std::vector<T>();
            values.resize(size_t(count));
        }
        return values.data();
    }
    void free() { values = std::vector<T>(); }
};

thread_local WorkArray<float> gKernel, gPadded;
thread_local WorkArray<double> gKernelDouble, gPaddedDouble;

template <class T> WorkArray<T>& kernelArray();
template <> WorkArray<float>& kernelArray<float>() { return gKernel; }
template <> WorkArray<double>& kernelArray<double>() { return gKernelDouble; }
template <class T> WorkArray<T>& paddedArray();
template <> WorkArray<float>& paddedArray<float>() { return gPadded; }
template <> WorkArray<double>& paddedArray<double>() { return gPaddedDouble; }

// The value i places before the start (i >= 1) for a margin type.
template <class T>
T startMarginValue(const T* x, int n, int i, int marginType, T startMargin)
{
    // Types 2 and 3 clamp the index to the far end, so a margin longer than the array repeats that
    // value instead of reading outside. With x = 5, 7, 6 and i = 1, type 2 gives 7 and type 3
    // gives 2 * 5 - 7 = 3.
    switch (marginType) {
    case 1: return x[0];
    case 2: return x[std::min(i, n - 1)];
    case 3: return 2 * x[0] - x[std::min(i, n - 1)];
    case 4: return startMargin;
    default: return 0;
    }
}

template <class T>
T endMarginValue(const T* x, int n, int i, int marginType, T endMargin)
{
    switch (marginType) {
    case 1: return x[n - 1];
    case 2: return x[std::max(n - 1 - i, 0)];
    case 3: return 2 * x[n - 1] - x[std::max(n - 1 - i, 0)];
    case 4: return endMargin;
    default: return 0;
    }
}

// Fills m margin values before and after the n values.
template <class T>
T* padded(const T* x, int n, int m, int marginType, T startMargin, T endMargin)
{
    // The layout is m leading margin values, the n values, then m trailing ones. With n = 3 and m
    // = 2 the values sit at p[2] to p[4], and i = 1 fills their neighbours p[1] and p[5].
    T* p = paddedArray<T>().get(n + 2 * m);
    for (int i = 1; i <= m; ++i) {
        p[m - i] = startMarginValue(x, n, i, marginType, startMargin);
        p[m + n - 1 + i] = endMarginValue(x, n, i, marginType, endMargin);
    }
    std::copy(x, x + n, p + m);
    return p;
}

template <class T>
void filterRecursive(T* values, int n, T a, int marginType, T startMargin, T endMargin, bool bothDirections)
{
    // The negated comparisons reject a NaN as well; inside (0, 1) the logarithm below is negative,
    // never zero.
    if (n < 1 || !(a > 0) || !(a < 1))
        return;
    // Undoes the formula of filterByWidth, so the margin is about one width long: a = 0.5 gives
    // 2.5 / 0.693 = 3.6, hence m = 3.
    int m = std::max(1, int(-2.5 / std::log(double(a))));
    T* p = padded(values, n, m, marginType, startMargin, endMargin);
    // Running over the leading margin lets the state settle before the first real value, whose
    // output would otherwise depend on an arbitrary start.
    T s = p[0];
    for (int i = 0; i < m; ++i)
        s = (s - p[i]) * a + p[i];
    for (int i = 0; i < n; ++i) {
        s = (s - values[i]) * a + values[i];
        values[i] = s;
    }
    // The forward pass continues through the trailing margin and stores its output there, because
    // the backward pass must start from smoothed values.
    for (int i = m + n; i < n + 2 * m; ++i) {
        s = (s - p[i]) * a + p[i];
        p[i] = s;
    }
    if (!bothDirections)
        return;
    // s still holds the last forward output. This run only brings the state back to the end of the
    // real values, so nothing is stored.
    for (int i = n + 2 * m - 1; i >= m + n; --i)
        s = (s - p[i]) * a + p[i];
    for (int i = n - 1; i >= 0; --i) {
        s = (s - values[i]) * a + values[i];
        values[i] = s;
    }
}

template <class T>
void filterByWidth(T* values, int n, T width, int marginType, T startMargin, T endMargin, bool bothDirections)
{
    if (!(width >= 1))
        return;
    filterRecursive<T>(values, n, T(std::exp(-2.5 / double(width))), marginType, startMargin, endMargin, bothDirections);
}

// The cosine kernel of half length h, not normalised; k[h + i] for |i| <= h.
template <class T>
T* cosineKernel(T width, int h)
{
    // The shifted sine equals cos(i * pi / (2 * width)), which reaches zero at |i| = width.
    // Callers keep h below the width, so the taps stay positive: width 4 gives h = 3 and 1, 0.92,
    // 0.71, 0.38 from the centre outwards.
    T* k = kernelArray<T>().get(2 * h + 1);
    for (int i = -h; i <= h; ++i)
        k[h + i] = i == 0 ? T(1) : T(std::sin(i * (M_PI / 2) / double(width) + M_PI / 2));
    return k;
}

template <class T>
void filterCosine(T* values, int n, T width, int marginType, T startMargin, T endMargin)
{
    if (n < 1 || !(width >= 1))
        return;
    // The small subtraction keeps a whole width from adding zero taps at both ends. A width of 1
    // gives h = 0, a single tap that changes nothing.
    int h = int(width - T(0.001));
    T* k = cosineKernel(width, h);
    T sum = 1;
    for (int i = 1; i <= h; ++i)
        sum += 2 * k[h + i];
    // The sums read only this copy, so results already stored in values do not enter later ones.
    T* p = padded(values, n, h, marginType, startMargin, endMargin);
    for (int j = 0; j < n; ++j) {
        T acc = 0;
        for (int i = 0; i <= 2 * h; ++i)
            acc += k[i] * p[j + i];
        values[j] = acc / sum;
    }
}

// Slides a sorted window over the input and writes its median at the window's centre. The window
// grows to 2 * radius + 1 values, moves along, then shrinks from the left, so every element gets a
// median even when the array is shorter than a full window.
template <class T>
void medianFilterFast(T* values, int count, int radius)
{
    if (count < 1 || radius < 1)
        return;
    const int w = 2 * radius + 1;
    // Values leaving the window are looked up here, since the array itself is overwritten on the
    // way.
    std::vector<T> original(values, values + count);
    std::vector<T> window;
    window.reserve(size_t(w));
    int lo = 0;
    // Only an odd length has a middle element. With 5 values and radius 1, the lengths 1, 3, 3, 3,
    // 1 write elements 0 to 4, and the lengths of 2 in between write nothing.
    auto writeCentre = [&](int hiInclusive) {
        int e = hiInclusive - lo + 1;
        if (e % 2 == 1)
            values[lo + (e - 1) / 2] = window[size_t((e - 1) / 2)];
    };
    for (int hi = 0; hi < count; ++hi) {
        if (hi - lo + 1 > w) {
            // In the sorted window lower_bound lands on an element equal to the leaving value, so
            // exactly one of several duplicates goes.
            window.erase(std::lower_bound(window.begin(), window.end(), original[size_t(lo)]));
            ++lo;
        }
        window.insert(std::upper_bound(window.begin(), window.end(), original[size_t(hi)]), original[size_t(hi)]);
        writeCentre(hi);
    }
    while (lo < count - 1) {
        window.erase(std::lower_bound(window.begin(), window.end(), original[size_t(lo)]));
        ++lo;
        writeCentre(count - 1);
    }
}

// One biquad section in direct form I, in double precision.
struct Biquad {
    double b0, b1, b2, a1, a2; // normalised by a0

    // Under a constant input all delayed values are equal, and the output settles at this multiple
    // of it.
    double dcGain() const { return (b0 + b1 + b2) / (1 + a1 + a2); }

    // Runs over count values from in to out (which may be the same array),
    // forwards or backwards, starting from rest or from the steady state of
    // the first value it meets.
    void run(const float* in, float* out, int count, bool backwards, bool warmStart) const
    {
        int first = backwards ? count - 1 : 0;
        int step = backwards ? -1 : 1;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        if (warmStart) {
            x1 = x2 = in[first];
            y1 = y2 = in[first] * dcGain();
        }
        for (int i = 0, at = first; i < count; ++i, at += step) {
            // Reading the input before writing out[at], with the history held in locals, is what
            // allows in and out to be one array.
            double x = in[at];
            double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            out[at] = float(y);
        }
    }
};

Biquad shelf(bool lowShelf, double gainDB, double cutoff, double q, double sampleRate)
{
    // A is the square root of the amplitude gain, because the shelf's plateau is A * A: -20 dB
    // gives A = 0.316 and a plateau of 0.1.
    double A = std::pow(10.0, gainDB / 40.0);
    double w0 = 2 * M_PI * std::min(cutoff, sampleRate / 2) / sampleRate;
    double c = std::cos(w0);
    double term = std::sqrt(A) * std::sin(w0) / q;
    double b0, b1, b2, a0, a1, a2;
    if (lowShelf) {
        b0 = A * ((A + 1) - (A - 1) * c + term);
        b1 = 2 * A * ((A - 1) - (A + 1) * c);
        b2 = A * ((A + 1) - (A - 1) * c - term);
        a0 = (A + 1) + (A - 1) * c + term;
        a1 = -2 * ((A - 1) + (A + 1) * c);
        a2 = (A + 1) + (A - 1) * c - term;
    } else {
        b0 = A * ((A + 1) + (A - 1) * c + term);
        b1 = -2 * A * ((A - 1) + (A + 1) * c);
        b2 = A * ((A + 1) + (A - 1) * c - term);
        a0 = (A + 1) - (A - 1) * c + term;
        a1 = 2 * ((A - 1) - (A + 1) * c);
        a2 = (A + 1) - (A - 1) * c - term;
    }
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

// The convergents of x's continued fraction, one call per term; false when
// there is no further term.
struct Convergents {
    // The part still to be expanded: its whole part is the next term and its inverted fraction the
    // next rest. For 0.75 the convergents p / q are 0/1, 1/1 and 3/4.
    double rest;
    long long p = 1, q = 0, pPrevious = 0, qPrevious = 1;

    explicit Convergents(double x) : rest(x) {}

    bool next()
    {
        // The bound keeps the integer cast in range and also ends the expansion when rounding
        // leaves a tiny fraction with a huge inverse.
        if (!std::isfinite(rest) || std::fabs(rest) > 2e9)
            return false;
        // The cast truncates towards zero, so a negative x has negative terms and the sign can
        // land on either number: -0.75 passes through 1/-1 before -3/4.
        long long term = (long long)rest;
        long long pn = term * p + pPrevious, qn = term * q + qPrevious;
        pPrevious = p;
        qPrevious = q;
        p = pn;
        q = qn;
        double fraction = rest - double(term);
        rest = fraction == 0 ? INFINITY : 1.0 / fraction;
        return true;
    }
};

constexpr int kMaximumContinuedFractionTerms = 40;

} // namespace

float* Filters_get_filter_array(int count) { return gKernel.get(count); }
float* Filters_get_filteredValues_array(int count) { return gPadded.get(count); }
double* Filters_get_filter_double_array(int count) { return gKernelDouble.get(count); }
double* Filters_get_filteredValues_double_array(int count) { return gPaddedDouble.get(count); }

void Filters_free_filter_arrays()
{
    gKernel.free();
    gPadded.free();
    gKernelDouble.free();
    gPaddedDouble.free();
}

void Filters_filter_recursive(float* values, int count, float a, int marginType, float startMargin, float endMargin, char bothDirections)
{
    filterRecursive<float>(values, count, a, marginType, startMargin, endMargin, bothDirections != 0);
}

void Filters_filter_recursiveDouble(double* values, int count, double a, int marginType, double startMargin, double endMargin, char bothDirections)
{
    filterRecursive<double>(values, count, a, marginType, startMargin, endMargin, bothDirections != 0);
}

void Filters_filter(float* values, int count, float width, int marginType) { filterByWidth<float>(values, count, width, marginType, 0, 0, true); }
void Filters_filter(float* values, int count, float width, int marginType, char bothDirections)
{
    filterByWidth<float>(values, count, width, marginType, 0, 0, bothDirections != 0);
}
void Filters_filter_double(double* values, int count, double width, int marginType) { filterByWidth<double>(values, count, width, marginType, 0, 0, true); }
void Filters_filter_double(double* values, int count, double width, int marginType, char bothDirections)
{
    filterByWidth<double>(values, count, width, marginType, 0, 0, bothDirections != 0);
}
void Filters_filterWithMarginValues(float* values, int count, float width, float startMargin, float endMargin)
{
    filterByWidth<float>(values, count, width, 4, startMargin, endMargin, true);
}

void Filters_filterOld(float* values, int count, float width, int marginType) { filterCosine<float>(values, count, width, marginType, 0, 0); }
void Filters_filter_nonrecursive(float* values, int count, float width, int marginType) { Filters_filterOld(values, count, width, marginType); }
void Filters_filter_doubleOld(double* values, int count, double width, int marginType) { filterCosine<double>(values, count, width, marginType, 0, 0); }
void Filters_filter_double_nonrecursive(double* values, int count, double width, int marginType) { Filters_filter_doubleOld(values, count, width, marginType); }
void Filters_filterWithMarginValuesOld(float* values, int count, float width, float startMargin, float endMargin)
{
    filterCosine<float>(values, count, width, 4, startMargin, endMargin);
}

void Filters_makeFilteredCurveFromPeaks(float* curve, int count, float width, KTList* peaks, char normalise, int* maximumIndex)
{
    // Returning here leaves both curve and maximumIndex untouched.
    if (!(width >= 1) || count < 1)
        return;
    int h = int(width - 0.001f);
    float* k = cosineKernel<float>(width, h);
    std::fill(curve, curve + count, 0.0f);
    for (int i = 0; peaks && i < peaks->getCount(); ++i) {
        TZPosValue* peak = static_cast<TZPosValue*>(peaks->getObjectAtIndex(i));
        // A peak of value 2 at 10.3 with width 4 is centred on 10 and reaches from 7 to 13, adding
        // 2 at 10 and 1.41 at 8 and 12. Overlapping bumps add up, and parts beyond the ends are
        // dropped.
        int centre = int(0.5 + peak->position);
        for (int j = 0; j <= 2 * h; ++j) {
            int at = centre - h + j;
            if (at >= 0 && at < count)
                curve[at] += float(peak->value) * k[j];
        }
    }
    if (!normalise && !maximumIndex)
        return;
    // Starting from 0 with a strict comparison finds the first of equal maxima, and reports -1
    // without normalising when nothing is positive.
    float maximum = 0;
    int found = -1;
    for (int i = 0; i < count; ++i)
        if (curve[i] > maximum) {
            maximum = curve[i];
            found = i;
        }
    if (maximumIndex)
        *maximumIndex = found;
    if (normalise && maximum > 0)
        for (int i = 0; i < count; ++i)
            curve[i] /= maximum;
}

void Filters_medianFilter(float* values, int count, int radius)
{
    if (radius < 0 || 2 * radius + 1 > count)
        return;
    // Each window must see unfiltered values, so the medians are collected apart and copied back
    // at the end.
    std::vector<float> medians(static_cast<size_t>(count));
    std::vector<float> window(size_t(2 * radius + 1));
    for (int i = radius; i < count - radius; ++i) {
        std::copy(values + i - radius, values + i + radius + 1, window.begin());
        std::nth_element(window.begin(), window.begin() + radius, window.end());
        medians[size_t(i)] = window[size_t(radius)];
    }
    std::copy(medians.begin() + radius, medians.end() - radius, values + radius);
}

void Filters_medianFilterFastInt(int* values, int count, int radius) { medianFilterFast<int>(values, count, radius); }
void Filters_medianFilterFastFloat(float* values, int count, int radius) { medianFilterFast<float>(values, count, radius); }

float Filters_medianOfAllValues(const float* values, int count)
{
    if (count < 1)
        return 0;
    float* sorted = gPadded.get(count);
    std::copy(values, values + count, sorted);
    std::sort(sorted, sorted + count);
    // An even count yields the upper of the two middle values: 1, 2, 3, 4 gives 3.
    return sorted[count / 2];
}

void Filters_separateSignalToHiAndLo(int count, const float* input, float* high, float* low, float gainDB, float cutoff, float q, float sampleRate)
{
    Filters_separateSignalToHiAndLo(count, input, high, low, gainDB, cutoff, q, sampleRate, false);
}

void Filters_separateSignalToHiAndLo(int count, const float* input, float* high, float* low, float gainDB, float cutoff, float q, float sampleRate, bool warmStart)
{
    if (!input || (!high && !low) || count < 1 || !(sampleRate > 0) || !(q > 0))
        return;
    if (high) {
        // The second, backward run cancels the phase shift of the first and doubles the gain in
        // decibels, so -20 acts as -40. The low band is the difference, so both bands add up to
        // the input within rounding; this needs high to be a separate array from input.
        Biquad lowShelf = shelf(true, gainDB, cutoff, q, sampleRate);
        lowShelf.run(input, high, count, false, warmStart);
        lowShelf.run(high, high, count, true, warmStart);
        if (low)
            for (int i = 0; i < count; ++i)
                low[i] = input[i] - high[i];
        return;
    }
    // Without a high output the low band is filtered directly, so it is not the same curve as the
    // difference above.
    Biquad highShelf = shelf(false, gainDB, cutoff, q, sampleRate);
    highShelf.run(input, low, count, false, warmStart);
    highShelf.run(low, low, count, true, warmStart);
}

void Filters_floatingDownsamplingWithRegionSize(float* values, int count, int n)
{
    if (n < 2)
        return;
    std::vector<float> ring(size_t(n), 0.0f);
    double sum = 0;
    for (int i = 0; i < count; ++i) {
        // The slot holds the value from n steps ago, or 0 during the first n, so the sum spans the
        // last n values. With n = 4, element 0 becomes (v0 + v1 + v2) / 4.
        float& slot = ring[size_t(i % n)];
        sum += values[i] - slot;
        slot = values[i];
        // Results land n / 2 places behind the read position, so no unread value is overwritten;
        // the last n / 2 elements keep their input.
        if (i >= n / 2)
            values[i - n / 2] = float(sum / n);
    }
}

void Filters_floatingMaximumWithRegionSize(float* values, int count, int n)
{
    if (n < 2)
        return;
    std::vector<float> ring(size_t(n), 0.0f);
    float maximum = 0;
    int maximumSlot = 0;
    for (int i = 0; i < count; ++i) {
        int slot = i % n;
        float magnitude = std::fabs(values[i]);
        ring[size_t(slot)] = magnitude;
        // Equality also moves the slot, tying the maximum to its newest occurrence and postponing
        // the rescan.
        if (magnitude >= maximum) {
            maximum = magnitude;
            maximumSlot = slot;
        } else if (slot == maximumSlot) {
            // The old maximum has just been overwritten by a smaller value. With n = 3 and 5, 1,
            // 2, 3, the 3 replaces the 5 and the rescan finds 3.
            auto largest = std::max_element(ring.begin(), ring.end());
            maximum = *largest;
            maximumSlot = int(largest - ring.begin());
        }
        if (i >= n / 2)
            values[i - n / 2] = maximum;
    }
}

void KettenbruchWithNumberLimit(double x, int* numerator, int* denominator, int limit)
{
    Convergents c(x);
    // This 1/1 remains when even the first convergent breaks the limit. For pi and a limit of 100,
    // 3/1 and 22/7 fit but 333/106 does not, so 22/7 is the answer.
    long long p = 1, q = 1;
    for (int term = 0; term < kMaximumContinuedFractionTerms && c.next(); ++term) {
        if (std::llabs(c.p) > limit || std::llabs(c.q) > limit)
            break;
        p = c.p;
        q = c.q;
        if (std::fabs(double(p) / double(q) - x) < 1e-8)
            break;
    }
    *numerator = int(p);
    *denominator = int(q);
}

void KettenbruchFor(double x, int* numerator, int* denominator, int termLimit, double tolerancePercent)
{
    // The ratio below divides by x; for 0 the outputs keep whatever the caller put there.
    if (x == 0)
        return;
    if (termLimit <= 0) {
        *numerator = 1;
        *denominator = 1;
        return;
    }
    Convergents c(x);
    long long p = 1, q = 1;
    const double bound = 1 + tolerancePercent * 0.01;
    for (int term = 0; term < termLimit && term < kMaximumContinuedFractionTerms && c.next(); ++term) {
        p = c.p;
        q = c.q;
        double ratio = double(p) / double(q) / x;
        // Testing the ratio and its inverse bounds the deviation both ways, and ratio > 0 rejects
        // a leading 0/1. For pi at 1 percent, 3/1 is 4.7 percent off and 22/7 is taken.
        if (ratio > 0 && ratio < bound && 1 / ratio < bound)
            break;
    }
    *numerator = int(p);
    *denominator = int(q);
}
