// The first-run audio set-up dialog from its shipped definition, in a
// headless loop over scripted devices: when it shows at all, what OK stores,
// a device that does not run, closing, and a machine without devices.
#include "Views/KTViewTestSupport.h"

#include "Common/UserInterface/Panels/QVSetupAssistant.h"
#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTAlertPanel.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Definitions/KTUIDLoader.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTTextView.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// A device that loads unless told not to; plays nothing.
class ScriptedDevice : public KTAudioDevice {
public:
    std::string name;
    // Decides what loadDriver leaves in loaded. Clearing it models a driver that fails quietly:
    // the call returns as usual, and isDriverLoaded is the one place where the failure shows.
    bool canLoad = true;
    bool loaded = false;
    KTString* getName() override { return KTString::createWithCString(name.c_str()); }
    // Assigns canLoad instead of plain true, so a failed load also wipes out an earlier success.
    void loadDriver() override { loaded = canLoad; }
    void unloadDriver() override { loaded = false; }
    bool isDriverLoaded() override { return loaded; }
    void run() override {}
    void stop() override {}
    bool isRunning() override { return false; }
};

// Holds copies of the strings, so a test can compare them after the dialog has returned and its
// own strings may be gone.
struct Alert {
    std::string text, button;
};
// Global because the alert runner is a plain function and has no fixture to reach. SetUp empties
// it, so the counts in a test start from zero.
std::vector<Alert> gAlerts;
// Takes the place of the alert panel: it notes text and button, shows nothing and answers 0 at
// once, so no test waits for a user.
int recordAlert(const KTString*, const KTString* text, const KTString* button, const KTString*, const KTString*, int)
{
    gAlerts.push_back({std::string(const_cast<KTString*>(text)->getCString()), std::string(const_cast<KTString*>(button)->getCString())});
    return 0;
}
// Counts calls of the exit handler. SetUp disables the real exit, so a test lives on after the
// dialog ends the process and can check this number.
int gExits = 0;
void countExit() { ++gExits; }

// Compared for equality with the recorded alert, so any change of wording in the dialog has to be
// made here too.
constexpr const char* kNoDevice = "No proper audio device found. Please quit all other applications before running Harmova or update your audio card drivers.";
constexpr const char* kBadDevice = "This audio device does not work properly. Please quit all other applications before running Harmova or choose a different device.";

