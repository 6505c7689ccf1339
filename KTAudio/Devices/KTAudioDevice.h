// KTAudioDevice: the processor at the end of a processing chain, and the base
// class of every audio device (hardware, offline, client devices). Once per
// buffer its cycle, _processBuffers, pulls the chain's last processor (its
// previous processor) into the device's output buffers, bracketed by the time
// manager's slice calls, with the processing load measured and, after two
// overloaded cycles, the next pull skipped. The class also keeps the engine's
// process-wide state: the registry of devices, the default device and how it
// is chosen, the device settings in the preferences, the switches that allow
// client modes, and the counter that suspends processing while the main thread
// changes the graph.
//
//     KTAudioDevice* device = KTAudioDevice::getDefaultDevice();   // loads a driver
//     KTAudioProcessor::connectProcessors(lastProcessor, device);
//     device->run();                                               // the cycles start
//     KTAudioDevice::disableProcessing();  ... rewire ...  KTAudioDevice::reenableProcessing();
//
// A cycle that does not pull (processing disabled, no previous processor, a
// cycle skipped after overload, a cycle whose processors raised) delivers
// silence, never the previous buffer again.
//
// Threads. Main thread: configuration, drivers, registry, default device,
// preferences, switches, disableProcessing (which waits until no cycle runs).
// The device's I/O thread: _processBuffers and everything it pulls; it never
// waits, allocates or logs. getSystemLoad and isProcessingDisabled: any thread.
#pragma once

#include "KTAudio/Processors/KTAudioProcessor.h"

#include <atomic>
#include <cstdint>

class KTAudioTimeStamp;
class KTRealTimeMailbox;

class KTAudioDevice : public KTAudioProcessor {
    KT_DECLARE_CLASS(KTAudioDevice)
public:
    KTAudioDevice();
    KTString* getObjectDescription() override;
    void initObject() override;
    void releaseObjects() override;
    void handleNotification(KTNotification* notification) override;

    //==============================================================================
    // Driver and settings (main thread)

    // Adopts the stored rate, buffer size and channel counts after a driver was loaded.
    virtual void setupFromDefaults();
    // Spelt so: a device that answers true keeps its own rate in setupFromDefaults.
    virtual bool usesPresetSapmpleRate();
    virtual void writeDefaults();
    virtual KTString* getName();
    virtual void loadDriver();
    virtual void unloadDriver();
    virtual bool isDriverLoaded();
    virtual KTList* getSupportedSampleRates();
    virtual bool needsToBeReloadedAfterSettingSampleRate();
    virtual double getDefaultSampleRate();
    virtual KTList* getSupportedBufferSizes();
    virtual void setBufferSize(int32_t frames);
    virtual bool needsToBeReloadedAfterSettingBufferSize();
    virtual int32_t getDefaultBufferSize();
    virtual void showControlPanel();
    virtual bool isReloadRequested();
    virtual bool shouldStop();
    virtual bool shouldReload();
    virtual bool hasBufferUnderrun();
    virtual int32_t getMaximumInputChannelCount();
    virtual int32_t getMaximumOutputChannelCount();
    virtual KTList* getSupportedInputChannelCounts();
    virtual KTList* getSupportedOutputChannelCounts();
    virtual void setInputChannelCount(int32_t count);
    virtual void setOutputChannelCount(int32_t count);
    virtual int32_t getInputChannelCount();
    virtual int32_t getOutputChannelCount();
    int32_t getMaxChannelCount();
    virtual int32_t getBufferSize();
    virtual double getOutputLatency();
    virtual double getInputLatency();
    // Any thread: the last cycle's load while the device runs, else 0.
    virtual float getSystemLoad();
    virtual bool ignoresBufferUnderruns();
    virtual void willBecomeDefaultDevice();
    // A host's mixer set-up, carried out by the time manager on the main
    // thread for the client devices that configure the mixer; false here.
    virtual bool setupMixer(uint32_t activeMask, uint32_t stereoMask, uint32_t recordMask);

    void setSampleRate(double sampleRate) override;
    void setSampleFramesPerCycle(int32_t frames) override;
    bool isProcessingOffline() override;
    bool supportsAsynchronousInput() override;
    void takeSamplesAsynchronously(float** buffers, int32_t frames) override;
    // Live input: copies the device's input channels into buffers.
    void getOutput(float** output, int32_t frames) override;
    void deviceWillRun(KTAudioProcessor* device) override;
    void deviceDidStop(KTAudioProcessor* device) override;
    void _deviceWillRun(KTAudioProcessor* device, KTAudioProcessor* from) override;
    void _deviceDidStop(KTAudioProcessor* device, KTAudioProcessor* from) override;
    bool requiresSamplePushing() override;

    KTString* getErrorDescription();
    void clearErrorDescription();
    void appendErrorDescription(KTString* text);
    void requestRelaunching();

    //==============================================================================
    // The processing cycle (the device's I/O thread)

