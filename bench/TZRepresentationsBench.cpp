// Representations of a melody of 5000 notes: dragging one note (invalidate,
// collect, mark and draw per event, in a headless window); adapting 5000
// items shown with 10 types after one split; a rubber band over 5000 items
// with four types, per item; hover hit tests at random points.
#include "QVCommonUserInterfaceBenchSupport.h"

#include "Common/Model/Melody/TZDisplayedItem.h"
#include "Common/Model/QVCommonModelStartUp.h"
#include "Common/UserInterface/QVCommonUserInterfaceStartUp.h"
#include "Common/UserInterface/Representations/TZDisplayRep.h"
#include "Common/UserInterface/Representations/TZRepresentationTypes.h"
#include "Common/UserInterface/Representations/TZRepresentationView.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/KTUserInterfaceStartUp.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Builds a synthetic melody and its representations, then times dragging, updating, selecting and
// hit testing on them. BenchItem holds the data, a child list and a frame, and BenchRep answers
// the base class's hooks from it: which children to show, what object shows each one, and where it
// lies. makeMelody and makeRoot set up this pair before each timed loop. The benchmarks change
// items directly and then call invalidate or updateSubRepresentations, since a plain write to a
// frame or list tells the representations nothing. Each benchmark ends by disposing of the
// melody's representations.
constexpr int kNotes = 5000;

// A melody and its notes are both of this class; a note simply keeps an empty child list. The item
// owns the list from initObject to releaseObjects, so it must be created through _initNewObject,
// not by new alone.
class BenchItem : public TZDisplayedItem {
public:
    void initObject() override
    {
        TZDisplayedItem::initObject();
        children = KTNewObject<KTList>();
    }
    void releaseObjects() override
    {
        // The subclass lets go of its own list before the base class tears down the rest, the
        // reverse of initObject.
        KTReleaseAndClear(children);
        TZDisplayedItem::releaseObjects();
    }
    KTList* children = nullptr;
    _KTRect frame = {0, 0, 0, 0};
};

// Shows its item's children with every type; a note of type t sits t pixels
// lower than its item's frame; draws a filled rectangle.
class BenchRep : public TZDisplayRep {
public:
    KTList* _displayedSubItemsForType(KTNumber*) override
    {
        // The type is ignored, so types 8, 9, 10 and 12 each get the same 5000 notes. The cast
        // relies on every displayed item here being a BenchItem.
        return _displayedItem ? static_cast<BenchItem*>(_displayedItem)->children : nullptr;
    }
    TZDisplayRep* _newSubrepForType(KTNumber* type) override
    {
        // The new object is returned without a release, so its first reference passes to the
        // caller.
        auto* rep = static_cast<BenchRep*>((new BenchRep)->_initNewObject());
        rep->setRepresentationType(type);
        return rep;
    }
    void calcRects() override
    {
        _KTRect r = _displayedItem ? static_cast<BenchItem*>(_displayedItem)->frame : KTZeroRect;
        // The offset keeps the types of one note from lying exactly on each other: a type value of
        // 13 moves the rectangle down 3 pixels and 8 moves it 8. Values with the same last digit,
        // such as 8 and 18, do coincide. The root is given no type in makeRoot, hence the null
        // check.
        if (_representationType)
            r.y += float(_representationType->getIntValue() % 10);
        // One rectangle serves for all three, so what is drawn is also what can be selected.
        _appearanceRect = _selectionRect = _newBackgroundRect = r;
    }
    int drawMarkedRepresentations(_KTRect rect) override
    {
        const int drawn = TZDisplayRep::drawMarkedRepresentations(rect);
        // Commits only if the base class reports that something was drawn; the count is passed on
        // unchanged.
        if (drawn > 0)
            commitDrawing();
        return drawn;
    }
    void draw(_KTRect rect) override
    {
        TZDisplayRep::draw(rect);
        if (KTGraphicsContext* context = KTGraphicsContext::getCurrentContext()) {
            context->setColor(KTColor::lightGrayColor());
            // Fills the whole rectangle, not just its overlap with the area asked for.
            context->fillRect(_appearanceRect);
        }
        commitDrawing();
    }
};

