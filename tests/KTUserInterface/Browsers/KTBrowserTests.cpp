// The column browser over a stand-in data source that records what it is
// asked: columns opened and closed by selections, paths, arrow keys, the
// subitem cache, the column width handle and the operations it refuses.
#include "KTNamedTreeTestSupport.h"
#include "Views/KTViewTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/KTTestSupport.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Browsers/KTBrowser.h"
#include "KTUserInterface/Browsers/KTBrowserColumn.h"
#include "KTUserInterface/Browsers/KTBrowserDataSource.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTUserInterface/Views/KTScrollView.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// The named tree as a browser's source, counting every subitem question per
// item and recording the widths it hears.
class TestBrowserSource : public KTObject, public KTBrowserDataSource {
    KT_DECLARE_CLASS(TestBrowserSource)
public:
    void releaseObjects() override
    {
        tree.clear();
        KTObject::releaseObjects();
    }
    void add(const std::string& path) { tree.add(path); }
    KTObject* item(const std::string& path) { return tree.item(path); }

    KTList* getSubitemsForBrowserItem(KTBrowser*, KTObject* item) override
    {
        ++asked[item];
        return tree.subitemsOf(item);
    }
    KTObject* getValueForBrowserItem(KTBrowser*, KTObject* item) override { return item; }
    float getColumnWidthForBrowserItem(KTBrowser*, KTObject*) override { return 150; }
    void setColumnWidthForBrowserItem(KTBrowser*, float width, KTObject*) override { widths.push_back(width); }

    NamedTestTree tree;
    std::map<KTObject*, int> asked;
    std::vector<float> widths;
};

KT_IMPLEMENT_CLASS(TestBrowserSource, KTObject)

// Counts the actions it receives by name.
class TestActionCounter : public KTResponder {
    KT_DECLARE_CLASS(TestActionCounter)
public:
    void handleAction(KTAction* action) override { names.push_back(testUtf8(action->getName())); }
    std::vector<std::string> names;
};

KT_IMPLEMENT_CLASS(TestActionCounter, KTResponder)

// Counts the tables that announce a reload.
class TestReloadCounter : public KTObject {
    KT_DECLARE_CLASS(TestReloadCounter)
public:
    void handleNotification(KTNotification* notification) override { ++reloads[notification->getSender()]; }
    std::map<KTObject*, int> reloads;
};

KT_IMPLEMENT_CLASS(TestReloadCounter, KTObject)

class BrowserTest : public ViewTest {
protected:
    void SetUp() override
    {
        _KTAppearanceResetRegistry();
        appearance = KTRef<KTAppearance>::adopt(KTNewObject<KTAppearance>());
        KTAppearance::setCurrentAppearance(appearance.get());
        window = makeWindow();
        window->setContentSize(KTMakeSize(400, 240));
        window->orderFront();
    }
    void TearDown() override
    {
        KTNotificationCenter::getDefaultCenter()->unregisterObserver(reloads.get(), nullptr, nullptr);
        if (window)
            window->close();
        window = KTRef<KTWindow>();
        browser = KTRef<KTBrowser>();
        _KTAppearanceResetRegistry();
    }

    KTBrowser* makeBrowser(std::initializer_list<const char*> paths)
    {
        for (const char* path : paths)
            source->add(path);
        browser = KTRef<KTBrowser>::adopt(KTNewObject<KTBrowser>());
        browser->setFrame(KTMakeRect(0, 0, 400, 220));
        browser->setBrowserDataSource(source.get());
        browser->setActionName(KTSTR("browsed"));
        browser->setResponder(actions.get());
        browser->setDoubleClickActionName(KTSTR("opened"));
        browser->setDoubleClickResponder(actions.get());
        window->addView(browser.get());
        browser->reload();
        return browser.get();
    }
    int columns() { return browser->getColumns()->getCount(); }
    KTBrowserColumn* column(int index) { return static_cast<KTBrowserColumn*>(browser->getColumns()->getObjectAtIndex(index)); }
    KTTableView* tableOf(int index) { return column(index)->getTableView(); }
    // What the column's table does for a click on the row of the named item.
    void click(int index, const std::string& path, int clickCount = 1)
    {
        KTList* subitems = column(index)->getSubitems();
        ASSERT_NE(subitems, nullptr);
        const int row = subitems->getIndexOfObjectIdenticalTo(source->item(path));
        ASSERT_GE(row, 0) << path;
        tableOf(index)->selectRow(row);
        tableOf(index)->sendActionWithClickCount(clickCount);
    }
    std::vector<std::string> names(KTList* list)
    {
        std::vector<std::string> shown;
        for (int i = 0; list && i < list->getCount(); ++i)
            shown.push_back(testUtf8(static_cast<KTString*>(list->getObjectAtIndex(i))));
        return shown;
    }
    KTList* pathOf(std::initializer_list<const char*> paths)
    {
        KTList* list = KTNewObject<KTList>();
        list->autorelease();
        for (const char* path : paths)
            list->addObject(source->item(path));
        return list;
    }
    KTEvent* key(int flags) { return KTEvent::createKeyEventWithStringAndFlags(KTKeyDownEvent, KTSTR(""), flags, 0); }

