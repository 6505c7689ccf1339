// The table header view: drawing of the header cells and sort icons, the
// mouse (resizing, reordering, sort clicks) and the column menu.
#include "KTUserInterface/Tables/KTTableHeaderView.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Controls/KTControl.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Tables/KTTableColumn.h"
#include "KTUserInterface/Tables/KTTableView.h"
#include "KTUserInterface/Views/KTRootView.h"

#include <algorithm>

// Draws a table's column headers and turns mouse input on them into resizing, reordering, sorting,
// hiding and showing of columns. mouseDown decides what a press means and records it in
// gResizeIndex or gDragIndex; mouseMoved acts on whichever is set, and mouseUp clears both. These
// variables are shared by all header views, so they describe one press at a time. A secondary
// click goes through handleEvent, which keeps the clicked column in _menuColumn for the menu
// actions arriving in handleAction. Cell positions are not stored but summed from column widths
// and spacing whenever they are needed.
KT_IMPLEMENT_CLASS(KTTableHeaderView, KTRulerView)

namespace {

constexpr float kHeaderHeight = 20;
// Half the width of the zone around a column's right edge that resizes it.
constexpr float kResizeZone = 3;
// How much of the dragged cell's snapshot stays visible at either side.
constexpr float kDragImageMargin = 10;
// The column menu is at least as wide as the cell and this high.
constexpr float kMenuMinimumHeight = 10;

// One mouse drag at a time, whichever header it is in.
int gResizeIndex = -1;
// In both indices -1 means that no such drag is under way. A press sets at most one of them.
int gDragIndex = -1;
// Holds its own reference: prepareDragImage detaches a new snapshot into it, and the next press on
// a cell or mouseUp releases it.
KTImage* gDragImage = nullptr;
// The left edge of the snapshot in the header's coordinates.
float gDragImagePosition = 0;
// Made at first use and then kept; the index is the direction plus 1.
KTImage* gSortIcons[3] = {nullptr, nullptr, nullptr};

bool isDesigner()
{
    KTApplication* application = KTApplication::getApplication();
    return application && application->isUserInterfaceDesigner();
}

KTString* tableText(const char* text) { return KTLocale::getUserLocalizedCString(text, "Table"); }

// Four lines from x = 2 at y = 2, 4, 6 and 8, ending at the given x.
KTImage* makeSortIcon(const float (&ends)[4])
{
    KTImage* icon = KTNewObject<KTImage>();
    icon->initOffscreenBitmapWithSizeAndColorDepth(KTMakeSize(12, 12), -1, true);
    // Focus must be on the image before its context is fetched, and is given back below even if
    // there was no context.
    icon->lockFocus();
    if (KTGraphicsContext* context = icon->getGraphicsContext()) {
        KTAppearance* appearance = KTAppearance::getCurrentAppearance();
        context->setColor(appearance ? appearance->getBlackColor() : KTColor::createWithRGBValues(0, 0, 0));
        context->setLineWidth(1);
        for (int i = 0; i < 4; ++i)
            context->strokeLine(2, float(2 + 2 * i), ends[i], float(2 + 2 * i));
    }
    icon->unlockFocus();
    // The caller receives the new object's reference; gSortIcons keeps it.
    return icon;
}

} // namespace

KTTableHeaderView::KTTableHeaderView()
{
    // Because the indices are shared, creating a header view also ends a drag in another one.
    gResizeIndex = -1;
    gDragIndex = -1;
}

float KTTableHeaderView::getRulerWidth() { return kHeaderHeight; }

KTTableView* KTTableHeaderView::getTableView()
{
    // The document may have been replaced since: the kept table would be gone.
    KTView* document = getDocumentView();
    // The kept pointer is compared but not followed, so a table that is gone does no harm here. A
    // document of another class gives null, which callers must expect.
    if (!_tableView || document != _tableView)
        _tableView = document && document->isKindOfClassWithName(KTSTR("KTTableView")) ? static_cast<KTTableView*>(document) : nullptr;
    return _tableView;
}

int KTTableHeaderView::getResizeIndex() { return gResizeIndex; }

int KTTableHeaderView::getDragIndex() { return gDragIndex; }

