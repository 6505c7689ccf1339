// Zoom buttons at the ends of a clip view's scrollers and of a scroll view's,
// and the clip view's border box: layout, installing, the zoom actions
// reaching the document, the drawn pictures, letting the pieces go.
#include "KTViewTestSupport.h"
#include "Support/KTGeometryTestSupport.h"
#include "Support/KTObjectTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTScroller.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Views/KTBoxView.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTUserInterface/Views/KTScrollView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records the actions that reach it.
class TestZoomedDocumentView : public KTView {
    KT_DECLARE_CLASS(TestZoomedDocumentView)
public:
    // The action is noted and not passed on to the base class, so the list shows exactly what
    // arrived here and in which order.
    void handleAction(KTAction* action) override { actions.push_back(action->getName()->getCString()); }
    std::vector<std::string> actions;
};
KT_IMPLEMENT_CLASS(TestZoomedDocumentView, KTView)

// The simple appearance is current: its border style 2 is one unit wide.
class ZoomAndBorderTest : public ViewTest {
protected:
    // These members are made before SetUp() runs and destroyed after TearDown(), in reverse order:
    // the clip view goes first, then the container, then the appearance.
    KTRef<KTAppearance> appearance = make<KTAppearance>();
    KTRef<KTView> container = make<KTView>();
    KTRef<KTClipView> clip = make<KTClipView>();

    void SetUp() override
    {
        _KTAppearanceResetRegistry();
        KTAppearance::setCurrentAppearance(appearance.get());
        // The zoom pictures are shared by all scroll views and outlive them, so they are dropped
        // before and after each test to keep one test from seeing another's.
        KTScrollViewCleanUpHandler(nullptr);
        container->setFrame(KTMakeRect(0, 0, 400, 300));
    }
    void TearDown() override
    {
        KTScrollViewCleanUpHandler(nullptr);
        // Done while the appearance is still alive, since the fixture's members go only after this
        // method.
        _KTAppearanceResetRegistry();
    }
    // Puts the clip view into the container and then asks for scrollers. The enclosing frame is
    // the room for everything together, so the clip view, its scrollers and a border have to share
    // the 300 by 200 units.
    void install(bool vertical, bool horizontal)
    {
        container->addSubview(clip.get());
        clip->setEnclosingFrame(KTMakeRect(10, 20, 300, 200));
        clip->setHasVerticalScroller(vertical);
        clip->setHasHorizontalScroller(horizontal);
    }
    // A lower index lies further back, so a difference of one means directly behind.
    int indexIn(KTView* view) { return container->getSubviews()->getIndexOfObjectIdenticalTo(view); }
};

} // namespace

