// The find editor's hot paths: a preset of three groups folded into one
// qualifier and run over 10,000 records, and reading a preset file of 200
// presets as the preset list imports it (decoded with the allow-list and
// checked for rings).
#include "KTFoundation/Archives/KTKeyValueArchiver.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTQualifier.h"
#include "KTFoundation/Model/KTQualifierOperator.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Editors/KTDictionaryEditor.h"
#include "KTUserInterface/Editors/KTQualifierEditor.h"
#include "KTUserInterface/Editors/KTQualifierEditorPreset.h"
#include "KTUserInterface/Editors/KTQualifierValueQualifiers.h"
#include "KTUserInterface/KTUserInterfaceStartUp.h"

#include <benchmark/benchmark.h>

namespace {

// Times a filter folded from a preset's groups, and the decoding of an archive full of such
// presets. rowOf() makes one row, threeGroups() wraps three of them in a preset, and both
// benchmarks build on that preset. The helpers return autoreleased objects, so a pool must be open
// before they are called. Each timed step opens a pool of its own, so that temporary objects do
// not pile up in the outer one.
void startUp()
{
    // The comma expression runs the start-up calls in this order as the initializer of a
    // function-local static, so they run once even though the library may enter a benchmark
    // function several times.
    static bool started = (KTFoundationStartUp(), KTRegisterUserInterfaceClasses(), true);
    (void)started;
}

// Q must derive from KTValueQualifier, since the result converts to it. The row is autoreleased,
// so it outlives the caller's pool only if something retains it.
template <class Q>
KTValueQualifier* rowOf(const char* keyPath, const char* op, KTObject* value)
{
    auto* q = KTNewObject<Q>();
    q->autorelease();
    q->setKeyPath(KTString::createWithCString(keyPath));
    q->setFindOperator(KTHighLevelQualifierOperator::getOperatorForIdentifier(KTString::createWithCString(op)));
    q->setValue(value);
    return q;
}

KTQualifierEditorPreset* threeGroups()
{
    KTQualifierEditorPreset* preset = KTNewObject<KTQualifierEditorPreset>();
    preset->autorelease();
    const struct {
        const char* keyPath;
        const char* op;
        int groupJoin;
    } rows[] = {{"name", "KTHighLevelQualifierOperatorContains", 1}, {"name", "KTHighLevelQualifierOperatorHasPrefix", 0},
        {"rating", "KTHighLevelQualifierOperatorGreaterThan", 1}};
    for (const auto& row : rows) {
        KTGroupQualifier* group = KTNewObject<KTGroupQualifier>();
        group->autorelease();
        group->setGroupJoinOperator(row.groupJoin);
        // The first letter of the key path chooses the row: "rating" gets the number 50 in a
        // KTNumberValueQualifier, "name" the string "7" in a KTStringValueQualifier. The same test
        // follows below and the two must agree, or a row would hold the wrong type of value. The
        // cast gives both branches a common pointer type.
        KTObject* value = row.keyPath[0] == 'r' ? static_cast<KTObject*>(KTNumber::createWithIntValue(50)) : KTSTR("7");
        group->getQualifiers()->addObject(row.keyPath[0] == 'r'
                ? rowOf<KTNumberValueQualifier>(row.keyPath, row.op, value)
                : rowOf<KTStringValueQualifier>(row.keyPath, row.op, value));
        preset->addProxyGroup(group);
    }
    return preset;
}

void BM_FoldAndFilterTenThousandRecords(benchmark::State& state)
{
    startUp();
    KTScopedAutoreleasePool pool;
    KTList* records = KTList::createWithObjects(nullptr);
    // Ratings run from 0 to 99 a hundred times over, so 49 x 100 = 4,900 records lie above 50.
    for (int i = 0; i < 10000; i++)
        records->addObject(KTDictionary::createWithObjectsAndKeys(KTString::createWithFormat("record %d", i), KTSTR("name"),
            KTNumber::createWithIntValue(i % 100), KTSTR("rating"), nullptr));
    KTQualifierEditorPreset* preset = threeGroups();
    int passed = 0;
    for (auto _ : state) {
        KTScopedAutoreleasePool step;
        KTQualifier* q = preset->getQualifier();
        // Starts from zero at each step, so that the counter reports the matches of one pass and
        // not a running sum.
        passed = 0;
        for (int i = 0; i < records->getCount(); i++)
            passed += q->evaluateWithObject(records->getObjectAtIndex(i)) ? 1 : 0;
        benchmark::DoNotOptimize(passed);
    }
    state.counters["passed"] = passed;
}

void BM_ReadAPresetFileOfTwoHundredPresets(benchmark::State& state)
{
    startUp();
    KTScopedAutoreleasePool pool;
    KTDictionary* tree = KTDictionary::create();
    // The number in the key keeps the 200 entries distinct; equal keys would leave fewer than the
    // count checked after reading.
    for (int i = 0; i < 200; i++)
        tree->setObjectForKey(threeGroups(), KTString::createWithFormat("Preset %d", i));
    KTRef<KTKeyValueArchiver> archiver = KTRef<KTKeyValueArchiver>::adopt(KTNewObject<KTKeyValueArchiver>());
    // Encoding happens once, ahead of the loop, so only the reading is timed.
    KTData* data = archiver->getDataForRootObject(tree);
    KTRef<KTDictionaryEditor> reader = KTRef<KTDictionaryEditor>::adopt(KTNewObject<KTDictionaryEditor>());
    KTList* allowed = KTQualifierEditor::getPresetArchiveClassnames();
    for (int i = 0; i < allowed->getCount(); i++)
        reader->addArchiveClassname(static_cast<KTString*>(allowed->getObjectAtIndex(i)));
    reader->setArchiveValueCheck(KTQualifierEditor::isWellFormedPreset);
    for (auto _ : state) {
        KTScopedAutoreleasePool step;
        KTDictionary* read = reader->getDictionaryFromArchiveData(data);
        benchmark::DoNotOptimize(read);
        if (!read || read->getCount() != 200)
            state.SkipWithError("the file did not read back");
    }
    state.counters["bytes"] = double(data->getLength());
}

BENCHMARK(BM_FoldAndFilterTenThousandRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAPresetFileOfTwoHundredPresets)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
