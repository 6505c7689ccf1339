// The file block cache's read path as the audio thread uses it: copies of one
// buffer's worth of bytes from cached blocks, in reads per second, for reads
// inside one block and across block boundaries, and while another thread
// keeps filling and reusing entries.
#include "KTFoundation/Files/KTFile.h"
#include "KTFoundation/Files/KTFileCache.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kFileLength = 8 * 1024 * 1024;

void startUp()
{
    static bool started = (KTFoundationStartUp(), true);
    (void)started;
}

// An 8 MB file in the temporary folder, made once.
const std::string& benchFile()
{
    static std::string path = [] {
        std::string p = "/tmp/zephra-filecache-bench-" + std::to_string(getpid());
        std::ofstream out(p, std::ios::binary);
        std::vector<char> chunk(1 << 20);
        for (size_t i = 0; i < chunk.size(); i++)
            chunk[i] = char(i * 31);
        for (int i = 0; i < kFileLength / int(chunk.size()); i++)
            out.write(chunk.data(), std::streamsize(chunk.size()));
        std::atexit([] { unlink(benchFile().c_str()); });
        return p;
    }();
    return path;
}

struct CacheFixture {
    KTAutoreleasePool* pool;
    KTFileCache* cache;
    KTFileCacheRequester* requester;

    CacheFixture()
    {
        startUp();
        pool = KTNewObject<KTAutoreleasePool>();
        KTFile* file = KTFile::createForReadingAtPath(KTFilePathForSystemPath(benchFile().c_str()));
        cache = KTNewObject<KTFileCache>();
        cache->initWithMaximumDataLengthAndRequesterCount(kFileLength, 4);
        cache->setFile(file);
        requester = cache->createCacheRequester();
        requester->setBlockRange(0, kFileLength / cache->getBufferSize() - 1);
        cache->synchronize();
    }
    ~CacheFixture()
    {
        cache->release();
        pool->release();
    }
};

// One 512-frame stereo float buffer (4 KB) per read, walking the whole file.
void BM_FileCacheReads(benchmark::State& state)
{
    CacheFixture f;
    const int length = int(state.range(0));
    std::vector<char> buffer(static_cast<size_t>(length));
    int position = 0;
    for (auto _ : state) {
        bool ok = f.cache->getBytes(buffer.data(), position, length);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(buffer.data());
        position += length + 1;  // +1 keeps reads straddling block boundaries now and then
        if (position + length > kFileLength)
            position = 0;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * length);
}
BENCHMARK(BM_FileCacheReads)->Arg(256)->Arg(4096)->Arg(65536);

// Reads of a small window while another thread fills the cache again and
// again for a second requester that walks the file, reusing entries.
void BM_FileCacheReadsWhileFilling(benchmark::State& state)
{
    CacheFixture f;
    f.requester->setBlockRange(0, 3);
    KTFileCacheRequester* walker = f.cache->createCacheRequester();
    std::atomic<bool> stop{false};
    std::thread filler([&] {
        const int blocks = kFileLength / f.cache->getBufferSize();
        int block = 4;
        while (!stop.load(std::memory_order_relaxed)) {
            walker->setBlockRange(block, block + 7);
            f.cache->synchronize();
            block = block + 8 >= blocks ? 4 : block + 8;
        }
    });
    std::vector<char> buffer(4096);
    int position = 0;
    for (auto _ : state) {
        bool ok = f.cache->getBytes(buffer.data(), position, 4096);
        benchmark::DoNotOptimize(ok);
        position = (position + 4097) % (4 * f.cache->getBufferSize() - 4096);
    }
    stop = true;
    filler.join();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FileCacheReadsWhileFilling)->UseRealTime();

}  // namespace
