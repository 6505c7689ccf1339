/*
 * Runs a client audio device on two threads that meet at one locked queue of raw messages. The
 * receiver validates what the host sends and appends a copy; the worker copies out the oldest
 * message, decodes it again and passes it to the subclass's handleMessage, or calls doIdleWork
 * when the queue is empty. loadDriver prepares buffers, time stamp and host state before either
 * thread exists, and unloadDriver waits for both to end before it releases them. The helpers at
 * the end turn host messages into time maps, stamps and transport requests, and share _hostState
 * and _timeStamp.
 */
#include "KTAudio/Devices/KTRelayClientAudioDevice.h"

#include "KTAudio/Base/KTAudioTimeEnvironment.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Bridge/KTProcessBridge.h"
#include "KTAudio/Bridge/KTProcessBridgeMessages.h"
#include "KTAudio/Devices/KTClientDeviceSupport.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTSystem.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTLock.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Threads/KTThread.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTNumber.h"

#include <algorithm>
#include <cstring>

KTRelayClientAudioDevice::KTRelayClientAudioDevice()
{
    _sampleFramesPerCycle = 2048;
}

void KTRelayClientAudioDevice::initObject()
{
    KTClientAudioDevice::initObject();
    // Bounds the stored preference: 8 becomes 16 and 20000 becomes 16384. Both decode calls also
    // take this value as their frame limit.
    _sampleFramesPerCycle = std::clamp<int32_t>(KTGetClientDeviceBufferSizePreference(), 16, 16384);
    _messageLock = KTNewObject<KTLock>();
    _messages = KTNewObject<KTList>();
}

void KTRelayClientAudioDevice::releaseObjects()
{
    // Must come first: the running threads and unloadDriver itself still use the lock and the
    // queue released below.
    if (isDriverLoaded())
        unloadDriver();
    KTReleaseAndClear(_messages);
    KTReleaseAndClear(_messageLock);
    KTReleaseAndClear(_timeMapObjects);
    KTClientAudioDevice::releaseObjects();
}

void KTRelayClientAudioDevice::handleNotification(KTNotification* notification)
{
    if (notification->getName()->isEqualTo(KTPreferencesDidChangeNotificationFunc()))
        KTSetFormatForAudioDevice(this);
    KTClientAudioDevice::handleNotification(notification);
}

//==============================================================================
// What the subclasses say

uint32_t KTRelayClientAudioDevice::getCommandKey() { return 0; }
uint32_t KTRelayClientAudioDevice::getRequestKey() { return 0; }
int32_t KTRelayClientAudioDevice::getClientModeWhileLoaded() { return 2; }
void KTRelayClientAudioDevice::willLoadDriver() {}
void KTRelayClientAudioDevice::didUnloadDriver() {}
// With -1 storeMessage skips its dropping step, so a stop simply joins the queue behind the
// waiting cycles.
int KTRelayClientAudioDevice::getStopBacklog() { return -1; }

KTList* KTRelayClientAudioDevice::getClassSampleRates()
{
    // One list for all subclasses that don't override this method, created on first use and kept
    // for the life of the process. A class that wants rates of its own has to override it with its
    // own static list.
    static KTList* const rates = KTNewObject<KTList>();
    return rates;
}
void KTRelayClientAudioDevice::handleMessage(KTProcessBridge&, const KTBridgeHostMessage&) {}

void KTRelayClientAudioDevice::doIdleWork(KTProcessBridge&, double*)
{
    // Keeps an idle worker from spinning, since workLoop itself only yields between passes. An
    // override has to pace itself in the same way.
    KTThread::sleepCurrentThread(0.005);
}

//==============================================================================
// Device operations

void KTRelayClientAudioDevice::setSampleRate(double sampleRate)
{
    if (sampleRate == getSampleRate())
        return;
    KTNumber* rate = KTNumber::createWithDoubleValue(sampleRate);
    KTList* rates = getClassSampleRates();
    if (!rates->containsObject(rate))
        rates->addObject(rate);
    KTAudioDevice::setSampleRate(sampleRate);
}

void KTRelayClientAudioDevice::setupFromDefaults()
{
}

