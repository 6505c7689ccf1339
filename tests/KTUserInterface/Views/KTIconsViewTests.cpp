// The icons view in a headless window: the grid of cells and its sizing,
// one item over the whole view, images drawn at their size or scaled into
// their cells, titles, the double-click action, dragging an item out and the
// delegate's drops.
#include "Controls/KTControlTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Pasteboard/KTDraggingInfo.h"
#include "KTUserInterface/Pasteboard/KTPasteboard.h"
#include "KTUserInterface/Text/KTFont.h"
#include "KTUserInterface/Views/KTIconsView.h"
#include "Platform/Events/PlatformDrags.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The form in which getWindowPixel returns opaque red: alpha in the top byte, then red, green and
// blue. solidImage fills its buffer in another order, byte by byte as red, green, blue, alpha.
constexpr uint32_t kRed = 0xFFFF0000u;

KTImage* solidImage(int width, int height, uint8_t red, uint8_t green, uint8_t blue)
{
    // Four bytes a pixel and no padding between rows, so an 8 x 8 image takes 256 bytes.
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = red;
        pixels[i + 1] = green;
        pixels[i + 2] = blue;
        pixels[i + 3] = 255;
    }
    return KTImage::createWithRGBAValuesAndSize(pixels.data(), KTMakeSize(float(width), float(height)));
}

KTIconsViewItem* item(KTImage* image) { return KTIconsViewItem::createWithTitleAndImage(KTSTR("icon"), image); }

// Answers the drag and drop questions as told and records them.
class TestIconsDelegate : public KTObject, public KTIconsViewDelegate {
    KT_DECLARE_CLASS(TestIconsDelegate)
public:
    bool iconsViewWillProvideItemAtIndex(KTIconsView*, KTPasteboard* pasteboard, int index) override
    {
        // The index is recorded before the answer is given, so a declined request shows up in
        // providedIndexes as well. The pasteboard gets its string only when the item is provided.
        providedIndexes.push_back(index);
        if (provides)
            pasteboard->setObjectForType(KTSTR("dragged"), KTSTR("KTStringPboardType"), 0);
        return provides;
    }
    uint8_t iconsViewWillUpdateDraging(KTIconsView*, KTPasteboard*, int index) override
    {
        updateIndexes.push_back(index);
        // The view hands this value on as the result of draggingEntered and draggingUpdated; 0
        // refuses the drop and turns the highlight off.
        return offered;
    }
    bool iconsViewWillPerformDragging(KTIconsView*, KTPasteboard*, int) override { return takes; }

    // By default the delegate lets items be dragged out but neither offers nor takes a drop, so a
    // drop test has to set offered and takes itself.
    bool provides = true;
    uint8_t offered = 0;
    bool takes = false;
    std::vector<int> providedIndexes;
    std::vector<int> updateIndexes;
};

} // namespace

KT_IMPLEMENT_CLASS(TestIconsDelegate, KTObject)

namespace {

class IconsViewTest : public ControlWindowTest {
protected:
    void SetUp() override
    {
        ControlWindowTest::SetUp();
        window->sizeContentTo(500, 400);
        view = KTRef<KTIconsView>::adopt(KTNewObject<KTIconsView>());
        // The width gives cells that come out even: four columns of 98 with gaps and margins of 4
        // make 4 + 4 * (98 + 4) = 412. The view sits at the content's origin, so view coordinates
        // serve as window pixels in the drawing tests.
        view->setFrame(KTMakeRect(0, 0, 412, 300));
        window->addView(view.get());
    }
    void TearDown() override
    {
        // The headless drags are one shared object, so a script left in place would still be there
        // for the next test.
        Platform::HeadlessDrags::shared().setScript({});
        ControlWindowTest::TearDown();
    }
    void addItems(int count)
    {
        for (int i = 0; i < count; ++i)
            view->addItem(item(solidImage(8, 8, 0, 0, 255)));
    }
    uint32_t pixel(int x, int y) { return headless()->getWindowPixel(window->getPrivate(), x, y); }
    void draw()
    {
        // displayIfNeeded draws only what is marked as needing it, so the view is marked first;
        // otherwise a second draw in the same test could leave the old pixels standing.
        view->setNeedsDisplay();
        window->getRootView()->displayIfNeeded();
    }
    Platform::InputEvent mouse(Platform::InputEvent::Kind kind, float x, float y, int clicks = 1)
    {
        // Tests give points in the view's own coordinates, while the event record is built from
        // screen coordinates, so the point is converted here.
        const _KTPoint screen = view->transformPointToScreen(KTMakePoint(x, y));
        Platform::InputEvent record = mouseRecord(kind, window.get(), screen.x, screen.y);
        record.clickCount = clicks;
        return record;
    }
    static void expectRect(_KTRect actual, _KTRect expected, const std::string& label)
    {
        EXPECT_EQ(actual.x, expected.x) << label;
        EXPECT_EQ(actual.y, expected.y) << label;
        EXPECT_EQ(actual.width, expected.width) << label;
        EXPECT_EQ(actual.height, expected.height) << label;
    }

