// The column browser: views, columns and their tiling, content through the
// subitem cache, selection, keys and actions.
#include "KTUserInterface/Browsers/KTBrowser.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Browsers/KTBrowserColumn.h"
#include "KTUserInterface/Browsers/KTBrowserDataSource.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Tables/KTTableView.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTUserInterface/Views/KTScrollView.h"

#include <algorithm>
#include <cmath>

// Turns a tree from the data source into a row of columns held in _columns, left to right by
// level. reload() drops the columns, replaces the cache and opens the root column, so nothing is
// shown until it has run. A selection reported by a column passes through _columDidSelect, which
// closes the columns to the right, opens one for a chosen item with subitems, lays out again and
// sends the action. Selecting a path or moving a level by key uses the same steps but sends one
// action at the end. Column changes made in a batch switch _tileAfterColumnChanges off so that
// layout happens once.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTBrowser, KTView, KTBrowser::setUpClassDescription)

namespace {

constexpr float kInitialRowHeight = 18;
constexpr float kWidthWithoutDataSource = 120;
// These two limits apply to dragging with the pointer; a width answered by the data source is
// passed on unclamped.
constexpr float kMinColumnWidth = 30;
constexpr float kMaxColumnWidth = 1000;
const char* const kSourceName = "KTUserInterface/KTBrowser";

// The caller owns the new dictionary. Null values must be allowed, because
// _getSubitemsForBrowserItem stores the source's answer even when it is null.
KTDictionary* newCache()
{
    KTDictionary* cache = KTNewObject<KTDictionary>();
    cache->setAllowsNullValues(true);
    return cache;
}

void notOwned(KTRelationship* relationship, bool retained)
{
    relationship->setSourceOwnsDestination(false);
    relationship->setSourceRetainsDestination(retained);
}

} // namespace

void KTBrowser::setUpClassDescription(KTClassDescription* d)
{
    // The data source and the responder are retained by the browser but described as not owned by
    // it, unlike the views and columns below.
    notOwned(KT_RELATIONSHIP_MEMBER(d, KTBrowser, _dataSource, "KTObject", false), true);
    KT_RELATIONSHIP_MEMBER(d, KTBrowser, _scrollView, "KTScrollView", false);
    KT_RELATIONSHIP_MEMBER(d, KTBrowser, _docView, "KTView", false);
    // The position of a column in the list is its level in the tree, so the order is part of the
    // data.
    KT_RELATIONSHIP_MEMBER(d, KTBrowser, _columns, "KTView", true)->setIsDestinationListOrdered(true);
    KT_RELATIONSHIP_MEMBER(d, KTBrowser, _cache, "KTDictionary", false);
    notOwned(KT_RELATIONSHIP_MEMBER(d, KTBrowser, _responder, "KTResponder", false), true);
}

void KTBrowser::initObject()
{
    KTView::initObject();
    _columns = KTNewObject<KTList>();
    _cache = newCache();
    _rowHeight = kInitialRowHeight;
    setAutoresizesSubviews(true);
    // The qualified call bypasses this class's setFrame, whose tile() would find no views to lay
    // out yet.
    KTView::setFrame(KTMakeRect(0, 0, 300, 200));
    _scrollView = KTNewObject<KTScrollView>();
    _scrollView->setFrame(KTMakeRect(0, 0, 300, 200));
    _scrollView->setAutoresizingMask(KTViewWidthSizable | KTViewHeightSizable);
    // getBackgroundColor() is virtual and runs here before the document view exists, so an
    // override must not depend on that view.
    _scrollView->getClipView()->setBackgroundColor(getBackgroundColor());
    addSubview(_scrollView);
    _scrollView->setHasHorizontalScroller(true);
    _docView = KTNewObject<KTView>();
    _docView->setFrame(KTMakeRect(0, 0, 300, 200));
    // tile() gives each column its frame, so automatic resizing by the document view would only
    // compete with it.
    _docView->setAutoresizesSubviews(false);
    _scrollView->setDocumentView(_docView);
}

