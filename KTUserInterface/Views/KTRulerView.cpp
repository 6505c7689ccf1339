// The ruler view: its place beside a clip view and its base drawing.
#include "KTUserInterface/Views/KTRulerView.h"

#include "KTFoundation/Runtime/KTException.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTUserInterface/Views/KTScrollView.h"

KT_IMPLEMENT_CLASS(KTRulerView, KTView)

namespace {

// The ticks divide the ruler's length into this many steps.
constexpr float kTickSteps = 20;
// Ticks leave this much of the strip's outer side free.
constexpr float kTickInset = 8;

} // namespace

void KTRulerView::initObject()
{
    KTView::initObject();
    const float width = getRulerWidth();
    _frame = KTMakeRect(0, 0, width, width);
}

float KTRulerView::getRulerWidth() { return 15; }

KTClipView* KTRulerView::getClipView()
{
    auto* enclosing = static_cast<KTClipView*>(getEnclosingClipView());
    return enclosing ? enclosing->getMasterClipView() : nullptr;
}

KTView* KTRulerView::getDocumentView()
{
    if (KTClipView* clipView = getClipView(); clipView && clipView->getDocumentView())
        return clipView->getDocumentView();
    auto* scrollView = static_cast<KTScrollView*>(getEnclosingScrollView());
    return scrollView ? scrollView->getDocumentView() : nullptr;
}

bool KTRulerView::isHorizontalRuler()
{
    KTAssert(getClipView());
    return getClipView()->getHorizontalRulerView() == this;
}

bool KTRulerView::isVerticalRuler()
{
    KTAssert(getClipView());
    return getClipView()->getVerticalRulerView() == this;
}

void KTRulerView::drawRect(_KTRect)
{
    KTGraphicsContext* context = getGraphicsContext();
    if (!context)
        return;
    const _KTRect b = getBounds();
    context->setColor(KTColor::createWithRGBValues(0.666f, 0.666f, 0.666f));
    context->fillRect(b);
    context->setLineWidth(1);
    // Without a master the ruler belongs to no clip view: background only.
    KTClipView* clipView = getClipView();
    const bool horizontal = clipView && clipView->getHorizontalRulerView() == this;
    const bool vertical = clipView && clipView->getVerticalRulerView() == this;
    if (horizontal) {
        context->setColor(KTColor::blackColor());
        context->strokeLine(b.x, b.y + b.height - 2, b.x + b.width - 1, b.y + b.height - 2);
        // A ruler of no length has no tick step.
        for (float t = _indent - 1; b.width > 0 && t < b.width; t += b.width / kTickSteps)
            context->strokeLine(b.x + t, b.y + kTickInset, b.x + t, b.y + b.height - 2);
    } else if (vertical) {
        context->setColor(KTColor::blackColor());
        context->strokeLine(b.x + b.width - 2, b.y, b.x + b.width - 2, b.y + b.height - 1);
        for (float t = _indent - 1; b.height > 0 && t < b.height; t += b.height / kTickSteps)
            context->strokeLine(b.x + kTickInset, b.y + t, b.x + b.width - 2, b.y + t);
    }
}
