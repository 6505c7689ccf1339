/*
 * Drives MIDI controller devices with raw MIDI bytes and checks which action comes out, with what
 * value, and how the devices outlast a new start of the program and damaged archives. The fixture
 * installs a dispatcher that turns an action into one line of text in a shared list, so a test
 * compares strings after sending an event. Events reach a device directly through
 * processMidiEvent(), or from an in-memory source, in which case the queued notifications must be
 * fired before the list is read. The device registry, the preferences and the dispatcher are
 * process-wide, so the fixture resets them around each test.
 */
#include "KTAudio/Midi/KTMidiControllerDevice.h"
#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTAudio/Midi/KTMidiPort.h"

#include "KTAudioTestSupport.h"
#include "KTMidiTestSupport.h"

#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Archives/KTKeyValueUnarchiver.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <sstream>

namespace {

// What the application's dispatcher received: "action value channel index".
std::vector<std::string> gDispatched;

// The three entries are cast and read unchecked, so a dispatch has to supply value, channel and
// index as KTNumber objects.
void recordAction(KTString* action, KTDictionary* userInfo, void*)
{
    // A stream prints a whole float without decimals: 1.0f on channel 10, index 0 becomes
    // "setVolume 1 10 0", the form the expectations use.
    std::ostringstream text;
    text << action->getCString() << " "
         << static_cast<KTNumber*>(userInfo->getObjectForKey(KTSTR("value")))->getFloatValue() << " "
         << static_cast<KTNumber*>(userInfo->getObjectForKey(KTSTR("channel")))->getIntValue() << " "
         << static_cast<KTNumber*>(userInfo->getObjectForKey(KTSTR("index")))->getIntValue();
    gDispatched.push_back(text.str());
}

// adopt() takes over the reference KTNewObject() hands out, so the device is released when the
// KTRef leaves its scope.
KTRef<KTMidiControllerDevice> makeDevice()
{
    return KTRef<KTMidiControllerDevice>::adopt(KTNewObject<KTMidiControllerDevice>());
}

// Mapping i of every bank: kind, channel, number; of the current bank also
// its action, value range and indexes.
void configure(KTMidiControllerDevice* device, int i, int32_t kind, int channel, int number, const char* action,
    float min = 0.0f, float max = 1.0f)
{
    // Missing mappings are made up to i, so configuring index 2 of an empty bank makes three; an
    // existing one is reconfigured in place.
    while (device->getCurrentBank()->getMappings()->getCount() <= i)
        device->makeNewMapping();
    device->setMappingEventClassOfMappingsAtIndex(kind, i);
    device->setMidiChannelOfMappingsAtIndex(channel, i);
    device->setMidiControllerNumberOfMappingsAtIndex(number, i);
    // Fetched only now, since the mapping may not have existed before the loop. The setters above
    // go through the device, while those below touch this one object.
    auto* mapping = static_cast<KTMidiControllerMapping*>(device->getCurrentBank()->getMappings()->getObjectAtIndex(i));
    mapping->setActionName(KTString::createWithCString(action));
    mapping->setMinFloatValue(min);
    mapping->setMaxFloatValue(max);
    // Index and channel index differ on purpose, so a swap of the two shows in the text: mapping 2
    // reports "12 2".
    mapping->setIndex(i);
    mapping->setChannelIndex(10 + i);
}

// Gives each test an empty registry, a recording dispatcher and a preferences file of its own in a
// temporary folder.
class DeviceTest : public InMemoryMidiTest {
protected:
    void SetUp() override
    {
        InMemoryMidiTest::SetUp();
        gDispatched.clear();
        KTMidiControllerDevice::setActionDispatcher(&recordAction, nullptr);
        // The process id keeps test processes that run at the same time out of each other's
        // preferences.
        folder = std::filesystem::temp_directory_path() / ("zephra-midi-devices-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        KTPreferences::_resetDefaultPreferences();
        // Set before any test touches the registry, so that devices are stored in the temporary
        // folder and not in the user's own preferences.
        KTPreferences::setDefaultFilePath(
            KTFilePathForSystemPath((folder / "Preferences").c_str()));
        KTMidiDevice::_resetMidiDevices();
        KTMidiDevice::setAutorunEnabled(true);
    }
    void TearDown() override
    {
        // The registry is emptied first, while the preferences and their folder still exist; the
        // folder goes only after both have been reset.
        KTMidiDevice::_resetMidiDevices();
        KTMidiDevice::setAutorunEnabled(false);
        KTMidiControllerDevice::setActionDispatcher(nullptr, nullptr);
        KTPreferences::_resetDefaultPreferences();
        std::filesystem::remove_all(folder);
        InMemoryMidiTest::TearDown();
    }
    std::filesystem::path folder;
};

} // namespace

TEST_F(DeviceTest, EventsMatchTheirMappingAndCarryTheMappedValue)
{
    KTRef<KTMidiControllerDevice> device = makeDevice();
    // Channels count from 0 as in the status byte: channel 2 answers to 0xB2. The range -1 to 1
    // puts controller value 0 at -1 and 127 at 1.
    configure(device.get(), 0, KTMidiControllerMappingEventClassController, 2, 7, "setVolume", -1.0f, 1.0f);
    configure(device.get(), 1, KTMidiControllerMappingEventClassNote, 0, 36, "toggleMute");
    configure(device.get(), 2, KTMidiControllerMappingEventClassPitchBend, 1, 0, "setPitch", 0.0f, 127.0f);
    configure(device.get(), 3, KTMidiControllerMappingEventClassProgramChange, 0, 0, "selectProgram", 0.0f, 127.0f);
    struct Case {
        const char* name;
        // One to three bytes; the loop fills up what a short message lacks with 0.
        std::vector<uint8_t> bytes;
        std::string dispatched; // "" for no match
    };
    // A note-off counts as value 0 whatever its release velocity, here 90, and so does a note-on
    // of velocity 0; both still match. For the pitch bend the low byte 0x7F must not count: the
    // high byte 64 on a range of 0 to 127 gives exactly 64.
    const Case cases[] = {
        {"controller at full scale", {0xB2, 7, 127}, "setVolume 1 10 0"},
        {"controller at zero", {0xB2, 7, 0}, "setVolume -1 10 0"},
        {"controller on another channel", {0xB3, 7, 127}, ""},
        {"another controller", {0xB2, 8, 127}, ""},
        {"note-on", {0x90, 36, 127}, "toggleMute 1 11 1"},
        {"note-on of velocity 0", {0x90, 36, 0}, "toggleMute 0 11 1"},
        {"note-off", {0x80, 36, 90}, "toggleMute 0 11 1"},
        {"pitch bend by its high byte", {0xE1, 0x7F, 64}, "setPitch 64 12 2"},
        {"program change", {0xC0, 5}, "selectProgram 5 13 3"},
        {"system message", {0xF8}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gDispatched.clear();
        KTMidiEvent* event = KTMidiEvent::createEventWith3Bytes(c.bytes[0], c.bytes.size() > 1 ? c.bytes[1] : 0,
            c.bytes.size() > 2 ? c.bytes[2] : 0);
        // The query and the processing must agree: an event reported as mapped dispatches exactly
        // one action, any other none.
        EXPECT_EQ(device->mapsMidiEvent(event), !c.dispatched.empty());
        device->processMidiEvent(event);
        EXPECT_EQ(gDispatched, c.dispatched.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.dispatched});
    }
}

TEST_F(DeviceTest, BanksHoldTheSameMappingsAndSelectThemselves)
{
    KTRef<KTMidiControllerDevice> device = makeDevice();
    configure(device.get(), 0, KTMidiControllerMappingEventClassController, 0, 20, "KTMidiControllerSelectNextBankAction");
    configure(device.get(), 1, KTMidiControllerMappingEventClassController, 0, 21, "KTMidiControllerSelectPreviousBankAction");
    configure(device.get(), 2, KTMidiControllerMappingEventClassController, 0, 22, "KTMidiControllerSelectBankByValueAction");
    // Made after the mappings, so the new banks must take over their actions as well: the select
    // buttons have to keep working whichever bank is current.
    device->makeNewBank();
    device->makeNewBank();
    ASSERT_EQ(device->getBanks()->getCount(), 3);
    EXPECT_STREQ(static_cast<KTMidiControllerBank*>(device->getBanks()->getObjectAtIndex(2))->getTitle()->getCString(), "Bank 3");
    for (int b = 0; b < 3; ++b)
        EXPECT_EQ(static_cast<KTMidiControllerBank*>(device->getBanks()->getObjectAtIndex(b))->getMappings()->getCount(), 3);

    // Sends a controller event on channel 0 and returns the bank that is current afterwards. The
    // calls below build on each other: 0 to 2 by previous, still 2 on release, then 0 by next.
    auto send = [&](int controller, int value) {
        device->processMidiEvent(KTMidiEvent::createEventWith3Bytes(0xB0, uint8_t(controller), uint8_t(value)));
        return device->getCurrentBankIndex();
    };
    EXPECT_EQ(send(21, 127), 2) << "previous wraps to the last";
    EXPECT_EQ(send(21, 0), 2) << "a button's release does not step again";
    EXPECT_EQ(send(20, 127), 0) << "next wraps to the first";
    EXPECT_EQ(send(22, 127), 2);
    // A selection by value spreads 0 to 127 over the banks: 43, just over a third, picks the
    // middle one of three, and 127 the last.
    EXPECT_EQ(send(22, 43), 1);
    // Bank selection is handled by the device itself and never reaches the application's
    // dispatcher.
    EXPECT_TRUE(gDispatched.empty());

    // Bank 1 is current here, yet the mapping has to go from all three banks, or their indexes
    // would no longer correspond.
    device->removeMapping(0);
    for (int b = 0; b < 3; ++b)
        EXPECT_EQ(static_cast<KTMidiControllerBank*>(device->getBanks()->getObjectAtIndex(b))->getMappings()->getCount(), 2);
    // Channels run from 0 to 15, so 16 is the first value refused; the helper returns the text of
    // the failed condition.
    EXPECT_EQ(assertionRaisedBy([&] { device->setMidiChannelOfMappingsAtIndex(16, 0); }), "channel >= 0 && channel <= 15");
}

TEST_F(DeviceTest, TheRegistryKeepsDevicesInThePreferencesAndRunsTheEnabledOnes)
{
    const std::string keys = Platform::InMemoryMidi::addSource("Control Keys");
    {
        KTRef<KTMidiControllerDevice> device = makeDevice();
        device->setTitle(KTSTR("Surface"));
        device->setMidiSourceIdentifier(KTSTR("Control Keys"));
        KTMidiDevice::addMidiDevice(device.get());
        configure(device.get(), 0, KTMidiControllerMappingEventClassController, 0, 7, "setVolume");
        KTMidiDevice::saveMidiDevices();
        // Adding and saving a device does not start it; enabling does.
        EXPECT_FALSE(device->isRunning());
        KTMidiDevice::setMidiDeviceEnabled(device.get(), true);
        EXPECT_TRUE(device->isRunning());
        // No saveMidiDevices() follows this change, yet the list read back must show "Surface 1".
        // The new title must not cost the device its enabled state either.
        device->setTitle(KTSTR("Surface 1"));
        EXPECT_TRUE(KTMidiDevice::isMidiDeviceEnabled(device.get()));
    }
    // A new start of the program: the list is read from the stored archive.
    KTMidiDevice::_resetMidiDevices();
    KTList* devices = KTMidiDevice::getMidiDevices();
    ASSERT_EQ(devices->getCount(), 1);
    auto* device = KTCast<KTMidiControllerDevice>(devices->getObjectAtIndex(0));
    ASSERT_NE(device, nullptr);
    EXPECT_STREQ(device->getTitle()->getCString(), "Surface 1");
    EXPECT_STREQ(device->getMidiSourceIdentifier()->getCString(), "Control Keys");
    // The enabled state is stored too: the device runs again without another call to enable it.
    EXPECT_TRUE(device->isRunning());

    // Its events are its own, and they reach the action through the queue's notification.
    KTMidiPort* port = KTMidiPort::getSourceWithIdentifier(KTSTR("Control Keys"));
    EXPECT_TRUE(KTMidiDevice::isMidiEventMapped(KTMidiEvent::createEventWith3Bytes(0xB0, 7, 64), port));
    EXPECT_FALSE(KTMidiDevice::isMidiEventMapped(KTMidiEvent::createEventWith3Bytes(0xB0, 8, 64), port));
    inject(keys, {0xB0, 7, 127}, 1.0);
    // The injected event waits in the queue; without this call nothing would have been dispatched
    // yet.
    KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    EXPECT_EQ(gDispatched, std::vector<std::string>{"setVolume 1 10 0"});

    KTMidiDevice::setMidiDeviceEnabled(device, false);
    EXPECT_FALSE(device->isRunning());
    // The same event was mapped while the device was enabled; a disabled device no longer claims
    // it.
    EXPECT_FALSE(KTMidiDevice::isMidiEventMapped(KTMidiEvent::createEventWith3Bytes(0xB0, 7, 64), port));
    // The pointer was borrowed from the registry's list, so nothing uses the device after its
    // removal.
    KTMidiDevice::removeMidiDevice(device);
    EXPECT_EQ(KTMidiDevice::getMidiDevices()->getCount(), 0);
}


TEST_F(DeviceTest, ARereadDeviceMapsOnlyTheMappingsOfItsBanks)
{
    KTRef<KTMidiControllerDevice> device = makeDevice();
    configure(device.get(), 0, KTMidiControllerMappingEventClassController, 2, 7, "setVolume", -1.0f, 1.0f);
    // What a damaged file may hold among a bank's mappings; the device wakes
    // before its banks and builds its lookup then.
    device->getCurrentBank()->getMappings()->addObject(KTSTR("no mapping"));
    KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
    KTData* data = archiver->getDataForRootObject(device.get());
    ASSERT_TRUE(data);
    KTRef<KTUnarchiver> unarchiver = KTRef<KTUnarchiver>::adopt(KTNewObject<KTUnarchiver>());
    auto* read = KTCast<KTMidiControllerDevice>(unarchiver->getRootObjectForData(data));
    ASSERT_TRUE(read);
    // The bank was archived with two entries; the string is dropped and the real mapping stays.
    EXPECT_EQ(read->getCurrentBank()->getMappings()->getCount(), 1);
    gDispatched.clear();
    read->processMidiEvent(KTMidiEvent::createEventWith3Bytes(0xB2, 7, 127));
    EXPECT_EQ(gDispatched, std::vector<std::string>{"setVolume 1 10 0"});
}

// Archives from files may hand one list to several owners; each owner ends up
// with a list of its own, the device with at least one bank, and every bank
// with nothing but mappings.
TEST_F(DeviceTest, ADeviceReadFromListsItSharesWithItsBanksKeepsABankToSelect)
{
    // In the first case the shared list is empty, so the device has to come up with a bank itself.
    // In the second, the list holds a bank that is thereby its own mapping: it stays as a bank and
    // is dropped as a mapping. In the third, two banks and one mapping share a list: the device
    // keeps the two banks, and each bank keeps the one mapping.
    const struct {
        const char* name;
        const char* archive;
        int banks;
        int mappingsOfTheFirst;
    } cases[] = {
        {"the banks are the mappings of a bank outside the device",
            "{objects=({\"@id\"=0;\"@isa\"=KTMidiControllerDevice;\"@banks\"=1;},{\"@id\"=1;\"@isa\"=KTList},"
            "{\"@id\"=2;\"@isa\"=KTMidiControllerBank;\"@mappings\"=1})}",
            1, 0},
        {"the banks are the mappings of the device's own bank",
            "{objects=({\"@id\"=0;\"@isa\"=KTMidiControllerDevice;\"@banks\"=1;},{\"@id\"=1;\"@isa\"=KTList;count=1;\"@0\"=2},"
            "{\"@id\"=2;\"@isa\"=KTMidiControllerBank;\"@mappings\"=1})}",
            1, 0},
        {"two banks share their mappings with the device's banks",
            "{objects=({\"@id\"=0;\"@isa\"=KTMidiControllerDevice;\"@banks\"=1;},"
            "{\"@id\"=1;\"@isa\"=KTList;count=3;\"@0\"=2;\"@1\"=3;\"@2\"=4},"
            "{\"@id\"=2;\"@isa\"=KTMidiControllerBank;\"@mappings\"=1},{\"@id\"=3;\"@isa\"=KTMidiControllerBank;\"@mappings\"=1},"
            "{\"@id\"=4;\"@isa\"=KTMidiControllerMapping;midiChannel=2;midiControllerNumber=7})}",
            2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KTRef<KTKeyValueUnarchiver> unarchiver = KTRef<KTKeyValueUnarchiver>::adopt(KTNewObject<KTKeyValueUnarchiver>());
        KTObject* root = nullptr;
        // If reading raises, the lambda never assigns root, which is why it starts out null. The
        // length leaves out the string's terminating zero.
        KTCatchException([&] { root = unarchiver->getRootObjectForData(KTData::createWithBytes(c.archive, int64_t(std::strlen(c.archive)))); });
        auto* read = KTCast<KTMidiControllerDevice>(root);
        ASSERT_TRUE(read);
        ASSERT_EQ(read->getBanks()->getCount(), c.banks);
        KTMidiControllerBank* current = read->getCurrentBank();
        ASSERT_TRUE(current);
        EXPECT_EQ(current->getMappings()->getCount(), c.mappingsOfTheFirst);
        // With a list still shared, the bank added below would also land among a bank's mappings.
        for (int b = 0; b < read->getBanks()->getCount(); ++b)
            EXPECT_NE(static_cast<KTMidiControllerBank*>(read->getBanks()->getObjectAtIndex(b))->getMappings(), read->getBanks());
        // The device stays usable: a bank more, and a mapping in every bank.
        read->makeNewBank();
        read->makeNewMapping();
        EXPECT_EQ(read->getBanks()->getCount(), c.banks + 1);
        // The new bank starts with as many mappings as the others, and the new mapping goes into
        // each: in the third case three banks end up with 1 + 1 = 2.
        for (int b = 0; b < read->getBanks()->getCount(); ++b)
            EXPECT_EQ(static_cast<KTMidiControllerBank*>(read->getBanks()->getObjectAtIndex(b))->getMappings()->getCount(),
                c.mappingsOfTheFirst + 1);
    }
}
