#include "KTAudio/Transport/KTAudioTimeManager.h"

#include "KTAudio/Base/KTAudioTimeEnvironment.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTAudio/Devices/KTBridgeAudioDevice.h"
#include "KTAudio/Devices/KTReWire2AudioDevice.h"
#include "KTAudio/Devices/KTReWireAudioDevice.h"
#include "KTAudio/Midi/KTMidiSender.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Transport/KTAudioTimeManagerRequest.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTRealTimeCheck.h"
#include "KTFoundation/Runtime/KTSystem.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTLock.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Threads/KTRealTimeMailbox.h"
#include "KTFoundation/Threads/KTThread.h"

#include "Platform/System/PlatformClock.h"

KT_IMPLEMENT_CLASS(KTAudioTimeManager, KTAudioProcessor)

namespace {

KTAudioTimeManager* gSharedManager = nullptr;

// The names a real-time thread may post; interned before any slice runs.
KTString* didEnqueueRequestName() { return KTSTR("KTAudioTimeManagerDidEnqueueRequestNotification"); }
KTString* willStartPlayingName() { return KTSTR("KTAudioTimeManagerWillStartPlayingNotification"); }
KTString* didStartPlayingName() { return KTSTR("KTAudioTimeManagerDidStartPlayingNotification"); }
KTString* willStopPlayingName() { return KTSTR("KTAudioTimeManagerWillStopPlayingNotification"); }
KTString* didStopPlayingName() { return KTSTR("KTAudioTimeManagerDidStopPlayingNotification"); }
KTString* playRangeChangedName() { return KTSTR("KTAudioTimePlayRangeChangedNotification"); }
KTString* cycleChangedName() { return KTSTR("KTAudioTimeCycleChangedNotification"); }

double tempoOfEnvironment(KTAudioTimeManager* manager)
{
    KTAudioTimeEnvironment* environment = manager ? manager->getCurrentTimeEnvironment() : nullptr;
    return environment && environment->isTempoValid() ? environment->getTempo() : 120.0;
}

// Each transport hook goes to the active senders from the last to the first.
template <class Hook>
void tellActiveSenders(Hook&& hook)
{
    KTList* senders = KTMidiSender::getActiveSenders();
    for (int i = senders->getCount() - 1; i >= 0; --i)
        hook(static_cast<KTMidiSender*>(senders->getBytes()[i]));
}

} // namespace

//==============================================================================
// The delegate's defaults

KTString* KTAudioTimeManagerDelegate::getRecordingDirectory(KTAudioTimeManager*) { return nullptr; }

double KTAudioTimeManagerDelegate::getSongTimeForBeat(KTAudioTimeManager* manager, double beat)
{
    return beat / tempoOfEnvironment(manager) * 60.0;
}

double KTAudioTimeManagerDelegate::getBeatForSongTime(KTAudioTimeManager* manager, double seconds)
{
    return tempoOfEnvironment(manager) * seconds / 60.0;
}

double KTAudioTimeManagerDelegate::incrementSongTime(KTAudioTimeManager*, double seconds, double increment)
{
    return seconds + increment;
}

void KTAudioTimeManagerDelegate::audioTimeManagerWillStartProcessing(KTAudioTimeManager*, int32_t) {}
void KTAudioTimeManagerDelegate::audioTimeManagerDidStopProcessing(KTAudioTimeManager*) {}
void KTAudioTimeManagerDelegate::audioTimeManagerWillStartPlaying(KTAudioTimeManager*) {}
void KTAudioTimeManagerDelegate::audioTimeManagerDidStartPlaying(KTAudioTimeManager*) {}
void KTAudioTimeManagerDelegate::audioTimeManagerWillStopPlaying(KTAudioTimeManager*) {}
void KTAudioTimeManagerDelegate::audioTimeManagerDidStopPlaying(KTAudioTimeManager*) {}
void KTAudioTimeManagerDelegate::audioTimeManagerDidChangeCycleRange(KTAudioTimeManager*) {}
void KTAudioTimeManagerDelegate::audioTimeManagerDidChangeCycleMode(KTAudioTimeManager*) {}
void KTAudioTimeManagerDelegate::audioTimeManagerDidChangePlayRange(KTAudioTimeManager*) {}
void KTAudioTimeManagerDelegate::audioTimeManagerDidChangeSignature(KTAudioTimeManager*) {}
void KTAudioTimeManagerDelegate::audioTimeManagerDidChangeTempo(KTAudioTimeManager*) {}
double KTAudioTimeManagerDelegate::getSongTimeForBeatOrigin() { return 0.0; }

//==============================================================================
// Requests

void KTAudioTimeManagerRequest::releaseObjects()
{
    KTReleaseAndClear(timeMap);
    KTReleaseAndClear(playRangeStart);
    KTReleaseAndClear(playRangeStop);
    KTReleaseAndClear(cycleStart);
    KTReleaseAndClear(cycleEnd);
    KTObject::releaseObjects();
}

// A request as the real-time queue holds it: plain values and references
// retained by the asking thread (retaining does not allocate).
struct KTAudioTimeManager::RealTimeRequest {
    uint64_t sequence = 0;
    int32_t type = 0;
    int32_t synchronisationMode = 0;
    int32_t cycleMode = 0;
    KTAudioTimeStamp* playRangeStart = nullptr;
    KTAudioTimeStamp* playRangeStop = nullptr;
    KTAudioTimeStamp* cycleStart = nullptr;
    KTAudioTimeStamp* cycleEnd = nullptr;
    KTList* timeMap = nullptr;
    uint32_t mixerArguments[3] = {0, 0, 0};
    double tempo = 0.0;
    double sampleRate = 0.0;
    int32_t signatureDenominator = 0;
    int32_t signatureNumerator = 0;
};

namespace {

// An overflow entry's state. Free: the producer's, not queued. Ready: queued,
// whole. Merging: the producer has taken the newest entry back and rewrites
// it. Taken: the main thread reads it out.
constexpr uint8_t kOverflowEntryFree = 0;
constexpr uint8_t kOverflowEntryReady = 1;
constexpr uint8_t kOverflowEntryMerging = 2;
constexpr uint8_t kOverflowEntryTaken = 3;

} // namespace

