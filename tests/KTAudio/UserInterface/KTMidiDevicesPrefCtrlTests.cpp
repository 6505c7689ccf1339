// The MIDI devices page over a registry of its own (a preferences file per
// test) and scripted open and save panels and alerts: the Options menu,
// adding, removing, enabling and editing devices, exporting and importing
// them (and refusing files that hold anything else); and the MIDI port row
// over the in-memory MIDI system, following sources that come and go.
#include "KTMidiUITestSupport.h"

#include "KTAudio/UserInterface/Midi/KTMidiCtrlDevConfigCtrl.h"
#include "KTAudio/UserInterface/Midi/KTMidiDeviceConfigCtrl.h"
#include "KTAudio/UserInterface/Preferences/KTMidiDevicesPrefCtrl.h"
#include "KTAudio/UserInterface/Preferences/KTMidiPortPrefCtrl.h"
#include "KTFoundation/Archives/KTKeyValueArchiver.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Controls/KTPullDownButton.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Preferences/KTPreferencesPanel.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Tables/KTTableColumn.h"
#include "KTUserInterface/Windows/KTWindow.h"
#include "Platform/Events/PlatformFileDialogs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// A device class the tests register under a title of their own; it counts
// the instances made, and names a configuration window nobody registered.
class TestPadDevice : public KTMidiDevice {
    KT_DECLARE_CLASS(TestPadDevice)
public:
    void initObject() override
    {
        // The base class initialises first, then the instance is counted. Objects that are
        // initialised through this method raise the count, the ones a test creates itself
        // included.
        KTMidiDevice::initObject();
        ++made;
    }
    // The edit test relies on this name: choosing Edit for such a device must leave the number of
    // open windows unchanged.
    KTString* getControllerClassname() override { return KTSTR("TestNoSuchWindow"); }
    static int made;
};
// Static, so the count outlives a single test. SetUp() clears it, and the import test clears it
// again right before the part it measures.
int TestPadDevice::made = 0;
KT_IMPLEMENT_CLASS(TestPadDevice, KTMidiDevice)

std::vector<std::string> titlesOf(KTMenu* menu)
{
    // A null menu gives an empty list, so a missing submenu shows up as a failed comparison
    // instead of a crash. Separators are listed as "-" to keep their position checkable.
    std::vector<std::string> titles;
    for (int i = 0; menu && i < menu->getItemCount(); ++i) {
        KTMenuItem* item = menu->getItemAtIndex(i);
        titles.push_back(item->isSeparatorItem() ? "-" : item->getTitle()->getCString());
    }
    return titles;
}

