// Pitch and time units of the melody model. Pitch is counted in cents above
// 8.1757989 Hz, so MIDI note n lies at 100·n cents; frequency and pitch ratios
// convert with the same constants the tone scale uses, so that a note placed
// on a scale step sounds exactly at that step's frequency.
//
//     float hz = freqForCent(6900);              // 439.9993 Hz, the A above middle C
//     float cents = centForPeri(100, 44100);     // a period of 100 samples: 6903.93
//
// Threads: pure functions; any thread.
#pragma once

// 3072 quanta to the quarter note; analysis frames at 441 per second.
constexpr int kQVQuantaPerQuarter = 3072;
constexpr double kQVAnalysisFramesPerSecond = 441;
constexpr double kQVCentsPerOctaveFactor = 0.000833333;
constexpr double kQVCentsForLog = 1731.234049;

float freqForCent(float cents);
float centForFreq(float hz);
// The pitch of one period of period samples at sampleRate.
float centForPeri(float period, float sampleRate);
// 2^(cents / 1200) with the system's constant, and back.
double ratioForCent(double cents);
double centForRatio(double ratio);
