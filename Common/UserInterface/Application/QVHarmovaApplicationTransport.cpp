// The family application as the time manager's delegate: the song time of
// every buffer, the play structures around play and stop, and the mirroring
// of the manager's play range and cycle into the current arrangement.
//
// The per-buffer part runs on the audio (or offline render) thread: it reads
// the time map through a cursor made on the main thread, writes only atomics,
// the manager's stamp and duration and the stamp copy under its sequence
// count, and reports a fault through the real-time mailbox, never by raising.
#include "Common/UserInterface/Application/QVHarmovaApplication.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Resynthesis/QVPlaySegStruct.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/Model/TimeMap/QVTimeTrackClient.h"
#include "Common/UserInterface/Application/QVPreferences.h"
#include "Common/UserInterface/Documents/QVArrangementDocument.h"
#include "KTAudio/Base/KTAudioTimeEnvironment.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTAudio/Midi/KTMidiClockSync.h"
#include "KTAudio/Midi/KTMidiTimeCodeSync.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Threads/KTRealTimeMailbox.h"
#include "KTUserInterface/Events/KTTimer.h"

#include <cmath>

namespace {

// Relaxed order is enough for values that stand alone, such as a time or a flag. Where a pointer
// or a count guards other data, the code names acquire or release instead.
constexpr std::memory_order relaxed = std::memory_order_relaxed;

// Interned before any buffer runs: the audio thread posts it without allocating.
KTString* songTimeFaultName()
{
    static KTString* const name = KTSTR("QVHarmovaApplicationSongTimeFaultNotification");
    return name;
}

// Where the per-buffer check of the song time stands, for the report.
std::atomic<int> kSongTimeAssertionLine{0};


// A missing stamp and one without a song time both give 0, so callers can't tell these from a real
// time of 0. Those that need the difference test the stamp themselves.
double songTimeOf(KTAudioTimeStamp* stamp) { return stamp && stamp->isSongTimeValid() ? stamp->getSongTime() : 0.0; }

// The device whose buffers the current arrangement plays through.
KTAudioDevice* playingDevice(KTAudioTimeManager* manager, QVArrangement* arrangement)
{
    // The mixer's own device comes first and the manager's is the fallback. The callers still test
    // the result for null before they use it.
    KTAudioMixer* mixer = arrangement ? arrangement->getMixer() : nullptr;
    if (mixer && mixer->getAudioDevice())
        return mixer->getAudioDevice();
    return manager->getAudioDevice();
}

} // namespace

//==============================================================================
// Beat and song-time conversions

KTString* QVHarmovaApplication::getRecordingDirectory(KTAudioTimeManager*)
{
    QVArrangementDocument* document = getCurrentArrangementDocument();
    KTFilePath* file = document ? document->getFilePath() : nullptr;
    // An arrangement that has no file yet has no place for an audio folder beside it, so the
    // stored preference decides.
    if (!getCurrentArrangement() || !file) {
        KTPreferences* preferences = KTPreferences::getDefaultPreferences();
        KTObject* stored = preferences ? preferences->getObjectForKey(KTSTR("QVDefaultRecordingDirectory")) : nullptr;
        // The preference may hold a file path or a plain string. The path is turned into its POSIX
        // form, while the string is returned as it is.
        if (auto* path = KTCast<KTFilePath>(stored))
            return path->getPosixPath();
        return KTCast<KTString>(stored);
    }
    KTFilePath* audioFolder = getAudioDirectoryForArrangmentFilePath(file);
    KTAssert(audioFolder);
    // A file or link that already has the folder's name blocks recording: the user is told, and
    // the caller gets null instead of a path. Callers must be ready for that.
    if (audioFolder->isFile() || audioFolder->isLink()) {
        runAlertPanel(QVHarmovaApplication::getLocalizedText("Recording"),
            KTString::createWithFormatString(QVHarmovaApplication::getLocalizedText("We already have a file called %@ next to the arrangement. "
                                                                      "Please save the arrangement under a different name or into a different folder."),
                audioFolder->getLastPathComponent()),
            nullptr, nullptr, nullptr);
        return nullptr;
    }
    // Asking for the directory has a side effect: the folder is created here if it isn't there
    // yet.
    if (!audioFolder->isDirectory())
        audioFolder->createDirectory();
    return audioFolder->getPosixPath();
}

double QVHarmovaApplication::getSongTimeForBeat(KTAudioTimeManager* manager, double beat)
{
    // This conversion goes through the arrangement's time track itself. The per-buffer code uses
    // its own cursor, the time track client, for the same job.
    QVArrangement* arrangement = getCurrentArrangement();
    if (!arrangement || !arrangement->getTimeTrack())
        return KTAudioTimeManagerDelegate::getSongTimeForBeat(manager, beat);
    return arrangement->getTimeTrack()->getSongTimeForBeat(beat);
}

double QVHarmovaApplication::getBeatForSongTime(KTAudioTimeManager* manager, double seconds)
{
    QVArrangement* arrangement = getCurrentArrangement();
    if (!arrangement || !arrangement->getTimeTrack())
        return KTAudioTimeManagerDelegate::getBeatForSongTime(manager, seconds);
    return arrangement->getTimeTrack()->getBeatForSongTime(seconds);
}

