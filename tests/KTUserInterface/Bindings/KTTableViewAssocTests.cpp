// The table-view and column associations: rows and cells from a display
// group, the selection both ways, header sorting into sort orderings, row
// reordering, drops of model objects through a master-detail group, the
// group's actions, check-box cells, the selection column, and the hooks
// taken back when the connection breaks.
#include "Bindings/KTChoiceTestSupport.h"
#include "Tables/KTTableTestSupport.h"

#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Model/KTSortOrdering.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Bindings/KTMasterDetailAssoc.h"
#include "KTUserInterface/Bindings/KTTableColumnAssoc.h"
#include "KTUserInterface/Bindings/KTTableViewAssoc.h"
#include "KTUserInterface/Pasteboard/KTPasteboard.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Tables/KTTableDataField.h"

#include <gtest/gtest.h>

namespace {

// Records what the group moved.
class TestReorderRecorder : public KTObject, public KTDisplayGroupDelegate {
    KT_DECLARE_CLASS(TestReorderRecorder)
public:
    void displayGroupDidReorderByMovingObjectsToIndex(KTDisplayGroup*, KTList* objects, int to) override
    {
        // The titles are copied out, so later checks do not depend on what happens to the list.
        moved = titlesOf(objects);
        index = to;
    }
    std::vector<std::string> moved;
    // -1 marks that no move was reported, as 0 is a valid destination.
    int index = -1;
};
KT_IMPLEMENT_CLASS(TestReorderRecorder, KTObject)

class BoundTableTest : public TableTest {
protected:
    LogCapture log;
    // The group sits between model and table: the table association takes rows, selection and
    // actions from it, and each column association reads one key of its objects.
    KTRef<KTDisplayGroup> items = KTRef<KTDisplayGroup>::adopt(KTNewObject<KTDisplayGroup>());
    KTRef<KTTableViewAssoc> tableAssociation = KTRef<KTTableViewAssoc>::adopt(KTNewObject<KTTableViewAssoc>());
    // Holding the references here keeps the associations alive until TearDown has disconnected
    // them. SetUp binds columns 0 and 1 in turn, so the position in this vector is also the column
    // index for these two.
    std::vector<KTRef<KTTableColumnAssoc>> columnAssociations;
    // Five items titled a to e are created, but the group stays empty until a test calls show().
    std::vector<TestItem*> objects;

