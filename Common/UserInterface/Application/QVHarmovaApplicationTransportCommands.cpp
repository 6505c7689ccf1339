// The family's transport and position commands: play and stop, winding, bar
// steps, the arrangement's position, range, loop and click, recording and
// punch switches, the jog wheel's scrub follower and MIDI tempo tapping. All
// run on the main thread and change the transport only through the time
// manager; without a current arrangement each does nothing.
#include "Common/UserInterface/Application/QVHarmovaApplication.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/UserInterface/Application/QVPreferences.h"
#include "Common/UserInterface/Documents/QVArrangementDocument.h"
#include "Common/UserInterface/EditorWindows/QVHrmvViewController.h"
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Events/KTTimer.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTAction.h"

#include <algorithm>
#include <cmath>

namespace {


// A drag sends many values; editing ends once, with the last one.
bool isInsideDrag()
{
    // The type is read anew at each call, so one setter can serve a whole gesture: under types 1
    // and 5 callers apply the value but leave out their closing call, under other types the
    // closing call follows at once.
    const KTEventType type = KTEvent::getCurrentEventType();
    return type == 1 || type == 5;
}

// Takes the larger of two candidates: the smaller of the first pair, and the third value capped by
// the larger of that pair. For 5, 1, 3 the candidates are 1 and min(5, 3) = 3, so the result is 3.
// The jog wheel uses it to drop a single outlier.
float median(const float values[3])
{
    return std::max(std::min(values[0], values[1]), std::min(std::max(values[0], values[1]), values[2]));
}

// Takes the pointer by reference so that the caller's member is null afterwards and a second call
// does nothing. The release balances the retain made where each timer is stored, and invalidating
// first keeps the timer from firing into a member that has already been given up.
void dropTimer(KTTimer*& timer)
{
    if (!timer)
        return;
    timer->invalidate();
    KTReleaseAndClear(timer);
}

} // namespace

//==============================================================================
// Arrangement settings

double QVHarmovaApplication::getArrangementPlayRangeStartPos()
{
    // Without an arrangement both ends read as 0, an empty range, so callers need no null check of
    // their own.
    QVArrangement* arrangement = getCurrentArrangement();
    return arrangement ? arrangement->getArrangementPlayRangeStartPos() : 0;
}

double QVHarmovaApplication::getArrangementPlayRangeEndPos()
{
    QVArrangement* arrangement = getCurrentArrangement();
    return arrangement ? arrangement->getArrangementPlayRangeEndPos() : 0;
}

bool QVHarmovaApplication::getArrangementLoopMode()
{
    QVArrangement* arrangement = getCurrentArrangement();
    return arrangement && arrangement->getArrangementLoopMode();
}

bool QVHarmovaApplication::isArrangementClickActive()
{
    QVArrangement* arrangement = getCurrentArrangement();
    return arrangement && arrangement->isArrangementClickActive();
}

void QVHarmovaApplication::setArrangementClickActive(bool flag)
{
    if (QVArrangement* arrangement = getCurrentArrangement())
        arrangement->setArrangementClickActive(flag);
}

void QVHarmovaApplication::setArrangementPlayRange(double start, double end, bool notify)
{
    if (QVArrangement* arrangement = getCurrentArrangement())
        arrangement->setArrangementPlayRange(start, end, notify);
}

void QVHarmovaApplication::setArrangementPlayRangeStartPos(double seconds)
{
    if (QVArrangement* arrangement = getCurrentArrangement())
        arrangement->setArrangementPlayRangeStartPos(seconds);
}

void QVHarmovaApplication::setArrangementPlayRangeEndPos(double seconds)
{
    if (QVArrangement* arrangement = getCurrentArrangement())
        arrangement->setArrangementPlayRangeEndPos(seconds);
}

