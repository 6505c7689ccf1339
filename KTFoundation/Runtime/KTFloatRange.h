// KTFloatRange: a stretch of float values (seconds or pixels) passed by value,
// beside the integer KTRange of KTGeometry.h.
#pragma once

struct KTFloatRange {
    float location;
    float length;
};

inline KTFloatRange KTMakeFloatRange(float location, float length) { return KTFloatRange{location, length}; }
inline bool KTEqualFloatRanges(KTFloatRange a, KTFloatRange b) { return a.location == b.location && a.length == b.length; }
