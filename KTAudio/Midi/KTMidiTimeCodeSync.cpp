/*
 * Sends and follows MIDI time code, in which eight quarter-frame pieces carry one SMPTE time. The
 * sender finds the quarter frames that fall in each slice and maps their song times to host times
 * for the packet stamps. The receiver gathers pieces into a time and, at the last piece, publishes
 * the song time and smoothed arrival time from which getSongTimeForSystemTime extrapolates. A
 * standing transport is first relocated and asked to play one group of pieces later. The receiver
 * learns that the transport runs or stands only through didStartPlaying and didStopPlaying.
 */
#include "KTAudio/Midi/KTMidiTimeCodeSync.h"

#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTAudio/Midi/KTMidiEventPacket.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTSystem.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTLock.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"

#include <cmath>

namespace {

constexpr uint8_t kQuarterFrame = 0xF1;
// Quarter frames further apart than this are a gap in the time code.
constexpr double kGapLimit = 0.2;
// A slice this far from the next quarter frame is a jump.
constexpr double kJumpLimit = 0.5;
// A frame this far from the last one is a jump of the master.
constexpr double kFrameJumpLimit = 0.2;

KTString* timePlayRangeChangedName() { return KTSTR("KTAudioTimePlayRangeChangedNotification"); }

// Seconds per quarter frame of the SMPTE types 0 to 3.
double quarterFrameIntervalForType(int type)
{
    // Four quarter frames make one frame: 25 frames a second give 1 / (4 * 25) = 0.01 s. The mask
    // keeps the index within the table for any int.
    static constexpr double intervals[4] = {1.0 / 96.0, 1.0 / 100.0, 1.0 / 119.88, 1.0 / 120.0};
    return intervals[type & 3];
}

double originOf(KTAudioTimeManager* manager)
{
    KTAudioTimeManagerDelegate* delegate = manager->getAudioTimeManagerDelegate();
    return delegate ? delegate->getSongTimeForBeatOrigin() : 0.0;
}

} // namespace

//==============================================================================
// Sender

void KTMTCSender::initObject()
{
    KTMidiSender::initObject();
    _quarterFrameEvent = KTNewObject<KTMidiEvent>()->initWith3Bytes(kQuarterFrame, 0, 0);
    _quarterFramePacket = KTNewObject<KTMidiEventPacket>()->initWithEvent(_quarterFrameEvent, 0);
    // Jumps happen on the audio thread: the full frame is rewritten in place.
    _fullFrameEvent = KTNewObject<KTMidiSystemExclusiveEvent>()->initWithFullFrameSMPTETime(_KTSMPTETime{});
    _fullFramePacket = KTNewObject<KTMidiEventPacket>()->initWithEvent(_fullFrameEvent, 0);
    KTNotificationCenter::getDefaultCenter()->registerObserver(this, timePlayRangeChangedName(), nullptr);
}

void KTMTCSender::releaseObjects()
{
    // Unregistered before the packets go, as a late notification would still send through
    // _fullFramePacket.
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
    KTReleaseAndClear(_quarterFramePacket);
    KTReleaseAndClear(_quarterFrameEvent);
    KTReleaseAndClear(_fullFramePacket);
    KTReleaseAndClear(_fullFrameEvent);
    KTMidiSender::releaseObjects();
}

double KTMTCSender::sendFullFrameSMPTETimeForSongTime(double seconds, double time)
{
    // Time code has no negative times, so positions before the origin go out as time zero.
    _KTSMPTETime frame = KTAudioTimeStamp::getSMPTETimeForSongTime(std::max(seconds, 0.0), uint32_t(_smpteType));
    _fullFrameEvent->initWithFullFrameSMPTETime(frame);
    _fullFramePacket->setTimestamp(time);
    receiveEventPacket(_fullFramePacket);
    return KTAudioTimeStamp::getSongTimeForSMPTETime(frame);
}

void KTMTCSender::setSmpteType(int type)
{
    if (type < 0 || type > 3)
        return;
    _smpteType = type;
    _quarterFrameInterval = quarterFrameIntervalForType(type);
    // The next quarter frame moves to a frame boundary of the new type and the pieces start over,
    // since a group of eight must carry one time in one type.
    _nextQuarterFrameSongTime = KTAudioTimeStamp::getSMPTEQuantizedSongTimeForSongTime(_nextQuarterFrameSongTime, uint32_t(type));
    _quarterFramePiece = 0;
}

