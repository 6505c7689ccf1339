// Images in a real window: a PNG with a half-transparent pixel is composited
// into a GTK window's graphics context in modes 2 and 3, and the window's own
// pixels are read back; a copy of the window under a rectangle comes back as
// an image. Needs a display (CI gives it a virtual one); without one the test
// is skipped, never passed.
#include "KTImageTestSupport.h"
#include "GtkWindowTestSupport.h"

#include "Platform/Graphics/PlatformCursor.h"
#include "Platform/Graphics/PlatformWindowBacking.h"
#include "KTUserInterface/Graphics/KTCursor.h"

#include <gtk/gtk.h>

#include <chrono>
#include <thread>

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

using KTImageWindowSmokeTest = ImageResourcesTest;

TEST_F(KTImageWindowSmokeTest, HalfTransparentPngCompositedIntoAWindow)
{
    g_setenv("NO_AT_BRIDGE", "1", FALSE);
    DisplayTestLock displayLock;
    if (!gtk_init_check(nullptr, nullptr))
        GTEST_SKIP() << "no display to open a window on";
    std::vector<uint8_t> pixels = rgbaOf(2, 1, Rgba{255, 0, 0, 255});
    setPixel(pixels, 2, 1, 0, Rgba{0, 0, 255, 128});
    const std::string path = application.folder() + "/half.png";
    ASSERT_TRUE(writeImageFile(path, "png", 2, 1, pixels));
    KTImage* image = KTImage::createWithContentsOfFile(pathOf(path));
    ASSERT_TRUE(image);

    GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(widget), 20, 10);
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
    KTRef<KTImage> copy = KTRef<KTImage>::adopt(KTNewObject<KTImage>());
    gc->lockFocus();
    gc->setColor(KTColor::whiteColor());
    gc->fillRect(KTMakeRect(0, 0, 20, 10));
    image->compositeAtPoint(KTMakePoint(2, 2), 2);
    image->compositeAtPoint(KTMakePoint(6, 2), 3);
    copy->initWithFocusedViewRect(KTMakeRect(2, 2, 6, 1));
    gc->unlockFocus();
    runPendingEvents();
    gdk_display_sync(gdk_window_get_display(window));

    ASSERT_NE(windowPixel(window, 2, 2)[0], -1) << "window pixels readable";
    EXPECT_EQ(windowPixel(window, 2, 2), (Rgba{255, 0, 0, 255}));
    expectNear(windowPixel(window, 3, 2), Rgba{127, 127, 255, 255}, 2, "mode 2: half-transparent blue over white");
    expectNear(windowPixel(window, 6, 2), Rgba{255, 127, 127, 255}, 2, "mode 3: red at half opacity");
    expectNear(windowPixel(window, 7, 2), Rgba{191, 191, 255, 255}, 2, "mode 3: quarter blue");
    EXPECT_EQ(windowPixel(window, 2, 3), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(pixelOf(copy.get(), 0, 0), (Rgba{255, 0, 0, 255}));
    expectNear(pixelOf(copy.get(), 5, 0), Rgba{191, 191, 255, 255}, 2, "copied from the window");

    // A cursor of the image shows in the window.
    KTCursor* cursor = KTCursor::createWithImageAndHotSpot(image, KTMakePoint(1, 0));
    void* platformCursor = cursor->createPlatformCursor();
    EXPECT_TRUE(platformCursor);
    PlatformSetWindowCursor(window, platformCursor);
    EXPECT_EQ(gdk_window_get_cursor(window), platformCursor);
    PlatformSetWindowCursor(window, nullptr);
    PlatformReleaseCursor(platformCursor);

    gtk_widget_destroy(widget);
    runPendingEvents();
}

} // namespace
