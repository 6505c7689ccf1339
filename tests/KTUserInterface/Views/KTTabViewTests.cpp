// Tab views: content and tab geometry, the control of each mode, adding,
// removing and selecting pages with the delegate's calls, clicks and keys
// through the window, drawing through a spy appearance, the geometry
// description and the by-name edits.
#include "Controls/KTButtonTestSupport.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTEditingContext.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Controls/KTControlMatrix.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Views/KTModuleView.h"
#include "KTUserInterface/Views/KTTabView.h"

#include <gtest/gtest.h>

namespace {

// A module view whose loaded definition's chain runs from first to last.
class TestChainedModuleView : public KTModuleView {
    // The two overrides hand out whatever views a test has set, so that no definition has to be
    // loaded. The pointers do not own their views; the test keeps those alive with references of
    // its own.
    KT_DECLARE_CLASS(TestChainedModuleView)
public:
    KTView* getFirstKeyboardNavigationTarget() override { return first; }
    KTView* getLastKeyboardNavigationTarget() override { return last; }
    KTView* first = nullptr;
    KTView* last = nullptr;
};
KT_IMPLEMENT_CLASS(TestChainedModuleView, KTModuleView)

class RecordingTabViewDelegate : public KTTabViewDelegate {
public:
    // The log keeps both calls of a selection and the count in one list, so a test can compare
    // their order as well as their number. The item may be null when nothing is selected, which
    // name() writes as "none".
    void tabViewWillSelectItem(KTTabView* tabView, KTTabViewItem* item) override { log.push_back("will " + name(tabView, item)); }
    void tabViewDidSelectItem(KTTabView* tabView, KTTabViewItem* item) override { log.push_back("did " + name(tabView, item)); }
    void tabViewDidChangeNumberOfItems(KTTabView* tabView) override
    {
        log.push_back("count " + std::to_string(tabView->getNumberOfItems()));
    }
    static std::string name(KTTabView*, KTTabViewItem* item) { return item ? testUtf8(item->getTitle()) : "none"; }
    std::vector<std::string> log;
};

void expectRect(_KTRect actual, _KTRect expected, const std::string& what)
{
    // The values are compared exactly, without a tolerance, as the geometry tested here consists
    // of whole points.
    EXPECT_EQ(actual.x, expected.x) << what;
    EXPECT_EQ(actual.y, expected.y) << what;
    EXPECT_EQ(actual.width, expected.width) << what;
    EXPECT_EQ(actual.height, expected.height) << what;
}

class TabViewTest : public ControlTest {
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        // The frame of 400 by 300 is the base of the numbers below: with a strip of 28 points the
        // content area is 400 by 272.
        tabs->setFrame(KTMakeRect(0, 0, 400, 300));
    }
    // The control of modes 2 and 3 holds the tab view as its responder.
    void TearDown() override
    {
        // The call ends that hold before the base class takes the window and the application down.
        tabs->responderHierarchyWillBeReleased();
        ControlTest::TearDown();
    }
    // Pages "P1" ... "Pn", each with a view of its own.
    void addPages(int count)
    {
        for (int i = 0; i < count; ++i) {
            KTRef<KTView> view = KTRef<KTView>::adopt(KTNewObject<KTView>());
            view->setFrame(KTMakeRect(0, 0, 50, 50));
            // The view is stored before its title is made, so the first page is "P1". Numbering
            // continues over several calls: three pages and then four more end at "P7".
            pages.push_back(view);
            tabs->addItemWithTitleAndView(KTString::createWithFormat("P%d", int(pages.size())), view.get());
        }
    }
    KTTabViewItem* item(int index) { return tabs->getItemAtIndex(index); }
    // A window big enough for a 400 × 300 tab view, with the tab view in it.
    void showInWindow()
    {
        window->sizeContentTo(KTMakeSize(420, 320));
        window->addView(tabs.get());
    }
    void focus()
    {
        // Keyboard navigation is switched on before the tab view is made first responder, and
        // callers put it into the window before that. A failed ASSERT leaves only this helper, not
        // the test that called it.
        application->setKeyboardNavigationEnabled(true);
        ASSERT_TRUE(tabs->makeFirstResponder());
    }
    // Both helpers give the event straight to the tab view, past the window. The kinds differ
    // because arrow keys act on release and typed numbers on the press.
    void keyUp(int flags) { tabs->handleEvent(KTEvent::createKeyEventWithStringAndFlags(KTKeyUpEvent, nullptr, flags, 0)); }
    void type(const char* text) { tabs->handleEvent(KTEvent::createKeyEventWithStringAndFlags(KTKeyDownEvent, testString(text), 0, 0)); }

