/*
 * Runs a VST 2 effect or instrument as an audio processor: it loads the library, calls its entry
 * point and turns processor calls into dispatcher opcodes and function-pointer calls on the effect
 * it gets back. Calls in the other direction arrive at `audiomaster`, which finds the processor
 * through the pointer kept in `hostWord1`. `willRun` has to come before `processSamples`, because
 * it allocates the buffers a slice needs. Programs and banks leave and return as big-endian
 * records. The list of live instances, its lock and an idle timer are shared by the class and go
 * away with the last instance.
 */
#include "KTAudio/PlugIns/KTAudioVSTPlugIn.h"

#include "KTAudio/Base/KTAudioTimeEnvironment.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTAudio/PlugIns/KTAudioPlugInDescription.h"
#include "KTAudio/PlugIns/KTAudioPlugInHostDelegate.h"
#include "KTAudio/Processors/KTAudioProcessorEvent.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTByteOrder.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTLock.h"
#include "KTFoundation/Threads/KTMainLoop.h"
#include "KTFoundation/Threads/KTThread.h"
#include "KTFoundation/Values/KTData.h"
#include "Platform/PlugIns/PlatformPlugInLibrary.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

KT_IMPLEMENT_CLASS(KTAudioVSTPlugIn, KTAudioProcessor)

namespace {

// Class-level state (main thread, or the test tool).
std::map<std::string, void*>& libraryCache()
{
    // Keyed by the binary's system path. Nothing here removes an entry, so a library's code stays
    // loaded after its instances are gone and the next instance reuses the handle.
    static std::map<std::string, void*> cache;
    return cache;
}
// Tells a shell library which of its plug-ins is wanted. The entry point asks for it through
// `kKTVSTHostCurrentId`, so it has to be set before the entry runs, and it goes back to 0
// afterwards.
int32_t gCurrentShellID = 0;
KTList* gInstances = nullptr;
// Guards `gInstances` and also keeps idle calls apart from closing, program changes and most
// editor calls.
KTLock* gInstanceLock = nullptr;
uint64_t gIdleTimer = 0;
// Copy of the rectangle a plug-in reported last. The dispatcher hands out a pointer into the
// plug-in's own memory, so `hasEditor` reads this copy directly after its call.
KTVSTRect gLastEditorRect = {0, 0, 0, 0};
// Answers to calls that come without a processor (while an entry point runs).
KTVSTTimeInfo gSharedTimeInfo = {};
int gMouseCalls = 0;
char gDirectory[4096] = {};

// A bank of parameter records starts its first record at byte 156. A chunk bank has the chunk's
// size in bytes 156 to 159 and the chunk itself from 160. A program record is 56 bytes of header
// followed by 4 bytes for each parameter.
constexpr int32_t kBankHeaderSize = 156;
constexpr int32_t kChunkBankDataOffset = 160;
constexpr int32_t kProgramHeaderSize = 56;
constexpr int32_t kMaximumPrograms = 1 << 16;
constexpr int32_t kMaximumParameters = 1 << 16;
// Packs four characters with the first in the highest byte, so "CcnK" becomes 0x43636E4B and
// appears in reading order once `put32` writes it big-endian. The `uint8_t` casts keep a negative
// `char` from spreading its sign over the higher bytes.
constexpr uint32_t fourCC(const char (&code)[5])
{
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) | (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}
constexpr uint32_t kChunkMagic = fourCC("CcnK");
constexpr uint32_t kProgramMagic = fourCC("FxCk");
constexpr uint32_t kBankMagic = fourCC("FxBk");
constexpr uint32_t kChunkBankMagic = fourCC("FBCh");

void put32(uint8_t* at, uint32_t value) { KTWriteBigEndian<uint32_t>(at, value); }
uint32_t get32(const uint8_t* at) { return KTReadBigEndian<uint32_t>(at); }

// Stops at the end of the buffer when the plug-in left no terminator, so the whole buffer is then
// the text.
KTString* textOf(const char* buffer, size_t size)
{
    return KTString::createWithChars(buffer, int(strnlen(buffer, size)));
}

void idleTimerFired(void*) { KTAudioVSTPlugIn::idleTimeProvider(); }

// The editor bracket: this host's windows need no port, clip or resource
// switching, so what remains is the instance lock (mouse and idle calls run
// without it).
struct EditorBracket {
    // The decision is stored in `_locks`, so the destructor unlocks exactly when the constructor
    // locked. Without a lock object the bracket does nothing.
    explicit EditorBracket(bool locks) : _locks(locks && gInstanceLock)
    {
        if (_locks)
            gInstanceLock->lock();
    }
    ~EditorBracket()
    {
        if (_locks)
            gInstanceLock->unlock();
    }
    bool _locks;
};

} // namespace

//==============================================================================
// Life

KTAudioVSTPlugIn::~KTAudioVSTPlugIn() { freeBuffers(); }

// The first instance creates the shared list, the lock and the repeating idle timer; later ones
// just join the list. The list must not keep its members alive, since an instance takes itself out
// in `releaseObjects`, which would not run while the list still held it.
void KTAudioVSTPlugIn::initObject()
{
    KTAudioProcessor::initObject();
    if (!gInstances) {
        gInstances = KTNewObject<KTList>();
        gInstances->disableRetainCounting();
        gInstanceLock = KTNewObject<KTLock>();
        if (KTMainLoop* loop = KTMainLoop::getMainLoop())
            gIdleTimer = loop->addTimer(0.075, true, idleTimerFired, nullptr);
    }
    {
        KTLockGuard guard(gInstanceLock);
        gInstances->addObject(this);
    }
    // Both blocks are allocated once here so that `processSamples` can fill them without
    // allocating on the audio path.
    _events = static_cast<uint8_t*>(std::calloc(1, kKTVSTEventsBlockSize));
    _midiEventStorage = static_cast<KTVSTMidiEvent*>(std::calloc(kKTVSTMaximumMidiEvents, sizeof(KTVSTMidiEvent)));
}

// Closes the plug-in first, while the processor is still intact, because the plug-in may call
// `audiomaster` during the close. Clearing `_effect` afterwards turns later `callDispatcher` calls
// into no-ops that answer 0.
void KTAudioVSTPlugIn::releaseObjects()
{
    if (_effect) {
        KTLockGuard guard(gInstanceLock);
        callDispatcher(this, kKTVSTEffClose, 0, 0, nullptr, 0.0f);
        _effect = nullptr;
    }
    if (gInstances) {
        gInstanceLock->lock();
        gInstances->removeObjectIdenticalTo(this);
        // Read under the lock but acted on after unlocking, because the last instance releases the
        // lock object itself.
        const bool last = gInstances->getCount() == 0;
        gInstanceLock->unlock();
        if (last) {
            // The timer goes before the list and the lock, which its callback uses.
            if (gIdleTimer)
                if (KTMainLoop* loop = KTMainLoop::getMainLoop())
                    loop->removeTimer(gIdleTimer);
            gIdleTimer = 0;
            KTReleaseAndClear(gInstances);
            KTReleaseAndClear(gInstanceLock);
        }
    }
    KTReleaseAndClear(_programNames);
    std::free(_events);
    _events = nullptr;
    std::free(_midiEventStorage);
    _midiEventStorage = nullptr;
    KTAudioProcessor::releaseObjects();
}