void KTBrowser::releaseObjects()
{
    // Columns are detached while the list can still be walked. A column and its table retain each
    // other, so releasing the list alone would leave both alive.
    for (int i = 0; _columns && i < _columns->getCount(); ++i)
        detachColumn(columnAt(i));
    KTReleaseAndClear(_cache);
    KTReleaseAndClear(_responder);
    KTReleaseAndClear(_dataSource);
    KTReleaseAndClear(_scrollView);
    KTReleaseAndClear(_docView);
    KTReleaseAndClear(_columns);
    KTReleaseAndClear(_actionName);
    KTReleaseAndClear(_doubleClickActionName);
    KTReleaseAndClear(_doubleClickResponder);
    KTView::releaseObjects();
}

// Fills in what the coder left empty. The list and the cache are made even when there is no scroll
// view, since most methods use them without a null test. No column is opened here; that takes a
// reload().
void KTBrowser::awakeAfterUsingCoder(KTCoder* coder)
{
    KTView::awakeAfterUsingCoder(coder);
    if (!_columns)
        _columns = KTNewObject<KTList>();
    if (!_cache)
        _cache = newCache();
    if (!_scrollView)
        return;
    if (!getSubviews() || getSubviews()->getCount() == 0)
        addSubview(_scrollView);
    _scrollView->setFrame(getBounds());
}

void KTBrowser::responderHierarchyWillBeReleased()
{
    // The controller that owns the browser is often its responder and source.
    KTReleaseAndClear(_responder);
    // Both references are retained, so an owner that is also the source or responder would form a
    // cycle with the browser. From here on dataSourceInterface() returns null and callers take
    // their path without a source.
    KTReleaseAndClear(_dataSource);
    KTView::responderHierarchyWillBeReleased();
}

void KTBrowser::setFrame(_KTRect frame)
{
    KTView::setFrame(frame);
    // Tiling must follow the base call: column heights are read from the clip view, which changes
    // size along with the browser.
    tile();
}

void KTBrowser::setFrameSize(_KTSize size)
{
    KTView::setFrameSize(size);
    tile();
}

//==============================================================================
// Set-up

void KTBrowser::setBrowserDataSource(KTObject* source) { KTAssign(_dataSource, source); }

// The source is stored as a plain KTObject, and the cast finds its interface. The result is null
// both without a source and for an object that does not implement the interface, so each caller
// tests it.
KTBrowserDataSource* KTBrowser::dataSourceInterface() const { return dynamic_cast<KTBrowserDataSource*>(_dataSource); }

void KTBrowser::setActionName(KTString* name) { KTAssign(_actionName, name); }

void KTBrowser::setResponder(KTResponder* responder) { KTAssign(_responder, responder); }

void KTBrowser::setDoubleClickActionName(KTString* name) { KTAssign(_doubleClickActionName, name); }

void KTBrowser::setDoubleClickResponder(KTResponder* responder) { KTAssign(_doubleClickResponder, responder); }

void KTBrowser::setRowHeight(float height)
{
    if (height == _rowHeight)
        return;
    _rowHeight = height;
    KTBrowserDataSource* source = dataSourceInterface();
    for (int i = 0; i < _columns->getCount(); ++i) {
        KTBrowserColumn* column = columnAt(i);
        // An answer of -1 means the source has no height of its own for this item. With a new
        // height of 24, a column answered -1 gets 24 and a column answered 30 keeps 30.
        const float own = source ? source->getRowHeightForBrowserItem(this, column->getItem()) : -1;
        if (KTTableView* table = column->getTableView())
            table->setRowHeight(own == -1 ? height : own);
    }
}

void KTBrowser::setAllowsInividualColumnWidths(bool flag)
{
    if (flag == _allowsInividualColumnWidths)
        return;
    _allowsInividualColumnWidths = flag;
    tile();
}

void KTBrowser::setDragEnabled(bool flag)
{
    _dragEnabled = flag;
    for (int i = 0; i < _columns->getCount(); ++i) {
        if (KTTableView* table = columnAt(i)->getTableView())
            table->setDragEnabled(flag);
    }
}

void KTBrowser::setBordered(bool flag)
{
    if (!_scrollView)
        return;
    _scrollView->setBordered(flag);
    _scrollView->setBorderStyle(flag ? 2 : 0);
}

