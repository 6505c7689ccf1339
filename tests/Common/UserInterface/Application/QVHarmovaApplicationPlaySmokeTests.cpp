// The family application playing an arrangement shown in a real GTK window:
// play() runs the transport on the offline device, the play marker moves
// right in the window's pixels as buffers are rendered, and stop() twice
// brings it back to the start of the play range; the mixer window on the
// display follows the current arrangement. Needs a display (CI gives it a
// virtual one); without one the test is skipped, never passed.
#include "FamilyMixerWindowTestSupport.h"
#include "GtkWindowTestSupport.h"
#include "MelodyViews/HrmvViewTestSupport.h"

#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerController.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTUserInterface/Controllers/KTViewController.h"
#include "KTUserInterface/Views/KTView.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using hrmvtest::TestHrmvView;

// The x of the first column of the marker's colour on the row, or −1.
int playMarkerColumn(GdkWindow* area, int y, int width)
{
    GdkPixbuf* row = gdk_pixbuf_get_from_window(area, 0, y, width, 1);
    const guchar* p = gdk_pixbuf_read_pixels(row);
    const int step = gdk_pixbuf_get_n_channels(row);
    int found = -1;
    for (int x = 0; x < width && found < 0; ++x)
        if (std::abs(p[x * step] - 170) <= 1 && p[x * step + 1] == 0 && p[x * step + 2] == 0)
            found = x;
    g_object_unref(row);
    return found;
}

TEST(FamilyPlaySmokeTest, ThePlayMarkerMovesWhilePlayingAndStopTwiceReturnsItToThePlayRangeStart)
{
    ScopedPool pool;
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display to open a window on";
    KTRef<QVHarmovaApplication> application = KTRef<QVHarmovaApplication>::adopt(KTNewObject<QVHarmovaApplication>());
    application->initTimeManager();
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    manager->setClientMode(0);
    KTRef<KTAudioNullDevice> device = KTRef<KTAudioNullDevice>::adopt(KTNewObject<KTAudioNullDevice>());
    device->setSampleRate(48000);
    device->setBufferSize(480);
    KTAudioDevice::setDefaultDevice(device.get());
    device->run();
    manager->setAudioDevice(device.get());

    KTRef<QVArrangementDocument> document = KTRef<QVArrangementDocument>::adopt(KTNewObject<QVArrangementDocument>());
    application->addDocument(document.get());
    KTRef<QVHrmvViewController> controller = KTRef<QVHrmvViewController>::adopt(KTNewObject<QVHrmvViewController>());
    KTWindow* window = controller->makeWindowWithStyle(KTClosableWindowMask);
    window->setContentSize(KTMakeSize(400, 200));
    document->_addWindowController(controller.get());
    KTRef<TestHrmvView> view = KTRef<TestHrmvView>::adopt(KTNewObject<TestHrmvView>());
    view->setFrame(KTMakeRect(0, 0, 400, 200));
    view->setAutosizeToRepresentations(false);
    window->addView(view.get());
    controller->setHrmvView(view.get());
    controller->makeWindow();
    view->setPixPerSecond(60);
    view->setContentAnchor(KTMakePoint(20, 0));
    application->setCurrentHrmvViewController(controller.get());
    application->setArrangementPlayRange(0.5, 30, false);
    application->setArrangementCurrentPos(0.5);
    application->setTimeManagerPlayRange(KTAudioTimeStamp::createWithSongTime(0.5), nullptr);

    GdkWindow* area = showAndDrawWindow(display.loop.get(), window);
    ASSERT_NE(area, nullptr);
    view->setFrontView(true);
    view->setShowsPositionMarker(true);
    auto markerNow = [&] {
        view->updateAndDisplayPositionMarker();
        runPendingEvents();
        gdk_display_sync(gdk_window_get_display(area));
        return playMarkerColumn(area, 100, 400);
    };
    const int start = 20 + 30; // 0.5 s at 60 pixels a second
    EXPECT_EQ(markerNow(), start);

    application->play();
    ASSERT_TRUE(manager->isPlaying());
    // A third of a second of buffers at a time (more than the output latency
    // that the display lags behind), each step to the right.
    const int buffersPerStep = int(0.3 * device->getSampleRate() / device->getSampleFramesPerCycle());
    int last = start;
    for (int step = 1; step <= 3; ++step) {
        for (int buffer = 0; buffer < buffersPerStep; ++buffer)
            device->ping();
        const int column = markerNow();
        EXPECT_GT(column, last) << "step " << step << " at " << application->getCurrentDisplaySongTime() << " s";
        EXPECT_EQ(column, int(view->getExpectedPositionMarkerCoord())) << "drawn where the transport is";
        last = column;
    }
    application->stop();
    EXPECT_FALSE(manager->isPlaying());
    application->stop();
    EXPECT_EQ(markerNow(), start);

    application->setCurrentHrmvViewController(nullptr);
    // Adding the document opened its arrangement window too: it goes with
    // the display loop, or its view would go on observing the transport and
    // draw into a window the display no longer has in later tests.
    document->close();
    manager->setAudioDevice(nullptr);
    device->stop();
    KTAudioDevice::_resetDevices();
}

