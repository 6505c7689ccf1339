// The dictionary editor: importing and naming, moving and grouping entries,
// renaming, its context menu, dragging out and dropping in, and the reports
// of failed imports and exports.
#include "KTEditorsTestSupport.h"

#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"
#include "KTUserInterface/Editors/KTDictionaryEditor.h"
#include "KTUserInterface/Editors/KTDictionaryEditorAssoc.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Pasteboard/KTPasteboard.h"
#include "KTUserInterface/Tables/KTOutlineView.h"
#include "KTUserInterface/Tables/KTTableColumn.h"
#include "Platform/Events/PlatformFileDialogs.h"
#include "Platform/Files/PlatformSpecialFolders.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <sys/stat.h>

namespace {

// The returned object is created on the first call and shared by later ones. The static pointer
// keeps the creation reference, so editors from different tests can hold the type without one
// test's cleanup freeing it.
KTFileType* testFileType()
{
    static KTFileType* type = [] {
        KTFileType* made = KTNewObject<KTFileType>();
        made->setIdentifier(KTSTR("org.zephra.test.tree"));
        made->addExtension(KTSTR("wqpreset"));
        return made;
    }();
    return type;
}

// A tree from a list of names: "name" is a text entry, "name/" opens a folder
// that the following names fill until ")" closes it.
KTDictionary* tree(std::initializer_list<const char*> names)
{
    KTDictionary* root = KTDictionary::create();
    // A stack of the folders still being filled, with the root at the bottom. The list {"f/", "x",
    // ")", "h"} pushes f, puts x into it, pops f and then puts h beside f in the root.
    std::vector<KTDictionary*> open{root};
    for (const char* name : names) {
        std::string text = name;
        if (text == ")") {
            // A ")" must match an earlier "name/". One too many would pop the root and leave
            // nothing for open.back() to return.
            open.pop_back();
            continue;
        }
        // Names must not be empty, because back() on an empty string is undefined.
        if (text.back() == '/') {
            KTDictionary* folder = KTDictionary::create();
            open.back()->setObjectForKey(folder, KTString::createWithCString(text.substr(0, text.size() - 1).c_str()));
            open.push_back(folder);
            continue;
        }
        // The value repeats the name the entry started with, so a test can still tell which entry
        // it looks at after an import or a move has put it under another key.
        open.back()->setObjectForKey(KTString::createWithFormat("value of %s", name), KTString::createWithCString(name));
    }
    return root;
}

// Puts an editor into the control test's view and lets tests call its actions directly. The editor
// changes the dictionary in place, so tests read results from `shown` rather than from the editor,
// and use the outline to check rows and selection.
class DictionaryEditorTest : public ControlTest {
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        // Queued dialog answers live in a shared object that outlasts the fixture. They are
        // cleared here and again in TearDown, so an answer left unused by one test can't be taken
        // by the next.
        Platform::HeadlessFileDialogs::shared().reset();
        editor->setFileType(testFileType());
        editor->setClassname(KTSTR("TestSong"));
        add(editor->getView(), KTMakeRect(0, 0, 352, 243));
        // The process id keeps test processes that run at the same time out of one another's
        // files.
        files = std::filesystem::temp_directory_path() / ("kt-dictionary-editor-" + std::to_string(getpid()));
        std::filesystem::create_directories(files);
    }
    void TearDown() override
    {
        // The editor is told that its hierarchy is going while its view is still in place. The
        // base class is torn down last, the reverse of SetUp, because the view was added to what
        // the base class set up.
        editor->responderHierarchyWillBeReleased();
        editor->getView()->removeFromSuperview();
        std::filesystem::remove_all(files);
        Platform::HeadlessFileDialogs::shared().reset();
        ControlTest::TearDown();
    }
    void show(KTDictionary* root)
    {
        // The fixture holds its own reference to the root, so a test can go on reading it however
        // the editor treats its own. A second call in the same test releases the previous root.
        KTAssign(shown, root);
        editor->setRootObject(root);
    }
    KTOutlineView* outline() { return editor->getOutlineView(); }
    KTDictionaryEditorAssoc* association() { return KTCast<KTDictionaryEditorAssoc>(outline()->getOutlineViewDataSource()); }
    // Looks through the visible rows, so an entry inside a collapsed folder is not found until
    // that folder is expanded. If two visible rows share a title, the first in the list is
    // returned. A miss records a test failure and returns null, which the callers pass on
    // unchecked.
    KTDictionaryEditorAssocItem* item(const char* title)
    {
        KTList* items = outline()->getVisibleItems();
        for (int i = 0; items && i < items->getCount(); i++) {
            auto* candidate = static_cast<KTDictionaryEditorAssocItem*>(items->getObjectAtIndex(i));
            if (candidate->getTitle()->isEqualToCString(title))
                return candidate;
        }
        ADD_FAILURE() << "no visible item " << title;
        return nullptr;
    }
    void select(std::initializer_list<const char*> titles)
    {
        KTList* items = KTList::createWithObjects(nullptr);
        for (const char* title : titles)
            items->addObject(item(title));
        outline()->setSelectedItems(items);
        // Selecting rows from code is followed by an explicit update of the display group the
        // association maintains. Actions such as performGroup and performExport take no items as
        // arguments and depend on the selection made here.
        association()->updateMaintainedDisplayGroup(true);
    }
    // Only collects the items and leaves the outline's selection alone. The move tests hand this
    // list straight to moveObjectsToRow.
    KTList* selectionOf(std::initializer_list<const char*> titles)
    {
        KTList* items = KTList::createWithObjects(nullptr);
        for (const char* title : titles)
            items->addObject(item(title));
        return items;
    }