KTList* KTAudioVSTPlugIn::getInstances() { return gInstances; }
int32_t KTAudioVSTPlugIn::getCurrentShellID() { return gCurrentShellID; }
void KTAudioVSTPlugIn::setCurrentShellID(int32_t shellID) { gCurrentShellID = shellID; }

//==============================================================================
// Creating

static int32_t shellIDOfIdentifier(KTString* identifier)
{
    if (!identifier)
        return 0;
    // The shell ID is the hexadecimal number after the last hyphen: "Echo-1A2B3C4D" gives
    // 0x1A2B3C4D. An identifier without a hyphen gives 0, which stands for no shell ID.
    const char* text = identifier->getCString();
    const char* hyphen = std::strrchr(text, '-');
    if (!hyphen)
        return 0;
    // One byte more than is copied, zeroed, because `strncpy` writes no terminator when the text
    // has 8 characters or more.
    char digits[9] = {};
    std::strncpy(digits, hyphen + 1, 8);
    // Parsed as unsigned and then cast, so that IDs from 0x80000000 upwards keep their bits in the
    // signed type.
    return int32_t(uint32_t(std::strtoul(digits, nullptr, 16)));
}

// Looks for the newer entry name first and falls back to "main", which older VST libraries export.
// Null means that the library has neither.
static KTVSTEntry entryOfLibrary(void* library)
{
    void* entry = PlatformGetPlugInFunction(library, "VSTPluginMain");
    if (!entry)
        entry = PlatformGetPlugInFunction(library, "main");
    return reinterpret_cast<KTVSTEntry>(entry);
}

// Finds or loads the library, then lets `_createWithPlugInDescription` make the effect. The answer
// is null when the binary has no identifier, the library does not load, it has no entry point, or
// the entry gives no usable effect. The result is autoreleased, so a caller that keeps it must
// retain it.
KTAudioVSTPlugIn* KTAudioVSTPlugIn::createWithPlugInDescription(KTAudioPlugInDescription* description)
{
    KTAssert(description);
    KTAudioPlugInBinary* binary = description->getBinary();
    KTAssert(binary);
    if (!binary->getIdentifier())
        return nullptr;
    const std::string path = KTSystemTextForString(binary->getIdentifier());
    void* library = nullptr;
    auto cached = libraryCache().find(path);
    if (cached != libraryCache().end()) {
        library = cached->second;
    } else {
        std::string error;
        library = PlatformLoadPlugInLibrary(path, &error);
        if (!library) {
            KTLog("Cannot load the plug-in %s: %s", path.c_str(), error.c_str());
            return nullptr;
        }
        // Only a successful load is remembered, so a library that failed is tried again at the
        // next request.
        libraryCache()[path] = library;
    }
    KTVSTEntry entry = entryOfLibrary(library);
    KTAudioVSTPlugIn* processor = entry ? _createWithPlugInDescription(description, audiomaster, entry) : nullptr;
    gCurrentShellID = 0;
    if (processor) {
        processor->_library = library;
        processor->setPlugInDescription(description);
    }
    return processor;
}

KTAudioVSTPlugIn* KTAudioVSTPlugIn::_createWithPlugInDescription(KTAudioPlugInDescription* description, KTVSTHostCallback host,
    KTVSTEntry entry)
{
    KTAudioVSTPlugIn* processor = nullptr;
    KTCatchException([&] {
        // Set before the entry call, because a shell library asks for the ID while its entry point
        // is running.
        gCurrentShellID = shellIDOfIdentifier(description->getIdentifier());
        KTVSTEffect* effect = entry(host);
        // The magic number is checked before any other field is read, since a result without it
        // cannot be taken for an effect structure.
        if (!effect || effect->magic != kKTVSTMagic)
            return;
        // The pointer arrays hold 32 channels; a plug-in with more is refused.
        if (effect->numInputs < 0 || effect->numOutputs < 0 || effect->numInputs > kMaximumChannels
            || effect->numOutputs > kMaximumChannels) {
            KTLog("The plug-in %s has %d inputs and %d outputs; at most %d of each can be hosted.",
                description->getTitle() ? description->getTitle()->getCString() : "", effect->numInputs, effect->numOutputs,
                kMaximumChannels);
            // The entry has already created the effect, so it is told to close. The dispatcher is
            // called directly because there is no processor yet for `callDispatcher`.
            effect->dispatcher(effect, kKTVSTEffClose, 0, 0, nullptr, 0.0f);
            return;
        }
        processor = KTNewObject<KTAudioVSTPlugIn>();
        processor->autorelease();
        processor->_effect = effect;
        processor->_vstVersion = int32_t(effect->dispatcher(effect, kKTVSTEffGetVstVersion, 0, 0, nullptr, 0.0f));
        processor->setPlugInDescription(description);
        // A nonzero ID marks a plug-in from a shell. Mode 1 leaves the choice of processing call
        // open until `doesProcessReplacing` is first asked.
        if (gCurrentShellID != 0)
            processor->_replacingMode = 1;
        // Must be stored before the open call: the plug-in may call back while opening, and
        // `audiomaster` finds the processor through this word.
        effect->hostWord1 = reinterpret_cast<intptr_t>(processor);
        effect->hostWord2 = 0;
        callDispatcher(processor, kKTVSTEffOpen, 0, 0, nullptr, 0.0f);
    });
    gCurrentShellID = 0;
    return processor;
}

//==============================================================================
// Calls into the plug-in

intptr_t KTAudioVSTPlugIn::callDispatcher(KTAudioVSTPlugIn* processor, int32_t opcode, int32_t index, intptr_t value, void* pointer,
    float option)
{
    // Without a processor or an effect the answer is 0, so callers such as `getTailDuration` and
    // `setIsBypassing` need no check of their own.
    if (!processor || !processor->_effect)
        return 0;
    const intptr_t answer = processor->_effect->dispatcher(processor->_effect, opcode, index, value, pointer, option);
    // For this opcode `pointer` is the address of a rectangle pointer that the plug-in fills in.
    // The contents are copied at once because the rectangle belongs to the plug-in.
    if (opcode == kKTVSTEffEditGetRect && pointer) {
        KTVSTRect* rect = *static_cast<KTVSTRect**>(pointer);
        if (rect)
            gLastEditorRect = *rect;
    }
    return answer;
}

//==============================================================================
// The processor

KTString* KTAudioVSTPlugIn::getTitle()
{
    KTAudioPlugInDescription* description = getPlugInDescription();
    KTAssert(description);
    return description->getTitle();
}

KTFilePath* KTAudioVSTPlugIn::getFilePath()
{
    KTAudioPlugInDescription* desc = getPlugInDescription();
    KTAssert(desc != 0);
    KTAudioPlugInBinary* binary = desc->getBinary();
    KTAssert(binary != 0);
    return KTFilePath::createWithPosixPath(binary->getIdentifier());
}

KTString* KTAudioVSTPlugIn::getControllerClassname() { return KTSTR("KTAudioProcessorVSTController"); }
// In-place buffers are accepted because `processSamples` sends a channel whose input and output
// are the same memory through a buffer of its own.
bool KTAudioVSTPlugIn::canProcessOnInputBuffers() { return true; }
bool KTAudioVSTPlugIn::requestsProcessingWhileBeingBypassed() { return true; }

