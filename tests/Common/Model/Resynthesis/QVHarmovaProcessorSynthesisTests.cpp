// The processed algorithms (short-time Fourier, granular, pitch-synchronous
// grains) on phrases synthesised here: a harmonic tone of known pitch through
// a Gaussian formant. The tests measure what a listener hears: the pitch of
// the output, where its spectral envelope peaks, and, for the Fourier
// renderer's pass-through and note restarts, the samples themselves.
#include "Resynthesis/ProcessorTestSupport.h"

#include "Common/Model/Analysis/SyntheticChords.h"

#include "Common/Model/Analysis/KTFastFourierTransformer.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <complex>
#include <ostream>

namespace {

constexpr double kFundamental = 220.0;
constexpr double kFormant = 1000.0;
constexpr double kFormantWidth = 600.0;

// The tone: harmonics below 8 kHz in sine phase (a pulse-like source, as a
// voice's) weighted by a Gaussian formant at 1 kHz.
std::vector<float> harmonicTone(double seconds, double rate, double f0 = kFundamental)
{
    const int frames = int(seconds * rate);
    std::vector<float> samples(static_cast<size_t>(frames), 0.0f);
    for (int k = 1; k * f0 < 8000; ++k) {
        const double f = k * f0;
        const double amplitude = 0.25 * (0.05 + std::exp(-std::pow((f - kFormant) / kFormantWidth, 2)));
        for (int i = 0; i < frames; ++i)
            samples[size_t(i)] += float(amplitude * std::sin(2 * M_PI * f * i / rate));
    }
    return samples;
}

// Magnitude of the Hann-windowed spectrum of the samples at frequency f.
double magnitudeAt(const std::vector<float>& x, size_t first, size_t count, double f, double rate)
{
    std::complex<double> sum = 0;
    const std::complex<double> step = std::polar(1.0, -2 * M_PI * f / rate);
    std::complex<double> turn = 1;
    for (size_t i = 0; i < count; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(count));
        sum += w * double(x[first + i]) * turn;
        turn *= step;
        if ((i & 1023) == 0)
            turn /= std::abs(turn);
    }
    return std::abs(sum);
}

// The frequency of the spectral maximum within [lo, hi], refined by golden
// section search.
double peakBetween(const std::vector<float>& x, size_t first, size_t count, double lo, double hi, double rate)
{
    // Coarse on a quarter of the span, then fine on all of it.
    double best = lo, bestValue = -1;
    for (double f = lo; f <= hi; f += 2.0) {
        const double v = magnitudeAt(x, first, count / 4, f, rate);
        if (v > bestValue)
            bestValue = v, best = f;
    }
    double a = best - 6, b = best + 6;
    const double g = (std::sqrt(5.0) - 1) / 2;
    for (int i = 0; i < 30; ++i) {
        const double c = b - g * (b - a), d = a + g * (b - a);
        if (magnitudeAt(x, first, count, c, rate) > magnitudeAt(x, first, count, d, rate))
            b = d;
        else
            a = c;
    }
    return (a + b) / 2;
}

struct Measurement {
    double fundamental;
    double envelopePeak;
};