// The arrangement takes the flag in any case, but the time manager is only told when the call does
// not come from its own cycle callback; otherwise the change would be sent back to where it
// started.
void QVHarmovaApplication::setArrangementLoopMode(bool loop)
{
    QVArrangement* arrangement = getCurrentArrangement();
    if (!arrangement)
        return;
    arrangement->setArrangementLoopMode(loop);
    if (!_isInCycleCallback) {
        KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
        // Raised for exactly the span of the two calls below, so code that runs inside them can
        // tell that the cycle change began here. An early return between the two assignments would
        // leave it raised.
        _isTakingCycle = true;
        // The range goes first, so that the cycle mode is never switched on over the bounds of an
        // earlier range.
        manager->setCycleRange(KTAudioTimeStamp::createWithSongTime(arrangement->getArrangementPlayRangeStartPos()),
            KTAudioTimeStamp::createWithSongTime(arrangement->getArrangementPlayRangeEndPos()));
        manager->setCycleMode(loop ? 1 : 0);
        _isTakingCycle = false;
    }
    checkPlaySegmentsForLoopMode();
}

// Passes the arrangement's present range on to the time manager, with the same guard flags as
// setArrangementLoopMode() but without touching the cycle mode or the arrangement itself.
void QVHarmovaApplication::takeArrangementPlayRange()
{
    QVArrangement* arrangement = getCurrentArrangement();
    if (!arrangement)
        return;
    if (!_isInCycleCallback) {
        _isTakingCycle = true;
        KTAudioTimeManager::getTimeManager()->setCycleRange(KTAudioTimeStamp::createWithSongTime(arrangement->getArrangementPlayRangeStartPos()),
            KTAudioTimeStamp::createWithSongTime(arrangement->getArrangementPlayRangeEndPos()));
        _isTakingCycle = false;
    }
    checkPlaySegmentsForLoopMode();
}

// Segments are only checked during playback; both the loop switch and a new play range lead here,
// after the time manager has been given the new values.
void QVHarmovaApplication::checkPlaySegmentsForLoopMode()
{
    if (!isPlaying())
        return;
    if (QVArrangementDocument* document = getCurrentArrangementDocument())
        document->checkPlaySegmentsForLoopMode();
}

// Every value reaches the arrangement, while the finishing call is held back as long as the
// current event belongs to a drag.
void QVHarmovaApplication::setArrangementPitch(float factor)
{
    QVArrangement* arrangement = getCurrentArrangement();
    if (!arrangement)
        return;
    arrangement->setArrangementPitch(factor);
    if (!isInsideDrag())
        arrangement->arrangementPitchEditingFinished();
}

// A reset is one complete edit, so it finishes at once and does not look at the current event,
// even when it is called during a drag.
void QVHarmovaApplication::resetArrangementPitch()
{
    QVArrangement* arrangement = getCurrentArrangement();
    if (!arrangement)
        return;
    arrangement->setArrangementPitch(1);
    arrangement->arrangementPitchEditingFinished();
}

void QVHarmovaApplication::setArrangementFormant(float factor)
{
    if (QVArrangement* arrangement = getCurrentArrangement())
        arrangement->setArrangementFormant(factor);
}

// The arrangement stores a factor, not a tempo: the wanted bpm is divided by the tempo of the
// first time definition. With a first tempo of 120, a request for 90 sets and returns 0.75. The
// time track itself is not written here.
double QVHarmovaApplication::setArrangementPlayTempo(double bpm)
{
    QVArrangement* arrangement = getCurrentArrangement();
    QVBarTimeDefinition* first = arrangement && arrangement->getTimeTrack() ? arrangement->getTimeTrack()->getFirstTimeDefinition() : nullptr;
    // Covers a missing arrangement, track or definition and also keeps the division below from
    // meeting a zero tempo. The returned 1 is the neutral factor, and nothing has been set.
    if (!first || first->getTempo() <= 0)
        return 1;
    const double factor = bpm / first->getTempo();
    arrangement->setArrangementPlayTempo(factor);
    if (!isInsideDrag())
        arrangement->arrangementPlayTempoEditingFinished();
    return factor;
}

void QVHarmovaApplication::resetArrangementPlayTempo()
{
    QVArrangement* arrangement = getCurrentArrangement();
    if (!arrangement)
        return;
    arrangement->setArrangementPlayTempo(1);
    arrangement->arrangementPlayTempoEditingFinished();
}

