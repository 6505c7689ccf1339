// A control surface's configuration window over the in-memory MIDI system:
// learning events from a source while the window is key, the nine columns'
// texts and edits (shared by every bank or the current bank's own), the
// actions on banks, mappings and the source, and the window's life.
#include "KTMidiUITestSupport.h"

#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTAudio/UserInterface/Midi/KTMidiCtrlDevConfigCtrl.h"
#include "KTAudioTestSupport.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Tables/KTTableColumn.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <gtest/gtest.h>

namespace {

// Bank and row count from zero and are not checked here. The result is a borrowed pointer that
// must not be used after its mapping or bank has been removed.
KTMidiControllerMapping* mappingOf(KTMidiControllerDevice* device, int bank, int row)
{
    auto* b = static_cast<KTMidiControllerBank*>(device->getBanks()->getObjectAtIndex(bank));
    return static_cast<KTMidiControllerMapping*>(b->getMappings()->getObjectAtIndex(row));
}

// "class number channel" of mapping row in every bank.
std::vector<std::string> eventsOfRow(KTMidiControllerDevice* device, int row)
{
    std::vector<std::string> events;
    for (int b = 0; b < device->getBanks()->getCount(); ++b) {
        KTMidiControllerMapping* m = mappingOf(device, b, row);
        // The channel is the stored one, counted from zero, so the fader's mapping reads "0 20 0"
        // while its CH cell shows 1.
        events.push_back(std::to_string(m->getMappingEventClass()) + " " + std::to_string(m->getMidiControllerNumber()) + " "
            + std::to_string(m->getMidiChannel()));
    }
    return events;
}

// Each test starts with a running device of two banks with three mappings each, and calls open()
// itself when it wants the window. This leaves room to add sources or check a controller without a
// device first.
class KTMidiCtrlDevConfigCtrlTest : public MidiUserInterfaceTest {
protected:
    void SetUp() override
    {
        MidiUserInterfaceTest::SetUp();
        source = Platform::InMemoryMidi::addSource("Surface Keys");
        device = KTRef<KTMidiControllerDevice>::adopt(KTNewObject<KTMidiControllerDevice>());
        device->setTitle(KTSTR("Desk"));
        for (int i = 0; i < 3; ++i)
            device->makeNewMapping();
        device->makeNewBank();
        // Mapping 0: controller 20 on channel 0 drives the volume, in the first bank.
        device->setMidiControllerNumberOfMappingsAtIndex(20, 0);
        // The setters ending in OfMappingsAtIndex take the value first and the row second, and
        // write to that row in every bank. The calls through mappingOf() below change the first
        // bank alone.
        device->setTitleOfMappingsAtIndex(KTSTR("Fader"), 0);
        mappingOf(device.get(), 0, 0)->setActionName(KTSTR("setVolume"));
        // With a range from 0 to 1, controller value 127 is performed as "setVolume 1" and value 0
        // as "setVolume 0", which the tests compare literally.
        mappingOf(device.get(), 0, 0)->setMaxFloatValue(1.0f);
        device->setMidiSourceIdentifier(KTSTR("Surface Keys"));
        KTMidiDevice::addMidiDevice(device.get());
        KTMidiDevice::setMidiDeviceEnabled(device.get(), true);
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs against
        // a device that receives nothing.
        ASSERT_TRUE(device->isRunning());
    }
    void TearDown() override
    {
        // A window that has been closed leaves its controller with a null window, so both pointers
        // are checked before asking whether it is visible.
        if (window && window->getWindow() && window->getWindow()->isVisible())
            window->getWindow()->close();
        // The controller goes before the device it edits, and both go before the base class takes
        // down the environment they were made in.
        window = KTRef<KTMidiCtrlDevConfigCtrl>();
        device = KTRef<KTMidiControllerDevice>();
        MidiUserInterfaceTest::TearDown();
    }

