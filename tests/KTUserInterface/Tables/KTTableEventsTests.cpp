// Mouse and keys in a table: arrow keys, the click rules of single and
// multiple selection with the moment the action goes, the press-and-drag
// range, the secondary click before the context menu, the double click, and
// the focused cell with Escape, other keys and Tab.
#include "KTTableTestSupport.h"

#include "Controls/KTButtonTestSupport.h"

#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Tables/KTTableDataField.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Refuses editing and tracking of the cells it is told, and answers a
// context menu for every row.
class TestCellGate : public KTObject, public KTTableViewDelegate {
    KT_DECLARE_CLASS(TestCellGate)
public:
    // One switch governs editing and tracking together, so with refusesAll set no cell can take
    // the keyboard in either way.
    bool tableViewWillEditCell(KTTableView*, int, KTTableColumn*) override { return !refusesAll; }
    bool tableViewWillTrackCell(KTTableView*, int, KTTableColumn*) override { return !refusesAll; }
    KTMenu* getContextMenuForTableViewRow(KTTableView*, int row) override
    {
        // Each request is noted, also for rows that get no menu. Only row 4 is answered with one;
        // the others return null.
        menuRows.push_back(row);
        return row == 4 ? menu.get() : nullptr;
    }
    bool refusesAll = false;
    std::vector<int> menuRows;
    // Owned by the gate and handed out as a plain pointer, so the gate has to outlive the use of
    // the menu.
    KTRef<KTMenu> menu = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
};
KT_IMPLEMENT_CLASS(TestCellGate, KTObject)

