// The processed rendering algorithms against Rubber Band: the same 10-second
// phrase (a harmonic tone through a formant) shifted up 3 semitones with the
// formants kept, rendered offline by the short-time Fourier, granular and
// pitch-synchronous grain algorithms, and by the rubberband command-line
// tool with its faster (-2) and finer (-3) engines in the same run. Each
// benchmark reports the CPU seconds of one render; the Rubber Band runs are
// the child process's CPU time. The goal: under half of the -2 engine.
#include "Common/Model/QVCommonModelStartUp.h"
#include "Common/Model/Resynthesis/KTHannWindows.h"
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

#include <sys/resource.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Renders one synthetic phrase through the processing algorithms and through the rubberband tool,
// and reports the CPU seconds of each. The first call of phrasePath starts the class libraries and
// writes the WAVE file that both sides then read. The Rubber Band benchmarks are registered first,
// because the -2 run leaves its average in a shared static value that BM_ProcessedAlgorithm
// divides by. Times are handed over with SetIterationTime, so building and tearing down a render
// stays out of the results.
constexpr double kRate = 44100.0;
constexpr double kSeconds = 10.0;
constexpr double kFundamental = 220.0;
// Keep this a whole number: the tool gets it cut to an int, while renderPhrase uses it as a
// double, so 3.5 would make the two sides shift by different amounts.
constexpr double kSemitones = 3.0;

std::string phraseDirectory()
{
    static const std::string directory = [] {
        // mkdtemp replaces the X characters in place, so the path has to be a writable string. The
        // static initialiser runs once, so later calls get the same directory.
        std::string path = (std::filesystem::temp_directory_path() / "zephra-processed-bench-XXXXXX").string();
        return std::string(mkdtemp(path.data()) ? path : "/tmp");
    }();
    return directory;
}

// The phrase as a mono float WAVE file, written once.
std::string phrasePath()
{
    static const std::string path = [] {
        KTFoundationStartUp();
        QVRegisterCommonModelClasses();
        KTCreateAllHannWindows();
        const std::string file = phraseDirectory() + "/phrase.wav";
        const int frames = int(kSeconds * kRate);
        std::vector<float> samples(static_cast<size_t>(frames), 0.0f);
        // Harmonics below 8000 Hz give k from 1 to 36, the last at 7920 Hz. The bell around 1000
        // Hz is the formant: k = 5 at 1100 Hz gets 0.25 * (0.05 + 0.94), about 0.25, while
        // partials far above it fall to about 0.0125. The phase term 0.7 * k * k differs for each
        // partial, so that their peaks do not all line up.
        for (int k = 1; k * kFundamental < 8000; ++k) {
            const double f = k * kFundamental;
            const double amplitude = 0.25 * (0.05 + std::exp(-std::pow((f - 1000.0) / 400.0, 2)));
            for (int i = 0; i < frames; ++i)
                samples[size_t(i)] += float(amplitude * std::sin(2 * M_PI * f * i / kRate + 0.7 * k * k));
        }
        float* channels[] = {samples.data()};
        KTRef<KTSoundFile> out = KTRef<KTSoundFile>::adopt(KTNewObject<KTSoundFile>());
        out->initForWritingAtPathWithFormat(KTFilePathForSystemPath(file.c_str()),
            KTSoundFileFormatWAVE, 1, kRate, KTAudioSampleFormatFloatLE, 0, nullptr);
        out->appendSamples(channels, frames);
        // The file must be closed before the path is returned, since the tool opens it from
        // another process.
        out->close();
        return file;
    }();
    return path;
}