    void open()
    {
        window = KTRef<KTMidiCtrlDevConfigCtrl>::adopt(KTNewObject<KTMidiCtrlDevConfigCtrl>());
        // The device must be set before the window is ordered front, as a controller without one
        // raises an assertion at that point.
        window->setMidiDevice(device.get());
        window->orderWindowFront();
        // A fatal check in a helper leaves only the helper. The test that called open() carries on
        // after it, though it is marked as failed.
        ASSERT_NE(window->getWindow(), nullptr);
        ASSERT_NE(window->getTableView(), nullptr);
    }
    KTTableColumn* column(const char* title)
    {
        KTTableView* table = window->getTableView();
        for (int i = 0; i < table->getNumberOfColumns(); ++i)
            if (table->getTableColumnAtIndex(i)->getTitle()->isEqualToCString(title))
                return table->getTableColumnAtIndex(i);
        ADD_FAILURE() << "no column " << title;
        return nullptr;
    }
    std::string cell(int row, const char* title)
    {
        // The window is asked directly, in the way the table would ask it for a cell. Anything but
        // a string comes back as a fixed text that matches no expected cell.
        KTObject* value = window->getValueForTableViewRow(window->getTableView(), row, column(title));
        auto* text = KTCast<KTString>(value);
        return text ? text->getCString() : "(not a string)";
    }
    void edit(int row, const char* title, KTObject* value)
    {
        KTTableView* table = window->getTableView();
        // An edit enters through the table, which needs the column's index, so the way from the
        // table to the window is covered too. It does not ask editable() first, which lets a test
        // try an edit that should be refused.
        table->takeValueAtRowAndColumn(value, row, table->getIndexOfTableColumn(column(title)));
    }
    bool editable(int row, const char* title)
    {
        return window->tableViewWillEditCell(window->getTableView(), row, column(title));
    }
    void send(const char* name, KTMenuItem* item = nullptr)
    {
        // The action carries a menu item if one is given but no sending control. A handler that
        // reads its control needs an action built by hand, as the title test does.
        KTAction* action = KTAction::createWithName(KTString::createWithCString(name));
        if (item)
            action->setSendingMenuItem(item);
        window->handleAction(action);
    }

