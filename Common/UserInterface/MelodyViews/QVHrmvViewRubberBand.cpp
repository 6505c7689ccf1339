// The melody view's rubber band: the rectangle follows the pointer on every
// drag step and only its outline is redrawn; the selection it makes follows
// on a timer, because selecting over every note of a long melody on each
// mouse event would lag behind the pointer.
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"

#include "Common/UserInterface/Representations/TZDisplayRep.h"
#include "KTUserInterface/Events/KTTimer.h"

namespace {

bool sameRect(_KTRect a, _KTRect b) { return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height; }

bool isZeroRect(_KTRect r) { return r.x == 0 && r.y == 0 && r.width == 0 && r.height == 0; }

void fireSelectionCheck(void* view) { static_cast<QVHrmvView*>(view)->checkSelectionRect(true); }

} // namespace

void QVHrmvView::setSelectionRect(_KTRect rect)
{
    if (sameRect(rect, _selectionRect))
        return;
    if (!isZeroRect(_selectionRect))
        setNeedsDisplaySelectionRect(_selectionRect);
    _selectionRect = rect;
    if (!isZeroRect(rect))
        setNeedsDisplaySelectionRect(rect);
}

void QVHrmvView::checkSelectionRect(bool restartTimer)
{
    if (!sameRect(_selectionRect, _appliedSelectionRect)) {
        if (_currentMelodyRep)
            _currentMelodyRep->selectSubRepresentationsInRect(_selectionRect, _hitSubrepTypes, _rubberBandBaseSelection);
        setNeedsDisplaySelectionRect(_selectionRect);
    }
    _appliedSelectionRect = _selectionRect;
    if (_selectionCheckTimer) {
        _selectionCheckTimer->invalidate();
        KTReleaseAndClear(_selectionCheckTimer);
    }
    if (restartTimer) {
        _selectionCheckTimer = KTTimer::createWithFunction(&fireSelectionCheck, this, _selectionCheckInterval, false);
        _selectionCheckTimer->retain();
    }
}
