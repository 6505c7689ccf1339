// The processor panel and the audio device page on a real GTK display, drawn
// by the simple appearance: a screenshot of each window read back from the X
// server is probed at the rows (the controls' colours inside them, the window
// background between them), not compared with a stored image. Needs a display
// (CI gives it a virtual one); without one the tests are skipped, never passed.
#include "GtkWindowTestSupport.h"
#include "KTAudioUITestSupport.h"
#include "../../Support/KTLoadedLibraries.h"

#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTAudio/PlugIns/KTAudioPlugInBinary.h"
#include "KTAudio/PlugIns/KTAudioPlugInDescription.h"
#include "KTAudio/PlugIns/KTAudioPlugInHostDelegate.h"
#include "KTAudio/PlugIns/KTAudioVSTPlugIn.h"
#include "KTAudio/UserInterface/Preferences/KTAudioClientDevicePrefCtrl.h"
#include "KTAudio/UserInterface/Preferences/KTAudioPlugInPrefCtrl.h"
#include "KTAudio/UserInterface/Processors/KTAudioProcessorVSTController.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTPullDownButton.h"
#include "KTUserInterface/Views/KTScrollView.h"
#include "KTAudio/UserInterface/Preferences/KTAudioDevicePrefCtrl.h"
#include "KTAudio/UserInterface/Processors/KTGenericAudioProcessorCtrl.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Strings/KTSystemText.h"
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
    runPendingEvents();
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
    KTPreferences::setDefaultFilePath(KTFilePathForSystemPath((folder / "Preferences").c_str()));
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
        runPendingEvents();
    }
    KTAudioDevice::_resetDevices();
    KTPreferences::_resetDefaultPreferences();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

} // namespace

//==============================================================================
// Plug-in editors and the plug-in and client pages

namespace {

// The host asks the panel of a plug-in's editor for idle calls and sizes,
// as the application's delegate does.
class SmokeEditorHostDelegate : public KTAudioPlugInHostDelegate {
public:
    bool hasEditorWindow(KTAudioProcessor* processor) override
    {
        return KTAudioProcessorVSTController::hasEditorWindowForProcessor(processor);
    }
    bool resizeEditorWindow(KTAudioProcessor* processor, int32_t width, int32_t height) override
    {
        return KTAudioProcessorVSTController::resizeEditorWindowForProcessor(processor, width, height);
    }
};

// The colour of a pixel of the screen as the X server shows it (overlays included).
Rgb readScreenPixel(int x, int y) { return readPixel(gdk_get_default_root_window(), x, y); }

} // namespace

TEST(KTAudioUserInterfaceSmokeTest, AVstPlugInsEditorIsEmbeddedAboveItsBarAndClosesWithThePanel)
{
    std::string path;
    for (const char* candidate : {"/usr/lib/lxvst/DragonflyRoomReverb-vst.so", "/usr/lib/lxvst/DragonflyHallReverb-vst.so",
             "/usr/lib/vst/lsp-plugins-vst-compressor-stereo.so", "/usr/lib/lxvst/lsp-plugins/lsp-plugins-vst2.so"})
        if (std::filesystem::exists(candidate)) {
            path = candidate;
            break;
        }
    if (path.empty())
        GTEST_SKIP() << "no VST 2 plug-in with an editor installed (lsp-plugins-vst or dragonfly-reverb-vst)";
    ScopedPool pool;
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display to open a window on";
    RecordingApplicationScope application;
    SimpleAppearanceScope simple;
    SmokeEditorHostDelegate hostDelegate;
    KTAudioPlugInHostDelegate::setDelegate(&hostDelegate);
    KTAudioProcessorPanel::_resetPanels();
    {
        KTAudioPlugInBinary* binary = KTAudioPlugInBinary::createWithParameters(KTAudioPlugInKindVST,
            KTStringForSystemText(path.c_str()), KTSTR("Smoke Plug-In"), KTSTR("1"));
        KTList* descriptions = KTAudioVSTPlugIn::getPlugInDescriptionsForPlugInBinary(binary);
        ASSERT_TRUE(descriptions && descriptions->getCount() > 0) << path;
        KTRef<KTAudioVSTPlugIn> plugIn = KTRef<KTAudioVSTPlugIn>::retain(
            KTAudioVSTPlugIn::createWithPlugInDescription(static_cast<KTAudioPlugInDescription*>(descriptions->getObjectAtIndex(0))));
        ASSERT_TRUE(plugIn) << path;
        ASSERT_TRUE(plugIn->hasEditor()) << path;
        KTAudioProcessorPanel::openPanelForAudioProcessor(plugIn.get());
        KTAudioProcessorPanel* panel = KTAudioProcessorPanel::getPanelForAudioProcessor(plugIn.get());
        ASSERT_NE(panel, nullptr);
        auto* editor = KTCast<KTAudioProcessorVSTController>(panel->getController());
        ASSERT_NE(editor, nullptr);
        KTWindow* window = panel->getWindow();
        GdkWindow* area = showAndDrawWindow(display.loop.get(), window);
        ASSERT_NE(area, nullptr);
        ASSERT_NE(editor->getVstPlugInView(), nullptr) << "the editor is embedded";
        // The plug-in draws with GL; its closing display must not unload the
        // driver that GDK did not load itself.
        keepLoadedGLDriversForTheProcess();
        EXPECT_TRUE(plugIn->editorIsOpen());
        const _KTSize size = editor->getEditorSize();
        const float h = editor->getView()->getFrame().height;
        EXPECT_EQ(h, size.height + 44);
        EXPECT_EQ(editor->getFilePullDown()->getFrame().y, h - 32);

        int originX = 0, originY = 0;
        gdk_window_get_origin(area, &originX, &originY);
        const Rgb background = windowBackground();
        // The plug-in paints its area from its own idle calls: wait for it.
        auto paintedPixels = [&] {
            int painted = 0;
            for (int y = 10; y < int(size.height) - 10; y += 17)
                for (int x = 10; x < int(size.width) - 10; x += 23)
                    if (!near(readScreenPixel(originX + x, originY + y), background))
                        ++painted;
            return painted;
        };
        EXPECT_TRUE(runUntil([&] { return paintedPixels() > 20; })) << "the editor's area shows the plug-in's painting";
        // The bar below the editor: the "File" button over the window background.
        const _KTRect file = editor->getFilePullDown()->getFrame();
        int barPixels = 0;
        for (int x = int(file.x) + 2; x < int(file.x + file.width) - 2; ++x)
            if (!near(readPixel(area, x, int(file.y + file.height / 2)), background))
                ++barPixels;
        EXPECT_GT(barPixels, 4) << "the File button at h - 32";

        KTAudioProcessorPanel::closePanelForAudioProcessor(plugIn.get());
        runPendingEvents();
        EXPECT_FALSE(plugIn->editorIsOpen()) << "closing the panel closes the editor";
    }
    KTAudioProcessorPanel::_resetPanels();
    KTAudioPlugInHostDelegate::setDelegate(nullptr);
}

