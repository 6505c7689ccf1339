/*
 * Places, hit-tests and draws the handles of a note's time curve: a centre point at a curve end,
 * with arms that show the speed angle there. Each calcRects converts the note's Bezier handle into
 * whole-pixel points and a rectangle around them. Drawing and hit tests both read these stored
 * points, so they agree with each other but follow a changed curve or scale only after calcRects
 * has run again.
 */
#include "Common/UserInterface/Representations/QVEditorNoteTimeHandleRep.h"

#include "Common/Model/Curves/QVBezierTimeHandle.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/UserInterface/MelodyViews/QVEditorView.h"
#include "Common/UserInterface/Representations/QVEditorNoteRep.h"
#include "Common/UserInterface/Representations/TZRepresentationTypes.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"

#include <algorithm>
#include <cmath>

KT_IMPLEMENT_CLASS(QVEditorNoteTimeHandleRep, QVNoteDisplayRep)
KT_IMPLEMENT_CLASS(QVEditorNoteBackHandleRep, QVNoteDisplayRep)

using QVEditorNoteDrawing::roundX;
using QVEditorNoteDrawing::roundY;

namespace {

constexpr double kPi = 3.141592653589793;
constexpr float kQuarterPi = 0.785398163f;
constexpr double kDiagonal = 0.707106781;
// Matches the 4 pixels of margin that calcRects adds around the points, so the hit squares stay
// within the rectangle.
constexpr float kHitReach = 4;

// Everything a handle's position depends on, read afresh for each calculation.
struct HandleGeometry {
    QVMelodyNote* note = nullptr;
    QVWaveSegment* segment = nullptr;
    QVBezierTimeHandle* handle = nullptr;
    double pps = 0;
    float pxPerCent = 0;
    _KTPoint anchor = {0, 0};

    explicit HandleGeometry(TZDisplayRep* rep)
    {
        note = dynamic_cast<QVMelodyNote*>(rep->getDisplayedItem());
        segment = note ? note->containingWaveSegment() : nullptr;
        handle = note ? note->getBezierHandle() : nullptr;
        if (auto* view = dynamic_cast<QVEditorView*>(rep->getRepresentationView())) {
            pps = view->getPixPerSecond();
            pxPerCent = view->getCentHeight();
            anchor = view->getContentAnchor();
        } else {
            // Dropping the handle makes valid() fail without a view too, so a zero scale is never
            // used to place points.
            handle = nullptr;
        }
    }
    bool valid() const { return note && segment && handle; }
    // The height comes from the note's displayed pitch, so the start and end centres of one note
    // share the same y.
    _KTPoint centre(double time) const
    {
        return KTMakePoint(float(roundX(anchor.x + pps * segment->displayExternalTimeForSourceTime(time))),
            float(roundY(anchor.y - pxPerCent * note->displayPitchCenter())));
    }
    // The end of a handle of the length (seconds) at the angle from the centre.
    _KTPoint end(_KTPoint centre, double angle, double length) const
    {
        return KTMakePoint(std::trunc(float(centre.x + std::cos(angle) * length * pps + 0.5)),
            std::trunc(float(centre.y - pps * length * std::sin(angle) + 0.5)));
    }
};

// Line width and colour are the caller's; the dot marks the free end, the one that can be grabbed.
void strokeHandle(KTGraphicsContext* gc, _KTPoint from, _KTPoint centre)
{
    gc->strokeLine(from.x, from.y, centre.x, centre.y);
    gc->fillCircle(from, 2);
}

// Leaves the context's colour red, so the blue arms have to be stroked before it. Coming last also
// keeps the centre on top of the arms' ends.
void drawCentre(KTGraphicsContext* gc, _KTPoint centre, bool selected)
{
    gc->setColor(KTColor::createWithRGBValues(1, 0, 0));
    if (selected)
        gc->fillCircle(centre, 3);
    else
        gc->strokeCircle(centre, 3);
}

} // namespace

// The hit area is a square with its edges included: for a handle at x = 100, 96 and 104 hit but
// 105 does not.
bool QVHandlePointHitByPoint(_KTPoint handle, _KTPoint point)
{
    return std::fabs(point.x - handle.x) <= kHitReach && std::fabs(point.y - handle.y) <= kHitReach;
}

//==============================================================================
// The time curve's start (19)

void QVEditorNoteTimeHandleRep::initObject()
{
    QVNoteDisplayRep::initObject();
    setRepresentationType(TZRepresentationTypes::si()->representationTypeFor(QVEditorNoteTimeHandleRepType));
}

// Decides both drawing and hit testing of the back arm, so that an arm that is not drawn cannot be
// grabbed. The first note of a segment has none.
bool QVEditorNoteTimeHandleRep::showsBackHandle()
{
    auto* note = dynamic_cast<QVMelodyNote*>(_displayedItem);
    return note && !note->isFirstNoteInSegment();
}

