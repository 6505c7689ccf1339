// The table view: mouse presses and drags, arrow keys, the keyboard focus
// on single cells with Tab navigation, and the context menu.
#include "KTUserInterface/Tables/KTTableView.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Tables/KTTableColumn.h"
#include "KTUserInterface/Views/KTRootView.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns key and mouse events into selection, editing, cell tracking, row drags and moves of the
// focused cell. handleEvent() sorts the events: keys go to the focused cell or move the selection,
// and a primary press leads to editing, to tracking of the cell or to trackPrimaryPress(), which
// fetches the following events itself. The focused cell is kept in _focusedRow and _focusedColumn,
// and a running editor is finished before they change. Keyboard navigation starts from the edited
// or focused cell and looks for the next one that takes the keyboard, going round the ends of the
// table; the delegate can refuse cells.
constexpr unsigned short kEscapeCharacter = 27;

bool isEscape(KTString* entered) { return entered && entered->getLength() == 1 && entered->getCharacterAtIndex(0) == kEscapeCharacter; }

bool isTab(KTString* entered) { return entered && entered->isEqualToCString("\t"); }

} // namespace

//==============================================================================
// Events

bool KTTableView::handleEvent(KTEvent* event)
{
    if (!event)
        return KTView::handleEvent(event);
    const KTEventType type = event->getEventType();
    if (type == KTKeyDownEvent || type == KTKeyRepeatEvent) {
        KTString* entered = event->getEnteredString();
        // A focused cell gets every key except Escape, which drops the focus, and Tab, which goes
        // on to the base class. The arrow keys too reach the cell and do not move the selection
        // then.
        if (hasFocusedCell()) {
            if (isEscape(entered)) {
                removeFocus();
                return true;
            }
            if (!isTab(entered)) {
                startTrackingPrototypeWithEvent(event, _focusedRow, _focusedColumn);
                return true;
            }
        }
        // Compared as a whole, not as a mask: an arrow key with a further flag, such as Shift, is
        // left to the base class.
        if (event->getKeyFlags() == KTDownArrowKeyFlag) {
            selectNextRow();
            // A move by key is reported like a single click.
            sendActionWithClickCount(1);
            return true;
        }
        if (event->getKeyFlags() == KTUpArrowKeyFlag) {
            selectPreviousRow();
            sendActionWithClickCount(1);
            return true;
        }
        return KTView::handleEvent(event);
    }
    if (type != KTMouseDownEvent)
        return KTView::handleEvent(event);

    // The actions sent below may release the table, which is still used after them.
    KTRef<KTTableView> keep = KTRef<KTTableView>::retain(this);
    const _KTPoint point = transformPointFromScreen(event->getMouseLocation());
    const bool shift = (event->getKeyFlags() & KTShiftKeyFlag) != 0;
    const int clickCount = event->getClickCount();
    const KTMouseButton button = event->getMouseButton();

    if (hasFocusedCell())
        removeFocus();
    // A double click edits an editable column. Otherwise it selects the row and reports two
    // clicks, unless the prototype tracks the mouse itself: then it falls through and is handled
    // like any press.
    if (clickCount == 2 && button == KTPrimaryMouseButton) {
        KTTableColumn* column = getTableColumnForPoint(point);
        _lastClickedColumn = column;
        if (column) {
            if (column->isEditable()) {
                startEditingWithEvent(event);
                return true;
            }
            if (!column->dataPrototypeTracksMouseDown()) {
                const int row = getRowForPoint(point);
                // With Shift a selected row is taken out of the selection and an unselected one is
                // added to it.
                if (isRowSelected(row) && shift)
                    deselectRow(row);
                else
                    selectRow(row, shift);
                sendActionWithClickCount(2);
                return true;
            }
        }
    }
    if (getRootView() && !isFirstResponder() && button == KTPrimaryMouseButton)
        makeFirstResponder();
    // With Option held in a table of multiple selection, the events up to the release are
    // swallowed and the selection stays as it is. If the events run out first, the last one goes
    // to the base class.
    if (_multipleSelectionAllowed && (event->getKeyFlags() & KTOptionKeyFlag)) {
        KTEvent* last = event;
        for (;;) {
            KTEvent* next = getNextEvent();
            if (!next)
                return KTView::handleEvent(last);
            if (next->getEventType() == KTMouseUpEvent)
                return true;
            last = next;
        }
    }
    if (button != KTPrimaryMouseButton) {
        if (button == KTSecondaryMouseButton) {
            const int row = getRowForPoint(point);
            // A row outside the selection is selected first, while a press on a selected row keeps
            // the whole selection, so a context menu can serve several rows.
            if (!isRowSelected(row)) {
                selectRow(row);
                sendActionWithClickCount(1);
            }
        }
        return KTView::handleEvent(event);
    }

    KTTableColumn* column = getTableColumnForPoint(point);
    _lastClickedColumn = column;
    const int row = getRowForPoint(point);
    // Shift always means a change of the selection, so it keeps the press from the cell. If the
    // delegate refuses or no tracking starts, the press goes on as an ordinary one.
    if (!shift && column && row != -1 && column->dataPrototypeTracksMouseDown()) {
        KTTableViewDelegate* delegate = delegateInterface();
        if ((!delegate || delegate->tableViewWillTrackCell(this, row, column))
            && startTrackingPrototypeWithEvent(event, row, getIndexOfTableColumn(column)))
            return true;
    }
    bool handled = false;
    bool released = false;
    bool abandoned = false;
    _KTPoint lastPoint = point;
    const bool dragStarted = trackPrimaryPress(event, &handled, &released, &lastPoint, &abandoned);
    // The press was given up during the drag, so no further selection or action follows.
    if (abandoned)
        return true;
    if (!_multipleSelectionAllowed) {
        if (dragStarted)
            return true;
        // Still unhandled means that the pointer never left the one selected row. The action was
        // held back in case a drag began and is sent now, once.
        if (!handled) {
            const int under = getRowForPoint(lastPoint);
            if (!(isRowSelected(under) && getSelectedRows()->getCount() == 1))
                selectRow(under);
            sendActionWithClickCount(clickCount);
        }
    } else {
        // When the press ends with several rows selected, the action is sent again for the final
        // selection, even after a drag.
        if (getSelectedRows()->getCount() > 1)
            sendActionWithClickCount(clickCount);
        if (dragStarted)
            return true;
    }
    if (released)
        return true;
    // Reached when the events ended without a primary release. The press itself has been dealt
    // with, so null is passed on in its place.
    return KTView::handleEvent(nullptr);
}

