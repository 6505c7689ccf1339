// The instrument as it ships: the demo program (resources/Programs/Demo.zphd)
// playing the demo bank's phrases (resources/Soundbanks/ZephraDemo.zephra)
// with their own algorithms, started as the zephra driver starts it. All CPU
// figures are process CPU time (std::clock), 44.1 kHz, 512-frame buffers.
//
// - BM_DemoVoicesPerCore/offline and /live: every key 48 to 72 held at once
//   (the demo's keys transpose its phrases by -4 to +7 semitones),
//   each mapping looping over its phrase. offline reads the recordings
//   synchronously, as the offline render does; live copies them from the
//   sound files' read caches, which the main loop's fill timer keeps loaded
//   between the timed stretches (the fill is not counted: it runs beside the
//   audio thread). Counters: playing_voices, cpu_s_per_buffer and
//   voices_per_core = playing voices x buffer duration / CPU per buffer.
// - BM_DemoRenderOffline: the offline render of the demo performance
//   (resources/Performances/DemoPerformance.mid, with 2 s of tail) to a
//   WAVE file, as `zephra --offline` makes it. Counters: cpu_s per render,
//   realtime_factor (audio seconds per CPU second) and read_calls, the read
//   system calls of one render (/proc/self/io).
// - BM_LoadProgram32Keys: loading a program file of 32 mapped keys (the demo
//   program's phrases repeated over keys 40 to 71), as the driver loads a
//   program. Counters: cpu_s per load and cpu_s_min, the fastest load.
#include "Common/Model/Arrangement/QVArrangement.h"
#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTAudio/Processors/KTAudioProcessorEvent.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTMainLoop.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTData.h"
#include "Orvo/Application/OVApplication.h"
#include "Orvo/Driver/OVInstrumentDriver.h"
#include "Orvo/Instrument/OVInstrument.h"
#include "Orvo/OVInstrumentStartUp.h"
#include "Orvo/Programs/OVKeyMapping.h"
#include "Orvo/Programs/OVProgram.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr double kDemoRate = 44100.0;
constexpr int kDemoFrames = 512;

std::string resourcesPath(const char* relative)
{
    return std::string(ZEPHRA_RESOURCES_DIR) + "/" + relative;
}

KTFilePath* demoPathOf(const std::string& path)
{
    return KTFilePathForSystemPath(path.c_str());
}

// The read system calls the process made so far.
long long readCallsSoFar()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "syscr:")
            return value;
    return -1;
}

double cpuSeconds()
{
    return double(std::clock()) / CLOCKS_PER_SEC;
}

