// The browser's column, its resizing scroller and its cell.
#include "KTUserInterface/Browsers/KTBrowserColumn.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Browsers/KTBrowser.h"
#include "KTUserInterface/Browsers/KTBrowserDataSource.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Tables/KTTableColumn.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTUserInterface/Views/KTScrollView.h"

#include <algorithm>

// Shows one level of a browser's item tree as a one-column table inside a scroll view. The table
// asks the column for its row count, values and cell preparation, and the column answers from the
// browser's subitem list for its item. Selections, double clicks and drags travel the other way,
// from the table through the column to the browser. With individual column widths a special
// scroller takes the plain one's place and hands presses on its bottom square to the browser's
// resizing. The cell draws an arrow for a branch, as the column tells it just before each drawing.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTBrowserColumn, KTResponder, KTBrowserColumn::setUpClassDescription)
KT_IMPLEMENT_CLASS_WITH_SETUP(KTBrowserColumnScroller, KTScroller, KTBrowserColumnScroller::setUpClassDescription)
KT_IMPLEMENT_CLASS_WITH_SETUP(KTBrowserDataField, KTTableDataField, KTBrowserDataField::setUpClassDescription)

namespace {

constexpr float kBranchArrowSize = 5;

// Describes a relationship whose holder does not own the destination; retained tells whether the
// holder still keeps a reference to it. The column's item is retained without being owned, while
// the pointers back to the browser and to the column are neither.
void columnNotOwned(KTRelationship* relationship, bool retained)
{
    relationship->setSourceOwnsDestination(false);
    relationship->setSourceRetainsDestination(retained);
}

} // namespace

//==============================================================================
// The column

void KTBrowserColumn::setUpClassDescription(KTClassDescription* d)
{
    columnNotOwned(KT_RELATIONSHIP_MEMBER(d, KTBrowserColumn, _item, "KTObject", false), true);
    KT_RELATIONSHIP_MEMBER(d, KTBrowserColumn, _tableView, "KTTableView", false);
    KT_RELATIONSHIP_MEMBER(d, KTBrowserColumn, _scrollView, "KTScrollView", false);
    columnNotOwned(KT_RELATIONSHIP_MEMBER(d, KTBrowserColumn, _browser, "KTBrowser", false), false);
}

void KTBrowserColumn::releaseObjects()
{
    KTReleaseAndClear(_item);
    if (_tableView) {
        // The table does not retain its source and delegate: it must not reach a freed column.
        _tableView->setTableViewDataSource(nullptr);
        _tableView->setTableViewDelegate(nullptr);
        // The table sends both its selection action and its double click to this column, so these
        // two pointers have to go as well.
        _tableView->setResponder(nullptr);
        _tableView->setDoubleClickResponder(nullptr);
    }
    KTReleaseAndClear(_tableView);
    KTReleaseAndClear(_scrollView);
    // Not retained, so it is cleared without a release.
    _browser = nullptr;
    KTResponder::releaseObjects();
}

void KTBrowserColumn::setItem(KTObject* item) { KTAssign(_item, item); }

// Builds the scroll view, its clip view's settings and a one-column table as the document view.
// _scrollView and _tableView keep the reference that KTNewObject gives, and releaseObjects gives
// it up. The table column and the scroller are held by a KTRef for the length of this call, so
// their new holders must keep them afterwards.
void KTBrowserColumn::setupViewsForBrowser(KTBrowser* browser)
{
    KTAssert(_scrollView == 0);
    KTAssert(_tableView == 0);
    _browser = browser;
    const _KTSize start = browser->getColumnSize();
    _scrollView = KTNewObject<KTScrollView>();
    _scrollView->setFrame(KTMakeRect(0, 0, start.width, start.height));
    _scrollView->setHasVerticalScroller(true);
    KTClipView* clip = _scrollView->getClipView();
    clip->setBackgroundColor(browser->getBackgroundColor());
    // Taken from the clip view once the frame and the scroller are set, so the table is sized to
    // the area that shows it and not to the whole scroll view.
    const _KTRect clipBounds = clip->getBounds();

    KTRef<KTTableColumn> column = KTRef<KTTableColumn>::adopt(KTNewObject<KTTableColumn>());
    column->setWidth(clipBounds.width);
    column->setDataPrototype(browser->getDataPrototype());
    column->setDataPrototypeTracksMouseDown(browser->dataPrototypeTracksMouseDown());

    _tableView = KTNewObject<KTTableView>();
    _tableView->setFrame(KTMakeRect(0, 0, clipBounds.width, clipBounds.height));
    _tableView->addTableColumn(column.get());
    _tableView->setTableViewDataSource(this);
    _tableView->setTableViewDelegate(this);
    _tableView->setResponder(this);
    // handleAction compares with this name and the double click's name below. Changing one side
    // alone would keep the browser from hearing of the action.
    _tableView->setActionName(KTSTR("KTBrowserColumnAction"));
    _tableView->setDoubleClickResponder(this);
    _tableView->setDoubleClickActionName(KTSTR("KTBrowserDoubleClickAction"));
    _tableView->setDrawsHorizontalGrid(false);
    _tableView->setDrawsVerticalGrid(false);
    _tableView->setIntercellSpacing(KTMakeSize(0, 0));
    _tableView->setDragEnabled(browser->isDragEnabled());
    _scrollView->setDocumentView(_tableView);

    if (browser->allowsInividualColumnWidths()) {
        KTRef<KTBrowserColumnScroller> scroller = KTRef<KTBrowserColumnScroller>::adopt(KTNewObject<KTBrowserColumnScroller>());
        scroller->setColumn(this);
        // In place of the scroller the scroll view made, tiled by it.
        if (KTScroller* plain = _scrollView->getVerticalScroller(); plain && plain->getSuperview() == _scrollView)
            _scrollView->removeSubview(plain);
        _scrollView->setVerticalScroller(scroller.get());
        _scrollView->addSubview(scroller.get());
    }
}

