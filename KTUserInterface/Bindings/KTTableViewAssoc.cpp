// The table-view association: rows from a display group, the selection both
// ways, header sorting, row reordering and drops of model objects.
#include "KTUserInterface/Bindings/KTTableViewAssoc.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Model/KTEditingContext.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Model/KTSortOrdering.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Strings/KTNames.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"
#include "KTUserInterface/Bindings/KTMasterDetailAssoc.h"
#include "KTUserInterface/Bindings/KTTableColumnAssoc.h"
#include "KTUserInterface/Controllers/KTViewController.h"
#include "KTUserInterface/Documents/KTDocument.h"
#include "KTUserInterface/Pasteboard/KTPasteboard.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Tables/KTTableColumn.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

// Makes a display group the content of a table view, acting as the table's data source, delegate
// and action target. Changes in the group come in through subjectChanged, which reloads the table
// and brings its selected rows in line; a selection made in the table goes back through
// handleAction. Cell values and colours are delegated to the association stored in each column.
// Sorting, row moves and drops turn table rows into model objects and then let the group do the
// change. The flag _takingSelection links the two selection paths and keeps a selection from the
// table from reloading it.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTTableViewAssoc, KTAssociation, KTTableViewAssoc::setUpClassDescription)

namespace {

constexpr int kInsertionLineFeedback = 3;
constexpr int kDropOperation = 2;

// Which of the first `rows` rows the table has selected, read once: asking
// row by row searches the selection each time.
std::vector<bool> selectedRowsOf(KTTableView* table, int rows)
{
    // A negative count would become a huge size_t, so it is raised to 0 first.
    std::vector<bool> selected(size_t(std::max(rows, 0)), false);
    KTStorage* store = table->hasSelectedRows() ? table->getSelectedRows() : nullptr;
    for (int i = 0; store && i < store->getCount(); ++i) {
        const int row = *static_cast<int32_t*>(store->getElementAtIndex(i));
        // Stored rows beyond the asked range are dropped: with 5 rows and a stored selection of 2
        // and 7, only entry 2 is set.
        if (row >= 0 && row < rows)
            selected[size_t(row)] = true;
    }
    return selected;
}

KTTableColumnAssoc* columnAssociationOf(KTTableColumn* column)
{
    // A column's identifier can be an object of another class; the cast then gives null, and
    // callers treat the column as unbound. KTTableColumnAssoc::establishConnection sets the link
    // this depends on.
    return column ? KTCast<KTTableColumnAssoc>(column->getIdentifier()) : nullptr;
}

} // namespace

void KTTableViewAssoc::setUpClassDescription(KTClassDescription* d) { KT_ATTRIBUTE_MEMBER(d, KTTableViewAssoc, _isObjectListOrdered); }

void KTTableViewAssoc::initObject() { KTAssociation::initObject(); }

void KTTableViewAssoc::releaseObjects() { KTAssociation::releaseObjects(); }

KTTableView* KTTableViewAssoc::getTableView() const { return KTCast<KTTableView>(_object); }

KTDisplayGroup* KTTableViewAssoc::getDisplayGroup() { return getDisplayGroupForAspect(KTSTR("displayGroup")); }

KTString* KTTableViewAssoc::getName() { return KTSTR("Table View"); }

bool KTTableViewAssoc::isValidForObject(KTObject* object) { return object && object->isKindOfClassWithName(KTSTR("KTTableView")); }

KTList* KTTableViewAssoc::getAspects()
{
    return KTList::createWithObjects(KTSTR("displayGroup"), KTSTR("textColor"), KTSTR("backgroundColor"), nullptr);
}

// One signature for each aspect, in the order of getAspects.
KTList* KTTableViewAssoc::getAspectSignatures() { return KTList::createWithObjects(KTSTR(""), KTSTR("A"), KTSTR("A"), nullptr); }

