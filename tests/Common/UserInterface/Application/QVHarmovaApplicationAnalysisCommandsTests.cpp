// The family commands that change the analysis behind the current melody or
// the way its notes are notated, and the tempo taken from a Standard MIDI
// File: over a recorded tone whose sound file the test writes, analysed again
// for real where a command asks for it.
#include "MelodyViews/RecordedEditorTestSupport.h"

#include "Common/Model/Analysis/QVDetectSoundfileParameters.h"
#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Controls/KTLabel.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Windows/KTProgressPanel.h"
#include "Platform/Events/PlatformFileDialogs.h"

#include <filesystem>
#include <fstream>

namespace {

// Raises inside the analysis, as a failing detection stage would.
class FailingAnalysisObserver : public KTObject {
public:
    // Registered for the notification that a detection is about to start. The exception therefore
    // leaves from within the command, at a point where the progress panel has to be cleaned up.
    void handleNotification(KTNotification*) override
    {
        KTException::raiseFormat(KTSTR("QVAnalysisTestException"), "the analysis failed");
    }
};

class FamilyAnalysisCommandsTest : public hrmvtest::RecordedEditorTest {
protected:
    void SetUp() override
    {
        RecordedEditorTest::SetUp();
        // The shared progress panel belongs to this test's loop.
        KTProgressPanel::setProgressPanel(nullptr);
        KTPreferences::setDefaultFilePath(KTFilePathForSystemPath((folder + "/preferences.plist").c_str()));
        // The time manager is set up before it is given its client mode and before a default
        // device is put in place; startPlaying() depends on all three.
        application->initTimeManager();
        KTAudioTimeManager::getTimeManager()->setClientMode(0);
        device = KTNewObject<KTAudioNullDevice>();
        KTAudioDevice::setDefaultDevice(device);
        // Two notes of equal pitch in one recorded segment. Tests that need a difference between
        // them move one note themselves.
        segment = recordNotes({6900, 6900});
        wave = segment->getSourceWave();
        view->setArrangement(arrangement);
        application->setCurrentHrmvViewController(controller);
        // The alert list starts empty, so the counts in the tests cover only what their own
        // command shows.
        headless()->clearShownAlerts();
    }
    void TearDown() override
    {
        // Playback is stopped before the base class takes down the arrangement being played. The
        // device is released only after the device list has been reset, which balances the
        // reference taken by KTNewObject in SetUp.
        KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
        if (manager->isPlaying())
            manager->stop();
        application->setCurrentHrmvViewController(nullptr);
        KTProgressPanel::setProgressPanel(nullptr);
        RecordedEditorTest::TearDown();
        KTAudioDevice::_resetDevices();
        device->release();
        KTPreferences::_resetDefaultPreferences();
    }

    Platform::HeadlessEventLoop* headless() { return loop.headless(); }
    const std::vector<Platform::AlertRequest>& alerts() { return headless()->getShownAlerts(); }
    // Goes straight to the handler without asking validateActionName(), so a test can also see
    // what a command does when its menu item would be disabled.
    void send(const char* name) { application->handleAction(KTAction::createWithName(KTString::createWithCString(name))); }

    // One undoable edit of the melody, so that the undo history has a step.
    void editPitch()
    {
        melody->addPitchOffsetToNotes(melody->melodyNotes(), 100, 0, false, nullptr, 0);
        // Closes the current frame, which makes the edit a finished step that can be undone.
        arrangement->getUndoManager()->newUndoFrame();
        ASSERT_TRUE(arrangement->getUndoManager()->canUndo());
    }
    void startPlaying()
    {
        KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
        manager->setPlayRange(KTAudioTimeStamp::createWithSongTime(0), nullptr);
        manager->play();
        ASSERT_TRUE(manager->isPlaying());
    }
    std::string progressText()
    {
        // The label keeps its last text after the panel has closed, so this can be read once the
        // command is over. No text at all reads as an empty string.
        KTString* text = KTProgressPanel::getProgressPanel()->getTextLabel()->getTitle();
        return text ? text->getCString() : "";
    }