float QVHarmovaApplication::getTestParameter(int index)
{
    QVArrangement* arrangement = getCurrentArrangement();
    return arrangement ? arrangement->getTestParameter(index) : 0;
}

void QVHarmovaApplication::takeTestParameter(int index, float value) { setTestParameter(index, value); }

void QVHarmovaApplication::setTestParameter(int index, float value)
{
    if (QVArrangement* arrangement = getCurrentArrangement())
        arrangement->setTestParameter(index, value);
}

// Brings the three transport-side copies of the position in line with the arrangement: the scrub
// time, the displayed song time and the start of the play range, which gets no end. During
// playback it leaves all of them alone.
void QVHarmovaApplication::takeArrangementCurrentPos()
{
    QVArrangement* arrangement = getCurrentArrangement();
    if (!arrangement || isPlaying())
        return;
    const double position = arrangement->getArrangementCurrentPos();
    setScrubTime(position);
    // Relaxed order makes only this one value atomic; a reader on another thread must not conclude
    // from it that the scrub time or the play range has been updated too.
    _displaySongTime.store(position, std::memory_order_relaxed);
    setTimeManagerPlayRange(KTAudioTimeStamp::createWithSongTime(position), nullptr);
}

// The members keep the pair that was handed to the time manager, so both must be changed together.
// The arrangement's own play range stays as it is.
void QVHarmovaApplication::setTemporaryPlayRange(double start, double end)
{
    _temporaryPlayRangeStart = start;
    _temporaryPlayRangeEnd = end;
    setTimeManagerPlayRange(KTAudioTimeStamp::createWithSongTime(start), KTAudioTimeStamp::createWithSongTime(end));
}

void QVHarmovaApplication::applyGlobalOffsetsToArrangement(bool onlyPlayRange)
{
    QVArrangement* arrangement = getCurrentArrangement();
    QVTimeTrack* track = arrangement ? arrangement->getTimeTrack() : nullptr;
    if (!track)
        return;
    // When only the range is to be used, it must span at least 0.1 seconds. A range from 2.0 to
    // 2.05 is turned down here, before playback is interrupted.
    if (onlyPlayRange && arrangement->getArrangementPlayRangeEndPos() - arrangement->getArrangementPlayRangeStartPos() < 0.1)
        return;
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    const bool wasPlaying = manager->isPlaying();
    double position = arrangement->getArrangementCurrentPos();
    // The running song time replaces the arrangement's position and is read before the stop. If
    // the stop is refused, the function leaves with nothing changed.
    if (wasPlaying) {
        if (!manager->applicationCanStop())
            return;
        position = getCurrentSongTime();
        manager->stop();
    }
    // The position is carried across the change as quanta rather than seconds: the offsets may
    // move a musical place to another time. It must be converted before the offsets are applied
    // and converted back after them, with the track fetched again from the arrangement.
    const int quanta = track->getQuantaForTime(position, 1);
    arrangement->applyGlobalOffsetsToArrangement(onlyPlayRange);
    setArrangementCurrentPos(arrangement->getTimeTrack()->getTimeForQuanta(quanta));
    if (wasPlaying)
        play();
}

//==============================================================================
// Positions

void QVHarmovaApplication::setArrangementCurrentPosAndScrollIfNeeded(double seconds, bool scroll)
{
    // The arrangement is written first because the view is told to update its marker afterwards. A
    // missing view is no obstacle: the position is still stored, only marker and scrolling are
    // skipped.
    QVArrangement* arrangement = getCurrentArrangement();
    if (!arrangement)
        return;
    arrangement->setArrangementCurrentPos(seconds);
    QVHrmvView* view = getCurrentHrmvView();
    if (!view)
        return;
    view->updateAndDisplayPositionMarker();
    if (scroll)
        view->scrollToTimeIfNeeded(seconds, QVScrollingAlignment(2));
}

