/*
 * Keeps Bezier segments in an ordered list that forms one chain, and builds, splits, merges and
 * searches it. Segments join and leave through their own insert, add and remove calls, because a
 * segment also knows the curve that contains it and both sides have to agree. Building code holds
 * a new segment in a local reference until the list has it. The searches by coordinate expect x or
 * y to rise along the chain.
 */
#include "Common/Model/Curves/TZBezierCurve.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"

#include <cmath>

KT_IMPLEMENT_CLASS(TZBezierCurve, KTModelObject)

void TZBezierCurve::initObject()
{
    KTModelObject::initObject();
    _segments = KTNewObject<KTList>();
}

void TZBezierCurve::releaseObjects()
{
    KTReleaseAndClear(_segments);
    KTModelObject::releaseObjects();
}

TZBezierSegment* TZBezierCurve::segmentAt(int index) const
{
    return static_cast<TZBezierSegment*>(_segments->getObjectAtIndex(index));
}

// Changes the list alone and leaves the segment's own link to its curve as it is. Code that wants
// a segment in or out of the chain goes through the segment instead.
void TZBezierCurve::_insertBezierSegmentAtIndex(TZBezierSegment* segment, int index)
{
    _segments->insertObjectAtIndex(segment, index);
}

void TZBezierCurve::_removeBezierSegment(TZBezierSegment* segment)
{
    _segments->removeObjectIdenticalTo(segment);
}

void TZBezierCurve::removeAllSegments()
{
    // The segments hold the curve: keep it alive until the last one is out.
    KTRef<TZBezierCurve> self = KTRef<TZBezierCurve>::retain(this);
    while (_segments->getCount() > 0) {
        // Each pass has to shorten the list or the loop would not end, which is why a segment that
        // no longer names this curve is dropped from the list directly.
        TZBezierSegment* last = segmentAt(_segments->getCount() - 1);
        // A segment that let go of its curve already (the clean-up of a read
        // that failed lets every object go in turn) only leaves the list.
        if (last->containingBezierCurve() == this)
            last->removeFromBezierCurve();
        else
            _segments->removeLastObject();
    }
}

//==============================================================================
// Building

// The list holds the only reference to a new segment.
void TZBezierCurve::appendNewSegment(TZBezierSegment* segment, bool atFront)
{
    // A segment that could not be made (nothing to continue from) is the
    // segment's own operation called on no object.
    if (!segment)
        _KTRaiseAssertion(__LINE__, __FILE__, "this != 0");
    // A null predecessor puts the segment before the first one.
    if (atFront)
        segment->insertInBezierCurveAfterSegment(this, nullptr);
    else
        segment->addToBezierCurve(this);
}

// The middle segment covers 0 to d and the outer two extend the diagonal by d on either side: d =
// 2 gives joins at (-2, -2), (0, 0), (2, 2) and (4, 4). With d = 0 all three collapse onto the
// origin.
TZBezierCurve* TZBezierCurve::initWithDefaultSegments(double d)
{
    removeAllSegments();
    for (int i = -1; i <= 1; ++i) {
        KTRef<TZBezierSegment> segment = KTRef<TZBezierSegment>::adopt(KTNewObject<TZBezierSegment>());
        segment->initFromPoint_toPoint({i * d, i * d}, {(i + 1) * d, (i + 1) * d});
        appendNewSegment(segment.get(), false);
    }
    return this;
}

// The default segments do not touch _isClosed, so it is cleared here; left set, it would make the
// append methods ignore later calls.
void TZBezierCurve::resetCurve()
{
    initWithDefaultSegments(1.0);
    _isClosed = false;
}

TZBezierCurve* TZBezierCurve::initFromPoint_toPoint(_TZBezierPoint a, _TZBezierPoint b)
{
    removeAllSegments();
    KTRef<TZBezierSegment> segment = KTRef<TZBezierSegment>::adopt(KTNewObject<TZBezierSegment>());
    segment->initFromPoint_toPoint(a, b);
    appendNewSegment(segment.get(), false);
    return this;
}

void TZBezierCurve::appendAtEndToPoint(_TZBezierPoint p, bool smooth)
{
    if (_isClosed)
        return;
    KTRef<TZBezierSegment> segment = KTRef<TZBezierSegment>::adopt(KTNewObject<TZBezierSegment>());
    TZBezierSegment* last = static_cast<TZBezierSegment*>(_segments->getLastObject());
    // The initialiser's answer is passed on, not the local reference, so that a null answer
    // reaches the assertion in appendNewSegment.
    appendNewSegment(segment->initAfterEndOfSegment_toEndPoint(last, p, smooth), false);
}