// The pitch (the strongest harmonic over its number, the number found from
// the spacing of its neighbours) and the peak of the spectral envelope.
Measurement measure(const std::vector<float>& x, size_t first, size_t count, double expectedF0, double rate)
{
    const double strongest = peakBetween(x, first, count, 600, 1600, rate);
    const double above = peakBetween(x, first, count, strongest + expectedF0 * 0.6, strongest + expectedF0 * 1.4, rate);
    const int k = std::max(1, int(std::lround(strongest / (above - strongest))));
    Measurement m;
    m.fundamental = strongest / k;
    int best = 1;
    std::vector<double> amplitude(40, 0.0);
    for (int h = 1; h < 40 && h * m.fundamental < 6000; ++h) {
        amplitude[size_t(h)] = magnitudeAt(x, first, count, h * m.fundamental, rate);
        if (amplitude[size_t(h)] > amplitude[size_t(best)])
            best = h;
    }
    // Least squares parabola through the log magnitudes of the harmonics
    // that reach a quarter of the strongest: its vertex is the peak.
    double sums[5] = {}, rhs[3] = {};
    for (int h = 1; h < 40 && h * m.fundamental < 6000; ++h) {
        if (amplitude[size_t(h)] < 0.25 * amplitude[size_t(best)])
            continue;
        const double f = (h * m.fundamental - kFormant) / 1000.0, y = std::log(amplitude[size_t(h)]);
        double power = 1;
        for (int i = 0; i < 5; ++i, power *= f)
            sums[i] += power;
        rhs[0] += y, rhs[1] += y * f, rhs[2] += y * f * f;
    }
    // Normal equations of y = a + b f + c f^2 by Cramer's rule.
    auto det3 = [](double a, double b, double c, double d, double e, double f, double g, double h, double i) {
        return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    };
    const double d = det3(sums[0], sums[1], sums[2], sums[1], sums[2], sums[3], sums[2], sums[3], sums[4]);
    const double b = det3(sums[0], rhs[0], sums[2], sums[1], rhs[1], sums[3], sums[2], rhs[2], sums[4]) / d;
    const double c = det3(sums[0], sums[1], rhs[0], sums[1], sums[2], rhs[1], sums[2], sums[3], rhs[2]) / d;
    m.envelopePeak = kFormant + 1000.0 * (-b / (2 * c));
    return m;
}

double centsBetween(double a, double b) { return 1200 * std::log2(b / a); }

double rmsOf(const std::vector<float>& x, size_t first, size_t count)
{
    double sum = 0;
    for (size_t i = first; i < first + count; ++i)
        sum += double(x[i]) * x[i];
    return std::sqrt(sum / double(count));
}

double decibelsOf(double ratio) { return 20 * std::log10(ratio); }

class SynthesisTest : public ProcessorTest {
protected:
    void TearDown() override
    {
        QVHarmovaProcessor::setPolyphonicAlgorithmEnabled(false);
        ProcessorTest::TearDown();
    }

    // A segment of the tone (or the given samples) at song time 10 s, with
    // the analysis tables of a steady 220 Hz note and the note records of
    // notes starting at the given source times (the first at 0).
    QVPlaySegStruct* addPhrase(int mode, const std::vector<std::vector<float>>& samples, double rate = kRate,
        std::vector<double> noteStarts = {0.0}, uint8_t rowStart = 0)
    {
        const int count = int(samples[0].size());
        QVPlaySegStruct* play = addSegment(count, 0, count, 10.0, mode, int(samples.size()), 1.0f, &samples, rate);
        Segment& segment = segments.back();
        const int frames = play->frameCount;
        const float period = float(rate / kFundamental);
        play->setOrigPeriods(floatTable(segment, frames, [period](int) { return period; }));
        play->setOrigEnvelope(floatTable(segment, frames, [](int) { return 0.5f; }));
        play->setOrigTonality(floatTable(segment, frames, [](int) { return 0.9f; }));
        play->setOutFrequency(floatTable(segment, frames, [](int) { return float(kFundamental); }));
        play->setOutFormantsFof(floatTable(segment, frames, [period](int) { return period; }));
        play->setOutFormantsOsf(floatTable(segment, frames, [period](int) { return period; }));
        const int n = int(noteStarts.size());
        const double duration = count / rate;
        play->setEventData(doubleTable(segment, 2 + 6 * (n + 1), [&](int i) {
            if (i < 2)
                return n + 0.5;
            const int record = (i - 2) / 6, field = (i - 2) % 6;
            const double start = record < n ? noteStarts[size_t(record)] : duration;
            switch (field) {
            case 0: return 10.0 + start + 0.02;
            case 1: return start + 0.02;
            case 2: return -0.02;
            case 3: return 1.0;
            case 4: return kFundamental;
            default: return 10.0 + start;
            }
        }));
        KTRef<KTData> modes = KTRef<KTData>::retain(KTData::createWithSize(1024 * n));
        std::memset(modes->getBytes(), 0, size_t(1024 * n));
        for (int row = 0; row < n; ++row)
            modes->getBytes()[1024 * row] = char(rowStart);
        segment.tables.push_back(modes);
        play->setAllNotesPhaseContinueModes(modes.get());
        play->formantCorrection = 1.0f;
        play->fourierSize = 2048;
        play->attack = 1.0f;
        play->formantResolution = 0.5f;
        play->makeWorkBuffersForMode();
        prepareAt(play, 10.0);
        processor->initProcess();
        return play;
    }

