// The shared progress panel as the model shows it: while a recorded file is
// detected for a track, and while the notes of old analysis files are read.
#include "KTUITestSupport.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVMidiFileReaders.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "Common/UserInterface/Application/QVSharedProgressPanelHost.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Controls/KTLabel.h"
#include "KTUserInterface/Windows/KTProgressPanel.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A missing label and a missing title both read as empty text, so an expected "" accepts either.
std::string panelText(KTLabel* label)
{
    KTString* text = label ? label->getTitle() : nullptr;
    return text ? text->getCString() : "";
}

// What the panel showed when detection started.
class DetectionStartWatcher : public KTObject {
public:
    // Runs while the notification is being delivered, which is the only moment to see the panel as
    // it stood when detection began: by the time the insertion returns, the panel is already
    // closing. One entry goes into each vector per notification, so equal indexes belong together.
    void handleNotification(KTNotification*) override
    {
        KTProgressPanel* panel = KTProgressPanel::getProgressPanel();
        visible.push_back(panel->isVisible());
        texts.push_back(panelText(panel->getTextLabel()));
        // The window and its title are both checked, so a panel without either records an empty
        // title instead of crashing inside the handler.
        titles.push_back(panel->getWindow() && panel->getWindow()->getTitle() ? panel->getWindow()->getTitle()->getCString() : "");
        cancel.push_back(panel->isCancelEnabled());
    }
    std::vector<bool> visible, cancel;
    std::vector<std::string> texts, titles;
};

// Each test gets its own panel, host and folder, but these are installed in places shared by the
// whole process, so TearDown has to remove them again.
class SharedProgressPanelHostTest : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/progress-host-XXXXXX";
        // mkdtemp replaces the X characters in place, so the pattern must be a writable array and
        // not a string literal. The returned pointer refers to that local array; assigning it to
        // the string copies the name.
        folder = mkdtemp(pattern);
        QVSourceWavePool::si()->_resetForTesting();
        QVSourceWavePool::si()->setAutorunsPanels(false);
        KTRef<KTProgressPanel> panel = KTRef<KTProgressPanel>::adopt(KTNewObject<KTProgressPanel>());
        // The local reference ends with SetUp, so from here on the panel lives by what
        // setProgressPanel keeps.
        KTProgressPanel::setProgressPanel(panel.get());
        QVProgressPanelHost::setHost(QVSharedProgressPanelHost::si());
    }
    void TearDown() override
    {
        // The order matters: the host goes first so that nothing new opens the panel, then time
        // runs on so that a pending close can finish while the panel is still installed, and only
        // then is the panel taken away.
        QVProgressPanelHost::setHost(nullptr);
        // Two seconds are more than the one second the panel stays open after its work.
        loop.advanceTime(2.0);
        EXPECT_FALSE(KTProgressPanel::getProgressPanel()->isVisible());
        KTProgressPanel::setProgressPanel(nullptr);
        // Notifications still waiting are delivered now, so they don't reach the next test.
        KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
        QVSourceWavePool::si()->_resetForTesting();
        std::filesystem::remove_all(folder);
    }

    // A second of a 441 Hz tone written as a WAVE file, opened with the
    // recording time the mixer gives its recordings.
    KTSoundFile* recordedFile(double songTime)
    {
        const std::string name = folder + "/take.wav";
        KTFilePath* path = KTFilePathForSystemPath(name.c_str());
        // 44100 samples at 44100 per second make one second. A tone of 441 Hz has a period of
        // exactly 100 samples, and its peak of 0.4 stays well within full scale.
        std::vector<float> samples(44100);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = float(0.4 * std::sin(2 * M_PI * 441 * double(i) / 44100.0));
        float* channels[] = {samples.data()};
        KTRef<KTSoundFile> out = KTRef<KTSoundFile>::adopt(KTNewObject<KTSoundFile>());
        out->initForWritingAtPathWithFormat(path, KTSoundFileFormatWAVE, 1, 44100, KTAudioSampleFormatFloatLE, 0, nullptr);
        out->appendSamples(channels, int(samples.size()));
        // The file is closed before it is opened for reading, so the reader finds it complete.
        out->close();
        // Opening may fail and give null. The recording time is then skipped and null is returned,
        // which the caller has to check.
        KTSoundFile* file = KTSoundFile::createWithContentsOfFile(path);
        if (file)
            file->getUserInfo()->setObjectForKey(KTAudioTimeStamp::createWithSongTime(songTime), KTSTR("recordingTime"));
        return file;
    }

    // Members are destroyed in reverse order, so the pool, declared first, outlives the loop and
    // the application, and objects released late still have a pool.
    ScopedPool pool;
    HeadlessLoopScope loop;
    RecordingApplicationScope application;
    std::string folder;
};

