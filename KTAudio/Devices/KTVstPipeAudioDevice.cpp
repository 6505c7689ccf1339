/*
 * Serves a VST host over a message pipe. Host messages go through handleMessage(), a process
 * message renders the mixer, and the tracks' output channels go back in one or more replies. A
 * mixer setup message becomes bit masks handed to the time manager, and setupMixer() with
 * configureMixer() turns such masks into channel assignments. Host input is copied into the
 * device's own buffers and passed to the mixer for one track, while doIdleWork() reports play
 * state and format. willLoadDriver() has to run before messages are handled, because it creates
 * the input time stamp and sizes those buffers.
 */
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
#include "KTFoundation/Strings/KTSystemText.h"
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

// Zero in either key means that none was set, and the getters then fall back to their built-in
// codes.
std::atomic<uint32_t> gPipeCommandKey{0};
std::atomic<uint32_t> gPipeRequestKey{0};
// Guards the path and its flag, which setApplicationPath() writes and the worker reads through
// applicationPath() when it reports the format.
std::mutex gPathMutex;
std::string gApplicationPath;
// Separates a path not looked up yet from one whose lookup failed and left it empty, so that a
// failed lookup isn't repeated for every format report.
bool gApplicationPathSet = false;

// Reads the /proc/self/exe link on first use and keeps the result. The error_code overload reports
// a failed read without throwing; the path then stays empty and callers get null.
KTString* applicationPath()
{
    std::lock_guard<std::mutex> guard(gPathMutex);
    if (!gApplicationPathSet) {
        std::error_code error;
        const std::filesystem::path own = std::filesystem::read_symlink("/proc/self/exe", error);
        gApplicationPath = error ? "" : own.string();
        gApplicationPathSet = true;
    }
    return gApplicationPath.empty() ? nullptr : KTStringForSystemText(gApplicationPath);
}

// Ties freezing and unfreezing of a track's undo manager to a scope, so the two calls stay paired
// however the scope is left. A track without an undo manager is accepted and nothing is frozen.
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

// Track 1 maps to bit 0, track 32 to bit 31, and track 33 wraps round to bit 0 again. The track
// must be 1 or higher, since 0 would give a negative shift; the loops in configureMixer()
// therefore start at 1.
uint32_t bitOfTrack(int32_t track)
{
    return 1u << ((track - 1) % 32);
}

// Calls the setter on a change only, so repeating a layout leaves the track's recording state
// untouched.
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
    // Track 0 has no host slot, so a mixer with no other track has nothing to lay out. The
    // recording mode is reset here because this return skips the code at the end that would set
    // it.
    if (count <= 1) {
        if (mixer->getRecordingMode() != QVAudioMixerNoRecording)
            mixer->setRecordingMode(QVAudioMixerNoRecording);
        return false;
    }
    bool recording = false;
    // First channel not yet given out. With tracks 1 to 3 active and only track 2 stereo, the
    // stereo pass gives track 2 channels 0 and 1, then the mono pass gives track 1 channel 2 and
    // track 3 channel 3, leaving next at 4.
    int32_t next = 0;
    // Stereo tracks first, then mono ones, each while the budget lasts.
    for (const int32_t width : {2, 1}) {
        for (int32_t k = 1; k < count; ++k) {
            const uint32_t bit = bitOfTrack(k);
            // Both passes visit the same tracks; comparing the stereo bit with the width makes a
            // track match in just one of them.
            if (!(active & bit) || bool(stereo & bit) != (width == 2))
                continue;
            KTAudioMixerTrack* track = mixer->getTrackAtIndex(k);
            if (next >= budget - width) {
                // Clearing the bit in the local mask hands the track to the last loop, which
                // treats it like one the host left inactive.
                active &= ~bit;
                continue;
            }
            FrozenUndo frozen(track);
            if (track->isMuted())
                track->setIsMuted(false);
            // The setters run only where something differs, so a repeated request with the same
            // masks doesn't reroute tracks that are already in place.
            if (track->getOutChannelFirstIndex() != next || track->getOutChannelCount() != width ||
                track->isRoutedToMainOut())
                track->setOutChannel(next, width);
            // Input and output start at the same channel index; audioInput() relies on this when
            // it addresses a track's input by its first output channel.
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
        // Inactive tracks all point at the first channel not given out, channel 4 in the example
        // above, so none of them shares a channel with an active track.
        track->setOutChannel(next, 1);
        if (!track->isMuted()) {
            FrozenUndo frozen(track);
            track->setIsMuted(true);
            setRecording(track, false);
        }
    }
    // One recording track is enough to switch the whole mixer to track input recording.
    const QVAudioMixerRecordingMode mode = recording ? QVAudioMixerTrackInputRecording : QVAudioMixerNoRecording;
    if (mixer->getRecordingMode() != mode)
        mixer->setRecordingMode(mode);
    return recording;
}

