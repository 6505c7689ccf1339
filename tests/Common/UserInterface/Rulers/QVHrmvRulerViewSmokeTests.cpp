// A melody view with its time and pitch rulers in a real GTK window: the
// X server shows the bar labels and the locators at their x, and a Shift
// press in the locator row, put into GTK's own queue, moves the start
// locator to its time. Needs a display (CI gives it a virtual one); without
// one the test is skipped, never passed.
#include "GtkWindowTestSupport.h"
#include "RulerTestSupport.h"

#include "Common/UserInterface/Rulers/QVEditorHorizRulerView.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Views/KTRootView.h"

#include <cmath>

namespace rulertest {
namespace {

using hrmvtest::TestFamilyApplication;
using hrmvtest::TestHrmvView;

TEST(RulerSmokeTest, BarLabelsAndLocatorsShowAndAShiftPressMovesTheStartLocator)
{
    ScopedPool pool;
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display to open a window on";
    KTRef<TestFamilyApplication> application = KTRef<TestFamilyApplication>::adopt(KTNewObject<TestFamilyApplication>());
    application->registerResourceDirectory(KTFilePathForSystemPath(ZEPHRA_RESOURCES_DIR));
    KTRef<QVArrangementDocument> document = KTRef<QVArrangementDocument>::adopt(KTNewObject<QVArrangementDocument>());
    QVArrangement* arrangement = document->getArrangement();
    KTRef<QVHrmvViewController> controller = KTRef<QVHrmvViewController>::adopt(KTNewObject<QVHrmvViewController>());
    KTWindow* window = controller->makeWindowWithStyle(KTClosableWindowMask);
    window->setContentSize(KTMakeSize(500, 240));
    document->_addWindowController(controller.get());
    KTRef<KTClipView> clip = KTRef<KTClipView>::adopt(KTNewObject<KTClipView>());
    window->addView(clip.get());
    clip->setEnclosingFrame(KTMakeRect(0, 0, 500, 240));
    KTRef<TestHrmvView> view = KTRef<TestHrmvView>::adopt(KTNewObject<TestHrmvView>());
    view->setFrame(KTMakeRect(0, 0, 2000, 400));
    clip->setDocumentView(view.get());
    KTRef<QVEditorHorizRulerView> timeRuler = KTRef<QVEditorHorizRulerView>::adopt(KTNewObject<QVEditorHorizRulerView>());
    KTRef<QVHrmvVertiRulerView> pitchRuler = KTRef<QVHrmvVertiRulerView>::adopt(KTNewObject<QVHrmvVertiRulerView>());
    clip->setHorizontalRulerView(timeRuler.get());
    clip->setVerticalRulerView(pitchRuler.get());
    controller->setHrmvView(view.get());
    controller->makeWindow();

    // A bar 200 pixels wide, the first bar at x 100 of the view.
    QVBarTimeDefinition* first = arrangement->getTimeTrack()->getFirstTimeDefinition();
    const float p = float(200 / first->getBarDuration());
    view->setPixPerSecond(p);
    view->setContentAnchor(KTMakePoint(float(100 - first->getExternalTime() * p), 0));
    arrangement->setArrangementPlayRange(first->getExternalTime() + first->getBarDuration() / 2,
        first->getExternalTime() + first->getBarDuration() * 1.5, false);
    const float startX = std::trunc(view->getContentAnchor().x + float(arrangement->getArrangementPlayRangeStartPos()) * p + 0.5f);
    const float endX = std::trunc(view->getContentAnchor().x + float(arrangement->getArrangementPlayRangeEndPos()) * p + 0.5f);

    GdkWindow* area = showAndDrawWindow(display.loop.get(), window);
    ASSERT_NE(area, nullptr);
    const auto at = [&](float x, float y) {
        const _KTPoint w = timeRuler->transformPointToWindow(KTMakePoint(x, y));
        return readPixel(area, int(w.x), int(w.y));
    };
    const auto blue = [&](float x, float y) {
        const Rgb c = at(x, y);
        return c[2] > 120 && c[0] < 60;
    };
    // Some dark text pixels right of bar 1's and bar 2's line, none between.
    const auto hasText = [&](float x0, float x1) {
        for (float x = x0; x < x1; ++x)
            for (float y = 4; y < 17; ++y) {
                const Rgb c = at(x, y);
                if (c[0] < 90 && c[1] < 90 && c[2] < 90)
                    return true;
            }
        return false;
    };
    EXPECT_TRUE(hasText(100 + 5, 100 + 14));
    EXPECT_TRUE(hasText(300 + 5, 300 + 14));
    EXPECT_FALSE(hasText(200, 290));
    EXPECT_TRUE(blue(startX, 30));
    EXPECT_TRUE(blue(endX, 30));
    EXPECT_FALSE(blue(startX + 40, 30));

    // Shift-press in the locator row 60 pixels left of the start locator.
    const _KTPoint press = timeRuler->transformPointToWindow(KTMakePoint(startX - 60, 26));
    putEvent(createPointerEvent(GDK_BUTTON_PRESS, area, int(press.x), int(press.y), GDK_SHIFT_MASK));
    putEvent(createPointerEvent(GDK_BUTTON_RELEASE, area, int(press.x), int(press.y), GDK_SHIFT_MASK | GDK_BUTTON1_MASK));
    const double expected = (startX - 60 - view->getContentAnchor().x) / p;
    ASSERT_TRUE(runUntil([&] { return std::fabs(arrangement->getArrangementPlayRangeStartPos() - expected) < 0.05; }));
    runPendingEvents();
    EXPECT_NEAR(arrangement->getArrangementPlayRangeStartPos(), expected, 1e-3);

    controller->close();
}

} // namespace
} // namespace rulertest