void QVHarmovaApplication::setArrangementCurrentPos(double seconds) { setArrangementCurrentPosAndScrollIfNeeded(seconds, false); }

void QVHarmovaApplication::offsetArrangementCurrentPosBy(double seconds)
{
    if (QVArrangement* arrangement = getCurrentArrangement())
        setArrangementCurrentPos(arrangement->getArrangementCurrentPos() + seconds);
}

// The seconds count from the beat origin, not from the start of the arrangement's time. With an
// origin at 1.5, an argument of 2 places the position at 3.5; without a time track the origin is
// 0.
void QVHarmovaApplication::setArrangementUserSongTimePosAndScrollIfNeeded(double seconds)
{
    QVArrangement* arrangement = getCurrentArrangement();
    if (!arrangement)
        return;
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    if (manager->isPlaying() && manager->applicationCanStop())
        manager->stop();
    const double origin = arrangement->getTimeTrack() ? arrangement->getTimeTrack()->getSongTimeForBeatOrigin() : 0;
    setArrangementCurrentPosAndScrollIfNeeded(origin + seconds, true);
}

namespace {
enum class BarStep { next, previous };
}

// Interrupts playback for the move and takes it up again afterwards. A refused stop ends the step
// before the position changes, and the restart asks for permission separately, so the transport
// may stay stopped at the new bar.
static void stepBar(QVHarmovaApplication* application, BarStep step)
{
    QVArrangement* arrangement = application->getCurrentArrangement();
    if (!application->getCurrentArrangementDocument() || !arrangement || !arrangement->getTimeTrack())
        return;
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    const bool wasPlaying = manager->isPlaying();
    if (wasPlaying && !manager->applicationCanStop())
        return;
    if (wasPlaying)
        manager->stop();
    QVTimeTrack* track = arrangement->getTimeTrack();
    // Read after the stop, so the step starts from the position the arrangement holds once the
    // transport has halted. The number counts from 0 where position values count from 1: for b = 3
    // the current bar is 4, next gives 5 and previous gives 3. For b = 0 next gives 2 and previous
    // gives -1, skipping the 0 that does not exist.
    const int b = track->getBarNumberForExternalTime(arrangement->getArrangementCurrentPos());
    // Bars of position values count from 1 and have no bar 0.
    const int bar = step == BarStep::next ? b + 2 : (b == 0 ? -1 : b);
    application->setArrangementCurrentPosAndScrollIfNeeded(track->getTimeForPositionValues(bar, 1, 1, 0), true);
    if (wasPlaying && manager->applicationCanPlay())
        application->play();
}

void QVHarmovaApplication::goToNextBar() { stepBar(this, BarStep::next); }

void QVHarmovaApplication::goToPreviousBar() { stepBar(this, BarStep::previous); }

void QVHarmovaApplication::scrollToMarkerAtIndex(int index)
{
    if (QVHrmvView* view = getCurrentHrmvView())
        view->scrollToMarkerAtIndex(index);
}

// Prefers the system time carried by the action to the moment of handling, so that delay in the
// event queue does not count. A null action, missing user info or a value that is not a number
// falls back to the current system time.
double QVHarmovaApplication::getTimeOfAction(KTAction* action)
{
    KTDictionary* info = action ? action->getUserInfo() : nullptr;
    if (auto* number = info ? KTCast<KTNumber>(info->getObjectForKey(KTSTR("KTAudioSystemTimeKey"))) : nullptr)
        return number->getDoubleValue();
    return KTAudioTimeManager::getSystemTime();
}

//==============================================================================
// Play and stop

void QVHarmovaApplication::play()
{
    // Every start without an explicit mode passes through this switch, including restarts after a
    // bar step or offset change, so in single note stepping those restarts play a note step
    // instead of the transport.
    if (_singleNoteStepping)
        playSingleNoteStep();
    else
        doPlay();
}

void QVHarmovaApplication::doPlay()
{
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    if (manager->applicationCanPlay())
        manager->play();
}

