// A slider in a real GTK window: a press, a drag and a release put into
// GTK's own event queue move its value, and the knob is drawn again at its
// new place, as read back from the X server. Needs a display (CI gives it a
// virtual one); without one the test is skipped, never passed.
#include "GtkWindowTestSupport.h"
#include "Views/KTViewTestSupport.h"

#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Controls/KTSlider.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "Platform/Events/PlatformGtkEventLoop.h"

#include <gtk/gtk.h>

#include <array>

namespace {






TEST(KTSliderSmokeTest, ADragInTheWindowMovesTheValueAndTheDrawnKnob)
{
    ScopedPool pool;
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display to open a window on";
    KTEventLoop* loop = display.loop.get();
    {
        RecordingApplicationScope application;
        KTRef<KTAppearance> simple = KTRef<KTAppearance>::adopt(KTNewObject<KTAppearance>());
        KTAppearance::setCurrentAppearance(simple.get());
        KTRef<KTWindow> window = KTRef<KTWindow>::adopt(KTNewObject<KTWindow>());
        window->initWithStyleMask(KTClosableWindowMask);
        // The knob (18 wide) travels 110 pixels.
        KTRef<KTSlider> slider = KTRef<KTSlider>::adopt(KTNewObject<KTSlider>());
        slider->setFrame(KTMakeRect(10, 20, 130, 20));
        window->addView(slider.get());
        GdkWindow* areaWindow = showAndDrawWindow(loop, window.get());
        ASSERT_NE(areaWindow, nullptr);
        auto readBack = [&](int x, int y) { return readPixel(areaWindow, x, y); };
        const Rgb knobBefore = readBack(20, 30);
        const Rgb trackBefore = readBack(120, 30);
        ASSERT_NE(knobBefore, trackBefore);

        // The drag and the release wait in the queue for the tracking loop the press starts.
        putEvent(createPointerEvent(GDK_MOTION_NOTIFY, areaWindow, 70, 30, GDK_BUTTON1_MASK));
        putEvent(createPointerEvent(GDK_MOTION_NOTIFY, areaWindow, 120, 30, GDK_BUTTON1_MASK));
        putEvent(createPointerEvent(GDK_BUTTON_RELEASE, areaWindow, 120, 30, GDK_BUTTON1_MASK));
        GdkEvent* press = createPointerEvent(GDK_BUTTON_PRESS, areaWindow, 20, 30, 0);
        gtk_main_do_event(press);
        gdk_event_free(press);
        EXPECT_NEAR(slider->getFloatValue(), 100.0f / 110, 1e-5);

        window->getRootView()->displayIfNeeded();
        runPendingEvents();
        gdk_display_sync(gdk_window_get_display(areaWindow));
        EXPECT_EQ(readBack(120, 30), knobBefore) << "the knob is drawn at its new place";
        EXPECT_EQ(readBack(20, 30), trackBefore) << "and no longer at the old one";
        window->close();
        // The current appearance is not retained: it goes before the simple one.
        _KTAppearanceResetRegistry();
    }
}

} // namespace
