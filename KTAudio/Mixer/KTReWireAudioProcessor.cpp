/*
 * Hosts ReWire devices as audio processors through a table of functions loaded from a shared
 * library at run time. The main thread opens the mixer, makes one processor per usable device, and
 * from a repeating timer lets the library idle and carries out what devices ask of the transport.
 * The audio thread fills an input block with position, tempo, loop and MIDI, drives the device,
 * and copies the channel buffers out. The class lock guards the device list and buffers, and a
 * lock in each processor guards its MIDI destinations. The audio thread takes both with tryLock,
 * so it gives up its turn instead of waiting. Devices must close before the mixer, and the mixer
 * before the processor list is released.
 */
#include "KTAudio/Mixer/KTReWireAudioProcessor.h"

#include "KTAudio/Base/KTAudioTimeEnvironment.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Bridge/KTProcessBridgeMessages.h"
#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTAudio/Midi/KTMidiEventPacket.h"
#include "KTAudio/Midi/KTMidiQueue.h"
#include "KTAudio/Midi/KTMidiQueueReader.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTLock.h"
#include "KTFoundation/Threads/KTMainLoop.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>

KT_IMPLEMENT_CLASS(KTReWireAudioProcessor, KTAudioProcessor)

namespace {

constexpr int kReaderCapacity = 256;

std::mutex gLibraryMutex;
std::string gLibraryPath;
// Set once a load has been attempted, whatever the outcome, so a failed load is not repeated on
// each call. setLibraryPath and _resetSubSystem clear it to allow another attempt.
bool gLibraryTried = false;
bool gLibraryLoaded = false;
Platform::ReWireMixerFunctions gMixerFunctions = {};

// Null means the devices have not been scanned yet. An empty list means a scan ran and yielded no
// processors, and getAllReWireAudioProcessors then returns that list without scanning again.
KTList* gProcessors = nullptr;
// Created on first need by the main-thread operations. Until then the audio thread treats the
// missing lock like a busy one and stays silent.
KTLock* gClassLock = nullptr;
bool gMixerOpen = false;
uint64_t gMixerIdleTimer = 0;
// The block size and rate last handed to the library for the whole mixer, as opposed to the
// per-processor copies. The setters compare against them to avoid telling the library the same
// thing once per processor.
int32_t gFrames = 0;
int32_t gRate = 0;
KTList* gMidiIdentifiers = nullptr;

// Loads the library at most once per path setting and remembers the answer. The mutex covers the
// whole attempt, so a second caller waits and then reads the finished result.
bool loadLibrary()
{
    std::lock_guard<std::mutex> guard(gLibraryMutex);
    if (gLibraryTried)
        return gLibraryLoaded;
    gLibraryTried = true;
    std::string path = gLibraryPath;
    if (path.empty()) {
        std::error_code ignored;
        // With no path set, the library is looked for beside the running executable. If the link
        // cannot be read, the error code form returns an empty path instead of throwing, and the
        // bare file name is left for the loader to resolve.
        path = (std::filesystem::read_symlink("/proc/self/exe", ignored).parent_path() / "ReWireMixer.so").string();
    }
    std::string missing;
    switch (Platform::loadReWireMixerLibrary(path, &gMixerFunctions, &missing)) {
    case Platform::ReWireLoaded:
        gLibraryLoaded = true;
        break;
    case Platform::ReWireCannotLoad:
        KTLog("unable to load the ReWire library");
        break;
    case Platform::ReWireEntryPointMissing:
        KTLog("the ReWire library lacks %s", missing.c_str());
        break;
    // An absent installation is an ordinary situation, so unlike the two failures above it leaves
    // no log entry.
    case Platform::ReWireNotInstalled:
        break;
    }
    return gLibraryLoaded;
}

// Returns the stamp's position in beats, or -1 when there is no stamp or it holds neither a beat
// nor a song time. Callers test for a negative result. With store set, a beat converted from song
// time is written back to the stamp, so later readers find it valid.
double beatOf(KTAudioTimeManager* manager, KTAudioTimeStamp* stamp, bool store)
{
    if (!stamp)
        return -1.0;
    if (stamp->isBeatValid())
        return stamp->getBeat();
    if (stamp->isSongTimeValid()) {
        const double beat = manager->getBeatForSongTime(stamp->getSongTime());
        if (store)
            stamp->setBeat(beat);
        return beat;
    }
    return -1.0;
}

int32_t toPPQ(double beat)
{
    // The clamp has to come before the cast, because converting a double outside the int32_t range
    // is undefined behaviour in C++.
    return int32_t(std::clamp(beat * Platform::kReWirePPQ, -2147483648.0, 2147483647.0));
}

} // namespace

// One MIDI destination: its queue and the reader that takes its packets on the audio thread.
struct KTReWireAudioProcessor::MidiDestination {
    KTString* name = nullptr;
    KTMidiQueue* queue = nullptr;
    KTMidiQueueReader reader;
    // Bus and channel packed as (bus << 4) | channel, taken from the bus description. It stays at
    // -1 when the name is not in the description, and feedMidi passes over such a destination.
    int32_t target = -1;
    ~MidiDestination()
    {
        // The reader was initialised on the queue, so it is freed while the queue is still held.
        reader.free();
        KTReleaseAndClear(queue);
        KTReleaseAndClear(name);
    }
};

//==============================================================================
// Attributes