void KTBrowserColumn::setupGeometry()
{
    if (!_browser)
        return;
    KTBrowserDataSource* source = _browser->dataSourceInterface();
    // -1 stands for no height of the item's own and is also used without a data source. With a
    // browser row height of 18, an answer of -1 gives rows of 18 and an answer of 24 gives rows of
    // 24.
    const float own = source ? source->getRowHeightForBrowserItem(_browser, _item) : -1;
    if (_tableView)
        _tableView->setRowHeight(own == -1 ? _browser->getRowHeight() : own);
    // Without individual widths _width stays as it is: 120 at first, then whatever setWidth gave
    // it.
    if (_browser->allowsInividualColumnWidths())
        _width = _browser->_getColumnWidthForColumn(this);
}

void KTBrowserColumn::reload()
{
    if (_tableView)
        _tableView->reload();
}

// Asks the browser on each call and keeps no list here, so the rows follow the browser's cache.
KTList* KTBrowserColumn::getSubitems() { return _browser ? _browser->_getSubitemsForBrowserItem(_item) : nullptr; }

// Table row n is object n of the subitem list. With rows 0 and 2 of A, B, C selected, the result
// is A, C. Without subitems or a table the list is empty, not null.
KTList* KTBrowserColumn::getSelectedItems()
{
    KTList* items = KTNewObject<KTList>();
    items->autorelease();
    KTList* subitems = getSubitems();
    if (!subitems || !_tableView)
        return items;
    for (int row = 0; row < subitems->getCount(); ++row) {
        if (_tableView->isRowSelected(row))
            items->addObject(subitems->getObjectAtIndex(row));
    }
    return items;
}

// Goes on after a match, so each row with an equal item is redrawn, duplicates included. A null
// item marks nothing.
void KTBrowserColumn::setNeedsDisplayItem(KTObject* item)
{
    KTList* subitems = getSubitems();
    for (int row = 0; item && subitems && _tableView && row < subitems->getCount(); ++row) {
        if (subitems->getObjectAtIndex(row)->isEqualTo(item))
            _tableView->setNeedsDisplayRect(_tableView->getRectForRow(row));
    }
}

void KTBrowserColumn::setNeedsDisplayAllItems()
{
    if (_tableView)
        _tableView->setNeedsDisplayRect(_tableView->getVisibleRect());
}

void KTBrowserColumn::handleAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    if (_browser && name) {
        // The browser may let go of this column while it reacts to the selection or double click;
        // this reference keeps the column alive until the call returns.
        KTRef<KTBrowserColumn> keep = KTRef<KTBrowserColumn>::retain(this);
        if (name->isEqualToCString("KTBrowserColumnAction")) {
            _browser->_columDidSelect(this);
            return;
        }
        if (name->isEqualToCString("KTBrowserDoubleClickAction")) {
            _browser->_columDidDoubleClick(this);
            return;
        }
    }
    // Other actions, and every action once the browser is cleared, take the inherited way.
    KTResponder::handleAction(action);
}

int KTBrowserColumn::getTableViewRowCount(KTTableView*)
{
    KTList* subitems = _browser && _browser->getBrowserDataSource() ? getSubitems() : nullptr;
    return subitems ? subitems->getCount() : 0;
}

KTObject* KTBrowserColumn::getValueForTableViewRow(KTTableView*, int row, KTTableColumn*)
{
    if (!_browser || !_browser->getBrowserDataSource())
        return nullptr;
    KTList* subitems = getSubitems();
    // The list is fetched anew here and may be shorter than the count the table last got, so the
    // row is checked again.
    if (!subitems || row < 0 || row >= subitems->getCount())
        return nullptr;
    return _browser->_getValueForBrowserItem(subitems->getObjectAtIndex(row));
}

void KTBrowserColumn::tableViewWillDrawCell(KTTableView*, int row, KTTableColumn*, KTControl* cell)
{
    KTList* subitems = _browser ? getSubitems() : nullptr;
    const bool inList = subitems && row >= 0 && row < subitems->getCount();
    KTObject* subitem = inList ? subitems->getObjectAtIndex(row) : nullptr;
    // Set for leaves as well as branches, so a cell that draws several rows does not carry over an
    // arrow. A row outside the list counts as a leaf, and the browser is not asked to prepare it.
    if (KTBrowserDataField* field = KTCast<KTBrowserDataField>(cell))
        field->setIsLeaf(!(inList && _browser->_browserItemHasSubitems(subitem)));
    if (inList)
        _browser->willDrawItem(subitem, cell, this);
}

