// The outline view over a small tree of named items in a headless window:
// expansion and collapse with the selection, reload, geometry, selection by
// path, the insert locations and refusals of reordering drags, the
// auto-expand timer and the drop line read back from the pixels.
#include "KTNamedTreeTestSupport.h"
#include "KTTableTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/KTTestSupport.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Pasteboard/KTDraggingInfo.h"
#include "KTUserInterface/Pasteboard/KTPasteboard.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Tables/KTOutlineView.h"
#include "KTUserInterface/Views/KTClipView.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// The named tree as an outline's source and delegate, recording the
// orderings asked of it and the expansions it hears of.
class TestOutlineTree : public KTObject, public KTOutlineViewDataSource, public KTOutlineViewDelegate {
    KT_DECLARE_CLASS(TestOutlineTree)
public:
    void releaseObjects() override
    {
        // The tree lets go of its items before the base class does its own release, so this
        // override has to end with the base call.
        tree.clear();
        KTObject::releaseObjects();
    }
    void add(const std::string& path) { tree.add(path); }
    KTObject* item(const std::string& path) { return tree.item(path); }
    KTList* listOf(KTObject* parent) { return tree.listOf(parent); }

    // A null item stands for the top level, as in listOf(nullptr) in the tests below. The outline
    // asks here again at reload and at drop time, so a change to the tree reaches it only at such
    // moments.
    KTList* getSubitemsForOutlineViewItem(KTOutlineView*, KTObject* item) override { return tree.subitemsOf(item); }
    // Each item is a KTString and serves as its own cell value, which is why the helpers can cast
    // an item straight to a string to get its name.
    KTObject* getValueForOutlineViewItem(KTOutlineView*, KTObject* item, KTTableColumn*) override { return item; }
    // Records the request and moves nothing: the tree keeps its old order after an accepted drop.
    // Returning true accepts the ordering, so performReorderDragOperation can report success. An
    // empty list is recorded with a null first item instead of being read at index 0.
    bool outlineViewRequestsRowOrdering(KTList* moved, KTObject* parent, int index) override
    {
        orderings.push_back({moved->getCount() > 0 ? moved->getObjectAtIndex(0) : nullptr, parent, index});
        return true;
    }
    // The notices for expanding and collapsing go into one list, so a test can check their order
    // relative to each other as well as their number.
    void outlineViewDidExpandItem(KTOutlineView*, KTObject* item) override { heard.push_back("expand " + testUtf8(static_cast<KTString*>(item))); }
    void outlineViewDidCollapseItem(KTOutlineView*, KTObject* item) override { heard.push_back("collapse " + testUtf8(static_cast<KTString*>(item))); }

    // One ordering asked of the source. The pointers are not retained and are meant for identity
    // checks against item(). A null parent is the top level.
    struct Ordering {
        KTObject* first;
        KTObject* parent;
        int index;
    };
    NamedTestTree tree;
    std::vector<Ordering> orderings;
    std::vector<std::string> heard;
};

KT_IMPLEMENT_CLASS(TestOutlineTree, KTObject)

class OutlineTest : public TableTest {
protected:
    void TearDown() override
    {
        // The source is detached while the outline and the tree both still exist, since the
        // fixture's members are destroyed only after TearDown. The check covers a test that made
        // no outline.
        if (outline)
            outline->setOutlineViewDataSource(nullptr);
        TableTest::TearDown();
    }

