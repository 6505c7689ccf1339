// A representation view of 200 representations in a real GTK window: after
// the model moves one, the window's display pass repaints only its old and
// new areas, and the X server shows it at its new place and the background
// at its old one. Needs a display (CI gives it a virtual one); without one
// the test is skipped, never passed.
#include "GtkWindowTestSupport.h"
#include "KTUITestSupport.h"
#include "RepresentationTestSupport.h"

#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Views/KTRootView.h"

#include <gtk/gtk.h>

namespace {

using namespace reptest;

TEST(RepresentationViewSmokeTest, AMovedRepresentationRepaintsOnlyItsOldAndNewAreas)
{
    ScopedPool pool;
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display to open a window on";
    KTEventLoop* loop = display.loop.get();
    journal().clear();
    {
        RecordingApplicationScope application;
        KTRef<KTWindow> window = KTRef<KTWindow>::adopt(KTNewObject<KTWindow>());
        window->initWithStyleMask(KTClosableWindowMask);
        window->setContentSize(KTMakeSize(420, 240));
        KTRef<TestRepresentationView> view = KTRef<TestRepresentationView>::adopt(KTNewObject<TestRepresentationView>());
        view->setFrame(KTMakeRect(0, 0, 420, 240));
        view->setAutosizeToRepresentations(false);
        window->addView(view.get());

        // 20 columns by 10 rows of blue squares, 15 wide, 20 apart.
        KTRef<TestItem> melody = makeItem("melody");
        for (int i = 0; i < 200; ++i) {
            KTRef<TestItem> note = makeItem("n" + std::to_string(i), KTMakeRect(float(i % 20) * 20 + 5, float(i / 20) * 20 + 5, 15, 15));
            note->blue = 1;
            note->red = 0;
            melody->children->addObject(note.get());
        }
        auto* moved = static_cast<TestItem*>(melody->children->getObjectAtIndex(47)); // column 7, row 2
        moved->red = 1;
        moved->blue = 0;
        KTRef<TestRep> root = makeRoot(melody.get(), view.get());
        root->addSubRepresentationsOfType(type(8));

        GdkWindow* areaWindow = showAndDrawWindow(loop, window.get());
        ASSERT_NE(areaWindow, nullptr);
        EXPECT_EQ(readPixel(areaWindow, 152, 52), (Rgb{255, 0, 0}));
        EXPECT_EQ(readPixel(areaWindow, 12, 12), (Rgb{0, 0, 255}));
        // What the first pass left to draw is drawn before the move.
        window->displayContentIfNeeded();
        runPendingEvents();

        journal().clear();
        moved->frame = KTMakeRect(205, 215, 15, 15);
        moved->invalidate(2);
        window->displayContentIfNeeded(); // what the application does after the event
        runPendingEvents();
        gdk_display_sync(gdk_window_get_display(areaWindow));

        std::vector<std::string> areas, draws;
        for (const std::string& line : journal()) {
            if (line.rfind("willDraw", 0) == 0)
                areas.push_back(line);
            if (line.rfind("draw ", 0) == 0)
                draws.push_back(line);
        }
        std::sort(areas.begin(), areas.end());
        EXPECT_EQ(areas, (std::vector<std::string>{"willDraw (145, 45, 15, 15)", "willDraw (205, 215, 15, 15)"}));
        EXPECT_EQ(draws, (std::vector<std::string>{"draw n47/8 level 0", "draw n47/8 level 0"}));

        struct Probe {
            int x, y;
            Rgb rgb;
        } probes[] = {
            {212, 222, {255, 0, 0}},   // the new place
            {205, 215, {255, 0, 0}},
            {152, 52, {255, 255, 255}}, // the old place: background
            {145, 45, {255, 255, 255}},
            {132, 52, {0, 0, 255}},     // its neighbours, untouched
            {172, 52, {0, 0, 255}},
        };
        for (const Probe& probe : probes)
            EXPECT_EQ(readPixel(areaWindow, probe.x, probe.y), probe.rgb) << probe.x << "," << probe.y;

        melody->disposeRepresentations();
        window->close();
    }
}

} // namespace
