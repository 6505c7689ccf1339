/*
 * Turns N real samples into a packed spectrum of N floats and back: the platform's FFT does the
 * transform, and _bins holds the spectrum while it is rescaled and reordered. One of the two init
 * methods must succeed before performFFT or performInverseFFT, since both use _setup and _bins
 * unchecked. The double-precision routines further down share none of this state: the
 * FourierTransformer transforms call drealft, which calls dfour1, on one-based arrays.
 */
#include "Common/Model/Analysis/KTFastFourierTransformer.h"

#include "Common/Model/Analysis/KTVectorMemory.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "Platform/Signal/PlatformRealFFT.h"

#include <cmath>
#include <cstdint>
#include <utility>
#include <new>

KT_IMPLEMENT_CLASS(KTFastFourierTransformer, KTObject)

void KTRaiseMathException(const char* reason)
{
    // The reason goes in as an argument, not as the format, so a percent sign in it is printed as
    // it stands.
    KTException::raiseFormat(KTSTR("KTMathException"), "%s", reason);
}

int KTCheckedLog2OfFFTSize(int size)
{
    // Only exact powers match: 1024 returns 10, while 0, negative sizes and 1000 run through the
    // loop and raise. No return follows because the raising function does not come back.
    for (int log2 = 3; log2 <= 13; ++log2)
        if (size == (1 << log2))
            return log2;
    KTRaiseMathException("KTFastFourierTransformer initialized with inappropriate table size");
}

void KTFastFourierTransformer::releaseObjects()
{
    freeTables();
    KTObject::releaseObjects();
}

// vec_free needs the byte count of the allocation, which is worked out again from _halfTableSize
// (513 bins for 1024 points), so this must run before a new size is stored. A borrowed work area
// is only forgotten.
void KTFastFourierTransformer::freeTables()
{
    delete _setup;
    _setup = nullptr;
    if (_ownsBins)
        vec_free(_bins, sizeof(PlatformComplex) * size_t(_halfTableSize + 1));
    _bins = nullptr;
    _ownsBins = false;
}

namespace {
// Whole steps of the platform's work-buffer alignment, in floats.
constexpr int kWorkAlignmentFloats = int(PlatformRealFFT::kWorkBufferAlignment / sizeof(float));

// Rounds up to whole steps: with 64-byte alignment and 4-byte floats a step is 16 floats, so 10
// becomes 16 and 1026 becomes 1040.
int roundedToWorkAlignment(int floats) { return (floats + kWorkAlignmentFloats - 1) / kWorkAlignmentFloats * kWorkAlignmentFloats; }

// The layout of a work area: the packed transform's bins, then the
// platform's real samples and bins.
int binsFloatCount(int size) { return roundedToWorkAlignment(2 * (size / 2 + 1)); }
} // namespace

int KTFastFourierTransformer::getWorkAreaFloatCountForSize(int size)
{
    KTCheckedLog2OfFFTSize(size);
    // For 1024 points: 1040 floats for each of the two bin arrays and 1024 for the samples, 3104
    // in all.
    return 2 * binsFloatCount(size) + roundedToWorkAlignment(size);
}

KTFastFourierTransformer* KTFastFourierTransformer::initWithTableSize(int size)
{
    // Checked before anything is freed, so a wrong size raises and leaves the earlier tables in
    // place.
    int log2 = KTCheckedLog2OfFFTSize(size);
    freeTables();
    _tableSize = size;
    _halfTableSize = size / 2;
    _log2TableSize = log2;
    _bins = static_cast<PlatformComplex*>(vec_malloc(sizeof(PlatformComplex) * size_t(_halfTableSize + 1)));
    if (!_bins)
        KTRaiseMathException("malloc failed to allocate memory for the real FFT section of the sample.");
    // Set before the set-up is made: if that raises, the next freeTables still returns the bins.
    _ownsBins = true;
    try {
        _setup = new PlatformRealFFT(size);
    } catch (const std::bad_alloc&) {
        KTRaiseMathException("FFT_Setup failed to allocate enough memory for the real FFT.");
    }
    return this;
}