void TZBezierCurve::appendAtStartFromPoint(_TZBezierPoint p, bool smooth)
{
    if (_isClosed || _segments->getCount() == 0)
        return;
    KTRef<TZBezierSegment> segment = KTRef<TZBezierSegment>::adopt(KTNewObject<TZBezierSegment>());
    segment->initBeforeStartOfSegment_toStartPoint(segmentAt(0), p, smooth);
    appendNewSegment(segment.get(), true);
}

// With a single segment, the last and the first are the same one, and the new segment joins its
// end to its own start. Once closed, the curve ignores further appends and a second close.
void TZBezierCurve::closePath(bool smooth)
{
    if (_isClosed || _segments->getCount() == 0)
        return;
    KTRef<TZBezierSegment> segment = KTRef<TZBezierSegment>::adopt(KTNewObject<TZBezierSegment>());
    segment->initConnectingSegment_toSegment(segmentAt(_segments->getCount() - 1), segmentAt(0), smooth);
    appendNewSegment(segment.get(), false);
    _isClosed = true;
}

//==============================================================================
// Editing

TZBezierSegment* TZBezierCurve::splitSegment_at(TZBezierSegment* segment, double t, double startRatio, double endRatio, double startMaximum, double endMaximum)
{
    // The segment must already be in this curve. The second part goes in directly behind it, which
    // keeps the chain in order.
    TZBezierSegment* second = segment->splitAt(t, startRatio, endRatio, startMaximum, endMaximum);
    second->insertInBezierCurveAfterSegment(this, segment);
    return second;
}

// Splits the first segment that rises through the value; falling segments are passed over. A value
// on a join belongs to the earlier segment, and a value no segment reaches, or one equal to the
// very start of a rising chain, answers null with nothing split.
TZBezierSegment* TZBezierCurve::splitAtCoordinate(bool onX, double value, double tolerance, double startRatio, double endRatio, double startMaximum, double endMaximum)
{
    auto coordinate = [onX](_TZBezierPoint p) { return onX ? p.x : p.y; };
    for (int i = 0; i < _segments->getCount(); ++i) {
        TZBezierSegment* segment = segmentAt(i);
        if (!(coordinate(segment->startPoint()) < value && coordinate(segment->endPoint()) >= value))
            continue;
        double t = 0.5, step = 0.5;
        _TZBezierPoint p;
        segment->getCurvePoint_for(&p, t);
        // Where the coordinate is 4t and the value 3, t goes from 0.5 to 0.75 and stops. If the
        // step limit comes first, the split happens at the last t reached, even outside the
        // tolerance.
        for (int n = 0; n < kMaximumBisectionSteps && !(std::fabs(coordinate(p) - value) < tolerance); ++n) {
            step *= 0.5;
            t += coordinate(p) >= value ? -step : step;
            segment->getCurvePoint_for(&p, t);
        }
        return splitSegment_at(segment, t, startRatio, endRatio, startMaximum, endMaximum);
    }
    return nullptr;
}

TZBezierSegment* TZBezierCurve::splitCurveAtX_withTolerance(double x, double tolerance, double startRatio, double endRatio, double startMaximum, double endMaximum)
{
    return splitAtCoordinate(true, x, tolerance, startRatio, endRatio, startMaximum, endMaximum);
}

TZBezierSegment* TZBezierCurve::splitCurveAtY_withTolerance(double y, double tolerance, double startRatio, double endRatio, double startMaximum, double endMaximum)
{
    return splitAtCoordinate(false, y, tolerance, startRatio, endRatio, startMaximum, endMaximum);
}