TEST_F(ZoomAndBorderTest, ZoomButtonsShortenTheirScrollersAndOverlapByOne)
{
    struct Case {
        bool bordered;
        // The enclosing frame ends at 310 and 220. In the plain case the horizontal zoom out
        // button sits in the corner at 310 - 15 = 295, and zoom in 14 further left at 281, so the
        // two share one unit. The vertical pair ends above the corner, at 190 and 176. The clip
        // view keeps 300 - 15 by 200 - 15. The scrollers' 258 and 158 are 300 and 200 less three
        // times 14.
        _KTRect horizontal, vertical, hOut, hIn, vOut, vIn, clipFrame;
    } cases[] = {
        // W = 15; each button takes its length less one from its scroller.
        {false, {10, 205, 258, 15}, {295, 20, 15, 158}, {295, 205, 15, 15}, {281, 205, 15, 15}, {295, 190, 15, 15},
            {295, 176, 15, 15}, {10, 20, 285, 185}},
        // Inside a border one unit wide everything moves in by one.
        {true, {11, 204, 256, 15}, {294, 21, 15, 156}, {294, 204, 15, 15}, {280, 204, 15, 15}, {294, 189, 15, 15},
            {294, 175, 15, 15}, {11, 21, 283, 183}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bordered ? "bordered" : "plain");
        KTRef<KTView> box = make<KTView>();
        KTRef<KTClipView> view = make<KTClipView>();
        box->addSubview(view.get());
        // The border is set before the frame and the scrollers, so the layouts that follow already
        // allow for it. Set last, it would move nothing until the next tile().
        view->setBordered(c.bordered);
        view->setEnclosingFrame(KTMakeRect(10, 20, 300, 200));
        view->setHasVerticalScroller(true);
        view->setHasHorizontalScroller(true);
        view->setHasZoomButtons(true, false);
        ASSERT_NE(view->getHorizontalZoomInButton(), nullptr);
        // The frames are compared as text, so a failure prints both rectangles in full.
        EXPECT_EQ(describe(view->getHorizontalScroller()->getFrame()), describe(c.horizontal));
        EXPECT_EQ(describe(view->getVerticalScroller()->getFrame()), describe(c.vertical));
        EXPECT_EQ(describe(view->getHorizontalZoomOutButton()->getFrame()), describe(c.hOut));
        EXPECT_EQ(describe(view->getHorizontalZoomInButton()->getFrame()), describe(c.hIn));
        EXPECT_EQ(describe(view->getVerticalZoomOutButton()->getFrame()), describe(c.vOut));
        EXPECT_EQ(describe(view->getVerticalZoomInButton()->getFrame()), describe(c.vIn));
        EXPECT_EQ(describe(view->getFrame()), describe(c.clipFrame));
        if (c.bordered) {
            // The box takes the whole enclosing frame, and the other pieces lie inside it.
            EXPECT_EQ(describe(view->getBoxView()->getFrame()), "(10, 20, 300, 200)");
        }
    }
}

TEST_F(ZoomAndBorderTest, ZoomButtonsAreMadeOnceForTheScrollersThatExist)
{
    install(true, false);
    {
        LogCapture log;
        // Asking for proportional zooming, the second argument, is only reported in the log: no
        // buttons are made, even though the first argument asks for them.
        clip->setHasZoomButtons(true, true);
        EXPECT_EQ(log.count("Proportional zooming not supported yet."), 1);
    }
    EXPECT_EQ(clip->getVerticalZoomInButton(), nullptr);

    const int before = container->getSubviews()->getCount();
    clip->setHasZoomButtons(true, false);
    ASSERT_NE(clip->getVerticalZoomInButton(), nullptr);
    EXPECT_EQ(clip->getHorizontalZoomInButton(), nullptr) << "no horizontal scroller";
    // Two more, zoom in and zoom out for the one scroller there is. They are added to the
    // container, beside the clip view and not inside it.
    EXPECT_EQ(container->getSubviews()->getCount(), before + 2);
    clip->setHasZoomButtons(true, false);
    EXPECT_EQ(container->getSubviews()->getCount(), before + 2) << "a second call makes no second pair";
    // Turning the buttons off leaves the existing pair in place, so code that calls this must not
    // expect the space back.
    clip->setHasZoomButtons(false, false);
    EXPECT_NE(clip->getVerticalZoomOutButton(), nullptr) << "buttons are never removed";

    struct Expected {
        KTButton* button;
        const char* action;
    } expected[] = {{clip->getVerticalZoomInButton(), "KTZoomInVertically"},
        {clip->getVerticalZoomOutButton(), "KTZoomOutVertically"}};
    for (const Expected& e : expected) {
        EXPECT_STREQ(e.button->getActionName()->getCString(), e.action);
        EXPECT_EQ(e.button->getBorderStyle(), 6);
        EXPECT_TRUE(e.button->isBordered());
        EXPECT_TRUE(e.button->isContinuouslySendingActions());
        // The button sends to the clip view although it is the container's subview. This link
        // exists only while the clip view is installed; the loose one below has buttons without a
        // responder.
        EXPECT_EQ(e.button->getResponder(), clip.get());
        EXPECT_EQ(e.button->getSuperview(), container.get());
    }

    // A clip view never installed holds its buttons, which do not hold it.
    {
        KTRef<KTClipView> loose = make<KTClipView>();
        loose->setHasVerticalScroller(true);
        loose->setHasZoomButtons(true, false);
        ASSERT_NE(loose->getVerticalZoomInButton(), nullptr);
        EXPECT_EQ(loose->getVerticalZoomInButton()->getResponder(), nullptr);
        EXPECT_EQ(loose->getRetainCount(), 1) << "released with its last reference";
    }

    // The opposite of the loose one: it is installed but has no scrollers, so there is nothing to
    // put buttons beside and none are made.
    KTRef<KTClipView> bare = make<KTClipView>();
    container->addSubview(bare.get());
    bare->setHasZoomButtons(true, false);
    EXPECT_EQ(bare->getVerticalZoomInButton(), nullptr);
    EXPECT_EQ(bare->getHorizontalZoomInButton(), nullptr);
}