KTFastFourierTransformer* KTFastFourierTransformer::initWithTableSizeAndWorkArea(int size, float* work)
{
    int log2 = KTCheckedLog2OfFFTSize(size);
    KTAssert(work && reinterpret_cast<uintptr_t>(work) % PlatformRealFFT::kWorkBufferAlignment == 0);
    freeTables();
    _tableSize = size;
    _halfTableSize = size / 2;
    _log2TableSize = log2;
    // _ownsBins is false after freeTables, so the caller's memory is not handed to vec_free. For
    // 1024 points the three regions start at floats 0, 1040 and 2064.
    _bins = reinterpret_cast<PlatformComplex*>(work);
    float* real = work + binsFloatCount(size);
    auto* platformBins = reinterpret_cast<PlatformComplex*>(real + roundedToWorkAlignment(size));
    try {
        _setup = new PlatformRealFFT(size, real, platformBins);
    } catch (const std::bad_alloc&) {
        _bins = nullptr;
        KTRaiseMathException("FFT_Setup failed to allocate enough memory for the real FFT.");
    }
    return this;
}

// The packed spectrum uses e^(+i) and the scale 2/N, so bin k is 2/N times the
// conjugate of the platform's bin, and the Nyquist term is negated.
void KTFastFourierTransformer::performFFT(float* out, const float* in) noexcept
{
    const int n = _tableSize;
    // For N = 8, a cosine of amplitude 3 on bin 1 gives 12 from the platform, and 12 * 2/8 = 3.
    const float scale = 2.0f / float(n);
    // The result lands in _bins first, which is why out may be the same array as in.
    _setup->forward(in, _bins);
    out[0] = _bins[0].re * scale;
    out[1] = -_bins[_halfTableSize].re * scale;
    for (int k = 1; k < _halfTableSize; ++k) {
        out[2 * k] = _bins[k].re * scale;
        out[2 * k + 1] = -_bins[k].im * scale;
    }
}

void KTFastFourierTransformer::performInverseFFT(const float* in, float* out) noexcept
{
    // Undoes the 2/N of the forward direction together with the platform's
    // unscaled inverse, which multiplies by N.
    _bins[0] = {in[0] * 0.5f, 0.0f};
    _bins[_halfTableSize] = {-in[1] * 0.5f, 0.0f};
    for (int k = 1; k < _halfTableSize; ++k)
        _bins[k] = {in[2 * k] * 0.5f, -in[2 * k + 1] * 0.5f};
    _setup->inverse(_bins, out);
}

void KTFastFourierTransformer::getAmplitudeAndPhaseForComplexValue(float re, float im, float* amplitude, float* phase) noexcept
{
    if (amplitude)
        *amplitude = std::sqrt(re * re + im * im);
    if (phase)
        *phase = std::atan2(im, re);
}

void KTFastFourierTransformer::getComplexValueForAmplitudeAndPhase(float* re, float* im, float amplitude, float phase) noexcept
{
    if (re)
        *re = amplitude * std::cos(phase);
    if (im)
        *im = amplitude * std::sin(phase);
}

//==============================================================================
// Double-precision real FFT

void dfour1(double* data, unsigned long nn, int isign) noexcept
{
    const unsigned long n = nn << 1;
    // j is the bit-reversed partner of i, and swapping only when j > i moves each pair once. With
    // nn = 4, complex values 1 and 2 change places.
    unsigned long j = 1;
    for (unsigned long i = 1; i < n; i += 2) {
        if (j > i) {
            std::swap(data[j], data[i]);
            std::swap(data[j + 1], data[i + 1]);
        }
        unsigned long m = nn;
        while (m >= 2 && j > m) {
            j -= m;
            m >>= 1;
        }
        j += m;
    }
    unsigned long mmax = 2;
    while (n > mmax) {
        const unsigned long istep = mmax << 1;
        const double theta = isign * (2.0 * M_PI / double(mmax));
        double wtemp = std::sin(0.5 * theta);
        // This is cos(theta) - 1 written through the half angle, which keeps its precision when
        // theta is small.
        const double wpr = -2.0 * wtemp * wtemp;
        const double wpi = std::sin(theta);
        double wr = 1.0;
        double wi = 0.0;
        for (unsigned long m = 1; m < mmax; m += 2) {
            for (unsigned long i = m; i <= n; i += istep) {
                j = i + mmax;
                const double tempr = wr * data[j] - wi * data[j + 1];
                const double tempi = wr * data[j + 1] + wi * data[j];
                data[j] = data[i] - tempr;
                data[j + 1] = data[i + 1] - tempi;
                data[i] += tempr;
                data[i + 1] += tempi;
            }
            wtemp = wr;
            wr = wtemp * wpr - wi * wpi + wr;
            wi = wi * wpr + wtemp * wpi + wi;
        }
        mmax = istep;
    }
}

