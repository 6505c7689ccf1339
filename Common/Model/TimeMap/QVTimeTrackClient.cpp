// QVTimeTrackClient: cached lookups and the beat and bar walks.
#include "Common/Model/TimeMap/QVTimeTrackClient.h"

#include "Common/Model/Melody/TZPosValue.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Values/KTData.h"

#include <cmath>
#include <limits>

KT_IMPLEMENT_CLASS(QVTimeTrackClient, KTObject)

void QVTimeTrackClient::releaseObjects()
{
    KTReleaseAndClear(_currentDefinition);
    KTObject::releaseObjects();
}

// The cached section stays referenced until the next section lookup drops it. The quanta change is
// a borrowed pointer into the track's list, so it is cleared at once.
void QVTimeTrackClient::invalidate()
{
    _isValid = false;
    _beatIndex = 0;
    _nextQuantaPerBeatChange = nullptr;
}

void QVTimeTrackClient::cacheSection(QVBarTimeDefinition* section)
{
    KTAssign(_currentDefinition, section);
    _isValid = true;
}

//==============================================================================
// Lookups

void QVTimeTrackClient::check(double value, bool isBeatTime)
{
    if (!_isValid)
        KTReleaseAndClear(_currentDefinition);
    // Reads the value as a beat position or as seconds, matching the units of the start and end
    // compared below.
    auto inForce = [&]() {
        return isBeatTime ? _timeTrack->getBarTimeDefinitionForBeatTime(value) : _timeTrack->getBarTimeDefinitionForExternalTime(value);
    };
    if (_currentDefinition) {
        QVBarTimeDefinition* section = _currentDefinition;
        if (section->isTheOnlyDefinition())
            return;
        // For a section from 4 to 8 with neighbours on both sides, 3.9 and 8 cause a new lookup,
        // while 4 and 7.9 do not. The first section also serves values before its start, and the
        // last one has no upper limit.
        double start = isBeatTime ? section->getQuarterBeatPositionForDefinitionStart() : section->getExternalTime();
        bool lookUp;
        if (section->hasPreviousDefinition() && value < start)
            lookUp = true;
        else if (!section->hasNextDefinition())
            lookUp = false;
        else
            lookUp = value >= (isBeatTime ? section->getQuarterBeatPositionForDefinitionEnd() : section->getExternalEndTime());
        if (lookUp)
            cacheSection(inForce());
        return;
    }
    cacheSection(inForce());
}

void QVTimeTrackClient::checkCurrentBarDefinitionForSongTime(double time) { check(time, false); }
void QVTimeTrackClient::checkCurrentBarDefinitionForBeatTime(double beat) { check(beat, true); }

QVBarTimeDefinition* QVTimeTrackClient::getBarTimeDefinitionForSongTime(double time)
{
    check(time, false);
    return _currentDefinition;
}

// The section returned is the cached one, so a caller that keeps it beyond the client's next
// lookup needs its own reference.
QVBarTimeDefinition* QVTimeTrackClient::getBarTimeDefinitionForBeatTime(double beat)
{
    check(beat, true);
    return _currentDefinition;
}

QVBarTimeDefinition* QVTimeTrackClient::getCurrentBarTimeDefinition()
{
    if (!_isValid)
        KTReleaseAndClear(_currentDefinition);
    // With nothing cached, the section at beat 0 is taken.
    if (!_currentDefinition)
        check(0, true);
    return _currentDefinition;
}

double QVTimeTrackClient::getTempoForSongTime(double time) { return getBarTimeDefinitionForSongTime(time)->getTempo(); }
double QVTimeTrackClient::getTempoForBeatTime(double beat) { return getBarTimeDefinitionForBeatTime(beat)->getTempo(); }
double QVTimeTrackClient::getBeatForSongTime(double time) { return getBarTimeDefinitionForSongTime(time)->getBeatForSongTime(time); }
double QVTimeTrackClient::getSongTimeForBeat(double beat) { return getBarTimeDefinitionForBeatTime(beat)->getSongTimeForBeat(beat); }