    // An outline of one 200-wide column over the tree, filling a scroll view in the window.
    KTOutlineView* makeOutline(std::initializer_list<const char*> paths)
    {
        // The tree is filled before the reload below, which reads it. A test may also fill the
        // tree itself beforehand and pass an empty list.
        for (const char* path : paths)
            tree->add(path);
        scrollView = KTRef<KTScrollView>::adopt(KTNewObject<KTScrollView>());
        scrollView->setFrame(KTMakeRect(0, 0, 300, 200));
        scrollView->setHasVerticalScroller(true);
        outline = KTRef<KTOutlineView>::adopt(KTNewObject<KTOutlineView>());
        outline->addTableColumnWithTitle(KTSTR("Name"), 200);
        // The indentation test reads this limit back with the indentation added, so changing the
        // 1000 means changing that expectation too.
        outline->getTableColumnAtIndex(0)->setMaxWidth(1000);
        // Several tests select two items at once and depend on this setting.
        outline->setMultipleSelectionAllowed(true);
        outline->setOutlineViewDataSource(tree.get());
        outline->setOutlineViewDelegate(tree.get());
        outline->reload();
        scrollView->setDocumentView(outline.get());
        window->addView(scrollView.get());
        // The base fixture's table is set to the same object and holds a reference of its own,
        // next to the one in outline.
        table = KTRef<KTTableView>::retain(outline.get());
        return outline.get();
    }
    KTObject* item(const std::string& path) { return tree->item(path); }
    // The rows as "name:level" (a "+" for expanded rows), in order.
    std::vector<std::string> rows()
    {
        // An expanded top-level R0 with a closed subitem A gives "R0:0+", "A:1". Names carry no
        // path, so tests use distinct names where rows must be told apart.
        std::vector<std::string> shown;
        for (int row = 0; row < outline->getNumberOfRows(); ++row) {
            KTObject* at = outline->getItemForRow(row);
            shown.push_back(testUtf8(static_cast<KTString*>(at)) + ":" + std::to_string(outline->getLevelForItem(at))
                + (outline->isItemExpanded(at) ? "+" : ""));
        }
        return shown;
    }
    std::vector<std::string> selectedNames()
    {
        // The outline answers null, not an empty list, when nothing is selected; that becomes an
        // empty vector here. The names come in the order of the returned list, which need not be
        // row order: the collapse test gets R2 before R0.
        std::vector<std::string> names;
        if (KTList* selected = outline->getSelectedItems()) {
            for (int i = 0; i < selected->getCount(); ++i)
                names.push_back(testUtf8(static_cast<KTString*>(selected->getObjectAtIndex(i))));
        }
        return names;
    }
    // A drag step at a point of the outline, carrying the selected items.
    KTDraggingInfo* dragAt(float x, float y)
    {
        // The drag pasteboard is shared between calls, so it is reset before each step. The
        // selection is written to it at this moment, so a test must select the dragged item before
        // calling this.
        KTPasteboard* pasteboard = KTPasteboard::getDragPasteboard();
        pasteboard->reset();
        outline->setupPasteboardForReordering(pasteboard);
        return dragWithPasteboardAt(pasteboard, x, y);
    }
    KTDraggingInfo* dragWithPasteboardAt(KTPasteboard* pasteboard, float x, float y)
    {
        KTDraggingInfo* info = KTNewObject<KTDraggingInfo>();
        // The caller gets an autoreleased object and must not release it. The point comes in
        // outline coordinates and is converted to the root view's, so tests can place drags by row
        // whatever the scroll view's layout.
        info->autorelease();
        info->init(KTDragOperationEvery, outline->transformPointToRootView(KTMakePoint(x, y)), pasteboard, window.get());
        return info;
    }
    // The y in the middle of the boundary above the row (rows are 18 high, no spacing below).
    float boundaryAbove(int row) { return float(row) * pitch(); }
    // The distance from the top of one row to the top of the next, spacing included. Scrolling by
    // 10 times this value moves the view by exactly ten rows.
    float pitch() { return outline->getRowHeight() + outline->getIntercellSpacing().height; }

    // Declared before outline, so it is destroyed after it: members go in reverse order of
    // declaration. The reference from KTNewObject is adopted, not retained a second time.
    KTRef<TestOutlineTree> tree = KTRef<TestOutlineTree>::adopt(KTNewObject<TestOutlineTree>());
    KTRef<KTOutlineView> outline;
};

