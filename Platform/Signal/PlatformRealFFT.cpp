#include "Platform/Signal/PlatformRealFFT.h"

#include <fftw3.h>

#include <cstring>
#include <mutex>
#include <new>

// Everything in FFTW but the execute calls shares the planner's state.
static std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}

int PlatformRealFFT::getLog2OfSupportedSize(int size) noexcept
{
    for (int log2 = kMinimumLog2Size; log2 <= kMaximumLog2Size; ++log2)
        if (size == (1 << log2))
            return log2;
    return -1;
}

PlatformRealFFT::PlatformRealFFT(int size)
    : _size(size), _real(nullptr), _bins(nullptr), _forwardPlan(nullptr), _inversePlan(nullptr)
{
    std::lock_guard<std::mutex> guard(plannerLock());
    _real = fftwf_alloc_real(size_t(size));
    _bins = reinterpret_cast<PlatformComplex*>(fftwf_alloc_complex(size_t(size / 2 + 1)));
    if (_real && _bins) {
        // ESTIMATE keeps planning fast and the results identical from run to run.
        _forwardPlan = fftwf_plan_dft_r2c_1d(size, _real, reinterpret_cast<fftwf_complex*>(_bins), FFTW_ESTIMATE);
        _inversePlan = fftwf_plan_dft_c2r_1d(size, reinterpret_cast<fftwf_complex*>(_bins), _real, FFTW_ESTIMATE);
    }
    if (!_forwardPlan || !_inversePlan) {
        if (_forwardPlan)
            fftwf_destroy_plan(static_cast<fftwf_plan>(_forwardPlan));
        if (_inversePlan)
            fftwf_destroy_plan(static_cast<fftwf_plan>(_inversePlan));
        fftwf_free(_real);
        fftwf_free(_bins);
        throw std::bad_alloc();
    }
}

PlatformRealFFT::~PlatformRealFFT()
{
    std::lock_guard<std::mutex> guard(plannerLock());
    fftwf_destroy_plan(static_cast<fftwf_plan>(_forwardPlan));
    fftwf_destroy_plan(static_cast<fftwf_plan>(_inversePlan));
    fftwf_free(_real);
    fftwf_free(_bins);
}

void PlatformRealFFT::forward(const float* in, PlatformComplex* bins) noexcept
{
    std::memcpy(_real, in, sizeof(float) * size_t(_size));
    fftwf_execute(static_cast<fftwf_plan>(_forwardPlan));
    std::memcpy(bins, _bins, sizeof(PlatformComplex) * size_t(_size / 2 + 1));
}

void PlatformRealFFT::inverse(const PlatformComplex* bins, float* out) noexcept
{
    // The complex-to-real transform destroys its input, hence the copy.
    std::memcpy(_bins, bins, sizeof(PlatformComplex) * size_t(_size / 2 + 1));
    fftwf_execute(static_cast<fftwf_plan>(_inversePlan));
    std::memcpy(out, _real, sizeof(float) * size_t(_size));
}