std::string fileText(const std::filesystem::path& path)
{
    // A file that can't be opened reads as an empty string, which is why the export test asserts
    // that the file exists before it searches the text.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class KTMidiDevicesPrefCtrlTest : public MidiUserInterfaceTest {
protected:
    void SetUp() override
    {
        // Must come first: the base class points the preferences at a fresh folder and empties the
        // device registry, and the page made below should see only that state.
        MidiUserInterfaceTest::SetUp();
        // The result is dropped; the call is made for its effect, before the page is handed this
        // class by name alone.
        TestPadDevice::getClassDescriptionOfClass();
        TestPadDevice::made = 0;
        // The dialogs object is shared by the whole process. Answers or records left over from
        // another test would otherwise be used or counted here, and the failed export test expects
        // exactly one save record.
        Platform::HeadlessFileDialogs::shared().reset();
        panel = KTRef<KTPreferencesPanel>::adopt(KTNewObject<KTPreferencesPanel>());
        panel->setWindowWidth(450);
        page = KTRef<KTMidiDevicesPrefCtrl>::adopt(KTNewObject<KTMidiDevicesPrefCtrl>());
        // The order of these calls fixes the positions used by addItem(): 0 is the controller, 1
        // the pads and 2 the title whose class doesn't exist.
        page->registerMidiDeviceClassWithTitle(KTSTR("KTMidiControllerDevice"), KTSTR("Generic Controller"));
        page->registerMidiDeviceClassWithTitle(KTSTR("TestPadDevice"), KTSTR("Pads"));
        page->registerMidiDeviceClassWithTitle(KTSTR("TestUnregisteredDevice"), KTSTR("Ghost"));
    }
    void TearDown() override
    {
        // The configuration windows this test opened, then the preferences.
        KTList* windows = KTList::createWithList(KTWindow::getOpenWindows());
        // Walks the copied list, because closing a window changes the list of open ones and would
        // shift the indices under the loop.
        for (int i = 0; i < windows->getCount(); ++i) {
            auto* window = static_cast<KTWindow*>(windows->getObjectAtIndex(i));
            if (KTCast<KTMidiDeviceConfigCtrl>(window->getWindowController()))
                window->close();
        }
        if (panel->getWindow())
            panel->close();
        // Delivers what the closing windows queued while the page and the panel are still
        // referenced; the references are dropped just after.
        KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
        page = KTRef<KTMidiDevicesPrefCtrl>();
        panel = KTRef<KTPreferencesPanel>();
        Platform::HeadlessFileDialogs::shared().reset();
        MidiUserInterfaceTest::TearDown();
    }
    // The ASSERT in here returns from this helper only, so the calling test goes on to its next
    // statement even if the table is null.
    void show()
    {
        panel->addPreferenceController(KTSTR("MIDI"), page.get());
        panel->orderFront();
        ASSERT_NE(page->getTableView(), nullptr);
    }
    // Hands the action straight to the page, without a click or a menu, then flushes the
    // notification queue so that the checks after it see the settled table and registry. KTAdd
    // also needs the submenu item that was picked, since the action name is the same for each
    // device class.
    void send(const char* name, KTMenuItem* item = nullptr)
    {
        KTAction* action = KTAction::createWithName(KTString::createWithCString(name));
        if (item)
            action->setSendingMenuItem(item);
        page->handleAction(action);
        KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    }
    // Item 0 of the Options menu is "Add", and its submenu follows registration order. A change to
    // either order breaks the callers' indices.
    KTMenuItem* addItem(int position)
    {
        return page->getOptionsButton()->getMenu()->getItemAtIndex(0)->getSubmenu()->getItemAtIndex(position);
    }
    // The local reference ends with the call, so the returned pointer doesn't own the device and
    // counts on the registry to keep it. Don't use it once that device has been removed.
    KTMidiControllerDevice* addController(const char* title)
    {
        KTRef<KTMidiControllerDevice> device = KTRef<KTMidiControllerDevice>::adopt(KTNewObject<KTMidiControllerDevice>());
        device->setTitle(KTString::createWithCString(title));
        device->makeNewMapping();
        // The arguments are the controller number and then the mapping's index: mapping 0, created
        // on the line above, gets number 7. The import test reads this 7 back.
        device->setMidiControllerNumberOfMappingsAtIndex(7, 0);
        KTMidiDevice::addMidiDevice(device.get());
        KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
        return device.get();
    }
    std::vector<std::string> registryTitles()
    {
        // Titles come in registry order with duplicates kept, so a test can check both position
        // and count.
        std::vector<std::string> titles;
        KTList* devices = KTMidiDevice::getMidiDevices();
        for (int i = 0; i < devices->getCount(); ++i)
            titles.push_back(static_cast<KTMidiDevice*>(devices->getObjectAtIndex(i))->getTitle()->getCString());
        return titles;
    }
    std::vector<std::string> alerts()
    {
        // Holds every alert since the list was last cleared; a test that checks several steps has
        // to call clearShownAlerts() between them.
        std::vector<std::string> texts;
        for (const auto& alert : headless()->getShownAlerts())
            texts.push_back(alert.text);
        return texts;
    }
    std::string writeArchive(const char* name, KTObject* root)
    {
        // The path is returned even if writing fails, because EXPECT_TRUE records the failure
        // without leaving the function.
        const std::string path = (folder / name).string();
        KTRef<KTKeyValueArchiver> archiver = KTRef<KTKeyValueArchiver>::adopt(KTNewObject<KTKeyValueArchiver>());
        archiver->setDataFormat(KTKeyValueArchiveDataFormatXML);
        EXPECT_TRUE(archiver->writeObjectToFile(root, KTFilePathForSystemPath(path.c_str())));
        return path;
    }

    KTRef<KTPreferencesPanel> panel;
    KTRef<KTMidiDevicesPrefCtrl> page;
};

