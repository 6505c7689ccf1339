/*
 * Turns two smoothed curves into regions in two steps. The scan walks the curves once, recording
 * an opening marker where their ratio rises far enough and a closing one where it falls back, and
 * it takes back openings that prove too short or too flat. The second step converts the surviving
 * markers to regions in seconds, telling openings from closings by the sign of the value.
 */
#include "Common/Model/Analysis/QVDetectionRegionMarkers.h"

#include "Common/Model/Analysis/QVDetectionRegion.h"
#include "KTFoundation/Collections/KTList.h"

#include <algorithm>

std::vector<QVDetectionRegionMarker> QVDetection_findRegionMarkers(const float* shortCurve, const float* longCurve, int n,
    double valuesPerSecond, double minimumLength, float ratioThreshold, float ratioFloor, float floor)
{
    std::vector<QVDetectionRegionMarker> markers;
    const double shortest = minimumLength * valuesPerSecond;
    bool inside = false;
    // Lowest and highest ratio since the last marker: an opening stores u, a closing stores v
    // negated.
    double u = 1000, v = 0;
    for (int i = 0; i < n; ++i) {
        const double d = longCurve[i] > 0 ? double(shortCurve[i]) / longCurve[i] : 0.0;
        const bool in = d >= ratioThreshold && shortCurve[i] >= floor && longCurve[i] >= floor;
        u = std::min(u, d);
        v = std::max(v, d);
        if (!inside && in) {
            markers.push_back({double(i), u});
            u = 1000;
            v = 0;
            inside = true;
        } else if (inside && !in) {
            inside = false;
            const QVDetectionRegionMarker opening = markers.back();
            const double length = i - opening.position;
            const double openingRatio = opening.value;
            // With 0.1 s at 50 values per second, shortest is 5: a stretch of 4 is dropped, one of
            // 10 stays, and one of 7 stays only if its peak reaches ratioFloor and the ratio
            // before it was at most 0.8 of that peak.
            if (length < shortest || (length < 2 * shortest && (v < ratioFloor || (v > 0 && openingRatio / v > 0.8)))) {
                // Too short or too flat: not a region; the stretch counts as outside.
                markers.pop_back();
                u = std::min(u, openingRatio);
                continue;
            }
            // More than two markers means that a finished region precedes this opening.
            if (markers.size() > 2) {
                const QVDetectionRegionMarker& previousEnd = markers[markers.size() - 2];
                const double previousPeak = -previousEnd.value;
                const bool joins = (v > 0 && openingRatio / v > 0.8) || (previousPeak > 0 && openingRatio / previousPeak > 0.8);
                if (opening.position - previousEnd.position < 2 * shortest && joins) {
                    // A short dip between two regions: the previous region goes on.
                    v = std::max(v, previousPeak);
                    // Drops the previous closing and this opening, so that the closing added next
                    // ends the joined region.
                    markers.resize(markers.size() - 2);
                }
            }
            markers.push_back({double(i), -v});
            u = 1000;
            v = 0;
        }
    }
    return markers;
}

void QVDetection_addRegionsForMarkers(KTList* regions, const std::vector<QVDetectionRegionMarker>& markers, int n,
    double valuesPerSecond, int kind)
{
    regions->removeAllObjects();
    const double step = double(float(1 / valuesPerSecond));
    for (size_t j = 0; j < markers.size(); ++j) {
        if (markers[j].value < 0)
            continue;
        // A region still open when the curve ends has no closing marker and runs to the last
        // value.
        const double end = j + 1 < markers.size() ? markers[j + 1].position : double(n - 1);
        regions->addObject(QVDetectionRegion::createWith(markers[j].position * step, end * step, kind));
    }
}