int QVTimeTrackClient::getQuantaForTime(double time, int grid)
{
    return getBarTimeDefinitionForSongTime(time)->getQuantaForTime(time, grid);
}

void QVTimeTrackClient::getPositionValuesForTime(double time, int* bar, int* beat, int* subBeat, int* tick)
{
    _timeTrack->getPositionValuesForTimeFromBarDef(getBarTimeDefinitionForSongTime(time), time, bar, beat, subBeat, tick);
}

double QVTimeTrackClient::getSongTimeForBeatOrigin() { return _timeTrack->getSongTimeForBeatOrigin(); }

//==============================================================================
// Defined-beat walk

void QVTimeTrackClient::getDefinedBeatStartTimeForExternalTime(double time, double* start, int* beatInBar)
{
    // Asks the track directly and then caches the answer, so a walk can begin whatever state the
    // client is in.
    QVBarTimeDefinition* section = _timeTrack->getBarTimeDefinitionForExternalTime(time);
    cacheSection(section);
    int number = 0;
    section->getBeatStartTimeForExternalTime(time, &_beatStartTime, &number);
    _beatNumberInBar = number;
    *start = _beatStartTime;
    *beatInBar = _beatNumberInBar;
}

void QVTimeTrackClient::getNextDefinedBeatStartTime(double* start, int* beatInBar)
{
    // Both tests are needed, because the click-table lookup sets _isValid without caching a
    // section.
    if (!_isValid || !_currentDefinition) {
        getDefinedBeatStartTimeForExternalTime(0, start, beatInBar);
        return;
    }
    QVBarTimeDefinition* section = _currentDefinition;
    // Individual beats may be unevenly spaced, so the start is read by number; from beat 3 of a
    // 4/4 bar that is number 4. Otherwise one beat duration is added to the last start.
    if (section->hasIndividualBeats())
        _beatStartTime = section->getBeatStartForBeatNumber(_beatNumberInBar + 1);
    else
        _beatStartTime += section->getBeatDuration();
    // Beats count from 0, so in 4/4 beat 3 is followed by 0.
    _beatNumberInBar = (_beatNumberInBar + 1) % section->getSignatureNum();
    QVBarTimeDefinition* next = section->nextDefinition();
    // Added durations can end a hair short of the next section. With that section at 120, a sum of
    // 119.99995 passes the test and is set to exactly 120, so no extra beat appears before it and
    // the rounding error is not carried on.
    if (next && _beatStartTime + 0.0001 >= next->getExternalTime()) {
        cacheSection(next);
        _beatStartTime = next->getExternalTime();
        _beatNumberInBar = 0;
    }
    *start = _beatStartTime;
    *beatInBar = _beatNumberInBar;
}

//==============================================================================
// Click-table walk

namespace {
// The names index the doubles at the head of the table. Pairs of start time and beat number
// follow, so entry 2 has its start at 7 + 2 * 2 = 11 and its number at 12.
enum ClickHeader { firstStart, firstBeat, firstNum, tableEnd, entryCount, lastBeat, lastNum, headerSize };
}

int QVTimeTrackClient::clickBeatNumber(const double* table, int k)
{
    int count = int(table[entryCount]);
    if (k < 0) {
        // Numbered as the map's positions number the bars before it: the beat
        // just before the origin is the last beat of bar -1, not its second.
        int n0 = std::max(int(table[firstNum]), 1);
        // The remainder of a negative number is not positive in C++, hence the added n0. With four
        // beats, k = -1 gives -1, then 3, and k = -4 gives 0.
        return int(((int64_t(k) % n0) + n0) % n0);
    }
    if (k < count)
        return int(table[headerSize + 2 * k + 1]);
    // Behind the entries the numbering starts again at 0: with three beats to the bar, k = count +
    // 4 gives 1. The lower limit of 1 avoids a division by zero.
    int nl = std::max(int(table[lastNum]), 1);
    return int((int64_t(k) - count) % nl);
}

