/*
 * Renders this application's audio at the command of a host reached through two named message
 * ports. loadDriver makes the buffers, registers the client port, connects to the host's port and
 * waits for the host to send its position. After that receiveHandlerFunction checks each command,
 * and processCommand either passes a transport change to the time manager or renders a reply.
 * Changes made on this side go out through the request methods, which fill a zeroed 56-byte block
 * and share sendRequest. While _isQuerying is set, start and play commands get no reply.
 */
#include "KTAudio/Devices/KTReWire2AudioDevice.h"

#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Bridge/KTProcessBridgeMessages.h"
#include "KTAudio/Devices/KTClientDeviceSupport.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTSystem.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTMessagePort.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Threads/KTThread.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTNumber.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

KT_IMPLEMENT_CLASS(KTReWire2AudioDevice, KTAudioDevice)

namespace {

// 0 means that no count has been chosen yet; the setter's clamp starts at 1, so it can never store
// that mark itself.
std::atomic<int32_t> gReWire2MaxChannelCount{0};
std::atomic<float> gHostLatency{0.0f};
// -1 stands for not asked yet, 0 for no host found and 1 for a host found. The answer is kept
// until the port name prefix is set again.
std::atomic<int32_t> gHostQueryResult{-1};
std::atomic<bool> gVersionConflictReported{false};
std::mutex gPrefixMutex;
std::string gPortNamePrefix;

// Copying the bytes lets a field lie at any offset without alignment trouble. There is no bounds
// check here: callers rely on the length test in receiveHandlerFunction, and the furthest read,
// the 8-byte rate at 56, ends exactly at 64.
template <class T>
T readFieldAt(const unsigned char* bytes, size_t offset)
{
    T value;
    std::memcpy(&value, bytes + offset, sizeof(T));
    return value;
}

template <class T>
void writeFieldAt(unsigned char* bytes, size_t offset, T value)
{
    std::memcpy(bytes + offset, &value, sizeof(T));
}

// Returns a copy, so the lock is held only for the copying and a later change of the prefix cannot
// disturb a name being built.
std::string prefix()
{
    std::lock_guard<std::mutex> guard(gPrefixMutex);
    return gPortNamePrefix;
}

// Frames a reply can carry per channel: the buffer size.
int32_t replyLength(int32_t channels, int32_t frames)
{
    // Each channel takes two 4-byte words, a zero and its frame count, and then its samples as
    // 4-byte values. Two channels of 512 frames need 2 * (8 + 2048) = 4112 bytes; with 0 frames
    // only the 16 bytes of words remain.
    return channels * (8 + 4 * frames);
}

} // namespace

KTReWire2AudioDevice::KTReWire2AudioDevice()
{
    // This is also the limit playCommand holds the host to: a command for more frames is refused.
    _sampleFramesPerCycle = 2048;
}

void KTReWire2AudioDevice::initObject()
{
    KTPortClientAudioDevice::initObject();
    _outputChannelCount = getMaxChannelCount();
    _inputChannelCount = 0;
}

void KTReWire2AudioDevice::releaseObjects()
{
    // Unloading has to come before the base class releases its objects, because it still disposes
    // the device buffers and takes the time stamp back from the manager.
    if (isDriverLoaded())
        unloadDriver();
    // A load that found no host keeps the stamp it made.
    KTReleaseAndClear(_timeStamp);
    KTPortClientAudioDevice::releaseObjects();
}

//==============================================================================
// Class settings

void KTReWire2AudioDevice::setMaxChannelCount(int32_t count)
{
    gReWire2MaxChannelCount.store(std::clamp<int32_t>(count, 1, 256));
}

int32_t KTReWire2AudioDevice::getMaxChannelCount()
{
    int32_t count = gReWire2MaxChannelCount.load();
    if (count == 0) {
        // The default goes in only if the count is still 0. Should another thread set a count in
        // between, the exchange fails and the second load returns that thread's value.
        gReWire2MaxChannelCount.compare_exchange_strong(count, kDefaultMaxChannelCount);
        count = gReWire2MaxChannelCount.load();
    }
    return count;
}

void KTReWire2AudioDevice::setHostLatency(float milliseconds)
{
    gHostLatency.store(milliseconds / 1000.0f);
}

void KTReWire2AudioDevice::setPortNamePrefix(const char* text)
{
    std::lock_guard<std::mutex> guard(gPrefixMutex);
    gPortNamePrefix = text ? text : "";
    // The host is looked for again under the new names.
    gHostQueryResult.store(-1);
}

