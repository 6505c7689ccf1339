// The clip view: its document offset, its layout of scrollers, rulers, corner
// and client inside the enclosing frame, installing and taking down its
// pieces, forwarding to the document view and its archive.
#include "KTViewTestSupport.h"
#include "Support/KTGeometryTestSupport.h"
#include "Support/KTObjectTestSupport.h"

#include "KTFoundation/Archives/KTKeyValueArchiver.h"
#include "KTFoundation/Archives/KTKeyValueUnarchiver.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTData.h"
#include "KTUserInterface/Controls/KTScroller.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTUserInterface/Views/KTRulerView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records the actions and drag messages that reach it; a drag message may be
// sent back up to its superview while it is being handled.
class TestDocumentView : public KTView {
    KT_DECLARE_CLASS(TestDocumentView)
public:
    // The name is copied into a std::string, so the list stays readable after the action itself is
    // gone.
    void handleAction(KTAction* action) override { actions.push_back(action->getName()->getCString()); }
    int draggingEntered(KTDraggingInfo* info) override
    {
        ++dragsEntered;
        // The superview is the clip view once this view is its document, so sending back re-enters
        // the method that is still forwarding. Otherwise the answer is 1, which can't be confused
        // with the container's 7.
        return sendsDragBack ? getSuperview()->draggingEntered(info) : 1;
    }
    std::vector<std::string> actions;
    int dragsEntered = 0;
    bool sendsDragBack = false;
};
KT_IMPLEMENT_CLASS(TestDocumentView, KTView)

// The clip view's superresponder: answers drag messages with 7.
class TestContainerView : public KTView {
    KT_DECLARE_CLASS(TestContainerView)
public:
    int draggingEntered(KTDraggingInfo*) override
    {
        ++dragsEntered;
        // A value that differs from the document view's 1, so the return value alone tells which
        // view answered.
        return 7;
    }
    int dragsEntered = 0;
};
KT_IMPLEMENT_CLASS(TestContainerView, KTView)

// A ruler of another thickness.
class TestThickRuler : public KTRulerView {
    KT_DECLARE_CLASS(TestThickRuler)
public:
    // Differs from the 15 that a plain KTRulerView takes up in the layouts below, so a mix-up of
    // the two rulers' thicknesses shows in the expected frames.
    float getRulerWidth() override { return 20; }
};
KT_IMPLEMENT_CLASS(TestThickRuler, KTRulerView)

#define EXPECT_RECT(actual, x, y, w, h) EXPECT_EQ(describe(actual), describe(KTMakeRect(x, y, w, h)))

KTRef<KTView> documentOfSize(float width, float height)
{
    // The caller gets the only reference. Several tests pass the result straight on as a
    // temporary, so the document then lives on only through the reference the clip view takes.
    KTRef<KTView> document = make<KTView>();
    document->setFrame(KTMakeRect(0, 0, width, height));
    return document;
}

// Members are destroyed in reverse order: the clip view's reference goes first, then the
// container's, and the pool drains last, after the views have let go.
class ClipViewTest : public testing::Test {
protected:
    ScopedPool pool;
    KTRef<TestContainerView> container = make<TestContainerView>();
    KTRef<KTClipView> clip = make<KTClipView>();

    // The autoresizing tests pass this same 400 by 300 as the old superview size.
    void SetUp() override { container->setFrame(KTMakeRect(0, 0, 400, 300)); }
    // The clip view in the container with its enclosing frame.
    void install(_KTRect enclosing)
    {
        // The superview comes first because the clip view puts its scrollers and ruler clip views
        // there as its own siblings. Laying out with a vertical ruler but no superview throws, as
        // a test below shows.
        container->addSubview(clip.get());
        clip->setEnclosingFrame(enclosing);
    }
    // Counts the clip view itself along with the pieces it has placed beside it.
    int containerSubviewCount() const { return container->getSubviews()->getCount(); }
};

