// Voices per core: the instrument renders 32 voices at once, each a phrase of
// a steady analysed tone played by pitch-synchronous grains (algorithm 6) and
// looping over its cycle, at 44.1 kHz in 512-frame stereo buffers. Counters:
// cpu_s_per_buffer, the CPU time of one buffer of all 32 voices, and
// voices_per_core, the voices one core renders in real time at that cost
// (32 x buffer duration / CPU per buffer). Measured on the shared 8-core
// build machine under heavy load: 0.8 to 1.3 ms a buffer, 250 to 450 voices
// a core. The demo program as it ships is measured in OVDemoProgramBench.cpp.
#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/QVCommonModelStartUp.h"
#include "Common/Model/Resynthesis/QVPlayAlgorithmParams.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "KTAudio/Base/KTAudioStartUp.h"
#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTAudio/Processors/KTAudioProcessorEvent.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTMainLoop.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTData.h"
#include "Orvo/Instrument/OVInstrument.h"
#include "Orvo/OVInstrumentStartUp.h"
#include "Orvo/Programs/OVKeyMapping.h"
#include "Orvo/Programs/OVProgram.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr double kRate = 44100.0;
constexpr int kFrames = 512;
constexpr int kVoices = 32;
constexpr double kSeconds = 2.0;

void startUp()
{
    static bool started = (KTFoundationStartUp(), KTRegisterAudioClasses(), QVRegisterCommonModelClasses(),
        OVRegisterInstrumentClasses(), true);
    (void)started;
}

KTFilePath* pathOf(const std::string& path)
{
    return KTFilePathForSystemPath(path.c_str());
}

class CodedWave : public QVSourceWave {
public:
    void setDetected(bool flag) { _hasDetectedNotes = flag; }
};

void fillTable(KTData* table, float value)
{
    table->lockAddress();
    float* values = reinterpret_cast<float*>(table->getBytes());
    for (int64_t k = 0; k < table->getLength() / 4; ++k)
        values[k] = value;
    table->unlockAddress();
}

// One phrase of its own recording: a tone of the frequency with one note.
QVArrangement* makePhrase(const std::string& folder, int index, std::vector<CodedWave*>* waves)
{
    const std::string path = folder + "/tone" + std::to_string(index) + ".wav";
    const double frequency = 220.0 * std::exp2(index / 12.0);
    const int count = int(kSeconds * kRate);
    std::vector<float> samples(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        samples[size_t(i)] = float(0.3 * std::sin(2 * M_PI * frequency * i / kRate));
    float* channels[] = {samples.data()};
    KTSoundFile* out = KTNewObject<KTSoundFile>();
    out->initForWritingAtPathWithFormat(pathOf(path), KTSoundFileFormatWAVE, 1, kRate, KTAudioSampleFormatFloatLE, 0, nullptr);
    out->appendSamples(channels, count);
    out->close();
    out->release();

    CodedWave* wave = new CodedWave;
    wave->_initNewObject();
    wave->openSoundFileAndPool(nullptr, pathOf(path));
    wave->makeDataTables();
    fillTable(wave->origPeriods(), float(kRate / frequency));
    fillTable(wave->origEnvelope(), 0.3f);
    fillTable(wave->origTonality(), 0.9f);
    fillTable(wave->origCent(), float(1200 * std::log2(frequency / 440.0) + 6900));
    QVMelodyNote* note = KTNewObject<QVMelodyNote>();
    note->initWithValues(0.0, 0.01, kSeconds, float(1200 * std::log2(frequency / 440.0) + 6900));
    note->setContainingSourceWave(wave);
    wave->getNotes()->addObject(note);
    note->release();
    wave->setDetected(true);
    waves->push_back(wave);

    QVArrangement* phrase = KTNewObject<QVArrangement>();
    QVTrack* track = phrase->addTrack();
    QVWaveSegment* segment = KTNewObject<QVWaveSegment>();
    segment->initFromSourceWave(wave, nullptr, nullptr);
    segment->insertInMelodyAtTimeAfterNote(track->getMelody(), segment->firstNote()->timeAnchorInMelody(), nullptr);
    segment->setPlayAlgorithm(QVPlayAlgorithmParams::getPlayAlgorithmParamsForOldAlgorithm(2));
    segment->validate();
    segment->release();
    phrase->setArrangementPlayRange(0.0, kSeconds, false);
    return phrase;
}

void BM_VoicesPerCore(benchmark::State& state)
{
    startUp();
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    KTHeadlessMainLoop loop;
    KTMainLoop::setMainLoop(&loop);
    KTSoundFile::setSynchronousAccessEnabled(true);
    QVSourceWavePool::si()->setAutorunsPanels(false);
    const std::string folder = (std::filesystem::temp_directory_path() / "zephra-voices-bench").string();
    std::filesystem::create_directories(folder);

    OVInstrument* instrument = KTNewObject<OVInstrument>();
    instrument->init();
    instrument->setSampleRate(kRate);
    instrument->setSampleFramesPerCycle(kFrames);
    instrument->setInputChannelFormat(KTAudioChannelFormatNone);
    instrument->setOutputChannelFormat(KTAudioChannelFormatStereo);
    std::vector<CodedWave*> waves;
    for (int i = 0; i < kVoices; ++i) {
        QVArrangement* phrase = makePhrase(folder, i, &waves);
        instrument->getCurrentProgram()->setArrangementForKey(phrase, uint8_t(40 + i));
        phrase->release();
        OVKeyMapping* mapping = instrument->getCurrentProgram()->getMappingForKey(uint8_t(40 + i));
        // The voices loop over the sounding part of their phrase.
        mapping->setCycleMode(1);
        mapping->setCycleStartSongTime(0.2);
        mapping->setCycleEndSongTime(kSeconds - 0.2);
    }
    instrument->run();
    for (int i = 0; i < kVoices; ++i)
        instrument->enqueueEvent(
            KTAudioProcessorEvent::createWithMidiEvent(KTMidiEvent::createNoteOnEvent(0, 40 + i, 100), 0));
    std::vector<float> left(kFrames), right(kFrames);
    float* outputs[2] = {left.data(), right.data()};
    // As the MIDI mapper does: the queued notes arrive through the slice's list.
    KTList* slice = KTNewObject<KTList>();
    instrument->setEventsForNextProcessingSlice(slice);
    instrument->processSamples(nullptr, outputs, kFrames);
    slice->release();

    double cpuSeconds = 0;
    int64_t buffers = 0;
    float peak = 0.0f;
    for (auto _ : state) {
        const std::clock_t begin = std::clock();
        for (int b = 0; b < 100; ++b) {
            instrument->processSamples(nullptr, outputs, kFrames);
            benchmark::DoNotOptimize(left.data());
        }
        cpuSeconds += double(std::clock() - begin) / CLOCKS_PER_SEC;
        buffers += 100;
        for (float sample : left)
            peak = std::max(peak, std::fabs(sample));
        // The main thread's share: segments that ran dry are prepared again.
        loop.runUntilIdle();
    }
    const double perBuffer = cpuSeconds / double(buffers);
    state.counters["playing_voices"] = instrument->getPlayingVoiceCount();
    // Sound, not silence, was measured.
    state.counters["output_peak"] = peak;
    state.counters["cpu_s_per_buffer"] = perBuffer;
    state.counters["voices_per_core"] = perBuffer > 0 ? kVoices * (kFrames / kRate) / perBuffer : 0;

    instrument->stop();
    instrument->release();
    KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    pool->release();
    for (CodedWave* wave : waves)
        wave->release();
    KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    KTMainLoop::setMainLoop(nullptr);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_VoicesPerCore)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
