// Synthetic recordings of several notes at once, for the tests of the
// automatic choice of play algorithm and the chord transposition benchmark:
// piano-, guitar- and pad-like chords of three and four notes, struck
// together, strummed or arpeggiated (each note ringing on), and single voices
// that must not be taken for chords (a voice with vibrato, a glass hum with
// many partials at one pitch, a note whose harmonics outweigh its
// fundamental, a bass whose fundamental does not sound at all).
// Deterministic: the same samples on every machine.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace synthetic_chords {

enum class Timbre { piano, guitar, pad, voice, glass, bright, overtones };

struct ChordNote {
    double frequency; // Hz, of the fundamental
    double start;     // seconds
};

struct Recording {
    std::string name;
    Timbre timbre;
    std::vector<ChordNote> notes;
    double seconds = 2.5;
    // Notes sounding at once; a single voice's notes follow each other.
    bool severalPitches = true;
    // Every note sounds from here on (for a single voice: the last note).
    double sustainStart() const
    {
        double last = 0;
        for (const ChordNote& n : notes)
            last = std::max(last, n.start);
        return last + 0.15;
    }
};

inline double noteFrequency(int midiKey) { return 440.0 * std::exp2((midiKey - 69) / 12.0); }

// A note's partials: the frequency ratio, level and decay time (seconds; 0
// is sustained) of each.
struct Partial {
    double ratio, level, decay;
};

inline std::vector<Partial> partialsOf(Timbre timbre, double frequency, double rate)
{
    std::vector<Partial> partials;
    for (int k = 1; k <= 30; ++k) {
        Partial p{double(k), 0, 0};
        switch (timbre) {
        case Timbre::piano: // stiff strings: partials a little sharp, the high ones dying first
            p.ratio = k * std::sqrt(1 + 1.5e-4 * k * k);
            p.level = std::pow(double(k), -1.3);
            p.decay = 2.2 / (1 + 0.15 * k);
            break;
        case Timbre::guitar: // plucked a fifth of the way along the string
            p.ratio = k * std::sqrt(1 + 2e-5 * k * k);
            p.level = std::fabs(std::sin(M_PI * k * 0.19)) / k;
            p.decay = 1.6 / (1 + 0.25 * k);
            break;
        case Timbre::pad: // a soft sawtooth
            p.level = 1.0 / (k * (1 + std::pow(k * frequency / 2000, 2)));
            break;
        case Timbre::voice:
            p.level = std::pow(double(k), -1.2) * (1 + 2 * std::exp(-std::pow((k * frequency - 700) / 300, 2)));
            break;
        case Timbre::glass: // many partials of nearly even level, one pitch
            p.level = std::pow(0.75, k / 4.0);
            break;
        case Timbre::bright: // the second and third harmonics over the fundamental
            p.level = k == 1 ? 0.3 : k <= 3 ? 1.0 : 1.5 / k;
            break;
        case Timbre::overtones: // a bass heard through its overtones alone
            p.level = k == 1 ? 0.0 : 1.0 / k;
            break;
        }
        if (p.ratio * frequency < 0.45 * rate && k <= (timbre == Timbre::glass ? 24 : 30))
            partials.push_back(p);
    }
    return partials;
}