    // One buffer: slice begin, input push, pull into the device output
    // buffers, load and overload, slice end. Answers false only when
    // processing is disabled: then nothing was touched and the caller must
    // deliver silence without reading the device buffers. Every other cycle
    // leaves this buffer's output (or silence) in the device output buffers.
    virtual bool _processBuffers();
    // The same cycle for a slice length the host chooses, at most the buffer
    // size. The processing-exception notification of this device's cycle has
    // an empty user info; a client device's own cycle (Bridge, ReWire2) gives
    // the exception under "exception".
    bool _processBuffersForFrames(int32_t frames, bool reportsException = false);
    float** getDeviceInputBuffers() const { return _deviceInputBuffers; }
    float** getDeviceOutputBuffers() const { return _deviceOutputBuffers; }
    bool _hasDeviceBuffers() const { return _deviceInputBuffers || _deviceOutputBuffers; }
    int32_t getOverloadCount() const { return _overloadCount; }
    bool skipsProcessing() const { return _skipsProcessing; }

    //==============================================================================
    // Registry and default device (class operations, main thread)

    static void registerDevice(KTAudioDevice* device);
    static KTList* getDevices();
    static KTList* getDeviceNames();
    // Registers the classes that can be created by name and enumerates the
    // hardware once.
    static void registerDevices();
    // The first call chooses (a host's client device, the hardware, else the
    // offline device with its alert); later calls answer the same device.
    static KTAudioDevice* getDefaultDevice();
    // The current default without choosing one; nil when none.
    static KTAudioDevice* _getDefaultDevice();
    static bool tryToSetDefaultDevice(KTAudioDevice* device);
    static void setDefaultDevice(KTAudioDevice* device);
    static KTAudioDevice* findAndLoadDefaultHardwareDevice();
    // Forgets the default device and the registry, for tests that build their own.
    static void _resetDevices();

    //==============================================================================
    // Processing control (class operations)

    // Main thread; nests. The outermost call waits until no cycle runs; from
    // then on cycles return at once until the matching reenableProcessing.
    static void disableProcessing();
    static void reenableProcessing();
    static bool isProcessingDisabled();
    static bool getIgnoreBufferUnderruns();
    static void setIgnoreBufferUnderruns(bool ignore);
    // The clock the cycle measures its load with; nil restores the system clock.
    static void _setCycleClock(double (*clock)());
    // How long the main thread waits for the end of a cycle before it raises.
    static constexpr double kCycleWaitTimeout = 10.0;
    // Main thread: yields until isBusy answers false; raises an assertion
    // after kCycleWaitTimeout, and at once on a real-time thread, which must
    // never wait.
    static void _waitWhile(bool (*isBusy)(void*), void* context);

    //==============================================================================
    // Switches (class operations, main thread; some spelt so)

    static bool syncsLocatorsFromHost();
    static void setSyncsLocatorsFromHost(bool flag);
    static bool syncsLocatorsToHost();
    static void setSyncsLocatorsToHost(bool flag);
    static bool syncsPositionFromHost();
    static void setSyncsPositionFromHst(bool flag);
    static bool syncsPositionToHost();
    static void setSyncsPositionToHost(bool flag);
    static bool isChannelLimitationEnabed();
    static void setChannelLimitationEnabed(bool flag);
    static bool isHighEndHardwareSupportEnabled();
    static void setHighEndHardwareSupportEnabled(bool flag);
    static bool isReWireSlaveSupportEnabled();
    static void setReWireSlaveSupportEnabled(bool flag);
    static bool isVstPipeSlaveSupportEnabled();
    static void setVstPipeSlaveSupportEnabled(bool flag);
    static bool isIOMasterSupportEnabled();
    static void setIOMasterSupportEnabled(bool flag);

    //==============================================================================
    // Change kinds

    static KTModelObjectChangeKind* sampleRateChangeKind();
    static KTModelObjectChangeKind* inputChannelCountChangeKind();
    static KTModelObjectChangeKind* outputChannelCountChangeKind();
    static KTModelObjectChangeKind* bufferSizeChangeKind();

    //==============================================================================
    // Debug log (class operations; nothing in the engine enables it)

    static void enableLogging();
    static void disableLogging();
    static bool isLoggingEnabled();
    static void appendCStringToLog(const char* text);
    static void appendFormatToLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void clearLog();
    static KTString* getLog();

protected:
    void _willChangeSampleRate();
    void _didChangeSampleRate();
    void _willChangeBufferSize();
    void _didChangeBufferSize();
    void _willChangeInputChannelCount();
    void _didChangeInputChannelCount();
    void _willChangeOutputChannelCount();
    void _didChangeOutputChannelCount();
    void _createDeviceBuffers();
    void _disposeDeviceBuffers();
    // The stored rate, buffer size and counts, applied by setupFromDefaults.
    void applyStoredSettings();
    // Zeroes the device output buffers.
    void silenceOutputBuffers() noexcept;

    float** _deviceInputBuffers = nullptr;
    float** _deviceOutputBuffers = nullptr;
    int32_t _deviceBufferFrames = 0;
    int32_t _inputChannelCount = 0;
    int32_t _outputChannelCount = 0;
    KTString* _errorDescription = nullptr;
    int32_t _overloadCount = 0;
    bool _skipsProcessing = false;
    // The cycle's exception notification, handed to the main thread without allocating.
    KTRealTimeMailbox* _mailbox = nullptr;
};

KTObject* _KTNew_KTAudioDevice();

// The localised text of the "Audio" table.
KTString* KTAudioLocalizedString(const char* text);
