// Menus the framework draws and tracks itself.
#include "KTUserInterface/Menus/KTMenuView.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Runtime/KTSystem.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Controls/KTControl.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Text/KTFont.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <cmath>

// Draws a menu in its own pop-up window and tracks it with a nested event loop. runAtPoint
// measures the items, builds view and window, and stays in handleEvent until the user chooses or
// dismisses. A submenu is another runAtPoint called from within its parent's loop, so open menus
// are stacked as calls; when the submenu's run returns, the parent closes and returns too. Going
// back to a parent starts the parent's loop anew inside the child's call. finishRun closes the
// window and sends the highlighted item's action.
KT_IMPLEMENT_CLASS(KTMenuView, KTView)

void KTMenuView::releaseObjects()
{
    KTReleaseAndClear(_itemRects);
    KTView::releaseObjects();
}

// Nothing is retained here. runAtPoint holds the menu and the font until the tracking loop
// returns, and its callers must do the same for the parent view, the sending control and the bold
// path.
void KTMenuView::_setUp(KTMenu* menu, int highlightedIndex, KTFont* font, KTControl* sendingControl, KTEdge edge,
    int alignment, KTMenuView* parentMenuView, bool hasCheckColumn, KTStorage* boldPath)
{
    _menu = menu;
    _highlightedIndex = highlightedIndex;
    _font = font;
    _sendingControl = sendingControl;
    _edge = edge;
    _textAlignment = alignment;
    _parentMenuView = parentMenuView;
    _hasCheckColumn = hasCheckColumn;
    _boldPath = boldPath;
}

//==============================================================================
// Geometry

void KTMenuView::calcGeometry()
{
    if (!_itemRects) {
        _itemRects = KTNewObject<KTStorage>();
        _itemRects->setElementSize(int(sizeof(_KTRect)));
    }
    _itemRects->removeAllElements();
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    const float width = getBounds().width;
    float y = 0;
    const int count = _menu ? _menu->getItemCount() : 0;
    for (int i = 0; i < count; ++i) {
        const _KTSize cell = appearance ? appearance->getMenuCellSize(_menu->getItemAtIndex(i)->getTitle(), _font, _hasCheckColumn)
                                        : KTMakeSize(width, 18);
        const _KTRect rect = KTMakeRect(0, y, width, cell.height);
        _itemRects->addElement(&rect);
        y += cell.height;
    }
}

_KTRect KTMenuView::getItemRect(int index)
{
    if (!_itemRects)
        calcGeometry();
    // The empty rectangle for an index out of range, such as -1, lets highlight skip the redraw.
    if (index < 0 || index >= _itemRects->getCount())
        return KTMakeRect(0, 0, 0, 0);
    return *static_cast<_KTRect*>(_itemRects->getElementAtIndex(index));
}

int KTMenuView::indexOfItemAtPoint(_KTPoint point)
{
    if (!_itemRects)
        calcGeometry();
    const _KTPoint hit = getHitPoint(point);
    for (int i = 0; i < _itemRects->getCount(); ++i)
        if (KTPointInRect(hit, *static_cast<_KTRect*>(_itemRects->getElementAtIndex(i))))
            return i;
    return -1;
}

KTMenuItem* KTMenuView::getMenuItemForPoint(_KTPoint screenPoint)
{
    // Without a window a screen point cannot be converted. handleEvent asks this of ancestor views
    // while it looks for the item under the pointer.
    if (!getEffectiveWindow())
        return nullptr;
    const int index = indexOfItemAtPoint(transformPointFromScreen(screenPoint));
    return index < 0 ? nullptr : _menu->getItemAtIndex(index);
}

_KTPoint KTMenuView::getHitPoint(_KTPoint point) { return point; }

void KTMenuView::closeWindowIfNeeded(bool restoreKeyWindow)
{
    // A window already closed is left alone, so several closes may meet while nested runs unwind.
    KTWindow* window = getEffectiveWindow();
    if (!window || !window->isVisible())
        return;
    KTApplication* application = KTApplication::getApplication();
    // Held across the close, which could otherwise release it before it is brought back below.
    KTRef<KTWindow> keyWindow = KTRef<KTWindow>::retain(application ? application->getKeyWindow() : nullptr);
    // Closing autoreleases the window: it lives until the pool drains.
    window->close();
    if (restoreKeyWindow && keyWindow && keyWindow->isVisible() && !keyWindow->isKeyWindow())
        keyWindow->orderFront();
}