TEST_F(ZoomAndBorderTest, AZoomButtonsActionReachesTheDocumentThroughTheClipView)
{
    install(true, true);
    KTRef<TestZoomedDocumentView> document = make<TestZoomedDocumentView>();
    document->setFrame(KTMakeRect(0, 0, 800, 800));
    // The clip view does not keep the actions for itself. They count as arrived only when they
    // reach this document, which the buttons do not know.
    clip->setDocumentView(document.get());
    clip->setHasZoomButtons(true, false);
    // The order of this loop is the order in which the document must have noted the actions.
    for (KTButton* button : {clip->getHorizontalZoomInButton(), clip->getHorizontalZoomOutButton(),
             clip->getVerticalZoomInButton(), clip->getVerticalZoomOutButton()})
        button->sendAction();
    EXPECT_EQ(document->actions, (std::vector<std::string>{"KTZoomInHorizontally", "KTZoomOutHorizontally",
                                     "KTZoomInVertically", "KTZoomOutVertically"}));
}

TEST_F(ZoomAndBorderTest, TheBorderBoxSitsBehindTheClipViewAndMovesItInwardAtTheNextTile)
{
    install(false, false);
    // Turning the border on makes the box and gives it style 2, with no separate call for the
    // style.
    clip->setBordered(true);
    ASSERT_TRUE(clip->isBordered());
    EXPECT_EQ(clip->getBorderStyle(), 2);
    EXPECT_EQ(indexIn(clip->getBoxView()), indexIn(clip.get()) - 1) << "just behind the clip view";
    EXPECT_EQ(describe(clip->getFrame()), "(10, 20, 300, 200)") << "no layout yet";
    // A border one unit wide takes one from each side: (10 + 1, 20 + 1, 300 - 2, 200 - 2).
    clip->tile();
    EXPECT_EQ(describe(clip->getFrame()), "(11, 21, 298, 198)");

    // Style 0 does not remove the box, so a style can be set again afterwards. Once
    // setBordered(false) has taken the box away, setting style 5 has no effect.
    clip->setBorderStyle(0);
    EXPECT_EQ(clip->getBorderStyle(), 0);
    clip->setBorderStyle(2);
    // Held by the test, so that the box can still be asked for its superview after the clip view
    // has let go of it.
    KTRef<KTBoxView> box = KTRef<KTBoxView>::retain(clip->getBoxView());
    clip->setBordered(false);
    EXPECT_FALSE(clip->isBordered());
    EXPECT_EQ(clip->getBorderStyle(), 0);
    EXPECT_EQ(box->getSuperview(), nullptr);
    clip->setBorderStyle(5);
    EXPECT_EQ(clip->getBorderStyle(), 0) << "nothing without a box";
}

