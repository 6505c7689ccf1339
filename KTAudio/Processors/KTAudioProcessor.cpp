#include "KTAudio/Processors/KTAudioProcessor.h"

#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTAudio/PlugIns/KTAudioPlugInDescription.h"
#include "KTAudio/Processors/KTAudioProcessorEvent.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Archives/KTTypedStream.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTRealTimeCheck.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTLock.h"
#include "KTFoundation/Threads/KTThread.h"
#include "KTFoundation/Values/KTData.h"

#include <atomic>
#include <cstring>

// One slot per flag: 0 when none is pending, else the flag's value plus one.
// The slots are atomics that any thread may write; a replaced table is kept
// (previous) until the processor goes, for a writer may still hold it.
struct KTPendingChangeFlags {
    KTPendingChangeFlags(int32_t size, KTPendingChangeFlags* older)
        : count(size), values(new std::atomic<uint16_t>[size_t(size)]()), previous(older)
    {
    }
    ~KTPendingChangeFlags()
    {
        delete[] values;
        delete previous;
    }
    KTPendingChangeFlags(const KTPendingChangeFlags&) = delete;
    KTPendingChangeFlags& operator=(const KTPendingChangeFlags&) = delete;

    const int32_t count;
    std::atomic<uint16_t>* const values;
    KTPendingChangeFlags* const previous;
};

KT_IMPLEMENT_CLASS(KTAudioProcessor, KTModelObject)
KT_IMPLEMENT_METHOD_TABLE(KTAudioProcessor, KTModelObject,
    KT_SETTER(KTAudioProcessor, "setSuperobject", "KTModelObject *", setSuperobject))

static constexpr int32_t kMaximumArchivedParameterCount = 1 << 16;

void KTAudioProcessor::initObject()
{
    KTModelObject::initObject();
    _eventQueue = KTNewObject<KTList>();
    _takenEvents = KTNewObject<KTList>();
    _eventLock = KTNewObject<KTLock>();
}

void KTAudioProcessor::releaseObjects()
{
    if (_isRunning) {
        // Nothing links to a processor that is being released (links retain),
        // so no cycle still pulls it; stopping gives its buffers back.
        KTLog("KTAudioProcessor::releaseObjects(): procesor is still running.");
        stop();
    }
    freeSeparateBuffers();
    KTReleaseAndClear(_nextProcessor);
    KTReleaseAndClear(_previousProcessor);
    KTReleaseAndClear(_plugInDescription);
    KTReleaseAndClear(_sliceEvents);
    KTReleaseAndClear(_eventQueue);
    KTReleaseAndClear(_takenEvents);
    KTReleaseAndClear(_eventLock);
    KTReleaseAndClear(_changeFlagStorages);
    _pendingChangeFlags.store(nullptr);
    delete _pendingChangeFlagsOwned;
    _pendingChangeFlagsOwned = nullptr;
    KTModelObject::releaseObjects();
}

//==============================================================================
// Owner, running state, rate, buffer size and formats

void KTAudioProcessor::setSuperobject(KTModelObject* superobject)
{
    if (superobject == _superobject)
        return;
    registerInverseMethodCall("setSuperobject", "v@", _superobject);
    _superobject = superobject;
}

bool KTAudioProcessor::hasSuperobject()
{
    return _superobject != nullptr;
}

KTModelObject* KTAudioProcessor::getSuperobject()
{
    return _superobject;
}

void KTAudioProcessor::run()
{
    if (_isRunning)
        return;
    willRun();
    _isRunning = true;
}

void KTAudioProcessor::stop()
{
    if (!_isRunning)
        return;
    _isRunning = false;
    didStop();
}

void KTAudioProcessor::willRun()
{
    _processedSampleRange = KTMakeRange(0, _sampleFramesPerCycle);
    if (requiresSeparateBuffers())
        allocateSeparateBuffers();
}

void KTAudioProcessor::didStop()
{
    freeSeparateBuffers();
}

void KTAudioProcessor::allocateSeparateBuffers()
{
    freeSeparateBuffers();
    const int channels = getInputChannelCount();
    const int frames = _sampleFramesPerCycle > 0 ? _sampleFramesPerCycle : 0;
    _separateBuffers = reinterpret_cast<float**>(KTAudioAllocBuffers(KTAudioSampleFormatFloat, frames, _inputChannelFormat));
    KTAudioClearBuffers(reinterpret_cast<void**>(_separateBuffers), KTAudioSampleFormatFloat, frames, _inputChannelFormat);
    _separateBufferFrames = frames;
    _separateBufferChannels = channels;
}

