// The audio-folder window over an arrangement document saved in a temporary
// folder, headless, with scripted alerts.
#include "QVFileBrowserTestSupport.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "Common/UserInterface/Documents/QVArrangementDocument.h"
#include "Common/UserInterface/SoundFiles/QVAudioFolderPanel.h"
#include "KTFoundation/Model/KTUndoManager.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace tunebaytest;

namespace {

// Lets a test choose the current document. With none set there is no current arrangement either.
// The pointer holds no reference, so it has to be cleared before the document is released.
class AudioFolderTestApplication : public QVHarmovaApplication {
    KT_DECLARE_CLASS(AudioFolderTestApplication)
public:
    QVArrangement* getCurrentArrangement() override { return document ? document->getArrangement() : nullptr; }
    QVArrangementDocument* getCurrentArrangementDocument() override { return document; }
    QVArrangementDocument* document = nullptr; // not retained
};

KT_IMPLEMENT_CLASS(AudioFolderTestApplication, QVHarmovaApplication)

class AudioFolderPanelTest : public TunebayTest {
protected:
    // Alerts answer these in order, then with their default button.
    void answer(std::vector<int> answers)
    {
        // Answers are button numbers. In these tests 0 confirms the question and 1 cancels it.
        for (int a : answers)
            loop.headless()->queueAlertAnswer(a);
    }
    // "title: text" of every alert shown so far.
    std::vector<std::string> shownAlerts()
    {
        std::vector<std::string> texts;
        for (const auto& alert : loop.headless()->getShownAlerts())
            texts.push_back(alert.title + ": " + alert.text);
        return texts;
    }
    void SetUp() override
    {
        TunebayTest::SetUp();
        // The fixture's application gives way to one whose current document the test sets.
        application->release();
        // The casts to AudioFolderTestApplication in SetUp and TearDown rely on this replacement.
        application = KTNewObject<AudioFolderTestApplication>();
        application->registerResourceDirectory(filePathOf(ZEPHRA_RESOURCES_DIR));
        KTSetAlertPanelRunner(&ScriptedAlerts::run);
        document = KTRef<QVArrangementDocument>::adopt(KTNewObject<QVArrangementDocument>());
        static_cast<AudioFolderTestApplication*>(application)->document = document.get();
        // Retained, not adopted: the panel comes from a getter and isn't a new object whose
        // reference the test could take over.
        panel = KTRef<QVAudioFolderPanel>::retain(QVAudioFolderPanel::getAudioFolderPanel());
    }
    void TearDown() override
    {
        // The panel goes first, then the application's bare pointer, then the document, so neither
        // is left pointing at a released document. The base cleans up last.
        panel->close();
        panel = KTRef<QVAudioFolderPanel>();
        static_cast<AudioFolderTestApplication*>(application)->document = nullptr;
        document = KTRef<QVArrangementDocument>();
        TunebayTest::TearDown();
    }
    // The document as saved at Song.hva in the temporary folder.
    void saveAsSong() { document->setFilePath(filePathOf(path("Song.hva"))); }
    void writeFile(const std::string& relative, const std::string& contents) { std::ofstream(path(relative), std::ios::binary) << contents; }
    bool enabled(const char* action) { return panel->validateActionName(KTString::createWithCString(action)); }