    KTAudioNullDevice* device = nullptr;
    QVWaveSegment* segment = nullptr;
    QVSourceWave* wave = nullptr;
};

TEST_F(FamilyAnalysisCommandsTest, SavingTheQvdAsksFirstAndWritesOnlyWithSaveQvd)
{
    const std::string definition = folder + "/phrase0.wav.qvd";
    // Removes any definition already beside the sound file, so that its existence later proves
    // that the command wrote it. Removing a missing file is not an error here.
    std::filesystem::remove(definition);
    ASSERT_TRUE(application->validateActionName(KTSTR("QVResetBaseSourceWaveToCurrentMelodyStateAction")));
    // The answer is queued beforehand because the alert is shown and answered inside send(), which
    // returns only when the command is done.
    headless()->queueAlertAnswer(Platform::AlertCancelButton);
    send("QVResetBaseSourceWaveToCurrentMelodyStateAction");
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0].title, "Save QVD");
    EXPECT_EQ(alerts()[0].text, "Do You Really Want to Set the QVD File for phrase0.wav to the Current Definition State?");
    EXPECT_EQ(alerts()[0].defaultButton, "Save QVD");
    EXPECT_EQ(alerts()[0].cancelButton, "Cancel");
    EXPECT_FALSE(std::filesystem::exists(definition)) << "Cancel writes nothing";

    headless()->queueAlertAnswer(Platform::AlertDefaultButton);
    send("QVResetBaseSourceWaveToCurrentMelodyStateAction");
    EXPECT_TRUE(std::filesystem::exists(definition));
    // After saving, the recording's own analysis has as many notes as the melody has.
    EXPECT_EQ(wave->getNotes()->getCount(), melody->melodyNotes()->getCount());
}

TEST_F(FamilyAnalysisCommandsTest, AMelodyMovedFromItsRecordedPlaceCannotBeSavedAsItsAnalysis)
{
    // Once the segment is shifted by 0.5, its notes no longer lie where they were recorded, so
    // they cannot serve as the analysis of the file.
    segment->offsetInMelodyBy(0.5);
    EXPECT_FALSE(application->validateActionName(KTSTR("QVResetBaseSourceWaveToCurrentMelodyStateAction")));
    // Sent although validation refuses it: the handler itself must also do nothing, not even ask.
    send("QVResetBaseSourceWaveToCurrentMelodyStateAction");
    EXPECT_TRUE(alerts().empty());
}

TEST_F(FamilyAnalysisCommandsTest, RedetectionCancelledChangesNothingAndLeavesPlaybackAlone)
{
    // An undo step and running playback are the two things a redetection touches, so both are set
    // up to show that Cancel leaves them alone.
    editPitch();
    startPlaying();
    headless()->queueAlertAnswer(Platform::AlertCancelButton);
    send("QVRedetectWithCustomParametersAction");
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0].title, "Redetect Audio File");
    EXPECT_EQ(alerts()[0].text, "Do You Really Want to Redetect File \"phrase0.wav\" with Automatic Parameters?");
    EXPECT_EQ(alerts()[0].defaultButton, "Yes");
    EXPECT_EQ(alerts()[0].cancelButton, "Cancel");
    EXPECT_TRUE(KTAudioTimeManager::getTimeManager()->isPlaying());
    EXPECT_TRUE(arrangement->getUndoManager()->canUndo());
    EXPECT_EQ(wave->getVersion(), 0) << "not analysed again";
}

