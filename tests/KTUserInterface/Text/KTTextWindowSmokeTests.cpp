// Text in a real window: "Zephra" drawn centred in a GTK window's graphics
// context has its ink centred, read back from the window's own pixels. Needs a
// display (CI gives it a virtual one); without one the test is skipped.
#include "KTTextTestSupport.h"
#include "GtkWindowTestSupport.h"

#include "../Graphics/KTGraphicsTestSupport.h"

#include "Platform/Graphics/PlatformWindowBacking.h"

#include <gtk/gtk.h>

#include <chrono>
#include <thread>

namespace {

using KTTextWindowSmokeTest = GraphicsTest;

TEST_F(KTTextWindowSmokeTest, CentredTextHasItsInkCentredInTheWindow)
{
    // GTK reads this when it starts, so it has to be set before gtk_init_check. It keeps GTK from
    // connecting to the accessibility bus, and FALSE leaves a value that is already set.
    g_setenv("NO_AT_BRIDGE", "1", FALSE);
    DisplayTestLock displayLock;
    // Unlike gtk_init, this call reports a missing display instead of ending the process, which
    // makes the skip possible.
    if (!gtk_init_check(nullptr, nullptr))
        GTEST_SKIP() << "no display to open a window on";
    constexpr int kWidth = 200;
    constexpr int kHeight = 60;
    GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(widget), kWidth, kHeight);
    gtk_window_set_resizable(GTK_WINDOW(widget), FALSE);
    // Keeps GTK from painting the theme's background over the content.
    gtk_widget_set_app_paintable(widget, TRUE);
    g_signal_connect(widget, "draw", G_CALLBACK(paintFromBacking), nullptr);
    gtk_widget_show(widget);
    GdkWindow* window = gtk_widget_get_window(widget);
    // Showing a window takes effect only after events have been exchanged with the display, so the
    // test waits before it draws.
    ASSERT_TRUE(runUntil([&] { return gdk_window_is_viewable(window); }));
    runPendingEvents();

    KTGrahicsContextPrivate target{};
    target.window = window;
    KTGraphicsContext* gc = KTGraphicsContext::createWithGraphicsContextPrivate(target);
    gc->lockFocus();
    gc->setColor(KTColor::whiteColor());
    gc->fillRect(KTMakeRect(0, 0, kWidth, kHeight));
    gc->setColor(KTColor::blackColor());
    gc->setFont(dejaVuSans(24));
    gc->drawStringInRect(KTSTR("Zephra"), KTMakeRect(0, 0, kWidth, kHeight), 2);
    gc->unlockFocus();
    runPendingEvents();
    // Waits until the display has carried out the drawing; the read below could otherwise be too
    // early.
    gdk_display_sync(gdk_window_get_display(window));

    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(window, 0, 0, kWidth, kHeight);
    ASSERT_NE(pixbuf, nullptr);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    int left = -1, right = -1, top = -1, bottom = -1;
    // Black on white makes one channel enough: below 128 counts as ink, and fainter edge pixels do
    // not. Rows may be padded, so they are stepped by the stride.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (pixels[y * stride + x * channels] < 128) {
                // Each row starts again at x = 0, so left needs a minimum, while rows only go
                // down: the first hit is the top and the latest the bottom.
                if (left < 0 || x < left)
                    left = x;
                right = std::max(right, x);
                if (top < 0)
                    top = y;
                bottom = y;
            }
    g_object_unref(pixbuf);
    gtk_widget_destroy(widget);
    runPendingEvents();

    ASSERT_GE(left, 0) << "no ink in the window";
    // The ink's middle within a pixel of the window's middle.
    EXPECT_NEAR((left + right + 1) / 2.0, kWidth / 2.0, 1.0);
    EXPECT_GT(right - left, 60);
    EXPECT_GT(top, 5);
    EXPECT_LT(bottom, kHeight - 5);
}

} // namespace