float KTTableHeaderView::getDragImagePosition() { return gDragImagePosition; }

KTImage* KTTableHeaderView::getIconForSortOrderDirection(int direction)
{
    // All three icons are made together, so testing the first is enough.
    if (!gSortIcons[0]) {
        static const float unordered[4] = {8, 6, 10, 4};
        static const float ascending[4] = {4, 6, 8, 10};
        static const float descending[4] = {10, 8, 6, 4};
        gSortIcons[0] = makeSortIcon(unordered);
        gSortIcons[1] = makeSortIcon(ascending);
        gSortIcons[2] = makeSortIcon(descending);
    }
    // Accepted are -1 for unsorted, 0 for ascending and 1 for descending, which map to the icons
    // 0, 1 and 2.
    if (direction < -1 || direction > 1)
        return nullptr;
    return gSortIcons[direction + 1];
}

//==============================================================================
// Geometry

float KTTableHeaderView::getLeftCoordForColumnAtIndex(int index)
{
    KTTableView* table = getTableView();
    if (!table || index < 0)
        return 0;
    const float spacing = table->getIntercellSpacing().width;
    // The sum includes the column at the index, so the result is that column's right edge, and its
    // left edge is the result for index - 1. With widths 100 and 50 and a spacing of 2, index -1
    // gives 0, index 0 gives 102 and index 1 gives 154. An index past the end gives the right edge
    // of the last column.
    float right = 0;
    for (int i = 0; i <= index && i < table->getNumberOfColumns(); ++i)
        right += table->getTableColumnAtIndex(i)->getWidth() + spacing;
    return right;
}

_KTRect KTTableHeaderView::getHitRectForColumnAtIndex(int index)
{
    // With the widths 100 and 50 and a spacing of 2, column 1 starts at 102 and is 52 wide: the
    // spacing belongs to the cell on its left.
    const float left = getLeftCoordForColumnAtIndex(index - 1);
    return KTMakeRect(left, 0, getLeftCoordForColumnAtIndex(index) - left, getRulerWidth());
}

_KTRect KTTableHeaderView::getResizeRectForColumnAtIndex(int index)
{
    // For a right edge at 102 the zone runs from 99 to 105 and so reaches into the next column.
    return KTMakeRect(getLeftCoordForColumnAtIndex(index) - kResizeZone, 0, 2 * kResizeZone, getRulerWidth());
}

bool KTTableHeaderView::columnShowsSortingIcon(KTTableColumn* column)
{
    // The icon takes a square as wide as the header is high, 20, so a column must be wider than 40
    // to keep more than that for its title.
    return column && column->isSortingAllowed() && column->getWidth() > 2 * getRulerWidth();
}

_KTRect KTTableHeaderView::getSortingIconRectForControlRect(_KTRect rect)
{
    const float h = getRulerWidth();
    // The square at the right end: a cell from 0 to 102 has its icon square from 82 to 102.
    return KTMakeRect(rect.x + rect.width - h, rect.y, h, h);
}

//==============================================================================
// Drawing

