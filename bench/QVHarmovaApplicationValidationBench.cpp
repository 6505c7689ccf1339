// The automatic enabling of the family's whole menu bar: every item of every
// menu asks the responder chain, which ends at the family application's
// validation, with a note editor's document current and all its notes
// selected. One iteration is one enabling of the bar, as after each event.
#include "QVCommonUserInterfaceBenchSupport.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "Common/UserInterface/Documents/QVArrangementDocument.h"
#include "Common/UserInterface/EditorWindows/QVHrmvViewController.h"
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"
#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// The items below a menu that carry an action, counted through the submenus.
int countActionItems(KTMenu* menu)
{
    // A null menu counts as zero through the loop condition. An item with a submenu adds what lies
    // below it and is not counted itself, even if it has an action: a submenu with three action
    // items adds 3, not 4.
    int count = 0;
    for (int i = 0; menu && i < menu->getItemCount(); ++i) {
        KTMenuItem* item = menu->getItemAtIndex(i);
        count += item->getSubmenu() ? countActionItems(item->getSubmenu()) : item->getActionName() ? 1 : 0;
    }
    return count;
}

// Sets up everything the validation looks at, an application with its menu bar, a document and an
// editor with a selection, and holds it unchanged while the bar is enabled again and again.
struct MenuBarWithSelection {
    MenuBarWithSelection()
    {
        startCommonUserInterfaceBench();
        loop = KTEventLoop::createHeadless();
        loop->install();
        pool = KTNewObject<KTAutoreleasePool>();
        char pattern[] = "/tmp/validation-bench-XXXXXX";
        folder = mkdtemp(pattern);
        // Comes before the application is created, so that preferences it reads or writes by
        // default belong to the temporary folder.
        KTPreferences::setDefaultFilePath(KTFilePathForSystemPath((folder + "/bench.prefs").c_str()));
        application = KTNewObject<QVHarmovaApplication>();
        application->initTimeManager();
        device = KTNewObject<KTAudioNullDevice>();
        KTAudioDevice::setDefaultDevice(device);
        // The bar is built before the document and the editor exist; the timed enabling looks at
        // them later.
        application->setupMainMenu();
        document = KTNewObject<QVArrangementDocument>();
        // A new document is expected to have a track at index 0 already; none is added here.
        QVMelody* melody = document->getArrangement()->getTrackAtIndex(0)->getMelody();
        for (int i = 0; i < 64; ++i) {
            QVMelodyNote* note = KTNewObject<QVMelodyNote>();
            // 64 notes of half a second fill 32 seconds. Each starts where the one before ends,
            // and the last value repeats after 24 notes.
            note->initWithValues(i * 0.5, i * 0.5, (i + 1) * 0.5, 4800 + 100 * (i % 24));
            melody->_insertNoteAtIndex(note, i);
            note->release();
        }
        controller = KTNewObject<QVHrmvViewController>();
        KTWindow* window = controller->makeWindowWithStyle(0);
        document->_addWindowController(controller);
        view = KTNewObject<QVHrmvView>();
        window->addView(view);
        controller->setHrmvView(view);
        // The editor becomes current before its notes are selected, and both have to be in place
        // before the first enabling.
        application->setCurrentHrmvViewController(controller);
        KTCatchException([&] { view->_selectAll(); });
        // Counted once, as nothing changes the menus until the destructor.
        items = countActionItems(application->getMainMenu());
    }
    // Detaches the editor from the application before closing it, and empties the menu while the
    // application still exists. The pool follows the explicit releases, and the loop outlives the
    // pool.
    ~MenuBarWithSelection()
    {
        application->setCurrentHrmvViewController(nullptr);
        application->getMainMenu()->removeAllItems();
        controller->close();
        controller->release();
        view->release();
        document->release();
        KTAudioDevice::_resetDevices();
        device->release();
        application->release();
        pool->release();
        loop.reset();
        std::filesystem::remove_all(folder);
    }
    std::unique_ptr<KTEventLoop> loop;
    KTAutoreleasePool* pool = nullptr;
    QVHarmovaApplication* application = nullptr;
    KTAudioNullDevice* device = nullptr;
    QVArrangementDocument* document = nullptr;
    QVHrmvViewController* controller = nullptr;
    QVHrmvView* view = nullptr;
    std::string folder;
    int items = 0;
};

void BM_EnableTheFamilyMenuBarWithASelection(benchmark::State& state)
{
    // Built outside the loop, so that the set-up is not timed.
    MenuBarWithSelection bar;
    for (auto _ : state) {
        // Frees the temporaries of each enabling at once, so that memory does not grow with the
        // number of iterations.
        KTScopedAutoreleasePool inner;
        bar.application->getMainMenu()->autoenableItems();
    }
    state.counters["items"] = bar.items;
    // Divides by CPU time, as real time is not asked for: 200 items enabled 1,000 times in 2
    // seconds give 100,000 per second. The counter above is a plain number.
    state.counters["items_per_second"] = benchmark::Counter(double(bar.items) * double(state.iterations()), benchmark::Counter::kIsRate);
}
// A single enabling of the bar is short, hence microseconds.
BENCHMARK(BM_EnableTheFamilyMenuBarWithASelection)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
