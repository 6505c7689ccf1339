// The note editor, 1600 × 1000 pixels, over a melody of 2,000 notes in a
// headless window: the first draw of its visible area (tile images made, then
// the pitch grid drawn), a redraw from the cached tiles, and a vertical zoom
// step, which rescales and re-places every shape. Each is reported with the
// share of a 16 ms frame it takes.
#include "QVEditorViewBenchSupport.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/QVCommonModelStartUp.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "Common/UserInterface/Documents/QVArrangementDocument.h"
#include "Common/UserInterface/EditorWindows/QVHrmvViewController.h"
#include "Common/UserInterface/MelodyViews/QVEditorView.h"
#include "Common/UserInterface/QVCommonUserInterfaceStartUp.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/KTUserInterfaceStartUp.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace editorbench;

void BM_FirstDraw(benchmark::State& state)
{
    KTScopedAutoreleasePool pool;
    EditorBenchScene scene;
    for (auto _ : state) {
        KTScopedAutoreleasePool framePool;
        scene.view->makeBackImage();
        scene.draw();
    }
    reportFrames(state);
}
BENCHMARK(BM_FirstDraw)->Unit(benchmark::kMillisecond);

void BM_CachedRedraw(benchmark::State& state)
{
    KTScopedAutoreleasePool pool;
    EditorBenchScene scene;
    scene.view->makeBackImage();
    for (auto _ : state) {
        KTScopedAutoreleasePool framePool;
        scene.draw();
    }
    reportFrames(state);
}
BENCHMARK(BM_CachedRedraw)->Unit(benchmark::kMillisecond);

void BM_VerticalZoomStep(benchmark::State& state)
{
    KTScopedAutoreleasePool pool;
    EditorBenchScene scene;
    bool in = true;
    for (auto _ : state) {
        KTScopedAutoreleasePool framePool;
        scene.view->_doZoom(1, in ? 1.4142136f : 0.70710700f, 1);
        in = !in;
    }
    reportFrames(state);
}
BENCHMARK(BM_VerticalZoomStep)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