void KTAudioProcessor::freeSeparateBuffers()
{
    if (!_separateBuffers)
        return;
    KTAudioFreeBuffers(reinterpret_cast<void**>(_separateBuffers), KTAudioSampleFormatFloat, _separateBufferFrames,
        _inputChannelFormat);
    _separateBuffers = nullptr;
    _separateBufferFrames = 0;
    _separateBufferChannels = 0;
}

void KTAudioProcessor::resetBuffers() {}

bool KTAudioProcessor::isRunning()
{
    return _isRunning;
}

void KTAudioProcessor::setSampleRate(double sampleRate)
{
    KTAssert(!_isRunning);
    _sampleRate = sampleRate;
}

double KTAudioProcessor::getSampleRate()
{
    return _sampleRate;
}

void KTAudioProcessor::setSampleFramesPerCycle(int32_t frames)
{
    KTAssert(!_isRunning);
    _sampleFramesPerCycle = frames;
}

int32_t KTAudioProcessor::getSampleFramesPerCycle()
{
    return _sampleFramesPerCycle;
}

void KTAudioProcessor::setInputChannelFormat(KTAudioChannelFormat format)
{
    KTAssert(!_isRunning);
    _inputChannelFormat = format;
}

void KTAudioProcessor::setOutputChannelFormat(KTAudioChannelFormat format)
{
    KTAssert(!_isRunning);
    _outputChannelFormat = format;
}

//==============================================================================
// What the processor can do

bool KTAudioProcessor::canProcessOnInputBuffers()
{
    return false;
}

bool KTAudioProcessor::supportsChannelFormats(KTAudioChannelFormat input, KTAudioChannelFormat output)
{
    const int in = KTAudioChannelCountForFormat(input), out = KTAudioChannelCountForFormat(output);
    return in <= 2 && (out == 1 || out == 2);
}

double KTAudioProcessor::getTailDuration()
{
    return 0.0;
}

double KTAudioProcessor::getLatency()
{
    return 0.0;
}

bool KTAudioProcessor::requestsProcessingWhileBeingBypassed()
{
    return false;
}

KTString* KTAudioProcessor::getTitle()
{
    return getClassDescription()->getClassname();
}

//==============================================================================
// Processing

void KTAudioProcessor::processSamples(float** input, float** output, int32_t frames)
{
    // Without input channels the zeroed output is the answer: silence.
    if (input == output || getInputChannelCount() == 0)
        return;
    KTAudioConvertChannelFormat(input, _inputChannelFormat, output, _outputChannelFormat, frames);
}

void KTAudioProcessor::setProcessedSampleRange(KTRange range)
{
    _processedSampleRange = range;
}

KTRange KTAudioProcessor::getProcessedSampleRange()
{
    return _processedSampleRange;
}

void KTAudioProcessor::setProcessingOffline(bool offline)
{
    _processingOffline = offline;
}

bool KTAudioProcessor::isProcessingOffline()
{
    // While the flag is set automatically the transport decides. The audio
    // thread never creates the shared manager (that would allocate); without
    // one nothing renders offline.
    if (_autosetProcessingOffline) {
        KTAudioTimeManager* manager = KTIsInRealTimeScope() ? KTAudioTimeManager::_getExistingTimeManager()
                                                            : KTAudioTimeManager::getTimeManager();
        return manager && manager->isProcessingOffline();
    }
    return _processingOffline;
}

bool KTAudioProcessor::supportsAsynchronousInput()
{
    return false;
}

void KTAudioProcessor::takeSamplesAsynchronously(float**, int32_t) {}

KTAudioTimeStamp* KTAudioProcessor::getCurrentTimeStamp()
{
    return _currentTimeStamp;
}

KTAudioTimeEnvironment* KTAudioProcessor::getCurrentTimeEnvironment()
{
    return _currentTimeEnvironment;
}

//==============================================================================
// Parameters

int32_t KTAudioProcessor::getParameterCount()
{
    return 0;
}

void KTAudioProcessor::setParameterAtIndex(float, int32_t index)
{
    setChangeFlag(index, 1);
}

float KTAudioProcessor::getParameterAtIndex(int32_t)
{
    return 0.0f;
}

float KTAudioProcessor::getParameterMinValueAtIndex(int32_t)
{
    return 0.0f;
}

float KTAudioProcessor::getParameterMaxValueAtIndex(int32_t)
{
    return 1.0f;
}

