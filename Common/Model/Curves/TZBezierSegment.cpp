/*
 * Stores one cubic Bezier piece as four points (start, start control, end control, end) and
 * evaluates, edits, splits, archives and chains it. The point and flag setters register the old
 * value as an inverse call, write the new one, drop the cached polynomial coefficients and
 * announce a change; evaluate() rebuilds the coefficients on demand. Constrained moves carry along
 * the neighbours, found through the containing curve's list, and are taken back when the monotony
 * check refuses the result. Membership is two-sided: the curve's list holds the segment and the
 * segment retains the curve, so the membership methods update both. Decoding, copying and the
 * source wave offset write the fields directly, with no inverse call and no notification.
 */
#include "Common/Model/Curves/TZBezierSegment.h"

#include "Common/Model/Curves/TZBezierCurve.h"
#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

KT_IMPLEMENT_CLASS(TZBezierSegment, KTModelObject)

double TZBezierPointLength(_TZBezierPoint v) { return std::sqrt(v.x * v.x + v.y * v.y); }
// Radians in -pi..pi. A zero vector gives 0, so a control point lying on its end point counts as
// pointing along +x.
double TZBezierPointAngle(_TZBezierPoint v) { return std::atan2(v.y, v.x); }
_TZBezierPoint TZBezierPointWithAngleAndLength(double angle, double length) { return {length * std::cos(angle), length * std::sin(angle)}; }

// Maps atan2's range to 0..2 pi, so that angles can be subtracted and averaged without a jump at
// pi.
static double positiveAngle(double angle) { return angle < 0 ? angle + 2 * M_PI : angle; }

// The direction of the control vector on A's side of a smooth joint J with B
// on the other side: perpendicular to the bisector of the angle A-J-B.
static double jointTangentAngle(_TZBezierPoint a, _TZBezierPoint j, _TZBezierPoint b)
{
    // Example: A lies left of J and B straight above it. alphaA = pi, alphaB = pi/2, d = pi/2 and
    // e = 3 pi/2, which is not alphaB, so the result is pi - pi/4 + pi/2 = 5 pi/4: down and left,
    // on A's side, with the opposite direction on B's side.
    double alphaA = positiveAngle(TZBezierPointAngle(a - j));
    double alphaB = positiveAngle(TZBezierPointAngle(b - j));
    double d = std::fabs(alphaA - alphaB);
    // Takes the smaller of the two angles between the rays: 10 and 350 degrees are 20 apart, not
    // 340.
    if (d > M_PI)
        d = 2 * M_PI - d;
    // e is A's direction turned counterclockwise by d. If it lands on B, the bisector lies
    // counterclockwise of A, otherwise clockwise; that decides the signs in the two results.
    double e = alphaA + d;
    if (e < 0)
        e += 2 * M_PI;
    else if (e > 2 * M_PI)
        e -= 2 * M_PI;
    // Compared with a small margin, since e comes from rounded sums and would rarely equal alphaB
    // exactly.
    if (std::fabs(e - alphaB) < 0.001)
        return alphaA + d / 2 - M_PI / 2;
    return alphaA - d / 2 + M_PI / 2;
}

KTModelObjectChangeKind* TZBezierSegment::segmentDidChangeKind()
{
    // Created on the first call and kept, so each notification of this class passes the same kind
    // object.
    static KTModelObjectChangeKind* const kind = KTModelObjectChangeKind::createStaticWithName(KTSTR("segmentDidChangeKind"));
    return kind;
}

void TZBezierSegment::releaseObjects()
{
    // Drops this segment's reference to the curve without touching the curve's list;
    // _removeFromBezierCurve is the operation that undoes both sides.
    KTReleaseAndClear(_containingBezierCurve);
    KTModelObject::releaseObjects();
}

//==============================================================================
// Archive

void TZBezierSegment::encodeWithCoder(KTCoder* coder)
{
    // The order of the calls is the format: superclass, version, eight doubles, four flags,
    // superobject. initWithCoder reads in the same order, so a new field needs a higher
    // kClassVersion and a version test there. The containing curve is not written.
    KTModelObject::encodeWithCoder(coder);
    coder->setVersionForClassname(KTSTR("TZBezierSegment"), kClassVersion);
    for (const _TZBezierPoint& p : _points) {
        coder->encodeDouble(p.x);
        coder->encodeDouble(p.y);
    }
    coder->encodeBool(_startSmooth);
    coder->encodeBool(_endSmooth);
    coder->encodeBool(_isLinear);
    coder->encodeBool(_monotony);
    coder->encodeObject(_superobject);
}