    KTRef<KTTabView> tabs = KTRef<KTTabView>::adopt(KTNewObject<KTTabView>());
    std::vector<KTRef<KTView>> pages;
    // The delegate is declared last and therefore destroyed before the tab view. Tests that set it
    // take it away again before they end.
    RecordingTabViewDelegate delegate;
};

TEST_F(TabViewTest, TheContentLiesBelowTheStripInEveryModeButNone)
{
    EXPECT_EQ(tabs->getControlMode(), 1);
    EXPECT_TRUE(tabs->showsTabs());
    EXPECT_EQ(tabs->getTabHeight(), 28);
    const _KTRect below = KTMakeRect(0, 28, 400, 272);
    const _KTRect whole = KTMakeRect(0, 0, 400, 300);
    const _KTRect expected[] = {whole, below, below, below};
    // `expected` is indexed by the mode, where 0 is the one without a strip. Mode 0 runs last so
    // that the check after the loop sees it, and the comma expression sets the mode before it
    // reads the rect.
    for (int mode : {1, 2, 3, 0})
        expectRect((tabs->setControlMode(mode), tabs->getContentRect()), expected[mode], "mode " + std::to_string(mode));
    EXPECT_FALSE(tabs->showsTabs());
}

TEST_F(TabViewTest, TabsShareTheWidthInWholePoints)
{
    addPages(3);
    // The tabs start 5 points from the left and three of them share 390 points, 130 each.
    for (int i = 0; i < 3; ++i)
        expectRect(tabs->getTabRectAtIndex(i), KTMakeRect(5 + 130 * float(i), 0, 130, 28), "of three");
    addPages(4);
    const _KTRect last = tabs->getTabRectAtIndex(6);
    // Seven tabs would get 390 / 7 = 55.7 points, which is cut to 55. The last one ends at 5 + 7 *
    // 55 = 390, and the points left over stay free at the right.
    EXPECT_EQ(last.width, 55);
    EXPECT_EQ(last.x + last.width, 390);
}

TEST_F(TabViewTest, TheClassDefaultTabHeightIsForTabViewsMadeAfterwards)
{
    KTTabView::setDefaultTabHeight(16);
    KTRef<KTTabView> small = KTRef<KTTabView>::adopt(KTNewObject<KTTabView>());
    EXPECT_EQ(small->getTabHeight(), 16);
    EXPECT_EQ(tabs->getTabHeight(), 28);
    // A height of 0 brings back the built-in 28. It also cleans up, since the value belongs to the
    // class and would reach the tab views of later tests.
    KTTabView::setDefaultTabHeight(0);
    EXPECT_EQ(KTTabView::getDefaultTabHeight(), 28);
}

TEST_F(TabViewTest, ThePopUpModeListsTheTitlesAndSelectsThroughItsAction)
{
    addPages(3);
    tabs->selectItemAtIndex(1);
    tabs->setControlMode(2);
    auto* popUp = KTCast<KTPopUpButton>(tabs->getControl());
    ASSERT_NE(popUp, nullptr);
    EXPECT_EQ(popUp->getSuperview(), tabs.get());
    // The pop-up is inset by 10 points on both sides: 400 - 20 = 380.
    expectRect(popUp->getFrame(), KTMakeRect(10, 0, 380, 18), "pop-up");
    EXPECT_EQ(popUp->getAutoresizingMask(), 34);
    EXPECT_EQ(testUtf8(popUp->getActionName()), "selectTabViewItem");
    EXPECT_EQ(popUp->getResponder(), tabs.get());
    ASSERT_EQ(popUp->getItemCount(), 3);
    EXPECT_EQ(testUtf8(popUp->getItemTitleAtIndex(2)), "P3");
    EXPECT_EQ(popUp->getSelectedIndex(), 1);
    // Choosing an entry sends the action with the chosen index.
    popUp->setSelectedIndex(2);
    // Setting the index alone is not a choice by the user; the action makes the tab view take over
    // the index from its sender.
    popUp->sendAction();
    EXPECT_EQ(tabs->getSelectedItemIndex(), 2);
    tabs->selectItemAtIndex(0);
    EXPECT_EQ(popUp->getSelectedIndex(), 0) << "the control follows the selection";
    addPages(1);
    EXPECT_EQ(popUp->getItemCount(), 4);
}