// Without an arrangement or a time track the beat origin lies at song time 0.
double QVHarmovaApplication::getSongTimeForBeatOrigin()
{
    QVArrangement* arrangement = getCurrentArrangement();
    return arrangement && arrangement->getTimeTrack() ? arrangement->getTimeTrack()->getSongTimeForBeatOrigin() : 0.0;
}

//==============================================================================
// The song time of a buffer (audio thread)

void QVHarmovaApplication::audioTimeManagerWillStartProcessing(KTAudioTimeManager* manager, int32_t frameCount)
{
    // The acquire pairs with the release store at play start, so a buffer that sees the cursor
    // also sees it fully set up. After a stop the pointer is null and the buffer leaves early,
    // before the stamp is touched.
    QVTimeTrackClient* client = _timeTrackClient.load(std::memory_order_acquire);
    QVArrangement* arrangement = _currentArrangement.load(std::memory_order_acquire);
    KTAudioTimeStamp* stamp = manager->getCurrentTimeStamp();
    if (!client || !arrangement || !manager->isPlaying() || !stamp)
        return;
    KTAudioTimeStamp* previous = manager->getPreviousTimeStamp();
    KTAudioDevice* device = _playingDevice.load(relaxed);
    // The fallback rate keeps the division defined when there is no device or it reports no rate.
    // For example, 512 frames at 48000 give a buffer of about 0.0107 seconds.
    const double rate = device && device->getSampleRate() > 0 ? device->getSampleRate() : 44100.0;
    const double bufferDuration = double(frameCount) / rate;
    const double latency = device ? device->getOutputLatency() : 0.0;
    const bool hasPrevious = previous && previous->isSongTimeValid();
    // The manager's duration still belongs to the previous buffer here, because the compute
    // methods below overwrite it later. A previous time of 10.0 and a duration of 0.01 continue at
    // 10.01, so this has to be read before they run.
    const double continued = hasPrevious ? previous->getSongTime() + manager->getCurrentBufferSongDuration() : 0.0;

    // This is the song time by which the display lags behind the rendered position. It stays 0
    // while scrubbing and in modes that compute nothing here.
    double displayOffset = 0;
    bool computed = true;
    const KTAudioTimeSynchronisationMode mode = manager->getSynchronisationMode();
    // Temporary scrubbing is tested ahead of modes 2 and 0, so it overrides them as long as it is
    // on.
    if (mode == 1 || isInTemporaryScrubTimeMode())
        displayOffset = computeScrubbedSongTime(manager, stamp, hasPrevious, continued, bufferDuration, client);
    else if (mode == 2)
        displayOffset = computeSynchronisedSongTime(manager, stamp, hasPrevious, continued, bufferDuration, latency, client);
    else if (mode == 0)
        displayOffset = computeFreeRunningSongTime(manager, stamp, hasPrevious, continued, bufferDuration, latency, client);
    else
        computed = false;

    // A time computed here gets its beat afresh; a host's stamp keeps what it brought.
    if (stamp->isSongTimeValid() && (computed || !stamp->isBeatValid()))
        stamp->setBeat(client->getBeatForSongTime(stamp->getSongTime()));
    else if (stamp->isBeatValid() && !stamp->isSongTimeValid())
        stamp->setSongTime(client->getSongTimeForBeat(stamp->getBeat()));
    if (!stamp->isSongTimeValid()) {
        // Raising here would stop the device: the buffer continues instead.
        reportSongTimeFault(__LINE__);
        // With no previous buffer to continue from, the start of the play range is used, or 0 if
        // that has no song time. The beat is then derived from the result, so the two agree.
        stamp->setSongTime(hasPrevious ? continued : songTimeOf(manager->getPlayRangeStartTime()));
        stamp->setBeat(client->getBeatForSongTime(stamp->getSongTime()));
    }
    if (KTAudioTimeEnvironment* environment = manager->getCurrentTimeEnvironment()) {
        // The cursor is moved to this song time first, and the bar definition is read afterwards.
        // If there is none, the environment keeps the tempo and signature it had.
        client->checkCurrentBarDefinitionForSongTime(stamp->getSongTime());
        if (QVBarTimeDefinition* definition = client->getCurrentBarTimeDefinition()) {
            environment->setTempo(definition->getTempo());
            environment->setTimeSignature(definition->getSignatureNum(), definition->getSignatureDenom());
        }
    }

    // The count goes up once before the write and once after it, say from 6 to 7 to 8.
    // copyRenderedStamp takes an odd or changed count as a sign to copy again, so both steps must
    // stay around the write.
    _timeStampSequence.fetch_add(1, std::memory_order_acq_rel);
    _timeStamp->takeSharedAttributeValuesFrom(stamp);
    _timeStampSequence.fetch_add(1, std::memory_order_release);
    const double songTime = stamp->getSongTime();
    _currentSongTime.store(songTime, relaxed);
    // The shown time trails the rendered one by the offset. At song time 10 with an offset of 0.03
    // the display gets 9.97.
    _displaySongTime.store(songTime - displayOffset, relaxed);
    // An export brings the play structures up to date in step with its own buffers. In live
    // playing the repeating timer on the main thread does this.
    if (isExporting())
        updatePlaySegStructs(_timeStamp);
}