    KTRef<KTWindow> window;
    KTRef<KTAppearance> appearance;
    KTRef<KTBrowser> browser;
    KTRef<TestBrowserSource> source = KTRef<TestBrowserSource>::adopt(KTNewObject<TestBrowserSource>());
    KTRef<TestActionCounter> actions = KTRef<TestActionCounter>::adopt(KTNewObject<TestActionCounter>());
    KTRef<TestReloadCounter> reloads = KTRef<TestReloadCounter>::adopt(KTNewObject<TestReloadCounter>());
};

TEST_F(BrowserTest, ANewBrowserHasItsSizeRowHeightAndWithoutDataSourceOneEmptyColumn)
{
    KTRef<KTBrowser> fresh = KTRef<KTBrowser>::adopt(KTNewObject<KTBrowser>());
    const _KTRect frame = fresh->getFrame();
    EXPECT_EQ(frame.width, 300);
    EXPECT_EQ(frame.height, 200);
    EXPECT_EQ(fresh->getRowHeight(), 18);
    EXPECT_FALSE(fresh->isMultipleSelectionAllowed());
    EXPECT_EQ(fresh->getNumberOfVisibleColumns(), 3);
    fresh->reload();
    ASSERT_EQ(fresh->getColumns()->getCount(), 1);
    auto* only = static_cast<KTBrowserColumn*>(fresh->getColumns()->getObjectAtIndex(0));
    EXPECT_EQ(only->getTableView()->getNumberOfRows(), 0);
    EXPECT_EQ(fresh->_getColumnWidthForColumn(only), 120);
    EXPECT_EQ(fresh->getColumnSizeForColumnAtIndex(0).width, 120);
    EXPECT_EQ(fresh->_getSubitemsForBrowserItem(nullptr), nullptr);
    EXPECT_FALSE(fresh->_browserItemHasSubitems(nullptr));
}

TEST_F(BrowserTest, TheCachedRootListLeavesTheBrowserOwnedByItsHolderAlone)
{
    source->add("A/X");
    source->add("B");
    KTRef<KTBrowser> alone = KTRef<KTBrowser>::adopt(KTNewObject<KTBrowser>());
    alone->setBrowserDataSource(source.get());
    alone->reload();
    ASSERT_NE(alone->_getSubitemsForBrowserItem(nullptr), nullptr);
    EXPECT_TRUE(alone->_browserItemHasSubitems(nullptr));
    // Anything more would be a cycle that keeps the browser and its columns forever.
    EXPECT_EQ(alone->getRetainCount(), 1);
}

TEST_F(BrowserTest, ReloadShowsTheRootItemsInOneColumnWithoutSelection)
{
    makeBrowser({"A/X", "B", "C"});
    ASSERT_EQ(columns(), 1);
    EXPECT_EQ(tableOf(0)->getNumberOfRows(), 3);
    EXPECT_FALSE(tableOf(0)->hasSelectedRows());
    EXPECT_EQ(testUtf8(static_cast<KTString*>(tableOf(0)->getValueAtRowAndColumn(1, 0))), "B");
    EXPECT_EQ(browser->getSelectedItems()->getCount(), 0);
}

