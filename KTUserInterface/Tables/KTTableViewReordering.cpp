// The table view: rows reordered by a drag inside the table (the pasteboard
// entry, the drop row and the destination side of such a drag), and the
// quiet shift of the selection when rows come or go above it.
#include "KTUserInterface/Tables/KTTableView.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Pasteboard/KTDraggingInfo.h"
#include "KTUserInterface/Pasteboard/KTPasteboard.h"
#include "KTUserInterface/Views/KTRootView.h"

#include <cmath>

namespace {

// Turns a drag of selected rows into a move within the table. setupPasteboardForReordering writes
// the selection into a pasteboard entry; while the drag hovers, reorderDraggaingUpdated reads such
// an entry, maps the pointer to a row and answers move or none; on release
// performReorderDragOperation maps the pointer again and asks the data source to reorder. The
// entry's rows are raw int32_t values, and the first one stands for the whole drag when a drop row
// is judged.
int32_t firstRowOf(KTStorage* rows) { return *static_cast<int32_t*>(rows->getElementAtIndex(0)); }

KTStorage* draggedRowsOf(KTDictionary* reorderInfo)
{
    return reorderInfo ? KTCast<KTStorage>(reorderInfo->getObjectForKey(KTSTR("selectedRowNumbers"))) : nullptr;
}

} // namespace

int KTTableView::getRowForDropLocation(_KTPoint point)
{
    const float p = pitch();
    if (p <= 0)
        return _numberOfRows - 1;
    // Half a row height is added first, so the result changes near the middle of a row instead of
    // at its top. With a row height of 17 and a pitch of 20, y = 31 gives (8 + 31) / 20 = 1.95,
    // row 1, and y = 32 gives row 2.
    const float r = (std::floor(_rowHeight * 0.5f) + point.y) / p;
    if (r < 0 || r >= float(_numberOfRows) || int(r) == -1)
        return _numberOfRows - 1;
    return int(r);
}

void KTTableView::_setHighlightDropTarget(bool flag)
{
    if (flag == _dropTargetHighlighted)
        return;
    _dropTargetHighlighted = flag;
    if (KTRootView* root = getRootView())
        root->setNeedsDisplay();
}

void KTTableView::setupPasteboardForReordering(KTPasteboard* pasteboard)
{
    if (!pasteboard)
        return;
    KTDictionary* entry = KTNewObject<KTDictionary>();
    entry->autorelease();
    entry->setObjectForKey(KTNumber::createWithInt64Value(int64_t(reinterpret_cast<intptr_t>(this))), KTSTR("senderAddress"));
    entry->setObjectForKey(getSelectedRows(), KTSTR("selectedRowNumbers"));
    pasteboard->setObjectForType(entry, KTSTR("KTTableViewRowsPBoardType"), 1);
}

int KTTableView::reorderDraggaingUpdated(KTDraggingInfo* info, KTDictionary* reorderInfo)
{
    const _KTPoint location = transformPointFromRootView(info->getDraggingLocation());
    const int row = getRowForDropLocation(location);
    KTStorage* rows = draggedRowsOf(reorderInfo);
    // Dropping a row on itself or on the next one changes nothing: for dragged row 3, a drop on 4
    // comes down to 3 in performReorderDragOperation.
    if (rows && rows->getCount() > 0 && row != firstRowOf(rows) && row != firstRowOf(rows) + 1) {
        _dropPoint = location;
        _setHighlightDropTarget(true);
        _dropFeedback = 3;
        setNeedsDisplay();
        return KTDragOperationMove;
    }
    _setHighlightDropTarget(false);
    return KTDragOperationNone;
}

bool KTTableView::performReorderDragOperation(KTDraggingInfo* info, KTDictionary* reorderInfo)
{
    int row = getRowForDropLocation(transformPointFromRootView(info->getDraggingLocation()));
    KTStorage* rows = draggedRowsOf(reorderInfo);
    KTAssert(rows);
    KTAssert(rows->getCount() > 0);
    // Taking the dragged row out shifts the rows below it up by one: row 2 dropped at 5 ends at 4.
    if (firstRowOf(rows) < row)
        --row;
    KTTableViewDataSource* source = dataSourceInterface();
    if (!source || !source->tableViewRequestsRowOrdering(rows, row))
        return false;
    selectRow(row, false);
    return true;
}

void KTTableView::_moveSelectedRows(int fromRow, int delta)
{
    // With nothing selected the -1 stays as it is for a fromRow of 0 or more.
    if (_lastSelectedRow >= fromRow)
        _lastSelectedRow += delta;
    if (!_selectedRows)
        return;
    for (int i = 0; i < _selectedRows->getCount(); ++i) {
        int32_t* row = static_cast<int32_t*>(_selectedRows->getElementAtIndex(i));
        if (*row >= fromRow)
            *row += delta;
    }
}