//==============================================================================
// Construction and settings

void KTVstPipeAudioDevice::initObject()
{
    KTRelayClientAudioDevice::initObject();
    _outputChannelCount = kChannelCount;
    _inputChannelCount = kChannelCount;
    _nameLock = KTNewObject<KTLock>();
}

void KTVstPipeAudioDevice::releaseObjects()
{
    // The worker takes _nameLock in getArrangementName(), so the lock and the name may go only
    // once no other thread can still ask for the name.
    KTRelayClientAudioDevice::releaseObjects();
    KTReleaseAndClear(_nameLock);
    KTReleaseAndClear(_arrangementName);
}

uint32_t KTVstPipeAudioDevice::getCommandChannelKey()
{
    const uint32_t key = gPipeCommandKey.load();
    return key ? key : fourCharacterCode("cbmc");
}

uint32_t KTVstPipeAudioDevice::getRequestChannelKey()
{
    const uint32_t key = gPipeRequestKey.load();
    return key ? key : fourCharacterCode("cbms");
}

void KTVstPipeAudioDevice::setChannelKeys(uint32_t command, uint32_t request)
{
    gPipeCommandKey.store(command);
    gPipeRequestKey.store(request);
}

bool KTVstPipeAudioDevice::isMixerApplicationRunning()
{
    return KTProcessBridge::isServerRunning(getRequestChannelKey());
}

// Null clears the flag, so the next applicationPath() call looks the program's own file up again
// and overwrites whatever text was stored here.
void KTVstPipeAudioDevice::setApplicationPath(KTString* path)
{
    std::lock_guard<std::mutex> guard(gPathMutex);
    gApplicationPath = KTSystemTextForString(path);
    gApplicationPathSet = path != nullptr;
}

bool KTVstPipeAudioDevice::supportsAsynchronousInput()
{
    return true;
}

KTString* KTVstPipeAudioDevice::getName()
{
    return KTAudioLocalizedString("VST Bridge");
}

int32_t KTVstPipeAudioDevice::getMaximumOutputChannelCount()
{
    return kChannelCount;
}

void KTVstPipeAudioDevice::setArrangementName(KTString* name)
{
    KTLockGuard guard(_nameLock);
    // Names are compared by content as well as by pointer, so an equal string leaves the stored
    // object in place.
    if (name == _arrangementName || (name && _arrangementName && name->isEqualTo(_arrangementName)))
        return;
    // The new name is retained before the old one is released, and the member is switched in
    // between, so it never points at a released string.
    if (name)
        name->retain();
    KTString* old = _arrangementName;
    _arrangementName = name;
    if (old)
        old->release();
}

KTString* KTVstPipeAudioDevice::getArrangementName()
{
    KTLockGuard guard(_nameLock);
    if (!_arrangementName)
        return nullptr;
    // The retain has to happen under the lock: otherwise setArrangementName() could release the
    // last reference between reading the pointer and retaining it.
    _arrangementName->retain();
    _arrangementName->autorelease();
    return _arrangementName;
}

bool KTVstPipeAudioDevice::setupMixer(uint32_t activeMask, uint32_t stereoMask, uint32_t recordMask)
{
    // The cast gives null when nothing or something other than a mixer is connected, and
    // configureMixer() answers null with false.
    return configureMixer(activeMask, stereoMask, recordMask, kChannelCount,
        dynamic_cast<KTAudioMixer*>(previousProcessor()));
}

// Undoes a host layout by unmuting the tracks and ending recording. Unlike configureMixer() it
// starts at track 0, and it leaves the channel assignments as they are.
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

// Loading

uint32_t KTVstPipeAudioDevice::getCommandKey()
{
    return getCommandChannelKey();
}

uint32_t KTVstPipeAudioDevice::getRequestKey()
{
    return getRequestChannelKey();
}

KTList* KTVstPipeAudioDevice::getClassSampleRates()
{
    // One empty list is created on the first call and shared by all later ones, so callers mustn't
    // release it.
    static KTList* const rates = KTNewObject<KTList>();
    return rates;
}

