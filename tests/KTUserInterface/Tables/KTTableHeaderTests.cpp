// The table header: where a press resizes or drags a column, resizing within
// the limits, reordering without flicker, the sort indicator, the column
// menu and its actions, and the sort icons pixel by pixel.
#include "KTTableTestSupport.h"

#include "Controls/KTButtonTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Tables/KTTableHeaderView.h"

#include <gtest/gtest.h>

namespace {

// Drives the table header with simulated presses and reads the outcome back from the columns:
// their widths, their titles in display order and their sorting state. The fixture builds three
// columns under a header, and its helpers turn those results, and the column menu, into vectors
// and strings that compare in one step. What a press is doing is read from static getters of the
// header class, so that state belongs to the class and not to one header, and each press has to be
// ended by a release. The icon test stands outside the fixture and reads the images directly.
class HeaderTest : public TableTest {
protected:
    // Three columns of 100 (the table 300 wide, like its clip view) under a header.
    void SetUp() override
    {
        TableTest::SetUp();
        makeTable(3, 5);
        // The resizing cases expect totals such as 312 or 2200 in a clip view 300 wide, so the
        // columns must not be fitted back into it.
        table->setAutoresizesAllColumnsToFit(false);
        table->setShowsHeaderView(true);
        header = table->getTableHeaderView();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
        // null header.
        ASSERT_NE(header, nullptr);
    }
    KTTableColumn* column(int index) { return table->getTableColumnAtIndex(index); }
    std::vector<float> widths()
    {
        std::vector<float> found;
        for (int i = 0; i < table->getNumberOfColumns(); ++i)
            found.push_back(column(i)->getWidth());
        return found;
    }
    // Indexes follow the present display order, so the titles are what tells the columns apart
    // after a move.
    std::vector<std::string> order()
    {
        std::vector<std::string> found;
        for (int i = 0; i < table->getNumberOfColumns(); ++i)
            found.push_back(utf8(column(i)->getTitle()));
        return found;
    }
    // A press at x in the header, moves to the xs, release at the last.
    void dragHeader(float from, std::vector<float> to)
    {
        std::vector<_KTPoint> moves;
        for (float x : to)
            moves.push_back(KTMakePoint(x, 10));
        // With an empty list the release happens at the press point, which makes it a plain click.
        press(header, KTMakePoint(from, 10), moves, KTMakePoint(to.empty() ? from : to.back(), 10));
    }
    // The menu as "title" items, "*" for a check mark, submenus in brackets.
    static std::string describe(KTMenu* menu)
    {
        // A missing menu reads "none", while a menu without items would give an empty string, so
        // the two can't be confused.
        if (!menu)
            return "none";
        std::string text;
        for (int i = 0; i < menu->getItemCount(); ++i) {
            KTMenuItem* item = menu->getItemAtIndex(i);
            text += (i ? "|" : "") + utf8(item->getTitle()) + (item->isChecked() ? "*" : "");
            if (item->getSubmenu())
                text += "[" + describe(item->getSubmenu()) + "]";
        }
        return text;
    }
    // Searches depth first: an item's own title is compared before its submenu, and the first
    // match wins. A null menu ends the recursion, which is what happens at each item without a
    // submenu.
    KTMenuItem* itemTitled(KTMenu* menu, const char* title)
    {
        for (int i = 0; menu && i < menu->getItemCount(); ++i) {
            KTMenuItem* item = menu->getItemAtIndex(i);
            if (utf8(item->getTitle()) == title)
                return item;
            if (KTMenuItem* inner = itemTitled(item->getSubmenu(), title))
                return inner;
        }
        return nullptr;
    }

