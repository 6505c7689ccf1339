// Period tracking and the amplitude envelope. An AMDF tracker starts in each
// pitch-relevant region at the frame of its best pitch and follows the period
// frame by frame forwards to the region's margin end and backwards to its
// margin start, allowing at most a fixed pitch change per frame. The signal of
// a region is first resampled so that one period spans about 1730 /
// resolution values, which keeps the cost per frame independent of the
// pitch. The envelope follows the signal's peaks period by period and is
// smoothed between note separations.
//
// Tables hold one float per analysis frame (frame i at i / framesPerSecond).
//
// Threads: any thread; the tracker's grow-only work buffers belong to the
// calling thread (QVDetection_freeAmdfCalcSpace frees them), so two analyses
// on two threads never share them; on one thread the tracker is not reentrant.
#pragma once

class KTList;
class KTObject;

// Resampled copy with step s: s <= 0 does nothing; k = (int)(s + 0.5) >= 1
// stores the sum of each k consecutive source values (k = 1 copies), reading
// count x k values; s < 1 makes k = (int)(1 / s + 0.5) values per source
// interval by linear interpolation, reading count / k + 1 values.
void QVDetection_copyIntegerExpanded(float* destination, int count, const float* source, double step);

// The same copy of channel 0 of a source wave's sound file from startSample
// on, read through the wave's left ring buffer (0 beyond the file's ends).
// Nothing is written for a wave without a readable sound file.
void QVDetection_copyIntegerExpandedFromSoundFile(float* destination, int count, KTObject* sourceWave, long startSample, double step);

// The sum of |a[i] - b[i]|.
float QVDetection_diffSumFromAmdfComparison(const float* a, const float* b, int count);

// Tracks one stretch from startTime between the margins; returns whether it
// was tracked. Without a signal the stretch is read from the sound file of
// the source wave (QVDetection_copyIntegerExpandedFromSoundFile). A stretch that is not tracked gets the period of the fallback
// frequency and the tonality 1e-6. A tracked one updates the fallback
// frequency to its quality-weighted mean pitch. The double-period flag
// follows two periods at once (for sub-octave errors); the search flag
// settles the first frame by repeated evaluation within +-6 % (re-detection);
// the comb flag averages each value with its neighbours one period away.
bool QVDetection_trackPitchInPitchTimeRange(const float* signal, KTObject* sourceWave, int sampleCount, double sampleRate,
    float* periods, float* tonality, int frameCount, double framesPerSecond, float resolution, float slopeLimit, float pitch,
    double startTime, double marginStart, double marginEnd, char doublePeriod, char search, float* fallbackFrequency, char comb);

// Fills periods, tonality and cents for all frames from the regions
// (QVDetectionRegion of kind 3), posting "KTCodingProgressNotification" from
// 0.5 to 0.9 with sourceWave as sender (nothing is posted without one).
// Without a signal the regions are read from the source wave's sound file;
// without either nothing happens.
// Frames no region reaches keep the period before them; with no region every
// frame gets the barycenter's period and the tonality -1e-6.
void QVDetection_trackPitchInPitchRelevantRegions(const float* signal, KTObject* sourceWave, int sampleCount, double sampleRate,
    KTList* regions, float* periods, float* tonality, float* cents, int frameCount, double framesPerSecond, float resolution,
    float slopeLimit, float barycenter);

// Frees the calling thread's tracker work buffers.
void QVDetection_freeAmdfCalcSpace();

// The envelope (at least 1e-4) from the signal's peaks around every frame,
// never reaching across a separation (QVRawNoteSeparation, sorted by peak
// time), then smoothed between separations after each attack. The largest
// peak goes to maximumAmplitude when given. Without a signal, channel 0 of
// the source wave's sound file is read, each window less its mean.
void QVDetection_findAmpEnvelope(const float* signal, KTObject* sourceWave, int sampleCount, double sampleRate, float* envelope,
    const float* periods, int frameCount, double framesPerSecond, KTList* separations, float* maximumAmplitude);
