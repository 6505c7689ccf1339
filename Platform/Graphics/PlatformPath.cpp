// PlatformPath: outlines as elements, arcs as cubic curves.
#include "Platform/Graphics/PlatformPath.h"

#include <algorithm>
#include <cmath>

// Appends outline elements to one list while tracking whether a current point exists. Only moveTo
// sets that flag, so lineTo and curveTo call it when a path begins without one. arc computes its
// points and goes through the same three methods, which is why the list never holds an arc
// element. getBoundingBox later reads the stored points alone.
void PlatformPath::moveTo(double x, double y)
{
    _elements.push_back(Element{ElementType::MoveTo, {x, 0, 0}, {y, 0, 0}});
    _hasCurrentPoint = true;
    _currentX = _subpathX = x;
    _currentY = _subpathY = y;
}

void PlatformPath::lineTo(double x, double y)
{
    if (!_hasCurrentPoint) {
        moveTo(x, y);
        return;
    }
    _elements.push_back(Element{ElementType::LineTo, {x, 0, 0}, {y, 0, 0}});
    _currentX = x;
    _currentY = y;
}

void PlatformPath::curveTo(double x1, double y1, double x2, double y2, double x, double y)
{
    // Without a current point, the first control point doubles as the start of the curve.
    if (!_hasCurrentPoint)
        moveTo(x1, y1);
    _elements.push_back(Element{ElementType::CurveTo, {x1, x2, x}, {y1, y2, y}});
    _currentX = x;
    _currentY = y;
}

void PlatformPath::arc(double cx, double cy, double radius, double a1, double a2, bool clockwise)
{
    // An end angle on the wrong side of the start is moved by whole turns, and
    // the sweep never exceeds one full turn.
    const double turn = 2 * M_PI;
    // From 0 to -π/2 with clockwise false, the sweep becomes -π/2 + 2π = 3π/2; from 0 to 3π/2 with
    // clockwise true it becomes -π/2.
    double sweep = a2 - a1;
    if (!std::isfinite(sweep))
        sweep = 0;
    else if (!clockwise)
        sweep = sweep < 0 ? std::fmod(sweep, turn) + turn : std::min(sweep, turn);
    else
        sweep = sweep > 0 ? std::fmod(sweep, turn) - turn : std::max(sweep, -turn);
    const double startX = cx + radius * std::cos(a1);
    const double startY = cy + radius * std::sin(a1);
    if (_hasCurrentPoint)
        lineTo(startX, startY);
    else
        moveTo(startX, startY);
    // The start point has been added by now, so an empty arc still leaves a line or a move behind.
    if (radius <= 0 || sweep == 0)
        return;
    // Quarter turns at most per curve keep the cubic within a tiny fraction
    // of a pixel of the circle.
    const int segments = std::max(1, int(std::ceil(std::fabs(sweep) / (M_PI / 2) - 1e-9)));
    // The 1e-9 above stops rounding noise from splitting an exact quarter turn in two. A sweep of
    // 3π/2 gives three steps of π/2.
    const double step = sweep / segments;
    // Control point distance as a fraction of the radius, about 0.5523 for a quarter turn. It is
    // negative for a falling angle, which turns the tangents round.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    double angle = a1;
    for (int i = 0; i < segments; ++i) {
        const double next = angle + step;
        const double c0 = std::cos(angle), s0 = std::sin(angle);
        const double c1 = std::cos(next), s1 = std::sin(next);
        curveTo(cx + radius * (c0 - k * s0), cy + radius * (s0 + k * c0), cx + radius * (c1 + k * s1),
            cy + radius * (s1 - k * c1), cx + radius * c1, cy + radius * s1);
        angle = next;
    }
}

void PlatformPath::closeSubpath()
{
    if (!_hasCurrentPoint)
        return;
    // The current point stays valid, so a following lineTo adds no MoveTo.
    _elements.push_back(Element{ElementType::Close, {0, 0, 0}, {0, 0, 0}});
    _currentX = _subpathX;
    _currentY = _subpathY;
}

void PlatformPath::removeAll()
{
    _elements.clear();
    _hasCurrentPoint = false;
}

void PlatformPath::getBoundingBox(double& x, double& y, double& width, double& height) const
{
    bool any = false;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    auto take = [&](double px, double py) {
        // The first point seeds the box; starting from zero would pull the origin into it.
        if (!any) {
            minX = maxX = px;
            minY = maxY = py;
            any = true;
            return;
        }
        minX = std::min(minX, px);
        maxX = std::max(maxX, px);
        minY = std::min(minY, py);
        maxY = std::max(maxY, py);
    };
    for (const Element& e : _elements) {
        // Close carries zeros as placeholders, not a point.
        if (e.type == ElementType::Close)
            continue;
        const int count = e.type == ElementType::CurveTo ? 3 : 1;
        for (int i = 0; i < count; ++i)
            take(e.x[i], e.y[i]);
    }
    x = minX;
    y = minY;
    width = maxX - minX;
    height = maxY - minY;
}