    KTRef<KTIconsView> view;
};

} // namespace

TEST_F(IconsViewTest, CellsFillTheWidthRowByRow)
{
    EXPECT_EQ(view->getMinCellSize().width, 96);
    EXPECT_EQ(view->getMinCellSize().height, 60);
    EXPECT_EQ(view->getIntercellSpacing().width, 4);
    addItems(6);
    // Of the 412 points, 408 remain after the left margin. A minimum cell and its gap take 96 + 4
    // = 100, so four columns fit, and the 8 points left over widen each cell by 2 to 98.
    EXPECT_EQ(view->getColumnCount(), 4);
    EXPECT_EQ(view->getCellSize().width, 98);
    EXPECT_EQ(view->getCellSize().height, 60);
    expectRect(view->getCellRectAtIndex(0), KTMakeRect(4, 4, 98, 60), "item 0");
    expectRect(view->getCellRectAtIndex(3), KTMakeRect(310, 4, 98, 60), "item 3");
    // Item 5 is in column 1 of row 1. Columns are 98 + 4 = 102 apart and rows 60 + 4 = 64 apart,
    // so it starts at x 4 + 102 = 106 and y 4 + 64 = 68.
    expectRect(view->getCellRectAtIndex(5), KTMakeRect(106, 68, 98, 60), "item 5");

    struct Hit {
        float x, y;
        // The gap after a cell and the outer margin belong to a neighbouring cell: x 105 lies past
        // item 4's right edge at 102 but before item 5 at 106, and still hits item 4, while (2, 2)
        // hits item 0. A place in the grid without an item gives -1: (411, 70) is column 3 of row
        // 1, index 7, and there are six items.
        int index;
    } hits[] = {{5, 5, 0}, {107, 70, 5}, {105, 70, 4}, {409, 10, 3}, {200, 140, -1}, {2, 2, 0}, {411, 70, -1}};
    for (const Hit& hit : hits)
        EXPECT_EQ(view->getItemIndexAtPoint(KTMakePoint(hit.x, hit.y)), hit.index) << hit.x << ", " << hit.y;
}

TEST_F(IconsViewTest, SizingToFitGrowsByRowsAndFollowsTheSuperviewsWidth)
{
    addItems(5);
    view->sizeToFit();
    EXPECT_EQ(view->getFrame().width, 412);
    EXPECT_EQ(view->getFrame().height, 132) << "two rows of 64 and the margin";

    KTRef<KTView> holder = KTRef<KTView>::adopt(KTNewObject<KTView>());
    holder->setFrame(KTMakeRect(0, 0, 212, 50));
    window->addView(holder.get());
    view->removeFromSuperview();
    holder->addSubview(view.get());
    // The view is called directly with the news of its superview's size. At width 212, 208 / 100
    // gives two columns, so five items need three rows and the height becomes 3 * 64 + 4 = 196.
    view->superviewDidChangeSize();
    EXPECT_EQ(view->getFrame().width, 212);
    EXPECT_EQ(view->getColumnCount(), 2);
    EXPECT_EQ(view->getFrame().height, 196) << "three rows";
}

TEST_F(IconsViewTest, AViewNarrowerThanOneCellStacksItsItems)
{
    view->setFrame(KTMakeRect(0, 0, 90, 300));
    addItems(3);
    // A width of 90 leaves 86 after the left margin, less than the 100 that one column needs, so
    // the count is 0 and code that divides by it must treat this case apart. The cell takes what
    // lies between the margins, 90 - 8 = 82, and the items go one below the other, 64 apart.
    EXPECT_EQ(view->getColumnCount(), 0);
    EXPECT_EQ(view->getCellSize().width, 82) << "the width there is";
    expectRect(view->getCellRectAtIndex(2), KTMakeRect(4, 132, 82, 60), "item 2");
    EXPECT_EQ(view->getItemIndexAtPoint(KTMakePoint(20, 140)), 2);
    EXPECT_EQ(view->getItemIndexAtPoint(KTMakePoint(20, 200)), -1);
    view->sizeToFit();
    EXPECT_EQ(view->getFrame().height, 300) << "no column count: the height stays";
    // Nothing is checked after this drawing; it just has to get through with a column count of 0.
    draw();
}