//==============================================================================
// Drawing

void KTMenuView::drawRect(_KTRect rect)
{
    KTGraphicsContext* context = getGraphicsContext();
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    if (!context || !appearance || !_menu)
        return;
    context->saveState();
    context->addClipRect(rect);
    if (!_itemRects)
        calcGeometry();
    const int count = _menu->getItemCount();
    appearance->drawMenuBackground(context, getBounds(), count);
    context->addClipRect(KTInsetRect(getBounds(), -2));
    // The first element of the bold path belongs to this menu, the rest to its submenus: with {2,
    // 0}, item 2 is bold here and item 0 in the submenu of item 2.
    const int boldIndex = _boldPath && _boldPath->getCount() > 0 ? *static_cast<int*>(_boldPath->getElementAtIndex(0)) : -1;
    // Both counts limit the loop, because the rectangles are cached and the item list may have
    // changed since.
    for (int i = 0; i < count && i < _itemRects->getCount(); ++i) {
        const _KTRect itemRect = *static_cast<_KTRect*>(_itemRects->getElementAtIndex(i));
        if (!KTIntersectsRect(itemRect, rect))
            continue;
        KTMenuItem* item = _menu->getItemAtIndex(i);
        KTFont* font = _font;
        if (i == boldIndex)
            font = (font ? font : appearance->getSystemFont())->getFontByAddingFontStyle(KTFontStyleBold);
        // The highlighted index may rest on a disabled item; it is then drawn without highlight,
        // and finishRun sends nothing for it.
        const bool highlighted = item->isEnabled() && i == _highlightedIndex;
        appearance->drawMenuCell(context, itemRect, item->getTitle(), font, _textAlignment, item->hasSubmenu(),
            item->isEnabled(), highlighted, item->isChecked(), _hasCheckColumn);
    }
    context->restoreState();
}

void KTMenuView::highlight(int index)
{
    if (index == _highlightedIndex)
        return;
    const int old = _highlightedIndex;
    _highlightedIndex = index;
    // Only the rows that change are redrawn: going from 1 to 3 marks rows 1 and 3, going from 1 to
    // -1 marks row 1 alone.
    for (int changed : {old, index})
        if (changed >= 0) {
            const _KTRect rect = getItemRect(changed);
            if (rect.width > 0 && rect.height > 0)
                setNeedsDisplayRect(rect);
        }
    // Drawn at once, since the tracking loop keeps control between events.
    if (KTWindow* window = getEffectiveWindow())
        window->displayContentIfNeeded();
}

//==============================================================================
// Tracking

void KTMenuView::_runSubmenuOfItem(KTMenuItem* item, int index)
{
    KTMenu* submenu = item->getSubmenu();
    if (!submenu)
        return;
    const _KTRect rect = getItemRect(_menu->getIndexOfItem(item));
    KTRef<KTStorage> path;
    // The path goes on only when the opened item is the bold one; both callers have it highlighted
    // by now. The submenu gets the path without its first element: {2, 0, 5} becomes {0, 5}.
    if (_boldPath && _boldPath->getCount() > 1 && *static_cast<int*>(_boldPath->getElementAtIndex(0)) == _highlightedIndex) {
        path = KTRef<KTStorage>::adopt(KTNewObject<KTStorage>());
        path->setElementSize(int(sizeof(int)));
        for (int i = 1; i < _boldPath->getCount(); ++i)
            path->addElement(_boldPath->getElementAtIndex(i));
    }
    // Set while the submenu runs, so that the loop does not open a second one. handOverToParent
    // clears it early, because the parent's loop then goes on.
    _runningSubmenu = submenu;
    // For an item at (0, 36), 120 wide and 18 high, the right edge gives (120, 36) and the bottom
    // edge (0, 53). For the left edge the point stays at (0, 36), and runAtPoint takes off the
    // submenu's width once it is known. A menu opened with the bottom edge passes the right edge
    // on, so deeper menus open sideways.
    _KTPoint point = KTMakePoint(rect.x, rect.y);
    KTEdge edge = _edge;
    if (_edge == KTRightEdge)
        point = KTMakePoint(rect.x + rect.width, rect.y);
    else if (_edge == KTBottomEdge) {
        point = KTMakePoint(rect.x, rect.y + rect.height - 1);
        edge = KTRightEdge;
    }
    submenu->runAtPoint(transformPointToScreen(point), index, KTMakeSize(1, 1), this, _font, _textAlignment, _sendingControl,
        edge, path.get());
    _runningSubmenu = nullptr;
    closeWindowIfNeeded(false);
}

