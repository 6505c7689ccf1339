// Split views: sharing the length out over the items, dividers, geometry.
#include "KTUserInterface/Views/KTSplitView.h"

#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Views/KTScrollView.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Lays out a row or stack of views with dividers between them, where each item pairs a view with
// its size limits and collapsed state. Most changes end in adjustSubviews, which syncs the subview
// list with the items, shares the spare or missing length among them, stretches them across the
// other axis and then sets origins and divider rectangles. Dragging a divider uses those stored
// rectangles and moves length between the two neighbours only. The "var" length runs along the row
// or stack, width when _isVertical is set and height otherwise; the "static" length is the other
// one. Stored geometry goes through the same layout, so it is fitted to the current size.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTSplitViewItem, KTObject, KTSplitViewItem::setUpClassDescription)
KT_IMPLEMENT_CLASS_WITH_SETUP(KTSplitView, KTView, KTSplitView::setUpClassDescription)

namespace {

// Layout, divider hit testing, drawing and the window resizing all count with this one value, so
// they stay in step when it changes.
constexpr float kDeviderThickness = 12;

// The cast is unchecked; the list must hold nothing but split view items.
KTSplitViewItem* itemAt(KTList* list, int index) { return static_cast<KTSplitViewItem*>(list->getObjectAtIndex(index)); }

// Autoreleased, so a caller that keeps such a list across an event loop or other outside calls has
// to retain it, as handleEvent and switchOrientationResizingWindow do.
KTList* emptyList() { return static_cast<KTList*>(KTNewObject<KTList>()->autorelease()); }

} // namespace

//==============================================================================
// Items

void KTSplitViewItem::setUpClassDescription(KTClassDescription* d)
{
    KT_ATTRIBUTE_MEMBER(d, KTSplitViewItem, _canCollapse);
    KT_ATTRIBUTE_MEMBER(d, KTSplitViewItem, _isCollapsed);
    KT_ATTRIBUTE_MEMBER(d, KTSplitViewItem, _minSize);
    KT_ATTRIBUTE_MEMBER(d, KTSplitViewItem, _maxSize);
    KT_RELATIONSHIP_MEMBER(d, KTSplitViewItem, _view, "KTView", false);
    KT_ATTRIBUTE_MEMBER(d, KTSplitViewItem, _deviderRect);
    KT_ATTRIBUTE_MEMBER(d, KTSplitViewItem, _autoscrollingKind);
    KT_ATTRIBUTE_MEMBER(d, KTSplitViewItem, _preferesResizing);
}

void KTSplitViewItem::releaseObjects()
{
    KTReleaseAndClear(_view);
    KTObject::releaseObjects();
}

void KTSplitViewItem::initWithViewAndConstrains(KTView* view, _KTSize minSize, bool canCollapse)
{
    // The item keeps its own reference to the view. That lets a collapsed view leave the subview
    // list and come back later. The maximum size is not touched here.
    KTAssign(_view, view);
    _minSize = minSize;
    _canCollapse = canCollapse;
    _isCollapsed = false;
}

void KTSplitViewItem::sizeToMinSize()
{
    if (_view)
        _view->setFrameSize(_minSize);
}

//==============================================================================
// Construction

void KTSplitView::setUpClassDescription(KTClassDescription* d)
{
    KT_RELATIONSHIP_MEMBER(d, KTSplitView, _items, "KTSplitViewItem", true);
    KT_ATTRIBUTE_MEMBER(d, KTSplitView, _geometryPreferencesKey);
    KT_ATTRIBUTE_MEMBER(d, KTSplitView, _isVertical);
}

void KTSplitView::initObject()
{
    KTView::initObject();
    // The other methods use _items without a null check, so it must exist from here until
    // releaseObjects.
    _items = KTNewObject<KTList>();
}

void KTSplitView::releaseObjects()
{
    KTReleaseAndClear(_items);
    KTReleaseAndClear(_geometryPreferencesKey);
    KTView::releaseObjects();
}

bool KTSplitView::ownsDestinationOfRelationship(KTRelationship* relationship)
{
    // An item's view is reachable both as a subview and through its item. The subview relationship
    // is therefore reported as not owning, and other relationships get KTObject's answer.
    if (relationship && relationship->getNameToDestination() && relationship->getNameToDestination()->isEqualToCString("subviews"))
        return false;
    return KTObject::ownsDestinationOfRelationship(relationship);
}

void KTSplitView::addItem(KTSplitViewItem* item)
{
    KTAssert(item);
    // Only the list changes. The view becomes a subview and gets its place at the next
    // adjustSubviews, which the caller has to bring about.
    _items->addObject(item);
}

