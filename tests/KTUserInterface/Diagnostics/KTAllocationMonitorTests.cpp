// The allocation monitor: snapshots of the class descriptions' counters, their
// differences, the sort keys, where the numbers are drawn, and the window's
// switches.
#include "Diagnostics/KTDiagnosticsTestSupport.h"
#include "Graphics/KTGraphicsTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Diagnostics/KTAllocationClassCtrl.h"
#include "KTUserInterface/Diagnostics/KTAllocationMonitorCtrl.h"
#include "KTUserInterface/Diagnostics/KTAllocationMonitorView.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Tables/KTOutlineView.h"
#include "KTUserInterface/Tables/KTTableColumn.h"
#include "KTUserInterface/Views/KTScrollView.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Classes whose counters the tests move by hand: statistics stay off in the
// test process, and the numbers must not depend on what else is alive.
class AllocationProbeA : public KTObject {
    KT_DECLARE_CLASS(AllocationProbeA)
};
class AllocationProbeB : public KTObject {
    KT_DECLARE_CLASS(AllocationProbeB)
};

// Counts n instances of a class as made; the destructor counts them freed.
class CountedInstances {
public:
    // The body may call stand() because members are initialised before it runs, _stand included.
    // The counts last as long as this object does, so a test has to take its snapshot while the
    // object is in scope.
    CountedInstances(KTClassDescription* d, int n) : _d(d), _n(n)
    {
        for (int i = 0; i < n; i++)
            _d->_didAllocateInstance(stand());
    }
    ~CountedInstances()
    {
        // Takes back the same number that the constructor counted, so that the class's current
        // count is what it was before and the next test starts level. _stand is still alive here,
        // since members go only after the destructor's body.
        for (int i = 0; i < _n; i++)
            _d->_didDeallocateInstance(stand());
    }

private:
    // The counters keep the instance's address only: one object stands for all.
    KTObject* stand() { return _stand.get(); }
    // A borrowed pointer: the class description is neither retained nor released here.
    KTClassDescription* _d;
    int _n;
    KTRef<KTObject> _stand = KTRef<KTObject>::adopt(KTNewObject<KTObject>());
};

struct DrawnString {
    std::string text;
    float x, y;
};

class StringRecorder : public KTGraphicsContext {
public:
    // Records the text and its position in the order of the calls and paints nothing. Tests rely
    // on that order, for the header as well as for the repeated drawing of one number.
    void drawString(KTString* string, float x, float y) override { strings.push_back({utf8Of(string), x, y}); }
    std::vector<DrawnString> strings;
};