KTList* KTRelayClientAudioDevice::getSupportedSampleRates()
{
    return KTList::createWithList(getClassSampleRates());
}

KTList* KTRelayClientAudioDevice::getSupportedBufferSizes()
{
    // The current size is the only one offered, because the host dictates it.
    return KTList::createWithObjects(KTNumber::createWithIntValue(getBufferSize()), nullptr);
}

int32_t KTRelayClientAudioDevice::getMaximumInputChannelCount()
{
    return 0;
}

int32_t KTRelayClientAudioDevice::getInputChannelCount()
{
    return getMaximumOutputChannelCount();
}

int32_t KTRelayClientAudioDevice::getOutputChannelCount()
{
    return getMaximumOutputChannelCount();
}

void KTRelayClientAudioDevice::setInputChannelCount(int32_t)
{
    // A string literal is never null, so its negation is false and the assertion fails on every
    // call, with the method's name in its text.
    KTAssert(!"setInputChannelCount");
}

void KTRelayClientAudioDevice::setOutputChannelCount(int32_t)
{
    KTAssert(!"setOutputChannelCount");
}

double KTRelayClientAudioDevice::getOutputLatency()
{
    const double rate = getSampleRate();
    // Frames divided by frames per second give seconds: a bridge latency of 480 at a rate of 48000
    // yields 0.01. A rate not yet set gives 0 instead of a division by zero.
    return rate > 0.0 ? KTGetEstimatedBridgeLatency() / rate : 0.0;
}

//==============================================================================
// Loading

bool KTRelayClientAudioDevice::isDriverLoaded()
{
    return _worker || _receiver;
}

// The order matters: willLoadDriver settles what _createDeviceBuffers needs, and everything the
// threads touch is in place before they are detached. Loading twice without an unload between
// fails the assertion.
void KTRelayClientAudioDevice::loadDriver()
{
    KTAssert(_worker == nullptr && _receiver == nullptr);
    KTSetFormatForAudioDevice(this);
    KTNotificationCenter::getDefaultCenter()->registerObserver(this, KTPreferencesDidChangeNotificationFunc(), nullptr);
    _isObserving = true;
    willLoadDriver();
    _createDeviceBuffers();
    KTReleaseAndClear(_timeStamp);
    _timeStamp = KTNewObject<KTAudioTimeStamp>();
    _timeStamp->setSampleIndex(0);
    _timeStamp->setSystemTime(KTAudioTimeManager::getSystemTime());
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    manager->setCurrentTimeStamp(_timeStamp);
    manager->setClientMode(getClientModeWhileLoaded());
    // Forgets the previous session, so the first process message is compared with defaults: a host
    // tempo of 120 then counts as a change from 0.
    _hostState = HostState();
    _receiveBuffer.assign(KTProcessBridge::kBlockSize, 0);
    _messageBuffer.assign(KTProcessBridge::kBlockSize, 0);
    _replyBuffer.assign(KTProcessBridge::kMaximumPayload, 0);
    // Has to precede the detaching, as a bit left set would end its thread at once.
    _stopFlags.store(0);
    _worker = KTThread::detachThreadWithFunction(&KTRelayClientAudioDevice::workerMain, this);
    _receiver = KTThread::detachThreadWithFunction(&KTRelayClientAudioDevice::receiverMain, this);
    KTAssert(_worker != nullptr && _receiver != nullptr);
}

