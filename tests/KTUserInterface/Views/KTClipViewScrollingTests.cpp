// Scrolling a clip view in a headless window: the pixels that stay visible
// move, only the exposed strips are drawn (probed on the window's surface and
// counted in the document's drawRect calls); followers, master and scrollers
// keep in step; the wheel and autoscrolling.
#include "KTViewTestSupport.h"
#include "Support/KTGeometryTestSupport.h"

#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Controls/KTScroller.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTUserInterface/Views/KTRulerView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Cells of 5 x 5 units, each of its own colour, so that any shift shows.
class TestCellDocument : public KTView {
    KT_DECLARE_CLASS(TestCellDocument)
public:
    static constexpr int kCell = 5;
    // The colour follows from the cell, not the pixel: (12, 7) is in cell 2, 1 and gives red 74
    // and green 53. Both factors are odd, so 256 neighbouring cells, 1280 units, pass before a
    // value returns. A shift by less than that shows, unless it stays within a cell.
    static uint32_t colorAt(int x, int y)
    {
        const int red = (x / kCell * 37) % 256;
        const int green = (y / kCell * 53) % 256;
        return 0xFF000000u | uint32_t(red) << 16 | uint32_t(green) << 8 | 0x80u;
    }
    void drawRect(_KTRect rect) override
    {
        // The rectangle is kept as it was asked for, in document coordinates, so the tests can
        // tell exactly which strips were exposed.
        drawnRects.push_back(rect);
        KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
        // Goes back to the start of the cell the rectangle cuts into: for x = 3 drawing begins at
        // 0. Starting at 3 would shift the pattern and make a correct scroll look wrong.
        const int left = int(std::floor(rect.x / kCell)) * kCell;
        const int top = int(std::floor(rect.y / kCell)) * kCell;
        for (int y = top; y < rect.y + rect.height; y += kCell)
            for (int x = left; x < rect.x + rect.width; x += kCell) {
                const uint32_t c = colorAt(x, y);
                context->setColor(KTColor::createWithRGBValues(float((c >> 16) & 0xFF) / 255, float((c >> 8) & 0xFF) / 255,
                    float(c & 0xFF) / 255));
                context->fillRect(KTMakeRect(float(x), float(y), kCell, kCell));
            }
    }
    void willScroll(_KTPoint from, _KTPoint to) override
    {
        KTView::willScroll(from, to);
        ++willScrollCount;
    }
    void didScroll() override { ++didScrollCount; }
    // Holds because the cells fill any rectangle completely.
    bool isOpaque() override { return true; }

    std::vector<_KTRect> drawnRects;
    int willScrollCount = 0;
    int didScrollCount = 0;
};
KT_IMPLEMENT_CLASS(TestCellDocument, KTView)

// Tracks the mouse, recording the points it is dragged to.
class TestTrackingDocument : public TestCellDocument {
    KT_DECLARE_CLASS(TestTrackingDocument)
public:
    bool respondsToMouseEvents() override { return true; }
    // Only the first point is kept. It is in document coordinates, so it changes when the document
    // scrolls under a mouse that does not move.
    void mouseMoved(_KTPoint point, _KTPoint, int) override { moves.push_back(point); }
    void mouseUp(_KTPoint, int) override { ++ups; }
    std::vector<_KTPoint> moves;
    int ups = 0;
};
KT_IMPLEMENT_CLASS(TestTrackingDocument, TestCellDocument)

// Posts a mouse release into the queue when its timer fires.
struct TimedRelease {
    Platform::HeadlessEventLoop* loop;
    Platform::InputEvent release;
    // Static with a plain pointer, to fit the timer's callback. The pointer is the TimedRelease
    // itself, which must therefore live until the timer has fired.
    static void fire(void* info)
    {
        auto* self = static_cast<TimedRelease*>(info);
        // Put into the queue and not delivered on the spot, so the loop that is tracking the mouse
        // finds the release as its next event.
        self->loop->postInputEvent(self->release);
    }
};

