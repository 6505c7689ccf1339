// Completion over 10,000 candidates: ten keys typed into a text view, the
// first nine in another letter case than the candidates, so that they scan
// the candidates twice (as typed, then with lower-case copies); every key
// sorts its proposals. Items per second are keys per second. The view is in
// no window, so no list is shown.
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/KTUserInterfaceStartUp.h"
#include "KTUserInterface/Text/KTFont.h"
#include "KTUserInterface/Text/KTTextAutoCompleter.h"
#include "KTUserInterface/Text/KTTextView.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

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
        completions->addObject(KTString::createWithFormat("Candidate%04d", i));
    KTRef<KTTextView> view = KTRef<KTTextView>::adopt(KTNewObject<KTTextView>());
    view->setFrame(KTMakeRect(0, 0, 200, 20));
    view->setFont(KTFont::getSystemFont());
    view->setEditable(true);
    view->setSelectable(true);
    view->setAutoCompleter(KTTextSingleWordAutoCompleter::createWithCompletions(completions));
    const char* keys = "CANDIDATE1";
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
        if (!view->getString()->isEqualToCString("Candidate1000"))
            state.SkipWithError(("the keys did not complete the candidate: " + std::string(view->getString()->getCString())).c_str());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(std::strlen(keys)));
    view->setAutoCompleter(nullptr);
}

BENCHMARK(BM_TenKeysOverTenThousandCandidates)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
