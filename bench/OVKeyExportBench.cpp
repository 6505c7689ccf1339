// The export of a key: the audio thread's cost of appending one rendered
// buffer to the export file's ring, and the main thread's flush of what
// 0.333 s of audio queues, by KTSoundFile and by libsndfile writing the same
// frames to the same 24-bit WAVE format (the ratio of the flushes is the
// figure to watch: 1 or less is as fast).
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

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int kExportRate = 44100;
constexpr int kExportBlockFrames = 512;
// The blocks the write timer finds queued every 0.333 s.
constexpr int kExportBlocksPerFlush = int(0.333333 * kExportRate / kExportBlockFrames) + 1;

void startUpExportBench()
{
    static bool started = (KTFoundationStartUp(), KTRegisterAudioClasses(), true);
    (void)started;
}

std::string exportBenchPath(const char* kind) { return "/tmp/zephra-export-bench-" + std::to_string(getpid()) + "-" + kind + ".wav"; }

// A stereo buffer of a rendered tone.
struct ExportBenchBuffer {
    std::vector<float> left = std::vector<float>(kExportBlockFrames);
    std::vector<float> right = std::vector<float>(kExportBlockFrames);
    float* channels[2] = {left.data(), right.data()};
    ExportBenchBuffer()
    {
        for (int i = 0; i < kExportBlockFrames; ++i) {
            left[size_t(i)] = 0.5f * std::sin(float(i) * 0.0627f);
            right[size_t(i)] = 0.5f * std::sin(float(i) * 0.0431f);
        }
    }
};

// A 24-bit stereo WAVE export file with the ring the panel gives it.
KTSoundFile* createExportBenchFile(const std::string& path)
{
    KTSoundFile* file = KTSoundFile::createForWritingAtPathWithFormat(
        KTFilePathForSystemPath(path.c_str()), KTSoundFileFormatWAVE, KTAudioChannelFormatStereo,
        kExportRate, KTAudioSampleFormatInt24);
    file->retain();
    file->startAsynchronousWriting(kExportBlockFrames, 10.0);
    return file;
}

void finishExportBenchFile(KTSoundFile* file, const std::string& path)
{
    file->stopAsynchronousWriting();
    file->close();
    file->release();
    unlink(path.c_str());
}

// The audio thread: one buffer into the ring (no allocation, lock or I/O).
void BM_ExportAppendBuffer_AudioThread(benchmark::State& state)
{
    startUpExportBench();
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    const std::string path = exportBenchPath("append");
    KTSoundFile* file = createExportBenchFile(path);
    ExportBenchBuffer buffer;
    // A fast machine appends millions of buffers in a run: a new file is
    // begun, outside the timing, before one would pass the format's 4 GB.
    constexpr int kBlocksPerFile = 1 << 15;
    int blocksInFile = 0;
    for (auto _ : state) {
        if (!file->appendSamplesAsynchronously(buffer.channels, kExportBlockFrames)) {
            state.PauseTiming();
            file->writeQueuedBlocks();
            state.ResumeTiming();
            file->appendSamplesAsynchronously(buffer.channels, kExportBlockFrames);
        }
        if (++blocksInFile == kBlocksPerFile) {
            state.PauseTiming();
            finishExportBenchFile(file, path);
            file = createExportBenchFile(path);
            blocksInFile = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * kExportBlockFrames);
    finishExportBenchFile(file, path);
    pool->release();
}
BENCHMARK(BM_ExportAppendBuffer_AudioThread);

// The main thread's timer: the blocks of 0.333 s written to the file.
void BM_ExportFlush_Zephra(benchmark::State& state)
{
    startUpExportBench();
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    const std::string path = exportBenchPath("flush");
    KTSoundFile* file = createExportBenchFile(path);
    ExportBenchBuffer buffer;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kExportBlocksPerFlush; ++i)
            file->appendSamplesAsynchronously(buffer.channels, kExportBlockFrames);
        state.ResumeTiming();
        file->writeQueuedBlocks();
    }
    state.SetItemsProcessed(state.iterations() * kExportBlocksPerFlush * kExportBlockFrames);
    finishExportBenchFile(file, path);
    pool->release();
}
BENCHMARK(BM_ExportFlush_Zephra);

// The peer: the same frames interleaved and written by libsndfile.
void BM_ExportFlush_Libsndfile(benchmark::State& state)
{
    const std::string path = exportBenchPath("libsndfile");
    SF_INFO info = {};
    info.samplerate = kExportRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        state.SkipWithError("libsndfile cannot create the file");
        return;
    }
    ExportBenchBuffer buffer;
    std::vector<float> interleaved(size_t(kExportBlocksPerFlush) * kExportBlockFrames * 2);
    for (auto _ : state) {
        state.PauseTiming();
        for (int b = 0; b < kExportBlocksPerFlush; ++b)
            for (int i = 0; i < kExportBlockFrames; ++i) {
                const size_t at = (size_t(b) * kExportBlockFrames + size_t(i)) * 2;
                interleaved[at] = buffer.left[size_t(i)];
                interleaved[at + 1] = buffer.right[size_t(i)];
            }
        state.ResumeTiming();
        sf_writef_float(file, interleaved.data(), sf_count_t(kExportBlocksPerFlush) * kExportBlockFrames);
    }
    state.SetItemsProcessed(state.iterations() * kExportBlocksPerFlush * kExportBlockFrames);
    sf_close(file);
    unlink(path.c_str());
}
BENCHMARK(BM_ExportFlush_Libsndfile);

} // namespace

BENCHMARK_MAIN();