class ClipViewScrollingTest : public ViewTest {
protected:
    // A 600 x 400 window with a 400 x 300 clip view at (20, 10) over a cell document.
    KTRef<KTWindow> window;
    KTRef<KTClipView> clip;
    KTRef<TestCellDocument> document;
    static constexpr float kLeft = 20;
    static constexpr float kTop = 10;

    // Builds a new window, clip view and document on every call, so a test may call it repeatedly.
    // It ends with everything drawn and the record emptied, so that later entries in drawnRects
    // come from scrolling alone.
    void open(float documentWidth = 1000, float documentHeight = 800, _KTSize clipSize = {400, 300},
        TestCellDocument* cells = nullptr)
    {
        window = makeWindow();
        window->setContentSize(KTMakeSize(600, 400));
        window->orderFront();
        clip = KTRef<KTClipView>::adopt(KTNewObject<KTClipView>());
        clip->setBackgroundColor(KTColor::createWithRGBValues(1, 1, 1));
        window->addView(clip.get());
        clip->setEnclosingFrame(KTMakeRect(kLeft, kTop, clipSize.width, clipSize.height));
        // A document passed in still belongs to the caller, so a further reference is taken. A new
        // one comes with a reference, which is adopted.
        document = cells ? KTRef<TestCellDocument>::retain(cells) : KTRef<TestCellDocument>::adopt(KTNewObject<TestCellDocument>());
        document->setFrame(KTMakeRect(0, 0, documentWidth, documentHeight));
        clip->setDocumentView(document.get());
        root()->displayIfNeeded();
        // The first display has drawn all that is visible and would spoil the count of strips.
        document->drawnRects.clear();
    }
    KTRootView* root() const { return window->getRootView(); }
    uint32_t pixel(int x, int y) { return headless()->getWindowPixel(window->getPrivate(), x, y); }
    // Every fifth pixel of the clip view shows the document at the offset.
    void expectDocumentShownAt(_KTPoint offset)
    {
        // The clip view sits directly in the window, so its frame can be used for window pixels as
        // it is. Steps of 3 are shorter than a cell of 5, so no whole cell is missed.
        const _KTRect frame = clip->getFrame();
        int wrong = 0;
        for (int y = 0; y < int(frame.height); y += 3)
            for (int x = 0; x < int(frame.width); x += 3)
                if (pixel(int(frame.x) + x, int(frame.y) + y) != TestCellDocument::colorAt(x + int(offset.x), y + int(offset.y)))
                    ++wrong;
        // Mismatches are counted first, so a wrong scroll gives one failure and not one for each
        // pixel.
        EXPECT_EQ(wrong, 0);
    }
};

TEST_F(ClipViewScrollingTest, ScrollingRightMovesThePixelsAndDrawsOneStrip)
{
    open();
    // The visible columns change from 0 to 399 into 10 to 409. The ten from 400 on are new and
    // must be drawn; the other 390 are moved on the surface.
    clip->scrollToOffset(KTMakePoint(10, 0));
    ASSERT_EQ(document->drawnRects.size(), 1u);
    EXPECT_EQ(describe(document->drawnRects[0]), describe(KTMakeRect(400, 0, 10, 300)));
    expectDocumentShownAt(KTMakePoint(10, 0));
    EXPECT_EQ(document->willScrollCount, 1);
    EXPECT_EQ(document->didScrollCount, 1);

    // Back left: the strip at the left edge.
    document->drawnRects.clear();
    // From 10 to 3 the columns 3 to 9 come into view, which makes a strip 7 wide.
    clip->scrollToOffset(KTMakePoint(3, 0));
    ASSERT_EQ(document->drawnRects.size(), 1u);
    EXPECT_EQ(describe(document->drawnRects[0]), describe(KTMakeRect(3, 0, 7, 300)));
    expectDocumentShownAt(KTMakePoint(3, 0));
}

