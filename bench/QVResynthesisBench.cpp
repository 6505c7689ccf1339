// The resynthesis engine's data: the memory that the play structs of a
// 128-key program hold for the short-time Fourier work buffers, sized by what
// each struct's algorithm needs against the fixed 4096-point buffers of every
// struct; and the set-up of a play struct.
#include "Common/Model/QVCommonModelStartUp.h"
#include "Common/Model/Resynthesis/QVPlayAlgorithmParams.h"
#include "Common/Model/Resynthesis/QVPlaySegStruct.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void startUp()
{
    static bool started = (KTFoundationStartUp(), QVRegisterCommonModelClasses(), true);
    (void)started;
}

constexpr int kKeys = 128;

// A program's structs: one phrase per key, every fourth one percussive (the
// short-time Fourier algorithm), the rest melodic.
size_t workBufferBytesOfProgram(bool sizedByAlgorithm)
{
    std::vector<QVPlaySegStruct*> structs;
    size_t bytes = 0;
    for (int key = 0; key < kKeys; ++key) {
        QVPlaySegStruct* play = KTNewObject<QVPlaySegStruct>();
        QVPlayAlgorithmParams* params = key % 4 == 0 ? QVPlayAlgorithmParams::getDefaultAlgorithmParamsForDetectedUnpitchedSound()
                                                     : QVPlayAlgorithmParams::getDefaultAlgorithmParamsForDetectedPitchedSound();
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
    for (auto _ : state)
        benchmark::DoNotOptimize(bytes = workBufferBytesOfProgram(false));
    state.counters["bytes"] = double(bytes);
    pool->release();
}
BENCHMARK(BM_WorkBuffersOf128KeyProgram_4096ForEveryStruct)->Unit(benchmark::kMillisecond);

} // namespace
