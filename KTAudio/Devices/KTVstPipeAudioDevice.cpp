#include "KTAudio/Devices/KTVstPipeAudioDevice.h"

#include "KTAudio/Base/KTAudioTimeEnvironment.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Bridge/KTProcessBridge.h"
#include "KTAudio/Bridge/KTProcessBridgeMessages.h"
#include "KTAudio/Devices/KTClientDeviceSupport.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTUndoManager.h"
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
#include <filesystem>
#include <mutex>
#include <string>

KT_IMPLEMENT_CLASS(KTVstPipeAudioDevice, KTAudioDevice)

namespace {

constexpr uint32_t fourCharacterCode(const char (&code)[5])
{
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
        (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

std::atomic<uint32_t> gCommandKey{0};
std::atomic<uint32_t> gRequestKey{0};
std::mutex gPathMutex;
std::string gApplicationPath;
bool gApplicationPathSet = false;

KTList* supportedRates()
{
    static KTList* rates = nullptr;
    if (!rates)
        rates = KTNewObject<KTList>();
    return rates;
}

KTString* applicationPath()
{
    std::lock_guard<std::mutex> guard(gPathMutex);
    if (!gApplicationPathSet) {
        std::error_code error;
        const std::filesystem::path own = std::filesystem::read_symlink("/proc/self/exe", error);
        gApplicationPath = error ? "" : own.string();
        gApplicationPathSet = true;
    }
    return gApplicationPath.empty() ? nullptr : KTString::createWithCString(gApplicationPath.c_str());
}

class FrozenUndo {
public:
    explicit FrozenUndo(KTAudioMixerTrack* track) : _undo(track->getUndoManager())
    {
        if (_undo)
            _undo->freezeMethodInvocations();
    }
    ~FrozenUndo()
    {
        if (_undo)
            _undo->unfreezeMethodInvocations();
    }

private:
    KTUndoManager* _undo;
};

uint32_t bitOfTrack(int32_t track)
{
    return 1u << ((track - 1) % 32);
}

void setRecording(KTAudioMixerTrack* track, bool flag)
{
    if (track->isRecording() != flag)
        track->setIsRecording(flag);
}

} // namespace

//==============================================================================
// Mixer layout

bool configureMixer(uint32_t active, uint32_t stereo, uint32_t record, int32_t budget, KTAudioMixer* mixer)
{
    if (!mixer || !mixer->isRunning() || !KTClientDeviceHasDocument())
        return false;
    const int32_t count = mixer->getTrackCount();
    if (count <= 1) {
        if (mixer->getRecordingMode() != QVAudioMixerNoRecording)
            mixer->setRecordingMode(QVAudioMixerNoRecording);
        return false;
    }
    bool recording = false;
    int32_t next = 0;
    // Stereo tracks first, then mono ones, each while the budget lasts.
    for (const int32_t width : {2, 1}) {
        for (int32_t k = 1; k < count; ++k) {
            const uint32_t bit = bitOfTrack(k);
            if (!(active & bit) || bool(stereo & bit) != (width == 2))
                continue;
            KTAudioMixerTrack* track = mixer->getTrackAtIndex(k);
            if (next >= budget - width) {
                active &= ~bit;
                continue;
            }
            FrozenUndo frozen(track);
            if (track->isMuted())
                track->setIsMuted(false);
            if (track->getOutChannelFirstIndex() != next || track->getOutChannelCount() != width ||
                track->isRoutedToMainOut())
                track->setOutChannel(next, width);
            if (track->getInChannelFirstIndex() != next || (width == 2 && track->getInChannelCount() != 2))
                track->setInChannel(next, width);
            if (track->getChannelFormat() != width)
                track->setChannelFormat(width);
            const bool records = (record & bit) != 0;
            setRecording(track, records);
            recording = recording || records;
            next += width;
        }
    }
    for (int32_t k = 1; k < count; ++k) {
        if (active & bitOfTrack(k))
            continue;
        KTAudioMixerTrack* track = mixer->getTrackAtIndex(k);
        track->setOutChannel(next, 1);
        if (!track->isMuted()) {
            FrozenUndo frozen(track);
            track->setIsMuted(true);
            setRecording(track, false);
        }
    }
    const QVAudioMixerRecordingMode mode = recording ? QVAudioMixerTrackInputRecording : QVAudioMixerNoRecording;
    if (mixer->getRecordingMode() != mode)
        mixer->setRecordingMode(mode);
    return recording;
}

//==============================================================================
// Construction and settings

KTVstPipeAudioDevice::KTVstPipeAudioDevice()
{
    _sampleFramesPerCycle = 2048;
}

void KTVstPipeAudioDevice::initObject()
{
    KTAudioDevice::initObject();
    _sampleFramesPerCycle = std::clamp<int32_t>(KTGetClientDeviceBufferSizePreference(), 16, 16384);
    _outputChannelCount = kChannelCount;
    _inputChannelCount = kChannelCount;
    _lock = KTNewObject<KTLock>();
    _messages = KTNewObject<KTList>();
}

void KTVstPipeAudioDevice::releaseObjects()
{
    if (isDriverLoaded())
        unloadDriver();
    KTReleaseAndClear(_messages);
    KTReleaseAndClear(_lock);
    KTReleaseAndClear(_arrangementName);
    KTReleaseAndClear(_timeMapObjects);
    KTAudioDevice::releaseObjects();
}

void KTVstPipeAudioDevice::handleNotification(KTNotification* notification)
{
    if (notification->getName()->isEqualTo(KTPreferencesDidChangeNotificationFunc()))
        KTSetFormatForAudioDevice(this);
    KTAudioDevice::handleNotification(notification);
}

uint32_t KTVstPipeAudioDevice::getCommandChannelKey()
{
    const uint32_t key = gCommandKey.load();
    return key ? key : fourCharacterCode("cbmc");
}

uint32_t KTVstPipeAudioDevice::getRequestChannelKey()
{
    const uint32_t key = gRequestKey.load();
    return key ? key : fourCharacterCode("cbms");
}

void KTVstPipeAudioDevice::setChannelKeys(uint32_t command, uint32_t request)
{
    gCommandKey.store(command);
    gRequestKey.store(request);
}

bool KTVstPipeAudioDevice::isMixerApplicationRunning()
{
    return KTProcessBridge::isServerRunning(getRequestChannelKey());
}

void KTVstPipeAudioDevice::setApplicationPath(KTString* path)
{
    std::lock_guard<std::mutex> guard(gPathMutex);
    gApplicationPath = path ? path->getCString() : "";
    gApplicationPathSet = path != nullptr;
}

void KTVstPipeAudioDevice::run()
{
    if (_isPipeRunning.load())
        return;
    _deviceWillRun(this, this);
    _isPipeRunning.store(true);
}

void KTVstPipeAudioDevice::stop()
{
    _deviceDidStop(this, this);
    _isPipeRunning.store(false);
}

bool KTVstPipeAudioDevice::isRunning()
{
    return _isPipeRunning.load();
}

void KTVstPipeAudioDevice::setSampleRate(double sampleRate)
{
    if (sampleRate == getSampleRate())
        return;
    KTNumber* rate = KTNumber::createWithDoubleValue(sampleRate);
    if (!supportedRates()->containsObject(rate))
        supportedRates()->addObject(rate);
    KTAudioDevice::setSampleRate(sampleRate);
}

bool KTVstPipeAudioDevice::supportsAsynchronousInput()
{
    return true;
}

void KTVstPipeAudioDevice::setupFromDefaults()
{
}

KTString* KTVstPipeAudioDevice::getName()
{
    return KTAudioLocalizedString("VST Bridge");
}

KTList* KTVstPipeAudioDevice::getSupportedSampleRates()
{
    return KTList::createWithList(supportedRates());
}

KTList* KTVstPipeAudioDevice::getSupportedBufferSizes()
{
    return KTList::createWithObjects(KTNumber::createWithIntValue(getBufferSize()), nullptr);
}

int32_t KTVstPipeAudioDevice::getMaximumInputChannelCount()
{
    return 0;
}

int32_t KTVstPipeAudioDevice::getMaximumOutputChannelCount()
{
    return kChannelCount;
}

int32_t KTVstPipeAudioDevice::getInputChannelCount()
{
    return kChannelCount;
}

int32_t KTVstPipeAudioDevice::getOutputChannelCount()
{
    return kChannelCount;
}

void KTVstPipeAudioDevice::setInputChannelCount(int32_t)
{
    KTAssert(!"setInputChannelCount");
}

void KTVstPipeAudioDevice::setOutputChannelCount(int32_t)
{
    KTAssert(!"setOutputChannelCount");
}

double KTVstPipeAudioDevice::getOutputLatency()
{
    const double rate = getSampleRate();
    return rate > 0.0 ? KTGetEstimatedBridgeLatency() / rate : 0.0;
}

void KTVstPipeAudioDevice::setArrangementName(KTString* name)
{
    KTLockGuard guard(_lock);
    if (name == _arrangementName || (name && _arrangementName && name->isEqualTo(_arrangementName)))
        return;
    if (name)
        name->retain();
    KTString* old = _arrangementName;
    _arrangementName = name;
    if (old)
        old->release();
}

KTString* KTVstPipeAudioDevice::getArrangementName()
{
    KTLockGuard guard(_lock);
    if (!_arrangementName)
        return nullptr;
    _arrangementName->retain();
    _arrangementName->autorelease();
    return _arrangementName;
}

bool KTVstPipeAudioDevice::setupMixer(uint32_t activeMask, uint32_t stereoMask, uint32_t recordMask)
{
    return configureMixer(activeMask, stereoMask, recordMask, kChannelCount,
        dynamic_cast<KTAudioMixer*>(previousProcessor()));
}

void KTVstPipeAudioDevice::cleanupMixer()
{
    auto* mixer = dynamic_cast<KTAudioMixer*>(previousProcessor());
    if (!mixer)
        return;
    for (int32_t k = 0; k < mixer->getTrackCount(); ++k) {
        KTAudioMixerTrack* track = mixer->getTrackAtIndex(k);
        setRecording(track, false);
        if (track->isMuted())
            track->setIsMuted(false);
    }
    if (mixer->getRecordingMode() != QVAudioMixerNoRecording)
        mixer->setRecordingMode(QVAudioMixerNoRecording);
}

//==============================================================================
// Loading

bool KTVstPipeAudioDevice::isDriverLoaded()
{
    return _worker != nullptr;
}

void KTVstPipeAudioDevice::loadDriver()
{
    KTAssert(_worker == nullptr && _receiver == nullptr);
    KTSetFormatForAudioDevice(this);
    KTNotificationCenter::getDefaultCenter()->registerObserver(this, KTPreferencesDidChangeNotificationFunc(), nullptr);
    _isObserving = true;
    _outputChannelCount = kChannelCount;
    _inputChannelCount = kChannelCount;
    _createDeviceBuffers();
    KTReleaseAndClear(_timeStamp);
    _timeStamp = KTNewObject<KTAudioTimeStamp>();
    _timeStamp->setSampleIndex(0);
    _timeStamp->setSystemTime(KTAudioTimeManager::getSystemTime());
    KTReleaseAndClear(_inputTimeStamp);
    _inputTimeStamp = KTNewObject<KTAudioTimeStamp>();
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    manager->setCurrentTimeStamp(_timeStamp);
    manager->setClientMode(2);
    _hostState = HostState();
    std::memset(_channelTable, 0, sizeof _channelTable);
    _receiveBuffer.assign(KTProcessBridge::kBlockSize, 0);
    _messageBuffer.assign(KTProcessBridge::kBlockSize, 0);
    _replyBuffer.assign(KTProcessBridge::kMaximumPayload, 0);
    for (std::vector<float>& buffer : _inputBuffers)
        buffer.assign(size_t(_sampleFramesPerCycle), 0.0f);
    _stopFlags.store(0);
    _worker = KTThread::detachThreadWithFunction(&KTVstPipeAudioDevice::workerMain, this);
    _receiver = KTThread::detachThreadWithFunction(&KTVstPipeAudioDevice::receiverMain, this);
    KTAssert(_worker != nullptr && _receiver != nullptr);
}

void KTVstPipeAudioDevice::unloadDriver()
{
    if (_isObserving)
        KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, KTPreferencesDidChangeNotificationFunc(), nullptr);
    _isObserving = false;
    if (!_worker && !_receiver)
        return;
    _stopFlags.store((_worker ? 1 : 0) | (_receiver ? 2 : 0));
    while (_stopFlags.load() != 0)
        KTThread::sleepCurrentThread(0.001);
    KTReleaseAndClear(_worker);
    KTReleaseAndClear(_receiver);
    KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager();
    if (manager && manager->getCurrentTimeStamp() == _timeStamp)
        manager->setCurrentTimeStamp(nullptr);
    KTReleaseAndClear(_timeStamp);
    KTReleaseAndClear(_inputTimeStamp);
    {
        KTLockGuard guard(_lock);
        _messages->removeAllObjects();
    }
    _disposeDeviceBuffers();
}

//==============================================================================
// The receiver

void KTVstPipeAudioDevice::receiverMain(void* device)
{
    auto* self = static_cast<KTVstPipeAudioDevice*>(device);
    KTRunBridgeMessageReceiver(getCommandChannelKey(), self->_stopFlags, 2, self->_receiveBuffer,
        [](void* context, const unsigned char* bytes, int length) {
            return static_cast<KTVstPipeAudioDevice*>(context)->storeMessage(bytes, length);
        },
        self);
}

bool KTVstPipeAudioDevice::storeMessage(const unsigned char* bytes, int length)
{
    KTBridgeHostMessage message;
    if (KTDecodeBridgeHostMessage(bytes, size_t(length), &message, _sampleFramesPerCycle) != KTBridgeDecodeOK)
        return false;
    KTScopedAutoreleasePool pool;
    KTData* copy = KTData::createWithBytes(bytes, length);
    KTLockGuard guard(_lock);
    if (message.type == KTBridgeHostMessageStop && _messages->getCount() > kStopBacklog) {
        // A host that stopped does not want the cycles it queued before.
        for (int i = _messages->getCount() - 1; i >= 0; --i) {
            auto* queued = static_cast<KTData*>(_messages->getObjectAtIndex(i));
            int32_t type;
            std::memcpy(&type, queued->getBytes(), 4);
            if (type == KTBridgeHostMessageProcess)
                _messages->removeObjectAtIndex(i);
        }
    }
    _messages->addObject(copy);
    return true;
}

bool KTVstPipeAudioDevice::firstMessage(std::vector<unsigned char>& bytes)
{
    KTLockGuard guard(_lock);
    if (_messages->getCount() == 0)
        return false;
    auto* data = static_cast<KTData*>(_messages->getObjectAtIndex(0));
    bytes.assign(data->getBytes(), data->getBytes() + data->getLength());
    return true;
}

void KTVstPipeAudioDevice::removeFirstMessage()
{
    KTLockGuard guard(_lock);
    if (_messages->getCount() > 0)
        _messages->removeObjectAtIndex(0);
}

int KTVstPipeAudioDevice::getQueuedMessageCount()
{
    KTLockGuard guard(_lock);
    return _messages->getCount();
}

//==============================================================================
// The worker: the device's audio thread

void KTVstPipeAudioDevice::workerMain(void* device)
{
    static_cast<KTVstPipeAudioDevice*>(device)->workLoop();
}

bool KTVstPipeAudioDevice::sendAndWait(KTProcessBridge& requests, const void* bytes, int length)
{
    const bool sent = requests.sendData(bytes, length) == length;
    // The host's answer is waited for even after a failed send: it may still come.
    const bool answered = requests.receiveData(_messageBuffer.data(), int(_messageBuffer.size()),
                              KTProcessBridge::kAnswerTimeoutMilliseconds) > 0;
    return sent && answered;
}

void KTVstPipeAudioDevice::workLoop()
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
            } else {
                sendIdleMessages(requests, &lastFormatTime);
            }
            KTThread::yieldToOtherThread();
        }
        KTReleaseAndClear(_timeMapObjects);
        _timeMapEntryCount = 0;
    }
    _stopFlags.fetch_and(~1);
}