TEST_F(TabViewTest, SwitchingModesRemovesTheOldControlFirst)
{
    addPages(2);
    tabs->setControlMode(2);
    // The reference keeps the old control alive after the tab view has let it go, so that its
    // superview and responder can still be checked.
    KTRef<KTControl> popUp = KTRef<KTControl>::retain(tabs->getControl());
    tabs->setControlMode(2);
    EXPECT_EQ(tabs->getControl(), popUp.get()) << "the same mode changes nothing";
    tabs->setControlMode(3);
    EXPECT_EQ(popUp->getSuperview(), nullptr);
    EXPECT_EQ(popUp->getResponder(), nullptr) << "the old control lets go of the tab view";
    auto* row = KTCast<KTControlMatrix>(tabs->getControl());
    ASSERT_NE(row, nullptr);
    expectRect(row->getFrame(), KTMakeRect(0, 0, 400, 18), "button row");
    ASSERT_EQ(row->getSubviews()->getCount(), 2);
    auto* second = KTCast<KTButton>(row->getSubviews()->getObjectAtIndex(1));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(testUtf8(second->getTitle()), "P2");
    EXPECT_EQ(row->getIntValue(), 0);
    // Only the control and the selected page are subviews. Mode 1 draws its tabs without a
    // control, which leaves one subview further down.
    EXPECT_EQ(tabs->getSubviews()->getCount(), 2) << "the row and the selected view";
    tabs->setControlMode(1);
    EXPECT_EQ(tabs->getControl(), nullptr);
    EXPECT_EQ(tabs->getSubviews()->getCount(), 1);
}

TEST_F(TabViewTest, AButtonOfTheRowSelectsItsPage)
{
    addPages(3);
    tabs->setControlMode(3);
    showInWindow();
    auto* row = KTCast<KTControlMatrix>(tabs->getControl());
    ASSERT_NE(row, nullptr);
    // The click goes through the window, so the row first updates its own value and then tells the
    // tab view; both must arrive at 2.
    clickInside(static_cast<KTView*>(row->getSubviews()->getObjectAtIndex(2)));
    EXPECT_EQ(tabs->getSelectedItemIndex(), 2);
    EXPECT_EQ(row->getIntValue(), 2);
}

TEST_F(TabViewTest, OnlyTheSelectedViewIsShownInTheContentArea)
{
    tabs->setDelegate(&delegate);
    addPages(2);
    EXPECT_EQ(tabs->getSelectedItem(), item(0));
    EXPECT_EQ(pages[0]->getSuperview(), tabs.get());
    expectRect(pages[0]->getFrame(), KTMakeRect(0, 28, 400, 272), "first page");
    EXPECT_EQ(pages[1]->getSuperview(), nullptr);
    // 18 is the sum of the width and height flags, which a later test writes out by name for an
    // added page.
    EXPECT_EQ(pages[0]->getAutoresizingMask(), 18);
    tabs->selectItem(item(1));
    EXPECT_EQ(pages[0]->getSuperview(), nullptr);
    EXPECT_EQ(pages[1]->getSuperview(), tabs.get());
    // Selecting the page that is already selected adds no calls to the log.
    tabs->selectItem(item(1));
    // The first page is selected while it is being added, so its "will" and "did" come before the
    // count. The second page changes only the count.
    EXPECT_EQ(delegate.log, (std::vector<std::string>{"will P1", "did P1", "count 1", "count 2", "will P2", "did P2"}));
    EXPECT_EQ(item(1)->getTabView(), tabs.get());

    tabs->setFrame(KTMakeRect(0, 0, 200, 100));
    // The frame of the page is checked after an explicit tile(), which lays it out again in the
    // new content area: 100 - 28 = 72 high.
    tabs->tile();
    expectRect(pages[1]->getFrame(), KTMakeRect(0, 28, 200, 72), "after tile");
    tabs->setDelegate(nullptr);
}

