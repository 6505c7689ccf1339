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

// An unbounded area: no clipping, or everything.
inline constexpr _KTRect KTInfiniteRect{-1e10f, -1e10f, 1e20f, 1e20f};

inline constexpr bool KTEqualRects(_KTRect a, _KTRect b) { return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height; }
inline constexpr bool KTIsZeroRect(_KTRect rect) { return KTEqualRects(rect, KTZeroRect); }

//==============================================================================
// Rectangles cover pixels: the last covered column is x + width - 1 and the
// last covered row y + height - 1, and every test below uses those edges.

_KTRect KTNormalizedRect(_KTRect rect);
_KTRect KTCenteredRect(_KTRect rect, _KTSize size);
// A positive distance enlarges the rectangle on every side.
_KTRect KTInsetRect(_KTRect rect, float distance);
_KTPoint KTInversePoint(_KTPoint point);
float KTDistanceOfPoints(_KTPoint a, _KTPoint b);
_KTPoint KTMovedPointByPoint(_KTPoint point, _KTPoint delta);
_KTPoint KTMovedPointBySize(_KTPoint point, _KTSize size);
_KTRect KTEnclosingRectForPoints(_KTPoint a, _KTPoint b);
_KTRect KTIntersectionRect(_KTRect a, _KTRect b);
bool KTPointInRect(_KTPoint point, _KTRect rect);
bool KTContainsRect(_KTRect outer, _KTRect inner);
bool KTIntersectsRect(_KTRect a, _KTRect b);
// Empty rectangles (width or height <= 0) do not take part.
_KTRect KTUnionRect(_KTRect a, _KTRect b);
