// How views take part in input: mouse downs with their context menu and
// tracking loop, Tab navigation, the keyboard focus, the view actions and the
// scrolling and printing answers.
#include "KTUserInterface/Views/KTView.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Views/KTRootView.h"

#include <cstring>
#include <unordered_set>

namespace {

// The share of the visible area that a scroll action moves: this single-
// precision constant, not one third.
constexpr float kScrollActionFactor = 0.333f;

// The size a context menu is at least shown at.
constexpr float kContextMenuMinimumSize = 12;

// A new action needs a value here, an entry in kViewActions and a case in handleAction. None has
// no table entry, so a lookup by name never yields it.
enum class ViewAction { None, ZoomIn, ZoomOut, ZoomInVertically, ZoomOutVertically, ZoomInHorizontally,
    ZoomOutHorizontally, ToolBoxWillOpen, ToolBoxDidClose, ScrollLeft, ScrollRight, ScrollUp, ScrollDown,
    ZoomToViewSize };

struct ViewActionName {
    const char* name;
    ViewAction action;
    // False leaves validateActionName to ask KTResponder about the name; handleAction takes the
    // action either way.
    bool isValidated;
};

constexpr ViewActionName kViewActions[] = {
    {"KTZoomIn", ViewAction::ZoomIn, true},
    {"KTZoomOut", ViewAction::ZoomOut, true},
    {"KTZoomInVertically", ViewAction::ZoomInVertically, true},
    {"KTZoomOutVertically", ViewAction::ZoomOutVertically, true},
    {"KTZoomInHorizontally", ViewAction::ZoomInHorizontally, true},
    {"KTZoomOutHorizontally", ViewAction::ZoomOutHorizontally, true},
    {"KTToolBoxWillOpen", ViewAction::ToolBoxWillOpen, false},
    {"KTToolBoxDidClose", ViewAction::ToolBoxDidClose, false},
    {"KTScrollLeft", ViewAction::ScrollLeft, true},
    {"KTScrollRight", ViewAction::ScrollRight, true},
    {"KTScrollUp", ViewAction::ScrollUp, true},
    {"KTScrollDown", ViewAction::ScrollDown, true},
    {"KTZoomToViewSize", ViewAction::ZoomToViewSize, true},
};

// The match is exact and case-sensitive. The result points into the constant table, so callers may
// hold it and must not free it; null means that the name is null or not a view action.
const ViewActionName* findViewAction(KTString* name)
{
    if (!name)
        return nullptr;
    const char* text = name->getCString();
    for (const ViewActionName& entry : kViewActions)
        if (std::strcmp(entry.name, text) == 0)
            return &entry;
    return nullptr;
}

// The walk of getNext/PreviousValidKeyboardNavigationTarget. Every view
// passed is remembered: meeting one again means the chain is a ring without
// an enabled view, and the walk ends with nil.
KTView* findValidTarget(KTView* start, bool forward)
{
    // The start counts as passed. With A leading to B, B to C and C back to B, none of them
    // enabled, the second insert of B fails and the walk returns null instead of circling forever.
    std::unordered_set<KTView*> passed{start};
    KTView* current = start;
    for (;;) {
        KTView* target = forward ? current->_findNextKeyboardNavigationTarget() : current->_findPreviousKeyboardNavigationTarget();
        // This test comes before the ring check, so a ring that leads back to an enabled start
        // returns the start itself. A view that names itself as its target also ends the walk,
        // whether it is enabled or not.
        if (!target || target == current || target->isKeyboardNavigationEnabled())
            return target;
        if (!passed.insert(target).second)
            return nullptr;
        current = target;
    }
}

} // namespace

//==============================================================================
// Events

