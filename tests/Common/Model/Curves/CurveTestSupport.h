// Helpers for the time-curve tests: segments and chains built by hand.
#pragma once

#include "../ModelTestSupport.h"

#include "Common/Model/Curves/TZBezierCurve.h"
#include "KTFoundation/Collections/KTList.h"

#include <cmath>

inline KTRef<TZBezierSegment> makeSegment(_TZBezierPoint p0, _TZBezierPoint p1, _TZBezierPoint p2, _TZBezierPoint p3)
{
    KTRef<TZBezierSegment> s = KTRef<TZBezierSegment>::adopt(KTNewObject<TZBezierSegment>());
    s->initWithPoints(p0, p1, p2, p3);
    return s;
}

// Only the end points are given; the segment works out the control points of the straight line
// itself.
inline KTRef<TZBezierSegment> makeLine(_TZBezierPoint a, _TZBezierPoint b)
{
    KTRef<TZBezierSegment> s = KTRef<TZBezierSegment>::adopt(KTNewObject<TZBezierSegment>());
    s->initFromPoint_toPoint(a, b);
    return s;
}

// A curve that empties itself before it is released, as every owner must.
class CurveHolder {
public:
    // The plain pointer stands for the one reference that KTNewObject returns and that the
    // destructor gives back.
    CurveHolder() : curve(KTNewObject<TZBezierCurve>()) {}
    ~CurveHolder()
    {
        curve->removeAllSegments();
        curve->release();
    }
    TZBezierSegment* at(int i) const { return static_cast<TZBezierSegment*>(curve->bezierSegments()->getObjectAtIndex(i)); }
    int count() const { return curve->bezierSegments()->getCount(); }
    TZBezierCurve* operator->() const { return curve; }
    TZBezierCurve* curve;
};

// The angle is in radians: a vector of (1, 1) gives pi/4, a slope of 1.
inline double angleOf(_TZBezierPoint v) { return std::atan2(v.y, v.x); }
inline double lengthOf(_TZBezierPoint v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// Evaluates the point expression once and prints its text on failure. The do-while makes the macro
// a single statement, so it also works in an unbraced if. A tolerance of 0 asks for exact
// equality.
#define EXPECT_POINT_NEAR(actual, ex, ey, tolerance)      \
    do {                                                  \
        _TZBezierPoint _p = (actual);                     \
        EXPECT_NEAR(_p.x, (ex), (tolerance)) << #actual;  \
        EXPECT_NEAR(_p.y, (ey), (tolerance)) << #actual;  \
    } while (0)
