// Speed of the time map's hot paths: a view drawing a grid asks for many
// increasing times. The client, which keeps the section of its last lookup,
// is paired with the time track's own lookup, which scans the section list
// every time; and the click table is rebuilt after every edit.
#include "Common/Model/QVCommonModelStartUp.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/Model/TimeMap/QVTimeTrackClient.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"

#include <benchmark/benchmark.h>

namespace {

void startUp()
{
    static bool started = (KTFoundationStartUp(), QVRegisterCommonModelClasses(), true);
    (void)started;
}

// Sections of two bars each, alternating 4/4 at 120 and 3/4 at 90.
QVTimeTrack* makeMap(int sections)
{
    QVTimeTrack* track = KTNewObject<QVTimeTrack>();
    track->setClickCalculationSuspended(true);
    double start = 0;
    for (int i = 1; i < sections; ++i) {
        start += 2 * track->getLastTimeDefinition()->getBarDuration();
        QVBarTimeDefinition* section = KTNewObject<QVBarTimeDefinition>();
        section->initWith(i % 2 ? 3 : 4, 4, i % 2 ? 90 : 120, start);
        track->_addBarPosition(section);
        section->release();
    }
    track->setClickCalculationSuspended(false);
    track->calcClicks();
    return track;
}

} // namespace

static void BM_TrackQuantaForIncreasingTimes(benchmark::State& state)
{
    startUp();
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    QVTimeTrack* track = makeMap(int(state.range(0)));
    double end = track->getLastTimeDefinition()->getExternalTime();
    // About one lookup per beat, as a view drawing its beat lines asks.
    const int steps = 16 * int(state.range(0));
    for (auto _ : state)
        for (int i = 0; i < steps; ++i)
            benchmark::DoNotOptimize(track->getQuantaForTime(end * i / steps, 1));
    state.SetItemsProcessed(state.iterations() * steps);
    track->release();
    pool->release();
}
BENCHMARK(BM_TrackQuantaForIncreasingTimes)->Arg(8)->Arg(512);

static void BM_ClientQuantaForIncreasingTimes(benchmark::State& state)
{
    startUp();
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    QVTimeTrack* track = makeMap(int(state.range(0)));
    QVTimeTrackClient* client = track->createTimeTrackClient();
    double end = track->getLastTimeDefinition()->getExternalTime();
    // About one lookup per beat, as a view drawing its beat lines asks.
    const int steps = 16 * int(state.range(0));
    for (auto _ : state)
        for (int i = 0; i < steps; ++i)
            benchmark::DoNotOptimize(client->getQuantaForTime(end * i / steps, 1));
    state.SetItemsProcessed(state.iterations() * steps);
    track->deleteTimeTrackClient(client);
    track->release();
    pool->release();
}
BENCHMARK(BM_ClientQuantaForIncreasingTimes)->Arg(8)->Arg(512);

static void BM_ClickTableWalk(benchmark::State& state)
{
    startUp();
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    QVTimeTrack* track = makeMap(64);
    QVTimeTrackClient* client = track->createTimeTrackClient();
    for (auto _ : state) {
        double start;
        int number, index, quanta;
        client->getBeatStartTimeForExternalTime(-4, &start, &number, &index, &quanta);
        for (int i = 0; i < 1000; ++i)
            client->getNextBeatStartTime(&start, &number, &index, &quanta);
        benchmark::DoNotOptimize(start);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    track->deleteTimeTrackClient(client);
    track->release();
    pool->release();
}
BENCHMARK(BM_ClickTableWalk);

static void BM_CalcClicks(benchmark::State& state)
{
    startUp();
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    QVTimeTrack* track = makeMap(int(state.range(0)));
    for (auto _ : state) {
        KTAutoreleasePool* inner = KTNewObject<KTAutoreleasePool>();
        track->calcClicks();
        inner->release();
    }
    track->release();
    pool->release();
}
BENCHMARK(BM_CalcClicks)->Arg(8)->Arg(256);
