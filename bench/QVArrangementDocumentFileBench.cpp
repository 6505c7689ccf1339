// The arrangement document file: writing an arrangement of 32 tracks of 2,000
// notes each (secure save through a side file), and reading it back as the
// instrument and the editor read it.
#include "QVCommonUserInterfaceBenchSupport.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/QVCommonModelStartUp.h"
#include "Common/UserInterface/Documents/QVArrangementDocument.h"
#include "Common/UserInterface/QVCommonUserInterfaceStartUp.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/KTUserInterfaceStartUp.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr int kTracks = 32;
// With kTracks this makes 32 * 2000 = 64,000 notes in the document, the load behind both timings.
constexpr int kNotes = 2000;

// Built anew on each call of a benchmark function, and the library may call one several times
// while it settles the iteration count, so startCommonUserInterfaceBench() has to bear repeated
// calls within one process.
struct Fixture {
    Fixture()
    {
        startCommonUserInterfaceBench();
        // A writable array, since mkdtemp replaces the X's in place.
        char pattern[] = "/tmp/arrangement-bench-XXXXXX";
        folder = mkdtemp(pattern);
        document = KTNewObject<QVArrangementDocument>();
        QVArrangement* arrangement = document->getArrangement();
        // Tops up whatever tracks the new document already has, so the count ends at kTracks
        // unless it started higher.
        while (arrangement->getTracks()->getCount() < kTracks)
            arrangement->addTrack();
        for (int t = 0; t < kTracks; ++t) {
            QVMelody* melody = arrangement->getTrackAtIndex(t)->getMelody();
            for (int i = 0; i < kNotes; ++i) {
                QVMelodyNote* note = KTNewObject<QVMelodyNote>();
                // Each note's third value is the next note's first: i = 3 gives 0.75, 0.75, 1.0.
                // The last value climbs from 4800 to 7100 at i = 23, then starts again at 4800.
                note->initWithValues(i * 0.25, i * 0.25, (i + 1) * 0.25, 4800 + 100 * (i % 24));
                melody->_insertNoteAtIndex(note, i);
                note->release();
            }
        }
        path = KTFilePathForSystemPath((folder + "/bench.hva").c_str());
        // Held across the pools drained in each iteration; the destructor releases it.
        path->retain();
    }
    ~Fixture()
    {
        document->willRemoveFromApplication();
        document->release();
        path->release();
        std::filesystem::remove_all(folder);
    }
    std::string folder;
    QVArrangementDocument* document = nullptr;
    KTFilePath* path = nullptr;
};

void BM_WriteArrangementFile(benchmark::State& state)
{
    KTScopedAutoreleasePool pool;
    // Declared after the pool, so it is destroyed while that pool is still open.
    Fixture fixture;
    for (auto _ : state) {
        KTScopedAutoreleasePool inner;
        // The path stays the same, so every write after the first meets an existing file.
        benchmark::DoNotOptimize(fixture.document->writeToFile(fixture.path));
    }
}
BENCHMARK(BM_WriteArrangementFile)->Unit(benchmark::kMillisecond);

void BM_ReadArrangementFile(benchmark::State& state)
{
    KTScopedAutoreleasePool pool;
    Fixture fixture;
    // Written once, outside the timed loop.
    if (!fixture.document->writeToFile(fixture.path)) {
        state.SkipWithError("the file was not written");
        return;
    }
    for (auto _ : state) {
        KTScopedAutoreleasePool inner;
        QVArrangement* read = QVArrangement::createWithContentsOfFile(fixture.path);
        benchmark::DoNotOptimize(read);
        // Clearing the tracks counts towards the measured time.
        if (read)
            read->disposeTracks();
    }
}
BENCHMARK(BM_ReadArrangementFile)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
