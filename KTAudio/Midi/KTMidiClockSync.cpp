#include "KTAudio/Midi/KTMidiClockSync.h"

#include "KTAudio/Base/KTAudioTimeEnvironment.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTAudio/Midi/KTMidiEventPacket.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTLock.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"

#include <algorithm>

namespace {

constexpr uint8_t kTimingClock = 0xF8;
constexpr uint8_t kStart = 0xFA;
constexpr uint8_t kContinue = 0xFB;
constexpr uint8_t kStop = 0xFC;
constexpr uint8_t kSongPositionPointer = 0xF2;
// The tempo estimate after a start or continue: 100 beats per minute.
constexpr double kInitialClockInterval = 0.025;
// A second clock this soon after the first of a run is the sender's echo.
constexpr double kDoubleClockWindow = 0.002;
constexpr int kTimeMapCapacity = 14400;

KTString* playRangeChangedName() { return KTSTR("KTAudioTimePlayRangeChangedNotification"); }


// The beat of a stamp of the transport, derived from its song time when it
// has none and written back into it; false without either.
bool makeBeatValid(KTAudioTimeManager* manager, KTAudioTimeStamp* stamp)
{
    if (!stamp)
        return false;
    if (stamp->isBeatValid())
        return true;
    if (!stamp->isSongTimeValid())
        return false;
    stamp->setBeat(manager->getBeatForSongTime(stamp->getSongTime()));
    return true;
}

} // namespace

//==============================================================================
// Sender

void KTMidiClockSender::initObject()
{
    KTMidiSender::initObject();
    _clockPacket = KTNewObject<KTMidiEventPacket>()->initWithEvent(KTMidiEvent::createEventWith1Byte(kTimingClock), 0);
    KTNotificationCenter::getDefaultCenter()->registerObserver(this, playRangeChangedName(), nullptr);
}

void KTMidiClockSender::releaseObjects()
{
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
    KTReleaseAndClear(_clockPacket);
    KTMidiSender::releaseObjects();
}

void KTMidiClockSender::sendMessage(KTMidiEvent* event, double time)
{
    receiveEventPacket(KTMidiEventPacket::createWithEvent(event, time));
}

void KTMidiClockSender::sendStart(double time) { sendMessage(KTMidiEvent::createEventWith1Byte(kStart), time); }
void KTMidiClockSender::sendContinue(double time) { sendMessage(KTMidiEvent::createEventWith1Byte(kContinue), time); }
void KTMidiClockSender::sendStop(double time) { sendMessage(KTMidiEvent::createEventWith1Byte(kStop), time); }

double KTMidiClockSender::sendSongPositionPointer(double beat, double time)
{
    KTMidiEvent* pointer = KTMidiEvent::createEventWith3Bytes(kSongPositionPointer, 0, 0);
    double sent = pointer->initWithSongPositionPointerForBeat(beat, true);
    sendMessage(pointer, time);
    return sent;
}

void KTMidiClockSender::setSongPositionToPlayRangeStartTime()
{
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    KTAudioTimeStamp* start = manager->getPlayRangeStartTime();
    double beat = makeBeatValid(manager, start) ? start->getBeat() : 0;
    // The next clock falls on the sixteenth actually sent.
    _nextClockBeat = sendSongPositionPointer(beat, KTAudioTimeManager::getSystemTime());
}

void KTMidiClockSender::runningBeatJumpedTo(double beat)
{
    const double now = KTAudioTimeManager::getSystemTime();
    sendStop(now);
    _nextClockBeat = sendSongPositionPointer(beat, now);
    sendContinue(now);
}

void KTMidiClockSender::handleNotification(KTNotification* notification)
{
    if (!_isRunning && notification->getName()->isEqualTo(playRangeChangedName()))
        setSongPositionToPlayRangeStartTime();
    KTMidiSender::handleNotification(notification);
}