KTString* KTAudioProcessor::getParameterTitleAtIndex(int32_t)
{
    return KTSTR("");
}

KTString* KTAudioProcessor::getParameterValueStringAtIndexForValue(int32_t index, float value)
{
    switch (getParameterTypeAtIndex(index)) {
    case KTAudioParameterTypeSwitch:
        return value == 0.0f ? KTSTR("No") : KTSTR("Yes");
    case KTAudioParameterTypeIndexed: {
        KTList* texts = getStringValuesForIndexedParameterAtIndex(index);
        // The comparison also turns away NaN, whose truncation is undefined.
        if (!texts || !(value > -1.0f && value < float(texts->getCount())))
            return KTSTR("");
        return static_cast<KTString*>(texts->getObjectAtIndex(int(value)));
    }
    default:
        return KTString::createWithFormat("%0.2f", double(value));
    }
}

KTString* KTAudioProcessor::getParameterValueStringAtIndex(int32_t index)
{
    return getParameterValueStringAtIndexForValue(index, getParameterAtIndex(index));
}

KTString* KTAudioProcessor::getParameterUnitStringAtIndex(int32_t)
{
    return KTSTR("");
}

bool KTAudioProcessor::parameterAtIndexCanBeAutomated(int32_t)
{
    return true;
}

int32_t KTAudioProcessor::getParameterTypeAtIndex(int32_t)
{
    return KTAudioParameterTypeContinuous;
}

KTList* KTAudioProcessor::getStringValuesForIndexedParameterAtIndex(int32_t)
{
    return nullptr;
}

//==============================================================================
// Change flags. A pass (setChangeFlag) first counts itself in, then looks at
// the main thread's mark; the main thread first raises the mark, then waits
// until the count is 0. Both sides use sequentially consistent operations, so
// at least one of them sees the other: either the pass sees the mark and
// leaves the list alone, or the main thread sees the pass and waits for it to
// end. A pass that begins while the mark is up does not touch the list: it
// keeps its flag among the pending ones, which the main thread hands on to
// every storage once it has lowered the mark, or which the pass hands on
// itself when it finds the mark lowered before the main thread could see the
// flag. So the main thread waits only for passes already under way, however
// often writers come, and no flag is lost.

void KTAudioProcessor::beginChangingFlagStorages()
{
    _isChangingChangeFlagStorages.store(true, std::memory_order_seq_cst);
    while (_changeFlagPasses.load(std::memory_order_seq_cst) != 0)
        KTThread::yieldToOtherThread();
}

void KTAudioProcessor::endChangingFlagStorages()
{
    _isChangingChangeFlagStorages.store(false, std::memory_order_seq_cst);
    handOnPendingChangeFlags();
}

void KTAudioProcessor::reservePendingChangeFlags(int32_t count)
{
    KTPendingChangeFlags* current = _pendingChangeFlags.load(std::memory_order_seq_cst);
    if (count <= 0 || (current && current->count >= count))
        return;
    auto* grown = new KTPendingChangeFlags(count, current);
    _pendingChangeFlagsOwned = grown;
    _pendingChangeFlags.store(grown, std::memory_order_seq_cst);
    // What waits in the older table moves over; a writer that still held it
    // writes into the new one as well (keepPendingChangeFlag).
    if (!current)
        return;
    bool moved = false;
    for (int32_t i = 0; i < current->count; ++i)
        if (const uint16_t value = current->values[i].exchange(0, std::memory_order_seq_cst)) {
            uint16_t none = 0;
            grown->values[i].compare_exchange_strong(none, value, std::memory_order_seq_cst);
            moved = true;
        }
    if (moved)
        _hasPendingChangeFlags.store(true, std::memory_order_seq_cst);
}

void KTAudioProcessor::registerChangeFlagStorage(KTStorage* storage)
{
    KTAssert(storage);
    storage->setElementCount(0);
    storage->setStoresElementsByReference(false);
    storage->setElementSize(1);
    storage->setElementCount(getChangeFlagCount());
    storage->clearElements();
    reservePendingChangeFlags(getChangeFlagCount());
    beginChangingFlagStorages();
    if (!_changeFlagStorages)
        _changeFlagStorages = KTNewObject<KTList>();
    _changeFlagStorages->addObject(storage);
    endChangingFlagStorages();
}