// Gives each test its own preferences file, an empty device registry, recorded alerts and a
// counted exit. Most of this is process-wide state, which is why TearDown puts back what SetUp
// replaced.
class SetupAssistantTest : public ViewTest {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/zephra-setup-assistant-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        // Done before the assistant exists, so whatever it reads or stores goes to the fresh
        // folder and not to the user's own preferences.
        KTPreferences::setDefaultFilePath(KTFilePathForSystemPath((folder + "/preferences.plist").c_str()));
        // Added once per process; the loader keeps its folders.
        KTFilePath* resources = KTFilePathForSystemPath(ZEPHRA_RESOURCES_DIR);
        // The list may be null, which the loop condition checks; the folder then counts as unknown
        // and is added.
        KTList* searched = KTUIDLoader::getSearchPaths();
        bool known = false;
        for (int i = 0; searched && i < searched->getCount(); ++i)
            known = known || static_cast<KTFilePath*>(searched->getObjectAtIndex(i))->isEqualTo(resources);
        if (!known)
            KTUIDLoader::addSearchPath(resources);
        KTAudioDevice::_resetDevices();
        gAlerts.clear();
        gExits = 0;
        KTSetAlertPanelRunner(&recordAlert);
        KTDisableExit();
        KTRegisterExitHandler(&countExit);
        assistant = KTRef<QVSetupAssistant>::adopt(KTNewObject<QVSetupAssistant>());
    }
    void TearDown() override
    {
        // Tests in which the dialog never appears have no window here.
        if (assistant->getWindow())
            assistant->closeWindow();
        assistant = KTRef<QVSetupAssistant>();
        KTRegisterExitHandler(nullptr);
        KTReenableExit();
        _KTResetExitInProgress();
        KTSetAlertPanelRunner(nullptr);
        // The registry is reset before the fixture gives up its own references, so no device goes
        // away while it is still listed.
        KTAudioDevice::_resetDevices();
        for (ScriptedDevice* device : devices)
            device->release();
        KTPreferences::_resetDefaultPreferences();
        std::filesystem::remove_all(folder);
    }

    // The reference from new stays with the fixture until TearDown, also when the registry is
    // reset in between. The name is set before registering, so the registry never sees an unnamed
    // device.
    ScriptedDevice* addDevice(const char* name)
    {
        auto* device = new ScriptedDevice;
        device->_initNewObject();
        device->name = name;
        devices.push_back(device);
        KTAudioDevice::registerDevice(device);
        return device;
    }
    KTPreferences* preferences() { return KTPreferences::getDefaultPreferences(); }
    // A missing key and a stored empty string both come back as "", so a test can store "" to
    // return to the state of nothing chosen.
    std::string storedName()
    {
        auto* name = static_cast<KTString*>(preferences()->getObjectForKey(KTSTR("KTDefaultAudioDeviceName")));
        return name ? name->getCString() : "";
    }
    bool storedSkip() { return preferences()->getBoolValueForKey(KTSTR("QVSetupAssistantShouldBeSkipped")); }
    // Hands the dialog the named action directly, without a click on the button, so layout plays
    // no part in these tests.
    void pressOK()
    {
        KTRef<KTAction> action = KTRef<KTAction>::retain(KTAction::createWithName(KTSTR("performOK")));
        assistant->handleAction(action.get());
    }
    // Runs the dialog with the steps taken inside its modal loop; answers
    // whether the loop was stopped by the dialog itself.
    bool runWith(std::vector<std::function<void()>> steps)
    {
        for (auto& step : steps)
            headless()->queueModalStep(step);
        // Taken before the run because only the difference counts. If a step ends the dialog, the
        // number stays the same and the answer is true; a loop that ends without being stopped
        // raises it.
        const int unstopped = headless()->getUnstoppedModalLoopCount();
        assistant->runModal();
        return headless()->getUnstoppedModalLoopCount() == unstopped;
    }

    std::string folder;
    std::vector<ScriptedDevice*> devices;
    KTRef<QVSetupAssistant> assistant;
};

// No device is registered, so a dialog that looked for devices before the flag would alert and
// exit as in the next test. Silence here proves that the flag comes first.
TEST_F(SetupAssistantTest, SwitchedOffItShowsNothingEvenWithoutDevices)
{
    preferences()->setObjectForKey(KTNumber::createWithBoolValue(true), KTSTR("QVSetupAssistantShouldBeSkipped"));
    assistant->runModal();
    EXPECT_EQ(assistant->getWindow(), nullptr);
    EXPECT_TRUE(gAlerts.empty());
    EXPECT_EQ(gExits, 0);
}

TEST_F(SetupAssistantTest, WithoutAnyDeviceTheUserIsToldAndTheProcessEnds)
{
    assistant->runModal();
    ASSERT_EQ(gAlerts.size(), 1u);
    EXPECT_EQ(gAlerts[0].text, kNoDevice);
    EXPECT_EQ(gAlerts[0].button, "Quit");
    EXPECT_EQ(gExits, 1);
    EXPECT_EQ(assistant->getWindow(), nullptr);
}

