// The outline view: items and rows, expansion, selection by item, cells,
// drawing of triangles and the drop line, and reordering by drag.
#include "KTUserInterface/Tables/KTOutlineView.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Controls/KTControl.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Events/KTTimer.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Pasteboard/KTDraggingInfo.h"
#include "KTUserInterface/Pasteboard/KTPasteboard.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Tables/KTTableColumn.h"

#include <algorithm>

// Shows a tree as table rows by keeping two parallel sequences: _visibleItems holds the item of a
// row, _rows its level and its expandable and expanded marks. reload builds them from the data
// source's root items, expandItem inserts an item's subitems below it, and collapseItem takes them
// out, with the selection moving along. Code that changes one sequence must change the other, then
// set the number of rows and reload the table part. Items are matched by identity, save in
// revealPathToItem. In a reordering drag the view works out the place and the source does the
// move.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTOutlineView, KTTableView, KTOutlineView::setUpClassDescription)

namespace {

constexpr double kAutoexpandDelay = 0.666;
// Covers the hover circle: its radius of 8 plus half the line width of 3 reaches 9.5 from the
// triangle's centre, less than this margin alone.
constexpr float kTriangleRedrawMargin = 10;
constexpr float kHoverCircleRadius = 8;
constexpr float kHoverCircleLineWidth = 3;
constexpr float kDropLineWidth = 3;

KTString* itemsPasteboardType() { return KTSTR("KTOutlineViewItemsPBoardType"); }

// The identity that a dragged item travels under: the full address.
int64_t identityOf(KTObject* item) { return int64_t(reinterpret_cast<intptr_t>(item)); }

KTList* newAutoreleasedList()
{
    KTList* list = KTNewObject<KTList>();
    list->autorelease();
    return list;
}

// Cell values come through the table's value provider, so that the table's
// cache keeps what the outline data source answered.
KTObject* outlineValueProvider(KTTableView* table, int row, int column, KTObject*)
{
    auto* outline = static_cast<KTOutlineView*>(table);
    // The cast looks for the interface on an object held as a plain KTObject. One that does not
    // implement it gives null, and the cell then has no value.
    auto* source = dynamic_cast<KTOutlineViewDataSource*>(outline->getOutlineViewDataSource());
    KTObject* item = outline->getItemForRow(row);
    if (!source || !item)
        return nullptr;
    return source->getValueForOutlineViewItem(outline, item, outline->getTableColumnAtIndex(column));
}

} // namespace

void KTOutlineView::setUpClassDescription(KTClassDescription* d)
{
    // Both links are retained though not owned, which is why responderHierarchyWillBeReleased has
    // to let go of them.
    for (KTRelationship* relationship : {KT_RELATIONSHIP_MEMBER(d, KTOutlineView, _outlineViewDataSource, "KTObject", false),
             KT_RELATIONSHIP_MEMBER(d, KTOutlineView, _outlineViewDelegate, "KTObject", false)}) {
        relationship->setSourceOwnsDestination(false);
        relationship->setSourceRetainsDestination(true);
    }
    KT_ATTRIBUTE_MEMBER(d, KTOutlineView, _showsSubitemIndicatorForEmptyEntries);
}

void KTOutlineView::initObject()
{
    KTTableView::initObject();
    _rows.clear();
    // Makes the table fetch its cell values through outlineValueProvider, which finds the item of
    // a row with getItemForRow.
    setDataProvider(&outlineValueProvider, nullptr);
}

void KTOutlineView::releaseObjects()
{
    // The timer's target is this view, so it is stopped before anything it would use is released.
    stopAutoexpandTimer();
    KTReleaseAndClear(_outlineViewDataSource);
    KTReleaseAndClear(_outlineViewDelegate);
    _rows.clear();
    KTReleaseAndClear(_rootItems);
    KTReleaseAndClear(_visibleItems);
    KTTableView::releaseObjects();
}

// The view retains its source and delegate. If one of them in turn owns the view, the two keep
// each other alive, so the links are cut here already and not left to releaseObjects.
void KTOutlineView::responderHierarchyWillBeReleased()
{
    // The controller that owns the view is often its source and delegate.
    KTReleaseAndClear(_outlineViewDataSource);
    KTReleaseAndClear(_outlineViewDelegate);
    KTTableView::responderHierarchyWillBeReleased();
}

//==============================================================================
// Set-up

void KTOutlineView::setOutlineViewDataSource(KTObject* source) { KTAssign(_outlineViewDataSource, source); }

void KTOutlineView::setOutlineViewDelegate(KTObject* delegate) { KTAssign(_outlineViewDelegate, delegate); }

// The flag is read when a row record is made, so rows already shown keep their expandable mark
// until they are built again, as by reload.
void KTOutlineView::setShowsSubitemIndicatorForEmptyEntries(bool flag) { _showsSubitemIndicatorForEmptyEntries = flag; }

bool KTOutlineView::showsSubitemIndicatorForEmptyEntries() { return _showsSubitemIndicatorForEmptyEntries; }

KTOutlineViewDataSource* KTOutlineView::outlineSource() const
{
    return dynamic_cast<KTOutlineViewDataSource*>(_outlineViewDataSource);
}

KTOutlineViewDelegate* KTOutlineView::outlineDelegate() const
{
    return dynamic_cast<KTOutlineViewDelegate*>(_outlineViewDelegate);
}