// The application and driver as zephra makes them, on a headless loop, with
// the demo banks registered; made once for the run (the banks stay
// registered with the source-wave pool for the process).
class DemoHost {
public:
    DemoHost()
    {
        OVStartUpWithEveryLayer();
        KTDisableLog();
        folder = (std::filesystem::temp_directory_path() / ("zephra-demo-bench-" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(folder);
        setenv("HOME", folder.c_str(), 1);
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        KTMainLoop::setMainLoop(&loop);
        application = KTNewObject<OVApplication>();
        application->createPreferences();
        driver = KTNewObject<OVInstrumentDriver>();
        driver->registerDemoSoundbanks(demoPathOf(ZEPHRA_RESOURCES_DIR));
    }

    // The demo program as it ships, made current again.
    bool loadDemoProgram()
    {
        driver->stop();
        KTString* error = nullptr;
        return driver->loadProgramFile(demoPathOf(resourcesPath("Programs/Demo.zphd")), &error);
    }

    std::string folder;
    KTHeadlessMainLoop loop;
    OVApplication* application = nullptr;
    OVInstrumentDriver* driver = nullptr;
};

DemoHost& demoHost()
{
    static DemoHost* host = new DemoHost;
    return *host;
}

void measureDemoVoices(benchmark::State& state, bool synchronous)
{
    KTScopedAutoreleasePool pool;
    DemoHost& host = demoHost();
    if (!host.loadDemoProgram()) {
        state.SkipWithError("the demo program does not load");
        return;
    }
    KTSoundFile::setSynchronousAccessEnabled(synchronous);
    OVInstrument* instrument = host.driver->getInstrument();
    instrument->setSampleRate(kDemoRate);
    instrument->setSampleFramesPerCycle(kDemoFrames);
    instrument->setInputChannelFormat(KTAudioChannelFormatNone);
    instrument->setOutputChannelFormat(KTAudioChannelFormatStereo);
    OVProgram* program = instrument->getCurrentProgram();
    std::vector<int> keys;
    for (int key = 48; key <= 72; ++key)
        if (OVKeyMapping* mapping = program->getMappingForKey(uint8_t(key))) {
            // Each voice loops over the sounding part of its phrase.
            QVArrangement* phrase = mapping->getArrangement();
            const double start = phrase ? phrase->getArrangementPlayRangeStartPos() : 0.0;
            const double end = phrase ? phrase->getArrangementPlayRangeEndPos() : 0.0;
            if (end - start > 0.6) {
                mapping->setCycleMode(1);
                mapping->setCycleStartSongTime(start + 0.2);
                mapping->setCycleEndSongTime(end - 0.2);
            }
            keys.push_back(key);
        }
    instrument->run();
    for (int key : keys)
        instrument->enqueueEvent(
            KTAudioProcessorEvent::createWithMidiEvent(KTMidiEvent::createNoteOnEvent(0, key, 100), 0));
    std::vector<float> left(kDemoFrames), right(kDemoFrames);
    float* outputs[2] = {left.data(), right.data()};
    KTList* slice = KTNewObject<KTList>();
    instrument->setEventsForNextProcessingSlice(slice);
    instrument->processSamples(nullptr, outputs, kDemoFrames);
    slice->release();
    host.loop.advanceTime(0.25);

    double cpu = 0;
    int64_t buffers = 0;
    float peak = 0.0f;
    int voices = 0;
    for (auto _ : state) {
        const double begin = cpuSeconds();
        for (int b = 0; b < 40; ++b) {
            instrument->processSamples(nullptr, outputs, kDemoFrames);
            benchmark::DoNotOptimize(left.data());
            for (float sample : left)
                peak = std::max(peak, std::fabs(sample));
        }
        cpu += cpuSeconds() - begin;
        buffers += 40;
        voices = std::max(voices, instrument->getPlayingVoiceCount());
        // The main thread's share between the stretches: the caches' fill
        // timer and the preparing of segments that ran dry.
        host.loop.advanceTime(0.25);
        host.loop.runUntilIdle();
    }
    instrument->stop();
    KTSoundFile::setSynchronousAccessEnabled(false);
    const double perBuffer = cpu / double(std::max<int64_t>(buffers, 1));
    state.counters["keys"] = double(keys.size());
    state.counters["playing_voices"] = voices;
    state.counters["output_peak"] = peak;
    state.counters["cpu_s_per_buffer"] = perBuffer;
    state.counters["voices_per_core"] = perBuffer > 0 ? voices * (kDemoFrames / kDemoRate) / perBuffer : 0;
}

void BM_DemoVoicesPerCore(benchmark::State& state, bool synchronous)
{
    measureDemoVoices(state, synchronous);
}
BENCHMARK_CAPTURE(BM_DemoVoicesPerCore, offline, true)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_DemoVoicesPerCore, live, false)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_DemoRenderOffline(benchmark::State& state)
{
    KTScopedAutoreleasePool pool;
    DemoHost& host = demoHost();
    if (!host.loadDemoProgram()) {
        state.SkipWithError("the demo program does not load");
        return;
    }
    KTSoundFile::setSynchronousAccessEnabled(true);
    KTFilePath* midi = demoPathOf(resourcesPath("Performances/DemoPerformance.mid"));
    KTFilePath* output = demoPathOf(host.folder + "/demo.wav");
    double cpu = 0, audio = 0;
    long long reads = 0;
    int renders = 0;
    for (auto _ : state) {
        KTScopedAutoreleasePool iteration;
        double seconds = 0;
        KTString* error = nullptr;
        const long long readsBefore = readCallsSoFar();
        const double begin = cpuSeconds();
        if (!host.driver->renderPerformance(midi, output, 2.0, &seconds, &error)) {
            state.SkipWithError("the demo performance does not render");
            return;
        }
        cpu += cpuSeconds() - begin;
        reads += readCallsSoFar() - readsBefore;
        audio += seconds;
        ++renders;
    }
    KTSoundFile::setSynchronousAccessEnabled(false);
    state.counters["cpu_s"] = cpu / std::max(renders, 1);
    state.counters["realtime_factor"] = cpu > 0 ? audio / cpu : 0;
    state.counters["read_calls"] = double(reads) / std::max(renders, 1);
}
BENCHMARK(BM_DemoRenderOffline)->Unit(benchmark::kMillisecond)->Iterations(5);

// The demo program's phrases on 32 keys, in a program file of the run's own.
std::string writeProgramOf32Keys(DemoHost& host)
{
    OVInstrument* instrument = host.driver->getInstrument();
    OVProgram* program = instrument->getCurrentProgram();
    KTList* mappings = program->getKeyMappings();
    KTData* file = KTData::createWithContentsOfFile(demoPathOf(resourcesPath("Programs/Demo.zphd")));
    if (!file || mappings->getCount() == 0)
        return {};
    const int sources = mappings->getCount();
    std::vector<uint8_t> sourceKeys;
    for (int i = 0; i < sources; ++i)
        sourceKeys.push_back(program->getKeyForArrangement(static_cast<OVKeyMapping*>(mappings->getObjectAtIndex(i))->getArrangement()));
    program->resetMappings();
    for (int i = 0; i < 32; ++i) {
        // A phrase of its own for every key: the program file read again.
        KTRef<KTUnarchiver> unarchiver = KTRef<KTUnarchiver>::adopt(KTNewObject<KTUnarchiver>());
        auto* copy = KTCast<OVProgram>(unarchiver->getRootObjectForData(file));
        if (!copy)
            return {};
        QVArrangement* phrase = copy->getArrangementForKey(sourceKeys[size_t(i % sources)]);
        program->setArrangementForKey(phrase, uint8_t(40 + i));
    }
    program->performDelayedRelease();
    const std::string path = host.folder + "/Keys32.zphd";
    KTData* state = instrument->getParameterState();
    if (!state || !state->writeToFile(demoPathOf(path)))
        return {};
    return path;
}

void BM_LoadProgram32Keys(benchmark::State& state)
{
    KTScopedAutoreleasePool pool;
    DemoHost& host = demoHost();
    const std::string path = host.loadDemoProgram() ? writeProgramOf32Keys(host) : std::string();
    if (path.empty()) {
        state.SkipWithError("the program of 32 keys cannot be made");
        return;
    }
    double cpu = 0, fastest = 1e9;
    int loads = 0, keys = 0;
    for (auto _ : state) {
        KTScopedAutoreleasePool iteration;
        KTString* error = nullptr;
        const double begin = cpuSeconds();
        if (!host.driver->loadProgramFile(demoPathOf(path), &error)) {
            state.SkipWithError("the program of 32 keys does not load");
            return;
        }
        const double used = cpuSeconds() - begin;
        cpu += used;
        fastest = std::min(fastest, used);
        ++loads;
        keys = host.driver->getInstrument()->getCurrentProgram()->getKeyMappings()->getCount();
        host.driver->getInstrument()->getCurrentProgram()->performDelayedRelease();
        host.loop.runUntilIdle();
    }
    state.counters["keys"] = keys;
    state.counters["cpu_s"] = cpu / std::max(loads, 1);
    // The least a load took: on a busy machine the steadiest figure.
    state.counters["cpu_s_min"] = fastest;
}
BENCHMARK(BM_LoadProgram32Keys)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
