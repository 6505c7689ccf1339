// TZBezierSegment: one cubic Bezier segment in a plane of two double
// coordinates, the building block of every curve in the model. A note's time
// curve is one segment from melody time (x) to source time (y); the segments
// of a wave segment's notes are linked into one TZBezierCurve.
//
// Plain setters change one point and register their inverse; the constrained
// moves drag the neighbouring segments' points along so that a smooth joint
// stays smooth, and take the move back when the segment or a neighbour would
// no longer rise in both coordinates (time never runs backwards or stands
// still).
//
//     TZBezierSegment* s = KTNewObject<TZBezierSegment>();     // (0,0) .. (1,1)
//     s->initFromPoint_toPoint({0, 0}, {2, 1});
//     double y = s->getYforX(1.0, 1e-6, 20);
//     bool kept = s->movePointBy(3, {-3, 0}, false);         // refused: falls back
//
// Threads: main thread only; even evaluation writes the coefficient cache.
#pragma once

#include "KTFoundation/Model/KTModelObject.h"
#include "KTFoundation/Runtime/KTMethodTable.h"
#include "KTFoundation/Runtime/KTGeometry.h"

class TZBezierCurve;

struct _TZBezierPoint {
    double x;
    double y;
};

class TZBezierSegment : public KTModelObject {
    KT_DECLARE_CLASS(TZBezierSegment)
    KT_DECLARE_METHOD_TABLE()
public:
    // The largest coordinate a point read from an archive keeps (seconds:
    // more than a hundred days).
    static constexpr double kMaximumCoordinate = 1e7;
    static constexpr int kClassVersion = 4;

    void releaseObjects() override;
    void initWithCoder(KTCoder* coder) override;
    void encodeWithCoder(KTCoder* coder) override;
    // A new autoreleased segment with the same points and archived flags, in
    // no curve and without superobject.
    KTObject* copy() override;
    bool hasSuperobject() override { return _superobject != nullptr; }
    bool hasSubobjects() override { return false; }
    KTModelObject* getSuperobject() override { return _superobject; }
    KTList* getSubobjects() override { return nullptr; }

    static KTModelObjectChangeKind* segmentDidChangeKind();

    //==============================================================================
    // Initialisers: each sets the points through the undoable setters (P0 to
    // P3) and answers the segment, or nil when a segment to join is missing.

    TZBezierSegment* initWithPoints(_TZBezierPoint p0, _TZBezierPoint p1, _TZBezierPoint p2, _TZBezierPoint p3);
    TZBezierSegment* initFromPoint_toPoint(_TZBezierPoint a, _TZBezierPoint b);
    TZBezierSegment* initAfterEndOfSegment_toEndPoint(TZBezierSegment* previous, _TZBezierPoint end, bool smooth);
    TZBezierSegment* initBeforeStartOfSegment_toStartPoint(TZBezierSegment* next, _TZBezierPoint start, bool smooth);
    TZBezierSegment* initConnectingSegment_toSegment(TZBezierSegment* previous, TZBezierSegment* next, bool smooth);
    // Copies points and archived flags directly: no undo, no notification.
    TZBezierSegment* initFromBezierSegment(TZBezierSegment* other);

    //==============================================================================
    // Queries

    _TZBezierPoint startPoint() const { return _points[0]; }
    _TZBezierPoint startControlPoint() const { return _points[1]; }
    _TZBezierPoint endControlPoint() const { return _points[2]; }
    _TZBezierPoint endPoint() const { return _points[3]; }
    // Any index but 1, 2 or 3 answers the start point.
    _TZBezierPoint getPoint(int index) const;
    bool startPointIsSmooth() const { return _startSmooth; }
    bool endPointIsSmooth() const { return _endSmooth; }
    bool isLinear() const { return _isLinear; }
    double mainPointsDistance() const;
    double startControlPointDistance() const;
    double endControlPointDistance() const;

    TZBezierCurve* containingBezierCurve() const { return _containingBezierCurve; }
    TZBezierSegment* nextSegment();
    TZBezierSegment* previousSegment();
    bool isFirst();
    bool isLast();

    void calcCoefficients();
    void getCurvePoint_for(_TZBezierPoint* out, double t);
    // Bisection in the curve parameter; outside the segment's range the
    // nearer end's other coordinate, without evaluating the curve.
    double getYforX(double x, double tolerance, int maxIterations);
    double getXforY(double y, double tolerance, int maxIterations);
    // Rises in both coordinates over 21 evenly spaced parameters.
    bool checkCurve();
    // This segment and both neighbours pass checkCurve.
    bool movementIsAllowed();
    TZBezierSegment* getSegmentPointHitByPointWithTolerance(_KTPoint point, float tolerance, int* outIndex);

    //==============================================================================
    // Plain undoable setters: each registers its inverse, stores and reports
    // segmentDidChangeKind; none checks anything or touches another segment.

