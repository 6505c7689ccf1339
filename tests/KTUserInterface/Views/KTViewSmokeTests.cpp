// A real GTK window with three nested views of different colours: after the
// views change colour, invalidating the middle one and running the drawing
// pass repaints exactly its area, as read back from the X server. Needs a
// display (CI gives it a virtual one); without one the test is skipped.
#include "GtkWindowTestSupport.h"
#include "Views/KTViewTestSupport.h"

#include "KTUserInterface/Events/KTEventLoop.h"
#include "Platform/Events/PlatformGtkEventLoop.h"

#include <gtk/gtk.h>

#include <array>

namespace {


KTRef<TestRecordingView> nestedView(_KTRect frame)
{
    KTRef<TestRecordingView> view = KTRef<TestRecordingView>::adopt(KTNewObject<TestRecordingView>());
    view->setFrame(frame);
    return view;
}

void paint(TestRecordingView* view, float red, float green, float blue)
{
    view->red = red;
    view->green = green;
    view->blue = blue;
}

TEST(KTViewSmokeTest, InvalidatingOneViewRepaintsExactlyItsArea)
{
    ScopedPool pool;
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display to open a window on";
    KTEventLoop* loop = display.loop.get();
    {
        RecordingApplicationScope application;
        KTRef<KTWindow> window = KTRef<KTWindow>::adopt(KTNewObject<KTWindow>());
        window->initWithStyleMask(KTClosableWindowMask);
        // outer (10, 10) 150 x 80 red; middle at (20, 20) in it, 100 x 50
        // green; inner at (20, 15) in the middle one, 40 x 20 blue.
        KTRef<TestRecordingView> outer = nestedView(KTMakeRect(10, 10, 150, 80));
        KTRef<TestRecordingView> middle = nestedView(KTMakeRect(20, 20, 100, 50));
        KTRef<TestRecordingView> inner = nestedView(KTMakeRect(20, 15, 40, 20));
        paint(outer.get(), 1, 0, 0);
        paint(middle.get(), 0, 1, 0);
        paint(inner.get(), 0, 0, 1);
        window->addView(outer.get());
        outer->addSubview(middle.get());
        middle->addSubview(inner.get());
        GdkWindow* areaWindow = showAndDrawWindow(loop, window.get());
        ASSERT_NE(areaWindow, nullptr);
        auto readBack = [&](int x, int y) { return readPixel(areaWindow, x, y); };
        EXPECT_EQ(readBack(15, 15), (Rgb{255, 0, 0}));
        EXPECT_EQ(readBack(35, 35), (Rgb{0, 255, 0}));
        EXPECT_EQ(readBack(55, 50), (Rgb{0, 0, 255}));

        // Nothing is left to draw before the colours change.
        window->getRootView()->displayIfNeeded();
        runPendingEvents();
        ASSERT_FALSE(window->getRootView()->needsDisplay());

        // Every view changes colour; only the middle one is invalidated.
        paint(outer.get(), 1, 1, 0);
        paint(middle.get(), 0, 1, 1);
        paint(inner.get(), 1, 0, 1);
        middle->setNeedsDisplay();
        window->getRootView()->displayIfNeeded();
        runPendingEvents();
        gdk_display_sync(gdk_window_get_display(areaWindow));

        struct Probe {
            int x, y;
            Rgb rgb;
        } probes[] = {
            {30, 30, {0, 255, 255}},  // the middle view's top-left pixel
            {129, 79, {0, 255, 255}}, // its bottom-right pixel
            {55, 50, {255, 0, 255}},  // the inner view, drawn again in the area
            {29, 30, {255, 0, 0}},    // just left of the area: untouched
            {130, 79, {255, 0, 0}},   // just right of it
            {30, 80, {255, 0, 0}},    // just below it
            {15, 15, {255, 0, 0}},
        };
        for (const Probe& probe : probes)
            EXPECT_EQ(readBack(probe.x, probe.y), probe.rgb) << probe.x << "," << probe.y;
        window->close();
    }
}

} // namespace
