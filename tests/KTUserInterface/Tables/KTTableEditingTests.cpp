// In-place editing and cell tracking: where the editor goes and what it
// hands back, a delegate that refuses, and the working copy of a check-box
// prototype with the order of what it sends.
#include "KTTableTestSupport.h"

#include "Controls/KTButtonTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Formatters/KTNumberFormatter.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Tables/KTTableDataField.h"
#include "KTUserInterface/Tables/KTTablePopUpDataField.h"
#include "KTUserInterface/Text/KTTextField.h"

#include <gtest/gtest.h>

namespace {

// Numbers in column 0, texts elsewhere; writes what reaches it to a log.
class TestCellSink : public KTObject, public KTTableViewDataSource, public KTTableViewDelegate {
    KT_DECLARE_CLASS(TestCellSink)
public:
    int getTableViewRowCount(KTTableView*) override { return 6; }
    KTObject* getValueForTableViewRow(KTTableView* table, int row, KTTableColumn* column) override
    {
        // Only row 2 holds 1, so column 0 offers one checked box and five unchecked ones. The
        // answers never change, whatever is handed back through setValueForTableViewRow.
        if (table->getIndexOfTableColumn(column) == 0)
            return KTNumber::createWithIntValue(row == 2 ? 1 : 0);
        return KTString::createWithFormat("text %d", row);
    }
    void setValueForTableViewRow(KTTableView*, KTObject* value, int row, KTTableColumn*) override
    {
        // The entry names the type of the value as well as its content, so a formatter's result,
        // "value 3 number 42", differs from typed text, "value 1 text new". A value of neither
        // type leaves just the row and a trailing space.
        std::string text = "value " + std::to_string(row) + " ";
        if (KTNumber* number = KTCast<KTNumber>(value))
            text += "number " + std::to_string(number->getIntValue());
        else if (KTString* string = KTCast<KTString>(value))
            text += "text " + testUtf8(string);
        log->push_back(text);
    }
    // With refusedRow at its initial -1 no row matches, so every cell may be edited until a test
    // names one.
    bool tableViewWillEditCell(KTTableView*, int row, KTTableColumn*) override { return row != refusedRow; }
    void tableViewDidChangeSelection(KTTableView*) override { log->push_back("selection"); }

    // Borrowed from the fixture and dereferenced without a check, so it has to be set before the
    // table can call the sink.
    std::vector<std::string>* log = nullptr;
    int refusedRow = -1;
};
KT_IMPLEMENT_CLASS(TestCellSink, KTObject)

class TableEditingTest : public TableTest {
protected:
    void SetUp() override
    {
        TableTest::SetUp();
        makeTable(3, 6);
        // The log comes before the sink becomes data source and delegate, because a selection
        // change or a returned value writes through this pointer at once.
        sink->log = &log;
        table->setTableViewDataSource(sink.get());
        table->setTableViewDelegate(sink.get());
        table->reload();
        table->setActionName(KTSTR("tableAction"));
        table->setResponder(recorder.get());
        // The action goes into the same log as the sink's entries, which lets a test compare the
        // order of selection, action and value. It reads the last received name, so the recorder
        // must have stored that name before it calls this.
        recorder->onAction = [this] { log.push_back("action " + recorder->received.back()); };
    }
    void TearDown() override
    {
        // A test that stops at a failed ASSERT, or that ends while editing, leaves its editor
        // open. Finishing may still write to the sink, so it happens here, ahead of the base
        // class's TearDown and while sink and log exist.
        if (table && table->getCellEditor())
            table->finishEditing();
        TableTest::TearDown();
    }
    KTTableColumn* column(int index) { return table->getTableColumnAtIndex(index); }
    // The middle of a cell in a grid of 100-wide columns and rows 19 apart: row 2, column 1 gives
    // (150, 47), inside the cell that spans y 38 to 56.
    static _KTPoint cellPoint(int row, int column) { return KTMakePoint(float(column) * 100 + 50, float(row) * 19 + 9); }
    void doubleClick(int row, int column)
    {
        press(table.get(), cellPoint(row, column), {}, cellPoint(row, column), Platform::PrimaryButton, 0, 2);
        drainInput();
    }
    // Column 0 shows check boxes that track the press.
    void useCheckBoxes()
    {
        KTRef<KTTableBoolDataField> box = KTRef<KTTableBoolDataField>::adopt(KTNewObject<KTTableBoolDataField>());
        column(0)->setDataPrototype(box.get());
        column(0)->setDataPrototypeTracksMouseDown(true);
    }

