// A table of 100,000 rows and 5 columns in a scroll view 40 rows high:
// reloading it and drawing the visible page once, and scrolling it a page
// at a time. Reports the time and the data-source calls per iteration (a
// page asks about 200 cells, never the 500,000 of the whole table).
// Selecting all of 10,000 rows one by one, each notifying its delegate; and
// sizing 50 columns to a visible width 2,000 pixels wider, a pixel per step.
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Tables/KTTableColumn.h"
#include "KTUserInterface/KTUserInterfaceStartUp.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Tables/KTTableView.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Views/KTScrollView.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Divides evenly by kVisibleRows into 2,500 pages, which BM_ScrollOnePageDown relies on: its last
// page, 2,499, ends at row 2499 * 40 + 39 = 99,999, the last row.
constexpr int kRows = 100000;
constexpr int kColumns = 5;
constexpr int kVisibleRows = 40;

// Serves one table as data source and delegate at once, so that a single object holds both
// counters. Rows are made on demand from their index, and nothing is stored per row.
class CountingSource : public KTObject, public KTTableViewDataSource, public KTTableViewDelegate {
public:
    int getTableViewRowCount(KTTableView*) override { return rows; }
    KTObject* getValueForTableViewRow(KTTableView*, int row, KTTableColumn*) override
    {
        ++calls;
        return KTString::createWithFormat("Row %d", row);
    }
    void tableViewDidChangeSelection(KTTableView*) override { ++selectionChanges; }
    // withTable overwrites this before the first reload, so a benchmark can ask for a smaller
    // table.
    int rows = kRows;
    int64_t calls = 0;
    int64_t selectionChanges = 0;
};

// Builds the headless loop, window, scroll view and table, runs the body once per iteration, and
// takes everything down again in the reverse order. The body gets borrowed pointers that are valid
// only during the call.
template <class Body>
void withTable(benchmark::State& state, Body&& body, int rows = kRows)
{
    // The comma expression runs both start-up calls in order, once per initialisation of this
    // static. Since this is a template and each lambda has its own type, each benchmark body gets
    // its own copy, so the start-up calls must tolerate being repeated within a process.
    static bool started = (KTFoundationStartUp(), KTRegisterUserInterfaceClasses(), true);
    (void)started;
    // Declared first so that it is destroyed last: objects left in it may outlive the window and
    // even the loop.
    KTScopedAutoreleasePool pool;
    // Kept so that the process gets its former main loop back at the end, as the next benchmark
    // installs a loop of its own.
    KTMainLoop* previous = KTMainLoop::getMainLoop();
    std::unique_ptr<KTEventLoop> loop = KTEventLoop::createHeadless();
    loop->install();
    {
        KTRef<KTAppearance> appearance = KTRef<KTAppearance>::adopt(KTNewObject<KTAppearance>());
        KTAppearance::setCurrentAppearance(appearance.get());
        KTRef<CountingSource> source = KTRef<CountingSource>::adopt(static_cast<CountingSource*>((new CountingSource)->_initNewObject()));
        source->rows = rows;
        // One unit is added to each row's default height. Were that height 16, the page would be
        // 40 * 17 = 680 high.
        const float height = float(kVisibleRows) * (KTTableView::getDefaultRowHeight() + 1);
        KTRef<KTWindow> window = KTRef<KTWindow>::adopt(KTNewObject<KTWindow>());
        window->initWithStyleMask(KTClosableWindowMask);
        window->setContentSize(KTMakeSize(500, height));
        KTRef<KTScrollView> scroll = KTRef<KTScrollView>::adopt(KTNewObject<KTScrollView>());
        scroll->setFrame(KTMakeRect(0, 0, 500, height));
        KTRef<KTTableView> table = KTRef<KTTableView>::adopt(KTNewObject<KTTableView>());
        // Five columns of 100 make 500, the width of the scroll view.
        for (int i = 0; i < kColumns; ++i)
            table->addTableColumnWithTitle(KTString::createWithFormat("Column %d", i), 100);
        table->setTableViewDataSource(source.get());
        table->setTableViewDelegate(source.get());
        table->reload();
        scroll->setDocumentView(table.get());
        window->addView(scroll.get());
        KTRootView* root = window->getRootView();
        // A full draw before the timing, so that the first iteration doesn't pay for the window's
        // initial drawing. The call counter is zeroed after it for the same reason.
        root->display();
        source->calls = 0;
        int64_t iterations = 0;
        for (auto _ : state) {
            // Each iteration empties its own pool, so temporary objects such as the cell strings
            // don't pile up over a long run. Emptying it is part of the measured time.
            KTScopedAutoreleasePool step;
            body(table.get(), root);
            ++iterations;
        }
        state.counters["data-source calls/iteration"] = iterations ? double(source->calls) / double(iterations) : 0;
        state.counters["selection notices/iteration"] = iterations ? double(source->selectionChanges) / double(iterations) : 0;
        // The table is cut loose from the source before the references go, because the outer pool
        // may keep the table alive longer than the source.
        table->setTableViewDataSource(nullptr);
        table->setTableViewDelegate(nullptr);
        KTAppearance::setCurrentAppearance(nullptr);
    }
    // Reset only after the block above has dropped its references to the window and views, so that
    // they go while their loop still exists.
    loop.reset();
    KTMainLoop::setMainLoop(previous);
}