bool KTBrowser::isBordered() { return _scrollView && _scrollView->isBordered(); }

int KTBrowser::getColumnIndexForItem(KTObject*) { _KTRaiseNotImplemented("getColumnIndexForItem", kSourceName); }

void KTBrowser::selectItems(KTList*) { _KTRaiseNotImplemented("selectItems", kSourceName); }

//==============================================================================
// Hooks

KTControl* KTBrowser::getDataPrototype()
{
    // Lives for the process; every column's table draws with it in turn.
    static KTBrowserDataField* const prototype = KTNewObject<KTBrowserDataField>();
    return prototype;
}

bool KTBrowser::dataPrototypeTracksMouseDown() { return false; }

KTColor* KTBrowser::getBackgroundColor()
{
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    return appearance ? appearance->getControlBackgroundColor(KTControlTypeDataField, true, false) : nullptr;
}

void KTBrowser::willDrawItem(KTObject*, KTControl*, KTBrowserColumn*) {}

void KTBrowser::_updateColumnGeometry() {}

float KTBrowser::_getColumnWidthForColumn(KTBrowserColumn* column)
{
    KTBrowserDataSource* source = dataSourceInterface();
    // A null column asks for the width of the null item, which stands for the root.
    return source ? source->getColumnWidthForBrowserItem(this, column ? column->getItem() : nullptr) : kWidthWithoutDataSource;
}

void KTBrowser::_setColumnWidthForColumn(float width, KTBrowserColumn* column)
{
    if (KTBrowserDataSource* source = dataSourceInterface())
        source->setColumnWidthForBrowserItem(this, width, column ? column->getItem() : nullptr);
}

//==============================================================================
// Columns and tiling

KTBrowserColumn* KTBrowser::columnAt(int index)
{
    // An index out of range gives null; getColumnSizeForColumnAtIndex relies on this to fall back
    // to the default size.
    return index >= 0 && index < _columns->getCount() ? static_cast<KTBrowserColumn*>(_columns->getObjectAtIndex(index)) : nullptr;
}

KTBrowserColumn* KTBrowser::_getLastColumn() { return static_cast<KTBrowserColumn*>(_columns ? _columns->getLastObject() : nullptr); }

// Gives the left edge of the column at index. With widths 100, 120 and 90, index 2 gives 220, and
// index 3, the count, gives 310, the total that tile() uses as the document's width.
float KTBrowser::sumOfWidthsBefore(int index)
{
    float x = 0;
    for (int i = 0; i < index && i < _columns->getCount(); ++i)
        x += columnAt(i)->getWidth();
    return x;
}

_KTSize KTBrowser::getColumnSize()
{
    const _KTRect clip = _scrollView ? _scrollView->getClipView()->getBounds() : getBounds();
    // A clip view 500 wide gives columns of 166; rounding down keeps three of them within the
    // visible width.
    return KTMakeSize(std::floor(clip.width / 3), clip.height);
}

_KTSize KTBrowser::getColumnSizeForColumnAtIndex(int index)
{
    KTBrowserColumn* column = columnAt(index);
    if (!column)
        return getColumnSize();
    return KTMakeSize(column->getWidth(), getColumnSize().height);
}

_KTRect KTBrowser::getFrameForColumnAtIndex(int index)
{
    const _KTSize size = getColumnSizeForColumnAtIndex(index);
    return KTMakeRect(sumOfWidthsBefore(index), 0, size.width, size.height);
}

void KTBrowser::tile()
{
    // Frame changes can arrive before the views exist or after they were released; there is
    // nothing to lay out then.
    if (!_scrollView || !_docView || !_columns)
        return;
    const _KTRect docFrame = _docView->getFrame();
    // The origin is kept and only the size is replaced. The document must be resized before the
    // clip view adjusts its offset below, because removed columns can leave the old offset beyond
    // the new right edge.
    _docView->setFrame(KTMakeRect(docFrame.x, docFrame.y, sumOfWidthsBefore(_columns->getCount()), getColumnSize().height));
    for (int i = 0; i < _columns->getCount(); ++i) {
        if (KTScrollView* scroll = columnAt(i)->getScrollView())
            scroll->setFrame(getFrameForColumnAtIndex(i));
    }
    _scrollView->getClipView()->adjustViewOffsetAndRulers();
}

