// A sound-file browser over a folder of 10,000 files, half of them WAVE:
// reloading it and drawing its first column, and scrolling that column a page
// at a time. The folder is made once per run in a temporary folder.
#include "QVCommonUserInterfaceBenchSupport.h"

#include "Common/Model/QVCommonModelStartUp.h"
#include "Common/UserInterface/QVCommonUserInterfaceStartUp.h"
#include "Common/UserInterface/SoundFiles/KTSoundFileBrowser.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/KTUserInterfaceStartUp.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Browsers/KTBrowserFileSystemDataSource.h"
#include "KTUserInterface/Events/KTEventLoop.h"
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

// Times a file browser on a large folder, with withBrowser() doing the set-up and tear-down around
// a body that each benchmark passes in. folder() makes the files on its first call, which comes
// during set-up and so outside the timing. The browser is loaded and drawn once before the loop,
// so a body can count on its columns being there.
constexpr int kFiles = 10000;

// Builds a small but complete WAVE file in memory: a 44-byte header and 200 zero bytes, which make
// 100 silent frames of 16-bit mono.
std::string waveBytes()
{
    std::string bytes = "RIFF";
    // WAVE numbers are stored with the lowest byte first: 88200 is 0x15888 and becomes 88 58 01
    // 00.
    auto little = [&](uint32_t value, int count) {
        for (int i = 0; i < count; ++i)
            bytes += char((value >> (8 * i)) & 0xFF);
    };
    // The RIFF size leaves out the first 8 bytes of the file: 4 for "WAVE", 24 for the format
    // chunk, 8 for the data chunk's header, then the data.
    little(36 + 200, 4);
    bytes += "WAVEfmt ";
    // In order: PCM chunk size, PCM format, channels, sample rate, bytes per second (44100 x 2),
    // bytes per frame, bits per sample.
    for (auto [value, count] : {std::pair{16u, 4}, {1u, 2}, {1u, 2}, {44100u, 4}, {88200u, 4}, {2u, 2}, {16u, 2}})
        little(value, count);
    bytes += "data";
    little(200, 4);
    bytes.append(200, '\0');
    return bytes;
}

// The folder of the run: 5,000 WAVE files and 5,000 text files.
const std::string& folder()
{
    static const std::string made = [] {
        std::string path = (std::filesystem::temp_directory_path() / "zephra-browser-bench-XXXXXX").string();
        // mkdtemp() replaces the XXXXXX in place and creates the folder, so path must be writable
        // and holds the real name afterwards.
        if (!mkdtemp(path.data()))
            std::abort();
        const std::string wave = waveBytes();
        for (int i = 0; i < kFiles; ++i) {
            const bool sound = i % 2 == 0;
            std::ofstream out(path + "/file" + std::to_string(i) + (sound ? ".wav" : ".txt"), std::ios::binary);
            out << (sound ? wave : std::string("text"));
        }
        std::atexit([] { std::filesystem::remove_all(folder()); });
        return path;
    }();
    return made;
}

// Calls body once per iteration with the browser and its root view, inside a pool that is drained
// within the timed step.
template <class Body>
void withBrowser(benchmark::State& state, Body&& body)
{
    startCommonUserInterfaceBench();
    KTScopedAutoreleasePool pool;
    KTMainLoop* previous = KTMainLoop::getMainLoop();
    std::unique_ptr<KTEventLoop> loop = KTEventLoop::createHeadless();
    loop->install();
    {
        KTRef<KTAppearance> appearance = KTRef<KTAppearance>::adopt(KTNewObject<KTAppearance>());
        // Made current before the window and browser exist, and cleared below while the reference
        // still holds it, so the current appearance is not left pointing at a freed object.
        KTAppearance::setCurrentAppearance(appearance.get());
        KTRef<KTBrowserFileSystemDataSource> files = KTRef<KTBrowserFileSystemDataSource>::adopt(KTNewObject<KTBrowserFileSystemDataSource>());
        files->setDirectory(KTFilePathForSystemPath(folder().c_str()));
        KTRef<KTWindow> window = KTRef<KTWindow>::adopt(KTNewObject<KTWindow>());
        window->initWithStyleMask(KTClosableWindowMask);
        window->setContentSize(KTMakeSize(600, 400));
        KTRef<KTSoundFileBrowser> browser = KTRef<KTSoundFileBrowser>::adopt(KTNewObject<KTSoundFileBrowser>());
        browser->setFrame(KTMakeRect(0, 0, 600, 400));
        browser->setBrowserDataSource(files.get());
        window->addView(browser.get());
        browser->reload();
        KTRootView* root = window->getRootView();
        root->display();
        for (auto _ : state) {
            KTScopedAutoreleasePool step;
            body(browser.get(), root);
        }
        KTAppearance::setCurrentAppearance(nullptr);
    }
    loop.reset();
    KTMainLoop::setMainLoop(previous);
}

// The cast is unchecked and index 0 must exist, so call this only after a reload has made the
// columns.
KTTableView* firstTable(KTBrowser* browser)
{
    return static_cast<KTBrowserColumn*>(browser->getColumns()->getObjectAtIndex(0))->getTableView();
}

void BM_ReloadAndDrawTheFirstColumn(benchmark::State& state)
{
    withBrowser(state, [](KTBrowser* browser, KTRootView* root) {
        browser->reload();
        root->display();
    });
}

void BM_ScrollTheFirstColumnAPageAtATime(benchmark::State& state)
{
    // Kept outside the lambda, so that each iteration scrolls on from the row where the last one
    // stopped.
    int row = 0;
    withBrowser(state, [&](KTBrowser* browser, KTRootView* root) {
        KTTableView* table = firstTable(browser);
        // Wraps at the end of the table: with 5,000 rows, 4,980 is followed by 0. The row count
        // must not be zero.
        row = (row + 20) % table->getNumberOfRows();
        table->scrollRowToVisible(row);
        root->displayIfNeeded();
    });
}

BENCHMARK(BM_ReloadAndDrawTheFirstColumn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollTheFirstColumnAPageAtATime)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
