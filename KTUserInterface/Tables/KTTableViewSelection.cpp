// The table view: selection of rows and columns, its notification, the
// table's actions and copying the selected rows as text.
#include "KTUserInterface/Tables/KTTableView.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Controls/KTControl.h"
#include "KTUserInterface/Pasteboard/KTPasteboard.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Tables/KTTableColumn.h"
#include "KTUserInterface/Tables/KTTableHeaderView.h"

#include <algorithm>

namespace {

// Keeps the table's selection and tells others about it. Rows live in two places:
// _lastSelectedRow, -1 for none, and, in multiple mode, the store _selectedRows, whose absence
// means single selection; isRowSelected and getSelectedRows hide the difference. Rows and columns
// exclude each other, so selectRow first empties the columns and selectColumn the rows. Selecting
// and deselecting end in notifyChangedSelection, which either tells the base class and the
// delegate or, while notifications are disabled, remembers that one is owed. Actions reach the
// table through handleAction and leave it through sendActionWithClickCount.
int32_t rowAt(KTStorage* rows, int index) { return *static_cast<int32_t*>(rows->getElementAtIndex(index)); }

KTStorage* newRowStore()
{
    // The caller owns the new store. Elements are held by value, which is what lets addElement
    // take the address of a local or a member; storage mode and size are set before the first
    // element goes in.
    KTStorage* rows = KTNewObject<KTStorage>();
    rows->setStoresElementsByReference(false);
    rows->setElementSize(sizeof(int32_t));
    return rows;
}

} // namespace

//==============================================================================
// Settings

void KTTableView::createOrDropSelectedRowStore()
{
    if (_multipleSelectionAllowed && !_selectedRows) {
        _selectedRows = newRowStore();
        // A row selected before keeps its place in the store.
        if (_lastSelectedRow != -1)
            _selectedRows->addElement(&_lastSelectedRow);
    } else if (!_multipleSelectionAllowed) {
        KTReleaseAndClear(_selectedRows);
    }
}

void KTTableView::setSelectionEnabled(bool flag)
{
    _selectionEnabled = flag;
    if (!flag) {
        _lastSelectedRow = -1;
        KTReleaseAndClear(_selectedRows);
    }
    setNeedsDisplay();
}

void KTTableView::setMultipleSelectionAllowed(bool flag)
{
    _multipleSelectionAllowed = flag;
    createOrDropSelectedRowStore();
}

//==============================================================================
// Rows

bool KTTableView::isRowSelected(int row)
{
    // With nothing selected _lastSelectedRow is -1 too, and the comparison below would report -1
    // as selected.
    if (row == -1)
        return false;
    if (row == _lastSelectedRow)
        return true;
    return _selectedRows && _selectedRows->containsElement(&row);
}

void KTTableView::scrollSelectedRowToVisible(int row)
{
    const _KTRect visible = getVisibleRect();
    const _KTRect bounds = getBounds();
    const float x = std::max(visible.x, bounds.x);
    float width = bounds.width;
    // The width is cut to the part in view so that the scroll stays vertical. With the view at x =
    // 100 and 300 wide, over a table 800 wide, the width becomes 100 + 300 - 2 - 100 = 298.
    if (x + width > visible.x + visible.width - 2)
        width = std::max(0.0f, visible.x + visible.width - 2 - x);
    scrollRectToVisible(KTMakeRect(x, float(row) * pitch(), width, _rowHeight));
}

void KTTableView::selectRow(int row, bool extend)
{
    // Row -1 is let through and means no row at all.
    if (!_selectionEnabled || row < -1 || row >= _numberOfRows)
        return;
    // deselectAllColumns sends its own notification, and at that moment the old row state is still
    // in place.
    if (_selectedColumns && _selectedColumns->getCount() > 0)
        deselectAllColumns();
    // Selecting the sole selected row again changes nothing, but with rows 2, 5 and 7 in the
    // store, selecting 5 without extend must go on and reduce them to 5.
    const bool alone = !_selectedRows || _selectedRows->getCount() == 1;
    if (row != -1 && isRowSelected(row) && alone)
        return;
    if (_lastSelectedRow != -1)
        setNeedsDisplayRect(getRectForRow(_lastSelectedRow));
    _lastSelectedRow = row;
    if (row != -1)
        setNeedsDisplayRect(getRectForRow(row));
    if (_selectedRows) {
        if (!extend) {
            if (_selectedRows->getCount() > 0) {
                // The rows about to lose their highlight are joined into one rectangle, cut to
                // what is in view; this has to happen before the store is emptied.
                _KTRect all = getRectForRow(rowAt(_selectedRows, 0));
                for (int i = 1; i < _selectedRows->getCount(); ++i)
                    all = KTUnionRect(all, getRectForRow(rowAt(_selectedRows, i)));
                setNeedsDisplayRect(KTIntersectionRect(all, getVisibleRect()));
                _selectedRows->removeAllElements();
            }
            if (row != -1) {
                _selectedRows->addElement(&row);
                setNeedsDisplayRect(getRectForRow(row));
            }
        } else if (row != -1) {
            // A row goes into the store once; a second copy would show up twice in
            // getSelectedRowNumbers and getSelectedObjects.
            if (!_selectedRows->containsElement(&row))
                _selectedRows->addElement(&row);
            setNeedsDisplayRect(getRectForRow(row));
        }
    }
    scrollSelectedRowToVisible(row);
    notifyChangedSelection();
}