    // Taken from the current table. A test that calls makeTable again has to fetch it again.
    KTTableHeaderView* header = nullptr;
};

TEST_F(HeaderTest, APressNearARightEdgeResizesTheColumnLeftOfItElseDragsTheCellUnderIt)
{
    // Each column takes its width of 100 plus the spacing of 3, which is why the edges fall on
    // multiples of 103.
    table->setIntercellSpacing(KTMakeSize(3, 1));
    struct Case {
        float x;
        int resize;
        int drag;
    };
    // Right edges at 103, 206 and 309.
    const Case cases[] = {{101, 0, -1}, {105, 0, -1}, {95, -1, 0}, {110, -1, 1}, {0, -1, 0}, {204, 1, -1}, {308, 2, -1}, {400, -1, -1}};
    // Presses 2 before and 2 after the edge at 103 both resize column 0, while 95 and 110 are far
    // enough away to drag the cells 0 and 1. The table's left edge at 0 is no resize edge, the
    // last column can be resized at its right edge, and 400 lies past all columns and hits
    // nothing.
    for (const Case& c : cases) {
        header->mouseDown(KTMakePoint(c.x, 10), 0, 1);
        EXPECT_EQ(KTTableHeaderView::getResizeIndex(), c.resize) << c.x;
        EXPECT_EQ(KTTableHeaderView::getDragIndex(), c.drag) << c.x;
        header->mouseUp(KTMakePoint(c.x, 10), 0);
        // The indexes are static, so a value left over here would reach into the next case.
        EXPECT_EQ(KTTableHeaderView::getResizeIndex(), -1);
        EXPECT_EQ(KTTableHeaderView::getDragIndex(), -1);
    }
}

TEST_F(HeaderTest, ResizingStopsAtTheLimitsAndTheColumnsToTheRightFillTheClipView)
{
    struct Case {
        const char* what;
        std::vector<float> moves;
        bool allowed;
        std::vector<float> widths;
    };
    // The columns to the right change only when the total would drop below 300: at the minimum of
    // 20 the missing 280 are split into 140 each. At 112 or 2000 the total is already above 300,
    // so they keep their 100.
    const Case cases[] = {
        {"a little wider", {110, 112}, true, {112, 100, 100}},
        {"far left stops at the minimum; the others fill the 300", {60, -500}, true, {20, 140, 140}},
        {"far right stops at the maximum", {5000}, true, {2000, 100, 100}},
        {"resizing switched off", {150}, false, {100, 100, 100}},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 3; ++i)
            column(i)->setWidth(100);
        // An earlier case may have left the table wider, 2200 after the maximum, so the frame goes
        // back to 300 along with the widths.
        table->setFrameSize(KTMakeSize(300, table->getFrame().height));
        table->setColumnResizingAllowed(c.allowed);
        dragHeader(100, c.moves);
        EXPECT_EQ(widths(), c.widths) << c.what;
        // The table follows the sum of its columns but never gets narrower than the clip view:
        // 312, 300, 2200 and 300 for the four cases.
        EXPECT_EQ(table->getFrame().width, std::max(300.0f, c.widths[0] + c.widths[1] + c.widths[2])) << c.what;
    }
}

TEST_F(HeaderTest, ANarrowColumnMovesOverAWideOneOnlyWhereItWouldLand)
{
    table->setColumnReorderingAllowed(true);
    column(0)->setWidth(30);
    column(1)->setWidth(200);
    column(2)->setWidth(70);
    // Counts from here on, so that requests made while the table was built don't matter.
    source->sortRequests = 0;
    // Over the wide column's left part the narrow one would land at 200..230:
    // it stays, and does not flip back and forth.
    dragHeader(15, {40, 60, 80});
    EXPECT_EQ(order(), (std::vector<std::string>{"C0", "C1", "C2"}));
    EXPECT_EQ(source->sortRequests, 0);
    // After a swap the wide column would cover 0..200 and the narrow one 200..230. The pointer at
    // 215 is inside that landing place, so this time the move stands.
    dragHeader(15, {40, 215});
    EXPECT_EQ(order(), (std::vector<std::string>{"C1", "C0", "C2"}));
    EXPECT_EQ(source->sortRequests, 1) << "a move that stands asks for sorting";
    // The narrow column now lies at 200..230, so 210 grabs it. At the front it would cover 0..30,
    // which holds the pointer at 5.
    dragHeader(210, {5});
    EXPECT_EQ(order(), (std::vector<std::string>{"C0", "C1", "C2"})) << "and back to the front";

    // Repeats the drag that reordered the columns above, so the switch alone accounts for the
    // order staying as it is.
    table->setColumnReorderingAllowed(false);
    dragHeader(15, {40, 215});
    EXPECT_EQ(order(), (std::vector<std::string>{"C0", "C1", "C2"})) << "reordering switched off";
}