// The producer writes the record only into an entry not yet queued or one it
// moved from Ready to Merging; the main thread reads it only after moving it
// from Ready to Taken, and never writes it.
struct KTAudioTimeManager::OverflowEntry {
    RealTimeRequest record;
    // The record's sequence, which the main thread compares with the list's
    // before it takes the entry.
    std::atomic<uint64_t> sequence{0};
    std::atomic<uint8_t> state{kOverflowEntryFree};
};

//==============================================================================
// Creation

KTAudioTimeManager* KTAudioTimeManager::getTimeManager()
{
    if (!gSharedManager)
        gSharedManager = KTNewObject<KTAudioTimeManager>();
    return gSharedManager;
}

KTAudioTimeManager* KTAudioTimeManager::_getExistingTimeManager()
{
    return gSharedManager;
}

void KTAudioTimeManager::initObject()
{
    KTAudioProcessor::initObject();
    _displayTimeStamp = KTNewObject<KTAudioTimeStamp>();
    _firstTimeStamp = KTNewObject<KTAudioTimeStamp>();
    _firstRecordingTimeStamp = KTNewObject<KTAudioTimeStamp>();
    _previousTimeStamp = KTNewObject<KTAudioTimeStamp>();
    _requestLock = KTNewObject<KTLock>();
    _requests = KTNewObject<KTList>();
    _realTimeRequests = new RealTimeRequest[kRealTimeRequestCapacity];
    _overflow = new OverflowEntry[kRealTimeOverflowCapacity];
    _mailbox = new KTRealTimeMailbox(16);
    for (KTString* name : {didEnqueueRequestName(), willStartPlayingName(), didStartPlayingName(), willStopPlayingName(),
             didStopPlayingName(), playRangeChangedName(), cycleChangedName()})
        (void)name;
    // The slice walks the list; it must exist before the first slice.
    KTMidiSender::getActiveSenders();
    KTNotificationCenter::getDefaultCenter()->registerObserver(this, didEnqueueRequestName(), nullptr);
}

void KTAudioTimeManager::releaseObjects()
{
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
    if (gSharedManager == this)
        gSharedManager = nullptr;
    while (KTAudioTimeManagerRequest* request = takeNextRequest())
        request->release();
    delete[] _realTimeRequests;
    _realTimeRequests = nullptr;
    delete[] _overflow;
    _overflow = nullptr;
    delete _mailbox;
    _mailbox = nullptr;
    KTReleaseAndClear(_timeMap);
    KTReleaseAndClear(_timeEnvironment);
    KTReleaseAndClear(_playRangeStartTime);
    KTReleaseAndClear(_playRangeStopTime);
    KTReleaseAndClear(_cycleStartTime);
    KTReleaseAndClear(_cycleEndTime);
    KTReleaseAndClear(_displayTimeStamp);
    KTReleaseAndClear(_firstTimeStamp);
    KTReleaseAndClear(_firstRecordingTimeStamp);
    KTReleaseAndClear(_previousTimeStamp);
    KTReleaseAndClear(_requests);
    KTReleaseAndClear(_requestLock);
    KTReleaseAndClear(_device);
    KTReleaseAndClear(_midiClockSlaveComponent);
    KTReleaseAndClear(_midiClockMasterComponent);
    KTReleaseAndClear(_midiTimeCodeSlaveComponent);
    KTReleaseAndClear(_midiTimeCodeMasterComponent);
    KTAudioProcessor::releaseObjects();
}

void KTAudioTimeManager::handleNotification(KTNotification* notification)
{
    if (notification->getName()->isEqualTo(didEnqueueRequestName())) {
        _dequeueRequests();
        return;
    }
    KTAudioProcessor::handleNotification(notification);
}

void KTAudioTimeManager::setAudioDevice(KTAudioDevice* device)
{
    KTAssign(_device, device);
}

void KTAudioTimeManager::setMidiClockSlaveComponent(KTMidiComponent* component) { KTAssign(_midiClockSlaveComponent, component); }
void KTAudioTimeManager::setMidiClockMasterComponent(KTMidiComponent* component) { KTAssign(_midiClockMasterComponent, component); }
void KTAudioTimeManager::setMidiTimeCodeSlaveComponent(KTMidiComponent* component) { KTAssign(_midiTimeCodeSlaveComponent, component); }
void KTAudioTimeManager::setMidiTimeCodeMasterComponent(KTMidiComponent* component) { KTAssign(_midiTimeCodeMasterComponent, component); }

//==============================================================================
// Time stamps, environment, conversions

void KTAudioTimeManager::_willAssignEnvironmentOrRanges()
{
    KTAudioDevice::_waitWhile(
        [](void* context) {
            auto* self = static_cast<KTAudioTimeManager*>(context);
            return self->_isProcessing.load(std::memory_order_seq_cst) || self->_isStartingToProcess.load(std::memory_order_seq_cst);
        },
        this);
}

void KTAudioTimeManager::waitUntilProcessingFinished()
{
    KTAudioDevice::_waitWhile(
        [](void* context) { return static_cast<KTAudioTimeManager*>(context)->_isProcessing.load(std::memory_order_seq_cst); },
        this);
}

void KTAudioTimeManager::setCurrentTimeEnvironment(KTAudioTimeEnvironment* environment)
{
    _willAssignEnvironmentOrRanges();
    KTAssign(_timeEnvironment, environment);
}

double KTAudioTimeManager::getSystemTime()
{
    return Platform::getSystemUptime();
}

double KTAudioTimeManager::getSongTimeForBeat(double beat)
{
    if (_delegate)
        return _delegate->getSongTimeForBeat(this, beat);
    return beat / tempoOfEnvironment(this) * 60.0;
}

double KTAudioTimeManager::getBeatForSongTime(double seconds)
{
    if (_delegate)
        return _delegate->getBeatForSongTime(this, seconds);
    return tempoOfEnvironment(this) * seconds / 60.0;
}