TEST_F(BrowserTest, ASelectionReplacesTheColumnsToItsRightAndSendsTheAction)
{
    makeBrowser({"A/B/C/D", "A/Leaf", "A/Empty/"});
    click(0, "A");
    click(1, "A/B");
    click(2, "A/B/C");
    ASSERT_EQ(columns(), 4);
    // Drawn rows have asked whether their items are branches.
    window->getRootView()->display();
    // A leaf in the second column closes the two to its right and opens none.
    click(1, "A/Leaf");
    EXPECT_EQ(columns(), 2);
    EXPECT_EQ(names(browser->getSelectedItems()), (std::vector<std::string>{"Leaf"}));
    // A branch opens exactly one; an empty one opens an empty column.
    click(1, "A/B");
    EXPECT_EQ(columns(), 3);
    EXPECT_EQ(names(browser->getSelectedItems()), (std::vector<std::string>{"B"}));
    click(1, "A/Empty");
    ASSERT_EQ(columns(), 3);
    EXPECT_EQ(tableOf(2)->getNumberOfRows(), 0);
    EXPECT_EQ(browser->getSelectedItem(), source->item("A/Empty"));
    EXPECT_EQ(actions->names, std::vector<std::string>(6, "browsed"));
    // A double click selects, updates the columns, then sends the other action.
    click(1, "A/B", 2);
    EXPECT_EQ(columns(), 3);
    EXPECT_EQ(actions->names.back(), "opened");
    EXPECT_EQ(names(browser->getSelectedItemPath()), (std::vector<std::string>{"A", "B"}));
}

TEST_F(BrowserTest, SettingAPathKeepsTheColumnsThatShowItAndAnEmptyPathDeselectsTheFirst)
{
    makeBrowser({"A/B/C/D", "A/Leaf", "Z"});
    browser->setSelectedItemPath(pathOf({"A", "A/B", "A/B/C"}));
    ASSERT_EQ(columns(), 4);
    KTNotificationCenter::getDefaultCenter()->registerObserver(reloads.get(), KTSTR("KTTableViewNeedsLoadingNotification"), nullptr);
    KTTableView* first = tableOf(0);
    KTTableView* second = tableOf(1);
    actions->names.clear();
    browser->setSelectedItemPath(pathOf({"A", "A/Leaf"}));
    EXPECT_EQ(columns(), 2);
    EXPECT_EQ(reloads->reloads[first], 0);
    EXPECT_EQ(reloads->reloads[second], 0);
    EXPECT_EQ(names(browser->getSelectedItemPath()), (std::vector<std::string>{"A", "Leaf"}));
    EXPECT_EQ(actions->names, std::vector<std::string>{"browsed"});
    // Items that are not found stop the path; the action still goes.
    KTRef<KTString> stranger = KTRef<KTString>::retain(KTString::createWithCString("nowhere"));
    KTList* broken = pathOf({"A"});
    broken->addObject(stranger.get());
    browser->setSelectedItemPath(broken);
    EXPECT_EQ(names(browser->getSelectedItemPath()), (std::vector<std::string>{"A", "Leaf"}));
    browser->setSelectedItemPath(KTList::createWithObjects(nullptr));
    EXPECT_EQ(columns(), 1);
    EXPECT_FALSE(tableOf(0)->hasSelectedRows());
    EXPECT_EQ(actions->names.size(), 3u);
}

