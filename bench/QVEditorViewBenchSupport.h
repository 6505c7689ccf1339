// The note-editor scene the editor benchmarks share: a note editor of
// 1600 × 1000 pixels in the clip view of a headless melody-view window whose
// document's first track holds a melody of consecutive notes, pitches
// stepping through two octaves. The notes are bare model notes, or notes cut
// by a wave segment out of a steady tone written for the run, so that their
// blobs have envelopes, pitch curves and transitions to draw.
#pragma once

#include "QVCommonUserInterfaceBenchSupport.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Values/KTData.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "Common/UserInterface/Documents/QVArrangementDocument.h"
#include "Common/UserInterface/EditorWindows/QVHrmvViewController.h"
#include "Common/UserInterface/MelodyViews/QVEditorView.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace editorbench {

// Builds a complete editor window around generated notes and turns a benchmark's timing into a
// share of one frame. The scene fills the melody first, then assembles controller, window, clip
// view and editor, and hands the arrangement to the editor last, so the editor meets a finished
// melody. Recorded scenes also write a sound file and fill its analysis tables with constants
// instead of running a detection. The benchmarks work directly on the scene's public pointers,
// which stay valid until its destructor releases them.
constexpr double kFrameSeconds = 0.016;

// The note-editor window's inspector strip along the top.
class BenchEditorController : public QVHrmvViewController {
public:
    _KTRect getInspectorFrame() override { return KTMakeRect(0, 0, 1600, 20); }
};

// A recording whose analysis the scene writes: a steady tone at 441 Hz.
class BenchRecording : public QVSourceWave {
public:
    // Raises the inherited flag without any detection having run, so it belongs after the tables
    // have been filled.
    void setDetected() { _hasDetectedNotes = true; }
};

// Benchmarks set these by designated initializers, which must follow the declaration order, so
// reordering the fields breaks callers. {.notes = 2, .noteLength = 2000 / 441.0, .recorded = true}
// gives two recorded notes of about 4.54 s each.
struct SceneOptions {
    int notes = 2000;
    double noteLength = 0.25;
    // Notes cut out of a recording, not bare model notes.
    bool recorded = false;
    bool adaptsNotesToTempo = true;
    // Ordered front and drawn once before the benchmark starts.
    bool shown = false;
};

// Sets every float of a table to one value. A null table is skipped, so a caller need not check
// whether the recording made it.
inline void fillBenchTable(KTData* table, float value)
{
    if (!table)
        return;
    // The byte pointer is fetched and used only between lock and unlock.
    table->lockAddress();
    float* values = reinterpret_cast<float*>(table->getBytes());
    // The length is in bytes and a float takes four: a table of 4,000 bytes gets 1,000 values.
    for (size_t k = 0; k < size_t(table->getLength()) / 4; ++k)
        values[k] = value;
    table->unlockAddress();
}

struct EditorBenchScene {
    explicit EditorBenchScene(SceneOptions options = {})
    {
        startCommonUserInterfaceBench();
        loop = KTEventLoop::createHeadless();
        loop->install();
        application = KTNewObject<QVHarmovaApplication>();
        application->registerResourceDirectory(KTFilePathForSystemPath(ZEPHRA_RESOURCES_DIR));
        document = KTNewObject<QVArrangementDocument>();
        if (!options.adaptsNotesToTempo)
            document->setNoteAdaptionToTempoActive(false);
        // Relies on a new document already having a first track; none is added here.
        QVMelody* melody = document->getArrangement()->getTrackAtIndex(0)->getMelody();
        if (options.recorded)
            record(melody, options);
        else
            addBareNotes(melody, options);
        controller = static_cast<BenchEditorController*>((new BenchEditorController)->_initNewObject());
        window = controller->makeWindowWithStyle(0);
        window->setContentSize(KTMakeSize(1600, 1000));
        document->_addWindowController(controller);
        view = KTNewObject<QVEditorView>();
        // Far larger than the 1600 × 1000 clip view, so the visible rectangle is only a part of
        // the editor, and drawing code has to shift by its origin.
        view->setFrame(KTMakeRect(0, 0, 40000, 4000));
        clip = KTNewObject<KTClipView>();
        window->addView(clip);
        clip->setDocumentView(view);
        clip->setEnclosingFrame(KTMakeRect(0, 0, 1600, 1000));
        controller->setHrmvView(view);
        controller->makeWindow();
        if (options.shown)
            window->orderFront();
        // Comes after the view has its clip view, window and controller, and after the melody is
        // filled.
        view->setArrangement(document->getArrangement());
        if (options.shown)
            window->displayContent();
        // As large as the clip view, so the visible area fits the picture without scaling.
        target = KTNewObject<KTImage>();
        target->initOffscreenBitmapWithSizeAndColorDepth(KTMakeSize(1600, 1000), -2, false);
    }
    ~EditorBenchScene()
    {
        target->release();
        // The window side is closed and released before the document it shows. The recording goes
        // after the document, whose notes were cut from it, and the sound file is deleted last,
        // when the recording that opened it has been released.
        controller->close();
        controller->release();
        view->release();
        clip->release();
        document->release();
        application->release();
        if (recording)
            recording->release();
        loop.reset();
        if (!wavePath.empty())
            std::filesystem::remove(wavePath);
    }
    // The raw pointers are released in the destructor, so a copy would release each of them a
    // second time.
    EditorBenchScene(const EditorBenchScene&) = delete;
    EditorBenchScene& operator=(const EditorBenchScene&) = delete;

