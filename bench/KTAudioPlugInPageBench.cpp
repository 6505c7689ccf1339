// The plug-in preference page over a catalogue of 2,000 descriptions:
// sorting the list anew by another column (as a header click does) and
// redrawing the page, and a redraw alone. The page is drawn into a window
// that is never shown.
#include "KTAudio/Base/KTAudioStartUp.h"
#include "KTAudio/PlugIns/KTAudioPlugInBinary.h"
#include "KTAudio/PlugIns/KTAudioPlugInDescription.h"
#include "KTAudio/UserInterface/KTAudioUserInterfaceStartUp.h"
#include "KTAudio/UserInterface/Preferences/KTAudioPlugInPrefCtrl.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/KTUserInterfaceStartUp.h"
#include "KTUserInterface/Preferences/KTPreferencesPanel.h"
#include "KTUserInterface/Tables/KTTableColumn.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include <stdlib.h>

namespace {

// Times work on the plug-in preference page against a made-up catalogue in a temporary preferences
// file. makeCatalogue builds the descriptions; withPage stores them under the known plug-ins key,
// opens the page in a headless panel and hands page and root view to the body it was given, once
// per timed pass. The two benchmarks differ just in that body. Preferences, current appearance,
// catalogue and main loop are process-wide, so withPage sets them up before the page exists and
// puts them back or clears them after its loop.
constexpr int kDescriptions = 2000;

// A catalogue of descriptions with mixed-case titles and makers, every verdict.
KTList* makeCatalogue()
{
    KTList* list = KTList::createWithObjects(nullptr);
    const char* makers[] = {"acme", "Brevant", "cosmic Audio", "Delta"};
    for (int i = 0; i < kDescriptions; ++i) {
        KTRef<KTAudioPlugInDescription> d = KTRef<KTAudioPlugInDescription>::adopt(KTNewObject<KTAudioPlugInDescription>());
        // 7919 shares no factor with 2,000, so the numbers run through 0 to 1999 without a repeat,
        // out of order: i = 1 gives "plug-in 01919" and i = 2 gives "Plug-In 01838". A sort by
        // title therefore has real work to do.
        KTString* title = KTString::createWithFormat(i % 2 ? "plug-in %05d" : "Plug-In %05d", (i * 7919) % kDescriptions);
        d->setBinary(KTAudioPlugInBinary::createWithParameters(KTAudioPlugInKindInternal, KTString::createWithFormat("bench/%d", i), title,
            KTSTR("1.0")));
        d->_setIdentifier(KTString::createWithFormat("bench %d", i));
        d->_setTitle(title);
        // Maker and validation state both follow i % 4, so they move in step: 500 descriptions for
        // each pair. Sorting by manufacturer thus meets long runs of equal keys.
        d->_setManufacturer(KTString::createWithCString(makers[i % 4]));
        d->_setKind(KTAudioPlugInKindInternal);
        // One in five is an instrument, which makes 400 of the 2,000.
        d->_setType(i % 5 ? KTAudioPlugInTypeEffect : KTAudioPlugInTypeInstrument);
        d->setValidationState(i % 4);
        list->addObject(d.get());
    }
    return list;
}

template <class Body>
void withPage(benchmark::State& state, Body&& body)
{
    // The comma expression runs the start-up calls in order, the foundation first, and the static
    // keeps later calls of withPage from repeating them.
    static bool started = (KTFoundationStartUp(), KTRegisterAudioClasses(), KTRegisterUserInterfaceClasses(),
        KTRegisterAudioUserInterfaceClasses(), true);
    (void)started;
    KTScopedAutoreleasePool pool;
    // mkdtemp writes the folder's real name over the six X's, so this has to be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/zephra-plugin-page-bench-XXXXXX";
    const std::filesystem::path folder = mkdtemp(pattern);
    KTPreferences::_resetDefaultPreferences();
    KTPreferences::setDefaultFilePath(KTFilePathForSystemPath((folder / "Preferences").c_str()));
    KTPreferences::getDefaultPreferences()->setObjectForKey(makeCatalogue(), KTSTR("KTAudioKnownPlugIns2"));
    KTAudioPlugInDescription::_releaseCatalogue();
    // Kept so that the main loop found on entry can be set again once the headless one is gone.
    KTMainLoop* previous = KTMainLoop::getMainLoop();
    std::unique_ptr<KTEventLoop> loop = KTEventLoop::createHeadless();
    loop->install();
    {
        // The inner block ends the lives of page, panel and appearance while the headless loop
        // still exists.
        KTRef<KTAppearance> appearance = KTRef<KTAppearance>::adopt(KTNewObject<KTAppearance>());
        KTAppearance::setCurrentAppearance(appearance.get());
        KTRef<KTPreferencesPanel> panel = KTRef<KTPreferencesPanel>::adopt(KTNewObject<KTPreferencesPanel>());
        panel->setWindowWidth(600);
        panel->makeWindow();
        panel->getWindow()->setContentSize(KTMakeSize(600, 400));
        KTRef<KTAudioPlugInPrefCtrl> page = KTRef<KTAudioPlugInPrefCtrl>::adopt(KTNewObject<KTAudioPlugInPrefCtrl>());
        page->addViewsToPreferencesController(panel.get(), KTMakeRect(26, 42, 548, 340));
        KTRootView* root = panel->getWindow()->getRootView();
        // One drawing ahead of the loop keeps the cost of the first display out of the times.
        root->display();
        for (auto _ : state) {
            // Temporary objects of a pass are let go within it, so they don't pile up over a long
            // run.
            KTScopedAutoreleasePool step;
            body(page.get(), root);
        }
        // Reports how many rows the page really held, so a time can be read against its list size.
        state.counters["rows"] = double(page->getDescriptions()->getCount());
        page->removeViewsFromPreferencesController();
        KTAppearance::setCurrentAppearance(nullptr);
    }
    loop.reset();
    KTMainLoop::setMainLoop(previous);
    KTAudioPlugInDescription::_releaseCatalogue();
    KTPreferences::_resetDefaultPreferences();
    // With an error code passed, a failed removal doesn't throw and end the run.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// Title and manufacturer in turn, each ascending then descending.
void BM_SortAndRedrawTwoThousandPlugIns(benchmark::State& state)
{
    int step = 0;
    withPage(state, [&](KTAudioPlugInPrefCtrl* page, KTRootView* root) {
        // Steps 0 and 1 sort by title, 2 and 3 by manufacturer; step 5 gives 5 % 4 = 1, so title
        // again, with direction 5 % 2 = 1. Exactly one of the two columns is marked as sorting at
        // a time.
        const bool byTitle = step % 4 < 2;
        page->getTitleColumn()->setIsSorting(byTitle);
        page->getManufacturerColumn()->setIsSorting(!byTitle);
        (byTitle ? page->getTitleColumn() : page->getManufacturerColumn())->setSortOrderDirection(step % 2);
        ++step;
        page->_reloadDescriptions();
        root->display();
    });
}
BENCHMARK(BM_SortAndRedrawTwoThousandPlugIns)->Unit(benchmark::kMillisecond);

void BM_RedrawTwoThousandPlugIns(benchmark::State& state)
{
    withPage(state, [](KTAudioPlugInPrefCtrl*, KTRootView* root) { root->display(); });
}
BENCHMARK(BM_RedrawTwoThousandPlugIns)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