TEST_F(ZoomAndBorderTest, DetachingTakesTheButtonsAndTheBoxAlongAndReleasingLetsGoOfThem)
{
    install(true, true);
    clip->setBordered(true);
    clip->setHasZoomButtons(true, false);
    // The extra references let the test look at the pieces at each stage, whoever else holds them
    // at that moment.
    KTRef<KTButton> button = KTRef<KTButton>::retain(clip->getHorizontalZoomInButton());
    KTRef<KTBoxView> box = KTRef<KTBoxView>::retain(clip->getBoxView());
    // Only the clip view is removed, but the pieces it has placed in the superview must leave with
    // it. The button also loses its responder, so a detached button has nothing to send to.
    clip->removeFromSuperview();
    EXPECT_EQ(button->getSuperview(), nullptr);
    EXPECT_EQ(button->getResponder(), nullptr);
    EXPECT_EQ(box->getSuperview(), nullptr);

    KTRef<KTView> other = make<KTView>();
    // Joining another view brings the same pieces along, sets the responder again and keeps the
    // box directly behind the clip view.
    other->addSubview(clip.get());
    EXPECT_EQ(button->getSuperview(), other.get());
    EXPECT_EQ(button->getResponder(), clip.get());
    EXPECT_EQ(box->getSuperview(), other.get());
    EXPECT_EQ(other->getSubviews()->getIndexOfObjectIdenticalTo(box.get()),
        other->getSubviews()->getIndexOfObjectIdenticalTo(clip.get()) - 1);

    // Released while its pieces stay in the superview: none may send to it,
    // and the sanitizer build finds anything left over.
    other->removeAllSubviews();
    // Only the button is put back, by hand, so it sits in a superview without its clip view.
    other->addSubview(button.get());
    // The superview has already let go of the clip view, so assigning an empty reference drops the
    // one the test still held.
    clip = KTRef<KTClipView>();
    EXPECT_EQ(button->getResponder(), nullptr);
}

TEST_F(ZoomAndBorderTest, AScrollViewsZoomButtonsShareTheScrollerRowsAndSendThroughTheClipView)
{
    KTRef<KTScrollView> scroll = make<KTScrollView>();
    scroll->setHasHorizontalScroller(true);
    scroll->setHasVerticalScroller(true);
    KTRef<TestZoomedDocumentView> document = make<TestZoomedDocumentView>();
    document->setFrame(KTMakeRect(0, 0, 800, 800));
    scroll->setDocumentView(document.get());
    // Called after the scrollers and the document are in place, because the containers are laid
    // out beside the scrollers and the actions end in the document.
    scroll->makeZoomButtons();

    KTView* right = scroll->getHorizontalRightAuxiliaryView();
    KTView* bottom = scroll->getVerticalBottomAuxiliaryView();
    ASSERT_NE(right, nullptr);
    ASSERT_NE(bottom, nullptr);
    EXPECT_EQ(right->getSuperview(), scroll.get());
    EXPECT_EQ(right->getAutoresizingMask(), KTViewMinXMargin | KTViewMinYMargin);
    // The container is 32 wide because it holds two buttons of 16 side by side, and it is as high
    // as one of them.
    EXPECT_EQ(describe(right->getFrame()), "(152, 184, 32, 16)") << "right of the horizontal scroller";
    ASSERT_EQ(right->getSubviews()->getCount(), 2);
    ASSERT_EQ(bottom->getSubviews()->getCount(), 2);
    // Zoom in comes first in each container. The horizontal pair lies side by side, at x 0 and 16,
    // and the vertical pair is stacked, at y 0 and 16.
    struct Expected {
        KTView* container;
        int index;
        const char* action;
        _KTRect frame;
    } expected[] = {
        {right, 0, "KTZoomInHorizontally", {0, 0, 16, 16}},
        {right, 1, "KTZoomOutHorizontally", {16, 0, 16, 16}},
        {bottom, 0, "KTZoomInVertically", {0, 0, 16, 16}},
        {bottom, 1, "KTZoomOutVertically", {0, 16, 16, 16}},
    };
    for (const Expected& e : expected) {
        auto* button = KTCast<KTButton>(e.container->getSubviews()->getObjectAtIndex(e.index));
        ASSERT_NE(button, nullptr) << e.action;
        EXPECT_STREQ(button->getActionName()->getCString(), e.action);
        EXPECT_EQ(describe(button->getFrame()), describe(e.frame)) << e.action;
        // The buttons send to the clip view, not to the scroll view that made them, and the clip
        // view hands the action on to the document.
        EXPECT_EQ(button->getResponder(), scroll->getClipView());
        // The pointers are compared, so both containers must use the shared pictures and not
        // copies of them.
        EXPECT_EQ(button->getImage(), e.index == 0 ? KTScrollView::getZoomInImage() : KTScrollView::getZoomOutImage());
        button->sendAction();
    }
    EXPECT_EQ(document->actions, (std::vector<std::string>{"KTZoomInHorizontally", "KTZoomOutHorizontally",
                                     "KTZoomInVertically", "KTZoomOutVertically"}));

    // Called again, new containers take the old ones' places.
    KTRef<KTView> oldRight = KTRef<KTView>::retain(right);
    // Holding the old containers keeps them alive, so a new one cannot get the same address and
    // the comparisons below mean something.
    KTRef<KTView> oldBottom = KTRef<KTView>::retain(bottom);
    const int subviews = scroll->getSubviews()->getCount();
    scroll->makeZoomButtons();
    EXPECT_NE(scroll->getHorizontalRightAuxiliaryView(), oldRight.get());
    EXPECT_NE(scroll->getVerticalBottomAuxiliaryView(), oldBottom.get());
    EXPECT_EQ(oldRight->getSuperview(), nullptr);
    EXPECT_EQ(oldBottom->getSuperview(), nullptr);
    // An unchanged count shows that the old containers were replaced; without their removal there
    // would be two more.
    EXPECT_EQ(scroll->getSubviews()->getCount(), subviews);
}

