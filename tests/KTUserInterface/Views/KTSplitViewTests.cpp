// Split views: sharing a size change out over the items within their limits,
// dividers and their drag through the window with its notifications,
// collapsed items, the geometry description and the preferences, scroll
// views that keep their content at the far edge, the orientation switch that
// resizes the window, and the dividers' drawing.
#include "Controls/KTButtonTestSupport.h"

#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/KTTestSupport.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTUserInterface/Views/KTScrollView.h"
#include "KTUserInterface/Views/KTSplitView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <unistd.h>

namespace {

// The fixture holds one split view, the item views a test adds and an observer for two of its
// notifications. A test adds items, gives the split view a frame or a place in the window, and
// reads the lengths back from the views. Most expected numbers follow from one sum: the frame's
// length less 12 points for each divider between visible items is what the items share.
class SplitViewTest : public ControlTest {
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        // The content has room for the tallest split view placed in it, 404 points in the drawing
        // test, so that its dividers lie inside the window.
        window->sizeContentTo(KTMakeSize(400, 440));
    }
    void TearDown() override
    {
        // The notification center is shared by the whole process, so the registration has to end
        // while the observer and the split view still exist.
        stopObserving();
        ControlTest::TearDown();
    }
    // An item view of the length on the split axis (the other extent 100).
    KTView* addItem(float length, float minLength = 1, float maxLength = 16000, bool prefers = true)
    {
        // The reference kept in `views` lets a test read a view's frame after a collapse or a
        // removal has taken it out of the split view.
        KTRef<KTView> view = KTRef<KTView>::adopt(KTNewObject<KTView>());
        // The frame is set before the view is added because its length is the weight for later
        // sharing: views of 100, 100 and 200 take part as 1 : 1 : 2.
        view->setFrame(split->isVertical() ? KTMakeRect(0, 0, length, 100) : KTMakeRect(0, 0, 100, length));
        views.push_back(view);
        // The limits apply to the split axis only, while the cross axis gets the wide range 1 to
        // 16000. The axis is read at the time of the call, so a test for a vertical split view
        // sets the orientation before it adds items.
        const _KTSize minSize = split->isVertical() ? KTMakeSize(minLength, 1) : KTMakeSize(1, minLength);
        const _KTSize maxSize = split->isVertical() ? KTMakeSize(maxLength, 16000) : KTMakeSize(16000, maxLength);
        split->addItemForViewAndContrains(view.get(), minSize, maxSize, false, prefers, 0);
        return view.get();
    }
    std::vector<float> lengths()
    {
        std::vector<float> found;
        // The lengths come in the order of adding and include collapsed items, since the loop runs
        // over `views` and not over the visible items.
        for (auto& view : views)
            found.push_back(split->getVarLengthOfRect(view->getFrame()));
        return found;
    }
    KTSplitViewItem* item(int index) { return static_cast<KTSplitViewItem*>(split->getItems()->getObjectAtIndex(index)); }
    void observe()
    {
        KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
        // Firing first gets rid of what earlier layout has queued, and clearing the journal drops
        // what was already delivered. If the observer were registered before these two steps, a
        // "resize" from the setup would count as the test's own.
        center->fireQueuedNotifications();
        testJournal().clear();
        center->registerObserver(observer.get(), KTSTR("KTSplitViewDidResizeNotification"), split.get());
        center->registerObserver(observer.get(), KTSTR("KTSplitViewDidFinishResizingSubviewsNotification"), split.get());
        observing = true;
    }
    void stopObserving()
    {
        // The flag allows a test to stop observing early and TearDown to call this again. Passing
        // null for the name and the object ends both registrations from observe() at once.
        if (observing)
            KTNotificationCenter::getDefaultCenter()->unregisterObserver(observer.get(), nullptr, nullptr);
        observing = false;
    }
    // The notifications delivered since observe(), as "resize" and "finish".
    std::vector<std::string> delivered()
    {
        // Posted notifications may still wait in the queue, so they are fired before the journal
        // is read. The journal is cleared at the end, so two calls in a row report separate spans;
        // other journal lines are dropped.
        KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
        std::vector<std::string> found;
        for (const std::string& line : testJournal())
            if (line == "notification KTSplitViewDidResizeNotification")
                found.push_back("resize");
            else if (line == "notification KTSplitViewDidFinishResizingSubviewsNotification")
                found.push_back("finish");
        testJournal().clear();
        return found;
    }
    // A press at the split-axis position `from` on the first divider, moves
    // to the positions, release at the last one.
    void drag(float from, std::vector<float> to)
    {
        // Positions are in the split view's own coordinates. The fixed 50 on the cross axis lies
        // in the middle of the 100 points that the dragged split views have there.
        auto at = [&](float position) {
            return split->isVertical() ? KTMakePoint(position, 50) : KTMakePoint(50, position);
        };
        std::vector<_KTPoint> moves;
        for (float position : to)
            moves.push_back(at(position));
        // The split view must already be in the window, as the press travels through it. Without
        // any moves the button is released where it was pressed.
        click(split.get(), at(from), moves, at(to.empty() ? from : to.back()));
    }

