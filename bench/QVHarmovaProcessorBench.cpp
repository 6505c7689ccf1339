// The resynthesis processor's direct algorithms: a 10-second phrase rendered
// buffer by buffer with unprocessed playback (algorithm 2) and with sample
// playback through a time table that stretches it (algorithm 3), stereo
// output of 512 frames. The counter cpu_s_per_audio_s is the CPU time spent
// per second of rendered audio. Measured on the shared 8-core build machine
// under load (RelWithDebInfo): about 0.0038 s for either algorithm.
#include "Common/Model/QVCommonModelStartUp.h"
#include "Common/Model/Resynthesis/QVHarmovaProcessor.h"
#include "Common/Model/Resynthesis/QVPlaySegStruct.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTAudio/SoundFiles/KTSoundFileClient.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTMainLoop.h"
#include "KTFoundation/Values/KTData.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The phrase, the play segment and the processor all use this rate, so no conversion between rates
// enters the figure.
constexpr double kRate = 44100.0;
constexpr double kSeconds = 10.0;
constexpr int kFrames = 512;

void startUp()
{
    // The static runs the registrations once, however often the benchmark function is entered.
    static bool started = (KTFoundationStartUp(), QVRegisterCommonModelClasses(), true);
    (void)started;
}

KTFilePath* pathOf(const std::string& path)
{
    return KTFilePathForSystemPath(path.c_str());
}

// A 10-second phrase of three tones, written once per run.
std::string phraseFile()
{
    // Written on the first call and reused for both algorithms. The name is fixed, so a later run
    // writes over the file of an earlier one.
    static const std::string path = [] {
        const std::string file = (std::filesystem::temp_directory_path() / "zephra-processor-bench.wav").string();
        // 10 seconds are 441,000 samples, and the tone changes at 147,000 and 294,000.
        const int count = int(kSeconds * kRate);
        std::vector<float> samples(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            const double frequency = i < count / 3 ? 220.0 : (i < 2 * count / 3 ? 330.0 : 262.0);
            samples[size_t(i)] = float(0.4 * std::sin(2 * M_PI * frequency * i / kRate));
        }
        float* channels[] = {samples.data()};
        KTSoundFile* out = KTNewObject<KTSoundFile>();
        out->initForWritingAtPathWithFormat(pathOf(file), KTSoundFileFormatWAVE, 1, kRate, KTAudioSampleFormatFloatLE, 0, nullptr);
        out->appendSamples(channels, count);
        out->close();
        out->release();
        return file;
    }();
    return path;
}