// Null marks a leaf. An empty list counts as expandable only while the flag is set; such an item
// can be expanded but adds no rows.
bool KTOutlineView::isExpandableSubitemList(KTList* subitems)
{
    return subitems && (subitems->getCount() > 0 || _showsSubitemIndicatorForEmptyEntries);
}

//==============================================================================
// Items

KTObject* KTOutlineView::getItemForRow(int row)
{
    if (!_visibleItems || row < 0 || row >= _visibleItems->getCount())
        return nullptr;
    return _visibleItems->getObjectAtIndex(row);
}

int KTOutlineView::getRowForItem(KTObject* item)
{
    if (!_visibleItems || !item)
        return -1;
    // Searches the shown items by identity, so an equal but different object is not found. An item
    // inside a collapsed parent has no row either, and the queries below then answer false, -1 or
    // null.
    return _visibleItems->getIndexOfObjectIdenticalTo(item);
}

KTObject* KTOutlineView::getLastVisibleItem() { return _visibleItems ? _visibleItems->getLastObject() : nullptr; }

bool KTOutlineView::isItemExpanded(KTObject* item)
{
    const int row = getRowForItem(item);
    return isValidRow(row) && _rows[size_t(row)].expanded;
}

bool KTOutlineView::isItemExpandable(KTObject* item)
{
    const int row = getRowForItem(item);
    return isValidRow(row) && _rows[size_t(row)].expandable;
}

int KTOutlineView::getLevelForItem(KTObject* item)
{
    const int row = getRowForItem(item);
    return isValidRow(row) ? _rows[size_t(row)].level : -1;
}

// Goes through all rows on each call. expandItem and collapseItem compare its result before and
// after their work, since the width of column 0 depends on it. An empty view gives 0, like one
// with root rows only.
int KTOutlineView::getCurrentMaxLevel()
{
    int level = 0;
    for (const RowRecord& record : _rows)
        level = std::max(level, record.level);
    return level;
}

KTList* KTOutlineView::getExpandedItems()
{
    // Lists the items from top to bottom, so a parent comes before its expanded subitems;
    // setExpandedItems relies on that order.
    KTList* items = newAutoreleasedList();
    for (size_t row = 0; row < _rows.size(); ++row) {
        if (_rows[row].expanded)
            items->addObject(getItemForRow(int(row)));
    }
    return items;
}

KTList* KTOutlineView::getSubitemsForItem(KTObject* item)
{
    KTOutlineViewDataSource* source = outlineSource();
    // A null item asks the source for the root items.
    return source ? source->getSubitemsForOutlineViewItem(this, item) : nullptr;
}

KTList* KTOutlineView::getPathToItem(KTObject* item)
{
    int row = getRowForItem(item);
    if (!isValidRow(row))
        return nullptr;
    KTList* path = newAutoreleasedList();
    path->addObject(item);
    int level = _rows[size_t(row)].level;
    // Climbs by level and passes over rows that are not shallower. With levels 0, 1, 2, 2 and the
    // item of row 3, row 2 is skipped and rows 1 and 0 are put in front, which gives the items of
    // rows 0, 1 and 3. Level 0 ends the walk.
    for (--row; row >= 0 && level > 0; --row) {
        if (_rows[size_t(row)].level < level) {
            level = _rows[size_t(row)].level;
            path->insertObjectAtIndex(getItemForRow(row), 0);
        }
    }
    return path;
}

// Null is the answer for a root item and also for an item without a row; a caller that must tell
// them apart needs getRowForItem.
KTObject* KTOutlineView::getParentForItem(KTObject* item)
{
    const int row = getRowForItem(item);
    if (!isValidRow(row))
        return nullptr;
    const int level = _rows[size_t(row)].level;
    for (int above = row - 1; above >= 0; --above) {
        if (_rows[size_t(above)].level < level)
            return _rows[size_t(above)].expandable ? getItemForRow(above) : nullptr;
    }
    return nullptr;
}

// Searches the data source, not the shown rows, and expands nothing. The path can be given to
// setSelectedItemPath, which expands on its way. Matching uses isEqualTo, so the path holds the
// source's own objects, not necessarily the one passed in.
KTList* KTOutlineView::revealPathToItem(KTObject* item)
{
    if (!item)
        return nullptr;
    // Depth first, with the path to the current start kept on a stack.
    struct Level {
        KTList* subitems;
        int next;
    };
    // Holds the items entered on the way to the current level, so it is one shorter than the
    // stack: the root level was not entered through an item, and popping it finds the path empty.
    std::vector<KTObject*> path;
    std::vector<Level> stack;
    stack.push_back({getSubitemsForItem(nullptr), 0});
    while (!stack.empty()) {
        Level& top = stack.back();
        if (!top.subitems || top.next >= top.subitems->getCount()) {
            stack.pop_back();
            if (!path.empty())
                path.pop_back();
            continue;
        }
        // next is 0 only on the first visit to a level, so its subitems are scanned for a match
        // once, before the search goes deeper.
        if (top.next == 0) {
            // A match among the direct subitems wins over one deeper down.
            for (int i = 0; i < top.subitems->getCount(); ++i) {
                KTObject* candidate = top.subitems->getObjectAtIndex(i);
                if (candidate && candidate->isEqualTo(item)) {
                    KTList* found = newAutoreleasedList();
                    for (KTObject* step : path)
                        found->addObject(step);
                    found->addObject(candidate);
                    return found;
                }
            }
        }
        // Copied out before the push below, which may move the stack's storage and leave top
        // dangling. The index is advanced here too, so the return to this level goes on with the
        // next subitem.
        KTObject* start = top.subitems->getObjectAtIndex(top.next++);
        path.push_back(start);
        stack.push_back({getSubitemsForItem(start), 0});
    }
    return nullptr;
}