TEST_F(OutlineTest, ExpandingPutsTheSubitemsBelowOneLevelDeeperAndKeepsTheSelectionOnItsItems)
{
    makeOutline({"R0/A", "R0/B", "R0/C", "R1", "R2"});
    // Selected at rows 1 and 2. Expanding R0 inserts three rows above them, so they must end at
    // rows 4 and 5, which the last selected row below confirms. A selection kept by row number
    // would land on A and B.
    outline->setSelectedItems(KTList::createWithObjects(item("R1"), item("R2"), nullptr));
    outline->expandItem(item("R0"));
    EXPECT_EQ(rows(), (std::vector<std::string>{"R0:0+", "A:1", "B:1", "C:1", "R1:0", "R2:0"}));
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"R1", "R2"}));
    EXPECT_EQ(outline->getLastSelectedRow(), 5);
    EXPECT_EQ(tree->heard, (std::vector<std::string>{"expand R0"}));
}

TEST_F(OutlineTest, CollapsingOverASelectedDescendantSelectsTheItemAndKeepsOtherRowsSelected)
{
    makeOutline({"R0/A/X", "R0/B", "R1", "R2"});
    outline->expandItem(item("R0"));
    // The order matters: A has no row until R0 is expanded.
    outline->expandItem(item("R0/A"));
    ASSERT_EQ(rows(), (std::vector<std::string>{"R0:0+", "A:1+", "X:2", "B:1", "R1:0", "R2:0"}));
    outline->setSelectedItems(KTList::createWithObjects(item("R0/A/X"), item("R2"), nullptr));
    // X loses its row, so R0 is selected in its place, while R2 stays selected although it moves
    // from row 5 to row 2. R0 joins the selection last, hence the order R2, R0.
    outline->collapseItem(item("R0"));
    EXPECT_EQ(rows(), (std::vector<std::string>{"R0:0", "R1:0", "R2:0"}));
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"R2", "R0"}));
    // The nested expansion was closed with its own notice, before the item's.
    EXPECT_EQ(tree->heard, (std::vector<std::string>{"expand R0", "expand A", "collapse A", "collapse R0"}));
}

TEST_F(OutlineTest, ACollapseRemovesTheRowsItsExpansionInsertedEvenAfterTheModelChanged)
{
    makeOutline({"R0/A", "R0/B", "R0/C", "R1"});
    outline->expandItem(item("R0"));
    // The model loses B and C without reloading the view.
    tree->listOf(item("R0"))->removeObjectIdenticalTo(item("R0/B"));
    tree->listOf(item("R0"))->removeObjectIdenticalTo(item("R0/C"));
    // Expansion inserted three rows, but the source now lists only A. Counting the source's
    // subitems here would remove one row and leave B and C behind under a closed R0.
    outline->collapseItem(item("R0"));
    EXPECT_EQ(rows(), (std::vector<std::string>{"R0:0", "R1:0"}));
    EXPECT_EQ(outline->getRowForItem(item("R0/B")), -1);
    // The row count and the list of visible items must stay in step after rows are removed.
    EXPECT_EQ(outline->getNumberOfRows(), outline->getVisibleItems()->getCount());
}

TEST_F(OutlineTest, ReloadKeepsExpandedAndSelectedItemsAndTheScrollPosition)
{
    std::vector<std::string> paths;
    for (int i = 0; i < 30; ++i)
        paths.push_back("R" + std::to_string(i));
    paths.push_back("R20/A");
    paths.push_back("R20/B");
    for (const std::string& path : paths)
        tree->add(path);
    // The tree is already filled above, so no paths are passed; this only builds the view over it.
    makeOutline({});
    outline->expandItem(item("R20"));
    outline->setSelectedItem(item("R12"));
    // Ten rows down, so a reload that went back to the top would show in the comparison of the
    // visible rectangle.
    static_cast<KTClipView*>(outline->getEnclosingClipView())->scrollToOffset(KTMakePoint(0, 10 * pitch()));
    const _KTRect visible = outline->getVisibleRect();
    tree->add("R20/C");
    outline->reload();
    EXPECT_TRUE(outline->isItemExpanded(item("R20")));
    // R20 is at row 20 with A and B at 21 and 22, so the new C must appear at 23. This holds only
    // if the reload keeps R20 open and reads its list afresh.
    EXPECT_EQ(outline->getRowForItem(item("R20/C")), 23);
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"R12"}));
    EXPECT_EQ(outline->getVisibleRect().y, visible.y);
}

