// TZBezierCurve: an ordered chain of Bezier segments in which each segment
// normally starts where the previous one ends. It answers y for x (and x for
// y) over the chain, hit-tests the segments' points, splits the chain at a
// coordinate, merges a run of segments into one and builds chains from points.
//
// Every member segment retains its curve, so an owner empties the curve
// (removeFromBezierCurve of each segment, last first) before releasing it.
//
//     TZBezierCurve* curve = KTNewObject<TZBezierCurve>();
//     curve->initWithDefaultSegments(1.0);     // (-1,-1) .. (2,2) in three pieces
//     double y = curve->getYforX(0.5, 1e-6, 20);
//
// Threads: main thread only.
#pragma once

#include "Common/Model/Curves/TZBezierSegment.h"

class TZBezierCurve : public KTModelObject {
    KT_DECLARE_CLASS(TZBezierCurve)
public:
    void initObject() override;
    void releaseObjects() override;

    //==============================================================================
    // Building

    TZBezierCurve* initWithDefaultSegments(double d);
    void resetCurve();
    TZBezierCurve* initFromPoint_toPoint(_TZBezierPoint a, _TZBezierPoint b);
    // Nothing on a closed curve; an empty curve has nothing to continue.
    void appendAtEndToPoint(_TZBezierPoint p, bool smooth);
    void appendAtStartFromPoint(_TZBezierPoint p, bool smooth);
    void closePath(bool smooth);

    //==============================================================================
    // Editing

    TZBezierSegment* splitSegment_at(TZBezierSegment* segment, double t, double startRatio, double endRatio, double startMaximum, double endMaximum);
    // Splits the first segment whose range holds the value (start excluded);
    // nil when none does.
    TZBezierSegment* splitCurveAtX_withTolerance(double x, double tolerance, double startRatio, double endRatio, double startMaximum, double endMaximum);
    TZBezierSegment* splitCurveAtY_withTolerance(double y, double tolerance, double startRatio, double endRatio, double startMaximum, double endMaximum);
    // Replaces a run of consecutive segments by one that keeps the outer ends
    // and directions; nil when the list is not such a run.
    TZBezierSegment* replaceSegmentsByBestApproximation(KTList* segments);
    void removeSegment(TZBezierSegment* segment);
    // Takes every segment out, last first.
    void removeAllSegments();

    //==============================================================================
    // Queries

    KTList* bezierSegments() const { return _segments; }
    bool isClosed() const { return _isClosed; }
    double getYforX(double x, double tolerance, int maxIterations);
    double getXforY(double y, double tolerance, int maxIterations);
    TZBezierSegment* getSegmentPointHitByPointWithTolerance(_KTPoint point, float tolerance, int* outIndex);

    //==============================================================================
    // The raw list operations behind the segments' membership operations.

    void _insertBezierSegmentAtIndex(TZBezierSegment* segment, int index);
    void _removeBezierSegment(TZBezierSegment* segment);

    // Bisections on one axis stop after this many halvings at the latest.
    static constexpr int kMaximumBisectionSteps = 64;

private:
    TZBezierSegment* segmentAt(int index) const;
    void appendNewSegment(TZBezierSegment* segment, bool atFront);
    TZBezierSegment* splitAtCoordinate(bool onX, double value, double tolerance, double startRatio, double endRatio, double startMaximum, double endMaximum);
    double getCoordinate(bool forX, double value, double tolerance, int maxIterations);

    KTList* _segments = nullptr;
    bool _isClosed = false;
};

KTObject* _KTNew_TZBezierCurve();