TEST_F(HeaderTest, TheSortIndicatorStepsTheSortingOfWideEnoughColumns)
{
    table->setColumnReorderingAllowed(true);
    // The header is 20 high, so a column has to be wider than 40 to show the indicator: 41 just
    // passes. The third width brings the total to 300.
    column(0)->setWidth(41);
    column(1)->setWidth(30);
    column(2)->setWidth(229);
    for (int i = 0; i < 3; ++i)
        column(i)->setSortingAllowed(true);
    EXPECT_TRUE(header->columnShowsSortingIcon(column(0)));
    EXPECT_FALSE(header->columnShowsSortingIcon(column(1))) << "30 is not more than twice the header height";
    struct Step {
        bool sorting;
        int direction;
    };
    // The clicks run through a cycle of three: ascending, descending, off. Switching off keeps the
    // direction at 1, and the next click starts again at 0. The press at 35 falls into the square
    // of 20 at the right end of the column, 21..41.
    const Step steps[] = {{true, 0}, {true, 1}, {false, 1}, {true, 0}};
    for (const Step& step : steps) {
        // A sort click with a move afterwards: still no drag.
        dragHeader(35, {80});
        EXPECT_EQ(column(0)->isSorting(), step.sorting);
        EXPECT_EQ(column(0)->getSortOrderDirection(), step.direction);
        EXPECT_EQ(order(), (std::vector<std::string>{"C0", "C1", "C2"}));
    }
    // The narrow column's right end is an ordinary header cell: it drags.
    dragHeader(65, {10});
    EXPECT_EQ(order(), (std::vector<std::string>{"C1", "C0", "C2"}));
}

TEST_F(HeaderTest, TheColumnMenuOffersWhatTheColumnAndTheTableAllow)
{
    struct Case {
        const char* what;
        bool sortingAllowed;
        bool sorting;
        int direction;
        bool hidingAllowed;
        int hide; // columns to hide first (from the right)
        std::string menu;
    };
    // When neither sorting nor hiding has anything to offer, the header returns no menu at all
    // instead of an empty one.
    const Case cases[] = {
        {"nothing allowed", false, false, 0, false, 0, "none"},
        {"sorting, not sorting", true, false, 0, false, 0, "Sort[Ascending|Descending]"},
        {"sorting descending", true, true, 1, false, 0, "Sort[Ascending|Descending*]"},
        {"sorting ascending, hiding", true, true, 0, true, 0, "Sort[Ascending*|Descending]|Hide"},
        {"hidden columns", false, false, 0, true, 1, "Hide|Show[C2]"},
        {"the last visible column", false, false, 0, true, 2, "Show[C2|C1]"},
    };
    for (const Case& c : cases) {
        // A new table for each case, so that hidden columns and sorting flags don't carry over.
        makeTable(3, 5);
        table->setShowsHeaderView(true);
        header = table->getTableHeaderView();
        column(0)->setSortingAllowed(c.sortingAllowed);
        column(0)->setSortOrderDirection(c.direction);
        column(0)->setIsSorting(c.sorting);
        table->setColumnHidingAllowed(c.hidingAllowed);
        // Hides the rightmost visible column each time, so with 2 it is C2 and then C1. The Show
        // submenu lists them in that order of hiding, and C0, now the last one visible, loses its
        // Hide item.
        for (int i = 0; i < c.hide; ++i)
            table->hideTableColumn(column(table->getNumberOfColumns() - 1));
        EXPECT_EQ(describe(header->getTableColumnMenuForColumnAtIndex(0)), c.menu) << c.what;
        // The next round builds another table, so this round's scroll view leaves the window
        // first.
        window->getRootView()->removeSubview(scrollView.get());
    }
}