TEST_F(IconsViewTest, OneItemFillsTheWholeView)
{
    view->setFrame(KTMakeRect(0, 0, 200, 150));
    addItems(3);
    KTIconsViewItem* only = item(solidImage(8, 8, 255, 0, 0));
    // setItem replaces the three items already there instead of adding to them. The single cell is
    // the whole view less a margin of 4 on each side: 200 - 8 = 192 by 150 - 8 = 142.
    view->setItem(only);
    EXPECT_TRUE(view->isSingleItemMode());
    ASSERT_EQ(view->getItems()->getCount(), 1);
    EXPECT_EQ(view->getItems()->getObjectAtIndex(0), only);
    expectRect(view->getCellRectAtIndex(0), KTMakeRect(4, 4, 192, 142), "the one cell");
    view->setItem(nullptr);
    EXPECT_EQ(view->getItems()->getCount(), 0);
    // Clearing the item empties the list, and it is adding one with addItem that must bring the
    // grid back.
    view->addItem(only);
    EXPECT_FALSE(view->isSingleItemMode());
    EXPECT_EQ(view->getCellSize().height, 60) << "a grid again";
}

TEST_F(IconsViewTest, LargeImagesAreScaledIntoTheirCellsAndSmallOnesCentred)
{
    KTImage* wide = solidImage(200, 100, 255, 0, 0);
    view->addItem(item(wide));
    draw();
    // 98 x 49 in the 98 x 60 cell at (4, 4): from y 4 + 5 to 4 + 5 + 48.
    EXPECT_EQ(pixel(4, 9), kRed);
    EXPECT_EQ(pixel(101, 57), kRed);
    // These points lie one pixel outside the scaled picture, above, below and to the right of it,
    // so an image drawn a row or column too large is noticed.
    EXPECT_NE(pixel(50, 8), kRed);
    EXPECT_NE(pixel(50, 58), kRed);
    EXPECT_NE(pixel(102, 30), kRed);
    // Scaling for the cell is set on the image itself, and an image can be used elsewhere too, so
    // the view has to undo it once the drawing is done.
    EXPECT_EQ(wide->getScaledSize().width, 0) << "back to its own size after drawing";

    view->setItem(nullptr);
    view->setFrame(KTMakeRect(0, 0, 412, 300));
    view->addItem(item(solidImage(32, 32, 255, 0, 0)));
    draw();
    // Centred unscaled: x 4 + 33 to 68, y 4 + 14 to 49.
    EXPECT_EQ(pixel(37, 18), kRed);
    EXPECT_EQ(pixel(68, 49), kRed);
    EXPECT_NE(pixel(36, 18), kRed);
    EXPECT_NE(pixel(69, 49), kRed);
    EXPECT_NE(pixel(37, 17), kRed);
    EXPECT_NE(pixel(68, 50), kRed);
}

TEST_F(IconsViewTest, TitlesTakeTheBottomOfTheCellFromTheImage)
{
    view->setShowsTitles(true);
    // The title's strip is the font's height, cut to a whole number, plus 2. The image gets only
    // what is left of the cell's 60.
    const int textHeight = int(view->getFont()->getHeight()) + 2;
    view->addItem(item(solidImage(10, 200, 255, 0, 0)));
    draw();
    // Scaled to the image area's height and centred across: the area ends
    // textHeight above the cell's bottom.
    const int bottom = 4 + 60 - textHeight - 1;
    // A 10 x 200 image shrunk to less than 60 high is under 3 pixels wide, so the probes go down
    // one column close to the cell's centre at x 53. At the lower edge they keep one row away from
    // the computed bottom on either side, which leaves room for rounding.
    EXPECT_EQ(pixel(52, 4), kRed);
    EXPECT_EQ(pixel(52, bottom - 1), kRed);
    EXPECT_NE(pixel(52, bottom + 1), kRed);
}

TEST_F(IconsViewTest, ADoubleClickSendsTheDoubleClickActionAndASingleClickNothing)
{
    addItems(2);
    view->setActionName(KTSTR("chosen"));
    view->setResponder(recorder.get());
    // A press with click count 1 sends nothing even though an action and a responder are set; the
    // plain action is sent on a double click, as long as no double-click action is named.
    headless()->deliverInputEvent(mouse(Platform::InputEvent::MouseDown, 20, 20, 1));
    EXPECT_TRUE(recorder->received.empty());

    headless()->deliverInputEvent(mouse(Platform::InputEvent::MouseDown, 20, 20, 2));
    ASSERT_EQ(recorder->received.size(), 1u) << "no double-click action: the plain one";
    EXPECT_EQ(recorder->received[0].name, "chosen");

    view->setDoubleClickActionName(KTSTR("opened"));
    view->setDoubleClickResponder(recorder.get());
    headless()->deliverInputEvent(mouse(Platform::InputEvent::MouseDown, 20, 20, 2));
    ASSERT_EQ(recorder->received.size(), 2u);
    EXPECT_EQ(recorder->received[1].name, "opened");
    EXPECT_EQ(recorder->received[1].sender, nullptr) << "the action carries only its name";
}

