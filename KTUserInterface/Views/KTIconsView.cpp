// The icons view: items and their cells, drawing, the double-click action,
// dragging items out and the delegate's drops.
#include "KTUserInterface/Views/KTIconsView.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Pasteboard/KTDraggingInfo.h"
#include "KTUserInterface/Pasteboard/KTPasteboard.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTFont.h"
#include "KTUserInterface/Views/KTRootView.h"

#include <cmath>

// Lays out a list of items in cells of one size, draws them, and turns mouse presses and drags
// into calls to responders and a delegate. _updateCellSize derives the cell size and column count
// from the bounds, and drawing, hit testing, sizeToFit and dragging out read those stored results,
// so they must be current first. handleEvent sends the action, then may take the next event and
// hand both to dragItemOut, which renders the item with the same drawItemInCellRect that drawRect
// uses. While dropping is enabled, the delegate's answer in draggingUpdated decides the highlight
// that drawRect strokes.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTIconsViewItem, KTObject, KTIconsViewItem::setUpClassDescription)
KT_IMPLEMENT_CLASS_WITH_SETUP(KTIconsView, KTView, KTIconsView::setUpClassDescription)

namespace {

// Full opacity.
constexpr KTCompositeMode kCompositeMode = 2;
// Copy and generic.
constexpr int kDragOperations = 5;
// Handed to the appearance to choose the selection colour in which the drop highlight is stroked.
constexpr KTControlType kDataFieldType = 23;
constexpr int kCentred = 2;

// Changes only the class description: the view's setters still retain these objects, and
// releaseObjects still releases them.
void notOwned(KTRelationship* relationship) { relationship->setSourceOwnsDestination(false); }

} // namespace

//==============================================================================
// Items

void KTIconsViewItem::setUpClassDescription(KTClassDescription* d)
{
    KT_ATTRIBUTE_MEMBER(d, KTIconsViewItem, _title);
    KT_RELATIONSHIP_MEMBER(d, KTIconsViewItem, _image, "KTObject", false);
}

// The item drops its own references first and calls the superclass last; KTReleaseAndClear also
// leaves the members null.
void KTIconsViewItem::releaseObjects()
{
    KTReleaseAndClear(_title);
    KTReleaseAndClear(_image);
    KTObject::releaseObjects();
}

KTIconsViewItem* KTIconsViewItem::createWithTitleAndImage(KTString* title, KTImage* image)
{
    auto* item = KTNewObject<KTIconsViewItem>();
    item->initWithTitleAndImage(title, image);
    item->autorelease();
    return item;
}

void KTIconsViewItem::initWithTitleAndImage(KTString* title, KTImage* image)
{
    setTitle(title);
    setImage(image);
}

// An item has no link to the view that shows it, so changing its title or image redraws nothing;
// whoever changes a shown item must also call setNeedsDisplay on the view.
void KTIconsViewItem::setTitle(KTString* title) { KTAssign(_title, title); }

void KTIconsViewItem::setImage(KTImage* image) { KTAssign(_image, image); }

int KTIconsViewDataSource::getIconsViewIconCount(KTIconsView*) { return 0; }
KTString* KTIconsViewDataSource::getTitleForIconsViewIconAtIndex(KTIconsView*, int) { return nullptr; }
KTImage* KTIconsViewDataSource::getImageForIconsViewIconAtIndex(KTIconsView*, int) { return nullptr; }

// With these defaults a delegate that overrides nothing lets no item be dragged out and takes no
// drop.
bool KTIconsViewDelegate::iconsViewWillProvideItemAtIndex(KTIconsView*, KTPasteboard*, int) { return false; }
uint8_t KTIconsViewDelegate::iconsViewWillUpdateDraging(KTIconsView*, KTPasteboard*, int) { return 0; }
bool KTIconsViewDelegate::iconsViewWillPerformDragging(KTIconsView*, KTPasteboard*, int) { return false; }

//==============================================================================
// The view's life

