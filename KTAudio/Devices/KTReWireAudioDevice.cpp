/*
 * Serves a host over a process bridge with a command channel and a request channel. Static setters
 * leave the user's transport changes in one process-wide set of atomics, and the worker passes
 * them to the host when it is idle, one per turn. Host messages come in through handleMessage,
 * where a process message takes over the host's state, renders one cycle and sends the channels
 * back in as many messages as they need. Almost everything sent goes through sendAndWait, whose
 * result decides whether a user request is finished or stays pending.
 */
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

std::atomic<int32_t> gReWireMaxChannelCount{0};
// A key of 0 means that none was set, and the getters then choose one by channel count.
std::atomic<uint32_t> gReWireCommandKey{0};
std::atomic<uint32_t> gReWireRequestKey{0};

// The pending user requests: each value is stored before its flag is raised,
// and the worker clears a flag only after the host answered.
struct UserRequests {
    std::atomic<bool> start{false};
    std::atomic<bool> stop{false};
    std::atomic<bool> position{false};
    std::atomic<double> positionBeat{0.0};
    // The tempo has no flag of its own: 0.0 means that nothing is pending, and any other value is
    // the request itself.
    std::atomic<double> tempo{0.0};
    std::atomic<bool> signature{false};
    std::atomic<int32_t> numerator{4};
    std::atomic<int32_t> denominator{4};
    std::atomic<bool> cycle{false};
    std::atomic<double> cycleStart{0.0};
    std::atomic<double> cycleEnd{0.0};
    std::atomic<bool> cycleOn{false};
};

// The static setters run without a device, so the requests live here for the whole process. The
// language makes the first call's construction thread-safe.
UserRequests& userRequests()
{
    static UserRequests requests;
    return requests;
}

} // namespace

void KTReWireAudioDevice::initObject()
{
    KTRelayClientAudioDevice::initObject();
    _outputChannelCount = getMaxChannelCount();
    _inputChannelCount = 0;
}

//==============================================================================
// Class settings

void KTReWireAudioDevice::setMaxChannelCount(int32_t count)
{
    gReWireMaxChannelCount.store(std::clamp<int32_t>(count, 1, 256));
}

int32_t KTReWireAudioDevice::getMaxChannelCount()
{
    int32_t count = gReWireMaxChannelCount.load();
    if (count == 0) {
        gReWireMaxChannelCount.compare_exchange_strong(count, kDefaultMaxChannelCount);
        count = gReWireMaxChannelCount.load();
    }
    return count;
}

// A key set by hand wins. Otherwise a maximum of 2 channels uses a different pair of channels from
// all other counts, so changing the maximum can change which host channel is met.
uint32_t KTReWireAudioDevice::getCommandChannelKey()
{
    if (uint32_t key = gReWireCommandKey.load())
        return key;
    return getMaxChannelCount() == 2 ? fourCharacterCode("cr2c") : fourCharacterCode("crec");
}

uint32_t KTReWireAudioDevice::getRequestChannelKey()
{
    if (uint32_t key = gReWireRequestKey.load())
        return key;
    return getMaxChannelCount() == 2 ? fourCharacterCode("cr2s") : fourCharacterCode("cres");
}

