// The open and save panels over the scripted file dialogs: the open panel's
// list and filter, the save panel's formats, extensions, type codes and
// suggested folder.
#include "KTShellTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Files/KTHFSFilePath.h"
#include "KTFoundation/Runtime/KTException.h"
#include "Platform/Files/PlatformFileMetadata.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Both helpers reduce full paths to last components, so expectations don't depend on the randomly
// named temporary folder. Members are built in declaration order and destroyed in reverse, so the
// log capture exists before the shell is set up and outlives its teardown.
class FilePanelsTest : public ::testing::Test {
protected:
    // The cast is unchecked: every object in the list must be a KTFilePath, which is what the open
    // panel answers with.
    std::vector<std::string> namesOf(KTList* paths)
    {
        std::vector<std::string> names;
        for (int i = 0; i < paths->getCount(); ++i)
            names.push_back(utf8Of(static_cast<KTFilePath*>(paths->getObjectAtIndex(i))->getLastPathComponent()));
        return names;
    }
    std::vector<std::string> baseNames(const std::vector<std::string>& paths)
    {
        std::vector<std::string> names;
        for (const std::string& path : paths)
            names.push_back(std::filesystem::path(path).filename().string());
        return names;
    }

    LogCapture log;
    ShellScope shell;
};

// Three runs in a row: two files chosen, a cancel, and a run with nothing scripted. The order
// matters, because the later checks index the dialog records by run.
TEST_F(FilePanelsTest, TheOpenPanelAnswersTheSameListEmptiedFirstAndEmptyOnCancel)
{
    const std::string a = shell.write("a.hva");
    const std::string b = shell.write("b.hva");
    shell.dialogs().queueOpenAnswer({a, b});
    KTList* first = shell->runOpenPanel(nullptr, nullptr, false, false);
    // The names must be read before the next run, since that run empties this very list.
    EXPECT_EQ(namesOf(first), (std::vector<std::string>{"a.hva", "b.hva"}));
    shell.dialogs().queueCancel();
    KTList* second = shell->runOpenPanel(nullptr, nullptr, false, false);
    // Pointer equality is meant here: the application hands out one list again and again, so a
    // caller who needs the paths longer has to copy them.
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->getCount(), 0);
    // A dialog that fails (nothing scripted) answers as a cancel; the panel level is back.
    EXPECT_EQ(shell->runOpenPanel(nullptr, nullptr, true, false)->getCount(), 0);
    EXPECT_EQ(shell->getPanelLevel(), 0);
    const auto& records = shell.dialogs().getOpenRecords();
    // The cancelled and the failed run leave a record too, hence three. The records are looked at
    // only after the last run.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_TRUE(records[0].allowsMultipleSelection);
    EXPECT_TRUE(records[2].choosesFolders);
}

// No answer is queued in this test, so each run ends like a cancel. What counts is which of the
// listed entries the dialog recorded as shown.
TEST_F(FilePanelsTest, TheFilterShowsFilesByTypeCodeOrExtensionAndFoldersUnlessRefused)
{
    KTFileType* song = registeredType("Song", "hva", "HVSG");
    registeredType("Other", "oth", "OTHR");
    const std::string byExtension = shell.write("list/melody.hva");
    const std::string byCode = shell.write("list/melody.bin");
    // The extension "bin" belongs to neither registered type, so only the type code HVSG written
    // here can let melody.bin through the filter.
    ASSERT_EQ(Platform::setTypeAndCreator(byCode, {Platform::makeFourCharCode("HVSG"), Platform::kBlankCode}), 0);
    const std::string foreign = shell.write("list/notes.oth");
    const std::string bare = shell.write("list/readme");
    const std::string folder = shell.folder() + "/list/sub";
    const std::string refusedFolder = shell.folder() + "/list/refused";
    // The extension matches the filter, yet the file must stay hidden:
    // ShellTestApplication::validateOpenPanelPosixPath turns down paths containing "refused". The
    // folder of that name is there to show that folders are asked about as well.
    const std::string refusedFile = shell.write("list/refused.hva");
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(refusedFolder);
    shell.dialogs().setListedEntries({byExtension, byCode, foreign, bare, folder, refusedFolder, refusedFile});
    shell->runOpenPanel(nullptr, KTList::createWithObjects(song, nullptr), false, false);
    ASSERT_EQ(shell.dialogs().getOpenRecords().size(), 1u);
    // The shown entries keep the listed order. notes.oth has a registered type but not the
    // requested one, readme has no extension at all, and "sub" passes as a folder although no type
    // matches it.
    EXPECT_EQ(baseNames(shell.dialogs().getOpenRecords()[0].shownEntries),
        (std::vector<std::string>{"melody.hva", "melody.bin", "sub"}));

    // Extension strings do as well as types; without types every file shows.
    shell.dialogs().setListedEntries({byExtension, foreign, bare});
    shell->runOpenPanel(nullptr, KTList::createWithObjects(KTSTR("oth"), nullptr), false, false);
    shell->runOpenPanel(nullptr, nullptr, false, false);
    EXPECT_EQ(baseNames(shell.dialogs().getOpenRecords()[1].shownEntries), (std::vector<std::string>{"notes.oth"}));
    EXPECT_EQ(baseNames(shell.dialogs().getOpenRecords()[2].shownEntries), (std::vector<std::string>{"melody.hva", "notes.oth", "readme"}));
}