void KTBrowser::_scrollLastColumnToVisible()
{
    if (_columns->getCount() == 0)
        return;
    const int last = _columns->getCount() - 1;
    _docView->scrollRectToVisible(getFrameForColumnAtIndex(last));
}

void KTBrowser::scrollLastColumnToBeEntirelyVisible() { _scrollLastColumnToVisible(); }

void KTBrowser::_addBrowerColumnWithItem(KTObject* item)
{
    KTRef<KTBrowserColumn> column = KTRef<KTBrowserColumn>::adopt(KTNewObject<KTBrowserColumn>());
    column->setItem(item);
    column->setupViewsForBrowser(this);
    column->setupGeometry();
    const _KTSize size = getColumnSize();
    // The column is not in the list yet, so the sum over the full count is the right edge of the
    // existing columns. The width of one third is provisional: tile() replaces it with the
    // column's own width.
    column->getScrollView()->setFrame(KTMakeRect(sumOfWidthsBefore(_columns->getCount()), 0, size.width, size.height));
    _columns->addObject(column.get());
    _docView->addSubview(column->getScrollView());
    // With the flag off the caller must call _updateColumnGeometry() and tile() itself once its
    // changes are done.
    if (_tileAfterColumnChanges) {
        _updateColumnGeometry();
        tile();
    }
    // Content is loaded last, when the column is already in the list and its view in the document.
    column->reload();
}

void KTBrowser::detachColumn(KTBrowserColumn* column)
{
    // The table retains the column as its responder, and the column its table.
    if (KTTableView* table = column ? column->getTableView() : nullptr) {
        // Both slots are cleared, because the column stays retained as long as either one refers
        // to it.
        table->setResponder(nullptr);
        table->setDoubleClickResponder(nullptr);
    }
}

void KTBrowser::_removeLastBrowserColumn()
{
    KTBrowserColumn* column = _getLastColumn();
    if (!column)
        return;
    // The list and the table may hold the last references to the column; this one keeps it valid
    // while both let go.
    KTRef<KTBrowserColumn> keep = KTRef<KTBrowserColumn>::retain(column);
    if (KTScrollView* scroll = column->getScrollView())
        scroll->removeFromSuperview();
    column->setItem(nullptr);
    detachColumn(column);
    _columns->removeLastObject();
    if (_tileAfterColumnChanges) {
        _updateColumnGeometry();
        tile();
    }
}

// Runs its own event loop until the mouse button is released or no event comes. Widths are
// computed from the starting point, not from the previous step: a column 200 wide grabbed at x 350
// becomes 240 at x 390, and at x 100 it stops at the minimum of 30.
void KTBrowser::_resizeColumnWithEvent(KTBrowserColumn* column, KTEvent* event)
{
    if (!column || !event)
        return;
    const float startWidth = column->getWidth();
    const float startX = transformPointFromScreen(event->getMouseLocation()).x;
    for (KTEvent* next = getNextEvent(); next; next = getNextEvent()) {
        if (next->getEventType() == KTMouseUpEvent)
            return;
        if (next->getEventType() == KTMouseMovedEvent) {
            const float x = transformPointFromScreen(next->getMouseLocation()).x;
            column->setWidth(std::clamp(startWidth + (x - startX), kMinColumnWidth, kMaxColumnWidth));
            tile();
            setNeedsDisplay();
        }
        // The width goes to the source after each event before the mouse-up, so the last dragged
        // width is already there when the loop returns.
        _setColumnWidthForColumn(column->getWidth(), column);
    }
}

//==============================================================================
// Content through the cache

KTObject* KTBrowser::cacheKeyForItem(KTObject* item)
{
    // Lives for the process; no data source hands it out as an item.
    static KTObject* const rootKey = KTNewObject<KTObject>();
    return item ? item : rootKey;
}

void KTBrowser::replaceCache()
{
    // A new dictionary is made instead of emptying the old one, so a cache handed in through
    // setCache keeps its contents for other holders.
    KTReleaseAndClear(_cache);
    _cache = newCache();
}

void KTBrowser::setCache(KTDictionary* cache) { KTAssign(_cache, cache); }