TEST_F(KTMidiDevicesPrefCtrlTest, TheOptionsMenuAddsDevicesOfTheRegisteredClassesInRegistrationOrder)
{
    // Registering a class a second time replaces its title and keeps its place: the count below
    // stays 3, and "Drum Pads" stands where "Pads" was.
    page->registerMidiDeviceClassWithTitle(KTSTR("TestPadDevice"), KTSTR("Drum Pads"));
    EXPECT_EQ(page->getAvailableControllerClassnames()->getCount(), 3);
    show();
    KTPullDownButton* options = page->getOptionsButton();
    ASSERT_NE(options, nullptr);
    const _KTRect beside = panel->getPullDownButtonRect();
    const _KTRect frame = options->getFrame();
    // The button is 80 wide and flush with the right edge of the pull-down row. With a row at x 10
    // and 300 wide, it would start at 10 + 300 - 80 = 230.
    EXPECT_EQ(std::vector<float>({frame.x, frame.y, frame.width, frame.height}),
        std::vector<float>({beside.x + beside.width - 80, beside.y, 80, beside.height}));
    EXPECT_EQ(titlesOf(options->getMenu()), (std::vector<std::string>{"Add", "Remove", "Edit", "-", "Import", "Export"}));
    KTMenu* add = options->getMenu()->getItemAtIndex(0)->getSubmenu();
    EXPECT_EQ(titlesOf(add), (std::vector<std::string>{"Generic Controller", "Drum Pads", "Ghost"}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(add->getItemAtIndex(i)->getTag(), i);

    // The number in a new title is the submenu position plus one, not a running count: position 1
    // gives "Drum Pads 2" both times, and position 0 gives "Generic Controller 1" although it is
    // added third.
    send("KTAdd", addItem(1));
    send("KTAdd", addItem(1));
    send("KTAdd", addItem(0));
    EXPECT_EQ(registryTitles(), (std::vector<std::string>{"Drum Pads 2", "Drum Pads 2", "Generic Controller 1"}));
    EXPECT_NE(KTCast<TestPadDevice>(KTMidiDevice::getMidiDevices()->getObjectAtIndex(0)), nullptr);
    EXPECT_EQ(page->getTableView()->getNumberOfRows(), 3);
    // A title without a registered class adds nothing.
    send("KTAdd", addItem(2));
    EXPECT_EQ(registryTitles().size(), 3u);
}

TEST_F(KTMidiDevicesPrefCtrlTest, TheCheckBoxFlipsTheRegistrysStateAndRemoveTakesTheSelectedDevice)
{
    KTMidiControllerDevice* first = addController("Desk");
    addController("Faders");
    show();
    KTTableView* table = page->getTableView();
    KTTableColumn* enabled = table->getTableColumnAtIndex(0);
    KTTableColumn* title = table->getTableColumnAtIndex(1);
    EXPECT_STREQ(enabled->getTitle()->getCString(), "X");
    // A column as wide as a row is high makes the check box cell square.
    EXPECT_FLOAT_EQ(enabled->getWidth(), table->getRowHeight());
    EXPECT_STREQ(KTCast<KTString>(page->getValueForTableViewRow(table, 1, title))->getCString(), "Faders");
    // Asks the page for the cell's value, as the table would, so the checks cover what is
    // displayed as well as the registry's own state.
    auto enabledCell = [&](int row) { return KTCast<KTNumber>(page->getValueForTableViewRow(table, row, enabled))->getBoolValue(); };
    EXPECT_FALSE(enabledCell(0));

    send("KTToggleMidiDeviceActiveAction");
    EXPECT_FALSE(KTMidiDevice::isMidiDeviceEnabled(first)) << "nothing without a selected row";
    table->selectRow(0);
    send("KTToggleMidiDeviceActiveAction");
    EXPECT_TRUE(KTMidiDevice::isMidiDeviceEnabled(first));
    EXPECT_TRUE(enabledCell(0));
    // The same action sent again switches the device back off; there is no separate action for
    // disabling.
    send("KTToggleMidiDeviceActiveAction");
    EXPECT_FALSE(KTMidiDevice::isMidiDeviceEnabled(first));

    // With no row selected, Remove must leave both devices alone. Only then is row 1, "Faders",
    // selected and removed, which keeps the pointer to "Desk" valid.
    table->deselectAllRows();
    send("KTRemove");
    EXPECT_EQ(registryTitles().size(), 2u);
    table->selectRow(1);
    send("KTRemove");
    EXPECT_EQ(registryTitles(), std::vector<std::string>{"Desk"});
    EXPECT_EQ(table->getNumberOfRows(), 1);
}

TEST_F(KTMidiDevicesPrefCtrlTest, EditingADeviceWhoseWindowIsOpenBringsThatWindowFront)
{
    KTMidiControllerDevice* desk = addController("Desk");
    show();
    page->getTableView()->selectRow(0);
    send("KTEditAction");
    // Finds windows by the identity of the device their controller edits, so two devices with
    // equal titles would not be confused.
    auto windowsEditing = [&](KTMidiDevice* device) {
        std::vector<KTWindow*> found;
        KTList* windows = KTWindow::getOpenWindows();
        for (int i = 0; i < windows->getCount(); ++i) {
            auto* window = static_cast<KTWindow*>(windows->getObjectAtIndex(i));
            auto* controller = KTCast<KTMidiCtrlDevConfigCtrl>(window->getWindowController());
            if (controller && controller->getMidiDevice() == device)
                found.push_back(window);
        }
        return found;
    };
    ASSERT_EQ(windowsEditing(desk).size(), 1u);
    KTWindow* deskWindow = windowsEditing(desk)[0];
    // Takes the key state away from the device's window first. Otherwise it would still be key
    // from being opened, and the check after the second Edit would prove nothing.
    panel->orderFront();
    EXPECT_FALSE(deskWindow->isKeyWindow());
    send("KTEditAction");
    EXPECT_EQ(windowsEditing(desk).size(), 1u);
    EXPECT_TRUE(deskWindow->isKeyWindow());

    // A device whose window class is not registered opens nothing.
    KTRef<TestPadDevice> pads = KTRef<TestPadDevice>::adopt(KTNewObject<TestPadDevice>());
    pads->setTitle(KTSTR("Pads"));
    KTMidiDevice::addMidiDevice(pads.get());
    KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    // Counted after the second device is registered and before Edit is sent, so a difference can
    // only come from the action.
    const int open = KTWindow::getOpenWindows()->getCount();
    page->getTableView()->selectRow(1);
    send("KTEditAction");
    EXPECT_EQ(KTWindow::getOpenWindows()->getCount(), open);
}

TEST_F(KTMidiDevicesPrefCtrlTest, AnExportedDeviceImportsAgainAndAnythingElseIsRefusedWithoutBeingMade)
{
    addController("Desk");
    show();
    page->getTableView()->selectRow(0);
    const std::string exported = (folder / "Desk.xml").string();
    // The answer has to be queued before the action is sent, since the scripted panel answers
    // while the action is being handled.
    Platform::HeadlessFileDialogs::shared().queueSaveAnswer(exported);
    send("KTExportAction");
    ASSERT_TRUE(std::filesystem::exists(exported));
    EXPECT_NE(fileText(exported).find("KTMidiControllerDevice"), std::string::npos);

    Platform::HeadlessFileDialogs::shared().queueOpenAnswer({exported});
    send("KTImportAction");
    // An import appends a device and keeps its title, even if that title is already in the
    // registry.
    ASSERT_EQ(registryTitles(), (std::vector<std::string>{"Desk", "Desk"}));
    auto* imported = KTCast<KTMidiControllerDevice>(KTMidiDevice::getMidiDevices()->getObjectAtIndex(1));
    ASSERT_NE(imported, nullptr);
    // The number 7 set by addController() has survived the trip through the file, so the mappings
    // were archived and not just the title.
    EXPECT_EQ(static_cast<KTMidiControllerMapping*>(imported->getCurrentBank()->getMappings()->getObjectAtIndex(0))
                  ->getMidiControllerNumber(),
        7);
    EXPECT_TRUE(alerts().empty());

    // A bank alone, a device class the page does not offer, and no archive at all.
    KTRef<KTMidiControllerBank> bank = KTRef<KTMidiControllerBank>::adopt(KTNewObject<KTMidiControllerBank>());
    KTRef<TestPadDevice> pads = KTRef<TestPadDevice>::adopt(KTNewObject<TestPadDevice>());
    const std::string refused[] = {
        writeArchive("Bank.xml", bank.get()),
        writeArchive("Pads.xml", pads.get()),
        (folder / "Broken.xml").string(),
    };
    // The temporary stream closes at the end of this statement, so the cut-off text is on disk
    // before the loop opens it. The path could be listed earlier because it is only a string until
    // then.
    std::ofstream(folder / "Broken.xml") << "<?xml version=\"1.0\"?><plist><dict><key>objects</key>";
    // A page that offers only controllers: the pads file names a class it refuses.
    KTRef<KTMidiDevicesPrefCtrl> narrow = KTRef<KTMidiDevicesPrefCtrl>::adopt(KTNewObject<KTMidiDevicesPrefCtrl>());
    narrow->registerMidiDeviceClassWithTitle(KTSTR("KTMidiControllerDevice"), KTSTR("Generic Controller"));
    // The pads object made above for the archive was counted too; starting again from zero leaves
    // only what the imports create.
    TestPadDevice::made = 0;
    for (const std::string& path : refused) {
        SCOPED_TRACE(path);
        // Each file must raise exactly one alert of its own, so the previous file's alert is
        // cleared first.
        headless()->clearShownAlerts();
        Platform::HeadlessFileDialogs::shared().queueOpenAnswer({path});
        // Goes directly to the narrow page, because send() talks to the fixture's page, where the
        // pads class is registered.
        narrow->handleAction(KTAction::createWithName(KTSTR("KTImportAction")));
        KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
        EXPECT_EQ(alerts(), std::vector<std::string>{"The file does not contain a midi device."});
        EXPECT_EQ(registryTitles().size(), 2u);
    }
    EXPECT_EQ(TestPadDevice::made, 0) << "a refused class is never made";
}

TEST_F(KTMidiDevicesPrefCtrlTest, AFailedExportAlertsAndWritesNothing)
{
    addController("Desk");
    show();
    // A folder already stands where the file would go.
    const std::string impossible = (folder / "Desk.xml").string();
    // A directory at the target path makes the write fail whatever rights the test runs with,
    // which a read-only folder would not do for root.
    std::filesystem::create_directory(impossible);
    page->getTableView()->selectRow(0);
    Platform::HeadlessFileDialogs::shared().queueSaveAnswer(impossible);
    send("KTExportAction");
    EXPECT_EQ(alerts(), std::vector<std::string>{"Cannot export midi device: Unknown error"});
    // The folder must be neither replaced by a file nor used as a place to put one.
    EXPECT_TRUE(std::filesystem::is_directory(impossible));
    EXPECT_TRUE(std::filesystem::is_empty(impossible));

    // Without a selected row nothing is asked.
    headless()->clearShownAlerts();
    page->getTableView()->deselectAllRows();
    send("KTExportAction");
    // The single record belongs to the failed export above, so the second send opened no save
    // panel.
    EXPECT_TRUE(Platform::HeadlessFileDialogs::shared().getSaveRecords().size() == 1);
    EXPECT_TRUE(alerts().empty());
}

TEST_F(KTMidiDevicesPrefCtrlTest, ThePortRowOffersNoneAndAllAndFollowsSourcesThatComeAndGo)
{
    KTRef<KTMidiPortPrefCtrl> row = KTRef<KTMidiPortPrefCtrl>::adopt(KTNewObject<KTMidiPortPrefCtrl>());
    row->setKey(KTSTR("TestMidiInput"));
    row->setTitle(KTSTR("Input"));
    row->setupWithMidiSoures();
    panel->addPreferenceController(KTSTR("Ports"), row.get());
    panel->orderFront();
    KTPopUpButton* popUp = row->getPopUp();
    ASSERT_NE(popUp, nullptr);
    // Reads the pop-up afresh on each call, so the same helper shows the list before and after a
    // source changes.
    auto items = [&] {
        std::vector<std::string> titles;
        for (int i = 0; i < popUp->getItemCount(); ++i)
            titles.push_back(popUp->getItemTitleAtIndex(i)->getCString());
        return titles;
    };
    EXPECT_EQ(items(), (std::vector<std::string>{"None", "All"}));

    const std::string keys = Platform::InMemoryMidi::addSource("USB Keys");
    // The row updates its list when the queued notification is delivered, so the flush has to come
    // before the check.
    KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    EXPECT_EQ(items(), (std::vector<std::string>{"None", "All", "USB Keys"}));
    // Index 2 is the first real port, after "None" at 0 and "All" at 1. The test passes the action
    // to the row itself, and the row then reports the port's name as its value.
    popUp->setSelectedIndex(2);
    KTAction* choose = KTAction::createWithName(KTSTR("KTPopUpPrefCtrlAction"));
    row->handleAction(choose);
    EXPECT_STREQ(KTCast<KTString>(row->getValue())->getCString(), "USB Keys");

    Platform::InMemoryMidi::removeEndpoint(keys);
    KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    EXPECT_EQ(items(), (std::vector<std::string>{"None", "All"}));

    // Given ports are listed as given and do not follow the system.
    Platform::InMemoryMidi::addDestination("Synth");
    KTRef<KTMidiPortPrefCtrl> given = KTRef<KTMidiPortPrefCtrl>::adopt(KTNewObject<KTMidiPortPrefCtrl>());
    given->setMidiPorts(KTMidiPort::getDestinations());
    // One destination gives three values: the port itself besides the two fixed entries.
    EXPECT_EQ(given->getValues()->getCount(), 3);
    Platform::InMemoryMidi::addDestination("Sampler");
    // The flush matters although nothing should change: a pending notification would otherwise
    // hide a row that does follow the system.
    KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    EXPECT_EQ(given->getValues()->getCount(), 3);
}

} // namespace
