// Bound tables: one value write in a display group of 10,000 objects that a
// table shows through a table association and five column associations, and
// "KTSelectAll" on that table, where every row notifies and the association
// copies the whole selection into the group.
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"
#include "KTUserInterface/Bindings/KTTableColumnAssoc.h"
#include "KTUserInterface/Bindings/KTTableViewAssoc.h"
#include "KTUserInterface/KTUserInterfaceStartUp.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Tables/KTTableColumn.h"
#include "KTUserInterface/Tables/KTTableView.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Times a table that is bound to a large display group, once for a single changed value and once
// for a change of the whole selection. BoundTable wires records, group, table and associations
// together in its constructor and takes the wiring apart in its destructor. Each benchmark keeps
// it in an inner scope, so that it is gone before the outer pool is released. Autoreleased objects
// of an iteration go with an inner pool.
void startUp()
{
    static bool started = (KTFoundationStartUp(), KTRegisterUserInterfaceClasses(), true);
    (void)started;
}

class KTBenchRecord : public KTObject {
    KT_DECLARE_CLASS(KTBenchRecord)
public:
    void releaseObjects() override
    {
        KTReleaseAndClear(_name);
        KTObject::releaseObjects();
    }
    // Registers the members with the class description, through which the group reaches them by
    // key. The columns bind to the names without the underscore, such as "name" for _name.
    static void setUpClassDescription(KTClassDescription* d)
    {
        KT_ATTRIBUTE_MEMBER(d, KTBenchRecord, _name);
        KT_ATTRIBUTE_MEMBER(d, KTBenchRecord, _a);
        KT_ATTRIBUTE_MEMBER(d, KTBenchRecord, _b);
        KT_ATTRIBUTE_MEMBER(d, KTBenchRecord, _c);
        KT_ATTRIBUTE_MEMBER(d, KTBenchRecord, _d);
    }
    KTString* _name = nullptr;
    int32_t _a = 0;
    int32_t _b = 0;
    int32_t _c = 0;
    int32_t _d = 0;
};

} // namespace

KT_IMPLEMENT_CLASS_WITH_SETUP(KTBenchRecord, KTObject, KTBenchRecord::setUpClassDescription)

namespace {

constexpr int kRecords = 10000;

// A table of five bound columns over a group of kRecords records.
struct BoundTable {
    // The associations are connected first and the records set last, so the records reach a table
    // that is already bound.
    BoundTable()
    {
        group->setObjectClassDescription(KTBenchRecord::getClassDescriptionOfClass());
        // The select-all benchmark empties the selection between its passes, which relies on this.
        group->setEmptySelectionAllowed(true);
        KTList* records = KTList::createWithObjects(nullptr);
        records->setCapacity(kRecords);
        for (int i = 0; i < kRecords; ++i) {
            auto* record = KTNewObject<KTBenchRecord>();
            record->_name = KTString::createWithFormat("record %d", i);
            // The string comes back autoreleased and is stored straight into the member, so it is
            // retained by hand; releaseObjects() gives that reference up.
            record->_name->retain();
            record->_a = i;
            records->addObject(record);
            // Gives up the creator's reference and leaves the record to the list.
            record->release();
        }
        table->setMultipleSelectionAllowed(true);
        tableAssociation->setObject(table.get());
        tableAssociation->bindAspectToKeyOfDisplayGroup(KTSTR("displayGroup"), nullptr, group.get());
        tableAssociation->establishConnection();
        for (const char* key : {"name", "a", "b", "c", "d"}) {
            KTTableColumn* column = table->addTableColumnWithTitle(KTString::createWithCString(key), 80);
            // The vector owns the associations, which have to last until the destructor
            // disconnects them.
            columns.push_back(KTRef<KTTableColumnAssoc>::adopt(KTNewObject<KTTableColumnAssoc>()));
            columns.back()->setObject(column);
            columns.back()->bindAspectToKeyOfDisplayGroup(KTSTR("value"), KTString::createWithCString(key), group.get());
            columns.back()->establishConnection();
        }
        group->setObjects(records);
    }
    // Disconnects and unbinds while the table and the group are still alive; the members
    // themselves are destroyed only after this body.
    ~BoundTable()
    {
        for (auto& column : columns) {
            column->breakConnection();
            column->unbind();
        }
        tableAssociation->breakConnection();
        tableAssociation->unbind();
        group->responderHierarchyWillBeReleased();
    }

    // Members are destroyed in reverse order, so the group, declared first, outlasts the table and
    // the associations that refer to it.
    KTRef<KTDisplayGroup> group = KTRef<KTDisplayGroup>::adopt(KTNewObject<KTDisplayGroup>());
    KTRef<KTTableView> table = KTRef<KTTableView>::adopt(KTNewObject<KTTableView>());
    KTRef<KTTableViewAssoc> tableAssociation = KTRef<KTTableViewAssoc>::adopt(KTNewObject<KTTableViewAssoc>());
    std::vector<KTRef<KTTableColumnAssoc>> columns;
};

} // namespace

static void BM_BoundTableValueWrite(benchmark::State& state)
{
    startUp();
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    {
        BoundTable bound;
        // The write below goes to the selected index, so one object must be selected first; this
        // is the record at 5,000.
        bound.group->setSelectedObject(bound.group->getDisplayedObjects()->getObjectAtIndex(kRecords / 2));
        int round = 0;
        for (auto _ : state) {
            KTAutoreleasePool* inner = KTNewObject<KTAutoreleasePool>();
            // The rising number makes each value differ from the one before, so no write repeats
            // the stored name.
            bound.group->takeValueForKeyAtSelectedIndex(KTString::createWithFormat("renamed %d", ++round), KTSTR("name"));
            inner->release();
        }
        benchmark::DoNotOptimize(bound.table->getNumberOfRows());
    }
    pool->release();
}
BENCHMARK(BM_BoundTableValueWrite)->Unit(benchmark::kMicrosecond);

static void BM_BoundTableSelectAll(benchmark::State& state)
{
    startUp();
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    {
        BoundTable bound;
        // createWithName() hands back an object the caller does not own, so the KTRef takes a
        // reference of its own for the length of the loop.
        KTRef<KTAction> selectAll = KTRef<KTAction>::retain(KTAction::createWithName(KTSTR("KTSelectAll")));
        for (auto _ : state) {
            state.PauseTiming();
            // Emptied off the clock, so that each timed pass selects from nothing; otherwise later
            // passes would find the rows already selected.
            bound.group->setSelectedObjects(KTList::getEmptyList());
            state.ResumeTiming();
            KTAutoreleasePool* inner = KTNewObject<KTAutoreleasePool>();
            bound.table->handleAction(selectAll.get());
            inner->release();
        }
        // Checks the result of the last pass, so a select-all that never reached the group is
        // reported as an error and not as a fast time.
        if (bound.group->getSelectedObjects()->getCount() != kRecords)
            state.SkipWithError("the group did not take the whole selection");
    }
    pool->release();
}
BENCHMARK(BM_BoundTableSelectAll)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