void KTAudioProcessor::unregisterChangeFlagStorage(KTStorage* storage)
{
    if (!_changeFlagStorages)
        return;
    const int index = _changeFlagStorages->getIndexOfObjectIdenticalTo(storage);
    if (index < 0)
        return;
    KTRef<KTStorage> keep = KTRef<KTStorage>::retain(storage);
    beginChangingFlagStorages();
    const int last = _changeFlagStorages->getCount() - 1;
    KTObject** slots = _changeFlagStorages->getBytes();
    slots[index] = slots[last];
    slots[last] = storage;
    _changeFlagStorages->removeLastObject();
    endChangingFlagStorages();
}

int32_t KTAudioProcessor::getChangeFlagCount()
{
    return getParameterCount();
}

void KTAudioProcessor::setChangeFlag(int32_t index, uint8_t value) noexcept
{
    if (index < 0)
        return;
    // The check after counting is the one that keeps a pass out of a list
    // being changed.
    if (!_isChangingChangeFlagStorages.load(std::memory_order_seq_cst)) {
        _changeFlagPasses.fetch_add(1, std::memory_order_seq_cst);
        const bool settled = !_isChangingChangeFlagStorages.load(std::memory_order_seq_cst);
        if (settled) {
            writeChangeFlagIntoStorages(index, value);
            handOnPendingChangeFlags();
        }
        _changeFlagPasses.fetch_sub(1, std::memory_order_seq_cst);
        if (settled)
            return;
    }
    // The main thread changes the list: it hands the flag on when it is done.
    keepPendingChangeFlag(index, value);
    if (_isChangingChangeFlagStorages.load(std::memory_order_seq_cst))
        return;
    // It was done before it could see the flag: this pass hands it on, unless
    // the next change has begun, which hands it on at its end.
    _changeFlagPasses.fetch_add(1, std::memory_order_seq_cst);
    if (!_isChangingChangeFlagStorages.load(std::memory_order_seq_cst))
        handOnPendingChangeFlags();
    _changeFlagPasses.fetch_sub(1, std::memory_order_seq_cst);
}

// Inside a pass, or on the main thread with the mark lowered.
void KTAudioProcessor::writeChangeFlagIntoStorages(int32_t index, uint8_t value) noexcept
{
    if (!_changeFlagStorages)
        return;
    KTObject** slots = _changeFlagStorages->getBytes();
    for (int i = _changeFlagStorages->getCount() - 1; i >= 0; --i) {
        auto* storage = static_cast<KTStorage*>(slots[i]);
        if (storage && index < storage->getCount()) {
            // Release: whoever reads the flag also sees the value stored before it.
            std::atomic_ref<uint8_t>(static_cast<uint8_t*>(storage->getBytes())[index]).store(value, std::memory_order_release);
        }
    }
}

void KTAudioProcessor::keepPendingChangeFlag(int32_t index, uint8_t value) noexcept
{
    // The table is replaced only on the main thread, and rarely: a writer
    // that finds it replaced under it writes into the new one too.
    KTPendingChangeFlags* table = _pendingChangeFlags.load(std::memory_order_seq_cst);
    while (table) {
        if (index < table->count)
            table->values[index].store(uint16_t(value + 1), std::memory_order_seq_cst);
        KTPendingChangeFlags* now = _pendingChangeFlags.load(std::memory_order_seq_cst);
        if (now == table)
            break;
        table = now;
    }
    _hasPendingChangeFlags.store(true, std::memory_order_seq_cst);
}

// Inside a pass, or on the main thread with the mark lowered: each pending
// flag is taken by one of them and written into every storage.
void KTAudioProcessor::handOnPendingChangeFlags() noexcept
{
    if (!_hasPendingChangeFlags.load(std::memory_order_seq_cst) || !_hasPendingChangeFlags.exchange(false, std::memory_order_seq_cst))
        return;
    KTPendingChangeFlags* table = _pendingChangeFlags.load(std::memory_order_seq_cst);
    for (int32_t i = 0; table && i < table->count; ++i) {
        if (table->values[i].load(std::memory_order_relaxed) == 0)
            continue;
        if (const uint16_t pending = table->values[i].exchange(0, std::memory_order_seq_cst))
            writeChangeFlagIntoStorages(i, uint8_t(pending - 1));
    }
}

bool KTAudioProcessor::takeChangeFlag(KTStorage* storage, int32_t index) noexcept
{
    if (!storage || index < 0 || index >= storage->getCount())
        return false;
    std::atomic_ref<uint8_t> flag(static_cast<uint8_t*>(storage->getBytes())[index]);
    // Most bytes are clear on most ticks: look before writing.
    if (flag.load(std::memory_order_relaxed) == 0)
        return false;
    return flag.exchange(0, std::memory_order_acquire) != 0;
}

