// The bevelled frame: two edge pairs, each an open path of two segments.
#include "Common/UserInterface/Representations/TZDrawFrame.h"

#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"

namespace {

// Strokes rectangle outlines in the current context, either as one black line or as light and dark
// corners that give a bevel. TZDrawFrame picks four greys by style and calls strokeCorner for each
// three-point path, the inner pair lying one unit inside the outer.
void strokeCorner(KTGraphicsContext* context, float grey, _KTPoint a, _KTPoint b, _KTPoint c)
{
    context->setColor(KTColor::createWithRGBValues(grey, grey, grey));
    context->openPath();
    context->moveTo(a.x, a.y);
    context->lineTo(b.x, b.y);
    context->lineTo(c.x, c.y);
    context->strokeCurrentPath();
    context->disposePath();
}

} // namespace

void TZDrawFrame(_KTRect rect, int style)
{
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    if (!context)
        return;
    context->setLineWidth(1);
    if (style == TZFramePlain) {
        context->setColor(KTColor::createWithRGBValues(0, 0, 0));
        context->strokeRect(rect);
        return;
    }
    // Must come before the choice of greys, which would treat an unknown style as sunken.
    if (style != TZFrameRaised && style != TZFrameSunken)
        return;
    // Outer and inner upper-left, outer and inner lower-right, in this order.
    static constexpr float raised[4] = {1.0f, 0.94f, 0.0f, 0.666f};
    static constexpr float sunken[4] = {0.666f, 0.0f, 1.0f, 0.94f};
    const float* greys = style == TZFrameRaised ? raised : sunken;
    const float x = rect.x, y = rect.y;
    const float right = rect.x + rect.width, bottom = rect.y + rect.height;
    // For a rectangle at 10, 10 of 80 by 20, this path runs from (10, 30) through (10, 10) to (90,
    // 10). The lower-right path shares both ends and is stroked later, over them.
    strokeCorner(context, greys[0], {x, bottom}, {x, y}, {right, y});
    strokeCorner(context, greys[1], {x + 1, bottom - 1}, {x + 1, y + 1}, {right - 1, y + 1});
    strokeCorner(context, greys[2], {x, bottom}, {right, bottom}, {right, y});
    strokeCorner(context, greys[3], {x + 1, bottom - 1}, {right - 1, bottom - 1}, {right - 1, y + 1});
}
