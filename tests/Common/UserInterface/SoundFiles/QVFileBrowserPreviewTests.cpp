// Tunebay's preview through the current arrangement's player (never started
// on a device here) and its batch detection of folders.
#include "QVFileBrowserTestSupport.h"
#include "QVSoundFileOverViewTestSupport.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVArrangementPlayer.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "Common/UserInterface/Documents/QVArrangementDocument.h"
#include "Common/UserInterface/EditorWindows/QVHrmvViewController.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Windows/KTProgressPanel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <unistd.h>

using namespace tunebaytest;

namespace {

// Sends the controller the notifications and actions it gets in a running application, and reads
// the outcome from the arrangement's player or from the .qvd files that detection writes beside
// the sounds. The player belongs to the current arrangement, so SetUp makes one current before a
// test builds its controller. Requests are posted and fired in one step, so their effects can be
// checked on the next line. A play request only prepares the player, and tests that need it
// playing call run themselves. TearDown empties the player, checks that no progress panel was left
// open and then takes the arrangement away.
class TunebayPreviewTest : public TunebayTest {
protected:
    void SetUp() override
    {
        // The application used below comes from the base fixture, so this has to run first.
        TunebayTest::SetUp();
        document = KTNewObject<QVArrangementDocument>();
        document->getArrangement()->createMixer();
        application->setCurrentArrangement(document->getArrangement());
        KTRef<KTProgressPanel> panel = KTRef<KTProgressPanel>::adopt(KTNewObject<KTProgressPanel>());
        KTProgressPanel::setProgressPanel(panel.get());
    }
    void TearDown() override
    {
        // Done while the arrangement is still current, since the player is found through it.
        if (QVArrangementPlayer* player = QVFileBrowserController::getAudioFilePlayer())
            player->setSoundFile(nullptr);
        // Checked after every test and before the panel is taken out, so a batch that leaves its
        // panel open fails whichever test ran it.
        EXPECT_FALSE(KTProgressPanel::getProgressPanel()->isVisible());
        KTProgressPanel::setProgressPanel(nullptr);
        // The application lets go of the arrangement before the document that holds it is
        // released.
        application->setCurrentArrangement(nullptr);
        document->willRemoveFromApplication();
        document->release();
        TunebayTest::TearDown();
    }
    // Posting alone would leave the notification in the queue. Firing the queue here means the
    // controller has reacted by the time this returns.
    void deliver(const char* name, KTObject* sender, KTDictionary* info)
    {
        KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
        center->postNotification(KTString::createWithCString(name), sender, info);
        center->fireQueuedNotifications();
    }
    // The same request starts and stops a preview: sent while the player is playing, it stops it.
    void requestPlay(const std::string& file)
    {
        deliver("KTSoundFileBrowserRequestsPlayNotification", application,
            KTDictionary::createWithObjectsAndKeys(filePathOf(file), KTSTR("path"), nullptr));
    }
    // Tells the controller of an overview selection of the file.
    void selectInOverview(const std::string& file, float start, float length)
    {
        KTRef<QVSoundFileOverView> overview = KTRef<QVSoundFileOverView>::adopt(KTNewObject<QVSoundFileOverView>());
        overview->setSoundFilePath(filePathOf(file));
        // The pixel range is the time range at ten pixels to the second, so a start of 2.0 and a
        // length of 1.5 become 20 and 15.
        overview->setSelectedTimeRangeAndPixelRange(KTMakeFloatRange(start, length), KTMakeFloatRange(start * 10, length * 10));
        // The overview is the sender and lives only until this function ends, which is long enough
        // because the notification is delivered within the call.
        deliver("QVSoundFileOverViewDidSelectNotification", overview.get(), nullptr);
    }
    // Carries only a name. An action whose handler reads the control that sent it cannot be tested
    // through this helper.
    void send(const char* name)
    {
        KTRef<KTAction> action = KTRef<KTAction>::adopt(KTNewObject<KTAction>());
        action->setName(KTString::createWithCString(name));
        controller->handleAction(action.get());
    }
    QVArrangementPlayer* player() { return QVFileBrowserController::getAudioFilePlayer(); }

