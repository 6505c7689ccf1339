// Scrolling a clip view: moving the pixels that stay visible, drawing the
// exposed strips, carrying the offset to the followers and the master, the
// mouse wheel and autoscrolling.
#include "KTUserInterface/Views/KTClipView.h"

#include "KTFoundation/Runtime/KTException.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Pasteboard/KTDraggingInfo.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Views/KTRulerView.h"

#include <algorithm>
#include <cmath>

namespace {

bool isZeroRect(_KTRect r) { return r.x == 0 && r.y == 0 && r.width == 0 && r.height == 0; }

bool isEmptyRect(_KTRect r) { return r.width <= 0 || r.height <= 0; }

// The wheel scrolls this many units per step.
constexpr float kWheelStep = 10;
// Where a drag near the edge starts scrolling, for clip views of at least
// three times as much.
constexpr float kDragMargin = 10;

} // namespace

void KTClipView::scrollToOffsetAndDisplay(_KTPoint offset)
{
    KTAssert(_docView);
    const _KTRect document = _docView->getFrame();
    // Whole pixels at any size: large documents scroll as exactly as small ones.
    const float x = std::trunc(std::min(std::max(0.0f, document.width - _frame.width), std::max(0.0f, offset.x)));
    const float y = std::trunc(std::min(std::max(0.0f, document.height - _frame.height), std::max(0.0f, offset.y)));
    const _KTPoint old = getDocumentViewOffset();
    const float ox = old.x;
    const float oy = old.y;
    if (x == ox && y == oy)
        return;
    KTRef<KTView> keepDocument = KTRef<KTView>::retain(_docView);
    KTRef<KTClipView> keepSelf = KTRef<KTClipView>::retain(this);
    // Pending rectangles first, so that no stale pixels are moved.
    if (!_master)
        _docView->displayIfNeeded();
    _docView->willScroll(KTMakePoint(ox, oy), KTMakePoint(x, y));

    _KTRect h = KTZeroRect;
    _KTRect v = KTZeroRect;
    _KTRect copy = getVisibleRect();
    const _KTRect dv = _docView->getVisibleRect();
    if (x > ox) {
        h = KTMakeRect(dv.x + dv.width, dv.y, x - ox, dv.height);
        copy.x += x - ox;
        copy.width -= x - ox;
    } else if (x < ox) {
        h = KTMakeRect(dv.x + x - ox, dv.y, ox - x, dv.height);
        copy.width -= ox - x;
    }
    if (y > oy) {
        v = KTMakeRect(dv.x, dv.y + dv.height, dv.width, y - oy);
        copy.y += y - oy;
        copy.height -= y - oy;
    } else if (y < oy) {
        v = KTMakeRect(dv.x, dv.y + y - oy, dv.width, oy - y);
        copy.height -= oy - y;
    }
    if (!isZeroRect(v) && !isZeroRect(h)) {
        // A diagonal move draws the corner once, inside the vertical strip.
        v.x = std::min(h.x, v.x);
        v.width += h.width;
    }

    // Pixels can be moved only where the clip view paints its own background
    // into a window being shown.
    KTRootView* root = getRootView();
    const bool movesPixels = isDrawingBackground() && root && root->getGraphicsContext();
    if (movesPixels) {
        lockFocus();
        getGraphicsContext()->scrollRectByOffset(copy, KTMakePoint(ox - x, oy - y));
        unlockFocus();
    } else {
        setNeedsDisplayRect(getBounds());
    }
    _setDocumentViewOffset(KTMakePoint(x, y));
    if (movesPixels) {
        // A jump longer than the visible size exposes no more than the
        // visible area: the rest of a strip would be drawn for nothing.
        const _KTRect visible = _docView->getVisibleRect();
        if (!isZeroRect(h))
            if (const _KTRect strip = KTIntersectionRect(h, visible); !isEmptyRect(strip))
                _docView->displayRect(strip);
        if (!isZeroRect(v))
            if (const _KTRect strip = KTIntersectionRect(v, visible); !isEmptyRect(strip))
                _docView->displayRect(strip);
    }

    if (KTClipView* rulerClipView = getHorizontalRulerClipView(); rulerClipView && rulerClipView->_docView)
        rulerClipView->scrollToOffsetAndDisplay(KTMakePoint(x, 0));
    if (KTClipView* rulerClipView = getVerticalRulerClipView(); rulerClipView && rulerClipView->_docView)
        rulerClipView->scrollToOffsetAndDisplay(KTMakePoint(0, y));
    if (_horizontalClient && _horizontalClient->_docView)
        _horizontalClient->scrollToOffsetAndDisplay(KTMakePoint(x, _horizontalClient->getDocumentViewOffset().y));

    if (KTClipView* master = _master; master && master->_docView) {
        KTRef<KTClipView> keepMaster = KTRef<KTClipView>::retain(master);
        _KTPoint m = master->getDocumentViewOffset();
        const _KTPoint own = getDocumentViewOffset();
        if (master->getHorizontalRulerClipView() == this)
            m.x = own.x;
        if (master->getVerticalRulerClipView() == this)
            m.y = own.y;
        if (master->_horizontalClient == this)
            m.x = own.x;
        master->scrollToOffsetAndDisplay(m);
        master->notifyScrollers();
    }
    _docView->didScroll();
}

