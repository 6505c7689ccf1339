/*
 * Lets a host program pull the engine's audio through messages on a named port. On the port's
 * receive thread receiveHandlerFunction decodes a command and processCommand dispatches it. A play
 * command follows the host's tempo, signature, cycle and position, runs one cycle and lists the
 * channels that are ready; nextCommand packs them into a reply, and further next commands fetch
 * the rest. The main thread loads and unloads the driver, sends requests to the host and can let a
 * hardware device drive the processing instead. loadDriver has to come first, since it makes the
 * buffers, stamps and port that the commands use.
 */
#include "KTAudio/Devices/KTBridgeAudioDevice.h"

#include "KTAudio/Base/KTAudioBase.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Bridge/KTBridge2Messages.h"
#include "KTAudio/Bridge/KTProcessBridgeMessages.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTSystem.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTLock.h"
#include "KTFoundation/Threads/KTMainLoop.h"
#include "KTFoundation/Threads/KTMessagePort.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTNumber.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

KT_IMPLEMENT_CLASS(KTBridgeAudioDevice, KTAudioDevice)

namespace {

// Class-level state: there is at most one such device in a process.
std::atomic<float> gBridgeHostLatency{0.0f};
// Whether the latest play command said that the host plays; the idle timer lowers it when play and
// record commands stop arriving.
std::atomic<bool> gTransportPlaying{false};
std::atomic<double> gLastPlayingSystemTime{0.0};
// -1 means not asked yet, 0 that no host port was found or the query is still under way, 1 that
// the port was found.
std::atomic<int32_t> gBridgeHostQueryResult{-1};
std::atomic<bool> gAutoRun{false};
std::atomic<bool> gAutoOpenEmptyDocument{false};
std::atomic<bool> gAutoswitchEnabled{false};
std::atomic<bool> gBridgeVersionConflictReported{false};
std::mutex gBridgePrefixMutex;
std::string gBridgePortNamePrefix;

// Channels one cycle may collect: 16 tracks, each of at most a bus of 255.
constexpr size_t kMaximumPendingChannels = 16 * 255;

// Returns a copy made under the lock, so the caller's text stays valid while setPortNamePrefix
// replaces the prefix.
std::string portNamePrefix()
{
    std::lock_guard<std::mutex> guard(gBridgePrefixMutex);
    return gBridgePortNamePrefix;
}

int32_t channelCountOf(KTAudioMixerTrack* track)
{
    return KTAudioChannelCountForFormat(track->getChannelFormat());
}

// A track without an undo manager is passed over. A freeze needs its unfreeze on the same track,
// as setupMixer pairs them around its changes.
void freezeUndo(KTAudioMixerTrack* track, bool frozen)
{
    if (KTUndoManager* undo = track->getUndoManager()) {
        if (frozen)
            undo->freezeMethodInvocations();
        else
            undo->unfreezeMethodInvocations();
    }
}

} // namespace

KTBridgeAudioDevice::KTBridgeAudioDevice()
{
    _sampleFramesPerCycle = 2048;
}

void KTBridgeAudioDevice::initObject()
{
    KTPortClientAudioDevice::initObject();
    // Set again after the base class's initObject, so that 2048 stands whatever that call chose.
    _sampleFramesPerCycle = 2048;
    _outputChannelCount = kChannelCount;
    _inputChannelCount = 0;
}

void KTBridgeAudioDevice::releaseObjects()
{
    if (isDriverLoaded())
        unloadDriver();
    KTPortClientAudioDevice::releaseObjects();
}

void KTBridgeAudioDevice::handleNotification(KTNotification* notification)
{
    KTPortClientAudioDevice::handleNotification(notification);
}

//==============================================================================
// Class operations

bool KTBridgeAudioDevice::autoRunBridgeDevice()
{
    return gAutoRun.load();
}

bool KTBridgeAudioDevice::autoOpenEmptyDocument()
{
    return gAutoOpenEmptyDocument.load();
}

void KTBridgeAudioDevice::setAutoswitchHardwareDeviceEnabled(bool flag)
{
    gAutoswitchEnabled.store(flag);
}

bool KTBridgeAudioDevice::isAutoswitchHardwareDeviceEnabled()
{
    return gAutoswitchEnabled.load();
}

void KTBridgeAudioDevice::setHostLatency(float milliseconds)
{
    // Takes milliseconds and keeps seconds: 10 is stored as 0.01, which is what getHostLatency
    // answers.
    gBridgeHostLatency.store(milliseconds / 1000.0f);
}

