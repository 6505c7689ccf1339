// The level measures of the analysis: the RMS track at the analysis frame
// rate, the average peak level that scales every later threshold, the
// spectral barycenter, the high-to-low level ratio, silence, noise and
// energy-relevant regions (QVDetectionRegion), the energy slope at every
// separation (QVRawNoteSeparation), and the percussive and rhythmic qualities
// that decide whether a recording is treated as percussive.
//
// Frame k of a track is centred on sample k x hop (hop = sample rate / frames
// per second); frame 0 collects only the first half hop.
//
// Threads: any thread; every work buffer belongs to the call, so two
// analyses may run at the same time.
#pragma once

class KTList;
class KTObject;

// RMS per frame (and, with second samples and a DC track, the mean of
// second - first per frame), then smoothed with the two widths. Frames
// after the last complete one repeat it; a signal that completes no frame
// gives zeros. Without samples the source wave's sound file is read a ring
// buffer at a time (its first channel, mixed with the second on a stereo
// file), so that memory stays bounded whatever the file's length.
void QVDetection_calcRmsAndDCData(const float* samples, const float* secondSamples, KTObject* sourceWave, int sampleCount,
    double sampleRate, float* rms, float* dc, int frameCount, double framesPerSecond, int rmsWidth, int dcWidth);

// The mean of the curve's strict local maxima above a fifth of their overall
// mean (0 without maxima); those maxima go to peaks as TZPosValue (time in
// seconds, value) when a list is given, after it is emptied.
float QVDetection_findAveragePeakLevel(const float* values, int count, double valuesPerSecond, KTList* peaks);

// The median frequency (Hz) of the magnitude spectra taken at the listed
// peak times (a list of TZPosValue). A window longer than the signal is cut
// to the signal; 0 without peaks.
float QVDetection_findSpectralBarycenter(const float* samples, int sampleCount, double sampleRate, KTList* peaks);

// ratio[i] = ln(max(D x high[i], 1e-4) / max(total[i], 1e-4)) / ln D, smoothed,
// where D (returned) is the total-to-high level ratio over the frames above
// the threshold. D = 1 (no such frame, a silent band or equal sums) leaves no
// scale: the curve is then 0.
float QVDetection_findHiToLoRmsRatio(const float* total, const float* high, float* ratio, int frameCount, double framesPerSecond,
    float threshold);

// Silence regions (kind 0) and per-frame flags (0 silent, 1 not); either output may be nil.
void QVDetection_findSilenceRegions(KTList* regions, int* nonSilent, const float* level, int frameCount, double framesPerSecond,
    float minimumLength, float threshold);

// Noise regions (kind 1): stretches whose high-band share exceeds the pitch
// validity. sourceWave is not used.
void QVDetection_findNoiseRegions(KTList* regions, const float* ratio, const float* tonality, const float* validity,
    const int* nonSilent, int frameCount, double framesPerSecond, float validityWidth, float ratioWidth, float minimumExcess,
    float minimumLength, KTObject* sourceWave);
// The same by a second, finer rule; tonality, minimum excess and minimum
// length are not used.
void QVDetection_findNoiseRegions_detailedVersion(KTList* regions, const float* ratio, const float* tonality, const float* validity,
    const int* nonSilent, int frameCount, double framesPerSecond, float validityWidth, float ratioWidth, float minimumExcess,
    float minimumLength, KTObject* sourceWave);

// Energy-relevant regions (kind 2) where the level stands out against its
// long-term average. sourceWave is not used.
void QVDetection_findEnergyRelevantRegions(KTList* regions, const float* level, int frameCount, double framesPerSecond,
    float minimumLength, float ratioThreshold, float ratioFloor, float levelFloor, float shortWidth, float longWidth,
    KTObject* sourceWave);

// Sets levelAtPeak, loEnergyGain, hiEnergyGain, loEnergyMaximum and
// energyEffect of every separation from the band levels around it.
void QVDetection_findEnergySlopeAndEffect(KTList* separations, const float* low, const float* high, int frameCount,
    double framesPerSecond, float afterWindow, float beforeWindow);

// 0 to 1: how quickly the level settles and decays after each separation.
float QVDetection_findPercussiveQuality(KTList* separations, const float* total, const float* high, int frameCount,
    double framesPerSecond, float highBandWeight);

// 0 to 1: how much of the separations' interval histogram lies at one
// dominant interval, its double and its half; 0.5 for five separations or fewer.
float QVDetection_findRhythmicQuality(KTList* separations, double framesPerSecond);

// The six properties of the energy regions, in this order: mean pitch
// quality, pitch change rate (cents per ms), pitch range (cents), median
// duty, median attack value, share of regions with an attack peak. Nothing
// is written without any region.
void QVDetection_findPropertiesInEnergyRelevantRegions(KTList* regions, KTList* peakLists, int columnCount, KTList* separations,
    float attackThreshold, double duration, float* meanPitchQuality, float* pitchChangeRate, float* pitchRange, float* medianDuty,
    float* medianAttackValue, float* attackShare);

// (percussive quality > 0.7 or mean of both qualities > 0.6) and that mean
// above 1.1 times the mean pitch quality. The last five are not used.
bool QVDetection_determineIfPercussive(float percussiveQuality, float rhythmicQuality, float meanPitchQuality, float pitchChangeRate,
    float pitchRange, float medianDuty, float medianAttackValue, float attackShare);