KTResponder* KTTableViewAssoc::getSuperresponder()
{
    KTTableView* table = getTableView();
    // establishConnection puts this association behind the table as its next responder. Answering
    // with the superview carries the chain on from there; answering with the table would lead it
    // back here.
    return table ? table->getSuperview() : nullptr;
}

//==============================================================================
// Connection

void KTTableViewAssoc::establishConnection()
{
    if (KTTableView* table = getTableView()) {
        table->setResponder(this);
        // handleAction compares with this name to recognise a changed selection, so the two
        // strings must stay equal.
        table->setActionName(KTSTR("KTTableViewAssocAction"));
        table->setNextResponder(this);
        table->setTableViewDelegate(this);
        table->setTableViewDataSource(this);
    }
    KTAssociation::establishConnection();
}

void KTTableViewAssoc::breakConnection()
{
    // The base class breaks first, but the rest still finds the table through _object and relies
    // on it being set after this call.
    KTAssociation::breakConnection();
    KTTableView* table = getTableView();
    if (!table)
        return;
    // The table may hold the last reference to this association.
    KTRef<KTTableViewAssoc> keep = KTRef<KTTableViewAssoc>::retain(this);
    table->setResponder(nullptr);
    table->setActionName(nullptr);
    if (table->getNextResponder() == this)
        table->setNextResponder(nullptr);
    // The table does not retain them: left in place it would call a released object.
    if (table->getTableViewDelegate() == this)
        table->setTableViewDelegate(nullptr);
    if (table->getTableViewDataSource() == this)
        table->setTableViewDataSource(nullptr);
}

//==============================================================================
// Data source

int KTTableViewAssoc::getTableViewRowCount(KTTableView*)
{
    KTDisplayGroup* group = getDisplayGroup();
    KTList* displayed = group ? group->getDisplayedObjects() : nullptr;
    // Without a group or a displayed list the table is told it has no rows.
    return displayed ? displayed->getCount() : 0;
}

KTObject* KTTableViewAssoc::getObjectForTableViewRow(KTTableView*, int row)
{
    KTDisplayGroup* group = getDisplayGroup();
    KTList* displayed = group ? group->getDisplayedObjects() : nullptr;
    // The row is checked against the current list, which may have become shorter than the one the
    // table last loaded.
    return displayed && row >= 0 && row < displayed->getCount() ? displayed->getObjectAtIndex(row) : nullptr;
}

KTObject* KTTableViewAssoc::getValueForTableViewRow(KTTableView*, int row, KTTableColumn* column)
{
    KTTableColumnAssoc* association = columnAssociationOf(column);
    // A column without an association shows an empty string, whereas an association may itself
    // answer null.
    return association ? association->getValueAtIndex(row) : KTSTR("");
}

void KTTableViewAssoc::setValueForTableViewRow(KTTableView*, KTObject* value, int row, KTTableColumn* column)
{
    // A value for a column without an association is dropped.
    if (KTTableColumnAssoc* association = columnAssociationOf(column))
        association->setValueAtIndex(value, row);
}

void KTTableViewAssoc::tableViewRequestsSorting(KTTableView* table)
{
    // Requests from a table other than the bound one are ignored, since the orderings are read
    // from the bound table's columns.
    if (table && table == getTableView())
        updateDisplayGroupSortOrderings();
}

bool KTTableViewAssoc::tableViewRequestsRowOrdering(KTStorage* rows, int row)
{
    KTDisplayGroup* group = getDisplayGroup();
    KTList* displayed = group ? group->getDisplayedObjects() : nullptr;
    if (!rows || !displayed)
        return false;
    // Row numbers are turned into objects before anything moves, because each move would shift the
    // rows behind it. With A, B, C, D displayed, rows 1 and 3 become B and D.
    KTList* moved = KTList::createWithObjects(nullptr);
    for (int i = 0; i < rows->getCount(); ++i) {
        const int index = *static_cast<int32_t*>(rows->getElementAtIndex(i));
        // Numbers outside the displayed list are skipped; the call still goes to the group and
        // answers true.
        if (index >= 0 && index < displayed->getCount())
            moved->addObject(displayed->getObjectAtIndex(index));
    }
    KTRef<KTDisplayGroup> keep = KTRef<KTDisplayGroup>::retain(group);
    group->reorderByMovingObjectsToIndex(moved, row);
    return true;
}

