// The table view's data model: defaults, geometry, the value cache and
// reloading, rows beyond the counts.
#include "KTTableTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Controls/KTControl.h"
#include "KTUserInterface/Tables/KTTableDataField.h"
#include "KTUserInterface/Views/KTClipView.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST_F(TableTest, ANewTableHasTheDocumentedDefaults)
{
    KTRef<KTTableView> fresh = KTRef<KTTableView>::adopt(KTNewObject<KTTableView>());
    EXPECT_EQ(fresh->getNumberOfRows(), 0);
    // Height 18 and the vertical spacing of 1 below make the row step of 19 on which the geometry
    // tests build.
    EXPECT_EQ(fresh->getRowHeight(), 18);
    EXPECT_EQ(fresh->getIntercellSpacing().width, 0);
    EXPECT_EQ(fresh->getIntercellSpacing().height, 1);
    EXPECT_TRUE(fresh->drawsHorizontalGrid());
    EXPECT_FALSE(fresh->drawsVerticalGrid());
    EXPECT_TRUE(fresh->isSelectionEnabled());
    EXPECT_FALSE(fresh->isMultipleSelectionAllowed());
    EXPECT_TRUE(fresh->isColumnResizingAllowed());
    EXPECT_TRUE(fresh->autoresizesAllColumnsToFit());
    for (bool flag : {fresh->isColumnReorderingAllowed(), fresh->isColumnHidingAllowed(), fresh->isRowReorderingAllowed(),
             fresh->isAssciiExportEnabled(), fresh->isDragEnabled(), fresh->isDropEnabled(), fresh->isColumnSelectionEnabled()})
        EXPECT_FALSE(flag);
    EXPECT_EQ(fresh->getDropFeedback(), 1);
    EXPECT_EQ(fresh->getLastSelectedRow(), -1);
    EXPECT_EQ(fresh->getNumberOfColumns(), 0);
    EXPECT_EQ(fresh->getSelectedRows()->getCount(), 0);
    EXPECT_EQ(KTTableView::getDefaultValue()->getLength(), 0);
    // Compares pointers, not contents: other tests recognise an unanswered cell by this very
    // object.
    EXPECT_EQ(KTTableView::getDefaultValue(), KTTableView::getDefaultValue()) << "one shared object";
}

// The default is shared by the whole class, while a table takes its height from it when it is
// made.
TEST_F(TableTest, TheClassDefaultRowHeightReachesOnlyTablesMadeAfterwards)
{
    KTRef<KTTableView> before = KTRef<KTTableView>::adopt(KTNewObject<KTTableView>());
    KTTableView::setDefaultRowHeight(12);
    KTRef<KTTableView> after = KTRef<KTTableView>::adopt(KTNewObject<KTTableView>());
    EXPECT_EQ(before->getRowHeight(), 18);
    EXPECT_EQ(after->getRowHeight(), 12);
    EXPECT_EQ(KTTableView::getDefaultRowHeight(), 12);
    // Also puts the shared default back for the tests that run after this one.
    KTTableView::setDefaultRowHeight(0);
    EXPECT_EQ(KTTableView::getDefaultRowHeight(), 18) << "0 reads as 18";
}

// Rows and columns own the spacing that follows them, and each range includes its start but not
// its end. With a row step of 19, y 18.99 is still row 0 and 19 is row 1; ten rows end at 190,
// which is already outside. With a column step of 103, x 102.9 lies in the gap yet counts as
// column 0. A y of -0.5 must give -1, where plain truncation would give 0.
TEST_F(TableTest, PointsMapToRowsAndColumnsAtTheEdges)
{
    KTTableView* t = makeTable(3, 10);
    t->setIntercellSpacing(KTMakeSize(3, 1));
    struct RowCase {
        float y;
        int row;
    } rows[] = {{0, 0}, {18.99f, 0}, {19, 1}, {-0.5f, -1}, {19 * 10 - 0.01f, 9}, {19 * 10, -1}, {500, -1}};
    for (const RowCase& c : rows)
        EXPECT_EQ(t->getRowForPoint(KTMakePoint(5, c.y)), c.row) << c.y;
    struct ColumnCase {
        float x;
        int column;
    } columns[] = {{-1, -1}, {0, 0}, {102.9f, 0}, {103, 1}, {205.9f, 1}, {206, 2}, {309, -1}};
    for (const ColumnCase& c : columns)
        EXPECT_EQ(t->getTableColumnIndexForPoint(KTMakePoint(c.x, 5)), c.column) << c.x;
    EXPECT_EQ(t->getTableColumnForPoint(KTMakePoint(104, 0)), t->getTableColumnAtIndex(1));
    EXPECT_EQ(t->getColumnWidth(), 306) << "three widths and two spacings";
}

