// The table view: dragging the selected rows out, reordering rows inside
// the table, drops that the delegate interprets, and autoscrolling while a
// drag hovers at the visible edge.
#include "KTUserInterface/Tables/KTTableView.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Events/KTTimer.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Pasteboard/KTDraggingInfo.h"
#include "KTUserInterface/Pasteboard/KTPasteboard.h"
#include "KTUserInterface/Views/KTRootView.h"

#include <atomic>
#include <cmath>

namespace {

// The dragging information of the last update over any table, for the
// autoscroll timer.
KTDraggingInfo* gLastDraggingInfo = nullptr;

// Starts at 1 because 0 marks a table that has not been given an identity yet.
std::atomic<uint64_t> gNextReorderingIdentity{1};

constexpr double kAutoscrollInterval = 0.05;
// The strips at the top and bottom of the visible area that autoscroll.
constexpr float kAutoscrollStrip = 5;
// Stored in _dropFeedback by the reordering update; while it is set, draggingUpdated lets the drop
// point follow the pointer and redraws on each move.
constexpr int kReorderDropFeedback = 3;

KTString* rowsType() { return KTSTR("KTTableViewRowsPBoardType"); }

// The timer takes a plain function and a context pointer; this turns the context back into the
// table. The pointer carries no reference, so the timer has to be stopped before the table goes
// away.
void autoscrollTable(void* table) { static_cast<KTTableView*>(table)->perfromDraggingAutoscroll(); }

// The storage must hold at least one int32_t; callers check the count first, and draggedRows
// checks the element size.
int32_t firstRow(KTStorage* rows) { return *static_cast<int32_t*>(rows->getElementAtIndex(0)); }

// The dragged rows of a reordering entry, nil when the entry holds none.
KTStorage* draggedRows(KTDictionary* reorderInfo)
{
    KTStorage* rows = reorderInfo ? KTCast<KTStorage>(reorderInfo->getObjectForKey(KTSTR("selectedRowNumbers"))) : nullptr;
    // The elements are read as int32_t through a raw pointer, so a storage with another element
    // size is refused.
    return rows && rows->getElementSize() == int(sizeof(int32_t)) ? rows : nullptr;
}

} // namespace

//==============================================================================
// Where a drop goes

int KTTableView::getRowForDropLocation(_KTPoint point)
{
    // Adding half a row height rounds to the nearest row boundary instead of the row under the
    // pointer. With a pitch of 20 and a row height of 18, y = 50 gives 59 / 20 and row 2, while y
    // = 51 gives 60 / 20 and row 3. A position outside the rows, or a pitch of zero, yields the
    // last row, which is -1 for an empty table.
    const float p = pitch();
    if (p <= 0)
        return _numberOfRows - 1;
    const float r = (std::floor(_rowHeight * 0.5f) + point.y) / p;
    if (r < 0 || r >= float(_numberOfRows) || int(r) == -1)
        return _numberOfRows - 1;
    return int(r);
}

uint64_t KTTableView::getReorderingIdentity()
{
    // Assigned on first use and then kept for the table's lifetime. The counter does not repeat,
    // whereas a memory address could be reused by a later table.
    if (_reorderingIdentity == 0)
        _reorderingIdentity = gNextReorderingIdentity++;
    return _reorderingIdentity;
}

void KTTableView::_setHighlightDropTarget(bool flag)
{
    if (flag == _dropTargetHighlighted)
        return;
    // The redraw is requested from the root view, not just the table, and only when the state
    // really changes.
    _dropTargetHighlighted = flag;
    if (KTRootView* root = getRootView())
        root->setNeedsDisplay();
}

//==============================================================================
// The drag source

