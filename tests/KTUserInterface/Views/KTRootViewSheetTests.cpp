// Sheets at the root view: where they sit, how they slide in and out (each
// frame read back from the window's pixels), one at a time, and the mouse
// reaching only the sheet while it runs.
#include "Views/KTViewTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Controllers/KTViewController.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"

namespace {

using Kind = Platform::InputEvent::Kind;

// Row y painted with red y and blue 255, so a pixel tells which row of the
// sheet it shows.
class TestRowsView : public KTView {
    KT_DECLARE_CLASS(TestRowsView)
public:
    // The dirty rectangle is ignored and the whole height painted, so a row's colour depends on
    // its place in the sheet alone, however far the sheet has slid.
    void drawRect(_KTRect) override
    {
        KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
        const _KTRect bounds = getBounds();
        for (int y = 0; y < int(bounds.height); ++y) {
            context->setColor(KTColor::createWithRGBValues(float(y) / 255.0f, 0, 1));
            context->fillRect(KTMakeRect(0, float(y), bounds.width, 1));
        }
    }
};
KT_IMPLEMENT_CLASS(TestRowsView, KTView)

struct Frame {
    int visibleHeight;
    uint32_t top;          // the sheet column's pixel in row 0
    uint32_t lastVisible;  // ... in the last row the frame shows
    uint32_t belowVisible; // ... in the row under it
};

// SetUp registers recordFrame with this fixture as its argument, and each animated frame then adds
// one entry to frames. A test sets probeX before it runs a sheet, and clears frames between
// sliding in and sliding out to tell the two apart.
class SheetTest : public ViewTest {
protected:
    void SetUp() override
    {
        window = makeWindow();
        window->setContentSize(KTMakeSize(500, 300));
        window->orderFront();
        // A red window under every sheet.
        addView(window.get(), KTMakeRect(0, 0, 501, 300))->red = 1;
        // The red must be in the window's pixels before a sheet runs, since the tests compare what
        // shows beside, under and after the sheet with it.
        window->displayContent();
        KTRootView::setSheetAnimationFrameFunction(&recordFrame, this);
    }
    void TearDown() override
    {
        // The callback and the animation switch are static and outlive the test. The callback goes
        // first, so a sheet stopped below records nothing into this fixture, and animation is
        // turned on again for the next test.
        KTRootView::setSheetAnimationFrameFunction(nullptr, nullptr);
        KTRootView::setDoAnimateSheetController(true);
        // Some tests end with their sheet still running. stopSheetController raises when there is
        // none, so it is asked for first, and the sheet is gone before the window closes.
        if (window->getRootView()->getSheetController())
            window->getRootView()->stopSheetController();
        window->close();
    }
    // A controller whose view holds a painted view of the same size.
    KTRef<KTViewController> makeSheet(float width, float height)
    {
        KTRef<KTViewController> controller = KTRef<KTViewController>::adopt(KTNewObject<KTViewController>());
        KTRef<KTView> view = KTRef<KTView>::adopt(KTNewObject<KTView>());
        view->setFrame(KTMakeRect(0, 0, width, height));
        KTRef<TestRowsView> rows = KTRef<TestRowsView>::adopt(KTNewObject<TestRowsView>());
        rows->setFrame(KTMakeRect(0, 0, width, height));
        view->addSubview(rows.get());
        // The local references to both views end with this function; from here on the tests reach
        // the sheet's view through the controller.
        controller->_setView(view.get());
        return controller;
    }
    static void recordFrame(KTRootView* rootView, int visibleHeight, void* info)
    {
        // A plain function pointer carries no object, so the fixture comes in through info.
        auto* test = static_cast<SheetTest*>(info);
        Platform::WindowIdentifier id = rootView->getWindow()->getPrivate();
        const int x = test->probeX;
        // With visibleHeight 10 the rows read are 0, 9 and 10. The height must be at least 1 and
        // less than the window's 300 rows for all three to lie inside the window.
        test->frames.push_back(Frame{visibleHeight, test->headless()->getWindowPixel(id, x, 0),
            test->headless()->getWindowPixel(id, x, visibleHeight - 1), test->headless()->getWindowPixel(id, x, visibleHeight)});
    }
    std::vector<int> heights() const
    {
        std::vector<int> result;
        for (const Frame& frame : frames)
            result.push_back(frame.visibleHeight);
        return result;
    }
    // The pixel drawRect leaves for a row, as alpha, red, green, blue: row 20 gives 0xFF1400FF.
    // Rows must stay below 256, as row 256 would run into the alpha byte and look like row 0. Blue
    // is 255 here and 0 in kRed, so no row can pass for the window.
    static uint32_t rowPixel(int row) { return 0xFF0000FFu | (uint32_t(row) << 16); }
    static constexpr uint32_t kRed = 0xFFFF0000u;