class AllocationMonitorTest : public GraphicsTest {
protected:
    void SetUp() override
    {
        // Makes a fresh view and puts its settings into a known state. The settings reach beyond
        // one view: showsBytes() is asked of the class, and the comparison function follows the
        // sort key without being given a view. Without these calls a test would depend on the one
        // that ran before it.
        view = KTRef<KTAllocationMonitorView>::adopt(KTNewObject<KTAllocationMonitorView>());
        view->setSortBy(KTAllocationSortByCurrent);
        view->setShowsTotal(false);
        view->setShowsBytes(false);
        a = AllocationProbeA::getClassDescriptionOfClass();
        b = AllocationProbeB::getClassDescriptionOfClass();
    }
    // Copies the rows out of the view's storage, so a result keeps its numbers when the view is
    // sorted or updated again. Before the first update the storage is there but empty.
    static std::vector<KTAllocationSnapshotEntry> rowsOf(KTAllocationMonitorView* v)
    {
        KTStorage* rows = v->getRowsToShow();
        std::vector<KTAllocationSnapshotEntry> entries;
        for (int i = 0; i < rows->getCount(); i++)
            entries.push_back(*static_cast<KTAllocationSnapshotEntry*>(rows->getElementAtIndex(i)));
        return entries;
    }
    // Answers a pointer into the vector passed in, valid only while that vector lives and is not
    // changed, or nullptr when the class has no row.
    static const KTAllocationSnapshotEntry* rowOf(const std::vector<KTAllocationSnapshotEntry>& rows, KTClassDescription* d)
    {
        for (const auto& row : rows)
            if (row.classDescription == d)
                return &row;
        return nullptr;
    }
    // Draws the whole view into a recorder and answers what was written.
    std::vector<DrawnString> draw()
    {
        // The surface only gives the context something to belong to; its 20 by 20 size does not
        // limit what is recorded. It is declared before the recorder so that it is destroyed after
        // it.
        PlatformImageSurface surface(20, 20, 0);
        KTRef<StringRecorder> gc = KTRef<StringRecorder>::adopt(static_cast<StringRecorder*>((new StringRecorder)->_initNewObject()));
        gc->_getPrivate().context = PlatformGraphicsContext::createForImageSurface(&surface);
        gc->lockFocus();
        // The rectangle is 5000 wide and reaches 20 below the frame, so no row is left out as
        // lying outside the area to draw.
        view->drawRect(KTMakeRect(0, 0, 5000, view->getFrame().height + 20));
        gc->unlockFocus();
        return gc->strings;
    }
    // The strings drawn in the row of the class named.
    static std::vector<DrawnString> rowStrings(const std::vector<DrawnString>& all, const char* classname)
    {
        // A class name is written at x 2, 10 below the top of its row. A name at y 34 gives top
        // 24, and strings from x 250 on with y between 24 and 36 belong to the row. The test on y
        // also keeps out the header, which is written at x 250 too. If the name was never drawn,
        // top stays -1 and the result is empty.
        float top = -1;
        for (const auto& s : all)
            if (s.text == classname && s.x == 2)
                top = s.y - 10;
        std::vector<DrawnString> row;
        for (const auto& s : all)
            if (top >= 0 && s.x >= 250 && s.y >= top && s.y <= top + 12)
                row.push_back(s);
        return row;
    }

    // The view that draw() works on. A test may put another one here, as the window test does with
    // its controller's view.
    KTRef<KTAllocationMonitorView> view;
    KTClassDescription* a = nullptr;
    KTClassDescription* b = nullptr;
};

} // namespace

KT_IMPLEMENT_CLASS(AllocationProbeA, KTObject)
KT_IMPLEMENT_CLASS(AllocationProbeB, KTObject)

TEST_F(AllocationMonitorTest, TheListIsEmptyUntilTheFirstUpdateThenHoldsEveryClass)
{
    EXPECT_TRUE(rowsOf(view.get()).empty());
    view->update();
    const auto rows = rowsOf(view.get());
    // One row for each registered class, whether or not it has instances. A class left out or
    // listed twice would upset the count.
    EXPECT_EQ(int(rows.size()), KTClassDescription::getRegisteredClassDescriptions()->getCount());
    ASSERT_NE(rowOf(rows, a), nullptr) << "classes without instances are listed too";
    EXPECT_EQ(rowOf(rows, a)->current, 0);
    EXPECT_GE(view->getFrame().width, 5000);
    // The frame has to grow with the list, at 12 for each row: 100 classes need a height of at
    // least 1200.
    EXPECT_GE(view->getFrame().height, 12.0f * float(rows.size()));
}

TEST_F(AllocationMonitorTest, TheDifferenceToThePreviousSnapshotShowsOnlyWhatGrew)
{
    // The order makes the difference. The first snapshot is filled while the probe stands at 0, a
    // second one is opened, three instances are counted, and the next update fills the second.
    // Snapshot 1 less snapshot 0 is then 3 - 0 = 3.
    view->update();
    view->makeNewSnapshot();
    CountedInstances three(a, 3);
    view->update();
    view->setSelectedShotIndex(1);
    view->setShowsDifference(true);
    const auto rows = rowsOf(view.get());
    // Exactly one row, because classes with no growth are dropped. The KTObject inside
    // CountedInstances adds no row of its own, since statistics are off and only the probe is
    // counted by hand.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].classDescription, a);
    EXPECT_EQ(rows[0].current, 3);
    EXPECT_EQ(rows[0].total, 3);

    // The first snapshot has no predecessor: it is shown unchanged, less the empty rows.
    view->setSelectedShotIndex(0);
    for (const auto& row : rowsOf(view.get()))
        EXPECT_NE(row.current, 0);
}

