// The test wave window in a headless window beside a melody-view controller
// whose arrangement is the current one: following a time by whole periods,
// zooming and scrolling by dragging, clicks that set the position, and the
// forwarding that waits for a visible window.
#include "MelodyViews/HrmvViewTestSupport.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/UserInterface/Panels/QVTestWaveView.h"
#include "Common/UserInterface/Panels/QVTestWaveViewController.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <cmath>

namespace hrmvtest {
namespace {

class TestWaveWindowTest : public HrmvViewTest {
protected:
    void SetUp() override
    {
        HrmvViewTest::SetUp();
        application->setCurrentHrmvViewController(controller);
        wave = KTRef<QVTestWaveViewController>::adopt(KTNewObject<QVTestWaveViewController>());
        wave->activate();
        view = wave->getWaveView();
    }
    void TearDown() override
    {
        wave->closeWindow();
        wave = KTRef<QVTestWaveViewController>();
        application->setCurrentHrmvViewController(nullptr);
        HrmvViewTest::TearDown();
    }
    void show()
    {
        wave->orderWindowFront();
        wave->takeParametersFromArrangement(nullptr);
    }
    float visibleLeft() { return view->getVisibleRect().x; }

    KTRef<QVTestWaveViewController> wave;
    QVTestWaveView* view = nullptr;
};

TEST_F(TestWaveWindowTest, NothingReachesTheViewWhileTheWindowIsHidden)
{
    wave->activate();
    EXPECT_EQ(wave->getWaveView(), view) << "the window is made once";
    wave->takeParametersFromArrangement(nullptr);
    wave->setTime(0.5);
    EXPECT_EQ(view->getArrangement(), nullptr);
    EXPECT_EQ(view->getCurrentTime(), 0);

    show();
    EXPECT_EQ(view->getArrangement(), arrangement);
    EXPECT_EQ(visibleLeft(), QVTestWaveView::kLeadPixels) << "time 0 at the left edge";
    EXPECT_EQ(view->getFrame().width, float(1600 * view->getDuration() + 2000));
}

TEST_F(TestWaveWindowTest, WithSyncPhaseTheViewMovesByWholePeriodsOnly)
{
    show();
    wave->getSyncPhaseButton()->setIntValue(1);
    ASSERT_EQ(view->getPeriod(), 1.0);
    const struct {
        double to;
        double expected;
    } steps[] = {
        {0.6, 0.0},   // less than a period away: stays
        {2.4, 2.0},   // 2.4 periods: exactly 2
        {2.9, 2.0},
        {0.4, 0.0},   // back 1.6 periods: 2
    };
    for (const auto& s : steps) {
        wave->setTime(s.to);
        EXPECT_EQ(view->getCurrentTime(), s.expected) << "to " << s.to;
    }
    wave->getSyncPhaseButton()->setIntValue(0);
    wave->setTime(1.3);
    EXPECT_EQ(view->getCurrentTime(), double(1.3f)) << "without sync phase it follows";
}

TEST_F(TestWaveWindowTest, AMainlyVerticalDragZoomsAndAHorizontalOneScrolls)
{
    show();
    const struct {
        const char* name;
        int flags;
        double factor;
    } cases[] = {
        {"plain", 0, std::pow(1.02, 10)},
        {"option", KTOptionKeyFlag, std::pow(1.001, 10)},
        {"shift", KTShiftKeyFlag, 1.0},
    };
    for (const auto& c : cases) {
        const double before = view->getPixelsPerSecond();
        view->mouseMoved(KTMakePoint(1300, 290), KTMakePoint(1300, 300), c.flags);
        EXPECT_NEAR(view->getPixelsPerSecond(), before * c.factor, 1e-9 * before) << c.name;
        EXPECT_NEAR(view->getFrame().width, view->getPixelsPerSecond() * view->getDuration() + 2000, 0.01) << c.name;
    }

    const double pixelsPerSecond = view->getPixelsPerSecond();
    const float left = visibleLeft();
    view->mouseMoved(KTMakePoint(1280, 300), KTMakePoint(1300, 302), 0);
    EXPECT_EQ(view->getPixelsPerSecond(), pixelsPerSecond);
    EXPECT_NEAR(visibleLeft(), left + 20, 0.5) << "the time under the pointer follows it";
    const _KTRect visible = view->getVisibleRect();
    EXPECT_NEAR(view->getCurrentTime(), (visible.x + visible.width / 2 - 1000) / pixelsPerSecond, 1e-6);
}

TEST_F(TestWaveWindowTest, AClickSetsThePositionOnlyWhileStopped)
{
    show();
    view->mouseDown(KTMakePoint(1000 + 1.5f * 1600, 100), 0, 1);
    EXPECT_DOUBLE_EQ(arrangement->getArrangementCurrentPos(), 1.5);
    application->playing = true;
    view->mouseDown(KTMakePoint(1000 + 0.25f * 1600, 100), 0, 1);
    EXPECT_DOUBLE_EQ(arrangement->getArrangementCurrentPos(), 1.5);
    application->playing = false;
}

TEST_F(TestWaveWindowTest, TheTimeBeforeZeroIsGrey)
{
    show();
    view->scrollRectToVisible(KTMakeRect(0, 0, 10, 10));
    KTWindow* window = wave->getWindow();
    window->getRootView()->setNeedsDisplay();
    window->getRootView()->displayIfNeeded();
    auto pixel = [&](float x, float y) {
        const _KTPoint at = view->transformPointToRootView(KTMakePoint(x, y));
        return headless()->getWindowPixel(window->getPrivate(), int(at.x), int(at.y));
    };
    EXPECT_EQ(pixel(500, 100), 0xFFB3B3B3u);
    view->scrollRectToVisible(KTMakeRect(1400, 0, 200, 10));
    window->getRootView()->setNeedsDisplay();
    window->getRootView()->displayIfNeeded();
    const _KTRect visible = view->getVisibleRect();
    ASSERT_GT(visible.x + visible.width, 1560);
    EXPECT_EQ(pixel(1550, 100), 0xFFFFFFFFu);
}

} // namespace
} // namespace hrmvtest