// Starts without asking applicationCanPlay(), unlike doPlay(); the caller has to ask first, as
// performFastWinding() does.
void QVHarmovaApplication::play(KTAudioTimeSynchronisationMode mode) { KTAudioTimeManager::getTimeManager()->play(mode); }

void QVHarmovaApplication::play(bool flag)
{
    if (!getCurrentArrangement())
        return;
    if (flag) {
        play();
        return;
    }
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    if (manager->isPlaying() && manager->applicationCanStop())
        manager->stop();
}

// Works in stages. A running transport is only stopped; with the transport idle, the call moves
// the position back, first to the range start and then to the sound start. With position 12, range
// start 4 and sound start 0.5, two idle calls lead to 4 and then to 0.5.
void QVHarmovaApplication::stop()
{
    // Dropped before the transport is looked at, because a pending note step can exist while the
    // time manager is not playing.
    dropTimer(_singleNoteStepTimer);
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    if (manager->isPlaying()) {
        if (manager->applicationCanStop())
            manager->stop();
        return;
    }
    QVArrangement* arrangement = getCurrentArrangement();
    if (!arrangement)
        return;
    const double position = arrangement->getArrangementCurrentPos();
    const double rangeStart = arrangement->getArrangementPlayRangeStartPos();
    setArrangementCurrentPos(position > rangeStart ? rangeStart : arrangement->getArrangementSoundStart());
}

// Having no time manager yet counts as not playing, so the question can be asked early.
bool QVHarmovaApplication::isPlaying()
{
    KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager();
    return manager && manager->isPlaying();
}

// Selects the next note and sets a timer that sends the step action after four times its duration:
// a note of 0.5 seconds waits 2 seconds. Without a view, or with a duration of 0.0001 or less, no
// timer is set and the sequence ends.
void QVHarmovaApplication::playSingleNoteStep()
{
    // A step asked for by hand replaces the pending one; otherwise two timers would run and the
    // old one would be lost with its retain.
    dropTimer(_singleNoteStepTimer);
    QVHrmvView* view = getCurrentHrmvView();
    const double duration = view ? view->selectNextNote(false) : 0;
    if (duration > 0.0001) {
        _singleNoteStepTimer = KTTimer::createWithAction(KTSTR("QVPlaySingleNoteStepAction"), this, 4 * duration, false);
        _singleNoteStepTimer->retain();
    }
}

void QVHarmovaApplication::playStep()
{
    // Set before play(), so the flag already holds when the transport starts.
    _stepPlaying.store(true, std::memory_order_relaxed);
    play();
}

// Playback is stopped before the source is switched, so the change does not fall into running
// sound. It is not started again here; the caller does that if it is wanted.
void QVHarmovaApplication::setTemporaryPlayOriginal(bool flag)
{
    if (isPlaying())
        KTAudioTimeManager::getTimeManager()->stop();
    _playOriginal.store(flag, std::memory_order_relaxed);
}

void QVHarmovaApplication::setTemporaryPlayDetectedPitch(bool flag)
{
    if (isPlaying())
        KTAudioTimeManager::getTimeManager()->stop();
    _playDetectedPitch.store(flag, std::memory_order_relaxed);
}

//==============================================================================
// Fast forward and rewind

void QVHarmovaApplication::performFastForward(bool on) { performFastWinding(on, true); }

void QVHarmovaApplication::performFastRewind(bool on) { performFastWinding(on, false); }