//==============================================================================
// Selection, actions and refresh

void KTTableViewAssoc::takeSelectionFromTableView()
{
    KTTableView* table = getTableView();
    KTDisplayGroup* group = getDisplayGroup();
    KTList* displayed = group ? group->getDisplayedObjects() : nullptr;
    // With nothing displayed the group keeps the selection it has.
    if (!table || !displayed || displayed->getCount() == 0)
        return;
    KTList* selection = KTList::createWithObjects(nullptr);
    // The table may still show an older row count than the group has. With 10 table rows and 8
    // displayed objects, the first 8 rows are read.
    const int rows = std::min(table->getNumberOfRows(), displayed->getCount());
    const std::vector<bool> selectedRows = selectedRowsOf(table, rows);
    // Walking the rows upwards puts the selection in display order, whatever order the table
    // stored it in.
    for (int row = 0; row < rows; ++row)
        if (selectedRows[size_t(row)])
            selection->addObject(displayed->getObjectAtIndex(row));
    KTRef<KTDisplayGroup> keep = KTRef<KTDisplayGroup>::retain(group);
    // While the flag is set, a subjectChanged caused by the new selection does not reload the
    // table that the selection came from.
    _takingSelection = true;
    group->setSelectedObjects(selection);
    _takingSelection = false;
}

void KTTableViewAssoc::handleAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    KTDisplayGroup* group = getDisplayGroup();
    // Adding, removing or selecting can lead to changes that release this association, so it is
    // held until the action is done.
    KTRef<KTTableViewAssoc> keep = KTRef<KTTableViewAssoc>::retain(this);
    if (isNamed(name, "KTTableViewAssocAction"))
        takeSelectionFromTableView();
    else if (isNamed(name, "KTAdd")) {
        // Without a group the action is still used up here and does not go on to the base class.
        if (group)
            group->performAdd();
    } else if (isNamed(name, "KTRemove") || isNamed(name, "KTDelete")) {
        if (group)
            group->performRemove();
    } else
        KTAssociation::handleAction(action);
}

bool KTTableViewAssoc::validateActionName(KTString* name)
{
    KTDisplayGroup* group = getDisplayGroup();
    if (isNamed(name, "KTAdd"))
        return group != nullptr;
    if (isNamed(name, "KTRemove") || isNamed(name, "KTDelete")) {
        // Removal needs a selected object, while adding needs no more than a group. The names
        // tested here are the ones handleAction acts on.
        KTList* selection = group ? group->getSelectedObjects() : nullptr;
        return selection && selection->getCount() > 0;
    }
    return KTAssociation::validateActionName(name);
}

void KTTableViewAssoc::subjectChanged()
{
    KTTableView* table = getTableView();
    if (!table)
        return;
    KTRef<KTTableView> keep = KTRef<KTTableView>::retain(table);
    // The reload is the one step that is skipped; the rows below are compared with the group's
    // selection in either case, so a selection the group has altered still reaches the table.
    if (!_takingSelection)
        table->reload();
    KTDisplayGroup* group = getDisplayGroup();
    if (!group)
        return;
    if (!group->hasMultipleSelection()) {
        const int index = group->getSelectedIndex();
        // An index of -1 means that nothing is selected. Otherwise the one row is the whole
        // selection, hence false here, while the loop further down passes true because each row
        // joins others.
        if (index == -1)
            table->deselectAllRows();
        else
            table->selectRow(index, false);
        return;
    }
    KTList* displayed = group->getDisplayedObjects();
    KTList* selection = group->getSelectedObjects();
    // By identity; a set keeps large selections linear.
    std::unordered_set<KTObject*> selected;
    // A null selection leaves the set empty, and the loop then deselects every selected row.
    for (int i = 0; selection && i < selection->getCount(); ++i)
        selected.insert(selection->getObjectAtIndex(i));
    const int rows = displayed ? displayed->getCount() : 0;
    // The state is read after the reload and before the first change. Rows already right are not
    // touched: with rows 1 and 2 selected in the table and objects 2 and 3 in the group, row 1 is
    // deselected, row 2 stays and row 3 is selected.
    const std::vector<bool> selectedRows = selectedRowsOf(table, rows);
    for (int row = 0; row < rows; ++row) {
        const bool isSelected = selected.count(displayed->getObjectAtIndex(row)) > 0;
        if (isSelected && !selectedRows[size_t(row)])
            table->selectRow(row, true);
        else if (!isSelected && selectedRows[size_t(row)])
            table->deselectRow(row);
    }
}

