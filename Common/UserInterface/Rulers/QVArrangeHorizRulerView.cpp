// The arrangement window's time ruler.
#include "Common/UserInterface/Rulers/QVArrangeHorizRulerView.h"

// Registered with its C++ superclass, whose name the class description
// needs: KTView::releaseObjects unlinks only subviews that KTCast finds to be
// views, and KTView::awakeAfterUsingCoder refuses a read view tree whose
// subviews are not; registered without a superclass name, the ruler would keep a
// dangling superview after its superview went, and a view tree read from an
// archive that holds one would be refused. KTScrollView's
// getHorizontalRulerView answers a ruler only when KTCast finds a KTRulerView:
// the arrangement's scroll view would have no horizontal ruler to tile.
KT_IMPLEMENT_CLASS(QVArrangeHorizRulerView, QVHrmvHorizRulerView)

void QVArrangeHorizRulerView::mouseDown(_KTPoint point, int keyFlags, int clickCount)
{
    QVHrmvHorizRulerView::mouseDown(point, keyFlags, clickCount);
}