TEST_F(ClipViewTest, OffsetsAreWholeNumbersKeptInsideTheDocument)
{
    // The largest offset is the document's size less the clip view's: for a 1000 by 800 document,
    // 1000 - 200 = 800 across and 800 - 100 = 700 down.
    install(KTMakeRect(0, 0, 200, 100));
    struct Case {
        float documentWidth, documentHeight;
        _KTPoint asked;
        _KTPoint expected;
    } cases[] = {
        {1000, 800, {-5, -5}, {0, 0}},
        {1000, 800, {5000, 5000}, {800, 700}}, // the document's end meets the clip view's end
        {1000, 800, {10.7f, 3.2f}, {10, 3}},   // truncated
        {1000, 800, {-0.5f, 699.9f}, {0, 699}},
        {150, 50, {30, 30}, {0, 0}},           // smaller than the clip view: offset 0
        {150, 800, {30, 30}, {0, 30}},
    };
    for (const Case& c : cases) {
        // The same clip view serves all cases, so each round replaces the document of the round
        // before.
        clip->setDocumentView(documentOfSize(c.documentWidth, c.documentHeight).get());
        clip->setDocumentViewOffset(c.asked);
        const _KTPoint offset = clip->getDocumentViewOffset();
        EXPECT_EQ(offset.x, c.expected.x) << c.asked.x;
        EXPECT_EQ(offset.y, c.expected.y) << c.asked.y;
        // Scrolling moves the document's frame origin to the negated offset. Where 0 is expected
        // the right side is negative zero, which compares equal to 0.
        EXPECT_EQ(clip->getDocumentView()->getFrame().x, -c.expected.x);
    }
}

TEST_F(ClipViewTest, SettingTheCurrentOffsetRedisplaysNothing)
{
    install(KTMakeRect(0, 0, 200, 100));
    clip->setDocumentView(documentOfSize(1000, 800).get());
    // Stored as (10, 3), the whole-number offset that the next call asks for again.
    clip->setDocumentViewOffset(KTMakePoint(10.7f, 3.2f));
    // Drops what the set-up has queued, so the count below belongs to the one call that follows.
    container->getInvalidRects()->removeAllElements();
    clip->setDocumentViewOffset(KTMakePoint(10, 3));
    EXPECT_EQ(container->getInvalidRects()->getCount(), 0);
    // The counter-check: a move of a single unit does queue a rectangle in the container, so the 0
    // above means the call was skipped and not that nothing is ever recorded here.
    clip->setDocumentViewOffset(KTMakePoint(11, 3));
    EXPECT_GT(container->getInvalidRects()->getCount(), 0);
}

TEST_F(ClipViewTest, AHeightSizableDocumentTakesTheClipViewsHeightOnlyWithoutVerticalScroller)
{
    install(KTMakeRect(0, 0, 200, 100));
    KTRef<KTView> document = documentOfSize(300, 400);
    // Set before the document is installed, because the height is checked right after installation
    // with no further layout call.
    document->setAutoresizingMask(KTViewHeightSizable);
    clip->setDocumentView(document.get());
    EXPECT_EQ(document->getFrame().height, 100);
    // Only the height is sizable, so the width stays at 300 although the clip view is 200 wide.
    EXPECT_EQ(document->getFrame().width, 300);

    // A new document is needed because the first one has already been shrunk to a height of 100.
    KTRef<KTView> tall = documentOfSize(300, 400);
    tall->setAutoresizingMask(KTViewHeightSizable);
    clip->setHasVerticalScroller(true);
    clip->setDocumentView(tall.get());
    // With a vertical scroller the document keeps its 400 units, which leaves 300 to scroll
    // through in a clip view 100 high.
    EXPECT_EQ(tall->getFrame().height, 400);
}

