// The column associations: a key of the rows' objects per column, cell
// actions back into the model, and the selection check-box column.
#include "KTUserInterface/Bindings/KTTableColumnAssoc.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"
#include "KTUserInterface/Controls/KTControl.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Tables/KTOutlineView.h"
#include "KTUserInterface/Tables/KTTableColumn.h"
#include "KTUserInterface/Tables/KTTableView.h"

// Connects table columns to the model, one association per column. The association stores itself
// as the column's identifier, which is how the table's association finds it to read values, write
// values and ask for colours. Changes made in a cell arrive as an action from the column's data
// prototype and go through takeCellAction to setValueAtIndex or to an outline. The selection
// variant overrides the value methods, so the same paths show and toggle membership in a list
// instead of a key of the row object.
KT_IMPLEMENT_CLASS(KTTableColumnAssoc, KTAssociation)
KT_IMPLEMENT_CLASS(KTTableColumnSelectionAssoc, KTTableColumnAssoc)

namespace {

// Compares with the name that establishConnection gives the prototype, so the two strings must
// stay equal. A null action or one without a name is no cell action.
bool isCellAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    return name && name->isEqualToCString("KTTableColumnDidActAction");
}

} // namespace

void KTTableColumnAssoc::initObject() { KTAssociation::initObject(); }

void KTTableColumnAssoc::releaseObjects() { KTAssociation::releaseObjects(); }

KTTableColumn* KTTableColumnAssoc::getTableColumn() const { return KTCast<KTTableColumn>(_object); }

KTString* KTTableColumnAssoc::getName() { return KTSTR("Table Columns"); }

bool KTTableColumnAssoc::isValidForObject(KTObject* object) { return object && object->isKindOfClassWithName(KTSTR("KTTableColumn")); }

KTList* KTTableColumnAssoc::getAspects()
{
    return KTList::createWithObjects(KTSTR("value"), KTSTR("enabled"), KTSTR("textColor"), KTSTR("backgroundColor"), nullptr);
}

// One signature for each aspect, in the order of getAspects.
KTList* KTTableColumnAssoc::getAspectSignatures() { return KTList::createWithObjects(KTSTR("A"), KTSTR("A"), KTSTR("A"), KTSTR("A"), nullptr); }

//==============================================================================
// Connection

void KTTableColumnAssoc::establishConnection()
{
    if (KTTableColumn* column = getTableColumn()) {
        column->setIdentifier(this);
        // A prototype is optional. One placed on the column after this point gets neither the
        // action name nor the responder here, so it has to be set before the association is
        // established.
        if (KTControl* prototype = column->getDataPrototype()) {
            prototype->setActionName(KTSTR("KTTableColumnDidActAction"));
            prototype->setResponder(this);
        }
    }
    KTAssociation::establishConnection();
}

void KTTableColumnAssoc::breakConnection()
{
    // The base class goes first, yet the steps below still reach the column through _object, so
    // they rely on it being set after this call.
    KTAssociation::breakConnection();
    KTTableColumn* column = getTableColumn();
    if (!column)
        return;
    // The column may hold the last reference to this association.
    KTRef<KTTableColumnAssoc> keep = KTRef<KTTableColumnAssoc>::retain(this);
    // The comparison leaves the column alone when another association has become its identifier in
    // the meantime.
    if (column->getIdentifier() == this)
        column->setIdentifier(nullptr);
    // The prototype retains its responder, and the association its column:
    // left in place, the two would keep each other alive.
    if (KTControl* prototype = column->getDataPrototype(); prototype && prototype->getResponder() == this)
        prototype->setResponder(nullptr);
}

//==============================================================================
// Values and colours

KTObject* KTTableColumnAssoc::getValueAtIndex(int row) { return getValueForAspectAtIndex(KTSTR("value"), row); }

void KTTableColumnAssoc::setValueAtIndex(KTObject* value, int row) { setValueForAspectAtIndex(value, KTSTR("value"), row); }

// Works in two steps: the group names a colour identifier for the key at this row, then the
// current appearance turns that into a colour. A missing group, key, identifier or appearance
// gives null, which KTTableViewAssoc::getColorForRow takes as the sign to try the table's own
// binding.
KTColor* KTTableColumnAssoc::getColorForRow(int row, const char* aspect, int colorContext)
{
    KTString* name = KTString::createStaticWithConstCString(aspect);
    KTDisplayGroup* group = getDisplayGroupForAspect(name);
    KTString* key = getDisplayGroupKeyForAspect(name);
    KTString* identifier = group && key ? group->getColorIdentifierForKeyAtIndex(key, row, colorContext) : nullptr;
    KTAppearance* appearance = identifier ? KTAppearance::getCurrentAppearance() : nullptr;
    return appearance ? appearance->getColorForIdentifier(identifier) : nullptr;
}

KTColor* KTTableColumnAssoc::getBackgroundColorForTableViewRow(KTTableView*, int row, KTTableColumn*)
{
    // The context is 1 for backgrounds and 0 for text, the same pair
    // KTTableViewAssoc::getColorForRow passes to the group.
    return getColorForRow(row, "backgroundColor", 1);
}

KTColor* KTTableColumnAssoc::getTextColorForTableViewRow(KTTableView*, int row, KTTableColumn*) { return getColorForRow(row, "textColor", 0); }

//==============================================================================
// Editing and cell actions

bool KTTableColumnAssoc::canEdit()
{
    KTTableColumn* column = getTableColumn();
    return column && column->isEditable();
}

