// Drag and drop of table rows: the drop row, reordering by the table's own
// entry (and not by another table's), drops that the delegate takes, the
// autoscroll at the visible edge on the virtual clock, and drags started by
// a press that run through the scripted platform drags.
#include "KTTableTestSupport.h"

#include "Controls/KTButtonTestSupport.h"

#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Pasteboard/KTDraggingInfo.h"
#include "KTUserInterface/Pasteboard/KTPasteboard.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "Platform/Events/PlatformDrags.h"

#include <gtest/gtest.h>

namespace {

// Ten rows; records reordering requests and what the delegate is asked.
class TestRowDragSource : public KTObject, public KTTableViewDataSource, public KTTableViewDelegate {
    KT_DECLARE_CLASS(TestRowDragSource)
public:
    int getTableViewRowCount(KTTableView*) override { return rows; }
    // The text carries the row number only; the column does not matter to these tests.
    KTObject* getValueForTableViewRow(KTTableView*, int row, KTTableColumn*) override { return KTString::createWithFormat("row %d", row); }
    // Copies the row numbers out of the storage, whose elements are read as 32-bit integers, so
    // that the test need not hold on to the storage. The rows are not really moved: it only
    // records the request and answers that it was carried out, so the data stays the same for the
    // next step.
    bool tableViewRequestsRowOrdering(KTStorage* dragged, int row) override
    {
        std::vector<int> moved;
        for (int i = 0; i < dragged->getCount(); ++i)
            moved.push_back(*static_cast<int32_t*>(dragged->getElementAtIndex(i)));
        orderings.push_back({moved, row});
        return true;
    }
    // With the switch off nothing is put on the pasteboard and the answer is false, which is how a
    // delegate declines a drag.
    bool tableViewWillProvideSelectedObjects(KTTableView*, KTPasteboard* pasteboard) override
    {
        if (provides)
            pasteboard->setObjectForType(KTSTR("the rows"), KTSTR("KTStringPboardType"), 0);
        return provides;
    }
    // The answer is the operation the table will report, so a test steers it through dropAnswer.
    int tableViewWillUpdateDraging(KTTableView*, KTPasteboard*, int row) override
    {
        updatedRows.push_back(row);
        return dropAnswer;
    }
    bool tableViewWillPerformDragging(KTTableView*, KTPasteboard*, int row) override
    {
        performedRows.push_back(row);
        return true;
    }

    int rows = 10;
    bool provides = true;
    int dropAnswer = KTDragOperationCopy;
    // One entry for each request: the dragged rows and the row at which they are to be inserted.
    std::vector<std::pair<std::vector<int>, int>> orderings;
    std::vector<int> updatedRows;
    std::vector<int> performedRows;
};
KT_IMPLEMENT_CLASS(TestRowDragSource, KTObject)

class TableDraggingTest : public TableTest {
protected:
    void SetUp() override
    {
        // Before the window comes: resetting drops the windows' drop handlers.
        Platform::HeadlessDrags::shared().reset();
        KTPasteboardCleanUpHandler(nullptr);
        TableTest::SetUp();
        makeTable(2, 10);
        // Replaces what makeTable set up. The reload afterwards makes the table ask the new data
        // source for its rows.
        table->setTableViewDataSource(drags.get());
        table->setTableViewDelegate(drags.get());
        table->reload();
    }
    // The window goes first and the drags are reset last, so that neither the pasteboard nor a
    // drag script is carried over into the next test.
    void TearDown() override
    {
        TableTest::TearDown();
        KTPasteboardCleanUpHandler(nullptr);
        Platform::HeadlessDrags::shared().reset();
    }
    // Dragging information at a point of the table, with the drag pasteboard.
    KTDraggingInfo* infoAt(KTTableView* over, float y)
    {
        // Built by hand, which lets the tests call the table's dragging methods directly without a
        // platform drag.
        KTDraggingInfo* info = KTNewObject<KTDraggingInfo>();
        info->autorelease();
        info->init(KTDragOperationEvery, over->transformPointToView(KTMakePoint(40, y), nullptr), KTPasteboard::getDragPasteboard(),
            window.get());
        return info;
    }
    // The y of the upper half of a row: the drop goes before that row.
    static float dropY(int row) { return float(row) * 19 + 2; }
    // Scripted drags work in screen coordinates, unlike infoAt, so the point is converted when the
    // step is made. The table must not be scrolled or moved between making a step and running it.
    Platform::HeadlessDrags::Step stepAt(float y, Platform::HeadlessDrags::Step::Kind kind = Platform::HeadlessDrags::Step::Move)
    {
        const _KTPoint p = table->transformPointToScreen(KTMakePoint(40, y));
        return Platform::HeadlessDrags::Step{kind, window->getPrivate(), p.x, p.y, false};
    }