void KTSplitView::removeItem(KTSplitViewItem* item)
{
    KTAssert(item);
    // The list may hold the last reference to the item, and the item to its view.
    if (KTView* view = item->getView(); view && view->getSuperview())
        view->removeFromSuperview();
    _items->removeObjectIdenticalTo(item);
}

void KTSplitView::addItemForView(KTView* view)
{
    KTAssert(view);
    // The view's own minimum frame size becomes the item's lower limit, and the item cannot
    // collapse.
    addItemForViewAndContrains(view, view->getMinFrameSize(), false);
}

void KTSplitView::addItemForViewAndContrains(KTView* view, _KTSize minSize, bool canCollapse)
{
    KTRef<KTSplitViewItem> item = KTRef<KTSplitViewItem>::adopt(KTNewObject<KTSplitViewItem>());
    item->initWithViewAndConstrains(view, minSize, canCollapse);
    addItem(item.get());
}

void KTSplitView::addItemForViewAndContrains(KTView* view, _KTSize minSize, _KTSize maxSize, bool canCollapse,
    bool preferesResizing, KTSplitViewAutoscrollingKind autoscrollingKind)
{
    KTRef<KTSplitViewItem> item = KTRef<KTSplitViewItem>::adopt(KTNewObject<KTSplitViewItem>());
    item->initWithViewAndConstrains(view, minSize, canCollapse);
    item->setMaxSize(maxSize);
    item->setPreferesResizing(preferesResizing);
    item->setAutoscrollingKind(autoscrollingKind);
    addItem(item.get());
}

KTSplitViewItem* KTSplitView::getItemForView(KTView* view)
{
    // Collapsed items are searched too. The result is null when the view belongs to no item.
    for (int i = 0; i < _items->getCount(); ++i)
        if (itemAt(_items, i)->getView() == view)
            return itemAt(_items, i);
    return nullptr;
}

KTList* KTSplitView::getVisibleItems()
{
    // The list is created on the first hit, so callers get either null or at least one item. That
    // is why they can use getCount() - 1 as the number of dividers without it going negative.
    KTList* visible = nullptr;
    for (int i = 0; i < _items->getCount(); ++i) {
        KTSplitViewItem* item = itemAt(_items, i);
        if (item->isCollapsed() || !item->getView())
            continue;
        if (!visible)
            visible = emptyList();
        visible->addObject(item);
    }
    return visible;
}

//==============================================================================
// Orientation

void KTSplitView::setIsVertical(bool flag)
{
    if (flag == _isVertical)
        return;
    _isVertical = flag;
    // The lengths along the new axis are still those of the old layout, so they must be shared out
    // again. Two views of 200 x 94 in a 200 x 200 stack turn into a row 400 wide; with 12 for the
    // divider the change is -212, each gives up 106 and ends 94 wide, if its minimum allows.
    adjustSubviews();
    setNeedsDisplay();
}

void KTSplitView::setIsHorizontal(bool flag)
{
    // When _isVertical differs from flag, the view already has the orientation asked for. When
    // they are equal, the orientation has to flip.
    if (_isVertical != flag)
        return;
    _isVertical = !_isVertical;
    adjustSubviews();
    setNeedsDisplay();
}

float KTSplitView::getCompleteDeviderThickness()
{
    KTList* visible = getVisibleItems();
    // Dividers stand only between items: three visible items give 24, a single one gives 0.
    return visible ? kDeviderThickness * float(visible->getCount() - 1) : 0;
}

void KTSplitView::makeVertical() { switchOrientationResizingWindow(true); }

void KTSplitView::makeHorizontal() { switchOrientationResizingWindow(false); }

