/*
 * Computes correlations and a cosine transform by way of real FFTs. Each routine uses one of three
 * per-thread slots, which setUpSlot builds on first use or after a change of size and otherwise
 * reuses. The correlations transform forward, multiply the spectra and transform back, while the
 * cosine transform reads its result straight from the forward bins. The lag search builds on the
 * cyclic correlation, and correl and noncyclic_autocorrel merely shift their pointers by one.
 */
#include "Common/Model/Analysis/KTCorrelator.h"

#include "Common/Model/Analysis/KTFastFourierTransformer.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "Platform/Signal/PlatformRealFFT.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace {

// One set-up with the bins and samples its routine needs, sized for the
// platform transform (which for the cosine transform is twice the slot size).
struct FFTSlot {
    // The size asked for, with 0 marking a slot that is not ready. The reuse test compares only
    // this, so a slot must keep one fixed relation between size and platform size.
    int size = 0;
    std::unique_ptr<PlatformRealFFT> fft;
    std::vector<PlatformComplex> bins1;
    std::vector<PlatformComplex> bins2;
    std::vector<float> samples;
};

thread_local FFTSlot gSlots[3];

FFTSlot& setUpSlot(int slot, int size, int platformSize)
{
    KTCheckedLog2OfFFTSize(size);
    FFTSlot& s = gSlots[slot];
    if (s.size == size && s.fft)
        return s;
    s.fft.reset();
    // Cleared before the allocations and set after the last one, so that a failure in between
    // makes the next call build the slot again.
    s.size = 0;
    try {
        s.fft = std::make_unique<PlatformRealFFT>(platformSize);
        s.bins1.assign(size_t(platformSize / 2 + 1), PlatformComplex{0, 0});
        s.bins2.assign(size_t(platformSize / 2 + 1), PlatformComplex{0, 0});
        s.samples.assign(size_t(platformSize), 0.0f);
    } catch (const std::bad_alloc&) {
        s.fft.reset();
        KTRaiseMathException("FFTfftSetup failed to allocate enough memory for the real FFT.");
    }
    s.size = size;
    return s;
}

struct WorkTable {
    std::vector<float> values;
    float* get(int count)
    {
        // Growing zeroes the whole table and loses its contents; a request that fits keeps both
        // pointer and contents.
        if (count > int(values.size()))
            values.assign(size_t(count), 0.0f);
        return values.data();
    }
};
thread_local WorkTable gCorrelatorArray, gAuxTable1, gAuxTable2, gAuxTable3;

} // namespace

int initFFTIfNeeded(int slot, int size)
{
    if (slot < 0 || slot > 2)
        KTRaiseMathException("KTFastFourierTransformer initialized with inappropriate table size");
    // To prepare a slot, pass the size its routine requests: n for slots 0 and 2, but 2 * n for
    // slot 1, whose routine pads its n values.
    setUpSlot(slot, size, slot == 2 ? size * 2 : size);
    return size;
}

void Correlator_correlationFor_size_toResult(const float* data1, const float* data2, int n, float* result)
{
    FFTSlot& s = setUpSlot(0, n, n);
    s.fft->forward(data1, s.bins1.data());
    s.fft->forward(data2, s.bins2.data());
    // The spectrum of sum_k d1[k + l] d2[k] over l is D1 times the conjugate of D2.
    const float scale = 1.0f / float(n);
    // Bins 0 to n / 2 describe a real signal completely. Both inputs have been transformed by now,
    // so result may share storage with either.
    for (int k = 0; k <= n / 2; ++k) {
        PlatformComplex a = s.bins1[size_t(k)], b = s.bins2[size_t(k)];
        s.bins1[size_t(k)] = {(a.re * b.re + a.im * b.im) * scale, (a.im * b.re - a.re * b.im) * scale};
    }
    s.fft->inverse(s.bins1.data(), result);
}

void correl(const float* data1, const float* data2, int n, float* ans)
{
    Correlator_correlationFor_size_toResult(data1 + 1, data2 + 1, n, ans + 1);
}

