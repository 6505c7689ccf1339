// Table drawing read back from the pixels of a headless window: background,
// selection, grid, a delegate's cell background, the arrows of menu cells,
// which cells a redraw asks for, and the tool tip of a cropped cell.
#include "KTTableTestSupport.h"

#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Tables/KTTableDataField.h"
#include "KTUserInterface/Tables/KTTablePopUpDataField.h"
#include "KTUserInterface/Text/KTFont.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kBlack = 0xFF000000u;

class TableDrawingTest : public TableTest {
protected:
    // The window pixel under a point of the table.
    uint32_t at(float x, float y)
    {
        const _KTPoint p = table->transformPointToRootView(KTMakePoint(x, y));
        return pixel(int(p.x), int(p.y));
    }
    uint32_t white() { return argbOf(appearance->getControlBackgroundColor(KTControlTypeDataField, true, false)); }
};

TEST_F(TableDrawingTest, TheSelectedRowLeavesItsGridLineAndTheOtherRowsShowTheBackground)
{
    KTTableView* t = makeTable(3, 3);
    t->selectRow(1);
    display();
    const uint32_t grid = argbOf(KTColor::createWithRGBValues(0.666f, 0.666f, 0.666f));
    const uint32_t selection = argbOf(t->getSelectionBackgroundColor());
    ASSERT_NE(selection, white());
    for (int row = 0; row < 3; ++row) {
        for (float x : {95.0f, 150.0f, 295.0f}) {
            EXPECT_TRUE(nearlyEqual(at(x, float(row * 19 + 18)), grid)) << "grid under row " << row << " at " << x;
            EXPECT_TRUE(nearlyEqual(at(x, float(row * 19 + 9)), row == 1 ? selection : white())) << row << " at " << x;
            EXPECT_TRUE(nearlyEqual(at(x, float(row * 19)), row == 1 ? selection : white())) << "top line of " << row;
        }
    }
    EXPECT_FALSE(nearlyEqual(at(95, 3 * 19 + 5), white())) << "below the rows the clip view shows";
}

TEST_F(TableDrawingTest, ATableWithoutRowsDrawsNothing)
{
    TestRecordingView* canvas = addView(window.get(), KTMakeRect(0, 0, 300, 200));
    canvas->red = 1;
    table = KTRef<KTTableView>::adopt(KTNewObject<KTTableView>());
    table->addTableColumnWithTitle(KTSTR("Name"), 100);
    table->setFrame(KTMakeRect(10, 10, 200, 100));
    canvas->addSubview(table.get());
    display();
    for (auto [x, y] : std::vector<std::pair<float, float>>{{1, 1}, {50, 18}, {150, 60}})
        EXPECT_EQ(at(x, y), kRed) << x << "," << y;
}

TEST_F(TableDrawingTest, ADelegatesCellBackgroundFillsABandInsideTheRow)
{
    KTTableView* t = makeTable(2, 3);
    source->colouredCell = {1, 0};
    source->cellBackground = KTColor::createWithRGBValues(1, 0, 0);
    display();
    struct Probe {
        float y;
        bool coloured;
    } probes[] = {{19, false}, {21, false}, {22, true}, {27, true}, {33, true}, {34, false}, {36, false}};
    for (const Probe& p : probes)
        EXPECT_EQ(at(95, p.y) == kRed, p.coloured) << p.y;
    EXPECT_NE(at(150, 27), kRed) << "only that column";
    EXPECT_NE(at(95, 8), kRed) << "only that row";
    (void)t;
}

TEST_F(TableDrawingTest, MenuCellsDrawTheirArrowsBesideTheRightEdge)
{
    // With cells 100 × 18 the arrows sit at x = 88 and y = 8: a pull-down's
    // and a combo box's point down from there, a pop-up's two stand one pixel below and above.
    struct Case {
        const char* name;
        KTRef<KTControl> prototype;
        bool above, below;
    };
    KTRef<KTTablePopUpDataField> plain = KTRef<KTTablePopUpDataField>::adopt(KTNewObject<KTTablePopUpDataField>());
    plain->setDrawsArrows(false);
    KTRef<KTComboBoxDataField> plainCombo = KTRef<KTComboBoxDataField>::adopt(KTNewObject<KTComboBoxDataField>());
    plainCombo->setDrawsArrows(false);
    Case cases[] = {
        {"pull-down", KTRef<KTControl>::adopt(KTNewObject<KTTablePullDownDataField>()), false, true},
        {"pop-up", KTRef<KTControl>::adopt(KTNewObject<KTTablePopUpDataField>()), true, true},
        {"pop-up without arrows", KTRef<KTControl>::retain(plain.get()), false, false},
        {"text", KTRef<KTControl>::adopt(KTNewObject<KTTableTextDataField>()), false, false},
        {"combo box", KTRef<KTControl>::adopt(KTNewObject<KTComboBoxDataField>()), false, true},
        {"combo box without arrows", KTRef<KTControl>::retain(plainCombo.get()), false, false},
    };
    for (Case& c : cases) {
        KTTableView* t = makeTable(1, 2);
        t->getTableColumnAtIndex(0)->setDataPrototype(c.prototype.get());
        display();
        EXPECT_EQ(nearlyEqual(at(88, 6), kBlack), c.above) << c.name;
        EXPECT_EQ(nearlyEqual(at(88, 10), kBlack), c.below) << c.name;
        EXPECT_TRUE(nearlyEqual(at(88, 2), white())) << c.name;
        EXPECT_TRUE(nearlyEqual(at(95, 8), white())) << c.name << ": nothing beyond the arrows";
        scrollView->removeFromSuperview();
    }
}