void TZBezierSegment::initWithCoder(KTCoder* coder)
{
    KTModelObject::initWithCoder(coder);
    int version = coder->getVersionForClassname(KTSTR("TZBezierSegment"));
    for (_TZBezierPoint& p : _points) {
        // Up to version 2 each point was stored as one _KTPoint, from version 3 on as two doubles.
        // The version 1 rescaling turns a stored x of 88200 into 2.0 seconds.
        if (version <= 2) {
            _KTPoint stored = coder->decodePoint();
            p = {stored.x, stored.y};
            // The first archives stored sample positions at 44.1 kHz.
            if (version <= 1)
                p = {p.x / 44100.0, p.y / 44100.0};
        } else {
            p.x = coder->decodeDouble();
            p.y = coder->decodeDouble();
        }
    }
    _startSmooth = coder->decodeBool();
    _endSmooth = coder->decodeBool();
    _isLinear = coder->decodeBool();
    _monotony = coder->decodeBool();
    // Older archives hold no superobject, and asking for one would read past this object's data.
    // An object of another type becomes null through the dynamic_cast.
    if (version >= 4)
        _superobject = dynamic_cast<KTModelObject*>(coder->decodeObject());
    // The points were written directly, not through the setters that normally mark the
    // coefficients as stale.
    _coefficientsValid = false;
    // A point that is no number would make every time read from the curve
    // none: the archive is refused, and the curve is a straight one. Points
    // (times in seconds) are kept within kMaximumCoordinate, so that the
    // curve's arithmetic stays finite.
    for (_TZBezierPoint& p : _points) {
        if (std::isfinite(p.x) && std::isfinite(p.y)) {
            p = {std::clamp(p.x, -kMaximumCoordinate, kMaximumCoordinate), std::clamp(p.y, -kMaximumCoordinate, kMaximumCoordinate)};
            continue;
        }
        KTLog("TZBezierSegment: a decoded point is not a number; the archive is refused");
        coder->cancelCodingWithReason(KTSTR("TZBezierSegment: a point is not a number."));
        // All four points are replaced, not just the bad one, so no mixture of decoded and default
        // points remains and the loop can stop.
        const _TZBezierPoint straight[4] = {{0, 0}, {0.2, 0.2}, {0.8, 0.8}, {1, 1}};
        std::copy(std::begin(straight), std::end(straight), std::begin(_points));
        break;
    }
}

// The copy belongs to no curve and has no superobject taken over, because initFromBezierSegment
// leaves both alone. It is returned autoreleased: a caller that keeps it must retain it.
KTObject* TZBezierSegment::copy()
{
    TZBezierSegment* segment = KTNewObject<TZBezierSegment>();
    segment->initFromBezierSegment(this);
    segment->autorelease();
    return segment;
}

namespace {
double number(KTStorage* arguments, int index) { return KTGetTypedArgument<double>("double", index, arguments); }
// Flags travel as char, matching the "vc" signature under which the flag setters register their
// inverse calls.
bool flag(KTStorage* arguments, int index) { return KTGetTypedArgument<char>("char", index, arguments) != 0; }

// Adapts a setter taking two doubles to the function shape of the method table. The setter is a
// template parameter, so each instantiation is a plain function whose address the table can hold.
// The arguments are counted from 1.
template <void (TZBezierSegment::*method)(double, double)>
intptr_t invokePointSetter(KTObject* self, KTStorage* arguments, const char*)
{
    (static_cast<TZBezierSegment*>(self)->*method)(number(arguments, 1), number(arguments, 2));
    return 0;
}

template <void (TZBezierSegment::*method)(bool)>
intptr_t invokeFlagSetter(KTObject* self, KTStorage* arguments, const char*)
{
    (static_cast<TZBezierSegment*>(self)->*method)(flag(arguments, 1));
    return 0;
}

intptr_t invokeInsertInBezierCurveAtIndex(KTObject* self, KTStorage* arguments, const char*)
{
    static_cast<TZBezierSegment*>(self)->_insertInBezierCurveAtIndex(KTGetTypedArgument<TZBezierCurve*>("TZBezierCurve *", 1, arguments), KTGetTypedArgument<int32_t>("int", 2, arguments));
    return 0;
}

intptr_t invokeRemoveFromBezierCurve(KTObject* self, KTStorage*, const char*)
{
    static_cast<TZBezierSegment*>(self)->_removeFromBezierCurve();
    return 0;
}
} // namespace

// The setters pass these same names as strings to registerInverseMethodCall, so renaming one means
// changing both places. The compiler does not notice a mismatch.
KT_IMPLEMENT_METHOD_TABLE(TZBezierSegment, KTModelObject,
    KT_HIDDEN_METHOD("_setStartPoint", &invokePointSetter<&TZBezierSegment::_setStartPoint>),
    KT_HIDDEN_METHOD("_setStartControlPoint", &invokePointSetter<&TZBezierSegment::_setStartControlPoint>),
    KT_HIDDEN_METHOD("_setEndControlPoint", &invokePointSetter<&TZBezierSegment::_setEndControlPoint>),
    KT_HIDDEN_METHOD("_setEndPoint", &invokePointSetter<&TZBezierSegment::_setEndPoint>),
    KT_HIDDEN_METHOD("_setStartPointSmooth", &invokeFlagSetter<&TZBezierSegment::_setStartPointSmooth>),
    KT_HIDDEN_METHOD("_setEndPointSmooth", &invokeFlagSetter<&TZBezierSegment::_setEndPointSmooth>),
    KT_HIDDEN_METHOD("_setIsLinear", &invokeFlagSetter<&TZBezierSegment::_setIsLinear>),
    KT_HIDDEN_SETTER(TZBezierSegment, "_setSuperobject", "KTModelObject *", _setSuperobject),
    KT_HIDDEN_METHOD("_insertInBezierCurveAtIndex", &invokeInsertInBezierCurveAtIndex),
    KT_HIDDEN_METHOD("_removeFromBezierCurve", &invokeRemoveFromBezierCurve))

//==============================================================================
// Initialisers

TZBezierSegment* TZBezierSegment::initWithPoints(_TZBezierPoint p0, _TZBezierPoint p1, _TZBezierPoint p2, _TZBezierPoint p3)
{
    setStartPointTo(p0);
    setStartControlPointTo(p1);
    setEndControlPointTo(p2);
    setEndPointTo(p3);
    return this;
}

