// QVTimeTrackClient: a cursor over one time map. It keeps the section its
// last lookup found, so that many lookups in increasing time (a view drawing
// its grid, an event builder) touch the section list only when the time
// leaves that section, and it walks beats and bars forward one at a time,
// either from the sections or from the click table.
//
//     QVTimeTrackClient* client = track->createTimeTrackClient();
//     double start; int beatInBar;
//     client->getDefinedBeatStartTimeForExternalTime(0.0, &start, &beatInBar);
//     client->getNextDefinedBeatStartTime(&start, &beatInBar);
//     track->deleteTimeTrackClient(client);
//
// Threads: main thread, one caller per client.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

#include <cstdint>

class QVBarTimeDefinition;
class QVTimeTrack;
class TZPosValue;

class QVTimeTrackClient : public KTObject {
    KT_DECLARE_CLASS(QVTimeTrackClient)
public:
    void releaseObjects() override;

    void setTimeTrack(QVTimeTrack* timeTrack) { _timeTrack = timeTrack; }
    QVTimeTrack* getTimeTrack() const { return _timeTrack; }
    // The next lookup starts afresh.
    void invalidate();

    //==============================================================================
    // Lookups through the cached section

    void checkCurrentBarDefinitionForSongTime(double time);
    void checkCurrentBarDefinitionForBeatTime(double beat);
    QVBarTimeDefinition* getBarTimeDefinitionForSongTime(double time);
    QVBarTimeDefinition* getBarTimeDefinitionForBeatTime(double beat);
    QVBarTimeDefinition* getCurrentBarTimeDefinition();
    // The section's own tempo, not the local tempo of individual beats.
    double getTempoForSongTime(double time);
    double getTempoForBeatTime(double beat);
    double getBeatForSongTime(double time);
    double getSongTimeForBeat(double beat);
    int getQuantaForTime(double time, int grid);
    void getPositionValuesForTime(double time, int* bar, int* beat, int* subBeat, int* tick);
    double getSongTimeForBeatOrigin();

    //==============================================================================
    // Walks: a lookup for a time, then "next" steps.

    void getDefinedBeatStartTimeForExternalTime(double time, double* start, int* beatInBar);
    void getNextDefinedBeatStartTime(double* start, int* beatInBar);
    void getBeatStartTimeForExternalTime(double time, double* start, int* beatInBar, int* beatIndex, int* quantaPerBeat);
    void getNextBeatStartTime(double* start, int* beatInBar, int* beatIndex, int* quantaPerBeat);
    void getBarStartTimeAndNumberForExternalTime(double time, double* start, int* barIndex, bool* startsSection);
    void getNextBarStartTime(double* start, int* barIndex, bool* startsSection);

private:
    void check(double value, bool isBeatTime);
    void cacheSection(QVBarTimeDefinition* section);
    int clickBeatNumber(const double* table, int k);

    QVTimeTrack* _timeTrack = nullptr;
    TZPosValue* _nextQuantaPerBeatChange = nullptr;
    QVBarTimeDefinition* _currentDefinition = nullptr;
    double _beatStartTime = 0;
    double _barStartTime = 0;
    int32_t _quantaPerBeat = 0;
    int32_t _beatNumberInBar = 0;
    int32_t _barNumber = 0;
    int32_t _beatIndex = 0;
    bool _isValid = false;
};

KTObject* _KTNew_QVTimeTrackClient();