double KTAudioTimeManager::getSongTimeForBeatOrigin()
{
    return _delegate ? _delegate->getSongTimeForBeatOrigin() : 0.0;
}

void KTAudioTimeManager::fillInSongTime(KTAudioTimeStamp* stamp)
{
    if (_delegate && stamp && stamp->isBeatValid() && !stamp->isSongTimeValid())
        stamp->setSongTime(_delegate->getSongTimeForBeat(this, stamp->getBeat()));
}

bool KTAudioTimeManager::getBeatOfStamp(KTAudioTimeStamp* stamp, double* beat)
{
    if (!stamp)
        return false;
    if (stamp->isBeatValid()) {
        *beat = stamp->getBeat();
        return true;
    }
    if (_delegate && stamp->isSongTimeValid()) {
        *beat = _delegate->getBeatForSongTime(this, stamp->getSongTime());
        return true;
    }
    return false;
}

bool KTAudioTimeManager::isProcessingOffline()
{
    KTAudioDevice* device = KTAudioDevice::_getDefaultDevice();
    return device ? device->isProcessingOffline() : false;
}

void KTAudioTimeManager::postTransportNotification(KTString* name, bool now)
{
    if (now)
        KTNotificationCenter::getDefaultCenter()->postNotification(name, this, nullptr, KTPostNow);
    else if (KTIsInRealTimeScope())
        _mailbox->post(name, this);
    else
        KTNotificationCenter::getDistributedCenter()->postNotification(name, this);
}

//==============================================================================
// Transport

void KTAudioTimeManager::play()
{
    play(_syncsHostTransport ? getDefaultSynchronisationMode() : 0);
}

void KTAudioTimeManager::play(KTAudioTimeSynchronisationMode mode)
{
    if (isPlaying() || isGoingToPlay())
        return;
    if (_clientMode == 3 && mode == 2) {
        KTAssert(_device);
        _hasReachedPlayRangeStop.store(false);
        _hasBufferUnderrun.store(false);
        // The ReWire2 host is asked to start; its start comes back as a play request.
        if (KTReWire2AudioDevice* host = getReWire2Device())
            host->requestStartPlaying();
        return;
    }
    // While the host does not play, the hardware pulls the Bridge device. A
    // transport of its own (a key mapping's, the arrangement player's) has no
    // device and plays without one.
    if (KTBridgeAudioDevice::isAutoswitchHardwareDeviceEnabled() && mode != 2) {
        if (KTBridgeAudioDevice* bridge = KTCast<KTBridgeAudioDevice>(_device))
            bridge->runHardwareDevice();
    }
    _preparePlay(mode);
    // With a ReWire client synchronised to its host, the host concludes the
    // start through a play request.
    if (_clientMode == 1 && _synchronisationMode == 2) {
        KTReWireAudioDevice::userRequestStartPlaying();
        return;
    }
    _concludePlay();
}

KTReWire2AudioDevice* KTAudioTimeManager::getReWire2Device() const
{
    return KTCast<KTReWire2AudioDevice>(_device);
}

bool KTAudioTimeManager::isSynchronisedReWireClient() const
{
    return _clientMode == 1 && _synchronisationMode == 2;
}

void KTAudioTimeManager::_preparePlay(KTAudioTimeSynchronisationMode mode)
{
    KTAssert(_isGoingToStop == 0);
    KTAssert(_isPlaying == 0);
    KTAssert(_isGoingToPlay == 0);
    _synchronisationMode = mode;
    _hasReachedPlayRangeStop.store(false);
    _hasBufferUnderrun.store(false);
    _isGoingToPlay.store(true);
    _firstTimeStamp->reset();
    _firstRecordingTimeStamp->reset();
    _previousTimeStamp->reset();
    if (_delegate)
        _delegate->audioTimeManagerWillStartPlaying(this);
    if (_isStartingPlaybackInMainThread)
        postTransportNotification(willStartPlayingName(), true);
    if (_playRangeStartTime && _playRangeStartTime->isSongTimeValid())
        _firstTimeStamp->setSongTime(_playRangeStartTime->getSongTime());
    else
        KTLog("KTAudioTimeManager::play() no play range start start time set.");
    if (_isStartingPlaybackInMainThread)
        tellActiveSenders([this](KTMidiSender* sender) { sender->audioTimeManagerWillStartPlaying(this); });
}

void KTAudioTimeManager::_concludePlay()
{
    KTAssert(_isGoingToStop == 0);
    KTAssert(_isPlaying == 0);
    KTAssert(_isGoingToPlay == 1);
    if (_isStartingPlaybackInMainThread)
        waitUntilProcessingFinished();
    _isPlaying.store(true);
    _isGoingToPlay.store(false);
    if (_delegate)
        _delegate->audioTimeManagerDidStartPlaying(this);
    if (_isStartingPlaybackInMainThread) {
        postTransportNotification(didStartPlayingName(), true);
        tellActiveSenders([this](KTMidiSender* sender) { sender->audioTimeManagerDidStartPlaying(this); });
    } else {
        postTransportNotification(didStartPlayingName(), false);
    }
}

void KTAudioTimeManager::_prepareStop()
{
    KTAssert(_isGoingToStop == 0);
    KTAssert(_isPlaying == 1);
    KTAssert(_isGoingToPlay == 0);
    _isGoingToStop.store(true);
    if (_delegate)
        _delegate->audioTimeManagerWillStopPlaying(this);
    if (_isStoppingPlaybackInMainThread) {
        postTransportNotification(willStopPlayingName(), true);
        tellActiveSenders([this](KTMidiSender* sender) { sender->audioTimeManagerWillStopPlaying(this); });
    }
}

void KTAudioTimeManager::_concludeStop()
{
    KTAssert(_isGoingToStop == 1);
    KTAssert(_isPlaying == 1);
    KTAssert(_isGoingToPlay == 0);
    if (_isStoppingPlaybackInMainThread)
        waitUntilProcessingFinished();
    _isGoingToStop.store(false);
    _isPlaying.store(false);
    if (_delegate)
        _delegate->audioTimeManagerDidStopPlaying(this);
    if (_isStoppingPlaybackInMainThread) {
        postTransportNotification(didStopPlayingName(), true);
        tellActiveSenders([this](KTMidiSender* sender) { sender->audioTimeManagerDidStopPlaying(this); });
    } else {
        postTransportNotification(didStopPlayingName(), false);
    }
}