void KTIconsView::setUpClassDescription(KTClassDescription* d)
{
    KT_RELATIONSHIP_MEMBER(d, KTIconsView, _backgroundColor, "KTColor", false);
    KT_ATTRIBUTE_MEMBER(d, KTIconsView, _borderStyle);
    notOwned(KT_RELATIONSHIP_MEMBER(d, KTIconsView, _dataSource, "KTObject", false));
    notOwned(KT_RELATIONSHIP_MEMBER(d, KTIconsView, _delegate, "KTObject", false));
    KT_ATTRIBUTE_MEMBER(d, KTIconsView, _isDragEnabled);
    KT_ATTRIBUTE_MEMBER(d, KTIconsView, _isDropEnabled);
    KT_RELATIONSHIP_MEMBER(d, KTIconsView, _items, "KTIconsViewItem", true);
    KT_ATTRIBUTE_MEMBER(d, KTIconsView, _minCellSize);
    // awakeAfterUsingCoder computes this again from the bounds, spacing and minimum size.
    // _columnCount is not described at all and comes from that same computation.
    KT_ATTRIBUTE_MEMBER(d, KTIconsView, _cellSize);
    KT_ATTRIBUTE_MEMBER(d, KTIconsView, _intercellSpacing);
    KT_ATTRIBUTE_MEMBER(d, KTIconsView, _showsTitles);
    KT_ATTRIBUTE_MEMBER(d, KTIconsView, _actionName);
    notOwned(KT_RELATIONSHIP_MEMBER(d, KTIconsView, _responder, "KTResponder", false));
    notOwned(KT_RELATIONSHIP_MEMBER(d, KTIconsView, _doubleClickResponder, "KTResponder", false));
    KT_ATTRIBUTE_MEMBER(d, KTIconsView, _doubleClickActionName);
}

void KTIconsView::initObject()
{
    KTView::initObject();
    _items = KTNewObject<KTList>();
    _minCellSize = KTMakeSize(96, 60);
    _intercellSpacing = KTMakeSize(4, 4);
    // Reads the minimum cell size and the spacing, so both must be set before this call.
    _updateCellSize();
    _isSingleItemMode = false;
    _showsTitles = false;
    _isDropHighlighted = false;
}

void KTIconsView::releaseObjects()
{
    // The delegate, data source and responders are released like the rest because their setters
    // retain them, although the class description marks them as not owned.
    KTReleaseAndClear(_delegate);
    KTReleaseAndClear(_dataSource);
    KTReleaseAndClear(_backgroundColor);
    KTReleaseAndClear(_items);
    KTReleaseAndClear(_responder);
    KTReleaseAndClear(_doubleClickResponder);
    KTReleaseAndClear(_actionName);
    KTReleaseAndClear(_doubleClickActionName);
    KTView::releaseObjects();
}

void KTIconsView::awakeAfterUsingCoder(KTCoder* coder)
{
    KTView::awakeAfterUsingCoder(coder);
    // An archive may have named anything as the items.
    if (!KTCast<KTList>(static_cast<KTObject*>(_items))) {
        KTReleaseAndClear(_items);
        _items = KTNewObject<KTList>();
    }
    // drawRect and dragItemOut cast the entries to KTIconsViewItem without checking, so anything
    // else is dropped here. Going from the end, a removal shifts only entries that were already
    // checked.
    for (int i = _items->getCount() - 1; i >= 0; --i)
        if (!KTCast<KTIconsViewItem>(_items->getObjectAtIndex(i)))
            _items->removeObjectAtIndex(i);
    _updateCellSize();
}

//==============================================================================
// Items

void KTIconsView::addItem(KTIconsViewItem* item)
{
    KTAssert(item);
    _items->addObject(item);
    // The mode must be cleared before the cells are computed, or the new item would get a cell as
    // large as the view.
    _isSingleItemMode = false;
    _updateCellSize();
    setNeedsDisplay();
}

void KTIconsView::setItem(KTIconsViewItem* item)
{
    // The item may already be in the list, which could hold the last reference to it; this keeps
    // it alive while the list is emptied.
    KTRef<KTIconsViewItem> keep = KTRef<KTIconsViewItem>::retain(item);
    for (int i = _items->getCount() - 1; i >= 0; --i) {
        _items->removeObjectAtIndex(i);
        setNeedsDisplay();
    }
    if (item)
        addItem(item);
    // Set after addItem, which clears the mode and computes grid cells; the second computation
    // then gives the item the whole area. A null item also ends in this mode, with an empty list.
    _isSingleItemMode = true;
    _updateCellSize();
    setNeedsDisplay();
}