uint8_t KTAudioProcessor::getChangeFlag(KTStorage* storage, int32_t index) noexcept
{
    if (!storage || index < 0 || index >= storage->getCount())
        return 0;
    return std::atomic_ref<uint8_t>(static_cast<uint8_t*>(storage->getBytes())[index]).load(std::memory_order_acquire);
}

//==============================================================================
// Parameter state

KTData* KTAudioProcessor::getParameterState()
{
    KTRef<KTTypedStream> stream = KTRef<KTTypedStream>::adopt(KTNewObject<KTTypedStream>());
    stream->initWithDataForWriting(nullptr);
    const int32_t count = getParameterCount();
    stream->writeInt(count);
    for (int32_t i = 0; i < count; ++i)
        stream->writeFloat(getParameterAtIndex(i));
    stream->optimizeDataSize();
    KTData* data = stream->getData();
    data->retain();
    data->autorelease();
    return data;
}

void KTAudioProcessor::setParameterState(KTData* state)
{
    if (!state)
        return;
    KTRef<KTTypedStream> stream = KTRef<KTTypedStream>::adopt(KTNewObject<KTTypedStream>());
    stream->initWithDataForReading(state);
    int32_t count = 0;
    if (!stream->readInt(&count) || count <= 0)
        return;
    for (int32_t i = 0; i < count; ++i) {
        float value = 0.0f;
        if (!stream->readFloat(&value))
            break;
        setParameterAtIndex(value, i);
    }
}

bool KTAudioProcessor::hasFactoryPresets()
{
    return false;
}

int32_t KTAudioProcessor::getFactoryPresetCount()
{
    return 0;
}

KTString* KTAudioProcessor::getFactoryPresetNameAtIndex(int32_t)
{
    return nullptr;
}

void KTAudioProcessor::applyFactoryPresetAtIndex(int32_t) {}

KTString* KTAudioProcessor::getControllerClassname()
{
    return KTSTR("KTGenericAudioProcessorCtrl");
}

//==============================================================================
// Links and the pull

bool KTAudioProcessor::canTakeSamples()
{
    return false;
}

void KTAudioProcessor::takeSamples(float**, int32_t, double, KTAudioChannelFormat, KTAudioProcessor*) {}

void KTAudioProcessor::setNextProcessor(KTAudioProcessor* processor)
{
    KTAssign(_nextProcessor, processor);
}

KTAudioProcessor* KTAudioProcessor::nextProcessor()
{
    return _nextProcessor;
}

void KTAudioProcessor::setPreviousProcessor(KTAudioProcessor* processor)
{
    KTAssign(_previousProcessor, processor);
}

KTAudioProcessor* KTAudioProcessor::previousProcessor()
{
    return _previousProcessor;
}

void KTAudioProcessor::getOutput(float** output, int32_t frames)
{
    if (!output || frames <= 0)
        return;
    const int outputs = getOutputChannelCount();
    for (int c = 0; c < outputs; ++c)
        if (!output[c])
            return;
    float** input = output;
    int inputs = getInputChannelCount();
    if (_separateBuffers) {
        // The own buffers hold one cycle; a longer request is cut to it.
        input = _separateBuffers;
        inputs = _separateBufferChannels;
        if (frames > _separateBufferFrames)
            frames = _separateBufferFrames;
    } else if (inputs > outputs) {
        // In place, the output set has no room for the extra inputs.
        inputs = outputs;
    }
    for (int c = 0; c < outputs; ++c)
        std::memset(output[c], 0, size_t(frames) * sizeof(float));
    if (_previousProcessor) {
        _previousProcessor->getOutput(input, frames);
    } else {
        for (int c = 0; c < inputs; ++c)
            std::memset(input[c], 0, size_t(frames) * sizeof(float));
    }
    processSamples(input, output, frames);
}

void KTAudioProcessor::takeInput(int32_t frames, double sampleRate, KTAudioChannelFormat format, KTAudioProcessor* device)
{
    if (_nextProcessor) {
        if (_nextProcessor->requiresSamplePushing())
            _nextProcessor->takeInput(frames, sampleRate, format, device);
        return;
    }
    if (_previousProcessor && _separateBuffers) {
        if (frames > _separateBufferFrames)
            frames = _separateBufferFrames;
        _previousProcessor->getOutput(_separateBuffers, frames);
        processSamples(_separateBuffers, _separateBuffers, frames);
    }
}