void KTMidiClockSender::audioTimeManagerWillStartProcessing(KTAudioTimeManager* manager, int32_t)
{
    _isRunning = true;
    KTAudioDevice* device = KTAudioDevice::_getDefaultDevice();
    KTAudioTimeEnvironment* environment = manager->getCurrentTimeEnvironment();
    KTAudioTimeStamp* stamp = manager->getCurrentTimeStamp();
    // An environment between two tempo updates (reset for the next slice) or
    // a stamp without a host time has no place for a clock: reading either
    // would raise on the audio thread and cut the cycle short.
    if (!device || !environment || !environment->isTempoValid() || !stamp || !stamp->isBeatValid()
        || !stamp->isSystemTimeValid())
        return;
    // The beats the slice covers and its duration in host seconds.
    const double beats = manager->getCurrentBufferSongDuration() * environment->getTempo() * _minutesPerSecond;
    const double seconds = device->getBufferSize() / device->getSampleRate();
    // A slice in which no song time passes (a stopped clock, no tempo) has no
    // place for a clock.
    if (!(beats > 0) || !(seconds > 0))
        return;
    const double firstBeat = stamp->getBeat();
    const double firstTime = stamp->getSystemTime();
    while (firstBeat + beats >= _nextClockBeat) {
        _clockPacket->setTimestamp(firstTime + (_nextClockBeat - firstBeat) * seconds / beats);
        receiveEventPacket(_clockPacket);
        _nextClockBeat += _beatsPerClock;
    }
}

void KTMidiClockSender::audioTimeManagerWillStartPlaying(KTAudioTimeManager*)
{
    setSongPositionToPlayRangeStartTime();
    sendContinue(KTAudioTimeManager::getSystemTime());
}

void KTMidiClockSender::audioTimeManagerDidStopPlaying(KTAudioTimeManager*)
{
    _isRunning = false;
    sendStop(KTAudioTimeManager::getSystemTime());
}

//==============================================================================
// Receiver

void KTMidiClockReceiver::initObject()
{
    KTMidiComponent::initObject();
    _timeLock = KTNewObject<KTLock>();
}

void KTMidiClockReceiver::releaseObjects()
{
    KTReleaseAndClear(_timeMap);
    KTReleaseAndClear(_timeLock);
    KTMidiComponent::releaseObjects();
}

void KTMidiClockReceiver::setIsRecordingTimeMap(bool flag)
{
    KTReleaseAndClear(_timeMap);
    if (flag) {
        _timeMap = KTNewObject<KTList>();
        _timeMap->setCapacity(kTimeMapCapacity);
    }
}

void KTMidiClockReceiver::receiveEventPacket(KTMidiEventPacket* packet)
{
    // The MIDI thread never creates the transport; without one there is
    // nothing to follow.
    KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager();
    if (!manager)
        return;
    const double time = packet->getTimestamp();
    int counted = 0;
    KTList* events = packet->getEvents();
    for (int i = 0; i < events->getCount(); ++i) {
        auto* event = static_cast<KTMidiEvent*>(events->getObjectAtIndex(i));
        switch (event->getStatus()) {
        case kSongPositionPointer: {
            {
                KTLockGuard guard(_timeLock);
                _songPositionBeat = event->getSongPositionPointerBeat();
                _cycleOffset = 0;
                _clockIndex = -1;
            }
            if (manager->isPlaying())
                manager->requestStop();
            manager->requestSetPlayRange(KTAudioTimeStamp::createWithBeat(_songPositionBeat), nullptr);
            break;
        }
        case kStart:
            {
                KTLockGuard guard(_timeLock);
                _songPositionBeat = 0;
            }
            manager->requestSetPlayRange(KTAudioTimeStamp::createWithBeat(0), nullptr);
            [[fallthrough]];
        case kContinue: {
            {
                KTLockGuard guard(_timeLock);
                _cycleOffset = 0;
                _clockIndex = -1;
                _clockInterval = kInitialClockInterval;
                _referenceTime = _lastClockTime = _lastPacketTime = time;
                _smoothedInterval = _doubleSmoothedInterval = kInitialClockInterval;
            }
            manager->requestPlay(2);
            std::fill(std::begin(_clockTimes), std::end(_clockTimes), 0.0);
            _clockTimeSum = 0;
            // Clocks that came before it in the same packet belong to the
            // run before: counted into the new run, they would put its first
            // clock, and every beat after it, too early.
            counted = 0;
            break;
        }
        case kStop: {
            manager->requestStop();
            KTLockGuard guard(_timeLock);
            // The position of the clock that would have come next.
            _songPositionBeat += (_clockIndex + 1) * _beatsPerClock;
            _clockIndex = -1;
            // Nor do a packet's clocks before its stop start a new run.
            counted = 0;
            break;
        }
        case kTimingClock:
            if (_clockIndex + counted == 0 && time - _lastClockTime < kDoubleClockWindow) {
                KTLockGuard guard(_timeLock);
                _songPositionBeat += _beatsPerClock;
            } else {
                ++counted;
            }
            _lastClockTime = time;
            break;
        default:
            break;
        }
    }
    if (counted > 0)
        countClocks(time, counted);
}