void KTIconsView::removeItem(KTIconsViewItem* item)
{
    // The cell size depends on the bounds and not on the number of items, so a redraw is enough.
    // Single-item mode, if set, stays set.
    _items->removeObject(item);
    setNeedsDisplay();
}

void KTIconsView::removeAllItems()
{
    _items->removeAllObjects();
    setNeedsDisplay();
}

//==============================================================================
// Layout

void KTIconsView::_updateCellSize()
{
    const _KTRect bounds = getBounds();
    const _KTSize spacing = _intercellSpacing;
    // One cell fills the bounds less a margin on each side: 412 x 300 with 4 x 4 spacing gives 404
    // x 292. _columnCount keeps its value from the last grid computation, which does no harm to
    // index 0, as that is column 0 and row 0 for any count.
    if (_isSingleItemMode) {
        _cellSize = KTMakeSize(bounds.width - 2 * spacing.width, bounds.height - 2 * spacing.height);
        return;
    }
    const float step = spacing.width + _minCellSize.width;
    // Each column takes one spacing and one cell, and the extra spacing at the left edge is
    // subtracted first. A width of 412 with 96 wide cells and a spacing of 4 gives 408 / 100, so 4
    // columns. The test on step prevents a division by zero.
    _columnCount = step > 0 ? int((bounds.width - spacing.width) / step) : 0;
    // A view narrower than its margin can give a negative count: width 0, spacing 4 and a minimum
    // cell width of 0 give -4 / 4, which is -1.
    if (_columnCount < 0)
        _columnCount = 0;
    _cellSize.height = _minCellSize.height;
    // The width left over is shared among the columns, so cells are at least the minimum width:
    // 408 / 4 - 4 gives 98 where 96 was asked for. A view 50 wide has no full column, and its
    // cells become 50 - 8, which is 42 wide.
    if (_columnCount > 0)
        _cellSize.width = (bounds.width - spacing.width) / float(_columnCount) - spacing.width;
    else
        // Narrower than one cell: one column at the width there is.
        _cellSize.width = std::max(0.0f, bounds.width - 2 * spacing.width);
}

_KTRect KTIconsView::getCellRectAtIndex(int index) const
{
    // A column count of 0 means one item per row, so the index itself is the row. With 4 columns
    // of 98 x 60 cells and a spacing of 4, index 5 is column 1, row 1, and its cell starts at 4 +
    // 102 = 106 across and 4 + 64 = 68 down.
    const int column = _columnCount > 0 ? index % _columnCount : 0;
    const int row = _columnCount > 0 ? index / _columnCount : index;
    return KTMakeRect(_intercellSpacing.width + float(column) * (_intercellSpacing.width + _cellSize.width),
        _intercellSpacing.height + float(row) * (_intercellSpacing.height + _cellSize.height), _cellSize.width, _cellSize.height);
}

int KTIconsView::getItemIndexAtPoint(_KTPoint point) const
{
    const float columnStep = _intercellSpacing.width + _cellSize.width;
    const float rowStep = _intercellSpacing.height + _cellSize.height;
    // Negative or zero steps would make the divisions below meaningless, for instance when a tiny
    // view in single-item mode has a negative cell size.
    if (columnStep <= 0 || rowStep <= 0)
        return -1;
    // Truncated: the spacing before the first cell counts to it.
    const int column = int((point.x - _intercellSpacing.width) / columnStep);
    const int row = int((point.y - _intercellSpacing.height) / rowStep);
    if (column < 0 || row < 0)
        return -1;
    int index;
    if (_columnCount > 0) {
        // Without this test a point to the right of the last column would be taken for the first
        // item of the next row.
        if (column >= _columnCount)
            return -1;
        index = column + row * _columnCount;
    } else {
        // One item per row.
        if (column > 0)
            return -1;
        index = row;
    }
    // Catches points in the unfilled part of the last row and below it. With 4 columns of 98 x 60
    // cells, the point 110, 70 is column 1, row 1 and so index 5, which is returned only if there
    // are at least 6 items.
    return index < _items->getCount() ? index : -1;
}

