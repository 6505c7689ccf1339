// The progress panel in a real GTK window: opened at half progress its bar
// is filled to the middle as read back from the X server, and an Escape key
// put into GTK's queue is read by the next update. Needs a display (CI gives
// it a virtual one); without one the test is skipped, never passed.
#include "GtkWindowTestSupport.h"
#include "Views/KTViewTestSupport.h"

#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Windows/KTProgressPanel.h"

#include <gtk/gtk.h>

namespace {

TEST(KTProgressPanelSmokeTest, HalfProgressFillsTheBarToTheMiddleAndEscapeStopsAtTheNextUpdate)
{
    ScopedPool pool;
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display to open a window on";
    {
        RecordingApplicationScope application;
        KTRef<KTAppearance> simple = KTRef<KTAppearance>::adopt(KTNewObject<KTAppearance>());
        KTAppearance::setCurrentAppearance(simple.get());
        KTRef<KTProgressPanel> panel = KTRef<KTProgressPanel>::adopt(KTNewObject<KTProgressPanel>());
        panel->open();
        panel->setProgress(0.5f);
        GdkWindow* areaWindow = showAndDrawWindow(display.loop.get(), panel->getWindow());
        ASSERT_NE(areaWindow, nullptr);

        // The bar spans x 12 ... 288 at y 38 ... 58.
        const int y = 48;
        auto at = [&](float share) { return readPixel(areaWindow, int(12 + 276 * share), y); };
        const Rgb filled = at(0.25f);
        const Rgb empty = at(0.75f);
        EXPECT_NE(filled, empty);
        EXPECT_EQ(at(0.45f), filled) << "filled up to the middle";
        EXPECT_EQ(at(0.55f), empty) << "and no further";

        EXPECT_FALSE(panel->shouldStop());
        putEvent(createKeyEvent(areaWindow, GDK_KEY_Escape, "\x1b"));
        panel->setProgress(0.6f);
        EXPECT_TRUE(panel->shouldStop()) << "the Escape waiting in the queue is read by the update";

        panel->close();
        _KTAppearanceResetRegistry();
    }
}

} // namespace