void KTSplitView::switchOrientationResizingWindow(bool vertical)
{
    // With nothing visible there are no sizes to fit the window to, so only the orientation is
    // stored.
    KTList* visible = getVisibleItems();
    if (!visible) {
        _isVertical = vertical;
        setNeedsDisplay();
        return;
    }
    // Taking views out and resizing the window can run other code, so this view and the removed
    // items are held until the end.
    KTRef<KTSplitView> keep = KTRef<KTSplitView>::retain(this);
    KTRef<KTList> removed = KTRef<KTList>::retain(visible);
    float sumWidth = 0, maxWidth = 0, sumHeight = 0, maxHeight = 0;
    float sumMinWidth = 0, maxMinWidth = 0, sumMinHeight = 0, maxMinHeight = 0;
    for (int i = 0; i < removed->getCount(); ++i) {
        KTSplitViewItem* item = itemAt(removed.get(), i);
        const _KTRect frame = item->getView()->getFrame();
        const _KTSize minSize = item->getMinSize();
        sumWidth += frame.width;
        maxWidth = std::max(maxWidth, frame.width);
        sumHeight += frame.height;
        maxHeight = std::max(maxHeight, frame.height);
        sumMinWidth += minSize.width;
        maxMinWidth = std::max(maxMinWidth, minSize.width);
        sumMinHeight += minSize.height;
        maxMinHeight = std::max(maxMinHeight, minSize.height);
        // The items leave the list before the window is resized. A layout set off by that resize
        // then cannot squeeze them, and they keep the sizes summed here. The retained list is what
        // keeps them alive meanwhile.
        _items->removeObjectIdenticalTo(item);
        if (item->getView()->getSuperview() == this)
            item->getView()->removeFromSuperview();
    }
    const float dividers = kDeviderThickness * float(removed->getCount() - 1);
    KTRootView* root = getRootView();
    // Without a window the orientation still changes, and the items are fitted into the present
    // frame.
    if (KTWindow* window = root ? root->getWindow() : nullptr) {
        const _KTSize content = window->getContentSize();
        const _KTSize minContent = window->getMinContentSize();
        if (vertical) {
            // The window changes by the difference between what the items need and what this view
            // has now. Two views of 200 x 94 in a 200 x 200 split view need 412 x 94 side by side,
            // so the content grows by 212 in width and loses 106 in height.
            window->sizeContentTo(content.width + (dividers + sumWidth - _frame.width), content.height + (maxHeight - _frame.height));
            window->setMinContentSize(KTMakeSize(std::max(0.0f, minContent.width + (dividers + 10 + sumMinWidth - maxMinWidth)),
                std::max(0.0f, minContent.height + (maxMinHeight - (dividers + sumMinHeight)))));
        } else {
            window->sizeContentTo(content.width + (maxWidth - _frame.width), content.height + (dividers + sumHeight - _frame.height));
            window->setMinContentSize(KTMakeSize(std::max(0.0f, minContent.width + (maxMinWidth - (dividers + sumMinWidth))),
                std::max(0.0f, minContent.height + (dividers + sumMinHeight - maxMinHeight))));
        }
    }
    if (_isVertical != vertical) {
        _isVertical = vertical;
        adjustSubviews();
        setNeedsDisplay();
    }
    // The items go back in their previous relative order, and the layout after the loop adds their
    // views as subviews again.
    for (int i = 0; i < removed->getCount(); ++i)
        _items->addObject(removed->getObjectAtIndex(i));
    adjustSubviews();
}

//==============================================================================
// Layout

void KTSplitView::placeView(KTView* view, _KTRect frame)
{
    // While a frame-size edit is running, the children's frames go through the edit call as well,
    // so that they follow the same path as the edit that caused them.
    if (KTView::_isEditingFrameSize())
        view->_editFrame(frame);
    else
        view->setFrame(frame);
}

void KTSplitView::postDidResize()
{
    // Posted when idle and coalesced by sender, so the many layouts of one drag can reach
    // observers as a single notification.
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTSplitViewDidResizeNotification"), this, nullptr,
        KTPostWhenIdle, KTNotificationCoalescingOnSender);
}

float KTSplitView::getVarLengthForItems(KTList* items)
{
    // Dividers are not included; callers add them separately. A null list counts as 0.
    float length = 0;
    if (items)
        for (int i = 0; i < items->getCount(); ++i) {
            KTSplitViewItem* item = itemAt(items, i);
            if (!item->isCollapsed() && item->getView())
                length += getVarLengthOfRect(item->getView()->getFrame());
        }
    return length;
}

void KTSplitView::refreshItemVisibility()
{
    for (int i = 0; i < _items->getCount(); ++i) {
        KTView* view = itemAt(_items, i)->getView();
        if (!view)
            continue;
        // A collapsed view leaves the subview list but stays with its item. A view that already
        // has a superview is left where it is, so repeated layouts add nothing twice.
        if (itemAt(_items, i)->isCollapsed()) {
            if (view->getSuperview())
                view->removeFromSuperview();
        } else if (!view->getSuperview()) {
            addSubview(view);
        }
    }
}

void KTSplitView::adjustStaticDimension()
{
    KTList* visible = getVisibleItems();
    if (!visible)
        return;
    // The full extent of the bounds is used, whatever the item's limits across the axis are.
    const float extent = getStaticLengthOfRect(getBounds());
    for (int i = 0; i < visible->getCount(); ++i) {
        KTView* view = itemAt(visible, i)->getView();
        _KTRect frame = view->getFrame();
        setStaticLengthOfRect(frame, extent);
        placeView(view, frame);
    }
}

