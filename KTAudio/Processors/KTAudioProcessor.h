// KTAudioProcessor: the node of the audio pull graph and the base class of
// every processor (devices, mixer, effects, plug-ins, instruments, players).
// Processors form chains through a previous and a next link; once per buffer
// the device asks the last processor of its chain for output, and each
// processor first pulls its previous processor into its input buffers, then
// computes its output with processSamples.
//
//     KTAudioProcessor::connectProcessors(source, effect);   // main thread, stopped
//     device->_deviceWillRun(device, device);                // starts the whole graph
//     effect->getOutput(deviceBuffers, frames);              // audio thread, per cycle
//
// Threads. Main thread: links, formats, rate, buffer size, run and stop, change-
// flag registration; only while the chain is stopped or its device's
// processing is disabled and the current cycle has ended. Audio thread:
// getOutput, processSamples, takeInput, evaluateParameterEvents and the
// getNextEvent family; they allocate nothing, take no blocking lock and do no
// I/O (buffers are made in willRun). Any thread: enqueueEvent(s), which waits
// for the event lock only for the moment of appending; the audio thread only
// tries that lock. setChangeFlag: any thread, lock-free.
#pragma once

#include "KTAudio/Base/KTAudioBase.h"
#include "KTFoundation/Model/KTModelObject.h"
#include "KTFoundation/Runtime/KTMethodTable.h"
#include "KTFoundation/Runtime/KTGeometry.h"

#include <atomic>
#include <cstdint>

class KTAudioPlugInDescription;
class KTAudioProcessorEvent;
class KTAudioTimeEnvironment;
class KTAudioTimeStamp;
class KTData;
class KTList;
class KTLock;
class KTStorage;

// Parameter types: 0 continuous, 1 switch, 2 indexed (a list of texts).
enum : int32_t {
    KTAudioParameterTypeContinuous = 0,
    KTAudioParameterTypeSwitch = 1,
    KTAudioParameterTypeIndexed = 2,
};

struct KTPendingChangeFlags;

class KTAudioProcessor : public KTModelObject {
    KT_DECLARE_CLASS(KTAudioProcessor)
    // By name: "setSuperobject" (the undo of setSuperobject).
    KT_DECLARE_METHOD_TABLE()
public:
    void initObject() override;
    void releaseObjects() override;
    void initWithCoder(KTCoder* coder) override;
    void encodeWithCoder(KTCoder* coder) override;
    void awakeAfterUsingCoder(KTCoder* coder) override;
    bool hasSuperobject() override;
    KTModelObject* getSuperobject() override;

    //==============================================================================
    // Owner, running state, rate, buffer size and formats (main thread)

    virtual void setSuperobject(KTModelObject* superobject);
    virtual void run();
    virtual void stop();
    virtual void willRun();
    virtual void didStop();
    virtual void resetBuffers();
    virtual bool isRunning();
    // Changing rate, buffer size or formats while running raises "!_isRunning".
    virtual void setSampleRate(double sampleRate);
    virtual double getSampleRate();
    virtual void setSampleFramesPerCycle(int32_t frames);
    virtual int32_t getSampleFramesPerCycle();
    void setInputChannelFormat(KTAudioChannelFormat format);
    void setOutputChannelFormat(KTAudioChannelFormat format);
    KTAudioChannelFormat getInputChannelFormat() const { return _inputChannelFormat; }
    KTAudioChannelFormat getOutputChannelFormat() const { return _outputChannelFormat; }
    int getInputChannelCount() const { return KTAudioChannelCountForFormat(_inputChannelFormat); }
    int getOutputChannelCount() const { return KTAudioChannelCountForFormat(_outputChannelFormat); }

    //==============================================================================
    // What the processor can do

    virtual bool canProcessOnInputBuffers();
    virtual bool supportsChannelFormats(KTAudioChannelFormat input, KTAudioChannelFormat output);
    virtual double getTailDuration();
    virtual double getLatency();
    virtual bool requestsProcessingWhileBeingBypassed();
    virtual KTString* getTitle();

    //==============================================================================
    // Processing (audio thread)

    // Base: copies the input channels into the output channels (channel i gets
    // input i mod n); nothing when processing in place.
    virtual void processSamples(float** input, float** output, int32_t frames);
    virtual void setProcessedSampleRange(KTRange range);
    virtual KTRange getProcessedSampleRange();
    virtual void setProcessingOffline(bool offline);
    void setAutosetProcessingOfflineEnabled(bool enabled) { _autosetProcessingOffline = enabled; }
    virtual bool isProcessingOffline();
    virtual bool supportsAsynchronousInput();
    virtual void takeSamplesAsynchronously(float** buffers, int32_t frames);
    virtual KTAudioTimeStamp* getCurrentTimeStamp();
    virtual KTAudioTimeEnvironment* getCurrentTimeEnvironment();
    // Not retained: the producer of the slice keeps them alive for the slice.
    void setTimeStampForNextProcessingSlice(KTAudioTimeStamp* stamp) { _currentTimeStamp = stamp; }
    void setTimeEnvironmentForNextProcessingSlice(KTAudioTimeEnvironment* environment) { _currentTimeEnvironment = environment; }