    KTRef<KTDictionaryEditor> editor = KTRef<KTDictionaryEditor>::adopt(KTNewObject<KTDictionaryEditor>());
    KTDictionary* shown = nullptr;
    std::filesystem::path files;

    // A destructor's body runs before the members are destroyed, so the fixture's reference to the
    // dictionary goes first and the editor after it.
    ~DictionaryEditorTest() override { KTReleaseAndClear(shown); }
};

// N and N1 are both taken, so the imported N becomes N2, while O is free and keeps its name.
// Imported entries follow the existing ones in the order of the archive.
TEST_F(DictionaryEditorTest, AnImportedNameThatIsTakenGetsTheFirstFreeNumber)
{
    show(tree({"N", "N1", "M"}));
    writeArchive(tree({"N", "O"}), files / "in.wqpreset");
    // The answer has to be queued before performImport, which asks for the file while it runs.
    Platform::HeadlessFileDialogs::shared().queueOpenAnswer({(files / "in.wqpreset").string()});
    editor->performImport();
    EXPECT_EQ(keysOf(shown), (std::vector<std::string>{"N", "N1", "M", "N2", "O"}));
    EXPECT_STREQ(static_cast<KTString*>(shown->getObjectForKey(KTSTR("N2")))->getCString(), "value of N");
    EXPECT_EQ(outline()->getVisibleItems()->getCount(), 5) << "the outline shows the imported entries";
}