// W = 15; enclosing frame (10, 20, 300, 200).
TEST_F(ClipViewTest, ScrollersLeaveTheCornerWhileWindowAligned)
{
    struct Case {
        bool vertical, horizontal, aligned;
        // The scrollers sit at x = 10 + 300 - 15 = 295 and y = 20 + 200 - 15 = 205. Stopping short
        // of the corner takes off 14: 200 - 14 = 186 high, 300 - 14 = 286 wide. The clip view
        // loses the full 15 on each side that has a scroller. An empty frame stands for a scroller
        // that is absent and isn't compared.
        _KTRect verticalFrame, horizontalFrame, clipFrame;
    } cases[] = {
        // one scroller stops W - 1 short of the corner while window-aligned...
        {true, false, true, {295, 20, 15, 186}, {}, {10, 20, 285, 200}},
        {false, true, true, {}, {10, 205, 286, 15}, {10, 20, 300, 185}},
        // ...and runs to it otherwise
        {true, false, false, {295, 20, 15, 200}, {}, {10, 20, 285, 200}},
        {false, true, false, {}, {10, 205, 300, 15}, {10, 20, 300, 185}},
        // two scrollers always share the corner square
        {true, true, false, {295, 20, 15, 186}, {10, 205, 286, 15}, {10, 20, 285, 185}},
    };
    for (const Case& c : cases) {
        // Each case gets a new superview and clip view, so no scroller or flag carries over from
        // the case before.
        KTRef<KTView> box = make<KTView>();
        KTRef<KTClipView> view = make<KTClipView>();
        box->addSubview(view.get());
        view->setWindowAligned(c.aligned);
        view->setEnclosingFrame(KTMakeRect(10, 20, 300, 200));
        view->setHasVerticalScroller(c.vertical);
        view->setHasHorizontalScroller(c.horizontal);
        SCOPED_TRACE(describe(c.clipFrame));
        if (c.vertical) {
            // Ends the test here on null, before the lines below dereference the scroller.
            ASSERT_NE(view->getVerticalScroller(), nullptr);
            EXPECT_EQ(describe(view->getVerticalScroller()->getFrame()), describe(c.verticalFrame));
            // The scroller is a sibling of the clip view, not a subview of it, and finds its way
            // back through its own clip view link.
            EXPECT_EQ(view->getVerticalScroller()->getSuperview(), box.get());
            EXPECT_EQ(view->getVerticalScroller()->getClipView(), view.get());
        }
        if (c.horizontal) {
            EXPECT_EQ(describe(view->getHorizontalScroller()->getFrame()), describe(c.horizontalFrame));
        }
        EXPECT_EQ(describe(view->getFrame()), describe(c.clipFrame));
    }
}

TEST_F(ClipViewTest, ZoomButtonFramesKeepTheResizeCornerOfASizableWindow)
{
    // Both scopes are declared ahead of the loop, so they outlive every window made inside it.
    HeadlessLoopScope loop;
    RecordingApplicationScope application;
    struct Case {
        bool sizable;
        // The enclosing frame's right edge is 310. A fixed-size window puts the button at 310 - 15
        // = 295, while a sizable one keeps another 15 free for the resize corner: 280.
        float horizontalZoomOutX;
    } cases[] = {{true, 280}, {false, 295}};
    for (const Case& c : cases) {
        KTRef<KTWindow> window = make<KTWindow>();
        window->initWithStyleMask(KTClosableWindowMask);
        window->setIsWidthSizable(c.sizable);
        window->setIsHeightSizable(c.sizable);
        KTRef<KTClipView> view = make<KTClipView>();
        // The view must be in its window before the frames are asked for, since the window's
        // sizability decides the result.
        window->addView(view.get());
        view->setEnclosingFrame(KTMakeRect(10, 20, 300, 200));
        const _KTRect out = view->getHorizontalZoomOutButtonFrame();
        EXPECT_RECT(out, c.horizontalZoomOutX, 205, 15, 15);
        // The two buttons overlap by one unit.
        EXPECT_RECT(view->getHorizontalZoomInButtonFrame(), c.horizontalZoomOutX - 14, 205, 15, 15);
    }
    // Vertically: the zoom-out button above the corner square, one unit higher
    // while window-aligned, the zoom-in button overlapping it by one.
    install(KTMakeRect(10, 20, 300, 200));
    // Gives y = 190. The clip view was never told to be window-aligned, so this also shows that
    // alignment is on by default.
    EXPECT_RECT(clip->getVerticalZoomOutButtonFrame(), 295, 20 + 200 - 30 + 1 - 1, 15, 15);
    EXPECT_RECT(clip->getVerticalZoomInButtonFrame(), 295, 190 - 14, 15, 15);
    clip->setWindowAligned(false);
    // Without alignment the one-unit lift is gone, so the button moves down from 190 to 191.
    EXPECT_RECT(clip->getVerticalZoomOutButtonFrame(), 295, 191, 15, 15);
}

