// KTTableColumnAssoc: binds one column of a bound table (or outline) to a key
// of the display group the table shows. While connected it is the column's
// identifier, so that the table's association finds it from the column; it
// reads and writes the key of the object at a row, answers per-cell colours
// from its own colour bindings, and receives the action of the column's
// data prototype ("KTTableColumnDidActAction") when a check box or pop-up in
// a cell changes.
//
//     column->setDataPrototype(checkBox);
//     association->setObject(column);
//     association->bindAspectToKeyOfDisplayGroup(KTSTR("value"), KTSTR("enabled"), items);
//     association->establishConnection();      // after the table's association
//
// KTTableColumnSelectionAssoc is the check-box column that shows whether each
// row object belongs to a list held by another group's selected object, and
// toggles it in a new copy of that list.
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Bindings/KTAssociation.h"

class KTColor;
class KTTableColumn;
class KTTableView;

class KTTableColumnAssoc : public KTAssociation {
    KT_DECLARE_CLASS(KTTableColumnAssoc)
public:
    void initObject() override;
    void releaseObjects() override;
    // "KTTableColumnDidActAction": the sending cell's value into the tracked
    // row. Raises "KTAssertionException" without sending control or table.
    void handleAction(KTAction* action) override;

    // "Table Columns".
    KTString* getName() override;
    // Table columns.
    bool isValidForObject(KTObject* object) override;
    // "value", "enabled", "textColor", "backgroundColor".
    KTList* getAspects() override;
    KTList* getAspectSignatures() override;
    // Becomes the column's identifier and its data prototype's responder.
    void establishConnection() override;
    // Gives up the identifier and the prototype's responder.
    void breakConnection() override;
    // The column's isEditable.
    bool canEdit() override;
    // In-place editing in the table's first selected row and this column.
    void startEditing() override;

    // The "value" key of the displayed object at the row; nil when unbound.
    virtual KTObject* getValueAtIndex(int row);
    virtual void setValueAtIndex(KTObject* value, int row);
    // From the association's own "backgroundColor" / "textColor" binding.
    virtual KTColor* getBackgroundColorForTableViewRow(KTTableView* table, int row, KTTableColumn* column);
    virtual KTColor* getTextColorForTableViewRow(KTTableView* table, int row, KTTableColumn* column);

    KTTableColumn* getTableColumn() const;

protected:
    // The cell action's value and row, after the checks.
    void takeCellAction(KTAction* action, bool throughOutline);

private:
    KTColor* getColorForRow(int row, const char* aspect, int colorContext);
};

// "values" names a group and a key whose value for the group's selected
// object is a list; "displayGroup" the group whose objects are the rows.
class KTTableColumnSelectionAssoc : public KTTableColumnAssoc {
    KT_DECLARE_CLASS(KTTableColumnSelectionAssoc)
public:
    void initObject() override;
    void releaseObjects() override;
    void handleAction(KTAction* action) override;

    // "Table Column Selection".
    KTString* getName() override;
    // "values", "displayGroup".
    KTList* getAspects() override;
    KTList* getAspectSignatures() override;
    // Never: the check boxes toggle by tracking.
    bool canEdit() override;

    // A bool number: whether the list holds the row object; nil without a list.
    KTObject* getValueAtIndex(int row) override;
    // True adds the row object, anything else removes it, in a new list
    // written back to the selected owner; nothing when it would not change.
    void setValueAtIndex(KTObject* value, int row) override;

private:
    // The owner's list, nil unless both aspects are bound and it is a list.
    KTList* getSelectionList();
};

KTObject* _KTNew_KTTableColumnAssoc();
KTObject* _KTNew_KTTableColumnSelectionAssoc();
