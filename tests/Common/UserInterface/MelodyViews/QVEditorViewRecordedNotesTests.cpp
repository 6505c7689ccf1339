// Notes copied in one note-editor window paste in another: the copy goes to
// the framework's general pasteboard as an archived "QVNotesPboardType"
// dictionary, and the other window's paste reads it back from there, with
// the copies' segments still naming the recording the notes came from. And
// the editor's reset to the recording's analysis runs the check the melody
// owes after taking the detected notes again.
#include "EditorViewTestSupport.h"

#include "Common/Model/Analysis/QVDetectSoundfileParameters.h"
#include "Common/Model/Melody/QVNotesPasteboardHost.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "Common/UserInterface/Application/QVGeneralNotesPasteboardHost.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Values/KTData.h"
#include "KTUserInterface/Pasteboard/KTPasteboard.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace hrmvtest {
namespace editor_recorded_notes_tests {

// Three tones with gaps, 1.6 s.
std::vector<float> threeTones()
{
    const double pitches[] = {261.63, 329.63, 392.0};
    std::vector<float> x(size_t(1.6 * 44100), 0.0f);
    for (int n = 0; n < 3; ++n) {
        const size_t a = size_t((0.1 + 0.5 * n) * 44100), b = size_t((0.5 + 0.5 * n) * 44100);
        for (size_t i = a; i < b; ++i) {
            const double t = double(i - a) / 44100;
            const double envelope = std::min(1.0, t / 0.005) * std::min(1.0, double(b - i) / 441);
            double value = 0;
            for (int k = 1; k <= 6; ++k)
                value += std::sin(2 * M_PI * k * pitches[n] * t) / k;
            x[i] = float(0.3 * envelope * value);
        }
    }
    return x;
}

class EditorRecordedNotesTest : public EditorViewTest {
protected:
    void SetUp() override
    {
        EditorViewTest::SetUp();
        char pattern[] = "/tmp/zephra-notes-pasteboard-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        QVSourceWavePool::si()->_resetForTesting();
        QVSourceWavePool::si()->setAutorunsPanels(false);
        KTPasteboard::getGeneralPasteboard()->reset();
        view->setArrangement(arrangement);
        // The second window: another document with its own note editor.
        otherDocument = KTNewObject<QVArrangementDocument>();
        otherController = KTNewObject<TestEditorController>();
        KTWindow* window = otherController->makeWindowWithStyle(KTClosableWindowMask);
        window->setContentSize(KTMakeSize(800, 300));
        otherDocument->_addWindowController(otherController);
        KTRef<TestEditorView> made = KTRef<TestEditorView>::adopt(KTNewObject<TestEditorView>());
        otherView = made.get();
        otherView->setFrame(KTMakeRect(0, 0, 8000, 3000));
        KTRef<KTClipView> clipView = KTRef<KTClipView>::adopt(KTNewObject<KTClipView>());
        window->addView(clipView.get());
        clipView->setDocumentView(otherView);
        clipView->setEnclosingFrame(KTMakeRect(0, 0, 800, 300));
        otherController->setHrmvView(otherView);
        otherController->makeWindow();
        window->orderFront();
        otherView->setArrangement(otherDocument->getArrangement());
    }
    void TearDown() override
    {
        KTPasteboard::getGeneralPasteboard()->reset();
        otherController->close();
        otherController->release();
        otherDocument->release();
        EditorViewTest::TearDown();
        QVSourceWavePool::si()->_resetForTesting();
        std::filesystem::remove_all(folder);
    }

    KTFilePath* writeRecording()
    {
        std::vector<float> x = threeTones();
        const std::string name = folder + "/tones.wav";
        KTFilePath* file = KTFilePathForSystemPath(name.c_str());
        float* channels[] = {x.data()};
        KTRef<KTSoundFile> out = KTRef<KTSoundFile>::adopt(KTNewObject<KTSoundFile>());
        out->initForWritingAtPathWithFormat(file, KTSoundFileFormatWAVE, 1, 44100, KTAudioSampleFormatFloatLE, 0, nullptr);
        out->appendSamples(channels, int(x.size()));
        out->close();
        return file;
    }

    static std::vector<float> pitchesOf(KTList* notes)
    {
        std::vector<float> pitches;
        for (int i = 0; notes && i < notes->getCount(); ++i)
            if (auto* note = KTCast<QVMelodyNote>(notes->getObjectAtIndex(i)); note && !note->isSilenceOrNoise())
                pitches.push_back(note->pitchCenter());
        return pitches;
    }

