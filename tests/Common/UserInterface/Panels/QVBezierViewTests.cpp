// The Bezier diagnostic window in a headless window: its empty drawing, the
// zoom that always scales both ways, and a new window per activation.
#include "Views/KTViewTestSupport.h"

#include "Common/Model/Melody/QVMelody.h"
#include "Common/UserInterface/Panels/QVBezierView.h"
#include "Common/UserInterface/Panels/QVBezierViewController.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Windows/KTWindow.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;

class BezierWindowTest : public ViewTest {
protected:
    void SetUp() override
    {
        application->registerResourceDirectory(KTFilePathForSystemPath(ZEPHRA_RESOURCES_DIR));
        // adopt() takes over the reference that KTNewObject returns, so assigning an empty KTRef
        // in TearDown is enough to give it up.
        controller = KTRef<QVBezierViewController>::adopt(KTNewObject<QVBezierViewController>());
    }
    void TearDown() override
    {
        // A test that stops before activate() may have no window, so there is not always one to
        // close.
        if (controller->getWindow())
            controller->closeWindow();
        controller = KTRef<QVBezierViewController>();
    }
    // Reads from the window's drawn pixels, so draw() has to run first. The point is in the view's
    // own coordinates and is moved into the root view's, which the headless window is indexed by;
    // int() then drops the fraction.
    uint32_t pixelOfView(float x, float y)
    {
        const _KTPoint at = controller->getBezierView()->transformPointToRootView(KTMakePoint(x, y));
        return headless()->getWindowPixel(controller->getWindow()->getPrivate(), int(at.x), int(at.y));
    }
    void draw()
    {
        // Marking the root view dirty first makes displayIfNeeded() repaint at once, without
        // running the event loop.
        controller->getWindow()->getRootView()->setNeedsDisplay();
        controller->getWindow()->getRootView()->displayIfNeeded();
    }

    KTRef<QVBezierViewController> controller;
};

TEST_F(BezierWindowTest, WithoutAMelodyTheViewIsWhiteWithAGreyDiagonal)
{
    KTRef<QVMelody> melody = KTRef<QVMelody>::adopt(KTNewObject<QVMelody>());
    controller->setMelody(melody.get());
    EXPECT_EQ(controller->getBezierView(), nullptr) << "ignored before the first activation";
    controller->activate();
    controller->showBezierWindow();
    ASSERT_NE(controller->getBezierView(), nullptr);
    // The melody set before activation is not kept for later: the new view starts with none, which
    // is the state the pixel checks below need.
    EXPECT_EQ(controller->getBezierView()->getMelody(), nullptr);
    EXPECT_EQ(controller->getBezierView()->getHorizontalRulerView()->getRulerWidth(), 60);
    draw();
    // From (0, 700) to (700, 0): the pixel at (120, 580) lies on it.
    const uint32_t onDiagonal = pixelOfView(120.5f, 579.5f);
    EXPECT_NE(onDiagonal, kWhite);
    // Compares bits 16 to 23 with bits 0 to 7, the two outer colour channels, so the check holds
    // whichever of them is red.
    EXPECT_EQ((onDiagonal >> 16) & 0xFF, onDiagonal & 0xFF) << "grey";
    // The diagonal is where x + y = 700. These points add up to 200, 800 and 40, so they lie on
    // both sides of it and well clear of the line.
    for (const _KTPoint p : {KTMakePoint(100, 100), KTMakePoint(300, 500), KTMakePoint(20, 20)})
        EXPECT_EQ(pixelOfView(p.x, p.y), kWhite) << p.x << "," << p.y;
}

// The cases share one view that is not reset between them, so each expected side builds on the
// case before: 700 doubles to 1400, doubles again to 2800, and two steps out halve it to 1400.
// Reordering the cases would change the numbers.
TEST_F(BezierWindowTest, TwoZoomInsDoubleBothSidesWhicheverDirection)
{
    controller->activate();
    QVBezierView* view = controller->getBezierView();
    const struct {
        const char* name;
        void (QVBezierView::*first)();
        void (QVBezierView::*second)();
        float side;
    } cases[] = {
        {"horizontally twice", &QVBezierView::zoomInHorizontally, &QVBezierView::zoomInHorizontally, 1400},
        {"vertically then horizontally", &QVBezierView::zoomInVertically, &QVBezierView::zoomInHorizontally, 2800},
        {"out twice", &QVBezierView::zoomOutVertically, &QVBezierView::zoomOutHorizontally, 1400},
    };
    for (const auto& c : cases) {
        (view->*c.first)();
        (view->*c.second)();
        // Width and height are compared with the same side, which is what shows that a horizontal
        // or vertical zoom scales both.
        EXPECT_NEAR(view->getFrame().width, c.side, 0.01) << c.name;
        EXPECT_NEAR(view->getFrame().height, c.side, 0.01) << c.name;
    }
}

TEST_F(BezierWindowTest, EachActivationReplacesTheWindowAndView)
{
    controller->activate();
    controller->showBezierWindow();
    // Holding references keeps the first window and view alive through the second activation.
    // Without them a new object could reuse a freed address, and isVisible() below would be called
    // on a dead window.
    KTRef<KTWindow> first = KTRef<KTWindow>::retain(controller->getWindow());
    KTRef<QVBezierView> firstView = KTRef<QVBezierView>::retain(controller->getBezierView());
    controller->activate();
    controller->showBezierWindow();
    EXPECT_NE(controller->getWindow(), first.get());
    EXPECT_NE(controller->getBezierView(), firstView.get());
    EXPECT_FALSE(first->isVisible()) << "the earlier window is closed";
    EXPECT_TRUE(controller->isWindowVisible());
    EXPECT_EQ(controller->getWindow()->getContentSize().width, 800);
    EXPECT_EQ(testUtf8(controller->getWindow()->getTitle()), "Bezier");
}

} // namespace
