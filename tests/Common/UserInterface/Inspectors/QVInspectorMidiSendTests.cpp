// The MIDI-send pane over a real melody view and arrangement with in-memory
// MIDI destinations and an instrument track of the arrangement's mixer: the
// destination pop-up, the numbers its controls send and what the melody
// then holds, partial refreshes, and the pop-up following new destinations
// after the pane was hidden and shown again.
#include "MelodyViews/HrmvViewTestSupport.h"

#include "Common/UserInterface/Inspectors/QVInspectorMidiSend.h"
#include "Common/UserInterface/Inspectors/QVValueMapView.h"
#include "KTAudio/Midi/KTMidiPort.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Definitions/KTUIDLoader.h"
#include "Platform/Midi/PlatformMidi.h"

namespace hrmvtest {
namespace {

// The static's initializer runs once per process, so however many tests call this, the resource
// directory joins the loader's search paths a single time.
void midiSendDefinitionsSearched()
{
    static const bool searched = [] {
        KTUIDLoader::addSearchPath(KTFilePathForSystemPath(ZEPHRA_RESOURCES_DIR));
        return true;
    }();
    (void)searched;
}

class MidiSendInspectorTest : public HrmvViewTest {
protected:
    void SetUp() override
    {
        HrmvViewTest::SetUp();
        midiSendDefinitionsSearched();
        // The MIDI state is static and outlives a test. It is closed and emptied before the two
        // destinations are added, since a leftover one would shift the pop-up indices the tests
        // use.
        KTMidiPort::closeMidi();
        Platform::InMemoryMidi::reset();
        KTMidiPort::setUsesInMemoryMidiSystem(true);
        Platform::InMemoryMidi::addDestination("Synth A");
        Platform::InMemoryMidi::addDestination("Synth B");
        KTRef<KTAudioMixerTrack> keys = KTRef<KTAudioMixerTrack>::adopt(KTNewObject<KTAudioMixerTrack>());
        keys->initWithType(KTAudioMixerInstrumentTrack);
        keys->setTitle(KTSTR("Keys"));
        // The local reference ends with SetUp, so the plain pointer kept below is good only as
        // long as the mixer holds the track.
        ASSERT_TRUE(arrangement->getMixer()->addTrack(keys.get()));
        instrumentTrack = keys.get();
        addNotes({6000});
        // The melody must be in the view before the pane is built, because the pane reaches the
        // melody through that view.
        showMelody();
        pane = KTRef<QVInspectorMidiSend>::adopt(KTNewObject<QVInspectorMidiSend>());
        pane->initForHrmvView(view);
        pane->makeView();
    }
    void TearDown() override
    {
        // A test may end with the pane still installed, as the hide-and-show one does. The pane is
        // taken out, released and dropped before the MIDI system and the base fixture's view go
        // away beneath it.
        if (pane->isInstalled())
            pane->removeFromView();
        pane->responderHierarchyWillBeReleased();
        pane = KTRef<QVInspectorMidiSend>();
        KTMidiPort::closeMidi();
        Platform::InMemoryMidi::reset();
        HrmvViewTest::TearDown();
    }
    KTPopUpButton* destinations() { return dynamic_cast<KTPopUpButton*>(pane->getMidiSendPortIdentifierPopup()); }
    std::vector<std::string> destinationTitles()
    {
        std::vector<std::string> titles;
        for (int i = 0; i < destinations()->getItemCount(); ++i)
            titles.push_back(destinations()->getItemTitleAtIndex(i)->getCString());
        return titles;
    }
    // Hands the named action straight to the pane, with no click involved. The handler reads the
    // control's current value, so a test sets that first.
    void send(const char* name) { pane->handleAction(KTAction::createWithName(KTString::createWithCString(name))); }