// Merges a run into one segment that keeps the run's end points and the directions of its outer
// handles. Both new handles get half the summed length of all handles in the run: two segments
// with handles 1, 1 and 2, 2 sum to 6, so each new handle is 3 long.
TZBezierSegment* TZBezierCurve::replaceSegmentsByBestApproximation(KTList* segments)
{
    int n = segments ? segments->getCount() : 0;
    if (n == 0)
        return nullptr;
    auto member = [segments](int k) { return static_cast<TZBezierSegment*>(segments->getObjectAtIndex(k)); };
    int first = _segments->getIndexOfObjectIdenticalTo(member(0));
    if (first < 0 || first + n > _segments->getCount())
        return nullptr;
    // The list must name neighbouring segments in chain order. This is checked before any change,
    // so a refused call leaves the curve as it was.
    for (int k = 0; k < n; ++k)
        if (segmentAt(first + k) != member(k))
            return nullptr;
    _TZBezierPoint p0 = member(0)->startPoint(), c0 = member(0)->startControlPoint();
    _TZBezierPoint p3 = member(n - 1)->endPoint(), c3 = member(n - 1)->endControlPoint();
    TZBezierSegment* before = first > 0 ? segmentAt(first - 1) : nullptr;
    // A handle of zero length has no direction, so its angle is taken as 0.
    double alpha = (c0.x == p0.x && c0.y == p0.y) ? 0 : TZBezierPointAngle(c0 - p0);
    double beta = (c3.x == p3.x && c3.y == p3.y) ? 0 : TZBezierPointAngle(c3 - p3);
    double total = 0;
    for (int k = 0; k < n; ++k)
        total += member(k)->startControlPointDistance() + member(k)->endControlPointDistance();
    double length = total * 0.5;
    // The caller's list may hold the only other references; keep the run
    // alive while it leaves the curve.
    KTRef<KTList> run = KTRef<KTList>::retain(segments);
    // Works from the back because the caller may pass the curve's own list: taking out the last
    // member first leaves the indices of the remaining ones valid.
    for (int k = n - 1; k >= 0; --k)
        member(k)->removeFromBezierCurve();
    // After the insertion the curve's list keeps the replacement alive, so the caller gets it
    // without owning a reference.
    TZBezierSegment* replacement = KTNewObject<TZBezierSegment>();
    replacement->autorelease();
    replacement->initWithPoints(p0, p0 + TZBezierPointWithAngleAndLength(alpha, length), p3 + TZBezierPointWithAngleAndLength(beta, length), p3);
    replacement->insertInBezierCurveAfterSegment(this, before);
    return replacement;
}

void TZBezierCurve::removeSegment(TZBezierSegment* segment)
{
    if (segment && _segments->containsObjectIdenticalTo(segment))
        segment->removeFromBezierCurve();
}

//==============================================================================
// Queries

double TZBezierCurve::getCoordinate(bool forX, double value, double tolerance, int maxIterations)
{
    int count = _segments ? _segments->getCount() : 0;
    if (count == 0)
        return 0;
    TZBezierSegment* first = segmentAt(0);
    TZBezierSegment* last = segmentAt(count - 1);
    auto along = [forX](_TZBezierPoint p) { return forX ? p.x : p.y; };
    auto across = [forX](_TZBezierPoint p) { return forX ? p.y : p.x; };
    // Outside the chain the result is held at the nearest end point and not extrapolated. A chain
    // from (0, 0) to (3, 6) answers 6 for x = 5.
    if (value <= along(first->startPoint()))
        return across(first->startPoint());
    if (value >= along(last->endPoint()))
        return across(last->endPoint());
    for (int i = 0; i < count; ++i) {
        TZBezierSegment* segment = segmentAt(i);
        // The first segment whose end reaches the value is the one to solve. With ends at 1, 2 and
        // 3, the values 1.5 and 2 both go to the second.
        if (along(segment->endPoint()) >= value)
            return forX ? segment->getYforX(value, tolerance, maxIterations) : segment->getXforY(value, tolerance, maxIterations);
    }
    // Ordinary numbers have been answered by now; a NaN fails all the comparisons above and gets
    // 0.
    return 0;
}

double TZBezierCurve::getYforX(double x, double tolerance, int maxIterations) { return getCoordinate(true, x, tolerance, maxIterations); }
double TZBezierCurve::getXforY(double y, double tolerance, int maxIterations) { return getCoordinate(false, y, tolerance, maxIterations); }

// Segments are asked in chain order, so where points of two segments coincide at a join, the
// earlier segment has the first chance. The index is left to the segment; its place in the chain
// is not reported.
TZBezierSegment* TZBezierCurve::getSegmentPointHitByPointWithTolerance(_KTPoint point, float tolerance, int* outIndex)
{
    for (int i = 0; i < _segments->getCount(); ++i)
        if (TZBezierSegment* hit = segmentAt(i)->getSegmentPointHitByPointWithTolerance(point, tolerance, outIndex))
            return hit;
    return nullptr;
}
