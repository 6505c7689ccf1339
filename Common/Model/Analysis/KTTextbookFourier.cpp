/*
 * Computes FFTs in the one-based textbook layout by two routes. drealft, twofft and correl_orig go
 * through the float dfour1, which does its own butterflies, while drealftvDSP reaches the
 * platform's FFT through a small cache kept per thread. Both real transforms give the same layout
 * and scale. One-based arguments point one element before the first value used, hence the data + 1
 * and out - 1 steps.
 */
#include "Common/Model/Analysis/KTTextbookFourier.h"

#include "Common/Model/Analysis/KTFastFourierTransformer.h"
#include "Platform/Signal/PlatformRealFFT.h"

#include <cmath>
#include <new>
#include <utility>
#include <vector>

void dfour1(float* data, int n, int sign)
{
    // Raises before data is touched; n = 1 is refused as well.
    if (n < 2 || (n & (n - 1)) != 0)
        KTRaiseMathException("KTFastFourierTransformer initialized with inappropriate table size");
    float* x = data + 1; // x[2k], x[2k + 1]: complex value k
    // j counts in bit-reversed order: set bits are cleared from the top until a clear one can be
    // set. For n = 8 it runs 4, 2, 6, 1, 5, 3, 7.
    for (int i = 1, j = 0; i < n; ++i) {
        int bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j |= bit;
        if (i < j) {
            std::swap(x[2 * i], x[2 * j]);
            std::swap(x[2 * i + 1], x[2 * j + 1]);
        }
    }
    for (int length = 2; length <= n; length <<= 1) {
        const double angle = sign * 2 * M_PI / length;
        for (int start = 0; start < n; start += length)
            for (int k = 0; k < length / 2; ++k) {
                // Computing each factor afresh costs a cosine and a sine per butterfly, but no
                // rounding error builds up through a recurrence.
                const double wr = std::cos(angle * k), wi = std::sin(angle * k);
                const int a = start + k, b = start + k + length / 2;
                const double tr = wr * x[2 * b] - wi * x[2 * b + 1];
                const double ti = wr * x[2 * b + 1] + wi * x[2 * b];
                x[2 * b] = float(x[2 * a] - tr);
                x[2 * b + 1] = float(x[2 * a + 1] - ti);
                x[2 * a] = float(x[2 * a] + tr);
                x[2 * a + 1] = float(x[2 * a + 1] + ti);
            }
    }
}

void drealft(float* data, int n, int sign)
{
    float* x = data + 1;
    std::vector<float> complex(2 * size_t(n) + 1, 0.0f);
    if (sign >= 0) {
        for (int i = 0; i < n; ++i)
            complex[2 * size_t(i) + 1] = x[i];
        dfour1(complex.data(), n, 1);
        x[0] = complex[1];
        // The real part of bin n/2 sits at 2 * (n/2) + 1 = n + 1.
        x[1] = complex[size_t(n) + 1];
        for (int k = 1; k < n / 2; ++k) {
            x[2 * k] = complex[2 * size_t(k) + 1];
            x[2 * k + 1] = complex[2 * size_t(k) + 2];
        }
        return;
    }
    // The Hermitian spectrum back from the packed half, then the unscaled
    // transform with e^(-i), halved as the textbook inverse is.
    auto set = [&](int k, float re, float im) {
        complex[2 * size_t(k) + 1] = re;
        complex[2 * size_t(k) + 2] = im;
    };
    set(0, x[0], 0);
    set(n / 2, x[1], 0);
    // Bin n - k is the conjugate of bin k, for n = 8 bins 5 and 3. That makes the result real, so
    // only real parts are read back.
    for (int k = 1; k < n / 2; ++k) {
        set(k, x[2 * k], x[2 * k + 1]);
        set(n - k, x[2 * k], -x[2 * k + 1]);
    }
    dfour1(complex.data(), n, -1);
    for (int i = 0; i < n; ++i)
        x[i] = 0.5f * complex[2 * size_t(i) + 1];
}

namespace {

struct FFTCache {
    KTFFTCacheEntry entries[4] = {};
    ~FFTCache()
    {
        for (KTFFTCacheEntry& entry : entries)
            release(entry);
    }
    static void release(KTFFTCacheEntry& entry)
    {
        delete entry.setup;
        delete[] entry.spectrum;
        entry = KTFFTCacheEntry{};
    }
};
// Each thread has its own entries, so no lock is needed, and they are freed when the thread ends.
thread_local FFTCache gFFTCache;

} // namespace