void KTAudioTimeManager::_stop()
{
    if (isPlaying() && !isGoingToStop()) {
        _prepareStop();
        _concludeStop();
    }
}

void KTAudioTimeManager::stop()
{
    if (_clientMode == 3 && _synchronisationMode == 2) {
        // The ReWire2 host is asked to stop and its stop arrives as a request;
        // a host that does not stop within 4 seconds leaves the transport playing.
        const double asked = KTSystemTime();
        setPlayRangeStopTime(nullptr);
        if (KTReWire2AudioDevice* host = getReWire2Device())
            host->requestStopPlaying();
        while (isPlaying() && KTSystemTime() - asked < 4.0) {
            KTThread::yieldToOtherThread();
            _dequeueRequests();
        }
        return;
    }
    // A ReWire client synchronised to its host asks the host to stop.
    if (isSynchronisedReWireClient())
        KTReWireAudioDevice::userRequestStopPlaying();
    else
        _stop();
    if (KTBridgeAudioDevice::isAutoswitchHardwareDeviceEnabled()) {
        KTBridgeAudioDevice* bridge = KTCast<KTBridgeAudioDevice>(_device);
        if (bridge && bridge->isDrivenByHardwareDevice())
            bridge->stopHardwareDevice();
    }
}

void KTAudioTimeManager::willStartProcessing(int32_t frameCount)
{
    _isStartingToProcess.store(true, std::memory_order_seq_cst);
    if (isPlaying()) {
        KTAudioTimeStamp* current = getCurrentTimeStamp();
        const bool isFirstSlice = !_firstTimeStamp->isSystemTimeValid();
        if (isFirstSlice && current && current->isSystemTimeValid()) {
            _firstTimeStamp->setSystemTime(current->getSystemTime());
            KTAudioTimeStamp* recording = getCurrentRecordingTimeStamp();
            if (recording && recording->isSystemTimeValid())
                _firstRecordingTimeStamp->setSystemTime(recording->getSystemTime());
        }
        if (_delegate)
            _delegate->audioTimeManagerWillStartProcessing(this, frameCount);
        current = getCurrentTimeStamp();
        if (isFirstSlice && current) {
            if (current->isBeatValid())
                _firstTimeStamp->setBeat(current->getBeat());
            if (current->isSongTimeValid())
                _firstTimeStamp->setSongTime(current->getSongTime());
        }
        if (current)
            _displayTimeStamp->takeAttributeValuesFrom(current);
        tellActiveSenders([this, frameCount](KTMidiSender* sender) { sender->audioTimeManagerWillStartProcessing(this, frameCount); });
    }
    _isProcessing.store(true, std::memory_order_seq_cst);
    _isStartingToProcess.store(false, std::memory_order_seq_cst);
}

void KTAudioTimeManager::didStopProcessing()
{
    _isProcessing.store(false, std::memory_order_seq_cst);
    if (!isPlaying())
        return;
    if (_delegate)
        _delegate->audioTimeManagerDidStopProcessing(this);
    if (KTAudioTimeStamp* current = getCurrentTimeStamp()) {
        if (current->isSystemTimeValid())
            _previousTimeStamp->setSystemTime(current->getSystemTime());
        if (current->isSongTimeValid()) {
            const double songTime = current->getSongTime();
            _previousTimeStamp->setSongTime(songTime);
            if (_playRangeStopTime && _playRangeStopTime->isSongTimeValid() && songTime >= _playRangeStopTime->getSongTime())
                _hasReachedPlayRangeStop.store(true);
        }
    }
    if (!_hasReachedPlayRangeStop.load() && _device && _device->hasBufferUnderrun()) {
        _hasReachedPlayRangeStop.store(true);
        _hasBufferUnderrun.store(true);
    }
    tellActiveSenders([this](KTMidiSender* sender) { sender->audioTimeManagerDidStopProcessing(this); });
}

//==============================================================================
// Tempo, signature, ranges

void KTAudioTimeManager::setTempo(double bpm)
{
    // ReWire2 and synchronised ReWire clients forward the tempo to their host.
    if (_clientMode == 3) {
        if (KTReWire2AudioDevice* host = getReWire2Device())
            host->requestSetTempo(bpm);
        return;
    }
    if (bpm == _tempo)
        return;
    if (isSynchronisedReWireClient())
        KTReWireAudioDevice::setHostTempo(bpm);
    else
        _tempo = bpm;
}

void KTAudioTimeManager::getSignature(int32_t* numerator, int32_t* denominator) const
{
    if (numerator)
        *numerator = _signatureNumerator;
    if (denominator)
        *denominator = _signatureDenominator;
}

void KTAudioTimeManager::_setSignature(int32_t numerator, int32_t denominator)
{
    if (numerator != _signatureNumerator || denominator != _signatureDenominator) {
        _signatureNumerator = numerator;
        _signatureDenominator = denominator;
    }
}

void KTAudioTimeManager::setSignature(int32_t numerator, int32_t denominator)
{
    if (_clientMode == 3) {
        if (KTReWire2AudioDevice* host = getReWire2Device())
            host->requestSetSignature(numerator, denominator);
        return;
    }
    if (numerator == _signatureNumerator && denominator == _signatureDenominator)
        return;
    if (isSynchronisedReWireClient()) {
        KTReWireAudioDevice::setHostSignature(numerator, denominator);
        return;
    }
    _signatureNumerator = numerator;
    _signatureDenominator = denominator;
}

