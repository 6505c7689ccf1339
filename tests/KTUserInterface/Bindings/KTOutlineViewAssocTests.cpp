// The outline-view association over folders and their items: rows from a
// group and a to-many key, the maintained group of visible rows and the
// selection both ways, removal from parents and from the group, the drag
// moves among siblings, to the top level and along it, drops into the
// dragged item itself, drags without items, icons and check-box cells.
#include "Bindings/KTBindingsTestSupport.h"
#include "Tables/KTTableTestSupport.h"

#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Bindings/KTOutlineViewAssoc.h"
#include "KTUserInterface/Bindings/KTTableColumnAssoc.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Pasteboard/KTPasteboard.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Tables/KTTableDataField.h"

#include <gtest/gtest.h>

namespace {

// Takes every drag, and gives folders named "iconic" an icon.
class TestOutlineGroupDelegate : public KTObject, public KTDisplayGroupDelegate {
    KT_DECLARE_CLASS(TestOutlineGroupDelegate)
public:
    // The delegate owns its icon: the icon test assigns the result of KTNewObject without
    // retaining it, and this release balances that.
    void releaseObjects() override
    {
        KTReleaseAndClear(icon);
        KTObject::releaseObjects();
    }
    // Both drag questions give the same answer, so a drag is either taken from the first update to
    // the drop or declined throughout.
    bool displayGroupWillUpdateDraging(KTDisplayGroup*, KTPasteboard*, int, KTView*) override { return acceptsDrags; }
    bool displayGroupWillPerformDragging(KTDisplayGroup*, KTPasteboard*, int, KTView*) override { return acceptsDrags; }
    // Answers for a single pair, a folder named "iconic" and the key "outlineViewIcon". Items,
    // unnamed folders and other keys get null, which leaves the value to the group.
    KTObject* displayGroupWillGetValueForKey(KTDisplayGroup*, KTObject* object, KTString* key) override
    {
        auto* folder = KTCast<TestFolder>(object);
        const bool iconic = folder && folder->_name && folder->_name->isEqualToCString("iconic");
        return iconic && key->isEqualToCString("outlineViewIcon") ? icon : nullptr;
    }

    bool acceptsDrags = false;
    KTImage* icon = nullptr;
};
KT_IMPLEMENT_CLASS(TestOutlineGroupDelegate, KTObject)

class BoundOutlineTest : public TableTest {
protected:
    LogCapture log;
    // The source of the top-level rows. Items below a folder come from the folder's own list and
    // are not in this group, unless a test drops one on the top level.
    KTRef<KTDisplayGroup> folders = KTRef<KTDisplayGroup>::adopt(KTNewObject<KTDisplayGroup>());
    // Filled by the association with the rows currently visible, folders and items mixed; the
    // tests never set its objects themselves.
    KTRef<KTDisplayGroup> visible = KTRef<KTDisplayGroup>::adopt(KTNewObject<KTDisplayGroup>());
    KTRef<KTOutlineView> outline;
    KTRef<KTOutlineViewAssoc> association = KTRef<KTOutlineViewAssoc>::adopt(KTNewObject<KTOutlineViewAssoc>());
    KTRef<KTTableColumnAssoc> column = KTRef<KTTableColumnAssoc>::adopt(KTNewObject<KTTableColumnAssoc>());
    TestFolder* f1 = TestFolder::create("f1");
    TestFolder* f2 = TestFolder::create("f2");
    TestFolder* f3 = TestFolder::create("f3");
    TestItem* a = TestItem::create("a");
    TestItem* b = TestItem::create("b");
    TestItem* c = TestItem::create("c");
    TestItem* x = TestItem::create("x");