//==============================================================================
// Reload and expansion

void KTOutlineView::reload()
{
    disableChangedSelectionNotifications();
    // Items are kept, not row numbers, since the rows are about to be rebuilt. Selection and
    // expansion survive only for items that the source returns as the same objects.
    KTRef<KTList> selected = KTRef<KTList>::retain(getSelectedItems());
    KTOutlineViewDataSource* source = outlineSource();
    if (!source) {
        _rows.clear();
        if (_visibleItems)
            _visibleItems->removeAllObjects();
        setNumberOfRows(0);
    } else {
        const _KTRect visible = getVisibleRect();
        // Taken before _rows is replaced, because the expanded marks live there.
        KTRef<KTList> expanded = KTRef<KTList>::retain(getExpandedItems());
        KTList* top = source->getSubitemsForOutlineViewItem(this, nullptr);
        KTReleaseAndClear(_rootItems);
        _rootItems = KTNewObject<KTList>();
        if (top)
            _rootItems->addObjectsFromList(top);
        KTReleaseAndClear(_visibleItems);
        _visibleItems = KTNewObject<KTList>();
        _visibleItems->addObjectsFromList(_rootItems);
        // The new rows start from the default record and only their expandable mark is filled in;
        // setExpandedItems then opens what was open.
        _rows.assign(size_t(_rootItems->getCount()), RowRecord());
        for (int row = 0; row < _rootItems->getCount(); ++row)
            _rows[size_t(row)].expandable = isExpandableSubitemList(getSubitemsForItem(_rootItems->getObjectAtIndex(row)));
        setNumberOfRows(_rootItems->getCount());
        // Works through expandItem, so the delegate is told about the items that are opened again.
        setExpandedItems(expanded.get());
        const _KTRect bounds = getBounds();
        // Scrolls back only if both corners of the old visible part still lie in the new bounds.
        // The 1 taken off keeps the far corner on the last point inside that part.
        if (visible.width > 0 && visible.height > 0 && KTPointInRect(KTMakePoint(visible.x, visible.y), bounds)
            && KTPointInRect(KTMakePoint(visible.x + visible.width - 1, visible.y + visible.height - 1), bounds))
            scrollRectToVisible(visible);
    }
    KTTableView::reload();
    // Looks up the row of the kept items, so it has to wait until the expanded rows are back.
    setSelectedItems(selected.get());
    reenableChangedSelectionNotifications();
}

void KTOutlineView::expandItem(KTObject* item)
{
    const int row = getRowForItem(item);
    if (!isValidRow(row) || !_rows[size_t(row)].expandable || _rows[size_t(row)].expanded)
        return;
    const int maxLevel = getCurrentMaxLevel();
    if (KTOutlineViewDelegate* delegate = outlineDelegate())
        delegate->outlineViewWillExpandItem(this, item);
    // Kept: the delegate or the source may let go of the list meanwhile.
    KTRef<KTList> subitems = KTRef<KTList>::retain(getSubitemsForItem(item));
    _rows[size_t(row)].expanded = true;
    const int level = _rows[size_t(row)].level + 1;
    const int count = subitems ? subitems->getCount() : 0;
    // Inserting from the last subitem to the first at one place keeps their order: below row 2, C,
    // B and A go in at row 3 in turn and end as A in row 3, B in row 4 and C in row 5.
    for (int i = count - 1; i >= 0; --i) {
        KTObject* subitem = subitems->getObjectAtIndex(i);
        RowRecord record;
        record.level = level;
        // Asks the source one level ahead, so the row can show its triangle before the subitem is
        // opened.
        record.expandable = isExpandableSubitemList(getSubitemsForItem(subitem));
        _visibleItems->insertObjectAtIndex(subitem, row + 1);
        _rows.insert(_rows.begin() + row + 1, record);
    }
    setNumberOfRows(_visibleItems->getCount());
    // The selection is kept by row number, so selected rows below the item move down by the number
    // of inserted rows to stay with their items.
    _moveSelectedRows(row + 1, count);
    // The indent of the deepest level is part of column 0's width limits, so the columns are
    // fitted again only when that level changed.
    if (maxLevel != getCurrentMaxLevel())
        sizeColumnsToFit();
    // Calls the table's own reload; the override in this class would rebuild the rows and expand
    // them again.
    KTTableView::reload();
    if (KTOutlineViewDelegate* delegate = outlineDelegate())
        delegate->outlineViewDidExpandItem(this, item);
    setNeedsDisplay();
}

void KTOutlineView::removeRowBelow(int itemRow)
{
    const int removed = itemRow + 1;
    // A selected row that disappears hands its selection to the row at itemRow. That row is
    // selected first, so the selection is not empty in between.
    if (isRowSelected(removed)) {
        if (!isRowSelected(itemRow))
            selectRow(itemRow, true);
        deselectRow(removed);
    }
    _visibleItems->removeObjectAtIndex(removed);
    _rows.erase(_rows.begin() + removed);
    // The rows behind the removed one are now one lower in number, and the selection has to
    // follow. The caller sets the number of rows when it has finished removing.
    _moveSelectedRows(removed + 1, -1);
}