KTReWireAttributes::KTReWireAttributes(int32_t frames, int32_t outputEventCapacity)
    : inputEvents(kInputEventCapacity), outputEvents(size_t(std::max(outputEventCapacity, 1)))
{
    // These defaults stand until processSamples finds valid values. Tempo is in thousandths of a
    // beat per minute, so 120000 is 120 BPM.
    input.frameCount = frames;
    input.songPosition = 0;
    input.tempo = 120000;
    input.signatureNumerator = 4;
    input.signatureDenominator = 4;
    input.loopStart = 0;
    input.loopEnd = 0;
    input.loopOn = 0;
    input.eventCapacity = kInputEventCapacity;
    // The library gets raw pointers into the two vectors, so neither may be resized while this
    // object is in use. The output capacity is raised to at least 1 above, which keeps its vector
    // from being empty.
    input.events = inputEvents.data();
    output.eventCapacity = int32_t(outputEvents.size());
    output.events = outputEvents.data();
}

KTReWireAttributes::~KTReWireAttributes() = default;

//==============================================================================
// Life

KTReWireAudioProcessor::~KTReWireAudioProcessor() = default;

void KTReWireAudioProcessor::initObject()
{
    KTAudioProcessor::initObject();
    _channelNames = KTNewObject<KTList>();
    _lock = KTNewObject<KTLock>();
}

void KTReWireAudioProcessor::releaseObjects()
{
    {
        // The destinations go first and under the lock, since feedMidi walks them on the audio
        // thread. The lock itself can be released only after this inner scope has let go of it.
        KTLockGuard guard(_lock);
        _destinations.clear();
    }
    KTReleaseAndClear(_channelNames);
    KTReleaseAndClear(_title);
    KTReleaseAndClear(_busDescription);
    KTReleaseAndClear(_midiQueues);
    KTReleaseAndClear(_lock);
    _attributes.reset();
    KTAudioProcessor::releaseObjects();
}

void KTReWireAudioProcessor::run()
{
    _isRunning = true;
}

void KTReWireAudioProcessor::stop()
{
    _isRunning = false;
}

void KTReWireAudioProcessor::willRun()
{
}

void KTReWireAudioProcessor::didStop()
{
}

KTString* KTReWireAudioProcessor::getTitle()
{
    return _title;
}

void KTReWireAudioProcessor::checkIndex(int32_t index)
{
    KTAssert(index >= 0 && index < kReWireAudioChannelCount);
}

//==============================================================================
// Class operations

void KTReWireAudioProcessor::setLibraryPath(const char* path)
{
    std::lock_guard<std::mutex> guard(gLibraryMutex);
    // A null path means the default location. Nothing is loaded here; clearing the flags makes the
    // next loadLibrary call try again with the new path.
    gLibraryPath = path ? path : "";
    gLibraryTried = false;
    gLibraryLoaded = false;
}

// Opens the mixer on the first call and builds the processor list; later calls return the same
// list. The list is created before anything can fail, so callers get an empty list when there is
// no audio device, no library or a refused open. A new attempt needs tryCloseReWireSubSystem or
// _resetSubSystem to release the list first.
KTList* KTReWireAudioProcessor::getAllReWireAudioProcessors()
{
    if (!gClassLock)
        gClassLock = KTNewObject<KTLock>();
    if (gProcessors)
        return gProcessors;
    KTAudioDevice* device = KTAudioDevice::_getDefaultDevice();
    gProcessors = KTNewObject<KTList>();
    gMixerOpen = false;
    if (!device || !loadLibrary())
        return gProcessors;
    gFrames = device->getBufferSize();
    gRate = int32_t(device->getSampleRate());
    const Platform::ReWireOpenInfo info = {gRate, gFrames};
    const int32_t result = gMixerFunctions.openMixer(&info);
    if (result == Platform::kReWireOK) {
        gMixerOpen = true;
        if (KTMainLoop* loop = KTMainLoop::getMainLoop())
            gMixerIdleTimer = loop->addTimer(kIdleInterval, true, &KTReWireAudioProcessor::idleTimeFunction, nullptr);
        int32_t count = 0;
        gMixerFunctions.getDeviceCount(&count);
        for (int32_t i = 0; i < count; ++i)
            if (KTReWireAudioProcessor* processor =
                    createWithIndexSampleRateAndSampleFrames(i, device->getSampleRate(), gFrames))
                gProcessors->addObject(processor);
    } else if (result == Platform::kReWireAnotherMixerRunning) {
        KTLog("Another VoVire Mixer application is already running");
    } else {
        KTLog("unable to open ReWire subsystem, error %d", result);
    }
    return gProcessors;
}

