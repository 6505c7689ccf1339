// A scripted "ProcessSoundfile" of a 30-second phrase: analysis, a new
// arrangement document, a pitch and duration change and the offline render
// into a 16-bit WAVE file. "x_realtime" is seconds of source processed per
// second of wall time. Every iteration analyses afresh: the analysis file
// beside the phrase is removed first.
#include "QVCommonUserInterfaceBenchSupport.h"

#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Responders/KTAction.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Length of the source phrase; it sets the number of samples and of notes and scales the
// x_realtime counter.
constexpr double kPhraseSeconds = 30;

// Notes of half a second with a short gap, walking up and down a scale.
std::vector<float> scriptsBenchPhrase()
{
    const double rate = 44100;
    // 30 seconds make 1,323,000 samples. They start at zero, and the gaps between notes stay
    // silent because nothing is written there.
    std::vector<float> samples(size_t(kPhraseSeconds * rate), 0.0f);
    // Semitones above 220 Hz, so 12 is 440 Hz. The list stops at 2 on its way down, so that the
    // wrap to 0 continues the walk without repeating a note. Its length has to match the modulo 14
    // below.
    const int steps[] = {0, 2, 4, 5, 7, 9, 11, 12, 11, 9, 7, 5, 4, 2};
    for (int n = 0; n * 0.5 < kPhraseSeconds; ++n) {
        const double hz = 220 * std::pow(2.0, steps[n % 14] / 12.0);
        // Each note sounds for 0.45 of its 0.5 seconds: note 1 starts at sample 22050 and ends
        // near 41895. The minimum keeps the last note inside the buffer.
        const size_t start = size_t(n * 0.5 * rate), end = std::min(samples.size(), size_t((n * 0.5 + 0.45) * rate));
        for (size_t i = start; i < end; ++i) {
            const double t = double(i - start) / rate;
            // A rise over 5 ms and a fall over the last 10 ms, 441 samples, so that notes neither
            // start nor stop with a click.
            const double envelope = std::min(1.0, t / 0.005) * std::min(1.0, double(end - i) / (0.01 * rate));
            // The fundamental plus its octave at 0.3. The sum cannot exceed 0.4 * 1.3 = 0.52,
            // which leaves headroom in the 16-bit file.
            samples[i] = float(0.4 * envelope * (std::sin(2 * M_PI * hz * t) + 0.3 * std::sin(4 * M_PI * hz * t)));
        }
    }
    return samples;
}

// Holds the application, the offline device and the phrase on disk across iterations, so that only
// process() is timed. The constructor writes the phrase once; process() can then be called any
// number of times.
struct ScriptedProcessing {
    ScriptedProcessing()
    {
        startCommonUserInterfaceBench();
        loop = KTEventLoop::createHeadless();
        loop->install();
        pool = KTNewObject<KTAutoreleasePool>();
        char pattern[] = "/tmp/scripts-bench-XXXXXX";
        folder = mkdtemp(pattern);
        application = KTNewObject<QVHarmovaApplication>();
        application->initTimeManager();
        device = KTNewObject<KTAudioNullDevice>();
        // Makes the null device the default one, so that no sound hardware takes part.
        KTAudioDevice::setDefaultDevice(device);
        source = folder + "/phrase.wav";
        const std::vector<float> samples = scriptsBenchPhrase();
        KTSoundFile* out = KTNewObject<KTSoundFile>();
        out->initForWritingAtPathWithFormat(KTFilePathForSystemPath(source.c_str()), KTSoundFileFormatWAVE,
            1, 44100, KTAudioSampleFormatInt16, 0, nullptr);
        // appendSamples takes pointers to non-const floats, hence the cast.
        float* channels[] = {const_cast<float*>(samples.data())};
        out->appendSamples(channels, int(samples.size()));
        // The file has to be closed before the first process() reads it from disk.
        out->close();
        out->release();
    }
    // The default device is reset before our reference to it goes, and the pool is released before
    // the loop that was installed ahead of it.
    ~ScriptedProcessing()
    {
        KTAudioDevice::_resetDevices();
        device->release();
        application->release();
        pool->release();
        std::filesystem::remove_all(folder);
        loop.reset();
    }
    // Runs one scripted action from start to end. True means that no exception came out and that
    // the output file exists.
    bool process()
    {
        KTScopedAutoreleasePool iteration;
        const std::string target = folder + "/out.wav";
        // Without this, the file of an earlier iteration would let a failed one pass the existence
        // test at the end.
        std::filesystem::remove(target);
        // A fresh analysis every time: the pool and the analysis file forget the phrase.
        KTFilePath* path = KTFilePathForSystemPath(source.c_str());
        // Both places have to forget the phrase. With the analysis file alone deleted, the pool
        // could still hand out the wave it has in memory. On the first iteration the pool lookup
        // may find nothing.
        if (KTFilePath* analysis = QVSourceWavePool::si()->sourceWaveFilePathForSoundFilePath(path))
            analysis->deleteFile();
        if (QVSourceWave* wave = QVSourceWavePool::si()->sourceWaveFromFileIfPresentInPool(path))
            QVSourceWavePool::si()->removeSourceWave(wave);
        KTAction* action = KTAction::createWithName(KTSTR("ProcessSoundfile"));
        // The script's arguments travel in the action's user info, under these keys.
        KTDictionary* info = action->getUserInfo();
        info->setObjectForKey(KTStringForSystemText(source.c_str()), KTSTR("sourceSoundfile"));
        info->setObjectForKey(KTStringForSystemText(target.c_str()), KTSTR("destinationSoundfile"));
        info->setObjectForKey(KTSTR("WAV"), KTSTR("soundFileFormat"));
        info->setObjectForKey(KTSTR("PCM16Int"), KTSTR("sampleFormat"));
        // A factor of 1.25 turns 30 seconds into 37.5. The counter still counts the 30 seconds of
        // source.
        info->setObjectForKey(KTNumber::createWithDoubleValue(1.25), KTSTR("durationFactor"));
        info->setObjectForKey(KTNumber::createWithDoubleValue(-200), KTSTR("pitchOffset"));
        KTException* failure = KTCatchException([&] { application->handleAction(action); });
        return !failure && std::filesystem::exists(target);
    }
    std::unique_ptr<KTEventLoop> loop;
    KTAutoreleasePool* pool = nullptr;
    QVHarmovaApplication* application = nullptr;
    KTAudioNullDevice* device = nullptr;
    std::string folder;
    std::string source;
};

void BM_ProcessSoundfileOfAThirtySecondPhrase(benchmark::State& state)
{
    ScriptedProcessing processing;
    for (auto _ : state)
        if (!processing.process())
            state.SkipWithError("the phrase was not processed");
    // Three iterations in 6 seconds give 3 * 30 / 6 = 15.
    state.counters["x_realtime"] = benchmark::Counter(kPhraseSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}

// The count is fixed at three instead of being chosen by the library, as every iteration is a full
// analysis and render.
BENCHMARK(BM_ProcessSoundfileOfAThirtySecondPhrase)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
