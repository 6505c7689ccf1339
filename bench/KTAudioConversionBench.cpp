// Sample conversion as the sound-file readers and writers use it: 10^7
// samples between 16-bit big-endian, 24-bit little-endian and host float, each
// pair once through KTAudioConvertSampleFormat and once through a plain loop
// written for that one pair. The "ratio" counter is the library's time over
// the plain loop's (best of three), so 1.0 means no cost for the generality.
#include "KTAudio/Base/KTAudioBase.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// Times the library's general sample converter against six loops that each handle a single pair of
// formats. A benchmark's argument is an index into kPairs, which supplies the two formats and the
// matching loop. The source buffer is filled before timing starts, and both benchmarks build it
// the same way, so equal indexes do equal work.
constexpr int kSamples = 10'000'000;

// The loop in plain must read samples of format from and write samples of format to, because the
// callers size both byte buffers from those two fields.
struct Pair {
    KTAudioSampleFormat from;
    KTAudioSampleFormat to;
    void (*plain)(const uint8_t* in, uint8_t* out, int count);
};

// The high byte comes first, and the pass through int16_t restores the sign: bytes C0 00 form
// 49152, which becomes -16384 and then -0.5.
void plainInt16BEToFloat(const uint8_t* in, uint8_t* out, int count)
{
    auto* f = reinterpret_cast<float*>(out);
    for (int i = 0; i < count; ++i)
        f[i] = float(int16_t(uint16_t(in[2 * i] << 8 | in[2 * i + 1]))) / 32768.0f;
}

void plainFloatToInt16BE(const uint8_t* in, uint8_t* out, int count)
{
    auto* f = reinterpret_cast<const float*>(in);
    for (int i = 0; i < count; ++i) {
        double v = double(f[i]) * 32768.0;
        // Full scale does not fit on the positive side: 1.0 scales to 32768 and is held at 32767,
        // while -1.0 gives -32768 exactly. Values in between are cut towards zero.
        int16_t s = v >= 32767.0 ? 32767 : (v <= -32768.0 ? -32768 : int16_t(v));
        out[2 * i] = uint8_t(uint16_t(s) >> 8);
        out[2 * i + 1] = uint8_t(s);
    }
}

