#include "Platform/Signal/PlatformRealFFT.h"

#include <fftw3.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

namespace {

// Everything in FFTW but the execute calls shares the planner's state.
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}

// The plans of one size, made once and kept for the process. Every object of
// that size runs them on its own buffers (FFTW's new-array execution, which
// may run on several threads at once), so a second object of a size costs
// only its buffers.
struct SharedPlans {
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;
};

std::atomic<SharedPlans*> sharedPlans[PlatformRealFFT::kMaximumLog2Size + 1];

// Under the planner lock; real and bins are buffers of the size, aligned as
// fftwf_alloc aligns every buffer the plans later run on.
SharedPlans* sharedPlansOfSize(int log2, float* real, PlatformComplex* bins)
{
    if (SharedPlans* made = sharedPlans[log2].load(std::memory_order_acquire))
        return made;
    const int size = 1 << log2;
    // ESTIMATE keeps planning fast and the results identical from run to run.
    fftwf_plan forward = fftwf_plan_dft_r2c_1d(size, real, reinterpret_cast<fftwf_complex*>(bins), FFTW_ESTIMATE);
    fftwf_plan inverse = fftwf_plan_dft_c2r_1d(size, reinterpret_cast<fftwf_complex*>(bins), real, FFTW_ESTIMATE);
    if (!forward || !inverse) {
        if (forward)
            fftwf_destroy_plan(forward);
        if (inverse)
            fftwf_destroy_plan(inverse);
        return nullptr;
    }
    auto* made = new SharedPlans{forward, inverse};
    sharedPlans[log2].store(made, std::memory_order_release);
    return made;
}

} // namespace

int PlatformRealFFT::getLog2OfSupportedSize(int size) noexcept
{
    for (int log2 = kMinimumLog2Size; log2 <= kMaximumLog2Size; ++log2)
        if (size == (1 << log2))
            return log2;
    return -1;
}

PlatformRealFFT::PlatformRealFFT(int size)
    : _size(size), _real(nullptr), _bins(nullptr), _forwardPlan(nullptr), _inversePlan(nullptr), _ownsBuffers(true)
{
    _real = fftwf_alloc_real(size_t(size));
    _bins = reinterpret_cast<PlatformComplex*>(fftwf_alloc_complex(size_t(size / 2 + 1)));
    takeSharedPlans();
}

PlatformRealFFT::PlatformRealFFT(int size, float* real, PlatformComplex* bins)
    : _size(size), _real(real), _bins(bins), _forwardPlan(nullptr), _inversePlan(nullptr), _ownsBuffers(false)
{
    takeSharedPlans();
}

void PlatformRealFFT::takeSharedPlans()
{
    const int log2 = getLog2OfSupportedSize(_size);
    SharedPlans* plans = nullptr;
    if (_real && _bins && log2 >= 0) {
        plans = sharedPlans[log2].load(std::memory_order_acquire);
        if (!plans) {
            std::lock_guard<std::mutex> guard(plannerLock());
            plans = sharedPlansOfSize(log2, _real, _bins);
        }
    }
    if (!plans) {
        if (_ownsBuffers) {
            fftwf_free(_real);
            fftwf_free(_bins);
        }
        throw std::bad_alloc();
    }
    _forwardPlan = plans->forward;
    _inversePlan = plans->inverse;
}

PlatformRealFFT::~PlatformRealFFT()
{
    if (_ownsBuffers) {
        fftwf_free(_real);
        fftwf_free(_bins);
    }
}

void PlatformRealFFT::forward(const float* in, PlatformComplex* bins) noexcept
{
    std::memcpy(_real, in, sizeof(float) * size_t(_size));
    fftwf_execute_dft_r2c(static_cast<fftwf_plan>(_forwardPlan), _real, reinterpret_cast<fftwf_complex*>(_bins));
    std::memcpy(bins, _bins, sizeof(PlatformComplex) * size_t(_size / 2 + 1));
}

void PlatformRealFFT::inverse(const PlatformComplex* bins, float* out) noexcept
{
    // The complex-to-real transform destroys its input, hence the copy.
    std::memcpy(_bins, bins, sizeof(PlatformComplex) * size_t(_size / 2 + 1));
    fftwf_execute_dft_c2r(static_cast<fftwf_plan>(_inversePlan), reinterpret_cast<fftwf_complex*>(_bins), _real);
    std::memcpy(out, _real, sizeof(float) * size_t(_size));
}