    KTRef<KTSplitView> split = KTRef<KTSplitView>::adopt(KTNewObject<KTSplitView>());
    std::vector<KTRef<KTView>> views;
    KTRef<TestNotificationObserver> observer = KTRef<TestNotificationObserver>::adopt(KTNewObject<TestNotificationObserver>());
    bool observing = false;
};

// The change is shared one item after the other, each share taken from what is still left. For +10
// the first item's 2.5 becomes 3, the second gets 7 * 100 / 300 = 2.33 and so 2, and the last
// takes the remaining 5. The case of -10 mirrors this: -3, -2 and -5.
TEST_F(SplitViewTest, ASizeChangeIsSharedByLengthWithRoundingTowardTheSmallerHalf)
{
    struct Case {
        float change;
        std::vector<float> lengths;
    };
    const Case cases[] = {
        {10, {103, 102, 205}},
        {-10, {97, 98, 195}},
        {0, {100, 100, 200}},
    };
    for (const Case& c : cases) {
        KTRef<KTSplitView> fresh = KTRef<KTSplitView>::adopt(KTNewObject<KTSplitView>());
        // addItem() and lengths() work on the members, so each case swaps in a new split view and
        // empties `views`. Otherwise the lengths of the previous case would be the new weights.
        split = fresh;
        views.clear();
        addItem(100);
        addItem(100);
        addItem(200);
        // Three items have two dividers, 24 points together. At 424 the items' 400 points fit
        // exactly, so c.change is the whole amount to share.
        split->setFrame(KTMakeRect(0, 0, 100, 424 + c.change));
        EXPECT_EQ(lengths(), c.lengths) << c.change;
    }
}

TEST_F(SplitViewTest, SmallSharesTakeAWholePointButNeverMoreThanIsLeft)
{
    addItem(30);
    addItem(970);
    KTList* items = split->getItems();
    // By length the first item's share is 10 * 30 / 1000 = 0.3, which is raised to a whole point,
    // and the other item gets the remaining 9. The return value is the part that no item could
    // take.
    EXPECT_EQ(split->distributeAdjustmentToItems(10, items), 0);
    EXPECT_EQ(lengths(), (std::vector<float>{31, 979}));
    // Here a whole point would be more than the change itself, so the first item gives the entire
    // 0.5 and the second stays at 979.
    EXPECT_EQ(split->distributeAdjustmentToItems(-0.5f, items), 0);
    EXPECT_EQ(lengths(), (std::vector<float>{30.5f, 979}));
    EXPECT_EQ(split->distributeAdjustmentToItems(3, nullptr), 3) << "no items take nothing";
}

TEST_F(SplitViewTest, ItemsAtTheirLimitsPassTheChangeOnOrLogTheError)
{
    addItem(100, 1, 100);           // preferred, but at its maximum
    addItem(100, 1, 16000, false);  // takes what is left
    // The items have 232 - 12 = 220 points. The first cannot go beyond 100, so the second gets 120
    // although it is not a preferred one.
    split->setFrame(KTMakeRect(0, 0, 100, 232));
    EXPECT_EQ(lengths(), (std::vector<float>{100, 120}));

    LogCapture log;
    // A frame of 10 is shorter than the divider alone. Both items stop at their minimum of 1, the
    // rest cannot be placed, and that is logged once instead of giving negative lengths.
    split->setFrame(KTMakeRect(0, 0, 100, 10));
    EXPECT_EQ(lengths(), (std::vector<float>{1, 1}));
    EXPECT_EQ(log.count("Split-View Resize Error"), 1);
}

