// The stand-alone instrument's start-up, from KTApplicationDidCreate to the
// open instrument panel: preferences and banks, the devices (one of the
// headless audio system, not driven), MIDI (one in-memory source), the audio
// chain, the menus, the appearances and the panel's window, on the headless
// event loop with the program's resources. Under a display, the same start-up
// on GTK to the panel's window shown and drawn (skipped without one).
#include "OVBenchSupport.h"

#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTAudio/Midi/KTMidiAudioEventMapper.h"
#include "KTAudio/Midi/KTMidiPort.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTAudio/UserInterface/Processors/KTAudioProcessorPanel.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Application/KTApplicationLaunch.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Windows/KTWindow.h"
#include "Orvo/Application/OVStandAloneApplication.h"
#include "Orvo/Instrument/OVInstrument.h"
#include "Platform/Events/PlatformGtkEventLoop.h"

#include <gtk/gtk.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

ovbench::BenchHost& launchBenchHost() { return ovbench::benchHost("standalone"); }

// What a launch leaves behind, so that the next one starts as the first.
void endLaunch(ovbench::BenchInstrumentApplication* application)
{
    if (application->getInstrument())
        KTAudioProcessorPanel::closePanelForAudioProcessor(application->getInstrument());
    KTAudioProcessorPanel::_resetPanels();
    if (KTAudioDevice* device = KTAudioDevice::_getDefaultDevice()) {
        device->stop();
        device->disconnect();
    }
    KTAudioTimeManager::getTimeManager()->setAudioDevice(nullptr);
    application->release();
    KTAudioDevice::_resetDevices();
    KTMidiPort::closeMidi();
    OVStandAloneApplication::_resetAudioChainConnected();
    KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    KTLocale::_removeAllLocales();
    KTPreferences::_resetDefaultPreferences();
    _KTApplicationResetResourceState();
    _KTApplicationResetLaunchState();
}

void BM_StandAloneStartUpToTheOpenPanel(benchmark::State& state)
{
    launchBenchHost();
    for (auto _ : state) {
        KTScopedAutoreleasePool pool;
        state.PauseTiming();
        auto* application = ovbench::createBenchApplication(launchBenchHost());
        state.ResumeTiming();
        KTApplicationDidCreate(application);
        benchmark::DoNotOptimize(KTAudioProcessorPanel::getPanelForAudioProcessor(application->getInstrument()));
        state.PauseTiming();
        endLaunch(application);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StandAloneStartUpToTheOpenPanel)->Unit(benchmark::kMillisecond);

// Runs GTK until nothing is pending, or the condition holds; at most five
// seconds.
template <class Condition>
bool runGtkUntil(Condition condition)
{
    const gint64 end = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
    while (!condition() && g_get_monotonic_time() < end) {
        if (!gtk_events_pending())
            g_usleep(500);
        while (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
    }
    return condition();
}

// What a user waits for: the start-up, then the panel's window mapped by the
// X server and its content drawn and delivered.
void BM_StandAloneStartUpToTheDrawnWindow(benchmark::State& state)
{
    launchBenchHost();
    if (!Platform::GtkEventLoop::canOpenDisplay()) {
        state.SkipWithError("no display");
        return;
    }
    std::unique_ptr<KTEventLoop> display = KTEventLoop::createWithDisplay();
    if (!display) {
        state.SkipWithError("no display");
        return;
    }
    display->install();
    auto* gtkLoop = static_cast<Platform::GtkEventLoop*>(display->getPlatformLoop());
    for (auto _ : state) {
        KTScopedAutoreleasePool pool;
        state.PauseTiming();
        auto* application = ovbench::createBenchApplication(launchBenchHost());
        state.ResumeTiming();
        KTApplicationDidCreate(application);
        KTWindow* window = KTAudioProcessorPanel::getPanelForAudioProcessor(application->getInstrument())->getWindow();
        window->orderFront();
        auto* area = static_cast<GtkWidget*>(gtkLoop->getWindowDrawingArea(window->getPrivate()));
        const bool shown = area && runGtkUntil([&] { return gdk_window_is_viewable(gtk_widget_get_window(area)); });
        if (shown) {
            window->displayContent();
            runGtkUntil([] { return !gtk_events_pending(); });
            gdk_display_sync(gdk_window_get_display(gtk_widget_get_window(area)));
        }
        state.PauseTiming();
        endLaunch(application);
        runGtkUntil([] { return !gtk_events_pending(); });
        state.ResumeTiming();
        if (!shown) {
            state.SkipWithError("the window was not shown");
            break;
        }
    }
    display.reset();
    launchBenchHost().loop->install();
}
BENCHMARK(BM_StandAloneStartUpToTheDrawnWindow)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
