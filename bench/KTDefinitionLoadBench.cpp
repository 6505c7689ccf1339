// Loading an interface definition of 1,000 objects (a window whose root view
// holds 996 views) a hundred times. The unarchiver's cache is off, so the
// loader parses the file on every load and drops the parsed file after it.
// Windows are decoded without platform windows, as for a loaded view.
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Definitions/KTUIDLoader.h"
#include "KTUserInterface/KTUserInterfaceStartUp.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

constexpr int kViews = 996;

// doc, roots list, window, root view, subview list, then the views: 1000 entries.
std::string largeDefinition()
{
    std::string text = "{ objects = (\n"
                       " { \"@id\" = 0; \"@isa\" = KTUIDesignerDoc; \"@rootObjects\" = 1; },\n"
                       " { \"@id\" = 1; \"@isa\" = KTList; count = 1; \"@0\" = 2; },\n"
                       " { \"@id\" = 2; \"@isa\" = KTWindow; UIDObjectName = Window; contentSize = \"1000,1000\"; \"@rootView\" = 3; },\n"
                       " { \"@id\" = 3; \"@isa\" = KTRootView; frame = \"0,0,1000,1000\"; \"@subviews\" = 4; },\n";
    text += " { \"@id\" = 4; \"@isa\" = KTList; count = " + std::to_string(kViews) + ";";
    for (int i = 0; i < kViews; ++i)
        text += " \"@" + std::to_string(i) + "\" = " + std::to_string(5 + i) + ";";
    text += " }";
    for (int i = 0; i < kViews; ++i)
        text += ",\n { \"@id\" = " + std::to_string(5 + i) + "; \"@isa\" = KTView; \"@superview\" = 3; frame = \""
            + std::to_string(i % 30 * 33) + "," + std::to_string(i / 30 * 30) + ",30,28\"; autoresizingMask = 18; }";
    return text + "\n); }\n";
}

void BM_LoadDefinitionOfAThousandObjects(benchmark::State& state)
{
    static bool started = (KTFoundationStartUp(), KTRegisterUserInterfaceClasses(), true);
    (void)started;
    const std::string path = "/tmp/zephra-definition-bench-" + std::to_string(getpid()) + ".ktui";
    std::ofstream(path) << largeDefinition();
    KTWindow::setCreatesWrappedWindowOnAwake(false);
    KTUIDLoader::setAutolocalisationEnabled(false);
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            KTScopedAutoreleasePool pool;
            KTDictionary* objects = KTDictionary::create();
            bool loaded = KTUIDLoader::loadWithPathAndObjects(KTFilePathForSystemPath(path.c_str()), objects);
            benchmark::DoNotOptimize(loaded);
            // The window holds its views through its root view; let it go with the pool.
            if (auto* window = KTCast<KTWindow>(objects->getObjectForKey(KTSTR("Window"))))
                window->responderHierarchyWillBeReleased();
        }
    }
    state.SetItemsProcessed(state.iterations() * 100);
    std::filesystem::remove(path);
}
BENCHMARK(BM_LoadDefinitionOfAThousandObjects)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
