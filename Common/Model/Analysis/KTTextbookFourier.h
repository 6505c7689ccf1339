// The textbook Fourier routines on arrays indexed from 1: a complex FFT, the
// real FFT in the textbook layout (data[1] the DC term, data[2] the Nyquist
// term, then real and imaginary parts of bins 1 to N/2 - 1, with e^(+i)), the
// transforms of two real arrays at once and the correlation built on them,
// and the scaled single transforms with the Nyquist term at the end. The
// analysis uses the platform forms; these stay for code that wants the
// textbook layout.
//
// Threads: any thread but the audio thread (they allocate their work space).
#pragma once

class PlatformRealFFT;
struct PlatformComplex;

// In place over data[1 .. 2n] (interleaved complex, n a power of two): sign +1
// transforms with e^(+i), sign -1 with e^(-i) and no scaling.
void dfour1(float* data, int n, int sign);
// In place over data[1 .. n]: sign +1 the forward real FFT in the textbook
// layout; sign -1 its inverse, which gives n/2 times the signal.
void drealft(float* data, int n, int sign);
// The same through the platform's FFT, set up through fftCacheForSize; n as
// for KTFastFourierTransformer (8 to 8192).
void drealftvDSP(float* data, int n, int sign);

// One entry of the calling thread's four-entry cache of platform set-ups
// behind drealftvDSP: the set-up for one size, its spectrum buffer (half
// size + 1 bins) and its age, 4 when last used.
struct KTFFTCacheEntry {
    PlatformRealFFT* setup;
    int size;
    int log2Size;
    int halfArrayBytes;
    int halfSize;
    int age;
    PlatformComplex* spectrum;
};
// The entry set up for size n (8 to 8192, else "KTMathException"). An entry
// of that size is answered and gets age 4. Otherwise the first entry of age
// 0, else the last of age 1, else the last entry is set up anew for n, every
// entry's positive age drops by one and the new entry gets age 4.
KTFFTCacheEntry* fftCacheForSize(int n);
// The full complex spectra (sign +1, n complex values from index 1) of the
// real arrays data1[1 .. n] and data2[1 .. n].
void twofft(const float* data1, const float* data2, float* fft1, float* fft2, int n);
// The cyclic correlation of correl, computed through twofft.
void correl_orig(const float* data1, const float* data2, int n, float* ans);
// in[0 .. n-1] to out[0 .. n+1]: bins 0 to n/2 as (real, imaginary) pairs,
// scaled by 2/n.
void KTSingleNormalFft(const float* in, float* out, int n);
// The inverse: in[0 .. n+1] as written by KTSingleNormalFft to out[0 .. n-1].
void KTSingleInverseFft(float* out, const float* in, int n);