void KTMTCSender::setSongPositionToPlayRangeStartTime()
{
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    const double origin = originOf(manager);
    KTAudioTimeStamp* start = manager->getPlayRangeStartTime();
    if (start && !start->isSongTimeValid() && start->isBeatValid())
        start->setSongTime(manager->getSongTimeForBeat(start->getBeat()));
    if (start && start->isSongTimeValid())
        _nextQuarterFrameSongTime = sendFullFrameSMPTETimeForSongTime(start->getSongTime() - origin, KTAudioTimeManager::getSystemTime());
    else
        _nextQuarterFrameSongTime = sendFullFrameSMPTETimeForSongTime(-origin, KTSystemTime());
}

void KTMTCSender::handleNotification(KTNotification* notification)
{
    if (!_isRunning && notification->getName()->isEqualTo(timePlayRangeChangedName()))
        setSongPositionToPlayRangeStartTime();
    KTMidiSender::handleNotification(notification);
}

void KTMTCSender::audioTimeManagerWillStartProcessing(KTAudioTimeManager* manager, int32_t)
{
    _isRunning = true;
    KTAudioDevice* device = KTAudioDevice::_getDefaultDevice();
    KTAudioTimeStamp* stamp = manager->getCurrentTimeStamp();
    if (!device || !stamp || !stamp->isSongTimeValid())
        return;
    const double songDuration = manager->getCurrentBufferSongDuration();
    const double hostDuration = device->getBufferSize() / device->getSampleRate();
    // A slice in which no song time passes has no place for a quarter frame.
    if (!(songDuration > 0) || !(hostDuration > 0))
        return;
    const double start = stamp->getSongTime() - originOf(manager);
    const double hostStart = stamp->getSystemTime();
    const double end = start + songDuration;
    // Host seconds per song second. A 0.01 s buffer in which 0.005 s of song pass gives 2, so a
    // quarter frame 0.002 s of song into the slice is stamped 0.004 s after hostStart.
    const double hostPerSong = hostDuration / songDuration;
    // In steady play the next quarter frame lies at most one interval past the end of the previous
    // slice, far below the limit.
    if (std::fabs(start - _nextQuarterFrameSongTime) > kJumpLimit) {
        // Full frames are built only on jumps, never per quarter frame.
        _nextQuarterFrameSongTime = _sendsFullFrameOnJump
            ? sendFullFrameSMPTETimeForSongTime(start, hostStart)
            : KTAudioTimeStamp::getSMPTEQuantizedSongTimeForSongTime(start, uint32_t(_smpteType));
        _quarterFramePiece = 0;
    }
    uint8_t bytes[2];
    // A slice may hold several quarter frames or none. One exactly at the end goes out now, and
    // the step past it keeps the next slice from sending it again.
    while (_nextQuarterFrameSongTime <= end) {
        // The eight pieces carry parts of one time, taken when piece 0 is due. They last two
        // frames, so converting again for each piece would mix the digits of different frames.
        if (_quarterFramePiece == 0)
            _frameTime = KTAudioTimeStamp::getSMPTETimeForSongTime(_nextQuarterFrameSongTime, uint32_t(_smpteType));
        KTMidiEvent::setBytesForMTCQuarterFrameMessageForTime(bytes, _quarterFramePiece, _frameTime);
        _quarterFrameEvent->initWith3Bytes(bytes[0], bytes[1], 0);
        _quarterFramePacket->setTimestamp(hostStart + (_nextQuarterFrameSongTime - start) * hostPerSong);
        receiveEventPacket(_quarterFramePacket);
        _nextQuarterFrameSongTime += _quarterFrameInterval;
        _quarterFramePiece = (_quarterFramePiece + 1) & 7;
    }
}

void KTMTCSender::audioTimeManagerWillStartPlaying(KTAudioTimeManager*)
{
    setSongPositionToPlayRangeStartTime();
    _quarterFramePiece = 0;
}

void KTMTCSender::audioTimeManagerDidStopPlaying(KTAudioTimeManager*) { _isRunning = false; }

//==============================================================================
// Receiver

void KTMTCReceiver::initObject()
{
    KTMidiComponent::initObject();
    _timeLock = KTNewObject<KTLock>();
}