// If the note, segment, handle or view is absent, the previous points and rectangles stay as they
// were.
void QVEditorNoteTimeHandleRep::calcRects()
{
    const HandleGeometry g(this);
    if (!g.valid())
        return;
    _centerPoint = g.centre(g.handle->segmentTimePosition());
    // An edited angle of a quarter pi becomes zero, a level handle; larger angles tilt the forward
    // arm upwards.
    const float angle = float(g.handle->manualEditedSpeedAngle()) - kQuarterPi;
    // Half a turn more points the arm the opposite way. With a level handle, an extension of 0.1
    // s, 200 pixels per second and the centre at x = 300, each arm is 14.14 pixels long and the
    // ends fall on 286 and 314.
    _backHandlePoint = g.end(_centerPoint, angle + kPi, g.handle->backwardExtension() * kDiagonal);
    _forwardHandlePoint = g.end(_centerPoint, angle, g.handle->forwardExtension() * kDiagonal);
    const float top = std::min(_backHandlePoint.y, _forwardHandlePoint.y);
    // The width counts on the back point not lying right of the forward one, whereas the slope may
    // go either way, hence the minimum and the absolute value. The centre lies between the two
    // arms and needs no term. The back arm is included even when it is not shown.
    const _KTRect r = KTMakeRect(_backHandlePoint.x - 4, top - 4, _forwardHandlePoint.x - _backHandlePoint.x + 8,
        std::fabs(_backHandlePoint.y - _forwardHandlePoint.y) + 8);
    _appearanceRect = _selectionRect = _newBackgroundRect = r;
}

// The three hit tests are independent, and with short arms one point can satisfy several, so the
// caller's order of asking decides which wins.
bool QVEditorNoteTimeHandleRep::centerLocationHitByPoint(_KTPoint point) const { return QVHandlePointHitByPoint(_centerPoint, point); }

bool QVEditorNoteTimeHandleRep::backHandleLocationHitByPoint(_KTPoint point)
{
    return showsBackHandle() && QVHandlePointHitByPoint(_backHandlePoint, point);
}

bool QVEditorNoteTimeHandleRep::forwardHandleLocationHitByPoint(_KTPoint point) const
{
    return QVHandlePointHitByPoint(_forwardHandlePoint, point);
}

void QVEditorNoteTimeHandleRep::draw(_KTRect rect)
{
    QVNoteDisplayRep::draw(rect);
    if (KTGraphicsContext* gc = KTGraphicsContext::getCurrentContext()) {
        gc->saveState();
        gc->setLineWidth(1);
        gc->setColor(KTColor::createWithRGBValues(0, 0, 1));
        strokeHandle(gc, _forwardHandlePoint, _centerPoint);
        if (showsBackHandle())
            strokeHandle(gc, _backHandlePoint, _centerPoint);
        drawCentre(gc, _centerPoint, _isSelected);
        gc->restoreState();
    }
    commitDrawing();
}

//==============================================================================
// The time curve's end (20)

void QVEditorNoteBackHandleRep::initObject()
{
    QVNoteDisplayRep::initObject();
    setRepresentationType(TZRepresentationTypes::si()->representationTypeFor(QVEditorNoteBackHandleRepType));
}

// The curve's end has a single arm, pointing back into the note, so the rectangle spans just that
// arm and the centre with the same 4 pixel margin.
void QVEditorNoteBackHandleRep::calcRects()
{
    const HandleGeometry g(this);
    if (!g.valid())
        return;
    _centerPoint = g.centre(g.handle->segmentTimeEndPosition());
    // The quarter pi makes the angle level as at the start; the added half turn points the arm
    // backwards.
    const double angle = double(float(g.handle->manualEditedEndSpeedAngle()) - kQuarterPi) + kPi;
    _backHandlePoint = g.end(_centerPoint, angle, g.handle->endBackwardExtension() * kDiagonal);
    const float top = std::min(_centerPoint.y, _backHandlePoint.y);
    _appearanceRect = _selectionRect = _newBackgroundRect = KTMakeRect(_backHandlePoint.x - 4, top - 4,
        _centerPoint.x - _backHandlePoint.x + 8, std::fabs(_centerPoint.y - _backHandlePoint.y) + 8);
}

bool QVEditorNoteBackHandleRep::centerLocationHitByPoint(_KTPoint point) const { return QVHandlePointHitByPoint(_centerPoint, point); }

// Not tied to the note's place in the segment, unlike the back arm at the start; draw likewise
// shows this arm for every note.
bool QVEditorNoteBackHandleRep::backHandleLocationHitByPoint(_KTPoint point) const
{
    return QVHandlePointHitByPoint(_backHandlePoint, point);
}

void QVEditorNoteBackHandleRep::draw(_KTRect rect)
{
    QVNoteDisplayRep::draw(rect);
    if (KTGraphicsContext* gc = KTGraphicsContext::getCurrentContext()) {
        gc->saveState();
        gc->setLineWidth(1);
        gc->setColor(KTColor::createWithRGBValues(0, 0, 1));
        strokeHandle(gc, _backHandlePoint, _centerPoint);
        drawCentre(gc, _centerPoint, _isSelected);
        gc->restoreState();
    }
    commitDrawing();
}