// Counts the CPU time of all threads of this process, so work that a render hands to another
// thread is included but waiting is not.
double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The total covers children that have ended and been waited for. It only grows, so a caller takes
// the difference of two readings around a finished child.
double childCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// One offline render of the whole phrase through one algorithm.
double renderPhrase(int algorithm, double* rms)
{
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    KTHeadlessMainLoop loop;
    KTMainLoop::setMainLoop(&loop);
    // This switch and the main loop are global state. Both are set back at the end of the
    // function, the main loop because it points to a local object.
    KTSoundFile::setSynchronousAccessEnabled(true);
    KTSoundFile* file = KTSoundFile::createWithContentsOfFile(
        KTFilePathForSystemPath(phrasePath().c_str()));
    const int count = int(kSeconds * kRate);
    // The tables hold 441 frames a second, one for every 100 samples: 4410 frames for 10 seconds,
    // plus one entry for the end point. The time table runs from 0 to exactly 1 over these 4411
    // entries.
    const int frames = int(kSeconds * 441);
    std::vector<KTRef<KTData>> tables;
    auto floats = [&](float value) {
        KTData* data = KTData::createWithSize(4 * (frames + 1));
        float* v = reinterpret_cast<float*>(data->getBytes());
        for (int k = 0; k <= frames; ++k)
            v[k] = value;
        tables.push_back(KTRef<KTData>::retain(data));
        return data;
    };
    KTData* timeTable = KTData::createWithSize(8 * (frames + 1));
    for (int k = 0; k <= frames; ++k)
        reinterpret_cast<double*>(timeTable->getBytes())[k] = double(k) / frames;
    // Two leading values are followed by two groups of six. The phrase is placed at song time 10,
    // so the first value of each group is 10 above its second: 10.02 against 0.02 and 20 against
    // 10.
    const double events[2 + 12] = {1.5, 1.5, 10.02, 0.02, -0.02, 1.0, kFundamental, 10.0,
        10.0 + kSeconds, kSeconds, 0.0, 1.0, kFundamental, 10.0 + kSeconds};
    KTData* eventData = KTData::createWithBytes(events, sizeof(events));
    KTData* modes = KTData::createWithSize(1024);
    std::memset(modes->getBytes(), 0, 1024);

    KTRef<QVPlaySegStruct> play = KTRef<QVPlaySegStruct>::adopt(KTNewObject<QVPlaySegStruct>());
    KTSoundFileClient* client = file->createSoundFileClient();
    play->setSoundFileClient(client);
    // Gives up the local reference once the struct has the client. The teardown takes the client
    // back from the struct and returns it to the file.
    client->release();
    play->sourceSampleOffset = 0;
    play->sourceSampleCount = count;
    play->sourceSampleRate = kRate;
    play->frameCount = frames;
    play->tableRate = 441;
    // The fade-in ends where the phrase starts and the fade-out starts where it ends, so both
    // fades have no length.
    play->timeStart = play->limitStart = play->fadeInEnd = play->fadeInEndLimit = 10.0;
    play->timeEnd = play->limitEnd = play->fadeOutStart = play->fadeOutStartLimit = 10.0 + kSeconds;
    // One period of the tone in samples: 44100 / 220, about 200.45.
    const float period = float(kRate / kFundamental);
    play->setTimeTable(timeTable);
    play->setOutEnvelope(floats(1.0f));
    play->setOrigPeriods(floats(period));
    play->setOrigEnvelope(floats(0.5f));
    play->setOrigTonality(floats(0.9f));
    play->setOutFrequency(floats(float(kFundamental)));
    play->setOutFormantsFof(floats(period));
    play->setOutFormantsOsf(floats(period));
    play->setEventData(eventData);
    play->setAllNotesPhaseContinueModes(modes);
    play->formantCorrection = 1.0f;
    play->fourierSize = 2048;
    play->attack = 1.0f;
    play->formantResolution = 0.5f;
    // The algorithm and the Fourier size must be set before the work buffers are made, because the
    // buffers are sized for them. The struct is marked active last, when its tables and buffers
    // are in place.
    play->mode.store(algorithm);
    play->makeWorkBuffersForMode();
    play->active.store(true);

    KTRef<KTAudioTimeManager> manager = KTRef<KTAudioTimeManager>::adopt(KTNewObject<KTAudioTimeManager>());
    KTRef<KTAudioTimeStamp> stamp = KTRef<KTAudioTimeStamp>::adopt(KTNewObject<KTAudioTimeStamp>());
    KTRef<QVHarmovaProcessor> processor = KTRef<QVHarmovaProcessor>::adopt(KTNewObject<QVHarmovaProcessor>());
    playInfoStruct info;
    // Three semitones give 2^(3/12), a factor of about 1.189.
    info.pitchFactor = float(std::pow(2.0, kSemitones / 12.0));
    processor->setFallBackTimeManager(manager.get());
    processor->setSampleRate(kRate);
    processor->setSampleFramesPerCycle(512);
    processor->setPlayInfo(&info);
    processor->willRun();
    processor->setFirstPlaySegment(play.get());
    play->_prepareForPlay(10.0);
    processor->initProcess();

    std::vector<float> output(512);
    float* outputs[2] = {output.data(), nullptr};
    double sum = 0;
    // The clock starts after the setup and the initial preparation, so only the block loop is
    // measured, including its clearing and level sum.
    const double start = processCpuSeconds();
    // Only whole blocks are rendered: 441000 / 512 gives 861 blocks or 440832 samples, and the
    // last 168 are left out. The level is divided by the same rounded count.
    for (int b = 0; b < count / 512; ++b) {
        stamp->setSongTime(10.0 + b * 512 / kRate);
        manager->setCurrentTimeStamp(stamp.get());
        manager->setCurrentBufferSongDuration(512 / kRate);
        std::fill(output.begin(), output.end(), 0.0f);
        processor->processSamples(nullptr, outputs, 512);
        for (float v : output)
            sum += double(v) * v;
    }
    const double seconds = processCpuSeconds() - start;
    *rms = std::sqrt(sum / double(count / 512 * 512));

    // The processor lets go of the segment before its play state is finished and its client is
    // taken away. The pool goes last, after the final use of the file.
    processor->setFirstPlaySegment(nullptr);
    play->_finishPlayState(true);
    file->deleteSoundFileClient(play->takeSoundFileClient());
    manager->setCurrentTimeStamp(nullptr);
    KTSoundFile::setSynchronousAccessEnabled(false);
    KTMainLoop::setMainLoop(nullptr);
    pool->release();
    return seconds;
}

