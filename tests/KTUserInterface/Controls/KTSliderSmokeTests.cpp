// A slider in a real GTK window: a press, a drag and a release put into
// GTK's own event queue move its value, and the knob is drawn again at its
// new place, as read back from the X server. Needs a display (CI gives it a
// virtual one); without one the test is skipped, never passed.
#include "GtkWindowTestSupport.h"
#include "Views/KTViewTestSupport.h"

#include "KTFoundation/Formatters/KTFormatter.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Controls/KTSlider.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "Platform/Events/PlatformGtkEventLoop.h"

#include <gtk/gtk.h>

#include <array>
#include <cstdio>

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

// Shows a value with one decimal.
class SmokeTenthsFormatter : public KTFormatter {
    KT_DECLARE_CLASS(SmokeTenthsFormatter)
public:
    KTString* getStringForFloatValue(float value) override
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", double(value));
        return KTString::createWithCString(text);
    }
};
KT_IMPLEMENT_CLASS(SmokeTenthsFormatter, KTFormatter)

// Whether the window's drawing area offers a hover tag at the point, as GTK asks when the pointer rests.
bool offersHoverTag(GtkWidget* area, int x, int y)
{
    GtkTooltip* tooltip = GTK_TOOLTIP(g_object_new(GTK_TYPE_TOOLTIP, nullptr));
    gboolean offered = FALSE;
    g_signal_emit_by_name(area, "query-tooltip", x, y, FALSE, tooltip, &offered);
    g_object_unref(tooltip);
    return offered;
}

TEST(KTSliderSmokeTest, WhileTheValueTipShowsTheWindowOffersNoHoverTag)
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
        KTRef<KTSlider> slider = KTRef<KTSlider>::adopt(KTNewObject<KTSlider>());
        slider->setFrame(KTMakeRect(10, 20, 130, 20));
        slider->setToolTipFormatter(KTRef<SmokeTenthsFormatter>::adopt(KTNewObject<SmokeTenthsFormatter>()).get());
        slider->setFloatValue(0.5f);
        window->addView(slider.get());
        GdkWindow* areaWindow = showAndDrawWindow(loop, window.get());
        ASSERT_NE(areaWindow, nullptr);
        auto* gtkLoop = static_cast<Platform::GtkEventLoop*>(loop->getPlatformLoop());
        GtkWidget* area = static_cast<GtkWidget*>(gtkLoop->getWindowDrawingArea(window->getPrivate()));
        ASSERT_NE(area, nullptr);

        EXPECT_TRUE(offersHoverTag(area, 60, 30)) << "a resting pointer gets the value";
        // What a drag shows: the value tip, and beside it no second tag.
        slider->updateRealtimeToolTip();
        EXPECT_TRUE(gtkLoop->isShowingHelpTag());
        EXPECT_FALSE(offersHoverTag(area, 60, 30));
        slider->hideToolTip();
        EXPECT_FALSE(gtkLoop->isShowingHelpTag());
        EXPECT_TRUE(offersHoverTag(area, 60, 30));
        window->close();
        _KTAppearanceResetRegistry();
    }
}

} // namespace