void KTVstPipeAudioDevice::sendIdleMessages(KTProcessBridge& requests, double* lastFormatTime)
{
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    const bool playing = manager->isPlaying() && manager->getSynchronisationMode() != 2;
    if (playing != _hostState.reportedPlaying) {
        unsigned char answer[KTBridgeUserAnswerSize];
        KTSetUserAnswerPlay(KTPrepareUserAnswer(answer, KTBridgeUserRequestPlayState), playing);
        if (requests.sendData(answer, sizeof answer) == int(sizeof answer) &&
            requests.receiveData(_messageBuffer.data(), int(_messageBuffer.size()),
                KTProcessBridge::kAnswerTimeoutMilliseconds) > 0)
            _hostState.reportedPlaying = playing;
        return;
    }
    if (KTSystemTime() - *lastFormatTime > 1.0) {
        std::vector<unsigned char> answer(8192);
        KTString* name = getArrangementName();
        const int length =
            KTPrepareFormatAnswer(answer.data(), int(answer.size()), this, name, applicationPath());
        if (length > 0 && requests.sendData(answer.data(), length) == length)
            requests.receiveData(_messageBuffer.data(), int(_messageBuffer.size()),
                KTProcessBridge::kAnswerTimeoutMilliseconds);
        *lastFormatTime = KTSystemTime();
    } else {
        KTThread::sleepCurrentThread(0.005);
    }
}

