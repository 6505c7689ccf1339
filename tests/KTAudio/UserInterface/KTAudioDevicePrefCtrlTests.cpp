// The audio device page over scripted devices: the rows it builds and where,
// what the pop-ups offer and select, the mixer defaults it mends, and the
// order in which an action stops, changes and restarts the device and the
// transport between the two notifications.
#include "KTAudioUITestSupport.h"
#include "KTAudioTestSupport.h"
#include "KTFoundation/KTTestSupport.h"

#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTAudio/UserInterface/Preferences/KTAudioDevicePrefCtrl.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTAlertPanel.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Preferences/KTPreferencesPanel.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <stdlib.h>

namespace {

std::vector<std::string>& deviceJournal()
{
    static std::vector<std::string> journal;
    return journal;
}

// A device of scripted rates, sizes and channels whose driver may refuse to
// load; it journals loading, unloading, running and stopping.
class ScriptedAudioDevice : public KTAudioDevice {
public:
    std::string name;
    std::vector<double> rates = {44100, 48000, 96000};
    std::vector<int> sizes = {256, 512, 1024};
    int maxInputs = 2;
    int maxOutputs = 4;
    bool canLoad = true;
    bool loaded = false;
    bool running = false;

    KTString* getName() override { return KTString::createWithCString(name.c_str()); }
    void loadDriver() override
    {
        deviceJournal().push_back("load " + name);
        if (canLoad)
            loaded = true;
        else
            appendErrorDescription(KTSTR("No such hardware."));
    }
    void unloadDriver() override
    {
        deviceJournal().push_back("unload " + name);
        loaded = false;
    }
    bool isDriverLoaded() override { return loaded; }
    void run() override
    {
        deviceJournal().push_back("run " + name);
        running = true;
    }
    void stop() override
    {
        deviceJournal().push_back("stop " + name);
        running = false;
    }
    bool isRunning() override { return running; }
    bool needsToBeReloadedAfterSettingSampleRate() override { return false; }
    bool needsToBeReloadedAfterSettingBufferSize() override { return false; }
    KTList* getSupportedSampleRates() override
    {
        KTList* list = KTList::createWithObjects(nullptr);
        for (double rate : rates)
            list->addObject(KTNumber::createWithDoubleValue(rate));
        return list;
    }
    double getDefaultSampleRate() override { return rates.empty() ? 44100 : rates[0]; }
    KTList* getSupportedBufferSizes() override
    {
        KTList* list = KTList::createWithObjects(nullptr);
        for (int size : sizes)
            list->addObject(KTNumber::createWithIntValue(size));
        return list;
    }
    int32_t getDefaultBufferSize() override { return sizes.empty() ? 512 : sizes[0]; }
    int32_t getMaximumInputChannelCount() override { return maxInputs; }
    int32_t getMaximumOutputChannelCount() override { return maxOutputs; }
    // A rate outside the supported list, as hardware may run at.
    void forceSampleRate(double rate) { KTAudioProcessor::setSampleRate(rate); }
};

// Journals the page's and the transport's notifications in one line with the devices.
class ChangeObserver : public KTObject {
public:
    void handleNotification(KTNotification* notification) override
    {
        const std::string name = notification->getName()->getCString();
        const std::map<std::string, std::string> shortNames = {
            {"KTAudioDevicePrefCtrlWillChangeDefaultDevice", "will change"},
            {"KTAudioDevicePrefCtrlDidChangeDefaultDevice", "did change"},
            {"KTAudioTimeManagerDidStartPlayingNotification", "transport started"},
            {"KTAudioTimeManagerDidStopPlayingNotification", "transport stopped"},
        };
        auto found = shortNames.find(name);
        deviceJournal().push_back(found == shortNames.end() ? name : found->second);
        senders.push_back(notification->getSender());
    }
    std::vector<KTObject*> senders;
};

int runAlert(const KTString* title, const KTString* text, const KTString*, const KTString*, const KTString*, int)
{
    deviceJournal().push_back(std::string("alert ") + const_cast<KTString*>(title)->getCString() + ": "
        + const_cast<KTString*>(text)->getCString());
    return 0;
}

std::vector<std::string> titlesOf(KTPopUpButton* popUp)
{
    std::vector<std::string> titles;
    for (int i = 0; popUp && i < popUp->getItemCount(); ++i)
        titles.push_back(popUp->getItemTitleAtIndex(i)->getCString());
    return titles;
}

class KTAudioDevicePrefCtrlTest : public AudioUserInterfaceTest {
protected:
    void SetUp() override
    {
        AudioUserInterfaceTest::SetUp();
        char pattern[] = "/tmp/zephra-device-page-XXXXXX";
        folder = mkdtemp(pattern);
        KTPreferences::_resetDefaultPreferences();
        KTPreferences::setDefaultFilePath(KTFilePathForSystemPath((folder / "Preferences.plist").c_str()));
        KTAudioDevice::_resetDevices();
        KTAudioDevice::setChannelLimitationEnabed(false);
        KTSetAlertPanelRunner(&runAlert);
        deviceJournal().clear();
        observer = KTRef<ChangeObserver>::adopt(static_cast<ChangeObserver*>((new ChangeObserver)->_initNewObject()));
        panel = KTRef<KTPreferencesPanel>::adopt(KTNewObject<KTPreferencesPanel>());
        panel->setWindowWidth(450);
        page = KTRef<KTAudioDevicePrefCtrl>::adopt(KTNewObject<KTAudioDevicePrefCtrl>());
    }
    void TearDown() override
    {
        KTNotificationCenter::getDefaultCenter()->unregisterObserver(observer.get(), nullptr, nullptr);
        if (panel->getWindow())
            panel->close();
        KTAudioTimeManager* transport = KTAudioTimeManager::getTimeManager();
        transport->_stop();
        for (ScriptedAudioDevice* device : devices)
            device->release();
        devices.clear();
        KTAudioDevice::_resetDevices();
        KTAudioDevice::setChannelLimitationEnabed(false);
        KTSetAlertPanelRunner(nullptr);
        KTPreferences::_resetDefaultPreferences();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        AudioUserInterfaceTest::TearDown();
    }
    ScriptedAudioDevice* addDevice(const std::string& name)
    {
        auto* device = new ScriptedAudioDevice;
        device->_initNewObject();
        device->name = name;
        devices.push_back(device);
        KTAudioDevice::registerDevice(device);
        return device;
    }
    // The first device as the running default at 48 kHz and 512 frames.
    ScriptedAudioDevice* addRunningDefault()
    {
        ScriptedAudioDevice* device = addDevice("Built-in Output");
        KTAudioDevice::tryToSetDefaultDevice(device);
        device->setSampleRate(48000);
        device->setBufferSize(512);
        device->setInputChannelCount(2);
        device->setOutputChannelCount(4);
        device->run();
        return device;
    }
    void show()
    {
        panel->addPreferenceController(KTSTR("Hardware"), page.get());
        panel->orderFront();
    }
    void observe()
    {
        for (const char* name : {"KTAudioDevicePrefCtrlWillChangeDefaultDevice", "KTAudioDevicePrefCtrlDidChangeDefaultDevice",
                 "KTAudioTimeManagerDidStartPlayingNotification", "KTAudioTimeManagerDidStopPlayingNotification"})
            KTNotificationCenter::getDefaultCenter()->registerObserver(observer.get(), KTString::createWithCString(name), nullptr);
    }
    void send(KTControl* control)
    {
        deviceJournal().clear();
        control->sendAction();
    }
    KTPreferences* prefs() { return KTPreferences::getDefaultPreferences(); }
    int storedInt(const char* key) { return prefs()->getIntValueForKey(KTString::createWithCString(key)); }