// Builds one processor from the device at this index, or returns null if the library, the device
// information or the opening fails. The result is autoreleased, so a caller that wants to keep it
// must hold it, as the processor list does.
KTReWireAudioProcessor* KTReWireAudioProcessor::createWithIndexSampleRateAndSampleFrames(int32_t index, double rate,
    int32_t frames)
{
    if (!loadLibrary())
        return nullptr;
    auto info = std::make_unique<Platform::ReWireDeviceInfo>();
    std::memset(info.get(), 0, sizeof *info);
    if (gMixerFunctions.getDeviceInfo(index, info.get()) != Platform::kReWireOK)
        return nullptr;
    // The name sits in a fixed-size array filled by the library. Ending it here keeps the string
    // functions below inside the array even if the library used every byte.
    info->name[Platform::kReWireNameSize - 1] = 0;
    // Devices whose name starts with these seven letters are left out. The test comes before
    // openDevice, so there is no handle to give back.
    if (std::strncmp(info->name, "Harmova", 7) == 0)
        return nullptr;
    int32_t handle = -1;
    const int32_t result = gMixerFunctions.openDevice(index, &handle);
    if (result != Platform::kReWireOK) {
        KTLog("unable to open ReWireDevice '%s', error %d", info->name, result);
        return nullptr;
    }
    if (!gClassLock)
        gClassLock = KTNewObject<KTLock>();
    KTLockGuard guard(gClassLock);
    KTReWireAudioProcessor* processor = KTNewObject<KTReWireAudioProcessor>();
    processor->autorelease();
    processor->_deviceHandle = handle;
    processor->_title = KTString::createWithCString(info->name);
    // The processor keeps its own reference, balanced by the release in releaseObjects.
    processor->_title->retain();
    // The count comes from the library, so it is limited to the range that checkIndex accepts. The
    // loops over channels in the rest of the class rely on this bound.
    processor->_channelCount = std::clamp(info->channelCount, 0, int32_t(kReWireAudioChannelCount));
    processor->_sampleFramesPerCycle = frames;
    processor->_sampleRate = double(int32_t(rate));
    processor->_maximumOutputEvents = std::max(info->maximumEventOutputCount, 1);
    processor->_attributes = std::make_unique<KTReWireAttributes>(frames, processor->_maximumOutputEvents);
    processor->_isOpen = true;
    for (int32_t c = 0; c < processor->_channelCount; ++c) {
        info->channelNames[c][Platform::kReWireChannelNameSize - 1] = 0;
        processor->_channelNames->addObject(KTString::createWithCString(info->channelNames[c]));
        // Stereo flags are kept per pair of channels, so channels 6 and 7 both look at bit 3. Each
        // bit is visited twice, which does no harm.
        if (Platform::isReWireBitSet(info->stereoPairs, c / 2))
            Platform::setReWireBit(processor->_stereoPairs, c / 2);
    }
    processor->allocateChannelBuffers(frames);
    return processor;
}

// Gives every channel a silent buffer and hands its address to the library's input block.
// Assigning can move a vector's storage, so the pointers must be renewed each time the size
// changes. The attributes must exist by the time of the call for the pointers to be set.
void KTReWireAudioProcessor::allocateChannelBuffers(int32_t frames)
{
    for (int32_t c = 0; c < _channelCount; ++c) {
        _channelBuffers[c].assign(size_t(std::max(frames, 1)), 0.0f);
        if (_attributes)
            _attributes->input.channelBuffers[c] = _channelBuffers[c].data();
    }
}

// Looks a processor up by exact title and waits for the class lock if needed. The result carries
// no extra reference, unlike that of the variant below.
KTReWireAudioProcessor* KTReWireAudioProcessor::getReWireAudioProcessorWithIdentifier(KTString* name)
{
    if (!gProcessors || !gClassLock || !name)
        return nullptr;
    KTLockGuard guard(gClassLock);
    for (int i = 0; i < gProcessors->getCount(); ++i) {
        auto* processor = static_cast<KTReWireAudioProcessor*>(gProcessors->getObjectAtIndex(i));
        if (processor->_title && processor->_title->isEqualTo(name))
            return processor;
    }
    return nullptr;
}

// Lookup for callers that must not block. Null can mean that no title matches or that the lock was
// busy, and the two cannot be told apart. A processor that is returned carries a reference the
// caller has to release.
KTReWireAudioProcessor* KTReWireAudioProcessor::_findReWireAudioProcessorWithIdentifierWithoutWaiting(
    KTString* name) noexcept
{
    if (!gProcessors || !gClassLock || !name || !gClassLock->tryLock())
        return nullptr;
    KTReWireAudioProcessor* found = nullptr;
    KTObject** processors = gProcessors->getBytes();
    for (int i = 0; i < gProcessors->getCount() && !found; ++i) {
        auto* processor = static_cast<KTReWireAudioProcessor*>(processors[i]);
        if (processor->_title && processor->_title->isEqualTo(name))
            found = processor;
    }
    // Retained before the lock goes, so closing the subsystem cannot free it under the caller.
    if (found)
        found->retain();
    gClassLock->unlock();
    return found;
}

// Closes the devices, then the mixer, and returns false at the first refusal. Devices closed
// before the refusal stay closed and are passed over on the next try, so the call can be repeated
// until it succeeds. The timer and the list are kept until the mixer has closed, so idling goes on
// after a refusal.
bool KTReWireAudioProcessor::tryCloseReWireSubSystem()
{
    if (!gMixerOpen) {
        KTReleaseAndClear(gProcessors);
        return true;
    }
    {
        KTLockGuard guard(gClassLock);
        for (int i = gProcessors->getCount() - 1; i >= 0; --i) {
            auto* processor = static_cast<KTReWireAudioProcessor*>(gProcessors->getObjectAtIndex(i));
            if (processor->_isOpen && !processor->tryCloseDevice())
                return false;
        }
    }
    int32_t ok = 0;
    if (gMixerFunctions.isCloseMixerOK(&ok) != Platform::kReWireOK || !ok)
        return false;
    if (gMixerFunctions.closeMixer() != Platform::kReWireOK)
        return false;
    gMixerOpen = false;
    if (gMixerIdleTimer) {
        if (KTMainLoop* loop = KTMainLoop::getMainLoop())
            loop->removeTimer(gMixerIdleTimer);
        gMixerIdleTimer = 0;
    }
    KTReleaseAndClear(gProcessors);
    return true;
}