void KTAudioTimeManager::setPlayRangeStartTime(KTAudioTimeStamp* stamp)
{
    // A ReWire2 client that syncs the host's transport asks the host to move;
    // the host's answer arrives as a request and nothing is stored here.
    if (_clientMode == 3 && _syncsHostTransport) {
        double newBeat = 0.0;
        double oldBeat = -1.0;
        if (!getBeatOfStamp(stamp, &newBeat) || !_playRangeStartTime)
            return;
        getBeatOfStamp(_playRangeStartTime, &oldBeat);
        KTReWire2AudioDevice* host = getReWire2Device();
        if (newBeat != oldBeat && host)
            host->requestSetPlayPosition(newBeat);
        return;
    }
    _willAssignEnvironmentOrRanges();
    KTAssign(_playRangeStartTime, stamp);
    if (_delegate) {
        fillInSongTime(_playRangeStartTime);
        _delegate->audioTimeManagerDidChangePlayRange(this);
    }
    if (isSynchronisedReWireClient() && _playRangeStartTime && _playRangeStartTime->isBeatValid())
        KTReWireAudioDevice::setHostPlayPosition(_playRangeStartTime->getBeat());
    postTransportNotification(playRangeChangedName(), true);
}

void KTAudioTimeManager::setPlayRangeStopTime(KTAudioTimeStamp* stamp)
{
    _willAssignEnvironmentOrRanges();
    KTAssign(_playRangeStopTime, stamp);
    if (_delegate) {
        fillInSongTime(_playRangeStopTime);
        _delegate->audioTimeManagerDidChangePlayRange(this);
    }
}

void KTAudioTimeManager::setPlayRange(KTAudioTimeStamp* start, KTAudioTimeStamp* stop)
{
    if (_clientMode == 3 && _syncsHostTransport) {
        setPlayRangeStopTime(stop);
        setPlayRangeStartTime(start);
        return;
    }
    _willAssignEnvironmentOrRanges();
    _setPlayRange(start, stop);
    double beat = 0.0;
    if (_playRangeNesting == 0 && isSynchronisedReWireClient() && getBeatOfStamp(start, &beat))
        KTReWireAudioDevice::setHostPlayPosition(beat);
}

void KTAudioTimeManager::_setPlayRange(KTAudioTimeStamp* start, KTAudioTimeStamp* stop)
{
    ++_playRangeNesting;
    KTAssign(_playRangeStartTime, start);
    fillInSongTime(_playRangeStartTime);
    KTAssign(_playRangeStopTime, stop);
    fillInSongTime(_playRangeStopTime);
    if (_delegate)
        _delegate->audioTimeManagerDidChangePlayRange(this);
    postTransportNotification(playRangeChangedName(), _isStartingPlaybackInMainThread);
    --_playRangeNesting;
}

void KTAudioTimeManager::_setCycleRange(KTAudioTimeStamp* start, KTAudioTimeStamp* end)
{
    _willAssignEnvironmentOrRanges();
    publishCycleStamp(_cycleStartTime, start);
    publishCycleStamp(_cycleEndTime, end);
    if (_delegate)
        _delegate->audioTimeManagerDidChangeCycleRange(this);
    postTransportNotification(cycleChangedName(), true);
}

void KTAudioTimeManager::publishCycleStamp(KTAudioTimeStamp*& field, KTAudioTimeStamp* stamp)
{
    // Filled in before it is published: a reader sees it whole.
    fillInSongTime(stamp);
    if (field == stamp)
        return;
    if (stamp)
        stamp->retain();
    KTAudioTimeStamp* old = field;
    KTStoreRelease(field, stamp);
    if (old)
        old->release();
}

void KTAudioTimeManager::setCycleRange(KTAudioTimeStamp* start, KTAudioTimeStamp* end)
{
    // ReWire clients send the range to their host instead of storing it.
    if (isSynchronisedReWireClient() || _clientMode == 3) {
        sendCycleToHost(start, end, _cycleMode == 1);
        return;
    }
    _setCycleRange(start, end);
}

void KTAudioTimeManager::sendCycleToHost(KTAudioTimeStamp* start, KTAudioTimeStamp* end, bool active)
{
    // A missing stamp or beat is sent as beat 0.
    double startBeat = 0.0;
    double endBeat = 0.0;
    getBeatOfStamp(start, &startBeat);
    getBeatOfStamp(end, &endBeat);
    if (_clientMode == 3) {
        if (KTReWire2AudioDevice* host = getReWire2Device())
            host->requestSetCycle(startBeat, endBeat, active);
    } else {
        KTReWireAudioDevice::setHostCycle(startBeat, endBeat, active);
    }
}

void KTAudioTimeManager::setCycleMode(KTAudioCycleMode mode)
{
    if (_clientMode == 4) {
        _cycleMode = mode;
        return;
    }
    if (isSynchronisedReWireClient() || _clientMode == 3) {
        sendCycleToHost(_cycleStartTime, _cycleEndTime, mode == 1);
        return;
    }
    _setCycleMode(mode);
}

void KTAudioTimeManager::_setCycleMode(KTAudioCycleMode mode)
{
    if (mode == _cycleMode)
        return;
    _cycleMode = mode;
    if (_delegate)
        _delegate->audioTimeManagerDidChangeCycleMode(this);
    postTransportNotification(cycleChangedName(), true);
}

void KTAudioTimeManager::setTimeMap(KTList* list)
{
    KTAssign(_timeMap, list);
}

void KTAudioTimeManager::setTimeMapTransferEnabled(bool flag)
{
    _isTimeMapTransferEnabled = flag;
    if (!flag)
        KTReleaseAndClear(_timeMap);
}

//==============================================================================
// Permissions

bool KTAudioTimeManager::_isPlayingAsBridgeClient()
{
    return _clientMode == 2 && _synchronisationMode == 2 && (isPlaying() || isGoingToPlay());
}

bool KTAudioTimeManager::applicationCanPlay()
{
    return !_isPlayingAsBridgeClient() && !_defaultDevicePausedProcessing;
}

bool KTAudioTimeManager::applicationCanPlay(KTAudioTimeSynchronisationMode)
{
    return applicationCanPlay();
}

bool KTAudioTimeManager::applicationCanStop()
{
    return applicationCanPlay();
}