KTString* KTReWire2AudioDevice::getClientPortName()
{
    // The channel count is part of both port names, so client and host meet only when they use the
    // same maximum. With 8 channels and no prefix this gives KTReWire2AudioDeviceClient8.
    const std::string name = prefix() + "KTReWire2AudioDeviceClient" + std::to_string(getMaxChannelCount());
    return KTString::createWithCString(name.c_str());
}

KTString* KTReWire2AudioDevice::getHostPortName()
{
    const std::string name = prefix() + "KTReWire2AudioDeviceHost" + std::to_string(getMaxChannelCount()) + "_0";
    return KTString::createWithCString(name.c_str());
}

bool KTReWire2AudioDevice::hasReportedVersionConflict()
{
    return gVersionConflictReported.load();
}

bool KTReWire2AudioDevice::isMixerApplicationRunning()
{
    if (gHostQueryResult.load() < 0) {
        KTScopedAutoreleasePool pool;
        gHostQueryResult.store(KTMessagePort::connectToMessagePortWithName(getHostPortName()) ? 1 : 0);
    }
    return gHostQueryResult.load() == 1;
}

//==============================================================================
// Device operations

void KTReWire2AudioDevice::setupFromDefaults()
{
}

KTString* KTReWire2AudioDevice::getName()
{
    return KTSTR("Rewire Slave");
}

KTList* KTReWire2AudioDevice::getSupportedSampleRates()
{
    KTList* rates = KTList::createWithObjects(nullptr);
    for (double rate : {22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0})
        rates->addObject(KTNumber::createWithDoubleValue(rate));
    return rates;
}

KTList* KTReWire2AudioDevice::getSupportedBufferSizes()
{
    return KTList::createWithObjects(KTNumber::createWithIntValue(getBufferSize()), nullptr);
}

bool KTReWire2AudioDevice::needsToBeReloadedAfterSettingSampleRate()
{
    return false;
}

int32_t KTReWire2AudioDevice::getDefaultBufferSize()
{
    return 2048;
}

int32_t KTReWire2AudioDevice::getMaximumInputChannelCount()
{
    return 0;
}

int32_t KTReWire2AudioDevice::getMaximumOutputChannelCount()
{
    return getMaxChannelCount();
}

int32_t KTReWire2AudioDevice::getInputChannelCount()
{
    return getMaxChannelCount();
}

int32_t KTReWire2AudioDevice::getOutputChannelCount()
{
    return getMaxChannelCount();
}

void KTReWire2AudioDevice::setInputChannelCount(int32_t)
{
    KTAssert(!"setInputChannelCount");
}

void KTReWire2AudioDevice::setOutputChannelCount(int32_t)
{
    KTAssert(!"setOutputChannelCount");
}

float KTReWire2AudioDevice::getHostLatency() const
{
    return gHostLatency.load();
}

//==============================================================================
// Loading

bool KTReWire2AudioDevice::isDriverLoaded()
{
    return _clientPort && _replyBuffer;
}

