// The set-up sheet on the real GTK panel window: it slides in over the panel,
// a click on its close button ends it, the panel's controller hears it (the
// editor's play cursor runs again) and the X server's pixels where the sheet
// was show the panel again.
#include "PanelTestSupport.h"

#include "KTUserInterface/Controls/KTControl.h"
#include "Orvo/Panel/OVSetupController.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

class SheetSmokeTest : public PanelTest {
protected:
    SheetSmokeTest() { usesDisplay = true; }
};

TEST_F(SheetSmokeTest, TheSetupSheetSlidesInAndAClickOnItsCloseButtonEndsIt)
{
    KTWindow* window = panel->getWindow();
    GdkWindow* area = showAndDrawWindow(display->loop.get(), window);
    ASSERT_NE(area, nullptr);
    mapPhrase(60);
    controller->getTabView()->selectItemAtIndex(1);
    controller->selectArrangementForKey(60);
    ASSERT_TRUE(controller->getEditorView()->isPlayCursorRunning());
    auto flushed = [&] {
        window->displayContent();
        runPendingEvents();
        gdk_display_sync(gdk_window_get_display(area));
    };
    // Probes over the key table, which the sheet covers and which stays
    // still while the editor's cursor runs.
    std::vector<std::pair<int, int>> probes;
    for (int y = 40; y < 320; y += 20)
        for (int x = 90; x < 240; x += 30)
            probes.push_back({x, y});
    auto read = [&] {
        std::vector<Rgb> pixels;
        for (auto [x, y] : probes)
            pixels.push_back(readPixel(area, x, y));
        return pixels;
    };
    flushed();
    const std::vector<Rgb> before = read();

    controller->setup(nullptr);
    auto* setup = KTCast<OVSetupController>(window->getRootView()->getSheetController());
    ASSERT_NE(setup, nullptr);
    EXPECT_FALSE(controller->getEditorView()->isPlayCursorRunning());
    flushed();
    EXPECT_NE(read(), before) << "the sheet shows over the key table";

    KTControl* close = KTCast<KTControl>(setup->getNamedObjects()->getObjectForKey(KTSTR("CloseButton")));
    ASSERT_NE(close, nullptr);
    const _KTRect frame = close->getFrame();
    const _KTPoint centre = close->transformPointToView(KTMakePoint(frame.width / 2, frame.height / 2), nullptr);
    putEvent(createPointerEvent(GDK_BUTTON_PRESS, area, int(centre.x), int(centre.y), 0));
    putEvent(createPointerEvent(GDK_BUTTON_RELEASE, area, int(centre.x), int(centre.y), GDK_BUTTON1_MASK));
    ASSERT_TRUE(runUntil([&] { return window->getRootView()->getSheetController() == nullptr; }));
    EXPECT_TRUE(controller->getEditorView()->isPlayCursorRunning()) << "the controller heard sheetDidClose";

    flushed();
    EXPECT_EQ(read(), before) << "the panel shows again where the sheet was";
}

} // namespace