void KTIconsView::setMinCellSize(_KTSize size)
{
    _minCellSize = size;
    _updateCellSize();
}

void KTIconsView::setIntercellSpacing(_KTSize size)
{
    _intercellSpacing = size;
    _updateCellSize();
}

void KTIconsView::sizeToFit()
{
    // Without a column count the division below would be by zero, so the height is left as it is.
    if (_columnCount == 0)
        return;
    // Rounds up so that a partly filled row counts: 9 items in 4 columns give 12 / 4 = 3 rows, and
    // with 60 high cells and a spacing of 4 the height is 3 * 64 + 4 = 196.
    const int rows = (_items->getCount() + _columnCount - 1) / _columnCount;
    const _KTRect frame = getFrame();
    setFrameSize(KTMakeSize(frame.width, float(rows) * (_intercellSpacing.height + _cellSize.height) + _intercellSpacing.height));
}

void KTIconsView::superviewDidChangeSize()
{
    KTView::superviewDidChangeSize();
    // The order matters: the new width decides the columns, and the columns decide the rows from
    // which sizeToFit takes the height.
    if (KTView* superview = getSuperview())
        setFrameSize(KTMakeSize(superview->getFrame().width, getFrame().height));
    _updateCellSize();
    sizeToFit();
}

//==============================================================================
// Look

void KTIconsView::setBorderStyle(int style)
{
    _borderStyle = style;
    setNeedsDisplay();
}

void KTIconsView::setBackgroundColor(KTColor* color)
{
    KTAssign(_backgroundColor, color);
    setNeedsDisplay();
}

_KTRect KTIconsView::getContentRect()
{
    KTAppearance* appearance = getAppearance();
    return appearance ? appearance->getContentRectForBorderStyle(_borderStyle, getBounds()) : getBounds();
}

KTFont* KTIconsView::getFont()
{
    KTAppearance* appearance = getAppearance();
    return appearance ? appearance->getSystemFont() : nullptr;
}

void KTIconsView::drawRect(_KTRect dirty)
{
    KTGraphicsContext* context = getGraphicsContext();
    if (!context)
        return;
    KTAppearance* appearance = getAppearance();
    context->saveState();
    // An exception raised while drawing is held until the graphics state is restored, then raised
    // again, so saveState and restoreState stay paired.
    KTException* failure = KTCatchException([&] {
        context->addClipRect(dirty);
        const _KTRect bounds = getBounds();
        if (_backgroundColor) {
            context->setColor(_backgroundColor);
            context->fillRect(bounds);
        }
        if (_borderStyle != 0 && appearance)
            appearance->drawBorder(context, _borderStyle, bounds);
        const int count = _items->getCount();
        for (int i = 0; i < count; ++i) {
            const _KTRect cell = getCellRectAtIndex(i);
            // Items whose cells do not touch the dirty area are skipped, though every cell
            // rectangle is still computed.
            if (KTIntersectsRect(cell, dirty))
                drawItemInCellRect(static_cast<KTIconsViewItem*>(_items->getObjectAtIndex(i)), cell);
        }
        // Drawn last so that it lies over the items, and around the visible part so that the frame
        // shows even when the view is scrolled.
        if (_isDropHighlighted && appearance) {
            context->setColor(appearance->getSelectedTextBackgroundColor(kDataFieldType, true));
            context->setLineWidth(3);
            context->strokeRect(getVisibleRect());
        }
    });
    context->restoreState();
    if (failure)
        failure->raise();
}

