// The ReWire devices panel over the tests' own ReWire library ("Synth" of
// four channels whose first two are a stereo pair, "Drums" of two), in a
// headless window beside a melody-view controller whose arrangement is the
// current one: checking channels makes ReWire tracks, unchecking removes
// this device's track only, and another arrangement brings its own flags.
#include "MelodyViews/HrmvViewTestSupport.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/UserInterface/Documents/QVArrangementDocument.h"
#include "Common/UserInterface/EditorWindows/QVHrmvViewController.h"
#include "Common/UserInterface/Panels/QVReWireDevicesController.h"
#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTAudio/Mixer/KTReWireAudioProcessor.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Tables/KTTableColumn.h"

#include <dlfcn.h>

namespace hrmvtest {
namespace {

// The ReWire system, its library and the default audio device are shared by the whole process, so
// the fixture sets them for each test and puts them back afterwards.
class ReWireDevicesPanelTest : public HrmvViewTest {
protected:
    void SetUp() override
    {
        HrmvViewTest::SetUp();
        // State from an earlier test is dropped before the library path is set.
        KTReWireAudioProcessor::_resetSubSystem();
        KTReWireAudioProcessor::setLibraryPath(ZEPHRA_FAKE_REWIRE_MIXER);
        // Opening a library that is already loaded gives the same instance, so the reset called
        // through this handle works on the state that the ReWire code sees.
        void* library = dlopen(ZEPHRA_FAKE_REWIRE_MIXER, RTLD_NOW);
        ASSERT_NE(library, nullptr);
        reinterpret_cast<void (*)(int32_t)>(dlsym(library, "FakeReWireReset"))(Platform::kReWireOK);
        // Held as a plain pointer, so TearDown has to release it.
        device = KTNewObject<KTAudioNullDevice>();
        device->setBufferSize(64);
        device->loadDriver();
        KTAudioDevice::setDefaultDevice(device);
        // The controller is made current before the panel is created, so the panel has an
        // arrangement from the start.
        application->setCurrentHrmvViewController(controller);
        panel = KTRef<QVReWireDevicesController>::adopt(KTNewObject<QVReWireDevicesController>());
        panel->orderWindowFront();
        ASSERT_EQ(panel->getDevicePopUp()->getItemCount(), 2);
    }
    void TearDown() override
    {
        // The panel goes first because it uses the ReWire system and the arrangement. The system
        // is closed while its library path is still set, and the device is released only after the
        // device list has been reset.
        panel->closeWindow();
        panel = KTRef<QVReWireDevicesController>();
        application->setCurrentHrmvViewController(nullptr);
        KTReWireAudioProcessor::tryCloseReWireSubSystem();
        KTReWireAudioProcessor::_resetSubSystem();
        KTReWireAudioProcessor::setLibraryPath(nullptr);
        KTAudioDevice::_resetDevices();
        device->release();
        HrmvViewTest::TearDown();
    }

    // Setting the pop-up's value is followed by the action a user's choice would send, which makes
    // the panel take up the device. An unknown title leaves the selection as it was.
    void choose(const char* title)
    {
        KTPopUpButton* popUp = panel->getDevicePopUp();
        for (int i = 0; i < popUp->getItemCount(); ++i)
            if (popUp->getItemTitleAtIndex(i)->isEqualToCString(title))
                popUp->setIntValue(i);
        send("QVSelectedReWireDeviceChanged");
    }
    // The action carries no row of its own, so the row is selected first. Sending it twice for the
    // same channel checks and then unchecks it.
    void toggle(int row)
    {
        panel->getTableView()->selectRow(row);
        send("QVToggleReWireDeviceChannelActive");
    }
    void send(const char* name)
    {
        KTRef<KTAction> action = KTRef<KTAction>::retain(KTAction::createWithName(KTString::createWithCString(name)));
        panel->handleAction(action.get());
    }
    // "Title@channel/format" of every ReWire track, in mixer order.
    static std::vector<std::string> reWireTracks(QVArrangement* of)
    {
        std::vector<std::string> out;
        KTList* tracks = of->getMixer()->getTracks();
        // The track list may be null, in which case the result is empty.
        for (int i = 0; tracks && i < tracks->getCount(); ++i) {
            auto* track = static_cast<KTAudioMixerTrack*>(tracks->getObjectAtIndex(i));
            if (track->getType() == 3)
                out.push_back(testUtf8(track->getTitle()) + "@" + testUtf8(track->getReWireDeviceIdentifier()) + ":"
                    + std::to_string(track->getReWireDeviceChannel()) + "/" + std::to_string(track->getChannelFormat()));
        }
        return out;
    }
    // Asks the panel for the values it would give the table, one for each row, so nothing has to
    // be drawn.
    std::vector<bool> shownFlags()
    {
        std::vector<bool> out;
        for (int row = 0; row < panel->getTableViewRowCount(panel->getTableView()); ++row)
            out.push_back(static_cast<KTNumber*>(panel->getValueForTableViewRow(panel->getTableView(), row, panel->getActiveColumn()))->getBoolValue());
        return out;
    }

