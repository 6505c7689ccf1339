// KTTableViewAssoc: binds a table view to a display group without controller
// code. The table shows one row per displayed object of the group bound to
// "displayGroup" and one key per column through each column's
// KTTableColumnAssoc (the column's identifier); the selection is kept the
// same in table and group both ways, header sorting becomes the group's sort
// orderings, rows dragged inside the table reorder the group, and model
// objects dropped on the table are added to the group (or moved within it).
// While connected the association is the table's delegate, data source,
// responder and next responder.
//
//     tableAssociation->setObject(table);
//     tableAssociation->bindAspectToKeyOfDisplayGroup(KTSTR("displayGroup"), nullptr, items);
//     tableAssociation->establishConnection();
//     columnAssociation->setObject(titleColumn);
//     columnAssociation->bindAspectToKeyOfDisplayGroup(KTSTR("value"), KTSTR("title"), items);
//     columnAssociation->establishConnection();
//
// The table retains the association as its responder while connected;
// breakConnection takes every role back, so neither keeps the other alive.
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Bindings/KTAssociation.h"
#include "KTUserInterface/Tables/KTTableView.h"

class KTEditingContext;

class KTTableViewAssoc : public KTAssociation, public KTTableViewDelegate, public KTTableViewDataSource {
    KT_DECLARE_CLASS(KTTableViewAssoc)
public:
    void initObject() override;
    void releaseObjects() override;
    // The table's superview: the chain goes on from the association there.
    KTResponder* getSuperresponder() override;
    // "KTTableViewAssocAction" takes the table's selection; "KTAdd",
    // "KTRemove" and "KTDelete" go to the group.
    void handleAction(KTAction* action) override;
    bool validateActionName(KTString* name) override;

    // "Table View".
    KTString* getName() override;
    // Table views.
    bool isValidForObject(KTObject* object) override;
    // "displayGroup", "textColor", "backgroundColor".
    KTList* getAspects() override;
    KTList* getAspectSignatures() override;
    void establishConnection() override;
    // Also clears the table's delegate and data source.
    void breakConnection() override;
    // Reloads (unless the change came from the table's selection) and makes
    // the table's selection the group's.
    void subjectChanged() override;

    //==============================================================================
    // Delegate

    // The group's selected objects as objects of its editing context.
    bool tableViewWillProvideSelectedObjects(KTTableView* table, KTPasteboard* pasteboard) override;
    // 2 while objects of the group's class can be dropped; the insertion line
    // when the group's order matters.
    int tableViewWillUpdateDraging(KTTableView* table, KTPasteboard* pasteboard, int row) override;
    bool tableViewWillPerformDragging(KTTableView* table, KTPasteboard* pasteboard, int row) override;
    KTColor* getBackgroundColorForTableViewRow(KTTableView* table, int row, KTTableColumn* column) override;
    KTColor* getTextColorForTableViewRow(KTTableView* table, int row, KTTableColumn* column) override;

    //==============================================================================
    // Data source

    int getTableViewRowCount(KTTableView* table) override;
    // The column association's value; "" for other columns.
    KTObject* getValueForTableViewRow(KTTableView* table, int row, KTTableColumn* column) override;
    void setValueForTableViewRow(KTTableView* table, KTObject* value, int row, KTTableColumn* column) override;
    void tableViewRequestsSorting(KTTableView* table) override;
    // The objects at the rows move to the row.
    bool tableViewRequestsRowOrdering(KTStorage* rows, int row) override;
    KTObject* getObjectForTableViewRow(KTTableView* table, int row) override;

    //==============================================================================
    // Selection and sorting

    virtual void takeSelectionFromTableView();
    // One ordering per shown sorting column with a bound "value" key, left to
    // right; a new autoreleased list.
    virtual KTList* getSortOrderings();
    virtual void updateDisplayGroupSortOrderings();

    KTTableView* getTableView() const;
    // The group bound to "displayGroup".
    KTDisplayGroup* getDisplayGroup();
    void setObjectListOrdered(bool flag) { _isObjectListOrdered = flag; }
    bool isObjectListOrdered() const { return _isObjectListOrdered; }

    static void setUpClassDescription(KTClassDescription* d);

private:
    // A column association's colour for the cell, else the row's from the
    // association's own binding of the aspect.
    KTColor* getColorForRow(KTTableView* table, int row, KTTableColumn* column, bool background);
    // The group's own context, else that of the table's document, else the current one.
    KTEditingContext* getDropEditingContext(KTDisplayGroup* group);
    bool isDropOrdered(KTDisplayGroup* group);

    bool _isObjectListOrdered = false;
    bool _takingSelection = false;
};

KTObject* _KTNew_KTTableViewAssoc();
