// The client-device page over a scripted default device: what its pop-ups
// offer and select from the stored values, what each choice stores and
// applies, how "Reconnect" restarts the device; and the sample-format
// formatter's titles and readings.
#include "KTAudioUITestSupport.h"

#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTAudio/UserInterface/Preferences/KTAudioClientDevicePrefCtrl.h"
#include "KTAudio/UserInterface/Preferences/KTAudioSampleFormatFormatter.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTLabel.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Preferences/KTPreferencesPanel.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <stdlib.h>

namespace {

// A client device: it journals what the page does to it, and may need its
// driver reloaded after a buffer-size change.
class ScriptedClientDevice : public KTAudioDevice {
public:
    std::vector<std::string> journal;
    bool loaded = true;
    bool running = true;
    bool reloads = false;

    KTString* getName() override { return KTSTR("Bridge"); }
    void loadDriver() override
    {
        journal.push_back("load");
        loaded = true;
    }
    void unloadDriver() override
    {
        journal.push_back("unload");
        loaded = false;
    }
    bool isDriverLoaded() override { return loaded; }
    void run() override
    {
        journal.push_back("run");
        running = true;
    }
    void stop() override
    {
        journal.push_back("stop");
        running = false;
    }
    bool isRunning() override { return running; }
    bool needsToBeReloadedAfterSettingBufferSize() override { return reloads; }
    void setBufferSize(int32_t frames) override
    {
        journal.push_back("buffer size " + std::to_string(frames));
        KTAudioDevice::setBufferSize(frames);
    }
};

class KTAudioClientDevicePrefCtrlTest : public AudioUserInterfaceTest {
protected:
    void SetUp() override
    {
        AudioUserInterfaceTest::SetUp();
        char pattern[] = "/tmp/zephra-client-page-XXXXXX";
        folder = mkdtemp(pattern);
        KTPreferences::_resetDefaultPreferences();
        KTPreferences::setDefaultFilePath(KTFilePathForSystemPath((folder / "Preferences.plist").c_str()));
        KTAudioDevice::_resetDevices();
        KTAudioClientDevicePrefCtrl::_resetValues();
        panel = KTRef<KTPreferencesPanel>::adopt(KTNewObject<KTPreferencesPanel>());
        panel->setWindowWidth(450);
        page = KTRef<KTAudioClientDevicePrefCtrl>::adopt(KTNewObject<KTAudioClientDevicePrefCtrl>());
    }
    void TearDown() override
    {
        if (panel->getWindow())
            panel->close();
        if (device)
            device->release();
        KTAudioDevice::_resetDevices();
        KTAudioClientDevicePrefCtrl::_resetValues();
        KTPreferences::_resetDefaultPreferences();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        AudioUserInterfaceTest::TearDown();
    }
    ScriptedClientDevice* addDefault()
    {
        device = new ScriptedClientDevice;
        device->_initNewObject();
        KTAudioDevice::registerDevice(device);
        KTAudioDevice::tryToSetDefaultDevice(device);
        device->journal.clear();
        return device;
    }
    void show()
    {
        panel->addPreferenceController(KTSTR("Hardware"), page.get());
        panel->orderFront();
    }
    void choose(KTPopUpButton* popUp, const char* title)
    {
        popUp->setStringValue(KTString::createWithCString(title));
        ASSERT_GE(popUp->getSelectedIndex(), 0) << title;
        popUp->sendAction();
    }
    KTPreferences* prefs() { return KTPreferences::getDefaultPreferences(); }
    KTObject* stored(const char* key) { return prefs()->getObjectForKey(KTString::createWithCString(key)); }

