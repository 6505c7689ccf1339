// The pasteboard: copying ten thousand model objects of an editing context
// (class names, handles and global IDs archived and written as flavours of
// the in-memory pasteboard) and reading them back by handle; and text copied
// and pasted through the text coder, beside a plain std::string copy.
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTEditingContext.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/KTUserInterfaceStartUp.h"
#include "KTUserInterface/Pasteboard/KTPasteboard.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Measures round trips through the general pasteboard, which both pasteboard benchmarks share and
// therefore reset at the start of every pass. Sources are built before the loop, and a pool per
// iteration takes whatever the reading creates. The std::string benchmark uses no framework object
// and so needs no start-up.
void startUp()
{
    static bool started = (KTFoundationStartUp(), KTRegisterUserInterfaceClasses(), true);
    (void)started;
}

// An empty class of its own, so that the read can ask for exactly this class by its description.
class BenchModelObject : public KTObject {
    KT_DECLARE_CLASS(BenchModelObject)
};
KT_IMPLEMENT_CLASS(BenchModelObject, KTObject)

void copyObjectsOfEditingContext(benchmark::State& state)
{
    startUp();
    const int count = int(state.range(0));
    KTEditingContext* context = KTNewObject<KTEditingContext>();
    KTList* objects = KTNewObject<KTList>();
    for (int i = 0; i < count; ++i) {
        KTObject* object = KTNewObject<BenchModelObject>();
        objects->addObject(object);
        // The list keeps the object alive from here on; only the creator's reference is dropped.
        object->release();
    }
    KTPasteboard* pasteboard = KTPasteboard::getGeneralPasteboard();
    for (auto _ : state) {
        KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
        pasteboard->reset();
        pasteboard->setObjectsOfEditingContext(objects, context);
        KTList* back = pasteboard->getObjectsInEditingContext(context, BenchModelObject::getClassDescriptionOfClass());
        // Compares the number of objects only, not their identity. Without this check a read that
        // finds nothing would show up as a very fast result.
        if (!back || back->getCount() != count)
            state.SkipWithError("objects did not read back");
        benchmark::DoNotOptimize(back);
        pool->release();
    }
    // Empties the shared pasteboard before the objects and the context it was filled from are
    // released.
    pasteboard->reset();
    state.SetItemsProcessed(state.iterations() * count);
    objects->release();
    context->release();
}
BENCHMARK(copyObjectsOfEditingContext)->Arg(10000)->Unit(benchmark::kMillisecond);

void copyAndPasteText(benchmark::State& state)
{
    startUp();
    // The text consists of 'a' only and has no zero byte, so the C string handed on below has the
    // full length.
    const std::string text(size_t(state.range(0)), 'a');
    KTString* string = KTString::createWithCString(text.c_str());
    string->retain();
    KTPasteboard* pasteboard = KTPasteboard::getGeneralPasteboard();
    for (auto _ : state) {
        KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
        pasteboard->reset();
        // The same type name must be used for writing and reading, or the read would look for a
        // flavour that was never set.
        pasteboard->setObjectForType(string, KTSTR("KTStringPboardType"), 0);
        benchmark::DoNotOptimize(pasteboard->getObjectForType(KTSTR("KTStringPboardType")));
        pool->release();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
    string->release();
}
BENCHMARK(copyAndPasteText)->Arg(100)->Arg(100000);

void copyStdString(benchmark::State& state)
{
    const std::string text(size_t(state.range(0)), 'a');
    for (auto _ : state) {
        // Even the smaller size of 100 characters is too long for the usual small-string storage,
        // so each copy includes an allocation.
        std::string copy = text;
        benchmark::DoNotOptimize(copy);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
// The sizes match those of copyAndPasteText, so the two results can be compared line by line.
BENCHMARK(copyStdString)->Arg(100)->Arg(100000);

} // namespace

BENCHMARK_MAIN();
