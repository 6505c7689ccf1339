/*
 * Measures pitch and timing from rendered samples alone, by two independent routes.
 * Autocorrelation finds an unknown pitch, and the note count runs it over overlapping stretches.
 * Where the candidate frequencies are known, a single-frequency power filter compares them, and
 * the onset search asks that comparison repeatedly which note is sounding. The functions share no
 * state.
 */
#include "PitchTestSupport.h"

#include <algorithm>
#include <cmath>

double pitchOf(const std::vector<float>& samples, double rate)
{
    const size_t window = 4096;
    const size_t lo = size_t(rate / 1000), hi = size_t(rate / 60);
    // The furthest sample read is window + hi, because lags run one past hi to give the last
    // candidate a right neighbour. At 44100 Hz hi is 735, so 4833 samples are required.
    if (samples.size() < window + hi + 2)
        return 0.0;
    std::vector<double> r(hi + 2, 0.0);
    const float* s = samples.data();
    double a = 0;
    for (size_t i = 0; i < window; ++i)
        a += double(s[i]) * s[i];
    for (size_t lag = lo - 1; lag <= hi + 1; ++lag) {
        double sum = 0, b = 0;
        for (size_t i = 0; i < window; ++i) {
            sum += double(s[i]) * s[i + lag];
            b += double(s[i + lag]) * s[i + lag];
        }
        r[lag] = a > 0 && b > 0 ? sum / std::sqrt(a * b) : 0.0;
    }
    const double best = *std::max_element(r.begin() + long(lo), r.begin() + long(hi) + 1);
    for (size_t lag = lo; lag <= hi; ++lag) {
        // Taking the first peak within 0.02 of the best avoids the octave below: with 0.98 at lag
        // 100 and 0.99 at lag 200, lag 100 wins.
        if (r[lag] < best - 0.02 || r[lag] < r[lag - 1] || r[lag] < r[lag + 1])
            continue;
        const double curvature = r[lag - 1] - 2 * r[lag] + r[lag + 1];
        // Neighbours 0.90 and 0.96 around a peak of 1.00 give curvature -0.14 and offset 0.21,
        // towards the higher side.
        const double offset = curvature < 0 ? 0.5 * (r[lag - 1] - r[lag + 1]) / curvature : 0.0;
        return rate / (double(lag) + offset);
    }
    return 0.0;
}

std::map<int, int> notesHeard(const std::vector<float>& samples, double rate)
{
    std::map<int, int> heard;
    // The span is exactly the shortest input pitchOf accepts.
    const size_t window = 4096, step = 2048, span = window + size_t(rate / 60) + 2;
    for (size_t at = 0; at + span <= samples.size(); at += step) {
        const std::vector<float> stretch(samples.begin() + long(at), samples.begin() + long(at + span));
        double energy = 0;
        for (size_t i = 0; i < window; ++i)
            energy += double(stretch[i]) * stretch[i];
        // This gate has to come first, since pitchOf applies no loudness threshold of its own.
        if (std::sqrt(energy / window) < 0.01)
            continue;
        if (const double frequency = pitchOf(stretch, rate); frequency > 0)
            ++heard[int(std::lround(69 + 12 * std::log2(frequency / 440.0)))];
    }
    return heard;
}

double powerOfFrequencyAt(const std::vector<float>& samples, size_t from, double hz, double rate)
{
    const size_t window = 2048;
    const double w = 2 * M_PI * hz / rate, c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < window && from + i < samples.size(); ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / window);
        const double s0 = hann * samples[from + i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

size_t loudestFrequencyAt(const std::vector<float>& samples, size_t from, const std::vector<double>& frequencies)
{
    size_t loudest = 0;
    // A tie keeps the lower index.
    for (size_t k = 1; k < frequencies.size(); ++k)
        if (powerOfFrequencyAt(samples, from, frequencies[k]) > powerOfFrequencyAt(samples, from, frequencies[loudest]))
            loudest = k;
    return loudest;
}

std::vector<double> onsetsOfNotes(const std::vector<float>& played, const std::vector<double>& frequencies, double rate)
{
    const size_t window = 2048, hop = 44, holdStep = 220;
    std::vector<float> samples(window, 0.0f);
    samples.insert(samples.end(), played.begin(), played.end());
    auto peakOf = [&](size_t from, size_t to) {
        float peak = 0.0f;
        for (size_t i = from; i < to && i < samples.size(); ++i)
            peak = std::max(peak, std::fabs(samples[i]));
        return peak;
    };
    const float loudest = peakOf(0, samples.size());
    std::vector<double> onsets;
    // k advances only when its note is found, so a missing note also withholds all later ones.
    // Frequencies must differ, as a repeated one loses its tie to the earlier index.
    for (size_t from = 0, k = 0; k < frequencies.size() && from + 4 * holdStep + window < samples.size(); from += hop) {
        bool holds = loudest > 0.0f && peakOf(from, from + window) > loudest * 0.1f;
        for (size_t step = 0; holds && step < 4; ++step)
            holds = loudestFrequencyAt(samples, from + step * holdStep, frequencies) == k;
        if (holds) {
            // The padding equals one window, so from is also where the window ends in played.
            onsets.push_back(double(from) / rate);
            ++k;
        }
    }
    return onsets;
}