    void SetUp() override
    {
        TableTest::SetUp();
        // The drag pasteboard is shared by the tests, so it is emptied before and after each one;
        // content left from an earlier drag would otherwise look like a drop.
        KTPasteboard::getDragPasteboard()->reset();
        makeTable(2, 0);
        table->setMultipleSelectionAllowed(true);
        for (const char* title : {"a", "b", "c", "d", "e"})
            objects.push_back(TestItem::create(title));
        items->setObjectClassDescription(TestItem::getClassDescriptionOfClass());
        // Several tests clear the selection, which the group has to permit.
        items->setEmptySelectionAllowed(true);
        tableAssociation->setObject(table.get());
        // This aspect stands for the group as a whole and therefore has no key.
        tableAssociation->bindAspectToKeyOfDisplayGroup(KTSTR("displayGroup"), nullptr, items.get());
        tableAssociation->establishConnection();
        bindColumn(0, "title");
        bindColumn(1, "count");
    }
    void TearDown() override
    {
        // The order runs from the users to the used: column associations, the table association,
        // the group, and last the table in the base class. Some tests have broken a connection
        // themselves, so breaking it a second time must do no harm.
        for (auto& association : columnAssociations) {
            association->breakConnection();
            association->unbind();
        }
        tableAssociation->breakConnection();
        tableAssociation->unbind();
        items->responderHierarchyWillBeReleased();
        // A test may register the source as an observer of the table. Unregistering it here covers
        // that wherever the test ended.
        KTNotificationCenter::getDefaultCenter()->unregisterObserver(source.get(), nullptr, nullptr);
        KTPasteboard::getDragPasteboard()->reset();
        TableTest::TearDown();
    }
    KTTableColumnAssoc* bindColumn(int index, const char* key, KTTableColumnAssoc* made = nullptr)
    {
        // A ready association may be passed in, and the vector takes over its reference; null
        // creates a plain one.
        columnAssociations.push_back(KTRef<KTTableColumnAssoc>::adopt(made ? made : KTNewObject<KTTableColumnAssoc>()));
        // The pointer refers to the object and not to the vector's element, so it stays valid when
        // later calls make the vector grow.
        KTTableColumnAssoc* association = columnAssociations.back().get();
        association->setObject(table->getTableColumnAtIndex(index));
        // Without a key the association is connected to its column but has no value to show.
        if (key)
            association->bindAspectToKeyOfDisplayGroup(KTSTR("value"), KTString::createWithCString(key), items.get());
        association->establishConnection();
        return association;
    }
    void show(int count)
    {
        KTList* list = KTList::createWithObjects(nullptr);
        // The first objects are taken in order, so row and object index agree while nothing is
        // sorted or moved. count must not exceed the five created.
        for (int i = 0; i < count; ++i)
            list->addObject(objects[size_t(i)]);
        items->setObjects(list);
    }
    std::vector<int> selectedRows()
    {
        std::vector<int> rows;
        // Rows are collected in ascending order, so the result does not tell in which order they
        // were selected.
        for (int row = 0; row < table->getNumberOfRows(); ++row)
            if (table->isRowSelected(row))
                rows.push_back(row);
        return rows;
    }
    std::string cell(int row, int column)
    {
        KTObject* value = table->getValueAtRowAndColumn(row, column);
        // Strings are taken as they are and other values by their description, so a count of zero
        // reads "0". A null value becomes "<nil>", which keeps it apart from an empty string.
        if (auto* text = KTCast<KTString>(value))
            return testUtf8(text);
        return value ? testUtf8(value->getObjectDescription()) : "<nil>";
    }
    void sortColumn(int index, bool sorting, int direction)
    {
        KTTableColumn* column = table->getTableColumnAtIndex(index);
        column->setSortingAllowed(true);
        // The direction is set before sorting is switched on, so the change that starts sorting
        // already finds the wanted direction.
        column->setSortOrderDirection(direction);
        column->setIsSorting(sorting);
    }
};

TEST_F(BoundTableTest, RowsAreTheDisplayedObjectsAndCellsTheColumnsKeys)
{
    show(3);
    EXPECT_EQ(table->getNumberOfRows(), 3);
    EXPECT_EQ(cell(0, 0), "a");
    EXPECT_EQ(cell(2, 0), "c");
    EXPECT_EQ(cell(1, 1), "0");
    EXPECT_EQ(tableAssociation->getObjectForTableViewRow(table.get(), 1), objects[1]);

    KTTableColumn* plain = table->addTableColumnWithTitle(KTSTR("Plain"), 50);
    // The identifier is a plain string here and not a column association, so there is no key to
    // read from. Such a cell shows an empty string, and a value set through it is dropped.
    plain->setIdentifier(KTSTR("name"));
    EXPECT_EQ(cell(1, 2), "") << "a column without association shows the empty string";
    tableAssociation->setValueForTableViewRow(table.get(), KTSTR("ignored"), 1, plain);
    EXPECT_EQ(testUtf8(objects[1]->_title), "b");

    // Column 0 has an association bound to title, so this edit is written to the object in row 1.
    table->takeValueAtRowAndColumn(KTSTR("renamed"), 1, 0);
    EXPECT_EQ(testUtf8(objects[1]->_title), "renamed") << "an edit reaches the model through the column association";

    // Without a display group the row count is 0, and asking for it must not fail.
    KTRef<KTTableViewAssoc> unbound = KTRef<KTTableViewAssoc>::adopt(KTNewObject<KTTableViewAssoc>());
    EXPECT_EQ(unbound->getTableViewRowCount(table.get()), 0);
}

TEST_F(BoundTableTest, TheSelectionStaysTheSameInTableAndGroup)
{
    show(5);
    KTNotificationCenter::getDefaultCenter()->registerObserver(source.get(), KTSTR("KTTableViewNeedsLoadingNotification"), table.get());
    // The count is taken after registering, so the comparisons below concern loads that happen
    // from here on.
    const int loads = source->loadingNotifications;
    table->selectRow(0, false);
    // The second argument extends the selection: row 0 stays selected and row 2 joins it.
    table->selectRow(2, true);
    // The action is what carries the table's selection to the group, as a click would.
    table->sendActionWithClickCount(1);
    EXPECT_EQ(titlesOf(items->getSelectedObjects()), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(source->loadingNotifications, loads) << "taking the table's selection does not reload it";
    EXPECT_EQ(selectedRows(), (std::vector<int>{0, 2}));

    // The objects are given as d and b, but the rows are read from top to bottom, hence 1 and 3.
    items->setSelectedObjects(KTList::createWithObjects(objects[3], objects[1], nullptr));
    EXPECT_EQ(selectedRows(), (std::vector<int>{1, 3}));
    items->setSelectedObject(objects[4]);
    EXPECT_EQ(selectedRows(), (std::vector<int>{4}));
    items->setSelectedObjects(KTList::getEmptyList());
    EXPECT_TRUE(selectedRows().empty());
    EXPECT_GT(source->loadingNotifications, loads) << "changes of the group reload the table";
}

TEST_F(BoundTableTest, HeaderSortingBecomesTheGroupsSortOrderings)
{
    show(3);
    // Direction 1 sorts descending, which turns a, b, c into c, b, a.
    sortColumn(0, true, 1);
    KTList* orderings = items->getSortOrderings();
    ASSERT_TRUE(orderings);
    ASSERT_EQ(orderings->getCount(), 1);
    auto* ordering = static_cast<KTSortOrdering*>(orderings->getObjectAtIndex(0));
    EXPECT_EQ(testUtf8(ordering->getKey()), "title");
    EXPECT_EQ(ordering->getDirection(), 1);
    EXPECT_EQ(titlesOf(items->getDisplayedObjects()), (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(cell(0, 0), "c") << "the table shows the new order";

    sortColumn(1, true, 0);
    // The orderings are fetched again, because the group may hold another list after each header
    // change.
    orderings = items->getSortOrderings();
    ASSERT_EQ(orderings->getCount(), 2);
    EXPECT_EQ(testUtf8(static_cast<KTSortOrdering*>(orderings->getObjectAtIndex(1))->getKey()), "count") << "in column order";

    sortColumn(0, false, 1);
    sortColumn(1, false, 0);
    // With sorting off in both columns the group gets null rather than an empty list.
    EXPECT_EQ(items->getSortOrderings(), nullptr) << "no sorting column sets no orderings";
}

TEST_F(BoundTableTest, DraggedRowsMoveTheirObjectsInTheirOrder)
{
    show(5);
    KTRef<TestReorderRecorder> recorder = KTRef<TestReorderRecorder>::adopt(KTNewObject<TestReorderRecorder>());
    items->setDelegate(recorder.get());
    KTRef<KTStorage> rows = KTRef<KTStorage>::adopt(KTNewObject<KTStorage>());
    // The storage holds raw elements, so its element size must match the int32_t values whose
    // addresses are added below.
    rows->setElementSize(sizeof(int32_t));
    for (int32_t row : {3, 1})
        rows->addElement(&row);
    EXPECT_TRUE(tableAssociation->tableViewRequestsRowOrdering(rows.get(), 0));
    EXPECT_EQ(recorder->moved, (std::vector<std::string>{"d", "b"})) << "the objects at the rows, in the rows' order";
    EXPECT_EQ(recorder->index, 0);
    // The result is that of moving the objects to index 0 one after another: d gives d, a, b, c,
    // e, and then b gives b, d, a, c, e. Their relative order in the table is thus the reverse of
    // the one reported to the delegate.
    EXPECT_EQ(titlesOf(items->getDisplayedObjects()), (std::vector<std::string>{"b", "d", "a", "c", "e"}));
    EXPECT_EQ(cell(0, 0), "b") << "the table shows the new order";
    // Without rows there is nothing to move, and the request is refused.
    EXPECT_FALSE(tableAssociation->tableViewRequestsRowOrdering(nullptr, 0));
    // The recorder is local to this test and the group outlives it, so the delegate is taken back
    // first.
    items->setDelegate(nullptr);
}

TEST_F(BoundTableTest, TheGroupsActionsAreEnabledByGroupAndSelection)
{
    show(3);
    struct Case {
        const char* name;
        bool withSelection;
        bool enabled;
    };
    // Adding needs no selected object, while removing and deleting do.
    const Case cases[] = {
        {"KTAdd", false, true}, {"KTRemove", false, false}, {"KTDelete", false, false}, {"KTRemove", true, true}, {"KTDelete", true, true}};
    for (const Case& c : cases) {
        // The selection is set anew for each case, so the result does not depend on the case
        // before.
        items->setSelectedObjects(c.withSelection ? KTList::createWithObjects(objects[0], nullptr) : KTList::getEmptyList());
        EXPECT_EQ(table->validateActionName(KTString::createWithCString(c.name)), c.enabled) << c.name << " " << c.withSelection;
    }

    items->setSelectedObject(objects[1]);
    // The table does not handle the action itself; it reaches the group by way of the association,
    // which deletes the selected b.
    table->handleAction(KTAction::createWithName(KTSTR("KTDelete")));
    EXPECT_EQ(titlesOf(items->getObjects()), (std::vector<std::string>{"a", "c"})) << "the table passes the action on";
    table->handleAction(KTAction::createWithName(KTSTR("KTAdd")));
    // Two objects were left after the deletion, so the added one makes three, and the table's row
    // count follows.
    EXPECT_EQ(items->getObjects()->getCount(), 3);
    EXPECT_EQ(table->getNumberOfRows(), 3);
}

TEST_F(BoundTableTest, BreakingTakesEveryRoleBackFromTheTable)
{
    // One association fills all these roles at once, so each has to be undone separately when the
    // connection breaks.
    EXPECT_EQ(table->getTableViewDelegate(), tableAssociation.get());
    EXPECT_EQ(table->getResponder(), tableAssociation.get());
    EXPECT_EQ(table->getNextResponder(), tableAssociation.get());
    EXPECT_EQ(testUtf8(table->getActionName()), "KTTableViewAssocAction");
    tableAssociation->breakConnection();
    EXPECT_EQ(table->getTableViewDelegate(), nullptr);
    EXPECT_EQ(table->getTableViewDataSource(), nullptr) << "the table would call an association it does not keep";
    EXPECT_EQ(table->getResponder(), nullptr);
    EXPECT_EQ(table->getNextResponder(), nullptr);
    EXPECT_EQ(table->getActionName(), nullptr);
}

TEST_F(BoundTableTest, AColumnAssociationIsTheColumnsIdentifierWhileConnected)
{
    KTTableColumn* column = table->getTableColumnAtIndex(1);
    KTRef<KTTableBoolDataField> box = KTRef<KTTableBoolDataField>::adopt(KTNewObject<KTTableBoolDataField>());
    column->setDataPrototype(box.get());
    KTTableColumnAssoc* association = columnAssociations[1].get();
    // SetUp connected this association before the box was there. Breaking and connecting again
    // lets the connection find the new prototype and become its responder.
    association->breakConnection();
    EXPECT_EQ(column->getIdentifier(), nullptr);
    association->establishConnection();
    // The identifier is the association object itself and not a string; this is how the table
    // association gets from a column to the key of its cells.
    EXPECT_EQ(column->getIdentifier(), association);
    EXPECT_EQ(box->getResponder(), association);
    EXPECT_EQ(testUtf8(box->getActionName()), "KTTableColumnDidActAction");
    association->breakConnection();
    EXPECT_EQ(column->getIdentifier(), nullptr);
    EXPECT_EQ(box->getResponder(), nullptr) << "the prototype would keep the association and so its column alive";
}

TEST_F(BoundTableTest, ABoundColumnsLayoutIsFoundAgainByItsKeyAfterItsTitleIsTranslated)
{
    KTTableColumn* title = table->getTableColumnAtIndex(0);
    KTTableColumn* count = table->getTableColumnAtIndex(1);
    title->setTitle(KTSTR("Title"));
    count->setTitle(KTSTR("Count"));
    title->setWidth(70);
    count->setWidth(40);
    // The user's change: count moves to the left of title, and both columns have widths of their
    // own.
    table->moveColumnAtIndexToIndex(1, 0);
    // The description is retained because it has to last through the layout changes below, as
    // saved preferences would.
    KTRef<KTObject> saved = KTRef<KTObject>::retain(table->getGeometryDescription());

    // The next start, in another language: the definition's layout again.
    table->moveColumnAtIndexToIndex(1, 0);
    // Widths, order and titles all differ from the saved state now. The layout can be restored
    // only if the columns are found by something other than their titles.
    title->setWidth(100);
    count->setWidth(100);
    title->setTitle(KTSTR("Titre"));
    count->setTitle(KTSTR("Nombre"));
    table->setGeometryWithDescription(saved.get());
    EXPECT_EQ(table->getTableColumnAtIndex(0), count) << "the column the user moved to the left is there again";
    EXPECT_EQ(count->getWidth(), 40);
    EXPECT_EQ(title->getWidth(), 70);
    // The stable name is the bound key, which a translation does not touch.
    EXPECT_EQ(testUtf8(count->getPreferenceIdentifier()), "count");

    KTTableColumn* level = table->addTableColumnWithTitle(KTSTR("Level"), 50);
    bindColumn(2, nullptr);
    EXPECT_EQ(level->getIdentifier(), columnAssociations.back().get());
    EXPECT_EQ(testUtf8(level->getPreferenceIdentifier()), "Level") << "a column bound to no value key stands by its title";
}

TEST_F(BoundTableTest, ACheckBoxInACellWritesItsValueIntoTheRowsObject)
{
    show(5);
    KTTableColumn* column = table->getTableColumnAtIndex(1);
    // The column changes from count to enabled, so the old binding is removed before the new one
    // is made.
    columnAssociations[1]->breakConnection();
    columnAssociations[1]->unbind();
    KTRef<KTTableBoolDataField> box = KTRef<KTTableBoolDataField>::adopt(KTNewObject<KTTableBoolDataField>());
    // The prototype is in place before the connection is established, so that the box gets the
    // association as its responder.
    column->setDataPrototype(box.get());
    // The press has to reach the box in the cell instead of just selecting the row.
    column->setDataPrototypeTracksMouseDown(true);
    columnAssociations[1]->bindAspectToKeyOfDisplayGroup(KTSTR("value"), KTSTR("enabled"), items.get());
    columnAssociations[1]->establishConnection();
    table->reload();

    // With rows 19 high, 4 * 19 + 9 = 85 lies in the middle of the fifth row, which covers 76 to
    // 95; x = 150 falls into the second column.
    const _KTPoint cellPoint = KTMakePoint(150, 4 * 19 + 9);
    press(table.get(), cellPoint, {}, cellPoint);
    // The queued input is processed before the model is read.
    drainInput();
    auto* written = KTCast<KTNumber>(objects[4]->_enabled);
    ASSERT_TRUE(written) << "the fifth object";
    EXPECT_EQ(written->getIntValue(), 1);
    // The other objects were never written: their value is still null and not a false number.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(objects[size_t(i)]->_enabled, nullptr) << i;
}

TEST_F(BoundTableTest, ACellActionNeedsItsSenderAndATable)
{
    KTRef<KTAction> action = KTRef<KTAction>::adopt(KTNewObject<KTAction>());
    action->setName(KTSTR("KTTableColumnDidActAction"));
    // The action has no sending control yet. The failure is an exception whose reason quotes the
    // violated condition, and the test looks for that text.
    KTException* failure = KTCatchException([&] { columnAssociations[0]->handleAction(action.get()); });
    ASSERT_TRUE(failure);
    EXPECT_NE(std::string(failure->getReason()->getCString()).find("action->getSendingControl()"), std::string::npos);

    // This column belongs to no table. With a sender set below, the same action passes the first
    // condition and fails at the table.
    KTRef<KTTableColumn> loose = KTRef<KTTableColumn>::adopt(KTNewObject<KTTableColumn>());
    KTRef<KTTableColumnAssoc> detached = KTRef<KTTableColumnAssoc>::adopt(KTNewObject<KTTableColumnAssoc>());
    detached->setObject(loose.get());
    KTRef<KTTableBoolDataField> box = KTRef<KTTableBoolDataField>::adopt(KTNewObject<KTTableBoolDataField>());
    action->setSendingControl(box.get());
    failure = KTCatchException([&] { detached->handleAction(action.get()); });
    ASSERT_TRUE(failure);
    EXPECT_NE(std::string(failure->getReason()->getCString()).find("tableView"), std::string::npos);
}

TEST_F(BoundTableTest, TheSelectionColumnTicksMembershipInTheOwnersList)
{
    show(3);
    KTRef<KTDisplayGroup> slots = KTRef<KTDisplayGroup>::adopt(KTNewObject<KTDisplayGroup>());
    TestSlot* slot = TestSlot::create("slot");
    TestSlot* empty = TestSlot::create("empty");
    KTAssign(slot->_chosen, KTList::createWithObjects(objects[1], nullptr));
    slots->setObjectClassDescription(TestSlot::getClassDescriptionOfClass());
    slots->setEmptySelectionAllowed(true);
    slots->setObjects(KTList::createWithObjects(slot, empty, nullptr));
    slots->setSelectedObject(slot);
    KTRef<KTTableColumnSelectionAssoc> selection = KTRef<KTTableColumnSelectionAssoc>::adopt(KTNewObject<KTTableColumnSelectionAssoc>());
    // This association is never connected, so the column keeps the one from SetUp as its
    // identifier. The test calls the association directly instead of going through the table.
    selection->setObject(table->getTableColumnAtIndex(1));
    selection->bindAspectToKeyOfDisplayGroup(KTSTR("values"), KTSTR("chosen"), slots.get());
    // Two groups take part: values names the owner's list in one, and displayGroup supplies the
    // objects of the rows from the other.
    selection->bindAspectToKeyOfDisplayGroup(KTSTR("displayGroup"), nullptr, items.get());

    // A missing value is kept apart from 0, because "not in the list" and "no list" are different
    // answers.
    auto shown = [&] {
        std::vector<std::string> values;
        for (int row = 0; row < 3; ++row) {
            auto* value = KTCast<KTNumber>(selection->getValueAtIndex(row));
            values.push_back(value ? std::to_string(value->getIntValue()) : "nil");
        }
        return values;
    };
    EXPECT_EQ(shown(), (std::vector<std::string>{"0", "1", "0"}));
    // Lists are compared by address, to see whether the owner got another list or kept the one it
    // had.
    KTList* before = slot->_chosen;
    selection->setValueAtIndex(KTNumber::createWithBoolValue(true), 0);
    // The ticked object is appended, so a follows b although its row comes first.
    EXPECT_EQ(titlesOf(slot->_chosen), (std::vector<std::string>{"b", "a"}));
    EXPECT_NE(slot->_chosen, before) << "a new list";
    selection->setValueAtIndex(KTNumber::createWithBoolValue(false), 1);
    EXPECT_EQ(titlesOf(slot->_chosen), (std::vector<std::string>{"a"}));
    before = slot->_chosen;
    selection->setValueAtIndex(KTNumber::createWithBoolValue(true), 0);
    EXPECT_EQ(slot->_chosen, before) << "ticking a member writes nothing";
    // The cell takes no text editing, although setting its value writes to the owner.
    EXPECT_FALSE(selection->canEdit());

    // This slot's list is null, not empty. The rows then show no value, and ticking one does not
    // create a list.
    slots->setSelectedObject(empty);
    EXPECT_EQ(shown(), (std::vector<std::string>{"nil", "nil", "nil"})) << "no list";
    selection->setValueAtIndex(KTNumber::createWithBoolValue(true), 0);
    EXPECT_EQ(empty->_chosen, nullptr);
    // The association was not connected, so unbinding is enough; it must happen before the group
    // it refers to is released.
    selection->unbind();
    slots->responderHierarchyWillBeReleased();
}

//==============================================================================
// Drops of model objects into a table that shows a folder's items

class BoundTableDropTest : public BoundTableTest {
protected:
    KTRef<KTDisplayGroup> folders = KTRef<KTDisplayGroup>::adopt(KTNewObject<KTDisplayGroup>());
    KTRef<KTMasterDetailAssoc> masterDetail = KTRef<KTMasterDetailAssoc>::adopt(KTNewObject<KTMasterDetailAssoc>());
    KTRef<TestEditingContext> context = KTRef<TestEditingContext>::adopt(KTNewObject<TestEditingContext>());
    // The first folder gets a, b and c, the second gets d, and e stays without an owner.
    TestFolder* first = TestFolder::create("first");
    TestFolder* second = TestFolder::create("second");

    void SetUp() override
    {
        BoundTableTest::SetUp();
        for (int i = 0; i < 3; ++i)
            first->addItem(objects[size_t(i)]);
        second->addItem(objects[3]);
        items->setEditingContext(context.get());
        folders->setObjectClassDescription(TestFolder::getClassDescriptionOfClass());
        folders->setObjects(KTList::createWithObjects(first, second, nullptr));
        masterDetail->setObject(items.get());
        masterDetail->bindAspectToKeyOfDisplayGroup(KTSTR("objects"), KTSTR("items"), folders.get());
        // From here on the content of items is the list of the selected folder, so selecting
        // another folder changes the table's rows.
        masterDetail->establishConnection();
        folders->setEmptySelectionAllowed(true);
        // Clearing the selection first makes selecting the first folder a real change, whatever
        // was selected when the objects were set.
        folders->setSelectedObjects(KTList::getEmptyList());
        folders->setSelectedObject(first);
    }
    void TearDown() override
    {
        // The master-detail association links both groups, so it goes before either of them is
        // released.
        masterDetail->breakConnection();
        masterDetail->unbind();
        folders->responderHierarchyWillBeReleased();
        BoundTableTest::TearDown();
        // Its run-loop observer holds the context: unregistered, the context
        // goes with the test instead of posting changes in later ones.
        context->responderHierarchyWillBeReleased();
    }
    // The selection, as a drag of the table provides it.
    KTPasteboard* drag(std::initializer_list<TestItem*> selection)
    {
        KTList* list = KTList::createWithObjects(nullptr);
        for (TestItem* item : selection)
            list->addObject(item);
        // The group keeps the given order, so a test can drag objects in another order than that
        // of their rows. They must be on display, which means their folder has to be selected.
        items->setSelectedObjects(list);
        KTPasteboard* pasteboard = KTPasteboard::getDragPasteboard();
        pasteboard->reset();
        EXPECT_TRUE(tableAssociation->tableViewWillProvideSelectedObjects(table.get(), pasteboard));
        return pasteboard;
    }
};

TEST_F(BoundTableDropTest, ObjectsDroppedIntoAnOrderedRelationshipLandInTheirDroppedOrder)
{
    // c and b are dragged in this order and dropped at row 0, so they land ahead of a.
    KTPasteboard* pasteboard = drag({objects[2], objects[1]});
    EXPECT_EQ(tableAssociation->tableViewWillUpdateDraging(table.get(), pasteboard, 0), 2);
    EXPECT_EQ(table->getDropFeedback(), 3) << "the insertion line of an ordered list";
    EXPECT_TRUE(tableAssociation->tableViewWillPerformDragging(table.get(), pasteboard, 0));
    EXPECT_EQ(titlesOf(items->getObjects()), (std::vector<std::string>{"c", "b", "a"}));
    // The group and the folder are both checked, since the drop has to reach the relationship and
    // not just the displayed list.
    EXPECT_EQ(titlesOf(first->_items), (std::vector<std::string>{"c", "b", "a"}));
}

TEST_F(BoundTableDropTest, AnUnorderedRelationshipKeepsItsOrderButTakesTheDrop)
{
    KTRelationship* relationship = TestFolder::getClassDescriptionOfClass()->getRelationshipForKey(KTSTR("items"));
    // The relationship belongs to the class description, which other tests share. The ordered
    // setting is therefore restored below, and the checks in between do not end the test early.
    relationship->setIsDestinationListOrdered(false);
    KTPasteboard* pasteboard = drag({objects[2], objects[1]});
    tableAssociation->tableViewWillUpdateDraging(table.get(), pasteboard, 0);
    // The feedback differs from the ordered case, as an insertion line would promise a position
    // that is not kept.
    EXPECT_EQ(table->getDropFeedback(), 1);
    EXPECT_TRUE(tableAssociation->tableViewWillPerformDragging(table.get(), pasteboard, 0));
    relationship->setIsDestinationListOrdered(true);
    EXPECT_EQ(titlesOf(first->_items), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(BoundTableDropTest, AnObjectFromAnotherOwnerMovesIntoTheShownOwner)
{
    folders->setSelectedObject(second);
    // d can be dragged only while its own folder is shown. The selection then returns to the first
    // folder, which becomes the target of the drop.
    KTPasteboard* pasteboard = drag({objects[3]});
    folders->setSelectedObject(first);
    EXPECT_TRUE(tableAssociation->tableViewWillPerformDragging(table.get(), pasteboard, 1));
    // An object new to the owner is appended: dropped at row 1, d still comes after c.
    EXPECT_EQ(titlesOf(first->_items), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(second->_items->getCount(), 0) << "taken out of its previous owner";
    EXPECT_EQ(titlesOf(items->getObjects()), (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST_F(BoundTableDropTest, LeavingThePreviousOwnerIsAnEditThatCanBeUndone)
{
    KTRef<KTUndoManager> undo = KTRef<KTUndoManager>::adopt(KTNewObject<KTUndoManager>());
    context->setUndoManager(undo.get());
    // The previous owner must be known to the context, so that its change is recorded for undo.
    context->addObjectIfAbsent(second);
    folders->setSelectedObject(second);
    KTPasteboard* pasteboard = drag({objects[3]});
    folders->setSelectedObject(first);
    // A frame of its own separates the drop from the preparation above, so a single undo() takes
    // back the drop and nothing before it.
    undo->newUndoFrame();
    EXPECT_TRUE(tableAssociation->tableViewWillPerformDragging(table.get(), pasteboard, 1));
    ASSERT_EQ(second->_items->getCount(), 0);
    undo->newUndoFrame();
    ASSERT_TRUE(undo->canUndo());
    undo->undo();
    EXPECT_EQ(titlesOf(second->_items), (std::vector<std::string>{"d"})) << "the owner's relationship edit was recorded";
    EXPECT_EQ(objects[3]->_folder, second) << "the inverse is left alone";
    // The undo manager is local to this test while the context lives until TearDown, so it is
    // detached here.
    context->setUndoManager(nullptr);
}

TEST_F(BoundTableDropTest, WithoutDroppableObjectsOnlyTheGroupsDelegateMayTakeTheDrop)
{
    KTPasteboard* pasteboard = KTPasteboard::getDragPasteboard();
    pasteboard->reset();
    // The pasteboard holds a plain string and no model objects. The group has no delegate in this
    // test, so the drop is refused and the folder stays as it was.
    pasteboard->setObjectForType(KTSTR("text"), KTSTR("KTStringPboardType"), 0);
    EXPECT_FALSE(tableAssociation->tableViewWillPerformDragging(table.get(), pasteboard, 0));
    EXPECT_EQ(titlesOf(first->_items), (std::vector<std::string>{"a", "b", "c"}));
}

} // namespace