bool KTAudioVSTPlugIn::supportsChannelFormats(KTAudioChannelFormat input, KTAudioChannelFormat output)
{
    if (!_effect)
        return false;
    const int inputs = KTAudioChannelCountForFormat(input);
    const int outputs = KTAudioChannelCountForFormat(output);
    // An exact match of both counts is accepted at once; the cases after it relax that for mono
    // use and for instruments.
    if (inputs == _effect->numInputs && outputs == _effect->numOutputs)
        return true;
    // A plug-in with 2 inputs and 2 outputs and the mono flag takes 1 in and 1 out, or 1 in and 2
    // out. `processSamples` feeds its second input silence and, in the first case, sends its
    // second output to the spare buffer.
    if ((_effect->flags & kKTVSTFlagCanMono) && inputs == 1 && (outputs == 1 || outputs == _effect->numOutputs))
        return true;
    // An instrument may have more outputs than are asked for: one with 0 inputs and 8 outputs
    // serves a stereo request, and the other 6 outputs end in the spare buffer.
    if ((_effect->flags & kKTVSTFlagIsSynth) && (_effect->numInputs == 0 || _effect->numInputs == inputs)
        && _effect->numOutputs >= outputs)
        return true;
    return false;
}

double KTAudioVSTPlugIn::getLatency()
{
    if (!_effect || getSampleRate() <= 0.0)
        return 0.0;
    // The plug-in gives its delay in samples: 441 samples at 44100 Hz make 0.01 seconds. A sample
    // rate that is not set yet gives 0 instead of a division by zero.
    return double(_effect->initialDelay) / getSampleRate();
}

double KTAudioVSTPlugIn::getTailDuration()
{
    const intptr_t tail = callDispatcher(this, kKTVSTEffGetTailSize, 0, 0, nullptr, 0.0f);
    // In VST an answer of 1 means no tail and 0 means that the plug-in does not say, so both count
    // as no tail. From 2 on it is a length in samples: 88200 at 44100 Hz is 2 seconds.
    if (tail < 2 || getSampleRate() <= 0.0)
        return 0.0;
    return double(tail) / getSampleRate();
}

void KTAudioVSTPlugIn::setIsBypassing(bool bypassing)
{
    KTAudioProcessor::setIsBypassing(bypassing);
    callDispatcher(this, kKTVSTEffSetBypass, 0, bypassing ? 1 : 0, nullptr, 0.0f);
}

int32_t KTAudioVSTPlugIn::getParameterCount()
{
    KTAssert(_effect);
    return _effect->numParams;
}

void KTAudioVSTPlugIn::setParameterAtIndex(float value, int32_t index)
{
    KTAudioProcessor::setParameterAtIndex(value, index);
    // Parameters go through the effect's own function pointers and not through the dispatcher. A
    // plug-in without the pointer is skipped.
    if (_effect && _effect->setParameter)
        _effect->setParameter(_effect, index, value);
}

float KTAudioVSTPlugIn::getParameterAtIndex(int32_t index)
{
    KTAssert(_effect);
    return _effect->getParameter ? _effect->getParameter(_effect, index) : 0.0f;
}

// Fetches a parameter's name, unit or displayed value, depending on the opcode. The buffer is far
// larger than the few characters the VST interface grants these texts, because plug-ins are known
// to write more. An opcode the plug-in ignores leaves the zeroed buffer and so an empty string.
static KTString* parameterText(KTAudioVSTPlugIn* processor, int32_t opcode, int32_t index)
{
    KTAssert(processor->getEffect());
    char buffer[268] = {};
    KTAudioVSTPlugIn::callDispatcher(processor, opcode, index, 0, buffer, 0.0f);
    return textOf(buffer, sizeof(buffer));
}

KTString* KTAudioVSTPlugIn::getParameterTitleAtIndex(int32_t index) { return parameterText(this, kKTVSTEffGetParamName, index); }
KTString* KTAudioVSTPlugIn::getParameterUnitStringAtIndex(int32_t index) { return parameterText(this, kKTVSTEffGetParamLabel, index); }
KTString* KTAudioVSTPlugIn::getParameterValueStringAtIndex(int32_t index) { return parameterText(this, kKTVSTEffGetParamDisplay, index); }

bool KTAudioVSTPlugIn::parameterAtIndexCanBeAutomated(int32_t index)
{
    KTAssert(_effect);
    return callDispatcher(this, kKTVSTEffCanBeAutomated, index, 0, nullptr, 0.0f) != 0;
}

int32_t KTAudioVSTPlugIn::getParameterTypeAtIndex(int32_t) { return KTAudioParameterTypeContinuous; }

bool KTAudioVSTPlugIn::isSynthy() { return _effect && (_effect->flags & kKTVSTFlagIsSynth); }

bool KTAudioVSTPlugIn::isOffline()
{
    // A writable array, because the dispatcher takes a non-const pointer. A positive answer means
    // yes, while 0 and negative answers mean unknown or no.
    char text[] = "offline";
    return callDispatcher(this, kKTVSTEffCanDo, 0, 0, text, 0.0f) > 0;
}

bool KTAudioVSTPlugIn::canProcessReplacing() { return _effect && (_effect->flags & kKTVSTFlagCanReplacing); }

// Ignored for a plug-in without the replacing flag, so `_processReplacing` is not switched on
// where the call does not exist.
void KTAudioVSTPlugIn::setProcessReplacing(bool flag)
{
    if (canProcessReplacing())
        _processReplacing = flag;
}

// Chooses between the call that overwrites its outputs and the older one that adds to them. From
// version 2400 on the answer is overwriting. Otherwise mode 1 is settled here once: it becomes 2
// when the plug-in has the replacing flag, and 0 when it has not, after which `_processReplacing`
// decides.
bool KTAudioVSTPlugIn::doesProcessReplacing()
{
    if (_vstVersion >= 2400)
        return true;
    if (_replacingMode == 2)
        return true;
    if (_replacingMode == 1) {
        if (canProcessReplacing()) {
            _replacingMode = 2;
            return true;
        }
        _replacingMode = 0;
    }
    return _processReplacing;
}

KTString* KTAudioVSTPlugIn::getVendor()
{
    char buffer[128] = {};
    // Both an answer of 0 and an empty text count as no vendor, so callers get null and not an
    // empty string.
    if (callDispatcher(this, kKTVSTEffGetVendorString, 0, 0, buffer, 0.0f) == 0 || buffer[0] == 0)
        return nullptr;
    return textOf(buffer, sizeof(buffer));
}

//==============================================================================
// Running

void KTAudioVSTPlugIn::willRun()
{
    KTAssert(_effect);
    KTAudioProcessor::willRun();
    setProcessedSampleRange(KTRange{0, 0});
    _isProcessing = true;
    // Sample rate and block size have to arrive while the plug-in is still switched off, since
    // many plug-ins size their internal buffers when they are switched on. The start message
    // follows the switch.
    callDispatcher(this, kKTVSTEffSetSampleRate, 0, 0, nullptr, float(getSampleRate()));
    callDispatcher(this, kKTVSTEffSetBlockSize, 0, getSampleFramesPerCycle(), nullptr, 0.0f);
    KTThread::sleepCurrentThread(0.1);
    callDispatcher(this, kKTVSTEffMainsChanged, 0, 1, nullptr, 0.0f);
    KTThread::sleepCurrentThread(0.1);
    callDispatcher(this, kKTVSTEffStartProcess, 0, 0, nullptr, 0.0f);
    // Done on every start, so a larger cycle length since the last run gets larger buffers before
    // the first slice arrives.
    allocateBuffersOfSize(getSampleFramesPerCycle());
    if (_silentInputBuffer)
        std::memset(_silentInputBuffer, 0, sizeof(float) * size_t(_bufferSize));
}

