// The stand-alone instrument's start-up, from KTApplicationDidCreate to the
// open instrument panel: preferences and banks, the devices (one of the
// headless audio system, not driven), MIDI (one in-memory source), the audio
// chain, the menus, the appearances and the panel's window, on the headless
// event loop with the program's resources. Under a display, the same start-up
// on GTK to the panel's window shown and drawn (skipped without one).
#include "KTAudio/Base/KTAudioStartUp.h"
#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTAudio/Midi/KTMidiAudioEventMapper.h"
#include "KTAudio/Midi/KTMidiPort.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTAudio/UserInterface/Processors/KTAudioProcessorPanel.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Application/KTApplicationLaunch.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Windows/KTWindow.h"
#include "Orvo/Application/OVStandAloneApplication.h"
#include "Orvo/Instrument/OVInstrument.h"
#include "Platform/Audio/PlatformHeadlessAudioSystem.h"
#include "Platform/Events/PlatformGtkEventLoop.h"
#include "Platform/Midi/PlatformMidi.h"

#include <gtk/gtk.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// The program's resources and a preferences file of this run's own.
class BenchStandAloneApplication : public OVStandAloneApplication {
public:
    KTFilePath* getResourceFilePath() override
    {
        return KTFilePath::createWithPosixPath(KTString::createWithCString(ZEPHRA_RESOURCES_DIR));
    }
    KTFilePath* getPreferencesFilePath() override
    {
        return KTFilePath::createWithPosixPath(KTString::createWithCString((folder() + "/instrument.prefs").c_str()));
    }
    static const std::string& folder()
    {
        static const std::string made = [] {
            std::string path = (std::filesystem::temp_directory_path() / ("zephra-bench-standalone-" + std::to_string(getpid()))).string();
            std::filesystem::create_directories(path);
            return path;
        }();
        return made;
    }
};

struct World {
    std::unique_ptr<KTEventLoop> loop;
    PlatformHeadlessAudioSystem audio;
};

World& world()
{
    static World* made = [] {
        auto* w = new World;
        KTFoundationStartUp();
        KTRegisterAudioClasses();
        KTDisableLog();
        setenv("HOME", BenchStandAloneApplication::folder().c_str(), 1);
        setenv("XDG_CONFIG_HOME", BenchStandAloneApplication::folder().c_str(), 1);
        w->loop = KTEventLoop::createHeadless();
        w->loop->install();
        PlatformHeadlessAudioDeviceSettings output;
        output.name = "Bench Out";
        w->audio.addDevice(output);
        PlatformAudioSystem::setDefault(&w->audio);
        KTMidiPort::setUsesInMemoryMidiSystem(true);
        Platform::InMemoryMidi::addSource("Keyboard");
        return w;
    }();
    return *made;
}

// What a launch leaves behind, so that the next one starts as the first.
void endLaunch(BenchStandAloneApplication* application)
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
    world();
    for (auto _ : state) {
        KTScopedAutoreleasePool pool;
        state.PauseTiming();
        KTApplicationWillCreate();
        auto* application = new BenchStandAloneApplication;
        application->_initNewObject();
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
    world();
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
        KTApplicationWillCreate();
        auto* application = new BenchStandAloneApplication;
        application->_initNewObject();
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
    world().loop->install();
}
BENCHMARK(BM_StandAloneStartUpToTheDrawnWindow)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