// Drops the timer, the lists and the load state without making any close call to the library. The
// next getAllReWireAudioProcessors call starts again from loading.
void KTReWireAudioProcessor::_resetSubSystem()
{
    if (gMixerIdleTimer) {
        if (KTMainLoop* loop = KTMainLoop::getMainLoop())
            loop->removeTimer(gMixerIdleTimer);
        gMixerIdleTimer = 0;
    }
    KTReleaseAndClear(gProcessors);
    KTReleaseAndClear(gMidiIdentifiers);
    gMixerOpen = false;
    std::lock_guard<std::mutex> guard(gLibraryMutex);
    gLibraryTried = false;
    gLibraryLoaded = false;
}

// Collects the bus description keys of the processors in use and replaces the cached list. Sorting
// compares bytes, so capitals come before small letters and "Zeta" sorts ahead of "alpha".
void KTReWireAudioProcessor::updateMidiSendReWireIdentifiers()
{
    KTList* names = KTNewObject<KTList>();
    if (gProcessors) {
        for (int i = 0; i < gProcessors->getCount(); ++i) {
            auto* processor = static_cast<KTReWireAudioProcessor*>(gProcessors->getObjectAtIndex(i));
            if (!processor->isInUse())
                continue;
            if (KTDictionary* description = processor->getBusDescription()) {
                KTList* keys = description->getAllKeys();
                for (int k = 0; k < keys->getCount(); ++k)
                    names->addObject(keys->getObjectAtIndex(k));
            }
        }
    }
    std::vector<KTString*> sorted;
    for (int i = 0; i < names->getCount(); ++i)
        sorted.push_back(static_cast<KTString*>(names->getObjectAtIndex(i)));
    std::sort(sorted.begin(), sorted.end(),
        [](KTString* a, KTString* b) { return std::strcmp(a->getCString(), b->getCString()) < 0; });
    names->removeAllObjects();
    for (KTString* name : sorted)
        names->addObject(name);
    KTReleaseAndClear(gMidiIdentifiers);
    gMidiIdentifiers = names;
}

// Returns the cached names and builds them only if there are none. Later bus changes or channel
// activations show up after updateMidiSendReWireIdentifiers has run again.
KTList* KTReWireAudioProcessor::getCurrentMidiSendReWireIdentifiers()
{
    if (!gMidiIdentifiers)
        updateMidiSendReWireIdentifiers();
    return gMidiIdentifiers;
}

KTMidiQueue* KTReWireAudioProcessor::getReWireMidiInQueueForIdentifier(KTString* name)
{
    if (!gProcessors || !name)
        return nullptr;
    KTReWireAudioProcessor* owner = nullptr;
    const std::string text = name->getCString();
    for (int i = 0; i < gProcessors->getCount(); ++i) {
        auto* processor = static_cast<KTReWireAudioProcessor*>(gProcessors->getObjectAtIndex(i));
        if (!processor->isInUse() || !processor->_title)
            continue;
        const std::string title = processor->_title->getCString();
        // Identifiers made by getBusDescription end in the device title, so the owner is found by
        // suffix: "Lead Channel 1 - Synth" belongs to the device titled "Synth". The title must be
        // shorter than the identifier, so a bare title does not match. If several titles fit, the
        // last processor in the list wins.
        if (title.size() < text.size() && text.compare(text.size() - title.size(), title.size(), title) == 0)
            owner = processor;
    }
    return owner ? owner->getMidiInQueueForIdentifier(name) : nullptr;
}

// Timer callback for the main loop. It does the work the audio thread must hand over: transport
// requests, logging and bus changes. If the class lock is busy, that work is left for the next
// tick.
void KTReWireAudioProcessor::idleTimeFunction(void*)
{
    if (gMixerOpen)
        gMixerFunctions.idle();
    if (!gClassLock || !gProcessors || !gClassLock->tryLock())
        return;
    for (int i = 0; i < gProcessors->getCount(); ++i) {
        auto* processor = static_cast<KTReWireAudioProcessor*>(gProcessors->getObjectAtIndex(i));
        processor->carryOutOutputEvents();
        const int32_t dropped = processor->_droppedMidi.load();
        // The audio thread only counts drops. Comparing with the count last logged gives at most
        // one message per tick, however many packets were dropped in between.
        if (dropped != processor->_loggedDrops) {
            processor->_loggedDrops = dropped;
            KTLog("ignoring midi event @ sampleframe %d lastSampleFrame %d", processor->_lastDroppedFrame.load(),
                processor->_lastKeptFrame.load());
        }
        if (!processor->_isOpen)
            continue;
        if (processor->isInUse()) {
            // The pending flag is cleared only after getEventInfo succeeds, so a failed query is
            // tried again on the next tick. _busChanges then makes getBusDescription rebuild, and
            // the old queues go because their targets came from the previous layout.
            if (processor->_busChangesPending.load() &&
                gMixerFunctions.getEventInfo(processor->_deviceHandle, &processor->_attributes->eventInfo) ==
                    Platform::kReWireOK) {
                processor->_busChangesPending.store(false);
                processor->_busChanges = true;
                processor->dropMidiQueues();
                KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTReWireHasBusChangesNotification"),
                    processor);
            }
        } else {
            // A device with no active channels gets no cycles from the renderer, so it is driven
            // from here in mode -1: stopped, with no frames, no requested channels and no MIDI.
            processor->driveAudio(-1, 0);
        }
    }
    gClassLock->unlock();
}

//==============================================================================
// Channels