// Lets the song glide towards the scrub time instead of jumping there. The target is smoothed
// first, and the lead, which is the song time this buffer covers, then follows the smoothed
// target. A negative lead moves backwards.
double QVHarmovaApplication::computeScrubbedSongTime(KTAudioTimeManager* manager, KTAudioTimeStamp* stamp, bool hasPrevious,
    double continued, double bufferDuration, QVTimeTrackClient* client)
{
    const double scrubTime = getScrubTime();
    double t = continued;
    // The first buffer starts right at the scrub time, and both rate factors start at normal
    // speed.
    if (!hasPrevious) {
        t = scrubTime;
        _scrubRateFactor.store(1, relaxed);
        _previousScrubRateFactor.store(1, relaxed);
    }
    // With a scrub time of 10, a position and old filter value of 9 and no lead yet, the filter
    // gives 0.2 * 10 + 0.8 * 9 = 9.2. The lead becomes 0.05 * 0.2 = 0.01, so the next buffer
    // starts at 9.01.
    double filtered = 0.2 * scrubTime + 0.8 * _filteredScrubTarget.load(relaxed);
    double lead = 0.95 * _scrubLead.load(relaxed) + 0.05 * (filtered - t);
    // A lead that would reach or pass the scrub time is dropped, so the song can't swing past it.
    // At 9.995 with a lead of 0.01 and a target of 10, the lead becomes 0 and the position rests
    // at 9.995. The next buffer then creeps closer from a lead of 0.
    if ((lead > 0 && t + lead >= scrubTime) || (lead < 0 && t + lead <= scrubTime)) {
        lead = 0;
        filtered = scrubTime;
    }
    _filteredScrubTarget.store(filtered, relaxed);
    _scrubLead.store(lead, relaxed);
    stamp->setSongTime(t);
    // The lead is stored as this buffer's song duration, from which the next buffer works out its
    // start.
    manager->setCurrentBufferSongDuration(lead);

    const double r = bufferDuration > 0 ? lead / bufferDuration : 0;
    double rateFactor = _scrubRateFactor.load(relaxed);
    // If two buffers in a row have nearly the same rate, the smoothed factor takes that rate at
    // once. Otherwise it moves by a hundredth per buffer: from 1 towards a new rate of 0.5 it
    // first becomes 0.995. The comparison needs the old rate, so it comes before the store.
    if (std::fabs(r - _previousScrubRateFactor.load(relaxed)) < 0.001)
        rateFactor = r;
    _previousScrubRateFactor.store(r, relaxed);
    rateFactor = 0.01 * r + 0.99 * rateFactor;
    _scrubRateFactor.store(rateFactor, relaxed);
    // The tempo is rounded so that small changes of the factor don't make it flicker: 120 * 0.995
    // = 119.4 is set as 119.
    manager->_setTempo(std::round(rateFactor * client->getTempoForSongTime(t)));
    return 0;
}

// Follows a MIDI clock, a time code master or a host. With a MIDI master the buffer's end is tied
// to the master, while its start continues the previous buffer, so the length takes up the drift
// and no gap arises.
double QVHarmovaApplication::computeSynchronisedSongTime(KTAudioTimeManager* manager, KTAudioTimeStamp* stamp, bool hasPrevious,
    double continued, double bufferDuration, double latency, QVTimeTrackClient* client)
{
    KTMidiComponent* master = manager->getMidiClockMasterComponent();
    auto* clock = dynamic_cast<KTMidiClockReceiver*>(master);
    // A clock receiver takes precedence, and the time code component is looked at when there is
    // none. If neither is found, the host branch below applies.
    auto* timeCode = clock ? nullptr : dynamic_cast<KTMTCReceiver*>(manager->getMidiTimeCodeMasterComponent());
    if (clock || timeCode) {
        // This is the system time at the end of the buffer, since the master is asked where the
        // song should be by then.
        const double systemTime = (stamp->isSystemTimeValid() ? stamp->getSystemTime() : 0.0) + bufferDuration;
        const double end = clock ? client->getSongTimeForBeat(clock->getBeatForSystemTime(systemTime))
                                 : timeCode->getSongTimeForSystemTime(systemTime);
        if (timeCode && !hasPrevious)
            timeCode->didStartPlaying();
        // A first buffer has nothing to continue, so it steps back from the end by the duration
        // set at play start, which is one device buffer.
        const double t = hasPrevious ? continued : end - manager->getCurrentBufferSongDuration();
        stamp->setSongTime(t);
        // If the buffer continues at 10.000, the master expects 10.012 at its end and the buffer
        // lasts 0.010, the song covers 0.012. The tempo below is then 1.2 times the one in the
        // time map, for example 144 instead of 120.
        manager->setCurrentBufferSongDuration(end - t);
        // Measured, not rounded: the shown tempo follows the master.
        if (bufferDuration > 0)
            manager->_setTempo((end - t) / bufferDuration * client->getTempoForSongTime(t));
    } else {
        // A host drives the time.
        if (stamp->isBeatValid() && !stamp->isSongTimeValid())
            stamp->setSongTime(client->getSongTimeForBeat(stamp->getBeat()));
        const double previousTime = hasPrevious ? manager->getPreviousTimeStamp()->getSongTime() : 0.0;
        // The duration comes from the host's own progress: from 4.00 to 4.02 it is 0.02. On the
        // first buffer, or when the host stands still or jumps back, the buffer's real length is
        // used instead.
        if (hasPrevious && stamp->isSongTimeValid() && previousTime < stamp->getSongTime())
            manager->setCurrentBufferSongDuration(stamp->getSongTime() - previousTime);
        else
            manager->setCurrentBufferSongDuration(bufferDuration);
    }
    return latency;
}