TEST_F(SplitViewTest, ItemsWithoutLengthShareEquallyAndTheLayoutEnds)
{
    // With lengths of 0 there is no ratio to share by, since the sum to divide by is 0 as well.
    // The 112 - 12 = 100 points are therefore split evenly, and the layout must not go on looking
    // for an item to take them.
    addItem(0, 0);
    addItem(0, 0);
    split->setFrame(KTMakeRect(0, 0, 100, 112));
    EXPECT_EQ(lengths(), (std::vector<float>{50, 50}));
}

TEST_F(SplitViewTest, OneVisibleItemTakesAllTheLength)
{
    addItem(40, 1, 16000);
    split->setFrame(KTMakeRect(0, 0, 100, 300));
    EXPECT_EQ(lengths(), (std::vector<float>{300}));
    EXPECT_EQ(split->getCompleteDeviderThickness(), 0);
    // The split view goes into the window only now, for the drawing part of the test. Backgrounds
    // of type 40 are the dividers, as the drawing test further down shows by their positions.
    add(split.get(), KTMakeRect(0, 0, 100, 300));
    drawWindow();
    for (const TestDrawCall& call : appearance->callsOf("background"))
        EXPECT_NE(call.type, 40) << "no divider";
}

TEST_F(SplitViewTest, ItemsAndDividersFollowEachOtherOnTheSplitAxis)
{
    // The orientation is set before the items are added, because addItem() lays out frames and
    // limits by it.
    split->setIsVertical(true);
    addItem(100);
    addItem(200);
    split->setFrame(KTMakeRect(0, 0, 312, 80));
    EXPECT_EQ(split->getDeviderThickness(), 12);
    EXPECT_EQ(split->getCompleteDeviderThickness(), 12);
    const _KTRect second = views[1]->getFrame();
    EXPECT_EQ(second.x, 112);
    EXPECT_EQ(second.height, 80) << "the cross axis is the split view's";
    // An item's divider rect is the strip that follows it: the first item ends at 100, its divider
    // covers 100 to 112, and the second item starts there.
    const _KTRect divider = item(0)->getDeviderRect();
    EXPECT_EQ(divider.x, 100);
    EXPECT_EQ(divider.width, 12);
    EXPECT_EQ(divider.height, 80);
    EXPECT_EQ(views[0]->getSuperview(), split.get());
}

TEST_F(SplitViewTest, ACollapsedItemLeavesTheTreeAndTheLength)
{
    addItem(100);
    addItem(100);
    addItem(100);
    split->setFrame(KTMakeRect(0, 0, 100, 324));
    // The flag is set through the key-value call with a number object. The checks on the tree and
    // the lengths wait for adjustSubviews(), which carries the collapse out.
    item(1)->setValueForKey(KTNumber::createWithBoolValue(true), testString("isCollapsed"));
    EXPECT_TRUE(item(1)->isCollapsed());
    split->adjustSubviews();
    EXPECT_EQ(views[1]->getSuperview(), nullptr);
    EXPECT_EQ(split->getVisibleItems()->getCount(), 2);
    // With the middle item gone one divider is left, so two items share 324 - 12 = 312 points
    // instead of three sharing 300.
    EXPECT_EQ(views[0]->getFrame().height + views[2]->getFrame().height, 312);
    EXPECT_EQ(views[2]->getFrame().y, views[0]->getFrame().height + 12);
}

// The drag distance counts from the press: 125 - 105 = 20 turns 100 and 200 into 120 and 180. A
// move to 300 stops at 150 because the second item must keep 150, and a move to 0 stops at the
// first item's minimum of 40.
TEST_F(SplitViewTest, DraggingADividerStopsAtBothNeighboursMinimumLengths)
{
    struct Case {
        std::vector<float> moves;
        std::vector<float> lengths;
    };
    // Items of 100 and 200 with minimum lengths 40 and 150; the press is at
    // 105, in the divider at 100 ... 112.
    const Case cases[] = {
        {{125}, {120, 180}},
        {{300}, {150, 150}},
        {{0}, {40, 260}},
        {{60, 300, 90}, {85, 215}},
    };
    add(split.get(), KTMakeRect(0, 0, 100, 312));
    for (const Case& c : cases) {
        // The split view stays in the window for all cases, so its items are taken out one by one
        // from the front before new ones bring back the lengths 100 and 200.
        while (split->getItems()->getCount() > 0)
            split->removeItem(item(0));
        views.clear();
        addItem(100, 40);
        addItem(200, 150);
        split->adjustSubviews();
        observe();
        drag(105, c.moves);
        EXPECT_EQ(lengths(), c.lengths) << c.moves.back();
        EXPECT_EQ(views[1]->getFrame().y, c.lengths[0] + 12);
        stopObserving();
    }
}