void KTBridgeAudioDevice::setPortNamePrefix(const char* text)
{
    std::lock_guard<std::mutex> guard(gBridgePrefixMutex);
    // Null clears the prefix; assigning a null pointer to a std::string would be undefined.
    gBridgePortNamePrefix = text ? text : "";
}

KTString* KTBridgeAudioDevice::getClientPortName()
{
    return KTString::createWithCString((portNamePrefix() + "HarmovaBridge2ClientKey").c_str());
}

KTString* KTBridgeAudioDevice::getHostPortName()
{
    return KTString::createWithCString((portNamePrefix() + "HarmovaBridge2HostKey").c_str());
}

void KTBridgeAudioDevice::_resetClassState()
{
    // Back to -1, so that the next isMixerApplicationRunning asks the host again. The port name
    // prefix, the latency and the autoswitch setting keep their values.
    gBridgeHostQueryResult.store(-1);
    gAutoRun.store(false);
    gAutoOpenEmptyDocument.store(false);
    gBridgeVersionConflictReported.store(false);
    gTransportPlaying.store(false);
}

bool KTBridgeAudioDevice::hasReportedVersionConflict()
{
    return gBridgeVersionConflictReported.load();
}

bool KTBridgeAudioDevice::isMixerApplicationRunning()
{
    // Once a query was made, its stored result answers, found or not, until _resetClassState;
    // later calls neither look up the port nor wait for a reply.
    if (gBridgeHostQueryResult.load() >= 0)
        return gBridgeHostQueryResult.load() == 1;
    // Stored before the look-up, so a missing port leaves 0 behind and a call made while this one
    // waits answers false.
    gBridgeHostQueryResult.store(0);
    KTScopedAutoreleasePool pool;
    KTMessagePort* host = KTMessagePort::connectToMessagePortWithName(getHostPortName());
    if (!host)
        return false;
    KTData* message = KTBridgeAudioDeviceCreateMessage(KTSTR("KTBridge2ClientRequestStartup"));
    KTData* reply = nullptr;
    // An exception leaves reply null. The host still counts as running then, because its port was
    // found.
    KTCatchException([&] { reply = host->sendMessage(message, 1.0); });
    if (reply && reply->getLength() == 4) {
        int32_t answer;
        std::memcpy(&answer, reply->getBytes(), 4);
        // Answer 1 raises autorun alone, 2 raises autorun and the opening of an empty document,
        // and other values raise neither.
        if (answer == 1 || answer == 2)
            gAutoRun.store(true);
        if (answer == 2)
            gAutoOpenEmptyDocument.store(true);
    }
    gBridgeHostQueryResult.store(1);
    return true;
}

//==============================================================================
// Device operations

// A new run knows nothing of the host's transport yet.
void KTBridgeAudioDevice::_willRun()
{
    _hostState = HostState();
}

void KTBridgeAudioDevice::processSamples(float**, float** output, int32_t frames)
{
    if (!output || !isAwake())
        return;
    // The host's 32 channels alternate over the two buffers of whoever pulls this device.
    float* table[kChannelCount];
    // The table holds aliases, not buffers of its own: channel 5 goes to output[5 % 2], which is
    // buffer 1. The caller must therefore supply two buffers.
    for (int c = 0; c < kChannelCount; ++c)
        table[c] = output[c % 2];
    if (KTAudioProcessor* previous = previousProcessor())
        previous->getOutput(table, frames);
}

void KTBridgeAudioDevice::getOutput(float** output, int32_t frames)
{
    // The output can stand in for the input because processSamples ignores its first argument.
    processSamples(output, output, frames);
}

void KTBridgeAudioDevice::setupFromDefaults()
{
}

KTString* KTBridgeAudioDevice::getName()
{
    return KTAudioLocalizedString("Rewire Slave");
}

KTList* KTBridgeAudioDevice::getSupportedSampleRates()
{
    KTList* rates = KTList::createWithObjects(nullptr);
    for (double rate : {22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0})
        rates->addObject(KTNumber::createWithDoubleValue(rate));
    return rates;
}

bool KTBridgeAudioDevice::needsToBeReloadedAfterSettingSampleRate()
{
    return false;
}

KTList* KTBridgeAudioDevice::getSupportedBufferSizes()
{
    // The current size is the one choice offered, so picking from this list cannot change it.
    return KTList::createWithObjects(KTNumber::createWithIntValue(getBufferSize()), nullptr);
}

int32_t KTBridgeAudioDevice::getDefaultBufferSize()
{
    return 2048;
}