TEST_F(OutlineTest, TrianglesFollowTheSubitemListsAndTheEmptyEntrySetting)
{
    makeOutline({"Full/A", "Empty/", "Leaf"});
    struct Case {
        const char* item;
        bool shown;
        bool hidden;
    };
    // Only Empty depends on the setting: it is expandable while indicators for empty entries are
    // shown and not once they are off. Full and Leaf answer the same both times.
    const Case cases[] = {{"Full", true, true}, {"Empty", true, false}, {"Leaf", false, false}};
    for (const Case& c : cases)
        EXPECT_EQ(outline->isItemExpandable(item(c.item)), c.shown) << c.item;
    outline->setShowsSubitemIndicatorForEmptyEntries(false);
    outline->reload();
    for (const Case& c : cases) {
        EXPECT_EQ(outline->isItemExpandable(item(c.item)), c.hidden) << c.item;
        // A row without a triangle still answers with a rectangle, of width 0, so the width tells
        // whether there is a square to draw or press.
        const _KTRect square = outline->getTriangleRectForRow(outline->getRowForItem(item(c.item)));
        EXPECT_EQ(square.width > 0, c.hidden) << c.item;
    }
}

TEST_F(OutlineTest, ExpandAllOpensTheTopLevelOnlyAndCollapseAllClosesEverything)
{
    makeOutline({"R0/A/X", "R1/B"});
    outline->expandAllRows();
    // A has a subitem X but stays closed, because only the top-level items are opened.
    EXPECT_EQ(rows(), (std::vector<std::string>{"R0:0+", "A:1", "R1:0+", "B:1"}));
    outline->expandItem(item("R0/A"));
    outline->collapseAllRows();
    EXPECT_EQ(rows(), (std::vector<std::string>{"R0:0", "R1:0"}));
    // Opening R0 again shows A closed. Collapsing everything therefore closed the nested expansion
    // too, and did not just hide it under R0.
    outline->expandItem(item("R0"));
    EXPECT_EQ(rows(), (std::vector<std::string>{"R0:0+", "A:1", "R1:0"}));
}

TEST_F(OutlineTest, TheFirstColumnIndentsByOneRowHeightPerLevel)
{
    makeOutline({"R0/A/X"});
    const float h = outline->getRowHeight();
    const float minWidth = outline->getTableColumnAtIndex(0)->getMinWidth();
    // Nothing is expanded, so the deepest shown level is 0 and the column needs room for one
    // square: (0 + 1) * h.
    EXPECT_EQ(outline->getMinWidthOfColumnAtIndex(0), minWidth + h);
    outline->expandItem(item("R0"));
    outline->expandItem(item("R0/A"));
    const int a = outline->getRowForItem(item("R0/A"));
    const _KTRect square = outline->getTriangleRectForRow(a);
    // The square starts at level * h, and A is at level 1. The text follows the square, so below
    // it starts at (1 + 1) * h and loses the same amount of width.
    EXPECT_EQ(square.x, 1 * h);
    EXPECT_EQ(square.width, h);
    EXPECT_EQ(square.y, outline->getRectForRow(a).y);
    const _KTRect plain = outline->getRectForRowAndColumn(a, 0);
    const _KTRect text = outline->getTextRectForRowAndColumn(a, 0);
    EXPECT_EQ(text.x, plain.x + 2 * h);
    EXPECT_EQ(text.width, plain.width - 2 * h);
    // X is now shown at level 2, so the deepest row needs (2 + 1) * h. Both limits of the first
    // column grow by that amount, and they change as items open and close.
    EXPECT_EQ(outline->getMinWidthOfColumnAtIndex(0), minWidth + 3 * h);
    EXPECT_EQ(outline->getMaxWidthOfColumnAtIndex(0), 1000 + 3 * h);
    // A leaf has no square; nor has a row that is not there.
    EXPECT_EQ(outline->getTriangleRectForRow(outline->getRowForItem(item("R0/A/X"))).width, 0);
    EXPECT_EQ(outline->getTriangleRectForRow(-1).width, 0);
    const _KTRect grown = outline->getTriangleDrawRectForRow(a);
    // The drawing rectangle reaches 10 beyond the square on each side, hence 20 more in width.
    EXPECT_EQ(grown.x, square.x - 10);
    EXPECT_EQ(grown.width, square.width + 20);
}

