// The family's start-up tables: building the catalogue of 233 user actions
// into a fresh pool with its default keys, building the whole menu bar, and
// rewriting the menu bar's keys from a user table that gives every action of
// the catalogue a key of its own.
#include "QVCommonUserInterfaceBenchSupport.h"

#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "Common/UserInterface/Application/QVPreferences.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Responders/KTActionPool.h"
#include "KTUserInterface/Responders/KTShortCutHandler.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

QVHarmovaApplication* benchApplication()
{
    static QVHarmovaApplication* application = [] {
        startCommonUserInterfaceBench();
        char pattern[] = "/tmp/zephra-menus-bench-XXXXXX";
        const std::string folder = mkdtemp(pattern);
        KTPreferences::setDefaultFilePath(KTFilePathForSystemPath((folder + "/bench.prefs").c_str()));
        return KTNewObject<QVHarmovaApplication>();
    }();
    return application;
}

void BM_BuildTheUserActionCatalogue(benchmark::State& state)
{
    benchApplication();
    KTScopedAutoreleasePool pool;
    for (auto _ : state) {
        KTScopedAutoreleasePool inner;
        KTActionPool::_resetActionPool();
        KTShortCutHandler::_resetDefaultShortCutHandler();
        QVPreferences::si()->setupUserActions();
        benchmark::DoNotOptimize(KTActionPool::getActionPool()->getActionRegistrations()->getCount());
    }
}
BENCHMARK(BM_BuildTheUserActionCatalogue)->Unit(benchmark::kMicrosecond);

void BM_BuildTheFamilyMenuBar(benchmark::State& state)
{
    QVHarmovaApplication* application = benchApplication();
    KTScopedAutoreleasePool pool;
    for (auto _ : state) {
        KTScopedAutoreleasePool inner;
        application->getMainMenu()->removeAllItems();
        KTShortCutHandler::_resetDefaultShortCutHandler();
        application->setupMainMenu();
        benchmark::DoNotOptimize(application->getMainMenu()->getItemCount());
    }
    application->getMainMenu()->removeAllItems();
}
BENCHMARK(BM_BuildTheFamilyMenuBar)->Unit(benchmark::kMicrosecond);

void BM_UpdateTheMenuBarFromAUserTableOfEveryAction(benchmark::State& state)
{
    QVHarmovaApplication* application = benchApplication();
    KTScopedAutoreleasePool pool;
    KTActionPool::_resetActionPool();
    KTShortCutHandler::_resetDefaultShortCutHandler();
    QVPreferences::si()->setupUserActions();
    application->getMainMenu()->removeAllItems();
    application->setupMainMenu();
    KTShortCutHandler* handler = KTShortCutHandler::defaultShortCutHandler();
    KTList* registrations = KTActionPool::getActionPool()->getActionRegistrations();
    static const char* modifiers[] = {"Command-", "Command-Shift-", "Command-Alt-", "Alt-", "Shift-Alt-"};
    for (int i = 0; i < registrations->getCount(); ++i) {
        KTString* name = static_cast<KTActionRegistration*>(registrations->getObjectAtIndex(i))->getActionName();
        KTString* key = KTString::createWithFormat("%s%c", modifiers[(i / 26) % 5], char('a' + i % 26));
        handler->setKeyDownForActionName(KTEvent::createKeyEventWithKeyDescription(key), name);
    }
    for (auto _ : state) {
        KTScopedAutoreleasePool inner;
        handler->updateMenu(application->getMainMenu());
    }
    application->getMainMenu()->removeAllItems();
}
BENCHMARK(BM_UpdateTheMenuBarFromAUserTableOfEveryAction)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
