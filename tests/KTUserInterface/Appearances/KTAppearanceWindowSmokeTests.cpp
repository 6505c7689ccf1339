// Appearances in a real window: a GTK window of controls is drawn by the
// simple appearance, then, after a switch to the shipped green look, by its
// images, and the window's own pixels are probed each time. Needs a display
// (CI gives it a virtual one); without one the test is skipped, never passed.
#include "Appearances/KTAppearanceTestSupport.h"
#include "GtkWindowTestSupport.h"

#include "KTFoundation/Threads/KTNotificationCenter.h"

#include <gtk/gtk.h>

namespace {

// Reads one pixel back from the window. A failed read answers -1 in each channel, which no real
// colour has, so the test can tell it from black. Alpha is set to 255 and not read.
Rgba windowPixel(GdkWindow* window, int x, int y)
{
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(window, x, y, 1, 1);
    if (!pixbuf)
        return Rgba{-1, -1, -1, -1};
    // The bytes belong to the pixbuf, so they are copied into the result before the reference is
    // given up.
    const guchar* p = gdk_pixbuf_read_pixels(pixbuf);
    const Rgba result{p[0], p[1], p[2], 255};
    g_object_unref(pixbuf);
    return result;
}

// The window's controls, drawn by whichever appearance is current.
void drawControls(GdkWindow* window)
{
    // Asked anew on each call, so the same drawing code shows the effect of a switch.
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    KTGrahicsContextPrivate target{};
    target.window = window;
    KTGraphicsContext* gc = KTGraphicsContext::createWithGraphicsContextPrivate(target);
    // Drawing takes place between lockFocus and unlockFocus, and the pixels are probed only after
    // the focus has been released.
    gc->lockFocus();
    appearance->drawWindowBackground(gc, KTMakeRect(0, 0, 160, 80), KTMakeRect(0, 0, 160, 80));
    appearance->drawControlBackground(gc, 1, KTMakeRect(10, 10, 60, 24), 0, 0, true, false, false);
    appearance->drawControlText(gc, 1, KTMakeRect(10, 10, 60, 24), KTSTR("Play"), nullptr, 255, true, false, false);
    appearance->drawControlBackground(gc, 14, KTMakeRect(10, 50, 120, 12), 0, 0, true, false, false);
    appearance->drawControlKnob(gc, 14, KTMakeRect(10, 50, 120, 12), 1, 0, true, false, false);
    gc->unlockFocus();
}

using KTAppearanceWindowSmokeTest = AppearanceTest;

TEST_F(KTAppearanceWindowSmokeTest, ControlsRedrawnAfterASwitchToTheShippedLook)
{
    // Has to be set before GTK starts; FALSE leaves a value that is already in the environment
    // alone.
    g_setenv("NO_AT_BRIDGE", "1", FALSE);
    // Held until the end of the test, so it covers the window's whole life.
    DisplayTestLock displayLock;
    if (!gtk_init_check(nullptr, nullptr))
        GTEST_SKIP() << "no display to open a window on";
    // The look must be in the resource folder before the first appearance call below, which scans
    // for bundles.
    std::filesystem::copy(std::string(KT_DEFAULT_APPEARANCE_DIR) + "/Green.appearance", resources() + "/Green.appearance",
        std::filesystem::copy_options::recursive);

    GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(widget), 160, 80);
    gtk_window_set_resizable(GTK_WINDOW(widget), FALSE);
    gtk_widget_set_app_paintable(widget, TRUE);
    g_signal_connect(widget, "draw", G_CALLBACK(paintFromBacking), nullptr);
    gtk_widget_show(widget);
    GdkWindow* window = gtk_widget_get_window(widget);
    // Showing a window only asks for it; nothing is drawn until it is viewable.
    ASSERT_TRUE(runUntil([&] { return gdk_window_is_viewable(window); }));
    runPendingEvents();

    KTAppearance::setCurrentAppearance(KTAppearance::getAppearanceWithIdentifier(KTSTR("SimpleAppearance")));
    drawControls(window);
    runPendingEvents();
    // Waits until the display server has handled the drawing requests; a pixel read earlier could
    // show the old content.
    gdk_display_sync(gdk_window_get_display(window));
    ASSERT_NE(windowPixel(window, 2, 2)[0], -1) << "window pixels readable";
    // The light grey of the simple palette: 0.825 × 255 is about 210, 0.85 × 255 about 217 and 0.8
    // × 255 = 204, with 1 allowed for rounding.
    expectNear(windowPixel(window, 150, 5), Rgba{210, 217, 204, 255}, 1, "the light grey window");
    // The button covers x 10 to 69, as 10 + 60 = 70 is the first column outside it. The slider's
    // frame begins at y 50.
    EXPECT_EQ(windowPixel(window, 69, 20), (Rgba{0, 0, 0, 255})) << "a plain button's black right edge";
    EXPECT_EQ(windowPixel(window, 60, 50), (Rgba{0, 0, 0, 255})) << "the slider's sunken top edge";

    KTAppearance* green = KTAppearance::getAppearanceWithIdentifier(KTSTR("org.zephra.Zephra.green"));
    ASSERT_TRUE(green);
    KTAppearance::setCurrentAppearance(green);
    drawControls(window);
    runPendingEvents();
    gdk_display_sync(gdk_window_get_display(window));
    EXPECT_EQ(windowPixel(window, 150, 2), (Rgba{70, 104, 78, 255})) << "the green window image";
    EXPECT_EQ(windowPixel(window, 14, 12), (Rgba{150, 190, 150, 255})) << "the skinned button's face";
    // The knob was drawn at value 1, so it lies at the right end of the slider, which ends at x
    // 130.
    EXPECT_EQ(windowPixel(window, 124, 56), (Rgba{226, 236, 220, 255})) << "the slider's knob";
    EXPECT_TRUE(alerts.empty()) << alerts.front();

    gtk_widget_destroy(widget);
    runPendingEvents();
}

} // namespace
