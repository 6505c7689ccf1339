// The audio user interface's hot paths: building and refreshing the generic
// editor of a processor with 1,000 parameters, one poll of 10,000 change
// flags of which ten are set, and the audio thread's setChangeFlag with four
// editors registered (against a plain byte store into four arrays).
#include "KTAudio/Base/KTAudioStartUp.h"
#include "KTAudio/Processors/KTAudioProcessor.h"
#include "KTAudio/UserInterface/KTAudioUserInterfaceStartUp.h"
#include "KTAudio/UserInterface/Processors/KTAudioProcessorController.h"
#include "KTAudio/UserInterface/Processors/KTGenericAudioProcessorCtrl.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Definitions/KTUIDLoader.h"
#include "KTUserInterface/KTUserInterfaceStartUp.h"

#include "KTAudioUserInterfaceBenchSupport.h"

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

namespace {

// Times the generic editor and the change flags that tell editors which parameters moved.
// BenchProcessor stands in for a real processor: it answers the editor's questions about count,
// type, value and title from a plain vector, and makeProcessor creates it at the size a benchmark
// wants. Each editor is attached with setAudioProcessor before use and detached with nullptr
// before it goes. The last two benchmarks form a pair, a flag raised through the processor against
// bare stores to memory.
void startUp() { startAudioUserInterfaceBench(); }

// count parameters of every kind in turn, values kept as set.
class BenchProcessor : public KTAudioProcessor {
public:
    // The vector's size is also the parameter count, so the two can't disagree. Values start at
    // 0.5.
    explicit BenchProcessor(int count) : values(size_t(count), 0.5f) {}
    int32_t getParameterCount() override { return int32_t(values.size()); }
    // Types cycle through 0, 1 and 2, so a 1,000-parameter editor gets 334 of type 0 and 333 each
    // of the others.
    int32_t getParameterTypeAtIndex(int32_t index) override { return index % 3; }
    // The index isn't checked; it must lie from 0 to getParameterCount() - 1.
    float getParameterAtIndex(int32_t index) override { return values[size_t(index)]; }
    KTString* getParameterTitleAtIndex(int32_t) override { return KTSTR("Parameter"); }
    void setParameterAtIndex(float value, int32_t index) override
    {
        // The value goes in before the flag is raised, so code that reacts to the flag reads the
        // new value.
        values[size_t(index)] = value;
        setChangeFlag(index, 1);
    }
    std::vector<float> values;
};

KTRef<BenchProcessor> makeProcessor(int count)
{
    // The constructor takes the count, so the object is made with new and then initialised by an
    // explicit call, where other objects here come from KTNewObject.
    auto* processor = new BenchProcessor(count);
    processor->_initNewObject();
    return KTRef<BenchProcessor>::adopt(processor);
}

void BM_BuildGenericEditorOfAThousandParameters(benchmark::State& state)
{
    startUp();
    KTRef<BenchProcessor> processor = makeProcessor(1000);
    for (auto _ : state) {
        KTScopedAutoreleasePool pool;
        // Making, filling and dropping the editor all happen inside the timed pass; the processor
        // is shared by the passes.
        KTRef<KTGenericAudioProcessorCtrl> editor = KTRef<KTGenericAudioProcessorCtrl>::adopt(KTNewObject<KTGenericAudioProcessorCtrl>());
        editor->setAudioProcessor(processor.get());
        benchmark::DoNotOptimize(editor->getView());
        editor->setAudioProcessor(nullptr);
    }
}
BENCHMARK(BM_BuildGenericEditorOfAThousandParameters)->Unit(benchmark::kMillisecond);

void BM_RefreshGenericEditorOfAThousandParameters(benchmark::State& state)
{
    startUp();
    KTScopedAutoreleasePool outer;
    KTRef<BenchProcessor> processor = makeProcessor(1000);
    KTRef<KTGenericAudioProcessorCtrl> editor = KTRef<KTGenericAudioProcessorCtrl>::adopt(KTNewObject<KTGenericAudioProcessorCtrl>());
    editor->setAudioProcessor(processor.get());
    // Asks for the view ahead of the loop, so that the passes time the refresh and not the
    // building.
    editor->getView();
    for (auto _ : state) {
        KTScopedAutoreleasePool pool;
        editor->updateControls();
    }
    editor->setAudioProcessor(nullptr);
}
BENCHMARK(BM_RefreshGenericEditorOfAThousandParameters)->Unit(benchmark::kMillisecond);

void BM_PollTenThousandFlagsWithTenSet(benchmark::State& state)
{
    startUp();
    KTRef<BenchProcessor> processor = makeProcessor(10000);
    KTRef<KTAudioProcessorController> editor = KTRef<KTAudioProcessorController>::adopt(KTNewObject<KTAudioProcessorController>());
    editor->setAudioProcessor(processor.get());
    for (auto _ : state) {
        // Raises flags 0, 997, 1994 and so on up to 8973: ten different indexes spread over the
        // 10,000. They are raised anew in each pass, so the time includes ten setChangeFlag calls
        // besides the poll.
        for (int i = 0; i < 10; ++i)
            processor->setChangeFlag(i * 997, 1);
        editor->idle();
    }
    editor->setAudioProcessor(nullptr);
}
BENCHMARK(BM_PollTenThousandFlagsWithTenSet);

void BM_SetChangeFlagWithFourEditors(benchmark::State& state)
{
    startUp();
    // 64 parameters match the mask below, which takes index 63 back to 0 without a branch or
    // division.
    KTRef<BenchProcessor> processor = makeProcessor(64);
    std::array<KTRef<KTStorage>, 4> editors;
    for (auto& flags : editors) {
        flags = KTRef<KTStorage>::adopt(KTNewObject<KTStorage>());
        processor->registerChangeFlagStorage(flags.get());
    }
    int index = 0;
    for (auto _ : state) {
        processor->setChangeFlag(index, 1);
        index = (index + 1) & 63;
    }
    // The storages leave the processor's registration before the array drops its references to
    // them.
    for (auto& flags : editors)
        processor->unregisterChangeFlagStorage(flags.get());
}
BENCHMARK(BM_SetChangeFlagWithFourEditors);

// The same four byte stores without the pass count and the storage list.
void BM_PlainByteStoresIntoFourArrays(benchmark::State& state)
{
    // Four arrays of 64 flags, the same shape as the four registered storages above, walked with
    // the same wrapping index.
    std::array<std::array<uint8_t, 64>, 4> editors{};
    int index = 0;
    for (auto _ : state) {
        for (auto& flags : editors)
            flags[size_t(index)] = 1;
        benchmark::ClobberMemory();
        index = (index + 1) & 63;
    }
}
BENCHMARK(BM_PlainByteStoresIntoFourArrays);

} // namespace

BENCHMARK_MAIN();