void KTSplitView::adjustOrigins()
{
    KTList* visible = getVisibleItems();
    if (!visible)
        return;
    // Origins follow from the lengths, so this must run after every length change. Lengths 100 and
    // 200 give the first view origin 0, its divider 100 to 112, and the second view origin 112.
    _KTPoint position = KTMakePoint(0, 0);
    for (int i = 0; i < visible->getCount(); ++i) {
        KTSplitViewItem* item = itemAt(visible, i);
        KTView* view = item->getView();
        _KTRect frame = view->getFrame();
        frame.x = position.x;
        frame.y = position.y;
        placeView(view, frame);
        _KTRect divider = frame;
        setVarOriginOfRect(divider, getVarOriginOfPoint(position) + getVarLengthOfRect(frame));
        setVarLengthOfRect(divider, kDeviderThickness);
        // The last item gets a rectangle as well, behind its view; the hit test and the drawing
        // leave it out.
        item->setDeviderRect(divider);
        setVarOriginOfPoint(position, getVarOriginOfRect(divider) + kDeviderThickness);
    }
}

bool KTSplitView::isItemResizebleForAdjustment(KTSplitViewItem* item, float change)
{
    // The item needs a view, which getVisibleItems ensures. An item exactly at its limit does not
    // count as resizable, so a pinned item with equal minimum and maximum takes part in neither
    // growing nor shrinking.
    const float length = getVarLengthOfRect(item->getView()->getFrame());
    if (change > 0)
        return length < getVarLengthOfSize(item->getMaxSize());
    return length > getVarLengthOfSize(item->getMinSize());
}

KTList* KTSplitView::getResizebleItemsForAdjustment(float change)
{
    KTList* visible = getVisibleItems();
    KTList* found = nullptr;
    for (int i = 0; visible && i < visible->getCount(); ++i)
        if (isItemResizebleForAdjustment(itemAt(visible, i), change)) {
            if (!found)
                found = emptyList();
            found->addObject(visible->getObjectAtIndex(i));
        }
    return found;
}

KTList* KTSplitView::getPreferredResizebleItemsForAdjustment(float change)
{
    // Items that prefer resizing but already stand at their limit are dropped here. A null result
    // makes adjustSubviews turn to all resizable items at once.
    KTList* resizable = getResizebleItemsForAdjustment(change);
    KTList* found = nullptr;
    for (int i = 0; resizable && i < resizable->getCount(); ++i)
        if (itemAt(resizable, i)->preferesResizing()) {
            if (!found)
                found = emptyList();
            found->addObject(resizable->getObjectAtIndex(i));
        }
    return found;
}

_KTSize KTSplitView::getLimitSizeFromItemForAdjustment(KTSplitViewItem* item, float change)
{
    return change > 0 ? item->getMaxSize() : item->getMinSize();
}

float KTSplitView::adjustItem(KTSplitViewItem* item, float change)
{
    KTView* view = item->getView();
    const _KTRect frame = view->getFrame();
    const float oldLength = getVarLengthOfRect(frame);
    const float maxLength = getVarLengthOfSize(item->getMaxSize());
    const float minLength = getVarLengthOfSize(item->getMinSize());
    // The change is cut to the item's limits and the part really made is returned, so callers can
    // pass on the rest. An item of 100 with a maximum of 120, asked for 50, returns 20.
    float newLength = oldLength + change;
    if (newLength > maxLength)
        newLength = maxLength;
    else if (newLength < minLength)
        newLength = minLength;
    if (item->getAutoscrollingKind() == 2) {
        // The scroll view is either the item's view itself or the first one among its direct
        // subviews; deeper ones are not found.
        KTScrollView* scroll = KTCast<KTScrollView>(view);
        for (int i = 0; !scroll && i < view->getSubviews()->getCount(); ++i)
            scroll = KTCast<KTScrollView>(view->getSubviews()->getObjectAtIndex(i));
        if (KTClipView* clip = scroll ? scroll->getClipView() : nullptr) {
            // The content keeps its place at the item's far edge.
            _KTPoint offset = clip->getDocumentViewOffset();
            // Growing from 100 to 130 lowers the document offset by 30, and shrinking raises it by
            // the same rule.
            setVarOriginOfPoint(offset, getVarOriginOfPoint(offset) - (newLength - oldLength));
            clip->setDocumentViewOffset(offset);
        }
    }
    _KTRect resized = frame;
    setVarLengthOfRect(resized, newLength);
    placeView(view, resized);
    return newLength - oldLength;
}

