// The window toolbar and its items.
#include "KTUserInterface/Controls/KTToolbar.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTFont.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <algorithm>

// Lays out, draws and operates a row of toolbar items across the top of a root view, and keeps the
// list of shown items that this depends on. Item rectangles are not stored: each drawing pass,
// click and tool tip works them out again from the shown items, the display mode and a class-wide
// icon size. Attaching enlarges the window and starts a run-loop observer, which has the items
// validated before a redisplay; detaching reverses both. Embedded item views become subviews only
// when they are drawn or clicked, so a change of items or mode just removes them all and lets
// drawing bring back the right ones. A click pops up a menu, goes to the embedded view, or is
// tracked until the button comes up and then sent to the responder that also validates the item.
KT_IMPLEMENT_CLASS(KTToolbarItem, KTObject)
KT_IMPLEMENT_CLASS(KTToolbar, KTView)

namespace {

// Shared by all toolbars. getIconSize() can write to it, so other code should read the size
// through that method and not from here.
_KTSize gIconSize = {32, 32};
// The picture of items without image or view, made on first need.
KTImage* gPlaceholderImage = nullptr;

KTString* localized(const char* text) { return KTLocale::getUserLocalizedCString(text, "ToolBar"); }

// Draws the picture once and hands out the same image afterwards. The global holds its own
// reference, so callers must not release the result.
KTImage* placeholderImage()
{
    if (gPlaceholderImage)
        return gPlaceholderImage;
    const _KTSize size = KTToolbar::getIconSize();
    KTImage* image = KTImage::createOffscreenBitmapWithSize(size);
    image->retain();
    // Drawing goes to the current context, which is the image only between lockFocus() and
    // unlockFocus(); the two calls must stay paired.
    image->lockFocus();
    if (KTGraphicsContext* context = KTGraphicsContext::getCurrentContext()) {
        context->setColor(KTColor::blackColor());
        // The frame is inset by 3 on each side: a 32 x 32 icon gets a 26 x 26 rectangle at (3, 3).
        context->strokeRect(KTMakeRect(3, 3, size.width - 6, size.height - 6));
    }
    image->unlockFocus();
    gPlaceholderImage = image;
    return image;
}

} // namespace

//==============================================================================
// KTToolbarItem

void KTToolbarItem::initObject()
{
    KTObject::initObject();
    _isEnabled = true;
}

// Only the item's own references are dropped here, before the base class does its part. Clearing
// the pointers means that a getter called later returns null and not a dead object.
void KTToolbarItem::releaseObjects()
{
    KTReleaseAndClear(_title);
    KTReleaseAndClear(_view);
    KTReleaseAndClear(_menu);
    KTReleaseAndClear(_identifier);
    KTReleaseAndClear(_actionName);
    KTReleaseAndClear(_image);
    KTReleaseAndClear(_responder);
    KTObject::releaseObjects();
}

KTToolbarItem* KTToolbarItem::createWithParameters(KTString* title, KTString* identifier, KTString* actionName, KTImage* image)
{
    KTToolbarItem* item = KTNewObject<KTToolbarItem>();
    // Autoreleased before it is filled, so the item is not leaked if one of the setters raises.
    item->autorelease();
    item->initWithParameters(title, identifier, actionName, image);
    return item;
}

KTToolbarItem* KTToolbarItem::createWithView(KTString* title, KTString* identifier, KTView* view, KTMenu* menu)
{
    KTToolbarItem* item = KTNewObject<KTToolbarItem>();
    item->autorelease();
    item->initWithView(title, identifier, view, menu);
    return item;
}

void KTToolbarItem::initWithParameters(KTString* title, KTString* identifier, KTString* actionName, KTImage* image)
{
    setTitle(title);
    setIdentifier(identifier);
    setActionName(actionName);
    setImage(image);
}

// Leaves the action name and image unset. Such an item reacts to clicks through its view or menu;
// without a menu, in text-only mode, a click on it goes on to KTView.
void KTToolbarItem::initWithView(KTString* title, KTString* identifier, KTView* view, KTMenu* menu)
{
    setTitle(title);
    setIdentifier(identifier);
    setView(view);
    setMenu(menu);
}