// One path for both directions. Switching on starts the transport if it was idle, and switching
// off stops it again only in that case, so winding during playback returns to playback.
void QVHarmovaApplication::performFastWinding(bool on, bool forward)
{
    QVArrangementDocument* document = getCurrentArrangementDocument();
    if (!document)
        return;
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    const bool winding = forward ? manager->isFastForwarding() : manager->isRewinding();
    // A repeated call with the same state must end here: a second "on" would find the transport
    // playing and overwrite _wasPlayingBeforeWinding with true, and the later "off" would then
    // leave it running.
    if (winding == on)
        return;
    document->resetRunningState();
    auto wind = [&](bool flag) { forward ? manager->setIsFastForwarding(flag) : manager->setIsRewinding(flag); };
    if (on) {
        if (!(forward ? manager->applicationCanFastForward() : manager->applicationCanRewind()))
            return;
        _wasPlayingBeforeWinding = manager->isPlaying();
        // Checked before the winding flag is set, so a refused start does not leave the manager
        // winding with nothing playing.
        if (!_wasPlayingBeforeWinding && !manager->applicationCanPlay())
            return;
        wind(true);
        if (!_wasPlayingBeforeWinding)
            manager->getClientMode() != 0 ? play(KTAudioTimeSynchronisationMode(0)) : play();
        return;
    }
    wind(false);
    if (_wasPlayingBeforeWinding || !manager->isPlaying() || !manager->applicationCanStop())
        return;
    KTAudioTimeStamp* shown = manager->getDisplayTimeStamp();
    if (manager->getClientMode() != 0 && manager->getSynchronisationMode() == 0 && shown && shown->isSongTimeValid()) {
        // A host takes the position of the stop: it is set just before and again after.
        const double t = shown->getSongTime();
        // The offset lies against the winding direction and makes the two settings differ. Winding
        // forward to t = 10 sets 9.999, stops, and then sets 10; rewinding uses 10.001 first.
        setArrangementCurrentPos(t + (forward ? -0.001 : 0.001));
        manager->stop();
        setArrangementCurrentPos(t);
        return;
    }
    manager->stop();
}

//==============================================================================
// Jog wheel

void QVHarmovaApplication::handleJogWheel(int ticks, double time, double scale)
{
    const float direction = ticks > 0 ? 1.0f : -1.0f;
    // Times must come from the system clock, since restartAfterScrub() compares the stored one
    // with it. Events closer than 0.01 seconds are dropped without moving _lastJogTime, so the
    // next interval is measured from the last accepted event, and the division by dt below never
    // meets zero.
    const double dt = time - _lastJogTime;
    if (dt < 0.01)
        return;
    // A pause of more than 0.3 seconds begins a new gesture, which must not inherit the speed of
    // the last one.
    if (dt > 0.3)
        _smoothedJogMagnitude = 1.0;
    // The root and the cap of 20 ticks flatten large jumps, to about 4.47 at most. Four ticks
    // after a pause give a magnitude of 2 and a smoothed value of 0.2 * 2 + 0.8 * 1 = 1.2.
    const double magnitude = std::sqrt(std::min(20.0, double(std::abs(ticks))));
    _smoothedJogMagnitude = 0.2 * magnitude + 0.8 * _smoothedJogMagnitude;
    _lastJogTime = time;

    double rate = _smoothedJogMagnitude / dt / scale;
    // Slow turning empties the history, so the medians stay out of use until three newer samples
    // have filled the ring. Below three samples the current rate and direction are used directly.
    if (rate < 0.2)
        _jogSampleCount = 0;
    _jogRates[_jogSampleCount % 3] = float(rate);
    _jogDirections[_jogSampleCount % 3] = direction;
    ++_jogSampleCount;
    float usedDirection = direction;
    if (_jogSampleCount >= 3) {
        rate = median(_jogRates);
        // One stray reversal is outvoted: directions 1, -1, 1 give 1. The price is that a true
        // reversal takes effect with its second event.
        usedDirection = median(_jogDirections);
    }
    const double r = std::sqrt(rate);
    // Blends two movements: m weighs a part driven by the wheel's speed, o a part that follows
    // elapsed time. At rate 1, m is 0 and o is 1, so the offset is just dt. At rate 2.25, r is 1.5
    // and both weigh 0.5. From rate 4 upward, and from 0.25 downward, only the wheel part is left.
    double m = (r < 1 ? 1 / r : r) - 1;
    double o = 0;
    if (r < 1 && m > 1)
        m = 1;
    else
        o = 1 - m;
    const double offset = usedDirection * (_smoothedJogMagnitude / scale * rate * rate * m + dt * r * std::max(0.0, o));

    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    // With an idle transport the wheel moves the arrangement's position itself; during playback it
    // moves the scrub time, and the first event of a gesture may only switch the temporary scrub
    // mode on.
    if (!manager->isPlaying()) {
        offsetArrangementCurrentPosBy(offset);
        return;
    }
    if (manager->getSynchronisationMode() == 1 || isInTemporaryScrubTimeMode()) {
        offsetScrubTimeBy(offset);
        return;
    }
    setTemporaryScrubTimeMode(true);
    if (!_restartAfterScrubTimer) {
        // Calls back every 0.05 seconds with a bare pointer to this object, so the timer must be
        // dropped before the application goes away. The null check keeps a single timer per
        // gesture.
        _restartAfterScrubTimer = KTTimer::createWithFunction(
            [](void* application) { static_cast<QVHarmovaApplication*>(application)->restartAfterScrub(); }, this, 0.05, true);
        _restartAfterScrubTimer->retain();
    }
}

