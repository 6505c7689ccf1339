/*
 * Edits the speed and position of one note's time curve, a Bezier segment whose x axis is external
 * time and whose y axis is source time, so that its slope is playing speed. Nearly every value is
 * computed from the segment's four points (0 start, 1 start control, 2 end control, 3 end) and
 * edits are written back to these points. Stored beside the curve are the speed angle set by hand
 * and a tempo compensation; the slope applied is the product of the hand-set slope and the
 * compensation. Changes of the curve come back through modelObjectDidChange and are passed on as
 * the handle's own change.
 */
#include "Common/Model/Curves/QVBezierTimeHandle.h"

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"

#include <algorithm>
#include <cstring>

KT_IMPLEMENT_CLASS(QVBezierTimeHandle, KTModelObject)

static double clampAngle(double angle)
{
    // Single-value edits bring an angle into range here, whereas the combined extension and angle
    // edits refuse one outside it through isAllowedAngle.
    return std::clamp(angle, QVBezierTimeHandle::kMinimumAngle, QVBezierTimeHandle::kMaximumAngle);
}

static bool isAllowedAngle(double angle)
{
    // A NaN angle fails both comparisons and is therefore refused as well.
    return angle >= QVBezierTimeHandle::kMinimumAngle && angle <= QVBezierTimeHandle::kMaximumAngle;
}

// The slope of a control vector; a vertical one counts as the steepest slope
// the handle allows and a vanished one as the recorded speed, so that no
// derived value becomes NaN.
static double slope(_TZBezierPoint vector)
{
    if (vector.x != 0)
        return vector.y / vector.x;
    if (vector.y == 0)
        return 1;
    // The sign is kept, so a control vector pointing straight down gives -99999.98.
    return std::copysign(99999.98, vector.y);
}

KTModelObjectChangeKind* QVBezierTimeHandle::timeHandleDidChangeKind()
{
    // Kinds are compared by pointer, as modelObjectDidChange does, so there must be exactly one
    // instance.
    static KTModelObjectChangeKind* const kind = KTModelObjectChangeKind::createStaticWithName(KTSTR("timeHandleDidChangeKind"));
    return kind;
}

void QVBezierTimeHandle::initObject()
{
    KTModelObject::initObject();
    _bezierSegment = KTNewObject<TZBezierSegment>();
    _bezierSegment->_setSuperobject(this);
}

void QVBezierTimeHandle::releaseObjects()
{
    // Something else may still retain the curve after this handle is gone, so its back pointer is
    // cleared first, but only if it points here.
    if (_bezierSegment && _bezierSegment->_superobject == this)
        _bezierSegment->_superobject = nullptr;
    KTReleaseAndClear(_bezierSegment);
    KTModelObject::releaseObjects();
}

//==============================================================================
// Archive

void QVBezierTimeHandle::encodeWithCoder(KTCoder* coder)
{
    // The order of these writes is the archive format: initWithCoder reads the same fields in the
    // same order. A new field belongs at the end, with a raised kClassVersion and a version test
    // in the reader.
    KTModelObject::encodeWithCoder(coder);
    coder->setVersionForClassname(KTSTR("QVBezierTimeHandle"), kClassVersion);
    coder->encodeObject(_bezierSegment);
    coder->encodeDouble(_manualEditedSpeedAngle);
    coder->encodeDouble(_tempoCompensation);
    coder->encodeObject(_superobject);
}