TEST_F(SplitViewTest, ADragPostsPerMoveAndOnceAtTheEndWhenItMoved)
{
    addItem(100);
    addItem(200);
    add(split.get(), KTMakeRect(0, 0, 100, 312));
    observe();
    // Of the three moves the second repeats the position 110 and changes nothing. That leaves two
    // "resize" and, on release, one "finish".
    drag(105, {110, 110, 120});
    EXPECT_EQ(delivered(), (std::vector<std::string>{"resize", "resize", "finish"}));
    // The first drag moved the divider by 15, to 115 ... 127. A press at 50 is therefore inside
    // the first item, and the lengths must stay at 115 and 185.
    drag(50, {80});
    EXPECT_EQ(delivered(), (std::vector<std::string>{})) << "a press beside the dividers";
    EXPECT_EQ(lengths(), (std::vector<float>{115, 185}));
    // What that press left queued is not for the next drag.
    Platform::InputEvent left;
    // The loop takes events out until none is delivered. Events left over from the press at 50
    // would otherwise be read by the drag that follows and change its outcome.
    while (headless()->waitForInputEvent(-1, left) == Platform::EventLoop::WaitResult::Event) {
    }
    // 120 lies inside the moved divider, so this is a real drag, only without distance. It posts
    // neither a "resize" nor a "finish".
    drag(120, {120});
    EXPECT_EQ(delivered(), (std::vector<std::string>{})) << "a drag that moved nothing";
    // A new frame posts the resize alone, because "finish" belongs to the end of a drag.
    split->setFrame(KTMakeRect(0, 0, 100, 300));
    EXPECT_EQ(delivered(), (std::vector<std::string>{"resize"}));
}

TEST_F(SplitViewTest, TheDescriptionHoldsLengthsAndOrientation)
{
    addItem(100);
    addItem(50);
    addItem(150);
    split->setFrame(KTMakeRect(0, 0, 100, 324));
    item(1)->setValueForKey(KTNumber::createWithBoolValue(true), testString("isCollapsed"));
    auto* description = KTCast<KTDictionary>(split->getGeometryDescription());
    ASSERT_NE(description, nullptr);
    auto* items = KTCast<KTList>(description->getObjectForKey(testString("items")));
    ASSERT_NE(items, nullptr);
    std::vector<int> stored;
    for (int i = 0; i < items->getCount(); ++i)
        stored.push_back(KTCast<KTNumber>(items->getObjectAtIndex(i))->getIntValue());
    // A collapsed item is stored as -1 in place of its length, so the list keeps one entry per
    // item and positions still match. No adjustSubviews() has run, hence the others still have 100
    // and 150.
    EXPECT_EQ(stored, (std::vector<int>{100, -1, 150}));
    auto* vertical = KTCast<KTNumber>(description->getObjectForKey(testString("isVertical")));
    ASSERT_NE(vertical, nullptr);
    EXPECT_FALSE(vertical->getBoolValue());
}

