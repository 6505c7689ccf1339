// Tunebay's listing and drawing: a folder of 10,000 entries (half of them
// WAVE files) listed cold (the listing caches emptied; the per-path sound
// test stays warm, as it does for the whole run) and warm, and the last
// column of 1,000 sound files drawn with overviews whose pictures are cached.
#include "Common/Model/QVCommonModelStartUp.h"
#include "Common/UserInterface/QVCommonUserInterfaceStartUp.h"
#include "Common/UserInterface/SoundFiles/QVFileBrowser.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Browsers/KTBrowserColumn.h"
#include "KTUserInterface/Definitions/KTUIDLoader.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/KTUserInterfaceStartUp.h"
#include "KTUserInterface/Tables/KTTableView.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

// Builds a complete mono 16-bit WAVE file at 44100 Hz in memory, 44 header bytes followed by two
// bytes per frame: 100 frames make 244 bytes.
std::string waveBytes(int frames)
{
    std::string bytes = "RIFF";
    // Appends the lowest byte first, whatever the byte order of the machine: 44100 is 0xAC44 and
    // becomes 44 AC 00 00 in four bytes.
    auto little = [&](uint32_t value, int count) {
        for (int i = 0; i < count; ++i)
            bytes += char((value >> (8 * i)) & 0xFF);
    };
    // The RIFF size leaves out its own eight leading bytes: 4 for "WAVE", 24 for the format chunk,
    // 8 for the data chunk's header, then the samples. 100 frames give 236.
    little(uint32_t(36 + 2 * frames), 4);
    bytes += "WAVEfmt ";
    // The format chunk, field by field: its size 16, PCM, one channel, 44100 frames and 88200
    // bytes per second, 2 bytes per frame, 16 bits per sample. The byte rate and the frame size
    // must change along with the channels or the bits.
    for (auto [value, count] : {std::pair{16u, 4}, {1u, 2}, {1u, 2}, {44100u, 4}, {88200u, 4}, {2u, 2}, {16u, 2}})
        little(value, count);
    bytes += "data";
    little(uint32_t(2 * frames), 4);
    // A deterministic sawtooth, the same in every run. The modulo keeps values under 32768, so
    // they never turn negative as 16-bit samples: frame 30 is 29310, frame 31 wraps to 287.
    for (int i = 0; i < frames; ++i)
        little(uint32_t((i * 977) % 30000), 2);
    return bytes;
}

// The folders of the run: "listing" with 5,000 WAVE and 5,000 text files,
// "column" with 1,000 WAVE files of half a second.
const std::string& folder()
{
    // The static is filled on the first call only; later calls return the same path without
    // touching the disk.
    static const std::string made = [] {
        // mkdtemp replaces the X characters inside the string itself, hence the non-const data().
        std::string path = (std::filesystem::temp_directory_path() / "zephra-tunebay-bench-XXXXXX").string();
        if (!mkdtemp(path.data()))
            std::abort();
        std::filesystem::create_directories(path + "/listing");
        std::filesystem::create_directories(path + "/column");
        std::filesystem::create_directories(path + "/config");
        const std::string tiny = waveBytes(100);
        // Even numbers are sound files and odd ones text, so the two kinds alternate: file0.wav,
        // file1.txt, file2.wav.
        for (int i = 0; i < 10000; ++i) {
            const bool sound = i % 2 == 0;
            std::ofstream out(path + "/listing/file" + std::to_string(i) + (sound ? ".wav" : ".txt"), std::ios::binary);
            out << (sound ? tiny : std::string("text"));
        }
        // 22050 frames at 44100 Hz last half a second. The bytes are built once and written to all
        // 1,000 files.
        const std::string half = waveBytes(22050);
        for (int i = 0; i < 1000; ++i) {
            std::ofstream out(path + "/column/take" + std::to_string(i) + ".wav", std::ios::binary);
            out << half;
        }
        std::atexit([] { std::filesystem::remove_all(folder()); });
        return path;
    }();
    return made;
}

KTFilePath* pathOf(const std::string& path) { return KTFilePathForSystemPath(path.c_str()); }

// Given to the controller as its source of root paths, which keeps the machine's real disks out of
// the measurement. The nullptr ends the argument list.
KTList* columnRoot()
{
    return KTList::createWithObjects(pathOf(folder() + "/column"), nullptr);
}

