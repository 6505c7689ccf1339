// The numeric routines of analysis and resynthesis: the framework's FFT
// against a direct FFTW call of the same size (the layer's overhead: the
// copies and the packing into the framework's layout), and the zero-phase
// smoothing that the analysis runs over every curve.
#include "Common/Model/Analysis/Filters.h"
#include "Common/Model/Analysis/KTFastFourierTransformer.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <vector>

namespace {

void startUp()
{
    static bool started = (KTFoundationStartUp(), true);
    (void)started;
}

std::vector<float> signal(int n)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[size_t(i)] = std::sin(0.01f * float(i)) + 0.25f * std::cos(0.37f * float(i));
    return x;
}

void BM_FastFourierTransformerForwardAndInverse(benchmark::State& state)
{
    startUp();
    const int n = int(state.range(0));
    KTFastFourierTransformer* fft = KTNewObject<KTFastFourierTransformer>();
    fft->initWithTableSize(n);
    std::vector<float> x = signal(n), spectrum(static_cast<size_t>(n));
    for (auto _ : state) {
        fft->performFFT(spectrum.data(), x.data());
        fft->performInverseFFT(spectrum.data(), x.data());
        benchmark::DoNotOptimize(x.data());
    }
    fft->release();
}
BENCHMARK(BM_FastFourierTransformerForwardAndInverse)->Arg(2048);

// The same transforms straight on FFTW, in place on aligned buffers.
void BM_DirectFFTWForwardAndInverse(benchmark::State& state)
{
    const int n = int(state.range(0));
    float* real = fftwf_alloc_real(size_t(n));
    fftwf_complex* bins = fftwf_alloc_complex(size_t(n / 2 + 1));
    fftwf_plan forward = fftwf_plan_dft_r2c_1d(n, real, bins, FFTW_ESTIMATE);
    fftwf_plan inverse = fftwf_plan_dft_c2r_1d(n, bins, real, FFTW_ESTIMATE);
    std::vector<float> x = signal(n);
    std::copy(x.begin(), x.end(), real);
    const float scale = 1.0f / float(n);
    for (auto _ : state) {
        fftwf_execute(forward);
        fftwf_execute(inverse);
        for (int i = 0; i < n; ++i)
            real[i] *= scale;
        benchmark::DoNotOptimize(real);
    }
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(inverse);
    fftwf_free(real);
    fftwf_free(bins);
}
BENCHMARK(BM_DirectFFTWForwardAndInverse)->Arg(2048);

void BM_FiltersFilter(benchmark::State& state)
{
    const int n = int(state.range(0));
    std::vector<float> source = signal(n), values(static_cast<size_t>(n));
    for (auto _ : state) {
        values = source;
        Filters_filter(values.data(), n, 20.0f, 1);
        benchmark::DoNotOptimize(values.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FiltersFilter)->Arg(1000000);

} // namespace
BENCHMARK_MAIN();