void KTClipView::scrollToOffset(_KTPoint offset)
{
    scrollToOffsetAndDisplay(offset);
    notifyScrollers();
}

bool KTClipView::handleWheelEvent(KTEvent* event)
{
    if (!_docView)
        return false;
    _KTPoint offset = getDocumentViewOffset();
    // A positive delta scrolls toward the document's start.
    const float step = kWheelStep * float(event->getMouseWheelDelta());
    if (event->getMouseWheelAxis() == KTHorizontalMouseWheelAxis)
        offset.x -= step;
    else
        offset.y -= step;
    scrollToOffset(offset);
    return true;
}

void KTClipView::performAutoscrollingWithMouseLocation(_KTPoint p)
{
    KTAssert(_docView);
    const _KTRect bounds = getBounds();
    if (KTPointInRect(p, bounds))
        return;
    const float w = bounds.width;
    const float h = bounds.height;
    const float dx = p.x < 0 ? p.x : (p.x > w ? p.x - w : 0);
    const float dy = p.y < 0 ? p.y : (p.y > h ? p.y - h : 0);
    const _KTRect document = _docView->getFrame();
    const _KTPoint offset = getDocumentViewOffset();
    const float x = std::max(0.0f, std::min(document.width - w, offset.x + dx));
    const float y = std::max(0.0f, std::min(document.height - h, offset.y + dy));
    scrollToOffset(KTMakePoint(x, y));
}

void KTClipView::performAutoscrollingWithDraggingInfo(KTDraggingInfo* info)
{
    if (info)
        performAutoscrollingWithDraggingLocation(info->getDraggingLocation());
}

void KTClipView::performAutoscrollingWithDraggingLocation(_KTPoint location)
{
    if (!getRootView())
        return;
    const _KTPoint p = transformPointFromView(location, nullptr);
    const float w = _frame.width;
    const float h = _frame.height;
    const float mx = w < 3 * kDragMargin ? std::floor(w / 3) : kDragMargin;
    const float my = h < 3 * kDragMargin ? std::floor(h / 3) : kDragMargin;
    const _KTPoint offset = getDocumentViewOffset();
    float x = offset.x;
    float y = offset.y;
    // The step grows from 0 at a zone's inner edge to twice the margin at the
    // clip view's edge.
    if (mx > 0) {
        if (KTPointInRect(p, KTMakeRect(0, 0, mx, h)))
            x -= 2 * (mx - p.x);
        if (KTPointInRect(p, KTMakeRect(w - mx, 0, mx, h)))
            x += 2 * (p.x - (w - mx));
    }
    if (my > 0) {
        if (KTPointInRect(p, KTMakeRect(0, 0, w, my)))
            y -= 2 * (my - p.y);
        if (KTPointInRect(p, KTMakeRect(0, h - my, w, my)))
            y += 2 * (p.y - (h - my));
    }
    if (x == offset.x && y == offset.y)
        return;
    scrollToOffset(KTMakePoint(x, y));
}