// Returns without an error when a port is missing, so isDriverLoaded tells whether loading worked.
// With a host it blocks the calling thread for half a second and then for up to ten more until the
// host has sent its position.
void KTReWire2AudioDevice::loadDriver()
{
    if (isDriverLoaded())
        return;
    {
        // The names, ports and data made in this block are let go when the pool ends; whatever
        // must outlive it is retained explicitly.
        KTScopedAutoreleasePool pool;
        _outputChannelCount = getMaxChannelCount();
        _createDeviceBuffers();
        KTReleaseAndClear(_timeStamp);
        _timeStamp = KTNewObject<KTAudioTimeStamp>();
        _timeStamp->setSampleIndex(0);
        _timeStamp->setSystemTime(KTAudioTimeManager::getSystemTime());
        // Made whole here, so that no play command allocates.
        KTReleaseAndClear(_replyBuffer);
        _replyBuffer = KTData::createWithSize(replyLength(_outputChannelCount, _sampleFramesPerCycle));
        _replyBuffer->retain();
        KTReleaseAndClear(_emptyReply);
        // Answers a play command when no source is running. All its words are zero, so each
        // channel states a frame count of 0.
        _emptyReply = KTData::createWithSize(replyLength(_outputChannelCount, 0));
        std::memset(_emptyReply->getBytes(), 0, size_t(_emptyReply->getLength()));
        _emptyReply->retain();
        KTDictionary* user = KTClientDeviceCreateUserDictionary(this);
        // The mode is changed before it is known whether a host exists, so the old one is kept to
        // be put back if either port is missing.
        const KTAudioTimeClientMode modeBefore = KTAudioTimeManager::getTimeManager()->getClientMode();
        KTAudioTimeManager::getTimeManager()->setClientMode(3);
        // The time stamp and both replies have to exist before this call. Once the port is
        // registered a command may arrive on its receive thread, and playCommand uses them without
        // a null check.
        KTMessagePort* client = KTMessagePort::registerMessagePortWithName(getClientPortName(),
            &KTReWire2AudioDevice::receiveHandlerFunction, 65536, 63, user);
        KTMessagePort* host = KTMessagePort::connectToMessagePortWithName(getHostPortName());
        if (!client || !host) {
            // Without the reply buffer isDriverLoaded stays false, so a later loadDriver starts
            // over instead of returning early.
            KTReleaseAndClear(_replyBuffer);
            KTReleaseAndClear(_emptyReply);
            // No host to be the client of.
            KTAudioTimeManager::getTimeManager()->setClientMode(modeBefore);
            return;
        }
        _clientPort = client;
        _clientPort->retain();
        _hostPort = host;
        _hostPort->retain();
    }
    unsigned char request[kRequestSize];
    std::memset(request, 0, sizeof request);
    // The word at offset 8 stays 0, which makes this the same message that requestStopPlaying
    // sends.
    writeFieldAt<int32_t>(request, 0, kRequestPlayState);
    writeFieldAt<int32_t>(request, 4, kVersion);
    sendRequest(request, true);
    KTThread::sleepCurrentThread(0.5);
    // The flag must go up before the question is sent. The host's position command clears it on
    // the receive thread, and raising it afterwards could wipe out a quick answer and leave the
    // loop below waiting its full ten seconds.
    _isQuerying.store(true);
    queryHostState();
    const double deadline = KTSystemTime() + 10.0;
    while (_isQuerying.load() && KTSystemTime() < deadline)
        KTThread::sleepCurrentThread(0.001);
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    if (_isQuerying.load()) {
        KTLog("Cannot query host state");
        KTScopedAutoreleasePool pool;
        KTAudioTimeStamp* start = KTAudioTimeStamp::createWithBeat(0.0);
        start->setSongTime(0.0);
        KTAudioTimeStamp* stop = KTAudioTimeStamp::createWithBeat(0.0);
        stop->setSongTime(0.0);
        manager->requestSetPlayRange(start, stop);
    }
    // Cleared after a timeout too, since processCommand would otherwise go on ignoring start and
    // play commands.
    _isQuerying.store(false);
    // Requests that the host's commands queued during the wait are taken up here, before observers
    // hear that the device is loaded.
    manager->_dequeueRequests();
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTReWire2AudioDeviceLoadedNotification"), this,
        nullptr, 3);
}

void KTReWire2AudioDevice::unloadDriver()
{
    KTScopedAutoreleasePool pool;
    // The ports are released ahead of the time stamp and replies that the command handling works
    // with.
    KTReleaseAndClear(_clientPort);
    KTReleaseAndClear(_hostPort);
    KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager();
    if (manager)
        manager->clearCurrentTimeStamp(_timeStamp);
    // Without its host the application is on its own again.
    if (manager && manager->getClientMode() == 3)
        manager->setClientMode(0);
    KTReleaseAndClear(_timeStamp);
    KTReleaseAndClear(_replyBuffer);
    KTReleaseAndClear(_emptyReply);
    _disposeDeviceBuffers();
}

//==============================================================================
// Requests

bool KTReWire2AudioDevice::sendRequest(unsigned char* request, bool retry)
{
    KTScopedAutoreleasePool pool;
    if (!_hostPort) {
        _hostPort = KTMessagePort::connectToMessagePortWithName(getHostPortName());
        if (!_hostPort)
            return false;
        _hostPort->retain();
    }
    KTData* data = KTData::createWithBytes(request, kRequestSize);
    KTMessagePort* port = _hostPort;
    if (!KTCatchException([port, data] { port->sendMessage(data, 2.0); }))
        return true;
    if (!retry)
        return false;
    KTReleaseAndClear(_hostPort);
    return sendRequest(request, false);
}