    KTAudioNullDevice* device = nullptr;
    KTRef<QVReWireDevicesController> panel;
};

TEST_F(ReWireDevicesPanelTest, TheTableShowsTheChosenDevicesChannels)
{
    // Synth is the chosen device without any call to choose.
    EXPECT_EQ(testUtf8(panel->getSelectedDevice()->getTitle()), "Synth");
    KTTableView* table = panel->getTableView();
    ASSERT_EQ(panel->getTableViewRowCount(table), 4);
    EXPECT_EQ(testUtf8(static_cast<KTString*>(panel->getValueForTableViewRow(table, 2, panel->getTitleColumn()))), "Synth 3");
    choose("Drums");
    EXPECT_EQ(panel->getTableViewRowCount(table), 2);
    EXPECT_EQ(testUtf8(static_cast<KTString*>(panel->getValueForTableViewRow(table, 1, panel->getTitleColumn()))), "Drums 2");
}

TEST_F(ReWireDevicesPanelTest, CheckingAChannelOfAStereoPairAddsOneStereoTrackForBoth)
{
    // Row 1 is the second channel of the pair, yet the track starts at channel 0 with format 2,
    // and both rows show as checked.
    toggle(1);
    EXPECT_EQ(reWireTracks(arrangement), std::vector<std::string>{"Synth 1+2@Synth:0/2"});
    EXPECT_EQ(shownFlags(), (std::vector<bool>{true, true, false, false}));

    // Channel 3 belongs to no pair, so it gets a track of its own with format 1.
    toggle(3);
    EXPECT_EQ(reWireTracks(arrangement), (std::vector<std::string>{"Synth 1+2@Synth:0/2", "Synth 4@Synth:3/1"}));
    EXPECT_EQ(shownFlags(), (std::vector<bool>{true, true, false, true}));

    // The pair was checked through row 1 and is unchecked through row 0: either row stands for the
    // whole pair.
    toggle(0);
    EXPECT_EQ(reWireTracks(arrangement), std::vector<std::string>{"Synth 4@Synth:3/1"}) << "unchecking the pair removes its track";
    EXPECT_EQ(shownFlags(), (std::vector<bool>{false, false, false, true}));
}

TEST_F(ReWireDevicesPanelTest, UncheckingRemovesThisDevicesTrackNotAnotherDevicesOnTheSameChannel)
{
    // Both devices now have a track that starts at channel 0. Only the device identifier tells
    // them apart when one is removed.
    choose("Drums");
    toggle(0);
    choose("Synth");
    toggle(0);
    ASSERT_EQ(reWireTracks(arrangement), (std::vector<std::string>{"Drums 1@Drums:0/1", "Synth 1+2@Synth:0/2"}));

    toggle(0);
    EXPECT_EQ(reWireTracks(arrangement), std::vector<std::string>{"Drums 1@Drums:0/1"});
    choose("Drums");
    EXPECT_EQ(shownFlags(), (std::vector<bool>{true, false}));
}

TEST_F(ReWireDevicesPanelTest, AnotherArrangementBringsItsOwnFlags)
{
    toggle(2);
    ASSERT_EQ(shownFlags(), (std::vector<bool>{false, false, true, false}));

    auto* other = KTNewObject<QVArrangementDocument>();
    auto* otherEditor = KTNewObject<QVHrmvViewController>();
    other->_addWindowController(otherEditor);
    // The track is put straight into the other mixer, so the flags shown later must be read from
    // the arrangement and not remembered from clicks in the panel.
    KTRef<KTAudioMixerTrack> pair = KTRef<KTAudioMixerTrack>::adopt(KTNewObject<KTAudioMixerTrack>());
    pair->initWithReWireDeviceIdentifierAndChannel(KTSTR("Synth"), 0);
    pair->setChannelFormat(2);
    other->getArrangement()->getMixer()->addTrack(pair.get());

    // Changing the current controller is enough: the panel is not told about the new arrangement
    // in any other way.
    application->setCurrentHrmvViewController(otherEditor);
    EXPECT_EQ(panel->getArrangement(), other->getArrangement());
    EXPECT_EQ(shownFlags(), (std::vector<bool>{true, true, false, false}));

    application->setCurrentHrmvViewController(controller);
    EXPECT_EQ(shownFlags(), (std::vector<bool>{false, false, true, false}));

    // Without an arrangement a check box changes nothing.
    application->setCurrentHrmvViewController(nullptr);
    // With no arrangement the flags are all false and the click adds nothing. The first
    // arrangement still has only the track for channel 2.
    toggle(3);
    EXPECT_EQ(shownFlags(), (std::vector<bool>{false, false, false, false}));
    EXPECT_EQ(reWireTracks(arrangement), std::vector<std::string>{"Synth 3@Synth:2/1"});

    // The editor is closed and released before the document it was added to.
    otherEditor->close();
    otherEditor->release();
    other->release();
}

} // namespace
} // namespace hrmvtest