void KTAudioVSTPlugIn::didStop()
{
    KTAssert(_effect);
    setProcessedSampleRange(KTRange{0, 0});
    // Cleared before the plug-in is switched off, so a `resetBuffers` from here on no longer
    // switches it on again. The messages mirror `willRun` in reverse: first stop, then off.
    _isProcessing = false;
    callDispatcher(this, kKTVSTEffStopProcess, 0, 0, nullptr, 0.0f);
    callDispatcher(this, kKTVSTEffMainsChanged, 0, 0, nullptr, 0.0f);
    KTAudioProcessor::didStop();
}

// Switching a running plug-in off and on is the VST way to make it drop delay lines and sounding
// notes. A stopped plug-in is left alone, because the second message would switch it on.
void KTAudioVSTPlugIn::resetBuffers()
{
    KTAudioProcessor::resetBuffers();
    if (!_isProcessing)
        return;
    callDispatcher(this, kKTVSTEffMainsChanged, 0, 0, nullptr, 0.0f);
    callDispatcher(this, kKTVSTEffMainsChanged, 0, 1, nullptr, 0.0f);
}

// Clears each pointer and sets `_bufferSize` to 0, so `allocateBuffersOfSize` starts afresh and
// `processSamples` refuses slices until it has run.
void KTAudioVSTPlugIn::freeBuffers()
{
    for (float*& buffer : _channelBuffers) {
        std::free(buffer);
        buffer = nullptr;
    }
    std::free(_spareOutputBuffer);
    _spareOutputBuffer = nullptr;
    std::free(_silentInputBuffer);
    _silentInputBuffer = nullptr;
    _bufferSize = 0;
}

// Growing frees everything first, so that all buffers are made again at the new length; a call
// with the same length keeps what is there. The silent and spare buffers exist only when the
// processor's channel count differs from the plug-in's.
void KTAudioVSTPlugIn::allocateBuffersOfSize(int32_t frames)
{
    if (frames <= 0 || !_effect)
        return;
    if (frames > _bufferSize)
        freeBuffers();
    const size_t bytes = sizeof(float) * size_t(frames);
    if (!_silentInputBuffer && getInputChannelCount() != _effect->numInputs)
        _silentInputBuffer = static_cast<float*>(std::calloc(1, bytes));
    if (!_spareOutputBuffer && getOutputChannelCount() != _effect->numOutputs)
        _spareOutputBuffer = static_cast<float*>(std::calloc(1, bytes));
    // Made for each output channel, although only in-place channels use them, because whether a
    // channel is in place shows only when a slice arrives.
    for (int j = 0; j < getOutputChannelCount() && j < kMaximumChannels; ++j)
        if (!_channelBuffers[j])
            _channelBuffers[j] = static_cast<float*>(std::calloc(1, bytes));
    if (frames > _bufferSize)
        _bufferSize = frames;
}

// Handles one slice: events first, then the pointer tables, then the plug-in's processing call,
// then the copy back for in-place channels. A slice longer than the allocated buffers is left
// untouched and the processed range is not set.
void KTAudioVSTPlugIn::processSamples(float** input, float** output, int32_t frames)
{
    if (!_effect || frames > _bufferSize)
        return;
    // Events, in list order: MIDI events become the plug-in's records (at
    // most 512 a slice), anything else is a parameter change.
    if (_sliceEvents && _events && _midiEventStorage) {
        auto* list = reinterpret_cast<KTVSTEvents*>(_events);
        // The pointer array starts at the `events` member and runs on through the rest of the
        // block allocated in `initObject`.
        void** pointers = reinterpret_cast<void**>(_events + offsetof(KTVSTEvents, events));
        int32_t count = 0;
        const int total = _sliceEvents->getCount();
        for (int i = 0; i < total; ++i) {
            auto* event = static_cast<KTAudioProcessorEvent*>(_sliceEvents->getBytes()[i]);
            if (event->isMidiEvent()) {
                // `continue` and not `break`, so that parameter changes later in the list still
                // take effect once the MIDI records are used up.
                if (size_t(count) >= kKTVSTMaximumMidiEvents)
                    continue;
                KTMidiEvent* midi = event->getMidiEvent();
                KTVSTMidiEvent& record = _midiEventStorage[count];
                std::memset(&record, 0, sizeof(record));
                record.type = 1;
                record.byteSize = 24;
                // The position inside the slice travels with the record, so the plug-in can place
                // a note on its exact sample. Parameter events have no such field and take effect
                // for the whole slice.
                record.deltaFrames = event->getSampleIndex();
                if (const uint8_t* bytes = midi ? midi->getBytes() : nullptr) {
                    const int length = midi->getLength();
                    // A record holds three message bytes at most. Shorter messages leave zeros
                    // from the `memset`: a program change C0 05 arrives as C0 05 00.
                    for (int b = 0; b < 3 && b < length; ++b)
                        record.midiData[b] = char(bytes[b]);
                }
                pointers[count++] = &record;
            } else if (event->isParameterEvent()) {
                setParameterAtIndex(event->getParameterValue(), event->getParameterIndex());
            }
        }
        if (count > 0) {
            // The plug-in gets pointers into `_midiEventStorage` and may read them until its
            // processing call returns, so the records must stay unchanged until then.
            list->numEvents = count;
            list->reserved = 0;
            callDispatcher(this, kKTVSTEffProcessEvents, 0, 0, list, 0.0f);
        }
    }
    const int inputs = getInputChannelCount();
    const int outputs = getOutputChannelCount();
    const bool replacing = doesProcessReplacing();
    // Inputs the processor does not have read from the shared silent buffer, so the plug-in gets a
    // valid pointer for every input it declares.
    for (int i = 0; i < _effect->numInputs; ++i)
        _inputPointers[i] = i < inputs ? input[i] : _silentInputBuffer;
    for (int j = 0; j < _effect->numOutputs; ++j) {
        // Surplus outputs all write into the same spare buffer, whose contents are dropped.
        if (j >= outputs) {
            _outputPointers[j] = _spareOutputBuffer;
        } else if (j >= inputs || output[j] != input[j]) {
            // The output differs from the input of the same channel, so the plug-in writes
            // straight to its destination and no copy is needed.
            _outputPointers[j] = output[j];
        } else {
            _outputPointers[j] = _channelBuffers[j];
            // The older call adds to what its output holds, so the buffer is cleared first; the
            // replacing call overwrites it and needs no clearing.
            if (!replacing && _channelBuffers[j])
                std::memset(_channelBuffers[j], 0, sizeof(float) * size_t(frames));
        }
    }
    if (replacing && _effect->processReplacing)
        _effect->processReplacing(_effect, _inputPointers, _outputPointers, frames);
    else if (_effect->process)
        _effect->process(_effect, _inputPointers, _outputPointers, frames);
    // Only channels that were redirected to their own buffer are copied back. With 2 channels of
    // which just the first is in place, one copy is made.
    for (int j = 0; j < _effect->numOutputs && j < outputs; ++j)
        if (_outputPointers[j] != output[j] && _outputPointers[j])
            std::memcpy(output[j], _outputPointers[j], sizeof(float) * size_t(frames));
    setProcessedSampleRange(KTRange{0, frames});
}

//==============================================================================
// Programs

int32_t KTAudioVSTPlugIn::getProgamCount()
{
    KTAssert(_effect);
    return _effect->numPrograms;
}