// None of these setters tells a toolbar about the change. A longer title on a shown item widens
// its rectangle the next time the layout is computed, but the caller has to ask for the redisplay.
void KTToolbarItem::setTitle(KTString* title) { KTAssign(_title, title); }
void KTToolbarItem::setIdentifier(KTString* identifier) { KTAssign(_identifier, identifier); }
void KTToolbarItem::setActionName(KTString* name) { KTAssign(_actionName, name); }
void KTToolbarItem::setImage(KTImage* image) { KTAssign(_image, image); }
void KTToolbarItem::setView(KTView* view) { KTAssign(_view, view); }
void KTToolbarItem::setMenu(KTMenu* menu) { KTAssign(_menu, menu); }
void KTToolbarItem::setResponder(KTResponder* responder) { KTAssign(_responder, responder); }

// Uses only the item's own responder and ignores the enabled state. Clicks do not come through
// here: KTToolbar::handleEvent() checks the state and searches further for a responder.
void KTToolbarItem::sendAction()
{
    if (!_actionName || !_responder)
        return;
    // The handler may give the item another responder, which would drop the item's reference while
    // the call is still running.
    KTRef<KTResponder> responder = KTRef<KTResponder>::retain(_responder);
    responder->handleAction(KTAction::createWithName(_actionName));
}

//==============================================================================
// KTToolbar: life

void KTToolbar::initObject()
{
    KTView::initObject();
    _items = KTNewObject<KTList>();
    _defaultItems = KTNewObject<KTList>();
    _usedItems = KTNewObject<KTList>();
    // The member's initial value is false; this line is what makes automatic validation the
    // default.
    _autoenablesItems = true;
}

// Observation ends first, so that no notification can reach a toolbar whose lists are already
// gone. The run-loop observer is not handled here but in removeFromRootView() and
// responderHierarchyWillBeReleased().
void KTToolbar::releaseObjects()
{
    if (KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter())
        center->unregisterObserver(this, nullptr, nullptr);
    KTReleaseAndClear(_usedItems);
    KTReleaseAndClear(_items);
    KTReleaseAndClear(_defaultItems);
    KTReleaseAndClear(_identifier);
    KTReleaseAndClear(_palette);
    KTView::releaseObjects();
}

void KTToolbar::handleNotification(KTNotification* notification)
{
    KTString* name = notification ? notification->getName() : nullptr;
    if (name && _autoenablesItems
        && (name->isEqualTo(KTRootView::KTResponderDidBecomeFirstFunc()) || name->isEqualTo(KTSTR("KTResponderChainChangedNotification"))
            || name->isEqualTo(KTSTR("KTDisplayGroupDidChangeSelectionNotification"))))
        autoenableItems();
    // The base class gets each notification, including those that triggered a validation and a
    // null one.
    KTView::handleNotification(notification);
}

void KTToolbar::responderHierarchyWillBeReleased()
{
    KTView::responderHierarchyWillBeReleased();
    if (KTRunLoopObserver* observer = _runLoopObserver) {
        // The member is cleared before the observer is let go, so a nested call finds null and
        // cannot release it twice. removeFromRootView() does the same, and whichever runs first
        // leaves nothing for the other.
        _runLoopObserver = nullptr;
        observer->unregisterFromCurrentEventLoop();
        observer->release();
    }
}

// The state needs no check, because addToRootView() sets the observer up for the redisplay state
// alone.
void KTToolbar::runLoopSwitchesState(KTRunLoopObserver*, KTRunLoopState)
{
    if (_autoenablesItems)
        autoenableItems();
}

//==============================================================================
// Class-wide layout

_KTSize KTToolbar::getIconSize()
{
    // Repairs the stored size as well as the result: after setDefaultIconSize() with 0 x 48 the
    // next read stores 32 x 32, not 32 x 48.
    if (gIconSize.width == 0 || gIconSize.height == 0)
        gIconSize = KTMakeSize(32, 32);
    return gIconSize;
}

