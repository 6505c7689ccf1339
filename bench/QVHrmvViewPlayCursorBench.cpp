// The play cursor and the sound-file drag preview of the note editor,
// 1600 × 1000 pixels over a melody of 2,000 notes in a headless window: one
// timer tick at 750 pixels per second with smooth following (the column put
// back and the next one saved and drawn), against a full redraw of the
// visible area; and the preview of a dragged 30-second file at 10 pixels per
// second. Each is reported with the share of a 16 ms frame it takes.
#include "QVEditorViewBenchSupport.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "Common/UserInterface/Documents/QVArrangementDocument.h"
#include "Common/UserInterface/EditorWindows/QVHrmvViewController.h"
#include "Common/UserInterface/MelodyViews/QVEditorView.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Pasteboard/KTDraggingInfo.h"
#include "KTUserInterface/Pasteboard/KTPasteboard.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace editorbench;

constexpr int kNotes = 2000;
constexpr double kNoteLength = 0.25;

// The position at 750 pixels per second moves one pixel a tick; smooth
// following keeps the line in the middle, scrolling a pixel at a time once
// it got there.
void BM_PlayCursorTick(benchmark::State& state)
{
    KTScopedAutoreleasePool pool;
    EditorBenchScene scene({.adaptsNotesToTempo = false, .shown = true});
    scene.view->_doZoom(750 / scene.view->getPixPerSecond(), 1, 2);
    QVHrmvView::setVisibleRectFollowsPositionMarker(true);
    QVHrmvView::setFollowMode(1);
    scene.view->setShowsPositionMarker(true);
    scene.window->displayContent();
    QVArrangement* arrangement = scene.document->getArrangement();
    double position = 1;
    for (auto _ : state) {
        KTScopedAutoreleasePool framePool;
        position += 1 / 750.0;
        if (position > kNotes * kNoteLength - 5)
            position = 1;
        arrangement->setArrangementCurrentPos(position);
        scene.view->updateAndDisplayPositionMarker();
    }
    QVHrmvView::setVisibleRectFollowsPositionMarker(false);
    QVHrmvView::setFollowMode(0);
    reportFrames(state);
}
BENCHMARK(BM_PlayCursorTick)->Unit(benchmark::kMicrosecond);

// What each tick would cost without the saved columns.
void BM_FullRedrawInsteadOfATick(benchmark::State& state)
{
    KTScopedAutoreleasePool pool;
    EditorBenchScene scene({.adaptsNotesToTempo = false, .shown = true});
    scene.view->_doZoom(750 / scene.view->getPixPerSecond(), 1, 2);
    for (auto _ : state) {
        KTScopedAutoreleasePool framePool;
        scene.view->displayRect(scene.view->getVisibleRect());
    }
    reportFrames(state);
}
BENCHMARK(BM_FullRedrawInsteadOfATick)->Unit(benchmark::kMicrosecond);

std::string writeWave(double seconds)
{
    const std::string path = (std::filesystem::temp_directory_path() / ("drag-preview-bench-" + std::to_string(getpid()) + ".wav")).string();
    SF_INFO info = {};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    std::vector<short> pcm(size_t(seconds * 44100));
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = short((i * 7919) % 30000 - 15000);
    sf_writef_short(file, pcm.data(), sf_count_t(pcm.size()));
    sf_close(file);
    return path;
}

// A new drag of a file without analysis: its notes info looked up, the file
// opened and its preview drawn, 300 columns of 4,410 samples each.
void BM_DragPreviewOf30Seconds(benchmark::State& state)
{
    KTScopedAutoreleasePool pool;
    EditorBenchScene scene({.adaptsNotesToTempo = false, .shown = true});
    scene.view->_doZoom(10 / scene.view->getPixPerSecond(), 1, 2);
    const std::string path = writeWave(30);
    KTPasteboard* pasteboard = KTPasteboard::getDragPasteboard();
    pasteboard->reset();
    pasteboard->setObjectForType(KTFilePathForSystemPath(path.c_str()), KTSTR("KTPosixPathPboardType"), 0);
    KTDraggingInfo* info = KTNewObject<KTDraggingInfo>();
    const _KTRect visible = scene.view->getVisibleRect();
    info->init(KTDragOperationEvery, scene.view->transformPointToWindow(KTMakePoint(visible.x + 200, visible.y + 300)), pasteboard,
        scene.window);
    for (auto _ : state) {
        KTScopedAutoreleasePool framePool;
        benchmark::DoNotOptimize(scene.view->draggingUpdated(info));
        scene.view->draggingExited(info);
    }
    info->release();
    std::filesystem::remove(path);
    reportFrames(state);
}
BENCHMARK(BM_DragPreviewOf30Seconds)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
