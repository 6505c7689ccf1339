// Building a sound library from a folder of 1,000 sound files of half a
// megabyte each (about 500 MB): every file copied into a working archive,
// which is then deployed in its packed form, against `tar` writing the same
// folder to one uncompressed file. Each side reports its peak resident size
// (the process's for the library, the children's for tar).
#include "Common/Model/QVCommonModelStartUp.h"
#include "Common/UserInterface/Panels/QVSoundbankController.h"
#include "Common/UserInterface/QVCommonUserInterfaceStartUp.h"
#include "KTFoundation/Files/KTFileArchive.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/KTUserInterfaceStartUp.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>

// Times two ways of packing one generated folder and reports throughput and peak memory for each.
// The folder is made by the first call to folder(), which both benchmarks make before their loops,
// so generating it stays out of the measured time. The library side works inside this process,
// through a writing archive and then a reading one on the same path. The tar side starts a child
// process with this environment and waits for it, so its memory has to be asked for separately.
extern char** environ;

namespace {

constexpr int kFileCount = 1000;
constexpr int kFileSize = 512 * 1024;

// "library" with an Info.plist and 1,000 files in 10 folders; "out" for the results.
const std::string& folder()
{
    static const std::string made = [] {
        std::string path = (std::filesystem::temp_directory_path() / "zephra-library-bench-XXXXXX").string();
        // mkdtemp overwrites the six X characters in place, so it needs the string's own writable
        // buffer. It returns null on failure, and the benchmarks cannot run without a folder.
        if (!mkdtemp(path.data()))
            std::abort();
        std::filesystem::create_directories(path + "/out");
        std::ofstream(path + "/library/Info.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>title</key><string>Bench</string>"
               "<key>identifier</key><string>org.example.bench</string></dict></plist>\n";
        std::string bytes(kFileSize, '\0');
        // The pattern starts 0, 224, 197 and repeats every 251 bytes. The largest product, 524,287
        // x 977 = 512,228,399, still fits an int.
        for (int i = 0; i < kFileSize; ++i)
            bytes[size_t(i)] = char((i * 977) % 251);
        for (int i = 0; i < kFileCount; ++i) {
            // Files go round the ten groups: take7, take17 and take27 all land in Group7, which
            // makes 100 files to a group.
            const std::string sub = path + "/library/Group" + std::to_string(i % 10);
            std::filesystem::create_directories(sub);
            std::ofstream(sub + "/take" + std::to_string(i) + ".wav", std::ios::binary) << bytes;
        }
        std::atexit([] { std::filesystem::remove_all(folder()); });
        return path;
    }();
    return made;
}

KTFilePath* pathOf(const std::string& path) { return KTFilePathForSystemPath(path.c_str()); }

double peakMegabytes(int who)
{
    struct rusage usage {};
    getrusage(who, &usage);
    // Linux gives ru_maxrss in kilobytes, so 204,800 becomes 200. It is a high-water mark that
    // does not fall when memory is freed.
    return double(usage.ru_maxrss) / 1024.0;
}

void BM_BuildLibraryOfAThousandSoundFiles(benchmark::State& state)
{
    // The comma expression runs the start-up calls in order, once per process, however often the
    // benchmark function is entered.
    static bool started = (KTFoundationStartUp(), KTRegisterUserInterfaceClasses(), QVRegisterCommonModelClasses(),
        QVRegisterCommonUserInterfaceClasses(), true);
    (void)started;
    folder();
    // One log line per file would measure the terminal.
    KTSetLogSink([](const char*, void*) {}, nullptr);
    KTRef<QVSoundbankController> panel = KTRef<QVSoundbankController>::adopt(KTNewObject<QVSoundbankController>());
    const std::string working = folder() + "/out/working.hvs";
    const std::string target = folder() + "/out/Bench.hvs";
    for (auto _ : state) {
        // Declared first in the loop body, so it is destroyed last, after both archive references.
        KTScopedAutoreleasePool pool;
        // Each iteration writes a new working archive; on the first one there is nothing to
        // remove, which is not an error.
        std::filesystem::remove(working);
        KTRef<KTFileArchive> archive = KTRef<KTFileArchive>::adopt(KTNewObject<KTFileArchive>());
        archive->initForWritingAtPath(pathOf(working));
        if (panel->_addSourceToArchive(pathOf(folder() + "/library"), archive.get(), nullptr) != 0)
            state.SkipWithError("copy failed");
        // Writing must be finished before the second archive opens the same path for reading.
        archive->close();
        KTRef<KTFileArchive> written = KTRef<KTFileArchive>::adopt(KTNewObject<KTFileArchive>());
        written->initForReadingAtPath(pathOf(working));
        if (!written->deployToFilePath(pathOf(target)))
            state.SkipWithError("deploy failed");
        written->close();
    }
    // The 64-bit cast comes first so that the whole product is computed in 64 bits; five
    // iterations would already exceed an int.
    state.SetBytesProcessed(int64_t(state.iterations()) * kFileCount * kFileSize);
    state.counters["peak_rss_mb"] = peakMegabytes(RUSAGE_SELF);
}

void BM_TarOfTheSameFolder(benchmark::State& state)
{
    folder();
    const std::string target = folder() + "/out/Bench.tar";
    for (auto _ : state) {
        // The -C option makes tar store names relative to the folder, and the output goes to
        // "out", beside "library", so the archive never includes itself. The list must end with a
        // null pointer.
        const char* arguments[] = {"tar", "-cf", target.c_str(), "-C", folder().c_str(), "library", nullptr};
        pid_t child = 0;
        // posix_spawnp returns an error number rather than setting errno. Without a child there is
        // nothing to wait for, so the loop ends.
        if (posix_spawnp(&child, "tar", nullptr, nullptr, const_cast<char**>(arguments), environ) != 0) {
            state.SkipWithError("tar did not start");
            break;
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            state.SkipWithError("tar failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kFileCount * kFileSize);
    // RUSAGE_CHILDREN covers only children that have been waited for, and gives the largest one's
    // peak, not a sum.
    state.counters["peak_rss_mb"] = peakMegabytes(RUSAGE_CHILDREN);
}

// Wall time for both: tar's work is in a child process.
BENCHMARK(BM_BuildLibraryOfAThousandSoundFiles)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_TarOfTheSameFolder)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