    KTRef<TestRowDragSource> drags = KTRef<TestRowDragSource>::adopt(KTNewObject<TestRowDragSource>());
};

TEST_F(TableDraggingTest, TheDropRowIsTheRowWhoseUpperHalfOrAboveTheLowerHalfHoldsThePoint)
{
    drags->rows = 3;
    table->reload();
    struct Case {
        float y;
        int row;
    };
    // Rows are 19 apart, and the result is y / 19 rounded to the nearest row, with an exact half
    // staying at the upper one. So 9.5 gives 0 and 10 gives 1; 28.5 gives 1 and 29 gives 2. Points
    // below the last row, such as 57 and 400, are held at row 2, the last of three.
    const Case cases[] = {{0, 0}, {9.5f, 0}, {10, 1}, {28.5f, 1}, {29, 2}, {47.9f, 2}, {57, 2}, {400, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(table->getRowForDropLocation(KTMakePoint(5, c.y)), c.row) << c.y;
    drags->rows = 0;
    table->reload();
    // No row can take the drop, and -1 keeps this apart from a drop at row 0.
    EXPECT_EQ(table->getRowForDropLocation(KTMakePoint(5, 0)), -1) << "an empty table";
}

TEST_F(TableDraggingTest, ReorderingAnswersMoveOnlyAwayFromTheDraggedRowAndMovesThroughTheDataSource)
{
    table->setRowReorderingAllowed(true);
    table->selectRow(4);
    KTPasteboard* pasteboard = KTPasteboard::getDragPasteboard();
    // The drag pasteboard is shared, so it is emptied before the table puts its own entry there.
    pasteboard->reset();
    table->setupPasteboardForReordering(pasteboard);
    struct Case {
        int dropRow;
        int answer;
    };
    // Dropping before row 4 or before row 5 would leave row 4 where it is, so both are refused.
    // Rows 7 and 1 are real moves.
    const Case cases[] = {{4, KTDragOperationNone}, {5, KTDragOperationNone}, {7, KTDragOperationMove}, {1, KTDragOperationMove}};
    for (const Case& c : cases)
        EXPECT_EQ(table->draggingUpdated(infoAt(table.get(), dropY(c.dropRow))), c.answer) << c.dropRow;
    EXPECT_EQ(table->getDropFeedback(), 3) << "a reordering drag draws the insertion line from then on";
    EXPECT_FALSE(table->isIndicatingDraggingDestination()) << "the line, not the framework's indicator";
    EXPECT_TRUE(drags->updatedRows.empty()) << "the delegate is not asked about the table's own rows";

    // The drop is before row 7, counted with row 4 still in place. Taking row 4 out moves the rows
    // behind it up by one, so the data source is told 6.
    EXPECT_TRUE(table->performDragOperation(infoAt(table.get(), dropY(7))));
    ASSERT_EQ(drags->orderings.size(), 1u);
    EXPECT_EQ(drags->orderings[0], std::make_pair(std::vector<int>{4}, 6)) << "the index once the row is taken out";
    // The selection goes along to the new index, so the user still sees the dragged row selected.
    EXPECT_EQ(table->getLastSelectedRow(), 6);

    table->selectRow(4);
    pasteboard->reset();
    table->setupPasteboardForReordering(pasteboard);
    // Upwards nothing has to be subtracted: taking out row 4 does not shift the rows above it, and
    // the data source gets 1 as it is.
    EXPECT_TRUE(table->performDragOperation(infoAt(table.get(), dropY(1))));
    EXPECT_EQ(drags->orderings.back(), std::make_pair(std::vector<int>{4}, 1));
    EXPECT_EQ(table->getLastSelectedRow(), 1);
}

TEST_F(TableDraggingTest, AnotherTablesEntryOrNoneIsNotAReorder)
{
    table->setRowReorderingAllowed(true);
    KTRef<KTTableView> other = KTRef<KTTableView>::adopt(KTNewObject<KTTableView>());
    KTPasteboard* pasteboard = KTPasteboard::getDragPasteboard();
    pasteboard->reset();
    // The entry carries the identity of the table that wrote it. Reordering is allowed here, so it
    // is the differing identity that has to stop the drop.
    other->setupPasteboardForReordering(pasteboard);
    EXPECT_NE(other->getReorderingIdentity(), table->getReorderingIdentity());
    // Once the entry is not its own, the table treats this as an ordinary drop, and ordinary drops
    // have not been enabled.
    EXPECT_EQ(table->draggingUpdated(infoAt(table.get(), dropY(7))), KTDragOperationNone) << "drops are off";
    EXPECT_FALSE(table->performDragOperation(infoAt(table.get(), dropY(7))));
    // With an empty pasteboard there is no identity to compare at all, and the answer must be the
    // same.
    pasteboard->reset();
    EXPECT_EQ(table->draggingUpdated(infoAt(table.get(), dropY(7))), KTDragOperationNone);
    EXPECT_TRUE(drags->orderings.empty());
}

TEST_F(TableDraggingTest, DropsGoToTheDelegateWhichChoosesTheOperation)
{
    table->setDropEnabled(true);
    KTPasteboard::getDragPasteboard()->reset();
    // Entering already asks the delegate, with the row found from the point, and passes its answer
    // on unchanged.
    EXPECT_EQ(table->draggingEntered(infoAt(table.get(), dropY(2))), KTDragOperationCopy);
    EXPECT_EQ(drags->updatedRows, std::vector<int>{2});
    EXPECT_TRUE(table->isIndicatingDraggingDestination());
    // The delegate is asked again for each position. When it refuses, the table must also take
    // back the indication it was showing.
    drags->dropAnswer = KTDragOperationNone;
    EXPECT_EQ(table->draggingUpdated(infoAt(table.get(), dropY(3))), KTDragOperationNone);
    EXPECT_FALSE(table->isIndicatingDraggingDestination());
    EXPECT_TRUE(table->prepareForDragOperation(infoAt(table.get(), dropY(3))));
    // Performing goes to the delegate with the drop row and returns the delegate's answer; this
    // method does not look back at the operation refused before.
    EXPECT_TRUE(table->performDragOperation(infoAt(table.get(), dropY(3))));
    EXPECT_EQ(drags->performedRows, std::vector<int>{3});

    // Drops are still enabled, but nobody is left to choose an operation or to take the data.
    table->setTableViewDelegate(nullptr);
    EXPECT_EQ(table->draggingUpdated(infoAt(table.get(), dropY(3))), KTDragOperationNone) << "no delegate";
    EXPECT_FALSE(table->performDragOperation(infoAt(table.get(), dropY(3))));
}

TEST_F(TableDraggingTest, HoveringAtTheVisibleTopScrollsARowEveryTwentiethOfASecondUntilTheTop)
{
    drags->rows = 100;
    table->reload();
    table->setDropEnabled(true);
    KTPasteboard::getDragPasteboard()->reset();
    table->scrollRectToVisible(KTMakeRect(0, 950, 10, 190));
    // Read back and not assumed, since the scroll position is up to the table. The checks below
    // are all relative to it.
    const float top = table->getVisibleRect().y;
    ASSERT_GT(top, 100);
    // Three units below the visible top, inside the strip where hovering scrolls.
    KTDraggingInfo* info = infoAt(table.get(), top + 3);
    table->draggingUpdated(info);
    EXPECT_EQ(table->getVisibleRect().y, top) << "nothing before the first tick";
    // The loop's clock moves only when told to. One tick of 0.05 seconds scrolls up by 18, and a
    // second one makes it 36.
    loop.advanceTime(0.05);
    EXPECT_EQ(table->getVisibleRect().y, top - 18);
    loop.advanceTime(0.05);
    EXPECT_EQ(table->getVisibleRect().y, top - 36);
    // Eighty ticks could cover 80 * 18 = 1440, more than the way to the top, so the position must
    // stop at 0 and not run past it.
    for (int i = 0; i < 80; ++i)
        loop.advanceTime(0.05);
    EXPECT_EQ(table->getVisibleRect().y, 0);
    // Moves away from the top without a new dragging update. A timer still running would scroll up
    // from here, so an unchanged position shows that it has ended.
    table->scrollRectToVisible(KTMakeRect(0, 300, 10, 190));
    const float parked = table->getVisibleRect().y;
    loop.advanceTime(0.2);
    EXPECT_EQ(table->getVisibleRect().y, parked) << "at the top the timer stopped";

    // Leaving the strip stops the scrolling.
    table->scrollRectToVisible(KTMakeRect(0, 950, 10, 190));
    const float again = table->getVisibleRect().y;
    table->draggingUpdated(infoAt(table.get(), again + 3));
    // 80 below the visible top is out of the strip. The update comes before the clock advances, so
    // not even the first tick may scroll; with the timer running, 0.2 seconds would be four ticks,
    // or 72.
    table->draggingUpdated(infoAt(table.get(), again + 80));
    loop.advanceTime(0.2);
    EXPECT_EQ(table->getVisibleRect().y, again);
}

TEST_F(TableDraggingTest, APressAndSidewaysMoveDragsTheRowsAndADropReordersThem)
{
    table->setMultipleSelectionAllowed(true);
    table->setRowReorderingAllowed(true);
    Platform::HeadlessDrags& platform = Platform::HeadlessDrags::shared();
    // The script must be in place before the press, because the drag it answers starts from the
    // move that follows. It hovers at the gap before row 7 and then drops there.
    platform.setScript({stepAt(dropY(7)), stepAt(dropY(7), Platform::HeadlessDrags::Step::Drop)});
    // Row 4 covers y from 76 to 95, so 85 is about its middle. The move goes 20 to the side and
    // only 2 down, which with multiple selection starts a drag instead of extending the selection.
    const _KTPoint pressed = KTMakePoint(50, 4 * 19 + 9);
    press(table.get(), pressed, {KTMakePoint(70, pressed.y + 2)}, KTMakePoint(70, pressed.y + 2));
    EXPECT_EQ(platform.getTrackedDragCount(), 1);
    EXPECT_EQ(platform.getLastImageWidth(), int(table->getVisibleRect().width)) << "the selected row within the visible part";
    EXPECT_NE(platform.getLastAllowableActions() & Platform::DragActionMove, 0u) << "the reorder's move is offered";
    ASSERT_EQ(drags->orderings.size(), 1u);
    // The press selects row 4, and the drop before row 7 arrives as 6, the same result as when the
    // dragging methods are called directly.
    EXPECT_EQ(drags->orderings[0], std::make_pair(std::vector<int>{4}, 6));
    EXPECT_EQ(table->getLastSelectedRow(), 6);
    drainInput();
}

TEST_F(TableDraggingTest, AFirstMoveStartsADragOnlyWhenTheTableAndItsDelegateAllow)
{
    struct Case {
        const char* what;
        bool multiple;
        bool dragEnabled;
        bool provides;
        float dx;
        float dy;
        int drags;
        std::vector<int> selected;
    };
    // With multiple selection a move downwards selects a range: 85 + 40 = 125 lies in row 6, which
    // gives rows 4 to 6. With single selection there is no range to make, so the same move starts
    // a drag. The last two cases differ in who says no: the delegate, or the table's own switch.
    const Case cases[] = {
        {"multiple, sideways", true, true, true, 20, 2, 1, {4}},
        {"multiple, downwards: a range instead", true, true, true, 2, 40, 0, {4, 5, 6}},
        {"single, downwards", false, true, true, 2, 40, 1, {4}},
        {"the delegate declines", false, true, false, 20, 2, 0, {4}},
        {"dragging off", false, false, true, 20, 2, 0, {4}},
    };
    Platform::HeadlessDrags& platform = Platform::HeadlessDrags::shared();
    for (const Case& c : cases) {
        // The platform counts over the whole test, so each case looks only at the difference.
        const int before = platform.getTrackedDragCount();
        // Cancels at the first step, so that a drag that does start ends at once and drops
        // nothing.
        platform.setScript({Platform::HeadlessDrags::Step{Platform::HeadlessDrags::Step::Cancel}});
        table->setMultipleSelectionAllowed(c.multiple);
        table->setDragEnabled(c.dragEnabled);
        drags->provides = c.provides;
        // Clears the selection of the previous case, so that the rows found afterwards come from
        // this press.
        table->deselectAllRows();
        const _KTPoint pressed = KTMakePoint(50, 4 * 19 + 9);
        const _KTPoint moved = KTMakePoint(50 + c.dx, pressed.y + c.dy);
        press(table.get(), pressed, {moved}, moved);
        drainInput();
        EXPECT_EQ(platform.getTrackedDragCount() - before, c.drags) << c.what;
        std::vector<int> rows;
        KTStorage* store = table->getSelectedRows();
        for (int i = 0; i < store->getCount(); ++i)
            rows.push_back(*static_cast<int*>(store->getElementAtIndex(i)));
        EXPECT_EQ(rows, c.selected) << c.what;
        if (c.drags) {
            // Dragging is enabled here but reordering is not, so the platform must not be offered
            // a move.
            EXPECT_EQ(platform.getLastAllowableActions() & Platform::DragActionMove, 0u) << "no reordering, no move";
        }
    }
}

TEST_F(TableDraggingTest, ADragWithoutAVisibleSelectedRowIsAbandonedWithALogLine)
{
    drags->rows = 100;
    table->reload();
    table->setDragEnabled(true);
    table->setMultipleSelectionAllowed(true);
    table->selectRow(3);
    // Adds row 90 to row 3. At 19 for each row it starts at 1710, far below what is visible at the
    // top of the table.
    table->selectRow(90, true);
    table->scrollRectToVisible(KTMakeRect(0, 0, 10, 10));
    ASSERT_EQ(table->getVisibleRect().y, 0);
    // Set although no drag is expected: should one start, the script ends it, and the count below
    // reports it.
    Platform::HeadlessDrags::shared().setScript({Platform::HeadlessDrags::Step{Platform::HeadlessDrags::Step::Cancel}});
    // Shift on a selected row deselects it; what stays selected is out of sight.
    LogCapture log;
    const _KTPoint pressed = KTMakePoint(50, 3 * 19 + 9);
    // Row 3 loses its selection to the shift press, leaving only row 90. The sideways move would
    // start a drag, but there is no visible selected row to make an image from, so the table gives
    // up before the platform is asked.
    press(table.get(), pressed, {KTMakePoint(90, pressed.y)}, KTMakePoint(90, pressed.y), Platform::PrimaryButton, Platform::ShiftModifier);
    drainInput();
    EXPECT_TRUE(log.contains("KTTableView: Ups, no visible rect to drag ?!?!"));
    EXPECT_EQ(Platform::HeadlessDrags::shared().getTrackedDragCount(), 0);
    // Giving up the drag must leave the remaining selection as it was.
    EXPECT_EQ(table->getLastSelectedRow(), 90);
}

} // namespace
