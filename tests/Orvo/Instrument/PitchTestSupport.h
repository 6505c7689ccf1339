// The pitch of what a key plays, measured in the rendered samples alone.
// Compiled optimised whatever the tests' own code is (PitchTestSupport.cpp):
// the tests measure seconds of sound with it.
#pragma once

#include <cstddef>
#include <map>
#include <vector>

// The pitch of a periodic sound: the shortest lag, between the periods of
// 1000 Hz and 60 Hz, at which the normalised autocorrelation peaks nearly as
// high as anywhere (the period, not a multiple of it), refined between
// samples by a parabola through the peak and its neighbours.
double pitchOf(const std::vector<float>& samples, double rate = 44100.0);

// The notes heard in a render, as MIDI note numbers (equal temperament, A at
// 440 Hz), each with the number of stretches that sound it: a stretch of 4096
// samples every 2048 samples, taken where it is loud enough to have a pitch.
std::map<int, int> notesHeard(const std::vector<float>& samples, double rate = 44100.0);

// The power of one frequency in a Hann window of 2048 samples from a point
// (Goertzel).
double powerOfFrequencyAt(const std::vector<float>& samples, size_t from, double hz, double rate = 44100.0);

// Which of the frequencies sounds loudest in the window from a point.
size_t loudestFrequencyAt(const std::vector<float>& samples, size_t from, const std::vector<double>& frequencies);

// When each of the notes of the frequencies, played one after the other in
// their order, starts in a render, in seconds: the end of the first window
// (1 ms apart) from which on its pitch is the loudest of them for 20 ms, the
// window holding sound (a tenth of the render's peak). Silence put before
// the render lets the first note be found as the others are, by a window
// that has just reached it. Fewer onsets than frequencies when notes are
// missing.
std::vector<double> onsetsOfNotes(const std::vector<float>& played, const std::vector<double>& frequencies, double rate = 44100.0);
