// The clip view's document view and offset.
#include "KTUserInterface/Views/KTClipView.h"

#include "KTFoundation/Model/KTMemberRegistration.h"

#include <algorithm>
#include <cmath>

KT_IMPLEMENT_CLASS_WITH_SETUP(KTClipView, KTView, KTClipView::setUpClassDescription)

void KTClipView::setUpClassDescription(KTClassDescription* d) { KT_RELATIONSHIP_MEMBER(d, KTClipView, _docView, "KTView", false); }

void KTClipView::releaseObjects()
{
    KTReleaseAndClear(_docView);
    KTView::releaseObjects();
}

void KTClipView::setDocumentView(KTView* view)
{
    KTRef<KTView> keep = KTRef<KTView>::retain(view);
    if (_docView && _docView->getSuperview())
        _docView->removeFromSuperview();
    if (view)
        addSubview(view);
    KTAssign(_docView, view);
    adjustViewOffsetAndRulers();
}

_KTPoint KTClipView::getDocumentViewOffset()
{
    if (!_docView)
        return KTMakePoint(0, 0);
    const _KTRect frame = _docView->getFrame();
    return KTMakePoint(-frame.x, -frame.y);
}

void KTClipView::setDocumentViewOffset(_KTPoint offset)
{
    const _KTPoint current = getDocumentViewOffset();
    if (offset.x == current.x && offset.y == current.y)
        return;
    _setDocumentViewOffset(offset);
    adjustViewOffsetAndRulers();
    setNeedsDisplay();
}

void KTClipView::_setDocumentViewOffset(_KTPoint offset)
{
    if (!_docView)
        return;
    // The frame field is written directly: no autoresizing, no notification.
    _docView->_setFrameOrigin(KTMakePoint(-std::trunc(offset.x), -std::trunc(offset.y)));
}

void KTClipView::adjustViewOffsetAndRulers()
{
    if (!_docView)
        return;
    _KTRect document = _docView->getBounds();
    if ((_docView->getAutoresizingMask() & KTViewHeightSizable) && _frame.height != document.height) {
        _docView->setFrameSize(KTMakeSize(document.width, _frame.height));
        document = _docView->getBounds();
    }
    _KTPoint offset = getDocumentViewOffset();
    offset.x = std::max(0.0f, std::min(document.width - _frame.width, offset.x));
    offset.y = std::max(0.0f, std::min(document.height - _frame.height, offset.y));
    _setDocumentViewOffset(offset);
}