void QVBezierTimeHandle::initWithCoder(KTCoder* coder)
{
    KTModelObject::initWithCoder(coder);
    int version = coder->getVersionForClassname(KTSTR("QVBezierTimeHandle"));
    // A curve made by initObject is detached and released before the archived one takes its place.
    if (_bezierSegment) {
        if (_bezierSegment->getSuperobject() == this)
            _bezierSegment->_setSuperobject(nullptr);
        KTReleaseAndClear(_bezierSegment);
    }
    // An archived object of another class becomes null through the cast and is then treated like a
    // missing curve.
    KTAssign(_bezierSegment, dynamic_cast<TZBezierSegment*>(coder->decodeObject()));
    // A damaged archive may name no curve: the handle has one from here on,
    // since objects that wake before it (the wave segments) read it.
    if (!_bezierSegment)
        _bezierSegment = KTNewObject<TZBezierSegment>();
    // Version 2 stored the two values as floats, later versions as doubles. For an older archive
    // nothing is read here and both keep the values they already have.
    if (version == 2) {
        _manualEditedSpeedAngle = coder->decodeFloat();
        _tempoCompensation = coder->decodeFloat();
    } else if (version >= 3) {
        _manualEditedSpeedAngle = coder->decodeDouble();
        _tempoCompensation = coder->decodeDouble();
    }
    if (version >= 4)
        _superobject = dynamic_cast<KTModelObject*>(coder->decodeObject());
}

void QVBezierTimeHandle::awakeAfterUsingCoder(KTCoder* coder)
{
    KTModelObject::awakeAfterUsingCoder(coder);
    // A handle always has a time curve, even after a damaged archive.
    if (!_bezierSegment)
        _bezierSegment = KTNewObject<TZBezierSegment>();
    // Only a curve without superobject is adopted, so that one restored by the archive stays in
    // force.
    if (!_bezierSegment->getSuperobject())
        _bezierSegment->_setSuperobject(this);
}

KTObject* QVBezierTimeHandle::copy()
{
    // The copy gets its own copy of the curve and no superobject. The two numbers are assigned
    // directly, so they register no undo step.
    QVBezierTimeHandle* handle = KTNewObject<QVBezierTimeHandle>();
    handle->autorelease();
    handle->setBezierSegment(static_cast<TZBezierSegment*>(_bezierSegment->copy()));
    handle->_manualEditedSpeedAngle = _manualEditedSpeedAngle;
    handle->_tempoCompensation = _tempoCompensation;
    return handle;
}

KTList* QVBezierTimeHandle::getSubobjects()
{
    KTList* list = KTNewObject<KTList>();
    list->autorelease();
    if (_bezierSegment)
        list->addObject(_bezierSegment);
    return list;
}

void QVBezierTimeHandle::modelObjectDidChange(KTModelObject* changedObject, KTModelObjectChangeKind* kind)
{
    // Most edits below go straight to the curve and announce nothing themselves; this is how
    // observers of the handle hear of them.
    if (changedObject == _bezierSegment && kind == TZBezierSegment::segmentDidChangeKind())
        didChange(timeHandleDidChangeKind());
}

// These are the setters whose names the undo primitives pass as strings to
// registerInverseMethodCall, so a rename has to be made in both places.
KT_IMPLEMENT_METHOD_TABLE(QVBezierTimeHandle, KTModelObject,
    KT_HIDDEN_SETTER(QVBezierTimeHandle, "_setSuperobject", "KTModelObject *", _setSuperobject),
    KT_HIDDEN_SETTER(QVBezierTimeHandle, "_setBezierSegment", "TZBezierSegment *", _setBezierSegment),
    KT_HIDDEN_SETTER(QVBezierTimeHandle, "_setManualEditedSpeedAngle", "double", _setManualEditedSpeedAngle),
    KT_HIDDEN_SETTER(QVBezierTimeHandle, "_setTempoCompensation", "double", _setTempoCompensation))

//==============================================================================
// Values

double QVBezierTimeHandle::speed() const { return slope(_bezierSegment->startControlPoint() - _bezierSegment->startPoint()); }
double QVBezierTimeHandle::speedAngle() const { return std::atan(speed()); }
double QVBezierTimeHandle::endSpeed() const { return slope(_bezierSegment->endPoint() - _bezierSegment->endControlPoint()); }
double QVBezierTimeHandle::endSpeedAngle() const { return std::atan(endSpeed()); }
// Dividing by the compensation gives the end angle as if set by hand: an end speed of 1.5 at
// compensation 1.5 gives slope 1, an angle of 45 degrees.
double QVBezierTimeHandle::manualEditedEndSpeedAngle() const { return std::atan(endSpeed() / _tempoCompensation); }
double QVBezierTimeHandle::forwardExtension() const { return _bezierSegment->startControlPointDistance(); }
double QVBezierTimeHandle::endBackwardExtension() const { return _bezierSegment->endControlPointDistance(); }
double QVBezierTimeHandle::mainPointsDistance() const { return _bezierSegment->mainPointsDistance(); }

