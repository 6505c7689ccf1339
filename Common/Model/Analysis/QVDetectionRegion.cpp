/*
 * Builds detection regions whose margins start out equal to the region itself, and orders regions
 * by start time for list sorting.
 */
#include "Common/Model/Analysis/QVDetectionRegion.h"

KT_IMPLEMENT_CLASS(QVDetectionRegion, KTObject)

QVDetectionRegion* QVDetectionRegion::createWith(double start, double end, int kind)
{
    QVDetectionRegion* region = KTNewObject<QVDetectionRegion>();
    region->startTime = region->marginStartTime = start;
    region->endTime = region->marginEndTime = end;
    region->kind = kind;
    region->autorelease();
    return region;
}

int QVCompareDetectionRegionsByStartAscending(KTObject* a, KTObject* b, void*)
{
    double x = static_cast<QVDetectionRegion*>(a)->startTime, y = static_cast<QVDetectionRegion*>(b)->startTime;
    // Equal starts compare as 0, which leaves their order to the sort.
    return x > y ? 1 : (x < y ? -1 : 0);
}
