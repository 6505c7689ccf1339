// The ruler base: cached tiles repeated in phase with the melody view.
#include "Common/UserInterface/Rulers/QVHrmvRulerView.h"

#include "Common/UserInterface/MelodyViews/QVHrmvView.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"

#include <cmath>

// Paints a ruler's background by repeating one cached square tile, shifted to follow the document
// view's content anchor and tile offset. drawRect has makeBackImage build the tile while the valid
// flag is off, then drawBackgroundForRect copies pieces of it into the rectangle to be drawn. The
// two share _tileRect, whose size is the repeat period, so an override of makeBackImage has to set
// it along with the list and the flag.
KT_IMPLEMENT_CLASS(QVHrmvRulerView, KTRulerView)

namespace {

constexpr float kBaseTileSize = 100;
constexpr float kBaseTileGrey = 0.94f;

// x − trunc(x / period) × period, as the tiling's phase is computed.
float remainderTowardZero(float x, float period) { return x - std::trunc(x / period) * period; }

} // namespace

// Made here, not in the constructor: the class registry makes and deletes a
// bare instance of each registered class without initialising it.
void QVHrmvRulerView::initObject()
{
    KTRulerView::initObject();
    _backgroundTiles = KTNewObject<KTList>();
}

void QVHrmvRulerView::releaseObjects()
{
    KTReleaseAndClear(_backgroundTiles);
    KTRulerView::releaseObjects();
}

float QVHrmvRulerView::getRulerWidth() { return 25; }

_KTPoint QVHrmvRulerView::documentContentAnchor()
{
    auto* view = dynamic_cast<TZRepresentationView*>(getDocumentView());
    return view ? view->getContentAnchor() : KTMakePoint(0, 0);
}

_KTPoint QVHrmvRulerView::documentTileOffset()
{
    auto* view = dynamic_cast<QVHrmvView*>(getDocumentView());
    return view ? view->getTileOffset() : KTMakePoint(0, 0);
}

bool QVHrmvRulerView::handleEvent(KTEvent* event)
{
    // Only a move with no button held is consumed here; anything else, a null event included, goes
    // to the base class.
    if (event && event->getEventType() == KTMouseMovedEvent && event->getMouseButton() == KTNoMouseButton) {
        mouseMovedWithoutClick(transformPointFromScreen(event->getMouseLocation()), event->getKeyFlags());
        return true;
    }
    return KTRulerView::handleEvent(event);
}

void QVHrmvRulerView::drawRect(_KTRect rect)
{
    rect.y = std::trunc(rect.y);
    if (!getDocumentView())
        return;
    if (!_tilesAreValid)
        makeBackImage();
    drawBackgroundForRect(rect, _backgroundTiles);
}

void QVHrmvRulerView::makeBackImage()
{
    _backgroundTiles->removeAllObjects();
    _tileRect = KTMakeRect(0, 0, kBaseTileSize, kBaseTileSize);
    KTRef<KTImage> tile = KTRef<KTImage>::adopt(KTNewObject<KTImage>());
    tile->initOffscreenBitmapWithSizeAndColorDepth(KTMakeSize(kBaseTileSize, kBaseTileSize), -2, false);
    tile->lockFocus();
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    context->setColor(KTColor::createWithRGBValues(kBaseTileGrey, kBaseTileGrey, kBaseTileGrey));
    context->fillRect(_tileRect);
    tile->unlockFocus();
    _backgroundTiles->addObject(tile.get());
    _tilesAreValid = true;
}

void QVHrmvRulerView::drawBackgroundForRect(_KTRect r, KTList* tiles)
{
    if (!getDocumentView() || !tiles || tiles->getCount() == 0)
        return;
    const float w = _tileRect.width, h = _tileRect.height;
    // A zero period would be divided by below and would keep the loops from advancing. The negated
    // comparison also turns away NaN.
    if (!(w > 0) || !(h > 0))
        return;
    auto* image = static_cast<KTImage*>(tiles->getObjectAtIndex(0));
    const _KTPoint a = adaptTileOffset(documentContentAnchor());
    const _KTPoint o = adaptTileOffset(documentTileOffset());

    // Source column for the left edge, raised above zero first because the remainder keeps a
    // negative sign. With r.x 0, a.x 30 and w 100, -30 becomes 70.
    float sx = r.x - a.x;
    if (sx < 0)
        sx += std::ceil(-sx / w) * w;
    sx = remainderTowardZero(sx, w);
    // With a.y 30, o.y 0, r.y 50 and h 100 this gives 120, which is brought down to row 20.
    // Exactly h passes the test and becomes 0 in the remainder.
    float sy = h - remainderTowardZero(a.y, h) - o.y + r.y;
    if (sy > h)
        sy -= std::ceil((sy - h) / h) * h;
    sy = remainderTowardZero(sy, h);

    float destX = r.x;
    for (;;) {
        float destY = r.y;
        float sourceY = sy;
        // Declared outside the inner loop because its width moves destX to the next column of
        // tiles.
        _KTRect part = KTZeroRect;
        for (;;) {
            part = KTIntersectionRect(_tileRect, KTMakeRect(sx, sourceY, r.width, r.height));
            if (part.width > 0 && part.height > 0)
                image->drawRectAtPoint(part, KTMakePoint(destX, destY));
            if (r.height + sourceY - 1 <= h)
                break;
            // Moving the source back one period lets the intersection start at row 0 of the next
            // tile. From row 70, a height of 150 with h 100 is painted in pieces of 30, 100 and 20
            // rows.
            sourceY -= h;
            destY += part.height;
        }
        if (r.width + sx - 1 <= w)
            break;
        sx -= w;
        destX += part.width;
    }
}

_KTPoint QVHrmvRulerView::adaptTileOffset(_KTPoint point) { return point; }
_KTPoint QVHrmvRulerView::adaptContentAncor(_KTPoint point) { return point; }
bool QVHrmvRulerView::wantsToTrackMouse() { return true; }
void QVHrmvRulerView::mouseMovedWithoutClick(_KTPoint, int) {}
