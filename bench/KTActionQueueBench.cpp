// A script of ten thousand actions with defaults: reading it into a queue,
// and running it to the application, each action logging one line.
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/KTUserInterfaceStartUp.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Responders/KTActionQueue.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

constexpr int kActions = 10000;

// Answers "work" by logging the action's step to the running queue.
class BenchApplication : public KTApplication {
public:
    // A null action, one without a name and one with another name go to the base class. "work"
    // handled while no queue is current does nothing.
    void handleAction(KTAction* action) override
    {
        KTString* name = action ? action->getName() : nullptr;
        if (!name || !name->isEqualToCString("work")) {
            KTApplication::handleAction(action);
            return;
        }
        if (KTActionQueue* queue = KTActionQueue::getCurrentActionQueue())
            queue->log("work %d", queue->getCurrentActionIndex());
    }
};

// The fixture both benchmarks share. It owns the loop; the application and the two paths are raw
// pointers that stay in use until the process ends.
struct World {
    std::unique_ptr<KTEventLoop> loop;
    BenchApplication* application = nullptr;
    std::string folder;
    KTFilePath* script = nullptr;
    KTFilePath* log = nullptr;
};

World& world()
{
    // Runs once, on the first call. Both benchmarks call world() before their loops, so writing
    // the script and starting the framework are not timed.
    static World made = [] {
        World w;
        KTFoundationStartUp();
        KTRegisterUserInterfaceClasses();
        KTDisableLog();
        // The process id keeps runs going on at the same time out of each other's script and log.
        w.folder = "/tmp/zephra-bench-script-" + std::to_string(getpid());
        std::string command = "mkdir -p '" + w.folder + "'";
        (void)std::system(command.c_str());
        w.loop = KTEventLoop::createHeadless();
        w.loop->install();
        w.application = new BenchApplication;
        w.application->_initNewObject();
        std::ofstream file(w.folder + "/script.xml");
        file << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n<key>defaults</key><array>\n"
             << "<dict><key>action</key><string>work</string><key>quality</key><integer>2</integer><key>mode</key><string>slow</string></dict>\n"
             << "<dict><key>action</key><string>work</string><key>quality</key><integer>3</integer></dict>\n"
             << "</array>\n<key>actions</key><array>\n";
        // Each action gives only its name and a step from 0 to 9999; quality and mode stand only
        // in the defaults above.
        for (int i = 0; i < kActions; ++i)
            file << "<dict><key>action</key><string>work</string><key>step</key><integer>" << i << "</integer></dict>\n";
        file << "</array>\n</dict>\n</plist>\n";
        file.close();
        w.script = KTFilePathForSystemPath((w.folder + "/script.xml").c_str());
        // The fixture holds its own reference, since the path is used again in every iteration.
        w.script->retain();
        w.log = KTFilePathForSystemPath((w.folder + "/script.log").c_str());
        w.log->retain();
        return w;
    }();
    return made;
}

void BM_ActionScriptRead(benchmark::State& state)
{
    World& w = world();
    for (auto _ : state) {
        // One pool per iteration keeps autoreleased objects from piling up over the run. Declared
        // before the queue, it is destroyed after it, and both teardowns count in the measured
        // time.
        KTScopedAutoreleasePool pool;
        KTRef<KTActionQueue> queue = KTRef<KTActionQueue>::adopt(KTNewObject<KTActionQueue>());
        queue->initWithContentsOfFile(w.script);
        benchmark::DoNotOptimize(queue->getActions()->getCount());
    }
    // Counts actions rather than scripts: 5 iterations report 50000 items, so the rate reads as
    // actions per second.
    state.SetItemsProcessed(state.iterations() * kActions);
}
BENCHMARK(BM_ActionScriptRead)->Unit(benchmark::kMillisecond);

void BM_ActionScriptRunLogged(benchmark::State& state)
{
    World& w = world();
    for (auto _ : state) {
        // Reading the script is left out of the time, yet done anew in each iteration so that
        // every run starts from a freshly filled queue. Timing is on again when the iteration
        // ends, so releasing the queue and draining the pool are measured along with run().
        state.PauseTiming();
        KTScopedAutoreleasePool pool;
        KTRef<KTActionQueue> queue = KTRef<KTActionQueue>::adopt(KTNewObject<KTActionQueue>());
        queue->initWithContentsOfFile(w.script);
        queue->setLogFilePath(w.log);
        state.ResumeTiming();
        benchmark::DoNotOptimize(queue->run());
    }
    state.SetItemsProcessed(state.iterations() * kActions);
}
BENCHMARK(BM_ActionScriptRunLogged)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
