/*
 * Creates pitch candidates and supplies the comparators that rank them with the greatest score
 * first.
 */
#include "Common/Model/Analysis/QVPitchMatrixPeak.h"

KT_IMPLEMENT_CLASS(QVPitchMatrixPeak, KTObject)

QVPitchMatrixPeak* QVPitchMatrixPeak::createWith(int timeIndex, int pitchIndex, float value)
{
    QVPitchMatrixPeak* peak = KTNewObject<QVPitchMatrixPeak>();
    peak->timeIndex = timeIndex;
    peak->pitchIndex = pitchIndex;
    // Both scores start equal, so either comparator gives the same order until one score is
    // changed.
    peak->height = peak->correlationQuality = value;
    peak->autorelease();
    return peak;
}

// Equal values give 0, leaving the order of ties to the sort used.
static int descending(float a, float b) { return a > b ? -1 : (a < b ? 1 : 0); }

int QVComparePitchMatrixPeaksByHeight(KTObject* a, KTObject* b, void*)
{
    return descending(static_cast<QVPitchMatrixPeak*>(a)->height, static_cast<QVPitchMatrixPeak*>(b)->height);
}

int QVComparePitchMatrixPeaksByCorrelationQuality(KTObject* a, KTObject* b, void*)
{
    return descending(static_cast<QVPitchMatrixPeak*>(a)->correlationQuality, static_cast<QVPitchMatrixPeak*>(b)->correlationQuality);
}