TEST_F(ClipViewScrollingTest, ADiagonalScrollWidensTheVerticalStripOverTheHorizontalOnesColumns)
{
    open();
    // Columns 10 to 409 and rows 20 to 319 are visible now. The right strip covers rows 20 to 299,
    // 280 of them. The bottom strip takes rows 300 to 319 over all 400 columns, so the corner is
    // drawn once and not twice.
    clip->scrollToOffset(KTMakePoint(10, 20));
    ASSERT_EQ(document->drawnRects.size(), 2u);
    // The horizontal strip, cut to what is visible now; the vertical one
    // covers the corner both expose.
    EXPECT_EQ(describe(document->drawnRects[0]), describe(KTMakeRect(400, 20, 10, 280)));
    EXPECT_EQ(describe(document->drawnRects[1]), describe(KTMakeRect(10, 300, 400, 20)));
    expectDocumentShownAt(KTMakePoint(10, 20));
}

TEST_F(ClipViewScrollingTest, ScrollingToTheCurrentOffsetDoesNothing)
{
    open();
    // Each of these ends at {0, 0}: negative offsets are limited to 0, and fractions are cut off,
    // since even 0.9 does not become 1.
    const _KTPoint same[] = {{0, 0}, {-5, -5}, {0.5f, 0.9f}};
    for (const _KTPoint offset : same)
        clip->scrollToOffset(offset);
    EXPECT_EQ(document->willScrollCount, 0);
    EXPECT_EQ(document->didScrollCount, 0);
    EXPECT_TRUE(document->drawnRects.empty());
    // Beyond the end: the document's end meets the clip view's end.
    clip->scrollToOffset(KTMakePoint(5000, 5000));
    // The furthest offset is the document's size less the clip view's: 1000 - 400 = 600 and 800 -
    // 300 = 500.
    EXPECT_EQ(clip->getDocumentViewOffset().x, 600);
    EXPECT_EQ(clip->getDocumentViewOffset().y, 500);
    expectDocumentShownAt(KTMakePoint(600, 500));
}

TEST_F(ClipViewScrollingTest, ATransparentClipViewIsRedrawnWholeAndMovesNothing)
{
    open();
    // Without a background of its own, the clip view may show what lies behind it. Moving its
    // pixels would carry that along, so the whole view has to be drawn again.
    clip->setDrawsBackground(false);
    root()->displayIfNeeded();
    document->drawnRects.clear();
    clip->scrollToOffset(KTMakePoint(10, 0));
    // The scroll itself draws nothing; it only leaves an invalid rectangle for the next display.
    EXPECT_TRUE(document->drawnRects.empty());
    ASSERT_EQ(root()->getInvalidRects()->getCount(), 1);
    const _KTRect invalid = *static_cast<_KTRect*>(root()->getInvalidRects()->getElementAtIndex(0));
    // The rectangle is in the root view's coordinates, so it starts at the clip view's place in
    // the window and not at 0.
    EXPECT_EQ(describe(invalid), describe(KTMakeRect(kLeft, kTop, 400, 300)));
    root()->displayIfNeeded();
    expectDocumentShownAt(KTMakePoint(10, 0));
}

TEST_F(ClipViewScrollingTest, DocumentsTallerThanSixteenBitsScrollByWholePixels)
{
    open(1000, 100000);
    // This jump is longer than the view is high, so nothing visible can be reused. The step of 10
    // after it moves pixels at an offset that a signed 16-bit number, which ends at 32767, could
    // not hold.
    clip->scrollToOffset(KTMakePoint(0, 40000));
    expectDocumentShownAt(KTMakePoint(0, 40000));
    document->drawnRects.clear();
    clip->scrollToOffset(KTMakePoint(0, 40010));
    ASSERT_EQ(document->drawnRects.size(), 1u);
    // The first row below the old view is 40000 + 300 = 40300.
    EXPECT_EQ(describe(document->drawnRects[0]), describe(KTMakeRect(0, 40300, 400, 10)));
    expectDocumentShownAt(KTMakePoint(0, 40010));
}

