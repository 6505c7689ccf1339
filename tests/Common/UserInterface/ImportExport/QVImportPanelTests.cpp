// The import options panel over sound files written by libsndfile, run in the
// headless loop's modal loop with the user's answer queued.
#include "SoundFiles/QVFileBrowserTestSupport.h"

#include "Common/UserInterface/Documents/QVArrangementDocument.h"
#include "Common/UserInterface/ImportExport/QVImportPanel.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Views/KTScrollView.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace tunebaytest;

namespace {

// A mono 16-bit WAVE file carrying a broadcast chunk with a time reference.
bool writeBroadcastWave(const std::string& path)
{
    // libsndfile takes the rate, channel count and sample format of a new file from this struct,
    // so all three are filled in before sf_open.
    SF_INFO info = {};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    // The rest of the chunk stays zero, including the high word of the time reference, so the
    // stamp is the low word alone: 44100 * 5 = 220500 samples, five seconds at this file's rate.
    SF_BROADCAST_INFO broadcast = {};
    std::strncpy(broadcast.description, "take", sizeof broadcast.description);
    broadcast.time_reference_low = 44100 * 5;
    // The chunk is set ahead of the first samples because libsndfile refuses to add one once audio
    // has been written.
    sf_command(file, SFC_SET_BROADCAST_INFO, &broadcast, sizeof broadcast);
    // 4410 frames at 44100 Hz make a tenth of a second of a constant level; the tests look at the
    // file's metadata and not at its sound.
    std::vector<short> pcm(4410, 1000);
    sf_writef_short(file, pcm.data(), sf_count_t(pcm.size()));
    // sf_close returns 0 on success, which turns into the true that the tests assert.
    return sf_close(file) == 0;
}

class ImportPanelTest : public TunebayTest {
protected:
    void SetUp() override
    {
        // The base fixture comes up before the panel and the document and goes down after them, so
        // neither outlives what the base provides.
        TunebayTest::SetUp();
        panel = KTRef<QVImportPanel>::adopt(KTNewObject<QVImportPanel>());
        document = KTRef<QVArrangementDocument>::adopt(KTNewObject<QVArrangementDocument>());
    }
    void TearDown() override
    {
        panel = KTRef<QVImportPanel>();
        document = KTRef<QVArrangementDocument>();
        TunebayTest::TearDown();
    }
    // Turns bare names into paths in the test's directory, in the order given. Nothing checks that
    // the files exist; each test writes its own first.
    KTList* files(std::vector<std::string> names)
    {
        // The argument list ends at the null, so this makes an empty list.
        KTList* list = KTList::createWithObjects(nullptr);
        for (const std::string& name : names)
            list->addObject(filePathOf(path(name)));
        return list;
    }
    // Runs the panel; the user presses the button of the action inside the modal loop.
    int run(KTList* paths, const char* button = "performOK")
    {
        // The press has to be queued first: runModalWithFiles returns only when the modal loop has
        // ended, so nothing after that call could end it. The result is 0 after performOK and 1
        // after performCancel.
        loop.headless()->queueModalStep([this, button] {
            panel->handleAction(KTAction::createWithName(KTString::createWithCString(button)));
        });
        return panel->runModalWithFiles(paths, document.get());
    }