    KTRef<KTWindow> window;
    std::vector<Frame> frames;
    int probeX = 0;
};

// The end value is included only when the steps land on it: steps(10, 100, 6) gives 10, 16 and so
// on up to 100, sixteen values. The sign of by chooses the direction, and by must not be 0.
std::vector<int> steps(int from, int to, int by)
{
    std::vector<int> result;
    for (int n = from; by > 0 ? n <= to : n >= to; n += by)
        result.push_back(n);
    return result;
}

} // namespace

TEST_F(SheetTest, ASheetIsCentredAtTheTopEdgeOnWholePixels)
{
    KTRootView::setDoAnimateSheetController(false);
    // A 300 wide sheet leaves 200 or 201 points, so its left edge would be at 100 or 100.5. Both
    // rounds expect 100: the half point is dropped, not kept as a fraction.
    for (float rootWidth : {500.0f, 501.0f}) {
        window->setContentSize(KTMakeSize(rootWidth, 300));
        KTRef<KTViewController> sheet = makeSheet(300, 80);
        KTRootView* root = window->getRootView();
        root->runSheetController(sheet.get());
        EXPECT_EQ(root->getSheetController(), sheet.get());
        EXPECT_EQ(root->getSheetView(), sheet->getView());
        const _KTRect frame = sheet->getView()->getFrame();
        EXPECT_EQ(frame.x, 100) << rootWidth;
        EXPECT_EQ(frame.y, 0) << rootWidth;
        EXPECT_EQ(frame.width, 300) << rootWidth;
        EXPECT_EQ(frame.height, 80) << rootWidth;
        EXPECT_EQ(sheet->getView()->getSuperview(), root);
        // The next round uses the same root view, which refuses a second sheet while one is set,
        // so the sheet has to be stopped here.
        root->stopSheetController();
        EXPECT_EQ(root->getSheetController(), nullptr);
        EXPECT_EQ(root->getSheetView(), nullptr);
        EXPECT_EQ(sheet->getView()->getSuperview(), nullptr);
    }
    EXPECT_TRUE(frames.empty()) << "without animation no frame is drawn";
}

TEST_F(SheetTest, ASheetSlidesDownInStepsOfSixAndUpInStepsOfTwenty)
{
    // Sliding in ends exactly at the full height, so the odd remainder goes into the first frame:
    // 100 is 16 sixes and 4, and starts at 4 + 6 = 10; 103 starts at 1 + 6 = 7; 9 starts at 3 + 6
    // = 9 and is done. Sliding out starts at the full height and takes off 20 while at least 20
    // rows are left: 103 ends with 23, as 3 gets no frame, and 9 gets none at all.
    struct Case {
        int height;
        std::vector<int> in;
        std::vector<int> out;
    } cases[] = {
        {100, steps(10, 100, 6), {100, 80, 60, 40, 20}},
        {103, steps(7, 103, 6), {103, 83, 63, 43, 23}},
        {9, {9}, {}},
    };
    KTRootView* root = window->getRootView();
    // A 300 wide sheet in the 500 wide window begins at x 100, so this column is just inside it.
    // The default 0 would read the window beside the sheet.
    probeX = 101;
    for (const Case& c : cases) {
        KTRef<KTViewController> sheet = makeSheet(300, float(c.height));
        frames.clear();
        root->runSheetController(sheet.get());
        EXPECT_EQ(heights(), c.in) << c.height;
        // Each frame shows the sheet's bottom rows at the top edge, and the
        // window under them.
        for (const Frame& frame : frames) {
            // With height 100 and 10 rows visible, row 0 of the window shows row 90 of the sheet.
            // A sheet uncovered in place rather than slid would show row 0 there.
            EXPECT_EQ(frame.top, rowPixel(c.height - frame.visibleHeight)) << c.height << " in " << frame.visibleHeight;
            EXPECT_EQ(frame.lastVisible, rowPixel(c.height - 1)) << c.height << " in " << frame.visibleHeight;
            if (frame.visibleHeight < c.height) {
                EXPECT_EQ(frame.belowVisible, kRed) << c.height << " in " << frame.visibleHeight;
            }
        }
        frames.clear();
        root->stopSheetController();
        EXPECT_EQ(heights(), c.out) << c.height;
        for (const Frame& frame : frames) {
            EXPECT_EQ(frame.top, rowPixel(c.height - frame.visibleHeight)) << c.height << " out " << frame.visibleHeight;
            EXPECT_EQ(frame.belowVisible, kRed) << c.height << " out " << frame.visibleHeight;
        }
        // The window's own picture is back where the sheet was.
        EXPECT_EQ(headless()->getWindowPixel(window->getPrivate(), probeX, 0), kRed) << c.height;
    }
}

