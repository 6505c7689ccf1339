// The view tree: ordering, hit testing, coordinates, archives, undoable edits
// by name, membership in root views and view layers.
#include "KTViewTestSupport.h"

#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/KTRecordingCoder.h"
#include "KTFoundation/Model/KTEditingContext.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Controllers/KTViewController.h"
#include "KTUserInterface/Controls/KTToolBoxView.h"
#include "KTUserInterface/Text/KTTextFieldArrows.h"
#include "KTUserInterface/Views/KTInfoView.h"
#include "KTUserInterface/Graphics/KTCursor.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTUserInterface/Views/KTViewLayer.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Counts the reorderings it is asked for.
class TestReorderCountingView : public KTView {
    KT_DECLARE_CLASS(TestReorderCountingView)
public:
    // The count goes up before the base class does its work, so a call is counted whether or not
    // it changes the order. An unchanged count therefore means that the method was not called at
    // all.
    void reorderSubviews(KTList* order) override
    {
        ++reorders;
        KTView::reorderSubviews(order);
    }
    int reorders = 0;
};
KT_IMPLEMENT_CLASS(TestReorderCountingView, KTView)

// A clip view of another class: not an enclosing clip view.
class TestClipViewSubclass : public KTClipView {
    KT_DECLARE_CLASS(TestClipViewSubclass)
};
KT_IMPLEMENT_CLASS(TestClipViewSubclass, KTClipView)

// Writes which view joined or left a window.
class TestJoiningController : public KTViewController {
    KT_DECLARE_CLASS(TestJoiningController)
public:
    // Both hooks write into the journal shared through testJournal(), so a test has to clear it
    // first and can then compare the whole list to see how often and in which order they ran.
    void viewWasAddedToRootView() override { testJournal().push_back("controller added"); }
    void viewWillRemoveFromRootView() override { testJournal().push_back("controller removed"); }
};
KT_IMPLEMENT_CLASS(TestJoiningController, KTViewController)

// Counts the views of its class alive, so that a test sees an archive's
// views freed.
class TestLiveCountingView : public KTView {
    KT_DECLARE_CLASS(TestLiveCountingView)
public:
    // The constructor and the destructor are the only places that change the count, so it covers
    // views made by makeView() and views made by an unarchiver alike.
    TestLiveCountingView() { ++live; }
    ~TestLiveCountingView() override { --live; }
    // One count is shared by all instances. Tests compare it with a value read beforehand instead
    // of with zero, so views alive for other reasons do no harm.
    static inline int live = 0;
};
KT_IMPLEMENT_CLASS(TestLiveCountingView, KTView)

template <class T = KTView>
KTRef<T> makeView(_KTRect frame)
{
    // KTNewObject() hands over a reference that the KTRef adopts without adding another, so the
    // view is freed when the last KTRef goes, unless a superview or a responder link still holds
    // it.
    KTRef<T> view = KTRef<T>::adopt(KTNewObject<T>());
    view->setFrame(frame);
    return view;
}

// Gives an empty string when the block raises nothing, so a test that expects a name fails in its
// comparison instead of following a null exception.
std::string raisedName(const std::function<void()>& block)
{
    KTException* exception = KTCatchException(block);
    return exception ? exception->getName()->getCString() : "";
}

// Gives an empty string both when nothing is raised and when the exception has no reason. A search
// for any non-empty text in it then finds nothing, and the caller's check fails.
std::string raisedReason(const std::function<void()>& block)
{
    KTException* exception = KTCatchException(block);
    return exception && exception->getReason() ? exception->getReason()->getCString() : "";
}

using ViewTreeTest = ViewTest;