TEST_F(FamilyAnalysisCommandsTest, RedetectionAnalysesAgainClearsTheUndoHistoryAndPlaysOn)
{
    editPitch();
    startPlaying();
    headless()->queueAlertAnswer(Platform::AlertDefaultButton);
    send("QVRedetectWithCustomParametersAction");
    // The version is the evidence of a new analysis: it is 0 for the wave made by this fixture and
    // becomes the current one when the file is analysed again.
    EXPECT_EQ(wave->getVersion(), QVSourceWave::getCurrentVersion()) << "analysed again";
    EXPECT_EQ(progressText(), "Redetecting phrase0.wav");
    EXPECT_EQ(application->getPanelLevel(), 0) << "the panel is closing";
    EXPECT_FALSE(melody->isEmpty());
    // The segment keeps its source wave object; the analysis is renewed within it, so pointers
    // held elsewhere stay good.
    EXPECT_EQ(segment->getSourceWave(), wave);
    // The earlier steps referred to notes of the old analysis, so none of them may remain
    // available.
    EXPECT_FALSE(arrangement->getUndoManager()->canUndo());
    EXPECT_TRUE(KTAudioTimeManager::getTimeManager()->isPlaying()) << "playback resumes";
}

TEST_F(FamilyAnalysisCommandsTest, AFailingAnalysisClosesTheProgressPanelBeforeTheExceptionGoesOn)
{
    KTRef<FailingAnalysisObserver> failing = KTRef<FailingAnalysisObserver>::adopt(new FailingAnalysisObserver);
    failing->_initNewObject();
    KTNotificationCenter::getDefaultCenter()->registerObserver(failing.get(), QVSourceWave::willStartDetectionNotificationName(), nullptr);
    headless()->queueAlertAnswer(Platform::AlertDefaultButton);
    // The exception is caught here so that the observer can be unregistered in either case. The
    // assertion has to come after that, since a failing ASSERT leaves the test at once and would
    // keep the observer in place for later tests.
    KTException* raised = KTCatchException([&] { send("QVRedetectWithCustomParametersAction"); });
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(failing.get(), nullptr, nullptr);
    ASSERT_NE(raised, nullptr);
    EXPECT_STREQ(raised->getName()->getCString(), "QVAnalysisTestException");
    EXPECT_FALSE(KTProgressPanel::getProgressPanel()->isVisible());
    EXPECT_EQ(application->getPanelLevel(), 0);
}

TEST_F(FamilyAnalysisCommandsTest, ResettingToADetectionModeKeepsTheUndoHistory)
{
    // Version 25 and older: analysed again with the mode's parameters under
    // the progress panel; newer: reset by the wave itself, without a panel.
    struct Case {
        int version;
        bool analysedAgain;
    };
    // The two versions lie on either side of the limit: 25 is the last that is analysed again, 26
    // the first that the wave resets by itself.
    for (const Case c : {Case{25, true}, Case{26, false}}) {
        SCOPED_TRACE(c.version);
        wave->_setVersion(c.version);
        // A marker text. If it is still there after the command, the progress panel was not used;
        // otherwise the redetection has replaced it.
        KTProgressPanel::getProgressPanel()->setText(KTSTR("untouched"));
        // Each pass makes its own edit, so that canUndo() below has a step to find. Unlike the
        // redetection command, a reset must not clear the history.
        editPitch();
        send("QVResetDetectionToPercussiveModeAction");
        QVDetectSoundfileParameters* parameters = wave->getDetectSoundfileParameters();
        EXPECT_EQ(parameters->getNoteSeparationMode(), 1);
        EXPECT_FALSE(wave->notesHaveTonalMeaning());
        if (c.analysedAgain) {
            EXPECT_EQ(parameters->shouldAdaptPitchTransition(), 0);
            EXPECT_EQ(parameters->wantsEventBasedPlayAlgorithm(), 1);
            EXPECT_EQ(progressText(), "Redetecting phrase0.wav");
            EXPECT_EQ(wave->getVersion(), QVSourceWave::getCurrentVersion());
        } else {
            EXPECT_EQ(progressText(), "untouched");
        }
        EXPECT_TRUE(alerts().empty()) << "a reset asks nothing";
        EXPECT_TRUE(arrangement->getUndoManager()->canUndo());
        EXPECT_FALSE(melody->isEmpty());
    }
}