// Unlike the hit test, a cell's rectangle leaves the spacing out. Row 2, column 1 starts at x = 1
// * (100 + 2) = 102 and y = 2 * (18 + 1) = 38, but measures 100 by 18. Column -1 asks for the
// whole row across the bounds, and a column past the end gives an empty rectangle.
TEST_F(TableTest, RectanglesOfRowsAndCells)
{
    KTTableView* t = makeTable(3, 10);
    t->setIntercellSpacing(KTMakeSize(2, 1));
    struct Case {
        int row, column;
        _KTRect rect;
    } cases[] = {
        {0, 0, {0, 0, 100, 18}},
        {2, 1, {102, 38, 100, 18}},
        {3, 2, {204, 57, 100, 18}},
        {1, -1, {0, 19, t->getBounds().width, 18}},
        {1, 3, {0, 0, 0, 0}}, // beyond the columns
    };
    for (const Case& c : cases) {
        const _KTRect r = t->getRectForRowAndColumn(c.row, c.column);
        EXPECT_EQ(r.x, c.rect.x) << c.row << "," << c.column;
        EXPECT_EQ(r.y, c.rect.y) << c.row << "," << c.column;
        EXPECT_EQ(r.width, c.rect.width) << c.row << "," << c.column;
        EXPECT_EQ(r.height, c.rect.height) << c.row << "," << c.column;
    }
    EXPECT_EQ(t->getLineScrollAmount(), 18);
}

TEST_F(TableTest, ACellIsFetchedOnceUntilTheNextReloadOrHandBack)
{
    KTTableView* t = makeTable(2, 4);
    // The empty text makes the source answer null, which the table shows as its default value
    // without caching it.
    source->grid[{1, 1}] = "";
    for (int pass = 0; pass < 3; ++pass) {
        EXPECT_EQ(utf8(KTCast<KTString>(t->getValueAtRowAndColumn(0, 0))), "r0c0");
        EXPECT_EQ(t->getValueAtRowAndColumn(1, 1), KTTableView::getDefaultValue());
    }
    // The first pass asks for both cells; the second and third ask only for (1, 1), since (0, 0)
    // is cached by then.
    EXPECT_EQ(source->valueRequests, (std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {1, 1}, {1, 1}}))
        << "a null answer is asked again, a value is not";

    struct Change {
        const char* name;
        std::function<void()> apply;
    } changes[] = {
        {"reload", [&] { t->reload(); }},
        {"value handed back", [&] { t->takeValueAtRowAndColumn(KTSTR("new"), 0, 0); }},
        {"column added", [&] { t->addTableColumnWithTitle(KTSTR("More"), 50); }},
    };
    // Each change must empty the cache: of the two reads after it, the first asks the source and
    // the second does not. The log is cleared before the change, so a request made by the change
    // itself would be counted too.
    for (const Change& change : changes) {
        source->valueRequests.clear();
        change.apply();
        t->getValueAtRowAndColumn(0, 0);
        t->getValueAtRowAndColumn(0, 0);
        EXPECT_EQ(source->valueRequests.size(), 1u) << change.name;
    }
    EXPECT_EQ(source->valuesHandedBack, std::vector<std::string>{"new"});
    // The text survives the added column because the source put it in its grid when it was handed
    // back.
    EXPECT_EQ(utf8(KTCast<KTString>(t->getValueAtRowAndColumn(0, 0))), "new");
}

TEST_F(TableTest, AValueSetStraightIntoTheCacheIsNotToldToTheSource)
{
    KTTableView* t = makeTable(1, 3);
    // This call fills only the cache, whereas takeValueAtRowAndColumn passes the value on to the
    // source. The read that follows finds it there and sends no request.
    t->setValueAtRowAndColumn(KTSTR("cached"), 2, 0);
    EXPECT_EQ(utf8(KTCast<KTString>(t->getValueAtRowAndColumn(2, 0))), "cached");
    EXPECT_TRUE(source->valueRequests.empty());
    EXPECT_TRUE(source->valuesHandedBack.empty());
}

// Counts its calls in the context. The context has to be a KTObject, so the counter is an int held
// in the bytes of a KTStorage.
KTObject* provideRowTimesColumn(KTTableView*, int row, int column, KTObject* context)
{
    ++*static_cast<int*>(static_cast<void*>(KTCast<KTStorage>(context)->getBytes()));
    return KTString::createWithFormat("%d", row * column);
}

