/*
 * Shows and edits a curve that maps an input of 0 to 1 to an output between two limits. Mouse-down
 * picks what the drag will change: the high limit, the low limit or, between them, the curve's
 * exponent. Moves then update that value and redraw, and the action goes out during the drag or at
 * its end. Drawing repeats the formula of mapValue, so the two must change together.
 */
#include "Common/UserInterface/Inspectors/QVValueMapView.h"

#include "Common/UserInterface/Representations/TZDrawFrame.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"

#include <algorithm>
#include <cmath>

KT_IMPLEMENT_CLASS(QVValueMapView, KTControl)

namespace {

constexpr float kCurveGrey = 0.666f;
constexpr float kLimitLineGrey = 0.94f;
constexpr double kBendPerPixel = 1.03;

} // namespace

// Stores the value as given and sends no action; the caller keeps 0 <= low <= high <= 1, which
// only dragging enforces.
void QVValueMapView::setLowLimit(float value)
{
    _lowLimit = value;
    setNeedsDisplay();
}

void QVValueMapView::setHighLimit(float value)
{
    _highLimit = value;
    setNeedsDisplay();
}

void QVValueMapView::setCurvePow(float value)
{
    _curvePow = value;
    setNeedsDisplay();
}

// With limits 0.2 and 0.8 and exponent 2, an input of 0.5 gives 0.2 + 0.6 * 0.25 = 0.35.
float QVValueMapView::mapValue(float input) const
{
    return float(_lowLimit) + float(_highLimit - _lowLimit) * std::pow(input, float(_curvePow));
}

void QVValueMapView::drawRect(_KTRect)
{
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    if (!context)
        return;
    const _KTRect bounds = getBounds();
    const float W = bounds.width, H = bounds.height;
    context->setColor(KTColor::createWithRGBValues(1, 1, 1));
    context->fillRect(bounds);

    const float range = float(_highLimit - _lowLimit);
    context->openPath();
    context->moveTo(0, H);
    for (float i = 0; W >= 0 && i <= W; i += 1) {
        const float p = std::pow(i / W, float(_curvePow));
        // Y grows downwards, so the value is subtracted from the height.
        context->lineTo(i, H - (p * range + float(_lowLimit)) * H);
    }
    context->lineTo(W, H);
    context->lineTo(0, H);
    context->closePath();
    context->setColor(KTColor::createWithRGBValues(kCurveGrey, kCurveGrey, kCurveGrey));
    context->fillCurrentPath();
    context->disposePath();

    context->setColor(KTColor::createWithRGBValues(kLimitLineGrey, kLimitLineGrey, kLimitLineGrey));
    context->setLineWidth(1);
    const float high = float((1 - _highLimit) * H);
    const float low = float(H - H * _lowLimit);
    context->strokeLine(0, high, W, high);
    context->strokeLine(0, low, W, low);
    TZDrawFrame(bounds, TZFrameSunken);
}

void QVValueMapView::mouseDown(_KTPoint point, int, int)
{
    const float H = getBounds().height;
    // At least 7 pixels stay grabbable when the limit is 1; at height 100 a limit of 0.8 gives 23.
    const float highZoneEnd = std::max(7.0f, float(H * (1 - _highLimit) + 3));
    const float lowZoneStart = std::min(float(H - H * _lowLimit - 3), H - 5);
    _draggingHighLimit = _draggingLowLimit = false;
    // Tested first, so the high limit wins where the zones overlap.
    if (point.y < highZoneEnd)
        _draggingHighLimit = true;
    else if (point.y > lowZoneStart)
        _draggingLowLimit = true;
}

void QVValueMapView::mouseMoved(_KTPoint point, _KTPoint lastPoint, int)
{
    const double dy = point.y - lastPoint.y;
    const double H = getBounds().height;
    if (_draggingHighLimit) {
        _highLimit -= dy / H;
        if (_highLimit < _lowLimit)
            _highLimit = _lowLimit;
        if (_highLimit > 1)
            _highLimit = 1;
    } else if (_draggingLowLimit) {
        _lowLimit -= dy / H;
        if (_lowLimit > _highLimit)
            _lowLimit = _highLimit;
        if (_lowLimit < 0)
            _lowLimit = 0;
    } else
        _curvePow *= std::pow(kBendPerPixel, dy);
    setNeedsDisplay();
    if (isContinuouslySendingActions())
        sendAction();
}

void QVValueMapView::mouseUp(_KTPoint, int)
{
    if (!isContinuouslySendingActions())
        sendAction();
}