void KTTableHeaderView::drawRect(_KTRect)
{
    KTTableView* table = getTableView();
    KTGraphicsContext* context = getGraphicsContext();
    if (!table || !context)
        return;
    const float spacing = table->getIntercellSpacing().width;
    KTList* selectedColumns = table->getSelectedColumns();
    // Taken before saveState, so that the rollback after the loop undoes the translations and
    // colours of all cells.
    const int stateIndex = context->getCurrentStateIndex();
    context->saveState();
    for (int i = 0; i < table->getNumberOfColumns(); ++i) {
        KTTableColumn* column = table->getTableColumnAtIndex(i);
        const float width = column->getWidth() + spacing;
        if (KTControl* prototype = column->getHeaderPrototype()) {
            // The prototype is filled anew for each column just before drawing, so nothing it held
            // from an earlier cell shows.
            prototype->setTitle(column->getTitle());
            const bool selected = table->isColumnSelectionEnabled() && selectedColumns && selectedColumns->containsObjectIdenticalTo(column);
            prototype->setIntValue(selected ? 1 : 0);
            // The frame stays at the origin; the context's translation puts the cell in its place.
            prototype->setFrame(KTMakeRect(0, 0, width, kHeaderHeight));
            const _KTRect bounds = prototype->getBounds();
            if (i == gDragIndex) {
                // The gap where the dragged column will land.
                KTAppearance* appearance = KTAppearance::getCurrentAppearance();
                context->setColor(appearance ? appearance->getDarkGrayColor() : KTColor::createWithRGBValues(0.333f, 0.333f, 0.333f));
                context->fillRect(bounds);
            } else {
                prototype->drawRect(bounds);
                if (columnShowsSortingIcon(column)) {
                    // A column that allows sorting but is not sorted shows the icon for -1,
                    // whatever direction it still stores.
                    if (KTImage* icon = getIconForSortOrderDirection(column->isSorting() ? column->getSortOrderDirection() : -1)) {
                        const _KTRect place = KTCenteredRect(getSortingIconRectForControlRect(bounds), icon->getSize());
                        icon->drawAtPoint(KTMakePoint(place.x, place.y));
                    }
                }
            }
        }
        // Done for a column without a header prototype too; otherwise the cells after it would
        // move left.
        context->translateByPoint(KTMakePoint(width, 0));
    }
    // The snapshot is positioned in header coordinates, so the translations must be undone first.
    // It is drawn last to lie above the cells.
    context->rollbackToStateIndex(stateIndex);
    if (gDragIndex != -1 && gDragImage)
        gDragImage->drawAtPoint(KTMakePoint(gDragImagePosition, 0));
}

//==============================================================================
// The mouse

void KTTableHeaderView::prepareDragImage(int index)
{
    // Needs a table and a valid index, both of which mouseDown has checked.
    KTTableView* table = getTableView();
    gDragImagePosition = getLeftCoordForColumnAtIndex(index - 1);
    // Releasing the old snapshot first leaves null if no new one can be made, and mouseMoved tests
    // for that before it drags.
    KTReleaseAndClear(gDragImage);
    const float width = table->getTableColumnAtIndex(index)->getWidth() + table->getIntercellSpacing().width;
    // The snapshot needs the window's pixels and a size to copy.
    if (getRootView() && width >= 1) {
        // The local reference releases the image if copying fails; detach hands it to gDragImage
        // on success.
        KTRef<KTImage> image = KTRef<KTImage>::adopt(KTNewObject<KTImage>());
        bool focused = false;
        // A window that cannot give its pixels leaves the column without a
        // snapshot: the press then neither reorders nor fails.
        KTException* failed = KTCatchException([&] {
            lockFocus();
            focused = true;
            image->initWithFocusedViewRect(KTMakeRect(gDragImagePosition, 0, width, kHeaderHeight));
        });
        // Focus is given back only if lockFocus returned, so the two calls stay paired when it
        // throws.
        if (focused)
            unlockFocus();
        if (!failed)
            gDragImage = image.detach();
    }
    // Requested after the copy: the next drawing fills the pressed cell with the gap, which must
    // not end up in the snapshot.
    setNeedsDisplay();
}

void KTTableHeaderView::mouseDown(_KTPoint point, int keyFlags, int clickCount)
{
    KTRulerView::mouseDown(point, keyFlags, clickCount);
    gResizeIndex = -1;
    gDragIndex = -1;
    _menuColumn = nullptr;
    KTTableView* table = getTableView();
    if (!table)
        return;
    const float h = getRulerWidth();
    for (int i = 0; i < table->getNumberOfColumns(); ++i) {
        // The resize zone of a column is tested before its own cell and before the next one. With
        // an edge at 102, a press at 103 lies in column 1 but resizes column 0.
        if (KTPointInRect(point, getResizeRectForColumnAtIndex(i))) {
            gResizeIndex = i;
            return;
        }
        if (!KTPointInRect(point, getHitRectForColumnAtIndex(i)))
            continue;
        KTTableColumn* column = table->getTableColumnAtIndex(i);
        if (table->isColumnSelectionEnabled()) {
            table->selectColumn(column);
            // The selection is drawn now, while gDragIndex is still -1. The snapshot copies the
            // window's pixels, so it then shows the selected cell and not its former look or the
            // gap.
            displayIfNeeded();
        }
        gDragIndex = i;
        // The same square that drawRect centres the icon in, here measured from the cell's right
        // edge in header coordinates.
        if (columnShowsSortingIcon(column) && KTPointInRect(point, KTMakeRect(getLeftCoordForColumnAtIndex(i) - h, 0, h, h))) {
            // A press on the icon sorts and must not start a drag.
            gDragIndex = -1;
            // Repeated clicks go from unsorted to ascending, then descending, then back to
            // unsorted. The stored direction stays 1 after the last step, so it is set to 0 when
            // sorting starts again.
            if (!column->isSorting()) {
                column->setSortOrderDirection(0);
                column->setIsSorting(true);
            } else if (column->getSortOrderDirection() == 0) {
                column->setSortOrderDirection(1);
            } else {
                column->setIsSorting(false);
            }
            return;
        }
        prepareDragImage(i);
        return;
    }
}

