// The quick-sort comparators of the analysis: negative when the first element
// comes first, 0 when the keys are equal.
#pragma once

#include <cstdint>

// A period candidate: the period or lag, then its amplitude, quality and
// distance quality.
struct QVPeriodRecord {
    int32_t period;
    float amplitude;
    float quality;
    float distanceQuality;
};

int QVCompare_int(const void* a, const void* b);
int QVCompare_float(const void* a, const void* b);
// Amplitude descending.
int QVCompare_periAmp(const void* a, const void* b);
// Quality descending.
int QVCompare_periQual(const void* a, const void* b);
// Distance quality descending.
int QVCompare_periDistQual(const void* a, const void* b);