TEST_F(ClipViewTest, RulerClipViewsCornerViewAndDocumentShareTheEnclosingFrame)
{
    install(KTMakeRect(10, 20, 300, 200));
    KTRef<KTRulerView> horizontal = make<KTRulerView>();
    KTRef<TestThickRuler> vertical = make<TestThickRuler>();
    KTRef<KTView> corner = make<KTView>();
    // Given before either ruler exists. The 20 by 15 frame checked below depends on both rulers,
    // so later setters must lay the corner out again.
    clip->setCornerView(corner.get());
    clip->setHasHorizontalScroller(true);
    clip->setHasVerticalScroller(true);
    clip->setHorizontalRulerView(horizontal.get());
    clip->setVerticalRulerView(vertical.get());
    // Installed after the rulers, so their lengths have to be updated when the document arrives
    // and not just when a ruler is set.
    clip->setDocumentView(documentOfSize(1000, 1000).get());

    // Each ruler is the document view of a clip view of its own, which lies beside the main clip
    // view and has it as master. That is how a ruler can scroll along with the document.
    KTClipView* top = clip->getHorizontalRulerClipView();
    KTClipView* left = clip->getVerticalRulerClipView();
    ASSERT_NE(top, nullptr);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(top->getSuperview(), container.get());
    EXPECT_EQ(top->getMasterClipView(), clip.get());
    EXPECT_EQ(top->getDocumentView(), horizontal.get());
    // Right of the vertical ruler, short of the vertical scroller.
    EXPECT_RECT(top->getFrame(), 30, 20, 300 - 15 - 20, 15);
    // Below the horizontal ruler, W short of the horizontal scroller.
    EXPECT_RECT(left->getFrame(), 10, 35, 20, 200 - 15 - 15);
    // The corner fills the square where the rulers meet: as wide as the vertical ruler (20) and as
    // high as the horizontal one (15).
    EXPECT_RECT(corner->getFrame(), 10, 20, 20, 15);
    // What remains after scrollers and rulers: origin (10 + 20, 20 + 15), width 300 - 15 - 20 =
    // 265, height 200 - 15 - 15 = 170.
    EXPECT_RECT(clip->getFrame(), 30, 35, 285 - 20, 185 - 15);
    // The rulers take the document's length.
    EXPECT_EQ(horizontal->getFrame().width, 1000);
    EXPECT_EQ(vertical->getFrame().height, 1000);
}

TEST_F(ClipViewTest, TheVerticalRulerLeavesRoomForAHorizontalScrollerWhoeverPlacesIt)
{
    install(KTMakeRect(0, 0, 300, 200));
    // Turned off before the scroller is handed over, so the clip view never places it.
    clip->setMaintainsHorizontalScrollerGeometry(false);
    KTRef<KTScroller> scroller = make<KTScroller>();
    clip->setHorizontalScroller(scroller.get());
    KTRef<KTRulerView> ruler = make<KTRulerView>();
    clip->setVerticalRulerView(ruler.get());
    // The ruler ends at 200 - 15 = 185 although the scroller was never given a frame in this test.
    EXPECT_RECT(clip->getVerticalRulerClipView()->getFrame(), 0, 0, 15, 185);
    // Not placed by the clip view: the clip view takes the full height.
    EXPECT_EQ(clip->getFrame().height, 200);
}

TEST_F(ClipViewTest, AVerticalRulerWithoutItsClipViewFailsTheLayout)
{
    KTRef<KTRulerView> ruler = make<KTRulerView>();
    clip->setVerticalRulerView(ruler.get()); // no superview: no ruler clip view
    // Setting the ruler alone goes through; the layout started by the enclosing frame is what
    // throws. The helper hands back the exception, or null if there was none.
    KTException* exception = KTCatchException([&] { clip->setEnclosingFrame(KTMakeRect(0, 0, 100, 100)); });
    ASSERT_NE(exception, nullptr);
    // Looks for the failed condition in the reason, so an exception from some other cause doesn't
    // pass.
    EXPECT_NE(std::string(exception->getReason()->getCString()).find("getVerticalRulerClipView()"), std::string::npos);
}

