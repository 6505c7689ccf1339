// Pitch-relevant regions: the stretches of a recording in which a pitch can
// be heard (QVDetectionRegion of kind 3), found first on the 50-per-second
// pitch-matrix columns and then on the analysis frames, each with its best
// pitch from the pitch-matrix peak lists; implausible regions are dropped and
// the margins fixed against neighbours and attack peaks. Once the period
// track exists, pitch validity marks invalid frames by a negative tonality,
// the period track is smoothed piecewise into cents, and pitch changes become
// separations of kind 8.
//
// Threads: any thread; every work buffer belongs to the call, so two
// analyses may run at the same time.
#pragma once

class KTList;
class KTObject;
class QVDetectionRegion;
class QVPitchMatrixPeak;

// Regions on column units with their pitch; refills workingCopy with the
// peaks below the upper edge; the per-frame interpolated quality curve goes
// to qualityOut when given. sourceWave is passed on, not used.
void QVDetection_findPreliminaryPitchRelevantRegions(KTList* regions, KTList* peakLists, KTList* workingCopy, int columnCount,
    int consideredCount, float barycenter, float upperEdge, float lowerEdge, float amplitudeFloor, const float* signal,
    int sampleCount, double sampleRate, float* qualityOut, int frameCount, double framesPerSecond, KTObject* sourceWave);

// Regions of kind 3 where amplitude x quality stands out, split at dips of
// the quality and kept only where the quality rises above a level. The ratio
// curve may be nil. sourceWave is not used.
void QVDetection_findPitchRelevantRegions(KTList* regions, const float* amplitude, const float* ratio, const float* quality, int n,
    double valuesPerSecond, float minimumLength, float ratioThreshold, float ratioFloor, float amplitudeFloor, float levelFactor,
    float shortWidth, float qualityWidth, float longWidth, float marginWidth, KTObject* sourceWave);

// The best peak along the region's chains of linked peaks (nil when none),
// and the region's pitch and best-pitch time (-1 when none). With averaging
// the pitch is that of the chain's mean bin.
QVPitchMatrixPeak* QVDetection_findBestPitchInPitchPeaksList(KTList* peakLists, int columnCount, QVDetectionRegion* region, char average);

void QVDetection_findBestPitchInPitchRelevantRegionsAndRemoveInvalidRegions(KTList* regions, KTList* peakLists, int columnCount,
    int consideredCount, float barycenter, float upperEdge, float lowerEdge);

// Sets the attackPeak of every region of the kind from the separations
// (sorted by time), each separation serving at most one region.
void QVDetection_findAssociatedAttackPeaksInDetectionRegions(KTList* regions, KTList* separations, int kind, float valueThreshold,
    float searchWidth, double duration);

void QVDetection_findPitchRelevantRegionMargins(KTList* regions, KTList* peakLists, int columnCount, const float* amplitude,
    int frameCount, double framesPerSecond, KTList* separations, float valueThreshold, float searchWidth, double duration);

// Over frames first to end - 1: makes the tonality non-negative, then
// negative wherever the pitch is not valid. validity may be nil.
void QVDetection_findPitchValidity(float* validity, float* tonality, const float* cents, const int* nonSilent, int firstFrame,
    int endFrame, double framesPerSecond, float maximumSlope);

// Smooths the periods between the period jumps at separations and converts them to cents.
void QVDetection_filterPitchCurve(float* periods, float* cents, int firstFrame, int endFrame, double framesPerSecond,
    KTList* separations, double sampleRate);

// Replaces the separations of kind 8 by the pitch changes of the cent curve,
// then sorts the list by time (stably).
void QVDetection_findPitchSeparations(KTList* separations, KTList* regions, const float* cents, const float* tonality, int frameCount,
    double framesPerSecond);