void KTVstPipeAudioDevice::willLoadDriver()
{
    _outputChannelCount = kChannelCount;
    _inputChannelCount = kChannelCount;
    // Drops a time stamp still held from an earlier load before a new one replaces it.
    KTReleaseAndClear(_inputTimeStamp);
    _inputTimeStamp = KTNewObject<KTAudioTimeStamp>();
    // Starting from false makes the first idle pass report a transport that is already playing.
    _reportedPlaying = false;
    _echo[0] = _echo[1] = 0;
    std::memset(_channelTable, 0, sizeof _channelTable);
    // audioInput() gives its block reader the same _sampleFramesPerCycle as its limit, so a block
    // fits here without allocating on the audio thread. The buffer size must not grow while the
    // driver is loaded.
    for (std::vector<float>& buffer : _inputBuffers)
        buffer.assign(size_t(_sampleFramesPerCycle), 0.0f);
}

void KTVstPipeAudioDevice::didUnloadDriver()
{
    KTReleaseAndClear(_inputTimeStamp);
}

int KTVstPipeAudioDevice::getStopBacklog()
{
    return kStopBacklog;
}

//==============================================================================
// The worker: the device's audio thread

void KTVstPipeAudioDevice::doIdleWork(KTProcessBridge& requests, double* lastFormatTime)
{
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    // A transport in synchronisation mode 2 is reported to the host as not playing.
    const bool playing = manager->isPlaying() && manager->getSynchronisationMode() != 2;
    if (playing != _reportedPlaying) {
        unsigned char answer[KTBridgeUserAnswerSize];
        KTSetUserAnswerPlay(KTPrepareUserAnswer(answer, KTBridgeUserRequestPlayState), playing);
        // The new state counts as reported only after the whole message went out and an answer
        // came back. Otherwise _reportedPlaying keeps its old value and the next idle pass tries
        // again.
        if (requests.sendData(answer, sizeof answer) == int(sizeof answer) &&
            requests.receiveData(_messageBuffer.data(), int(_messageBuffer.size()),
                KTProcessBridge::kAnswerTimeoutMilliseconds) > 0)
            _reportedPlaying = playing;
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
        // Keeps the idle loop from spinning. The other branches normally spend their time waiting
        // for an answer.
        KTThread::sleepCurrentThread(0.005);
    }
}

void KTVstPipeAudioDevice::handleMessage(KTProcessBridge& requests, const KTBridgeHostMessage& message)
{
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    switch (message.type) {
    case KTBridgeHostMessageStart:
        takeHostStart(message);
        break;
    case KTBridgeHostMessageStop:
        // Processing stays paused until the next process or audio input message lifts it again.
        manager->setDefaultDevicePausedProcessing(true);
        manager->requestStop();
        // audioInput() drops input while this is false, so blocks arriving after the stop don't
        // reach a track.
        _hostState.playing = false;
        break;
    case KTBridgeHostMessageProcess:
        processCycle(requests, message);
        break;
    case KTBridgeHostMessageAudioInput:
        audioInput(message);
        break;
    case KTBridgeHostMessageMixerSetup: {
        // The first bytes of the table hold a channel count per slot: 0 is inactive, 1 mono, 2 or
        // more stereo. Counts of 2, 0, 1 give active 5 (bits 0 and 2) and stereo 1 (bit 0).
        std::memcpy(_channelTable, message.bytes + 16, kChannelTableSize);
        uint32_t active = 0;
        uint32_t stereo = 0;
        for (int k = 0; k < KTBridgeMixerSlotCount; ++k) {
            if (_channelTable[k] != 0)
                active |= 1u << k;
            if (_channelTable[k] >= 2)
                stereo |= 1u << k;
        }
        // The layout is requested rather than applied here, because setupMixer() belongs to the
        // main thread and this is the worker.
        manager->requestSetupMixer(active, stereo, message.recordMask);
        break;
    }
    case KTBridgeHostMessageTimeMap:
        // Nothing is requested for a fragment that doesn't yield a list.
        if (KTList* map = collectTimeMapFragment(message, true))
            manager->requestSetTimeMapObjects(map);
        break;
    default:
        break;
    }
}