KTList* KTBrowser::_getSubitemsForBrowserItem(KTObject* item)
{
    KTObject* key = cacheKeyForItem(item);
    if (KTList* cached = KTCast<KTList>(_cache->getObjectForKey(key)))
        return cached;
    KTBrowserDataSource* source = dataSourceInterface();
    KTList* subitems = source ? source->getSubitemsForBrowserItem(this, item) : nullptr;
    // The answer may be null, so a dictionary given to setCache needs the same null setting that
    // newCache() makes.
    _cache->setObjectForKey(subitems, key);
    return subitems;
}

// Values bypass the cache: each call asks the source again, so a changed value shows on the next
// drawing without a reload.
KTObject* KTBrowser::_getValueForBrowserItem(KTObject* item)
{
    KTBrowserDataSource* source = dataSourceInterface();
    return source ? source->getValueForBrowserItem(this, item) : nullptr;
}

bool KTBrowser::_browserItemHasSubitems(KTObject* item)
{
    // A cached null fails the cast and falls through to the source, so only a real list settles
    // the question here.
    if (KTCast<KTList>(_cache->getObjectForKey(cacheKeyForItem(item))))
        return true;
    KTBrowserDataSource* source = dataSourceInterface();
    return source && source->browserItemHasSubitems(this, item);
}

bool KTBrowser::_tableColumnWillProvideSelectedObjects(KTBrowserColumn* column, KTTableView*, KTPasteboard* pasteboard)
{
    KTBrowserDataSource* source = dataSourceInterface();
    return source && column && source->browserWillProvideItems(this, column->getSelectedItems(), pasteboard);
}

//==============================================================================
// Selection

void KTBrowser::_columDidSelectWithoutSendingAction(KTBrowserColumn* column)
{
    // The column must be in _columns, or the loop below empties the whole list. With columns 0 to
    // 3 and a selection in column 1, columns 3 and 2 are removed and the chosen item's column
    // opens at index 2.
    KTRef<KTBrowserColumn> keep = KTRef<KTBrowserColumn>::retain(column);
    // Each removal and addition would otherwise lay out all columns; the single pass below
    // replaces them.
    _tileAfterColumnChanges = false;
    const int row = column->getTableView() ? column->getTableView()->getLastSelectedRow() : -1;
    bool changed = false;
    while (_columns->getCount() > 0 && _getLastColumn() != column) {
        _removeLastBrowserColumn();
        changed = true;
    }
    KTList* subitems = column->getSubitems();
    // The table's row is checked against the list, since an index without an item must not be
    // looked up. A row of -1, no selection, closes the columns to the right and opens none.
    if (row >= 0 && subitems && row < subitems->getCount()) {
        KTObject* subitem = subitems->getObjectAtIndex(row);
        if (_browserItemHasSubitems(subitem)) {
            _addBrowerColumnWithItem(subitem);
            changed = true;
        }
    }
    // The flag must be on again before leaving, or later single additions and removals would not
    // be laid out.
    _tileAfterColumnChanges = true;
    if (changed) {
        _updateColumnGeometry();
        tile();
    }
    // Scrolling comes after tiling because it uses the last column's final frame.
    _scrollLastColumnToVisible();
}

void KTBrowser::_columDidSelect(KTBrowserColumn* column)
{
    _columDidSelectWithoutSendingAction(column);
    sendAction();
}

void KTBrowser::_columDidDoubleClick(KTBrowserColumn* column)
{
    // The selection is settled first, so a double-click handler that asks for the selected path
    // gets the clicked item.
    _columDidSelectWithoutSendingAction(column);
    sendDoubleAction();
}

KTList* KTBrowser::getSelectedItemPath()
{
    KTList* path = KTNewObject<KTList>();
    // The list is new for each call and autoreleased: callers may change it, as the level methods
    // do, but must retain it to keep it. Columns without a selected row add nothing, so the path
    // can be shorter than the column list.
    path->autorelease();
    for (int i = 0; i < _columns->getCount(); ++i) {
        KTBrowserColumn* column = columnAt(i);
        KTTableView* table = column->getTableView();
        KTList* subitems = column->getSubitems();
        const int row = table ? table->getLastSelectedRow() : -1;
        if (row >= 0 && subitems && row < subitems->getCount())
            path->addObject(subitems->getObjectAtIndex(row));
    }
    return path;
}