TEST_F(TabViewTest, RemovingTheSelectedItemHandsTheSelectionOn)
{
    struct Case {
        int selected;
        int removed;
        const char* nowSelected;
    };
    // After removal the following page takes over, as with the first or middle one. If the last
    // page goes, the one before it is selected, and removing an unselected page leaves the
    // selection alone.
    const Case cases[] = {{2, 2, "P2"}, {0, 0, "P2"}, {1, 1, "P3"}, {0, 2, "P1"}};
    for (const Case& c : cases) {
        // Each case needs a new tab view, and the old one is released in the same way as in
        // TearDown. Clearing `pages` lets the titles begin at "P1" again.
        tabs->responderHierarchyWillBeReleased();
        tabs = KTRef<KTTabView>::adopt(KTNewObject<KTTabView>());
        tabs->setFrame(KTMakeRect(0, 0, 400, 300));
        pages.clear();
        addPages(3);
        tabs->selectItemAtIndex(c.selected);
        // The reference keeps the item usable after its removal, when the tab view no longer holds
        // it.
        KTRef<KTTabViewItem> removed = KTRef<KTTabViewItem>::retain(item(c.removed));
        tabs->removeItem(removed.get());
        EXPECT_EQ(testUtf8(tabs->getSelectedItem()->getTitle()), c.nowSelected) << c.selected << " " << c.removed;
        EXPECT_EQ(removed->getTabView(), nullptr);
        EXPECT_EQ(pages[size_t(c.removed)]->getSuperview(), nullptr);
        EXPECT_EQ(tabs->getNumberOfItems(), 2);
    }
}

TEST_F(TabViewTest, RemovingTheOnlyItemClearsTheSelection)
{
    addPages(1);
    tabs->setControlMode(2);
    tabs->setDelegate(&delegate);
    tabs->removeItem(item(0));
    // The selection is cleared before the count is reported, so the delegate gets a null item in
    // both calls.
    EXPECT_EQ(delegate.log, (std::vector<std::string>{"will none", "did none", "count 0"}));
    EXPECT_EQ(tabs->getSelectedItem(), nullptr);
    EXPECT_EQ(tabs->getSelectedItemIndex(), -1);
    EXPECT_EQ(pages[0]->getSuperview(), nullptr);
    EXPECT_EQ(tabs->getControl()->getIntValue(), -1);
    auto* description = KTCast<KTDictionary>(tabs->getGeometryDescription());
    ASSERT_NE(description, nullptr);
    // The empty selection appears as -1 in the index, in the control's value and in the stored
    // description alike.
    EXPECT_EQ(KTCast<KTNumber>(description->getObjectForKey(testString("selectedItemIndex")))->getIntValue(), -1);
    tabs->setDelegate(nullptr);
}

TEST_F(TabViewTest, AClickOnADrawnTabSelectsIt)
{
    addPages(3);
    showInWindow();
    // With tabs of 130 points from x = 5, the position 300 is in the third one, which covers 265
    // to 395.
    click(tabs.get(), KTMakePoint(300, 10), {}, KTMakePoint(300, 10));
    EXPECT_EQ(tabs->getSelectedItemIndex(), 2);
    click(tabs.get(), KTMakePoint(300, 100), {}, KTMakePoint(300, 100));
    EXPECT_EQ(tabs->getSelectedItemIndex(), 2) << "the content area is no tab";
    // The point (6, 27) is just inside the lower left corner of the first tab, as the strip is 28
    // points high.
    click(tabs.get(), KTMakePoint(6, 27), {}, KTMakePoint(6, 27));
    EXPECT_EQ(tabs->getSelectedItemIndex(), 0);
}

TEST_F(TabViewTest, TheArrowKeysWalkThePagesRoundOnKeyUp)
{
    addPages(3);
    showInWindow();
    keyUp(KTLeftArrowKeyFlag);
    EXPECT_EQ(tabs->getSelectedItemIndex(), 0) << "not while unfocused";
    focus();
    // From the first page the left arrow wraps round to the last, index 2, and from there the
    // right arrow wraps back to 0.
    keyUp(KTLeftArrowKeyFlag);
    EXPECT_EQ(tabs->getSelectedItemIndex(), 2);
    keyUp(KTRightArrowKeyFlag);
    EXPECT_EQ(tabs->getSelectedItemIndex(), 0);
    keyUp(KTRightArrowKeyFlag);
    EXPECT_EQ(tabs->getSelectedItemIndex(), 1);
    tabs->setControlMode(2);
    keyUp(KTRightArrowKeyFlag);
    EXPECT_EQ(tabs->getSelectedItemIndex(), 1) << "arrows belong to drawn tabs";
}