void KTTableHeaderView::resizeColumn(_KTPoint point, _KTPoint previousPoint)
{
    KTTableView* table = getTableView();
    const int count = table->getNumberOfColumns();
    KTTableColumn* column = table->getTableColumnAtIndex(gResizeIndex);
    if (!column)
        return;
    // The pointer's movement since the last event is added to the current width: from x = 150 to
    // 160 a width of 100 becomes 110.
    float width = column->getWidth() - previousPoint.x + point.x;
    if (width < column->getMinWidth())
        width = column->getMinWidth();
    // Tested after the minimum, so the maximum wins if the two limits contradict each other.
    if (width > column->getMaxWidth())
        width = column->getMaxWidth();
    column->setWidth(width);
    // The last column has none to its right that could fill the space.
    if (KTView* clipView = table->getEnclosingClipView(); clipView && gResizeIndex != count - 1) {
        // The columns to the right take up what the resized one gave back.
        const float visible = clipView->getBounds().width;
        // Each pass gives one pixel to every column below its maximum, which spreads the space
        // evenly: a gap of 5 over two such columns adds 3 and 2. A pass that widens nothing ends
        // the loop, which would otherwise run forever once all columns are at their maximum.
        bool widened = true;
        while (widened && visible > table->getColumnWidth()) {
            widened = false;
            for (int j = gResizeIndex + 1; j < count && visible > table->getColumnWidth(); ++j) {
                KTTableColumn* next = table->getTableColumnAtIndex(j);
                if (table->getMaxWidthOfColumnAtIndex(j) > next->getWidth()) {
                    next->setWidth(next->getWidth() + 1);
                    widened = true;
                }
            }
        }
    }
    // The right edge of the last column is the table's new width; the height is kept.
    table->setFrameSize(KTMakeSize(getLeftCoordForColumnAtIndex(count - 1), table->getFrame().height));
    // setWidth marks the table alone, so a view around it is marked as well: the superview in the
    // designer, else the scroll view, else the root view.
    if (isDesigner()) {
        if (KTView* superview = getSuperview())
            superview->setNeedsDisplay();
    } else if (KTView* scrollView = table->getEnclosingScrollView()) {
        scrollView->setNeedsDisplay();
    } else if (KTRootView* root = getRootView()) {
        root->setNeedsDisplay();
    }
}

