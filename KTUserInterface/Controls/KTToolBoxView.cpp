// The tool box's permanent view.
#include "KTUserInterface/Controls/KTToolBoxView.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Controls/KTToolBox.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Views/KTRootView.h"

// Registered with its C++ superclass, whose name the class description
// needs: KTView::releaseObjects unlinks only subviews that KTCast finds to be
// views, and KTView::awakeAfterUsingCoder refuses a read view tree whose
// subviews are not; registered without a superclass name, the tool box's view would keep a
// dangling superview after its superview went, and a view tree read from an
// archive that holds one would be refused.
KT_IMPLEMENT_CLASS(KTToolBoxView, KTView)

void KTToolBoxView::releaseObjects()
{
    if (KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter())
        center->unregisterObserver(this, nullptr, nullptr);
    KTReleaseAndClear(_toolBox);
    KTView::releaseObjects();
}

void KTToolBoxView::setToolBox(KTToolBox* toolBox)
{
    if (toolBox == _toolBox)
        return;
    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    if (_toolBox && center)
        center->unregisterObserver(this, nullptr, nullptr);
    KTAssign(_toolBox, toolBox);
    if (_toolBox && center) {
        center->registerObserver(this, KTSTR("KTToolBoxDidChooseToolNotification"), _toolBox);
        center->registerObserver(this, KTSTR("KTToolBoxToolChangedStateNotification"), nullptr);
    }
}

KTToolBox* KTToolBoxView::getToolBox()
{
    return _toolBox;
}

void KTToolBoxView::handleNotification(KTNotification* noti)
{
    KTAssert(noti);
    KTAssert(noti->getName());
    KTString* name = noti->getName();
    if (name->isEqualTo(KTSTR("KTToolBoxDidChooseToolNotification")) || name->isEqualTo(KTSTR("KTToolBoxToolChangedStateNotification")))
        setNeedsDisplay();
    else
        KTView::handleNotification(noti);
}

void KTToolBoxView::sizeToFit()
{
    const int count = _toolBox ? _toolBox->getTools()->getCount() : 0;
    const _KTRect frame = getFrame();
    setFrame(KTMakeRect(frame.x, frame.y, frame.height * std::max(1, count), frame.height));
}

void KTToolBoxView::drawRect(_KTRect)
{
    KTAssert(_toolBox);
    _toolBox->drawToolBar();
}

bool KTToolBoxView::handleEvent(KTEvent* event)
{
    if (!_toolBox || !event || event->getEventType() != KTMouseDownEvent)
        return KTView::handleEvent(event);
    KTRef<KTToolBoxView> keep = KTRef<KTToolBoxView>::retain(this);
    KTRef<KTToolBox> toolBox = KTRef<KTToolBox>::retain(_toolBox);
    const _KTPoint point = transformPointFromScreen(event->getMouseLocation());
    const float width = toolBox->getCellSize().width;
    const float column = width > 0 ? point.x / width : -1;
    // Beyond the row (a view wider than its tools, or a press left of it)
    // there is no tool to choose.
    if (column < 0 || column >= float(toolBox->getTools()->getCount()))
        return true;
    toolBox->selectToolWithIndex(int(column));
    toolBox->selectSubtoolWithIndex(-1);
    setNeedsDisplay();
    toolBox->sendAction();
    KTRootView* root = getRootView();
    for (;;) {
        KTEvent* next = root ? root->getNextEvent(0.1) : nullptr;
        if (next && next->getEventType() == KTMouseUpEvent)
            break;
        if (!next || next->getEventType() == KTMouseMovedEvent) {
            toolBox->popUpWithMouseDownEvent(this, event);
            setNeedsDisplay();
            break;
        }
    }
    return true;
}

KTString* KTToolBoxView::getToolTipForPoint(_KTPoint point)
{
    if (!_toolBox)
        return KTView::getToolTipForPoint(point);
    const int index = _toolBox->getToolIndexForPoint(point);
    return index < 0 ? nullptr : _toolBox->toolAtIndex(index)->getToolTip();
}

_KTRect KTToolBoxView::getToolTipRectForPoint(_KTPoint point)
{
    if (!_toolBox)
        return KTView::getToolTipRectForPoint(point);
    const int index = _toolBox->getToolIndexForPoint(point);
    return index < 0 ? KTZeroRect : _toolBox->getToolRect(index);
}

double KTToolBoxView::getAutoContextMenuTimeInterval()
{
    return 0.2;
}
