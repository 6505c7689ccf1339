// The persistence layer's hot paths: writing and reading a typed stream of a
// million mixed items, and a bzip2 round trip of 16 MB beside the bzip2 command
// line tool on the same data (its time and its compressed size).
#include "KTFoundation/Archives/KTBzip2Compressor.h"
#include "KTFoundation/Archives/KTTypedStream.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTData.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {
// Measures writing and reading a typed stream of one million values, and compressing then
// decompressing 16 MB with KTBzip2Compressor and with the bzip2 command. The stream holds six
// kinds of value in a fixed rotation, which the reading benchmark has to follow exactly. Both
// bzip2 benchmarks take their input from compressionInput, so their times and "ratio" counters
// describe the same bytes.
void startUp()
{
    static bool started = (KTFoundationStartUp(), true);
    (void)started;
}

// 1,000,000 leaves 4 when divided by 6, so the first four kinds occur 166,667 times and strings
// and byte blocks 166,666 times.
constexpr int kItems = 1000000;
constexpr int kCompressedBytes = 16 << 20;

// Six kinds in turn, as an archive of model objects mixes them.
void writeMixedItems(KTTypedStream* stream, KTString* text)
{
    // Eleven letters and the terminating zero fill the 12 bytes exactly, matching the length
    // passed to writeBytes and readBytes.
    static const char bytes[12] = "abcdefghijk";
    for (int i = 0; i < kItems; ++i) {
        // This order is a contract with the switch in BM_TypedStreamReadMixedItems: a kind added
        // or moved here must change there too, or the reads ask for the wrong type.
        switch (i % 6) {
        case 0: stream->writeInt(i); break;
        case 1: stream->writeFloat(float(i) * 0.5f); break;
        case 2: stream->writeDouble(double(i) * 0.25); break;
        // The cast keeps the low byte only: item 303 is written as 303 - 256 = 47.
        case 3: stream->writeChar(char(i)); break;
        case 4: stream->writeString(text); break;
        default: stream->writeBytes(bytes, 12); break;
        }
    }
    // Runs once after the last item, and so counts towards the time of the write benchmark.
    stream->optimizeDataSize();
}

KTData* createMixedStream()
{
    KTTypedStream* stream = KTNewObject<KTTypedStream>();
    stream->initWithDataForWriting(nullptr);
    writeMixedItems(stream, KTSTR("velocity"));
    // The data has to be fetched before the release below, because it is asked of the stream
    // itself.
    KTData* data = KTData::createWithData(stream->getData());
    stream->release();
    return data;
}

void BM_TypedStreamWriteMixedItems(benchmark::State& state)
{
    startUp();
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    KTString* text = KTSTR("velocity");
    for (auto _ : state) {
        // A new stream per iteration starts each pass empty; its creation and release are part of
        // the measured time.
        KTTypedStream* stream = KTNewObject<KTTypedStream>();
        stream->initWithDataForWriting(nullptr);
        writeMixedItems(stream, text);
        benchmark::DoNotOptimize(stream->getData()->getLength());
        stream->release();
    }
    state.SetItemsProcessed(state.iterations() * kItems);
    pool->release();
}
BENCHMARK(BM_TypedStreamWriteMixedItems)->Unit(benchmark::kMillisecond);

void BM_TypedStreamReadMixedItems(benchmark::State& state)
{
    startUp();
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    KTData* data = createMixedStream();
    // One string serves as the destination of every readString, so the loop does not time the
    // creation of a new KTString object per item.
    KTString* text = KTNewObject<KTString>();
    char bytes[12];
    for (auto _ : state) {
        KTTypedStream* stream = KTNewObject<KTTypedStream>();
        stream->initWithDataForReading(data);
        int32_t i32;
        float f;
        double d;
        char c;
        bool ok = true;
        // The first failed read clears ok and ends the pass, since later items could no longer be
        // matched to their kinds.
        for (int i = 0; i < kItems && ok; ++i) {
            switch (i % 6) {
            case 0: ok = stream->readInt(&i32); break;
            case 1: ok = stream->readFloat(&f); break;
            case 2: ok = stream->readDouble(&d); break;
            case 3: ok = stream->readChar(&c); break;
            case 4: ok = stream->readString(text); break;
            default: ok = stream->readBytes(bytes, 12); break;
            }
        }
        if (!ok)
            state.SkipWithError("the stream did not read back");
        stream->release();
    }
    state.SetItemsProcessed(state.iterations() * kItems);
    text->release();
    pool->release();
}
BENCHMARK(BM_TypedStreamReadMixedItems)->Unit(benchmark::kMillisecond);

