// The horizontal scroller overview of a note editor: rebuilding the loudness
// miniature of a 10-minute phrase of 2,000 recorded notes in a scroller
// 1,500 pixels wide, as the overview does after every edit of the melody.
#include "QVCommonUserInterfaceBenchSupport.h"

#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Values/KTData.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "Common/UserInterface/MelodyViews/QVEditorView.h"
#include "Common/UserInterface/MelodyViews/QVScrollerOverview.h"
#include "Common/UserInterface/Representations/QVEditorMelodyRep.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Controls/KTScroller.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Views/KTScrollView.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Times the rebuilding of the small loudness picture in a horizontal scroller. Scene writes a
// sound file, opens it as a source wave, replaces the loudness table and cuts the wave into notes.
// It puts the resulting segment in a melody and connects that melody to an editor, a scroll view
// and the overview. The benchmark then calls makeContentImage over and over on this finished
// setup, so none of the preparation is timed.
constexpr double kSeconds = 600;
constexpr int kNotes = 2000;
// The low rate keeps ten minutes down to 4.8 million samples, about 19 MB as floats.
constexpr int kSampleRate = 8000;

struct Scene {
    Scene()
    {
        startCommonUserInterfaceBench();
        loop = KTEventLoop::createHeadless();
        loop->install();
        // mkdtemp writes the final name into its argument, so this must be a writable array and
        // not a string literal.
        char pattern[] = "/tmp/zephra-overview-bench-XXXXXX";
        folder = mkdtemp(pattern);
        const std::string file = folder + "/phrase.wav";
        // A quiet hum: the picture comes from the analysis tables below.
        std::vector<float> samples(size_t(kSeconds * kSampleRate));
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = float(0.1 * std::sin(2 * M_PI * 220 * double(i) / kSampleRate));
        float* channels[] = {samples.data()};
        KTFilePath* path = KTFilePathForSystemPath(file.c_str());
        KTRef<KTSoundFile> out = KTRef<KTSoundFile>::adopt(KTNewObject<KTSoundFile>());
        out->initForWritingAtPathWithFormat(path, KTSoundFileFormatWAVE, 1, kSampleRate, KTAudioSampleFormatFloatLE, 0, nullptr);
        out->appendSamples(channels, int(samples.size()));
        // Closes the file before the wave opens the same path.
        out->close();

        wave = KTNewObject<QVSourceWave>();
        wave->openSoundFileAndPool(nullptr, path);
        // Makes the tables that are written to next. Only the loudness table is replaced, because
        // the miniature is a picture of loudness.
        wave->makeDataTables();
        KTData* envelope = wave->origEnvelope();
        envelope->lockAddress();
        auto* values = reinterpret_cast<float*>(envelope->getBytes());
        const int frames = int(envelope->getLength() / 4);
        for (int k = 0; k < frames; ++k)
            values[k] = float(0.3 + 0.25 * std::sin(k * 0.01));
        envelope->unlockAddress();
        // Each note lasts 600 / 2000 = 0.3 s and ends where the next one starts, so the notes
        // cover the phrase without gaps and the last one ends at 600 s.
        const double length = kSeconds / kNotes;
        for (int i = 0; i < kNotes; ++i) {
            KTRef<QVMelodyNote> note = KTRef<QVMelodyNote>::adopt(KTNewObject<QVMelodyNote>());
            note->initWithValues(i * length, i * length + 0.01, (i + 1) * length, 6000 + float(i % 24) * 100);
            note->setContainingSourceWave(wave);
            wave->getNotes()->addObject(note.get());
        }
        segment = KTNewObject<QVWaveSegment>();
        // Must follow the loop above, as the segment is built from the wave and its first note
        // gives the insert position.
        segment->initFromSourceWave(wave, nullptr, nullptr);
        melody = KTNewObject<QVMelody>();
        melody->initEmptyWithName(KTSTR("Phrase"));
        segment->insertInMelodyAtTimeAfterNote(melody, segment->firstNote()->timeAnchorInMelody(), nullptr);
        // Brings the segment's tables up to date before the overview is connected to the melody.
        segment->validate();

        editor = KTNewObject<QVEditorView>();
        editor->setFrame(KTMakeRect(0, 0, 60000, 3000));
        editor->setAutosizeToRepresentations(false);
        root = KTNewObject<QVEditorMelodyRep>();
        // The same representation is entered in the melody and in the editor, and must be the
        // selected one in the editor before the overview is given its melody.
        melody->addRepresentation(root);
        editor->addRepresentation(root);
        editor->setSelectedRepresentation(root);
        scroll = KTNewObject<KTScrollView>();
        scroll->setFrame(KTMakeRect(0, 0, 1530, 600));
        // This must come before getHorizontalScroller, which supplies the parent for the overview.
        scroll->setHasHorizontalScroller(true);
        scroll->setDocumentView(editor);
        overview = KTNewObject<QVHorizScrollerOverview>();
        scroll->getHorizontalScroller()->addSubview(overview);
        // Laid out after being added, so that the overview can take its size from the scroller,
        // and before the melody is set.
        overview->tile();
        overview->setCurrentMelody(melody);
    }
    ~Scene()
    {
        // The overview is told to let go of its surroundings first, while the editor, scroller and
        // melody still exist. The root representation is then taken out before the views are
        // released.
        overview->responderHierarchyWillBeReleased();
        root->disposeRepresentation();
        // The casts give the list one common type, so a single loop can release the four objects.
        // They are released in this order: overview, scroll view, representation, editor.
        for (KTObject* object : {static_cast<KTObject*>(overview), static_cast<KTObject*>(scroll), static_cast<KTObject*>(root),
                 static_cast<KTObject*>(editor)})
            object->release();
        melody->disposeNotes();
        melody->release();
        segment->release();
        wave->release();
        // The shared wave pool is emptied after the wave has been released, so nothing of this
        // scene stays in it.
        QVSourceWavePool::si()->_resetForTesting();
        loop.reset();
        // The folder is removed last, when the wave that reads the file has been released.
        std::filesystem::remove_all(folder);
    }

    std::unique_ptr<KTEventLoop> loop;
    std::string folder;
    // These plain pointers each carry one creation reference, which the destructor gives back.
    QVSourceWave* wave = nullptr;
    QVWaveSegment* segment = nullptr;
    QVMelody* melody = nullptr;
    QVEditorView* editor = nullptr;
    QVEditorMelodyRep* root = nullptr;
    KTScrollView* scroll = nullptr;
    QVHorizScrollerOverview* overview = nullptr;
};

void BM_RebuildHorizontalMiniature(benchmark::State& state)
{
    // Outlives the scene because it is declared first, so objects that wait in this pool stay
    // valid during the scene's destructor.
    KTScopedAutoreleasePool pool;
    Scene scene;
    // The width of the picture, reported because the work of a rebuild can depend on it.
    state.counters["columns"] = scene.overview->getContentRect().width;
    for (auto _ : state) {
        KTScopedAutoreleasePool iterationPool;
        // Calling the build directly redoes the picture in each pass, although the melody has not
        // changed.
        scene.overview->makeContentImage();
        benchmark::DoNotOptimize(scene.overview->getContentImage());
    }
}
BENCHMARK(BM_RebuildHorizontalMiniature)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