void QVTimeTrackClient::getBeatStartTimeForExternalTime(double time, double* start, int* beatInBar, int* beatIndex, int* quantaPerBeat)
{
    KTData* data = _timeTrack->getClickTable();
    // The bytes are read only between lockAddress and unlockAddress, so no table access may move
    // below the unlock.
    data->lockAddress();
    const double* table = reinterpret_cast<const double*>(data->getBytes());
    double t0 = table[firstStart], d0 = table[firstBeat], end = table[tableEnd], dl = table[lastBeat];
    int count = int(table[entryCount]);
    double beatStart;
    int64_t k;
    if (time < t0) {
        // Truncation lands on the beat at or after the time, and the test below steps back if it
        // is after. With t0 = 1, d0 = 0.5 and time 0.3, 1.4 becomes 1, giving beat -1 at 0.5 and
        // then beat -2 at 0.
        k = -QVTruncateToInt64((t0 - time) / d0);
        beatStart = t0 + k * d0;
        if (beatStart > time) {
            --k;
            beatStart = t0 + k * d0;
        }
    } else if (count > 0 && time <= table[headerSize + 2 * (count - 1)]) {
        k = 0;
        // Searching from the back finds the latest entry that does not start after the time.
        for (int i = count - 1; i >= 0; --i)
            if (table[headerSize + 2 * i] <= time) {
                k = i;
                break;
            }
        beatStart = table[headerSize + 2 * k];
    } else {
        // Jump close first, then settle, so that a far time costs no long loop.
        k = count;
        beatStart = end;
        if (time > end) {
            // With end 10, dl 0.5 and time 11.3, 2.6 becomes 2 steps and beatStart 11. Settling
            // then goes one beat past the time, to 11.5, and the step back below returns to 11 at
            // count + 2.
            int64_t steps = QVTruncateToInt64((time - end) / dl);
            k += steps;
            beatStart = end + steps * dl;
            // The jump lands within a beat or two, unless the count saturated
            // or the beat is below the time's precision (a far-off time or a
            // damaged map): settling is bounded, and the beat stays short.
            for (int settle = 0; settle < 4 && time > beatStart; ++settle) {
                beatStart += dl;
                ++k;
            }
        }
        // This also serves times between the last entry's start and the table's end: with end 10
        // and dl 0.5, time 9.8 gives 9.5 and index count - 1.
        if (beatStart > time) {
            beatStart -= dl;
            --k;
        }
    }
    _beatStartTime = beatStart;
    _beatIndex = QVTruncateToInt(double(k));
    // Worked out from the stored 32-bit index, not from k, so that number and index agree.
    _beatNumberInBar = clickBeatNumber(table, _beatIndex);
    data->unlockAddress();

    KTList* changes = _timeTrack->getQuantaPerBeatChanges();
    _nextQuantaPerBeatChange = nullptr;
    // With no changes listed, _quantaPerBeat keeps its earlier value, which is 0 in a new client.
    if (changes->getCount() > 0) {
        auto at = [changes](int i) { return static_cast<TZPosValue*>(changes->getObjectAtIndex(i)); };
        if (changes->getCount() < 2) {
            _quantaPerBeat = int(at(0)->value);
        } else if (time < at(1)->position) {
            // The first value also holds for times before its own position.
            _quantaPerBeat = int(at(0)->value);
            _nextQuantaPerBeatChange = at(1);
        } else {
            int last = 0;
            for (int i = 0; i < changes->getCount(); ++i)
                if (at(i)->position <= time)
                    last = i;
            _quantaPerBeat = int(at(last)->value);
            // Remembering the next change lets getNextBeatStartTime compare one position per step
            // instead of searching the list.
            _nextQuantaPerBeatChange = last + 1 < changes->getCount() ? at(last + 1) : nullptr;
        }
    }
    _isValid = true;
    *start = _beatStartTime;
    *beatInBar = _beatNumberInBar;
    *beatIndex = _beatIndex;
    *quantaPerBeat = _quantaPerBeat;
}

