// The note editor's fixture over a recorded phrase: the document's first
// track plays a steady tone recorded for the test, cut into one-second notes
// of the given pitches by a wave segment, so that the blobs have their real
// shapes and the edits reach the segment's play settings. And the definition
// editor over the model's recorded waves, in a headless window.
#pragma once

#include "EditorViewTestSupport.h"
#include "Resynthesis/WaveSegmentTestSupport.h"

#include "Common/UserInterface/MelodyViews/QVDefEditorView.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <filesystem>
#include <optional>
#include <unistd.h>

namespace hrmvtest {

inline void fillTable(KTData* table, float value)
{
    ASSERT_NE(table, nullptr);
    table->lockAddress();
    float* values = reinterpret_cast<float*>(table->getBytes());
    for (int64_t k = 0; k < table->getLength() / 4; ++k)
        values[k] = value;
    table->unlockAddress();
}

// One-second notes of the pitches from 0.1 s of a steady tone recorded into
// the folder, with a steady envelope of 0.5 and peak energy 0.5, put into the
// melody by a wave segment; the recordings stay in waves.
inline QVWaveSegment* recordPhrase(QVMelody* melody, std::vector<float> pitches, const std::string& folder,
    std::vector<KTRef<AnalysedWave>>& waves)
{
    const double seconds = double(pitches.size()) + 0.3;
    const int frames = int(seconds * 44100);
    std::vector<float> samples(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        samples[size_t(i)] = float(0.5 * std::sin(2 * M_PI * 441 * i / 44100.0));
    float* channels[] = {samples.data()};
    const std::string name = folder + "/phrase" + std::to_string(waves.size()) + ".wav";
    KTFilePath* file = KTFilePathForSystemPath(name.c_str());
    KTRef<KTSoundFile> out = KTRef<KTSoundFile>::adopt(KTNewObject<KTSoundFile>());
    out->initForWritingAtPathWithFormat(file, KTSoundFileFormatWAVE, 1, 44100, KTAudioSampleFormatFloatLE, 0, nullptr);
    out->appendSamples(channels, frames);
    out->close();
    auto* wave = new AnalysedWave;
    wave->_initNewObject();
    waves.push_back(KTRef<AnalysedWave>::adopt(wave));
    EXPECT_TRUE(wave->openSoundFileAndPool(nullptr, file));
    wave->makeDataTables();
    fillTable(wave->origPeriods(), 100);
    fillTable(wave->origEnvelope(), 0.5f);
    fillTable(wave->origTonality(), 0.9f);
    fillTable(wave->origCent(), 6903.9f);
    wave->setDetected(true);
    for (size_t i = 0; i < pitches.size(); ++i) {
        KTRef<QVMelodyNote> note = KTRef<QVMelodyNote>::adopt(KTNewObject<QVMelodyNote>());
        note->initWithValues(0.1 + double(i), 0.15 + double(i), 1.1 + double(i), pitches[i]);
        note->setContainingSourceWave(wave);
        wave->getNotes()->addObject(note.get());
    }
    KTRef<QVWaveSegment> segment = KTRef<QVWaveSegment>::adopt(KTNewObject<QVWaveSegment>());
    EXPECT_EQ(segment->initFromSourceWave(wave, nullptr, nullptr), segment.get());
    segment->insertInMelodyAtTimeAfterNote(melody, segment->firstNote()->timeAnchorInMelody(), nullptr);
    segment->validate();
    for (int i = 0; i < melody->melodyNotes()->getCount(); ++i)
        melody->noteAt(i)->setMaximumEnergy(0.5f, 0);
    return segment.get();
}

class RecordedEditorTest : public EditorViewTest {
protected:
    void SetUp() override
    {
        EditorViewTest::SetUp();
        folder = (std::filesystem::temp_directory_path() / ("recorded-editor-" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(folder);
        QVSourceWavePool::si()->_resetForTesting();
        QVSourceWavePool::si()->setAutorunsPanels(false);
    }
    void TearDown() override
    {
        EditorViewTest::TearDown();
        // The test's autoreleased objects may hold the last segments, whose
        // release queues notifications: all of it goes before the recordings.
        pool.get()->releaseCollectedObjects();
        KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
        waves.clear();
        QVWaveSegment::getInvalidWaveSegments()->removeAllObjects();
        QVSourceWavePool::si()->_resetForTesting();
        KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    QVWaveSegment* recordNotes(std::vector<float> pitches)
    {
        QVWaveSegment* segment = recordPhrase(melody, pitches, folder, waves);
        arrangement->getUndoManager()->clearStack();
        return segment;
    }

    std::string folder;
    std::vector<KTRef<AnalysedWave>> waves;
};

// The definition editor in the 800 × 300 clip view of a melody-view
// controller's headless window, over the model's recorded waves.
class DefEditorWindowTest : public WaveSegmentTest {
protected:
    void SetUp() override
    {
        WaveSegmentTest::SetUp();
        loopScope.emplace();
        application = KTNewObject<TestFamilyApplication>();
        application->registerResourceDirectory(KTFilePathForSystemPath(ZEPHRA_RESOURCES_DIR));
        document = KTNewObject<QVArrangementDocument>();
        controller = KTNewObject<TestEditorController>();
        window = controller->makeWindowWithStyle(KTClosableWindowMask);
        window->setContentSize(KTMakeSize(800, 300));
        document->_addWindowController(controller);
        KTRef<QVDefEditorView> made = KTRef<QVDefEditorView>::adopt(KTNewObject<QVDefEditorView>());
        editor = made.get();
        editor->setFrame(KTMakeRect(0, 0, 8000, 3000));
        KTRef<KTClipView> clip = KTRef<KTClipView>::adopt(KTNewObject<KTClipView>());
        window->addView(clip.get());
        clip->setDocumentView(editor);
        clip->setEnclosingFrame(KTMakeRect(0, 0, 800, 300));
        controller->setHrmvView(editor);
        controller->makeWindow();
    }
    void TearDown() override
    {
        // Closing asks nothing more of the tests: whatever is left is not saved.
        loopScope->headless()->queueAlertAnswer(1);
        controller->close();
        controller->release();
        document->release();
        application->release();
        // The segments' file caches fill on the headless loop: it outlives them.
        WaveSegmentTest::TearDown();
        loopScope.reset();
        KTMainLoop::setMainLoop(nullptr);
    }

    std::optional<HeadlessLoopScope> loopScope;
    TestFamilyApplication* application = nullptr;
    QVArrangementDocument* document = nullptr;
    TestEditorController* controller = nullptr;
    KTWindow* window = nullptr;
    QVDefEditorView* editor = nullptr;
};

} // namespace hrmvtest