float KTSplitView::distributeAdjustmentToItems(float change, KTList* items)
{
    if (!items || items->getCount() == 0)
        return change;
    // The total is taken once, before any item changes, so the shares keep the proportions the
    // items had at the start of the pass.
    const float total = getVarLengthForItems(items);
    const int count = items->getCount();
    float remaining = change;
    for (int i = 0; i < count && remaining != 0; ++i) {
        KTSplitViewItem* item = itemAt(items, i);
        // Items without length share the change equally.
        float share = total != 0 ? getVarLengthOfRect(item->getView()->getFrame()) / total * change : change / float(count);
        // Shares are whole units of at least 1, so that a small change still moves something.
        // Lengths 100 and 200 with a change of 10 give 3.33 and 6.67, rounded to 3 and 7.
        if (share > 0 && share < 1)
            share = 1;
        else if (share < 0 && share > -1)
            share = -1;
        else if (share > 0)
            share = std::trunc(share + 0.499999f);
        else if (share < 0)
            share = std::trunc(share - 0.499999f);
        // Rounding up must not hand out more than is left. With a change of 0.5 the first share is
        // raised to 1 and cut back to 0.5 here.
        if (share > 0 && share > remaining)
            share = remaining;
        else if (share < 0 && share < remaining)
            share = remaining;
        remaining -= adjustItem(item, share);
    }
    // What remains is the part the limits or the rounding kept back; adjustSubviews offers it to
    // the items again.
    return remaining;
}

void KTSplitView::adjustSubviews()
{
    // Placing views can run other code, so the split view holds itself until the layout is done.
    KTRef<KTSplitView> keep = KTRef<KTSplitView>::retain(this);
    // Must come first: an item uncollapsed since the last layout gets its view back into the
    // subview list before it is measured.
    refreshItemVisibility();
    KTList* visible = getVisibleItems();
    if (!visible)
        return;
    const float available = getVarLengthOfRect(getBounds());
    // Positive when there is room to fill, negative when the items are too long. Bounds of 312
    // with two items of 100 give 312 - 200 - 12 = 100, and each item grows by 50.
    const float change = available - getVarLengthForItems(visible) - kDeviderThickness * float(visible->getCount() - 1);
    if (change != 0) {
        // An infinite or undefined change cannot be shared out, so the lengths stay, while the
        // steps below still place the views.
        if (!std::isfinite(change)) {
            KTLog("Split-View Resize Error");
        } else {
            // Preferred items take the change first; the others are asked only for what those
            // could not take.
            KTList* preferred = getPreferredResizebleItemsForAdjustment(change);
            float remainder = preferred ? distributeAdjustmentToItems(change, preferred) : change;
            while (remainder != 0) {
                // The candidates are looked up again in each round, because items that reached
                // their limit in the last one must drop out.
                KTList* resizable = getResizebleItemsForAdjustment(remainder);
                const float before = remainder;
                if (resizable)
                    remainder = distributeAdjustmentToItems(remainder, resizable);
                // Every candidate at its limit, or a pass that moved nothing:
                // the rest of the length stays as it is.
                if (!resizable || remainder == before) {
                    KTLog("Split-View Resize Error");
                    break;
                }
            }
        }
    }
    adjustStaticDimension();
    // Origins come last, since they are built from the final lengths.
    adjustOrigins();
    postDidResize();
}

void KTSplitView::setFrame(_KTRect frame)
{
    KTView::setFrame(frame);
    // The base class has to store the new frame first, because the layout reads the bounds.
    adjustSubviews();
}

void KTSplitView::setFrameSize(_KTSize size)
{
    KTView::setFrameSize(size);
    adjustSubviews();
}

void KTSplitView::sizeToFit()
{
    KTList* visible = getVisibleItems();
    if (!visible)
        return;
    float sumWidth = 0, maxWidth = 0, sumHeight = 0, maxHeight = 0;
    for (int i = 0; i < visible->getCount(); ++i) {
        KTSplitViewItem* item = itemAt(visible, i);
        // The frames are read back after sizing, so the sums use what the views really accepted.
        // Minimums of 100 x 50 and 80 x 70 in a stack give a size of 100 x 132, divider included.
        item->sizeToMinSize();
        const _KTRect frame = item->getView()->getFrame();
        sumWidth += frame.width;
        maxWidth = std::max(maxWidth, frame.width);
        sumHeight += frame.height;
        maxHeight = std::max(maxHeight, frame.height);
    }
    const float dividers = kDeviderThickness * float(visible->getCount() - 1);
    setFrameSize(_isVertical ? KTMakeSize(sumWidth + dividers, maxHeight) : KTMakeSize(maxWidth, sumHeight + dividers));
}