TEST_F(AllocationMonitorTest, NamesSortAscendingAndNumbersDescending)
{
    // Two different counts above zero give the number keys something to order; otherwise a list of
    // equal values would pass in whatever order it came.
    CountedInstances many(a, 40), few(b, 20);
    view->update();
    view->setSortBy(KTAllocationSortByName);
    // The rows are asked for again after each change of key, with no update between: a new order
    // needs no new snapshot.
    auto rows = rowsOf(view.get());
    for (size_t i = 1; i < rows.size(); i++)
        EXPECT_LE(std::strcmp(rows[i - 1].classDescription->getClassname()->getCString(), rows[i].classDescription->getClassname()->getCString()), 0);
    for (int key : {KTAllocationSortByCurrent, KTAllocationSortByTotal, KTAllocationSortByBytes}) {
        view->setSortBy(key);
        rows = rowsOf(view.get());
        for (size_t i = 1; i < rows.size(); i++) {
            const auto& p = rows[i - 1];
            const auto& q = rows[i];
            // Picks the field that belongs to the key; for bytes that is totalBytes. Equal
            // neighbours are allowed, as many classes share the count 0.
            const int64_t before = key == KTAllocationSortByCurrent ? p.current : key == KTAllocationSortByTotal ? p.total : p.totalBytes;
            const int64_t after = key == KTAllocationSortByCurrent ? q.current : key == KTAllocationSortByTotal ? q.total : q.totalBytes;
            EXPECT_GE(before, after) << key;
        }
    }
}

TEST_F(AllocationMonitorTest, ComparisonsHoldBeyondTwoGigabytes)
{
    // The byte counts lie 4,000,000,000 apart, more than 32 bits hold. A difference of
    // -4,000,000,000 cut to an int would become 294,967,296 and turn the order round, so the
    // comparison may not return a shortened difference. A negative answer places the first entry
    // before the second.
    KTAllocationSnapshotEntry big{a, 1, 1, 3'000'000'000LL, 3'000'000'000LL};
    KTAllocationSnapshotEntry small{b, 1, 1, -1'000'000'000LL, -1'000'000'000LL};
    view->setSortBy(KTAllocationSortByBytes);
    EXPECT_LT(KTCompareClassDescriptionsForAllocationMonitorView(&big, &small, nullptr), 0);
    EXPECT_GT(KTCompareClassDescriptionsForAllocationMonitorView(&small, &big, nullptr), 0);
    // The same for the instance counts, which are 32 bits wide themselves: low less high is
    // -4,294,967,294, which wraps to 2 and would put the smaller count first.
    KTAllocationSnapshotEntry low{a, INT32_MIN + 1, 0, 0, 0}, high{b, INT32_MAX, 0, 0, 0};
    view->setSortBy(KTAllocationSortByCurrent);
    EXPECT_LT(KTCompareClassDescriptionsForAllocationMonitorView(&high, &low, nullptr), 0);
}

TEST_F(AllocationMonitorTest, LargeCountsAreWrittenInsideTheBarsSmallOnesBesideThem)
{
    // The two counts lie on either side of the point where a number moves into its bar: 80 is
    // written inside, 75 beside.
    CountedInstances eighty(a, 80), seventyFive(b, 75);
    view->update();
    const auto drawn = draw();
    const auto inside = rowStrings(drawn, "AllocationProbeA");
    ASSERT_EQ(inside.size(), 5u);
    // A number inside a bar is written five times, four times shifted by one to the right, left,
    // and up and down in y, and last at its true place over the others, which gives it an outline.
    // The first string lies at t + 9, so t is taken from it: a first y of 33 gives t = 24 and the
    // heights 33, 33, 34, 32, 33.
    const float t = inside[0].y - 9;
    const std::vector<std::pair<float, float>> outline = {{253, t + 9}, {251, t + 9}, {252, t + 10}, {252, t + 8}, {252, t + 9}};
    for (size_t i = 0; i < inside.size(); i++) {
        EXPECT_EQ(inside[i].text, "80");
        EXPECT_FLOAT_EQ(inside[i].x, outline[i].first) << i;
        EXPECT_FLOAT_EQ(inside[i].y, outline[i].second) << i;
    }
    const auto beside = rowStrings(drawn, "AllocationProbeB");
    ASSERT_EQ(beside.size(), 1u);
    EXPECT_EQ(beside[0].text, "75");
    // A number beside its bar is written once, without the outline, and starts 80 to the right of
    // the column's left edge at 250.
    EXPECT_FLOAT_EQ(beside[0].x, 330);
}

