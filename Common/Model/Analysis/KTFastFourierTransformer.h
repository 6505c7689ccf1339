// KTFastFourierTransformer: the real FFT of one power-of-two size from 8 to
// 8192 points that analysis and resynthesis share, with a packed spectrum of
// N floats: element 0 the DC term, element 1 the Nyquist term, then the real
// and imaginary parts of bins 1 to N/2 - 1. It is scaled so that a cosine of
// amplitude A shows magnitude A (its phase p shows as -p).
//
//     KTFastFourierTransformer* fft = KTNewObject<KTFastFourierTransformer>();
//     fft->initWithTableSize(1024);          // "KTMathException" for other sizes
//     fft->performFFT(spectrum, samples);
//     fft->performInverseFFT(spectrum, samples);
//
// Threads: initWithTableSize on any thread but the audio thread; the
// transforms allocate nothing and take no lock, and every instance is
// independent, so the engine's own instance may run on the audio thread.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

class PlatformRealFFT;
struct PlatformComplex;

// One bin of a spectrum as the resynthesis work buffers keep it.
struct FCOMPLEX {
    float real;
    float imag;
};

class KTFastFourierTransformer : public KTObject {
    KT_DECLARE_CLASS(KTFastFourierTransformer)
public:
    void releaseObjects() override;

    // Sets the size and makes the platform set-up. Raises "KTMathException"
    // for a size that is not a power of two from 8 to 8192 or when memory
    // runs out; a transformer may be given a new size later.
    KTFastFourierTransformer* initWithTableSize(int size);
    // The floats of a work area for a transformer of size (the same checks).
    static int getWorkAreaFloatCountForSize(int size);
    // Sets the size like initWithTableSize, on a work area of the caller's:
    // work holds getWorkAreaFloatCountForSize(size) floats, is aligned to 64
    // bytes and outlives the transformer. Transformers that never transform
    // at the same time (an owner's transformers of several sizes used on one
    // thread) may share one area of the largest size; such a transformer
    // allocates nothing but its objects, and the area's pages it writes are
    // the first getWorkAreaFloatCountForSize(size) floats.
    KTFastFourierTransformer* initWithTableSizeAndWorkArea(int size, float* work);

    int getTableSize() const { return _tableSize; }
    int getHalfTableSize() const { return _halfTableSize; }
    int getLog2TableSize() const { return _log2TableSize; }

    // out and in hold N floats each and may be the same array.
    void performFFT(float* out, const float* in) noexcept;
    // The exact inverse of performFFT; in and out may be the same array.
    void performInverseFFT(const float* in, float* out) noexcept;

    static void getAmplitudeAndPhaseForComplexValue(float re, float im, float* amplitude, float* phase) noexcept;
    static void getComplexValueForAmplitudeAndPhase(float* re, float* im, float amplitude, float phase) noexcept;

private:
    void freeTables();

    int32_t _tableSize = 0;
    int32_t _halfTableSize = 0;
    int32_t _log2TableSize = 0;
    PlatformComplex* _bins = nullptr; // N/2 + 1 bins, page-aligned or in the work area
    PlatformRealFFT* _setup = nullptr;
    bool _ownsBins = false;
};

KTObject* _KTNew_KTFastFourierTransformer();

// The base-2 logarithm of an FFT size the numeric routines accept (8 to 8192),
// else raises "KTMathException" with the inappropriate-size message.
int KTCheckedLog2OfFFTSize(int size);
// Raises "KTMathException" with the given reason.
[[noreturn]] void KTRaiseMathException(const char* reason);

//==============================================================================
// The double-precision real FFT, for comparing spectra of recordings where
// float precision is not enough. The routines are the classic radix-2 ones
// on one-based arrays; the wrappers pass the array start minus one element.

// In-place complex FFT of nn complex values, exponent sign isign
// (e^(+2 pi i jk / N) for 1), unnormalised.
void dfour1(double* data, unsigned long nn, int isign) noexcept;
// Real FFT of n values through one complex FFT of n / 2 values; isign 1
// forward (bin 0 and bin n / 2 real parts packed into the first two
// elements), -1 the inverse, which gives n / 2 times the original.
void drealft(double* data, unsigned long n, int isign) noexcept;
// n a power of two; output receives n + 2 doubles: bins 0 to n / 2 as real and
// imaginary pairs scaled by 2 / n (a sinusoid of amplitude a on a bin shows
// magnitude a), the imaginary parts of bins 0 and n / 2 zero.
void FourierTransformer_transformToFreq(int n, const double* input, double* output) noexcept;
// The inverse: output (n + 2 doubles of room) receives the n samples that
// transformToFreq took; input holds its n + 2 values.
void FourierTransformer_transformToTime(int n, double* output, const double* input) noexcept;
void FourierTransformer_getAmp_phase_forReal_imag(double* amp, double* phase, double re, double im) noexcept;
void FourierTransformer_getReal_imag_forAmp_phase(double* re, double* im, double amp, double phase) noexcept;