// The caller owns the returned item and must adopt or release it.
BenchItem* newItem(_KTRect frame)
{
    auto* item = static_cast<BenchItem*>((new BenchItem)->_initNewObject());
    item->frame = frame;
    return item;
}

// A melody of kNotes notes in rows of 100, 8 x 6 pixels, 10 apart.
KTRef<BenchItem> makeMelody()
{
    KTRef<BenchItem> melody = KTRef<BenchItem>::adopt(newItem(KTZeroRect));
    for (int i = 0; i < kNotes; ++i) {
        // Note 250 lies at x 500, y 20. The last, 4999, lies at 990, 490 and ends at 998, 496,
        // just inside the 1000 x 500 view of the drag benchmark.
        BenchItem* note = newItem(KTMakeRect(float(i % 100) * 10, float(i / 100) * 10, 8, 6));
        melody->children->addObject(note);
        // Drops the reference from newItem, leaving the list to hold the note.
        note->release();
    }
    return melody;
}

KTRef<BenchRep> makeRoot(BenchItem* melody, std::initializer_list<int> types, TZRepresentationView* view = nullptr)
{
    KTRef<BenchRep> root = KTRef<BenchRep>::adopt(static_cast<BenchRep*>((new BenchRep)->_initNewObject()));
    // The item comes before the types, because without a displayed item _displayedSubItemsForType
    // has no children to give.
    melody->addRepresentation(root.get());
    if (view)
        view->addRepresentation(root.get());
    // The null pointer is the end marker of the argument list, so this makes an empty list.
    KTList* typeList = KTList::createWithObjects(nullptr);
    for (int t : types)
        typeList->addObject(TZRepresentationTypes::si()->representationTypeFor(t));
    root->setSubRepresentationTypes(typeList);
    return root;
}