TEST_F(SetupAssistantTest, OKStoresTheDeviceAndTheSkipFlagOnlyWithTheSwitchUnchecked)
{
    for (bool askAgain : {true, false}) {
        SCOPED_TRACE(askAgain ? "switch checked" : "switch unchecked");
        // Without this the second pass would list four devices and the comparison of the items
        // would fail.
        KTAudioDevice::_resetDevices();
        addDevice("Built-in");
        ScriptedDevice* usb = addDevice("USB Interface");
        // Undoes what the pass before stored, since both passes share one preferences file and the
        // name would already read "USB Interface".
        preferences()->setObjectForKey(KTNumber::createWithBoolValue(false), KTSTR("QVSetupAssistantShouldBeSkipped"));
        preferences()->setObjectForKey(KTSTR(""), KTSTR("KTDefaultAudioDeviceName"));
        std::vector<std::string> items;
        bool checkedAtStart = false;
        // Capturing by reference works because the step runs inside runModal, while these locals
        // still exist.
        const bool stopped = runWith({[&] {
            KTPopUpButton* popUp = assistant->getDevicePopUp();
            for (int i = 0; i < popUp->getItemCount(); ++i)
                items.push_back(popUp->getItemTitleAtIndex(i)->getCString());
            checkedAtStart = assistant->getAskSwitch()->getIntValue() == 1 && popUp->getIntValue() == 0;
            // Picks the second item, so the stored name cannot come from the initial selection at
            // index 0.
            popUp->setIntValue(1);
            assistant->getAskSwitch()->setIntValue(askAgain ? 1 : 0);
            pressOK();
        }});
        EXPECT_TRUE(stopped);
        EXPECT_EQ(items, (std::vector<std::string>{"Built-in", "USB Interface"}));
        EXPECT_TRUE(checkedAtStart) << "the first device and the switch start selected";
        EXPECT_EQ(storedName(), "USB Interface");
        EXPECT_EQ(storedSkip(), !askAgain);
        EXPECT_EQ(KTAudioDevice::_getDefaultDevice(), usb);
        EXPECT_FALSE(assistant->isWindowVisible());
        EXPECT_TRUE(gAlerts.empty());
    }
}

// The second step runs inside the same modal loop, so it depends on the first OK leaving the
// dialog open. It then picks the working device, which ends the loop.
TEST_F(SetupAssistantTest, ADeviceThatDoesNotRunKeepsTheDialogOpenAndStoresNothing)
{
    addDevice("Built-in");
    addDevice("Broken")->canLoad = false;
    bool stillShown = false;
    std::string afterFailure;
    const bool stopped = runWith({
        [&] {
            assistant->getDevicePopUp()->setIntValue(1);
            pressOK();
            // Read inside the step, because by the end of runWith the second OK has closed the
            // window and stored a name.
            stillShown = assistant->isWindowVisible();
            afterFailure = storedName();
        },
        [&] {
            assistant->getDevicePopUp()->setIntValue(0);
            pressOK();
        },
    });
    ASSERT_EQ(gAlerts.size(), 1u);
    EXPECT_EQ(gAlerts[0].text, kBadDevice);
    EXPECT_TRUE(stillShown);
    EXPECT_EQ(afterFailure, "");
    EXPECT_TRUE(stopped);
    EXPECT_EQ(storedName(), "Built-in");
}

TEST_F(SetupAssistantTest, ClosingTheDialogStoresNothingAndKeepsTheDeviceInUse)
{
    ScriptedDevice* current = addDevice("Built-in");
    addDevice("USB Interface");
    // Makes a device the default before the dialog opens. The step then changes both controls, so
    // a close that stored them would show up in each of the checks below.
    KTAudioDevice::tryToSetDefaultDevice(current);
    const bool stopped = runWith({[&] {
        assistant->getDevicePopUp()->setIntValue(1);
        assistant->getAskSwitch()->setIntValue(0);
        assistant->getWindow()->performClose();
    }});
    EXPECT_TRUE(stopped) << "closing ends the modal loop";
    EXPECT_EQ(storedName(), "");
    EXPECT_FALSE(storedSkip());
    EXPECT_EQ(KTAudioDevice::_getDefaultDevice(), current);
}

TEST_F(SetupAssistantTest, TheDefinitionConnectsAllThreeOutletsAndTheText)
{
    // Loads the window without entering the modal loop, so no steps have to be queued.
    assistant->makeWindow();
    ASSERT_NE(assistant->getDevicePopUp(), nullptr);
    ASSERT_NE(assistant->getAskSwitch(), nullptr);
    ASSERT_NE(assistant->getInfoTextView(), nullptr);
    EXPECT_FALSE(assistant->getInfoTextView()->isHorizontallyResizable());
    EXPECT_FALSE(assistant->getInfoTextView()->isVerticallyResizable());
    EXPECT_GT(assistant->getInfoTextView()->getString()->getLength(), 0);
}

} // namespace