// Advances the song by the buffer's length times the tempo factor and wraps at the end of the
// cycle. While rewinding, the factor and so the duration are negative.
double QVHarmovaApplication::computeFreeRunningSongTime(KTAudioTimeManager* manager, KTAudioTimeStamp* stamp, bool hasPrevious,
    double continued, double bufferDuration, double latency, QVTimeTrackClient* client)
{
    double t = hasPrevious ? continued : songTimeOf(manager->getPlayRangeStartTime());
    const double factor = getCurrentTempoFactor();
    const double duration = factor * bufferDuration;
    KTAudioTimeStamp* cycleStart = manager->getCycleStartTime();
    KTAudioTimeStamp* cycleEnd = manager->getCycleEndTime();
    // A play range with a stop time turns the wrap off, as do bounds without a valid song time.
    if (manager->getCycleMode() == 1 && cycleStart && cycleEnd && cycleStart->isSongTimeValid() && cycleEnd->isSongTimeValid()
        && !manager->getPlayRangeStopTime()) {
        const double end = cycleEnd->getSongTime();
        const double length = end - cycleStart->getSongTime();
        // The wrap happens in the buffer that would cross the end. With a cycle from 2 to 6 and a
        // duration of 0.01, the window runs from 5.99 to 6.005, and 5.995 becomes 1.995. The
        // buffer then reaches 2 just where it would have reached 6, so the timing stays even. A
        // song that is already well past the end plays on. A negative duration leaves the window
        // empty, so rewinding doesn't wrap.
        if (length > 0.01 && end - duration < t && t < end + 0.5 * duration) {
            t -= length;
            if (auto* sender = dynamic_cast<KTMidiClockSender*>(manager->getMidiClockSlaveComponent())) {
                // The clock sender counts in beats, so a cycle start that has only a song time
                // gets its beat before the jump is announced.
                if (!cycleStart->isBeatValid())
                    cycleStart->setBeat(client->getBeatForSongTime(cycleStart->getSongTime()));
                sender->runningBeatJumpedTo(cycleStart->getBeat());
            }
        }
    }
    stamp->setSongTime(t);
    manager->setCurrentBufferSongDuration(duration);
    // The latency is real time, so it is scaled to song time: 0.02 seconds at a factor of 1.5 are
    // 0.03 seconds of the song.
    return factor * latency;
}

// Writes the line that reportSongTimeFault stored, which keeps the logging out of the buffer's
// processing.
void QVHarmovaApplication::logSongTimeFault()
{
    KTLog("Assertion failed in line %d of %s: %s.", kSongTimeAssertionLine.load(), "QVHarmovaApplicationTransport.cpp",
        "timeStamp->isSongTimeValid()");
}

void QVHarmovaApplication::reportSongTimeFault(int line) noexcept
{
    kSongTimeAssertionLine.store(line, relaxed);
    _songTimeFaults.fetch_add(1, relaxed);
    // The exchange lets the first fault through and holds back the later ones while the flag is
    // set. Those still raise the count, so a fault in a long run of buffers doesn't flood the
    // mailbox.
    if (!_songTimeFaultReported.exchange(true, relaxed) && _mailbox)
        _mailbox->post(songTimeFaultName(), this);
}

// The original plays at factor 1, whatever the play tempo or winding state. Otherwise a play tempo
// of 0.5 becomes 1.5 when winding forward and -1.5 when rewinding, and is then multiplied by the
// temporary factor.
double QVHarmovaApplication::getCurrentTempoFactor()
{
    QVArrangement* arrangement = _currentArrangement.load(std::memory_order_acquire);
    if (!arrangement || shouldTemporaryPlayOriginal())
        return 1;
    double factor = arrangement->getArrangementPlayTempo();
    if (KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager()) {
        if (manager->isFastForwarding())
            factor *= 3;
        else if (manager->isRewinding())
            factor *= -3;
    }
    return factor * getTemporaryTempoFactor();
}

//==============================================================================
// Play start and stop

void QVHarmovaApplication::prepareTimeTrackClient()
{
    QVArrangement* arrangement = getCurrentArrangement();
    QVTimeTrack* track = arrangement ? arrangement->getTimeTrack() : nullptr;
    // A cursor belongs to one time track, so it is kept as long as the arrangement still has that
    // track.
    if (_preparedTimeTrackClient && _preparedTimeTrack == track)
        return;
    // The old cursor goes back to the track that made it, so that track must still exist at this
    // point.
    if (_preparedTimeTrackClient && _preparedTimeTrack)
        _preparedTimeTrack->deleteTimeTrackClient(_preparedTimeTrackClient);
    _preparedTimeTrackClient = track ? track->createTimeTrackClient() : nullptr;
    _preparedTimeTrack = track;
    // The device is looked up here as well, because a start on the render thread just reads the
    // stored pointer.
    if (KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager())
        _playingDevice.store(arrangement ? playingDevice(manager, arrangement) : nullptr, relaxed);
}