int Correlator_findCorrelationLag(const float* a, const float* b, int count, float fraction, float* maximum)
{
    KTCheckedLog2OfFFTSize(count);
    // Whatever a caller kept in the third auxiliary table is lost here.
    float* result = Correlator_get_auxTable3(2 * count + 2);
    Correlator_correlationFor_size_toResult(a, b, count, result);
    float best = 0;
    int lag = 0;
    // A count of 64 and a fraction of 0.25 try the lags 0 to 15 and 48 to 63. For fractions above
    // a half, the lower clamp of from keeps the ranges from overlapping.
    const int below = std::clamp(int(fraction * float(count)), 0, count);
    const int from = std::clamp(int(float(count) * (1.0f - fraction)), below, count);
    auto consider = [&](int l) {
        if (result[l] > best) {
            best = result[l];
            lag = l;
        }
    };
    for (int l = 0; l < below; ++l)
        consider(l);
    for (int l = from; l < count; ++l)
        consider(l);
    if (maximum)
        *maximum = best;
    // Lags past the middle are shifts the other way: with a count of 8, lag 7 becomes -1 while 4
    // stays 4.
    return lag > count / 2 ? lag - count : lag;
}

void Correlator_autocorrelationFor_size_toResult(const float* data, int n, float* result)
{
    Correlator_correlationFor_size_toResult(data, data, n, result);
}

void Correlator_noncyclic_autocorrelation(const float* data, int n, float* result)
{
    const int size = 2 * n;
    FFTSlot& s = setUpSlot(1, size, size);
    for (int i = 0; i < n; ++i)
        s.samples[size_t(i)] = data[i];
    for (int i = n; i < size; ++i)
        s.samples[size_t(i)] = 0.0f;
    s.fft->forward(s.samples.data(), s.bins1.data());
    // The zero padding turns the cyclic correlation of the power spectrum into
    // the linear one for every lag below n.
    const float scale = 1.0f / float(size);
    for (int k = 0; k <= n; ++k) {
        PlatformComplex c = s.bins1[size_t(k)];
        s.bins1[size_t(k)] = {(c.re * c.re + c.im * c.im) * scale, 0.0f};
    }
    s.fft->inverse(s.bins1.data(), s.samples.data());
    // The values 1, 2, 3, 4 give 30, 20, 11, 4 here.
    for (int k = 0; k < n; ++k)
        result[k] = s.samples[size_t(k)];
    for (int k = n; k < size; ++k)
        result[k] = 0.0f;
}

void noncyclic_autocorrel(const float* data, int n, float* ans)
{
    Correlator_noncyclic_autocorrelation(data + 1, n, ans + 1);
}

void cosft1(float* y, int n)
{
    float* values = y + 1; // values[0 .. n]
    FFTSlot& s = setUpSlot(2, n, 2 * n);
    // The transform of the even extension of the n + 1 points is twice the
    // cosine transform.
    s.samples[0] = values[0];
    s.samples[size_t(n)] = values[n];
    // With n = 8, values[1] goes to samples 1 and 15. This symmetry makes the spectrum real, so
    // the real parts below carry all of it; samples 0 and n have no mirror image.
    for (int j = 1; j < n; ++j) {
        s.samples[size_t(j)] = values[j];
        s.samples[size_t(2 * n - j)] = values[j];
    }
    s.fft->forward(s.samples.data(), s.bins1.data());
    for (int k = 0; k <= n; ++k)
        values[k] = 0.5f * s.bins1[size_t(k)].re;
}

float* Correlator_get_correlator_array(int count) { return gCorrelatorArray.get(count); }
float* Correlator_get_auxTable1(int count) { return gAuxTable1.get(count); }
float* Correlator_get_auxTable2(int count) { return gAuxTable2.get(count); }
float* Correlator_get_auxTable3(int count) { return gAuxTable3.get(count); }

float* vector(int lowest, int highest)
{
    // Computed in 64 bits so that extreme bounds cannot overflow before the range check.
    const int64_t count = int64_t(highest) - int64_t(lowest) + 2;
    float* array = nullptr;
    if (lowest <= 1 && count >= 2 && count <= INT_MAX) {
        try {
            array = gCorrelatorArray.get(int(count));
        } catch (const std::bad_alloc&) {
            array = nullptr;
        }
    }
    if (!array) {
        KTLog("allocation failure in vector()");
        return nullptr;
    }
    // vector(0, 7) takes 9 floats and returns array + 1, so indices 0 to 7 fall on elements 1 to
    // 8. Two vectors held at once overlap, as both lie in the one array.
    return array + (1 - lowest);
}

void free_vector(float*, int, int) {}