// Runs a benchmark body with a new controller inside a headless environment, then undoes the
// process-wide settings. The benchmarks share one process, so a setting left behind would reach
// the next one.
template <class Body>
void withController(benchmark::State& state, Body&& body)
{
    // The comma expression runs the start-up calls from left to right, and the static makes that
    // happen once per process, although the library may call a benchmark function several times.
    static bool started = (KTFoundationStartUp(), KTRegisterUserInterfaceClasses(), QVRegisterCommonModelClasses(),
        QVRegisterCommonUserInterfaceClasses(), KTUIDLoader::addSearchPath(pathOf(ZEPHRA_RESOURCES_DIR)), true);
    (void)started;
    KTScopedAutoreleasePool pool;
    KTMainLoop* previous = KTMainLoop::getMainLoop();
    std::unique_ptr<KTEventLoop> loop = KTEventLoop::createHeadless();
    loop->install();
    // The default preferences file is placed in the run's own folder, so the user's settings stay
    // out of it.
    KTPreferences::setDefaultFilePath(pathOf(folder() + "/config/preferences.plist"));
    QVFileBrowserController::setSystemRootPathsFunction(&columnRoot);
    {
        // adopt() takes over the reference that KTNewObject returned. The block ends the
        // appearance's life only after the controller is released and the current appearance is
        // cleared.
        KTRef<KTAppearance> appearance = KTRef<KTAppearance>::adopt(KTNewObject<KTAppearance>());
        KTAppearance::setCurrentAppearance(appearance.get());
        QVFileBrowserController* controller = KTNewObject<QVFileBrowserController>();
        body(state, controller);
        controller->close();
        controller->release();
        KTAppearance::setCurrentAppearance(nullptr);
    }
    // These caches are static and outlive the controller, so they are emptied here for the next
    // benchmark.
    QVFileBrowserController::_clearDirectoryCaches();
    QVFileBrowserController::setSystemRootPathsFunction(nullptr);
    KTPreferences::_resetDefaultPreferences();
    // The headless loop is destroyed first, then the main loop that was current on entry is put
    // back.
    loop.reset();
    KTMainLoop::setMainLoop(previous);
}

void BM_ListTenThousandEntriesCold(benchmark::State& state)
{
    withController(state, [](benchmark::State& state, QVFileBrowserController* controller) {
        KTFilePath* listing = pathOf(folder() + "/listing");
        for (auto _ : state) {
            KTScopedAutoreleasePool step;
            // Clearing happens inside the timed loop, so its cost is part of the cold figure.
            QVFileBrowserController::_clearDirectoryCaches();
            benchmark::DoNotOptimize(controller->getSubitemsForBrowserItem(nullptr, listing));
        }
    });
}

void BM_ListTenThousandEntriesWarm(benchmark::State& state)
{
    withController(state, [](benchmark::State& state, QVFileBrowserController* controller) {
        KTFilePath* listing = pathOf(folder() + "/listing");
        // An untimed first listing fills the caches, so that even the first measured iteration is
        // warm.
        controller->getSubitemsForBrowserItem(nullptr, listing);
        for (auto _ : state) {
            // A pool per iteration frees the temporaries of each listing; otherwise they would
            // pile up over the run and distort later iterations.
            KTScopedAutoreleasePool step;
            benchmark::DoNotOptimize(controller->getSubitemsForBrowserItem(nullptr, listing));
        }
    });
}

void BM_DrawALastColumnOfAThousandOverviewsFromTheCache(benchmark::State& state)
{
    withController(state, [](benchmark::State& state, QVFileBrowserController* controller) {
        controller->makeWindow();
        // Without asynchronous loading no picture can arrive late, in the middle of the timed
        // drawing.
        controller->getOverView()->setAsyncLoadingEnabled(false);
        controller->setShowsOverview(true);
        controller->getBrowser()->reload();
        KTTableView* table = controller->getBrowser()->_getLastColumn()->getTableView();
        // Every row once, so that every picture is in the cache.
        for (int row = 0; row < table->getNumberOfRows(); row += 4) {
            // Steps of four reach every row only while the view shows at least four rows at a
            // time.
            table->scrollRowToVisible(row);
            controller->getWindow()->getRootView()->display();
        }
        int row = 0;
        for (auto _ : state) {
            KTScopedAutoreleasePool step;
            // Moves on by eight rows and wraps: with 1,000 rows it goes 8, 16, up to 992, then 0.
            // The table must not be empty, because its row count is the divisor.
            row = (row + 8) % table->getNumberOfRows();
            table->scrollRowToVisible(row);
            controller->getWindow()->getRootView()->display();
        }
    });
}

BENCHMARK(BM_ListTenThousandEntriesCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListTenThousandEntriesWarm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawALastColumnOfAThousandOverviewsFromTheCache)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
