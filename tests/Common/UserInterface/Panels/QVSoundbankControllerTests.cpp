// The sound-library panel: library archives built from folders, drops of
// archives and folders, and the question before an entry leaves the list.
#include "SoundFiles/QVFileBrowserTestSupport.h"
#include "Common/Model/SoundbankTestSupport.h"

#include "Common/Model/Soundbanks/QVSoundbank.h"
#include "Common/UserInterface/Panels/QVSoundbankController.h"
#include "KTFoundation/Files/KTFileArchive.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Events/KTTimer.h"
#include "KTUserInterface/Pasteboard/KTDraggingInfo.h"
#include "KTUserInterface/Pasteboard/KTPasteboard.h"
#include "Platform/Events/PlatformFileDialogs.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/resource.h>

using namespace tunebaytest;

namespace {

// Drives the panel through its own methods and delegate calls, with alerts and file dialogs
// answered from queues. The library registry is process-wide, so it is reset before and after each
// test.
class SoundLibraryPanelTest : public TunebayTest {
protected:
    // Alerts answer these in order, then with their default button.
    void answer(std::vector<int> answers)
    {
        // Queue the answers before the call that asks, because the alert is answered while that
        // call is still running. In these tests 0 agrees and 1 declines.
        for (int a : answers)
            loop.headless()->queueAlertAnswer(a);
    }
    // "title: text" of every alert shown so far.
    std::vector<std::string> shownAlerts()
    {
        // The list grows over the whole test, so an index counts from the first alert unless
        // clearShownAlerts was called in between.
        std::vector<std::string> texts;
        for (const auto& alert : loop.headless()->getShownAlerts())
            texts.push_back(alert.title + ": " + alert.text);
        return texts;
    }
    void SetUp() override
    {
        // The base class comes first here and last in TearDown, since the panel works with the
        // loop and folder it provides.
        TunebayTest::SetUp();
        QVSoundbank::_resetRegistryForTesting();
        panel = KTRef<QVSoundbankController>::adopt(KTNewObject<QVSoundbankController>());
    }
    void TearDown() override
    {
        if (panel->getWindow())
            panel->close();
        // The panel is let go before the registry is emptied, so it does not outlive the entries
        // it shows.
        panel = KTRef<QVSoundbankController>();
        QVSoundbank::_resetRegistryForTesting();
        TunebayTest::TearDown();
    }

    void writeFile(const std::string& relative, const std::string& contents)
    {
        // Creates the parent folders first, because an ofstream does not; "Kit/Drums/Kick.wav"
        // works on an empty folder.
        std::filesystem::create_directories(std::filesystem::path(path(relative)).parent_path());
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement and can be read on the next line. Binary mode keeps the bytes as given.
        std::ofstream(path(relative), std::ios::binary) << contents;
    }
    // A library folder: its Info.plist and the given further files.
    void writeLibraryFolder(const std::string& folder, std::vector<std::pair<std::string, std::string>> files,
        const std::string& info = infoPropertyList({{"title", "Kit"}, {"identifier", "org.example.kit"}}))
    {
        // Info.plist is written even when no further files are given. Tests pass their own info to
        // leave out a key.
        writeFile(folder + "/Info.plist", info);
        for (const auto& [name, contents] : files)
            writeFile(folder + "/" + name, contents);
    }
    // The files inside an archive (folders left out) with their contents.
    static std::map<std::string, std::string> archiveFiles(const std::string& archivePath)
    {
        std::map<std::string, std::string> files;
        // An archive that cannot be opened gives an empty map, so the comparison in the test fails
        // instead of the helper crashing.
        KTFileArchive* archive = KTFileArchive::createForReadingAtPath(posixFilePath(archivePath));
        if (!archive)
            return files;
        // Walks the folders with a stack instead of recursion. The order of the visits does not
        // matter, since the map sorts by path.
        std::vector<KTFilePath*> pending{archive->getRootFilePath()};
        while (!pending.empty()) {
            KTFilePath* folder = pending.back();
            pending.pop_back();
            KTList* content = folder->getDirectoryContent();
            for (int i = 0; content && i < content->getCount(); ++i) {
                auto* entry = static_cast<KTFilePath*>(content->getObjectAtIndex(i));
                if (entry->isDirectory()) {
                    pending.push_back(entry);
                    continue;
                }
                KTFile* file = entry->getFileForReading();
                KTData* data = file ? file->readDataToEndOfFile() : nullptr;
                if (file)
                    file->close();
                // The key is the path inside the archive, such as "/Drums/Kick.wav". The length is
                // passed along so that zero bytes survive, and a file that gives no data appears
                // with empty contents instead of being left out.
                files[entry->getPosixPath()->getCString()] = data ? std::string(static_cast<const char*>(data->getBytes()), size_t(data->getLength())) : "";
            }
        }
        archive->close();
        return files;
    }
    // Lists direct children by name, folders included, so a forgotten working file beside the
    // archive shows up in the comparison.
    std::set<std::string> folderNames(const std::string& relative)
    {
        std::set<std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(path(relative)))
            out.insert(entry.path().filename().string());
        return out;
    }
    // The drag pasteboard is shared, so it is reset before the path goes in. The fixture owns the
    // returned object and replaces it on the next call; use one drag before asking for another.
    KTDraggingInfo* dragOf(const std::string& posixPath)
    {
        KTPasteboard* pasteboard = KTPasteboard::getDragPasteboard();
        pasteboard->reset();
        pasteboard->setObjectForType(posixFilePath(posixPath), KTSTR("KTPosixPathPboardType"), 0);
        info = KTRef<KTDraggingInfo>::adopt(KTNewObject<KTDraggingInfo>());
        info->init(KTDragOperationEvery, KTMakePoint(10, 10), pasteboard, nullptr);
        return info.get();
    }
    // One shared object for the process, so its records may include dialogs from earlier tests.
    Platform::HeadlessFileDialogs& dialogs() { return Platform::HeadlessFileDialogs::shared(); }