bool KTReWireAudioProcessor::isInUse() const noexcept
{
    // A processor counts as in use as soon as one activation bit is set.
    for (const std::atomic<uint32_t>& word : _activatedChannels)
        if (word.load(std::memory_order_relaxed))
            return true;
    return false;
}

bool KTReWireAudioProcessor::isChannelWithIndexActivated(int32_t index) const
{
    checkIndex(index);
    // Each word holds 32 channels, so index 37 is bit 5 of word 1.
    return (_activatedChannels[index / 32].load(std::memory_order_relaxed) >> (index % 32)) & 1u;
}

void KTReWireAudioProcessor::setChannelWithIndexActive(int32_t index, bool on)
{
    checkIndex(index);
    if (on)
        _activatedChannels[index / 32].fetch_or(1u << (index % 32));
    else
        _activatedChannels[index / 32].fetch_and(~(1u << (index % 32)));
}

void KTReWireAudioProcessor::setAllChannelActive(bool on) noexcept
{
    for (std::atomic<uint32_t>& word : _activatedChannels)
        word.store(on ? 0xFFFFFFFFu : 0u);
}

bool KTReWireAudioProcessor::isChannelWithIndexPartOfStereoChannel(int32_t index) const
{
    checkIndex(index);
    return Platform::isReWireBitSet(_stereoPairs, index / 2);
}

KTString* KTReWireAudioProcessor::getChannelNameAtIndex(int32_t index)
{
    // An index out of range yields null here, whereas the activation methods assert on it.
    if (index < 0 || index >= _channelNames->getCount())
        return nullptr;
    return static_cast<KTString*>(_channelNames->getObjectAtIndex(index));
}

//==============================================================================
// Audio settings (main thread)

void KTReWireAudioProcessor::setSampleFramesPerCycle(int32_t frames)
{
    if (!gClassLock)
        gClassLock = KTNewObject<KTLock>();
    // Holding the class lock keeps the audio thread out while the buffers are replaced; its cycles
    // are silent meanwhile.
    KTLockGuard guard(gClassLock);
    if (frames != _sampleFramesPerCycle) {
        _sampleFramesPerCycle = frames;
        allocateChannelBuffers(frames);
    }
    // The block size belongs to the whole mixer. The first processor to receive a new size passes
    // it on and updates gFrames, so the others find it equal and only resize their own buffers.
    if (frames != gFrames && gMixerOpen) {
        gFrames = frames;
        const int32_t result = gMixerFunctions.setAudioInfo(gRate, gFrames);
        if (result != Platform::kReWireOK)
            KTLog("unable to set audioInfo(sampleRate %d, sampleFrames %d), error %d", gRate, gFrames, result);
    }
}

void KTReWireAudioProcessor::setSampleRate(double sampleRate)
{
    if (!gClassLock)
        gClassLock = KTNewObject<KTLock>();
    KTLockGuard guard(gClassLock);
    // The library takes whole rates, so a fraction is cut off: 44100.5 becomes 44100. The
    // processor keeps the cut value too, so MIDI offsets are computed from the same rate the
    // library knows.
    const int32_t rate = int32_t(sampleRate);
    _sampleRate = double(rate);
    if (rate != gRate && gMixerOpen) {
        gRate = rate;
        const int32_t result = gMixerFunctions.setAudioInfo(gRate, gFrames);
        if (result != Platform::kReWireOK)
            KTLog("unable to set audioInfo(sampleRate %d, sampleFrames %d), error %d", gRate, gFrames, result);
    }
}

//==============================================================================
// Rendering (audio thread)

void KTReWireAudioProcessor::processSamples(float**, float**, int32_t frames)
{
    // The main thread changes the device (buffers, closing) only under the
    // class lock; while it does, this cycle stays silent.
    if (!gClassLock || !gClassLock->tryLock()) {
        for (int32_t c = 0; c < _channelCount; ++c)
            std::fill(_channelBuffers[c].begin(), _channelBuffers[c].end(), 0.0f);
        return;
    }
    // The channel buffers are shared by every channel request in a cycle. The first request drives
    // the device; later ones carry the same stamp, fail the test below and leave the rendered
    // samples as they are.
    KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager();
    KTAudioTimeStamp* stamp = manager ? manager->getCurrentTimeStamp() : nullptr;
    // A cycle is told apart by its system time, or by its sample index where a
    // device (the offline one) stamps every cycle with the same system time.
    const double systemTime = stamp && stamp->isSystemTimeValid() ? stamp->getSystemTime() : -1.0;
    const uint64_t sampleIndex = stamp && stamp->isSampleIndexValid() ? stamp->getSampleIndex() : ~uint64_t(0);
    if (_isOpen && _attributes && stamp && (systemTime >= 0.0 || sampleIndex != ~uint64_t(0)) &&
        (systemTime != _lastSystemTime || sampleIndex != _lastSampleIndex)) {
        Platform::ReWireDriveAudioInput& in = _attributes->input;
        double beat = beatOf(manager, stamp, true);
        // Without a usable beat on the stamp, the start of the play range serves as position, and
        // if that has none either, 0. This fallback beat is not stored on its stamp.
        if (beat < 0.0)
            beat = beatOf(manager, manager->getPlayRangeStartTime(), false);
        const int32_t position = beat < 0.0 ? 0 : toPPQ(beat);
        in.songPosition = position;
        if (KTAudioTimeEnvironment* environment = manager->getCurrentTimeEnvironment()) {
            // Tempo and signature are overwritten only when valid, so otherwise the device keeps
            // seeing the values of the previous cycle.
            if (environment->isTempoValid())
                in.tempo = int32_t(environment->getTempo() * 1000.0);
            if (environment->isTimeSignatureValid()) {
                in.signatureNumerator = environment->getTimeSignatureNumerator();
                in.signatureDenominator = environment->getTimeSignatureDenominator();
            }
        }
        const double loopStart = beatOf(manager, manager->getCycleStartTime(), false);
        const double loopEnd = beatOf(manager, manager->getCycleEndTime(), false);
        if (loopStart > 0.0)
            in.loopStart = toPPQ(loopStart);
        if (loopEnd > 0.0)
            in.loopEnd = toPPQ(loopEnd);
        in.loopOn = manager->getCycleMode() == 1 ? 1 : 0;
        int32_t mode = 0;
        if (manager->isPlaying()) {
            mode = 1;
            // A position that moves backwards during playback, say from 30000 to 0, is a jump.
            // Clearing _isStarted makes driveAudio announce a fresh start instead of a
            // continuation.
            if (position < _lastPosition)
                _isStarted = false;
        }
        driveAudio(mode, frames);
        _lastSystemTime = systemTime;
        _lastSampleIndex = sampleIndex;
        _lastPosition = position;
    }
    gClassLock->unlock();
}

