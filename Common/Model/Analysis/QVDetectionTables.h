// The tables and candidate lists of one analysed recording as note making,
// tempo finding and re-detection read them: the owner of the tables (the
// source wave, or the detection run while it is under way) fills one of
// these views for each call. Tables hold lastFrame + 1 values, 441 per second.
//
// Threads: a plain view; used on the thread that owns the tables.
#pragma once

class KTList;
class KTSoundFileTimeAndScaleChunk;
class QVSourceWave;
class QVDetectSoundfileParameters;

struct QVDetectionTables {
    const float* periods = nullptr;   // samples per period
    const float* cents = nullptr;     // pitch in cents
    const float* tonality = nullptr;  // > 1e-6 where pitched
    const float* rms = nullptr;       // level per frame
    const float* envelope = nullptr;  // amplitude envelope (may be nil: the level stands in)
    const int* nonSilent = nullptr;   // > 0 where not silent
    const float* vibrato = nullptr;   // vibrato amplitude (may be nil: no merging by vibrato)
    int lastFrame = 0;                // F = int(441 x duration)
    double duration = 0;              // seconds
    double sampleRate = 44100;
    KTList* noteSeparations = nullptr;       // QVRawNoteSeparation by peak time
    KTList* percussiveSeparations = nullptr; // QVRawNoteSeparation by peak time
    QVDetectSoundfileParameters* parameters = nullptr;
    // The loop chunk of the sound file (Apple Loop or ACID), or nil.
    KTSoundFileTimeAndScaleChunk* loopChunk = nullptr;
    // The wave the tables belong to, or nil. Notes made from the tables
    // belong to it, so that their starts can snap to its zero crossings.
    QVSourceWave* sourceWave = nullptr;
};
