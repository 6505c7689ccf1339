// A split view in a real GTK window: a press on its divider, a drag of 30
// points and a release put into GTK's own event queue change both items by
// 30, and the divider's grip is drawn at its new place, as read back from the
// X server. Needs a display (CI gives it a virtual one); without one the test
// is skipped, never passed.
#include "GtkWindowTestSupport.h"
#include "Views/KTViewTestSupport.h"

#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Views/KTSplitView.h"
#include "Platform/Events/PlatformGtkEventLoop.h"

#include <gtk/gtk.h>

#include <array>

namespace {


TEST(KTSplitViewSmokeTest, DraggingTheDividerInTheWindowResizesBothItemsAndMovesTheGrip)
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
        window->sizeContentTo(KTMakeSize(200, 260));
        // Two items of 100 stacked: the divider lies at y 110 ... 122 of the
        // window, its grip's dark lines 4, 6 and 8 points into it.
        KTRef<KTSplitView> split = KTRef<KTSplitView>::adopt(KTNewObject<KTSplitView>());
        KTRef<KTView> top = KTRef<KTView>::adopt(KTNewObject<KTView>());
        top->setFrame(KTMakeRect(0, 0, 100, 100));
        KTRef<KTView> bottom = KTRef<KTView>::adopt(KTNewObject<KTView>());
        bottom->setFrame(KTMakeRect(0, 0, 100, 100));
        split->addItemForViewAndContrains(top.get(), KTMakeSize(1, 20), false);
        split->addItemForViewAndContrains(bottom.get(), KTMakeSize(1, 20), false);
        split->setFrame(KTMakeRect(10, 10, 100, 212));
        window->addView(split.get());
        GdkWindow* areaWindow = showAndDrawWindow(loop, window.get());
        ASSERT_NE(areaWindow, nullptr);
        auto readBack = [&](int x, int y) { return readPixel(areaWindow, x, y); };
        const Rgb gripBefore = readBack(60, 114);
        const Rgb emptyBefore = readBack(60, 144);
        ASSERT_NE(gripBefore, emptyBefore);

        // The drag and the release wait in the queue for the tracking loop the press starts.
        putEvent(createPointerEvent(GDK_MOTION_NOTIFY, areaWindow, 30, 125, GDK_BUTTON1_MASK));
        putEvent(createPointerEvent(GDK_MOTION_NOTIFY, areaWindow, 30, 145, GDK_BUTTON1_MASK));
        putEvent(createPointerEvent(GDK_BUTTON_RELEASE, areaWindow, 30, 145, GDK_BUTTON1_MASK));
        GdkEvent* press = createPointerEvent(GDK_BUTTON_PRESS, areaWindow, 30, 115, 0);
        gtk_main_do_event(press);
        gdk_event_free(press);
        EXPECT_EQ(top->getFrame().height, 130);
        EXPECT_EQ(bottom->getFrame().height, 70);
        EXPECT_EQ(bottom->getFrame().y, 142);

        window->getRootView()->displayIfNeeded();
        runPendingEvents();
        gdk_display_sync(gdk_window_get_display(areaWindow));
        EXPECT_EQ(readBack(60, 144), gripBefore) << "the grip is drawn at the divider's new place";
        EXPECT_EQ(readBack(60, 114), emptyBefore) << "and no longer at the old one";
        window->close();
        // The current appearance is not retained: it goes before the simple one.
        _KTAppearanceResetRegistry();
    }
}

} // namespace
