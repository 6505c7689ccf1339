// The formant mapping curve editor: the default curve, the bin table it
// gives, dragging its points and drawing both panels.
#include "Common/UserInterface/Panels/QVFormantMappingView.h"

#include "Common/Model/Curves/TZBezierCurve.h"
#include "Common/UserInterface/Panels/QVFormantMappingController.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Text/KTFont.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <cmath>

// Edits a frequency mapping as a Bezier curve whose points are held in cents on both axes, and
// draws it with octaves evenly spaced. A press looks for a curve point near the mouse, and moves
// then shift that point, perhaps with the rest of the curve, and recompute the controller's bin
// table. The curve is made on first use through getBezierCurve(). Drawing converts cents to pixels
// with the same origin and octave scale that the mouse code uses in reverse, so the two have to
// change together. A second panel plots the table itself when the view is wide enough.
KT_IMPLEMENT_CLASS(QVFormantMappingView, KTView)

namespace {
// 0 cents, the frequency of MIDI key 0.
constexpr double kZeroCentHertz = 8.1757989;
// The default curve starts here, and the table is computed only for bins above this frequency;
// 130.8 Hz is about 4800 cents, four octaves above 0 cents.
constexpr double kLowestHertz = 130.8;
// The table panel lies this far right of the curve's.
constexpr float kTablePanelOffset = 600;

TZBezierSegment* segmentAt(TZBezierCurve* curve, int index) { return static_cast<TZBezierSegment*>(curve->bezierSegments()->getObjectAtIndex(index)); }

// Adds a segment whose points all lie on the diagonal, with output equal to input. Four
// frequencies give start, two control points and end; otherwise the first two values are the ends,
// so the list needs at least two.
void addSegment(TZBezierCurve* curve, std::initializer_list<double> hertz)
{
    std::vector<_TZBezierPoint> points;
    for (double h : hertz) {
        const double c = QVFormantMappingView::centsForHertz(h);
        points.push_back({c, c});
    }
    KTRef<TZBezierSegment> segment = KTRef<TZBezierSegment>::adopt(KTNewObject<TZBezierSegment>());
    if (points.size() == 4)
        segment->initWithPoints(points[0], points[1], points[2], points[3]);
    else
        segment->initFromPoint_toPoint(points[0], points[1]);
    segment->addToBezierCurve(curve);
}
} // namespace

// Each doubling of the frequency adds 1200 cents: 440 Hz gives 6900. The argument has to be above
// 0 for a finite result. hertzForCents() is the inverse.
double QVFormantMappingView::centsForHertz(double hertz) { return 1200.0 * std::log2(hertz / kZeroCentHertz); }
double QVFormantMappingView::hertzForCents(double cents) { return kZeroCentHertz * std::exp2(cents / 1200.0); }

void QVFormantMappingView::releaseObjects()
{
    // The segments retain their curve: emptied first, the curve can go.
    if (_curve)
        _curve->removeAllSegments();
    KTReleaseAndClear(_curve);
    _hitSegment = nullptr;
    KTView::releaseObjects();
}

void QVFormantMappingView::initBezierCurve()
{
    if (!_curve)
        _curve = KTNewObject<TZBezierCurve>();
    // Emptying first lets reset() reuse the same curve object; without it the default segments
    // would be added behind the old ones.
    _curve->removeAllSegments();
    addSegment(_curve, {kLowestHertz, 1000, 1500, 2500});
    // Each segment starts at the frequency where the one before ends, so the curve has no gap from
    // 130.8 to 22100 Hz.
    addSegment(_curve, {2500, 10000});
    addSegment(_curve, {10000, 22100});
}

void QVFormantMappingView::reset()
{
    _origin = _defaultOrigin;
    // The segment under the mouse is about to be removed from the curve, so the pointer is dropped
    // first; mouseMoved() then does nothing until another press hits a point.
    _hitSegment = nullptr;
    initBezierCurve();
}

TZBezierCurve* QVFormantMappingView::getBezierCurve()
{
    if (!_curve)
        initBezierCurve();
    return _curve;
}

// Gives null outside a window or in a window with another kind of controller. The curve can still
// be edited then, but no table is written and no table panel drawn.
QVFormantMappingController* QVFormantMappingView::getCtrl()
{
    KTWindow* window = getEffectiveWindow();
    return window ? dynamic_cast<QVFormantMappingController*>(window->getWindowController()) : nullptr;
}

void QVFormantMappingView::calcHertzValuesFromOctaveBezierCurve()
{
    QVFormantMappingController* controller = getCtrl();
    if (!controller)
        return;
    TZBezierCurve* curve = getBezierCurve();
    float* table = controller->getFreqValues();
    const double binWidth = controller->getHertzPerValue();
    // Starts at the first bin above the curve's default start: 130.8 / 43.066 is 3.04, so i begins
    // at 4, or 172.3 Hz. Bins 0 to 3 keep the identity from resetTable(). The last bin, 511, lies
    // near 22007 Hz, still below the default end at 22100 Hz.
    for (int i = int(kLowestHertz / binWidth) + 1; i < controller->getFreqValuesCount(); ++i) {
        const double y = curve->getYforX(centsForHertz(i * binWidth), 0.01, 20);
        // The result stays fractional: an output of 1000 Hz is stored as about 23.22, not rounded
        // to bin 23.
        table[i] = float(hertzForCents(y) / binWidth);
    }
}