void drealft(double* data, unsigned long n, int isign) noexcept
{
    const double c1 = 0.5;
    double c2;
    double theta = M_PI / double(n >> 1);
    if (isign == 1) {
        c2 = -0.5;
        // The forward direction transforms first and separates the bins afterwards; the inverse
        // recombines them first and transforms last.
        dfour1(data, n >> 1, 1);
    } else {
        c2 = 0.5;
        theta = -theta;
    }
    double wtemp = std::sin(0.5 * theta);
    const double wpr = -2.0 * wtemp * wtemp;
    const double wpi = std::sin(theta);
    double wr = 1.0 + wpr;
    double wi = wpi;
    const unsigned long np3 = n + 3;
    // Pairs bin i - 1 with bin n/2 - (i - 1), for n = 8 bin 1 with bin 3. Bin n/4 would map to
    // itself, so the loop leaves it alone.
    for (unsigned long i = 2; i <= (n >> 2); ++i) {
        const unsigned long i1 = i + i - 1;
        const unsigned long i2 = 1 + i1;
        const unsigned long i3 = np3 - i2;
        const unsigned long i4 = 1 + i3;
        const double h1r = c1 * (data[i1] + data[i3]);
        const double h1i = c1 * (data[i2] - data[i4]);
        const double h2r = -c2 * (data[i2] + data[i4]);
        const double h2i = c2 * (data[i1] - data[i3]);
        data[i1] = h1r + wr * h2r - wi * h2i;
        data[i2] = h1i + wr * h2i + wi * h2r;
        data[i3] = h1r - wr * h2r + wi * h2i;
        data[i4] = -h1i + wr * h2i + wi * h2r;
        wtemp = wr;
        wr = wtemp * wpr - wi * wpi + wr;
        wi = wi * wpr + wtemp * wpi + wi;
    }
    const double h1r = data[1];
    if (isign == 1) {
        data[1] = h1r + data[2];
        data[2] = h1r - data[2];
    } else {
        // Undoes the forward sum and difference: DC 6 and Nyquist 2 become 4 and 2, and 4 + 2 and
        // 4 - 2 give them back.
        data[1] = c1 * (h1r + data[2]);
        data[2] = c1 * (h1r - data[2]);
        dfour1(data, n >> 1, -1);
    }
}

void FourierTransformer_transformToFreq(int n, const double* input, double* output) noexcept
{
    const double scale = 1.0 / double(n / 2);
    for (int i = 0; i < n; ++i)
        output[i] = input[i] * scale;
    drealft(output - 1, (unsigned long)n, 1);
    // drealft leaves the Nyquist term in the second element, so it is saved before that place is
    // cleared.
    const double nyquist = output[1];
    output[1] = 0.0;
    output[n] = nyquist;
    output[n + 1] = 0.0;
}

void FourierTransformer_transformToTime(int n, double* output, const double* input) noexcept
{
    for (int i = 0; i < n + 2; ++i)
        output[i] = input[i];
    // Packs the Nyquist term where drealft expects it. The last two elements of output are not
    // samples afterwards.
    output[1] = output[n];
    drealft(output - 1, (unsigned long)n, -1);
}

void FourierTransformer_getAmp_phase_forReal_imag(double* amp, double* phase, double re, double im) noexcept
{
    *amp = std::sqrt(re * re + im * im);
    *phase = std::atan2(im, re);
}

void FourierTransformer_getReal_imag_forAmp_phase(double* re, double* im, double amp, double phase) noexcept
{
    *re = std::cos(phase) * amp;
    *im = amp * std::sin(phase);
}
