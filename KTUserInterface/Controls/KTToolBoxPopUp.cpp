// The tool box as a pop-up: two borderless windows (the tool row and the
// subtool column of the selected tool) and the tracking loop that runs while
// the mouse button is held.
#include "KTUserInterface/Controls/KTToolBox.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Windows/KTWindow.h"

namespace {

// The one pop-up of the program; all four exist only while it is open.
KTWindow* gToolWindow = nullptr;
// Created along with the tool window, but stays hidden while the selected tool has no subtools.
KTWindow* gSubtoolWindow = nullptr;
// The views point to the tool box without retaining it, so popUpWithMouseDownEvent holds it for as
// long as they exist.
KTToolBoxWorkerView* gToolView = nullptr;
KTToolBoxWorkerView* gSubtoolView = nullptr;

void sendNotificationAction(KTToolBox* toolBox, const char* name)
{
    if (!toolBox->sendsNotificationActionsOnOpenAndClose() || !toolBox->getResponder())
        return;
    // Handling the action may replace the tool box's responder, so it is held until the call
    // returns.
    KTRef<KTResponder> responder = KTRef<KTResponder>::retain(toolBox->getResponder());
    responder->handleAction(KTAction::createWithName(KTString::createWithCString(name)));
}

// Returns a window that the caller owns and that isn't on screen yet. The view gets the same size
// as the content, so it fills the window.
KTWindow* makePopUpWindow(KTToolBoxWorkerView* view, _KTSize size, _KTPoint origin)
{
    KTWindow* window = KTNewObject<KTWindow>();
    window->initWithStyleMask(KTPopUpWindowMask);
    view->setFrame(KTMakeRect(0, 0, size.width, size.height));
    window->addView(view);
    window->setContentSize(size);
    window->moveTo(origin);
    return window;
}

void closePopUpWindows()
{
    // Windows leave the screen first, then the views leave their windows, and only then are the
    // references dropped. The null checks let this run on a pop-up that was only partly set up.
    // Clearing gToolWindow is what allows the next pop-up to open.
    for (KTWindow** window : {&gToolWindow, &gSubtoolWindow})
        if (*window)
            (*window)->close();
    for (KTToolBoxWorkerView** view : {&gToolView, &gSubtoolView})
        if (*view)
            (*view)->removeFromSuperview();
    KTReleaseAndClear(gToolView);
    KTReleaseAndClear(gSubtoolView);
    KTReleaseAndClear(gToolWindow);
    KTReleaseAndClear(gSubtoolWindow);
}

} // namespace

// Runs the whole life of a pop-up in one call, returning after the tracking loop has ended. A call
// made while a pop-up is open does nothing, as gToolWindow is still set.
void KTToolBox::popUpWithMouseDownEvent(KTView* view, KTEvent* event)
{
    KTAssert(_tools);
    // A row without tools has nothing to choose and no size to show.
    if (_tools->getCount() == 0 || gToolWindow)
        return;
    KTRef<KTToolBox> keep = KTRef<KTToolBox>::retain(this);
    sendNotificationAction(this, "KTToolBoxWillOpen");

    const _KTSize cell = _cellSize;
    const _KTPoint mouse = event ? event->getMouseLocation() : KTMakePoint(0, 0);
    // Puts the center of the selected tool's cell under the mouse. With tool 2 selected, 20 by 20
    // cells and the mouse at (100, 50), the origin is (50, 40) and cell 2 spans x 90 to 110.
    _KTPoint origin = _selectedTool >= 0
        ? KTMakePoint(mouse.x - _selectedTool * cell.width - cell.width / 2, mouse.y - cell.height / 2)
        : KTMakePoint(mouse.x - cell.width / 2, mouse.y - cell.height / 2);
    if (view)
        origin = view->transformPointToScreen(KTMakePoint(0, 0));

    gToolView = KTNewObject<KTToolBoxWorkerView>();
    gToolView->setToolBox(this);
    gSubtoolView = KTNewObject<KTToolBoxWorkerView>();
    gSubtoolView->setToolBox(this);
    gSubtoolView->setIsSubtoolColumn(true);
    gToolWindow = makePopUpWindow(gToolView, getToolBarSize(), origin);
    // One cell at the row's origin is only a starting value; _updateSubtoolView sets the real
    // place and size before showing the window.
    gSubtoolWindow = makePopUpWindow(gSubtoolView, cell, origin);
    gToolWindow->orderFront();

    // An exception during tracking must not leave the windows up, as they would block later
    // pop-ups. It is raised again after closing, and then neither the close action nor the choice
    // is sent.
    KTException* caught = KTCatchException([&] {
        // Starts without a subtool, so releasing the button without moving chooses the tool
        // itself.
        _selectedSubtool = -1;
        _updateSubtoolView();
        _isPoppedUp = true;
        gToolView->handleEvent(event);
    });
    _isPoppedUp = false;
    // Closes before anything is sent, so the responder can open another pop-up while it handles
    // the action.
    closePopUpWindows();
    if (caught)
        caught->raise();

    sendNotificationAction(this, "KTToolBoxDidClose");
    sendAction();
}

