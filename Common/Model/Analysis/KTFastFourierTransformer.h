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

class KTFastFourierTransformer : public KTObject {
    KT_DECLARE_CLASS(KTFastFourierTransformer)
public:
    void releaseObjects() override;

    // Sets the size and makes the platform set-up. Raises "KTMathException"
    // for a size that is not a power of two from 8 to 8192 or when memory
    // runs out; a transformer may be given a new size later.
    KTFastFourierTransformer* initWithTableSize(int size);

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
    PlatformComplex* _bins = nullptr; // N/2 + 1 bins, page-aligned
    PlatformRealFFT* _setup = nullptr;
};

KTObject* _KTNew_KTFastFourierTransformer();

// The base-2 logarithm of an FFT size the numeric routines accept (8 to 8192),
// else raises "KTMathException" with the inappropriate-size message.
int KTCheckedLog2OfFFTSize(int size);
// Raises "KTMathException" with the given reason.
[[noreturn]] void KTRaiseMathException(const char* reason);