    // Owned by the fixture from SetUp to TearDown; its arrangement is the one a batch has to
    // restore.
    QVArrangementDocument* document = nullptr;
};

TEST_F(TunebayPreviewTest, TheSelectedRangePlaysItsSamplesAndASecondRequestStops)
{
    const std::string file = path("tree/Mix/long.wav");
    // Four seconds at 44100 samples per second, which leaves room for a selection from 2.0 to 3.5
    // seconds.
    ASSERT_TRUE(writeWave(file, 44100, 44100 * 4));
    makeWindowController();
    ASSERT_NE(player(), nullptr);
    controller->selectFilePath(filePathOf(file));
    selectInOverview(file, 2.0f, 1.5f);
    requestPlay(file);
    ASSERT_NE(player()->getSoundFile(), nullptr);
    EXPECT_EQ(posixOf(player()->getSoundFile()->getFilePath()), file);
    // The selection is in seconds and the player counts samples: 2.0 times 44100 is 88200, and 1.5
    // times 44100 is 66150.
    EXPECT_EQ(player()->getSampleRange().location, 88200);
    EXPECT_EQ(player()->getSampleRange().length, 66150);
    // The position is already at the start of the range before the player runs.
    EXPECT_EQ(player()->getCurrentSampleIndex(), 88200);
    EXPECT_NE(controller->getCursorTimer(), nullptr);

    // Without this the next request would find nothing playing and would start the file again.
    player()->run();
    ASSERT_TRUE(player()->isPlaying());
    // Stopping clears the sound file and the cursor timer together.
    requestPlay(file);
    EXPECT_EQ(player()->getSoundFile(), nullptr);
    EXPECT_EQ(controller->getCursorTimer(), nullptr);
    player()->stop();
}

TEST_F(TunebayPreviewTest, APreviewStopsWhenAnotherEditorBecomesCurrent)
{
    const std::string file = path("tree/Mix/long.wav");
    ASSERT_TRUE(writeWave(file, 44100, 44100 * 4));
    application->setUsesFileBrowser(true);
    QVFileBrowserController::getFileBrowserController();
    makeWindowController();
    controller->selectFilePath(filePathOf(file));
    requestPlay(file);
    player()->run();
    ASSERT_TRUE(player()->isPlaying());

    // Another window of the same arrangement: only the editor changes.
    KTRef<QVHrmvViewController> editor = KTRef<QVHrmvViewController>::adopt(KTNewObject<QVHrmvViewController>());
    editor->makeWindowWithStyle(KTClosableWindowMask);
    document->_addWindowController(editor.get());
    application->setCurrentHrmvViewController(editor.get());
    // Shows that the arrangement did not change, so the stop checked next can only come from the
    // change of editor.
    ASSERT_EQ(application->getCurrentArrangement(), document->getArrangement());
    EXPECT_FALSE(player()->isPlaying());
    EXPECT_EQ(player()->getSoundFile(), nullptr);
    player()->stop();
    application->setCurrentHrmvViewController(nullptr);
    // Makes the arrangement current again after the editor was cleared, so that TearDown can still
    // reach the player.
    application->setCurrentArrangement(document->getArrangement());
    editor->close();
}

TEST_F(TunebayPreviewTest, WithoutASelectionNotesStartAtTheBeatOrigin)
{
    const std::string file = path("tree/Mix/sung.wav");
    ASSERT_TRUE(writeWave(file, 44100, 44100 * 2));
    makeWindowController();
    controller->setShowsOverview(true);
    controller->getOverView()->setDisplayMode(QVSoundFileOverViewDisplayModeScore);
    controller->selectFilePath(filePathOf(file));
    // Stores a note and the beat origin of 0.25 seconds directly, so the test needs no detection.
    cacheOverviewNotes(filePathOf(file), {{60, 0, 1, 0, 1, 0.25, 1}}, 0.25);
    requestPlay(file);
    EXPECT_FLOAT_EQ(controller->getSelectedTimeRange().location, 0.25f);
    // The range runs from the beat origin to the end of the two-second file: 2 minus 0.25 is 1.75.
    // In samples it starts at 0.25 times 44100, which is 11025.
    EXPECT_FLOAT_EQ(controller->getSelectedTimeRange().length, 1.75f);
    EXPECT_EQ(player()->getSampleRange().location, 11025);
    // The cache belongs to a shared reader and would otherwise keep this entry after the test.
    QVMidiFileFromQvdReader::si()->uncacheNotesInfoForSoundFilePath(filePathOf(file));
}

TEST_F(TunebayPreviewTest, AnUnreadableFileStopsNothingThatIsNotPlayingAndPlaysNothing)
{
    std::filesystem::create_directories(path("tree/Mix"));
    // The name passes for a sound file, so the request gets as far as opening it and fails only
    // there.
    PlatformTesting::writeText(path("tree/Mix/text.wav"), "not sound");
    makeWindowController();
    requestPlay(path("tree/Mix/text.wav"));
    EXPECT_EQ(player()->getSoundFile(), nullptr);
    EXPECT_EQ(controller->getCursorTimer(), nullptr);
}

TEST_F(TunebayPreviewTest, SequenceModeHandsThePlayerTheFoldersPrimarySoundFiles)
{
    ASSERT_TRUE(writeWave(path("tree/Seq/b.wav")));
    ASSERT_TRUE(writeWave(path("tree/Seq/a.wav")));
    ASSERT_TRUE(writeAiff(path("tree/Seq/x.L.aif")));
    ASSERT_TRUE(writeAiff(path("tree/Seq/x.R.aif")));
    PlatformTesting::writeText(path("tree/Seq/notes.txt"), "text");
    makeWindowController();
    controller->setPlayMode(2);
    controller->selectFilePath(treePath("Seq/a.wav"));
    // The browser's selection is the chain of items from the first column down, so the folder
    // comes before the file in it.
    controller->getBrowser()->setSelectedItemPath(KTList::createWithObjects(treePath("Seq"), treePath("Seq/a.wav"), nullptr));
    send("QVFileBrowserDidSelectEntryAction");
    KTList* sequence = player()->getSoundFileSequence();
    ASSERT_NE(sequence, nullptr);
    // In listing order, which is the folder's own.
    std::vector<std::string> expected;
    // The standard leaves the order of a directory_iterator open, so the expectation is read from
    // the same folder and not written out. The order played can therefore differ from the sorted
    // browser column.
    for (const auto& entry : std::filesystem::directory_iterator(path("tree/Seq"))) {
        const std::string name = entry.path().filename().string();
        if (name != "notes.txt" && name != "x.R.aif")
            expected.push_back(name);
    }
    EXPECT_EQ(names(sequence), expected);
    // The modes exclude each other: 0 drops the sequence and does not cycle, 1 cycles.
    controller->setPlayMode(0);
    EXPECT_EQ(player()->getSoundFileSequence(), nullptr);
    EXPECT_FALSE(player()->isCycling());
    controller->setPlayMode(1);
    EXPECT_TRUE(player()->isCycling());
}

// Unlike the browser listing, the walk takes .hidden.wav too. A pair counts once through its left
// half.
TEST_F(TunebayPreviewTest, TheBatchWalkTakesEachPrimaryFileOnceAndEntersEachFolderOnce)
{
    ASSERT_TRUE(writeWave(path("tree/Batch/a.wav")));
    ASSERT_TRUE(writeAiff(path("tree/Batch/x.L.aif")));
    ASSERT_TRUE(writeAiff(path("tree/Batch/x.R.aif")));
    ASSERT_TRUE(writeWave(path("tree/Batch/.hidden.wav")));
    ASSERT_TRUE(writeWave(path("tree/Batch/sub/b.wav")));
    // The link leads from the subfolder back to its parent. A walk that followed it without
    // remembering where it had been would find the same files again and again.
    ASSERT_EQ(symlink(path("tree/Batch").c_str(), path("tree/Batch/sub/up").c_str()), 0);
    makeController();
    auto sorted = [&](KTList* list) {
        std::vector<std::string> out = names(list);
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(sorted(controller->getSoundFilesInFilePath(treePath("Batch"), false, nullptr)),
        (std::vector<std::string>{".hidden.wav", "a.wav", "x.L.aif"}));
    EXPECT_EQ(sorted(controller->getSoundFilesInFilePath(treePath("Batch"), true, nullptr)),
        (std::vector<std::string>{".hidden.wav", "a.wav", "b.wav", "x.L.aif"}));
    // Asked for a right half directly, the walk returns nothing, because the left half stands for
    // the pair.
    EXPECT_EQ(names(controller->getSoundFilesInFilePath(treePath("Batch/x.R.aif"), true, nullptr)), std::vector<std::string>{});
}

// The alert decides the extent: answer 0 detects the selected folder only, 1 includes its
// subfolders, and the other two answers detect nothing.
TEST_F(TunebayPreviewTest, ABatchDetectsTheFolderThenClosesThePanelAndRestoresTheArrangement)
{
    ASSERT_TRUE(writeWave(path("tree/Batch/a.wav")));
    ASSERT_TRUE(writeWave(path("tree/Batch/sub/b.wav")));
    makeWindowController();
    controller->selectFilePath(treePath("Batch"));
    ASSERT_TRUE(controller->validateActionName(KTSTR("QVFileBrowserBatchDetectAction")));

    // "Cancel", and Escape or the close box, which used to answer the second
    // button, "All Sub-Directories".
    for (int answer : {2, kScriptedAlertDismissal}) {
        SCOPED_TRACE(answer);
        // Set before the action is sent, since the alert is answered while the action is being
        // handled.
        ScriptedAlerts::answers = {answer};
        send("QVFileBrowserBatchDetectAction");
        EXPECT_FALSE(std::filesystem::exists(path("tree/Batch/a.wav.qvd")));
        EXPECT_FALSE(std::filesystem::exists(path("tree/Batch/sub/b.wav.qvd")));
    }

    ScriptedAlerts::answers = {0};
    send("QVFileBrowserBatchDetectAction");
    EXPECT_TRUE(std::filesystem::exists(path("tree/Batch/a.wav.qvd")));
    // The sound in the subfolder must stay untouched here, or the check after the next answer
    // would prove nothing.
    EXPECT_FALSE(std::filesystem::exists(path("tree/Batch/sub/b.wav.qvd")));
    EXPECT_EQ(application->getCurrentArrangement(), document->getArrangement());
    EXPECT_TRUE(preferences()->getBoolValueForKey(KTSTR("QVAskIfCustomDetectionParametersAreActive")));

    ScriptedAlerts::answers = {1};
    send("QVFileBrowserBatchDetectAction");
    EXPECT_TRUE(std::filesystem::exists(path("tree/Batch/sub/b.wav.qvd")));
    EXPECT_EQ(application->getCurrentArrangement(), document->getArrangement());
    // Four actions and four alerts, so neither the detection nor the cancelled runs asked anything
    // more.
    EXPECT_EQ(ScriptedAlerts::shown.size(), 4u);
    EXPECT_EQ(ScriptedAlerts::shown[0],
        "Detect Sound Files: Do you want to Detect the Sound Files in all Sub-Directories, or in the Selected Directory only?");
}

// Raises while the pool reads the analysis file of "broken.wav".
void raiseForBrokenFile(KTString* text)
{
    // Progress texts contain the name of the file being read, as in "Reading broken.wav.qvd", so
    // searching them singles out one file. A null text is let through.
    if (text && std::string(text->getCString()).find("broken") != std::string::npos)
        KTException::raiseFormat(KTSTR("QVDetectionException"), "Cannot read %s", text->getCString());
}

TEST_F(TunebayPreviewTest, AFileWhoseDetectionRaisesIsLoggedAndSkippedAndTheBatchStillRestores)
{
    ASSERT_TRUE(writeWave(path("tree/Batch/a.wav")));
    ASSERT_TRUE(writeWave(path("tree/Batch/broken.wav")));
    // The analysis file has to exist, because the text that triggers the exception appears only
    // when the pool reads one.
    PlatformTesting::writeText(path("tree/Batch/broken.wav.qvd"), "damaged analysis");
    ASSERT_TRUE(writeWave(path("tree/Batch/c.wav")));
    QVSourceWavePool::setProgressTextFunction(&raiseForBrokenFile);
    makeWindowController();
    controller->selectFilePath(treePath("Batch"));
    ScriptedAlerts::answers = {0};
    LogCapture log;
    send("QVFileBrowserBatchDetectAction");
    // The function is set for the whole pool and would go on raising in later tests.
    QVSourceWavePool::setProgressTextFunction(nullptr);
    EXPECT_TRUE(std::filesystem::exists(path("tree/Batch/a.wav.qvd")));
    // With a.wav and c.wav both detected, the exception ended the work on one file only, wherever
    // the walk came across it.
    EXPECT_TRUE(std::filesystem::exists(path("tree/Batch/c.wav.qvd")));
    EXPECT_TRUE(log.contains("Batch detection skipped " + path("tree/Batch/broken.wav") + ": Cannot read Reading broken.wav.qvd"))
        << testing::PrintToString(log.lines());
    // The clean-up after the last file has to happen although an exception passed through the
    // batch.
    EXPECT_FALSE(KTProgressPanel::getProgressPanel()->isVisible());
    EXPECT_EQ(application->getCurrentArrangement(), document->getArrangement());
}

} // namespace