    std::filesystem::path folder;
    ScriptedClientDevice* device = nullptr;
    KTRef<KTPreferencesPanel> panel;
    KTRef<KTAudioClientDevicePrefCtrl> page;
};

// The page's rows start at the panel's row origin: x 26, y 42.
constexpr float kPageX = 26;
constexpr float kPageY = 42;

std::string selectedTitle(KTPopUpButton* popUp)
{
    const int index = popUp->getSelectedIndex();
    return index < 0 ? std::string("<none>") : testUtf8(popUp->getItemTitleAtIndex(index));
}

TEST_F(KTAudioClientDevicePrefCtrlTest, WithNothingStoredThePopUpsShowTheDefaultsInRowsBelowTheConnection)
{
    addDefault();
    show();
    EXPECT_EQ(page->getSizeForSize(KTMakeSize(300, 999)).height, 104);
    const float labelWidth = panel->getLabelWidth();
    KTPopUpButton* popUps[] = {page->getBufferSizePopUp(), page->getBufferCountPopUp(), page->getBufferPreloadPopUp()};
    const char* defaults[] = {"1024", "8", "2"};
    const int itemCounts[] = {5, 4, 5};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        ASSERT_NE(popUps[k], nullptr);
        EXPECT_EQ(selectedTitle(popUps[k]), defaults[k]);
        EXPECT_EQ(popUps[k]->getItemCount(), itemCounts[k]);
        const _KTRect frame = popUps[k]->getFrame();
        EXPECT_EQ(frame.x, kPageX + labelWidth + 6);
        EXPECT_EQ(frame.y, kPageY + 28 * (k + 1));
        EXPECT_EQ(popUps[k]->getAutoresizingMask(), KTViewWidthSizable);
    }
    const _KTRect label = page->getBufferSizeLabel()->getFrame();
    EXPECT_EQ(label.x, kPageX);
    EXPECT_EQ(label.width, labelWidth);
    EXPECT_EQ(testUtf8(page->getConnectionLabel()->getStringValue()), "Connection I/O:");
    const _KTRect reconnect = page->getReconnectButton()->getFrame();
    EXPECT_EQ(reconnect.y, kPageY);
    EXPECT_EQ(reconnect.width, labelWidth);
    EXPECT_EQ(reconnect.x + reconnect.width, kPageX + page->getReconnectButton()->getSuperview()->getFrame().width - 2 * kPageX);
}

TEST_F(KTAudioClientDevicePrefCtrlTest, StoredValuesSelectTheirItemsAndAStoredValueThatIsNoItemSelectsNothing)
{
    addDefault();
    prefs()->setObjectForKey(KTNumber::createWithIntValue(4096), KTSTR("KTAudioClientDeviceBufferSize"));
    prefs()->setObjectForKey(KTNumber::createWithIntValue(13), KTSTR("KTAudioClientDeviceBufferCount"));
    show();
    EXPECT_EQ(selectedTitle(page->getBufferSizePopUp()), "4096");
    EXPECT_EQ(selectedTitle(page->getBufferCountPopUp()), "<none>");
    EXPECT_EQ(selectedTitle(page->getBufferPreloadPopUp()), "2");
    EXPECT_EQ(KTAudioClientDevicePrefCtrl::getBufferCount(), 13);
}

TEST_F(KTAudioClientDevicePrefCtrlTest, ABufferSizeReachesTheRunningDeviceWhileCountAndPreloadAreOnlyStored)
{
    ScriptedClientDevice* client = addDefault();
    show();
    choose(page->getBufferSizePopUp(), "4096");
    EXPECT_EQ(static_cast<KTNumber*>(stored("KTAudioClientDeviceBufferSize"))->getIntValue(), 4096);
    EXPECT_EQ(client->getBufferSize(), 4096);
    ASSERT_FALSE(client->journal.empty());
    EXPECT_EQ(client->journal.front(), "buffer size 4096") << "the page does not stop the device first";

    client->journal.clear();
    choose(page->getBufferCountPopUp(), "16");
    choose(page->getBufferPreloadPopUp(), "5");
    EXPECT_EQ(static_cast<KTNumber*>(stored("KTAudioClientDeviceBufferCount"))->getIntValue(), 16);
    EXPECT_EQ(static_cast<KTNumber*>(stored("KTAudioClientDeviceBufferPreload"))->getIntValue(), 5);
    EXPECT_EQ(KTAudioClientDevicePrefCtrl::getBufferCount(), 16);
    EXPECT_EQ(KTAudioClientDevicePrefCtrl::getBufferPreload(), 5);
    EXPECT_TRUE(client->journal.empty());
    EXPECT_EQ(client->getBufferSize(), 4096);
}