    void SetUp() override
    {
        TableTest::SetUp();
        // The drag pasteboard is shared by the whole process, so it is emptied before and after
        // each test to keep the contents of one drag out of the next.
        KTPasteboard::getDragPasteboard()->reset();
        // The start state that all row numbers build on: f1 holds a, b and c, f2 holds x. f3 stays
        // empty and outside the group until one test adds it.
        for (TestItem* item : {a, b, c})
            f1->addItem(item);
        f2->addItem(x);
        folders->setObjectClassDescription(TestFolder::getClassDescriptionOfClass());
        folders->setObjects(KTList::createWithObjects(f1, f2, nullptr));
        // Without these two settings the group could select an object by itself, and a check of
        // the mirrored selection could no longer tell where it came from.
        visible->setEmptySelectionAllowed(true);
        visible->setAutoselectObjects(false);

        scrollView = KTRef<KTScrollView>::adopt(KTNewObject<KTScrollView>());
        scrollView->setFrame(KTMakeRect(0, 0, 300, 200));
        outline = KTRef<KTOutlineView>::adopt(KTNewObject<KTOutlineView>());
        outline->addTableColumnWithTitle(KTSTR("Title"), 200);
        // Needed by drag(), which extends the selection row by row when several items are dragged.
        outline->setMultipleSelectionAllowed(true);
        scrollView->setDocumentView(outline.get());
        window->addView(scrollView.get());

        association->setObject(outline.get());
        // One binding gives both levels: the group supplies the folders as top-level rows, and the
        // key "items" leads from each folder to its children.
        association->bindAspectToKeyOfDisplayGroup(KTSTR("objects"), KTSTR("items"), folders.get());
        association->bindAspectToKeyOfDisplayGroup(KTSTR("displayGroup"), nullptr, visible.get());
        association->establishConnection();
        // The column has an association of its own, which supplies the cell values; the outline's
        // association supplies the rows.
        column->setObject(outline->getTableColumnAtIndex(0));
        column->bindAspectToKeyOfDisplayGroup(KTSTR("value"), KTSTR("title"), folders.get());
        column->establishConnection();
        folders->updateAssociations();
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp(): the column first, then the outline, and the two
        // groups once nothing is bound to them.
        column->breakConnection();
        column->unbind();
        association->breakConnection();
        association->unbind();
        folders->responderHierarchyWillBeReleased();
        visible->responderHierarchyWillBeReleased();
        KTPasteboard::getDragPasteboard()->reset();
        TableTest::TearDown();
    }
    // An object of neither class, or null, becomes "?" and so shows up as a wrong name in the
    // compared list.
    static std::string nameOf(KTObject* object)
    {
        if (auto* folder = KTCast<TestFolder>(object))
            return testUtf8(folder->_name);
        if (auto* item = KTCast<TestItem>(object))
            return testUtf8(item->_title);
        return "?";
    }
    static std::vector<std::string> namesOf(KTList* list)
    {
        std::vector<std::string> names;
        // A null list gives no names, the same as an empty one.
        for (int i = 0; list && i < list->getCount(); ++i)
            names.push_back(nameOf(list->getObjectAtIndex(i)));
        return names;
    }
    std::vector<std::string> rows() { return namesOf(outline->getVisibleItems()); }
    // Selects the items in the outline and provides them for a drag.
    KTPasteboard* drag(std::initializer_list<KTObject*> items)
    {
        // Starts from an empty selection, since each row below is added to what is selected. The
        // items must be visible: a child needs its folder expanded first, or it has no row to
        // select.
        outline->deselectAllRows();
        for (KTObject* item : items)
            outline->selectRow(outline->getRowForItem(item), true);
        KTPasteboard* pasteboard = KTPasteboard::getDragPasteboard();
        EXPECT_TRUE(association->tableViewWillProvideSelectedObjects(outline.get(), pasteboard));
        return pasteboard;
    }
    // Calls the association directly, without mouse events. The row is the gap above that row:
    // with f1, a, b, c, f2 shown, 4 means between c and f2, and 0 above everything.
    bool drop(KTPasteboard* pasteboard, int row) { return association->tableViewWillPerformDragging(outline.get(), pasteboard, row); }
};

TEST_F(BoundOutlineTest, TheMaintainedGroupHoldsTheVisibleRowsInRowOrder)
{
    EXPECT_EQ(rows(), (std::vector<std::string>{"f1", "f2"}));
    EXPECT_EQ(namesOf(visible->getObjects()), (std::vector<std::string>{"f1", "f2"}));
    // Three rows appear below f1, and the maintained group must follow at once, without a call to
    // update it.
    outline->expandItem(f1);
    EXPECT_EQ(rows(), (std::vector<std::string>{"f1", "a", "b", "c", "f2"}));
    EXPECT_EQ(namesOf(visible->getObjects()), (std::vector<std::string>{"f1", "a", "b", "c", "f2"}));
    // Row 2 is b, after f1 in row 0 and a in row 1. The column is bound to the folders group, yet
    // the value has to come from the item of the row.
    EXPECT_EQ(testUtf8(static_cast<KTString*>(outline->getValueAtRowAndColumn(2, 0))), "b") << "cells through the column association";
    outline->collapseItem(f1);
    EXPECT_EQ(namesOf(visible->getObjects()), (std::vector<std::string>{"f1", "f2"}));
}

TEST_F(BoundOutlineTest, TheSelectionIsMirroredBothWays)
{
    outline->expandItem(f1);
    outline->selectRow(2, false);
    // The row was selected in code, so the action that a single click would send is sent by hand
    // to carry the selection over to the group.
    outline->sendActionWithClickCount(1);
    EXPECT_EQ(namesOf(visible->getSelectedObjects()), (std::vector<std::string>{"b"}));

    // The other direction: the group's selection is changed and the outline has to select the row
    // of f2 and drop that of b.
    visible->setSelectedObject(f2);
    EXPECT_EQ(namesOf(outline->getSelectedItems()), (std::vector<std::string>{"f2"}));
    EXPECT_EQ(namesOf(visible->getObjects()), (std::vector<std::string>{"f1", "a", "b", "c", "f2"})) << "the rows are kept";
}

TEST_F(BoundOutlineTest, DeletingRemovesFromTheParentOrFromTheGroup)
{
    outline->expandItem(f1);
    KTRef<KTAction> remove = KTRef<KTAction>::retain(KTAction::createWithName(KTSTR("KTDelete")));
    outline->selectRow(outline->getRowForItem(b), false);
    EXPECT_TRUE(outline->validateActionName(KTSTR("KTDelete")));
    outline->handleAction(remove.get());
    // An item below a folder is taken out of that folder's list. For the top-level f2 further
    // down, the folders group itself loses the object.
    EXPECT_EQ(namesOf(f1->_items), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(rows(), (std::vector<std::string>{"f1", "a", "c", "f2"}));

    // The row is looked up anew because the removal has moved f2 from row 4 to row 3.
    outline->selectRow(outline->getRowForItem(f2), false);
    outline->handleAction(remove.get());
    EXPECT_EQ(namesOf(folders->getObjects()), (std::vector<std::string>{"f1"}));

    // The switch on the group has to stop the action twice: validation denies it, and handling it
    // regardless still removes nothing.
    folders->setRemovingObjectsEnabled(false);
    outline->selectRow(outline->getRowForItem(f1), false);
    EXPECT_FALSE(association->validateActionName(KTSTR("KTRemove")));
    outline->handleAction(KTAction::createWithName(KTSTR("KTRemove")));
    EXPECT_EQ(namesOf(folders->getObjects()), (std::vector<std::string>{"f1"}));
}

TEST_F(BoundOutlineTest, DraggingTwoSiblingsBelowTheThirdKeepsThemInTheirOrder)
{
    outline->expandItem(f1);
    // The items are passed as b, a on purpose. The result a, b shows that the order among the
    // siblings counts and not the order of selection.
    KTPasteboard* pasteboard = drag({b, a});
    EXPECT_EQ(association->tableViewWillUpdateDraging(outline.get(), pasteboard, 4), 16) << "a move inside the outline";
    EXPECT_EQ(outline->getDropFeedback(), 3);
    EXPECT_TRUE(drop(pasteboard, 4));
    // The gap at row 4 lies behind c, position 3 in f1. Two of the moved items stood before that
    // position, so once they are taken out it becomes 1, and c, a, b results.
    EXPECT_EQ(namesOf(f1->_items), (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(rows(), (std::vector<std::string>{"f1", "c", "a", "b", "f2"}));
    EXPECT_EQ(namesOf(outline->getSelectedItems()), (std::vector<std::string>{"a", "b"})) << "the moved items stay selected";
}

TEST_F(BoundOutlineTest, AChildDroppedOnTheTopLevelLeavesItsParent)
{
    outline->expandItem(f1);
    // Row 0 lies above f1, outside any folder, so b enters the folders group at position 0. It
    // must also leave f1, otherwise it would be shown twice.
    EXPECT_TRUE(drop(drag({b}), 0));
    EXPECT_EQ(namesOf(f1->_items), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(namesOf(folders->getObjects()), (std::vector<std::string>{"b", "f1", "f2"}));
}

TEST_F(BoundOutlineTest, ATopLevelItemMovesAlongTheTopLevel)
{
    // The third folder is needed to tell a move by one place from a move to the end.
    folders->setObjects(KTList::createWithObjects(f1, f2, f3, nullptr));
    // Position 2 is counted with f1 still in its place, between f2 and f3. Taking f1 out turns it
    // into 1, which gives f2, f1, f3; inserting at 2 afterwards would put f1 last.
    EXPECT_TRUE(drop(drag({f1}), 2));
    EXPECT_EQ(namesOf(folders->getObjects()), (std::vector<std::string>{"f2", "f1", "f3"}));
}

TEST_F(BoundOutlineTest, AnItemIsNotDroppedIntoItselfOrBelowItself)
{
    outline->expandItem(f1);
    KTPasteboard* pasteboard = drag({f1});
    // With f1 expanded both gaps lie among its children: 1 above a and 2 between a and b. A drop
    // there would make the folder its own child, so both lists must stay as they were.
    for (int row : {1, 2}) {
        EXPECT_FALSE(drop(pasteboard, row)) << row;
        EXPECT_EQ(namesOf(folders->getObjects()), (std::vector<std::string>{"f1", "f2"}));
        EXPECT_EQ(namesOf(f1->_items), (std::vector<std::string>{"a", "b", "c"}));
    }
}

TEST_F(BoundOutlineTest, ADragWithoutItemsIsRefusedUnlessTheMaintainedGroupsDelegateTakesIt)
{
    KTPasteboard* pasteboard = KTPasteboard::getDragPasteboard();
    pasteboard->reset();
    // The pasteboard holds text and no outline items, so the association has nothing to move and
    // would refuse unless a delegate steps in.
    pasteboard->setObjectForType(KTSTR("text"), KTSTR("KTStringPboardType"), 0);
    EXPECT_EQ(association->tableViewWillUpdateDraging(outline.get(), pasteboard, 0), 0);
    EXPECT_FALSE(drop(pasteboard, 0));

    KTRef<TestOutlineGroupDelegate> delegate = KTRef<TestOutlineGroupDelegate>::adopt(KTNewObject<TestOutlineGroupDelegate>());
    delegate->acceptsDrags = true;
    // Set on the maintained group, not on the folders group, because that is the one whose
    // delegate is asked about such a drag.
    visible->setDelegate(delegate.get());
    EXPECT_EQ(association->tableViewWillUpdateDraging(outline.get(), pasteboard, 0), 1);
    EXPECT_TRUE(drop(pasteboard, 0));
    // The delegate merely answers yes. The association must not insert anything of its own for a
    // drag that it left to the delegate.
    EXPECT_EQ(namesOf(folders->getObjects()), (std::vector<std::string>{"f1", "f2"}));
}

TEST_F(BoundOutlineTest, IconsComeFromTheItemsOutlineViewIconThroughTheMaintainedGroup)
{
    KTRef<TestOutlineGroupDelegate> delegate = KTRef<TestOutlineGroupDelegate>::adopt(KTNewObject<TestOutlineGroupDelegate>());
    // The new reference is handed to the delegate, which releases it in releaseObjects().
    delegate->icon = KTNewObject<KTImage>();
    visible->setDelegate(delegate.get());
    // Never added to a group: the association is asked about this folder directly and gets the
    // icon through the maintained group's delegate. For f1 the delegate declines, and no icon
    // results.
    TestFolder* iconic = TestFolder::create("iconic");
    EXPECT_EQ(association->getIconForOutlineViewItem(outline.get(), iconic), delegate->icon);
    EXPECT_EQ(association->getIconForOutlineViewItem(outline.get(), f1), nullptr);
}

TEST_F(BoundOutlineTest, ACheckBoxCellWritesThroughTheOutlineToTheRowsItem)
{
    outline->expandItem(f1);
    // The column is detached before its prototype and key change, and is connected again further
    // down with "enabled" in place of "title".
    column->breakConnection();
    column->unbind();
    KTTableColumn* tableColumn = outline->getTableColumnAtIndex(0);
    KTRef<KTTableBoolDataField> box = KTRef<KTTableBoolDataField>::adopt(KTNewObject<KTTableBoolDataField>());
    tableColumn->setDataPrototype(box.get());
    // Lets the cell handle the press itself; otherwise the click would only select the row.
    tableColumn->setDataPrototypeTracksMouseDown(true);
    column->bindAspectToKeyOfDisplayGroup(KTSTR("value"), KTSTR("enabled"), folders.get());
    column->establishConnection();
    outline->reload();

    // With f1 expanded c is in row 3. It is looked up here so that the test does not depend on the
    // number.
    const int row = outline->getRowForItem(c);
    const _KTRect cellRect = outline->getRectForRowAndColumn(row, 0);
    // The centre of the cell, far from its borders, with press and release at the same point so
    // that it counts as a click and not as a drag.
    const _KTPoint point = KTMakePoint(cellRect.x + cellRect.width / 2, cellRect.y + cellRect.height / 2);
    press(outline.get(), point, {}, point);
    // The written value is read after the pending input has been worked off.
    drainInput();
    auto* written = KTCast<KTNumber>(c->_enabled);
    // The item started without a value for "enabled", so a number here proves that the click wrote
    // to c, and the value 1 that the box was switched on.
    ASSERT_TRUE(written);
    EXPECT_EQ(written->getIntValue(), 1);
    EXPECT_EQ(namesOf(visible->getSelectedObjects()), (std::vector<std::string>{"c"})) << "the row is selected alone";
}

} // namespace