// The samples of a recording, peaking at 0.5.
inline std::vector<float> render(const Recording& recording, double rate = 44100)
{
    std::vector<double> x(size_t(recording.seconds * rate), 0.0);
    uint32_t state = 12345;
    auto random = [&state] {
        state = state * 1664525u + 1013904223u;
        return double(state >> 8) / double(1u << 24);
    };
    for (size_t n = 0; n < recording.notes.size(); ++n) {
        const ChordNote& note = recording.notes[n];
        // A single voice's note lasts until the next one starts.
        const double end = !recording.severalPitches && n + 1 < recording.notes.size() ? recording.notes[n + 1].start - 0.03 : recording.seconds;
        const std::vector<Partial> partials = partialsOf(recording.timbre, note.frequency, rate);
        // A pad's two oscillators apart by 6 cents; one otherwise.
        const int voices = recording.timbre == Timbre::pad ? 2 : 1;
        for (int v = 0; v < voices; ++v) {
            const double detune = voices == 2 ? std::exp2((v ? 3.0 : -3.0) / 1200) : 1.0;
            for (const Partial& p : partials) {
                const double phase0 = 2 * M_PI * random(), tremoloRate = 0.6 + random(), tremoloPhase = 2 * M_PI * random();
                double phase = phase0;
                const size_t a = size_t(note.start * rate), b = std::min(x.size(), size_t(end * rate));
                for (size_t i = a; i < b; ++i) {
                    const double t = double(i - a) / rate, left = double(b - i) / rate;
                    double f = note.frequency * detune;
                    if (recording.timbre == Timbre::voice)
                        f *= std::exp2(35.0 / 1200 * std::sin(2 * M_PI * 5.5 * t));
                    phase += 2 * M_PI * f * p.ratio / rate;
                    double envelope;
                    switch (recording.timbre) {
                    case Timbre::piano:
                    case Timbre::guitar:
                        envelope = std::min(1.0, t / 0.002) * std::exp(-t / p.decay);
                        break;
                    case Timbre::pad:
                        envelope = std::min(1.0, t / 0.25);
                        break;
                    case Timbre::glass:
                        envelope = std::min(1.0, t / 0.15) * (1 + 0.3 * std::sin(2 * M_PI * tremoloRate * t + tremoloPhase));
                        break;
                    default:
                        envelope = std::min(1.0, t / 0.02);
                        break;
                    }
                    envelope *= std::min(1.0, left / 0.05);
                    x[i] += p.level * envelope * std::sin(phase);
                }
            }
        }
    }
    double peak = 0;
    for (double v : x)
        peak = std::max(peak, std::fabs(v));
    std::vector<float> out(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        out[i] = float(peak > 0 ? 0.5 * x[i] / peak : 0.0);
    return out;
}

// Notes at once from the first, each delay seconds after the one before.
inline std::vector<ChordNote> chord(std::initializer_list<int> keys, double delay = 0, double first = 0.1)
{
    std::vector<ChordNote> notes;
    double start = first;
    for (int key : keys) {
        notes.push_back({noteFrequency(key), start});
        start += delay;
    }
    return notes;
}

// Chords of three and four notes in each timbre, struck, strummed (25 ms a
// string) and arpeggiated (a quarter of a second a note, ringing on).
inline std::vector<Recording> chords()
{
    return {
        {"piano C-E-G", Timbre::piano, chord({60, 64, 67})},
        {"piano A-C-E-G", Timbre::piano, chord({57, 60, 64, 67})},
        {"piano arpeggio C-E-G-C", Timbre::piano, chord({60, 64, 67, 72}, 0.25), 3.0},
        {"guitar E-G#-B", Timbre::guitar, chord({52, 56, 59})},
        {"guitar strum G-C-G-C", Timbre::guitar, chord({55, 60, 67, 72}, 0.025)},
        {"guitar strum C-G-C-E", Timbre::guitar, chord({48, 55, 60, 64}, 0.025)},
        {"guitar arpeggio D-A-D-F#", Timbre::guitar, chord({50, 57, 62, 66}, 0.25), 3.0},
        {"pad A-C#-E", Timbre::pad, chord({57, 61, 64})},
        {"pad C-E-G-B", Timbre::pad, chord({60, 64, 67, 71})},
        {"pad arpeggio F-A-C", Timbre::pad, chord({53, 57, 60}, 0.3), 3.0},
    };
}

// One pitch at a time: a sung phrase with vibrato, a glass hum of many
// partials, a note whose harmonics outweigh its fundamental, a bass note
// without its fundamental.
inline std::vector<Recording> singleVoices()
{
    return {
        {"voice with vibrato", Timbre::voice, chord({62, 65, 69}, 0.8), 2.8, false},
        {"glass hum A", Timbre::glass, chord({57}), 2.5, false},
        {"bright note D", Timbre::bright, chord({50}), 2.5, false},
        {"bass without fundamental C", Timbre::overtones, chord({36}), 2.5, false},
    };
}

} // namespace synthetic_chords