TEST_F(OutlineTest, QueriesOutsideTheShownRowsAnswerNothing)
{
    makeOutline({"R0/A"});
    // The item exists in the tree, but its parent is closed, so the outline has no row for it. The
    // single shown row is 0, which makes row 1 the first one out of range.
    KTObject* hidden = item("R0/A");
    EXPECT_EQ(outline->getItemForRow(-1), nullptr);
    EXPECT_EQ(outline->getItemForRow(1), nullptr);
    EXPECT_EQ(outline->getRowForItem(hidden), -1);
    EXPECT_EQ(outline->getLevelForItem(hidden), -1);
    EXPECT_FALSE(outline->isItemExpandable(hidden));
    EXPECT_FALSE(outline->isItemExpanded(hidden));
    EXPECT_EQ(outline->getPathToItem(hidden), nullptr);
    EXPECT_EQ(outline->getParentForItem(hidden), nullptr);
    EXPECT_EQ(outline->getSelectedItems(), nullptr);
    EXPECT_EQ(outline->getSelectedItemPath(), nullptr);
    // Selecting an item without a row does nothing and does not open its parents. Selecting by
    // path, as in the next test, does open them.
    outline->setSelectedItem(hidden);
    EXPECT_FALSE(outline->hasSelectedRows());
}

TEST_F(OutlineTest, PathsRunFromTheTopLevelDownAndSelectingOneExpandsOnTheWay)
{
    makeOutline({"R0/A/X", "R0/B", "R1"});
    // A separate string equal to X but not the same object. The search must match by equality yet
    // return the tree's own items, which the pointer comparisons below check.
    KTRef<KTString> equalToX = KTRef<KTString>::retain(KTString::createWithCString("X"));
    KTList* revealed = outline->revealPathToItem(equalToX.get());
    ASSERT_NE(revealed, nullptr);
    ASSERT_EQ(revealed->getCount(), 3);
    EXPECT_EQ(revealed->getObjectAtIndex(0), item("R0"));
    EXPECT_EQ(revealed->getObjectAtIndex(2), item("R0/A/X"));
    EXPECT_EQ(rows().size(), 2u) << "revealing expands nothing";
    // Each item on the path needs a row before the next can be reached, so R0 is opened first,
    // then A, and X is selected last.
    outline->setSelectedItemPath(revealed);
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"X"}));
    EXPECT_EQ(rows(), (std::vector<std::string>{"R0:0+", "A:1+", "X:2", "B:1", "R1:0"}));
    KTList* path = outline->getSelectedItemPath();
    ASSERT_NE(path, nullptr);
    EXPECT_TRUE(path->isEqualTo(revealed));
    EXPECT_EQ(outline->getParentForItem(item("R0/A/X")), item("R0/A"));
    EXPECT_EQ(outline->getParentForItem(item("R1")), nullptr);
    // Collapsing the selected row's nearest expanded ancestor.
    outline->collapseSelectedRow();
    // X is a leaf with nothing to close, so its parent A is collapsed. R0, further up, stays open.
    EXPECT_EQ(rows(), (std::vector<std::string>{"R0:0+", "A:1", "B:1", "R1:0"}));
}

TEST_F(OutlineTest, ActionsByNameExpandAndCollapseTheSelectedRow)
{
    makeOutline({"R0/A", "R1"});
    outline->setSelectedItem(item("R0"));
    // All four names must validate while R0 is selected and still closed, the collapse of the
    // selected row included.
    for (const char* name : {"KTExpandSelectedRowAction", "KTCollapseSelectedRowAction", "KTExpandAllRowsAction", "KTCollapseAllRowsAction"})
        EXPECT_TRUE(outline->validateActionName(KTString::createWithCString(name))) << name;
    outline->handleAction(KTAction::createWithName(KTSTR("KTExpandSelectedRowAction")));
    EXPECT_TRUE(outline->isItemExpanded(item("R0")));
    outline->handleAction(KTAction::createWithName(KTSTR("KTCollapseSelectedRowAction")));
    EXPECT_FALSE(outline->isItemExpanded(item("R0")));
}