void KTOutlineView::collapseItem(KTObject* item)
{
    const int row = getRowForItem(item);
    if (!isValidRow(row) || !_rows[size_t(row)].expanded)
        return;
    // Keeps the item alive up to the delegate call at the end, even if the source drops it
    // meanwhile.
    KTRef<KTObject> keep = KTRef<KTObject>::retain(item);
    const int maxLevel = getCurrentMaxLevel();
    if (KTOutlineViewDelegate* delegate = outlineDelegate())
        delegate->outlineViewWillCollapseItem(this, item);
    // The rows that the expansion inserted go, whatever the model says now.
    const int level = _rows[size_t(row)].level;
    // With levels 0, 1, 2, 0 and row 1 expanded, collapsing row 0 first collapses row 1, which
    // removes row 2, then removes row 1 itself and stops at the next row of level 0. The inner
    // call tells the delegate about the nested item. Its expanded mark goes with its record, so
    // opening the outer item later shows it collapsed.
    while (isValidRow(row + 1) && _rows[size_t(row + 1)].level > level) {
        if (_rows[size_t(row + 1)].expanded)
            collapseItem(getItemForRow(row + 1));
        removeRowBelow(row);
    }
    setNumberOfRows(_visibleItems->getCount());
    _rows[size_t(row)].expanded = false;
    if (maxLevel != getCurrentMaxLevel())
        sizeColumnsToFit();
    KTTableView::reload();
    if (KTOutlineViewDelegate* delegate = outlineDelegate())
        delegate->outlineViewDidCollapseItem(this, item);
    setNeedsDisplay();
}

// The list must name a parent before its subitems, as expandItem ignores an item that has no row
// yet. Null collapses the roots and expands nothing.
void KTOutlineView::setExpandedItems(KTList* items)
{
    if (_rootItems) {
        // Loops over a copy, because the delegate is called on the way and a reload from there
        // replaces _rootItems.
        KTRef<KTList> roots = KTRef<KTList>::retain(KTList::createWithList(_rootItems));
        for (int i = 0; i < roots->getCount(); ++i) {
            KTObject* root = roots->getObjectAtIndex(i);
            if (!items || !items->containsObjectIdenticalTo(root))
                collapseItem(root);
        }
    }
    for (int i = 0; items && i < items->getCount(); ++i)
        expandItem(items->getObjectAtIndex(i));
}

// Opens the root items only; their subitems appear collapsed.
void KTOutlineView::expandAllRows()
{
    if (!_rootItems)
        return;
    KTRef<KTList> roots = KTRef<KTList>::retain(KTList::createWithList(_rootItems));
    for (int i = 0; i < roots->getCount(); ++i)
        expandItem(roots->getObjectAtIndex(i));
}

// Closing the roots closes the nested items too, as collapseItem works through the rows below an
// item.
void KTOutlineView::collapseAllRows()
{
    if (!_rootItems)
        return;
    KTRef<KTList> roots = KTRef<KTList>::retain(KTList::createWithList(_rootItems));
    for (int i = 0; i < roots->getCount(); ++i)
        collapseItem(roots->getObjectAtIndex(i));
}

// Unlike collapseAllRows, takes the root items from the source as it answers now; one without a
// row is ignored by collapseItem.
void KTOutlineView::collapseAllItems()
{
    KTRef<KTList> top = KTRef<KTList>::retain(getSubitemsForItem(nullptr));
    for (int i = top ? top->getCount() - 1 : -1; i >= 0; --i)
        collapseItem(top->getObjectAtIndex(i));
}

void KTOutlineView::expandSelectedRow()
{
    KTObject* item = getItemForRow(getLastSelectedRow());
    if (item && isItemExpandable(item) && !isItemExpanded(item))
        expandItem(item);
}

void KTOutlineView::collapseSelectedRow()
{
    // Climbs from the selected item to the first one that is open. With a leaf selected, its
    // parent closes, and removeRowBelow hands the selection to that parent.
    for (KTObject* item = getItemForRow(getLastSelectedRow()); item; item = getParentForItem(item)) {
        if (isItemExpandable(item) && isItemExpanded(item)) {
            collapseItem(item);
            return;
        }
    }
}

//==============================================================================
// Selection

KTObject* KTOutlineView::getSelectedItem() { return getItemForRow(getLastSelectedRow()); }

// No selection is reported as null, not as an empty list, so callers have to test the result
// before counting.
KTList* KTOutlineView::getSelectedItems()
{
    if (!hasSelectedRows())
        return nullptr;
    KTStorage* rows = getSelectedRows();
    KTList* items = newAutoreleasedList();
    for (int i = 0; i < rows->getCount(); ++i) {
        if (KTObject* item = getItemForRow(*static_cast<int32_t*>(rows->getElementAtIndex(i))))
            items->addObject(item);
    }
    return items->getCount() > 0 ? items : nullptr;
}

KTList* KTOutlineView::getSelectedItemsForClassName(KTString* className)
{
    KTList* selected = getSelectedItems();
    if (!selected || !className)
        return nullptr;
    KTList* items = newAutoreleasedList();
    for (int i = 0; i < selected->getCount(); ++i) {
        KTObject* item = selected->getObjectAtIndex(i);
        if (item->isKindOfClassWithName(className))
            items->addObject(item);
    }
    return items->getCount() > 0 ? items : nullptr;
}

