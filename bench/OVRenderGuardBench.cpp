// Edits while playing: the demo program plays keys 52, 60 and 69 (each
// looping over its phrase) on an audio thread that renders 256-frame buffers
// back to back, with no pause between them (back_to_back), or each at its
// time as a sound card asks for them (paced), while the main thread makes one
// kind of edit a user makes while playing, again and again, on a sounding
// key. Each kind and pace is one benchmark (BM_EditWhilePlaying/<kind>/<pace>). Counters:
// edits, the edits made; edits_silencing, those during which the renderer
// guard left at least one buffer silent; silenced_buffers, the buffers it
// left silent, of buffers, all the buffers rendered meanwhile (rendered back
// to back, a held renderer silences one buffer after another as fast as the
// thread asks, so the count says how long it was held rather than how many
// buffers a sound card would lose); edit_ms_max and edit_ms_mean, how long an
// edit kept the main thread, waits for the renderer included. The goals: 0
// edits_silencing, and no wait for the renderer longer than one buffer
// (buffer_ms).
#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTAudio/Processors/KTAudioProcessorEvent.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTMainLoop.h"
#include "KTFoundation/Threads/KTThread.h"
#include "Orvo/Application/OVApplication.h"
#include "Orvo/Driver/OVInstrumentDriver.h"
#include "Orvo/Instrument/OVAuxVoice.h"
#include "Orvo/Instrument/OVInstrument.h"
#include "Orvo/OVInstrumentStartUp.h"
#include "Orvo/Programs/OVKeyMapping.h"
#include "Orvo/Programs/OVProgram.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double kGuardRate = 44100.0;
constexpr int kGuardFrames = 256;
constexpr int kEditsPerKind = 60;
const int kSoundingKeys[] = {52, 60, 69};

KTFilePath* guardPathOf(const std::string& path)
{
    return KTFilePathForSystemPath(path.c_str());
}