TEST_F(ClipViewScrollingTest, RulersFollowTheirOwnAxisAndARulersClipViewMovesItsMaster)
{
    open();
    KTRef<KTRulerView> horizontal = KTRef<KTRulerView>::adopt(KTNewObject<KTRulerView>());
    KTRef<KTRulerView> vertical = KTRef<KTRulerView>::adopt(KTNewObject<KTRulerView>());
    clip->setHasHorizontalScroller(true);
    clip->setHorizontalRulerView(horizontal.get());
    clip->setVerticalRulerView(vertical.get());
    // Read only after the scroller and the rulers are in place, as they may take room from the
    // clip view. The scroller value below depends on the width that is left.
    const _KTRect frame = clip->getFrame();
    clip->scrollToOffset(KTMakePoint(30, 40));
    // Of the offset {30, 40} the horizontal ruler takes only x and the vertical one only y. The
    // frames move the opposite way, hence the minus signs.
    EXPECT_EQ(horizontal->getFrame().x, -30);
    EXPECT_EQ(horizontal->getFrame().y, 0);
    EXPECT_EQ(vertical->getFrame().x, 0);
    EXPECT_EQ(vertical->getFrame().y, -40);

    // The other direction: scrolling a ruler's clip view moves the document along that ruler's
    // axis and leaves the other axis at 40.
    clip->getHorizontalRulerClipView()->scrollToOffset(KTMakePoint(50, 0));
    EXPECT_EQ(clip->getDocumentViewOffset().x, 50);
    EXPECT_EQ(clip->getDocumentViewOffset().y, 40);
    // The value is the offset as a share of the way that can be scrolled, which is the document's
    // width less the visible width.
    EXPECT_FLOAT_EQ(clip->getHorizontalScroller()->getFloatValue(), 50 / (1000 - frame.width));
    clip->getVerticalRulerClipView()->scrollToOffset(KTMakePoint(0, 70));
    EXPECT_EQ(clip->getDocumentViewOffset().x, 50);
    EXPECT_EQ(clip->getDocumentViewOffset().y, 70);
    root()->displayIfNeeded();
    expectDocumentShownAt(KTMakePoint(50, 70));
}

TEST_F(ClipViewScrollingTest, TheScrollersValueSetsTheOffsetAlongItsAxis)
{
    open(1000, 800, {400, 300});
    clip->setWindowAligned(false);
    clip->setHasHorizontalScroller(true);
    clip->setEnclosingFrame(KTMakeRect(kLeft, kTop, 400, 315)); // the clip view stays 400 x 300
    KTScroller* scroller = clip->getHorizontalScroller();
    // Half of the 1000 - 400 = 600 units that can be scrolled gives the offset 300.
    scroller->setFloatValue(0.5f);
    clip->scrollWithScroller(scroller);
    EXPECT_EQ(clip->getDocumentViewOffset().x, 300);
    EXPECT_EQ(clip->getDocumentViewOffset().y, 0);

    // A document no wider than the clip view: offset 0; the knob fills the
    // track and the value stays.
    document->setFrameSize(KTMakeSize(400, 800));
    scroller->setFloatValue(0.7f);
    // There is no way left to scroll, 400 - 400 = 0, so a value of 0.7 still gives the offset 0.
    clip->scrollWithScroller(scroller);
    EXPECT_EQ(clip->getDocumentViewOffset().x, 0);
    clip->notifyScrollers();
    EXPECT_EQ(scroller->getKnobProportion(), 1);
    EXPECT_FLOAT_EQ(scroller->getFloatValue(), 0.7f);
}

TEST_F(ClipViewScrollingTest, ScrollingNeedsADocumentAndAScroller)
{
    open();
    KTScroller* none = nullptr;
    KTException* exception = KTCatchException([&] { clip->scrollWithScroller(none); });
    ASSERT_NE(exception, nullptr);
    // The text must name what was missing, so that an unrelated exception does not pass the test.
    EXPECT_NE(std::string(exception->getReason()->getCString()).find("scroller"), std::string::npos);
    clip->setDocumentView(nullptr);
    exception = KTCatchException([&] { clip->scrollToOffsetAndDisplay(KTMakePoint(1, 1)); });
    ASSERT_NE(exception, nullptr);
    EXPECT_NE(std::string(exception->getReason()->getCString()).find("_docView"), std::string::npos);
}

