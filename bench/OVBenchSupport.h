// What the instrument's benchmarks share: the stand-alone instrument started
// as the program starts it, on the headless event loop, the headless audio
// system (one output device, not driven) and in-memory MIDI (one source),
// with the program's resources and a folder of the run's own for preferences
// and written files; and a graphics context over an image surface to draw
// into.
#pragma once

#include "KTAudio/Base/KTAudioStartUp.h"
#include "KTAudio/Midi/KTMidiPort.h"
#include "KTAudio/UserInterface/Processors/KTAudioProcessorPanel.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Application/KTApplicationLaunch.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "Orvo/Application/OVStandAloneApplication.h"
#include "Orvo/Instrument/OVInstrument.h"
#include "Orvo/Panel/OVProcessorController.h"
#include "Platform/Audio/PlatformHeadlessAudioSystem.h"
#include "Platform/Graphics/PlatformGraphicsContext.h"
#include "Platform/Graphics/PlatformImageSurface.h"
#include "Platform/Midi/PlatformMidi.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>

namespace ovbench {

// The program's resources and a preferences file in the run's folder.
class BenchInstrumentApplication : public OVStandAloneApplication {
public:
    explicit BenchInstrumentApplication(std::string folder) : _folder(std::move(folder)) {}
    KTFilePath* getResourceFilePath() override
    {
        return KTFilePathForSystemPath(ZEPHRA_RESOURCES_DIR);
    }
    KTFilePath* getPreferencesFilePath() override
    {
        return KTFilePathForSystemPath((_folder + "/instrument.prefs").c_str());
    }

private:
    std::string _folder;
};

// The loop, audio and MIDI every launch of the run starts on.
struct BenchHost {
    std::unique_ptr<KTEventLoop> loop;
    PlatformHeadlessAudioSystem audio;
    std::string folder;
};

// Made at the first call, which names the run's folder
// (zephra-bench-<name>-<process> in the temporary directory), also its home.
inline BenchHost& benchHost(const char* name)
{
    static BenchHost* made = [name] {
        auto* host = new BenchHost;
        KTFoundationStartUp();
        KTRegisterAudioClasses();
        KTDisableLog();
        host->folder = (std::filesystem::temp_directory_path()
                        / ("zephra-bench-" + std::string(name) + "-" + std::to_string(getpid())))
                           .string();
        std::filesystem::create_directories(host->folder);
        setenv("HOME", host->folder.c_str(), 1);
        setenv("XDG_CONFIG_HOME", host->folder.c_str(), 1);
        host->loop = KTEventLoop::createHeadless();
        host->loop->install();
        PlatformHeadlessAudioDeviceSettings output;
        output.name = "Bench Out";
        host->audio.addDevice(output);
        PlatformAudioSystem::setDefault(&host->audio);
        KTMidiPort::setUsesInMemoryMidiSystem(true);
        Platform::InMemoryMidi::addSource("Keyboard");
        return host;
    }();
    return *made;
}

// The application up to the point where KTApplicationDidCreate launches it.
inline BenchInstrumentApplication* createBenchApplication(const BenchHost& host)
{
    KTApplicationWillCreate();
    auto* application = new BenchInstrumentApplication(host.folder);
    application->_initNewObject();
    return application;
}

// One launched instrument with its open panel for the whole run.
struct BenchPanel {
    BenchHost* host = nullptr;
    BenchInstrumentApplication* application = nullptr;
    OVInstrument* instrument = nullptr;
    OVProcessorController* controller = nullptr;

    const std::string& folder() const { return host->folder; }
};

inline BenchPanel& benchPanel(const char* name)
{
    static BenchPanel* made = [name] {
        auto* panel = new BenchPanel;
        panel->host = &benchHost(name);
        panel->application = createBenchApplication(*panel->host);
        KTApplicationDidCreate(panel->application);
        panel->instrument = panel->application->getInstrument();
        panel->controller = KTCast<OVProcessorController>(
            KTAudioProcessorPanel::getPanelForAudioProcessor(panel->instrument)->getController());
        return panel;
    }();
    return *made;
}

// A context over an image surface of the given size, focused while it lives.
struct BenchImageContext {
    explicit BenchImageContext(_KTSize size) : surface(int(size.width), int(size.height), 0)
    {
        KTGrahicsContextPrivate target{};
        target.context = PlatformGraphicsContext::createForImageSurface(&surface);
        context = KTGraphicsContext::createWithGraphicsContextPrivate(target);
        context->retain();
        target.context->release();
        context->lockFocus();
    }
    ~BenchImageContext()
    {
        context->unlockFocus();
        context->release();
    }
    BenchImageContext(const BenchImageContext&) = delete;
    BenchImageContext& operator=(const BenchImageContext&) = delete;

    PlatformImageSurface surface;
    KTGraphicsContext* context = nullptr;
};

} // namespace ovbench