void QVHarmovaApplication::deleteTimeTrackClients()
{
    // The pointer is taken out first, so later buffers find no cursor. The playing cursor may be
    // the prepared one, and the comparison below keeps it from being deleted twice.
    QVTimeTrackClient* client = _timeTrackClient.exchange(nullptr, std::memory_order_acq_rel);
    if (client && client != _preparedTimeTrackClient && _playingTimeTrack)
        _playingTimeTrack->deleteTimeTrackClient(client);
    _playingTimeTrack = nullptr;
    if (_preparedTimeTrackClient && _preparedTimeTrack)
        _preparedTimeTrack->deleteTimeTrackClient(_preparedTimeTrackClient);
    _preparedTimeTrackClient = nullptr;
    _preparedTimeTrack = nullptr;
}

// Sets up playback in one of two ways. A start on the render thread uses what
// prepareTimeTrackClient left ready, while a start on the main thread creates its own environment
// and cursor and also handles cycle, punch and scrub settings.
void QVHarmovaApplication::audioTimeManagerWillStartPlaying(KTAudioTimeManager* manager)
{
    QVArrangement* arrangement = getCurrentArrangement();
    if (!arrangement)
        return;
    KTAudioTimeStamp* start = manager->getPlayRangeStartTime();
    KTAudioDevice* device = _playingDevice.load(relaxed);
    if (!manager->isStartingPlaybackInMainThread()) {
        // The render thread allocates nothing: the environment is reused and
        // the cursor was made on the main thread beforehand.
        if (KTAudioTimeEnvironment* environment = manager->getCurrentTimeEnvironment())
            environment->reset();
        // The first buffer needs a duration before one has been computed, and the synchronised
        // mode counts back by it. A buffer of 480 frames at 48000 gives 0.01.
        if (device && device->getSampleRate() > 0)
            manager->setCurrentBufferSongDuration(device->getBufferSize() / device->getSampleRate());
        _displaySongTime.store(songTimeOf(start), relaxed);
        if (start)
            _timeStamp->takeAttributeValuesFrom(start);
        // The track is noted along with the cursor, because the cursor has to be handed back to
        // this track later.
        _playingTimeTrack = _preparedTimeTrack;
        _timeTrackClient.store(_preparedTimeTrackClient, std::memory_order_release);
        if (start && start->isSongTimeValid() && !start->isBeatValid() && _preparedTimeTrackClient)
            start->setBeat(_preparedTimeTrackClient->getBeatForSongTime(start->getSongTime()));
        // The play structures aren't updated on this path. enableToStartPlaybackInRenderThread and
        // its timer have done that on the main thread.
        arrangement->initProcess();
        return;
    }

    KTRef<KTAudioTimeEnvironment> environment = KTRef<KTAudioTimeEnvironment>::adopt(KTNewObject<KTAudioTimeEnvironment>());
    manager->setCurrentTimeEnvironment(environment.get());
    // Recording runs without the cycle, and the flag tells the stop to switch it on again. While
    // _isTakingCycle is set, the manager's callbacks return early, so the arrangement's own loop
    // mode isn't changed.
    if (manager->getCycleMode() == 1 && isRecording()) {
        _isTakingCycle = true;
        manager->setCycleMode(0);
        _isTakingCycle = false;
        _isCycleSuspendedForRecording = true;
    }
    KTAudioMixer* mixer = arrangement->getMixer();
    // Punch points apply in client mode 0 outside the scrub mode. In the other cases they are
    // cleared, so none are left over from an earlier start.
    if (manager->getClientMode() != 0 || manager->getSynchronisationMode() == 1) {
        mixer->setPunchInTimeStamp(nullptr);
        mixer->setPunchOutTimeStamp(nullptr);
        if (manager->getSynchronisationMode() == 1) {
            // With no lead and the filter already at the scrub time, the song stands still until
            // the scrub time moves.
            _scrubLead.store(0, relaxed);
            _filteredScrubTarget.store(getScrubTime(), relaxed);
            KTAudioTimeManager* timeManager = manager;
            _isSettingPlayRange = true;
            // The exception is caught so that _isSettingPlayRange can be lowered before it is
            // raised again. A flag left set would block later play range changes.
            KTException* refused = KTCatchException([&] {
                KTAssert(timeManager->applicationCanSetPlayRange());
                timeManager->setPlayRange(KTAudioTimeStamp::createWithSongTime(getScrubTime()), nullptr);
            });
            _isSettingPlayRange = false;
            if (refused)
                refused->raise();
            // The play range was just replaced, so the start stamp fetched earlier is out of date.
            start = manager->getPlayRangeStartTime();
        }
    } else {
        // The punch points are the bounds of the cycle, which are read here even if the cycle mode
        // was switched off above.
        mixer->setPunchInTimeStamp(_isPunchingIn ? manager->getCycleStartTime() : nullptr);
        mixer->setPunchOutTimeStamp(_isPunchingOut ? manager->getCycleEndTime() : nullptr);
    }
    device = playingDevice(manager, arrangement);
    _playingDevice.store(device, relaxed);
    if (device && device->getSampleRate() > 0)
        manager->setCurrentBufferSongDuration(device->getBufferSize() / device->getSampleRate());
    // Both times are set before the first buffer, so a display that asks early gets the new start
    // and not the end of the last run.
    _displaySongTime.store(songTimeOf(start), relaxed);
    _currentSongTime.store(songTimeOf(start), relaxed);
    if (start)
        _timeStamp->takeAttributeValuesFrom(start);
    QVTimeTrack* track = arrangement->getTimeTrack();
    // A start on the main thread gets a cursor of its own, apart from the prepared one. By that
    // difference the stop knows that it has to delete it.
    QVTimeTrackClient* client = track ? track->createTimeTrackClient() : nullptr;
    _playingTimeTrack = track;
    // From this store on, buffers have a cursor to compute with, so the track and the device are
    // set before it.
    _timeTrackClient.store(client, std::memory_order_release);
    if (client && start && start->isSongTimeValid() && !start->isBeatValid())
        start->setBeat(client->getBeatForSongTime(start->getSongTime()));

    auto* clock = dynamic_cast<KTMidiClockReceiver*>(manager->getMidiClockMasterComponent());
    // The receiver records a time map while it follows the clock, and the stop hands that map to
    // the manager.
    if (manager->isTimeMapTransferEnabled() && clock)
        clock->setIsRecordingTimeMap(true);
    if (_isMIDITempoTappingEnabled) {
        KTReleaseAndClear(_tapList);
        _tapList = KTNewObject<KTList>();
        _tapTotalQuanta = 0;
        // The mode is read after a possible suspension for recording, so in that case 0 is
        // remembered here.
        _cycleModeBeforeTapping = manager->getCycleMode();
        _isTakingCycle = true;
        manager->setCycleMode(0);
        _isTakingCycle = false;
    }
    arrangement->initProcess();
    // The structures are brought to the start position now, after initProcess, without waiting for
    // the timer's first call.
    updatePlaySegStructs(start);
    if (manager->isStartingPlaybackLimitedToMainThread() && !_playSegmentUpdateTimer)
        startPlaySegmentUpdateTimer();
}