TEST_F(ClipViewTest, AClipViewWithAMasterIsPlacedByIt)
{
    // Laid out while there is no master yet, which gives the frame that has to survive the calls
    // below.
    install(KTMakeRect(0, 0, 200, 100));
    KTRef<KTClipView> master = make<KTClipView>();
    clip->setMasterClipView(master.get());
    clip->setEnclosingFrame(KTMakeRect(50, 50, 20, 20));
    EXPECT_RECT(clip->getFrame(), 0, 0, 200, 100);
    // Autoresizing leaves it alone while the master maintains ruler geometry.
    clip->setAutoresizingMask(KTViewWidthSizable);
    // Without a master the 100 units of growth would widen the view from 200 to 300, as in the
    // next test.
    clip->adjust(KTMakeSize(400, 300), KTMakeSize(500, 300));
    EXPECT_RECT(clip->getFrame(), 0, 0, 200, 100);
    // The local master is released before the fixture's clip view, so the link is cut while both
    // still exist.
    clip->setMasterClipView(nullptr);
}

TEST_F(ClipViewTest, AutoresizingMovesTheEnclosingFrame)
{
    install(KTMakeRect(0, 0, 200, 100));
    clip->setHasVerticalScroller(true);
    clip->setAutoresizingMask(KTViewWidthSizable | KTViewHeightSizable);
    // Called directly with the old and new superview sizes; the container's own frame doesn't
    // change. The growth of 100 by 50 goes entirely into the enclosing frame, 200 by 100 becoming
    // 300 by 150.
    clip->adjust(KTMakeSize(400, 300), KTMakeSize(500, 350));
    EXPECT_RECT(clip->getEnclosingFrame(), 0, 0, 300, 150);
    // The scroller is laid out again from the new enclosing frame: x = 300 - 15 = 285, height 150
    // - 14 = 136 while window-aligned.
    EXPECT_RECT(clip->getVerticalScroller()->getFrame(), 285, 0, 15, 136);
    EXPECT_RECT(clip->getFrame(), 0, 0, 285, 150);
}

TEST_F(ClipViewTest, AHorizontalClientSitsAboveAndFollowsHorizontally)
{
    install(KTMakeRect(0, 0, 300, 200));
    clip->setDocumentView(documentOfSize(1000, 1000).get());
    KTRef<KTClipView> client = make<KTClipView>();
    container->addSubview(client.get());
    // Only the height of 30 survives: once it is a client, its master sets the position and width.
    client->setEnclosingFrame(KTMakeRect(0, 0, 50, 30));
    client->setDocumentView(documentOfSize(200, 30).get());
    clip->setHorizontalClient(client.get());
    EXPECT_EQ(client->getMasterClipView(), clip.get());
    EXPECT_RECT(client->getFrame(), 0, 0, 300, 30);
    EXPECT_RECT(clip->getFrame(), 0, 30, 300, 170);
    // The client's document takes the document's width and its offset x.
    clip->setDocumentViewOffset(KTMakePoint(120, 40));
    // The client's document was made 200 wide. Without the same 1000 as the main document, it
    // couldn't reach an offset of 120 in a client 300 wide.
    EXPECT_EQ(client->getDocumentView()->getFrame().width, 1000);
    EXPECT_EQ(client->getDocumentViewOffset().x, 120);
    // The vertical offset of 40 is not passed on; a horizontal client follows sideways only.
    EXPECT_EQ(client->getDocumentViewOffset().y, 0);
    clip->setHorizontalClient(nullptr);
    EXPECT_EQ(client->getMasterClipView(), nullptr);
}

TEST_F(ClipViewTest, SettingANewRulerTakesDownTheEarlierRulersClipView)
{
    install(KTMakeRect(0, 0, 300, 200));
    KTRef<KTRulerView> first = make<KTRulerView>();
    KTRef<KTRulerView> second = make<KTRulerView>();
    // The count with no pieces installed, which the last check must come back to.
    const int alone = containerSubviewCount();
    clip->setHorizontalRulerView(first.get());
    EXPECT_EQ(containerSubviewCount(), alone + 1);
    // Keeps the replaced clip view alive, so the identity check below compares against a live
    // object and not an address that may have been used again.
    KTRef<KTClipView> stale = KTRef<KTClipView>::retain(clip->getHorizontalRulerClipView());
    clip->setHorizontalRulerView(second.get());
    // An unchanged count means one clip view came and one went; a leftover would make it two above
    // the baseline.
    EXPECT_EQ(containerSubviewCount(), alone + 1);
    EXPECT_EQ(first->getSuperview(), nullptr);
    EXPECT_FALSE(container->getSubviews()->containsObjectIdenticalTo(stale.get()));
    EXPECT_EQ(second->getEnclosingClipView()->getSuperview(), container.get());
    clip->setHorizontalRulerView(nullptr);
    EXPECT_EQ(containerSubviewCount(), alone);
}

