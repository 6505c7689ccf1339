// The stand-alone instrument end to end on GTK, as the run command starts it
// on a first start: fresh preferences, the demo program as the command line
// names it, the headless audio system's device and one in-memory MIDI source.
// The demo bank is registered and written down, the demo program is the
// instrument's, and the panel's window draws.
#include "StandAloneTestSupport.h"

#include "KTUserInterface/Windows/KTWindow.h"
#include "Orvo/Programs/OVProgram.h"
#include "Orvo/Soundbanks/OVSoundbank.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

// Its resources where an installation has them beside the program: the
// project's resource folder.
class EndToEndStandAloneApplication : public RecordingStandAloneApplication {
public:
    KTFilePath* getResourceFilePath() override { return posixFilePath(ZEPHRA_RESOURCES_DIR); }
};

class StandAloneEndToEndTest : public StandAloneTest {
protected:
    StandAloneEndToEndTest() { usesDisplay = true; }
    void SetUp() override
    {
        StandAloneTest::SetUp();
        // The fixture's application goes first: the program has one.
        application = KTRef<RecordingStandAloneApplication>();
        auto* made = new EndToEndStandAloneApplication;
        made->_initNewObject();
        application = KTRef<RecordingStandAloneApplication>::adopt(made);
    }
};

TEST_F(StandAloneEndToEndTest, AFirstStartOffersTheDemoBankAndDrawsTheDemoProgramsWindow)
{
    if (!display->loop)
        GTEST_SKIP() << "no display";
    PlatformHeadlessAudioDeviceSettings output;
    output.name = "Test Out";
    const PlatformAudioDeviceID device = audio.addDevice(output);
    application->awake();

    // A first start offers the shipped bank; the demo program plays it.
    ASSERT_EQ(application->getSoundbanks()->getCount(), 1);
    EXPECT_EQ(textOf(KTCast<OVSoundbank>(application->getSoundbanks()->getObjectAtIndex(0))->getTitle()), "Zephra Demo");
    ASSERT_TRUE(application->loadProgramFile(posixFilePath(std::string(ZEPHRA_RESOURCES_DIR) + "/Programs/Demo.zphd")));
    OVProgram* program = application->getInstrument()->getCurrentProgram();
    ASSERT_NE(program->getMappingForKey(60), nullptr);

    KTWindow* window = KTAudioProcessorPanel::getPanelForAudioProcessor(application->getInstrument())->getWindow();
    GdkWindow* area = showAndDrawWindow(display->loop.get(), window);
    ASSERT_NE(area, nullptr);
    // Something was drawn: the panel is not one colour.
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(area, 0, 0, gdk_window_get_width(area), gdk_window_get_height(area));
    ASSERT_NE(shot, nullptr);
    const guchar* pixels = gdk_pixbuf_read_pixels(shot);
    const int stride = gdk_pixbuf_get_rowstride(shot), channels = gdk_pixbuf_get_n_channels(shot);
    bool varied = false;
    for (int y = 0; y < gdk_pixbuf_get_height(shot) && !varied; y += 4)
        for (int x = 0; x < gdk_pixbuf_get_width(shot) && !varied; x += 4)
            varied = std::memcmp(pixels + y * stride + x * channels, pixels, 3) != 0;
    EXPECT_TRUE(varied);
    g_object_unref(shot);

    EXPECT_TRUE(audio.isRunning(device));
    // The first start wrote down the bank it offered.
    EXPECT_TRUE(std::filesystem::exists(path("instrument.prefs")));
}

} // namespace