TEST_F(TableTest, AProviderServesOnlyWhileNoDataSourceIsSet)
{
    KTTableView* t = makeTable(3, 4);
    KTRef<KTStorage> counter = KTRef<KTStorage>::adopt(KTNewObject<KTStorage>());
    // Storing by value with the size of an int makes getBytes point at the counter itself. Both
    // settings come before the element is added.
    counter->setStoresElementsByReference(false);
    counter->setElementSize(sizeof(int));
    int zero = 0;
    counter->addElement(&zero);
    t->setDataProvider(&provideRowTimesColumn, counter.get());
    EXPECT_EQ(utf8(KTCast<KTString>(t->getValueAtRowAndColumn(3, 2))), "r3c2");
    t->setTableViewDataSource(nullptr);
    // The reload is needed because "r3c2" is still cached from the data source; after it the
    // provider answers 3 * 2 = 6.
    t->reload();
    EXPECT_EQ(t->getNumberOfRows(), 4) << "without a data source the count stays";
    EXPECT_EQ(utf8(KTCast<KTString>(t->getValueAtRowAndColumn(3, 2))), "6");
    t->getValueAtRowAndColumn(3, 2);
    // One call in all: the provider was not asked while the data source was set, and its answer is
    // cached like any other.
    EXPECT_EQ(*static_cast<int*>(counter->getBytes()), 1);
}

TEST_F(TableTest, ReloadPostsItsNotificationOnceAndARowCountAloneNone)
{
    KTTableView* t = makeTable(2, 5);
    // Registered after makeTable, so the reload in there is not counted. TearDown removes the
    // observer.
    KTNotificationCenter::getDefaultCenter()->registerObserver(source.get(), KTSTR("KTTableViewNeedsLoadingNotification"), nullptr);
    t->reload();
    EXPECT_EQ(source->loadingNotifications, 1);
    EXPECT_EQ(source->lastNotificationSender, t);
    const _KTRect frame = t->getFrame();
    // Fills the cache, so that the request counted at the end can only come from setNumberOfRows
    // having emptied it. The count passed is the one the table already has, which shows that even
    // an unchanged count drops the cached values.
    t->getValueAtRowAndColumn(0, 0);
    source->valueRequests.clear();
    t->setNumberOfRows(5);
    EXPECT_EQ(source->loadingNotifications, 1);
    EXPECT_EQ(t->getFrame().height, frame.height);
    t->getValueAtRowAndColumn(0, 0);
    EXPECT_EQ(source->valueRequests.size(), 1u) << "the cache was emptied";
}

// The height is rows times row height plus spacing: 5 * (18 + 1) = 95, then 5 * (9 + 1) = 50 once
// the row height is 9. No rows give 0. The width is the sum of the two columns, as the default
// horizontal spacing is 0.
TEST_F(TableTest, TheFrameFollowsRowsRowHeightAndColumns)
{
    KTTableView* t = makeTable(2, 5);
    EXPECT_EQ(t->getFrame().height, 5 * 19);
    EXPECT_EQ(t->getFrame().width, 200);
    t->setRowHeight(9);
    EXPECT_EQ(t->getFrame().height, 5 * 10);
    source->rows = 0;
    t->reload();
    EXPECT_EQ(t->getFrame().height, 0);
    t->getTableColumnAtIndex(0)->setDataPrototype(KTRef<KTControl>::adopt(KTNewObject<KTTableBoolDataField>()).get());
    // The height was 9 until here, so the 18 comes from the prototypes; having no rows does not
    // matter.
    t->sizeRowsToFit();
    EXPECT_EQ(t->getRowHeight(), 18) << "the tallest minimum among the prototypes";
}

TEST_F(TableTest, RemovingSelectedRowsBeyondANewCountNotifiesOnce)
{
    KTTableView* t = makeTable(1, 10);
    t->setMultipleSelectionAllowed(true);
    for (int row : {8, 2, 9})
        t->selectRow(row, true);
    // The three selections have raised the counter themselves, so it starts again from 0.
    source->selectionChanges = 0;
    source->rows = 5;
    // Five rows remain, so 8 and 9 leave the selection together with a single notification. Row 9
    // was the last selected; row 2 takes over that role.
    t->reload();
    EXPECT_EQ(source->selectionChanges, 1);
    EXPECT_TRUE(t->isRowSelected(2));
    EXPECT_EQ(t->getSelectedRows()->getCount(), 1);
    EXPECT_EQ(t->getLastSelectedRow(), 2) << "the row that stays is the last selected";
    source->rows = 0;
    t->reload();
    EXPECT_EQ(source->selectionChanges, 2);
    EXPECT_EQ(t->getLastSelectedRow(), -1);
    source->rows = 0;
    t->reload();
    EXPECT_EQ(source->selectionChanges, 2) << "nothing was selected any more";
}