//==============================================================================
// Sorting

KTList* KTTableViewAssoc::getSortOrderings()
{
    // The orderings follow the shown columns from first to last. With Name, Size and Date shown
    // and Name and Date sorting, the result is Name, then Date.
    KTList* orderings = KTList::createWithObjects(nullptr);
    KTTableView* table = getTableView();
    KTList* columns = table ? table->getShownTableColumns() : nullptr;
    for (int i = 0; columns && i < columns->getCount(); ++i) {
        auto* column = static_cast<KTTableColumn*>(columns->getObjectAtIndex(i));
        KTTableColumnAssoc* association = columnAssociationOf(column);
        KTString* key = association ? association->getDisplayGroupKeyForAspect(KTSTR("value")) : nullptr;
        // A column counts when it allows sorting, is sorting now and has a key bound to "value".
        // One without an association has no key and is passed over.
        if (!column->isSortingAllowed() || !column->isSorting() || !key)
            continue;
        KTSortOrdering* ordering = KTSortOrdering::createWithKeyAndDirection(key, KTSortOrderDirection(column->getSortOrderDirection()));
        // The formatter is added when the column asks for it and has one; otherwise the ordering
        // works with the key alone.
        if (column->shouldUseFormatterToSort())
            if (KTFormatter* formatter = column->getDataFormatter())
                ordering->setFormatter(formatter);
        orderings->addObject(ordering);
    }
    return orderings;
}

void KTTableViewAssoc::updateDisplayGroupSortOrderings()
{
    KTDisplayGroup* group = getDisplayGroup();
    if (!group)
        return;
    KTRef<KTDisplayGroup> keep = KTRef<KTDisplayGroup>::retain(group);
    KTList* orderings = getSortOrderings();
    // When no column sorts, the group gets null and not an empty list. The orderings are set
    // first, since the reordering on the next line is meant to use them.
    group->setSortOrderings(orderings->getCount() > 0 ? orderings : nullptr);
    group->orderDisplayedObjects();
    group->orderDidChange();
}

//==============================================================================
// Colours

KTColor* KTTableViewAssoc::getColorForRow(KTTableView* table, int row, KTTableColumn* column, bool background)
{
    // The column's own binding wins. The table's binding is the fallback, also when the column has
    // a binding that yields no colour for this row.
    if (KTTableColumnAssoc* association = columnAssociationOf(column)) {
        KTColor* color = background ? association->getBackgroundColorForTableViewRow(table, row, column)
                                    : association->getTextColorForTableViewRow(table, row, column);
        if (color)
            return color;
    }
    KTString* aspect = background ? KTSTR("backgroundColor") : KTSTR("textColor");
    KTDisplayGroup* group = getDisplayGroupForAspect(aspect);
    KTString* key = getDisplayGroupKeyForAspect(aspect);
    // Context 1 stands for the background and 0 for the text, as in KTTableColumnAssoc.
    KTString* identifier = group && key ? group->getColorIdentifierForKeyAtIndex(key, row, background ? 1 : 0) : nullptr;
    KTAppearance* appearance = identifier ? KTAppearance::getCurrentAppearance() : nullptr;
    return appearance ? appearance->getColorForIdentifier(identifier) : nullptr;
}