int32_t KTBridgeAudioDevice::getMaximumInputChannelCount()
{
    return 0;
}

int32_t KTBridgeAudioDevice::getMaximumOutputChannelCount()
{
    return kChannelCount;
}

void KTBridgeAudioDevice::setInputChannelCount(int32_t)
{
    // A string literal is never null, so its negation is false and the assertion fails on each
    // call: the channel count is fixed.
    KTAssert(!"setInputChannelCount");
}

void KTBridgeAudioDevice::setOutputChannelCount(int32_t)
{
    KTAssert(!"setOutputChannelCount");
}

int32_t KTBridgeAudioDevice::getInputChannelCount()
{
    return kChannelCount;
}

int32_t KTBridgeAudioDevice::getOutputChannelCount()
{
    return kChannelCount;
}

float KTBridgeAudioDevice::getHostLatency() const
{
    return gBridgeHostLatency.load();
}

//==============================================================================
// Loading

bool KTBridgeAudioDevice::isDriverLoaded()
{
    // A load whose port could not be registered counts as not loaded, so a second loadDriver goes
    // through its steps again. The checks on the observer, the lock and the timer there keep these
    // from being made twice.
    return _clientPort && _replyBuffer;
}

void KTBridgeAudioDevice::loadDriver()
{
    if (isDriverLoaded())
        return;
    KTScopedAutoreleasePool pool;
    _outputChannelCount = kChannelCount;
    _createDeviceBuffers();
    KTReleaseAndClear(_timeStamp);
    _timeStamp = KTNewObject<KTAudioTimeStamp>();
    _timeStamp->reset();
    _timeStamp->setSampleIndex(0);
    _timeStamp->setSystemTime(KTAudioTimeManager::getSystemTime());
    // Made whole here, so that no command allocates.
    KTReleaseAndClear(_replyBuffer);
    _replyBuffer = KTData::createWithSize(kReplySize);
    _replyBuffer->retain();
    // Sized for the worst case, 16 * 255 = 4080 entries, so that collectChannels fills it by index
    // and never grows it on the receive thread.
    _pending.assign(kMaximumPendingChannels, PendingChannel{});
    _pendingCount = 0;
    _pendingRead = 0;
    // At least one sample each, even for a cycle size of 0. recordCommand compares incoming blocks
    // with this size, so it has to match the cycle size in force.
    for (std::vector<float>& buffer : _recordBuffers)
        buffer.assign(size_t(std::max(_sampleFramesPerCycle, 1)), 0.0f);
    _silence.assign(size_t(std::max(_sampleFramesPerCycle, 1)), 0.0f);
    KTReleaseAndClear(_recordTimeStamp);
    _recordTimeStamp = KTNewObject<KTAudioTimeStamp>();
    if (!_isObserving) {
        KTNotificationCenter::getDefaultCenter()->registerObserver(this, KTPreferencesDidChangeNotificationFunc(), nullptr);
        _isObserving = true;
    }
    KTAudioTimeManager::getTimeManager()->setClientMode(2);
    // Registered only after the reply buffer, the channel list and the stamps are made, because
    // commands can arrive on the receive thread from here on.
    KTMessagePort* client = KTMessagePort::registerMessagePortWithName(getClientPortName(),
        &KTBridgeAudioDevice::receiveHandlerFunction, kReplySize, 63, KTClientDeviceCreateUserDictionary(this));
    if (client) {
        _clientPort = client;
        _clientPort->retain();
    }
    gTransportPlaying.store(false);
    // sendMessageOnHostPort gives up without this lock, so nothing is sent to the host before
    // loadDriver has run or after unloadDriver.
    if (!_hostLock)
        _hostLock = KTNewObject<KTLock>();
    KTMainLoop* loop = KTMainLoop::getMainLoop();
    if (loop && !_idleTimer)
        _idleTimer = loop->addTimer(0.5, true, &KTBridgeAudioDevice::idleTimerFunction, this);
}