    std::vector<std::vector<float>> renderChannels(double seconds, int channels, double start = 10.0)
    {
        std::vector<std::vector<float>> joined(static_cast<size_t>(channels));
        const int buffers = int(seconds * kRate / 512);
        for (int b = 0; b < buffers; ++b) {
            auto out = render(start + b * 512 / kRate, 512, channels);
            for (int c = 0; c < channels; ++c)
                joined[size_t(c)].insert(joined[size_t(c)].end(), out[size_t(c)].begin(), out[size_t(c)].end());
        }
        return joined;
    }

    // The lag (0 to max) at which the output best matches the source, and
    // the largest difference there over [first, first + count).
    static double alignedError(const std::vector<float>& out, const std::vector<float>& source, size_t first,
        size_t count, int maxLag)
    {
        double best = 1e9;
        for (int lag = -maxLag; lag <= maxLag; ++lag) {
            double error = 0;
            for (size_t i = first; i < first + count && error < best; ++i)
                error = std::max(error, double(std::fabs(out[i] - source[size_t(int64_t(i) + lag)])));
            best = std::min(best, error);
        }
        return best;
    }
};

TEST_F(SynthesisTest, TheFourierRendererPassesAnUnchangedPhraseThrough)
{
    const std::vector<std::vector<float>> source = {harmonicTone(1.5, kRate)};
    addPhrase(4, source);
    const auto out = renderChannels(1.0, 1);
    EXPECT_LT(alignedError(out[0], source[0], 8192, 20000, 2048), 1e-4);
}

TEST_F(SynthesisTest, TheFourierRendererKeepsMidAndSideOfAStereoPhrase)
{
    std::vector<std::vector<float>> source = {harmonicTone(1.5, kRate), harmonicTone(1.5, kRate, 330.0)};
    for (float& v : source[1])
        v *= 0.5f;
    addPhrase(4, source);
    const auto out = renderChannels(1.0, 2);
    EXPECT_LT(alignedError(out[0], source[0], 8192, 20000, 2048), 1e-4);
    EXPECT_LT(alignedError(out[1], source[1], 8192, 20000, 2048), 1e-4);
}

// The time table plays the first 0.6 s of song time at 0.8 times the
// source speed (phase mode), then at the source speed; the second note's
// row asks for a full restart at its anchor, after which the renderer
// passes the source through again.
TEST_F(SynthesisTest, AFullRestartAtANoteStartReturnsTheFourierRendererToPassThrough)
{
    const std::vector<std::vector<float>> source = {harmonicTone(1.6, kRate)};
    const double t1 = 0.6, slow = 0.8;
    // The second note starts where the slow part ends, in song and source time.
    QVPlaySegStruct* play = addPhrase(4, source, kRate, {0.0, slow * t1}, 3);
    Segment& segment = segments.back();
    const int frames = play->frameCount;
    const double count = play->sourceSampleCount;
    play->_finishPlayState(true);
    play->setTimeTable(doubleTable(segment, frames + 1, [&](int k) {
        const double t = k / play->tableRate;
        return (t < t1 ? slow * t : slow * t1 + (t - t1)) * kRate / count;
    }));
    // The note records: the second note starts in song time at t1.
    const double* events = reinterpret_cast<const double*>(play->getEventDataObject()->getBytes());
    double* records = const_cast<double*>(events) + 2;
    records[6 + 0] = 10.0 + t1 + 0.02 / slow;
    records[6 + 5] = 10.0 + t1;
    prepareAt(play, 10.0);
    processor->initProcess();

    const auto out = renderChannels(1.0, 1);
    const size_t afterRestart = size_t((t1 + 0.15) * kRate);
    const size_t beforeRestart = size_t(0.3 * kRate);
    // Before: stretched, so no stretch of the source matches it sample for sample.
    EXPECT_GT(alignedError(out[0], source[0], beforeRestart, 4000, 2048), 1e-2);
    // After: the source itself, shifted by the restart's alignment.
    const int lag = int(std::lround(afterRestart - (slow * t1 + 0.15) * kRate));
    std::vector<float> shifted(out[0].size(), 0.0f);
    for (size_t i = 0; i < shifted.size(); ++i) {
        const int64_t j = int64_t(i) - lag;
        shifted[i] = j >= 0 && j < int64_t(source[0].size()) ? source[0][size_t(j)] : 0.0f;
    }
    EXPECT_LT(alignedError(out[0], shifted, afterRestart, 8000, 2048), 1e-4);
}

