// The system-load window on the headless loop with its clock advanced by the
// test: its layout, and the bar following a scripted device once a second
// while (and only while) the window is visible.
#include "KTAudioUITestSupport.h"

#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTAudio/UserInterface/Panels/KTSystemLoadPanel.h"
#include "KTAudioTestSupport.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Controls/KTLabel.h"
#include "KTUserInterface/Controls/KTProgressBar.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <stdlib.h>

namespace {

// A device whose load the test sets; it counts how often it is asked.
class LoadedDevice : public KTAudioNullDevice {
public:
    // The count lets a test tell a fresh reading from a bar that merely kept its value.
    float getSystemLoad() override
    {
        ++asked;
        return load;
    }
    float load = 0.25f;
    int asked = 0;
};

class KTSystemLoadPanelTest : public AudioUserInterfaceTest {
protected:
    // Preferences, devices and the shared panel are process-wide, so each is reset to keep one
    // test's state from the next. The preferences path is set before any device is made the
    // default.
    void SetUp() override
    {
        AudioUserInterfaceTest::SetUp();
        char pattern[] = "/tmp/zephra-system-load-XXXXXX";
        folder = mkdtemp(pattern);
        KTPreferences::_resetDefaultPreferences();
        KTPreferences::setDefaultFilePath(KTFilePathForSystemPath((folder / "Preferences").c_str()));
        KTAudioDevice::_resetDevices();
        KTSystemLoadPanel::_resetSystemLoadPanel();
    }
    void TearDown() override
    {
        // The panel goes first, as it is what asks the device; the fixture's own reference to the
        // device is released after the device list has been reset.
        KTSystemLoadPanel::_resetSystemLoadPanel();
        KTAudioDevice::_resetDevices();
        // Null in a test that never calls makeDefaultDevice.
        if (device)
            device->release();
        KTPreferences::_resetDefaultPreferences();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        AudioUserInterfaceTest::TearDown();
    }
    void makeDefaultDevice()
    {
        device = new LoadedDevice;
        device->_initNewObject();
        // The device is registered first and only then made the default. The fixture keeps its
        // pointer to change the load and read the count.
        KTAudioDevice::registerDevice(device);
        ASSERT_TRUE(KTAudioDevice::tryToSetDefaultDevice(device));
    }

    std::filesystem::path folder;
    LoadedDevice* device = nullptr;
};

TEST_F(KTSystemLoadPanelTest, TheWindowIsASmallFloatingPanelWithTheLabelAndTheBar)
{
    KTSystemLoadPanel* panel = KTSystemLoadPanel::systemLoadPanel();
    EXPECT_EQ(KTSystemLoadPanel::systemLoadPanel(), panel);
    // The shared panel exists without a window until it is first opened.
    EXPECT_EQ(panel->getWindow(), nullptr);
    panel->open();
    KTWindow* window = panel->getWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getStyleMask(), 13);
    EXPECT_FALSE(window->isWidthSizable());
    EXPECT_FALSE(window->isHeightSizable());
    EXPECT_EQ(window->getContentSize().width, 244);
    EXPECT_EQ(window->getContentSize().height, 41);
    EXPECT_EQ(headless()->getWindowTitle(window->getPrivate()), "System Load");
    KTList* views = window->getRootView()->getSubviews();
    ASSERT_EQ(views->getCount(), 2);
    auto* label = KTCast<KTLabel>(views->getObjectAtIndex(0));
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ(label->getTitle()->getCString(), "Processor:");
    const _KTRect labelFrame = label->getFrame();
    EXPECT_EQ(std::vector<float>({labelFrame.x, labelFrame.y, labelFrame.width, labelFrame.height}),
        std::vector<float>({14, 9, 90, 18}));
    // The bar ends at 110 + 120 = 230, which leaves 14 of the 244 on the right, the same margin as
    // left of the label.
    const _KTRect barFrame = panel->getDeviceBar()->getFrame();
    EXPECT_EQ(std::vector<float>({barFrame.x, barFrame.y, barFrame.width, barFrame.height}),
        std::vector<float>({110, 14, 120, 13}));
    EXPECT_EQ(views->getObjectAtIndex(1), panel->getDeviceBar());
}

TEST_F(KTSystemLoadPanelTest, TheBarFollowsTheDeviceEverySecondOnlyWhileTheWindowIsVisible)
{
    // Without a default device the bar shows nothing, and no device is chosen for it.
    KTSystemLoadPanel* panel = KTSystemLoadPanel::systemLoadPanel();
    panel->open();
    EXPECT_FLOAT_EQ(panel->getDeviceBar()->getFloatValue(), 0.0f);
    EXPECT_EQ(KTAudioDevice::_getDefaultDevice(), nullptr);

    // The device arrives while the window is already open, so the next tick has to look up the
    // default device anew.
    makeDefaultDevice();
    loop.advanceTime(1.0);
    EXPECT_EQ(device->asked, 1);
    EXPECT_FLOAT_EQ(panel->getDeviceBar()->getFloatValue(), 0.25f);
    // A negative load must show as an empty bar: -0.5 becomes 0. This tick is the second time the
    // device is asked.
    device->load = -0.5f;
    loop.advanceTime(1.0);
    EXPECT_FLOAT_EQ(panel->getDeviceBar()->getFloatValue(), 0.0f);
    device->load = 0.75f;
    // Half a second is short of the next tick, so the new load of 0.75 is not read yet and the
    // count stays at 2.
    loop.advanceTime(0.5);
    EXPECT_EQ(device->asked, 2) << "once a second";

    KTWindow* window = panel->getWindow();
    panel->closeWindow();
    // Taken after closing, so a reading made by the closing itself would not count against the
    // five silent seconds.
    const int askedBeforeHiding = device->asked;
    loop.advanceTime(5.0);
    EXPECT_EQ(device->asked, askedBeforeHiding);

    panel->open();
    EXPECT_EQ(panel->getWindow(), window) << "the same window comes back";
    loop.advanceTime(1.0);
    // Asks only that the count grew, so it holds whether or not opening takes a reading of its own
    // besides the tick.
    EXPECT_GT(device->asked, askedBeforeHiding);
    EXPECT_FLOAT_EQ(panel->getDeviceBar()->getFloatValue(), 0.75f);

    // A panel that was never opened has no bar, and update must raise its assertion rather than go
    // on without one.
    KTRef<KTSystemLoadPanel> windowless = KTRef<KTSystemLoadPanel>::adopt(KTNewObject<KTSystemLoadPanel>());
    EXPECT_EQ(assertionRaisedBy([&] { windowless->update(); }), "_deviceBar != 0");
}

} // namespace