void KTMidiClockReceiver::recordClock(int32_t index, double time, double interval)
{
    KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager();
    if (!_timeMap || !manager || !manager->isPlaying())
        return;
    if (index == 0) {
        _timeMap->removeAllObjects();
    } else if (_timeMap->getCount() == 0) {
        // Recording began in mid-run: the earlier clocks, newest first, from
        // the arrival times still known and then one interval apart.
        double previous = time;
        for (int32_t j = index - 1; j >= 0; --j) {
            double at = index - j <= 9 ? _clockTimes[j % 9] : previous - interval;
            _timeMap->insertObjectAtIndex(KTAudioTimeStamp::createWithBeat(j * _beatsPerClock + _songPositionBeat)->setSystemTime(at), 0);
            previous = at;
        }
    }
    _timeMap->addObject(KTAudioTimeStamp::createWithBeat(index * _beatsPerClock + _songPositionBeat)->setSystemTime(time));
}

void KTMidiClockReceiver::countClocks(double time, int count)
{
    const int32_t first = _clockIndex;
    double interval = _clockInterval;
    double perClock = (time - _lastPacketTime) / count;
    _lastPacketTime = time;
    for (int32_t k = first + 1; k <= first + count; ++k) {
        recordClock(k, time, interval);
        _clockTimeSum += time - _clockTimes[k % 9];
        _clockIntervals[k % 5] = perClock;
        _clockTimes[k % 9] = time;
        if (k < 5) {
            interval = perClock;
            continue;
        }
        double sorted[5];
        std::copy(std::begin(_clockIntervals), std::end(_clockIntervals), sorted);
        std::sort(std::begin(sorted), std::end(sorted));
        const double median = sorted[2];
        if (k == 5) {
            _smoothedInterval = _doubleSmoothedInterval = interval = median;
        } else {
            perClock = median;
            _smoothedInterval = 0.2 * median + 0.8 * _smoothedInterval;
            interval = 0.2 * _smoothedInterval + 0.8 * _doubleSmoothedInterval;
            _doubleSmoothedInterval = interval;
        }
    }
    const int32_t last = first + count;
    // From nine clocks on, the mean of the last nine arrivals belongs to the
    // fifth newest; four intervals later is the newest.
    const double reference = last <= 8 ? time : _clockTimeSum * _oneNinth + 4 * interval;
    KTLockGuard guard(_timeLock);
    _clockIndex = last;
    _referenceTime = reference;
    _clockInterval = interval;
}

double KTMidiClockReceiver::getBeatForSystemTime(double seconds)
{
    KTAssert(_timeLock != nullptr);
    double beat;
    {
        KTTryLockGuard guard(_timeLock);
        double clocks = _clockIndex > 0 && _clockInterval > 0 ? (seconds - _referenceTime) / _clockInterval
                                                              : (seconds - _referenceTime) / kInitialClockInterval;
        beat = (clocks + _clockIndex) * _beatsPerClock + _songPositionBeat;
    }
    KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager();
    if (!manager || manager->getCycleMode() != 1 || manager->getPlayRangeStopTime() || _timeMap)
        return beat;
    KTAudioTimeStamp* start = manager->getCycleStartTime();
    KTAudioTimeStamp* end = manager->getCycleEndTime();
    if (!makeBeatValid(manager, start) || !makeBeatValid(manager, end))
        return beat;
    const double length = end->getBeat() - start->getBeat();
    if (!(length > _beatsPerClock))
        return beat;
    KTTryLockGuard guard(_timeLock);
    // Folded back into the cycle; the offset is kept for later calls.
    while (beat + _cycleOffset > end->getBeat())
        _cycleOffset -= length;
    return beat + _cycleOffset;
}
