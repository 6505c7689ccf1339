// The sound-file overview's pictures: rendering a 3-minute 44.1 kHz stereo
// file cold at 50 px/s and 34 px as a waveform and as notes on a staff, a
// draw of the view from the cache, and the time per timer tick while a
// browser column of 200 files fills through the queue. Files are written
// once per run by libsndfile in a temporary folder.
#include "QVCommonUserInterfaceBenchSupport.h"

#include "Common/Model/Arrangement/QVMidiFileReaders.h"
#include "Common/Model/Melody/TZPosValue.h"
#include "Common/Model/QVCommonModelStartUp.h"
#include "Common/UserInterface/QVCommonUserInterfaceStartUp.h"
#include "Common/UserInterface/SoundFiles/QVSoundFileOverView.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/KTUserInterfaceStartUp.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "Platform/Events/PlatformEventLoop.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Times the sound-file overview in three situations: making a picture from the file, drawing from
// the image cache, and working off a queue of many files. The test files are written on the first
// call of folder. Each benchmark body runs inside withLoop, which installs a headless event loop
// and afterwards clears the caches and puts the earlier main loop back. What is cleared before a
// measurement decides what it measures, so the calls to clearImageCache must stay where they are.
constexpr int kRate = 44100;
constexpr int kLongSeconds = 180;
constexpr int kColumnFiles = 200;
constexpr int kColumnFileSeconds = 4;
constexpr float kHeight = 34;
constexpr float kScale = 50;

// Writes the file in blocks of one second, so memory use does not grow with its length. False
// means that the file could not be opened or closed properly.
bool writeStereo(const std::string& path, int seconds)
{
    SF_INFO info = {};
    info.samplerate = kRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    std::vector<float> block(2 * kRate);
    for (int second = 0; second < seconds; ++second) {
        for (int i = 0; i < kRate; ++i) {
            const double t = double(second * kRate + i) / kRate;
            // The tone swells and fades every 2 seconds: the factor is 1 at 0.5 s, which gives the
            // peak of 0.6, and 0 at 1.5 s. The picture therefore has a changing outline.
            const float value = float(0.6 * std::sin(2 * M_PI * 220 * t) * (0.5 + 0.5 * std::sin(2 * M_PI * 0.5 * t)));
            block[size_t(2 * i)] = value;
            // The right channel is the left one inverted, so the two would cancel if they were
            // added together.
            block[size_t(2 * i + 1)] = -value;
        }
        // The count is in frames, not values: 44100 frames are the 88200 floats of the block.
        sf_writef_float(file, block.data(), kRate);
    }
    return sf_close(file) == 0;
}

const std::string& folder()
{
    static const std::string made = [] {
        std::string path = (std::filesystem::temp_directory_path() / "zephra-overview-bench-XXXXXX").string();
        // Stops the program when a file cannot be made, since timings without the test files would
        // mean nothing. The long file takes about 32 MB and the 200 short ones about 141 MB
        // together.
        if (!mkdtemp(path.data()) || !writeStereo(path + "/long.wav", kLongSeconds))
            std::abort();
        for (int i = 0; i < kColumnFiles; ++i)
            if (!writeStereo(path + "/column" + std::to_string(i) + ".wav", kColumnFileSeconds))
                std::abort();
        std::atexit([] { std::filesystem::remove_all(folder()); });
        return path;
    }();
    return made;
}

KTFilePath* pathOf(const std::string& name)
{
    return KTFilePathForSystemPath((folder() + "/" + name).c_str());
}

// Notes every half second over the whole long file, a scale up and down.
void cacheLongFileNotes(KTFilePath* path)
{
    // The list belongs to the current autorelease pool, so a pool must be in place when this is
    // called.
    KTList* notes = static_cast<KTList*>(KTNewObject<KTList>()->autorelease());
    for (int i = 0; i < kLongSeconds * 2; ++i) {
        // The pitch runs from 67 down to 60 and up again every 14 notes: i = 0 gives 67, i = 7
        // gives 60 and i = 13 gives 66. The 360 notes at half-second steps fill the 180 seconds.
        QVRawNote* note = QVRawNote::createWith(i, i * 0.5, 60 + std::abs(i % 14 - 7), 0);
        // One beat and half a second agree with the tempo of 120 entered below.
        note->beatDuration = 1;
        note->secondDuration = 0.5;
        note->track3SecondStart = i * 0.5;
        note->track3SecondDuration = 0.45;
        notes->addObject(note);
    }
    // Each value stands before its key, and the null pointer ends the list, so a new pair has to
    // go in front of it.
    KTDictionary* info = KTDictionary::createWithObjectsAndKeys(KTNumber::createWithBoolValue(true), KTSTR("hasNotes"),
        KTNumber::createWithDoubleValue(0), KTSTR("timeOffset"), KTNumber::createWithIntValue(0), KTSTR("keySignature"),
        notes, KTSTR("notes"), KTList::createWithObjects(TZPosValue::createWith(0, 120), nullptr), KTSTR("tempoChanges"),
        KTList::createWithObjects(TZPosValue2::createWith(0, 4.1, 4.1), nullptr), KTSTR("timeSignatures"), nullptr);
    // Stores the notes under the path of the sound file, so the view must be given the same path
    // to find them.
    QVMidiFileFromQvdReader::_cacheNotesInfoForSoundFilePath(info, path);
}