// Needs a parent view. The parent's first loop is still waiting in _runSubmenuOfItem, so a second
// one runs here and its end ends both. The event that led here is used up; the parent starts with
// the next one, its highlight still on the item that opened this menu.
bool KTMenuView::handOverToParent()
{
    closeWindowIfNeeded(false);
    _parentMenuView->_runningSubmenu = nullptr;
    return _parentMenuView->handleEvent(nullptr);
}

void KTMenuView::finishRun()
{
    // Closing comes first: it brings the former key window back, and the item's getResponder may
    // look to the key window for its receiver.
    closeWindowIfNeeded(true);
    if (!_menu || _highlightedIndex < 0 || _highlightedIndex >= _menu->getItemCount())
        return;
    KTMenuItem* item = _menu->getItemAtIndex(_highlightedIndex);
    // Choosing a disabled item or a separator closes the menu without sending.
    if (!item->isEnabled() || item->isSeparatorItem())
        return;
    // The item must outlive the send, during which the menu's list may change.
    KTRef<KTMenuItem> keep = KTRef<KTMenuItem>::retain(item);
    item->setSendingControl(_sendingControl);
    // Recorded before sending, so the action's receiver can already ask the menu for its selected
    // item. It is set on the menu that holds the item, not on the menus above it.
    _menu->_setSelectedItem(item);
    if (_menu->sendsActionsAsynchronously())
        item->sendActionAsynchronously();
    else
        item->sendAction();
}