// Plays one segment through a processor, a time manager and a stamp made just for this call. The
// benchmark argument picks the algorithm; apart from the time table, both run on the same data.
void BM_RenderTenSecondPhrase(benchmark::State& state)
{
    startUp();
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    KTHeadlessMainLoop loop;
    // The loop lives on the stack, so it has to be unset again before the function returns.
    KTMainLoop::setMainLoop(&loop);
    // Offline rendering reads the file directly instead of waiting for the cache.
    KTSoundFile::setSynchronousAccessEnabled(true);
    const int algorithm = int(state.range(0));

    KTSoundFile* file = KTSoundFile::createWithContentsOfFile(pathOf(phraseFile()));
    // Holds the file beyond the pool's reference; the release near the end matches it.
    file->retain();
    QVPlaySegStruct* play = KTNewObject<QVPlaySegStruct>();
    KTSoundFileClient* client = file->createSoundFileClient();
    play->setSoundFileClient(client);
    // Gives up the local reference. The segment hands the client back through
    // takeSoundFileClient() at the end.
    client->release();
    const int count = int(file->getSampleCount());
    // The tables have 441 steps per second, one for every 100 samples: 4410 for the whole phrase.
    const int frames = int(count / kRate * 441);
    play->sourceSampleCount = count;
    play->sourceSampleRate = kRate;
    play->frameCount = frames;
    play->tableRate = frames / (count / kRate);
    // The fade-in ends where the segment starts and the fade-out starts where it ends, so neither
    // has any length.
    play->timeStart = play->limitStart = play->fadeInEnd = play->fadeInEndLimit = 0;
    play->timeEnd = play->limitEnd = play->fadeOutStart = play->fadeOutStartLimit = kSeconds;
    // One entry more than there are steps, because both ends are stored: 4411 doubles of 8 bytes
    // here, and as many floats of 4 bytes for the envelope.
    KTData* timeTable = KTData::createWithSize(8 * (frames + 1));
    KTData* envelope = KTData::createWithSize(4 * (frames + 1));
    double* times = reinterpret_cast<double*>(timeTable->getBytes());
    float* gains = reinterpret_cast<float*>(envelope->getBytes());
    for (int k = 0; k <= frames; ++k) {
        // Sample playback reads the middle third at half speed.
        const double x = double(k) / frames;
        // Positions are fractions of the source. For algorithm 3, x = 0.5 reads at 1/3 + 1/12 =
        // 5/12. The pieces meet at 1/3 and at 2/3, where both sides give 1/2, so playback does not
        // jump. The table ends at 5/6, leaving the last sixth of the source unread.
        times[k] = algorithm == 3 ? (x < 1.0 / 3 ? x : (x < 2.0 / 3 ? 1.0 / 3 + (x - 1.0 / 3) / 2 : x - 1.0 / 6)) : x;
        gains[k] = 0.8f;
    }
    play->setTimeTable(timeTable);
    play->setOutEnvelope(envelope);
    play->mode.store(algorithm);
    // Set last, once the tables and the mode are in place.
    play->active.store(true);

    KTAudioTimeManager* manager = KTNewObject<KTAudioTimeManager>();
    KTAudioTimeStamp* stamp = KTNewObject<KTAudioTimeStamp>();
    QVHarmovaProcessor* processor = KTNewObject<QVHarmovaProcessor>();
    processor->setSampleRate(kRate);
    processor->setSampleFramesPerCycle(kFrames);
    processor->setFallBackTimeManager(manager);
    processor->setFirstPlaySegment(play);
    // Comes after the rate, the buffer size, the time manager and the segment are set.
    processor->willRun();
    std::vector<float> left(kFrames), right(kFrames);
    float* outputs[2] = {left.data(), right.data()};
    // Whole buffers only: 441,000 / 512 gives 861, and the remaining 168 samples are not rendered.
    const int buffers = int(kSeconds * kRate / kFrames);
    double cpuSeconds = 0;
    for (auto _ : state) {
        // Puts the segment back to the start, since the previous iteration left it at the end.
        // These calls lie outside the CPU counter but inside the library's own timing.
        play->_finishPlayState(true);
        play->_prepareForPlay(0.0);
        processor->initProcess();
        const std::clock_t begin = std::clock();
        for (int b = 0; b < buffers; ++b) {
            // Worked out from the buffer number instead of summed up, so rounding errors do not
            // add up: buffer 100 starts at about 1.161 seconds.
            stamp->setSongTime(b * kFrames / kRate);
            manager->setCurrentTimeStamp(stamp);
            manager->setCurrentBufferSongDuration(kFrames / kRate);
            // Each buffer starts silent, so nothing from the previous one is left in it.
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
            processor->processSamples(nullptr, outputs, kFrames);
            benchmark::DoNotOptimize(left.data());
        }
        // std::clock counts the CPU time of the process, not the time that passes.
        cpuSeconds += double(std::clock() - begin) / CLOCKS_PER_SEC;
    }
    // Divides by the audio really rendered, 861 * 512 / 44100 or about 9.996 seconds per
    // iteration, not by the nominal 10.
    state.counters["cpu_s_per_audio_s"] = cpuSeconds / (double(state.iterations()) * buffers * kFrames / kRate);

    // The processor lets go of the segment before the segment is finished and released.
    processor->setFirstPlaySegment(nullptr);
    processor->release();
    manager->setCurrentTimeStamp(nullptr);
    play->_finishPlayState(true);
    // The client goes back to the file that created it, so this has to come before the file is
    // released.
    file->deleteSoundFileClient(play->takeSoundFileClient());
    play->release();
    stamp->release();
    manager->release();
    file->release();
    // This setting and the main loop are process-wide, so both are put back before the next
    // benchmark runs.
    KTSoundFile::setSynchronousAccessEnabled(false);
    KTMainLoop::setMainLoop(nullptr);
    pool->release();
}
// The arguments are the algorithm numbers, read above through state.range(0).
BENCHMARK(BM_RenderTenSecondPhrase)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

} // namespace