int32_t KTAudioVSTPlugIn::getIndexOfCurrentProgram()
{
    KTAssert(_effect);
    return int32_t(callDispatcher(this, kKTVSTEffGetProgram, 0, 0, nullptr, 0.0f));
}

void KTAudioVSTPlugIn::setProgramWithIndex(int32_t index)
{
    KTAssert(_effect);
    // Keeps the idle timer out of the plug-in while its program changes.
    EditorBracket lock(true);
    callDispatcher(this, kKTVSTEffSetProgram, 0, index, nullptr, 0.0f);
}

KTString* KTAudioVSTPlugIn::getProgramName()
{
    KTAssert(_effect);
    // The preset text is what the caller gets when the plug-in writes nothing.
    char buffer[256] = "Unnamed";
    callDispatcher(this, kKTVSTEffGetProgramName, 0, 0, buffer, 0.0f);
    return textOf(buffer, sizeof(buffer));
}

void KTAudioVSTPlugIn::setProgramName(KTString* name)
{
    KTAssert(_effect);
    char buffer[24] = {};
    if (name) {
        std::strncpy(buffer, name->getCString(), 23);
        // A name cut short loses whole characters, never part of one.
        size_t end = std::strlen(buffer);
        // Byte 23 of the source is the first one cut off. If it is a UTF-8 continuation byte, the
        // cut fell inside a character. With a two-byte character at bytes 22 and 23, `buffer[22]`
        // holds its first byte and `end` goes from 23 to 22. A name of exactly 23 bytes has its
        // terminator there and stays whole.
        if (end == 23 && (uint8_t(name->getCString()[23]) & 0xC0) == 0x80) {
            while (end > 0 && (uint8_t(buffer[end - 1]) & 0xC0) == 0x80)
                --end;
            if (end > 0 && (uint8_t(buffer[end - 1]) & 0x80))
                --end;
            buffer[end] = 0;
        }
    }
    callDispatcher(this, kKTVSTEffSetProgramName, 0, 0, buffer, 0.0f);
}

// The plug-in names its current program only, so the list is built by selecting each program in
// turn and then going back to the first choice. The result is kept until `releaseObjects`, and
// stays null while the plug-in has no programs.
KTList* KTAudioVSTPlugIn::getProgamNames()
{
    KTAssert(_effect);
    if (!_programNames && _effect->numPrograms > 0) {
        _programNames = KTNewObject<KTList>();
        const int32_t remembered = getIndexOfCurrentProgram();
        for (int32_t i = 0; i < _effect->numPrograms && i < kMaximumPrograms; ++i) {
            setProgramWithIndex(i);
            _programNames->addObject(getProgramName());
        }
        if (getIndexOfCurrentProgram() != remembered)
            setProgramWithIndex(remembered);
    }
    return _programNames;
}

// Changes just the cached list, not the plug-in. Before the list is built there is nothing to
// update, and an index outside it is ignored.
void KTAudioVSTPlugIn::updateProgramNameAtIndex(KTString* name, int32_t index)
{
    if (_programNames && name && index >= 0 && index < _programNames->getCount())
        _programNames->setObjectAtIndex(name, index);
}

//==============================================================================
// Program and bank files

void KTAudioVSTPlugIn::writeProgramRecord(uint8_t* record)
{
    // Describes the program that is selected now, so a caller that saves several has to select
    // each one first. The record must have room for 56 + 4 × `numParams` bytes; parameter 3, for
    // example, lands at byte 68.
    put32(record + 0, kChunkMagic);
    put32(record + 4, 0);
    put32(record + 8, kProgramMagic);
    put32(record + 12, 1);
    put32(record + 16, uint32_t(_effect->uniqueID));
    put32(record + 20, uint32_t(_effect->version));
    put32(record + 24, uint32_t(_effect->numParams));
    char name[256] = {};
    callDispatcher(this, kKTVSTEffGetProgramName, 0, 0, name, 0.0f);
    // The name field has 28 bytes, of which the last is kept as the terminator, so longer names
    // are cut to 27 bytes.
    std::memcpy(record + 28, name, 27);
    record[28 + 27] = 0;
    for (int32_t p = 0; p < _effect->numParams; ++p) {
        const float value = _effect->getParameter ? _effect->getParameter(_effect, p) : 0.0f;
        KTWriteBigEndian<float>(record + kProgramHeaderSize + 4 * p, value);
    }
}

// The counts come from the plug-in and set allocation sizes and loop lengths, so negative or huge
// ones are refused before any state is written or read.
static bool plausibleCounts(KTVSTEffect* effect)
{
    return effect->numParams >= 0 && effect->numParams <= kMaximumParameters && effect->numPrograms >= 0
        && effect->numPrograms <= kMaximumPrograms;
}

KTData* KTAudioVSTPlugIn::getEffectState()
{
    KTAssert(_effect);
    if (!plausibleCounts(_effect))
        return nullptr;
    // With 10 parameters the state is 56 + 40 = 96 bytes long. It covers the current program
    // alone.
    KTData* data = KTData::createWithSize(kProgramHeaderSize + 4 * int64_t(_effect->numParams));
    std::memset(data->getBytes(), 0, size_t(data->getLength()));
    writeProgramRecord(reinterpret_cast<uint8_t*>(data->getBytes()));
    return data;
}

void KTAudioVSTPlugIn::setEffectState(KTData* data) { loadEffectState(data); }

bool KTAudioVSTPlugIn::loadEffectState(KTData* data)
{
    KTAssert(_effect);
    if (!data || data->getLength() < kProgramHeaderSize || !plausibleCounts(_effect))
        return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(data->getBytes());
    const int32_t count = int32_t(get32(bytes + 24));
    // The stored parameter count has to equal the plug-in's before it is used in the length check,
    // which therefore works with a bounded, non-negative number. Nothing is sent to the plug-in
    // until all the checks have passed.
    if (get32(bytes) != kChunkMagic || get32(bytes + 8) != kProgramMagic || count != _effect->numParams
        || data->getLength() < kProgramHeaderSize + 4 * int64_t(count))
        return false;
    // One byte longer than the copy, so the name is terminated even if the field in the data is
    // full.
    char name[28] = {};
    std::memcpy(name, bytes + 28, 27);
    callDispatcher(this, kKTVSTEffSetProgramName, 0, 0, name, 0.0f);
    for (int32_t p = 0; p < count; ++p)
        if (_effect->setParameter)
            _effect->setParameter(_effect, p, KTReadBigEndian<float>(bytes + kProgramHeaderSize + 4 * p));
    return true;
}