    std::filesystem::path folder;
    std::vector<ScriptedAudioDevice*> devices;
    KTRef<ChangeObserver> observer;
    KTRef<KTPreferencesPanel> panel;
    KTRef<KTAudioDevicePrefCtrl> page;
};

// The page's rows start at the panel's row origin: x 26, y 42.
constexpr float kPageY = 42;

TEST_F(KTAudioDevicePrefCtrlTest, RowsFollowTheChannelLimitationAndTheMixerDefaultsShown)
{
    struct Case {
        bool limitation, output, input;
        float height;
        std::vector<float> popUpRows; // y below the page's top: rate, size, then the optional rows in order
        float checkBox;
    };
    const Case cases[] = {
        {false, false, false, 126, {56, 84}, 112},
        {true, false, false, 182, {56, 84, 112, 140}, 168},
        {false, true, true, 182, {56, 84, 112, 140}, 168},
        {true, true, true, 238, {56, 84, 112, 140, 168, 196}, 224},
    };
    addRunningDefault();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.limitation) + std::to_string(c.output) + std::to_string(c.input));
        KTAudioDevice::setChannelLimitationEnabed(c.limitation);
        KTRef<KTPreferencesPanel> shown = KTRef<KTPreferencesPanel>::adopt(KTNewObject<KTPreferencesPanel>());
        KTRef<KTAudioDevicePrefCtrl> row = KTRef<KTAudioDevicePrefCtrl>::adopt(KTNewObject<KTAudioDevicePrefCtrl>());
        row->setShowsMixerDefaultOutput(c.output);
        row->setShowsMixerDefaultInput(c.input);
        EXPECT_EQ(row->getSizeForSize(KTMakeSize(300, 999)).height, c.height);
        shown->setWindowWidth(450);
        shown->addPreferenceController(KTSTR("Hardware"), row.get());
        shown->orderFront();
        const _KTRect device = row->getDevicePopUp()->getFrame();
        EXPECT_EQ(device.x, 26 + 100 + 6);
        EXPECT_EQ(device.y, kPageY);
        EXPECT_EQ(device.width, 450 - 52 - 106);
        std::vector<KTPopUpButton*> popUps = {row->getSampleRatePopUp(), row->getBufferSizePopUp()};
        for (KTPopUpButton* optional : {row->getInputCountPopUp(), row->getOutputCountPopUp(), row->getMainOutputPopUp(), row->getInputPopUp()})
            if (optional)
                popUps.push_back(optional);
        ASSERT_EQ(popUps.size(), c.popUpRows.size());
        for (size_t i = 0; i < popUps.size(); ++i) {
            EXPECT_EQ(popUps[i]->getFrame().y - kPageY, c.popUpRows[i]) << i;
            EXPECT_EQ(popUps[i]->getFrame().x, device.x);
            EXPECT_EQ(popUps[i]->getAutoresizingMask(), KTViewWidthSizable);
        }
        EXPECT_EQ(row->getIgnoreUnderrunsBox()->getFrame().y - kPageY, c.checkBox);
        EXPECT_EQ(row->getIgnoreUnderrunsBox()->getFrame().height, 16);
        shown->close();
    }
}

