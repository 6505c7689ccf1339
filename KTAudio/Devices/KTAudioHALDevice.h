// KTAudioHALDevice: the engine's hardware device over the platform's audio
// system (Platform/Audio). One is registered for every hardware device with
// output channels; a device without input of its own is paired with an input
// device of the same name. The device follows the hardware's configuration
// instead of imposing its own: its rate and buffer-size setters ask the
// hardware, and the hardware's confirmation arrives as a configuration
// notification on the main thread, which makes the device reload its
// configuration. Its I/O procedure de-interleaves the hardware input into the
// device input buffers, advances the time stamps, runs the processing cycle
// and interleaves the device output buffers into the hardware buffers.
//
//     KTAudioDevice::registerDevices();                 // enumerates the hardware once
//     KTAudioDevice* device = KTAudioDevice::getDefaultDevice();
//     device->setSampleFramesPerCycle(512);             // asks; adopted when confirmed
//
// Threads. Main thread: everything but the I/O procedure, which runs on the
// audio system's I/O thread behind the foundation's callback barrier, under
// the real-time check. _isReconfiguring is shared between the two.
#pragma once

#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTFoundation/Runtime/KTCallbackBarrier.h"
#include "Platform/Audio/PlatformAudioSystem.h"

#include <atomic>

class KTAudioHALDevice : public KTAudioDevice {
    KT_DECLARE_CLASS(KTAudioHALDevice)
public:
    KTAudioHALDevice();
    void releaseObjects() override;
    void handleNotification(KTNotification* notification) override;

    // Registers one device per hardware output device of the default audio
    // system; KTAudioDevice::registerDevices calls it once.
    static void registerHardwareDevices();

    // Stops every hardware device that runs and lets go of the sound server
    // (its clients closed), as the program does before it ends, so that the
    // server has nothing to clean up after it.
    static void closeHardware();

    // Answers this device, or nil when the hardware could not be read.
    KTAudioHALDevice* initWithAudioDeviceIDs(PlatformAudioDeviceID inputID, PlatformAudioDeviceID outputID);

    KTString* getName() override;
    void loadDriver() override;
    void unloadDriver() override;
    bool isDriverLoaded() override;
    KTList* getSupportedSampleRates() override;
    KTList* getSupportedBufferSizes() override;
    int32_t getDefaultBufferSize() override;
    // 44.1 kHz where the hardware offers it, else the rate it runs at (a
    // sound server's own).
    double getDefaultSampleRate() override;
    int32_t getMaximumInputChannelCount() override;
    int32_t getMaximumOutputChannelCount() override;
    // Ask the hardware; the device's own value changes when the hardware confirms.
    void setSampleRate(double sampleRate) override;
    void setSampleFramesPerCycle(int32_t frames) override;
    void run() override;
    void stop() override;
    bool isRunning() override;
    // Also raises the flag that stores the next confirmed configuration
    // again, for one second.
    void writeDefaults() override;

    // Whether the hardware went away (its sound server stopped).
    bool isGone();

    PlatformAudioDeviceID getInputDeviceID() const { return _inputDeviceID; }
    PlatformAudioDeviceID getOutputDeviceID() const { return _outputDeviceID; }
    bool isReconfiguring() const { return _isReconfiguring.load(std::memory_order_acquire); }
    static bool didWriteDefaults();
    KTCallbackBarrier& getCallbackBarrier() { return _barrier; }

    // Main thread: reads the hardware's configuration and adopts it.
    void _reloadConfiguration();

    // The I/O procedure's work for one call; false when the output was not
    // produced and must be silence.
    bool _performIO(PlatformAudioDeviceID device, const PlatformAudioBufferList* input, double inputTime,
        PlatformAudioBufferList* output, double outputTime) noexcept;

private:
    bool hasSeparateInputDevice() const { return _inputDeviceID != _outputDeviceID; }
    void reportInconsistentBuffers();
    // The device went away while it ran: its error description says why, and
    // "KTAudioDeviceProcessingExceptionNotification" (the reason under
    // "exception") tells the application, when idle.
    void reportLoss();

    PlatformAudioDeviceID _inputDeviceID = 0;
    PlatformAudioDeviceID _outputDeviceID = 0;
    KTList* _supportedSampleRates = nullptr;
    KTList* _supportedBufferSizes = nullptr;
    int32_t _maximumOutputChannelCount = 2;
    int32_t _maximumInputChannelCount = 0;
    KTString* _deviceName = nullptr;
    KTAudioTimeStamp* _outputTimeStamp = nullptr;
    KTAudioTimeStamp* _inputTimeStamp = nullptr;
    std::atomic<bool> _isReconfiguring{false};
    bool _isDriverLoaded = false;
    bool _hasListeners = false;
    std::atomic<int> _inconsistentInputBuffers{0};
    std::atomic<int> _inconsistentOutputBuffers{0};
    KTCallbackBarrier _barrier{"audio device"};
};

KTObject* _KTNew_KTAudioHALDevice();

// Host time in nanoseconds for a time in seconds, and back.
uint64_t KTCoreAudioTimesForSystemTime(double seconds);
double KTSystemTimeForCoreAudioTime(uint64_t hostTime);
KTString* KTGetNameOfAudioDeviceWithDeviceID(PlatformAudioDeviceID device);
int32_t KTGetChannelCountOfAudioDeviceWithDeviceID(PlatformAudioDeviceID device, bool isInput);