void KTBridgeAudioDevice::unloadDriver()
{
    KTScopedAutoreleasePool pool;
    if (_isObserving)
        KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, KTPreferencesDidChangeNotificationFunc(), nullptr);
    _isObserving = false;
    // Releasing the port ends its receive thread, so no command runs past here.
    KTReleaseAndClear(_clientPort);
    {
        // Keeps the port from being released while sendMessageOnHostPort is still sending on it.
        KTLockGuard guard(_hostLock);
        KTReleaseAndClear(_hostPort);
    }
    KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager();
    // The manager does not retain the stamp, so it has to forget it before the release below.
    if (manager)
        manager->clearCurrentTimeStamp(_timeStamp);
    // Without its host the application is on its own again.
    if (manager && manager->getClientMode() == 2)
        manager->setClientMode(0);
    KTReleaseAndClear(_timeStamp);
    KTReleaseAndClear(_recordTimeStamp);
    KTReleaseAndClear(_replyBuffer);
    if (_idleTimer) {
        if (KTMainLoop* loop = KTMainLoop::getMainLoop())
            loop->removeTimer(_idleTimer);
        _idleTimer = 0;
    }
    KTReleaseAndClear(_hostLock);
    _disposeDeviceBuffers();
}

void KTBridgeAudioDevice::idleTimerFunction(void* context)
{
    auto* device = static_cast<KTBridgeAudioDevice*>(context);
    // The host counts as gone quiet when the latest play or record command is more than 1.5
    // seconds old although it was said to be playing.
    if (gTransportPlaying.load() && KTSystemTime() - gLastPlayingSystemTime.load() > 1.5) {
        // Lowered before the request, so one silence leads to one request; the next play command
        // sets the flag again from what the host says.
        gTransportPlaying.store(false);
        device->requestNewState();
    }
}

//==============================================================================
// Messages to the host (main thread)

KTData* KTBridgeAudioDevice::sendMessageOnHostPort(KTData* message)
{
    if (!_hostLock)
        return nullptr;
    KTLockGuard guard(_hostLock);
    // Noted before the loop, because only a connection that existed on entry earns a second
    // attempt. With a stale port the first pass fails and releases it, and the second connects
    // anew. A port opened by this very call that disconnects is given up at once.
    const bool hadPort = _hostPort != nullptr;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!_hostPort) {
            _hostPort = KTMessagePort::connectToMessagePortWithName(getHostPortName());
            if (!_hostPort)
                return nullptr;
            // Retained because the connection is kept for later calls.
            _hostPort->retain();
        }
        KTData* reply = nullptr;
        KTMessagePort* port = _hostPort;
        KTException* failure = KTCatchException([&] { reply = port->sendMessage(message, 1.0); });
        if (!failure)
            return reply;
        // Other exceptions end the call but leave the port in place, so the next message tries the
        // same connection.
        if (!failure->getName()->isEqualTo(KTSTR("KTMessagePortDisconnectException")))
            return nullptr;
        KTReleaseAndClear(_hostPort);
        // A port that had served before may belong to a host that restarted: once more.
        if (!hadPort)
            return nullptr;
    }
    return nullptr;
}

KTData* KTBridgeAudioDevice::sendObjectToHost(KTObject* object)
{
    KTData* message = KTBridgeAudioDeviceCreateMessage(object);
    return message ? sendMessageOnHostPort(message) : nullptr;
}

void KTBridgeAudioDevice::requestNewState()
{
    sendObjectToHost(KTSTR("KTBridge2ClientRequestNewState"));
}

void KTBridgeAudioDevice::documentDidChange(bool hasDocument, KTString* path)
{
    if (hasDocument)
        documentDidChangeFilePath(path);
    else
        sendObjectToHost(KTSTR("KTBridge2ClientRequestNoDoc"));
}

void KTBridgeAudioDevice::documentDidChangeFilePath(KTString* path)
{
    // A document without a path sends a fixed word instead, so the host gets a message in both
    // cases.
    sendObjectToHost(path ? static_cast<KTObject*>(path) : KTSTR("KTBridge2ClientRequestNoPath"));
}

void KTBridgeAudioDevice::documentDidChangeTrackCount(KTAudioMixer* mixer)
{
    // Track 0 is not counted, and the loops over tracks below start at 1 for the same reason. A
    // mixer with 5 tracks sends 4; no mixer, or one without tracks, sends 0.
    const int32_t count = mixer ? std::clamp(mixer->getTrackCount() - 1, 0, kExchangedTrackCount) : 0;
    sendObjectToHost(KTNumber::createWithIntValue(count));
}

void KTBridgeAudioDevice::documentDidChangeTrackTitle(KTAudioMixer* mixer)
{
    KTList* titles = KTList::createWithObjects(nullptr);
    const int32_t last = mixer ? std::min(mixer->getTrackCount() - 1, kExchangedTrackCount) : 0;
    for (int32_t t = 1; t <= last; ++t)
        if (KTString* title = mixer->getTrackAtIndex(t)->getTitle())
            titles->addObject(title);
    sendObjectToHost(titles);
}

