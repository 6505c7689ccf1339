// Attacks: for each of a high and a low band of the signal an attack quotient
// curve compares, sample by sample, the energy still to come with the energy
// just past; its maxima mark candidate attacks with sample accuracy. The
// curves are smoothed with a cutoff that follows the detected pitch,
// high-passed and cut into positive stretches, each giving one separation
// (QVRawNoteSeparation) of kind 1 (low band) or 2 (high band). Close low and
// high separations are united, and the distance-weighted selection picks the
// separations that become note boundaries. Attack-peak lists and frequency
// regions are lists of TZPosValue.
//
// Threads: any thread; every work buffer belongs to the call or to its
// caller, so two analyses may run at the same time.
#pragma once

class KTList;

// envelope holds one float per sample (work space); quotient and rms one per
// frame. Attack peaks (time in s, quotient - 1) are appended to attackPeaks.
// Frames after the last complete one repeat it; a signal that completes no
// frame gives zeros.
void QVDetection_calcAttackQuotientCurve(float* envelope, int sampleCount, double sampleRate, int frameCount, double framesPerSecond,
    const float* band, float* quotient, float* rms, KTList* attackPeaks, float envelopeFloor, float halfLife);

// Autoreleased list of (time, cutoff) changes, one per change of the regions'
// pitch x factor clamped to the cutoffs; (0, highest) for no region.
KTList* QVDetection_getFilterFrequencyRegionsFromPitchRelevantRegions(KTList* regions, float pitchFactor, float highestCutoff,
    float lowestCutoff);

// Low-passes the curve with each frequency region's cutoff, cross-fading at
// the region boundaries; with the floor flag, values below the floor rise to it.
void QVDetection_filterDataWithFrequencyRegions(float* curve, int count, double valuesPerSecond, KTList* frequencyRegions,
    float crossFade, float gainDB, float q, char useFloor, float floorValue);

// Appends separations of kind 1 (low curve) and 2 (high curve) to separations.
// Both curves are changed (high-passed).
void QVDetection_findAttackPeaksInQuotientCurves(float* lowCurve, float* highCurve, int frameCount, double framesPerSecond,
    KTList* lowAttackPeaks, KTList* highAttackPeaks, KTList* separations, float halfLevelEdge, float minimumStretch);

// Unites low-then-high and high-then-low pairs closer than the distances.
void QVDetection_uniteCloseHiAnLoPeaks(KTList* separations, float lowThenHighDistance, float highThenLowDistance);

// New autoreleased list, in time order, of the separations chosen one by one
// by their value weighted by the distance to those already chosen.
KTList* QVDetection_getDistanceWeightedSeparations(KTList* separations, KTList* chosen, float minimumScore, float valueFloor,
    float energyThreshold, float attackDistance, float pitchDistance, char withPitch, float pitchValueThreshold, float pitchWeight,
    double duration);

// The distance-weighted choice with fixed settings, then those above the
// threshold with from <= peak time < to; autoreleased.
KTList* QVDetection_getStrongSeparations(KTList* separations, float valueThreshold, double fromTime, double toTime, double duration);