void KTReWireAudioProcessor::processSamplesForChannelWithAudioFormat(float** buffers, int32_t channel,
    KTAudioChannelFormat format, int32_t frames) noexcept
{
    // The frame count is kept within the size the channel buffers were allocated for.
    frames = std::clamp(frames, 0, _sampleFramesPerCycle);
    processSamples(nullptr, nullptr, frames);
    // Format 2 delivers two neighbouring channels: channel 6 fills buffers[0] from 6 and
    // buffers[1] from 7. Other formats deliver one. A channel the device lacks gives silence, and
    // a null target is passed over.
    for (int32_t k = 0; k < (format == 2 ? 2 : 1); ++k) {
        const int32_t c = channel + k;
        if (!buffers || !buffers[k])
            continue;
        if (c >= 0 && c < _channelCount && _channelBuffers[c].size() >= size_t(frames))
            std::memcpy(buffers[k], _channelBuffers[c].data(), size_t(frames) * sizeof(float));
        else
            std::fill(buffers[k], buffers[k] + frames, 0.0f);
    }
}

// Runs one cycle of the device. Mode 1 means playing, 0 stopped but still rendering, and -1 an
// idle call without channels or MIDI. On failure every channel buffer is silenced, so the previous
// cycle is not heard again.
void KTReWireAudioProcessor::driveAudio(int32_t mode, int32_t frames) noexcept
{
    if (!_attributes || !gLibraryLoaded)
        return;
    Platform::ReWireDriveAudioInput& in = _attributes->input;
    Platform::ReWireDriveAudioOutput& out = _attributes->output;
    std::memset(in.requestedChannels, 0, sizeof in.requestedChannels);
    if (mode > 0) {
        // The first playing cycle after a stop or jump is sent as play mode 2 and the following
        // ones as 1.
        in.playMode = _isStarted ? 1 : 2;
        _isStarted = true;
    } else {
        _isStarted = false;
        in.playMode = 0;
    }
    if (mode >= 0)
        for (int32_t c = 0; c < _channelCount; ++c)
            if (isChannelWithIndexActivated(c))
                Platform::setReWireBit(in.requestedChannels, c);
    in.songPosition = std::max(in.songPosition, 0);
    in.loopStart = std::max(in.loopStart, 0);
    in.loopEnd = std::max(in.loopEnd, 0);
    in.frameCount = std::clamp(frames, 0, _sampleFramesPerCycle);
    // Both blocks are reused from cycle to cycle, so the event counts and served bits must be
    // cleared or old events and channels would be taken for new ones.
    in.eventCount = 0;
    out.eventCount = 0;
    std::memset(out.servedChannels, 0, sizeof out.servedChannels);
    if (mode >= 0)
        feedMidi(in.frameCount);
    int32_t result = 666;
    // This method is noexcept, so an exception leaving the library would end the process. It is
    // caught and handled as a failed cycle.
    try {
        result = gMixerFunctions.driveAudio(_deviceHandle, &in, &out);
    } catch (...) {
        result = 666;
    }
    if (result != Platform::kReWireOK) {
        for (int32_t c = 0; c < _channelCount; ++c)
            std::fill(_channelBuffers[c].begin(), _channelBuffers[c].end(), 0.0f);
        return;
    }
    // A channel the library did not mark as served may still hold samples from an earlier cycle,
    // so it is silenced.
    for (int32_t c = 0; c < _channelCount; ++c)
        if (!Platform::isReWireBitSet(out.servedChannels, c))
            std::fill(_channelBuffers[c].begin(), _channelBuffers[c].end(), 0.0f);
    if (isInUse())
        queueOutputEvents();
}