TEST_F(TabViewTest, ATypedNumberSelectsThatPage)
{
    addPages(3);
    showInWindow();
    focus();
    struct Case {
        const char* typed;
        int selected;
    };
    // The typed number counts from 1, so "2" selects index 1, and "7" is limited to the last of
    // three pages. The rows build on each other: "1" moves back to the first page, and the three
    // inputs after it must leave it selected.
    const Case cases[] = {{"2", 1}, {"7", 2}, {"1", 0}, {"-4", 0}, {"x", 0}, {"0", 0}};
    for (const Case& c : cases) {
        type(c.typed);
        EXPECT_EQ(tabs->getSelectedItemIndex(), c.selected) << c.typed;
    }
    // Mode 0 draws no tabs, but typed numbers work without them, unlike the arrow keys.
    tabs->setControlMode(0);
    type("3");
    EXPECT_EQ(tabs->getSelectedItemIndex(), 2) << "in every mode";
    // Through the window's key handling as well.
    tabs->setControlMode(1);
    // Here the key takes the whole way through the window to the focused tab view. Page 3 is
    // selected before, so the change to index 1 shows that it arrived.
    pressKey('2', '2');
    EXPECT_EQ(tabs->getSelectedItemIndex(), 1);
}

TEST_F(TabViewTest, AnEmptyTabViewIgnoresKeysAndDescriptions)
{
    showInWindow();
    focus();
    keyUp(KTLeftArrowKeyFlag);
    type("2");
    KTDictionary* description = static_cast<KTDictionary*>(KTNewObject<KTDictionary>()->autorelease());
    // Index 0 would be valid as soon as there was one page. Without any, the selection must stay
    // at -1.
    description->setObjectForKey(KTNumber::createWithIntValue(0), testString("selectedItemIndex"));
    tabs->setGeometryWithDescription(description);
    EXPECT_EQ(tabs->getSelectedItemIndex(), -1);
}

TEST_F(TabViewTest, DescriptionsSelectWithinTheItems)
{
    addPages(3);
    struct Case {
        const char* what;
        KTObject* description;
        int selected;
    };
    auto describe = [](KTObject* index) {
        KTDictionary* d = static_cast<KTDictionary*>(KTNewObject<KTDictionary>()->autorelease());
        d->setObjectForKey(index, testString("selectedItemIndex"));
        return d;
    };
    // The cases share one tab view. An index past the end is limited to the last page, 2, and the
    // unusable descriptions that follow must leave it there. Index 0 comes last and shows that a
    // valid one still works.
    const Case cases[] = {
        {"index 1", describe(KTNumber::createWithIntValue(1)), 1},
        {"beyond the last", describe(KTNumber::createWithIntValue(5)), 2},
        {"negative", describe(KTNumber::createWithIntValue(-3)), 2},
        {"not a number", describe(testString("0")), 2},
        {"beyond the integers", describe(KTNumber::createWithInt64Value(99999999999LL)), 2},
        {"negative beyond the integers", describe(KTNumber::createWithInt64Value(-99999999999LL)), 2},
        {"not a dictionary", KTList::createWithObjects(KTNumber::createWithIntValue(0), nullptr), 2},
        {"nothing", nullptr, 2},
        {"index 0", describe(KTNumber::createWithIntValue(0)), 0},
    };
    for (const Case& c : cases) {
        tabs->setGeometryWithDescription(c.description);
        EXPECT_EQ(tabs->getSelectedItemIndex(), c.selected) << c.what;
    }
}

TEST_F(TabViewTest, SizingToFitTakesTheLargestPage)
{
    KTRef<KTTabView> unsized = KTRef<KTTabView>::adopt(KTNewObject<KTTabView>());
    KTRef<KTView> wide = KTRef<KTView>::adopt(KTNewObject<KTView>());
    wide->setFrame(KTMakeRect(0, 0, 300, 200));
    KTRef<KTView> tall = KTRef<KTView>::adopt(KTNewObject<KTView>());
    tall->setFrame(KTMakeRect(0, 0, 250, 260));
    unsized->sizeToFit();
    EXPECT_EQ(unsized->getFrame().width, 0) << "nothing without items";
    // The first page of a tab view without width sizes it.
    unsized->addItemWithTitleAndView(testString("Wide"), wide.get());
    EXPECT_EQ(unsized->getFrame().width, 300);
    EXPECT_EQ(unsized->getFrame().height, 200);
    unsized->addItemWithTitleAndView(testString("Tall"), tall.get());
    // The size combines the largest width, 300 from the first page, with the largest height, 260
    // from the second. Both pages get this size too, whether selected or not.
    unsized->sizeToFit();
    for (KTView* view : {static_cast<KTView*>(unsized.get()), wide.get(), tall.get()}) {
        EXPECT_EQ(view->getFrame().width, 300);
        EXPECT_EQ(view->getFrame().height, 260);
    }
}