double QVBezierTimeHandle::backwardExtension() const
{
    // The arm behind the start point belongs to the preceding segment, as its end control point.
    // The first segment of a curve has none, hence 0.
    TZBezierSegment* previous = _bezierSegment->previousSegment();
    return previous ? previous->endControlPointDistance() : 0;
}

double QVBezierTimeHandle::stretchRatio() const
{
    // External time per source time, the inverse of the mean speed: a chord of (200, 100) gives 2,
    // a note stretched to double length. A chord without source time counts as unstretched.
    _TZBezierPoint chord = _bezierSegment->endPoint() - _bezierSegment->startPoint();
    return chord.y == 0 ? 1 : chord.x / chord.y;
}

//==============================================================================
// Undo primitives

void QVBezierTimeHandle::_setManualEditedSpeedAngle(double angle)
{
    // The inverse call must be registered before the assignment, since it carries the old value.
    // Undo runs this same setter, which thereby registers the redo. The other primitives follow
    // the same order.
    registerInverseMethodCall("_setManualEditedSpeedAngle", "vd", _manualEditedSpeedAngle);
    _manualEditedSpeedAngle = angle;
    didChange(timeHandleDidChangeKind());
}

void QVBezierTimeHandle::_setTempoCompensation(double compensation)
{
    registerInverseMethodCall("_setTempoCompensation", "vd", _tempoCompensation);
    _tempoCompensation = compensation;
    didChange(timeHandleDidChangeKind());
}

void QVBezierTimeHandle::_setBezierSegment(TZBezierSegment* segment)
{
    registerInverseMethodCall("_setBezierSegment", "v@", _bezierSegment);
    // The old curve is detached while the handle still holds it, as KTAssign may release it.
    // Setting the same curve again skips this step.
    if (_bezierSegment && _bezierSegment != segment)
        _bezierSegment->_setSuperobject(nullptr);
    KTAssign(_bezierSegment, segment);
    if (_bezierSegment)
        _bezierSegment->_setSuperobject(this);
    didChange(timeHandleDidChangeKind());
}

void QVBezierTimeHandle::_setSuperobject(KTModelObject* superobject)
{
    registerInverseMethodCall("_setSuperobject", "v@", _superobject);
    // The superobject is not retained, and no change is announced.
    _superobject = superobject;
}

//==============================================================================
// Speed and extension edits

static _TZBezierPoint along(double angle, double length) { return TZBezierPointWithAngleAndLength(angle, length); }

bool QVBezierTimeHandle::setSpeedAngle(double angle)
{
    angle = clampAngle(angle);
    // Only the start control point moves, turning about the start point; its distance, the forward
    // extension, stays the same.
    return _bezierSegment->setPointTo(1, _bezierSegment->startPoint() + along(angle, forwardExtension()), false);
}

// Zero and negative speeds are raised to 1e-5 before the angle is taken, so the curve is never
// asked to stand still or run backwards.
bool QVBezierTimeHandle::setSpeed(double value) { return setSpeedAngle(std::atan(std::max(value, 1e-5))); }

bool QVBezierTimeHandle::setEndSpeedAngle(double angle)
{
    angle = clampAngle(angle);
    return _bezierSegment->setPointTo(2, _bezierSegment->endPoint() - along(angle, endBackwardExtension()), false);
}

bool QVBezierTimeHandle::setForwardExtension(double length)
{
    // A length that is too short is refused and the curve left as it is; it is not raised to the
    // minimum.
    if (length < kMinimumExtension)
        return false;
    return _bezierSegment->setPointTo(1, _bezierSegment->startPoint() + along(std::atan(speed()), length), false);
}

