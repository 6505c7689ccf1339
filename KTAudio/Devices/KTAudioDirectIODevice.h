// KTAudioDirectIODevice: the audio device of high-end hardware driven through
// a DirectIO driver wrapper, a library loaded at run time when it is
// installed. The driver calls the device once per hardware buffer on its own
// thread; the device converts between the hardware's sample formats and the
// engine's float buffers and runs the base device cycle. Driver steps are
// logged on standard output with the text of their result.
//
//     KTDirectIOSetWrapperPath("/opt/directio/DirectIOWrapper.so");
//     KTAudioDirectIODevice* device = KTAudioDirectIODevice::searchAndRegisterDevice();   // nil without hardware
//     device->loadDriver();
//     device->run();
//
// Integer output clamps at full scale (1.0 gives the largest value, never the
// smallest); a stream's frames are bounded by the device's buffer size.
//
// Threads: loading, run, stop and the set-up panel on the main thread; the
// render callback on the driver's thread, without allocation, lock or I/O
// (its problems are noted there and logged when the device stops or unloads).
#pragma once

#include "KTAudio/Devices/KTAudioDevice.h"
#include "Platform/Audio/PlatformDirectIO.h"

#include <atomic>
#include <cstdint>

class KTAudioTimeStamp;

class KTAudioDirectIODevice : public KTAudioDevice {
    KT_DECLARE_CLASS(KTAudioDirectIODevice)
public:
    static constexpr int32_t kNoDevice = 0x10000;

    KTAudioDirectIODevice();
    void releaseObjects() override;
    void initWithDirectIODevice(int32_t device);

    void run() override;
    void stop() override;
    bool isRunning() override;
    KTString* getName() override;
    void loadDriver() override;
    void unloadDriver() override;
    bool isDriverLoaded() override;
    KTList* getSupportedSampleRates() override;
    KTList* getSupportedBufferSizes() override;
    int32_t getMaximumInputChannelCount() override;
    int32_t getMaximumOutputChannelCount() override;

    // Main thread: with the wrapper installed and hardware found, makes and
    // registers the device of the chosen number ("KTAudioDirectIODeviceNum").
    static KTAudioDirectIODevice* searchAndRegisterDevice();
    // Shows the driver's set-up panel; reloads and reruns as before.
    void runConfigPanel();

    int32_t getDeviceNumber() const { return _deviceNumber; }
    int32_t getStreamFormat() const { return _streamFormat; }
    // The latency the driver reports, in frames.
    int32_t getDriverLatency() const { return _latency; }
    KTAudioTimeStamp* getOutputTimeStamp() const { return _outputTimeStamp; }
    KTAudioTimeStamp* getRecordingTimeStamp() const { return _recordingTimeStamp; }
    // Callbacks that found the device already rendering, and render errors.
    uint64_t getReenteredRenderCount() const { return _reenteredRenders.load(); }
    int16_t getLastRenderError() const { return _lastRenderError.load(); }

    // The driver's thread: one hardware buffer.
    int16_t _renderAudio(Platform::DirectIOAudioParameterBlock* block) noexcept;

private:
    void logResult(const char* step, int16_t result);
    // Main thread: the lines the render callback may not write itself.
    void logRenderProblems();

    int32_t _maximumInputChannels = 2;
    int32_t _maximumOutputChannels = 2;
    KTList* _supportedSampleRates = nullptr;
    KTList* _supportedBufferSizes = nullptr;
    KTAudioTimeStamp* _outputTimeStamp = nullptr;
    KTAudioTimeStamp* _recordingTimeStamp = nullptr;
    int32_t _latency = 0;
    double _latencySeconds = 0.0;
    int32_t _deviceNumber = kNoDevice;
    // 0 running normally, 1 priming, 2 de-priming.
    std::atomic<uint16_t> _driverState{0};
    double _referenceTime = -1.0;
    int32_t _streamFormat = 0;
    bool _isLoaded = false;
    std::atomic<bool> _isDirectIORunning{false};
    std::atomic<bool> _isRendering{false};
    std::atomic<uint64_t> _reenteredRenders{0};
    std::atomic<int16_t> _lastRenderError{0};
    // What the render callback met since the main thread last logged it.
    std::atomic<bool> _hasUnloggedReentry{false};
    std::atomic<int16_t> _unloggedRenderError{0};
    std::atomic<int32_t> _unloggedUnsupportedFormat{-1};
};

KTObject* _KTNew_KTAudioDirectIODevice();

// The wrapper's place; by default "DirectIOWrapper.so" beside the executable.
void KTDirectIOSetWrapperPath(const char* path);
// Loads the wrapper once; true when every entry point is there. A wrapper that
// lacks one raises the assertion exception with the entry point's name (once:
// later calls answer false).
bool KTDirectIOLoadFunctions();
const Platform::DirectIOFunctions* KTDirectIOGetFunctions();
const char* KTDirectIOErrorStrings(int code);
// "OK\n" for 0, else the text and " (%ld)\n".
void KTDirectIOPrintError(int code);
int16_t KTDirectIORenderCallback(Platform::DirectIOAudioParameterBlock* block);
// Sample conversions between the engine's floats and a stream format;
// false for formats 4 and up.
bool KTDirectIOConvertToStream(const float* source, void* destination, int32_t format, int32_t frames) noexcept;
bool KTDirectIOConvertFromStream(const void* source, float* destination, int32_t format, int32_t frames) noexcept;