TEST_F(TabViewTest, APageSetOnAnItemKeepsItsOwnResizingWhereAPageAddedWithItsTitleFollowsTheTabView)
{
    // A page that keeps its height, as a find panel's rows do.
    KTRef<KTView> rows = KTRef<KTView>::adopt(KTNewObject<KTView>());
    rows->setFrame(KTMakeRect(0, 0, 50, 50));
    rows->setAutoresizingMask(KTViewWidthSizable);
    KTRef<KTTabViewItem> find = KTRef<KTTabViewItem>::adopt(KTNewObject<KTTabViewItem>());
    find->setTitle(testString("Find"));
    // The view is set on the item before the item is added, a path on which its width-only mask
    // has to survive. addItemWithTitleAndView() gives its page a mask for both directions instead.
    find->setView(rows.get());
    tabs->setAutoresizesSubviews(true);
    tabs->addItem(find.get());
    addPages(1);
    // The height is read after the item was added and selected, so the comparison covers only what
    // the later change of size does.
    const float rowsHeight = rows->getFrame().height;

    tabs->setFrameSize(KTMakeSize(500, 400));
    EXPECT_EQ(rows->getFrame().width, 500);
    EXPECT_EQ(rows->getFrame().height, rowsHeight) << "the page keeps the height its maker gave it";
    EXPECT_EQ(pages[0]->getAutoresizingMask(), KTViewWidthSizable | KTViewHeightSizable);
    EXPECT_TRUE(pages[0]->autoresizesSubviews());
    tabs->selectItemAtIndex(1);
    tabs->setFrameSize(KTMakeSize(500, 450));
    // The page is selected first, because only the selected one is in the tree to be resized. In
    // the default mode the content area is 450 - 28 = 422 high.
    EXPECT_EQ(pages[0]->getFrame().height, tabs->getContentRect().height) << "an added page fills the content area as it grows";
}

TEST_F(TabViewTest, ItemsAreFoundByIdentifierAndMoved)
{
    addPages(3);
    item(1)->setIdentifier(testString("mixer"));
    EXPECT_EQ(tabs->getItemWithIdentifier(testString("mixer")), item(1));
    // A null identifier finds nothing, although two of the three items have had none set.
    EXPECT_EQ(tabs->getItemWithIdentifier(nullptr), nullptr);
    EXPECT_EQ(tabs->getItemWithIdentifier(testString("other")), nullptr);
    tabs->selectItemWithIdentifier(testString("mixer"));
    EXPECT_EQ(tabs->getSelectedItemIndex(), 1);
    tabs->selectItemWithIdentifier(testString("other"));
    EXPECT_EQ(tabs->getSelectedItemIndex(), 1);
    KTTabViewItem* moved = item(1);
    // The selection belongs to the item and not to its position: the selected page moves from
    // index 1 to 0 and stays selected.
    tabs->setItemIndex(moved, 0);
    EXPECT_EQ(tabs->getIndexOfItem(moved), 0);
    EXPECT_EQ(tabs->getSelectedItemIndex(), 0);
    KTRef<KTTabViewItem> stranger = KTRef<KTTabViewItem>::adopt(KTNewObject<KTTabViewItem>());
    EXPECT_EQ(tabs->getIndexOfItem(stranger.get()), -1);
    // failedAssertion() returns the text of the condition that failed, so these lines also fix
    // which check stops the call: a null item fails "item" before the list is searched.
    EXPECT_EQ(failedAssertion([&] { tabs->setItemIndex(stranger.get(), 0); }), "_items->containsObject(item)");
    EXPECT_EQ(failedAssertion([&] { tabs->selectItem(stranger.get()); }), "_items->containsObject(item)");
    EXPECT_EQ(failedAssertion([&] { tabs->selectItem(nullptr); }), "item");
    EXPECT_EQ(failedAssertion([&] { tabs->setupPopUpButton(nullptr); }), "button");
}

TEST_F(TabViewTest, InsertingIntoAnEmptyTabViewSelectsTheItem)
{
    KTRef<KTTabViewItem> first = KTRef<KTTabViewItem>::adopt(KTNewObject<KTTabViewItem>());
    KTRef<KTView> view = KTRef<KTView>::adopt(KTNewObject<KTView>());
    first->setView(view.get());
    // Index 4 is beyond the end of an empty tab view, and the item is still taken in. As the first
    // one it becomes the selection.
    tabs->insertItemAtIndex(first.get(), 4);
    EXPECT_EQ(tabs->getSelectedItem(), first.get());
    addPages(1);
    KTRef<KTTabViewItem> front = KTRef<KTTabViewItem>::adopt(KTNewObject<KTTabViewItem>());
    // An item put in front moves the selected one from index 0 to 1 without changing the
    // selection.
    tabs->insertItemAtIndex(front.get(), 0);
    EXPECT_EQ(tabs->getItemAtIndex(0), front.get());
    EXPECT_EQ(tabs->getSelectedItem(), first.get());
}

