// The marker scan shared by the pitch-relevant and the energy-relevant region
// finders: a short and a long smoothing of a score curve, and regions where
// the short one stands out against the long one. A marker with a value >= 0
// opens a region, a negative one closes it; a region runs to the next marker
// or to the end.
#pragma once

#include <vector>

class KTList;

struct QVDetectionRegionMarker {
    double position; // in values
    double value;
};

// Scans n values of the two smoothed curves at rate values per second.
std::vector<QVDetectionRegionMarker> QVDetection_findRegionMarkers(const float* shortCurve, const float* longCurve, int n,
    double valuesPerSecond, double minimumLength, float ratioThreshold, float ratioFloor, float floor);

// Empties regions and adds one region of the kind per opening marker, up to
// the next marker or to the last value, in seconds.
void QVDetection_addRegionsForMarkers(KTList* regions, const std::vector<QVDetectionRegionMarker>& markers, int n,
    double valuesPerSecond, int kind);
