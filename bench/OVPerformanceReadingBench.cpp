// Reading a performance (OVInstrumentDriver::readPerformance) of the same
// 2,000,000 channel messages spread over 1 to 65,535 tracks, whole or its
// first 5 seconds (BM_ReadPerformance/<tracks>/<seconds, 0 whole>), and of a
// performance followed by 1 GB of zeros (BM_ReadPaddedPerformance). The
// goals: the time follows the messages, not the tracks they are spread over
// (65,535 tracks within twice the time of one); a padded file costs what the
// performance alone costs. Counter: messages_kept.
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "Orvo/Driver/OVInstrumentDriver.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kMessages = 2000000;

std::string bigEndian(uint32_t value, int width)
{
    std::string bytes;
    for (int i = width - 1; i >= 0; --i)
        bytes += char((value >> (8 * i)) & 0xFF);
    return bytes;
}

// Notes a sixteenth apart (120 ticks at 480 a quarter), on and off, split
// evenly among the tracks.
std::string performanceOf(int tracks)
{
    std::string file = "MThd" + bigEndian(6, 4) + bigEndian(1, 2) + bigEndian(uint32_t(tracks), 2) + bigEndian(480, 2);
    const int pairs = kMessages / 2 / tracks;
    for (int t = 0; t < tracks; ++t) {
        std::string track;
        const char key = char(36 + t % 48);
        for (int i = 0; i < pairs; ++i)
            track += std::string{0x00, char(0x90), key, 0x50, 0x78, char(0x80), key, 0x00};
        track += std::string{0x00, char(0xFF), 0x2F, 0x00};
        file += "MTrk" + bigEndian(uint32_t(track.size()), 4) + track;
    }
    return file;
}

std::string writePerformance(const std::string& name, int tracks, uintmax_t zerosAfter)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("zephra-performance-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / name).string();
    std::ofstream(path, std::ios::binary) << performanceOf(tracks);
    if (zerosAfter)
        std::filesystem::resize_file(path, std::filesystem::file_size(path) + zerosAfter);
    return path;
}

void read(benchmark::State& state, const std::string& path, double seconds)
{
    static bool started = (KTFoundationStartUp(), true);
    (void)started;
    size_t kept = 0;
    for (auto _ : state) {
        KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
        std::vector<OVPerformanceEvent> events;
        KTString* error = nullptr;
        if (!OVInstrumentDriver::readPerformance(KTFilePathForSystemPath(path.c_str()), &events, &error, seconds))
            state.SkipWithError(error ? KTSystemTextForString(error).c_str() : "not read");
        kept = events.size();
        pool->release();
    }
    state.counters["messages_kept"] = double(kept);
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}

void BM_ReadPerformance(benchmark::State& state)
{
    const int tracks = int(state.range(0));
    read(state, writePerformance("tracks.mid", tracks, 0), double(state.range(1)));
}
BENCHMARK(BM_ReadPerformance)
    ->ArgsProduct({{1, 16, 1000, 65535}, {0, 5}})
    ->Unit(benchmark::kMillisecond);

void BM_ReadPaddedPerformance(benchmark::State& state)
{
    read(state, writePerformance("padded.mid", 16, state.range(0) ? uintmax_t(1) << 30 : 0), 0.0);
}
BENCHMARK(BM_ReadPaddedPerformance)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