    KTRef<QVSoundbankController> panel;
    KTRef<KTDraggingInfo> info;
};

TEST_F(SoundLibraryPanelTest, AFolderBecomesAnArchiveOfItsFilesWithoutVersionControlAndHiddenFiles)
{
    // The length 9 is needed because "RIFF\0kick" holds a zero byte: 4 + 1 + 4 characters. Without
    // it the string would end after "RIFF", and a copy cut short at the zero would go unnoticed.
    writeLibraryFolder("Kit", {{"CVS/Entries", "/Kick.wav/1.1//"}, {".DS_Store", "finder"}, {"Drums/Kick.wav", std::string("RIFF\0kick", 9)},
                                  {".hidden/a.wav", "aaaa"}, {"Drums/Snares/Rim.wav", "rim"}});
    std::filesystem::create_directories(path("Out"));
    // Both answers are queued in advance: 0 accepts the question, then the save panel returns the
    // path.
    answer({0});
    dialogs().queueSaveAnswer(path("Out/Kit.hvs"));

    panel->createSoundbankWithDirectory(filePathOf(path("Kit")));

    ASSERT_EQ(shownAlerts().size(), 1u);
    EXPECT_NE(shownAlerts()[0].find("Going to create a public domain soundbank with name Kit."), std::string::npos);
    // Of the six files on disk four are expected. The CVS folder and .DS_Store are left out, while
    // a folder that merely starts with a dot is kept, as "/.hidden/a.wav" shows.
    const std::map<std::string, std::string> expected = {{"/Info.plist", fileContents(path("Kit/Info.plist"))},
        {"/Drums/Kick.wav", std::string("RIFF\0kick", 9)}, {"/Drums/Snares/Rim.wav", "rim"}, {"/.hidden/a.wav", "aaaa"}};
    EXPECT_EQ(archiveFiles(path("Out/Kit.hvs")), expected);
    // The working file went with the build.
    EXPECT_EQ(folderNames("Out"), std::set<std::string>{"Kit.hvs"});
    // The new archive registers as a library by its identifier.
    panel->registerSoundbankWithFilePath(filePathOf(path("Out/Kit.hvs")));
    ASSERT_NE(QVSoundbank::getSoundbankWithIdentifier(KTSTR("org.example.kit")), nullptr);
}