_KTSize KTToolbar::getDefaultIconSize() { return getIconSize(); }

// A plain store that neither resizes nor redraws toolbars already on screen. Their item rectangles
// follow at the next computation, their height only at the next sizeToFit().
void KTToolbar::setDefaultIconSize(_KTSize size) { gIconSize = size; }

KTFont* KTToolbar::getFont()
{
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    return appearance ? appearance->getSmallSystemFont() : KTFont::getSmallSystemFont();
}

//==============================================================================
// Items

void KTToolbar::invalidateItemViews()
{
    removeAllSubviews();
    setNeedsDisplay();
}

void KTToolbar::autoenableItemsIfNeeded()
{
    if (_autoenablesItems)
        autoenableItems();
}

// An item that is not a default goes only into the catalogue and changes nothing on screen until
// setItemUsed() or setUsedItems() shows it.
void KTToolbar::addItem(KTToolbarItem* item, bool isDefault)
{
    _items->addObject(item);
    if (isDefault) {
        _defaultItems->addObject(item);
        _usedItems->addObject(item);
        invalidateItemViews();
    }
    autoenableItemsIfNeeded();
}

// Copies the entries into the toolbar's own list, so later changes to the caller's list have no
// effect here. A null list leaves the toolbar empty.
void KTToolbar::setUsedItems(KTList* items)
{
    KTRef<KTList> keep = KTRef<KTList>::retain(items);
    _usedItems->removeAllObjects();
    if (items)
        _usedItems->addObjectsFromList(items);
    invalidateItemViews();
    autoenableItemsIfNeeded();
}

// Compares by identity, so showing an item twice does not duplicate it and hiding an absent one is
// harmless. A newly shown item goes to the end of the row.
void KTToolbar::setItemUsed(KTToolbarItem* item, bool used)
{
    // The list may hold the last reference to an item that is being removed.
    KTRef<KTToolbarItem> keep = KTRef<KTToolbarItem>::retain(item);
    const bool isUsed = _usedItems->containsObjectIdenticalTo(item);
    if (used && !isUsed)
        _usedItems->addObject(item);
    else if (!used && isUsed)
        _usedItems->removeObjectIdenticalTo(item);
    invalidateItemViews();
    autoenableItemsIfNeeded();
}

// Searches the shown items only: one that is merely in the catalogue gives null. Items without an
// identifier are skipped.
KTToolbarItem* KTToolbar::getItemForIdentifier(KTString* identifier)
{
    KTAssert(identifier);
    for (int i = 0; i < _usedItems->getCount(); ++i) {
        auto* item = static_cast<KTToolbarItem*>(_usedItems->getObjectAtIndex(i));
        if (item->getIdentifier() && item->getIdentifier()->isEqualTo(identifier))
            return item;
    }
    return nullptr;
}

KTToolbarItem* KTToolbar::getItemForActionNamed(KTString* actionName)
{
    KTAssert(actionName);
    for (int i = 0; i < _usedItems->getCount(); ++i) {
        auto* item = static_cast<KTToolbarItem*>(_usedItems->getObjectAtIndex(i));
        if (item->getActionName() && item->getActionName()->isEqualTo(actionName))
            return item;
    }
    return nullptr;
}

//==============================================================================
// Settings

void KTToolbar::setDisplayMode(KTToolbarDisplayMode mode)
{
    // Without a root view there is no window to adjust, so the mode is only stored;
    // addToRootView() computes the height from it later.
    KTRootView* root = _superview ? getRootView() : nullptr;
    if (!root) {
        _displayMode = mode;
        return;
    }
    // The old height must be read before sizeToFit(), since the window changes by the difference.
    // With 32 x 32 icons, going from icons and text (58) to icons only (44) passes -14.
    const float oldHeight = getFrame().height;
    _displayMode = mode;
    sizeToFit();
    removeAllSubviews();
    extendRootView(root, getFrame().height - oldHeight);
}