class ReductionTest : public SynthesisTest, public ::testing::WithParamInterface<double> {};

// Sources below 44 kHz are read with x2 interpolation, sources of 88.2 and
// 96 kHz with pairs of samples summed: pitch and level come out unchanged.
TEST_P(ReductionTest, SourcesOfOtherRatesKeepTheirPitchAndLevel)
{
    const double rate = GetParam();
    const std::vector<std::vector<float>> source = {harmonicTone(1.5, rate)};
    addPhrase(4, source, rate);
    const auto out = renderChannels(1.0, 1);
    const Measurement m = measure(out[0], 8192, 32768, kFundamental, kRate);
    EXPECT_NEAR(centsBetween(kFundamental, m.fundamental), 0.0, 5.0);
    EXPECT_NEAR(rmsOf(out[0], 8192, 20000) / rmsOf(source[0], 8192, 20000), 1.0, 0.15);
}

INSTANTIATE_TEST_SUITE_P(Rates, ReductionTest, ::testing::Values(22050.0, 88200.0, 96000.0));

// Grains read forward inside each grain while the source marks walk back.
TEST_F(SynthesisTest, BackwardPlaybackOfGrainsKeepsThePitch)
{
    const std::vector<std::vector<float>> source = {harmonicTone(1.5, kRate)};
    addPhrase(6, source);
    std::vector<float> out;
    const double step = 512 / kRate;
    for (int b = 0; b < int(1.0 / step); ++b) {
        auto buffer = render(11.4 - b * step, 512, 1, -step);
        out.insert(out.end(), buffer[0].begin(), buffer[0].end());
    }
    const Measurement m = measure(out, 4096, 32768, kFundamental, kRate);
    EXPECT_NEAR(centsBetween(kFundamental, m.fundamental), 0.0, 5.0);
}

struct ShiftCase {
    int algorithm;
    const char* name;
};

class PitchShiftTest : public SynthesisTest, public ::testing::WithParamInterface<ShiftCase> {};

TEST_P(PitchShiftTest, SevenSemitonesUpMoveThePitchAndKeepTheFormant)
{
    QVHarmovaProcessor::setPolyphonicAlgorithmEnabled(true);
    const std::vector<std::vector<float>> source = {harmonicTone(2.0, kRate)};
    const Measurement original = measure(source[0], 4096, 32768, kFundamental, kRate);
    ASSERT_NEAR(original.fundamental, kFundamental, 0.05);

    playInfo.pitchFactor = float(std::pow(2.0, 7.0 / 12.0));
    addPhrase(GetParam().algorithm, source);
    const auto out = renderChannels(1.5, 1);
    const Measurement shifted = measure(out[0], 16384, 32768, kFundamental * playInfo.pitchFactor, kRate);
    EXPECT_NEAR(centsBetween(original.fundamental, shifted.fundamental), 700.0, 5.0);
    EXPECT_NEAR(shifted.envelopePeak / original.envelopePeak, 1.0, 0.05)
        << original.envelopePeak << " -> " << shifted.envelopePeak;
}

// An export writes the period of the output pitch and the source's tonality
// into the target recording's tables, frame by frame.
TEST_P(PitchShiftTest, AnExportWritesThePeriodOfTheShiftedPitch)
{
    writeTestFile("target.wav", KTSoundFileFormatWAVE, 1, KTAudioSampleFormatFloatLE, 44100);
    KTRef<QVSourceWave> target = KTRef<QVSourceWave>::adopt(KTNewObject<QVSourceWave>());
    ASSERT_TRUE(target->openSoundFileAndPool(nullptr, filePath("target.wav")));
    target->makeDataTables();
    processor->setTargetSourceWave(target.get());
    playInfo.pitchFactor = float(std::pow(2.0, 7.0 / 12.0));
    addPhrase(GetParam().algorithm, {harmonicTone(1.0, kRate)});
    renderChannels(0.5, 1);
    processor->setTargetSourceWave(nullptr);
    ASSERT_GT(processor->getLastWrittenTargetSourceWaveDataIndex(), 150);
    const float* periods = reinterpret_cast<const float*>(target->origPeriods()->getBytes());
    const float* tonality = reinterpret_cast<const float*>(target->origTonality()->getBytes());
    EXPECT_NEAR(periods[150], kRate / (kFundamental * playInfo.pitchFactor), 0.5);
    EXPECT_NEAR(tonality[150], 0.9f, 1e-4);
}