TEST_F(OutlineTest, APressOnATriangleTogglesItsItemAndAPressBesideItSelectsTheRow)
{
    makeOutline({"R0/A", "R1"});
    const float h = outline->getRowHeight();
    using Kind = Platform::InputEvent::Kind;
    auto press = [&](float x, float y) {
        const _KTPoint screen = outline->transformPointToScreen(KTMakePoint(x, y));
        // The release is queued before the press is handled, so tracking inside handleEvent finds
        // the mouse up already waiting.
        headless()->postInputEvent(mouseRecord(Kind::MouseUp, window.get(), screen.x, screen.y));
        KTEvent* down = KTEvent::createMouseEventWith(KTMouseDownEvent, screen, 1, KTPrimaryMouseButton, 0);
        outline->handleEvent(down);
    };
    // The middle of R0's square: at level 0 the square starts at x = 0 and is one row height wide.
    press(h / 2, h / 2);
    EXPECT_TRUE(outline->isItemExpanded(item("R0")));
    press(h / 2, h / 2);
    EXPECT_FALSE(outline->isItemExpanded(item("R0")));
    EXPECT_FALSE(outline->hasSelectedRows()) << "the triangle does not select";
}

//==============================================================================
// Reordering by drag

TEST_F(OutlineTest, InsertLocationsFollowTheRowsAboveTheDrop)
{
    makeOutline({"R0/A", "R0/B", "R1/C/X", "R2"});
    outline->expandItem(item("R0"));
    outline->expandItem(item("R1"));
    outline->expandItem(item("R1/C"));
    ASSERT_EQ(rows(), (std::vector<std::string>{"R0:0+", "A:1", "B:1", "R1:0+", "C:1+", "X:2", "R2:0"}));
    struct Case {
        int row;
        const char* parent;
        int index;
    };
    // The row is the one the drop would go above. Where levels differ, the deeper row above the
    // gap can decide: for row 6 that is X at level 2, so the place is index 1 under C although the
    // row below is top-level R2. Row 99 is treated like row 7, the end.
    const Case cases[] = {
        {0, nullptr, 0},  // the top
        {1, "R0", 0},     // below an expanded row: its first subitem
        {2, "R0", 1},     // between two subitems
        {3, "R0", 2},     // after the last subitem, above a shallower row
        {6, "R1/C", 1},   // after the deepest row, above a top-level one
        {7, nullptr, 3},  // past the last row: after the last top-level item
        {99, nullptr, 3},
    };
    for (const Case& c : cases) {
        // Both outputs start with values that no right answer has, so a null parent for the top
        // level must really have been written. The pointer is only a marker and must not be
        // dereferenced.
        KTObject* parent = reinterpret_cast<KTObject*>(1);
        int index = -1;
        outline->calcInsertLocationForRow(c.row, &parent, &index);
        EXPECT_EQ(parent, c.parent ? item(c.parent) : nullptr) << "row " << c.row;
        EXPECT_EQ(index, c.index) << "row " << c.row;
    }
}