void QVHarmovaApplication::restartAfterScrub()
{
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    if (!manager->isPlaying()) {
        dropTimer(_restartAfterScrubTimer);
        return;
    }
    // Ends the scrub mode at the first check more than 0.2 seconds after the last accepted wheel
    // event. As long as the wheel keeps turning, _lastJogTime moves on and the mode stays.
    if (KTAudioTimeManager::getSystemTime() - _lastJogTime > 0.2) {
        setTemporaryScrubTimeMode(false);
        dropTimer(_restartAfterScrubTimer);
    }
}

//==============================================================================
// Recording and punching

void QVHarmovaApplication::setIsRecording(bool flag)
{
    QVArrangement* arrangement = getCurrentArrangement();
    KTAudioMixer* mixer = arrangement ? arrangement->getMixer() : nullptr;
    if (!mixer)
        return;
    if (!flag) {
        mixer->setRecordingMode(QVAudioMixerNoRecording);
        return;
    }
    // An unsaved arrangement records into the default folder: the user is
    // asked for one when there is none, and a refusal leaves recording off.
    QVArrangementDocument* document = getCurrentArrangementDocument();
    // The order of the tests matters: choosing a folder comes last, so the user is only asked when
    // the document has no file path and no default folder is available.
    QVPreferences* preferences = QVPreferences::si();
    if (document && !document->getFilePath() && preferences && !preferences->isDefaultRecordingPathAvailable()
        && !preferences->chooseDefaultRecordingPath())
        return;
    KTString* folder = getRecordingDirectory(KTAudioTimeManager::getTimeManager());
    if (!folder)
        return;
    // The directory is set before the mode, so that the mixer already knows where to write when
    // recording is switched on.
    mixer->setRecordingDirectory(KTFilePath::createWithPosixPath(folder));
    mixer->setRecordingMode(QVAudioMixerTrackInputRecording);
}

// The mixer's mode is the only record of this state; without an arrangement or a mixer the answer
// is false.
bool QVHarmovaApplication::isRecording()
{
    QVArrangement* arrangement = getCurrentArrangement();
    KTAudioMixer* mixer = arrangement ? arrangement->getMixer() : nullptr;
    return mixer && mixer->getRecordingMode() == QVAudioMixerTrackInputRecording;
}

// Recording is offered only in client mode 0; with no time manager there is no client mode to
// forbid it.
bool QVHarmovaApplication::isRecordingEnabled()
{
    KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager();
    return !manager || manager->getClientMode() == 0;
}

// Posts only on a real change, and after the member is written, so observers read the new value.
// Punching out uses the same notification name, so an observer has to ask for both states.
void QVHarmovaApplication::setIsPunchingIn(bool flag)
{
    if (flag == _isPunchingIn)
        return;
    _isPunchingIn = flag;
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("QVPunchInOutChangedNotification"), this, nullptr, KTPostNow);
}

void QVHarmovaApplication::setIsPunchingOut(bool flag)
{
    if (flag == _isPunchingOut)
        return;
    _isPunchingOut = flag;
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("QVPunchInOutChangedNotification"), this, nullptr, KTPostNow);
}

//==============================================================================
// MIDI tempo tapping

