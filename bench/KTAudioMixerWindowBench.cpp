// The mixer window's hot paths: a refresh of the window of a mixer with 64
// tracks (two EQ slots, two inserts and one aux bus each), and one tick of
// the window's timer over its 64 strips: every strip's meter fed from its
// track's peak and every EQ section's flags polled. The window is never
// shown.
#include "KTAudio/Base/KTAudioStartUp.h"
#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Mixer/KTAudioMixerAux.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTAudio/UserInterface/KTAudioUserInterfaceStartUp.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerController.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerMasterController.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerTrackController.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Definitions/KTUIDLoader.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/KTUserInterfaceStartUp.h"

#include "KTAudioUserInterfaceBenchSupport.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void startUp() { startAudioUserInterfaceBench(); }

// Windows are made in a headless loop of the process's own.
KTEventLoop* headlessLoop()
{
    static std::unique_ptr<KTEventLoop> loop = [] {
        std::unique_ptr<KTEventLoop> made = KTEventLoop::createHeadless();
        made->install();
        return made;
    }();
    return loop.get();
}

// A mixer of 64 tracks on the null device, bound to a window controller.
struct MixerWindow {
    MixerWindow()
    {
        headlessLoop();
        device = KTRef<KTAudioNullDevice>::adopt(KTNewObject<KTAudioNullDevice>());
        device->loadDriver();
        mixer = KTRef<KTAudioMixer>::adopt(KTNewObject<KTAudioMixer>());
        mixer->setReflectsTimeManager(false);
        mixer->setAudioDevice(device.get());
        for (int i = 0; i < 2; ++i) {
            mixer->addNewEqualizer();
            mixer->addNewInsert();
        }
        KTRef<KTAudioMixerAux> aux = KTRef<KTAudioMixerAux>::adopt(KTNewObject<KTAudioMixerAux>());
        mixer->addAux(aux.get());
        for (int i = 0; i < 64; ++i) {
            KTRef<KTAudioMixerTrack> track = KTRef<KTAudioMixerTrack>::adopt(KTNewObject<KTAudioMixerTrack>());
            track->initWithType(i % 8 == 0 ? KTAudioMixerGroupTrack : KTAudioMixerAudioTrack);
            mixer->addTrack(track.get());
        }
        controller = KTRef<KTAudioMixerController>::adopt(KTNewObject<KTAudioMixerController>());
        controller->setAutoconfigures(false);
        controller->setMixer(mixer.get());
    }
    ~MixerWindow()
    {
        controller->setMixer(nullptr);
        controller->close();
        mixer->setAudioDevice(nullptr);
    }
    KTRef<KTAudioNullDevice> device;
    KTRef<KTAudioMixer> mixer;
    KTRef<KTAudioMixerController> controller;
};

void BM_RefreshAMixerWindowOfSixtyFourTracks(benchmark::State& state)
{
    startUp();
    KTScopedAutoreleasePool outer;
    MixerWindow window;
    for (auto _ : state) {
        KTScopedAutoreleasePool pool;
        window.controller->updateUI();
    }
}
BENCHMARK(BM_RefreshAMixerWindowOfSixtyFourTracks)->Unit(benchmark::kMillisecond);

void BM_OneMeterTickOverSixtyFourStrips(benchmark::State& state)
{
    startUp();
    KTScopedAutoreleasePool outer;
    MixerWindow window;
    KTList* strips = window.controller->getTrackControllers();
    for (auto _ : state) {
        KTScopedAutoreleasePool pool;
        // What the timer does while the window shows.
        for (int i = 0; i < strips->getCount(); ++i)
            static_cast<KTAudioMixerTrackController*>(strips->getObjectAtIndex(i))->updateMeterViews();
        for (int i = 0; i < window.controller->getMasterControllers()->getCount(); ++i)
            window.controller->getMasterControllerAtIndex(i)->updateMeterViews();
        window.controller->updateUIIfNeeded();
    }
}
BENCHMARK(BM_OneMeterTickOverSixtyFourStrips)->Unit(benchmark::kMicrosecond);

} // namespace