    //==============================================================================
    // Parameters; the base has none and answers neutral values.

    virtual int32_t getParameterCount();
    // Base: stores nothing, raises the parameter's change flag.
    virtual void setParameterAtIndex(float value, int32_t index);
    virtual float getParameterAtIndex(int32_t index);
    virtual float getParameterMinValueAtIndex(int32_t index);
    virtual float getParameterMaxValueAtIndex(int32_t index);
    virtual KTString* getParameterTitleAtIndex(int32_t index);
    virtual KTString* getParameterValueStringAtIndexForValue(int32_t index, float value);
    virtual KTString* getParameterValueStringAtIndex(int32_t index);
    virtual KTString* getParameterUnitStringAtIndex(int32_t index);
    virtual bool parameterAtIndexCanBeAutomated(int32_t index);
    virtual int32_t getParameterTypeAtIndex(int32_t index);
    virtual KTList* getStringValuesForIndexedParameterAtIndex(int32_t index);

    //==============================================================================
    // Change flags: one byte per parameter in storages that editors register
    // and poll (main thread); the processor sets them from whichever thread
    // changes a parameter, without a lock. Every byte is written, read and
    // cleared as an atomic, so a poll never races a store.

    // Main thread. Sizes the storage to getChangeFlagCount one-byte elements,
    // clears them and adds it to the list.
    virtual void registerChangeFlagStorage(KTStorage* storage);
    // Main thread. Returns only once every flag-setting pass that began before
    // has ended, so the caller may free the storage right after.
    virtual void unregisterChangeFlagStorage(KTStorage* storage);
    virtual int32_t getChangeFlagCount();
    // Any thread, real-time safe: never waits, allocates or locks.
    void setChangeFlag(int32_t index, uint8_t value) noexcept;
    // Main thread, on a registered storage: clears the flag at index and
    // answers whether it was set. An index outside the storage answers false.
    static bool takeChangeFlag(KTStorage* storage, int32_t index) noexcept;
    // The flag's byte as it is now; 0 outside the storage.
    static uint8_t getChangeFlag(KTStorage* storage, int32_t index) noexcept;

    //==============================================================================
    // Parameter state: a typed stream of the count and one float per parameter.

    virtual KTData* getParameterState();
    // Applies the values read; a blob that ends early applies what it holds.
    virtual void setParameterState(KTData* state);
    virtual bool hasFactoryPresets();
    virtual int32_t getFactoryPresetCount();
    virtual KTString* getFactoryPresetNameAtIndex(int32_t index);
    virtual void applyFactoryPresetAtIndex(int32_t index);
    virtual KTString* getControllerClassname();

    //==============================================================================
    // Links and the pull

    virtual bool canTakeSamples();
    virtual void takeSamples(float** buffers, int32_t frames, double sampleRate, KTAudioChannelFormat format,
        KTAudioProcessor* device);
    virtual void setNextProcessor(KTAudioProcessor* processor);
    virtual KTAudioProcessor* nextProcessor();
    virtual void setPreviousProcessor(KTAudioProcessor* processor);
    virtual KTAudioProcessor* previousProcessor();
    // Audio thread: zeroes the output channels, pulls the previous processor
    // into the input buffers (its own, or output itself when in place), then
    // processSamples. Does nothing when output or one of its channels is missing.
    virtual void getOutput(float** output, int32_t frames);
    // The push of a device's input into chains that end in a sink.
    virtual void takeInput(int32_t frames, double sampleRate, KTAudioChannelFormat format, KTAudioProcessor* device);
    virtual bool nextProcessorIsEncoded();
    virtual bool previousProcessorIsEncoded();
    virtual bool parametersAreEncoded();

    // The archive form of a hosted plug-in in a mixer slot: its catalogue
    // identifier and its parameter state (taken once per archiving run, kept
    // in the coder's user info under "parameterStates"). Reading creates the
    // plug-in from the catalogue; an identifier it does not know consumes the
    // stored state and answers nil.
    static void encodePlugInWithCoder(KTAudioProcessor* processor, KTCoder* coder);
    static KTAudioProcessor* decodePlugInWithCoder(KTCoder* coder);

    // Clears the neighbours' links to this processor, then its own.
    void disconnect();
    static void connectProcessors(KTAudioProcessor* a, KTAudioProcessor* b);
    static void disconnectProcessors(KTAudioProcessor* a, KTAudioProcessor* b);

    //==============================================================================
    // Device events. The device is the processor at the end of the chain that
    // runs the processing cycle; the underscore forms spread an event through
    // the whole connected graph, each processor once.