bool KTAudioProcessor::nextProcessorIsEncoded()
{
    return true;
}

bool KTAudioProcessor::previousProcessorIsEncoded()
{
    return true;
}

bool KTAudioProcessor::parametersAreEncoded()
{
    return true;
}

void KTAudioProcessor::disconnect()
{
    KTRef<KTAudioProcessor> keep = KTRef<KTAudioProcessor>::retain(this);
    if (_nextProcessor && _nextProcessor->previousProcessor() == this)
        _nextProcessor->setPreviousProcessor(nullptr);
    if (_previousProcessor && _previousProcessor->nextProcessor() == this)
        _previousProcessor->setNextProcessor(nullptr);
    setNextProcessor(nullptr);
    setPreviousProcessor(nullptr);
}

void KTAudioProcessor::connectProcessors(KTAudioProcessor* a, KTAudioProcessor* b)
{
    a->setNextProcessor(b);
    b->setPreviousProcessor(a);
}

void KTAudioProcessor::disconnectProcessors(KTAudioProcessor* a, KTAudioProcessor* b)
{
    a->setNextProcessor(nullptr);
    b->setPreviousProcessor(nullptr);
}

//==============================================================================
// Device events

void KTAudioProcessor::deviceWillRun(KTAudioProcessor* device)
{
    if (_isRunning)
        return;
    if (device->getSampleFramesPerCycle() != getSampleFramesPerCycle())
        setSampleFramesPerCycle(device->getSampleFramesPerCycle());
    if (device->getSampleRate() != getSampleRate())
        setSampleRate(device->getSampleRate());
    run();
}

void KTAudioProcessor::_deviceWillRun(KTAudioProcessor* device, KTAudioProcessor* from)
{
    deviceWillRun(device);
    if (_nextProcessor && _nextProcessor != from)
        _nextProcessor->_deviceWillRun(device, this);
    if (_previousProcessor && _previousProcessor != from)
        _previousProcessor->_deviceWillRun(device, this);
}

void KTAudioProcessor::deviceDidStop(KTAudioProcessor*)
{
    if (_isRunning)
        stop();
}

void KTAudioProcessor::_deviceDidStop(KTAudioProcessor* device, KTAudioProcessor* from)
{
    if (_nextProcessor && _nextProcessor != from)
        _nextProcessor->_deviceDidStop(device, this);
    if (_previousProcessor && _previousProcessor != from)
        _previousProcessor->_deviceDidStop(device, this);
    deviceDidStop(device);
}

void KTAudioProcessor::deviceWillChangeProperty(KTAudioProcessor*, KTModelObjectChangeKind*) {}

void KTAudioProcessor::deviceDidChangeProperty(KTAudioProcessor*, KTModelObjectChangeKind*) {}

// The neighbour the event came from is skipped, as in the run and stop
// spreads; otherwise two linked processors would pass it back and forth.
void KTAudioProcessor::_deviceWillChangeProperty(KTAudioProcessor* device, KTAudioProcessor* from, KTModelObjectChangeKind* kind)
{
    deviceWillChangeProperty(device, kind);
    if (_nextProcessor && _nextProcessor != from)
        _nextProcessor->_deviceWillChangeProperty(device, this, kind);
    if (_previousProcessor && _previousProcessor != from)
        _previousProcessor->_deviceWillChangeProperty(device, this, kind);
}

void KTAudioProcessor::_deviceDidChangeProperty(KTAudioProcessor* device, KTAudioProcessor* from, KTModelObjectChangeKind* kind)
{
    deviceDidChangeProperty(device, kind);
    if (_nextProcessor && _nextProcessor != from)
        _nextProcessor->_deviceDidChangeProperty(device, this, kind);
    if (_previousProcessor && _previousProcessor != from)
        _previousProcessor->_deviceDidChangeProperty(device, this, kind);
}

bool KTAudioProcessor::requiresSeparateBuffers()
{
    if (!canProcessOnInputBuffers())
        return true;
    if (!_nextProcessor && requiresSamplePushing())
        return true;
    return getInputChannelCount() > getOutputChannelCount();
}

bool KTAudioProcessor::requiresSamplePushing()
{
    return _nextProcessor ? _nextProcessor->requiresSamplePushing() : true;
}

void KTAudioProcessor::setIsBypassing(bool bypassing)
{
    _isBypassing = bypassing;
}

bool KTAudioProcessor::isBypassing()
{
    return _isBypassing;
}