void QVTimeTrackClient::getNextBeatStartTime(double* start, int* beatInBar, int* beatIndex, int* quantaPerBeat)
{
    if (!_isValid) {
        getBeatStartTimeForExternalTime(0, start, beatInBar, beatIndex, quantaPerBeat);
        return;
    }
    KTData* data = _timeTrack->getClickTable();
    data->lockAddress();
    const double* table = reinterpret_cast<const double*>(data->getBytes());
    int count = int(table[entryCount]);
    // The index stops at the largest value instead of overflowing.
    if (_beatIndex < std::numeric_limits<int32_t>::max())
        ++_beatIndex;
    // Outside the table the start grows by a fixed beat. Inside it and at its end the stored time
    // is read, so rounding from the beats before the origin ends at index 0.
    if (_beatIndex < 0)
        _beatStartTime += table[firstBeat];
    else if (_beatIndex == count)
        _beatStartTime = table[tableEnd];
    else if (_beatIndex > count)
        _beatStartTime += table[lastBeat];
    else
        _beatStartTime = table[headerSize + 2 * _beatIndex];
    _beatNumberInBar = clickBeatNumber(table, _beatIndex);
    data->unlockAddress();
    if (_nextQuantaPerBeatChange && _beatStartTime >= _nextQuantaPerBeatChange->position) {
        _quantaPerBeat = int(_nextQuantaPerBeatChange->value);
        KTList* changes = _timeTrack->getQuantaPerBeatChanges();
        // If the change has left the list, the index is negative and the walk goes on with the
        // current value and no further change.
        int index = changes->getIndexOfObjectIdenticalTo(_nextQuantaPerBeatChange);
        _nextQuantaPerBeatChange = index >= 0 && index + 1 < changes->getCount()
            ? static_cast<TZPosValue*>(changes->getObjectAtIndex(index + 1))
            : nullptr;
    }
    *start = _beatStartTime;
    *beatInBar = _beatNumberInBar;
    *beatIndex = _beatIndex;
    *quantaPerBeat = _quantaPerBeat;
}

//==============================================================================
// Bar walk

void QVTimeTrackClient::getBarStartTimeAndNumberForExternalTime(double time, double* start, int* barIndex, bool* startsSection)
{
    QVBarTimeDefinition* section = _timeTrack->getBarTimeDefinitionForExternalTime(time);
    cacheSection(section);
    _barNumber = _timeTrack->getBarNumberForExternalTime(time);
    section->getBarStartTimeForExternalTime(time, &_barStartTime, startsSection);
    *start = _barStartTime;
    *barIndex = _barNumber;
}

void QVTimeTrackClient::getNextBarStartTime(double* start, int* barIndex, bool* startsSection)
{
    if (!_isValid || !_currentDefinition) {
        getBarStartTimeAndNumberForExternalTime(0, start, barIndex, startsSection);
        return;
    }
    QVBarTimeDefinition* section = _currentDefinition;
    // The flag set below tests the bar number before it is raised: a step from bar -1 reaches bar
    // 0, which counts as a section start even if no new section is entered.
    _barStartTime += section->getBarDuration();
    *startsSection = _barNumber == -1;
    if (_barNumber < std::numeric_limits<int32_t>::max())
        ++_barNumber;
    QVBarTimeDefinition* next = section->nextDefinition();
    // The same tolerance and snapping as in the beat walk keep a sliver of a bar from appearing
    // before the next section.
    if (next && _barStartTime + 0.0001 >= next->getExternalTime()) {
        cacheSection(next);
        _barStartTime = next->getExternalTime();
        *startsSection = true;
    }
    *start = _barStartTime;
    *barIndex = _barNumber;
}
