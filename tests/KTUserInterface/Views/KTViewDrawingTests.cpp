// Invalidation and the drawing pass, checked on the surface of a headless
// window; drawing outside the pass and the rubber band.
#include "KTViewTestSupport.h"
#include "Support/KTGeometryTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Values as pixel() returns them: alpha in the top byte, then red, green and blue. The alpha is
// full, so a comparison also requires the pixel to be opaque.
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlack = 0xFF000000u;

// Paints every pixel of its bounds.
class TestOpaqueView : public KTView {
    KT_DECLARE_CLASS(TestOpaqueView)
public:
    // The override alone matters: the test that uses this class asks the parent for its opaque
    // frame and never runs a drawing pass.
    bool isOpaque() override { return true; }
};
KT_IMPLEMENT_CLASS(TestOpaqueView, KTView)

class ViewDrawingTest : public ViewTest {
protected:
    // A shown window of the content size with one view filling it in a colour.
    KTRef<KTWindow> window;
    // A plain pointer that holds no reference. It belongs to the current window, and a second
    // open() replaces both.
    TestRecordingView* canvas = nullptr;

    // Leaves the window fully painted, with nothing pending and no draws recorded, so a test sees
    // only what it causes itself. It may be called repeatedly in one test; each call starts over
    // with a new window and canvas.
    void open(float width, float height, float red, float green, float blue)
    {
        window = makeWindow();
        window->setContentSize(KTMakeSize(width, height));
        window->orderFront();
        canvas = addView(window.get(), KTMakeRect(0, 0, width, height));
        paint(canvas, red, green, blue);
        // Must run before drawnRects is cleared, or this first full draw would be counted by the
        // test.
        root()->displayIfNeeded();
        canvas->drawnRects.clear();
    }
    KTRootView* root() const { return window->getRootView(); }
    // Coordinates are the window's, not a view's. For the canvas, which sits at (0, 0), the two
    // are the same.
    uint32_t pixel(int x, int y) { return headless()->getWindowPixel(window->getPrivate(), x, y); }
    // Changes only the colour of later draws and invalidates nothing. Tests rely on this: after a
    // repaint in a new colour, pixels still in the old one show which places were not drawn.
    static void paint(TestRecordingView* view, float red, float green, float blue)
    {
        view->red = red;
        view->green = green;
        view->blue = blue;
    }
    // Copies the entry out, so a value already taken does not change when the list does. The index
    // is not checked here; assert the count first.
    _KTRect invalidRect(int index) const { return *static_cast<_KTRect*>(root()->getInvalidRects()->getElementAtIndex(index)); }
};

TEST_F(ViewDrawingTest, SixteenInvalidationsBecomeOneRectangleCoveringThemAll)
{
    open(400, 100, 1, 0, 0);
    paint(canvas, 0, 0, 1);
    // The spots are 10 wide and start 20 apart, so no two overlap and each takes an entry of its
    // own. The last covers x 300 to 310, which gives the union its width of 310.
    for (int i = 0; i < 16; ++i)
        canvas->setNeedsDisplayRect(KTMakeRect(float(20 * i), 5, 10, 10));
    ASSERT_EQ(root()->getInvalidRects()->getCount(), 16);
    EXPECT_TRUE(sameRect(invalidRect(0), KTMakeRect(0, 5, 310, 10)));
    // Full: a further one grows the first entry only.
    canvas->setNeedsDisplayRect(KTMakeRect(380, 80, 10, 10));
    // The count stays 16 although the first entry alone covers everything, so it does not tell how
    // many rectangles get drawn; drawnRects does. The new spot ends at (390, 90), and from y = 5
    // that makes a height of 85.
    EXPECT_EQ(root()->getInvalidRects()->getCount(), 16);
    EXPECT_TRUE(sameRect(invalidRect(0), KTMakeRect(0, 5, 390, 85)));
    root()->displayIfNeeded();
    ASSERT_EQ(canvas->drawnRects.size(), 1u);
    EXPECT_EQ(pixel(15, 10), kBlue); // between two invalidated spots
    EXPECT_EQ(pixel(385, 85), kBlue);
    EXPECT_EQ(pixel(395, 2), kRed);  // outside the union
}