bool KTSplitView::isAbsorbable(KTView* view, _KTSize delta)
{
    const float dh = delta.height;
    // Only height changes in a stack can be absorbed. A row, or a change in width alone, is left
    // to the superview.
    if (_isVertical || dh == 0)
        return false;
    KTSplitViewItem* own = getItemForView(view);
    KTList* visible = getVisibleItems();
    if (!own || !visible)
        return false;
    float heights = 0, minHeights = 0, maxHeights = 0;
    for (int i = 0; i < visible->getCount(); ++i) {
        KTSplitViewItem* item = itemAt(visible, i);
        if (item == own)
            continue;
        heights += item->getView()->getFrame().height;
        minHeights += item->getMinSize().height;
        maxHeights += item->getMaxSize().height;
    }
    const float newHeight = view->getFrame().height + dh;
    // The other items must be able to give up the height, and the item must stay below its own
    // maximum. If the others measure 300 with minimums of 100 in total, a growth of 150 fits but
    // 200 does not, as both tests are strict.
    if (dh > 0)
        return dh < heights - minHeights && newHeight < own->getMaxSize().height;
    // Here dh is negative, so heights - dh is what the others would measure after taking over the
    // freed height.
    return heights - dh < maxHeights && newHeight > own->getMinSize().height;
}

bool KTSplitView::canSubviewChangeFrameSize(KTView* view, _KTSize delta, KTView* originator)
{
    // If the siblings cannot absorb the change, this view itself would have to change by the same
    // amount, so its superview decides. Without a superview nothing objects.
    if (isAbsorbable(view, delta))
        return true;
    if (_superview && !_superview->canSubviewChangeFrameSize(this, delta, originator))
        return false;
    return true;
}

void KTSplitView::subviewWillChangeFrameSize(KTView* view, _KTSize delta, KTView* originator)
{
    if (_isVertical && delta.width != 0)
        KTLog("Autoresizing due to setFrameSize() not fully implemented for vertical split views yet.");
    if (isAbsorbable(view, delta)) {
        KTSplitViewItem* item = getItemForView(view);
        const _KTRect frame = view->getFrame();
        const float newHeight = frame.height + delta.height;
        // The view gets its new height before the layout runs, since the layout works out the
        // change from the current frames. Growing one view from 100 to 120 in a full stack gives a
        // change of -20, which the other items take.
        placeView(view, KTMakeRect(frame.x, frame.y, frame.width, newHeight));
        const _KTSize minSize = item->getMinSize();
        const _KTSize maxSize = item->getMaxSize();
        // Pinned at its new size, the item makes the others take the change.
        const _KTSize pinned = KTMakeSize(frame.width + delta.width, newHeight);
        item->setMinSize(pinned);
        item->setMaxSize(pinned);
        // The exception is held back until the real limits are restored; otherwise the item would
        // stay fixed at the pinned size.
        KTException* exception = KTCatchException([&] { adjustSubviews(); });
        item->setMinSize(minSize);
        item->setMaxSize(maxSize);
        if (exception)
            exception->raise();
        return;
    }
    // The superview hears of the change before this view takes its new size, and the new frame
    // then lays out the items.
    if (_superview)
        _superview->subviewWillChangeFrameSize(this, delta, originator);
    placeView(this, KTMakeRect(_frame.x, _frame.y, _frame.width + delta.width, _frame.height + delta.height));
}

//==============================================================================
// Geometry

void KTSplitView::setGeometryPreferencesKey(KTString* key) { KTAssign(_geometryPreferencesKey, key); }

KTObject* KTSplitView::getGeometryDescription()
{
    KTList* lengths = emptyList();
    for (int i = 0; i < _items->getCount(); ++i) {
        KTSplitViewItem* item = itemAt(_items, i);
        const float length = item->getView() ? getVarLengthOfRect(item->getView()->getFrame()) : 0;
        // The entries match the items by position: -1 marks a collapsed item, 0 one without a
        // view, and other lengths lose their fraction, so 100.7 is stored as 100.
        lengths->addObject(KTNumber::createWithIntValue(item->isCollapsed() ? -1 : int32_t(std::trunc(length))));
    }
    KTDictionary* description = static_cast<KTDictionary*>(KTNewObject<KTDictionary>()->autorelease());
    description->setObjectForKey(lengths, KTSTR("items"));
    description->setObjectForKey(KTNumber::createWithBoolValue(_isVertical), KTSTR("isVertical"));
    return description;
}

void KTSplitView::saveGeometryToPreferences()
{
    // Without a key nothing is saved, and loading does nothing either.
    if (!_geometryPreferencesKey)
        return;
    if (KTPreferences* preferences = KTPreferences::getDefaultPreferences())
        preferences->setObjectForKey(getGeometryDescription(), _geometryPreferencesKey);
}

