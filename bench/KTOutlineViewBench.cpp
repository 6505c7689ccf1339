// An outline of 1,000 top-level items with 9 subitems each (10,000 nodes):
// expanding all 1,000 items one by one, and reloading the fully expanded
// tree, which expands every item again. Each iteration starts from the state
// the other one leaves.
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/KTUserInterfaceStartUp.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Tables/KTOutlineView.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

// Times expanding and reloading an outline fed by a fixed two-level tree. withOutline builds the
// surroundings a view needs (a headless event loop, an appearance, the data source and the
// outline), runs the given body once per iteration, and takes everything down in reverse. The tree
// itself never changes during a run; the bodies only change which rows are expanded.
constexpr int kTopLevel = 1000;
constexpr int kSubitems = 9;

// Serves the tree from two containers: top owns the first-level items, and subitems maps each of
// them to its list of children. build must run once before the outline asks for anything.
class TreeSource : public KTObject, public KTOutlineViewDataSource {
public:
    void build()
    {
        top = KTNewObject<KTList>();
        for (int i = 0; i < kTopLevel; ++i) {
            KTString* item = KTString::createWithFormat("Item %d", i);
            top->addObject(item);
            KTList* children = KTNewObject<KTList>();
            for (int j = 0; j < kSubitems; ++j)
                children->addObject(KTString::createWithFormat("Item %d.%d", i, j));
            // The map takes over the reference from KTNewObject, so the list is not released here
            // but in releaseObjects. The key is a bare pointer that stays valid because top holds
            // the item.
            subitems[item] = children;
        }
    }
    void releaseObjects() override
    {
        for (auto& [item, list] : subitems)
            list->release();
        // The keys point to items held by top, so the map is emptied before top lets them go.
        subitems.clear();
        KTReleaseAndClear(top);
        KTObject::releaseObjects();
    }
    KTList* getSubitemsForOutlineViewItem(KTOutlineView*, KTObject* item) override
    {
        // A null item asks for the first level. "Item 3" finds its nine children, while "Item 3.0"
        // is not in the map and gives null, which marks it as a leaf.
        if (!item)
            return top;
        auto found = subitems.find(item);
        return found == subitems.end() ? nullptr : found->second;
    }
    KTObject* getValueForOutlineViewItem(KTOutlineView*, KTObject* item, KTTableColumn*) override { return item; }

    KTList* top = nullptr;
    // Keys compare by address, not by text, so look-ups work only with the very string objects
    // that build created.
    std::map<KTObject*, KTList*> subitems;
};

template <class Body>
void withOutline(benchmark::State& state, Body&& body)
{
    static bool started = (KTFoundationStartUp(), KTRegisterUserInterfaceClasses(), true);
    (void)started;
    KTScopedAutoreleasePool pool;
    KTMainLoop* previous = KTMainLoop::getMainLoop();
    std::unique_ptr<KTEventLoop> loop = KTEventLoop::createHeadless();
    loop->install();
    {
        // The inner block makes the outline, the source and the appearance die, in that order,
        // while the event loop still exists.
        KTRef<KTAppearance> appearance = KTRef<KTAppearance>::adopt(KTNewObject<KTAppearance>());
        KTAppearance::setCurrentAppearance(appearance.get());
        KTRef<TreeSource> source = KTRef<TreeSource>::adopt(static_cast<TreeSource*>((new TreeSource)->_initNewObject()));
        source->build();
        KTRef<KTOutlineView> outline = KTRef<KTOutlineView>::adopt(KTNewObject<KTOutlineView>());
        outline->addTableColumnWithTitle(KTSTR("Name"), 200);
        outline->setOutlineViewDataSource(source.get());
        outline->reload();
        for (auto _ : state) {
            KTScopedAutoreleasePool step;
            body(outline.get());
        }
        state.counters["rows"] = outline->getNumberOfRows();
        // Cuts the view's and the framework's links to the source and the appearance before the
        // references held here are dropped.
        outline->setOutlineViewDataSource(nullptr);
        KTAppearance::setCurrentAppearance(nullptr);
    }
    loop.reset();
    // Puts back the main loop found on entry, so one benchmark leaves no trace for the next.
    KTMainLoop::setMainLoop(previous);
}

void BM_ExpandAThousandItems(benchmark::State& state)
{
    withOutline(state, [&](KTOutlineView* outline) {
        // Collapsing only prepares the next expansion, so it is kept out of the measured time.
        state.PauseTiming();
        outline->collapseAllRows();
        state.ResumeTiming();
        outline->expandAllRows();
    });
}

void BM_ReloadTenThousandNodes(benchmark::State& state)
{
    // The flag lives in the lambda, which withOutline calls again and again as the same object, so
    // the tree is expanded only on the first pass of each run.
    withOutline(state, [first = true](KTOutlineView* outline) mutable {
        if (first)
            outline->expandAllRows();
        first = false;
        outline->reload();
    });
}

BENCHMARK(BM_ExpandAThousandItems)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReloadTenThousandNodes)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
