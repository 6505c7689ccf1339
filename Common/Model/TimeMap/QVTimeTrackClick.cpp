// QVTimeTrack: the metronome click table and the quanta-per-beat changes.
#include "Common/Model/Melody/TZPosValue.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/Model/TimeMap/QVTimeTrackClient.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Values/KTData.h"

#include "KTFoundation/Runtime/KTLog.h"

#include <cstring>
#include <vector>

// Rebuilds the click table from the section list: the beats are walked with a temporary client,
// packed behind a seven-double header, and installed as a new table once complete. The same pass
// refreshes the list of quanta-per-beat changes, which is emptied and refilled in place.
static constexpr int kMaximumClickEntries = 1 << 20;

void QVTimeTrack::calcClicks()
{
    if (_clickCalculationSuspended)
        return;
    invalidateAllBarPositions();
    QVBarTimeDefinition* first = getFirstTimeDefinition();
    QVBarTimeDefinition* last = getLastTimeDefinition();
    double t0 = first->getExternalTime();
    double end = last->getExternalTime();
    std::vector<double> beats;
    // A map of one section gets the header alone: count 0, end equal to the first start, 56 bytes.
    if (_barPositions->getCount() > 1) {
        // The walk covers one bar of the last section. If that starts at 8 s with a 2 s bar, end
        // is 10 and a beat at exactly 10 is left out.
        end = last->getExternalTime() + last->getBarDuration();
        QVTimeTrackClient* client = createTimeTrackClient();
        double start;
        int beatInBar;
        client->getDefinedBeatStartTimeForExternalTime(t0, &start, &beatInBar);
        // Each step advances by at least one positive beat, so the walk ends;
        // the limit keeps a damaged map with sections far apart from filling
        // memory (a million beats are days of music).
        while (start < end) {
            // Two doubles are stored per beat, hence the doubled limit.
            if (beats.size() >= 2 * kMaximumClickEntries) {
                KTLog("QVTimeTrack::calcClicks(): the click table ends after %d beats.", kMaximumClickEntries);
                break;
            }
            beats.push_back(start);
            beats.push_back(beatInBar + 0.1);
            double previous = start;
            client->getNextDefinedBeatStartTime(&start, &beatInBar);
            // Written as a negation so that a NaN start also ends the walk.
            if (!(start > previous))
                break;
        }
        deleteTimeTrackClient(client);
    }
    int count = int(beats.size() / 2);
    // Whole numbers carry + 0.1 so that truncating the double gives them back: 4 is stored as 4.1
    // and int() yields 4.
    double header[7] = {
        t0, first->getBeatDuration(), first->getSignatureNum() + 0.1, end, count + 0.1,
        last->getBeatDuration(), last->getSignatureNum() + 0.1,
    };
    KTData* table = KTData::createWithSize(int(sizeof(double) * (7 + beats.size())));
    table->lockAddress();
    std::memcpy(table->getBytes(), header, sizeof(header));
    if (!beats.empty())
        std::memcpy(table->getBytes() + sizeof(header), beats.data(), beats.size() * sizeof(double));
    table->unlockAddress();

    _quantaPerBeatChanges->removeAllObjects();
    TZPosValue* lastChange = TZPosValue::createWith(t0, first->getQuantaPerBeat() + 0.1);
    _quantaPerBeatChanges->addObject(lastChange);
    for (int i = 1; i < _barPositions->getCount(); ++i) {
        QVBarTimeDefinition* section = sectionAt(i);
        // Compared with the last recorded change, so a run of sections with equal values adds one
        // entry.
        if (section->getQuantaPerBeat() != int(lastChange->value)) {
            lastChange = TZPosValue::createWith(section->getExternalTime(), section->getQuantaPerBeat() + 0.1);
            _quantaPerBeatChanges->addObject(lastChange);
        }
    }
    _setClickTable(table);
}
