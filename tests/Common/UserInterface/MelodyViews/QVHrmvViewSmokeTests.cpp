// A melody view in a real GTK window: a press, two drags and a release put
// into GTK's own queue reach the view's own tracking loop at the view's
// coordinates, and a Command+Option wheel step zooms. Needs a display (CI
// gives it a virtual one); without one the test is skipped, never passed.
#include "GtkWindowTestSupport.h"
#include "HrmvViewTestSupport.h"

#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Views/KTRootView.h"

#include <algorithm>

namespace hrmvtest {
namespace {

TEST(HrmvViewSmokeTest, GtkPointerEventsReachTheTrackingLoopAndTheWheelZooms)
{
    ScopedPool pool;
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display to open a window on";
    KTRef<TestFamilyApplication> application = KTRef<TestFamilyApplication>::adopt(KTNewObject<TestFamilyApplication>());
    KTRef<QVArrangementDocument> document = KTRef<QVArrangementDocument>::adopt(KTNewObject<QVArrangementDocument>());
    KTRef<QVHrmvViewController> controller = KTRef<QVHrmvViewController>::adopt(KTNewObject<QVHrmvViewController>());
    KTWindow* window = controller->makeWindowWithStyle(KTClosableWindowMask);
    window->setContentSize(KTMakeSize(300, 200));
    document->_addWindowController(controller.get());
    KTRef<TestHrmvView> view = KTRef<TestHrmvView>::adopt(KTNewObject<TestHrmvView>());
    view->setFrame(KTMakeRect(0, 0, 300, 200));
    window->addView(view.get());
    controller->setHrmvView(view.get());
    controller->makeWindow();

    GdkWindow* area = showAndDrawWindow(display.loop.get(), window);
    ASSERT_NE(area, nullptr);
    putEvent(createPointerEvent(GDK_BUTTON_PRESS, area, 30, 40, 0));
    putEvent(createPointerEvent(GDK_MOTION_NOTIFY, area, 35, 42, GDK_BUTTON1_MASK));
    putEvent(createPointerEvent(GDK_MOTION_NOTIFY, area, 41, 47, GDK_BUTTON1_MASK));
    putEvent(createPointerEvent(GDK_BUTTON_RELEASE, area, 41, 47, GDK_BUTTON1_MASK));
    ASSERT_TRUE(runUntil([&] { return view->log.size() >= 4; }));
    runPendingEvents();
    EXPECT_EQ(view->log, (std::vector<std::string>{"down 30,40 flags 0 clicks 1", "moved 35,42 from 30,40 flags 0",
                             "moved 41,47 from 35,42 flags 0", "up 41,47 flags 0"}));

    view->log.clear();
    putEvent(createScrollEvent(area, 60, 60, GDK_SCROLL_UP, GDK_CONTROL_MASK | GDK_MOD1_MASK));
    ASSERT_TRUE(runUntil([&] { return !view->log.empty(); }));
    EXPECT_EQ(view->log, (std::vector<std::string>{"zoom 1.03299999 1.03299999 flags 3"}));

    controller->close();
}

} // namespace
} // namespace hrmvtest