// Moves waiting MIDI from each destination's reader into the input block. If the main thread holds
// the lock to change destinations, nothing is read and the events wait for a later cycle.
void KTReWireAudioProcessor::feedMidi(int32_t frames) noexcept
{
    if (frames <= 0 || !_lock->tryLock())
        return;
    KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager();
    KTAudioTimeStamp* stamp = manager ? manager->getCurrentTimeStamp() : nullptr;
    if (stamp && stamp->isSystemTimeValid() && !_destinations.empty()) {
        Platform::ReWireDriveAudioInput& in = _attributes->input;
        const double now = stamp->getSystemTime();
        for (std::unique_ptr<MidiDestination>& destination : _destinations) {
            if (destination->target < 0)
                continue;
            KTMidiEventPacket* current = nullptr;
            bool dropping = false;
            int32_t offset = 0;
            int32_t lastOffset = 0;
            KTMidiEventPacket* packet = nullptr;
            while (KTMidiEvent* event = destination->reader.peekEvent(&packet)) {
                if (packet != current) {
                    current = packet;
                    const double frame = (packet->getTimestamp() - now) * _sampleRate;
                    // A packet's time becomes a frame within this block. At 44100 Hz and 512
                    // frames, a packet 0.01 s ahead lands on frame 441, one 0.02 s ahead is pulled
                    // back from 882 to 511, and a late one goes to frame 0.
                    offset = int32_t(std::clamp(frame, 0.0, double(frames - 1)));
                    // Offsets for one destination must not run backwards. After a packet at frame
                    // 300, one at 120 is dropped whole and counted once, and 300 stays the mark
                    // for the next packet.
                    dropping = offset < lastOffset;
                    if (dropping) {
                        _lastDroppedFrame.store(offset);
                        _lastKeptFrame.store(lastOffset);
                        _droppedMidi.fetch_add(1);
                    } else {
                        lastOffset = offset;
                    }
                }
                if (!dropping && !event->isSystemExclusive()) {
                    // A full block leaves the rest for the next cycle.
                    if (in.eventCount >= in.eventCapacity)
                        break;
                    const uint8_t* bytes = event->getBytes();
                    const int length = event->getLength();
                    in.events[in.eventCount++] = Platform::makeReWireMidiEvent(offset, destination->target,
                        event->getStatus(), length > 1 ? bytes[1] : 0, length > 2 ? bytes[2] : 0);
                }
                // Reached for dropped and system exclusive events as well, so they are used up and
                // do not hold back the events behind them.
                destination->reader.skipEvent();
            }
        }
    }
    _lock->unlock();
}

// Passes the device's requests from the audio thread to the timer through a ring with one writer
// and one reader. When the ring is full, the rest of this cycle's events are given up instead of
// waiting.
void KTReWireAudioProcessor::queueOutputEvents() noexcept
{
    Platform::ReWireDriveAudioOutput& out = _attributes->output;
    const int32_t count = std::clamp(out.eventCount, 0, out.eventCapacity);
    for (int32_t i = 0; i < count; ++i) {
        const Platform::ReWireEvent& event = out.events[i];
        if (event.type == Platform::kReWireBusChangesEvent) {
            // Bus changes need no payload, so they become a flag and take no slot in the ring.
            // Several of them before the next tick merge into one rebuild.
            _busChangesPending.store(true);
            continue;
        }
        const uint32_t head = _requestHead.load(std::memory_order_relaxed);
        // Head and tail are running counters that are reduced only when indexing. Their unsigned
        // difference is the number of waiting events, even after the head has wrapped past zero.
        if (head - _requestTail.load(std::memory_order_acquire) >= _requests.size())
            break;
        _requests[head % _requests.size()] = event;
        // The release store publishes the slot written just above; the reader's acquire load of
        // the head pairs with it.
        _requestHead.store(head + 1, std::memory_order_release);
    }
}

void KTReWireAudioProcessor::carryOutOutputEvents()
{
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    uint32_t tail = _requestTail.load(std::memory_order_relaxed);
    while (tail != _requestHead.load(std::memory_order_acquire)) {
        // The event is copied before the tail moves on, because from then on the audio thread may
        // reuse the slot.
        const Platform::ReWireEvent event = _requests[tail % _requests.size()];
        _requestTail.store(++tail, std::memory_order_release);
        switch (event.type) {
        case Platform::kReWireRepositionEvent: {
            KTAudioTimeStamp* start = KTAudioTimeStamp::createWithBeat(double(event.words[0]) / Platform::kReWirePPQ);
            // During playback the new range is set between a stop and a play request, so the
            // transport restarts from it. Clearing _isStarted makes the device see a fresh start
            // as well.
            if (manager->isPlaying()) {
                manager->requestStop();
                manager->requestSetPlayRange(start, manager->getPlayRangeStopTime());
                manager->requestPlay(0);
                _isStarted = false;
            } else {
                manager->requestSetPlayRange(start, manager->getPlayRangeStopTime());
            }
            break;
        }
        case Platform::kReWireSignatureEvent:
            manager->requestSignature(event.words[0], event.words[1]);
            break;
        case Platform::kReWireTempoEvent:
            // Tempo arrives in thousandths, so 125500 asks for 125.5 BPM.
            manager->requestTempo(double(uint32_t(event.words[0])) / 1000.0);
            break;
        case Platform::kReWireLoopEvent:
            KTTimeManagerRequestCycle(manager, double(event.words[0]) / Platform::kReWirePPQ,
                double(event.words[1]) / Platform::kReWirePPQ, event.words[2] != 0);
            break;
        case Platform::kReWirePlayEvent:
            manager->requestPlay(0);
            break;
        case Platform::kReWireStopEvent:
            manager->requestStop();
            break;
        default:
            break;
        }
    }
}

//==============================================================================
// MIDI destinations (main thread)

void KTReWireAudioProcessor::dropMidiQueues()
{
    // The lock keeps feedMidi away while readers and queues are freed. Queues handed out earlier
    // are no longer fed to the device, so senders have to ask for new ones.
    KTLockGuard guard(_lock);
    _destinations.clear();
    KTReleaseAndClear(_midiQueues);
}

