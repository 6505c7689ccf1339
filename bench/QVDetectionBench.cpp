// The first analysis stages of a whole recording: the pitch matrix (the
// costliest stage, seven transforms per 20 ms column plus the AMDF re-scoring)
// and the level curves (RMS track, average peak level, spectral barycenter,
// high-to-low ratio and silence), on 60 seconds of a synthetic mono phrase.
// The counter reports seconds of analysis per second of audio.
#include "Common/Model/Analysis/Filters.h"
#include "Common/Model/Analysis/QVDetectionLevels.h"
#include "Common/Model/Analysis/QVDetectionPitchMatrix.h"
#include "Common/Model/QVCommonModelStartUp.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr double kRate = 44100;
constexpr double kSeconds = 60;

void startUp()
{
    static bool started = (KTFoundationStartUp(), QVRegisterCommonModelClasses(), true);
    (void)started;
}

// Notes of 0.4 s on a scale with six harmonics each, a little breath noise,
// and a short gap every eighth note.
const std::vector<float>& recording()
{
    static const std::vector<float> x = [] {
        std::vector<float> s(size_t(kSeconds * kRate));
        const double notes[] = {110, 123.5, 138.6, 146.8, 164.8, 185, 207.7, 220, 246.9, 293.7, 329.6, 440};
        uint32_t noise = 1;
        for (size_t i = 0; i < s.size(); ++i) {
            const double t = double(i) / kRate;
            const int note = int(t / 0.4);
            const double local = t - note * 0.4;
            const double f0 = notes[note % 12];
            const double envelope = note % 8 == 7 ? 0 : std::min(1.0, local / 0.01) * std::exp(-local * 2);
            double value = 0;
            for (int k = 1; k <= 6; ++k)
                value += std::sin(2 * M_PI * k * f0 * t) / k;
            noise = noise * 1664525u + 1013904223u;
            s[i] = float(0.3 * envelope * value + 0.002 * (double(noise >> 8) / double(1 << 24) - 0.5));
        }
        return s;
    }();
    return x;
}

void BM_PitchMatrixAndLevelCurvesOfOneMinute(benchmark::State& state)
{
    startUp();
    const std::vector<float>& x = recording();
    const int n = int(x.size());
    const int frames = int(441 * kSeconds) + 1;
    const int columns = int(kSeconds / 0.02);
    std::vector<float> rms(static_cast<size_t>(frames)), smooth(static_cast<size_t>(frames)), high(static_cast<size_t>(n));
    std::vector<float> highRms(static_cast<size_t>(frames)), ratio(static_cast<size_t>(frames)), amdf(3096);
    std::vector<int> nonSilent(static_cast<size_t>(frames));
    for (auto _ : state) {
        KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
        QVDetection_calcRmsAndDCData(x.data(), nullptr, nullptr, n, kRate, rms.data(), nullptr, frames, 441, 10, 0);
        smooth = rms;
        Filters_filter(smooth.data(), frames, 60, 0);
        KTList* levelPeaks = KTList::createWithObjects(nullptr);
        const float level = std::max(QVDetection_findAveragePeakLevel(smooth.data(), frames, 441, levelPeaks), 0.001f);
        const float barycenter = QVDetection_findSpectralBarycenter(x.data(), n, kRate, levelPeaks);
        Filters_separateSignalToHiAndLo(n, x.data(), high.data(), nullptr, -18, std::max(1000.0f, std::min(barycenter, 5000.0f)), 0.8f, float(kRate));
        QVDetection_calcRmsAndDCData(high.data(), nullptr, nullptr, n, kRate, highRms.data(), nullptr, frames, 441, 10, 0);
        QVDetection_findHiToLoRmsRatio(rms.data(), highRms.data(), ratio.data(), frames, 441, 0.2f * level);
        QVDetection_findSilenceRegions(nullptr, nonSilent.data(), rms.data(), frames, 441, 0.025f, 0.02f * level);

        KTList* peaks = KTNewObject<KTList>();
        QVDetection_findPitchMatrixPeaks(x.data(), n, kRate, rms.data(), frames, 441, 0.02f * level, peaks, columns, nullptr, 0.9f, 0.2f,
            20, 4, 172, 2, 6, amdf.data(), 1.05f, 0, 20000, 0, nullptr);
        benchmark::DoNotOptimize(peaks->getCount());
        peaks->release();
        pool->release();
    }
    state.counters["analysis_s_per_audio_s"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PitchMatrixAndLevelCurvesOfOneMinute)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