// Harmless on a device that was never loaded: it returns once the observer is gone. Otherwise it
// blocks without a time limit until both threads have ended, which can include a worker still
// waiting for the host's answer.
void KTRelayClientAudioDevice::unloadDriver()
{
    if (_isObserving)
        KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, KTPreferencesDidChangeNotificationFunc(), nullptr);
    _isObserving = false;
    if (!_worker && !_receiver)
        return;
    // Each thread clears its own bit as it ends; a thread that never started clears nothing.
    _stopFlags.store((_worker ? 1 : 0) | (_receiver ? 2 : 0));
    while (_stopFlags.load() != 0)
        KTThread::sleepCurrentThread(0.001);
    // A thread still writes its object after its function has returned.
    for (KTThread* thread : {_worker, _receiver})
        if (thread)
            thread->waitUntilFinished();
    KTReleaseAndClear(_worker);
    KTReleaseAndClear(_receiver);
    // The manager may be absent, hence the null checks. The stamp is withdrawn from it before its
    // release here, and the client mode returns to 0 only if it is still the one set by
    // loadDriver; a mode chosen since then stays.
    KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager();
    if (manager)
        manager->clearCurrentTimeStamp(_timeStamp);
    // Without its host the application is on its own again.
    if (manager && manager->getClientMode() == getClientModeWhileLoaded())
        manager->setClientMode(0);
    KTReleaseAndClear(_timeStamp);
    {
        // Messages left unhandled are discarded, so the next load doesn't start with commands from
        // this session.
        KTLockGuard guard(_messageLock);
        _messages->removeAllObjects();
    }
    didUnloadDriver();
    _disposeDeviceBuffers();
}

//==============================================================================
// The receiver: queues what the host sends

void KTRelayClientAudioDevice::receiverMain(void* device)
{
    auto* self = static_cast<KTRelayClientAudioDevice*>(device);
    // The 2 is the receiver's bit in _stopFlags. The lambda captures nothing and gets the device
    // through the context argument.
    KTRunBridgeMessageReceiver(self->getCommandKey(), self->_stopFlags, 2, self->_receiveBuffer,
        [](void* context, const unsigned char* bytes, int length) {
            return static_cast<KTRelayClientAudioDevice*>(context)->storeMessage(bytes, length);
        },
        self);
}

bool KTRelayClientAudioDevice::storeMessage(const unsigned char* bytes, int length)
{
    KTBridgeHostMessage message;
    // A message that doesn't decode is refused before anything is copied or queued.
    if (KTDecodeBridgeHostMessage(bytes, size_t(length), &message, _sampleFramesPerCycle) != KTBridgeDecodeOK)
        return false;
    // Declared before the lock guard and so destroyed after it: the pool drains once the lock is
    // free. The queue's own reference keeps the copy alive.
    KTScopedAutoreleasePool pool;
    KTData* copy = KTData::createWithBytes(bytes, length);
    // Asked before locking, so that subclass code doesn't run under the message lock.
    const int backlog = getStopBacklog();
    KTLockGuard guard(_messageLock);
    // The stop itself isn't counted yet. With a backlog of 2, a stop that finds three messages
    // queued drops the process messages among them, while one that finds two drops nothing.
    if (backlog >= 0 && message.type == KTBridgeHostMessageStop && _messages->getCount() > backlog) {
        // A host that stopped does not want the cycles it queued before.
        for (int i = _messages->getCount() - 1; i >= 0; --i) {
            // Running from the end keeps the indexes still to be visited valid after a removal.
            // Start, stop and time-map messages stay in their order.
            auto* queued = static_cast<KTData*>(_messages->getObjectAtIndex(i));
            int32_t type;
            // The type is the first four bytes of the raw message; memcpy reads it without
            // assuming alignment.
            std::memcpy(&type, queued->getBytes(), 4);
            if (type == KTBridgeHostMessageProcess)
                _messages->removeObjectAtIndex(i);
        }
    }
    _messages->addObject(copy);
    return true;
}

// Copies the bytes out instead of lending the queued object, so the worker handles them without
// holding the lock and the receiver can go on queuing meanwhile.
bool KTRelayClientAudioDevice::firstMessage(std::vector<unsigned char>& bytes)
{
    KTLockGuard guard(_messageLock);
    if (_messages->getCount() == 0)
        return false;
    auto* data = static_cast<KTData*>(_messages->getObjectAtIndex(0));
    bytes.assign(data->getBytes(), data->getBytes() + data->getLength());
    return true;
}

void KTRelayClientAudioDevice::removeFirstMessage()
{
    KTLockGuard guard(_messageLock);
    if (_messages->getCount() > 0)
        _messages->removeObjectAtIndex(0);
}

int KTRelayClientAudioDevice::getQueuedMessageCount()
{
    KTLockGuard guard(_messageLock);
    return _messages->getCount();
}

//==============================================================================
// The worker: the device's audio thread