TZBezierSegment* TZBezierSegment::initFromPoint_toPoint(_TZBezierPoint a, _TZBezierPoint b)
{
    // Control points at the thirds of the chord give a straight line run through at constant
    // speed. From (0,0) to (3,3) they are (1,1) and (2,2); calcCoefficients then yields cx = 3 and
    // bx = ax = 0, so x = 3t.
    _TZBezierPoint third = (1.0 / 3.0) * (b - a);
    return initWithPoints(a, a + third, b - third, b);
}

// Starts where previous ends, and also edits previous: its smooth flag when smooth is false, its
// end control point when it is true. Neither segment is put into a curve here. Without a previous
// segment the result is null and this segment is left as it was.
TZBezierSegment* TZBezierSegment::initAfterEndOfSegment_toEndPoint(TZBezierSegment* previous, _TZBezierPoint end, bool smooth)
{
    if (!previous) {
        KTLog("TZBezierSegment::initAfterEndOfSegment_toEndPoint: No Segment!");
        return nullptr;
    }
    initFromPoint_toPoint(previous->endPoint(), end);
    if (!smooth) {
        setStartPointSmooth(false);
        previous->setEndPointSmooth(false);
        return this;
    }
    _TZBezierPoint j = _points[0];
    // Both handles at the joint get the shorter of the two lengths. Example: previous runs
    // straight from (0,0) to (3,0), its handle is 1 long, and the new end is (3,6), which gives a
    // handle of 2. Both become 1 long, and theta is 45 degrees: the new start control lies up and
    // right of (3,0), the end control of previous down and left.
    double length = std::min(startControlPointDistance(), TZBezierPointLength(previous->endControlPoint() - j));
    double theta = jointTangentAngle(_points[3], j, previous->startPoint());
    setStartControlPointTo(j + TZBezierPointWithAngleAndLength(theta, length));
    previous->setEndControlPointTo(j + TZBezierPointWithAngleAndLength(theta + M_PI, length));
    // Must follow the move of the start control point: the end handle keeps its length but is
    // turned to aim at that new position.
    setEndControlPointTo(_points[3] + TZBezierPointWithAngleAndLength(TZBezierPointAngle(_points[1] - _points[3]), endControlPointDistance()));
    return this;
}

// Mirror image of initAfterEndOfSegment_toEndPoint: the joint is this segment's end, next is the
// segment that gets edited, and the start handle is turned last, towards the new end control
// point.
TZBezierSegment* TZBezierSegment::initBeforeStartOfSegment_toStartPoint(TZBezierSegment* next, _TZBezierPoint start, bool smooth)
{
    if (!next) {
        KTLog("TZBezierSegment::initBeforeStartOfSegment_toStartPoint: No Segment!");
        return nullptr;
    }
    initFromPoint_toPoint(start, next->startPoint());
    if (!smooth) {
        setEndPointSmooth(false);
        next->setStartPointSmooth(false);
        return this;
    }
    _TZBezierPoint j = _points[3];
    double length = std::min(endControlPointDistance(), TZBezierPointLength(next->startControlPoint() - j));
    double theta = jointTangentAngle(_points[0], j, next->endPoint());
    setEndControlPointTo(j + TZBezierPointWithAngleAndLength(theta, length));
    next->setStartControlPointTo(j + TZBezierPointWithAngleAndLength(theta + M_PI, length));
    setStartControlPointTo(_points[0] + TZBezierPointWithAngleAndLength(TZBezierPointAngle(_points[2] - _points[0]), startControlPointDistance()));
    return this;
}

TZBezierSegment* TZBezierSegment::initConnectingSegment_toSegment(TZBezierSegment* previous, TZBezierSegment* next, bool smooth)
{
    if (!previous || !next) {
        KTLog("TZBezierSegment::initConnectingSegment_toSegment: No Segment!");
        return nullptr;
    }
    // Bridges the gap between two segments, with a joint at each end. Each joint is treated as in
    // the two initialisers above, but no handle is turned towards the other afterwards, because
    // both directions are already fixed by a joint.
    initFromPoint_toPoint(previous->endPoint(), next->startPoint());
    if (!smooth) {
        setEndPointSmooth(false);
        next->setStartPointSmooth(false);
        return this;
    }
    _TZBezierPoint end = _points[3];
    double endLength = std::min(endControlPointDistance(), TZBezierPointLength(next->startControlPoint() - end));
    // The tangent angles come from end points, which stay put here, and the two joints set
    // different control points. Neither step therefore disturbs the other, even when previous and
    // next are the same segment.
    double endTheta = jointTangentAngle(_points[0], end, next->endPoint());
    setEndControlPointTo(end + TZBezierPointWithAngleAndLength(endTheta, endLength));
    next->setStartControlPointTo(end + TZBezierPointWithAngleAndLength(endTheta + M_PI, endLength));
    _TZBezierPoint start = _points[0];
    double startLength = std::min(startControlPointDistance(), TZBezierPointLength(previous->endControlPoint() - start));
    double startTheta = jointTangentAngle(_points[3], start, previous->startPoint());
    setStartControlPointTo(start + TZBezierPointWithAngleAndLength(startTheta, startLength));
    previous->setEndControlPointTo(start + TZBezierPointWithAngleAndLength(startTheta + M_PI, startLength));
    return this;
}