// Follows a primary press until the release, the start of a drag or the end of the events, and
// returns true if a drag started. The caller must set handled and abandoned to false beforehand:
// the first is read before it is written, the second is only ever set to true. After an abandoned
// press, released and lastPoint are not filled in.
bool KTTableView::trackPrimaryPress(KTEvent* press, bool* handled, bool* released, _KTPoint* lastPoint, bool* abandoned)
{
    const bool shift = (press->getKeyFlags() & KTShiftKeyFlag) != 0;
    const int clickCount = press->getClickCount();
    const _KTPoint pressPoint = transformPointFromScreen(press->getMouseLocation());
    KTRef<KTEvent> current = KTRef<KTEvent>::retain(press);
    _KTPoint pointer = pressPoint;
    int anchorRow = -1;
    int pointerRow = -1;
    bool firstMove = true;
    bool dragStarted = false;
    while (current && current->getEventType() != KTMouseUpEvent && !dragStarted) {
        // The anchor is the first row the pointer touches and then stays fixed. A press on empty
        // space gets its anchor once the pointer comes onto a row.
        if (anchorRow == -1) {
            pointerRow = getRowForPoint(pointer);
            if (pointerRow != -1)
                anchorRow = pointerRow;
        }
        // The selection is changed and its action sent at most once in this block. On the only
        // selected row nothing happens yet and handled stays false.
        if (!*handled) {
            const int row = getRowForPoint(pointer);
            const bool selected = isRowSelected(row);
            if (!(selected && getSelectedRows()->getCount() == 1)) {
                // Only the press itself can deselect; a pointer that later moves onto a selected
                // row must not.
                if (current.get() == press && selected && shift)
                    deselectRow(row);
                else if (!selected)
                    selectRow(row, shift);
                *handled = true;
                sendActionWithClickCount(clickCount);
            }
        }
        KTEvent* next = getNextEvent();
        if (!next) {
            // Cleared so that released becomes false below.
            current = KTRef<KTEvent>();
            break;
        }
        if (next->getEventType() == KTMouseMovedEvent) {
            pointer = transformPointFromScreen(next->getMouseLocation());
            // A drag can begin only on the first move. With multiple selection it must go more
            // sideways than up or down: 5 across and 2 down starts a drag, 2 across and 5 down
            // draws out a range. With single selection the direction does not matter.
            if (firstMove && (_dragEnabled || _rowReorderingAllowed) && getRowForPoint(pointer) != -1
                && (std::fabs(pointer.x - pressPoint.x) > std::fabs(pointer.y - pressPoint.y) || !_multipleSelectionAllowed)) {
                // Below zero the press is abandoned, zero means no drag and the loop goes on,
                // above zero the drag has started and the loop ends.
                const int outcome = dragSelectedRows(pressPoint, pointer);
                if (outcome < 0) {
                    *abandoned = true;
                    return false;
                }
                dragStarted = outcome > 0;
            }
            if (_multipleSelectionAllowed && anchorRow != -1 && !dragStarted) {
                const _KTRect bounds = getBounds();
                // A pointer above or below the table is taken to its edge: with bounds from 0 to
                // 200, a y of 250 becomes 199.
                const float y = std::max(bounds.y, std::min(bounds.y + bounds.height - 1, pointer.y));
                const int newRow = getRowForPoint(KTMakePoint(pointer.x, y));
                // Below the last row of a table taller than its rows the
                // range stays as it is.
                if (newRow != -1 && newRow != pointerRow) {
                    // Selects every row from the anchor to the new row, both included, so a fast
                    // pointer leaves no gaps.
                    const int step = newRow >= anchorRow ? 1 : -1;
                    for (int r = anchorRow;; r += step) {
                        if (!isRowSelected(r))
                            selectRow(r, true);
                        if (r == newRow)
                            break;
                    }
                    const int low = std::min(anchorRow, newRow);
                    const int high = std::max(anchorRow, newRow);
                    // Walks from the old pointer row back towards the anchor and deselects what
                    // the new range leaves out. With anchor 3, old row 6 and new row 4, rows 6 and
                    // 5 are deselected and 4 stays. The anchor itself is never reached.
                    const int oldStep = pointerRow >= anchorRow ? -1 : 1;
                    for (int r = pointerRow; r != anchorRow; r += oldStep) {
                        if (r < low || r > high)
                            deselectRow(r);
                    }
                    pointerRow = newRow;
                }
            }
            firstMove = false;
        }
        // The event is kept by a reference of its own, as it is still read after the next one has
        // been fetched.
        current = KTRef<KTEvent>::retain(next);
    }
    *lastPoint = pointer;
    *released = current && current->getEventType() == KTMouseUpEvent && current->getMouseButton() == KTPrimaryMouseButton;
    return dragStarted;
}