TEST_F(ClipViewScrollingTest, AWheelStepScrollsTenUnits)
{
    open();
    // Leaves 15 units above, enough for one full step and half of a second, which is what the
    // clamped row needs.
    clip->scrollToOffset(KTMakePoint(100, 15));
    // The rows build on one another, each starting where the last one ended. A step is 10 units
    // against the sign of the delta: 15 - 10 = 5, then 5 - 10 stops at 0, and a delta of -2 moves
    // 100 to 120.
    struct Case {
        int delta;
        KTMouseWheelAxis axis;
        float x, y;
    } cases[] = {
        {1, KTVerticalMouseWheelAxis, 100, 5}, // a positive delta scrolls toward the start
        {1, KTVerticalMouseWheelAxis, 100, 0}, // clamped at the top
        {1, KTVerticalMouseWheelAxis, 100, 0},
        {-2, KTHorizontalMouseWheelAxis, 120, 0},
        {-3, KTVerticalMouseWheelAxis, 120, 30},
    };
    for (const Case& c : cases) {
        KTEvent* wheel = KTEvent::createMouseWheelEventWith(KTMakePoint(0, 0), c.delta, c.axis, 0);
        // The event counts as handled even at the top, where it no longer moves anything.
        EXPECT_TRUE(clip->handleEvent(wheel));
        EXPECT_EQ(clip->getDocumentViewOffset().x, c.x);
        EXPECT_EQ(clip->getDocumentViewOffset().y, c.y);
    }
}

TEST_F(ClipViewScrollingTest, ADragNearTheEdgeScrollsUpToTwiceTheMargin)
{
    // The step is twice the depth in the edge zone: 2 units from the edge with a margin of 10
    // gives 2 * (10 - 2) = 16, and with a margin of 8 it gives 2 * (8 - 2) = 12.
    struct Case {
        float width;
        float insideLeft; // distance of the drag from the left edge
        float expectedX;
    } cases[] = {
        {200, 2, 100 - 16},    // margin 10
        {200, 10, 100},        // on the zone's inner edge: no step
        {24, 2, 100 - 12},     // margin floor(24 / 3) = 8
    };
    for (const Case& c : cases) {
        open(1000, 800, {c.width, 100});
        // Starts away from the document's edges, so that a step is not shortened by the limit of
        // the offset.
        clip->scrollToOffset(KTMakePoint(100, 100));
        clip->performAutoscrollingWithDraggingLocation(KTMakePoint(kLeft + c.insideLeft, kTop + 50));
        EXPECT_EQ(clip->getDocumentViewOffset().x, c.expectedX) << c.width << " " << c.insideLeft;
        EXPECT_EQ(clip->getDocumentViewOffset().y, 100);
    }
    // The bottom right corner scrolls along both axes.
    clip->performAutoscrollingWithDraggingLocation(KTMakePoint(kLeft + 23, kTop + 99));
    // Goes on from the last row, 24 wide at offset 88. The right zone starts at 24 - 8 = 16, so 23
    // is 7 deep and adds 14; the bottom zone starts at 100 - 10 = 90, so 99 is 9 deep and adds 18.
    EXPECT_EQ(clip->getDocumentViewOffset().x, 88 + 2 * (23 - 16));
    EXPECT_EQ(clip->getDocumentViewOffset().y, 100 + 2 * (99 - 90));
}

TEST_F(ClipViewScrollingTest, TheMouseOutsideScrollsByItsDistanceFromTheEdge)
{
    open(1000, 800, {400, 300});
    // The location is in the clip view's own coordinates, unlike the drag location above: 330 is
    // 30 below its height of 300. Each call scrolls by those 30 again.
    clip->performAutoscrollingWithMouseLocation(KTMakePoint(50, 330));
    EXPECT_EQ(clip->getDocumentViewOffset().y, 30);
    clip->performAutoscrollingWithMouseLocation(KTMakePoint(50, 330));
    EXPECT_EQ(clip->getDocumentViewOffset().y, 60);
    clip->performAutoscrollingWithMouseLocation(KTMakePoint(-20, 150)); // inside vertically
    EXPECT_EQ(clip->getDocumentViewOffset().x, 0);
    // The distance would be 2000 - 300 = 1700, but the offset ends at 800 - 300 = 500.
    clip->performAutoscrollingWithMouseLocation(KTMakePoint(200, 2000)); // limited by the end
    EXPECT_EQ(clip->getDocumentViewOffset().y, 500);
    clip->performAutoscrollingWithMouseLocation(KTMakePoint(200, 150)); // inside: nothing
    EXPECT_EQ(clip->getDocumentViewOffset().y, 500);
    expectDocumentShownAt(KTMakePoint(0, 500));
}