KTColor* KTTableViewAssoc::getBackgroundColorForTableViewRow(KTTableView* table, int row, KTTableColumn* column)
{
    return getColorForRow(table, row, column, true);
}

KTColor* KTTableViewAssoc::getTextColorForTableViewRow(KTTableView* table, int row, KTTableColumn* column)
{
    return getColorForRow(table, row, column, false);
}

//==============================================================================
// Dragging

bool KTTableViewAssoc::tableViewWillProvideSelectedObjects(KTTableView*, KTPasteboard* pasteboard)
{
    KTDisplayGroup* group = getDisplayGroup();
    KTList* selection = group ? group->getSelectedObjects() : nullptr;
    // Refuses before the pasteboard is touched, so its contents stay when nothing is selected.
    if (!pasteboard || !selection || selection->getCount() == 0)
        return false;
    // The same list is used for both writes, so it is held even if the group replaces its
    // selection in between.
    KTRef<KTList> keep = KTRef<KTList>::retain(selection);
    pasteboard->setObjectsOfEditingContext(selection, group->getEditingContext());
    pasteboard->setGlobalIDsOfObjects(selection);
    return true;
}

bool KTTableViewAssoc::isDropOrdered(KTDisplayGroup* group)
{
    // The flag settles the answer without looking at the master-detail association. The group must
    // not be null, as it is used unchecked below; both callers test it first.
    if (_isObjectListOrdered)
        return true;
    KTMasterDetailAssoc* masterDetail = group->getMasterDetailAssociation();
    return masterDetail && masterDetail->isDestinationListOrdered();
}

int KTTableViewAssoc::tableViewWillUpdateDraging(KTTableView* table, KTPasteboard* pasteboard, int)
{
    KTDisplayGroup* group = getDisplayGroup();
    if (!group || !pasteboard)
        return 0;
    KTMasterDetailAssoc* masterDetail = group->getMasterDetailAssociation();
    // The class a drop must match comes from the master-detail association when it names one,
    // otherwise from the group. With neither there is nothing to match, and 0 is returned.
    KTClassDescription* acceptable = masterDetail ? masterDetail->getDestinationClassDescription() : nullptr;
    if (!acceptable)
        acceptable = group->getObjectClassDescription();
    if (!acceptable)
        return 0;
    // An insertion line needs both: objects of the right class on the pasteboard and a list whose
    // order counts.
    const bool insertion = pasteboard->canGetObjectsInEditingContext(group->getEditingContext(), acceptable) && isDropOrdered(group);
    if (table)
        table->setDropFeedback(insertion ? kInsertionLineFeedback : 1);
    // The operation is the same when the pasteboard has no matching objects, because the group's
    // delegate can still take such a drop in tableViewWillPerformDragging.
    return kDropOperation;
}

KTEditingContext* KTTableViewAssoc::getDropEditingContext(KTDisplayGroup* group)
{
    // Looks from the nearest context outwards: the group's own, then that of the document behind
    // the table's window, then whatever the group answers. A missing window, controller or
    // document just moves the search on.
    if (KTEditingContext* own = group->getOwnEditingContext())
        return own;
    KTTableView* table = getTableView();
    KTWindow* window = table ? table->getWindow() : nullptr;
    KTViewController* controller = window ? window->getWindowController() : nullptr;
    KTDocument* document = controller ? controller->getDocument() : nullptr;
    if (KTEditingContext* context = document ? document->getEditingContext() : nullptr)
        return context;
    return group->getEditingContext();
}