bool KTView::handleEvent(KTEvent* event)
{
    if (!event)
        return false;
    switch (event->getEventType()) {
    case KTMouseDownEvent: {
        const _KTPoint screenLocation = event->getMouseLocation();
        // The menu is tried before respondsToMouseEvents, so a view that declines mouse events can
        // still show one. Without a menu the click goes on below as an ordinary mouse down.
        if (event->getMouseButton() == KTSecondaryMouseButton || (event->getKeyFlags() & KTControlKeyFlag)) {
            // The menu is looked up with a point in view coordinates but run at the screen
            // location.
            if (KTMenu* menu = getContextMenuForPoint(transformPointFromScreen(screenLocation))) {
                // The reference keeps the menu alive while it runs, even if the view drops or
                // replaces it in the meantime.
                KTRef<KTMenu> keep = KTRef<KTMenu>::retain(menu);
                menu->runAtPoint(screenLocation, -1, KTMakeSize(kContextMenuMinimumSize, kContextMenuMinimumSize));
                return true;
            }
        }
        if (!respondsToMouseEvents())
            return KTResponder::handleEvent(event);
        // The flags and the last point are kept so that the loop can still send a mouseUp when the
        // events run out.
        const int downFlags = event->getKeyFlags();
        _KTPoint last = transformPointFromScreen(screenLocation);
        mouseDown(last, downFlags, event->getClickCount());
        // The view pulls events itself until the button is released, so one call of handleEvent
        // covers the whole drag. After a mouse down at (10, 10), a move to (14, 10) calls
        // mouseMoved with (14, 10) and (10, 10); a further move to (20, 12) gets (14, 10) as its
        // previous point.
        for (;;) {
            KTEvent* next = getNextEvent();
            // Without a next event the drag ends at the last known point, so that each mouseDown
            // sent here is paired with a mouseUp.
            if (!next) {
                mouseUp(last, downFlags);
                break;
            }
            const _KTPoint point = transformPointFromScreen(next->getMouseLocation());
            if (next->getEventType() == KTMouseMovedEvent)
                mouseMoved(point, last, next->getKeyFlags());
            else if (next->getEventType() == KTMouseUpEvent) {
                mouseUp(point, next->getKeyFlags());
                break;
            }
            // Events other than moves and mouse ups are taken from the queue without being passed
            // on, yet their location still becomes the previous point of the next move.
            last = point;
        }
        return true;
    }
    case KTKeyDownEvent:
    case KTKeyRepeatEvent: {
        KTString* entered = event->getEnteredString();
        // Tab is taken before handleKeyDown sees it, and counts as handled even when no target is
        // found. With keyboard navigation disabled it reaches handleKeyDown like any other key.
        if (entered && entered->isEqualToCString("\t") && isKeyboardNavigationEnabled()) {
            // The focus moving away may let go of this view.
            KTRef<KTView> keep = KTRef<KTView>::retain(this);
            if (event->getKeyFlags() & KTShiftKeyFlag)
                selectPreviousKeyboardNavigationTarget();
            else
                selectNextKeyboardNavigationTarget();
            return true;
        }
        if (handleKeyDown(entered, event->getKeyFlags()))
            return true;
        break;
    }
    case KTKeyModifiersChangedEvent:
        // A modifier change takes the same route as a key press, so a handleKeyDown override is
        // called for both and has to read the flags.
        if (handleKeyDown(KTSTR(""), event->getKeyFlags()))
            return true;
        break;
    default:
        break;
    }
    return KTResponder::handleEvent(event);
}

bool KTView::acceptsMouseEventsOutOfBounds() { return false; }

//==============================================================================
// Additional previous responders

void KTView::addAdditionalPreviousResponder(KTResponder* responder)
{
    // Null is asserted against here, whereas removeAdditionalPreviousResponder ignores it.
    KTAssert(responder != 0);
    _additionalPreviousResponders->addObject(responder);
}

void KTView::removeAdditionalPreviousResponder(KTResponder* responder)
{
    if (responder && _additionalPreviousResponders->containsObjectIdenticalTo(responder))
        _additionalPreviousResponders->removeObjectIdenticalTo(responder);
}