TEST_F(SheetTest, ASheetIsOpaqueOverTheWindowBackgroundBehindItsViews)
{
    KTRef<KTViewController> controller = KTRef<KTViewController>::adopt(KTNewObject<KTViewController>());
    KTRef<KTView> view = KTRef<KTView>::adopt(KTNewObject<KTView>());
    view->setFrame(KTMakeRect(0, 0, 200, 50));
    KTRef<TestRecordingView> content = KTRef<TestRecordingView>::adopt(KTNewObject<TestRecordingView>());
    content->setFrame(KTMakeRect(10, 10, 20, 20));
    view->addSubview(content.get());
    controller->_setView(view.get());
    // The 200 wide sheet will cover x 150 to 350 and y 0 to 50, so this point falls at 10,40 in
    // it, below the content view that ends at y 30. It must be red now, or finding it not red
    // later would prove nothing.
    ASSERT_EQ(headless()->getWindowPixel(window->getPrivate(), 160, 40), kRed);

    window->getRootView()->runSheetController(controller.get());
    window->displayContent();
    KTList* subviews = view->getSubviews();
    ASSERT_EQ(subviews->getCount(), 2);
    EXPECT_TRUE(static_cast<KTObject*>(subviews->getObjectAtIndex(0))->isKindOfClassWithName(KTSTR("KTImageView")))
        << "the background goes behind the sheet's own views";
    EXPECT_EQ(subviews->getObjectAtIndex(1), content.get());
    EXPECT_NE(headless()->getWindowPixel(window->getPrivate(), 160, 40), kRed) << "the sheet covers the window";
    EXPECT_EQ(headless()->getWindowPixel(window->getPrivate(), 160, 60), kRed) << "below the sheet the window shows";
}

TEST_F(SheetTest, OnlyOneSheetRunsAtATime)
{
    KTRootView::setDoAnimateSheetController(false);
    KTRootView* root = window->getRootView();
    KTRef<KTViewController> first = makeSheet(100, 40);
    KTRef<KTViewController> second = makeSheet(100, 40);
    KTException* raised = KTCatchException([&] { root->stopSheetController(); });
    ASSERT_NE(raised, nullptr);
    EXPECT_NE(testUtf8(raised->getReason()).find("_sheetController"), std::string::npos);

    root->runSheetController(first.get());
    // The refused call must leave things as they were: the first sheet stays set and the second
    // one's view gets no superview.
    raised = KTCatchException([&] { root->runSheetController(second.get()); });
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(testUtf8(raised->getName()), "KTAssertionException");
    EXPECT_NE(testUtf8(raised->getReason()).find("_sheetController == 0"), std::string::npos);
    EXPECT_EQ(root->getSheetController(), first.get());
    EXPECT_EQ(second->getView()->getSuperview(), nullptr);
}

TEST_F(SheetTest, WhileASheetRunsOnlyItsViewsTakeTheMouse)
{
    KTRootView::setDoAnimateSheetController(false);
    KTRootView* root = window->getRootView();
    // In screen coordinates this view covers 200 to 300 across and 300 to 350 down, so the click
    // at 220,320 is inside it and clear of the sheet. Only the running sheet can keep it away.
    TestRecordingView* outside = addView(window.get(), KTMakeRect(0, 200, 100, 50));
    KTRef<KTViewController> controller = KTRef<KTViewController>::adopt(KTNewObject<KTViewController>());
    KTRef<KTView> sheetView = KTRef<KTView>::adopt(KTNewObject<KTView>());
    sheetView->setFrame(KTMakeRect(0, 0, 300, 100));
    KTRef<TestRecordingView> button = KTRef<TestRecordingView>::adopt(KTNewObject<TestRecordingView>());
    button->setFrame(KTMakeRect(10, 10, 50, 20));
    sheetView->addSubview(button.get());
    controller->_setView(sheetView.get());
    root->runSheetController(controller.get());

    // The window's content is at (200, 100) on the screen; the sheet at x 100.
    EXPECT_FALSE(headless()->deliverInputEvent(mouseRecord(Kind::MouseDown, window.get(), 220, 320)));
    EXPECT_TRUE(outside->log.empty());
    // 315,115 on the screen is 115,15 in the window, 15,15 in the sheet and 5,5 in the button.
    EXPECT_TRUE(headless()->deliverInputEvent(mouseRecord(Kind::MouseDown, window.get(), 315, 115)));
    ASSERT_FALSE(button->log.empty());
    // rfind with position 0 tests for a prefix, which leaves the flags and clicks after the point
    // open.
    EXPECT_EQ(button->log[0].rfind("down 5,5", 0), 0u) << button->log[0];

    root->stopSheetController();
    EXPECT_TRUE(headless()->deliverInputEvent(mouseRecord(Kind::MouseDown, window.get(), 220, 320)));
    EXPECT_FALSE(outside->log.empty()) << "after the sheet the window takes the mouse again";
}