KTList* KTBrowser::getSelectedItems()
{
    KTBrowserColumn* last = _getLastColumn();
    if (!last)
        return nullptr;
    KTList* items = last->getSelectedItems();
    // A column just opened has no selection yet; the item that opened it is selected one column to
    // the left. With a single column the empty list is returned as it is.
    if (items->getCount() == 0 && _columns->getCount() >= 2)
        items = columnAt(_columns->getCount() - 2)->getSelectedItems();
    return items;
}

KTObject* KTBrowser::getSelectedItem()
{
    KTList* items = getSelectedItems();
    return items && items->getCount() == 1 ? items->getObjectAtIndex(0) : nullptr;
}

int KTBrowser::getRowIndexForItem(KTObject* item)
{
    // The answer is the row in the first column that lists the item; it does not tell which column
    // that is. A null item gives -1.
    for (int i = 0; item && i < _columns->getCount(); ++i) {
        if (KTList* subitems = columnAt(i)->getSubitems()) {
            const int row = subitems->getIndexOfObject(item);
            if (row >= 0)
                return row;
        }
    }
    return -1;
}

void KTBrowser::selectItem(KTObject* item)
{
    KTBrowserColumn* last = _getLastColumn();
    KTList* subitems = last ? last->getSubitems() : nullptr;
    // Only the last column is searched. An item listed further left, a null item or an unknown one
    // changes nothing and sends no action.
    const int row = subitems && item ? subitems->getIndexOfObject(item) : -1;
    if (row < 0 || !last->getTableView())
        return;
    last->getTableView()->selectRow(row, false);
    _columDidSelect(last);
}

void KTBrowser::setSelectedItemPath(KTList* path)
{
    if (_columns->getCount() == 0)
        return;
    // The working copy is consumed below, so the caller's list stays unchanged.
    KTRef<KTList> remaining = KTRef<KTList>::adopt(KTNewObject<KTList>());
    if (path)
        remaining->addObjectsFromList(path);
    // The columns that already show the path stay as they are.
    int kept = 1;
    // Column 0 shows the root, and column n shows the subitems of path item n - 1. With columns
    // for root, A and B and the path A, C, A's column is kept, B's does not match C and goes, and
    // C is left to be selected in A's column.
    while (kept < _columns->getCount() && remaining->getCount() > 0) {
        KTObject* item = columnAt(kept)->getItem();
        KTObject* wanted = remaining->getObjectAtIndex(0);
        if (item != wanted && !(item && item->isEqualTo(wanted)))
            break;
        remaining->removeObjectAtIndex(0);
        ++kept;
    }
    while (_columns->getCount() > kept)
        _removeLastBrowserColumn();
    // The whole path is already shown by the kept columns, so the last of them must have no
    // selection. A null or empty path ends here with the root column alone.
    if (remaining->getCount() == 0) {
        if (KTTableView* table = _getLastColumn()->getTableView())
            table->deselectAllRows();
    }
    // Each selection may open the column in which the next item is looked up, so the last column
    // is fetched anew each time. The first item not found ends the walk and leaves the part
    // selected so far.
    for (int i = 0; i < remaining->getCount(); ++i) {
        KTBrowserColumn* last = _getLastColumn();
        KTList* subitems = last->getSubitems();
        const int row = subitems ? subitems->getIndexOfObject(remaining->getObjectAtIndex(i)) : -1;
        if (row < 0 || !last->getTableView())
            break;
        last->getTableView()->selectRow(row, false);
        _columDidSelectWithoutSendingAction(last);
    }
    // One action covers the whole path; it is sent even when the path was already selected or only
    // partly found.
    sendAction();
}

