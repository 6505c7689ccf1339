// PlatformRealFFT: the real forward and inverse Fourier transform of one
// power-of-two size, over FFTW 3 in single precision. It stands in for the
// desktop platform's vector FFT; the framework's FFT classes build their
// layouts and scalings on top of it.
//
//     PlatformRealFFT fft(1024);          // plans once, outside the audio thread
//     fft.forward(samples, spectrum);     // spectrum: 513 bins
//     fft.inverse(spectrum, samples);     // 1024 times the original samples
//
// The plans of a size are made by the first object of that size and shared,
// unchanged, by every later one for the life of the process; each object
// runs them on buffers of its own (or its owner's), so a further object
// costs only those.
//
// Threads: construct and destroy on any thread but the audio thread (FFTW's
// planner is serialised by a process-wide lock); forward and inverse allocate
// nothing and take no lock, and separate objects may run on separate threads.
#pragma once

#include <cstddef>

struct PlatformComplex {
    float re;
    float im;
};

class PlatformRealFFT {
public:
    static constexpr int kMinimumLog2Size = 1;
    static constexpr int kMaximumLog2Size = 16;

    // The base-2 logarithm of size when it is a power of two within the
    // supported range, else -1.
    static int getLog2OfSupportedSize(int size) noexcept;

    // The alignment of the work buffers a caller hands in.
    static constexpr size_t kWorkBufferAlignment = 64;

    // Plans both directions; size must be supported (the caller checks with
    // getLog2OfSupportedSize). Throws std::bad_alloc when FFTW cannot plan.
    explicit PlatformRealFFT(int size);
    // The same on work buffers of the caller's, which it keeps as long as
    // the object and aligns to kWorkBufferAlignment bytes: real of size
    // floats, bins of size / 2 + 1. Objects that never transform at the same
    // time (one owner's objects of several sizes on its one thread) may
    // share them; such an object allocates nothing but itself.
    PlatformRealFFT(int size, float* real, PlatformComplex* bins);
    ~PlatformRealFFT();
    PlatformRealFFT(const PlatformRealFFT&) = delete;
    PlatformRealFFT& operator=(const PlatformRealFFT&) = delete;

    int getSize() const noexcept { return _size; }

    // bins[k] = sum of in[n] e^(-2 pi i k n / N) for k = 0 .. N/2 (N/2 + 1
    // bins); the input is not changed.
    void forward(const float* in, PlatformComplex* bins) noexcept;
    // out[n] = sum over the Hermitian spectrum of bins[k] e^(+2 pi i k n / N),
    // unscaled: forward then inverse gives N times the input. The imaginary
    // parts of bins 0 and N/2 are ignored; the bins are not changed.
    void inverse(const PlatformComplex* bins, float* out) noexcept;

private:
    int _size;
    float* _real;             // FFTW-aligned work buffers, so that plans made
    PlatformComplex* _bins;   // once serve every call whatever the caller's alignment
    void* _forwardPlan;
    void* _inversePlan;
    bool _ownsBuffers;

    void takeSharedPlans();
};