// The origin stands for _lowestOctave on both axes. One _pixelsPerOctave to the right or upward
// adds 1200 cents; y is subtracted because view coordinates grow downward.
_KTPoint QVFormantMappingView::centsForViewPoint(_KTPoint point) const
{
    return KTMakePoint(float(((point.x - _origin.x) / _pixelsPerOctave + _lowestOctave) * 1200),
        float((_lowestOctave + (_origin.y - point.y) / _pixelsPerOctave) * 1200));
}

void QVFormantMappingView::mouseDown(_KTPoint point, int, int)
{
    int index = 0;
    // The tolerance is 5 pixels turned into cents, so the reach of a click on screen does not
    // depend on the octave scale.
    _hitSegment = getBezierCurve()->getSegmentPointHitByPointWithTolerance(centsForViewPoint(point), 5 / _pixelsPerOctave * 1200, &index);
    _hitPointIndex = index;
}

void QVFormantMappingView::mouseMoved(_KTPoint point, _KTPoint lastPoint, int keyFlags)
{
    if (!_hitSegment)
        return;
    // Only differences are converted here, so origin and lowest octave drop out. dy is taken the
    // other way round, so that dragging up raises the output frequency.
    const double dx = (point.x - lastPoint.x) / _pixelsPerOctave * 1200;
    const double dy = (lastPoint.y - point.y) / _pixelsPerOctave * 1200;
    TZBezierCurve* curve = getBezierCurve();
    const bool isFirstPoint = _hitPointIndex == 0 && _hitSegment->isFirst();
    const bool moved = _hitSegment->movePointBy(_hitPointIndex, {dx, dy}, false);
    TZBezierSegment* next = _hitSegment->nextSegment();
    const bool isEndPoint = _hitPointIndex == 0 || _hitPointIndex == 3;
    // Only an end point that has a following segment can take the rest of the curve along. The
    // Option key asks for this, except at the very first point, where it happens without the key.
    if (moved && next && ((keyFlags & KTOptionKeyFlag) || isFirstPoint) && isEndPoint) {
        // The rest of the curve goes along; its last point stays put.
        KTList* segments = curve->bezierSegments();
        // Index 3 is the end of the hit segment, so the shift begins in the next one; index 0 is
        // its start, so it begins in the hit segment itself.
        TZBezierSegment* from = _hitPointIndex == 3 ? next : _hitSegment;
        // In the first segment shifted, points 0 and 1 are left out; later segments shift all
        // four. With three segments and the end of the first dragged, that is points 2 and 3 of
        // the second and all of the third.
        for (int s = segments->getIndexOfObjectIdenticalTo(from); s < segments->getCount(); ++s)
            for (int p = s == segments->getIndexOfObjectIdenticalTo(from) ? 2 : 0; p < 4; ++p)
                segmentAt(curve, s)->offsetOnlyPointBy(p, {dx, dy});
        // The loop has shifted the last end point too, so the opposite offset brings it back and
        // the curve keeps its upper end.
        static_cast<TZBezierSegment*>(segments->getLastObject())->offsetOnlyPointBy(3, {-dx, -dy});
        if (!isFirstPoint)
            for (int pass = 0; pass < 3; ++pass)
                for (int s = 1; s < segments->getCount(); ++s)
                    segmentAt(curve, s)->setControlPointsSmooth(0);
    }
    // Runs on every move with a hit segment, so the table follows the curve during the drag and
    // not just after it.
    calcHertzValuesFromOctaveBezierCurve();
    setNeedsDisplay();
}

void QVFormantMappingView::mouseUp(_KTPoint, int) {}

