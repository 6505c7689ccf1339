#include "KTAudio/Devices/KTReWireAudioDevice.h"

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

KT_IMPLEMENT_CLASS(KTReWireAudioDevice, KTAudioDevice)

namespace {

constexpr uint32_t fourCharacterCode(const char (&code)[5])
{
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
        (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

std::atomic<int32_t> gMaxChannelCount{0};
std::atomic<uint32_t> gCommandKey{0};
std::atomic<uint32_t> gRequestKey{0};

// The pending user requests: each value is stored before its flag is raised,
// and the worker clears a flag only after the host answered.
struct UserRequests {
    std::atomic<bool> start{false};
    std::atomic<bool> stop{false};
    std::atomic<bool> position{false};
    std::atomic<double> positionBeat{0.0};
    std::atomic<double> tempo{0.0};
    std::atomic<bool> signature{false};
    std::atomic<int32_t> numerator{4};
    std::atomic<int32_t> denominator{4};
    std::atomic<bool> cycle{false};
    std::atomic<double> cycleStart{0.0};
    std::atomic<double> cycleEnd{0.0};
    std::atomic<bool> cycleOn{false};
};

UserRequests& userRequests()
{
    static UserRequests requests;
    return requests;
}

// The rates set so far, the device's supported list.
KTList* supportedRates()
{
    static KTList* rates = nullptr;
    if (!rates)
        rates = KTNewObject<KTList>();
    return rates;
}

} // namespace

KTReWireAudioDevice::KTReWireAudioDevice()
{
    _sampleFramesPerCycle = 2048;
}

void KTReWireAudioDevice::initObject()
{
    KTAudioDevice::initObject();
    _sampleFramesPerCycle = std::clamp<int32_t>(KTGetClientDeviceBufferSizePreference(), 16, 16384);
    _outputChannelCount = getMaxChannelCount();
    _inputChannelCount = 0;
    _messageLock = KTNewObject<KTLock>();
    _messages = KTNewObject<KTList>();
}

void KTReWireAudioDevice::releaseObjects()
{
    if (isDriverLoaded())
        unloadDriver();
    KTReleaseAndClear(_messages);
    KTReleaseAndClear(_messageLock);
    KTReleaseAndClear(_timeMapObjects);
    KTAudioDevice::releaseObjects();
}

void KTReWireAudioDevice::handleNotification(KTNotification* notification)
{
    if (notification->getName()->isEqualTo(KTPreferencesDidChangeNotificationFunc()))
        KTSetFormatForAudioDevice(this);
    KTAudioDevice::handleNotification(notification);
}

//==============================================================================
// Class settings

void KTReWireAudioDevice::setMaxChannelCount(int32_t count)
{
    gMaxChannelCount.store(std::clamp<int32_t>(count, 1, 256));
}

int32_t KTReWireAudioDevice::getMaxChannelCount()
{
    int32_t count = gMaxChannelCount.load();
    if (count == 0) {
        gMaxChannelCount.compare_exchange_strong(count, kDefaultMaxChannelCount);
        count = gMaxChannelCount.load();
    }
    return count;
}

uint32_t KTReWireAudioDevice::getCommandChannelKey()
{
    if (uint32_t key = gCommandKey.load())
        return key;
    return getMaxChannelCount() == 2 ? fourCharacterCode("cr2c") : fourCharacterCode("crec");
}

uint32_t KTReWireAudioDevice::getRequestChannelKey()
{
    if (uint32_t key = gRequestKey.load())
        return key;
    return getMaxChannelCount() == 2 ? fourCharacterCode("cr2s") : fourCharacterCode("cres");
}

void KTReWireAudioDevice::setChannelKeys(uint32_t command, uint32_t request)
{
    gCommandKey.store(command);
    gRequestKey.store(request);
}

bool KTReWireAudioDevice::isMixerApplicationRunning()
{
    return KTProcessBridge::isServerRunning(getRequestChannelKey());
}

void KTReWireAudioDevice::userRequestStartPlaying()
{
    userRequests().start.store(true);
}

void KTReWireAudioDevice::userRequestStopPlaying()
{
    userRequests().stop.store(true);
}

void KTReWireAudioDevice::setHostPlayPosition(double beat)
{
    userRequests().positionBeat.store(beat);
    userRequests().position.store(true);
}

void KTReWireAudioDevice::setHostTempo(double bpm)
{
    userRequests().tempo.store(bpm);
}

void KTReWireAudioDevice::setHostSignature(int32_t numerator, int32_t denominator)
{
    userRequests().numerator.store(numerator);
    userRequests().denominator.store(denominator);
    userRequests().signature.store(true);
}

void KTReWireAudioDevice::setHostCycle(double startBeat, double endBeat, bool on)
{
    userRequests().cycleStart.store(startBeat);
    userRequests().cycleEnd.store(endBeat);
    userRequests().cycleOn.store(on);
    userRequests().cycle.store(true);
}

bool KTReWireAudioDevice::hasPendingUserRequests()
{
    UserRequests& r = userRequests();
    return r.start.load() || r.stop.load() || r.position.load() || r.tempo.load() != 0.0 || r.signature.load() ||
        r.cycle.load();
}

//==============================================================================
// Device operations

void KTReWireAudioDevice::run()
{
    if (_isReWireRunning.load())
        return;
    _deviceWillRun(this, this);
    _isReWireRunning.store(true);
}

void KTReWireAudioDevice::stop()
{
    _deviceDidStop(this, this);
    _isReWireRunning.store(false);
}

bool KTReWireAudioDevice::isRunning()
{
    return _isReWireRunning.load();
}

void KTReWireAudioDevice::setSampleRate(double sampleRate)
{
    if (sampleRate == getSampleRate())
        return;
    KTNumber* rate = KTNumber::createWithDoubleValue(sampleRate);
    if (!supportedRates()->containsObject(rate))
        supportedRates()->addObject(rate);
    KTAudioDevice::setSampleRate(sampleRate);
}

void KTReWireAudioDevice::setupFromDefaults()
{
}

KTString* KTReWireAudioDevice::getName()
{
    return KTSTR("Rewire Slave");
}

KTList* KTReWireAudioDevice::getSupportedSampleRates()
{
    return KTList::createWithList(supportedRates());
}

KTList* KTReWireAudioDevice::getSupportedBufferSizes()
{
    return KTList::createWithObjects(KTNumber::createWithIntValue(getBufferSize()), nullptr);
}

int32_t KTReWireAudioDevice::getMaximumInputChannelCount()
{
    return 0;
}

int32_t KTReWireAudioDevice::getMaximumOutputChannelCount()
{
    return getMaxChannelCount();
}

int32_t KTReWireAudioDevice::getInputChannelCount()
{
    return getMaxChannelCount();
}

int32_t KTReWireAudioDevice::getOutputChannelCount()
{
    return getMaxChannelCount();
}

void KTReWireAudioDevice::setInputChannelCount(int32_t)
{
    KTAssert(!"setInputChannelCount");
}

void KTReWireAudioDevice::setOutputChannelCount(int32_t)
{
    KTAssert(!"setOutputChannelCount");
}

double KTReWireAudioDevice::getOutputLatency()
{
    const double rate = getSampleRate();
    return rate > 0.0 ? KTGetEstimatedBridgeLatency() / rate : 0.0;
}

//==============================================================================
// Loading

bool KTReWireAudioDevice::isDriverLoaded()
{
    return _worker || _receiver;
}

void KTReWireAudioDevice::loadDriver()
{
    KTAssert(_worker == nullptr && _receiver == nullptr);
    KTSetFormatForAudioDevice(this);
    KTNotificationCenter::getDefaultCenter()->registerObserver(this, KTPreferencesDidChangeNotificationFunc(), nullptr);
    _isObserving = true;
    _outputChannelCount = getMaxChannelCount();
    _createDeviceBuffers();
    KTReleaseAndClear(_timeStamp);
    _timeStamp = KTNewObject<KTAudioTimeStamp>();
    _timeStamp->setSampleIndex(0);
    _timeStamp->setSystemTime(KTAudioTimeManager::getSystemTime());
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    manager->setCurrentTimeStamp(_timeStamp);
    manager->setClientMode(1);
    _hostState = HostState();
    _receiveBuffer.assign(KTProcessBridge::kBlockSize, 0);
    _messageBuffer.assign(KTProcessBridge::kBlockSize, 0);
    _replyBuffer.assign(KTProcessBridge::kMaximumPayload, 0);
    _stopFlags.store(0);
    _worker = KTThread::detachThreadWithFunction(&KTReWireAudioDevice::workerMain, this);
    _receiver = KTThread::detachThreadWithFunction(&KTReWireAudioDevice::receiverMain, this);
    KTAssert(_worker != nullptr && _receiver != nullptr);
}

void KTReWireAudioDevice::unloadDriver()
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
    KTReleaseAndClear(_worker);
    KTReleaseAndClear(_receiver);
    KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager();
    if (manager && manager->getCurrentTimeStamp() == _timeStamp)
        manager->setCurrentTimeStamp(nullptr);
    KTReleaseAndClear(_timeStamp);
    {
        KTLockGuard guard(_messageLock);
        _messages->removeAllObjects();
    }
    _disposeDeviceBuffers();
}

//==============================================================================
// The receiver: queues what the host sends

void KTReWireAudioDevice::receiverMain(void* device)
{
    static_cast<KTReWireAudioDevice*>(device)->receiveLoop();
}

void KTReWireAudioDevice::receiveLoop()
{
    KTRunBridgeMessageReceiver(getCommandChannelKey(), _stopFlags, 2, _receiveBuffer,
        [](void* context, const unsigned char* bytes, int length) {
            return static_cast<KTReWireAudioDevice*>(context)->storeMessage(bytes, length);
        },
        this);
}

bool KTReWireAudioDevice::storeMessage(const unsigned char* bytes, int length)
{
    KTBridgeHostMessage message;
    if (KTDecodeBridgeHostMessage(bytes, size_t(length), &message, _sampleFramesPerCycle) != KTBridgeDecodeOK)
        return false;
    KTScopedAutoreleasePool pool;
    KTData* copy = KTData::createWithBytes(bytes, length);
    KTLockGuard guard(_messageLock);
    _messages->addObject(copy);
    return true;
}

bool KTReWireAudioDevice::firstMessage(std::vector<unsigned char>& bytes)
{
    KTLockGuard guard(_messageLock);
    if (_messages->getCount() == 0)
        return false;
    auto* data = static_cast<KTData*>(_messages->getObjectAtIndex(0));
    bytes.assign(data->getBytes(), data->getBytes() + data->getLength());
    return true;
}

void KTReWireAudioDevice::removeFirstMessage()
{
    KTLockGuard guard(_messageLock);
    if (_messages->getCount() > 0)
        _messages->removeObjectAtIndex(0);
}

int KTReWireAudioDevice::getQueuedMessageCount()
{
    KTLockGuard guard(_messageLock);
    return _messages->getCount();
}

//==============================================================================
// The worker: the device's audio thread

void KTReWireAudioDevice::workerMain(void* device)
{
    static_cast<KTReWireAudioDevice*>(device)->workLoop();
}

bool KTReWireAudioDevice::sendAndWait(KTProcessBridge& requests, const void* bytes, int length)
{
    if (requests.sendData(bytes, length) != length)
        return false;
    return requests.receiveData(_messageBuffer.data(), int(_messageBuffer.size()),
               KTProcessBridge::kAnswerTimeoutMilliseconds) > 0;
}

void KTReWireAudioDevice::workLoop()
{
    {
        KTScopedAutoreleasePool outer;
        KTProcessBridge requests(false, getRequestChannelKey());
        if (KTThread* thread = KTThread::getCurrentThread())
            thread->setThreadPriority(63);
        double lastFormatTime = KTSystemTime();
        std::vector<unsigned char> bytes;
        while (!(_stopFlags.load() & 1)) {
            KTScopedAutoreleasePool pool;
            if (firstMessage(bytes)) {
                KTBridgeHostMessage message;
                if (KTDecodeBridgeHostMessage(bytes.data(), bytes.size(), &message, _sampleFramesPerCycle) ==
                    KTBridgeDecodeOK) {
                    KTException* failure = KTCatchException([&] { handleMessage(requests, message); });
                    (void)failure;
                }
                removeFirstMessage();
            } else if (!sendPendingUserRequest(requests)) {
                if (KTSystemTime() - lastFormatTime > 1.0) {
                    std::vector<unsigned char> answer(4096);
                    const int length = KTPrepareFormatAnswer(answer.data(), int(answer.size()), this, nullptr, nullptr);
                    if (length > 0)
                        sendAndWait(requests, answer.data(), length);
                    lastFormatTime = KTSystemTime();
                } else {
                    KTThread::sleepCurrentThread(0.005);
                }
            }
            KTThread::yieldToOtherThread();
        }
        KTReleaseAndClear(_timeMapObjects);
        _timeMapEntryCount = 0;
    }
    _stopFlags.fetch_and(~1);
}

bool KTReWireAudioDevice::sendPendingUserRequest(KTProcessBridge& requests)
{
    UserRequests& r = userRequests();
    unsigned char answer[KTBridgeUserAnswerSize];
    if (r.start.load()) {
        KTSetUserAnswerPlay(KTPrepareUserAnswer(answer, KTBridgeUserRequestPlayState), true);
        if (sendAndWait(requests, answer, sizeof answer))
            r.start.store(false);
        return true;
    }
    if (r.stop.load()) {
        KTSetUserAnswerPlay(KTPrepareUserAnswer(answer, KTBridgeUserRequestPlayState), false);
        if (sendAndWait(requests, answer, sizeof answer))
            r.stop.store(false);
        return true;
    }
    if (r.position.load()) {
        KTSetUserAnswerPlayPosition(KTPrepareUserAnswer(answer, KTBridgeUserRequestPlayPosition), r.positionBeat.load());
        if (sendAndWait(requests, answer, sizeof answer))
            r.position.store(false);
        return true;
    }
    if (const double tempo = r.tempo.load(); tempo != 0.0) {
        KTSetUserAnswerTempo(KTPrepareUserAnswer(answer, KTBridgeUserRequestTempo), tempo);
        // A newer tempo set meanwhile stays pending.
        double expected = tempo;
        if (sendAndWait(requests, answer, sizeof answer))
            r.tempo.compare_exchange_strong(expected, 0.0);
        return true;
    }
    if (r.signature.load()) {
        KTSetUserAnswerSignature(KTPrepareUserAnswer(answer, KTBridgeUserRequestSignature), r.numerator.load(),
            r.denominator.load());
        if (sendAndWait(requests, answer, sizeof answer))
            r.signature.store(false);
        return true;
    }
    if (r.cycle.load()) {
        KTSetUserAnswerCycle(KTPrepareUserAnswer(answer, KTBridgeUserRequestCycle), r.cycleOn.load(),
            r.cycleStart.load(), r.cycleEnd.load());
        if (sendAndWait(requests, answer, sizeof answer))
            r.cycle.store(false);
        return true;
    }
    return false;
}

void KTReWireAudioDevice::handleMessage(KTProcessBridge& requests, const KTBridgeHostMessage& message)
{
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    switch (message.type) {
    case KTBridgeHostMessageStart:
        _hostState.cycleStart = message.cycleStart;
        _hostState.cycleEnd = message.cycleEnd;
        _hostState.cycleOn = message.cycleOn;
        _hostState.tempo = message.tempo;
        if (manager->getSynchronisationMode() == 2) {
            KTTimeManagerRequestCycle(manager, message.cycleStart, message.cycleEnd, message.cycleOn);
            manager->requestSetPlayRange(KTAudioTimeStamp::createWithBeat(message.songPosition),
                manager->getPlayRangeStopTime());
            manager->requestTempo(message.tempo);
        }
        _hostState.playing = false;
        break;
    case KTBridgeHostMessageStop:
        manager->requestStop();
        break;
    case KTBridgeHostMessageProcess:
        processCycle(requests, message);
        break;
    case KTBridgeHostMessageTimeMap: {
        if (!_timeMapObjects) {
            _timeMapObjects = KTNewObject<KTList>();
            _timeMapEntryCount = 0;
        }
        KTBridgeTimeMapEntry entry;
        for (uint32_t i = 0; message.getTimeMapEntry(i, &entry) && _timeMapEntryCount < kMaximumTimeMapEntries;
             ++i, ++_timeMapEntryCount) {
            _timeMapObjects->addObject(KTAudioTimeStamp::createWithBeat(entry.beat));
            KTRef<KTAudioTimeEnvironment> environment =
                KTRef<KTAudioTimeEnvironment>::adopt(KTNewObject<KTAudioTimeEnvironment>());
            environment->setTempo(entry.tempo);
            environment->setTimeSignature(entry.numerator, entry.denominator);
            _timeMapObjects->addObject(environment.get());
        }
        if (message.isLastTimeMapFragment()) {
            if (manager->isTimeMapTransferEnabled())
                manager->requestSetTimeMapObjects(_timeMapObjects);
            KTReleaseAndClear(_timeMapObjects);
            _timeMapEntryCount = 0;
        }
        break;
    }
    default:
        break;
    }
}

void KTReWireAudioDevice::processCycle(KTProcessBridge& requests, const KTBridgeHostMessage& message)
{
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    const bool cycleChanged = message.cycleStart != _hostState.cycleStart || message.cycleEnd != _hostState.cycleEnd ||
        message.cycleOn != _hostState.cycleOn;
    if (cycleChanged) {
        _hostState.cycleStart = message.cycleStart;
        _hostState.cycleEnd = message.cycleEnd;
        _hostState.cycleOn = message.cycleOn;
    }
    const bool tempoChanged = message.tempo != _hostState.tempo;
    _hostState.tempo = message.tempo;
    const bool playingChanged = message.hostPlaying != _hostState.playing;
    _hostState.playing = message.hostPlaying;

    const uint64_t index = _timeStamp->isSampleIndexValid() ? _timeStamp->getSampleIndex() : 0;
    _timeStamp->setSampleIndex(index + uint64_t(std::max(_sampleFramesPerCycle, 0)));
    _timeStamp->setBeat(message.songPosition);
    _timeStamp->setSystemTime(KTAudioTimeManager::getSystemTime());
    manager->setCurrentTimeStamp(_timeStamp);

    KTAudioProcessor* previous = previousProcessor();
    if (previous && previous->isRunning()) {
        if (message.hostSampleRate > 0.0)
            KTValidateSampleRate(manager, this, message.hostSampleRate);
        _processBuffers();
        sendOutputChannels(requests, manager->isTimeMapTransferEnabled(), message.echo[0], message.echo[1]);
    } else {
        KTBridgeCycleReplyWriter reply(_replyBuffer.data(), int(_replyBuffer.size()), message.echo[0],
            message.echo[1], manager->isTimeMapTransferEnabled(), nullptr);
        sendAndWait(requests, _replyBuffer.data(), reply.getLength());
    }

    if (cycleChanged)
        KTTimeManagerRequestCycle(manager, _hostState.cycleStart, _hostState.cycleEnd, _hostState.cycleOn);
    if (tempoChanged && _hostState.tempo > 0.0)
        manager->requestTempo(_hostState.tempo);
    if (playingChanged) {
        if (_hostState.playing) {
            manager->requestSetPlayRange(KTAudioTimeStamp::createWithBeat(_timeStamp->getBeat()),
                manager->getPlayRangeStopTime());
            manager->requestPlay(2);
        } else {
            manager->requestStop();
        }
    }
}

void KTReWireAudioDevice::sendOutputChannels(KTProcessBridge& requests, bool takesTimeMap, int32_t echo0,
    int32_t echo1)
{
    const int channels = _outputChannelCount;
    const int frames = _sampleFramesPerCycle;
    int channel = 0;
    while (channel < channels && _deviceOutputBuffers) {
        KTBridgeCycleReplyWriter reply(_replyBuffer.data(), int(_replyBuffer.size()), echo0, echo1, takesTimeMap,
            nullptr);
        while (channel < channels && !reply.isFull() &&
            reply.appendBlock(channel, 0, frames, _deviceOutputBuffers[channel]))
            ++channel;
        // A single channel larger than a message cannot be sent at all.
        if (reply.getBlockCount() == 0)
            break;
        if (!sendAndWait(requests, _replyBuffer.data(), reply.getLength()))
            break;
    }
}
