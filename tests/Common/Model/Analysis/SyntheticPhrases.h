// Synthetic phrases with known notes for the note-detection tests and the
// detection benchmark: harmonic tones with a quick attack and a decay to a
// sustain level, optional vibrato, optional glide into the note's pitch, and
// silence wherever no note sounds.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace synthetic_phrases {

struct KnownNote {
    double start;       // seconds
    double end;         // seconds
    double cents;       // 0 cents = 8.1757989 Hz (6900 is A 440)
    double vibratoCents = 0;
    double vibratoRate = 5.5;
    double glideFromCents = 0; // glide from this pitch (0: none) over the first glideTime
    double glideTime = 0.06;
};

inline double frequencyForCents(double cents) { return 8.1757989 * std::pow(2.0, cents / 1200); }

inline std::vector<float> render(const std::vector<KnownNote>& notes, double seconds, double rate = 44100, int harmonics = 8)
{
    std::vector<float> x(size_t(seconds * rate), 0.0f);
    for (const KnownNote& n : notes) {
        double phase = 0;
        const size_t a = size_t(n.start * rate), b = std::min(x.size(), size_t(n.end * rate));
        for (size_t i = a; i < b; ++i) {
            const double t = double(i - a) / rate;
            const double left = double(b - i) / rate;
            double c = n.cents + n.vibratoCents * std::sin(2 * M_PI * n.vibratoRate * t);
            if (n.glideFromCents > 0 && t < n.glideTime)
                c += (n.glideFromCents - n.cents) * (1 - t / n.glideTime);
            phase += 2 * M_PI * frequencyForCents(c) / rate;
            // 4 ms attack, decay to 0.6 over 150 ms, 15 ms release.
            double envelope = t < 0.004 ? t / 0.004 : 0.6 + 0.4 * std::exp(-(t - 0.004) / 0.05);
            if (left < 0.015)
                envelope *= left / 0.015;
            double value = 0;
            for (int k = 1; k <= harmonics; ++k)
                value += std::sin(k * phase) / k;
            x[i] += float(0.25 * envelope * value);
        }
    }
    return x;
}

// A phrase of the given length and notes per second on a scale, with
// vibrato, glides and gaps, deterministic for its seed.
inline std::vector<KnownNote> melody(double seconds, double beat, uint32_t seed = 7)
{
    static const int steps[] = {0, 200, 400, 500, 700, 900, 1100, 1200};
    std::vector<KnownNote> notes;
    uint32_t state = seed;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    double previous = 0;
    for (double t = 0.1; t + beat <= seconds - 0.1; t += beat) {
        const unsigned r = next();
        if (r % 7 == 3) // a gap of one beat
            continue;
        KnownNote n{t, t + beat * (r % 5 == 0 ? 0.6 : 0.88), 5500.0 + steps[r % 8]};
        if (r % 4 == 1)
            n.vibratoCents = 25;
        if (previous > 0 && r % 6 == 2)
            n.glideFromCents = previous;
        previous = n.cents;
        notes.push_back(n);
    }
    return notes;
}

} // namespace synthetic_phrases