void KTSplitView::loadGeometryFromPreferences()
{
    if (!_geometryPreferencesKey)
        return;
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    KTObject* stored = preferences ? preferences->getObjectForKey(_geometryPreferencesKey) : nullptr;
    KTDictionary* description = static_cast<KTDictionary*>(KTNewObject<KTDictionary>()->autorelease());
    // A bare list is taken as the lengths alone and leaves the orientation as it is. Anything that
    // is neither list nor dictionary leaves the description empty, and applyGeometry then changes
    // nothing.
    if (KTList* lengths = KTCast<KTList>(stored))
        description->setObjectForKey(lengths, KTSTR("items"));
    else if (KTDictionary* dictionary = KTCast<KTDictionary>(stored))
        description = dictionary;
    applyGeometry(description);
}

void KTSplitView::setGeometryWithDescription(KTObject* description)
{
    if (!description || !description->isMemberOfClassWithName(KTSTR("KTDictionary")))
        return;
    applyGeometry(static_cast<KTDictionary*>(description));
}

void KTSplitView::applyGeometry(KTDictionary* description)
{
    // Preferences are files a user may have edited: only numbers are taken.
    if (KTNumber* vertical = KTCast<KTNumber>(description->getObjectForKey(KTSTR("isVertical"))))
        setIsVertical(vertical->getBoolValue());
    KTList* lengths = KTCast<KTList>(description->getObjectForKey(KTSTR("items")));
    // Lengths are matched to items by position only, so a list of another size cannot be assigned.
    if (!lengths || lengths->getCount() != _items->getCount())
        return;
    // All entries are checked before the first frame is touched, so one bad entry leaves every
    // length unchanged.
    for (int i = 0; i < lengths->getCount(); ++i) {
        KTNumber* number = KTCast<KTNumber>(lengths->getObjectAtIndex(i));
        if (!number)
            return;
        // A number beyond the integers is a length like any other here, not
        // a conversion that raises.
        const float length = number->getFloatValue();
        if (!std::isfinite(length) || (length < 0 && number->getInt64Value() != -1))
            return;
    }
    for (int i = 0; i < lengths->getCount(); ++i) {
        KTNumber* number = static_cast<KTNumber*>(lengths->getObjectAtIndex(i));
        KTView* view = itemAt(_items, i)->getView();
        // A -1 entry is passed over: the view keeps its length, and the item's collapsed state is
        // not changed here.
        if (number->getInt64Value() == -1 || !view)
            continue;
        _KTRect frame = view->getFrame();
        setVarLengthOfRect(frame, number->getFloatValue());
        placeView(view, frame);
    }
    // Stored lengths need not fit the present size. Lengths 100 and 200 in bounds of 212 are 100
    // too long with the divider, and the items give up 33 and 67 if their minimums allow.
    adjustSubviews();
}

//==============================================================================
// Undoable edits, actions and invocation by name

void KTSplitView::_editIsVertical(bool flag)
{
    // Announced before the setter runs, while the old value can still be read.
    willSetValueForKey(KTNumber::createWithBoolValue(flag), KTSTR("isVertical"));
    setIsVertical(flag);
}

void KTSplitView::_editItemsByAddingView(KTView* view)
{
    KTAssert(view);
    KTRef<KTSplitViewItem> item = KTRef<KTSplitViewItem>::adopt(KTNewObject<KTSplitViewItem>());
    item->initWithViewAndConstrains(view, view->getMinFrameSize(), false);
    // The item is built here and not through addItemForView, because the announcement needs the
    // item before it enters the list.
    willAddObjectToRelationshipWithKey(item.get(), KTSTR("items"));
    addItem(item.get());
    _editSubviewsByAddingView(view);
}

intptr_t KTSplitView::invokeMethodWithArguments(const char* selector, KTStorage* arguments)
{
    KTAssert(selector);
    KTAssert(arguments);
    if (std::strcmp(selector, "_editIsVertical") == 0) {
        _editIsVertical(KTGetTypedArgument<bool>("bool", 1, arguments));
        return 0;
    }
    // The setter by name, through which undoing an edit puts the value back.
    if (std::strcmp(selector, "setIsVertical") == 0) {
        setIsVertical(KTGetTypedArgument<bool>("bool", 1, arguments));
        return 0;
    }
    if (std::strcmp(selector, "_editItemsByAddingView") == 0) {
        // An argument that is not a view becomes null in the cast and meets the assertion in
        // _editItemsByAddingView.
        _editItemsByAddingView(KTCast<KTView>(KTGetTypedArgument<KTObject*>("KTView *", 1, arguments)));
        return 0;
    }
    return KTView::invokeMethodWithArguments(selector, arguments);
}

void KTSplitView::handleAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    if (name && name->isEqualToCString("makeVertical"))
        makeVertical();
    else if (name && name->isEqualToCString("makeHorizontal"))
        makeHorizontal();
    else
        KTView::handleAction(action);
}

//==============================================================================
// Dragging a divider