// Prefers the plug-in's own opaque chunk when it has the flag for it, and otherwise writes one
// parameter record per program. An empty or missing chunk also leads to the records.
KTData* KTAudioVSTPlugIn::makeBankState()
{
    if (!plausibleCounts(_effect))
        return nullptr;
    const uint32_t current = _vstVersion >= 2400 ? uint32_t(callDispatcher(this, kKTVSTEffGetProgram, 0, 0, nullptr, 0.0f)) : 0;
    if (_effect->flags & kKTVSTFlagProgramChunks) {
        void* chunk = nullptr;
        const intptr_t size = callDispatcher(this, kKTVSTEffGetChunk, 0, 0, &chunk, 0.0f);
        // The upper limit keeps chunk plus header within a signed 32-bit length, which is how
        // `applyBank` reads the size back.
        if (size > 0 && chunk && size <= intptr_t(INT32_MAX) - kChunkBankDataOffset) {
            KTData* data = KTData::createWithSize(int64_t(size) + kChunkBankDataOffset);
            auto* bytes = reinterpret_cast<uint8_t*>(data->getBytes());
            std::memset(bytes, 0, kChunkBankDataOffset);
            put32(bytes + 0, kChunkMagic);
            put32(bytes + 8, kChunkBankMagic);
            put32(bytes + 12, 1);
            put32(bytes + 16, uint32_t(_effect->uniqueID));
            put32(bytes + 20, uint32_t(_effect->version));
            put32(bytes + 24, 1);
            put32(bytes + 28, current);
            put32(bytes + kBankHeaderSize, uint32_t(size));
            // Copied straight away, because the chunk's memory belongs to the plug-in.
            std::memcpy(bytes + kChunkBankDataOffset, chunk, size_t(size));
            return data;
        }
    }
    // With 10 parameters and 4 programs, a record is 96 bytes and the bank 156 + 4 × 96 = 540
    // bytes.
    const int64_t recordSize = kProgramHeaderSize + 4 * int64_t(_effect->numParams);
    KTData* data = KTData::createWithSize(kBankHeaderSize + recordSize * _effect->numPrograms);
    auto* bytes = reinterpret_cast<uint8_t*>(data->getBytes());
    std::memset(bytes, 0, size_t(data->getLength()));
    put32(bytes + 0, kChunkMagic);
    put32(bytes + 8, kBankMagic);
    put32(bytes + 12, 1);
    put32(bytes + 16, uint32_t(_effect->uniqueID));
    put32(bytes + 20, uint32_t(_effect->version));
    put32(bytes + 24, uint32_t(_effect->numPrograms));
    put32(bytes + 28, current);
    // Writing the records walks through all programs, so the selected one is noted here and
    // restored at the end.
    const int32_t remembered = int32_t(callDispatcher(this, kKTVSTEffGetProgram, 0, 0, nullptr, 0.0f));
    for (int32_t i = 0; i < _effect->numPrograms; ++i) {
        setProgramWithIndex(i);
        writeProgramRecord(bytes + kBankHeaderSize + recordSize * i);
    }
    setProgramWithIndex(remembered);
    return data;
}

KTData* KTAudioVSTPlugIn::getBankState()
{
    KTAssert(_effect);
    KTData* data = nullptr;
    // An exception while the state is being collected leaves `data` null, which callers treat as
    // having no state.
    KTCatchException([&] { data = makeBankState(); });
    return data;
}

// Banks come from files and archives: every size is checked against the
// bytes there are before anything reaches the plug-in.
bool KTAudioVSTPlugIn::applyBank(const uint8_t* bytes, int64_t length)
{
    if (length < kBankHeaderSize || get32(bytes) != kChunkMagic || get32(bytes + 12) > 1 || !plausibleCounts(_effect))
        return false;
    const uint32_t magic = get32(bytes + 8);
    const int32_t uniqueID = int32_t(get32(bytes + 16));
    const int32_t version = int32_t(get32(bytes + 20));
    // State is accepted only from the same plug-in in the same version, since parameter order and
    // chunk layout may differ in another one.
    if (uniqueID != _effect->uniqueID || version != _effect->version)
        return false;
    if (magic == kBankMagic) {
        const int32_t programs = int32_t(get32(bytes + 24));
        if (programs != _effect->numPrograms)
            return false;
        const int64_t recordSize = kProgramHeaderSize + 4 * int64_t(_effect->numParams);
        if (length < kBankHeaderSize + recordSize * programs)
            return false;
        // All records are checked before the first is applied, so a damaged record at the end
        // cannot leave the plug-in with half of the bank.
        for (int32_t j = 0; j < programs; ++j) {
            const uint8_t* record = bytes + kBankHeaderSize + recordSize * j;
            if (get32(record) != kChunkMagic || get32(record + 8) != kProgramMagic || int32_t(get32(record + 24)) != _effect->numParams)
                return false;
        }
        for (int32_t j = 0; j < programs; ++j) {
            const uint8_t* record = bytes + kBankHeaderSize + recordSize * j;
            setProgramWithIndex(j);
            char name[28] = {};
            std::memcpy(name, record + 28, 27);
            callDispatcher(this, kKTVSTEffSetProgramName, 0, 0, name, 0.0f);
            for (int32_t p = 0; p < _effect->numParams; ++p)
                if (_effect->setParameter)
                    _effect->setParameter(_effect, p, KTReadBigEndian<float>(record + kProgramHeaderSize + 4 * p));
        }
        return true;
    }
    if (magic == kChunkBankMagic) {
        if (length < kChunkBankDataOffset)
            return false;
        // Read as signed, so a size of 0x80000000 or more turns negative and is refused. The
        // second test compares with the bytes left after the header and so needs no sum that could
        // overflow.
        const int64_t size = int64_t(int32_t(get32(bytes + kBankHeaderSize)));
        if (size < 0 || size > length - kChunkBankDataOffset)
            return false;
        callDispatcher(this, kKTVSTEffSetChunk, 0, intptr_t(size), const_cast<uint8_t*>(bytes + kChunkBankDataOffset), 0.0f);
        return true;
    }
    return false;
}

void KTAudioVSTPlugIn::setBankState(KTData* data) { loadBankState(data); }

bool KTAudioVSTPlugIn::loadBankState(KTData* data)
{
    KTAssert(_effect);
    if (!data)
        return false;
    // Applying a parameter bank leaves its last program selected, so the earlier choice is noted
    // first and restored after success.
    const int32_t remembered = int32_t(callDispatcher(this, kKTVSTEffGetProgram, 0, 0, nullptr, 0.0f));
    bool applied = false;
    KTCatchException([&] {
        applied = applyBank(reinterpret_cast<const uint8_t*>(data->getBytes()), data->getLength());
        if (applied)
            setProgramWithIndex(remembered);
    });
    return applied;
}

// The bank followed by one big-endian word: the top bit holds the processing mode and the other 31
// bits the program index. Program 5 with replacing gives 0x80000005. `setParameterState` relies on
// this word being the last 4 bytes.
KTData* KTAudioVSTPlugIn::getParameterState()
{
    KTAssert(_effect);
    KTData* bank = getBankState();
    if (!bank)
        return nullptr;
    uint32_t trailer = uint32_t(getIndexOfCurrentProgram()) & 0x7FFFFFFFu;
    if (doesProcessReplacing())
        trailer |= 0x80000000u;
    uint8_t word[4];
    put32(word, trailer);
    bank->appendBytes(word, 4);
    return bank;
}

void KTAudioVSTPlugIn::setParameterState(KTData* state)
{
    KTAssert(state);
    KTAssert(_effect);
    const int64_t length = state->getLength();
    if (length < 4)
        return;
    KTCatchException([&] {
        const auto* bytes = reinterpret_cast<const uint8_t*>(state->getBytes());
        // The trailing word is cut off before the bank is read. The bank comes first because
        // loading it puts back the program that was selected before, and the stored program is
        // chosen afterwards.
        setBankState(KTData::createWithBytes(bytes, length - 4));
        const uint32_t trailer = get32(bytes + length - 4);
        if (canProcessReplacing())
            _processReplacing = (trailer & 0x80000000u) != 0;
        // Masking the top bit keeps the index non-negative, so the upper bound is all that has to
        // be tested. A program that is already selected is not sent again.
        const int32_t program = int32_t(trailer & 0x7FFFFFFFu);
        if (program < _effect->numPrograms && program != getIndexOfCurrentProgram())
            setProgramWithIndex(program);
    });
}