TEST_F(KTAudioDevicePrefCtrlTest, LabelsSitBesideTheirControls)
{
    const _KTRect label = KTLabelRectForControlRect(KTMakeRect(132, 98, 292, 20), 100);
    EXPECT_EQ(label.x, 26);
    EXPECT_EQ(label.y, 98);
    EXPECT_EQ(label.width, 100);
    EXPECT_EQ(label.height, 20);
}

TEST_F(KTAudioDevicePrefCtrlTest, PopUpsOfferTheDevicesListsAndSelectItsCurrentValues)
{
    ScriptedAudioDevice* device = addRunningDefault();
    addDevice("USB Interface");
    KTAudioDevice::setChannelLimitationEnabed(true);
    show();
    EXPECT_EQ(titlesOf(page->getDevicePopUp()), (std::vector<std::string>{"Built-in Output", "USB Interface"}));
    EXPECT_EQ(page->getDevicePopUp()->getSelectedIndex(), 0);
    EXPECT_EQ(titlesOf(page->getSampleRatePopUp()), (std::vector<std::string>{"44.100 kHz", "48.000 kHz", "96.000 kHz"}));
    EXPECT_EQ(page->getSampleRatePopUp()->getSelectedIndex(), 1);
    EXPECT_EQ(titlesOf(page->getBufferSizePopUp()), (std::vector<std::string>{"256 Samples", "512 Samples", "1024 Samples"}));
    EXPECT_EQ(page->getBufferSizePopUp()->getSelectedIndex(), 1);
    EXPECT_EQ(titlesOf(page->getInputCountPopUp()), (std::vector<std::string>{"0", "1", "2", "3", "4"}));
    EXPECT_EQ(page->getInputCountPopUp()->getSelectedIndex(), 2);
    EXPECT_EQ(titlesOf(page->getOutputCountPopUp()), (std::vector<std::string>{"2", "4"}));
    EXPECT_EQ(page->getOutputCountPopUp()->getSelectedIndex(), 1);
    EXPECT_EQ(page->getDirectIOButton(), nullptr);

    // A rate the hardware runs at but does not list selects the first item.
    device->forceSampleRate(22050);
    page->updateControls();
    EXPECT_EQ(page->getSampleRatePopUp()->getSelectedIndex(), 0);
    EXPECT_EQ(device->getSampleRate(), 22050);
}