bool KTSplitView::handleEvent(KTEvent* event)
{
    if (!event || event->getEventType() != KTMouseDownEvent || event->getMouseButton() != KTPrimaryMouseButton)
        return KTView::handleEvent(event);
    KTList* visible = getVisibleItems();
    if (!visible)
        return KTView::handleEvent(event);
    const _KTPoint point = transformPointFromScreen(event->getMouseLocation());
    KTSplitViewItem* first = nullptr;
    KTSplitViewItem* second = nullptr;
    // The divider rectangles date from the last adjustOrigins. The loop stops before the last
    // item, which has no neighbour to trade length with.
    for (int i = 0; i + 1 < visible->getCount(); ++i)
        if (KTPointInRect(point, itemAt(visible, i)->getDeviderRect())) {
            first = itemAt(visible, i);
            second = itemAt(visible, i + 1);
            break;
        }
    if (!first)
        return KTView::handleEvent(event);
    // The loop below takes events itself until the button is released, so the split view and both
    // items must outlive whatever happens meanwhile.
    KTRef<KTSplitView> keep = KTRef<KTSplitView>::retain(this);
    KTRef<KTList> pair = KTRef<KTList>::retain(KTList::createWithObjects(first, second, nullptr));
    float last = getVarOriginOfPoint(point);
    // The range of the pointer that keeps both neighbours at or above their minimums. Pressed at
    // 105 with a first item of 100 and minimum 40, it may go down to 45; a second item of 200 with
    // minimum 50 lets it go up to 255.
    const float low = last - getVarLengthOfRect(first->getView()->getFrame()) + getVarLengthOfSize(first->getMinSize());
    const float high = last + getVarLengthOfRect(second->getView()->getFrame()) - getVarLengthOfSize(second->getMinSize());
    bool moved = false;
    for (;;) {
        KTEvent* next = getNextEvent();
        if (!next || next->getEventType() == KTMouseUpEvent)
            break;
        // Other events that arrive during the drag are taken from the queue and dropped.
        if (next->getEventType() != KTMouseMovedEvent)
            continue;
        float c = getVarOriginOfPoint(transformPointFromScreen(next->getMouseLocation()));
        c = std::max(std::min(c, high), low);
        const float d = c - last;
        if (d != 0) {
            const float made = adjustItem(first, d);
            if (made != 0) {
                // The neighbour gets the opposite of what the first item really changed by, not of
                // the pointer's movement, since the first item may have stopped at its maximum.
                adjustItem(second, -made);
                adjustOrigins();
                setNeedsDisplay();
                postDidResize();
                moved = true;
            }
        }
        last = c;
    }
    // A click on a divider without any movement posts nothing, yet the event still counts as
    // handled.
    if (moved)
        KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTSplitViewDidFinishResizingSubviewsNotification"), this,
            nullptr, KTPostWhenIdle, KTNotificationCoalescingOnSender);
    return true;
}

//==============================================================================
// Drawing

void KTSplitView::drawRect(_KTRect)
{
    KTList* visible = getVisibleItems();
    if (!visible)
        return;
    _KTRect divider = getBounds();
    // The rectangle keeps the full extent of the bounds across the axis, and only its position
    // changes in the loop. Positions are added up from the current lengths, not read from the
    // stored divider rectangles.
    setVarLengthOfRect(divider, kDeviderThickness);
    float origin = getVarOriginOfRect(divider);
    for (int i = 0; i + 1 < visible->getCount(); ++i) {
        setVarOriginOfRect(divider, origin + getVarLengthOfRect(itemAt(visible, i)->getView()->getFrame()));
        drawDevider(divider, false);
        origin = getVarOriginOfRect(divider) + kDeviderThickness;
    }
}

void KTSplitView::drawDevider(_KTRect rect, bool pressed)
{
    KTAppearance* appearance = getAppearance();
    KTGraphicsContext* context = getGraphicsContext();
    // Without an appearance or a graphics context the divider is not drawn.
    if (!appearance || !context)
        return;
    appearance->drawControlBackground(context, KTControlTypeSplitViewDevider, rect, 0, 0, true, pressed, false);
}

_KTRect KTSplitView::getDrawingFrame()
{
    KTAppearance* appearance = getAppearance();
    // The appearance may need a drawing area other than the frame; without an appearance the plain
    // frame is used. getDrawingBounds follows the same rule for the bounds.
    return appearance ? appearance->getControlDrawingRect(KTControlTypeSplitViewDevider, getFrame()) : getFrame();
}

_KTRect KTSplitView::getDrawingBounds()
{
    KTAppearance* appearance = getAppearance();
    return appearance ? appearance->getControlDrawingRect(KTControlTypeSplitViewDevider, getBounds()) : getBounds();
}