//==============================================================================
// The host callback

// The transport's part of the time information: tempo, signature, beat,
// system time, cycle and transport flags; the sample rate is the caller's.
static void fillTransportTimeInfo(KTVSTTimeInfo& info)
{
    // Clears the whole structure, including the sample rate, so a caller has to write the rate
    // after this function and not before.
    std::memset(&info, 0, sizeof(info));
    // The tempo is flagged valid even without a transport, so the plug-in then works with 120
    // beats per minute.
    info.tempo = 120.0;
    info.flags = kKTVSTTempoValid;
    if (KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager()) {
        KTAudioTimeEnvironment* environment = manager->getCurrentTimeEnvironment();
        if (environment && environment->isTempoValid())
            info.tempo = environment->getTempo();
        if (environment && environment->isTimeSignatureValid()) {
            info.timeSigNumerator = environment->getTimeSignatureNumerator();
            info.timeSigDenominator = environment->getTimeSignatureDenominator();
            info.flags |= kKTVSTTimeSigValid;
        }
        auto beatOf = [manager](KTAudioTimeStamp* stamp) -> double {
            if (!stamp)
                return 0.0;
            if (stamp->isBeatValid())
                return stamp->getBeat();
            // A stamp that knows just its song time is converted through the manager, and the beat
            // is stored in the stamp so that the next request finds it ready.
            if (stamp->isSongTimeValid()) {
                const double beat = manager->getBeatForSongTime(stamp->getSongTime());
                stamp->setBeat(beat);
                return beat;
            }
            return 0.0;
        };
        KTAudioTimeStamp* now = manager->getCurrentTimeStamp();
        const double beat = beatOf(now);
        if (beat != 0.0) {
            info.ppqPos = beat;
            info.flags |= kKTVSTPpqPosValid;
        }
        if (now && now->isSystemTimeValid()) {
            // The plug-in expects nanoseconds: a system time of 2.5 seconds becomes 2.5e9.
            info.nanoSeconds = now->getSystemTime() * 1.0e9;
            info.flags |= kKTVSTNanosValid;
        }
        const double cycleStart = beatOf(manager->getCycleStartTime());
        const double cycleEnd = beatOf(manager->getCycleEndTime());
        if (cycleStart != 0.0 && cycleEnd != 0.0) {
            info.cycleStartPos = cycleStart;
            info.cycleEndPos = cycleEnd;
            info.flags |= kKTVSTCyclePosValid;
        }
        if (manager->isPlaying()) {
            info.flags |= kKTVSTTransportPlaying;
            if (manager->getCycleMode() == 1)
                info.flags |= kKTVSTTransportCycleActive;
        }
    }
}

// Returns the address of a member, so the data stays readable for the plug-in until its next
// request overwrites it.
KTVSTTimeInfo* KTAudioVSTPlugIn::fillTimeInfo()
{
    fillTransportTimeInfo(_timeInfo);
    _timeInfo.sampleRate = getSampleRate();
    return &_timeInfo;
}

static void copyInfoText(KTString* key, void* pointer)
{
    if (!pointer)
        return;
    KTString* text = KTAudioPlugInHostDelegate::getDelegate()->getInfoString(key);
    char* out = static_cast<char*>(pointer);
    const char* source = text ? text->getCString() : "";
    // `strncpy` stops after 63 bytes without a terminator if the text is longer, so the last byte
    // is set separately. A missing text becomes an empty string.
    std::strncpy(out, source, 63);
    out[63] = 0;
}

// The entry point for all calls from plug-ins. During the entry function the effect may still be
// null or not yet linked to a processor, so each case that needs one checks for it. Opcodes
// without a case answer 0.
intptr_t KTAudioVSTPlugIn::audiomaster(KTVSTEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* pointer, float)
{
    KTAudioVSTPlugIn* processor = effect ? reinterpret_cast<KTAudioVSTPlugIn*>(effect->hostWord1) : nullptr;
    KTAudioPlugInHostDelegate* delegate = KTAudioPlugInHostDelegate::getDelegate();
    switch (opcode) {
    case kKTVSTHostVersion:
        return 2400;
    case kKTVSTHostCurrentId:
        return gCurrentShellID;
    case kKTVSTHostIdle:
        return 1;
    case kKTVSTHostPinConnected:
        if (!processor)
            return 0;
        // Zero means connected here. A nonzero `value` asks about outputs: with 2 output channels,
        // index 1 answers 0 and index 2 answers 1.
        return index < (value ? processor->getOutputChannelCount() : processor->getInputChannelCount()) ? 0 : 1;
    case kKTVSTHostGetTime:
        if (!processor) {
            // The transport as for any caller, without a sample rate to give.
            fillTransportTimeInfo(gSharedTimeInfo);
            return reinterpret_cast<intptr_t>(&gSharedTimeInfo);
        }
        return reinterpret_cast<intptr_t>(processor->fillTimeInfo());
    case kKTVSTHostNeedIdle:
        if (processor && delegate->hasEditorWindow(processor)) {
            // Takes no lock, because the plug-in can send this request from inside a host call
            // that already holds it.
            EditorBracket bracket(false);
            callDispatcher(processor, kKTVSTEffEditIdle, 0, 0, nullptr, 0.0f);
        }
        return 1;
    case kKTVSTHostSizeWindow: {
        // Resizing the window can make the plug-in ask for a size again, and `_isResizing` ends
        // that recursion by answering 0. `index` carries the width and `value` the height.
        if (!processor || processor->_isResizing || !delegate->hasEditorWindow(processor))
            return 0;
        processor->_isResizing = true;
        const bool resized = delegate->resizeEditorWindow(processor, index, int32_t(value));
        processor->_isResizing = false;
        return resized ? 1 : 0;
    }
    case kKTVSTHostGetSampleRate:
        // The rate goes back as a set call into the plug-in and not as the answer, which stays 0.
        // The block size request below works the same way.
        if (processor)
            callDispatcher(processor, kKTVSTEffSetSampleRate, 0, 0, nullptr, float(processor->getSampleRate()));
        return 0;
    case kKTVSTHostGetBlockSize:
        if (processor)
            callDispatcher(processor, kKTVSTEffSetBlockSize, 0, processor->getSampleFramesPerCycle(), nullptr, 0.0f);
        return 0;
    case kKTVSTHostGetCurrentProcessLevel:
        return processor && processor->isProcessingOffline() ? 4 : 0;
    case kKTVSTHostGetVendorString:
        copyInfoText(KTSTR("KTVendorInfo"), pointer);
        return 1;
    case kKTVSTHostGetProductString:
        copyInfoText(KTSTR("KTTitleInfo"), pointer);
        return 1;
    case kKTVSTHostGetVendorVersion: {
        KTString* text = delegate->getInfoString(KTSTR("KTVersionInfo"));
        int a = 0, b = 0, c = 0, d = 0;
        if (!text || std::sscanf(text->getCString(), "%d.%d.%d.%d", &a, &b, &c, &d) < 1)
            return 0;
        return ((a & 0xFF) << 16) | ((b & 0xFF) << 8) | (c & 0xFF);
    }
    case kKTVSTHostCanDo: {
        if (!pointer)
            return 0;
        const char* text = static_cast<const char*>(pointer);
        // A question counts as known when it contains one of these words, so it does not have to
        // match exactly.
        for (const char* can : {"sendVstMidiEvent", "sendVstEvents", "shellCategory", "supplyIdle", "sizeWindow"})
            if (std::strstr(text, can))
                return 1;
        return 0;
    }
    case kKTVSTHostGetLanguage:
        return 1;
    case kKTVSTHostGetDirectory: {
        // The folder that holds the plug-in, as a POSIX path.
        KTAudioPlugInDescription* description = processor ? processor->getPlugInDescription() : nullptr;
        KTAudioPlugInBinary* binary = description ? description->getBinary() : nullptr;
        if (!binary || !binary->getIdentifier())
            return 0;
        std::string path = KTSystemTextForString(binary->getIdentifier());
        const size_t slash = path.find_last_of('/');
        // "/Library/VST/Echo.vst" gives "/Library/VST" and "/Echo.vst" gives "/". A path without a
        // slash gives ".".
        path = slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
        // A static buffer, because the plug-in reads the path after this function has returned.
        // The next such request from any instance overwrites it.
        std::snprintf(gDirectory, sizeof(gDirectory), "%s", path.c_str());
        return reinterpret_cast<intptr_t>(gDirectory);
    }
    case kKTVSTHostUpdateDisplay:
        if (processor)
            delegate->setEditorWindowNeedsDisplay(processor);
        return 0;
    default:
        return 0;
    }
}