void KTTableHeaderView::dragColumn(_KTPoint point, _KTPoint previousPoint)
{
    KTTableView* table = getTableView();
    const float headerWidth = getBounds().width;
    gDragImagePosition += point.x - previousPoint.x;
    // Needs the snapshot, which mouseMoved has checked. With a snapshot 102 wide in a header of
    // 400, the position stays between -92 and 390, so 10 pixels remain visible at either end.
    gDragImagePosition = std::max(kDragImageMargin - gDragImage->getSize().width, std::min(headerWidth - kDragImageMargin, gDragImagePosition));
    // The probe is held inside the header at a fixed height, so a pointer that has left the header
    // still finds a column.
    const _KTPoint probe = KTMakePoint(std::max(0.0f, std::min(headerWidth - 1, point.x)), 1);
    const int index = table->getTableColumnIndexForPoint(probe);
    if (index != -1 && index != gDragIndex) {
        // The move is made on trial and then tested. Without spacing, take a 50 wide column
        // dragged over a 200 wide one on its right: at x = 60 the wide column lies under the
        // pointer after the move, so the move is undone; at x = 210 the dragged column is there
        // and stays.
        table->moveColumnAtIndexToIndex(gDragIndex, index);
        // A narrow column under a wide one moves only once the pointer is
        // over the place it takes; otherwise it would flip back and forth.
        if (table->getTableColumnIndexForPoint(probe) == index) {
            // No column is passed, since the order of the columns changed and not the sorting
            // state of one.
            table->columnRequestsSorting(nullptr);
            // Must follow a move that stays: the gap is drawn at this index, and the next move
            // starts from it.
            gDragIndex = index;
            if (isDesigner()) {
                if (KTView* superview = getSuperview())
                    superview->setNeedsDisplay();
            }
        } else {
            // The same move with the indices exchanged restores the order, and gDragIndex remains
            // correct.
            table->moveColumnAtIndexToIndex(index, gDragIndex);
        }
    }
    setNeedsDisplay();
}

void KTTableHeaderView::mouseMoved(_KTPoint point, _KTPoint previousPoint, int)
{
    KTTableView* table = getTableView();
    if (!table)
        return;
    // Permissions are tested here and not at the press, so a press in a table that forbids the
    // change is still recorded but its moves do nothing. The designer may resize and reorder
    // regardless.
    if (gResizeIndex != -1 && (table->isColumnResizingAllowed() || isDesigner()))
        resizeColumn(point, previousPoint);
    else if (gDragIndex != -1 && (table->isColumnReorderingAllowed() || isDesigner()) && gDragImage)
        dragColumn(point, previousPoint);
}

void KTTableHeaderView::mouseUp(_KTPoint, int)
{
    // Columns were already moved and resized during the drag, so the release has nothing left to
    // apply and just clears the state.
    KTReleaseAndClear(gDragImage);
    gResizeIndex = -1;
    gDragIndex = -1;
    setNeedsDisplay();
}

bool KTTableHeaderView::handleEvent(KTEvent* event)
{
    // Forgets the column of an earlier menu before the event is looked at.
    _menuColumn = nullptr;
    KTTableView* table = getTableView();
    if (event && table && event->getEventType() == KTMouseDownEvent && event->getMouseButton() == KTSecondaryMouseButton) {
        // The event gives a screen position, while the hit rectangles are in the header's
        // coordinates.
        const _KTPoint point = transformPointFromScreen(event->getMouseLocation());
        for (int i = 0; i < table->getNumberOfColumns(); ++i) {
            const _KTRect hit = getHitRectForColumnAtIndex(i);
            if (!KTPointInRect(point, hit))
                continue;
            // The menu comes autoreleased; this reference keeps it alive while it runs.
            KTRef<KTMenu> menu = KTRef<KTMenu>::retain(getTableColumnMenuForColumnAtIndex(i));
            // With nothing to offer for the column, the event ends up with the superclass.
            if (!menu)
                continue;
            // Set before the menu runs, because the actions of its items act on this column.
            _menuColumn = table->getTableColumnAtIndex(i);
            // The lower left corner of the cell, so the menu opens directly beneath it.
            const _KTPoint below = transformPointToScreen(KTMakePoint(getLeftCoordForColumnAtIndex(i - 1), getRulerWidth()));
            menu->runAtPoint(below, -1, KTMakeSize(hit.width, kMenuMinimumHeight));
            return true;
        }
    }
    return KTRulerView::handleEvent(event);
}

//==============================================================================
// The column menu

