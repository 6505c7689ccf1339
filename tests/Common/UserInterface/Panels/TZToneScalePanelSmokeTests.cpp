// The tone-scale panel in a real GTK window: it opens for an equal-tempered
// C-major scale with 440 Hz on step 9, and a click at the top of the key view
// makes step 11 the key, drawn pressed. Needs a display (CI gives it a
// virtual one); without one the test is skipped, never passed.
#include "GtkWindowTestSupport.h"
#include "KTUITestSupport.h"
#include "Views/KTViewTestSupport.h"

#include "Common/Model/Scales/TZToneScale.h"
#include "Common/UserInterface/Panels/TZToneScaleController.h"
#include "Common/UserInterface/Panels/TZToneScaleKeyView.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <gtk/gtk.h>

namespace {

TEST(ToneScalePanelSmokeTest, AClickAtTheTopOfTheKeyViewMakesStepElevenTheKey)
{
    ScopedPool pool;
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display to open a window on";
    {
        RecordingApplicationScope application;
        KTRef<TZToneScaleController> controller = KTRef<TZToneScaleController>::adopt(KTNewObject<TZToneScaleController>());
        controller->makeWindow();
        KTWindow* window = controller->getWindow();
        ASSERT_NE(window, nullptr);
        GdkWindow* areaWindow = showAndDrawWindow(display.loop.get(), window);
        ASSERT_NE(areaWindow, nullptr);
        EXPECT_EQ(testUtf8(static_cast<KTTextField*>(controller->getFrequencyFields()->getObjectAtIndex(9))->getStringValue()), "440");
        EXPECT_EQ(controller->currentScale()->keyBaseNote(), 0);

        // The key view sits at (10, 72), 50 x 336: row 11 from 72, row 0 from 380.
        auto readBack = [&](int x, int y) { return readPixel(areaWindow, x, y); };
        const Rgb pressedBefore = readBack(16, 384);
        const Rgb releasedBefore = readBack(16, 76);
        ASSERT_NE(pressedBefore, releasedBefore);

        putEvent(createPointerEvent(GDK_BUTTON_RELEASE, areaWindow, 30, 85, GDK_BUTTON1_MASK));
        GdkEvent* press = createPointerEvent(GDK_BUTTON_PRESS, areaWindow, 30, 85, 0);
        gtk_main_do_event(press);
        gdk_event_free(press);
        EXPECT_EQ(controller->currentScale()->keyBaseNote(), 11);

        window->getRootView()->displayIfNeeded();
        runPendingEvents();
        gdk_display_sync(gdk_window_get_display(areaWindow));
        EXPECT_EQ(readBack(16, 76), pressedBefore) << "step 11 is drawn pressed";
        EXPECT_EQ(readBack(16, 384), releasedBefore) << "and step 0 no longer";
        controller->closeWindow();
        _KTAppearanceResetRegistry();
    }
}

} // namespace
