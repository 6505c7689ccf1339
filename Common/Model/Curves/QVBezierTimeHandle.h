// QVBezierTimeHandle: a note's time curve. It owns one Bezier segment from
// melody time (x) to source time (y), in seconds; a note played as recorded
// lies on the diagonal, a moved note is shifted along x, a stretched one has
// a flatter chord, and the slopes at the ends are the playback speeds where
// the note begins and ends. The handle turns the note's timing requests into
// constrained moves of its segment, so the curve keeps rising, and keeps the
// user's start speed angle and the tempo compensation.
//
//     QVBezierTimeHandle* handle = KTNewObject<QVBezierTimeHandle>();
//     handle->setInitialTimePosition(2.0);   // (2,2) .. (102,102)
//     handle->setSpeedAngle(M_PI / 3);       // starts faster than recorded
//
// Threads: main thread only.
#pragma once

#include "Common/Model/Curves/TZBezierSegment.h"
#include "KTFoundation/Runtime/KTMethodTable.h"

#include <cmath>

class QVBezierTimeHandle : public KTModelObject {
    KT_DECLARE_CLASS(QVBezierTimeHandle)
    KT_DECLARE_METHOD_TABLE()
public:
    static constexpr int kClassVersion = 4;
    // Angles are kept inside this range so that a tangent never turns
    // horizontal or vertical; extensions never go below the minimum.
    static constexpr double kMinimumAngle = 1e-5;
    static constexpr double kMaximumAngle = 1.5707863267948965;
    static constexpr double kMinimumExtension = 1e-5;

    void initObject() override;
    void releaseObjects() override;
    void initWithCoder(KTCoder* coder) override;
    void encodeWithCoder(KTCoder* coder) override;
    void awakeAfterUsingCoder(KTCoder* coder) override;
    // A new autoreleased handle with a copy of the segment.
    KTObject* copy() override;
    bool hasSuperobject() override { return true; }
    bool hasSubobjects() override { return true; }
    KTModelObject* getSuperobject() override { return _superobject; }
    // A new autoreleased list holding the segment.
    KTList* getSubobjects() override;
    // Passes every change of the segment on as timeHandleDidChangeKind.
    void modelObjectDidChange(KTModelObject* changedObject, KTModelObjectChangeKind* kind) override;

    static KTModelObjectChangeKind* timeHandleDidChangeKind();

    //==============================================================================
    // Values

    TZBezierSegment* getBezierSegment() const { return _bezierSegment; }
    double manualEditedSpeedAngle() const { return _manualEditedSpeedAngle; }
    double getTempoCompensation() const { return _tempoCompensation; }
    double speed() const;
    double speedAngle() const;
    double endSpeed() const;
    double endSpeedAngle() const;
    double manualEditedEndSpeedAngle() const;
    double forwardExtension() const;
    double backwardExtension() const;
    double endBackwardExtension() const;
    double mainPointsDistance() const;
    // Melody duration per source duration; 1 for a note without source span.
    double stretchRatio() const;
    double segmentTimePosition() const { return _bezierSegment->startPoint().y; }
    double segmentTimeEndPosition() const { return _bezierSegment->endPoint().y; }
    double externalTimePosition() const { return _bezierSegment->startPoint().x; }
    double externalTimeEndPosition() const { return _bezierSegment->endPoint().x; }

    //==============================================================================
    // Undo primitives

    void _setManualEditedSpeedAngle(double angle);
    void _setTempoCompensation(double compensation);
    void _setBezierSegment(TZBezierSegment* segment);
    void setBezierSegment(TZBezierSegment* segment) { _setBezierSegment(segment); }
    void _setSuperobject(KTModelObject* superobject);

    //==============================================================================
    // Speed and extension edits: true when the constrained move was kept;
    // false without a change when the arguments are refused.

    bool setSpeedAngle(double angle);
    bool setSpeed(double speed);
    bool setEndSpeedAngle(double angle);
    bool setForwardExtension(double length);
    bool setBackwardExtension(double length);
    bool setEndBackwardExtension(double length);
    bool offsetForwardExtensionBy(double delta);
    bool offsetBackwardExtensionBy(double delta);
    bool offsetBothExtensionsBy(double delta);
    bool _setForwardExtensionAndSpeedAngle(double length, double angle);
    bool _setBackwardExtensionAndSpeedAngle(double length, double angle);
    bool _setEndBackwardExtensionAndSpeedAngle(double length, double angle);
    bool offsetForwardExtensionAndSpeedAngleBy(double factor, double angleDelta);
    bool offsetBackwardExtensionAndSpeedAngleBy(double factor, double angleDelta);
    bool offsetEndBackwardExtensionAndSpeedAngleBy(double factor, double angleDelta);
    bool resetManualEditedSpeedAngle();
    bool setTempoCompensation(double compensation);
    bool changeStartAndEndHandleExtensionsWithFactor(double factor);

    //==============================================================================
    // Position edits

    void setInitialTimePosition(double time);
    bool setSegmentTimePosition(double time);
    bool moveSegmentTimePositionTo(double sourceTime);
    bool moveSegmentTimePositionBy(double sourceDelta);
    bool moveExternalTimePositionBy(double delta);
    bool setExternalTimePosition(double time);
    bool moveExternalEndBy(double delta);
    bool moveExternalEndTo(double time);
    bool offsetEndBy(double delta);
    bool adaptPreviousEndPoint(QVBezierTimeHandle* previous);
    void offsetPositionForChangedSourceWaveBy(double delta, bool alsoX);

    //==============================================================================
    // Edit brackets

    void backupState() { _bezierSegment->backupPoints(); }
    void undoChanges() { _bezierSegment->restorePoints(); }
    void disableCurveCheck() { _bezierSegment->disableCurveCheck(); }
    // Shortens both extensions up to six times until the curve rises again.
    bool reenableCurveCheckAndCalcCoefficients();

private:
    bool moveEnd(_TZBezierPoint delta);
    bool hasNextSegment() const { return _bezierSegment->nextSegment() != nullptr; }

    double _manualEditedSpeedAngle = M_PI / 4;
    double _tempoCompensation = 1;
    TZBezierSegment* _bezierSegment = nullptr;
    KTModelObject* _superobject = nullptr;
};

KTObject* _KTNew_QVBezierTimeHandle();