TEST_F(FilePanelsTest, SavingPicksTheFormatsExtensionAndTypeCode)
{
    KTFileType* hva = registeredType("Harmova", "hva", "HVA1");
    KTFileType* mid = registeredType("MIDI", "mid", "Midi");
    // Each case gives the typed name, the offered types, the index of the format picked in the
    // dialog (-1 for no pick) and the expected file name and type code. Without a pick the first
    // type decides: "Song" with hva and mid becomes Song.hva with HVA1, while pick 1 gives
    // Song.mid with Midi. A foreign extension is kept and the right one added, so Song.txt becomes
    // Song.txt.hva, but a matching one isn't doubled. Without types the name stays bare and the
    // code is four blanks.
    const struct {
        const char* typed;
        std::vector<KTFileType*> types;
        int picked;
        const char* expectedName;
        const char* expectedCode;
    } cases[] = {
        {"Song", {hva, mid}, 1, "Song.mid", "Midi"},
        {"Song", {hva, mid}, -1, "Song.hva", "HVA1"},
        {"Song.txt", {hva}, -1, "Song.txt.hva", "HVA1"},
        {"Song.hva", {hva}, -1, "Song.hva", "HVA1"},
        {"Song", {}, -1, "Song", "    "},
        // A "/" typed into the name stays in the one name.
        {"a/b", {hva}, -1, "a:b.hva", "HVA1"},
    };
    for (const auto& c : cases) {
        // The null ends the argument list, so this starts as an empty list that the loop fills;
        // the case without types passes it on empty rather than passing null.
        KTList* types = KTList::createWithObjects(nullptr);
        for (KTFileType* type : c.types)
            types->addObject(type);
        shell.dialogs().queueSaveAnswer(shell.folder() + "/" + c.typed, c.picked);
        KTHFSFilePath* path = shell->runSavePanel(nullptr, types);
        ASSERT_NE(path, nullptr) << c.typed;
        // For "a/b" the expected POSIX name is a:b.hva: the slash turns into a colon, so no folder
        // "a" comes into play.
        EXPECT_EQ(utf8Of(path->getPosixPath()), shell.folder() + "/" + c.expectedName) << c.typed;
        EXPECT_EQ(utf8Of(KTHFSFilePath::getStringForCode(path->getOSFileType())), c.expectedCode) << c.typed;
    }
    // Two or more types are offered as formats, the first chosen at the start.
    const auto& offered = shell.dialogs().getSaveRecords()[0];
    ASSERT_EQ(offered.formats.size(), 2u);
    EXPECT_EQ(offered.formats[1].title, "MIDI");
    EXPECT_EQ(offered.formats[1].extension, "mid");
    EXPECT_EQ(offered.initialFormat, 0);
    // No path was suggested in these runs, so the panel falls back to its default name.
    EXPECT_EQ(offered.name, "Untitled");
    // Record 2 belongs to the third case, Song.txt with hva alone: a single type leaves nothing to
    // choose, so no formats are offered.
    EXPECT_TRUE(shell.dialogs().getSaveRecords()[2].formats.empty());
    EXPECT_EQ(shell->getPanelLevel(), 0);
}