    std::string folder;
    QVArrangementDocument* otherDocument = nullptr;
    TestEditorController* otherController = nullptr;
    TestEditorView* otherView = nullptr;
};

TEST_F(EditorRecordedNotesTest, TheApplicationCopiesNotesToTheGeneralPasteboard)
{
    EXPECT_EQ(QVNotesPasteboardHost::getHost(), QVGeneralNotesPasteboardHost::si());
}

// The detected notes of a recording, copied in the first window, paste in
// the second; what travels is the general pasteboard's archive.
TEST_F(EditorRecordedNotesTest, NotesCopiedInOneWindowPasteInAnother)
{
    KTList* detected = melody->insertRecordedSoundAtPathAtPosition(writeRecording(), 0, 1.6, 0, 1536, false);
    ASSERT_NE(detected, nullptr);
    const std::vector<float> copied = pitchesOf(detected);
    ASSERT_GE(copied.size(), 3u);
    QVSourceWave* recording = melody->baseWaveSegment()->getSourceWave();
    // The first window's melody copies the notes it took from the recording.
    melody->copyNotesToPasteboard(detected);

    KTPasteboard* general = KTPasteboard::getGeneralPasteboard();
    ASSERT_TRUE(general->getTypes()->containsObject(KTSTR("QVNotesPboardType")));
    KTData* bytes = general->getDataForType(KTSTR("QVNotesPboardType"));
    ASSERT_NE(bytes, nullptr);
    EXPECT_GT(bytes->getLength(), 100);
    // A fresh dictionary decoded from the bytes: the notes, the scale, and
    // segments that play the same pooled recording.
    auto* contents = KTCast<KTDictionary>(general->getObjectForType(KTSTR("QVNotesPboardType")));
    ASSERT_NE(contents, nullptr);
    EXPECT_EQ(pitchesOf(KTCast<KTList>(contents->getObjectForKey(KTSTR("Notes")))), copied);
    EXPECT_NE(KTCast<TZToneScale>(contents->getObjectForKey(KTSTR("ToneScale"))), nullptr);
    KTList* segments = KTCast<KTList>(contents->getObjectForKey(KTSTR("WaveSegments")));
    ASSERT_NE(segments, nullptr);
    ASSERT_EQ(segments->getCount(), 1);
    EXPECT_EQ(static_cast<QVWaveSegment*>(segments->getObjectAtIndex(0))->getSourceWave(), recording);

    EXPECT_TRUE(otherView->validateActionName(KTSTR("KTPaste")));
    QVMelody* target = otherDocument->getArrangement()->getTrackAtIndex(0)->getMelody();
    ASSERT_EQ(target->melodyNotes()->getCount(), 0);
    loop.headless()->clearShownAlerts();
    otherView->_paste(false);
    EXPECT_TRUE(loop.headless()->getShownAlerts().empty());
    EXPECT_EQ(pitchesOf(target->melodyNotes()), copied);
}

// Bytes under the type that are no notes archive paste nothing and say so.
TEST_F(EditorRecordedNotesTest, BytesThatAreNoNotesArchivePasteNothing)
{
    const char junk[] = "not an archive";
    KTPasteboard::getGeneralPasteboard()->reset();
    KTPasteboard::getGeneralPasteboard()->setDataForType(KTData::createWithBytes(junk, sizeof junk), KTSTR("QVNotesPboardType"), 0);
    EXPECT_EQ(QVMelody::getNotesPasteboard(), nullptr);
    loop.headless()->clearShownAlerts();
    otherView->_paste(false);
    ASSERT_EQ(loop.headless()->getShownAlerts().size(), 1u);
    EXPECT_EQ(loop.headless()->getShownAlerts()[0].text, "Nothing to paste!");
    EXPECT_EQ(otherDocument->getArrangement()->getTrackAtIndex(0)->getMelody()->melodyNotes()->getCount(), 0);
}

// The reset takes the notes without the check and then asks the melody for
// it: the melody owes nothing afterwards and has the recording's tonal meaning.
TEST_F(EditorRecordedNotesTest, ResettingToTheAnalysisRunsTheCheckTheMelodyOwes)
{
    ASSERT_NE(melody->insertRecordedSoundAtPathAtPosition(writeRecording(), 0, 1.6, 0, 1536, false), nullptr);
    QVSourceWave* recording = melody->baseWaveSegment()->getSourceWave();
    recording->getDetectSoundfileParameters()->setNotesHaveTonalMeaning(0);
    ASSERT_TRUE(melody->notesHaveTonalMeaning());
    loop.headless()->queueAlertAnswer(0);
    view->handleInspectorAction(KTAction::createWithName(KTSTR("QVResetMelodyToDefinitionAction")), 0, nullptr);
    EXPECT_FALSE(melody->isTakeCheckOwed());
    EXPECT_FALSE(melody->notesHaveTonalMeaning());
}

} // namespace editor_recorded_notes_tests
} // namespace hrmvtest