//==============================================================================
// Mixer set-up and autoswitch (main thread)

bool KTBridgeAudioDevice::setupMixer(uint32_t activeMask, uint32_t stereoMask, uint32_t recordMask)
{
    auto* mixer = dynamic_cast<KTAudioMixer*>(previousProcessor());
    // Without a running mixer or a document nothing is changed, and the answer is still true.
    if (!mixer || !mixer->isRunning() || !KTClientDeviceHasDocument())
        return true;
    bool recording = false;
    int32_t inputChannel = 0;
    const int32_t last = std::min(mixer->getTrackCount() - 1, 15);
    for (int32_t t = 1; t <= last; ++t) {
        KTAudioMixerTrack* track = mixer->getTrackAtIndex(t);
        // Bit 0 belongs to track 1, since track 0 has no bit: track 3 is tested with 1u << 2,
        // which is 4.
        const uint32_t bit = 1u << (t - 1);
        // The changes below come from the host, not from the user, so the track's undo manager is
        // frozen while they are made.
        freezeUndo(track, true);
        const KTAudioChannelFormat format = (stereoMask & bit) ? 2 : 1;
        if (track->getChannelFormat() != format)
            track->setChannelFormat(format);
        if ((activeMask & bit) && (recordMask & bit)) {
            if (!track->isRecording())
                track->setIsRecording(true);
            // Read after the format was set above, so the count is the new one. Input channels are
            // dealt out to the recording tracks in order: with counts of 2 and 1 the first track
            // takes channels 0 and 1, the second takes channel 2, and a third would start at 3.
            const int32_t count = channelCountOf(track);
            track->setInChannel(inputChannel, count);
            inputChannel += count;
            recording = true;
        } else if (track->isRecording()) {
            track->setIsRecording(false);
        }
        freezeUndo(track, false);
    }
    // One recording track is enough to switch the mixer to track input; with none it goes back to
    // no recording.
    const QVAudioMixerRecordingMode mode = recording ? QVAudioMixerTrackInputRecording : QVAudioMixerNoRecording;
    if (mixer->getRecordingMode() != mode)
        mixer->setRecordingMode(mode);
    return true;
}

void KTBridgeAudioDevice::setupHardwareDevice()
{
    if (!_hardwareDevice) {
        _hardwareDevice = KTAudioDevice::findAndLoadDefaultHardwareDevice();
        // The default device can turn out to be this one, which cannot drive itself.
        if (_hardwareDevice == this)
            _hardwareDevice = nullptr;
        if (_hardwareDevice) {
            _hardwareDevice->retain();
            _hardwareDevice->setupFromDefaults();
        }
    }
}

void KTBridgeAudioDevice::runHardwareDevice()
{
    if (!isAwake())
        return;
    setupHardwareDevice();
    if (!_hardwareDevice)
        return;
    // The hardware takes over this device's size, because the buffers made in loadDriver are sized
    // for it.
    _hardwareDevice->setBufferSize(getBufferSize());
    KTAudioProcessor::connectProcessors(this, _hardwareDevice);
    // Raised before the hardware runs, so that myProcessBuffers already stands back when the first
    // hardware cycle pulls this device.
    _isDrivenByHardware.store(true);
    _hardwareDevice->run();
}

void KTBridgeAudioDevice::stopHardwareDevice()
{
    if (!isAwake() || !_hardwareDevice)
        return;
    KTAudioProcessor::disconnectProcessors(this, _hardwareDevice);
    _hardwareDevice->stop();
    // Lowered after the hardware was told to stop, so that play commands take up the processing
    // again only then.
    _isDrivenByHardware.store(false);
}

//==============================================================================
// Commands (the client port's receive thread)

KTData* KTBridgeAudioDevice::receiveHandlerFunction(KTMessagePort* port, KTData* data)
{
    auto* device = static_cast<KTBridgeAudioDevice*>(KTClientDeviceForPort(port));
    if (!device || !data || data->getLength() > KTBridge2MaximumMessageSize)
        return nullptr;
    KTBridge2Command command;
    // std::max turns a negative cycle size into 0 before the cast; -1 would otherwise wrap to
    // 4294967295.
    const KTBridge2DecodeResult result = KTDecodeBridge2Command(data->getBytes(), size_t(data->getLength()), &command,
        uint32_t(std::max(device->_sampleFramesPerCycle, 0)));
    if (result == KTBridge2DecodeBadVersion) {
        // exchange answers the earlier value, so among several messages of a wrong version only
        // the first posts the notification, until _resetClassState.
        if (!gBridgeVersionConflictReported.exchange(true))
            KTNotificationCenter::getDistributedCenter()->postNotification(
                KTSTR("KTBridgeAudioDeviceVersionConflictNotification"), device);
        return nullptr;
    }
    if (result != KTBridge2DecodeOK)
        return nullptr;
    KTData* reply = nullptr;
    // An exception thrown while a command is processed ends here, and the host gets no reply
    // instead of the receive thread being unwound.
    if (KTCatchException([&] { reply = device->processCommand(command); }))
        return nullptr;
    return reply;
}

