// A real GTK window with an overview of a WAVE file libsndfile wrote: the
// first draw queues the picture, GTK's own timer renders it, the view draws it
// on the next redisplay and the X server's pixels show the waveform's column.
// Needs a display (CI gives it a virtual one); without one it is skipped.
#include "QVSoundFileOverViewTestSupport.h"
#include "GtkWindowTestSupport.h"
#include "KTUITestSupport.h"

#include "Common/UserInterface/SoundFiles/QVSoundFileOverView.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Graphics/KTColor.h"

#include <gtest/gtest.h>

namespace {

TEST(QVSoundFileOverViewSmokeTest, AQueuedPictureIsRenderedByTheTimerAndShownInTheWindow)
{
    ScopedPool pool;
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display to open a window on";
    OverviewFixtureFolder folder;
    const std::string file = folder.file("smoke.wav");
    // A constant 0.5: every column reaches from row 9 to row 24 at height 34.
    ASSERT_TRUE(writeOverviewFixture(file, 44100, 44100 * 2, [](int64_t) { return 0.5f; }));
    QVSoundFileOverView::clearImageCache();
    _KTAppearanceResetRegistry();
    {
        RecordingApplicationScope application;
        KTRef<KTAppearance> appearance = KTRef<KTAppearance>::adopt(KTNewObject<KTAppearance>());
        KTAppearance::setCurrentAppearance(appearance.get());
        KTRef<KTWindow> window = KTRef<KTWindow>::adopt(KTNewObject<KTWindow>());
        window->initWithStyleMask(KTClosableWindowMask);
        window->setContentSize(KTMakeSize(200, 60));
        KTRef<QVSoundFileOverView> view = KTRef<QVSoundFileOverView>::adopt(KTNewObject<QVSoundFileOverView>());
        view->setFrame(KTMakeRect(10, 10, 150, 34));
        view->setSoundFilePath(overviewPathOf(file));
        view->setDisplayMode(QVSoundFileOverViewDisplayModeWaveform);
        view->setWaveformOverViewColor(KTColor::createWithRGBValues(1, 0, 0));
        window->addView(view.get());
        GdkWindow* area = showAndDrawWindow(display.loop.get(), window.get());
        ASSERT_NE(area, nullptr);
        EXPECT_GE(QVSoundFileOverView::_getQueuedRequestCount() + QVSoundFileOverView::_getCachedImageCount(), 1)
            << "the first draw asks for the picture";

        EXPECT_TRUE(runUntil([&] { return view->hasCachedSoundFileImage(34, 50); })) << "GTK's timer rendered it";
        view->setNeedsDisplay();
        window->displayContent();
        runPendingEvents();
        gdk_display_sync(gdk_window_get_display(area));
        const _KTPoint inside = view->transformPointToRootView(KTMakePoint(40, 17));
        const _KTPoint above = view->transformPointToRootView(KTMakePoint(40, 3));
        const Rgb column = readPixel(area, int(inside.x), int(inside.y));
        const Rgb clear = readPixel(area, int(above.x), int(above.y));
        EXPECT_GT(column[0], 200);
        EXPECT_LT(column[1] + column[2], 80) << "the waveform's column in its colour";
        EXPECT_FALSE(clear[0] > 200 && clear[1] < 40) << "nothing above the column";
        window->close();
        QVSoundFileOverView::clearAsyncImageFileCache();
        _KTAppearanceResetRegistry();
    }
    QVSoundFileOverView::clearImageCache();
}

} // namespace