void KTToolbar::setEdge(KTEdge edge)
{
    if (edge == _edge)
        return;
    KTRootView* root = _superview ? getRootView() : nullptr;
    // Detaching drops the superview's reference, which may be the last, while the toolbar is still
    // needed for attaching again.
    KTRef<KTToolbar> keep = KTRef<KTToolbar>::retain(this);
    if (root)
        removeFromRootView();
    // Stored between detaching and attaching because extendRootView() reads the edge: the space
    // has to be given back under the old edge and taken under the new one.
    _edge = edge;
    if (root)
        addToRootView(root);
}

void KTToolbar::setIdentifier(KTString* identifier) { KTAssign(_identifier, identifier); }

//==============================================================================
// The window

void KTToolbar::addToRootView(KTRootView* rootView)
{
    KTAssert(!_superview);
    KTAssert(_edge == KTTopEdge);
    KTAssert(rootView);
    // The height must be final before extendRootView() is called, as it is the amount by which the
    // window grows.
    sizeToFit();
    const bool autoresizes = autoresizesSuperview();
    setAutoresizesSuperview(true);
    setFrameSize(KTMakeSize(rootView->getFrame().width, getFrame().height));
    setAutoresizesSuperview(autoresizes);
    extendRootView(rootView, getFrame().height);
    // Item views are placed by drawing and clicks, so a change of the toolbar's width must not
    // stretch them; the toolbar itself follows the root view's width.
    setAutoresizesSubviews(false);
    setAutoresizingMask(KTViewWidthSizable);
    rootView->addSubview(this);
    setNeedsDisplay();

    KTRunLoopObserver* observer = KTNewObject<KTRunLoopObserver>();
    observer->setObservedState(KTRunLoopStateWillRedisplay);
    observer->registerWithCurrentEventLoop();
    observer->setDelegate(this);
    // Keeps the reference from KTNewObject; removeFromRootView() or
    // responderHierarchyWillBeReleased() gives it up.
    _runLoopObserver = observer;
}

void KTToolbar::removeFromRootView()
{
    KTAssert(_superview);
    if (KTRunLoopObserver* observer = _runLoopObserver) {
        _runLoopObserver = nullptr;
        observer->unregisterFromCurrentEventLoop();
        observer->release();
    }
    KTRef<KTToolbar> keep = KTRef<KTToolbar>::retain(this);
    // Must be fetched while still attached, because the view is found through the superview. The
    // toolbar's height is still intact afterwards and gives the amount to shrink by.
    KTRootView* root = getRootView();
    removeFromSuperview();
    if (root)
        extendRootView(root, -getFrame().height);
}

void KTToolbar::extendRootView(KTRootView* rootView, float d)
{
    const KTEdge edge = _edge;
    KTAssert(edge == KTTopEdge);
    KTWindow* window = rootView->getWindow();
    const bool autoresizes = rootView->autoresizesSubviews();
    // The subviews are moved by hand below, keeping their sizes. With autoresizing on, the change
    // of the root view's size could also move or stretch them.
    rootView->setAutoresizesSubviews(false);
    // An exception is caught only so that the autoresizing flag can be restored; it is raised
    // again at the end.
    KTException* caught = KTCatchException([&] {
        const _KTRect rootFrame = rootView->getFrame();
        const _KTSize newSize = KTMakeSize(rootFrame.width, rootFrame.height + d);
        if (window) {
            _KTSize minimum = window->getMinContentSize();
            _KTSize maximum = window->getMaxContentSize();
            minimum.height += d;
            maximum.height += d;
            // Each limit moves on the side that keeps the content between
            // them, so that neither clamps the content on its way.
            if (d >= 0) {
                // With content and maximum both 300 high and d = 58, the maximum goes to 358
                // first, so that the content can follow to 358.
                window->setMaxContentSize(maximum);
                window->setContentSize(newSize);
                window->setMinContentSize(minimum);
            } else {
                // The mirror case: with content and minimum both 358 and d = -58, the minimum must
                // drop to 300 before the content can.
                window->setMinContentSize(minimum);
                window->setContentSize(newSize);
                window->setMaxContentSize(maximum);
            }
        } else {
            rootView->setFrameSize(newSize);
        }
        KTList* subviews = rootView->getSubviews();
        for (int i = 0; subviews && i < subviews->getCount(); ++i) {
            auto* view = static_cast<KTView*>(subviews->getObjectAtIndex(i));
            if (view == this)
                continue;
            const _KTRect frame = view->getFrame();
            view->setFrame(KTMakeRect(frame.x, frame.y + d, frame.width, frame.height));
        }
    });
    rootView->setAutoresizesSubviews(autoresizes);
    if (caught)
        caught->raise();
}