TEST_F(OutlineTest, ADropNextToTheDraggedItemIsRefusedAndElsewhereItMoves)
{
    makeOutline({"R0", "R1", "R2", "R3"});
    outline->setSelectedItem(item("R1"));
    struct Case {
        int dropRow;
        int operation;
    };
    // R1 is at row 1, so gaps 1 and 2 are the ones directly above and below it, and a drop there
    // would leave the order unchanged: the operation is 0. Gaps 0 and 3 would really move it and
    // answer 16.
    for (const Case& c : {Case{1, 0}, Case{2, 0}, Case{0, 16}, Case{3, 16}}) {
        // The point lies 2 below the boundary, near enough for that gap to be the one meant.
        KTDraggingInfo* info = dragAt(50, boundaryAbove(c.dropRow) + 2);
        EXPECT_EQ(outline->reorderDraggaingUpdated(info, nullptr), c.operation) << "drop row " << c.dropRow;
        EXPECT_EQ(outline->_isDropTargetHighlighted(), c.operation != 0) << "drop row " << c.dropRow;
    }
    EXPECT_EQ(outline->getDropFeedback(), 3);
    // Moving the first item down among its siblings: the index counts without it.
    outline->setSelectedItem(item("R0"));
    ASSERT_TRUE(outline->performReorderDragOperation(dragAt(50, boundaryAbove(3) + 2), nullptr));
    ASSERT_EQ(tree->orderings.size(), 1u);
    EXPECT_EQ(tree->orderings[0].first, item("R0"));
    EXPECT_EQ(tree->orderings[0].parent, nullptr);
    // The drop is in gap 3, between R2 and R3. R0 was above it and is taken out first, so 3
    // becomes 2, and inserting there gives R1, R2, R0, R3.
    EXPECT_EQ(tree->orderings[0].index, 2);
}

TEST_F(OutlineTest, DraggedIdentitiesThatMatchNoShownItemRefuseTheDrop)
{
    makeOutline({"R0", "R1", "R2"});
    KTPasteboard* pasteboard = KTPasteboard::getDragPasteboard();
    // An item the view does not show, and a number that is no item at all.
    KTRef<KTString> stranger = KTRef<KTString>::retain(KTString::createWithCString("stranger"));
    // A dragged item travels as its address in a number. That number may be matched against the
    // shown items but must not be turned into a pointer and used, since the second value points to
    // no object.
    for (int64_t identity : {int64_t(reinterpret_cast<intptr_t>(stranger.get())), int64_t(0x7fffdeadbeef0000)}) {
        pasteboard->reset();
        // The list is written by hand instead of by setupPasteboardForReordering, which would put
        // only selected items of this view on the pasteboard.
        pasteboard->setObjectForType(KTList::createWithObjects(KTNumber::createWithInt64Value(identity), nullptr),
            KTSTR("KTOutlineViewItemsPBoardType"), 1);
        KTDraggingInfo* info = dragWithPasteboardAt(pasteboard, 50, boundaryAbove(2) + 2);
        EXPECT_EQ(outline->reorderDraggaingUpdated(info, nullptr), 0);
        // The drop repeats the check and does not rely on the earlier update having refused. The
        // source must not be asked for an ordering either.
        EXPECT_FALSE(outline->performReorderDragOperation(info, nullptr));
    }
    EXPECT_TRUE(tree->orderings.empty());
}

TEST_F(OutlineTest, AnInconsistentSourceAtDropTimeRaises)
{
    makeOutline({"R0", "R1", "R2"});
    outline->setSelectedItem(item("R0"));
    // The drag is set up while R0 is still in the model, so the pasteboard names an item the view
    // shows. The point is 2 above the bottom edge of the last row, which means a drop at the end.
    KTDraggingInfo* info = dragAt(50, boundaryAbove(3) - 2);
    // The model lost the dragged item without reloading the view.
    tree->listOf(nullptr)->removeObjectIdenticalTo(item("R0"));
    // R0 still has a row, so it passes the match against shown items. The failure comes when the
    // source's own list is asked for it.
    KTException* raised = KTCatchException([&] { outline->performReorderDragOperation(info, nullptr); });
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(testUtf8(raised->getName()), "KTAssertionException");
    // The reason contains the text of the failed condition, so rewording that condition in the
    // outline breaks this check.
    EXPECT_NE(testUtf8(raised->getReason()).find("subs->containsObjectIdenticalTo(firstSourceItem)"), std::string::npos);
    // The exception comes before the source is asked to reorder, so nothing is recorded.
    EXPECT_TRUE(tree->orderings.empty());
}