TEST_F(FamilyAnalysisCommandsTest, TheTonalNotationToggleChangesTheMelody)
{
    const bool before = melody->notesHaveTonalMeaning();
    // Sent twice: the first must change the value and the second bring it back, so the test holds
    // whichever way the melody starts.
    send("QVToggleMelodyNotesHaveTonalMeaningAction");
    EXPECT_NE(melody->notesHaveTonalMeaning(), before);
    send("QVToggleMelodyNotesHaveTonalMeaningAction");
    EXPECT_EQ(melody->notesHaveTonalMeaning(), before);
}

TEST_F(FamilyAnalysisCommandsTest, AllNotesGoToTheirAveragePitchInOneUndoStep)
{
    // Raises the second note by 400, so the pitches are 6900 and 7300 and their average is 7100.
    melody->addPitchOffsetToNotes(KTList::createWithObjects(melody->noteAt(1), nullptr), 400, 0, false, nullptr, 0);
    // Drops the step of the preparation above. The command's own step is then the only one, and a
    // single undo has to bring the first note back to 6900.
    arrangement->getUndoManager()->clearStack();
    send("QVSetAllNotesToAveragePositionAction");
    arrangement->getUndoManager()->newUndoFrame();
    EXPECT_FLOAT_EQ(melody->noteAt(0)->pitchCenter(), 7100);
    EXPECT_FLOAT_EQ(melody->noteAt(1)->pitchCenter(), 7100);
    arrangement->getUndoManager()->undo();
    EXPECT_FLOAT_EQ(melody->noteAt(0)->pitchCenter(), 6900);
}

TEST_F(FamilyAnalysisCommandsTest, TheToneScaleSwitchIsInverted)
{
    const bool before = arrangement->toneScaleChangesWillChangeAllNotes();
    send("QVToggleToneScaleChangesWillChangeAllNotesAction");
    EXPECT_NE(arrangement->toneScaleChangesWillChangeAllNotes(), before);
}

//==============================================================================
// Tempo from a Standard MIDI File

// Format 0, 480 ticks per quarter, one tempo event.
void writeTempoMidiFile(const std::string& path, uint32_t microsecondsPerQuarter)
{
    // The tempo is stored in three bytes, highest first. Bits above the lowest 24 are cut off by
    // the casts, so values up to 16777215 are written correctly.
    const unsigned char track[] = {0x00, 0xFF, 0x51, 0x03, uint8_t(microsecondsPerQuarter >> 16), uint8_t(microsecondsPerQuarter >> 8),
        uint8_t(microsecondsPerQuarter), 0x00, 0xFF, 0x2F, 0x00};
    std::ofstream out(path, std::ios::binary);
    // The track length is taken from the array, here 11 bytes, and goes into the lowest byte of
    // the length field. A track longer than 255 bytes would need the other bytes as well.
    const unsigned char header[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0, sizeof track};
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    out.write(reinterpret_cast<const char*>(track), sizeof track);
}

double firstTempo(QVArrangement* arrangement) { return arrangement->getTimeTrack()->getFirstTimeDefinition()->getTempo(); }

TEST_F(FamilyAnalysisCommandsTest, TheMidiFilesTempoMapBecomesTheArrangementsInOneNamedStep)
{
    // 1000000 microseconds are one second per quarter note, which makes 60 quarters a minute, the
    // tempo expected below.
    writeTempoMidiFile(folder + "/tempo.mid", 1000000);
    // Queued before the command, as the file dialog is answered while send() runs.
    Platform::HeadlessFileDialogs::shared().queueOpenAnswer({folder + "/tempo.mid"});
    send("QVTakeTimeFromMidiFileAction");
    // Ends the command's frame, so that its step and its name can be read from the history.
    arrangement->getUndoManager()->newUndoFrame();
    EXPECT_NEAR(firstTempo(arrangement), 60, 1e-6);
    EXPECT_TRUE(alerts().empty());
    KTString* step = arrangement->getUndoManager()->getNextUndoActionName();
    ASSERT_NE(step, nullptr);
    EXPECT_STREQ(step->getCString(), "Undo Changing Tempo");
}