void QVFormantMappingView::drawRect(_KTRect rect)
{
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    context->setColor(KTColor::createWithRGBValues(1, 1, 1));
    context->fillRect(rect);
    KTColor* grey = KTColor::createWithRGBValues(0.5f, 0.5f, 0.5f);
    KTColor* black = KTColor::createWithRGBValues(0, 0, 0);
    KTColor* red = KTColor::createWithRGBValues(1, 0, 0);
    KTColor* blue = KTColor::createWithRGBValues(0, 0, 1);
    const float ox = _origin.x, oy = _origin.y;
    // Does the same as xForCents, but starts from hertz: the logarithm already counts octaves, so
    // no division by 1200 is needed.
    auto octaveX = [&](double hertz) { return float(ox + (std::log2(hertz / kZeroCentHertz) - _lowestOctave) * _pixelsPerOctave); };
    auto octaveY = [&](double hertz) { return float(oy - (std::log2(hertz / kZeroCentHertz) - _lowestOctave) * _pixelsPerOctave); };
    auto xForCents = [&](double cents) { return float(ox + (cents / 1200 - _lowestOctave) * _pixelsPerOctave); };
    auto yForCents = [&](double cents) { return float(oy - (cents / 1200 - _lowestOctave) * _pixelsPerOctave); };
    context->setFont(KTFont::getSystemFontOfHeight(9));

    context->setColor(grey);
    context->setLineWidth(1);
    context->strokeLine(ox, oy, ox + 530, oy);
    context->strokeLine(ox, oy, ox, oy - 530);
    context->strokeLine(ox, oy, ox + 530, oy - 530);
    for (int hertz = 500; hertz <= 20000; hertz += 500) {
        const float x = octaveX(hertz), y = octaveY(hertz);
        context->strokeLine(x, oy, x, oy + 8);
        context->strokeLine(ox - 8, y, ox, y);
        if (hertz == 1000 || hertz == 2000 || hertz == 5000 || hertz == 10000 || hertz == 20000) {
            KTString* label = KTString::createWithFormat("%d", hertz);
            context->drawString(label, x - 11, oy + 22);
            context->drawString(label, ox - 40, y + 5);
        }
    }

    TZBezierCurve* curve = getBezierCurve();
    KTList* segments = curve->bezierSegments();
    for (int s = 0; s < segments->getCount(); ++s) {
        TZBezierSegment* segment = segmentAt(curve, s);
        const _TZBezierPoint p[4] = {segment->startPoint(), segment->startControlPoint(), segment->endControlPoint(), segment->endPoint()};
        context->setColor(red);
        context->fillCircle(KTMakePoint(xForCents(p[0].x), yForCents(p[0].y)), 4);
        context->fillCircle(KTMakePoint(xForCents(p[3].x), yForCents(p[3].y)), 4);
        context->setColor(blue);
        context->fillCircle(KTMakePoint(xForCents(p[1].x), yForCents(p[1].y)), 2);
        context->fillCircle(KTMakePoint(xForCents(p[2].x), yForCents(p[2].y)), 2);
        context->strokeLine(xForCents(p[0].x), yForCents(p[0].y), xForCents(p[1].x), yForCents(p[1].y));
        context->strokeLine(xForCents(p[3].x), yForCents(p[3].y), xForCents(p[2].x), yForCents(p[2].y));
    }
    if (segments->getCount() > 0) {
        context->setColor(black);
        context->openPath();
        const float lastX = xForCents(static_cast<TZBezierSegment*>(segments->getLastObject())->endPoint().x);
        // One sample per pixel from the left axis to the last end point. x starts as an exact copy
        // of ox, so the comparison below holds for the first sample and opens the path with
        // moveTo.
        for (float x = ox; x <= lastX; x += 1) {
            const double cents = (double(x - ox) / _pixelsPerOctave + _lowestOctave) * 1200;
            const float y = yForCents(curve->getYforX(cents, 1, 20));
            if (x == ox)
                context->moveTo(x, y);
            else
                context->lineTo(x, y);
        }
        context->strokeCurrentPath();
        context->disposePath();
    }

    QVFormantMappingController* controller = getCtrl();
    // The controller sets the width to 1200 when the table panel is switched on and to 600
    // otherwise, so this test follows the switch without reading it.
    if (getBounds().width < 1200 || !controller)
        return;
    const float tx = ox + kTablePanelOffset;
    const int count = controller->getFreqValuesCount();
    const double binWidth = controller->getHertzPerValue();
    context->setColor(grey);
    context->strokeLine(tx, oy, tx + count, oy);
    context->strokeLine(tx, oy, tx, oy - count);
    context->strokeLine(tx, oy, tx + count, oy - count);
    for (int hertz = 1000; hertz <= 20000; hertz += 1000) {
        // This panel is linear, with one pixel per bin on both axes: 10000 Hz lies about 232
        // pixels from its origin.
        const float bin = float(hertz / binWidth);
        context->strokeLine(tx + bin, oy, tx + bin, oy + 8);
        context->strokeLine(tx - 8, oy - bin, tx, oy - bin);
        if (hertz % 2000 == 0) {
            KTString* label = KTString::createWithFormat("%d", hertz);
            context->drawString(label, tx + bin - 11, oy + 22);
            context->drawString(label, tx - 40, oy - bin + 5);
        }
    }
    const float* table = controller->getFreqValues();
    context->setColor(black);
    context->openPath();
    // Bin 0 is drawn at the panel's origin without reading the table, which is why the loop starts
    // at 1. Fractional entries go in unrounded, so the line shows the stored values.
    context->moveTo(tx, oy);
    for (int i = 1; i < count; ++i)
        context->lineTo(tx + i, oy - table[i]);
    context->strokeCurrentPath();
    context->disposePath();
}