TEST_F(KTAudioDevicePrefCtrlTest, EmptyListsSelectNothingAndSaySo)
{
    ScriptedAudioDevice* device = addRunningDefault();
    KTAudioDevice::setChannelLimitationEnabed(true);
    device->rates.clear();
    device->sizes.clear();
    device->maxOutputs = 0;
    LogCapture log;
    show();
    EXPECT_EQ(page->getSampleRatePopUp()->getSelectedIndex(), -1);
    EXPECT_EQ(page->getBufferSizePopUp()->getSelectedIndex(), -1);
    EXPECT_TRUE(log.contains("KTAudioDevicePrefCtrl: No sample rate available"));
    EXPECT_TRUE(log.contains("KTAudioDevicePrefCtrl: No buffer size available"));
    // A device without outputs offers the count 0 only.
    EXPECT_EQ(titlesOf(page->getOutputCountPopUp()), (std::vector<std::string>{"0"}));
}

TEST_F(KTAudioDevicePrefCtrlTest, ADefaultDeviceOutsideTheRegistryLeavesTheDevicePopUpEmpty)
{
    auto* loner = new ScriptedAudioDevice;
    loner->_initNewObject();
    loner->name = "Loner";
    devices.push_back(loner);
    KTAudioDevice::tryToSetDefaultDevice(loner);
    LogCapture log;
    show();
    ASSERT_NE(page->getDevicePopUp(), nullptr);
    EXPECT_EQ(page->getDevicePopUp()->getItemCount(), 0);
    EXPECT_EQ(page->getDevicePopUp()->getSelectedIndex(), -1);
    EXPECT_TRUE(log.contains("KTAudioDevicePrefCtrl: No device available"));
    EXPECT_NE(page->getSampleRatePopUp(), nullptr) << "the loaded driver still gets its rows";
}

TEST_F(KTAudioDevicePrefCtrlTest, StoredMixerDefaultsSelectTheirItemsOrAreMendedToTheFirst)
{
    struct Case {
        int storedOutput, storedInput;
        int selectedOutput, selectedInput;
        int keptOutput, keptInput;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0},
        {3, 1, 1, 1, 3, 1},
        {2, 1, 1, 1, 2, 1},
        {6, 2, 0, 0, 0, 0},
        {-2, -1, 0, 0, 0, 0},
    };
    addRunningDefault();
    page->setShowsMixerDefaultOutput(true);
    page->setShowsMixerDefaultInput(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.storedOutput) + " " + std::to_string(c.storedInput));
        prefs()->setObjectForKey(KTNumber::createWithIntValue(c.storedOutput), KTSTR("KTAudioMixerDefaultMainOut"));
        prefs()->setObjectForKey(KTNumber::createWithIntValue(c.storedInput), KTSTR("KTAudioMixerDefaultInput"));
        if (!panel->getWindow())
            show();
        else
            page->updateControls();
        EXPECT_EQ(titlesOf(page->getMainOutputPopUp()), (std::vector<std::string>{"1-2", "3-4"}));
        EXPECT_EQ(titlesOf(page->getInputPopUp()), (std::vector<std::string>{"1", "2"}));
        EXPECT_EQ(page->getMainOutputPopUp()->getSelectedIndex(), c.selectedOutput);
        EXPECT_EQ(page->getInputPopUp()->getSelectedIndex(), c.selectedInput);
        EXPECT_EQ(storedInt("KTAudioMixerDefaultMainOut"), c.keptOutput);
        EXPECT_EQ(storedInt("KTAudioMixerDefaultInput"), c.keptInput);
    }

    // A choice is stored: the pair's first channel and the input's index.
    page->getMainOutputPopUp()->setSelectedIndex(1);
    page->getMainOutputPopUp()->sendAction();
    page->getInputPopUp()->setSelectedIndex(1);
    page->getInputPopUp()->sendAction();
    EXPECT_EQ(storedInt("KTAudioMixerDefaultMainOut"), 2);
    EXPECT_EQ(storedInt("KTAudioMixerDefaultInput"), 1);
}