void BM_DragOneOfManyRepresentations(benchmark::State& state)
{
    startCommonUserInterfaceBench();
    KTScopedAutoreleasePool pool;
    // The current main loop is remembered because the headless one replaces it for this benchmark
    // only.
    KTMainLoop* previous = KTMainLoop::getMainLoop();
    std::unique_ptr<KTEventLoop> loop = KTEventLoop::createHeadless();
    loop->install();
    {
        KTRef<KTWindow> window = KTRef<KTWindow>::adopt(KTNewObject<KTWindow>());
        window->initWithStyleMask(KTClosableWindowMask);
        window->setContentSize(KTMakeSize(1000, 500));
        KTRef<TZRepresentationView> view = KTRef<TZRepresentationView>::adopt(KTNewObject<TZRepresentationView>());
        view->setFrame(KTMakeRect(0, 0, 1000, 500));
        view->setAutosizeToRepresentations(false);
        window->addView(view.get());
        KTRef<BenchItem> melody = makeMelody();
        KTRef<BenchRep> root = makeRoot(melody.get(), {8}, view.get());
        // The first full drawing happens before timing starts, so the loop measures the cost of
        // one moved note.
        window->displayContent();
        window->displayContentIfNeeded();
        auto* dragged = static_cast<BenchItem*>(melody->children->getObjectAtIndex(kNotes / 2));
        int step = 0;
        for (auto _ : state) {
            KTScopedAutoreleasePool eventPool;
            // Note 2500 starts at x 0 and then runs from 400 to 599 in steps of one pixel before
            // jumping back to 400. Its y stays 250, so it passes over other notes of its row.
            dragged->frame.x = float(400 + (step++ % 200));
            dragged->invalidate(TZInvalidPosition);
            window->displayContentIfNeeded();
        }
        state.counters["events/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
        melody->disposeRepresentations();
    }
    // The inner block has ended, so the local references to window, view, melody and root are gone
    // before the loop is destroyed.
    loop.reset();
    KTMainLoop::setMainLoop(previous);
}
BENCHMARK(BM_DragOneOfManyRepresentations)->Unit(benchmark::kMicrosecond);

void BM_UpdateTenTypesAfterOneSplit(benchmark::State& state)
{
    startCommonUserInterfaceBench();
    KTScopedAutoreleasePool pool;
    KTRef<BenchItem> melody = makeMelody();
    KTRef<BenchRep> root = makeRoot(melody.get(), {8, 9, 10, 12, 13, 14, 15, 16, 18, 19});
    // This reference keeps the extra note alive while it is out of the list, so the same object
    // serves every iteration.
    KTRef<BenchItem> half = KTRef<BenchItem>::adopt(newItem(KTMakeRect(500, 250, 4, 6)));
    for (auto _ : state) {
        KTScopedAutoreleasePool eventPool;
        // The split adds a note in the middle; undoing it takes it out again.
        melody->children->insertObjectAtIndex(half.get(), kNotes / 2);
        root->updateSubRepresentations();
        // Removal is by identity, and it brings the list back to 5000 notes so that each iteration
        // starts from the same state.
        melody->children->removeObjectIdenticalTo(half.get());
        root->updateSubRepresentations();
    }
    // Each iteration makes two updates, one after the insertion and one after the removal.
    state.counters["updates/s"] = benchmark::Counter(2 * double(state.iterations()), benchmark::Counter::kIsRate);
    melody->disposeRepresentations();
}
BENCHMARK(BM_UpdateTenTypesAfterOneSplit)->Unit(benchmark::kMillisecond);

void BM_RubberBandOverFourTypesPerItem(benchmark::State& state)
{
    startCommonUserInterfaceBench();
    KTScopedAutoreleasePool pool;
    KTRef<BenchItem> melody = makeMelody();
    KTRef<BenchRep> root = makeRoot(melody.get(), {8, 9, 10, 12});
    root->setSelectAllRepsOfItem(true);
    // Four types are shown but only two are passed to the selection; setSelectAllRepsOfItem is on
    // as well.
    KTList* types = KTList::createWithObjects(TZRepresentationTypes::si()->representationTypeFor(8),
        TZRepresentationTypes::si()->representationTypeFor(9), nullptr);
    int step = 0;
    for (auto _ : state) {
        KTScopedAutoreleasePool eventPool;
        // The band grows and shrinks as a drag would.
        const float size = float(50 + (step++ % 40) * 10);
        // The corner stays at 100, 50 while the side goes from 50 to 440 in steps of 10, then
        // starts again at 50. At its largest the band reaches 540, 490.
        benchmark::DoNotOptimize(root->selectSubRepresentationsInRect(KTMakeRect(100, 50, size, size), types));
    }
    melody->disposeRepresentations();
}
BENCHMARK(BM_RubberBandOverFourTypesPerItem)->Unit(benchmark::kMillisecond);

void BM_HoverHitTests(benchmark::State& state)
{
    startCommonUserInterfaceBench();
    KTScopedAutoreleasePool pool;
    KTRef<BenchItem> melody = makeMelody();
    KTRef<BenchRep> root = makeRoot(melody.get(), {8, 13});
    uint32_t seed = 12345;
    int64_t hits = 0;
    for (auto _ : state) {
        // Unsigned overflow wraps, which this generator relies on. The fixed seed gives the same
        // points on every run: the first value is 87,628,868, which makes the point 300, 334. The
        // shifts skip the lowest bits, which repeat with short periods.
        seed = seed * 1664525u + 1013904223u;
        if (root->getRepresentationAtPoint(KTMakePoint(float((seed >> 8) % 1000), float((seed >> 18) % 500))))
            ++hits;
    }
    // Guards against dividing by zero when no iteration ran.
    state.counters["hit ratio"] = state.iterations() ? double(hits) / double(state.iterations()) : 0;
    melody->disposeRepresentations();
}
BENCHMARK(BM_HoverHitTests)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