// Takes over shape and flags but not the curve membership, the superobject, the backup points or
// the curve check switch. The fields are written directly, so nothing is registered or announced.
TZBezierSegment* TZBezierSegment::initFromBezierSegment(TZBezierSegment* other)
{
    std::copy(other->_points, other->_points + 4, _points);
    _startSmooth = other->_startSmooth;
    _endSmooth = other->_endSmooth;
    _isLinear = other->_isLinear;
    _monotony = other->_monotony;
    _coefficientsValid = false;
    return this;
}

//==============================================================================
// Queries

_TZBezierPoint TZBezierSegment::getPoint(int index) const
{
    // An index outside 0..3 yields the start point instead of reading outside the array.
    return index >= 1 && index <= 3 ? _points[index] : _points[0];
}

double TZBezierSegment::mainPointsDistance() const { return TZBezierPointLength(_points[3] - _points[0]); }
double TZBezierSegment::startControlPointDistance() const { return TZBezierPointLength(_points[1] - _points[0]); }
double TZBezierSegment::endControlPointDistance() const { return TZBezierPointLength(_points[2] - _points[3]); }

// Looks this segment up by identity in the curve's list, so the cost grows with the length of the
// chain. Null for a segment without a curve and for the last one; a closed curve is not wrapped
// around to its first segment.
TZBezierSegment* TZBezierSegment::nextSegment()
{
    if (!_containingBezierCurve)
        return nullptr;
    KTList* list = _containingBezierCurve->bezierSegments();
    int index = list->getIndexOfObjectIdenticalTo(this);
    return index >= 0 && index + 1 < list->getCount() ? static_cast<TZBezierSegment*>(list->getObjectAtIndex(index + 1)) : nullptr;
}

TZBezierSegment* TZBezierSegment::previousSegment()
{
    if (!_containingBezierCurve)
        return nullptr;
    KTList* list = _containingBezierCurve->bezierSegments();
    int index = list->getIndexOfObjectIdenticalTo(this);
    // Greater than 0 excludes both the first segment and the case where the segment is not found.
    return index > 0 ? static_cast<TZBezierSegment*>(list->getObjectAtIndex(index - 1)) : nullptr;
}

// A segment outside any curve is neither first nor last.
bool TZBezierSegment::isFirst() { return _containingBezierCurve && !previousSegment(); }
bool TZBezierSegment::isLast() { return _containingBezierCurve && !nextSegment(); }

// Converts the points to x(t) = ax t^3 + bx t^2 + cx t + p0.x, and likewise for y. c, b and a are
// found in that order as each uses the ones before. For x values 0, 0.2, 0.8, 1: cx = 0.6, bx =
// 1.8 - 0.6 = 1.2, ax = 1 - 0.6 - 1.2 = -0.8, and their sum is 1, the end point.
void TZBezierSegment::calcCoefficients()
{
    const _TZBezierPoint *p = _points;
    _cx = 3 * (p[1].x - p[0].x);
    _bx = 3 * (p[2].x - p[1].x) - _cx;
    _ax = p[3].x - p[0].x - _cx - _bx;
    _cy = 3 * (p[1].y - p[0].y);
    _by = 3 * (p[2].y - p[1].y) - _cy;
    _ay = p[3].y - p[0].y - _cy - _by;
    _coefficientsValid = true;
}

// t is not clamped: beyond 0..1 the polynomial simply continues, which the tangent estimates in
// splitAt and moveStartPointOnCurveToY use near the end. A linear segment ignores its control
// points and the cached coefficients.
_TZBezierPoint TZBezierSegment::evaluate(double t)
{
    if (_isLinear)
        return {_points[0].x + (_points[3].x - _points[0].x) * t, _points[0].y + t * (_points[3].y - _points[0].y)};
    if (!_coefficientsValid)
        calcCoefficients();
    return {((_ax * t + _bx) * t + _cx) * t + _points[0].x, ((_ay * t + _by) * t + _cy) * t + _points[0].y};
}

void TZBezierSegment::getCurvePoint_for(_TZBezierPoint* out, double t) { *out = evaluate(t); }

// Bisects t until the point's x is within tolerance. This needs x to rise from start to end;
// values at or beyond the ends return the end point's y. On a straight segment from x = 0 to 1, x
// = 0.25 is tried at t = 0.5 and then found at t = 0.25.
double TZBezierSegment::getYforX(double x, double tolerance, int maxIterations)
{
    if (x >= _points[3].x)
        return _points[3].y;
    if (x <= _points[0].x)
        return _points[0].y;
    double t = 0.5, step = 0.5;
    for (int i = 0;; ++i) {
        _TZBezierPoint p = evaluate(t);
        // The tolerance applies to x, so on a steep stretch y can be further off. When the
        // iterations run out, the last estimate is returned with no sign of failure; maxIterations
        // = 0 still evaluates two points.
        if (std::fabs(p.x - x) < tolerance || i > maxIterations)
            return p.y;
        step *= 0.5;
        t += p.x >= x ? -step : step;
    }
}

// The same bisection with the axes exchanged; it needs y to rise from start to end.
double TZBezierSegment::getXforY(double y, double tolerance, int maxIterations)
{
    if (y >= _points[3].y)
        return _points[3].x;
    if (y <= _points[0].y)
        return _points[0].x;
    double t = 0.5, step = 0.5;
    for (int i = 0;; ++i) {
        _TZBezierPoint p = evaluate(t);
        if (std::fabs(p.y - y) < tolerance || i > maxIterations)
            return p.x;
        step *= 0.5;
        t += p.y >= y ? -step : step;
    }
}