TEST_F(SoundLibraryPanelTest, AFailedCopyLeavesNothingAtTheChosenPathNorAWorkingFile)
{
    // A file larger than the process may write fails its copy into the archive.
    writeLibraryFolder("Kit", {{"Big.wav", std::string(256 * 1024, 'x')}});
    std::filesystem::create_directories(path("Out"));
    // Occupies the obvious name for a working file. The build must neither write over it nor
    // remove it when it cleans up after the failure.
    writeFile("Out/Kit.hvs.tmp", "a file of the user's");
    answer({0});
    dialogs().queueSaveAnswer(path("Out/Kit.hvs"));

    struct rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    // By default SIGXFSZ ends the process. Ignored, it lets the write that passes the limit fail
    // with an error, which is what the panel has to handle.
    auto* previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    // Lowers the soft limit alone; the hard limit stays, so the old value can be set again without
    // privileges. The 256 KiB file cannot fit below 64 KiB.
    limited.rlim_cur = 64 * 1024;
    setrlimit(RLIMIT_FSIZE, &limited);
    panel->createSoundbankWithDirectory(filePathOf(path("Kit")));
    // Limit and handler are restored before the first assertion, because a failing ASSERT returns
    // at once and would leave them in force for later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    // The first alert is the question before the build, the second reports the failure.
    ASSERT_EQ(shownAlerts().size(), 2u);
    EXPECT_NE(shownAlerts()[1].find("Creating archive failed."), std::string::npos);
    EXPECT_EQ(folderNames("Out"), std::set<std::string>{"Kit.hvs.tmp"});
    EXPECT_EQ(fileContents(path("Out/Kit.hvs.tmp")), "a file of the user's");
}

TEST_F(SoundLibraryPanelTest, CancellingTheQuestionOrTheSavePanelWritesNothing)
{
    writeLibraryFolder("Kit", {{"Kick.wav", "kick"}});
    std::filesystem::create_directories(path("Out"));
    // The dialog records are shared, so the check compares with the count before the call instead
    // of with zero.
    const size_t saveDialogs = dialogs().getSaveRecords().size();
    // Declining the question must end the matter before a save panel opens, hence no dialog answer
    // is queued.
    answer({1});
    panel->createSoundbankWithDirectory(filePathOf(path("Kit")));
    EXPECT_EQ(dialogs().getSaveRecords().size(), saveDialogs);

    // Now the question is accepted and the save panel cancelled, the later of the two points to
    // back out.
    answer({0});
    dialogs().queueCancel();
    panel->createSoundbankWithDirectory(filePathOf(path("Kit")));
    EXPECT_TRUE(folderNames("Out").empty());
}

TEST_F(SoundLibraryPanelTest, DropsAcceptLibraryArchivesAndFoldersThatNameTitleAndIdentifier)
{
    writeLibraryFolder("Kit", {{"Kick.wav", "kick"}});
    writeLibraryFolder("Anonymous", {{"Kick.wav", "kick"}}, infoPropertyList({{"title", "No identifier"}}));
    // A property list that breaks off in the middle: the folder has an Info.plist, but no title or
    // identifier can be read from it.
    writeFile("Broken/Info.plist", "<plist><dict><key>title");
    ASSERT_TRUE(writeBankFile(path("Lib.hvs"), {{"/Info.plist", infoPropertyList({{"title", "Lib"}, {"identifier", "org.example.lib"}})}}));
    ASSERT_TRUE(writeBankFile(path("Lib.zephra"), {{"/Info.plist", infoPropertyList({{"title", "Lib"}, {"identifier", "org.example.lib"}})}}));
    writeFile("notes.txt", "text");

    // Each row states what the two checks must say. "missing.hvs" has a library's extension but no
    // file behind it, so the name alone must not be enough.
    struct Case {
        const char* relative;
        bool archive;
        bool folder;
    } cases[] = {{"Kit", false, true}, {"Anonymous", false, false}, {"Broken", false, false}, {"Lib.hvs", true, false},
        {"Lib.zephra", true, false}, {"notes.txt", false, false}, {"missing.hvs", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.relative);
        KTDraggingInfo* drag = dragOf(path(c.relative));
        EXPECT_EQ(QVSoundbankController::draggingInfoContainsSoundbank(drag), c.archive);
        EXPECT_EQ(QVSoundbankController::draggingInfoContainsSoundbankDirectory(drag), c.folder);
        if (c.archive || c.folder) {
            EXPECT_EQ(panel->draggingEntered(drag), KTDragOperationGeneric);
        }
    }
}

// Both archives carry the same identifier and differ only in their folder. One entry with the new
// path proves that the second drop updated the entry and did not add another.
TEST_F(SoundLibraryPanelTest, ADroppedArchiveWithARegisteredIdentifierRepointsThatEntry)
{
    const std::string info = infoPropertyList({{"title", "Lib"}, {"identifier", "org.example.lib"}});
    std::filesystem::create_directories(path("old"));
    std::filesystem::create_directories(path("new"));
    ASSERT_TRUE(writeBankFile(path("old/Lib.hvs"), {{"/Info.plist", info}}));
    ASSERT_TRUE(writeBankFile(path("new/Lib.hvs"), {{"/Info.plist", info}}));
    EXPECT_TRUE(panel->performDragOperation(dragOf(path("old/Lib.hvs"))));
    EXPECT_TRUE(panel->performDragOperation(dragOf(path("new/Lib.hvs"))));
    ASSERT_EQ(QVSoundbank::getSoundbanks()->getCount(), 1);
    EXPECT_EQ(posixOf(QVSoundbank::getSoundbankWithIdentifier(KTSTR("org.example.lib"))->getFilePath()), path("new/Lib.hvs"));
}

