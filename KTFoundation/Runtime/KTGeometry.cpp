// The geometry helpers over rectangles, points and sizes, all with inclusive
// right and bottom edges.
#include "KTFoundation/Runtime/KTGeometry.h"

#include <algorithm>
#include <cmath>

static inline float rightOf(const _KTRect& r) { return r.x + r.width - 1.0f; }
static inline float bottomOf(const _KTRect& r) { return r.y + r.height - 1.0f; }

_KTRect KTNormalizedRect(_KTRect rect)
{
    if (rect.width < 0) {
        rect.x = rect.x + rect.width + 1.0f;
        rect.width = -rect.width;
    }
    if (rect.height < 0) {
        rect.y = rect.y + rect.height + 1.0f;
        rect.height = -rect.height;
    }
    return rect;
}

_KTRect KTCenteredRect(_KTRect rect, _KTSize size)
{
    return _KTRect{rect.x + (rect.width - size.width) * 0.5f, rect.y + (rect.height - size.height) * 0.5f, size.width,
        size.height};
}

_KTRect KTInsetRect(_KTRect rect, float d)
{
    return _KTRect{rect.x - d, rect.y - d, rect.width + 2.0f * d, rect.height + 2.0f * d};
}

_KTPoint KTInversePoint(_KTPoint point) { return _KTPoint{-point.x, -point.y}; }

float KTDistanceOfPoints(_KTPoint a, _KTPoint b)
{
    if (a.x == b.x && a.y == b.y)
        return 0.0f;
    if (a.x == b.x)
        return std::fabs(b.y - a.y);
    if (a.y == b.y)
        return std::fabs(b.x - a.x);
    float dx = b.x - a.x;
    float dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

_KTPoint KTMovedPointByPoint(_KTPoint p, _KTPoint d) { return _KTPoint{p.x + d.x, p.y + d.y}; }
_KTPoint KTMovedPointBySize(_KTPoint p, _KTSize s) { return _KTPoint{p.x + s.width, p.y + s.height}; }

_KTRect KTEnclosingRectForPoints(_KTPoint a, _KTPoint b)
{
    _KTRect r;
    if (b.x > a.x) {
        r.x = a.x;
        r.width = b.x - a.x + 1.0f;
    } else {
        r.x = b.x;
        r.width = a.x - b.x + 1.0f;
    }
    if (b.y > a.y) {
        r.y = a.y;
        r.height = b.y - a.y + 1.0f;
    } else {
        r.y = b.y;
        r.height = a.y - b.y + 1.0f;
    }
    return r;
}

static bool areApart(const _KTRect& a, const _KTRect& b)
{
    return b.x > rightOf(a) || a.x > rightOf(b) || b.y > bottomOf(a) || a.y > bottomOf(b);
}

_KTRect KTIntersectionRect(_KTRect a, _KTRect b)
{
    if (areApart(a, b))
        return KTZeroRect;
    _KTRect r;
    r.x = std::max(a.x, b.x);
    r.y = std::max(a.y, b.y);
    r.width = std::min(rightOf(a), rightOf(b)) - r.x + 1.0f;
    r.height = std::min(bottomOf(a), bottomOf(b)) - r.y + 1.0f;
    return r;
}

bool KTPointInRect(_KTPoint p, _KTRect r)
{
    return p.x >= r.x && p.y >= r.y && p.x <= rightOf(r) && p.y <= bottomOf(r);
}

bool KTContainsRect(_KTRect outer, _KTRect inner)
{
    return inner.x >= outer.x && inner.y >= outer.y && rightOf(outer) >= rightOf(inner)
        && bottomOf(outer) >= bottomOf(inner);
}

bool KTIntersectsRect(_KTRect a, _KTRect b) { return !areApart(a, b); }

_KTRect KTUnionRect(_KTRect a, _KTRect b)
{
    bool aEmpty = a.width <= 0 || a.height <= 0;
    bool bEmpty = b.width <= 0 || b.height <= 0;
    if (aEmpty && bEmpty)
        return KTZeroRect;
    if (bEmpty)
        return a;
    if (aEmpty)
        return b;
    _KTRect r;
    r.x = std::min(a.x, b.x);
    r.y = std::min(a.y, b.y);
    r.width = std::max(rightOf(a), rightOf(b)) - r.x + 1.0f;
    r.height = std::max(bottomOf(a), bottomOf(b)) - r.y + 1.0f;
    return r;
}