void KTMTCReceiver::releaseObjects()
{
    KTReleaseAndClear(_timeLock);
    KTMidiComponent::releaseObjects();
}

void KTMTCReceiver::requestStopOnce()
{
    if (KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager())
        manager->requestStop();
    // Stays set until the transport reports a start or stop, or a gap comes while it stands.
    _stopRequested = true;
}

void KTMTCReceiver::receiveEventPacket(KTMidiEventPacket* packet)
{
    // The MIDI thread never creates the transport; without one there is
    // nothing to follow.
    if (!KTAudioTimeManager::_getExistingTimeManager())
        return;
    const double time = packet->getTimestamp();
    KTList* events = packet->getEvents();
    for (int i = 0; i < events->getCount(); ++i) {
        auto* event = static_cast<KTMidiEvent*>(events->getObjectAtIndex(i));
        if (event->getStatus() == kQuarterFrame && event->getLength() == 2) {
            receiveQuarterFrame(event->getSmpteQuarterFrameMessage(), event->getSmpteQuarterFrameValue(), time);
        } else if (auto* sysex = KTCast<KTMidiSystemExclusiveEvent>(event); sysex && sysex->isFullFrameSMPTETime()) {
            receiveFullFrame(sysex->getFullFrameSMPTETime());
        }
    }
}

void KTMTCReceiver::receiveQuarterFrame(int piece, int nibble, double time)
{
    KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager();
    const double interval = _quarterFrameInterval;
    // A gap during playback stops the transport. While it stands, the gap clears the flags, so
    // this quarter frame can begin a new sync below.
    if (time - _lastQuarterFrameTime > kGapLimit) {
        if (_isPlaying) {
            requestStopOnce();
        } else {
            _playRequested = false;
            _stopRequested = false;
            _isSyncing = false;
        }
    }
    // Quarter frames still arriving just after a stop do not start the transport again: a new sync
    // waits until _stopTimeout has passed.
    if (!_isPlaying && !_isSyncing && time - _lastStopTime > _stopTimeout) {
        _isSyncing = true;
        _hasFramePieceZero = false;
        _hasRelocated = false;
        _quarterFrameCount = 0;
        _lastQuarterFrameTime = time - interval;
        _referenceTime = _previousReferenceTime = time;
        // The window starts as if quarter frames had come all along.
        _quarterFrameTimeSum = 0;
        // With an interval of 0.01 and a time of 10 the slots hold 9.83 to 9.99. The code below
        // then replaces slot 0, the oldest, by 10, so the window spans 9.84 to 10.
        for (int i = 0; i < 17; ++i) {
            _quarterFrameTimes[i] = time - 17 * interval + i * interval;
            _quarterFrameTimeSum += _quarterFrameTimes[i];
        }
    }
    // A ring of 17 arrival times with a running sum: the newest takes the slot of the oldest and
    // only the difference is added, so the mean needs no loop.
    double& oldest = _quarterFrameTimes[_quarterFrameCount % 17];
    _quarterFrameTimeSum += time - oldest;
    oldest = time;
    _lastQuarterFrameTime = time;
    ++_quarterFrameCount;

    switch (piece) {
    // The assembled time refers to the moment of piece 0. The mean of 17 even arrival times lies
    // eight intervals before the newest, so these are added back: 9.92 + 0.08 = 10. One late
    // arrival moves the result by only a seventeenth of its delay.
    case 0:
        _receivedTime.frames = int16_t((_receivedTime.frames & 0xF0) | nibble);
        // The smoothed arrival time of this quarter frame.
        _referenceTime = _quarterFrameTimeSum * _oneSeventeenth + 8 * interval;
        _hasFramePieceZero = true;
        break;
    // A field comes as its low nibble, then its high one: 37 minutes, 0x25, arrive as 5 in piece 4
    // and 2 in piece 5. The mask keeps the half that the other piece brought.
    case 1: _receivedTime.frames = int16_t((_receivedTime.frames & 0x0F) | (nibble << 4)); break;
    case 2: _receivedTime.seconds = int16_t((_receivedTime.seconds & 0xF0) | nibble); break;
    case 3: _receivedTime.seconds = int16_t((_receivedTime.seconds & 0x0F) | (nibble << 4)); break;
    case 4: _receivedTime.minutes = int16_t((_receivedTime.minutes & 0xF0) | nibble); break;
    case 5: _receivedTime.minutes = int16_t((_receivedTime.minutes & 0x0F) | (nibble << 4)); break;
    case 6: _receivedTime.hours = int16_t((_receivedTime.hours & 0xF0) | nibble); break;
    default: {
        // The last nibble holds the fifth bit of the hours and, above it, the type: 3 adds 16
        // hours and gives type 1, so the interval becomes 0.01 s.
        _receivedTime.hours = int16_t((_receivedTime.hours & 0x0F) | ((nibble & 1) << 4));
        const int rate = (nibble >> 1) & 3;
        _receivedTime.type = uint32_t(rate);
        _quarterFrameInterval = quarterFrameIntervalForType(rate);
        if (_ignoresHours)
            _receivedTime.hours = 0;
        const double songTime = KTAudioTimeStamp::getSongTimeForSMPTETime(_receivedTime);
        if (_isPlaying && !_stopRequested && std::fabs(songTime - _lastSongTime) > kFrameJumpLimit)
            requestStopOnce();
        KTAssert(_timeLock != nullptr);
        {
            KTLockGuard guard(_timeLock);
            // _referenceTime belongs to piece 0, seven quarter frames back, and so does the time
            // just completed; the two change together under the lock.
            _previousReferenceTime = _referenceTime;
            _lastSongTime = songTime;
        }
        // Tested before the relocation below, so play is requested one group after it and not in
        // the same pass.
        if (!_isPlaying && _hasRelocated && !_playRequested) {
            manager->requestPlay(2);
            _playRequested = true;
        }
        // A sync that began in the middle of a group has no complete time yet, so without a piece
        // 0 the relocation waits for the next group.
        if (_hasFramePieceZero && !_hasRelocated) {
            manager->requestSetPlayRange(KTAudioTimeStamp::createWithSongTime(_lastSongTime), nullptr);
            _hasRelocated = true;
        }
        break;
    }
    }
}