TEST_F(FamilyAnalysisCommandsTest, AnUnreadableMidiFileKeepsTheTempoMapAndNamesNoStep)
{
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before the command reads it.
    std::ofstream(folder + "/broken.mid") << "MThd broken";
    writeTempoMidiFile(folder + "/tempo.mid", 1000000);
    const double before = firstTempo(arrangement);
    struct Case {
        std::vector<std::string> chosen;
        size_t alerts;
    };
    // A damaged file gives one alert. Two chosen files and no file at all are both passed over
    // silently. The pair consists of readable files, so the tempo would become 60 if either of
    // them were taken.
    for (const Case& c : {Case{{folder + "/broken.mid"}, 1}, Case{{folder + "/tempo.mid", folder + "/tempo.mid"}, 0}, Case{{}, 0}}) {
        // The number of chosen files, 1, 2 or 0, differs in each case and so names the failing
        // one.
        SCOPED_TRACE(c.chosen.size());
        headless()->clearShownAlerts();
        Platform::HeadlessFileDialogs::shared().queueOpenAnswer(c.chosen);
        send("QVTakeTimeFromMidiFileAndStretchAction");
        ASSERT_EQ(alerts().size(), c.alerts);
        if (c.alerts) {
            // rfind with position 0 can match only at the start, which makes this a test of the
            // prefix. The rest of the message is left open and printed on failure.
            EXPECT_EQ(alerts()[0].text.rfind("Cannot read midi file. ", 0), 0u) << alerts()[0].text;
        }
        // Compared with the value read before the loop, so a change made by one case would also
        // show in the following ones.
        EXPECT_DOUBLE_EQ(firstTempo(arrangement), before);
        EXPECT_FALSE(arrangement->getUndoManager()->canUndo());
    }
}

//==============================================================================
// In a definition editor

class FamilyDefinitionNotationTest : public hrmvtest::DefEditorWindowTest {
protected:
    void SetUp() override
    {
        // The base class provides the window and the editor used below, so it has to run first.
        // The melody is given to the editor before the controller becomes the current one, so the
        // application finds a melody there at once.
        DefEditorWindowTest::SetUp();
        window->orderFront();
        wave = makeWave(2.0);
        addNote(wave, 0.0, 0.05, 1.0, 6000);
        addNote(wave, 1.0, 1.05, 1.9, 6400);
        melody = makeSegmentInMelody(wave)->getMelody();
        editor->setEditedMelody(melody);
        application->setCurrentHrmvViewController(controller);
    }
    void TearDown() override
    {
        // The application lets go of the controller before the base class takes down the window it
        // belongs to.
        application->setCurrentHrmvViewController(nullptr);
        DefEditorWindowTest::TearDown();
    }

    AnalysedWave* wave = nullptr;
    QVMelody* melody = nullptr;
};

TEST_F(FamilyDefinitionNotationTest, TheTonalNotationToggleChangesTheMelodyAndTheEditedDefinition)
{
    // Makes sure that the command will reach the melody of the definition editor. Without this, a
    // failure below could also mean that the application was looking at another melody.
    ASSERT_EQ(application->getCurrentMelody(), melody);
    const bool before = melody->notesHaveTonalMeaning();
    application->handleAction(KTAction::createWithName(KTSTR("QVToggleMelodyNotesHaveTonalMeaningAction")));
    EXPECT_NE(melody->notesHaveTonalMeaning(), before);
    // The parameter is turned into a bool by the comparison with 0 and must be the opposite of the
    // melody's old value, which is the same state the melody has now.
    EXPECT_EQ(wave->getDetectSoundfileParameters()->notesHaveTonalMeaning() != 0, !before) << "the editor's definition follows";
    // The toggle counts as an edit of the definition, so the editor has to report unsaved changes
    // although no note was moved.
    EXPECT_TRUE(editor->hasChanges());
}

} // namespace