// Tests monotony by sampling 20 steps of 0.05 in t: both x and y must rise strictly from each
// sample to the next. A horizontal or vertical segment thus fails.
bool TZBezierSegment::checkCurve()
{
    if (!_coefficientsValid)
        calcCoefficients();
    _TZBezierPoint previous = evaluate(0);
    double t = 0;
    for (int i = 0; i < 20; ++i) {
        t += 0.05;
        _TZBezierPoint p = evaluate(t);
        // Written as negated comparisons so that a NaN coordinate, for which every comparison is
        // false, also fails the check.
        if (!(p.x > previous.x) || !(p.y > previous.y))
            return false;
        previous = p;
    }
    return true;
}

// A constrained move can change points of the neighbours too, so their shapes are checked along
// with this one.
bool TZBezierSegment::movementIsAllowed()
{
    if (!checkCurve())
        return false;
    if (TZBezierSegment* previous = previousSegment(); previous && !previous->checkCurve())
        return false;
    if (TZBezierSegment* next = nextSegment(); next && !next->checkCurve())
        return false;
    return true;
}

TZBezierSegment* TZBezierSegment::getSegmentPointHitByPointWithTolerance(_KTPoint point, float tolerance, int* outIndex)
{
    // Control points can be hit as well as end points. Where several lie within the tolerance, the
    // lowest index wins, not the nearest point. outIndex is written on a hit and left alone on a
    // miss.
    for (int i = 0; i < 4; ++i)
        if (TZBezierPointLength(_points[i] - _TZBezierPoint{point.x, point.y}) <= tolerance) {
            if (outIndex)
                *outIndex = i;
            return this;
        }
    return nullptr;
}

//==============================================================================
// Plain setters

void TZBezierSegment::setPointAtIndex(int index, double x, double y)
{
    static const char* const names[4] = {"_setStartPoint", "_setStartControlPoint", "_setEndControlPoint", "_setEndPoint"};
    // Has to run before the assignment, since it captures the old coordinates. The inverse names
    // the same setter, so carrying it out registers an inverse in turn. The index is not checked
    // here; setOnlyPointTo and offsetOnlyPointBy check it for their callers.
    registerInverseMethodCall(names[index], "vdd", _points[index].x, _points[index].y);
    _points[index] = {x, y};
    _coefficientsValid = false;
    didChange(segmentDidChangeKind());
}

void TZBezierSegment::_setStartPoint(double x, double y) { setPointAtIndex(0, x, y); }
void TZBezierSegment::_setStartControlPoint(double x, double y) { setPointAtIndex(1, x, y); }
void TZBezierSegment::_setEndControlPoint(double x, double y) { setPointAtIndex(2, x, y); }
void TZBezierSegment::_setEndPoint(double x, double y) { setPointAtIndex(3, x, y); }

// Moves a single point without its handle or the neighbour's matching point, so a joint can come
// apart. An index outside 0..3 is ignored.
void TZBezierSegment::setOnlyPointTo(int index, _TZBezierPoint p)
{
    if (index >= 0 && index <= 3)
        setPointAtIndex(index, p.x, p.y);
}

void TZBezierSegment::offsetOnlyPointBy(int index, _TZBezierPoint delta)
{
    if (index >= 0 && index <= 3)
        setPointAtIndex(index, _points[index].x + delta.x, _points[index].y + delta.y);
}

void TZBezierSegment::setStartControlPointDistanceTo(double length)
{
    // Changes the length and keeps the direction. A handle of length zero has no direction and
    // comes out along +x.
    setStartControlPointTo(_points[0] + TZBezierPointWithAngleAndLength(TZBezierPointAngle(_points[1] - _points[0]), length));
}

void TZBezierSegment::setEndControlPointDistanceTo(double length)
{
    setEndControlPointTo(_points[3] + TZBezierPointWithAngleAndLength(TZBezierPointAngle(_points[2] - _points[3]), length));
}

// Records the flag without moving any point; movePointBy reads it when a control point is dragged.
// setControlPointsSmooth is what aligns the handles.
void TZBezierSegment::_setStartPointSmooth(bool smooth)
{
    registerInverseMethodCall("_setStartPointSmooth", "vc", int(_startSmooth));
    _startSmooth = smooth;
    _coefficientsValid = false;
    didChange(segmentDidChangeKind());
}

void TZBezierSegment::_setEndPointSmooth(bool smooth)
{
    registerInverseMethodCall("_setEndPointSmooth", "vc", int(_endSmooth));
    _endSmooth = smooth;
    _coefficientsValid = false;
    didChange(segmentDidChangeKind());
}

// The control points are kept while the segment is linear, though evaluate ignores them, so
// clearing the flag brings back the earlier curve.
void TZBezierSegment::_setIsLinear(bool linear)
{
    registerInverseMethodCall("_setIsLinear", "vc", int(_isLinear));
    _isLinear = linear;
    _coefficientsValid = false;
    didChange(segmentDidChangeKind());
}

// The pointer is stored without being retained, and no change is announced.
void TZBezierSegment::_setSuperobject(KTModelObject* superobject)
{
    registerInverseMethodCall("_setSuperobject", "v@", _superobject);
    _superobject = superobject;
}

//==============================================================================
// Constrained edits

// The points a constrained move changed, so that it can be taken back. A
// move touches at most six points.
struct TZBezierSegment::PointChanges {
    struct Change {
        TZBezierSegment* segment;
        int index;
        _TZBezierPoint old;
    };
    // moveTracked does not check this bound. The largest moves in movePointBy, of an end point
    // that has a neighbour, record four entries; a move with more than eight would need a larger
    // array.
    Change changes[8];
    int count = 0;