TEST(FamilyPlaySmokeTest, TheMixerWindowOnTheDisplayShowsTheCurrentArrangementAndGoesWithTheLast)
{
    ScopedPool pool;
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display to open a window on";
    KTRef<QVHarmovaApplication> application = KTRef<QVHarmovaApplication>::adopt(KTNewObject<QVHarmovaApplication>());
    application->initTimeManager();
    KTRef<KTAudioNullDevice> device = KTRef<KTAudioNullDevice>::adopt(KTNewObject<KTAudioNullDevice>());
    KTAudioDevice::setDefaultDevice(device.get());
    // The start's mixer window, made on this display.
    KTAudioMixerController* mixerWindow = loadFamilyMixerWindow(application.get());
    ASSERT_NE(mixerWindow, nullptr);

    std::vector<KTRef<QVArrangementDocument>> documents;
    std::vector<KTRef<QVHrmvViewController>> editors;
    for (int added : {0, 2}) {
        KTRef<QVArrangementDocument> document = KTRef<QVArrangementDocument>::adopt(KTNewObject<QVArrangementDocument>());
        for (int i = 0; i < added; ++i) {
            KTRef<QVTrack> track = KTRef<QVTrack>::adopt(KTNewObject<QVTrack>());
            document->getArrangement()->insertTrackAtIndex(track.get(), 0);
            track->getMixerTrack()->setTitle(KTString::createWithFormat("Voice %d", i + 1));
        }
        application->addDocument(document.get());
        KTRef<QVHrmvViewController> editor = KTRef<QVHrmvViewController>::adopt(KTNewObject<QVHrmvViewController>());
        editor->makeWindowWithStyle(KTClosableWindowMask);
        document->_addWindowController(editor.get());
        // Adding the document brought its own arrangement window to the
        // front. When the display activates that window it becomes the main
        // one and its arrangement the current one, as a click on it would
        // make it; on a busy machine the activation comes late, in the middle
        // of the switches below, and the mixer then rightly shows that
        // arrangement. The test switches through editors of its own, so the
        // document's window goes: the activation of a closed window finds no
        // window.
        KTRef<KTList> opened = KTRef<KTList>::retain(KTList::createWithList(document->getWindowControllers()));
        for (int i = 0; i < opened->getCount(); ++i)
            if (opened->getObjectAtIndex(i) != editor.get())
                static_cast<KTViewController*>(opened->getObjectAtIndex(i))->close();
        documents.push_back(document);
        editors.push_back(editor);
    }
    auto trackTitles = [](QVArrangementDocument* document) { return getVisibleTrackTitles(document->getArrangement()->getMixer()); };

    application->setCurrentHrmvViewController(editors[0].get());
    // Window › Mixer.
    mixerWindow->showPanel();
    GdkWindow* area = showAndDrawWindow(display.loop.get(), mixerWindow->getWindow());
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(getShownStripTitles(mixerWindow), trackTitles(documents[0].get()));
    const int firstWidth = int(mixerWindow->getDocumentView()->getFrame().width);

    application->setCurrentHrmvViewController(editors[1].get());
    runPendingEvents();
    EXPECT_EQ(getShownStripTitles(mixerWindow), trackTitles(documents[1].get()));
    EXPECT_EQ(int(mixerWindow->getDocumentView()->getFrame().width), firstWidth + 2 * 100) << "two strips more";
    std::printf("mixer strips %zu then %zu, strip row %d then %d pixels wide\n", trackTitles(documents[0].get()).size(),
        trackTitles(documents[1].get()).size(), firstWidth, int(mixerWindow->getDocumentView()->getFrame().width));

    // No arrangement: the window leaves the display and comes back with the next one.
    application->setCurrentHrmvViewController(nullptr);
    runPendingEvents();
    EXPECT_FALSE(mixerWindow->isVisible());
    EXPECT_TRUE(runUntil([&] { return !gdk_window_is_viewable(area); })) << "the window left the display";
    application->setCurrentHrmvViewController(editors[0].get());
    ASSERT_TRUE(mixerWindow->isVisible());
    area = showAndDrawWindow(display.loop.get(), mixerWindow->getWindow());
    EXPECT_NE(area, nullptr) << "the window is back on the display";
    EXPECT_EQ(getShownStripTitles(mixerWindow), trackTitles(documents[0].get()));

    application->setCurrentHrmvViewController(nullptr);
    KTAudioMixerController::_resetDefaultMixerController();
    for (auto& editor : editors)
        editor->close();
    for (auto& document : documents)
        document->close();
    KTAudioDevice::_resetDevices();
}

} // namespace
