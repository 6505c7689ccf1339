// Plain geometry and range values passed by value: rectangles, points and sizes
// in view coordinates (y grows downward), and integer ranges.
#pragma once

#include <cstdint>

struct _KTPoint {
    float x;
    float y;
};

struct _KTSize {
    float width;
    float height;
};

struct _KTRect {
    float x;
    float y;
    float width;
    float height;
};

struct KTRange {
    int32_t location;
    int32_t length;
};

inline constexpr _KTPoint KTZeroPoint{0.0f, 0.0f};
inline constexpr _KTSize KTZeroSize{0.0f, 0.0f};
inline constexpr _KTRect KTZeroRect{0.0f, 0.0f, 0.0f, 0.0f};

inline _KTPoint KTMakePoint(float x, float y) { return _KTPoint{x, y}; }
inline _KTSize KTMakeSize(float w, float h) { return _KTSize{w, h}; }
inline _KTRect KTMakeRect(float x, float y, float w, float h) { return _KTRect{x, y, w, h}; }
inline KTRange KTMakeRange(int32_t location, int32_t length) { return KTRange{location, length}; }