void KTMTCReceiver::receiveFullFrame(_KTSMPTETime frame)
{
    KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager();
    const double songTime = KTAudioTimeStamp::getSongTimeForSMPTETime(frame) + originOf(manager);
    // Kept for didStopPlaying: during playback a full frame only asks for a stop, and the
    // relocation follows once the transport stands.
    _fullFrameSongTime = songTime;
    _fullFrameTime = KTSystemTime();
    if (_isPlaying) {
        if (!_stopRequested)
            requestStopOnce();
    } else {
        manager->requestSetPlayRange(KTAudioTimeStamp::createWithSongTime(songTime), nullptr);
    }
}

double KTMTCReceiver::getSongTimeForSystemTime(double seconds)
{
    KTAssert(_timeLock != nullptr);
    double songTime;
    {
        KTTryLockGuard guard(_timeLock);
        // With a last song time of 60, a reference of 100 and seconds of 100.07 this gives 60.07,
        // before the origin is added. seconds must come from the clock that stamps the packets.
        songTime = _lastSongTime + (seconds - _previousReferenceTime);
    }
    KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager();
    // Time code has ceased: the transport stops.
    if (manager && _isPlaying && !_playRequested && !_stopRequested && seconds - _lastQuarterFrameTime > _stopTimeout) {
        manager->requestStop();
        _stopRequested = true;
    }
    return songTime + (manager ? originOf(manager) : 0.0);
}

void KTMTCReceiver::didStartPlaying()
{
    _isPlaying = true;
    _playRequested = false;
    _stopRequested = false;
    _isSyncing = false;
}

void KTMTCReceiver::didStopPlaying()
{
    _isPlaying = false;
    _playRequested = false;
    _stopRequested = false;
    _isSyncing = false;
    // Starts the wait in receiveQuarterFrame and measures the age of the full frame below: with a
    // timeout of 0.1 s it must be less than 0.2 s old.
    _lastStopTime = KTSystemTime();
    // A full frame that came with the stop relocates the transport.
    if (_lastStopTime - _fullFrameTime < 2 * _stopTimeout)
        KTAudioTimeManager::getTimeManager()->requestSetPlayRange(KTAudioTimeStamp::createWithSongTime(_fullFrameSongTime), nullptr);
}
