// Binary object archives and single-file archives: writing and reading a list
// of 100 000 numbers, and opening an archive of 2 000 entries and reading
// every file of it.
#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFile.h"
#include "KTFoundation/Files/KTFileArchive.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTNumber.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <string>

namespace {
// Measures archives in both directions on data that is prepared before the timed loops. Each
// benchmark has an outer pool for its preparation and a new inner pool for every iteration, so the
// results of one pass are gone before the next begins. The sizes come from the registered
// arguments through state.range(0). The file benchmark first writes a whole archive to disk,
// closes it, and then times only the reading.
void startUp()
{
    static bool started = (KTFoundationStartUp(), true);
    (void)started;
}

// Returns a list that the caller must release. The numbers are temporaries, so a pool has to be in
// place before the call; a count of 0 gives an empty list.
KTList* makeNumbers(int count)
{
    KTList* list = KTNewObject<KTList>();
    for (int i = 0; i < count; ++i)
        list->addObject(KTNumber::createWithIntValue(i));
    return list;
}

void BM_ArchiveNumbers(benchmark::State& state)
{
    startUp();
    KTAutoreleasePool* outer = KTNewObject<KTAutoreleasePool>();
    KTList* list = makeNumbers(int(state.range(0)));
    for (auto _ : state) {
        KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
        // A new archiver for each pass keeps state from an earlier pass out of the result; its
        // creation and release are part of the measured time.
        KTArchiver* archiver = KTNewObject<KTArchiver>();
        benchmark::DoNotOptimize(archiver->getDataForRootObject(list));
        archiver->release();
        pool->release();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    list->release();
    outer->release();
}
BENCHMARK(BM_ArchiveNumbers)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_UnarchiveNumbers(benchmark::State& state)
{
    startUp();
    KTAutoreleasePool* outer = KTNewObject<KTAutoreleasePool>();
    KTList* list = makeNumbers(int(state.range(0)));
    KTArchiver* archiver = KTNewObject<KTArchiver>();
    // Archived once, outside the timing. The archiver and the outer pool both stay alive until the
    // loop that reads this data has ended.
    KTData* data = archiver->getDataForRootObject(list);
    for (auto _ : state) {
        KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
        KTUnarchiver* unarchiver = KTNewObject<KTUnarchiver>();
        benchmark::DoNotOptimize(unarchiver->getRootObjectForData(data));
        unarchiver->release();
        pool->release();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    archiver->release();
    list->release();
    outer->release();
}
BENCHMARK(BM_UnarchiveNumbers)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_FileArchiveOpenAndReadAll(benchmark::State& state)
{
    startUp();
    KTAutoreleasePool* outer = KTNewObject<KTAutoreleasePool>();
    // The process ID in the name keeps two runs at the same time from writing the same file.
    const std::string path = "/tmp/zephra-bench-" + std::to_string(getpid()) + ".kfa";
    KTFilePath* filePath = KTFilePathForSystemPath(path.c_str());
    {
        KTFileArchive* archive = KTNewObject<KTFileArchive>();
        archive->initForWritingAtPath(filePath);
        const std::string payload(4096, 'x');
        for (int i = 0; i < state.range(0); ++i) {
            // The files are dealt out over 20 folders: entry 45 becomes /d5/f45.bin, and 2,000
            // entries give 100 files per folder. With 4,096 bytes each the payload is about 8 MB.
            KTString* name = KTString::createWithFormat("/d%d/f%d.bin", i % 20, i);
            KTFile* file = archive->getFilePathWithPosixPath(name)->getFileForWriting();
            file->writeBytes(payload.data(), int(payload.size()));
            file->close();
        }
        // The archive must be closed before the timed loop opens the same path for reading.
        archive->close();
        archive->release();
    }
    for (auto _ : state) {
        KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
        KTFileArchive* archive = KTFileArchive::createForReadingAtPath(filePath);
        KTList* folders = archive->getRootFilePath()->getDirectoryContent();
        // Walks exactly two levels, folders and then their files, which matches the paths written
        // above. A deeper folder structure would need another loop here.
        for (int f = 0; f < folders->getCount(); ++f) {
            KTList* files = static_cast<KTFilePath*>(folders->getObjectAtIndex(f))->getDirectoryContent();
            for (int i = 0; i < files->getCount(); ++i) {
                KTFile* file = static_cast<KTFilePath*>(files->getObjectAtIndex(i))->getFileForReading();
                benchmark::DoNotOptimize(file->readDataToEndOfFile());
                file->close();
            }
        }
        // Closed explicitly, while the pool that was in place when the archive was created goes
        // right after it.
        archive->close();
        pool->release();
    }
    // Removes the temporary archive once no pass needs it any more.
    unlink(path.c_str());
    outer->release();
}
BENCHMARK(BM_FileArchiveOpenAndReadAll)->Arg(2000)->Unit(benchmark::kMillisecond);
} // namespace
