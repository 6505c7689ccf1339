// Menus and shortcuts: 10^5 key events looked up in a user table of 500 keys
// (the shortcut handler's work for every key that reaches the application),
// and a main menu of 10^3 items in 20 submenus built and enabled through the
// responder chain (what opening the menus asks).
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/KTUserInterfaceStartUp.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTShortCutHandler.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Times shortcut look-ups and menu building with objects made fresh in each benchmark. Both
// benchmarks call startUp first, which registers the classes once per process through a static
// initializer, however often the benchmark library re-enters them. keyNumber makes the table's
// keys as well as the key presses, so both sides of a look-up come from the same text form. Scoped
// pools take the temporary strings and events, while objects from KTNewObject are released by
// hand.
void startUp()
{
    static bool started = (KTFoundationStartUp(), KTRegisterUserInterfaceClasses(), true);
    (void)started;
}

// Keys of every modifier combination over letters, digits and function keys.
KTEvent* keyNumber(int n)
{
    // Indexed by (n / 51) % 6, so the modifier changes after each full round of 51 keys. For n =
    // 60 the key is 9 and the modifier 1, which gives Command-Shift-J.
    static const char* modifiers[] = {"Command-", "Command-Shift-", "Command-Option-", "Control-", "Option-", "Command-Control-"};
    const int kinds = 36 + 15;
    const int key = n % kinds;
    char text[64];
    // Keys 0 to 25 are A to Z, 26 to 35 are 0 to 9, and 36 to 50 are F1 to F15. The longest text
    // has 19 characters, well inside the buffer.
    if (key < 26)
        snprintf(text, sizeof(text), "%s%c", modifiers[(n / kinds) % 6], 'A' + key);
    else if (key < 36)
        snprintf(text, sizeof(text), "%s%c", modifiers[(n / kinds) % 6], '0' + key - 26);
    else
        snprintf(text, sizeof(text), "%sF%d", modifiers[(n / kinds) % 6], key - 35);
    return KTEvent::createKeyEventWithKeyDescription(KTString::createWithCString(text));
}

void BM_ShortCutLookUpsInATableOf500Keys(benchmark::State& state)
{
    startUp();
    KTScopedAutoreleasePool pool;
    KTShortCutHandler* handler = KTNewObject<KTShortCutHandler>();
    for (int i = 0; i < 500; ++i)
        handler->getUserTable()->setObjectForKey(KTString::createWithFormat("Action%d", i), keyNumber(i));
    std::vector<KTEvent*> presses;
    for (int i = 0; i < 1000; ++i) {
        presses.push_back(keyNumber(i * 7));
        // The vector holds bare pointers, so each press needs a reference of its own until the
        // loop after the timing gives it back.
        presses.back()->retain();
    }
    for (auto _ : state) {
        int found = 0;
        // One iteration is 100,000 look-ups, so the reported time covers them all; each of the
        // 1,000 presses comes up 100 times.
        for (int i = 0; i < 100000; ++i)
            found += handler->getActionNameForKeyDown(presses[size_t(i % 1000)]) != nullptr;
        benchmark::DoNotOptimize(found);
    }
    for (KTEvent* press : presses)
        press->release();
    handler->release();
}
BENCHMARK(BM_ShortCutLookUpsInATableOf500Keys)->Unit(benchmark::kMillisecond);

void BM_BuildAndAutoenableAMainMenuOf1000Items(benchmark::State& state)
{
    startUp();
    KTScopedAutoreleasePool pool;
    // An application is created only when none exists. A null pointer here means that somebody
    // else owns the current one, and the end of the function then leaves it alone.
    KTApplication* application = KTApplication::getApplication() ? nullptr : KTNewObject<KTApplication>();
    for (auto _ : state) {
        // Drained at the end of each pass, so the strings of one menu don't pile up over the run.
        KTScopedAutoreleasePool inner;
        KTMenu* main = KTNewObject<KTMenu>();
        for (int m = 0; m < 20; ++m) {
            KTMenu* submenu = KTNewObject<KTMenu>();
            for (int i = 0; i < 50; ++i)
                submenu->addMenuItem(KTString::createWithFormat("Item %d", i), KTString::createWithFormat("KTBenchAction%d", i),
                    i % 5 == 0 ? KTSTR("Command-Shift-K") : nullptr);
            main->addMenuItem(KTString::createWithFormat("Menu %d", m), nullptr);
            // The last item is the one just added. The submenu is released only after it hangs on
            // that item.
            main->getLastItem()->setSubmenu(submenu);
            submenu->release();
        }
        main->autoenableItems();
        benchmark::DoNotOptimize(main->getItemAtIndex(3)->getSubmenu()->getItemAtIndex(7)->isEnabled());
        main->release();
    }
    if (application)
        application->release();
}
BENCHMARK(BM_BuildAndAutoenableAMainMenuOf1000Items)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