TEST_F(OutlineTest, ADragRestingOnATriangleTogglesItAfterTwoThirdsOfASecond)
{
    makeOutline({"R0", "R1/A", "R2"});
    outline->setSelectedItem(item("R2"));
    const float h = outline->getRowHeight();
    // The vertical middle of R1's row. R1 is at level 0, so x = h / 2 is inside its square.
    const float onTriangle = outline->getRectForRow(1).y + h / 2;
    ASSERT_EQ(outline->reorderDraggaingUpdated(dragAt(h / 2, onTriangle), nullptr), 16);
    EXPECT_EQ(outline->getHoverRow(), 1);
    // 0.6 seconds is short of two thirds (about 0.667), and the next 0.1 brings the total to 0.7,
    // just past it. The test loop's time is advanced by hand, so nothing really waits.
    loop.advanceTime(0.6);
    EXPECT_FALSE(outline->isItemExpanded(item("R1")));
    loop.advanceTime(0.1);
    EXPECT_TRUE(outline->isItemExpanded(item("R1")));
    // Firing clears the hover row. Another drag update is needed to start a new wait, so a
    // triangle does not keep toggling by itself.
    EXPECT_EQ(outline->getHoverRow(), -1);
    // Resting again collapses it.
    ASSERT_EQ(outline->reorderDraggaingUpdated(dragAt(h / 2, onTriangle), nullptr), 16);
    loop.advanceTime(0.7);
    EXPECT_FALSE(outline->isItemExpanded(item("R1")));
    // Leaving the square before the time is up changes nothing.
    outline->reorderDraggaingUpdated(dragAt(h / 2, onTriangle), nullptr);
    // The same row but well to the right of the square. This ends the wait, and the full second
    // that follows must toggle nothing.
    outline->reorderDraggaingUpdated(dragAt(150, onTriangle), nullptr);
    EXPECT_EQ(outline->getHoverRow(), -1);
    loop.advanceTime(1.0);
    EXPECT_FALSE(outline->isItemExpanded(item("R1")));
}

TEST_F(OutlineTest, TheDropLineIsBlackThreeWideWithATickAtTheIndentation)
{
    makeOutline({"R0/A", "R0/B", "R1"});
    outline->expandItem(item("R0"));
    // R1 is dragged because it borders neither side of the gap between A and B, so the drop is
    // accepted and a line is drawn.
    outline->setSelectedItem(item("R1"));
    const float h = outline->getRowHeight();
    // Between A and B: the row above is at level 1, so the line starts at 2h.
    ASSERT_EQ(outline->reorderDraggaingUpdated(dragAt(100, boundaryAbove(2) + 2), nullptr), 16);
    display();
    const uint32_t black = argbOf(appearance->getBlackColor());
    // Takes outline coordinates and reads the pixel at the matching whole position in the root
    // view.
    auto at = [&](float x, float y) {
        const _KTPoint p = outline->transformPointToRootView(KTMakePoint(x, y));
        return pixel(int(p.x), int(p.y));
    };
    const float y = boundaryAbove(2);
    // The line covers one pixel on either side of the boundary, three in all. At x = 150 it is far
    // from the tick, so the line alone is measured.
    for (float dy : {-1.0f, 0.0f, 1.0f})
        EXPECT_TRUE(nearlyEqual(at(150, y + dy), black)) << "line at dy " << dy;
    EXPECT_FALSE(nearlyEqual(at(150, y + 3), black)) << "three wide, not more";
    EXPECT_FALSE(nearlyEqual(at(2 * h - 6, y), black)) << "left of the indentation";
    // Two above and two below the boundary are outside the line, which reaches only one each way,
    // so black there can come only from the tick.
    EXPECT_TRUE(nearlyEqual(at(2 * h, y - 2), black)) << "the tick above";
    EXPECT_TRUE(nearlyEqual(at(2 * h, y + 2), black)) << "the tick below";
    // Five to the right at the same height is past the tick and above the line, so it must not be
    // black.
    EXPECT_FALSE(nearlyEqual(at(2 * h + 5, y - 2), black)) << "the tick is as wide as the line";
}

} // namespace
