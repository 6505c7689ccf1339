// The vertical melody ruler: tiles in step with the pitch grid only.
#include "Common/UserInterface/Rulers/QVHrmvVertiRulerView.h"

KT_IMPLEMENT_CLASS(QVHrmvVertiRulerView, QVHrmvRulerView)

bool QVHrmvVertiRulerView::handleKeyDown(KTString* enteredString, int keyFlags)
{
    KTView* view = getDocumentView();
    return view ? view->handleKeyDown(enteredString, keyFlags) : false;
}

float QVHrmvVertiRulerView::getRulerWidth() { return 30; }
_KTPoint QVHrmvVertiRulerView::adaptTileOffset(_KTPoint point) { return KTMakePoint(0, point.y); }
_KTPoint QVHrmvVertiRulerView::adaptContentAncor(_KTPoint point) { return KTMakePoint(0, point.y); }
