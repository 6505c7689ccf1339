// The vibrato amplitude curve: per analysis frame, how strongly the pitch is
// modulated periodically at 4 to 11 Hz. Atonal gaps of the pitch table are
// bridged, the slow pitch movement is removed, and the autocorrelation of
// each block of about 23 ms (over a window of 512 frames around it) is
// searched for its best peak at lags of 88 to 245 ms; the peak's strength
// relative to the window's energy is the block's amplitude. Note making
// keeps notes together across a vibrato by it.
//
// Threads: any thread (the correlator's work tables belong to the calling thread).
#pragma once

// cents, tonality and curve hold lastFrame + 1 values (441 per second).
// Frames inside atonal gaps get 0; fewer than 10 frames give 0 throughout.
void QVDetection_calcVibratoCurve(const float* cents, const float* tonality, int lastFrame, float* curve);