KTData* KTBridgeAudioDevice::processCommand(const KTBridge2Command& command)
{
    if (!isAwake() || !_replyBuffer)
        return nullptr;
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    // A rate of 0 asks for nothing. The comparison keeps a steady stream of commands at the same
    // rate from making a request each time.
    if (command.sampleRate != 0.0 && manager->getSampleRate() != command.sampleRate && manager->getAudioDevice())
        manager->requestSampleRate(command.sampleRate);
    switch (command.type) {
    case KTBridge2CommandStop:
        // Lets playCommand drop the next 4 play commands in which the host does not play. Their
        // tempo, signature and cycle are still taken over, but no audio is processed for them.
        _stopSkipCount = 4;
        KTClientDeviceStopPlayback(manager);
        return nullptr;
    case KTBridge2CommandPlay: {
        // Taken before the work, so that _hostCycleDidEnd learns when the processing of this
        // command began.
        const double start = KTSystemTime();
        gLastPlayingSystemTime.store(start);
        gTransportPlaying.store(command.hostPlays);
        KTData* reply = playCommand(command);
        _hostCycleDidEnd(start);
        return reply;
    }
    case KTBridge2CommandNext:
        return nextCommand();
    case KTBridge2CommandMixerSetup:
        // Passed on as a request, because setupMixer belongs to the main thread and this is the
        // receive thread.
        manager->requestSetupMixer(command.trackMask, command.stereoMask, command.recordMask);
        return nullptr;
    case KTBridge2CommandRecord:
        gLastPlayingSystemTime.store(KTSystemTime());
        // Input that arrives while nothing plays is dropped.
        if (manager->isPlaying())
            recordCommand(command);
        return nullptr;
    case KTBridge2CommandTrackNames:
        KTNotificationCenter::getDistributedCenter()->postNotification(
            KTSTR("KTBridgeAudioDeviceNeedTrackNamesNotification"), this);
        return nullptr;
    default:
        return nullptr;
    }
}