TEST_F(HeaderTest, ASecondaryClickOpensTheMenuBelowTheCellAndItsActionsWorkOnThatColumn)
{
    table->setColumnHidingAllowed(true);
    column(1)->setSortingAllowed(true);
    // x 150 lies in column 1, which covers 100..200. The header remembers that column, and the
    // actions further down rely on it.
    pressAlone(header, KTMakePoint(150, 10), Platform::SecondaryButton);
    EXPECT_EQ(header->getMenuColumn(), column(1));
    std::vector<Platform::WindowIdentifier> windows = menuWindows(headless());
    ASSERT_EQ(windows.size(), 1u);
    const Platform::ScreenRect place = headless()->getWindowContentRect(windows[0]);
    // The menu's corner belongs at the lower left corner of the cell, x 100 and y 20, wherever
    // inside the cell the press was. It is also at least as wide as the cell.
    const _KTPoint below = header->transformPointToScreen(KTMakePoint(100, 20));
    EXPECT_EQ(place.x, int(below.x));
    EXPECT_EQ(place.y, int(below.y));
    EXPECT_GE(place.width, 100);

    struct Step {
        const char* action;
        bool sorting;
        int direction;
    };
    // Choosing the direction that is already active switches sorting off and keeps the direction,
    // while choosing the other one changes the direction and leaves sorting on.
    const Step steps[] = {
        {"KTTableHeaderViewOderColumnAscendingAction", true, 0},
        {"KTTableHeaderViewOderColumnDescendingAction", true, 1},
        {"KTTableHeaderViewOderColumnAscendingAction", true, 0},
        {"KTTableHeaderViewOderColumnAscendingAction", false, 0},
        {"KTTableHeaderViewOderColumnDescendingAction", true, 1},
        {"KTTableHeaderViewOderColumnDescendingAction", false, 1},
    };
    for (const Step& step : steps) {
        // The action carries a name but no column, so the header applies it to the column of the
        // last menu, here column 1.
        header->handleAction(KTAction::createWithName(KTString::createWithCString(step.action)));
        EXPECT_EQ(column(1)->isSorting(), step.sorting) << step.action;
        EXPECT_EQ(column(1)->getSortOrderDirection(), step.direction) << step.action;
    }

    itemTitled(header->getTableColumnMenuForColumnAtIndex(1), "Hide")->sendAction();
    EXPECT_EQ(order(), (std::vector<std::string>{"C0", "C2"}));
    // Shown again right after the column whose menu was opened.
    pressAlone(header, KTMakePoint(20, 10), Platform::SecondaryButton);
    EXPECT_EQ(header->getMenuColumn(), column(0));
    // "C1" sits inside the Show submenu, where itemTitled finds it by recursion. It comes back
    // between C0 and C2 and not at the end.
    itemTitled(header->getTableColumnMenuForColumnAtIndex(0), "C1")->sendAction();
    EXPECT_EQ(order(), (std::vector<std::string>{"C0", "C1", "C2"}));
}

TEST_F(HeaderTest, AnEmptyMenuLeavesTheSecondaryClickAnOrdinaryClick)
{
    // Neither sorting nor hiding is allowed on column 0, so there is no menu to open.
    table->setColumnReorderingAllowed(true);
    press(header, KTMakePoint(20, 10), {KTMakePoint(150, 10)}, KTMakePoint(150, 10), Platform::SecondaryButton);
    EXPECT_TRUE(menuWindows(headless()).empty());
    EXPECT_EQ(header->getMenuColumn(), nullptr);
    EXPECT_EQ(order(), (std::vector<std::string>{"C1", "C0", "C2"})) << "tracked as a drag of the cell";
}