bool KTTableViewAssoc::tableViewWillPerformDragging(KTTableView* table, KTPasteboard* pasteboard, int row)
{
    KTDisplayGroup* group = getDisplayGroup();
    if (!group || !pasteboard)
        return false;
    KTRef<KTDisplayGroup> keepGroup = KTRef<KTDisplayGroup>::retain(group);
    KTRef<KTTableViewAssoc> keep = KTRef<KTTableViewAssoc>::retain(this);
    // Held for the whole drop, since the adds and removes below change the group this association
    // belongs to.
    KTRef<KTMasterDetailAssoc> masterDetail = KTRef<KTMasterDetailAssoc>::retain(group->getMasterDetailAssociation());
    // Objects are read from the pasteboard only for a group with a master-detail association.
    // Without one the drop goes to the delegate, like a drop without matching objects.
    KTList* dropped = masterDetail ? pasteboard->getObjectsInEditingContext(getDropEditingContext(group), group->getObjectClassDescription())
                                   : nullptr;
    if (!dropped || dropped->getCount() == 0) {
        KTDisplayGroupDelegate* delegate = group->getDelegate();
        // The delegate decides alone here; without a delegate the drop is refused. Past this block
        // masterDetail is not null, because dropped would have been null without it.
        return delegate && delegate->displayGroupWillPerformDragging(group, pasteboard, row, table);
    }
    KTRef<KTList> objects = KTRef<KTList>::retain(dropped);

    // A dragged object leaves its owner only when the relationship has a
    // to-one inverse that names the owner.
    KTString* key = masterDetail->getDisplayGroupKeyForAspect(KTSTR("objects"));
    KTDisplayGroup* master = masterDetail->getDisplayGroupForAspect(KTSTR("objects"));
    KTClassDescription* masterClass = master ? master->getObjectClassDescription() : nullptr;
    KTRelationship* relationship = masterClass && key ? masterClass->getRelationshipForKey(key) : nullptr;
    // The inverse is looked up for a to-many relationship only, so a to-one relationship leaves
    // sources empty and no object is taken from an owner.
    KTRelationship* inverse = relationship && relationship->isToMany() ? masterClass->getInverseRelationshipForKey(key) : nullptr;
    std::vector<KTObject*> sources;
    if (inverse && !inverse->isToMany())
        sources = pasteboard->getReferencedObjectsOfEditingContext();

    // Read once before the loop, so that all dropped objects are treated alike.
    const bool ordered = isDropOrdered(group);
    int target = row;
    for (int i = 0; i < objects->getCount(); ++i) {
        KTObject* object = objects->getObjectAtIndex(i);
        // Fetched anew for each object, because the previous round may have added or removed
        // displayed objects.
        KTList* displayed = group->getDisplayedObjects();
        const int position = displayed ? displayed->getIndexOfObject(object) : -1;
        if (position >= 0) {
            // Without an order that counts, an object already displayed has nowhere to move to and
            // stays where it is.
            if (!ordered)
                continue;
            group->performRemove(KTList::createWithObjects(object, nullptr));
            if (target >= position)
                --target;
            group->performInsertAtIndex(object, target);
            ++target;
            continue;
        }
        // The owner is read before the add, which may already point the
        // inverse at the new owner.
        KTObject* source = size_t(i) < sources.size() ? sources[size_t(i)] : nullptr;
        // A source exists only if the list was filled above, which requires an inverse, so inverse
        // is not null when its key is read. Reference and owner are both held across the add.
        KTRef<KTObject> owner = KTRef<KTObject>::retain(source ? source->getValueForKey(inverse->getKey()) : nullptr);
        // These are the objects the dropped one is about to be added to, taken before the add in
        // case it changes the master's selection.
        KTRef<KTList> newOwners = KTRef<KTList>::retain(masterDetail->getSourceObjects());
        group->performAdd(object);
        // An owner that is also among the new owners keeps the object; removing it would undo the
        // add just made.
        if (!owner || newOwners->containsObjectIdenticalTo(owner.get()))
            continue;
        auto* list = KTCast<KTList>(owner->getValueForKey(key));
        // The add may already have taken the object out of the old list, so the removal happens
        // only if it is still there. It is source that is removed, the object whose owner was
        // read, which need not be the same instance as the dropped object.
        if (list && list->containsObjectIdenticalTo(source))
            owner->removeObjectFromRelationshipWithKey(source, key);
    }
    // The drop counts as taken even when each object was already in place and nothing moved.
    return true;
}