void QVHarmovaApplication::audioTimeManagerDidStopPlaying(KTAudioTimeManager* manager)
{
    // Restores a cycle that was suspended for recording, whichever thread stops. A cycle mode that
    // is no longer 0 has been changed in the meantime and is left alone.
    if (manager->getCycleMode() == 0 && _isCycleSuspendedForRecording && isRecording()) {
        _isTakingCycle = true;
        manager->setCycleMode(1);
        _isTakingCycle = false;
        _isCycleSuspendedForRecording = false;
    }
    if (!manager->isStoppingPlaybackInMainThread()) {
        // Freeing belongs to the main thread: a cursor of the render thread's
        // start goes back to waiting, one of a main-thread start is kept for
        // the next main-thread call.
        _timeTrackClient.store(nullptr, std::memory_order_release);
        return;
    }
    if (manager->isStartingPlaybackLimitedToMainThread())
        stopPlaySegmentUpdateTimer();
    // The flag stays up while the play range is reset, so the manager's callback doesn't move the
    // arrangement's position.
    _isSettingPlayRange = true;
    // The last buffer may run past the stop time. With a stop at 8.0, a shown time of 8.006 is set
    // back to 8.0.
    if (KTAudioTimeStamp* stop = manager->getPlayRangeStopTime(); stop && stop->isSongTimeValid())
        if (_displaySongTime.load(relaxed) > stop->getSongTime())
            _displaySongTime.store(stop->getSongTime(), relaxed);
    if (auto* timeCode = dynamic_cast<KTMTCReceiver*>(manager->getMidiTimeCodeMasterComponent()))
        timeCode->didStopPlaying();
    // The pointer is cleared before the cursor is deleted. A prepared cursor is kept for the next
    // start on the render thread.
    QVTimeTrackClient* client = _timeTrackClient.exchange(nullptr, std::memory_order_acq_rel);
    if (client && client != _preparedTimeTrackClient && _playingTimeTrack)
        _playingTimeTrack->deleteTimeTrackClient(client);
    _playingTimeTrack = nullptr;
    auto* clock = dynamic_cast<KTMidiClockReceiver*>(manager->getMidiClockMasterComponent());
    if (manager->isTimeMapTransferEnabled() && clock) {
        // The recorded map is fetched while the receiver is still in its recording state, and
        // recording is ended afterwards.
        manager->setTimeMap(clock->getTimeMap());
        clock->setIsRecordingTimeMap(false);
    }
    // A stop time left behind would apply to the next run too, and would keep the free-running
    // mode from wrapping at the cycle.
    if (manager->getPlayRangeStopTime()) {
        if (manager->applicationCanSetPlayRange())
            manager->setPlayRangeStopTime(nullptr);
        else
            KTLog("QVHarmovaApplication::audioTimeManagerDidStopPlaying(): Cannot set play range stop time. %s",
                manager->getStateDescription()->getCString());
    }
    // Winding, scrubbing, playing the original and the other states below last for one run and end
    // with it.
    manager->setIsRewinding(false);
    manager->setIsFastForwarding(false);
    _scrubTimeMode.store(false, relaxed);
    _playOriginal.store(false, relaxed);
    _playDetectedPitch.store(false, relaxed);
    _stepPlaying.store(false, relaxed);
    _isSettingPlayRange = false;
    cancelTempoTappingStarted();
    // The loop variable refers to the array's own slot, so clearing it leaves no released timer
    // behind.
    for (KTTimer*& timer : _tempoTappingTimers) {
        if (timer) {
            timer->invalidate();
            KTReleaseAndClear(timer);
        }
    }
    updatePlaySegStructs(nullptr);
    updateAutoscrollingMenuItem();
}