void KTTableColumnAssoc::startEditing()
{
    KTTableColumn* column = getTableColumn();
    KTTableView* table = column ? column->getTableView() : nullptr;
    // canEdit is virtual, so the selection column, which answers false, never gets past this test.
    if (!canEdit() || !table)
        return;
    KTStorage* rows = table->getSelectedRows();
    // The storage holds int32_t row numbers. If it holds 4 and then 7, editing starts in row 4.
    if (rows && rows->getCount() > 0)
        table->startEditingAtRowAndColumn(*static_cast<int32_t*>(rows->getElementAtIndex(0)), column);
}

// The action supplies the value through its sending control, while the row is the one the table is
// tracking. Both asserts come before any use of control or table.
void KTTableColumnAssoc::takeCellAction(KTAction* action, bool throughOutline)
{
    KTTableColumn* column = getTableColumn();
    KTTableView* tableView = column ? column->getTableView() : nullptr;
    KTAssert(action->getSendingControl());
    KTAssert(tableView);
    // Writing the value can set off updates in the model and the views; this reference keeps the
    // association alive until the write has returned.
    KTRef<KTTableColumnAssoc> keep = KTRef<KTTableColumnAssoc>::retain(this);
    KTObject* value = action->getSendingControl()->getObjectValue();
    const int row = tableView->getTrackedRow();
    // An outline gets the value together with row and column index and does the writing itself. In
    // a plain table the row goes to setValueAtIndex, which counts in the group's displayed
    // objects.
    if (throughOutline && KTCast<KTOutlineView>(tableView))
        tableView->takeValueAtRowAndColumn(value, row, tableView->getIndexOfTableColumn(column));
    else
        setValueAtIndex(value, row);
}

void KTTableColumnAssoc::handleAction(KTAction* action)
{
    if (isCellAction(action))
        takeCellAction(action, true);
    else
        KTAssociation::handleAction(action);
}

//==============================================================================
// KTTableColumnSelectionAssoc

void KTTableColumnSelectionAssoc::initObject() { KTTableColumnAssoc::initObject(); }

void KTTableColumnSelectionAssoc::releaseObjects() { KTTableColumnAssoc::releaseObjects(); }

KTString* KTTableColumnSelectionAssoc::getName() { return KTSTR("Table Column Selection"); }

KTList* KTTableColumnSelectionAssoc::getAspects() { return KTList::createWithObjects(KTSTR("values"), KTSTR("displayGroup"), nullptr); }

// The order follows getAspects: first the signature for "values", then the one for "displayGroup".
KTList* KTTableColumnSelectionAssoc::getAspectSignatures() { return KTList::createWithObjects(KTSTR("1M"), KTSTR(""), nullptr); }

bool KTTableColumnSelectionAssoc::canEdit() { return false; }

void KTTableColumnSelectionAssoc::handleAction(KTAction* action)
{
    // Passing false sends the value to this class's setValueAtIndex even when the table is an
    // outline, so that the list is changed and not a key of the row object.
    if (isCellAction(action))
        takeCellAction(action, false);
    else
        KTTableColumnAssoc::handleAction(action);
}

KTList* KTTableColumnSelectionAssoc::getSelectionList()
{
    KTDisplayGroup* owners = getDisplayGroupForAspect(KTSTR("values"));
    KTString* key = getDisplayGroupKeyForAspect(KTSTR("values"));
    // A list is returned only when "displayGroup" is bound too, which lets both callers use that
    // group without testing it for null.
    if (!owners || !key || !getDisplayGroupForAspect(KTSTR("displayGroup")))
        return nullptr;
    // The cast turns a value that is no list into null, so such an owner is treated like one
    // without a list.
    return KTCast<KTList>(owners->getValueForKeyAtSelectedIndex(key));
}

KTObject* KTTableColumnSelectionAssoc::getValueAtIndex(int row)
{
    KTList* list = getSelectionList();
    if (!list)
        return nullptr;
    KTList* rows = getDisplayGroupForAspect(KTSTR("displayGroup"))->getDisplayedObjects();
    KTObject* rowObject = rows && row >= 0 && row < rows->getCount() ? rows->getObjectAtIndex(row) : nullptr;
    // A row outside the displayed objects answers false, not null; null is kept for the case
    // without a list.
    return KTNumber::createWithBoolValue(rowObject && list->containsObject(rowObject));
}

void KTTableColumnSelectionAssoc::setValueAtIndex(KTObject* value, int row)
{
    KTList* list = getSelectionList();
    KTList* rows = list ? getDisplayGroupForAspect(KTSTR("displayGroup"))->getDisplayedObjects() : nullptr;
    if (!rows || row < 0 || row >= rows->getCount())
        return;
    KTObject* rowObject = rows->getObjectAtIndex(row);
    auto* number = KTCast<KTNumber>(value);
    // A null value or one that is no number counts as false and so asks for removal.
    const bool add = number && number->getBoolValue();
    // Compares the wanted state with the present one. Ticking a row whose object is already in the
    // list ends here, and the owner sees no write.
    if (add == list->containsObject(rowObject))
        return;
    // The owner gets a new list, so that it sees the change as a new value.
    KTList* copy = KTList::createWithList(list);
    if (add)
        copy->addObject(rowObject);
    else
        copy->removeObject(rowObject);
    getDisplayGroupForAspect(KTSTR("values"))->takeValueForKeyAtSelectedIndex(copy, getDisplayGroupKeyForAspect(KTSTR("values")));
}
