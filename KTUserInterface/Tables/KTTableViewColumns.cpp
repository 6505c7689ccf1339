// The table view: moving, hiding and showing columns, the header, the
// designer's column edits, sort orderings and the column layout as a
// geometry description.
#include "KTUserInterface/Tables/KTTableView.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTSortOrdering.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Tables/KTTableColumn.h"
#include "KTUserInterface/Tables/KTTableHeaderView.h"
#include "KTUserInterface/Views/KTScrollView.h"

#include <utility>

namespace {

// The width of a column the designer adds.
constexpr float kDesignerColumnWidth = 50;

// The caller gets an autoreleased list and must retain it to keep it beyond the current pool.
KTList* newAutoreleasedList()
{
    KTList* list = KTNewObject<KTList>();
    list->autorelease();
    return list;
}

} // namespace

//==============================================================================
// Moving, hiding and showing

void KTTableView::moveColumnAtIndexToIndex(int from, int to)
{
    // An index outside the columns, or a move onto itself, leaves the table untouched. The target
    // index counts after the removal: with columns A, B, C, D, moving 0 to 2 takes A out, leaves
    // B, C, D, and inserts at 2 to give B, C, A, D.
    const int count = getNumberOfColumns();
    if (from < 0 || from >= count || to < 0 || to >= count || from == to)
        return;
    // The list may hold the last reference, so the column is retained across the gap between
    // removal and insertion.
    KTRef<KTObject> column = KTRef<KTObject>::retain(_columns->getObjectAtIndex(from));
    _columns->removeObjectAtIndex(from);
    _columns->insertObjectAtIndex(column.get(), to);
    // The value cache is indexed by column, so its entry has to make the same move or cells would
    // show another column's values. The vector is moved as a whole; the object pointers in it are
    // neither retained nor released.
    if (size_t(from) < _valueCache.size() && size_t(to) < _valueCache.size()) {
        std::vector<KTObject*> values = std::move(_valueCache[size_t(from)]);
        _valueCache.erase(_valueCache.begin() + from);
        _valueCache.insert(_valueCache.begin() + to, std::move(values));
    }
    setNeedsDisplay();
}

void KTTableView::hideTableColumn(KTTableColumn* column)
{
    // Only a column that is currently shown can be hidden. Columns are compared by identity, so
    // hiding one twice does nothing.
    if (!column || _hiddenColumns->containsObjectIdenticalTo(column) || !_columns->containsObjectIdenticalTo(column))
        return;
    // Holds the column while it changes lists, whatever the caller owns.
    KTRef<KTTableColumn> keep = KTRef<KTTableColumn>::retain(column);
    _hiddenColumns->addObject(column);
    takeOutOfShownColumns(column);
    reload();
    setNeedsDisplay();
    if (KTTableHeaderView* header = getTableHeaderView())
        header->setNeedsDisplay();
}

void KTTableView::showTableColumnAtIndex(KTTableColumn* column, int index)
{
    // Only a column on the hidden list can be shown; one that is already shown, or belongs to
    // another table, is ignored.
    if (!column || !_hiddenColumns->containsObjectIdenticalTo(column))
        return;
    KTRef<KTTableColumn> keep = KTRef<KTTableColumn>::retain(column);
    // Clamps instead of rejecting: with five shown columns, index 9 becomes 5, which appends, and
    // -3 becomes 0.
    index = std::max(0, std::min(index, getNumberOfColumns()));
    _columns->insertObjectAtIndex(column, index);
    _hiddenColumns->removeObjectIdenticalTo(column);
    reload();
    setNeedsDisplay();
    if (KTTableHeaderView* header = getTableHeaderView())
        header->setNeedsDisplay();
}

// The column count is the index just past the end, so the column is appended.
void KTTableView::showTableColumn(KTTableColumn* column) { showTableColumnAtIndex(column, getNumberOfColumns()); }

//==============================================================================
// The header

void KTTableView::setShowsHeaderView(bool flag)
{
    if (flag == showsHeaderView())
        return;
    // The header belongs to the scroll view, which is expected two levels up: the table's
    // superview is the view in between. In any other place the call changes nothing. The class
    // check has to pass before the static casts below.
    KTView* scrollView = _superview ? _superview->getSuperview() : nullptr;
    if (!scrollView || !scrollView->isKindOfClassWithName(KTSTR("KTScrollView")))
        return;
    if (flag) {
        // The table keeps no reference of its own to the new header; the autorelease leaves it to
        // the scroll view, as its horizontal ruler.
        KTTableHeaderView* header = KTNewObject<KTTableHeaderView>();
        header->autorelease();
        static_cast<KTScrollView*>(scrollView)->setHorizontalRulerView(header);
    } else {
        static_cast<KTScrollView*>(scrollView)->setHorizontalRulerView(nullptr);
    }
}