    KTRef<QVInspectorMidiSend> pane;
    KTAudioMixerTrack* instrumentTrack = nullptr;
};

TEST_F(MidiSendInspectorTest, ThePopUpListsNoneTheDestinationsAndTheInstrumentTracks)
{
    ASSERT_NE(destinations(), nullptr);
    EXPECT_EQ(pane->getInspectorType(), 24);
    EXPECT_NE(dynamic_cast<QVValueMapView*>(pane->getVelocityMapView()), nullptr);
    EXPECT_NE(dynamic_cast<QVValueMapView*>(pane->getEnvelopeMapView()), nullptr);
    pane->updateControls(true);
    // "None" is at 0, the two in-memory destinations take 1 and 2, and the mixer's track comes
    // last at 3.
    ASSERT_EQ(destinationTitles().size(), 4u);
    EXPECT_EQ(destinationTitles()[0], "None");
    EXPECT_EQ(destinationTitles()[3], "Keys");
    EXPECT_EQ(destinations()->getSelectedIndex(), 0);

    // A track and a port exclude each other: index 3 stores the track and leaves the port null,
    // index 1 stores a port and clears the track, and index 0 clears the port and stops sending.
    destinations()->setSelectedIndex(3);
    send("QVSetMidiSendPortIdentifierAction");
    EXPECT_EQ(melody->getMidiSendInstrumentTrack(), instrumentTrack);
    EXPECT_EQ(melody->getMidiSendPortIdentifier(), nullptr);
    pane->updateControls(true);
    EXPECT_EQ(destinations()->getSelectedIndex(), 3);

    destinations()->setSelectedIndex(1);
    send("QVSetMidiSendPortIdentifierAction");
    ASSERT_NE(melody->getMidiSendPortIdentifier(), nullptr);
    EXPECT_EQ(melody->getMidiSendInstrumentTrack(), nullptr);
    destinations()->setSelectedIndex(0);
    send("QVSetMidiSendPortIdentifierAction");
    EXPECT_EQ(melody->getMidiSendPortIdentifier(), nullptr);
    EXPECT_FALSE(melody->shouldSendMidi());
}

TEST_F(MidiSendInspectorTest, TheChannelFieldIsOneBased)
{
    // Both ends of the range are tried: 1 is stored as 0 and 16 as 15.
    for (auto [shown, stored] : {std::pair{1, 0}, std::pair{16, 15}}) {
        pane->getMidiSendChannelField()->setIntValue(shown);
        send("QVSetMidiSendChannelAction");
        EXPECT_EQ(melody->getMidiSendChannel(), stored) << shown;
    }
    // The way back adds the one again: the stored 15 must show as 16.
    pane->updateControls(true);
    EXPECT_EQ(pane->getMidiSendChannelField()->getIntValue(), 16);
}

TEST_F(MidiSendInspectorTest, APartialRefreshLeavesThePopUpAndTheChannel)
{
    pane->updateControls(true);
    // No action is sent for these two values, so the melody still has no destination and channel
    // 0. The partial refresh must keep 2 and 5, while the full one reads the melody and puts back
    // 0 and 1.
    destinations()->setSelectedIndex(2);
    pane->getMidiSendChannelField()->setIntValue(5);
    pane->updateControls(false);
    EXPECT_EQ(destinations()->getSelectedIndex(), 2);
    EXPECT_EQ(pane->getMidiSendChannelField()->getIntValue(), 5);
    pane->updateControls(true);
    EXPECT_EQ(destinations()->getSelectedIndex(), 0);
    EXPECT_EQ(pane->getMidiSendChannelField()->getIntValue(), 1);
}

// Hiding the pane stops every observation; showing it again must bring the
// port, instrument-track and host-bus notifications back with the undo one.
TEST_F(MidiSendInspectorTest, AfterHidingAndShowingTheNewDestinationsStillAppear)
{
    KTRef<KTView> area = KTRef<KTView>::adopt(KTNewObject<KTView>());
    area->setFrame(KTMakeRect(0, 0, 700, 80));
    pane->installInView(area.get(), KTMakeRect(0, 0, 640, 64));
    pane->removeFromView();
    pane->installInView(area.get(), KTMakeRect(0, 0, 640, 64));
    pane->updateControls(true);
    // A choice the melody does not hold: only a full refresh puts "None" back.
    destinations()->setSelectedIndex(2);
    pane->getMidiSendChannelField()->setIntValue(9);
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTMidiPortDefaultConfigurationChangedNotification"), area.get());
    // Firing the queue delivers anything the post has left waiting, so the pane has reacted before
    // the checks run.
    KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    EXPECT_EQ(destinations()->getSelectedIndex(), 0);
    EXPECT_EQ(pane->getMidiSendChannelField()->getIntValue(), 1);
}

TEST_F(MidiSendInspectorTest, ActionsWithoutAMelodyViewAreIgnored)
{
    // Three differs from the default and from the lone pane's 9. A channel written through would
    // turn it into 8, and a channel read back would show 4 in the field.
    melody->setMidiSendChannel(3);
    KTRef<QVInspectorMidiSend> lone = KTRef<QVInspectorMidiSend>::adopt(KTNewObject<QVInspectorMidiSend>());
    lone->initForHrmvView(nullptr);
    lone->makeView();
    ASSERT_NE(lone->getMidiSendChannelField(), nullptr);
    lone->getMidiSendChannelField()->setIntValue(9);
    lone->handleAction(KTAction::createWithName(KTSTR("QVSetMidiSendChannelAction")));
    lone->updateControls(true);
    EXPECT_EQ(melody->getMidiSendChannel(), 3) << "no melody takes the lone pane's channel";
    EXPECT_EQ(lone->getMidiSendChannelField()->getIntValue(), 9) << "nor does it read one";
    // The fixture's TearDown knows only its own pane, so this one has to be released here.
    lone->responderHierarchyWillBeReleased();
}

} // namespace
} // namespace hrmvtest
