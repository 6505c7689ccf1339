// The arrangement window over an arrangement of 500 tracks of 20 notes in a
// headless window: each iteration redraws the whole window, the bands of
// every track and the column of their headers.
#include "QVCommonUserInterfaceBenchSupport.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "Common/UserInterface/Documents/QVArrangementDocument.h"
#include "Common/UserInterface/EditorWindows/QVArrangementController.h"
#include "Common/UserInterface/MelodyViews/QVArrangementView.h"
#include "Common/UserInterface/Rulers/QVArrangeVertiRulerView.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Definitions/KTUIDLoader.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// Measures a full redraw of a large arrangement window. A scene object starts the toolkit, points
// the preferences at a temporary folder, fills a document with tracks and notes and opens its
// window, and its destructor undoes this in a fixed order. The benchmark then only marks the band
// view and the header ruler dirty and has the window draw them, so the set-up stays outside the
// timed loop.
constexpr int kArrangementTracks = 500;
constexpr int kNotesPerTrack = 20;

struct ArrangementWindowScene {
    ArrangementWindowScene()
    {
        // The benchmark library may call the benchmark function several times to settle its
        // iteration count, so scenes can follow one another in one process. Registration and the
        // search path are therefore behind statics, while everything below is made anew for each
        // scene.
        startCommonUserInterfaceBench();
        // The window's inspector reads its definitions through the loader,
        // which looks in its own search paths, not in the application's.
        static const bool searched = (KTUIDLoader::addSearchPath(KTFilePathForSystemPath(ZEPHRA_RESOURCES_DIR)), true);
        (void)searched;
        // The window reads its panes and header width from a store of its own.
        char pattern[] = "/tmp/arrangement-window-bench-XXXXXX";
        folder = mkdtemp(pattern);
        // Set before the application and the window exist, so that they find this store from the
        // start.
        KTPreferences::setDefaultFilePath(KTFilePathForSystemPath((folder + "/preferences.plist").c_str()));
        loop = KTEventLoop::createHeadless();
        loop->install();
        application = KTNewObject<QVHarmovaApplication>();
        application->registerResourceDirectory(KTFilePathForSystemPath(ZEPHRA_RESOURCES_DIR));
        document = KTNewObject<QVArrangementDocument>();
        QVArrangement* arrangement = document->getArrangement();
        // Tracks a new document already has count towards the 500: one that starts with a single
        // track gets 499 more.
        while (arrangement->getTracks()->getCount() < kArrangementTracks)
            arrangement->addTrack();
        for (int t = 0; t < kArrangementTracks; ++t) {
            QVMelody* melody = arrangement->getTrackAtIndex(t)->getMelody();
            for (int i = 0; i < kNotesPerTrack; ++i) {
                auto* note = KTNewObject<QVMelodyNote>();
                // Tracks are staggered by 0.1 s and notes follow every 0.5 s, each 0.4 s long.
                // Note 2 of track 3 runs from 1.3 to 1.7 s, and the last note of the last track
                // ends at 59.8 s.
                const double start = t * 0.1 + i * 0.5;
                // Pitches run from 4800 to 7100 in steps of 100. Note 5 of track 30 gets 4800 +
                // 100 * (35 % 24) = 5900.
                note->initWithValues(start, start, start + 0.4, 4800 + 100 * ((t + i) % 24));
                note->setMaximumEnergy(0.5f, start);
                melody->_insertNoteAtIndex(note, i);
                note->release();
            }
        }
        controller = document->openArrangementController();
        // This reference is the scene's own and is given back in the destructor. The window and
        // the view are borrowed from the controller and are not released.
        controller->retain();
        window = controller->getWindow();
        window->orderFront();
        view = controller->getArrangementView();
        view->adaptTracksToArrangement();
    }
    ~ArrangementWindowScene()
    {
        controller->close();
        controller->release();
        document->willRemoveFromApplication();
        document->release();
        application->release();
        // Reset by hand because a member would otherwise be destroyed only after the destructor's
        // body, when the preferences and their folder are already gone.
        loop.reset();
        KTPreferences::_resetDefaultPreferences();
        std::filesystem::remove_all(folder);
    }

    std::string folder;
    std::unique_ptr<KTEventLoop> loop;
    QVHarmovaApplication* application = nullptr;
    QVArrangementDocument* document = nullptr;
    QVArrangementController* controller = nullptr;
    KTWindow* window = nullptr;
    QVArrangementView* view = nullptr;
};

void BM_RedrawTheBandsAndHeadersOf500Tracks(benchmark::State& state)
{
    // Declared before the scene and so destroyed after it, which lets it also collect what the
    // scene's destructor autoreleases.
    KTScopedAutoreleasePool pool;
    ArrangementWindowScene scene;
    for (auto _ : state) {
        KTScopedAutoreleasePool iterationPool;
        scene.view->setNeedsDisplay();
        scene.controller->getTrackRuler()->setNeedsDisplay();
        scene.window->displayContent();
    }
    // Counts tracks, not redraws: 10 iterations report 5,000 items.
    state.SetItemsProcessed(state.iterations() * kArrangementTracks);
}
BENCHMARK(BM_RedrawTheBandsAndHeadersOf500Tracks)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