int KTTableView::dragSelectedRows(_KTPoint pressPoint, _KTPoint pointer)
{
    // Returns -1 when no selected row is visible, 0 when nothing may be dragged or there is no
    // root view, and 1 once the drag has been handed to the root view. The first pass unites the
    // visible parts of the selected rows into the image's rectangle.
    KTStorage* rows = getSelectedRows();
    const _KTRect visible = getVisibleRect();
    _KTRect imageRect = KTZeroRect;
    bool any = false;
    for (int i = 0; i < rows->getCount(); ++i) {
        const _KTRect row = getRectForRow(*static_cast<int32_t*>(rows->getElementAtIndex(i)));
        if (!KTIntersectsRect(row, visible))
            continue;
        const _KTRect part = KTIntersectionRect(row, visible);
        // The first part is taken as it is; a union with the initial zero rectangle could stretch
        // the image to the origin.
        imageRect = any ? KTUnionRect(imageRect, part) : part;
        any = true;
    }
    if (!any || imageRect.width < 1 || imageRect.height < 1) {
        KTLog("KTTableView: Ups, no visible rect to drag ?!?!");
        return -1;
    }
    KTRef<KTImage> image = KTRef<KTImage>::adopt(KTNewObject<KTImage>());
    image->initOffscreenBitmapWithSizeAndColorDepth(KTMakeSize(imageRect.width, imageRect.height), -1, true);
    image->lockFocus();
    if (KTGraphicsContext* context = image->getGraphicsContext()) {
        // Shifts the origin so that drawRect can draw in table coordinates while the rows land at
        // the image's top left corner. Unselected rows between selected ones are not drawn. The
        // shift is undone before the focus is released.
        context->translateByPoint(KTMakePoint(-imageRect.x, -imageRect.y));
        for (int i = 0; i < rows->getCount(); ++i) {
            const _KTRect row = getRectForRow(*static_cast<int32_t*>(rows->getElementAtIndex(i)));
            if (KTIntersectsRect(row, visible))
                drawRect(KTIntersectionRect(row, visible));
        }
        context->translateByPoint(KTMakePoint(imageRect.x, imageRect.y));
    }
    image->unlockFocus();

    KTPasteboard* pasteboard = KTPasteboard::getDragPasteboard();
    // The reset has to come first, or it would wipe the reordering entry written next and the
    // delegate's data after it.
    pasteboard->reset();
    if (_rowReorderingAllowed)
        setupPasteboardForReordering(pasteboard);
    KTTableViewDelegate* delegate = delegateInterface();
    // The delegate stands first in the condition, so it can add its data even when reordering
    // alone would already permit the drag. If it declines, a table with reordering still drags.
    const bool allowed = (_dragEnabled && delegate && delegate->tableViewWillProvideSelectedObjects(this, pasteboard)) || _rowReorderingAllowed;
    KTRootView* root = getRootView();
    if (!allowed || !root)
        return 0;
    // The image starts where the rows are, moved by the pointer's travel since the press: rows at
    // (0, 40), a press at (10, 45) and a pointer at (14, 52) put it at (4, 47).
    const _KTPoint moved = KTMakePoint(imageRect.x + pointer.x - pressPoint.x, imageRect.y + pointer.y - pressPoint.y);
    // A table whose rows may be reordered offers the move its own drop answers with.
    const int operations = KTDragOperationGeneric | (_rowReorderingAllowed ? KTDragOperationMove : 0);
    root->dragImage(image.get(), transformPointToView(moved, nullptr), nullptr, pasteboard, operations);
    return 1;
}

void KTTableView::setupPasteboardForReordering(KTPasteboard* pasteboard)
{
    if (!pasteboard)
        return;
    // Despite its key, senderAddress holds the table's identity number. getOwnReorderingEntry
    // compares it to recognize a drag that began in this same table.
    KTDictionary* entry = KTDictionary::createWithObjectsAndKeys(
        KTNumber::createWithInt64Value(int64_t(getReorderingIdentity())), KTSTR("senderAddress"),
        getSelectedRows(), KTSTR("selectedRowNumbers"), nullptr);
    pasteboard->setObjectForType(entry, rowsType(), 1);
}

//==============================================================================
// The destination