TEST_F(ClipViewScrollingTest, TheMouseHeldBelowScrollsEveryFiftiethOfASecondUntilReleased)
{
    struct Case {
        bool enabled;
        float expectedY;
        size_t moves;
    } cases[] = {
        // Steps at 0, 0.05 and 0.1 s of virtual time; the release comes
        // during the wait after the third.
        {true, 90, 3},
        {false, 0, 1},
    };
    for (const Case& c : cases) {
        KTRef<TestTrackingDocument> tracking = KTRef<TestTrackingDocument>::adopt(KTNewObject<TestTrackingDocument>());
        open(1000, 800, {400, 300}, tracking.get());
        clip->setAutoscrollingEnabled(c.enabled);
        // Screen coordinates: the window's content is at (200, 100).
        const double below = 100 + kTop + 300 + 30;
        // Queued before the press is delivered, because that delivery tracks the mouse and returns
        // only after the release.
        headless()->postInputEvent(mouseRecord(Platform::InputEvent::MouseDragged, window.get(), 300, below));
        TimedRelease release{headless(), mouseRecord(Platform::InputEvent::MouseUp, window.get(), 300, below)};
        // 0.12 s falls between the third step at 0.1 s and a fourth at 0.15 s, which fixes the
        // number of steps at three.
        headless()->addTimer(0.12, false, &TimedRelease::fire, &release);
        const double start = headless()->getTime();
        // The press is inside the clip view, at (100, 100) in the window's content, so the
        // document is the view that tracks the mouse.
        headless()->deliverInputEvent(mouseRecord(Platform::InputEvent::MouseDown, window.get(), 300, 200));
        SCOPED_TRACE(c.enabled ? "enabled" : "disabled");
        EXPECT_EQ(clip->getDocumentViewOffset().y, c.expectedY);
        EXPECT_EQ(tracking->moves.size(), c.moves);
        EXPECT_EQ(tracking->ups, 1);
        if (c.enabled) {
            // The wait after the third step runs to its end although the release arrives during
            // it: 3 * 0.05 = 0.15. The clock is virtual, so the tolerance can be this small.
            EXPECT_NEAR(headless()->getTime() - start, 0.15, 1e-9);
            // The drags that stand in for the held mouse keep its place on
            // the screen, so the document sees them move with the scroll.
            EXPECT_EQ(tracking->moves.back().y, tracking->moves.front().y + 60);
            root()->displayIfNeeded();
            expectDocumentShownAt(KTMakePoint(0, 90));
        } else {
            headless()->advanceTime(1);
        }
    }
}

TEST_F(ClipViewScrollingTest, AScrollersActionScrollsItsClipView)
{
    open();
    clip->setHasVerticalScroller(true);
    KTScroller* scroller = clip->getVerticalScroller();
    // The clip view makes itself the scroller's target when it creates it, so sendAction needs no
    // further setup.
    EXPECT_EQ(scroller->getResponder(), clip.get());
    EXPECT_STREQ(scroller->getActionName()->getCString(), "KTClipViewScrollerAction");
    const float range = 800 - clip->getFrame().height;
    // The extra half unit guards against rounding. A value for exactly 100 could come back as
    // slightly less and be cut to 99, while 100.5 is cut to 100.
    scroller->setFloatValue(100.5f / range);
    scroller->sendAction();
    EXPECT_EQ(clip->getDocumentViewOffset().y, 100);
    expectDocumentShownAt(KTMakePoint(0, 100));
    // Scrolling otherwise moves the knob.
    clip->scrollToOffset(KTMakePoint(0, 250));
    // The scroller is updated from the new offset, and its knob shows the visible share of the 800
    // units.
    EXPECT_FLOAT_EQ(scroller->getFloatValue(), 250 / range);
    EXPECT_FLOAT_EQ(scroller->getKnobProportion(), clip->getFrame().height / 800);
}

} // namespace
