// The play marker in a real GTK window: drawn over the view's beat tiles in
// the marker colour at its expected x, and the column it leaves shows again
// the pixels that were under it, read back from the X server. Needs a
// display (CI gives it a virtual one); without one the test is skipped.
#include "GtkWindowTestSupport.h"
#include "HrmvViewTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"

#include <cmath>

namespace hrmvtest {
namespace {

KTImage* filledTile(float r, float g, float b)
{
    auto* tile = static_cast<KTImage*>(KTNewObject<KTImage>()->autorelease());
    tile->initOffscreenBitmapWithSizeAndColorDepth(KTMakeSize(40, 50), -2, false);
    tile->lockFocus();
    KTGraphicsContext::getCurrentContext()->setColor(KTColor::createWithRGBValues(r, g, b));
    KTGraphicsContext::getCurrentContext()->fillRect(KTMakeRect(0, 0, 40, 50));
    tile->unlockFocus();
    return tile;
}

TEST(HrmvViewPlayCursorSmokeTest, TheMarkerIsDrawnOverSavedPixelsThatComeBackWhenItMoves)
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
    view->setAutosizeToRepresentations(false);
    window->addView(view.get());
    controller->setHrmvView(view.get());
    controller->makeWindow();
    // Quarter beats of 30 pixels over green and red tiles, with grid lines.
    view->setPixPerSecond(60);
    view->setContentAnchor(KTMakePoint(20, 0));
    view->setBackgroundTileSize(KTMakeSize(40, 50));
    view->setQuantizeQuanta(1536);
    view->setBackImages(KTList::createWithObjects(filledTile(1, 0, 0), filledTile(0, 0.6f, 0), nullptr));

    GdkWindow* area = showAndDrawWindow(display.loop.get(), window);
    ASSERT_NE(area, nullptr);
    // A column on a grid line, and one inside a beat.
    const float first = 20 + 45, second = first + 32;
    std::vector<Rgb> under;
    for (int y = 5; y < 200; y += 40)
        under.push_back(readPixel(area, int(first), y));
    view->setFrontView(true);
    view->setShowsPositionMarker(true);
    application->playing = true;
    application->displayTime = (first - 20 + 0.5) / 60;
    view->updateAndDisplayPositionMarker();
    ASSERT_EQ(view->getCurrentPositionMarkerCoord(), view->getExpectedPositionMarkerCoord());
    ASSERT_EQ(view->getCurrentPositionMarkerCoord(), first);
    runPendingEvents();
    gdk_display_sync(gdk_window_get_display(area));
    for (int y = 5; y < 200; y += 40) {
        const Rgb marker = readPixel(area, int(first), y);
        EXPECT_NEAR(marker[0], 170, 1) << y;
        EXPECT_EQ(marker[1], 0) << y;
        EXPECT_EQ(marker[2], 0) << y;
    }
    application->displayTime = (second - 20 + 0.5) / 60;
    view->updateAndDisplayPositionMarker();
    runPendingEvents();
    gdk_display_sync(gdk_window_get_display(area));
    std::vector<Rgb> after;
    for (int y = 5; y < 200; y += 40)
        after.push_back(readPixel(area, int(first), y));
    EXPECT_EQ(after, under);
    EXPECT_NEAR(readPixel(area, int(second), 100)[0], 170, 1);

    application->playing = false;
    controller->close();
}

} // namespace
} // namespace hrmvtest
