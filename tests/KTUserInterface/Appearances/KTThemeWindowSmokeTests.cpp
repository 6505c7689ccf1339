// The three built-in looks in a real window: a GTK window of controls is
// drawn by the native appearance through GTK's own style rendering, then by
// the metal appearance and by a vector bundle, and the window's pixels are
// probed each time. Needs a display (CI gives it a virtual one); without one
// the test is skipped, never passed.
#include "Appearances/KTAppearanceTestSupport.h"
#include "GtkWindowTestSupport.h"

#include "KTUserInterface/Appearances/KTCarbonAppearance.h"
#include "KTUserInterface/Appearances/KTVectorAppearance.h"
#include "Platform/Graphics/PlatformThemePainter.h"

#include <gtk/gtk.h>

namespace {

Rgba windowPixel(GdkWindow* window, int x, int y)
{
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(window, x, y, 1, 1);
    if (!pixbuf)
        return Rgba{-1, -1, -1, -1};
    const guchar* p = gdk_pixbuf_read_pixels(pixbuf);
    const Rgba result{p[0], p[1], p[2], 255};
    g_object_unref(pixbuf);
    return result;
}

int difference(const Rgba& a, const Rgba& b) { return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]); }

// How many pixels of the two equally large areas differ clearly.
int differingPixels(GdkWindow* window, int x1, int y1, int x2, int y2, int width, int height)
{
    int count = 0;
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i)
            count += difference(windowPixel(window, x1 + i, y1 + j), windowPixel(window, x2 + i, y2 + j)) > 60 ? 1 : 0;
    return count;
}

// Whether a pixel of the row differs clearly from the colour.
bool rowShows(GdkWindow* window, int x, int y, int width, const Rgba& colour)
{
    for (int i = 0; i < width; ++i)
        if (difference(windowPixel(window, x + i, y), colour) > 40)
            return true;
    return false;
}

// A push button, a check box off and on, and a slider, drawn by the current appearance.
void drawControls(GdkWindow* window)
{
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    KTGrahicsContextPrivate target{};
    target.window = window;
    KTGraphicsContext* gc = KTGraphicsContext::createWithGraphicsContextPrivate(target);
    gc->lockFocus();
    appearance->drawWindowBackground(gc, KTMakeRect(0, 0, 200, 100), KTMakeRect(0, 0, 200, 100));
    appearance->drawControlBackground(gc, KTControlTypePushButton, KTMakeRect(10, 10, 60, 24), 0, 0, true, false, false);
    appearance->drawControlText(gc, KTControlTypePushButton, KTMakeRect(10, 10, 60, 24), KTSTR("Play"), nullptr, 255, true, false, false);
    appearance->drawControlBackground(gc, KTControlTypeSwitchButton, KTMakeRect(100, 10, 20, 20), 0, 0, true, false, false);
    appearance->drawControlBackground(gc, KTControlTypeSwitchButton, KTMakeRect(140, 10, 20, 20), 0, 1, true, false, false);
    appearance->drawControlBackground(gc, KTControlTypeSlider, KTMakeRect(10, 60, 150, 20), 0, 0, true, false, false);
    appearance->drawControlKnob(gc, KTControlTypeSlider, KTMakeRect(10, 60, 150, 20), 0.5f, 0, true, false, false);
    gc->unlockFocus();
}

using KTThemeWindowSmokeTest = AppearanceTest;

TEST_F(KTThemeWindowSmokeTest, ControlsDrawnByTheNativeMetalAndVectorLooks)
{
    g_setenv("NO_AT_BRIDGE", "1", FALSE);
    DisplayTestLock displayLock;
    if (!gtk_init_check(nullptr, nullptr))
        GTEST_SKIP() << "no display to open a window on";
    KTCarbonAppearance::_setThemePainter(&Platform::GtkThemePainter::shared());
    struct Restore {
        ~Restore() { KTCarbonAppearance::_setThemePainter(nullptr); }
    } restore;
    KTRef<KTVectorAppearance> bundle = KTRef<KTVectorAppearance>::adopt(KTNewObject<KTVectorAppearance>());
    bundle->setValueForKey(KTSTR("Smoke"), KTSTR("title"));
    bundle->writeToFile(pathOf(resources() + "/Smoke.appearance"));

    GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(widget), 200, 100);
    gtk_window_set_resizable(GTK_WINDOW(widget), FALSE);
    gtk_widget_set_app_paintable(widget, TRUE);
    g_signal_connect(widget, "draw", G_CALLBACK(paintFromBacking), nullptr);
    gtk_widget_show(widget);
    GdkWindow* window = gtk_widget_get_window(widget);
    ASSERT_TRUE(runUntil([&] { return gdk_window_is_viewable(window); }));
    runPendingEvents();

    for (const char* identifier : {"CarbonAppearance", "MetalAppearance", "Smoke"}) {
        SCOPED_TRACE(identifier);
        KTAppearance* appearance = KTAppearance::getAppearanceWithIdentifier(KTString::createWithCString(identifier));
        ASSERT_NE(appearance, nullptr);
        KTAppearance::setCurrentAppearance(appearance);
        drawControls(window);
        runPendingEvents();
        gdk_display_sync(gdk_window_get_display(window));
        ASSERT_NE(windowPixel(window, 2, 2)[0], -1) << "window pixels readable";
        const Rgba background = windowPixel(window, 190, 50);
        EXPECT_TRUE(rowShows(window, 5, 22, 70, background)) << "the push button";
        EXPECT_GT(differingPixels(window, 100, 10, 140, 10, 20, 20), 3) << "the check box that is on shows its mark";
        EXPECT_TRUE(rowShows(window, 10, 70, 150, background)) << "the slider";
    }
    EXPECT_TRUE(alerts.empty()) << alerts.front();

    gtk_widget_destroy(widget);
    runPendingEvents();
}

} // namespace
