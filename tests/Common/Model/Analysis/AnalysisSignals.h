// Small synthetic recordings for the analysis tests: tones with known
// fundamentals, silence, deterministic noise bursts and click trains.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace analysis_signals {

constexpr double kRate = 44100;

// Harmonics 1 .. harmonics with amplitudes 1/k, scaled to a peak near amplitude.
inline void appendTone(std::vector<float>& x, double f0, double seconds, int harmonics = 1, float amplitude = 0.5f, double rate = kRate)
{
    const size_t n = size_t(seconds * rate);
    double norm = 0;
    for (int k = 1; k <= harmonics; ++k)
        norm += 1.0 / k;
    // Keeps the phase running from whatever came before.
    const double start = double(x.size());
    for (size_t i = 0; i < n; ++i) {
        double value = 0;
        for (int k = 1; k <= harmonics && k * f0 < rate / 2; ++k)
            value += std::sin(2 * M_PI * k * f0 * (start + double(i)) / rate) / k;
        x.push_back(float(amplitude * value / norm));
    }
}

inline std::vector<float> tone(double f0, double seconds, int harmonics = 1, float amplitude = 0.5f, double rate = kRate)
{
    std::vector<float> x;
    appendTone(x, f0, seconds, harmonics, amplitude, rate);
    return x;
}

inline void appendSilence(std::vector<float>& x, double seconds, double rate = kRate) { x.resize(x.size() + size_t(seconds * rate), 0.0f); }

// Uniform noise in [-amplitude, amplitude) from a fixed linear congruential sequence.
inline void appendNoise(std::vector<float>& x, double seconds, float amplitude, uint32_t seed = 12345, double rate = kRate)
{
    uint32_t state = seed;
    for (size_t i = 0, n = size_t(seconds * rate); i < n; ++i) {
        state = state * 1664525u + 1013904223u;
        x.push_back(amplitude * (float(state >> 8) / float(1 << 24) * 2 - 1));
    }
}

// Clicks of one sample at the given interval, each followed by a short decaying ring.
inline std::vector<float> clickTrain(double interval, double seconds, double rate = kRate)
{
    std::vector<float> x(size_t(seconds * rate), 0.0f);
    for (double t = 0.05; t < seconds; t += interval) {
        const size_t at = size_t(t * rate);
        for (size_t k = 0; k < 400 && at + k < x.size(); ++k)
            x[at + k] = float(std::exp(-double(k) / 60.0) * std::cos(2 * M_PI * 3000 * double(k) / rate)) * 0.8f;
    }
    return x;
}

inline double cents(double f, double reference) { return 1200 * std::log2(f / reference); }

} // namespace analysis_signals