TEST_F(ViewDrawingTest, EqualRectanglesMergeWhenTheyOverlapByMoreThanHalf)
{
    struct Case {
        float offset;
        size_t drawn;
    } cases[] = {{40, 1}, {60, 2}}; // 60 % and 40 % of the area overlap
    // Each case needs a fresh red window, since green left from the case before would upset the
    // check for red.
    for (const Case& c : cases) {
        open(300, 100, 1, 0, 0);
        paint(canvas, 0, 1, 0);
        canvas->setNeedsDisplayRect(KTMakeRect(0, 0, 100, 100));
        canvas->setNeedsDisplayRect(KTMakeRect(c.offset, 0, 100, 100));
        root()->displayIfNeeded();
        EXPECT_EQ(canvas->drawnRects.size(), c.drawn) << c.offset;
        // Just inside and just outside the right edge of the second rectangle. For offset 40 it
        // ends at x = 140: 139 is green and 141 still red, whether one rectangle was drawn or two.
        EXPECT_EQ(pixel(int(c.offset) + 99, 50), kGreen);
        EXPECT_EQ(pixel(int(c.offset) + 101, 50), kRed);
    }
}

TEST_F(ViewDrawingTest, ASubviewRectangleReachesTheRootInRootCoordinates)
{
    open(200, 100, 1, 0, 0);
    KTRef<KTView> middle = KTRef<KTView>::adopt(KTNewObject<KTView>());
    middle->setFrame(KTMakeRect(5, 5, 100, 80));
    KTRef<TestRecordingView> inner = KTRef<TestRecordingView>::adopt(KTNewObject<TestRecordingView>());
    inner->setFrame(KTMakeRect(10, 10, 40, 40));
    canvas->addSubview(middle.get());
    middle->addSubview(inner.get());
    // Uses up what adding the views invalidated; otherwise the list could hold more than the one
    // entry expected below.
    root()->displayIfNeeded();
    inner->setNeedsDisplayRect(KTMakeRect(0, 0, 5, 5));
    ASSERT_EQ(root()->getInvalidRects()->getCount(), 1);
    // The frame origins add up on the way to the root: 5 from middle and 10 from inner make 15.
    // The canvas lies at the origin and adds nothing.
    EXPECT_TRUE(sameRect(invalidRect(0), KTMakeRect(15, 15, 5, 5)));
    // Only the top view collects.
    EXPECT_FALSE(inner->needsDisplay());
    EXPECT_TRUE(root()->needsDisplay());
}

TEST_F(ViewDrawingTest, SubviewsMissingTheRectangleAreNotVisited)
{
    open(200, 100, 1, 0, 0);
    KTRef<TestRecordingView> left = KTRef<TestRecordingView>::adopt(KTNewObject<TestRecordingView>());
    KTRef<TestRecordingView> right = KTRef<TestRecordingView>::adopt(KTNewObject<TestRecordingView>());
    // Fills its parent, to show that a skipped view's subviews are skipped as well.
    KTRef<TestRecordingView> insideRight = KTRef<TestRecordingView>::adopt(KTNewObject<TestRecordingView>());
    left->setFrame(KTMakeRect(0, 0, 50, 50));
    right->setFrame(KTMakeRect(100, 0, 50, 50));
    insideRight->setFrame(KTMakeRect(0, 0, 50, 50));
    canvas->addSubview(left.get());
    canvas->addSubview(right.get());
    right->addSubview(insideRight.get());
    root()->displayIfNeeded();
    left->drawnRects.clear();
    right->drawnRects.clear();
    insideRight->drawnRects.clear();
    left->setNeedsDisplayRect(KTMakeRect(10, 10, 20, 20));
    root()->displayIfNeeded();
    ASSERT_EQ(left->drawnRects.size(), 1u);
    // A view is handed just the invalid part, in its own coordinates, and not its full bounds of
    // 50 x 50.
    EXPECT_TRUE(sameRect(left->drawnRects[0], KTMakeRect(10, 10, 20, 20)));
    EXPECT_TRUE(right->drawnRects.empty());
    EXPECT_TRUE(insideRight->drawnRects.empty());
}