class TableEventsTest : public TableTest {
protected:
    void SetUp() override
    {
        TableTest::SetUp();
        makeTable(3, 10);
        table->setActionName(KTSTR("tableAction"));
        table->setResponder(recorder.get());
        // Keys typed by the tests reach the table only while it is the first responder.
        table->makeFirstResponder();
        // When an action goes: 1 while the release is still queued (at the
        // press), 0 after it (at the release).
        recorder->onAction = [this] { pendingAtAction.push_back(headless()->getPostedInputEventCount()); };
    }
    std::vector<int> selected()
    {
        std::vector<int> rows;
        KTStorage* store = table->getSelectedRows();
        for (int i = 0; i < store->getCount(); ++i)
            rows.push_back(*static_cast<int*>(store->getElementAtIndex(i)));
        // Sorting makes the result independent of the order in which rows were selected, so tests
        // can compare it with an ascending list.
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // The default x of 50 falls in column 0. Row 4 gives y = 85, the middle of its 76 to 94.
    static _KTPoint rowPoint(int row, float x = 50) { return KTMakePoint(x, float(row) * 19 + 9); }
    void click(int row, unsigned modifiers = 0) { press(table.get(), rowPoint(row), {}, rowPoint(row), Platform::PrimaryButton, modifiers); }
    void reset(bool multiple, std::vector<int> rows)
    {
        // Multiple selection is set first because the rows that follow may be several, each added
        // to those before it. The records are cleared last, so nothing the preparation sends
        // counts in the test.
        table->setMultipleSelectionAllowed(multiple);
        table->deselectAllRows();
        for (int row : rows)
            table->selectRow(row, true);
        recorder->received.clear();
        pendingAtAction.clear();
    }

    KTRef<TestButtonActionRecorder> recorder = KTRef<TestButtonActionRecorder>::adopt(KTNewObject<TestButtonActionRecorder>());
    std::vector<int> pendingAtAction;
};

TEST_F(TableEventsTest, ArrowKeysMoveTheSelectionAndAlwaysAct)
{
    using namespace Platform::KeySymbol;
    struct Case {
        int selected;
        uint32_t key;
        unsigned modifiers;
        int after;
        size_t actions;
    };
    // Without a selection, Down starts at row 0 and Up at row 9. At either end the selection
    // stays, yet the action still goes. Shift with Down neither moves nor acts.
    const Case cases[] = {
        {-1, Down, 0, 0, 1},
        {4, Down, 0, 5, 1},
        {9, Down, 0, 9, 1},
        {-1, Up, 0, 9, 1},
        {0, Up, 0, 0, 1},
        {4, Up, 0, 3, 1},
        {3, Down, Platform::ShiftModifier, 3, 0},
    };
    for (const Case& c : cases) {
        // In the table of cases -1 means no selection, so it becomes an empty list and never
        // reaches selectRow.
        reset(false, c.selected == -1 ? std::vector<int>{} : std::vector<int>{c.selected});
        typeKey(c.key, 0, c.modifiers);
        EXPECT_EQ(table->getLastSelectedRow(), c.after) << c.selected << " " << c.key;
        EXPECT_EQ(recorder->received.size(), c.actions) << c.selected << " " << c.key;
    }
}

TEST_F(TableEventsTest, ClicksSelectAndActAtThePressOrTheReleaseAsTheSelectionWants)
{
    struct Case {
        const char* what;
        bool multiple;
        std::vector<int> before;
        int row;
        unsigned modifiers;
        std::vector<int> after;
        std::vector<int> actions;
    };
    // The last list holds one entry per action sent: {1} acts at the press, {0} at the release,
    // {1, 0} at both, {} not at all. Shift toggles the pressed row, so {2, 3, 4} becomes {2, 4}
    // and {2} becomes {2, 6}.
    const Case cases[] = {
        {"single, an unselected row", false, {}, 2, 0, {2}, {1}},
        {"single, the selected row", false, {2}, 2, 0, {2}, {0}},
        {"multiple, the only selected row", true, {2}, 2, 0, {2}, {}},
        {"multiple, one of several", true, {2, 3, 4}, 3, 0, {2, 3, 4}, {1, 0}},
        {"multiple, Shift on a selected row", true, {2, 3, 4}, 3, Platform::ShiftModifier, {2, 4}, {1, 0}},
        {"multiple, Shift on an unselected row", true, {2}, 6, Platform::ShiftModifier, {2, 6}, {1, 0}},
        {"multiple, a plain click elsewhere", true, {2, 3}, 6, 0, {6}, {1}},
        {"multiple, Option only waits", true, {2, 3}, 6, Platform::AltModifier, {2, 3}, {}},
    };
    for (const Case& c : cases) {
        reset(c.multiple, c.before);
        click(c.row, c.modifiers);
        EXPECT_EQ(selected(), c.after) << c.what;
        EXPECT_EQ(pendingAtAction, c.actions) << c.what;
    }

    // Below the last row of a table taller than its rows: nothing selected.
    source->rows = 5;
    table->reload();
    reset(false, {2});
    // Five rows end at y = 95 and the frame reaches 190, so a press at 150 lands inside the table
    // but under its rows. It clears row 2 and acts at the press.
    table->setFrameSize(KTMakeSize(300, 190));
    press(table.get(), KTMakePoint(50, 150), {}, KTMakePoint(50, 150));
    EXPECT_EQ(selected(), std::vector<int>{});
    EXPECT_EQ(pendingAtAction, std::vector<int>{1});
}

TEST_F(TableEventsTest, PressingAndDraggingSelectsTheRangeFromThePressedRow)
{
    struct Case {
        std::vector<int> moves;
        std::vector<int> after;
    };
    // The range always runs from pressed row 5 to the latest row, so turning back gives up rows:
    // {8, 3} ends as 3 to 5, without 6 to 8. Row 30 lies at y = 579, far below the ten rows, and
    // counts as row 9.
    const Case cases[] = {
        {{8}, {5, 6, 7, 8}},
        {{8, 3}, {3, 4, 5}},
        {{8, 3, 4}, {4, 5}},
        // Below the table the pointer counts as on the last row.
        {{8, 3, 4, 30}, {5, 6, 7, 8, 9}},
    };
    for (const Case& c : cases) {
        // Row 1 is selected beforehand to show that a drag replaces the old selection.
        reset(true, {1});
        std::vector<_KTPoint> moves;
        for (int row : c.moves)
            moves.push_back(rowPoint(row, 52));
        press(table.get(), rowPoint(5), moves, moves.back());
        EXPECT_EQ(selected(), c.after) << c.moves.size() << " moves";
        // The last selected row is the one under the pointer, not the larger end of the range: 3
        // after {8, 3}, and 9 after a move to row 30.
        EXPECT_EQ(table->getLastSelectedRow(), c.moves.back() > 9 ? 9 : c.moves.back());
    }
}

TEST_F(TableEventsTest, ASecondaryClickSelectsAndActsBeforeTheContextMenu)
{
    KTRef<TestCellGate> gate = KTRef<TestCellGate>::adopt(KTNewObject<TestCellGate>());
    gate->menu->addMenuItem(KTSTR("Delete"), KTSTR("delete"));
    table->setTableViewDelegate(gate.get());
    table->setMultipleSelectionAllowed(true);
    // 99 marks that no action has run; the callback overwrites it with the number of menu windows
    // open at that moment.
    size_t menusAtAction = 99;
    // Takes the place of the fixture's callback, so pendingAtAction stays empty in this test.
    recorder->onAction = [&] { menusAtAction = menuWindows(headless()).size(); };

    reset(true, {});
    pressAlone(table.get(), rowPoint(4), Platform::SecondaryButton);
    EXPECT_EQ(selected(), std::vector<int>{4});
    EXPECT_EQ(menusAtAction, 0u) << "the action went before the menu opened";
    EXPECT_EQ(menuWindows(headless()).size(), 1u);
    EXPECT_EQ(gate->menuRows, std::vector<int>{4});

    reset(true, {2, 4});
    menusAtAction = 99;
    pressAlone(table.get(), rowPoint(2), Platform::SecondaryButton);
    EXPECT_EQ(selected(), (std::vector<int>{2, 4})) << "a selected row keeps the selection";
    EXPECT_EQ(menusAtAction, 99u) << "and sends nothing";
    // The one window counted is the menu opened for row 4.
    EXPECT_EQ(menuWindows(headless()).size(), 1u) << "no menu for row 2";
    // The gate's reference ends with the test body, so the table gets its former delegate back
    // before TearDown.
    table->setTableViewDelegate(source.get());
}

TEST_F(TableEventsTest, ADoubleClickSendsTheDoubleClickAction)
{
    KTRef<TestButtonActionRecorder> doubles = KTRef<TestButtonActionRecorder>::adopt(KTNewObject<TestButtonActionRecorder>());
    table->setDoubleClickActionName(KTSTR("open"));
    table->setDoubleClickResponder(doubles.get());
    reset(false, {});
    // The final 2 is the click count. The row is selected as by a single click, but only the
    // double-click action goes out.
    press(table.get(), rowPoint(3), {}, rowPoint(3), Platform::PrimaryButton, 0, 2);
    EXPECT_EQ(selected(), std::vector<int>{3});
    EXPECT_EQ(doubles->received, std::vector<std::string>{"open"});
    EXPECT_TRUE(recorder->received.empty());
    drainInput();
}

// Focus starts at row 1, column 0 of the 3 by 10 table. The middle column is neither tracked nor
// editable, so it takes no keyboard until a test makes it editable.
class FocusedCellTest : public TableEventsTest {
protected:
    // Columns: a check box, plain text, a check box.
    void SetUp() override
    {
        TableEventsTest::SetUp();
        for (int i : {0, 2}) {
            KTRef<KTTableBoolDataField> box = KTRef<KTTableBoolDataField>::adopt(KTNewObject<KTTableBoolDataField>());
            table->getTableColumnAtIndex(i)->setDataPrototype(box.get());
            table->getTableColumnAtIndex(i)->setDataPrototypeTracksMouseDown(true);
        }
        table->setFocusedRowAndColumn(1, table->getTableColumnAtIndex(0));
    }
    std::pair<int, int> focus() { return {table->getFocusedRow(), table->getFocusedColumnIndex()}; }
    void tab(unsigned modifiers = 0) { typeKey(Platform::KeySymbol::Tab, '\t', modifiers); }
};

TEST_F(FocusedCellTest, EscapeRemovesTheFocusAndOtherKeysGoToTheCell)
{
    // The focused cell handles the key through a temporary copy of its prototype, and the table's
    // action follows.
    typeKey('x', 'x');
    EXPECT_EQ(recorder->received, std::vector<std::string>{"tableAction"}) << "the cell's working copy took the key";
    EXPECT_EQ(focus(), std::make_pair(1, 0));
    EXPECT_EQ(table->getTrackingPrototype(), nullptr) << "the copy is gone afterwards";
    typeKey(Platform::KeySymbol::Escape, 27);
    // Only the row goes to -1; the column index keeps its 0. The row therefore tells whether a
    // cell has the focus.
    EXPECT_EQ(focus(), std::make_pair(-1, 0));
    recorder->received.clear();
    typeKey(Platform::KeySymbol::Down, 0);
    EXPECT_EQ(table->getLastSelectedRow(), 0) << "without focus the arrows select again";
}

TEST_F(FocusedCellTest, TabMovesTheFocusFromCellToCellThatTakesTheKeyboard)
{
    tab();
    EXPECT_EQ(focus(), std::make_pair(1, 2)) << "past the plain column";
    tab();
    EXPECT_EQ(focus(), std::make_pair(2, 0)) << "on to the next row";
    // Shift runs the same path backwards: from the first cell of row 2 to the last one of row 1
    // that takes the keyboard.
    tab(Platform::ShiftModifier);
    EXPECT_EQ(focus(), std::make_pair(1, 2));

    table->setFocusedRowAndColumn(9, table->getTableColumnAtIndex(2));
    tab();
    EXPECT_EQ(focus(), std::make_pair(0, 0)) << "after the last row, the first";

    // Being editable makes the middle column a stop. From (4, 0) Tab now reaches (4, 1) and opens
    // an editor there, where it went past before.
    table->getTableColumnAtIndex(1)->setEditable(true);
    table->setFocusedRowAndColumn(4, table->getTableColumnAtIndex(0));
    tab();
    ASSERT_NE(table->getCellEditor(), nullptr) << "an editable cell is edited";
    EXPECT_EQ(table->getEditingRow(), 4);
    EXPECT_EQ(table->getEditingColumnIndex(), 1);
    // This fixture adds no TearDown that would end the edit, so the test does it.
    table->finishEditing();
}

TEST_F(FocusedCellTest, WhenNoCellTakesTheKeyboardTheSearchEndsWhereItStarted)
{
    KTRef<TestCellGate> gate = KTRef<TestCellGate>::adopt(KTNewObject<TestCellGate>());
    gate->refusesAll = true;
    table->setTableViewDelegate(gate.get());
    int row = 3;
    KTTableColumn* column = table->getTableColumnAtIndex(2);
    // Row and column are both input and result. With every cell refused the search wraps round the
    // table and leaves them at the starting cell, (3, 2).
    table->calcNextRowAndColumn(&row, &column);
    EXPECT_EQ(row, 3);
    EXPECT_EQ(column, table->getTableColumnAtIndex(2));
    table->calcPreviousRowAndColumn(&row, &column);
    EXPECT_EQ(row, 3);
    // Tab searches from the table's own focus at (1, 0), not from the local row and column, and
    // likewise stays in place.
    tab();
    EXPECT_EQ(focus(), std::make_pair(1, 0));
    // Both pointers are required in either direction; the assertion text names the one that is
    // null.
    EXPECT_EQ(failedAssertion([&] { table->calcNextRowAndColumn(nullptr, &column); }), "row");
    EXPECT_EQ(failedAssertion([&] { table->calcPreviousRowAndColumn(&row, nullptr); }), "col");
    table->setTableViewDelegate(source.get());
}

} // namespace
