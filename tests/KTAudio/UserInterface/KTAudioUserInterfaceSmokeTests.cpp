// The processor panel and the audio device page on a real GTK display, drawn
// by the simple appearance: a screenshot of each window read back from the X
// server is probed at the rows (the controls' colours inside them, the window
// background between them), not compared with a stored image. Needs a display
// (CI gives it a virtual one); without one the tests are skipped, never passed.
#include "GtkWindowTestSupport.h"
#include "KTAudioUITestSupport.h"

#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTAudio/UserInterface/Preferences/KTAudioDevicePrefCtrl.h"
#include "KTAudio/UserInterface/Processors/KTGenericAudioProcessorCtrl.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Preferences/KTPreferencesPanel.h"
#include "Platform/Events/PlatformGtkEventLoop.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <stdlib.h>

namespace {

std::string text(const Rgb& rgb)
{
    std::ostringstream out;
    out << rgb[0] << "," << rgb[1] << "," << rgb[2];
    return out.str();
}

// The simple appearance for the length of a test.
struct SimpleAppearanceScope {
    SimpleAppearanceScope() : previous(KTAppearance::getCurrentAppearance())
    {
        KTAppearance::setCurrentAppearance(KTAppearance::getAppearanceWithIdentifier(KTSTR("SimpleAppearance")));
    }
    ~SimpleAppearanceScope() { KTAppearance::setCurrentAppearance(previous); }
    KTAppearance* previous;
};

Rgb windowBackground()
{
    KTColor* color = KTAppearance::getCurrentAppearance()->getWindowBackgroundColor();
    return Rgb{int(color->getRedValue() * 255 + 0.5f), int(color->getGreenValue() * 255 + 0.5f), int(color->getBlueValue() * 255 + 0.5f)};
}

bool near(const Rgb& a, const Rgb& b, int tolerance = 2)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tolerance)
            return false;
    return true;
}

// How many pixels of the row differ from the background, from x0 to x1 at y.
int pixelsOtherThan(GdkWindow* window, const Rgb& background, int x0, int x1, int y)
{
    int count = 0;
    for (int x = x0; x < x1; ++x)
        if (!near(readPixel(window, x, y), background))
            ++count;
    return count;
}

TEST(KTAudioUserInterfaceSmokeTest, TheGenericPanelShowsItsRowsInAWindowTitledByTheProcessor)
{
    ScopedPool pool;
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display to open a window on";
    auto* gtkLoop = static_cast<Platform::GtkEventLoop*>(display.loop->getPlatformLoop());
    RecordingApplicationScope application;
    SimpleAppearanceScope simple;
    KTAudioProcessorPanel::_resetPanels();

    KTRef<TestParameterProcessor> processor = makeTestProcessor(0);
    processor->title = "Smoke Filter";
    processor->parameters = {
        {KTAudioParameterTypeContinuous, "Cutoff", "Hz", 20, 20000, 1000, {}},
        {KTAudioParameterTypeSwitch, "Bypass", "", 0, 1, 1, {}},
        {KTAudioParameterTypeIndexed, "Slope", "", 0, 2, 1, {"12 dB", "24 dB", "48 dB"}},
    };
    KTAudioProcessorPanel::openPanelForAudioProcessor(processor.get());
    KTAudioProcessorPanel* panel = KTAudioProcessorPanel::getPanelForAudioProcessor(processor.get());
    ASSERT_NE(panel, nullptr);
    KTWindow* window = panel->getWindow();
    GdkWindow* area = showAndDrawWindow(display.loop.get(), window);
    ASSERT_NE(area, nullptr);
    EXPECT_TRUE(runUntil([&] { return gtkLoop->getWindowTitle(window->getPrivate()) == "Smoke Filter"; }));
    // The editor's column: three rows of 26 pixels within the border. (The
    // display may give a short window more height than asked for.)
    EXPECT_EQ(window->getContentSize().width, 354);
    EXPECT_GE(window->getContentSize().height, 12 + 3 * 26 + 12);

    const Rgb background = windowBackground();
    // Between the rows and in the border: the window background.
    for (int y : {4, 34, 60, 88})
        EXPECT_TRUE(near(readPixel(area, 200, y), background)) << "y " << y << ": " << text(readPixel(area, 200, y));
    // Inside each row the control draws over the background: the slider's
    // track (x 128 to 248), the check box (x 128 to 144), the pop-up (x 128 to 342).
    EXPECT_GT(pixelsOtherThan(area, background, 128, 248, 22), 20) << "the slider in the row at y 12";
    EXPECT_GT(pixelsOtherThan(area, background, 128, 144, 48), 4) << "the check box in the row at y 38";
    EXPECT_GT(pixelsOtherThan(area, background, 128, 342, 74), 100) << "the pop-up in the row at y 64";
    KTAudioProcessorPanel::closePanelForAudioProcessor(processor.get());
    runUntil([] { return !gtk_events_pending(); });
    KTAudioProcessorPanel::_resetPanels();
}

TEST(KTAudioUserInterfaceSmokeTest, TheHardwarePageShowsTheDeviceRowsAtTheirPlaces)
{
    ScopedPool pool;
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display to open a window on";
    RecordingApplicationScope application;
    SimpleAppearanceScope simple;
    char name[] = "/tmp/zephra-device-page-smoke-XXXXXX";
    const std::filesystem::path folder = mkdtemp(name);
    KTPreferences::_resetDefaultPreferences();
    KTPreferences::setDefaultFilePath(KTFilePath::createWithPosixPath(KTString::createWithCString((folder / "Preferences").c_str())));
    KTAudioDevice::_resetDevices();
    KTRef<KTAudioNullDevice> device = KTRef<KTAudioNullDevice>::adopt(KTNewObject<KTAudioNullDevice>());
    KTAudioDevice::registerDevice(device.get());
    ASSERT_TRUE(KTAudioDevice::tryToSetDefaultDevice(device.get()));
    {
        KTRef<KTPreferencesPanel> panel = KTRef<KTPreferencesPanel>::adopt(KTNewObject<KTPreferencesPanel>());
        KTRef<KTAudioDevicePrefCtrl> page = KTRef<KTAudioDevicePrefCtrl>::adopt(KTNewObject<KTAudioDevicePrefCtrl>());
        panel->setWindowWidth(450);
        panel->addPreferenceController(KTSTR("Hardware"), page.get());
        panel->orderFront();
        GdkWindow* area = showAndDrawWindow(display.loop.get(), panel->getWindow());
        ASSERT_NE(area, nullptr);
        ASSERT_NE(page->getSampleRatePopUp(), nullptr);
        // The free line below the device pop-up (the DirectIO button's) shows
        // what lies behind the rows.
        const Rgb background = readPixel(area, 300, 80);
        EXPECT_TRUE(near(readPixel(area, 300, 92), background)) << text(readPixel(area, 300, 92));
        // The pop-ups of the device, the rate and the size, then the check box.
        for (float y : {42.0f, 98.0f, 126.0f})
            EXPECT_GT(pixelsOtherThan(area, background, 140, 400, int(y) + 10), 100) << "the pop-up at y " << y;
        EXPECT_GT(pixelsOtherThan(area, background, 132, 148, 154 + 8), 4) << "the check box at y 154";
        panel->close();
        runUntil([] { return !gtk_events_pending(); });
    }
    KTAudioDevice::_resetDevices();
    KTPreferences::_resetDefaultPreferences();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

} // namespace