void KTTableView::deselectRow(int row)
{
    if (!_selectionEnabled || !_selectedRows || !_selectedRows->containsElement(&row))
        return;
    _selectedRows->removeElement(&row);
    // The row added last among those left takes over: from 2, 7, 5, removing 5 leaves 7. An
    // emptied store gives -1, which keeps both records in agreement.
    _lastSelectedRow = _selectedRows->getCount() > 0 ? rowAt(_selectedRows, _selectedRows->getCount() - 1) : -1;
    setNeedsDisplayRect(getRectForRow(row));
    notifyChangedSelection();
}

void KTTableView::selectNextRow()
{
    if (_numberOfRows == 0)
        return;
    if (_lastSelectedRow == -1)
        selectRow(0);
    else if (_lastSelectedRow < _numberOfRows - 1)
        selectRow(_lastSelectedRow + 1);
}

void KTTableView::selectPreviousRow()
{
    // With nothing selected the walk starts from the end; in an empty table that is -1, which
    // selectRow takes as no row.
    if (_lastSelectedRow == -1)
        selectRow(_numberOfRows - 1);
    else if (_lastSelectedRow > 0)
        selectRow(_lastSelectedRow - 1);
}

void KTTableView::performSelectNextRow()
{
    selectNextRow();
    // The action goes out even when the selection could not move, as on the last row.
    sendActionWithClickCount(1);
}

void KTTableView::performSelectPreviousRow()
{
    selectPreviousRow();
    sendActionWithClickCount(1);
}

// In multiple mode this is the table's own store, which changes with the selection and must not be
// altered by the caller; in single mode it is an autoreleased copy with one row or none. It is not
// null, and the callers here rely on that.
KTStorage* KTTableView::getSelectedRows()
{
    if (_selectedRows)
        return _selectedRows;
    KTStorage* rows = newRowStore();
    rows->autorelease();
    if (_lastSelectedRow != -1)
        rows->addElement(&_lastSelectedRow);
    return rows;
}

KTList* KTTableView::getSelectedRowNumbers()
{
    KTStorage* rows = getSelectedRows();
    KTList* numbers = KTNewObject<KTList>();
    numbers->autorelease();
    for (int i = 0; i < rows->getCount(); ++i)
        numbers->addObject(KTNumber::createWithIntValue(rowAt(rows, i)));
    return numbers;
}

KTList* KTTableView::getSelectedObjects()
{
    KTTableViewDataSource* source = dataSourceInterface();
    if (_lastSelectedRow == -1 || !source)
        return nullptr;
    KTStorage* rows = getSelectedRows();
    KTList* objects = KTNewObject<KTList>();
    objects->autorelease();
    for (int i = 0; i < rows->getCount(); ++i) {
        // A row for which the source has no object is left out, so positions in the result need
        // not match those in getSelectedRows.
        if (KTObject* object = source->getObjectForTableViewRow(this, rowAt(rows, i)))
            objects->addObject(object);
    }
    return objects;
}

_KTRect KTTableView::getEnclosingRectForSelectedRows()
{
    KTStorage* rows = getSelectedRows();
    if (rows->getCount() == 0)
        return KTZeroRect;
    // The union also covers unselected rows in between: rows 2 and 9 give a rectangle from 2 to 9.
    _KTRect all = getRectForRow(rowAt(rows, 0));
    for (int i = 1; i < rows->getCount(); ++i)
        all = KTUnionRect(all, getRectForRow(rowAt(rows, i)));
    return all;
}

bool KTTableView::areSelectedRowsVisible()
{
    KTStorage* rows = getSelectedRows();
    const _KTRect visible = getVisibleRect();
    for (int i = 0; i < rows->getCount(); ++i) {
        // One row touching the visible part is enough; the others may lie outside it.
        if (KTIntersectsRect(getRectForRow(rowAt(rows, i)), visible))
            return true;
    }
    return false;
}

void KTTableView::scrollRowToVisible(int row) { scrollRectToVisible(getRectForRow(row)); }

