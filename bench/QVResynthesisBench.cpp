// The resynthesis engine's data: the memory that the play structs of a
// 128-key program hold for the short-time Fourier work buffers, sized by what
// each struct's algorithm needs against the fixed 4096-point buffers of every
// struct; and the full validation of a wave segment's tables.
#include "Common/Model/Melody/QVData.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/QVCommonModelStartUp.h"
#include "Common/Model/Resynthesis/QVPlayAlgorithmParams.h"
#include "Common/Model/Resynthesis/QVPlaySegStruct.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTMainLoop.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Measures two separate costs of resynthesis: the bytes of work buffers held by 128 play structs,
// and the time to recompute the tables of a long segment. The memory pair runs the same builder
// with a flag that picks the sizing, so the two byte counters can be compared directly. The
// validation benchmark builds a wave with hand-filled analysis tables, cuts it into notes, and
// then invalidates and validates the segment in each pass. Every benchmark calls startUp first,
// because objects can only be made once the classes are registered.
void startUp()
{
    // The comma operator runs the two calls from left to right and yields true. As the initialiser
    // of a static, this happens once, however many benchmarks call it.
    static bool started = (KTFoundationStartUp(), QVRegisterCommonModelClasses(), true);
    (void)started;
}

// With every fourth key percussive, this makes 32 unpitched and 96 pitched structs.
constexpr int kKeys = 128;

// A program's structs: one phrase per key, every fourth one percussive (the
// short-time Fourier algorithm), the rest melodic.
size_t workBufferBytesOfProgram(bool sizedByAlgorithm)
{
    // The structs are kept until the last one has been counted, so the buffers of the whole
    // program exist at the same time.
    std::vector<QVPlaySegStruct*> structs;
    size_t bytes = 0;
    for (int key = 0; key < kKeys; ++key) {
        QVPlaySegStruct* play = KTNewObject<QVPlaySegStruct>();
        QVPlayAlgorithmParams* params = key % 4 == 0 ? QVPlayAlgorithmParams::getDefaultAlgorithmParamsForDetectedUnpitchedSound()
                                                     : QVPlayAlgorithmParams::getDefaultAlgorithmParamsForDetectedPitchedSound();
        // The mode has to be stored before makeWorkBuffersForMode, which chooses the buffers by
        // it.
        play->mode.store(params->getActualProcessingAlgorithm());
        play->fourierSize = 2048;
        if (sizedByAlgorithm)
            play->makeWorkBuffersForMode();
        else
            play->setFourierSizeAndMakeTables(4096);
        bytes += play->getWorkBufferByteCount();
        structs.push_back(play);
    }
    for (QVPlaySegStruct* play : structs)
        play->release();
    return bytes;
}

void BM_WorkBuffersOf128KeyProgram_SizedByAlgorithm(benchmark::State& state)
{
    startUp();
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    size_t bytes = 0;
    // Each pass builds the same program, so the byte count of the last pass stands for all of
    // them. The byte counter is the result of interest; the time covers making and releasing the
    // structs.
    for (auto _ : state)
        benchmark::DoNotOptimize(bytes = workBufferBytesOfProgram(true));
    state.counters["bytes"] = double(bytes);
    pool->release();
}
BENCHMARK(BM_WorkBuffersOf128KeyProgram_SizedByAlgorithm)->Unit(benchmark::kMillisecond);

void BM_WorkBuffersOf128KeyProgram_4096ForEveryStruct(benchmark::State& state)
{
    startUp();
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    size_t bytes = 0;
    // Passing false gives each of the 128 structs the 4096-point buffers, whatever its algorithm,
    // as the baseline for the byte counter.
    for (auto _ : state)
        benchmark::DoNotOptimize(bytes = workBufferBytesOfProgram(false));
    state.counters["bytes"] = double(bytes);
    pool->release();
}
BENCHMARK(BM_WorkBuffersOf128KeyProgram_4096ForEveryStruct)->Unit(benchmark::kMillisecond);


//==============================================================================
// Full validation of a 30-second phrase: a recording of 30 s cut into 60
// notes, every table of the segment recomputed after a global change.

class BenchWave : public QVSourceWave {
public:
    // Sets the flag of the base class directly, since the notes and tables are filled in by hand
    // and no detection is run.
    void setDetected(bool flag) { _hasDetectedNotes = flag; }
};

// The wave and the segment are released with this struct. The melody is a plain pointer that
// carries its creation reference, so the user of the struct must dispose of its notes and release
// it.
struct Phrase {
    KTRef<BenchWave> wave;
    KTRef<QVWaveSegment> segment;
    QVMelody* melody = nullptr;
};