bool KTBrowserColumn::tableViewWillProvideSelectedObjects(KTTableView* table, KTPasteboard* pasteboard)
{
    return _browser && _browser->_tableColumnWillProvideSelectedObjects(this, table, pasteboard);
}

//==============================================================================
// The column scroller

void KTBrowserColumnScroller::setUpClassDescription(KTClassDescription* d)
{
    columnNotOwned(KT_RELATIONSHIP_MEMBER(d, KTBrowserColumnScroller, _column, "KTBrowserColumn", false), false);
}

// For a scroller 15 wide and 200 high this is the square at y = 185, 15 by 15. It reads
// _frame.height, so it has to be called before drawRect or handleEvent shortens the frame; with
// the frame cut to 185 it would give y = 170.
_KTRect KTBrowserColumnScroller::getHandleRect()
{
    const _KTRect bounds = getBounds();
    return KTMakeRect(bounds.x, _frame.height - bounds.width, bounds.width, bounds.width);
}

void KTBrowserColumnScroller::drawRect(_KTRect rect)
{
    const _KTRect handle = getHandleRect();
    // False while handleEvent runs the inherited handling. The frame is already shortened then,
    // and shortening it again would take the handle's height off twice.
    if (_keepsHandleSquareFree) {
        // The track and arrows end above the handle.
        const float height = _frame.height;
        _frame.height = height - _frame.width;
        KTScroller::drawRect(rect);
        _frame.height = height;
    } else {
        KTScroller::drawRect(rect);
    }
    KTGraphicsContext* context = getGraphicsContext();
    if (!context)
        return;
    // Looked up once: the answer, found or not, holds for the process.
    static KTImage* const resizer = [] {
        KTImage* image = KTImage::createWithResourceNamed(KTSTR("BrowserColumnResizer"));
        // The static pointer keeps the image for the life of the process, so it needs a reference
        // of its own.
        if (image)
            image->retain();
        return image;
    }();
    if (resizer) {
        resizer->drawAtPoint(KTMakePoint(handle.x, handle.y));
    } else if (KTAppearance* appearance = KTAppearance::getCurrentAppearance()) {
        // Without the image a push button background marks the handle.
        appearance->drawControlBackground(context, KTControlTypePushButton, handle, 4, 0, true, false, false);
    }
}

// A press on the handle goes to the browser's resizing and ends here. Everything else gets the
// inherited handling in the shortened frame, so the track and arrows react where they are drawn.
// Without a column or browser a press on the handle is handled like any other.
bool KTBrowserColumnScroller::handleEvent(KTEvent* event)
{
    if (event && event->getEventType() == KTMouseDownEvent && _column && _column->getBrowser()
        && KTPointInRect(transformPointFromScreen(event->getMouseLocation()), getHandleRect())) {
        _column->getBrowser()->_resizeColumnWithEvent(_column, event);
        return true;
    }
    const float height = _frame.height;
    _frame.height = height - _frame.width;
    // Tells drawRect that the frame is already short, should the inherited handling draw while it
    // runs.
    _keepsHandleSquareFree = false;
    const bool handled = KTScroller::handleEvent(event);
    _keepsHandleSquareFree = true;
    _frame.height = height;
    return handled;
}

//==============================================================================
// The browser cell

void KTBrowserDataField::setUpClassDescription(KTClassDescription* d) { KT_ATTRIBUTE_MEMBER(d, KTBrowserDataField, _isLeaf); }

void KTBrowserDataField::initObject()
{
    KTTableDataField::initObject();
    _isLeaf = true;
}

void KTBrowserDataField::setIsLeaf(bool flag) { _isLeaf = flag; }

bool KTBrowserDataField::isLeaf() { return _isLeaf; }

// A leaf, or a cell without a graphics context, draws as a plain table cell. A branch gives up a
// square at its right end, as wide as the cell is high, to the arrow.
void KTBrowserDataField::drawRect(_KTRect rect)
{
    KTGraphicsContext* context = getGraphicsContext();
    if (_isLeaf || !context) {
        KTTableDataField::drawRect(rect);
        return;
    }
    const _KTRect bounds = getBounds();
    const float h = bounds.height;
    const float w = bounds.width;
    context->saveState();
    // A cell of 200 by 18 at x = 0 clips its text to a width of 182 and puts the arrow at x = 200
    // - 1 - 9 = 190, y = 9. A cell narrower than it is high gets a clip width of 0, not a negative
    // one.
    context->addClipRect(KTMakeRect(bounds.x, bounds.y, std::max(0.0f, w - h), h));
    KTTableDataField::drawRect(rect);
    // The clip has to be gone before the arrow is drawn, as the arrow lies in the part it cuts
    // off.
    context->restoreState();
    KTAppearance::_drawArrow(context, KTEdgeRight, KTMakePoint(bounds.x + w - 1 - h / 2, h / 2), kBranchArrowSize);
}