void KTTableView::scrollRowRangeToVisible(KTRange range)
{
    if (range.length == 0) {
        scrollRowToVisible(range.location);
        return;
    }
    // Location 4 and length 3 give rows 4 and 4 + 3 - 1 = 6. A length of 0 would make the end the
    // row before the location, hence the case above.
    scrollRectToVisible(KTUnionRect(getRectForRow(range.location), getRectForRow(range.location + range.length - 1)));
}

//==============================================================================
// Columns

void KTTableView::selectColumn(KTTableColumn* column, bool extend)
{
    if (!_isColumnSelectionEnabled || !column || getIndexOfTableColumn(column) < 0)
        return;
    if (_selectedColumns->getCount() == 1 && _selectedColumns->getObjectAtIndex(0) == column)
        return;
    if (_lastSelectedRow != -1)
        deselectAllRows();
    if (!extend)
        _selectedColumns->removeAllObjects();
    _selectedColumns->addObject(column);
    _lastClickedColumn = column;
    setNeedsDisplay();
    if (KTTableHeaderView* header = getTableHeaderView())
        header->setNeedsDisplay();
    notifyChangedSelection();
}

void KTTableView::deselectColumn(KTTableColumn* column)
{
    if (_selectedColumns->containsObjectIdenticalTo(column))
        _selectedColumns->removeObjectIdenticalTo(column);
    // _lastClickedColumn must not go on naming a column that was just deselected.
    if (_lastClickedColumn == column)
        _lastClickedColumn = nullptr;
    setNeedsDisplay();
    if (KTTableHeaderView* header = getTableHeaderView())
        header->setNeedsDisplay();
    notifyChangedSelection();
}

void KTTableView::deselectAllColumns()
{
    _selectedColumns->removeAllObjects();
    setNeedsDisplay();
    if (KTTableHeaderView* header = getTableHeaderView())
        header->setNeedsDisplay();
    notifyChangedSelection();
}

KTTableColumn* KTTableView::getLastSelectedColumn()
{
    return static_cast<KTTableColumn*>(_selectedColumns ? _selectedColumns->getLastObject() : nullptr);
}

//==============================================================================
// Notification

void KTTableView::notifyChangedSelection()
{
    // Several changes while disabled collapse into one pending flag, so that a single notification
    // follows.
    if (_notificationDisableCount > 0) {
        _selectionChangePending = true;
        return;
    }
    KTView::notifyChangedSelection();
    if (KTTableViewDelegate* delegate = delegateInterface())
        delegate->tableViewDidChangeSelection(this);
    _selectionChangePending = false;
}

void KTTableView::disableChangedSelectionNotifications()
{
    // Calls nest. The count stops at INT8_MAX, 127, instead of overflowing.
    if (_notificationDisableCount < INT8_MAX)
        ++_notificationDisableCount;
}

void KTTableView::reenableChangedSelectionNotifications()
{
    if (_notificationDisableCount > 0)
        --_notificationDisableCount;
    // After two disables and three selected rows, the first call leaves the count at 1 and stays
    // silent; the second brings it to 0 and sends one notification for all three.
    if (_notificationDisableCount == 0 && _selectionChangePending)
        notifyChangedSelection();
}

void KTTableView::invalidateVisibleSelection()
{
    if (areSelectedRowsVisible())
        setNeedsDisplayRect(KTIntersectionRect(getEnclosingRectForSelectedRows(), getVisibleRect()));
}

void KTTableView::didBecomeFirstResponder()
{
    invalidateVisibleSelection();
    KTView::didBecomeFirstResponder();
}

bool KTTableView::willResignFirstResponder()
{
    invalidateVisibleSelection();
    return KTView::willResignFirstResponder();
}

//==============================================================================
// Actions

void KTTableView::setActionName(KTString* name) { KTAssign(_actionName, name); }

void KTTableView::setResponder(KTResponder* responder) { KTAssign(_responder, responder); }

void KTTableView::setDoubleClickActionName(KTString* name) { KTAssign(_doubleClickActionName, name); }

void KTTableView::setDoubleClickResponder(KTResponder* responder) { KTAssign(_doubleClickResponder, responder); }

void KTTableView::sendActionWithClickCount(int clickCount)
{
    KTString* name = nullptr;
    KTResponder* receiver = nullptr;
    // A double click needs both its name and its responder; lacking either, it goes out as the
    // ordinary action.
    if (clickCount == 2 && _doubleClickActionName && _doubleClickResponder) {
        name = _doubleClickActionName;
        receiver = _doubleClickResponder;
    } else if (_actionName && _responder) {
        name = _actionName;
        receiver = _responder;
    }
    if (!receiver)
        return;
    // Handling the action may drop or replace the responder; this reference keeps it alive until
    // handleAction returns.
    KTRef<KTResponder> keep = KTRef<KTResponder>::retain(receiver);
    KTRef<KTAction> action = KTRef<KTAction>::retain(KTAction::createWithName(name));
    receiver->handleAction(action.get());
}

