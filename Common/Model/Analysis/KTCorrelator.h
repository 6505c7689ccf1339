// Correlations and the cosine transform of real arrays, computed through real
// FFTs, with the work tables they share. The forms named after the textbook
// take arrays indexed from 1 (pass the address one element before the first
// value); the Correlator_ forms take arrays indexed from 0.
//
// Sizes are powers of two from 8 to 8192 (the non-cyclic autocorrelation
// transforms 2N values, so N goes to 4096); other sizes raise "KTMathException".
//
// Threads: the FFT slots and the work tables are per thread, so the analysis
// on one thread and the engine on another never share them; on one thread the
// routines are not reentrant, and the tables a getter hands out stay valid only
// until the next call that grows them.
#pragma once

// The cyclic cross-correlation: ans[j] for j = 1 .. n is the sum over k of
// data1[(k + j - 1) mod n] data2[k] (lags above n/2 stand for negative lags).
void correl(const float* data1, const float* data2, int n, float* ans);
void Correlator_correlationFor_size_toResult(const float* data1, const float* data2, int n, float* result);
void Correlator_autocorrelationFor_size_toResult(const float* data, int n, float* result);

// The lag by which cycle a best matches cycle b (count values each, a power
// of two): the largest positive value of their cyclic cross-correlation over
// the lags below fraction x count and those from count x (1 - fraction) on,
// the latter answered as negative lags (lag - count). The largest value goes
// to maximum when given; 0 with a lag of 0 when no lag correlates positively.
int Correlator_findCorrelationLag(const float* a, const float* b, int count, float fraction, float* maximum);

// The linear autocorrelation of data[1 .. n]: ans[k + 1] = the sum over t of
// x[t] x[t + k] for lags k = 0 .. n - 1, and ans[n + 1] = 0. ans must hold 2n
// floats from index 1 (the rest is work space).
void noncyclic_autocorrel(const float* data, int n, float* ans);
void Correlator_noncyclic_autocorrelation(const float* data, int n, float* result);

// The cosine transform of y[1 .. n + 1] in place: y[k] = (y[0] + (-1)^k y[n]) / 2
// + the sum over j = 1 .. n - 1 of y[j] cos(pi j k / n), for k = 0 .. n (counted
// from 0); applying it twice gives n/2 times the input.
void cosft1(float* y, int n);

// Makes sure the calling thread's FFT slot (0 correlation, 1 non-cyclic
// autocorrelation, 2 cosine transform) is set up for size; answers the size.
int initFFTIfNeeded(int slot, int size);

// Grow-only work tables of at least count floats, one set per thread.
float* Correlator_get_correlator_array(int count);
float* Correlator_get_auxTable1(int count);
float* Correlator_get_auxTable2(int count);
float* Correlator_get_auxTable3(int count);

// A float vector indexed lowest .. highest, lowest at most 1: the calling
// thread's correlator array grown to highest - lowest + 2 floats, offset so
// that index lowest addresses its second element. "allocation failure in
// vector()" is logged and nil answered when the array cannot grow (or the
// bounds make no vector).
float* vector(int lowest, int highest);
// The vectors of vector() are the shared correlator array, which lives on for
// the next caller: nothing is freed.
void free_vector(float* v, int lowest, int highest);