KTData* KTBridgeAudioDevice::playCommand(const KTBridge2Command& command)
{
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    _latency.add(command.frameCount, command.sampleRate);
    KTAudioProcessor* previous = previousProcessor();
    // A different processor has not been given the host's values yet. Forgetting them makes the
    // comparisons below request again whatever differs from the defaults of HostState.
    if (previous != _hostState.mixer) {
        _hostState = HostState();
        _hostState.mixer = previous;
    }
    // Compared with the host's previous value, not with the engine's tempo, so a tempo changed on
    // the engine's side stays until the host sends a different one. A tempo of 0 is remembered but
    // not requested.
    if (command.tempo != _hostState.tempo) {
        if (command.tempo != 0.0)
            manager->requestTempo(command.tempo);
        _hostState.tempo = command.tempo;
    }
    if (command.signatureFirst != _hostState.signatureFirst || command.signatureSecond != _hostState.signatureSecond) {
        // A signature with 0 in either place is remembered but not requested.
        if (command.signatureFirst != 0 && command.signatureSecond != 0)
            manager->requestSignature(command.signatureFirst, command.signatureSecond);
        _hostState.signatureFirst = command.signatureFirst;
        _hostState.signatureSecond = command.signatureSecond;
    }
    if (command.cycleOn != _hostState.cycleOn || command.cycleStart != _hostState.cycleStart ||
        command.cycleEnd != _hostState.cycleEnd) {
        // When the host sends no cycle at all, the engine's own range is passed back and only the
        // cycle is switched off: with a range from beat 4 to 8 the request is 4, 8, false. A
        // missing time, or one without a valid beat, counts as 0.
        if (command.cycleOn || command.cycleStart != 0.0 || command.cycleEnd != 0.0) {
            KTTimeManagerRequestCycle(manager, command.cycleStart, command.cycleEnd, command.cycleOn);
        } else {
            KTAudioTimeStamp* start = manager->getCycleStartTime();
            KTAudioTimeStamp* end = manager->getCycleEndTime();
            KTTimeManagerRequestCycle(manager, start && start->isBeatValid() ? start->getBeat() : 0.0,
                end && end->isBeatValid() ? end->getBeat() : 0.0, false);
        }
        _hostState.cycleOn = command.cycleOn;
        _hostState.cycleStart = command.cycleStart;
        _hostState.cycleEnd = command.cycleEnd;
    }
    if (command.hostPlays && !manager->isPlaying()) {
        // The command that starts playback sets the index to 0 without adding its frames; later
        // ones add theirs. With 512 frames each, the blocks run at 0, 512 and 1024.
        KTClientDeviceStartPlayback(manager, command.songPosition);
        _timeStamp->reset();
        _timeStamp->setSampleIndex(0);
        // The check below gives up when the manager does not play yet, so without this wait the
        // first block could go unrendered.
        KTClientDeviceWaitUntilPlaying(manager, 10.0);
    } else {
        if (!command.hostPlays && _stopSkipCount > 0) {
            --_stopSkipCount;
            return nullptr;
        }
        const uint64_t index = _timeStamp->isSampleIndexValid() ? _timeStamp->getSampleIndex() : 0;
        _timeStamp->setSampleIndex(index + command.frameCount);
        _timeStamp->setBeat(command.songPosition);
        _timeStamp->setSystemTime(KTAudioTimeManager::getSystemTime());
    }
    // Emptied before the return below, so that a next command after it finds nothing instead of
    // channels of the previous block.
    _pendingCount = 0;
    _pendingRead = 0;
    if (!previous || !manager->isPlaying())
        return nullptr;
    // A return added below has to call KTInterruptLevelWillExit first, as the two existing ones
    // do.
    KTInterruptLevelWasEntered();
    // Set here for both paths above, since the one that starts playback has filled in only the
    // sample index.
    _timeStamp->setBeat(command.songPosition);
    _timeStamp->setSystemTime(KTAudioTimeManager::getSystemTime());
    manager->setCurrentTimeStamp(_timeStamp);
    myProcessBuffers(int32_t(command.frameCount));
    auto* mixer = dynamic_cast<KTAudioMixer*>(previous);
    if (!mixer || !mixer->isRunning()) {
        KTInterruptLevelWillExit();
        return nullptr;
    }
    collectChannels(mixer, command.trackMask);
    KTInterruptLevelWillExit();
    return nextCommand();
}

void KTBridgeAudioDevice::collectChannels(KTAudioMixer* mixer, uint32_t trackMask)
{
    const int32_t frames = _sampleFramesPerCycle;
    const int32_t last = std::min(mixer->getTrackCount() - 1, kExchangedTrackCount);
    for (int32_t t = 1; t <= last; ++t) {
        KTAudioMixerTrack* track = mixer->getTrackAtIndex(t);
        if (!track || track->isMuted() || !(trackMask & (1u << (t - 1))))
            continue;
        // Has to happen before the channels are sent, because nextCommand copies straight from the
        // track's output buffers.
        track->applyGainAndPanoramaToOutBuffers(0, frames);
        int32_t first = 0;
        int32_t count = frames;
        // Only the range that the source says it processed is sent; a track without a source sends
        // the whole cycle.
        if (KTAudioProcessor* source = track->getPreviousProcessor()) {
            const KTRange range = source->getProcessedSampleRange();
            first = range.location;
            count = range.length;
        }
        // Never beyond the track's buffers, whatever the source reports.
        first = std::clamp(first, 0, frames);
        // With 2048 frames, a range of 100 frames starting at 2000 is cut to 48, and one starting
        // beyond the end becomes 0 and is skipped.
        count = std::min(count, frames - first);
        if (count <= 0)
            continue;
        const int32_t channels = channelCountOf(track);
        // The size of the list bounds the loop too, so surplus channels are left out rather than
        // written past its end. The stored track index leaves out track 0, and nextCommand adds
        // the 1 back.
        for (int32_t j = 0; j < channels && _pendingCount < _pending.size(); ++j)
            _pending[_pendingCount++] = {t - 1, track->getOutChannelFirstIndex() + j, j, first, count};
    }
}