//==============================================================================
// Layout

float KTToolbar::getItemHeight()
{
    const _KTSize icon = getIconSize();
    switch (_displayMode) {
    case KTToolbarIconAndTextMode: return icon.height + getIntercellSpacing().height + getMinimumTextSize().height;
    case KTToolbarIconOnlyMode: return icon.height;
    case KTToolbarTextOnlyMode: return getMinimumTextSize().height;
    default: return 0;
    }
}

void KTToolbar::sizeToFit()
{
    const _KTSize margins = getMargins();
    // Adds the margin above and below, giving 58, 44 or 24 with 32 x 32 icons. An unknown mode
    // collapses to 0, without margins.
    const float height = (_displayMode >= 0 && _displayMode <= 2) ? margins.height + getItemHeight() + margins.height : 0;
    const _KTRect frame = getFrame();
    if (frame.height != height)
        setFrameSize(KTMakeSize(frame.width, height));
}

// An embedded view counts with its own width, an image with the class-wide icon width whatever its
// real size. A title 50 wide over a 32 wide icon gives 50 with text and 32 for icons only.
float KTToolbar::getWidthForItem(KTToolbarItem* item)
{
    if (!item)
        return 0;
    KTFont* font = getFont();
    const float titleWidth = item->getTitle() && font ? font->getSizeOfString(item->getTitle()).width : 0;
    const float iconWidth = item->getView() ? item->getView()->getFrame().width : getIconSize().width;
    switch (_displayMode) {
    case KTToolbarIconAndTextMode: return std::max(titleWidth, iconWidth);
    case KTToolbarIconOnlyMode: return iconWidth;
    case KTToolbarTextOnlyMode: return titleWidth;
    default: return 0;
    }
}

// Adds up the widths of the items before this one. Two icon-only items 32 wide start at x = 6 and
// at 6 + 32 + 6 = 44.
_KTRect KTToolbar::getRectForItem(KTToolbarItem* item)
{
    const _KTSize margins = getMargins();
    float x = margins.width;
    for (int i = 0; i < _usedItems->getCount(); ++i) {
        auto* used = static_cast<KTToolbarItem*>(_usedItems->getObjectAtIndex(i));
        const float width = getWidthForItem(used);
        if (used == item)
            return KTMakeRect(x, margins.height, width, getItemHeight());
        x += width + getIntercellSpacing().width;
    }
    return KTZeroRect;
}

// Margins and the gaps between items belong to no item, so a point there gives null.
KTToolbarItem* KTToolbar::getItemForPoint(_KTPoint point)
{
    for (int i = 0; i < _usedItems->getCount(); ++i) {
        auto* item = static_cast<KTToolbarItem*>(_usedItems->getObjectAtIndex(i));
        if (KTPointInRect(point, getRectForItem(item)))
            return item;
    }
    return nullptr;
}

//==============================================================================
// Validation

KTResponder* KTToolbar::getResponderForItem(KTToolbarItem* item)
{
    if (item && item->getResponder())
        return item->getResponder();
    KTRootView* root = _superview ? getRootView() : nullptr;
    if (!root)
        return this;
    if (KTResponder* registered = item ? root->getResponderForToolbarActionName(item->getActionName()) : nullptr)
        return registered;
    if (KTResponder* first = root->getFirstResponder())
        return first;
    return this;
}

// An item without an action name ends up disabled. Clicks on items with a menu or a visible
// embedded view do not depend on that state.
void KTToolbar::autoenableItem(KTToolbarItem* item)
{
    bool enabled = false;
    if (KTString* name = item->getActionName())
        enabled = getResponderForItem(item)->validateActionName(name);
    // This runs before redisplays, so an unchanged state must not request drawing; otherwise each
    // redisplay would ask for the next.
    if (enabled == item->isEnabled())
        return;
    item->setEnabled(enabled);
    setNeedsDisplayRect(getRectForItem(item));
}

