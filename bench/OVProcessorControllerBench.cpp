// The instrument panel's hot paths on the panel the stand-alone instrument
// opens (headless loop, headless audio, the program's resources): one poll
// with all 13 change flags raised, and a full redraw of the key table with
// its drawn keyboard into an image surface.
#include "KTAudio/Base/KTAudioStartUp.h"
#include "KTAudio/UserInterface/Processors/KTAudioProcessorPanel.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTAudio/Midi/KTMidiPort.h"
#include "KTUserInterface/Application/KTApplicationLaunch.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "Orvo/Application/OVStandAloneApplication.h"
#include "Orvo/Instrument/OVInstrument.h"
#include "Orvo/Panel/OVKeyboardTableView.h"
#include "Orvo/Panel/OVProcessorController.h"
#include "Platform/Audio/PlatformHeadlessAudioSystem.h"
#include "Platform/Graphics/PlatformGraphicsContext.h"
#include "Platform/Graphics/PlatformImageSurface.h"
#include "Platform/Midi/PlatformMidi.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

class BenchPanelApplication : public OVStandAloneApplication {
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
            std::string path = (std::filesystem::temp_directory_path() / ("zephra-bench-panel-" + std::to_string(getpid()))).string();
            std::filesystem::create_directories(path);
            return path;
        }();
        return made;
    }
};

// One launched instrument for the whole run.
struct Panel {
    std::unique_ptr<KTEventLoop> loop;
    PlatformHeadlessAudioSystem audio;
    BenchPanelApplication* application = nullptr;
    OVInstrument* instrument = nullptr;
    OVProcessorController* controller = nullptr;
};

Panel& panel()
{
    static Panel* made = [] {
        auto* p = new Panel;
        KTFoundationStartUp();
        KTRegisterAudioClasses();
        KTDisableLog();
        setenv("HOME", BenchPanelApplication::folder().c_str(), 1);
        setenv("XDG_CONFIG_HOME", BenchPanelApplication::folder().c_str(), 1);
        p->loop = KTEventLoop::createHeadless();
        p->loop->install();
        PlatformHeadlessAudioDeviceSettings output;
        output.name = "Bench Out";
        p->audio.addDevice(output);
        PlatformAudioSystem::setDefault(&p->audio);
        KTMidiPort::setUsesInMemoryMidiSystem(true);
        Platform::InMemoryMidi::addSource("Keyboard");
        KTApplicationWillCreate();
        p->application = new BenchPanelApplication;
        p->application->_initNewObject();
        KTApplicationDidCreate(p->application);
        p->instrument = p->application->getInstrument();
        p->controller = KTCast<OVProcessorController>(KTAudioProcessorPanel::getPanelForAudioProcessor(p->instrument)->getController());
        return p;
    }();
    return *made;
}

void BM_IdleWithEveryChangeFlagRaised(benchmark::State& state)
{
    Panel& p = panel();
    for (auto _ : state) {
        KTScopedAutoreleasePool pool;
        for (int flag = 0; flag < OVInstrument::kChangeFlagCount; ++flag)
            p.instrument->setChangeFlag(flag, 1);
        p.controller->idle();
    }
}
BENCHMARK(BM_IdleWithEveryChangeFlagRaised)->Unit(benchmark::kMicrosecond);

void BM_KeyTableFullRedraw(benchmark::State& state)
{
    Panel& p = panel();
    OVKeyboardTableView* table = p.controller->getKeyTableView();
    const _KTRect bounds = table->getBounds();
    PlatformImageSurface surface(int(bounds.width), int(bounds.height), 0);
    KTGrahicsContextPrivate target{};
    target.context = PlatformGraphicsContext::createForImageSurface(&surface);
    KTGraphicsContext* context = KTGraphicsContext::createWithGraphicsContextPrivate(target);
    context->retain();
    target.context->release();
    context->lockFocus();
    uint8_t held[128] = {};
    held[24] = held[31] = 1;
    table->setHighlightedRowsArray(held);
    for (auto _ : state) {
        KTScopedAutoreleasePool pool;
        table->drawRect(bounds);
    }
    context->unlockFocus();
    context->release();
}
BENCHMARK(BM_KeyTableFullRedraw)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