TEST_F(ViewDrawingTest, AFailingRectangleStillLetsTheNextOneBePainted)
{
    open(300, 100, 1, 0, 0);
    TestRecordingView* faulty = addView(window.get(), KTMakeRect(0, 0, 50, 50));
    TestRecordingView* other = addView(window.get(), KTMakeRect(200, 0, 50, 50));
    // Starts in the canvas's red, so that blue at the end can come only from the second pass.
    paint(other, 1, 0, 0);
    root()->displayIfNeeded();
    // Set after the first display, so that the setup pass draws without an exception and just one
    // is recorded later.
    faulty->raisesWhileDrawing = true;
    paint(other, 0, 0, 1);
    // The faulty view is invalidated first, so its rectangle comes before the other's. The two lie
    // 150 apart and remain separate entries.
    faulty->setNeedsDisplay();
    other->setNeedsDisplay();
    root()->displayIfNeeded();
    // The exception does not leave displayIfNeeded; it ends up in the application's list, and the
    // pass goes on.
    EXPECT_EQ(application->runLoopExceptions.size(), 1u);
    EXPECT_EQ(pixel(225, 25), kBlue);
}

TEST_F(ViewDrawingTest, DisplayingARectangleDrawsAtOnce)
{
    open(200, 100, 1, 0, 0);
    TestRecordingView* view = addView(window.get(), KTMakeRect(20, 20, 40, 30));
    root()->displayIfNeeded();
    view->drawnRects.clear();
    // The zero rectangle stands for the whole view. No displayIfNeeded follows, so the recorded
    // draw must have happened inside this call.
    view->displayRect(KTZeroRect);
    ASSERT_EQ(view->drawnRects.size(), 1u);
    EXPECT_TRUE(sameRect(view->drawnRects[0], KTMakeRect(0, 0, 40, 30)));
    view->display();
    EXPECT_EQ(view->drawnRects.size(), 2u);
    KTRef<TestRecordingView> detached = KTRef<TestRecordingView>::adopt(KTNewObject<TestRecordingView>());
    detached->setFrame(KTMakeRect(0, 0, 10, 10));
    // Without a window there is nothing to draw on: the call returns without drawing and without
    // an exception.
    detached->displayRect(KTZeroRect);
    EXPECT_TRUE(detached->drawnRects.empty());
}

TEST_F(ViewDrawingTest, TheOpaqueFrameIsABandReachingTheBottom)
{
    struct Case {
        // The child is given in the parent's coordinates, the expected opaque frame in those of
        // the parent's superview. With the parent at (10, 20), a band starting at y = 30 is
        // reported at (10, 50). A child that covers the whole parent gives the zero rectangle too.
        _KTRect child;
        _KTRect opaque;
    } cases[] = {
        {KTMakeRect(0, 0, 100, 100), KTZeroRect},
        {KTMakeRect(0, 30, 100, 70), KTMakeRect(10, 50, 100, 70)},
        {KTMakeRect(10, 30, 90, 70), KTZeroRect}, // not the full width
    };
    for (const Case& c : cases) {
        KTRef<KTView> parent = KTRef<KTView>::adopt(KTNewObject<KTView>());
        parent->setFrame(KTMakeRect(10, 20, 100, 100));
        KTRef<TestOpaqueView> child = KTRef<TestOpaqueView>::adopt(KTNewObject<TestOpaqueView>());
        child->setFrame(c.child);
        parent->addSubview(child.get());
        EXPECT_TRUE(sameRect(parent->getOpaqueFrame(), c.opaque)) << c.child.y;
    }
}

TEST_F(ViewDrawingTest, TheRubberBandIsStrokedOverSavedPixelsAndTakenAwayOnScroll)
{
    open(200, 100, 0, 1, 0);
    // The negative width, as when dragging leftwards, is turned round: from x = 100 by -20 becomes
    // x = 80 with width 20.
    canvas->drawSelectionRect(KTMakeRect(100, 40, -20, 10));
    ASSERT_TRUE(KTView::hasSavedRect());
    EXPECT_TRUE(sameRect(KTView::getSavedRect(), KTMakeRect(80, 40, 20, 10)));
    EXPECT_EQ(pixel(80, 40), kBlack);
    // The last pixel inside the band, at 80 + 20 - 1 and 40 + 10 - 1. The checks after it show
    // that neither the interior nor the pixel outside is touched.
    EXPECT_EQ(pixel(99, 49), kBlack);
    EXPECT_EQ(pixel(90, 45), kGreen);
    EXPECT_EQ(pixel(79, 40), kGreen);
    canvas->willScroll(KTMakePoint(0, 0), KTMakePoint(0, 10));
    EXPECT_FALSE(KTView::hasSavedRect());
    // Covers the band and two pixels around it on each side, so a restore that is shifted or too
    // small is noticed.
    for (int x = 78; x <= 101; ++x)
        for (int y = 38; y <= 51; ++y)
            ASSERT_EQ(pixel(x, y), kGreen) << x << "," << y;
    canvas->restoreRect(); // nothing saved: nothing drawn
    EXPECT_EQ(pixel(80, 40), kGreen);

    canvas->drawSelectionLine(KTMakePoint(10, 10), KTMakePoint(10, 50));
    // Both end points belong to the line: y 10 to 50 makes 41 pixels, and the width is 1 rather
    // than 0.
    EXPECT_TRUE(sameRect(KTView::getSavedRect(), KTMakeRect(10, 10, 1, 41)));
    canvas->clearSelectionLine();
    // The saved rectangle is kept by the class and not by a view, so one left behind would still
    // be there for the next test.
    EXPECT_FALSE(KTView::hasSavedRect());
}