void KTRelayClientAudioDevice::workerMain(void* device)
{
    static_cast<KTRelayClientAudioDevice*>(device)->workLoop();
}

bool KTRelayClientAudioDevice::sendAndWait(KTProcessBridge& requests, const void* bytes, int length,
    bool waitsAfterFailedSend)
{
    // A partial send counts as a failure.
    const bool sent = requests.sendData(bytes, length) == length;
    if (!sent && !waitsAfterFailedSend)
        return false;
    // Blocks the worker for at most the answer timeout and leaves the answer in _messageBuffer,
    // overwriting the previous one. After a failed send the result stays false even if an answer
    // arrives.
    const bool answered = requests.receiveData(_messageBuffer.data(), int(_messageBuffer.size()),
                              KTProcessBridge::kAnswerTimeoutMilliseconds) > 0;
    return sent && answered;
}

// The inner block destroys the bridge and the outer pool before the stop bit is cleared, because
// unloadDriver takes the cleared bit as the sign that the worker is done with the device.
void KTRelayClientAudioDevice::workLoop()
{
    {
        KTScopedAutoreleasePool outer;
        KTProcessBridge requests(false, getRequestKey());
        if (KTThread* thread = KTThread::getCurrentThread())
            thread->setThreadPriority(63);
        // Starts at the present time, so an override that measures the time since the last format
        // report doesn't see a huge gap on its first pass.
        double lastFormatTime = KTSystemTime();
        std::vector<unsigned char> bytes;
        while (!(_stopFlags.load() & 1)) {
            // Drained on each pass; otherwise autoreleased objects would pile up until the driver
            // is unloaded.
            KTScopedAutoreleasePool pool;
            if (firstMessage(bytes)) {
                KTBridgeHostMessage message;
                if (KTDecodeBridgeHostMessage(bytes.data(), bytes.size(), &message, _sampleFramesPerCycle) ==
                    KTBridgeDecodeOK) {
                    // An exception ends only this message's handling, not the audio thread. The
                    // message is removed below all the same, so it isn't tried again.
                    KTException* failure = KTCatchException([&] { handleMessage(requests, message); });
                    (void)failure;
                }
                removeFirstMessage();
            } else {
                doIdleWork(requests, &lastFormatTime);
            }
            KTThread::yieldToOtherThread();
        }
        // Drops a time map whose last fragment never came, so a later load begins with an empty
        // collection.
        KTReleaseAndClear(_timeMapObjects);
        _timeMapEntryCount = 0;
    }
    // Clears bit 0 alone: 3 becomes 2 while the receiver is still running.
    _stopFlags.fetch_and(~1);
}

//==============================================================================
// The host's state and time map

KTList* KTRelayClientAudioDevice::collectTimeMapFragment(const KTBridgeHostMessage& message, bool withTimes)
{
    if (!_timeMapObjects) {
        _timeMapObjects = KTNewObject<KTList>();
        _timeMapEntryCount = 0;
    }
    KTBridgeTimeMapEntry entry;
    // The limit counts entries over all fragments of a map, not per call. Each entry adds two
    // objects, a stamp at an even index and its environment after it, so a full map holds 131072.
    // Entries past the limit are skipped, yet the last fragment still completes the map.
    for (uint32_t i = 0; message.getTimeMapEntry(i, &entry) && _timeMapEntryCount < kMaximumTimeMapEntries;
         ++i, ++_timeMapEntryCount) {
        KTAudioTimeStamp* stamp = KTAudioTimeStamp::createWithBeat(entry.beat);
        if (withTimes) {
            stamp->setSystemTime(entry.systemTime);
            // The marker value means the host gave no song time; the stamp's song time is then
            // left unset.
            if (entry.songTime != KTBridgeNoSongTime)
                stamp->setSongTime(entry.songTime);
        }
        _timeMapObjects->addObject(stamp);
        // The new object is owned here and adopted by the reference, which releases it at the end
        // of the pass; the list keeps its own reference.
        KTRef<KTAudioTimeEnvironment> environment =
            KTRef<KTAudioTimeEnvironment>::adopt(KTNewObject<KTAudioTimeEnvironment>());
        environment->setTempo(entry.tempo);
        environment->setTimeSignature(entry.numerator, entry.denominator);
        _timeMapObjects->addObject(environment.get());
    }
    if (!message.isLastTimeMapFragment())
        return nullptr;
    // Clearing the members lets the next fragment open a new map. The returned list is
    // autoreleased, so when called from handleMessage it lasts only for that pass of workLoop
    // unless the caller retains it.
    KTList* map = _timeMapObjects;
    _timeMapObjects = nullptr;
    _timeMapEntryCount = 0;
    map->autorelease();
    return map;
}