KTData* KTBridgeAudioDevice::nextCommand()
{
    if (!_replyBuffer || _pendingRead >= _pendingCount)
        return nullptr;
    auto* mixer = dynamic_cast<KTAudioMixer*>(previousProcessor());
    auto* bytes = reinterpret_cast<unsigned char*>(_replyBuffer->getBytes());
    KTBridge2ReplyWriter reply(bytes, kReplySize);
    while (_pendingRead < _pendingCount) {
        const PendingChannel& entry = _pending[_pendingRead];
        // Tells the host how many channels follow this one: with 5 entries the first block carries
        // 4 and the last 0.
        const int32_t pendingAfter = int32_t(_pendingCount - _pendingRead - 1);
        KTAudioMixerTrack* track =
            mixer && entry.trackIndex + 1 < mixer->getTrackCount() ? mixer->getTrackAtIndex(entry.trackIndex + 1) : nullptr;
        bool taken;
        if (!track) {
            // The mixer can have lost the track since the play command listed it. An empty block
            // takes its place, so the count of pending channels still runs down without a gap.
            taken = reply.appendBlock(pendingAfter, 0, 0, 0, 0, nullptr);
        } else {
            float** buffers = track->getOutBuffers();
            // Only channels 0 and 1 are looked up in the track's buffers; higher ones, and those
            // without a buffer, are sent from _silence, which needs no offset.
            const float* samples = entry.channel < 2 && buffers[entry.channel] ? buffers[entry.channel] + entry.firstFrame
                                                                               : nullptr;
            if (samples) {
                taken = reply.appendBlock(pendingAfter, entry.trackIndex, entry.channel, entry.firstFrame,
                    entry.frameCount, samples);
            } else {
                // A channel the track keeps no buffer for sounds silent.
                taken = entry.frameCount <= int32_t(_silence.size()) &&
                    reply.appendBlock(pendingAfter, entry.trackIndex, entry.channel, entry.firstFrame,
                        entry.frameCount, _silence.data());
            }
        }
        // The block did not fit, so _pendingRead stays on this entry and the next command begins
        // with it.
        if (!taken) {
            // One block larger than a reply can never be sent: it is left out.
            if (reply.getLength() == 0)
                ++_pendingRead;
            break;
        }
        ++_pendingRead;
    }
    // Reached with no bytes when the first entry was left out; the command after this one goes on
    // with the entry behind it.
    if (reply.getLength() == 0)
        return nullptr;
    // The same buffer serves each reply, so its content lasts only until the next one is written.
    _replyBuffer->setLength(reply.getLength());
    return _replyBuffer;
}

void KTBridgeAudioDevice::recordCommand(const KTBridge2Command& command)
{
    auto* mixer = dynamic_cast<KTAudioMixer*>(previousProcessor());
    // A block longer than the buffers made in loadDriver is dropped whole, not cut.
    if (!mixer || !mixer->isRunning() || command.frameCount > _recordBuffers[0].size())
        return;
    command.copyInputChannel(0, _recordBuffers[0].data());
    const bool second = command.inputChannelCount > 1;
    if (second)
        command.copyInputChannel(1, _recordBuffers[1].data());
    float* buffers[2] = {_recordBuffers[0].data(), second ? _recordBuffers[1].data() : nullptr};
    // Kept apart from _timeStamp, so that the position of recorded input does not disturb that of
    // the playing block.
    _recordTimeStamp->reset();
    _recordTimeStamp->setBeat(command.songPosition);
    const int32_t last = std::min(mixer->getTrackCount() - 1, kExchangedTrackCount);
    for (int32_t t = 1; t <= last; ++t) {
        if (!(command.recordMask & (1u << (t - 1))))
            continue;
        KTAudioMixerTrack* track = mixer->getTrackAtIndex(t);
        // Held to 2 because at most two input channels were copied above.
        const int32_t n = std::clamp(channelCountOf(track), 1, 2);
        float* given[2] = {buffers[0], buffers[1]};
        // A track with more channels than the input gets the first buffer twice: for a stereo
        // track and mono input 2 > 1 holds, so both sides record the same samples.
        if (uint32_t(n) > command.inputChannelCount)
            given[1] = given[0];
        mixer->takeSamplesAsynchronously(given, int32_t(command.frameCount), track->getInChannelFirstIndex(), n,
            _recordTimeStamp);
    }
}

void KTBridgeAudioDevice::myProcessBuffers(int32_t frames)
{
    // While hardware drives this device, its own cycle pulls the same processors through
    // processSamples; processing them here as well would advance them twice for one block.
    if (KTAudioDevice::isProcessingDisabled() || _isDrivenByHardware.load())
        return;
    _processBuffersForFrames(frames, true);
}