// Answers with the source's objects for the items; items for which it gives none are left out, so
// the list can be shorter than the selection. Without a source or a selection the answer is null
// and the superresponder is not asked.
KTList* KTOutlineView::getSelectedObjects()
{
    KTOutlineViewDataSource* source = outlineSource();
    KTList* selected = getSelectedItems();
    if (!source || !selected)
        return nullptr;
    KTList* objects = newAutoreleasedList();
    for (int i = 0; i < selected->getCount(); ++i) {
        if (KTObject* object = source->getObjectForOutlineViewItem(this, selected->getObjectAtIndex(i)))
            objects->addObject(object);
    }
    return objects;
}

void KTOutlineView::setSelectedItem(KTObject* item)
{
    const int row = getRowForItem(item);
    if (row >= 0)
        selectRow(row, false);
}

void KTOutlineView::setSelectedItems(KTList* items)
{
    if (!items || items->getCount() == 0) {
        // Deselecting scrolls to the top, which a reload without selection must not do.
        if (hasSelectedRows())
            deselectAllRows();
        return;
    }
    disableChangedSelectionNotifications();
    if (!isMultipleSelectionAllowed()) {
        // With single selection the first listed item that has a row wins, and those without a row
        // are passed over.
        int chosen = -1;
        for (int i = 0; i < items->getCount() && chosen < 0; ++i)
            chosen = getRowForItem(items->getObjectAtIndex(i));
        if (chosen >= 0)
            selectRow(chosen, false);
        else if (hasSelectedRows())
            deselectAllRows();
    } else {
        // Compares the wanted with the present state and touches only rows that differ, so setting
        // the same selection again selects and deselects nothing.
        for (int row = 0; row < getNumberOfRows(); ++row) {
            const bool wanted = items->containsObjectIdenticalTo(getItemForRow(row));
            if (wanted && !isRowSelected(row))
                selectRow(row, true);
            else if (!wanted && isRowSelected(row))
                deselectRow(row);
        }
    }
    reenableChangedSelectionNotifications();
}

KTList* KTOutlineView::getSelectedItemPath()
{
    return hasSelectedRows() ? getPathToItem(getSelectedItem()) : nullptr;
}

// Selects a step, then opens it, which gives the next step its row. A step that has no row or does
// not open ends the walk, and the last step reached stays selected. The final step is selected but
// not expanded.
void KTOutlineView::setSelectedItemPath(KTList* path)
{
    KTRef<KTList> steps = KTRef<KTList>::retain(path);
    for (int i = 0; steps && i < steps->getCount(); ++i) {
        KTObject* item = steps->getObjectAtIndex(i);
        const int row = getRowForItem(item);
        if (row < 0)
            return;
        selectRow(row, false);
        if (i == steps->getCount() - 1)
            return;
        if (isItemExpandable(item) && !isItemExpanded(item))
            expandItem(item);
        if (!isItemExpanded(item))
            return;
    }
}

//==============================================================================
// Actions and events

void KTOutlineView::handleAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    if (name) {
        struct Entry {
            const char* name;
            void (KTOutlineView::*operation)();
        };
        // These names are served before the table's dispatch sees them. "autoexpand" is sent by
        // the hover timer and is not among the names that validateActionName accepts itself.
        static const Entry entries[] = {
            {"KTExpandSelectedRowAction", &KTOutlineView::expandSelectedRow},
            {"KTCollapseSelectedRowAction", &KTOutlineView::collapseSelectedRow},
            {"KTExpandAllRowsAction", &KTOutlineView::expandAllRows},
            {"KTCollapseAllRowsAction", &KTOutlineView::collapseAllRows},
            {"autoexpand", &KTOutlineView::autoexpand},
        };
        for (const Entry& entry : entries) {
            if (name->isEqualToCString(entry.name)) {
                (this->*entry.operation)();
                return;
            }
        }
    }
    KTTableView::handleAction(action);
}

bool KTOutlineView::validateActionName(KTString* name)
{
    if (name) {
        // The answer is true whatever is selected; with nothing to open or close, the operations
        // simply return.
        for (const char* own : {"KTExpandSelectedRowAction", "KTCollapseSelectedRowAction", "KTExpandAllRowsAction",
                 "KTCollapseAllRowsAction"}) {
            if (name->isEqualToCString(own))
                return true;
        }
    }
    return KTTableView::validateActionName(name);
}

bool KTOutlineView::handleEvent(KTEvent* event)
{
    if (event && event->getEventType() == KTMouseDownEvent && event->getMouseButton() == KTPrimaryMouseButton) {
        const _KTPoint point = transformPointFromScreen(event->getMouseLocation());
        const int row = getRowForPoint(point);
        // A row that cannot be expanded has a zero triangle rectangle, so a click there is left to
        // the table.
        if (row >= 0 && getTableColumnIndexForPoint(point) == 0 && KTPointInRect(point, getTriangleRectForRow(row))) {
            KTObject* item = getItemForRow(row);
            if (isItemExpanded(item))
                collapseItem(item);
            else
                expandItem(item);
            // Swallows the rest of the click up to the mouse-up, so that the table does not take
            // it for a selection or a drag. A null event ends the wait too.
            for (KTEvent* next = getNextEvent(); next && next->getEventType() != KTMouseUpEvent; next = getNextEvent()) {
            }
            return true;
        }
    }
    return KTTableView::handleEvent(event);
}

//==============================================================================
// Cells

KTObject* KTOutlineView::getValueAtRowAndColumn(int row, int column)
{
    return KTTableView::getValueAtRowAndColumn(row, column);
}