    void rollBack()
    {
        // Newest first, so that a point recorded twice ends at its oldest value. The restoring
        // goes through the normal setter and therefore registers inverse calls and notifies again.
        for (int i = count - 1; i >= 0; --i)
            changes[i].segment->setOnlyPointTo(changes[i].index, changes[i].old);
    }
};

void TZBezierSegment::moveTracked(PointChanges& changes, TZBezierSegment* segment, int index, _TZBezierPoint position)
{
    // The old position must be recorded before the setter overwrites it.
    changes.changes[changes.count++] = {segment, index, segment->_points[index]};
    segment->setOnlyPointTo(index, position);
}

// Moving an end point takes its handle and the neighbour's side of the joint along; moving a
// control point turns the opposite handle when this segment's joint flag is smooth. False means
// the move was refused and taken back. An unknown index changes nothing and returns true.
bool TZBezierSegment::movePointBy(int index, _TZBezierPoint delta, bool keepRatio)
{
    PointChanges changes;
    TZBezierSegment* previous = previousSegment();
    TZBezierSegment* next = nextSegment();
    switch (index) {
    case 0:
        moveTracked(changes, this, 0, _points[0] + delta);
        moveTracked(changes, this, 1, _points[1] + delta);
        if (previous) {
            // The neighbour's points are shifted by the same delta rather than set to this
            // segment's start, so both handles keep their length and direction.
            moveTracked(changes, previous, 3, previous->_points[3] + delta);
            moveTracked(changes, previous, 2, previous->_points[2] + delta);
        }
        break;
    case 1: {
        bool turnsPrevious = previous && _startSmooth;
        double opposite = 0, ratio = 0;
        if (turnsPrevious) {
            // Both lengths are measured before the control point moves. With handles of 2 and 3
            // the ratio is 1.5: if the dragged one grows to 4, the opposite becomes 6 with
            // keepRatio and stays 3 without.
            opposite = TZBezierPointLength(previous->_points[2] - _points[0]);
            ratio = opposite / startControlPointDistance();
        }
        moveTracked(changes, this, 1, _points[1] + delta);
        if (turnsPrevious) {
            // Half a turn from the dragged handle, which keeps the two handles in one line through
            // the joint.
            double angle = TZBezierPointAngle(_points[1] - _points[0]) + M_PI;
            if (keepRatio)
                opposite = ratio * startControlPointDistance();
            moveTracked(changes, previous, 2, _points[0] + TZBezierPointWithAngleAndLength(angle, opposite));
        }
        break;
    }
    case 2: {
        // The same as case 1 at the other end: the joint is the end point and the opposite handle
        // is the next segment's start control.
        bool turnsNext = next && _endSmooth;
        double opposite = 0, ratio = 0;
        if (turnsNext) {
            opposite = TZBezierPointLength(next->_points[1] - _points[3]);
            ratio = opposite / endControlPointDistance();
        }
        moveTracked(changes, this, 2, _points[2] + delta);
        if (turnsNext) {
            double angle = TZBezierPointAngle(_points[2] - _points[3]) + M_PI;
            if (keepRatio)
                opposite = ratio * endControlPointDistance();
            moveTracked(changes, next, 1, _points[3] + TZBezierPointWithAngleAndLength(angle, opposite));
        }
        break;
    }
    case 3:
        moveTracked(changes, this, 3, _points[3] + delta);
        moveTracked(changes, this, 2, _points[2] + delta);
        if (next) {
            moveTracked(changes, next, 0, next->_points[0] + delta);
            moveTracked(changes, next, 1, next->_points[1] + delta);
        }
        break;
    default:
        return true;
    }
    // The check samples the current points, so the move has to be made first and undone if it
    // fails. It applies when both the curve check and the monotony flag are on.
    if (_curveCheck && _monotony && !movementIsAllowed()) {
        changes.rollBack();
        return false;
    }
    return true;
}

bool TZBezierSegment::setPointTo(int index, _TZBezierPoint position, bool keepRatio)
{
    // For an index outside 0..3 the delta is computed from the start point but never used, as
    // movePointBy ignores such an index.
    return movePointBy(index, position - getPoint(index), keepRatio);
}

// Aligns the two handles at a joint and gives both the shorter length. The joint at the start is
// handled by the previous segment as its end joint, so the geometry exists once. False when a
// control point is named or there is no neighbour at that end.
bool TZBezierSegment::setControlPointsSmooth(int index)
{
    if (index == 1 || index == 2)
        return false;
    if (index == 0) {
        TZBezierSegment* previous = previousSegment();
        return previous ? previous->setControlPointsSmooth(3) : false;
    }
    TZBezierSegment* next = nextSegment();
    if (!next)
        return false;
    _TZBezierPoint j = _points[3];
    double length = std::min(endControlPointDistance(), TZBezierPointLength(next->_points[1] - j));
    // The angle is taken from the two control points, not from the far end points as in the
    // initialisers, so the new tangent follows the present handles. With handles (-2,0) and (0,1)
    // from the joint, both become 1 long, pointing down-left and up-right.
    double theta = jointTangentAngle(_points[1], j, next->_points[2]);
    setEndControlPointTo(j + TZBezierPointWithAngleAndLength(theta, length));
    next->setStartControlPointTo(j + TZBezierPointWithAngleAndLength(theta + M_PI, length));
    return true;
}