void KTBrowser::selectPreviousLevel()
{
    // The path comes back autoreleased, so it is retained while the selection changes.
    KTRef<KTList> path = KTRef<KTList>::retain(getSelectedItemPath());
    if (path->getCount() == 0)
        return;
    path->removeLastObject();
    setSelectedItemPath(path.get());
    const int count = _columns->getCount();
    // The shortened path leaves the last column without a selection, so focus goes to the one
    // before it, where the path now ends. From path A, B that is the root column, with A selected.
    if (count >= 2)
        columnAt(count - 2)->getTableView()->makeFirstResponder();
    else if (count == 1)
        columnAt(0)->getTableView()->makeFirstResponder();
    else
        makeFirstResponder();
}

void KTBrowser::selectNextLevel()
{
    KTRef<KTList> path = KTRef<KTList>::retain(getSelectedItemPath());
    KTObject* last = path->getCount() > 0 ? path->getLastObject() : nullptr;
    // With nothing selected the last item is null, which yields the root's subitems, so the first
    // step right selects the first root item.
    KTList* subitems = _getSubitemsForBrowserItem(last);
    if (!subitems || subitems->getCount() == 0)
        return;
    KTObject* first = subitems->getObjectAtIndex(0);
    path->addObject(first);
    setSelectedItemPath(path.get());
    const int count = _columns->getCount();
    KTBrowserColumn* lastColumn = _getLastColumn();
    // When the new item opened a column of its own, its row is selected in the column before that
    // one, and that table gets the focus.
    if (lastColumn && lastColumn->getItem() == first && count >= 2)
        columnAt(count - 2)->getTableView()->makeFirstResponder();
    else if (count == 1)
        columnAt(0)->getTableView()->makeFirstResponder();
    else
        makeFirstResponder();
}

void KTBrowser::selectNextRow()
{
    if (KTBrowserColumn* last = _getLastColumn())
        last->getTableView()->selectNextRow();
}

void KTBrowser::selectPreviousRow()
{
    if (KTBrowserColumn* last = _getLastColumn())
        last->getTableView()->selectPreviousRow();
}

void KTBrowser::performSelectNextRow()
{
    if (KTBrowserColumn* last = _getLastColumn())
        last->getTableView()->performSelectNextRow();
}

void KTBrowser::performSelectPreviousRow()
{
    if (KTBrowserColumn* last = _getLastColumn())
        last->getTableView()->performSelectPreviousRow();
}

void KTBrowser::setNeedsDisplayItem(KTObject* item)
{
    for (int i = 0; i < _columns->getCount(); ++i)
        columnAt(i)->setNeedsDisplayItem(item);
}

void KTBrowser::reload()
{
    while (_columns->getCount() > 0)
        _removeLastBrowserColumn();
    // The cache is replaced before the root column is added, so its content comes from the source
    // and not from old lists.
    replaceCache();
    _addBrowerColumnWithItem(nullptr);
}

//==============================================================================
// Keys and actions

bool KTBrowser::handleEvent(KTEvent* event)
{
    // Repeats count like first presses, so holding an arrow key keeps moving. An arrow key is
    // reported as handled even when no move was possible; other events go on to KTView.
    if (event && (event->getEventType() == KTKeyDownEvent || event->getEventType() == KTKeyRepeatEvent)) {
        const int flags = event->getKeyFlags();
        if (flags & KTLeftArrowKeyFlag) {
            selectPreviousLevel();
            return true;
        }
        if (flags & KTRightArrowKeyFlag) {
            selectNextLevel();
            return true;
        }
        if (flags & KTDownArrowKeyFlag) {
            performSelectNextRow();
            return true;
        }
        if (flags & KTUpArrowKeyFlag) {
            performSelectPreviousRow();
            return true;
        }
    }
    return KTView::handleEvent(event);
}

void KTBrowser::sendActionNamed(KTString* name, KTResponder* responder)
{
    if (!name)
        return;
    KTRef<KTAction> action = KTRef<KTAction>::retain(KTAction::createWithName(name));
    // Without a responder the browser handles the action itself. The receiver is retained because
    // its handler may replace the browser's responder or release the browser while the call is
    // still running.
    KTRef<KTResponder> receiver = KTRef<KTResponder>::retain(responder ? responder : this);
    receiver->handleAction(action.get());
}

void KTBrowser::sendAction() { sendActionNamed(_actionName, _responder); }

void KTBrowser::sendDoubleAction() { sendActionNamed(_doubleClickActionName, _doubleClickResponder); }
