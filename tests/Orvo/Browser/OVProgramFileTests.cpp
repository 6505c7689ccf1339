// Programs of the instrument panel: a new program, program files, default
// programs built from a bank folder with the combo box's menu, and the file
// of a single key's mapping.
#include "BrowserTestSupport.h"

#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "Orvo/Programs/OVProgramComboBox.h"
#include "Platform/Events/PlatformFileDialogs.h"
#include "Platform/Events/PlatformEventLoop.h"

#include <filesystem>

namespace {

// Drives the program commands by action name through the controller, as a button or menu item
// would. File dialogs take their answers from a queue, so each test queues the answer before
// performing the command that opens the dialog, and afterwards reads back what the dialog was
// asked.
class ProgramFileTest : public BrowserTest {
protected:
    void perform(const char* name, KTMenuItem* item = nullptr)
    {
        // The action carries a sending menu item only when one is given; "chooseDefaultProgram"
        // takes its folder from that item, while the other commands here need nothing but the
        // name.
        KTAction* action = KTAction::createWithName(KTString::createWithCString(name));
        if (item)
            action->setSendingMenuItem(item);
        controller->handleAction(action);
    }
    int mappedKeyCount()
    {
        // Asks for each key from 0 to 127 and counts those with a mapping, so a test can tell that
        // nothing else was mapped besides the keys it looks at one by one.
        int count = 0;
        for (int key = 0; key < 128; ++key)
            count += program()->getMappingForKey(uint8_t(key)) ? 1 : 0;
        return count;
    }
    static std::vector<std::string> menuTitles(KTMenu* menu)
    {
        // A null menu ends the loop before its first pass and gives an empty list, just like a
        // menu without items. A test that must tell the two apart has to compare the pointer.
        std::vector<std::string> titles;
        for (int i = 0; menu && i < menu->getItemCount(); ++i)
            titles.push_back(textOf(menu->getItemAtIndex(i)->getTitle()));
        return titles;
    }
    // The fixture's own combo box, separate from the one programComboBox() finds in the panel. It
    // builds menus and prepares items, which are then handed to perform(). adopt takes over the
    // reference that comes with the new object.
    KTRef<OVProgramComboBox> comboBox = KTRef<OVProgramComboBox>::adopt(KTNewObject<OVProgramComboBox>());
};

TEST_F(ProgramFileTest, InitStartsAnEmptyNewProgramOnTheBrowserPage)
{
    // Two mapped keys, a selected key and a tab other than the first give "init" something to
    // undo; on a fresh panel the checks below could hold without it doing anything.
    mapPhrase(60);
    mapPhrase(40);
    controller->selectArrangementForKey(60);
    controller->getTabView()->selectItemAtIndex(1);
    perform("init");
    EXPECT_EQ(textOf(program()->getTitle()), "New Program");
    EXPECT_EQ(mappedKeyCount(), 0);
    EXPECT_EQ(controller->getTabView()->getSelectedItemIndex(), 0);
    // The selected mapping belonged to the replaced program, so the selection has to go along with
    // it.
    EXPECT_EQ(controller->getSelectedKeyMapping(), nullptr);
}

TEST_F(ProgramFileTest, SaveWritesTheParameterStateUnderTheProgramTitleAndLoadReadsItBack)
{
    // 0.25 is exact in binary floating point and is only stored and read back, so the comparison
    // at the end can ask for equality instead of a tolerance.
    mapPhrase(60)->setGain(0.25f);
    program()->setTitle(KTSTR("Strings"));
    const std::string file = path("saved.zphd");
    Platform::HeadlessFileDialogs::shared().queueSaveAnswer(file);
    perform("save");
    ASSERT_EQ(Platform::HeadlessFileDialogs::shared().getSaveRecords().size(), 1u);
    // The request holds what the dialog was offered, the title plus ".zphd" and the home folder.
    // Where the file really goes is decided by the queued answer, which lies elsewhere.
    const Platform::SaveDialogRequest& request = Platform::HeadlessFileDialogs::shared().getSaveRecords()[0];
    EXPECT_EQ(request.name, "Strings.zphd");
    EXPECT_EQ(request.folder, textOf(KTFilePath::homeDirectory()->getPosixPath()));
    // As the program is archived into its file: its phrases record where it lies.
    KTData* state = nullptr;
    {
        // The scope has to be open while the state is taken, or the phrases would record no
        // document and the bytes would differ from the file's. The inner braces end it before the
        // load, and the state is declared outside them to outlast it.
        QVSourceWavePool::DocumentScope document(posixFilePath(file));
        state = instrument->getParameterState();
    }
    ASSERT_NE(state, nullptr);
    // The string is built with an explicit length because an archive may hold zero bytes, at which
    // a plain C string would end.
    EXPECT_EQ(fileContents(file), std::string(static_cast<const char*>(state->getBytes()), size_t(state->getLength())));

    // Clears title and mappings first, so what is found after the load can only have come from the
    // file.
    perform("init");
    Platform::HeadlessFileDialogs::shared().queueOpenAnswer({file});
    perform("load");
    EXPECT_EQ(textOf(program()->getTitle()), "Strings");
    ASSERT_NE(program()->getMappingForKey(60), nullptr);
    EXPECT_EQ(program()->getMappingForKey(60)->getGain(), 0.25f);
}

TEST_F(ProgramFileTest, AProgramSavedUnderANameInAnyScriptReadsBackUnderIt)
{
    mapPhrase(60)->setGain(0.75f);
    // The names beyond ASCII are spelled as UTF-8 bytes, which keeps them independent of the
    // encoding the source is read in. The same bytes serve as the title and as the file name.
    for (const std::string name : {"\xE9\x8C\xB2\xE9\x9F\xB3 1", "\xD0\x9C\xD0\xB5\xD0\xBB\xD0\xBE\xD0\xB4\xD0\xB8\xD1\x8F",
             "\xCE\x9C\xCE\xB5\xCE\xBB\xCF\x89\xCE\xB4\xCE\xAF\xCE\xB1", "Caf\xC3\xA9", "Song \xF0\x9F\x8E\xB5",
             "\xE9\x8C\xB2\xD0\x9C\xCE\xB1\xF0\x9F\x8E\xB5"}) {
        // Empties the dialog records of the pass before, so that the count of one below refers to
        // this save alone. The phrase on key 60 needs no new mapping, as each pass ends with it
        // loaded again.
        Platform::HeadlessFileDialogs::shared().reset();
        program()->setTitle(KTStringForSystemText(name));
        const std::string file = path(name + ".zphd");
        Platform::HeadlessFileDialogs::shared().queueSaveAnswer(file);
        perform("save");
        ASSERT_EQ(Platform::HeadlessFileDialogs::shared().getSaveRecords().size(), 1u) << name;
        EXPECT_EQ(Platform::HeadlessFileDialogs::shared().getSaveRecords()[0].name, name + ".zphd");
        EXPECT_TRUE(std::filesystem::is_regular_file(file)) << name;
        perform("init");
        // Makes sure "init" dropped the name; otherwise the comparison after the load would hold
        // even if nothing had been read.
        ASSERT_NE(KTSystemTextForString(program()->getTitle()), name);
        Platform::HeadlessFileDialogs::shared().queueOpenAnswer({file});
        perform("load");
        EXPECT_EQ(KTSystemTextForString(program()->getTitle()), name);
        ASSERT_NE(program()->getMappingForKey(60), nullptr) << name;
        EXPECT_EQ(program()->getMappingForKey(60)->getGain(), 0.75f) << name;
    }
}

TEST_F(ProgramFileTest, ANameTypedInTheWindowIsSavedUnderThatNameAndShownAgain)
{
    mapPhrase(60)->setGain(0.5f);
    // The program's name field, which names the program.
    KTTextField* field = findViewInWindow<KTTextField>(
        [](KTTextField* candidate) { return candidate->getActionName() && candidate->getActionName()->isEqualTo(KTSTR("takeProgramName")); });
    // The field is found by the action it sends, and candidates without an action name are passed
    // over before the comparison. The rest of the test works on this field, so it stops here
    // without one.
    ASSERT_NE(field, nullptr);
    // Typed as the desktop hands typed text over: UTF-8.
    const std::string typed = "M\u00fcsik \u0417\u0430\u043f\u0438\u0441\u044c \u9332\u97f3";
    Platform::HeadlessEventLoop* loop = eventLoop->headless();
    // Editing has to start before the events are delivered, since the typed text goes to the
    // window's field editor and not straight into the field.
    field->startEditing();
    ASSERT_TRUE(field->isEditing());
    // A key press the desktop's input method takes, then the text it commits.
    Platform::InputEvent key;
    key.kind = Platform::InputEvent::KeyDown;
    key.window = panel->getWindow()->getPrivate();
    // The symbol is 0x1000000 plus the character 0x9332, which the next line gives as both the
    // plain and the unmodified character.
    key.keySymbol = 0x1009332;
    key.character = key.unmodifiedCharacter = 0x9332;
    // False means that the window did not use the key. The character arrives again within the
    // committed text, so a key that also typed it would make the field editor's text longer than
    // what was typed.
    EXPECT_FALSE(loop->deliverInputEvent(key)) << "the key is left to the input method";
    Platform::InputEvent text;
    text.kind = Platform::InputEvent::TextInput;
    text.window = panel->getWindow()->getPrivate();
    text.text = typed;
    loop->deliverInputEvent(text);
    // So far the text is only in the field editor; the Return key below ends the editing and hands
    // it to the program as its title.
    ASSERT_EQ(KTSystemTextForString(panel->getWindow()->getRootView()->getFieldEditor()->getString()), typed);
    Platform::InputEvent enter;
    enter.kind = Platform::InputEvent::KeyDown;
    enter.window = panel->getWindow()->getPrivate();
    enter.keySymbol = Platform::KeySymbol::Return;
    enter.character = enter.unmodifiedCharacter = '\r';
    // Unlike the key before, Return is taken by the window, so delivering it gives true.
    ASSERT_TRUE(loop->deliverInputEvent(enter));
    EXPECT_EQ(KTSystemTextForString(program()->getTitle()), typed);

    // The save panel offers the name as typed; the file goes where it answers,
    // into a folder named beyond ASCII too.
    const std::filesystem::path folder = std::filesystem::path(path("")) / "\u00dcber \u0417\u0430\u043f\u0438\u0441\u044c";
    // The folder has to exist before the save, and it starts empty, so the listing below shows
    // exactly what the save put there.
    std::filesystem::create_directories(folder);
    const std::string file = (folder / (typed + ".zphd")).string();
    Platform::HeadlessFileDialogs::shared().queueSaveAnswer(file);
    perform("save");
    ASSERT_EQ(Platform::HeadlessFileDialogs::shared().getSaveRecords().size(), 1u);
    EXPECT_EQ(Platform::HeadlessFileDialogs::shared().getSaveRecords()[0].name, typed + ".zphd");
    // Reads the names back from the file system instead of asking for the expected one. A name
    // altered on its way to the disk, or a second file left beside it, would both show.
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        written.push_back(entry.path().filename().string());
    EXPECT_EQ(written, std::vector<std::string>{typed + ".zphd"});

    // Read back through the open panel: the same name in the program and its field.
    perform("init");
    ASSERT_NE(KTSystemTextForString(program()->getTitle()), typed);
    Platform::HeadlessFileDialogs::shared().queueOpenAnswer({file});
    perform("load");
    EXPECT_EQ(KTSystemTextForString(program()->getTitle()), typed);
    ASSERT_NE(program()->getMappingForKey(60), nullptr);
    EXPECT_EQ(program()->getMappingForKey(60)->getGain(), 0.5f);
    // The field has to follow the loaded program too; after "init" it would otherwise keep showing
    // something other than the title.
    EXPECT_EQ(KTSystemTextForString(field->getStringValue()), typed);
}

TEST_F(ProgramFileTest, AProgramOfBankPhrasesPassesTheAllowedClassesOfItsFile)
{
    OVSoundbank* bank = addFixtureBank();
    ASSERT_NE(bank, nullptr);
    // The mapping is made from a file inside the bank, so the saved program holds a phrase that
    // refers to bank content and not to a file lying loose on the disk.
    ASSERT_NE(program()->makeMappingWithSoundFilePathAndKey(nullptr, member(bank, "/Phrases/A1.wav"), 60), nullptr);
    const std::string file = path("bank.zphd");
    Platform::HeadlessFileDialogs::shared().queueSaveAnswer(file);
    perform("save");
    perform("init");
    // Declared after the save and the "init", so that it gathers only what the load logs. An empty
    // log is the sign that reading the archive raised no complaint about a class.
    LogLines log;
    Platform::HeadlessFileDialogs::shared().queueOpenAnswer({file});
    perform("load");
    EXPECT_TRUE(log.lines.empty());
    ASSERT_NE(program()->getArrangementForKey(60), nullptr);
    EXPECT_EQ(program()->getArrangementForKey(60)->getAllSoundFilePaths()->getCount(), 1);

    // The phrase's own key-mapping file reads back the same way.
    controller->selectArrangementForKey(60);
    const std::string keyFile = path("bank.zphk");
    Platform::HeadlessFileDialogs::shared().queueSaveAnswer(keyFile);
    perform("saveKey");
    // "loadKey" maps onto the key of the selected row, so another row is chosen first: the phrase
    // saved from key 60 has to turn up on key 40. Rows are looked up by key because the two
    // numbers need not agree.
    table->selectRow(OVProcessorController::getTableViewRowForKey(40), false);
    Platform::HeadlessFileDialogs::shared().queueOpenAnswer({keyFile});
    perform("loadKey");
    ASSERT_NE(program()->getArrangementForKey(40), nullptr);
    EXPECT_EQ(program()->getArrangementForKey(40)->getAllSoundFilePaths()->getCount(), 1);
}

TEST_F(ProgramFileTest, CancelledPanelsAndForeignFilesLeaveTheProgram)
{
    mapPhrase(60);
    program()->setTitle(KTSTR("Kept"));
    // Kept to compare identity: a program replaced by an equal one would pass a check of title and
    // mappings but not this one.
    OVProgram* before = program();
    // One cancel is queued for each command. Neither may touch the program, which is checked with
    // the first file in the loop below.
    Platform::HeadlessFileDialogs::shared().queueCancel();
    perform("save");
    Platform::HeadlessFileDialogs::shared().queueCancel();
    perform("load");

    // Bytes of another program, an archive of another class, a missing file.
    const std::string foreign = path("foreign.zphd");
    // The stream is a temporary that closes at the end of the statement, so the bytes are on disk
    // before the load opens the file.
    std::ofstream(foreign) << "not an archive at all";
    KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
    // A proper archive whose root is a list, so it can be decoded and is turned down only for the
    // class of its root. The nullptr ends the list of objects.
    KTData* list = archiver->getDataForRootObject(KTList::createWithObjects(KTSTR("a"), nullptr));
    const std::string otherClass = path("list.zphd");
    std::ofstream(otherClass, std::ios::binary).write(static_cast<const char*>(list->getBytes()), list->getLength());
    for (const std::string& file : {foreign, otherClass, path("missing.zphd")}) {
        // The log starts anew and the alerts are cleared on each pass, so one line and one alert
        // are expected per file and not a growing number.
        LogLines log;
        eventLoop->headless()->clearShownAlerts();
        Platform::HeadlessFileDialogs::shared().queueOpenAnswer({file});
        perform("load");
        EXPECT_EQ(program(), before) << file;
        EXPECT_EQ(textOf(program()->getTitle()), "Kept") << file;
        // For the file that does not exist only the unchanged program is checked; the log line and
        // the alert are expected for the two files that can be read.
        if (file == path("missing.zphd"))
            continue;
        // Unreadable bytes and an archive of the wrong class end in the same message, as both
        // reach the instrument without giving a program.
        EXPECT_EQ(log.lines, std::vector<std::string>{"OVInstrument::setParameterState(): Not a OVProgram"}) << file;
        // The user is told, naming the file.
        ASSERT_EQ(alerts().size(), 1u) << file;
        EXPECT_NE(alerts()[0].text.find(file), std::string::npos) << alerts()[0].text;
    }

    // A program or a key that cannot be written is told as well: a folder
    // stands where the file would go (root may write anywhere else).
    const std::string unwritable = path("taken.zphd");
    std::filesystem::create_directories(unwritable);
    eventLoop->headless()->clearShownAlerts();
    Platform::HeadlessFileDialogs::shared().queueSaveAnswer(unwritable);
    perform("save");
    ASSERT_EQ(alerts().size(), 1u);
    // The title names the file; the text says why it could not be written.
    EXPECT_NE(alerts()[0].title.find(unwritable), std::string::npos) << alerts()[0].title;
    EXPECT_EQ(alerts()[0].text, "The file is a folder.");
    // "saveKey" writes the mapping of the selected key, so key 60 has to be selected before the
    // save can get as far as the folder in its way.
    controller->selectArrangementForKey(60);
    eventLoop->headless()->clearShownAlerts();
    const std::string unwritableKey = path("taken.zphk");
    std::filesystem::create_directories(unwritableKey);
    Platform::HeadlessFileDialogs::shared().queueSaveAnswer(unwritableKey);
    perform("saveKey");
    EXPECT_EQ(alerts().size(), 1u);
    // A file that holds no key, opened onto a row.
    table->selectRow(OVProcessorController::getTableViewRowForKey(40), false);
    eventLoop->headless()->clearShownAlerts();
    Platform::HeadlessFileDialogs::shared().queueOpenAnswer({otherClass});
    perform("loadKey");
    EXPECT_EQ(alerts().size(), 1u);
    // Key 40 was empty before, so the refused file must not leave even a bare mapping on it.
    EXPECT_EQ(program()->getMappingForKey(40), nullptr);
    EXPECT_EQ(program(), before);
}

TEST_F(ProgramFileTest, TheDefaultProgramMenuListsTheFoldersOfOneBankOrTheBanksByTitle)
{
    // No bank: an empty menu.
    EXPECT_TRUE(menuTitles(comboBox->getDefaultProgramMenu()).empty());
    // These files are plain text and no phrases, yet their folders are listed: the menu is built
    // from the folder tree without looking at what the files hold.
    OVSoundbank* strings = addBank("strings", {}, {{"/Violins/Solo/a.txt", "x"}, {"/Violins/Tutti/b.txt", "x"}, {"/Celli/c.txt", "x"}});
    ASSERT_NE(strings, nullptr);
    KTMenu* one = comboBox->getDefaultProgramMenu();
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(menuTitles(one).size(), 2u);
    // Nested folders give nested menus; only folders without folders are chosen.
    for (int i = 0; i < one->getItemCount(); ++i) {
        KTMenuItem* item = one->getItemAtIndex(i);
        if (textOf(item->getTitle()) == "Violins") {
            EXPECT_TRUE(item->hasSubmenu());
            EXPECT_EQ(menuTitles(item->getSubmenu()).size(), 2u);
            // Either of the two leaves would do, since both stand for folders without folders. The
            // item carries its folder under "path", where the command finds it once the item is
            // chosen.
            KTMenuItem* leaf = item->getSubmenu()->getItemAtIndex(0);
            EXPECT_EQ(textOf(leaf->getActionName()), "chooseDefaultProgram");
            EXPECT_NE(leaf->getUserInfo()->getObjectForKey(KTSTR("path")), nullptr);
        } else {
            EXPECT_EQ(textOf(item->getTitle()), "Celli");
            EXPECT_FALSE(item->hasSubmenu());
        }
    }
    ASSERT_NE(addBank("brass", {}, {{"/Horns/h.txt", "x"}}), nullptr);
    // With a second bank the top level changes from folders to bank titles, in the order the banks
    // were added.
    EXPECT_EQ(menuTitles(comboBox->getDefaultProgramMenu()), (std::vector<std::string>{"strings", "brass"}));
}

TEST_F(ProgramFileTest, ASingleBankWithoutFoldersGivesNoMenu)
{
    ASSERT_NE(addBank("flat", {{"/a.wav", 220.0}}), nullptr);
    // Compared as a pointer, because menuTitles() would report an empty menu and a null one alike.
    EXPECT_EQ(comboBox->getDefaultProgramMenu(), nullptr);
}

TEST_F(ProgramFileTest, ADefaultProgramMapsTheFolderFromKey36WithoutGapsOverOtherFiles)
{
    // The tones 1, 3 and 5 can be mapped; the text file 2 and the broken 4.wav lie between them in
    // the folder. Skipped files use up no key, so the three take 36, 37 and 38 instead of 36, 38
    // and 40.
    OVSoundbank* bank = addBank("kit", {{"/Kit/1.wav", 220.0}, {"/Kit/3.wav", 240.0}, {"/Kit/5.wav", 260.0}},
        {{"/Kit/2.txt", "text"}, {"/Kit/4.wav", "RIFF but nothing after it"}});
    ASSERT_NE(bank, nullptr);
    // A mapping from before, which the default program has to replace: were it kept, the count
    // below would be 4 instead of 3.
    mapPhrase(70);
    KTRef<KTMenuItem> item = KTRef<KTMenuItem>::adopt(KTNewObject<KTMenuItem>());
    // Gives the item the folder just as the combo box does for its own menu, so the command can be
    // performed without opening a menu.
    comboBox->setupDefaultProgramMenu(item.get(), member(bank, "/Kit"));
    perform("chooseDefaultProgram", item.get());
    EXPECT_EQ(textOf(program()->getTitle()), "Kit");
    EXPECT_EQ(mappedKeyCount(), 3);
    for (int key : {36, 37, 38})
        EXPECT_NE(program()->getMappingForKey(uint8_t(key)), nullptr) << key;
    EXPECT_EQ(controller->getSelectedKeyMapping(), program()->getMappingForKey(36));

    // A menu item without a folder does nothing.
    KTRef<KTMenuItem> bankItem = KTRef<KTMenuItem>::adopt(KTNewObject<KTMenuItem>());
    // "path" is set here, but to the bank itself instead of a folder's path, so the entry's
    // presence alone is not enough for the command to act.
    bankItem->getUserInfo()->setObjectForKey(bank, KTSTR("path"));
    perform("chooseDefaultProgram", bankItem.get());
    EXPECT_EQ(textOf(program()->getTitle()), "Kit");
}

TEST_F(ProgramFileTest, AHundredPhrasesFillKeys36To127AndNoFurther)
{
    OVSoundbank* bank = addBankOfManyPhrases("hundred", "/Hundred", 100);
    ASSERT_NE(bank, nullptr);
    KTRef<KTMenuItem> item = KTRef<KTMenuItem>::adopt(KTNewObject<KTMenuItem>());
    comboBox->setupDefaultProgramMenu(item.get(), member(bank, "/Hundred"));
    perform("chooseDefaultProgram", item.get());
    // Keys 36 to 127 are 127 - 36 + 1 = 92 keys, so the last 8 of the 100 phrases find no place
    // and are left out.
    EXPECT_EQ(mappedKeyCount(), 92);
    for (int key = 36; key <= 127; ++key)
        ASSERT_NE(program()->getMappingForKey(uint8_t(key)), nullptr) << key;
    // The phrases keep their folder's order: key 127 holds the 92nd.
    KTList* files = program()->getArrangementForKey(127)->getAllSoundFilePaths();
    ASSERT_EQ(files->getCount(), 1);
    // Key 127 is 91 steps above key 36. The file names count from 000, so the 92nd phrase is
    // 091.wav.
    EXPECT_EQ(textOf(static_cast<KTFilePath*>(files->getObjectAtIndex(0))->getLastPathComponent()), "091.wav");
}

TEST_F(ProgramFileTest, AKeyMappingFileReadsBackOntoTheSelectedRowsKey)
{
    OVKeyMapping* mapping = mapPhrase(60);
    // The fractional settings all differ, so two of them exchanged in the file would show, and
    // each is exact in binary floating point, which allows the checks for equality below.
    mapping->setGain(0.5f);
    mapping->setPanorama(0.75f);
    mapping->setTitle(KTSTR("Lead.wav"));
    mapping->setTempoFactor(2.0);
    mapping->setQuantizeFactor(0.25f);
    mapping->setFormant(-0.5f);
    mapping->setFirstOutputChannelndex(2);
    controller->selectArrangementForKey(60);
    const std::string file = path("lead.zphk");
    Platform::HeadlessFileDialogs::shared().queueSaveAnswer(file);
    perform("saveKey");
    ASSERT_EQ(Platform::HeadlessFileDialogs::shared().getSaveRecords().size(), 1u);
    // The offered name drops the title's ".wav" before taking ".zphk", while the title inside the
    // file stays "Lead.wav", as the check after the load shows.
    EXPECT_EQ(Platform::HeadlessFileDialogs::shared().getSaveRecords()[0].name, "Lead.zphk");

    table->selectRow(OVProcessorController::getTableViewRowForKey(50), false);
    Platform::HeadlessFileDialogs::shared().queueOpenAnswer({file});
    perform("loadKey");
    OVKeyMapping* loaded = program()->getMappingForKey(50);
    ASSERT_NE(loaded, nullptr);
    // The file was saved from key 60; the mapping takes the key of the row it is loaded onto, not
    // the one it had.
    EXPECT_EQ(loaded->getKey(), 50);
    EXPECT_EQ(loaded->getGain(), 0.5f);
    EXPECT_EQ(loaded->getPanorama(), 0.75f);
    EXPECT_EQ(textOf(loaded->getTitle()), "Lead.wav");
    EXPECT_EQ(loaded->getTempoFactor(), 2.0);
    EXPECT_EQ(loaded->getQuantizeFactor(), 0.25f);
    EXPECT_EQ(loaded->getFormant(), -0.5f);
    EXPECT_EQ(loaded->getFirstOutputChannelndex(), 2);
    EXPECT_EQ(controller->getSelectedKeyMapping(), loaded);
}

TEST_F(ProgramFileTest, AnArrangementFileKeepsTheKeysSettingsAndTakesTheFileName)
{
    OVKeyMapping* before = mapPhrase(62);
    // 0.4 is not exact in binary, but the same float value is carried over without arithmetic, so
    // it still compares equal.
    before->setGain(0.4f);
    KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
    // Archives a bare phrase without a key mapping around it. The file then has no gain or title
    // of its own to offer, and these must come from the key's old mapping and from the file name.
    KTData* data = archiver->getDataForRootObject(makePhrase());
    const std::string file = path("Bare Phrase.zphk");
    std::ofstream(file, std::ios::binary).write(static_cast<const char*>(data->getBytes()), data->getLength());
    table->selectRow(OVProcessorController::getTableViewRowForKey(62), false);
    Platform::HeadlessFileDialogs::shared().queueOpenAnswer({file});
    perform("loadKey");
    OVKeyMapping* loaded = program()->getMappingForKey(62);
    ASSERT_NE(loaded, nullptr);
    // The load puts a new mapping in the old one's place. The old pointer is only compared here
    // and not followed, as the program may have let go of its object.
    EXPECT_NE(loaded, before);
    EXPECT_EQ(loaded->getGain(), 0.4f);
    EXPECT_EQ(textOf(loaded->getTitle()), "Bare Phrase");

    // Without a selected row nothing is mapped.
    table->deselectAllRows();
    Platform::HeadlessFileDialogs::shared().queueOpenAnswer({file});
    perform("loadKey");
    // Only key 62 is still mapped: without a row there is no key to load onto, and the command
    // must not pick one itself.
    EXPECT_EQ(mappedKeyCount(), 1);
}

TEST_F(ProgramFileTest, AFolderChosenInThePanelsComboBoxBecomesTheProgram)
{
    // This test needs the combo box inside the panel, because the choice has to travel from the
    // menu item through the views to the controller, which perform() would bypass.
    OVProgramComboBox* panelComboBox = programComboBox();
    ASSERT_NE(panelComboBox, nullptr);
    OVSoundbank* bank = addBank("kit", {{"/Kit/1.wav", 220.0}, {"/Kit/2.wav", 240.0}}, {{"/Pads/p.txt", "x"}});
    ASSERT_NE(bank, nullptr);
    // One bank: its folders at the top of the menu.
    KTRef<KTMenu> menu = KTRef<KTMenu>::retain(panelComboBox->createMenu());
    ASSERT_EQ(menuTitles(menu.get()), (std::vector<std::string>{"Kit", "Pads"}));
    // The item goes to the combo box and from there up to the panel's controller.
    menu->getItemAtIndex(0)->sendAction();
    EXPECT_EQ(textOf(program()->getTitle()), "Kit");
    // The bank's two tones in "Kit" make two mappings; the text file in "Pads" belongs to the
    // folder that was not chosen.
    EXPECT_EQ(mappedKeyCount(), 2);
    EXPECT_NE(program()->getMappingForKey(36), nullptr);
}


// A program of the user's own recordings, saved in a folder that is then
// moved, opened again through the window's Open: the recordings are found
// where they moved along with it, without a question; a recording that is
// really gone is asked for, and each answer does what it says.
class MovedProgramFileTest : public ProgramFileTest {
protected:
    void TearDown() override
    {
        // The relocation state is static and outlasts a test. Without the reset, a folder learned
        // from one test's answer could settle a question that the next one expects to be asked.
        QVSourceWavePool::_resetRelocationState();
        ProgramFileTest::TearDown();
    }
    // folder/prog.zphd playing folder/take.wav on key 60 and folder/other.wav
    // on key 61, saved through the window.
    std::string saveProgramOfRecordings(const std::filesystem::path& folder)
    {
        std::filesystem::create_directories(folder);
        // The helper returns a value, so its checks use EXPECT: the ASSERT macros return without
        // one and compile only in functions returning void.
        EXPECT_TRUE(writeTone((folder / "take.wav").string(), 0.6, 220.0));
        EXPECT_TRUE(writeTone((folder / "other.wav").string(), 0.6, 330.0));
        EXPECT_NE(program()->makeMappingWithSoundFilePathAndKey(nullptr, posixFilePath((folder / "take.wav").string()), 60), nullptr);
        EXPECT_NE(program()->makeMappingWithSoundFilePathAndKey(nullptr, posixFilePath((folder / "other.wav").string()), 61), nullptr);
        program()->setTitle(KTSTR("Mine"));
        const std::string file = (folder / "prog.zphd").string();
        Platform::HeadlessFileDialogs::shared().queueSaveAnswer(file);
        perform("save");
        // Leaves the window with an empty program, so titles and recordings seen later come from
        // opening the file. The returned path holds only until a test moves the folder.
        perform("init");
        return file;
    }
    // The recording key's phrase plays, or none when it plays nothing.
    std::string recordingOfKey(int key)
    {
        // Follows the mapping to its phrase, that phrase's first track, its melody and the wave
        // segments, and gives the path of the first segment that has a source wave. A gap anywhere
        // on the way gives an empty string, so an unmapped key and a silent one look the same.
        OVKeyMapping* mapping = program()->getMappingForKey(uint8_t(key));
        QVArrangement* phrase = mapping ? mapping->getArrangement() : nullptr;
        QVTrack* track = phrase && phrase->getTracks()->getCount() > 0 ? static_cast<QVTrack*>(phrase->getTracks()->getObjectAtIndex(0)) : nullptr;
        KTList* segments = track ? track->getMelody()->getWaveSegments() : nullptr;
        for (int i = 0; segments && i < segments->getCount(); ++i)
            if (QVSourceWave* wave = static_cast<QVWaveSegment*>(segments->getObjectAtIndex(i))->getSourceWave())
                return textOf(wave->getSoundFilePosixPath());
        return "";
    }
    void open(const std::string& file, std::vector<std::vector<std::string>> panelAnswers = {})
    {
        // Alerts are cleared so that a test counts only those of this opening. The queue is served
        // in order: the program file comes first, then the answers for panels that ask for
        // recordings. Answers to alerts have to be queued by the caller beforehand.
        eventLoop->headless()->clearShownAlerts();
        Platform::HeadlessFileDialogs::shared().queueOpenAnswer({file});
        for (const auto& answer : panelAnswers)
            Platform::HeadlessFileDialogs::shared().queueOpenAnswer(answer);
        perform("load");
    }
};

TEST_F(MovedProgramFileTest, TheWindowOpensAMovedProgramWithItsRecordingsWithoutAQuestion)
{
    const std::filesystem::path root = path("");
    saveProgramOfRecordings(root / "A");
    const std::filesystem::path moved = root / "Z\u00e9phyr \u9332\u97f3/B";
    // Only the parent is created: the rename gives the folder its new name and needs the place
    // above it to exist. Program and recordings move together, so the paths saved in the program
    // lead nowhere afterwards.
    std::filesystem::create_directories(moved.parent_path());
    std::filesystem::rename(root / "A", moved);
    open((moved / "prog.zphd").string());
    EXPECT_EQ(alerts().size(), 0u) << (alerts().empty() ? "" : alerts()[0].text);
    EXPECT_EQ(textOf(program()->getTitle()), "Mine");
    EXPECT_EQ(recordingOfKey(60), (moved / "take.wav").string());
    EXPECT_EQ(recordingOfKey(61), (moved / "other.wav").string());
}

TEST_F(MovedProgramFileTest, AMissingRecordingIsAskedForAndEachAnswerDoesWhatItSays)
{
    const std::filesystem::path root = path("");
    const std::string file = saveProgramOfRecordings(root / "A");
    // The recordings alone moved elsewhere: nothing beside the program.
    std::filesystem::create_directories(root / "Elsewhere");
    std::filesystem::rename(root / "A/take.wav", root / "Elsewhere/take.wav");
    // Each recording has a .qvd file beside it by now, which moves along. This form of rename
    // throws when its source does not exist, so these lines also rely on that file having been
    // written.
    std::filesystem::rename(root / "A/take.wav.qvd", root / "Elsewhere/take.wav.qvd");
    std::filesystem::rename(root / "A/other.wav", root / "Elsewhere/other.wav");
    std::filesystem::rename(root / "A/other.wav.qvd", root / "Elsewhere/other.wav.qvd");
    program()->setTitle(KTSTR("Before"));
    OVProgram* before = program();

    // "Cancel": the window stays as it was, and nothing more is said.
    eventLoop->headless()->queueAlertAnswer(Platform::AlertCancelButton);
    open(file);
    // Two recordings cannot be found but only one question appears: "Cancel" ends the opening at
    // the first one.
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0].title, "Open Arrangement");
    EXPECT_EQ(alerts()[0].text, "Cannot locate sound file take.wav.");
    EXPECT_EQ(alerts()[0].defaultButton, "Choose Sound File");
    EXPECT_EQ(alerts()[0].cancelButton, "Cancel");
    EXPECT_EQ(alerts()[0].otherButton, "Drop notes");
    EXPECT_EQ(program(), before);
    EXPECT_EQ(textOf(program()->getTitle()), "Before");

    // "Drop notes" for both: the program opens with its keys silent, and says so.
    eventLoop->headless()->queueAlertAnswer(Platform::AlertOtherButton);
    // One answer for each recording, as dropping the notes of the first settles nothing for the
    // second.
    eventLoop->headless()->queueAlertAnswer(Platform::AlertOtherButton);
    open(file);
    EXPECT_EQ(textOf(program()->getTitle()), "Mine");
    EXPECT_EQ(recordingOfKey(60), "");
    std::vector<std::string> texts;
    for (const auto& alert : alerts())
        texts.push_back(alert.text);
    // Two questions and then two notices make four alerts, so the notices are at 2 and 3. The
    // count is asserted first because the lines below index into the list.
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[2], "The program plays without the recording " + (root / "A/take.wav").string() + ", which cannot be found: key 60 is silent.");
    EXPECT_EQ(texts[3], "The program plays without the recording " + (root / "A/other.wav").string() + ", which cannot be found: key 61 is silent.");

    // "Choose Sound File": the one chosen plays, and the other recording of
    // the same old folder is found below the new one without a question.
    perform("init");
    // A single answer is queued although both recordings are gone. The panel's choice of
    // Elsewhere/take.wav shows the new folder, in which other.wav is then found; a second question
    // would raise the alert count to 2.
    eventLoop->headless()->queueAlertAnswer(Platform::AlertDefaultButton);
    open(file, {{(root / "Elsewhere/take.wav").string()}});
    EXPECT_EQ(alerts().size(), 1u);
    EXPECT_EQ(textOf(program()->getTitle()), "Mine");
    EXPECT_EQ(recordingOfKey(60), (root / "Elsewhere/take.wav").string());
    EXPECT_EQ(recordingOfKey(61), (root / "Elsewhere/other.wav").string());
}

} // namespace