// The CPU seconds of one rubberband run on the phrase, or -1 without the tool.
double runRubberBand(const char* engine)
{
    const std::string input = phrasePath();
    const std::string output = phraseDirectory() + "/shifted.wav";
    const std::string command = std::string("rubberband ") + engine + " -F -p " + std::to_string(int(kSemitones)) + " -q '"
        + input + "' '" + output + "' >/dev/null 2>&1";
    const double before = childCpuSeconds();
    const int status = std::system(command.c_str());
    // A shell that cannot find the tool exits with 127, so the test for a nonzero status also
    // catches a missing program.
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return childCpuSeconds() - before;
}

// Zero means that no -2 result exists yet. BM_RubberBand stores the average here and
// BM_ProcessedAlgorithm reads it.
double& rubberBandFasterSeconds()
{
    static double seconds = 0;
    return seconds;
}

void BM_RubberBand(benchmark::State& state, const char* engine)
{
    double total = 0;
    for (auto _ : state) {
        const double seconds = runRubberBand(engine);
        if (seconds < 0) {
            state.SkipWithError("the rubberband tool is missing (scripts/install-deps --bench)");
            // Returning here skips the counters and leaves the shared -2 value as it was, so a
            // failed run cannot enter a ratio.
            return;
        }
        total += seconds;
        state.SetIterationTime(seconds);
    }
    const double perRender = total / double(state.iterations());
    state.counters["cpu_seconds"] = perRender;
    if (std::string(engine) == "-2")
        rubberBandFasterSeconds() = perRender;
}

void BM_ProcessedAlgorithm(benchmark::State& state)
{
    const int algorithm = int(state.range(0));
    double total = 0, rms = 0;
    for (auto _ : state) {
        const double seconds = renderPhrase(algorithm, &rms);
        total += seconds;
        state.SetIterationTime(seconds);
    }
    const double perRender = total / double(state.iterations());
    state.counters["cpu_seconds"] = perRender;
    // The level of the rendering, so that a silent render shows.
    state.counters["output_rms"] = rms;
    // Without a -2 result, for example when a filter leaves that benchmark out, the ratio is not
    // reported. A render of 0.1 s against 0.4 s gives 0.25, which meets the goal of less than 0.5.
    if (rubberBandFasterSeconds() > 0)
        state.counters["ratio_to_rubberband_R2"] = perRender / rubberBandFasterSeconds();
}

// Rubber Band first, so that the ratios of the algorithms can be reported.
BENCHMARK_CAPTURE(BM_RubberBand, R2_faster, "-2")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_RubberBand, R3_finer, "-3")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
// The arguments are stored unchanged as the mode of the play struct, so they must match the
// numbers of the algorithms there.
BENCHMARK(BM_ProcessedAlgorithm)->ArgName("algorithm")->Arg(4)->Arg(5)->Arg(6)->UseManualTime()
    ->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
