// QVArrangement: the play range (kept in seconds and in quanta, so that it
// can stay on its bars when the tempo changes), the current position, the
// loop mode, the sound range and the location on an outside clock.
#include "Common/Model/Arrangement/QVArrangement.h"

#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTFoundation/Model/KTUndoManager.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

// Shorter ranges count as collapsed.
static constexpr double kCollapsedRange = 1e-5;
// Applied only to a range that has been snapped, where two ends on one grid point may still differ
// a little by rounding.
static constexpr double kCollapsedSnappedRange = 0.001;
// Seconds by which one end of a collapsed range is moved before snapping. It is ten times
// kCollapsedRange, so two equal ends no longer count as collapsed after the move.
static constexpr double kSeparation = 0.0001;

// A grid of 0 returns the time as it is, a negative grid the closest bar start, and a positive one
// the time on a grid of that many quanta, which getQuantaForTime writes through its third
// argument.
double QVArrangement::snappedTime(double time, int grid)
{
    if (grid == 0)
        return time;
    if (grid < 0)
        return _timeTrack->getClosestBarStartForExternalTime(time);
    double snapped = time;
    _timeTrack->getQuantaForTime(time, grid, &snapped);
    return snapped;
}

//==============================================================================
// Play range

void QVArrangement::ensurePlayRangeQuanta()
{
    // The quanta are derived from the seconds only when first needed. Code that is about to
    // replace one quanta value calls this first, because a conversion still pending would later
    // overwrite both.
    if (!_playRangeQuantaPending)
        return;
    _playRangeQuantaPending = false;
    _playRangeStartQuanta = _timeTrack->getQuantaForTime(_playRangeStart, 1);
    _playRangeEndQuanta = _timeTrack->getQuantaForTime(_playRangeEnd, 1);
}

int QVArrangement::getArrangementPlayRangeStartQuanta()
{
    ensurePlayRangeQuanta();
    return _playRangeStartQuanta;
}

int QVArrangement::getArrangementPlayRangeEndQuanta()
{
    ensurePlayRangeQuanta();
    return _playRangeEndQuanta;
}

// A start beyond the end pushes the end along first: in a range of 2 to 5 s, a start of 8 gives 8
// to 8. That nested call posts its own notification while the old start is still in place.
void QVArrangement::setArrangementPlayRangeStartPos(double seconds)
{
    ensurePlayRangeQuanta();
    if (seconds > _playRangeEnd)
        setArrangementPlayRangeEndPos(_playRangeStart > _playRangeEnd ? _playRangeStart : seconds);
    // Seconds and quanta disagree between the two assignments, so change notification stays
    // disabled until both are set. The didChange after re-enabling runs with matching values.
    disableChangeNotification();
    _playRangeStart = seconds;
    didChange(playRangeDidChangeKind());
    _playRangeStartQuanta = _timeTrack->getQuantaForTime(seconds, 1);
    didChange(playRangeDidChangeKind());
    reenableChangeNotification();
    didChange(playRangeDidChangeKind());
    postNotification("ArrangementPlayRangeDidChangeNotification");
}

// Works as the mirror image of the start setter: in a range of 2 to 5 s, an end of 1 first pulls
// the start down and gives 1 to 1.
void QVArrangement::setArrangementPlayRangeEndPos(double seconds)
{
    ensurePlayRangeQuanta();
    if (seconds < _playRangeStart)
        setArrangementPlayRangeStartPos(_playRangeStart > _playRangeEnd ? _playRangeEnd : seconds);
    disableChangeNotification();
    _playRangeEnd = seconds;
    didChange(playRangeDidChangeKind());
    _playRangeEndQuanta = _timeTrack->getQuantaForTime(seconds, 1);
    didChange(playRangeDidChangeKind());
    reenableChangeNotification();
    didChange(playRangeDidChangeKind());
    postNotification("ArrangementPlayRangeDidChangeNotification");
}