TEST_F(FilePanelsTest, AnExistingFolderChosenWholeIsTheAnswer)
{
    // Bundles are folders: choosing one answers its path, not a cancel.
    KTFileType* hva = registeredType("Harmova", "hva", "HVA1");
    std::filesystem::create_directories(shell.folder() + "/Kept.hva");
    // The answer may come with or without a trailing slash; both forms must give the same path,
    // without the slash and without a second .hva.
    for (const std::string& answer : {shell.folder() + "/Kept.hva", shell.folder() + "/Kept.hva/"}) {
        shell.dialogs().queueSaveAnswer(answer);
        KTHFSFilePath* path = shell->runSavePanel(nullptr, KTList::createWithObjects(hva, nullptr));
        ASSERT_NE(path, nullptr) << answer;
        EXPECT_EQ(utf8Of(path->getPosixPath()), shell.folder() + "/Kept.hva") << answer;
    }
    shell.dialogs().queueSaveAnswer("/");
    EXPECT_EQ(shell->runSavePanel(nullptr, KTList::createWithObjects(hva, nullptr)), nullptr) << "the root has no name to save as";
}

// The suggested path is split three ways: its parent becomes the dialog's folder, its last
// component the proposed name, and its extension selects the format.
TEST_F(FilePanelsTest, TheSuggestedPathGivesFolderNameAndFormat)
{
    KTFileType* hva = registeredType("Harmova", "hva", "HVA1");
    KTFileType* mid = registeredType("MIDI", "mid", "Midi");
    // Only the folder has to exist for the suggestion to be taken; Tune.mid itself is never
    // created.
    std::filesystem::create_directories(shell.folder() + "/songs");
    shell.dialogs().queueSaveAnswer(shell.folder() + "/songs/Tune.mid");
    KTHFSFilePath* path = shell->runSavePanel(posixPathOf(shell.folder() + "/songs/Tune.mid"), KTList::createWithObjects(hva, mid, nullptr));
    const auto& offered = shell.dialogs().getSaveRecords().back();
    EXPECT_EQ(offered.folder, shell.folder() + "/songs");
    EXPECT_EQ(offered.name, "Tune.mid");
    // "mid" belongs to the second type in the list, hence index 1 instead of the usual 0.
    EXPECT_EQ(offered.initialFormat, 1);
    ASSERT_NE(path, nullptr);
    // The queued answer carries no format pick, so the preselected format stays in force and is
    // also what the application reports as the save type.
    EXPECT_EQ(shell->getSaveFileType(), mid);
    EXPECT_EQ(utf8Of(KTHFSFilePath::getStringForCode(path->getOSFileType())), "Midi");
}

TEST_F(FilePanelsTest, AMissingSuggestedFolderIsLoggedAndThePanelStartsUntitled)
{
    shell.dialogs().queueCancel();
    // The folder "gone" is never created. The null result comes from the queued cancel; the
    // missing folder alone doesn't stop the panel, as the save record checked next shows. A null
    // type list is accepted too.
    EXPECT_EQ(shell->runSavePanel(posixPathOf(shell.folder() + "/gone/Tune.hva"), nullptr), nullptr);
    const auto& offered = shell.dialogs().getSaveRecords().back();
    EXPECT_EQ(offered.folder, "");
    EXPECT_EQ(offered.name, "Untitled");
    EXPECT_TRUE(log.contains("Cannot create AEDesc for preselected file. -43"));
    EXPECT_EQ(shell->getPanelLevel(), 0);
}

TEST_F(FilePanelsTest, AFormatWithoutTypeCodeIsAPreconditionOfSeveralFormats)
{
    KTFileType* hva = registeredType("Harmova", "hva", "HVA1");
    // This type gets an extension but no HFS type, unlike those made by registeredType, and it
    // isn't registered.
    KTFileType* bare = static_cast<KTFileType*>(KTNewObject<KTFileType>()->autorelease());
    bare->addExtension(KTSTR("bare"));
    KTException* raised = KTCatchException([&] { shell->runSavePanel(nullptr, KTList::createWithObjects(hva, bare, nullptr)); });
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(utf8Of(raised->getName()), "KTAssertionException");
    // The assertion comes before the dialog is opened, so no save record exists.
    EXPECT_TRUE(shell.dialogs().getSaveRecords().empty());
}

} // namespace
