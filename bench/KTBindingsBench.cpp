// Display groups and associations: setting 100,000 objects through a filter
// qualifier and two sort orderings while 1,000 of them stay selected, and one
// value write in a group that 200 established control associations watch.
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTQualifier.h"
#include "KTFoundation/Model/KTSortOrdering.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Bindings/KTControlAssoc.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"
#include "KTUserInterface/Controls/KTControl.h"
#include "KTUserInterface/KTUserInterfaceStartUp.h"

#include <benchmark/benchmark.h>

namespace {

// Times a display group when its objects are replaced and when one value is written through it.
// makeRows produces KTBenchRow objects whose name, group and rank the group reaches by key;
// KTBenchQualifier filters them by rank. Both benchmarks finish their setup before the timed loop.
// Afterwards they tell the group that its hierarchy is going, release it, and drain the pool last,
// since the row lists and other objects from the create calls aren't released by hand.
void startUp()
{
    static bool started = (KTFoundationStartUp(), KTRegisterUserInterfaceClasses(), true);
    (void)started;
}

// A row with one string and two integers. setUpClassDescription registers the members that the
// sort orderings and associations address as "name", "group" and "rank".
class KTBenchRow : public KTObject {
    KT_DECLARE_CLASS(KTBenchRow)
public:
    void releaseObjects() override
    {
        // Balances the retain that makeRows does on the name; the base class has its turn
        // afterwards.
        KTReleaseAndClear(_name);
        KTObject::releaseObjects();
    }
    static void setUpClassDescription(KTClassDescription* d)
    {
        KT_ATTRIBUTE_MEMBER(d, KTBenchRow, _name);
        KT_ATTRIBUTE_MEMBER(d, KTBenchRow, _group);
        KT_ATTRIBUTE_MEMBER(d, KTBenchRow, _rank);
    }
    KTString* _name = nullptr;
    int32_t _group = 0;
    int32_t _rank = 0;
};

// Lets three rows in four pass.
class KTBenchQualifier : public KTQualifier {
    KT_DECLARE_CLASS(KTBenchQualifier)
public:
    bool isEmpty() override { return false; }
    // Equality is identity: two qualifiers of this class count as different although they filter
    // alike.
    bool isEqualTo(KTObject* other) override { return other == this; }
    // The cast is unchecked, so the filter may be given KTBenchRow objects only. Ranks 0, 4, 8 and
    // so on are refused, which leaves 75,000 of 100,000 rows.
    bool evaluateWithObject(KTObject* object) override { return static_cast<KTBenchRow*>(object)->_rank % 4 != 0; }
};

} // namespace

KT_IMPLEMENT_CLASS_WITH_SETUP(KTBenchRow, KTObject, KTBenchRow::setUpClassDescription)
KT_IMPLEMENT_CLASS(KTBenchQualifier, KTQualifier)

namespace {

KTList* makeRows(int count)
{
    KTList* rows = KTList::createWithObjects(nullptr);
    rows->setCapacity(count);
    for (int i = 0; i < count; ++i) {
        auto* row = KTNewObject<KTBenchRow>();
        // 7919 shares no factor with 100,000 or 50, the counts used here, so each name is unique
        // and the order is mixed: of 100,000 rows, row 1 is "row 7919" and row 13 is "row 2947".
        row->_name = KTString::createWithFormat("row %d", (i * 7919) % count);
        row->_name->retain();
        // Sixteen groups give many ties, so the second ordering, by name, matters. As 16 is a
        // multiple of 4, the filter drops groups 0, 4, 8 and 12 whole and keeps twelve groups of
        // 6,250 rows.
        row->_group = i % 16;
        row->_rank = i;
        rows->addObject(row);
        // Gives up the creating reference; from here the list keeps the row alive.
        row->release();
    }
    return rows;
}

} // namespace

static void BM_DisplayGroupSetObjectsWithFilterSortAndSelection(benchmark::State& state)
{
    startUp();
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    const int count = int(state.range(0));
    KTList* rows = makeRows(count);
    KTDisplayGroup* group = KTNewObject<KTDisplayGroup>();
    KTBenchQualifier* qualifier = KTNewObject<KTBenchQualifier>();
    group->setFilterQualifier(qualifier);
    group->setSortOrderings(KTList::createWithObjects(KTSortOrdering::createWithKeyAndDirection(KTSTR("group"), KTSortAscending),
        KTSortOrdering::createWithKeyAndDirection(KTSTR("name"), KTSortDescending), nullptr));
    group->setObjects(rows);
    KTList* selection = KTList::createWithObjects(nullptr);
    // Takes displayed rows 0, 7, 14 up to 6993, so at least 6,994 rows must pass the filter. An
    // argument of 1,000 would leave 750 displayed, too few for this loop.
    for (int i = 0; i < 1000; ++i)
        selection->addObject(group->getDisplayedObjects()->getObjectAtIndex(i * 7));
    // Every setting counts as a change, since the sorted list differs from the
    // filtered one; the selection is checked against the new displayed objects.
    for (auto _ : state) {
        // Selects the same 1,000 again so that each setObjects starts from an equal selection.
        // This call is part of the measured time.
        group->setSelectedObjects(selection);
        group->setObjects(rows);
        benchmark::DoNotOptimize(group->getSelectedObjects()->getCount());
    }
    // Counts the rows handed in, not the three quarters that pass, so the rate is per input row.
    state.SetItemsProcessed(state.iterations() * count);
    group->responderHierarchyWillBeReleased();
    group->release();
    qualifier->release();
    pool->release();
}
BENCHMARK(BM_DisplayGroupSetObjectsWithFilterSortAndSelection)->Arg(100000)->Unit(benchmark::kMillisecond);

static void BM_DisplayGroupValueWriteWith200ControlAssociations(benchmark::State& state)
{
    startUp();
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    KTList* rows = makeRows(50);
    KTDisplayGroup* group = KTNewObject<KTDisplayGroup>();
    group->setObjectClassDescription(KTBenchRow::getClassDescriptionOfClass());
    group->setObjects(rows);
    KTList* associations = KTList::createWithObjects(nullptr);
    const char* keys[] = {"rank", "name", "group"};
    // The keys take turns: 67 associations watch "rank", 67 "name" and 66 "group". The timed write
    // changes "rank" alone.
    for (int i = 0; i < 200; ++i) {
        KTControl* control = KTNewObject<KTControl>();
        KTControlAssoc* association = KTNewObject<KTControlAssoc>();
        association->setObject(control);
        association->bindAspectToKeyOfDisplayGroup(KTSTR("value"), KTString::createWithCString(keys[i % 3]), group);
        association->establishConnection();
        associations->addObject(association);
        association->release();
        control->release();
    }
    int value = 0;
    // Counting up makes each written number differ from the one before, so no pass repeats the
    // last value.
    for (auto _ : state)
        group->takeValueForKeyAtSelectedIndex(KTNumber::createWithIntValue(++value), KTSTR("rank"));
    for (int i = 0; i < associations->getCount(); ++i) {
        auto* association = static_cast<KTControlAssoc*>(associations->getObjectAtIndex(i));
        // Connections are broken before unbinding, and both happen while the group still exists.
        association->breakConnection();
        association->unbind();
    }
    group->responderHierarchyWillBeReleased();
    group->release();
    pool->release();
}
BENCHMARK(BM_DisplayGroupValueWriteWith200ControlAssociations)->Unit(benchmark::kMicrosecond);

// Supplies main, so this source builds into a program of its own.
BENCHMARK_MAIN();
