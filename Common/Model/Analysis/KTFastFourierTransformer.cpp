#include "Common/Model/Analysis/KTFastFourierTransformer.h"

#include "Common/Model/Analysis/KTVectorMemory.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "Platform/Signal/PlatformRealFFT.h"

#include <cmath>
#include <new>

KT_IMPLEMENT_CLASS(KTFastFourierTransformer, KTObject)

void KTRaiseMathException(const char* reason)
{
    KTException::raiseFormat(KTSTR("KTMathException"), "%s", reason);
}

int KTCheckedLog2OfFFTSize(int size)
{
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

void KTFastFourierTransformer::freeTables()
{
    delete _setup;
    _setup = nullptr;
    vec_free(_bins, sizeof(PlatformComplex) * size_t(_halfTableSize + 1));
    _bins = nullptr;
}

KTFastFourierTransformer* KTFastFourierTransformer::initWithTableSize(int size)
{
    int log2 = KTCheckedLog2OfFFTSize(size);
    freeTables();
    _tableSize = size;
    _halfTableSize = size / 2;
    _log2TableSize = log2;
    _bins = static_cast<PlatformComplex*>(vec_malloc(sizeof(PlatformComplex) * size_t(_halfTableSize + 1)));
    if (!_bins)
        KTRaiseMathException("malloc failed to allocate memory for the real FFT section of the sample.");
    try {
        _setup = new PlatformRealFFT(size);
    } catch (const std::bad_alloc&) {
        KTRaiseMathException("FFT_Setup failed to allocate enough memory for the real FFT.");
    }
    return this;
}

// The packed spectrum uses e^(+i) and the scale 2/N, so bin k is 2/N times the
// conjugate of the platform's bin, and the Nyquist term is negated.
void KTFastFourierTransformer::performFFT(float* out, const float* in) noexcept
{
    const int n = _tableSize;
    const float scale = 2.0f / float(n);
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