//==============================================================================
// Play range and cycle mirroring

void QVHarmovaApplication::audioTimeManagerDidChangeCycleRange(KTAudioTimeManager* manager)
{
    // The application is changing the cycle itself here, so nothing is mirrored back into the
    // arrangement.
    if (_isTakingCycle)
        return;
    KTAudioTimeStamp* start = manager->getCycleStartTime();
    KTAudioTimeStamp* end = manager->getCycleEndTime();
    // A bound given as a beat gets its song time from the time track. A null bound is skipped here
    // and caught by the test below.
    for (KTAudioTimeStamp* stamp : {start, end})
        if (stamp && stamp->isBeatValid() && !stamp->isSongTimeValid())
            stamp->setSongTime(getSongTimeForBeat(manager, stamp->getBeat()));
    if (!start || !end || !start->isSongTimeValid() || !end->isSongTimeValid()) {
        KTLog("QVHarmovaApplication::audioTimeManagerDidChangeCycleRange() got cycle range with insufficient time information (ignoring).");
        return;
    }
    _isInCycleCallback = true;
    // The arrangement's range is set first, and the play segments are then checked against it.
    setArrangementPlayRange(start->getSongTime(), end->getSongTime(), false);
    checkPlaySegmentsForLoopMode();
    _isInCycleCallback = false;
}

void QVHarmovaApplication::audioTimeManagerDidChangeCycleMode(KTAudioTimeManager* manager)
{
    if (_isTakingCycle)
        return;
    _isInCycleCallback = true;
    // Mode 1 counts as looping; other values switch the arrangement's loop off.
    setArrangementLoopMode(manager->getCycleMode() == 1);
    _isInCycleCallback = false;
}

void QVHarmovaApplication::audioTimeManagerDidChangePlayRange(KTAudioTimeManager* manager)
{
    KTAudioTimeStamp* start = manager->getPlayRangeStartTime();
    // The arrangement's position follows the range when playback is stopped and the change came
    // from elsewhere. While playing, or when the application set the range itself, it stays where
    // it is.
    if (!manager->isStartingPlaybackInMainThread() || _isSettingPlayRange || !start || !start->isSongTimeValid()
        || !getCurrentArrangement() || manager->isPlaying())
        return;
    setArrangementCurrentPos(start->getSongTime());
}

void QVHarmovaApplication::setTimeManagerPlayRange(KTAudioTimeStamp* start, KTAudioTimeStamp* stop)
{
    // A call made while a play range is already being set is dropped, which prevents a loop
    // between the manager and the application. An export keeps its range as well.
    if (_isSettingPlayRange || isExporting())
        return;
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    if (!manager->applicationCanSetPlayRange()) {
        KTLog("Harmova is not allowed to set the play range. %s", manager->getStateDescription()->getCString());
        return;
    }
    _isSettingPlayRange = true;
    // As at play start, the flag is lowered before a failure is raised, so one refused range
    // doesn't block the next.
    KTException* failure = KTCatchException([&] { manager->setPlayRange(start, stop); });
    _isSettingPlayRange = false;
    if (failure)
        failure->raise();
}

//==============================================================================
// Play structures, shown time and scrubbing (main thread)

void QVHarmovaApplication::updatePlaySegStructs(KTAudioTimeStamp* stamp)
{
    // The arrangement is read through the atomic pointer because an export calls this from its
    // buffers. A null stamp is passed on as it is, which the stop relies on.
    if (QVArrangement* arrangement = _currentArrangement.load(std::memory_order_acquire))
        arrangement->updatePlaySegStructs(stamp);
}

void QVHarmovaApplication::copyRenderedStamp()
{
    // The audio thread bumps the count around its write: an odd or changed
    // count means the copy may mix two buffers, and is taken again.
    for (int attempt = 0; attempt < 64; ++attempt) {
        const uint32_t before = _timeStampSequence.load(std::memory_order_acquire);
        if (before & 1)
            continue;
        _mainTimeStamp->takeSharedAttributeValuesFrom(_timeStamp);
        // The fence keeps the copy's reads ahead of the second look at the count. If the count was
        // 8 and is 8 again, the copy is kept; if it is 10, a buffer was written meanwhile and the
        // copy is repeated.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (_timeStampSequence.load(std::memory_order_relaxed) == before)
            return;
    }
}

// This is the start of the last computed buffer, without the latency taken off.
// getCurrentDisplaySongTime gives the time meant for showing.
double QVHarmovaApplication::getCurrentSongTime() { return _currentSongTime.load(relaxed); }

KTAudioTimeStamp* QVHarmovaApplication::getCurrentSongTimeStamp()
{
    if (!isPlaying())
        return nullptr;
    // Callers get the same stamp object on later calls, with its values overwritten, so a time
    // that is to be kept must be copied out.
    copyRenderedStamp();
    return _mainTimeStamp;
}