// The cases fail at different depths: bytes that are no archive, XML that breaks off, a sound
// archive whose root is a list, and a dictionary that holds an object of a class the import
// doesn't accept. In each case the shown entries stay as they were and exactly one alert appears.
TEST_F(DictionaryEditorTest, AFileThatHoldsNoDictionaryIsReportedAndImportsNothing)
{
    AlertRecorder alerts;
    KTRef<TestSong> song = KTRef<TestSong>::retain(TestSong::create("outside", 1, 1));
    KTDictionary* holdsASong = KTDictionary::createWithObjectsAndKeys(song.get(), KTSTR("song"), nullptr);
    const struct {
        const char* name;
        std::function<void(const std::filesystem::path&)> write;
    } cases[] = {
        {"garbage", [](const std::filesystem::path& p) { writeBytes(p, "\x01\x02not an archive"); }},
        {"truncated", [](const std::filesystem::path& p) { writeBytes(p, "<?xml version=\"1.0\"?><plist><dict><key>objects</key>"); }},
        {"a list", [](const std::filesystem::path& p) { writeArchive(KTList::createWithObjects(KTSTR("x"), nullptr), p); }},
        {"a class outside the allow-list", [&](const std::filesystem::path& p) { writeArchive(holdsASong, p); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorded texts add up while the recorder lives, so they are emptied for each case to
        // make the count of 1 belong to that case alone.
        AlertRecorder::texts().clear();
        show(tree({"a"}));
        const std::filesystem::path path = files / "bad.wqpreset";
        // The cases share one file name. Removing the previous file means that a failed write
        // can't leave an earlier case's bytes to be imported.
        std::filesystem::remove(path);
        c.write(path);
        Platform::HeadlessFileDialogs::shared().queueOpenAnswer({path.string()});
        editor->performImport();
        EXPECT_EQ(keysOf(shown), std::vector<std::string>{"a"});
        EXPECT_EQ(AlertRecorder::texts().size(), 1u);
    }
}

// Moving a and b down to d puts a directly above d and then b above a, which gives c, b, a, d, e.
// Moving d and e up to b puts d above b and e between them, which gives a, d, e, b, c.
TEST_F(DictionaryEditorTest, MovedItemsFromAboveEndReversedAboveTheRowAndFromBelowKeepTheirOrder)
{
    const struct {
        std::initializer_list<const char*> moved;
        const char* target;
        std::vector<std::string> expected;
    } cases[] = {
        {{"a", "b"}, "d", {"c", "b", "a", "d", "e"}},
        {{"d", "e"}, "b", {"a", "d", "e", "b", "c"}},
    };
    for (const auto& c : cases) {
        show(tree({"a", "b", "c", "d", "e"}));
        // Items and rows are looked up after show(), because a new root brings new items and those
        // of the previous case no longer apply.
        ASSERT_TRUE(association()->moveObjectsToRow(selectionOf(c.moved), outline()->getRowForItem(item(c.target))));
        EXPECT_EQ(keysOf(shown), c.expected);
        EXPECT_STREQ(static_cast<KTString*>(shown->getObjectForKey(KTSTR("a")))->getCString(), "value of a") << "values move with their names";
        EXPECT_EQ(outline()->getSelectedItems()->getCount(), 2) << "the moved items stay selected";
    }
}

TEST_F(DictionaryEditorTest, AFolderIsNeverMovedIntoItsOwnSubtree)
{
    show(tree({"f/", "x", "g/", "y", ")", ")", "h"}));
    // The order matters: g becomes a visible row only once f is expanded, and item() finds visible
    // rows only.
    outline()->expandItem(item("f"));
    outline()->expandItem(item("g"));
    // x lies directly in f and y one folder deeper, in g. The refusal must therefore look at every
    // folder above the target, not just its parent.
    for (const char* target : {"x", "y"}) {
        SCOPED_TRACE(target);
        EXPECT_FALSE(association()->moveObjectsToRow(selectionOf({"f"}), outline()->getRowForItem(item(target))));
        EXPECT_EQ(keysOf(shown), (std::vector<std::string>{"f", "h"}));
        EXPECT_EQ(keysOf(KTCast<KTDictionary>(shown->getObjectForKey(KTSTR("f")))), (std::vector<std::string>{"x", "g"}));
    }
}

// The new folder is made in f, where x and y lie, and not in the root, whose keys stay f and h.
// "New Group" is taken there, so it becomes "New Group1", and the existing group keeps its
// content.
TEST_F(DictionaryEditorTest, GroupingInAFolderNamesTheNewFolderAfterTheTakenOnes)
{
    show(tree({"f/", "x", "y", "New Group/", "kept", ")", ")", "h"}));
    outline()->expandItem(item("f"));
    select({"x", "y"});
    editor->performGroup();
    auto* folder = KTCast<KTDictionary>(shown->getObjectForKey(KTSTR("f")));
    EXPECT_EQ(keysOf(shown), (std::vector<std::string>{"f", "h"}));
    EXPECT_EQ(keysOf(folder), (std::vector<std::string>{"New Group", "New Group1"}));
    EXPECT_EQ(keysOf(KTCast<KTDictionary>(folder->getObjectForKey(KTSTR("New Group1")))), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(keysOf(KTCast<KTDictionary>(folder->getObjectForKey(KTSTR("New Group")))), std::vector<std::string>{"kept"});
}

TEST_F(DictionaryEditorTest, TheContextMenuOffersImportAndExportOnlyWithAFileType)
{
    for (bool withType : {true, false}) {
        // The fixture's editor already has a file type, so each round makes an editor of its own.
        KTRef<KTDictionaryEditor> other = KTRef<KTDictionaryEditor>::adopt(KTNewObject<KTDictionaryEditor>());
        if (withType)
            other->setFileType(testFileType());
        // Called for its effect, not its result: the view is asked for once the file type is
        // settled and before the outline's menu is read.
        other->getView();
        std::vector<std::string> titles;
        KTMenu* menu = other->getOutlineView()->getContextMenu();
        for (int i = 0; i < menu->getItemCount(); i++)
            titles.push_back(menu->getItemAtIndex(i)->getTitle()->getCString());
        EXPECT_EQ(titles, withType ? (std::vector<std::string>{"Group", "Remove", "Export", "Import"})
                                   : (std::vector<std::string>{"Group", "Remove"}));
        EXPECT_EQ(other->validateActionName(KTSTR("performImport")), withType);
        // Without a type the menu lacks both commands and validation refuses the import. Calling
        // the actions directly stops at an assertion on _fileType.
        if (!withType) {
            EXPECT_EQ(failedAssertion([&] { other->performImport(); }), "_fileType");
            EXPECT_EQ(failedAssertion([&] { other->performExport(); }), "_fileType");
        }
        other->responderHierarchyWillBeReleased();
    }
}

TEST_F(DictionaryEditorTest, RenamingKeepsTheOrderSetsTheTitleKeyAndNeverReplacesAnotherEntry)
{
    KTDictionary* root = tree({"a", "c"});
    root->setObjectForKey(TestAlbum::create("b"), KTSTR("b"));
    // A new key goes to the end, giving a, c, b. Moving b to index 1 puts it in the middle, where
    // a rename that removed and appended the entry would show up as a changed order.
    root->moveObjectForKeyToIndex(KTSTR("b"), 1);
    show(root);
    editor->setTitleKey(KTSTR("name"));
    KTTableColumn* names = outline()->getTableColumnAtIndex(0);
    // The rename changes three things together: the dictionary key, the title shown in the
    // outline, and the album's _name, which is reached through the title key "name".
    association()->setValueForOutlineViewItem(outline(), KTSTR("z"), item("b"), names);
    EXPECT_EQ(keysOf(shown), (std::vector<std::string>{"a", "z", "c"}));
    EXPECT_STREQ(static_cast<TestAlbum*>(shown->getObjectForKey(KTSTR("z")))->_name->getCString(), "z");
    EXPECT_STREQ(static_cast<KTString*>(association()->getValueForOutlineViewItem(outline(), item("z"), names))->getCString(), "z");

    // The name a belongs to another entry, so the rename is refused and c keeps its key.
    association()->setValueForOutlineViewItem(outline(), KTSTR("a"), item("c"), names);
    EXPECT_EQ(keysOf(shown), (std::vector<std::string>{"a", "z", "c"})) << "the entry named a is not lost";
}

TEST_F(DictionaryEditorTest, ADragCarriesTheItemsAndAFileInTheProcessesOwnFolder)
{
    show(tree({"a", "b"}));
    select({"b"});
    KTPasteboard* pasteboard = KTPasteboard::getDragPasteboard();
    ASSERT_TRUE(association()->tableViewWillProvideSelectedObjects(outline(), pasteboard));
    KTList* types = pasteboard->getTypes();
    EXPECT_TRUE(types->containsObject(KTSTR("WQDictionaryEditorPboardType")));
    // The answer follows what the pasteboard holds: 16 with the editor's own item type, 1 with a
    // file path alone and 0 when it is empty.
    EXPECT_EQ(association()->tableViewWillUpdateDraging(outline(), pasteboard, 0), 16);

    auto* filePath = KTCast<KTFilePath>(pasteboard->getObjectForType(KTSTR("KTPosixPathPboardType")));
    ASSERT_NE(filePath, nullptr);
    KTString* path = filePath->getPosixPath();
    const std::string folder = Platform::getProcessTemporaryDirectory();
    // The file name joins the class name given in SetUp, "TestSong", with the extension of the
    // test file type.
    EXPECT_EQ(KTSystemTextForString(path), folder + "/TestSong.wqpreset");
    EXPECT_NE(folder, std::filesystem::temp_directory_path().string()) << "not the shared temporary folder";
    struct stat info{};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    // The mask drops the bits for the kind of file. What remains must be 0700, which gives access
    // to the owner and to no group or other user.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // The file holds the dragged entry and drops into another editor.
    KTData* data = KTData::createWithContentsOfFile(KTFilePath::createWithPosixPath(path));
    EXPECT_EQ(keysOf(editor->getDictionaryFromArchiveData(data)), std::vector<std::string>{"b"});

    pasteboard->reset();
    pasteboard->setObjectForType(filePath, KTSTR("KTPosixPathPboardType"), 0);
    EXPECT_EQ(association()->tableViewWillUpdateDraging(outline(), pasteboard, 0), 1);
    pasteboard->reset();
    EXPECT_EQ(association()->tableViewWillUpdateDraging(outline(), pasteboard, 0), 0);
}

TEST_F(DictionaryEditorTest, ADragWritesItsFileIntoAFolderNamedBeyondASCII)
{
    show(tree({"a", "b"}));
    select({"b"});
    // The folder a drop names comes from the system, in UTF-8.
    const std::filesystem::path folder = files / "M\xC3\xBCsik \xE9\x8C\xB2\xE9\x9F\xB3";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(association()->pasteboardRequestsWriteToFile(KTPasteboard::getDragPasteboard(), KTStringForSystemText(folder.c_str())));
    KTData* data = KTData::createWithContentsOfFile(KTFilePathForSystemPath((folder / "TestSong.wqpreset").c_str()));
    ASSERT_NE(data, nullptr) << "the file lies in the folder the drop named";
    EXPECT_EQ(keysOf(editor->getDictionaryFromArchiveData(data)), std::vector<std::string>{"b"});
}

// Both files hold readable archives, so the extension alone decides that x.txt is skipped. The
// drop still succeeds: y and a go in above b, and since a is taken the second one becomes a1.
TEST_F(DictionaryEditorTest, DroppedFilesOfAnotherKindAreSkipped)
{
    show(tree({"a", "b"}));
    writeArchive(tree({"x"}), files / "x.txt");
    writeArchive(tree({"y", "a"}), files / "y.wqpreset");
    KTPasteboard* pasteboard = KTPasteboard::getDragPasteboard();
    pasteboard->reset();
    pasteboard->setObjectsForType(KTList::createWithObjects(KTFilePathForSystemPath((files / "x.txt").c_str()),
                                      KTFilePathForSystemPath((files / "y.wqpreset").c_str()), nullptr),
        KTSTR("KTPosixPathPboardType"), 0);
    EXPECT_TRUE(association()->tableViewWillPerformDragging(outline(), pasteboard, outline()->getRowForItem(item("b"))));
    EXPECT_EQ(keysOf(shown), (std::vector<std::string>{"a", "y", "a1", "b"}));
}

TEST_F(DictionaryEditorTest, AnItemInNoSubtreeRaisesWithItsFullAddress)
{
    show(tree({"a"}));
    KTDictionaryEditorAssocItem* stranger = KTDictionaryEditorAssocItem::createWithTitle(KTSTR("s"), tree({"s"}));
    KTException* raised = KTCatchException([&] { association()->getSuperItemForItem(stranger); });
    ASSERT_NE(raised, nullptr);
    EXPECT_STREQ(raised->getName()->getCString(), "KTInternalInconsistencyException");
    char expected[80];
    // PRIxPTR prints the pointer at its full width, so a reason that cut the address to 32 bits
    // would not match on a 64-bit platform.
    std::snprintf(expected, sizeof expected, "KTDictionaryEditorAssoc has no item 0x%" PRIxPTR "!", reinterpret_cast<uintptr_t>(stranger));
    EXPECT_STREQ(raised->getReason()->getCString(), expected);
    // An entry at the top level is known but has no parent, so it gives null instead of raising.
    EXPECT_EQ(association()->getSuperItemForItem(item("a")), nullptr);
}

TEST_F(DictionaryEditorTest, AnExportThatCannotBeWrittenIsReported)
{
    AlertRecorder alerts;
    show(tree({"a"}));
    select({"a"});
    // A folder stands where the file would go.
    std::filesystem::create_directories(files / "taken.wqpreset" / "inside");
    Platform::HeadlessFileDialogs::shared().queueSaveAnswer((files / "taken.wqpreset").string());
    editor->performExport();
    EXPECT_EQ(AlertRecorder::texts().size(), 1u);

    // The same recorder stays in place, so a count that is still 1 after this second export shows
    // that success adds no alert.
    Platform::HeadlessFileDialogs::shared().queueSaveAnswer((files / "out.wqpreset").string());
    editor->performExport();
    EXPECT_EQ(AlertRecorder::texts().size(), 1u) << "a written export says nothing";
    KTData* data = KTData::createWithContentsOfFile(KTFilePathForSystemPath((files / "out.wqpreset").c_str()));
    EXPECT_EQ(keysOf(editor->getDictionaryFromArchiveData(data)), std::vector<std::string>{"a"});
}

} // namespace