    // The visible area's background, drawn into an offscreen picture.
    void draw()
    {
        const _KTRect visible = view->getVisibleRect();
        target->lockFocus();
        // Moves the visible corner to the picture's origin: with the visible area at (3000, 500),
        // a point at (3010, 520) lands on (10, 20).
        KTGraphicsContext::getCurrentContext()->translateByPoint(KTMakePoint(-visible.x, -visible.y));
        view->drawBackgroundForRect(visible, view->getBackImages());
        target->unlockFocus();
    }

    std::unique_ptr<KTEventLoop> loop;
    QVHarmovaApplication* application = nullptr;
    QVArrangementDocument* document = nullptr;
    BenchEditorController* controller = nullptr;
    KTWindow* window = nullptr;
    QVEditorView* view = nullptr;
    KTClipView* clip = nullptr;
    KTImage* target = nullptr;
    // Stays null, and the path below stays empty, for bare notes; the destructor tests both.
    BenchRecording* recording = nullptr;
    std::string wavePath;

private:
    // Repeats every 24 notes, from 6000 to 8300: note 25 gets 6100.
    static float pitchOf(int i) { return float(6000 + (i % 24) * 100); }

    static void addBareNotes(QVMelody* melody, const SceneOptions& options)
    {
        for (int i = 0; i < options.notes; ++i) {
            auto* note = KTNewObject<QVMelodyNote>();
            // Each note starts where the one before it ends. At the default length note 3 runs
            // from 0.75 to 1.0 s.
            note->initWithValues(i * options.noteLength, i * options.noteLength, (i + 1) * options.noteLength, pitchOf(i));
            note->setMaximumEnergy(0.5f, i * options.noteLength);
            melody->_insertNoteAtIndex(note, i);
            // Gives up the reference from creation; the melody holds the note from here on.
            note->release();
        }
    }

    // A 16-bit recording of the notes' length, its analysis written as a
    // steady tone, cut into the notes by one wave segment.
    void record(QVMelody* melody, const SceneOptions& options)
    {
        // The extra half second covers the 0.1 s before the first note and leaves 0.4 s after the
        // last. 2,000 notes of 0.25 s make a recording of 500.5 s.
        const double seconds = options.notes * options.noteLength + 0.5;
        // The process number keeps benchmark programs that run side by side from writing the same
        // file.
        wavePath = (std::filesystem::temp_directory_path() / ("editor-bench-" + std::to_string(getpid()) + ".wav")).string();
        SF_INFO info = {};
        info.samplerate = 44100;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(wavePath.c_str(), SFM_WRITE, &info);
        std::vector<short> pcm(size_t(seconds * 44100));
        for (size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = short(16000 * std::sin(2 * M_PI * 441 * double(i) / 44100.0));
        sf_writef_short(file, pcm.data(), sf_count_t(pcm.size()));
        // Closing completes the file, so it has to happen before the recording opens it below.
        sf_close(file);

        recording = new BenchRecording;
        recording->_initNewObject();
        recording->openSoundFileAndPool(nullptr, KTFilePathForSystemPath(wavePath.c_str()));
        // Creates the tables that the next lines fill.
        recording->makeDataTables();
        // These constants describe the tone written above: a period of 44100 / 441 = 100 samples,
        // and a pitch of 6903.9 cents, as 441 Hz lies 3.9 cents above the 440 Hz of 6900.
        fillBenchTable(recording->origPeriods(), 100);
        fillBenchTable(recording->origEnvelope(), 0.5f);
        fillBenchTable(recording->origTonality(), 0.9f);
        fillBenchTable(recording->origCent(), 6903.9f);
        recording->setDetected();
        for (int i = 0; i < options.notes; ++i) {
            // With notes of 0.25 s, note 1 runs from 0.35 to 0.6 s, and its second time value,
            // 0.02 s after the start, is 0.37 s. The pitches step although the tone is steady.
            const double start = 0.1 + i * options.noteLength;
            auto* note = KTNewObject<QVMelodyNote>();
            note->initWithValues(start, start + 0.02, start + options.noteLength, pitchOf(i));
            note->setContainingSourceWave(recording);
            recording->getNotes()->addObject(note);
            note->release();
        }
        auto* segment = KTNewObject<QVWaveSegment>();
        segment->initFromSourceWave(recording, nullptr, nullptr);
        // Inserted at the first note's own anchor time, with no note given to follow.
        segment->insertInMelodyAtTimeAfterNote(melody, segment->firstNote()->timeAnchorInMelody(), nullptr);
        segment->validate();
        segment->release();
        // Goes through the notes the melody holds after the insertion, not those added to the
        // recording, and uses the melody's own count.
        for (int i = 0; i < melody->melodyNotes()->getCount(); ++i)
            melody->noteAt(i)->setMaximumEnergy(0.5f, 0);
    }
};

// Call it after the timing loop, when the iteration count is final. The counter divides iterations
// times 0.016 s by the measured time and inverts the result: 100 iterations in 0.8 s give 1.6 /
// 0.8 = 2, inverted 0.5, half a frame for each iteration. A value above 1 means that an iteration
// takes longer than a frame.
inline void reportFrames(benchmark::State& state)
{
    state.counters["frameShare"] = benchmark::Counter(double(state.iterations()) * kFrameSeconds,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace editorbench