bool KTAudioTimeManager::applicationCanSetCycleRange() { return !_isPlayingAsBridgeClient(); }
bool KTAudioTimeManager::applicationCanSetCycleMode() { return !_isPlayingAsBridgeClient(); }
bool KTAudioTimeManager::applicationCanSetPlayRange() { return !_isPlayingAsBridgeClient(); }

bool KTAudioTimeManager::applicationCanFastForward()
{
    return !(_synchronisationMode == 2 && (isPlaying() || isGoingToPlay()));
}

bool KTAudioTimeManager::applicationCanRewind()
{
    return applicationCanFastForward();
}

bool applicationCanSetTempo()
{
    return true;
}

KTString* KTAudioTimeManager::getStateDescription()
{
    static const char* const clients[] = {"Stand alone application", "ReWire client", "Bridge client", "ReWire2 client"};
    static const char* const synchronisations[] = {"asynchronously", "scrubbing", "synchronously"};
    KTString* client = _clientMode >= 0 && _clientMode <= 3 ? KTString::createWithCString(clients[_clientMode]) : nullptr;
    const char* synchronisation = _synchronisationMode >= 0 && _synchronisationMode <= 2 ? synchronisations[_synchronisationMode] : "";
    const char* state = nullptr;
    if (isGoingToPlay())
        state = "going to play";
    else if (isGoingToStop())
        state = "going to stop";
    else if (isPlaying())
        state = "playing";
    if (!state) {
        synchronisation = "";
        state = "doing nothing";
    }
    return KTString::createWithFormat("%@ is %@ %@.", client, KTString::createWithCString(synchronisation),
        KTString::createWithCString(state));
}

//==============================================================================
// Requests

void KTAudioTimeManager::enqueue(KTAudioTimeManagerRequest* request)
{
    {
        KTLockGuard guard(_requestLock);
        request->sequence = _requestSequence.fetch_add(1, std::memory_order_relaxed);
        _requests->addObject(request);
    }
    request->release();
    KTNotificationCenter::getDistributedCenter()->postNotification(didEnqueueRequestName(), this, nullptr, KTPostWhenIdle,
        KTNotificationCoalescingOnName);
}

namespace {

template <class Record, class Body>
void forEachObjectOf(const Record& record, Body&& body)
{
    for (KTObject* object : {static_cast<KTObject*>(record.playRangeStart), static_cast<KTObject*>(record.playRangeStop),
             static_cast<KTObject*>(record.cycleStart), static_cast<KTObject*>(record.cycleEnd),
             static_cast<KTObject*>(record.timeMap)})
        if (object)
            body(object);
}

// A record's references, let go of on a real-time thread: into the thread's
// pool, which lets go of them after the real-time work, as it does with
// everything else the cycle let go of.
template <class Record>
void letGoOfObjectsOf(const Record& record)
{
    KTAutoreleasePool* pool = KTAutoreleasePool::autoreleasePool();
    forEachObjectOf(record, [pool](KTObject* object) {
        if (pool)
            pool->autoreleaseObject(object);
        else
            object->release();
    });
}

static_assert((KTAudioTimeManager::kRealTimeRequestCapacity & (KTAudioTimeManager::kRealTimeRequestCapacity - 1)) == 0
        && (KTAudioTimeManager::kRealTimeOverflowCapacity & (KTAudioTimeManager::kRealTimeOverflowCapacity - 1)) == 0,
    "the rings' counters wrap around on a power of two");

} // namespace

// Arrival order on the real-time side rests on one invariant: every request
// in the ring is older than every request in the overflow. The producer puts
// a request into the ring only when it has seen the overflow empty (all of it
// taken by the main thread, so nothing older waits there), and into the
// overflow whenever the ring is full or the overflow holds anything. The main
// thread reads the overflow's head before the ring's: an overflow request it
// can see was published after every older ring request, so those are visible
// to it too, and it takes the ring's front whenever the ring holds one. A
// merge or a replacement changes only the overflow's newest entry, into a
// request newer than everything queued, and only while the producer holds
// that entry (Ready to Merging); the main thread never reads an entry it has
// not moved from Ready to Taken.

void KTAudioTimeManager::enqueueRealTime(const RealTimeRequest& request) noexcept
{
    const uint32_t overflowHead = _overflowHead.load(std::memory_order_relaxed);
    const uint32_t head = _realTimeHead.load(std::memory_order_relaxed);
    if (_overflowTail.load(std::memory_order_acquire) != overflowHead
        || head - _realTimeTail.load(std::memory_order_acquire) >= uint32_t(kRealTimeRequestCapacity)) {
        enqueueOverflow(request);
        return;
    }
    RealTimeRequest& slot = _realTimeRequests[head % kRealTimeRequestCapacity];
    slot = request;
    slot.sequence = _requestSequence.fetch_add(1, std::memory_order_relaxed);
    forEachObjectOf(slot, [](KTObject* object) { object->retain(); });
    _realTimeHead.store(head + 1, std::memory_order_release);
    _mailbox->post(didEnqueueRequestName(), this);
}

namespace {

// Kinds whose request does all that an earlier one of its kind right before
// it did: the later stands for both. A play or a stop does not.
bool isMergeableRequestType(int32_t type)
{
    return type != KTAudioTimeManagerRequestPlay && type != KTAudioTimeManagerRequestStop;
}

} // namespace