void QVArrangement::setArrangementPlayRange(double start, double end, bool notify, int grid)
{
    // Both quanta are computed anew below, so a pending conversion has nothing left to do.
    _playRangeQuantaPending = false;
    disableChangeNotification();
    double snappedStart = start, snappedEnd = end;
    int startQuanta = 0, endQuanta = 0;
    if (grid < 0) {
        snappedStart = _timeTrack->getClosestBarStartForExternalTime(start);
        snappedEnd = _timeTrack->getClosestBarStartForExternalTime(end);
        startQuanta = _timeTrack->getQuantaForTime(snappedStart, 1);
        endQuanta = _timeTrack->getQuantaForTime(snappedEnd, 1);
        // From here on the grid is the length of the bar at the snapped start, so that the step
        // below moves an end by a whole bar. With a bar of 16 quanta, an end at 32 goes to 48.
        grid = _timeTrack->getBarQuantaAtTime(snappedStart);
    } else if (grid > 0) {
        startQuanta = _timeTrack->getQuantaForTime(start, grid, &snappedStart);
        endQuanta = _timeTrack->getQuantaForTime(end, grid, &snappedEnd);
    }
    // Suppose 2.1 and 2.4 both snap to 2 on a grid of 1 s: the end moved 0.4 against 0.1, so the
    // range becomes 2 to 3. If 1.6 and 1.9 both snap to 2, the start moved further and the range
    // becomes 1 to 2. On a tie the start moves.
    if (grid != 0 && snappedEnd - snappedStart < kCollapsedSnappedRange) {
        // Both ends fell onto one grid point: the one that moved further in
        // snapping goes one step its own way.
        if (std::fabs(snappedEnd - end) > std::fabs(snappedStart - start))
            snappedEnd = _timeTrack->getTimeForQuanta(endQuanta + grid);
        else
            snappedStart = _timeTrack->getTimeForQuanta(startQuanta - grid);
    }
    _playRangeStart = snappedStart;
    didChange(playRangeDidChangeKind());
    _playRangeEnd = snappedEnd;
    didChange(playRangeDidChangeKind());
    // Derived again from the final seconds, because the step above may have moved an end, and with
    // a grid of 0 no quanta have been computed yet.
    _playRangeStartQuanta = _timeTrack->getQuantaForTime(snappedStart, 1);
    didChange(playRangeDidChangeKind());
    _playRangeEndQuanta = _timeTrack->getQuantaForTime(snappedEnd, 1);
    didChange(playRangeDidChangeKind());
    reenableChangeNotification();
    didChange(playRangeDidChangeKind());
    // The flag governs only this notification; the didChange calls above run either way.
    if (notify)
        postNotification("ArrangementPlayRangeDidChangeNotification");
}

// In a collapsed range the end is first nudged later and snapped by itself, so that the setter
// called last compares the snapped start with an end that is already on the grid.
void QVArrangement::snapArrangementPlayRangeStartPos(int grid)
{
    if (grid == 0)
        return;
    ensurePlayRangeQuanta();
    if (_playRangeEnd - _playRangeStart < kCollapsedRange) {
        _playRangeEnd = snappedTime(_playRangeEnd + kSeparation, grid);
        _playRangeEndQuanta = _timeTrack->getQuantaForTime(_playRangeEnd, 1);
    }
    setArrangementPlayRangeStartPos(snappedTime(_playRangeStart, grid));
}

void QVArrangement::snapArrangementPlayRangeEndPos(int grid)
{
    if (grid == 0)
        return;
    ensurePlayRangeQuanta();
    // Here the start gives way: it is nudged earlier and snapped before the end is.
    if (_playRangeEnd - _playRangeStart < kCollapsedRange) {
        _playRangeStart = snappedTime(_playRangeStart - kSeparation, grid);
        _playRangeStartQuanta = _timeTrack->getQuantaForTime(_playRangeStart, 1);
    }
    setArrangementPlayRangeEndPos(snappedTime(_playRangeEnd, grid));
}