    void _setStartPoint(double x, double y);
    void _setStartControlPoint(double x, double y);
    void _setEndControlPoint(double x, double y);
    void _setEndPoint(double x, double y);
    void setStartPointTo(_TZBezierPoint p) { _setStartPoint(p.x, p.y); }
    void setStartControlPointTo(_TZBezierPoint p) { _setStartControlPoint(p.x, p.y); }
    void setEndControlPointTo(_TZBezierPoint p) { _setEndControlPoint(p.x, p.y); }
    void setEndPointTo(_TZBezierPoint p) { _setEndPoint(p.x, p.y); }
    void offsetStartPointBy(_TZBezierPoint d) { _setStartPoint(_points[0].x + d.x, _points[0].y + d.y); }
    void offsetStartControlPointBy(_TZBezierPoint d) { _setStartControlPoint(_points[1].x + d.x, _points[1].y + d.y); }
    void offsetEndControlPointBy(_TZBezierPoint d) { _setEndControlPoint(_points[2].x + d.x, _points[2].y + d.y); }
    void offsetEndPointBy(_TZBezierPoint d) { _setEndPoint(_points[3].x + d.x, _points[3].y + d.y); }
    // An index outside 0 to 3 does nothing.
    void setOnlyPointTo(int index, _TZBezierPoint p);
    void offsetOnlyPointBy(int index, _TZBezierPoint delta);
    void setStartControlPointDistanceTo(double length);
    void setEndControlPointDistanceTo(double length);
    void setStartPointSmooth(bool smooth) { _setStartPointSmooth(smooth); }
    void _setStartPointSmooth(bool smooth);
    void setEndPointSmooth(bool smooth) { _setEndPointSmooth(smooth); }
    void _setEndPointSmooth(bool smooth);
    void setLinear(bool linear) { _setIsLinear(linear); }
    void _setIsLinear(bool linear);
    // Registers its inverse but reports no change.
    void _setSuperobject(KTModelObject* superobject);

    //==============================================================================
    // Constrained edits: true when the move was kept, false when it was taken
    // back (the undo stack then holds the move and its reversal).

    bool movePointBy(int index, _TZBezierPoint delta, bool keepRatio);
    bool setPointTo(int index, _TZBezierPoint position, bool keepRatio);
    // Index 0 smooths the joint with the previous segment, 3 the one with the
    // next; control points are no joints.
    bool setControlPointsSmooth(int index);
    // Slides the joint with the previous segment along the combined curve to
    // source time y, keeping the shape of both segments.
    bool moveStartPointOnCurveToY(double y, double tolerance);
    // Cuts the segment at parameter t and answers the new second half
    // (autoreleased), which the caller inserts into the curve.
    TZBezierSegment* splitAt(double t, double startRatio, double endRatio, double startMaximum, double endMaximum);

    //==============================================================================
    // Curve membership; none registers an inverse or reports a change.

    void addToBezierCurve(TZBezierCurve* curve);
    void insertInBezierCurveAfterSegment(TZBezierCurve* curve, TZBezierSegment* previous);
    void _insertInBezierCurveAtIndex(TZBezierCurve* curve, int index);
    void removeFromBezierCurve();
    void _removeFromBezierCurve();

    //==============================================================================
    // Edit brackets

    void backupPoints();
    void restorePoints();
    void disableCurveCheck() { _curveCheck = false; }
    bool reenableCurveCheckAndCalcCoefficients();
    // Shifts the y coordinates (and the x ones when alsoX) without undo or report.
    void offsetPositionForChangedSourceWaveBy(double delta, bool alsoX);

private:
    // The handle that owns a segment detaches it without an undo record when
    // it goes away, since its owners may be half torn down by then.
    friend class QVBezierTimeHandle;
    struct PointChanges;
    void setPointAtIndex(int index, double x, double y);
    void moveTracked(PointChanges& changes, TZBezierSegment* segment, int index, _TZBezierPoint position);
    _TZBezierPoint evaluate(double t);

    _TZBezierPoint _points[4] = {{0, 0}, {0.2, 0.2}, {0.8, 0.8}, {1, 1}};
    bool _startSmooth = true;
    bool _endSmooth = true;
    bool _isLinear = false;
    bool _monotony = true;
    KTModelObject* _superobject = nullptr;
    bool _coefficientsValid = false;
    double _ax = 0, _bx = 0, _cx = 0;
    double _ay = 0, _by = 0, _cy = 0;
    TZBezierCurve* _containingBezierCurve = nullptr;
    _TZBezierPoint _backupPoints[4] = {};
    bool _curveCheck = true;
};

KTObject* _KTNew_TZBezierSegment();

inline _TZBezierPoint operator+(_TZBezierPoint a, _TZBezierPoint b) { return {a.x + b.x, a.y + b.y}; }
inline _TZBezierPoint operator-(_TZBezierPoint a, _TZBezierPoint b) { return {a.x - b.x, a.y - b.y}; }
inline _TZBezierPoint operator*(double f, _TZBezierPoint a) { return {f * a.x, f * a.y}; }
double TZBezierPointLength(_TZBezierPoint vector);
// The direction of a vector (atan2 of y and x).
double TZBezierPointAngle(_TZBezierPoint vector);
_TZBezierPoint TZBezierPointWithAngleAndLength(double angle, double length);