void KTIconsView::drawItemInCellRect(KTIconsViewItem* item, _KTRect cell)
{
    // Takes the current context instead of the view's own, which lets dragItemOut draw the same
    // item into an offscreen picture.
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    if (!item || !context)
        return;
    KTFont* font = getFont();
    // The title strip is the font height plus 2. In a 60 high cell a font 14 high takes 16,
    // leaving 44 for the image.
    const float textHeight = (font ? font->getHeight() : 0) + 2;
    _KTRect imageArea = cell;
    if (_showsTitles)
        imageArea.height -= textHeight;
    if (KTImage* image = item->getImage()) {
        const _KTSize size = image->getSize();
        // An image that fits is drawn at its own size and never enlarged. The position is rounded
        // down to whole coordinates.
        if (size.width <= imageArea.width && size.height <= imageArea.height) {
            const _KTRect centred = KTCenteredRect(imageArea, size);
            image->compositeAtPoint(KTMakePoint(std::floor(centred.x), std::floor(centred.y)), kCompositeMode);
        } else if (imageArea.width > 0 && imageArea.height > 0) {
            // The scaling is set on the image object itself, which others may share, so it is
            // undone after drawing. The test above skips an area that the margins or the title
            // strip have reduced to nothing.
            image->scaleProportionallyToSize(KTMakeSize(imageArea.width, imageArea.height));
            const _KTRect centred = KTCenteredRect(imageArea, image->getScaledSize());
            image->compositeAtPoint(KTMakePoint(std::floor(centred.x), std::floor(centred.y)), kCompositeMode);
            image->scaleToOriginalSize();
        }
    }
    if (_showsTitles && item->getTitle()) {
        KTAppearance* appearance = getAppearance();
        context->saveState();
        context->setFont(font);
        if (appearance)
            context->setColor(appearance->getBlackColor());
        context->drawStringInRect(item->getTitle(), KTMakeRect(cell.x, cell.y + cell.height - textHeight, cell.width, textHeight), kCentred);
        context->restoreState();
    }
}

//==============================================================================
// Actions, data source and delegate

void KTIconsView::setActionName(KTString* name) { KTAssign(_actionName, name); }
void KTIconsView::setResponder(KTResponder* responder) { KTAssign(_responder, responder); }
void KTIconsView::setDoubleClickActionName(KTString* name) { KTAssign(_doubleClickActionName, name); }
void KTIconsView::setDoubleClickResponder(KTResponder* responder) { KTAssign(_doubleClickResponder, responder); }
void KTIconsView::setIconsViewDataSource(KTObject* source) { KTAssign(_dataSource, source); }
void KTIconsView::setIconsViewDelegate(KTObject* delegate) { KTAssign(_delegate, delegate); }

// The delegate is stored as a plain KTObject; the cast gives null both when none is set and when
// the object does not implement the interface, so callers need only one test.
KTIconsViewDelegate* KTIconsView::getDelegate() const { return dynamic_cast<KTIconsViewDelegate*>(_delegate); }

void KTIconsView::sendActionWithClickCount(int count)
{
    // The action may release this view or replace its responder, so both are held until the call
    // returns.
    KTRef<KTIconsView> keep = KTRef<KTIconsView>::retain(this);
    // A double click for which no complete double-click action is set falls through to the plain
    // action.
    if (count == 2 && _doubleClickActionName && _doubleClickResponder) {
        KTRef<KTResponder> receiver = KTRef<KTResponder>::retain(_doubleClickResponder);
        receiver->handleAction(KTAction::createWithName(_doubleClickActionName));
    } else if (_actionName && _responder) {
        KTRef<KTResponder> receiver = KTRef<KTResponder>::retain(_responder);
        receiver->handleAction(KTAction::createWithName(_actionName));
    }
}

//==============================================================================
// Mouse

bool KTIconsView::handleEvent(KTEvent* event)
{
    if (!event || event->getEventType() != KTMouseDownEvent || event->getMouseButton() != KTPrimaryMouseButton)
        return KTView::handleEvent(event);
    // The view and the press must outlast the action sent below and the wait for the next event,
    // since the press is still needed to start a drag.
    KTRef<KTIconsView> keep = KTRef<KTIconsView>::retain(this);
    KTRef<KTEvent> press = KTRef<KTEvent>::retain(event);
    if (event->getClickCount() == 2)
        sendActionWithClickCount(2);
    if (!_isDragEnabled)
        return true;
    KTEvent* next = getNextEvent();
    // Only a move directly after the press can start a drag. If it does not, the event already
    // taken from the queue is passed on to KTView so that it is not lost.
    if (next && next->getEventType() == KTMouseMovedEvent && dragItemOut(press.get(), next))
        return true;
    return next ? KTView::handleEvent(next) : true;
}