// The cases run on one split view, one after the other. The first sets 150 and 150, which differs
// from the starting 100 and 200, so each rejected list after it must leave exactly that state
// behind.
TEST_F(SplitViewTest, DescriptionsOfTheWrongShapeRestoreOnlyTheOrientation)
{
    addItem(100);
    addItem(200);
    split->setFrame(KTMakeRect(0, 0, 100, 312));
    auto lengthsList = [](std::vector<KTObject*> entries) {
        KTList* list = static_cast<KTList*>(KTNewObject<KTList>()->autorelease());
        for (KTObject* entry : entries)
            list->addObject(entry);
        return list;
    };
    auto number = [](float value) { return KTNumber::createWithFloatValue(value); };
    struct Case {
        const char* what;
        KTObject* items;
        std::vector<float> lengths;
    };
    const Case cases[] = {
        {"two lengths", lengthsList({number(150), number(150)}), {150, 150}},
        {"one too few", lengthsList({number(200)}), {150, 150}},
        {"a string among them", lengthsList({number(60), testString("240")}), {150, 150}},
        {"not a list", number(60), {150, 150}},
        {"not finite", lengthsList({number(std::nanf("")), number(240)}), {150, 150}},
        {"negative", lengthsList({number(-20), number(320)}), {150, 150}},
        {"negative beyond the integers", lengthsList({KTNumber::createWithInt64Value(-5000000000LL), number(320)}), {150, 150}},
        {"an unchanged first item", lengthsList({number(-1), number(240)}), {115, 185}},
    };
    for (const Case& c : cases) {
        KTDictionary* description = static_cast<KTDictionary*>(KTNewObject<KTDictionary>()->autorelease());
        description->setObjectForKey(c.items, testString("items"));
        split->setGeometryWithDescription(description);
        EXPECT_EQ(lengths(), c.lengths) << c.what;
    }
    KTDictionary* orientationOnly = static_cast<KTDictionary*>(KTNewObject<KTDictionary>()->autorelease());
    orientationOnly->setObjectForKey(KTNumber::createWithBoolValue(true), testString("isVertical"));
    // One length for two items is rejected, yet the orientation beside it in the same dictionary
    // is still taken.
    orientationOnly->setObjectForKey(lengthsList({number(1)}), testString("items"));
    split->setGeometryWithDescription(orientationOnly);
    EXPECT_TRUE(split->isVertical());
    // A bare list is refused here, whereas loadGeometryFromPreferences() accepts one as a stored
    // value.
    split->setGeometryWithDescription(KTList::createWithObjects(number(5), nullptr));
    EXPECT_TRUE(split->isVertical()) << "anything but a dictionary is ignored";
}

class SplitViewPreferencesTest : public SplitViewTest {
protected:
    // The process id in the name keeps test processes that run at the same time out of each
    // other's preferences.
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("kt-split-view-" + std::to_string(getpid()));

    void SetUp() override
    {
        SplitViewTest::SetUp();
        std::filesystem::create_directories(folder);
        usePreferencesFile();
    }
    void TearDown() override
    {
        // The default preferences are dropped before the folder that holds their file is deleted,
        // and the next test does not inherit them.
        KTPreferences::_resetDefaultPreferences();
        std::filesystem::remove_all(folder);
        SplitViewTest::TearDown();
    }
    void usePreferencesFile()
    {
        // The reset makes the next getDefaultPreferences() start from the file at the path given
        // here. Called in the middle of a test, it plays the part of a program start.
        KTPreferences::_resetDefaultPreferences();
        KTPreferences::setDefaultFilePath(KTFilePathForSystemPath((folder / "prefs.plist").c_str()));
    }
};

TEST_F(SplitViewPreferencesTest, TheDivisionSurvivesThePreferencesFile)
{
    addItem(100);
    addItem(50);
    addItem(150);
    split->setFrame(KTMakeRect(0, 0, 100, 324));
    split->setGeometryPreferencesKey(testString("Editor Split"));
    item(1)->setValueForKey(KTNumber::createWithBoolValue(true), testString("isCollapsed"));
    split->adjustSubviews();
    const std::vector<float> saved = lengths();
    split->saveGeometryToPreferences();
    // The file has to be written before the preferences are reset below, or the saved division
    // would be lost with the old object.
    KTPreferences::getDefaultPreferences()->storeNow();

    usePreferencesFile();
    KTDictionary* moved = static_cast<KTDictionary*>(KTNewObject<KTDictionary>()->autorelease());
    // 200 and 112 fill the 324 - 12 = 312 points of the two visible items exactly. This moves the
    // division away from the saved one, so that loading has something to restore.
    moved->setObjectForKey(KTList::createWithObjects(KTNumber::createWithIntValue(200), KTNumber::createWithIntValue(-1),
                               KTNumber::createWithIntValue(112), nullptr),
        testString("items"));
    split->setGeometryWithDescription(moved);
    ASSERT_NE(lengths(), saved);
    split->loadGeometryFromPreferences();
    EXPECT_EQ(lengths(), saved);
    EXPECT_TRUE(item(1)->isCollapsed()) << "a -1 leaves the collapsed state alone";
}