void KTOutlineView::takeValueAtRowAndColumn(KTObject* value, int row, int column)
{
    KTOutlineViewDataSource* source = outlineSource();
    KTObject* item = getItemForRow(row);
    KTTableColumn* shown = getTableColumnAtIndex(column);
    if (!source || !item || !shown)
        return;
    source->setValueForOutlineViewItem(this, value, item, shown);
    // The source has the new value now. The table's own cell goes back to the default value, so
    // the edited value is not kept in two places.
    setValueAtRowAndColumn(getDefaultValue(), row, column);
}

KTColor* KTOutlineView::getBackgroundColorAtRowAndColumn(int row, int column)
{
    // A delegate's answer is final, null included; the table's colour is used only without an
    // outline delegate. Text colour and font follow the same rule.
    if (KTOutlineViewDelegate* delegate = outlineDelegate())
        return delegate->getBackgroundColorForOutlineViewItem(this, getItemForRow(row), getTableColumnAtIndex(column));
    return KTTableView::getBackgroundColorAtRowAndColumn(row, column);
}

KTColor* KTOutlineView::getTextColorAtRowAndColumn(int row, int column)
{
    if (KTOutlineViewDelegate* delegate = outlineDelegate())
        return delegate->getTextColorForOutlineViewItem(this, getItemForRow(row), getTableColumnAtIndex(column));
    return KTTableView::getTextColorAtRowAndColumn(row, column);
}

KTFont* KTOutlineView::getFontForRowAndColumn(int row, int column)
{
    if (KTOutlineViewDelegate* delegate = outlineDelegate())
        return delegate->getFontForOutlineViewItem(this, getItemForRow(row), getTableColumnAtIndex(column));
    return KTTableView::getFontForRowAndColumn(row, column);
}

//==============================================================================
// Geometry and drawing

_KTRect KTOutlineView::getTriangleRectForRow(int row)
{
    if (!isValidRow(row) || !_rows[size_t(row)].expandable)
        return KTZeroRect;
    const float h = getRowHeight();
    const _KTRect rowRect = getRectForRow(row);
    // One square of row height per level: at level 2 with a row height of 18 the triangle spans x
    // 36 to 54. getTextRectForRowAndColumn indents the text by 3 * 18 = 54, right behind it.
    // drawCellInRect uses the same measure, and the two must change together or clicks miss the
    // drawn triangle.
    return KTMakeRect(float(_rows[size_t(row)].level) * h, rowRect.y, h, rowRect.height);
}

_KTRect KTOutlineView::getTriangleDrawRectForRow(int row)
{
    const _KTRect square = getTriangleRectForRow(row);
    // An empty rectangle stays empty; widening it would ask for a redraw around the view's origin.
    if (square.width == 0 && square.height == 0)
        return square;
    return KTMakeRect(square.x - kTriangleRedrawMargin, square.y - kTriangleRedrawMargin,
        square.width + 2 * kTriangleRedrawMargin, square.height + 2 * kTriangleRedrawMargin);
}

_KTRect KTOutlineView::getTextRectForRowAndColumn(int row, int column)
{
    _KTRect rect = KTTableView::getTextRectForRowAndColumn(row, column);
    if (column == 0 && isValidRow(row)) {
        const float indent = float(_rows[size_t(row)].level + 1) * getRowHeight();
        rect.x += indent;
        rect.width -= indent;
    }
    return rect;
}

float KTOutlineView::getMinWidthOfColumnAtIndex(int index)
{
    const float width = KTTableView::getMinWidthOfColumnAtIndex(index);
    // Makes room for the deepest indent shown: level 2 and a row height of 18 add 54. The maximum
    // below grows by the same amount, so the range left for the text does not depend on the depth.
    return index == 0 ? width + float(getCurrentMaxLevel() + 1) * getRowHeight() : width;
}

float KTOutlineView::getMaxWidthOfColumnAtIndex(int index)
{
    const float width = KTTableView::getMaxWidthOfColumnAtIndex(index);
    return index == 0 ? width + float(getCurrentMaxLevel() + 1) * getRowHeight() : width;
}

void KTOutlineView::drawCellInRect(KTControl* prototype, _KTRect rect, int column, int row)
{
    // Painted before the indent is taken off, so the colour also fills the space around the
    // triangle.
    KTColor* background = getBackgroundColorAtRowAndColumn(row, column);
    if (background)
        drawCellBackgroundInRect(rect, background);
    KTGraphicsContext* context = getGraphicsContext();
    if (column == 0 && isValidRow(row) && context) {
        // A copy, since the delegate is called further down and could change _rows.
        const RowRecord record = _rows[size_t(row)];
        const float h = getRowHeight();
        const float indent = float(record.level + 1) * h;
        rect.x += indent;
        rect.width -= indent;
        // The column's maximum applies to the part behind the indent, in line with
        // getMaxWidthOfColumnAtIndex, which adds the indent on top.
        if (KTTableColumn* shown = getTableColumnAtIndex(0); shown && rect.width > shown->getMaxWidth())
            rect.width = shown->getMaxWidth();
        const _KTRect square = KTMakeRect(rect.x - h, rect.y, h, rect.height);
        KTAppearance* appearance = KTAppearance::getCurrentAppearance();
        if (record.expandable && appearance) {
            const bool hovered = row == _hoverRow;
            appearance->drawControlBackground(context, KTControlTypeTriangle, square, 0, record.expanded ? 1 : 0, true, hovered, false);
            if (hovered) {
                // The table draws with the same context afterwards, so the colour is put back and
                // the line width set to 1 once the circle is done.
                KTRef<KTColor> previous = KTRef<KTColor>::retain(context->getColor());
                context->setColor(appearance->getBlackColor());
                context->setLineWidth(kHoverCircleLineWidth);
                context->strokeCircle(KTMakePoint(square.x + square.width / 2, square.y + square.height / 2), kHoverCircleRadius);
                context->setLineWidth(1);
                context->setColor(previous.get());
            }
        } else if (!record.expandable && getTableViewDelegate()) {
            if (KTOutlineViewDelegate* delegate = outlineDelegate()) {
                if (KTImage* icon = delegate->getIconForOutlineViewItem(this, getItemForRow(row))) {
                    const _KTSize size = icon->getSize();
                    // Centres the icon in the square that a triangle would take: an icon 16 wide
                    // in a square of 18 starts 1 further in.
                    icon->drawAtPoint(KTMakePoint(square.x + (square.width - size.width) / 2, square.y + (square.height - size.height) / 2));
                }
            }
        }
    }
    // The table's own cell drawing (it leaves out a cell being edited or
    // tracked); the background is already there.
    KTTableView::drawCellInRect(prototype, rect, column, row);
}

