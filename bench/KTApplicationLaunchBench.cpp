// The whole launch on the fixture resources (preferences, three locales from
// "Locales.xml", the handlers, awake, the launch timer and the finished
// notification in the first turn of the loop), and the resource lookups that
// views and appearances make by name.
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Application/KTApplicationLaunch.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/KTUserInterfaceStartUp.h"
#include "Platform/Events/PlatformEventLoop.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

class BenchApplication : public KTApplication {
public:
    KTFilePath* getApplicationDirectory() override
    {
        return KTFilePathForSystemPath(ZEPHRA_FIXTURES_DIR "/application");
    }
    KTDictionary* getInfoDictionary() override { return nullptr; }
    KTString* getCreatorTypeString() override { return KTSTR("ZPHR"); }
};

struct World {
    std::unique_ptr<KTEventLoop> loop;
    BenchApplication* application = nullptr;
};

World& world()
{
    static World made = [] {
        World w;
        KTFoundationStartUp();
        KTRegisterUserInterfaceClasses();
        KTDisableLog();
        // The log file and the preferences go to a folder of this run's own.
        static std::string folder = "/tmp/zephra-bench-launch-" + std::to_string(getpid());
        std::string command = "mkdir -p '" + folder + "'";
        (void)std::system(command.c_str());
        setenv("HOME", folder.c_str(), 1);
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        w.loop = KTEventLoop::createHeadless();
        w.loop->install();
        w.application = new BenchApplication;
        w.application->_initNewObject();
        return w;
    }();
    return made;
}

void resetLaunch()
{
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(world().application, nullptr, nullptr);
    KTLocale::_removeAllLocales();
    KTPreferences::_resetDefaultPreferences();
    _KTApplicationResetResourceState();
    _KTApplicationResetLaunchState();
}

void BM_WholeLaunchOnFixtureResources(benchmark::State& state)
{
    World& w = world();
    for (auto _ : state) {
        KTScopedAutoreleasePool pool;
        resetLaunch();
        KTApplicationWillCreate();
        benchmark::DoNotOptimize(KTApplicationDidCreate(w.application));
        // The first turn of the loop: the launch timer and the queued announcement.
        w.loop->getHeadlessLoop()->advanceTime(0.001);
        KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    }
    resetLaunch();
}
BENCHMARK(BM_WholeLaunchOnFixtureResources)->Unit(benchmark::kMicrosecond);

void BM_ResourceByName(benchmark::State& state)
{
    World& w = world();
    KTScopedAutoreleasePool pool;
    resetLaunch();
    KTApplicationWillCreate();
    KTApplicationDidCreate(w.application);
    KTList* types = KTList::createWithObjects(KTSTR("png"), nullptr);
    types->retain();
    for (auto _ : state) {
        KTScopedAutoreleasePool inner;
        benchmark::DoNotOptimize(w.application->getResourceFilePathWithNameAndTypes(KTSTR("Knob"), types));
    }
    types->release();
    resetLaunch();
}
BENCHMARK(BM_ResourceByName);

} // namespace

BENCHMARK_MAIN();