TEST_F(SplitViewPreferencesTest, AnOlderBareListAndStrangeValuesAreTakenCarefully)
{
    addItem(100);
    addItem(200);
    split->setFrame(KTMakeRect(0, 0, 100, 312));
    split->setGeometryPreferencesKey(testString("Old Split"));
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    preferences->setObjectForKey(KTList::createWithObjects(KTNumber::createWithIntValue(250), KTNumber::createWithIntValue(50), nullptr),
        testString("Old Split"));
    split->loadGeometryFromPreferences();
    EXPECT_EQ(lengths(), (std::vector<float>{250, 50}));
    preferences->setObjectForKey(testString("garbage"), testString("Old Split"));
    split->loadGeometryFromPreferences();
    EXPECT_EQ(lengths(), (std::vector<float>{250, 50}));
    KTRef<KTSplitView> keyless = KTRef<KTSplitView>::adopt(KTNewObject<KTSplitView>());
    // Without a key both calls have nowhere to store or look; the test only requires that they
    // return.
    keyless->saveGeometryToPreferences();
    keyless->loadGeometryFromPreferences();
}

TEST_F(SplitViewTest, AScrollViewKeptAtTheFarEdgeScrollsBackByTheGrowth)
{
    struct Case {
        int kind;
        float offset;
    };
    // Only kind 2 follows the far edge: growing from 100 to 120 scrolls the offset back by 20,
    // from 200 to 180. The document of 600 points leaves room in either case, so the end of the
    // document does not affect the offset.
    const Case cases[] = {{2, 180}, {1, 200}, {0, 200}};
    for (const Case& c : cases) {
        KTRef<KTSplitView> fresh = KTRef<KTSplitView>::adopt(KTNewObject<KTSplitView>());
        split = fresh;
        KTRef<KTScrollView> scroll = KTRef<KTScrollView>::adopt(KTNewObject<KTScrollView>());
        scroll->setFrame(KTMakeRect(0, 0, 100, 100));
        KTRef<KTView> document = KTRef<KTView>::adopt(KTNewObject<KTView>());
        document->setFrame(KTMakeRect(0, 0, 100, 600));
        scroll->setDocumentView(document.get());
        scroll->getClipView()->setDocumentViewOffset(KTMakePoint(0, 200));
        split->addItemForViewAndContrains(scroll.get(), KTMakeSize(1, 1), KTMakeSize(16000, 16000), false, true, c.kind);
        split->setFrame(KTMakeRect(0, 0, 100, 120));
        EXPECT_EQ(scroll->getFrame().height, 120);
        EXPECT_EQ(scroll->getClipView()->getDocumentViewOffset().y, c.offset) << "kind " << c.kind;
    }
}

TEST_F(SplitViewTest, MakingItVerticalResizesTheWindowForTheItemsSideBySide)
{
    window->sizeContentTo(KTMakeSize(300, 312));
    window->setMinContentSize(KTMakeSize(100, 100));
    addItem(100, 40);
    addItem(200, 60);
    add(split.get(), KTMakeRect(0, 0, 300, 312));
    // The mask and the root view's setting let the split view follow the window. The item frames
    // checked below depend on it, because the switch changes the window's size.
    split->setAutoresizingMask(KTViewWidthSizable | KTViewHeightSizable);
    window->getRootView()->setAutoresizesSubviews(true);
    split->adjustSubviews();
    KTRef<KTAction> action = KTRef<KTAction>::retain(KTAction::createWithName(testString("makeVertical")));
    split->handleAction(action.get());
    EXPECT_TRUE(split->isVertical());
    // Side by side, each item keeps the full width of 300, with the divider between them: 300 + 12
    // + 300 = 612. The height falls to that of the longer item, 312 - (100 + 12) = 200.
    EXPECT_EQ(window->getContentSize().width, 300 + 312);
    EXPECT_EQ(window->getContentSize().height, 312 - 112);
    // 12 + 10 + (1 + 1) - 1 wider; 60 - (12 + 40 + 60) lower.
    EXPECT_EQ(window->getMinContentSize().width, 100 + 23);
    // Stacked, the items needed 40 + 60 and the divider. Next to each other the larger minimum,
    // 60, is enough, so the window may become 52 points lower.
    EXPECT_EQ(window->getMinContentSize().height, 100 - 52);
    EXPECT_EQ(views[0]->getFrame().width, 300);
    EXPECT_EQ(views[1]->getFrame().x, 312);
    EXPECT_EQ(views[1]->getFrame().height, 200);

    split->makeHorizontal();
    EXPECT_FALSE(split->isVertical());
    EXPECT_EQ(window->getContentSize().width, 300);
    // Switching back does not bring back the first height of 312. Both items are 200 high by now,
    // so stacked they need 412 with the divider.
    EXPECT_EQ(window->getContentSize().height, 200 + 200 + 12);
    EXPECT_EQ(views[1]->getFrame().y, 212);
}