void KTTableView::_editShowsHeaderView(bool flag)
{
    // The announcement precedes the change, so whoever handles it still finds the old header state
    // on the table and receives the new one as the argument.
    willSetValueForKey(KTNumber::createWithBoolValue(flag), KTSTR("showsHeaderView"));
    setShowsHeaderView(flag);
}

//==============================================================================
// The designer's column edits

void KTTableView::_editColumnsByAddingObject(KTTableColumn* column)
{
    // Announced before the column is added, while the table still has its old columns.
    willAddObjectToRelationshipWithKey(column, KTSTR("columns"));
    addTableColumn(column);
}

void KTTableView::_editColumnsByRemovingObject(KTTableColumn* column)
{
    // Announced while the column is still in the table, for the same reason as when adding.
    willRemoveObjectFromRelationshipWithKey(column, KTSTR("columns"));
    removeTableColumn(column);
}

void KTTableView::_editNumberOfColumns(int count)
{
    // A count of zero or less is ignored, so the designer can't empty the table this way.
    if (count <= 0)
        return;
    // Only one of the two loops runs. Going from 3 to 5 appends two default columns; going from 5
    // to 3 removes index 4, then 3. Each step passes through the announcing edit methods, so it is
    // reported one column at a time.
    while (getNumberOfColumns() < count) {
        KTTableColumn* column = KTNewObject<KTTableColumn>();
        column->autorelease();
        column->setTitle(KTSTR("Column"));
        column->setWidth(kDesignerColumnWidth);
        _editColumnsByAddingObject(column);
    }
    while (getNumberOfColumns() > count)
        _editColumnsByRemovingObject(getTableColumnAtIndex(getNumberOfColumns() - 1));
    // Posted even when the count already matched. Coalescing on name and sender merges the posts
    // of several quick edits of the same table into one at idle time.
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTUIDTableViewRequiresPopulationNotification"), this,
        KTDictionary::createWithObjectsAndKeys(this, KTSTR("tableView"), nullptr), KTPostWhenIdle,
        KTNotificationCoalescingOnName | KTNotificationCoalescingOnSender);
}

//==============================================================================
// Sorting

KTList* KTTableView::getSortingColumns()
{
    // The result follows the display order of the columns. A column that is marked as sorting but
    // no longer allows it is left out.
    KTList* sorting = newAutoreleasedList();
    for (int i = 0; i < getNumberOfColumns(); ++i) {
        KTTableColumn* column = getTableColumnAtIndex(i);
        if (column->isSortingAllowed() && column->isSorting())
            sorting->addObject(column);
    }
    return sorting;
}

KTList* KTTableView::getSortOrderingsWithKeys(KTDictionary* keys)
{
    // The dictionary maps column objects to key strings. With no dictionary the result is an empty
    // list, not null.
    KTList* orderings = newAutoreleasedList();
    for (int i = 0; keys && i < getNumberOfColumns(); ++i) {
        KTTableColumn* column = getTableColumnAtIndex(i);
        if (!column->isSortingAllowed() || !column->isSorting())
            continue;
        // A sorting column without a string key can't be expressed as an ordering and is skipped;
        // the others keep their column order.
        KTString* key = KTCast<KTString>(keys->getObjectForKey(column));
        if (!key)
            continue;
        KTSortOrdering* ordering = KTSortOrdering::createWithKeyAndDirection(key, KTSortOrderDirection(column->getSortOrderDirection()));
        // The formatter is attached only if the column asks for it and has one; otherwise the
        // ordering goes out without a formatter.
        if (column->shouldUseFormatterToSort()) {
            if (KTFormatter* formatter = column->getDataFormatter())
                ordering->setFormatter(formatter);
        }
        orderings->addObject(ordering);
    }
    return orderings;
}

//==============================================================================
// The layout as a geometry description

KTTableColumn* KTTableView::getColumnForPreferenceIdentifier(KTString* ident)
{
    // A null identifier is a caller error. Shown columns are searched before hidden ones, so the
    // shown column wins if two share an identifier. Columns without an identifier never match.
    KTAssert(ident);
    for (KTList* list : {_columns, _hiddenColumns}) {
        for (int i = 0; i < list->getCount(); ++i) {
            auto* column = static_cast<KTTableColumn*>(list->getObjectAtIndex(i));
            KTString* identifier = column->getPreferenceIdentifier();
            if (identifier && identifier->isEqualTo(ident))
                return column;
        }
    }
    return nullptr;
}