KTList* KTAudioProcessor::getInputChannelLayout()
{
    return KTAudioChannelLayoutsForChannelFormat(_inputChannelFormat);
}

KTList* KTAudioProcessor::getOutputChannelLayout()
{
    return KTAudioChannelLayoutsForChannelFormat(_outputChannelFormat);
}

//==============================================================================
// Events of the slice

void KTAudioProcessor::enqueueEvent(KTAudioProcessorEvent* event)
{
    KTAssert(event);
    KTLockGuard guard(_eventLock);
    _eventQueue->addObject(event);
}

void KTAudioProcessor::enqueueEvents(KTList* events)
{
    if (!events)
        return;
    KTLockGuard guard(_eventLock);
    _eventQueue->addObjectsFromList(events);
}

void KTAudioProcessor::setEventsForNextProcessingSlice(KTList* events)
{
    KTAssign(_sliceEvents, events);
    _sliceEventIndex = 0;
}

void KTAudioProcessor::evaluateParameterEvents()
{
    // The slice's own parameter events first, from the last to the first.
    if (_sliceEvents) {
        for (int i = _sliceEvents->getCount() - 1; i >= 0; --i) {
            auto* event = static_cast<KTAudioProcessorEvent*>(_sliceEvents->getBytes()[i]);
            if (!event->isParameterEvent())
                continue;
            KTRef<KTAudioProcessorEvent> keep = KTRef<KTAudioProcessorEvent>::retain(event);
            _sliceEvents->removeObjectAtIndex(i);
            setParameterAtIndex(event->getParameterValue(), event->getParameterIndex());
        }
    }
    // Then the queue, never waiting for its lock: a busy lock leaves the queue
    // for the next cycle. The queue is taken by swapping it with the empty
    // taken list, so producers wait only for the swap and a parameter change
    // may enqueue again. Queued MIDI events go ahead of the slice's own events
    // in queue order (and are dropped without a slice list); queued parameter
    // events are applied oldest first, so the newest value wins.
    if (!_eventLock->tryLock())
        return;
    if (_eventQueue->getCount() > 0) {
        KTList* taken = _eventQueue;
        _eventQueue = _takenEvents;
        _takenEvents = taken;
    }
    _eventLock->unlock();
    const int queued = _takenEvents->getCount();
    if (queued == 0)
        return;
    int front = 0;
    for (int i = 0; i < queued; ++i) {
        auto* event = static_cast<KTAudioProcessorEvent*>(_takenEvents->getBytes()[i]);
        if (event->isParameterEvent())
            setParameterAtIndex(event->getParameterValue(), event->getParameterIndex());
        else if (_sliceEvents)
            _sliceEvents->insertObjectAtIndex(event, front++);
    }
    _takenEvents->removeAllObjects();
}

KTAudioProcessorEvent* KTAudioProcessor::nextEventBefore(int32_t bound) noexcept
{
    if (!_sliceEvents || _sliceEventIndex >= _sliceEvents->getCount())
        return nullptr;
    auto* event = static_cast<KTAudioProcessorEvent*>(_sliceEvents->getBytes()[_sliceEventIndex]);
    if (event->getSampleIndex() >= bound)
        return nullptr;
    ++_sliceEventIndex;
    return event;
}

KTAudioProcessorEvent* KTAudioProcessor::getNextEvent()
{
    return nextEventBefore(_sampleFramesPerCycle);
}

KTAudioProcessorEvent* KTAudioProcessor::getNextEventForSampleRange(int32_t start, int32_t length)
{
    return nextEventBefore(start + length);
}

KTAudioProcessorEvent* KTAudioProcessor::getNextEventForSampleIndex(int32_t index)
{
    return nextEventBefore(index + 1);
}

//==============================================================================
// Archive, class version 3: next, previous, bool parameters, [count, floats],
// superobject reference (version 3 and later).

void KTAudioProcessor::setPlugInDescription(KTAudioPlugInDescription* description)
{
    KTAssign(_plugInDescription, description);
}

void KTAudioProcessor::encodeWithCoder(KTCoder* coder)
{
    if (_plugInDescription)
        KTException::raiseFormat(KTSTR("KTCodingException"), "%s", "Audio PlugIns cannot be encoded directly.");
    coder->setVersionForClassname(KTSTR("KTAudioProcessor"), 3);
    KTModelObject::encodeWithCoder(coder);
    coder->encodeObject(nextProcessorIsEncoded() ? _nextProcessor : nullptr);
    coder->encodeObject(previousProcessorIsEncoded() ? _previousProcessor : nullptr);
    const bool parameters = parametersAreEncoded();
    coder->encodeBool(parameters);
    if (parameters) {
        const int32_t count = getParameterCount();
        coder->encodeInt(count);
        for (int32_t i = 0; i < count; ++i)
            coder->encodeFloat(getParameterAtIndex(i));
    }
    coder->encodeObjectReference(_superobject);
}