    // Declared before the sink that points to it, so it is destroyed after the sink.
    std::vector<std::string> log;
    KTRef<TestCellSink> sink = KTRef<TestCellSink>::adopt(KTNewObject<TestCellSink>());
    KTRef<TestButtonActionRecorder> recorder = KTRef<TestButtonActionRecorder>::adopt(KTNewObject<TestButtonActionRecorder>());
};

TEST_F(TableEditingTest, ADoubleClickInAnEditableColumnPutsABorderlessFieldInsideTheCell)
{
    // A recorder of its own keeps the double-click action apart from the table's ordinary action,
    // which goes to the fixture's recorder.
    KTRef<TestButtonActionRecorder> doubles = KTRef<TestButtonActionRecorder>::adopt(KTNewObject<TestButtonActionRecorder>());
    table->setDoubleClickActionName(KTSTR("open"));
    table->setDoubleClickResponder(doubles.get());
    struct Case {
        const char* what;
        KTControl* prototype;
        _KTRect frame;
    };
    KTRef<KTTablePopUpDataField> popUp = KTRef<KTTablePopUpDataField>::adopt(KTNewObject<KTTablePopUpDataField>());
    // The cell of row 2 in column 1 is (100, 38, 100, 18).
    const Case cases[] = {
        {"a data field", column(1)->getDataPrototype(), KTMakeRect(103, 41, 96, 14)},
        {"another prototype", popUp.get(), KTMakeRect(105, 41, 92, 14)},
    };
    column(1)->setEditable(true);
    for (const Case& c : cases) {
        // The first case puts back the prototype the column already has, the second replaces it.
        // The plain pointer of the first case is not used after that.
        column(1)->setDataPrototype(c.prototype);
        doubleClick(2, 1);
        KTTextField* editor = table->getCellEditor();
        ASSERT_NE(editor, nullptr) << c.what;
        // The data field's editor spans x 103 to 199 and y 41 to 55 in a cell of 100 to 200 by 38
        // to 56. The other prototype's editor is two pixels narrower on each side, 105 to 197, at
        // the same height.
        const _KTRect frame = editor->getFrame();
        EXPECT_EQ(frame.x, c.frame.x) << c.what;
        EXPECT_EQ(frame.y, c.frame.y) << c.what;
        EXPECT_EQ(frame.width, c.frame.width) << c.what;
        EXPECT_EQ(frame.height, c.frame.height) << c.what;
        EXPECT_EQ(editor->getSuperview(), table.get());
        EXPECT_FALSE(editor->isBordered());
        EXPECT_EQ(testUtf8(editor->getStringValue()), "text 2");
        EXPECT_EQ(table->getEditingRow(), 2);
        EXPECT_EQ(table->getEditingColumnIndex(), 1);
        // Ending the edit inside the loop lets the next case start without an editor. The editor
        // pointer is not used beyond this call.
        table->finishEditing();
        EXPECT_EQ(table->getCellEditor(), nullptr);
    }
    EXPECT_TRUE(doubles->received.empty()) << "editing instead of the double-click action";
}

TEST_F(TableEditingTest, FinishingHandsTheFormattersNumberToTheDataSource)
{
    KTRef<KTNumberFormatter> formatter = KTRef<KTNumberFormatter>::adopt(KTNewObject<KTNumberFormatter>());
    static_cast<KTTableDataField*>(column(1)->getDataPrototype())->setFormatter(formatter.get());
    column(1)->setEditable(true);
    table->startEditingAtRowAndColumn(3, column(1));
    ASSERT_NE(table->getCellEditor(), nullptr);
    table->getCellEditor()->setStringValue(KTSTR("42"));
    // Drops whatever starting the edit logged, so that the comparison sees only what finishing
    // writes.
    log.clear();
    table->finishEditing();
    EXPECT_EQ(log, std::vector<std::string>{"value 3 number 42"});
    table->finishEditing();
    EXPECT_EQ(log.size(), 1u) << "nothing left to finish";

    // Without a formatter the text goes back as it was typed.
    static_cast<KTTableDataField*>(column(1)->getDataPrototype())->setFormatter(nullptr);
    // A null column leaves the choice to the table, which takes column 1 here, the only editable
    // one.
    table->startEditingAtRowAndColumn(1, nullptr);
    ASSERT_NE(table->getCellEditor(), nullptr) << "the first editable column";
    table->getCellEditor()->setStringValue(KTSTR("new"));
    log.clear();
    // The editor's own end-of-editing action, sent by hand, hands the value back just as
    // finishEditing does.
    table->handleAction(KTAction::createWithName(KTSTR("KTTableViewEditingFinishedAction")));
    EXPECT_EQ(log, std::vector<std::string>{"value 1 text new"});
}

TEST_F(TableEditingTest, EditingStartsOnlyWhereTheTableAndTheDelegateAllow)
{
    table->startEditingAtRowAndColumn(1, nullptr);
    EXPECT_EQ(table->getCellEditor(), nullptr) << "no editable column";

    column(2)->setEditable(true);
    sink->refusedRow = 4;
    table->startEditingAtRowAndColumn(4, column(2));
    EXPECT_EQ(table->getCellEditor(), nullptr);
    // Row and column index both read -1 while nothing is edited, also after a refusal.
    EXPECT_EQ(table->getEditingRow(), -1);
    EXPECT_EQ(table->getEditingColumnIndex(), -1);

    EXPECT_FALSE(table->validateActionName(KTSTR("KTStartEditingSelectedRowAction"))) << "no row selected";
    // The action takes its row from the selection and its column from the first editable one, so
    // it opens row 5, column 2. The delegate refuses row 4 alone.
    table->selectRow(5);
    EXPECT_TRUE(table->validateActionName(KTSTR("KTStartEditingSelectedRowAction")));
    table->handleAction(KTAction::createWithName(KTSTR("KTStartEditingSelectedRowAction")));
    ASSERT_NE(table->getCellEditor(), nullptr);
    EXPECT_EQ(table->getEditingRow(), 5);
    EXPECT_EQ(table->getEditingColumnIndex(), 2);
    EXPECT_FALSE(table->validateActionName(KTSTR("KTStartEditingSelectedRowAction"))) << "already editing";
}

TEST_F(TableEditingTest, APressOnACheckBoxActsThenHandsTheToggledValueBackAndSelects)
{
    useCheckBoxes();
    // Row 3 supplies 0, so the toggled copy hands back 1. The data source hears of it last, after
    // the selection and the table's action.
    press(table.get(), cellPoint(3, 0), {}, cellPoint(3, 0));
    EXPECT_EQ(log, (std::vector<std::string>{"selection", "action tableAction", "value 3 number 1"}));
    EXPECT_EQ(table->getLastSelectedRow(), 3);
    EXPECT_EQ(table->getTrackingPrototype(), nullptr);
    EXPECT_EQ(table->getSubviews()->getCount(), 0) << "the working copy left the table";

    log.clear();
    // Row 2 supplies 1 and toggles to 0. The selection moves from row 3, hence another "selection"
    // entry.
    press(table.get(), cellPoint(2, 0), {}, cellPoint(2, 0));
    EXPECT_EQ(log, (std::vector<std::string>{"selection", "action tableAction", "value 2 number 0"})) << "a checked box unchecks";

    log.clear();
    column(0)->getDataPrototype()->setActionName(KTSTR("toggle"));
    column(0)->getDataPrototype()->setResponder(recorder.get());
    // Row 2 is already selected, so no "selection" entry comes. The prototype's own action takes
    // the place of the value and still follows the table's action.
    press(table.get(), cellPoint(2, 0), {}, cellPoint(2, 0));
    EXPECT_EQ(log, (std::vector<std::string>{"action tableAction", "action toggle"})) << "its own action; the data source is not told";
}

TEST_F(TableEditingTest, TrackingNeedsACopyableCellAndASendingControl)
{
    column(1)->setDataPrototype(nullptr);
    // Without a prototype there is nothing to copy for tracking, and the assertion stops the call.
    EXPECT_EQ(failedAssertion([&] { table->startTrackingPrototypeWithEvent(nullptr, 0, 1); }), "_mouseTrackingPrototype");
    // An action made from a name alone carries no sending control, which the handler needs to read
    // the value from.
    EXPECT_EQ(failedAssertion([&] { table->handleAction(KTAction::createWithName(KTSTR("KTTableViewTrackingFinishedAction"))); }),
        "control");
}

} // namespace