// The instrument as zephra plays it, made once for the run.
struct GuardHost {
    GuardHost()
    {
        OVStartUpWithEveryLayer();
        KTDisableLog();
        folder = (std::filesystem::temp_directory_path() / ("zephra-guard-bench-" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(folder);
        setenv("HOME", folder.c_str(), 1);
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        KTMainLoop::setMainLoop(&loop);
        application = KTNewObject<OVApplication>();
        application->createPreferences();
        driver = KTNewObject<OVInstrumentDriver>();
        KTString* error = nullptr;
        loaded = driver->loadDemoProgram(guardPathOf(ZEPHRA_RESOURCES_DIR), &error);
    }
    std::string folder;
    KTHeadlessMainLoop loop;
    OVApplication* application = nullptr;
    OVInstrumentDriver* driver = nullptr;
    bool loaded = false;
};

GuardHost& guardHost()
{
    static GuardHost* host = new GuardHost;
    return *host;
}

// The recording a key's phrase plays.
KTFilePath* recordingOfKey(OVProgram* program, int key)
{
    QVArrangement* phrase = program->getArrangementForKey(uint8_t(key));
    KTList* waves = phrase ? phrase->getAllSourceWaves() : nullptr;
    auto* wave = waves && waves->getCount() > 0 ? static_cast<QVSourceWave*>(waves->getObjectAtIndex(0)) : nullptr;
    return wave ? wave->getSoundFilePath() : nullptr;
}

// Renders buffers on a thread of its own until it is stopped: back to back,
// or paced, each at its time.
class BackToBackRenderer {
public:
    BackToBackRenderer(OVInstrument* instrument, bool paced)
        : _thread([this, instrument, paced] {
              KTThread::prepareCurrentThread();
              KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
              std::vector<float> left(kGuardFrames), right(kGuardFrames);
              float* outputs[2] = {left.data(), right.data()};
              const auto period = std::chrono::duration<double>(kGuardFrames / kGuardRate);
              auto due = std::chrono::steady_clock::now();
              while (!_stop.load(std::memory_order_relaxed)) {
                  instrument->processSamples(nullptr, outputs, kGuardFrames);
                  benchmark::DoNotOptimize(left.data());
                  _buffers.fetch_add(1, std::memory_order_relaxed);
                  if (paced) {
                      due += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
                      std::this_thread::sleep_until(due);
                  }
              }
              pool->release();
          })
    {
        // Running before the edits begin.
        while (_buffers.load() < 4)
            std::this_thread::yield();
    }
    ~BackToBackRenderer()
    {
        _stop = true;
        _thread.join();
    }
    uint64_t getBufferCount() const { return _buffers.load(); }
    // Until the thread rendered count more buffers: each edit meets the renderer.
    void waitForBuffers(uint64_t count) const
    {
        const uint64_t until = _buffers.load() + count;
        while (_buffers.load() < until)
            std::this_thread::yield();
    }

private:
    std::atomic<bool> _stop{false};
    std::atomic<uint64_t> _buffers{0};
    std::thread _thread;
};

void BM_EditWhilePlaying(benchmark::State& state, const std::string& kind, bool paced)
{
    KTScopedAutoreleasePool pool;
    GuardHost& host = guardHost();
    if (!host.loaded) {
        state.SkipWithError("the demo program does not load");
        return;
    }
    OVInstrument* instrument = host.driver->getInstrument();
    OVProgram* program = instrument->getCurrentProgram();
    instrument->setSampleRate(kGuardRate);
    instrument->setSampleFramesPerCycle(kGuardFrames);
    instrument->setInputChannelFormat(KTAudioChannelFormatNone);
    instrument->setOutputChannelFormat(KTAudioChannelFormatStereo);
    for (int key : kSoundingKeys) {
        OVKeyMapping* mapping = program->getMappingForKey(uint8_t(key));
        QVArrangement* phrase = mapping->getArrangement();
        mapping->setCycleMode(1);
        mapping->setCycleStartSongTime(phrase->getArrangementPlayRangeStartPos() + 0.1);
        mapping->setCycleEndSongTime(phrase->getArrangementPlayRangeEndPos() - 0.1);
    }
    instrument->run();
    KTList* slice = KTNewObject<KTList>();
    instrument->setEventsForNextProcessingSlice(slice);
    for (int key : kSoundingKeys)
        instrument->enqueueEvent(KTAudioProcessorEvent::createWithMidiEvent(KTMidiEvent::createNoteOnEvent(0, key, 100), 0));
    OVKeyMapping* sounding = program->getMappingForKey(60);
    const double start = sounding->getArrangement()->getArrangementPlayRangeStartPos();
    const double end = sounding->getArrangement()->getArrangementPlayRangeEndPos();
    KTFilePath* otherRecording = recordingOfKey(program, 69);
    const std::string& name = kind;
    std::function<void(int)> edit;
    if (name == "quantize")
        edit = [&](int i) { sounding->setQuantizeFactor(i % 2 ? 0.5f : 0.0f); };
    else if (name == "cycle_start")
        edit = [&](int i) { sounding->setCycleStartSongTime(start + (i % 2 ? 0.15 : 0.1)); };
    else if (name == "cycle_end")
        edit = [&](int i) { sounding->setCycleEndSongTime(end - (i % 2 ? 0.15 : 0.1)); };
    else if (name == "start_position")
        edit = [&](int i) { sounding->setStartSongTime(start + (i % 2 ? 0.05 : 0.0)); };
    else if (name == "tempo")
        edit = [&](int i) { instrument->setTempo(i % 2 ? 97.0 : 120.0); };
    else if (name == "pitch")
        edit = [&](int i) { sounding->setPitch(i % 2 ? 0.25f : 0.0f); };
    else if (name == "volume")
        edit = [&](int i) { sounding->setGain(i % 2 ? 0.5f : 1.0f); };
    else if (name == "mapping")
        edit = [&](int) { program->makeMappingWithSoundFilePathAndKey(nullptr, otherRecording, 61); };
    else if (name == "preview")
        edit = [&](int i) {
            if (i % 2)
                instrument->getAuxVoice()->stopArrangment();
            else
                instrument->getAuxVoice()->playArrangment(
                    host.application->createArrangementWithSoundFilePath(nullptr, otherRecording));
        };

    double longest = 0.0, total = 0.0;
    uint64_t silenced = 0, buffers = 0;
    int edits = 0, silencing = 0;
    for (auto _ : state) {
        BackToBackRenderer renderer(instrument, paced);
        const uint64_t silencedBefore = instrument->getSilencedBufferCount();
        const uint64_t buffersBefore = renderer.getBufferCount();
        uint32_t seed = 2024;
        for (int i = 0; i < kEditsPerKind; ++i) {
            KTScopedAutoreleasePool editPool;
            // A user's edit comes at any moment of a buffer, not just after one.
            seed = seed * 1664525u + 1013904223u;
            std::this_thread::sleep_for(std::chrono::duration<double>((seed >> 8) / double(1 << 24) * kGuardFrames / kGuardRate));
            const uint64_t silencedSoFar = instrument->getSilencedBufferCount();
            const auto began = std::chrono::steady_clock::now();
            edit(i);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
            longest = std::max(longest, seconds);
            total += seconds;
            ++edits;
            silencing += instrument->getSilencedBufferCount() > silencedSoFar ? 1 : 0;
            renderer.waitForBuffers(2);
            // What the main loop does between two user actions.
            host.loop.advanceTime(0.02);
            host.loop.runUntilIdle();
            program->performDelayedRelease();
        }
        silenced += instrument->getSilencedBufferCount() - silencedBefore;
        buffers += renderer.getBufferCount() - buffersBefore;
    }
    instrument->getAuxVoice()->stopArrangment();
    instrument->stop();
    slice->release();
    state.counters["edits"] = edits;
    state.counters["edits_silencing"] = silencing;
    state.counters["silenced_buffers"] = double(silenced);
    state.counters["buffers"] = double(buffers);
    state.counters["edit_ms_max"] = 1000 * longest;
    state.counters["edit_ms_mean"] = 1000 * total / std::max(edits, 1);
    state.counters["buffer_ms"] = 1000 * kGuardFrames / kGuardRate;
}

// Every kind of edit, back to back and paced.
const bool kGuardRegistered = [] {
    for (const char* kind : {"quantize", "cycle_start", "cycle_end", "start_position", "tempo", "pitch", "volume",
             "mapping", "preview"})
        for (const bool paced : {false, true})
            benchmark::RegisterBenchmark(
                (std::string("BM_EditWhilePlaying/") + kind + (paced ? "/paced" : "/back_to_back")).c_str(),
                [kind, paced](benchmark::State& state) { BM_EditWhilePlaying(state, kind, paced); })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
    return true;
}();

} // namespace