// The panel opens before the recording is detected, without cancel, and
// closes a second after the file was inserted.
TEST_F(SharedProgressPanelHostTest, DetectingARecordedFileShowsThePanelAndClosesItAfterASecond)
{
    KTRef<QVArrangement> arrangement = KTRef<QVArrangement>::adopt(KTNewObject<QVArrangement>());
    arrangement->createUndoManager();
    KTRef<QVTrack> track = KTRef<QVTrack>::adopt(KTNewObject<QVTrack>());
    track->createEmptyMelody();
    arrangement->insertTrackAtIndex(track.get(), 0);
    KTSoundFile* file = recordedFile(2.0);
    ASSERT_NE(file, nullptr);

    KTRef<DetectionStartWatcher> watcher = KTRef<DetectionStartWatcher>::adopt(static_cast<DetectionStartWatcher*>((new DetectionStartWatcher)->_initNewObject()));
    // Detection starts inside the insertion, so the watcher has to be registered before that call.
    KTNotificationCenter::getDefaultCenter()->registerObserver(watcher.get(), QVSourceWave::willStartDetectionNotificationName(), nullptr);
    const bool inserted = track->insertRecordedSoundFile(file, nullptr, nullptr, 1.0, 1536, false);
    // The watcher leaves the center before its reference ends, and its record covers the insertion
    // alone.
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(watcher.get(), nullptr, nullptr);

    EXPECT_TRUE(inserted);
    // The checks below read index 0, so the test must stop if nothing was recorded.
    ASSERT_EQ(watcher->visible.size(), 1u) << "the file was detected once";
    EXPECT_TRUE(watcher->visible[0]);
    EXPECT_EQ(watcher->texts[0], "Detecting Recorded File");
    EXPECT_EQ(watcher->titles[0], "Detecting");
    EXPECT_FALSE(watcher->cancel[0]);
    KTProgressPanel* panel = KTProgressPanel::getProgressPanel();
    // The insertion has returned and the close is already scheduled, but the panel itself is still
    // on screen.
    EXPECT_TRUE(panel->isClosing());
    loop.advanceTime(0.5);
    EXPECT_TRUE(panel->isVisible()) << "still shown half a second later";
    // Together with the half second before, 1.1 seconds have now passed, just beyond the one
    // second delay.
    loop.advanceTime(0.6);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(panel->isClosing());
    arrangement->disposeTracks();
}

// The reader's two notifications open and close the panel from any sender.
TEST_F(SharedProgressPanelHostTest, TheMidiReadersNotificationsOpenAndCloseThePanel)
{
    // The shared reader is fetched before anything is posted, so it exists when the first
    // notification goes out.
    QVMidiFileFromQvdReader* reader = QVMidiFileFromQvdReader::si();
    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    KTProgressPanel* panel = KTProgressPanel::getProgressPanel();
    // The panel is the sender here and the reader itself in the closing post below, so the
    // reaction can't depend on who sends.
    center->postNotification(KTSTR("QVMidiFileFromQvdReaderShowProgressPanel"), panel, nullptr, KTPostNow);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(reader->isProgressPanelShown());
    EXPECT_FALSE(panel->isCancelEnabled());
    EXPECT_EQ(panelText(panel->getTextLabel()), "");
    ASSERT_NE(panel->getWindow(), nullptr);
    EXPECT_STREQ(panel->getWindow()->getTitle()->getCString(), "Opening old QVDs");

    // Unlike the opening post this one only joins the queue, so the panel stays until the queue is
    // fired below.
    center->postNotification(KTSTR("QVMidiFileFromQvdReaderHideProgressPanel"), reader, nullptr, KTPostWhenIdle, KTNotificationCoalescingOnName);
    EXPECT_TRUE(panel->isVisible()) << "closed only once the loop is idle";
    center->fireQueuedNotifications();
    EXPECT_FALSE(panel->isVisible());
    // The reader's own flag has to follow the panel in both directions.
    EXPECT_FALSE(reader->isProgressPanelShown());
}

} // namespace