void KTToolbar::autoenableItems()
{
    // A responder asked for validation may change the items.
    KTRef<KTList> items = KTRef<KTList>::retain(KTList::createWithList(_usedItems));
    for (int i = 0; i < items->getCount(); ++i)
        autoenableItem(static_cast<KTToolbarItem*>(items->getObjectAtIndex(i)));
}

//==============================================================================
// Actions and the context menu

void KTToolbar::handleAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    if (!name) {
        KTView::handleAction(action);
        return;
    }
    if (name->isEqualTo(KTSTR("KTToolbarShowIconAndTextAction")))
        setDisplayMode(KTToolbarIconAndTextMode);
    else if (name->isEqualTo(KTSTR("KTToolbarShowIconOnlyAction")))
        setDisplayMode(KTToolbarIconOnlyMode);
    else if (name->isEqualTo(KTSTR("KTToolbarShowTextOnlyAction")))
        setDisplayMode(KTToolbarTextOnlyMode);
    else if (name->isEqualTo(KTSTR("KTToolbarRemoveItemAction"))) {
        // Only the context menu's remove entry names an item, by its tag.
        KTMenuItem* sender = action->getSendingMenuItem();
        // An action that does not come from a menu item gives -1, which fails the range check
        // below, so nothing is removed.
        const int index = sender ? sender->getTag() : -1;
        if (index >= 0 && index < _usedItems->getCount())
            setItemUsed(static_cast<KTToolbarItem*>(_usedItems->getObjectAtIndex(index)), false);
    } else if (name->isEqualTo(KTSTR("KTToolbarStartEditingAction")))
        startEditing();
    else
        KTView::handleAction(action);
}

bool KTToolbar::validateActionName(KTString* name) { return KTView::validateActionName(name); }

KTMenu* KTToolbar::getContextMenuForPoint(_KTPoint point)
{
    KTMenu* menu = KTNewObject<KTMenu>();
    menu->autorelease();
    menu->setAutoenablesItems(false);
    // The first three entries must stay in the order of the display modes, 0 to 2, because the
    // mode is used below as the index of the entry to check: in text-only mode entry 2 gets the
    // mark.
    menu->addMenuItem(localized("Icons & Text"), KTSTR("KTToolbarShowIconAndTextAction"), nullptr, this);
    menu->addMenuItem(localized("Icons Only"), KTSTR("KTToolbarShowIconOnlyAction"), nullptr, this);
    menu->addMenuItem(localized("Text Only"), KTSTR("KTToolbarShowTextOnlyAction"), nullptr, this);
    menu->addSeparatorItem();
    menu->addMenuItem(localized("Edit ..."), KTSTR("KTToolbarStartEditingAction"), nullptr, this);
    if (KTToolbarItem* item = getItemForPoint(point)) {
        KTString* title = KTString::createWithFormatString(localized("Remove %@"), item->getTitle());
        menu->addMenuItem(title, KTSTR("KTToolbarRemoveItemAction"), nullptr, this);
        // The tag carries the item's position among the shown items; handleAction() reads it back
        // to find the item to remove.
        menu->getLastItem()->setTag(_usedItems->getIndexOfObjectIdenticalTo(item));
    }
    if (_displayMode >= 0 && _displayMode <= 2)
        menu->getItemAtIndex(_displayMode)->setChecked(true);
    return menu;
}

//==============================================================================
// Tool tips

KTString* KTToolbar::getToolTipForPoint(_KTPoint point)
{
    // The other two modes already show the title in the toolbar.
    if (_displayMode != KTToolbarIconOnlyMode)
        return nullptr;
    KTToolbarItem* item = getItemForPoint(point);
    return item ? item->getTitle() : nullptr;
}