// The argument is not used; events come from getNextEvent. switchAllowed tells whether the pointer
// may leave this submenu for another item of an ancestor menu. Once true it stays true for this
// call.
bool KTMenuView::handleEvent(KTEvent*)
{
    int countdown = _switchCountdown;
    bool switchAllowed = false;
    if (!_itemRects)
        calcGeometry();
    bool firstMove = true;
    bool hasPrevious = false;
    _KTPoint previous = KTMakePoint(0, 0);
    double previousTime = 0;
    bool firstEvent = true;
    for (;;) {
        KTEvent* event = getNextEvent();
        // The release of the click that opened the menu does not end it.
        if (firstEvent && event && event->getEventType() == KTMouseUpEvent)
            event = getNextEvent();
        firstEvent = false;
        // Enough events alone permit the switch: with a countdown of 3, the first two leave 2 and
        // 1, and the third reaches 0. A countdown of 0 or less permits it from the start.
        if (countdown <= 0 || --countdown == 0)
            switchAllowed = true;
        if (!event) {
            // No event means dismissal; without a highlight finishRun only closes the window.
            _highlightedIndex = -1;
            finishRun();
            return true;
        }
        const KTEventType type = event->getEventType();
        if (type == KTMouseDownEvent || type == KTMouseMovedEvent) {
            const _KTPoint screenPoint = event->getMouseLocation();
            const _KTPoint point = transformPointFromScreen(screenPoint);
            if (hasPrevious) {
                const float dx = point.x - previous.x;
                const float dy = point.y - previous.y;
                // Moving left, up, or more vertically than sideways permits the switch. From (10,
                // 10) to (20, 14) does not, as the pointer may be on its way into a submenu at the
                // right; to (12, 20) does. firstMove keeps this test off until the pointer has
                // been on an item here or has left the opening item.
                if ((dx < 0 || dy < 0 || std::fabs(dy) > std::fabs(dx)) && !firstMove)
                    switchAllowed = true;
            }
            const double now = KTSystemTime();
            // A pause longer than _switchDelay between two mouse events also permits the switch. A
            // previousTime of 0 means there was no earlier event.
            if (previousTime > 0 && now - previousTime > _switchDelay)
                switchAllowed = true;
            previousTime = now;
            const int hit = indexOfItemAtPoint(point);
            if (hit >= 0) {
                // Only a change of item opens a submenu, so a parent that takes over again does
                // not reopen the one just left while the pointer rests on its item.
                if (hit != _highlightedIndex) {
                    highlight(hit);
                    KTMenuItem* item = _menu->getItemAtIndex(hit);
                    if (item->hasSubmenu() && !_runningSubmenu) {
                        _runSubmenuOfItem(item, -1);
                        return true;
                    }
                }
                previous = point;
                hasPrevious = true;
                firstMove = false;
                continue;
            }
            // Outside the items nothing is highlighted, so a release there closes the menu without
            // a choice.
            highlight(-1);
            if (_parentMenuView) {
                KTMenuItem* opener = nullptr;
                const int openerIndex = _parentMenuView->getHighlightedIndex();
                if (openerIndex >= 0 && openerIndex < _parentMenuView->getMenu()->getItemCount())
                    opener = _parentMenuView->getMenu()->getItemAtIndex(openerIndex);
                KTMenuItem* ancestorItem = nullptr;
                // The nearest ancestor is asked first. The opening item itself does not count as a
                // change, so the submenu stays open while the pointer is on it.
                for (KTMenuView* ancestor = _parentMenuView; ancestor && !ancestorItem; ancestor = ancestor->_parentMenuView)
                    ancestorItem = ancestor->getMenuItemForPoint(screenPoint);
                if (ancestorItem != opener)
                    firstMove = false;
                // Control goes up one level only, even if the item lies in a menu further up; the
                // parent's loop then makes the same test with its own events.
                if (ancestorItem && ancestorItem != opener && switchAllowed)
                    return handOverToParent();
            }
            previous = point;
            hasPrevious = true;
            continue;
        }
        if (type == KTKeyDownEvent || type == KTKeyRepeatEvent) {
            KTString* text = event->getEnteredString();
            const unsigned first = text && text->getLength() > 0 ? text->getCharacterAtIndex(0) : 0;
            const int flags = event->getKeyFlags();
            const int count = _menu->getItemCount();
            if (first == 27) {
                // Escape leaves every open menu without a choice.
                _highlightedIndex = -1;
                finishRun();
                return true;
            }
            // The arrows stop at both ends and do not wrap. With no highlight, Down starts at the
            // first item and Up at the last; an empty menu gives -1 both ways. Separators and
            // disabled items are stepped on too.
            if (flags & KTDownArrowKeyFlag) {
                if (_highlightedIndex < 0)
                    highlight(count > 0 ? 0 : -1);
                else if (_highlightedIndex < count - 1)
                    highlight(_highlightedIndex + 1);
            } else if (flags & KTUpArrowKeyFlag) {
                if (_highlightedIndex < 0)
                    highlight(count - 1);
                else if (_highlightedIndex > 0)
                    highlight(_highlightedIndex - 1);
            } else if ((flags & KTLeftArrowKeyFlag) && _parentMenuView) {
                return handOverToParent();
            } else if ((flags & KTRightArrowKeyFlag) || first == 13) {
                KTMenuItem* item = _highlightedIndex >= 0 && _highlightedIndex < count ? _menu->getItemAtIndex(_highlightedIndex) : nullptr;
                if (item && item->hasSubmenu()) {
                    // Index 0 highlights the submenu's first item for the keyboard, whereas the
                    // mouse opens it with -1, without a highlight.
                    _runSubmenuOfItem(item, 0);
                    return true;
                }
                if (first == 13) {
                    finishRun();
                    return true;
                }
            }
            continue;
        }
        if (type == KTMouseUpEvent) {
            finishRun();
            return true;
        }
    }
}

//==============================================================================
// KTMenu's side

void KTMenu::runAtPoint(_KTPoint point, int index, _KTSize size)
{
    // The null font selects the appearance's system font, and the null parent makes this the
    // outermost menu.
    runAtPoint(point, index, size, nullptr, nullptr, 255, nullptr, KTRightEdge, nullptr);
}

void KTMenu::runAtPoint(_KTPoint point, int index, _KTSize size, KTMenuView* parentMenuView, KTFont* font, int alignment,
    KTControl* sendingControl)
{
    runAtPoint(point, index, size, parentMenuView, font, alignment, sendingControl, KTRightEdge, nullptr);
}