void QVHarmovaApplication::handleTempoTapping(int quanta, double time, bool)
{
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    if (!_tapList || !manager->isPlaying() || manager->getSynchronisationMode() != 0 || quanta == 0)
        return;
    KTAudioTimeStamp* shown = manager->getDisplayTimeStamp();
    KTAudioDevice* device = manager->getAudioDevice();
    double songTime = 0;
    if (shown && shown->isSystemTimeValid() && shown->isSongTimeValid() && device && device->getSampleRate() > 0
        && device->getBufferSize() > 0) {
        const double bufferSeconds = device->getBufferSize() / device->getSampleRate();
        // Converts real time since the stamp into song time, by the ratio of a buffer's song
        // length to its real length. If a buffer of 0.01 seconds covers 0.012 seconds of song, a
        // tap 0.005 seconds after a stamp at 20 lands at 20.006.
        songTime = shown->getSongTime() + manager->getCurrentBufferSongDuration() * (time - shown->getSystemTime()) / bufferSeconds;
    } else {
        KTLog("handleTempoTapping: no valid time stamp!");
        QVArrangement* arrangement = getCurrentArrangement();
        songTime = arrangement ? arrangement->getArrangementCurrentPos() : 0;
    }
    KTAudioTimeStamp* tap = KTAudioTimeStamp::createWithSongTime(songTime);
    // The tap gets the total from before its own quanta, which are added afterwards as the
    // distance to the next tap. With 3072 quanta to a beat and a total starting at 0, taps of 1536
    // fall on beats 0, 0.5 and 1.
    tap->setBeat(_tapTotalQuanta / 3072.0);
    _tapList->addObject(tap);
    _tapTotalQuanta += quanta;
}

// Steps towards the limit without passing it: from 8 with an increment of 3 and a limit of 10, the
// sum 11 is cut to 10. A scrub time already beyond the limit is drawn back to it.
void QVHarmovaApplication::incrementTempoTappingScrubTime()
{
    if (getScrubTime() < _tempoTappingScrubLimit)
        setScrubTime(getScrubTime() + _tempoTappingScrubIncrement);
    setScrubTime(std::min(getScrubTime(), _tempoTappingScrubLimit));
}

void QVHarmovaApplication::cancelTempoTappingStarted()
{
    _isTempoTappingStarted = false;
    _tempoTappingCounter = 0;
}

bool QVHarmovaApplication::isRecordingExternalTempoEnabled()
{
    KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager();
    return _isMIDITempoTappingEnabled || (manager && manager->isTimeMapTransferEnabled());
}

// The notification goes last, so observers find the flag, the menu marks and the kept time map
// already cleared.
void QVHarmovaApplication::disableRecordingExternalTempo()
{
    KTAudioTimeManager::getTimeManager()->setTimeMapTransferEnabled(false);
    _isMIDITempoTappingEnabled = false;
    resetAllTimeRecordingMenuItems();
    KTReleaseAndClear(_lastTempoTappingTimeMap);
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("QVRecordingExternalTempoEnabledChangedNotification"), this,
        nullptr, KTPostNow);
}

void QVHarmovaApplication::resetAllTimeRecordingMenuItems()
{
    for (KTMenuItem* item : _timeRecordingMenuItems)
        if (item)
            item->setChecked(false);
}

// The slots are indexed by the item constants that the validation conditions also use. An index
// outside 0 to 4 is ignored, and a null item empties its slot, which the loops over the slots
// allow for.
void QVHarmovaApplication::setTimeRecordingMenuItemAtIndex(KTMenuItem* item, int index)
{
    if (index >= 0 && index < 5)
        _timeRecordingMenuItems[index] = item;
}

// With a null argument nothing is excluded, since empty slots are skipped anyway, and any checked
// item gives true.
bool QVHarmovaApplication::anyTimeRecordingMenuItemIsCheckedExcluding(KTMenuItem* excluded)
{
    for (KTMenuItem* item : _timeRecordingMenuItems)
        if (item && item != excluded && item->isChecked())
            return true;
    return false;
}