void BM_ReloadAndDrawOnePage(benchmark::State& state)
{
    // Uses display rather than displayIfNeeded, so the drawing doesn't depend on what the reload
    // marked as needing it.
    withTable(state, [](KTTableView* table, KTRootView* root) {
        table->reload();
        root->display();
    });
}

void BM_ScrollOnePageDown(benchmark::State& state)
{
    // Lives outside the body so that the position carries over from one iteration to the next.
    int page = 0;
    withTable(state, [&](KTTableView* table, KTRootView* root) {
        // Advances before use: the first iteration asks for page 1, that is row 1 * 40 + 39 = 79.
        // After page 2,499 it wraps to page 0, so one step in 2,500 is a jump back to row 39.
        page = (page + 1) % (kRows / kVisibleRows);
        table->scrollRowToVisible(page * kVisibleRows + kVisibleRows - 1);
        root->displayIfNeeded();
    });
}

// Every row is selected extending the selection, and every one notifies.
void BM_SelectAllOf10000Rows(benchmark::State& state)
{
    withTable(
        state,
        [](KTTableView* table, KTRootView*) {
            // The table is fresh for each run but shared by its iterations, so the setting is
            // changed only in the first one.
            if (!table->isMultipleSelectionAllowed())
                table->setMultipleSelectionAllowed(true);
            // Without this, a second iteration would find every row already selected and have
            // nothing left to do.
            table->deselectAllRows();
            // The reference keeps the action alive while the table handles it, whatever happens to
            // the pool meanwhile.
            KTRef<KTAction> selectAll = KTRef<KTAction>::retain(KTAction::createWithName(KTSTR("KTSelectAll")));
            table->handleAction(selectAll.get());
        },
        10000);
}

// 50 columns of 20 (limits 20 and 2,000) in a clip view 2,000 wider than
// they are: the sizing grows them a pixel per step, 2,000 steps.
void BM_SizeFiftyColumnsToFit(benchmark::State& state)
{
    static bool started = (KTFoundationStartUp(), KTRegisterUserInterfaceClasses(), true);
    (void)started;
    KTScopedAutoreleasePool pool;
    constexpr int kSizedColumns = 50;
    constexpr float kStartWidth = 20;
    KTRef<KTScrollView> scroll = KTRef<KTScrollView>::adopt(KTNewObject<KTScrollView>());
    // 50 * 20 + 2000 = 3,000 wide. Shared evenly, the extra 2,000 gives each column 40 more, to
    // 60, far below the upper limit.
    scroll->setFrame(KTMakeRect(0, 0, kSizedColumns * kStartWidth + 2000, 300));
    KTRef<KTTableView> table = KTRef<KTTableView>::adopt(KTNewObject<KTTableView>());
    table->setAutoresizesAllColumnsToFit(false);
    // No horizontal spacing, so that the column widths alone make up the total compared with the
    // clip view.
    table->setIntercellSpacing(KTMakeSize(0, 1));
    for (int i = 0; i < kSizedColumns; ++i)
        table->addTableColumnWithTitle(KTString::createWithFormat("Column %d", i), kStartWidth);
    scroll->setDocumentView(table.get());
    // The clip view may be narrower than the scroll view by its borders.
    const float grown = scroll->getClipView()->getBounds().width - kSizedColumns * kStartWidth;
    for (auto _ : state) {
        // Putting the columns back to 20 is kept out of the measured time. It is needed because
        // columns that already fill the clip view leave nothing to grow.
        state.PauseTiming();
        for (int i = 0; i < kSizedColumns; ++i)
            table->getTableColumnAtIndex(i)->setWidth(kStartWidth);
        state.ResumeTiming();
        table->sizeColumnsToFit();
    }
    // This is the room available, worked out before the loop, not a measurement of the columns.
    // Compare it with the total width below, which is read after the last sizing: if the columns
    // fill the view, the total is 1,000 more.
    state.counters["pixels grown"] = grown;
    state.counters["total width"] = table->getColumnWidth();
}

BENCHMARK(BM_ReloadAndDrawOnePage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollOnePageDown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectAllOf10000Rows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SizeFiftyColumnsToFit)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