// Renders one cycle and answers it. The host waits for the reply, so a reply goes out on both
// paths, even without a running mixer.
void KTVstPipeAudioDevice::processCycle(KTProcessBridge& requests, const KTBridgeHostMessage& message)
{
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    // Kept for sendTrackOutput(), which puts the pair into every reply of this cycle.
    _echo[0] = message.echo[0];
    _echo[1] = message.echo[1];
    manager->setDefaultDevicePausedProcessing(false);
    const HostChanges changes = takeHostState(message);

    // Paired with the exit call further down, so no early return may be added between the two.
    KTInterruptLevelWasEntered();
    advanceTimeStamp(message.songPosition);
    auto* mixer = dynamic_cast<KTAudioMixer*>(previousProcessor());
    if (mixer && mixer->isRunning()) {
        if (message.hostSampleRate > 0.0)
            KTValidateSampleRate(manager, this, message.hostSampleRate);
        _processBuffers();
    }
    // Asked again because the mixer may have stopped during the sample rate check or the
    // rendering.
    if (mixer && mixer->isRunning()) {
        sendTrackOutput(requests, mixer, manager->isTimeMapTransferEnabled());
    } else {
        KTBridgeCycleReplyWriter reply(_replyBuffer.data(), int(_replyBuffer.size()), message.echo[0],
            message.echo[1], manager->isTimeMapTransferEnabled(), nullptr);
        sendAndWait(requests, _replyBuffer.data(), reply.getLength(), true);
    }
    KTInterruptLevelWillExit();

    // Comes after the reply and outside the interrupt level, so acting on the host's changes
    // doesn't hold up its samples.
    requestHostChanges(changes);
}

void KTVstPipeAudioDevice::sendTrackOutput(KTProcessBridge& requests, KTAudioMixer* mixer, bool takesTimeMap)
{
    const int32_t count = mixer->getTrackCount();
    const int32_t frames = _sampleFramesPerCycle;
    for (int32_t t = 1; t <= 31; ++t) {
        KTAudioMixerTrack* track = t < count ? mixer->getTrackAtIndex(t) : nullptr;
        const bool sounds = track && !track->isMuted();
        // Counts go into entries 0 to 30 and first channels into entries 32 to 62. Track 3 with
        // two channels from channel 4 gives entry 2 the value 2 and entry 34 the value 4; a muted
        // or absent track gives 0 in both.
        _channelTable[t - 1] = sounds ? uint8_t(std::clamp(track->getOutChannelCount(), 0, 255)) : 0;
        _channelTable[31 + t] = sounds ? uint8_t(std::clamp(track->getOutChannelFirstIndex(), 0, 255)) : 0;
    }
    // Track t and its channel j live outside the reply loop, so the next reply carries on where a
    // full one stopped.
    int32_t t = 1;
    int32_t j = 0;
    bool sentAny = false;
    while ((t < count && t <= 31) || !sentAny) {
        KTBridgeCycleReplyWriter reply(_replyBuffer.data(), int(_replyBuffer.size()), _echo[0], _echo[1],
            takesTimeMap, _channelTable);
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
                // Trims the source's processed range to the cycle. With 512 frames, a range at 100
                // of length 500 becomes first 100 and length 412.
                first = std::clamp(range.location, 0, frames);
                length = std::clamp(range.length, 0, frames - first);
            }
            if (channel >= 0 && channel < _outputChannelCount && _deviceOutputBuffers &&
                _deviceOutputBuffers[channel]) {
                // When the block doesn't fit, j isn't advanced, so the same channel is tried again
                // in the next reply.
                if (!reply.appendBlock(channel, first, length, _deviceOutputBuffers[channel] + first))
                    break;
            }
            ++j;
        }
        // The host waits for a reply even when no track has channels to return.
        sendAndWait(requests, _replyBuffer.data(), reply.getLength(), true);
        sentAny = true;
        // A reply without blocks means no progress was made; stopping here keeps a block that
        // can't fit from looping forever.
        if (reply.getBlockCount() == 0)
            break;
    }
}

void KTVstPipeAudioDevice::audioInput(const KTBridgeHostMessage& message)
{
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    manager->setDefaultDevicePausedProcessing(false);
    auto* mixer = dynamic_cast<KTAudioMixer*>(previousProcessor());
    // Host channel 0 is track 1, hence the offset. Input is dropped unless that track exists and
    // both the host and the transport are playing.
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
    // A message without sample blocks leaves the mixer untouched.
    if (n == 0)
        return;
    // The first output channel also names the input channel, as configureMixer() starts both at
    // the same index.
    mixer->takeSamplesAsynchronously(channels, frames, track->getOutChannelFirstIndex(), n, _inputTimeStamp);
}