bool QVBezierTimeHandle::setBackwardExtension(double length)
{
    TZBezierSegment* previous = _bezierSegment->previousSegment();
    if (!previous || length < kMinimumExtension)
        return false;
    // The preceding segment's control point is placed with this handle's start angle, so that both
    // arms lie on one line through the shared point.
    return previous->setPointTo(2, _bezierSegment->startPoint() - along(std::atan(speed()), length), false);
}

bool QVBezierTimeHandle::setEndBackwardExtension(double length)
{
    if (length < kMinimumExtension)
        return false;
    return _bezierSegment->setPointTo(2, _bezierSegment->endPoint() - along(std::atan(endSpeed()), length), false);
}

bool QVBezierTimeHandle::offsetForwardExtensionBy(double delta) { return setForwardExtension(forwardExtension() + delta); }
bool QVBezierTimeHandle::offsetBackwardExtensionBy(double delta) { return setBackwardExtension(backwardExtension() + delta); }

bool QVBezierTimeHandle::offsetBothExtensionsBy(double delta)
{
    // The new length is derived from the forward arm and only that one is tested against the
    // minimum.
    double length = forwardExtension() + delta;
    if (length < kMinimumExtension)
        return false;
    return _bezierSegment->setPointTo(1, _bezierSegment->startPoint() + along(std::atan(speed()), length), true);
}

bool QVBezierTimeHandle::_setForwardExtensionAndSpeedAngle(double length, double angle)
{
    if (!isAllowedAngle(angle) || length < kMinimumExtension)
        return false;
    _TZBezierPoint start = _bezierSegment->startPoint();
    // The arm on the other side of the start point turns to the same angle first and keeps its own
    // length, so the speed does not jump at the joint. The result reported is that of the forward
    // arm.
    if (TZBezierSegment* previous = _bezierSegment->previousSegment())
        previous->setPointTo(2, start - along(angle, backwardExtension()), false);
    return _bezierSegment->setPointTo(1, start + along(angle, length), false);
}

bool QVBezierTimeHandle::_setBackwardExtensionAndSpeedAngle(double length, double angle)
{
    TZBezierSegment* previous = _bezierSegment->previousSegment();
    if (!previous || !isAllowedAngle(angle) || length < kMinimumExtension)
        return false;
    // Mirror image of the forward case: here the forward arm only turns, while the backward arm
    // gets both the new length and the angle.
    _TZBezierPoint start = _bezierSegment->startPoint();
    _bezierSegment->setPointTo(1, start + along(angle, forwardExtension()), false);
    return previous->setPointTo(2, start - along(angle, length), false);
}

bool QVBezierTimeHandle::_setEndBackwardExtensionAndSpeedAngle(double length, double angle)
{
    if (!isAllowedAngle(angle) || length < kMinimumExtension)
        return false;
    return _bezierSegment->setPointTo(2, _bezierSegment->endPoint() - along(angle, length), false);
}

bool QVBezierTimeHandle::offsetForwardExtensionAndSpeedAngleBy(double factor, double angleDelta)
{
    double angle = clampAngle(_manualEditedSpeedAngle + angleDelta);
    _setManualEditedSpeedAngle(angle);
    // The compensation multiplies the slope, not the angle: a hand-set angle of 45 degrees at
    // compensation 2 becomes atan(2), about 63.4 degrees. A factor of zero or less gives the
    // length 1e-5, which still has to pass the minimum test.
    return _setForwardExtensionAndSpeedAngle(std::max(1e-5, factor * forwardExtension()), std::atan(std::tan(angle) * _tempoCompensation));
}

bool QVBezierTimeHandle::offsetBackwardExtensionAndSpeedAngleBy(double factor, double angleDelta)
{
    double angle = clampAngle(_manualEditedSpeedAngle + angleDelta);
    _setManualEditedSpeedAngle(angle);
    return _setBackwardExtensionAndSpeedAngle(std::max(1e-5, factor * backwardExtension()), std::atan(std::tan(angle) * _tempoCompensation));
}