TEST_F(TableTest, IndexesOutsideTheCountsAreHarmless)
{
    KTTableView* t = makeTable(2, 3);
    // Covers one step past each end as well as a pair far outside. Column -1, which means the
    // whole row to getRectForRowAndColumn, is simply out of range for values.
    for (auto [row, column] : std::vector<std::pair<int, int>>{{-1, 0}, {3, 0}, {0, 2}, {0, -1}, {1000, 1000}}) {
        EXPECT_EQ(t->getValueAtRowAndColumn(row, column), KTTableView::getDefaultValue());
        t->takeValueAtRowAndColumn(KTSTR("x"), row, column);
        t->setValueAtRowAndColumn(KTSTR("x"), row, column);
    }
    EXPECT_TRUE(source->valueRequests.empty());
    EXPECT_TRUE(source->valuesHandedBack.empty());
    t->selectRow(7);
    t->deselectRow(7);
    EXPECT_FALSE(t->hasSelectedRows());
    EXPECT_EQ(t->getTableColumnAtIndex(5), nullptr);
}

TEST_F(TableTest, ColumnsAreFoundByIdentifierAndRemovedWithTheirSelection)
{
    KTTableView* t = makeTable(3, 2);
    t->getTableColumnAtIndex(1)->setIdentifier(KTSTR("name"));
    // Looks up with a newly created string, so the identifier has to match by content rather than
    // by pointer.
    KTTableColumn* named = t->getTableColumnWithIdentifer(KTString::createWithCString("name"));
    ASSERT_EQ(named, t->getTableColumnAtIndex(1));
    EXPECT_EQ(named->getTableView(), t);
    t->setColumnSelectionEnabled(true);
    t->selectColumn(named);
    // Removal ends the table's hold on the column, and this reference keeps `named` valid for the
    // checks after it.
    KTRef<KTTableColumn> keep = KTRef<KTTableColumn>::retain(named);
    t->removeTableColumn(named);
    EXPECT_EQ(named->getTableView(), nullptr);
    EXPECT_EQ(t->getSelectedColumns()->getCount(), 0);
    EXPECT_EQ(t->getLastClickedColumn(), nullptr);
    EXPECT_EQ(t->getNumberOfColumns(), 2);
    EXPECT_EQ(t->getAllTableColumns()->getCount(), 2);
    t->removeAllTableColumns();
    EXPECT_EQ(t->getNumberOfColumns(), 0);
    EXPECT_EQ(t->getColumnWidth(), 0);
}

// The difference to the clip view is shared out one unit at a time, starting with the first
// column. At 301 the one spare unit goes to column 0. At 280 the columns lose 20 units: 7, 7 and
// 6, leaving 93, 93 and 94. At 30 they stop at 20 each and stay wider than the clip view.
TEST_F(TableTest, ColumnsGrowAndShrinkInTurnsToTheClipViewsWidth)
{
    struct Case {
        float clipWidth;
        std::vector<float> widths;
    } cases[] = {{330, {110, 110, 110}}, {301, {101, 100, 100}}, {280, {93, 93, 94}}, {30, {20, 20, 20}}};
    for (const Case& c : cases) {
        // Each case needs a new table, because the expected widths start from 100 per column.
        KTTableView* t = makeTable(3, 2);
        // With automatic resizing off, the new frame leaves the widths to the explicit
        // sizeColumnsToFit call.
        t->setAutoresizesAllColumnsToFit(false);
        scrollView->setFrame(KTMakeRect(0, 0, c.clipWidth, 100));
        t->sizeColumnsToFit();
        std::vector<float> widths;
        for (int i = 0; i < 3; ++i)
            widths.push_back(t->getTableColumnAtIndex(i)->getWidth());
        EXPECT_EQ(widths, c.widths) << c.clipWidth;
        // makeTable adds another scroll view each time, so the used one is taken out of the window
        // first.
        scrollView->removeFromSuperview();
    }
}

TEST_F(TableTest, TheDataSourceAndTheDelegateAreNotRetained)
{
    KTTableView* t = makeTable(1, 1);
    const int before = source->getRetainCount();
    t->setTableViewDataSource(source.get());
    t->setTableViewDelegate(source.get());
    EXPECT_EQ(source->getRetainCount(), before);
    // Makes the table forget both pointers, so it cannot call a source that is gone.
    t->responderHierarchyWillBeReleased();
    EXPECT_EQ(t->getTableViewDataSource(), nullptr);
    EXPECT_EQ(t->getTableViewDelegate(), nullptr);
}

} // namespace