TEST_F(KTAudioClientDevicePrefCtrlTest, ReconnectReloadsTheDriverOnlyWhenTheDeviceNeedsIt)
{
    struct Case {
        bool reloads, running, loaded;
        std::vector<std::string> journal;
    };
    const Case cases[] = {
        {false, true, true, {"stop", "run"}},
        {true, true, true, {"stop", "unload", "load", "run"}},
        {true, false, true, {"unload", "load"}},
        {false, false, true, {}},
        {true, false, false, {}},
    };
    ScriptedClientDevice* client = addDefault();
    show();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.reloads) + std::to_string(c.running) + std::to_string(c.loaded));
        client->reloads = c.reloads;
        client->running = c.running;
        client->loaded = c.loaded;
        client->journal.clear();
        page->getReconnectButton()->sendAction();
        EXPECT_EQ(client->journal, c.journal);
    }
}

TEST_F(KTAudioClientDevicePrefCtrlTest, WithoutADefaultDeviceThePageShowsNothing)
{
    show();
    EXPECT_EQ(page->getBufferSizePopUp(), nullptr);
    EXPECT_EQ(page->getReconnectButton(), nullptr);
    EXPECT_EQ(page->getConnectionLabel(), nullptr);
}

TEST(KTAudioSampleFormatFormatterTest, TitlesReadBackByTheNumbersAndWordsTheyContain)
{
    ScopedPool pool;
    KTRef<KTAudioSampleFormatFormatter> formatter = KTRef<KTAudioSampleFormatFormatter>::adopt(KTNewObject<KTAudioSampleFormatFormatter>());
    const std::pair<const char*, int> readings[] = {
        {"32 bit floating PCM", 68},
        {"8 bit linear PCM", 67},
        {"16 bit linear PCM", 64},
        {"24 bit linear PCM", 65},
        {"32 bit linear PCM", 66},
        {"ULaw", 9999},
        {"", 9999},
    };
    for (const auto& [text, code] : readings) {
        EXPECT_EQ(formatter->getIntValueForString(KTString::createWithCString(text)), code) << text;
        EXPECT_EQ(formatter->getFloatValueForString(KTString::createWithCString(text)), float(code)) << text;
        EXPECT_EQ(static_cast<KTNumber*>(formatter->getObjectValueForStringValue(KTString::createWithCString(text)))->getIntValue(), code);
    }
    EXPECT_EQ(testUtf8(formatter->getStringForIntValue(64)), "16 bit linear PCM");
    EXPECT_EQ(testUtf8(formatter->getStringForIntValue(16)), testUtf8(formatter->getStringForIntValue(64)));
    EXPECT_EQ(testUtf8(formatter->getStringForFloatValue(68.9f)), "32 bit floating PCM");
    EXPECT_EQ(testUtf8(formatter->getStringValueForObjectValue(KTNumber::createWithIntValue(70))), "ULaw");
    EXPECT_EQ(testUtf8(formatter->getStringValueForObjectValue(KTSTR("64"))), "");
    // Every title the formatter shows reads back as a format of the same title.
    for (int code : {64, 65, 66, 67, 68}) {
        KTString* title = formatter->getStringForIntValue(code);
        EXPECT_EQ(testUtf8(formatter->getStringForIntValue(formatter->getIntValueForString(title))), testUtf8(title)) << code;
    }
}

} // namespace