KTDictionary* KTTableView::getOwnReorderingEntry(KTDraggingInfo* info)
{
    // Null unless this table allows reordering and the drag carries its own identity. Rows dragged
    // from another table therefore never count as a reordering here; they can only go to the
    // delegate.
    KTPasteboard* pasteboard = info && _rowReorderingAllowed ? info->getDraggingPasteboard() : nullptr;
    KTDictionary* entry = pasteboard ? KTCast<KTDictionary>(pasteboard->getObjectForType(rowsType())) : nullptr;
    KTNumber* sender = entry ? KTCast<KTNumber>(entry->getObjectForKey(KTSTR("senderAddress"))) : nullptr;
    if (!sender || uint64_t(sender->getInt64Value()) != getReorderingIdentity())
        return nullptr;
    return entry;
}

void KTTableView::stopAutoscroll()
{
    if (_autoscrollTimer) {
        _autoscrollTimer->invalidate();
        KTReleaseAndClear(_autoscrollTimer);
    }
}

int KTTableView::draggingEntered(KTDraggingInfo* info)
{
    // Entering is treated as a first update, so feedback and autoscrolling start without waiting
    // for the pointer to move.
    if (_dropEnabled || _rowReorderingAllowed)
        return draggingUpdated(info);
    return KTView::draggingEntered(info);
}

int KTTableView::draggingUpdated(KTDraggingInfo* info)
{
    if (!info)
        return KTDragOperationNone;
    const _KTPoint location = transformPointFromView(info->getDraggingLocation(), nullptr);
    if (!_dropEnabled && !_rowReorderingAllowed)
        return KTView::draggingUpdated(info);
    // Kept for the autoscroll timer, which replays this update while the pointer rests.
    KTAssign(gLastDraggingInfo, info);

    const _KTRect visible = getVisibleRect();
    const _KTRect bounds = getBounds();
    // Worked out afresh on each update. With the visible area from y = 100 to 300, the strips are
    // 100 to 105 and 295 to 300. A strip counts only while there is content beyond that edge, so
    // the step falls back to zero at either end of the table.
    _autoscrollStep = 0;
    if (KTPointInRect(location, KTMakeRect(visible.x, visible.y, visible.width, kAutoscrollStrip)) && visible.y != bounds.y)
        _autoscrollStep = -_rowHeight;
    else if (KTPointInRect(location, KTMakeRect(visible.x, visible.y + visible.height - kAutoscrollStrip, visible.width, kAutoscrollStrip))
             && visible.y + visible.height - 1 < bounds.y + bounds.height - 1)
        _autoscrollStep = _rowHeight;
    // A running timer is kept as long as the pointer stays in a strip; starting a new one on each
    // update would keep pushing back the next tick.
    if (_autoscrollStep != 0 && !_autoscrollTimer) {
        _autoscrollTimer = KTNewObject<KTTimer>();
        _autoscrollTimer->initWithFunction(&autoscrollTable, this, kAutoscrollInterval, true);
    } else if (_autoscrollStep == 0) {
        stopAutoscroll();
    }

    const int row = getRowForDropLocation(location);
    // The table's own rows are handled before the delegate is consulted, so it is never asked
    // about a reordering drag.
    if (KTDictionary* entry = getOwnReorderingEntry(info))
        return reorderDraggaingUpdated(info, entry);
    KTTableViewDelegate* delegate = delegateInterface();
    if (!delegate || !_dropEnabled)
        return KTDragOperationNone;
    const int operation = delegate->tableViewWillUpdateDraging(this, info->getDraggingPasteboard(), row);
    // The highlight changes only when the answer flips between none and some operation. While it
    // stays the same, the drop point is updated just for the reordering feedback.
    if (operation != KTDragOperationNone && !_dropTargetHighlighted) {
        _dropPoint = location;
        _setHighlightDropTarget(true);
    } else if (operation == KTDragOperationNone && _dropTargetHighlighted) {
        _setHighlightDropTarget(false);
    } else if (_dropFeedback == kReorderDropFeedback) {
        _dropPoint = location;
        setNeedsDisplay();
    }
    return operation;
}

void KTTableView::draggingExited(KTDraggingInfo* info)
{
    // Without this the timer would go on scrolling with the last known drag position after the
    // pointer has left.
    stopAutoscroll();
    _setHighlightDropTarget(false);
    if (!_dropEnabled)
        KTView::draggingExited(info);
}

