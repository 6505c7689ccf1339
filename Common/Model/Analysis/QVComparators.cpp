/*
 * Gives qsort-style three-way results through one template; the record comparators pass b before
 * a, so larger values come first.
 */
#include "Common/Model/Analysis/QVComparators.h"

template <class T>
static int ascending(T a, T b)
{
    // Comparing instead of subtracting avoids int overflow for keys far apart. A float NaN counts
    // as equal to whatever it meets.
    return a < b ? -1 : (b < a ? 1 : 0);
}

int QVCompare_int(const void* a, const void* b) { return ascending(*static_cast<const int*>(a), *static_cast<const int*>(b)); }
int QVCompare_float(const void* a, const void* b) { return ascending(*static_cast<const float*>(a), *static_cast<const float*>(b)); }

int QVCompare_periAmp(const void* a, const void* b)
{
    return ascending(static_cast<const QVPeriodRecord*>(b)->amplitude, static_cast<const QVPeriodRecord*>(a)->amplitude);
}

int QVCompare_periQual(const void* a, const void* b)
{
    return ascending(static_cast<const QVPeriodRecord*>(b)->quality, static_cast<const QVPeriodRecord*>(a)->quality);
}

int QVCompare_periDistQual(const void* a, const void* b)
{
    return ascending(static_cast<const QVPeriodRecord*>(b)->distanceQuality, static_cast<const QVPeriodRecord*>(a)->distanceQuality);
}