TEST_F(ClipViewTest, MovingToAnotherSuperviewTakesThePiecesAlong)
{
    install(KTMakeRect(0, 0, 300, 200));
    KTRef<KTRulerView> ruler = make<KTRulerView>();
    clip->setHasVerticalScroller(true);
    clip->setVerticalRulerView(ruler.get());
    KTScroller* scroller = clip->getVerticalScroller();
    // The clip view, its scroller and the ruler's clip view. The ruler itself sits inside the last
    // and isn't counted.
    ASSERT_EQ(containerSubviewCount(), 3);

    KTRef<KTView> other = make<KTView>();
    clip->moveToSuperview(other.get());
    EXPECT_EQ(containerSubviewCount(), 0);
    EXPECT_EQ(other->getSubviews()->getCount(), 3);
    EXPECT_EQ(scroller->getSuperview(), other.get());
    // The move keeps the same scroller object and its link instead of building a new one.
    EXPECT_EQ(scroller->getClipView(), clip.get());
    EXPECT_EQ(ruler->getEnclosingClipView()->getSuperview(), other.get());

    // Unlike the move, a plain removal takes the pieces out of the superview and cuts the
    // scroller's link as well.
    clip->removeFromSuperview();
    EXPECT_EQ(other->getSubviews()->getCount(), 0);
    EXPECT_EQ(scroller->getClipView(), nullptr);
    EXPECT_EQ(ruler->getSuperview(), nullptr);
}

TEST_F(ClipViewTest, AReleasedClipViewLetsGoOfItsPiecesAndTheyForgetIt)
{
    // Both are declared outside the block so they outlive the clip view, and their links back to
    // it can be read after its release.
    KTRef<KTScroller> placed = make<KTScroller>();
    KTRef<KTClipView> client = make<KTClipView>();
    {
        KTRef<KTClipView> view = make<KTClipView>();
        container->addSubview(view.get());
        view->setEnclosingFrame(KTMakeRect(0, 0, 300, 200));
        view->setHasVerticalScroller(true);
        view->setHasHorizontalScroller(true);
        KTRef<KTRulerView> ruler = make<KTRulerView>();
        view->setHorizontalRulerView(ruler.get());
        view->setCornerView(make<KTView>().get());
        // Leaves the placing of the vertical scroller to others, ahead of the swap at the end of
        // the block.
        view->setMaintainsVerticalScrollerGeometry(false);
        view->setHorizontalClient(client.get());
        // Drops the container's reference, so the clip view doesn't live on as a subview past the
        // block.
        container->removeAllSubviews();
        // Replaces the scroller made earlier at a moment when the clip view has no superview, so
        // the link to this one must be cut by the release itself.
        view->setVerticalScroller(placed.get());
    }
    // The sanitizer build finds what is left over; links must not dangle.
    EXPECT_EQ(placed->getClipView(), nullptr);
    EXPECT_EQ(client->getMasterClipView(), nullptr);
}

TEST_F(ClipViewTest, ZoomAndScrollActionsReachTheDocumentView)
{
    install(KTMakeRect(0, 0, 200, 100));
    KTRef<TestDocumentView> document = make<TestDocumentView>();
    document->setFrame(KTMakeRect(0, 0, 400, 400));
    clip->setDocumentView(document.get());
    const std::vector<std::string> names = {"KTZoomIn", "KTZoomOut", "KTZoomInVertically", "KTZoomOutVertically",
        "KTZoomInHorizontally", "KTZoomOutHorizontally", "KTScrollLeft", "KTScrollRight", "KTScrollUp", "KTScrollDown",
        "KTZoomToViewSize"};
    for (const std::string& name : names)
        clip->handleAction(KTAction::createWithName(KTString::createWithCString(name.c_str())));
    // Comparing whole lists checks the order too, and that no action is lost or delivered twice.
    EXPECT_EQ(document->actions, names);
}

