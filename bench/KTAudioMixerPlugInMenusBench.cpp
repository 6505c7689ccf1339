// Rebuilding the mixer window's five shared plug-in menus from a catalogue of
// 2,000 plug-ins (effects and instruments of 20 manufacturers, mixed channel
// formats), as happens whenever a plug-in is switched on or off. The window
// is never made.
#include "KTAudio/Base/KTAudioStartUp.h"
#include "KTAudio/PlugIns/KTAudioPlugInBinary.h"
#include "KTAudio/PlugIns/KTAudioPlugInDescription.h"
#include "KTAudio/UserInterface/KTAudioUserInterfaceStartUp.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerController.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/KTUserInterfaceStartUp.h"
#include "KTUserInterface/Menus/KTMenu.h"

#include "KTAudioUserInterfaceBenchSupport.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <string>

namespace {

// Times a mixer controller rebuilding its effect and instrument menus from 2,000 made-up plug-in
// descriptions. The descriptions reach it through the preferences: storeCatalogue stores a list
// there and then releases the catalogue held in memory. startUp has to come first, because it
// points the preferences at a file in a fresh temporary folder.
void startUp()
{
    static bool started = [] {
        startAudioUserInterfaceBench();
        char pattern[] = "/tmp/zephra-menus-bench-XXXXXX";
        const std::string folder = mkdtemp(pattern);
        KTPreferences::setDefaultFilePath(KTFilePathForSystemPath((folder + "/Bench Preferences.plist").c_str()));
        return true;
    }();
    (void)started;
}

void storeCatalogue(int count)
{
    // The null ends the argument list at once, so the list starts empty.
    KTList* list = KTList::createWithObjects(nullptr);
    for (int i = 0; i < count; ++i) {
        // adopt takes over the reference from KTNewObject, so d gives it up at the end of each
        // pass and the list has to keep the description alive.
        KTRef<KTAudioPlugInDescription> d = KTRef<KTAudioPlugInDescription>::adopt(KTNewObject<KTAudioPlugInDescription>());
        KTString* title = KTString::createWithFormat("PlugIn %d", i);
        d->setBinary(KTAudioPlugInBinary::createWithParameters(KTAudioPlugInKindInternal, KTString::createWithFormat("bench/%d", i), title, KTSTR("1")));
        d->_setIdentifier(title);
        d->_setTitle(title);
        d->_setManufacturer(KTString::createWithFormat("Maker %d", i % 20));
        d->_setKind(KTAudioPlugInKindInternal);
        // Every fourth entry is an instrument, 500 against 1,500 effects. With the manufacturer
        // taken from i % 20, five makers have only instruments and fifteen only effects.
        const bool instrument = i % 4 == 0;
        d->_setType(instrument ? KTAudioPlugInTypeInstrument : KTAudioPlugInTypeEffect);
        if (instrument)
            d->_addSupportedChannelFormat(KTAudioChannelFormatNone, KTAudioChannelFormat(1 + i % 2));
        else
            d->_addSupportedChannelFormat(KTAudioChannelFormat(1 + i % 2), KTAudioChannelFormat(1 + (i / 2) % 2));
        // Every tenth entry is switched off, leaving 1,800 enabled.
        d->setIsEnabled(i % 10 != 0);
        list->addObject(d.get());
    }
    KTPreferences::getDefaultPreferences()->setObjectForKey(list, KTSTR("KTAudioKnownPlugIns2"));
    // Comes after the list is stored, so that a catalogue loaded earlier does not stand in for the
    // new one.
    KTAudioPlugInDescription::_releaseCatalogue();
}

void BM_MixerPlugInMenusRebuild(benchmark::State& state)
{
    startUp();
    KTScopedAutoreleasePool outer;
    storeCatalogue(2000);
    KTRef<KTAudioMixerController> controller = KTRef<KTAudioMixerController>::adopt(KTNewObject<KTAudioMixerController>());
    for (auto _ : state) {
        // Objects autoreleased by one rebuild go before the next, so memory does not grow with the
        // number of iterations.
        KTScopedAutoreleasePool pool;
        controller->updateEffectMenus();
        controller->updateInstrumentMenus();
        benchmark::DoNotOptimize(controller->getMonoEffectMenu()->getItemCount());
    }
    // The controller is closed, then its reference dropped by assigning an empty one, and only
    // then is the catalogue its menus were built from released.
    controller->close();
    controller = KTRef<KTAudioMixerController>();
    KTAudioPlugInDescription::_releaseCatalogue();
}
BENCHMARK(BM_MixerPlugInMenusRebuild)->Unit(benchmark::kMillisecond);

} // namespace
