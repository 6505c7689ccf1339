// The cost of one processing cycle of the device per buffer: with nothing to
// pull, and with a chain of 32 processors working in place.
#include "KTAudio/Base/KTAudioStartUp.h"
#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTAudio/Processors/KTSimpleLimiter.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Times one ping of a null audio device, either with nothing connected or with a line of
// processors feeding it. The first processor writes a constant and the others each scale what they
// receive, so the work per frame is small and the cost of the chain itself shows. The chain is
// connected before the device runs and taken apart only after it has stopped.
class Tone : public KTAudioProcessor {
public:
    void processSamples(float**, float** output, int32_t frames) override
    {
        for (int c = 0; c < getOutputChannelCount(); ++c)
            for (int32_t k = 0; k < frames; ++k)
                output[c][k] = 0.5f;
    }
};

class Gain : public KTAudioProcessor {
public:
    // True fits the loop below: each sample is read before the same index is written, so input and
    // output may be one buffer.
    bool canProcessOnInputBuffers() override { return true; }
    void processSamples(float** input, float** output, int32_t frames) override
    {
        for (int c = 0; c < getOutputChannelCount(); ++c)
            for (int32_t k = 0; k < frames; ++k)
                output[c][k] = input[c][k] * 0.999f;
    }
};

void startUp()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    KTFoundationStartUp();
    KTRegisterAudioClasses();
}

void runCycles(benchmark::State& state, int processors)
{
    startUp();
    KTScopedAutoreleasePool pool;
    KTAudioNullDevice* device = KTNewObject<KTAudioNullDevice>();
    device->setSampleFramesPerCycle(int32_t(state.range(0)));
    device->loadDriver();
    std::vector<KTAudioProcessor*> chain;
    if (processors > 0)
        chain.push_back(KTNewObject<Tone>());
    // Starts at 1 because the tone fills the first place: 32 processors are one Tone and 31 Gains.
    for (int i = 1; i < processors; ++i)
        chain.push_back(KTNewObject<Gain>());
    // Both channel formats of a processor are set before it is connected to the one before it.
    for (size_t i = 0; i < chain.size(); ++i) {
        chain[i]->setInputChannelFormat(KTAudioChannelFormatStereo);
        chain[i]->setOutputChannelFormat(KTAudioChannelFormatStereo);
        if (i > 0)
            KTAudioProcessor::connectProcessors(chain[i - 1], chain[i]);
    }
    if (!chain.empty())
        KTAudioProcessor::connectProcessors(chain.back(), device);
    device->run();
    for (auto _ : state)
        device->ping();
    // Items are sample frames, so the two channels of a stereo frame count once.
    state.SetItemsProcessed(state.iterations() * state.range(0));
    device->stop();
    for (KTAudioProcessor* processor : chain) {
        // Each link is undone before the reference from KTNewObject is given up, so no neighbour
        // is left connected to a released processor.
        processor->disconnect();
        processor->release();
    }
    device->disconnect();
    device->release();
}

void BM_EmptyCycle(benchmark::State& state)
{
    runCycles(state, 0);
}
BENCHMARK(BM_EmptyCycle)->Arg(128)->Arg(1024);

void BM_ChainOf32Processors(benchmark::State& state)
{
    runCycles(state, 32);
}
// Two buffer sizes help separate the fixed cost of a cycle from the cost that grows with the
// number of frames.
BENCHMARK(BM_ChainOf32Processors)->Arg(128)->Arg(1024);

} // namespace