//==============================================================================
// The focused cell

void KTTableView::removeFocus()
{
    // Done first, while the indexes are unchanged, so that the value is stored before the focus
    // goes. Row -1 then stands for no focus.
    if (isEditingCell())
        finishEditing();
    _focusedRow = -1;
    _focusedColumn = 0;
    setNeedsDisplay();
}

void KTTableView::setFocusedRowAndColumn(int row, KTTableColumn* column)
{
    if (isEditingCell())
        finishEditing();
    _focusedRow = row;
    // A null or unknown column falls back to column 0; the row is taken unchecked.
    _focusedColumn = column ? std::max(0, getIndexOfTableColumn(column)) : 0;
    setNeedsDisplay();
}

void KTTableView::startTrackingFocusedRowAndColumnWithEvent(KTEvent* event)
{
    if (hasFocusedCell())
        startTrackingPrototypeWithEvent(event, _focusedRow, _focusedColumn);
}

// Asks the delegate for editing first and then for tracking, so a cell refused for editing is
// still accepted if its prototype tracks the mouse and the delegate allows that. The column must
// not be null.
bool KTTableView::acceptsKeyboardInCell(int row, KTTableColumn* column)
{
    KTTableViewDelegate* delegate = delegateInterface();
    if (column->isEditable() && (!delegate || delegate->tableViewWillEditCell(this, row, column)))
        return true;
    return column->dataPrototypeTracksMouseDown() && (!delegate || delegate->tableViewWillTrackCell(this, row, column));
}

