// The transport bar in a real GTK window over an arrangement on the null
// device, pinged from the main loop: a click on its play button starts the
// transport, the position field advances on the bar's own timer, and the
// meter draws the main out's level. Needs a display (CI gives it a virtual
// one); without one the test is skipped, never passed.
#include "GtkWindowTestSupport.h"
#include "KTAudio/KTAudioTestSupport.h"
#include "KTUITestSupport.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "Common/UserInterface/Panels/QVTransportBarController.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTAudio/UserInterface/Meters/KTAudioMeterView.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Definitions/KTUIDLoader.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

// The same level on every output channel.
class SteadySource : public KTAudioProcessor {
public:
    float level = 0.5f;
    void processSamples(float**, float** output, int32_t frames) override
    {
        for (int c = 0; c < getOutputChannelCount(); ++c)
            for (int32_t i = 0; i < frames; ++i)
                output[c][i] = level;
        setProcessedSampleRange(KTMakeRange(0, frames));
    }
};

// The shipped definitions and pictures, found once per process.
void findShippedResourcesForTheBar(QVHarmovaApplication* application)
{
    KTFilePath* resources = KTFilePathForSystemPath(ZEPHRA_RESOURCES_DIR);
    static bool searching = false;
    if (!searching) {
        KTUIDLoader::addSearchPath(resources);
        searching = true;
    }
    application->registerResourceDirectory(resources);
}

// Stands in for the sound card's callback: one buffer about every 10 ms.
gboolean pingDevice(gpointer device)
{
    runAsAudioThread([device] { static_cast<KTAudioNullDevice*>(device)->ping(); });
    return G_SOURCE_CONTINUE;
}

TEST(TransportBarSmokeTest, AClickOnPlayStartsTheTransportAndTheBarFollowsIt)
{
    ScopedPool pool;
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display to open a window on";
    char pattern[] = "/tmp/zephra-transport-smoke-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    KTPreferences::_resetDefaultPreferences();
    KTPreferences::setDefaultFilePath(KTFilePathForSystemPath((folder + "/preferences.plist").c_str()));
    // The process's one transport: free-running, and no cycle that an earlier
    // editor's arrangement left, which would hold the position within it.
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    manager->setClientMode(0);
    manager->setCycleMode(0);
    QVHarmovaApplication* application = KTNewObject<QVHarmovaApplication>();
    findShippedResourcesForTheBar(application);
    // The application times each buffer of the current arrangement, as at start-up.
    application->initTimeManager();
    {
        KTRef<QVArrangement> arrangement = KTRef<QVArrangement>::adopt(KTNewObject<QVArrangement>());
        arrangement->createUndoManager();
        arrangement->addTrack();
        application->setCurrentArrangement(arrangement.get());
        KTRef<KTAudioNullDevice> device = KTRef<KTAudioNullDevice>::adopt(KTNewObject<KTAudioNullDevice>());
        device->setSampleRate(44100);
        device->setBufferSize(441);
        device->loadDriver();
        // Its buffers carry song time at the pace of the samples, as a sound card's do.
        device->setSongTimeClock(0, 1);
        KTAudioMixer* mixer = arrangement->getMixer();
        mixer->setReflectsTimeManager(false);
        mixer->setAudioDevice(device.get());
        KTRef<SteadySource> source = KTRef<SteadySource>::adopt(KTNewObject<SteadySource>());
        mixer->getVisibleTrackAtIndex(0)->setOutProcessor(source.get());
        device->run();

        QVTransportBarController* controller = KTNewObject<QVTransportBarController>();
        controller->makeWindow();
        QVTransportBarViewController* bar = controller->getViewController();
        bar->setArrangement(arrangement.get());
        KTWindow* window = controller->getWindow();
        GdkWindow* areaWindow = showAndDrawWindow(display.loop.get(), window);
        ASSERT_NE(areaWindow, nullptr);
        ASSERT_TRUE(bar->getPlayButton()->isEnabled());

        // The meter's lower end, silent before the device runs.
        const _KTRect meter = bar->getMeterView()->getFrame();
        const int meterX = int(meter.x + meter.width / 4), meterY = int(meter.y + meter.height - 3);
        const Rgb silent = readPixel(areaWindow, meterX, meterY);

        // What the application's play takes from the arrangement's locators.
        manager->setPlayRange(KTAudioTimeStamp::createWithSongTime(0), nullptr);
        const guint pinger = g_timeout_add(10, pingDevice, device.get());
        const _KTRect play = bar->getPlayButton()->getFrame();
        const int x = int(play.x + play.width / 2), y = int(play.y + play.height / 2);
        putEvent(createPointerEvent(GDK_BUTTON_PRESS, areaWindow, x, y, 0));
        putEvent(createPointerEvent(GDK_BUTTON_RELEASE, areaWindow, x, y, GDK_BUTTON1_MASK));
        EXPECT_TRUE(runUntil([&] { return manager->isPlaying(); })) << "the click started the transport";
        EXPECT_NE(bar->getPlayPositionTimer(), nullptr);
        EXPECT_EQ(bar->getPlayButton()->getIntValue(), 1);

        const float start = bar->getPlayPositionField()->getFloatValue();
        EXPECT_TRUE(runUntil([&] { return bar->getPlayPositionField()->getFloatValue() > start + 0.2f; }))
            << "the position field follows the transport";

        EXPECT_TRUE(runUntil([&] {
            window->getRootView()->displayIfNeeded();
            gdk_display_sync(gdk_window_get_display(areaWindow));
            return readPixel(areaWindow, meterX, meterY) != silent;
        })) << "the meter shows the main out's level";
        EXPECT_GT(bar->getMeterView()->getLevelOfChannelAtIndex(0), 0.1f);

        application->stop();
        EXPECT_FALSE(manager->isPlaying());
        EXPECT_EQ(bar->getPlayPositionTimer(), nullptr);
        g_source_remove(pinger);
        manager->setPlayRange(nullptr, nullptr);
        device->stop();
        controller->close();
        controller->release();
        mixer->setAudioDevice(nullptr);
        application->setCurrentArrangement(nullptr);
    }
    application->release();
    KTPreferences::_resetDefaultPreferences();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

} // namespace