void KTOutlineView::drawDropTarget(_KTRect rect)
{
    // 3 is the feedback that reorderDraggaingUpdated sets; drops with another value are drawn by
    // the table.
    if (getDropFeedback() != 3) {
        KTTableView::drawDropTarget(rect);
        return;
    }
    KTGraphicsContext* context = getGraphicsContext();
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    const int row = getRowForDropLocation(_getDropPoint());
    if (!context || !appearance || row < 0)
        return;
    const float h = getRowHeight();
    const _KTRect rowRect = getRectForRow(row);
    float y = rowRect.y;
    // At the top and bottom ends the line moves 1 inward, so that more of its width stays inside
    // the rows.
    if (row == 0)
        y += 1;
    if (row == getNumberOfRows())
        y -= 1;
    float factor = 1;
    // Starts the line at the text of the level that the dropped item gets from
    // calcInsertLocationForRow. Below a collapsed row of level 1 it becomes a sibling, factor 2;
    // below an expanded one it becomes the first subitem, factor 3.
    if (row > 0 && isValidRow(row - 1))
        factor = float(_rows[size_t(row - 1)].level + 1 + (_rows[size_t(row - 1)].expanded ? 1 : 0));
    const float x1 = rowRect.x + factor * h;
    context->setColor(appearance->getBlackColor());
    context->setLineWidth(kDropLineWidth);
    context->strokeLine(x1, y, x1 + rowRect.width - 1, y);
    context->strokeLine(x1, y - 3, x1, y + 3);
}

//==============================================================================
// Reordering by drag

void KTOutlineView::calcInsertLocationForRow(int row, KTObject** parent, int* index)
{
    KTAssert(parent);
    KTAssert(index);
    *parent = nullptr;
    *index = 0;
    // row names the gap above that row, so 0 is the place before the first root. A null parent
    // stands for the root.
    if (row <= 0 || _rows.empty())
        return;
    // A row past the end means the gap below the last row.
    const int above = row >= int(_rows.size()) ? int(_rows.size()) - 1 : row - 1;
    const int level = _rows[size_t(above)].level;
    if (_rows[size_t(above)].expanded) {
        *parent = getItemForRow(above);
        return;
    }
    int count = 0;
    // Counts siblings upward until a shallower row, the parent. Take A 0, B 1, C 1, D 2, E 0 with
    // A and C expanded. Gap 4 lies below D: one sibling, then C, so C with index 1. Gap 5 lies
    // below E: D, C and B are skipped, E and A counted, so the root with index 2. Gap 3 was
    // settled above as C with index 0.
    for (int r = above; r >= 0; --r) {
        const int rowLevel = _rows[size_t(r)].level;
        if (rowLevel > level)
            continue;
        if (rowLevel == level) {
            ++count;
            continue;
        }
        *parent = getItemForRow(r);
        *index = count;
        return;
    }
    *index = count;
}

_KTPoint KTOutlineView::dragLocationInView(KTDraggingInfo* info) { return transformPointFromRootView(info->getDraggingLocation()); }

void KTOutlineView::calcInsertLocationForDrag(KTDraggingInfo* info, KTObject** parent, int* index)
{
    calcInsertLocationForRow(getRowForDropLocation(dragLocationInView(info)), parent, index);
}

int KTOutlineView::draggingUpdated(KTDraggingInfo* info) { return KTTableView::draggingUpdated(info); }

void KTOutlineView::setupPasteboardForReordering(KTPasteboard* pasteboard)
{
    KTTableView::setupPasteboardForReordering(pasteboard);
    KTList* selected = getSelectedItems();
    if (!pasteboard || !selected)
        return;
    // The numbers are addresses and mean something only in this process while the items live.
    // getDraggedItems compares them with the shown items and does not turn them back into
    // pointers.
    KTList* identities = newAutoreleasedList();
    for (int i = 0; i < selected->getCount(); ++i)
        identities->addObject(KTNumber::createWithInt64Value(identityOf(selected->getObjectAtIndex(i))));
    pasteboard->setObjectForType(identities, itemsPasteboardType(), 1);
}