TEST_F(ViewDrawingTest, SavedPixelsGoBackWhereTheirViewIs)
{
    open(200, 100, 0, 1, 0);
    TestRecordingView* band = addView(window.get(), KTMakeRect(100, 50, 60, 40));
    TestRecordingView* asker = addView(window.get(), KTMakeRect(0, 0, 50, 50));
    paint(band, 0, 0, 1);
    root()->displayIfNeeded();
    band->drawSelectionRect(KTMakeRect(5, 5, 20, 10));
    // The band's origin (100, 50) plus (5, 5). Put back relative to the asking view, the blue
    // pixels would land at (5, 5) instead.
    EXPECT_EQ(pixel(105, 55), kBlack);
    // Another view asks: the pixels return to the band's place.
    asker->restoreRect();
    EXPECT_EQ(pixel(105, 55), kBlue);
    EXPECT_EQ(pixel(5, 5), kGreen); // not at the asking view's place
    // A band whose view left the window is dropped.
    band->drawSelectionRect(KTMakeRect(5, 5, 20, 10));
    // Holds the view while it is out of the hierarchy, so that it still exists when the saved
    // rectangle is cleared.
    KTRef<KTView> keep = KTRef<KTView>::retain(band);
    band->removeFromSuperview();
    asker->clearSelectionRectIfNeeded();
    EXPECT_FALSE(KTView::hasSavedRect());
    // The saved pixels were discarded and not written back, and no drawing pass has run since, so
    // the stroke is still on the surface.
    EXPECT_EQ(pixel(105, 55), kBlack);
}

TEST_F(ViewDrawingTest, PixelsSavedAtAFractionalRectangleGoBackExactlyWhereTheyWereTaken)
{
    open(200, 100, 0, 1, 0);
    // A one-pixel black line and a blue square under the rectangle.
    canvas->lockFocus();
    // Fetched between lockFocus and unlockFocus, which make the canvas the target of this drawing
    // outside a pass.
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    context->setColor(KTColor::createWithRGBValues(0, 0, 0));
    context->fillRect(KTMakeRect(0, 25, 200, 1));
    context->setColor(KTColor::createWithRGBValues(0, 0, 1));
    context->fillRect(KTMakeRect(30, 30, 5, 5));
    canvas->unlockFocus();
    std::vector<uint32_t> before;
    for (int y = 15; y < 45; ++y)
        for (int x = 5; x < 60; ++x)
            before.push_back(pixel(x, y));
    // A drag saves and restores at the note's own fractional place, step
    // after step: each restore must leave the screen as it was.
    for (int step = 0; step < 12; ++step) {
        // The left edge runs from 10.4 to 13.7, so its fraction changes from step to step. Line
        // and square lie within the height of the rectangle each time, and a restore that is off
        // by one pixel would displace them. Errors would also add up over the twelve steps.
        canvas->saveRect(KTMakeRect(10.4f + 0.3f * float(step), 20.6f, 30.5f, 14.7f));
        canvas->restoreRect();
    }
    // The index follows the order of the loops that filled before, rows outside and columns
    // inside; both pairs must keep the same ranges.
    size_t index = 0;
    for (int y = 15; y < 45; ++y)
        for (int x = 5; x < 60; ++x, ++index)
            ASSERT_EQ(pixel(x, y), before[index]) << x << "," << y;
}

} // namespace
