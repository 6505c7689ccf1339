// Completion over 10,000 candidates: ten keys typed into a text view, the
// first ones in another letter case than the candidates, so that they scan the
// candidates twice (as typed, then with lower-case copies); every key sorts
// its proposals. The view is in no window, so no list is shown.
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/KTUserInterfaceStartUp.h"
#include "KTUserInterface/Text/KTTextAutoCompleter.h"
#include "KTUserInterface/Text/KTTextView.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

void startUp()
{
    static bool started = (KTFoundationStartUp(), KTRegisterUserInterfaceClasses(), true);
    (void)started;
}

void BM_TenKeysOverTenThousandCandidates(benchmark::State& state)
{
    startUp();
    KTScopedAutoreleasePool pool;
    KTList* completions = KTList::createWithObjects(nullptr);
    for (int i = 0; i < 10000; i++)
        completions->addObject(KTString::createWithFormat("Item %05d", i));
    KTRef<KTTextView> view = KTRef<KTTextView>::adopt(KTNewObject<KTTextView>());
    view->setFrame(KTMakeRect(0, 0, 200, 20));
    view->setEditable(true);
    view->setSelectable(true);
    view->setAutoCompleter(KTTextSingleWordAutoCompleter::createWithCompletions(completions));
    const char* keys = "ITEM 01234";
    KTList* typed = KTList::createWithObjects(nullptr);
    for (const char* c = keys; *c; ++c) {
        const unsigned short character = static_cast<unsigned char>(*c);
        typed->addObject(KTString::createWithCharacters(&character, 1));
    }
    for (auto _ : state) {
        KTScopedAutoreleasePool step;
        view->setString(KTString::getEmptyString());
        view->setSelectedRange(KTMakeRange(0, 0));
        for (int i = 0; i < typed->getCount(); i++)
            view->handleKeyDown(static_cast<KTString*>(typed->getObjectAtIndex(i)), 0);
        if (!view->getString()->isEqualToCString("Item 01234"))
            state.SkipWithError("the keys did not complete the candidate");
    }
    state.SetItemsProcessed(state.iterations() * int64_t(std::strlen(keys)));
    view->setAutoCompleter(nullptr);
}

BENCHMARK(BM_TenKeysOverTenThousandCandidates)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