    KTRef<QVArrangementDocument> document;
    KTRef<QVAudioFolderPanel> panel;
};

TEST_F(AudioFolderPanelTest, TheAudioFolderLiesBesideTheArrangementFile)
{
    KTFilePath* folder = QVArrangementDocument::getAudioDirectoryForArrangmentFilePath(filePathOf(path("Song.hva")));
    ASSERT_NE(folder, nullptr);
    // The suffix follows the whole file name, extension included: Song.hva gives "Song.hva Audio".
    EXPECT_EQ(posixOf(folder), path("Song.hva Audio"));
}

TEST_F(AudioFolderPanelTest, AnUnsavedArrangementHasNoFolderAndCannotCopyOrMove)
{
    panel->makeWindow();
    // An absent list counts as an empty one.
    EXPECT_EQ(panel->getAudioFolderDisplayGroup()->getObjects() ? panel->getAudioFolderDisplayGroup()->getObjects()->getCount() : 0, 0);
    EXPECT_FALSE(enabled("QVCopyExternalFilesToAudioFolderAction"));
    EXPECT_FALSE(enabled("QVMoveExternalFilesToAudioFolderAction"));
    EXPECT_FALSE(enabled("QVDeleteUnusedFilesFromAudioFolderAction"));
}

TEST_F(AudioFolderPanelTest, TheFolderListsItsSoundFilesAsNotUsed)
{
    saveAsSong();
    // The folder is filled before makeWindow, so that the list has the files to find. The text
    // file has to be filtered out.
    std::filesystem::create_directories(path("Song.hva Audio"));
    ASSERT_TRUE(writeWave(path("Song.hva Audio/take.wav")));
    writeFile("Song.hva Audio/notes.txt", "text");
    panel->makeWindow();
    KTList* listed = panel->getAudioFolderDisplayGroup()->getObjects();
    EXPECT_EQ(names(listed), std::vector<std::string>{"take.wav"});
    // The used state isn't read from the entry: the panel supplies it when the display group asks
    // for the key, and as text to show rather than as a flag.
    auto* state = KTCast<KTString>(panel->displayGroupWillGetValueForKey(panel->getAudioFolderDisplayGroup(), listed->getObjectAtIndex(0), KTSTR("isUsed")));
    ASSERT_NE(state, nullptr);
    EXPECT_STREQ(state->getCString(), "not used");
}

TEST_F(AudioFolderPanelTest, CancellingTheCopyQuestionKeepsTheUndoHistory)
{
    saveAsSong();
    panel->makeWindow();
    KTUndoManager* undo = document->getUndoManager();
    ASSERT_NE(undo, nullptr);
    // Makes one change and closes its undo frame, so there is a history to lose. Without it the
    // later checks would prove nothing.
    document->getArrangement()->setArrangementPitch(1.5f);
    undo->newUndoFrame();
    ASSERT_TRUE(undo->canUndo());
    answer({1});
    // The false argument asks the copy question. Answer 1 cancels, so exactly one alert appears
    // and the history survives.
    panel->moveExternalFilesToAudioFolderAction(false);
    ASSERT_EQ(shownAlerts().size(), 1u);
    EXPECT_NE(shownAlerts()[0].find("Do you really want to copy the used referred files"), std::string::npos);
    EXPECT_TRUE(undo->canUndo());

    // Confirmed, the history goes even when nothing is selected.
    answer({0});
    panel->moveExternalFilesToAudioFolderAction(true);
    EXPECT_FALSE(undo->canUndo());
    // Nothing was selected and so no file was transferred; the document must not count as changed
    // beyond the cleared history.
    EXPECT_FALSE(document->hasChangesOutsideUndo());
}

TEST_F(AudioFolderPanelTest, APlainFileNamedLikeTheFolderBlocksCopying)
{
    saveAsSong();
    writeFile("Song.hva Audio", "in the way");
    panel->makeWindow();
    // Confirms the question only. The second alert, which reports the file in the way, falls back
    // to its default button.
    answer({0});
    panel->moveExternalFilesToAudioFolderAction(false);
    ASSERT_EQ(shownAlerts().size(), 2u);
    EXPECT_NE(shownAlerts()[1].find("does already contain a file called 'Song.hva Audio'"), std::string::npos);
    // The blocking file must still be a plain file, neither replaced by a folder nor removed.
    EXPECT_TRUE(std::filesystem::is_regular_file(path("Song.hva Audio")));
}

TEST_F(AudioFolderPanelTest, DeletingUnusedFilesRemovesTheSoundAndItsAnalysisFile)
{
    saveAsSong();
    std::filesystem::create_directories(path("Song.hva Audio"));
    ASSERT_TRUE(writeWave(path("Song.hva Audio/take.wav")));
    // The pool derives the analysis path from the sound's path. The test writes that file by hand,
    // so the panel has to find it through the same rule when it deletes.
    KTFilePath* analysis = QVSourceWavePool::si()->sourceWaveFilePathForSoundFilePath(filePathOf(path("Song.hva Audio/take.wav")));
    ASSERT_NE(analysis, nullptr);
    std::ofstream(analysis->getPosixPath()->getCString(), std::ios::binary) << "analysis";
    panel->makeWindow();
    // Deleting works on the selection, so the rows are selected before the action is checked and
    // run.
    panel->getAudioFolderDisplayGroup()->setSelectedObjects(panel->getAudioFolderDisplayGroup()->getObjects());
    EXPECT_TRUE(enabled("QVDeleteUnusedFilesFromAudioFolderAction"));

    // Cancelled first: the sound stays on disk and the selection is still there for the second
    // try.
    answer({1});
    panel->deleteUnusedFiles();
    EXPECT_TRUE(std::filesystem::exists(path("Song.hva Audio/take.wav")));

    answer({0});
    panel->deleteUnusedFiles();
    EXPECT_FALSE(std::filesystem::exists(path("Song.hva Audio/take.wav")));
    EXPECT_FALSE(analysis->isFile());
    // One question for each call and no further alert, so the deletion reported no failure.
    EXPECT_EQ(shownAlerts().size(), 2u);
    // The list has to follow the disk: the deleted sound is gone from it without the window being
    // made again.
    EXPECT_TRUE(panel->getAudioFolderDisplayGroup()->getObjects() == nullptr || panel->getAudioFolderDisplayGroup()->getObjects()->getCount() == 0);
}

} // namespace