// Five octaves up asks for more than the algorithms allow: the transposition
// (Fourier) and the synthesis period (grains) stop at a factor of 16.
TEST_P(PitchShiftTest, TranspositionStopsAtAFactorOf16)
{
    playInfo.pitchFactor = 32.0f;
    addPhrase(GetParam().algorithm, {harmonicTone(1.0, kRate)});
    const auto out = renderChannels(0.8, 1);
    const double peak = peakBetween(out[0], 8192, 16384, 2500, 5000, kRate);
    EXPECT_NEAR(peak, 16 * kFundamental, 16 * kFundamental * 0.01);
}

INSTANTIATE_TEST_SUITE_P(Algorithms, PitchShiftTest,
    ::testing::Values(ShiftCase{4, "Fourier"}, ShiftCase{5, "Granular"}, ShiftCase{6, "Grains"}),
    [](const auto& info) { return std::string(info.param.name); });

// The level of a transposed phrase, as the keys of a program transpose it:
// a fifth and an octave either way, the formants kept. The Fourier renderer
// resamples an accumulator of fixed hop and keeps the level. The grain
// algorithms lay one grain per target period and keep each grain's level
// (their windows sum to 1 only at the source's own pitch): a phrase played
// higher has more grains a second and sounds louder, about 3 dB an octave,
// as a voice keeps the energy of each glottal pulse.
struct LevelCase {
    int algorithm;
    const char* name;
    int semitones;
    double decibels;
};

class TranspositionLevelTest : public SynthesisTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(TranspositionLevelTest, FollowsTheGrainDensity)
{
    const LevelCase& c = GetParam();
    const std::vector<std::vector<float>> source = {harmonicTone(2.0, kRate)};
    playInfo.pitchFactor = float(std::exp2(c.semitones / 12.0));
    addPhrase(c.algorithm, source);
    const auto out = renderChannels(1.5, 1);
    EXPECT_NEAR(decibelsOf(rmsOf(out[0], 16384, 32768) / rmsOf(source[0], 16384, 32768)), c.decibels, 1.0);
}

INSTANTIATE_TEST_SUITE_P(AlgorithmsAndIntervals, TranspositionLevelTest,
    ::testing::Values(LevelCase{4, "Fourier", -12, 0.0}, LevelCase{4, "Fourier", -7, 0.0}, LevelCase{4, "Fourier", 0, 0.0},
        LevelCase{4, "Fourier", 7, 0.0}, LevelCase{4, "Fourier", 12, 0.0}, LevelCase{5, "Granular", -12, -3.0},
        LevelCase{5, "Granular", -7, -2.5}, LevelCase{5, "Granular", 0, 0.0}, LevelCase{5, "Granular", 7, 1.5},
        LevelCase{5, "Granular", 12, 3.0}, LevelCase{6, "Grains", -12, -3.0}, LevelCase{6, "Grains", -7, -2.0},
        LevelCase{6, "Grains", 0, 0.0}, LevelCase{6, "Grains", 7, 1.5}, LevelCase{6, "Grains", 12, 3.0}),
    [](const auto& info) {
        const int semitones = info.param.semitones;
        return std::string(info.param.name) + (semitones < 0 ? "Down" : "Up") + std::to_string(std::abs(semitones));
    });

// A transposed phrase sounds the same wherever in a period its grains begin:
// the phrase started a quarter, a half and three quarters of a period later
// keeps its level and the balance of its first three harmonics. A grain
// centred off the source's pulse holds the halves of two pulses, which
// cancel the frequencies halfway between the source's harmonics, where a
// transposed pitch puts its own.
class GrainPlacementTest : public SynthesisTest, public ::testing::WithParamInterface<ShiftCase> {};