    KTRef<QVImportPanel> panel;
    KTRef<QVArrangementDocument> document;
};

TEST_F(ImportPanelTest, TheFilesAreListedByNameWhateverTheirCase)
{
    // The character at index 2 is the first letter of the extension, as the names have one letter
    // before the dot: "A.wav" gives 'w' and "b.aif" gives 'a'.
    for (const char* name : {"b.aif", "A.wav", "c.aif"})
        ASSERT_TRUE(name[2] == 'w' ? writeWave(path(name)) : writeAiff(path(name)));
    EXPECT_EQ(run(files({"b.aif", "A.wav", "c.aif"})), 0);
    // The list went in as b, A, c, so the order found here is the panel's own.
    EXPECT_EQ(names(panel->getFilePaths()), (std::vector<std::string>{"A.wav", "b.aif", "c.aif"}));
    EXPECT_EQ(run(files({"A.wav"}), "performCancel"), 1);
}

TEST_F(ImportPanelTest, ABroadcastWaveCountsAsTimeStampedAndAPlainOneNot)
{
    ASSERT_TRUE(writeBroadcastWave(path("stamped.wav")));
    ASSERT_TRUE(writeWave(path("plain.wav")));
    EXPECT_TRUE(QVImportPanel::pathPointsToAFileWithRegions(filePathOf(path("stamped.wav"))));
    EXPECT_FALSE(QVImportPanel::pathPointsToAFileWithRegions(filePathOf(path("plain.wav"))));
    // A path without a file answers false like a plain file; it raises nothing.
    EXPECT_FALSE(QVImportPanel::pathPointsToAFileWithRegions(filePathOf(path("missing.wav"))));
}

TEST_F(ImportPanelTest, ModesThatCannotApplyFallBackToTheCursor)
{
    ASSERT_TRUE(writeBroadcastWave(path("stamped.wav")));
    ASSERT_TRUE(writeWave(path("plain.wav")));
    // Each row holds the stored mode, the files and the mode left after the run. Time stamps
    // survive when all files carry one, so the pair with plain.wav falls back; beat one needs
    // nothing from the files.
    struct Case {
        int stored;
        std::vector<std::string> names;
        int expected;
    } cases[] = {{QVImportPanel::kAtReferenceFile, {"stamped.wav"}, QVImportPanel::kAtCursor},
        {QVImportPanel::kAtTimeStamps, {"stamped.wav", "plain.wav"}, QVImportPanel::kAtCursor},
        {QVImportPanel::kAtTimeStamps, {"stamped.wav"}, QVImportPanel::kAtTimeStamps}, {QVImportPanel::kAtBeatOne, {"plain.wav"}, QVImportPanel::kAtBeatOne}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // The mode is stored before the run because the fallback happens while the panel takes in
        // the files.
        panel->setInsertMode(c.stored);
        run(files(c.names));
        EXPECT_EQ(panel->getInsertMode(), c.expected);
        EXPECT_FALSE(panel->hasReferenceFiles());
    }
}

TEST_F(ImportPanelTest, UndetectedFilesShowSoAndKeepTheListAtItsFirstHeight)
{
    ASSERT_TRUE(writeWave(path("plain.wav")));
    // Detection is switched off before the run, so the panel meets a file whose tempo is unknown.
    panel->setShouldDetectTempo(false);
    run(files({"plain.wav"}));
    EXPECT_TRUE(panel->hasUndetectedFiles());
    EXPECT_FALSE(panel->shouldDetectTempo());
    EXPECT_EQ(panel->getFilePathsScrollView()->getFrame().height, panel->getNormalFileListHeight());
    // Asks for the cell text as the file list would, with the path as the row's item and "tempo"
    // as the column key.
    auto* tempo = KTCast<KTString>(panel->displayGroupWillGetValueForKey(nullptr, filePathOf(path("plain.wav")), KTSTR("tempo")));
    ASSERT_NE(tempo, nullptr);
    EXPECT_STREQ(tempo->getCString(), "Undetected");
    // The number behind an undetected file is 120, although its cell shows a word.
    EXPECT_EQ(QVImportPanel::getTempoOfDetectedSoundFileAtPath(filePathOf(path("plain.wav"))), 120);
}

TEST_F(ImportPanelTest, EachModeAnswersItsInsertTime)
{
    panel->setInsertMode(QVImportPanel::kAtBeatOne);
    ASSERT_NE(panel->getInsertTime(), nullptr);
    EXPECT_TRUE(panel->getInsertTime()->isBeatValid());
    EXPECT_EQ(panel->getInsertTime()->getBeat(), 1.0);
    panel->setInsertMode(QVImportPanel::kAtCursor);
    EXPECT_TRUE(panel->getInsertTime()->isSongTimeValid());
    // A reference file still gives a time object, but with neither its beat nor its song time
    // valid. At time stamps there is no object at all, so callers have to expect null in that
    // mode.
    panel->setInsertMode(QVImportPanel::kAtReferenceFile);
    EXPECT_FALSE(panel->getInsertTime()->isBeatValid());
    EXPECT_FALSE(panel->getInsertTime()->isSongTimeValid());
    EXPECT_TRUE(panel->shouldUseInsertTime());
    panel->setInsertMode(QVImportPanel::kAtTimeStamps);
    EXPECT_EQ(panel->getInsertTime(), nullptr);
    EXPECT_TRUE(panel->shouldUseStartTimeStamp());
}

} // namespace