TEST_F(BrowserTest, TheRightArrowEntersABranchAndTheLeftArrowGoesBack)
{
    makeBrowser({"A/B/C", "A/D", "Z"});
    click(0, "A");
    browser->handleEvent(key(KTRightArrowKeyFlag));
    EXPECT_EQ(names(browser->getSelectedItemPath()), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(columns(), 3);
    EXPECT_TRUE(tableOf(1)->isFirstResponder());
    // Up and down move in the last column.
    browser->handleEvent(key(KTDownArrowKeyFlag));
    EXPECT_EQ(names(browser->getSelectedItemPath()), (std::vector<std::string>{"A", "B", "C"}));
    struct Step {
        std::vector<std::string> path;
        int columns;
    };
    for (const Step& step : {Step{{"A", "B"}, 3}, Step{{"A"}, 2}, Step{{}, 1}}) {
        browser->handleEvent(key(KTLeftArrowKeyFlag));
        EXPECT_EQ(names(browser->getSelectedItemPath()), step.path);
        EXPECT_EQ(columns(), step.columns);
    }
}

TEST_F(BrowserTest, TheSourceIsAskedForAnItemsSubitemsOnceBetweenReloadsAndANullAnswerEveryTime)
{
    makeBrowser({"A/B", "Empty/", "Leaf"});
    KTBrowserDataField* cell = KTNewObject<KTBrowserDataField>();
    KTRef<KTBrowserDataField> keep = KTRef<KTBrowserDataField>::adopt(cell);
    auto drawRowOf = [&](const std::string& path) {
        const int row = column(0)->getSubitems()->getIndexOfObjectIdenticalTo(source->item(path));
        column(0)->tableViewWillDrawCell(tableOf(0), row, nullptr, cell);
        return cell->isLeaf();
    };
    // Before its list is cached, the source's answer decides: an empty list is no branch.
    EXPECT_FALSE(drawRowOf("A"));
    EXPECT_TRUE(drawRowOf("Empty"));
    // From then on any cached list, even an empty one, draws the arrow.
    EXPECT_FALSE(drawRowOf("Empty"));
    for (int i = 0; i < 3; ++i) {
        drawRowOf("A");
        drawRowOf("Leaf");
    }
    EXPECT_EQ(source->asked[nullptr], 1);
    EXPECT_EQ(source->asked[source->item("A")], 1);
    EXPECT_EQ(source->asked[source->item("Empty")], 1);
    EXPECT_EQ(source->asked[source->item("Leaf")], 3);
    // A reload asks again.
    browser->reload();
    drawRowOf("A");
    EXPECT_EQ(source->asked[source->item("A")], 2);
}

TEST_F(BrowserTest, TheWidthHandleClampsTheWidthAndTellsTheSourceEveryStep)
{
    source->add("A/B");
    browser = KTRef<KTBrowser>::adopt(KTNewObject<KTBrowser>());
    browser->setFrame(KTMakeRect(0, 0, 400, 220));
    browser->setBrowserDataSource(source.get());
    browser->setAllowsInividualColumnWidths(true);
    window->addView(browser.get());
    browser->reload();
    ASSERT_EQ(columns(), 1);
    EXPECT_EQ(column(0)->getWidth(), 150) << "the source's width";
    auto* scroller = KTCast<KTBrowserColumnScroller>(column(0)->getScrollView()->getClipView()->getVerticalScroller());
    ASSERT_NE(scroller, nullptr);
    EXPECT_EQ(scroller->getColumn(), column(0));
    const _KTRect handle = scroller->getHandleRect();
    const _KTPoint press = scroller->transformPointToScreen(KTMakePoint(handle.x + handle.width / 2, handle.y + handle.height / 2));
    using Kind = Platform::InputEvent::Kind;
    headless()->postInputEvent(mouseRecord(Kind::MouseDragged, window.get(), press.x - 500, press.y));
    headless()->postInputEvent(mouseRecord(Kind::MouseDragged, window.get(), press.x + 2000, press.y));
    headless()->postInputEvent(mouseRecord(Kind::MouseDragged, window.get(), press.x + 10, press.y));
    headless()->postInputEvent(mouseRecord(Kind::MouseUp, window.get(), press.x + 10, press.y));
    EXPECT_TRUE(scroller->handleEvent(KTEvent::createMouseEventWith(KTMouseDownEvent, press, 1, KTPrimaryMouseButton, 0)));
    EXPECT_EQ(source->widths, (std::vector<float>{30, 1000, 160}));
    EXPECT_EQ(column(0)->getWidth(), 160);
    EXPECT_EQ(column(0)->getScrollView()->getFrame().width, 160) << "tiled";
}

TEST_F(BrowserTest, WithoutIndividualWidthsColumnsHaveOrdinaryScrollers)
{
    makeBrowser({"A/B"});
    click(0, "A");
    ASSERT_EQ(columns(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(KTCast<KTBrowserColumnScroller>(column(i)->getScrollView()->getClipView()->getVerticalScroller()), nullptr);
        EXPECT_EQ(column(i)->getWidth(), 120);
        EXPECT_EQ(column(i)->getScrollView()->getFrame().x, 120 * i);
    }
}

TEST_F(BrowserTest, OperationsItDoesNotHaveAndASecondSetUpRaise)
{
    makeBrowser({"A"});
    struct Case {
        const char* operation;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"getColumnIndexForItem", [&] { browser->getColumnIndexForItem(source->item("A")); }},
        {"selectItems", [&] { browser->selectItems(nullptr); }},
    };
    for (const Case& c : cases) {
        KTException* raised = KTCatchException(c.call);
        ASSERT_NE(raised, nullptr) << c.operation;
        EXPECT_EQ(testUtf8(raised->getName()), "KTNotImplementedException");
        EXPECT_NE(testUtf8(raised->getReason()).find(std::string("Function ") + c.operation + " not implemented yet in"), std::string::npos);
    }
    KTException* raised = KTCatchException([&] { column(0)->setupViewsForBrowser(browser.get()); });
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(testUtf8(raised->getName()), "KTAssertionException");
    EXPECT_NE(testUtf8(raised->getReason()).find("_scrollView == 0"), std::string::npos);
}

} // namespace