// Names the table knows are handled here and end the call; the rest, a null action included, goes
// to the base class. KTCopy counts as known while text export is enabled.
void KTTableView::handleAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    if (name && name->isEqualTo(KTSTR("KTSelectAll"))) {
        for (int row = 0; row < _numberOfRows; ++row) {
            if (!isRowSelected(row))
                selectRow(row, true);
        }
        sendActionWithClickCount(1);
        return;
    }
    if (name && name->isEqualTo(KTSTR("KTStartEditingSelectedRowAction"))) {
        startEditingSelectedRow();
        return;
    }
    if (name && name->isEqualTo(KTSTR("KTTableViewEditingFinishedAction"))) {
        finishEditing();
        return;
    }
    if (name && name->isEqualTo(KTSTR("KTTableViewTrackingFinishedAction"))) {
        KTControl* control = action->getSendingControl();
        KTAssert(control);
        KTRef<KTTableView> keep = KTRef<KTTableView>::retain(this);
        // Should storing the value let go of the table, the reference above keeps it alive for
        // selectRow.
        takeValueAtRowAndColumn(control->getObjectValue(), _trackedRow, _trackedColumn);
        selectRow(_trackedRow);
        return;
    }
    if (name && name->isEqualTo(KTSTR("KTCopy")) && _assciiExportEnabled) {
        KTString* text = getAssciiExportString();
        // With no text the pasteboard is left alone, so an empty copy does not wipe its former
        // content.
        if (text && text->getLength() > 0) {
            KTPasteboard* pasteboard = KTPasteboard::getGeneralPasteboard();
            pasteboard->reset();
            pasteboard->setObjectForType(text, KTSTR("KTStringPboardType"), 0);
        }
        return;
    }
    KTView::handleAction(action);
}

bool KTTableView::validateActionName(KTString* name)
{
    if (name && name->isEqualTo(KTSTR("KTCopy")) && _assciiExportEnabled)
        return true;
    if (name && name->isEqualTo(KTSTR("KTSelectAll")))
        return true;
    // Editing needs a selected row and no edit already in progress.
    if (name && name->isEqualTo(KTSTR("KTStartEditingSelectedRowAction")) && hasSelectedRows() && !isEditingCell())
        return true;
    return KTView::validateActionName(name);
}

//==============================================================================
// Copying as text

KTString* KTTableView::getAssciiExportLineDelimiter() { return KTSTR("\n"); }

KTString* KTTableView::getAssciiExportFieldDelimiter() { return KTSTR("\t"); }

KTStringEncoding KTTableView::getAssciiExportStringEncoding() { return KTStringEncodingUTF8; }

KTString* KTTableView::getAssciiExportString()
{
    KTString* text = KTNewObject<KTString>();
    text->autorelease();
    KTString* lineDelimiter = getAssciiExportLineDelimiter();
    KTString* fieldDelimiter = getAssciiExportFieldDelimiter();
    // Counted, not read off the text: a first row of empty cells still ends
    // with a line delimiter.
    bool firstLine = true;
    // Walking the table instead of the store puts the text in table order, whatever order the rows
    // were selected in. Two rows of two columns come out as a, tab, b, newline, c, tab, d, without
    // a final delimiter.
    for (int row = 0; row < _numberOfRows; ++row) {
        if (!isRowSelected(row))
            continue;
        if (!firstLine)
            text->appendString(lineDelimiter);
        firstLine = false;
        for (int column = 0; column < getNumberOfColumns(); ++column) {
            KTControl* prototype = getTableColumnAtIndex(column)->getDataPrototype();
            // The delimiter goes in before the prototype check, so a column without one leaves an
            // empty field and later columns keep their place.
            if (column != 0)
                text->appendString(fieldDelimiter);
            if (!prototype)
                continue;
            prototype->setObjectValue(getValueAtRowAndColumn(row, column));
            if (KTString* cell = prototype->getStringValue())
                text->appendString(cell);
        }
    }
    text->makeImmutable();
    return text;
}

void KTTableView::_moveSelectedRows(int fromRow, int delta)
{
    if (_lastSelectedRow >= fromRow)
        _lastSelectedRow += delta;
    if (!_selectedRows)
        return;
    // Values are changed in place, so the order of the store stays. Rows 2, 5 and 7 with fromRow 5
    // and delta -1 become 2, 4 and 6. No notification goes out: the same rows remain selected
    // under new numbers.
    for (int i = 0; i < _selectedRows->getCount(); ++i) {
        int32_t* row = static_cast<int32_t*>(_selectedRows->getElementAtIndex(i));
        if (*row >= fromRow)
            *row += delta;
    }
}