TEST_F(ClipViewTest, ADragMessageSentBackWhileForwardedGoesToTheSuperresponder)
{
    install(KTMakeRect(0, 0, 200, 100));
    KTRef<TestDocumentView> document = make<TestDocumentView>();
    document->setFrame(KTMakeRect(0, 0, 400, 400));
    clip->setDocumentView(document.get());
    // The drag info is null throughout, which works because neither test view reads it.
    EXPECT_EQ(clip->draggingEntered(nullptr), 1);
    EXPECT_EQ(container->dragsEntered, 0);

    document->sendsDragBack = true;
    // The clip view forwards to the document, which sends the message back to the clip view. With
    // its guard up that one passes it to the container, whose 7 returns through both. Without the
    // guard the two would call each other without end.
    EXPECT_EQ(clip->draggingEntered(nullptr), 7);
    // One for each of the two calls so far; the message sent back didn't reach the document a
    // second time.
    EXPECT_EQ(document->dragsEntered, 2);
    EXPECT_EQ(container->dragsEntered, 1);
    // The guard is down again.
    document->sendsDragBack = false;
    EXPECT_EQ(clip->draggingEntered(nullptr), 1);
    // Without a document view the superresponder answers.
    clip->setDocumentView(nullptr);
    EXPECT_EQ(clip->draggingEntered(nullptr), 7);
}

TEST_F(ClipViewTest, InvalidationsOfTheDocumentAreCutToTheVisiblePart)
{
    install(KTMakeRect(10, 10, 200, 100));
    KTRef<KTView> document = documentOfSize(1000, 1000);
    clip->setDocumentView(document.get());
    // Now document x 300 to 500 and y 0 to 100 are visible, drawn with their top left at (10, 10)
    // in the container.
    clip->setDocumentViewOffset(KTMakePoint(300, 0));
    // Scrolling has queued rectangles of its own, which would spoil the counts below.
    container->getInvalidRects()->removeAllElements();
    document->setNeedsDisplayRect(KTMakeRect(0, 0, 100, 100)); // scrolled out of sight
    EXPECT_EQ(container->getInvalidRects()->getCount(), 0);
    // Spans x 250 to 350, of which 300 to 350 is visible: 50 wide. In the container that starts at
    // 300 - 300 + 10 = 10, and y becomes 20 - 0 + 10 = 30.
    document->setNeedsDisplayRect(KTMakeRect(250, 20, 100, 10));
    ASSERT_EQ(container->getInvalidRects()->getCount(), 1);
    // The storage hands out untyped pointers to its elements, hence the cast; the rectangle is
    // copied out before it is compared.
    const _KTRect r = *static_cast<_KTRect*>(container->getInvalidRects()->getElementAtIndex(0));
    EXPECT_RECT(r, 10, 30, 50, 10); // document x 300 to 350 at the clip view's left edge
}

TEST_F(ClipViewTest, DrawingTheBackgroundNeedsTheFlagAndAColour)
{
    clip->setBackgroundColor(KTColor::createWithRGBValues(1, 0, 0));
    // The flag was never set here, so it is on by default and a colour is enough.
    EXPECT_TRUE(clip->isDrawingBackground());
    clip->setDrawsBackground(false);
    // The colour is still set, so the flag alone switches the background off.
    EXPECT_FALSE(clip->isDrawingBackground());
}

TEST_F(ClipViewTest, AKeyValueArchiveWithoutEnclosingFrameTakesTheFrame)
{
    // Only the plain frame is set; the enclosing frame is left untouched, and the copy has to
    // derive its own from this one.
    clip->setFrame(KTMakeRect(5, 6, 70, 80));
    KTRef<KTKeyValueArchiver> archiver = make<KTKeyValueArchiver>();
    archiver->setDataFormat(KTKeyValueArchiveDataFormatASCII);
    KTData* data = archiver->getDataForRootObject(clip.get());
    ASSERT_NE(data, nullptr);
    KTRef<KTKeyValueUnarchiver> unarchiver = make<KTKeyValueUnarchiver>();
    auto* copy = KTCast<KTClipView>(unarchiver->getRootObjectForData(data));
    ASSERT_NE(copy, nullptr);
    // Takes a reference for the rest of the test, so the copy doesn't depend on whoever else holds
    // it.
    KTRef<KTClipView> keep = KTRef<KTClipView>::retain(copy);
    EXPECT_RECT(copy->getEnclosingFrame(), 5, 6, 70, 80);
    EXPECT_TRUE(copy->isAutoscrollingEnabled());
}

} // namespace