_KTRect KTToolbar::getToolTipRectForPoint(_KTPoint point)
{
    KTToolbarItem* item = _displayMode == KTToolbarIconOnlyMode ? getItemForPoint(point) : nullptr;
    return item ? getRectForItem(item) : getBounds();
}

//==============================================================================
// Clicks

bool KTToolbar::handleEvent(KTEvent* event)
{
    if (!event || event->getEventType() != KTMouseDownEvent || event->getMouseButton() != KTPrimaryMouseButton)
        return KTView::handleEvent(event);
    const _KTPoint point = transformPointFromScreen(event->getMouseLocation());
    KTToolbarItem* item = getItemForPoint(point);
    if (!item)
        return KTView::handleEvent(event);
    // Menus, embedded views and actions run foreign code that may remove the item or detach the
    // toolbar, so both are held until the method returns.
    KTRef<KTToolbar> keepToolbar = KTRef<KTToolbar>::retain(this);
    KTRef<KTToolbarItem> keepItem = KTRef<KTToolbarItem>::retain(item);
    const _KTRect rect = getRectForItem(item);
    KTView* view = item->getView();
    if (view && item->getMenu()) {
        KTRef<KTMenu> menu = KTRef<KTMenu>::retain(item->getMenu());
        // The menu opens at the item's lower left corner, in screen coordinates.
        menu->runAtPoint(transformPointToScreen(KTMakePoint(rect.x, rect.y + rect.height)), -1, KTMakeSize(rect.width, 12));
        return true;
    }
    // In text-only mode the view is not shown, so the click is treated like one on an ordinary
    // item.
    if (view && (_displayMode == KTToolbarIconAndTextMode || _displayMode == KTToolbarIconOnlyMode)) {
        const _KTRect area = KTMakeRect(rect.x, rect.y, rect.width, getIconSize().height);
        const _KTSize size = KTMakeSize(view->getFrame().width, view->getFrame().height);
        view->setFrame(KTCenteredRect(area, size));
        // This covers a view that has not been drawn into the toolbar yet: it is placed as
        // drawItemInRect() would place it and receives the click at once. A press beside it, such
        // as on the title, is consumed without effect.
        if (KTPointInRect(point, view->getFrame()) && !view->getSuperview()) {
            addSubview(view);
            view->handleEvent(event);
        }
        return true;
    }
    if (!item->getActionName() || !item->isEnabled())
        return KTView::handleEvent(event);

    // Not retained: keepItem above keeps the item alive, and the member is cleared before the
    // method returns.
    _pressedItem = item;
    setNeedsDisplay();
    KTEvent* last = nullptr;
    for (;;) {
        last = getNextEvent();
        if (!last)
            break;
        // During tracking the member also records whether the mouse is over the item. Dragging off
        // shows the item released, dragging back presses it again, and only its value at the end
        // decides whether the action is sent.
        _pressedItem = KTPointInRect(transformPointFromScreen(last->getMouseLocation()), rect) ? item : nullptr;
        setNeedsDisplay();
        if (last->getEventType() == KTMouseUpEvent)
            break;
    }
    // The event is still needed after the action, whose handler may fetch further events of its
    // own.
    KTRef<KTEvent> keepLast = KTRef<KTEvent>::retain(last);
    if (_pressedItem == item) {
        if (KTResponder* responder = getResponderForItem(item)) {
            KTRef<KTResponder> keepResponder = KTRef<KTResponder>::retain(responder);
            responder->handleAction(KTAction::createWithName(item->getActionName()));
        }
    }
    _pressedItem = nullptr;
    setNeedsDisplay();
    if (last)
        KTView::handleEvent(last);
    return true;
}

//==============================================================================
// Drawing