TEST_F(HeaderTest, TheSortIconIsDrawnCentredInTheRightEndOfSortableCells)
{
    // Column 0's square is (80, 0, 20, 20): its icon sits at (84, 4). The
    // icons' lowest line ends at x 4 unsorted and at 10 ascending.
    const _KTPoint probe = header->transformPointToView(KTMakePoint(93, 12), nullptr);
    // The same spot in column 1, which never allows sorting and serves as the control.
    const _KTPoint plain = header->transformPointToView(KTMakePoint(193, 12), nullptr);
    display();
    // Inside the icon the probe is at (9, 8), on the lowest line: past its end at 4 when unsorted,
    // before its end at 10 when ascending.
    const uint32_t withoutIcon = pixel(int(probe.x), int(probe.y));
    const uint32_t plainBefore = pixel(int(plain.x), int(plain.y));
    column(0)->setSortingAllowed(true);
    display();
    const uint32_t unsorted = pixel(int(probe.x), int(probe.y));
    column(0)->setIsSorting(true);
    display();
    const uint32_t ascending = pixel(int(probe.x), int(probe.y));
    EXPECT_TRUE(nearlyEqual(unsorted, withoutIcon)) << "the unsorted icon's line ends before the probe";
    EXPECT_TRUE(nearlyEqual(ascending, 0xFF000000)) << std::hex << ascending;
    EXPECT_TRUE(nearlyEqual(pixel(int(plain.x), int(plain.y)), plainBefore)) << "a column without sorting shows no icon";
}

TEST(TableHeaderIcons, EachIconHoldsFourBlackLinesFromXTwo)
{
    ScopedPool pool;
    // Rows are the directions -1 (unsorted), 0 (ascending) and 1 (descending); columns are the
    // right ends of the lines at y 2, 4, 6 and 8.
    const int ends[3][4] = {{8, 6, 10, 4}, {4, 6, 8, 10}, {10, 8, 6, 4}};
    for (int direction = -1; direction <= 1; ++direction) {
        KTImage* icon = KTTableHeaderView::getIconForSortOrderDirection(direction);
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->getSize().width, 12);
        EXPECT_EQ(icon->getSize().height, 12);
        EXPECT_EQ(KTTableHeaderView::getIconForSortOrderDirection(direction), icon) << "made once";
        for (int y = 0; y < 12; ++y) {
            // Direction 0 at y 6 gives ends[1][2], which is 8. Rows without a line, such as y 5,
            // give -1 and must be fully transparent.
            const int line = (y >= 2 && y <= 8 && y % 2 == 0) ? ends[direction + 1][(y - 2) / 2] : -1;
            for (int x = 0; x < 12; ++x) {
                uint8_t r = 0, g = 0, b = 0, a = 0;
                icon->getRGBABytesAtPoint(x, y, &r, &g, &b, &a);
                SCOPED_TRACE(testing::Message() << "direction " << direction << " at " << x << "," << y);
                // The line runs between pixel centres: its two end pixels are half covered.
                if (line > 0 && x > 2 && x < line) {
                    EXPECT_GE(a, 250);
                    EXPECT_LE(int(r) + g + b, 6);
                } else if (line > 0 && (x == 2 || x == line)) {
                    // Half of 255 is about 127; the bounds leave room for rounding and
                    // antialiasing.
                    EXPECT_GT(a, 90);
                    EXPECT_LT(a, 170);
                } else {
                    EXPECT_EQ(a, 0);
                }
            }
        }
    }
    // Directions outside -1..1 have no icon.
    EXPECT_EQ(KTTableHeaderView::getIconForSortOrderDirection(2), nullptr);
    EXPECT_EQ(KTTableHeaderView::getIconForSortOrderDirection(-2), nullptr);
}

} // namespace