TEST_F(SplitViewTest, WithoutVisibleItemsOnlyTheOrientationChanges)
{
    const _KTSize before = window->getContentSize();
    add(split.get(), KTMakeRect(0, 0, 100, 100));
    split->makeVertical();
    EXPECT_TRUE(split->isVertical());
    EXPECT_EQ(window->getContentSize().width, before.width);
    split->setIsHorizontal(true);
    EXPECT_TRUE(split->isHorizontal());
}

TEST_F(SplitViewTest, SizingToFitPutsEveryItemAtItsMinimum)
{
    addItem(100, 40);
    addItem(200, 60);
    split->setFrame(KTMakeRect(0, 0, 300, 312));
    // The larger frame does not matter here: the length becomes the sum of the minimums and one
    // divider, 112.
    split->sizeToFit();
    EXPECT_EQ(split->getFrame().height, 40 + 60 + 12);
    EXPECT_EQ(lengths(), (std::vector<float>{40, 60}));
}

TEST_F(SplitViewTest, AnItemThatGrowsItselfTakesFromTheOthers)
{
    addItem(100, 20);
    addItem(200, 20);
    add(split.get(), KTMakeRect(0, 0, 100, 312));
    views[0]->setAutoresizesSuperview(true);
    // The item changes its own frame, and the split view keeps its 312 points by taking the 30
    // from the other item, 200 - 30 = 170.
    views[0]->setFrameSize(KTMakeSize(100, 130));
    EXPECT_EQ(lengths(), (std::vector<float>{130, 170}));
    EXPECT_EQ(split->getFrame().height, 312);
    EXPECT_EQ(item(0)->getMaxSize().height, 16000) << "the limits come back";
}

TEST_F(SplitViewTest, TheDividersAreDrawnWhereTheyAre)
{
    addItem(100);
    addItem(80);
    addItem(200);
    add(split.get(), KTMakeRect(0, 0, 100, 404));
    drawWindow();
    std::vector<_KTRect> dividers;
    for (const TestDrawCall& call : appearance->callsOf("background"))
        if (call.type == 40) {
            dividers.push_back(call.rect);
            EXPECT_EQ(call.border, 0);
            EXPECT_FALSE(call.pressed);
        }
    ASSERT_EQ(dividers.size(), 2u);
    EXPECT_EQ(dividers[0].y, 100);
    // The second divider comes after the first item, the first divider and the second item: 100 +
    // 12 + 80 = 192.
    EXPECT_EQ(dividers[1].y, 192);
    EXPECT_EQ(dividers[1].height, 12);
    EXPECT_EQ(dividers[1].width, 100);
}

TEST_F(SplitViewTest, DesignerEditsByName)
{
    KTRef<KTView> view = KTRef<KTView>::adopt(KTNewObject<KTView>());
    // The method is found by its name at run time. The type string has the return type first, then
    // one character per parameter: "v@" passes an object, "vb" a bool.
    KTMethodInvocation::createWithParameters(split.get(), "_editItemsByAddingView", "v@", view.get())->invoke();
    EXPECT_EQ(split->getItems()->getCount(), 1);
    EXPECT_EQ(view->getSuperview(), split.get());
    KTMethodInvocation::createWithParameters(split.get(), "_editIsVertical", "vb", true)->invoke();
    EXPECT_TRUE(split->isVertical());
}

} // namespace