void KTToolbar::drawRect(_KTRect dirtyRect)
{
    for (int i = 0; i < _usedItems->getCount(); ++i) {
        auto* item = static_cast<KTToolbarItem*>(_usedItems->getObjectAtIndex(i));
        const _KTRect rect = getRectForItem(item);
        if (KTIntersectsRect(rect, dirtyRect))
            drawItemInRect(item, rect);
    }
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    KTGraphicsContext* context = getGraphicsContext();
    if (!appearance || !context)
        return;
    const _KTRect bounds = getBounds();
    const float bw = appearance->getBorderWidth(3, KTBottomEdge);
    // The rectangle is enlarged so that only its bottom edge falls inside the toolbar. With a
    // height of 58 and a border width of 1 it runs from y = -21 to 57, leaving the last row for
    // the line.
    appearance->drawBorder(context, 3, KTMakeRect(bounds.x - 10, bounds.y - 20 - bw, bounds.width + 20, bounds.height + 20));
}

void KTToolbar::drawItemInRect(KTToolbarItem* item, _KTRect r)
{
    // The whole item moves by one point right and down while pressed, which is its only pressed
    // look.
    if (item == _pressedItem) {
        r.x += 1;
        r.y += 1;
    }
    const float iconHeight = getIconSize().height;
    const float textHeight = getMinimumTextSize().height;
    _KTRect iconArea = KTZeroRect;
    _KTRect titleArea = KTZeroRect;
    bool hasIcon = false;
    bool hasTitle = false;
    switch (_displayMode) {
    case KTToolbarIconAndTextMode:
        iconArea = KTMakeRect(r.x, r.y, r.width, iconHeight);
        // Measured from the bottom: in a 46 high item the 12 high title starts 34 below the top,
        // which is the 32 of the icon plus the gap of 2.
        titleArea = KTMakeRect(r.x, r.y + r.height - textHeight, r.width, textHeight);
        hasIcon = hasTitle = true;
        break;
    case KTToolbarIconOnlyMode:
        iconArea = r;
        hasIcon = true;
        break;
    case KTToolbarTextOnlyMode:
        titleArea = r;
        hasTitle = true;
        break;
    default: return;
    }
    KTGraphicsContext* context = getGraphicsContext();
    if (!context)
        return;
    if (hasTitle) {
        context->saveState();
        context->setFont(getFont());
        context->setColor(item->isEnabled() ? KTColor::blackColor() : KTColor::darkGrayColor());
        context->drawStringInRect(item->getTitle(), titleArea, 2);
        context->restoreState();
    }
    if (!hasIcon)
        return;
    if (KTView* view = item->getView()) {
        // Repeated at each drawing, so the view follows its item when the items before it change
        // width or go away.
        view->setFrame(KTCenteredRect(iconArea, KTMakeSize(view->getFrame().width, view->getFrame().height)));
        if (!view->getSuperview()) {
            addSubview(view);
            // The view has just been added in the middle of a drawing pass, so the subviews are
            // drawn right here. Once it has a superview this step is skipped.
            drawSubviewsInRect(getBounds());
        }
        return;
    }
    KTImage* image = item->getImage() ? item->getImage() : placeholderImage();
    const _KTRect place = KTCenteredRect(iconArea, image->getSize());
    context->saveState();
    // The image keeps its own size, so a larger one is cut off at the icon area and does not spill
    // over the title or its neighbours.
    context->addClipRect(iconArea);
    image->compositeAtPoint(KTMakePoint(place.x, place.y), item->isEnabled() ? 2 : 3);
    context->restoreState();
}

//==============================================================================
// Editing and the preferences

void KTToolbar::startEditing()
{
    // The palette pointer doubles as the editing flag, so a second start while editing does
    // nothing.
    if (_palette)
        return;
    _palette = KTNewObject<KTToolbarPalette>();
    _palette->runWithToolbar(this);
}

void KTToolbar::stopEditing()
{
    KTToolbarPalette* palette = _palette;
    if (!palette)
        return;
    KTRef<KTToolbar> keep = KTRef<KTToolbar>::retain(this);
    // Cleared before stop(), so that a nested stopEditing() returns at once. The local pointer
    // carries the toolbar's reference until the release below.
    _palette = nullptr;
    palette->stop();
    palette->release();
}

void KTToolbar::loadUsedItemsFromPreferences() { KTNotImplemented("loadUsedItemsFromPreferences", __FILE__); }

void KTToolbar::storeUsedItemsInPreferences() { KTNotImplemented("storeUsedItemsInPreferences", __FILE__); }
