// The arrangement window's time ruler.
#include "Common/UserInterface/Rulers/QVArrangeHorizRulerView.h"

KT_IMPLEMENT_CLASS(QVArrangeHorizRulerView, QVHrmvHorizRulerView)

void QVArrangeHorizRulerView::mouseDown(_KTPoint point, int keyFlags, int clickCount)
{
    QVHrmvHorizRulerView::mouseDown(point, keyFlags, clickCount);
}
