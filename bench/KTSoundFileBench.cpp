// Reading a 10-minute stereo 24-bit WAVE file into float, by KTSoundFile and
// by libsndfile on the same file; the ratio of their times is the figure to
// watch (Zephra's time / libsndfile's, 1 or less is as fast).
#include "KTAudio/Base/KTAudioStartUp.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Times two readers over one long file that benchFile() writes on first use. Each benchmark
// fetches the path before its loop, so the writing is not timed, while opening and closing the
// file are. Both read in blocks of kFramesPerRead frames and report the same number of bytes,
// which makes their rates comparable.
constexpr int kRate = 44100;
constexpr int64_t kFrames = int64_t(kRate) * 600;
// The 26,460,000 frames take 404 reads: 403 full ones and a last one of 48,992 frames.
constexpr int kFramesPerRead = 65536;

void startUp()
{
    static bool started = (KTFoundationStartUp(), KTRegisterAudioClasses(), true);
    (void)started;
}

// The 10-minute file, written once by Zephra, removed at exit.
const std::string& benchFile()
{
    // The initializer runs once, on the first call. It calls startUp() itself, so the benchmarks
    // need not do so before they use KT classes.
    static const std::string path = [] {
        startUp();
        std::string p = "/tmp/zephra-soundfile-bench-" + std::to_string(getpid()) + ".wav";
        KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
        KTSoundFile* file = KTSoundFile::createForWritingAtPathWithFormat(
            KTFilePathForSystemPath(p.c_str()), 2, 2, kRate, 65);
        std::vector<float> left(kFramesPerRead), right(kFramesPerRead);
        float* buffers[2] = {left.data(), right.data()};
        for (int64_t done = 0; done < kFrames; done += kFramesPerRead) {
            const int n = int(std::min<int64_t>(kFramesPerRead, kFrames - done));
            for (int i = 0; i < n; i++) {
                // The channels carry different frequencies, and half amplitude keeps the samples
                // well inside the range of -1 to 1.
                left[size_t(i)] = 0.5f * std::sin(float(done + i) * 0.0627f);
                right[size_t(i)] = 0.5f * std::sin(float(done + i) * 0.0431f);
            }
            file->appendSamples(buffers, n);
        }
        // Closed while the pool still holds the file object, and before a reader opens the path.
        file->close();
        pool->release();
        return p;
    }();
    // Built after path and so destroyed before it, which means the string is still valid when the
    // destructor unlinks the file.
    static const struct Remover {
        ~Remover() { unlink(path.c_str()); }
    } remover;
    return path;
}

// Zephra: non-interleaved float per channel, as the engine wants it.
void BM_SoundFileReadWave24ToFloat_Zephra(benchmark::State& state)
{
    const std::string& path = benchFile();
    std::vector<float> left(kFramesPerRead), right(kFramesPerRead);
    float* buffers[2] = {left.data(), right.data()};
    for (auto _ : state) {
        KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
        KTSoundFile* file = KTSoundFile::createWithContentsOfFile(KTFilePathForSystemPath(path.c_str()));
        for (int64_t done = 0; done < file->getSampleCount(); done += kFramesPerRead) {
            const int n = int(std::min<int64_t>(kFramesPerRead, file->getSampleCount() - done));
            file->getSamplesForRange(buffers, done, n);
            benchmark::DoNotOptimize(left.data());
        }
        file->close();
        pool->release();
    }
    // A frame is 2 channels of 3 bytes, hence 6.
    state.SetBytesProcessed(state.iterations() * kFrames * 6);
}
BENCHMARK(BM_SoundFileReadWave24ToFloat_Zephra)->Unit(benchmark::kMillisecond);

// libsndfile: interleaved float, its natural form.
void BM_SoundFileReadWave24ToFloat_Libsndfile(benchmark::State& state)
{
    const std::string& path = benchFile();
    // sf_readf_float() counts frames, not samples, so the buffer needs two floats for each frame
    // asked for.
    std::vector<float> interleaved(size_t(kFramesPerRead) * 2);
    for (auto _ : state) {
        // libsndfile expects the format field to be zero when a file is opened for reading.
        SF_INFO info = {};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        while (sf_readf_float(file, interleaved.data(), kFramesPerRead) > 0)
            benchmark::DoNotOptimize(interleaved.data());
        sf_close(file);
    }
    state.SetBytesProcessed(state.iterations() * kFrames * 6);
}
BENCHMARK(BM_SoundFileReadWave24ToFloat_Libsndfile)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
