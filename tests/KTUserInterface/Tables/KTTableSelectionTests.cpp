// Selecting rows and columns, announcing the changes, the table's actions
// and copying the selected rows as text.
#include "KTTableTestSupport.h"

#include "Controls/KTButtonTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Pasteboard/KTPasteboard.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Views/KTClipView.h"

#include <gtest/gtest.h>

namespace {

// Selects rows and columns in a table and checks three records of it: the store of selected rows,
// the number of changes the data source was told about, and the action names that reached the
// responders. The store keeps rows in the order of selecting, and selectedRows copies it unsorted
// because several results depend on that order, such as the last selected row. The change counter
// runs on through a test unless it is set back, so most expected counts include the steps before
// them.
std::vector<int> selectedRows(KTTableView* table)
{
    std::vector<int> rows;
    KTStorage* store = table->getSelectedRows();
    for (int i = 0; i < store->getCount(); ++i)
        rows.push_back(*static_cast<int*>(store->getElementAtIndex(i)));
    return rows;
}

class TableSelectionTest : public TableTest {
protected:
    // Hands the action straight to the table without asking validateActionName, so a test can
    // perform an action that the table reports as unavailable.
    void perform(const char* name) { table->handleAction(KTAction::createWithName(KTString::createWithCString(name))); }
    KTRef<TestButtonActionRecorder> recorder = KTRef<TestButtonActionRecorder>::adopt(KTNewObject<TestButtonActionRecorder>());
    // A second recorder shows which of the two responders an action reached.
    KTRef<TestButtonActionRecorder> doubleRecorder = KTRef<TestButtonActionRecorder>::adopt(KTNewObject<TestButtonActionRecorder>());
};

TEST_F(TableSelectionTest, SingleSelectionKeepsOneRowAndNotifiesOnlyChanges)
{
    KTTableView* t = makeTable(1, 10);
    t->selectRow(3);
    t->selectRow(3);
    EXPECT_EQ(source->selectionChanges, 1);
    t->selectRow(2);
    t->selectRow(3, true);
    EXPECT_EQ(selectedRows(t), std::vector<int>{3}) << "extending means nothing in single selection";
    t->deselectRow(3);
    EXPECT_EQ(t->getLastSelectedRow(), 3) << "single selection deselects no single row";
    // The three changes are 3, then 2, then 3 again. Selecting row 3 twice and the refused
    // deselection add nothing.
    EXPECT_EQ(source->selectionChanges, 3);
}

TEST_F(TableSelectionTest, MultipleSelectionKeepsTheOrderOfSelecting)
{
    KTTableView* t = makeTable(1, 10);
    t->setMultipleSelectionAllowed(true);
    for (int row : {1, 4, 6})
        t->selectRow(row, true);
    EXPECT_EQ(selectedRows(t), (std::vector<int>{1, 4, 6}));
    t->deselectRow(6);
    EXPECT_EQ(t->getLastSelectedRow(), 4) << "the store's last entry";
    // Row 6 returns to the end of the store, so all three rows are selected again before counting
    // starts at 0.
    t->selectRow(6, true);
    source->selectionChanges = 0;
    // Without extending, the selection shrinks from three rows to one, and that counts as a single
    // change although two rows were dropped.
    t->selectRow(6);
    EXPECT_EQ(selectedRows(t), std::vector<int>{6});
    EXPECT_EQ(source->selectionChanges, 1);
    t->selectRow(6);
    EXPECT_EQ(source->selectionChanges, 1) << "already the only selected row";
    t->deselectAllRows();
    EXPECT_TRUE(selectedRows(t).empty());
    EXPECT_EQ(source->selectionChanges, 2);
    t->deselectAllRows();
    EXPECT_EQ(source->selectionChanges, 3) << "deselecting all notifies even when nothing was selected";
}

TEST_F(TableSelectionTest, SwitchingToSingleSelectionKeepsTheLastRow)
{
    KTTableView* t = makeTable(1, 10);
    t->setMultipleSelectionAllowed(true);
    t->selectRow(2, true);
    t->selectRow(5, true);
    // The row that stays is the last entry of the store, the one selected most recently.
    t->setMultipleSelectionAllowed(false);
    EXPECT_EQ(selectedRows(t), std::vector<int>{5});
    EXPECT_FALSE(t->isRowSelected(2));
    // Switching selection off also drops the row that was still selected.
    t->setSelectionEnabled(false);
    EXPECT_FALSE(t->hasSelectedRows());
    t->selectRow(1);
    EXPECT_FALSE(t->hasSelectedRows()) << "ignored while selection is off";
}

TEST_F(TableSelectionTest, NextAndPreviousRowStopAtTheEnds)
{
    KTTableView* t = makeTable(1, 3);
    struct Step {
        bool next;
        // With nothing selected, the first step forward lands on row 0. At row 2 and at row 0 a
        // further step leaves the selection where it is instead of wrapping round.
        int expected;
    } steps[] = {{true, 0}, {true, 1}, {true, 2}, {true, 2}, {false, 1}, {false, 0}, {false, 0}};
    for (const Step& step : steps) {
        step.next ? t->selectNextRow() : t->selectPreviousRow();
        EXPECT_EQ(t->getLastSelectedRow(), step.expected);
    }
    t->deselectAllRows();
    t->selectPreviousRow();
    EXPECT_EQ(t->getLastSelectedRow(), 2) << "with no selection the last row";
}

TEST_F(TableSelectionTest, ABracketAroundChangesNotifiesOnce)
{
    KTTableView* t = makeTable(1, 10);
    t->setMultipleSelectionAllowed(true);
    // The calls nest: two of them hold notifications back until the second reenable, and the three
    // changes in between then arrive as one.
    t->disableChangedSelectionNotifications();
    t->disableChangedSelectionNotifications();
    t->selectRow(1);
    t->selectRow(2, true);
    t->deselectRow(1);
    t->reenableChangedSelectionNotifications();
    EXPECT_EQ(source->selectionChanges, 0) << "still one level held back";
    t->reenableChangedSelectionNotifications();
    EXPECT_EQ(source->selectionChanges, 1);
    // This call has no partner. The following selectRow is still announced at once and takes the
    // counter from 1 to 2.
    t->reenableChangedSelectionNotifications();
    t->selectRow(4);
    EXPECT_EQ(source->selectionChanges, 2) << "an unmatched reenable leaves the count at 0";
}

TEST_F(TableSelectionTest, RowsAndColumnsExcludeEachOther)
{
    KTTableView* t = makeTable(3, 10);
    KTTableColumn* second = t->getTableColumnAtIndex(1);
    // Ignored while column selection is off, so the same call is made again after switching it on.
    t->selectColumn(second);
    EXPECT_EQ(t->getSelectedColumns()->getCount(), 0) << "column selection is off";
    t->setColumnSelectionEnabled(true);
    t->selectRow(4);
    // Selecting a column clears the selected rows, and selectRow below clears the columns in turn.
    // Without multiple selection switched on, a column could still be added here by extending.
    t->selectColumn(second);
    EXPECT_FALSE(t->hasSelectedRows());
    EXPECT_EQ(t->getLastClickedColumn(), second);
    t->selectColumn(t->getTableColumnAtIndex(2), true);
    EXPECT_EQ(t->getSelectedColumns()->getCount(), 2);
    EXPECT_EQ(t->getLastSelectedColumn(), t->getTableColumnAtIndex(2));
    t->selectRow(1);
    EXPECT_EQ(t->getSelectedColumns()->getCount(), 0);
    EXPECT_EQ(t->getLastSelectedRow(), 1);
}

TEST_F(TableSelectionTest, SelectedObjectsLeaveOutRowsWithoutObject)
{
    KTTableView* t = makeTable(1, 10);
    // No selection gives null and not an empty list.
    EXPECT_EQ(t->getSelectedObjects(), nullptr);
    t->setMultipleSelectionAllowed(true);
    // The source has no object for row 3. The objects are therefore those of rows 4 and 0, in the
    // order of selecting, while the row numbers keep all three entries with 3 in the middle.
    for (int row : {4, 3, 0})
        t->selectRow(row, true);
    KTList* objects = t->getSelectedObjects();
    ASSERT_NE(objects, nullptr);
    ASSERT_EQ(objects->getCount(), 2);
    EXPECT_EQ(utf8(KTCast<KTString>(objects->getObjectAtIndex(0))), "object 4");
    EXPECT_EQ(utf8(KTCast<KTString>(objects->getObjectAtIndex(1))), "object 0");
    KTList* numbers = t->getSelectedRowNumbers();
    ASSERT_EQ(numbers->getCount(), 3);
    EXPECT_EQ(KTCast<KTNumber>(numbers->getObjectAtIndex(1))->getIntValue(), 3);
}

TEST_F(TableSelectionTest, SelectingARowScrollsItIntoView)
{
    KTTableView* t = makeTable(1, 100);
    KTClipView* clip = scrollView->getClipView();
    t->selectRow(60);
    // Rows are 19 apart, so row 60 starts at 1140, and the check wants everything up to 1158 to be
    // visible.
    const _KTRect visible = t->getVisibleRect();
    EXPECT_LE(visible.y, 60 * 19);
    EXPECT_GE(visible.y + visible.height, 60 * 19 + 18);
    EXPECT_TRUE(t->areSelectedRowsVisible());
    t->deselectAllRows();
    EXPECT_EQ(clip->getDocumentViewOffset().y, 0) << "deselecting all brings the top into view";
}

TEST_F(TableSelectionTest, TheActionGoesToItsResponderAndDoubleClicksFallBack)
{
    KTTableView* t = makeTable(1, 3);
    struct Case {
        bool doubleName, doubleResponder;
        int clicks;
        std::vector<std::string> single, twice;
    } cases[] = {
        {true, true, 2, {}, {"open"}},
        {true, false, 2, {"pick"}, {}},
        {false, true, 2, {"pick"}, {}},
        {true, true, 1, {"pick"}, {}},
    };
    t->setActionName(KTSTR("pick"));
    t->setResponder(recorder.get());
    // A double click goes to its own responder only when both its name and its responder are set.
    // If either is missing, the ordinary action "pick" goes out instead, as it does for a single
    // click. The two recorders together prove that one action is sent, not both.
    for (const Case& c : cases) {
        recorder->received.clear();
        doubleRecorder->received.clear();
        t->setDoubleClickActionName(c.doubleName ? KTSTR("open") : nullptr);
        t->setDoubleClickResponder(c.doubleResponder ? doubleRecorder.get() : nullptr);
        t->sendActionWithClickCount(c.clicks);
        EXPECT_EQ(recorder->received, c.single);
        EXPECT_EQ(doubleRecorder->received, c.twice);
    }
}

TEST_F(TableSelectionTest, SelectAllSelectsEveryRowAndAlwaysSendsTheAction)
{
    KTTableView* t = makeTable(1, 0);
    t->setActionName(KTSTR("pick"));
    t->setResponder(recorder.get());
    EXPECT_TRUE(t->validateActionName(KTSTR("KTSelectAll")));
    // The table has no rows here, yet the action is sent.
    perform("KTSelectAll");
    EXPECT_EQ(recorder->received, std::vector<std::string>{"pick"});
    EXPECT_FALSE(t->hasSelectedRows());

    source->rows = 4;
    t->reload();
    perform("KTSelectAll");
    EXPECT_EQ(selectedRows(t), std::vector<int>{3}) << "single selection keeps the last row";
    t->setMultipleSelectionAllowed(true);
    // Row 2 is selected beforehand and keeps its place at the front of the store; selecting all
    // then appends the missing rows 0, 1 and 3.
    t->selectRow(2);
    perform("KTSelectAll");
    EXPECT_EQ(selectedRows(t), (std::vector<int>{2, 0, 1, 3}));
}

TEST_F(TableSelectionTest, SelectedRowsExportInRowOrderAsTheirCellsShow)
{
    KTTableView* t = makeTable(2, 3);
    // Keys are row and column. Row 1 gets no text, as it is never selected here.
    source->grid = {{{0, 0}, "a"}, {{0, 1}, "b"}, {{2, 0}, "c"}, {{2, 1}, "d"}};
    t->setMultipleSelectionAllowed(true);
    EXPECT_EQ(utf8(t->getAssciiExportString()), "");
    // Row 2 is selected before row 0, but the export sorts by row. Tabs separate the cells and
    // line breaks the rows, with none after the last row.
    t->selectRow(2, true);
    t->selectRow(0, true);
    EXPECT_EQ(utf8(t->getAssciiExportString()), "a\tb\nc\td");
    source->grid[{0, 0}] = "";
    source->grid[{0, 1}] = "";
    t->reload();
    EXPECT_EQ(utf8(t->getAssciiExportString()), "\t\nc\td") << "an empty first row keeps its line";
    EXPECT_EQ(t->getAssciiExportStringEncoding(), KTStringEncodingUTF8);
}

TEST_F(TableSelectionTest, CopyWritesTextOnlyWhenExportIsOnAndThereIsText)
{
    KTTableView* t = makeTable(2, 3);
    KTPasteboard* pasteboard = KTPasteboard::getGeneralPasteboard();
    auto copied = [&]() -> std::string {
        KTString* text = KTCast<KTString>(pasteboard->getObjectForType(KTSTR("KTStringPboardType")));
        return text ? utf8(text) : "<none>";
    };
    pasteboard->reset();
    // A known text to start from: if it is still there after a copy, nothing was written.
    pasteboard->setObjectForType(KTSTR("before"), KTSTR("KTStringPboardType"), 0);
    // A row is selected already, so the switched off export is the one reason for the copy to do
    // nothing.
    t->selectRow(1);
    EXPECT_FALSE(t->validateActionName(KTSTR("KTCopy")));
    perform("KTCopy");
    EXPECT_EQ(copied(), "before") << "export is off";
    t->setAssciiExportEnabled(true);
    EXPECT_TRUE(t->validateActionName(KTSTR("KTCopy")));
    t->deselectAllRows();
    perform("KTCopy");
    EXPECT_EQ(copied(), "before") << "nothing selected, nothing written";
    t->selectRow(1);
    perform("KTCopy");
    // With no grid set, the source answers with row and column numbers, so this is row 1 with its
    // two cells.
    EXPECT_EQ(copied(), "r1c0\tr1c1");
    // The general pasteboard is shared beyond this test, so it is cleaned up at the end.
    KTPasteboardCleanUpHandler(nullptr);
}

} // namespace