// A headless main loop and the class registry for one benchmark.
template <class Body>
void withLoop(benchmark::State& state, Body&& body)
{
    startCommonUserInterfaceBench();
    // Writes the files here if they do not exist yet, before the timed loop in the body starts.
    folder();
    KTScopedAutoreleasePool pool;
    // Remembered because installing the headless loop replaces the current main loop; it is put
    // back at the end.
    KTMainLoop* previous = KTMainLoop::getMainLoop();
    std::unique_ptr<KTEventLoop> loop = KTEventLoop::createHeadless();
    loop->install();
    body(state, loop.get());
    // Pending requests and finished pictures are dropped while the loop still exists, so neither
    // carries over into the next benchmark.
    QVSoundFileOverView::clearAsyncImageFileCache();
    QVSoundFileOverView::clearImageCache();
    loop.reset();
    KTMainLoop::setMainLoop(previous);
}

KTRef<QVSoundFileOverView> makeView(KTFilePath* path, QVSoundFileOverViewDisplayMode mode)
{
    KTRef<QVSoundFileOverView> view = KTRef<QVSoundFileOverView>::adopt(KTNewObject<QVSoundFileOverView>());
    view->setFrame(KTMakeRect(0, 0, 600, kHeight));
    view->setSoundFilePath(path);
    view->setDisplayMode(mode);
    // The whole file: 3 minutes at 50 px/s.
    view->setMaxImageCacheWidth(kLongSeconds * kScale + 100);
    return view;
}

void BM_RenderTheLongFileCold(benchmark::State& state)
{
    withLoop(state, [](benchmark::State& state, KTEventLoop*) {
        KTFilePath* path = pathOf("long.wav");
        cacheLongFileNotes(path);
        KTRef<QVSoundFileOverView> view = makeView(path, QVSoundFileOverViewDisplayMode(state.range(0)));
        for (auto _ : state) {
            KTScopedAutoreleasePool step;
            // Empties the image cache in each pass, so that the next call must make the picture
            // again. The clearing is part of the measured time. Cold refers to this cache only;
            // the system may still hold the file in memory.
            QVSoundFileOverView::clearImageCache();
            benchmark::DoNotOptimize(view->getCachedSoundFileImage(kHeight, kScale));
        }
        // Mode 0 is labelled as the waveform and anything else as notes, so a further mode in the
        // registration would need its own label.
        state.SetLabel(state.range(0) == 0 ? "waveform" : "notes on a staff");
    });
}

void BM_DrawTheViewFromTheCache(benchmark::State& state)
{
    withLoop(state, [](benchmark::State& state, KTEventLoop*) {
        KTRef<QVSoundFileOverView> view = makeView(pathOf("long.wav"), QVSoundFileOverViewDisplayModeWaveform);
        // With loading in the background turned off, a draw does not depend on a timer of the
        // event loop.
        view->setAsyncLoadingEnabled(false);
        KTRef<KTImage> target = KTRef<KTImage>::adopt(KTNewObject<KTImage>());
        target->initOffscreenBitmapWithSize(KTMakeSize(600, kHeight));
        target->lockFocus();
        // Fills the cache before the loop, at the same height and scale, so that the first
        // measured draw does not pay for the rendering.
        view->getCachedSoundFileImage(kHeight, kScale);
        for (auto _ : state) {
            KTScopedAutoreleasePool step;
            view->drawRect(view->getBounds());
        }
        // Ends the focus that was taken before the loop. Both calls lie outside the timed part.
        target->unlockFocus();
    });
}

void BM_TimePerTickWhileAColumnOf200FilesFills(benchmark::State& state)
{
    withLoop(state, [](benchmark::State& state, KTEventLoop* loop) {
        std::vector<KTRef<QVSoundFileOverView>> views;
        // Makes the views once; they are used again in each pass, and only their pictures are
        // thrown away.
        for (int i = 0; i < kColumnFiles; ++i)
            views.push_back(makeView(pathOf("column" + std::to_string(i) + ".wav"), QVSoundFileOverViewDisplayModeWaveform));
        Platform::HeadlessEventLoop* headless = loop->getHeadlessLoop();
        for (auto _ : state) {
            // Emptying the cache and queueing the 200 requests is not timed. The requests must
            // come after the clearing, so that every file has to be rendered again.
            state.PauseTiming();
            QVSoundFileOverView::clearImageCache();
            for (auto& view : views)
                view->cacheImageFileAsync(kHeight, kScale);
            state.ResumeTiming();
            // Runs until the queue is empty, so each tick has to make progress or the loop would
            // not end.
            while (QVSoundFileOverView::_getQueuedRequestCount() > 0) {
                KTScopedAutoreleasePool step;
                // Moves the loop's own clock on by one timer interval, so the measured time holds
                // the work of a tick and no real waiting.
                headless->advanceTime(QVSoundFileOverView::kAsyncLoadInterval);
            }
        }
        // Each pass counts 200 items, one for each file that was queued.
        state.SetItemsProcessed(state.iterations() * kColumnFiles);
        state.SetLabel("items: ticks");
    });
}

// The two arguments are cast to the display mode of the view: 0 for the waveform and 3 for the
// notes on a staff.
BENCHMARK(BM_RenderTheLongFileCold)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawTheViewFromTheCache)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TimePerTickWhileAColumnOf200FilesFills)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