TEST_F(AllocationMonitorTest, TheWindowsSwitchesSetTheViewAndEachOther)
{
    DiagnosticsScope scope;
    LogCapture log;
    KTRef<KTAllocationMonitorCtrl> controller = KTRef<KTAllocationMonitorCtrl>::adopt(KTNewObject<KTAllocationMonitorCtrl>());
    controller->makeWindow();
    ASSERT_NE(controller->getMonitorView(), nullptr);
    EXPECT_EQ(utf8Of(controller->getWindow()->getTitle()), "Object Allocation");
    EXPECT_FALSE(controller->getDifferenceSwitch()->isEnabled());

    // Hands an action straight to the controller, as if the sender had been clicked. The sender
    // must hold its new value beforehand, because the handler goes by the switch's state.
    auto send = [&](const char* name, KTControl* sender) {
        KTAction* action = KTAction::createWithName(KTString::createWithCString(name));
        action->setSendingControl(sender);
        controller->handleAction(action);
    };
    controller->getShowBytesSwitch()->setIntValue(1);
    send("-11002", controller->getShowBytesSwitch());
    EXPECT_TRUE(KTAllocationMonitorView::showsBytes());
    EXPECT_FALSE(controller->getShowTotalSwitch()->isEnabled());
    // Puts the window's own view in place of the fixture's, so that draw() shows the effect of the
    // switches. It is retained and not adopted, since the controller keeps its own reference.
    view = KTRef<KTAllocationMonitorView>::retain(controller->getMonitorView());
    const auto drawn = draw();
    ASSERT_GE(drawn.size(), 2u);
    EXPECT_EQ(drawn[1].text, "Current Objects / Bytes");
    EXPECT_FLOAT_EQ(drawn[1].x, 250);

    // This action adds a snapshot and selects it. The menu numbers from 1, so index 1 is titled
    // "2". With a predecessor to compare with, the difference switch becomes available; with a
    // single snapshot it was disabled.
    send("-11006", nullptr);
    EXPECT_EQ(controller->getSnapshotPopUp()->getItemCount(), 2);
    EXPECT_EQ(utf8Of(controller->getSnapshotPopUp()->getItemTitleAtIndex(1)), "2");
    EXPECT_EQ(controller->getMonitorView()->getSelectedShotIndex(), 1);
    EXPECT_TRUE(controller->getDifferenceSwitch()->isEnabled());

    for (int value : {1, 0}) {
        KTRef<KTSwitchButton> sender = KTRef<KTSwitchButton>::adopt(KTNewObject<KTSwitchButton>());
        sender->setIntValue(value);
        send("-11003", sender.get());
    }
    // Switching on and switching off each write this line, hence two.
    EXPECT_EQ(log.count("KTAllocationMonitorView::setUpdatesAutomatically(YES) is not supported anymore."), 2);
    const _KTSize smallest = controller->windowWillSizeContentTo(KTMakeSize(10, 10));
    EXPECT_EQ(smallest.width, 600);
    EXPECT_EQ(smallest.height, 100);
    // Showing bytes is a setting of the class, not of this window, so it is switched off again
    // before the window closes.
    controller->getShowBytesSwitch()->setIntValue(0);
    send("-11002", controller->getShowBytesSwitch());
    controller->close();
}

