// The Hann-window store: windows made once at start-up and shared read-only
// by the analysis and the resynthesis engine. 128 normalised windows of the
// even sizes 2 to 256 lie in one block (the window of size 2(k + 1) starts at
// element k(k + 1)), and one big window of 16384 values.
//
//     KTCreateAllHannWindows();                        // start-up, main thread
//     const float* w = KTGetStoredHannWindowOfSize(16); // sums to 1
//
// The windows are periodic: value i of size n is (cos(-pi + i 2pi/n) + 1) / 2,
// 0 at i = 0, 1 at i = n/2, never back to 0.
//
// Threads: KTCreateAllHannWindows and KTFreeAllHannWindows on the main thread
// while no audio runs; the getters from any thread afterwards.
#pragma once

// Writes the n values; with normalise they sum to 1.
void KTCalculateHannWindowWithSize(float* values, int n, bool normalise);
// A new array (delete[]) of n + 1 floats, element n = 0.
float* KTCreateHannWindowWithSize(int n);
float* KTCreateHannWindowWithSize(int n, bool normalise);

void KTCreateAllHannWindows();
void KTFreeAllHannWindows();
// For even n from 2 to 256; n/2 <= 0 gives the first window, larger sizes
// the last stored one (256).
const float* KTGetStoredHannWindowOfSize(int n);
// The window of size 2(k + 1); the first window for k < 0, the last for k > 127.
const float* KTGetStoredHannWindowWithSideValuesCount(int k);
// 16385 floats, not normalised, element 16384 = 0.
const float* KTGetBigHannWindow();
int KTGetBigHannWindowSize();