// Passes a grid of 0 on, since both ends are snapped already. The widening by one grid step is
// therefore skipped, and two ends that meet on one grid point stay together.
void QVArrangement::snapArrangementPlayRangeLocators(int grid)
{
    if (grid == 0 || _playRangeEnd - _playRangeStart < kCollapsedRange)
        return;
    setArrangementPlayRange(snappedTime(_playRangeStart, grid), snappedTime(_playRangeEnd, grid), true, 0);
}

// Moves the range by its own length, so that the new range touches the old one: 4 to 6 s becomes 6
// to 8, or 2 to 4 when direction is 0 or negative. By quanta, the length in quanta is kept
// instead, and the seconds may differ where the tempo changes.
void QVArrangement::moveArrangementPlayRange(int direction, bool byQuanta)
{
    ensurePlayRangeQuanta();
    const double length = _playRangeEnd - _playRangeStart;
    // In 64 bits: a range read from a file may span the whole of the quanta,
    // and the moved end stops at their limit instead of wrapping round.
    const int64_t lengthQuanta = int64_t(_playRangeEndQuanta) - _playRangeStartQuanta;
    const auto limited = [](int64_t quanta) {
        return int(std::clamp<int64_t>(quanta, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    };
    if (direction > 0) {
        double end = byQuanta ? _timeTrack->getTimeForQuanta(limited(_playRangeEndQuanta + lengthQuanta)) : _playRangeEnd + length;
        setArrangementPlayRange(_playRangeEnd, end, true, 0);
    } else {
        double start = byQuanta ? _timeTrack->getTimeForQuanta(limited(_playRangeStartQuanta - lengthQuanta)) : _playRangeStart - length;
        setArrangementPlayRange(start, _playRangeStart, true, 0);
    }
}

void QVArrangement::setArrangementPlayRangeToSoundLimits()
{
    setArrangementPlayRange(getArrangementSoundStart(false), getArrangementSoundEnd(), true, 0);
}

void QVArrangement::_setArrPlayRangeStartPos(double seconds)
{
    // Stores the seconds alone: the quanta, the other end and the posted notification are left to
    // the caller.
    _playRangeStart = seconds;
    didChange(playRangeDidChangeKind());
}

void QVArrangement::_setArrPlayRangeEndPos(double seconds)
{
    _playRangeEnd = seconds;
    didChange(playRangeDidChangeKind());
}

void QVArrangement::_setArrPlayRangeStartQuanta(int quanta)
{
    // A pending conversion has to run first, or the next getter would recompute both quanta from
    // the seconds and lose the value set here.
    ensurePlayRangeQuanta();
    _playRangeStartQuanta = quanta;
    didChange(playRangeDidChangeKind());
}

void QVArrangement::_setArrPlayRangeEndQuanta(int quanta)
{
    ensurePlayRangeQuanta();
    _playRangeEndQuanta = quanta;
    didChange(playRangeDidChangeKind());
}

void QVArrangement::_setArrCurrentPos(double seconds)
{
    _currentPosition = seconds;
    didChange(currentPositionDidChangeKind());
}

void QVArrangement::setArrangementLoopMode(bool loop)
{
    _setArrLoopMode(loop);
    postNotification("ArrangementLoopStateDidChangeNotification");
}

void QVArrangement::_setArrLoopMode(bool loop)
{
    _loopMode = loop;
    didChange(loopStateDidChangeKind());
}

//==============================================================================
// Sound range

void QVArrangement::_setSoundStartTime(double seconds)
{
    // Registered before the assignment, while the field still holds the value to return to. Undo
    // calls this same method, which then registers the opposite step.
    if (_undoManager)
        _undoManager->registerMethodMethodCallForObject(this, "_setSoundStartTime", "vd", _soundStartTime);
    _soundStartTime = seconds;
    postNotification("ArrangementTimeRangeDidChangeNotification");
}

void QVArrangement::_setSoundEndTime(double seconds)
{
    if (_undoManager)
        _undoManager->registerMethodMethodCallForObject(this, "_setSoundEndTime", "vd", _soundEndTime);
    _soundEndTime = seconds;
    postNotification("ArrangementTimeRangeDidChangeNotification");
}

// The range never turns round here: with 2 to 5 s, a start of 8 moves the end to 8 first.
void QVArrangement::setSoundStartTime(double seconds)
{
    if (seconds > _soundEndTime)
        _setSoundEndTime(seconds);
    _setSoundStartTime(seconds);
}

void QVArrangement::setSoundEndTime(double seconds)
{
    if (seconds < _soundStartTime)
        _setSoundStartTime(seconds);
    _setSoundEndTime(seconds);
}

void QVArrangement::setSoundStartAndEndTime(double start, double end)
{
    // Unchanged values leave no undo step and post nothing.
    if (start == _soundStartTime && end == _soundEndTime)
        return;
    // The two setters register their undo steps with the manager unfrozen; its frozen state is
    // restored afterwards.
    const bool frozen = _undoManager && _undoManager->methodInvocationsAreFrozen();
    if (frozen)
        _undoManager->unfreezeMethodInvocations();
    _setSoundStartTime(start);
    _setSoundEndTime(std::max(start, end));
    if (frozen)
        _undoManager->freezeMethodInvocations();
}

void QVArrangement::setArrangementSoundRangeToLocators() { setSoundStartAndEndTime(_playRangeStart, _playRangeEnd); }

// Differences up to 1e-5 s are tolerated: with a sound end of 10, a melody end of 10.000001 does
// not exceed the range, but 10.5 does.
bool QVArrangement::melodyRangeExceedsSoundRange()
{
    return _soundStartTime - getArrangementSoundStart(false) > kCollapsedRange || getArrangementSoundEnd() - _soundEndTime > kCollapsedRange;
}

// Only widens: a sound range of 2 to 10 s with melodies from 1 to 8 becomes 1 to 10.
void QVArrangement::updateSoundRange()
{
    const double s = getArrangementSoundStart(false), e = getArrangementSoundEnd();
    const double start = s < _soundStartTime ? s : _soundStartTime;
    const double end = e > _soundEndTime ? e : _soundEndTime;
    if (start == _soundStartTime && end == _soundEndTime)
        return;
    setSoundStartAndEndTime(start, end);
    postNotification("QVArrangementSoundRangeWasUpdatedNotification");
}

// Whichever melody changed, the whole arrangement is measured. A locked range stays as it is, and
// the notification reports that melodies reach beyond it.
void QVArrangement::melodyTimeRangeDidChange(QVMelody*)
{
    if (!melodyRangeExceedsSoundRange())
        return;
    if (_soundRangeLocked)
        postNotification("QVArrangementSoundRangeLockAppliedNotification");
    else
        updateSoundRange();
}

void QVArrangement::snapSoundStartTime(int grid)
{
    if (grid == 0)
        return;
    // The nudge makes equal ends differ by more than kCollapsedRange, so the nested call does not
    // call back here and the two methods cannot recurse endlessly.
    if (_soundEndTime - _soundStartTime < kCollapsedRange) {
        _soundEndTime += kSeparation;
        snapSoundEndTime(grid);
    }
    const double s = snappedTime(_soundStartTime, grid);
    // Snapping may carry the start past the end, which then moves to the same point.
    if (s > _soundEndTime)
        _setSoundEndTime(s);
    _setSoundStartTime(s);
}

void QVArrangement::snapSoundEndTime(int grid)
{
    if (grid == 0)
        return;
    if (_soundEndTime - _soundStartTime < kCollapsedRange) {
        _soundStartTime -= kSeparation;
        snapSoundStartTime(grid);
    }
    const double e = snappedTime(_soundEndTime, grid);
    if (e < _soundStartTime)
        _setSoundStartTime(e);
    _setSoundEndTime(e);
}

//==============================================================================
// Outside clock

void QVArrangement::setLocationInExternalTime(double seconds)
{
    // The bar origin is the negated location: a location of 30 s puts it at -30. Both must change
    // together.
    _timeTrack->setBarOriginTo(-seconds);
    _locationInExternalTime = seconds;
}