    std::string source;
    KTRef<KTMidiControllerDevice> device;
    KTRef<KTMidiCtrlDevConfigCtrl> window;
};

TEST_F(KTMidiCtrlDevConfigCtrlTest, APlayedEventBecomesTheSelectedRowsEventInEveryBankAndIsSwallowed)
{
    open();
    ASSERT_TRUE(window->getWindow()->isKeyWindow());
    // In a MIDI status byte the high half is the kind and the low half the channel, so 0xB1 is a
    // controller on channel 1, counted from zero. The last three cases end notes: controller 123
    // is a channel mode message, and a note on of velocity 0 counts as a note off. They use
    // channels 4 and 5, so learning one by mistake would differ from "0 0 0".
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string learned; // "class number channel"; "" when nothing is learned
    } cases[] = {
        {"controller 7 on channel value 1", {0xB1, 7, 100}, "0 7 1"},
        {"note on", {0x93, 60, 90}, "1 60 3"},
        {"program change", {0xC0, 5}, "2 5 0"},
        {"pitch bend", {0xE2, 0, 64}, "3 0 2"},
        {"all notes off", {0xB4, 123, 0}, ""},
        {"note off", {0x85, 60, 0}, ""},
        {"note on of velocity 0", {0x95, 61, 0}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Row 2 starts as controller 0 on channel 0 in both banks.
        device->setMappingEventClassOfMappingsAtIndex(0, 2);
        device->setMidiControllerNumberOfMappingsAtIndex(0, 2);
        device->setMidiChannelOfMappingsAtIndex(0, 2);
        window->getTableView()->selectRow(2);
        play(source, c.bytes);
        const std::string expected = c.learned.empty() ? "0 0 0" : c.learned;
        EXPECT_EQ(eventsOfRow(device.get(), 2), (std::vector<std::string>{expected, expected}));
        EXPECT_TRUE(performedActions().empty());
    }
    // An event the device maps is swallowed too while it is learned.
    window->getTableView()->selectRow(2);
    // Controller 20 on channel 0 is the fader's own event. Had it reached the device, "setVolume
    // 1" would have been recorded, as the next test shows.
    play(source, {0xB0, 20, 127});
    EXPECT_EQ(eventsOfRow(device.get(), 2), (std::vector<std::string>{"0 20 0", "0 20 0"}));
    EXPECT_TRUE(performedActions().empty());
    // The learned controller shows in the row's cells.
    window->getTableView()->selectRow(2);
    play(source, {0xB1, 7, 100});
    EXPECT_EQ(cell(2, "Event"), "Controller");
    // The cell counts channels from 1 as musicians do, so the stored channel 1 is shown as 2. The
    // controller number is shown unchanged.
    EXPECT_EQ(cell(2, "CH"), "2");
    EXPECT_EQ(cell(2, "NUM"), "7");
}

TEST_F(KTMidiCtrlDevConfigCtrlTest, EventsReachTheDeviceWithoutASelectedRowOrWhileAnotherWindowIsKey)
{
    open();
    // The window is key here but no row is selected, so there is nothing to learn for and the
    // event passes on to the device.
    play(source, {0xB0, 20, 127});
    EXPECT_EQ(performedActions(), std::vector<std::string>{"setVolume 1"});

    window->getTableView()->selectRow(1);
    // Now a row is selected but another window takes the key state. Both conditions are needed for
    // learning, and this covers the other half.
    KTRef<KTWindow> other = makeWindow();
    other->orderFront();
    ASSERT_FALSE(window->getWindow()->isKeyWindow());
    performedActions().clear();
    // The value is 0 this time, so the recorded action differs from the one performed above.
    play(source, {0xB0, 20, 0});
    EXPECT_EQ(performedActions(), std::vector<std::string>{"setVolume 0"});
    EXPECT_EQ(eventsOfRow(device.get(), 1), (std::vector<std::string>{"0 0 0", "0 0 0"}));
    other->close();
}

TEST_F(KTMidiCtrlDevConfigCtrlTest, CellsShowTheMappingAndEditTheSharedPartInEveryBank)
{
    open();
    // Row 0 takes a value, row 1 a channel and index, row 2 nothing.
    mappingOf(device.get(), 0, 0)->setMinFloatValue(-1.5f);
    mappingOf(device.get(), 0, 1)->setActionName(KTSTR("selectTrack"));
    // Channel index and index are stored from zero and shown from one, so 4 and 2 appear as "5"
    // and "3" in the table below.
    mappingOf(device.get(), 0, 1)->setChannelIndex(4);
    mappingOf(device.get(), 0, 1)->setIndex(2);
    mappingOf(device.get(), 0, 2)->setActionName(KTSTR("toggleMute"));
    // The mappings were changed directly and not through the window, so it has to be told to
    // refresh.
    window->updateUI();

    // The action decides which cells apply: the volume takes a value and so a range, the track
    // selection takes a channel and an index, and the mute takes neither. A cell that does not
    // apply is blank and cannot be edited. The Action column shows the action's title, not the
    // name it is stored under.
    struct Expected {
        int row;
        const char* column;
        const char* text;
        bool editable;
    } expected[] = {
        {0, "Title", "Fader", true},    {0, "Event", "Controller", true}, {0, "CH", "1", true},
        {0, "NUM", "20", true},         {0, "Action", "Volume", true},    {0, "CN", "", false},
        {0, "INX", "", false},          {0, "MIN", "-1.5", true},         {0, "MAX", "1.0", true},
        {1, "Action", "Select Track", true}, {1, "CN", "5", true},        {1, "INX", "3", true},
        {1, "MIN", "", false},          {1, "MAX", "", false},            {2, "Action", "Mute", true},
        {2, "MIN", "", false},          {2, "MAX", "", false},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(std::to_string(e.row) + " " + e.column);
        EXPECT_EQ(cell(e.row, e.column), e.text);
        EXPECT_EQ(editable(e.row, e.column), e.editable);
    }

    // A pitch bend has no number, and its number cannot be edited.
    edit(1, "Event", KTSTR("Pitch Bend"));
    EXPECT_EQ(eventsOfRow(device.get(), 1), (std::vector<std::string>{"3 0 0", "3 0 0"}));
    EXPECT_EQ(cell(1, "NUM"), "");
    EXPECT_FALSE(editable(1, "NUM"));
    // This edit is forced past the editable check, and the mapping must still keep its number at
    // 0.
    edit(1, "NUM", KTNumber::createWithIntValue(9));
    EXPECT_EQ(eventsOfRow(device.get(), 1), (std::vector<std::string>{"3 0 0", "3 0 0"}));
    // The Event column accepts a class number as well as the name used above. Class 1 is the note.
    edit(1, "Event", KTNumber::createWithIntValue(1));
    EXPECT_EQ(cell(1, "Event"), "Note");

    // Title, channel and number go to every bank; the range to the current bank alone.
    edit(0, "CH", KTNumber::createWithIntValue(16));
    edit(0, "NUM", KTNumber::createWithIntValue(64));
    edit(0, "Title", KTSTR("Master"));
    // The edited channel 16 is stored as 15, and the second bank has received the same channel and
    // number.
    EXPECT_EQ(eventsOfRow(device.get(), 0), (std::vector<std::string>{"0 64 15", "0 64 15"}));
    EXPECT_STREQ(mappingOf(device.get(), 1, 0)->getTitle()->getCString(), "Master");
    EXPECT_EQ(cell(0, "CH"), "16");
    edit(0, "MIN", KTNumber::createWithFloatValue(-20));
    edit(0, "MAX", KTNumber::createWithFloatValue(30));
    EXPECT_FLOAT_EQ(mappingOf(device.get(), 0, 0)->getMinFloatValue(), -20.0f);
    EXPECT_FLOAT_EQ(mappingOf(device.get(), 0, 0)->getMaxFloatValue(), 30.0f);
    // The second bank still has its minimum of 0, which shows that the range belongs to one bank.
    EXPECT_FLOAT_EQ(mappingOf(device.get(), 1, 0)->getMinFloatValue(), 0.0f);
    edit(1, "CN", KTNumber::createWithIntValue(7));
    edit(1, "INX", KTNumber::createWithIntValue(8));
    // The edits run the same conversion backwards, so 7 and 8 are stored as 6 and 7.
    EXPECT_EQ(mappingOf(device.get(), 0, 1)->getChannelIndex(), 6);
    EXPECT_EQ(mappingOf(device.get(), 0, 1)->getIndex(), 7);
    EXPECT_EQ(mappingOf(device.get(), 1, 1)->getIndex(), 0);
    // A channel the formatter would not let through changes nothing.
    edit(0, "CH", KTNumber::createWithIntValue(17));
    // Channel 17 would be stored as 16, beyond the last MIDI channel, 15. It is dropped and not
    // clamped, and the earlier 15 stays.
    EXPECT_EQ(eventsOfRow(device.get(), 0), (std::vector<std::string>{"0 64 15", "0 64 15"}));
}

TEST_F(KTMidiCtrlDevConfigCtrlTest, AChosenActionTakesItsRangeFromItsRegistration)
{
    open();
    window->getTableView()->selectRow(2);
    // The item is retained because the factory method returns one the test does not own, and it is
    // used again for several actions below.
    KTRef<KTMenuItem> item = KTRef<KTMenuItem>::retain(KTMenuItem::createWithParameters(KTSTR("Volume"), KTSTR("KTActionPoolMenuAction")));
    // The tag tells the window which action was chosen. The item's title plays no part in the
    // lookup being tested.
    item->setTag(actionTagOf("setVolume"));
    EXPECT_TRUE(window->validateActionName(KTSTR("KTActionPoolMenuAction")));
    send("KTActionPoolMenuAction", item.get());
    KTMidiControllerMapping* mapping = mappingOf(device.get(), 0, 2);
    ASSERT_NE(mapping->getActionName(), nullptr);
    EXPECT_STREQ(mapping->getActionName()->getCString(), "setVolume");
    // The range from -50 to 0 replaces the one the mapping had, so choosing an action also
    // discards a range set by hand.
    EXPECT_FLOAT_EQ(mapping->getMinFloatValue(), -50.0f);
    EXPECT_FLOAT_EQ(mapping->getMaxFloatValue(), 0.0f);
    EXPECT_EQ(mappingOf(device.get(), 1, 2)->getActionName(), nullptr) << "the other bank keeps its own action";

    // Tag 0 stands for no action and clears the mapping's action name.
    item->setTag(0);
    send("KTActionPoolMenuAction", item.get());
    EXPECT_EQ(mapping->getActionName(), nullptr);

    // Without a selected row nothing is chosen.
    window->getTableView()->deselectAllRows();
    // The tag names a real action again, so if the missing selection were ignored the mapping
    // would now hold "toggleMute".
    item->setTag(actionTagOf("toggleMute"));
    send("KTActionPoolMenuAction", item.get());
    EXPECT_EQ(mapping->getActionName(), nullptr);
}

TEST_F(KTMidiCtrlDevConfigCtrlTest, BankAndMappingActionsChangeTheDeviceAndTheWindowFollows)
{
    open();
    KTPopUpButton* banks = window->getBankPopUp();
    ASSERT_NE(banks, nullptr);
    EXPECT_EQ(banks->getItemCount(), 2);
    send("KTAddBankAction");
    EXPECT_EQ(device->getBanks()->getCount(), 3);
    // A bank that is added becomes the current one, and the pop-up moves along with it.
    EXPECT_EQ(device->getCurrentBankIndex(), 2);
    EXPECT_EQ(banks->getItemCount(), 3);
    EXPECT_EQ(banks->getSelectedIndex(), 2);

    // Selecting an item in code sends nothing, so the action has to follow before the device
    // changes its bank.
    banks->setSelectedIndex(1);
    send("KTChooseBankAction");
    EXPECT_EQ(device->getCurrentBankIndex(), 1);
    send("KTRemoveBankAction");
    EXPECT_EQ(device->getBanks()->getCount(), 2);
    // Removing bank 1 makes bank 0 current. The bank that was third moves up to index 1, and its
    // item reads "Bank 2", one more than its index.
    EXPECT_EQ(device->getCurrentBankIndex(), 0);
    EXPECT_STREQ(banks->getItemTitleAtIndex(1)->getCString(), "Bank 2");
    send("KTRemoveBankAction");
    ASSERT_EQ(device->getBanks()->getCount(), 1);
    send("KTRemoveBankAction");
    EXPECT_EQ(device->getBanks()->getCount(), 1) << "the last bank stays";

    send("KTAddMappingAction");
    EXPECT_EQ(window->getTableView()->getNumberOfRows(), 4);
    send("KTRemoveMappingAction");
    EXPECT_EQ(window->getTableView()->getNumberOfRows(), 4) << "nothing without a selected row";
    window->getTableView()->selectRow(0);
    send("KTRemoveMappingAction");
    EXPECT_EQ(window->getTableView()->getNumberOfRows(), 3);
    // The mapping that moved up to row 0 never had a title, so a null title proves that the right
    // row was taken out.
    EXPECT_EQ(mappingOf(device.get(), 0, 0)->getTitle(), nullptr) << "the fader was removed";

    window->getTitleTextField()->setStringValue(KTSTR("Desk 2"));
    KTAction* title = KTAction::createWithName(KTSTR("KTSetTitleAction"));
    // The handler takes the new title from the control that sent the action, so the text field has
    // to be attached.
    title->setSendingControl(window->getTitleTextField());
    window->handleAction(title);
    EXPECT_STREQ(device->getTitle()->getCString(), "Desk 2");
}

TEST_F(KTMidiCtrlDevConfigCtrlTest, TheSourcePopUpListsTheSourcesAndShowsNoneForAMissingOne)
{
    // The second source is added before the window opens, so that it is there when the pop-up is
    // filled. The items are then "None", "Surface Keys" and "Pads".
    Platform::InMemoryMidi::addSource("Pads");
    open();
    KTPopUpButton* sources = window->getMidiSourcePopUp();
    ASSERT_NE(sources, nullptr);
    ASSERT_EQ(sources->getItemCount(), 3);
    EXPECT_STREQ(sources->getItemTitleAtIndex(0)->getCString(), "None");
    EXPECT_STREQ(sources->getItemTitleAtIndex(2)->getCString(), "Pads");
    EXPECT_EQ(sources->getSelectedIndex(), 1);

    sources->setSelectedIndex(2);
    send("KTChooseMidiSourcePortAction");
    EXPECT_STREQ(device->getMidiSourceIdentifier()->getCString(), "Pads");
    sources->setSelectedIndex(0);
    send("KTChooseMidiSourcePortAction");
    // Choosing "None" stores a null identifier, not the text of the item.
    EXPECT_EQ(device->getMidiSourceIdentifier(), nullptr);

    device->setMidiSourceIdentifier(KTSTR("Unplugged Desk"));
    window->updateUI();
    EXPECT_EQ(sources->getSelectedIndex(), 0);
}

TEST_F(KTMidiCtrlDevConfigCtrlTest, TheWindowLivesUntilItClosesAndThenLeavesTheDeviceAlone)
{
    KTRef<KTMidiCtrlDevConfigCtrl> deviceless = KTRef<KTMidiCtrlDevConfigCtrl>::adopt(KTNewObject<KTMidiCtrlDevConfigCtrl>());
    // The assertion is named after the member that is missing, so renaming that member changes
    // this text too.
    EXPECT_EQ(assertionRaisedBy([&] { deviceless->orderWindowFront(); }), "_device");

    // This is the one reference held by the fixture's window member. It also keeps the controller
    // alive for the checks made after the window has closed.
    const int heldByTest = 1;
    {
        // Everything the window's life hands to a pool goes with this one.
        ScopedPool life;
        open();
        EXPECT_EQ(device->getControllerDeviceDelegate(), static_cast<KTMidiControllerDeviceDelegate*>(window.get()));
        // The lookup follows a mapping changed behind the window's back once the window resigns.
        mappingOf(device.get(), 0, 0)->setMidiControllerNumber(21);
        // The lookup was built while the mapping had controller 20, so it does not know 21 yet.
        // Resigning key is the point at which it is rebuilt.
        EXPECT_FALSE(device->mapsMidiEvent(KTMidiEvent::createEventWith3Bytes(0xB0, 21, 1)));
        window->windowWillResignKey();
        EXPECT_TRUE(device->mapsMidiEvent(KTMidiEvent::createEventWith3Bytes(0xB0, 21, 1)));
        EXPECT_GT(window->getRetainCount(), heldByTest) << "the open window keeps its controller";
        window->getWindow()->close();
        // The announcement that the window was loaded names the controller until it is sent.
        KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    }
    EXPECT_EQ(device->getControllerDeviceDelegate(), nullptr);
    // The count is read after the inner pool has ended, because references waiting in that pool
    // would still be included before. A count above 1 here means something still holds the
    // controller.
    EXPECT_EQ(window->getRetainCount(), heldByTest);
    EXPECT_EQ(window->getWindow(), nullptr);
    performedActions().clear();
    // The closed window no longer takes events, so controller 21 reaches the device and is
    // performed with the mapping changed above.
    play(source, {0xB0, 21, 127});
    EXPECT_EQ(performedActions(), std::vector<std::string>{"setVolume 1"});
}

} // namespace