void KTReWireAudioDevice::setChannelKeys(uint32_t command, uint32_t request)
{
    gReWireCommandKey.store(command);
    gReWireRequestKey.store(request);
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

// A request counts as pending until it was sent successfully, not just until the worker has picked
// it up.
bool KTReWireAudioDevice::hasPendingUserRequests()
{
    UserRequests& r = userRequests();
    return r.start.load() || r.stop.load() || r.position.load() || r.tempo.load() != 0.0 || r.signature.load() ||
        r.cycle.load();
}

//==============================================================================
// Device operations

KTString* KTReWireAudioDevice::getName()
{
    return KTSTR("Rewire Slave");
}

int32_t KTReWireAudioDevice::getMaximumOutputChannelCount()
{
    return getMaxChannelCount();
}

uint32_t KTReWireAudioDevice::getCommandKey()
{
    return getCommandChannelKey();
}

uint32_t KTReWireAudioDevice::getRequestKey()
{
    return getRequestChannelKey();
}

KTList* KTReWireAudioDevice::getClassSampleRates()
{
    // One list for the whole process, made empty on the first call; callers share it, so what one
    // of them adds the others see.
    static KTList* const rates = KTNewObject<KTList>();
    return rates;
}

int32_t KTReWireAudioDevice::getClientModeWhileLoaded()
{
    return 1;
}

void KTReWireAudioDevice::willLoadDriver()
{
    // The maximum may have been changed since initObject, so it is read again for each load.
    _outputChannelCount = getMaxChannelCount();
}

//==============================================================================
// The worker: the device's audio thread

void KTReWireAudioDevice::doIdleWork(KTProcessBridge& requests, double* lastFormatTime)
{
    if (sendPendingUserRequest(requests))
        return;
    if (KTSystemTime() - *lastFormatTime > 1.0) {
        std::vector<unsigned char> answer(4096);
        const int length = KTPrepareFormatAnswer(answer.data(), int(answer.size()), this, nullptr, nullptr);
        if (length > 0)
            sendAndWait(requests, answer.data(), length);
        *lastFormatTime = KTSystemTime();
    } else {
        KTThread::sleepCurrentThread(0.005);
    }
}

// Tries the first pending request in a fixed order and returns true even if sending failed, so the
// caller comes back to it on a later turn. With a stop and a tempo both pending, one call sends
// the stop and, once that succeeded, the next sends the tempo.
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
        // If 120 was sent and 125 was stored during the wait, the exchange finds 125 where it
        // expects 120 and leaves it for the next call. If nothing changed, 120 becomes 0.0 and the
        // request is done.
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
        takeHostStart(message);
        break;
    case KTBridgeHostMessageStop:
        manager->requestStop();
        break;
    case KTBridgeHostMessageProcess:
        processCycle(requests, message);
        break;
    case KTBridgeHostMessageTimeMap:
        // Fragments are collected even while the transfer is switched off; only the finished list
        // is then not passed on.
        if (KTList* map = collectTimeMapFragment(message, false))
            if (manager->isTimeMapTransferEnabled())
                manager->requestSetTimeMapObjects(map);
        break;
    default:
        break;
    }
}

// Takes the host's state first, renders second and asks for the resulting changes last, after the
// reply has gone out, so the host does not wait for them.
void KTReWireAudioDevice::processCycle(KTProcessBridge& requests, const KTBridgeHostMessage& message)
{
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    const HostChanges changes = takeHostState(message);
    advanceTimeStamp(message.songPosition);

    KTAudioProcessor* previous = previousProcessor();
    if (previous && previous->isRunning()) {
        // A host that states no rate sends nothing above 0 here, and the check is skipped.
        if (message.hostSampleRate > 0.0)
            KTValidateSampleRate(manager, this, message.hostSampleRate);
        _processBuffers();
        sendOutputChannels(requests, manager->isTimeMapTransferEnabled(), message.echo[0], message.echo[1]);
    } else {
        // With no running source the host still gets a reply, one without channel blocks that
        // returns its two echo words.
        KTBridgeCycleReplyWriter reply(_replyBuffer.data(), int(_replyBuffer.size()), message.echo[0],
            message.echo[1], manager->isTimeMapTransferEnabled(), nullptr);
        sendAndWait(requests, _replyBuffer.data(), reply.getLength());
    }

    requestHostChanges(changes);
}

// Packs as many channels into a message as fit and starts another for the rest. If three fit,
// eight channels go out as 3, 3 and 2. Each message repeats the echo words, and without device
// buffers nothing is sent.
void KTReWireAudioDevice::sendOutputChannels(KTProcessBridge& requests, bool takesTimeMap, int32_t echo0,
    int32_t echo1)
{
    const int channels = _outputChannelCount;
    const int frames = _sampleFramesPerCycle;
    int channel = 0;
    while (channel < channels && _deviceOutputBuffers) {
        KTBridgeCycleReplyWriter reply(_replyBuffer.data(), int(_replyBuffer.size()), echo0, echo1, takesTimeMap,
            nullptr);
        // The channel number is tested first, so the buffer array is never read past its last
        // channel. A block that is not taken leaves channel unchanged, and the next message begins
        // with it.
        while (channel < channels && !reply.isFull() &&
            reply.appendBlock(channel, 0, frames, _deviceOutputBuffers[channel]))
            ++channel;
        // A single channel larger than a message cannot be sent at all.
        if (reply.getBlockCount() == 0)
            break;
        // After a failed send the remaining channels of this cycle are dropped, so the worker does
        // not wait again for each of them.
        if (!sendAndWait(requests, _replyBuffer.data(), reply.getLength()))
            break;
    }
}