bool KTIconsView::dragItemOut(KTEvent* press, KTEvent* moved)
{
    // The item is looked up where the mouse moved to, not where it was pressed; the screen
    // position is converted to the view's coordinates first.
    const int index = getItemIndexAtPoint(transformPointFromScreen(moved->getMouseLocation()));
    KTRootView* root = getRootView();
    if (index < 0 || !root)
        return false;
    KTRef<KTImage> picture = KTRef<KTImage>::adopt(KTNewObject<KTImage>());
    picture->initOffscreenBitmapWithSizeAndColorDepth(_cellSize, -1, true);
    picture->lockFocus();
    KTException* failure = KTCatchException([&] {
        picture->eraseRect(picture->getBounds());
        drawItemInCellRect(static_cast<KTIconsViewItem*>(_items->getObjectAtIndex(index)), picture->getBounds());
    });
    // Focus is released before any exception is raised again, so later drawing does not end up in
    // the picture.
    picture->unlockFocus();
    if (failure)
        failure->raise();
    KTPasteboard* pasteboard = KTPasteboard::getDragPasteboard();
    // Emptied before the delegate fills it, so nothing from an earlier drag is carried along.
    pasteboard->reset();
    KTIconsViewDelegate* delegate = getDelegate();
    if (!delegate || !delegate->iconsViewWillProvideItemAtIndex(this, pasteboard, index))
        return false;
    const _KTRect cell = getCellRectAtIndex(index);
    // The root view runs the drag, so the cell's corner is converted to its coordinates; the
    // picture, which is one cell in size, thus starts exactly over the item.
    root->dragImage(picture.get(), transformPointToRootView(KTMakePoint(cell.x, cell.y)), press, pasteboard, kDragOperations);
    return true;
}

//==============================================================================
// Dropping

void KTIconsView::setDropHighlight(bool flag)
{
    // draggingUpdated calls this for every update, so the view is redrawn only when the answer
    // changes.
    if (_isDropHighlighted == flag)
        return;
    _isDropHighlighted = flag;
    setNeedsDisplay();
}

int KTIconsView::draggingEntered(KTDraggingInfo* info)
{
    if (!_isDropEnabled)
        return KTView::draggingEntered(info);
    // Entering asks the delegate the same question as moving, so the highlight is right from the
    // first call.
    return draggingUpdated(info);
}

int KTIconsView::draggingUpdated(KTDraggingInfo* info)
{
    if (!_isDropEnabled)
        return KTView::draggingUpdated(info);
    KTIconsViewDelegate* delegate = getDelegate();
    if (!delegate)
        return 0;
    // The delegate may release the view, which is still needed afterwards to set the highlight.
    KTRef<KTIconsView> keep = KTRef<KTIconsView>::retain(this);
    const uint8_t operation = delegate->iconsViewWillUpdateDraging(this, info ? info->getDraggingPasteboard() : nullptr, 0);
    setDropHighlight(operation != 0);
    return operation;
}

void KTIconsView::draggingExited(KTDraggingInfo* info)
{
    // Cleared before the test, so a highlight also goes away if dropping was disabled during the
    // drag.
    setDropHighlight(false);
    if (!_isDropEnabled)
        KTView::draggingExited(info);
}

bool KTIconsView::prepareForDragOperation(KTDraggingInfo* info)
{
    if (!_isDropEnabled)
        return KTView::prepareForDragOperation(info);
    return true;
}

bool KTIconsView::performDragOperation(KTDraggingInfo* info)
{
    if (!_isDropEnabled)
        return KTView::performDragOperation(info);
    KTIconsViewDelegate* delegate = getDelegate();
    if (!delegate) {
        _isDropHighlighted = false;
        setNeedsDisplay();
        return false;
    }
    KTRef<KTIconsView> keep = KTRef<KTIconsView>::retain(this);
    // The delegate's answer is the result of the drop; the highlight is left for
    // concludeDragOperation to clear, whether or not the drop was taken.
    return delegate->iconsViewWillPerformDragging(this, info ? info->getDraggingPasteboard() : nullptr, 0);
}

void KTIconsView::concludeDragOperation(KTDraggingInfo* info)
{
    if (!_isDropEnabled) {
        KTView::concludeDragOperation(info);
        return;
    }
    _isDropHighlighted = false;
    setNeedsDisplay();
}