TEST_F(SoundLibraryPanelTest, RemovingAnEntryAsksAndNoOrEscapeKeepsIt)
{
    ASSERT_TRUE(writeBankFile(path("Lib.hvs"), {{"/Info.plist", infoPropertyList({{"title", "Lib"}, {"identifier", "org.example.lib"}})}}));
    panel->registerSoundbankWithFilePath(filePathOf(path("Lib.hvs")));
    // The list holds the entry itself, taken from the registry; the nullptr ends the argument
    // list.
    KTList* libraries = KTList::createWithObjects(QVSoundbank::getSoundbanks()->getObjectAtIndex(0), nullptr);

    // "No", and Escape or the close box.
    for (int answered : {1, int(Platform::AlertDismissed)}) {
        SCOPED_TRACE(answered);
        // Clears the alert of the pass before, so that a size of 1 and index 0 refer to this pass.
        loop.headless()->clearShownAlerts();
        answer({answered});
        EXPECT_FALSE(panel->displayGroupWillRemoveObjects(nullptr, libraries));
        ASSERT_EQ(shownAlerts().size(), 1u);
        EXPECT_NE(shownAlerts()[0].find("Would you really like to remove the sound library from this list?"), std::string::npos);
        EXPECT_EQ(QVSoundbank::getSoundbanks()->getCount(), 1);
    }

    // Removal takes two calls: the first asks and gives permission, the second reports that the
    // entry has left the list. The registry is checked after both, in the order used here.
    answer({0});
    ASSERT_TRUE(panel->displayGroupWillRemoveObjects(nullptr, libraries));
    panel->displayGroupDidRemoveObjects(nullptr, libraries);
    EXPECT_EQ(QVSoundbank::getSoundbanks()->getCount(), 0);
    // Removing an entry takes it off the list; the archive stays on disk.
    EXPECT_TRUE(std::filesystem::exists(path("Lib.hvs")));
}

// While the panel is visible a chosen archive changes nothing. Once it is hidden, the same call
// registers the library, brings the window back and selects the new entry.
TEST_F(SoundLibraryPanelTest, AnArchiveChosenInTunebayRegistersOnlyWhileThePanelIsHidden)
{
    ASSERT_TRUE(writeBankFile(path("Lib.hvs"), {{"/Info.plist", infoPropertyList({{"title", "Lib"}, {"identifier", "org.example.lib"}})}}));
    panel->setIsControllingWindow(true);
    panel->orderWindowFront();
    ASSERT_TRUE(panel->isWindowVisible());
    panel->fileBrowserDidSelectArchiveWithFilePath(filePathOf(path("Lib.hvs")));
    EXPECT_EQ(QVSoundbank::getSoundbanks()->getCount(), 0);

    panel->closeWindow();
    panel->fileBrowserDidSelectArchiveWithFilePath(filePathOf(path("Lib.hvs")));
    ASSERT_EQ(QVSoundbank::getSoundbanks()->getCount(), 1);
    EXPECT_TRUE(panel->isWindowVisible());
    EXPECT_EQ(panel->getDisplayGroup()->getSelectedObject(), QVSoundbank::getSoundbanks()->getObjectAtIndex(0));
}

// The registry is saved every second while the window is open, and no
// longer once it closed: the timer used to run on for the process's life.
TEST_F(SoundLibraryPanelTest, TheSaveTimerRunsWhileTheWindowIsOpenAndEndsWithItsClose)
{
    panel->setIsControllingWindow(true);
    panel->orderWindowFront();
    ASSERT_TRUE(panel->isWindowVisible());
    // Keeps a reference of its own, so the timer can still be asked whether it is valid after the
    // panel has dropped it.
    KTRef<KTTimer> timer = KTRef<KTTimer>::retain(panel->getSaveTimer());
    ASSERT_NE(timer.get(), nullptr);
    EXPECT_TRUE(timer->isValid());
    panel->closeWindow();
    // The close is told when the event ends.
    KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    // Two separate checks: the panel forgets its timer, and the timer itself is invalid. A timer
    // that was merely forgotten could go on firing.
    EXPECT_EQ(panel->getSaveTimer(), nullptr);
    EXPECT_FALSE(timer->isValid()) << "it fires no more";
}

} // namespace