KTMenu* KTTableHeaderView::getTableColumnMenuForColumnAtIndex(int index)
{
    KTTableView* table = getTableView();
    KTTableColumn* column = table ? table->getTableColumnAtIndex(index) : nullptr;
    // Covers both a missing table and an index without a column.
    if (!column)
        return nullptr;
    auto newMenu = [] {
        KTMenu* made = KTNewObject<KTMenu>();
        made->autorelease();
        made->setAutoenablesItems(false);
        return made;
    };
    KTMenu* menu = newMenu();
    if (column->isSortingAllowed()) {
        KTMenu* sort = newMenu();
        sort->addMenuItem(tableText("Ascending"), KTSTR("KTTableHeaderViewOderColumnAscendingAction"), nullptr, this);
        // The direction outlives sorting that was switched off, so a check mark also requires
        // isSorting.
        sort->getLastItem()->setChecked(column->isSorting() && column->getSortOrderDirection() == 0);
        sort->addMenuItem(tableText("Descending"), KTSTR("KTTableHeaderViewOderColumnDescendingAction"), nullptr, this);
        sort->getLastItem()->setChecked(column->isSorting() && column->getSortOrderDirection() == 1);
        menu->addMenuItem(tableText("Sort"), nullptr);
        menu->getLastItem()->setSubmenu(sort);
    }
    if (table->isColumnHidingAllowed()) {
        // With a single column left there is no item to hide it, so the menu cannot empty the
        // table.
        if (table->getNumberOfColumns() > 1)
            menu->addMenuItem(tableText("Hide"), KTSTR("KTTableHeaderViewHideColumnAction"), nullptr, this);
        KTList* hidden = table->getHiddenTableColumns();
        if (hidden && hidden->getCount() > 0) {
            KTMenu* show = newMenu();
            for (int i = 0; i < hidden->getCount(); ++i) {
                auto* hiddenColumn = static_cast<KTTableColumn*>(hidden->getObjectAtIndex(i));
                KTString* title = hiddenColumn->getTitle() ? hiddenColumn->getTitle() : KTSTR("");
                show->addMenuItem(title, KTSTR("KTTableHeaderViewShowColumnAction"), nullptr, this);
                // The tag is the position in the hidden list, by which handleAction finds the
                // column again.
                show->getLastItem()->setTag(i);
            }
            menu->addMenuItem(tableText("Show"), nullptr);
            menu->getLastItem()->setSubmenu(show);
        }
    }
    // A column that cannot be sorted, in a table that forbids hiding, has no menu at all.
    return menu->getItemCount() > 0 ? menu : nullptr;
}

void KTTableHeaderView::handleAction(KTAction* action)
{
    KTTableView* table = getTableView();
    KTString* name = action ? action->getName() : nullptr;
    // Without an action or a name nothing matches and the call falls through to the superclass. A
    // match therefore proves that the action is not null, which the use of its tag below relies
    // on.
    auto is = [name](const char* text) { return name && name->isEqualToCString(text); };
    // Both sort items: the chosen direction is switched on, or off when it is on.
    auto orderMenuColumn = [this](int direction) {
        KTTableColumn* column = _menuColumn;
        if (!column)
            return;
        if (!column->isSorting()) {
            column->setIsSorting(true);
            column->setSortOrderDirection(direction);
        } else if (column->getSortOrderDirection() == direction) {
            // Choosing the checked item switches sorting off and keeps the direction.
            column->setIsSorting(false);
        } else {
            column->setSortOrderDirection(direction);
        }
    };
    if (is("KTTableHeaderViewHideColumnAction")) {
        if (table && _menuColumn)
            table->hideTableColumn(_menuColumn);
        return;
    }
    if (is("KTTableHeaderViewShowColumnAction")) {
        KTList* hidden = table ? table->getHiddenTableColumns() : nullptr;
        // The tag picks the hidden column, which is then shown directly to the right of the
        // clicked one: a menu opened on column 2 puts it at index 3.
        const int tag = action->getSenderTag();
        // A tag from a menu built before the hidden list changed names no column.
        if (hidden && tag >= 0 && tag < hidden->getCount())
            table->showTableColumnAtIndex(static_cast<KTTableColumn*>(hidden->getObjectAtIndex(tag)), table->getIndexOfTableColumn(_menuColumn) + 1);
        return;
    }
    // Actions are told apart by text, so each name must equal the one given to its menu item
    // letter for letter.
    if (is("KTTableHeaderViewOderColumnAscendingAction")) {
        orderMenuColumn(0);
        return;
    }
    if (is("KTTableHeaderViewOderColumnDescendingAction")) {
        orderMenuColumn(1);
        return;
    }
    // Actions of other names are left to the superclass.
    KTRulerView::handleAction(action);
}