void KTMenu::runAtPoint(_KTPoint point, int index, _KTSize size, KTMenuView* parentMenuView, KTFont* font, int alignment,
    KTControl* sendingControl, KTEdge edge)
{
    runAtPoint(point, index, size, parentMenuView, font, alignment, sendingControl, edge, nullptr);
}

void KTMenu::runAtPoint(_KTPoint point, int index, _KTSize size, KTMenuView* parentMenuView, KTFont* font, int alignment,
    KTControl* sendingControl, KTEdge edge, KTStorage* boldPath)
{
    if (!_items || _items->getCount() == 0)
        return;
    // Handling an action may release the menu. running is declared after keep and so ends first,
    // resetting the flag while the menu still exists.
    KTRef<KTMenu> keep = KTRef<KTMenu>::retain(this);
    struct Running {
        KTMenu* menu;
        ~Running() { menu->_isRunning = false; }
    } running{this};
    _isRunning = true;
    if (_autoenablesItems)
        autoenableItems();
    _setSelectedItem(nullptr);
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    KTRef<KTFont> shownFont = KTRef<KTFont>::retain(font ? font : appearance->getSystemFont());

    _KTPoint origin = KTMakePoint(std::floor(point.x), std::floor(point.y));
    bool hasCheckColumn = false;
    // A single checked item gives every row the check column. This must be known before measuring,
    // as it enters each cell's size.
    for (int i = 0; i < _items->getCount(); ++i)
        hasCheckColumn = hasCheckColumn || getItemAtIndex(i)->isChecked();
    float width = 0;
    float height = 0;
    for (int i = 0; i < _items->getCount(); ++i) {
        // Moves the window up by the rows above the given item, so that this item lands on the
        // point. With rows of 18, y 200 and index 2, the window starts at 164 and row 2 at 200.
        // Index -1 matches no row, and the top stays at the point.
        if (i == index)
            origin.y -= height;
        const _KTSize cell = appearance->getMenuCellSize(getItemAtIndex(i)->getTitle(), shownFont.get(), hasCheckColumn);
        // Rounds up to whole units: 80.2 becomes 81, while 80 stays 80.
        width = std::max(width, float(int(cell.width + 0.99f)));
        height += cell.height;
    }
    width = std::max(width, size.width);
    height = std::max(height, size.height);
    if (parentMenuView && edge == KTLeftEdge)
        origin.x -= width;

    KTRef<KTMenuView> view = KTRef<KTMenuView>::adopt(KTNewObject<KTMenuView>());
    view->_setUp(this, index, shownFont.get(), sendingControl, edge, alignment, parentMenuView, hasCheckColumn, boldPath);
    view->setFrame(KTMakeRect(0, 0, width, height));
    KTRef<KTWindow> window = KTRef<KTWindow>::adopt(KTNewObject<KTWindow>());
    window->initWithStyleMask(KTPopUpWindowMask);
    window->setTitle(KTSTR("Menu"));
    window->setFrame(KTMakeRect(origin.x, origin.y, width, height));
    window->addView(view.get());
    window->orderFront();

    if (parentMenuView) {
        KTWindow* parentWindow = parentMenuView->getEffectiveWindow();
        _KTRect frame = window->getFrame();
        // A frame that differs from the requested x shows that the window was moved when it was
        // ordered front. With a parent at 700 that is 200 wide, a submenu of 150 meant for 900
        // goes to 550 instead. The view's edge changes along, so deeper submenus open on that side
        // too.
        if (parentWindow && frame.x != origin.x) {
            // Kept on the screen: the submenu opens on the parent's other side.
            const _KTRect parentFrame = parentWindow->getFrame();
            if (edge == KTRightEdge) {
                view->setEdge(KTLeftEdge);
                frame.x = parentFrame.x - frame.width;
            } else if (edge == KTLeftEdge) {
                view->setEdge(KTRightEdge);
                frame.x = parentFrame.x + parentFrame.width;
            }
            window->setFrame(frame);
            window->moveAndSizeToBeCompletelyVisibleInRect(parentWindow->getScreenVisibleBounds());
        }
    }
    // Drawn before the loop starts, because handleEvent returns only when the run has ended. The
    // local references keep view and window alive until then.
    window->displayContent();
    view->handleEvent(nullptr);
}