TEST_F(AllocationMonitorTest, ADoubleClickOnAClassOpensItsWindowWhichLetsItsControllerGoOnClose)
{
    DiagnosticsScope scope;
    CountedInstances three(a, 3);
    view->update();
    const auto drawn = draw();
    // Finds the top of the row from its name, as rowStrings does. The clicks then go to top + 6,
    // the middle of a row 12 high.
    float top = -1;
    for (const auto& s : drawn)
        if (s.text == "AllocationProbeA" && s.x == 2)
            top = s.y - 10;
    ASSERT_GE(top, 0);
    const int windowsBefore = KTWindow::getOpenWindows()->getCount();

    // A single click only selects; a double click below the rows opens nothing.
    view->mouseDown(KTMakePoint(20, top + 6), 0, 1);
    EXPECT_EQ(view->getSelectedClass(), a);
    // A point 100 below the frame hits no row. The selection is cleared, and the second click has
    // no class to open a window for.
    view->mouseDown(KTMakePoint(20, view->getFrame().height + 100), 0, 2);
    EXPECT_EQ(view->getSelectedClass(), nullptr);
    EXPECT_EQ(KTWindow::getOpenWindows()->getCount(), windowsBefore);

    view->mouseDown(KTMakePoint(20, top + 6), 0, 2);
    ASSERT_EQ(KTWindow::getOpenWindows()->getCount(), windowsBefore + 1);
    // Other windows may be open, so the new one is known by the class of its controller; the cast
    // gives nullptr for a controller of another kind.
    KTWindow* window = nullptr;
    KTList* open = KTWindow::getOpenWindows();
    for (int i = 0; i < open->getCount(); i++)
        if (KTCast<KTAllocationClassCtrl>(static_cast<KTWindow*>(open->getObjectAtIndex(i))->getWindowController()))
            window = static_cast<KTWindow*>(open->getObjectAtIndex(i));
    ASSERT_NE(window, nullptr);
    auto* controller = KTCast<KTAllocationClassCtrl>(window->getWindowController());
    EXPECT_EQ(controller->getShownClassDescription(), a);
    EXPECT_EQ(utf8Of(window->getTitle()), "AllocationProbeA");
    EXPECT_EQ(window->getContentSize().width, 400);
    EXPECT_EQ(window->getContentSize().height, 200);

    KTOutlineView* outline = controller->getOutlineView();
    ASSERT_NE(outline, nullptr);
    // The outline view lies in a view that itself lies in the scroll view, hence two steps up,
    // with a check for a missing superview in between.
    auto* scroll = KTCast<KTScrollView>(outline->getSuperview() ? outline->getSuperview()->getSuperview() : nullptr);
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->getAutoresizingMask(), 18);
    EXPECT_TRUE(scroll->hasVerticalScroller());
    EXPECT_TRUE(scroll->hasHorizontalScroller());
    EXPECT_NE(scroll->getHorizontalRulerView(), nullptr);
    EXPECT_EQ(outline->getRowHeight(), 18);
    EXPECT_EQ(outline->getOutlineViewDataSource(), controller);
    ASSERT_EQ(outline->getNumberOfColumns(), 2);
    KTTableColumn* address = outline->getTableColumnAtIndex(0);
    KTTableColumn* retains = outline->getTableColumnAtIndex(1);
    EXPECT_EQ(utf8Of(address->getTitle()), "Address");
    EXPECT_TRUE(address->isSortingAllowed());
    EXPECT_TRUE(address->isEditable());
    EXPECT_EQ(utf8Of(retains->getTitle()), "Retains");
    EXPECT_EQ(retains->getMinWidth(), 50);
    EXPECT_EQ(retains->getMaxWidth(), 50);
    EXPECT_EQ(outline->getVisibleItems()->getCount(), 0) << "instances are not tracked one by one";

    // From here on only the window is asked. The controller may be gone once its window has
    // closed, so the pointer to it must not be used again.
    window->close();
    EXPECT_EQ(window->getWindowController(), nullptr) << "the controller let go of its window";
    EXPECT_EQ(KTWindow::getOpenWindows()->getCount(), windowsBefore);
}