void KTAudioProcessor::initWithCoder(KTCoder* coder)
{
    KTModelObject::initWithCoder(coder);
    int version = coder->getVersionForClassname(KTSTR("KTAudioProcessor"));
    // Mixers written before the processor had a version of its own.
    if (version == 0 && coder->getVersionForClassname(KTSTR("KTAudioMixer")) == 3)
        version = 3;
    // Archives are outside input: a neighbour that is no processor is none,
    // and so is the processor itself, which would hold itself for ever.
    auto neighbour = [this](KTObject* object) {
        KTAudioProcessor* processor = KTCast<KTAudioProcessor>(object);
        return processor == this ? nullptr : processor;
    };
    KTAssign(_nextProcessor, neighbour(coder->decodeObject()));
    KTAssign(_previousProcessor, neighbour(coder->decodeObject()));
    if (coder->decodeBool()) {
        const int32_t count = coder->decodeInt();
        // The count comes from the archive; no processor has this many.
        if (count < 0 || count > kMaximumArchivedParameterCount) {
            coder->cancelCodingWithReason(KTSTR("The parameter count of an audio processor is out of range."));
            return;
        }
        for (int32_t i = 0; i < count; ++i)
            setParameterAtIndex(coder->decodeFloat(), i);
    }
    if (version >= 3)
        _superobject = KTCast<KTModelObject>(coder->decodeObject());
}

void KTAudioProcessor::awakeAfterUsingCoder(KTCoder*) {}

// The coder's user info keeps, per processor, what the archiving run writes
// for it, so every pass writes the same objects and each state is taken once.
static KTDictionary* userInfoDictionary(KTCoder* coder, KTString* key)
{
    KTDictionary* userInfo = coder->getUserInfo();
    if (!userInfo) {
        userInfo = KTDictionary::create();
        coder->setUserInfo(userInfo);
    }
    auto* dictionary = KTCast<KTDictionary>(userInfo->getObjectForKey(key));
    if (!dictionary) {
        dictionary = KTDictionary::create();
        userInfo->setObjectForKey(dictionary, key);
    }
    return dictionary;
}

void KTAudioProcessor::encodePlugInWithCoder(KTAudioProcessor* processor, KTCoder* coder)
{
    KTAudioPlugInDescription* description = processor ? processor->getPlugInDescription() : nullptr;
    if (!description || !description->getIdentifier()) {
        coder->encodeObject(nullptr);
        return;
    }
    coder->encodeObject(description->getIdentifier());
    KTDictionary* states = userInfoDictionary(coder, KTSTR("parameterStates"));
    KTData* state = KTCast<KTData>(states->getObjectForKeyIdenticalTo(processor));
    if (!state) {
        state = processor->getParameterState();
        if (state) {
            state->makeImmutable();
            states->setObjectForKey(state, processor);
        }
    }
    coder->encodeObject(state);
}

KTAudioProcessor* KTAudioProcessor::decodePlugInWithCoder(KTCoder* coder)
{
    KTString* identifier = KTCast<KTString>(coder->decodeObject());
    if (!identifier)
        return nullptr;
    KTAudioPlugInDescription* description = KTAudioPlugInDescription::getPlugInDescriptionWithIdentifier(identifier);
    KTAudioProcessor* instance = description ? description->createInstance() : nullptr;
    if (coder->getVersionForClassname(KTSTR("KTString")) > 2) {
        KTData* state = KTCast<KTData>(coder->decodeObject());
        if (instance && state)
            instance->setParameterState(state);
    } else {
        const int32_t count = coder->decodeInt();
        if (count < 0 || count > kMaximumArchivedParameterCount) {
            coder->cancelCodingWithReason(KTSTR("The parameter count of an audio processor is out of range."));
            return nullptr;
        }
        for (int32_t i = 0; i < count; ++i) {
            const float value = coder->decodeFloat();
            if (instance)
                instance->setParameterAtIndex(value, i);
        }
    }
    if (instance)
        instance->awakeAfterUsingCoder(coder);
    return instance;
}