void KTVstPipeAudioDevice::handleMessage(KTProcessBridge& requests, const KTBridgeHostMessage& message)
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
        manager->setDefaultDevicePausedProcessing(true);
        manager->requestStop();
        _hostState.playing = false;
        break;
    case KTBridgeHostMessageProcess:
        processCycle(requests, message);
        break;
    case KTBridgeHostMessageAudioInput:
        audioInput(message);
        break;
    case KTBridgeHostMessageMixerSetup: {
        std::memcpy(_channelTable, message.bytes + 16, kChannelTableSize);
        uint32_t active = 0;
        uint32_t stereo = 0;
        for (int k = 0; k < KTBridgeMixerSlotCount; ++k) {
            if (_channelTable[k] != 0)
                active |= 1u << k;
            if (_channelTable[k] >= 2)
                stereo |= 1u << k;
        }
        manager->requestSetupMixer(active, stereo, message.recordMask);
        break;
    }
    case KTBridgeHostMessageTimeMap: {
        if (!_timeMapObjects) {
            _timeMapObjects = KTNewObject<KTList>();
            _timeMapEntryCount = 0;
        }
        KTBridgeTimeMapEntry entry;
        for (uint32_t i = 0; message.getTimeMapEntry(i, &entry) && _timeMapEntryCount < kMaximumTimeMapEntries;
             ++i, ++_timeMapEntryCount) {
            KTAudioTimeStamp* stamp = KTAudioTimeStamp::createWithBeat(entry.beat);
            stamp->setSystemTime(entry.systemTime);
            if (entry.songTime != KTBridgeNoSongTime)
                stamp->setSongTime(entry.songTime);
            _timeMapObjects->addObject(stamp);
            KTRef<KTAudioTimeEnvironment> environment =
                KTRef<KTAudioTimeEnvironment>::adopt(KTNewObject<KTAudioTimeEnvironment>());
            environment->setTempo(entry.tempo);
            environment->setTimeSignature(entry.numerator, entry.denominator);
            _timeMapObjects->addObject(environment.get());
        }
        if (message.isLastTimeMapFragment()) {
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

void KTVstPipeAudioDevice::processCycle(KTProcessBridge& requests, const KTBridgeHostMessage& message)
{
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    _hostState.echo[0] = message.echo[0];
    _hostState.echo[1] = message.echo[1];
    manager->setDefaultDevicePausedProcessing(false);
    const bool cycleChanged = message.cycleStart != _hostState.cycleStart || message.cycleEnd != _hostState.cycleEnd ||
        message.cycleOn != _hostState.cycleOn;
    _hostState.cycleStart = message.cycleStart;
    _hostState.cycleEnd = message.cycleEnd;
    _hostState.cycleOn = message.cycleOn;
    const bool tempoChanged = message.tempo != _hostState.tempo;
    _hostState.tempo = message.tempo;
    const bool playingChanged = message.hostPlaying != _hostState.playing;
    _hostState.playing = message.hostPlaying;

    KTInterruptLevelWasEntered();
    const uint64_t index = _timeStamp->isSampleIndexValid() ? _timeStamp->getSampleIndex() : 0;
    _timeStamp->setSampleIndex(index + uint64_t(std::max(_sampleFramesPerCycle, 0)));
    _timeStamp->setBeat(message.songPosition);
    _timeStamp->setSystemTime(KTAudioTimeManager::getSystemTime());
    manager->setCurrentTimeStamp(_timeStamp);
    auto* mixer = dynamic_cast<KTAudioMixer*>(previousProcessor());
    if (mixer && mixer->isRunning()) {
        if (message.hostSampleRate > 0.0)
            KTValidateSampleRate(manager, this, message.hostSampleRate);
        _processBuffers();
    }
    if (mixer && mixer->isRunning()) {
        sendTrackOutput(requests, mixer, manager->isTimeMapTransferEnabled());
    } else {
        KTBridgeCycleReplyWriter reply(_replyBuffer.data(), int(_replyBuffer.size()), message.echo[0],
            message.echo[1], manager->isTimeMapTransferEnabled(), nullptr);
        sendAndWait(requests, _replyBuffer.data(), reply.getLength());
    }
    KTInterruptLevelWillExit();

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

void KTVstPipeAudioDevice::sendTrackOutput(KTProcessBridge& requests, KTAudioMixer* mixer, bool takesTimeMap)
{
    const int32_t count = mixer->getTrackCount();
    const int32_t frames = _sampleFramesPerCycle;
    for (int32_t t = 1; t <= 31; ++t) {
        KTAudioMixerTrack* track = t < count ? mixer->getTrackAtIndex(t) : nullptr;
        const bool sounds = track && !track->isMuted();
        _channelTable[t - 1] = sounds ? uint8_t(std::clamp(track->getOutChannelCount(), 0, 255)) : 0;
        _channelTable[31 + t] = sounds ? uint8_t(std::clamp(track->getOutChannelFirstIndex(), 0, 255)) : 0;
    }
    int32_t t = 1;
    int32_t j = 0;
    bool sentAny = false;
    while ((t < count && t <= 31) || !sentAny) {
        KTBridgeCycleReplyWriter reply(_replyBuffer.data(), int(_replyBuffer.size()), _hostState.echo[0],
            _hostState.echo[1], takesTimeMap, _channelTable);
        while (t < count && t <= 31 && !reply.isFull()) {
            KTAudioMixerTrack* track = mixer->getTrackAtIndex(t);
            if (!track || track->isMuted() || j >= track->getOutChannelCount()) {
                ++t;
                j = 0;
                continue;
            }
            const int32_t channel = track->getOutChannelFirstIndex() + j;
            int32_t first = 0;
            int32_t length = frames;
            if (KTAudioProcessor* source = track->getPreviousProcessor()) {
                const KTRange range = source->getProcessedSampleRange();
                first = std::clamp(range.location, 0, frames);
                length = std::clamp(range.length, 0, frames - first);
            }
            if (channel >= 0 && channel < _outputChannelCount && _deviceOutputBuffers &&
                _deviceOutputBuffers[channel]) {
                if (!reply.appendBlock(channel, first, length, _deviceOutputBuffers[channel] + first))
                    break;
            }
            ++j;
        }
        // The host waits for a reply even when no track has channels to return.
        sendAndWait(requests, _replyBuffer.data(), reply.getLength());
        sentAny = true;
        if (reply.getBlockCount() == 0)
            break;
    }
}

void KTVstPipeAudioDevice::audioInput(const KTBridgeHostMessage& message)
{
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    manager->setDefaultDevicePausedProcessing(false);
    auto* mixer = dynamic_cast<KTAudioMixer*>(previousProcessor());
    if (!mixer || !mixer->isRunning() || message.hostChannel + 1 >= mixer->getTrackCount() || !_hostState.playing ||
        !manager->isPlaying())
        return;
    KTAudioMixerTrack* track = mixer->getTrackAtIndex(message.hostChannel + 1);
    if (message.hostSampleRate > 0.0)
        KTValidateSampleRate(manager, this, message.hostSampleRate);
    _inputTimeStamp->reset();
    _inputTimeStamp->setBeat(message.songPosition);
    if (message.songTime != KTBridgeNoSongTime)
        _inputTimeStamp->setSongTime(message.songTime);
    // The blocks' samples are unaligned in the message: copied into buffers of the buffer size.
    float* channels[2] = {nullptr, nullptr};
    int32_t frames = 0;
    int n = 0;
    KTBridgeSampleBlockReader reader = message.getSampleBlocks(_sampleFramesPerCycle);
    KTBridgeSampleBlock block;
    while (n < 2 && reader.next(&block)) {
        std::memcpy(_inputBuffers[n].data(), block.samples, size_t(block.frameCount) * 4);
        channels[n] = _inputBuffers[n].data();
        frames = block.frameCount;
        ++n;
    }
    if (n == 0)
        return;
    mixer->takeSamplesAsynchronously(channels, frames, track->getOutChannelFirstIndex(), n, _inputTimeStamp);
}