namespace {

// Clearing the whole block matters, because each request fills in only its own fields and the rest
// must go out as 0. The fields from offset 12 to 48 lie where processCommand reads them in a
// command; a command is longer by the sample rate at 56.
void prepareRequest(unsigned char* request, int32_t kind)
{
    std::memset(request, 0, KTReWire2AudioDevice::kRequestSize);
    writeFieldAt<int32_t>(request, 0, kind);
    writeFieldAt<int32_t>(request, 4, KTReWire2AudioDevice::kVersion);
}

} // namespace

bool KTReWire2AudioDevice::requestStartPlaying()
{
    unsigned char request[kRequestSize];
    prepareRequest(request, kRequestPlayState);
    writeFieldAt<int32_t>(request, 8, 1);
    return sendRequest(request, true);
}

bool KTReWire2AudioDevice::requestStopPlaying()
{
    unsigned char request[kRequestSize];
    prepareRequest(request, kRequestPlayState);
    return sendRequest(request, true);
}

bool KTReWire2AudioDevice::requestSetPlayPosition(double beat)
{
    unsigned char request[kRequestSize];
    prepareRequest(request, kRequestPlayPosition);
    // The host is never sent a beat below 0. For -2.5 this side's play range is moved to start at
    // 0 as well, with its stop kept, so that both applications begin at the same place.
    if (beat < 0.0) {
        beat = 0.0;
        KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
        manager->setPlayRange(KTAudioTimeStamp::createWithBeat(0.0), manager->getPlayRangeStopTime());
    }
    writeFieldAt<double>(request, 48, beat);
    return sendRequest(request, true);
}

bool KTReWire2AudioDevice::requestSetTempo(double bpm)
{
    unsigned char request[kRequestSize];
    prepareRequest(request, kRequestTempo);
    writeFieldAt<double>(request, 40, bpm);
    return sendRequest(request, true);
}

bool KTReWire2AudioDevice::requestSetSignature(int32_t numerator, int32_t denominator)
{
    unsigned char request[kRequestSize];
    prepareRequest(request, kRequestSignature);
    writeFieldAt<int32_t>(request, 12, numerator);
    writeFieldAt<int32_t>(request, 16, denominator);
    return sendRequest(request, true);
}

bool KTReWire2AudioDevice::requestSetCycle(double startBeat, double endBeat, bool on)
{
    unsigned char request[kRequestSize];
    prepareRequest(request, kRequestCycle);
    writeFieldAt<int32_t>(request, 20, on ? 1 : 0);
    // Each end is raised to 0 on its own, so a cycle from -4 to 8 goes out as 0 to 8.
    writeFieldAt<double>(request, 24, std::max(startBeat, 0.0));
    writeFieldAt<double>(request, 32, std::max(endBeat, 0.0));
    return sendRequest(request, true);
}

bool KTReWire2AudioDevice::queryHostState()
{
    unsigned char request[kRequestSize];
    prepareRequest(request, kRequestHostState);
    return sendRequest(request, true);
}

//==============================================================================
// Commands (the client port's receive thread)

KTData* KTReWire2AudioDevice::receiveHandlerFunction(KTMessagePort* port, KTData* data)
{
    auto* device = static_cast<KTReWire2AudioDevice*>(KTClientDeviceForPort(port));
    if (!device || !data)
        return nullptr;
    // The exact length is tested before any field is read; all reads in the command methods depend
    // on it.
    if (data->getLength() != kCommandSize)
        return nullptr;
    const auto* command = reinterpret_cast<const unsigned char*>(data->getBytes());
    if (readFieldAt<int32_t>(command, 4) != kVersion) {
        // exchange returns the former value, so only the first mismatch posts the notification,
        // even if several devices meet one at the same time. Later ones are dropped silently.
        if (!gVersionConflictReported.exchange(true))
            KTNotificationCenter::getDistributedCenter()->postNotification(
                KTSTR("KTReWire2AudioDeviceVersionConflictNotification"), device);
        return nullptr;
    }
    KTData* reply = nullptr;
    // An exception raised while a command is carried out ends here and does not reach the port's
    // receive thread; the host then gets no reply.
    if (KTCatchException([&] { reply = device->processCommand(command); }))
        return nullptr;
    return reply;
}