KTObject* KTTableView::getGeometryDescription()
{
    KTDictionary* description = KTDictionary::create();
    // Columns that return no description are left out of the list.
    auto describe = [](KTList* columns) {
        KTList* descriptions = newAutoreleasedList();
        for (int i = 0; i < columns->getCount(); ++i) {
            if (KTObject* one = static_cast<KTTableColumn*>(columns->getObjectAtIndex(i))->getGeometryDescription())
                descriptions->addObject(one);
        }
        return descriptions;
    };
    // Empty lists are not written, so a missing key means there was nothing to describe; a table
    // without describable columns yields an empty dictionary.
    if (KTList* hidden = describe(_hiddenColumns); hidden->getCount() > 0)
        description->setObjectForKey(hidden, KTSTR("hiddenColumns"));
    if (KTList* shown = describe(_columns); shown->getCount() > 0)
        description->setObjectForKey(shown, KTSTR("columns"));
    return description;
}

void KTTableView::setGeometryWithDescription(KTObject* description)
{
    if (!description || !description->isMemberOfClassWithName(KTSTR("KTDictionary")))
        return;
    auto* dictionary = static_cast<KTDictionary*>(description);
    // The new layout is built in separate lists because the identifier lookup searches the current
    // ones, which must stay unchanged until both keys are collected.
    KTRef<KTList> newHidden = KTRef<KTList>::adopt(KTNewObject<KTList>());
    KTRef<KTList> newShown = KTRef<KTList>::adopt(KTNewObject<KTList>());
    // A description from the preferences may be stale or edited by hand:
    // what names no column of this table, or a column already placed, is skipped.
    auto collect = [&](KTString* key, KTList* into) {
        KTList* entries = KTCast<KTList>(dictionary->getObjectForKey(key));
        for (int i = 0; entries && i < entries->getCount(); ++i) {
            KTDictionary* entry = KTCast<KTDictionary>(entries->getObjectAtIndex(i));
            KTString* identifier = entry ? KTCast<KTString>(entry->getObjectForKey(KTSTR("identifier"))) : nullptr;
            KTTableColumn* column = identifier ? getColumnForPreferenceIdentifier(identifier) : nullptr;
            if (!column || newHidden->containsObjectIdenticalTo(column) || newShown->containsObjectIdenticalTo(column))
                continue;
            into->addObject(column);
            // The column takes its own geometry from the same entry. This happens only for the
            // first entry that names it, as repeats are skipped above.
            column->setGeometryWithDescription(entry);
        }
    };
    // Hidden entries are read first, so a column named under both keys ends up hidden.
    collect(KTSTR("hiddenColumns"), newHidden.get());
    collect(KTSTR("columns"), newShown.get());
    // Shown columns that the description does not name stay, behind the named ones. With A, B, C
    // shown and D hidden, a description hiding B and showing C gives C, A shown and B hidden,
    // while D is dropped below.
    for (int i = 0; i < _columns->getCount(); ++i) {
        KTObject* column = _columns->getObjectAtIndex(i);
        if (!newHidden->containsObjectIdenticalTo(column) && !newShown->containsObjectIdenticalTo(column))
            newShown->addObject(column);
    }
    // A hidden column the description does not name leaves the table; it
    // no longer points back at it, as after removeTableColumn.
    KTRef<KTList> dropped = KTRef<KTList>::adopt(KTNewObject<KTList>());
    for (int i = 0; i < _hiddenColumns->getCount(); ++i) {
        KTObject* column = _hiddenColumns->getObjectAtIndex(i);
        if (!newHidden->containsObjectIdenticalTo(column) && !newShown->containsObjectIdenticalTo(column))
            dropped->addObject(column);
    }
    for (int i = 0; i < dropped->getCount(); ++i)
        static_cast<KTTableColumn*>(dropped->getObjectAtIndex(i))->setTableView(nullptr);
    _hiddenColumns->setObjects(newHidden.get());
    _columns->setObjects(newShown.get());
    // The selection may only hold shown columns. The index stays put after a removal, because the
    // next entry has slid into its place.
    for (int i = 0; i < _selectedColumns->getCount();) {
        if (_columns->containsObjectIdenticalTo(_selectedColumns->getObjectAtIndex(i)))
            ++i;
        else
            _selectedColumns->removeObjectAtIndex(i);
    }
    // The data source is asked to sort before the reload, so that the reload reads the rows in the
    // resulting order.
    if (KTTableViewDataSource* source = dataSourceInterface())
        source->tableViewRequestsSorting(this);
    reload();
    setNeedsDisplay();
    if (KTTableHeaderView* header = getTableHeaderView())
        header->setNeedsDisplay();
}

void KTTableView::scrollColumnToVisible(int) { KTNotImplemented("scrollColumnToVisible", "KTTableView"); }