void KTRelayClientAudioDevice::advanceTimeStamp(double songPosition)
{
    // The sample index counts device time and ignores jumps of the song position: 4096 with 512
    // frames becomes 4608 even if the beat moves back. An invalid index restarts from 0.
    const uint64_t index = _timeStamp->isSampleIndexValid() ? _timeStamp->getSampleIndex() : 0;
    // A negative frame count cast to unsigned would become an enormous step, hence the floor of 0.
    _timeStamp->setSampleIndex(index + uint64_t(std::max(_sampleFramesPerCycle, 0)));
    _timeStamp->setBeat(songPosition);
    _timeStamp->setSystemTime(KTAudioTimeManager::getSystemTime());
    KTAudioTimeManager::getTimeManager()->setCurrentTimeStamp(_timeStamp);
}

void KTRelayClientAudioDevice::takeHostStart(const KTBridgeHostMessage& message)
{
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    _hostState.cycleStart = message.cycleStart;
    _hostState.cycleEnd = message.cycleEnd;
    _hostState.cycleOn = message.cycleOn;
    _hostState.tempo = message.tempo;
    // In other modes the host's values are still recorded above, but the transport isn't touched.
    if (manager->getSynchronisationMode() == 2) {
        KTTimeManagerRequestCycle(manager, message.cycleStart, message.cycleEnd, message.cycleOn);
        manager->requestSetPlayRange(KTAudioTimeStamp::createWithBeat(message.songPosition),
            manager->getPlayRangeStopTime());
        manager->requestTempo(message.tempo);
    }
    // Recorded as stopped whatever the message says, so the next process message with hostPlaying
    // set shows up as a change and leads to a play request.
    _hostState.playing = false;
}

// Each value is compared before it is overwritten, so a change is reported once: 120 to 120.5 sets
// the tempo flag, and a second message with 120.5 doesn't. The comparison is exact, without a
// tolerance.
KTRelayClientAudioDevice::HostChanges KTRelayClientAudioDevice::takeHostState(const KTBridgeHostMessage& message)
{
    HostChanges changes;
    changes.cycle = message.cycleStart != _hostState.cycleStart || message.cycleEnd != _hostState.cycleEnd ||
        message.cycleOn != _hostState.cycleOn;
    _hostState.cycleStart = message.cycleStart;
    _hostState.cycleEnd = message.cycleEnd;
    _hostState.cycleOn = message.cycleOn;
    changes.tempo = message.tempo != _hostState.tempo;
    _hostState.tempo = message.tempo;
    changes.playing = message.hostPlaying != _hostState.playing;
    _hostState.playing = message.hostPlaying;
    return changes;
}

// Reads the new values from _hostState, so takeHostState has to run first. A start also uses the
// beat of _timeStamp, which advanceTimeStamp must have set to the host's position by then.
void KTRelayClientAudioDevice::requestHostChanges(const HostChanges& changes)
{
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    if (changes.cycle)
        KTTimeManagerRequestCycle(manager, _hostState.cycleStart, _hostState.cycleEnd, _hostState.cycleOn);
    // A tempo of 0 or less is never requested, though it stays recorded as the host's last value.
    if (changes.tempo && _hostState.tempo > 0.0)
        manager->requestTempo(_hostState.tempo);
    if (changes.playing) {
        if (_hostState.playing) {
            // Moves only the start of the play range and keeps its end; requested before playing
            // so that playback begins at the host's position.
            manager->requestSetPlayRange(KTAudioTimeStamp::createWithBeat(_timeStamp->getBeat()),
                manager->getPlayRangeStopTime());
            manager->requestPlay(2);
        } else {
            manager->requestStop();
        }
    }
}