TEST_P(GrainPlacementTest, ATranspositionSoundsTheSameWhereverItsGrainsBegin)
{
    const std::vector<std::vector<float>> source = {harmonicTone(1.2, kRate)};
    QVPlaySegStruct* play = addPhrase(GetParam().algorithm, source);
    const double period = kRate / kFundamental;
    for (int semitones : {-5, 4, 7}) {
        SCOPED_TRACE(semitones);
        playInfo.pitchFactor = float(std::exp2(semitones / 12.0));
        const double f0 = kFundamental * playInfo.pitchFactor;
        std::vector<double> levels, second, third;
        for (double quarter : {0.0, 1.0, 2.0, 3.0}) {
            play->started.store(false);
            const auto out = renderChannels(0.6, 1, 10.0 + quarter * period / 4 / kRate);
            const double first = magnitudeAt(out[0], 8192, 16384, f0, kRate);
            levels.push_back(decibelsOf(rmsOf(out[0], 8192, 16384)));
            second.push_back(decibelsOf(magnitudeAt(out[0], 8192, 16384, 2 * f0, kRate) / first));
            third.push_back(decibelsOf(magnitudeAt(out[0], 8192, 16384, 3 * f0, kRate) / first));
        }
        for (const std::vector<double>* measured : {&levels, &second, &third}) {
            const auto [low, high] = std::minmax_element(measured->begin(), measured->end());
            EXPECT_LT(*high - *low, 0.5) << ::testing::PrintToString(*measured);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(GrainAlgorithms, GrainPlacementTest, ::testing::Values(ShiftCase{5, "Granular"}, ShiftCase{6, "Grains"}),
    [](const auto& info) { return std::string(info.param.name); });

// The pitch of each frame of 1024 samples (hop 256) of the output from a
// point on, in cents from the expected frequency: the lag within half an
// octave of the expected period at which the frame best repeats itself,
// refined by a parabola.
std::vector<double> frameCents(const std::vector<float>& x, size_t first, size_t last, double expected, double rate)
{
    constexpr size_t window = 1024, hop = 256;
    const double period = rate / expected;
    const int lowest = int(period / std::sqrt(2.0)), highest = int(period * std::sqrt(2.0)) + 1;
    std::vector<double> cents;
    for (size_t at = first; at + window + size_t(highest) + 1 < std::min(last, x.size()); at += hop) {
        std::vector<double> d(size_t(highest) + 2, 0.0);
        for (int lag = lowest - 1; lag <= highest + 1; ++lag) {
            double sum = 0, energy = 0;
            for (size_t j = 0; j < window; ++j) {
                const double a = x[at + j], b = x[at + j + size_t(lag)];
                sum += (a - b) * (a - b);
                energy += a * a + b * b;
            }
            d[size_t(lag)] = sum / (energy + 1e-20);
        }
        int best = lowest;
        for (int lag = lowest; lag <= highest; ++lag)
            if (d[size_t(lag)] < d[size_t(best)])
                best = lag;
        const double a = d[size_t(best - 1)], b = d[size_t(best)], c = d[size_t(best + 1)];
        const double lag = best + (a - 2 * b + c > 0 ? 0.5 * (a - c) / (a - 2 * b + c) : 0.0);
        cents.push_back(centsBetween(expected, rate / lag));
    }
    return cents;
}

// A transposed phrase keeps its pitch where the pulse of its periods
// wanders: the source holds a second pulse four tenths of a period after
// the first, swelling from 0.6 to 1.4 times its height and back three times
// a second, so that the centre of each period's energy swings between the
// two while the sound repeats exactly every period. Grain marks that jumped
// with the pulse would slide the output's waveform by a part of a period
// for each period, and its pitch with it (by some 30 cents): every frame of
// the output stays within 5 cents of the transposed pitch.
class WanderingPulseTest : public SynthesisTest, public ::testing::WithParamInterface<ShiftCase> {};

TEST_P(WanderingPulseTest, ATranspositionKeepsItsPitchWhereThePulseWanders)
{
    const int frames = int(1.6 * kRate);
    std::vector<float> samples(size_t(frames), 0.0f);
    for (int k = 1; k * kFundamental < 8000; ++k) {
        const double f = k * kFundamental;
        const double amplitude = 0.15 * (0.05 + std::exp(-std::pow((f - kFormant) / kFormantWidth, 2)));
        for (int i = 0; i < frames; ++i) {
            const double t = i / kRate;
            const double swell = 1.0 + 0.4 * std::sin(2 * M_PI * 3.0 * t);
            samples[size_t(i)] += float(amplitude * (std::sin(2 * M_PI * f * t) + swell * std::sin(2 * M_PI * f * t + 2 * M_PI * k * 0.4)));
        }
    }
    QVPlaySegStruct* play = addPhrase(GetParam().algorithm, {samples});
    for (int semitones : {-5, 4, 7}) {
        SCOPED_TRACE(semitones);
        playInfo.pitchFactor = float(std::exp2(semitones / 12.0));
        play->started.store(false);
        const auto out = renderChannels(1.2, 1);
        const std::vector<double> cents = frameCents(out[0], 4410, out[0].size(), kFundamental * playInfo.pitchFactor, kRate);
        ASSERT_GT(cents.size(), 150u);
        const auto [low, high] = std::minmax_element(cents.begin(), cents.end());
        EXPECT_GT(*low, -5.0);
        EXPECT_LT(*high, 5.0);
    }
}

INSTANTIATE_TEST_SUITE_P(GrainAlgorithms, WanderingPulseTest, ::testing::Values(ShiftCase{5, "Granular"}, ShiftCase{6, "Grains"}),
    [](const auto& info) { return std::string(info.param.name); });

// A chord transposed by the Fourier renderer is the same chord moved: every
// note of the synthetic piano, guitar and pad chords (struck, strummed and
// arpeggiated) comes out at a level within 3 dB of the chord's typical level
// change, a fourth down, a major third and a fifth up, at the Fourier size
// the renderer plays recordings with. The later strings of a strum and the
// later notes of an arpeggio begin while the phases are already carried from
// frame to frame; each note's level is its mean power at its moved
// fundamental once every note sounds.
} // namespace

namespace synthetic_chords {
static void PrintTo(const Recording& recording, std::ostream* out) { *out << recording.name; }
} // namespace synthetic_chords

namespace {

class ChordTranspositionTest : public SynthesisTest, public ::testing::WithParamInterface<synthetic_chords::Recording> {};

TEST_P(ChordTranspositionTest, EveryNoteKeepsItsLevel)
{
    const synthetic_chords::Recording& chord = GetParam();
    const std::vector<float> source = synthetic_chords::render(chord, kRate);
    QVPlaySegStruct* play = addPhrase(4, {source});
    const size_t from = size_t(chord.sustainStart() * kRate);
    constexpr size_t kWindow = 16384;
    auto meanPower = [&](const std::vector<float>& x, double frequency) {
        double sum = 0;
        for (size_t at = from; at + kWindow + size_t(0.5 * kRate) < source.size(); at += size_t(0.1 * kRate))
            sum += std::pow(magnitudeAt(x, at, kWindow, frequency, kRate), 2);
        return sum;
    };
    for (int semitones : {-5, 4, 7}) {
        SCOPED_TRACE(semitones);
        playInfo.pitchFactor = float(std::exp2(semitones / 12.0));
        play->started.store(false);
        const auto out = renderChannels(chord.seconds - 0.1, 1);
        std::vector<double> changes;
        for (const synthetic_chords::ChordNote& note : chord.notes)
            changes.push_back(10 * std::log10(meanPower(out[0], note.frequency * playInfo.pitchFactor) / meanPower(source, note.frequency)));
        std::vector<double> sorted = changes;
        std::sort(sorted.begin(), sorted.end());
        const size_t n = sorted.size();
        const double typical = n % 2 ? sorted[n / 2] : 0.5 * (sorted[n / 2 - 1] + sorted[n / 2]);
        for (size_t i = 0; i < n; ++i)
            EXPECT_NEAR(changes[i], typical, 3.0) << chord.notes[i].frequency << " Hz: " << ::testing::PrintToString(changes);
    }
}

INSTANTIATE_TEST_SUITE_P(SyntheticChords, ChordTranspositionTest, ::testing::ValuesIn(synthetic_chords::chords()),
    [](const auto& info) {
        std::string name;
        for (char c : info.param.name)
            if (std::isalnum(static_cast<unsigned char>(c)))
                name += c;
        return name;
    });

} // namespace