void KTAudioTimeManager::enqueueOverflow(const RealTimeRequest& request) noexcept
{
    const uint64_t sequence = _requestSequence.fetch_add(1, std::memory_order_relaxed);
    const uint32_t head = _overflowHead.load(std::memory_order_relaxed);
    const uint32_t tail = _overflowTail.load(std::memory_order_acquire);
    OverflowEntry* entry = &_overflow[(head - 1) % kRealTimeOverflowCapacity];
    // Taking the newest entry back: fails only when the main thread has taken
    // it, and then every older entry is out too.
    auto takeBackNewest = [entry] {
        uint8_t ready = kOverflowEntryReady;
        return entry->state.compare_exchange_strong(ready, kOverflowEntryMerging, std::memory_order_acquire);
    };
    // The newest entry, still queued, holds the request made right before this
    // one on any thread (adjacent sequences) and of the same kind: this one
    // stands for both.
    const bool merges = tail != head && isMergeableRequestType(request.type) && entry->record.type == request.type
        && entry->record.sequence + 1 == sequence && takeBackNewest();
    bool replaces = false;
    if (!merges && head - tail >= uint32_t(kRealTimeOverflowCapacity)) {
        // No room and no waiting: the newest entry gives its place to this
        // request, so that the last wish is always carried out and nothing
        // runs after a later request.
        replaces = takeBackNewest();
        // Else the main thread has the newest entry, which it takes only after
        // moving the tail past every older one: the entry at the head is free.
        // (Were it not, the request would be dropped rather than overwrite a
        // queued one.)
        if (!replaces && head - _overflowTail.load(std::memory_order_acquire) >= uint32_t(kRealTimeOverflowCapacity)) {
            _droppedRequests.fetch_add(1, std::memory_order_relaxed);
            return;
        }
    }
    if (merges || replaces) {
        letGoOfObjectsOf(entry->record);
        (merges ? _coalescedRequests : _droppedRequests).fetch_add(1, std::memory_order_relaxed);
    } else {
        entry = &_overflow[head % kRealTimeOverflowCapacity];
    }
    entry->record = request;
    entry->record.sequence = sequence;
    forEachObjectOf(entry->record, [](KTObject* object) { object->retain(); });
    entry->sequence.store(sequence, std::memory_order_relaxed);
    entry->state.store(kOverflowEntryReady, std::memory_order_release);
    if (!merges && !replaces)
        _overflowHead.store(head + 1, std::memory_order_release);
    _mailbox->post(didEnqueueRequestName(), this);
}

// Each request operation: on a real-time thread a plain record into the
// ring, on any other thread a request object into the locked list.

void KTAudioTimeManager::submit(const RealTimeRequest& record)
{
    if (KTIsInRealTimeScope()) {
        enqueueRealTime(record);
        return;
    }
    enqueue(createRequestFromRecord(record, true));
}

KTAudioTimeManagerRequest* KTAudioTimeManager::createRequestFromRecord(const RealTimeRequest& record, bool retainObjects)
{
    auto* request = KTNewObject<KTAudioTimeManagerRequest>();
    request->type = record.type;
    request->synchronisationMode = record.synchronisationMode;
    request->cycleMode = record.cycleMode;
    request->playRangeStart = record.playRangeStart;
    request->playRangeStop = record.playRangeStop;
    request->cycleStart = record.cycleStart;
    request->cycleEnd = record.cycleEnd;
    request->timeMap = record.timeMap;
    if (retainObjects)
        forEachObjectOf(record, [](KTObject* object) { object->retain(); });
    for (int i = 0; i < 3; ++i)
        request->mixerArguments[i] = record.mixerArguments[i];
    request->tempo = record.tempo;
    request->sampleRate = record.sampleRate;
    request->signatureDenominator = record.signatureDenominator;
    request->signatureNumerator = record.signatureNumerator;
    request->sequence = record.sequence;
    return request;
}

void KTAudioTimeManager::requestPlay(KTAudioTimeSynchronisationMode mode)
{
    RealTimeRequest r;
    r.type = KTAudioTimeManagerRequestPlay;
    r.synchronisationMode = mode;
    submit(r);
}

void KTAudioTimeManager::requestStop()
{
    RealTimeRequest r;
    r.type = KTAudioTimeManagerRequestStop;
    submit(r);
}

void KTAudioTimeManager::requestSetCycleRange(KTAudioTimeStamp* start, KTAudioTimeStamp* end, KTAudioCycleMode mode)
{
    RealTimeRequest r;
    r.type = KTAudioTimeManagerRequestCycle;
    r.cycleStart = start;
    r.cycleEnd = end;
    r.cycleMode = mode;
    submit(r);
}

void KTAudioTimeManager::requestSetPlayRange(KTAudioTimeStamp* start, KTAudioTimeStamp* stop)
{
    RealTimeRequest r;
    r.type = KTAudioTimeManagerRequestPlayRange;
    r.playRangeStart = start;
    r.playRangeStop = stop;
    submit(r);
}

void KTAudioTimeManager::requestTempo(double bpm)
{
    RealTimeRequest r;
    r.type = KTAudioTimeManagerRequestTempo;
    r.tempo = bpm;
    submit(r);
}

void KTAudioTimeManager::requestSignature(int32_t numerator, int32_t denominator)
{
    RealTimeRequest r;
    r.type = KTAudioTimeManagerRequestSignature;
    r.signatureNumerator = numerator;
    r.signatureDenominator = denominator;
    submit(r);
}

void KTAudioTimeManager::requestSetupMixer(uint32_t first, uint32_t second, uint32_t third)
{
    RealTimeRequest r;
    r.type = KTAudioTimeManagerRequestSetupMixer;
    r.mixerArguments[0] = first;
    r.mixerArguments[1] = second;
    r.mixerArguments[2] = third;
    submit(r);
}

void KTAudioTimeManager::requestSetTimeMapObjects(KTList* list)
{
    RealTimeRequest r;
    r.type = KTAudioTimeManagerRequestTimeMap;
    r.timeMap = list;
    submit(r);
}

void KTAudioTimeManager::requestSampleRate(double rate)
{
    RealTimeRequest r;
    r.type = KTAudioTimeManagerRequestSampleRate;
    r.sampleRate = rate;
    submit(r);
}

bool KTAudioTimeManager::requestIsPending()
{
    {
        KTLockGuard guard(_requestLock);
        if (_requests->getCount() > 0)
            return true;
    }
    return _realTimeHead.load(std::memory_order_acquire) != _realTimeTail.load(std::memory_order_relaxed)
        || _overflowHead.load(std::memory_order_acquire) != _overflowTail.load(std::memory_order_relaxed);
}