bool QVBezierTimeHandle::offsetEndBackwardExtensionAndSpeedAngleBy(double factor, double angleDelta)
{
    // No hand-set angle is stored for the end, so it is recovered from the current end speed,
    // offset, and compensated again.
    double angle = clampAngle(std::atan(endSpeed() / _tempoCompensation) + angleDelta);
    return _setEndBackwardExtensionAndSpeedAngle(std::max(1e-5, factor * endBackwardExtension()), std::atan(_tempoCompensation * std::tan(angle)));
}

bool QVBezierTimeHandle::resetManualEditedSpeedAngle()
{
    // 45 degrees is slope 1, the recorded speed. At compensation 0.5 the curve itself then starts
    // at atan(0.5), about 26.6 degrees.
    _setManualEditedSpeedAngle(M_PI / 4);
    double angle = std::atan(std::tan(M_PI / 4) * _tempoCompensation);
    // The end arm is reset only on the last segment; elsewhere the end point is shared with the
    // following one.
    if (!hasNextSegment())
        _setEndBackwardExtensionAndSpeedAngle(endBackwardExtension(), angle);
    return _setForwardExtensionAndSpeedAngle(forwardExtension(), angle);
}

bool QVBezierTimeHandle::setTempoCompensation(double compensation)
{
    bool isLast = !hasNextSegment();
    // This must be read before the new compensation is stored, as it divides by the old one. An
    // end speed of 1.5 at compensation 1.2 gives 1.25; a new compensation of 0.8 then makes the
    // end speed 1.0.
    double uncompensatedEndSlope = isLast ? std::tan(std::atan(endSpeed() / _tempoCompensation)) : 0;
    _setTempoCompensation(compensation);
    if (isLast)
        setEndSpeedAngle(std::atan(uncompensatedEndSlope * compensation));
    return setSpeedAngle(std::atan(std::tan(_manualEditedSpeedAngle) * compensation));
}

bool QVBezierTimeHandle::changeStartAndEndHandleExtensionsWithFactor(double factor)
{
    bool inverted = false;
    // Factors below 1 are turned into their reciprocal and the result is inverted in scaledLength.
    // Zero and negative factors have no reciprocal to use and count as a strong shrink with 1000.
    if (factor <= 0) {
        factor = 1000;
        inverted = true;
    } else if (factor < 1) {
        factor = 1 / factor;
        inverted = true;
    }
    auto scaledLength = [&](double length, double currentSlope) {
        // An arm of length 10 at slope 1 with factor 2 gives a = atan(2) and g = sqrt(80 + 80),
        // about 12.65; with factor 0.5 it becomes 100 / 12.65, about 7.91. Factor 1 leaves any
        // length within the slope limits unchanged.
        double a = std::atan(std::clamp(currentSlope * factor, 1e-5, 99999.98));
        double g = std::sqrt(std::pow(length * std::sin(a), 2) + std::pow(factor * length * std::cos(a), 2));
        return inverted ? length * length / g : g;
    };
    double startAngle = std::atan(speed());
    double startLength = scaledLength(forwardExtension(), speed());
    // Both angles are kept and only the arm lengths change. The end is attempted even if the start
    // was refused.
    bool startKept = _bezierSegment->setPointTo(1, _bezierSegment->startPoint() + along(startAngle, startLength), false);
    double endAngle = std::atan(endSpeed());
    double endLength = scaledLength(endBackwardExtension(), endSpeed());
    bool endKept = _bezierSegment->setPointTo(2, _bezierSegment->endPoint() - along(endAngle, endLength), false);
    return startKept && endKept;
}

//==============================================================================
// Position edits

void QVBezierTimeHandle::setInitialTimePosition(double time)
{
    // Starts as a straight line of slope 1 on which both times agree: a time of 500 gives (500,
    // 500) to (600, 600).
    _bezierSegment->initFromPoint_toPoint({time, time}, {time + 100, time + 100});
}

bool QVBezierTimeHandle::setSegmentTimePosition(double time) { return _bezierSegment->setPointTo(0, {time, time}, false); }
bool QVBezierTimeHandle::moveSegmentTimePositionTo(double sourceTime) { return _bezierSegment->moveStartPointOnCurveToY(sourceTime, 2e-5); }