TEST_F(IconsViewTest, APressMovedOverAnItemDragsItWhenTheDelegateProvidesIt)
{
    addItems(6);
    KTRef<TestIconsDelegate> delegate = KTRef<TestIconsDelegate>::adopt(KTNewObject<TestIconsDelegate>());
    view->setIconsViewDelegate(delegate.get());
    view->setDragEnabled(true);
    auto& drags = Platform::HeadlessDrags::shared();
    // The shared drags keep counting from test to test, so later checks compare with this starting
    // value and not with 0.
    const int tracked = drags.getTrackedDragCount();

    // The move is queued before the press is delivered, because the press is handled to its end
    // inside deliverInputEvent and has to find there the move that turns it into a drag.
    headless()->postInputEvent(mouse(Platform::InputEvent::MouseMoved, 110, 72));
    headless()->deliverInputEvent(mouse(Platform::InputEvent::MouseDown, 108, 70));
    EXPECT_EQ(delegate->providedIndexes, (std::vector<int>{5}));
    EXPECT_EQ(drags.getTrackedDragCount(), tracked + 1);
    EXPECT_EQ(drags.getLastImageWidth(), 98) << "a picture of the cell";
    // Both bits of 5, which are 1 and 4, must be allowed; the mask lets further bits pass
    // unnoticed.
    EXPECT_EQ(drags.getLastAllowableActions() & 5u, 5u);

    delegate->provides = false;
    headless()->postInputEvent(mouse(Platform::InputEvent::MouseMoved, 12, 12));
    headless()->deliverInputEvent(mouse(Platform::InputEvent::MouseDown, 10, 10));
    EXPECT_EQ(drags.getTrackedDragCount(), tracked + 1) << "declined";

    headless()->postInputEvent(mouse(Platform::InputEvent::MouseMoved, 300, 200));
    headless()->deliverInputEvent(mouse(Platform::InputEvent::MouseDown, 300, 199));
    // The two requests are the ones for item 5 and for the declined item 0. The press at (300,
    // 199) falls in row 3, where six items in four columns leave nothing.
    EXPECT_EQ(delegate->providedIndexes.size(), 2u) << "outside every item the delegate is not asked";
}

TEST_F(IconsViewTest, TheDelegateDecidesDropsAndTheHighlightShowsAnOfferedOne)
{
    KTRef<TestIconsDelegate> delegate = KTRef<TestIconsDelegate>::adopt(KTNewObject<TestIconsDelegate>());
    KTRef<KTDraggingInfo> info = KTRef<KTDraggingInfo>::adopt(KTNewObject<KTDraggingInfo>());
    // The drag is at (10, 10), inside item 0, which is why the delegate later records index 0 for
    // both the entering and the update.
    info->init(4, KTMakePoint(10, 10), KTPasteboard::getDragPasteboard(), window.get());
    view->setDropEnabled(true);
    EXPECT_EQ(view->draggingUpdated(info.get()), 0) << "no delegate";
    EXPECT_FALSE(view->performDragOperation(info.get()));

    view->setIconsViewDelegate(delegate.get());
    delegate->offered = 4;
    EXPECT_EQ(view->draggingEntered(info.get()), 4);
    EXPECT_TRUE(view->isShowingDropHighlight());
    draw();
    delegate->offered = 0;
    EXPECT_EQ(view->draggingUpdated(info.get()), 0);
    EXPECT_FALSE(view->isShowingDropHighlight());
    EXPECT_EQ(delegate->updateIndexes, (std::vector<int>{0, 0}));

    delegate->offered = 4;
    // This update turns the highlight on again, so the check after draggingExited shows that
    // leaving clears it and not an earlier step.
    view->draggingUpdated(info.get());
    view->draggingExited(info.get());
    EXPECT_FALSE(view->isShowingDropHighlight());

    EXPECT_TRUE(view->prepareForDragOperation(info.get()));
    delegate->takes = true;
    EXPECT_TRUE(view->performDragOperation(info.get()));
    delegate->takes = false;
    EXPECT_FALSE(view->performDragOperation(info.get()));

    // The offer is still 4 here, so the highlight is on once more before concludeDragOperation has
    // to remove it.
    view->draggingUpdated(info.get());
    view->concludeDragOperation(info.get());
    EXPECT_FALSE(view->isShowingDropHighlight());
    view->setIconsViewDelegate(nullptr);
}