// Both arguments are read as the starting cell and overwritten with the cell found; if none takes
// the keyboard they keep their values.
void KTTableView::calcNextRowAndColumn(int* row, KTTableColumn** col)
{
    KTAssert(row);
    KTAssert(col);
    moveToCellTakingKeyboard(row, col, true);
}

void KTTableView::calcPreviousRowAndColumn(int* row, KTTableColumn** col)
{
    KTAssert(row);
    KTAssert(col);
    moveToCellTakingKeyboard(row, col, false);
}

void KTTableView::moveToCellTakingKeyboard(int* row, KTTableColumn** col, bool forward)
{
    const int columns = getNumberOfColumns();
    if (columns == 0 || _numberOfRows == 0)
        return;
    const int startRow = *row;
    KTTableColumn* startColumn = *col;
    // One pass over every cell, and the step in from a column not shown.
    for (int steps = 0; steps <= columns * _numberOfRows; ++steps) {
        // With 4 rows and 3 columns, going forward from the last column of row 3 leads to the
        // first column of row 0, and going back from there returns to the last column of row 3. A
        // column that is not in the list leads to the first cell in either direction.
        const int index = _columns->getIndexOfObjectIdenticalTo(*col);
        if (index < 0) {
            *row = 0;
            *col = getTableColumnAtIndex(0);
        } else if (forward && index == columns - 1) {
            *row = *row + 1 >= _numberOfRows || *row + 1 < 0 ? 0 : *row + 1;
            *col = getTableColumnAtIndex(0);
        } else if (!forward && index == 0) {
            *row = *row - 1 < 0 || *row - 1 >= _numberOfRows ? _numberOfRows - 1 : *row - 1;
            *col = getTableColumnAtIndex(columns - 1);
        } else {
            *col = getTableColumnAtIndex(forward ? index + 1 : index - 1);
        }
        // Tested after the move, so the starting cell comes up again only after all others: with 4
        // rows and 3 columns, on the 12th move.
        if (acceptsKeyboardInCell(*row, *col))
            return;
    }
    *row = startRow;
    *col = startColumn;
}

void KTTableView::_selectNextKeyboardNavigationTarget(int direction)
{
    int row;
    KTTableColumn* column;
    // The edited cell counts before the focused one. With neither, the table has no place to start
    // from and does nothing.
    if (isEditingCell()) {
        row = _editingRow;
        column = getTableColumnAtIndex(_editingColumn);
    } else if (hasFocusedCell()) {
        row = _focusedRow;
        column = getTableColumnAtIndex(_focusedColumn);
    } else {
        return;
    }
    if (direction > 0)
        calcNextRowAndColumn(&row, &column);
    else
        calcPreviousRowAndColumn(&row, &column);
    // No cell of the table takes the keyboard: the position did not move.
    if (row == -1 || !column || !(column->isEditable() || column->dataPrototypeTracksMouseDown()))
        return;
    // An editable column opens its editor, any other column gets the focus. Both calls first
    // finish an editor that is still open, so the value typed there is stored.
    if (column->isEditable()) {
        startEditingAtRowAndColumn(row, column);
        return;
    }
    setFocusedRowAndColumn(row, column);
}

void KTTableView::selectNextKeyboardNavigationTarget()
{
    // The table moves its own cell first; the base class is then called whether or not a cell was
    // found.
    _selectNextKeyboardNavigationTarget(1);
    KTView::selectNextKeyboardNavigationTarget();
}

void KTTableView::selectPreviousKeyboardNavigationTarget()
{
    _selectNextKeyboardNavigationTarget(-1);
    KTView::selectPreviousKeyboardNavigationTarget();
}

bool KTTableView::isKeyboardNavigationEnabled()
{
    // A focused cell keeps the navigation on, whatever the base class would say.
    if (hasFocusedCell())
        return true;
    return getRootView() && KTView::isKeyboardNavigationEnabled();
}

bool KTTableView::becomeKeyboardNavigationTarget() { return makeFirstResponder(); }

KTMenu* KTTableView::getContextMenuForPoint(_KTPoint point)
{
    if (KTTableViewDelegate* delegate = delegateInterface()) {
        // The row may be -1 when the point lies on no row. Without a menu from the delegate, the
        // view's own menu is used.
        if (KTMenu* menu = delegate->getContextMenuForTableViewRow(this, getRowForPoint(point)))
            return menu;
    }
    return getContextMenu();
}