// Slides the start point along the existing shape to height y, together with the previous
// segment's end if there is one. False, with nothing changed, when y is the present height or
// outside the reachable range.
bool TZBezierSegment::moveStartPointOnCurveToY(double y, double tolerance)
{
    if (y == _points[0].y)
        return false;
    TZBezierSegment* previous = previousSegment();
    TZBezierSegment* host = this;
    if (!previous) {
        if (!(y > std::min(_points[0].y, _points[3].y) && y < std::max(_points[0].y, _points[3].y)))
            return false;
    } else {
        // With a previous segment the joint may travel over both pieces, from the previous start
        // to this end, both excluded.
        if (!(y > previous->_points[0].y && y < _points[3].y))
            return false;
        // Below the present joint the target lies on the previous segment, so its shape is the one
        // to search.
        if (y < _points[0].y)
            host = previous;
    }
    double t = 0.5, step = 0.5;
    _TZBezierPoint j = host->evaluate(t);
    // A tolerance the numbers cannot meet ends after a bounded number of halvings.
    for (int i = 0; i < TZBezierCurve::kMaximumBisectionSteps && !(std::fabs(j.y - y) < tolerance); ++i) {
        step *= 0.5;
        t += j.y >= y ? -step : step;
        j = host->evaluate(t);
    }
    // Sampled before any point is moved, as the host's shape changes below. q1 lies just before j
    // and q2 just after. Turning q2's direction by half a turn makes both point backwards; their
    // mean plus pi is the forward tangent. On a line rising at 45 degrees both are 225, and theta
    // is 405, which is 45 again.
    _TZBezierPoint q1 = host->evaluate(0.99 * t);
    _TZBezierPoint q2 = host->evaluate(t / 0.99);
    double a1 = positiveAngle(TZBezierPointAngle(q1 - j));
    double a2 = positiveAngle(TZBezierPointAngle(q2 - j) + M_PI);
    double theta = M_PI + (a1 + a2) / 2;

    double previousChord = 0, previousStartControl = 0, previousEndControl = 0;
    if (previous) {
        // The old chord and handle lengths have to be read before the end point moves, because the
        // scaling below compares old with new.
        previousChord = previous->mainPointsDistance();
        previousStartControl = previous->startControlPointDistance();
        previousEndControl = previous->endControlPointDistance();
        previous->setEndPointTo(j);
    }
    double chord = mainPointsDistance();
    double startControl = startControlPointDistance();
    double endControl = endControlPointDistance();
    setStartPointTo(j);
    if (previous) {
        // Handles shrink or grow with the chord: a chord going from 4 to 2 gives r = 0.5, and a
        // handle of 1 becomes 0.5. A chord of zero length would divide by zero, so it leaves the
        // handles at their length.
        double r = previousChord > 0 ? previous->mainPointsDistance() / previousChord : 1;
        double startAngle = TZBezierPointAngle(previous->_points[1] - previous->_points[0]);
        previous->setStartControlPointTo(previous->_points[0] + TZBezierPointWithAngleAndLength(startAngle, r * previousStartControl));
        // theta + pi here and theta for this segment's start handle put both handles on one line
        // through j, while the outer handles keep their directions.
        previous->setEndControlPointTo(j + TZBezierPointWithAngleAndLength(theta + M_PI, r * previousEndControl));
    }
    double r = chord > 0 ? mainPointsDistance() / chord : 1;
    double endAngle = TZBezierPointAngle(_points[2] - _points[3]);
    setEndControlPointTo(_points[3] + TZBezierPointWithAngleAndLength(endAngle, r * endControl));
    setStartControlPointTo(j + TZBezierPointWithAngleAndLength(theta, r * startControl));
    return true;
}

// This segment keeps the part up to t; the part after it is returned as a new segment, which the
// caller has to put into the curve. The handles are rebuilt from directions and limited lengths,
// so the two parts approximate the old shape rather than reproduce it exactly.
TZBezierSegment* TZBezierSegment::splitAt(double t, double startRatio, double endRatio, double startMaximum, double endMaximum)
{
    _TZBezierPoint s = evaluate(t);
    _TZBezierPoint oldP0 = _points[0], oldP1 = _points[1], oldP2 = _points[2], oldP3 = _points[3];
    double after = TZBezierPointLength(oldP3 - s);
    double before = TZBezierPointLength(s - oldP0);
    // Handle lengths are a share of the new chord, capped by the maximum: a chord of 4 with ratio
    // 0.3 and maximum 1 gives 1, not 1.2. The two outer handles are in addition never longer than
    // before.
    double newStartLength = std::min(startMaximum, after * startRatio);
    double thisEndLength = std::min(endMaximum, before * endRatio);
    double thisStartLength = std::min({startMaximum, before * startRatio, TZBezierPointLength(oldP1 - oldP0)});
    double newEndLength = std::min({endMaximum, after * endRatio, TZBezierPointLength(oldP2 - oldP3)});

    // The tangent at s is estimated from a point on either side, before the shape changes. Without
    // the added pi of moveStartPointOnCurveToY, theta points backwards, towards this segment's
    // start. For t above 0.95, q2 lies on the curve's continuation past its end.
    _TZBezierPoint q1 = evaluate(0.95 * t);
    _TZBezierPoint q2 = evaluate(t / 0.95);
    double a1 = positiveAngle(TZBezierPointAngle(q1 - s));
    double a2 = positiveAngle(TZBezierPointAngle(q2 - s) + M_PI);
    double theta = (a1 + a2) / 2;
    double alpha = TZBezierPointAngle(oldP1 - oldP0);
    double beta = TZBezierPointAngle(oldP2 - oldP3);

    // Must come before the new segment is built, which takes its start from this segment's end
    // point.
    setEndPointTo(s);
    TZBezierSegment* second = KTNewObject<TZBezierSegment>();
    second->autorelease();
    // Passing false keeps the initialiser from bending the handles, which are set explicitly
    // below. It also clears the flags at the joint, so they are set to smooth afterwards.
    second->initAfterEndOfSegment_toEndPoint(this, oldP3, false);
    setEndPointSmooth(true);
    second->setStartPointSmooth(true);
    second->setEndPointSmooth(true);

    setStartControlPointTo(_points[0] + TZBezierPointWithAngleAndLength(alpha, thisStartLength));
    setEndControlPointTo(s + TZBezierPointWithAngleAndLength(theta, thisEndLength));
    second->setStartControlPointTo(s + TZBezierPointWithAngleAndLength(theta + M_PI, newStartLength));
    second->setEndControlPointTo(oldP3 + TZBezierPointWithAngleAndLength(beta, newEndLength));
    return second;
}