double QVHarmovaApplication::getCurrentDisplaySongTime() { return _displaySongTime.load(relaxed); }

void QVHarmovaApplication::setTemporaryScrubTimeMode(bool flag)
{
    KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager();
    if (!manager || !manager->isPlaying())
        return;
    if (flag) {
        KTAudioTimeStamp* previous = manager->getPreviousTimeStamp();
        // Scrubbing starts at the last rendered position, with the filter there too and no lead,
        // so the song doesn't jump when the mode is switched on.
        const double from = previous && previous->isSongTimeValid() ? previous->getSongTime() : songTimeOf(manager->getPlayRangeStartTime());
        setScrubTime(from);
        _filteredScrubTarget.store(from, relaxed);
        _scrubLead.store(0, relaxed);
    }
    _scrubTimeMode.store(flag, relaxed);
}

void QVHarmovaApplication::setScrubTime(double seconds) { _scrubTime.store(seconds, relaxed); }

void QVHarmovaApplication::offsetScrubTimeBy(double seconds) { setScrubTime(getScrubTime() + seconds); }

//==============================================================================
// The play-segment update timer and playback started on the render thread

void QVHarmovaApplication::startPlaySegmentUpdateTimer()
{
    // A timer that is still running is ended first, so two of them can't update the structures
    // side by side.
    stopPlaySegmentUpdateTimer();
    // The timer fires four times a second and gets the application as a bare pointer, so it must
    // be stopped before the application goes away.
    _playSegmentUpdateTimer = KTTimer::createWithFunction(&QVHarmovaApplication::playSegmentUpdateTimerFired, this, 0.25, true);
    _playSegmentUpdateTimer->retain();
}

void QVHarmovaApplication::stopPlaySegmentUpdateTimer()
{
    if (!_playSegmentUpdateTimer)
        return;
    // The timer is invalidated before the reference is released, since releasing alone might not
    // keep it from firing.
    _playSegmentUpdateTimer->invalidate();
    KTReleaseAndClear(_playSegmentUpdateTimer);
}

void QVHarmovaApplication::playSegmentUpdateTimerFired(void* context)
{
    auto* application = static_cast<QVHarmovaApplication*>(context);
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    // While playing, the structures follow the rendered stamp. When stopped, they are kept ready
    // at the start position, but just in the state where the render thread may start playback by
    // itself.
    if (manager->isPlaying()) {
        application->updatePlaySegStructs(application->getCurrentSongTimeStamp());
    } else if (!manager->isStartingPlaybackLimitedToMainThread()) {
        // The stamp is made on first use and then kept, so the timer doesn't create a new one at
        // each call.
        static KTAudioTimeStamp* const origin = [] {
            KTAudioTimeStamp* stamp = KTNewObject<KTAudioTimeStamp>();
            stamp->setSongTime(0);
            return stamp;
        }();
        KTAudioTimeStamp* start = manager->getPlayRangeStartTime();
        if (!start) {
            // The stamp is shared between calls, so values added to it since the last one are
            // cleared before it stands for 0 again.
            origin->reset();
            origin->setSongTime(0);
        }
        application->updatePlaySegStructs(start ? start : origin);
    }
}

void QVHarmovaApplication::enableToStartPlaybackInRenderThread()
{
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    manager->setIsStartingPlaybackLimitedToMainThread(false);
    manager->setIsStoppingPlaybackLimitedToMainThread(false);
    // The render thread can't make a cursor when it starts, so the cursor and the device are found
    // now. The time track client must be prepared again when the arrangement's track changes.
    prepareTimeTrackClient();
    startPlaySegmentUpdateTimer();
    QVPlaySegStruct::setPreloadDuration(3600);
    KTSoundFile::setDefaultPreCacheDuration(3600);
    KTSoundFile::setDefaultPostCacheDuration(3600);
    // The structures are brought to the start position at once, so a start before the timer's
    // first call finds them up to date.
    updatePlaySegStructs(manager->getPlayRangeStartTime());
}

void QVHarmovaApplication::redisableToStartPlaybackInRenderThread()
{
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    manager->setIsStartingPlaybackLimitedToMainThread(true);
    manager->setIsStoppingPlaybackLimitedToMainThread(true);
    // The prepared cursor isn't deleted here. It stays until the track changes or
    // deleteTimeTrackClients is called.
    stopPlaySegmentUpdateTimer();
    // The preferences' durations hold again.
    QVPreferences::si()->updateCacheDuration();
}

//==============================================================================
// Sync roles

void QVHarmovaApplication::setIsSyncMaster(bool flag)
{
    if (flag == _isSyncMaster)
        return;
    _isSyncMaster = flag;
    // The manager's sync is updated before the notification goes out, so observers already find
    // the new state.
    updateTimeManagerSync();
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("QVSyncMasterChangedNotification"), this, nullptr, KTPostNow);
}

void QVHarmovaApplication::setIsSyncSlave(bool flag)
{
    // Setting the value it already has neither updates the sync nor notifies. The master role
    // isn't changed here, as the two flags are kept apart.
    if (flag == _isSyncSlave)
        return;
    _isSyncSlave = flag;
    updateTimeManagerSync();
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("QVSyncSlaveChangedNotification"), this, nullptr, KTPostNow);
}