void KTToolBox::_updateSubtoolView()
{
    if (_selectedTool < 0 || !gSubtoolWindow || !gToolWindow)
        return;
    // Hiding comes first, so that the column of the previous tool disappears when the new one has
    // no subtools.
    gSubtoolWindow->close();
    KTToolBoxTool* tool = toolAtIndex(_selectedTool);
    const int count = tool->numberOfSubtools();
    if (count == 0)
        return;
    const _KTRect toolFrame = gToolWindow->getFrame();
    // The column hangs below its tool's cell: with the row's frame at (50, 40), 20 high, and tool
    // 2 selected, it goes to (90, 60).
    gSubtoolWindow->moveTo(KTMakePoint(toolFrame.x + _selectedTool * _cellSize.width, toolFrame.y + toolFrame.height));
    const _KTSize size = KTMakeSize(_cellSize.width, count * _cellSize.height);
    gSubtoolWindow->setContentSize(size);
    gSubtoolView->setFrame(KTMakeRect(0, 0, size.width, size.height));
    gSubtoolView->setNeedsDisplay();
    gSubtoolWindow->orderFront();
}

// The view that takes the event runs its own tracking loop and uses up the events through the
// mouse-up. On true the caller must therefore end its loop, or it would wait for a release that
// has already passed.
bool KTToolBox::_tryToHandleEvent(KTEvent* event)
{
    if (!event || !gToolView)
        return false;
    const _KTPoint screen = event->getMouseLocation();
    if (KTPointInRect(gToolView->transformPointFromScreen(screen), gToolView->getBounds())) {
        gToolView->handleEvent(event);
        return true;
    }
    // A hidden column keeps the bounds of the tool it last showed, so visibility has to be tested
    // as well.
    if (gSubtoolWindow && gSubtoolView && gSubtoolWindow->isVisible()
        && KTPointInRect(gSubtoolView->transformPointFromScreen(screen), gSubtoolView->getBounds())) {
        gSubtoolView->handleEvent(event);
        return true;
    }
    return false;
}

//==============================================================================
// KTToolBoxWorkerView

void KTToolBoxWorkerView::drawRect(_KTRect)
{
    KTAssert(_toolBox);
    if (!_isSubtoolColumn)
        _toolBox->drawToolBar();
    else if (_toolBox->indexOfSelectedTool() >= 0)
        _toolBox->drawSubtoolBar(_toolBox->indexOfSelectedTool());
}

// Each time the mouse crosses between row and column, the other view's loop starts inside this
// one. The mouse-up ends the innermost loop, and the true results unwind the rest.
bool KTToolBoxWorkerView::handleEvent(KTEvent* event)
{
    KTAssert(_toolBox);
    KTToolBox* toolBox = _toolBox;
    const _KTSize cell = toolBox->getCellSize();
    // Begins with the event passed in: a mouse-down is skipped by the type test below, and a null
    // event ends the tracking at once.
    for (KTEvent* current = event; current && current->getEventType() != KTMouseUpEvent; current = getNextEvent()) {
        if (current->getEventType() != KTMouseMovedEvent)
            continue;
        const _KTPoint point = transformPointFromScreen(current->getMouseLocation());
        if (!_isSubtoolColumn) {
            int k = toolBox->getToolIndexForPoint(point);
            if (k == -1 && toolBox->_tryToHandleEvent(current))
                return true;
            if (k != -1 && k != toolBox->indexOfSelectedTool()) {
                if (toolBox->toolAtIndex(k)->isEnabled()) {
                    // Cleared before the tool changes, because selectToolWithIndex keeps the
                    // subtool index and it may not exist in the new tool's column.
                    toolBox->selectSubtoolWithIndex(-1);
                    toolBox->selectToolWithIndex(k);
                } else {
                    // A disabled tool can't be selected by moving over it. k goes back to the
                    // selected tool, so the tip below appears at that tool's cell.
                    k = toolBox->indexOfSelectedTool();
                }
                setNeedsDisplay();
                // Draws at once, because the loop keeps control until the button is released.
                displayIfNeeded();
            }
            if (KTView::areToolTipsEnabled()) {
                if (k == -1)
                    hideToolTip();
                else if (KTToolBoxTool* selected = toolBox->selectedTool())
                    showToolTip(selected->getToolTip(), 3, KTMakeRect(k * cell.width, 0, cell.width, cell.height));
            }
        } else {
            const int k = toolBox->getSubtoolIndexForPoint(point);
            if (k == -1) {
                // Leaving the column drops the subtool, so a release outside it chooses the tool
                // itself.
                toolBox->selectSubtoolWithIndex(-1);
                if (toolBox->_tryToHandleEvent(current))
                    return true;
                setNeedsDisplay();
            }
            if (k != -1 && k != toolBox->indexOfSelectedSubtool()) {
                // Disabled subtools can be selected here too; sendAction then sends nothing for
                // them.
                toolBox->selectSubtoolWithIndex(k);
                setNeedsDisplay();
                displayIfNeeded();
            }
            if (KTView::areToolTipsEnabled()) {
                if (k == -1)
                    hideToolTip();
                else if (KTToolBoxTool* selected = toolBox->selectedSubtool())
                    showToolTip(selected->getToolTip(), 3, KTMakeRect(0, k * cell.height, cell.width, cell.height));
            }
        }
    }
    return true;
}