//==============================================================================
// The editor

bool KTAudioVSTPlugIn::hasEditor()
{
    KTAssert(_effect);
    // A negative state means not asked yet. It becomes 0 before the plug-in is called, so a nested
    // question during that call answers no instead of asking again. The result is kept for the
    // life of the processor.
    if (_hasEditorState < 0) {
        _hasEditorState = 0;
        KTVSTRect* rect = nullptr;
        if ((_effect->flags & kKTVSTFlagHasEditor) && callDispatcher(this, kKTVSTEffEditGetRect, 0, 0, &rect, 0.0f) != 0) {
            _editorRect[0] = gLastEditorRect.left;
            _editorRect[1] = gLastEditorRect.top;
            // `_editorRect` holds left, top, width and height, while the plug-in reports edges:
            // left 10 and right 410 give a width of 400. A width or height of 1 or less is
            // replaced by 600.
            _editorRect[2] = float(gLastEditorRect.right - gLastEditorRect.left);
            _editorRect[3] = float(gLastEditorRect.bottom - gLastEditorRect.top);
            if (_editorRect[2] <= 1)
                _editorRect[2] = 600;
            if (_editorRect[3] <= 1)
                _editorRect[3] = 600;
            _hasEditorState = 1;
        }
    }
    return _hasEditorState == 1;
}

void KTAudioVSTPlugIn::getEditorRect(float rect[4])
{
    KTAssert(hasEditor());
    std::memcpy(rect, _editorRect, sizeof(_editorRect));
}

void KTAudioVSTPlugIn::editorOpen(void* parent)
{
    KTAssert(_effect);
    KTAssert(hasEditor());
    EditorBracket bracket(true);
    KTCatchException([&] { callDispatcher(this, kKTVSTEffEditOpen, 0, 0, parent, 0.0f); });
    // Asked again because some plug-ins know their real size only once the editor is open. Only a
    // positive width or height replaces the earlier value; the position stays.
    KTVSTRect* rect = nullptr;
    if (callDispatcher(this, kKTVSTEffEditGetRect, 0, 0, &rect, 0.0f) != 0 && rect) {
        if (rect->right - rect->left > 0)
            _editorRect[2] = float(rect->right - rect->left);
        if (rect->bottom - rect->top > 0)
            _editorRect[3] = float(rect->bottom - rect->top);
    }
    _editorIsOpen = true;
}

void KTAudioVSTPlugIn::editorClose()
{
    KTAssert(_effect);
    KTAssert(hasEditor());
    // Makes a repeated close, or one without an open editor, do nothing, so the plug-in sees one
    // close for each open.
    if (!_editorIsOpen)
        return;
    KTLockGuard guard(gInstanceLock);
    _editorIsOpen = false;
    callDispatcher(this, kKTVSTEffEditClose, 0, 0, nullptr, 0.0f);
}

void KTAudioVSTPlugIn::editorDraw(const float rect[4])
{
    if (_vstVersion >= 2400)
        return;
    // Converts x, y, width and height into edges in the order top, left, bottom, right: {10, 20,
    // 300, 200} becomes {20, 10, 220, 310}.
    KTVSTRect area = {int16_t(rect[1]), int16_t(rect[0]), int16_t(rect[1] + rect[3]), int16_t(rect[0] + rect[2])};
    EditorBracket bracket(_editorIsOpen);
    callDispatcher(this, kKTVSTEffEditDraw, 0, 0, &area, 0.0f);
}

bool KTAudioVSTPlugIn::editorMouse(float x, float y)
{
    // A plug-in may track the mouse in a loop of its own inside this call, so a click that arrives
    // meanwhile is refused for every instance and not sent in a second time.
    if (_vstVersion >= 2400 || gMouseCalls != 0)
        return false;
    ++gMouseCalls;
    const intptr_t answer = callDispatcher(this, kKTVSTEffEditMouse, int32_t(x), intptr_t(y), nullptr, 0.0f);
    --gMouseCalls;
    return answer != 0;
}

bool KTAudioVSTPlugIn::editorKey(int32_t key)
{
    if (_vstVersion >= 2400)
        return false;
    EditorBracket bracket(_editorIsOpen);
    return callDispatcher(this, kKTVSTEffEditKey, 0, key, nullptr, 0.0f) != 0;
}

bool KTAudioVSTPlugIn::editorKeyDown(int32_t character, int32_t virtualKey, int32_t modifiers)
{
    if (!_editorIsOpen)
        return false;
    EditorBracket bracket(true);
    return callDispatcher(this, kKTVSTEffEditKeyDown, character, virtualKey, nullptr, float(modifiers)) != 0;
}

bool KTAudioVSTPlugIn::editorKeyUp(int32_t character, int32_t virtualKey, int32_t modifiers)
{
    if (!_editorIsOpen)
        return false;
    EditorBracket bracket(true);
    return callDispatcher(this, kKTVSTEffEditKeyUp, character, virtualKey, nullptr, float(modifiers)) != 0;
}

// Called by the timer to give each open editor its idle time. It only tries the lock, so the main
// loop does not wait while another call holds it; an instance that is missed gets its turn at a
// later tick.
void KTAudioVSTPlugIn::idleTimeProvider()
{
    if (!gInstances || !gInstanceLock)
        return;
    if (!gInstanceLock->tryLock())
        return;
    const int count = gInstances->getCount();
    gInstanceLock->unlock();
    KTAudioPlugInHostDelegate* delegate = KTAudioPlugInHostDelegate::getDelegate();
    for (int i = 0; i < count; ++i) {
        // The lock is taken anew for each instance. The list can shrink or disappear between two
        // rounds, so both the lock and the index are checked again instead of trusting `count`.
        if (!gInstanceLock || !gInstanceLock->tryLock())
            continue;
        if (i < gInstances->getCount()) {
            auto* instance = static_cast<KTAudioVSTPlugIn*>(gInstances->getObjectAtIndex(i));
            if (instance->_effect && instance->_editorIsOpen && delegate->hasEditorWindow(instance))
                callDispatcher(instance, kKTVSTEffEditIdle, 0, 0, nullptr, 0.0f);
        }
        gInstanceLock->unlock();
    }
}
