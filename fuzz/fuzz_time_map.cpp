// Time maps from arbitrary archive bytes, as arrangements and analysis files
// bring them: the read answers nil or a map, and a map that reads answers
// every conversion, position and click walk without dividing by zero.
// Seeds in fuzz/corpus/time_map are archives of small maps (one section; 4/4
// and 3/4 with a marker; a section with individual beats).
#include "FuzzSupport.h"

#include "Common/Model/QVCommonModelStartUp.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/Model/TimeMap/QVTimeTrackClient.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Values/KTData.h"

static void exercise(QVTimeTrack* track)
{
    const double times[] = {-1e4, -3.3, -0.5, 0, 0.49, 1, 7.25, 100, 1e4};
    for (double t : times) {
        int bar, beat, subBeat, tick;
        track->getPositionValuesForTime(t, &bar, &beat, &subBeat, &tick);
        track->getTimeForPositionValues(bar, beat, subBeat, tick);
        int q = track->getQuantaForTime(t, 768, nullptr, true);
        track->getTimeForQuanta(q);
        track->getSongTimeForBeat(track->getBeatForSongTime(t));
        track->getNextBarStartForQuanta(&q);
        track->getClosestBeatStartForExternalTime(t);
        track->getBarNumberForExternalTime(t);
    }
    QVTimeTrackClient* client = track->createTimeTrackClient();
    double start;
    int number, index, quanta;
    client->getBeatStartTimeForExternalTime(-2, &start, &number, &index, &quanta);
    for (int i = 0; i < 64; ++i)
        client->getNextBeatStartTime(&start, &number, &index, &quanta);
    client->getDefinedBeatStartTimeForExternalTime(-2, &start, &number);
    for (int i = 0; i < 64; ++i)
        client->getNextDefinedBeatStartTime(&start, &number);
    track->deleteTimeTrackClient(client);
}

ZEPHRA_FUZZ_TARGET(fuzz_time_map)(const uint8_t* data, size_t size)
{
    static bool registered = [] {
        fuzzStartUp();
        QVRegisterCommonModelClasses();
        return true;
    }();
    (void)registered;
    FuzzPool pool;
    KTObject* root = fuzzDecodeArchive(data, size, KTList::createWithObjects(KTSTR("QVTimeTrack"), KTSTR("QVBarTimeDefinition"),
        KTSTR("QVTimeMarker"), KTSTR("KTList"), KTSTR("KTString"), KTSTR("KTStorage"), nullptr));
    if (root && root->isKindOfClassWithName(KTSTR("QVTimeTrack")))
        KTCatchException([&] { exercise(static_cast<QVTimeTrack*>(root)); });
    return 0;
}