TEST_F(ZoomAndBorderTest, WithoutZoomPicturesTwoPeaksAreDrawnOnceForAllScrollViews)
{
    // Clears pictures kept from earlier lookups, so the next line really asks the test's
    // resources. The rest of the test makes sense only if none is found there.
    KTImage::clearResourceCache();
    ASSERT_EQ(KTImage::imageWithResourceId(1, nullptr), nullptr) << "the test's resources hold no zoom pictures";
    KTRef<KTScrollView> scroll = make<KTScrollView>();
    // Neither scrollers nor a document are needed for this: making the buttons is enough to have
    // the pictures drawn.
    scroll->makeZoomButtons();
    KTImage* zoomIn = KTScrollView::getZoomInImage();
    KTImage* zoomOut = KTScrollView::getZoomOutImage();
    ASSERT_NE(zoomIn, nullptr);
    ASSERT_NE(zoomOut, nullptr);
    EXPECT_EQ(zoomIn->getSize().width, 10);
    EXPECT_EQ(zoomIn->getSize().height, 10);
    // Gives the opacity of one point as an int, since a uint8_t would be printed as a character
    // when a check fails.
    auto alpha = [](KTImage* image, int x, int y) {
        uint8_t r = 0, g = 0, b = 0, a = 0;
        image->getRGBABytesAtPoint(x, y, &r, &g, &b, &a);
        return int(a);
    };
    // y grows downward, so a small y is near the top. (3, 3) is filled in the zoom in picture
    // because its left peak is tall, while in the zoom out picture (4, 1) is empty and only (4,
    // 6), further down, is filled.
    struct Probe {
        bool zoomIn;
        int x, y;
        bool filled;
    } probes[] = {
        {true, 3, 3, true},   // inside the large left peak
        {true, 7, 7, true},   // inside the right peak
        {true, 9, 1, false},  // above the right peak
        {true, 5, 1, false},  // between the peaks' tips
        {false, 4, 6, true},  // inside the small left peak
        {false, 4, 1, false}, // above it: the small peaks stay low
        {false, 0, 9, false}, // left of the base
    };
    // More than half opaque counts as filled, so the soft edges of the drawn shapes need not match
    // exactly.
    for (const Probe& p : probes)
        EXPECT_EQ(alpha(p.zoomIn ? zoomIn : zoomOut, p.x, p.y) > 128, p.filled)
            << (p.zoomIn ? "zoom in" : "zoom out") << " at " << p.x << ", " << p.y;

    KTRef<KTScrollView> second = make<KTScrollView>();
    second->makeZoomButtons();
    // The same pointer comes back after a second scroll view has made its buttons, so the pictures
    // were not drawn again.
    EXPECT_EQ(KTScrollView::getZoomInImage(), zoomIn) << "made once";
    KTScrollViewCleanUpHandler(nullptr);
    // The getter only reports what is there: after the cleanup it gives null and does not draw a
    // new picture.
    EXPECT_EQ(KTScrollView::getZoomInImage(), nullptr);
}