KTAudioTimeManagerRequest* KTAudioTimeManager::takeNextRequest()
{
    if (!_realTimeRequests)
        return nullptr;
    // The overflow's head first: the older ring requests are then visible.
    const uint32_t overflowTail = _overflowTail.load(std::memory_order_relaxed);
    const bool hasOverflow = _overflowHead.load(std::memory_order_acquire) != overflowTail;
    const uint32_t tail = _realTimeTail.load(std::memory_order_relaxed);
    RealTimeRequest* slot =
        _realTimeHead.load(std::memory_order_acquire) != tail ? &_realTimeRequests[tail % kRealTimeRequestCapacity] : nullptr;
    OverflowEntry* entry = !slot && hasOverflow ? &_overflow[overflowTail % kRealTimeOverflowCapacity] : nullptr;
    // A merge only makes the entry's sequence newer than its neighbour's,
    // which no other request lies between: either value orders it alike
    // against the list. (A full overflow's last place, given to a later
    // request, may come before a main-thread request made in between.)
    const bool hasRealTime = slot || entry;
    const uint64_t sequence = slot ? slot->sequence : entry ? entry->sequence.load(std::memory_order_relaxed) : 0;
    {
        KTLockGuard guard(_requestLock);
        if (_requests->getCount() > 0) {
            auto* first = static_cast<KTAudioTimeManagerRequest*>(_requests->getObjectAtIndex(0));
            if (!hasRealTime || first->sequence < sequence) {
                first->retain();
                _requests->removeObjectAtIndex(0);
                return first;
            }
        }
    }
    if (slot) {
        // The record's references pass to the request object.
        KTAudioTimeManagerRequest* request = createRequestFromRecord(*slot, false);
        *slot = RealTimeRequest();
        _realTimeTail.store(tail + 1, std::memory_order_release);
        return request;
    }
    if (!entry)
        return nullptr;
    // The producer may be merging into the entry, for a few instructions.
    for (uint8_t ready = kOverflowEntryReady;
         !entry->state.compare_exchange_weak(ready, kOverflowEntryTaken, std::memory_order_acq_rel); ready = kOverflowEntryReady)
        KTThread::yieldToOtherThread();
    // The entry is left as it is: the producer may still read its kind.
    KTAudioTimeManagerRequest* request = createRequestFromRecord(entry->record, false);
    entry->state.store(kOverflowEntryFree, std::memory_order_release);
    _overflowTail.store(overflowTail + 1, std::memory_order_release);
    return request;
}

void KTAudioTimeManager::_dequeueRequests()
{
    if (_clientMode == 4)
        return;
    const uint64_t dropped = _droppedRequests.load(std::memory_order_relaxed);
    if (dropped != _reportedDroppedRequests) {
        KTLog("KTAudioTimeManager: %llu transport requests from a real-time thread found the queue and its overflow full; "
              "later ones took their places.",
            static_cast<unsigned long long>(dropped - _reportedDroppedRequests));
        _reportedDroppedRequests = dropped;
    }
    while (KTAudioTimeManagerRequest* request = takeNextRequest()) {
        KTRef<KTAudioTimeManagerRequest> keep = KTRef<KTAudioTimeManagerRequest>::adopt(request);
        carryOut(request);
    }
}

void KTAudioTimeManager::_setSampleRate(double rate)
{
    _sampleRate = rate;
    if (_device)
        _device->setSampleRate(rate);
}

void KTAudioTimeManager::carryOut(KTAudioTimeManagerRequest* request)
{
    const int32_t mode = _clientMode;
    if (mode < 0 || mode > 3)
        return;
    const bool isReWire = mode == 1 || mode == 3;
    switch (request->type) {
    case KTAudioTimeManagerRequestPlay:
        if (mode == 0 || mode == 2) {
            play(request->synchronisationMode);
        } else if (mode == 1) {
            if (!isPlaying() && !isGoingToPlay() && !isGoingToStop())
                _preparePlay(request->synchronisationMode);
            if (isGoingToPlay())
                _concludePlay();
        } else if (!isPlaying() && !isGoingToPlay() && !isGoingToStop()) {
            _preparePlay(2);
            _concludePlay();
        }
        break;
    case KTAudioTimeManagerRequestStop:
        if (mode == 0) {
            stop();
        } else if (mode == 2) {
            waitUntilProcessingFinished();
            stop();
        } else {
            _stop();
        }
        break;
    case KTAudioTimeManagerRequestCycle:
        if (isReWire) {
            _setCycleRange(request->cycleStart, request->cycleEnd);
            _setCycleMode(request->cycleMode);
        } else {
            setCycleRange(request->cycleStart, request->cycleEnd);
            setCycleMode(request->cycleMode);
        }
        break;
    case KTAudioTimeManagerRequestPlayRange:
        if (isReWire)
            _setPlayRange(request->playRangeStart, request->playRangeStop);
        else
            setPlayRange(request->playRangeStart, request->playRangeStop);
        break;
    case KTAudioTimeManagerRequestTempo:
        // Stored directly: nothing goes back to a host, no delegate hears of it.
        if (mode != 0 || request->tempo != _tempo)
            _tempo = request->tempo;
        break;
    case KTAudioTimeManagerRequestSignature:
        if (mode == 0)
            _setSignature(request->signatureNumerator, request->signatureDenominator);
        break;
    case KTAudioTimeManagerRequestSetupMixer:
        // Only the Bridge and VST-pipe client devices set up a mixer.
        if (mode == 2 && _device) {
            _device->setupMixer(request->mixerArguments[0], request->mixerArguments[1], request->mixerArguments[2]);
            if (auto* mixer = dynamic_cast<KTAudioMixer*>(_device->previousProcessor())) {
                if (mixer->getRecordingMode() == 3) {
                    KTString* folder = _delegate ? _delegate->getRecordingDirectory(this) : nullptr;
                    mixer->setRecordingDirectory(folder ? KTFilePath::createWithPosixPath(folder) : nullptr);
                }
            }
        }
        break;
    case KTAudioTimeManagerRequestTimeMap:
        if (request->timeMap != _timeMap)
            KTAssign(_timeMap, request->timeMap);
        break;
    case KTAudioTimeManagerRequestSampleRate:
        _setSampleRate(request->sampleRate);
        break;
    default:
        break;
    }
}