KTList* KTOutlineView::getDraggedItems(KTPasteboard* pasteboard)
{
    KTList* identities = pasteboard ? KTCast<KTList>(pasteboard->getObjectForType(itemsPasteboardType())) : nullptr;
    if (!identities || identities->getCount() == 0 || !_visibleItems)
        return nullptr;
    KTList* items = newAutoreleasedList();
    for (int i = 0; i < identities->getCount(); ++i) {
        KTNumber* number = KTCast<KTNumber>(identities->getObjectAtIndex(i));
        // One entry that is not a number refuses the whole drag, so a part of the items is not
        // moved alone.
        if (!number)
            return nullptr;
        const int64_t identity = number->getInt64Value();
        KTObject* match = nullptr;
        for (int row = 0; row < _visibleItems->getCount() && !match; ++row) {
            if (identityOf(_visibleItems->getObjectAtIndex(row)) == identity)
                match = _visibleItems->getObjectAtIndex(row);
        }
        // Never a pointer made from a number: an item the view does not show refuses the drag.
        if (!match)
            return nullptr;
        items->addObject(match);
    }
    return items;
}

int KTOutlineView::reorderDraggaingUpdated(KTDraggingInfo* info, KTDictionary*)
{
    KTList* items = getDraggedItems(info ? info->getDraggingPasteboard() : nullptr);
    const _KTPoint location = info ? dragLocationInView(info) : KTMakePoint(0, 0);
    const int row = getRowForDropLocation(location);
    // The gaps directly above and below the first dragged item are refused, as it is already
    // there: for an item in row 4 these are gaps 4 and 5.
    if (!items || items->getObjectAtIndex(0) == itemForRowOrNull(row) || items->getObjectAtIndex(0) == itemForRowOrNull(row - 1)) {
        _setHighlightDropTarget(false);
        setHoverRow(-1);
        return KTDragOperationNone;
    }
    // Stored for drawDropTarget, which works out the gap from this point again when the view is
    // drawn.
    _setDropPoint(location);
    _setHighlightDropTarget(true);
    setDropFeedback(3);
    setNeedsDisplay();
    const int pointerRow = getRowForPoint(location);
    // Only the triangle itself counts as hovering; anywhere else on the row -1 clears the mark.
    setHoverRow(pointerRow >= 0 && KTPointInRect(location, getTriangleRectForRow(pointerRow)) ? pointerRow : -1);
    return KTDragOperationMove;
}

bool KTOutlineView::performReorderDragOperation(KTDraggingInfo* info, KTDictionary*)
{
    _hoverRow = -1;
    KTList* items = getDraggedItems(info ? info->getDraggingPasteboard() : nullptr);
    // A null info has no pasteboard and so yields no items; past this test info can be used.
    if (!items)
        return false;
    KTObject* parent = nullptr;
    int index = 0;
    calcInsertLocationForDrag(info, &parent, &index);
    KTObject* firstSourceItem = items->getObjectAtIndex(0);
    // The index was counted with the dragged item still in its place. Moving B in A, B, C, D to
    // the gap below C gives index 3; B itself sits at 1, before that, so the index becomes 2, and
    // once B is taken out of the list, inserting at 2 gives A, C, B, D.
    if (getParentForItem(firstSourceItem) == parent) {
        KTList* subs = getSubitemsForItem(parent);
        if (!subs)
            subs = KTList::getEmptyList();
        KTAssert(subs->containsObjectIdenticalTo(firstSourceItem));
        if (subs->getIndexOfObjectIdenticalTo(firstSourceItem) < index)
            --index;
    }
    KTOutlineViewDataSource* source = outlineSource();
    // The view moves no rows itself: the source decides, and its answer is the result of the drop.
    return source && source->outlineViewRequestsRowOrdering(items, parent, index);
}

void KTOutlineView::setHoverRow(int row)
{
    // Drag updates repeat while the pointer rests on a triangle; returning here lets the running
    // timer go on instead of starting it anew.
    if (row == _hoverRow)
        return;
    if (_hoverRow >= 0)
        setNeedsDisplayRect(getTriangleDrawRectForRow(_hoverRow));
    _hoverRow = row;
    // Leaving a triangle does not stop the timer. When it fires, autoexpand finds no hover row and
    // only lets go of the timer.
    if (row < 0)
        return;
    stopAutoexpandTimer();
    setNeedsDisplayRect(getTriangleDrawRectForRow(row));
    _autoexpandTimer = KTTimer::createWithAction(KTSTR("autoexpand"), this, kAutoexpandDelay, false);
    // Held by the view so that stopAutoexpandTimer can invalidate it before it fires.
    _autoexpandTimer->retain();
}

void KTOutlineView::stopAutoexpandTimer()
{
    if (!_autoexpandTimer)
        return;
    _autoexpandTimer->invalidate();
    KTReleaseAndClear(_autoexpandTimer);
}

// Toggles the hovered item, so an open one closes. As the hover row is reset at the end, a pointer
// that stays on the triangle starts a new timer with the next drag update.
void KTOutlineView::autoexpand()
{
    const int row = _hoverRow;
    if (isValidRow(row) && _rows[size_t(row)].expandable) {
        KTObject* item = getItemForRow(row);
        if (_rows[size_t(row)].expanded)
            collapseItem(item);
        else
            expandItem(item);
    }
    if (_hoverRow >= 0)
        setNeedsDisplayRect(getTriangleDrawRectForRow(_hoverRow));
    _hoverRow = -1;
    // The timer is firing: let go of it only after its fire is over.
    if (_autoexpandTimer) {
        _autoexpandTimer->autorelease();
        _autoexpandTimer = nullptr;
    }
}
