// The export render: a 3-minute arrangement pulled offline through the null
// device into a 16-bit WAVE file, as the mix of 1 and of 8 tracks, and the
// same 8 tracks as one pass per track. "x_realtime" is seconds of audio
// rendered per second of wall time.
#include "QVCommonUserInterfaceBenchSupport.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/QVCommonModelStartUp.h"
#include "Common/UserInterface/ImportExport/QVExportPanel.h"
#include "Common/UserInterface/QVCommonUserInterfaceStartUp.h"
#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/KTUserInterfaceStartUp.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Length of the rendered range in seconds. The note count and the x_realtime counter both follow
// from it, so a change here keeps the three in step: 180 gives 360 notes per track.
constexpr double kSeconds = 180;

// Builds the arrangement, the offline device, the channel list and a temporary folder for one
// benchmark run. The export panel is reached through exportPanel() rather than owned, so the
// constructor points it at this arrangement and the destructor has to detach it again.
struct Fixture {
    explicit Fixture(int tracks)
    {
        startCommonUserInterfaceBench();
        // The returned manager is not used here; only the call itself matters.
        KTAudioTimeManager::getTimeManager();
        // mkdtemp writes the chosen name over the X characters, so the pattern has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/export-bench-XXXXXX";
        folder = mkdtemp(pattern);
        arrangement = KTNewObject<QVArrangement>();
        arrangement->createUndoManager();
        for (int t = 0; t < tracks; ++t) {
            QVTrack* track = arrangement->addTrack();
            track->getMixerTrack()->setTitle(KTString::createWithFormat("Track %d", t + 1));
            QVMelody* melody = track->getMelody();
            for (int i = 0; i < int(kSeconds * 2); ++i) {
                QVMelodyNote* note = KTNewObject<QVMelodyNote>();
                // Neighbouring notes meet without a gap: note 0 ends at 0.5, where note 1 begins,
                // and note 359 ends at 180. The last value climbs by 100 and starts over after 24
                // notes: 4800 for note 0, 7100 for note 23, 4800 again for note 24.
                note->initWithValues(i * 0.5, i * 0.5, (i + 1) * 0.5, 4800 + 100 * (i % 24));
                melody->_insertNoteAtIndex(note, i);
                note->release();
            }
        }
        device = KTNewObject<KTAudioNullDevice>();
        device->loadDriver();
        arrangement->getMixer()->setAudioDevice(device);
        QVExportPanel::exportPanel()->setArrangement(arrangement);
        // The export takes mixer tracks, not arrangement tracks, so they are gathered once, in
        // track order, and reused by every render.
        channels = KTNewObject<KTList>();
        for (int t = 0; t < tracks; ++t)
            channels->addObject(arrangement->getTrackAtIndex(t)->getMixerTrack());
    }
    // The panel and the mixer let go of the arrangement and the device before either is released.
    // The folder goes last, with whatever the renders left in it.
    ~Fixture()
    {
        QVExportPanel::exportPanel()->setArrangement(nullptr);
        arrangement->getMixer()->setAudioDevice(nullptr);
        arrangement->disposeTracks();
        arrangement->release();
        device->release();
        channels->release();
        std::filesystem::remove_all(folder);
    }
    bool render(bool mix, bool perTrack)
    {
        // One channel or a mix is written to a single file, mix.wav. Eight tracks without a mix go
        // to the path "tracks", which names a folder.
        const std::string target = folder + (mix || channels->getCount() == 1 ? "/mix.wav" : "/tracks");
        // Creating a folder that exists already is no error, so later iterations pass through here
        // unchanged.
        if (!mix && channels->getCount() > 1)
            std::filesystem::create_directories(target);
        KTFilePath* path = KTFilePathForSystemPath(target.c_str());
        // The range runs from 0 to kSeconds at 44100 Hz, and the panel's own result is what the
        // caller tests.
        return QVExportPanel::exportPanel()->writeSoundfilesWithParameters(channels, path, KTSoundFileFormatWAVE,
            KTAudioSampleFormatInt16, 0, 44100, 0, kSeconds, mix, perTrack, false, false, false);
    }
    std::string folder;
    QVArrangement* arrangement = nullptr;
    KTAudioNullDevice* device = nullptr;
    KTList* channels = nullptr;
};

void run(benchmark::State& state, int tracks, bool mix, bool perTrack)
{
    // The inner block destroys the fixture before this pool is released. render() opens no pool of
    // its own, so objects it autoreleases stay alive until the whole run is over.
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    {
        Fixture fixture(tracks);
        for (auto _ : state)
            if (!fixture.render(mix, perTrack))
                state.SkipWithError("the render failed");
        // A rate counter is divided by the elapsed time: 3 iterations in 9 seconds give 3 * 180 /
        // 9 = 60.
        state.counters["x_realtime"] = benchmark::Counter(kSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
    }
    pool->release();
}

void BM_ExportMixOfOneTrack(benchmark::State& state) { run(state, 1, true, false); }
void BM_ExportMixOfEightTracks(benchmark::State& state) { run(state, 8, true, false); }
// Uses the same eight tracks as the mix above, so the difference between the two results is the
// cost of separate passes.
void BM_ExportEightTracksPassByPass(benchmark::State& state) { run(state, 8, false, true); }

// Real time makes the rate count wall time, including time the main thread spends waiting for
// other threads.
BENCHMARK(BM_ExportMixOfOneTrack)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportMixOfEightTracks)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportEightTracksPassByPass)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