// Returns a dictionary from readable channel names to packed targets, rebuilt only after a bus
// change and cached otherwise. It is null until the first rebuild.
KTDictionary* KTReWireAudioProcessor::getBusDescription()
{
    if (_busChanges && _isOpen && _attributes) {
        KTDictionary* description = KTNewObject<KTDictionary>();
        {
            KTLockGuard guard(gClassLock);
            const char* title = _title ? _title->getCString() : "";
            for (int32_t bus = 0; bus < Platform::kReWireBusCount - 1; ++bus) {
                if (!Platform::isReWireBitSet(_attributes->eventInfo.usedBuses, bus))
                    continue;
                char busName[Platform::kReWireChannelNameSize] = {};
                if (gMixerFunctions.getEventBusInfo(_deviceHandle, bus, busName) != Platform::kReWireOK)
                    busName[0] = 0;
                busName[sizeof busName - 1] = 0;
                for (int32_t channel = 0; channel < 16; ++channel) {
                    char channelName[Platform::kReWireChannelNameSize] = {};
                    if (gMixerFunctions.getEventChannelInfo(_deviceHandle, bus, channel, channelName) != Platform::kReWireOK)
                        continue;
                    channelName[sizeof channelName - 1] = 0;
                    // A channel without a name is treated as not offered and gets no entry.
                    if (!channelName[0])
                        continue;
                    char key[256];
                    if (busName[0])
                        std::snprintf(key, sizeof key, "%s %s Channel %d - %s", busName, channelName, channel + 1, title);
                    else
                        std::snprintf(key, sizeof key, "%s Channel %d - %s", channelName, channel + 1, title);
                    // Bus 2 named "Keys" with channel index 4 named "Lead" on device "Synth" gives
                    // the key "Keys Lead Channel 5 - Synth" and the value (2 << 4) | 4 = 36. The
                    // text counts channels from 1, the value from 0.
                    description->setObjectForKey(KTNumber::createWithIntValue((bus << 4) | channel),
                        KTString::createWithCString(key));
                }
            }
        }
        _busChanges = false;
        // The library was queried before this lock is taken, so the audio thread misses MIDI only
        // during the short swap. Existing destinations are cleared with the old description,
        // because their targets were looked up in it.
        KTLockGuard guard(_lock);
        KTReleaseAndClear(_busDescription);
        _busDescription = description;
        _destinations.clear();
        KTReleaseAndClear(_midiQueues);
    }
    return _busDescription;
}

// Returns the queue for a name, creating it together with its destination on first use; later
// calls with that name get the same queue until the next bus change. An unknown name still gets a
// queue, but its target is -1 and its events are not sent.
KTMidiQueue* KTReWireAudioProcessor::getMidiInQueueForIdentifier(KTString* name)
{
    if (!name)
        return nullptr;
    KTLockGuard guard(_lock);
    if (!_midiQueues)
        _midiQueues = KTNewObject<KTDictionary>();
    if (auto* queue = dynamic_cast<KTMidiQueue*>(_midiQueues->getObjectForKey(name)))
        return queue;
    KTMidiQueue* queue = KTNewObject<KTMidiQueue>();
    queue->setCopiesOnReceipt(true);
    _midiQueues->setObjectForKey(queue, name);
    auto destination = std::make_unique<MidiDestination>();
    destination->name = name;
    name->retain();
    destination->queue = queue;
    destination->reader.init(queue, kReaderCapacity);
    auto* number = _busDescription ? dynamic_cast<KTNumber*>(_busDescription->getObjectForKey(name)) : nullptr;
    destination->target = number ? number->getIntValue() : -1;
    _destinations.push_back(std::move(destination));
    return queue;
}

//==============================================================================
// Panel application and closing (main thread)

bool KTReWireAudioProcessor::isPanelApplicationRunning()
{
    int32_t launched = 0;
    // A closed device or a failed query counts as not running.
    return _isOpen && gMixerFunctions.isPanelAppLaunched(_deviceHandle, &launched) == Platform::kReWireOK && launched;
}

void KTReWireAudioProcessor::launchPanelApplication()
{
    if (!_isOpen || isPanelApplicationRunning())
        return;
    const int32_t result = gMixerFunctions.launchPanelApp(_deviceHandle);
    if (result != Platform::kReWireOK)
        KTLog("unable to launch panel application, error %d", result);
}

bool KTReWireAudioProcessor::tryQuitPanelApplication()
{
    // With no panel running there is nothing to quit, which counts as success and lets
    // tryCloseDevice go on.
    if (!isPanelApplicationRunning())
        return true;
    const int32_t result = gMixerFunctions.quitPanelApp(_deviceHandle);
    if (result != Platform::kReWireOK) {
        KTLog("unable to quit panel application, error %d", result);
        return false;
    }
    return true;
}

// Closes in a fixed order: quit the panel, ask whether closing is allowed, then close. A refusal
// at any step leaves _isOpen set, so the call can be repeated, and a device already closed reports
// success.
bool KTReWireAudioProcessor::tryCloseDevice()
{
    if (!_isOpen)
        return true;
    if (!tryQuitPanelApplication())
        return false;
    int32_t ok = 0;
    if (gMixerFunctions.isCloseDeviceOK(_deviceHandle, &ok) != Platform::kReWireOK || !ok)
        return false;
    if (gMixerFunctions.closeDevice(_deviceHandle) != Platform::kReWireOK)
        return false;
    _isOpen = false;
    return true;
}