bool KTTableView::prepareForDragOperation(KTDraggingInfo* info)
{
    // The drop has been made, so the rows must stop moving before its target row is computed.
    // Acceptance here is general; performDragOperation decides about the actual content.
    stopAutoscroll();
    if (_dropEnabled || _rowReorderingAllowed)
        return true;
    return KTView::prepareForDragOperation(info);
}

bool KTTableView::performDragOperation(KTDraggingInfo* info)
{
    if (!info)
        return false;
    const int row = getRowForDropLocation(transformPointFromView(info->getDraggingLocation(), nullptr));
    // The same precedence as during the update: a reordering drop is settled here and does not
    // reach the delegate.
    if (KTDictionary* entry = getOwnReorderingEntry(info))
        return performReorderDragOperation(info, entry);
    if (!_dropEnabled)
        return KTView::performDragOperation(info);
    if (KTTableViewDelegate* delegate = delegateInterface())
        return delegate->tableViewWillPerformDragging(this, info->getDraggingPasteboard(), row);
    _setHighlightDropTarget(false);
    return false;
}

void KTTableView::concludeDragOperation(KTDraggingInfo* info)
{
    if (!_dropEnabled && !_rowReorderingAllowed) {
        KTView::concludeDragOperation(info);
        return;
    }
    _setHighlightDropTarget(false);
}

void KTTableView::perfromDraggingAutoscroll()
{
    // Scrolling and the replayed update call out to other code, so the table holds itself until
    // the tick is done.
    KTRef<KTTableView> keep = KTRef<KTTableView>::retain(this);
    _KTRect visible = getVisibleRect();
    visible.y += _autoscrollStep;
    scrollRectToVisible(visible);
    // The pointer has not moved, but the rows have moved beneath it. Replaying the update finds
    // the new target row, and it ends the timer once the edge is reached. The information is held
    // separately because draggingUpdated assigns the global again.
    if (KTDraggingInfo* info = gLastDraggingInfo) {
        KTRef<KTDraggingInfo> held = KTRef<KTDraggingInfo>::retain(info);
        draggingUpdated(info);
    }
}

//==============================================================================
// Reordering

int KTTableView::reorderDraggaingUpdated(KTDraggingInfo* info, KTDictionary* reorderInfo)
{
    const _KTPoint location = transformPointFromView(info->getDraggingLocation(), nullptr);
    const int row = getRowForDropLocation(location);
    KTStorage* rows = draggedRows(reorderInfo);
    // Dropping at the first dragged row or right after it would leave it where it is, so neither
    // is offered. Dragging row 2, positions 2 and 3 are refused and 4 is accepted.
    if (rows && rows->getCount() > 0 && row != firstRow(rows) && row != firstRow(rows) + 1) {
        _dropPoint = location;
        _setHighlightDropTarget(true);
        _dropFeedback = kReorderDropFeedback;
        setNeedsDisplay();
        return KTDragOperationMove;
    }
    _setHighlightDropTarget(false);
    return KTDragOperationNone;
}

bool KTTableView::performReorderDragOperation(KTDraggingInfo* info, KTDictionary* reorderInfo)
{
    int row = getRowForDropLocation(transformPointFromView(info->getDraggingLocation(), nullptr));
    KTStorage* rows = draggedRows(reorderInfo);
    KTAssert(rows);
    KTAssert(rows->getCount() > 0);
    // Taking the row out moves everything below it up by one. Row 2 dropped at 5 therefore ends at
    // 4, while row 5 dropped at 2 stays at 2.
    if (firstRow(rows) < row)
        row -= 1;
    KTTableViewDataSource* source = dataSourceInterface();
    if (!source)
        return false;
    // The entry belongs to the pasteboard, so the rows are retained while the data source runs.
    KTRef<KTStorage> held = KTRef<KTStorage>::retain(rows);
    const bool moved = source->tableViewRequestsRowOrdering(rows, row);
    // The selection follows the moved row only if the data source reports success; the table
    // itself does not reorder anything.
    if (moved)
        selectRow(row);
    return moved;
}
