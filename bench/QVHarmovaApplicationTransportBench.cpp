// The family application's per-buffer song time, as the time manager calls
// it once per device cycle: free running, wrapping at the cycle end,
// scrubbing towards a target and following a MIDI clock, against a delegate
// whose callback only advances a counter.
#include "QVCommonUserInterfaceBenchSupport.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "Common/UserInterface/Documents/QVArrangementDocument.h"
#include "Common/UserInterface/EditorWindows/QVHrmvViewController.h"
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTAudio/Midi/KTMidiClockSync.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Frames per device cycle, used for the device and for the callback alike; at 48000 Hz one buffer
// lasts about 10.7 ms.
constexpr int32_t kFrames = 512;

// Takes the application's place as delegate to measure the baseline: what the time manager costs
// by itself, without the application's song time.
class CountingDelegate : public KTAudioTimeManagerDelegate {
public:
    void audioTimeManagerWillStartProcessing(KTAudioTimeManager*, int32_t) override { ++buffers; }
    uint64_t buffers = 0;
};

// A family application whose current editor shows a fresh arrangement,
// with the transport playing through an offline device.
struct Transport {
    // The benchmarks below pass mode 0 for free running and cycling, 1 for scrubbing and 2 for the
    // MIDI clock. The cycle and clock flags have to fit the mode, since they are set up
    // separately.
    explicit Transport(KTAudioTimeSynchronisationMode mode, bool cycle, bool clock)
    {
        startCommonUserInterfaceBench();
        loop = KTEventLoop::createHeadless();
        loop->install();
        pool = KTNewObject<KTAutoreleasePool>();
        application = KTNewObject<QVHarmovaApplication>();
        application->initTimeManager();
        manager = KTAudioTimeManager::getTimeManager();
        device = KTNewObject<KTAudioNullDevice>();
        // Must equal the rate that runBuffers() divides by, or the system time would drift from
        // the buffers.
        device->setSampleRate(48000);
        device->setBufferSize(kFrames);
        KTAudioDevice::setDefaultDevice(device);
        manager->setAudioDevice(device);
        document = KTNewObject<QVArrangementDocument>();
        controller = KTNewObject<QVHrmvViewController>();
        KTWindow* window = controller->makeWindowWithStyle(0);
        document->_addWindowController(controller);
        view = KTNewObject<QVHrmvView>();
        window->addView(view);
        controller->setHrmvView(view);
        // Done after the window, the document and the view are joined, so that the application
        // gets a complete editor.
        application->setCurrentHrmvViewController(controller);
        if (clock) {
            receiver = KTNewObject<KTMidiClockReceiver>();
            manager->setMidiClockMasterComponent(receiver);
        }
        if (cycle) {
            // Short enough to wrap every few buffers.
            manager->setCycleRange(KTAudioTimeStamp::createWithSongTime(1.0), KTAudioTimeStamp::createWithSongTime(1.1));
            // The range lasts 0.1 seconds and a buffer 10.7 ms, so a wrap comes about every nine
            // buffers.
            manager->setCycleMode(1);
        }
        // Set in every mode. Playback starts at 1.0, so scrubbing has a target one second ahead.
        application->setScrubTime(2.0);
        application->setTimeManagerPlayRange(KTAudioTimeStamp::createWithSongTime(1.0), nullptr);
        stamp = KTNewObject<KTAudioTimeStamp>();
        // The manager gets this one stamp before play(), and buffer() refills the same object for
        // each cycle.
        manager->setCurrentTimeStamp(stamp);
        manager->play(mode);
    }
    // Stops the transport first, then takes back the cycle, the clock and the stamp. The manager
    // comes from getTimeManager() and is not released here, so settings left on it could reach the
    // next benchmark.
    ~Transport()
    {
        manager->stop();
        manager->setCycleMode(0);
        manager->setMidiClockMasterComponent(nullptr);
        manager->setCurrentTimeStamp(nullptr);
        application->setCurrentHrmvViewController(nullptr);
        controller->close();
        controller->release();
        view->release();
        document->release();
        manager->setAudioDevice(nullptr);
        KTAudioDevice::_resetDevices();
        device->release();
        KTReleaseAndClear(receiver);
        stamp->release();
        application->release();
        pool->release();
        loop.reset();
    }

    // Plays the part of the device for one cycle: the stamp is filled first, because the manager
    // works from it, then the start and stop calls come as a pair.
    void buffer(double systemTime)
    {
        // Clears what the previous cycle left in the stamp before the new system time goes in.
        stamp->reset();
        stamp->setSystemTime(systemTime);
        manager->willStartProcessing(kFrames);
        manager->didStopProcessing();
    }

    std::unique_ptr<KTEventLoop> loop;
    KTAutoreleasePool* pool = nullptr;
    QVHarmovaApplication* application = nullptr;
    KTAudioTimeManager* manager = nullptr;
    KTAudioNullDevice* device = nullptr;
    QVArrangementDocument* document = nullptr;
    QVHrmvViewController* controller = nullptr;
    QVHrmvView* view = nullptr;
    KTMidiClockReceiver* receiver = nullptr;
    KTAudioTimeStamp* stamp = nullptr;
};

void runBuffers(benchmark::State& state, Transport& transport)
{
    double time = 0;
    for (auto _ : state) {
        transport.buffer(time);
        // The clock advances by exactly one buffer, as a real device's would: the fourth call sees
        // 3 * 512 / 48000 = 0.032 seconds.
        time += double(kFrames) / 48000;
    }
    // One item is one buffer, so the report also shows buffers per second.
    state.SetItemsProcessed(state.iterations());
}

// The baseline to subtract from the other results.
void BM_CountingDelegate(benchmark::State& state)
{
    Transport transport(0, false, false);
    CountingDelegate counting;
    transport.manager->setAudioTimeManagerDelegate(&counting);
    runBuffers(state, transport);
    // The manager must not keep a pointer to the local delegate, which is destroyed before the
    // transport. The application is put back before that happens.
    transport.manager->setAudioTimeManagerDelegate(transport.application);
    // Keeps the compiler from dropping the counter as unused.
    benchmark::DoNotOptimize(counting.buffers);
}

void BM_FreeRunning(benchmark::State& state)
{
    Transport transport(0, false, false);
    runBuffers(state, transport);
}

void BM_CycleWrap(benchmark::State& state)
{
    Transport transport(0, true, false);
    runBuffers(state, transport);
}

void BM_Scrubbing(benchmark::State& state)
{
    // Mode 1 moves towards the scrub time that the constructor set.
    Transport transport(1, false, false);
    runBuffers(state, transport);
}

void BM_MidiClock(benchmark::State& state)
{
    // The only case that installs a clock receiver, to go with mode 2.
    Transport transport(2, false, true);
    runBuffers(state, transport);
}

} // namespace

BENCHMARK(BM_CountingDelegate);
BENCHMARK(BM_FreeRunning);
BENCHMARK(BM_CycleWrap);
BENCHMARK(BM_Scrubbing);
BENCHMARK(BM_MidiClock);

BENCHMARK_MAIN();
