// KTDrawPath: a reusable outline (moves, lines, cubic curves, arcs), built once
// and then filled, stroked or used as a clip through the graphics context. Its
// coordinates are kept as given; the context moves them by half a pixel when
// it draws them, so that lines on whole coordinates cover whole pixels.
//
//     KTDrawPath* frame = KTDrawPath::createWithPoints(0, 0, 10, 0, 10, 10, 0, 10, KTDrawPathEnd);
//     frame->lineToFirstPoint();
//     frame->stroke();                       // into the current graphics context
//
// Threads: main thread, like the graphics context it draws through.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTGeometry.h"

#include <type_traits>

class PlatformPath;

// Ends the coordinates of createWithPoints.
inline constexpr double KTDrawPathEnd = 999998;

class KTDrawPath : public KTObject {
    KT_DECLARE_CLASS(KTDrawPath)
public:
    ~KTDrawPath() override;
    void initObject() override;
    void releaseObjects() override;
    // A new path owned by the caller, with a copy of the outline.
    KTObject* copy() override;

    // An autoreleased path: a move to (x0, y0), a line to (x1, y1), then a line
    // to every further complete x, y pair, up to the coordinate KTDrawPathEnd
    // (an x read just before it is dropped). Every coordinate is converted to
    // a number here, so whole numbers are as welcome as floats, and the list
    // ends at the last argument even without the terminator.
    template <class... Rest>
    static KTDrawPath* createWithPoints(double x0, double y0, double x1, double y1, Rest... rest)
    {
        static_assert((std::is_arithmetic_v<Rest> && ...), "coordinates are numbers");
        const double coordinates[] = {double(rest)..., KTDrawPathEnd};
        return _createWithPoints(x0, y0, x1, y1, coordinates, int(sizeof...(Rest)) + 1);
    }
    static KTDrawPath* _createWithPoints(double x0, double y0, double x1, double y1, const double* more, int count);

    //==============================================================================
    // Building

    void moveTo(float x, float y);
    void moveToPoint(_KTPoint point) { moveTo(point.x, point.y); }
    void lineTo(float x, float y);
    void lineToPoint(_KTPoint point) { lineTo(point.x, point.y); }
    void curveTo(float x1, float y1, float x2, float y2, float x, float y);
    void curveToPoint(_KTPoint c1, _KTPoint c2, _KTPoint end) { curveTo(c1.x, c1.y, c2.x, c2.y, end.x, end.y); }
    // Angles in radians; a line from the current point to the arc's start comes first.
    void arcTo(float cx, float cy, float radius, float startAngle, float endAngle, bool clockwise);
    // Closes the current subpath with a line back to its first point.
    void lineToFirstPoint();

    //==============================================================================
    // Use: fill and stroke draw into the current graphics context, which must
    // be focused.

    void fill();
    void stroke();
    // The box around every point, control points of curves included.
    _KTRect getEnclosingRect() const;
    const PlatformPath& getPlatformPath() const { return *_path; }

    // Never implemented: each raises "KTNotImplementedException".
    void translateBy(_KTPoint delta);
    void scaleBy(_KTPoint factors);
    void fillScaledAndTranslated(_KTPoint factors, _KTPoint delta);
    void strokeScaledAndTranslated(_KTPoint factors, _KTPoint delta);

private:
    PlatformPath* _path = nullptr;
};

KTObject* _KTNew_KTDrawPath();

// Grows rect just enough to hold point.
void expandRectByPoint(_KTRect& rect, const _KTPoint& point);
