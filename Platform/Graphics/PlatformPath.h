// PlatformPath: an outline kept apart from any drawing context (moves, lines,
// cubic curves, closed subpaths), so that it can be built once and then
// filled, stroked or clipped to in many contexts. Arcs are stored as the cubic
// curves that draw them, which is also what the bounding box measures: it
// includes the control points of every curve.
//
//     PlatformPath path;
//     path.moveTo(0, 0);
//     path.lineTo(10, 0);
//     path.arc(10, 10, 10, -M_PI / 2, 0, false);   // a line to (10, 0) first when needed
//     path.closeSubpath();
//
// Threads: a plain value; one thread at a time.
#pragma once

#include <cstddef>
#include <vector>

class PlatformPath {
public:
    enum class ElementType { MoveTo, LineTo, CurveTo, Close };
    struct Element {
        ElementType type;
        // MoveTo and LineTo use the first point; CurveTo the two control
        // points and then the end point.
        double x[3];
        double y[3];
    };

    void moveTo(double x, double y);
    void lineTo(double x, double y);
    void curveTo(double x1, double y1, double x2, double y2, double x, double y);
    // An arc around (cx, cy) from angle a1 to a2 (radians, measured from the x
    // axis towards the y axis). Clockwise false runs through growing angles,
    // true through falling ones. With a current point, a line to the arc's
    // start comes first; without one the arc starts a subpath.
    void arc(double cx, double cy, double radius, double a1, double a2, bool clockwise);
    // Closes the current subpath with a line back to its first point.
    void closeSubpath();
    void removeAll();

    bool isEmpty() const noexcept { return _elements.empty(); }
    int getElementCount() const noexcept { return int(_elements.size()); }
    const Element& getElement(int index) const { return _elements[std::size_t(index)]; }
    // The smallest rectangle around every point, control points included;
    // (0, 0, 0, 0) for an empty path.
    void getBoundingBox(double& x, double& y, double& width, double& height) const;

private:
    std::vector<Element> _elements;
    bool _hasCurrentPoint = false;
    double _currentX = 0;
    double _currentY = 0;
    double _subpathX = 0;
    double _subpathY = 0;
};