// Roughly what the archives hold: runs of structured values and text with
// noise in between, compressible but not trivially.
const std::vector<char>& compressionInput()
{
    // Built on the first call and kept for the process, so the cost of generating it is paid once,
    // before either timed loop starts.
    static const std::vector<char> input = [] {
        std::vector<char> bytes(static_cast<size_t>(kCompressedBytes));
        // The fixed seed gives identical bytes on every run, which keeps compressed sizes
        // comparable between runs.
        std::mt19937 generator(7);
        static const char words[] = "KTAudioMixerTrack gain pan mute solo note pitch 440 ";
        for (size_t i = 0; i < bytes.size(); ++i) {
            const unsigned r = generator();
            // When the low three bits are zero, one time in eight on average, the byte is noise
            // from bits 8 to 15. Otherwise it is text, read 0 to 2 places ahead of i so that the
            // repeats are imperfect. The 52 characters cycle without their terminator: i = 52 with
            // an offset of 1 gives words[1], 'T'.
            bytes[i] = (r & 7) == 0 ? char(r >> 8) : words[(i + (r >> 20) % 3) % (sizeof(words) - 1)];
        }
        return bytes;
    }();
    return input;
}

void BM_Bzip2RoundTrip16MB(benchmark::State& state)
{
    startUp();
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    const std::vector<char>& input = compressionInput();
    KTData* plain = KTData::createWithBytes(input.data(), int(input.size()));
    KTBzip2Compressor* bzip2 = KTBzip2Compressor::getSharedCompressor();
    int compressedLength = 0;
    for (auto _ : state) {
        // A pool per round trip lets go of that pass's autoreleased objects before the next
        // begins, instead of piling up large buffers in the outer pool.
        KTAutoreleasePool* inner = KTNewObject<KTAutoreleasePool>();
        KTData* packed = bzip2->getCompressedData(plain);
        KTData* unpacked = bzip2->getDecompressedData(packed);
        // The length is copied out as a number because packed must not be used once the inner pool
        // is gone.
        compressedLength = packed->getLength();
        if (!unpacked || unpacked->getLength() != plain->getLength())
            state.SkipWithError("round trip failed");
        inner->release();
    }
    // Counts the plain size once per iteration, although each byte is both compressed and
    // decompressed.
    state.SetBytesProcessed(state.iterations() * int64_t(input.size()));
    state.counters["ratio"] = double(compressedLength) / double(input.size());
    pool->release();
}
BENCHMARK(BM_Bzip2RoundTrip16MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The same data through the command line tool at the same block size, files in
// a temporary folder.
void BM_Bzip2CommandLineRoundTrip16MB(benchmark::State& state)
{
    if (std::system("command -v bzip2 >/dev/null 2>&1") != 0) {
        state.SkipWithError("bzip2 is not installed");
        return;
    }
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/ktbench-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string base = std::string(folder) + "/data";
    const std::vector<char>& input = compressionInput();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before bzip2 opens it.
    std::ofstream(base, std::ios::binary).write(input.data(), std::streamsize(input.size()));
    const std::string compress = "bzip2 -5 -c '" + base + "' > '" + base + ".bz2'";
    const std::string decompress = "bzip2 -d -c '" + base + ".bz2' > '" + base + ".out'";
    long compressedLength = 0;
    for (auto _ : state) {
        // Decompression is not tried if compression fails, and break rather than return lets the
        // files below still be removed.
        if (std::system(compress.c_str()) != 0 || std::system(decompress.c_str()) != 0) {
            state.SkipWithError("bzip2 failed");
            break;
        }
        // Opening at the end makes tellg report the file's size.
        std::ifstream packed(base + ".bz2", std::ios::binary | std::ios::ate);
        compressedLength = long(packed.tellg());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(input.size()));
    state.counters["ratio"] = double(compressedLength) / double(input.size());
    // rmdir only removes an empty folder, so the files go first; unlinking one that was never
    // written merely fails.
    for (const char* suffix : {"", ".bz2", ".out"})
        unlink((base + suffix).c_str());
    rmdir(folder);
}
// Wall-clock time: the work happens in child processes.
BENCHMARK(BM_Bzip2CommandLineRoundTrip16MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