//==============================================================================
// Curve membership

void TZBezierSegment::addToBezierCurve(TZBezierCurve* aCurve)
{
    KTAssert(aCurve);
    // Leaving the old curve may drop the last other reference to this segment; this one keeps it
    // alive until it is in the new list.
    KTRef<TZBezierSegment> self = KTRef<TZBezierSegment>::retain(this);
    if (_containingBezierCurve)
        removeFromBezierCurve();
    // The count is read after the removal. Re-adding the first of three segments to the same curve
    // finds a count of 2 and inserts at index 2, the end.
    _insertInBezierCurveAtIndex(aCurve, aCurve->bezierSegments()->getCount());
}

void TZBezierSegment::insertInBezierCurveAfterSegment(TZBezierCurve* aCurve, TZBezierSegment* prevSeg)
{
    KTAssert(aCurve);
    if (prevSeg)
        KTAssert(aCurve->bezierSegments()->containsObject(prevSeg));
    // Keep the curve alive while this segment leaves it and comes back.
    KTRef<TZBezierCurve> keep = KTRef<TZBezierCurve>::retain(aCurve);
    KTRef<TZBezierSegment> self = KTRef<TZBezierSegment>::retain(this);
    if (_containingBezierCurve)
        removeFromBezierCurve();
    // Looked up after the removal, which shifts later segments down. Moving A behind C in A, B, C
    // leaves B, C, so C is at 1 and A goes to 2. Without prevSeg the segment goes to the front.
    int index = prevSeg ? aCurve->bezierSegments()->getIndexOfObjectIdenticalTo(prevSeg) + 1 : 0;
    _insertInBezierCurveAtIndex(aCurve, index);
}

void TZBezierSegment::_insertInBezierCurveAtIndex(TZBezierCurve* aCurve, int index)
{
    KTAssert(aCurve);
    KTRef<TZBezierSegment> self = KTRef<TZBezierSegment>::retain(this);
    // Repeated here because the method table can call this method directly, without the two public
    // operations.
    if (_containingBezierCurve)
        removeFromBezierCurve();
    aCurve->_insertBezierSegmentAtIndex(this, index);
    KTAssign(_containingBezierCurve, aCurve);
}

void TZBezierSegment::removeFromBezierCurve() { _removeFromBezierCurve(); }

void TZBezierSegment::_removeFromBezierCurve()
{
    KTAssert(_containingBezierCurve);
    // The retained reference passes from the member to this local, and the release at the end
    // balances it. Clearing the member first means that code running during the removal already
    // sees the segment as outside any curve.
    TZBezierCurve* curve = _containingBezierCurve;
    _containingBezierCurve = nullptr;
    // The list may hold the last reference to this segment, and this segment
    // the last one to the curve: release the curve after the list let go.
    KTRef<TZBezierSegment> self = KTRef<TZBezierSegment>::retain(this);
    curve->_removeBezierSegment(this);
    curve->release();
}

//==============================================================================
// Edit brackets

void TZBezierSegment::backupPoints() { std::copy(_points, _points + 4, _backupPoints); }

void TZBezierSegment::restorePoints()
{
    // Works from a copy because each setter notifies, and a backupPoints call made in response
    // would otherwise replace the values still to be restored. The neighbours' points are not
    // touched.
    _TZBezierPoint saved[4];
    std::copy(_backupPoints, _backupPoints + 4, saved);
    for (int i = 0; i < 4; ++i)
        setOnlyPointTo(i, saved[i]);
}

// Switches the check in movePointBy back on and reports whether the present shape passes it. A
// false result changes nothing; it is up to the caller to act, for instance with restorePoints.
bool TZBezierSegment::reenableCurveCheckAndCalcCoefficients()
{
    _curveCheck = true;
    calcCoefficients();
    return checkCurve();
}

// Shifts y by delta, and x too on request: with delta 0.5, (1,2) becomes (1,2.5) or (1.5,2.5). The
// points are written directly, so no inverse call is registered and no change announced, and the
// backup points stay unshifted.
void TZBezierSegment::offsetPositionForChangedSourceWaveBy(double delta, bool alsoX)
{
    for (_TZBezierPoint& p : _points) {
        p.y += delta;
        if (alsoX)
            p.x += delta;
    }
    _coefficientsValid = false;
}