//==============================================================================
// The keyboard focus

bool KTView::makeFirstResponder()
{
    KTRootView* root = getRootView();
    if (!root)
        return false;
    // A view that already has the focus reports success without asking the root view to set it
    // again.
    if (root->getFirstResponder() == this)
        return true;
    return root->setFirstResponder(this);
}

bool KTView::isFirstResponder()
{
    KTRootView* root = getRootView();
    return root && root->getFirstResponder() == this;
}

void KTView::didBecomeFirstResponder()
{
    // Only views that take part in Tab navigation ask for a redraw when the focus changes.
    if (isKeyboardNavigationEnabled())
        setNeedsDisplay();
    KTResponder::didBecomeFirstResponder();
}

bool KTView::willResignFirstResponder()
{
    // The redraw is requested before KTResponder answers, so it also happens when the focus is not
    // given up.
    if (isKeyboardNavigationEnabled())
        setNeedsDisplay();
    return KTResponder::willResignFirstResponder();
}

//==============================================================================
// Tab navigation

bool KTView::isKeyboardNavigationSupported() { return true; }

bool KTView::isKeyboardNavigationEnabled()
{
    KTApplication* application = KTApplication::getApplication();
    // Both the view and the application must agree; an override of isKeyboardNavigationSupported
    // takes a single view out. Without an application object the answer is false.
    return isKeyboardNavigationSupported() && application && application->isKeyboardNavigationEnabled();
}

KTView* KTView::_findNextKeyboardNavigationTarget()
{
    // The view's own link wins; otherwise the nearest ancestor with a link supplies the target. A
    // subview without a link thus leads to whatever follows its container, and null means that
    // nobody up to the top has one.
    if (_nextKeyboardNavigationTarget)
        return _nextKeyboardNavigationTarget;
    return _superview ? _superview->_findNextKeyboardNavigationTarget() : nullptr;
}

KTView* KTView::_findPreviousKeyboardNavigationTarget()
{
    if (_previousKeyboardNavigationTarget)
        return _previousKeyboardNavigationTarget;
    return _superview ? _superview->_findPreviousKeyboardNavigationTarget() : nullptr;
}

KTView* KTView::getNextValidKeyboardNavigationTarget() { return findValidTarget(this, true); }

KTView* KTView::getPreviousValidKeyboardNavigationTarget() { return findValidTarget(this, false); }

void KTView::selectNextKeyboardNavigationTarget()
{
    // Without a valid target the focus stays where it is. A refusal by the target is not reported
    // to the caller.
    if (KTView* target = getNextValidKeyboardNavigationTarget())
        target->becomeKeyboardNavigationTarget();
}

void KTView::selectPreviousKeyboardNavigationTarget()
{
    if (KTView* target = getPreviousValidKeyboardNavigationTarget())
        target->becomeKeyboardNavigationTarget();
}

bool KTView::becomeKeyboardNavigationTarget()
{
    KTRootView* root = getRootView();
    if (!root)
        return false;
    // As in makeFirstResponder, success is reported at once if the view already has the focus, and
    // a view without a root view fails.
    if (root->getFirstResponder() == this)
        return true;
    return root->setFirstResponder(this);
}

void KTView::buildKeyboardNavigationChainForSubviews()
{
    // With fewer than two subviews nothing is linked, and links set earlier stay as they are.
    const int count = _subviews->getCount();
    if (count < 2)
        return;
    for (int i = 0; i < count; ++i) {
        // The unchecked cast relies on _subviews holding nothing but views.
        auto* view = static_cast<KTView*>(_subviews->getObjectAtIndex(i));
        // The modulo closes the ring: with three subviews, index 2 is followed by (2 + 1) % 3 = 0.
        // Each pair is linked in both directions, so Tab and Shift-Tab run through the same order.
        // As every subview gets its own link, the search from one of them does not climb to the
        // superview.
        auto* following = static_cast<KTView*>(_subviews->getObjectAtIndex((i + 1) % count));
        view->setNextKeyboardNavigationTarget(following);
        following->setPreviousKeyboardNavigationTarget(view);
    }
}