TEST_F(KTAudioDevicePrefCtrlTest, AbsentMixerDefaultsAreStoredAsZeroWhenTheirRowsAreBuilt)
{
    addRunningDefault();
    page->setShowsMixerDefaultOutput(true);
    page->setShowsMixerDefaultInput(true);
    show();
    ASSERT_NE(prefs()->getObjectForKey(KTSTR("KTAudioMixerDefaultMainOut")), nullptr);
    ASSERT_NE(prefs()->getObjectForKey(KTSTR("KTAudioMixerDefaultInput")), nullptr);
    EXPECT_EQ(storedInt("KTAudioMixerDefaultMainOut"), 0);
    EXPECT_EQ(page->getMainOutputPopUp()->getSelectedIndex(), 0);
}

// Every action: the transport and the device stop as the action needs, the
// change, then the device and the transport as they were, all between the
// two notifications.
TEST_F(KTAudioDevicePrefCtrlTest, ActionsChangeTheRunningDeviceBetweenTheTwoNotifications)
{
    ScriptedAudioDevice* device = addRunningDefault();
    KTAudioDevice::setChannelLimitationEnabed(true);
    page->setShowsMixerDefaultOutput(true);
    show();
    observe();
    KTAudioTimeManager* transport = KTAudioTimeManager::getTimeManager();
    struct Case {
        const char* what;
        std::function<KTControl*()> prepare;
        std::vector<std::string> journal;
    };
    const std::vector<Case> cases = {
        {"rate", [&]() -> KTControl* { page->getSampleRatePopUp()->setSelectedIndex(2); return page->getSampleRatePopUp(); },
            {"will change", "transport stopped", "stop Built-in Output", "run Built-in Output", "transport started", "did change"}},
        {"size", [&]() -> KTControl* { page->getBufferSizePopUp()->setSelectedIndex(2); return page->getBufferSizePopUp(); },
            {"will change", "transport stopped", "stop Built-in Output", "run Built-in Output", "transport started", "did change"}},
        // The device layer stops the device for a new channel count itself.
        {"outputs", [&]() -> KTControl* { page->getOutputCountPopUp()->setSelectedIndex(0); return page->getOutputCountPopUp(); },
            {"will change", "transport stopped", "stop Built-in Output", "run Built-in Output", "transport started", "did change"}},
        {"underruns", [&]() -> KTControl* { page->getIgnoreUnderrunsBox()->setIntValue(1); return page->getIgnoreUnderrunsBox(); },
            {"will change", "transport stopped", "transport started", "did change"}},
        {"main output", [&]() -> KTControl* { page->getMainOutputPopUp()->setSelectedIndex(1); return page->getMainOutputPopUp(); },
            {"will change", "transport stopped", "transport started", "did change"}},
        {"same device", [&]() -> KTControl* { return page->getDevicePopUp(); },
            {"will change", "transport stopped", "stop Built-in Output", "unload Built-in Output", "load Built-in Output",
                "run Built-in Output", "transport started", "did change"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        transport->play();
        ASSERT_TRUE(transport->isPlaying());
        ASSERT_TRUE(device->isRunning());
        KTControl* control = c.prepare();
        observer->senders.clear();
        send(control);
        EXPECT_EQ(deviceJournal(), c.journal);
        EXPECT_TRUE(device->isRunning());
        EXPECT_TRUE(transport->isPlaying());
        ASSERT_GE(observer->senders.size(), 2u);
        EXPECT_EQ(observer->senders.front(), page.get());
        EXPECT_EQ(observer->senders.back(), page.get());
    }
    EXPECT_EQ(device->getSampleRate(), 96000);
    EXPECT_EQ(device->getBufferSize(), 1024);
    EXPECT_EQ(device->getOutputChannelCount(), 2);
    EXPECT_TRUE(KTAudioDevice::getIgnoreBufferUnderruns());
    EXPECT_EQ(storedInt("KTAudioMixerDefaultMainOut"), 2);
    EXPECT_EQ(prefs()->getDoubleValueForKey(KTSTR("KTDefaultAudioSampleRate")), 96000);
    EXPECT_EQ(storedInt("KTDefaultAudioBufferSize"), 1024);
    EXPECT_EQ(storedInt("KTDefaultAudioOutputChannelCount"), 2);
    transport->_stop();
}

TEST_F(KTAudioDevicePrefCtrlTest, ChoosingAnotherDeviceMovesTheDriverAndTheRunningStateToIt)
{
    addRunningDefault();
    ScriptedAudioDevice* usb = addDevice("USB Interface");
    show();
    observe();
    page->getDevicePopUp()->setSelectedIndex(1);
    send(page->getDevicePopUp());
    EXPECT_EQ(deviceJournal(), (std::vector<std::string>{"will change", "stop Built-in Output", "unload Built-in Output",
                                   "load USB Interface", "run USB Interface", "did change"}));
    EXPECT_EQ(KTAudioDevice::_getDefaultDevice(), usb);
    EXPECT_STREQ(prefs()->getStringValueForKey(KTSTR("KTDefaultAudioDeviceName"))->getCString(), "USB Interface");
    EXPECT_EQ(page->getDevicePopUp()->getSelectedIndex(), 1);
    EXPECT_NE(page->getSampleRatePopUp(), nullptr);
}

TEST_F(KTAudioDevicePrefCtrlTest, ADriverThatCannotLoadLeavesOnlyTheDevicePopUp)
{
    addRunningDefault();
    ScriptedAudioDevice* broken = addDevice("Broken Card");
    broken->canLoad = false;
    show();
    ASSERT_NE(page->getSampleRatePopUp(), nullptr);
    page->getDevicePopUp()->setSelectedIndex(1);
    send(page->getDevicePopUp());
    const std::vector<std::string>& journal = deviceJournal();
    EXPECT_NE(std::find(journal.begin(), journal.end(), "alert Audio Device: Cannot use Broken Card: No such hardware."), journal.end());
    EXPECT_NE(page->getDevicePopUp(), nullptr);
    EXPECT_EQ(page->getSampleRatePopUp(), nullptr);
    EXPECT_EQ(page->getBufferSizePopUp(), nullptr);
    EXPECT_EQ(page->getIgnoreUnderrunsBox(), nullptr);
}

TEST_F(KTAudioDevicePrefCtrlTest, WithoutDefaultDeviceThePageShowsNothing)
{
    addDevice("Built-in Output");
    show();
    EXPECT_EQ(page->getDevicePopUp(), nullptr);
    EXPECT_EQ(page->getSampleRatePopUp(), nullptr);
}

TEST_F(KTAudioDevicePrefCtrlTest, RemovingThePageTakesItsControlsOutAndStopsListening)
{
    ScriptedAudioDevice* device = addRunningDefault();
    show();
    KTRef<KTPopUpButton> rates = KTRef<KTPopUpButton>::retain(page->getSampleRatePopUp());
    page->removeViewsFromPreferencesController();
    EXPECT_EQ(page->getDevicePopUp(), nullptr);
    EXPECT_EQ(page->getSampleRatePopUp(), nullptr);
    EXPECT_EQ(rates->getSuperview(), nullptr);
    // A configuration change now reaches nobody.
    device->setSampleRate(96000);
    KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    EXPECT_EQ(page->getSampleRatePopUp(), nullptr);
}

TEST_F(KTAudioDevicePrefCtrlTest, AConfigurationChangeOfTheDeviceRefreshesThePage)
{
    ScriptedAudioDevice* device = addRunningDefault();
    show();
    device->stop();
    device->setSampleRate(96000);
    KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    EXPECT_EQ(page->getSampleRatePopUp()->getSelectedIndex(), 2);
}

} // namespace