KTData* KTReWire2AudioDevice::processCommand(const unsigned char* command)
{
    if (!isAwake())
        return nullptr;
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    const double rate = readFieldAt<double>(command, 56);
    // A command of whatever type may carry the host's rate, and 0 means that it carries none. The
    // change is requested from the manager, and only when it differs and a device is set.
    if (rate != 0.0 && rate != manager->getSampleRate() && manager->getAudioDevice())
        manager->requestSampleRate(rate);
    switch (readFieldAt<int32_t>(command, 0)) {
    case kCommandStop:
        KTClientDeviceStopPlayback(manager);
        return nullptr;
    case kCommandSignature:
        manager->requestSignature(readFieldAt<int32_t>(command, 12), readFieldAt<int32_t>(command, 16));
        return nullptr;
    case kCommandTempo:
        manager->requestTempo(readFieldAt<double>(command, 40));
        return nullptr;
    case kCommandCycle:
        KTTimeManagerRequestCycle(manager, readFieldAt<double>(command, 24), readFieldAt<double>(command, 32),
            readFieldAt<int32_t>(command, 20) != 0);
        return nullptr;
    case kCommandSetPosition:
        manager->requestSetPlayRange(KTAudioTimeStamp::createWithBeat(readFieldAt<double>(command, 48)),
            manager->getPlayRangeStopTime());
        // This ends the wait in loadDriver and lets start and play commands through. The range
        // request comes first, so it has been made by the time loadDriver goes on.
        _isQuerying.store(false);
        return nullptr;
    case kCommandStart:
        if (_isQuerying.load())
            return nullptr;
        // A start command also asks for the first buffer, so once the transport is started it
        // continues as a play command.
        startCommand(command);
        [[fallthrough]];
    case kCommandPlay: {
        if (_isQuerying.load())
            return nullptr;
        // Taken after startCommand, so the time spent waiting for the transport does not count as
        // rendering.
        const double start = KTSystemTime();
        KTData* reply = playCommand(command);
        _hostCycleDidEnd(start);
        return reply;
    }
    default:
        return nullptr;
    }
}

void KTReWire2AudioDevice::startCommand(const unsigned char* command)
{
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    if (manager->isPlaying())
        return;
    _isQuerying.store(false);
    KTClientDeviceStartPlayback(manager, readFieldAt<double>(command, 48));
    // The sample count begins again at 0 before the first buffer, since playCommand carries on
    // from the index it finds in the stamp.
    _timeStamp->reset();
    _timeStamp->setSampleIndex(0);
    KTClientDeviceWaitUntilPlaying(manager, 10.0);
}

// The reply returned is one of the device's own two buffers, and the next play command may
// overwrite it. When no source is running the host still gets an answer, with 0 frames per
// channel.
KTData* KTReWire2AudioDevice::playCommand(const unsigned char* command)
{
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    const uint32_t frames = readFieldAt<uint32_t>(command, 8);
    const double rate = readFieldAt<double>(command, 56);
    // More frames than the device buffers hold are refused, not cut.
    if (frames > uint32_t(_sampleFramesPerCycle))
        return nullptr;
    _latency.add(frames, rate);
    // The index is read before the beat and system time are written, because the end of this
    // method counts on from it.
    const uint64_t previousIndex = _timeStamp->isSampleIndexValid() ? _timeStamp->getSampleIndex() : 0;
    _timeStamp->setBeat(readFieldAt<double>(command, 48));
    _timeStamp->setSystemTime(KTAudioTimeManager::getSystemTime());
    manager->setCurrentTimeStamp(_timeStamp);
    const int32_t channels = _outputChannelCount;
    KTData* reply = _emptyReply;
    KTAudioProcessor* previous = previousProcessor();
    if (previous && previous->isRunning() && _deviceOutputBuffers) {
        reply = _replyBuffer;
        // Within the size made at loading: nothing is allocated.
        reply->setLength(replyLength(channels, int32_t(frames)));
        _processBuffersForFrames(int32_t(frames), true);
        auto* bytes = reinterpret_cast<unsigned char*>(reply->getBytes());
        size_t at = 0;
        // Channels follow one another as whole blocks. With two channels of 512 frames the first
        // block starts at 0 and the second at 8 + 2048 = 2056.
        for (int32_t c = 0; c < channels; ++c) {
            writeFieldAt<int32_t>(bytes, at, 0);
            writeFieldAt<int32_t>(bytes, at + 4, int32_t(frames));
            std::memcpy(bytes + at + 8, _deviceOutputBuffers[c], 4 * size_t(frames));
            at += 8 + 4 * size_t(frames);
        }
    }
    // In this mode the stamp keeps nothing but a running sample count between buffers: after index
    // 1024 and 512 frames, the next cycle finds 1536.
    if (manager->getSynchronisationMode() == 2) {
        _timeStamp->reset();
        _timeStamp->setSampleIndex(previousIndex + frames);
    }
    return reply;
}
