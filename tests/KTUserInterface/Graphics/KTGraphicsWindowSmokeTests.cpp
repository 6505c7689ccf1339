// The real window path end to end: a GTK window's graphics context draws a
// stroked frame, a filled path and a gradient, and the pixels are read back
// from the window itself. Needs a display (CI gives it a virtual one); without
// one the test is skipped, never passed.
#include "KTGraphicsTestSupport.h"
#include "GtkWindowTestSupport.h"

#include "KTUserInterface/Graphics/KTColorGradient.h"
#include "KTUserInterface/Graphics/KTDrawPath.h"
#include "Platform/Graphics/PlatformWindowBacking.h"

#include <gtk/gtk.h>

#include <chrono>
#include <thread>

namespace {

struct Rgb {
    int red, green, blue;
};

class WindowPixels {
public:
    explicit WindowPixels(GdkWindow* window)
        : _pixbuf(gdk_pixbuf_get_from_window(window, 0, 0, gdk_window_get_width(window), gdk_window_get_height(window)))
    {
    }
    ~WindowPixels()
    {
        if (_pixbuf)
            g_object_unref(_pixbuf);
    }
    bool isValid() const { return _pixbuf != nullptr; }
    Rgb at(int x, int y) const
    {
        const guchar* p = gdk_pixbuf_read_pixels(_pixbuf) + y * gdk_pixbuf_get_rowstride(_pixbuf)
            + x * gdk_pixbuf_get_n_channels(_pixbuf);
        return Rgb{p[0], p[1], p[2]};
    }

private:
    GdkPixbuf* _pixbuf;
};

using KTGraphicsWindowSmokeTest = GraphicsTest;

TEST_F(KTGraphicsWindowSmokeTest, FramePathAndGradientReachTheWindowPixels)
{
    // No accessibility bus for a test window: its D-Bus connection lives
    // until exit and would show as a leak.
    g_setenv("NO_AT_BRIDGE", "1", FALSE);
    DisplayTestLock displayLock;
    if (!gtk_init_check(nullptr, nullptr))
        GTEST_SKIP() << "no display to open a window on";
    GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(widget), 40, 40);
    gtk_window_set_resizable(GTK_WINDOW(widget), FALSE);
    gtk_widget_set_app_paintable(widget, TRUE);
    g_signal_connect(widget, "draw", G_CALLBACK(paintFromBacking), nullptr);
    gtk_widget_show(widget);
    GdkWindow* window = gtk_widget_get_window(widget);
    ASSERT_TRUE(runUntil([&] { return gdk_window_is_viewable(window); }));
    runPendingEvents();

    KTGrahicsContextPrivate target{};
    target.window = window;
    KTGraphicsContext* gc = KTGraphicsContext::createWithGraphicsContextPrivate(target);
    // Given before the first focus: the new backend context must take it.
    gc->setColor(KTColor::createWithRGBValues(1, 0, 0));
    gc->setAntialiasingEnabled(false);
    gc->lockFocus();
    gc->saveState();
    gc->setColor(KTColor::whiteColor());
    gc->fillRect(KTMakeRect(0, 0, 40, 40));
    gc->restoreState();
    gc->strokeRect(KTMakeRect(0, 0, 40, 40));
    gc->setColor(KTColor::createWithRGBValues(0, 1, 0));
    KTDrawPath* square = KTDrawPath::createWithPoints(4, 4, 12, 4, 12, 12, 4, 12, KTDrawPathEnd);
    square->lineToFirstPoint();
    square->fill();
    KTRef<KTColorGradient> gradient = KTRef<KTColorGradient>::adopt(KTNewObject<KTColorGradient>());
    gradient->initWithColorsAndPositions(KTColor::blackColor(), 0.0, KTColor::createWithRGBValues(0, 0, 1), 1.0, nullptr);
    gc->setColor(gradient.get());
    gc->fillRect(KTMakeRect(20, 20, 10, 4));
    gc->unlockFocus();
    runPendingEvents();
    gdk_display_sync(gdk_window_get_display(window));

    WindowPixels pixels(window);
    ASSERT_TRUE(pixels.isValid());
    const Rgb frame = pixels.at(0, 20);
    EXPECT_EQ(frame.red, 255);
    EXPECT_EQ(frame.green, 0);
    EXPECT_EQ(pixels.at(39, 39).red, 255);
    const Rgb inside = pixels.at(1, 20);
    EXPECT_EQ(inside.green, 255);
    EXPECT_EQ(inside.blue, 255);
    const Rgb pathPixel = pixels.at(8, 8);
    EXPECT_EQ(pathPixel.red, 0);
    EXPECT_EQ(pathPixel.green, 255);
    EXPECT_EQ(pixels.at(13, 8).red, 255);  // white beside the path
    const int bands[4] = {0, 64, 128, 191};
    for (int k = 0; k < 4; ++k) {
        const Rgb band = pixels.at(25, 20 + k);
        EXPECT_EQ(band.red, 0) << "band " << k;
        EXPECT_NEAR(band.blue, bands[k], 1) << "band " << k;
    }
    gtk_widget_destroy(widget);
    runPendingEvents();
}

} // namespace