//==============================================================================
// Context menus

KTMenu* KTView::getContextMenuForPoint(_KTPoint) { return getContextMenu(); }

double KTView::getAutoContextMenuTimeInterval() { return -1.0; }

//==============================================================================
// The view actions

bool KTView::validateActionName(KTString* name)
{
    // Names outside the table, and those not marked as validated, are left to KTResponder to
    // judge.
    const ViewActionName* entry = findViewAction(name);
    if (entry && entry->isValidated)
        return true;
    return KTResponder::validateActionName(name);
}

void KTView::handleAction(KTAction* action)
{
    KTAssert(action != 0);
    const ViewActionName* entry = findViewAction(action->getName());
    if (!entry) {
        KTResponder::handleAction(action);
        return;
    }
    // The scroll cases shift this rectangle and keep its size, leaving any limiting to
    // scrollRectToVisible.
    const _KTRect v = getVisibleRect();
    switch (entry->action) {
    case ViewAction::ZoomIn:
        zoomIn();
        break;
    case ViewAction::ZoomOut:
        zoomOut();
        break;
    case ViewAction::ZoomInVertically:
        zoomInVertically();
        break;
    case ViewAction::ZoomOutVertically:
        zoomOutVertically();
        break;
    case ViewAction::ZoomInHorizontally:
        zoomInHorizontally();
        break;
    case ViewAction::ZoomOutHorizontally:
        zoomOutHorizontally();
        break;
    case ViewAction::ScrollLeft:
        // For a visible area at x = 100 that is 300 wide, ScrollLeft asks for x = 199.9 and
        // ScrollRight for x = 0.1, rounded.
        scrollRectToVisible(KTMakeRect(v.x + kScrollActionFactor * v.width, v.y, v.width, v.height));
        break;
    case ViewAction::ScrollRight:
        scrollRectToVisible(KTMakeRect(v.x - kScrollActionFactor * v.width, v.y, v.width, v.height));
        break;
    case ViewAction::ScrollUp:
        scrollRectToVisible(KTMakeRect(v.x, v.y + kScrollActionFactor * v.height, v.width, v.height));
        break;
    case ViewAction::ScrollDown:
        scrollRectToVisible(KTMakeRect(v.x, v.y - kScrollActionFactor * v.height, v.width, v.height));
        break;
    // Actions found in the table end in this switch and are not passed on to
    // KTResponder::handleAction.
    case ViewAction::ToolBoxWillOpen:
    case ViewAction::ToolBoxDidClose:
    case ViewAction::ZoomToViewSize:
    case ViewAction::None:
        break;
    }
}

//==============================================================================
// Scrolling and printing answers

float KTView::getLineScrollAmount() { return 1.0f; }

_KTSize KTView::getPageScrollAmount()
{
    // A page is the whole visible area with no overlap: 300 by 200 visible gives steps of 300 and
    // 200.
    const _KTRect visible = getVisibleRect();
    return KTMakeSize(visible.width, visible.height);
}

// By default the view prints as one page covering its full bounds, whatever index is asked for. A
// subclass with several pages has to override the count, the range and the page rectangle together
// so that they agree.
int KTView::getPageCount() { return 1; }

KTRange KTView::getPageRange() { return KTMakeRange(1, 1); }

_KTRect KTView::getRectOfPageAtIndex(int) { return getBounds(); }

void KTView::beginPrintDocument(KTPrintSession*) {}

void KTView::endPrintDocument(KTPrintSession*) {}

void KTView::beginPrintPage(KTPrintSession*) {}

void KTView::endPrintPage(KTPrintSession*) {}