void plainInt24LEToFloat(const uint8_t* in, uint8_t* out, int count)
{
    auto* f = reinterpret_cast<float*>(out);
    for (int i = 0; i < count; ++i) {
        const uint8_t* p = in + 3 * i;
        // The three bytes go into the top of a 32-bit word so that their sign bit becomes the
        // word's sign bit: 00 00 40 gives 0x40000000, which scales to 0.5.
        int32_t w = int32_t(uint32_t(p[2]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 8);
        f[i] = float(w) * (1.0f / 2147483648.0f);
    }
}

void plainFloatToInt24LE(const uint8_t* in, uint8_t* out, int count)
{
    auto* f = reinterpret_cast<const float*>(in);
    for (int i = 0; i < count; ++i) {
        // Scaled in double because float cannot represent the limit 2147483647 exactly.
        double v = double(f[i]) * 2147483648.0;
        int32_t w = v >= 2147483647.0 ? 2147483647 : (v <= -2147483648.0 ? INT32_MIN : int32_t(v));
        // The lowest 8 of the 32 bits are dropped: 1.0 is held at 0x7FFFFFFF and written as FF FF
        // 7F.
        out[3 * i] = uint8_t(uint32_t(w) >> 8);
        out[3 * i + 1] = uint8_t(uint32_t(w) >> 16);
        out[3 * i + 2] = uint8_t(uint32_t(w) >> 24);
    }
}

// The 16 bits become the top two bytes with a zero below, so 12 34 turns into 00 34 12 and no
// arithmetic is needed.
void plainInt16BEToInt24LE(const uint8_t* in, uint8_t* out, int count)
{
    for (int i = 0; i < count; ++i) {
        out[3 * i] = 0;
        out[3 * i + 1] = in[2 * i + 1];
        out[3 * i + 2] = in[2 * i];
    }
}

// Keeps the top two bytes and drops the lowest without rounding: 56 34 12 becomes 12 34.
void plainInt24LEToInt16BE(const uint8_t* in, uint8_t* out, int count)
{
    for (int i = 0; i < count; ++i) {
        out[2 * i] = in[3 * i + 2];
        out[2 * i + 1] = in[3 * i + 1];
    }
}

// The registrations at the end run indexes 0 to 5, so a row added here is measured only if both
// ranges grow with it.
const Pair kPairs[] = {
    {KTAudioSampleFormatInt16BE, KTAudioSampleFormatFloat, plainInt16BEToFloat},
    {KTAudioSampleFormatFloat, KTAudioSampleFormatInt16BE, plainFloatToInt16BE},
    {KTAudioSampleFormatInt24LE, KTAudioSampleFormatFloat, plainInt24LEToFloat},
    {KTAudioSampleFormatFloat, KTAudioSampleFormatInt24LE, plainFloatToInt24LE},
    {KTAudioSampleFormatInt16BE, KTAudioSampleFormatInt24LE, plainInt16BEToInt24LE},
    {KTAudioSampleFormatInt24LE, KTAudioSampleFormatInt16BE, plainInt24LEToInt16BE},
};

// Samples of a sine-like ramp in the source format, made through float.
std::vector<uint8_t> sourceSamples(KTAudioSampleFormat format)
{
    std::vector<float> floats(kSamples);
    // The ramp runs from -1000 / 1001 to 1000 / 1001, about 0.999 either way, so the limits in the
    // plain loops are not reached.
    for (int i = 0; i < kSamples; ++i)
        floats[size_t(i)] = float((i % 2001) - 1000) / 1001.0f;
    std::vector<uint8_t> bytes(size_t(kSamples) * size_t(KTAudioBytesPerSampleForFormat(format)));
    KTAudioConvertSampleFormat(floats.data(), KTAudioSampleFormatFloat, 1, 0, bytes.data(), format, 1, 0, kSamples);
    return bytes;
}

// Keeps the shortest of three runs, as interruptions by the system can only lengthen one; the
// start value exceeds any real duration.
double bestOfThree(const std::function<void()>& run)
{
    double best = 1e30;
    for (int i = 0; i < 3; ++i) {
        auto start = std::chrono::steady_clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

void BM_KTAudioConvertSampleFormat(benchmark::State& state)
{
    const Pair& pair = kPairs[state.range(0)];
    std::vector<uint8_t> in = sourceSamples(pair.from);
    std::vector<uint8_t> out(size_t(kSamples) * size_t(KTAudioBytesPerSampleForFormat(pair.to)));
    auto library = [&] { KTAudioConvertSampleFormat(in.data(), pair.from, 1, 0, out.data(), pair.to, 1, 0, kSamples); };
    auto plain = [&] { pair.plain(in.data(), out.data(), kSamples); };
    for (auto _ : state) {
        library();
        // Together these two calls make the compiler treat the output as read, so the conversion
        // cannot be removed as dead work.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSamples));
    // Measured after the timed loop, so these six extra passes do not enter the reported time. A
    // ratio of 2.0 means the library took twice as long.
    state.counters["ratio"] = bestOfThree(library) / bestOfThree(plain);
    state.SetLabel(std::to_string(pair.from) + " to " + std::to_string(pair.to));
}

void BM_PlainConversionLoop(benchmark::State& state)
{
    const Pair& pair = kPairs[state.range(0)];
    std::vector<uint8_t> in = sourceSamples(pair.from);
    std::vector<uint8_t> out(size_t(kSamples) * size_t(KTAudioBytesPerSampleForFormat(pair.to)));
    for (auto _ : state) {
        pair.plain(in.data(), out.data(), kSamples);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSamples));
    state.SetLabel(std::to_string(pair.from) + " to " + std::to_string(pair.to));
}

} // namespace

BENCHMARK(BM_KTAudioConvertSampleFormat)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainConversionLoop)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