TEST_F(TabViewTest, APopUpElsewhereCanStandForTheTabs)
{
    addPages(2);
    tabs->selectItemAtIndex(1);
    KTRef<KTPopUpButton> toolbarPopUp = KTRef<KTPopUpButton>::adopt(KTNewObject<KTPopUpButton>());
    // The setup fills in the titles and the selected index and connects the action, so that a
    // pop-up outside the tab view switches pages. The tab view is in mode 1 and has no control of
    // its own.
    tabs->setupPopUpButton(toolbarPopUp.get());
    EXPECT_EQ(toolbarPopUp->getItemCount(), 2);
    EXPECT_EQ(toolbarPopUp->getSelectedIndex(), 1);
    toolbarPopUp->setSelectedIndex(0);
    toolbarPopUp->sendAction();
    EXPECT_EQ(tabs->getSelectedItemIndex(), 0);
    // The release in TearDown concerns the tab view's own control, so this pop-up's tie to the tab
    // view is ended by hand.
    toolbarPopUp->setResponder(nullptr);
}

TEST_F(TabViewTest, TheSelectedTabIsDrawnLastAndOnTop)
{
    addPages(3);
    item(0)->setAdditionalTitle(testString("Extra"));
    tabs->selectItemAtIndex(1);
    showInWindow();
    drawWindow();
    std::vector<TestDrawCall> tabsDrawn;
    // Backgrounds of type 41 are the tabs. They are collected in drawing order, which is what this
    // test is about.
    for (const TestDrawCall& call : appearance->callsOf("background"))
        if (call.type == 41)
            tabsDrawn.push_back(call);
    ASSERT_EQ(tabsDrawn.size(), 3u);
    EXPECT_EQ(tabsDrawn[0].state, 0);
    EXPECT_EQ(tabsDrawn[1].state, 0);
    EXPECT_EQ(tabsDrawn[2].state, 1);
    // The selected tab is the second one, at 5 + 130 = 135, though it is drawn third. This way it
    // covers the edges of its neighbours.
    EXPECT_EQ(tabsDrawn[2].rect.x, 135);
    EXPECT_EQ(tabsDrawn[2].border, 5);
    EXPECT_FALSE(tabsDrawn[2].focused);
    std::vector<std::string> labels;
    for (const TestDrawCall& call : appearance->callsOf("text"))
        if (call.type == 41) {
            labels.push_back(call.text);
            EXPECT_EQ(call.alignment, 2);
        }
    // The labels follow the same order, and an additional title is appended in parentheses.
    EXPECT_EQ(labels, (std::vector<std::string>{"P1(Extra)", "P3", "P2"}));

    focus();
    drawWindow();
    bool focusedLast = false;
    for (const TestDrawCall& call : appearance->callsOf("background"))
        if (call.type == 41)
            focusedLast = call.focused && call.state == 1;
    EXPECT_TRUE(focusedLast) << "the selected tab shows the keyboard focus";
}

TEST_F(TabViewTest, EditsByNameAreRecordedAndMade)
{
    addPages(2);
    KTRef<KTEditingContext> context = KTRef<KTEditingContext>::adopt(KTNewObject<KTEditingContext>());
    KTRef<KTUndoManager> manager = KTRef<KTUndoManager>::adopt(KTNewObject<KTUndoManager>());
    context->setUndoManager(manager.get());
    // The tab view has to belong to the context before the first edit, otherwise the context would
    // have no change to report below.
    context->addObject(tabs.get());
    KTMethodInvocation::createWithParameters(tabs.get(), "_editControlMode", "vi", 2)->invoke();
    EXPECT_NE(KTCast<KTPopUpButton>(tabs->getControl()), nullptr);
    EXPECT_TRUE(context->hasChanges());

    KTRef<KTTabViewItem> added = KTRef<KTTabViewItem>::adopt(KTNewObject<KTTabViewItem>());
    added->setTitle(testString("P3"));
    // In the type string "v@i" the object comes before the index, in the order of the arguments.
    // Index 1 puts "P3" between the two existing pages.
    KTMethodInvocation::createWithParameters(tabs.get(), "_editByInsertingItemAtIndex", "v@i", added.get(), 1)->invoke();
    EXPECT_EQ(tabs->getItemAtIndex(1), added.get());
    KTMethodInvocation::createWithParameters(tabs.get(), "_editByRemoveItem", "v@", added.get())->invoke();
    EXPECT_EQ(tabs->getNumberOfItems(), 2);
    KTMethodInvocation::createWithParameters(tabs.get(), "_editShowsTabs", "vb", false)->invoke();
    EXPECT_EQ(tabs->getControlMode(), 0);
    context->responderHierarchyWillBeReleased();
}

