// Full detection of a 60-second synthetic phrase: every signal stage, note
// making, tempo and key. "x_realtime" is seconds of audio analysed per second
// (on one core); "peak_rss_MB" is the process's peak resident size after the
// run and "working_MB" the detection's own largest working set (the mono
// signal, the attack band and its scratch, and the frame tables).
//
// BM_NoteTrackerComparison scores the detected notes against the known ones
// (a hit is an onset within 50 ms and a pitch within 50 cents; F-measure)
// and measures the mean distance of the notes' starts and time anchors from
// the known onsets; when aubio's "aubionotes" is installed it scores aubio's
// notes on the same recording too, printing both.
#include "Common/Model/Analysis/QVDetectionPipeline.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/QVCommonModelStartUp.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "Common/Model/Analysis/SyntheticPhrases.h" // tests/

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace synthetic_phrases;

constexpr double kRate = 44100;
constexpr double kSeconds = 60;

void startUp()
{
    static bool started = (KTFoundationStartUp(), QVRegisterCommonModelClasses(), true);
    (void)started;
}

const std::vector<KnownNote>& knownNotes()
{
    static const std::vector<KnownNote> notes = melody(kSeconds, 0.3);
    return notes;
}

const std::vector<float>& recording()
{
    static const std::vector<float> x = render(knownNotes(), kSeconds, kRate);
    return x;
}

double peakResidentMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

struct Onset {
    double time;
    double cents;
    double anchor = 0;
};

std::vector<Onset> detectOurs(const std::vector<float>& x)
{
    std::vector<Onset> result;
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    QVDetectionPipeline* run = KTNewObject<QVDetectionPipeline>();
    run->detect(x.data(), nullptr, int(x.size()), kRate, false, nullptr, nullptr);
    QVTimeTrack* track = KTNewObject<QVTimeTrack>();
    KTList* notes = run->separateAndEvaluateNotes(track);
    for (int i = 0; i < notes->getCount(); ++i) {
        auto* n = static_cast<QVMelodyNote*>(notes->getObjectAtIndex(i));
        if (!n->isSilenceOrNoise())
            result.push_back({n->startInSourceWave(), n->originalPitchCenter(), n->timeAnchorInSourceWave()});
    }
    track->release();
    run->release();
    pool->release();
    return result;
}

double fMeasure(const std::vector<Onset>& detected, const std::vector<KnownNote>& known)
{
    std::vector<bool> used(detected.size(), false);
    int hits = 0;
    for (const KnownNote& k : known)
        for (size_t i = 0; i < detected.size(); ++i)
            if (!used[i] && std::fabs(detected[i].time - k.start) <= 0.05 && std::fabs(detected[i].cents - k.cents) <= 50) {
                used[i] = true;
                ++hits;
                break;
            }
    if (hits == 0)
        return 0;
    const double precision = double(hits) / double(detected.size()), recall = double(hits) / double(known.size());
    return 2 * precision * recall / (precision + recall);
}

// The mean distance in milliseconds of the hit notes' starts and of their
// time anchors from the known onsets (the anchor is what quantisation and
// tempo changes align).
void onsetErrors(const std::vector<Onset>& detected, const std::vector<KnownNote>& known, double* startMs, double* anchorMs)
{
    double starts = 0, anchors = 0;
    int hits = 0;
    for (const KnownNote& k : known) {
        const Onset* nearest = nullptr;
        for (const Onset& d : detected)
            if (std::fabs(d.time - k.start) <= 0.05 && std::fabs(d.cents - k.cents) <= 50
                && (!nearest || std::fabs(d.time - k.start) < std::fabs(nearest->time - k.start)))
                nearest = &d;
        if (!nearest)
            continue;
        starts += std::fabs(nearest->time - k.start);
        anchors += std::fabs(nearest->anchor - k.start);
        ++hits;
    }
    *startMs = hits ? 1000 * starts / hits : 0;
    *anchorMs = hits ? 1000 * anchors / hits : 0;
}

void writeWave(const std::string& path, const std::vector<float>& x)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
    auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
    const uint32_t bytes = uint32_t(x.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    u32(36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(1);
    u16(1);
    u32(uint32_t(kRate));
    u32(uint32_t(kRate * 2));
    u16(2);
    u16(16);
    std::fwrite("data", 1, 4, f);
    u32(bytes);
    for (float v : x)
        u16(uint16_t(int16_t(std::lround(std::max(-1.0f, std::min(1.0f, v)) * 32767))));
    std::fclose(f);
}

// aubionotes prints "midi-note onset offset" per note; nothing when it is missing.
bool detectWithAubio(const std::vector<float>& x, std::vector<Onset>* result)
{
    if (std::system("command -v aubionotes > /dev/null 2>&1") != 0)
        return false;
    char path[] = "/tmp/zephra-notes-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return false;
    close(fd);
    const std::string wave = std::string(path) + ".wav";
    writeWave(wave, x);
    const std::string command = "aubionotes -i '" + wave + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe) {
        char line[256];
        while (std::fgets(line, sizeof line, pipe)) {
            double midi, onset, offset;
            if (std::sscanf(line, "%lf %lf %lf", &midi, &onset, &offset) == 3)
                result->push_back({onset, midi * 100});
        }
        pclose(pipe);
    }
    std::remove(wave.c_str());
    std::remove(path);
    return pipe != nullptr;
}

void BM_FullDetectionOfOneMinute(benchmark::State& state)
{
    startUp();
    const std::vector<float>& x = recording();
    for (auto _ : state)
        benchmark::DoNotOptimize(detectOurs(x));
    state.counters["x_realtime"] = benchmark::Counter(kSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_rss_MB"] = peakResidentMegabytes();
    const double samples = double(x.size());
    state.counters["working_MB"] = (3 * samples * 4 + 8 * (441 * kSeconds) * 4) / (1024.0 * 1024.0);
}
BENCHMARK(BM_FullDetectionOfOneMinute)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NoteTrackerComparison(benchmark::State& state)
{
    startUp();
    const std::vector<float>& x = recording();
    double ours = 0, theirs = -1, startMs = 0, anchorMs = 0;
    for (auto _ : state) {
        const std::vector<Onset> detected = detectOurs(x);
        ours = fMeasure(detected, knownNotes());
        onsetErrors(detected, knownNotes(), &startMs, &anchorMs);
        std::vector<Onset> aubio;
        if (detectWithAubio(x, &aubio))
            theirs = fMeasure(aubio, knownNotes());
    }
    state.counters["F_ours"] = ours;
    state.counters["start_error_ms"] = startMs;
    state.counters["anchor_error_ms"] = anchorMs;
    std::printf("note tracking F-measure on %zu known notes: ours %.3f", knownNotes().size(), ours);
    if (theirs >= 0) {
        state.counters["F_aubionotes"] = theirs;
        std::printf(", aubionotes %.3f", theirs);
    }
    std::printf("\n");
}
BENCHMARK(BM_NoteTrackerComparison)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