Phrase makePhrase()
{
    // The file is written on the first call only. Its 30 * 44100 = 1323000 samples hold a plain
    // 220 Hz sine; the variation comes from the tables filled below.
    static std::string path = [] {
        const std::string file = std::filesystem::temp_directory_path() / "zephra-bench-phrase.wav";
        const int frames = 30 * 44100;
        std::vector<float> samples(static_cast<size_t>(frames));
        for (int i = 0; i < frames; ++i)
            samples[size_t(i)] = float(0.5 * std::sin(2 * M_PI * 220 * i / 44100.0));
        float* channels[] = {samples.data()};
        KTRef<KTSoundFile> out = KTRef<KTSoundFile>::adopt(KTNewObject<KTSoundFile>());
        out->initForWritingAtPathWithFormat(KTFilePathForSystemPath(file.c_str()),
            KTSoundFileFormatWAVE, 1, 44100, KTAudioSampleFormatInt16, 0, nullptr);
        out->appendSamples(channels, frames);
        out->close();
        return file;
    }();
    Phrase phrase;
    BenchWave* wave = new BenchWave;
    wave->_initNewObject();
    phrase.wave = KTRef<BenchWave>::adopt(wave);
    wave->initFromSoundFilePath(nullptr, KTFilePathForSystemPath(path.c_str()), nullptr);
    // The tables must exist before the fills below, which overwrite their contents in place.
    wave->makeDataTables();
    // The table length is in bytes, so a quarter of it is the number of floats. The address is
    // fetched after the lock and not used after the unlock.
    auto fill = [](KTData* table, auto value) {
        table->lockAddress();
        float* v = reinterpret_cast<float*>(table->getBytes());
        for (int64_t k = 0; k < table->getLength() / 4; ++k)
            v[k] = value(int(k));
        table->unlockAddress();
    };
    // The period swings between 180 and 220 samples, which is 245 down to about 200 Hz at 44100
    // Hz, around the 220 Hz of the recording.
    fill(wave->origPeriods(), [](int k) { return 200.0f + 20.0f * float(std::sin(k * 0.05)); });
    fill(wave->origEnvelope(), [](int k) { return 0.3f + 0.2f * float(std::sin(k * 0.01)); });
    // In each run of 220 entries the first 10 get a low tonality and the other 210 a high one.
    fill(wave->origTonality(), [](int k) { return k % 220 < 10 ? 0.2f : 0.9f; });
    fill(wave->origCent(), [](int k) { return 5700.0f + 30.0f * float(std::sin(k * 0.2)); });
    wave->setDetected(true);
    for (int i = 0; i < 60; ++i) {
        KTRef<QVMelodyNote> note = KTRef<QVMelodyNote>::adopt(KTNewObject<QVMelodyNote>());
        // Each note ends where the next one starts: note 0 runs from 0.05 to 0.54 s and note 59
        // from 28.96 to 29.45 s, still inside the 30-second recording. The pitches cycle through
        // 5700 to 6100 cents.
        note->initWithValues(0.05 + 0.49 * i, 0.1 + 0.49 * i, 0.05 + 0.49 * (i + 1), float(5700 + (i % 5) * 100));
        note->setContainingSourceWave(wave);
        wave->getNotes()->addObject(note.get());
    }
    phrase.segment = KTRef<QVWaveSegment>::adopt(KTNewObject<QVWaveSegment>());
    // The segment is made after the notes have been added to the wave, because firstNote is needed
    // below to place it. It goes in at that note's own anchor time.
    phrase.segment->initFromSourceWave(wave, nullptr, nullptr);
    phrase.melody = KTNewObject<QVMelody>();
    phrase.melody->initEmptyWithName(KTSTR("Phrase"));
    phrase.melody->setShouldUsePitchBend(true);
    phrase.melody->setShouldUseEnvelope(true);
    phrase.segment->insertInMelodyAtTimeAfterNote(phrase.melody, phrase.segment->firstNote()->timeAnchorInMelody(), nullptr);
    // The first full computation happens here, outside the timed loop.
    phrase.segment->validate();
    return phrase;
}

void BM_ValidateAllTablesOf30SecondPhrase(benchmark::State& state)
{
    startUp();
    KTMainLoop::setMainLoop(nullptr);
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    Phrase phrase = makePhrase();
    QVWaveSegment* segment = phrase.segment.get();
    for (auto _ : state) {
        // Invalidating the segment's whole note list makes each pass recompute the tables;
        // otherwise validate would find them still valid after the first pass.
        segment->invalidateTablesForModifiedNotes(segment->getNotes(), 0);
        segment->validate();
        benchmark::DoNotOptimize(segment->getOutCentData());
    }
    state.counters["frames"] = segment->getParameterDataSize();
    // The notes are disposed of while the melody still exists, then the melody is released. The
    // wave and the segment follow when phrase goes out of scope.
    phrase.melody->disposeNotes();
    phrase.melody->release();
    pool->release();
}
BENCHMARK(BM_ValidateAllTablesOf30SecondPhrase)->Unit(benchmark::kMillisecond);

} // namespace