TEST_F(TabViewTest, TabNavigationEntersTheSelectedPage)
{
    addPages(2);
    showInWindow();
    application->setKeyboardNavigationEnabled(true);
    KTRef<KTView> field = KTRef<KTView>::adopt(KTNewObject<KTView>());
    field->setFrame(KTMakeRect(10, 10, 50, 20));
    pages[0]->addSubview(field.get());
    // The field is both the first and the last target of its page, so the search enters it from
    // either direction, and a single step forward from it already leaves the page.
    item(0)->setFirstKeyboardNavigationTarget(field.get());
    item(0)->setLastKeyboardNavigationTarget(field.get());
    ASSERT_TRUE(tabs->makeFirstResponder());
    EXPECT_EQ(tabs->_findNextKeyboardNavigationTarget(), field.get());
    EXPECT_EQ(tabs->_findPreviousKeyboardNavigationTarget(), field.get());
    ASSERT_TRUE(field->makeFirstResponder());
    EXPECT_EQ(tabs->_findNextKeyboardNavigationTarget(), nullptr) << "at the end of the page the search leaves it";
}

TEST_F(TabViewTest, APageEndingOrStartingInAModuleIsLeftOnlyFromTheModulesOwnEnds)
{
    addPages(1);
    showInWindow();
    application->setKeyboardNavigationEnabled(true);
    auto addTo = [](KTView* superview, _KTRect frame, KTView* view) {
        view->setFrame(frame);
        superview->addSubview(view);
    };
    KTRef<KTView> field = KTRef<KTView>::adopt(KTNewObject<KTView>());
    KTRef<TestChainedModuleView> module = KTRef<TestChainedModuleView>::adopt(KTNewObject<TestChainedModuleView>());
    KTRef<KTView> inner1 = KTRef<KTView>::adopt(KTNewObject<KTView>());
    KTRef<KTView> inner2 = KTRef<KTView>::adopt(KTNewObject<KTView>());
    // The page holds the field and the module, and the module holds two views. `first` and `last`
    // are set afterwards so that the module's chain runs from inner1 to inner2.
    addTo(pages[0].get(), KTMakeRect(0, 0, 40, 20), field.get());
    addTo(pages[0].get(), KTMakeRect(0, 20, 50, 30), module.get());
    addTo(module.get(), KTMakeRect(0, 0, 20, 20), inner1.get());
    addTo(module.get(), KTMakeRect(20, 0, 20, 20), inner2.get());
    module->first = inner1.get();
    module->last = inner2.get();

    // Forward: the page runs from the field to the module.
    item(0)->setFirstKeyboardNavigationTarget(field.get());
    item(0)->setLastKeyboardNavigationTarget(module.get());
    // The focus is on a view inside the module, not on the module itself, which is the page's last
    // target. The tab view has to ask the module for its own last view to tell whether the page is
    // at its end.
    ASSERT_TRUE(inner1->makeFirstResponder());
    EXPECT_EQ(tabs->_findNextKeyboardNavigationTarget(), field.get()) << "inside the module, not at its end: the page's start";
    ASSERT_TRUE(inner2->makeFirstResponder());
    EXPECT_EQ(tabs->_findNextKeyboardNavigationTarget(), nullptr) << "at the module's last view the search leaves the page";

    // Backward: the page runs from the module to the field.
    item(0)->setFirstKeyboardNavigationTarget(module.get());
    item(0)->setLastKeyboardNavigationTarget(field.get());
    ASSERT_TRUE(inner2->makeFirstResponder());
    EXPECT_EQ(tabs->_findPreviousKeyboardNavigationTarget(), field.get()) << "inside the module, not at its start: the page's end";
    ASSERT_TRUE(inner1->makeFirstResponder());
    EXPECT_EQ(tabs->_findPreviousKeyboardNavigationTarget(), nullptr) << "at the module's first view the search leaves the page";
}

} // namespace
