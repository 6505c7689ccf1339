// The source wave's own level table (its RMS track, read from the sound file)
// of ten minutes of stereo: the time it takes and how far it raises the
// process's peak resident memory, which a whole-file read would raise by the
// file's samples.
#include "Common/Model/QVCommonModelStartUp.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Strings/KTString.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr double kRate = 44100;
constexpr int kSeconds = 600;

long peakResidentKilobytes()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Ten minutes of stereo written a second at a time: a quiet left channel, a
// tone on the right.
std::string writeTenMinutesOfStereo()
{
    const std::string path = (std::filesystem::temp_directory_path() / ("zephra-level-bench-" + std::to_string(getpid()) + ".wav")).string();
    KTRef<KTSoundFile> out = KTRef<KTSoundFile>::adopt(KTNewObject<KTSoundFile>());
    out->initForWritingAtPathWithFormat(KTFilePath::createWithPosixPath(KTString::createWithCString(path.c_str())), KTSoundFileFormatWAVE, 2,
        kRate, KTAudioSampleFormatInt16, 0, nullptr);
    std::vector<float> left(static_cast<size_t>(kRate)), right(static_cast<size_t>(kRate));
    float* channels[2] = {left.data(), right.data()};
    for (int second = 0; second < kSeconds; ++second) {
        for (size_t i = 0; i < right.size(); ++i) {
            const double t = second + double(i) / kRate;
            left[i] = float(0.01 * std::sin(2 * M_PI * 220 * t));
            right[i] = float(0.5 * std::sin(2 * M_PI * 441 * t));
        }
        out->appendSamples(channels, int(kRate));
    }
    out->close();
    return path;
}

void BM_SourceWaveLevelTableOfTenMinutesOfStereo(benchmark::State& state)
{
    static bool started = (KTFoundationStartUp(), QVRegisterCommonModelClasses(), true);
    (void)started;
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    QVSourceWavePool::si()->setAutorunsPanels(false);
    const std::string path = writeTenMinutesOfStereo();
    long growth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        KTRef<QVSourceWave> wave = KTRef<QVSourceWave>::adopt(KTNewObject<QVSourceWave>());
        if (!wave->openSoundFileAndPool(nullptr, KTFilePath::createWithPosixPath(KTString::createWithCString(path.c_str())))) {
            state.SkipWithError("the sound file did not open");
            break;
        }
        const long before = peakResidentKilobytes();
        state.ResumeTiming();
        float* rms = wave->getLockedOrigRMS();
        benchmark::DoNotOptimize(rms);
        wave->unlockOrigRMS();
        state.PauseTiming();
        growth = peakResidentKilobytes() - before;
        QVSourceWavePool::si()->removeSourceWave(wave.get());
        state.ResumeTiming();
    }
    state.counters["peak_rss_growth_MB"] = double(growth) / 1024.0;
    std::remove(path.c_str());
    pool->release();
}

} // namespace

BENCHMARK(BM_SourceWaveLevelTableOfTenMinutesOfStereo)->Unit(benchmark::kMillisecond)->Iterations(1);