// Views of the framework's own classes are views to the view tree: a
// superview that goes lets go of each of them, so one that lives on (held by
// its controller) names no superview instead of a freed one.
TEST_F(ViewTreeTest, ASuperviewThatGoesUnlinksEveryKindOfSubview)
{
    // The table holds functions, not views, so each view is made in its own pass and freed at its
    // end. The casts give each lambda the return type KTView*, without which it would not convert
    // to the function pointer.
    const struct {
        const char* name;
        KTView* (*make)();
    } cases[] = {
        {"KTInfoView", [] { return static_cast<KTView*>(KTNewObject<KTInfoView>()); }},
        {"KTTextFieldArrows", [] { return static_cast<KTView*>(KTNewObject<KTTextFieldArrows>()); }},
        {"KTToolBoxView", [] { return static_cast<KTView*>(KTNewObject<KTToolBoxView>()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This reference lies outside the inner block, so the subview outlives the superview and
        // can still be asked about it.
        KTRef<KTView> subview = KTRef<KTView>::adopt(c.make());
        EXPECT_NE(KTCast<KTView>(subview.get()), nullptr) << "a view by its class description too";
        {
            // The block's end drops the test's only reference to the superview while the subview
            // is still attached. Removing the subview first would leave nothing to test.
            KTRef<KTView> superview = KTRef<KTView>::adopt(KTNewObject<KTView>());
            superview->addSubview(subview.get());
            ASSERT_EQ(subview->getSuperview(), superview.get());
        }
        // The pointer is only compared, not followed, so a stale superview shows up as a failed
        // expectation here and not as a crash.
        EXPECT_EQ(subview->getSuperview(), nullptr);
    }
}

TEST_F(ViewTreeTest, SendingToBackAndFrontReordersOnlyWhenSomethingMoves)
{
    KTRef<TestReorderCountingView> parent = makeView<TestReorderCountingView>(KTMakeRect(0, 0, 100, 100));
    KTRef<KTView> first = makeView(KTMakeRect(0, 0, 10, 10)), second = makeView(KTMakeRect(0, 0, 10, 10)),
                  last = makeView(KTMakeRect(0, 0, 10, 10));
    // The list runs from back to front: after the loop it is first, second, last, with first at
    // index 0 at the back.
    for (KTView* view : {first.get(), second.get(), last.get()})
        parent->addSubview(view);
    last->sendToBack();
    // The list is fetched once and read again after the later reordering, so the test also relies
    // on the parent changing this same list in place.
    KTList* subviews = parent->getSubviews();
    ASSERT_EQ(subviews->getCount(), 3);
    EXPECT_EQ(subviews->getObjectAtIndex(0), last.get());
    EXPECT_EQ(subviews->getObjectAtIndex(1), first.get());
    EXPECT_EQ(subviews->getObjectAtIndex(2), second.get());
    // One move, one reordering: [first, second, last] has become [last, first, second].
    EXPECT_EQ(parent->reorders, 1);
    // last is already at index 0 and second already at index 2, so neither call may reach
    // reorderSubviews() and the count stays at 1.
    last->sendToBack();
    second->bringToFront();
    EXPECT_EQ(parent->reorders, 1);
    // first moves from index 1 to index 2, which gives [last, second, first] and the second
    // counted reordering.
    first->bringToFront();
    EXPECT_EQ(subviews->getObjectAtIndex(2), first.get());
    EXPECT_EQ(parent->reorders, 2);
}

TEST_F(ViewTreeTest, InsertionsRelativeToAnotherViewFollowTheMode)
{
    // Each case starts from [a, b] and inserts relative to b. Above b gives [a, b, inserted], so
    // index 2; below b gives [a, inserted, b], so index 1. The front is index 2 and the back index
    // 0, and the mode 7 ends up at the back too.
    struct Case {
        KTViewOrderingMode mode;
        bool relativeIsSubview;
        int index;
    } cases[] = {
        {KTViewOrderedAbove, true, 2},
        {KTViewOrderedBelow, true, 1},
        {KTViewOrderedFront, true, 2},
        {KTViewOrderedBack, true, 0},
        {7, true, 0},
        // A relative view that is not a subview: at the back.
        {KTViewOrderedAbove, false, 0},
        {KTViewOrderedBelow, false, 0},
    };
    for (const Case& c : cases) {
        // A new parent for each case keeps the expected index independent of the insertions before
        // it.
        KTRef<KTView> parent = makeView(KTMakeRect(0, 0, 100, 100));
        KTRef<KTView> a = makeView(KTMakeRect(0, 0, 10, 10)), b = makeView(KTMakeRect(0, 0, 10, 10)),
                      stranger = makeView(KTMakeRect(0, 0, 10, 10)), inserted = makeView(KTMakeRect(0, 0, 10, 10));
        parent->addSubview(a.get());
        parent->addSubview(b.get());
        parent->addViewPositionedRelativeTo(inserted.get(), c.mode, c.relativeIsSubview ? b.get() : stranger.get());
        EXPECT_EQ(parent->getSubviews()->getIndexOfObjectIdenticalTo(inserted.get()), c.index) << "mode " << c.mode;
        // The insertion takes place in every case, even when the relative view is not a subview;
        // only the position differs.
        EXPECT_EQ(inserted->getSuperview(), parent.get());
    }
}

TEST_F(ViewTreeTest, HitTestingSkipsEmptyViewsAndPrefersTheFront)
{
    // In the parent's coordinates back covers 10 to 60 and front 30 to 80 on both axes. inner
    // starts at (5, 5) inside back, so it covers 15 to 25.
    KTRef<KTView> parent = makeView(KTMakeRect(0, 0, 100, 100));
    KTRef<KTView> back = makeView(KTMakeRect(10, 10, 50, 50));
    KTRef<KTView> front = makeView(KTMakeRect(30, 30, 50, 50));
    // The view has no width and is added last, so it lies in front of the others with its corner
    // exactly on the first tested point. It would win there if empty views were not skipped.
    KTRef<KTView> empty = makeView(KTMakeRect(40, 40, 0, 20));
    KTRef<KTView> inner = makeView(KTMakeRect(5, 5, 10, 10));
    parent->addSubview(back.get());
    parent->addSubview(front.get());
    parent->addSubview(empty.get());
    back->addSubview(inner.get());
    // (40, 40) lies in both back and front, and front wins. (20, 20) is (10, 10) within back and
    // so inside inner, while (12, 12) is (2, 2) within back and misses it. (95, 5) hits no subview
    // at all.
    struct Case {
        _KTPoint point;
        KTView* direct;
        KTView* deepest;
    } cases[] = {
        {KTMakePoint(40, 40), front.get(), front.get()},
        {KTMakePoint(20, 20), back.get(), inner.get()},
        {KTMakePoint(12, 12), back.get(), back.get()},
        {KTMakePoint(95, 5), nullptr, parent.get()},
    };
    for (const Case& c : cases) {
        // The direct search stops at the parent's own subviews and gives null when none is hit.
        // The deep search goes on into them and falls back to the parent itself.
        EXPECT_EQ(parent->getDirectSubviewForPoint(c.point), c.direct) << c.point.x << "," << c.point.y;
        EXPECT_EQ(parent->getSubviewForPoint(c.point), c.deepest) << c.point.x << "," << c.point.y;
    }
}

TEST_F(ViewTreeTest, PointsConvertThroughRootWindowAndScreen)
{
    KTRef<KTWindow> window = makeWindow();
    KTRootView* root = window->getRootView();
    // The root view is shifted by 22 in y within the window, so root and window coordinates differ
    // and a conversion that mixes them up is noticed.
    root->setFrame(KTMakeRect(0, 22, 200, 100));
    KTRef<KTView> outer = makeView(KTMakeRect(5, 5, 100, 80));
    KTRef<KTView> view = makeView(KTMakeRect(10, 20, 30, 30));
    root->addSubview(outer.get());
    outer->addSubview(view.get());
    // The origins on the way up are added: x is 1 + 10 + 5 = 16 and y is 1 + 20 + 5 = 26. The root
    // view's own origin is not part of this.
    const _KTPoint inRoot = view->transformPointToRootView(KTMakePoint(1, 1));
    EXPECT_EQ(inRoot.x, 16);
    EXPECT_EQ(inRoot.y, 26);
    // The root view's origin (0, 22) now counts as well, so y becomes 26 + 22 = 48 while x stays
    // at 16.
    const _KTPoint inWindow = view->transformPointToWindow(KTMakePoint(1, 1));
    EXPECT_EQ(inWindow.x, 16);
    EXPECT_EQ(inWindow.y, 48);
    // The window's content lies at (200, 100) on the screen.
    const _KTPoint onScreen = view->transformPointToScreen(KTMakePoint(1, 1));
    // Window coordinates plus the content's place on the screen: 16 + 200 = 216 and 48 + 100 =
    // 148.
    EXPECT_EQ(onScreen.x, 216);
    EXPECT_EQ(onScreen.y, 148);
    // The way back has to take off each offset added on the way out, so the starting point (1, 1)
    // returns.
    const _KTPoint back = view->transformPointFromScreen(onScreen);
    EXPECT_EQ(back.x, 1);
    EXPECT_EQ(back.y, 1);
    // The conversion stops at outer, so only the view's own origin (10, 20) is added.
    const _KTPoint inOuter = view->transformPointToView(KTMakePoint(1, 1), outer.get());
    EXPECT_EQ(inOuter.x, 11);
    EXPECT_EQ(inOuter.y, 21);
    // A detached view has no window to convert into.
    KTRef<KTView> detached = makeView(KTMakeRect(0, 0, 10, 10));
    EXPECT_EQ(raisedName([&] { detached->transformPointToScreen(KTMakePoint(0, 0)); }), "KTAssertionException");
}

TEST_F(ViewTreeTest, OnlyTheExactClipViewClassEncloses)
{
    KTRef<KTClipView> clip = makeView<KTClipView>(KTMakeRect(0, 0, 100, 100));
    KTRef<TestClipViewSubclass> subclass = makeView<TestClipViewSubclass>(KTMakeRect(0, 0, 100, 100));
    KTRef<KTView> inClip = makeView(KTMakeRect(0, 0, 10, 10)), inSubclass = makeView(KTMakeRect(0, 0, 10, 10));
    // Both subviews sit directly in their clip views, so the class of the superview is the only
    // difference between the two lookups.
    clip->addSubview(inClip.get());
    subclass->addSubview(inSubclass.get());
    EXPECT_EQ(inClip->getEnclosingClipView(), clip.get());
    EXPECT_EQ(inSubclass->getEnclosingClipView(), nullptr);
    // The search by class name does accept a subclass, so the same superview that does not count
    // as the enclosing clip view is found here.
    EXPECT_EQ(inSubclass->getSuperviewOfClassWithName(KTSTR("KTClipView")), subclass.get());
    EXPECT_EQ(inClip->getEnclosingScrollView(), nullptr);
}

TEST_F(ViewTreeTest, BrokenPreconditionsRaiseBeforeAnythingChanges)
{
    KTRef<KTView> parent = makeView(KTMakeRect(0, 0, 100, 100)), other = makeView(KTMakeRect(0, 0, 100, 100));
    KTRef<KTView> child = makeView(KTMakeRect(0, 0, 10, 10)), foreign = makeView(KTMakeRect(0, 0, 10, 10));
    parent->addSubview(child.get());
    other->addSubview(foreign.get());
    // The expression is the text of the failed condition as it appears in the exception's reason.
    // Rewording such a condition, or just changing its spacing, makes the case fail.
    struct Case {
        std::function<void()> call;
        const char* expression;
    } cases[] = {
        {[&] { parent->addSubview(child.get()); }, "!_subviews->containsObject(view)"},
        {[&] { parent->removeSubview(foreign.get()); }, "view->getSuperview()==this"},
    };
    for (const Case& c : cases) {
        const std::string reason = raisedReason(c.call);
        EXPECT_NE(reason.find(c.expression), std::string::npos) << reason;
        // After each refused call both trees must be as before: one subview in parent, and each
        // view still with its own superview. This holds only if the condition is checked before
        // the first change.
        EXPECT_EQ(parent->getSubviews()->getCount(), 1);
        EXPECT_EQ(child->getSuperview(), parent.get());
        EXPECT_EQ(foreign->getSuperview(), other.get());
    }
    // other has no superview, which removeFromSuperview() treats as a broken precondition, while
    // removeFromWindow() on the same view simply returns.
    EXPECT_EQ(raisedName([&] { other->removeFromSuperview(); }), "KTAssertionException");
    other->removeFromWindow(); // nothing without a superview
}

TEST_F(ViewTreeTest, UnfinishedOperationsSayTheyAreNotImplemented)
{
    KTRef<KTView> view = makeView(KTMakeRect(0, 0, 10, 10));
    // Until layers are enabled getViewLayers() returns null, and orderViewLayers() below would be
    // handed that null.
    view->setViewLayersEnabled(true);
    KTRef<KTViewLayer> layer = KTRef<KTViewLayer>::adopt(KTNewObject<KTViewLayer>());
    struct Case {
        // The name is looked for in the exception's reason, so it has to be spelled exactly as the
        // function reports itself.
        const char* name;
        std::function<void()> call;
    } cases[] = {
        {"sendToBackOf", [&] { view->sendToBackOf(view.get()); }},
        {"bringToFrontOf", [&] { view->bringToFrontOf(view.get()); }},
        {"orderViewLayers", [&] { view->orderViewLayers(view->getViewLayers()); }},
        {"orderSubviewsByLayers", [&] { view->orderSubviewsByLayers(); }},
        {"alignSubviewOriginsToViewGrid", [&] { view->alignSubviewOriginsToViewGrid(nullptr); }},
        {"alignSubviewSizesToViewGrid", [&] { view->alignSubviewSizesToViewGrid(nullptr); }},
        {"getOverviewImageWithSize", [&] { layer->getOverviewImageWithSize(KTMakeSize(10, 10)); }},
        {"invalidateOverviewImageCache", [&] { layer->invalidateOverviewImageCache(); }},
    };
    for (const Case& c : cases) {
        KTException* exception = KTCatchException(c.call);
        // Asserted, because the next lines read the exception's name and reason.
        ASSERT_NE(exception, nullptr) << c.name;
        EXPECT_STREQ(exception->getName()->getCString(), "KTNotImplementedException");
        // rfind() with start position 0 can match only at the very beginning, so this is a test
        // for a prefix. What follows "in " is left open.
        EXPECT_EQ(std::string(exception->getReason()->getCString()).rfind(std::string("Function ") + c.name + " not implemented yet in ", 0), 0u)
            << exception->getReason()->getCString();
    }
}

TEST_F(ViewTreeTest, SettingTheWindowIsReportedAsObsolete)
{
    // The capture has to exist before setWindow() is called, or the message would be missed.
    LogCapture log;
    KTRef<KTWindow> window = makeWindow();
    KTRef<KTView> view = makeView(KTMakeRect(0, 0, 10, 10));
    // The obsolete setter is still expected to work: the window is stored, and null takes it away
    // again. The view has no superview, so its effective window can only come from this call.
    view->setWindow(window.get());
    EXPECT_TRUE(log.contains("KTView::setWindow() is obsolete."));
    EXPECT_EQ(view->getWindow(), window.get());
    EXPECT_EQ(view->getEffectiveWindow(), window.get());
    view->setWindow(nullptr);
    EXPECT_EQ(view->getWindow(), nullptr);
}

TEST_F(ViewTreeTest, JoiningAndLeavingAWindowReachTheSubviewsAndTheController)
{
    // The journal outlives a single test and is compared as a whole below, so entries left from
    // elsewhere would make the comparisons fail.
    testJournal().clear();
    KTRef<KTWindow> window = makeWindow();
    KTRef<TestJoiningController> controller = KTRef<TestJoiningController>::adopt(KTNewObject<TestJoiningController>());
    KTRef<KTView> outer = makeView(KTMakeRect(0, 0, 50, 50));
    KTRef<KTView> inner = makeView(KTMakeRect(0, 0, 10, 10));
    // The controller is known only as the next responder of inner, one level below the view that
    // joins the window. It hears of the window only if the news travels down the tree and on to
    // the responder.
    inner->setNextResponder(controller.get());
    outer->addSubview(inner.get());
    // Adding inner to a view that is itself in no window is not a joining, so nothing is written
    // yet.
    EXPECT_TRUE(testJournal().empty());
    window->addView(outer.get());
    EXPECT_EQ(testJournal(), (std::vector<std::string>{"controller added"}));
    // Only outer is taken out, yet inner's controller must hear of it. The full list shows that
    // each message came once and in this order.
    outer->removeFromSuperview();
    EXPECT_EQ(testJournal(), (std::vector<std::string>{"controller added", "controller removed"}));
}

TEST_F(ViewTreeTest, SubviewsMoveToAnotherViewInTheirOrder)
{
    KTRef<KTView> source = makeView(KTMakeRect(0, 0, 100, 100)), target = makeView(KTMakeRect(0, 0, 100, 100));
    KTRef<KTView> a = makeView(KTMakeRect(0, 0, 10, 10)), b = makeView(KTMakeRect(0, 0, 10, 10));
    source->addSubview(a.get());
    source->addSubview(b.get());
    // The target ends with [a, b], the order they had in the source, and the source keeps an empty
    // list.
    source->moveSubviewsToView(target.get());
    EXPECT_EQ(source->getSubviews()->getCount(), 0);
    ASSERT_EQ(target->getSubviews()->getCount(), 2);
    EXPECT_EQ(target->getSubviews()->getObjectAtIndex(0), a.get());
    EXPECT_EQ(b->getSuperview(), target.get());
    // a still belongs to target here; the move takes it out of there without a separate removal,
    // which leaves only b behind.
    a->moveToSuperview(source.get());
    EXPECT_EQ(a->getSuperview(), source.get());
    EXPECT_EQ(target->getSubviews()->getCount(), 1);
}

TEST_F(ViewTreeTest, TheArchiveHoldsTheViewPartsInItsOrder)
{
    KTRef<KTView> parent = makeView(KTMakeRect(0, 0, 100, 100));
    KTRef<KTView> view = makeView(KTMakeRect(1, 2, 3, 4));
    // The view gets a superview so that the reference written for it can be told from a null one.
    parent->addSubview(view.get());
    KTRef<KTReferenceRecordingCoder> coder = KTRef<KTReferenceRecordingCoder>::adopt(KTReferenceRecordingCoder::make());
    view->encodeWithCoder(coder.get());
    // The coder notes each call in turn, so a part that encodeWithCoder() adds, drops, moves or
    // writes with another type changes this list. Code that reads the parts back in sequence has
    // to change along with it.
    EXPECT_EQ(coder->calls(), (std::vector<std::string>{"encodeBool", "encodeObjectReference", "encodeRect", "encodeInt",
                                  "encodeObjectReference", "encodeObject", "encodeBool", "encodeObject", "encodeInt",
                                  "encodeObjectReference", "encodeObject"}));
    // Entries count from 0: the fifth call refers to the superview and the eleventh and last
    // writes the list of subviews. The test of disagreeing links swaps that last entry and so
    // depends on its place.
    EXPECT_EQ(coder->entries[4].object, parent.get());
    EXPECT_EQ(coder->entries[10].object, view->getSubviews());
}

TEST_F(ViewTreeTest, AViewTreeComesBackFromItsArchive)
{
    KTRef<KTView> parent = makeView(KTMakeRect(0, 0, 100, 100));
    KTRef<KTView> child = makeView(KTMakeRect(10, 20, 30, 40));
    parent->addSubview(child.get());
    parent->setAutoresizingMask(KTViewWidthSizable | KTViewMinYMargin);
    parent->setAutoresizesSubviews(true);
    parent->setAcceptsFirstMouse(true);
    parent->setToolTip(KTSTR("Gain"));
    parent->setToolTipLocation(2);
    // The child does not lead back to the parent through its own responder or subviews, so this
    // link is accepted on reading. The opposite link, from child to parent, is refused.
    parent->setNextResponder(child.get());
    // The temporary reference to the cursor ends with this statement, so the view must hold the
    // cursor itself for it to be there when the archive is written.
    parent->setCursor(KTRef<KTCursor>::adopt(KTNewObject<KTCursor>()).get());
    KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
    KTData* data = archiver->getDataForRootObject(parent.get());
    ASSERT_NE(data, nullptr);
    KTRef<KTUnarchiver> unarchiver = KTRef<KTUnarchiver>::adopt(KTNewObject<KTUnarchiver>());
    // The cast gives null both when nothing was read and when the root is not a view, so the
    // assertion below covers the two.
    auto* copy = KTCast<KTView>(unarchiver->getRootObjectForData(data));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getFrame().width, 100);
    EXPECT_EQ(copy->getAutoresizingMask(), KTViewWidthSizable | KTViewMinYMargin);
    // The source was set to true, yet the copy is expected to say false: this flag does not come
    // back from the archive, unlike the mask and the first mouse setting around it.
    EXPECT_FALSE(copy->autoresizesSubviews());
    EXPECT_TRUE(copy->acceptsFirstMouse());
    EXPECT_STREQ(copy->getToolTip()->getCString(), "Gain");
    EXPECT_EQ(copy->getToolTipLocation(), 2);
    EXPECT_NE(copy->getCursor(), nullptr);
    ASSERT_EQ(copy->getSubviews()->getCount(), 1);
    auto* copiedChild = KTCast<KTView>(copy->getSubviews()->getObjectAtIndex(0));
    ASSERT_NE(copiedChild, nullptr);
    // The link must lead to the copied parent. The original parent is still alive here, so the
    // comparison tells the two apart.
    EXPECT_EQ(copiedChild->getSuperview(), copy);
    EXPECT_EQ(copiedChild->getFrame().y, 20);
    // The child was written both as a subview and as the next responder. Both have to come back as
    // one and the same object, not as two copies.
    EXPECT_EQ(copy->getNextResponder(), copiedChild);
}

// A view retains its next responder and nothing clears it when the tree
// goes: an archived next responder that leads back to the view (through next
// responders and subviews) is refused, and the read's views are freed; one
// that leads elsewhere is read, and the tree is freed with its last
// reference.
TEST_F(ViewTreeTest, ArchivedNextRespondersThatLeadBackAreRefusedAndFreed)
{
    // link ties the three views together before they are archived, and refused says whether
    // reading must then give no root. The last case goes one way only, from child to sibling, and
    // so forms no loop.
    struct Case {
        const char* what;
        std::function<void(KTView* parent, KTView* child, KTView* sibling)> link;
        bool refused;
    };
    const Case cases[] = {
        {"a view its own next responder", [](KTView* parent, KTView*, KTView*) { parent->setNextResponder(parent); }, true},
        {"a subview whose next responder is its superview",
            [](KTView* parent, KTView* child, KTView*) { child->setNextResponder(parent); }, true},
        {"two siblings each the other's next responder",
            [](KTView*, KTView* child, KTView* sibling) {
                child->setNextResponder(sibling);
                sibling->setNextResponder(child);
            },
            true},
        {"a subview whose next responder is its sibling", [](KTView*, KTView* child, KTView* sibling) { child->setNextResponder(sibling); },
            false},
    };
    for (const Case& c : cases) {
        // Read anew in each pass, so the later checks see only the views this case has made.
        const int before = TestLiveCountingView::live;
        KTData* data = nullptr;
        {
            // Declared first, the pool is destroyed last in the block, after the references to the
            // views and the archiver. What it still holds is let go before the count is checked.
            ScopedPool pool;
            KTRef<TestLiveCountingView> parent = makeView<TestLiveCountingView>(KTMakeRect(0, 0, 100, 100));
            KTRef<TestLiveCountingView> child = makeView<TestLiveCountingView>(KTMakeRect(0, 0, 10, 10));
            KTRef<TestLiveCountingView> sibling = makeView<TestLiveCountingView>(KTMakeRect(20, 0, 10, 10));
            parent->addSubview(child.get());
            parent->addSubview(sibling.get());
            c.link(parent.get(), child.get(), sibling.get());
            KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
            data = archiver->getDataForRootObject(parent.get());
            // The data has to outlive the pool of this block, as it is read in the next one; the
            // release after that block balances this.
            data->retain();
            // The loops made by link would keep the views alive after the test's references are
            // gone, so the links are cut by hand once the archive is written.
            for (KTView* view : {(KTView*)parent.get(), (KTView*)child.get(), (KTView*)sibling.get()})
                view->setNextResponder(nullptr);
        }
        // If any archived view were still alive, the counts after reading would say nothing about
        // the views read, so the test stops here.
        ASSERT_EQ(TestLiveCountingView::live, before) << c.what << ": the views archived are gone";
        {
            ScopedPool pool;
            LogCapture quiet;
            KTRef<KTUnarchiver> unarchiver = KTRef<KTUnarchiver>::adopt(KTNewObject<KTUnarchiver>());
            auto* copy = KTCast<KTView>(unarchiver->getRootObjectForData(data));
            // A refused archive shows itself as a null root, so the copy must be missing exactly
            // in the cases marked as refused.
            EXPECT_EQ(copy == nullptr, c.refused) << c.what;
            if (copy) {
                // Three more than before: parent, child and sibling, each read once although the
                // sibling is both a subview and a next responder.
                EXPECT_EQ(TestLiveCountingView::live, before + 3) << c.what;
                copy->responderHierarchyWillBeReleased();
            }
        }
        data->release();
        // In the refused cases the test never gets hold of the views, so the reading side alone
        // must undo the loops it has built. A loop left standing would show as a count above the
        // earlier one.
        EXPECT_EQ(TestLiveCountingView::live, before) << c.what << ": every view read is freed";
    }
}

TEST_F(ViewTreeTest, ADecodedTreeWhoseLinksDisagreeIsRefused)
{
    // A subview that names another superview.
    KTRef<KTView> stranger = makeView(KTMakeRect(0, 0, 10, 10));
    KTRef<KTView> owner = makeView(KTMakeRect(0, 0, 10, 10));
    // The link is set directly and not through addSubview(), so the stranger names a superview
    // other than the view whose list it is put into below.
    stranger->_setSuperview(owner.get());
    KTRef<KTReferenceRecordingCoder> coder = KTRef<KTReferenceRecordingCoder>::adopt(KTReferenceRecordingCoder::make());
    KTRef<KTView> source = makeView(KTMakeRect(0, 0, 50, 50));
    source->encodeWithCoder(coder.get());
    // The last entry is the list of subviews. The entry owns a reference to its object, so the old
    // list is released and the new one retained; the null argument ends the list's contents.
    coder->entries.back().object->release();
    coder->entries.back().object = KTList::createWithObjects(stranger.get(), nullptr)->retain();
    KTRef<KTView> decoded = KTRef<KTView>::adopt(KTNewObject<KTView>());
    // The two steps of reading are called by hand in this order, and the refusal is looked for
    // only after both.
    decoded->initWithCoder(coder.get());
    decoded->awakeAfterUsingCoder(coder.get());
    // The refusal is noted in the coder as a reason; no exception is expected.
    EXPECT_NE(coder->getReasonString(), nullptr);
    // Comes before the check of the stranger, so that letting go of the refused view's objects is
    // covered too: it must not cut a link that belongs to owner.
    decoded->releaseObjects();
    // The stranger's own superview was left alone.
    EXPECT_EQ(stranger->getSuperview(), owner.get());
    // owner is declared after the stranger, so its reference is dropped first. Clearing the link
    // by hand keeps the stranger from naming a view that is gone.
    stranger->_setSuperview(nullptr);
}

TEST_F(ViewTreeTest, UndoingAnAddedSubviewRemovesItAgain)
{
    KTRef<KTView> parent = makeView(KTMakeRect(0, 0, 100, 100));
    KTRef<KTView> child = makeView(KTMakeRect(0, 0, 10, 10));
    KTRef<KTEditingContext> context = KTRef<KTEditingContext>::adopt(KTNewObject<KTEditingContext>());
    KTRef<KTUndoManager> manager = KTRef<KTUndoManager>::adopt(KTNewObject<KTUndoManager>());
    context->setUndoManager(manager.get());
    // The parent is never handed the undo manager itself. The context knows both, and that is how
    // an edit of the parent comes to be undone by this manager.
    context->addObject(parent.get());
    // By name, as the undo manager replays edits.
    KTMethodInvocation::createWithParameters(parent.get(), "_editSubviewsByAddingView", "v@", child.get())->invoke();
    EXPECT_EQ(child->getSuperview(), parent.get());
    manager->newUndoFrame();
    manager->undo();
    // Undoing has to take back both sides of the link, the entry in the parent's list and the
    // child's superview.
    EXPECT_EQ(parent->getSubviews()->getCount(), 0);
    EXPECT_EQ(child->getSuperview(), nullptr);
    context->responderHierarchyWillBeReleased();
}

TEST_F(ViewTreeTest, ViewLayersNameTheirViewsUpTheTree)
{
    KTRef<KTView> panel = makeView(KTMakeRect(0, 0, 100, 100));
    KTRef<KTView> group = makeView(KTMakeRect(0, 0, 50, 50));
    KTRef<KTView> knob = makeView(KTMakeRect(0, 0, 10, 10));
    panel->addSubview(group.get());
    group->addSubview(knob.get());
    // Without layers enabled the answer is null, not an empty list, and it is null again once they
    // are disabled at the end.
    EXPECT_EQ(panel->getViewLayers(), nullptr);
    panel->setViewLayersEnabled(true);
    KTRef<KTViewLayer> layer = KTRef<KTViewLayer>::adopt(KTNewObject<KTViewLayer>());
    // Only group is put into the layer. knob lies inside group and is not named by the layer
    // itself.
    layer->addView(group.get());
    panel->addViewLayer(layer.get());
    // This lookup asks only for views that a layer names itself, so group is found and knob is
    // not.
    EXPECT_EQ(panel->getViewLayerForSubview(group.get()), layer.get());
    EXPECT_EQ(panel->getViewLayerForSubview(knob.get()), nullptr);
    // The knob's superview is in no layer of its own; the group is.
    EXPECT_EQ(knob->getViewLayer(), layer.get());
    // The panel holds the layer but is in none, and there is nothing above it to search.
    EXPECT_EQ(panel->getViewLayer(), nullptr);
    panel->removeViewLayer(layer.get());
    // The layer was never told to drop group, but a layer that the panel no longer holds is not
    // found from below.
    EXPECT_EQ(knob->getViewLayer(), nullptr);
    panel->setViewLayersEnabled(false);
    EXPECT_EQ(panel->getViewLayers(), nullptr);
}

} // namespace