KTFFTCacheEntry* fftCacheForSize(int n)
{
    const int log2 = KTCheckedLog2OfFFTSize(n);
    KTFFTCacheEntry* entries = gFFTCache.entries;
    // The set-up pointer is tested and not the age, because an entry that has aged to 0 can still
    // hold a usable set-up.
    for (int i = 0; i < 4; ++i)
        if (entries[i].setup && entries[i].size == n) {
            entries[i].age = 4;
            return &entries[i];
        }
    // Five new sizes in a row fill entries 0 to 3 and then, with ages 1, 2, 3, 4, take entry 0
    // again. A hit lowers no other age, so ages such as 4, 2, 3, 4 can arise, where entry 3 is
    // taken.
    int victim = -1;
    for (int i = 0; i < 4 && victim < 0; ++i)
        if (entries[i].age == 0)
            victim = i;
    for (int i = 3; i >= 0 && victim < 0; --i)
        if (entries[i].age == 1)
            victim = i;
    if (victim < 0)
        victim = 3;
    KTFFTCacheEntry& entry = entries[victim];
    // Empties the slot, so a pointer to this entry from an earlier call no longer finds its old
    // set-up.
    FFTCache::release(entry);
    bool made = true;
    try {
        entry.spectrum = new PlatformComplex[size_t(n / 2 + 1)]();
        entry.setup = new PlatformRealFFT(n);
    } catch (const std::bad_alloc&) {
        made = false;
    }
    if (!made) {
        // Frees the spectrum when only the set-up failed. The other entries' ages have not been
        // lowered yet.
        FFTCache::release(entry);
        KTRaiseMathException("FFTfftSetup failed to allocate enough memory for the real FFT.");
    }
    entry.size = n;
    entry.log2Size = log2;
    entry.halfSize = n / 2;
    entry.halfArrayBytes = int(sizeof(float)) * (n / 2);
    for (KTFFTCacheEntry& other : gFFTCache.entries)
        if (other.age > 0)
            --other.age;
    entry.age = 4;
    return &entry;
}

void drealftvDSP(float* data, int n, int sign)
{
    KTFFTCacheEntry* entry = fftCacheForSize(n);
    PlatformRealFFT* fft = entry->setup;
    PlatformComplex* bins = entry->spectrum;
    float* x = data + 1;
    if (sign >= 0) {
        fft->forward(x, bins);
        // The platform uses e^(-i): the textbook bins are the conjugates.
        x[0] = bins[0].re;
        x[1] = bins[n / 2].re;
        for (int k = 1; k < n / 2; ++k) {
            x[2 * k] = bins[k].re;
            x[2 * k + 1] = -bins[k].im;
        }
        return;
    }
    // The platform's unscaled inverse would give n times the signal; halving the bins gives the
    // n/2 times that drealft gives too.
    bins[0] = {x[0] * 0.5f, 0};
    bins[n / 2] = {x[1] * 0.5f, 0};
    for (int k = 1; k < n / 2; ++k)
        bins[k] = {x[2 * k] * 0.5f, -x[2 * k + 1] * 0.5f};
    fft->inverse(bins, x);
}

void twofft(const float* data1, const float* data2, float* fft1, float* fft2, int n)
{
    // One complex transform of data1 + i data2; the two spectra are its
    // Hermitian and anti-Hermitian parts.
    std::vector<float> both(2 * size_t(n) + 1);
    for (int i = 0; i < n; ++i) {
        both[2 * size_t(i) + 1] = data1[i + 1];
        both[2 * size_t(i) + 2] = data2[i + 1];
    }
    dfour1(both.data(), n, 1);
    for (int k = 0; k < n; ++k) {
        // The modulo pairs bin 0 with itself; for n = 8, bin 3 goes with bin 5.
        int m = (n - k) % n;
        float re = both[2 * size_t(k) + 1], im = both[2 * size_t(k) + 2];
        float reM = both[2 * size_t(m) + 1], imM = both[2 * size_t(m) + 2];
        fft1[2 * k + 1] = 0.5f * (re + reM);
        fft1[2 * k + 2] = 0.5f * (im - imM);
        fft2[2 * k + 1] = 0.5f * (im + imM);
        fft2[2 * k + 2] = -0.5f * (re - reM);
    }
}

void correl_orig(const float* data1, const float* data2, int n, float* ans)
{
    KTCheckedLog2OfFFTSize(n);
    std::vector<float> f1(2 * size_t(n) + 1), f2(2 * size_t(n) + 1);
    twofft(data1, data2, f1.data(), f2.data(), n);
    // With e^(+i) spectra, sum_k d1[k + l] d2[k] has the spectrum
    // F1 conj(F2); the unscaled e^(-i) transform brings it back n times.
    for (int k = 0; k < n; ++k) {
        float ar = f1[2 * size_t(k) + 1], ai = f1[2 * size_t(k) + 2];
        float br = f2[2 * size_t(k) + 1], bi = f2[2 * size_t(k) + 2];
        f1[2 * size_t(k) + 1] = (ar * br + ai * bi) / n;
        f1[2 * size_t(k) + 2] = (ai * br - ar * bi) / n;
    }
    dfour1(f1.data(), n, -1);
    // ans[1] is lag 0. Negative lags wrap round to the end, with lag -1 in ans[n].
    for (int j = 1; j <= n; ++j)
        ans[j] = f1[2 * size_t(j - 1) + 1];
}

void KTSingleNormalFft(const float* in, float* out, int n)
{
    const int half = n / 2;
    for (int i = 0; i < n; ++i)
        out[i] = in[i] / float(half);
    drealft(out - 1, n, 1);
    // Moved to the end before out[1] is cleared, so out needs room for n + 2 floats.
    out[n] = out[1];
    out[1] = 0;
    out[n + 1] = 0;
}

void KTSingleInverseFft(float* out, const float* in, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = in[i];
    // Replaces the imaginary part of bin 0, which the packed layout has no place for, by the
    // Nyquist term.
    out[1] = in[n];
    drealft(out - 1, n, -1);
}