TEST_F(TableDrawingTest, ARedrawAsksOnlyForTheVisibleCellsAndOnlyOnce)
{
    KTTableView* t = makeTable(3, 1000);
    display();
    ASSERT_FALSE(source->valueRequests.empty());
    int lastRow = 0;
    for (auto [row, column] : source->valueRequests)
        lastRow = std::max(lastRow, row);
    EXPECT_LT(lastRow, 11) << "200 pixels show 11 rows";
    const size_t first = source->valueRequests.size();
    display();
    EXPECT_EQ(source->valueRequests.size(), first) << "the second redraw comes from the cache";
    t->scrollRowToVisible(900);
    window->getRootView()->displayIfNeeded();
    EXPECT_TRUE(std::any_of(source->valueRequests.begin(), source->valueRequests.end(), [](auto cell) { return cell.first == 900; }));
    EXPECT_LT(source->valueRequests.size(), first + 3 * 12);
}

// A cell whose column crops its text shows the whole text as its tool tip
// while the text is wider than the cell, also as the window finds it under
// the pointer; other cells keep the table's own tool tip.
TEST_F(TableDrawingTest, ACroppedCellShowsItsWholeTextAsItsToolTip)
{
    KTTableView* t = makeTable(2, 3);
    const std::string longPath = "/home/zoë/録音/a folder with a rather long name/bank.zephra";
    source->grid[{0, 0}] = longPath;
    source->grid[{0, 1}] = longPath;
    source->grid[{1, 1}] = "b.zephra";
    t->reload();
    auto* files = KTCast<KTTableDataField>(t->getTableColumnAtIndex(1)->getDataPrototype());
    ASSERT_NE(files, nullptr);
    files->setTextCropping(KTTextCroppingMiddle);
    ASSERT_GT(files->getUsedFont()->getSizeOfString(KTString::createWithCString(longPath.c_str())).width, t->getTableColumnAtIndex(1)->getWidth());
    t->setToolTip(KTSTR("Banks"));
    display();

    const float pitch = t->getRectForRow(1).y;
    const struct {
        int row, column;
        const char* toolTip;
    } cases[] = {
        {0, 1, longPath.c_str()},
        {1, 1, "Banks"}, // fits its cell
        {0, 0, "Banks"}, // a column that does not crop
        {2, 1, "Banks"}, // no text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << ", column " << c.column);
        const _KTRect cell = t->getRectForRowAndColumn(c.row, c.column);
        const _KTPoint inside = KTMakePoint(cell.x + cell.width / 2, cell.y + pitch / 2);
        EXPECT_EQ(utf8(t->getToolTipForPoint(inside)), c.toolTip);
        KTString* text = nullptr;
        _KTRect hot = KTZeroRect;
        int side = 0;
        ASSERT_TRUE(window->_getHelpTagAtScreenPoint(t->transformPointToScreen(inside), text, hot, side));
        EXPECT_EQ(utf8(text), c.toolTip);
        if (c.toolTip == longPath.c_str()) {
            const _KTPoint origin = t->transformPointToScreen(KTMakePoint(cell.x, cell.y));
            EXPECT_FLOAT_EQ(hot.x, origin.x);
            EXPECT_FLOAT_EQ(hot.y, origin.y);
            EXPECT_FLOAT_EQ(hot.width, cell.width);
            EXPECT_FLOAT_EQ(hot.height, cell.height);
        }
    }
    t->getTableColumnAtIndex(1)->setWidth(2000);
    EXPECT_EQ(utf8(t->getToolTipForPoint(KTMakePoint(150, pitch / 2))), "Banks") << "the whole text fits a wider cell";
}

// A cell whose letters need a fallback face sits on the same baseline as a
// cell of the column's own font: "DejaVu Math TeX Gyre" lacks "Ĉ", which
// DejaVu Sans, taller, draws. The "H" that begins both rows has its ink on
// the same rows of each cell, and nothing of either reaches the row's grid line.
TEST_F(TableDrawingTest, ACellWhoseLettersNeedAFallbackFaceSitsOnTheSameBaseline)
{
    KTFont* math = KTFont::getFontWithNameAndStyleOfHeight(KTSTR("DejaVu Math TeX Gyre"), 0, 11);
    ASSERT_NE(math, nullptr) << "scripts/install-deps installs fonts-dejavu-extra";
    KTTableView* t = makeTable(1, 2);
    t->getTableColumnAtIndex(0)->getDataPrototype()->setFont(math);
    source->grid[{0, 0}] = "HHHH";
    source->grid[{1, 0}] = "H\xC4\x88\xC4\x88\xC4\x88";
    t->reload();
    display();
    // The rows of ink in the first letter's columns, relative to the row's top.
    auto inkRows = [&](int row) {
        const _KTRect cell = t->getRectForRowAndColumn(row, 0);
        const float hWidth = math->getSizeOfString(KTSTR("H")).width;
        std::pair<int, int> rows{-1, -1};
        for (int y = 0; y < int(cell.height); ++y)
            for (int x = int(cell.x); x < int(cell.x + kKTTableCellMargin + hWidth); ++x)
                if (!nearlyEqual(at(float(x), cell.y + float(y)), white())) {
                    if (rows.first < 0)
                        rows.first = y;
                    rows.second = y;
                }
        return rows;
    };
    const std::pair<int, int> ascii = inkRows(0);
    const std::pair<int, int> fallback = inkRows(1);
    ASSERT_GE(ascii.first, 0);
    EXPECT_EQ(fallback, ascii);
    EXPECT_LT(ascii.second, int(t->getRectForRow(0).height) - 1) << "the ink stays above the grid line";
}

} // namespace