TEST(KTAudioUserInterfaceSmokeTest, ThePlugInAndClientPagesShowTheirControlsAtTheirPlaces)
{
    ScopedPool pool;
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display to open a window on";
    RecordingApplicationScope application;
    SimpleAppearanceScope simple;
    char name[] = "/tmp/zephra-plugin-page-smoke-XXXXXX";
    const std::filesystem::path folder = mkdtemp(name);
    std::filesystem::create_directories(folder / "vst");
    setenv("VST_PATH", (folder / "vst").c_str(), 1);
    KTPreferences::_resetDefaultPreferences();
    KTPreferences::setDefaultFilePath(KTFilePathForSystemPath((folder / "Preferences").c_str()));
    KTAudioPlugInDescription::_releaseCatalogue();
    KTAudioDevice::_resetDevices();
    KTAudioClientDevicePrefCtrl::_resetValues();
    KTRef<KTAudioNullDevice> device = KTRef<KTAudioNullDevice>::adopt(KTNewObject<KTAudioNullDevice>());
    KTAudioDevice::registerDevice(device.get());
    ASSERT_TRUE(KTAudioDevice::tryToSetDefaultDevice(device.get()));
    const float x = 26;
    const float y = 42;
    {
        KTRef<KTPreferencesPanel> panel = KTRef<KTPreferencesPanel>::adopt(KTNewObject<KTPreferencesPanel>());
        KTRef<KTAudioPlugInPrefCtrl> page = KTRef<KTAudioPlugInPrefCtrl>::adopt(KTNewObject<KTAudioPlugInPrefCtrl>());
        panel->setWindowWidth(500);
        panel->addPreferenceController(KTSTR("Plug-Ins"), page.get());
        panel->orderFront();
        GdkWindow* area = showAndDrawWindow(display.loop.get(), panel->getWindow());
        ASSERT_NE(area, nullptr);
        const float h = 228;
        EXPECT_EQ(page->getVSTBox()->getFrame().y, y);
        EXPECT_EQ(page->getScrollView()->getFrame().y, y + 28);
        EXPECT_EQ(page->getRescanButton()->getFrame().y, y + h - 20);
        const Rgb background = windowBackground();
        // The check box of each kind, the table's header and the buttons draw over the background.
        EXPECT_GT(pixelsOtherThan(area, background, int(x) + 2, int(x) + 18, int(y) + 10), 4) << "the Audio Unit box at y";
        EXPECT_GT(pixelsOtherThan(area, background, int(x) + 20, 400, int(y) + 28 + 10), 50) << "the table's header at y + 28";
        EXPECT_GT(pixelsOtherThan(area, background, int(x) + 4, int(x) + 146, int(y + h - 10)), 20) << "the rescan button";
        panel->close();
        runPendingEvents();
    }
    {
        KTRef<KTPreferencesPanel> panel = KTRef<KTPreferencesPanel>::adopt(KTNewObject<KTPreferencesPanel>());
        KTRef<KTAudioClientDevicePrefCtrl> page = KTRef<KTAudioClientDevicePrefCtrl>::adopt(KTNewObject<KTAudioClientDevicePrefCtrl>());
        panel->setWindowWidth(450);
        panel->addPreferenceController(KTSTR("Hardware"), page.get());
        panel->orderFront();
        GdkWindow* area = showAndDrawWindow(display.loop.get(), panel->getWindow());
        ASSERT_NE(area, nullptr);
        const Rgb background = windowBackground();
        for (int k = 1; k <= 3; ++k)
            EXPECT_GT(pixelsOtherThan(area, background, 140, 400, int(y) + 28 * k + 10), 100) << "the pop-up at y + 28 x " << k;
        // Between the rows: the background.
        EXPECT_TRUE(near(readPixel(area, 300, int(y) + 28 + 24), background)) << text(readPixel(area, 300, int(y) + 28 + 24));
        panel->close();
        runPendingEvents();
    }
    KTAudioDevice::_resetDevices();
    KTAudioClientDevicePrefCtrl::_resetValues();
    KTAudioPlugInDescription::_releaseCatalogue();
    KTPreferences::_resetDefaultPreferences();
    unsetenv("VST_PATH");
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