bool QVBezierTimeHandle::moveSegmentTimePositionBy(double sourceDelta)
{
    // The start moves along the direction of the chord, which preserves the stretch ratio: with a
    // chord of (200, 100), a source delta of 10 moves it by (20, 10).
    return _bezierSegment->movePointBy(0, {stretchRatio() * sourceDelta, sourceDelta}, false);
}

bool QVBezierTimeHandle::moveExternalTimePositionBy(double delta) { return _bezierSegment->movePointBy(0, {delta, 0}, false); }
// The absolute time is turned into an x offset so that the source time of the start stays
// untouched.
bool QVBezierTimeHandle::setExternalTimePosition(double time) { return _bezierSegment->movePointBy(0, {time - externalTimePosition(), 0}, false); }

bool QVBezierTimeHandle::moveEnd(_TZBezierPoint delta)
{
    TZBezierSegment* next = _bezierSegment->nextSegment();
    if (!next)
        return _bezierSegment->movePointBy(3, delta, false);
    // The following note moves as a whole; the side it moves towards goes
    // first so that it never has to pass through a folded shape.
    bool first, second;
    // If the next note spans 100 to 150 and moves by 80, its start would land at 180, beyond its
    // end, if it went first. Moving the end to 230 beforehand avoids that; for moves to the left
    // the order is reversed.
    if (delta.x > 0) {
        first = next->movePointBy(3, delta, false);
        second = next->movePointBy(0, delta, false);
    } else {
        first = next->movePointBy(0, delta, false);
        second = next->movePointBy(3, delta, false);
    }
    return first && second;
}

bool QVBezierTimeHandle::moveExternalEndBy(double delta) { return moveEnd({delta, 0}); }
bool QVBezierTimeHandle::moveExternalEndTo(double time) { return moveExternalEndBy(time - externalTimeEndPosition()); }
// Moves the end equally in both times, while the external variants above leave the source time
// alone and so change the stretch.
bool QVBezierTimeHandle::offsetEndBy(double delta) { return moveEnd({delta, delta}); }

bool QVBezierTimeHandle::adaptPreviousEndPoint(QVBezierTimeHandle* previous)
{
    if (!previous)
        return false;
    TZBezierSegment* previousSegment = previous->getBezierSegment();
    // Meant for two separate curves only. Connected segments already meet in a shared point, so
    // the call is logged and refused.
    if (previousSegment->nextSegment()) {
        KTLog("QVBezierTimeHandle::adaptPreviousEndPoint : this function cannot be used if segments are alredy connected in a Bezier curve!");
        return false;
    }
    _TZBezierPoint start = _bezierSegment->startPoint();
    bool endKept = previousSegment->setPointTo(3, start, false);
    // The previous curve's end arm is laid along this handle's start angle, so that the speed
    // carries over where the notes meet.
    double angle = std::atan(speed());
    bool controlKept = previousSegment->setPointTo(2, start - along(angle, previous->endBackwardExtension()), false);
    return endKept && controlKept;
}

void QVBezierTimeHandle::offsetPositionForChangedSourceWaveBy(double delta, bool alsoX)
{
    _bezierSegment->offsetPositionForChangedSourceWaveBy(delta, alsoX);
}

bool QVBezierTimeHandle::reenableCurveCheckAndCalcCoefficients()
{
    if (_bezierSegment->reenableCurveCheckAndCalcCoefficients())
        return true;
    // Long control arms can fold the curve, so both are shortened by a tenth and the check
    // repeated, at most six times: an arm of 100 goes to 90, 81 and finally about 53. An arm that
    // would fall below the minimum extension keeps its length.
    for (int i = 0; i < 6; ++i) {
        _bezierSegment->disableCurveCheck();
        setForwardExtension(0.9 * forwardExtension());
        setEndBackwardExtension(0.9 * endBackwardExtension());
        if (_bezierSegment->reenableCurveCheckAndCalcCoefficients())
            return true;
    }
    return false;
}