    virtual void deviceWillRun(KTAudioProcessor* device);
    virtual void _deviceWillRun(KTAudioProcessor* device, KTAudioProcessor* from);
    virtual void deviceDidStop(KTAudioProcessor* device);
    virtual void _deviceDidStop(KTAudioProcessor* device, KTAudioProcessor* from);
    virtual void deviceWillChangeProperty(KTAudioProcessor* device, KTModelObjectChangeKind* kind);
    virtual void deviceDidChangeProperty(KTAudioProcessor* device, KTModelObjectChangeKind* kind);
    virtual void _deviceWillChangeProperty(KTAudioProcessor* device, KTAudioProcessor* from, KTModelObjectChangeKind* kind);
    virtual void _deviceDidChangeProperty(KTAudioProcessor* device, KTAudioProcessor* from, KTModelObjectChangeKind* kind);

    virtual bool requiresSeparateBuffers();
    virtual bool requiresSamplePushing();
    virtual void setIsBypassing(bool bypassing);
    virtual bool isBypassing();

    //==============================================================================
    // Events of the slice. Producers on any thread enqueue; the code that
    // drives the processor hands over the slice's own list on the audio thread
    // and calls evaluateParameterEvents before processSamples, which then reads
    // the MIDI events in order with getNextEvent.

    void enqueueEvent(KTAudioProcessorEvent* event);
    void enqueueEvents(KTList* events);
    // Shared, not copied: parameter events are taken out of it and queued MIDI
    // events are put in front of its own.
    void setEventsForNextProcessingSlice(KTList* events);
    KTList* getEventsForNextProcessingSlice() const { return _sliceEvents; }
    // Applies the parameter events: the slice's own from the last to the first,
    // then the queued ones oldest first, so that the newest value set wins.
    virtual void evaluateParameterEvents();
    KTAudioProcessorEvent* getNextEvent();
    KTAudioProcessorEvent* getNextEventForSampleRange(int32_t start, int32_t length);
    KTAudioProcessorEvent* getNextEventForSampleIndex(int32_t index);

    virtual KTList* getInputChannelLayout();
    virtual KTList* getOutputChannelLayout();

    // A hosted plug-in's catalogue entry (main thread, while stopped).
    bool isPlugIn() const { return _plugInDescription != nullptr; }
    KTAudioPlugInDescription* getPlugInDescription() const { return _plugInDescription; }
    void setPlugInDescription(KTAudioPlugInDescription* description);

protected:
    // The pull and the event walk, shared by the getNextEvent forms.
    KTAudioProcessorEvent* nextEventBefore(int32_t bound) noexcept;
    void allocateSeparateBuffers();
    void freeSeparateBuffers();
    // The handshake between change-flag writers and the storage list's editors
    // (main thread): begin raises the mark and waits until no pass is under way.
    void beginChangingFlagStorages();
    void endChangingFlagStorages();

    KTAudioProcessor* _nextProcessor = nullptr;
    KTAudioProcessor* _previousProcessor = nullptr;
    KTAudioTimeEnvironment* _currentTimeEnvironment = nullptr; // not retained
    KTAudioTimeStamp* _currentTimeStamp = nullptr;             // not retained
    KTModelObject* _superobject = nullptr;                     // not retained
    KTAudioPlugInDescription* _plugInDescription = nullptr;
    float** _separateBuffers = nullptr;
    int32_t _separateBufferFrames = 0;
    int32_t _separateBufferChannels = 0;
    bool _isRunning = false;
    int32_t _sampleFramesPerCycle = 0;
    double _sampleRate = 0.0;
    KTAudioChannelFormat _inputChannelFormat = KTAudioChannelFormatNone;
    KTAudioChannelFormat _outputChannelFormat = KTAudioChannelFormatNone;
    KTRange _processedSampleRange = {0, 0};
    bool _isBypassing = false;
    bool _processingOffline = false;
    bool _autosetProcessingOffline = true;

    KTList* _sliceEvents = nullptr;
    KTList* _eventQueue = nullptr;
    KTList* _takenEvents = nullptr; // the audio thread's side of the queue
    KTLock* _eventLock = nullptr;
    int32_t _sliceEventIndex = 0;
    KTList* _changeFlagStorages = nullptr;
    // Flag-setting passes under way, on any number of threads. A count, not a
    // mark: with two writers, the first to end must not let the main thread in
    // while the other still writes.
    std::atomic<int32_t> _changeFlagPasses{0};
    std::atomic<bool> _isChangingChangeFlagStorages{false};
    // Flags raised while the list changes, handed on to every storage once it
    // is settled; owned, replaced by a larger one (keeping the older) when a
    // storage of more flags is registered.
    KTPendingChangeFlags* _pendingChangeFlagsOwned = nullptr;
    std::atomic<KTPendingChangeFlags*> _pendingChangeFlags{nullptr};
    std::atomic<bool> _hasPendingChangeFlags{false};

    void writeChangeFlagIntoStorages(int32_t index, uint8_t value) noexcept;
    void keepPendingChangeFlag(int32_t index, uint8_t value) noexcept;
    void handOnPendingChangeFlags() noexcept;
    void reservePendingChangeFlags(int32_t count);
};

KTObject* _KTNew_KTAudioProcessor();
